/*
 * Writes, syncs, renames, truncates and opens files, and works out beforehand why a write would
 * fail, turning system errors into a result with a cause. The rename functions leave syncing the
 * source's content to the caller, who runs escrever_tudo and forcar_para_disco on it first if the
 * new content must survive a crash. Whether a file is held elsewhere is answered on Linux from
 * profile locks, process arguments and open descriptors, and on Windows from refused opens. Test
 * hooks behind one mutex can announce, fail or replace many of these steps.
 */
#include "platform/file_ops.h"
#include "platform/file_copier.h"
#include "platform/nomes_nativos.h"

#include "platform/process_table.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStorageInfo>
#include <QStringList>

#include <cerrno>

#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// Guards only the pointer below. injecao() hands out a reference of its own, so hooks in use
// outlive a replacement by another thread, and they run unlocked and may call back into these
// functions.
QMutex g_mutex;
std::shared_ptr<const InjecaoFalhas> g_injecao;

std::shared_ptr<const InjecaoFalhas> injecao() {
    QMutexLocker l(&g_mutex);
    return g_injecao;
}

QString texto_errno(int e) {
    return QString::fromLocal8Bit(std::strerror(e));
}

#ifndef Q_OS_WIN
ResultadoArquivo falha_errno(int e, qint64 necessario = -1) {
    return ResultadoArquivo::falha_por(causa_de_errno(e), texto_errno(e), necessario);
}
#endif

// The error of a QFile call that just failed: errno still holds the system's answer on Linux.
ResultadoArquivo falha_do_dispositivo(QFileDevice &f, int e, qint64 necessario, const QString &padrao) {
    const QString texto = f.errorString().isEmpty() ? padrao : f.errorString();
#ifndef Q_OS_WIN
    if (e != 0)
        return ResultadoArquivo::falha_por(causa_de_errno(e), texto, necessario);
#else
    Q_UNUSED(e);
    if (const DWORD w = GetLastError(); w != 0)
        return ResultadoArquivo::falha_por(causa_de_erro_windows(w), texto, necessario);
#endif
    // Reached without a system code, as when Qt itself refuses to write to a file that is not
    // open; a permission error is then the one thing still told apart.
    return ResultadoArquivo::falha(texto, f.error() == QFileDevice::PermissionsError);
}

} // namespace

CausaFalha causa_de_errno(int e) {
#ifndef Q_OS_WIN
    // A used-up quota counts as a full disk. Codes without a case of their own become outro, not
    // nenhuma, so that a failure does not look like the absence of one.
    switch (e) {
    case 0:
        return CausaFalha::nenhuma;
    case ENOSPC:
    case EDQUOT:
        return CausaFalha::sem_espaco;
    case EACCES:
    case EPERM:
        return CausaFalha::sem_permissao;
    case EROFS:
        return CausaFalha::somente_leitura;
    case EBUSY:
    case ETXTBSY:
        return CausaFalha::em_uso;
    case EISDIR:
        return CausaFalha::nao_e_arquivo;
    default:
        return CausaFalha::outro;
    }
#else
    switch (e) {
    case 0:
        return CausaFalha::nenhuma;
    case ENOSPC:
        return CausaFalha::sem_espaco;
    case EACCES:
    case EPERM:
        return CausaFalha::sem_permissao;
    case EROFS:
        return CausaFalha::somente_leitura;
    default:
        return CausaFalha::outro;
    }
#endif
}

CausaFalha causa_de_erro_windows(unsigned long e) {
    // The codes of winerror.h, spelled out so the table is the same on every platform.
    switch (e) {
    case 0:
        return CausaFalha::nenhuma;
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 112:  // ERROR_DISK_FULL
    case 1295: // ERROR_DISK_QUOTA_EXCEEDED
        return CausaFalha::sem_espaco;
    case 5: // ERROR_ACCESS_DENIED
        return CausaFalha::sem_permissao;
    case 19: // ERROR_WRITE_PROTECT
        return CausaFalha::somente_leitura;
    case 32:   // ERROR_SHARING_VIOLATION
    case 33:   // ERROR_LOCK_VIOLATION
    case 1224: // ERROR_USER_MAPPED_FILE
        return CausaFalha::em_uso;
    default:
        return CausaFalha::outro;
    }
}

void set_injecao_falhas_para_testes(std::optional<InjecaoFalhas> i) {
    QMutexLocker l(&g_mutex);
    g_injecao = i ? std::make_shared<const InjecaoFalhas>(std::move(*i)) : nullptr;
}

void anunciar_passo_escrita(PassoEscrita passo, const QString &caminho) {
    if (auto inj = injecao(); inj && inj->antes_do_passo)
        inj->antes_do_passo(passo, caminho);
}

