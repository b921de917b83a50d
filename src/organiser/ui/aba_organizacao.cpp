/*
 * Builds a panel of three stacked pages, a start menu, a folder tree and a source-folder picker,
 * and switches between them through one QStackedWidget. Menu buttons and clicks in the picker's
 * tree pass through executar_acao_exclusiva, which drops a request while another is running and
 * turns standard exceptions into an error box. The page builders store the labels and trees they
 * create in members, so they have to run before anything that writes to those widgets. The two
 * loading methods work as a pair on the menu's wait label and the application's override cursor.
 */
#include "organiser/ui/aba_organizacao.h"

#include "base/ui/botao_multilinha.h"
#include "base/ui/dialogos.h"
#include "organiser/ui/fabricas_tile.h"

#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

AbaOrganizacao::AbaOrganizacao(QWidget *parent) : QWidget(parent) {
    init_ui();
}

AbaOrganizacao::~AbaOrganizacao() = default;

void AbaOrganizacao::init_ui() {
    // The stack must exist before the pages are added to it. The pages are created without a
    // parent and the stack takes ownership of each one on addWidget. Their buttons look up
    // _tela_inicial at click time, so the order in which the pages are built doesn't matter to
    // them.
    _layout_principal = new QVBoxLayout(this);
    _stacked_widget = new QStackedWidget(this);
    _layout_principal->addWidget(_stacked_widget);
    _tela_inicial = criar_tela_inicial();
    _tela_arvore = criar_tela_arvore();
    _tela_escolher_origem = criar_tela_escolher_origem();
    _stacked_widget->addWidget(_tela_inicial);
    _stacked_widget->addWidget(_tela_arvore);
    _stacked_widget->addWidget(_tela_escolher_origem);
    _stacked_widget->setCurrentWidget(_tela_inicial);
}

namespace {

// The start screen's tiles: row, column, icon, title, description, action.
struct EntradaTile {
    int linha;
    int coluna;
    const char *icone;
    const char *titulo;
    const char *descricao;
    void (AbaOrganizacao::*acao)();
    // Used only for the object name. It follows the action's number and not the tile's position:
    // the tile at row 0, column 1 is number 4 because it runs acao_botao_4.
    int numero;
};

// Position comes from the row and column fields, so reordering the entries leaves the screen
// unchanged. An empty description is passed on to the tile factory as an empty string.
const EntradaTile TILES[] = {
    {0, 0, "organizar", "Organize Thunderbird",
     "by automatically creating new local folders with separate years and months", &AbaOrganizacao::acao_botao_1, 1},
    {0, 1, "mover_auto", "My folders are already organized.",
     "Now I want to move or copy my received and sent emails into them Automatically", &AbaOrganizacao::acao_botao_4,
     4},
    {1, 0, "atualizar_calendario", "I just want to update my folders", "including the current year and month",
     &AbaOrganizacao::acao_botao_3, 3},
    {1, 1, "escolher_pasta", "Manually choose the folder", "of emails I want to move or copy",
     &AbaOrganizacao::acao_botao_8, 8},
    {2, 0, "relatorio", "Report of what has already been done", "(Checking button)", &AbaOrganizacao::acao_botao_7, 7},
    {2, 1, "olhar", "I just want to take a look at what I already have", "", &AbaOrganizacao::acao_botao_2, 2},
    {3, 0, "documento", "I want to know if my account is POP3 or IMAP", "", &AbaOrganizacao::acao_botao_5, 5},
    {3, 1, "pergunta", "I have IMAP accounts", "how can I switch to POP3?", &AbaOrganizacao::acao_botao_6, 6},
};

// Starts out empty; the fixed height reserves the line, so the buttons below don't jump when a
// message appears or is cleared.
QLabel *criar_lbl_aguarde(QWidget *tela) {
    auto *lbl = new QLabel(QString(), tela);
    QFont fonte(QStringLiteral("Segoe UI"), 11);
    fonte.setBold(true);
    lbl->setFont(fonte);
    lbl->setAlignment(Qt::AlignCenter);
    lbl->setStyleSheet(QStringLiteral("color: #e53e3e; margin-bottom: 0px;"));
    lbl->setFixedHeight(22);
    return lbl;
}

} // namespace

// Just one of the two layouts is built, and each sets _lbl_aguarde. A further variant would have
// to do the same, because the loading methods use that pointer without a null check.
QWidget *AbaOrganizacao::criar_tela_inicial() {
    return USAR_LAYOUT_TILES ? criar_tela_inicial_tiles() : criar_tela_inicial_classica();
}

