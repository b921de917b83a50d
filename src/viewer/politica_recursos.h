#pragma once
#include <QByteArray>
#include <QImage>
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

} // namespace viewer
