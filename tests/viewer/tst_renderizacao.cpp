// The printed form of a message: row emptiness, blocks, page cuts, page sizes,
// banded rendering, and the PDF and JPG files.
#include "viewer/carregador_recursos.h"
#include "viewer/documento_email.h"
#include "viewer/renderizacao.h"

#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace viewer;
using Cortes = QList<int>;
using Blocos = QList<Bloco>;

namespace {

// Sizes are in PDF points, 72 to the inch. The page arithmetic works with 96 pixels to the inch,
// so one pixel is 0.75 pt and a page 920 pixels wide is 690 pt.
struct PaginaPdf {
    double largura_pt;
    double altura_pt;
};

// Page boxes of a PDF written by QPdfWriter, in page order.
QList<PaginaPdf> paginas_pdf(const QByteArray &pdf) {
    QList<PaginaPdf> r;
    // The word boundary after Page keeps the /Pages tree node out. The lazy run of characters
    // other than '>' keeps the match inside one dictionary, so a page cannot borrow the MediaBox
    // of the next one.
    static const QRegularExpression re(
        QStringLiteral("/Type\\s*/Page\\b(?!s)[^>]*?/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"),
        QRegularExpression::DotMatchesEverythingOption);
    // Latin-1 turns each byte into one character, so the binary streams in the file cannot upset
    // the decoding and the dictionaries stay readable as text.
    auto it = re.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        const auto m = it.next();
        r.append({m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return r;
}

// Counts pages without looking at their boxes. Compared with the length of the list from
// paginas_pdf, it reveals a page whose box that stricter pattern could not read.
int contar_paginas(const QByteArray &pdf) {
    static const QRegularExpression re(QStringLiteral("/Type\\s*/Page\\b(?!s)"));
    return int(QString::fromLatin1(pdf).count(re));
}

// Within the pre element each line break starts a new line, so the height of the document grows
// with linhas.
QString texto_longo(int linhas) {
    QString s = QStringLiteral("<pre>");
    for (int i = 0; i < linhas; ++i)
        s += QStringLiteral("Line %1 of a very long message &lt;kept&gt;\n").arg(i);
    return s + QStringLiteral("</pre>");
}

// The loader goes in as a raw pointer, and the renderers get the document the same way. Tests
// therefore declare loader, document and renderer in that order: locals are destroyed in reverse,
// so nothing outlives what it points to.
std::unique_ptr<DocumentoMensagem> documento(CarregadorRecursosMensagem *c, const QString &corpo) {
    return montar_documento_email({QStringLiteral("Subject"), QStringLiteral("Ann <ann@x.org>"),
                                   QStringLiteral("Bob <bob@y.org>"), QStringLiteral("Mon, 01 Jan 2024 09:05")},
                                  corpo, c, 800);
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for its
// namesake. The recurring 1201 is the content height of one page when the content is 800 pixels
// wide.
class TstRenderizacao : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected values describe a sampled check: pixel 0 is the reference, later pixels are
    // looked at 20 apart, and the row is empty when they all match the reference within a small
    // tolerance.
    void linha_vazia_data() {
        QTest::addColumn<QImage>("imagem");
        QTest::addColumn<bool>("vazia");
        QImage branca(800, 1, QImage::Format_ARGB32);
        branca.fill(Qt::white);
        QTest::newRow("white") << branca << true;

        // Only green changes, at the sample x = 20: 255 - 249 = 6 is still tolerated, while 255 -
        // 248 = 7 in the next row is content.
        QImage dif6 = branca;
        dif6.setPixel(20, 0, qRgb(255, 249, 255));
        QTest::newRow("difference of 6 on a sample") << dif6 << true;
        QImage dif7 = branca;
        dif7.setPixel(20, 0, qRgb(255, 248, 255));
        QTest::newRow("difference of 7 on a sample") << dif7 << false;

        // Empty means uniform, not white, so a page may be cut through a plain coloured
        // background.
        QImage faixa(800, 1, QImage::Format_ARGB32);
        faixa.fill(QColor(30, 60, 200));
        QTest::newRow("flat coloured band") << faixa << true;

        // x = 10 lies between the samples at 0 and 20, so a thin vertical line there does not make
        // the row count as content.
        QImage regua = branca;
        regua.setPixel(10, 0, qRgb(0, 0, 0));
        QTest::newRow("rule between two samples") << regua << true;

        // The odd pixel is the reference itself, so every white sample after it differs.
        QImage primeiro = branca;
        primeiro.setPixel(0, 0, qRgb(0, 0, 0));
        QTest::newRow("first pixel differs from the samples") << primeiro << false;

        // 780 is the last multiple of 20 below 800; a loop that stopped one step early would miss
        // it.
        QImage ultimo = branca;
        ultimo.setPixel(780, 0, qRgb(0, 0, 0));
        QTest::newRow("last sample differs") << ultimo << false;

        QImage alfa = branca;
        alfa.setPixel(40, 0, qRgba(255, 255, 255, 0));
        QTest::newRow("alpha is not compared") << alfa << true;
    }
    void linha_vazia() {
        QFETCH(QImage, imagem);
        QFETCH(bool, vazia);
        QCOMPARE(linha_e_vazia(imagem, 0), vazia);
    }

    // A block is a half-open range of rows, start included and end excluded. The expected list
    // holds the page edges: each neighbouring pair is one page, the first edge is 0 and the last
    // is the image height.
    void cortes_data() {
        QTest::addColumn<Blocos>("blocos");
        QTest::addColumn<int>("altura");
        QTest::addColumn<Cortes>("esperado");
        QTest::newRow("fits one page, 1201 included") << Blocos{{10, 1190}} << 1201 << Cortes{0, 1201};
        QTest::newRow("one row more") << Blocos{{0, 10}} << 1202 << Cortes{0, 1201, 1202};
        // A cut at 1201 would split the block 1150 to 1300, so it moves back to 1150. The
        // remaining 850 rows fit on the second page.
        QTest::newRow("block moves whole to next page")
            << Blocos{{0, 100}, {1150, 1300}} << 2000 << Cortes{0, 1150, 2000};
        // The block already starts at the top of the page, so moving the cut back would give an
        // empty page. The page grows to 3000 rows instead.
        QTest::newRow("block taller than a page from the top") << Blocos{{0, 3000}} << 3500 << Cortes{0, 3000, 3500};
        // Both rules in turn: the cut at 1201 falls inside the photo and moves back to 500, then
        // the photo, 2000 rows high, gets one long page of its own.
        QTest::newRow("tall photo below text") << Blocos{{0, 200}, {500, 2500}} << 2600 << Cortes{0, 500, 2500, 2600};
        // The end row is excluded, so a block ending at 1201 does not cross the cut at 1201.
        QTest::newRow("block ending on the page line stays")
            << Blocos{{0, 1201}, {1300, 1400}} << 1500 << Cortes{0, 1201, 1500};
        QTest::newRow("block starting on the line begins next page")
            << Blocos{{1201, 1300}} << 1500 << Cortes{0, 1201, 1500};
        // The first limit, 1201, falls in the gap and stands. The next, 2402, falls inside the
        // tall block and moves back to 1250, which leaves a page of 49 empty rows before it.
        QTest::newRow("empty rows before a tall block get a page")
            << Blocos{{0, 1100}, {1250, 4000}} << 4100 << Cortes{0, 1201, 1250, 4000, 4100};
        QTest::newRow("no content at all") << Blocos{} << 3000 << Cortes{0, 1201, 2402, 3000};
        // With no rows there is only the opening edge, so no pair and no page.
        QTest::newRow("empty image") << Blocos{} << 0 << Cortes{0};
    }
    void cortes() {
        QFETCH(Blocos, blocos);
        QFETCH(int, altura);
        QFETCH(Cortes, esperado);
        QCOMPARE(calcular_cortes(blocos, altura, 1201), esperado);
    }

    // The page is the content width plus 120, in the 297:210 proportion of A4, less 100 for the
    // height margins. For 825: 945 * 297 / 210 = 1336.5, rounded to the even 1336, less 100 is
    // 1236. For 895: 1435.5 becomes 1436, so 1336.
    void geometria_data() {
        QTest::addColumn<int>("largura");
        QTest::addColumn<int>("pagina_px");
        QTest::addColumn<int>("util_px");
        QTest::newRow("usual 800") << 800 << 920 << 1201;
        QTest::newRow("half rounds down to even (945)") << 825 << 945 << 1236;
        QTest::newRow("half rounds up to even (1015)") << 895 << 1015 << 1336;
    }
    void geometria() {
        QFETCH(int, largura);
        QFETCH(int, pagina_px);
        QFETCH(int, util_px);
        QCOMPARE(largura_pagina_px(largura), pagina_px);
        QCOMPARE(altura_util_px(largura), util_px);
        QVERIFY(qAbs(largura_pagina_mm(largura) - pagina_px / 96.0 * 25.4) < 1e-9);
    }
    void geometria_mm() {
        QVERIFY(qAbs(largura_pagina_mm(800) - 243.4166666) < 1e-6);
        // The argument is the height of a slice, without margins: (1201 + 100) / 96 * 25.4 =
        // 344.2229.
        QVERIFY(qAbs(altura_pagina_mm(1201) - 344.2229166) < 1e-6);
    }

    void fatias_de_imagem() {
        QImage img(800, 3000, QImage::Format_ARGB32);
        img.fill(Qt::white);
        // Black dots 7 pixels apart make each row uneven at the samples: x = 0 is black and x = 20
        // is white.
        for (int y = 100; y < 200; ++y)
            for (int x = 0; x < 800; x += 7)
                img.setPixel(x, y, qRgb(0, 0, 0));
        for (int y = 1150; y < 1300; ++y)
            for (int x = 0; x < 800; x += 7)
                img.setPixel(x, y, qRgb(0, 0, 0));
        QCOMPARE(detectar_blocos_de_conteudo(img), (Blocos{{100, 200}, {1150, 1300}}));
        // The first limit, 1201, would split the second block, so the edges are 0, 1150, 2351 and
        // 3000, which gives the heights 1150, 1201 and 649.
        const QList<QImage> fatias = fatiar_imagem_em_paginas(img, 1201);
        QCOMPARE(fatias.size(), 3);
        QCOMPARE(fatias[0].height(), 1150);
        QCOMPARE(fatias[1].height(), 1201);
        QCOMPARE(fatias[2].height(), 649);
        QCOMPARE(fatias[1].width(), 800);
        QCOMPARE(fatias[1].pixel(0, 0), qRgb(0, 0, 0)); // the block begins the second page
    }

    void largura_do_conteudo_data() {
        QTest::addColumn<QString>("corpo");
        QTest::addColumn<bool>("mais_largo");
        QTest::newRow("short paragraph") << "<p>hello</p>" << false;
        QTest::newRow("fixed-width table")
            << "<table width=\"1200\" border=\"1\"><tr><td>wide</td><td>table</td></tr></table>" << true;
    }
    void largura_do_conteudo() {
        QFETCH(QString, corpo);
        QFETCH(bool, mais_largo);
        CarregadorRecursosMensagem c;
        auto doc = documento(&c, corpo);
        RenderizadorConteudo r(doc.get(), 800);
        // Rounding down and adding one leaves room for a fractional width, and 800 is the least.
        // An ideal width of 1204.5 gives 1205, one of 300 gives 800.
        const int esperado = std::max(800, int(std::floor(doc->idealWidth())) + 1);
        QCOMPARE(r.largura(), esperado);
        QCOMPARE(r.largura() > 800, mais_largo);
        QCOMPARE(r.altura(), int(std::floor(doc->size().height())) + 1);
        auto conteudo = r.imagem_inteira();
        QVERIFY(conteudo.ok);
        QCOMPARE(conteudo.valor.size(), QSize(r.largura(), r.altura()));
        QCOMPARE(conteudo.valor.format(), QImage::Format_ARGB32);
        auto moldura = imagem_emoldurada(r);
        QVERIFY(moldura.ok);
        // The frame adds 60 pixels on the left and right and 50 above and below, so the content
        // starts at (60, 50) and the point (30, 25) is in the margin.
        QCOMPARE(moldura.valor.size(), QSize(r.largura() + 120, r.altura() + 100));
        QCOMPARE(moldura.valor.pixel(30, 25), qRgb(255, 255, 255));
        QCOMPARE(moldura.valor.copy(60, 50, r.largura(), r.altura()), conteudo.valor);
    }

    // A band drawn on its own has exactly the pixels of the same rows of the whole picture.
    void faixas_iguais_ao_todo() {
        CarregadorRecursosMensagem c;
        QString corpo;
        // Alternating backgrounds and numbered text make neighbouring rows differ, so a band drawn
        // one row off would not match.
        for (int i = 0; i < 60; ++i)
            corpo += QStringLiteral("<p style=\"background-color:#%1\">Paragraph %2 with <b>bold</b> text</p>")
                         .arg(i % 2 ? "ffeecc" : "ccddff")
                         .arg(i);
        auto doc = documento(&c, corpo);
        RenderizadorConteudo r(doc.get(), 800);
        const QImage todo = r.imagem_inteira().valor;
        QVERIFY(!todo.isNull());
        // The starts 333 and 777 are not tied to paragraph edges, so a band can begin in the
        // middle of one. The last start leaves 100 rows, and the minimum keeps the band inside the
        // picture.
        for (const int y0 : {0, 333, 777, r.altura() - 100}) {
            const int n = std::min(333, r.altura() - y0);
            QCOMPARE(r.faixa(y0, n), todo.copy(0, y0, r.largura(), n));
        }
        // Blocks found through the renderer have to equal those found in the whole picture, or the
        // two ways of cutting pages would disagree.
        auto vazias = linhas_vazias(r);
        QVERIFY(vazias.ok);
        QCOMPARE(blocos_de_linhas(vazias.valor), detectar_blocos_de_conteudo(todo));
    }

    void pdf_paginas_e_tamanhos_data() {
        QTest::addColumn<int>("linhas");
        QTest::newRow("short message: one page") << 3;
        QTest::newRow("several pages") << 300;
    }
    void pdf_paginas_e_tamanhos() {
        QFETCH(int, linhas);
        QTemporaryDir dir;
        CarregadorRecursosMensagem c;
        auto doc = documento(&c, texto_longo(linhas));
        RenderizadorConteudo r(doc.get(), 800);
        // The slices of the whole picture are the reference for the number and height of the PDF
        // pages.
        const QList<QImage> esperadas = fatiar_imagem_em_paginas(r.imagem_inteira().valor, altura_util_px(800));
        const QString caminho = dir.filePath("m.pdf");
        ResumoPdf resumo;
        const ResultadoSimples res = salvar_pdf_em(r, caminho, &resumo);
        QVERIFY2(res.ok, qPrintable(res.erro));
        QCOMPARE(resumo.paginas, esperadas.size());
        if (linhas == 3)
            QCOMPARE(resumo.paginas, 1);
        else
            QVERIFY(resumo.paginas > 3);
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray pdf = f.readAll();
        QVERIFY(pdf.startsWith("%PDF"));
        QCOMPARE(contar_paginas(pdf), resumo.paginas);
        const QList<PaginaPdf> caixas = paginas_pdf(pdf);
        QCOMPARE(caixas.size(), resumo.paginas);
        for (int i = 0; i < caixas.size(); ++i) {
            QCOMPARE(resumo.alturas_fatias[i], esperadas[i].height());
            QVERIFY2(qAbs(caixas[i].largura_pt - 920 * 0.75) < 0.05, qPrintable(QString::number(caixas[i].largura_pt)));
            // The PDF writer keeps page boxes in whole points: the exact size, to half a point.
            const double altura_pt = (esperadas[i].height() + 100) * 0.75;
            // A full slice of 1201 rows gives 1301 * 0.75 = 975.75 pt, so a box of 976 passes.
            QVERIFY2(qAbs(caixas[i].altura_pt - altura_pt) <= 0.5,
                     qPrintable(QStringLiteral("%1 vs %2").arg(caixas[i].altura_pt).arg(altura_pt)));
        }
    }

    // Too long for one JPG: an error, and the file the user picked is left as it was;
    // the same message still makes a PDF, page by page.
    void mensagem_muito_longa() {
        QTemporaryDir dir;
        CarregadorRecursosMensagem c;
        auto doc = documento(&c, texto_longo(6000));
        RenderizadorConteudo r(doc.get(), 800);
        // Checks the premise: the limit applies to the framed height, and a shorter message would
        // not reach the error tested below.
        QVERIFY2(r.altura() + 100 > LADO_MAXIMO_JPG, qPrintable(QString::number(r.altura())));

        const QString jpg = dir.filePath("longa.jpg");
        QFile antigo(jpg);
        QVERIFY(antigo.open(QIODevice::WriteOnly));
        antigo.write("previous contents");
        // Closing flushes the text to disk before the save is tried on the same path.
        antigo.close();
        const ResultadoSimples rj = salvar_jpg_em(r, jpg);
        QVERIFY(!rj.ok);
        QVERIFY2(rj.erro.contains(QLatin1String("too long")), qPrintable(rj.erro));
        QFile depois(jpg);
        QVERIFY(depois.open(QIODevice::ReadOnly));
        QCOMPARE(depois.readAll(), QByteArray("previous contents"));

        ResumoPdf resumo;
        const ResultadoSimples rp = salvar_pdf_em(r, dir.filePath("longa.pdf"), &resumo);
        QVERIFY2(rp.ok, qPrintable(rp.erro));
        int soma = 0;
        // No slice exceeds a page, and the heights add up to the whole content, so no row is lost
        // or printed twice.
        for (int h : resumo.alturas_fatias) {
            QVERIFY(h <= altura_util_px(800));
            soma += h;
        }
        QCOMPARE(soma, r.altura());
        QVERIFY(resumo.paginas > 50);
    }

    void jpg_gravado() {
        QTemporaryDir dir;
        CarregadorRecursosMensagem c;
        auto doc = documento(&c, QStringLiteral("<p>short body</p>"));
        RenderizadorConteudo r(doc.get(), 800);
        const QString caminho = dir.filePath("m.jpg");
        const ResultadoSimples res = salvar_jpg_em(r, caminho);
        QVERIFY2(res.ok, qPrintable(res.erro));
        QImageReader leitor(caminho);
        QCOMPARE(leitor.format(), QByteArray("jpeg"));
        QCOMPARE(leitor.size(), QSize(920, r.altura() + 100));
    }

    void gravacao_falha_data() {
        QTest::addColumn<QString>("tipo");
        QTest::newRow("eml") << "eml";
        QTest::newRow("jpg") << "jpg";
        QTest::newRow("pdf") << "pdf";
    }
    void gravacao_falha() {
        QFETCH(QString, tipo);
        QTemporaryDir dir;
        CarregadorRecursosMensagem c;
        auto doc = documento(&c, QStringLiteral("<p>x</p>"));
        RenderizadorConteudo r(doc.get(), 800);
        // Two ways to fail: the parent folder does not exist, and the target is itself a folder.
        for (const QString &caminho : {dir.filePath("missing-folder/m." + tipo), dir.path()}) {
            ResultadoSimples res = tipo == "eml"   ? salvar_bytes_em("bytes", caminho)
                                   : tipo == "jpg" ? salvar_jpg_em(r, caminho)
                                                   : salvar_pdf_em(r, caminho);
            QVERIFY(!res.ok);
            QVERIFY(!res.erro.isEmpty());
        }
        // A failed save must not create the missing folder on its way.
        QVERIFY(!QFile::exists(dir.filePath("missing-folder")));
    }

    void eml_bytes_exatos() {
        QTemporaryDir dir;
        const QByteArray bytes("Subject: a\r\n\r\nbody\r\n");
        const QString caminho = dir.filePath("m.eml");
        QVERIFY(salvar_bytes_em(bytes, caminho).ok);
        // A second save has to replace the file: appending would double the bytes, and an existing
        // file must not count as an error.
        QVERIFY(salvar_bytes_em(bytes, caminho).ok); // twice: same file, same bytes
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }
};

// The class is declared in a source file, so the moc output has to be included here, after it.
QTEST_MAIN(TstRenderizacao)
#include "tst_renderizacao.moc"
