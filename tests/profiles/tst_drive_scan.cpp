/*
 * Tests the scan of all drives for mail profiles, the list of roots it starts from, and the worker
 * thread that runs it. The scan returns each profile with its path, size, time and drive, and a
 * profile does not need to be listed anywhere to be found. init() gives each test one empty drive
 * through TIVORE_DRIVE_ROOTS, and a test that needs several roots sets the variable again. The
 * roots of the program's start are recorded earlier, before init() changes the variable for the
 * first time.
 */
#include "platform/drives.h"
#include "platform/file_copier.h"
#include "platform/nomes_nativos.h"
#include "profiles/global_profiles_worker.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ProfileBuilder;

class TstDriveScan : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    // Declared after tmp so that it is destroyed while the folder still exists.
    std::unique_ptr<ProfileBuilder> b;
    QString drive;

    // Makes a candidate folder under the fake drive with just the given files and subfolders, so a
    // row can leave out either half of what makes a profile.
    QString pasta_perfil(const QString &rel, const QStringList &arquivos, const QStringList &pastas) {
        const QString p = b->dir("drive/" + rel);
        for (const QString &f : arquivos)
            testsupport::write_file(QDir(p).filePath(f), "x");
        for (const QString &d : pastas)
            QDir().mkpath(QDir(p).filePath(d));
        return p;
    }
    QStringList caminhos(const QList<PerfilEncontrado> &l) {
        QStringList r;
        for (const auto &p : l)
            r.append(p.path);
        return r;
    }

    QStringList raizes_no_inicio;

