#pragma once
// The destination folders of the transfers: the read-only test of which
// accounts were never organised and the creators of one month file and of the
// "Unidentified" file. Missing mbox files are created empty with an exclusive
// create, so nothing that exists (a file, a folder, a dangling link) is ever
// opened or written through.
#include "base/resultado.h"

#include <QString>
#include <QStringList>

// Names, in input order (a repeated name repeated), that have neither
// LF/Received messages.sbd/<name>.sbd nor LF/Sent messages.sbd/<name>.sbd as a directory.
QStringList contas_sem_estrutura(const QString &caminho_local_folders, const QStringList &nomes_contas);

// Category .sbd (with every missing parent), category file, account file and
// .sbd, year file and .sbd, month file; the month file's path. On a failure the
// levels made so far stay and `erro` names the path that could not be made.
Resultado<QString> garantir_pasta_destino(const QString &caminho_local_folders, const QString &categoria,
                                          const QString &nome_conta, int ano, const QString &mes_nome);

// Local Folders (with parents) and an empty "Unidentified" in it when nothing has that name.
Resultado<QString> garantir_pasta_nao_identificados(const QString &caminho_local_folders);
