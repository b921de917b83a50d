// Cleaning Thunderbird's status headers in a copy of one message.
#include "export/visibilidade_thunderbird.h"

#include <QtTest>

// One table drives one check: status_data() lists messages with their expected result, and QtTest
// runs status() once per row, pairing the two by name.
class TstVisibilidade : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void status_data() {
        QTest::addColumn<QByteArray>("entrada");
        QTest::addColumn<QByteArray>("saida");
        QTest::addColumn<bool>("alterado");
        QTest::addColumn<QString>("status");  // "-" = none
        QTest::addColumn<QString>("status2"); // "-" = none
        // The first line break ends the header line in front of it and the second is the blank
        // line that closes the header block, so a row needs just the header itself.
        const QByteArray corpo = "\n\nbody\n";
        // The kept bits of the first header are 0x1007, as the FFFF row shows: 0x8001 & 0x1007 =
        // 0x0001. The status column holds the value found, not the one written.
        QTest::newRow("deleted bit cleared")
            << "X-Mozilla-Status: 8001" + corpo << "X-Mozilla-Status: 0001" + corpo << true << "8001"
            << "-";
        QTest::newRow("0009") << "X-Mozilla-Status: 0009" + corpo << "X-Mozilla-Status: 0001" + corpo << true << "0009"
                              << "-";
        QTest::newRow("inside mask stays")
            << "X-Mozilla-Status: 1005" + corpo << "X-Mozilla-Status: 1005" + corpo << false << "1005"
            << "-";
        // The value found is reported in lower case although the header had it in upper case.
        QTest::newRow("all bits, upper case")
            << "X-Mozilla-Status: FFFF" + corpo << "X-Mozilla-Status: 1007" + corpo << true << "ffff"
            << "-";
        // More than four digits are read as one number: 0x12345 & 0x1007 = 0x0005, written back
        // with four digits.
        QTest::newRow("five digits") << "X-Mozilla-Status: 12345" + corpo << "X-Mozilla-Status: 0005" + corpo << true
                                     << "12345"
                                     << "-";
        // The bytes change here but alterado stays false, because it compares values and not text:
        // 1 and 0001 are the same number.
        QTest::newRow("one digit padded, not changed")
            << "X-Mozilla-Status: 1" + corpo << "X-Mozilla-Status: 0001" + corpo << false << "1"
            << "-";
        // The name keeps its case and no blank is put in after the colon; just the digits are
        // replaced.
        QTest::newRow("lower-case name, no blank")
            << "x-mozilla-status:8000" + corpo << "x-mozilla-status:0000" + corpo << true << "8000"
            << "-";
        QTest::newRow("text after the digits")
            << "X-Mozilla-Status: 0008 extra" + corpo << "X-Mozilla-Status: 0000 extra" + corpo << true << "0008"
            << "-";
        QTest::newRow("no digits: untouched")
            << "X-Mozilla-Status: zz" + corpo << "X-Mozilla-Status: zz" + corpo << false << "-"
            << "-";
        // No bit of the second header survives: it becomes eight zeros whatever it held.
        QTest::newRow("status2 cleared") << "X-Mozilla-Status2: 00010000" + corpo
                                         << "X-Mozilla-Status2: 00000000" + corpo << true << "-"
                                         << "00010000";
        QTest::newRow("status2 zero rewritten, not changed")
            << "X-Mozilla-Status2: 0" + corpo << "X-Mozilla-Status2: 00000000" + corpo << false << "-"
            << "0";
        QTest::newRow("both, CRLF kept")
            << QByteArray("Subject: x\r\nX-Mozilla-Status: 0009\r\nX-Mozilla-Status2: 10000000\r\n\r\nbody\r\n")
            << QByteArray("Subject: x\r\nX-Mozilla-Status: 0001\r\nX-Mozilla-Status2: 00000000\r\n\r\nbody\r\n") << true
            << "0009"
            << "10000000";
        // alterado is true as soon as one of the headers changes, here the second (0008 to 0000),
        // while status holds the last value met.
        QTest::newRow("twice: both rewritten, last reported")
            << "X-Mozilla-Status: 0001\nX-Mozilla-Status: 0008" + corpo
            << "X-Mozilla-Status: 0001\nX-Mozilla-Status: 0000" + corpo << true << "0008"
            << "-";
        // Without a blank line there is no end of the header block, so nothing is rewritten or
        // even reported.
        QTest::newRow("no blank line: unchanged")
            << QByteArray("X-Mozilla-Status: 8001\nX-Mozilla-Status2: 1\n")
            << QByteArray("X-Mozilla-Status: 8001\nX-Mozilla-Status2: 1\n") << false << "-"
            << "-";
        // The message starts with the blank line, so the status line after it already belongs to
        // the body.
        QTest::newRow("empty header block")
            << QByteArray("\n\nX-Mozilla-Status: 8001\n") << QByteArray("\n\nX-Mozilla-Status: 8001\n") << false << "-"
            << "-";
        QTest::newRow("body line never touched") << QByteArray("Subject: s\n\nX-Mozilla-Status: 8001\n")
                                                 << QByteArray("Subject: s\n\nX-Mozilla-Status: 8001\n") << false << "-"
                                                 << "-";
        QTest::newRow("neither header") << QByteArray("Subject: s\n\nb\n") << QByteArray("Subject: s\n\nb\n") << false
                                        << "-"
                                        << "-";
    }
    void status() {
        QFETCH(QByteArray, entrada);
        QFETCH(QByteArray, saida);
        QFETCH(bool, alterado);
        QFETCH(QString, status);
        QFETCH(QString, status2);
        const ResultadoVisibilidade r = tornar_mensagem_visivel_thunderbird(entrada);
        QCOMPARE(r.bytes, saida);
        QCOMPARE(r.alterado, alterado);
        // A missing value is turned into "-" to fit the table's text column.
        QCOMPARE(r.status.value_or(QStringLiteral("-")), status);
        QCOMPARE(r.status2.value_or(QStringLiteral("-")), status2);
    }
};

QTEST_GUILESS_MAIN(TstVisibilidade)
#include "tst_visibilidade.moc"
