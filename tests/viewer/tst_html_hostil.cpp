// Hostile HTML mail: nested and unclosed elements that made the document's layout
// take minutes or overflow its stack. Each opens, is laid out and saved as PDF within
// two seconds, with its text kept; the written tree stays within its bounds.
#include "viewer/carregador_recursos.h"
#include "viewer/documento_email.h"
#include "viewer/html_limitado.h"
#include "viewer/preparacao_corpo.h"
#include "viewer/renderizacao.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTextDocument>
#include <QtTest>

#include <ctime>

using namespace viewer;

namespace {

QString repetido(const QString &parte, int n) {
    return parte.repeated(n);
}

// CPU time of this thread in ms: what the work costs, whatever else the machine runs.
struct RelogioCpu {
    qint64 inicio = agora();
    static qint64 agora() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    qint64 elapsed() const { return agora() - inicio; }
    void restart() { inicio = agora(); }
};

// The deepest nesting of elements in serialised HTML (void elements count as nothing).
int profundidade(const QString &html, const QString &so_tag = QString()) {
    static const QRegularExpression tag(QStringLiteral("<(/?)([a-z0-9-]+)[^>]*>"));
    static const QStringList vazios{"br", "img", "hr", "col", "meta", "link", "input", "wbr", "area", "base"};
    int atual = 0, maxima = 0;
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString nome = m.captured(2);
        if (vazios.contains(nome) || (!so_tag.isEmpty() && nome != so_tag))
            continue;
        atual += m.captured(1).isEmpty() ? 1 : -1;
        maxima = std::max(maxima, atual);
    }
    return maxima;
}

} // namespace

