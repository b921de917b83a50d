// The body as the viewer shows it: which part is chosen, how plain text is
// escaped, how inline images are referenced and served, and that web images are left to the view.
#include "support/test_env.h"
#include "viewer/carregador_conteudo_email_thread.h"
#include "viewer/carregador_recursos.h"
#include "viewer/html_limitado.h"
#include "viewer/politica_recursos.h"
#include "viewer/preparacao_corpo.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

#include <algorithm>

using namespace viewer;

namespace {

QByteArray png(QColor cor) {
    QImage img(2, 2, QImage::Format_ARGB32);
    img.fill(cor);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

struct Parte {
    QByteArray cabecalhos;
    QByteArray corpo;
};

QByteArray multipart(const QByteArray &subtipo, const QList<Parte> &partes) {
    QByteArray m = "From: a@x.org\nSubject: t\nMIME-Version: 1.0\nContent-Type: multipart/" + subtipo +
                   "; boundary=\"LIMITE\"\n\npreamble\n";
    for (const Parte &p : partes)
        m += "--LIMITE\n" + p.cabecalhos + "\n" + p.corpo + "\n";
    return m + "--LIMITE--\n";
}

Parte imagem(const QByteArray &content_id, const QByteArray &bytes, const QByteArray &tipo = "image/png") {
    return {"Content-Type: " + tipo + "\nContent-Transfer-Encoding: base64\nContent-ID: " + content_id + "\n",
            bytes.toBase64()};
}

// A message's HTML comes back parsed and written out again as a document.
QString doc(const QString &corpo) {
    return QStringLiteral("<html><body>") + corpo + QStringLiteral("</body></html>");
}

} // namespace

class TstPreparacaoCorpo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void corpo_escolhido_data() {
        QTest::addColumn<bool>("com_mensagem");
        QTest::addColumn<QByteArray>("mensagem");
        QTest::addColumn<QString>("corpo_registro");
        QTest::addColumn<QString>("esperado");

        QTest::newRow("no message, plain text with angle brackets")
            << false << QByteArray() << "a <b>bold</b> & \"q\" 'x'\nline 2"
            << "<pre>a &lt;b&gt;bold&lt;/b&gt; &amp; &quot;q&quot; &#x27;x&#x27;\nline 2</pre>";
        QTest::newRow("no message, HTML in capitals")
            << false << QByteArray() << "<HTML><body>x</body></HTML>" << doc("x");
        QTest::newRow("empty body") << false << QByteArray() << ""
                                    << "<pre></pre>";
        QTest::newRow("single-part plain text")
            << true << QByteArray("Subject: p\nContent-Type: text/plain\n\nif a < b && c > d\n")
            << "if a < b && c > d\n"
            << "<pre>if a &lt; b &amp;&amp; c &gt; d\n</pre>";
        QTest::newRow("single-part HTML without an html tag")
            << true << QByteArray("Subject: h\nContent-Type: text/html; charset=utf-8\n\n<p>hi <b>there</b></p>\n")
            << "<p>hi <b>there</b></p>\n"
            << doc("<p>hi <b>there</b></p>\n");
        QTest::newRow("alternative: the HTML part, in its charset")
            << true
            << multipart("alternative", {{"Content-Type: text/plain\n", "plain version"},
                                         {"Content-Type: text/html; charset=iso-8859-1\n", "<p>caf\xe9</p>"}})
            << "plain version" << doc("<p>caf\u00e9</p>");
        QTest::newRow("only a plain part: the record's body, escaped")
            << true << multipart("mixed", {{"Content-Type: text/plain\n", "x <y>"}}) << "x <y>"
            << "<pre>x &lt;y&gt;</pre>";
        QTest::newRow("unknown charset: the next HTML part")
            << true
            << multipart("mixed", {{"Content-Type: text/html; charset=x-no-such-charset\n", "<p>first</p>"},
                                   {"Content-Type: text/html; charset=utf-8\n", "<p>second</p>"}})
            << "" << doc("<p>second</p>");
        QTest::newRow("empty HTML part: the next one")
            << true
            << multipart("mixed", {{"Content-Type: text/html\n", ""}, {"Content-Type: text/html\n", "<p>2</p>"}}) << ""
            << doc("<p>2</p>");
        QTest::newRow("bytes invalid in UTF-8 are dropped")
            << true
            << multipart("mixed", {{"Content-Type: text/html; charset=utf-8\n", "<p>a\xff\xfe"
                                                                                "b</p>"}})
            << "" << doc("<p>ab</p>");
        QTest::newRow("no text part, empty body") << true << multipart("mixed", {imagem("<i@x>", png(Qt::red))}) << ""
                                                  << "<pre></pre>";
        QTest::newRow("web image left for the view")
            << true << multipart("mixed", {{"Content-Type: text/html\n", "<img src=\"http://example.invalid/a.png\">"}})
            << "" << doc("<img src=\"http://example.invalid/a.png\">");
    }
    void corpo_escolhido() {
        QFETCH(bool, com_mensagem);
        QFETCH(QByteArray, mensagem);
        QFETCH(QString, corpo_registro);
        QFETCH(QString, esperado);
        const RawMessage msg(mensagem);
        QCOMPARE(process_email_html_content(com_mensagem ? &msg : nullptr, corpo_registro), esperado);
    }

