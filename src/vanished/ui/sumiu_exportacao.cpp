// The Missing? sub-tab: writing the found messages, made visible again, into a
// new folder of their profile's Local Folders, and the cancel of its two workers.
#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "base/ui/falha_execucao.h"
#include "base/ui/tabela_resultados.h"
#include "export/exportar_pasta_local_worker.h"
#include "mailstore/naming.h"
#include "profiles/global_profiles_worker.h"
#include "profiles/local_folders_paths.h"
#include "profiles/thunderbird_program.h"
#include "profiles/ui/perfil_em_uso.h"
#include "profiles/ui/recusa_thunderbird_aberto.h"
#include "search/email_search_worker.h"
#include "vanished/exportacao_sumiu.h"
#include "vanished/ui/pagina_sumiu.h"

#include <QItemSelectionModel>
#include <QTableWidget>

#include <exception>

// Takes messages from the last search, asks for a folder name, confirms, and hands them to a
// worker that writes them into Local Folders. The worker reports back through signals, and its
// final counts become one of several messages: stopped early, nothing written, already there, or
// written. The busy state set before the worker is created is cleared when the end is reported.
// Stopping asks the running workers to stop and leaves the page's state to their own endings. A
// signal that changes the page counts only while its worker is still the current one.
void PaginaSumiu::sumiu_exportar(bool somente_selecionados) {
    if (_sumiu_store.isEmpty()) {
        dialogos::aviso(window(), QStringLiteral("No results"),
                        QStringLiteral("Run the search first -- the export uses the emails that show up in the table "
                                       "above."));
        return;
    }
    // Filled from the chosen rows or from the whole store. It is a copy of its own, and the name,
    // the confirmation and the worker all use this same list.
    QList<FoundEmail> lista;
    if (somente_selecionados) {
        // A table row number is used directly as an index into _sumiu_store, so the table and the
        // store must keep the same order. Sorting one without the other would export the wrong
        // emails.
        const QList<int> linhas = resultados::linhas_selecionadas(_sumiu_table_emails);
        if (linhas.isEmpty()) {
            dialogos::aviso(window(), QStringLiteral("Nothing selected"),
                            QStringLiteral("Click in the table (or use Ctrl/Shift+click to select several) the emails "
                                           "you want to export and click this button again."));
            return;
        }
        // A row outside the store is skipped, so a table that has more rows than the store cannot
        // make at() read past its end.
        for (int linha : linhas)
            if (linha >= 0 && linha < _sumiu_store.size())
                lista.append(_sumiu_store.at(linha));
    } else {
        lista = _sumiu_store;
    }
    if (recusa_thunderbird::_recusar_com_thunderbird_aberto(this))
        return;

    // _sumiu_relogio, when set, replaces the system clock, which makes the suggested folder name
    // predictable.
    const QDateTime agora = _sumiu_relogio ? _sumiu_relogio() : QDateTime::currentDateTime();
    const std::optional<QString> nome = dialogos::obter_texto(
        this, QStringLiteral("Folder Name"),
        QStringLiteral("Name of the new folder that will appear inside \"Local Folders\" in Thunderbird:"),
        sumiu::sugestao_nome_pasta(agora));
    // A dialog that gives no value and a name of spaces only both end here without a message,
    // before anything on the page has changed.
    if (!nome || nome->trimmed().isEmpty())
        return;
    // From here on only the cleaned name is used: for the name check, the search for an existing
    // folder, the confirmation and the worker. The user therefore confirms the very name that is
    // handed on for writing.
    const QString nome_seguro = sanitizar_nome_para_pasta_ou_arquivo(nome->trimmed());
    // Names Thunderbird keeps for other files (".msf", ".sbd", ...) would never show as a mail folder.
    if (const QString erro = ExportarParaPastaLocalWorker::erro_nome_subpasta(nome_seguro); !erro.isEmpty()) {
        dialogos::aviso(window(), QStringLiteral("Folder Name"), erro);
        return;
    }
    const QStringList perfis = sumiu::perfis_destino(lista);
    // A folder of that name that is already there is said so, with what it holds.
    QHash<QString, qint64> ja_existe;
    // The answer is keyed by profile, with the number of messages the folder holds there. A
    // destination without such a folder adds no entry, so an empty hash means the name is new
    // everywhere; the log line below relies on that.
    for (const QString &local : local_folders_de_destino(lista))
        if (const PastaJaExistente p = pasta_ja_existente(local, nome_seguro); !p.arquivos.isEmpty())
            ja_existe.insert(sumiu::perfil_da_local_folders(local), p.mensagens);
    if (caixa_pergunta_sim_nao(window(), QStringLiteral("Confirm"),
                               sumiu::texto_confirmacao(nome_seguro, perfis, lista.size(), ja_existe)) !=
        QMessageBox::Yes)
        return;
    // Thunderbird may have been started while the questions were open; on Linux nothing else
    // would stop the write.
    if (recusa_thunderbird::_recusar_com_thunderbird_aberto(this))
        return;

    // The page is locked before the worker exists, and the progress total is set from the list
    // that was confirmed.
    _sumiu_busy(true);
    const int total = int(lista.size());
    janela().mostrar_progresso(0, total);
    janela().adicionar_log(QStringLiteral("\n--- [MISSING?] Writing ") + QString::number(lista.size()) +
                           (ja_existe.isEmpty() ? QStringLiteral(" email(s) to a new folder in \"Local Folders\" ---")
                                                : QStringLiteral(" email(s) to the folder \"") + nome_seguro +
                                                      QStringLiteral("\" that already exists in \"Local Folders\" "
                                                                     "(only those it doesn't hold yet) ---")));

    // A constructor or a factory that throws ends up as a null pointer, so that failure and a
    // factory that returns null share the one path below.
    ExportarParaPastaLocalWorker *w = nullptr;
    try {
        w = _sumiu_criar_exportacao ? _sumiu_criar_exportacao(lista, nome_seguro)
                                    : new ExportarParaPastaLocalWorker(lista, nome_seguro, true);
    } catch (const std::exception &) {
        w = nullptr;
    }
    // The member gets the new worker before the old one is given up for disposal. A late progress
    // or finished signal of the old one then fails the comparison with w and cannot touch the new
    // run's display.
    WorkerThread *anterior = _sumiu_export_worker;
    _sumiu_export_worker = w;
    descartar_quando_terminar(anterior);
    if (!w) {
        _sumiu_worker_iniciou(nullptr, QStringLiteral("export"));
        return;
    }
    w->setParent(this);
    // The worker's own total is ignored; the bar keeps to the size of the confirmed list, the same
    // total it was started with.
    connect(w, &ExportarParaPastaLocalWorker::progress_signal, this, [this, w, total](int processados, int) {
        if (_sumiu_export_worker == w)
            janela().mostrar_progresso(processados, total);
    });
    // Log lines are not compared with the current worker, so the last words of a replaced run
    // still reach the log.
    connect(w, &ExportarParaPastaLocalWorker::log_signal, this,
            [this](const QString &linha) { janela().adicionar_log(linha); });
    // The member is held as a plain WorkerThread, so the causes and the folder details are read
    // through w, which still has the export worker's own type.
    connect(w, &ExportarParaPastaLocalWorker::finished_signal, this,
            [this, w](int gravados, int falhas, const QStringList &arquivos) {
                if (_sumiu_export_worker == w)
                    _sumiu_on_export_finished(gravados, falhas, arquivos, w->causas_falha(), w->ja_presentes(),
                                              w->pastas_que_ja_existiam());
            });
    w->start();
    _sumiu_worker_iniciou(w, QStringLiteral("export"));
}

