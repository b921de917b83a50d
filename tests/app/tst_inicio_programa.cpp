// The real executable's start-up modes.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TstInicioPrograma : public QObject {
    Q_OBJECT
    QString _exe;

    QProcessEnvironment ambiente_sem_tela(const QString &dados) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(v));
        env.insert(QStringLiteral("ProgramData"), dados);
        env.insert(QStringLiteral("APPDATA"), dados);
        env.insert(QStringLiteral("HOME"), dados);
        // A socket name of our own, so no window of the program that a person has open answers.
        env.insert(QStringLiteral("TIVORE_IPC_AGENDAMENTO"),
                   QStringLiteral("tivore_test_%1").arg(QCoreApplication::applicationPid()));
        return env;
    }

private Q_SLOTS:
    void initTestCase() {
        _exe = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../tivore-tool"));
        QVERIFY2(QFileInfo(_exe).isExecutable(), qPrintable("build tivore-tool first: " + _exe));
    }

    // With no saved schedule the scheduled start ends with 1, without any display to open a window on.
    void agendado_sem_agendamento_termina_com_1_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("switch alone") << QStringList{"--backup-agendado"};
        QTest::newRow("switch among others") << QStringList{"-x", "--backup-agendado", "y"};
    }
    void agendado_sem_agendamento_termina_com_1() {
        QFETCH(QStringList, args);
        QTemporaryDir dados;
        QProcess p;
        p.setProcessEnvironment(ambiente_sem_tela(dados.path()));
        QElapsedTimer t;
        t.start();
        p.start(_exe, args);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(t.elapsed() < 15000);
    }

    // Without the switch the window mode needs a display: the same environment fails differently,
    // which shows the test above really exercised the windowless path.
    void sem_a_opcao_tenta_abrir_janela() {
        QTemporaryDir dados;
        QProcess p;
        QProcessEnvironment env = ambiente_sem_tela(dados.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        p.setProcessEnvironment(env);
        p.start(_exe, {QStringLiteral("--BACKUP-AGENDADO")});
        QVERIFY(p.waitForFinished(20000));
        QVERIFY(p.exitStatus() == QProcess::CrashExit || p.exitCode() != 1);
        QVERIFY(p.readAllStandardError().contains("no-such-platform"));
    }
};

QTEST_GUILESS_MAIN(TstInicioPrograma)
#include "tst_inicio_programa.moc"
