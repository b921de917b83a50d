// Hostile HTML mail: nested, unclosed and misnested elements that made the parser or the
// document's layout take minutes or gigabytes, or overflow its stack. Each opens, is laid out
// and saved as PDF within two seconds, with its text kept; the written tree stays within its
// bounds, or the body is shown as its text.
#include "support/memoria_processo.h"
#include "viewer/carregador_recursos.h"
#include "viewer/documento_email.h"
#include "viewer/html_limitado.h"
#include "viewer/preparacao_corpo.h"
#include "viewer/renderizacao.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocument>
#include <QtTest>

#include <ctime>
#ifdef __GLIBC__
#include <malloc.h>
#endif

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
        // End tags the parser does not close with, or closes less with, than a plain stack would:
        // followed blindly, each left the parser's own stack one deeper, and its every later tag
        // walked that whole stack.
        QTest::newRow("16,000 divs left open by </body>") << repetido("<body><div>x</body>", 16000) << 16000;
        QTest::newRow("8,000 <b> ended inside a table cell") << repetido("<b><table><td></b>x", 8000) << 8000;
        QTest::newRow("8,000 <div> ended inside a table cell") << repetido("<div><table><td></div>x", 8000) << 8000;
        QTest::newRow("12,000 <span> ended past a <div>") << repetido("<span><div>x</span>", 12000) << 12000;
        QTest::newRow("16,000 <b> ended past a <div>") << repetido("<b><div>x</b>", 16000) << 16000;
        QTest::newRow("16,000 <span> ended by </form>") << repetido("<form><span>x</form>", 16000) << 16000;
        QTest::newRow("16,000 <p> ended after a <div>") << repetido("<p><div>x</p>", 16000) << 16000;
        QString italicos, ids;
        for (int i = 0; i < 24000; ++i)
            italicos += QStringLiteral("<b><i class=c%1></b>x").arg(i);
        // The document looks each new id up among all before it.
        for (int i = 0; i < 24000; ++i)
            ids += QStringLiteral("<span id=s%1>x</span>").arg(i);
        QTest::newRow("24,000 <i> left open in a closed <b>") << italicos << 24000;
        QTest::newRow("24,000 ids") << ids << 24000;
        // Formatting left open in a paragraph is opened again in every later one.
        QString copiados = QStringLiteral("<p>");
        for (int i = 0; i < 200; ++i)
            copiados += QStringLiteral("<b id=%1>").arg(i);
        QTest::newRow("200 <b> copied into 10,000 paragraphs") << copiados + repetido("<p>x</p>", 10000) << 10000;
    }
    void abre_a_tempo() {
        QFETCH(QString, html);
        QFETCH(int, xs);
        RelogioCpu relogio;
        // As the viewer prepares it: the bounded tree, or its text when the tree would cost too much.
        const QString corpo = preparar_corpo_email(nullptr, [&html] { return QStringLiteral("<html>") + html; }).html;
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
        // The slowest row (200 <b> in 10,000 paragraphs) takes about 1.4 s alone and over 2 s when
        // every core is busy: the same room as the opening, which a quadratic PDF still exceeds.
        QVERIFY2(relogio.elapsed() < 5000, qPrintable(QStringLiteral("the PDF took %1 ms").arg(relogio.elapsed())));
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
        // Closed with the block that holds it, not opened again around all that follows.
        QTest::newRow("formatting left open in a closed block") << "<div><b>x</div>y"
                                                                << "<html><body><div><b>x</b></div>y</body></html>";
        // End tags close what the parser closes with them, and nothing it keeps open.
        QTest::newRow("a stray </body> closes nothing") << "<body><div>a</body>b</div>"
                                                        << "<html><body><div>ab</div></body></html>";
        QTest::newRow("an inline end tag past a block closes nothing")
            << "<span><div>a</span>b</div>"
            << "<html><body><span><div>ab</div></span></body></html>";
        QTest::newRow("a stray end tag in a table cell closes nothing")
            << "<div><table><tr><td>a</div>b</td></tr></table>c"
            << "<html><body><div><table><tbody><tr><td>ab</td></tr></tbody></table>c</div></body></html>";
        QTest::newRow("a table closed with a cell open")
            << "<table><tr><td>a</table>b"
            << "<html><body><table><tbody><tr><td>a</td></tr></tbody></table>b</body></html>";
        // A block closes the paragraph before it, so the paragraph's end tag closes nothing.
        QTest::newRow("paragraph closed by a block") << "<p>a<div>b</div>c</p>"
                                                     << "<html><body><p>a</p><div>b</div>c</body></html>";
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

    // What the document may hold is counted while the tree is written: past a bound the body
    // is shown as its text, whatever the parser made of it (elements it opened again included).
    void limites_do_documento_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("excedido");
        QTest::addColumn<bool>("analisado"); // a body past a bound the pre-pass counts is never parsed
        const auto spans = [](int n) { return repetido("<span>w</span>", n); };
        QTest::newRow("49,000 spans") << spans(49000) << false << true;
        QTest::newRow("51,000 spans") << spans(51000) << true << false;
        QTest::newRow("51,000 line breaks") << repetido("w<br>", 51000) << true << false;
        const auto celulas = [](int linhas) {
            return QStringLiteral("<table>") + repetido("<tr><td>w</td><td>w</td></tr>", linhas) +
                   QStringLiteral("</table>");
        };
        QTest::newRow("9,000 table cells") << celulas(4500) << false << true;
        QTest::newRow("11,000 table cells") << celulas(5500) << true << true;
        const auto texto = [](qsizetype n) {
            return QStringLiteral("<p>") + repetido("word ", int(n / 5)) + QStringLiteral("</p>");
        };
        QTest::newRow("text just within") << texto(CARACTERES_MAXIMOS_DOCUMENTO - 1000) << false << true;
        QTest::newRow("text past") << texto(CARACTERES_MAXIMOS_DOCUMENTO + 1000) << true << false;
        QTest::newRow("style attributes past")
            << repetido(QStringLiteral("<span style=\"%1\">w</span>").arg(repetido("color:red;", 210)), 1000) << true
            << true;
        QTest::newRow("49,000 preformatted lines") << QStringLiteral("<pre>") + repetido("w\n", 49000) << false << true;
        QTest::newRow("51,000 preformatted lines") << QStringLiteral("<pre>") + repetido("w\n", 51000) << true << true;
        QTest::newRow("51,000 lines of a white-space: pre block")
            << QStringLiteral("<div style=\"white-space: pre\">") + repetido("w\n", 51000) << true << true;
        // 20 elements left open, opened again in each of 3,000 paragraphs: 60,000 elements from
        // 3,020 tags.
        QString copiados = QStringLiteral("<p>");
        for (int i = 0; i < 20; ++i)
            copiados += QStringLiteral("<b id=%1>").arg(i);
        QTest::newRow("formatting copied past the bound") << copiados + repetido("<p>w</p>", 3000) << true << true;
        QTest::newRow("formatting copied within the bound") << copiados + repetido("<p>w</p>", 2000) << false << true;
    }
    void limites_do_documento() {
        QFETCH(QString, html);
        QFETCH(bool, excedido);
        QFETCH(bool, analisado);
        const HtmlLimitado r = limitar_html_contado(html);
        QCOMPARE(r.excedido, excedido);
        QCOMPARE(r.analisado, analisado);
        QCOMPARE(r.html.isEmpty(), excedido);
        if (!excedido) {
            QVERIFY(r.elementos <= ELEMENTOS_MAXIMOS_HTML);
            QVERIFY(r.celulas <= CELULAS_MAXIMAS_HTML);
            QVERIFY(r.caracteres <= CARACTERES_MAXIMOS_DOCUMENTO);
            QVERIFY(r.linhas <= LINHAS_MAXIMAS_DOCUMENTO);
        }
        // The viewer shows such a body as its text, with the line saying why.
        const CorpoPreparado p = preparar_corpo_email(nullptr, [&html] { return QStringLiteral("<html>") + html; });
        QCOMPARE(p.so_texto, excedido);
        QCOMPARE(p.html.contains(QStringLiteral("too large to show")), excedido);
        QVERIFY(p.html.contains(QLatin1Char('w')));
    }

    // A run of text with no place to break a line gets one every PALAVRA_MAXIMA_HTML characters,
    // across the elements it runs through; blanks start a new run.
    void palavra_longa_quebrada() {
        const QChar zwsp(0x200B);
        const QString r = limitar_html(QStringLiteral("<p>") + repetido("x", 2500) + QStringLiteral("<b>") +
                                       repetido("y", 600) + QStringLiteral("</b> ") + repetido("z", 999));
        QCOMPARE(r.count(zwsp), 3);
        QString sem = r;
        sem.remove(zwsp);
        QVERIFY(sem.contains(repetido("x", 2500) + QStringLiteral("<b>") + repetido("y", 600) +
                             QStringLiteral("</b> ") + repetido("z", 999)));
        QVERIFY(r.contains(repetido("x", PALAVRA_MAXIMA_HTML) + zwsp + repetido("x", PALAVRA_MAXIMA_HTML) + zwsp));

        // Breaking lines inside one word costs the layout the square of its length: a word of
        // 600,000 characters took nine seconds.
        RelogioCpu relogio;
        CarregadorRecursosMensagem carregador;
        auto doc = montar_documento_email({}, limitar_html(QStringLiteral("<p>") + repetido("w", 600000)), &carregador);
        QVERIFY(doc->size().height() > 0);
        QCOMPARE(doc->toPlainText().count(QLatin1Char('w')), 600000);
        QVERIFY2(relogio.elapsed() < 3000, qPrintable(QStringLiteral("laying out took %1 ms").arg(relogio.elapsed())));
    }

    // What preparing costs in memory is bounded whatever the body: the parser's memory by its
    // own bound, and a body of more tags than the document may hold is never parsed.
    void memoria_limitada_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("xs");
        QTest::addColumn<int>("limite_mib"); // what preparing may take above what the test holds
        QString copiados = QStringLiteral("<html><p>");
        for (int i = 0; i < 200; ++i)
            copiados += QStringLiteral("<b id=%1>").arg(i);
        // The parser's memory grows to its bound (it took 584 MiB).
        QTest::newRow("200 <b> copied into 10,000 paragraphs")
            << copiados + repetido("<p>q</p>", 10000) << 10000 << int(BYTES_MAXIMOS_ANALISE / (1024 * 1024)) + 64;
        // Never parsed: counted past the bound before (parsed, it took the parser's whole bound).
        QTest::newRow("spans up to the bound")
            << QStringLiteral("<html>") + repetido("<span>q</span>", int(LIMITE_CORPO_PREPARADO / 14) - 1)
            << int(LIMITE_CORPO_PREPARADO / 14) - 1 << 48;
        QTest::newRow("text up to the bound")
            << QStringLiteral("<html><p>") + repetido("q", int(LIMITE_CORPO_PREPARADO) - 16)
            << int(CARACTERES_MAXIMOS_DOCUMENTO) << 1000;
    }
    void memoria_limitada() {
        QFETCH(QString, html);
        QFETCH(int, xs);
        QFETCH(int, limite_mib);
#ifdef __GLIBC__
        ::malloc_trim(0); // what earlier rows freed must not hide this one's growth
#endif
        if (!testsupport::zerar_pico())
            QSKIP("this system cannot restart the peak-memory measure");
        const qint64 antes = testsupport::status_bytes("VmRSS:");
        const CorpoPreparado p = preparar_corpo_email(nullptr, [&html] { return html; });
        const qint64 pico = testsupport::status_bytes("VmHWM:");
        QVERIFY(antes > 0 && pico > 0);
        QVERIFY(p.so_texto);
        QCOMPARE(p.html.count(QLatin1Char('q')), xs);
        const qint64 mib = 1024 * 1024, limite = limite_mib * mib;
        qInfo("preparing took %lld MiB", (pico - antes) / mib);
        QVERIFY2(pico - antes <= limite, qPrintable(QStringLiteral("preparing took %1 MiB").arg((pico - antes) / mib)));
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
