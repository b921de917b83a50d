// The Duplicate Emails sub-tab: its scope pickers, the search and its table.
#include "analysis/ui/analise_comum.h"
#include "analysis/ui/selecionar_pasta_duplicatas_dialog.h"
#include "analysis/ui/selecionar_perfis_dialog.h"
#include "analysis/varredura_correio.h"
#include "app/ui/tarvelin_app.h"
#include "base/ui/area_log.h"
#include "base/ui/colunas_tabela.h"
#include "base/ui/dialogos.h"
#include "base/ui/falha_execucao.h"
#include "organiser/ui/aba_organizacao.h"
#include "search/alvos_busca.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

void TarvelinApp::setup_duplicates_tab(QWidget *tab) {
    qRegisterMetaType<GrupoDuplicatas>();
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(6);

    auto *info = new QLabel(QStringLiteral("To find the duplicate emails, I'll search the last profile you opened in "
                                           "Thunderbird 👉 [") +
                            analise_ui::nome_do_perfil_ativo(perfil_em_uso()).toHtmlEscaped() +
                            QStringLiteral("].<br>If you want to search other profiles (in Backups, for example), "
                                           "select more profiles <a href=\"#perfis\">by clicking here</a>."));
    info->setWordWrap(true);
    info->setTextFormat(Qt::RichText);
    connect(info, &QLabel::linkActivated, this, [this](const QString &h) { _ao_clicar_link_duplicatas(h); });
    layout->addWidget(info);

    lbl_pasta_especifica_duplicatas =
        new QLabel(QStringLiteral("Prefer to search only one specific folder (much faster in large profiles)? <a "
                                  "href=\"#pasta\">Click here to choose the folder</a>."));
    lbl_pasta_especifica_duplicatas->setWordWrap(true);
    lbl_pasta_especifica_duplicatas->setTextFormat(Qt::RichText);
    connect(lbl_pasta_especifica_duplicatas, &QLabel::linkActivated, this,
            [this](const QString &h) { _ao_clicar_link_duplicatas(h); });
    layout->addWidget(lbl_pasta_especifica_duplicatas);
    pasta_especifica_selecionada_duplicatas.reset();
    pasta_especifica_arquivo_proprio_duplicatas.reset();

    btn_procurar_duplicatas =
        new QPushButton(QStringLiteral("🔎 Click here to look for duplicate emails in the profiles selected above"));
    btn_procurar_duplicatas->setStyleSheet(
        QStringLiteral("background-color: #8e44ad; color: white; font-weight: bold; padding: 6px;"));
    connect(btn_procurar_duplicatas, &QPushButton::clicked, this, [this] { start_duplicate_search(); });
    layout->addWidget(btn_procurar_duplicatas);

    lbl_resumo_duplicatas = new QLabel(QStringLiteral("No duplicate search done yet."));
    lbl_resumo_duplicatas->setTextFormat(Qt::PlainText); // progress texts carry folder names
    layout->addWidget(lbl_resumo_duplicatas);

    table_duplicatas = new QTableWidget(0, 5);
    table_duplicatas->setHorizontalHeaderLabels({QStringLiteral("Group"), QStringLiteral("Subject"),
                                                 QStringLiteral("From"), QStringLiteral("Folder"),
                                                 QStringLiteral("Date and Time")});
    QHeaderView *h = table_duplicatas->horizontalHeader();
    h->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    h->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int c = 2; c <= 4; ++c)
        h->setSectionResizeMode(c, QHeaderView::Interactive);
    table_duplicatas->setColumnWidth(2, 160);
    table_duplicatas->setColumnWidth(3, 180);
    table_duplicatas->setColumnWidth(4, 170);
    table_duplicatas->setMinimumHeight(260);
    colunas::ajustar_ao_conteudo(table_duplicatas);
    layout->addWidget(table_duplicatas);

    auto *legenda = new QLabel(QStringLiteral("Whatever is CHECKED ✅ will be DELETED!\nIf you don't want an email "
                                              "to be deleted, just uncheck it by clicking the ✅ button"));
    legenda->setWordWrap(true);
    legenda->setStyleSheet(QStringLiteral("color: #555; font-style: italic;"));
    layout->addWidget(legenda);

    auto *botoes_layout = new QHBoxLayout;
    btn_remover_duplicatas =
        new QPushButton(QStringLiteral("🗑️Click here to remove duplicate emails CHECKED in the list above"));
    btn_remover_duplicatas->setStyleSheet(
        QStringLiteral("background-color: #c0392b; color: white; font-weight: bold; padding: 6px;"));
    connect(btn_remover_duplicatas, &QPushButton::clicked, this, [this] { remover_duplicatas_marcadas(); });
    botoes_layout->addWidget(btn_remover_duplicatas);
    layout->addLayout(botoes_layout);

    duplicatas_por_linha.clear();
}

