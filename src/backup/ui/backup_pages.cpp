// The Make Backup, Import Backup and Open Backup pages of the main window.
#include "app/caminhos.h"
#include "app/ui/tarvelin_app.h"
#include "backup/nomes_backup.h"
#include "base/ui/botao_multilinha.h"
#include "base/ui/dialogos.h"
#include "schedule/ui/pagina_agendamento.h"

#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString ESTILO_ROTULO = QStringLiteral("color: #1a202c; font-weight: bold; font-size: 15px; margin-top: 10px;");
const QString ESTILO_BOTAO_INICIAR = QStringLiteral("QPushButton { font-weight: bold; font-size: 14px; padding: 10px; "
                                                    "background-color: #2980b9; color: white; border-radius: 4px; }"
                                                    "QPushButton:hover { background-color: #3498db; }"
                                                    "QPushButton:disabled { background-color: #bdc3c7; }");

QLabel *rotulo(const QString &texto, QWidget *parent) {
    auto *l = new QLabel(texto, parent);
    l->setStyleSheet(ESTILO_ROTULO);
    return l;
}
} // namespace

void TarvelinApp::setup_backup_tab(QWidget *tab) {
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(4);

    lbl_search_status = new QLabel(QString(), tab);
    lbl_search_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbl_search_status);
    blink_visible = true;
    blink_timer = new QTimer(this);
    blink_timer->setInterval(500);
    connect(blink_timer, &QTimer::timeout, this, &TarvelinApp::toggle_blink_status);
    blink_timer->start();

    layout->addWidget(rotulo(QStringLiteral("Backup source.\nBelow I show the profile you opened a little while ago, "
                                            "but you can choose another one:"),
                             tab));
    auto *linha_origem = new QHBoxLayout;
    txt_source = new QLineEdit(tab);
    txt_source->setPlaceholderText(QStringLiteral("Thunderbird profile found on this PC..."));
    auto *btn_origem = new QPushButton(QStringLiteral("Search Manually..."), tab);
    connect(btn_origem, &QPushButton::clicked, this, &TarvelinApp::browse_source);
    linha_origem->addWidget(txt_source);
    linha_origem->addWidget(btn_origem);
    layout->addLayout(linha_origem);

    layout->addWidget(rotulo(QStringLiteral("Backup destination:"), tab));
    auto *linha_destino = new QHBoxLayout;
    txt_target_dir = new QLineEdit(tab);
    txt_target_dir->setPlaceholderText(QStringLiteral("Backup Destination (Folder/External Drive)..."));
    auto *btn_destino = new QPushButton(QStringLiteral("Select Destination..."), tab);
    connect(btn_destino, &QPushButton::clicked, this, &TarvelinApp::browse_target);
    linha_destino->addWidget(txt_target_dir);
    linha_destino->addWidget(btn_destino);
    layout->addLayout(linha_destino);

    auto *lbl_nome = rotulo(QStringLiteral("Give the Backup a name: <span style='font-weight: normal;'>( I suggested "
                                           "the name below, but you can change it if you like )</span>"),
                            tab);
    lbl_nome->setTextFormat(Qt::RichText);
    layout->addWidget(lbl_nome);
    txt_folder_name = new QLineEdit(tab);
    txt_folder_name->setPlaceholderText(QStringLiteral("Destination Profile Name (new name for the folder)..."));
    layout->addWidget(txt_folder_name);

    connect(txt_target_dir, &QLineEdit::textChanged, this,
            [this](const QString &) { _atualizar_nome_sugerido_backup(); });
    _atualizar_nome_sugerido_backup();

    btn_start_backup = criar_botao_multilinha(QStringLiteral("Start Profile Copy (Make Backup)"), ESTILO_BOTAO_INICIAR,
                                              std::nullopt, QStringLiteral("white"));
    btn_start_backup->setParent(tab);
    connect(btn_start_backup, &QPushButton::clicked, this, &TarvelinApp::start_backup);
    layout->addWidget(btn_start_backup);

    auto *link = new QLabel(
        QStringLiteral("<a href=\"#backup_automatico\"><b>IF YOU WANT TO AUTOMATE YOUR BACKUPS, CLICK HERE.</b></a>"),
        tab);
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(false);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold; margin-top: 6px;"));
    connect(link, &QLabel::linkActivated, this,
            [this](const QString &) { pagina_agendamento()->_abrir_aba_backup_automatico(); });
    layout->addWidget(link);
}

