// Removal of the ticked duplicates: refused while Thunderbird may use the files,
// confirmed, run on a worker with the window disabled. The run itself (the
// profile locks, the journal line of each file before it is replaced) is the
// engine's; this page asks, shows progress and the outcome.
#include "analysis/ui/pagina_duplicatas.h"
#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "base/ui/falha_execucao.h"
#include "mailstore/vault.h"
#include "profiles/thunderbird_program.h"

#include <QPushButton>
#include <QTableWidget>

#include <QLabel>

// Goes from the ticks to one request per mail file, then starts the worker. Each return before the
// buttons are disabled leaves the table, its ticks and the controls as they were, so the user can
// simply try again.
void PaginaDuplicatas::remover_duplicatas_marcadas() {
    QList<int> marcadas;
    // The row numbers gathered here also serve as positions in _duplicatas_por_linha, which holds
    // its entries in the order of the table's rows.
    for (int r = 0; r < _table_duplicatas->rowCount(); ++r) {
        const QTableWidgetItem *it = _table_duplicatas->item(r, 0);
        if (it && it->checkState() == Qt::Checked)
            marcadas << r;
    }
    if (marcadas.isEmpty()) {
        dialogos::informacao(this, QStringLiteral("Nothing checked"),
                             QStringLiteral("No row is checked for removal. Check the ☑️ of the copies you want to "
                                            "delete (by default, all but the oldest of each group come "
                                            "pre-checked)."));
        return;
    }
    // On Linux nothing makes a rewrite fail under a running Thunderbird: refuse it here.
    if (thunderbird_aberto()) {
        dialogos::aviso(this, QStringLiteral("Close Thunderbird first"),
                        QStringLiteral("Thunderbird is open. Close it completely and try again."));
        return;
    }
    const QString n = QString::number(marcadas.size());
    const Resultado<QString> cofre = obter_pasta_excluidos(false);
    // The path is needed only for the question below; when the vault folder can't be obtained, the
    // default location is named instead.
    const QString v = cofre ? cofre.valor : pasta_excluidos_padrao();
    // Any answer other than Yes, closing the box included, ends here with nothing started.
    if (caixa_pergunta_sim_nao(
            this, QStringLiteral("Confirm Duplicate Removal"),
            QStringLiteral("This will delete ") + n +
                QStringLiteral(" duplicate email(s) directly from Thunderbird's files.\n\n🛟 For safety, before "
                               "deleting I keep a copy of each one in ") +
                v +
                QStringLiteral(" -- it can be restored later in the 🧩 Extra Features > 🛟 Recovery tab.\n\n⚠️ "
                               "CLOSE Thunderbird completely before continuing (a file it has open can't be "
                               "rewritten).\n\nDo you want to proceed?")) != QMessageBox::Yes)
        return;

    // The copies each group keeps (its unticked rows): the removal checks their files again under the lock.
    QHash<int, QList<ArquivoLidoRemocao>> mantidas;
    // Gathers the unticked rows by group. A group with each of its rows ticked gets no entry, and
    // its removals then carry an empty list of kept copies.
    for (int r = 0; r < _table_duplicatas->rowCount() && r < _duplicatas_por_linha.size(); ++r) {
        const QTableWidgetItem *it = _table_duplicatas->item(r, 0);
        if (it && it->checkState() == Qt::Checked)
            continue;
        const LinhaDuplicata &l = _duplicatas_por_linha.at(r);
        mantidas[l.grupo].append({l.caminho, l.estado, l.identidade});
    }
    RemocaoPorArquivo pedido;
    // Maps a path to its position in the request. A position stays valid when the request grows,
    // where a pointer to an element might not.
    QHash<QString, qsizetype> posicao;
    // Joins the ticked rows by file, so each file appears once in the request. Ticks on messages 3
    // and 7 of file A and message 1 of file B give two entries, A with 3 and 7 and B with 1.
    for (int r : std::as_const(marcadas)) {
        if (r >= _duplicatas_por_linha.size())
            continue;
        const LinhaDuplicata &l = _duplicatas_por_linha.at(r);
        auto it = posicao.find(l.caminho);
        if (it == posicao.end()) {
            it = posicao.insert(l.caminho, pedido.size());
            // The file's state and identity come from its first ticked row; later rows of the same
            // file add only their message number and kept copies.
            pedido.append({l.caminho, {}, l.estado, l.identidade, {}});
        }
        pedido[*it].numeros.insert(l.indice);
        // Filed under the message number, so each removal can be checked against the copies of its
        // own group.
        pedido[*it].mantidas[l.indice] = mantidas.value(l.grupo);
    }

    janela().adicionar_log(QStringLiteral("\n--- Starting Removal of ") + n + QStringLiteral(" Duplicate(s) ---"));
    _btn_procurar_duplicatas->setEnabled(false);
    _btn_remover_duplicatas->setEnabled(false);
    // Unlike the search, a removal is not offered for stopping once it has begun.
    janela().permitir_parar(false);
    janela().mostrar_ocupado(true);
    // Disables the whole window and not just this page, so no other tab can be used during the
    // rewrite. on_duplicate_removal_finished must enable it again.
    window()->setEnabled(false);

    qRegisterMetaType<QList<ResultadoRemocaoArquivo>>();
    // An earlier worker is freed only when its thread has ended, as deleting a running thread
    // object would bring the program down.
    if (_duplicate_remover_worker && !_duplicate_remover_worker->isRunning())
        _duplicate_remover_worker->deleteLater();
    auto *w = new DuplicateRemoverWorker(pedido, this);
    _duplicate_remover_worker = w;
    connect(w, &DuplicateRemoverWorker::log_signal, this, [this](const QString &t) { janela().adicionar_log(t); });
    connect(w, &DuplicateRemoverWorker::finished_signal, this,
            [this](qint64 t, const QStringList &f, const QList<ResultadoRemocaoArquivo> &r) {
                on_duplicate_removal_finished(t, f, r);
            });
    w->start();
}

