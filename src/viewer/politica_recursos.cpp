#include "viewer/politica_recursos.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <memory>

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

namespace {

QByteArray formato_raster(const QByteArray &bytes) {
    const QByteArrayView b(bytes);
    if (b.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (b.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        return "gif";
    if (b.startsWith("BM"))
        return "bmp";
    if (b.size() >= 12 && b.startsWith("RIFF") && b.sliced(8, 4) == "WEBP")
        return "webp";
    return {};
}

// A reader bound to that one format: never handed to another format's reader.
struct LeitorRaster {
    QBuffer buffer;
    std::unique_ptr<QImageReader> leitor;
    LeitorRaster(const QByteArray &bytes, const QByteArray &formato) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        leitor = std::make_unique<QImageReader>(&buffer, formato);
        leitor->setAutoDetectImageFormat(false);
        leitor->setDecideFormatFromContent(false);
    }
};

qint64 bytes_de_pixels(const QSize &s) {
    return qint64(s.width()) * qint64(s.height()) * 4;
}

} // namespace

QImage decodificar_imagem_raster(const QByteArray &bytes) {
    const QByteArray formato = formato_raster(bytes);
    if (formato.isEmpty())
        return QImage();
    LeitorRaster l(bytes, formato);
    return l.leitor->read();
}

std::optional<QSize> dimensoes_imagem_raster(const QByteArray &bytes) {
    const QByteArray formato = formato_raster(bytes);
    if (formato.isEmpty())
        return std::nullopt;
    LeitorRaster l(bytes, formato);
    const QSize s = l.leitor->size();
    if (!s.isValid())
        return std::nullopt;
    return s;
}

QImage OrcamentoImagens::decodificar(const QByteArray &bytes, bool *excedeu) {
    if (excedeu)
        *excedeu = false;
    const QByteArray formato = formato_raster(bytes);
    if (formato.isEmpty())
        return QImage();
    LeitorRaster l(bytes, formato);
    const QSize declarado = l.leitor->size();
    if (declarado.isValid() && bytes_de_pixels(declarado) > _restante) {
        if (excedeu)
            *excedeu = true;
        return QImage();
    }
    QImage img;
    try {
        img = l.leitor->read();
    } catch (const std::bad_alloc &) {
        img = QImage();
    }
    if (img.isNull())
        return img;
    // Charged as drawn (4 bytes a pixel, what painting converts it to), or what was
    // really decoded when a header said nothing or less.
    const qint64 custo = std::max(bytes_de_pixels(img.size()), qint64(img.sizeInBytes()));
    if (custo > _restante) {
        if (excedeu)
            *excedeu = true;
        return QImage();
    }
    _restante -= custo;
    return img;
}

QImage imagem_substituta(const QString &nome) {
    const QString texto = QStringLiteral("[image not shown: %1 — this message's images are too large to show "
                                         "them all]")
                              .arg(nome.isEmpty() ? QStringLiteral("unnamed") : nome.left(120));
    QFont fonte;
    fonte.setPointSize(9);
    const QFontMetrics m(fonte);
    const int largura = std::min(800, m.horizontalAdvance(texto) + 16);
    QImage img(largura, m.height() + 12, QImage::Format_ARGB32);
    img.fill(QColor(0xf2, 0xf2, 0xf2));
    QPainter p(&img);
    p.setPen(QColor(0x99, 0x99, 0x99));
    p.drawRect(0, 0, img.width() - 1, img.height() - 1);
    p.setFont(fonte);
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.drawText(img.rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
               m.elidedText(texto, Qt::ElideRight, largura - 16));
    p.end();
    return img;
}

} // namespace viewer