// An empty name, a missing file and a failed stat give the same default state, so a false existe
// can also mean that the path could not be reached. Links are followed: a dangling link counts as
// missing.
EstadoArquivo estado_arquivo(const QString &caminho) {
    EstadoArquivo e;
    if (caminho.isEmpty())
        return e;
#ifndef Q_OS_WIN
    struct stat st;
    const QByteArray nativo = bytes_de_nome(caminho);
    if (::stat(nativo.constData(), &st) != 0)
        return e;
    e.existe = true;
    e.eh_arquivo = S_ISREG(st.st_mode);
    e.tamanho = qint64(st.st_size);
    // Both parts joined in one number: 5 s and 7 ns give 5000000007.
    e.mtime_ns = qint64(st.st_mtim.tv_sec) * 1000000000LL + qint64(st.st_mtim.tv_nsec);
#else
    const QFileInfo fi(caminho);
    if (!fi.exists())
        return e;
    e.existe = true;
    e.eh_arquivo = fi.isFile();
    e.tamanho = fi.size();
    e.mtime_ns = fi.lastModified().toMSecsSinceEpoch() * 1000000LL;
#endif
    return e;
}

std::optional<qint64> criacao_arquivo_ms(const QString &caminho) {
    if (caminho.isEmpty())
        return std::nullopt;
#if defined(Q_OS_LINUX)
    struct statx st;
    // statx can succeed without a birth time when the file system stores none, so the returned
    // mask has to be checked as well.
    if (::statx(AT_FDCWD, bytes_de_nome(caminho).constData(), 0, STATX_BTIME, &st) != 0 || !(st.stx_mask & STATX_BTIME))
        return std::nullopt;
    return qint64(st.stx_btime.tv_sec) * 1000 + qint64(st.stx_btime.tv_nsec) / 1000000;
#else
    const QDateTime t = QFileInfo(caminho).birthTime();
    return t.isValid() ? std::optional<qint64>(t.toMSecsSinceEpoch()) : std::nullopt;
#endif
}

// Goes on after short writes until n bytes are accepted or a call fails. Success does not mean the
// data is on disk: it may still sit in Qt's buffer or the system's cache until forcar_para_disco.
// A count of zero or less succeeds without calling a hook.
ResultadoArquivo escrever_tudo(QFileDevice &f, const char *dados, qint64 n) {
    if (n <= 0)
        return ResultadoArquivo::sucesso();
    anunciar_passo_escrita(PassoEscrita::Escrita, f.fileName());
    if (auto inj = injecao(); inj && inj->falhar_escrita && inj->falhar_escrita(f.fileName(), f.pos(), n))
        return ResultadoArquivo::falha_por(CausaFalha::sem_espaco, QStringLiteral("No space left on device"), n);
    qint64 feito = 0;
    while (feito < n) {
        // Cleared before each attempt, since a successful call need not reset errno and an old
        // value would be reported as this write's cause.
        errno = 0;
#ifdef Q_OS_WIN
        SetLastError(0);
#endif
        const qint64 k = f.write(dados + feito, n - feito);
        // Zero counts as a failure too, or the loop could spin forever. The bytes still missing go
        // along as the space needed: 6 when 4 of 10 were written.
        if (k <= 0)
            return falha_do_dispositivo(f, errno, n - feito, QStringLiteral("Write failed"));
        feito += k;
    }
    return ResultadoArquivo::sucesso();
}

// A single read, which may return fewer bytes than asked, so a caller that needs all n must repeat
// it. The hook can shorten it: a limit of 3 for n 8 reads at most 3 bytes, 0 looks like the end of
// the file and a negative limit like a read error.
qint64 ler(QFileDevice &f, char *dados, qint64 n) {
    if (auto inj = injecao(); inj && inj->limitar_leitura) {
        const qint64 limite = inj->limitar_leitura(f.fileName(), f.pos(), n);
        if (limite < 0)
            return -1;
        n = std::min(n, limite);
    }
    return f.read(dados, n);
}

// Two buffers are emptied in order: flush passes Qt's own to the system, then fsync or
// FlushFileBuffers passes the system's to the disk. The other way round, the last bytes would miss
// the sync.
ResultadoArquivo forcar_para_disco(QFileDevice &f) {
    anunciar_passo_escrita(PassoEscrita::Sync, f.fileName());
    errno = 0;
    if (!f.flush())
        return falha_do_dispositivo(f, errno, -1, QStringLiteral("Write failed"));
    if (auto inj = injecao(); inj && inj->falhar_sync && inj->falhar_sync(f.fileName()))
        return ResultadoArquivo::falha(QStringLiteral("Input/output error"));
#ifdef Q_OS_WIN
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(f.handle()));
    if (h == INVALID_HANDLE_VALUE || !FlushFileBuffers(h))
        return ResultadoArquivo::falha(QStringLiteral("FlushFileBuffers failed"));
#else
    if (::fsync(f.handle()) != 0)
        return falha_errno(errno);
#endif
    return ResultadoArquivo::sucesso();
}

