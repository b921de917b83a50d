#pragma once
// The modal folder picker the searches share: the profile's tree as the
// organisation tab builds it, a line naming the last clicked item, and that
// item handed back through the members. A folder stands for everything below
// it; a mail file for itself alone.
#include <QDialog>
#include <QString>

#include <optional>

class PerfilEmUso;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

struct TextosSelecionarPasta {
    QString titulo;
    QString instrucao;
    QString carregando; // the status line until the tree is filled
    QString botao_ok;
    // The folder line says when the folder's own mail file beside it comes along.
    bool citar_arquivo_proprio = false;
};

class SelecionarPastaDialog : public QDialog {
    Q_OBJECT
public:
    // Builds the dialog; the caller's subclass fills the tree.
    SelecionarPastaDialog(QWidget *parent, PerfilEmUso *perfil_em_uso, const TextosSelecionarPasta &textos);

    PerfilEmUso *perfil_em_uso = nullptr;
    // The three change together: all describe the last clicked searchable item, or all are empty.
    std::optional<QString> caminho_selecionado;
    std::optional<QString> tipo_selecionado; // "pasta" or "file"
    // For a "📂" folder: its own mail file beside the ".sbd" folder, searched with it.
    std::optional<QString> caminho_arquivo_proprio;
    QLabel *lbl_status = nullptr;
    QTreeWidget *tree = nullptr;
    QLabel *lbl_selecionada = nullptr;

    void ao_clicar_item(QTreeWidgetItem *item, int coluna);

protected:
    // Puts `w` below the selection line, above the buttons.
    void acrescentar_acima_dos_botoes(QWidget *w);

private:
    QVBoxLayout *_layout = nullptr;
    bool _citar_arquivo_proprio = false;
};
