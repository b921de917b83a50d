// Results of a Find Emails search: rows, the end of a search, the path of a result, opening one.
#include "app/ui/tarvelin_app.h"
#include "base/ui/dialogos.h"
#include "base/ui/falha_execucao.h"
#include "export/ui/pagina_exportar.h"
#include "profiles/local_folders_paths.h"
#include "search/ui/campos_busca.h"
#include "search/ui/search_members.h"
#include "viewer/texto_html.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>

#include <algorithm>
#include <set>

void TarvelinApp::on_email_found(const FoundEmail &encontrado) {
    const EmailData &d = encontrado.email_data;
    const int linha = table_emails->rowCount();
    table_emails->insertRow(linha);
    // The table shows a cut header; exports take it whole from found_emails_store.
    const QString assunto = viewer::cortar_para_exibicao(d.subject);
    auto *item_assunto = new QTableWidgetItem(d.has_attachment ? QStringLiteral("📎 ") + assunto : assunto);
    if (d.has_attachment)
        item_assunto->setToolTip(QStringLiteral("This email has at least one real attachment."));
    table_emails->setItem(linha, 0, item_assunto);
    table_emails->setItem(linha, 1, new QTableWidgetItem(viewer::cortar_para_exibicao(d.from)));
    table_emails->setItem(linha, 2, new QTableWidgetItem(viewer::cortar_para_exibicao(d.to)));
    table_emails->setItem(linha, 3, new QTableWidgetItem(viewer::cortar_para_exibicao(d.date)));
    found_emails_store.append(encontrado);
}

void TarvelinApp::on_email_search_finished(int total_found) {
    progress_bar->setVisible(false);
    btn_start_email_search->setEnabled(true);
    btn_search_pasta_especifica->setEnabled(true);
    btn_stop->setEnabled(false);
    // The rows found before the error are real finds: they stay, but the search is not reported complete.
    if (mostrar_se_falhou(this, log_area, fim_do_worker(email_worker), QStringLiteral("The search"),
                          QStringLiteral("%1 matching email(s) were found before it stopped; the rest of the "
                                         "profiles was not searched.")
                              .arg(total_found))) {
    } else if (total_found > 0) {
        log_area->append(QStringLiteral("\n[END] Search complete! %1 email(s) found.").arg(total_found));
        dialogos::informacao(this, QStringLiteral("Search Complete"),
                             QStringLiteral("%1 matching emails were found.").arg(total_found));
    } else {
        log_area->append(QStringLiteral("\n[END] Search complete! No emails found."));
        dialogos::informacao(this, QStringLiteral("Search Complete"), QStringLiteral("No matching emails were found."));
    }
    QLabel *resumo = pagina_exportar()->lbl_resumo_exportar();
    if (!resumo)
        return;
    if (total_found > 0) {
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

void TarvelinApp::exibir_caminho_email_selecionado() {
    const QList<int> linhas = linhas_selecionadas(table_emails);
    if (linhas.isEmpty()) {
        dialogos::informacao(this, QStringLiteral("No email selected"),
                             QStringLiteral("Click a row in the table of found emails (above) and then on \"Show "
                                            "Path\"."));
        return;
    }
    const int linha = linhas.first();
    if (linha < 0 || linha >= found_emails_store.size())
        return;
    const EmailData &d = found_emails_store.at(linha).email_data;
    const QString caminho = d.caminho;
    if (caminho.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("Path not available"),
                        QStringLiteral("I don't have the full path saved for this email. Run the search again and "
                                       "try clicking \"Show Path\" once more."));
        return;
    }
    const QString exibicao = descrever_pasta_thunderbird(caminho);
    const QString texto = QStringLiteral("Subject: ") + viewer::cortar_para_exibicao(d.subject) +
                          QStringLiteral("\n\nFull path\n") + caminho +
                          QStringLiteral("\n\nInside Thunderbird it appears like this:\n") + exibicao;
    QMessageBox caixa(this);
    caixa.setWindowTitle(QStringLiteral("Selected Email Path"));
    caixa.setIcon(QMessageBox::Information);
    // The subject and the path come from the mail: shown as written, never as markup.
    caixa.setTextFormat(Qt::PlainText);
    caixa.setText(texto);
    caixa.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton *copiar = caixa.addButton(QStringLiteral("Copy Full Path"), QMessageBox::ActionRole);
    caixa.addButton(QMessageBox::Ok);
    if (dialogos::executar_caixa(caixa) == copiar)
        QApplication::clipboard()->setText(caminho);
}

void TarvelinApp::open_selected_email() {
    const int linha = table_emails->currentRow();
    if (linha < 0 || linha >= found_emails_store.size())
        return;
    abrir_email_encontrado(linha);
}
