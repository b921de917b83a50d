#pragma once
// "Detailed search in deleted emails": the one search engine run on the
// deleted-items vault only, its matches streamed into a table; a double-click
// opens one in the viewer. Changes nothing in the vault.
#include "search/found_email.h"

#include <QDialog>
#include <QList>

#include <functional>

class EmailSearchWorker;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// What the vault search borrows from the pages that search mail.
struct AjudasBuscaExcluidos {
    // The table of found messages as the searching pages build it, in the vault search's form.
    std::function<QTableWidget *()> criar_tabela;
    // Opens a found message in the viewer, over `pai`.
    std::function<void(QWidget *pai, const FoundEmail &encontrado)> abrir_email;
};

class BuscaExcluidosDialog : public QDialog {
    Q_OBJECT
public:
    explicit BuscaExcluidosDialog(const AjudasBuscaExcluidos &ajudas, QWidget *parent = nullptr);
    // A search still running is stopped and left to end on its own (it is never destroyed while it runs).
    ~BuscaExcluidosDialog() override;

    EmailSearchWorker *worker = nullptr; // the last search (a child of this dialog); none before the first
    QList<FoundEmail> encontrados;       // one per table row, in row order

    QLabel *lbl_info = nullptr;
    QLineEdit *txt_assunto = nullptr;
    QLineEdit *txt_de = nullptr;
    QLineEdit *txt_para = nullptr;
    QLineEdit *txt_corpo = nullptr;
    QCheckBox *chk_data_excluidos = nullptr;
    QDateEdit *data_ini_excluidos = nullptr;
    QDateEdit *data_fim_excluidos = nullptr;
    QPushButton *btn_buscar = nullptr;
    QPushButton *btn_parar = nullptr;
    QLabel *lbl_status = nullptr;
    QTableWidget *tabela = nullptr;

    void _alternar_filtro_data(bool marcado);
    void _buscar();
    void _parar();
    void _achou(const FoundEmail &encontrado);
    void _terminou(int total);
    void _abrir(int linha, int coluna);
    void done(int resultado) override;

    // The filters of the next search, from the fields as typed.
    SearchFilters _filtros() const;
    // After its modal run: deletes the dialog now, or once its search has ended.
    void apagar_quando_terminar();

private:
    std::function<void(QWidget *, const FoundEmail &)> _abrir_email;
};