QWidget *AbaOrganizacao::criar_tela_inicial_tiles() {
    auto *tela = new QWidget;
    auto *layout = new QVBoxLayout(tela);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(criar_cabecalho_painel_organizacao());
    _lbl_aguarde = criar_lbl_aguarde(tela);
    layout->addWidget(_lbl_aguarde);

    auto *grade = new QGridLayout;
    grade->setObjectName(QStringLiteral("grade_tiles"));
    grade->setContentsMargins(4, 4, 4, 4);
    grade->setHorizontalSpacing(14);
    grade->setVerticalSpacing(14);
    // Equal stretch shares spare width evenly between both columns, however long the texts in one
    // of them are.
    grade->setColumnStretch(0, 1);
    grade->setColumnStretch(1, 1);
    for (const EntradaTile &t : TILES) {
        QPushButton *tile =
            criar_tile_acao(QString::fromUtf8(t.icone), QString::fromUtf8(t.titulo), QString::fromUtf8(t.descricao));
        // Gives names such as "tile_acao_4", by which a single tile can be looked up or styled.
        tile->setObjectName(QStringLiteral("tile_acao_%1").arg(t.numero));
        const auto acao = t.acao;
        // The click runs the member function on this object inside the exclusive guard. Passing
        // this as the context also drops the connection when the panel is destroyed.
        connect(tile, &QPushButton::clicked, this,
                [this, acao] { executar_acao_exclusiva([this, acao] { (this->*acao)(); }); });
        grade->addWidget(tile, t.linha, t.coluna);
    }
    // The tiles were made without a parent; they become children of the page here, when the grid
    // joins a layout that is already installed on it.
    layout->addLayout(grade);
    // Takes up the spare height, which keeps the tiles together at the top.
    layout->addStretch(1);
    return tela;
}

