// The Make Backup, Import Backup and Open Backup pages of the main window.
#include "app/caminhos.h"
#include "backup/nomes_backup.h"
#include "backup/ui/copia_na_janela.h"
#include "backup/ui/pagina_abrir_backup.h"
#include "backup/ui/pagina_backup.h"
#include "backup/ui/pagina_importacao.h"
#include "base/ui/botao_multilinha.h"
#include "base/ui/dialogos.h"

#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {
const QString ESTILO_ROTULO = QStringLiteral("color: #1a202c; font-weight: bold; font-size: 15px; margin-top: 10px;");
// Both start buttons use this. The disabled rule greys them out while iniciar_permitido(false)
// holds them off during a copy.
const QString ESTILO_BOTAO_INICIAR = QStringLiteral("QPushButton { font-weight: bold; font-size: 14px; padding: 10px; "
                                                    "background-color: #2980b9; color: white; border-radius: 4px; }"
                                                    "QPushButton:hover { background-color: #3498db; }"
                                                    "QPushButton:disabled { background-color: #bdc3c7; }");

// Returns a label that parent owns. The text format stays at Qt's automatic detection, so a caller
// whose text holds markup sets RichText itself, as setup_backup_tab() does for the name label.
QLabel *rotulo(const QString &texto, QWidget *parent) {
    auto *l = new QLabel(texto, parent);
    l->setStyleSheet(ESTILO_ROTULO);
    return l;
}
} // namespace

// Keeps a reference to the shared copy object, which must therefore outlive the page's use of it.
// The widgets are built first because the connections below need _btn_start_backup to exist.
PaginaBackup::PaginaBackup(JanelaDasPaginas &janela, CopiaNaJanela &copia, Chamadas chamadas, QWidget *parent)
    : Pagina(janela, parent), _copia(copia), _chamadas(std::move(chamadas)) {
    setup_backup_tab(this);
    // The import page listens to the same signal, so a copy begun on either page disables the
    // start buttons of both.
    connect(&_copia, &CopiaNaJanela::iniciar_permitido, _btn_start_backup, &QPushButton::setEnabled);
    // A name the last backup used is taken now: suggest the next free one, but keep a name the user typed.
    connect(&_copia, &CopiaNaJanela::backup_terminou_em, this, [this](const QString &nome_usado) {
        // The force is needed when the user typed this very name: it then differs from the stored
        // suggestion, and an unforced update would leave it alone. An empty name, or a field that
        // now holds something else, changes nothing.
        if (!nome_usado.isEmpty() && _txt_folder_name->text().trimmed() == nome_usado)
            _atualizar_nome_sugerido_backup(true);
    });
}

PaginaImportacao::PaginaImportacao(JanelaDasPaginas &janela, CopiaNaJanela &copia, QWidget *parent)
    : Pagina(janela, parent), _copia(copia) {
    setup_import_tab(this);
    // Connected after the setup for the same reason as on the backup page: the button must exist
    // before it can receive the signal.
    connect(&_copia, &CopiaNaJanela::iniciar_permitido, _btn_start_import, &QPushButton::setEnabled);
}

PaginaAbrirBackup::PaginaAbrirBackup(JanelaDasPaginas &janela, QWidget *parent) : Pagina(janela, parent) {
    setup_abrir_backup_tab(this);
    // Set last, so the first fill of the list, which the setup runs, still sees the flag's initial
    // value. Later refreshes see it as true.
    _log_pronto = true;
}

