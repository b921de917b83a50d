/*
 * Builds mail messages as bytes from an envelope line, an ordered header list and a body. The
 * constructor fills in defaults derived from n, the chained setters change that state, and build
 * only reads it, so one builder can be built repeatedly or changed between builds. The mbox
 * functions put such messages one after another.
 */
#include "support/message_builder.h"

#include <QDateTime>
#include <QLocale>

namespace testsupport {

namespace {
// The fixed UTC base and the C locale keep the text independent of the machine's time zone and
// language. For example, n = 90 gives Mon, 01 Jan 2024 11:30:00 +0000.
QByteArray data_padrao(int n) {
    const QDateTime base(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC);
    return QLocale::c().toString(base.addSecs(qint64(n) * 60), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
           " +0000";
}
} // namespace

MessageBuilder::MessageBuilder(int n) : _n(n) {
    _envelope = "From - " + QLocale::c()
                                .toString(QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC).addSecs(qint64(n) * 60),
                                          QStringLiteral("ddd MMM dd HH:mm:ss yyyy"))
                                .toLatin1();
    _headers = {{"From", "Sender " + QByteArray::number(n) + " <sender" + QByteArray::number(n) + "@example.com>"},
                {"To", "Recipient <recipient@example.com>"},
                {"Subject", "Message " + QByteArray::number(n)},
                {"Date", data_padrao(n)},
                {"Message-ID", "<" + QByteArray::number(n) + "@test.invalid>"}};
    _body = "Body of message " + QByteArray::number(n) + ".";
}

namespace {
// Replaces the first header of that name, ignoring case, and keeps its position; a name not found
// goes to the end. So a changed Subject stays third, while Cc, which has no default, lands after
// Message-ID.
void definir(QList<QPair<QByteArray, QByteArray>> &hs, const QByteArray &nome, const QByteArray &valor) {
    for (auto &h : hs)
        if (h.first.compare(nome, Qt::CaseInsensitive) == 0) {
            h.second = valor;
            return;
        }
    hs.append({nome, valor});
}
} // namespace

// Also switches the envelope back on, so the later of envelope and sem_envelope wins.
MessageBuilder &MessageBuilder::envelope(const QByteArray &linha) {
    _envelope = linha;
    _com_envelope = true;
    return *this;
}
MessageBuilder &MessageBuilder::sem_envelope() {
    _com_envelope = false;
    return *this;
}
MessageBuilder &MessageBuilder::from(const QByteArray &v) {
    definir(_headers, "From", v);
    return *this;
}
MessageBuilder &MessageBuilder::to(const QByteArray &v) {
    definir(_headers, "To", v);
    return *this;
}
MessageBuilder &MessageBuilder::cc(const QByteArray &v) {
    definir(_headers, "Cc", v);
    return *this;
}
MessageBuilder &MessageBuilder::subject(const QByteArray &v) {
    definir(_headers, "Subject", v);
    return *this;
}
MessageBuilder &MessageBuilder::date(const QByteArray &v) {
    definir(_headers, "Date", v);
    return *this;
}
MessageBuilder &MessageBuilder::message_id(const QByteArray &v) {
    definir(_headers, "Message-ID", v);
    return *this;
}
MessageBuilder &MessageBuilder::status(const QByteArray &v) {
    // Thunderbird writes its status headers first.
    for (auto &h : _headers)
        if (h.first == "X-Mozilla-Status") {
            h.second = v;
            return *this;
        }
    _headers.prepend({"X-Mozilla-Status", v});
    return *this;
}
// Appends without looking for the same name, which makes repeated headers possible: header("To",
// ...) gives a second To line.
MessageBuilder &MessageBuilder::header(const QByteArray &nome, const QByteArray &valor) {
    _headers.append({nome, valor});
    return *this;
}
MessageBuilder &MessageBuilder::sem_header(const QByteArray &nome) {
    // Removes every header of that name, repeated ones included.
    _headers.removeIf([&](const auto &h) { return h.first.compare(nome, Qt::CaseInsensitive) == 0; });
    return *this;
}
MessageBuilder &MessageBuilder::body(const QByteArray &v) {
    _body = v;
    return *this;
}
MessageBuilder &MessageBuilder::crlf(bool sim) {
    _crlf = sim;
    return *this;
}
MessageBuilder &MessageBuilder::sem_quebra_final() {
    _quebra_final = false;
    return *this;
}

QByteArray MessageBuilder::build() const {
    const QByteArray eol = _crlf ? "\r\n" : "\n";
    QByteArray out;
    if (_com_envelope)
        out += _envelope + eol;
    for (const auto &h : _headers)
        out += h.first + ": " + h.second + eol;
    out += eol;
    QByteArray corpo = _body;
    // The body has to use bare "\n" here: a "\r\n" already in it would become "\r\r\n".
    if (_crlf)
        corpo.replace("\n", "\r\n");
    out += corpo;
    if (_quebra_final)
        out += eol;
    return out;
}

QByteArray build_mbox(int quantidade, int primeiro) {
    QByteArray out;
    for (int i = 0; i < quantidade; ++i)
        out += MessageBuilder(primeiro + i).build();
    return out;
}

QByteArray join_mbox(const QList<QByteArray> &mensagens) {
    QByteArray out;
    for (const QByteArray &m : mensagens) {
        out += m;
        // The next envelope line must start on a line of its own. An empty message also gets a
        // break, which leaves an empty line.
        if (!m.endsWith('\n'))
            out += '\n';
    }
    return out;
}

} // namespace testsupport
