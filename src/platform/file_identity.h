#pragma once
// Whether two paths name one file on disk: the same device and inode on Linux,
// the same volume serial number and file index on Windows. Path texts are never
// compared: a hard link, a symbolic link or a bind mount names the same file
// under another path.
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace platform {

struct IdentidadeArquivo {
    quint64 dispositivo = 0; // device (Linux) or volume serial number (Windows)
    quint64 numero = 0;      // inode (Linux) or file index (Windows)
    friend bool operator==(const IdentidadeArquivo &, const IdentidadeArquivo &) = default;
};

// The identity of the file or folder a path names, links followed; none when it cannot be read.
std::optional<IdentidadeArquivo> identidade_arquivo(const QString &caminho);

// Tests: the identity to report for `caminho` instead of the one read from disk
// (a folder played as lying on a second disk). An empty function removes it.
using IdentidadeParaTestes = std::function<IdentidadeArquivo(const QString &caminho, const IdentidadeArquivo &lida)>;
void set_identidade_para_testes(IdentidadeParaTestes f);

// True when both paths exist and name the same file or folder.
bool mesmo_arquivo(const QString &a, const QString &b);

} // namespace platform
