// The deleted-items vault: where it lies, how it is created, its start
// marker, and the count of the mail files it keeps.
#include "mailstore/journal.h"
#include "mailstore/vault.h"
#include "support/test_env.h"

#include <QtTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace {

// Points both vault candidates into a temporary folder for one test.
struct LocaisCofre {
    // Declared first because the constructor builds both paths from it. The destructor body
    // restores the environment before members are destroyed, so the folder goes only when the
    // variables no longer point into it.
    QTemporaryDir raiz;
    // Both old values are read by member initialisers, which run before the constructor body
    // overwrites the variables.
    QByteArray vault_antigo = qgetenv("TIVORE_VAULT_DIR");
    QByteArray home_antigo = qgetenv("HOME");

    LocaisCofre() {
        // Only the home folder is created. The first candidate, its parent "root" and the
        // Documents folder stay absent, so a test can tell what the vault code itself made.
        qputenv("TIVORE_VAULT_DIR", primeiro().toUtf8());
        qputenv("HOME", home().toUtf8());
        QDir().mkpath(home());
    }
    ~LocaisCofre() {
        qputenv("TIVORE_VAULT_DIR", vault_antigo);
        qputenv("HOME", home_antigo);
    }
    QString primeiro() const { return raiz.filePath(QStringLiteral("root/Thunderbird_excluidos")); }
    QString home() const { return raiz.filePath(QStringLiteral("home")); }
    QString segundo() const { return home() + QStringLiteral("/Documents/Thunderbird_excluidos"); }
};

} // namespace

// The tests share the process environment, through which the vault code finds its candidates. A
// test that needs a vault therefore builds its own LocaisCofre before the first vault call.
class TstVault : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void default_place_is_per_user();
    void nothing_created_without_criar();
    void first_start_creates_private_vault_and_marker();
    void first_candidate_a_file_uses_documents();
    void existing_folder_wins();
    void neither_place_can_be_created();
    void marker_not_a_date();
    void marker_not_a_regular_file_data();
    void marker_not_a_regular_file();
    void marker_write_that_fails_leaves_no_marker();
    void counts_stored_mail_files();
    void stored_copy_in_either_candidate();
};

void TstVault::default_place_is_per_user() {
    const QByteArray antigo = qgetenv("TIVORE_VAULT_DIR");
    qunsetenv("TIVORE_VAULT_DIR");
    const QString padrao = pasta_excluidos_padrao();
    // Put back before the checks: a failing QVERIFY or QCOMPARE returns at once and would leave
    // the variable unset for the tests that follow.
    qputenv("TIVORE_VAULT_DIR", antigo);
#ifdef Q_OS_WIN
    QCOMPARE(padrao, QStringLiteral("C:\\Thunderbird_excluidos"));
#else
    QVERIFY(!padrao.contains(u"C:"));
    // Two spellings are accepted because QDir::homePath() cleans the path: with HOME as "/home/u/"
    // it gives "/home/u".
    QVERIFY(padrao.startsWith(QDir::homePath()) || padrao.startsWith(qEnvironmentVariable("HOME")));
#endif
}

void TstVault::nothing_created_without_criar() {
    LocaisCofre l;
    const Resultado<QString> r = obter_pasta_excluidos(false);
    QVERIFY(r.ok);
    // Without leave to create, the call still succeeds and names the first candidate as the place,
    // though neither folder exists.
    QCOMPARE(r.valor, l.primeiro());
    QVERIFY(!QFileInfo::exists(l.primeiro()));
    QVERIFY(!QFileInfo::exists(l.segundo()));
    // The pair is the number of files and their total bytes; a missing vault counts as empty, not
    // as an error.
    QCOMPARE(resumo_cofre_excluidos(), (std::pair<qint64, qint64>{0, 0}));
    QVERIFY(carregar_registro_acoes(QDate(2000, 1, 1), QDate(2100, 1, 1)).isEmpty());
}

