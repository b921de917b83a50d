// The hand-off of a scheduled run over the local socket: the client's three
// outcomes, what the window side accepts as the message, and clearing a stale
// socket name without ever taking a live window's name.
#include "schedule/backup_silencioso.h"
#include "schedule/config_agendamento.h"
#include "schedule/handoff_agendamento.h"
#include "schedule/scheduled_run.h"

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
    enum class Modo { Aceitar, Recusar, Calar };
    explicit JanelaFalsa(Modo m, QString motivo = {}) : _modo(m), _motivo(std::move(motivo)) {}
    QSemaphore pronta;
    bool escutando = false;
    bool pedido_valido = false;
    QByteArray bruto_recebido;

protected:
    void run() override {
        QLocalServer servidor;
        escutando = escutar_servidor_ipc_agendamento(&servidor);
        pronta.release();
        if (!escutando || !servidor.waitForNewConnection(5000))
            return;
        QLocalSocket *s = servidor.nextPendingConnection();
        pedido_valido = ler_pedido_ipc_agendamento(s, 1000);
        if (_modo == Modo::Calar) {
            QThread::msleep(800);
            return;
        }
        responder_pedido_ipc_agendamento(s, _modo == Modo::Aceitar, _motivo);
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

QString caminho_socket(const QString &nome) {
    return QDir(QDir::tempPath()).filePath(nome);
}

// Leaves a socket file that nobody listens on, as a crashed window would.
bool criar_socket_abandonado(const QString &caminho) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(caminho);
    if (size_t(p.size()) >= sizeof(a.sun_path)) {
        ::close(fd);
        return false;
    }
    memcpy(a.sun_path, p.constData(), size_t(p.size()));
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
        _nome = QStringLiteral("tivore-test-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        qputenv("TIVORE_IPC_AGENDAMENTO", _nome.toUtf8());
        const QString pd = _raiz.filePath(QString::number(++_n));
        QDir().mkpath(pd);
        qputenv("ProgramData", pd.toUtf8());
    }
    void cleanup() { QLocalServer::removeServer(_nome); }

    void nome_padrao_e_substituivel() {
        QCOMPARE(nome_servidor_ipc_agendamento(), _nome);
        qunsetenv("TIVORE_IPC_AGENDAMENTO");
        QCOMPARE(nome_servidor_ipc_agendamento(), QStringLiteral("TivoreTool_IPC_BackupAgendado"));
        qputenv("TIVORE_IPC_AGENDAMENTO", _nome.toUtf8());
    }

    void sem_janela_roda_sem_janela() {
        QElapsedTimer t;
        t.start();
        QVERIFY(!_tentar_notificar_instancia_aberta_para_backup_agendado());
        QVERIFY(t.elapsed() < 2000);
        // No schedule saved: the windowless run itself answers 1 with its own line.
        QCOMPARE(executar_backup_agendado_silencioso(), 1);
        const QString log = QString::fromUtf8(testsupport_ler(caminho_log_backup_agendado()));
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
    }

    // A refusal ends the scheduled process with 1 and a log line; no copy is made.
    void janela_recusa() {
        QTemporaryDir perfil, destino;
        ConfigAgendamento c;
        c.definir("perfil_origem", perfil.path());
        c.definir("pasta_destino", destino.path());
        QVERIFY(salvar_config_agendamento(c));
        JanelaFalsa janela(JanelaFalsa::Modo::Recusar, QStringLiteral("a copy is already running in the window."));
        janela.start();
        janela.pronta.acquire();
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
        tempos.resposta_ms = 300;
        QCOMPARE(entregar_backup_agendado_a_janela(tempos).resultado, ResultadoEntrega::SemJanela);
        QVERIFY(janela.wait(5000));
    }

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
        cliente.connectToServer(_nome);
        QVERIFY(cliente.waitForConnected(1000));
        if (!bytes.isEmpty()) {
            cliente.write(bytes);
            cliente.waitForBytesWritten(1000);
        }
        QVERIFY(leitor.wait(5000));
        QCOMPARE(leitor.aceito, aceito);
    }

    void socket_abandonado_e_limpo() {
        QVERIFY(criar_socket_abandonado(caminho_socket(_nome)));
        QVERIFY(QFileInfo::exists(caminho_socket(_nome)));
        JanelaFalsa janela(JanelaFalsa::Modo::Aceitar);
        janela.start();
        janela.pronta.acquire();
        QVERIFY(janela.escutando);
        QVERIFY(_tentar_notificar_instancia_aberta_para_backup_agendado());
        QVERIFY(janela.wait(5000));
    }

    // A second window must not take the name of a live one away.
    void janela_viva_nao_perde_o_socket() {
        QLocalServer primeira;
        QVERIFY(escutar_servidor_ipc_agendamento(&primeira));
        {
            QLocalServer segunda;
            QVERIFY(!escutar_servidor_ipc_agendamento(&segunda));
        }
        QVERIFY(primeira.waitForNewConnection(1000)); // the second one's probe
        delete primeira.nextPendingConnection();
        QLocalSocket cliente;
        cliente.connectToServer(_nome);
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
        QCOMPARE(info.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup |
                                       QFileDevice::WriteGroup),
                 QFileDevice::Permissions());
    }

private:
    static QByteArray testsupport_ler(const QString &p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

QTEST_GUILESS_MAIN(TstHandoffAgendamento)
#include "tst_handoff_agendamento.moc"