    // Each matched reference is rewritten to the part's own id; the part is served,
    // once, by the resource loader: `servidas` holds, for each src="cid:..." of the
    // result in order, the colour of the image the loader gives ("none": no image).
    void imagens_inline_data() {
        QTest::addColumn<QByteArray>("mensagem");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<QStringList>("servidas");
        const QByteArray vermelho = png(Qt::red), azul = png(Qt::blue);
        const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAAD/AAAAACwAAAAAAQABAAACAkQBADs="); // 1x1 green

        QTest::newRow("brackets, other case, single quotes")
            << multipart("related",
                         {{"Content-Type: text/html\n", "<img SRC='CID:Logo@Site'>"}, imagem("<logo@site>", vermelho)})
            << doc("<img src=\"cid:logo@site\">") << QStringList{"#ff0000"};
        // Read as a browser reads it: the quoted value never ends, so neither does the tag.
        QTest::newRow("mixed quotes") << multipart("related", {{"Content-Type: text/html\n", "<img src=\"cid:a@b'>"},
                                                               imagem("<a@b>", vermelho)})
                                      << doc("") << QStringList{};
        QTest::newRow("special characters match only themselves")
            << multipart("related",
                         {{"Content-Type: text/html\n", "<img src=\"cid:a.1+(x)\"><img src=\"cid:aX1+(x)\">"},
                          imagem("<a.1+(x)>", vermelho)})
            << doc("<img src=\"cid:a.1+(x)\"><img src=\"cid:aX1+(x)\">") << QStringList{"#ff0000", "none"};
        QTest::newRow("characters a URL would take apart")
            << multipart("related",
                         {{"Content-Type: text/html\n", "<img src=\"cid:p#1 ?x%\">"}, imagem("<p#1 ?x%>", azul)})
            << doc("<img src=\"cid:p%231%20%3Fx%25\">") << QStringList{"#0000ff"};
        QTest::newRow("same id twice: the later image")
            << multipart(
                   "related",
                   {{"Content-Type: text/html\n", "<img src=\"cid:d\">"}, imagem("<d>", vermelho), imagem("<d>", azul)})
            << doc("<img src=\"cid:d\">") << QStringList{"#0000ff"};
        QTest::newRow("unknown id and unused part stay")
            << multipart("related",
                         {{"Content-Type: text/html\n", "<img src=\"cid:nobody\">"}, imagem("<unused>", vermelho)})
            << doc("<img src=\"cid:nobody\">") << QStringList{"none"};
        QTest::newRow("blanks around =, and data-src")
            << multipart("related", {{"Content-Type: text/html\n", "<img src = \"cid:K\"><img data-src=\"cid:k\">"},
                                     imagem("<k>", vermelho)})
            << doc("<img src=\"cid:k\"><img data-src=\"cid:k\">") << QStringList{"#ff0000", "#ff0000"};
        QTest::newRow("attachment disposition still counts")
            << multipart("mixed", {{"Content-Type: text/html\n", "<img src=\"cid:z\">"},
                                   {"Content-Type: image/gif\nContent-Disposition: attachment; filename=z.gif\n"
                                    "Content-Transfer-Encoding: base64\nContent-ID: <z>\n",
                                    gif.toBase64()}})
            << doc("<img src=\"cid:z\">") << QStringList{"#00ff00"};
    }
    void imagens_inline() {
        QFETCH(QByteArray, mensagem);
        QFETCH(QString, esperado);
        QFETCH(QStringList, servidas);
        const RawMessage msg(mensagem);
        QCOMPARE(process_email_html_content(&msg, QString()), esperado);
        const CorpoPreparado r = preparar_corpo_email(&msg, [] { return QString(); });
        CarregadorRecursosMensagem carregador;
        carregador.definir_imagens_cid(r.imagens_cid_por_id());
        static const QRegularExpression ref(QStringLiteral("src=\"(cid:[^\"]*)\""));
        QStringList vistas;
        for (auto it = ref.globalMatch(r.html); it.hasNext();) {
            const QImage img =
                carregador.carregar(QTextDocument::ImageResource, QUrl(it.next().captured(1)), false).value<QImage>();
            vistas << (qAlpha(img.pixel(0, 0)) == 0 ? QStringLiteral("none") : QColor(img.pixel(0, 0)).name());
        }
        QCOMPARE(vistas, servidas);
    }

