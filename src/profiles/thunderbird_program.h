#pragma once
// Thunderbird's executable, whether it runs, and starting it on a profile folder.
#include <QString>
#include <optional>
#include <utility>

// The full path of Thunderbird's executable: the first default location where
// something exists, else the registry's App Paths value when it names an
// existing path; no value otherwise. Never throws.
std::optional<QString> encontrar_thunderbird_exe();

// True as soon as a running process of this user has "thunderbird" in its
// lower-cased name. Processes whose name cannot be read are skipped. Throws
// platform::ErroTabelaProcessos when the process table cannot be read at all.
bool is_tb_process_running();

// For steps that write into a profile: true while Thunderbird runs, and also when
// the process table cannot be read (fail closed). Never throws.
bool thunderbird_aberto();

// Result of the launchers: (ok, message). The message is an English text for
// the user on success and on failure; callers show it unchanged.
using ResultadoAberturaThunderbird = std::pair<bool, QString>;

// Starts Thunderbird detached, offline and as a separate instance on the folder:
// arguments "-no-remote", "-offline", "-profile", caminho_perfil. Never through a
// shell; returns at once. Never throws.
ResultadoAberturaThunderbird abrir_copia_no_thunderbird(const QString &caminho_perfil);

// Starts Thunderbird detached on a real profile: arguments "-profile", caminho_perfil.
ResultadoAberturaThunderbird abrir_thunderbird_no_perfil(const QString &caminho_perfil);

// The user texts of the launchers.
inline const QString MSG_TB_NAO_ENCONTRADO = QStringLiteral("I couldn't find Thunderbird installed on this computer.");
inline const QString MSG_TB_ABRINDO_COPIA = QStringLiteral("Opening Thunderbird (offline mode) with this copy...");
inline const QString MSG_TB_ABRINDO_PERFIL = QStringLiteral("Opening Thunderbird with this profile...");
inline const QString MSG_TB_ERRO_ABRIR = QStringLiteral("Error opening Thunderbird: ");
