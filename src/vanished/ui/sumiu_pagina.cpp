// The Missing? sub-tab: its page, its state and the rules that enable and show its controls.
#include "base/ui/botao_multilinha.h"
#include "base/ui/campos_filtro.h"
#include "base/ui/colunas_tabela.h"
#include "base/ui/tabela_resultados.h"
#include "base/ui/texto_rolavel.h"
#include "search/alvos_busca.h"
#include "vanished/ui/pagina_sumiu.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Builds the page's widgets, connects them to its actions and decides which controls can be used.
// The builder resets the state, creates everything in the roomy form and then refreshes the
// buttons once; switching to the compact form later only changes texts, sizes, spacing and
// directions of those same widgets. What may be clicked follows from three things: whether a run
// or a drive scan is going on, whether a filter is filled in, and whether a profile is known. The
// texts of the big buttons come from shared helpers, so both forms say the same words.
const QString ESTILO_BOTAO_PESQUISAR = QStringLiteral(
    "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #c07fe6, stop:1 #a267c0); "
    "border: 1px solid #7d3c98; border-radius: 3px; }"
    "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #cd91ec, stop:1 #ae74c8); }"
    "QPushButton:disabled { background: #bdc3c7; border: 1px solid #95a5a6; }");

// The disabled rule stands last on purpose: of rules that match with equal weight the later one
// wins, so a disabled button stays grey under the mouse.
const QString ESTILO_BOTAO_CANCELAR =
    QStringLiteral("QPushButton { background-color: #c0392b; color: white; font-weight: bold; padding: 6px 18px; "
                   "border-radius: 4px; }"
                   "QPushButton:hover { background-color: #e74c3c; }"
                   "QPushButton:disabled { background-color: #bdc3c7; color: #7f8c8d; }");

// The big buttons' texts: smaller letters on a short window, where the buttons stand beside the filters.
QString texto_pesquisar(bool compacto) {
    // The line breaks stay as newlines here and become <br> when the label is filled. The two
    // sizes go into %1 and %2: 14 and 13 pixels when compact, 20 and 19 otherwise.
    return QStringLiteral("<span style=\"font-size:%1px; font-weight:normal;\"><b>First step</b>:</span>\n"
                          "<span style=\"font-size:%2px; font-weight:bold;\">🔍 Search in a specific folder\n"
                          "of the profile recognized above</span>")
        .arg(compacto ? 14 : 20)
        .arg(compacto ? 13 : 19);
}

QString texto_exportar(const QString &linhas, bool compacto) {
    // The size is put in first and the lines second, so a percent sign followed by a digit in the
    // lines would not be taken for a placeholder.
    return QStringLiteral("<span style=\"font-size:%1px; font-weight:normal;\">%2</span>")
        .arg(compacto ? 13 : 18)
        .arg(linhas);
}

// The design's heights of the three big buttons.
constexpr int ALTURA_BOTAO_PESQUISAR = 110;
// Minimum heights of the roomy form only; the compact form gives all three buttons 88 pixels
// instead.
constexpr int ALTURA_BOTAO_EXPORTAR = 95;

// On a short window the instruction keeps to one paragraph.
QString texto_instrucao(bool compacto) {
    // The placeholder is the only difference between the forms: a space keeps the two sentences in
    // one paragraph, a <br> starts the second on a new line.
    return QStringLiteral("👉 <b>Open Thunderbird in the profile where the emails vanished and close it again.</b>%1"
                          "That makes me recognize the <b>last opened profile</b> on my own, and that's where I'll "
                          "search.")
        .arg(compacto ? QStringLiteral(" ") : QStringLiteral("<br>"));
}

// Used both when the buttons are built and when the form changes, so the wording cannot differ
// between the two sizes.
const QString LINHAS_EXPORTAR_TODOS = QStringLiteral("Export all\nfound below:");
const QString LINHAS_EXPORTAR_SEL = QStringLiteral("Export only the\nSELECTED ones below");

// Same markup as criar_botao_multilinha gives its label.
void trocar_texto_botao(QPushButton *botao, const QString &texto) {
    // The visible text belongs to a label inside the button, not to the button's own text. Rich
    // text would show a newline as a mere space, hence the <br>. A button without such a label is
    // left as it is.
    if (auto *rotulo = botao->findChild<QLabel *>()) {
        QString html = texto;
        html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        rotulo->setText(QStringLiteral("<span style=\"color:white;\">%1</span>").arg(html));
    }
}

} // namespace

