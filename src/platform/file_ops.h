#pragma once
// File operations that mail rewrites rely on: what a file looked like (size and
// modification time), forcing data to disk, atomic replace, free space and the
// test whether another program holds a mail file.
#include <QString>
#include <QtGlobal>

class QFileDevice;

namespace platform {

// Size and modification time of a file, read together.
struct EstadoArquivo {
    bool existe = false;
    bool eh_arquivo = false;
    qint64 tamanho = 0;
    qint64 mtime_ns = 0; // modification time, nanoseconds since the epoch
    friend bool operator==(const EstadoArquivo&, const EstadoArquivo&) = default;
};
EstadoArquivo estado_arquivo(const QString& caminho);

} // namespace platform
