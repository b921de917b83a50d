/*
 * Turns the saved schedule into the status line and its style, and formats times and dates for
 * display. The record selects either the deactivated line or one of three wordings by mode, and
 * missing values show as "00" or "?" instead of causing an error.
 */
#include "schedule/status_agendamento.h"

namespace {
QString dois_digitos(const ConfigAgendamento &c, const char *chave) {
    // A value the program did not write (a text, a fraction) shows as its whole part, or 00.
    const qint64 v = c.inteiro(chave).value_or(0);
    // Two is a minimum width: 7 becomes "07", while 123 stays "123".
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}
} // namespace

QString hora_minuto(int hora, int minuto) {
    return QStringLiteral("%1:%2").arg(hora, 2, 10, QLatin1Char('0')).arg(minuto, 2, 10, QLatin1Char('0'));
}

QString data_e_hora_texto(const QDateTime &momento) {
    return momento.toString(QStringLiteral("dd/MM/yyyy 'at' HH:mm"));
}

StatusAgendamento status_agendamento(const std::optional<ConfigAgendamento> &config) {
    StatusAgendamento s;
    // The empty case is tested first because the record is dereferenced right after. An "ativo"
    // that is not a JSON boolean also counts as deactivated.
    if (!config || !config->booleano("ativo", false)) {
        s.texto = QStringLiteral("🔴 Schedule: DEACTIVATED");
        s.estilo = QStringLiteral("color: #922b21; font-weight: bold; padding-top: 6px;");
        return s;
    }
    const ConfigAgendamento &c = *config;
    const QString modo = c.texto("modo", QStringLiteral("semanal"));
    const QString hhmm = dois_digitos(c, "hora") + QLatin1Char(':') + dois_digitos(c, "minuto");
    QString quando;
    // A mode that matches neither name, including a missing one, gets the weekly wording.
    if (modo == QLatin1String("data_especifica"))
        quando = QStringLiteral("on %1 at %2 (one time only)").arg(c.como_texto("data_especifica"), hhmm);
    else if (modo == QLatin1String("a_cada_n_dias"))
        quando = QStringLiteral("every %1 day(s), at %2 (starting %3)")
                     .arg(c.como_texto("intervalo_dias"), hhmm, c.como_texto("inicio"));
    else
        quando = QStringLiteral("every %1 at %2").arg(c.como_texto("dia_semana"), hhmm);
    s.ativo = true;
    s.texto = QStringLiteral("🟢 Schedule: ACTIVE — ") + quando + QLatin1Char('.');
    s.estilo = QStringLiteral("color: #1e8449; font-weight: bold; padding-top: 6px;");
    return s;
}
