/*
 * Turns the counters, destination counts and failure lists of a transfer run into the texts shown
 * to the user, working only on the values it is given. The manual and automatic summaries share
 * helpers for the verb, the 48h note, write failures and unreadable sources, so both word them
 * alike. Those optional parts bring their own leading line breaks and come back empty when there
 * is nothing to say, which lets the summaries append them without a test. The error text reuses
 * the manual list of destinations, and a small function gives the progress percentage.
 */
#include "organiser/relatorio_transferencia.h"

#include "mailstore/naming.h"
#include "platform/nomes_nativos.h"

#include <QDir>

#include <algorithm>
#include <map>

// The result has no final line break, and an empty list gives an empty string, so callers add
// their heading and test for emptiness themselves.
QString lista_com_marcadores(const QStringList &itens) {
    QStringList linhas;
    for (const QString &i : itens)
        linhas.append(QStringLiteral("  • ") + i);
    return linhas.join(QLatin1Char('\n'));
}

// Empty parts are dropped together with their separator: category "Sent messages", account "Ana",
// year 2024 and month "March" give "Sent messages / Ana / 2024 / March", while a key with only a
// category gives just that name.
QString nome_destino(const ChaveDestino &chave) {
    QStringList partes;
    for (const QString &p :
         {chave.categoria, chave.conta, chave.ano ? QString::number(*chave.ano) : QString(), chave.mes})
        if (!p.isEmpty())
            partes.append(p);
    return partes.join(QStringLiteral(" / "));
}

// Every folder is listed, without the limit that texto_falhas_escrita puts on its entries.
QString texto_origens_ilegiveis(const QList<OrigemIlegivel> &origens) {
    if (origens.isEmpty())
        return QString();
    QStringList itens;
    for (const OrigemIlegivel &o : origens)
        itens.append(platform::nome_para_exibir(QDir::toNativeSeparators(o.caminho)) + QStringLiteral(" -- ") +
                     o.motivo);
    return QStringLiteral("\n\n🛑 These folders could NOT be read, so nothing in them was moved or copied (they "
                          "are not empty):\n") +
           lista_com_marcadores(itens);
}

// Has no leading line break or warning sign, because the two summaries below put their own prefix
// before it.
QString texto_movimento_desfeito(qint64 n) {
    return QString::number(n) +
           QStringLiteral(" message(s) could NOT be moved: the source folder could not be cleaned up, so their new "
                          "copies were taken out of the destination again -- they stand only in the source folder, "
                          "once (nothing was lost, nothing duplicated).");
}

// Names the first ten failures and counts the rest: 14 failures give ten entries and "... and 4
// more".
QString texto_falhas_escrita(const QList<FalhaEscritaTransferencia> &falhas) {
    if (falhas.isEmpty())
        return QString();
    constexpr int limite = 10;
    QStringList itens;
    // std::min needs one type for both arguments, and size() may be wider than int, so the type is
    // named.
    for (int i = 0; i < std::min<int>(limite, falhas.size()); ++i)
        itens.append(platform::nome_para_exibir(QDir::toNativeSeparators(falhas.at(i).caminho)) +
                     QStringLiteral(" -- ") + falhas.at(i).motivo);
    // Added as an item of the list, so it gets a bullet like the others.
    if (falhas.size() > limite)
        itens.append(QStringLiteral("... and %1 more").arg(falhas.size() - limite));
    return QStringLiteral("\n\n🛑 Why:\n") + lista_com_marcadores(itens);
}

namespace {

// Only the first letter ends up in upper case: "mOVE" becomes "Move".
QString modo_capitalizado(const QString &modo) {
    return modo.isEmpty() ? modo : modo.left(1).toUpper() + modo.mid(1).toLower();
}

// The note applies to moves only, since a copy leaves the source as it was and the 48h choice has
// no effect on it.
QString linha_48h(const QString &modo, bool manter_48h) {
    if (modo != MODO_MOVER)
        return QString();
    return manter_48h ? QStringLiteral("\n(keeping a copy of the last 48h)")
                      : QStringLiteral("\n(without keeping a copy)");
}

// Any mode other than MODO_COPIAR reads as "Moved", whereas linha_48h tests for MODO_MOVER; a new
// mode would need both looked at.
QString verbo_de(const QString &modo) {
    return modo == MODO_COPIAR ? QStringLiteral("Copied") : QStringLiteral("Moved");
}

} // namespace

