#pragma once
// The names the walks over a profile pass over: file endings that are not mail and
// folders that are never entered. Each list is written here once; a walk whose list
// differs from another's has its own constant, so no caller keeps a copy.
#include <QSet>
#include <QString>
#include <QStringList>

// File endings never shown or counted as mail folders (the folder tree, its message
// counts, the index of a folder's mail files). Compared in exact case.
extern const QStringList SUFIXOS_IGNORADOS_ARVORE;

// File endings the search and the size analysis never read. Compared in exact case;
// shorter than the tree's list, so ".sqlite", ".log", ".bak" files are read there.
extern const QStringList SUFIXOS_IGNORADOS_VARREDURA;

// File endings the duplicate finder never reads as mail, compared with the lower-cased
// name; they include the temporary files of the program's safe rewrites.
extern const QStringList EXTENSOES_NAO_MBOX;

// File endings the organiser's scan for the oldest message date never reads.
// Compared in exact case; ".toc", ".sqlite", ".log" and ".bak" files are read.
extern const QStringList SUFIXOS_NAO_LIDOS_DATA_MAIS_ANTIGA;

// Folder names (lower case) of a profile that the duplicate finder and the size
// analysis never enter, at any depth.
extern const QSet<QString> PASTAS_IGNORADAS_PERFIL;

// The same for the search, which also leaves out the vault's journal folder.
extern const QSet<QString> PASTAS_IGNORADAS_BUSCA;