void PaginaSumiu::_sumiu_on_export_finished(int total_exportados, int total_falhas, const QStringList &pastas_criadas,
                                            const QStringList &causas, int ja_presentes,
                                            const QStringList &ja_existiam) {
    // The page is released before any dialog opens, so each return below leaves it usable.
    janela().mostrar_ocupado(false);
    _sumiu_busy(false);
    // The folder screens are refreshed before the outcome is looked at, because a run that failed
    // may have written some folders first.
    _perfil_em_uso.atualizar_telas_de_pastas();
    // A worker that broke off is reported with what it had written up to then, and none of the
    // normal endings below are shown.
    if (mostrar_se_falhou(window(), janela(), fim_do_worker(_sumiu_export_worker),
                          QStringLiteral("The Missing? export"),
                          QString::number(total_exportados) + QStringLiteral(" email(s) were written to ") +
                              QString::number(pastas_criadas.size()) + QStringLiteral(" folder(s) before it stopped.")))
        return;
    QString linha = QStringLiteral("\n[MISSING?] ") + QString::number(total_exportados) +
                    QStringLiteral(" email(s) written to ") + QString::number(pastas_criadas.size()) +
                    QStringLiteral(" folder(s).");
    if (total_falhas != 0)
        linha += QStringLiteral(" ") + QString::number(total_falhas) + QStringLiteral(" failure(s) -- see log above.");
    if (ja_presentes > 0)
        linha += QStringLiteral(" ") + QString::number(ja_presentes) +
                 QStringLiteral(" email(s) were already in the folder and were not written again.");
    janela().adicionar_log(linha);
    // Every message already in its folder is no failure: the folder holds them all.
    const bool todos_ja_la = total_exportados <= 0 && ja_presentes > 0 && total_falhas == 0;
    if (total_exportados <= 0 && !todos_ja_la) {
        QString aviso = QStringLiteral("No email could be written. Check the log below -- the most common reason is "
                                       "Thunderbird still being open, or the emails found not having their source "
                                       "path saved (run the search again and try once more).");
        if (ja_presentes > 0)
            aviso += QStringLiteral("\n\n") + QString::number(ja_presentes) +
                     QStringLiteral(" email(s) were already in the folder, byte for byte.");
        dialogos::aviso(window(), QStringLiteral("Nothing was written"), aviso + texto_causas_exportacao(causas));
        return;
    }
    // Kept in a variable because the same sentence is searched for and replaced below once the
    // profile is known. Both uses must have identical text.
    const QString abrir_agora = QStringLiteral("Open Thunderbird now to see the folder.");
    QString texto =
        (todos_ja_la ? texto_todos_ja_na_pasta(ja_presentes)
                     : texto_gravados_pasta_local(total_exportados, pastas_criadas, ja_existiam, ja_presentes)) +
        QStringLiteral("\n\n") + abrir_agora;
    // Some emails were written or already present, so failures are added to the good news instead
    // of replacing it.
    if (total_falhas != 0)
        texto += QStringLiteral("\n\n⚠️ ") + QString::number(total_falhas) +
                 QStringLiteral(" email(s) could not be written (see log).") + texto_causas_exportacao(causas);
    // The folder named is the first one written to, or else the first that already held the emails.
    const QString pasta = !pastas_criadas.isEmpty() ? pastas_criadas.first()
                          : !ja_existiam.isEmpty()  ? ja_existiam.first()
                                                    : QString();
    // Without a folder, or when no profile can be derived from it, this stays empty and the
    // general sentence about opening Thunderbird remains in the text.
    const QString perfil_gravado = pasta.isEmpty() ? QString() : perfil_a_partir_da_pasta_local(pasta);
    if (!perfil_gravado.isEmpty()) {
        // The profile's path takes the place of the sentence, since the question further down asks
        // about opening Thunderbird itself.
        texto.replace(abrir_agora,
                      (ja_existiam.contains(pasta) ? QStringLiteral("Profile where the folder is:\n")
                                                   : QStringLiteral("Profile where the folder was created:\n")) +
                          perfil_gravado);
        janela().adicionar_log((pastas_criadas.isEmpty() ? QStringLiteral("[MISSING?] Folder that already holds them: ")
                                                         : QStringLiteral("[MISSING?] Folder written to: ")) +
                               pasta);
    }
    // The offer to open needs both a known profile and a Thunderbird program that was found.
    // Lacking either, the plain message at the end is shown.
    if (!perfil_gravado.isEmpty() && encontrar_thunderbird_exe()) {
        if (caixa_pergunta_sim_nao(window(), QStringLiteral("Export Complete"),
                                   texto +
                                       QStringLiteral("\n\nOpen Thunderbird now in that profile to see the folder?"),
                                   QMessageBox::Yes) != QMessageBox::Yes)
            return;
        const auto [ok, mensagem] = abrir_thunderbird_no_perfil(perfil_gravado);
        janela().adicionar_log(QStringLiteral("[MISSING?] ") + mensagem);
        // The message goes to the log whatever the outcome; a dialog is added only when the
        // opening did not succeed.
        if (!ok)
            dialogos::aviso(window(), QStringLiteral("Attention"), mensagem);
        return;
    }
    dialogos::informacao(window(), QStringLiteral("Export Complete"), texto);
}

