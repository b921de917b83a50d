// The Find Emails tab: profile table, filters, the two search buttons and the results table.
#include "app/ui/tarvelin_app.h"
#include "base/ui/botao_multilinha.h"
#include "base/ui/colunas_tabela.h"
#include "search/ui/campos_busca.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

void TarvelinApp::setup_search_tab(QWidget *tab) {
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(3);
    auto *splitter = new QSplitter(Qt::Vertical, tab);
    layout->addWidget(splitter);

    // Profiles.
    auto *grupo_perfis =
        new QGroupBox(QStringLiteral("Profiles Available on the Computer (Drives / HDD / SSD / Flash drives)"));
    auto *caixa_perfis = new QVBoxLayout(grupo_perfis);
    table_profiles = new QTableWidget(0, 4);
    table_profiles->setHorizontalHeaderLabels({QStringLiteral("Search?"),
                                               QStringLiteral("Path of the most recent profile"),
                                               QStringLiteral("Size"), QStringLiteral("Last Access")});
    QHeaderView *cab_perfis = table_profiles->horizontalHeader();
    cab_perfis->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    cab_perfis->setSectionResizeMode(1, QHeaderView::Stretch);
    cab_perfis->setSectionResizeMode(2, QHeaderView::Interactive);
    cab_perfis->setSectionResizeMode(3, QHeaderView::Interactive);
    table_profiles->setColumnWidth(2, 80);
    table_profiles->setColumnWidth(3, 150);
    table_profiles->setMinimumHeight(60);
    table_profiles->setMaximumHeight(220);
    colunas::ajustar_ao_conteudo(table_profiles);
    caixa_perfis->addWidget(table_profiles);
    btn_expand_search = new QPushButton(QStringLiteral("🌐 Expand the search above to the whole computer"));
    btn_expand_search->setStyleSheet(QStringLiteral("padding: 4px; font-weight: bold;"));
    caixa_perfis->addWidget(btn_expand_search);
    splitter->addWidget(grupo_perfis);

    // Filters.
    auto *grupo_filtros = new QGroupBox(QStringLiteral("Search Filters"));
    auto *caixa_filtros = new QVBoxLayout(grupo_filtros);
    const CamposFiltroBusca campos = montar_campos_filtro(caixa_filtros);
    txt_search_subject = campos.subject;
    txt_search_from = campos.from;
    txt_search_to = campos.to;
    txt_search_body = campos.body;
    chk_use_dates = campos.datas;
    date_start = campos.inicio;
    date_end = campos.fim;

    btn_start_email_search = criar_botao_multilinha(
        QStringLiteral("🔍 Search Emails\nin the Selected Profiles"),
        QStringLiteral("background-color: #2980b9; color: white; font-weight: bold; padding: 6px;"), std::nullopt,
        QStringLiteral("white"));
    btn_search_pasta_especifica = criar_botao_multilinha(
        QStringLiteral("🔍 Search in a specific folder\nof the profile selected above"),
        QStringLiteral("background-color: #8e44ad; color: white; font-weight: bold; padding: 6px;"), std::nullopt,
        QStringLiteral("white"));
    // Two lines each, no taller: on a laptop screen the results need the height.
    for (QPushButton *b : {btn_start_email_search, btn_search_pasta_especifica}) {
        if (b->layout())
            b->layout()->setContentsMargins(10, 2, 10, 2);
        b->setMinimumHeight(60);
        b->setMaximumHeight(72);
    }
    auto *linha4 = new QHBoxLayout;
    linha4->addWidget(btn_start_email_search, 1);
    linha4->addWidget(btn_search_pasta_especifica, 1);
    caixa_filtros->addLayout(linha4);
    splitter->addWidget(grupo_filtros);

    // Results.
    auto *grupo_resultados = new QGroupBox(QStringLiteral("Emails Found (Double-click to view and export)"));
    auto *caixa_resultados = new QVBoxLayout(grupo_resultados);
    table_emails = criar_tabela_emails_encontrados();
    caixa_resultados->addWidget(table_emails);
    splitter->addWidget(grupo_resultados);
    for (QVBoxLayout *caixa : {caixa_perfis, caixa_filtros, caixa_resultados}) {
        caixa->setContentsMargins(8, 4, 8, 4);
        caixa->setSpacing(4);
    }
    // What height there is beyond the profiles and filters goes to the results.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 0);
    splitter->setStretchFactor(2, 1);
    splitter->setSizes({1, 1, 10000});

    connect(btn_expand_search, &QPushButton::clicked, this, [this] { expandir_busca_perfis(); });
    connect(chk_use_dates, &QCheckBox::toggled, this, [this](bool ativo) { toggle_date_inputs(ativo); });
    connect(btn_start_email_search, &QPushButton::clicked, this, [this] { start_email_search(); });
    enter_inicia_busca({txt_search_subject, txt_search_from, txt_search_to, txt_search_body}, btn_start_email_search);
    connect(btn_search_pasta_especifica, &QPushButton::clicked, this, [this] { escolher_pasta_e_buscar(); });
    connect(table_emails, &QTableWidget::doubleClicked, this, [this] { open_selected_email(); });
}

void TarvelinApp::toggle_date_inputs(bool ativo) {
    date_start->setEnabled(ativo);
    date_end->setEnabled(ativo);
}
