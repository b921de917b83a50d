// Only raster images are decoded for a shown message. An SVG image can name other
// files (a picture of the user, /etc/passwd) that its renderer would open and draw,
// so it is refused wherever it comes from, even where Qt's SVG plugin is installed.
#include "servidor_http_local.h"
#include "viewer/buscador_imagens_remotas.h"
#include "viewer/carregador_recursos.h"
#include "viewer/politica_recursos.h"
#include "viewer/renderizacao.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace viewer;

namespace {

QByteArray salvar(const QImage &img, const char *formato) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, formato);
    return bytes;
}

QImage vermelho() {
    QImage i(6, 4, QImage::Format_ARGB32);
    i.fill(Qt::red);
    return i;
}

// An SVG that draws a local picture of the user, painted red here.
QByteArray svg_que_le(const QString &arquivo) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"60\" "
           "height=\"60\"><image x=\"0\" y=\"0\" width=\"60\" height=\"60\" xlink:href=\"file://" +
           arquivo.toUtf8() + "\"/><rect width=\"60\" height=\"60\" fill=\"red\" fill-opacity=\"0.01\"/></svg>";
}

} // namespace

class TstImagensRaster : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString foto;

private Q_SLOTS:
    void initTestCase() {
        foto = dir.filePath("private.png");
        QFile f(foto);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(salvar(vermelho().scaled(60, 60), "PNG"));
    }

    void formatos_data() {
        QTest::addColumn<QByteArray>("formato");
        QTest::newRow("PNG") << QByteArray("PNG");
        QTest::newRow("JPEG") << QByteArray("JPEG");
        QTest::newRow("GIF") << QByteArray("GIF");
        QTest::newRow("BMP") << QByteArray("BMP");
        QTest::newRow("WebP") << QByteArray("WEBP");
    }
    void formatos() {
        QFETCH(QByteArray, formato);
        if (!QImageReader::supportedImageFormats().contains(formato.toLower()) && formato != "GIF")
            QSKIP("no reader for this format here");
        QByteArray bytes = salvar(vermelho(), formato);
        if (bytes.isEmpty()) {
            QVERIFY(formato == "GIF"); // Qt reads GIF but cannot write it
            bytes = QByteArray::fromBase64("R0lGODlhBgAEAIAAAP8AAAAAACH5BAAAAAAALAAAAAAGAAQAAAIEhI+pWwA7");
        }
        QCOMPARE(decodificar_imagem_raster(bytes).size(), QSize(6, 4));
    }

    void svg_recusado_em_todo_caminho() {
        const QByteArray svg = svg_que_le(foto);
        // The plugin is here and would draw it: the refusal is ours.
        QVERIFY2(!QImage::fromData(svg).isNull(), "Qt's SVG image plugin is missing (libqt6svg6)");
        QVERIFY(decodificar_imagem_raster(svg).isNull());
        // Also behind a raster name and with leading blanks.
        QVERIFY(decodificar_imagem_raster("  \n" + svg).isNull());
        QVERIFY(decodificar_imagem_raster("<?xml version=\"1.0\"?>" + svg).isNull());

        CarregadorRecursosMensagem carregador;
        carregador.definir_imagens_cid({{QStringLiteral("s@x"), ImagemInline{"image/svg+xml", svg, "s.svg"}}});
        for (const QString &src :
             {montar_data_uri("image/svg+xml", svg), montar_data_uri("image/png", svg), QStringLiteral("cid:s@x")}) {
            const QVariant v = carregador.carregar(QTextDocument::ImageResource, QUrl(src), false);
            const QImage img = v.value<QImage>();
            QCOMPARE(img.size(), QSize(1, 1)); // the stand-in for a refused image
        }
    }

    void svg_da_web_recusado() {
        ServidorHttpLocal srv;
        srv.rota("/a.svg", RespostaHttp{200, "image/svg+xml", svg_que_le(foto), {}, false, false});
        BuscadorImagensRemotas b;
        QSignalSpy falhou(&b, &BuscadorImagensRemotas::imagem_falhou);
        QSignalSpy chegou(&b, &BuscadorImagensRemotas::imagem_chegou);
        b.pedir(srv.url("/a.svg"));
        QVERIFY(falhou.wait(5000));
        QCOMPARE(chegou.size(), 0);
        QCOMPARE(b.motivo_falha(srv.url("/a.svg")), QStringLiteral("not an image"));
    }
};

QTEST_MAIN(TstImagensRaster)
#include "tst_imagens_raster.moc"
