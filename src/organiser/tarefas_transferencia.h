#pragma once
// The task list of the automatic transfer: every POP3 account's Inbox into
// "Received messages", then each Sent file named by the accounts' identities
// into "Sent messages" (a file shared by several accounts once per account,
// filtered by that account's From addresses).
#include "profiles/accounts.h"
#include "profiles/mapa_ordenado.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct TarefaTransferencia {
    QString caminho_mbox;
    QString categoria;
    QString nome_conta;
    std::optional<QSet<QString>> filtro_emails; // lower-case From addresses; none: every message

    bool operator==(const TarefaTransferencia &) const = default;
};

struct PlanoTarefas {
    QList<TarefaTransferencia> tarefas;
    // "name (internal name in Thunderbird: raw)" of each account without a folder on disk.
    QStringList contas_sem_pasta_fisica;
};

// `localizar(diretorio, nome)` finds a file of that name in any letter case.
PlanoTarefas
montar_tarefas_transferencia(const QList<ContaReal> &contas_pop3, const MapaOrdenado<QString, QString> &mapa_fisico,
                             const std::function<std::optional<QString>(const QString &, const QString &)> &localizar);

// The distinct task files in code-point order.
QStringList arquivos_unicos_das_tarefas(const QList<TarefaTransferencia> &tarefas);
