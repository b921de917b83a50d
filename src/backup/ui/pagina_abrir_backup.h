#pragma once
// "📂 Open Backup": the backups and profiles this computer knows of, each opened
// in Thunderbird (offline) with a double click.
#include "base/ui/pagina.h"

#include <QStringList>

class QLabel;
class QListWidget;
class QListWidgetItem;

class PaginaAbrirBackup : public Pagina {
    Q_OBJECT
public:
    explicit PaginaAbrirBackup(JanelaDasPaginas &janela, QWidget *parent = nullptr);

    // The most Thunderbird profiles allowed open at the same time when opening from the list.
    static constexpr int LIMITE_PERFIS_ABERTOS = 2;

    void setup_abrir_backup_tab(QWidget *tab);
    void _montar_lista_abrir_backup();
    // A copy just made in the window: a backup (its journal line is written) or an imported profile
    // in `pasta`. The list shows it at once.
    void mostrar_copia_nova(const QString &pasta, bool importacao);
    void _procurar_backup_em_outra_pasta();
    static bool _parece_perfil_thunderbird(const QString &pasta);
    void _abrir_item_backup(QListWidgetItem *item);
    QStringList _perfis_abertos_agora() const;
    static QString _norm_caminho_perfil(const QString &caminho);
    static bool _perfil_travado(const QString &caminho);

    QListWidget *lista_abrir_backup() const { return _lista_abrir_backup; }
    QLabel *lbl_abrir_backup_status() const { return _lbl_abrir_backup_status; }

    // Test seams: the folders picked with "Look for a Backup in another folder...", and the time
    // (seconds since the epoch) of the last opening, which keeps a second click from opening twice.
    QStringList _backups_extras_abrir;
    // The profiles imported while the window is open (no journal line names them).
    QStringList _importados_abrir;
    double _ultimo_clique_abrir_backup = 0.0;

private:
    QListWidget *_lista_abrir_backup = nullptr;
    QLabel *_lbl_abrir_backup_status = nullptr;
    // The window's log is built after its pages: until then the list's notices go to the debug output.
    bool _log_pronto = false;
};
