#pragma once
// "📥 Import Backup": a backup made earlier copied back onto the computer as a
// new profile. The copy itself runs in the window's CopiaNaJanela.
#include "base/ui/pagina.h"

class CopiaNaJanela;
class QLineEdit;
class QPushButton;

class PaginaImportacao : public Pagina {
    Q_OBJECT
public:
    PaginaImportacao(JanelaDasPaginas &janela, CopiaNaJanela &copia, QWidget *parent = nullptr);

    void setup_import_tab(QWidget *tab);
    void start_import();
    void browse_import_source();
    void browse_import_target();

    QLineEdit *txt_import_source() const { return _txt_import_source; }
    QLineEdit *txt_import_target() const { return _txt_import_target; }
    QLineEdit *txt_import_folder_name() const { return _txt_import_folder_name; }
    QPushButton *btn_start_import() const { return _btn_start_import; }

private:
    CopiaNaJanela &_copia;

    QLineEdit *_txt_import_source = nullptr;
    QLineEdit *_txt_import_target = nullptr;
    QLineEdit *_txt_import_folder_name = nullptr;
    QPushButton *_btn_start_import = nullptr;
};
