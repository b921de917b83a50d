// The Duplicate Emails sub-tab: its scope pickers, the search and its table.
#include "analysis/ui/pagina_duplicatas.h"

#include "analysis/ui/selecionar_pasta_duplicatas_dialog.h"
#include "analysis/varredura_correio.h"
#include "base/ui/colunas_tabela.h"
#include "base/ui/dialogos.h"
#include "base/ui/falha_execucao.h"
#include "search/alvos_busca.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

PaginaDuplicatas::PaginaDuplicatas(JanelaDasPaginas &janela, PerfilEmUso &perfil_em_uso, PerfisDaBusca perfis,
                                   QWidget *parent)
    : PaginaAnalise(janela, perfil_em_uso, std::move(perfis), parent) {
    setup_duplicates_tab(this);
}

// Only the search can be stopped here. With just a removal running this returns false and leaves
// it alone.
bool PaginaDuplicatas::parar_operacao() {
    if (!worker_running(_duplicate_worker))
        return false;
    _duplicate_worker->stop();
    janela().adicionar_log(QStringLiteral(
        "\n[REQUEST] Duplicate search interrupted. The groups already found so far remain in the table."));
    return true;
}

// Includes the removal as well as the search, each from its first run on, whether or not it is
// still running.
QList<WorkerThread *> PaginaDuplicatas::trabalhos() const {
    QList<WorkerThread *> r;
    for (WorkerThread *w : {_duplicate_worker, _duplicate_remover_worker})
        if (w)
            r << w;
    return r;
}

void PaginaDuplicatas::setup_duplicates_tab(QWidget *tab) {
    // Lets a found group travel in a queued signal from the search thread to this page.
    qRegisterMetaType<GrupoDuplicatas>();
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(6);

    auto *info = new QLabel(QStringLiteral("To find the duplicate emails, I'll search the last profile you opened in "
                                           "Thunderbird 👉 [") +
                            analise_ui::nome_do_perfil_ativo(&perfil_em_uso()).toHtmlEscaped() +
                            QStringLiteral("].<br>If you want to search other profiles (in Backups, for example), "
                                           "select more profiles <a href=\"#perfis\">by clicking here</a>."));
    info->setWordWrap(true);
    info->setTextFormat(Qt::RichText);
    // Both labels share this handler, which tells their links apart by the target text, "#perfis"
    // or "#pasta".
    connect(info, &QLabel::linkActivated, this, [this](const QString &h) { _ao_clicar_link_duplicatas(h); });
    layout->addWidget(info);

    _lbl_pasta_especifica_duplicatas =
        new QLabel(QStringLiteral("Prefer to search only one specific folder (much faster in large profiles)? <a "
                                  "href=\"#pasta\">Click here to choose the folder</a>."));
    _lbl_pasta_especifica_duplicatas->setWordWrap(true);
    _lbl_pasta_especifica_duplicatas->setTextFormat(Qt::RichText);
    connect(_lbl_pasta_especifica_duplicatas, &QLabel::linkActivated, this,
            [this](const QString &h) { _ao_clicar_link_duplicatas(h); });
    layout->addWidget(_lbl_pasta_especifica_duplicatas);
    _pasta_especifica_selecionada_duplicatas.reset();
    _pasta_especifica_arquivo_proprio_duplicatas.reset();

    _btn_procurar_duplicatas =
        new QPushButton(QStringLiteral("🔎 Click here to look for duplicate emails in the profiles selected above"));
    _btn_procurar_duplicatas->setStyleSheet(
        QStringLiteral("background-color: #8e44ad; color: white; font-weight: bold; padding: 6px;"));
    connect(_btn_procurar_duplicatas, &QPushButton::clicked, this, [this] { start_duplicate_search(); });
    layout->addWidget(_btn_procurar_duplicatas);

    _lbl_resumo_duplicatas = new QLabel(QStringLiteral("No duplicate search done yet."));
    _lbl_resumo_duplicatas->setTextFormat(Qt::PlainText); // progress texts carry folder names
    layout->addWidget(_lbl_resumo_duplicatas);

    _table_duplicatas = new QTableWidget(0, 5);
    _table_duplicatas->setHorizontalHeaderLabels({QStringLiteral("Group"), QStringLiteral("Subject"),
                                                  QStringLiteral("From"), QStringLiteral("Folder"),
                                                  QStringLiteral("Date and Time")});
    QHeaderView *h = _table_duplicatas->horizontalHeader();
    // The group column, which also carries the check box, is as wide as its content; the subject
    // takes the width left over, and the other three can be dragged.
    h->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    h->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int c = 2; c <= 4; ++c)
        h->setSectionResizeMode(c, QHeaderView::Interactive);
    _table_duplicatas->setColumnWidth(2, 160);
    _table_duplicatas->setColumnWidth(3, 180);
    _table_duplicatas->setColumnWidth(4, 170);
    _table_duplicatas->setMinimumHeight(260);
    colunas::ajustar_ao_conteudo(_table_duplicatas);
    layout->addWidget(_table_duplicatas);

    auto *legenda = new QLabel(QStringLiteral("Whatever is CHECKED ✅ will be DELETED!\nIf you don't want an email "
                                              "to be deleted, just uncheck it by clicking the ✅ button"));
    legenda->setWordWrap(true);
    legenda->setStyleSheet(QStringLiteral("color: #555; font-style: italic;"));
    layout->addWidget(legenda);

    auto *botoes_layout = new QHBoxLayout;
    _btn_remover_duplicatas =
        new QPushButton(QStringLiteral("🗑️Click here to remove duplicate emails CHECKED in the list above"));
    _btn_remover_duplicatas->setStyleSheet(
        QStringLiteral("background-color: #c0392b; color: white; font-weight: bold; padding: 6px;"));
    connect(_btn_remover_duplicatas, &QPushButton::clicked, this, [this] { remover_duplicatas_marcadas(); });
    botoes_layout->addWidget(_btn_remover_duplicatas);
    layout->addLayout(botoes_layout);

    _duplicatas_por_linha.clear();
}