// Neither the pointers nor the busy state change here. For the export, _sumiu_on_export_finished
// releases the page when the worker reports its end. The drive scan is not stopped.
void PaginaSumiu::sumiu_cancelar() {
    if (worker_running(_sumiu_worker)) {
        _sumiu_worker->stop();
        janela().adicionar_log(QStringLiteral("\n[MISSING?] Search cancelled by the user."));
    }
    if (worker_running(_sumiu_export_worker)) {
        _sumiu_export_worker->stop();
        janela().adicionar_log(
            QStringLiteral("\n[MISSING?] Export cancelled by the user. What has already been written so "
                           "far stays in the new folder."));
    }
}

// The window's STOP stops the page's runs first: the same as CANCEL.
bool PaginaSumiu::parar_operacao() {
    // False tells the caller that there was nothing here to stop. A drive scan running alone gives
    // false too, since sumiu_cancelar does not reach it.
    if (!worker_running(_sumiu_worker) && !worker_running(_sumiu_export_worker))
        return false;
    sumiu_cancelar();
    return true;
}

// Lists the workers that exist, running or not, the drive scan included. The cast gives the braced
// list a single element type, which the loop needs.
QList<WorkerThread *> PaginaSumiu::trabalhos() const {
    QList<WorkerThread *> lista;
    for (WorkerThread *w : {_sumiu_worker, _sumiu_export_worker, static_cast<WorkerThread *>(_sumiu_scan_worker)})
        if (w)
            lista << w;
    return lista;
}
