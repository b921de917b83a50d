// The Missing? sub-tab: the search of one chosen folder of the recognised profile,
// its rows, its end and opening a found message.
#include "base/ui/campos_filtro.h"
#include "base/ui/dialogos.h"
#include "base/ui/falha_execucao.h"
#include "base/ui/tabela_resultados.h"
#include "search/email_search_worker.h"
#include "vanished/ui/pagina_sumiu.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <exception>

// Runs every check and question before touching the page's results, so giving up at any of them
// leaves the previous search's rows usable. Recognition is repeated first so that the profile
// searched is the one opened last as of this click, not as of an earlier visit.
void PaginaSumiu::sumiu_pesquisar() {
    _sumiu_reconhecer_rapido();
    if (!_sumiu_perfil_atual || _sumiu_perfil_atual->isEmpty()) {
        dialogos::aviso(window(), QStringLiteral("Attention"),
                        QStringLiteral("I haven't recognized any Thunderbird profile yet.\n\nOpen Thunderbird in the "
                                       "profile where the emails vanished, close it and click \"Recognize the last "
                                       "opened profile again\"."));
        return;
    }
    if (!_sumiu_tem_algum_filtro()) {
        dialogos::aviso(window(), QStringLiteral("Attention"),
                        QStringLiteral("Fill in at least one search filter (Subject, From, To, Body or Date) before "
                                       "searching."));
        return;
    }
    // Profile and filters are copied before the dialogs open, so the search uses the values
    // present at the click even if the page changes meanwhile.
    const QString perfil = *_sumiu_perfil_atual;
    const SearchFilters filtros =
        filtros_dos_campos<SearchFilters>({_sumiu_txt_subject, _sumiu_txt_from, _sumiu_txt_to, _sumiu_txt_body,
                                           _sumiu_chk_dates, _sumiu_date_start, _sumiu_date_end});

    dialogos::informacao(window(), QStringLiteral("Choose the folder"),
                         QStringLiteral("On the next screen, click EXACTLY on the folder\nwhere the emails that "
                                        "vanished were."));
    // No value means no folder was chosen; nothing has been cleared or marked busy yet, so a plain
    // return is enough.
    const std::optional<QStringList> alvos = _vizinhos.perguntar_alvos_da_pasta(perfil);
    if (!alvos)
        return;

    // Table and store are emptied together because a row number is used as an index into the
    // store.
    _sumiu_table_emails->setRowCount(0);
    _sumiu_store.clear();
    _sumiu_lbl_resumo->setText(QStringLiteral("Searching..."));
    // From here on the page is busy, and each way out has to undo both this and the window's busy
    // state: _sumiu_worker_iniciou when the start fails, _sumiu_on_search_finished otherwise.
    _sumiu_busy(true);
    janela().mostrar_ocupado(true);
    QStringList linhas{QStringLiteral("\n--- [MISSING?] Starting scan of the chosen folder ---")};
    for (const QString &alvo : *alvos)
        linhas << QStringLiteral("📁 ") + alvo;
    janela().adicionar_log(linhas.join(QLatin1Char('\n')));

    EmailSearchWorker *w = nullptr;
    // A maker that throws a standard exception is handled like one that returns null, so the page
    // does not stay busy.
    try {
        w = _sumiu_criar_busca ? _sumiu_criar_busca(*alvos, filtros) : new EmailSearchWorker(*alvos, filtros);
    } catch (const std::exception &) {
        w = nullptr;
    }
    // The slot gets the new worker before the old one is disposed of, so results still arriving
    // from the old one no longer match the slot.
    WorkerThread *anterior = _sumiu_worker;
    _sumiu_worker = w;
    descartar_quando_terminar(anterior);
    if (!w) {
        _sumiu_worker_iniciou(nullptr, QStringLiteral("search"));
        return;
    }
    // Parented: the window's shutdown stops it and waits for it.
    w->setParent(this);
    connect(w, &EmailSearchWorker::log_signal, this, [this](const QString &linha) { janela().adicionar_log(linha); });
    // Compares the sender with the slot: if search A was replaced by B, a late row from A is
    // dropped instead of landing among B's results. The log connection has no such test, so A's
    // log lines still appear.
    connect(w, &EmailSearchWorker::email_found_signal, this, [this, w](const FoundEmail &e) {
        if (_sumiu_worker == w)
            _sumiu_on_found(e);
    });
    connect(w, &EmailSearchWorker::finished_signal, this, [this, w](int total) {
        if (_sumiu_worker == w)
            _sumiu_on_search_finished(total);
    });
    // Started only after the connections are made, so no early result or finish signal is missed.
    w->start();
    _sumiu_worker_iniciou(w, QStringLiteral("search"));
}

