// The Find Emails tab: profile table, filters, the two search buttons and the results table.
#include "app/ui/botao_multilinha.h"
#include "app/ui/tarvelin_app.h"
#include "search/alvos_busca.h"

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

namespace {
QDateEdit* criar_campo_data(const QDate& data) {
    auto* campo = new QDateEdit;
    campo->setCalendarPopup(true);
    campo->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    campo->setDate(data);
    campo->setEnabled(false);
    return campo;
}
} // namespace

void TarvelinApp::setup_search_tab(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    layout->setSpacing(3);
    auto* splitter = new QSplitter(Qt::Vertical, tab);
    layout->addWidget(splitter);

    // Profiles.
    auto* grupo_perfis =
        new QGroupBox(QStringLiteral("Profiles Available on the Computer (Drives / HDD / SSD / Flash drives)"));
    auto* caixa_perfis = new QVBoxLayout(grupo_perfis);
    table_profiles = new QTableWidget(0, 4);
    table_profiles->setHorizontalHeaderLabels({QStringLiteral("Search?"),
                                               QStringLiteral("Path of the most recent profile"),
                                               QStringLiteral("Size"), QStringLiteral("Last Access")});
    QHeaderView* cab_perfis = table_profiles->horizontalHeader();
    cab_perfis->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    cab_perfis->setSectionResizeMode(1, QHeaderView::Stretch);
    cab_perfis->setSectionResizeMode(2, QHeaderView::Interactive);
    cab_perfis->setSectionResizeMode(3, QHeaderView::Interactive);
    table_profiles->setColumnWidth(2, 80);
    table_profiles->setColumnWidth(3, 150);
    table_profiles->setMinimumHeight(170);
    table_profiles->setMaximumHeight(220);
    caixa_perfis->addWidget(table_profiles);
    btn_expand_search = new QPushButton(QStringLiteral("🌐 Expand the search above to the whole computer"));
    btn_expand_search->setStyleSheet(QStringLiteral("padding: 8px; font-weight: bold;"));
    caixa_perfis->addWidget(btn_expand_search);
    splitter->addWidget(grupo_perfis);

    // Filters.
    auto* grupo_filtros = new QGroupBox(QStringLiteral("Search Filters"));
    auto* caixa_filtros = new QVBoxLayout(grupo_filtros);
    txt_search_subject = new QLineEdit;
    txt_search_subject->setPlaceholderText(QStringLiteral("Subject containing..."));
    txt_search_from = new QLineEdit;
    txt_search_from->setPlaceholderText(QStringLiteral("Sender (From)..."));
    txt_search_to = new QLineEdit;
    txt_search_to->setPlaceholderText(QStringLiteral("Recipient (To)..."));
    txt_search_body = new QLineEdit;
    txt_search_body->setPlaceholderText(QStringLiteral("Body containing (e.g.: signup earnings)..."));
    chk_use_dates = new QCheckBox(QStringLiteral("Filter by Date:"));
    chk_use_dates->setChecked(false);
    const QDate hoje = QDate::currentDate();
    date_start = criar_campo_data(inicio_padrao_filtro_datas(hoje));
    date_end = criar_campo_data(hoje);

    auto* linha1 = new QHBoxLayout;
    linha1->addWidget(new QLabel(QStringLiteral("Subject:")));
    linha1->addWidget(txt_search_subject);
    linha1->addWidget(new QLabel(QStringLiteral("From:")));
    linha1->addWidget(txt_search_from);
    caixa_filtros->addLayout(linha1);
    auto* linha2 = new QHBoxLayout;
    linha2->addWidget(new QLabel(QStringLiteral("To:")));
    linha2->addWidget(txt_search_to);
    linha2->addWidget(new QLabel(QStringLiteral("Body:")));
    linha2->addWidget(txt_search_body);
    caixa_filtros->addLayout(linha2);
    auto* linha3 = new QHBoxLayout;
    linha3->addWidget(chk_use_dates);
    linha3->addWidget(new QLabel(QStringLiteral("From:")));
    linha3->addWidget(date_start);
    linha3->addWidget(new QLabel(QStringLiteral("Until:")));
    linha3->addWidget(date_end);
    linha3->addStretch();
    caixa_filtros->addLayout(linha3);

    btn_start_email_search = criar_botao_multilinha(
        QStringLiteral("🔍 Search Emails\nin the Selected Profiles"),
        QStringLiteral("background-color: #2980b9; color: white; font-weight: bold; padding: 6px;"), std::nullopt,
        QStringLiteral("white"));
    btn_search_pasta_especifica = criar_botao_multilinha(
        QStringLiteral("🔍 Search in a specific folder\nof the profile selected above"),
        QStringLiteral("background-color: #8e44ad; color: white; font-weight: bold; padding: 6px;"), std::nullopt,
        QStringLiteral("white"));
    auto* linha4 = new QHBoxLayout;
    linha4->addWidget(btn_start_email_search, 1);
    linha4->addWidget(btn_search_pasta_especifica, 1);
    caixa_filtros->addLayout(linha4);
    splitter->addWidget(grupo_filtros);

    // Results.
    auto* grupo_resultados = new QGroupBox(QStringLiteral("Emails Found (Double-click to view and export)"));
    auto* caixa_resultados = new QVBoxLayout(grupo_resultados);
    table_emails = new QTableWidget(0, 4);
    table_emails->setHorizontalHeaderLabels(
        {QStringLiteral("Subject"), QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Date and Time")});
    QHeaderView* cab_emails = table_emails->horizontalHeader();
    cab_emails->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c <= 3; ++c)
        cab_emails->setSectionResizeMode(c, QHeaderView::Interactive);
    table_emails->setColumnWidth(1, 150);
    table_emails->setColumnWidth(2, 150);
    table_emails->setColumnWidth(3, 210);
    table_emails->setMinimumHeight(170);
    table_emails->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_emails->setSelectionMode(QAbstractItemView::ExtendedSelection);
    caixa_resultados->addWidget(table_emails);
    splitter->addWidget(grupo_resultados);

    connect(btn_expand_search, &QPushButton::clicked, this, [this] { expandir_busca_perfis(); });
    connect(chk_use_dates, &QCheckBox::toggled, this, [this](bool ativo) { toggle_date_inputs(ativo); });
    connect(btn_start_email_search, &QPushButton::clicked, this, [this] { start_email_search(); });
    connect(btn_search_pasta_especifica, &QPushButton::clicked, this, [this] { escolher_pasta_e_buscar(); });
    connect(table_emails, &QTableWidget::doubleClicked, this, [this] { open_selected_email(); });
}

void TarvelinApp::toggle_date_inputs(bool ativo) {
    date_start->setEnabled(ativo);
    date_end->setEnabled(ativo);
}
