// The date parser's options: the two-digit-year pivot (the default is the one rule,
// 00 to 68 are 20YY) and "-0000" told apart from "+0000".
#include "mailstore/dates.h"

#include <QtTest>

// Checks two details of what analisar_data_rfc2822 returns. The pivot test parses each text twice,
// with the default options and with PIVO_ANO_POSIX, and expects the same year both times, so a
// changed default fails here. The other test reads the menos_zero flag beside the offset, because
// -0000 and +0000 share the offset 0.
class TstDatesOpcoes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pivot_data();
    void pivot();
    void minus_zero_data();
    void minus_zero();
};

void TstDatesOpcoes::pivot_data() {
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<int>("padrao");
    QTest::addColumn<int>("posix");
    QTest::newRow("99") << "1 Jan 99 10:00 +0000" << 1999 << 1999;
    QTest::newRow("69") << "1 Jan 69 10:00 +0000" << 1969 << 1969;
    QTest::newRow("68") << "1 Jan 68 10:00 +0000" << 2068 << 2068;
    QTest::newRow("50") << "1 Jan 50 10:00 +0000" << 2050 << 2050;
    QTest::newRow("49") << "1 Jan 49 10:00 +0000" << 2049 << 2049;
    QTest::newRow("05") << "1 Jan 05 10:00 +0000" << 2005 << 2005;
    QTest::newRow("four digits") << "1 Jan 1968 10:00 +0000" << 1968 << 1968;
    // Three digits count from 1900, so 1900 + 103 = 2003 and the pivot plays no part.
    QTest::newRow("three digits") << "1 Jan 103 10:00 +0000" << 2003 << 2003;
}

void TstDatesOpcoes::pivot() {
    QFETCH(QString, entrada);
    QFETCH(int, padrao);
    QFETCH(int, posix);
    QCOMPARE(analisar_data_rfc2822(entrada)->data.year(), padrao);
    QCOMPARE(analisar_data_rfc2822(entrada, OpcoesDataRfc2822{PIVO_ANO_POSIX})->data.year(), posix);
}

void TstDatesOpcoes::minus_zero_data() {
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<bool>("menos_zero");
    QTest::addColumn<int>("deslocamento");
    QTest::newRow("-0000") << "1 Jan 2024 10:00:00 -0000" << true << 0;
    QTest::newRow("+0000") << "1 Jan 2024 10:00:00 +0000" << false << 0;
    QTest::newRow("unsigned 0000") << "1 Jan 2024 10:00:00 0000" << false << 0;
    QTest::newRow("GMT") << "1 Jan 2024 10:00:00 GMT" << false << 0;
    // The minus sign alone does not set the flag; the offset must be zero as well.
    QTest::newRow("-0100") << "1 Jan 2024 10:00:00 -0100" << false << -3600;
}

void TstDatesOpcoes::minus_zero() {
    QFETCH(QString, entrada);
    QFETCH(bool, menos_zero);
    QFETCH(int, deslocamento);
    const auto d = analisar_data_rfc2822(entrada);
    QVERIFY(d);
    QCOMPARE(d->menos_zero, menos_zero);
    // The fallback lies outside the table's offsets, so a missing zone cannot pass for 0.
    QCOMPARE(d->deslocamento_segundos.value_or(-99999), deslocamento);
}

QTEST_GUILESS_MAIN(TstDatesOpcoes)
#include "tst_dates_opcoes.moc"
