#pragma once
// Locations that differ between Windows and Linux. Every location honours an
// environment override so that tests never touch a real home or system folder.
#include <QString>

namespace platform {

// The folder named by the environment variable, or an empty text when it is unset or empty.
QString env_folder(const char *name);

// The user's home folder (HOME, or USERPROFILE on Windows).
QString home_folder();

} // namespace platform
