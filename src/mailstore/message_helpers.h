#pragma once
// Helpers that read header values and parsed messages for the mail features:
// decoded header text, the body, its visible text, real attachments.
// Stateless and thread-safe: every call parses on its own, nothing is shared.
#include "mailstore/raw_message.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A header value with its RFC 2047 encoded words decoded and all fragments
// joined without separator. Each encoded word's bytes are decoded with its
// charset (UTF-8 when it names none), dropping bytes invalid in it; an
// unknown charset gives one Latin-1 character per byte. When an encoded word
// cannot be split or decoded (broken base64, for one), the value comes back
// unchanged. An empty or null value gives empty text. Never fails.
QString decode_mime_words(const QString &header_val);

// The one body text of a message, HTML preferred over plain text. For a
// container message: the first text/html part (not marked "attachment") whose
// payload gives text, else the first such text/plain part, else empty text;
// for a single-part message its decoded payload whatever its type. Payloads
// are decoded with the part's charset (UTF-8 when none), invalid bytes dropped;
// a part whose charset is unknown is passed over.
QString extract_email_body(const RawMessage &msg);
// The same on the result of one RawMessage::walk(), so a caller can share one parse.
QString extract_email_body(const std::vector<MessagePart> &partes);
// That text handed out in pieces of about `tamanho_pedaco` bytes (see
// gmime::decodificar_charset_em_pedacos), so that a huge body is never held whole.
void extract_email_body_em_pedacos(const std::vector<MessagePart> &partes, qsizetype tamanho_pedaco,
                                   const std::function<bool(const QString &)> &pedaco);

// A message that is surely one plain part read the same with or without the MIME
// parser: a header block of well-formed fields ended by an empty line, no
// Content-Type or one text/* type with simple parameters, no transfer encoding
// (or 7bit, 8bit, binary), each at most once. Its content is the bytes after the
// empty line, as they stand. None for every other message (the parser decides).
struct ParteUnicaSimples {
    QByteArrayView conteudo; // a view of the message's bytes
    QByteArray charset;      // lower case; empty when the type names none
};
std::optional<ParteUnicaSimples> parte_unica_simples(const RawMessage &msg);
// extract_email_body of such a message, without a parse.
QString extract_email_body(const ParteUnicaSimples &parte);

// Where the body starts in a message's bytes (no envelope line) whose header block
// is strict: every line a well-formed field ("Name:" with a printable name) or a
// continuation, no NUL or lone carriage return, ended by an empty line. The MIME
// parser then ends the header there too. -1 for any other header block.
// `campo` gets each field's name and raw value.
qsizetype inicio_do_corpo_estrito(QByteArrayView bytes,
                                  const std::function<void(QByteArrayView, QByteArrayView)> &campo = {});

// For the body word filter, on the raw bytes of a message (its envelope line may
// lead): false only when its visible body text, lower-cased, surely lacks one of
// `palavras` (lower case). That is told only for mail of plain ASCII whose
// charsets all keep ASCII as it is, with no transfer encoding and nothing in the
// body that starts a tag (so the text is those very bytes); true otherwise.
bool corpo_pode_conter_palavras(QByteArrayView mensagem, const QStringList &palavras);

// The visible text of an HTML body, for matching typed words against it:
// script and style elements become one blank, other tags go, character
// references are decoded. A body without anything that starts like a tag is
// returned unchanged.
QString texto_visivel_do_corpo(const QString &corpo);
// The same, for a body that holds something that starts like a tag, on a text handed out
// in pieces by `fonte` (which calls its argument once per piece, in order): the visible text
// goes to `saida` in pieces, never held whole. An element or tag that is never closed is
// only known at the end: the text is then read again from the start, `recomeco` called
// before every reading; what `saida` got since the last `recomeco` is the visible text.
// The reading behind it, for a caller that has begun reading the pieces itself: `ler`
// each piece in order, then `acabar`, which is false when the text must be read again
// from the start (after `recomecar`).
class LeituraTextoVisivel {
public:
    explicit LeituraTextoVisivel(std::function<void(const QString &)> saida);
    ~LeituraTextoVisivel();
    void recomecar();
    void ler(const QString &pedaco);
    bool acabar();

private:
    struct Estado;
    std::unique_ptr<Estado> _estado;
};
void texto_visivel_em_pedacos(const std::function<void(const std::function<bool(const QString &)> &)> &fonte,
                              const std::function<void()> &recomeco, const std::function<void(const QString &)> &saida);

// Whether a container message has a leaf part or an enclosed message whose
// Content-Disposition, lower-cased, contains "attachment". A single-part
// message never has one.
bool mensagem_tem_anexo_real(const RawMessage &msg);
bool mensagem_tem_anexo_real(const std::vector<MessagePart> &partes);

// One real attachment: its file name as declared (encoded words decoded, not
// otherwise cleaned: callers make it safe before using it as a path) and its
// decoded content.
struct AnexoMensagem {
    QString nome;
    QByteArray conteudo;
};

// The real attachments of a container message in walk order; parts with
// empty content are left out. A part without a file name is named
// "unnamed_attachment." plus its subtype ("bin" when its type has no "/").
// An attached message is one attachment, "<its subject, else its name>.eml",
// holding its bytes as they stand in this message; its own parts are not
// listed apart.
QList<AnexoMensagem> extrair_anexos_da_mensagem(const RawMessage &msg);
QList<AnexoMensagem> extrair_anexos_da_mensagem(const std::vector<MessagePart> &partes);

// The decoded text of one leaf part with its charset (UTF-8 when none),
// invalid bytes dropped; `ok` is false when the charset is unknown.
QString texto_da_parte(const MessagePart &parte, bool *ok = nullptr);
