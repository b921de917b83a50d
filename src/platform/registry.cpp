/*
 * Looks up the unnamed text value of a machine-wide registry key, from a test map when one is
 * installed and otherwise from Windows. The map is shared state under `g_mutex`, and while it is
 * installed the real registry is not consulted, even for a key it lacks.
 */
#include "platform/registry.h"

#include <QMutex>

#ifdef Q_OS_WIN
#include <string>
#include <windows.h>
#endif

namespace platform {

namespace {
QMutex g_mutex;
std::optional<QMap<QString, QString>> g_falso;
} // namespace

void set_registry_para_testes(std::optional<QMap<QString, QString>> valores) {
    QMutexLocker lock(&g_mutex);
    g_falso = std::move(valores);
}

std::optional<QString> ler_valor_padrao_hklm(const QString &chave) {
    {
        QMutexLocker lock(&g_mutex);
        if (g_falso) {
            auto it = g_falso->constFind(chave);
            if (it == g_falso->constEnd())
                return std::nullopt;
            return *it;
        }
    }
#ifdef Q_OS_WIN
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(chave.utf16()), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD tipo = 0;
    DWORD bytes = 0;
    std::optional<QString> r;
    if (RegQueryValueExW(h, nullptr, nullptr, &tipo, nullptr, &bytes) == ERROR_SUCCESS &&
        (tipo == REG_SZ || tipo == REG_EXPAND_SZ) && bytes > 0) {
        // `bytes` is a size in bytes, and stored text may lack its terminator. The extra zeroed
        // character supplies one, so c_str() ends inside the buffer: 8 bytes give 5 characters
        // where wchar_t has 2 bytes.
        std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(h, nullptr, nullptr, &tipo, reinterpret_cast<LPBYTE>(buf.data()), &bytes) ==
            ERROR_SUCCESS) {
            r = QString::fromWCharArray(buf.c_str());
        }
    }
    RegCloseKey(h);
    return r;
#else
    return std::nullopt;
#endif
}

} // namespace platform