PaginaSumiu::PaginaSumiu(JanelaDasPaginas &janela, PerfilEmUso &perfil_em_uso, VizinhosSumiu vizinhos, QWidget *parent)
    : Pagina(janela, parent), _perfil_em_uso(perfil_em_uso), _vizinhos(std::move(vizinhos)) {
    // The page passes itself as the tab, so the layout is installed on the page. The references
    // and neighbours are already set by then.
    setup_sumiu_tab(this);
}

QString PaginaSumiu::_sumiu_texto_explicativo() {
    // Empty strings become blank lines between paragraphs. The first three entries are the
    // paragraph that stays in sight in the compact form, where mudar_forma counts on exactly three
    // lines; a longer first paragraph needs that number changed as well.
    return QStringList{
        QStringLiteral(
            "If you are certain you did NOT DELETE THOSE EMAILS MANUALLY, and they VANISHED from the folder"),
        QStringLiteral("Tivoré can help you TRY to find them and then save them wherever you like."),
        QStringLiteral("Whether inside or outside Thunderbird."),
        QString(),
        QStringLiteral("Run the search below and, if you find them, export them to a new folder inside Thunderbird."),
        QStringLiteral("Then just open Thunderbird and your emails will be there, in that new folder you created."),
        QString(),
        QStringLiteral("But if this operation fails, it's because they were really deleted or the data was corrupted."),
    }
        .join(QLatin1Char('\n'));
}

