// The Missing? sub-tab: writing the found messages, made visible again, into a
// new folder of their profile's Local Folders, and the cancel of its two workers.
#include "app/ui/tarvelin_app.h"
#include "base/ui/area_log.h"
#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "base/ui/falha_execucao.h"
#include "export/exportar_pasta_local_worker.h"
#include "mailstore/naming.h"
#include "profiles/local_folders_paths.h"
#include "profiles/thunderbird_program.h"
#include "profiles/ui/perfil_em_uso.h"
#include "profiles/ui/recusa_thunderbird_aberto.h"
#include "search/email_search_worker.h"
#include "search/ui/campos_busca.h"
#include "vanished/exportacao_sumiu.h"

#include <QItemSelectionModel>
#include <QProgressBar>
#include <QTableWidget>

#include <exception>

void TarvelinApp::sumiu_exportar(bool somente_selecionados) {
    if (sumiu_store.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("No results"),
                        QStringLiteral("Run the search first -- the export uses the emails that show up in the table "
                                       "above."));
        return;
    }
    QList<FoundEmail> lista;
    if (somente_selecionados) {
        const QList<int> linhas = linhas_selecionadas(sumiu_table_emails);
        if (linhas.isEmpty()) {
            dialogos::aviso(this, QStringLiteral("Nothing selected"),
                            QStringLiteral("Click in the table (or use Ctrl/Shift+click to select several) the emails "
                                           "you want to export and click this button again."));
            return;
        }
        for (int linha : linhas)
            if (linha >= 0 && linha < sumiu_store.size())
                lista.append(sumiu_store.at(linha));
    } else {
        lista = sumiu_store;
    }
    if (recusa_thunderbird::_recusar_com_thunderbird_aberto(this))
        return;

    const QDateTime agora = _sumiu_relogio ? _sumiu_relogio() : QDateTime::currentDateTime();
    const std::optional<QString> nome = dialogos::obter_texto(
        this, QStringLiteral("Folder Name"),
        QStringLiteral("Name of the new folder that will appear inside \"Local Folders\" in Thunderbird:"),
        sumiu::sugestao_nome_pasta(agora));
    if (!nome || nome->trimmed().isEmpty())
        return;
    const QString nome_seguro = sanitizar_nome_para_pasta_ou_arquivo(nome->trimmed());
    // Names Thunderbird keeps for other files (".msf", ".sbd", ...) would never show as a mail folder.
    if (const QString erro = ExportarParaPastaLocalWorker::erro_nome_subpasta(nome_seguro); !erro.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("Folder Name"), erro);
        return;
    }
    const QStringList perfis = sumiu::perfis_destino(lista);
    if (caixa_pergunta_sim_nao(this, QStringLiteral("Confirm"),
                               sumiu::texto_confirmacao(nome_seguro, perfis, lista.size())) != QMessageBox::Yes)
        return;
    // Thunderbird may have been started while the questions were open; on Linux nothing else
    // would stop the write.
    if (recusa_thunderbird::_recusar_com_thunderbird_aberto(this))
        return;

    _sumiu_busy(true);
    progress_bar->setVisible(true);
    progress_bar->setRange(0, int(lista.size()));
    progress_bar->setValue(0);
    log_area->append(QStringLiteral("\n--- [MISSING?] Writing ") + QString::number(lista.size()) +
                     QStringLiteral(" email(s) to a new folder in \"Local Folders\" ---"));

    ExportarParaPastaLocalWorker *w = nullptr;
    try {
        w = _sumiu_criar_exportacao ? _sumiu_criar_exportacao(lista, nome_seguro)
                                    : new ExportarParaPastaLocalWorker(lista, nome_seguro, true);
    } catch (const std::exception &) {
        w = nullptr;
    }
    WorkerThread *anterior = sumiu_export_worker;
    sumiu_export_worker = w;
    descartar_quando_terminar(anterior);
    if (!w) {
        _sumiu_worker_iniciou(nullptr, QStringLiteral("export"));
        return;
    }
    w->setParent(this);
    connect(w, &ExportarParaPastaLocalWorker::progress_signal, this, [this, w](int processados, int) {
        if (sumiu_export_worker == w)
            progress_bar->setValue(processados);
    });
    connect(w, &ExportarParaPastaLocalWorker::log_signal, log_area, &AreaLog::append);
    connect(w, &ExportarParaPastaLocalWorker::finished_signal, this,
            [this, w](int gravados, int falhas, const QStringList &arquivos) {
                if (sumiu_export_worker == w)
                    _sumiu_on_export_finished(gravados, falhas, arquivos, w->causas_falha());
            });
    w->start();
    _sumiu_worker_iniciou(w, QStringLiteral("export"));
}

