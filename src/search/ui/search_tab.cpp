// The Find Emails tab: profile table, filters, the two search buttons and the results table.
#include "base/ui/botao_multilinha.h"
#include "base/ui/campos_filtro.h"
#include "base/ui/colunas_tabela.h"
#include "base/ui/tabela_resultados.h"
#include "base/worker_thread.h"
#include "profiles/global_profiles_worker.h"
#include "search/alvos_busca.h"
#include "search/ui/campos_busca.h"
#include "search/ui/pagina_busca.h"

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

#include <algorithm>
#include <utility>

namespace {
// The design's sizes: the profile table 170 to 220 pixels high, the results at least 170.
constexpr int ALTURA_MINIMA_PERFIS = 170;
constexpr int ALTURA_MINIMA_RESULTADOS = 170;
// Shared by the first build and by mudar_forma, which puts it back when the window leaves the
// compact form.
const QString ESTILO_EXPANDIR = QStringLiteral("padding: 8px; font-weight: bold;");
} // namespace

// The page is its own tab widget, so everything is built directly inside it. The callbacks are
// moved into _chamadas before the build starts; each of them may be empty, and the small wrappers
// below decide what an empty one means.
PaginaBusca::PaginaBusca(JanelaDasPaginas &janela, PerfilEmUso &perfil, ChamadasPaginaBusca chamadas, QWidget *parent)
    : Pagina(janela, parent), _perfil(perfil), _chamadas(std::move(chamadas)) {
    setup_search_tab(this);
}

// Stops the email search alone, not the profile workers. False tells the caller that there was
// nothing to stop. The buttons are not restored here: on_email_search_finished does that when the
// search ends.
bool PaginaBusca::parar_operacao() {
    if (!worker_running(_email_worker))
        return false;
    _email_worker->stop();
    janela().adicionar_log(QStringLiteral("\n[REQUEST] Email search interrupted."));
    return true;
}

// Lists the workers that exist, running or not, and leaves out null pointers. The casts give the
// three pointers one common type, which the braced list needs.
QList<WorkerThread *> PaginaBusca::trabalhos() const {
    QList<WorkerThread *> lista;
    for (WorkerThread *w : {_email_worker, static_cast<WorkerThread *>(_global_prof_worker),
                            static_cast<WorkerThread *>(_expand_prof_worker)})
        if (w)
            lista << w;
    return lista;
}

// Without a callback the answer is no, so a page used alone is not held back by an attachment
// extraction.
bool PaginaBusca::_extracao_anexos_em_curso() const {
    return _chamadas.extracao_anexos_em_curso && _chamadas.extracao_anexos_em_curso();
}

void PaginaBusca::_limpar_resultados_desatualizados() {
    if (_chamadas.limpar_resultados_desatualizados)
        _chamadas.limpar_resultados_desatualizados();
}

// Null when no callback was given; callers have to test the result, and the callback itself may
// also return null.
QLabel *PaginaBusca::_resumo_exportar() const {
    return _chamadas.resumo_exportar ? _chamadas.resumo_exportar() : nullptr;
}

