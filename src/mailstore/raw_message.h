#pragma once
// One e-mail message as its raw bytes, parsed on demand.
//
// A RawMessage is a cheap, copyable value: it keeps only the message's bytes
// (implicitly shared) and parses them with GMime each time a MIME operation
// needs the tree. No GMime object outlives a call or is shared between
// threads, so copies may be used on any thread at the same time.
//
// The envelope line of a message taken from an mbox file ("From sender date") is kept apart: it is
// neither a header nor part of the bytes that to_bytes() gives back.
#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringView>

#include <vector>

// One header field as it stands in the message: its name and its value with
// the folding line breaks removed (the blanks that follow them are kept), the
// blanks after the colon and the line end dropped. Nothing is decoded: encoded
// words stay as written. Bytes that are not UTF-8 are read as Latin-1.
struct CampoCabecalho {
    QString nome;
    QString valor;
};

// One node of a message's MIME tree as met by RawMessage::walk(): the message
// itself, a multipart container, an enclosed message (message/rfc822) or a
// leaf part. A plain value: it holds copies of what it describes and shares
// the message's bytes, so it stays valid after the RawMessage is gone.
class MessagePart {
public:
    MessagePart() = default;

    // Position in the depth-first walk (0 = the message itself) and nesting depth (0 = top).
    int index() const { return _index; }
    int depth() const { return _depth; }

    // True for multipart/* and for an enclosed message (message/rfc822), whose
    // one sub-part is the enclosed message itself; such parts have no payload.
    bool is_multipart() const { return _container; }
    bool is_container() const { return _container; }
    // True for an enclosed message (message/rfc822 and its kin): a container
    // whose payload and raw content are the enclosed message as it stands.
    bool is_message() const { return _mensagem; }

    // "type/subtype" in lower case. A part without a Content-Type header is
    // text/plain (message/rfc822 inside a multipart/digest); a header that
    // holds no valid type gives text/plain.
    QString content_type() const { return _content_type; }
    QString main_type() const;
    QString sub_type() const; // the text after the last "/"

    // The charset parameter of Content-Type in lower case; a null QString when absent.
    QString charset() const { return _charset; }

    // The declared file name: the filename parameter of Content-Disposition,
    // else the name parameter of Content-Type, RFC 2231 continuations and
    // charsets undone; a null QString when the part declares none.
    QString filename() const { return _filename; }

    // The first header of that name (case-insensitive), raw as in CampoCabecalho;
    // `padrao` when absent.
    QString header(QStringView nome, const QString &padrao = QString()) const;
    bool has_header(QStringView nome) const;
    const QList<CampoCabecalho> &headers() const { return _headers; }

    // The raw Content-Disposition / Content-ID header texts; null when absent.
    QString content_disposition() const { return header(u"Content-Disposition"); }
    QString content_id() const { return header(u"Content-ID"); }

    // The content of a leaf part with its Content-Transfer-Encoding (base64,
    // quoted-printable, uuencode) undone, as bytes. Empty for a container other
    // than an enclosed message.
    // Broken encodings are decoded as far as they go; this never fails.
    QByteArray payload() const;

    // The content as it stands in the message, still transfer-encoded.
    QByteArray raw_content() const;
    // payload(), without a copy when the content needs no decoding: then a view of the
    // message's bytes, valid as long as the part.
    QByteArray payload_sem_copia() const;

private:
    friend class RawMessage;
    friend struct MessageWalker;

    int _index = 0;
    int _depth = 0;
    bool _container = false;
    bool _mensagem = false;
    QString _content_type = QStringLiteral("text/plain");
    QString _charset;
    QString _filename;
    QList<CampoCabecalho> _headers;
    int _encoding = 0; // GMimeContentEncoding of the content
    // The encoded content is _bytes.mid(_inicio, _fim - _inicio).
    QByteArray _bytes;
    qsizetype _inicio = 0;
    qsizetype _fim = 0;
};

class RawMessage {
public:
    // An empty message (no headers, no body).
    RawMessage() = default;

    // A message from its raw bytes. A first line that begins with "From " is
    // the mbox envelope line: it is kept apart (blank lines and a UTF-8
    // byte-order mark before it go with it). Never fails: malformed headers
    // and parts are taken as they come. Bytes that are a view of memory they do
    // not own (QByteArray::fromRawData) give a message that is a view too, valid
    // as long as that memory.
    explicit RawMessage(const QByteArray &bytes);
    static RawMessage from_bytes(const QByteArray &bytes) { return RawMessage(bytes); }
    // A message from an envelope line (without its line end, possibly empty) and the bytes that
    // follow it, taken as they are: nothing in `bytes` is read as an envelope line.
    static RawMessage com_envelope(const QByteArray &envelope, const QByteArray &bytes);

    // The envelope line without its line end; empty when the bytes had none.
    const QByteArray &envelope_line() const { return _envelope; }

    // The message's bytes, headers and body exactly as given, without the envelope line.
    const QByteArray &to_bytes() const { return _bytes; }
    bool is_empty() const { return _bytes.isEmpty(); }

    // The first header of that name (case-insensitive), raw (see CampoCabecalho);
    // `padrao` when the message has no such header. Fast: reads only the header block.
    QString header(QStringView nome, const QString &padrao = QString()) const;
    bool has_header(QStringView nome) const;
    // Every header field of the message's header block, in order.
    QList<CampoCabecalho> headers() const;

    // Whether the message itself is a container (multipart/* or message/rfc822).
    bool is_multipart() const;
    // Cheap test on the Content-Type header alone: false means surely single-part.
    bool talvez_multipart() const;

    // A header that never ends: a first line that is a header field and no empty line
    // anywhere. The MIME parser reads it all as header: one part, no content, no
    // attachment; so a huge header needs no parse to tell that.
    bool so_cabecalho() const;

    // The message and all its parts, depth first in document order, the
    // message itself first. One GMime parse per call.
    std::vector<MessagePart> walk() const;

    // Without building a message: the raw bytes of the first field of each of the
    // `quantidade` names (ASCII, any case) in the header of RawMessage(dados), as
    // header() finds them, folded and undecoded, as views of `dados`; a null view
    // for a name the header lacks. One walk of the header block, no copy.
    static void campos_brutos(QByteArrayView dados, const QLatin1StringView *nomes, QByteArrayView *valores,
                              int quantidade);
    // The bytes to_bytes() of RawMessage(dados) would hold, as a view of `dados`.
    static QByteArrayView sem_envelope(QByteArrayView dados);

private:
    QByteArray _envelope;
    QByteArray _bytes;
};

Q_DECLARE_METATYPE(RawMessage)
