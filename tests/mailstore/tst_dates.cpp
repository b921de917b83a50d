// Message dates: the display form of a Date header and the RFC 2822 parser
// behind the search's date filter (the header's own clock, zone dropped).
#include "mailstore/dates.h"

#include <QLocale>
#include <QtTest>

// Runs Date header texts through format_email_date_with_time and analisar_data_rfc2822 in three
// data-driven tests. The display table fixes the English output form and the rule that an
// unreadable text comes back as it was. The parser table checks the written clock and the zone
// offset as separate values, and the last table checks both functions on the same short-year
// texts. The locale is set to Portuguese before the rows run, so a day or month name taken from
// the locale would fail the comparisons.
class TstDates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void display_form_data();
    void display_form();
    void parser_data();
    void parser();
    void ano_de_dois_digitos_data();
    void ano_de_dois_digitos();
};

void TstDates::initTestCase() {
    // The display form must not depend on the computer's language.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

void TstDates::display_form_data() {
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("null") << QString() << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("usual") << "Tue, 5 Mar 2024 21:07:30 +0100"
                           << "Tue, 05 Mar 2024 21:07";
    // 5 March 2024 is a Tuesday, so the written Mon gives way to the weekday worked out from the
    // date, while 23:30 is shown without the eight hours of the zone.
    QTest::newRow("weekday of the date, own clock") << "Mon, 5 Mar 2024 23:30:00 -0800"
                                                    << "Tue, 05 Mar 2024 23:30";
    QTest::newRow("no weekday, no seconds") << "1 Jan 2024 09:05 GMT"
                                            << "Mon, 01 Jan 2024 09:05";
    QTest::newRow("two-digit year and zone name") << "Wed, 11 Feb 98 11:51 CST "
                                                  << "Wed, 11 Feb 1998 11:51";
    QTest::newRow("one-digit hour") << "Fri, 1 Dec 2023 7:04:00 +0000"
                                    << "Fri, 01 Dec 2023 07:04";
    QTest::newRow("comment and zone") << "Sat, 20 Sep 2008 20:04:30 +0300 (IDT)"
                                      << "Sat, 20 Sep 2008 20:04";
    QTest::newRow("fractional seconds, unsigned zone") << "Tue, 17 Jul 2012 22:23:35.882 0000"
                                                       << "Tue, 17 Jul 2012 22:23";
    QTest::newRow("unknown zone text") << "Tue, 12 Oct 2010 16:21:05 H0500"
                                       << "Tue, 12 Oct 2010 16:21";
    // Here the clock stands before the year and the day is padded with a blank. The weekday is
    // again that of the date: 4 March 2003 was a Tuesday.
    QTest::newRow("asctime order") << "Mon Mar  4 03:33:20 2003"
                                   << "Tue, 04 Mar 2003 03:33";
    QTest::newRow("year far ahead") << "Thu, 1 Jan 3609 10:00:00 +0000"
                                    << "Thu, 01 Jan 3609 10:00";
    QTest::newRow("not a date") << "Malformed Date."
                                << "Malformed Date.";
    // 59:10 could only be read as hour 59, which no clock has, so the whole text comes back with
    // its inner blanks untouched.
    QTest::newRow("hour missing") << "Wed, 15 Dec 2010    59:10 -0500"
                                  << "Wed, 15 Dec 2010    59:10 -0500";
    QTest::newRow("no time") << "5 Mar 2024"
                             << "5 Mar 2024";
    QTest::newRow("impossible day") << "31 Feb 2024 10:00 +0000"
                                    << "31 Feb 2024 10:00 +0000";
    QTest::newRow("minute out of range") << "1 Jan 2024 10:60 +0000"
                                         << "1 Jan 2024 10:60 +0000";
    QTest::newRow("year not held") << "1 Jan 300000000 10:00:00"
                                   << "1 Jan 300000000 10:00:00";
}

void TstDates::display_form() {
    QFETCH(QString, entrada);
    QFETCH(QString, esperado);
    QCOMPARE(format_email_date_with_time(entrada), esperado);
}

void TstDates::parser_data() {
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QDateTime>("relogio");
    QTest::addColumn<int>("deslocamento"); // -1 for none

    // -0800 is -8 * 3600 = -28800 seconds, kept beside the clock. Applying it would move 23:30 to
    // 07:30 of the next day. Qt::UTC in this table just carries the written clock without a local
    // conversion.
    QTest::newRow("zone kept apart, clock unchanged")
        << "Mon, 5 Mar 2024 23:30:00 -0800" << QDateTime(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC) << -8 * 3600;
    QTest::newRow("end of day") << "Sun, 31 Mar 2024 23:59:59 +0200"
                                << QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59), Qt::UTC) << 2 * 3600;
    // A clock time that does not exist locally in a daylight-saving change must stay as written.
    QTest::newRow("local gap hour") << "Sun, 31 Mar 2024 02:30:00 +0100"
                                    << QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC) << 3600;
    QTest::newRow("eastern zone name") << "1 Jan 2024 00:00:00 EST"
                                       << QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC) << -5 * 3600;
    QTest::newRow("no zone") << "1 Jan 2024 12:00" << QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC) << -1;
    // QTime has no second 60, so it is held at 59 and the date does not roll over into 2017.
    QTest::newRow("leap second") << "31 Dec 2016 23:59:60 +0000"
                                 << QDateTime(QDate(2016, 12, 31), QTime(23, 59, 59), Qt::UTC) << 0;
    QTest::newRow("not a date") << "yesterday" << QDateTime() << -1;
    // Only the years the program holds (1 to 9999) are dates at all.
    QTest::newRow("last year held") << "Fri, 31 Dec 9999 23:59:59 +0000"
                                    << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC) << 0;
    // The short-year rule goes by the digits written, not by the value: 0001 stays year 1, while a
    // bare 7 means 2007 in the table further down.
    QTest::newRow("first year held") << "1 Jan 0001 00:00:00" << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC) << -1;
    QTest::newRow("year 10000") << "1 Jan 10000 10:00:00 +0000" << QDateTime() << -1;
    QTest::newRow("year 300000000") << "1 Jan 300000000 10:00:00" << QDateTime() << -1;
    // This number does not fit in 64 bits; it must be refused, not wrapped into a year that looks
    // valid.
    QTest::newRow("year past any integer") << "1 Jan 99999999999999999999 10:00:00" << QDateTime() << -1;
    QTest::newRow("year 0000") << "1 Jan 0000 10:00:00" << QDateTime() << -1;
}