    // 500 references to one 1 MB image: the body stays small and the image is decoded once.
    void uma_imagem_muitas_referencias() {
        QImage grande(1000, 1000, QImage::Format_RGB32);
        quint32 semente = 12345; // noise: a PNG of it stays about as large as its pixels
        for (int y = 0; y < grande.height(); ++y)
            for (int x = 0; x < grande.width(); ++x) {
                semente = semente * 1664525u + 1013904223u;
                grande.setPixel(x, y, semente >> 8);
            }
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        grande.save(&buf, "PNG");
        QVERIFY(bytes.size() > 500 * 1024);
        const QByteArray refs = QByteArray("<img src=\"cid:foto@x\">").repeated(500);
        const RawMessage msg(multipart("related", {{"Content-Type: text/html\n", refs}, imagem("<foto@x>", bytes)}));
        QElapsedTimer t;
        t.start();
        const CorpoPreparado r = preparar_corpo_email(&msg, [] { return QString(); });
        QVERIFY2(r.html.size() < 64 * 1024, qPrintable(QString::number(r.html.size())));
        QCOMPARE(r.html.count(QStringLiteral("src=\"cid:foto@x\"")), 500);
        QCOMPARE(r.imagens_cid.size(), 1);
        QCOMPARE(r.imagens_cid[0].second.bytes, bytes);

        CarregadorRecursosMensagem carregador;
        carregador.definir_imagens_cid(r.imagens_cid_por_id());
        DocumentoMensagem documento(&carregador, false);
        documento.setHtml(r.html);
        documento.setTextWidth(800);
        QVERIFY(documento.size().height() > 500 * 900);
        // The image is held once: decoding it again would cost another 4 MB per reference.
        const QImage a = carregador.carregar(QTextDocument::ImageResource, QUrl("cid:foto@x"), false).value<QImage>();
        const QImage b = carregador.carregar(QTextDocument::ImageResource, QUrl("CID:FOTO@X"), false).value<QImage>();
        QCOMPARE(a.size(), QSize(1000, 1000));
        QCOMPARE(a.constBits(), b.constBits());
        QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
    }

