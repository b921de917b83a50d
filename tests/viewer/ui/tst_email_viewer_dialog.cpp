// The viewer window as the user meets it: header, body, images from the
// message and the web, the three saves, closing, and opening a found message.
#include "../servidor_http_local.h"
#include "app/caminhos.h"
#include "app/ui/tarvelin_app.h"
#include "base/ui/dialogos.h"
#include "search/ui/pagina_busca.h"
#include "support/test_env.h"
#include "viewer/buscador_imagens_remotas.h"
#include "viewer/carregador_conteudo_email_thread.h"
#include "viewer/renderizacao.h"
#include "viewer/texto_html.h"
#include "viewer/ui/email_viewer_dialog.h"
#include "viewer/ui/loading_email_dialog.h"
#include "viewer/ui/online_image_text_edit.h"

#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

namespace {

// Encodes a solid w by h picture in memory. The buffer writes straight into bytes, so no file is
// needed.
QByteArray png(int w, int h, QColor cor) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(cor);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Counts pixels whose red, green and blue are each less than 16 away from cor, ignoring alpha. For
// pure red, (240, 10, 10) counts and (239, 0, 0) does not.
int pixels_da_cor(const QImage &img, QRgb cor) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            n += qAbs(qRed(c) - qRed(cor)) < 16 && qAbs(qGreen(c) - qGreen(cor)) < 16 &&
                 qAbs(qBlue(c) - qBlue(cor)) < 16;
        }
    return n;
}

// Lays the document out again at 800 pixels before drawing it. This changes the document passed
// in, even when it is the one on show in the viewer.
QImage desenhar(QTextDocument *doc) {
    doc->setTextWidth(800);
    return viewer::RenderizadorConteudo(doc, 800).imagem_inteira().valor;
}

// The recipient list holds angle brackets, quotes and an ampersand, so each header built from it
// also exercises the HTML escaping.
EmailData dados(const QString &assunto, const QString &corpo = QString()) {
    EmailData d;
    d.subject = assunto;
    d.from = QStringLiteral("Ann Example <ann@example.org>");
    d.to = QStringLiteral("Bob <bob@example.org>, \"C & D\" <cd@example.org>");
    d.date = QStringLiteral("Mon, 01 Jan 2024 09:05");
    d.body = CorpoEmail(corpo);
    return d;
}

// The mbox separator line that stands before a message. It is not part of the message, so a saved
// .eml must not contain it.
const QByteArray ENVELOPE = "From sender@example.org Mon Jan  1 09:05:00 2024\n";

// The blank line ends the headers, and corpo follows unchanged, so a test can compare the body
// byte for byte.
QByteArray texto_simples(const QByteArray &corpo) {
    return "From: Ann Example <ann@example.org>\nTo: bob@example.org\nSubject: plain\n"
           "Content-Type: text/plain; charset=utf-8\n\n" +
           corpo;
}

// Builds one message with five image sources, told apart by colour: red is an attached part, blue
// is embedded in the HTML, green comes from the web and yellow from a local file. The resource has
// no known colour and is checked in another way.
QByteArray html_com_imagens(const QString &url_remota, const QString &arquivo_local, const QString &recurso_qt) {
    const QByteArray vermelho = png(60, 60, Qt::red).toBase64();
    const QString azul = QString::fromLatin1(png(60, 60, Qt::blue).toBase64());
    // All four values go into a single arg call, which replaces the markers in one pass, so a
    // percent sign inside an address is not taken for another marker.
    const QString html = QStringLiteral("<html><body><p>Inline:</p><img src=\"cid:logo@x\"><p>Embedded:</p>"
                                        "<img src=\"data:image/png;base64,%1\"><p>Web:</p><img src=\"%2\">"
                                        "<p>Local file:</p><img src=\"%3\" width=\"60\" height=\"60\">"
                                        "<p>Resource:</p><img src=\"%4\" width=\"60\" height=\"60\"></body></html>")
                             .arg(azul, url_remota, arquivo_local, recurso_qt);
    // The Content-ID carries angle brackets while the cid address in the HTML does not; the viewer
    // has to match logo@x in both forms.
    return "From: a@x.org\nSubject: images\nMIME-Version: 1.0\nContent-Type: multipart/related; boundary=\"B\"\n\n"
           "--B\nContent-Type: text/html; charset=utf-8\n\n" +
           html.toUtf8() +
           "\n--B\nContent-Type: image/png\nContent-Transfer-Encoding: base64\nContent-ID: <logo@x>\n\n" + vermelho +
           "\n--B--\n";
}

