#pragma once
// Where Thunderbird keeps its files and its program on this computer.
// Windows: %APPDATA%\Thunderbird with profiles.ini and Profiles\. Linux:
// $APPDATA/Thunderbird when "APPDATA" is set (same layout as Windows), else
// ~/.thunderbird (profiles.ini and the profile folders directly inside it).
#include <QString>
#include <QStringList>

namespace platform {

// Thunderbird's own folder, or an empty text when it cannot be named
// (Windows without "APPDATA").
QString pasta_thunderbird();

// The folder Thunderbird creates new profiles in ("Profiles" under the
// Thunderbird folder; on Linux without "APPDATA", ~/.thunderbird itself).
QString pasta_perfis_padrao();

// Where the executable is looked for first, in order. Windows: the two Program
// Files locations. Linux: "thunderbird" found on PATH. The environment variable
// TIVORE_THUNDERBIRD_EXE (a list separated like PATH) replaces this list
// entirely, so tests never find a real installation.
QStringList locais_padrao_thunderbird_exe();

// The registry key (under HKEY_LOCAL_MACHINE) whose default value names the executable.
inline constexpr const char *CHAVE_APP_PATHS_THUNDERBIRD =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\thunderbird.exe";

} // namespace platform
