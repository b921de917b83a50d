#pragma once
// A journal entry as the Recovery table shows it: five cells, the details
// text under the table, and whether the restore applies.
#include "mailstore/journal.h"

#include <QString>

#include <functional>

struct DescricaoEntradaRecuperacao {
    QString quando;           // "%d/%m/%Y %H:%M:%S", or the stored text when it does not parse
    QString acao;             // by default the entry's "resumo" (else its "tipo")
    QString qtd;              // how many e-mails; empty by default
    QString onde;             // where they went; "—" by default
    QString voltar;           // whether and how it can be undone
    bool restauravel = false; // a duplicate removal with at least one surviving safety copy
    QString detalhes;         // the details lines joined with "\n"
};

// How an mbox path is shown as a mail client folder (the profiles' descrever_pasta_thunderbird).
using DescreverPasta = std::function<QString(const QString &caminho)>;

// Describes one entry. Only asks the file system whether the safety copies and
// the backup folder it names still exist. A malformed entry (a member of an
// unexpected type, a list item that is not an object, ...) never fails: it
// gets the default description. Without `descrever_pasta` the stored path is shown.
DescricaoEntradaRecuperacao descrever_entrada_recuperacao(const EntradaRegistroAcoes &entrada,
                                                          const DescreverPasta &descrever_pasta = {});
