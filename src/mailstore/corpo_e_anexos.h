#pragma once
// The body text and the real attachments of a parsed message, and the plain single-part
// messages read without the MIME parser. Stateless and thread-safe: every call parses
// on its own, nothing is shared.
#include "mailstore/raw_message.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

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