void TarvelinApp::_sumiu_on_export_finished(int total_exportados, int total_falhas, const QStringList &pastas_criadas,
                                            const QStringList &causas) {
    progress_bar->hide();
    _sumiu_busy(false);
    perfil_em_uso()->atualizar_telas_de_pastas();
    if (mostrar_se_falhou(this, log_area, fim_do_worker(sumiu_export_worker), QStringLiteral("The Missing? export"),
                          QString::number(total_exportados) + QStringLiteral(" email(s) were written to ") +
                              QString::number(pastas_criadas.size()) + QStringLiteral(" folder(s) before it stopped.")))
        return;
    QString linha = QStringLiteral("\n[MISSING?] ") + QString::number(total_exportados) +
                    QStringLiteral(" email(s) written to ") + QString::number(pastas_criadas.size()) +
                    QStringLiteral(" folder(s).");
    if (total_falhas != 0)
        linha += QStringLiteral(" ") + QString::number(total_falhas) + QStringLiteral(" failure(s) -- see log above.");
    log_area->append(linha);
    if (total_exportados <= 0) {
        dialogos::aviso(this, QStringLiteral("Nothing was written"),
                        QStringLiteral("No email could be written. Check the log below -- the most common reason is "
                                       "Thunderbird still being open, or the emails found not having their source "
                                       "path saved (run the search again and try once more).") +
                            texto_causas_exportacao(causas));
        return;
    }
    const QString abrir_agora = QStringLiteral("Open Thunderbird now to see the folder.");
    QString texto = QString::number(total_exportados) + QStringLiteral(" email(s) successfully written to ") +
                    QString::number(pastas_criadas.size()) +
                    QStringLiteral(" new folder(s) inside \"Local Folders\".\n\n") + abrir_agora;
    if (total_falhas != 0)
        texto += QStringLiteral("\n\n⚠️ ") + QString::number(total_falhas) +
                 QStringLiteral(" email(s) could not be written (see log).") + texto_causas_exportacao(causas);
    const QString perfil_gravado =
        pastas_criadas.isEmpty() ? QString() : perfil_a_partir_da_pasta_local(pastas_criadas.first());
    if (!perfil_gravado.isEmpty()) {
        texto.replace(abrir_agora, QStringLiteral("Profile where the folder was created:\n") + perfil_gravado);
        log_area->append(QStringLiteral("[MISSING?] Folder written to: ") + pastas_criadas.first());
    }
    if (!perfil_gravado.isEmpty() && encontrar_thunderbird_exe()) {
        if (caixa_pergunta_sim_nao(this, QStringLiteral("Export Complete"),
                                   texto +
                                       QStringLiteral("\n\nOpen Thunderbird now in that profile to see the folder?"),
                                   QMessageBox::Yes) != QMessageBox::Yes)
            return;
        const auto [ok, mensagem] = abrir_thunderbird_no_perfil(perfil_gravado);
        log_area->append(QStringLiteral("[MISSING?] ") + mensagem);
        if (!ok)
            dialogos::aviso(this, QStringLiteral("Attention"), mensagem);
        return;
    }
    dialogos::informacao(this, QStringLiteral("Export Complete"), texto);
}

void TarvelinApp::sumiu_cancelar() {
    if (worker_running(sumiu_worker)) {
        sumiu_worker->stop();
        log_area->append(QStringLiteral("\n[MISSING?] Search cancelled by the user."));
    }
    if (worker_running(sumiu_export_worker)) {
        sumiu_export_worker->stop();
        log_area->append(QStringLiteral("\n[MISSING?] Export cancelled by the user. What has already been written so "
                                        "far stays in the new folder."));
    }
}