    // A body past the bound is shown as its plain text with one line saying why.
    void corpo_grande_demais_so_texto() {
        const QByteArray html = "<html><body>" + QByteArray("<b>x</b>").repeated(LIMITE_CORPO_PREPARADO / 8 + 10);
        const RawMessage msg(multipart(
            "alternative", {{"Content-Type: text/plain\n", "the plain text"}, {"Content-Type: text/html\n", html}}));
        const CorpoPreparado r = preparar_corpo_email(&msg, [] { return QString(); });
        QVERIFY(r.so_texto);
        QVERIFY(r.html.startsWith(aviso_corpo_grande(html.size() - 0).left(40)));
        QVERIFY(r.html.contains(QStringLiteral("too large to show")));
        QVERIFY(r.html.contains(QStringLiteral("<pre>the plain text")));
        QVERIFY(r.html.size() < 1024);
        // Without a plain part, the HTML's text, cut to the bound.
        const RawMessage so_html(multipart("mixed", {{"Content-Type: text/html\n", html}}));
        const CorpoPreparado s = preparar_corpo_email(&so_html, [] { return QString(); });
        QVERIFY(s.so_texto);
        QVERIFY(!s.html.contains(QStringLiteral("<b>")));
        QVERIFY(s.html.size() <= LIMITE_CORPO_PREPARADO + 1024);
    }

    // A text longer than the document may hold is cut: at most CARACTERES_MAXIMOS_DOCUMENTO
    // characters in LINHAS_MAXIMAS_DOCUMENTO lines, and at most LIMITE_CORPO_PREPARADO once
    // escaped ("<" and "&" are four and five characters then), an entity or a surrogate pair
    // never split. What is shown is the text's own beginning, under a line saying so.
    void texto_cortado_data() {
        QTest::addColumn<bool>("como_parte"); // the plain part beside an HTML part past the bound
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("cortado");
        const QString sinais = QStringLiteral("<&").repeated(LIMITE_CORPO_PREPARADO / 2 + 10);
        QTest::newRow("plain body of < and & past the bound") << false << sinais << true;
        QTest::newRow("plain part of < and & beside a large HTML part") << true << sinais << true;
        QTest::newRow("plain body of quotes") << false << QStringLiteral("\"'").repeated(1500000) << true;
        QTest::newRow("plain body of 3 million characters")
            << false << QStringLiteral("plain words\t").repeated(250000) << true;
        QTest::newRow("plain body of 60,000 short lines") << false << QStringLiteral("w\n").repeated(60000) << true;
        QTest::newRow("surrogate pairs at the cut")
            << false << QStringLiteral("\U0001F4E7").repeated(CARACTERES_MAXIMOS_DOCUMENTO + 10) << true;
        QTest::newRow("plain body within the bounds")
            << false << QStringLiteral("a < b & c\n").repeated(40000) << false;
    }
    void texto_cortado() {
        QFETCH(bool, como_parte);
        QFETCH(QString, texto);
        QFETCH(bool, cortado);
        CorpoPreparado r;
        if (como_parte) {
            const QByteArray html = "<html><body>" + QByteArray("<b>x</b>").repeated(LIMITE_CORPO_PREPARADO / 8 + 10);
            const RawMessage msg(
                multipart("alternative", {{"Content-Type: text/plain; charset=utf-8\n", texto.toUtf8()},
                                          {"Content-Type: text/html\n", html}}));
            r = preparar_corpo_email(&msg, [] { return QString(); });
            QVERIFY(r.so_texto);
            QVERIFY(r.html.contains(QStringLiteral("too large to show")));
            texto += QLatin1Char('\n'); // the part's last line ends
        } else {
            r = preparar_corpo_email(nullptr, [&texto] { return texto; });
            QVERIFY(!r.so_texto);
        }
        QVERIFY2(r.html.size() <= LIMITE_CORPO_PREPARADO + 1024, qPrintable(QString::number(r.html.size())));
        QCOMPARE(r.cortado, cortado);
        QCOMPARE(r.html.contains(QStringLiteral("too long to show whole")), cortado);

        const qsizetype inicio = r.html.indexOf(QStringLiteral("<pre>")) + 5,
                        fim = r.html.lastIndexOf(QStringLiteral("</pre>"));
        QVERIFY(inicio >= 5 && fim >= inicio);
        QString mostrado = r.html.mid(inicio, fim - inicio);
        if (cortado) {
            QVERIFY(mostrado.endsWith(QChar(0x2026)));
            mostrado.chop(1);
        }
        const qsizetype escapado = mostrado.size();
        mostrado.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&#x27;"), QLatin1String("'"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        QVERIFY(!mostrado.contains(QLatin1Char('&')) || texto.contains(QLatin1Char('&')));
        QVERIFY(texto.startsWith(mostrado));
        if (!cortado) {
            QCOMPARE(mostrado, texto);
            return;
        }
        QVERIFY(!mostrado.isEmpty() && !mostrado.back().isHighSurrogate());
        // Cut at one of the bounds, not before.
        const qsizetype caracteres = mostrado.size() - std::count_if(mostrado.cbegin(), mostrado.cend(),
                                                                     [](QChar c) { return c.isHighSurrogate(); });
        const qsizetype linhas = mostrado.count(QLatin1Char('\n'));
        QVERIFY(caracteres <= CARACTERES_MAXIMOS_DOCUMENTO && linhas < LINHAS_MAXIMAS_DOCUMENTO);
        QVERIFY2(caracteres == CARACTERES_MAXIMOS_DOCUMENTO || linhas == LINHAS_MAXIMAS_DOCUMENTO - 1 ||
                     escapado >= LIMITE_CORPO_PREPARADO - 32,
                 qPrintable(
                     QStringLiteral("%1 characters, %2 lines, %3 escaped").arg(caracteres).arg(linhas).arg(escapado)));
    }