void PaginaDuplicatas::on_duplicate_removal_finished(qint64 total_removidos, const QStringList &arquivos_com_falha,
                                                     const QList<ResultadoRemocaoArquivo> &resultados_remocao) {
    // Comes first because the paths below return early and open message boxes; the window has to
    // be usable on each of them.
    window()->setEnabled(true);
    _btn_procurar_duplicatas->setEnabled(true);
    _btn_remover_duplicatas->setEnabled(true);
    janela().mostrar_ocupado(false);

    // Refused before it started (another run holds a profile): nothing changed, the table stays.
    if (const auto *w = qobject_cast<const DuplicateRemoverWorker *>(_duplicate_remover_worker);
        w && !w->recusa.isEmpty()) {
        // A refusal over Thunderbird gets the same fixed text as the check made before the start,
        // while other refusals show the worker's own reason.
        if (w->recusa_thunderbird)
            dialogos::aviso(this, QStringLiteral("Close Thunderbird first"),
                            QStringLiteral("Thunderbird is open. Close it completely and try again."));
        else
            dialogos::aviso(this, QStringLiteral("Profile busy"), w->recusa);
        return;
    }
    Q_UNUSED(resultados_remocao); // each file was journalled by the run, before it was replaced
    // Sent before the failure check below, so a run that broke off half-way still tells the other
    // pages. The mail signal goes out only when at least one message was removed.
    Q_EMIT cofre_alterado();
    if (total_removidos > 0)
        Q_EMIT correio_alterado(QStringLiteral("a duplicate removal rewrote mail files they come from"));
    const QString t = QString::number(total_removidos);
    const QString f = QString::number(arquivos_com_falha.size());
    // The rows describe the files as they were before the rewrite, and their message numbers may
    // no longer fit. Both the table and its parallel list are emptied, so another removal needs a
    // new search.
    _table_duplicatas->setRowCount(0);
    _duplicatas_por_linha.clear();

    // An error outside one file's handling ended the run: what it did is in the log, the rest was not tried.
    if (const FimExecucao fim = fim_do_worker(_duplicate_remover_worker); fim.falhou()) {
        _lbl_resumo_duplicatas->setText(QStringLiteral("The removal failed: ") + fim.causa + QStringLiteral(" ") + t +
                                        QStringLiteral(" duplicate(s) were removed before it stopped. Click \"Search "
                                                       "for Duplicates\" again to check the result."));
        mostrar_se_falhou(this, janela(), fim, QStringLiteral("The duplicate removal"),
                          t + QStringLiteral(" duplicate(s) were removed before it stopped; each removed message has "
                                             "its safety copy in the vault."));
        return;
    }

    // Files that failed one by one do not make the run a failure: the count of removed messages
    // still holds, and the texts below add how many files were left.
    const bool falhas = !arquivos_com_falha.isEmpty();
    if (falhas)
        _lbl_resumo_duplicatas->setText(t + QStringLiteral(" duplicate(s) removed. ") + f +
                                        QStringLiteral(" file(s) could not be rewritten (see the log). Click \"Search "
                                                       "for Duplicates\" again to check the result."));
    else
        _lbl_resumo_duplicatas->setText(t + QStringLiteral(" duplicate(s) successfully removed! Click \"Search for "
                                                           "Duplicates\" again to check, and don't forget to close and "
                                                           "reopen Thunderbird to see the change."));
    janela().adicionar_log(
        QStringLiteral("\n[END] Removal complete! ") + t + QStringLiteral(" duplicate(s) removed") +
        (falhas ? QStringLiteral(", ") + f + QStringLiteral(" file(s) failed.") : QStringLiteral(".")));
    QString caixa = t + QStringLiteral(" duplicate email(s) removed.");
    if (falhas)
        caixa += QStringLiteral("\n\n") + f +
                 QStringLiteral(" file(s) could not be rewritten -- check the log (you probably need to close "
                                "Thunderbird).");
    caixa += QStringLiteral("\n\nClose and reopen Thunderbird completely to see the change.");
    dialogos::informacao(this, QStringLiteral("Removal Complete"), caixa);
}
