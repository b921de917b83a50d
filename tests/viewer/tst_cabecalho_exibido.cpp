// Headers shown on screen or printed are cut at a few thousand characters with
// "…": a megabyte-long Subject used to take seconds and hundreds of pages to lay out.
#include "viewer/documento_email.h"
#include "viewer/renderizacao.h"
#include "viewer/texto_html.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTextDocument>

using namespace viewer;

// Checks the cut by itself on short strings, then its effect on the viewer's header and on the
// full document when all four fields are huge.
class TstCabecalhoExibido : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cortar_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("limite");
        QTest::addColumn<QString>("esperado");
        const QString par = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("empty") << QString() << 5 << QString();
        QTest::newRow("shorter") << "abc" << 5 << "abc";
        QTest::newRow("exactly the limit") << "abcde" << 5 << "abcde";
        QTest::newRow("one over") << "abcdef" << 5 << QString("abcde") + QChar(0x2026);
        // Counted in UTF-16 units: 4 letters, 2 for the pair and 1 more make 7. A cut at 5 would
        // fall between the pair's halves, so only 4 are kept.
        QTest::newRow("a surrogate pair is never split") << "abcd" + par + "x" << 5 << QString("abcd") + QChar(0x2026);
        // Here 3 + 2 fills the limit of 5 exactly, so the pair stays whole.
        QTest::newRow("a pair just inside") << "abc" + par + "xy" << 5 << "abc" + par + QChar(0x2026);
    }
    void cortar() {
        QFETCH(QString, texto);
        QFETCH(int, limite);
        QFETCH(QString, esperado);
        QCOMPARE(cortar_para_exibicao(texto, limite), esperado);
    }

    void cabecalho_enorme_data() {
        QTest::addColumn<QString>("pedaco");
        QTest::newRow("words") << "subject ";
        QTest::newRow("one unbroken word") << "x";
        QTest::newRow("markup characters") << "<&>";
    }
    void cabecalho_enorme() {
        QFETCH(QString, pedaco);
        // Close to 1.6 million characters in each row: 200,000 repeats of the 8-character piece,
        // 533,333 of the 3-character one.
        const QString enorme = pedaco.repeated(int(1600000 / pedaco.size()));
        const CamposCabecalho c{enorme, enorme, enorme, enorme};

        const QString visor = montar_cabecalho_visor(c);
        // Four fields, with up to six output characters allowed for each one kept, which leaves
        // room for escaping and the labels.
        QVERIFY2(visor.size() < 4 * 6 * LIMITE_CABECALHO_EXIBIDO, qPrintable(QString::number(visor.size())));
        // The input holds no ellipsis, so four of them mean each field was cut once.
        QCOMPARE(visor.count(QChar(0x2026)), 4);
        // The cut comes before escaping, so the limit counts source characters and no entity is
        // split.
        QVERIFY(
            visor.contains("<b>Subject:</b> " + escapar_html(enorme.left(LIMITE_CABECALHO_EXIBIDO)) + QChar(0x2026)));

        const QString html = montar_html_documento(enorme, enorme, enorme, enorme, QStringLiteral("<p>body</p>"));
        QCOMPARE(html.count(QChar(0x2026)), 4);
        // The body follows the cut headers untouched.
        QVERIFY(html.endsWith("<hr><p>body</p>"));
        QElapsedTimer relogio;
        relogio.start();
        QTextDocument doc;
        doc.setHtml(html);
        // A fixed page size makes pageCount meaningful, and asking for the count forces the whole
        // layout inside the timed span.
        doc.setPageSize(QSizeF(800, 1130));
        QVERIFY2(doc.pageCount() <= 12, qPrintable(QString::number(doc.pageCount())));
        QVERIFY2(relogio.elapsed() < 10000, qPrintable(QString::number(relogio.elapsed())));
    }
};

QTEST_MAIN(TstCabecalhoExibido)
#include "tst_cabecalho_exibido.moc"