void PaginaDuplicatas::_ao_clicar_link_duplicatas(const QString &href) {
    // Only "#pasta" opens the folder picker; any other target opens the profile picker.
    if (href == QLatin1String("#pasta"))
        abrir_selecao_pasta_duplicatas();
    else
        abrir_selecao_perfis_duplicatas();
}

void PaginaDuplicatas::abrir_selecao_perfis_duplicatas() {
    const std::optional<QStringList> marcados = _escolher_perfis_analise(QString());
    if (!marcados)
        return;
    // Confirming with nothing ticked drops the earlier choice of profiles. If no folder is chosen
    // either, the next search goes back to the active profile.
    if (marcados->isEmpty()) {
        _perfis_extras_selecionados_duplicatas.reset();
        return;
    }
    _perfis_extras_selecionados_duplicatas = *marcados;
    // Profiles and a single folder exclude each other. The search looks at the folder first, so a
    // folder left set here would win over the profiles just picked.
    _pasta_especifica_selecionada_duplicatas.reset();
    _pasta_especifica_arquivo_proprio_duplicatas.reset();
    _lbl_resumo_duplicatas->setText(
        QStringLiteral("%1 profile(s) manually selected for the next duplicate search.").arg(marcados->size()));
}

void PaginaDuplicatas::abrir_selecao_pasta_duplicatas() {
    SelecionarPastaDuplicatasDialog dialogo(window(), &perfil_em_uso());
    // Cancelling, or confirming without a path, leaves the earlier scope untouched.
    if (dialogos::executar(dialogo) != QDialog::Accepted || !dialogo.caminho_selecionado ||
        dialogo.caminho_selecionado->isEmpty())
        return;
    _pasta_especifica_selecionada_duplicatas = *dialogo.caminho_selecionado;
    // Kept beside the folder because the search needs both to work out its targets, and both are
    // replaced together.
    _pasta_especifica_arquivo_proprio_duplicatas = dialogo.caminho_arquivo_proprio;
    _perfis_extras_selecionados_duplicatas.reset();
    _lbl_resumo_duplicatas->setText(QStringLiteral("Specific folder selected for the next search: ") +
                                    *dialogo.caminho_selecionado);
}

// Takes the scope in a fixed order: the chosen folder, then the chosen profiles, then the active
// profile. The choices are kept after the run, so a repeated search covers the same scope.
void PaginaDuplicatas::start_duplicate_search() {
    QStringList alvos;
    if (_pasta_especifica_selecionada_duplicatas && !_pasta_especifica_selecionada_duplicatas->isEmpty()) {
        // When the choice gives no list of targets, the folder path itself becomes the only
        // target.
        alvos = alvos_da_escolha_de_pasta(QStringLiteral("pasta"), *_pasta_especifica_selecionada_duplicatas,
                                          _pasta_especifica_arquivo_proprio_duplicatas, false)
                    .value_or(QStringList{*_pasta_especifica_selecionada_duplicatas});
    } else if (_perfis_extras_selecionados_duplicatas && !_perfis_extras_selecionados_duplicatas->isEmpty()) {
        alvos = *_perfis_extras_selecionados_duplicatas;
    } else {
        const std::optional<QString> ativo = analise_ui::perfil_ativo_ou_aviso(this, &perfil_em_uso());
        if (!ativo)
            return;
        alvos = {*ativo};
    }

    // The table and its parallel list are emptied together, since a row number is used as a
    // position in the list.
    _table_duplicatas->setRowCount(0);
    _duplicatas_por_linha.clear();
    _lbl_resumo_duplicatas->setText(
        QStringLiteral("Looking for duplicates... this may take a while on large profiles."));
    // Rows are still added while painting is off, which spares a redraw for each one.
    // on_duplicate_search_finished has to turn painting on again whatever the outcome, or the
    // table would stay frozen.
    _table_duplicatas->setUpdatesEnabled(false);
    _btn_procurar_duplicatas->setEnabled(false);
    // No removal can start while rows are still being added.
    _btn_remover_duplicatas->setEnabled(false);
    janela().permitir_parar(true);
    janela().mostrar_ocupado(true);
    janela().adicionar_log(QStringLiteral("\n--- Starting Duplicate Search ---"));

    // Called while the pointer still names the last search, which would be out of reach after the
    // assignment below.
    descartar_quando_terminar(_duplicate_worker);
    auto *w = new DuplicateFinderWorker(alvos, this);
    _duplicate_worker = w;
    connect(w, &DuplicateFinderWorker::log_signal, this, [this](const QString &t) { janela().adicionar_log(t); });
    // The progress text goes straight to the label, which is painted even while the table is not.
    // The label lives in the window's thread, so the text is set there and not in the worker's.
    connect(w, &DuplicateFinderWorker::progress_signal, _lbl_resumo_duplicatas, &QLabel::setText);
    connect(w, &DuplicateFinderWorker::duplicate_group_signal, this,
            [this](const GrupoDuplicatas &g) { on_duplicate_group_found(g); });
    connect(w, &DuplicateFinderWorker::finished_signal, this,
            [this](int g, int c) { on_duplicate_search_finished(g, c); });
    // The last step, when each handler is already in place to receive what the search sends.
    w->start();
}

