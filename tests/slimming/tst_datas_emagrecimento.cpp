// Message dates on this computer's clock, months back and the cut-off of a choice.
#include "slimming/datas_emagrecimento.h"

#include <QtTest>

using slimming::sem_fuso;

namespace {
// Parts of the time left out are zero, so dt(2023, 3, 31) is midnight. Expected values go through
// sem_fuso, the helper of the module under test, so that both sides of a comparison are built in
// the same form.
QDateTime dt(int a, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return sem_fuso(QDate(a, m, d), QTime(h, mi, s, ms));
}
} // namespace

// QtTest pairs a slot X with X_data and runs X once per row; opcoes has no table and runs once.
// The tests share no state, so rows can be added or reordered freely.
class TstDatasEmagrecimento : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void data_mensagem_data() {
        QTest::addColumn<QByteArray>("cabecalho");
        QTest::addColumn<QDateTime>("esperado"); // invalid: none
        // The computer's clock runs three hours behind UTC.
        QTest::newRow("offset converted")
            << QByteArray("Date: Tue, 5 Mar 2024 23:30:00 +0000\n\n") << dt(2024, 3, 5, 20, 30);
        // An offset of -0000 says nothing about the sender's zone, so the hour stays 23:30, where
        // +0000 in the row above moves it to 20:30.
        QTest::newRow("-0000 as written")
            << QByteArray("Date: Tue, 5 Mar 2024 23:30:00 -0000\n\n") << dt(2024, 3, 5, 23, 30);
        QTest::newRow("no zone as written")
            << QByteArray("Date: Tue, 5 Mar 2024 23:30:00\n\n") << dt(2024, 3, 5, 23, 30);
        QTest::newRow("unknown zone name as written")
            << QByteArray("Date: Tue, 5 Mar 2024 23:30:00 XYZ\n\n") << dt(2024, 3, 5, 23, 30);
        // EST is five hours behind UTC: 23:30 becomes 04:30 UTC on 6 March, and three hours less
        // gives 01:30 on that day.
        QTest::newRow("EST, no day, no seconds, two-digit year")
            << QByteArray("Date: 5 Mar 24 23:30 EST\n\n") << dt(2024, 3, 6, 1, 30);
        // This row and the one for 69 fix the pivot: 00 to 68 fall in the 2000s, and 69 falls in
        // the 1900s.
        QTest::newRow("two-digit year 68 is 2068")
            << QByteArray("Date: 5 Mar 68 23:30:00 -0000\n\n") << dt(2068, 3, 5, 23, 30);
        QTest::newRow("two-digit year 50 is 2050")
            << QByteArray("Date: 5 Mar 50 23:30:00 -0000\n\n") << dt(2050, 3, 5, 23, 30);
        QTest::newRow("two-digit year 69 is 1969")
            << QByteArray("Date: 5 Mar 69 23:30:00 -0000\n\n") << dt(1969, 3, 5, 23, 30);
        QTest::newRow("two-digit year 00 is 2000")
            << QByteArray("Date: 5 Mar 00 23:30:00 -0000\n\n") << dt(2000, 3, 5, 23, 30);
        // AST is UTC-4: 10:00 is 14:00 UTC, so 11:00 here. ADT below is UTC-3, the same as the
        // test's clock, and its hour does not change.
        QTest::newRow("AST") << QByteArray("Date: 5 Mar 2024 10:00:00 AST\n\n") << dt(2024, 3, 5, 11, 0);
        QTest::newRow("ADT") << QByteArray("Date: 5 Mar 2024 10:00:00 ADT\n\n") << dt(2024, 3, 5, 10, 0);
        QTest::newRow("lower-case name") << QByteArray("date: Tue, 5 Mar 2024 23:30:00 +0100\n\n")
                                         << dt(2024, 3, 5, 19, 30);
        // The first header alone would give 1 January at 07:00, so taking the wrong one shows at
        // once.
        QTest::newRow("last Date header counts")
            << QByteArray("Date: Mon, 1 Jan 2024 10:00:00 +0000\nDate: Tue, 5 Mar 2024 23:30:00 +0000\n\n")
            << dt(2024, 3, 5, 20, 30);
        QTest::newRow("folded value") << QByteArray("Date: Tue, 5 Mar 2024\n 23:30:00 +0000\n\n")
                                      << dt(2024, 3, 5, 20, 30);
        // One in the morning UTC less three hours is 22:00 of the day before, which changes day,
        // month and year together.
        QTest::newRow("across the year") << QByteArray("Date: Mon, 1 Jan 2024 01:00:00 +0000\n\n")
                                         << dt(2023, 12, 31, 22, 0);
        // The Date line stands after the blank line, so it is body text and must not be taken for
        // a header.
        QTest::newRow("missing") << QByteArray("Subject: x\n\nDate: Tue, 5 Mar 2024 23:30:00 +0000\n") << QDateTime();
        QTest::newRow("empty") << QByteArray("Date: \n\n") << QDateTime();
        QTest::newRow("a word") << QByteArray("Date: yesterday\n\n") << QDateTime();
        QTest::newRow("31 February") << QByteArray("Date: Fri, 31 Feb 2024 10:00:00 +0100\n\n") << QDateTime();
        // A year the program does not hold is no date: the message is never older than a cut-off.
        QTest::newRow("year 300000000") << QByteArray("Date: 1 Jan 300000000 10:00:00\n\n") << QDateTime();
        QTest::newRow("year 300000000 with a zone")
            << QByteArray("Date: 1 Jan 300000000 10:00:00 +0000\n\n") << QDateTime();
        // 23:30 at -0500 is 04:30 UTC on 1 January 10000, and still 01:30 of that year after
        // taking three hours off, so the range has to be checked after the conversion too.
        QTest::newRow("converted past year 9999")
            << QByteArray("Date: Fri, 31 Dec 9999 23:30:00 -0500\n\n") << QDateTime();
        QTest::newRow("converted before year 1")
            << QByteArray("Date: Mon, 1 Jan 0001 01:00:00 +0000\n\n") << QDateTime();
        // The counterpart of the rows above: 10:00 less three hours stays inside 9999, so the date
        // is kept.
        QTest::newRow("last year held") << QByteArray("Date: Fri, 31 Dec 9999 10:00:00 +0000\n\n")
                                        << dt(9999, 12, 31, 7, 0);
    }
    void data_mensagem() {
        QFETCH(QByteArray, cabecalho);
        QFETCH(QDateTime, esperado);
        // The fixed zone of -10800 seconds, three hours behind UTC, makes the rows independent of
        // the machine's own zone. The "From - x" line in front is the mbox separator a stored
        // message begins with.
        const std::optional<QDateTime> r =
            slimming::obter_data_mensagem(QByteArray("From - x\n") + cabecalho, QTimeZone(-10800));
        // An invalid expected date stands for an empty result. Returning here keeps the
        // dereference below away from an empty optional.
        if (!esperado.isValid()) {
            QVERIFY(!r);
            return;
        }
        QVERIFY(r);
        QCOMPARE(*r, esperado);
    }

    void meses_data() {
        QTest::addColumn<QDateTime>("data");
        QTest::addColumn<int>("n");
        QTest::addColumn<QDateTime>("esperado");
        // A day the target month lacks becomes that month's last day: 31 March less one month is
        // 29 February in 2024, and 28 February in 2023.
        QTest::newRow("31 Mar 2024 -1") << dt(2024, 3, 31, 10, 15) << 1 << dt(2024, 2, 29, 10, 15);
        QTest::newRow("31 Mar 2023 -1") << dt(2023, 3, 31) << 1 << dt(2023, 2, 28);
        QTest::newRow("15 Jan 2024 -2") << dt(2024, 1, 15) << 2 << dt(2023, 11, 15);
        QTest::newRow("31 May 2024 -3") << dt(2024, 5, 31) << 3 << dt(2024, 2, 29);
        QTest::newRow("29 Feb 2024 -12") << dt(2024, 2, 29) << 12 << dt(2023, 2, 28);
        QTest::newRow("0 months") << dt(2024, 7, 4, 1, 2, 3, 4) << 0 << dt(2024, 7, 4, 1, 2, 3, 4);
        QTest::newRow("negative moves forward") << dt(2024, 1, 31) << -1 << dt(2024, 2, 29);
        // Twenty-four months lead to January 2022 and one more to December 2021, so the borrow
        // over the year has to work for more than twelve months.
        QTest::newRow("25 months back") << dt(2024, 1, 31) << 25 << dt(2021, 12, 31);
        // 1900 divides by 100 but not by 400, so its February ends on the 28th; 2000 divides by
        // 400 and has a 29th.
        QTest::newRow("1900 is no leap year") << dt(1900, 3, 31) << 1 << dt(1900, 2, 28);
        QTest::newRow("2000 is one") << dt(2000, 3, 31) << 1 << dt(2000, 2, 29);
    }
    void meses() {
        QFETCH(QDateTime, data);
        QFETCH(int, n);
        QFETCH(QDateTime, esperado);
        QCOMPARE(slimming::subtrair_meses(data, n), esperado);
    }

    void corte_data() {
        QTest::addColumn<QString>("opcao");
        QTest::addColumn<QDateTime>("agora");
        QTest::addColumn<QDateTime>("esperado"); // invalid: an error
        QTest::newRow("7 days") << "Keep last 7 days" << dt(2024, 3, 10, 14, 30, 5) << dt(2024, 3, 3, 14, 30, 5);
        // The span holds 31 March 2024, when European clocks go forward. The hour must stay 01:30:
        // days are counted on the calendar, not as 24-hour lengths.
        QTest::newRow("7 days across DST, clock arithmetic")
            << "Keep last 7 days" << dt(2024, 4, 2, 1, 30) << dt(2024, 3, 26, 1, 30);
        QTest::newRow("12 months from 29 Feb") << "Keep last 12 months" << dt(2024, 2, 29, 9) << dt(2023, 2, 28, 9);
        QTest::newRow("2 months from 31 Dec") << "Keep last 2 months" << dt(2024, 12, 31) << dt(2024, 10, 31);
        // The 3 is the first number and the word "days" later in the text sets the unit, so 10
        // March goes back three days to 7 March, not three months or 90 days.
        QTest::newRow("first number, day anywhere")
            << "Keep 3 months (about 90 days)" << dt(2024, 3, 10) << dt(2024, 3, 7);
        // The 456 is the milliseconds argument of dt; the cut-off must carry it over unrounded.
        QTest::newRow("microseconds kept")
            << "Keep last 15 days" << dt(2024, 3, 20, 1, 2, 3, 456) << dt(2024, 3, 5, 1, 2, 3, 456);
        QTest::newRow("no digit") << "Keep everything" << dt(2024, 3, 10) << QDateTime();
    }
    void corte() {
        QFETCH(QString, opcao);
        QFETCH(QDateTime, agora);
        QFETCH(QDateTime, esperado);
        const Resultado<QDateTime> r = slimming::calcular_data_corte(opcao, agora);
        // A row with an invalid expected date wants an error, and the error text must then quote
        // the choice that could not be read.
        QCOMPARE(r.ok, esperado.isValid());
        if (r)
            QCOMPARE(r.valor, esperado);
        else
            QVERIFY(r.erro.contains(opcao));
    }

    void opcoes() {
        const QStringList l = slimming::opcoes_corte();
        // The size and three positions pin the order: three choices come before "Keep last 2
        // months", and 12 months closes the list.
        QCOMPARE(l.size(), 14);
        QCOMPARE(l.first(), QStringLiteral("Keep last 7 days"));
        QCOMPARE(l.at(3), QStringLiteral("Keep last 2 months"));
        QCOMPARE(l.last(), QStringLiteral("Keep last 12 months"));
    }
};

QTEST_GUILESS_MAIN(TstDatasEmagrecimento)
#include "tst_datas_emagrecimento.moc"