// Offers the same eight actions at the same grid positions as the tiles, but with plain and
// multi-line buttons.
QWidget *AbaOrganizacao::criar_tela_inicial_classica() {
    auto *tela = new QWidget;
    auto *layout = new QVBoxLayout(tela);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto *lbl_boas_vindas = new QLabel(QStringLiteral("THIS IS THE ORGANIZATION PANEL FOR YOUR EMAIL ACCOUNTS"), tela);
    QFont fonte_titulo(QStringLiteral("Segoe UI"), 12);
    fonte_titulo.setBold(true);
    lbl_boas_vindas->setFont(fonte_titulo);
    lbl_boas_vindas->setAlignment(Qt::AlignCenter);
    lbl_boas_vindas->setStyleSheet(QStringLiteral("color: #1a365d; padding: 5px;"));
    layout->addWidget(lbl_boas_vindas);

    auto *lbl_pergunta_fixa = new QLabel(QStringLiteral("WHAT WOULD YOU LIKE TO DO NOW?"), tela);
    QFont fonte_pergunta(QStringLiteral("Segoe UI"), 10);
    fonte_pergunta.setBold(true);
    lbl_pergunta_fixa->setFont(fonte_pergunta);
    lbl_pergunta_fixa->setAlignment(Qt::AlignCenter);
    lbl_pergunta_fixa->setStyleSheet(QStringLiteral("color: #2b6cb0; margin-top: 2px; margin-bottom: 2px;"));
    layout->addWidget(lbl_pergunta_fixa);

    _lbl_aguarde = criar_lbl_aguarde(tela);
    layout->addWidget(_lbl_aguarde);

    const QString style_verde = QStringLiteral(
        "QPushButton { background-color: #ffffff; border: 2px solid #38b2ac; border-radius: 8px; font-size: 12px; "
        "font-weight: bold; color: #1a202c; padding: 10px; } "
        "QPushButton:hover { background-color: #e6fffa; border-color: #2c7a7b; }");
    const QString style_cinza = QStringLiteral(
        "QPushButton { background-color: #ffffff; border: 2px solid #cbd5e0; border-radius: 8px; font-size: 12px; "
        "font-weight: bold; color: #2d3748; padding: 10px; } "
        "QPushButton:hover { background-color: #f7fafc; border-color: #a0aec0; }");
    const QSize tamanho(270, 120);
    // Captures the size and style by reference, which holds because the lambda is used only while
    // this function runs.
    const auto simples = [&](const QString &texto) {
        auto *b = new QPushButton(texto);
        b->setMinimumSize(tamanho);
        b->setStyleSheet(style_verde);
        return b;
    };
    struct Botao {
        int linha, coluna;
        QPushButton *botao;
        void (AbaOrganizacao::*acao)();
    };
    // The order here carries meaning, unlike the grid positions: the entry at index n becomes
    // "botao_acao_" followed by n + 1, and indexes 6 and 7 are picked out below for a common
    // height. Inserting or moving an entry changes both.
    const Botao botoes[] = {
        {0, 0,
         criar_botao_multilinha(
             QStringLiteral("Organize Thunderbird\nby automatically creating\nnew local folders\nwith "
                            "separate years and months"),
             style_verde, tamanho, QStringLiteral("#1a202c")),
         &AbaOrganizacao::acao_botao_1},
        {2, 1, simples(QStringLiteral("I just want to take a look at\nwhat I already have")),
         &AbaOrganizacao::acao_botao_2},
        {1, 0,
         criar_botao_multilinha(
             QStringLiteral("I just want to update\nmy folders\nincluding the current year and month"), style_verde,
             tamanho, QStringLiteral("#1a202c")),
         &AbaOrganizacao::acao_botao_3},
        {0, 1,
         criar_botao_multilinha(QStringLiteral("My folders are already organized.\nNow I want to move or copy my\n"
                                               "received and sent emails\ninto them Automatically"),
                                style_verde, tamanho, QStringLiteral("#1a202c")),
         &AbaOrganizacao::acao_botao_4},
        {3, 0, simples(QStringLiteral("I want to know if my account\nis POP3 or IMAP")), &AbaOrganizacao::acao_botao_5},
        {3, 1, simples(QStringLiteral("I have IMAP accounts,\nhow can I switch to POP3?")),
         &AbaOrganizacao::acao_botao_6},
        {2, 0,
         criar_botao_multilinha(QStringLiteral("🔍 Report of what has already been done\n(Checking button)"),
                                style_cinza, std::nullopt, QStringLiteral("#2d3748")),
         &AbaOrganizacao::acao_botao_7},
        {1, 1,
         criar_botao_multilinha(QStringLiteral("📂 Manually choose the folder\nof emails I want to\nmove or copy"),
                                style_cinza, std::nullopt, QStringLiteral("#2d3748")),
         &AbaOrganizacao::acao_botao_8},
    };
    auto *grid_botoes = new QGridLayout;
    grid_botoes->setObjectName(QStringLiteral("grid_botoes"));
    grid_botoes->setHorizontalSpacing(15);
    grid_botoes->setVerticalSpacing(8);
    int numero = 1;
    for (const Botao &b : botoes) {
        b.botao->setObjectName(QStringLiteral("botao_acao_%1").arg(numero++));
        // The pointer is copied into the click handler because the array is local and gone by the
        // time a button is clicked.
        const auto acao = b.acao;
        connect(b.botao, &QPushButton::clicked, this,
                [this, acao] { executar_acao_exclusiva([this, acao] { (this->*acao)(); }); });
        grid_botoes->addWidget(b.botao, b.linha, b.coluna);
    }
    // These two buttons are created without a given size, so their minimum heights can differ. The
    // larger one is applied to both: 96 and 110 would give 110 for each.
    const int altura_linha_7_8 = std::max(botoes[6].botao->minimumHeight(), botoes[7].botao->minimumHeight());
    botoes[6].botao->setMinimumHeight(altura_linha_7_8);
    botoes[7].botao->setMinimumHeight(altura_linha_7_8);
    layout->addLayout(grid_botoes);
    return tela;
}

// Call before long work on the interface thread. The event pass at the end lets the message be
// painted before that work blocks the loop. It can also deliver waiting clicks, and those that go
// through executar_acao_exclusiva are dropped if an action is already running.
void AbaOrganizacao::iniciar_carregamento(const QString &mensagem) {
    _lbl_aguarde->setText(mensagem);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
}

// Needs to be called once for each iniciar_carregamento. Override cursors are stacked, so two
// starts and one finish would leave the wait cursor showing.
void AbaOrganizacao::finalizar_carregamento() {
    _lbl_aguarde->setText(QString());
    QGuiApplication::restoreOverrideCursor();
}

// Runs the action synchronously and returns when it is done. A request that arrives meanwhile is
// discarded, not queued, and that includes a nested call made from within an action, whose body
// would never run.
void AbaOrganizacao::executar_acao_exclusiva(const std::function<void()> &acao) {
    if (_acao_em_curso)
        return;
    _acao_em_curso = true;
    try {
        acao();
    } catch (const std::exception &e) {
        // The flag is still set while the error box is open, so guarded clicks delivered during
        // that time are ignored too. The exception text is raw bytes and is decoded with the
        // system's locale encoding.
        mostrar_erro_acao(QString::fromLocal8Bit(e.what()));
    } catch (const mailstore::LimpezaCancelada &) {
        // Only a cleanup dialog cancels; none is open here.
    }
    _acao_em_curso = false;
}

void AbaOrganizacao::mostrar_erro_acao(const QString &texto) {
    dialogos::aviso(this, QStringLiteral("Error"), texto);
}