// Builds the three groups from top to bottom and connects the signals last, when every widget they
// use exists. The order in which the groups enter the splitter is a rule: mudar_forma addresses
// them as 0 profiles, 1 filters and 2 results.
void PaginaBusca::setup_search_tab(QWidget *tab) {
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(3);
    auto *splitter = new QSplitter(Qt::Vertical, tab);
    layout->addWidget(splitter);

    // Profiles.
    auto *grupo_perfis =
        new QGroupBox(QStringLiteral("Profiles Available on the Computer (Drives / HDD / SSD / Flash drives)"));
    auto *caixa_perfis = new QVBoxLayout(grupo_perfis);
    // Starts with no rows. The path column takes the spare width, while the size and date columns
    // start at 80 and 150 pixels and can be dragged by the user.
    _table_profiles = new QTableWidget(0, 4);
    _table_profiles->setHorizontalHeaderLabels({QStringLiteral("Search?"),
                                                QStringLiteral("Path of the most recent profile"),
                                                QStringLiteral("Size"), QStringLiteral("Last Access")});
    QHeaderView *cab_perfis = _table_profiles->horizontalHeader();
    cab_perfis->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    cab_perfis->setSectionResizeMode(1, QHeaderView::Stretch);
    cab_perfis->setSectionResizeMode(2, QHeaderView::Interactive);
    cab_perfis->setSectionResizeMode(3, QHeaderView::Interactive);
    _table_profiles->setColumnWidth(2, 80);
    _table_profiles->setColumnWidth(3, 150);
    _table_profiles->setMinimumHeight(ALTURA_MINIMA_PERFIS);
    _table_profiles->setMaximumHeight(220);
    colunas::ajustar_ao_conteudo(_table_profiles);
    caixa_perfis->addWidget(_table_profiles);
    _btn_expand_search = new QPushButton(QStringLiteral("🌐 Expand the search above to the whole computer"));
    _btn_expand_search->setStyleSheet(ESTILO_EXPANDIR);
    caixa_perfis->addWidget(_btn_expand_search);
    splitter->addWidget(grupo_perfis);

    // Filters.
    auto *grupo_filtros = new QGroupBox(QStringLiteral("Search Filters"));
    auto *caixa_filtros = new QVBoxLayout(grupo_filtros);
    // The helper creates the filter widgets and hands them back in one struct; they are copied
    // into members because the search and the date switch need them later.
    const CamposFiltroBusca campos =
        montar_campos_filtro(caixa_filtros, inicio_padrao_filtro_datas(QDate::currentDate()));
    _txt_search_subject = campos.subject;
    _txt_search_from = campos.from;
    _txt_search_to = campos.to;
    _txt_search_body = campos.body;
    _chk_use_dates = campos.datas;
    _date_start = campos.inicio;
    _date_end = campos.fim;

    _btn_start_email_search = criar_botao_multilinha(
        QStringLiteral("🔍 Search Emails\nin the Selected Profiles"),
        QStringLiteral("background-color: #2980b9; color: white; font-weight: bold; padding: 6px;"), std::nullopt,
        QStringLiteral("white"));
    _btn_search_pasta_especifica = criar_botao_multilinha(
        QStringLiteral("🔍 Search in a specific folder\nof the profile selected above"),
        QStringLiteral("background-color: #8e44ad; color: white; font-weight: bold; padding: 6px;"), std::nullopt,
        QStringLiteral("white"));
    // Both heights are measured while the widgets still have their normal form. mudar_forma
    // overwrites them in the compact form and has no other record of what to return to.
    _altura_botoes_busca = _btn_start_email_search->minimumHeight();
    _altura_linha_perfis = _table_profiles->verticalHeader()->defaultSectionSize();
    auto *linha4 = new QHBoxLayout;
    linha4->addWidget(_btn_start_email_search, 1);
    linha4->addWidget(_btn_search_pasta_especifica, 1);
    caixa_filtros->addLayout(linha4);
    splitter->addWidget(grupo_filtros);

    // Results.
    auto *grupo_resultados = new QGroupBox(QStringLiteral("Emails Found (Double-click to view and export)"));
    auto *caixa_resultados = new QVBoxLayout(grupo_resultados);
    _table_emails = resultados::criar_tabela();
    caixa_resultados->addWidget(_table_emails);
    splitter->addWidget(grupo_resultados);
    // The layouts are kept so that mudar_forma can change all three alike. The margins are read
    // from the profiles box alone and later given back to each of the boxes.
    _caixas_grupos = {caixa_perfis, caixa_filtros, caixa_resultados};
    _margens_grupos = caixa_perfis->contentsMargins();
    _divisor = splitter;

    connect(_btn_expand_search, &QPushButton::clicked, this, [this] { expandir_busca_perfis(); });
    // Qt emits toggled only when the state changes, so this connection does not set the date
    // fields' initial state.
    connect(_chk_use_dates, &QCheckBox::toggled, this, [this](bool ativo) { toggle_date_inputs(ativo); });
    connect(_btn_start_email_search, &QPushButton::clicked, this, [this] { start_email_search(); });
    // Enter in one of the four text fields is tied to the main search button, not to the search in
    // a specific folder.
    enter_inicia_busca({_txt_search_subject, _txt_search_from, _txt_search_to, _txt_search_body},
                       _btn_start_email_search);
    connect(_btn_search_pasta_especifica, &QPushButton::clicked, this, [this] { escolher_pasta_e_buscar(); });
    connect(_table_emails, &QTableWidget::doubleClicked, this, [this] { open_selected_email(); });
}

