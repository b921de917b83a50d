#pragma once
// The windowless scheduled backup: its own copy loop (20 attempts per file,
// 3 seconds apart, a file still locked is skipped and counted), its text log
// in the data folder and its exit code.
#include "base/resultado.h"

#include <QDateTime>
#include <QString>
#include <functional>

inline constexpr const char *NOME_ARQUIVO_LOG_AGENDADO = "log_backup_agendado.txt";
inline constexpr int LIMITE_TENTATIVAS = 20;

struct OpcoesBackupSilencioso {
    int limite_tentativas = LIMITE_TENTATIVAS;
    int pausa_ms = 3000;
    // The clock of the time stamp; the current local time when empty.
    std::function<QDateTime()> agora;
};

// The whole run; 0 when the walk of the source ended, 1 otherwise. Never throws.
int executar_backup_agendado(const OpcoesBackupSilencioso &opcoes = OpcoesBackupSilencioso());

// Appends "[dd/MM/yyyy HH:mm:ss] message" + CR LF to the log file, opening and
// closing it for the one line; every error is swallowed.
void escrever_linha_log_agendado(const QString &caminho_log, const QString &mensagem);

// The log file's path in the data folder (throws ErroPastaDados).
QString caminho_log_backup_agendado();

// The time-stamped name of a scheduled backup folder: nome_base + "_" + "dd-MM-yyyy_HHhmm".
QString nome_pasta_backup_agendado(const QString &nome_base, const QDateTime &momento);

// The base name comes from the schedule file (typed once, editable on disk): the folder name it makes
// must be a plain name inside the destination, by the rule the manual backup uses for typed names.
ResultadoSimples validar_nome_base_agendado(const QString &nome_base);

// The first of those names under which nothing exists yet, without creating
// it: for a copy whose worker creates the folder itself (and so knows that a
// stop may remove it).
QString nome_livre_pasta_backup_agendado(const QString &pasta_destino, const QString &nome_base,
                                         const QDateTime &momento);

// Creates the destination (with its parents) and, inside it, a new folder for
// this run: the time-stamped name, or that name with "_2", "_3", ... when it is
// taken. The folder is created here, so two runs of one minute never share it.
Resultado<QString> reservar_pasta_backup_agendado(const QString &pasta_destino, const QString &nome_base,
                                                  const QDateTime &momento);
