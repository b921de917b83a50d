// The CSV table and the PDF report of search results from two profiles.
#include "export/csv_resultados.h"
#include "export/relatorio_pdf.h"
#include "fixture_export.h"
#include "platform/file_ops.h"
#include "support/test_env.h"
#include "viewer/texto_html.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace exporttest;
using namespace exportacao;

namespace {
FoundEmail registro(const QString &assunto, const QString &corpo, bool anexo = false) {
    EmailData d;
    d.subject = assunto;
    d.from = "Ana <ana@example.org>";
    d.to = "bob@example.net";
    d.date = "Mon, 05 Feb 2024 14:30";
    // The body is given here directly, while the raw message below holds just "x". The exports
    // write this one, which lets a test choose its text without building a message.
    d.body = CorpoEmail(corpo);
    d.has_attachment = anexo;
    return FoundEmail::de_bytes(d, "Subject: x\n\nx\n");
}

int paginas_pdf(const QByteArray &pdf) {
    // Counts the page objects. The lookahead leaves out "/Type /Pages", the node that groups them,
    // which would add to the count. Latin-1 maps each byte to one character, so binary streams in
    // the PDF do no harm.
    return int(QString::fromLatin1(pdf).count(QRegularExpression("/Type\\s*/Page(?!s)")));
}
} // namespace

