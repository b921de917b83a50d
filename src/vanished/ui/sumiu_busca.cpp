// The Missing? sub-tab: the search of one chosen folder of the recognised profile,
// its rows, its end and opening a found message.
#include "app/ui/tarvelin_app.h"
#include "base/ui/area_log.h"
#include "base/ui/dialogos.h"
#include "base/ui/falha_execucao.h"
#include "search/email_search_worker.h"
#include "search/ui/campos_busca.h"
#include "viewer/ui/abrir_email_encontrado.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include <exception>

void TarvelinApp::sumiu_pesquisar() {
    _sumiu_reconhecer_rapido();
    if (!sumiu_perfil_atual || sumiu_perfil_atual->isEmpty()) {
        dialogos::aviso(this, QStringLiteral("Attention"),
                        QStringLiteral("I haven't recognized any Thunderbird profile yet.\n\nOpen Thunderbird in the "
                                       "profile where the emails vanished, close it and click \"Recognize the last "
                                       "opened profile again\"."));
        return;
    }
    if (!_sumiu_tem_algum_filtro()) {
        dialogos::aviso(this, QStringLiteral("Attention"),
                        QStringLiteral("Fill in at least one search filter (Subject, From, To, Body or Date) before "
                                       "searching."));
        return;
    }
    const QString perfil = *sumiu_perfil_atual;
    const SearchFilters filtros = filtros_dos_campos({sumiu_txt_subject, sumiu_txt_from, sumiu_txt_to, sumiu_txt_body,
                                                      sumiu_chk_dates, sumiu_date_start, sumiu_date_end});

    dialogos::informacao(this, QStringLiteral("Choose the folder"),
                         QStringLiteral("On the next screen, click EXACTLY on the folder\nwhere the emails that "
                                        "vanished were."));
    const std::optional<QStringList> alvos = perguntar_alvos_da_pasta(this, perfil_em_uso(), perfil);
    if (!alvos)
        return;

    sumiu_table_emails->setRowCount(0);
    sumiu_store.clear();
    sumiu_lbl_resumo->setText(QStringLiteral("Searching..."));
    _sumiu_busy(true);
    progress_bar->setRange(0, 0);
    progress_bar->show();
    QStringList linhas{QStringLiteral("\n--- [MISSING?] Starting scan of the chosen folder ---")};
    for (const QString &alvo : *alvos)
        linhas << QStringLiteral("📁 ") + alvo;
    log_area->append(linhas.join(QLatin1Char('\n')));

    EmailSearchWorker *w = nullptr;
    try {
        w = _sumiu_criar_busca ? _sumiu_criar_busca(*alvos, filtros) : new EmailSearchWorker(*alvos, filtros);
    } catch (const std::exception &) {
        w = nullptr;
    }
    WorkerThread *anterior = sumiu_worker;
    sumiu_worker = w;
    descartar_quando_terminar(anterior);
    if (!w) {
        _sumiu_worker_iniciou(nullptr, QStringLiteral("search"));
        return;
    }
    // Parented: the window's shutdown stops it and waits for it.
    w->setParent(this);
    connect(w, &EmailSearchWorker::log_signal, log_area, &AreaLog::append);
    connect(w, &EmailSearchWorker::email_found_signal, this, [this, w](const FoundEmail &e) {
        if (sumiu_worker == w)
            _sumiu_on_found(e);
    });
    connect(w, &EmailSearchWorker::finished_signal, this, [this, w](int total) {
        if (sumiu_worker == w)
            _sumiu_on_search_finished(total);
    });
    w->start();
    _sumiu_worker_iniciou(w, QStringLiteral("search"));
}

bool TarvelinApp::_sumiu_worker_iniciou(QThread *w, const QString &o_que) {
    if (w && (w->isRunning() || w->isFinished()))
        return true;
    progress_bar->hide();
    _sumiu_busy(false);
    if (o_que == QLatin1String("search"))
        sumiu_lbl_resumo->setText(QStringLiteral("The search could not be started."));
    log_area->append(QStringLiteral("\n[MISSING?] The %1 could not be started (the system gave no thread for it). "
                                    "Nothing was changed; try again.")
                         .arg(o_que));
    return false;
}

void TarvelinApp::_sumiu_on_found(const FoundEmail &encontrado) {
    const EmailData &d = encontrado.email_data;
    const int linha = sumiu_table_emails->rowCount();
    sumiu_table_emails->insertRow(linha);
    sumiu_table_emails->setItem(linha, 0,
                                new QTableWidgetItem(d.has_attachment ? QStringLiteral("📎 ") + d.subject : d.subject));
    sumiu_table_emails->setItem(linha, 1, new QTableWidgetItem(d.from));
    sumiu_table_emails->setItem(linha, 2, new QTableWidgetItem(d.to));
    sumiu_table_emails->setItem(linha, 3, new QTableWidgetItem(d.date));
    sumiu_store.append(encontrado);
}

void TarvelinApp::_sumiu_on_search_finished(int total_found) {
    progress_bar->hide();
    _sumiu_busy(false);
    if (const FimExecucao fim = fim_do_worker(sumiu_worker); fim.falhou()) {
        sumiu_lbl_resumo->setText(QStringLiteral("The search failed: ") + fim.causa);
        mostrar_se_falhou(this, log_area, fim, QStringLiteral("The Missing? search"),
                          QString::number(total_found) +
                              QStringLiteral(" matching email(s) were found before it stopped; the rest was not "
                                             "searched."));
        return;
    }
    if (total_found > 0) {
        sumiu_lbl_resumo->setText(QString::number(total_found) + QStringLiteral(" email(s) found."));
        log_area->append(QStringLiteral("\n[MISSING?] Search complete! ") + QString::number(total_found) +
                         QStringLiteral(" email(s) found."));
        dialogos::informacao(this, QStringLiteral("Search Complete"),
                             QString::number(total_found) + QStringLiteral(" matching emails were found."));
    } else {
        sumiu_lbl_resumo->setText(QStringLiteral("No emails found."));
        log_area->append(QStringLiteral("\n[MISSING?] Search complete! No emails found."));
        dialogos::informacao(this, QStringLiteral("Search Complete"), QStringLiteral("No matching emails were found."));
    }
}

void TarvelinApp::_sumiu_abrir_email() {
    const int linha = sumiu_table_emails->currentRow();
    if (linha < 0 || linha >= sumiu_store.size())
        return;
    ::abrir_email_encontrado(this, sumiu_store.at(linha));
}
