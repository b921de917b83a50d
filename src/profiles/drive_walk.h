#pragma once
// Top-down walk of one drive for the profile searches: each folder before its
// sub-folders, sub-folders in listing order, links to folders not followed,
// unlistable folders skipped with everything below them.
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

struct PastaVisitada {
    QString caminho;       // full path, host separators
    QStringList subpastas; // names of the sub-folders (links included), listing order
    QStringList arquivos;  // names of the other entries
};

// Calls `visitar` for each folder; it may remove names from `subpastas` to
// keep the walk out of them. `fragmentos_poda` prune a sub-folder whose full
// lower-cased path contains one of them; `fora` are folders never entered.
// `cancelado` is tested between folders.
void percorrer_unidade(const QString &raiz, const QStringList &fragmentos_poda, const QSet<QString> &fora,
                       const std::function<void(PastaVisitada &)> &visitar,
                       const std::function<bool()> &cancelado = {});

// The fragments in the host's separator form.
QStringList fragmentos_para_host(const QStringList &fragmentos_windows);
