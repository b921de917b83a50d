/*
 * Reads folder locations from the environment; a value of blanks only counts as unset, and the
 * home folder then falls back to Qt's answer.
 */
#include "platform/environment.h"

#include <QDir>

namespace platform {

QString env_folder(const char *name) {
    const QString v = qEnvironmentVariable(name);
    return v.trimmed().isEmpty() ? QString() : v;
}

QString home_folder() {
#ifdef Q_OS_WIN
    const QString profile = env_folder("USERPROFILE");
    if (!profile.isEmpty())
        return profile;
#endif
    const QString home = env_folder("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}

} // namespace platform
