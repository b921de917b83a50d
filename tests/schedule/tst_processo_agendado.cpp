// The program itself started as the Task Scheduler starts it ("--backup-agendado"),
// with no window open and no display at all: its exit code, its copy and its log.
#include "schedule/config_agendamento.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {
// Creates the parent folders first, because opening a file for writing does not create them.
// QVERIFY returns only from this helper, so a failed open marks the test as failed while the
// calling test carries on.
void gravar(const QString &p, const QByteArray &b) {
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}
} // namespace

class TstProcessoAgendado : public QObject {
    Q_OBJECT
private:
    QTemporaryDir _raiz;
    // Incremented before use, so each case gets its own folder under the shared root (pd1, c2, c3
    // in a full run) and cannot see another case's record, log or copies.
    int _n = 0;
    QString _programa;

    // Runs the program with no display and no window listening; returns its exit code.
    int executar(const QString &pd, const QStringList &argumentos, QByteArray *saida_erro = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too: a value such as "offscreen" set for the test run would
        // otherwise be inherited and hide a program that needs a display.
        for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            env.remove(QString::fromLatin1(v));
        env.insert(QStringLiteral("ProgramData"), pd);
        // A new name for each run, built from the first 12 hex digits of a UUID, so two runs do
        // not share one.
        env.insert(QStringLiteral("TIVORE_IPC_AGENDAMENTO"),
                   QStringLiteral("tivore-proc-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12)));
        p.setProcessEnvironment(env);
        p.start(_programa, argumentos);
        // -100 stands for no start within 5 s or no end within 20 s, and -200 below for a crash.
        // Neither can be mistaken for the 0 and 1 that the tests expect. On this path saida_erro
        // is left untouched.
        if (!p.waitForStarted(5000) || !p.waitForFinished(20000))
            return -100;
        if (saida_erro)
            *saida_erro = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -200;
    }

private Q_SLOTS:
    // Looks for the program one folder above the test's own binary. A skip here skips the whole
    // class, so a build without the program does not count as a failure.
    void initTestCase() {
        _programa = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tivore-tool"));
        if (!QFileInfo(_programa).isExecutable())
            QSKIP("tivore-tool is not built");
    }

    // The ProgramData folder exists but is empty, so there is no record to load. The run must
    // still create its log, and the log is opened without text mode so that the \r\n line ends are
    // compared as written.
    void sem_agendamento_termina_com_1() {
        const QString pd = _raiz.filePath(QStringLiteral("pd%1").arg(++_n));
        QDir().mkpath(pd);
        QByteArray erro;
        QCOMPARE(executar(pd, {QStringLiteral("--backup-agendado")}, &erro), 1);
        QFile log(QDir(pd).filePath(QStringLiteral("RurOzezeVuviv/log_backup_agendado.txt")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray texto = log.readAll();
        QVERIFY(texto.contains("] --- Starting scheduled backup ---\r\n"));
        QVERIFY(texto.contains("] ERROR: no scheduling configuration found.\r\n"));
        // Qt prints these words when a GUI application finds no usable display, so their absence
        // shows that the scheduled run does not get that far. On failure the whole error output is
        // shown.
        QVERIFY2(!erro.contains("platform plugin"), erro.constData());
    }

    void com_agendamento_copia_e_termina_com_0_data() {
        QTest::addColumn<QStringList>("argumentos");
        QTest::newRow("alone") << QStringList{"--backup-agendado"};
        // The switch must be recognised at any position, with unknown arguments around it.
        QTest::newRow("among others") << QStringList{"-x", "--backup-agendado", "more"};
    }
    // The record says "ativo": false and the copy is still expected: once started with the switch,
    // the program does not consult that flag. The destination folder is not created here, so the
    // program has to make it.
    void com_agendamento_copia_e_termina_com_0() {
        QFETCH(QStringList, argumentos);
        const QString caso = _raiz.filePath(QStringLiteral("c%1").arg(++_n));
        const QString pd = QDir(caso).filePath(QStringLiteral("pd"));
        const QString perfil = QDir(caso).filePath(QStringLiteral("perfil"));
        const QString destino = QDir(caso).filePath(QStringLiteral("backups/new"));
        QDir().mkpath(pd);
        gravar(QDir(perfil).filePath(QStringLiteral("Mail/Local Folders/Inbox")),
               "From a@b Sat Jan  1 00:00:00 2000\n\nhi\n");
        gravar(QDir(perfil).filePath(QStringLiteral("parent.lock")), "");
        // Both paths go into one arg() call, which replaces the markers in a single pass, so a
        // "%2" inside the first path would not be taken for a marker.
        gravar(
            QDir(pd).filePath(QStringLiteral("RurOzezeVuviv/agendamento_backup.json")),
            QStringLiteral(
                "{\"perfil_origem\": \"%1\", \"pasta_destino\": \"%2\", \"nome_base\": \"Nightly\", \"ativo\": false}")
                .arg(perfil, destino)
                .toUtf8());
        QCOMPARE(executar(pd, argumentos), 0);
        const QStringList pastas = QDir(destino).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(pastas.size(), 1);
        // Only the prefix is compared, because the rest of the folder name is chosen during the
        // run.
        QVERIFY(pastas[0].startsWith(QStringLiteral("Nightly_")));
        const QString copia = QDir(destino).filePath(pastas[0]);
        QFile inbox(QDir(copia).filePath(QStringLiteral("Mail/Local Folders/Inbox")));
        QVERIFY(inbox.open(QIODevice::ReadOnly));
        QCOMPARE(inbox.readAll(), QByteArray("From a@b Sat Jan  1 00:00:00 2000\n\nhi\n"));
        // The lock file was in the source profile, so its absence shows that it is left out while
        // the mail is copied.
        QVERIFY(!QFileInfo::exists(QDir(copia).filePath(QStringLiteral("parent.lock"))));
        QFile log(QDir(pd).filePath(QStringLiteral("RurOzezeVuviv/log_backup_agendado.txt")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The only file copied is 38 bytes long, which rounds to 0.00 MB.
        QVERIFY(log.readAll().contains("] Scheduled backup completed successfully. Total copied: 0.00 MB in '"));
    }
};

QTEST_GUILESS_MAIN(TstProcessoAgendado)
#include "tst_processo_agendado.moc"