void TarvelinApp::setup_import_tab(QWidget *tab) {
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(4);

    layout->addWidget(rotulo(QStringLiteral("Where is the Backup you made earlier?"), tab));
    auto *linha_origem = new QHBoxLayout;
    txt_import_source = new QLineEdit(tab);
    txt_import_source->setPlaceholderText(QStringLiteral("Backup Folder (External Drive or HDD)..."));
    auto *btn_origem = new QPushButton(QStringLiteral("Select Backup..."), tab);
    connect(btn_origem, &QPushButton::clicked, this, &TarvelinApp::browse_import_source);
    linha_origem->addWidget(txt_import_source);
    linha_origem->addWidget(btn_origem);
    layout->addLayout(linha_origem);

    layout->addWidget(rotulo(QStringLiteral("If you want to import the Backup to the default folder, leave it as shown "
                                            "below. Or choose another folder:"),
                             tab));
    auto *linha_destino = new QHBoxLayout;
    txt_import_target = new QLineEdit(tab);
    txt_import_target->setPlaceholderText(
        QStringLiteral("Destination on the Computer (where to save the new profile on the PC)..."));
    txt_import_target->setText(pasta_importacao_padrao());
    auto *btn_destino = new QPushButton(QStringLiteral("Change Destination..."), tab);
    connect(btn_destino, &QPushButton::clicked, this, &TarvelinApp::browse_import_target);
    linha_destino->addWidget(txt_import_target);
    linha_destino->addWidget(btn_destino);
    layout->addLayout(linha_destino);

    layout->addWidget(
        rotulo(QStringLiteral("If you like, you can change the name of the profile to be imported, or let "
                              "me name it below with today's date:"),
               tab));
    txt_import_folder_name = new QLineEdit(tab);
    txt_import_folder_name->setPlaceholderText(QStringLiteral("New Profile Name (it will appear in Thunderbird)..."));
    txt_import_folder_name->setText(QStringLiteral("Imported_Profile_") +
                                    QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")));
    layout->addWidget(txt_import_folder_name);

    btn_start_import = criar_botao_multilinha(QStringLiteral("Start Backup Import to the PC"), ESTILO_BOTAO_INICIAR,
                                              std::nullopt, QStringLiteral("white"));
    btn_start_import->setParent(tab);
    connect(btn_start_import, &QPushButton::clicked, this, &TarvelinApp::start_import);
    layout->addWidget(btn_start_import);
}

void TarvelinApp::setup_abrir_backup_tab(QWidget *tab) {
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

    lista_abrir_backup = new QListWidget(tab);
    lista_abrir_backup->setStyleSheet(
        QStringLiteral("QListWidget { font-size: 13px; } QListWidget::item { padding: 6px; }"));
    lista_abrir_backup->setMinimumHeight(120);
    connect(lista_abrir_backup, &QListWidget::itemDoubleClicked, this, &TarvelinApp::_abrir_item_backup);
    layout->addWidget(lista_abrir_backup, 1);

    auto *linha = new QHBoxLayout;
    auto *btn_atualizar = new QPushButton(QStringLiteral("🔄 Refresh list"), tab);
    auto *btn_outra = new QPushButton(QStringLiteral("📂 Look for a Backup in another folder..."), tab);
    connect(btn_atualizar, &QPushButton::clicked, this, [this] { _montar_lista_abrir_backup(); });
    connect(btn_outra, &QPushButton::clicked, this, &TarvelinApp::_procurar_backup_em_outra_pasta);
    linha->addWidget(btn_atualizar);
    linha->addWidget(btn_outra);
    linha->addStretch(1);
    layout->addLayout(linha);

    lbl_abrir_backup_status = new QLabel(QString(), tab);
    lbl_abrir_backup_status->setWordWrap(true);
    lbl_abrir_backup_status->setStyleSheet(QStringLiteral("color: #2c3e50;"));
    layout->addWidget(lbl_abrir_backup_status);

    _montar_lista_abrir_backup();
}

QString TarvelinApp::_gerar_nome_sugerido_backup() const {
    return gerar_nome_sugerido_backup(txt_target_dir ? txt_target_dir->text() : QString(), QDate::currentDate());
}

void TarvelinApp::_atualizar_nome_sugerido_backup(bool forcar) {
    if (!txt_folder_name)
        return;
    const QString atual = txt_folder_name->text().trimmed();
    if (!atual.isEmpty() && atual != _nome_backup_sugerido && !forcar)
        return;
    _nome_backup_sugerido = _gerar_nome_sugerido_backup();
    txt_folder_name->setText(_nome_backup_sugerido);
}

void TarvelinApp::toggle_blink_status() {
    blink_visible = !blink_visible;
    lbl_search_status->setStyleSheet(blink_visible
                                         ? QStringLiteral("color: #2b5c8f; font-weight: bold; font-size: 20px;")
                                         : QStringLiteral("color: transparent; font-weight: bold; font-size: 20px;"));
}

void TarvelinApp::browse_source() {
    const QString p = dialogos::escolher_pasta(this, QStringLiteral("Select Thunderbird Profile Folder"), QString());
    if (!p.isEmpty())
        txt_source->setText(p);
}

void TarvelinApp::browse_target() {
    const QString p = dialogos::escolher_pasta(this, QStringLiteral("Select Backup Destination"),
                                               pasta_inicial_salvar(txt_target_dir->text()));
    if (!p.isEmpty())
        txt_target_dir->setText(p);
}

void TarvelinApp::browse_import_source() {
    const QString p = dialogos::escolher_pasta(this, QStringLiteral("Select Folder Where the Backup Is"), QString());
    if (!p.isEmpty())
        txt_import_source->setText(p);
}

void TarvelinApp::browse_import_target() {
    const QString p = dialogos::escolher_pasta(this, QStringLiteral("Select Profiles Folder on the PC"), QString());
    if (!p.isEmpty())
        txt_import_target->setText(p);
}
