// Starting a Find Emails search (ticked profiles, or one place of one profile) and clearing it.
#include "base/ui/campos_filtro.h"
#include "base/ui/dialogos.h"
#include "base/worker_thread.h"
#include "search/alvos_busca.h"
#include "search/email_search_worker.h"
#include "search/ui/campos_busca.h"
#include "search/ui/pagina_busca.h"
#include "search/ui/search_members.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

// Walks the rows from top to bottom, so the paths come out in table order. Column 0 holds a
// wrapper widget rather than the tick box itself, and column 1 holds the path as its text; both
// must stay as _adicionar_linha_perfil builds them.
QStringList PaginaBusca::_perfis_marcados() const {
    QStringList perfis;
    if (!_table_profiles)
        return perfis;
    for (int linha = 0; linha < _table_profiles->rowCount(); ++linha) {
        QWidget *celula = _table_profiles->cellWidget(linha, 0);
        if (!celula)
            continue;
        // The box is a child of the centring wrapper, so it has to be searched for; casting the
        // cell widget would not reach it.
        auto *caixa = celula->findChild<QCheckBox *>();
        if (!caixa || !caixa->isChecked())
            continue;
        QTableWidgetItem *item = _table_profiles->item(linha, 1);
        perfis << (item ? item->text() : QString());
    }
    return perfis;
}

// The fields are passed by position: subject, from, to, body, then the date tick box with its
// start and end.
SearchFilters PaginaBusca::_filtros_da_aba() const {
    return filtros_dos_campos<SearchFilters>({_txt_search_subject, _txt_search_from, _txt_search_to, _txt_search_body,
                                              _chk_use_dates, _date_start, _date_end});
}

// Both ways of starting a search end here. The guard comes before anything is cleared, so a
// refused start leaves the table, the stored results and the controls as they were.
void PaginaBusca::_iniciar_busca_emails(const QStringList &alvos, const SearchFilters &filtros,
                                        const QString &texto_inicio) {
    // A search still winding down is never dropped or replaced; neither does a
    // search start while the attachment extraction reads the results.
    if (_busca_emails_ativa || worker_running(_email_worker) || _extracao_anexos_em_curso()) {
        dialogos::aviso(this, QStringLiteral("Attention"),
                        QStringLiteral("An operation is in progress. Click STOP OPERATION and wait for it to finish "
                                       "before starting a new search."));
        return;
    }
    // Table rows and stored results are matched by index, so both are emptied together, before the
    // new worker can deliver anything.
    _table_emails->setRowCount(0);
    _found_emails_store.clear();
    _limpar_resultados_desatualizados();
    _btn_start_email_search->setEnabled(false);
    _btn_search_pasta_especifica->setEnabled(false);
    janela().permitir_parar(true);
    janela().mostrar_ocupado(true);
    janela().adicionar_log(texto_inicio);

    auto *w = new EmailSearchWorker(alvos, filtros);
    WorkerThread *anterior = _email_worker;
    // The slot takes the new worker before the signals are connected, because the handlers below
    // compare against it to tell whether a result is still wanted.
    _email_worker = w;
    if (anterior)
        anterior->deleteLater(); // it has ended: its finished signal came before this start
    // Signals of an earlier search still queued when this one starts are dropped:
    // only the worker in the slot feeds the table.
    connect(w, &EmailSearchWorker::log_signal, this, [this](const QString &linha) { janela().adicionar_log(linha); });
    // The captured pointer is only compared, never dereferenced, so a late signal from a replaced
    // worker is ignored without touching that worker.
    connect(w, &EmailSearchWorker::email_found_signal, this, [this, w](const FoundEmail &e) {
        if (_email_worker == w)
            on_email_found(e);
    });
    connect(w, &EmailSearchWorker::finished_signal, this, [this, w](int total) {
        if (_email_worker != w)
            return;
        // Cleared before the end is handled, so code called from on_email_search_finished already
        // sees the search as over.
        _busca_emails_ativa = false;
        on_email_search_finished(total);
    });
    // Set before the thread starts, and kept until the finished signal is handled. A thread that
    // has ended while its last rows are still queued therefore still blocks a new start or a
    // clear.
    _busca_emails_ativa = true;
    w->start();
}

