// The hand-off of a scheduled run over the local socket: the client's
// outcomes and their log lines, what the window side accepts as the message,
// clearing a stale socket name without ever taking a live window's name, and
// the socket's place and peers: only this user's.
#include "platform/canal_usuario.h"
#include "schedule/backup_silencioso.h"
#include "schedule/config_agendamento.h"
#include "schedule/handoff_agendamento.h"
#include "schedule/scheduled_run.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// An open window, reduced to its socket: serves one connection on its own
// thread and answers as told.
class JanelaFalsa : public QThread {
public:
    // Calar still reads and accepts the request but never answers it, which differs from a window
    // that is not there at all.
    enum class Modo { Aceitar, Recusar, Calar };
    explicit JanelaFalsa(Modo m, QString motivo = {}) : _modo(m), _motivo(std::move(motivo)) {}
    // Released once the attempt to listen is over, whether it worked or not. A test must acquire
    // it before it reads escutando or connects.
    QSemaphore pronta;
    bool escutando = false;
    // Written by the thread without a lock, so a test reads it only after wait() has returned.
    bool pedido_valido = false;
    QByteArray bruto_recebido;

protected:
    void run() override {
        // The server is created inside run() so that it and its sockets belong to this thread. The
        // thread has no event loop; the blocking waitFor calls do the work.
        QLocalServer servidor;
        escutando = escutar_servidor_ipc_agendamento(&servidor);
        // Comes before the check of escutando, so a failed listen cannot leave the test blocked in
        // acquire().
        pronta.release();
        if (!escutando || !servidor.waitForNewConnection(5000))
            return;
        QLocalSocket *s = servidor.nextPendingConnection();
        pedido_valido = ler_pedido_ipc_agendamento(s, 1000);
        if (!pedido_valido) { // as the window does
            s->abort();
            return;
        }
        if (_modo == Modo::Calar) {
            // The connection is held open without a word for longer than the 300 ms the client
            // allows in janela_muda_conta_como_sem_janela. A shorter pause would close the socket
            // first, and the test would see a disconnect instead of a timeout.
            QThread::msleep(800);
            return;
        }
        responder_pedido_ipc_agendamento(s, _modo == Modo::Aceitar, _motivo);
        // Returning destroys the server and its socket, so the thread gives the client up to a
        // second to read the answer and hang up. The state is checked first because waiting on a
        // socket that is already closed is an error in Qt.
        if (s->state() != QLocalSocket::UnconnectedState)
            s->waitForDisconnected(1000);
    }

private:
    Modo _modo;
    QString _motivo;
};

// The window side of one connection whose client sends raw bytes.
class LeitorDePedido : public QThread {
public:
    QSemaphore pronta;
    bool aceito = false;

protected:
    // A single request is read with a limit of 400 ms, and the verdict goes back as the answer. A
    // client that stays connected but sends nothing is therefore given up after that time, and
    // aceito stays false.
    void run() override {
        QLocalServer servidor;
        escutar_servidor_ipc_agendamento(&servidor);
        pronta.release();
        if (!servidor.waitForNewConnection(5000))
            return;
        QLocalSocket *s = servidor.nextPendingConnection();
        aceito = ler_pedido_ipc_agendamento(s, 400);
        responder_pedido_ipc_agendamento(s, aceito);
    }
};

// The address is worked out anew at each call from the environment and the test overrides in force
// at that moment, so the result changes when a test switches XDG_RUNTIME_DIR, TMPDIR or the socket
// name.
QString caminho_socket() {
    return endereco_servidor_ipc_agendamento().endereco;
}