private Q_SLOTS:
    // Qt Test runs this once before the first init(), so it sees the roots the process was started
    // with.
    void initTestCase() { raizes_no_inicio = platform::raizes_unidades(); }

    // A test program started by hand, without CTest's TIVORE_DRIVE_ROOTS, walks no disk of the machine's
    // either: it starts with one empty drive of its own.
    void programa_iniciado_a_mao_tem_so_uma_unidade_vazia() {
        // The program starts itself again, and this variable marks the second process. That one
        // makes the real check and returns here; without the return it would start a further
        // process.
        if (qEnvironmentVariableIsSet("TIVORE_TESTE_A_MAO")) {
            QCOMPARE(raizes_no_inicio.size(), 1);
            QVERIFY2(QDir(raizes_no_inicio[0]).isEmpty(), qPrintable(raizes_no_inicio.join(QLatin1Char(':'))));
            return;
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // init() has set the variable in this process and the child would inherit it, so it has to
        // be taken out for the child to start without an override.
        env.remove(QStringLiteral("TIVORE_DRIVE_ROOTS"));
        env.insert(QStringLiteral("TIVORE_TESTE_A_MAO"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        // The test's name as argument limits the child to this one test function.
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("programa_iniciado_a_mao_tem_so_uma_unidade_vazia")});
        QVERIFY(p.waitForFinished(20000));
        // The child's own output becomes the failure message, since its failed check is not
        // otherwise visible here.
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardOutput().constData());
    }

    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        b = std::make_unique<ProfileBuilder>(tmp->path());
        drive = b->dir("drive");
        qputenv("TIVORE_DRIVE_ROOTS", drive.toUtf8());
    }

    void teste_de_perfil_data() {
        QTest::addColumn<QStringList>("arquivos");
        QTest::addColumn<QStringList>("pastas");
        QTest::addColumn<bool>("eh_perfil");
        QTest::newRow("prefs and ImapMail only") << QStringList{"prefs.js"} << QStringList{"ImapMail"} << true;
        // folderCache.json serves in place of prefs.js in this scan, while the walk for the active
        // profile does not accept it.
        QTest::newRow("folderCache.json and Mail") << QStringList{"folderCache.json"} << QStringList{"Mail"} << true;
        QTest::newRow("prefs without mail folders") << QStringList{"prefs.js"} << QStringList{} << false;
        QTest::newRow("mail folders without the files")
            << QStringList{"x.txt"} << QStringList{"Mail", "ImapMail"} << false;
        // File names are compared with their exact case.
        QTest::newRow("FolderCache.json other case") << QStringList{"FolderCache.json"} << QStringList{"Mail"} << false;
        // Mail has to be a folder here; a file with that name does not make a profile.
        QTest::newRow("Mail that is a file") << QStringList{"prefs.js", "Mail"} << QStringList{} << false;
    }
    void teste_de_perfil() {
        QFETCH(QStringList, arquivos);
        QFETCH(QStringList, pastas);
        QFETCH(bool, eh_perfil);
        const QString p = pasta_perfil("x", arquivos, pastas);
        QCOMPARE(caminhos(varrer_unidades_por_perfis()), eh_perfil ? QStringList{p} : QStringList{});
    }

    void registro_tamanho_tempo_drive() {
        const QString p = pasta_perfil("Users/u1/AppData/Roaming/Thunderbird/Profiles/a", {}, {"Mail/Inbox.sbd"});
        // Only the files directly in the profile count: 1000 bytes here and 234 in times.json make
        // the 1234 expected below, without the 50000 of Mail/Inbox.
        testsupport::write_file(QDir(p).filePath("prefs.js"), QByteArray(1000, 'p'));
        testsupport::write_file(QDir(p).filePath("times.json"), QByteArray(234, 't'));
        testsupport::write_file(QDir(p).filePath("Mail/Inbox"), QByteArray(50000, 'm')); // not counted
        // A running Thunderbird keeps a dangling "lock" link in the profile: no size, no failure.
        QVERIFY(QFile::link("127.0.0.1:+4242", QDir(p).filePath("lock")));
        // Set after all the files, since creating them changes the folder's time. The half second
        // shows that the time is not cut to whole seconds.
        testsupport::set_mtime(p, 1700000000.5);
        const QList<PerfilEncontrado> r = varrer_unidades_por_perfis();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0].path, p);
        QCOMPARE(r[0].size, qint64(1234));
        QCOMPARE(r[0].mtime, 1700000000.5);
        QCOMPARE(r[0].drive, drive);
    }

    // A profile below folders whose names are not UTF-8 is found as itself, every byte of its path kept
    // (Qt's spelling would name another folder, or none), and its files are counted by their bytes.
    void perfil_de_nome_nao_utf8_data() {
        // The column holds bytes, not a QString, because these names are not valid UTF-8 and would
        // not survive the conversion.
        QTest::addColumn<QByteArray>("nome");
        QTest::newRow("Latin-1") << QByteArray("Caf\xe9");
        QTest::newRow("not UTF-8") << QByteArray("bad\xff\xfe");
    }
    void perfil_de_nome_nao_utf8() {
        QFETCH(QByteArray, nome);
        const QByteArray pasta = QFile::encodeName(drive) + '/' + nome;
        const QByteArray perfil = pasta + "/" + nome + ".default";
        // The folders and the file are made with system calls so that the bytes of the name reach
        // the file system unchanged.
        QCOMPARE(::mkdir(pasta.constData(), 0755), 0);
        QCOMPARE(::mkdir(perfil.constData(), 0755), 0);
        QCOMPARE(::mkdir((perfil + "/Mail").constData(), 0755), 0);
        const int fd = ::open((perfil + "/prefs.js").constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "0123456789", 10), ssize_t(10));
        ::close(fd);
        const QList<PerfilEncontrado> r = varrer_unidades_por_perfis();
        QCOMPARE(r.size(), 1);
        // The path is turned back into bytes for the comparison, which shows that the name went
        // through the scan without loss.
        QCOMPARE(platform::bytes_de_nome(r[0].path), perfil);
        QCOMPARE(r[0].size, qint64(10));
        // Removed here with the byte-preserving names, because Qt's spelling of this path would
        // not lead to the folder when the temporary folder is cleaned up.
        QVERIFY(platform::remover_arvore(platform::nome_de_bytes(pasta), nullptr));
    }

    void poda_e_aninhados() {
        const QString fora = pasta_perfil("p", {"prefs.js"}, {"Mail"});
        // Finding a profile does not end the walk below it: a copy inside is reported as well,
        // after the outer one.
        const QString dentro = pasta_perfil("p/copy-inside", {"prefs.js"}, {"Mail"});
        // The scan skips the Temp folder, while the walk for the active profile enters it.
        pasta_perfil("Users/u1/AppData/Local/Temp/t", {"prefs.js"}, {"Mail"});
        pasta_perfil("Old Windows Mail/w", {"prefs.js"}, {"Mail"});
        // Skipped names are matched without regard to case, as this spelling and the one of the
        // recycle bin below show.
        pasta_perfil("PROGRAM FILES/w", {"prefs.js"}, {"Mail"});
        pasta_perfil("$Recycle.Bin/w", {"prefs.js"}, {"Mail"});
        pasta_perfil("System Volume Information/w", {"prefs.js"}, {"Mail"});
        QCOMPARE(caminhos(varrer_unidades_por_perfis()), (QStringList{fora, dentro}));
    }

    void raizes_do_ambiente_e_fronteiras() {
        const QString outra = b->dir("other");
        const QString inexistente = b->path("missing");
        qputenv("TIVORE_DRIVE_ROOTS", (drive + ":" + inexistente + ":" + outra).toUtf8());
        // The missing root is dropped, and the other two keep the order of the variable.
        QCOMPARE(platform::raizes_unidades(), (QStringList{drive, outra}));
        // While one root is walked, the other listed roots are off limits. The root itself must
        // not be in the set, or the walk would stop at its own start.
        QVERIFY(platform::pastas_fora_do_percurso(drive).contains(outra));
        QVERIFY(!platform::pastas_fora_do_percurso(drive).contains(drive));
    }

    // The real list (no override) is read, never walked.
    void raizes_reais_sem_pseudo_sistemas() {
        qunsetenv("TIVORE_DRIVE_ROOTS");
        const QStringList raizes = platform::raizes_unidades();
        // Restored before the checks, because a failed check leaves the function at once and the
        // override would stay unset.
        qputenv("TIVORE_DRIVE_ROOTS", drive.toUtf8());
        for (const QString &r : raizes) {
            for (const QString pseudo : {"/proc", "/sys", "/dev", "/run"})
                QVERIFY2(r != pseudo && !r.startsWith(pseudo + "/"), qPrintable(r));
        }
        qunsetenv("TIVORE_DRIVE_ROOTS");
        const QSet<QString> fora = platform::pastas_fora_do_percurso("/");
        qputenv("TIVORE_DRIVE_ROOTS", drive.toUtf8());
        for (const QString pseudo : {"/proc", "/sys", "/dev", "/run"})
            QVERIFY(fora.contains(pseudo));
        // The starting folder has to stay out of the set here too, or nothing under "/" would be
        // walked.
        QVERIFY(!fora.contains("/"));
    }

    void nao_atravessa_outra_raiz_listada() {
        // A second listed root mounted inside the first is walked once, as itself.
        const QString interna = b->dir("drive/mnt/inner");
        const QString p = pasta_perfil("mnt/inner/p", {"prefs.js"}, {"Mail"});
        qputenv("TIVORE_DRIVE_ROOTS", (drive + ":" + interna).toUtf8());
        const QList<PerfilEncontrado> r = varrer_unidades_por_perfis();
        QCOMPARE(caminhos(r), QStringList{p});
        // The profile belongs to the inner root, not to the drive that contains it. The single
        // entry above shows that the outer walk did not report it a second time.
        QCOMPARE(r[0].drive, interna);
    }

    void worker_emite_linha_e_resultado() {
        const QString p = pasta_perfil("z", {"prefs.js"}, {"Mail"});
        GlobalProfilesWorker w;
        QStringList ordem;
        QList<PerfilEncontrado> achados;
        // With this object as context the lambdas run on the test's thread, so ordem and achados
        // need no lock.
        connect(&w, &GlobalProfilesWorker::log_signal, this, [&](const QString &t) { ordem.append("log:" + t); });
        connect(&w, &GlobalProfilesWorker::profiles_found_signal, this, [&](const QList<PerfilEncontrado> &l) {
            ordem.append("found");
            achados = l;
        });
        w.start();
        // QThread::wait, not a spy on finished: that signal comes on the worker's own thread.
        QVERIFY(w.wait(20000));
        // The signals were sent from the worker's thread and their calls wait in this thread's
        // queue. Until the events are processed both lists are still empty.
        QCoreApplication::processEvents();
        // The log line has to arrive before the result, so that the user sees the scan announced
        // first.
        QCOMPARE(ordem, (QStringList{"log:⏳ Scanning all available drives for email profiles...", "found"}));
        QCOMPARE(caminhos(achados), QStringList{p});
    }

    void worker_sem_perfis_ainda_emite() {
        // The only root does not exist, so there is nothing to walk.
        qputenv("TIVORE_DRIVE_ROOTS", b->path("nothing-here").toUtf8());
        GlobalProfilesWorker w;
        QSignalSpy achados(&w, &GlobalProfilesWorker::profiles_found_signal);
        w.start();
        QVERIFY(w.wait(20000));
        // Keeps processing events until the signal has been counted, and fails if it does not come
        // in time.
        QTRY_COMPARE(achados.size(), 1);
        // The result is sent even when it is empty, so a receiver can tell from it that the scan
        // has ended.
        QVERIFY(achados[0][0].value<QList<PerfilEncontrado>>().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstDriveScan)
#include "tst_drive_scan.moc"