// Starts writing the range out without waiting for it, so a later full sync has less left to do.
// It is only a hint: the result is ignored and nothing is durable until forcar_para_disco
// succeeds. The system reads a length of 0 as "to the end of the file", which the test for a
// positive n keeps out.
void comecar_gravacao_em_disco(int handle, qint64 de, qint64 n) {
#if defined(Q_OS_LINUX)
    if (handle >= 0 && de >= 0 && n > 0)
        ::sync_file_range(handle, off64_t(de), off64_t(n), SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(handle);
    Q_UNUSED(de);
    Q_UNUSED(n);
#endif
}

// A rename changes the folder, not the file, so on Linux the new name is durable only once the
// folder is synced. On Windows only the test hook acts here, and the moves ask for write-through
// themselves.
ResultadoArquivo forcar_pasta_para_disco(const QString &pasta) {
    if (auto inj = injecao(); inj && inj->falhar_sync_pasta && inj->falhar_sync_pasta(pasta))
        return ResultadoArquivo::falha(QStringLiteral("Input/output error"));
#ifdef Q_OS_WIN
    Q_UNUSED(pasta);
    return ResultadoArquivo::sucesso();
#else
    const QByteArray nativo = bytes_de_nome(pasta.isEmpty() ? QStringLiteral(".") : pasta);
    const int fd = ::open(nativo.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return ResultadoArquivo::falha(texto_errno(errno));
    const int r = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    // Some file systems refuse fsync on folders; the rename itself is done then.
    if (r != 0 && e != EINVAL && e != EROFS)
        return ResultadoArquivo::falha(texto_errno(e));
    return ResultadoArquivo::sucesso();
#endif
}

// On Linux the rename swaps the file in one step, so other programs see either the old file or the
// new one. Both paths must lie on the same file system; otherwise the call fails with EXDEV,
// reported as outro, and the destination is left alone.
ResultadoArquivo substituir_atomicamente(const QString &origem, const QString &destino) {
    anunciar_passo_escrita(PassoEscrita::Renomeacao, destino);
    if (auto inj = injecao(); inj && inj->falhar_substituicao && inj->falhar_substituicao(origem, destino))
        return ResultadoArquivo::falha_por(CausaFalha::em_uso, QStringLiteral("Permission denied"));
#ifdef Q_OS_WIN
    const std::wstring o = QDir::toNativeSeparators(origem).toStdWString();
    const std::wstring d = QDir::toNativeSeparators(destino).toStdWString();
    if (!MoveFileExW(o.c_str(), d.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD e = GetLastError();
        return ResultadoArquivo::falha_por(causa_de_erro_windows(e),
                                           QStringLiteral("MoveFileEx failed (error %1)").arg(e));
    }
    return ResultadoArquivo::sucesso();
#else
    if (::rename(bytes_de_nome(origem).constData(), bytes_de_nome(destino).constData()) != 0)
        return falha_errno(errno);
    // The replace has happened and cannot be undone: a folder that could not be
    // forced to disk must not make callers believe the old file is still there.
    ResultadoArquivo r;
    if (const ResultadoArquivo s = forcar_pasta_para_disco(QFileInfo(destino).absolutePath()); !s)
        r.erro = s.erro;
    return r;
#endif
}

// ja_existe tells a name collision from other failures, so a caller can try another name. It is
// cleared first and set only when the system reports that the destination exists; a failure forced
// by the hook leaves it false.
ResultadoArquivo renomear_sem_substituir(const QString &origem, const QString &destino, bool *ja_existe) {
    if (ja_existe)
        *ja_existe = false;
    anunciar_passo_escrita(PassoEscrita::Renomeacao, destino);
    if (auto inj = injecao(); inj && inj->falhar_substituicao && inj->falhar_substituicao(origem, destino))
        return ResultadoArquivo::falha_por(CausaFalha::em_uso, QStringLiteral("Permission denied"));
#ifdef Q_OS_WIN
    const std::wstring o = QDir::toNativeSeparators(origem).toStdWString();
    const std::wstring d = QDir::toNativeSeparators(destino).toStdWString();
    if (!MoveFileExW(o.c_str(), d.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD e = GetLastError();
        if (ja_existe && (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS))
            *ja_existe = true;
        const bool permissao = e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION;
        return ResultadoArquivo::falha(QStringLiteral("MoveFileEx failed (error %1)").arg(e), permissao);
    }
    return ResultadoArquivo::sucesso();
#else
    const QByteArray o = bytes_de_nome(origem);
    const QByteArray d = bytes_de_nome(destino);
    // RENAME_NOREPLACE makes the test for an existing name and the rename one step. A separate
    // check beforehand would leave a gap in which another process could create the destination and
    // then lose it.
    int r = ::renameat2(AT_FDCWD, o.constData(), AT_FDCWD, d.constData(), RENAME_NOREPLACE);
    int e = r == 0 ? 0 : errno;
    if (r != 0 && (e == EINVAL || e == ENOSYS)) {
        // No atomic no-replace rename on this file system: a hard link refuses an existing name too.
        r = ::link(o.constData(), d.constData());
        e = r == 0 ? 0 : errno;
        // The link gives the file two names, and removing the old one completes the move. If that
        // fails, the new name is taken away again to leave the source as it was; the first errno
        // is kept because the second unlink may change it.
        if (r == 0 && ::unlink(o.constData()) != 0) {
            const int e2 = errno;
            ::unlink(d.constData());
            return ResultadoArquivo::falha(texto_errno(e2), e2 == EACCES || e2 == EPERM);
        }
    }
    if (r != 0) {
        if (ja_existe && e == EEXIST)
            *ja_existe = true;
        return ResultadoArquivo::falha(texto_errno(e), e == EACCES || e == EPERM || e == EBUSY);
    }
    ResultadoArquivo res;
    if (const ResultadoArquivo s = forcar_pasta_para_disco(QFileInfo(destino).absolutePath()); !s)
        res.erro = s.erro;
    return res;
#endif
}

const QString TEXTO_NAO_REGULAR =
    QStringLiteral("It is not a regular file (a pipe, socket or device), so it is not read as mail.");

// Opens f for reading, plus whatever modo adds, and refuses folders, pipes, sockets and devices.
// erro and permissao may be null; permissao is set only when the system refuses for lack of
// rights. On Linux a first descriptor serves to look at the type, and usually a second open
// through Qt follows.
bool abrir_arquivo_regular(QFile &f, QIODevice::OpenMode modo, QString *erro, bool *permissao) {
    if (permissao)
        *permissao = false;
    const auto falhar = [&](const QString &e) {
        if (erro)
            *erro = e;
        return false;
    };
#ifdef Q_OS_WIN
    const QFileInfo fi(f.fileName());
    if (fi.exists() && !fi.isFile())
        return falhar(TEXTO_NAO_REGULAR);
    if (!f.open(QIODevice::ReadOnly | modo)) {
        if (permissao)
            *permissao = f.error() == QFileDevice::PermissionsError;
        return falhar(f.errorString());
    }
    return true;
#else
    // A look first, with O_NONBLOCK: a pipe without a writer must be refused, not waited on.
    const int fd = ::open(bytes_de_nome(f.fileName()).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        if (permissao)
            *permissao = e == EACCES || e == EPERM;
        return falhar(texto_errno(e));
    }
    struct stat st;
    const bool visto = ::fstat(fd, &st) == 0;
    const int e_visto = errno;
    if (visto && S_ISREG(st.st_mode) && tem_bytes_nao_utf8(f.fileName()) && !(modo & QIODevice::WriteOnly)) {
        // A name that is not UTF-8, which Qt cannot open by name: the file looked at is the one read.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        if (f.open(fd, QIODevice::ReadOnly | modo, QFileDevice::AutoCloseHandle))
            return true;
        ::close(fd);
        return falhar(f.errorString());
    }
    ::close(fd);
    if (!visto)
        return falhar(texto_errno(e_visto));
    if (!S_ISREG(st.st_mode))
        return falhar(TEXTO_NAO_REGULAR);
    // Then the ordinary open, which keeps the file's name for the callers; it must be the
    // same file that was looked at.
    if (!f.open(QIODevice::ReadOnly | modo)) {
        if (permissao)
            *permissao = f.error() == QFileDevice::PermissionsError;
        return falhar(f.errorString());
    }
    // Between the two opens the name can come to point elsewhere, so device and inode are
    // compared. Inode 12 looked at and inode 15 opened is refused, and f is closed so that the
    // caller does not read the wrong file.
    struct stat aberto;
    if (::fstat(f.handle(), &aberto) != 0 || aberto.st_dev != st.st_dev || aberto.st_ino != st.st_ino) {
        f.close();
        return falhar(QStringLiteral("The file was replaced while it was being opened."));
    }
    return true;
#endif
}

// On Linux this removes only the name: a symbolic link goes and its target stays. A folder is
// refused with EISDIR, which becomes nao_e_arquivo.
ResultadoArquivo remover_arquivo(const QString &caminho) {
#ifndef Q_OS_WIN
    if (::unlink(bytes_de_nome(caminho).constData()) != 0)
        return falha_errno(errno);
    return ResultadoArquivo::sucesso();
#else
    QFile f(caminho);
    SetLastError(0);
    if (!f.remove())
        return falha_do_dispositivo(f, 0, -1, QStringLiteral("The file could not be removed."));
    return ResultadoArquivo::sucesso();
#endif
}

// Links are followed. A path that cannot be read gives an empty set, the same answer as a file
// with no permission bits. Mode 0640 becomes read and write for owner and user, plus read for the
// group.
QFileDevice::Permissions permissoes_arquivo(const QString &caminho) {
#ifndef Q_OS_WIN
    struct stat st;
    if (::stat(bytes_de_nome(caminho).constData(), &st) != 0)
        return {};
    QFileDevice::Permissions p;
    const std::pair<mode_t, QFileDevice::Permissions> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser},
        {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {S_IXUSR, QFileDevice::ExeOwner | QFileDevice::ExeUser},
        {S_IRGRP, QFileDevice::ReadGroup},
        {S_IWGRP, QFileDevice::WriteGroup},
        {S_IXGRP, QFileDevice::ExeGroup},
        {S_IROTH, QFileDevice::ReadOther},
        {S_IWOTH, QFileDevice::WriteOther},
        {S_IXOTH, QFileDevice::ExeOther},
    };
    for (const auto &[modo, qt] : bits)
        if (st.st_mode & modo)
            p |= qt;
    return p;
#else
    return QFile::permissions(caminho);
#endif
}

// On Linux this works on the open descriptor, so the rights land on this file even if its name now
// belongs to another. The mode is built from zero, which also clears the setuid, setgid and sticky
// bits. The user flags are ignored; ReadOwner and WriteOwner alone give 0600.
bool definir_permissoes_aberto(QFileDevice &f, QFileDevice::Permissions direitos) {
#ifndef Q_OS_WIN
    if (f.handle() < 0)
        return false;
    mode_t m = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto &[qt, modo] : bits)
        if (direitos & qt)
            m |= modo;
    return ::fchmod(f.handle(), m) == 0;
#else
    return f.setPermissions(direitos);
#endif
}

// Works by name and does not sync, so a cut that must survive a crash needs truncar_aberto or a
// sync of its own. On Linux a size beyond the end lengthens the file with zero bytes.
ResultadoArquivo truncar_arquivo(const QString &caminho, qint64 tamanho) {
    anunciar_passo_escrita(PassoEscrita::Truncagem, caminho);
    if (auto inj = injecao(); inj && inj->falhar_truncagem && inj->falhar_truncagem(caminho))
        return ResultadoArquivo::falha(QStringLiteral("Input/output error"));
#ifndef Q_OS_WIN
    if (::truncate(bytes_de_nome(caminho).constData(), off_t(tamanho)) != 0)
        return falha_errno(errno);
    return ResultadoArquivo::sucesso();
#else
    QFile f(caminho);
    SetLastError(0);
    if (!f.resize(tamanho))
        return falha_do_dispositivo(f, 0, -1, QStringLiteral("Truncation failed"));
    return ResultadoArquivo::sucesso();
#endif
}

// Syncs before reporting success, unlike truncar_arquivo. A failure can therefore mean that the
// cut was made but could not be forced to disk.
ResultadoArquivo truncar_aberto(QFileDevice &f, qint64 tamanho) {
    anunciar_passo_escrita(PassoEscrita::Truncagem, f.fileName());
    if (auto inj = injecao(); inj && inj->falhar_truncagem && inj->falhar_truncagem(f.fileName()))
        return ResultadoArquivo::falha(QStringLiteral("Input/output error"));
#ifndef Q_OS_WIN
    if (f.handle() < 0)
        return ResultadoArquivo::falha(QStringLiteral("The file is not open."));
    int r;
    do
        r = ::ftruncate(f.handle(), off_t(tamanho));
    while (r != 0 && errno == EINTR);
    if (r != 0)
        return falha_errno(errno);
    if (::fsync(f.handle()) != 0)
        return falha_errno(errno);
    return ResultadoArquivo::sucesso();
#else
    SetLastError(0);
    if (!f.resize(tamanho))
        return falha_do_dispositivo(f, 0, -1, QStringLiteral("Truncation failed"));
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(f.handle()));
    if (h == INVALID_HANDLE_VALUE || !FlushFileBuffers(h))
        return ResultadoArquivo::falha(QStringLiteral("FlushFileBuffers failed"));
    return ResultadoArquivo::sucesso();
#endif
}

// Gives the same pair of numbers as identidade_arquivo, so comparing the two shows whether a path
// still names the open file. The identity override for tests is not applied here.
std::optional<IdentidadeArquivo> identidade_aberto(QFileDevice &f) {
#ifndef Q_OS_WIN
    struct stat st;
    if (f.handle() < 0 || ::fstat(f.handle(), &st) != 0)
        return std::nullopt;
    return IdentidadeArquivo{quint64(st.st_dev), quint64(st.st_ino)};
#else
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(f.handle()));
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info))
        return std::nullopt;
    return IdentidadeArquivo{quint64(info.dwVolumeSerialNumber),
                             (quint64(info.nFileIndexHigh) << 32) | quint64(info.nFileIndexLow)};
