#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>
#include <optional>

namespace viewer {

// What a message may make the viewer load. Everything that is not an embedded
// image, an inline part of the message itself or a web image is refused, so a
// message can never make the program read a local file, a Qt resource or a share.
enum class TipoEnderecoRecurso {
    Dados,    // data: URI carried in the body
    Cid,      // cid: reference to an inline part of the message
    Remoto,   // http:// or https:// image, fetched by the viewer
    Recusado, // file:, qrc:, relative paths, UNC paths, anything else
};

TipoEnderecoRecurso classificar_endereco_recurso(const QUrl &url);

struct DadosDataUri {
    QString tipo_midia; // lower-case type/subtype, may be empty
    QByteArray bytes;
};

// Decodes an RFC 2397 data: URI (base64 or percent-encoded). Nothing for anything else.
std::optional<DadosDataUri> decodificar_data_uri(const QUrl &url);

// "data:" + media type + ";base64," + base64 of the bytes, no line breaks.
QString montar_data_uri(const QString &tipo_midia, const QByteArray &bytes);

// Decodes a raster image (PNG, JPEG, GIF, BMP, WebP, told apart by their first
// bytes) with that format's reader alone. Anything else, SVG above all (an SVG
// image can name local files that its renderer would then open and draw), gives
// a null image.
QImage decodificar_imagem_raster(const QByteArray &bytes);

// A Content-ID as references name it: "<" and ">" taken off both ends, then blanks.
QString limpar_content_id(const QString &valor);

// One inline part of the message, kept once as its bytes and decoded only when shown.
struct ImagemInline {
    QString tipo_midia; // lower-case type/subtype
    QByteArray bytes;
    QString nome; // the part's file name, else its Content-ID: what a placeholder shows
};

// The width and height a raster image declares in its header, read without decoding it.
std::optional<QSize> dimensoes_imagem_raster(const QByteArray &bytes);

// Decoded pixels one message may hold in all (4 bytes a pixel), for the view, the
// PDF and the JPG together: a few small images that declare huge sizes must not take
// gigabytes.
inline constexpr qint64 ORCAMENTO_BYTES_IMAGENS = 256ll * 1024 * 1024;

// What is left of one message's image budget. Each image is charged once, from its
// header, before it is decoded.
class OrcamentoImagens {
public:
    explicit OrcamentoImagens(qint64 bytes = ORCAMENTO_BYTES_IMAGENS) : _restante(bytes) {}
    // The decoded image when it fits in what is left, charged; else a null image with
    // `excedeu` set (also for an image that is no raster image: null, `excedeu` false).
    QImage decodificar(const QByteArray &bytes, bool *excedeu);
    qint64 restante() const { return _restante; }

private:
    qint64 _restante;
};

// What an image past the budget is shown as: a small frame with its name.
QImage imagem_substituta(const QString &nome);

} // namespace viewer
