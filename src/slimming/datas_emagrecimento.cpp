/*
 * Turns a message's Date header and the user's keep-period text into date-times that can be
 * compared directly. Both end up as wall-clock values labelled UTC, so comparing or subtracting
 * them involves no zone rule. A header that gives no usable date yields no value, while a period
 * without a usable number yields an error result.
 */
#include "slimming/datas_emagrecimento.h"

#include "mailstore/dates.h"
#include "mailstore/mbox_headers.h"

#include <QRegularExpression>

namespace slimming {

QDateTime sem_fuso(const QDate &data, const QTime &hora) {
    return QDateTime(data, hora, Qt::UTC);
}

// Local date and time are read from a single instant, so midnight cannot fall between them.
QDateTime agora_local() {
    const QDateTime agora = QDateTime::currentDateTime();
    return sem_fuso(agora.date(), agora.time());
}

namespace {
// "-0000" says the sender's zone is unknown: the clock time stays as written.
bool zona_desconhecida(const QString &valor) {
    // The sign must follow a space, a digit or the start, and the zeros must end the text or
    // precede a space or "(". Thus "10:00:00 -0000 (UTC)" matches and "+0000" does not.
    static const QRegularExpression re(QStringLiteral("(^|[\\s\\d])-0000(\\s|\\(|$)"));
    return re.match(valor).hasMatch();
}
} // namespace

std::optional<QDateTime> obter_data_mensagem(const QByteArray &bloco_mensagem, const QTimeZone &fuso_local) {
    const std::optional<QString> valor = mailstore::extrair_cabecalho_mensagem(bloco_mensagem, QStringLiteral("date"));
    if (!valor || valor->trimmed().isEmpty())
        return std::nullopt;
    // Two-digit years: 00 to 68 are 20YY, 69 to 99 are 19YY.
    const std::optional<DataEmail> d = analisar_data_rfc2822(*valor, OpcoesDataRfc2822{PIVO_ANO_POSIX});
    if (!d || !d->data.isValid() || !d->hora.isValid())
        return std::nullopt;
    if (!d->deslocamento_segundos || zona_desconhecida(*valor))
        return so_se_representavel(d->sem_fuso());
    const QDateTime instante(d->data, d->hora, QTimeZone(*d->deslocamento_segundos));
    if (!instante.isValid())
        return std::nullopt;
    const QDateTime local = instante.toTimeZone(fuso_local);
    if (!local.isValid())
        return std::nullopt;
    return so_se_representavel(sem_fuso(local.date(), local.time()));
}

// 31 March 2024 less 1 month gives 29 February 2024, because the day is clamped.
QDateTime subtrair_meses(const QDateTime &data, int n_meses) {
    const QDate d = data.date();
    // Months are counted from 0 here. January 2024 less 2 gives -2: the year drops by (2 + 11) /
    // 12 = 1 and the month becomes 10 + 1 = November 2023. The extra additions are needed because
    // C++ division and remainder round towards zero.
    const int mes_total = (d.month() - 1) - n_meses;
    const int ano = d.year() + (mes_total >= 0 ? mes_total / 12 : -((-mes_total + 11) / 12));
    const int mes = ((mes_total % 12) + 12) % 12 + 1;
    const int dia = std::min(d.day(), QDate(ano, mes, 1).daysInMonth());
    QDateTime r = data;
    r.setDate(QDate(ano, mes, dia));
    return r;
}

Resultado<QDateTime> calcular_data_corte(const QString &opcao_escolhida, const QDateTime &agora) {
    static const QRegularExpression digitos(QStringLiteral("\\d+"));
    const QRegularExpressionMatch m = digitos.match(opcao_escolhida);
    bool ok = false;
    // A number too large for an int leaves ok false as well, so it ends in the same error as a
    // text without digits.
    const int numero = m.hasMatch() ? m.captured(0).toInt(&ok) : 0;
    if (!ok)
        return Resultado<QDateTime>::falha(QStringLiteral("The chosen period holds no number of days or months: ") +
                                           opcao_escolhida);
    if (opcao_escolhida.contains(QStringLiteral("dia")) || opcao_escolhida.contains(QStringLiteral("day")))
        return Resultado<QDateTime>::sucesso(agora.addSecs(-qint64(numero) * 86400));
    return Resultado<QDateTime>::sucesso(subtrair_meses(agora, numero));
}

QStringList opcoes_corte() {
    QStringList l{QStringLiteral("Keep last 7 days"), QStringLiteral("Keep last 15 days"),
                  QStringLiteral("Keep last 30 days")};
    for (int m = 2; m <= 12; ++m)
        l << QStringLiteral("Keep last %1 months").arg(m);
    return l;
}

} // namespace slimming
