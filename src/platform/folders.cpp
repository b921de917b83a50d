/*
 * Works out where the program's files go from environment variables, with the home folder as the
 * last resort, and creates folders only on request. Outside Windows pasta_intencoes builds on
 * data_folder, which builds on data_folder_base; on Windows it picks a base of its own. Nothing is
 * cached, so each call reads the environment again. An empty path means that creation failed, and
 * callers must test for it before use.
 */
#include "platform/folders.h"

#include "platform/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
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
    // A regular file at this name also counts as "not a folder": mkpath then fails and the caller
    // gets an empty path.
    if (!QFileInfo(pasta).isDir()) {
        if (!QDir().mkpath(pasta))
            return QString();
        // Reached only when the folder has just been made, so a folder the user has since made
        // visible stays visible.
        set_hidden(pasta);
    }
    return pasta;
}

QString pasta_intencoes(bool criar) {
#ifdef Q_OS_WIN
    // Per user: another user of the machine must not be able to leave a record here.
    QString base = env_folder("LOCALAPPDATA");
    if (base.isEmpty())
        base = env_folder("APPDATA");
    if (base.isEmpty())
        base = home_folder();
    const QString pasta = QDir(QDir(QDir::cleanPath(base)).filePath(QString::fromLatin1(NOME_PASTA_DADOS)))
                              .filePath(QStringLiteral("intents"));
#else
    // Passing `criar` on creates and hides the parent first; with false, both paths are only
    // computed.
    const QString dados = data_folder(criar);
    if (dados.isEmpty())
        return QString();
    const QString pasta = QDir(dados).filePath(QStringLiteral("intents"));
#endif
    if (!criar)
        return pasta;
    if (!QFileInfo(pasta).isDir() && !QDir().mkpath(pasta))
        return QString();
    QFile::setPermissions(pasta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return pasta;
}

bool somente_do_usuario(const QString &caminho, QString *motivo) {
#ifdef Q_OS_WIN
    Q_UNUSED(caminho);
    Q_UNUSED(motivo);
    return true; // a per-user folder (pasta_intencoes)
#else
    struct stat st {};
    // lstat examines a link itself, not its target. On Linux a link has mode 0777, so it fails the
    // write test below even when this user owns it.
    if (::lstat(QFile::encodeName(caminho).constData(), &st) != 0) {
        if (motivo)
            *motivo = QStringLiteral("it cannot be examined");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        if (motivo)
            *motivo = QStringLiteral("it belongs to another user");
        return false;
    }
    // Either bit is enough to refuse: 0700 and 0755 pass, 0775 fails on the group bit.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        if (motivo)
            *motivo = QStringLiteral("other users may write into it");
        return false;
    }
    return true;
#endif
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
    // SetFileAttributesW replaces the whole set, so the old bits are carried along: 0x20 becomes
    // 0x22, not 0x2.
    return SetFileAttributesW(w.c_str(), attrs | FILE_ATTRIBUTE_HIDDEN) != 0;
#else
    // There is no attribute to set here, so the answer is only whether the path exists.
    return QFileInfo::exists(path);
#endif
}

} // namespace platform