void PaginaSumiu::setup_sumiu_tab(QWidget *tab) {
    // The state is reset before any widget is made, because the refresh at the end depends on it.
    // The worker pointers are only set to null; nothing here stops or deletes a worker, so this
    // must not run while one is working.
    _sumiu_store.clear();
    _sumiu_worker = nullptr;
    _sumiu_export_worker = nullptr;
    _sumiu_scan_worker = nullptr;
    _sumiu_perfil_atual.reset();
    _sumiu_cache_perfis.clear();
    _ocupado = false;
    _varredura_em_andamento = false;
    _ja_varreu = false;

    // Widgets are created without a parent below and get one when their layout is placed on the
    // tab, which then owns them.
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(6);
    _sumiu_layout = layout;

    auto *explicacao = new QLabel(_sumiu_texto_explicativo());
    // Plain text keeps the newlines, and without word wrap each line of the text stays one line on
    // screen. The height worked out in mudar_forma relies on both.
    explicacao->setTextFormat(Qt::PlainText);
    explicacao->setWordWrap(false);
    explicacao->setTextInteractionFlags(Qt::TextSelectableByMouse);
    explicacao->setStyleSheet(
        QStringLiteral("font-family: Consolas, 'Courier New', monospace; font-size: 13px; padding: 4px;"));
    _sumiu_caixa_explicacao = new TextoRolavel(explicacao);
    layout->addWidget(_sumiu_caixa_explicacao);

    // Where I'll search.
    auto *grupo_onde = new QGroupBox(QStringLiteral("Where I'll search"));
    auto *caixa_onde = new QVBoxLayout(grupo_onde);
    auto *instrucao = new QLabel(texto_instrucao(false));
    _sumiu_lbl_instrucao = instrucao;
    instrucao->setTextFormat(Qt::RichText);
    instrucao->setWordWrap(true);
    caixa_onde->addWidget(instrucao);
    _sumiu_lbl_perfil = new QLabel(QStringLiteral("📍 I haven't recognized any profile yet."));
    _sumiu_lbl_perfil->setTextFormat(Qt::RichText);
    _sumiu_lbl_perfil->setWordWrap(true);
    _sumiu_lbl_perfil->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _sumiu_lbl_perfil->setStyleSheet(QStringLiteral("font-weight: bold; padding: 4px 0;"));
    _sumiu_btn_reconhecer = new QPushButton(QStringLiteral("🔄 Recognize the last opened profile again"));
    _sumiu_btn_reconhecer->setStyleSheet(QStringLiteral("padding: 6px; font-weight: bold;"));
    // Starts from top to bottom; mudar_forma turns it so that the button stands beside the label.
    // The label's stretch of 1 then gives it the spare width.
    _sumiu_linha_perfil = new QBoxLayout(QBoxLayout::TopToBottom);
    _sumiu_linha_perfil->addWidget(_sumiu_lbl_perfil, 1);
    _sumiu_linha_perfil->addWidget(_sumiu_btn_reconhecer, 0);
    caixa_onde->addLayout(_sumiu_linha_perfil);
    layout->addWidget(grupo_onde);

    // Search Filters.
    auto *grupo_filtros = new QGroupBox(QStringLiteral("Search Filters"));
    auto *caixa_filtros = new QVBoxLayout(grupo_filtros);
    auto *caixa_campos = new QVBoxLayout;
    caixa_campos->setSpacing(4);
    // The helper creates the filter fields inside the given box and hands back pointers to them;
    // the start date is derived from today.
    const CamposFiltroBusca campos =
        montar_campos_filtro(caixa_campos, inicio_padrao_filtro_datas(QDate::currentDate()));
    _sumiu_txt_subject = campos.subject;
    _sumiu_txt_from = campos.from;
    _sumiu_txt_to = campos.to;
    _sumiu_txt_body = campos.body;
    _sumiu_chk_dates = campos.datas;
    _sumiu_date_start = campos.inicio;
    _sumiu_date_end = campos.fim;
    // Shown only while no filter is filled in; _sumiu_aplicar_regras switches it on and off.
    _sumiu_lbl_dica_filtro =
        new QLabel(QStringLiteral("⚠️ Fill in at least ONE filter above to enable the search button."));
    _sumiu_lbl_dica_filtro->setStyleSheet(QStringLiteral("color: #c0392b; font-weight: bold;"));
    _sumiu_caixa_campos = caixa_campos;
    caixa_campos->addWidget(_sumiu_lbl_dica_filtro);

    // Shared by the two export buttons, which differ only in their colours. Both share the grey of
    // the disabled state.
    auto _estilo_exp = [](const QString &cor, const QString &cor_hover) {
        return QStringLiteral("QPushButton { background-color: %1; border: none; border-radius: 2px; }"
                              "QPushButton:hover { background-color: %2; }"
                              "QPushButton:disabled { background-color: #bdc3c7; }")
            .arg(cor, cor_hover);
    };
    _sumiu_btn_pesquisar = criar_botao_multilinha(texto_pesquisar(false), ESTILO_BOTAO_PESQUISAR,
                                                  QSize(0, ALTURA_BOTAO_PESQUISAR), QStringLiteral("white"));
    _sumiu_btn_exportar_todos = criar_botao_multilinha(
        texto_exportar(LINHAS_EXPORTAR_TODOS, false), _estilo_exp(QStringLiteral("#ed1c24"), QStringLiteral("#f5424a")),
        QSize(0, ALTURA_BOTAO_EXPORTAR), QStringLiteral("white"));
    _sumiu_btn_exportar_sel = criar_botao_multilinha(texto_exportar(LINHAS_EXPORTAR_SEL, false),
                                                     _estilo_exp(QStringLiteral("#22b14c"), QStringLiteral("#2ecc71")),
                                                     QSize(0, ALTURA_BOTAO_EXPORTAR), QStringLiteral("white"));
    auto *linha_botoes = new QHBoxLayout;
    linha_botoes->setSpacing(12);
    // The stretches share out the width left after the gaps. With 1024 pixels and two gaps of 12,
    // 1000 remain: 400 for the search and 300 for each export, if no button needs more.
    linha_botoes->addWidget(_sumiu_btn_pesquisar, 4);
    linha_botoes->addWidget(_sumiu_btn_exportar_todos, 3);
    linha_botoes->addWidget(_sumiu_btn_exportar_sel, 3);
    _sumiu_linha_botoes = linha_botoes;
    // Holds the fields and the row of buttons as two parts, so that turning its direction puts the
    // buttons beside the filters.
    _sumiu_corpo_filtros = new QBoxLayout(QBoxLayout::TopToBottom);
    _sumiu_corpo_filtros->addLayout(caixa_campos, 1);
    _sumiu_corpo_filtros->addLayout(linha_botoes, 1);
    caixa_filtros->addLayout(_sumiu_corpo_filtros);
    layout->addWidget(grupo_filtros);

    // Emails Found.
    auto *grupo_resultados = new QGroupBox(QStringLiteral("Emails Found (Double-click to view)"));
    auto *caixa_resultados = new QVBoxLayout(grupo_resultados);
    _sumiu_table_emails = resultados::criar_tabela();
    caixa_resultados->addWidget(_sumiu_table_emails);
    auto *linha_resumo = new QHBoxLayout;
    _sumiu_lbl_resumo = new QLabel(QStringLiteral("No search done yet."));
    _sumiu_lbl_resumo->setStyleSheet(QStringLiteral("font-weight: bold; padding: 2px 0;"));
    linha_resumo->addWidget(_sumiu_lbl_resumo, 1);
    _sumiu_btn_cancelar = new QPushButton(QStringLiteral("CANCEL"));
    _sumiu_btn_cancelar->setStyleSheet(ESTILO_BOTAO_CANCELAR);
    _sumiu_btn_cancelar->setEnabled(false);
    linha_resumo->addWidget(_sumiu_btn_cancelar);
    caixa_resultados->addLayout(linha_resumo);
    // The margins are read while they are still the style's own, so that mudar_forma can give them
    // back after the compact form. One value serves the three boxes.
    _sumiu_caixas_grupos = {caixa_onde, caixa_filtros, caixa_resultados};
    _sumiu_margens_grupos = caixa_onde->contentsMargins();
    // Only this group has a stretch, so a taller window gives its extra height to the results.
    layout->addWidget(grupo_resultados, 1);

    connect(_sumiu_btn_reconhecer, &QPushButton::clicked, this, [this] { _sumiu_iniciar_varredura_perfil(); });
    // The date fields can be edited only while the date filter is ticked; these connections act on
    // a change, not on the box's first state.
    connect(_sumiu_chk_dates, &QCheckBox::toggled, _sumiu_date_start, &QWidget::setEnabled);
    connect(_sumiu_chk_dates, &QCheckBox::toggled, _sumiu_date_end, &QWidget::setEnabled);
    connect(_sumiu_btn_pesquisar, &QPushButton::clicked, this, [this] { sumiu_pesquisar(); });
    enter_inicia_busca({_sumiu_txt_subject, _sumiu_txt_from, _sumiu_txt_to, _sumiu_txt_body}, _sumiu_btn_pesquisar);
    // False exports the whole store, true only the selected rows.
    connect(_sumiu_btn_exportar_todos, &QPushButton::clicked, this, [this] { sumiu_exportar(false); });
    connect(_sumiu_btn_exportar_sel, &QPushButton::clicked, this, [this] { sumiu_exportar(true); });
    // Each change of a field refreshes the buttons at once, so the search is offered or withdrawn
    // while the user types. The date box does the same below.
    for (QLineEdit *campo : {_sumiu_txt_subject, _sumiu_txt_from, _sumiu_txt_to, _sumiu_txt_body})
        connect(campo, &QLineEdit::textChanged, this, [this](const QString &t) { _sumiu_atualizar_botoes(t); });
    connect(_sumiu_chk_dates, &QCheckBox::toggled, this, [this](bool b) { _sumiu_atualizar_botoes(b); });
    connect(_sumiu_table_emails, &QTableWidget::doubleClicked, this, [this] { _sumiu_abrir_email(); });
    connect(_sumiu_btn_cancelar, &QPushButton::clicked, this, [this] { sumiu_cancelar(); });
    // The page is the context object, so the connection ends with it even though the application
    // object lives longer.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState estado) { _sumiu_ao_mudar_estado_app(estado); });

    // The first refresh comes last, when all the controls it may touch exist.
    _sumiu_atualizar_botoes();
}

