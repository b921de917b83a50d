#pragma once
// A conservative estimate of when a backup profile folder was made: the earliest
// of every clue found, since the earlier the date, the more mail the slimming keeps.
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace cleanup {

// The earliest of: the backup folder's creation (birth) time, and the "quando" of
// every "backup" journal entry (from 1 January 2000 to today) whose "destino" names
// that folder. A folder whose file system keeps no birth time gives no clue (its
// change and modification times move when the backup is opened later). Journal
// entries that cannot be read (a "quando" that does not parse, details that are not
// an object, a "destino" that is not a text) are skipped and the scan goes on, so
// the result is never later than any clue found. None when there is no clue.
// Never fails. Local date-time without time zone.
std::optional<QDateTime> obter_data_do_backup(const QString &caminho_perfil_backup);

// Test seam: replaces the birth-time probe of the backup folder (an invalid
// QDateTime plays a file system that keeps none). An empty function restores it.
void set_hora_nascimento_para_testes(std::function<QDateTime(const QString &)> sonda);

// The comparison key of a folder path: trimmed, double quotes taken off both ends,
// made absolute, links resolved as far as the path exists, normalised in the host's
// style and, on Windows, folded to lower case (on Linux letter case is kept).
QString chave_pasta_backup(const QString &c);

// Whether a journal's "destino" names the backup folder: equal keys, or two
// existing paths that are one folder on disk.
bool mesma_pasta_backup(const QString &destino, const QString &caminho_perfil_backup);

} // namespace cleanup
