/*
 * Reads the common mail Date form in one pass over the bytes, with a single index that moves
 * forward through weekday, day, month, year, time and zone. An early return hands back the result
 * as filled so far, so the two flags tell the caller how far to rely on it: not at all, for date
 * and time, or for the zone as well. Names are matched against packed three-letter tables and
 * numbers are summed digit by digit, so no text is built.
 */
#include "analysis/data_forma_usual.h"

#include "mailstore/mbox_scanner.h"

namespace analysis {

namespace {

bool digito(char c) {
    return c >= '0' && c <= '9';
}

// Three letters of `nomes` (lower case, three each) in any case: their number from 1, else 0.
int indice_de_tres_letras(const char *p, const char *nomes, int quantos) {
    // Setting bit 0x20 lower-cases an ASCII letter and turns no other byte into one. Three bytes
    // are read unchecked, so the caller must first test that i + 3 <= n.
    const char t[3] = {char(p[0] | 0x20), char(p[1] | 0x20), char(p[2] | 0x20)};
    for (int i = 0; i < quantos; ++i)
        if (t[0] == nomes[3 * i] && t[1] == nomes[3 * i + 1] && t[2] == nomes[3 * i + 2])
            return i + 1;
    return 0;
}

} // namespace

LeituraDataUsual ler_data_usual(QByteArrayView v) {
    LeituraDataUsual r;
    const char *p = v.data();
    const qsizetype n = v.size();
    qsizetype i = 0;
    while (i < n && mailstore::eh_espaco_ascii(uchar(p[i])))
        ++i;
    const auto espacos = [&] {
        const qsizetype de = i;
        while (i < n && p[i] == ' ')
            ++i;
        return i > de;
    };
    if (i + 3 <= n && !digito(p[i])) {
        if (!indice_de_tres_letras(p + i, "montuewedthufrisatsun", 7))
            return r;
        i += 3;
        if (i < n && p[i] == ',')
            ++i;
        else if (i >= n || p[i] != ' ')
            return r; // "Monday", "Mon1": the full parser reads those
        espacos();
    }
    int dia = 0, k = 0;
    // Stopping at three digits keeps a long run from overflowing dia; k is then 3 and the form is
    // refused below.
    for (; i < n && digito(p[i]) && k < 3; ++i, ++k)
        dia = dia * 10 + (p[i] - '0');
    if (k < 1 || k > 2 || !espacos() || i + 3 > n)
        return r;
    const int mes = indice_de_tres_letras(p + i, "janfebmaraprmayjunjulaugsepoctnovdec", 12);
    i += 3;
    if (!mes || !espacos())
        return r;
    int ano = 0;
    for (k = 0; i < n && digito(p[i]) && k < 5; ++i, ++k)
        ano = ano * 10 + (p[i] - '0');
    if (k != 4 || !espacos())
        return r;
    // HH:MM[:SS], then the end, a blank or a zone's sign.
    int campos[3] = {0, 0, 0}, nc = 0;
    for (;;) {
        int d = 0, x = 0;
        for (; i < n && digito(p[i]) && d < 3; ++i, ++d)
            x = x * 10 + (p[i] - '0');
        if (d < 1 || d > 2)
            return r;
        campos[nc++] = x;
        // The nc < 3 test ends the loop after the seconds, so campos is never written past its
        // third slot.
        if (i < n && p[i] == ':' && nc < 3) {
            ++i;
            continue;
        }
        break;
    }
    if (nc < 2 || (i < n && p[i] != ' ' && p[i] != '+' && p[i] != '-'))
        return r;
    if (campos[0] > 23 || campos[1] > 59 || campos[2] > 60)
        return r;
    for (qsizetype j = 0; j < i; ++j)
        if (uchar(p[j]) >= 0x80 || p[j] == '(' || p[j] == ')')
            return r;
    // Set before the validity test: "31 Feb 2024 10:00" ends with data_decidida true and data
    // empty.
    r.data_decidida = true;
    const QDate data(ano, mes, dia);
    if (!data.isValid())
        return r;
    // A leap second, 60, passes the range test but QTime cannot hold it, so it is kept as 59.
    r.data = DataEmail{data, QTime(campos[0], campos[1], campos[2] == 60 ? 59 : campos[2]), std::nullopt, false};

    // The zone: nothing more, or "+HHMM" / "-HHMM" then the end, a blank or a comment.
    espacos();
    if (i == n) {
        r.fuso_decidido = true;
        return r;
    }
    if ((p[i] == '+' || p[i] == '-') && i + 5 <= n && digito(p[i + 1]) && digito(p[i + 2]) && digito(p[i + 3]) &&
        digito(p[i + 4]) && (i + 5 == n || p[i + 5] == ' ' || p[i + 5] == '(')) {
        const int sinal = p[i] == '-' ? -1 : 1;
        const int hh = (p[i + 1] - '0') * 10 + (p[i + 2] - '0');
        const int mm = (p[i + 3] - '0') * 10 + (p[i + 4] - '0');
        // A zone out of range counts as none, and the parser then looks further on.
        if (hh <= 23 && mm <= 59) {
            // "-0330" gives -(3 * 3600 + 30 * 60) = -12600 seconds. "-0000" gives 0 with
            // menos_zero set, which keeps it apart from "+0000".
            r.data->deslocamento_segundos = sinal * (hh * 3600 + mm * 60);
            r.data->menos_zero = sinal < 0 && hh == 0 && mm == 0;
            r.fuso_decidido = true;
        } else if (i + 5 == n) {
            r.fuso_decidido = true;
        }
    }
    return r;
}

} // namespace analysis