// The body is prepared in another thread. The macro keeps the event loop running while it waits,
// so the result can be delivered; a plain sleep would block it.
void esperar_corpo(EmailViewerDialog &v) {
    QTRY_VERIFY_WITH_TIMEOUT(v._corpo_email_html.has_value(), 10000);
}

// With these start-up options off, a main window built in a test does not begin that work or open
// windows that would mix with the dialogs the test counts.
OpcoesTarvelinApp opcoes_de_teste() {
    OpcoesTarvelinApp o;
    o.mostrar_boas_vindas = false;
    o.verificar_atualizacao = false;
    o.buscar_perfis = false;
    o.iniciar_servidor_ipc = false;
    return o;
}

} // namespace

// Dialogs are scripted through RoteiroDialogos: while one is in scope it records each request in
// pedidos and answers from the queued replies or from ao_pedir. A file request with no reply
// queued counts as cancelled. Requests are stored in the order they were made, so an index tells
// which dialog came first.
class TstEmailViewerDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void janela_e_cabecalho() {
        const QByteArray corpo = "if a <b> & c > d\nsecond line\n";
        const RawMessage msg(ENVELOPE + texto_simples(corpo));
        EmailViewerDialog v(dados(QStringLiteral("Hi <there>"), QString::fromUtf8(corpo)), msg);
        QCOMPARE(v.windowTitle(), QStringLiteral("Email: Hi <there>"));
        QCOMPARE(v.lbl_cabecalho->text(),
                 QStringLiteral("<b>From:</b> Ann Example &lt;ann@example.org&gt;<br><b>To:</b> Bob "
                                "&lt;bob@example.org&gt;, &quot;C &amp; D&quot; &lt;cd@example.org&gt;<br><b>Date:</b> "
                                "Mon, 01 Jan 2024 09:05<br><b>Subject:</b> Hi &lt;there&gt;"));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The limit is 95% of the screen area left free by the desktop, cut to whole pixels.
        QCOMPARE(v.maximumSize(), QSize(int(area.width() * 0.95), int(area.height() * 0.95)));
        QCOMPARE(v.text_view->document()->documentMargin(), 14.0);
        QVERIFY(v.text_view->isReadOnly());

