#pragma once
// The command line: "--backup-agendado", anywhere among the arguments, is the only switch.
#include <QStringList>

inline constexpr const char *OPCAO_BACKUP_AGENDADO = "--backup-agendado";

// True when one argument equals the switch exactly (case-sensitive, whole element).
bool eh_modo_backup_agendado(const QStringList &argumentos);
bool eh_modo_backup_agendado(int argc, char **argv);