#endif
}

qint64 espaco_livre(const QString &caminho) {
    if (auto inj = injecao(); inj && inj->espaco_livre)
        return inj->espaco_livre(caminho);
    QFileInfo fi(caminho);
    QString alvo = estado_arquivo(caminho).existe ? fi.absoluteFilePath() : fi.absolutePath();
    // Climbs to the nearest parent that exists, so a file not yet created can be asked about: for
    // /a/b/c/f with only /a present it goes past /a/b/c and /a/b and stops at /a. At the root the
    // parent equals the path, which ends the loop.
    while (!alvo.isEmpty() && !estado_arquivo(alvo).existe) {
        const QString pai = QFileInfo(alvo).absolutePath();
        if (pai == alvo)
            break;
        alvo = pai;
    }
#ifndef Q_OS_WIN
    struct statvfs v;
    if (::statvfs(bytes_de_nome(alvo).constData(), &v) != 0)
        return -1;
    // f_bavail leaves out the blocks reserved for root, and f_frsize is the unit it counts in:
    // 1000 blocks of 4096 bytes give 4096000.
    return qint64(v.f_bavail) * qint64(v.f_frsize);
#else
    QStorageInfo s(alvo);
    if (!s.isValid() || !s.isReady())
        return -1;
    return s.bytesAvailable();
#endif
}

