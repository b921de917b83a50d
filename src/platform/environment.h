#pragma once
// Locations that differ between Windows and Linux. Every location honours an
// environment override so that tests never touch a real home or system folder.
#include <QString>

namespace platform {

// The folder named by the environment variable, or an empty text when it is unset or empty.
QString env_folder(const char *name);

// The user's home folder (HOME, or USERPROFILE on Windows).
QString home_folder();

// The words for this system: `windows` on Windows, `outros` elsewhere (where
// there is no Task Scheduler, Explorer or taskbar to name).
inline QString texto_do_sistema(const QString &windows, const QString &outros) {
#ifdef Q_OS_WIN
    (void)outros;
    return windows;
#else
    (void)windows;
    return outros;
#endif
}

} // namespace platform
