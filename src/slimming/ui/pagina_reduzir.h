#pragma once
// The "🗜️ Reduce" page: pairs the active profile with its newest journalled
// backup and hands both to the guided slimming of the organisation widget.
#include "base/ui/pagina.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;

// What the Reduce page asks of the other pages.
struct AjudasReduzir {
    // Whether a profile copy (backup, import, scheduled run) is being written now.
    std::function<bool()> copia_em_andamento;
    // The Make Backup page's source folder as typed there (may be empty).
    std::function<QString()> txt_source;
    // Starts the guided slimming of `caminho_ativo` against `caminho_backup`.
    std::function<void(const QString &caminho_ativo, const QString &caminho_backup)> iniciar_fluxo_emagrecer_perfil;
};

class PaginaReduzir : public Pagina {
    Q_OBJECT
public:
    PaginaReduzir(JanelaDasPaginas &janela, AjudasReduzir ajudas, QWidget *parent = nullptr);

    QLineEdit *txt_reduzir_ativo() const { return _txt_reduzir_ativo; }
    QLineEdit *txt_reduzir_backup() const { return _txt_reduzir_backup; }
    QLabel *lbl_reduzir_status_backup() const { return _lbl_reduzir_status_backup; }
    QPushButton *btn_iniciar_reducao() const { return _btn_iniciar_reducao; }

    void setup_reduzir_tab(QWidget *tab);
    // The main tab widget's page change: the Reduce page refreshes its proposal, keeping a hand-picked backup.
    void _reduzir_ao_mudar_aba_principal(int indice);
    // The newest "backup" journal entry of the profile whose folder still exists: (destino as stored, quando).
    std::optional<std::pair<QString, QString>>
    buscar_ultimo_backup_para_perfil(const QString &caminho_perfil_ativo) const;
    void _atualizar_sugestao_backup_reduzir(bool respeitar_escolha_manual = false);
    void browse_reduzir_ativo();
    void browse_reduzir_backup();
    void iniciar_reducao_perfil_manual();
    // The form in which two folder paths are compared: trimmed, unquoted, absolute, links
    // resolved, normalised; letter case folded on Windows only.
    static QString _chave_caminho(const QString &caminho);

private:
    AjudasReduzir _ajudas;

    QLineEdit *_txt_reduzir_ativo = nullptr;
    QLineEdit *_txt_reduzir_backup = nullptr;
    // True while _txt_reduzir_backup holds a folder the user typed or picked.
    bool _reduzir_backup_manual = false;
    QLabel *_lbl_reduzir_status_backup = nullptr;
    QPushButton *_btn_iniciar_reducao = nullptr;
};