bool PaginaSumiu::_sumiu_worker_iniciou(QThread *w, const QString &o_que) {
    // Finished counts as started, since a short search may end before this test runs. Its own
    // finish signal then resets the page.
    if (w && (w->isRunning() || w->isFinished()))
        return true;
    janela().mostrar_ocupado(false);
    _sumiu_busy(false);
    // Only a failed search rewrites the summary label; for another kind of run the label keeps its
    // text.
    if (o_que == QLatin1String("search"))
        _sumiu_lbl_resumo->setText(QStringLiteral("The search could not be started."));
    janela().adicionar_log(
        QStringLiteral("\n[MISSING?] The %1 could not be started (the system gave no thread for it). "
                       "Nothing was changed; try again.")
            .arg(o_que));
    return false;
}

void PaginaSumiu::_sumiu_on_found(const FoundEmail &encontrado) {
    const EmailData &d = encontrado.email_data;
    // Cut for the screen like the search's rows; the store keeps the headers whole for the export.
    resultados::acrescentar_linha(_sumiu_table_emails, {d.subject, d.from, d.to, d.date, d.has_attachment});
    // Each found message adds one row and one element, so the third find of a search is row 2 and
    // element 2. Adding to or removing from just one of them would make a double-click open the
    // wrong message.
    _sumiu_store.append(encontrado);
}

void PaginaSumiu::_sumiu_on_search_finished(int total_found) {
    // The busy state is lifted before the outcome is examined, so both the failure and the success
    // path show their dialogs on a page already idle.
    janela().mostrar_ocupado(false);
    _sumiu_busy(false);
    // The slot must still hold the worker that finished, as the cause of a failure is read from
    // it. Rows found before the failure stay in the table and the store.
    if (const FimExecucao fim = fim_do_worker(_sumiu_worker); fim.falhou()) {
        _sumiu_lbl_resumo->setText(QStringLiteral("The search failed: ") + fim.causa);
        mostrar_se_falhou(window(), janela(), fim, QStringLiteral("The Missing? search"),
                          QString::number(total_found) +
                              QStringLiteral(" matching email(s) were found before it stopped; the rest was not "
                                             "searched."));
        return;
    }
    if (total_found > 0) {
        _sumiu_lbl_resumo->setText(QString::number(total_found) + QStringLiteral(" email(s) found."));
        janela().adicionar_log(QStringLiteral("\n[MISSING?] Search complete! ") + QString::number(total_found) +
                               QStringLiteral(" email(s) found."));
        dialogos::informacao(window(), QStringLiteral("Search Complete"),
                             QString::number(total_found) + QStringLiteral(" matching emails were found."));
    } else {
        _sumiu_lbl_resumo->setText(QStringLiteral("No emails found."));
        janela().adicionar_log(QStringLiteral("\n[MISSING?] Search complete! No emails found."));
        dialogos::informacao(window(), QStringLiteral("Search Complete"),
                             QStringLiteral("No matching emails were found."));
    }
}

void PaginaSumiu::_sumiu_abrir_email() {
    const int linha = _sumiu_table_emails->currentRow();
    // currentRow is -1 when no row is current; the upper bound protects the store access below,
    // which requires a valid index.
    if (linha < 0 || linha >= _sumiu_store.size())
        return;
    Q_EMIT abrir_email_pedido(_sumiu_store.at(linha));
}