// A listener at a fixed place of its own (not this user's address), as another user could start one.
class OuvinteAlheio : public QThread {
public:
    explicit OuvinteAlheio(QString caminho) : _caminho(std::move(caminho)) {}
    QSemaphore pronto;
    bool escutando = false;
    // True as soon as anything arrives from the client; a connection alone leaves it false.
    bool recebeu = false;

protected:
    void run() override {
        QLocalServer servidor;
        // A socket file left at this path would make listen() fail. Plain QLocalServer calls are
        // used here, so none of the checks in escutar_servidor_ipc_agendamento() apply to this
        // listener.
        QLocalServer::removeServer(_caminho);
        escutando = servidor.listen(_caminho);
        pronto.release();
        // When the run never connects, the thread ends after 1.5 seconds, which bounds the wait()
        // in the test.
        if (!escutando || !servidor.waitForNewConnection(1500))
            return;
        QLocalSocket *s = servidor.nextPendingConnection();
        recebeu = s->waitForReadyRead(1000);
        if (!recebeu)
            return;
        // The answer of a willing window. A client that did send its request here would take the
        // run as handed over, and the test would fail on both recebeu and entregue.
        s->write("ACEITO\n");
        s->waitForBytesWritten(500);
        s->disconnectFromServer();
    }

private:
    QString _caminho;
};

// The kinds of folder a socket could be placed in. The values travel through the test data as int.
// DeOutroUsuario is not a state on disk: the test makes an ordinary folder and changes the user id
// the program believes it has.
enum class Lugar { Proprio, Aberto, Link, DeOutroUsuario };

// Leaves a socket file that nobody listens on, as a crashed window would.
bool criar_socket_abandonado(const QString &caminho) {
    // Made with raw system calls because a QLocalServer removes its socket file when it closes,
    // and here the file has to stay.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(caminho);
    // sun_path is a fixed array and needs room for the ending zero, so a path exactly as long as
    // the array is refused too. The zero itself comes from the a{} initialisation.
    if (size_t(p.size()) >= sizeof(a.sun_path)) {
        ::close(fd);
        return false;
    }
    memcpy(a.sun_path, p.constData(), size_t(p.size()));
    // bind() creates the file and close() does not remove it. Since listen() is never called,
    // later connections to the path are refused.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0;
    ::close(fd);
    return ok;
}

} // namespace

