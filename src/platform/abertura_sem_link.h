#pragma once
// Reading a file named by data (a journal line, say) without being led elsewhere:
// the entry itself is looked at, a link is never followed, and the file opened
// is checked to be the one looked at.
#include "platform/file_identity.h"

#include <QIODevice>
#include <QString>

#include <optional>

class QFile;

namespace platform {

// What one directory entry is, a link not followed.
struct EntradaVista {
    IdentidadeArquivo identidade;
    qint64 tamanho = 0;
    quint64 ligacoes = 1; // hard links (names) of the file; above 1, another name lies somewhere
    friend bool operator==(const EntradaVista &, const EntradaVista &) = default;
};

// The entry at `caminho` when it is a regular file, not a link; else none, with `erro` saying why.
std::optional<EntradaVista> ver_arquivo_regular_sem_link(const QString &caminho, QString *erro);

// Opens `f` (its file name set) for reading only when the name is a regular file
// and not a link (the last component is opened without following a link, so a
// link put there meanwhile is refused, and a pipe never blocks). `visto` gets
// the file really opened. On failure `erro` holds the reason.
bool abrir_arquivo_regular_sem_link(QFile &f, QIODevice::OpenMode modo, EntradaVista *visto, QString *erro);

} // namespace platform
