#pragma once
// The date of the oldest dated message in a profile's account folders: a
// bounded estimate that reads files as lines and takes every line starting
// with "Date:" as a message date. Reads only.
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

// Longest part of one line kept in memory; the rest of a longer line is skipped.
inline constexpr qsizetype LIMITE_LINHA_DATA_BYTES = 64 * 1024;
// Reading a file stops once this many lines were read, the last one included.
inline constexpr qsizetype LIMITE_LINHAS_DATA = 50001;

// A date-header text as a local wall-clock time: converted from its zone when
// it names one, taken as written for none, an unknown name or "-0000".
// None for text that holds no date.
std::optional<QDateTime> data_email_em_hora_local(QStringView texto);

// The account folders scanned, in order: the folders under "Mail" (except
// "Local Folders", exact name), then those under "ImapMail". A protocol folder
// that cannot be listed holds none.
QStringList pastas_contas_para_data(const QString &caminho_perfil);

// The earliest date from 1 January 1990 (local, included) up to `inicio`
// (excluded) found in the files of `pastas`, walked top-down without following
// links; `inicio` when none counts. Files ending in .msf, .dat, .json, .html,
// .summary or .wdseml are not read; unreadable files and folders are passed over.
QDateTime data_mais_antiga_nas_pastas(const QStringList &pastas, const QDateTime &inicio);