// On a short window the results need the height: the profiles keep two rows (two profiles side by side in
// sight), the search buttons two lines and no more, the boxes slimmer margins, the results what is left.
void PaginaBusca::mudar_forma(bool compacta) {
    // A null profile table means the tab is not built yet; once it exists, the other widgets used
    // below do too, since setup_search_tab creates them together.
    if (!_table_profiles)
        return;
    // Rows as high as their text needs, so that two of them take little room.
    _table_profiles->verticalHeader()->setDefaultSectionSize(compacta ? _table_profiles->fontMetrics().height() + 8
                                                                      : _altura_linha_perfis);
    _table_profiles->setMinimumHeight(compacta ? colunas::altura_para_linhas(_table_profiles, 2)
                                               : ALTURA_MINIMA_PERFIS);
    _btn_expand_search->setStyleSheet(compacta ? QStringLiteral("padding: 4px; font-weight: bold;") : ESTILO_EXPANDIR);
    // In the compact form each button is held between 60 and 72 pixels. QWIDGETSIZE_MAX is Qt's
    // value for no maximum and lifts that limit again.
    for (QPushButton *b : {_btn_start_email_search, _btn_search_pasta_especifica}) {
        if (b->layout())
            b->layout()->setContentsMargins(10, compacta ? 2 : 6, 10, compacta ? 2 : 6);
        b->setMinimumHeight(compacta ? 60 : _altura_botoes_busca);
        b->setMaximumHeight(compacta ? 72 : QWIDGETSIZE_MAX);
    }
    for (QVBoxLayout *caixa : std::as_const(_caixas_grupos)) {
        caixa->setContentsMargins(compacta ? QMargins(8, 4, 8, 4) : _margens_grupos);
        // A spacing of -1 is not zero: it makes Qt use the style's own spacing again.
        caixa->setSpacing(compacta ? 4 : -1);
    }
    // Room for ten rows is asked for in the compact form, but never less than the normal minimum,
    // even if the rows are very low.
    _table_emails->setMinimumHeight(
        compacta ? std::max(ALTURA_MINIMA_RESULTADOS, colunas::altura_para_linhas(_table_emails, 10))
                 : ALTURA_MINIMA_RESULTADOS);
    // What height there is beyond the profiles and filters goes to the results; the design lets the panes
    // follow their own sizes (given back to them when the window grows out of its compact form).
    if (compacta == _compacta)
        return;
    // Reached only when the form really changes. The settings above may be repeated without harm,
    // but setting the pane sizes again on every call would undo a position to which the user
    // dragged the divider.
    _compacta = compacta;
    for (int i = 0; i < 3; ++i)
        _divisor->setStretchFactor(i, compacta && i == 2 ? 1 : 0);
    // QSplitter treats these numbers as proportions and respects minimum heights, so the first two
    // panes shrink to their minimum and the results get the rest.
    if (compacta)
        _divisor->setSizes({1, 1, 10000});
    else
        _divisor->setSizes({_divisor->widget(0)->sizeHint().height(), _divisor->widget(1)->sizeHint().height(),
                            _divisor->widget(2)->sizeHint().height()});
}

// Disabling a field does not clear it: the chosen dates are still there when the filter is
// switched on again.
void PaginaBusca::toggle_date_inputs(bool ativo) {
    _date_start->setEnabled(ativo);
    _date_end->setEnabled(ativo);
}