// The slots fall into three groups: the pure text functions (field, preview, HTML) compared with
// exact strings, the two writers run on real files, and the cases where a body or a target cannot
// be reached. Slots ending in `_data` supply the rows for the slot of the same name.
class TstCsvPdf : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two rules act together. A field that begins with =, +, -, @, a tab or a carriage return gets
    // an apostrophe in front, so that a spreadsheet takes it as text. A field containing a
    // semicolon, comma, double quote or line break is put in quotes.
    void campo_data() {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("escrito");
        QTest::newRow("plain") << "Hello world"
                               << "Hello world";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("semicolon") << "a;b"
                                   << "\"a;b\"";
        // Inner quotes are doubled and then the whole is wrapped: say "hi" has two quotes, and the
        // written field has six.
        QTest::newRow("double quote doubled") << "say \"hi\""
                                              << "\"say \"\"hi\"\"\"";
        QTest::newRow("line feed") << "a\nb"
                                   << "\"a\nb\"";
        QTest::newRow("carriage return inside") << "a\rb"
                                                << "\"a\rb\"";
        // A spreadsheet that splits at commas must not find a cell starting with "=" after one.
        QTest::newRow("comma quoted") << "Mon, 05 Feb"
                                      << "\"Mon, 05 Feb\"";
        // The field starts with "h", so it gets no apostrophe. The quotes alone keep the part
        // after the comma from becoming a cell of its own.
        QTest::newRow("formula after a comma") << "hello,=cmd|' /C calc'!A0"
                                               << "\"hello,=cmd|' /C calc'!A0\"";
        QTest::newRow("formula =") << "=1+1"
                                   << "'=1+1";
        QTest::newRow("formula +") << "+123"
                                   << "'+123";
        // A plain negative number is treated like a formula as well, since the rule looks at the
        // first character and not at what follows.
        QTest::newRow("formula -") << "-2"
                                   << "'-2";
        QTest::newRow("formula @") << "@SUM(A1)"
                                   << "'@SUM(A1)";
        QTest::newRow("leading tab") << "\tx"
                                     << "'\tx";
        // The apostrophe goes in first and the quotes around it afterwards. The other way round it
        // would stand outside the quoted field and break it.
        QTest::newRow("leading CR, then quoted") << "\rx"
                                                 << "\"'\rx\"";
        QTest::newRow("formula with separator") << "=cmd|' /C calc'!A0;x"
                                                << "\"'=cmd|' /C calc'!A0;x\"";
        // The minus counts only at the start of a field, so ordinary hyphenated text stays
        // unchanged.
        QTest::newRow("minus later is fine") << "a-b"
                                             << "a-b";
    }
    void campo() {
        QFETCH(QString, valor);
        QFETCH(QString, escrito);
        QCOMPARE(campo_csv(valor), escrito);
    }

    void csv_de_dois_perfis() {
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        QTemporaryDir tmp;
        const QString caminho = tmp.filePath("r.csv");
        QVERIFY(testsupport::write_file(caminho, QByteArray(5000, 'o'))); // an existing file is replaced whole
        const ResultadoSimples r = gravar_csv_resultados(caminho, lista);
        QVERIFY2(r.ok, qPrintable(r.erro));
        const QByteArray bytes = testsupport::read_file(caminho);
        // The three bytes before the header are the UTF-8 byte order mark, by which spreadsheets
        // recognise the encoding.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"
                                 "Date;From;To;Subject;Has Attachment?;Body\r\n"));
        // Looks for a run of eleven "o", which could only come from the old content of the file.
        // The single letters in the new text do not match.
        QVERIFY(!bytes.contains('o' + QByteArray(10, 'o')));
        QVERIFY(bytes.endsWith("\r\n"));
        // Every line end is a CR LF; the bodies were flattened, so the rows are the lines.
        QCOMPARE(bytes.count("\r\n"), lista.size() + 1);
        // The same number as for CR LF above, so there is no lone line feed. With five results
        // that makes six lines, header included.
        QCOMPARE(bytes.count('\n'), lista.size() + 1);
        // Skips the three bytes of the byte order mark, which are not part of the text.
        const QString texto = QString::fromUtf8(bytes.mid(3));
        QVERIFY(texto.contains("\"Plain; \"\"quoted\"\" note\""));
        // This subject has neither comma nor semicolon, so it gets the apostrophe but no quotes.
        QVERIFY(texto.contains(";'=cmd|' /C calc'!A0;No;"));
        QVERIFY(texto.contains("\"Mon, 05 Feb 2024 14:30\";\"\"\"Ana Lima\"\" <ana@example.org>\""));
        QVERIFY(texto.contains("First line From here on the body last"));
        QVERIFY(texto.contains(";Invoice: March/April?;Yes;"));
    }

    void csv_corpo_e_anexo() {
        QTemporaryDir tmp;
        const QString caminho = tmp.filePath("one.csv");
        EmailData sem_corpo;
        sem_corpo.subject = "s";
        // The second record has neither a body nor a source to read one from. It must still
        // produce a row, with empty fields and "No".
        QVERIFY(
            gravar_csv_resultados(caminho, {registro("two lines", "one\r\ntwo", true), FoundEmail(sem_corpo, nullptr)})
                .ok);
        const QByteArray bytes = testsupport::read_file(caminho);
        const QList<QByteArray> linhas = bytes.mid(3).split('\n');
        QCOMPARE(linhas.size(), 4); // header, two rows, the empty rest after the last line end
        // The body "one\r\ntwo" comes out with two blanks, one for the CR and one for the LF. The
        // "\r" at the end belongs to the line end, as the split was made at "\n" alone.
        QCOMPARE(linhas.at(1),
                 QByteArray("\"Mon, 05 Feb 2024 14:30\";Ana <ana@example.org>;bob@example.net;two lines;Yes;"
                            "one  two\r"));
        QCOMPARE(linhas.at(2), QByteArray(";;;s;No;\r"));
    }

    void corpo_que_nao_pode_mais_ser_lido() {
        // The folder of two results was rewritten after the search: their rows are written with
        // an empty body, and both exports say how many.
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        QVERIFY(testsupport::write_file(f.inbox_alfa, "From - x\nSubject: other\n\nreplaced\n"));
        QTemporaryDir tmp;
        // Starts at -1, a value no count can have, so a function that forgot to fill it in would
        // be noticed.
        int sem_corpo = -1;
        QVERIFY(gravar_csv_resultados(tmp.filePath("r.csv"), lista, &sem_corpo).ok);
        QCOMPARE(sem_corpo, 2);
        const QString texto = QString::fromUtf8(testsupport::read_file(tmp.filePath("r.csv")));
        // The row survives with its header fields, and the line ends right after the last
        // separator: an empty body, not a dropped result.
        QVERIFY(texto.contains(";Invoice: March/April?;Yes;\r\n"));
        QVERIFY(!texto.contains("First line"));
        QVERIFY(texto.contains("Text of message 4."));
        sem_corpo = -1;
        const QString html = gerar_html_relatorio_busca(lista, QDateTime::currentDateTime(), &sem_corpo);
        QCOMPARE(sem_corpo, 2);
        QVERIFY(!html.contains("First line"));
        QVERIFY(html.contains("Text of message 4."));
        // A new search gives results that match the rewritten file, so every body can be read. The
        // variable still held 2, so the 0 also shows that the count is set anew and not added to.
        QVERIFY(gravar_csv_resultados(tmp.filePath("s.csv"), f.resultados(), &sem_corpo).ok);
        QCOMPARE(sem_corpo, 0);
    }

    void csv_falhas_data() {
        QTest::addColumn<bool>("injetar");
        QTest::newRow("folder missing") << false;
        QTest::newRow("disk full while writing") << true;
    }
    void csv_falhas() {
        QFETCH(bool, injetar);
        DoisPerfis f;
        QTemporaryDir tmp;
        // In the first case the folder of the target does not exist. In the second the target
        // exists with content that must outlive the failed export.
        const QString caminho = injetar ? tmp.filePath("keep.csv") : tmp.filePath("missing/r.csv");
        if (injetar)
            QVERIFY(testsupport::write_file(caminho, "previous"));
        platform::InjecaoFalhas inj;
        // Writes at an offset beyond 100 fail, so the beginning of the table has already been
        // written when the disk seems to fill up.
        inj.falhar_escrita = [](const QString &, qint64 pos, qint64) { return pos > 100; };
        if (injetar)
            platform::set_injecao_falhas_para_testes(inj);
        const ResultadoSimples r = gravar_csv_resultados(caminho, f.resultados());
        // Removed in both cases and before the checks, because a failing check leaves the slot at
        // once and the injection would stay on for later tests.
        platform::set_injecao_falhas_para_testes(std::nullopt);
        QVERIFY(!r.ok);
        QVERIFY(!r.erro.isEmpty());
        if (injetar) {
            // The old file is whole and is the only one in the folder, so a failed export neither
            // damages it nor leaves a temporary file beside it.
            QCOMPARE(testsupport::read_file(caminho), QByteArray("previous"));
            QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{"keep.csv"});
        } else {
            // The export reports the error and does not create the folder on its own.
            QVERIFY(!QFileInfo::exists(tmp.filePath("missing")));
        }
    }

    void previa_data() {
        QTest::addColumn<QString>("corpo");
        QTest::addColumn<QString>("previa");
        QTest::newRow("200 whole") << QString(200, 'a') << QString(200, 'a');
        // The three dots come on top of the 200 characters, so a cut preview is 203 long. Exactly
        // 200 stays as it is.
        QTest::newRow("201 cut") << QString(201, 'a') << QString(200, 'a') + "...";
        QTest::newRow("img") << "<p>x</p><img src=x>"
                             << "Contains images";
        // The tag stands after 500 characters, far beyond the cut. The search for images therefore
        // covers the whole body, ignores case and comes before the shortening.
        QTest::newRow("IMG capitals, long") << QString(500, 'b') + "<IMG SRC=y>"
                                            << "Contains images";
        QTest::newRow("img slash") << "<img/>"
                                   << "Contains images";
        // The name "img" must end there: a blank or a slash may follow, but a letter, digit or
        // underscore makes it another tag, as the next two rows show.
        QTest::newRow("imgx is no image") << "<imgx>"
                                          << "<imgx>";
        QTest::newRow("img_ is no image") << "<img_1>"
                                          << "<img_1>";
        QTest::newRow("blank") << "  \n\t "
                               << "";
        // Only the line feed is replaced by a blank. The CR of a CR LF pair stays in the text.
        QTest::newRow("line feeds become blanks, CR stays") << "a\r\nb\nc"
                                                            << "a\r b c";
        QTest::newRow("trimmed first") << "\n  text  \n"
                                       << "text";
        // Each emoji takes two QString units, so 201 of them are 402 units. Counting units would
        // cut after 100 emoji, or could split one in half.
        QTest::newRow("counts code points")
            << QString::fromUtf8("😀").repeated(201) << QString::fromUtf8("😀").repeated(200) + "...";
    }
    void previa() {
        QFETCH(QString, corpo);
        QFETCH(QString, previa);
        QCOMPARE(previa_corpo(corpo), previa);
    }

    void html_do_relatorio() {
        EmailData semchave;
        const QList<FoundEmail> lista{registro("<b>bold</b> & 'x'", "body", true), FoundEmail(semchave, nullptr)};
        // A fixed moment makes the heading predictable. 7 March and 9:05 also show that the day
        // comes first and that single digits are padded: 07/03/2024 09:05.
        const QString html = gerar_html_relatorio_busca(lista, QDateTime(QDate(2024, 3, 7), QTime(9, 5)));
        QVERIFY(html.startsWith("<html><head><style>body { font-family: Arial, sans-serif;"));
        QVERIFY(html.contains("<h2>Report of Emails Found</h2><p class=\"sub\">Generated by Tivoré Tool on 07/03/2024 "
                              "09:05 &mdash; 2 email(s).</p>"));
        QVERIFY(html.contains("<th>Attachment?</th><th>Body Preview</th></tr>\n<tr><td>"));
        // Subjects come from strangers and go into HTML, so markup in them must show up as text.
        // The apostrophe is escaped too.
        QVERIFY(html.contains("<td>&lt;b&gt;bold&lt;/b&gt; &amp; &#x27;x&#x27;</td><td>Yes</td><td>body</td>"));
        QVERIFY(html.contains("<td>Ana &lt;ana@example.org&gt;</td>"));
        QVERIFY(
            html.contains("<tr><td></td><td></td><td></td><td></td><td>No</td><td></td></tr></table></body></html>"));
    }

    void pdf_paginas() {
        DoisPerfis f;
        QList<FoundEmail> lista;
        // 40 rounds of five results make 200 rows, enough for the table to run over several pages.
        for (int i = 0; i < 40; ++i)
            lista << f.resultados();
        QTemporaryDir tmp;
        const QString um = tmp.filePath("short.pdf");
        const QString longo = tmp.filePath("long.pdf");
        QVERIFY(gravar_pdf_relatorio(um, gerar_html_relatorio_busca(f.resultados(), QDateTime::currentDateTime())).ok);
        const ResultadoSimples r =
            gravar_pdf_relatorio(longo, gerar_html_relatorio_busca(lista, QDateTime::currentDateTime()));
        QVERIFY2(r.ok, qPrintable(r.erro));
        const QByteArray curto = testsupport::read_file(um);
        const QByteArray grande = testsupport::read_file(longo);
        QVERIFY(curto.startsWith("%PDF-"));
        QCOMPARE(paginas_pdf(curto), 1);
        QVERIFY2(paginas_pdf(grande) > 2, qPrintable(QString::number(paginas_pdf(grande))));
        // A4 at any resolution: 595 x 842 points.
        QVERIFY(curto.contains("/MediaBox [0 0 595") || curto.contains("/MediaBox [0 0 594"));
        // Setting this variable to a path keeps a copy of the long report for looking at.
        // QFile::copy does not overwrite, so an older copy has to be deleted first.
        if (qEnvironmentVariableIsSet("TIVORE_EXPORT_KEEP_PDF"))
            QFile::copy(longo, qEnvironmentVariable("TIVORE_EXPORT_KEEP_PDF"));
    }

    // A header of megabytes (a huge encoded Subject) is cut with "…" in the report, which then
    // takes a page and moments; the CSV, a file written, keeps every header whole.
    void cabecalho_enorme_data() {
        QTest::addColumn<QString>("pedaco");
        // A text with blanks can be wrapped between words. The next row has none, so the layout
        // has to break inside the word, which is a different load for it.
        QTest::newRow("words") << "subject ";
        QTest::newRow("one unbroken word") << "x";
    }
    void cabecalho_enorme() {
        QFETCH(QString, pedaco);
        // About 1.6 million characters in both cases: 200,000 times the eight of "subject ", or
        // 1,600,000 times "x".
        const QString enorme = pedaco.repeated(int(1600000 / pedaco.size()));
        FoundEmail e = registro(enorme, "body");
        e.email_data.from = enorme;
        e.email_data.to = enorme;
        const QList<FoundEmail> lista{e};

        const QString html = gerar_html_relatorio_busca(lista, QDateTime::currentDateTime());
        // Uncut, the three headers alone would be 4.8 million characters. Cut, they fit in this
        // bound with room for the markup around them.
        QVERIFY2(html.size() < 4 * viewer::LIMITE_CABECALHO_EXIBIDO + 2000, qPrintable(QString::number(html.size())));
        // One "…" each for sender, recipient and subject shows that all three were shortened.
        QCOMPARE(html.count(QChar(0x2026)), 3);
        QTemporaryDir tmp;
        QElapsedTimer relogio;
        relogio.start();
        const ResultadoSimples r = gravar_pdf_relatorio(tmp.filePath("big.pdf"), html);
        QVERIFY2(r.ok, qPrintable(r.erro));
        // Milliseconds. The bound is generous on purpose, so that a slow machine passes while a
        // layout of the full text would stand out.
        QVERIFY2(relogio.elapsed() < 20000, qPrintable(QString::number(relogio.elapsed())));
        QVERIFY2(paginas_pdf(testsupport::read_file(tmp.filePath("big.pdf"))) <= 12,
                 qPrintable(QString::number(paginas_pdf(testsupport::read_file(tmp.filePath("big.pdf"))))));

        QVERIFY(gravar_csv_resultados(tmp.filePath("big.csv"), lista).ok);
        const QString csv = QString::fromUtf8(testsupport::read_file(tmp.filePath("big.csv")));
        // All three headers must be there in full, so the file is longer than three times one of
        // them.
        QVERIFY2(csv.size() > 3 * enorme.size(), qPrintable(QString::number(csv.size())));
        QVERIFY(!csv.contains(QChar(0x2026)));
    }

    void pdf_alvo_impossivel() {
        QTemporaryDir tmp;
        QVERIFY(testsupport::write_file(tmp.filePath("afile"), "x"));
        // "afile" is a file, so no folder of that name can exist and the write fails whatever
        // rights the user has.
        const ResultadoSimples r = gravar_pdf_relatorio(tmp.filePath("afile/report.pdf"), "<p>x</p>");
        QVERIFY(!r.ok);
        QVERIFY(r.erro.startsWith("the file cannot be written"));
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"afile"});
    }
};

// Laying out the PDF needs fonts, and Qt provides them only with a GUI application, so
// QTEST_GUILESS_MAIN would not do here.
QTEST_MAIN(TstCsvPdf)
#include "tst_csv_pdf.moc"
