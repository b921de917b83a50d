/*
 * Builds Thunderbird's folders from APPDATA or the home folder and lists the places to look for
 * its program. The profiles folder is derived from the Thunderbird folder, and nothing is kept
 * between calls.
 */
#include "platform/thunderbird_locations.h"

#include "platform/environment.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QString pasta_thunderbird() {
    const QString appdata = env_folder("APPDATA");
    if (!appdata.isEmpty())
        return QDir::cleanPath(appdata + QStringLiteral("/Thunderbird"));
#ifdef Q_OS_WIN
    return QString();
#else
    return QDir::cleanPath(home_folder() + QStringLiteral("/.thunderbird"));
#endif
}

QString pasta_perfis_padrao() {
    const QString tb = pasta_thunderbird();
    if (tb.isEmpty())
        return QString();
#ifndef Q_OS_WIN
    // The folder text does not tell which layout it belongs to, so APPDATA is tested again: "/a"
    // gives "/a/Thunderbird/Profiles".
    if (env_folder("APPDATA").isEmpty())
        return tb;
#endif
    return tb + QStringLiteral("/Profiles");
}

QStringList locais_padrao_thunderbird_exe() {
    // A variable that is set but empty still replaces the list, and the result is then empty.
    if (qEnvironmentVariableIsSet("TIVORE_THUNDERBIRD_EXE"))
        return qEnvironmentVariable("TIVORE_THUNDERBIRD_EXE").split(QDir::listSeparator(), Qt::SkipEmptyParts);
#ifdef Q_OS_WIN
    return {QStringLiteral("C:\\Program Files\\Mozilla Thunderbird\\thunderbird.exe"),
            QStringLiteral("C:\\Program Files (x86)\\Mozilla Thunderbird\\thunderbird.exe")};
#else
    const QString achado = QStandardPaths::findExecutable(QStringLiteral("thunderbird"));
    return achado.isEmpty() ? QStringList() : QStringList{achado};
#endif
}

} // namespace platform