// Creates the page with an empty tree and a provisional status text; no folder is read while the
// page is being built.
QWidget *AbaOrganizacao::criar_tela_arvore() {
    auto *tela = new QWidget;
    auto *layout = new QVBoxLayout(tela);
    layout->setSpacing(10);
    auto *titulo = new QLabel(QStringLiteral("📁 Real Thunderbird Structure (same as Thunderbird's folder pane)"), tela);
    QFont fonte(QStringLiteral("Segoe UI"), 11);
    fonte.setBold(true);
    titulo->setFont(fonte);
    layout->addWidget(titulo);
    _lbl_status = new QLabel(QStringLiteral("Locating active profile..."), tela);
    _lbl_status->setStyleSheet(QStringLiteral("color: #2b5c8f; font-weight: bold;"));
    layout->addWidget(_lbl_status);

    auto *botoes = new QHBoxLayout;
    auto *voltar = new QPushButton(QStringLiteral("⬅ Back to Menu"), tela);
    voltar->setStyleSheet(QStringLiteral("padding: 8px; font-weight: bold;"));
    // Only changes the visible page. The tree keeps its rows and expansion state for the next time
    // the page is shown.
    connect(voltar, &QPushButton::clicked, this, [this] { _stacked_widget->setCurrentWidget(_tela_inicial); });
    auto *atualizar = new QPushButton(QStringLiteral("🔄 Refresh Tree"), tela);
    atualizar->setStyleSheet(QStringLiteral("QPushButton { background-color: #2b5c8f; color: white; font-weight: bold; "
                                            "padding: 8px; } QPushButton:hover { background-color: #3474b5; }"));
    connect(atualizar, &QPushButton::clicked, this, [this] { carregar_pastas_locais(); });
    botoes->addWidget(voltar);
    botoes->addWidget(atualizar);
    layout->addLayout(botoes);

    _tree_pastas = new QTreeWidget(tela);
    _tree_pastas->setColumnCount(1);
    _tree_pastas->setHeaderLabels({QStringLiteral("Folder Structure (as the user has already organized it)")});
    layout->addWidget(_tree_pastas);
    return tela;
}

// Has its own tree and status label, separate from those of the viewing page, so filling or
// clearing one page leaves the other as it was.
QWidget *AbaOrganizacao::criar_tela_escolher_origem() {
    auto *tela = new QWidget;
    auto *layout = new QVBoxLayout(tela);
    layout->setSpacing(10);
    auto *pergunta = new QLabel(
        QStringLiteral("WHICH FOLDER HOLDS THE EMAILS YOU WANT TO COPY\nOR MOVE SOMEWHERE ELSE? CLICK ON IT!"), tela);
    QFont fonte(QStringLiteral("Segoe UI"), 12);
    fonte.setBold(true);
    pergunta->setFont(fonte);
    pergunta->setAlignment(Qt::AlignCenter);
    pergunta->setStyleSheet(QStringLiteral("color: #1a365d; padding: 8px;"));
    pergunta->setWordWrap(true);
    layout->addWidget(pergunta);
    _lbl_status_origem = new QLabel(QStringLiteral("Locating active profile..."), tela);
    _lbl_status_origem->setStyleSheet(QStringLiteral("color: #2b5c8f; font-weight: bold;"));
    layout->addWidget(_lbl_status_origem);
    auto *cancelar = new QPushButton(QStringLiteral("⬅ Cancel and back to Menu"), tela);
    cancelar->setStyleSheet(QStringLiteral("padding: 8px; font-weight: bold;"));
    // Leaving this way starts no transfer and resets nothing on the page; it just brings the menu
    // back.
    connect(cancelar, &QPushButton::clicked, this, [this] { _stacked_widget->setCurrentWidget(_tela_inicial); });
    layout->addWidget(cancelar);
    _tree_pastas_origem = new QTreeWidget(tela);
    _tree_pastas_origem->setColumnCount(1);
    _tree_pastas_origem->setHeaderLabels(
        {QStringLiteral("Click the source email folder (the one with this icon: 📄 )")});
    // Fires for a click on whichever row, with no check here of what the row stands for; that is
    // left to ao_clicar_pasta_origem. The item pointer is used before this handler returns and is
    // not stored by it, so later rebuilding of the tree can't leave it dangling here. A second
    // click while the first is still being handled is dropped by the guard.
    connect(_tree_pastas_origem, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int coluna) {
        executar_acao_exclusiva([this, item, coluna] { ao_clicar_pasta_origem(item, coluna); });
    });
    layout->addWidget(_tree_pastas_origem);
    return tela;
}
