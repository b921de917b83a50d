#pragma once
// Files a killed run left half-made around the vault (a safety copy, a
// restore's unfinished folder file) hold no mail of their own, but another
// process may still be writing one of them: only those nobody holds open, and
// whose name names no run still alive (temporarios_perfil.h), go.
#include <QStringList>

namespace mailstore {

// Removes each of `candidatos` that no other process has open and no live run names, each removal
// announced as a write step. The caller has chosen the candidates (regular
// files under the program's temporary names). Returns the paths removed.
QStringList remover_restos_sem_uso(const QStringList &candidatos);

} // namespace mailstore
