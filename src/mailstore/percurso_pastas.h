#pragma once
// How every reader and writer walks the folders of a profile, the way
// Thunderbird reads them: a link is followed wherever it points (mail moved to
// another disk and linked back is the user's mail), each real file and folder
// is met once by device and inode, a link that leads back to a folder already
// met is stopped with one log line, and a link that leads nowhere is reported.
// A link that leads out of the profile's mail is never followed: to the root of
// the file system, the home folder or a folder above it, the profile's own
// folder or one above it, or into another profile (a folder with its own
// prefs.js); it is skipped with one log line. The program's own temporary files
// are never listed: they are not mail.
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace mailstore {

// The entries of one folder, names only, in the order the file system lists them.
struct ListagemPastaPerfil {
    bool ok = false;
    QString erro;
    QStringList arquivos;    // regular files, and links to them
    QStringList pastas;      // folders, and links to them
    QStringList pendentes;   // links that lead nowhere (dangling or looping)
    QStringList especiais;   // pipes, sockets and devices, also behind a link: never opened
    QSet<QString> links;     // the names of `arquivos` and `pastas` that are links
    QStringList temporarios; // the program's own left-overs: skipped, never mail
};

// Lists `pasta` (through platform::listar_pasta, so test seams apply) with its
// links resolved.
ListagemPastaPerfil listar_pasta_perfil(const QString &pasta);

// The real files and folders met in one walk, by device and inode.
class VisitasPorIdentidade {
public:
    // True the first time the file or folder behind `caminho` is offered. A path
    // whose identity cannot be read is told apart by its text.
    bool primeira_vez(const QString &caminho);
    // True when the file or folder behind `caminho` was offered before.
    bool ja_visto(const QString &caminho) const;

private:
    QSet<std::pair<quint64, quint64>> _ids;
    QSet<QString> _sem_identidade;
};

// Which links a walk of one profile follows (see the top of this file).
class FronteiraPerfil {
public:
    // `perfil`: the profile folder (raiz_perfil_de of the walk's root).
    explicit FronteiraPerfil(const QString &perfil);
    // The log line for the link `caminho` when it leads out of the profile's
    // mail; empty when it is followed. A path that is not a link is never out.
    QString fora(const QString &caminho) const;

private:
    QString _perfil; // links resolved
    QString _casa;   // the home folder, links resolved
};

// The log line for a link that leads back to a folder already read.
QString linha_laco_link(const QString &caminho);
// The log line for a link that leads nowhere.
QString linha_link_pendente(const QString &caminho);

// Text after ": " for a folder that could not be listed / an entry never opened.
inline const QString MOTIVO_PASTA_NAO_LISTADA = QStringLiteral("the folder could not be listed");
inline const QString MOTIVO_NAO_ARQUIVO_REGULAR = QStringLiteral("not a regular file (skipped)");
inline const QString MOTIVO_LINK_PENDENTE = QStringLiteral("a link that leads nowhere (skipped)");

enum class OrdemPercurso {
    Sistema,     // as the file system lists them
    NomeSemCaixa // by name, case-insensitive, as Windows lists them
};

// What a walk reports. Every member may be empty.
struct VisitaPastas {
    // Asked before each folder and each file; true stops the walk.
    std::function<bool()> parar;
    // Whether to enter a sub-folder (never asked for the root).
    std::function<bool(const QString &caminho, const QString &nome)> entrar;
    // A folder about to be read, before its files.
    std::function<void(const QString &caminho)> pasta;
    // A file to read, in walk order, each real file once.
    std::function<void(const QString &caminho)> arquivo;
    // A folder that could not be listed, a dangling link, a pipe or a device.
    std::function<void(const QString &caminho, const QString &motivo)> ilegivel;
    // One line for the log: a loop of links stopped.
    std::function<void(const QString &linha)> log;
    // One line for the log: a link out of the profile's mail, not followed; to `log` when not set.
    std::function<void(const QString &linha)> link_fora;
    OrdemPercurso ordem = OrdemPercurso::Sistema;
    // The profile whose mail is walked; empty: the one raiz_perfil_de finds for the root.
    QString perfil;
};

// Walks `raiz` top-down: a folder's own files first, then each sub-folder with
// all its content. Shares `visitas` with other walks of the same run, so a file
// reached from two roots is read once. The root, when it is a link itself, is
// judged like every other link.
void percorrer_pastas(const QString &raiz, const VisitaPastas &visita, VisitasPorIdentidade &visitas);
void percorrer_pastas(const QString &raiz, const VisitaPastas &visita);

} // namespace mailstore