void TstVault::first_start_creates_private_vault_and_marker() {
    LocaisCofre l;
    // The marker keeps whole seconds, so a start at 10:00:00.700 reads back as 10:00:00, earlier
    // than the real moment. Going back one second keeps the lower bound true.
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
    const std::optional<CofreExcluidos> c = garantir_cofre_excluidos();
    QVERIFY(c.has_value());
    QCOMPARE(c->pasta, l.primeiro());
#ifndef Q_OS_WIN
    // Masks out the owner's bits and requires that none of the six group and other bits is left.
    QCOMPARE(QFileInfo(l.primeiro()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther |
                                                      QFile::ExeGroup | QFile::ExeOther | QFile::WriteGroup),
             QFile::Permissions());
#endif
    const QString marcador = l.primeiro() + QStringLiteral("/_registro/inicio.txt");
    const QByteArray conteudo = testsupport::read_file(marcador);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(QString::fromUtf8(conteudo))
                .hasMatch());
    QVERIFY(c->inicio >= antes && c->inicio <= QDateTime::currentDateTime());
    // No day file yet; a report lists nothing.
    QCOMPARE(QDir(l.primeiro() + QStringLiteral("/_registro")).entryList(QDir::Files), QStringList{"inicio.txt"});
    QVERIFY(carregar_registro_acoes(QDate(2000, 1, 1), QDate(2100, 1, 1)).isEmpty());

    // Later starts read the same marker back, never rewriting it.
    QTest::qSleep(1100);
    // The pause before this is longer than the marker's one-second resolution. Without it, a
    // marker rewritten within the same second would hold the same text and pass unnoticed.
    const std::optional<CofreExcluidos> d = garantir_cofre_excluidos();
    QVERIFY(d.has_value());
    QCOMPARE(d->inicio, c->inicio);
    QCOMPARE(testsupport::read_file(marcador), conteudo);
}

void TstVault::first_candidate_a_file_uses_documents() {
    LocaisCofre l;
    // A regular file under the candidate's name cannot become a folder, so creation must move on
    // to Documents and leave the file's content alone.
    QVERIFY(testsupport::write_file(l.primeiro(), "not a folder"));
    const Resultado<QString> r = obter_pasta_excluidos(true);
    QVERIFY(r.ok);
    QCOMPARE(r.valor, l.segundo());
    QVERIFY(QFileInfo(l.segundo()).isDir());
    QCOMPARE(testsupport::read_file(l.primeiro()), QByteArray("not a folder"));
}

void TstVault::existing_folder_wins() {
    LocaisCofre l;
    QVERIFY(QDir().mkpath(l.segundo()));
    // Even with leave to create, an existing second folder is preferred to making the first, so a
    // vault already in use is not split over two places.
    QCOMPARE(obter_pasta_excluidos(true).valor, l.segundo());
    QCOMPARE(obter_pasta_excluidos(false).valor, l.segundo());
    QVERIFY(!QFileInfo::exists(l.primeiro()));
    // Once the first place exists it is used, even with the second there too.
    QVERIFY(QDir().mkpath(l.primeiro()));
    QCOMPARE(obter_pasta_excluidos(true).valor, l.primeiro());
}

void TstVault::neither_place_can_be_created() {
    LocaisCofre l;
    // A file where each candidate's parent folder should be.
    QVERIFY(testsupport::write_file(l.raiz.filePath(QStringLiteral("root")), "x"));
    // The fixture made a folder here, and it has to go before a file can take its name.
    QVERIFY(QDir(l.home()).removeRecursively());
    QVERIFY(testsupport::write_file(l.home(), "x"));

    const Resultado<QString> r = obter_pasta_excluidos(true);
    QVERIFY(!r.ok);
    QVERIFY(r.erro.contains(u"Documents"));
    QVERIFY(!garantir_cofre_excluidos().has_value());
    // With no folder to write to, the journal entry is dropped quietly; the empty read below
    // confirms that nothing was stored.
    registrar_acao_recuperacao(QStringLiteral("backup"), QStringLiteral("lost"));
    QCOMPARE(obter_pasta_excluidos(false).valor, l.primeiro());
    QVERIFY(carregar_registro_acoes(QDate(2000, 1, 1), QDate(2100, 1, 1)).isEmpty());
}

