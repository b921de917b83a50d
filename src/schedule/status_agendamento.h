#pragma once
// The texts the Automatic Backup sub-tab shows about the saved schedule.
#include "schedule/config_agendamento.h"

#include <QDateTime>
#include <QString>
#include <optional>

struct StatusAgendamento {
    bool ativo = false;
    QString texto;
    QString estilo;
};

// The status line for the saved record (or none): deactivated unless `ativo` is true.
StatusAgendamento status_agendamento(const std::optional<ConfigAgendamento> &config);

// "HH:MM" with two digits each.
QString hora_minuto(int hora, int minuto);
// "%d/%m/%Y at %H:%M".
QString data_e_hora_texto(const QDateTime &momento);
