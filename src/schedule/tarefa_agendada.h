#pragma once
// The program's one scheduled task: its XML definitions (weekly, every N days,
// once) and registering / deleting it through the Task Scheduler command.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>

inline constexpr const char *NOME_TAREFA_AGENDADA = "TivoreTool_BackupAutomatico";
inline constexpr const char *ARGUMENTO_BACKUP_AGENDADO = "--backup-agendado";

// Weekday names offered by the sub-tab, Monday first.
extern const QStringList DIAS_SEMANA_PT_ORDENADOS;
// Weekday name -> the task schema's weekday element (each name is its own element).
extern const QHash<QString, QString> DIAS_SEMANA_PT_PARA_XML;
// The schema element of a weekday name; "Monday" for a name outside the list.
QString dia_semana_para_xml(const QString &dia_semana_pt);

using ResultadoTarefa = std::pair<bool, QString>; // (ok, error text)

// The running program's executable (a test may replace it).
QString _get_comando_executavel_atual();
void set_comando_executavel_para_testes(const QString &caminho);

// `agora` is "now" for the start boundary (today at hora:minuto).
QString _montar_xml_tarefa_agendada(const QString &dia_semana_pt, int hora, int minuto,
                                    const QDateTime &agora = QDateTime::currentDateTime());
// Throws std::runtime_error with "I couldn't build the 'every N days' trigger
// for the scheduled task." when the weekly template cannot be turned into it.
QString _montar_xml_tarefa_a_cada_n_dias(int dias, int hora, int minuto,
                                         const QDateTime &agora = QDateTime::currentDateTime());
QString _montar_xml_tarefa_data_especifica(const QDateTime &momento);

// The definition as the file that the Task Scheduler reads: UTF-16 LE with a
// byte-order mark, CR LF line ends, no final line break.
QByteArray codificar_xml_tarefa(const QString &xml);

// Registers the definition under NOME_TAREFA_AGENDADA, replacing any task of
// that name. The definition goes to a private temporary file (created
// exclusively, removed afterwards). Throws ErroPastaDados when the data folder
// cannot be created.
ResultadoTarefa _criar_tarefa_a_partir_do_xml(const QString &xml_conteudo);

ResultadoTarefa ativar_agendamento_windows(const QString &dia_semana_pt, int hora, int minuto);
ResultadoTarefa ativar_agendamento_windows_a_cada_n_dias(int dias, int hora, int minuto);
ResultadoTarefa ativar_agendamento_windows_data_especifica(const QDateTime &momento);

// Deletes the task. Ok when it was deleted or did not exist; any other refusal
// comes back with the command's text.
ResultadoTarefa desativar_agendamento_windows();

// First run of an every-N-days schedule registered at `agora`.
QDateTime proxima_execucao_a_cada_n_dias(int dias, int hora, int minuto,
                                         const QDateTime &agora = QDateTime::currentDateTime());
