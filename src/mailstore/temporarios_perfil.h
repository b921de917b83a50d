#pragma once
// What killed runs left inside a profile's mail folders: half-made files under
// the program's temporary names. Removed when the profile's lock is taken; a
// temporary whose run is still alive (another process, this one) is left to it.
//
// Each temporary names its run: the first 8 of the 16 hex digits in
// ".<name>.<hex>.tivore_tmp" are the mark of the process that made it, and that
// process holds a lock named by the mark (a file in the data folder that the
// operating system drops when the process dies) from before its first temporary
// to its end. Older names (fewer hex digits) name no run: no run owns them.
#include <QString>
#include <QStringList>

#include <optional>

namespace mailstore {

// This process's mark, 8 lower-case hex digits. The first call (in each process:
// a forked child is a run of its own) takes the run's lock and holds it.
QString marca_desta_execucao();

// The mark a temporary's name carries, when it has the run-named form.
std::optional<QString> marca_do_temporario(const QString &nome);

// Whether the run of `marca` may still be alive: this process, or a lock held.
// Only a lock that is free, or no lock file at all, says the run is gone.
bool execucao_viva(const QString &marca);

// Whether the temporary file named `nome` may belong to a run still alive.
bool temporario_de_execucao_viva(const QString &nome);

// Walks the "Mail" and "ImapMail" folders of the profile at `perfil` (links
// followed as every walk of a profile follows them: percurso_pastas.h) and
// removes every regular file named ".<name>.<hex>.tivore_tmp", and every
// "<name>.<hex>.tivore_tmp" (the form earlier versions used) that stands beside a
// file named <name>, unless its run is alive. Nothing else is touched: a user's
// ".Inbox.old" or "Inbox.before-cleanup" stays. One line per file removed, or
// that could not be removed, and per link not followed. The caller holds the
// profile's lock.
QStringList remover_temporarios_do_perfil(const QString &perfil);

} // namespace mailstore