void TstVault::marker_write_that_fails_leaves_no_marker() {
#ifndef Q_OS_LINUX
    QSKIP("needs a file size limit to make the write fail");
#else
    LocaisCofre l;
    // Made beforehand so that the step that fails is the marker's write, not the creation of its
    // folder.
    QVERIFY(QDir().mkpath(l.primeiro() + QStringLiteral("/_registro")));
    const QString marcador = l.primeiro() + QStringLiteral("/_registro/inicio.txt");
    // Writes past 5 bytes fail, as on a full disk.
    rlimit antes{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &antes), 0);
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write return an error
    // that the vault code can handle.
    const auto sinal_antes = std::signal(SIGXFSZ, SIG_IGN);
    rlimit curto = antes;
    // Only the soft limit is lowered, because an unprivileged process may raise it again up to the
    // untouched hard limit.
    curto.rlim_cur = 5;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &curto), 0);
    // The result is kept and checked only after the limit and signal are restored: a failed check
    // would return early with both still in force, and the limit also applies to a test log
    // written to a file.
    const bool tem = garantir_cofre_excluidos().has_value();
    setrlimit(RLIMIT_FSIZE, &antes);
    std::signal(SIGXFSZ, sinal_antes);
    QVERIFY(!tem);
    // A five-byte remnant such as "2025-" would be no valid date, and an invalid marker is never
    // repaired, so later starts would keep failing.
    QVERIFY(!QFileInfo::exists(marcador));
    // The next start writes it whole.
    QVERIFY(garantir_cofre_excluidos().has_value());
    // Ten characters of date, a space and eight of time make 19, with no line end.
    QCOMPARE(testsupport::read_file(marcador).size(), qsizetype(19));
#endif
}