// A short window (a laptop's 768 pixels) keeps ten result rows in sight: the explanation scrolls below its
// first paragraph, the profile's button and the big buttons stand beside what they follow, the filter hint
// under the dates. Elsewhere the page has its design's form.
void PaginaSumiu::mudar_forma(bool compacto) {
    // Without the search button the page has not been built yet, and the pointers used below could
    // not be followed.
    if (!_sumiu_btn_pesquisar)
        return;
    // The height is taken from the label's own font. With a line spacing of 15 pixels the compact
    // limit is 3 * 15 + 8 = 53.
    const QFontMetrics letras(_sumiu_caixa_explicacao->rotulo()->font());
    // Its first paragraph of three lines, and the padding of 4 pixels above and below.
    _sumiu_caixa_explicacao->limitar_altura(compacto ? 3 * letras.lineSpacing() + 8 : 0);
    _sumiu_layout->setSpacing(compacto ? 3 : 6);
    _sumiu_lbl_instrucao->setText(texto_instrucao(compacto));
    const auto direcao = compacto ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    _sumiu_linha_perfil->setDirection(direcao);
    _sumiu_corpo_filtros->setDirection(direcao);
    // as_const keeps the loop from detaching the shared list. A spacing of -1 removes the compact
    // value and lets the style decide again, as it did before, since the builder sets none on
    // these boxes.
    for (QVBoxLayout *caixa : std::as_const(_sumiu_caixas_grupos)) {
        caixa->setContentsMargins(compacto ? QMargins(8, 4, 8, 4) : _sumiu_margens_grupos);
        caixa->setSpacing(compacto ? 4 : -1);
    }
    // The ten rows can only raise the minimum: if they need 250 pixels it becomes 250, if they
    // need 150 it stays at 170.
    _sumiu_table_emails->setMinimumHeight(compacto ? std::max(170, colunas::altura_para_linhas(_sumiu_table_emails, 10))
                                                   : 170);
    // There the search button takes half the row: its three lines must not wrap out of it.
    _sumiu_linha_botoes->setStretch(0, compacto ? 2 : 4);
    // Positions 0, 1 and 2 are the order in which the buttons were added: search, export all,
    // export selected. Shares of 2, 1 and 1 give the search half the width, against two fifths
    // with 4, 3 and 3.
    _sumiu_linha_botoes->setStretch(1, compacto ? 1 : 3);
    _sumiu_linha_botoes->setStretch(2, compacto ? 1 : 3);
    _sumiu_btn_pesquisar->setMinimumHeight(compacto ? 88 : ALTURA_BOTAO_PESQUISAR);
    _sumiu_btn_exportar_todos->setMinimumHeight(compacto ? 88 : ALTURA_BOTAO_EXPORTAR);
    _sumiu_btn_exportar_sel->setMinimumHeight(compacto ? 88 : ALTURA_BOTAO_EXPORTAR);
    // The letters must shrink together with the heights, or the lines would no longer fit the
    // lower buttons.
    trocar_texto_botao(_sumiu_btn_pesquisar, texto_pesquisar(compacto));
    trocar_texto_botao(_sumiu_btn_exportar_todos, texto_exportar(LINHAS_EXPORTAR_TODOS, compacto));
    trocar_texto_botao(_sumiu_btn_exportar_sel, texto_exportar(LINHAS_EXPORTAR_SEL, compacto));
}

