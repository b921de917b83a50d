#pragma once
// The schedule registered with whatever scheduler this system has: the Task
// Scheduler (the XML definitions of tarefa_agendada.h), a systemd user timer,
// or a line of the user's crontab. Every operation reports its failures as a
// pair (ok, error text), the scheduler's own words included.
#include "base/resultado.h"
#include "platform/task_scheduler.h"
#include "schedule/tarefa_agendada.h"

#include <QDate>
#include <QDateTime>
#include <QString>

struct PedidoAgendamento {
    enum class Modo { Semanal, ACadaNDias, DataEspecifica };
    Modo modo = Modo::Semanal;
    QString dia_semana = QStringLiteral("Monday"); // weekly
    int dias = 1;                                  // every N days, counted from `inicio`
    QDate inicio;
    int hora = 0;
    int minuto = 0;
    QDateTime momento; // once
};

// The two systemd units, "TivoreTool_BackupAutomatico.timer" and ".service",
// in the user's own unit folder.
QString nome_unidade_timer();
QString nome_unidade_servico();
QString _montar_unidade_timer_systemd(const PedidoAgendamento &pedido);
QString _montar_unidade_servico_systemd(const PedidoAgendamento &pedido);
// The crontab line (without its line break); it ends with the marker comment
// "# TivoreTool_BackupAutomatico" by which it is found again. Every value in it
// (the data folder's variables, the program's path) is quoted so that cron and
// the shell hand it over as it is; a value holding a control character, or a
// line longer than cron takes, is refused with the reason.
Resultado<QString> _montar_linha_cron(const PedidoAgendamento &pedido);

// Registers the schedule with `agendador`, replacing the one there was.
// Throws ErroPastaDados when the data folder cannot be created.
ResultadoTarefa ativar_agendamento(platform::AgendadorSistema agendador, const PedidoAgendamento &pedido);
// Takes the schedule away: ok when it was removed or was not there.
ResultadoTarefa desativar_agendamento(platform::AgendadorSistema agendador);
