/*
 * Reads the date header of a message leniently and prints it in a short form with Portuguese
 * names. analisar_data_rfc2822 strips comments, cuts the text into tokens and sorts them by what
 * they look like rather than by position, so several field orders are accepted. Before the time it
 * refuses a token it cannot place; after the time it only looks for a zone or a late year and
 * ignores the rest. The time is kept as written, with the zone beside it and not applied.
 * format_email_date_with_time falls back to the original text when the reading fails.
 */
#include "mailstore/dates.h"

#include <QStringList>

namespace {

const char *const MESES_EN[12] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
const char *const DIAS_EN[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// Comments (nested parentheses) become one blank.
QString sem_comentarios(QStringView t) {
    // The blank keeps neighbours apart, so "5(x)Mar" becomes "5 Mar". A parenthesis never closed
    // swallows the rest of the text, while a stray closing one is kept.
    QString r;
    r.reserve(t.size());
    int nivel = 0;
    for (QChar c : t) {
        if (c == u'(') {
            if (nivel++ == 0)
                r.append(u' ');
        } else if (c == u')' && nivel > 0) {
            --nivel;
        } else if (nivel == 0) {
            r.append(c);
        }
    }
    return r;
}

int mes_por_nome(const QString &tok) {
    // 0 means "not a month"; the months found run from 1 to 12.
    if (tok.size() < 3)
        return 0;
    const QString t = tok.toLower();
    for (int i = 0; i < 12; ++i) {
        const QLatin1StringView m(MESES_EN[i]);
        if (t.startsWith(m)) {
            // "Mar", "March", "Mar." but not "Marxyz"
            static const char *const COMPLETOS[12] = {"january",   "february", "march",    "april",
                                                      "may",       "june",     "july",     "august",
                                                      "september", "october",  "november", "december"};
            QString limpo = t;
            if (limpo.endsWith(u'.'))
                limpo.chop(1);
            // The prefix has already matched, so three letters left can only be the abbreviation
            // itself. "Sept" is the one other short form let through.
            if (limpo.size() == 3 || QLatin1StringView(COMPLETOS[i]) == limpo || (i == 8 && limpo == u"sept"))
                return i + 1;
        }
    }
    return 0;
}

bool eh_dia_da_semana(const QString &tok) {
    QString t = tok.toLower();
    if (t.endsWith(u'.'))
        t.chop(1);
    if (t.size() < 3)
        return false;
    static const char *const COMPLETOS[7] = {"monday", "tuesday",  "wednesday", "thursday",
                                             "friday", "saturday", "sunday"};
    for (int i = 0; i < 7; ++i)
        if (t == QLatin1StringView(DIAS_EN[i]) || t == QLatin1StringView(COMPLETOS[i]))
            return true;
    return false;
}

bool so_digitos(const QString &t) {
    if (t.isEmpty())
        return false;
    // Compares with the ASCII digits on purpose of range: digits of other scripts, signs and
    // blanks all fail, so toInt later sees plain digits only.
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

std::optional<int> fuso_por_nome(const QString &tok) {
    const QString t = tok.toUpper();
    struct Nome {
        const char *nome;
        int horas;
    };
    static const Nome NOMES[] = {{"UT", 0},   {"UTC", 0},  {"GMT", 0},  {"Z", 0},    {"EST", -5},
                                 {"EDT", -4}, {"CST", -6}, {"CDT", -5}, {"MST", -7}, {"MDT", -6},
                                 {"PST", -8}, {"PDT", -7}, {"AST", -4}, {"ADT", -3}};
    for (const Nome &n : NOMES)
        if (t == QLatin1StringView(n.nome))
            return n.horas * 3600;
    return std::nullopt;
}

// "+0100", "-08:00", "0000"; none when the token is not a numeric zone.
bool fuso_numerico(const QString &tok, std::optional<int> *deslocamento, bool *menos_zero) {
    QString t = tok;
    int sinal = 1;
    bool com_sinal = false;
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        sinal = t.startsWith(u'-') ? -1 : 1;
        t = t.mid(1);
        com_sinal = true;
    }
    t.remove(u':');
    // Two digits count as a zone only with a sign: "+01" is one, a bare "01" is not. Four digits
    // pass without a sign.
    if (!so_digitos(t) || (t.size() != 4 && !(com_sinal && t.size() == 2)))
        return false;
    const int hh = t.left(2).toInt();
    const int mm = t.size() == 4 ? t.mid(2, 2).toInt() : 0;
    // An impossible offset such as "+9900" is still recognised as a zone token but yields no
    // offset, so the date itself stays readable. "-08:00" gives -28800.
    if (hh > 23 || mm > 59)
        *deslocamento = std::nullopt;
    else
        *deslocamento = sinal * (hh * 3600 + mm * 60);
    *menos_zero = sinal < 0 && hh == 0 && mm == 0;
    return true;
}

bool ler_hora(const QString &tok, QTime *hora) {
    // Two or three fields are taken; "9:05" has no seconds and gets 0.
    const QStringList partes = tok.split(u':');
    if (partes.size() < 2 || partes.size() > 3)
        return false;
    if (!so_digitos(partes[0]) || partes[0].size() > 2 || !so_digitos(partes[1]) || partes[1].size() > 2)
        return false;
    const int hh = partes[0].toInt();
    const int mm = partes[1].toInt();
    int ss = 0;
    if (partes.size() == 3) {
        QString s = partes[2];
        const qsizetype ponto = s.indexOf(u'.');
        if (ponto >= 0) {
            // Fractional seconds (some list archives write them): the fraction is dropped.
            if (!so_digitos(s.mid(ponto + 1)))
                return false;
            s = s.left(ponto);
        }
        if (!so_digitos(s) || s.size() > 2)
            return false;
        ss = s.toInt();
    }
    if (hh > 23 || mm > 59 || ss > 60)
        return false;
    // QTime has no second 60, so without this step the time would be invalid.
    if (ss == 60)
        ss = 59; // a leap second shown as the second before it
    *hora = QTime(hh, mm, ss);
    return hora->isValid();
}

} // namespace

bool data_representavel(const QDate &d) {
    return d.isValid() && d.year() >= ANO_MINIMO_REPRESENTAVEL && d.year() <= ANO_MAXIMO_REPRESENTAVEL;
}

bool data_hora_representavel(const QDateTime &dt) {
    return dt.isValid() && dt.time().isValid() && data_representavel(dt.date());
}

std::optional<QDateTime> so_se_representavel(const std::optional<QDateTime> &dt) {
    if (!dt || !data_hora_representavel(*dt))
        return std::nullopt;
    return dt;
}

std::optional<DataEmail> analisar_data_rfc2822(QStringView entrada, const OpcoesDataRfc2822 &opcoes) {
    QString texto = sem_comentarios(entrada).trimmed();
    if (texto.isEmpty())
        return std::nullopt;
    // Commas may stand without a blank after them, as in "Tue,5 Mar", and become separators.
    texto.replace(u',', u' ');

    // Split "21:07:30+0100" into the time and its zone.
    QStringList brutos = texto.split(QChar(u' '), Qt::SkipEmptyParts);
    QStringList tokens;
    for (QString t : std::as_const(brutos)) {
        t = t.trimmed();
        if (t.isEmpty())
            continue;
        // The sign is searched for only after the first colon, so hyphens in a token without a
        // time do not split it, and a separate "-08:00" stays whole.
        const qsizetype dois_pontos = t.indexOf(u':');
        if (dois_pontos > 0) {
            qsizetype s = t.indexOf(u'+', dois_pontos);
            if (s < 0)
                s = t.indexOf(u'-', dois_pontos);
            if (s > 0) {
                tokens << t.left(s) << t.mid(s);
                continue;
            }
        }
        tokens << t;
    }

    int mes = 0;
    QList<QString> numeros;
    // From here the loop has two phases, before and after the time, and this flag switches between
    // them.
    bool tem_hora = false;
    QTime hora;
    std::optional<int> fuso;
    bool menos_zero = false;
    for (const QString &t : std::as_const(tokens)) {
        if (tem_hora) {
            // After the time only a zone counts; whatever follows it is ignored.
            if (!fuso) {
                std::optional<int> d;
                // Must be tested before the numeric zone: in "Tue Mar 5 21:07:30 2024" the last
                // token would otherwise pass as an unsigned zone of 20 hours 24 minutes. Once two
                // numbers are known, four bare digits can only be a zone.
                if (so_digitos(t) && numeros.size() == 1 && mes) {
                    numeros << t; // asctime order: the year after the time
                } else if (fuso_numerico(t, &d, &menos_zero)) {
                    fuso = d;
                } else if (auto n = fuso_por_nome(t)) {
                    fuso = n;
                }
            }
            continue;
        }
        if (t.contains(u':')) {
            if (!ler_hora(t, &hora))
                return std::nullopt;
            tem_hora = true;
            continue;
        }
        if (eh_dia_da_semana(t))
            continue;
        if (const int m = mes_por_nome(t)) {
            // A second month name makes the date ambiguous, so the whole text is refused.
            if (mes)
                return std::nullopt;
            mes = m;
            continue;
        }
        QString num = t;
        if (num.endsWith(u'.'))
            num.chop(1);
        // Takes the day and year in the order met; a third number before the time falls through to
        // the refusal below.
        if (so_digitos(num) && numeros.size() < 2) {
            numeros << num;
            continue;
        }
        return std::nullopt;
    }
    if (!tem_hora || !mes || numeros.size() != 2)
        return std::nullopt;

    QString dia_txt = numeros[0], ano_txt = numeros[1];
    // Swapped only when the lengths show which is the year. With two short numbers the first is
    // taken as the day.
    if (dia_txt.size() >= 3 && ano_txt.size() <= 2)
        std::swap(dia_txt, ano_txt); // "2024 Mar 5"
    if (dia_txt.size() > 2)
        return std::nullopt;
    const int dia = dia_txt.toInt();
    int ano = ano_txt.toInt();
    // The number of digits decides, not the value. With a pivot of 50, "49" becomes 2049 and "50"
    // becomes 1950; three digits count from 1900, so "124" becomes 2024.
    if (ano_txt.size() <= 2)
        ano += ano < opcoes.pivo_ano_dois_digitos ? 2000 : 1900;
    else if (ano_txt.size() == 3)
        ano += 1900;
    const QDate data(ano, mes, dia);
    // Catches days the month does not have, such as 30 February, and years outside the
    // representable range.
    if (!data.isValid() || !data_representavel(data))
        return std::nullopt;
    return DataEmail{data, hora, fuso, menos_zero};
}

QString format_email_date_with_time(const QString &date_str) {
    return format_email_date_with_time(date_str, OpcoesDataRfc2822{});
}

QString format_email_date_with_time(const QString &date_str, const OpcoesDataRfc2822 &opcoes) {
    if (date_str.isEmpty())
        return QStringLiteral("");
    const std::optional<DataEmail> d = analisar_data_rfc2822(date_str, opcoes);
    if (!d)
        return date_str;
    // Shows the sender's own clock: the zone is not applied and the seconds are left out, so
    // 21:07:30 +0100 prints as 21:07. dayOfWeek() runs from 1 for Monday to 7, hence the minus one
    // for the table.
    return QStringLiteral("%1, %2 %3 %4 %5:%6")
        .arg(QLatin1StringView(DIAS_SEMANA_ABREV_PT[size_t(d->data.dayOfWeek() - 1)]))
        .arg(d->data.day(), 2, 10, QChar(u'0'))
        .arg(QLatin1StringView(MESES_ABREV_PT[size_t(d->data.month() - 1)]))
        .arg(d->data.year())
        .arg(d->hora.hour(), 2, 10, QChar(u'0'))
        .arg(d->hora.minute(), 2, 10, QChar(u'0'));
}
