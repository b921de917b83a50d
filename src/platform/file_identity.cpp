/*
 * Asks the operating system for a pair of numbers that identifies the file behind a path, and
 * compares two paths by that pair. The disk is read first and an optional test override sees the
 * result afterwards, so an unreadable path has no identity even while an override is installed. A
 * mutex guards the pointer to the override, which threads share.
 */
#include "platform/file_identity.h"

#include "platform/nomes_nativos.h"

#include <QFile>
#include <QMutex>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace platform {

namespace {
QMutex g_mutex_identidade;
std::shared_ptr<const IdentidadeParaTestes> g_identidade_teste;

IdentidadeArquivo como_para_testes(const QString &caminho, const IdentidadeArquivo &lida) {
    // This reference keeps the function alive if another thread replaces it meanwhile. The call
    // runs outside the mutex, so the function may itself install or remove an override without a
    // deadlock.
    std::shared_ptr<const IdentidadeParaTestes> f;
    {
        QMutexLocker l(&g_mutex_identidade);
        f = g_identidade_teste;
    }
    return f ? (*f)(caminho, lida) : lida;
}

std::optional<IdentidadeArquivo> identidade_lida(const QString &caminho) {
#ifdef Q_OS_WIN
    const std::wstring nativo = QString(caminho).replace(QLatin1Char('/'), QLatin1Char('\\')).toStdWString();
    // Backup semantics lets a folder be opened too; no access is asked for but its attributes.
    HANDLE h = CreateFileW(nativo.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok)
        return std::nullopt;
    // The index comes in two 32-bit halves: high 1 and low 5 give 4294967301.
    return IdentidadeArquivo{quint64(info.dwVolumeSerialNumber),
                             (quint64(info.nFileIndexHigh) << 32) | quint64(info.nFileIndexLow)};
#else
    struct stat st;
    if (::stat(bytes_de_nome(caminho).constData(), &st) != 0)
        return std::nullopt;
    return IdentidadeArquivo{quint64(st.st_dev), quint64(st.st_ino)};
#endif
}
} // namespace

void set_identidade_para_testes(IdentidadeParaTestes f) {
    QMutexLocker l(&g_mutex_identidade);
    g_identidade_teste = f ? std::make_shared<const IdentidadeParaTestes>(std::move(f)) : nullptr;
}

std::optional<IdentidadeArquivo> identidade_arquivo(const QString &caminho) {
    if (caminho.isEmpty())
        return std::nullopt;
    const std::optional<IdentidadeArquivo> lida = identidade_lida(caminho);
    if (!lida)
        return std::nullopt;
    return como_para_testes(caminho, *lida);
}

bool mesmo_arquivo(const QString &a, const QString &b) {
    const auto ia = identidade_arquivo(a);
    if (!ia)
        return false;
    const auto ib = identidade_arquivo(b);
    // Two unreadable paths are not the same file.
    return ib && *ia == *ib;
}

} // namespace platform