void TarvelinApp::_ao_clicar_link_duplicatas(const QString &href) {
    if (href == QLatin1String("#pasta"))
        abrir_selecao_pasta_duplicatas();
    else
        abrir_selecao_perfis_duplicatas();
}

std::optional<QStringList> TarvelinApp::_escolher_perfis_analise(const QString &titulo) {
    if (!pagina_busca()->table_profiles() || pagina_busca()->table_profiles()->rowCount() == 0) {
        dialogos::informacao(this, QStringLiteral("No profile loaded yet"),
                             QStringLiteral("This computer's profile list hasn't been loaded yet. Go to the \"🔍 "
                                            "Find Emails\" tab and wait for the automatic profile search to finish, "
                                            "then come back here."));
        return std::nullopt;
    }
    auto *dialogo = new SelecionarPerfisDialog(this, pagina_busca()->table_profiles());
    if (!titulo.isEmpty())
        dialogo->setWindowTitle(titulo);
    const int r = dialogos::executar(*dialogo);
    std::optional<QStringList> escolha;
    if (r == QDialog::Accepted)
        escolha = dialogo->perfis_marcados();
    dialogo->liberar_quando_livre();
    return escolha;
}

void TarvelinApp::_entregar_perfis_expandidos(const QList<PerfilEncontrado> &profiles) {
    if (!pagina_busca()->table_profiles())
        return;
    const bool botao = pagina_busca()->btn_expand_search() && pagina_busca()->btn_expand_search()->isEnabled();
    const bool barra = progress_bar->isVisible();
    const QCursor *cursor = QApplication::overrideCursor();
    const std::optional<Qt::CursorShape> forma =
        cursor ? std::optional<Qt::CursorShape>(cursor->shape()) : std::nullopt;
    pagina_busca()->on_expanded_profiles_found(profiles);
    if (pagina_busca()->btn_expand_search())
        pagina_busca()->btn_expand_search()->setEnabled(botao);
    progress_bar->setVisible(barra);
    if (forma && !QApplication::overrideCursor())
        QApplication::setOverrideCursor(QCursor(*forma));
}

void TarvelinApp::abrir_selecao_perfis_duplicatas() {
    const std::optional<QStringList> marcados = _escolher_perfis_analise(QString());
    if (!marcados)
        return;
    if (marcados->isEmpty()) {
        perfis_extras_selecionados_duplicatas.reset();
        return;
    }
    perfis_extras_selecionados_duplicatas = *marcados;
    pasta_especifica_selecionada_duplicatas.reset();
    pasta_especifica_arquivo_proprio_duplicatas.reset();
    lbl_resumo_duplicatas->setText(
        QStringLiteral("%1 profile(s) manually selected for the next duplicate search.").arg(marcados->size()));
}

void TarvelinApp::abrir_selecao_pasta_duplicatas() {
    SelecionarPastaDuplicatasDialog dialogo(this, perfil_em_uso());
    if (dialogos::executar(dialogo) != QDialog::Accepted || !dialogo.caminho_selecionado ||
        dialogo.caminho_selecionado->isEmpty())
        return;
    pasta_especifica_selecionada_duplicatas = *dialogo.caminho_selecionado;
    pasta_especifica_arquivo_proprio_duplicatas = dialogo.caminho_arquivo_proprio;
    perfis_extras_selecionados_duplicatas.reset();
    lbl_resumo_duplicatas->setText(QStringLiteral("Specific folder selected for the next search: ") +
                                   *dialogo.caminho_selecionado);
}

