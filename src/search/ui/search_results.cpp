// Results of a Find Emails search: rows, the end of a search, the path of a result, opening one.
#include "base/texto_exibicao.h"
#include "base/ui/dialogos.h"
#include "base/ui/falha_execucao.h"
#include "base/ui/tabela_resultados.h"
#include "base/worker_thread.h"
#include "profiles/local_folders_paths.h"
#include "search/ui/campos_busca.h"
#include "search/ui/pagina_busca.h"
#include "search/ui/search_members.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <set>

// The row and the stored FoundEmail are appended in the same call, so row n of the table is item n
// of _found_emails_store. The other methods here rely on that: they turn a row number straight
// into an index of the store. Adding, removing or reordering on one side alone would make a row
// show or open a different email.
void PaginaBusca::on_email_found(const FoundEmail &encontrado) {
    const EmailData &d = encontrado.email_data;
    // The table shows a cut header; exports take it whole from _found_emails_store.
    resultados::acrescentar_linha(_table_emails, {d.subject, d.from, d.to, d.date, d.has_attachment},
                                  QStringLiteral("This email has at least one real attachment."));
    _found_emails_store.append(encontrado);
}

// The busy state is lifted before any message box appears, so the window is already usable while
// the user reads the result. The outcome then picks one of three endings: failure, some finds, no
// finds.
void PaginaBusca::on_email_search_finished(int total_found) {
    janela().mostrar_ocupado(false);
    _btn_start_email_search->setEnabled(true);
    _btn_search_pasta_especifica->setEnabled(true);
    janela().permitir_parar(false);
    // The rows found before the error are real finds: they stay, but the search is not reported complete.
    const FimExecucao fim = fim_do_worker(_email_worker);
    // The branch is empty because mostrar_se_falhou has by then told the user itself; being first
    // in the chain, it keeps a failed search from also getting a "complete" message.
    if (mostrar_se_falhou(this, janela(), fim, QStringLiteral("The search"),
                          QStringLiteral("%1 matching email(s) were found before it stopped; the rest of the "
                                         "profiles was not searched.")
                              .arg(total_found))) {
    } else if (total_found > 0) {
        janela().adicionar_log(QStringLiteral("\n[END] Search complete! %1 email(s) found.").arg(total_found));
        dialogos::informacao(this, QStringLiteral("Search Complete"),
                             QStringLiteral("%1 matching emails were found.").arg(total_found));
    } else {
        janela().adicionar_log(QStringLiteral("\n[END] Search complete! No emails found."));
        dialogos::informacao(this, QStringLiteral("Search Complete"), QStringLiteral("No matching emails were found."));
    }
    // This runs after a failure too, since the rows found until then can still be exported. The
    // label is reached through a callback and may be null, in which case there is nothing left to
    // update.
    QLabel *resumo = _resumo_exportar();
    if (!resumo)
        return;
    if (total_found > 0) {
        // Qt gives -1 as the point size of a font that was set in pixels, hence the fallback of 9.
        // The count is shown at twice the label's size: 9.0 gives 18pt.
        double pontos = resumo->font().pointSizeF();
        if (pontos <= 0)
            pontos = 9.0;
        resumo->setText(QStringLiteral("<span style=\"font-size:") + QString::number(qRound(pontos * 2)) +
                        QStringLiteral("pt;\">") + QString::number(total_found) +
                        QStringLiteral(" email(s) available to export (last search).</span>"));
    } else {
        resumo->setText(search_members::TEXTO_RESUMO_SEM_BUSCA + QStringLiteral("<br>"));
    }
}

void PaginaBusca::exibir_caminho_email_selecionado() {
    const QList<int> linhas = resultados::linhas_selecionadas(_table_emails);
    if (linhas.isEmpty()) {
        dialogos::informacao(this, QStringLiteral("No email selected"),
                             QStringLiteral("Click a row in the table of found emails (above) and then on \"Show "
                                            "Path\"."));
        return;
    }
    // With several rows selected, only the first one in the list is shown.
    const int linha = linhas.first();
    if (linha < 0 || linha >= _found_emails_store.size())
        return;
    const EmailData &d = _found_emails_store.at(linha).email_data;
    const QString caminho = d.caminho;
    if (caminho.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("Path not available"),
                        QStringLiteral("I don't have the full path saved for this email. Run the search again and "
                                       "try clicking \"Show Path\" once more."));
        return;
    }
    // This local has the same name as the namespace used on the next line. It compiles because the
    // lookup of a name before "::" ignores variables.
    const QString exibicao = descrever_pasta_thunderbird(caminho);
    const QString texto = QStringLiteral("Subject: ") + exibicao::cortar_para_exibicao(d.subject) +
                          QStringLiteral("\n\nFull path\n") + caminho +
                          QStringLiteral("\n\nInside Thunderbird it appears like this:\n") + exibicao;
    QMessageBox caixa(this);
    caixa.setWindowTitle(QStringLiteral("Selected Email Path"));
    caixa.setIcon(QMessageBox::Information);
    // The subject and the path come from the mail: shown as written, never as markup.
    caixa.setTextFormat(Qt::PlainText);
    caixa.setText(texto);
    caixa.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The returned pointer is kept to recognise this button afterwards: closing the box by any
    // other way leaves the clipboard as it was. What is copied is the bare path, without the
    // subject or the Thunderbird description.
    QPushButton *copiar = caixa.addButton(QStringLiteral("Copy Full Path"), QMessageBox::ActionRole);
    caixa.addButton(QMessageBox::Ok);
    if (dialogos::executar_caixa(caixa) == copiar)
        QApplication::clipboard()->setText(caminho);
}

// Works on the current row, which Qt reports as -1 when there is none, while the path box above
// works on the selection.
void PaginaBusca::open_selected_email() {
    const int linha = _table_emails->currentRow();
    if (linha < 0 || linha >= _found_emails_store.size())
        return;
    abrir_email_encontrado(linha);
}

// Opens nothing itself: it emits the whole stored FoundEmail and leaves the display to whoever is
// connected. The range is tested again because the row may come from a caller other than
// open_selected_email.
void PaginaBusca::abrir_email_encontrado(int row) {
    if (row < 0 || row >= _found_emails_store.size())
        return;
    Q_EMIT email_para_abrir(_found_emails_store.at(row));
}
