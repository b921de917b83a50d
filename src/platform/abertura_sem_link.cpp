/*
 * Looks at one directory entry without following a link and, for opening, makes sure the QFile
 * ends up on that very entry. On Linux a descriptor opened by the name's raw bytes is the
 * reference: it is examined with fstat, then either handed to the QFile or compared with what the
 * QFile opened by name. On Windows the entry is looked at first and the opening is left to
 * abrir_arquivo_regular. The reason for a refusal goes to `erro` when the caller gave one.
 */
#include "platform/abertura_sem_link.h"

#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

#ifndef Q_OS_WIN
QString texto_de(int e) {
    return QString::fromLocal8Bit(std::strerror(e));
}

EntradaVista de_stat(const struct stat &st) {
    EntradaVista v;
    v.identidade.dispositivo = quint64(st.st_dev);
    v.identidade.numero = quint64(st.st_ino);
    v.tamanho = qint64(st.st_size);
    v.ligacoes = quint64(st.st_nlink);
    return v;
}
#endif

} // namespace

std::optional<EntradaVista> ver_arquivo_regular_sem_link(const QString &caminho, QString *erro) {
    const auto falhar = [&](const QString &e) -> std::optional<EntradaVista> {
        if (erro)
            *erro = e;
        return std::nullopt;
    };
#ifdef Q_OS_WIN
    const QFileInfo fi(caminho);
    // The link test comes before exists(), which follows links: a link whose target is gone would
    // otherwise be reported as a missing file.
    if (fi.isSymLink() || fi.isShortcut() || fi.isJunction())
        return falhar(QStringLiteral("a link, not a stored copy"));
    if (!fi.exists())
        return falhar(QStringLiteral("no such file"));
    if (!fi.isFile())
        return falhar(TEXTO_NAO_REGULAR);
    const std::optional<IdentidadeArquivo> id = identidade_arquivo(caminho);
    if (!id)
        return falhar(QStringLiteral("its identity could not be read"));
    EntradaVista v;
    v.identidade = *id;
    v.tamanho = fi.size();
    return v;
#else
    struct stat st;
    if (::lstat(bytes_de_nome(caminho).constData(), &st) != 0)
        return falhar(texto_de(errno));
    if (S_ISLNK(st.st_mode))
        return falhar(QStringLiteral("a link, not a stored copy"));
    if (!S_ISREG(st.st_mode))
        return falhar(TEXTO_NAO_REGULAR);
    return de_stat(st);
#endif
}

bool abrir_arquivo_regular_sem_link(QFile &f, QIODevice::OpenMode modo, EntradaVista *visto, QString *erro) {
    // Closes `f` first, so a refusal after a successful open does not leave the caller with an
    // open file.
    const auto falhar = [&](const QString &e) {
        if (f.isOpen())
            f.close();
        if (erro)
            *erro = e;
        return false;
    };
#ifdef Q_OS_WIN
    const std::optional<EntradaVista> antes = ver_arquivo_regular_sem_link(f.fileName(), erro);
    if (!antes)
        return false;
    if (!abrir_arquivo_regular(f, modo, erro))
        return false;
    if (visto)
        *visto = *antes;
    return true;
#else
    // The entry itself, a final link refused by the kernel; O_NONBLOCK so a pipe never waits.
    const int fd = ::open(bytes_de_nome(f.fileName()).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        return falhar(e == ELOOP ? QStringLiteral("a link, not a stored copy") : texto_de(e));
    }
    struct stat st;
    const bool lido = ::fstat(fd, &st) == 0;
    // Kept before close(), which may overwrite errno.
    const int e_lido = errno;
    if (!lido || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return falhar(lido ? TEXTO_NAO_REGULAR : texto_de(e_lido));
    }
    if (tem_bytes_nao_utf8(f.fileName())) {
        // Qt cannot open such a name: the file opened here is the one handed over.
        const int flags = ::fcntl(fd, F_GETFL);
        // The flag served only the open above; reads through the QFile should wait as usual.
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        // On success `f` owns the descriptor and closes it; on failure it is still ours to close.
        if (!f.open(fd, QIODevice::ReadOnly | modo, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return falhar(f.errorString());
        }
        if (visto)
            *visto = de_stat(st);
        return true;
    }
    // The ordinary open keeps the file's name for the callers; it must reach that same file.
    if (!f.open(QIODevice::ReadOnly | modo)) {
        ::close(fd);
        return falhar(f.errorString());
    }
    // `fd` stays open until this second fstat is done: while it is held the inode number cannot
    // pass to a new file, so equal device and inode mean the same file.
    struct stat st2;
    const bool lido2 = ::fstat(f.handle(), &st2) == 0;
    ::close(fd);
    if (!lido2 || st2.st_dev != st.st_dev || st2.st_ino != st.st_ino)
        return falhar(QStringLiteral("it was replaced while being opened"));
    if (visto)
        *visto = de_stat(st2);
    return true;
#endif
}

} // namespace platform
