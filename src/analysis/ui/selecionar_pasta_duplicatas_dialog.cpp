#include "analysis/ui/selecionar_pasta_duplicatas_dialog.h"

#include "organiser/ui/aba_organizacao.h"
#include "profiles/folder_tree.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QString texto_do_papel(const QTreeWidgetItem* item, int papel) {
    const QVariant v = item->data(0, papel);
    return v.isValid() ? v.toString() : QString();
}
} // namespace

SelecionarPastaDuplicatasDialog::SelecionarPastaDuplicatasDialog(QWidget* parent, AbaOrganizacao* aba)
    : QDialog(parent), aba_organizacao(aba) {
    setWindowTitle(QStringLiteral("Select a Folder to Search for Duplicates"));
    resize(qMax(820, (parent ? parent->width() : 970) - 100), 560);

    auto* layout = new QVBoxLayout(this);
    auto* instrucao = new QLabel(QStringLiteral(
        "Click a folder (📂, 👤 or 📁) to search for duplicates inside it and everything within it. Clicking a "
        "specific email (📄) restricts the search to THAT file alone -- not to the neighboring folders/months."));
    instrucao->setWordWrap(true);
    layout->addWidget(instrucao);
    lbl_status = new QLabel(QStringLiteral("Loading active profile folders..."));
    layout->addWidget(lbl_status);
    tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    connect(tree, &QTreeWidget::itemClicked, this, &SelecionarPastaDuplicatasDialog::ao_clicar_item);
    layout->addWidget(tree);
    lbl_selecionada = new QLabel(QStringLiteral("No folder selected yet."));
    lbl_selecionada->setTextFormat(Qt::PlainText); // folder names come from disk
    lbl_selecionada->setStyleSheet(QStringLiteral("font-weight: bold; color: #8e44ad;"));
    lbl_selecionada->setWordWrap(true);
    layout->addWidget(lbl_selecionada);
    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    botoes->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Use this Folder"));
    botoes->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(botoes);

    if (aba_organizacao)
        aba_organizacao->carregar_pastas_locais(tree, lbl_status);
}

void SelecionarPastaDuplicatasDialog::ao_clicar_item(QTreeWidgetItem* item, int) {
    if (!item)
        return;
    const QString pasta = texto_do_papel(item, PAPEL_PASTA);
    if (!pasta.isEmpty()) {
        caminho_selecionado = pasta;
        const QString proprio = texto_do_papel(item, PAPEL_MBOX_PROPRIO);
        caminho_arquivo_proprio = proprio.isEmpty() ? std::nullopt : std::optional<QString>(proprio);
        lbl_selecionada->setText(QStringLiteral("Selected folder (with everything inside it): ") + item->text(0) +
                                 QStringLiteral("  (") + pasta + QStringLiteral(")"));
        return;
    }
    const QString arquivo = texto_do_papel(item, PAPEL_CAMINHO_MBOX);
    if (!arquivo.isEmpty()) {
        caminho_selecionado = arquivo;
        caminho_arquivo_proprio = std::nullopt;
        lbl_selecionada->setText(QStringLiteral("Selected folder (only this file, without the neighbors): ") +
                                 item->text(0) + QStringLiteral("  (") + arquivo + QStringLiteral(")"));
        return;
    }
    caminho_selecionado = std::nullopt;
    caminho_arquivo_proprio = std::nullopt;
    lbl_selecionada->setText(QStringLiteral("This item isn't a searchable folder. Click another one."));
}