// Builds the page from top to bottom in the order in which the start later checks the fields:
// source, destination, name. The widgets get tab as their parent, so Qt deletes them with it.
void PaginaBackup::setup_backup_tab(QWidget *tab) {
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(4);

    _lbl_search_status = new QLabel(QString(), tab);
    _lbl_search_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(_lbl_search_status);
    _blink_visible = true;
    _blink_timer = new QTimer(this);
    // One tick flips the label between shown and hidden, so a full blink takes two ticks: 500 ms
    // visible plus 500 ms transparent, one second in all.
    _blink_timer->setInterval(500);
    connect(_blink_timer, &QTimer::timeout, this, &PaginaBackup::toggle_blink_status);
    // The blinking starts with the page, before there is any text to show, and goes on until
    // parar_piscar().
    _blink_timer->start();

    layout->addWidget(rotulo(QStringLiteral("Backup source.\nBelow I show the profile you opened a little while ago, "
                                            "but you can choose another one:"),
                             tab));
    auto *linha_origem = new QHBoxLayout;
    _txt_source = new QLineEdit(tab);
    _txt_source->setPlaceholderText(QStringLiteral("Thunderbird profile found on this PC..."));
    auto *btn_origem = new QPushButton(QStringLiteral("Search Manually..."), tab);
    connect(btn_origem, &QPushButton::clicked, this, &PaginaBackup::browse_source);
    linha_origem->addWidget(_txt_source);
    linha_origem->addWidget(btn_origem);
    layout->addLayout(linha_origem);

    layout->addWidget(rotulo(QStringLiteral("Backup destination:"), tab));
    auto *linha_destino = new QHBoxLayout;
    _txt_target_dir = new QLineEdit(tab);
    _txt_target_dir->setPlaceholderText(QStringLiteral("Backup Destination (Folder/External Drive)..."));
    auto *btn_destino = new QPushButton(QStringLiteral("Select Destination..."), tab);
    connect(btn_destino, &QPushButton::clicked, this, &PaginaBackup::browse_target);
    linha_destino->addWidget(_txt_target_dir);
    linha_destino->addWidget(btn_destino);
    layout->addLayout(linha_destino);

    auto *lbl_nome = rotulo(QStringLiteral("Give the Backup a name: <span style='font-weight: normal;'>( I suggested "
                                           "the name below, but you can change it if you like )</span>"),
                            tab);
    // The text holds a span that turns off the bold for the hint, so the format is stated outright
    // and not left to detection.
    lbl_nome->setTextFormat(Qt::RichText);
    layout->addWidget(lbl_nome);
    _txt_folder_name = new QLineEdit(tab);
    _txt_folder_name->setPlaceholderText(QStringLiteral("Destination Profile Name (new name for the folder)..."));
    layout->addWidget(_txt_folder_name);

    // Fires for typing and also for the setText() in browse_target(), so the suggested name
    // follows the destination folder either way. A name typed by the user survives, because the
    // update isn't forced.
    connect(_txt_target_dir, &QLineEdit::textChanged, this,
            [this](const QString &) { _atualizar_nome_sugerido_backup(); });
    // The signal above hasn't fired yet, so the first suggestion is made by hand. The name field
    // is still empty here, which lets it through.
    _atualizar_nome_sugerido_backup();

    _btn_start_backup = criar_botao_multilinha(QStringLiteral("Start Profile Copy (Make Backup)"), ESTILO_BOTAO_INICIAR,
                                               std::nullopt, QStringLiteral("white"));
    // The helper call above takes no parent, so the button is given to the tab here.
    _btn_start_backup->setParent(tab);
    connect(_btn_start_backup, &QPushButton::clicked, this, &PaginaBackup::start_backup);
    layout->addWidget(_btn_start_backup);

    auto *link = new QLabel(
        QStringLiteral("<a href=\"#backup_automatico\"><b>IF YOU WANT TO AUTOMATE YOUR BACKUPS, CLICK HERE.</b></a>"),
        tab);
    link->setTextFormat(Qt::RichText);
    // The link's target is an internal mark, not a web address. With external opening off, QLabel
    // emits linkActivated and the handler below switches to the tab.
    link->setOpenExternalLinks(false);
    // The keyboard flag lets the link be reached and activated without a mouse.
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold; margin-top: 6px;"));
    // The callback is optional; without one, a click on the link does nothing.
    connect(link, &QLabel::linkActivated, this, [this](const QString &) {
        if (_chamadas.abrir_aba_backup_automatico)
            _chamadas.abrir_aba_backup_automatico();
    });
    layout->addWidget(link);
}