void TstDates::parser() {
    QFETCH(QString, entrada);
    QFETCH(QDateTime, relogio);
    QFETCH(int, deslocamento);
    const std::optional<DataEmail> d = analisar_data_rfc2822(entrada);
    // An invalid QDateTime in the table stands for a text that is no date; such rows end at the
    // return below.
    QCOMPARE(d.has_value(), relogio.isValid());
    if (!d)
        return;
    QCOMPARE(d->sem_fuso(), relogio);
    // QDateTime equality compares instants, so two values with different clocks in different time
    // zones can be equal. Comparing the time alone makes sure the clock itself is the written one.
    QCOMPARE(d->sem_fuso().time(), relogio.time());
    // A missing zone becomes -1, which differs from the 0 of +0000, so the two cannot be confused.
    QCOMPARE(d->deslocamento_segundos.value_or(-1), deslocamento);
}

// The years a Date with a short year stands for: 00 to 68 in this century, 69 to
// 99 in the last one, three digits from 1900 on; the weekday shown is that of the
// year so read.
void TstDates::ano_de_dois_digitos_data() {
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<int>("ano");
    QTest::addColumn<QString>("exibido");
    QTest::newRow("00") << "1 Jan 00 10:00 +0000" << 2000 << "Sat, 01 Jan 2000 10:00";
    QTest::newRow("05") << "Sat, 5 Mar 05 10:00:00 +0000" << 2005 << "Sat, 05 Mar 2005 10:00";
    QTest::newRow("24, zone name, no weekday") << "5 Mar 24 23:30 EST" << 2024 << "Tue, 05 Mar 2024 23:30";
    QTest::newRow("49, last year read forward") << "1 Jan 49 00:00 +0000" << 2049 << "Fri, 01 Jan 2049 00:00";
    QTest::newRow("50") << "1 Jan 50 00:00 +0000" << 2050 << "Sat, 01 Jan 2050 00:00";
    QTest::newRow("68, last year read forward") << "1 Jan 68 00:00 +0000" << 2068 << "Sun, 01 Jan 2068 00:00";
    // With the offset applied this would already be 1970 in UTC; the year stays 1969 because the
    // zone does not move the clock.
    QTest::newRow("69, first year read back") << "31 Dec 69 23:59 -0500" << 1969 << "Wed, 31 Dec 1969 23:59";
    QTest::newRow("99") << "Fri, 31 Dec 99 12:00:00 GMT" << 1999 << "Fri, 31 Dec 1999 12:00";
    QTest::newRow("one digit") << "1 Jan 7 10:00 +0000" << 2007 << "Mon, 01 Jan 2007 10:00";
    // 1900 + 104 = 2004.
    QTest::newRow("three digits") << "1 Jan 104 10:00 +0000" << 2004 << "Thu, 01 Jan 2004 10:00";
    QTest::newRow("four digits stay") << "1 Jan 2050 10:00 +0000" << 2050 << "Sat, 01 Jan 2050 10:00";
    // The day must be checked against the full year: 2000 has a 29 February, 1900 does not.
    QTest::newRow("29 February of 00 is a day") << "29 Feb 00 10:00 +0000" << 2000 << "Tue, 29 Feb 2000 10:00";
}

void TstDates::ano_de_dois_digitos() {
    QFETCH(QString, entrada);
    QFETCH(int, ano);
    QFETCH(QString, exibido);
    const std::optional<DataEmail> d = analisar_data_rfc2822(entrada);
    // Stops the test before d is dereferenced when the text was refused.
    QVERIFY(d);
    QCOMPARE(d->data.year(), ano);
    QCOMPARE(format_email_date_with_time(entrada), exibido);
}

QTEST_GUILESS_MAIN(TstDates)
#include "tst_dates.moc"
