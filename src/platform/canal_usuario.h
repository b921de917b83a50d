#pragma once
// A local socket that only this user can answer: where it lives, and who is at
// the other end of a connection.
//
// Linux: a socket file in the user's runtime folder ($XDG_RUNTIME_DIR; without
// it /run/user/<uid> when that is there; else a folder of the user's own in the
// temp folder, created with mode 0700). Each folder is used only when it is a
// real folder (not a link), owned by this user and closed to everybody else, so
// no other user can put a socket there first. Windows: a pipe name that carries
// the user's SID, and the process at the other end must run as this user (pipe
// names are shared by the whole machine).
#include <QString>
#include <functional>
#include <optional>

namespace platform {

struct EnderecoCanal {
    bool ok = false;
    QString endereco; // the full name to listen on or connect to
    QString erro;     // why there is none, as a sentence
};

// Where `nome` lives for this user. Creates the temp-folder fallback when it is needed.
EnderecoCanal endereco_canal_do_usuario(const QString &nome);

enum class LadoCanal { Cliente, Servidor };

struct ParDoCanal {
    bool mesmo_usuario = false;
    QString descricao; // who the other end is, for a log line
};

// The other end of a connected local socket (`descritor` is QLocalSocket::socketDescriptor());
// `lado` is the end this process holds. Unknown counts as another user.
ParDoCanal par_do_canal(qintptr descritor, LadoCanal lado);

// Tests: the answer of par_do_canal (empty: the system's own again).
void set_par_do_canal_para_testes(std::function<ParDoCanal(qintptr, LadoCanal)> resposta);
// Tests: the user id this process counts as its own (nothing: the real one). Linux only.
void set_uid_proprio_para_testes(std::optional<unsigned> uid);

} // namespace platform
