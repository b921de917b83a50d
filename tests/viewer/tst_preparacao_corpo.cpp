// The body as the viewer shows it: which part is chosen, how plain text is
// escaped, how inline images are embedded, and that web images are left to the view.
#include "support/test_env.h"
#include "viewer/carregador_conteudo_email_thread.h"
#include "viewer/politica_recursos.h"
#include "viewer/preparacao_corpo.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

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

QString uri(const QByteArray &bytes, const QString &tipo = QStringLiteral("image/png")) {
    return montar_data_uri(tipo, bytes);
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

    void imagens_inline_data() {
        QTest::addColumn<QByteArray>("mensagem");
        QTest::addColumn<QString>("esperado");
        const QByteArray vermelho = png(Qt::red), azul = png(Qt::blue);

        QTest::newRow("brackets, other case, single quotes")
            << multipart("related",
                         {{"Content-Type: text/html\n", "<img SRC='CID:Logo@Site'>"}, imagem("<logo@site>", vermelho)})
            << doc("<img src=\"" + uri(vermelho) + "\">");
        // Read as a browser reads it: the quoted value never ends, so neither does the tag.
        QTest::newRow("mixed quotes") << multipart("related", {{"Content-Type: text/html\n", "<img src=\"cid:a@b'>"},
                                                               imagem("<a@b>", vermelho)})
                                      << doc("");
        QTest::newRow("special characters match only themselves")
            << multipart("related",
                         {{"Content-Type: text/html\n", "<img src=\"cid:a.1+(x)\"><img src=\"cid:aX1+(x)\">"},
                          imagem("<a.1+(x)>", vermelho)})
            << doc("<img src=\"" + uri(vermelho) + "\"><img src=\"cid:aX1+(x)\">");
        QTest::newRow("same id twice: the later image")
            << multipart(
                   "related",
                   {{"Content-Type: text/html\n", "<img src=\"cid:d\">"}, imagem("<d>", vermelho), imagem("<d>", azul)})
            << doc("<img src=\"" + uri(azul) + "\">");
        QTest::newRow("unknown id and unused part stay")
            << multipart("related",
                         {{"Content-Type: text/html\n", "<img src=\"cid:nobody\">"}, imagem("<unused>", vermelho)})
            << doc("<img src=\"cid:nobody\">");
        QTest::newRow("blanks around =, and data-src")
            << multipart("related", {{"Content-Type: text/html\n", "<img src = \"cid:k\"><img data-src=\"cid:k\">"},
                                     imagem("<k>", vermelho)})
            << doc("<img src=\"" + uri(vermelho) + "\"><img data-src=\"" + uri(vermelho) + "\">");
        QTest::newRow("attachment disposition still counts")
            << multipart("mixed", {{"Content-Type: text/html\n", "<img src=\"cid:z\">"},
                                   {"Content-Type: image/gif\nContent-Disposition: attachment; filename=z.gif\n"
                                    "Content-Transfer-Encoding: base64\nContent-ID: <z>\n",
                                    QByteArray("GIF89a").toBase64()}})
            << doc("<img src=\"" + uri("GIF89a", QStringLiteral("image/gif")) + "\">");
    }
    void imagens_inline() {
        QFETCH(QByteArray, mensagem);
        QFETCH(QString, esperado);
        const RawMessage msg(mensagem);
        QCOMPARE(process_email_html_content(&msg, QString()), esperado);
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
        QCOMPARE(r.imagens_cid[0].second, uri(azul));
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
        QHash<QString, QString> imagens;
        connect(&t, &CarregadorConteudoEmailThread::imagens_cid_prontas, this, [&](const QHash<QString, QString> &i) {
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
        QCOMPARE(html, doc("<img src=\"" + uri(vermelho) + "\">"));
        QCOMPARE(imagens.value(QStringLiteral("a")), uri(vermelho));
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
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("texto");
        QTest::newRow("related inline PNG") << "mail-attachment_message_rfc822_inline_image.eml"
                                            << "cid:emedfeb92f-a786-4718-a446-98db8afb53fb@kronos"
                                            << "data:image/png;base64,"
                                            << "<html><body>";
        QTest::newRow("Content-Id without brackets") << "mimetools-bluedot-postcard.msg"
                                                     << "cid:my-graphic"
                                                     << "data:image/jpeg;base64,"
                                                     << "<h1>Hey there!</h1>";
    }
    void mensagens_reais() {
        QFETCH(QString, arquivo);
        QFETCH(QString, referencia);
        QFETCH(QString, tipo);
        QFETCH(QString, texto);
        const QByteArray bytes = testsupport::read_file(testsupport::test_data_dir() + "/viewer/" + arquivo);
        QVERIFY(!bytes.isEmpty());
        const RawMessage msg(bytes);
        const QString html = process_email_html_content(&msg, QString());
        QVERIFY(html.contains(texto)); // the HTML part, not the plain one
        QVERIFY2(!html.contains(referencia, Qt::CaseInsensitive), qPrintable(html.left(400)));
        QVERIFY(html.contains(QStringLiteral("src=\"") + tipo));
        // The embedded bytes decode to an image.
        const qsizetype ini = html.indexOf(tipo);
        const QString dados = html.mid(ini, html.indexOf(QLatin1Char('"'), ini) - ini);
        const auto d = decodificar_data_uri(QUrl(dados));
        QVERIFY(d.has_value());
        QVERIFY(!QImage::fromData(d->bytes).isNull());
    }
};

QTEST_MAIN(TstPreparacaoCorpo)
#include "tst_preparacao_corpo.moc"
