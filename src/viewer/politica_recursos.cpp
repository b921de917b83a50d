#include "viewer/politica_recursos.h"

#include <QBuffer>
#include <QImageReader>

namespace viewer {

TipoEnderecoRecurso classificar_endereco_recurso(const QUrl &url) {
    if (!url.isValid() || url.isRelative())
        return TipoEnderecoRecurso::Recusado;
    const QString esquema = url.scheme().toLower();
    if (esquema == QLatin1String("data"))
        return TipoEnderecoRecurso::Dados;
    if (esquema == QLatin1String("cid"))
        return TipoEnderecoRecurso::Cid;
    if (esquema == QLatin1String("http") || esquema == QLatin1String("https")) {
        // A web address always names a host; "http:foo" would be resolved against nothing.
        if (url.host().isEmpty())
            return TipoEnderecoRecurso::Recusado;
        return TipoEnderecoRecurso::Remoto;
    }
    return TipoEnderecoRecurso::Recusado;
}

std::optional<DadosDataUri> decodificar_data_uri(const QUrl &url) {
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QByteArray corpo = url.path(QUrl::FullyEncoded).toLatin1();
    const qsizetype virgula = corpo.indexOf(',');
    if (virgula < 0)
        return std::nullopt;
    const QByteArray cabeca = corpo.left(virgula);
    QByteArray dados = QByteArray::fromPercentEncoding(corpo.mid(virgula + 1));

    DadosDataUri r;
    const QList<QByteArray> partes = cabeca.split(';');
    bool base64 = false;
    for (qsizetype i = 0; i < partes.size(); ++i) {
        const QByteArray p = partes[i].trimmed();
        if (i == 0)
            r.tipo_midia = QString::fromLatin1(QByteArray::fromPercentEncoding(p)).trimmed().toLower();
        else if (p.compare("base64", Qt::CaseInsensitive) == 0)
            base64 = true;
    }
    if (base64) {
        dados.replace(' ', QByteArray()).replace('\n', QByteArray()).replace('\r', QByteArray());
        auto dec = QByteArray::fromBase64Encoding(dados);
        if (!dec)
            return std::nullopt;
        r.bytes = std::move(dec.decoded);
    } else {
        r.bytes = std::move(dados);
    }
    return r;
}

QString montar_data_uri(const QString &tipo_midia, const QByteArray &bytes) {
    return QLatin1String("data:") + tipo_midia + QLatin1String(";base64,") + QString::fromLatin1(bytes.toBase64());
}

QString limpar_content_id(const QString &valor) {
    qsizetype ini = 0, fim = valor.size();
    while (ini < fim && (valor[ini] == u'<' || valor[ini] == u'>'))
        ++ini;
    while (fim > ini && (valor[fim - 1] == u'<' || valor[fim - 1] == u'>'))
        --fim;
    return valor.mid(ini, fim - ini).trimmed();
}

QImage decodificar_imagem_raster(const QByteArray &bytes) {
    const QByteArrayView b(bytes);
    QByteArray formato;
    if (b.startsWith("\x89PNG\r\n\x1a\n"))
        formato = "png";
    else if (b.startsWith("\xff\xd8\xff"))
        formato = "jpeg";
    else if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        formato = "gif";
    else if (b.startsWith("BM"))
        formato = "bmp";
    else if (b.size() >= 12 && b.startsWith("RIFF") && b.sliced(8, 4) == "WEBP")
        formato = "webp";
    else
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader leitor(&buffer, formato);
    leitor.setAutoDetectImageFormat(false); // never handed to another format's reader
    leitor.setDecideFormatFromContent(false);
    return leitor.read();
}

} // namespace viewer
