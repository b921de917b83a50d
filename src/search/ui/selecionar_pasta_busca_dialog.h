#pragma once
// The modal picker in which the user narrows a search down to one place of one
// profile: a folder with everything below it, only its loose messages, or one
// mbox file. It shows the profile's tree as the organisation tab builds it and
// hands the last clicked item back through its members.
#include <QDialog>
#include <QString>

#include <optional>

class AbaOrganizacao;
class QCheckBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class SelecionarPastaBuscaEmailsDialog : public QDialog {
    Q_OBJECT
public:
    // Builds and fills the whole dialog for `caminho_perfil`. The organisation
    // widget's active profile (and account map) are the same afterwards,
    // whichever way the filling ends.
    SelecionarPastaBuscaEmailsDialog(QWidget* parent, AbaOrganizacao* aba_organizacao, const QString& caminho_perfil);

    AbaOrganizacao* aba_organizacao = nullptr;
    // The three change together: all describe the last clicked searchable item, or all are empty.
    std::optional<QString> caminho_selecionado;
    std::optional<QString> tipo_selecionado; // "pasta" or "file"
    std::optional<QString> caminho_arquivo_proprio;
    QLabel* lbl_status = nullptr;
    QTreeWidget* tree = nullptr;
    QLabel* lbl_selecionada = nullptr;
    QCheckBox* chk_somente_esta_pasta = nullptr;

    void ao_clicar_item(QTreeWidgetItem* item, int coluna);
};
