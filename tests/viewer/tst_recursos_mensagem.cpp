// What a shown message may load: the address policy, the document that refuses
// local files, and the background fetcher of web images with its caps.
#include "servidor_http_local.h"
#include "support/test_env.h"
#include "viewer/buscador_imagens_remotas.h"
#include "viewer/carregador_recursos.h"
#include "viewer/politica_recursos.h"
#include "viewer/renderizacao.h"
#include "viewer/texto_html.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace viewer;

namespace {

// PNG is lossless, so the colour painted here is what a decoder hands back, and the tests can
// count pixels or compare sizes exactly. The buffer writes straight into the returned byte array
// and must be open for writing before save().
QByteArray png(int w, int h, QColor cor) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(cor);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// The thresholds leave a margin around pure red, so slight colour shifts from scaling or drawing
// still count, while black text, white paper and the blue test images do not.
int pixels_vermelhos(const QImage &img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            // The condition is a bool and adds 0 or 1.
            n += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
        }
    return n;
}

// Lays the HTML out at 300 pixels wide, renders it whole and counts the red. A failed render gives
// -1, so it cannot be mistaken for "nothing red was shown", which is 0. The document dies on
// return, but the loader belongs to the caller and keeps what it has loaded for the next call.
int vermelhos_no_documento(CarregadorRecursosMensagem *carregador, const QString &html, bool busca = false) {
    DocumentoMensagem doc(carregador, busca);
    doc.setHtml(html);
    doc.setTextWidth(300);
    auto img = RenderizadorConteudo(&doc, 300).imagem_inteira();
    return img ? pixels_vermelhos(img.valor) : -1;
}

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one of the same name ending in
// _data, once per row. The tests build their own loader, fetcher and server, so none depends on
// another having run. The current directory and the default TLS configuration belong to the whole
// process, so the tests that change them put them back.
class TstRecursosMensagem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void classificacao_data() {
        QTest::addColumn<QString>("endereco");
        QTest::addColumn<int>("esperado");
        // The enumerators travel as int because the column is declared int; the test casts the
        // result the same way before comparing.
        const int dados = int(TipoEnderecoRecurso::Dados), cid = int(TipoEnderecoRecurso::Cid),
                  remoto = int(TipoEnderecoRecurso::Remoto), recusado = int(TipoEnderecoRecurso::Recusado);
        QTest::newRow("data") << "data:image/png;base64,AAAA" << dados;
        // QUrl lowers the scheme while parsing, so upper-case schemes must land in the same class
        // as lower-case ones.
        QTest::newRow("DATA upper") << "DATA:image/png;base64,AAAA" << dados;
        QTest::newRow("cid") << "cid:part1@x" << cid;
        QTest::newRow("http") << "http://example.com/a.png" << remoto;
        QTest::newRow("HTTPS upper") << "HTTPS://example.com/a.png" << remoto;
        // A web scheme is not enough: without a host there is no server to ask, so the address is
        // refused.
        QTest::newRow("http without host") << "http:a.png" << recusado;
        QTest::newRow("file") << "file:///etc/passwd" << recusado;
        QTest::newRow("file on a share") << "file://server/share/a.png" << recusado;
        QTest::newRow("UNC") << "\\\\server\\share\\a.png" << recusado;
        QTest::newRow("scheme-relative") << "//server/share/a.png" << recusado;
        QTest::newRow("relative") << "images/a.png" << recusado;
        QTest::newRow("absolute path") << "/etc/passwd" << recusado;
        QTest::newRow("qrc") << "qrc:/images/a.png" << recusado;
        QTest::newRow("Qt resource path") << ":/images/a.png" << recusado;
        QTest::newRow("ftp") << "ftp://example.com/a.png" << recusado;
        QTest::newRow("javascript") << "javascript:alert(1)" << recusado;
        // QUrl takes the drive letter for a scheme, so this arrives as an address with the unknown
        // scheme "c" and not as a path.
        QTest::newRow("windows drive") << "C:\\Windows\\a.png" << recusado;
        QTest::newRow("empty") << "" << recusado;
    }
    void classificacao() {
        QFETCH(QString, endereco);
        QFETCH(int, esperado);
        QCOMPARE(int(classificar_endereco_recurso(QUrl(endereco))), esperado);
    }

    void escapar_html_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("address in brackets") << "Ann <ann@x.org>"
                                             << "Ann &lt;ann@x.org&gt;";
        // The ampersand has to be replaced before the other characters, or the "&" of a freshly
        // written "&lt;" would be escaped a second time. Text that already reads "&lt;" becomes
        // "&amp;lt;" and so is displayed literally. The single quote is covered too, which
        // QString::toHtmlEscaped() leaves alone.
        QTest::newRow("ampersand first") << "&lt; & \"q\" 'a'"
                                         << "&amp;lt; &amp; &quot;q&quot; &#x27;a&#x27;";
        QTest::newRow("plain") << "nothing special"
                               << "nothing special";
    }
    void escapar_html() {
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        // The namespace is spelled out because this slot has the same name as the function and
        // would hide it.
        QCOMPARE(viewer::escapar_html(texto), esperado);
    }

    void content_id_limpo_data() {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("brackets") << "<img1@x>"
                                  << "img1@x";
        QTest::newRow("no brackets") << "my-graphic"
                                     << "my-graphic";
        QTest::newRow("blanks inside brackets") << "< a@b >"
                                                << "a@b";
        // Brackets come off before blanks are trimmed. Here the leading blank shields "<", so only
        // the final ">" goes, and the trim then leaves "<a@b". Swapping the two steps would give
        // "a@b" and break this row.
        QTest::newRow("blank before the bracket keeps it") << " <a@b>"
                                                           << "<a@b";
        // Repeated brackets are stripped as a run, not just one from either end.
        QTest::newRow("doubled") << "<<a>>"
                                 << "a";
    }
    void content_id_limpo() {
        QFETCH(QString, valor);
        QFETCH(QString, esperado);
        QCOMPARE(limpar_content_id(valor), esperado);
    }

    void data_uri_ida_e_volta() {
        const QByteArray bytes = png(3, 2, Qt::red);
        const QString uri = montar_data_uri(QStringLiteral("image/png"), bytes);
        QVERIFY(uri.startsWith(QLatin1String("data:image/png;base64,")));
        // Base64 broken into lines would put newlines inside an HTML attribute, so the URI must be
        // one unbroken string.
        QVERIFY(!uri.contains(QLatin1Char('\n')));
        const auto d = decodificar_data_uri(QUrl(uri));
        QVERIFY(d.has_value());
        QCOMPARE(d->tipo_midia, QStringLiteral("image/png"));
        QCOMPARE(d->bytes, bytes);
        // The form without ";base64" is percent-encoded instead: "%20" has to come back as a
        // blank.
        const auto texto = decodificar_data_uri(QUrl(QStringLiteral("data:text/plain,a%20b")));
        QVERIFY(texto.has_value());
        QCOMPARE(texto->bytes, QByteArray("a b"));
        // Another scheme yields an empty optional, which differs from a data URI that holds no
        // bytes.
        QVERIFY(!decodificar_data_uri(QUrl(QStringLiteral("http://x/a.png"))).has_value());
    }

    // A message that names a local file, a share or a Qt resource gets nothing,
    // while its own embedded and inline images show.
    void documento_so_carrega_o_permitido_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("mostra");
        // Drawn at 60 x 60, a shown red image covers about 3600 pixels, well over the 1000 the
        // test asks for. %DIR% in the rows below stands for a temporary directory that does not
        // exist yet when the rows are built; arg() replaces only numbered markers and leaves it
        // alone.
        const QString img = QStringLiteral("<img src=\"%1\" width=\"60\" height=\"60\">");
        QTest::newRow("data: image") << img.arg(montar_data_uri("image/png", png(4, 4, Qt::red))) << true;
        QTest::newRow("cid: part") << img.arg("cid:vermelho@teste") << true;
        // Content ids are matched without regard to case: the loader is given "vermelho@teste"
        // only.
        QTest::newRow("cid: other case") << img.arg("cid:VERMELHO@teste") << true;
        QTest::newRow("cid: unknown") << img.arg("cid:nada@teste") << false;
        QTest::newRow("file:") << img.arg("file://%DIR%/red.png") << false;
        QTest::newRow("absolute path") << img.arg("%DIR%/red.png") << false;
        QTest::newRow("relative to cwd") << img.arg("red.png") << false;
        QTest::newRow("scheme-relative") << img.arg("//localhost%DIR%/red.png") << false;
        QTest::newRow("UNC") << img.arg("\\\\localhost\\share\\red.png") << false;
        // Qt's own built-in images, read through the ":/" and "qrc:" forms.
        QDirIterator it(QStringLiteral(":/"), {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
        // Which images are built in depends on the Qt in use, so these two rows exist only if one
        // is found.
        if (it.hasNext()) {
            const QString recurso = it.next();
            QTest::newRow("Qt resource path") << img.arg(recurso) << false;
            // The iterator returns a path starting with ":/", so putting "qrc" in front makes a
            // "qrc:/" address.
            QTest::newRow("qrc:") << img.arg(QStringLiteral("qrc") + recurso) << false;
        }
        QTest::newRow("table background file:")
            << "<table background=\"file://%DIR%/red.png\" width=\"100\"><tr><td height=\"60\">x</td></tr></table>"
            << false;
        QTest::newRow("linked style sheet")
            << "<link rel=\"stylesheet\" type=\"text/css\" href=\"file://%DIR%/red.css\"><p class=\"r\">text</p>"
            << false;
        QTest::newRow("css background url")
            << "<p style=\"background-image: url('file://%DIR%/red.png')\">text text text</p>" << false;
    }
    void documento_so_carrega_o_permitido() {
        QFETCH(QString, html);
        QFETCH(bool, mostra);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The forbidden files really exist and are red. If the policy let one through, red pixels
        // would appear, so a count of 0 means a refusal and not merely a missing file.
        QFile f(dir.filePath("red.png"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(png(8, 8, Qt::red));
        // Closing flushes the bytes to disk before the document gets a chance to read them.
        f.close();
        QFile css(dir.filePath("red.css"));
        QVERIFY(css.open(QIODevice::WriteOnly));
        css.write("p.r { background-color: #ff0000; font-size: 40px; }");
        css.close();
        const QString antes = QDir::currentPath();
        // The relative row can only find red.png if the directory is the current one. Nothing
        // between this call and the restore below may use QVERIFY or QCOMPARE, since those return
        // at once on failure and would leave the whole process in a deleted directory.
        QDir::setCurrent(dir.path());
        CarregadorRecursosMensagem carregador;
        carregador.definir_imagens_cid(
            {{QStringLiteral("vermelho@teste"), ImagemInline{"image/png", png(4, 4, Qt::red), "red.png"}}});
        const int n = vermelhos_no_documento(&carregador, QString(html).replace("%DIR%", dir.path()));
        QDir::setCurrent(antes);
        // Checked first, so that a failed render is reported as such and not as a wrong pixel
        // count.
        QVERIFY(n >= 0);
        if (mostra)
            QVERIFY2(n > 1000, qPrintable(QString::number(n)));
        else
            QCOMPARE(n, 0);
    }

    // 24 distinct images that each declare 5700 x 5700 pixels in a few KB of mail: the
    // view and every PDF made from it decode no more than the message's budget, and every
    // image past it is a small placeholder instead.
    void orcamento_de_imagens() {
        QImage mono(5700, 5700, QImage::Format_Mono);
        // A new QImage holds uninitialised memory. A uniform fill is what lets the PNG shrink to a
        // few KB.
        mono.fill(0);
        QHash<QString, ImagemInline> partes;
        QString html;
        for (int i = 0; i < 24; ++i) {
            mono.setPixel(i, 0, 1); // each one its own image
            QByteArray b;
            QBuffer buf(&b);
            buf.open(QIODevice::WriteOnly);
            QVERIFY(mono.save(&buf, "PNG"));
            QVERIFY(b.size() < 200 * 1024);
            QCOMPARE(dimensoes_imagem_raster(b), std::optional<QSize>(QSize(5700, 5700)));
            const QString id = QStringLiteral("f%1@x").arg(i);
            partes.insert(id, ImagemInline{QStringLiteral("image/png"), b, QStringLiteral("photo%1.png").arg(i)});
            html += QStringLiteral("<img width=\"40\" height=\"40\" src=\"cid:%1\">").arg(id);
        }
        CarregadorRecursosMensagem carregador;
        carregador.definir_imagens_cid(partes);
        {
            // The document lives only in this block. What the loader spent and kept has to outlast
            // it, as the checks below rely on that.
            DocumentoMensagem doc(&carregador, false);
            doc.setHtml(html);
            doc.setTextWidth(800);
            QVERIFY(RenderizadorConteudo(&doc, 800).imagem_inteira());
        }
        // A decoded pixel is charged at 4 bytes whatever the depth in the file, so one image costs
        // 5700 * 5700 * 4 = 129,960,000 bytes.
        const qint64 uma = qint64(5700) * 5700 * 4;
        // The integer division gives how many whole images fit. Exactly that many were charged, so
        // placeholders cost nothing.
        QCOMPARE(carregador.orcamento().restante(), ORCAMENTO_BYTES_IMAGENS - uma * (ORCAMENTO_BYTES_IMAGENS / uma));
        int inteiras = 0, substitutas = 0;
        for (int i = 0; i < 24; ++i) {
            // What is left of the budget is less than one image, so a full-size result here can
            // only be one the loader kept from the layout above.
            const QImage img =
                carregador.carregar(QTextDocument::ImageResource, QUrl(QStringLiteral("cid:f%1@x").arg(i)), false)
                    .value<QImage>();
            if (img.size() == QSize(5700, 5700))
                ++inteiras;
            else if (img.width() > 1 && img.height() < 100)
                ++substitutas;
        }
        QCOMPARE(inteiras, int(ORCAMENTO_BYTES_IMAGENS / uma));
        QCOMPARE(substitutas, 24 - inteiras);
        // The PDF takes its images from the same loader: nothing is decoded again.
        const qint64 antes = carregador.orcamento().restante();
        // A second document on the same loader, as when a message on screen is saved as PDF. If
        // the loader decoded again, the remaining budget would change.
        DocumentoMensagem pdf_doc(&carregador, false);
        pdf_doc.setHtml(html);
        pdf_doc.setTextWidth(800);
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        QVERIFY(gravar_pdf(RenderizadorConteudo(&pdf_doc, 800), &pdf));
        QCOMPARE(carregador.orcamento().restante(), antes);
    }

    // Web images count in the same budget: past it a fetched image is a placeholder
    // named after its address.
    void orcamento_inclui_imagens_da_web() {
        ServidorHttpLocal srv;
        QImage mono(5700, 5700, QImage::Format_Mono);
        mono.fill(0);
        const QList<QByteArray> nomes{"/one.png", "/two.png", "/three.png"};
        for (qsizetype i = 0; i < nomes.size(); ++i) {
            mono.setPixel(int(i), 0, 1);
            QByteArray b;
            QBuffer buf(&b);
            buf.open(QIODevice::WriteOnly);
            QVERIFY(mono.save(&buf, "PNG"));
            srv.rota(nomes[i], RespostaHttp{200, "image/png", b, {}, false, false});
        }
        CarregadorRecursosMensagem carregador;
        // Fetching has to be switched on in the loader as well as requested in the call to
        // carregar() below.
        carregador.ativar_busca_remota();
        QSignalSpy chegou(&carregador, &CarregadorRecursosMensagem::imagem_remota_chegou);
        for (const QByteArray &nome : nomes) {
            carregador.carregar(QTextDocument::ImageResource, srv.url(nome), true);
            // Waiting for one image before asking for the next fixes the order in which the budget
            // is spent. Asked together, they could arrive in any order, and the placeholder might
            // not be the third.
            QVERIFY(chegou.wait(10000));
        }
        const qint64 uma = qint64(5700) * 5700 * 4;
        QCOMPARE(ORCAMENTO_BYTES_IMAGENS / uma, 2); // two fit, the third does not
        for (qsizetype i = 0; i < nomes.size(); ++i) {
            // The cache is keyed by the full address as text, and the placeholder is stored there
            // like a real image.
            const QImage img = carregador.image_cache().value(srv.url(nomes[i]).toString());
            if (i < 2)
                QCOMPARE(img.size(), QSize(5700, 5700));
            else
                QVERIFY2(img.width() > 1 && img.height() < 100,
                         qPrintable(QStringLiteral("%1x%2").arg(img.width()).arg(img.height())));
        }
        QCOMPARE(carregador.orcamento().restante(), ORCAMENTO_BYTES_IMAGENS - 2 * uma);
    }

    void orcamento_antes_de_decodificar_data() {
        QTest::addColumn<qint64>("orcamento");
        QTest::addColumn<QList<QSize>>("imagens");
        QTest::addColumn<QList<bool>>("decodificadas");
        // The budget is exactly 3 * 40,000 bytes: an image that uses up the last byte still fits.
        QTest::newRow("all fit") << qint64(3 * 100 * 100 * 4) << QList<QSize>{{100, 100}, {100, 100}, {100, 100}}
                                 << QList<bool>{true, true, true};
        // The budget is 50,000 bytes. The first image takes 40,000 and leaves 10,000; the second
        // needs 40,000 and is refused without being charged; the third needs 50 * 50 * 4 = 10,000
        // and fits exactly. One refusal does not close the budget for later images.
        QTest::newRow("the one past it is refused, a smaller one still fits")
            << qint64(100 * 100 * 4 + 50 * 50 * 4) << QList<QSize>{{100, 100}, {100, 100}, {50, 50}}
            << QList<bool>{true, false, true};
        QTest::newRow("one image larger than the whole budget")
            << qint64(1000) << QList<QSize>{{4000, 4000}} << QList<bool>{false};
    }
    void orcamento_antes_de_decodificar() {
        QFETCH(qint64, orcamento);
        QFETCH(QList<QSize>, imagens);
        QFETCH(QList<bool>, decodificadas);
        OrcamentoImagens o(orcamento);
        for (qsizetype i = 0; i < imagens.size(); ++i) {
            // One bit per pixel in the file, yet the rows count 4 bytes per pixel: the charge
            // follows the decoded size, not the file's.
            QImage img(imagens[i], QImage::Format_Mono);
            img.fill(1);
            QByteArray b;
            QBuffer buf(&b);
            buf.open(QIODevice::WriteOnly);
            QVERIFY(img.save(&buf, "PNG"));
            bool excedeu = false;
            // The flag tells a refusal for lack of budget from a null image with another cause, so
            // both are checked.
            const QImage d = o.decodificar(b, &excedeu);
            QCOMPARE(!d.isNull(), decodificadas[i]);
            QCOMPARE(excedeu, !decodificadas[i]);
        }
        QVERIFY(o.restante() >= 0);
    }

    void buscador_traz_imagem_sem_cookies() {
        ServidorHttpLocal srv;
        RespostaHttp com_cookie;
        com_cookie.corpo = png(5, 7, Qt::red);
        // The first answer tries to set a cookie for the whole host. The second request goes to
        // that same host, so a cookie jar in use would betray itself there.
        com_cookie.cabecalhos = {{"Set-Cookie", "rastreio=123; Path=/"}};
        srv.rota("/a.png", com_cookie);
        srv.rota("/b.png", RespostaHttp{200, "image/png", png(2, 2, Qt::blue), {}, false, false});

        BuscadorImagensRemotas b;
        QSignalSpy chegou(&b, &BuscadorImagensRemotas::imagem_chegou);
        // A request returns at once as pending; the outcome comes later by signal, once the event
        // loop runs.
        QCOMPARE(b.pedir(srv.url("/a.png")), BuscadorImagensRemotas::Estado::Pendente);
        QVERIFY(chegou.wait(5000));
        QCOMPARE(b.estado(srv.url("/a.png")), BuscadorImagensRemotas::Estado::Pronta);
        QCOMPARE(b.imagem(srv.url("/a.png")).size(), QSize(5, 7));
        b.pedir(srv.url("/b.png"));
        QVERIFY(chegou.wait(5000));
        QCOMPARE(srv.pedidos.size(), 2);
        QCOMPARE(srv.pedidos[0].cabecalhos.value("user-agent"), QByteArray(BuscadorImagensRemotas::USER_AGENT));
        // Header names are looked up in lower case, which the user-agent check above shows to be
        // how the server records them.
        QVERIFY(!srv.pedidos[1].cabecalhos.contains("cookie"));
        // A fetched address is never fetched again.
        QCOMPARE(b.pedir(srv.url("/a.png")), BuscadorImagensRemotas::Estado::Pronta);
        QCOMPARE(srv.acessos("/a.png"), 1);
    }

    void buscador_falhas_lembradas_data() {
        QTest::addColumn<RespostaHttp>("resposta");
        QTest::addColumn<QString>("motivo");
        // Five times the 1000-byte limit the test sets, so both size rows must be cut off.
        const QByteArray grande(5000, 'x');
        QTest::newRow("404") << RespostaHttp{404, "text/plain", "no", {}, false, false} << "";
        // The body is a valid image, so only the status code can make this one fail.
        QTest::newRow("500") << RespostaHttp{500, "image/png", png(2, 2, Qt::red), {}, false, false} << "";
        // The declared type says PNG but the bytes do not, so the content decides.
        QTest::newRow("not an image") << RespostaHttp{200, "image/png", "<html>hi</html>", {}, false, false}
                                      << "not an image";
        QTest::newRow("declared too large") << RespostaHttp{200, "image/png", grande, {}, false, false} << "limit";
        // Same body as the row above but streamed, so the limit has to be enforced while bytes
        // arrive and not just from a declared length.
        QTest::newRow("streamed too large") << RespostaHttp{200, "image/png", grande, {}, false, true} << "limit";
        QTest::newRow("never answers") << RespostaHttp{200, "", "", {}, true, false} << "";
        QTest::newRow("redirect to a local file")
            << RespostaHttp{302, "text/plain", "", {{"Location", "file:///etc/hostname"}}, false, false} << "";
    }
    void buscador_falhas_lembradas() {
        QFETCH(RespostaHttp, resposta);
        QFETCH(QString, motivo);
        ServidorHttpLocal srv;
        srv.rota("/x", resposta);
        BuscadorImagensRemotas b;
        // At most 1000 bytes per image, 200 images and 400 ms. The short time limit lets the row
        // that never answers fail well inside the 5-second wait below.
        b.definir_limites_para_testes(1000, 200, 400);
        QSignalSpy falhou(&b, &BuscadorImagensRemotas::imagem_falhou);
        QSignalSpy chegou(&b, &BuscadorImagensRemotas::imagem_chegou);
        b.pedir(srv.url("/x"));
        QVERIFY(falhou.wait(5000));
        QCOMPARE(chegou.size(), 0);
        QCOMPARE(b.estado(srv.url("/x")), BuscadorImagensRemotas::Estado::Falhou);
        // The reason only has to contain the row's text, so the rest of the message can change
        // freely.
        QVERIFY2(b.motivo_falha(srv.url("/x")).contains(motivo), qPrintable(b.motivo_falha(srv.url("/x"))));
        // Remembered: asking again (a relayout) goes nowhere near the network. Qt's network stack
        // may itself resend a request whose connection was cut mid-answer, so compare counts.
        QTest::qWait(50);
        const int acessos_antes = srv.acessos("/x");
        QVERIFY(acessos_antes >= 1);
        QCOMPARE(b.pedir(srv.url("/x")), BuscadorImagensRemotas::Estado::Falhou);
        // Gives a stray request time to reach the server; without the pause the count below could
        // pass too early.
        QTest::qWait(50);
        QCOMPARE(srv.acessos("/x"), acessos_antes);
        QCOMPARE(b.pendentes(), 0);
    }

    // An https image that redirects: on to https it is fetched, down to http it is
    // refused before any request reaches the plain server. The certificate is our own,
    // trusted for this test only.
    void buscador_recusa_https_para_http() {
        QFile cert(testsupport::test_data_dir() + "/viewer/tls_local.crt");
        QFile chave(testsupport::test_data_dir() + "/viewer/tls_local.key");
        QVERIFY(cert.open(QIODevice::ReadOnly) && chave.open(QIODevice::ReadOnly));
        const QSslCertificate certificado(&cert, QSsl::Pem);
        QVERIFY(!certificado.isNull());
        if (!QSslSocket::supportsSsl())
            QSKIP("this Qt has no TLS backend");
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificado);
        tls.setPrivateKey(QSslKey(&chave, QSsl::Rsa, QSsl::Pem));
        const QSslConfiguration padrao = QSslConfiguration::defaultConfiguration();
        QSslConfiguration confiante = padrao;
        // Our certificate is added to a copy of the defaults, which becomes the process default so
        // that the fetcher accepts the local server. It must be in place before the first https
        // request.
        confiante.addCaCertificate(certificado);
        QSslConfiguration::setDefaultConfiguration(confiante);
        // A guard, because a failed check returns from the middle of the test. It is declared
        // after the configuration it refers to, and so runs before that is destroyed.
        const auto repor = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(padrao); });

        ServidorHttpLocal web;
        web.rota("/final.png", RespostaHttp{200, "image/png", png(3, 3, Qt::red), {}, false, false});
        ServidorHttpLocal seguro(&tls);
        // Same path as on the plain server but 4 x 4 instead of 3 x 3, so the size shows which
        // server answered.
        seguro.rota("/final.png", RespostaHttp{200, "image/png", png(4, 4, Qt::blue), {}, false, false});
        // A relative target keeps the scheme and host, so this hop stays on https.
        seguro.rota("/para-https", RespostaHttp{302, "text/plain", "", {{"Location", "/final.png"}}, false, false});
        seguro.rota(
            "/para-http",
            RespostaHttp{302, "text/plain", "", {{"Location", web.url("/final.png").toEncoded()}}, false, false});
        seguro.rota("/dois-saltos", RespostaHttp{302, "text/plain", "", {{"Location", "/para-http"}}, false, false});

        BuscadorImagensRemotas b;
        QSignalSpy chegou(&b, &BuscadorImagensRemotas::imagem_chegou);
        QSignalSpy falhou(&b, &BuscadorImagensRemotas::imagem_falhou);
        b.pedir(seguro.url("/para-https"));
        QVERIFY(chegou.wait(5000));
        // The image is filed under the address that was asked for, not the one the redirect led
        // to.
        QCOMPARE(b.imagem(seguro.url("/para-https")).size(), QSize(4, 4));

        b.pedir(seguro.url("/para-http"));
        QTRY_COMPARE_WITH_TIMEOUT(falhou.size(), 1, 5000);
        QCOMPARE(b.estado(seguro.url("/para-http")), BuscadorImagensRemotas::Estado::Falhou);
        // A request to the plain server could still be on its way when the failure is reported, so
        // wait before counting.
        QTest::qWait(100);
        QCOMPARE(web.acessos("/final.png"), 0);
        QCOMPARE(chegou.size(), 1);
        QCOMPARE(seguro.acessos("/para-http"), 1);

        // The downgrade on the second hop of a chain is refused too.
        b.pedir(seguro.url("/dois-saltos"));
        QTRY_COMPARE_WITH_TIMEOUT(falhou.size(), 2, 5000);
        QTest::qWait(100);
        QCOMPARE(web.acessos("/final.png"), 0);
        // One visit from the direct request and one from the chain: the first https hop was
        // followed, and only the step down to http was refused.
        QCOMPARE(seguro.acessos("/para-http"), 2);
    }

    void buscador_segue_redirecionamento_web() {
        ServidorHttpLocal srv;
        srv.rota("/r", RespostaHttp{302, "text/plain", "", {{"Location", "/final.png"}}, false, false});
        srv.rota("/final.png", RespostaHttp{200, "image/png", png(3, 3, Qt::red), {}, false, false});
        BuscadorImagensRemotas b;
        QSignalSpy chegou(&b, &BuscadorImagensRemotas::imagem_chegou);
        b.pedir(srv.url("/r"));
        QVERIFY(chegou.wait(5000));
        QCOMPARE(b.imagem(srv.url("/r")).size(), QSize(3, 3));
    }

    void buscador_limite_por_mensagem() {
        ServidorHttpLocal srv;
        for (int i = 0; i < 5; ++i)
            srv.rota("/i" + QByteArray::number(i),
                     RespostaHttp{200, "image/png", png(2, 2, Qt::red), {}, false, false});
        BuscadorImagensRemotas b;
        // Only the number of images is lowered; the size and time limits stay at their normal
        // values.
        b.definir_limites_para_testes(BuscadorImagensRemotas::LIMITE_BYTES_IMAGEM, 3,
                                      BuscadorImagensRemotas::TEMPO_LIMITE_MS);
        QSignalSpy chegou(&b, &BuscadorImagensRemotas::imagem_chegou);
        for (int i = 0; i < 5; ++i)
            b.pedir(srv.url("/i" + QByteArray::number(i)));
        // Checked before the event loop has run: the cap counts images asked for, not images
        // received, and those past it fail on the spot.
        QCOMPARE(b.estado(srv.url("/i3")), BuscadorImagensRemotas::Estado::Falhou);
        QCOMPARE(b.estado(srv.url("/i4")), BuscadorImagensRemotas::Estado::Falhou);
        QTRY_COMPARE_WITH_TIMEOUT(chegou.size(), 3, 5000);
        QCOMPARE(srv.pedidos.size(), 3);
        // Pins the normal limits, so changing one has to be a deliberate edit here as well.
        QCOMPARE(BuscadorImagensRemotas::LIMITE_IMAGENS_POR_MENSAGEM, 200);
        QCOMPARE(BuscadorImagensRemotas::LIMITE_BYTES_IMAGEM, qint64(10 * 1024 * 1024));
        QCOMPARE(BuscadorImagensRemotas::TEMPO_LIMITE_MS, 5000);
    }

    void parar_aborta_e_recusa() {
        ServidorHttpLocal srv;
        srv.rota("/lento", RespostaHttp{200, "", "", {}, true, false});
        srv.rota("/depois", RespostaHttp{200, "image/png", png(2, 2, Qt::red), {}, false, false});
        BuscadorImagensRemotas b;
        QSignalSpy falhou(&b, &BuscadorImagensRemotas::imagem_falhou);
        b.pedir(srv.url("/lento"));
        // The request must have reached the server first, or stopping would have nothing in flight
        // to abort.
        QTRY_COMPARE_WITH_TIMEOUT(srv.pedidos.size(), 1, 5000);
        b.parar();
        QCOMPARE(b.pendentes(), 0);
        QCOMPARE(b.pedir(srv.url("/depois")), BuscadorImagensRemotas::Estado::Falhou);
        QTest::qWait(100);
        QCOMPARE(srv.pedidos.size(), 1);
        // Neither the aborted request nor the one refused after stopping emits the failure signal;
        // the second is reported only through the return value.
        QCOMPARE(falhou.size(), 0);
    }

    // The view's document asks for a web image while it lays out, carries on
    // without it and grows once it arrives; a printed document never fetches.
    void documento_relayout_quando_chega() {
        ServidorHttpLocal srv;
        srv.rota("/alta.png", RespostaHttp{200, "image/png", png(40, 400, Qt::red), {}, false, false});
        CarregadorRecursosMensagem carregador;
        carregador.ativar_busca_remota();
        const QString html =
            QStringLiteral("<p>before</p><img src=\"%1\"><p>after</p>").arg(srv.url("/alta.png").toString());

        // Remote fetching is on in the loader but not for this document, so the image stays out
        // and, after a short wait, the server has still seen nothing.
        QCOMPARE(vermelhos_no_documento(&carregador, html, false), 0);
        QTest::qWait(50);
        QCOMPARE(srv.pedidos.size(), 0);

        DocumentoMensagem visto(&carregador, true);
        // The spy is connected before the HTML is set, so an arrival during layout cannot be
        // missed.
        QSignalSpy chegou(&carregador, &CarregadorRecursosMensagem::imagem_remota_chegou);
        visto.setHtml(html);
        visto.setTextWidth(300);
        const qreal altura_antes = visto.size().height();
        QVERIFY(altura_antes < 300);
        QVERIFY(chegou.wait(5000));
        // The image is 400 pixels tall. Asking for 350 more leaves room for the height the line
        // already took without it.
        QTRY_VERIFY_WITH_TIMEOUT(visto.size().height() > altura_antes + 350, 3000);
        // What the view fetched, a printed document shows.
        QVERIFY(vermelhos_no_documento(&carregador, html, false) > 10000);
        QCOMPARE(srv.acessos("/alta.png"), 1);
    }
};

// Supplies main() with the application object and event loop that signals and network replies
// need. The .moc include has to follow because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstRecursosMensagem)
#include "tst_recursos_mensagem.moc"