bool PaginaSumiu::_sumiu_tem_algum_filtro() const {
    // Spaces alone do not count as a filter, whereas the ticked date box is enough by itself. The
    // null checks let this be asked before the fields exist.
    for (const QLineEdit *campo : {_sumiu_txt_subject, _sumiu_txt_from, _sumiu_txt_to, _sumiu_txt_body})
        if (campo && !campo->text().trimmed().isEmpty())
            return true;
    return _sumiu_chk_dates && _sumiu_chk_dates->isChecked();
}

void PaginaSumiu::_sumiu_aplicar_regras() {
    if (!_sumiu_btn_pesquisar)
        return;
    // The two kinds of work are kept apart because only one of them can be cancelled; for starting
    // anything new they count the same.
    const bool ocupado = _ocupado || _varredura_em_andamento;
    const bool filtro = _sumiu_tem_algum_filtro();
    _sumiu_lbl_dica_filtro->setVisible(!filtro);
    // A profile must have been recognised and its path must not be empty; the optional is tested
    // before it is read.
    _sumiu_btn_pesquisar->setEnabled(!ocupado && filtro && _sumiu_perfil_atual && !_sumiu_perfil_atual->isEmpty());
    // The export buttons do not depend on there being results. With an empty store sumiu_exportar
    // explains that a search comes first.
    _sumiu_btn_exportar_todos->setEnabled(!ocupado);
    _sumiu_btn_exportar_sel->setEnabled(!ocupado);
    // Follows the search or export alone: sumiu_cancelar does not stop a drive scan, so the button
    // stays off during one.
    _sumiu_btn_cancelar->setEnabled(_ocupado);
}

void PaginaSumiu::_sumiu_busy(bool ocupado) {
    _ocupado = ocupado;
    // This button is not among those handled in _sumiu_aplicar_regras, so it is set here. A drive
    // scan still going on keeps it disabled even when the other work has ended.
    if (_sumiu_btn_reconhecer)
        _sumiu_btn_reconhecer->setEnabled(!ocupado && !_varredura_em_andamento);
    _sumiu_atualizar_botoes();
}
