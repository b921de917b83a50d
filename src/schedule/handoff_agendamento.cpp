/*
 * Hands a scheduled run from one process to another over a local socket, with both ends kept
 * together so that they agree on address, message and answers. The client resolves the address,
 * connects, checks the peer's user, sends the message and collects the answer until it is complete
 * or time runs out. The server first claims the name, then reads the request from a connection and
 * writes the answer back on it. Both ends check the peer's user before exchanging data, and both
 * limit how much they read.
 */
#include "schedule/handoff_agendamento.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
// Well above the 15 bytes of the message, which leaves room for white space around it.
constexpr qint64 MAXIMO_PEDIDO = 256;
constexpr qint64 MAXIMO_RESPOSTA = 4096;
} // namespace

QString nome_servidor_ipc_agendamento() {
    const QString v = qEnvironmentVariable("TIVORE_IPC_AGENDAMENTO").trimmed();
    // A variable that holds only blanks counts as unset.
    return v.isEmpty() ? QString::fromLatin1(NOME_SERVIDOR_IPC_AGENDAMENTO) : v;
}

platform::EnderecoCanal endereco_servidor_ipc_agendamento() {
    return platform::endereco_canal_do_usuario(nome_servidor_ipc_agendamento());
}

RespostaEntrega entregar_backup_agendado_a_janela(const TemposEntrega &tempos) {
    // Starts as SemJanela, so the paths below that set only `motivo` report that no window took
    // the run.
    RespostaEntrega r;
    try {
        const platform::EnderecoCanal endereco = endereco_servidor_ipc_agendamento();
        if (!endereco.ok) {
            r.resultado = ResultadoEntrega::Inseguro;
            r.motivo = QStringLiteral("there is no safe place for the hand-off socket: ") + endereco.erro;
            return r;
        }
        QLocalSocket socket;
        socket.connectToServer(endereco.endereco);
        if (!socket.waitForConnected(tempos.conectar_ms)) {
            r.motivo = QStringLiteral("no window of the program is listening");
            return r;
        }
        // Only a window of this same user may take the run; anybody else's listener is left unanswered.
        const platform::ParDoCanal par =
            platform::par_do_canal(socket.socketDescriptor(), platform::LadoCanal::Cliente);
        if (!par.mesmo_usuario) {
            socket.abort();
            r.resultado = ResultadoEntrega::Inseguro;
            r.motivo = QStringLiteral("the hand-off socket %1 is answered by %2, not by this user")
                           .arg(endereco.endereco, par.descricao);
            return r;
        }
        socket.write(MENSAGEM_IPC_AGENDAMENTO);
        socket.flush();
        socket.waitForBytesWritten(tempos.escrever_ms);

        // The window answers once it has decided; it closes the connection after.
        QByteArray resposta;
        QElapsedTimer relogio;
        relogio.start();
        while (resposta.size() < MAXIMO_RESPOSTA) {
            // Reading comes before the state check, so an answer that arrived just before the
            // window closed the connection is still taken.
            resposta += socket.readAll();
            // An acceptance is complete after one line, a refusal only after two: "RECUSADO" and
            // its line break alone keep the loop waiting for the reason.
            if (resposta.contains('\n') && (resposta.startsWith(RESPOSTA_IPC_ACEITO) || resposta.count('\n') >= 2))
                break;
            if (socket.state() != QLocalSocket::ConnectedState)
                break;
            // One clock covers the whole answer, so an answer that trickles in cannot stretch the
            // wait: after 1200 ms of 5000, the next wait is at most 3800.
            const qint64 resta = tempos.resposta_ms - relogio.elapsed();
            if (resta <= 0 || !socket.waitForReadyRead(int(resta))) {
                resposta += socket.readAll();
                break;
            }
        }
        socket.abort();

        const QString texto = QString::fromUtf8(resposta);
        // The first line is compared as a whole, so a longer word that merely starts with "ACEITO"
        // is not an acceptance. A refusal whose reason never arrived still counts, with an empty
        // `motivo`.
        const QString primeira = texto.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (primeira == QLatin1String(RESPOSTA_IPC_ACEITO)) {
            r.resultado = ResultadoEntrega::Aceito;
        } else if (primeira == QLatin1String(RESPOSTA_IPC_RECUSADO)) {
            r.resultado = ResultadoEntrega::Recusado;
            r.motivo = texto.section(QLatin1Char('\n'), 1, 1).trimmed();
        } else {
            r.motivo = QStringLiteral("the open window did not answer in time");
        }
    } catch (...) {
        // Drops whatever was half set, which puts the result back to SemJanela.
        r = RespostaEntrega();
        r.motivo = QStringLiteral("the hand-off failed unexpectedly");
    }
    return r;
}

