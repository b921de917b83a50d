#pragma once
// The hand-off of a scheduled run to an open window over a local socket.
//
// The scheduled process connects, sends "BACKUP_AGENDADO" and waits for the
// window's answer: "ACEITO" (the window runs the copy) or "RECUSADO" followed
// by a line with the reason (a copy is running, no schedule, ...). The socket
// lives where only this user can create it (platform/canal_usuario.h), and each
// side talks only to a peer of the same user: another user's listener never
// takes a scheduled run away, and another user's client never starts one.
// Anything but the exact message is dropped.
#include "platform/canal_usuario.h"

#include <QByteArray>
#include <QString>

class QLocalServer;
class QLocalSocket;

inline constexpr const char *NOME_SERVIDOR_IPC_AGENDAMENTO = "TivoreTool_IPC_BackupAgendado";
inline constexpr const char *MENSAGEM_IPC_AGENDAMENTO = "BACKUP_AGENDADO";
inline constexpr const char *RESPOSTA_IPC_ACEITO = "ACEITO";
inline constexpr const char *RESPOSTA_IPC_RECUSADO = "RECUSADO";

// The socket's base name: NOME_SERVIDOR_IPC_AGENDAMENTO unless the environment
// variable TIVORE_IPC_AGENDAMENTO names another (tests run side by side).
QString nome_servidor_ipc_agendamento();

// The full address of that name in this user's own place (a socket path on
// Linux, a pipe name on Windows), or why there is none.
platform::EnderecoCanal endereco_servidor_ipc_agendamento();

enum class ResultadoEntrega {
    SemJanela, // nobody listening or no answer in time: run windowless; `motivo` says which
    Aceito,    // the window runs the copy
    Recusado,  // the window refused; `motivo` says why
    Inseguro,  // no safe place for the socket, or another user's listener: `motivo` says which
};

struct RespostaEntrega {
    ResultadoEntrega resultado = ResultadoEntrega::SemJanela;
    QString motivo;
};

struct TemposEntrega {
    int conectar_ms = 500;
    int escrever_ms = 500;
    int resposta_ms = 5000;
};

// Client side. Needs a QCoreApplication (the caller makes one when needed).
RespostaEntrega entregar_backup_agendado_a_janela(const TemposEntrega &tempos = TemposEntrega());

// Server side, widget-free parts.
// Listens on this user's address, allowing only this user. A name left by a
// dead process is cleared first; a name that a live window answers on is left
// alone (and this server then does not listen). True when listening.
bool escutar_servidor_ipc_agendamento(QLocalServer *servidor);

// Waits at most `espera_ms` for data and tells whether the connection sent the
// message (white space around it is tolerated, nothing else). A peer of
// another user is never heard.
bool ler_pedido_ipc_agendamento(QLocalSocket *socket, int espera_ms = 1000);

// Writes the answer and closes the connection.
void responder_pedido_ipc_agendamento(QLocalSocket *socket, bool aceito, const QString &motivo = QString());