// The basic counters are shown even at zero; the lines after them appear only when their counter
// or list has something to report.
QString montar_resumo_manual(const DadosResumoManual &d) {
    const EstatisticasTransferencia &e = d.estatisticas;
    QString r =
        QStringLiteral("Mode: ") + modo_capitalizado(d.modo) +
        QStringLiteral("\n🏷️ Categories / Accounts involved: ") +
        (d.descricoes_destino.isEmpty() ? QStringLiteral("-") : d.descricoes_destino.join(QStringLiteral(", ")));
    r += linha_48h(d.modo, d.manter_48h);
    // Both counters are summed under the verb of the mode: in a move with movidas 7 and copiadas 3
    // the line reads "Moved: 10".
    r += QStringLiteral("\n\n• Found: ") + QString::number(e.total) + QStringLiteral("\n• ") + verbo_de(d.modo) +
         QStringLiteral(": ") + QString::number(e.movidas + e.copiadas) +
         QStringLiteral("\n• No readable date (left in place): ") + QString::number(e.sem_data) + QStringLiteral("\n");
    // Kept apart from the count above because these messages left the source without a new copy
    // being written.
    if (e.ja_arquivadas > 0)
        r += QStringLiteral("• Removed from the source (an identical copy was already filed): ") +
             QString::number(e.ja_arquivadas) + QStringLiteral("\n");
    // The three warnings from here on differ in where the messages now are: this one means only in
    // the source.
    if (e.falha_gravacao > 0)
        r +=
            QStringLiteral("\n🛑 WARNING: ") + QString::number(e.falha_gravacao) +
            QStringLiteral(" message(s) could NOT be confirmed as written to the destination, so they were kept intact "
                           "in the source folder (nothing was deleted).");
    // Here the written copies stay in the destination, so the messages are in both places.
    if (e.falha_atualizar_origem > 0)
        r += QStringLiteral("\n🛑 WARNING: ") + QString::number(e.falha_atualizar_origem) +
             QStringLiteral(" message(s) were successfully written to the destination, but it wasn't possible to clean "
                            "the source folder -- they also remain there (duplicated), nothing was lost.");
    // Here the new copies were taken out again, so the messages are back to being only in the
    // source.
    if (e.movimento_desfeito > 0)
        r += QStringLiteral("\n🛑 WARNING: ") + texto_movimento_desfeito(e.movimento_desfeito);
    r += texto_falhas_escrita(d.falhas_escrita);
    r += texto_origens_ilegiveis(d.origens_ilegiveis);
    if (d.thunderbird_reaberto_no_fim)
        r += QStringLiteral(
            "\n\n⚠️ Thunderbird was detected as open at the end of the process -- the indexes (.msf) "
            "were not updated right now.");
    // The manual summary only says that some indexes remain; the automatic report also lists up to
    // ten of them.
    if (!d.indices_falha.isEmpty())
        r += QStringLiteral("\n\n⚠️ It wasn't possible to remove the index (.msf) of some folders (you may need to "
                            "click on them manually to update the count).");
    return r;
}

// Returns lines rather than one text, and no heading when nothing was written, so a caller can use
// an empty list as the test for that.
QStringList linhas_detalhe_destino_manual(const ContagemDestino &contagem) {
    if (contagem.empty())
        return {};
    QStringList linhas{QStringLiteral("📍 Where they went:")};
    for (const auto &[chave, n] : contagem) // std::map: key order (category, account, year, month)
        linhas.append(QStringLiteral("• ") + nome_destino(chave) + QStringLiteral(": ") + QString::number(n) +
                      QStringLiteral(" email(s)"));
    return linhas;
}