    // An HTML body that cannot be laid out is shown as the text a reader sees in it: not its
    // head, style or script, its blocks on lines of their own, its cells apart, its character
    // references read.
    void html_grande_como_texto() {
        const QString html =
            QStringLiteral("<html><head><title>Title here</title><style>p { color: red }</style></head><body>"
                           "<script>alert(1)</script><p>Tom &amp; Jerry&#33; &lt;ok&gt;</p>\n   <table><tr>"
                           "<td>cell one</td>  <td>cell two</td></tr></table><div>last&nbsp;line</div>") +
            QStringLiteral("<br>").repeated(int(ELEMENTOS_MAXIMOS_HTML) + 10) + QStringLiteral("</body></html>");
        const CorpoPreparado r = preparar_corpo_email(nullptr, [&html] { return html; });
        QVERIFY(r.so_texto);
        QVERIFY(!r.cortado);
        const qsizetype inicio = r.html.indexOf(QStringLiteral("<pre>")) + 5;
        QCOMPARE(r.html.mid(inicio),
                 QStringLiteral("Tom &amp; Jerry! &lt;ok&gt;\ncell one cell two\nlast\u00a0line\n</pre>"));
    }

    void ordem_e_mapa_das_imagens() {
        const QByteArray vermelho = png(Qt::red), azul = png(Qt::blue);
        const RawMessage msg(multipart("related", {{"Content-Type: text/html\n", "<p>x</p>"},
                                                   imagem("<b>", vermelho),
                                                   imagem("<a>", vermelho),
                                                   imagem("<b>", azul)}));
        const CorpoPreparado r = preparar_corpo_email(&msg, [] { return QString(); });
        QCOMPARE(r.imagens_cid.size(), 2);
        QCOMPARE(r.imagens_cid[0].first, QStringLiteral("b"));
        QCOMPARE(r.imagens_cid[0].second.bytes, azul);
        QCOMPARE(r.imagens_cid[0].second.tipo_midia, QStringLiteral("image/png"));
        QCOMPARE(r.imagens_cid[1].first, QStringLiteral("a"));
    }

