#pragma once
// Deterministic test messages and mbox files. Defaults give a valid, small
// message; every part can be replaced. The same calls always give the same bytes.
#include <QByteArray>
#include <QList>
#include <QPair>

namespace testsupport {

class MessageBuilder {
public:
    // n seeds the defaults: subject "Message n", Message-ID <n@test.invalid>, date n minutes after
    // Mon, 01 Jan 2024 10:00:00 +0000.
    explicit MessageBuilder(int n = 0);

    MessageBuilder &envelope(const QByteArray &linha); // the "From " line without its line break
    MessageBuilder &sem_envelope();                    // a bare RFC 5322 message (for .eml)
    MessageBuilder &from(const QByteArray &v);
    MessageBuilder &to(const QByteArray &v);
    MessageBuilder &cc(const QByteArray &v);
    MessageBuilder &subject(const QByteArray &v);
    MessageBuilder &date(const QByteArray &v);
    MessageBuilder &message_id(const QByteArray &v);
    MessageBuilder &status(const QByteArray &v); // X-Mozilla-Status value (absent by default)
    MessageBuilder &header(const QByteArray &nome, const QByteArray &valor); // added after the others
    MessageBuilder &sem_header(const QByteArray &nome);                      // leave a default header out
    MessageBuilder &body(const QByteArray &v); // lines separated by "\n"; converted to CRLF with crlf()
    MessageBuilder &crlf(bool sim = true);
    MessageBuilder &sem_quebra_final(); // no line break after the body's last line

    QByteArray build() const;

private:
    int _n;
    QByteArray _envelope;
    bool _com_envelope = true;
    QList<QPair<QByteArray, QByteArray>> _headers;
    QByteArray _body;
    bool _crlf = false;
    bool _quebra_final = true;
};

// An mbox file of `quantidade` default messages numbered from `primeiro`.
QByteArray build_mbox(int quantidade, int primeiro = 0);
// Joins messages into one mbox, adding a line break after a message that lacks one.
QByteArray join_mbox(const QList<QByteArray> &mensagens);

} // namespace testsupport
