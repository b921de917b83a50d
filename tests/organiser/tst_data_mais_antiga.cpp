/*
 * Checks the search for the oldest message date in a mail profile. Each test lays out mailbox
 * files in a temporary profile, lets pastas_contas_para_data list the account folders, and hands
 * that list with a start date to data_mais_antiga_nas_pastas, which returns the earliest accepted
 * date or the start date itself. Files that must be ignored usually carry the earliest dates, so
 * reading one by mistake changes the result. The time zone is process-wide state, set before the
 * first test and put back after the last.
 */
#include "organiser/data_mais_antiga.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

using testsupport::ProfileBuilder;

namespace {

// Builds one mbox message around a header line inserted verbatim, so a row can vary its case or
// leading space; joined results form a larger mailbox. The separator carries a 2001 date that must
// not be picked up: rows expecting INICIO would otherwise get 2001.
QByteArray msg(const QByteArray &date_line) {
    return "From - Mon Jan  1 00:00:00 2001\nFrom: a@example.com\n" + date_line + "\nSubject: x\n\nbody\n\n";
}

// The start value passed to each search. It comes back unchanged when no date is accepted, and a
// later date such as 2036 never replaces it.
const QDateTime INICIO(QDate(2030, 6, 1), QTime(12, 0));

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot of
// the same name without that suffix.
class TstDataMaisAntiga : public QObject {
    Q_OBJECT
    QByteArray tz_antigo;

private Q_SLOTS:
    void initTestCase() {
        // One hour ahead of UTC, no daylight saving: the zone cases below rely on it.
        tz_antigo = qgetenv("TZ");
        // POSIX counts offsets west of Greenwich as positive, so the minus sign here means east:
        // 10:00 UTC is 11:00 local.
        qputenv("TZ", "UTC-01:00");
        // Makes the C library take up the changed TZ before any date is converted.
        tzset();
    }
    void cleanupTestCase() {
        if (tz_antigo.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", tz_antigo);
        tzset();
    }

    void datas_de_uma_linha_data() {
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<QDateTime>("esperado");
        const QDateTime nada = INICIO;
        QTest::newRow("zero offset becomes local (+1h)")
            << msg("Date: Tue, 1 Jan 2002 10:00:00 +0000") << QDateTime(QDate(2002, 1, 1), QTime(11, 0));
        // Differs from the row above only in the sign: -0000 says the zone is unknown, so 10:00
        // stays 10:00 instead of becoming 11:00.
        QTest::newRow("-0000 taken as written")
            << msg("Date: Tue, 1 Jan 2002 10:00:00 -0000") << QDateTime(QDate(2002, 1, 1), QTime(10, 0));
        QTest::newRow("no zone taken as written")
            << msg("Date: Tue, 1 Jan 2002 10:00:00") << QDateTime(QDate(2002, 1, 1), QTime(10, 0));
        // Also covers a date without weekday and seconds.
        QTest::newRow("GMT converted") << msg("Date: 1 Jan 2002 10:00 GMT")
                                       << QDateTime(QDate(2002, 1, 1), QTime(11, 0));
        // The lower limit is inclusive: midnight on 1 January 1990 is accepted, and the next row,
        // one second earlier, is not.
        QTest::newRow("floor counts") << msg("Date: Mon, 1 Jan 1990 00:00:00")
                                      << QDateTime(QDate(1990, 1, 1), QTime(0, 0));
        QTest::newRow("before floor does not") << msg("Date: Sun, 31 Dec 1989 23:59:59") << nada;
        QTest::newRow("future does not") << msg("Date: Tue, 1 Jan 2036 10:00:00 +0000") << nada;
        QTest::newRow("lower-case prefix does not") << msg("date: Tue, 1 Jan 2002 10:00:00") << nada;
        QTest::newRow("space before prefix does not") << msg(" Date: Tue, 1 Jan 2002 10:00:00") << nada;
        // An unreadable date must not end the scan of the file; the second message supplies the
        // result.
        QTest::newRow("not a date, scan goes on") << (msg("Date: tomorrow") + msg("Date: Wed, 2 Jan 2002 10:00:00"))
                                                  << QDateTime(QDate(2002, 1, 2), QTime(10, 0));
        // The scan is not confined to headers: this line stands after the blank line that ends
        // them.
        QTest::newRow("quoted Date line in a body counts")
            << QByteArray("From - x\nSubject: a\n\n> hi\nDate: Fri, 5 May 1995 08:00:00\n\n")
            << QDateTime(QDate(1995, 5, 5), QTime(8, 0));
        // A lone CR must split lines, or the Date line would be hidden inside the separator line.
        QTest::newRow("CR line ends") << QByteArray("From - x\rDate: Fri, 5 May 1995 08:00:00\r\rbody\r")
                                      << QDateTime(QDate(1995, 5, 5), QTime(8, 0));
        // Neither extreme year may stop the scan or win as the minimum, so the 2002 date remains.
        QTest::newRow("year not held does not count")
            << (msg("Date: 1 Jan 300000000 10:00:00") + msg("Date: Mon, 1 Jan 0001 01:00:00 +0000") +
                msg("Date: Wed, 2 Jan 2002 10:00:00"))
            << QDateTime(QDate(2002, 1, 2), QTime(10, 0));
        // The earliest date sits in the middle, so neither the first nor the last hit wins. 3
        // March 1999 was a Wednesday, so a wrong weekday does not disqualify a date.
        QTest::newRow("earliest of several")
            << (msg("Date: Wed, 2 Jan 2002 10:00:00") + msg("Date: Thu, 3 Mar 1999 09:00:00") +
                msg("Date: Wed, 2 Jan 2008 10:00:00"))
            << QDateTime(QDate(1999, 3, 3), QTime(9, 0));
    }
    void datas_de_uma_linha() {
        QFETCH(QByteArray, conteudo);
        QFETCH(QDateTime, esperado);
        QTemporaryDir tmp;
        testsupport::write_file(tmp.filePath("Mail/pop.example.com/Inbox"), conteudo);
        const QStringList pastas = pastas_contas_para_data(tmp.path());
        // The list names account folders, not the mailbox files inside them.
        QCOMPARE(pastas, QStringList{tmp.filePath("Mail/pop.example.com")});
        QCOMPARE(data_mais_antiga_nas_pastas(pastas, INICIO), esperado);
    }

    void pastas_de_contas() {
        QTemporaryDir tmp;
        const QByteArray antigo = msg("Date: Fri, 5 May 1995 08:00:00");
        // Local Folders never takes part; a case variant of its name does; ImapMail counts.
        testsupport::write_file(tmp.filePath("Mail/Local Folders/Inbox"), msg("Date: Fri, 5 May 1991 08:00:00"));
        // Needs a file system that tells case apart; otherwise this would overwrite the Inbox of
        // the excluded folder.
        testsupport::write_file(tmp.filePath("Mail/local folders/Inbox"), msg("Date: Fri, 5 May 1993 08:00:00"));
        testsupport::write_file(tmp.filePath("ImapMail/imap.example.com/INBOX.sbd/Deep"), antigo);
        // Lies directly under Mail, so it belongs to no account folder; its 1990 date would win if
        // it were read.
        testsupport::write_file(tmp.filePath("Mail/loose-file"), msg("Date: Fri, 5 May 1990 08:00:00"));
        const QStringList pastas = pastas_contas_para_data(tmp.path());
        QCOMPARE(pastas.size(), 2);
        QCOMPARE(data_mais_antiga_nas_pastas(pastas, INICIO), QDateTime(QDate(1993, 5, 5), QTime(8, 0)));
        // With the 1993 mailbox gone, the result must come from the nested INBOX.sbd/Deep, which
        // shows that subfolders are searched.
        QDir(tmp.filePath("Mail/local folders")).removeRecursively();
        QCOMPARE(data_mais_antiga_nas_pastas(pastas_contas_para_data(tmp.path()), INICIO),
                 QDateTime(QDate(1995, 5, 5), QTime(8, 0)));
    }

    void sufixos_e_arquivos_ilegiveis() {
        QTemporaryDir tmp;
        const QString conta = tmp.filePath("Mail/pop.example.com");
        testsupport::write_file(conta + "/Inbox.msf", msg("Date: Fri, 5 May 1991 08:00:00"));
        // The suffix filter compares case exactly: .msf and .dat are skipped, while .MSF (1996)
        // and .sqlite (1997) are read, which makes 1996 the expected minimum.
        testsupport::write_file(conta + "/Inbox.MSF", msg("Date: Fri, 5 May 1996 08:00:00"));
        testsupport::write_file(conta + "/popstate.dat", msg("Date: Fri, 5 May 1991 08:00:00"));
        testsupport::write_file(conta + "/Inbox.sqlite", msg("Date: Fri, 5 May 1997 08:00:00"));
        const QString fechado = conta + "/Locked";
        testsupport::write_file(fechado, msg("Date: Fri, 5 May 1992 08:00:00"));
        QFile::setPermissions(fechado, QFileDevice::Permissions());
        // Root can open the file in spite of its permissions, so the expected date depends on this
        // probe, not on the permissions set.
        const bool sem_leitura = !QFile(fechado).open(QIODevice::ReadOnly);
        const QDateTime d = data_mais_antiga_nas_pastas(pastas_contas_para_data(tmp.path()), INICIO);
        // Restored before the comparisons, because a failing QCOMPARE returns from the function at
        // once.
        QFile::setPermissions(fechado, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (sem_leitura)
            QCOMPARE(d, QDateTime(QDate(1996, 5, 5), QTime(8, 0)));
        else // running as root: the file opens and counts
            QCOMPARE(d, QDateTime(QDate(1992, 5, 5), QTime(8, 0)));
    }

    void limite_de_linhas() {
        QTemporaryDir tmp;
        QByteArray linhas;
        for (int i = 0; i < 50000; ++i)
            linhas += "x\n";
        testsupport::write_file(tmp.filePath("Mail/a/ok"), linhas + "Date: Fri, 5 May 1995 08:00:00\n");
        testsupport::write_file(tmp.filePath("Mail/b/late"), linhas + "x\nDate: Fri, 5 May 1991 08:00:00\n");
        const QStringList pastas = pastas_contas_para_data(tmp.path());
        QCOMPARE(data_mais_antiga_nas_pastas(pastas, INICIO), QDateTime(QDate(1995, 5, 5), QTime(8, 0)));
    }

    // A file without line breaks is one line: its start is looked at, its rest
    // skipped, and the memory held stays at the line cap (the file is 48 MiB).
    void arquivo_sem_quebras() {
        QTemporaryDir tmp;
        const QString caminho = tmp.filePath("Mail/a/one-line");
        QDir().mkpath(tmp.filePath("Mail/a"));
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray bloco(1 << 20, 'y');
        for (int i = 0; i < 48; ++i)
            f.write(bloco);
        // The CR ends the 48 MiB line, which makes the date the second line of the file.
        f.write("\rDate: Fri, 5 May 1995 08:00:00");
        f.close();
        // A later date as a control: 1998 would be the result if the long file were given up as a
        // whole.
        testsupport::write_file(tmp.filePath("Mail/b/next"), msg("Date: Fri, 5 May 1998 08:00:00"));
        // The long line is skipped past its cap; the line after it (without a final break) still counts.
        QCOMPARE(data_mais_antiga_nas_pastas(pastas_contas_para_data(tmp.path()), INICIO),
                 QDateTime(QDate(1995, 5, 5), QTime(8, 0)));
    }

    // A missing Mail folder, or a plain file in its place, gives an empty list rather than an
    // error, and an empty list gives back the start date.
    void sem_pastas_de_protocolo() {
        QTemporaryDir tmp;
        QVERIFY(pastas_contas_para_data(tmp.path()).isEmpty());
        testsupport::write_file(tmp.filePath("Mail"), "a file where the folder belongs");
        QVERIFY(pastas_contas_para_data(tmp.path()).isEmpty());
        QCOMPARE(data_mais_antiga_nas_pastas({}, INICIO), INICIO);
    }
};

QTEST_GUILESS_MAIN(TstDataMaisAntiga)
#include "tst_data_mais_antiga.moc"