bool escutar_servidor_ipc_agendamento(QLocalServer *servidor) {
    const platform::EnderecoCanal endereco = endereco_servidor_ipc_agendamento();
    if (!endereco.ok)
        return false;
    const QString &nome = endereco.endereco;
    // A live window answers a connection: leave its name alone (listening with
    // access options would replace its socket). Only a name nobody answers on
    // is a leftover of a dead process and may be cleared.
    {
        QLocalSocket sonda;
        sonda.connectToServer(nome);
        if (sonda.waitForConnected(300)) {
            sonda.abort();
            return false;
        }
    }
    QLocalServer::removeServer(nome);
    // Has to come before listen, since the access rights are applied when the socket is created.
    servidor->setSocketOptions(QLocalServer::UserAccessOption);
    return servidor->listen(nome);
}

bool ler_pedido_ipc_agendamento(QLocalSocket *socket, int espera_ms) {
    // The peer is checked before any byte is read, so another user's data is never looked at.
    if (!platform::par_do_canal(socket->socketDescriptor(), platform::LadoCanal::Servidor).mesmo_usuario)
        return false;
    QByteArray dados;
    QElapsedTimer relogio;
    relogio.start();
    const QByteArray esperado(MENSAGEM_IPC_AGENDAMENTO);
    while (dados.size() <= MAXIMO_PEDIDO) {
        // Asks for at most one byte over the limit in total, which is enough to recognise an
        // oversized request: with 250 bytes held, it reads up to 7 more.
        dados += socket->read(MAXIMO_PEDIDO + 1 - dados.size());
        // The client sends its 15 bytes and then waits for our answer, so stop
        // reading as soon as the message is complete.
        if (dados.trimmed() == esperado && dados.size() >= esperado.size()) {
            // Waits up to 50 ms more, or less if `espera_ms` is nearly used up, to see whether
            // anything follows. If extra bytes come, the loop reads them and compares again, so
            // "BACKUP_AGENDADO" followed by other text is refused.
            if (!socket->waitForReadyRead(qMin<qint64>(50, qMax<qint64>(0, espera_ms - relogio.elapsed()))))
                break;
            continue;
        }
        const qint64 resta = espera_ms - relogio.elapsed();
        if (resta <= 0 || socket->state() != QLocalSocket::ConnectedState || !socket->waitForReadyRead(int(resta))) {
            dados += socket->read(MAXIMO_PEDIDO + 1 - dados.size());
            break;
        }
    }
    if (dados.size() > MAXIMO_PEDIDO)
        return false;
    const QString texto = QString::fromUtf8(dados).trimmed();
    return texto == QLatin1String(MENSAGEM_IPC_AGENDAMENTO);
}

void responder_pedido_ipc_agendamento(QLocalSocket *socket, bool aceito, const QString &motivo) {
    if (socket->state() == QLocalSocket::ConnectedState) {
        QByteArray resposta =
            aceito ? QByteArray(RESPOSTA_IPC_ACEITO) + '\n' : QByteArray(RESPOSTA_IPC_RECUSADO) + '\n';
        if (!aceito) {
            QString m = motivo;
            // The client takes only the second line as the reason, so line breaks inside it become
            // blanks to keep the answer at exactly two lines.
            m.replace(QLatin1Char('\n'), QLatin1Char(' '));
            resposta += m.trimmed().toUtf8() + '\n';
        }
        socket->write(resposta);
        socket->flush();
        // Gives the answer up to 500 ms to leave before the connection is closed.
        socket->waitForBytesWritten(500);
    }
    socket->disconnectFromServer();
}