// Same layout as the backup page, except that the destination and the name start filled in and
// don't depend on each other: changing the folder leaves the name as it is.
void PaginaImportacao::setup_import_tab(QWidget *tab) {
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(4);

    layout->addWidget(rotulo(QStringLiteral("Where is the Backup you made earlier?"), tab));
    auto *linha_origem = new QHBoxLayout;
    _txt_import_source = new QLineEdit(tab);
    _txt_import_source->setPlaceholderText(QStringLiteral("Backup Folder (External Drive or HDD)..."));
    auto *btn_origem = new QPushButton(QStringLiteral("Select Backup..."), tab);
    connect(btn_origem, &QPushButton::clicked, this, &PaginaImportacao::browse_import_source);
    linha_origem->addWidget(_txt_import_source);
    linha_origem->addWidget(btn_origem);
    layout->addLayout(linha_origem);

    layout->addWidget(rotulo(QStringLiteral("If you want to import the Backup to the default folder, leave it as shown "
                                            "below. Or choose another folder:"),
                             tab));
    auto *linha_destino = new QHBoxLayout;
    _txt_import_target = new QLineEdit(tab);
    _txt_import_target->setPlaceholderText(
        QStringLiteral("Destination on the Computer (where to save the new profile on the PC)..."));
    // Only a starting value. The folder needn't exist yet, since start_import() accepts a missing
    // destination and refuses just an empty one.
    _txt_import_target->setText(pasta_importacao_padrao());
    auto *btn_destino = new QPushButton(QStringLiteral("Change Destination..."), tab);
    connect(btn_destino, &QPushButton::clicked, this, &PaginaImportacao::browse_import_target);
    linha_destino->addWidget(_txt_import_target);
    linha_destino->addWidget(btn_destino);
    layout->addLayout(linha_destino);

    layout->addWidget(
        rotulo(QStringLiteral("If you like, you can change the name of the profile to be imported, or let "
                              "me name it below with today's date:"),
               tab));
    _txt_import_folder_name = new QLineEdit(tab);
    _txt_import_folder_name->setPlaceholderText(QStringLiteral("New Profile Name (it will appear in Thunderbird)..."));
    // The date is read once, when the page is built. On 5 March 2025 the field would start as
    // "Imported_Profile_05-03-2025".
    _txt_import_folder_name->setText(QStringLiteral("Imported_Profile_") +
                                     QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")));
    layout->addWidget(_txt_import_folder_name);

    _btn_start_import = criar_botao_multilinha(QStringLiteral("Start Backup Import to the PC"), ESTILO_BOTAO_INICIAR,
                                               std::nullopt, QStringLiteral("white"));
    // As on the backup page, the tab becomes the owner after the helper has made the button.
    _btn_start_import->setParent(tab);
    connect(_btn_start_import, &QPushButton::clicked, this, &PaginaImportacao::start_import);
    layout->addWidget(_btn_start_import);
}

// Builds the list, its two buttons and the status line, then fills the list. Opening an entry
// starts from a double-click, which goes to _abrir_item_backup().
void PaginaAbrirBackup::setup_abrir_backup_tab(QWidget *tab) {
    // The extra folders are emptied before the first fill at the end of this method, so the list
    // starts without any.
    _backups_extras_abrir.clear();
    _ultimo_clique_abrir_backup = 0.0;
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(6);

    auto *titulo = new QLabel(QStringLiteral("Let's see how things are going?"), tab);
    titulo->setStyleSheet(QStringLiteral("color: #1a202c; font-weight: bold; font-size: 15px; margin-top: 8px;"));
    layout->addWidget(titulo);
    auto *explicacao = new QLabel(
        QStringLiteral("I'll open Thunderbird for you, right on the backup or profile where you need to look at "
                       "something.\nYou don't need to create any extra profile for that.\n\nDouble-click a Backup or "
                       "profile in the list below and I'll open it for you in Offline mode (without downloading new "
                       "messages into it)"),
        tab);
    explicacao->setWordWrap(true);
    explicacao->setStyleSheet(QStringLiteral("color: #1a202c; font-weight: bold; font-size: 15px;"));
    layout->addWidget(explicacao);

    _lista_abrir_backup = new QListWidget(tab);
    _lista_abrir_backup->setStyleSheet(
        QStringLiteral("QListWidget { font-size: 13px; } QListWidget::item { padding: 6px; }"));
    _lista_abrir_backup->setMinimumHeight(120);
    connect(_lista_abrir_backup, &QListWidget::itemDoubleClicked, this, &PaginaAbrirBackup::_abrir_item_backup);
    // The stretch of 1 gives the list the spare height when the window grows; the texts and
    // buttons around it have none.
    layout->addWidget(_lista_abrir_backup, 1);

    auto *linha = new QHBoxLayout;
    auto *btn_atualizar = new QPushButton(QStringLiteral("🔄 Refresh list"), tab);
    auto *btn_outra = new QPushButton(QStringLiteral("📂 Look for a Backup in another folder..."), tab);
    connect(btn_atualizar, &QPushButton::clicked, this, [this] { _montar_lista_abrir_backup(); });
    connect(btn_outra, &QPushButton::clicked, this, &PaginaAbrirBackup::_procurar_backup_em_outra_pasta);
    linha->addWidget(btn_atualizar);
    linha->addWidget(btn_outra);
    // Takes up the free width on the right, which keeps the two buttons at the left at their
    // natural size.
    linha->addStretch(1);
    layout->addLayout(linha);

    _lbl_abrir_backup_status = new QLabel(QString(), tab);
    _lbl_abrir_backup_status->setWordWrap(true);
    _lbl_abrir_backup_status->setStyleSheet(QStringLiteral("color: #2c3e50;"));
    layout->addWidget(_lbl_abrir_backup_status);

    // Comes last, when the list and the status label both exist.
    _montar_lista_abrir_backup();
}

// Works from the text in the destination field and today's date. The null check covers a call made
// before that field is created, which then counts as an empty folder.
QString PaginaBackup::_gerar_nome_sugerido_backup() const {
    return gerar_nome_sugerido_backup(_txt_target_dir ? _txt_target_dir->text() : QString(), QDate::currentDate());
}

// Puts a fresh suggestion in the name field unless the user has written a name of their own. The
// field counts as free when it is blank or still shows the last suggestion. With "A" suggested, a
// typed "B" is kept when the destination changes, while clearing the field brings a suggestion
// back. forcar skips this test.
void PaginaBackup::_atualizar_nome_sugerido_backup(bool forcar) {
    if (!_txt_folder_name)
        return;
    const QString atual = _txt_folder_name->text().trimmed();
    if (!atual.isEmpty() && atual != _nome_backup_sugerido && !forcar)
        return;
    // The suggestion is remembered as well as shown, because the next call compares the field with
    // it to tell a suggested name from a typed one.
    _nome_backup_sugerido = _gerar_nome_sugerido_backup();
    _txt_folder_name->setText(_nome_backup_sugerido);
}

// Hides the text by making it transparent and keeps the font size the same in both states, so the
// label holds its height and the page below doesn't jump.
void PaginaBackup::toggle_blink_status() {
    _blink_visible = !_blink_visible;
    _lbl_search_status->setStyleSheet(_blink_visible
                                          ? QStringLiteral("color: #2b5c8f; font-weight: bold; font-size: 20px;")
                                          : QStringLiteral("color: transparent; font-weight: bold; font-size: 20px;"));
}

// Sets only the text; colour and size come from the ticks of the blink timer.
void PaginaBackup::mostrar_procurando_perfil() {
    _lbl_search_status->setText(QStringLiteral("🔎 Looking for the last profile used..."));
}

// The label keeps the style of the last tick, which may be the transparent one. The two methods
// below put a visible colour back, so one of them should follow.
void PaginaBackup::parar_piscar() {
    _blink_timer->stop();
}

// Doesn't stop the timer: if it still runs, the next tick replaces the steady colour set here. The
// path overwrites whatever the source field held.
void PaginaBackup::mostrar_perfil_encontrado(const QString &caminho) {
    _lbl_search_status->setText(QStringLiteral("Recent profile found ⬇"));
    _lbl_search_status->setStyleSheet(QStringLiteral("color: #2b5c8f; font-weight: bold; font-size: 20px;"));
    _txt_source->setText(caminho);
}

// Leaves the source field untouched, so a path already entered by hand stays usable.
void PaginaBackup::mostrar_perfil_nao_encontrado() {
    _lbl_search_status->setText(QStringLiteral("Profile not found automatically"));
    _lbl_search_status->setStyleSheet(QStringLiteral("color: #c0392b; font-weight: bold; font-size: 20px;"));
}

void PaginaBackup::browse_source() {
    const QString p =
        dialogos::escolher_pasta(window(), QStringLiteral("Select Thunderbird Profile Folder"), QString());
    // An empty answer means no folder was picked; the path already in the field then stays. The
    // other three pickers follow the same rule.
    if (!p.isEmpty())
        _txt_source->setText(p);
}

// Unlike the source picker, this one opens at a folder worked out from what the field holds now.
void PaginaBackup::browse_target() {
    const QString p = dialogos::escolher_pasta(window(), QStringLiteral("Select Backup Destination"),
                                               pasta_inicial_salvar(_txt_target_dir->text()));
    // This setText() also triggers the textChanged handler from the setup, which may put a new
    // suggested name in the field below.
    if (!p.isEmpty())
        _txt_target_dir->setText(p);
}

void PaginaImportacao::browse_import_source() {
    const QString p =
        dialogos::escolher_pasta(window(), QStringLiteral("Select Folder Where the Backup Is"), QString());
    if (!p.isEmpty())
        _txt_import_source->setText(p);
}

// The folder picked here is the one that will hold the new profile's folder; the profile name is
// added to it when the import starts.
void PaginaImportacao::browse_import_target() {
    const QString p = dialogos::escolher_pasta(window(), QStringLiteral("Select Profiles Folder on the PC"), QString());
    if (!p.isEmpty())
        _txt_import_target->setText(p);
}