    void corpo_do_registro_so_quando_preciso() {
        int pedidos = 0;
        const RawMessage msg(multipart("mixed", {{"Content-Type: text/html\n", "<p>html</p>"}}));
        const auto r = preparar_corpo_email(&msg, [&] {
            ++pedidos;
            return QString();
        });
        QCOMPARE(r.html, doc("<p>html</p>"));
        QCOMPARE(pedidos, 0);
    }

    void cancelada_nao_entrega() {
        const RawMessage msg(multipart("mixed", {{"Content-Type: text/html\n", "<p>html</p>"}}));
        const auto r = preparar_corpo_email(
            &msg, [] { return QStringLiteral("x"); }, [] { return true; });
        QVERIFY(r.html.isEmpty());
    }

    void thread_entrega_uma_vez() {
        const QByteArray vermelho = png(Qt::red);
        const RawMessage msg(
            multipart("related", {{"Content-Type: text/html\n", "<img src=\"cid:a\">"}, imagem("<a>", vermelho)}));
        CarregadorConteudoEmailThread t(msg, CorpoEmail(QStringLiteral("unused")));
        QStringList ordem;
        QString html;
        QHash<QString, ImagemInline> imagens;
        connect(&t, &CarregadorConteudoEmailThread::imagens_cid_prontas, this,
                [&](const QHash<QString, ImagemInline> &i) {
                    ordem << "imagens";
                    imagens = i;
                });
        connect(&t, &CarregadorConteudoEmailThread::concluido, this, [&](const QString &h) {
            ordem << "concluido";
            html = h;
        });
        t.start();
        QVERIFY(t.wait(10000));
        QTRY_COMPARE(ordem, (QStringList{"imagens", "concluido"}));
        QCOMPARE(html, doc("<img src=\"cid:a\">"));
        QCOMPARE(imagens.value(QStringLiteral("a")).bytes, vermelho);
    }

    void thread_parada_nao_entrega() {
        const RawMessage msg(multipart("mixed", {{"Content-Type: text/html\n", "<p>x</p>"}}));
        CarregadorConteudoEmailThread t(msg, CorpoEmail());
        int sinais = 0;
        connect(&t, &CarregadorConteudoEmailThread::concluido, this, [&] { ++sinais; });
        t.stop();
        t.start();
        QVERIFY(t.wait(10000));
        QCoreApplication::processEvents();
        QCOMPARE(sinais, 0);
    }

    void mensagens_reais_data() {
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<QString>("referencia");
        QTest::addColumn<QString>("texto");
        QTest::newRow("related inline PNG") << "mail-attachment_message_rfc822_inline_image.eml"
                                            << "cid:emedfeb92f-a786-4718-a446-98db8afb53fb@kronos"
                                            << "<html><body>";
        QTest::newRow("Content-Id without brackets") << "mimetools-bluedot-postcard.msg"
                                                     << "cid:my-graphic"
                                                     << "<h1>Hey there!</h1>";
    }
    void mensagens_reais() {
        QFETCH(QString, arquivo);
        QFETCH(QString, referencia);
        QFETCH(QString, texto);
        const QByteArray bytes = testsupport::read_file(testsupport::test_data_dir() + "/viewer/" + arquivo);
        QVERIFY(!bytes.isEmpty());
        const RawMessage msg(bytes);
        const CorpoPreparado r = preparar_corpo_email(&msg, [] { return QString(); });
        QVERIFY(r.html.contains(texto)); // the HTML part, not the plain one
        QVERIFY2(r.html.contains(QStringLiteral("src=\"") + referencia + QLatin1Char('"'), Qt::CaseInsensitive),
                 qPrintable(r.html.left(400)));
        // The reference is served by the loader as a real image.
        CarregadorRecursosMensagem carregador;
        carregador.definir_imagens_cid(r.imagens_cid_por_id());
        const QImage img = carregador.carregar(QTextDocument::ImageResource, QUrl(referencia), false).value<QImage>();
        QVERIFY(img.width() > 1 && img.height() > 1);
    }
};

QTEST_MAIN(TstPreparacaoCorpo)
#include "tst_preparacao_corpo.moc"
