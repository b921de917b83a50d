#include "platform/folders.h"

#include "platform/environment.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

QString data_folder_base() {
    for (const char *nome : {"ProgramData", "APPDATA"}) {
        const QString v = env_folder(nome);
        if (!v.isEmpty())
            return QDir::cleanPath(v);
    }
    return QDir::cleanPath(home_folder());
}

QString data_folder(bool criar) {
    const QString pasta = QDir(data_folder_base()).filePath(QString::fromLatin1(NOME_PASTA_DADOS));
    if (!criar)
        return pasta;
    if (!QFileInfo(pasta).isDir()) {
        if (!QDir().mkpath(pasta))
            return QString();
        set_hidden(pasta);
    }
    return pasta;
}

QString documents_folder() {
    const QString override_ = env_folder("TIVORE_DOCUMENTS_DIR");
    if (!override_.isEmpty())
        return QDir::cleanPath(override_);
#ifdef Q_OS_WIN
    const QString perfil = env_folder("USERPROFILE");
    if (!perfil.isEmpty())
        return QDir::cleanPath(perfil + QStringLiteral("/Documents"));
#endif
    const QString xdg = env_folder("XDG_DOCUMENTS_DIR");
    if (!xdg.isEmpty())
        return QDir::cleanPath(xdg);
    return QDir::cleanPath(home_folder() + QStringLiteral("/Documents"));
}

QString default_save_folder() {
    const QString override_ = env_folder("TIVORE_SAVE_FOLDER");
    if (!override_.isEmpty())
        return override_;
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\");
#else
    return QDir::cleanPath(home_folder());
#endif
}

bool set_hidden(const QString &path) {
#ifdef Q_OS_WIN
    const std::wstring w = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attrs = GetFileAttributesW(w.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return false;
    return SetFileAttributesW(w.c_str(), attrs | FILE_ATTRIBUTE_HIDDEN) != 0;
#else
    return QFileInfo::exists(path);
#endif
}

} // namespace platform