class TstHtmlHostil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void abre_a_tempo_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("xs"); // how many "x" the shown text must still hold
        QString aninhadas;
        for (int i = 0; i < 22; ++i)
            aninhadas += QStringLiteral("<table><tr><td>x");
        for (int i = 0; i < 22; ++i)
            aninhadas += QStringLiteral("</td></tr></table>");
        QTest::newRow("22 nested tables") << aninhadas << 22;
        QTest::newRow("8,000 unclosed tables") << repetido("<table>x", 8000) << 8000;
        QTest::newRow("100,000 unclosed b") << repetido("<b>x", 100000) << 100000;
        QTest::newRow("100,000 unclosed div") << repetido("<div>x", 100000) << 100000;
        QTest::newRow("100,000 unclosed table rows and cells") << repetido("<table><tr><td>x", 100000) << 100000;
        QTest::newRow("100,000 unclosed list items") << repetido("<ul><li>x", 100000) << 100000;
        QTest::newRow("100,000 unclosed font") << repetido("<font color=red>x", 100000) << 100000;
        QTest::newRow("100,000 unclosed script, text before")
            << QStringLiteral("x") + repetido("<script>alert(1)", 100000) << 1;
        QTest::newRow("100,000 unclosed style, text before")
            << QStringLiteral("x") + repetido("<style>p{color:red}", 100000) << 1;
        QTest::newRow("100,000 stray end tags") << repetido("x</div></table></b>", 100000) << 100000;
        QTest::newRow("100,000 unclosed comments") << QStringLiteral("x") + repetido("<!-- a", 100000) << 1;
    }
    void abre_a_tempo() {
        QFETCH(QString, html);
        QFETCH(int, xs);
        RelogioCpu relogio;
        const QString corpo = limitar_html(html);
        CarregadorRecursosMensagem carregador;
        auto doc = montar_documento_email({QStringLiteral("S"), QStringLiteral("a@x.org"), QStringLiteral("b@y.org"),
                                           QStringLiteral("Mon, 01 Jan 2024 09:05")},
                                          corpo, &carregador, 800);
        const QSizeF tamanho = doc->size(); // lays the whole document out
        QVERIFY(tamanho.height() > 0);
        const qint64 abrir = relogio.elapsed();
        // Linear work takes a few hundred ms; the bound leaves room for a loaded machine and still
        // catches a layout that grows with the square of the input.
        QVERIFY2(abrir < 5000, qPrintable(QStringLiteral("opening took %1 ms").arg(abrir)));

        const QString texto = doc->toPlainText();
        QVERIFY2(texto.count(QLatin1Char('x')) >= xs, qPrintable(QString::number(texto.count(QLatin1Char('x')))));
        QVERIFY(!texto.contains(QStringLiteral("alert(")));
        QVERIFY(!texto.contains(QStringLiteral("color:red")));
        QVERIFY(profundidade(corpo) <= PROFUNDIDADE_MAXIMA_HTML + 1);
        QVERIFY(profundidade(corpo, QStringLiteral("table")) <= TABELAS_ANINHADAS_MAXIMAS);

        relogio.restart();
        RenderizadorConteudo r(doc.get(), 800);
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        const auto resumo = gravar_pdf(r, &pdf);
        QVERIFY2(resumo.ok, qPrintable(resumo.erro));
        QVERIFY(pdf.size() > 0);
        QVERIFY2(relogio.elapsed() < 2000, qPrintable(QStringLiteral("the PDF took %1 ms").arg(relogio.elapsed())));
    }

    // What the parser writes back: markup that means something stays, the rest goes,
    // and text from the sender can never become markup.
    void arvore_escrita_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("ordinary mail")
            << "<p style=\"color:red\">Hi <b>Ann</b>,<br>see <a href=\"https://x.org/?a=1&b=2\">"
               "this</a></p>"
            << "<html><body><p style=\"color:red\">Hi <b>Ann</b>,<br>see <a href=\""
               "https://x.org/?a=1&amp;b=2\">this</a></p></body></html>";
        QTest::newRow("head, script, style and comments go")
            << "<html><head><title>t</title><style>p{}</style></head><body><!-- c --><script>x()</script>k</body>"
            << "<html><body>k</body></html>";
        QTest::newRow("event handlers go") << "<img src=\"cid:a\" onerror=\"x()\">"
                                           << "<html><body><img src=\"cid:a\"></body></html>";
        QTest::newRow("entities stay text") << "&lt;b&gt;not bold&lt;/b&gt; &amp; \"q\""
                                            << "<html><body>&lt;b&gt;not bold&lt;/b&gt; &amp; \"q\"</body></html>";
        QTest::newRow("quote in an attribute") << "<img alt='say \"hi\"'>"
                                               << "<html><body><img alt=\"say &quot;hi&quot;\"></body></html>";
        QTest::newRow("implied end tags") << "<ul><li>a<li>b</ul>"
                                          << "<html><body><ul><li>a</li><li>b</li></ul></body></html>";
        QTest::newRow("body attributes kept") << "<body bgcolor=\"#eee\">x"
                                              << "<html><body bgcolor=\"#eee\">x</body></html>";
        // Whatever ends the tag name (every ASCII blank, "/" or ">"), a script or style stays out.
        const struct {
            const char *nome;
            const char *fim;
        } fins[] = {{"space", " "},      {"tab", "\t"},          {"line feed", "\n"}, {"carriage return", "\r"},
                    {"form feed", "\f"}, {"vertical tab", "\v"}, {"slash", "/"},      {"attribute", "\va=1"}};
        for (const auto &f : fins) {
            QTest::addRow("script ended by %s", f.nome)
                << QStringLiteral("<script%1>alert(1)</script>x").arg(QLatin1String(f.fim))
                << "<html><body>x</body></html>";
            QTest::addRow("STYLE ended by %s", f.nome)
                << QStringLiteral("<STYLE%1>p{color:red}</STYLE>x").arg(QLatin1String(f.fim))
                << "<html><body>x</body></html>";
        }
    }
    void arvore_escrita() {
        QFETCH(QString, html);
        QFETCH(QString, esperado);
        QCOMPARE(limitar_html(html), esperado);
    }

    // Deeper than the bounds: the text stays, in order, without the tags.
    void profundidade_cortada() {
        const QString fundo = repetido("<div>", 200) + QStringLiteral("deep text") + repetido("</div>", 200);
        const QString r = limitar_html(fundo + QStringLiteral("after"));
        QVERIFY(r.contains(QStringLiteral("deep text")));
        QVERIFY(r.indexOf(QStringLiteral("deep text")) < r.indexOf(QStringLiteral("after")));
        QVERIFY(profundidade(r) <= PROFUNDIDADE_MAXIMA_HTML + 1);
        QString tabelas;
        for (int i = 0; i < 12; ++i)
            tabelas += QStringLiteral("<table><tr><td>c%1").arg(i);
        for (int i = 0; i < 12; ++i)
            tabelas += QStringLiteral("</td></tr></table>");
        const QString t = limitar_html(tabelas);
        QCOMPARE(profundidade(t, QStringLiteral("table")), TABELAS_ANINHADAS_MAXIMAS);
        for (int i = 0; i < 12; ++i)
            QVERIFY(t.contains(QStringLiteral("c%1").arg(i)));
    }

    // The message's own body reaches the document through the bounded tree.
    void corpo_da_mensagem_limitado() {
        const QByteArray html = "Subject: h\nContent-Type: text/html\n\n" + QByteArray("<table>x").repeated(8000);
        const RawMessage msg(html);
        const CorpoPreparado p = preparar_corpo_email(&msg, [] { return QStringLiteral("<table>x").repeated(8000); });
        QVERIFY(profundidade(p.html, QStringLiteral("table")) <= TABELAS_ANINHADAS_MAXIMAS);
        QCOMPARE(p.html.count(QLatin1Char('x')), 8000);
    }
};

QTEST_MAIN(TstHtmlHostil)
#include "tst_html_hostil.moc"
