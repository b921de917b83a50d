/*
 * Turns the account list into transfer tasks in two passes: the first emits the Inbox tasks, the
 * second gathers Sent files by path before it emits their tasks, since only the finished grouping
 * shows whether a file is shared. Both passes skip accounts with an empty path in mapa_fisico, but
 * only the first reports them. A second function reduces a task list to its distinct mbox paths.
 */
#include "organiser/tarefas_transferencia.h"

#include "profiles/folder_tree.h"

#include <algorithm>

PlanoTarefas
montar_tarefas_transferencia(const QList<ContaReal> &contas_pop3, const MapaOrdenado<QString, QString> &mapa_fisico,
                             const std::function<std::optional<QString>(const QString &, const QString &)> &localizar) {
    PlanoTarefas plano;
    for (const ContaReal &conta : contas_pop3) {
        const QString caminho_fisico = mapa_fisico.valor(conta.nome_conta);
        if (caminho_fisico.isEmpty()) {
            plano.contas_sem_pasta_fisica.append(conta.nome_conta + QStringLiteral(" (internal name in Thunderbird: ") +
                                                 (conta.name_bruto.isEmpty() ? QStringLiteral("?") : conta.name_bruto) +
                                                 QLatin1Char(')'));
            continue;
        }
        // An account whose folder has no Inbox gets no task and no report entry, yet its Sent
        // files are still considered in the second pass.
        if (const std::optional<QString> inbox = localizar(caminho_fisico, QStringLiteral("Inbox")))
            plano.tarefas.append({*inbox, CATEGORIA_RECEBIDAS, conta.nome_conta, std::nullopt});
    }
    // Sent file -> account -> its lower-case addresses, in first-met order.
    MapaOrdenado<QString, MapaOrdenado<QString, QSet<QString>>> grupos_por_arquivo;
    for (const ContaReal &conta : contas_pop3) {
        if (mapa_fisico.valor(conta.nome_conta).isEmpty())
            continue;
        for (const IdentidadeConta &id : conta.identidades) {
            if (!id.sent_path || id.sent_path->isEmpty() || id.email.isEmpty())
                continue;
            grupos_por_arquivo[*id.sent_path][conta.nome_conta].insert(id.email.toLower());
        }
    }
    for (const auto &[arquivo, contas] : grupos_por_arquivo) {
        // With one account the whole file is taken unfiltered, whatever the From address. With
        // two, the same file yields two tasks, each carrying its own account's address set.
        if (contas.tamanho() == 1) {
            plano.tarefas.append({arquivo, CATEGORIA_ENVIADAS, contas.itens().first().first, std::nullopt});
            continue;
        }
        for (const auto &[nome, emails] : contas)
            plano.tarefas.append({arquivo, CATEGORIA_ENVIADAS, nome, emails});
    }
    return plano;
}

QStringList arquivos_unicos_das_tarefas(const QList<TarefaTransferencia> &tarefas) {
    QStringList r;
    for (const TarefaTransferencia &t : tarefas)
        if (!r.contains(t.caminho_mbox))
            r.append(t.caminho_mbox);
    std::sort(r.begin(), r.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    return r;
}