        // Until the body is there: the notice, and only EML and Close work.
        if (!v._corpo_email_html) {
            QVERIFY(v.text_view->toPlainText().contains(QLatin1String("Please stay calm!")));
            QVERIFY(!v.btn_save_pdf->isEnabled());
            QVERIFY(!v.btn_save_jpg->isEnabled());
        }
        QVERIFY(v.btn_save_eml->isEnabled());
        esperar_corpo(v);
        QVERIFY(v.btn_save_pdf->isEnabled());
        QVERIFY(v.btn_save_jpg->isEnabled());
        // Checked a second time because showing the body fills the document anew, and the margin
        // has to survive that.
        QCOMPARE(v.text_view->document()->documentMargin(), 14.0);
        // The plain text is shown as text: its brackets are not tags.
        QCOMPARE(v.text_view->toPlainText(), QString::fromUtf8(corpo).trimmed()); // Qt drops the last line break
        // The stored body is escaped and keeps its last line break, unlike the text read back from
        // the view.
        QCOMPARE(*v._corpo_email_html, QStringLiteral("<pre>if a &lt;b&gt; &amp; c &gt; d\nsecond line\n</pre>"));
        // The printed form shows the sender with its address.
        auto doc = v._montar_documento_email();
        QVERIFY(doc->toPlainText().contains(QLatin1String("From: Ann Example <ann@example.org>")));
        QVERIFY(doc->toPlainText().contains(QLatin1String("if a <b> & c > d")));
    }

    void titulo_e_nome_proposto_data() {
        QTest::addColumn<QString>("assunto");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("nome_eml");
        // The empty subject leaves just ".eml", and the proposed name loses its leading dot, which
        // would otherwise give a name with nothing before the extension.
        QTest::newRow("empty subject") << ""
                                       << "Email: "
                                       << "eml";
        // Each of the nine refused characters and the tab becomes an underscore in the file name,
        // while the title keeps them as they are.
        QTest::newRow("characters Windows refuses") << "a/b\\c:d*e?f\"g<h>i|j\tk"
                                                    << "Email: a/b\\c:d*e?f\"g<h>i|j\tk"
                                                    << "a_b_c_d_e_f_g_h_i_j_k.eml";
        // The name is cut after the extension is added: 130 + 4 = 134 characters become 120, so
        // only letters are left and the extension is gone.
        QTest::newRow("long subject cut with its extension")
            << QString(130, QLatin1Char('s')) << "Email: " + QString(130, QLatin1Char('s'))
            << QString(120, QLatin1Char('s'));
    }
    void titulo_e_nome_proposto() {
        QFETCH(QString, assunto);
        QFETCH(QString, titulo);
        QFETCH(QString, nome_eml);
        EmailViewerDialog v(dados(assunto, QStringLiteral("x")), RawMessage(texto_simples("x\n")));
        QCOMPARE(v.windowTitle(), titulo);
        QVERIFY(v.lbl_cabecalho->text().endsWith(QLatin1String("<b>Subject:</b> ") + viewer::escapar_html(assunto)));
        // No reply is queued, so the save is cancelled and only the proposed path is looked at.
        dialogos::RoteiroDialogos roteiro;
        v.save_as_eml();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(QFileInfo(roteiro.pedidos[0].caminho).fileName(), nome_eml);
        // absolutePath gives the folder that holds an entry. Adding a dummy name yields the
        // default folder itself rather than its parent.
        QCOMPARE(QFileInfo(roteiro.pedidos[0].caminho).absolutePath(),
                 QFileInfo(PASTA_PADRAO_SALVAR() + "/x").absolutePath());
    }

    // A Subject of megabytes (a huge encoded header) is shown cut with "…" in the header, the
    // title and the printed form, so the window opens at once; the saved .eml keeps it whole.
    void cabecalho_enorme_cortado() {
        // 8 characters repeated 200000 times give 1.6 million, far past the display limit.
        const QString enorme = QStringLiteral("subject ").repeated(200000);
        EmailData d = dados(enorme, QStringLiteral("x"));
        d.from = enorme;
        QElapsedTimer relogio;
        // The clock covers building, showing and the first round of events, so slow layout in any
        // of the three counts against the 5 seconds.
        relogio.start();
        EmailViewerDialog v(d, RawMessage(texto_simples("x\n")));
        v.show();
        QCoreApplication::processEvents();
        QVERIFY2(relogio.elapsed() < 5000, qPrintable(QString::number(relogio.elapsed())));
        // The raw text is cut first and escaped afterwards, so the limit counts real characters
        // and cannot split an entity such as &amp; in two. The ellipsis is added last.
        const QString cortado = viewer::escapar_html(enorme.left(viewer::LIMITE_CABECALHO_EXIBIDO)) + QChar(0x2026);
        QVERIFY(v.lbl_cabecalho->text().endsWith(QLatin1String("<b>Subject:</b> ") + cortado));
        QVERIFY(v.lbl_cabecalho->text().startsWith(QLatin1String("<b>From:</b> ") + cortado));
        // The title is plain text, so it gets the same cut without escaping.
        QCOMPARE(v.windowTitle(),
                 QStringLiteral("Email: ") + enorme.left(viewer::LIMITE_CABECALHO_EXIBIDO) + QChar(0x2026));
        // Only what is displayed is shortened; the data held by the viewer stays whole.
        QCOMPARE(v.email_data.subject, enorme);
    }

    void cabecalho_rolavel() {
        EmailData d = dados(QStringLiteral("many"));
        for (int i = 0; i < 200; ++i)
            d.to += QStringLiteral(", person%1@example.org").arg(i);
        EmailViewerDialog v(d, RawMessage(texto_simples("x\n")));
        // A scroll area puts its widget inside a viewport, so the area is two parents above the
        // label. Another container between them would make the cast fail.
        auto *area = qobject_cast<QScrollArea *>(v.lbl_cabecalho->parentWidget()->parentWidget());
        QVERIFY(area);
        QCOMPARE(area->maximumHeight(), 160);
        // With no horizontal bar, long recipient lists have to wrap; the height limit then turns
        // the rest into vertical scrolling.
        QCOMPARE(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(area->widgetResizable());
        QVERIFY(v.lbl_cabecalho->wordWrap());
        QCOMPARE(v.lbl_cabecalho->textFormat(), Qt::RichText);
    }

    void aviso_de_carregamento() {
        LoadingEmailDialog d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Loading Email"));
        QCOMPARE(d.size(), QSize(450, 140));
        QVERIFY(d.isModal());
        // The notice has no close button, so the user cannot dismiss it from the title bar while
        // the work is running.
        QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
        // A progress bar whose minimum and maximum are both 0 shows a busy indicator, since the
        // length of the work is not known.
        QCOMPARE(d.progress->minimum(), 0);
        QCOMPARE(d.progress->maximum(), 0);
        QVERIFY(d.lbl_msg->text().startsWith(QLatin1String("Please wait while the file is generated.")));
    }

    // Inline, embedded and web images show, in the view and in the printed form;
    // a local file and a Qt resource never do.
    void imagens_da_mensagem_e_da_web() {
        ServidorHttpLocal srv;
        srv.rota("/verde.png", RespostaHttp{200, "image/png", png(60, 60, Qt::green), {}, false, false});
        QTemporaryDir dir;
        const QString local = dir.filePath("amarelo.png");
        QVERIFY(testsupport::write_file(local, png(8, 8, Qt::yellow)));
        // A path that names no resource is the fallback. If the program carries a PNG of its own,
        // the first one found takes its place and makes the check stronger.
        QString recurso = QStringLiteral(":/nada.png");
        QDirIterator it(QStringLiteral(":/"), {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext())
            recurso = it.next();

        const RawMessage msg(html_com_imagens(srv.url("/verde.png").toString(), local, recurso));
        EmailViewerDialog v(dados(QStringLiteral("Images")), msg);
        v.show();
        esperar_corpo(v);
        // Only the web image goes into this cache, so one entry means the download has finished
        // while the other four sources added nothing.
        QTRY_VERIFY_WITH_TIMEOUT(v.text_view->image_cache().size() == 1, 10000);
        QApplication::processEvents();

        const QImage tela = desenhar(v.text_view->document());
        // Each picture is drawn 60 by 60, which is 3600 pixels. The yellow file is only 8 by 8 but
        // has the same display size, so it would be just as visible if it were loaded.
        QVERIFY(pixels_da_cor(tela, qRgb(255, 0, 0)) >= 3600);
        QVERIFY(pixels_da_cor(tela, qRgb(0, 0, 255)) >= 3600);
        QVERIFY(pixels_da_cor(tela, qRgb(0, 255, 0)) >= 3600);
        QCOMPARE(pixels_da_cor(tela, qRgb(255, 255, 0)), 0);

        auto impresso = v._renderizar_conteudo_email();
        QVERIFY(impresso.ok);
        QVERIFY(pixels_da_cor(impresso.valor, qRgb(255, 0, 0)) >= 3600);
        QVERIFY(pixels_da_cor(impresso.valor, qRgb(0, 255, 0)) >= 3600);
        QCOMPARE(pixels_da_cor(impresso.valor, qRgb(255, 255, 0)), 0);
        // However often the body is laid out, the web image was asked for once.
        QCOMPARE(srv.acessos("/verde.png"), 1);
        // A Qt resource that exists draws exactly what an image that does not exist draws: nothing.
        if (recurso != QLatin1String(":/nada.png")) {
            // The resource opens when read directly, so its absence from the page comes from the
            // viewer refusing it and not from a bad path.
            QVERIFY(!QImage(recurso).isNull());
            // Draws a page with a single image through the viewer's own loader, so the same rules
            // on sources apply. Two sources that give the same picture are treated alike.
            auto so = [&](const QString &src) {
                viewer::DocumentoMensagem d(v.text_view->carregador(), false);
                d.setHtml(QStringLiteral("<img src=\"%1\" width=\"60\" height=\"60\">").arg(src));
                return desenhar(&d);
            };
            QCOMPARE(so(recurso), so(QStringLiteral("cid:nada")));
            // The resource already starts with ":/", so the prefix gives the "qrc:/" spelling,
            // which has to be refused too.
            QCOMPARE(so(QStringLiteral("qrc") + recurso), so(QStringLiteral("cid:nada")));
        }

        const QString pasta = qEnvironmentVariable("TIVORE_CAPTURA_VISOR");
        // Runs only when the variable names a folder: it saves a screenshot and a PDF for a person
        // to look at and checks nothing.
        if (!pasta.isEmpty()) {
            v.resize(780, 620);
            QApplication::processEvents();
            v.grab().save(pasta + "/visor.png");
            viewer::ResumoPdf r;
            auto doc = v._montar_documento_email();
            viewer::salvar_pdf_em(viewer::RenderizadorConteudo(doc.get(), 800), pasta + "/visor.pdf", &r);
        }
    }

    void corpo_html_de_mensagem_real() {
        // A stored message with a web part and a plain text part. The view has to show the text of
        // the first and none of the second.
        const QByteArray bytes =
            testsupport::read_file(testsupport::test_data_dir() + "/viewer/mimetools-bluedot-postcard.msg");
        const RawMessage msg(bytes);
        EmailViewerDialog v(dados(QStringLiteral("A postcard for you"), QStringLiteral("Having a wonderful time")),
                            msg);
        esperar_corpo(v);
        QVERIFY(v.text_view->toPlainText().contains(QLatin1String("Hey there!")));
        QVERIFY(!v.text_view->toPlainText().contains(QLatin1String("boring text")));
        const QImage tela = desenhar(v.text_view->document());
        // More than 5000 pixels have to be other than near white.
        QVERIFY(pixels_da_cor(tela, qRgb(255, 255, 255)) < tela.width() * tela.height() - 5000); // the photo
    }

    void salvar_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QString>("sucesso");
        QTest::addColumn<QString>("prefixo_erro");
        QTest::newRow("eml") << "eml"
                             << "Save Email (.eml)"
                             << "EML Files (*.eml)"
                             << "Email successfully saved in .EML format!"
                             << "Failed to save the email: ";
        QTest::newRow("jpg") << "jpg"
                             << "Save as Image (JPG)"
                             << "JPG Images (*.jpg)"
                             << "JPG image saved successfully!"
                             << "Failed to generate JPG image: ";
        QTest::newRow("pdf") << "pdf"
                             << "Save as PDF"
                             << "PDF Files (*.pdf)"
                             << "PDF generated successfully!"
                             << "Failed to generate the PDF: ";
    }
    void salvar() {
        QFETCH(QString, tipo);
        QFETCH(QString, titulo);
        QFETCH(QString, filtro);
        QFETCH(QString, sucesso);
        QFETCH(QString, prefixo_erro);
        QTemporaryDir dir;
        QByteArray corpo;
        // 150 lines are enough for a PDF of at least two pages, and the brackets have to pass
        // through escaping in the printed forms and stay untouched in the .eml.
        for (int i = 0; i < 150; ++i)
            corpo += "Line " + QByteArray::number(i) + " of the message <with brackets>\n";
        // The message without its envelope line is kept aside as the exact content expected in the
        // .eml.
        const QByteArray proprio = texto_simples(corpo);
        const RawMessage msg(ENVELOPE + proprio);
        const QString assunto = QStringLiteral("Report: Q1/Q2 *final*?");
        EmailViewerDialog v(dados(assunto, QString::fromUtf8(corpo)), msg);
        esperar_corpo(v);
        // Gives the three save actions one call, so cancelling, success and failure below run the
        // same way for each type.
        auto salvar = [&]() {
            if (tipo == "eml")
                v.save_as_eml();
            else if (tipo == "jpg")
                v.save_as_jpg();
            else
                v.save_as_pdf();
        };

        // Cancelled: nothing written, no box.
        {
            // Each case has its own block, so its script ends before the next begins and pedidos
            // starts again from empty.
            dialogos::RoteiroDialogos roteiro;
            salvar();
            QCOMPARE(roteiro.pedidos.size(), 1);
            QCOMPARE(roteiro.pedidos[0].tipo, dialogos::Tipo::SalvarArquivo);
            QCOMPARE(roteiro.pedidos[0].titulo, titulo);
            QCOMPARE(roteiro.pedidos[0].filtro, filtro);
            QCOMPARE(roteiro.pedidos[0].caminho, caminho_padrao_salvar(assunto + "." + tipo));
            // Refused characters become underscores, and neighbouring ones share a single
            // underscore: the "*?" after "final" gives one, not two.
            QVERIFY(roteiro.pedidos[0].caminho.endsWith(QStringLiteral("Report_ Q1_Q2 _final_.") + tipo));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);

        // Saved.
        const QString caminho = dir.filePath("m." + tipo);
        {
            dialogos::RoteiroDialogos roteiro;
            // The reply answers the file request, which comes first. The message box that follows
            // is recorded as the second request.
            roteiro.responder(dialogos::Resposta::arquivo(caminho));
            salvar();
            QCOMPARE(roteiro.pedidos.size(), 2);
            QCOMPARE(roteiro.pedidos[1].titulo, QStringLiteral("Success"));
            QCOMPARE(roteiro.pedidos[1].texto, sucesso);
            QCOMPARE(roteiro.pedidos[1].icone, QMessageBox::Information);
        }
        // A save that shows a busy cursor has to take it away again, since an override left behind
        // would affect the whole application.
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray escrito = f.readAll();
        QVERIFY(!escrito.isEmpty());
        // Drawn again after the save to get the size to compare with. The content of the message
        // has not changed, so the picture has the same measures.
        auto conteudo = v._renderizar_conteudo_email();
        QVERIFY(conteudo.ok);
        if (tipo == "eml") {
            QCOMPARE(escrito, proprio); // the message's own bytes, without the envelope line
        } else if (tipo == "jpg") {
            QImageReader leitor(caminho);
            QCOMPARE(leitor.format(), QByteArray("jpeg"));
            // The JPG is the content plus the frame: 120 pixels more in width and 100 in height.
            QCOMPARE(leitor.size(), conteudo.valor.size() + QSize(120, 100));
        } else {
            // The page count is worked out from the picture at its real width, so a message wider
            // than 800 would also be held to its own page height.
            const int paginas = int(EmailViewerDialog::_fatiar_imagem_em_paginas(
                                        conteudo.valor, viewer::altura_util_px(conteudo.valor.width()))
                                        .size());
            // With a single page the comparison below could not tell whether the message had been
            // divided.
            QVERIFY(paginas >= 2);
            static const QRegularExpression pagina(QStringLiteral("/Type\\s*/Page\\b(?!s)"));
            QCOMPARE(int(QString::fromLatin1(escrito).count(pagina)), paginas);
        }
        if (const QString pasta = qEnvironmentVariable("TIVORE_CAPTURA_VISOR"); !pasta.isEmpty()) {
            // QFile::copy does not overwrite, so a file left by an earlier run has to go first.
            QFile::remove(pasta + "/salvo." + tipo);
            QFile::copy(caminho, pasta + "/salvo." + tipo);
        }

        // Cannot be written: an error box, never "Success".
        {
            dialogos::RoteiroDialogos roteiro;
            // The dialog hands over a path in a folder that does not exist, so the failure comes
            // from the writing and not from the user's choice.
            roteiro.responder(dialogos::Resposta::arquivo(dir.filePath("no-such-folder/m." + tipo)));
            salvar();
            QCOMPARE(roteiro.pedidos.size(), 2);
            QCOMPARE(roteiro.pedidos[1].titulo, QStringLiteral("Error"));
            QCOMPARE(roteiro.pedidos[1].icone, QMessageBox::Critical);
            QVERIFY2(roteiro.pedidos[1].texto.startsWith(prefixo_erro), qPrintable(roteiro.pedidos[1].texto));
            // The text has to go on after the fixed prefix, so the user is also given a reason.
            QVERIFY(roteiro.pedidos[1].texto.size() > prefixo_erro.size());
        }
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // The window must be usable again after a failure, or the user could neither retry nor
        // close it.
        QVERIFY(v.isEnabled());
    }

    // Closing stops the preparation and every web fetch and waits for them.
    void fechar_para_tudo_data() {
        QTest::addColumn<QString>("como");
        QTest::newRow("Close button") << "close";
        QTest::newRow("Escape") << "reject";
        QTest::newRow("title bar") << "closeEvent";
    }
    void fechar_para_tudo() {
        QFETCH(QString, como);
        ServidorHttpLocal srv;
        // This route leaves the download unfinished, so there is still a fetch to stop when the
        // window closes.
        srv.rota("/nunca.png", RespostaHttp{200, "", "", {}, true, false});
        const QString html =
            QStringLiteral("<html><body><p>x</p><img src=\"%1\"></body></html>").arg(srv.url("/nunca.png").toString());
        const RawMessage msg("Subject: s\nContent-Type: text/html\n\n" + html.toUtf8());
        EmailViewerDialog v(dados(QStringLiteral("s"), html), msg);
        v.show();
        esperar_corpo(v);
        // Waits until the request has reached the server, so the window is closed with a download
        // truly under way and not merely planned.
        QTRY_COMPARE_WITH_TIMEOUT(srv.pedidos.size(), 1, 5000);
        QCOMPARE(v.text_view->carregador()->buscador()->pendentes(), 1);
        if (como == "close")
            v.btn_close->click();
        else if (como == "reject")
            v.reject();
        else
            v.close();
        QVERIFY(!v.isVisible());
        // No events are processed between closing and these checks, so the fetches and the thread
        // must already have ended when the closing call returns.
        QCOMPARE(v.text_view->carregador()->buscador()->pendentes(), 0);
        QVERIFY(v._thread_corpo_email->isFinished());
    }

    // A viewer destroyed at once (the application going away) waits for its thread.
    void destruir_logo_apos_criar() {
        // 20000 lines keep the thread busy, so the viewer is likely to be deleted while the body
        // is still being prepared.
        QByteArray grande;
        for (int i = 0; i < 20000; ++i)
            grande += "a long body line " + QByteArray::number(i) + "\n";
        const RawMessage msg(texto_simples(grande));
        // Repeated because the exact moment at which the thread is caught differs from run to run.
        for (int i = 0; i < 5; ++i) {
            auto *v = new EmailViewerDialog(dados(QStringLiteral("x"), QString::fromUtf8(grande)), msg);
            delete v; // must neither crash nor leave a running thread behind
        }
    }

    void abrir_email_encontrado() {
        TarvelinApp w(opcoes_de_teste());
        w.pagina_busca()->on_email_found(
            FoundEmail::de_bytes(dados(QStringLiteral("Found one")), ENVELOPE + texto_simples("hello\n")));

        // The list holds one message, at index 0. The index on either side must be ignored without
        // opening a dialog, an error box included.
        for (const int linha : {-1, 1}) {
            dialogos::RoteiroDialogos roteiro;
            w.pagina_busca()->abrir_email_encontrado(linha);
            QCOMPARE(roteiro.pedidos.size(), 0);
        }

        dialogos::RoteiroDialogos roteiro;
        bool aviso_fechado = false, cursor_restaurado = false, corpo_chegou = false;
        QString titulo;
        // Called at the moment a dialog is asked for. The state is noted here because it is gone
        // once abrir_email_encontrado returns, and the assertions wait until then.
        roteiro.ao_pedir = [&](const dialogos::Pedido &p) -> dialogos::Resposta {
            if (p.tipo == dialogos::Tipo::Dialogo) {
                titulo = p.titulo;
                // The loading notice and its cursor must be gone before the viewer appears, or
                // they would still cover it.
                aviso_fechado = w.findChildren<LoadingEmailDialog *>().isEmpty();
                cursor_restaurado = QApplication::overrideCursor() == nullptr;
                auto *v = qobject_cast<EmailViewerDialog *>(p.dialogo.data());
                if (v)
                    corpo_chegou = QTest::qWaitFor([v] { return v->_corpo_email_html.has_value(); }, 10000);
            }
            return dialogos::Resposta::rejeitar();
        };
        // Returns only after the callback has rejected the viewer, so the captured values are
        // ready to check.
        w.pagina_busca()->abrir_email_encontrado(0);
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(titulo, QStringLiteral("Email: Found one"));
        QVERIFY(aviso_fechado);
        QVERIFY(cursor_restaurado);
        QVERIFY(corpo_chegou);
        QVERIFY(w.findChildren<EmailViewerDialog *>().isEmpty()); // released after use
    }

    // A message of a Thunderbird 153 Sent folder: the viewer shows and saves it as Thunderbird
    // reads it, one ">" taken from the mboxrd-quoted lines.
    void abrir_email_em_mboxrd() {
        QByteArray mbox = testsupport::read_file(testsupport::test_data_dir() + "/thunderbird/mboxrd-Sent");
        // The search starts at 10 to pass the separator of the first message. The text sought
        // begins with the line break that ends that message, and the 2 keeps it: a match at 5000
        // gives the first 5002 bytes.
        const QByteArray primeira = mbox.left(mbox.indexOf("\r\nFrom - ", 10) + 2);
        TarvelinApp w(opcoes_de_teste());
        w.pagina_busca()->on_email_found(FoundEmail::de_bytes(dados(QStringLiteral("Quoting test")), primeira));
        QTemporaryDir dir;
        const QString eml = dir.filePath("saved.eml");
        dialogos::RoteiroDialogos roteiro;
        QString corpo;
        roteiro.ao_pedir = [&](const dialogos::Pedido &p) -> dialogos::Resposta {
            if (p.tipo == dialogos::Tipo::Dialogo) {
                auto *v = qobject_cast<EmailViewerDialog *>(p.dialogo.data());
                if (v && QTest::qWaitFor([v] { return v->_corpo_email_html.has_value(); }, 10000)) {
                    corpo = *v->_corpo_email_html;
                    // Saving from inside the callback calls it again, first for the file path and
                    // then for the result box. Both are answered below, before this call returns
                    // and the viewer is rejected.
                    v->save_as_eml();
                }
                return dialogos::Resposta::rejeitar();
            }
            if (p.tipo == dialogos::Tipo::SalvarArquivo)
                return dialogos::Resposta::arquivo(eml);
            return dialogos::Resposta::aceitar();
        };
        w.pagina_busca()->abrir_email_encontrado(0);
        // The body is escaped HTML, so a quote mark shows as an entity. The first line must have
        // none left and the second exactly one, which proves that a single mark was removed from
        // each.
        QVERIFY(corpo.contains(QStringLiteral("From here on, the lines begin with From.")));
        QVERIFY(!corpo.contains(QStringLiteral("&gt;From here on")));
        QVERIFY(corpo.contains(QStringLiteral("&gt;From this line")));
        QVERIFY(!corpo.contains(QStringLiteral("&gt;&gt;From this line")));
        const QByteArray salvo = testsupport::read_file(eml);
        // The saved bytes show the same unquoting without escaping, and the line breaks are still
        // CR LF.
        QVERIFY(salvo.contains("\r\nFrom here on, the lines begin with From.\r\n"));
        QVERIFY(salvo.contains("\r\n>From this line, one quote was there before.\r\n"));
        // The file begins with the message's first header, so the separator line was removed.
        QVERIFY(salvo.startsWith("X-Mozilla-Status: 0001\r\n"));
    }

    void abrir_email_cujo_arquivo_mudou() {
        QTemporaryDir dir;
        const QString mbox = dir.filePath("Inbox");
        const QByteArray bytes = ENVELOPE + texto_simples("hello\n");
        QVERIFY(testsupport::write_file(mbox, bytes));
        TarvelinApp w(opcoes_de_teste());
        // The found message remembers the file and the bytes it had there, so a later change to
        // the file can be noticed when the message is opened.
        auto origem = std::make_shared<const OrigemMensagem>(OrigemMensagem::do_arquivo(mbox, 0, bytes));
        w.pagina_busca()->on_email_found(FoundEmail(dados(QStringLiteral("Gone"), QStringLiteral("hello")), origem));
        // The same path now holds a different message. Showing it under the old subject would
        // mislead the user.
        QVERIFY(testsupport::write_file(mbox, "From x\nSubject: another message\n\nother\n"));

        dialogos::RoteiroDialogos roteiro;
        w.pagina_busca()->abrir_email_encontrado(0);
        // The single request is the error box, so no viewer was opened.
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Error"));
        // The failure path has to clean up as the normal one does: no busy cursor and no loading
        // notice left behind.
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(w.findChildren<LoadingEmailDialog *>().isEmpty());
    }
};

QTEST_MAIN(TstEmailViewerDialog)
#include "tst_email_viewer_dialog.moc"
