#pragma once
// Message dates: the RFC 2822 date parser the features share and the display
// form of a Date header. Independent of the computer's language and zone.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include <array>
#include <optional>

// Weekday (Monday 0 .. Sunday 6) and month (index 0 = January) abbreviations.
inline constexpr std::array<const char *, 7> DIAS_SEMANA_ABREV_PT = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
inline constexpr std::array<const char *, 12> MESES_ABREV_PT = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A date-time as a Date header writes it: the header's own wall clock and,
// when it names one, its offset from UTC.
struct DataEmail {
    QDate data;
    QTime hora;
    std::optional<int> deslocamento_segundos; // none for an unknown or missing zone
    bool menos_zero = false;                  // the zone was written "-0000": UTC clock, local zone unknown

    // The wall clock with the zone dropped and nothing converted, as a
    // QDateTime with Qt::UTC (so no daylight-saving rule can move it).
    QDateTime sem_fuso() const { return QDateTime(data, hora, Qt::UTC); }
};

// How a two-digit year YY reads: 20YY below the pivot, 19YY from it on. One rule for
// every reader (filing, search, slimming, duplicates, sizes), the tool's own, as the
// POSIX strptime has it: 00 to 68 are 20YY, 69 to 99 are 19YY. Thunderbird does not
// read them so (it shows "69" as 2069), so such a message may show another year there.
inline constexpr int PIVO_ANO_POSIX = 69;

struct OpcoesDataRfc2822 {
    int pivo_ano_dois_digitos = PIVO_ANO_POSIX;
};

// The dates the program holds: years 1 to 9999. Every text it writes has a
// four-digit year (journal, folder and file names), and any zone conversion of a
// date in these years stays a valid QDateTime. A message dated outside them has
// no date, for every reader.
inline constexpr int ANO_MINIMO_REPRESENTAVEL = 1;
inline constexpr int ANO_MAXIMO_REPRESENTAVEL = 9999;
bool data_representavel(const QDate &d);
// A valid date-time whose date is representable (in its own zone or clock).
bool data_hora_representavel(const QDateTime &dt);
// `dt` when data_hora_representavel, else none: the last step of every Date reader.
std::optional<QDateTime> so_se_representavel(const std::optional<QDateTime> &dt);

// Parses an RFC 2822 / RFC 5322 date-time, leniently as mail needs: optional
// weekday, comments, obsolete zone names, two-digit years, missing seconds,
// fractional seconds. None for text that holds no such date (a field out of
// range, a year outside the representable ones, a missing time, anything else).
std::optional<DataEmail> analisar_data_rfc2822(QStringView texto, const OpcoesDataRfc2822 &opcoes = {});

// "Tue, 05 Mar 2024 21:07" from "Tue, 5 Mar 2024 21:07:30 +0100": English
// weekday of the date itself, two-digit day, month abbreviation, year,
// HH:MM of the header's own clock. Empty or null gives empty text; a value
// that does not parse comes back unchanged. Never fails.
QString format_email_date_with_time(const QString &date_str);
// The same with the two-digit year pivot of the caller's subsystem, so a date
// shows with the year it sorts by.
QString format_email_date_with_time(const QString &date_str, const OpcoesDataRfc2822 &opcoes);