// Searches the ticked profiles whole, each profile path being one target. Filters may all be empty
// here, unlike in escolher_pasta_e_buscar.
void PaginaBusca::start_email_search() {
    const QStringList perfis = _perfis_marcados();
    if (perfis.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("Attention"),
                        QStringLiteral("Select at least one profile in the table above to search."));
        return;
    }
    _iniciar_busca_emails(perfis, _filtros_da_aba(), QStringLiteral("\n--- Starting Email Scan ---"));
}

// Checks run from cheapest to most involved: a ticked profile, just one of them, at least one
// filter, and only then the picker. The user is not asked for a folder that could not be searched
// afterwards.
void PaginaBusca::escolher_pasta_e_buscar() {
    const QStringList perfis = _perfis_marcados();
    if (perfis.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("Attention"),
                        QStringLiteral("Select (check) a profile in the table above before choosing the folder."));
        return;
    }
    // The picker shows the places of a single profile, so with two ticked there would be no
    // telling which one to open.
    if (perfis.size() > 1) {
        dialogos::aviso(this, QStringLiteral("Attention"),
                        QStringLiteral("Searching in a specific folder only works with ONE profile selected at a "
                                       "time.\n\nUncheck the other profiles in the table above, leaving checked only "
                                       "the one where the folder you want to search is."));
        return;
    }
    SearchFilters filtros = _filtros_da_aba();
    filtros.date_start.reset();
    filtros.date_end.reset();
    // Ticking the date box is enough by itself: four empty texts with the box ticked go on, while
    // four empty texts without it stop here.
    if (!filtros.tem_filtro_texto() && !_chk_use_dates->isChecked()) {
        dialogos::aviso(this, QStringLiteral("Attention"),
                        QStringLiteral("Fill in at least one search filter (Subject, From, To, Body or Date) up there "
                                       "before searching in a specific folder.\n\nWith no filter, the search would "
                                       "return the whole folder -- for that there is already the \"Search Emails in "
                                       "the Selected Profiles\" button."));
        return;
    }
    if (_chk_use_dates->isChecked()) {
        const SearchFilters com_datas = _filtros_da_aba();
        filtros.date_start = com_datas.date_start;
        filtros.date_end = com_datas.date_end;
    }

    // Nothing has been cleared yet, so leaving the picker keeps the earlier results on screen.
    const std::optional<QStringList> alvos = perguntar_alvos_da_pasta(this, &_perfil, perfis.first());
    if (!alvos)
        return;
    // The log text gets one line per target under the heading: two targets give the heading and
    // two folder lines.
    QStringList linhas{QStringLiteral("\n--- Starting Scan of a Specific Folder ---")};
    for (const QString &alvo : *alvos)
        linhas << QStringLiteral("📁 ") + alvo;
    _iniciar_busca_emails(*alvos, filtros, linhas.join(QLatin1Char('\n')));
}

// Uses the same three conditions as a search start, since emptying the results would pull them
// from under a running search or an attachment extraction.
void PaginaBusca::limpar_busca_emails() {
    if (_busca_emails_ativa || worker_running(_email_worker) || _extracao_anexos_em_curso()) {
        dialogos::informacao(this, QStringLiteral("Clear"),
                             QStringLiteral("An operation is in progress. Click STOP OPERATION and wait for it to "
                                            "finish before clearing."));
        return;
    }
    _txt_search_subject->clear();
    _txt_search_from->clear();
    _txt_search_to->clear();
    _txt_search_body->clear();
    _chk_use_dates->setChecked(false);
    const QDate hoje = QDate::currentDate();
    // Unticking the box already switches the date filter off; the dates are reset as well so that
    // ticking it again starts from the default range ending today.
    _date_start->setDate(inicio_padrao_filtro_datas(hoje));
    _date_end->setDate(hoje);
    _table_emails->setRowCount(0);
    _found_emails_store.clear();
    _limpar_resultados_desatualizados();
    // The summary label belongs to another page and may be absent, in which case only this page is
    // reset.
    if (QLabel *resumo = _resumo_exportar())
        resumo->setText(search_members::TEXTO_RESUMO_SEM_BUSCA);
    _txt_search_subject->setFocus();
}