void TarvelinApp::start_duplicate_search() {
    QStringList alvos;
    if (pasta_especifica_selecionada_duplicatas && !pasta_especifica_selecionada_duplicatas->isEmpty()) {
        alvos = alvos_da_escolha_de_pasta(QStringLiteral("pasta"), *pasta_especifica_selecionada_duplicatas,
                                          pasta_especifica_arquivo_proprio_duplicatas, false)
                    .value_or(QStringList{*pasta_especifica_selecionada_duplicatas});
    } else if (perfis_extras_selecionados_duplicatas && !perfis_extras_selecionados_duplicatas->isEmpty()) {
        alvos = *perfis_extras_selecionados_duplicatas;
    } else {
        const std::optional<QString> ativo = analise_ui::perfil_ativo_ou_aviso(this, perfil_em_uso());
        if (!ativo)
            return;
        alvos = {*ativo};
    }

    table_duplicatas->setRowCount(0);
    duplicatas_por_linha.clear();
    lbl_resumo_duplicatas->setText(
        QStringLiteral("Looking for duplicates... this may take a while on large profiles."));
    table_duplicatas->setUpdatesEnabled(false);
    btn_procurar_duplicatas->setEnabled(false);
    btn_remover_duplicatas->setEnabled(false);
    btn_stop->setEnabled(true);
    progress_bar->setRange(0, 0);
    progress_bar->setVisible(true);
    log_area->append(QStringLiteral("\n--- Starting Duplicate Search ---"));

    descartar_quando_terminar(duplicate_worker);
    auto *w = new DuplicateFinderWorker(alvos, this);
    duplicate_worker = w;
    connect(w, &DuplicateFinderWorker::log_signal, log_area, &AreaLog::append);
    connect(w, &DuplicateFinderWorker::progress_signal, lbl_resumo_duplicatas, &QLabel::setText);
    connect(w, &DuplicateFinderWorker::duplicate_group_signal, this,
            [this](const GrupoDuplicatas &g) { on_duplicate_group_found(g); });
    connect(w, &DuplicateFinderWorker::finished_signal, this,
            [this](int g, int c) { on_duplicate_search_finished(g, c); });
    w->start();
}

void TarvelinApp::on_duplicate_group_found(const GrupoDuplicatas &grupo_info) {
    for (qsizetype p = 0; p < grupo_info.itens.size(); ++p) {
        const ItemDuplicata &it = grupo_info.itens.at(p);
        const int r = table_duplicatas->rowCount();
        table_duplicatas->insertRow(r);
        auto *numero = new QTableWidgetItem(QString::number(grupo_info.grupo));
        numero->setFlags(numero->flags() | Qt::ItemIsUserCheckable);
        numero->setCheckState(p == 0 ? Qt::Unchecked : Qt::Checked);
        if (p == 0)
            numero->setToolTip(
                QStringLiteral("Oldest copy of the group -- left unchecked by default (it's the one that stays)."));
        table_duplicatas->setItem(r, 0, numero);
        table_duplicatas->setItem(r, 1, new QTableWidgetItem(it.subject));
        table_duplicatas->setItem(r, 2, new QTableWidgetItem(it.from));
        table_duplicatas->setItem(r, 3, new QTableWidgetItem(it.pasta_legivel));
        table_duplicatas->setItem(r, 4, new QTableWidgetItem(it.date_fmt));
        duplicatas_por_linha.append({it.caminho, it.indice, it.estado, it.identidade, grupo_info.grupo});
    }
}

void TarvelinApp::on_duplicate_search_finished(int total_grupos, int total_copias_extra) {
    table_duplicatas->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    progress_bar->setVisible(false);
    btn_procurar_duplicatas->setEnabled(true);
    btn_remover_duplicatas->setEnabled(true);
    btn_stop->setEnabled(false);
    const auto *w = dynamic_cast<DuplicateFinderWorker *>(duplicate_worker);
    const QString sufixo = analysis::sufixo_nao_lidos(w ? w->nao_lidos() : 0);
    // A search that failed is no list to remove from.
    if (const FimExecucao fim = fim_do_worker(duplicate_worker); fim.falhou()) {
        table_duplicatas->setRowCount(0);
        duplicatas_por_linha.clear();
        lbl_resumo_duplicatas->setText(QStringLiteral("The duplicate search failed: ") + fim.causa + sufixo);
        mostrar_se_falhou(this, log_area, fim, QStringLiteral("The duplicate search"),
                          QStringLiteral("Nothing was changed. Search again once the cause is fixed."));
        return;
    }
    if (total_grupos > 0) {
        lbl_resumo_duplicatas->setText(
            QStringLiteral("Found %1 group(s) of duplicate emails, totaling %2 more copy(ies) than needed.")
                .arg(total_grupos)
                .arg(total_copias_extra) +
            sufixo);
        log_area->append(QStringLiteral("\n[END] Duplicate search complete! %1 group(s), %2 extra copy(ies) found.")
                             .arg(total_grupos)
                             .arg(total_copias_extra) +
                         sufixo);
    } else {
        lbl_resumo_duplicatas->setText(QStringLiteral("No duplicates found in the selected profiles. 🎉") + sufixo);
        log_area->append(QStringLiteral("\n[END] Duplicate search complete! No duplicates found.") + sufixo);
    }
}
