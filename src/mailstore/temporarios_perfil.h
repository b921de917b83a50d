#pragma once
// What killed runs left inside a profile's mail folders: half-made files under
// the program's temporary names. Removed when the profile's lock is taken, so no
// live run of the program can own them.
#include <QString>
#include <QStringList>

namespace mailstore {

// Walks the "Mail" and "ImapMail" folders of the profile at `perfil` (links
// followed as Thunderbird follows them) and removes every regular file named
// ".<name>.<hex>.tivore_tmp", and every "<name>.<hex>.tivore_tmp" (the form
// earlier versions used) that stands beside a file named <name>. Nothing else is
// touched: a user's ".Inbox.old" or "Inbox.before-cleanup" stays. One line per
// file removed, or that could not be removed. The caller holds the profile's lock.
QStringList remover_temporarios_do_perfil(const QString &perfil);

} // namespace mailstore
