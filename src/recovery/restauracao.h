#pragma once
// Restore of a duplicate removal: the vault copies one journalled removal kept
// are joined, unchanged, into one new mbox file of a Local Folders folder.
//
// The new file is written as a hidden temporary file in that folder, forced to
// disk, checked (size, SHA-256 of what was written read back) and only then
// renamed to the first free "Recovered_..." name, which nothing ever replaces.
// On any failure of the target nothing new is left in the folder. Copies are
// read only after the vault test (copia_do_cofre_utilizavel) let them through.
#include "base/resultado.h"
#include "mailstore/journal.h"

#include <QDateTime>
#include <QList>
#include <QString>

inline constexpr qint64 BLOCO_RESTAURACAO = 8388608; // bytes per read of a copy
inline const QString PREFIXO_RECUPERADO = QStringLiteral("Recovered_");

// One copy listed by the entry ("detalhes.arquivos[]").
struct CopiaListada {
    QString copia;   // as the journal line names it
    qint64 qtd = 0;  // messages removed from that file
    QString caminho; // the checked canonical path (usable copies only)
    QString motivo;  // why it is left out (refused or failed copies only)
};

// What a restore of one entry would use.
struct PlanoRestauracao {
    QList<CopiaListada> copias;    // usable copies, in the order of "arquivos"
    QList<CopiaListada> recusadas; // listed copies that are missing or refused by the vault test
    qint64 total = 0;              // sum of "qtd" over `copias`
    QString ref_acao;              // the entry's "quando" ("" when missing)
};

// Reads the copies of a "remocao_duplicatas" entry. Never fails: what is not as
// the removal writes it counts as no copy. Elements without a copy are not listed.
PlanoRestauracao planejar_restauracao(const EntradaRegistroAcoes &entrada);

struct ResultadoRestauracao {
    QString arquivo;             // the new mbox file
    QString nome;                // its name in the folder
    qint64 total = 0;            // sum of "qtd" over the copies written
    QList<CopiaListada> puladas; // usable copies that failed while read, with `motivo`
};

// Writes the plan's copies into a new file "Recovered_" + `agora` as
// "%d-%m-%Y_%H%M%S" (then "_1", "_2", ... while that name, or its ".msf", is
// taken) in `pasta_local_folders` (created when missing). After a copy that does
// not end in "\n" one "\n" follows; a copy whose last message stands only
// because its file ends there gets one more (the mbox junction rule). A copy that
// fails while read is cut back out and skipped. Fails, leaving neither the new
// file nor its temporary file, when the target cannot be written, forced to
// disk, read back or renamed, or when no copy at all could be written.
Resultado<ResultadoRestauracao> restaurar_copias(const PlanoRestauracao &plano, const QString &pasta_local_folders,
                                                 const QDateTime &agora = QDateTime::currentDateTime());

// The journal details of a restore that wrote `r` into `perfil`.
DetalhesRestauracao detalhes_da_restauracao(const ResultadoRestauracao &r, const QString &perfil,
                                            const QString &ref_acao);
