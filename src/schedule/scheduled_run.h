#pragma once
// The scheduled mode ("--backup-agendado"): offer the run to an open window,
// else run the backup without any window. Both work under a plain
// QCoreApplication (or none at all) and never touch the GUI module.
//
//   if (_tentar_notificar_instancia_aberta_para_backup_agendado()) return 0;
//   return executar_backup_agendado_silencioso();

// True when an open window of this user took the run over (the process then
// ends with 0). False when no window answered or none could be trusted (a
// listener of another user, no safe place for the socket), and also when a
// window refused the run: the refusal is remembered, and
// executar_backup_agendado_silencioso() then only logs it and returns 1 instead
// of copying. Every outcome but the refusal is logged here. Never throws.
// Creates a QCoreApplication for its own use when the process has none.
bool _tentar_notificar_instancia_aberta_para_backup_agendado();

// The windowless scheduled backup: copies the saved source profile into a new
// folder under the saved destination and logs to "log_backup_agendado.txt" in
// the data folder. Returns the process exit code: 0 when the walk of the source
// ended (also with skipped locked files), 1 when there is no schedule, no
// readable source, no destination, an error during the copy, or when an open
// window refused the run just before. Never throws, never shows anything.
int executar_backup_agendado_silencioso();
