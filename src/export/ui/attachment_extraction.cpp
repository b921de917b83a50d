// The footer's attachment extraction: choosing the e-mails and the folder,
// the busy state while AttachmentExtractWorker runs, and the closing report.
#include "export/ui/pagina_exportar.h"

#include "app/caminhos.h"
#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "base/ui/falha_execucao.h"
#include "export/attachment_extract_worker.h"

#include <QApplication>
#include <QStringList>

// Asks the running extraction to stop and returns without waiting for it. The search and
// extraction controls are given back in on_attachments_extracted, not here. False means there was
// no extraction to stop.
bool PaginaExportar::parar_operacao() {
    if (!worker_running(_attachment_worker))
        return false;
    _attachment_worker->stop();
    janela().adicionar_log(
        QStringLiteral("\n[REQUEST] Attachment extraction interrupted. The attachments already saved so far remain "
                       "on disk."));
    return true;
}

// Every question and check comes before the controls are locked, so each early return leaves the
// page as it was. From the locking on, on_attachments_extracted is what unlocks it again.
void PaginaExportar::extract_attachments_from_results(bool somente_selecionados) {
    const QList<FoundEmail> found_emails_store = resultados();
    if (found_emails_store.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("No results"),
                        QStringLiteral("Run an email search first (above) -- the attachment extraction uses the emails "
                                       "that show up in the results table."));
        return;
    }
    if (worker_running(_attachment_worker)) {
        dialogos::aviso(this, QStringLiteral("Attention"),
                        QStringLiteral("An attachment extraction is already running. Wait for it to finish, or click "
                                       "STOP OPERATION."));
        return;
    }
    QList<FoundEmail> lista_para_extrair;
    if (somente_selecionados) {
        // The rows come from a different callback than the results, so each index is checked
        // against the list held here. Rows outside it are dropped, and if none is left the user is
        // told that nothing is selected.
        for (int linha : _linhas_selecionadas_resultados())
            if (linha >= 0 && linha < found_emails_store.size())
                lista_para_extrair.append(found_emails_store.at(linha));
        if (lista_para_extrair.isEmpty()) {
            dialogos::aviso(this, QStringLiteral("Nothing selected"),
                            QStringLiteral("Check in the table (click, or Ctrl/Shift+click to select several) the "
                                           "emails you want to extract before clicking here."));
            return;
        }
    } else {
        lista_para_extrair = found_emails_store;
    }
    const QString pasta_destino = dialogos::escolher_pasta(
        this, QStringLiteral("Choose where to save the extracted attachments"), PASTA_PADRAO_SALVAR());
    // An empty path means no folder was chosen, and the extraction ends without a message.
    if (pasta_destino.isEmpty())
        return;
    const QString texto =
        QStringLiteral("I'll scan ") + QString::number(lista_para_extrair.size()) + QStringLiteral(" email(s) ") +
        (somente_selecionados ? QStringLiteral("selected") : QStringLiteral("found in the search")) +
        QStringLiteral(" and save all attachments (real ones, signature images don't count) in:\n") + pasta_destino +
        QStringLiteral("\n\nOrganized into subfolders by destination account / sender / month. Do you want to "
                       "continue?");
    if (caixa_pergunta_sim_nao(this, QStringLiteral("Confirm Attachment Extraction"), texto) != QMessageBox::Yes)
        return;

    // The callbacks are optional: a page built without one skips that step.
    if (_busca.habilitar_extracao)
        _busca.habilitar_extracao(false);
    if (_busca.habilitar_busca)
        _busca.habilitar_busca(false);
    janela().permitir_parar(true);
    // The total is kept in the page because later progress updates pass only the number done and
    // read the total from here.
    _total_progresso = int(lista_para_extrair.size());
    janela().mostrar_progresso(0, _total_progresso);
    janela().adicionar_log(QStringLiteral("\n--- Starting Attachment Extraction ---"));

    if (_attachment_worker)
        _attachment_worker->deleteLater(); // it has ended: checked above
    // The worker gets its own list of e-mails and the page as parent. The signals are connected
    // before start, so nothing it reports early is lost.
    auto *w = new AttachmentExtractWorker(lista_para_extrair, pasta_destino, this);
    _attachment_worker = w;
    connect(w, &AttachmentExtractWorker::log_signal, this,
            [this](const QString &linha) { janela().adicionar_log(linha); });
    connect(w, &AttachmentExtractWorker::progress_signal, this, &PaginaExportar::on_attachment_extract_progress);
    connect(w, &AttachmentExtractWorker::finished_signal, this, &PaginaExportar::on_attachments_extracted);
    w->start();
}

