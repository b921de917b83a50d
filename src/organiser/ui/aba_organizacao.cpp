#include "organiser/ui/aba_organizacao.h"

#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

AbaOrganizacao::AbaOrganizacao(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack = new QStackedWidget(this);
    layout->addWidget(stack);

    tela_inicial = new QWidget;
    stack->addWidget(tela_inicial);

    tela_arvore = new QWidget;
    auto* layout_arvore = new QVBoxLayout(tela_arvore);
    lbl_status = new QLabel(QStringLiteral("Locating active profile..."), tela_arvore);
    lbl_status->setStyleSheet(QStringLiteral("color: #2b5c8f; font-weight: bold;"));
    layout_arvore->addWidget(lbl_status);
    tree_pastas = new QTreeWidget(tela_arvore);
    tree_pastas->setColumnCount(1);
    tree_pastas->setHeaderLabels({QStringLiteral("Folder Structure (as the user has already organized it)")});
    layout_arvore->addWidget(tree_pastas);
    stack->addWidget(tela_arvore);

    tela_escolha_origem = new QWidget;
    stack->addWidget(tela_escolha_origem);

    stack->setCurrentWidget(tela_inicial);
}

AbaOrganizacao::~AbaOrganizacao() = default;
