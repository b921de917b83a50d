/*
 * Builds the folder picker and turns clicks in its tree into a selection that can be read from its
 * members. The constructor lays out the widgets but leaves the tree empty; the items added later
 * must carry their paths in the data roles read here. Each click replaces the whole selection and
 * the line describing it, and the button box then accepts or rejects the dialog.
 */
#include "profiles/ui/selecionar_pasta_dialog.h"

#include "profiles/folder_tree.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// A role that was never set and one holding an empty text both come back empty, so callers need
// just one test.
QString texto_do_papel(const QTreeWidgetItem *item, int papel) {
    const QVariant v = item->data(0, papel);
    return v.isValid() ? v.toString() : QString();
}
} // namespace

SelecionarPastaDialog::SelecionarPastaDialog(QWidget *parent, PerfilEmUso *perfil, const TextosSelecionarPasta &textos)
    : QDialog(parent), perfil_em_uso(perfil), _citar_arquivo_proprio(textos.citar_arquivo_proprio) {
    setWindowTitle(textos.titulo);
    // At least 820 wide, otherwise 100 less than the parent: a parent of 1200 gives 1100, one of
    // 900 gives 820, and no parent gives 870.
    resize(qMax(820, (parent ? parent->width() : 970) - 100), 560);

    _layout = new QVBoxLayout(this);
    auto *instrucao = new QLabel(textos.instrucao);
    instrucao->setWordWrap(true);
    _layout->addWidget(instrucao);
    lbl_status = new QLabel(textos.carregando);
    _layout->addWidget(lbl_status);
    tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    connect(tree, &QTreeWidget::itemClicked, this, &SelecionarPastaDialog::ao_clicar_item);
    _layout->addWidget(tree);
    lbl_selecionada = new QLabel(QStringLiteral("No folder selected yet."));
    lbl_selecionada->setTextFormat(Qt::PlainText); // folder names come from disk
    lbl_selecionada->setStyleSheet(QStringLiteral("font-weight: bold; color: #8e44ad;"));
    lbl_selecionada->setWordWrap(true);
    _layout->addWidget(lbl_selecionada);
    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    botoes->button(QDialogButtonBox::Ok)->setText(textos.botao_ok);
    botoes->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    // Nothing here ties OK to a selection, so code reading caminho_selecionado after acceptance
    // must allow for no value.
    connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    _layout->addWidget(botoes);
}

void SelecionarPastaDialog::acrescentar_acima_dos_botoes(QWidget *w) {
    // The button box is the last entry, so its index is the insertion point. With the five widgets
    // from the constructor, the first call inserts at 4 and a second one at 5, below the first
    // addition.
    _layout->insertWidget(_layout->count() - 1, w);
}

void SelecionarPastaDialog::ao_clicar_item(QTreeWidgetItem *item, int) {
    if (!item)
        return;
    const QString pasta = texto_do_papel(item, PAPEL_PASTA);
    // The folder role is tested before the mail file role, so an item that carries both is taken
    // as a folder with its contents.
    if (!pasta.isEmpty()) {
        const QString proprio = texto_do_papel(item, PAPEL_MBOX_PROPRIO);
        caminho_selecionado = pasta;
        tipo_selecionado = QStringLiteral("pasta");
        caminho_arquivo_proprio = proprio.isEmpty() ? std::nullopt : std::optional<QString>(proprio);
        // The loose emails are mentioned only if the caller asked for it and this folder has its
        // own file; the path is stored in either case.
        lbl_selecionada->setText(
            QStringLiteral("Selected folder (with everything inside it") +
            (_citar_arquivo_proprio && caminho_arquivo_proprio ? QStringLiteral(" + loose emails directly in it")
                                                               : QString()) +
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
    // Clearing all three keeps an earlier click from staying selected while the line says this
    // item can't be used.
    caminho_selecionado = std::nullopt;
    tipo_selecionado = std::nullopt;
    caminho_arquivo_proprio = std::nullopt;
    lbl_selecionada->setText(QStringLiteral("This item isn't a searchable folder. Click another one."));
}