// The total sent by the worker is not used; mostrar_valor_progresso takes the one stored when the
// run began.
void PaginaExportar::on_attachment_extract_progress(int processados, int /*total*/) {
    mostrar_valor_progresso(processados);
}

namespace {

// What the run could not do, as one log suffix and one box paragraph (both empty when nothing).
struct FaltasExtracao {
    QString no_log;
    QString na_caixa;
};

// Builds both texts from one list of parts, so log and box tell the same counts. With 2
// attachments not saved and 1 e-mail unreadable, the log suffix is " (2 attachment(s) could not be
// saved, 1 email(s) could not be read -- see above)". Without a worker both stay empty.
FaltasExtracao faltas_da_extracao(const AttachmentExtractWorker *w) {
    FaltasExtracao f;
    if (!w)
        return f;
    QStringList partes;
    if (w->anexos_nao_salvos() > 0)
        partes << QString::number(w->anexos_nao_salvos()) + QStringLiteral(" attachment(s) could not be saved");
    if (w->emails_ilegiveis() > 0)
        partes << QString::number(w->emails_ilegiveis()) + QStringLiteral(" email(s) could not be read");
    if (partes.isEmpty())
        return f;
    f.no_log = QStringLiteral(" (") + partes.join(QStringLiteral(", ")) + QStringLiteral(" -- see above)");
    f.na_caixa = QStringLiteral("\n\n⚠️ ") + partes.join(QStringLiteral("; ")) + QStringLiteral(" (see log).");
    return f;
}

} // namespace

void PaginaExportar::on_attachments_extracted(int total_anexos, int emails_com_anexo, const QString &pasta_destino) {
    // The counts of what failed travel with the worker that just ended.
    auto *w = qobject_cast<AttachmentExtractWorker *>(sender());
    // sender() is null when this is called directly and not through a signal; the stored worker
    // then supplies the counts.
    if (!w)
        w = qobject_cast<AttachmentExtractWorker *>(_attachment_worker);
    const FaltasExtracao faltas = faltas_da_extracao(w);
    QApplication::restoreOverrideCursor();
    janela().mostrar_ocupado(false);
    if (_busca.habilitar_extracao)
        _busca.habilitar_extracao(true);
    if (_busca.habilitar_busca)
        _busca.habilitar_busca(true);
    janela().permitir_parar(false);
    // The controls are already back by now, so returning after a failed run does not leave the
    // page locked. The text tells how much was saved before the stop, and the normal report is
    // skipped.
    if (mostrar_se_falhou(this, janela(), fim_do_worker(w), QStringLiteral("The attachment extraction"),
                          QString::number(total_anexos) + QStringLiteral(" attachment(s) were saved to ") +
                              pasta_destino + QStringLiteral(" before it stopped.")))
        return;
    // With nothing saved there is no folder worth opening, so a plain box is shown. What could not
    // be saved or read is still added, since it may explain the zero.
    if (total_anexos <= 0) {
        janela().adicionar_log(
            QStringLiteral("\n[END] Extraction complete! No attachments found in the emails of the current search.") +
            faltas.no_log);
        dialogos::informacao(this, QStringLiteral("Extraction Complete"),
                             QStringLiteral("No attachments were found in the emails of the current search.") +
                                 faltas.na_caixa);
        return;
    }
    janela().adicionar_log(QStringLiteral("\n[END] Extraction complete! ") + QString::number(total_anexos) +
                           QStringLiteral(" attachment(s) from ") + QString::number(emails_com_anexo) +
                           QStringLiteral(" email(s) saved to:\n") + pasta_destino + faltas.no_log);
    // The folder is passed twice: inside the text for reading, and alone as the path that the Open
    // Folder button uses.
    _caixa_relatorio_com_abrir_pasta(QStringLiteral("Extraction Complete"),
                                     QString::number(total_anexos) + QStringLiteral(" attachment(s) extracted from ") +
                                         QString::number(emails_com_anexo) +
                                         QStringLiteral(" email(s).\n\nSaved to:\n") + pasta_destino + faltas.na_caixa,
                                     pasta_destino);
}
