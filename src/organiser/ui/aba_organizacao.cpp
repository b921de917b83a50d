#include "organiser/ui/aba_organizacao.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

AbaOrganizacao::AbaOrganizacao(QWidget* parent) : QWidget(parent) {
    init_ui();
}

AbaOrganizacao::~AbaOrganizacao() = default;

void AbaOrganizacao::init_ui() {
    layout_principal = new QVBoxLayout(this);
    stacked_widget = new QStackedWidget(this);
    layout_principal->addWidget(stacked_widget);
    tela_inicial = criar_tela_inicial();
    tela_arvore = criar_tela_arvore();
    tela_escolher_origem = criar_tela_escolher_origem();
    stacked_widget->addWidget(tela_inicial);
    stacked_widget->addWidget(tela_arvore);
    stacked_widget->addWidget(tela_escolher_origem);
    stacked_widget->setCurrentWidget(tela_inicial);
}

// The action tiles come with the organisation screens; until then the start
// screen holds only its wait line.
QWidget* AbaOrganizacao::criar_tela_inicial() {
    auto* tela = new QWidget;
    auto* layout = new QVBoxLayout(tela);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    lbl_aguarde = new QLabel(QString(), tela);
    QFont fonte(QStringLiteral("Segoe UI"), 11);
    fonte.setBold(true);
    lbl_aguarde->setFont(fonte);
    lbl_aguarde->setAlignment(Qt::AlignCenter);
    lbl_aguarde->setStyleSheet(QStringLiteral("color: #e53e3e; margin-bottom: 0px;"));
    lbl_aguarde->setFixedHeight(22);
    layout->addWidget(lbl_aguarde);
    layout->addStretch(1);
    return tela;
}

QWidget* AbaOrganizacao::criar_tela_arvore() {
    auto* tela = new QWidget;
    auto* layout = new QVBoxLayout(tela);
    layout->setSpacing(10);
    auto* titulo = new QLabel(QStringLiteral("📁 Real Thunderbird Structure (same as Thunderbird's folder pane)"), tela);
    QFont fonte(QStringLiteral("Segoe UI"), 11);
    fonte.setBold(true);
    titulo->setFont(fonte);
    layout->addWidget(titulo);
    lbl_status = new QLabel(QStringLiteral("Locating active profile..."), tela);
    lbl_status->setStyleSheet(QStringLiteral("color: #2b5c8f; font-weight: bold;"));
    layout->addWidget(lbl_status);

    auto* botoes = new QHBoxLayout;
    auto* voltar = new QPushButton(QStringLiteral("⬅ Back to Menu"), tela);
    voltar->setStyleSheet(QStringLiteral("padding: 8px; font-weight: bold;"));
    connect(voltar, &QPushButton::clicked, this, [this] { stacked_widget->setCurrentWidget(tela_inicial); });
    auto* atualizar = new QPushButton(QStringLiteral("🔄 Refresh Tree"), tela);
    atualizar->setStyleSheet(QStringLiteral("QPushButton { background-color: #2b5c8f; color: white; font-weight: bold; "
                                            "padding: 8px; } QPushButton:hover { background-color: #3474b5; }"));
    connect(atualizar, &QPushButton::clicked, this, [this] { carregar_pastas_locais(); });
    botoes->addWidget(voltar);
    botoes->addWidget(atualizar);
    layout->addLayout(botoes);

    tree_pastas = new QTreeWidget(tela);
    tree_pastas->setColumnCount(1);
    tree_pastas->setHeaderLabels({QStringLiteral("Folder Structure (as the user has already organized it)")});
    layout->addWidget(tree_pastas);
    return tela;
}

QWidget* AbaOrganizacao::criar_tela_escolher_origem() {
    auto* tela = new QWidget;
    auto* layout = new QVBoxLayout(tela);
    layout->setSpacing(10);
    auto* pergunta = new QLabel(
        QStringLiteral("WHICH FOLDER HOLDS THE EMAILS YOU WANT TO COPY\nOR MOVE SOMEWHERE ELSE? CLICK ON IT!"), tela);
    QFont fonte(QStringLiteral("Segoe UI"), 12);
    fonte.setBold(true);
    pergunta->setFont(fonte);
    pergunta->setAlignment(Qt::AlignCenter);
    pergunta->setStyleSheet(QStringLiteral("color: #1a365d; padding: 8px;"));
    pergunta->setWordWrap(true);
    layout->addWidget(pergunta);
    lbl_status_origem = new QLabel(QStringLiteral("Locating active profile..."), tela);
    lbl_status_origem->setStyleSheet(QStringLiteral("color: #2b5c8f; font-weight: bold;"));
    layout->addWidget(lbl_status_origem);
    auto* cancelar = new QPushButton(QStringLiteral("⬅ Cancel and back to Menu"), tela);
    cancelar->setStyleSheet(QStringLiteral("padding: 8px; font-weight: bold;"));
    connect(cancelar, &QPushButton::clicked, this, [this] { stacked_widget->setCurrentWidget(tela_inicial); });
    layout->addWidget(cancelar);
    tree_pastas_origem = new QTreeWidget(tela);
    tree_pastas_origem->setColumnCount(1);
    tree_pastas_origem->setHeaderLabels({QStringLiteral("Click the source email folder (the one with this icon: 📄 )")});
    layout->addWidget(tree_pastas_origem);
    return tela;
}
