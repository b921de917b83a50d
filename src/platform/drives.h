#pragma once
// The root folders of the computer's local drives, for the walks that look for
// profiles. Windows: fixed, removable and optical drives. Linux: mount points of
// local block devices. The environment variable TIVORE_DRIVE_ROOTS (a list
// separated by ':' on Linux, ';' on Windows) replaces the list; every test sets it.
#include <QSet>
#include <QString>
#include <QStringList>

namespace platform {

// The roots that exist now, in the system's order.
QStringList raizes_unidades();

// Folders a walk of `raiz` never enters: the other listed roots and mount
// points and, on Linux, /proc, /sys, /dev and /run. Compared as absolute paths
// without a trailing separator.
QSet<QString> pastas_fora_do_percurso(const QString &raiz);

} // namespace platform