// Received and sent messages get a block each, but their failures are added together into one
// warning per kind.
QString montar_relatorio_automatico(const DadosRelatorioAutomatico &d) {
    const QString verbo = verbo_de(d.modo);
    QString r = QStringLiteral("Mode: ") + modo_capitalizado(d.modo) + linha_48h(d.modo, d.manter_48h);
    // The heading passed in already ends with "Found: ", so the total follows it directly. Both
    // categories go through this one layout and stay alike.
    const auto bloco = [&](const QString &cabeca, const EstatisticasTransferencia &e) {
        return cabeca + QString::number(e.total) + QStringLiteral("\n  • ") + verbo + QStringLiteral(": ") +
               QString::number(e.movidas + e.copiadas) + QStringLiteral("\n  • No readable date (left in place): ") +
               QString::number(e.sem_data) +
               (e.ja_arquivadas > 0
                    ? QStringLiteral("\n  • Removed from the source (an identical copy was already filed): ") +
                          QString::number(e.ja_arquivadas)
                    : QString());
    };
    r += bloco(QStringLiteral("\n\n📥 Received messages:\n  • Found: "), d.recebidos);
    r += bloco(QStringLiteral("\n\n📤 Sent messages:\n  • Found: "), d.enviados);
    r += QStringLiteral("\n");
    // With 2 received and 1 sent message unconfirmed, a single warning shows 3.
    const qint64 falhas = d.recebidos.falha_gravacao + d.enviados.falha_gravacao;
    if (falhas > 0)
        r +=
            QStringLiteral("\n\n🛑 WARNING: ") + QString::number(falhas) +
            QStringLiteral(" message(s) could NOT be confirmed as written to the destination, so they were kept intact "
                           "in the source folder (nothing was deleted). This may indicate lack of disk space, write "
                           "permission or another problem on the destination path.");
    const qint64 falha_origem = d.recebidos.falha_atualizar_origem + d.enviados.falha_atualizar_origem;
    if (falha_origem > 0)
        r += QStringLiteral("\n\n🛑 WARNING: ") + QString::number(falha_origem) +
             QStringLiteral(
                 " message(s) were written successfully to the destination, but it was NOT possible to update "
                 "(clean) the source folder -- so they also remain in the original folder (duplicated), "
                 "nothing was lost. This usually happens when Thunderbird is still open and locks the file, "
                 "or due to lack of write privilege/disk space. Close Thunderbird completely and run the "
                 "process again to finish cleaning the source.");
    const qint64 desfeitas = d.recebidos.movimento_desfeito + d.enviados.movimento_desfeito;
    if (desfeitas > 0)
        r += QStringLiteral("\n\n🛑 WARNING: ") + texto_movimento_desfeito(desfeitas);
    r += texto_falhas_escrita(d.falhas_escrita);
    if (!d.contas_sem_estrutura_previa.isEmpty())
        r +=
            QStringLiteral("\n\n⏭️ Skipped because they don't have the folder structure yet (run Button 1 for them "
                           "and process again):\n") +
            lista_com_marcadores(d.contas_sem_estrutura_previa);
    if (!d.contas_sem_pasta_fisica.isEmpty()) {
        r += QStringLiteral("\n⚠️ It wasn't possible to locate the physical email folder for:\n") +
             lista_com_marcadores(d.contas_sem_pasta_fisica);
        // Unmatched folders are shown only when some account has no folder, as they are candidates
        // for exactly those accounts.
        if (!d.pastas_pop3_sem_conta.isEmpty()) {
            constexpr int limite_exibicao = 12;
            // mid accepts a length beyond the end, so a shorter list is taken whole. With 15
            // folders, 12 are listed and the next step adds "... and 3 more folder(s)".
            QString linhas = lista_com_marcadores(d.pastas_pop3_sem_conta.mid(0, limite_exibicao));
            if (d.pastas_pop3_sem_conta.size() > limite_exibicao)
                linhas += QStringLiteral("\n  • ... and ") +
                          QString::number(d.pastas_pop3_sem_conta.size() - limite_exibicao) +
                          QStringLiteral(" more folder(s)");
            r += QStringLiteral("\n\n📂 POP3 account folders on disk left without a matching account (one of them "
                                "should belong to one of the accounts above):\n") +
                 linhas;
        }
    }
    if (d.tem_imap)
        r += QStringLiteral(
            "\n\nℹ️ Emails from the IMAP Accounts found cannot\nbe moved by the automatic mode\n(use "
            "the manual mode of button 4).");
    if (!d.contas_puladas_thunderbird_abriu.empty()) {
        QStringList itens(d.contas_puladas_thunderbird_abriu.begin(), d.contas_puladas_thunderbird_abriu.end());
        // compare is case-sensitive by default and goes by character code, so "Zoe" comes before
        // "ana".
        std::sort(itens.begin(), itens.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
        r += QStringLiteral("\n\n🛑 Thunderbird was detected as open DURING the process, so the items below were "
                            "skipped (nothing in them was changed -- run the process again with Thunderbird closed to "
                            "complete them):\n") +
             lista_com_marcadores(itens);
    }
    r += texto_origens_ilegiveis(d.origens_ilegiveis);
    // Added to every automatic report, whatever the counters say.
    r += QStringLiteral(
        "\n\n⚠️ IMPORTANT: completely close and reopen Thunderbird now. When you move or copy unread "
        "emails, they won't show up highlighted as unread in the destination folder until you go "
        "there and click on that folder. \nBut I can show you here where they went. \nWant to see "
        "it now?");
    if (d.indices_removidos > 0)
        r += QStringLiteral("\n\n🔄 ") + QString::number(d.indices_removidos) +
             QStringLiteral(" Click one of the options below:");
    // Shows at most ten indexes, with no count of the remaining ones.
    if (!d.indices_falha.isEmpty())
        r += QStringLiteral("\n\n⚠️ It wasn't possible to remove the index (.msf) of some folders (you may need to "
                            "click on them manually to update the count):\n") +
             lista_com_marcadores(d.indices_falha.mid(0, 10));
    // Without a changed file no index is out of date, so an open Thunderbird is then not worth a
    // warning.
    if (d.arquivos_tocados && d.thunderbird_reaberto_no_fim)
        r +=
            QStringLiteral("\n\n⚠️ Thunderbird was detected as open right at the end of the process, so the folder "
                           "indexes (.msf) were NOT updated now -- you may need to click on each folder manually to "
                           "see the right count.");
    return r;
}

// Builds an indented outline of category, account, year and month. The nested maps sort the first
// three levels, which leaves only the months to be ordered by hand.
QString montar_detalhe_destino_automatico(const ContagemDestino &contagem) {
    // Category and account by code point, years as numbers; months December first.
    std::map<QString, std::map<QString, std::map<int, QList<std::pair<QString, qint64>>>>> agrupado;
    // A key without a year is grouped under 0, which sorts ahead of the real years.
    for (const auto &[chave, n] : contagem)
        agrupado[chave.categoria][chave.conta][chave.ano.value_or(0)].append({chave.mes, n});
    // The position in MESES_DECRESCENTE is the sort key; a name not found there gets 99 and goes
    // after the listed months.
    const auto chave_mes = [](const QString &nome) {
        const qsizetype i = MESES_DECRESCENTE.indexOf(nome);
        return i < 0 ? 99 : int(i);
    };
    QStringList linhas;
    for (auto &[categoria, contas] : agrupado) {
        linhas.append(categoria + QLatin1Char(':'));
        for (auto &[conta, anos] : contas) {
            linhas.append(QStringLiteral("  ") + conta + QLatin1Char(':'));
            for (auto &[ano, meses] : anos) {
                linhas.append(QStringLiteral("    ") + QString::number(ano) + QLatin1Char(':'));
                // Sorts the list inside the map, which is why the loops take non-const references.
                // Being stable, it keeps names that share the key 99 in the order they had in
                // contagem.
                std::stable_sort(meses.begin(), meses.end(),
                                 [&](const auto &a, const auto &b) { return chave_mes(a.first) < chave_mes(b.first); });
                for (const auto &[mes, n] : meses)
                    linhas.append(QStringLiteral("      ") + mes + QStringLiteral(": ") + QString::number(n) +
                                  QStringLiteral(" email(s)"));
            }
        }
    }
    return linhas.join(QLatin1Char('\n'));
}

// Each entry of contagem yields lines, so the detail is empty only when nothing was written; a
// sentence then stands in for the outline.
QString texto_detalhado_automatico(const ContagemDestino &contagem) {
    const QString detalhe = montar_detalhe_destino_automatico(contagem);
    if (detalhe.isEmpty())
        return QStringLiteral("No email was moved (or copied) in this operation, so there are no destination folders "
                              "to list.");
    return QStringLiteral("Number of emails written to each destination folder:\n\n") + detalhe;
}

// Takes a list of statistics so that a run with one set of counters and a run with one per
// category can use the same text.
QString montar_texto_erro_transferencia(const QString &modo, const QString &erro, const ContagemDestino &contagem,
                                        const QList<EstatisticasTransferencia> &estatisticas) {
    // Only the three failure counters are added up, because the rest of the text comes from
    // contagem; the other fields of the sum are not filled.
    EstatisticasTransferencia soma;
    for (const EstatisticasTransferencia &e : estatisticas) {
        soma.falha_gravacao += e.falha_gravacao;
        soma.falha_atualizar_origem += e.falha_atualizar_origem;
        soma.movimento_desfeito += e.movimento_desfeito;
    }
    QString r = QStringLiteral("The process stopped because of an error:\n") + erro +
                QStringLiteral("\n\nNo message was lost: a message leaves its folder only after its copy was proven, "
                               "and the folder being worked on when the error came was not changed.");
    // An empty list means no destination received anything before the error, and the text then
    // says so instead of printing a bare heading.
    const QStringList onde = linhas_detalhe_destino_manual(contagem);
    if (onde.isEmpty())
        r += QStringLiteral("\n\nNothing was ") +
             (modo == MODO_COPIAR ? QStringLiteral("copied") : QStringLiteral("moved")) +
             QStringLiteral(" before the error.");
    else
        r += QStringLiteral("\n\nAlready written before the error:\n") + onde.join(QLatin1Char('\n'));
    // These two counts are printed even at zero, so the reader sees that they were looked at;
    // undone moves appear only if there were some.
    r += QStringLiteral("\n\n• Not confirmed as written (kept in the source): ") +
         QString::number(soma.falha_gravacao) +
         QStringLiteral("\n• Written but still in the source too (duplicated): ") +
         QString::number(soma.falha_atualizar_origem);
    if (soma.movimento_desfeito > 0)
        r += QStringLiteral("\n• Not moved, their copies taken out again (only in the source): ") +
             QString::number(soma.movimento_desfeito);
    return r;
}

// Names at most ten of the files and does not mention how many were left out.
QString texto_arquivos_travados(const QStringList &arquivos_travados) {
    return QStringLiteral("At least one email file is still being used by another program (probably Thunderbird, even "
                          "if the earlier check didn't detect its process). NOTHING was changed.\n\nClose Thunderbird "
                          "completely (also check the system tray, near the clock) and try again.\n\nLocked "
                          "file(s):\n") +
           lista_com_marcadores(arquivos_travados.mid(0, 10));
}

// Does not test n, so the line is also produced for 0 and the caller decides whether to show it.
QString texto_aviso_ja_arquivadas(qint64 n) {
    return QStringLiteral("• REMOVED FROM THE SOURCE, AN IDENTICAL COPY WAS ALREADY IN THE ORGANIZED FOLDERS: ") +
           QString::number(n);
}

// indice counts from 1 and names the task now starting, so only the tasks before it count as done:
// of 4 tasks, the first gives 0, the third 50 and the last 75. The value stays below 100 while a
// task is still running. A total of zero or less returns 0, which avoids the division.
int percentual_tarefa(int indice, int total) {
    if (total <= 0)
        return 0;
    // The conversion to int cuts the fraction off: the second of 3 tasks gives 33.
    return int(double(indice - 1) / double(total) * 100.0);
}
