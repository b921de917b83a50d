#pragma once
// "📁 Make Backup": the source profile, the destination, the backup's name and
// its start. The copy itself runs in the window's CopiaNaJanela.
#include "base/ui/pagina.h"

#include <QString>
#include <functional>

class CopiaNaJanela;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class PaginaBackup : public Pagina {
    Q_OBJECT
public:
    // What the page asks of the others.
    struct Chamadas {
        // The link under the start button: brings the automatic backup page to the front.
        std::function<void()> abrir_aba_backup_automatico;
    };

    PaginaBackup(JanelaDasPaginas &janela, CopiaNaJanela &copia, Chamadas chamadas, QWidget *parent = nullptr);

    void setup_backup_tab(QWidget *tab);
    void start_backup();

    // What the profile search shows here: the search running, its end, and the profile it found.
    void mostrar_procurando_perfil();
    void parar_piscar();
    void mostrar_perfil_encontrado(const QString &caminho);
    void mostrar_perfil_nao_encontrado();

    QString _gerar_nome_sugerido_backup() const;
    void _atualizar_nome_sugerido_backup(bool forcar = false);
    void toggle_blink_status();
    void browse_source();
    void browse_target();

    QLabel *lbl_search_status() const { return _lbl_search_status; }
    QTimer *blink_timer() const { return _blink_timer; }
    bool blink_visible() const { return _blink_visible; }
    QLineEdit *txt_source() const { return _txt_source; }
    QLineEdit *txt_target_dir() const { return _txt_target_dir; }
    QLineEdit *txt_folder_name() const { return _txt_folder_name; }
    QPushButton *btn_start_backup() const { return _btn_start_backup; }

private:
    CopiaNaJanela &_copia;
    Chamadas _chamadas;

    QLabel *_lbl_search_status = nullptr;
    bool _blink_visible = true;
    QTimer *_blink_timer = nullptr;
    QLineEdit *_txt_source = nullptr;
    QLineEdit *_txt_target_dir = nullptr;
    QLineEdit *_txt_folder_name = nullptr;
    QString _nome_backup_sugerido;
    QPushButton *_btn_start_backup = nullptr;
};