void TstVault::marker_not_a_date() {
    LocaisCofre l;
    QVERIFY(garantir_cofre_excluidos().has_value());
    const QString marcador = l.primeiro() + QStringLiteral("/_registro/inicio.txt");
    QVERIFY(testsupport::write_file(marcador, ""));
    QVERIFY(!garantir_cofre_excluidos().has_value());
    QCOMPARE(testsupport::read_file(marcador), QByteArray()); // never repaired
    // The journal goes on serving.
    registrar_acao_recuperacao(QStringLiteral("backup"), QStringLiteral("still written"));
    QCOMPARE(carregar_registro_acoes(QDate::currentDate(), QDate::currentDate()).size(), 1);

    // Reading is more lenient than writing: surrounding white space and single-digit month, day
    // and hour are accepted, giving 5 March 2024, 07:08:09.
    QVERIFY(testsupport::write_file(marcador, "  2024-3-5 7:08:09\n"));
    const std::optional<CofreExcluidos> c = garantir_cofre_excluidos();
    QVERIFY(c.has_value());
    QCOMPARE(c->inicio, QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
}

// Read at every start: whatever stands in the marker's place neither blocks nor is read without end.
void TstVault::marker_not_a_regular_file_data() {
    // "fifo" asks for a named pipe; other values are the target of a link put in the marker's
    // place.
    QTest::addColumn<QString>("alvo");
    QTest::newRow("a pipe") << "fifo";
    QTest::newRow("a link to /dev/zero") << "/dev/zero";
    QTest::newRow("a link to /dev/urandom") << "/dev/urandom";
}

void TstVault::marker_not_a_regular_file() {
#ifdef Q_OS_LINUX
    QFETCH(QString, alvo);
    LocaisCofre l;
    QVERIFY(garantir_cofre_excluidos().has_value());
    const QString marcador = l.primeiro() + QStringLiteral("/_registro/inicio.txt");
    // The first start built the folders and a valid marker; removing it frees the name for the
    // pipe or link.
    QVERIFY(QFile::remove(marcador));
    if (alvo == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(marcador).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(alvo, marcador));
    QElapsedTimer relogio;
    relogio.start();
    // Opening a pipe for reading normally waits for a writer, and these devices never reach an end
    // of file, so the marker's type or size has to be limited for this call to return.
    QVERIFY(!garantir_cofre_excluidos().has_value());
    QVERIFY(relogio.elapsed() < 10000);
#else
    QSKIP("pipes and devices as files are a Linux matter here");
#endif
}

void TstVault::counts_stored_mail_files() {
    LocaisCofre l;
    const QString v = l.primeiro();
    // The three files that count have sizes 10, 100 and 1000, so the total shows which of them
    // were included.
    QVERIFY(testsupport::write_file(v + "/top.mbox", QByteArray(10, 'a')));
    QVERIFY(testsupport::write_file(v + "/05-03-2025/101010_duplicatas_Inbox.mbox", QByteArray(100, 'b')));
    QVERIFY(testsupport::write_file(v + "/05-03-2025/deep/er/x.mbox", QByteArray(1000, 'c')));
    // The name must end in ".mbox": a temporary suffix after it excludes the file, and so does the
    // upper-case form below.
    QVERIFY(testsupport::write_file(v + "/05-03-2025/writing.mbox.tivore_tmp", QByteArray(7, 'd')));
    QVERIFY(testsupport::write_file(v + "/05-03-2025/UPPER.MBOX", QByteArray(7, 'e')));
    QVERIFY(testsupport::write_file(v + "/_registro/inside.mbox", QByteArray(7, 'f')));
    QVERIFY(testsupport::write_file(v + "/05-03-2025/_registro/nested.mbox", QByteArray(7, 'g')));
    QVERIFY(testsupport::write_file(v + "/_registro/05-03-2025.jsonl", "{}\n"));
    // 10 + 100 + 1000 = 1110 bytes in three files. Each wrongly counted mail file would add 7, and
    // the journal's day file 3.
    QCOMPARE(resumo_cofre_excluidos(), (std::pair<qint64, qint64>{3, 1110}));
}

// A copy named by the journal is used only from inside a vault candidate, through links resolved.
void TstVault::stored_copy_in_either_candidate() {
    LocaisCofre l;
    const QString no_segundo = l.segundo() + "/05-03-2025/101010_duplicatas_Inbox.mbox";
    QVERIFY(testsupport::write_file(no_segundo, "From x\n"));
    const Resultado<QString> r = copia_do_cofre_utilizavel(no_segundo);
    QVERIFY2(r, qPrintable(r.erro));
    QCOMPARE(r.valor, QFileInfo(no_segundo).canonicalFilePath());
    // The first candidate reached through a link to its real folder still counts as the vault.
    const QString real = l.raiz.filePath(QStringLiteral("real_vault"));
    QVERIFY(testsupport::write_file(real + "/05-03-2025/a.mbox", "From x\n"));
    // QFile::link does not create missing folders, so the link's parent must exist first.
    QVERIFY(QDir().mkpath(QFileInfo(l.primeiro()).path()));
    QVERIFY(QFile::link(real, l.primeiro()));
    QVERIFY(copia_do_cofre_utilizavel(l.primeiro() + "/05-03-2025/a.mbox"));
    // A nested "_registro" is a journal folder too, and the candidates' parent is outside.
    QVERIFY(testsupport::write_file(real + "/05-03-2025/_registro/n.mbox", "From x\n"));
    QVERIFY(!copia_do_cofre_utilizavel(l.primeiro() + "/05-03-2025/_registro/n.mbox"));
    // This file lies in "root", beside the vault link rather than below it, so sharing the
    // candidate's parent is not enough.
    QVERIFY(testsupport::write_file(l.raiz.filePath(QStringLiteral("root/x.mbox")), "From x\n"));
    QVERIFY(!copia_do_cofre_utilizavel(l.raiz.filePath(QStringLiteral("root/x.mbox"))));
    // A null path, as from an entry that names no copy, is refused as well.
    QVERIFY(!copia_do_cofre_utilizavel(QString()));
}

QTEST_GUILESS_MAIN(TstVault)
#include "tst_vault.moc"
