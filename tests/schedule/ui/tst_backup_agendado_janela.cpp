// A scheduled run handed to the open window: the window answers, runs the copy
// under its notice, refuses a second trigger meanwhile, and the notice's
// "Cancel Backup" stops the copy and removes only the folder it made.
#include "app/ui/tarvelin_app.h"
#include "backup/ui/copia_na_janela.h"
#include "base/ui/area_log.h"
#include "base/ui/dialogos.h"
#include "platform/file_copier.h"
#include "schedule/backup_silencioso.h"
#include "schedule/config_agendamento.h"
#include "schedule/handoff_agendamento.h"
#include "schedule/ui/aviso_backup_agendado_dialog.h"
#include "schedule/ui/pagina_agendamento.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QUuid>
#include <QtTest>
#include <atomic>
#include <memory>

namespace {

// Creates the missing parent folders first, so nested names such as "Mail/Local Folders/Inbox"
// work in an empty directory. Truncate replaces earlier content, and the data reaches the disk
// when f is destroyed on return.
void gravar(const QString &p, const QByteArray &b) {
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    // On failure QVERIFY returns from this helper only: the test is marked as failed, but the
    // caller carries on with its next statement.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

// The scheduled process's side, on its own thread so that the window's event loop keeps running.
class Gatilho : public QThread {
public:
    // Written by the worker thread, so read it only after wait() has returned.
    RespostaEntrega resposta;
    QByteArray bruto;
    bool usar_bruto = false;

protected:
    // Uses blocking calls throughout, which is why it needs no event loop of its own. The default
    // path goes through the program's own hand-over function; usar_bruto sends the bytes as they
    // are, to try messages that function would not send.
    void run() override {
        if (!usar_bruto) {
            resposta = entregar_backup_agendado_a_janela();
            return;
        }
        // Created inside run() so that the socket belongs to the worker thread and not to the
        // thread that owns the Gatilho object.
        QLocalSocket s;
        s.connectToServer(endereco_servidor_ipc_agendamento().endereco);
        if (s.waitForConnected(1000)) {
            s.write(bruto);
            s.waitForBytesWritten(500);
            // Keeps the connection open for up to two seconds so the window can answer. The reply
            // is not stored; callers judge the outcome by what the window logged.
            s.waitForReadyRead(2000);
            s.abort();
        }
    }
};

// Slows every file down so that a copy is still running when the test looks.
class CopiadorLento : public platform::FileCopier {
public:
    // Atomic because a test may change it while a copy is reading it, as when the delay drops from
    // 1500 to 0 in mid-copy. At 250 ms, the four files written by init() take at least a second
    // when copied one after the other.
    std::atomic_int atraso_ms{250};
    platform::ResultadoCopiaArquivo copiar(const QString &origem, const QString &destino) override {
        QThread::msleep(ulong(atraso_ms.load()));
        return platform::copiar_arquivo_nativo(origem, destino);
    }
};

// Builds the window with its IPC server on and the welcome, update check and profile search off.
// Call it after init() has set the environment and after the schedule is saved, as the tests here
// do.
std::unique_ptr<TarvelinApp> nova_janela() {
    OpcoesTarvelinApp o;
    o.mostrar_boas_vindas = false;
    o.verificar_atualizacao = false;
    o.buscar_perfis = false;
    o.iniciar_servidor_ipc = true;
    return std::make_unique<TarvelinApp>(o);
}

} // namespace

// Each test saves a schedule, opens a window, fires a trigger from another thread or process and
// then inspects the window's log, notice and copy state, and the destination folder. The window
// lives in the test thread, so waits must keep processing events or it could not answer.
class TstBackupAgendadoJanela : public QObject {
    Q_OBJECT
private:
    // One temporary tree serves the whole run; the counter _n gives every test its own numbered
    // subfolder in it.
    QTemporaryDir _raiz;
    int _n = 0;
    QString _perfil, _destino;
    // A member, so it outlives the window that a test holds locally and stays valid until
    // cleanup() unregisters it.
    CopiadorLento _copiador;

