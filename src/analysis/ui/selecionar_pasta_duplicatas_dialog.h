#pragma once
// The modal picker that narrows the next duplicate search to one folder of the
// active profile (with everything inside it) or to one mail file.
#include <QDialog>
#include <QString>

#include <optional>

class AbaOrganizacao;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class SelecionarPastaDuplicatasDialog : public QDialog {
    Q_OBJECT
public:
    SelecionarPastaDuplicatasDialog(QWidget* parent, AbaOrganizacao* aba_organizacao);

    AbaOrganizacao* aba_organizacao = nullptr;
    // The last clicked searchable item: a folder or a mail file; none after a click on anything else.
    std::optional<QString> caminho_selecionado;
    // For a "📂" folder: its own mail file beside the ".sbd" folder, searched with it.
    std::optional<QString> caminho_arquivo_proprio;
    QLabel* lbl_status = nullptr;
    QTreeWidget* tree = nullptr;
    QLabel* lbl_selecionada = nullptr;

    void ao_clicar_item(QTreeWidgetItem* item, int coluna);
};
