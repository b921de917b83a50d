// The conservative date of a backup folder: its birth time and the journal's
// "backup" entries for that folder, the earliest winning.
#include "cleanup/data_backup.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace cleanup;

namespace {

// A "backup" journal line for `destino` written at `quando`.
QByteArray linha_backup(const QString &quando, const QString &destino) {
    // Backslashes are doubled before quotes are escaped; in the other order the backslash added
    // for a quote would itself be doubled and the JSON string would end early. A folder named a"b
    // is written as a\"b. Both values go into one arg() call, which fills %1 and %2 in a single
    // pass, so a percent sign and digit inside a path stay as they are.
    return QStringLiteral("{\"quando\": \"%1\", \"tipo\": \"backup\", \"resumo\": \"Backup\", \"detalhes\": "
                          "{\"origem\": \"/p\", \"destino\": \"%2\", \"tamanho_origem\": 1, \"tamanho_copia\": 1}}")
        .arg(quando, QString(destino).replace("\\", "\\\\").replace("\"", "\\\""))
        .toUtf8();
}

// The text carries no zone, so the result is in local time; a text that does not fit the pattern
// gives an invalid QDateTime.
QDateTime quando(const char *t) {
    return QDateTime::fromString(QString::fromLatin1(t), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// The tests share one temporary root and one journal file. init() removes the journal before each
// test, and the tests use differently named folders, so nothing left by one test can date the
// folder of another.
class TstDataBackup : public QObject {
    Q_OBJECT
    QTemporaryDir raiz;
    // The day in this name plays no part in the expected dates, which come from each entry's own
    // "quando".
    QString journal() const { return raiz.filePath("vault/_registro/15-06-2022.jsonl"); }
    void escrever(const QList<QByteArray> &linhas) { testsupport::write_file(journal(), linhas.join('\n') + '\n'); }

private Q_SLOTS:
    // Runs once, ahead of the tests, so the variable is already set when a date is first asked for
    // and the journal consulted is the one journal() names.
    void initTestCase() { qputenv("TIVORE_VAULT_DIR", raiz.filePath("vault").toUtf8()); }
    // Runs before each data row as well. The result is ignored because there may be no journal to
    // remove.
    void init() { QFile::remove(journal()); }

    void so_a_pasta() {
        const QString pasta = raiz.filePath("Backup-1");
        QDir().mkpath(pasta);
        const QDateTime nascimento = QFileInfo(pasta).birthTime();
        // With no birth time and no journal entry there is nothing to compare with;
        // sem_hora_de_nascimento covers that case with a replaced birth-time function.
        if (!nascimento.isValid())
            QSKIP("this file system keeps no birth time");
        const auto r = obter_data_do_backup(pasta);
        QVERIFY(r);
        QCOMPARE(*r, nascimento.toLocalTime());
        // The folder was made a moment ago, so a date far from now would be wrong even if both
        // sides of the comparison above agreed on it.
        QVERIFY(qAbs(r->secsTo(QDateTime::currentDateTime())) < 60);
        // Touching the folder later does not move the date (no change or modification time).
        testsupport::write_file(pasta + "/prefs.js", "x");
        QCOMPARE(*obter_data_do_backup(pasta), *r);
    }

    void diario_mais_cedo_e_varios_backups() {
        const QString pasta = raiz.filePath("Backup-2");
        QDir().mkpath(pasta);
        // The folder was created just now, so its birth time is later than these entries. The
        // second entry must win although it is not the first in the file, and the 2019 one, older
        // still, must not count because it names another folder.
        escrever({linha_backup("2021-03-04 10:00:00", pasta), linha_backup("2020-01-02 03:04:05", pasta),
                  linha_backup("2019-05-05 05:05:05", raiz.filePath("Another"))});
        QCOMPARE(obter_data_do_backup(pasta), std::optional<QDateTime>(quando("2020-01-02 03:04:05")));
    }

    // A file system that keeps no birth time: only the journal can date the backup, and
    // without an entry for it there is no date at all (never today's, never a guess).
    void sem_hora_de_nascimento() {
        // QVERIFY and QCOMPARE return from the test on failure, so the reset sits in a destructor;
        // otherwise the replaced birth time would stay in force for the tests that follow.
        struct Restaurar {
            ~Restaurar() { set_hora_nascimento_para_testes({}); }
        } restaurar;
        set_hora_nascimento_para_testes([](const QString &) { return QDateTime(); });
        const QString pasta = raiz.filePath("Backup-nb");
        QDir().mkpath(pasta);
        QVERIFY(!obter_data_do_backup(pasta));
        escrever({linha_backup("2019-05-05 05:05:05", raiz.filePath("Another"))});
        QVERIFY(!obter_data_do_backup(pasta));
        escrever({linha_backup("2021-03-04 10:00:00", pasta)});
        QCOMPARE(obter_data_do_backup(pasta), std::optional<QDateTime>(quando("2021-03-04 10:00:00")));
        // A birth time earlier than every entry wins.
        const QDateTime cedo = quando("2018-01-01 00:00:00").toUTC();
        // The value is captured by copy: cedo is declared after restaurar and so destroyed before
        // it, while the function stays installed until restaurar's destructor runs.
        set_hora_nascimento_para_testes([cedo](const QString &) { return cedo; });
        QCOMPARE(obter_data_do_backup(pasta), std::optional<QDateTime>(cedo.toLocalTime()));
    }

    // The folder is not created, so there is no birth time to read, and the journal entry alone
    // must be enough to give a date.
    void pasta_ausente() {
        const QString pasta = raiz.filePath("Gone");
        QVERIFY(!obter_data_do_backup(pasta));
        escrever({linha_backup("2022-02-02 02:02:02", pasta)});
        QCOMPARE(obter_data_do_backup(pasta), std::optional<QDateTime>(quando("2022-02-02 02:02:02")));
    }

    // This function runs before the rows are tested, so it only builds texts; the folders and the
    // link they name are made in grafias_da_chave.
    void grafias_da_chave_data() {
        QTest::addColumn<QString>("destino");
        QTest::addColumn<bool>("casa");
        const QString p = raiz.filePath("Backup-3");
        QTest::newRow("same text") << p << true;
        QTest::newRow("trailing separator") << p + "/" << true;
        QTest::newRow("doubled separators and dot") << QString(p).replace("/Backup-3", "//./Backup-3") << true;
        QTest::newRow("parent step") << p + "/../Backup-3" << true;
        QTest::newRow("white space around") << "  " + p + "  " << true;
        QTest::newRow("double quotes") << "\"" + p + "\"" << true;
        QTest::newRow("through a link") << raiz.filePath("link-to-3") << true;
        QTest::newRow("other letter case (Linux: another folder)") << raiz.filePath("BACKUP-3") << false;
        // The name starts with the whole of "Backup-3", so a comparison by prefix would wrongly
        // match it.
        QTest::newRow("another folder") << raiz.filePath("Backup-33") << false;
        QTest::newRow("empty") << "" << false;
    }

    void grafias_da_chave() {
        QFETCH(QString, destino);
        QFETCH(bool, casa);
        const QString pasta = raiz.filePath("Backup-3");
        QDir().mkpath(pasta);
        // The body runs once per row, so from the second row on the link already exists and this
        // call fails without harm.
        QFile::link(pasta, raiz.filePath("link-to-3"));
        QDir().mkpath(raiz.filePath("BACKUP-3")); // a real other folder on a case-sensitive disk
        escrever({linha_backup("2001-01-01 01:01:01", destino)});
        const auto r = obter_data_do_backup(pasta);
        // A row that must not match can still yield a date, the folder's own birth time, so the
        // test asks whether the entry's date came back and not whether there is a date.
        QCOMPARE(r == std::optional<QDateTime>(quando("2001-01-01 01:01:01")), casa);
    }

    // The folder is not created, so a date could only come from the journal. The first entry has
    // another type, and the second differs from "backup" only in letter case.
    void outros_tipos_ignorados() {
        const QString pasta = raiz.filePath("Backup-4");
        escrever({QStringLiteral("{\"quando\": \"2005-05-05 05:05:05\", \"tipo\": \"emagrecimento_perfil\", "
                                 "\"resumo\": \"x\", \"detalhes\": {\"destino\": \"%1\", \"backup\": \"%1\"}}")
                      .arg(pasta)
                      .toUtf8(),
                  QStringLiteral("{\"quando\": \"2006-05-05 05:05:05\", \"tipo\": \"Backup\", \"detalhes\": "
                                 "{\"destino\": \"%1\"}}")
                      .arg(pasta)
                      .toUtf8()});
        QVERIFY(!obter_data_do_backup(pasta));
    }

    void entrada_ilegivel_nao_para_a_busca() {
        // Newest first: a good one, then unreadable ones, then the oldest, which must still count.
        const QString pasta = raiz.filePath("Backup-5");
        // The entries in between fail in different ways: an impossible date, details that are a
        // list, a destination that is a number, no date, and a line that is not JSON. The folder
        // itself does not exist, so no birth time can take part.
        escrever({linha_backup("2021-01-01 00:00:00", pasta),
                  QStringLiteral("{\"quando\": \"2020-13-45 99:00:00\", \"tipo\": \"backup\", \"detalhes\": "
                                 "{\"destino\": \"%1\"}}")
                      .arg(pasta)
                      .toUtf8(),
                  QStringLiteral("{\"quando\": \"2019-06-01 00:00:00\", \"tipo\": \"backup\", \"detalhes\": [\"%1\"]}")
                      .arg(pasta)
                      .toUtf8(),
                  QStringLiteral("{\"quando\": \"2018-06-01 00:00:00\", \"tipo\": \"backup\", \"detalhes\": "
                                 "{\"destino\": 42}}")
                      .toUtf8(),
                  QStringLiteral("{\"tipo\": \"backup\", \"detalhes\": {\"destino\": \"%1\"}}").arg(pasta).toUtf8(),
                  "not json at all", linha_backup("2010-10-10 10:10:10", pasta)});
        QCOMPARE(obter_data_do_backup(pasta), std::optional<QDateTime>(quando("2010-10-10 10:10:10")));
    }
};

QTEST_GUILESS_MAIN(TstDataBackup)
#include "tst_data_backup.moc"
