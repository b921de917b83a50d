#pragma once
// The Year/Month folder skeleton under Local Folders: counting what exists and
// creating the missing empty mbox files and ".sbd" folders. Nothing that
// exists is ever opened or written: new mbox files are created with NewOnly,
// so an existing entry (a dangling link included) is left as it is.
#include "base/resultado.h"

#include <QList>
#include <QString>
#include <QStringList>

struct ContagemPastas {
    int existentes = 0;
    int faltantes = 0;
};

// The names the skeleton uses: `contas` as given, or "Main Account" alone when empty.
QStringList nomes_contas_da_estrutura(const QStringList &contas);
// Of `nomes`, those that cannot name a folder (the destination refuses them).
QStringList nomes_contas_recusados(const QStringList &nomes);

// Anything at `caminho`, a dangling link included.
bool entrada_existe(const QString &caminho);

// Mail folders (category, account, year and month mbox files) of the layout
// for `contas` and the years `ano_inicio` to `ano_fim` under `raiz` (Local
// Folders) that exist and that are missing. Accounts that cannot name a
// folder are left out. Reads only.
ContagemPastas contar_pastas_do_periodo(const QString &raiz, const QStringList &contas, int ano_inicio, int ano_fim);
// Creates what the count above finds missing, depth first; stops at the first
// failure (what was made stays).
ResultadoSimples criar_pastas_locais_por_periodo(const QString &raiz, const QStringList &contas, int ano_inicio,
                                                 int ano_fim);

// One organised account folder: "<category>.sbd/<account>.sbd".
struct ContaOrganizada {
    QString categoria;
    QString nome_conta;
};
// Every entry ending in ".sbd" of "Received messages.sbd", then of "Sent
// messages.sbd", each sorted by name (exact, case-sensitive comparison).
QList<ContaOrganizada> contas_organizadas(const QString &raiz);
// Year mbox files plus month mbox files of `ano` missing below those folders.
int contar_faltantes_do_ano(const QString &raiz, const QList<ContaOrganizada> &contas, int ano);
// Creates them (the year's ".sbd" folder too); stops at the first failure.
ResultadoSimples criar_ano_nas_contas(const QString &raiz, const QList<ContaOrganizada> &contas, int ano);
