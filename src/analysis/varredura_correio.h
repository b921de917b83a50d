#pragma once
// The walk that the duplicate finder and the size analysis share: which folders
// of a target hold mail, which sub-folders are never entered, the order files
// come in, and each mail file met once per run however many path texts reach it.
#include "mailstore/percurso_pastas.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace analysis {

// The folders to walk for one target folder: its "Mail" and "ImapMail" sub-folders,
// in this order, those that are folders or links to folders; else the target itself.
QStringList pastas_de_correio(const QString &alvo);

// What the walk reports. `parar` is asked before each folder and each file.
struct VisitaCorreio {
    std::function<bool()> parar;
    // A regular file met by the walk (links to files included), in walk order.
    std::function<void(const QString &caminho)> arquivo;
    // A folder that could not be listed, or an entry that is not a regular file.
    std::function<void(const QString &caminho, const QString &motivo)> ilegivel;
    // One line for the log: a link back to a folder already read, not entered again.
    std::function<void(const QString &linha)> log;
};

// Walks `raiz` top-down: a folder's own files first, then its sub-folders, each
// list by name (case-insensitive, as Windows lists them); sub-folders named in
// PASTAS_IGNORADAS_PERFIL (any case) are not entered. Links are followed, each real file
// and folder met once; the program's temporary files are left out.
void percorrer_pasta_de_correio(const QString &raiz, const VisitaCorreio &visita);

// Remembers the files read in one run by what they are on disk (device and inode),
// so a profile given under two path texts, or a file under two names, is read once.
class ArquivosJaLidos {
public:
    // True the first time a file is offered.
    bool primeira_vez(const QString &caminho);

private:
    mailstore::VisitasPorIdentidade _vistos;
};

// The text after ": " in the error lines of a file that could not be read.
inline const QString MOTIVO_TAMANHO_ILEGIVEL =
    QStringLiteral("its size could not be read (the file vanished or access was refused)");
inline const QString MOTIVO_PASTA_ILEGIVEL = QStringLiteral("the folder could not be listed");
inline const QString MOTIVO_NAO_REGULAR = QStringLiteral("not a regular file (skipped)");

// " (N file(s) or folder(s) could not be read -- see the log)", empty for 0.
QString sufixo_nao_lidos(int n);

} // namespace analysis