// Adds one row for each copy, in the order the search gives them. The first item is treated as the
// copy to keep, so the order within the group decides what is ticked: a group of three gives one
// clear box and two ticked ones.
void PaginaDuplicatas::on_duplicate_group_found(const GrupoDuplicatas &grupo_info) {
    for (qsizetype p = 0; p < grupo_info.itens.size(); ++p) {
        const ItemDuplicata &it = grupo_info.itens.at(p);
        const int r = _table_duplicatas->rowCount();
        _table_duplicatas->insertRow(r);
        auto *numero = new QTableWidgetItem(QString::number(grupo_info.grupo));
        // Adds the check box to the flags the item already has, so the row can still be selected.
        numero->setFlags(numero->flags() | Qt::ItemIsUserCheckable);
        numero->setCheckState(p == 0 ? Qt::Unchecked : Qt::Checked);
        if (p == 0)
            numero->setToolTip(
                QStringLiteral("Oldest copy of the group -- left unchecked by default (it's the one that stays)."));
        _table_duplicatas->setItem(r, 0, numero);
        _table_duplicatas->setItem(r, 1, new QTableWidgetItem(it.subject));
        _table_duplicatas->setItem(r, 2, new QTableWidgetItem(it.from));
        _table_duplicatas->setItem(r, 3, new QTableWidgetItem(it.pasta_legivel));
        _table_duplicatas->setItem(r, 4, new QTableWidgetItem(it.date_fmt));
        // Appended in the same step as the row, so entry r belongs to row r. The removal relies on
        // this to find the file and message behind a tick, so rows must not be moved, sorted or
        // deleted without doing the same to the list.
        _duplicatas_por_linha.append({it.caminho, it.indice, it.estado, it.identidade, grupo_info.grupo});
    }
}

// Ends the search for each outcome. Painting and the controls come back before the outcome is
// looked at, because the failure path returns early.
void PaginaDuplicatas::on_duplicate_search_finished(int total_grupos, int total_copias_extra) {
    _table_duplicatas->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    janela().mostrar_ocupado(false);
    _btn_procurar_duplicatas->setEnabled(true);
    _btn_remover_duplicatas->setEnabled(true);
    janela().permitir_parar(false);
    // With no worker of this type the cast gives null, and the number of unread files is taken as
    // 0.
    const auto *w = dynamic_cast<DuplicateFinderWorker *>(_duplicate_worker);
    const QString sufixo = analysis::sufixo_nao_lidos(w ? w->nao_lidos() : 0);
    // A search that failed is no list to remove from.
    if (const FimExecucao fim = fim_do_worker(_duplicate_worker); fim.falhou()) {
        // Emptying both leaves no row to tick, so the removal button, enabled again above, finds
        // nothing to act on.
        _table_duplicatas->setRowCount(0);
        _duplicatas_por_linha.clear();
        _lbl_resumo_duplicatas->setText(QStringLiteral("The duplicate search failed: ") + fim.causa + sufixo);
        mostrar_se_falhou(this, janela(), fim, QStringLiteral("The duplicate search"),
                          QStringLiteral("Nothing was changed. Search again once the cause is fixed."));
        return;
    }
    if (total_grupos > 0) {
        // The suffix is joined on after both numbers are filled in, so its text is not searched
        // for place markers.
        _lbl_resumo_duplicatas->setText(
            QStringLiteral("Found %1 group(s) of duplicate emails, totaling %2 more copy(ies) than needed.")
                .arg(total_grupos)
                .arg(total_copias_extra) +
            sufixo);
        janela().adicionar_log(
            QStringLiteral("\n[END] Duplicate search complete! %1 group(s), %2 extra copy(ies) found.")
                .arg(total_grupos)
                .arg(total_copias_extra) +
            sufixo);
    } else {
        // The suffix matters here too: when some files could not be read, the message that nothing
        // was found covers only the others.
        _lbl_resumo_duplicatas->setText(QStringLiteral("No duplicates found in the selected profiles. 🎉") + sufixo);
        janela().adicionar_log(QStringLiteral("\n[END] Duplicate search complete! No duplicates found.") + sufixo);
    }
}
