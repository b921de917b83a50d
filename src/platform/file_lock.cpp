/*
 * Takes an exclusive lock on a file without waiting and keeps the open handle or descriptor as the
 * sign of ownership: while the object stores one the lock is held, and closing it lets go. Content
 * can be written only after a successful attempt, while reading needs just a path and no lock
 * object. The file layouts differ: on Windows the text starts at byte 1, on Linux at byte 0.
 */
#include "platform/file_lock.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace platform {

TravaArquivo::~TravaArquivo() {
    liberar();
}

TravaArquivo::TravaArquivo(TravaArquivo &&outra) noexcept {
#ifdef Q_OS_WIN
    // Emptying the source leaves a single owner, so its destructor does not close the handle that
    // moved here.
    _handle = outra._handle;
    outra._handle = nullptr;
#else
    _fd = outra._fd;
    outra._fd = -1;
#endif
}

TravaArquivo &TravaArquivo::operator=(TravaArquivo &&outra) noexcept {
    if (this != &outra) {
        // The lock held so far is dropped first; otherwise its handle would leak and stay locked.
        liberar();
#ifdef Q_OS_WIN
        _handle = outra._handle;
        outra._handle = nullptr;
#else
        _fd = outra._fd;
        outra._fd = -1;
#endif
    }
    return *this;
}

#ifdef Q_OS_WIN

TravaArquivo::Estado TravaArquivo::tentar(const QString &caminho, QString *erro) {
    // A second attempt gives up the current lock first, even if the new one then fails.
    liberar();
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(caminho.utf16()), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (erro)
            *erro = QStringLiteral("could not open the lock file %1 (error %2)").arg(caminho).arg(GetLastError());
        return Estado::Erro;
    }
    OVERLAPPED ov{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
        // Read before CloseHandle, which may change the last error.
        const DWORD e = GetLastError();
        CloseHandle(h);
        if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING)
            return Estado::Ocupada;
        if (erro)
            *erro = QStringLiteral("could not lock %1 (error %2)").arg(caminho).arg(e);
        return Estado::Erro;
    }
    _handle = h;
    return Estado::Obtida;
}

bool TravaArquivo::ativa() const {
    return _handle != nullptr;
}

bool TravaArquivo::escrever_conteudo(const QByteArray &conteudo) {
    if (!_handle)
        return false;
    HANDLE h = static_cast<HANDLE>(_handle);
    // The first byte is the locked range; the holder's text follows it.
    LARGE_INTEGER pos{};
    // Cutting at offset 1 drops the former text and keeps byte 0; writing "abc" then leaves a file
    // of 4 bytes.
    pos.QuadPart = 1;
    if (!SetFilePointerEx(h, pos, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
        return false;
    DWORD escrito = 0;
    const bool ok = WriteFile(h, conteudo.constData(), DWORD(conteudo.size()), &escrito, nullptr) &&
                    escrito == DWORD(conteudo.size());
    FlushFileBuffers(h);
    return ok;
}

void TravaArquivo::liberar() {
    if (_handle) {
        CloseHandle(static_cast<HANDLE>(_handle));
        _handle = nullptr;
    }
}

QByteArray ler_conteudo_trava(const QString &caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray c = f.read(4096);
    return c.isEmpty() ? c : c.mid(1);
}

#else

TravaArquivo::Estado TravaArquivo::tentar(const QString &caminho, QString *erro) {
    liberar();
    const QByteArray nativo = QFile::encodeName(caminho);
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, so neither the lock nor a
    // later truncation lands on the link's target.
    const int fd = ::open(nativo.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (erro)
            *erro = QStringLiteral("could not open the lock file %1 (%2)")
                        .arg(caminho, QString::fromLocal8Bit(std::strerror(errno)));
        return Estado::Erro;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        // Someone else holds the lock: this is an ordinary answer, so erro stays untouched.
        if (e == EWOULDBLOCK)
            return Estado::Ocupada;
        if (erro)
            *erro = QStringLiteral("could not lock %1 (%2)").arg(caminho, QString::fromLocal8Bit(std::strerror(e)));
        return Estado::Erro;
    }
    _fd = fd;
    return Estado::Obtida;
}

bool TravaArquivo::ativa() const {
    return _fd >= 0;
}

bool TravaArquivo::escrever_conteudo(const QByteArray &conteudo) {
    if (_fd < 0 || ::ftruncate(_fd, 0) != 0)
        return false;
    qint64 feito = 0;
    while (feito < conteudo.size()) {
        // The explicit offset lets a short write go on where it stopped: with 4 of 10 bytes
        // written, the next call puts 6 bytes at offset 4.
        const ssize_t n = ::pwrite(_fd, conteudo.constData() + feito, size_t(conteudo.size() - feito), feito);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        feito += n;
    }
    return ::fsync(_fd) == 0;
}

void TravaArquivo::liberar() {
    if (_fd >= 0) {
        ::close(_fd); // closing the last descriptor drops the flock
        _fd = -1;
    }
}

QByteArray ler_conteudo_trava(const QString &caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096);
}

#endif

} // namespace platform
