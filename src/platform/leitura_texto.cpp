/*
 * Reads a whole file into memory under a size cap given by the caller, and reports each refusal as
 * a result whose `erro` names the file. A missing file is a success with `ausente` set and no
 * bytes, so callers must look at that flag before they parse. On Windows the file is checked by
 * name and then opened; elsewhere it is opened first and the checks are made on the descriptor, so
 * the object checked is the object read.
 */
#include "platform/leitura_texto.h"

#include "platform/nomes_nativos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

LeituraTexto falha(QString erro) {
    LeituraTexto t;
    t.erro = std::move(erro);
    return t;
}

QString nome(const QString &caminho) {
    return QDir::toNativeSeparators(caminho);
}

LeituraTexto nao_regular(const QString &caminho) {
    return falha(QStringLiteral("'%1' was not read: it is not a regular file (a pipe, a device or a link to one).")
                     .arg(nome(caminho)));
}

LeituraTexto grande_demais(const QString &caminho, qint64 limite) {
    return falha(QStringLiteral("'%1' was not read: it is larger than %2 bytes, far more than such a file ever holds.")
                     .arg(nome(caminho))
                     .arg(limite));
}

// Both texts go in through one arg() call, so a "%2" inside the file name is left alone.
LeituraTexto ilegivel(const QString &caminho, const QString &motivo) {
    return falha(QStringLiteral("'%1' could not be read: %2.").arg(nome(caminho), motivo));
}

} // namespace

LeituraTexto ler_arquivo_texto(const QString &caminho, qint64 limite) {
    LeituraTexto t;
#ifdef Q_OS_WIN
    const QFileInfo fi(caminho);
    if (!fi.exists()) {
        t.ausente = true;
        t.ok = true;
        return t;
    }
    if (!fi.isFile())
        return nao_regular(caminho);
    if (fi.size() > limite)
        return grande_demais(caminho, limite);
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return ilegivel(caminho, f.errorString());
    // Asks for one byte past the cap: getting it proves that the file grew after the size test
    // above.
    t.bytes = f.read(limite + 1);
    if (f.error() != QFileDevice::NoError)
        return ilegivel(caminho, f.errorString());
    if (t.bytes.size() > limite)
        return grande_demais(caminho, limite);
    t.ok = true;
    return t;
#else
    // O_NONBLOCK: opening a pipe must not wait for a writer.
    const int fd = ::open(bytes_de_nome(caminho).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        // Also the answer for a missing parent folder and for a link whose target is gone.
        if (e == ENOENT) {
            t.ausente = true;
            t.ok = true;
            return t;
        }
        return ilegivel(caminho, QString::fromLocal8Bit(std::strerror(e)));
    }
    // Closes the descriptor on each of the returns below.
    struct Fecha {
        int fd;
        ~Fecha() { ::close(fd); }
    } fecha{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return ilegivel(caminho, QString::fromLocal8Bit(std::strerror(errno)));
    // A directory opens for reading without an error, so it is turned away here, as is a device,
    // before any read.
    if (!S_ISREG(st.st_mode))
        return nao_regular(caminho);
    if (qint64(st.st_size) > limite)
        return grande_demais(caminho, limite);
    // The size may change while reading: never more than the cap, whatever it grows to.
    t.bytes.resize(qsizetype(std::min<qint64>(qint64(st.st_size), limite) + 1));
    qint64 lidos = 0;
    for (;;) {
        // The buffer starts one byte larger than the file. With 10 bytes and a cap of 100 it holds
        // 11: the first read can give 10, the next returns 0 and nothing is enlarged. If the file
        // has grown and fills all 11, the buffer goes to 101, and filling that too means the cap
        // is passed.
        if (lidos == t.bytes.size()) {
            if (lidos > limite)
                return grande_demais(caminho, limite);
            t.bytes.resize(qsizetype(std::min<qint64>(limite + 1, lidos * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, t.bytes.data() + lidos, size_t(t.bytes.size() - lidos));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ilegivel(caminho, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (n == 0)
            break;
        lidos += n;
    }
    if (lidos > limite)
        return grande_demais(caminho, limite);
    t.bytes.truncate(qsizetype(lidos));
    t.ok = true;
    return t;
#endif
}

} // namespace platform