    // With _n at 2, caso("perfil") gives "<root>/2/perfil". It only builds the path and creates
    // nothing.
    QString caso(const QString &nome) const { return QDir(_raiz.filePath(QString::number(_n))).filePath(nome); }
    void salvar_agendamento() {
        ConfigAgendamento c;
        c.definir("perfil_origem", _perfil);
        c.definir("pasta_destino", _destino);
        c.definir("nome_base", QStringLiteral("Sched"));
        QVERIFY(salvar_config_agendamento(c));
    }
    // Fires one trigger and returns the answer the scheduled side received. The window handles the
    // request while this function waits.
    RespostaEntrega disparar() {
        Gatilho g;
        g.start();
        // The macro contains a plain return, which would not compile in a function that returns a
        // value; the void lambda takes it in. While it polls, it processes events, and that lets
        // the window reply.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(g.isFinished(), 10000); }();
        // Destroying a QThread that is still running aborts the program, so the thread is joined
        // before g goes out of scope. It also makes reading resposta correct.
        g.wait();
        return g.resposta;
    }
    // Sorted by name so that two snapshots can be compared directly. A destination that does not
    // exist yet gives an empty list.
    QStringList pastas_no_destino() const {
        return QDir(_destino).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so rows do not
    // share folders or an address either.
    void init() {
        ++_n;
        // A fresh name, "tivore-ui-" plus 12 hex digits, for each test. It is set in this
        // process's environment, so the child processes started further down inherit it along with
        // ProgramData.
        qputenv("TIVORE_IPC_AGENDAMENTO",
                QStringLiteral("tivore-ui-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12)).toUtf8());
        const QString pd = caso(QStringLiteral("ProgramData"));
        QDir().mkpath(pd);
        qputenv("ProgramData", pd.toUtf8());
        _perfil = caso(QStringLiteral("perfil"));
        _destino = caso(QStringLiteral("dest"));
        // Each file's content includes its own relative path, so a copy that landed under the
        // wrong name would show up in a comparison.
        for (const char *nome : {"prefs.js", "Mail/Local Folders/Inbox", "Mail/Local Folders/Sent", "ImapMail/x/INBOX"})
            gravar(QDir(_perfil).filePath(QString::fromLatin1(nome)), QByteArray("content of ") + nome);
        // Set again each time because segundo_processo_durante_a_copia_termina_com_1 changes it.
        _copiador.atraso_ms = 250;
        platform::set_file_copier_para_testes(&_copiador);
    }
    // Runs after a failed test too, so the pointer to the slow copier is not left registered.
    void cleanup() { platform::set_file_copier_para_testes(nullptr); }

    void janela_aceita_e_copia() {
        salvar_agendamento();
        dialogos::RoteiroDialogos roteiro; // the end-of-backup report answers by itself
        auto j = nova_janela();
        QVERIFY(j->pagina_agendamento()->ipc_server_agendamento() &&
                j->pagina_agendamento()->ipc_server_agendamento()->isListening());
        const RespostaEntrega r = disparar();
        QCOMPARE(r.resultado, ResultadoEntrega::Aceito);
        QVERIFY(j->log_area()->toPlainText().contains(
            QStringLiteral("⏳ [SCHEDULE] Right now I'm running the backup that was scheduled earlier...")));
        // Checked straight after the trigger returns, while the slowed copy still runs; the notice
        // is expected to be gone once it ends.
        QVERIFY(j->pagina_agendamento()->aviso_backup_agendado());
        QVERIFY(j->pagina_agendamento()->aviso_backup_agendado()->isVisible());
        QCOMPARE(j->pagina_agendamento()->aviso_backup_agendado()->windowTitle(), QStringLiteral("Scheduled Backup"));
        QVERIFY(j->pagina_agendamento()->aviso_backup_agendado()->windowFlags() & Qt::WindowStaysOnTopHint);
        // A modal notice would block the rest of the window, including its stop button, during the
        // copy.
        QVERIFY(!j->pagina_agendamento()->aviso_backup_agendado()->isModal());
        QCOMPARE(j->copia_na_janela()->current_action(), QStringLiteral("backup"));
        QCOMPARE(j->copia_na_janela()->active_source_path(), _perfil);
        QVERIFY(j->btn_stop()->isEnabled());

        // A second trigger during the copy is refused, and says so in the log.
        const RespostaEntrega segunda = disparar();
        QCOMPARE(segunda.resultado, ResultadoEntrega::Recusado);
        QVERIFY(!segunda.motivo.isEmpty());
        QVERIFY(j->log_area()->toPlainText().contains(QStringLiteral(
            "[SCHEDULE] The automatic backup was triggered just now, but there is already a copy in progress -- "
            "this trigger was ignored.")));

        // Polls with events running, since the window needs its event loop to finish the copy and
        // update its state.
        QTRY_VERIFY_WITH_TIMEOUT(!j->copia_na_janela()->copia_em_andamento(), 15000);
        QVERIFY(!j->pagina_agendamento()->aviso_backup_agendado());
        const QStringList pastas = pastas_no_destino();
        // Exactly one folder also shows that the refused second trigger created nothing.
        QCOMPARE(pastas.size(), 1);
        QVERIFY(pastas[0].startsWith(QStringLiteral("Sched_")));
        // The window may hold the path with native separators, while QDir::filePath joins with
        // forward slashes; both sides must use the same form.
        QCOMPARE(QDir(_destino).filePath(pastas[0]),
                 QDir::fromNativeSeparators(j->copia_na_janela()->active_full_target_path()));
        QFile copia(QDir(_destino).filePath(pastas[0] + QStringLiteral("/Mail/Local Folders/Sent")));
        QVERIFY(copia.open(QIODevice::ReadOnly));
        QCOMPARE(copia.readAll(), QByteArray("content of Mail/Local Folders/Sent"));
    }

    void cancelar_pelo_aviso_remove_so_a_pasta_da_execucao() {
        salvar_agendamento();
        // Folders of earlier runs in this minute and the next: the run takes a name of its own.
        const QDateTime agora = QDateTime::currentDateTime();
        // If the clock reads 10:15 here, folders for 10:15 and 10:16 are made, so the name is
        // already taken even when the minute turns before the run starts.
        for (const QDateTime &m : {agora, agora.addSecs(60)})
            gravar(QDir(_destino).filePath(nome_pasta_backup_agendado(QStringLiteral("Sched"), m) +
                                           QStringLiteral("/old")),
                   "keep");
        const QStringList antes = pastas_no_destino();
        dialogos::RoteiroDialogos roteiro;
        auto j = nova_janela();
        QCOMPARE(disparar().resultado, ResultadoEntrega::Aceito);
        // Read while the copy is active, so that the later checks know which folder has to
        // disappear.
        const QString alvo = j->copia_na_janela()->active_full_target_path();
        QVERIFY(!antes.contains(QFileInfo(alvo).fileName()));
        auto *cancelar = j->pagina_agendamento()->aviso_backup_agendado()->findChild<QPushButton *>(
            QStringLiteral("btn_cancelar_aviso"));
        QVERIFY(cancelar);
        QCOMPARE(cancelar->text(), QStringLiteral("Cancel Backup"));
        // click() emits its signal synchronously, so the log line can be checked on the next
        // statement without waiting.
        cancelar->click();
        QVERIFY(j->log_area()->toPlainText().contains(
            QStringLiteral("[SCHEDULE] Automatic backup CANCELLED by the user through the notice.")));
        QTRY_VERIFY_WITH_TIMEOUT(!j->copia_na_janela()->copia_em_andamento(), 15000);
        // Waited for separately, because the folder may still be disappearing after the window
        // stops reporting a copy.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(alvo), 15000);
        // Equality with the earlier snapshot covers both directions: the new folder is gone and
        // the two old ones remain. The loop then checks that their contents survived.
        QCOMPARE(pastas_no_destino(), antes);
        for (const QString &p : antes) {
            QFile f(QDir(_destino).filePath(p + QStringLiteral("/old")));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("keep"));
        }
    }

    void ok_do_aviso_so_fecha() {
        salvar_agendamento();
        dialogos::RoteiroDialogos roteiro;
        auto j = nova_janela();
        QCOMPARE(disparar().resultado, ResultadoEntrega::Aceito);
        auto *ok =
            j->pagina_agendamento()->aviso_backup_agendado()->findChild<QPushButton *>(QStringLiteral("btn_ok_aviso"));
        QVERIFY(ok);
        ok->click();
        // Accepts either outcome of closing: the page drops its pointer to the notice, or keeps it
        // with the dialog hidden.
        QTRY_VERIFY(!j->pagina_agendamento()->aviso_backup_agendado() ||
                    !j->pagina_agendamento()->aviso_backup_agendado()->isVisible());
        // Depends on the copier's delay: without it the copy could be over by now, and the check
        // could not tell closing the notice from cancelling.
        QVERIFY(j->copia_na_janela()->copia_em_andamento());
        QVERIFY(!j->log_area()->toPlainText().contains(QStringLiteral("CANCELLED")));
        QTRY_VERIFY_WITH_TIMEOUT(!j->copia_na_janela()->copia_em_andamento(), 15000);
        QCOMPARE(pastas_no_destino().size(), 1);
    }

    void aviso_esc_fecha_sem_cancelar() {
        QWidget pai;
        // Tested without the application window. The parent on the stack owns the dialog and
        // deletes it at the end of the test.
        auto *aviso = new AvisoBackupAgendadoDialog(&pai);
        QSignalSpy cancelou(aviso, &AvisoBackupAgendadoDialog::cancelar_solicitado);
        aviso->show();
        QTest::keyClick(aviso, Qt::Key_Escape);
        QVERIFY(!aviso->isVisible());
        QCOMPARE(cancelou.count(), 0);
        // Showing the same object again relies on Esc hiding the dialog without deleting it. The
        // cancel button must then emit the signal exactly once and close the dialog as well.
        aviso->show();
        aviso->findChild<QPushButton *>(QStringLiteral("btn_cancelar_aviso"))->click();
        QCOMPARE(cancelou.count(), 1);
        QVERIFY(!aviso->isVisible());
        QCOMPARE(aviso->width(), 380);
        QVERIFY(!(aviso->windowFlags() & Qt::WindowCloseButtonHint));
    }

    void recusas_da_janela_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("linha"); // empty: no line in the log
        QTest::newRow("no schedule") << "none"
                                     << "";
        // The expected text ends in a colon and a space because it is matched as a part of the
        // line; what follows it is not checked.
        QTest::newRow("source missing")
            << "source"
            << "[SCHEDULE] ERROR: the source profile of the scheduled backup was not found on disk: ";
        QTest::newRow("no destination")
            << "destination"
            << "[SCHEDULE] ERROR: the destination folder of the scheduled backup is not configured.";
    }
    // Within this function the fetched string caso hides the member function of the same name.
    void recusas_da_janela() {
        QFETCH(QString, caso);
        QFETCH(QString, linha);
        if (caso != QLatin1String("none")) {
            ConfigAgendamento c;
            // The "-gone" path is one that init() did not create, so the schedule is complete but
            // its source does not exist.
            c.definir("perfil_origem", caso == QLatin1String("source") ? _perfil + QStringLiteral("-gone") : _perfil);
            if (caso != QLatin1String("destination"))
                c.definir("pasta_destino", _destino);
            QVERIFY(salvar_config_agendamento(c));
        }
        auto j = nova_janela();
        // Building the window may log lines of its own. Only the text added after this snapshot is
        // judged, which lets the "no schedule" row demand that nothing was added.
        const QString log_antes = j->log_area()->toPlainText();
        const RespostaEntrega r = disparar();
        QCOMPARE(r.resultado, ResultadoEntrega::Recusado);
        QVERIFY(!j->copia_na_janela()->copia_em_andamento());
        QVERIFY(!j->pagina_agendamento()->aviso_backup_agendado());
        const QString novo = j->log_area()->toPlainText().mid(log_antes.size());
        if (linha.isEmpty())
            QCOMPARE(novo.trimmed(), QString());
        else
            QVERIFY2(novo.contains(linha), qPrintable(novo));
        // init() only computes the destination path, so after a refusal the folder may be absent
        // or, if present, must be empty.
        QVERIFY(!QFileInfo::exists(_destino) || pastas_no_destino().isEmpty());
    }

    void outra_mensagem_e_ignorada_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("inicia");
        QTest::newRow("exact") << QByteArray("BACKUP_AGENDADO") << true;
        // A trailing line break is tolerated, while the lower-case row shows that the comparison
        // is case-sensitive.
        QTest::newRow("line break") << QByteArray("BACKUP_AGENDADO\n") << true;
        QTest::newRow("lower case") << QByteArray("backup_agendado") << false;
        QTest::newRow("other word") << QByteArray("HELLO") << false;
    }
    void outra_mensagem_e_ignorada() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, inicia);
        salvar_agendamento();
        dialogos::RoteiroDialogos roteiro;
        auto j = nova_janela();
        Gatilho g;
        g.usar_bruto = true;
        g.bruto = bytes;
        g.start();
        // The sender may stay connected for its full two-second wait when no answer comes, so the
        // limit has to be well above that.
        QTRY_VERIFY_WITH_TIMEOUT(g.isFinished(), 10000);
        QCOMPARE(j->log_area()->toPlainText().contains(QStringLiteral("⏳ [SCHEDULE]")), inicia);
        // For the rows that start a copy, lets it finish before the window is destroyed; for the
        // others it passes at once.
        QTRY_VERIFY_WITH_TIMEOUT(!j->copia_na_janela()->copia_em_andamento(), 15000);
    }

    // A scheduled process that stopped waiting for the answer (the window was busy) runs the backup itself:
    // the request it left behind must not start a second copy in the window.
    void pedido_de_quem_desistiu_nao_copia() {
        salvar_agendamento();
        dialogos::RoteiroDialogos roteiro;
        auto j = nova_janela();
        QVERIFY(j->pagina_agendamento()->ipc_server_agendamento());
        // The window's own handler is connected first, so once the spy has seen the
        // connection the handler has run to its end.
        QSignalSpy conexoes(j->pagina_agendamento()->ipc_server_agendamento(), &QLocalServer::newConnection);
        {
            QLocalSocket cliente;
            // The client runs in the test thread with blocking waits only, so the window's handler
            // cannot run in between. Connecting still succeeds because the listening server queues
            // the connection.
            cliente.connectToServer(endereco_servidor_ipc_agendamento().endereco);
            QVERIFY(cliente.waitForConnected(1000));
            cliente.write(MENSAGEM_IPC_AGENDAMENTO);
            QVERIFY(cliente.waitForBytesWritten(1000));
            // Drops the connection before the window has looked at it, which reproduces a sender
            // that gave up.
            cliente.abort();
        }
        // Only now does the window's event loop get to the connection.
        QTRY_COMPARE_WITH_TIMEOUT(conexoes.count(), 1, 10000);
        // Gives anything the handler may have queued a chance to run, so that the checks for
        // "nothing happened" do not pass too early.
        QCoreApplication::processEvents();
        QVERIFY(!j->log_area()->toPlainText().contains(QStringLiteral("[SCHEDULE]")));
        QVERIFY(!j->copia_na_janela()->copia_em_andamento());
        QVERIFY(!j->pagina_agendamento()->aviso_backup_agendado());
        QVERIFY(!QFileInfo::exists(_destino) || pastas_no_destino().isEmpty());
    }

    // A second scheduled process while the window copies: refused, exit code 1, a line in the scheduled log, no copy.
    void segundo_processo_durante_a_copia_termina_com_1() {
        const QString programa =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tivore-tool"));
        if (!QFileInfo(programa).isExecutable())
            QSKIP("tivore-tool is not built");
        salvar_agendamento();
        // Four files at 1500 ms take at least six seconds one after the other, leaving time for
        // the child process to start, be refused and exit during the copy.
        _copiador.atraso_ms = 1500;
        dialogos::RoteiroDialogos roteiro;
        auto j = nova_janela();
        QCOMPARE(disparar().resultado, ResultadoEntrega::Aceito);
        QProcess p;
        // Taken from the current environment, so it carries the IPC name and ProgramData set by
        // init(); without them the child would not share this test's address and folders.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(programa, {QStringLiteral("--backup-agendado")});
        QVERIFY(p.waitForStarted(5000));
        // QProcess::waitForFinished would block the event loop, and the window could then not
        // answer the child.
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 15000);
        QCOMPARE(p.exitCode(), 1);
        // Confirms that the refusal really came during a copy and not after it had ended.
        QVERIFY(j->copia_na_janela()->copia_em_andamento());
        QFile log(caminho_log_backup_agendado());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray texto = log.readAll();
        QVERIFY2(
            texto.contains("] The open window of the program did not take the scheduled backup: a copy is already in "
                           "progress"),
            texto.constData());
        // This line in the log would mean that the refused process had started a backup of its
        // own.
        QVERIFY(!texto.contains("--- Starting scheduled backup ---"));
        // Files not yet started are copied without delay, so the test need not sit through the
        // rest; a sleep already begun still runs out.
        _copiador.atraso_ms = 0;
        QTRY_VERIFY_WITH_TIMEOUT(!j->copia_na_janela()->copia_em_andamento(), 15000);
        QCOMPARE(pastas_no_destino().size(), 1);
    }

    // The real program started by the Task Scheduler, with no display: it hands the run to this window.
    void processo_agendado_entrega_a_janela() {
        const QString programa =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tivore-tool"));
        if (!QFileInfo(programa).isExecutable())
            QSKIP("tivore-tool is not built");
        salvar_agendamento();
        dialogos::RoteiroDialogos roteiro;
        auto j = nova_janela();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(programa, {QStringLiteral("--backup-agendado")});
        QVERIFY(p.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 15000);
        // An exit code has no meaning after a crash, so the normal exit is established first.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(j->log_area()->toPlainText().contains(QStringLiteral("⏳ [SCHEDULE]")));
        QTRY_VERIFY_WITH_TIMEOUT(!j->copia_na_janela()->copia_em_andamento(), 15000);
        QCOMPARE(pastas_no_destino().size(), 1);
        QFile log(caminho_log_backup_agendado());
        // A log that is missing or cannot be opened is accepted here; one that can be read must
        // not show a backup started by the process itself. Together with the single folder above,
        // this shows that only the window copied.
        QVERIFY(!log.exists() || !log.open(QIODevice::ReadOnly) ||
                !log.readAll().contains("--- Starting scheduled backup ---"));
    }
};

// Supplies main(), creates the application object and runs the private slots. Because the Q_OBJECT
// class is defined in a .cpp file, the generated .moc has to be included after it.
QTEST_MAIN(TstBackupAgendadoJanela)
#include "tst_backup_agendado_janela.moc"