class TstHandoffAgendamento : public QObject {
    Q_OBJECT
private:
    QTemporaryDir _raiz;
    int _n = 0;
    QString _nome;

private Q_SLOTS:
    void init() {
        // A fresh name for each test and data row keeps the sockets apart from each other, from
        // parallel runs and from a real window of the program. Twelve hex digits keep it short,
        // which matters because socket paths have a small length limit.
        _nome = QStringLiteral("tivore-test-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        qputenv("TIVORE_IPC_AGENDAMENTO", _nome.toUtf8());
        const QString pd = _raiz.filePath(QString::number(++_n));
        QDir().mkpath(pd);
        qputenv("ProgramData", pd.toUtf8());
    }
    // Qt Test runs this after a failed test as well, so a QVERIFY that returns early leaves no
    // override behind. The overrides and the environment go back first; only then does
    // caminho_socket() give the address below the real runtime folder, whose socket file is
    // removed.
    void cleanup() {
        platform::set_par_do_canal_para_testes({});
        platform::set_uid_proprio_para_testes(std::nullopt);
        qputenv("XDG_RUNTIME_DIR", _runtime.toUtf8());
        // qgetenv gives a null array for an unset variable, which is how TMPDIR is removed again
        // instead of being left empty.
        if (_tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", _tmpdir);
        QLocalServer::removeServer(caminho_socket());
    }
    // Runs once, before the first init(), whatever its place in the class, so it sees the values
    // from before any test changed them.
    void initTestCase() {
        _runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        _tmpdir = qgetenv("TMPDIR");
        // The tests need a real runtime folder. A failure here makes Qt Test skip all the test
        // functions.
        QVERIFY(!_runtime.isEmpty());
    }

    void nome_padrao_e_substituivel() {
        QCOMPARE(nome_servidor_ipc_agendamento(), _nome);
        qunsetenv("TIVORE_IPC_AGENDAMENTO");
        QCOMPARE(nome_servidor_ipc_agendamento(), QStringLiteral("TivoreTool_IPC_BackupAgendado"));
        // Without this, cleanup() would work out the address from the default name and remove the
        // socket of a real open window.
        qputenv("TIVORE_IPC_AGENDAMENTO", _nome.toUtf8());
    }

    void sem_janela_roda_sem_janela() {
        QElapsedTimer t;
        t.start();
        QVERIFY(!_tentar_notificar_instancia_aberta_para_backup_agendado());
        // With nobody listening the attempt must end quickly instead of using up a waiting time,
        // because the backup starts only after it.
        QVERIFY(t.elapsed() < 2000);
        // No schedule saved: the windowless run itself answers 1 with its own line.
        QCOMPARE(executar_backup_agendado_silencioso(), 1);
        const QString log = QString::fromUtf8(testsupport_ler(caminho_log_backup_agendado()));
        // The text starts at the bracket closing the line's prefix and ends with the bracket
        // opening the next one, so the check covers the complete line, its CRLF, and that another
        // line follows.
        QVERIFY(log.contains(QStringLiteral("] No window of the program took the scheduled backup (no window of the "
                                            "program is listening); it runs here, without a window.\r\n[")));
        QVERIFY(log.contains(QStringLiteral("ERROR: no scheduling configuration found.")));
    }

    void janela_aceita() {
        JanelaFalsa janela(JanelaFalsa::Modo::Aceitar);
        janela.start();
        janela.pronta.acquire();
        QVERIFY(janela.escutando);
        QVERIFY(_tentar_notificar_instancia_aberta_para_backup_agendado());
        QVERIFY(janela.wait(5000));
        QVERIFY(janela.pedido_valido);
        // Checked with endsWith because after a hand-over this process has nothing more to log.
        QVERIFY(QString::fromUtf8(testsupport_ler(caminho_log_backup_agendado()))
                    .endsWith(QStringLiteral("] The scheduled backup was handed over to the open window of the "
                                             "program, which runs it and shows its result.\r\n")));
        QVERIFY(caminho_socket().startsWith(_runtime + QLatin1Char('/')));
    }

    // A refusal ends the scheduled process with 1 and a log line; no copy is made.
    void janela_recusa() {
        // Real folders and a saved schedule are needed so that only the refusal can stop the copy.
        // Without them the run would return 1 for lack of settings and prove nothing.
        QTemporaryDir perfil, destino;
        ConfigAgendamento c;
        c.definir("perfil_origem", perfil.path());
        c.definir("pasta_destino", destino.path());
        QVERIFY(salvar_config_agendamento(c));
        JanelaFalsa janela(JanelaFalsa::Modo::Recusar, QStringLiteral("a copy is already running in the window."));
        janela.start();
        janela.pronta.acquire();
        // A refusal and a missing window both return false here. The difference is remembered
        // inside the program and shows in the next call of executar_backup_agendado_silencioso(),
        // which returns 1 without starting.
        QVERIFY(!_tentar_notificar_instancia_aberta_para_backup_agendado());
        QVERIFY(janela.wait(5000));
        QCOMPARE(executar_backup_agendado_silencioso(), 1);
        QVERIFY(QDir(destino.path()).isEmpty());
        const QString log = QString::fromUtf8(testsupport_ler(caminho_log_backup_agendado()));
        QVERIFY2(
            log.contains(QStringLiteral("The open window of the program did not take the scheduled backup: a copy is "
                                        "already running in the window.\r\n")),
            qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("--- Starting scheduled backup ---")));
        // The refusal counts once: the next call is an ordinary windowless run.
        QCOMPARE(executar_backup_agendado_silencioso(), 0);
    }

    void janela_muda_conta_como_sem_janela() {
        JanelaFalsa janela(JanelaFalsa::Modo::Calar);
        janela.start();
        janela.pronta.acquire();
        TemposEntrega tempos;
        // Must stay well below the 800 ms for which the silent window holds the connection.
        tempos.resposta_ms = 300;
        // A window that does not answer counts as no window, so the scheduled run goes on to make
        // the backup itself.
        QCOMPARE(entregar_backup_agendado_a_janela(tempos).resultado, ResultadoEntrega::SemJanela);
        QVERIFY(janela.wait(5000));
    }

    // The rows set the rule for the message: blanks and line breaks around it are dropped, and
    // what is left must equal BACKUP_AGENDADO exactly, case included. Two messages fail because
    // the break between them is inside the text.
    void mensagem_exata_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("aceito");
        QTest::newRow("the message") << QByteArray("BACKUP_AGENDADO") << true;
        QTest::newRow("with a line break") << QByteArray("BACKUP_AGENDADO\r\n") << true;
        QTest::newRow("blanks around") << QByteArray("  BACKUP_AGENDADO \t") << true;
        QTest::newRow("lower case") << QByteArray("backup_agendado") << false;
        QTest::newRow("longer word") << QByteArray("BACKUP_AGENDADOS") << false;
        QTest::newRow("two messages") << QByteArray("BACKUP_AGENDADO\nBACKUP_AGENDADO") << false;
        QTest::newRow("nothing sent") << QByteArray() << false;
        QTest::newRow("a flood") << QByteArray(100000, 'A') << false;
    }
    void mensagem_exata() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, aceito);
        LeitorDePedido leitor;
        leitor.start();
        leitor.pronta.acquire();
        QLocalSocket cliente;
        cliente.connectToServer(caminho_socket());
        QVERIFY(cliente.waitForConnected(1000));
        // In the "nothing sent" row the client connects and stays silent, so the reader ends by
        // its own time limit.
        if (!bytes.isEmpty()) {
            cliente.write(bytes);
            // No event loop runs in this test, so this wait is what pushes the buffered bytes into
            // the socket.
            cliente.waitForBytesWritten(1000);
        }
        QVERIFY(leitor.wait(5000));
        QCOMPARE(leitor.aceito, aceito);
    }

    void socket_abandonado_e_limpo() {
        QVERIFY(criar_socket_abandonado(caminho_socket()));
        QVERIFY(QFileInfo::exists(caminho_socket()));
        JanelaFalsa janela(JanelaFalsa::Modo::Aceitar);
        janela.start();
        janela.pronta.acquire();
        // Binding to a path that already exists fails, so listening here shows that the abandoned
        // file was cleared away first.
        QVERIFY(janela.escutando);
        QVERIFY(_tentar_notificar_instancia_aberta_para_backup_agendado());
        QVERIFY(janela.wait(5000));
    }

    // A second window must not take the name of a live one away.
    void janela_viva_nao_perde_o_socket() {
        QLocalServer primeira;
        QVERIFY(escutar_servidor_ipc_agendamento(&primeira));
        {
            // The inner block destroys the second server before the checks go on, so they also
            // cover its destructor, which must not remove the first one's socket file.
            QLocalServer segunda;
            // The first server is not accepting at this moment, but the system completes a
            // connection to a listening socket by itself. The probe therefore finds a live
            // listener even though both servers share this thread.
            QVERIFY(!escutar_servidor_ipc_agendamento(&segunda));
        }
        QVERIFY(primeira.waitForNewConnection(1000)); // the second one's probe
        // Takes the probe out of the queue, so the next waitForNewConnection() can be satisfied
        // only by the client below.
        delete primeira.nextPendingConnection();
        QLocalSocket cliente;
        cliente.connectToServer(caminho_socket());
        QVERIFY(cliente.waitForConnected(1000));
        QVERIFY(primeira.waitForNewConnection(1000));
        QVERIFY(primeira.isListening());
    }

    void socket_so_do_usuario() {
        QLocalServer servidor;
        QVERIFY(escutar_servidor_ipc_agendamento(&servidor));
        QCOMPARE(servidor.socketOptions(), QLocalServer::UserAccessOption);
        const QFileInfo info(servidor.fullServerName());
        QVERIFY(info.exists());
        // The mask leaves just the read and write bits of the group and of others, and none of
        // them may be set.
        QCOMPARE(info.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup |
                                       QFileDevice::WriteGroup),
                 QFileDevice::Permissions());
    }

    // The socket lives in this user's runtime folder; a folder that another user could write into, a link, or
    // one of another user's is never used: the temp folder's own one takes its place, checked the same way.
    void endereco_so_num_lugar_do_usuario_data() {
        QTest::addColumn<int>("runtime");
        QTest::addColumn<int>("reserva");
        QTest::addColumn<QString>("pasta");
        QTest::addColumn<QString>("erro");
        // The table holds plain numbers because the columns are of type int.
        const int p = int(Lugar::Proprio), a = int(Lugar::Aberto), l = int(Lugar::Link), o = int(Lugar::DeOutroUsuario);
        QTest::newRow("the runtime folder") << p << p << "runtime"
                                            << "";
        QTest::newRow("runtime folder open to others") << a << p << "reserva"
                                                       << "";
        QTest::newRow("runtime folder is a link") << l << p << "reserva"
                                                  << "";
        // Both folders have mode 0755, which lets others read but not write, and that is already
        // enough to turn them down. With no place left, the error names the reasons for both.
        QTest::newRow("neither is safe") << a << a << ""
                                         << "is open to other users (mode 0755), and the folder ";
        QTest::newRow("the temp folder's one is a link") << a << l << ""
                                                         << "is a link, not a folder";
        // The runtime column says Proprio, yet this folder is foreign too: the changed user id
        // applies to the whole process.
        QTest::newRow("both belong to another user") << p << o << ""
                                                     << "belongs to another user (user id ";
    }
    void endereco_so_num_lugar_do_usuario() {
        QFETCH(int, runtime);
        QFETCH(int, reserva);
        QFETCH(QString, pasta);
        QFETCH(QString, erro);
        QTemporaryDir d;
        // The link points to an ordinary folder, so the link itself is what gets refused and not
        // its target.
        const QString alvo = d.filePath(QStringLiteral("real"));
        QVERIFY(QDir().mkpath(alvo));
        const auto preparar = [&](const QString &caminho, int lugar) {
            if (lugar == int(Lugar::Link)) {
                QVERIFY(QFile::link(alvo, caminho));
                return;
            }
            QVERIFY(QDir().mkpath(caminho));
            // Qt keeps one hex digit each for owner, current user, group and others, so 0x7755 is
            // mode 0755 on disk. The other branch gives 0700, open to the owner alone.
            QVERIFY(QFile::setPermissions(caminho, lugar == int(Lugar::Aberto)
                                                       ? QFileDevice::Permissions(0x7755)
                                                       : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner));
        };
        const unsigned uid = unsigned(::geteuid());
        const QString pasta_runtime = d.filePath(QStringLiteral("run"));
        const QString tmp = d.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tmp));
        // The fallback is a folder below the temp folder whose name carries the user id, so each
        // user has one of their own.
        const QString pasta_reserva = QDir(tmp).filePath(QStringLiteral("TivoreTool-%1").arg(uid));
        // Giving a folder to another user needs special rights, so this case starts as an ordinary
        // folder and is turned into a foreign one by the changed user id below.
        preparar(pasta_runtime, runtime == int(Lugar::DeOutroUsuario) ? int(Lugar::Proprio) : runtime);
        preparar(pasta_reserva, reserva == int(Lugar::DeOutroUsuario) ? int(Lugar::Proprio) : reserva);
        if (reserva == int(Lugar::DeOutroUsuario)) {
            // This process counts as another user: both folders are someone else's.
            platform::set_uid_proprio_para_testes(uid + 1);
            // The fallback's name follows the user id the program believes in. With a real id of
            // 1000 it looks for TivoreTool-1001, so the folder gets that name while 1000 still
            // owns it; without the rename there would be no foreign folder to find.
            QVERIFY(QFile::rename(pasta_reserva, QDir(tmp).filePath(QStringLiteral("TivoreTool-%1").arg(uid + 1))));
        }
        qputenv("XDG_RUNTIME_DIR", pasta_runtime.toUtf8());
        qputenv("TMPDIR", tmp.toUtf8());
        const platform::EnderecoCanal e = endereco_servidor_ipc_agendamento();
        // An empty pasta in the table means that no address may be given.
        QCOMPARE(e.ok, !pasta.isEmpty());
        if (pasta == QLatin1String("runtime"))
            QCOMPARE(e.endereco, QDir(pasta_runtime).filePath(_nome));
        if (pasta == QLatin1String("reserva"))
            QCOMPARE(e.endereco, QDir(pasta_reserva).filePath(_nome));
        // A row that expects no error has an empty text here, and contains() is true for that with
        // any message.
        QVERIFY2(e.erro.contains(erro), qPrintable(e.erro));
        if (!e.ok) {
            // The window does not listen either, and nothing was made to listen on.
            QLocalServer servidor;
            QVERIFY(!escutar_servidor_ipc_agendamento(&servidor));
        }
    }

    // The scheduled run hands off only to a window of this user at this user's place. Another user's listener
    // (or one at the shared temp folder, where any user may start one) gets nothing; the run makes its backup
    // itself, and the log says why before the backup's own lines.
    void sem_entrega_fora_do_usuario_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("linha");
        // The %1 stands for the socket path, known only at run time and filled in by the test. The
        // connection is made in this row, and the check of the peer is what stops the hand-off.
        QTest::newRow("a listener of another user")
            << "outro usuario"
            << "The scheduled backup was not handed over to a window: the hand-off socket %1 is answered by user id "
               "4321 (process 99), not by this user. It runs here, without a window.";
        // The run does not look in the shared temp folder itself, so this listener is never
        // contacted and the log has the ordinary line for no window.
        QTest::newRow("a listener at the shared temp folder")
            << "temp"
            << "No window of the program took the scheduled backup (no window of the program is listening)";
        QTest::newRow("no safe place for the socket")
            << "sem lugar"
            << "The scheduled backup was not handed over to a window: there is no safe place for the hand-off socket: "
               "the folder ";
    }
    void sem_entrega_fora_do_usuario() {
        QFETCH(QString, caso);
        QFETCH(QString, linha);
        QTemporaryDir perfil, destino, d;
        // Gives the profile one small mail file, so that the backup has something to copy.
        QVERIFY(testsupport::write_file(QDir(perfil.path()).filePath(QStringLiteral("Mail/Local Folders/Inbox")),
                                        "From a@b Sat Jan  1 00:00:00 2000\n\nhi\n"));
        ConfigAgendamento c;
        c.definir("perfil_origem", perfil.path());
        c.definir("pasta_destino", destino.path());
        QVERIFY(salvar_config_agendamento(c));
        // By default the listener sits at exactly the address the run will use, so in the first
        // case only the identity of the peer can turn it away.
        QString lugar = caminho_socket();
        if (caso == QLatin1String("outro usuario")) {
            platform::set_par_do_canal_para_testes([](qintptr, platform::LadoCanal lado) {
                // Only the client's check of the listener fails; the server side accepts. The text
                // given here is what the log line repeats after "is answered by".
                return lado == platform::LadoCanal::Cliente
                           ? platform::ParDoCanal{false, QStringLiteral("user id 4321 (process 99)")}
                           : platform::ParDoCanal{true, QString()};
            });
        } else if (caso == QLatin1String("temp")) {
            lugar = QDir(QDir::tempPath()).filePath(_nome);
        } else {
            const QString aberta = d.filePath(QStringLiteral("run"));
            QVERIFY(QDir().mkpath(aberta));
            // 0x7777 is mode 0777, open to everyone. The fallback folder gets the same mode,
            // because the run would move on to it if just the runtime folder were refused.
            QVERIFY(QFile::setPermissions(aberta, QFileDevice::Permissions(0x7777)));
            QVERIFY(QDir().mkpath(d.filePath(QStringLiteral("tmp/TivoreTool-%1").arg(::geteuid()))));
            QVERIFY(QFile::setPermissions(d.filePath(QStringLiteral("tmp/TivoreTool-%1").arg(::geteuid())),
                                          QFileDevice::Permissions(0x7777)));
            qputenv("XDG_RUNTIME_DIR", aberta.toUtf8());
            qputenv("TMPDIR", d.filePath(QStringLiteral("tmp")).toUtf8());
            // The listener waits where the socket would be if the open folder were accepted, so a
            // run that skipped the check would reach it.
            lugar = QDir(aberta).filePath(_nome);
        }
        OuvinteAlheio ouvinte(lugar);
        ouvinte.start();
        ouvinte.pronto.acquire();
        QVERIFY(ouvinte.escutando);
        const bool entregue = _tentar_notificar_instancia_aberta_para_backup_agendado();
        // Must come before recebeu is read, since the thread writes it without a lock.
        QVERIFY(ouvinte.wait(5000));
        QLocalServer::removeServer(lugar);
        QVERIFY(!entregue);
        // Stricter than entregue being false: even where a connection was made, not one byte of
        // the request may have been sent.
        QVERIFY(!ouvinte.recebeu);
        // Unlike after a refusal by the user's own window, the run goes ahead, returns 0 and
        // leaves one backup folder in the destination.
        QCOMPARE(executar_backup_agendado_silencioso(), 0);
        QCOMPARE(QDir(destino.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        const QString log = QString::fromUtf8(testsupport_ler(caminho_log_backup_agendado()));
        // arg() is called only where a %1 exists, because Qt warns about an argument that has no
        // place to go.
        const qsizetype motivo = log.indexOf(linha.contains(QLatin1String("%1")) ? linha.arg(lugar) : linha);
        QVERIFY2(motivo >= 0, qPrintable(log));
        const qsizetype inicio = log.indexOf(QStringLiteral("--- Starting scheduled backup ---"));
        QVERIFY(motivo < inicio);
        // The search starts at the opening line of the backup. A missing text gives -1, which
        // fails the comparison as well.
        QVERIFY(log.indexOf(QStringLiteral("Scheduled backup completed successfully."), inicio) > inicio);
    }

    // A client of another user is never heard by the window: the run it asks for does not start.
    void janela_nao_ouve_outro_usuario() {
        platform::set_par_do_canal_para_testes([](qintptr, platform::LadoCanal lado) {
            // The reverse of the earlier case: here the window's check of the client fails while
            // the client accepts the window.
            return lado == platform::LadoCanal::Servidor ? platform::ParDoCanal{false, QStringLiteral("user id 4321")}
                                                         : platform::ParDoCanal{true, QString()};
        });
        JanelaFalsa janela(JanelaFalsa::Modo::Aceitar);
        janela.start();
        janela.pronta.acquire();
        QVERIFY(janela.escutando);
        // The window drops the connection without an answer, so to the client it is the same as
        // having no window.
        QCOMPARE(entregar_backup_agendado_a_janela().resultado, ResultadoEntrega::SemJanela);
        QVERIFY(janela.wait(5000));
        QVERIFY(!janela.pedido_valido);
    }

    // Two users of one machine (two runtime folders): each window listens, and each scheduled run reaches its
    // own user's window only.
    void dois_usuarios_duas_entregas() {
        QTemporaryDir a, b;
        // The environment belongs to the whole process, and the window's thread reads it when it
        // starts to listen. The next change must therefore wait until pronta has been acquired, or
        // the first window could end up in the second folder.
        qputenv("XDG_RUNTIME_DIR", a.path().toUtf8());
        JanelaFalsa janela_a(JanelaFalsa::Modo::Aceitar);
        janela_a.start();
        janela_a.pronta.acquire();
        qputenv("XDG_RUNTIME_DIR", b.path().toUtf8());
        JanelaFalsa janela_b(JanelaFalsa::Modo::Aceitar);
        janela_b.start();
        janela_b.pronta.acquire();
        QVERIFY(janela_a.escutando);
        QVERIFY(janela_b.escutando);
        // XDG_RUNTIME_DIR still points to the second folder, so this run must reach janela_b. Both
        // sockets have the same file name and differ only by folder.
        QVERIFY(_tentar_notificar_instancia_aberta_para_backup_agendado());
        QVERIFY(janela_b.wait(5000));
        QVERIFY(janela_b.pedido_valido);
        // The first window is still waiting for its own connection. It does so for at most five
        // seconds, so the steps up to the second hand-off have to fit in that time.
        QVERIFY(!janela_a.isFinished());
        qputenv("XDG_RUNTIME_DIR", a.path().toUtf8());
        QVERIFY(_tentar_notificar_instancia_aberta_para_backup_agendado());
        QVERIFY(janela_a.wait(5000));
        QVERIFY(janela_a.pedido_valido);
    }

private:
    // Filled once by initTestCase() and written back by cleanup() after each test.
    QString _runtime;
    QByteArray _tmpdir;
    // A log that does not exist reads as empty, so checks for a text in it fail, while a check
    // that a text is absent would pass.
    static QByteArray testsupport_ler(const QString &p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// QLocalServer and QLocalSocket need only a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TstHandoffAgendamento)
#include "tst_handoff_agendamento.moc"
