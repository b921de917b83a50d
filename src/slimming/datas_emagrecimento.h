#pragma once
// The dates slimming decides on: a message's date on this computer's wall clock,
// calendar months back, and the cut-off of a keep-period choice. Every date-time
// here is local and zone-free, held as a QDateTime in Qt::UTC (as
// DataEmail::sem_fuso) so that no daylight-saving rule moves it.
#include "base/resultado.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>

namespace slimming {

// The zone-free form of a wall-clock date-time.
QDateTime sem_fuso(const QDate &data, const QTime &hora);
// This computer's wall clock now, zone-free, microseconds as far as the system gives them.
QDateTime agora_local();

// The clock slimming reads ("now"); tests put their own.
using Relogio = std::function<QDateTime()>;

// The message's "Date" header (last occurrence) as a local zone-free date-time:
// with a zone offset, converted to `fuso_local` at that moment; with "-0000", no
// zone or an unknown zone name, the clock time as written. None when the header
// is missing, empty or not a date, and when the moment cannot be represented.
std::optional<QDateTime> obter_data_mensagem(const QByteArray &bloco_mensagem,
                                             const QTimeZone &fuso_local = QTimeZone::systemTimeZone());

// `data` moved `n_meses` calendar months back (forward for a negative number), the
// day clamped to the target month's length; the time of day unchanged.
QDateTime subtrair_meses(const QDateTime &data, int n_meses);

// The cut-off for a keep-period text: the first run of digits, in days (each of 24
// hours) when the text holds "dia" or "day", else in calendar months, back from
// `agora`. An error when the text holds no digit.
Resultado<QDateTime> calcular_data_corte(const QString &opcao_escolhida, const QDateTime &agora);

// The wizard's 14 keep-period choices, in the order offered.
QStringList opcoes_corte();

} // namespace slimming
