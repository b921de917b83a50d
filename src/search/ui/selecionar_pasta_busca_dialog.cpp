#include "search/ui/selecionar_pasta_busca_dialog.h"

#include "organiser/ui/aba_organizacao.h"
#include "profiles/folder_tree.h"

#include <QCheckBox>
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

SelecionarPastaBuscaEmailsDialog::SelecionarPastaBuscaEmailsDialog(QWidget* parent, AbaOrganizacao* aba,
                                                                   const QString& caminho_perfil)
    : QDialog(parent), aba_organizacao(aba) {
    setWindowTitle(QStringLiteral("Select a Folder to Search"));
    const int largura_pai = parent ? parent->width() : 970;
    resize(qMax(820, largura_pai - 100), 560);

    auto* layout = new QVBoxLayout(this);
    auto* instrucao = new QLabel(QStringLiteral(
        "Click a folder (📂, 👤 or 📁) to search inside it and everything within it. Clicking a specific email (📄) "
        "restricts the search to THAT file alone -- not to the neighboring folders/months."));
    instrucao->setWordWrap(true);
    layout->addWidget(instrucao);
    lbl_status = new QLabel(QStringLiteral("Loading selected profile folders..."));
    layout->addWidget(lbl_status);
    tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    connect(tree, &QTreeWidget::itemClicked, this, &SelecionarPastaBuscaEmailsDialog::ao_clicar_item);
    layout->addWidget(tree);
    lbl_selecionada = new QLabel(QStringLiteral("No folder selected yet."));
    lbl_selecionada->setTextFormat(Qt::PlainText); // folder names come from disk
    lbl_selecionada->setStyleSheet(QStringLiteral("font-weight: bold; color: #8e44ad;"));
    lbl_selecionada->setWordWrap(true);
    layout->addWidget(lbl_selecionada);
    chk_somente_esta_pasta =
        new QCheckBox(QStringLiteral("Only this folder (don't enter the subfolders/months inside it)"));
    chk_somente_esta_pasta->setChecked(false);
    layout->addWidget(chk_somente_esta_pasta);
    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    botoes->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Search this Folder"));
    botoes->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(botoes);

    // The tree of the named profile; the organisation widget's active profile
    // and account map are put back afterwards, also when the filling fails.
    if (aba_organizacao)
        aba_organizacao->carregar_pastas_locais_do_perfil(caminho_perfil, tree, lbl_status, true);
}

void SelecionarPastaBuscaEmailsDialog::ao_clicar_item(QTreeWidgetItem* item, int) {
    if (!item)
        return;
    const QString pasta = texto_do_papel(item, PAPEL_PASTA);
    if (!pasta.isEmpty()) {
        const QVariant proprio = item->data(0, PAPEL_MBOX_PROPRIO);
        caminho_selecionado = pasta;
        tipo_selecionado = QStringLiteral("pasta");
        caminho_arquivo_proprio = proprio.isValid() && !proprio.toString().isEmpty()
                                      ? std::optional<QString>(proprio.toString())
                                      : std::nullopt;
        lbl_selecionada->setText(
            QStringLiteral("Selected folder (with everything inside it") +
            (caminho_arquivo_proprio ? QStringLiteral(" + loose emails directly in it") : QString()) +
            QStringLiteral("): ") + item->text(0) + QStringLiteral("  (") + pasta + QStringLiteral(")"));
        return;
    }
    const QString arquivo = texto_do_papel(item, PAPEL_CAMINHO_MBOX);
    if (!arquivo.isEmpty()) {
        caminho_selecionado = arquivo;
        tipo_selecionado = QStringLiteral("file");
        caminho_arquivo_proprio = std::nullopt;
        lbl_selecionada->setText(QStringLiteral("Selected folder (only this file, without the neighbors): ") +
                                 item->text(0) + QStringLiteral("  (") + arquivo + QStringLiteral(")"));
        return;
    }
    caminho_selecionado = std::nullopt;
    tipo_selecionado = std::nullopt;
    caminho_arquivo_proprio = std::nullopt;
    lbl_selecionada->setText(QStringLiteral("This item isn't a searchable folder. Click another one."));
}