#ifndef Q_OS_WIN
namespace {

// Signal 0 only tests whether the process exists, and EPERM means that it does but may not be
// signalled. Zero and negative values are refused first because kill takes them as process groups.
bool processo_vivo(qint64 pid) {
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Thunderbird's "lock" symlink points to "address:+pid" (or "address:pid").
bool link_de_bloqueio_vivo(const QString &link) {
    QByteArray bruto(4096, '\0');
    const ssize_t n = ::readlink(bytes_de_nome(link).constData(), bruto.data(), size_t(bruto.size() - 1));
    if (n <= 0)
        return false;
    bruto.truncate(n);
    // The last colon is taken because the address may contain colons itself. "host:+1234" leaves
    // "+1234", the plus sign goes, and process 1234 is looked up. A link that names a dead process
    // does not count as a lock.
    const qsizetype dois_pontos = bruto.lastIndexOf(':');
    QByteArray pid = dois_pontos >= 0 ? bruto.mid(dois_pontos + 1) : bruto;
    if (pid.startsWith('+'))
        pid.remove(0, 1);
    bool ok = false;
    const qint64 valor = pid.toLongLong(&ok);
    return ok && processo_vivo(valor);
}

// A POSIX record lock held on the file by another process.
bool trava_posix_alheia(const QString &arquivo) {
    const int fd = ::open(bytes_de_nome(arquivo).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    // Asking about a write lock makes F_GETLK report read and write locks alike, since both
    // conflict with it; the question itself locks nothing. The zeroed start and length cover the
    // whole file. Locks of this process are not reported, and F_UNLCK comes back when nothing
    // conflicts.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool travado = ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return travado;
}

// The Thunderbird profile folder that holds `arquivo`: the nearest parent with a
// prefs.js or a lock entry.
QString pasta_de_perfil(const QString &arquivo) {
    // Climbed by text: a folder whose name is not UTF-8 is looked at by its own bytes.
    QString d = QFileInfo(arquivo).absolutePath();
    // Starts in the file's own folder and looks at no more than 64 levels. For /p/Mail/Local/Inbox
    // with prefs.js in /p it tries /p/Mail/Local, /p/Mail and then /p. An empty result means that
    // no profile was found.
    for (int nivel = 0; nivel < 64; ++nivel) {
        // Links are not followed here: the target of a "lock" link is a text and not a real file,
        // so a test that followed it would find nothing.
        for (const char *nome : {"prefs.js", "lock", ".parentlock", "parent.lock"})
            if (tipo_entrada(QDir(d).filePath(QString::fromLatin1(nome))) != TipoEntrada::Nada)
                return d;
        const QString pai = QFileInfo(d).absolutePath();
        if (pai == d || !eh_pasta(pai))
            break;
        d = pai;
    }
    return {};
}

// A lock needs a live holder: the link must name a running process and the files must have a lock
// held on them. Their mere presence may be left over from an earlier run.
bool perfil_travado(const QString &perfil) {
    const QDir d(perfil);
    const QString link = d.filePath(QStringLiteral("lock"));
    if (tipo_entrada(link) == TipoEntrada::Link && link_de_bloqueio_vivo(link))
        return true;
    for (const char *nome : {".parentlock", "parent.lock"}) {
        const QString f = d.filePath(QString::fromLatin1(nome));
        if (estado_arquivo(f).eh_arquivo && trava_posix_alheia(f))
            return true;
    }
    return false;
}

bool eh_thunderbird_deste_usuario(const ProcessoListado &p) {
    return !p.de_outro_usuario && p.nome && p.nome->contains(QStringLiteral("thunderbird"), Qt::CaseInsensitive);
}

// A running Thunderbird of this user started on this profile folder ("-profile FOLDER").
// A table that cannot be read counts as one: the answer must not be "free" on a guess.
bool thunderbird_no_perfil(const QString &perfil) {
    bool achou = false;
    const QString alvo = QDir::cleanPath(perfil);
    try {
        percorrer_processos(CamposProcesso::NomeEArgumentos, [&](const ProcessoListado &p) {
            if (!eh_thunderbird_deste_usuario(p) || !p.argumentos)
                return true;
            const QStringList &a = *p.argumentos;
            // The loop stops one short because the last argument has no value after it. Both paths
            // are cleaned, so "/p/" on the command line matches "/p".
            for (qsizetype i = 0; i + 1 < a.size(); ++i)
                if ((a[i] == QStringLiteral("-profile") || a[i] == QStringLiteral("--profile")) &&
                    QDir::cleanPath(a[i + 1]) == alvo) {
                    achou = true;
                    return false;
                }
            return true;
        });
    } catch (const ErroTabelaProcessos &) {
        return true;
    }
    return achou;
}

bool tabela_de_processos_ilegivel() {
    try {
        percorrer_processos(CamposProcesso::SoNome, [](const ProcessoListado &) { return false; });
    } catch (const ErroTabelaProcessos &) {
        return true;
    }
    return false;
}

// Which of the files another process of this user has open (one scan of /proc/*/fd);
// no value when /proc cannot be listed.
std::optional<QSet<QByteArray>> abertos_por_outro_processo(const QList<QByteArray> &canonicos) {
    // The set drops duplicates and empty names, so its size is the number of distinct files to
    // find, and the scan ends as soon as achados reaches it.
    QSet<QByteArray> procurados;
    for (const QByteArray &c : canonicos)
        if (!c.isEmpty())
            procurados.insert(c);
    QSet<QByteArray> achados;
    if (procurados.isEmpty())
        return achados;
    const pid_t eu = ::getpid();
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return std::nullopt;
    QByteArray alvo(4096, '\0');
    while (achados.size() < procurados.size()) {
        const dirent *e = ::readdir(proc);
        if (!e)
            break;
        char *fim = nullptr;
        const long pid = std::strtol(e->d_name, &fim, 10);
        // Names that are not plain numbers are no processes: "self" stops strtol at its first
        // letter. This process is left out too, so a file that it has open itself does not count.
        if (!fim || *fim != '\0' || pid <= 0 || pid_t(pid) == eu)
            continue;
        const QByteArray pasta_fd = "/proc/" + QByteArray(e->d_name) + "/fd";
        DIR *fds = ::opendir(pasta_fd.constData());
        if (!fds)
            continue; // another user's process, or gone
        while (const dirent *f = ::readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            const QByteArray link = pasta_fd + '/' + f->d_name;
            // The link of an open file gives its absolute path with links resolved, so the names
            // searched for must be canonical. Pipes and sockets give texts such as "pipe:[5]",
            // which match no such path.
            const ssize_t n = ::readlink(link.constData(), alvo.data(), size_t(alvo.size()));
            if (n > 0) {
                const QByteArray k(alvo.constData(), qsizetype(n));
                if (procurados.contains(k))
                    achados.insert(k);
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return achados;
}

// realpath allocates its result, so it is copied and freed here. A path that cannot be resolved
// gives an empty array, which both callers treat as not found among the open files.
QByteArray canonico_de(const QString &arquivo) {
    char *r = ::realpath(bytes_de_nome(arquivo).constData(), nullptr);
    if (!r)
        return {};
    const QByteArray c(r);
    std::free(r);
    return c;
}

bool aberto_por_outro_processo(const QString &arquivo) {
    const QByteArray c = canonico_de(arquivo);
    if (c.isEmpty())
        return false;
    const std::optional<QSet<QByteArray>> achados = abertos_por_outro_processo({c});
    // When /proc could not be listed, the file counts as in use rather than free.
    return !achados || !achados->isEmpty();
}

} // namespace
#endif

// The tests of the file itself: the open and, on Linux, its profile's lock.
bool em_uso_teste_local(const QString &caminho) {
    if (caminho.isEmpty() || !estado_arquivo(caminho).existe)
        return false;
    {
        // A refusal for lack of rights answers true here as well, so a caller that must tell the
        // two apart checks the rights first, as impedimento_local_de_escrita does.
        ArquivoNativo f(caminho);
        // Open for reading and writing, never creating or truncating: refused while
        // another program holds the file without sharing (or the file is read-only).
        if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            return true;
    }
#ifndef Q_OS_WIN
    // On Linux opening never fails for another program's sake: ask the profile and /proc.
    const QString perfil = pasta_de_perfil(caminho);
    if (!perfil.isEmpty() && perfil_travado(perfil))
        return true;
#endif
    return false;
}

#ifndef Q_OS_WIN
// A Thunderbird of this user that may be using the file: one started on its profile.
// A file with no profile above it (no prefs.js, no lock entry) has no lock to ask,
// and a Thunderbird running on some other profile does not hold it: only the open
// files decide (scanned by the callers), and a process table that cannot be read.
bool em_uso_por_thunderbird(const QString &caminho) {
    const QString perfil = pasta_de_perfil(caminho);
    return perfil.isEmpty() ? tabela_de_processos_ilegivel() : thunderbird_no_perfil(perfil);
}
#endif

// Answers for many files with one scan of the open descriptors, where asking file by file would
// repeat it. The result keeps the order of caminhos. Neither the open test nor the profile's lock
// is tried here; arquivo_em_uso_teste_local covers those.
QStringList arquivos_usados_por_outros_processos(const QStringList &caminhos) {
    if (auto inj = injecao(); inj && inj->em_uso) {
        QStringList r;
        for (const QString &c : caminhos)
            if (inj->em_uso(c))
                r.append(c);
        return r;
    }
#ifdef Q_OS_WIN
    Q_UNUSED(caminhos);
    return {}; // Windows refuses the open itself while another program holds the file
#else
    QList<QByteArray> canonicos;
    // An unresolved name still takes a place, so that canonicos[i] belongs to caminhos[i] in the
    // loop below.
    for (const QString &c : caminhos)
        canonicos.append(canonico_de(c));
    const std::optional<QSet<QByteArray>> achados = abertos_por_outro_processo(canonicos);
    if (!achados)
        return caminhos;                         // nothing known about the open files: every one may be held
    QHash<QString, bool> thunderbird_por_perfil; // one process scan per profile
    QStringList r;
    for (qsizetype i = 0; i < caminhos.size(); ++i) {
        const QString perfil = pasta_de_perfil(caminhos[i]);
        // Files without a profile share the entry under the empty key. Ten files of one profile
        // cost one process scan, not ten.
        auto it = thunderbird_por_perfil.find(perfil);
        if (it == thunderbird_por_perfil.end())
            it = thunderbird_por_perfil.insert(perfil, em_uso_por_thunderbird(caminhos[i]));
        if (*it || (!canonicos[i].isEmpty() && achados->contains(canonicos[i])))
            r.append(caminhos[i]);
    }
    return r;
#endif
}

bool arquivo_em_uso_teste_local(const QString &caminho) {
    if (auto inj = injecao(); inj && inj->em_uso)
        return inj->em_uso(caminho);
    return em_uso_teste_local(caminho);
}

bool arquivo_em_uso_por_outro_processo(const QString &caminho) {
    if (auto inj = injecao(); inj && inj->em_uso)
        return inj->em_uso(caminho);
    if (em_uso_teste_local(caminho))
        return true;
#ifndef Q_OS_WIN
    if (em_uso_por_thunderbird(caminho) || aberto_por_outro_processo(caminho))
        return true;
#endif
    return false;
}

namespace {

// Another process holding the file, without the open test (which a read-only file fails too).
bool em_uso_sem_teste_de_abertura(const QString &caminho) {
    if (auto inj = injecao(); inj && inj->em_uso)
        return inj->em_uso(caminho);
#ifdef Q_OS_WIN
    const std::wstring w = QDir::toNativeSeparators(caminho).toStdWString();
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return causa_de_erro_windows(GetLastError()) == CausaFalha::em_uso;
    CloseHandle(h);
    // This open shares nothing, so it also meets a program that opened the file with full sharing,
    // which the first open lets pass. A read-only file fails with access denied instead, and that
    // does not count as in use.
    h = CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return causa_de_erro_windows(GetLastError()) == CausaFalha::em_uso;
    CloseHandle(h);
    return false;
#else
    const QString perfil = pasta_de_perfil(caminho);
    if (!perfil.isEmpty() && perfil_travado(perfil))
        return true;
    return em_uso_por_thunderbird(caminho) || aberto_por_outro_processo(caminho);
#endif
}

#ifndef Q_OS_WIN
// A read-only entry: no write bit at all (root too is told so: the user meant it), or a read-only volume.
CausaFalha causa_sem_escrita_posix(const QString &caminho, bool pasta) {
    const QByteArray n = bytes_de_nome(caminho);
    struct stat st;
    if (::stat(n.constData(), &st) != 0)
        return CausaFalha::nenhuma;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return CausaFalha::somente_leitura;
    // Mode 0644 on someone else's file passes the test of the bits and fails here as
    // sem_permissao. A folder needs execute as well as write, since creating or renaming an entry
    // takes both.
    if (::access(n.constData(), pasta ? (W_OK | X_OK) : W_OK) != 0)
        return errno == EROFS ? CausaFalha::somente_leitura : CausaFalha::sem_permissao;
    return CausaFalha::nenhuma;
}
#endif

} // namespace

namespace {

// What a file's own state and rights say: a non-file in its place, read-only, no rights.
ResultadoArquivo impedimento_do_proprio_arquivo(const QString &caminho) {
    // The wrong kind of entry is ruled out first, then on Linux the folder is checked, then the
    // file. The text of a failure is the path to blame, the folder's own when the folder is the
    // obstacle, and the cause says why. A file that does not exist yet can pass.
    const QFileInfo fi(caminho);
    const EstadoArquivo estado = estado_arquivo(caminho);
    const bool existe = estado.existe;
    const QString nativo = QDir::toNativeSeparators(caminho);
    const QString pasta = fi.absolutePath();
    if (existe && !estado.eh_arquivo)
        return ResultadoArquivo::falha_por(CausaFalha::nao_e_arquivo, nativo);
#ifndef Q_OS_WIN
    // A replace needs the folder (a new entry, a rename); an append needs the file.
    if (const CausaFalha c = causa_sem_escrita_posix(pasta, true); c != CausaFalha::nenhuma)
        return ResultadoArquivo::falha_por(c, QDir::toNativeSeparators(pasta));
    if (existe) {
        if (const CausaFalha c = causa_sem_escrita_posix(caminho, false); c != CausaFalha::nenhuma)
            return ResultadoArquivo::falha_por(c, nativo);
    }
#else
    if (existe) {
        const DWORD atributos = GetFileAttributesW(nativo.toStdWString().c_str());
        if (atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_READONLY))
            return ResultadoArquivo::falha_por(CausaFalha::somente_leitura, nativo);
    }
#endif
    return ResultadoArquivo::sucesso();
}

const QString TEXTO_EM_USO = QStringLiteral("The file is in use by another program.");

} // namespace

// The thorough test: on Linux it may scan processes and open descriptors on each call. The file's
// own state comes first, so a read-only file is reported as such and not as in use. A file that
// does not exist has no holder to look for.
ResultadoArquivo impedimento_de_escrita(const QString &caminho) {
    if (ResultadoArquivo r = impedimento_do_proprio_arquivo(caminho); !r)
        return r;
    if (estado_arquivo(caminho).existe && em_uso_sem_teste_de_abertura(caminho))
        return ResultadoArquivo::falha_por(CausaFalha::em_uso, TEXTO_EM_USO);
    return ResultadoArquivo::sucesso();
}

// The lighter test leaves those scans out, so on Linux a program that merely has the file open
// goes unnoticed unless the profile is locked; arquivos_usados_por_outros_processos can answer
// that for a whole list.
ResultadoArquivo impedimento_local_de_escrita(const QString &caminho) {
    if (ResultadoArquivo r = impedimento_do_proprio_arquivo(caminho); !r)
        return r;
    // What is left of the open test, once rights and read-only are told apart, is another program's hold.
    if (arquivo_em_uso_teste_local(caminho))
        return ResultadoArquivo::falha_por(CausaFalha::em_uso, TEXTO_EM_USO);
    return ResultadoArquivo::sucesso();
}

} // namespace platform
