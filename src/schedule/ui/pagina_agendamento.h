#pragma once
// The "📅 Automatic Backup" sub-tab: the schedule's form, ACTIVATE / DEACTIVATE, and the
// scheduled run a second process hands over to this window through the local socket.
#include "base/ui/pagina.h"
#include "profiles/found_profile.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class GlobalProfilesWorker;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QLocalServer;
class QPushButton;
class QSpinBox;
class QTableWidget;
class SpinBoxComZero;

// What the sub-tab asks of the other pages; the main window fills it in.
struct PedidosPaginaAgendamento {
    // The window's profile copy (backup, import or a scheduled run) is running or still being reported.
    std::function<bool()> copia_em_andamento;
    // Locks (true) or frees the start buttons of Make Backup and Import Backup.
    std::function<void(bool travar)> travar_botoes_copia;
    // Starts the copy of `origem` into the new folder `alvo` as a backup, without the transfer animation.
    std::function<void(const QString &origem, const QString &alvo)> iniciar_copia;
    // Asks the running copy to stop; false when none runs.
    std::function<bool()> parar_copia;
    // The Find Emails profile table (path in column 1, last access in column 3) and its
    // whole-computer search button; either may be null.
    std::function<QTableWidget *()> tabela_perfis;
    std::function<QPushButton *()> botao_busca_ampliada;
    // Hands the profiles of a whole-computer scan to that table.
    std::function<void(const QList<PerfilEncontrado> &)> perfis_encontrados;
};

class PaginaAgendamento : public Pagina {
    Q_OBJECT
public:
    PaginaAgendamento(JanelaDasPaginas &janela, PedidosPaginaAgendamento pedidos, QWidget *parent = nullptr);

    QList<WorkerThread *> trabalhos() const override;

    // --- The form ---
    // The source profile chosen for the schedule; empty: none chosen.
    const QString &perfil_agenda_selecionado() const { return _perfil_agenda_selecionado; }
    QPushButton *btn_agenda_perfil() const { return _btn_agenda_perfil; }
    QLineEdit *txt_agenda_destino() const { return _txt_agenda_destino; }
    QLineEdit *txt_agenda_nome() const { return _txt_agenda_nome; }
    QCheckBox *chk_agenda_semanal() const { return _chk_agenda_semanal; }
    QComboBox *combo_agenda_dia() const { return _combo_agenda_dia; }
    SpinBoxComZero *spin_agenda_hora() const { return _spin_agenda_hora; }
    SpinBoxComZero *spin_agenda_minuto() const { return _spin_agenda_minuto; }
    QCheckBox *chk_agenda_data_especifica() const { return _chk_agenda_data_especifica; }
    QDateEdit *date_agenda_especifica() const { return _date_agenda_especifica; }
    SpinBoxComZero *spin_agenda_especifica_hora() const { return _spin_agenda_especifica_hora; }
    SpinBoxComZero *spin_agenda_especifica_minuto() const { return _spin_agenda_especifica_minuto; }
    QCheckBox *chk_agenda_a_cada_dias() const { return _chk_agenda_a_cada_dias; }
    QSpinBox *spin_agenda_intervalo_dias() const { return _spin_agenda_intervalo_dias; }
    SpinBoxComZero *spin_agenda_intervalo_hora() const { return _spin_agenda_intervalo_hora; }
    SpinBoxComZero *spin_agenda_intervalo_minuto() const { return _spin_agenda_intervalo_minuto; }
    QPushButton *btn_ativar_agendamento() const { return _btn_ativar_agendamento; }
    QPushButton *btn_desativar_agendamento() const { return _btn_desativar_agendamento; }
    QLabel *lbl_status_agendamento() const { return _lbl_status_agendamento; }
    // What the sub-tab says about the system's scheduler (detected when it is built).
    QLabel *lbl_agenda_info() const { return _lbl_agenda_info; }
    QLabel *lbl_agenda_aviso() const { return _lbl_agenda_aviso; }

    // "semanal", "data_especifica" or "a_cada_n_dias", from the checked mode box.
    QString _modo_agendamento_atual() const;
    // Brings this sub-tab to the front.
    void _abrir_aba_backup_automatico();

    // --- Source profile menu ---
    GlobalProfilesWorker *agenda_prof_worker() const { return _agenda_prof_worker; }
    // Preselects a profile while none is chosen: the saved source, else the first listed non-backup.
    void _atualizar_combo_perfis_agendamento();
    void abrir_menu_perfis_agendamento();
    void _on_busca_completa_perfis_agendamento(const QList<PerfilEncontrado> &profiles);
    void _mostrar_menu_perfis_agendamento();
    void _selecionar_perfil_agendamento(const QString &caminho);
    void browse_agenda_perfil_manual();
    void browse_agenda_destino();

    // --- Activating and deactivating ---
    void ativar_backup_agendado();
    void desativar_backup_agendado();

    // --- Scheduled run handed over to this window ---
    QLocalServer *ipc_server_agendamento() const { return _ipc_server_agendamento; }
    // The notice of the current scheduled run; closed and cleared when the copy ends.
    QDialog *aviso_backup_agendado() const { return _aviso_backup_agendado; }
    void _iniciar_servidor_ipc_agendamento();
    // Starts the scheduled copy here; false (with the reason) when this window cannot take it.
    bool iniciar_backup_agendado_em_primeiro_plano(QString *motivo_recusa = nullptr);
    // Called by the end of every copy.
    void _fechar_aviso_backup_agendado();

private:
    void setup_scheduled_backup_tab(QWidget *tab);
    // Keeps exactly one mode box checked and enables that mode's fields only.
    void _alternar_modo_agendamento(QCheckBox *remetente = nullptr);
    void _carregar_config_agendamento_na_tela();
    void _atualizar_status_agendamento_label();
    void _on_ipc_agendamento_nova_conexao();
    void _cancelar_backup_agendado_pelo_aviso();

    PedidosPaginaAgendamento _pedidos;

    QString _perfil_agenda_selecionado;
    QPushButton *_btn_agenda_perfil = nullptr;
    QPushButton *_btn_agenda_manual = nullptr;
    QLineEdit *_txt_agenda_destino = nullptr;
    QPushButton *_btn_agenda_destino = nullptr;
    QLineEdit *_txt_agenda_nome = nullptr;
    QCheckBox *_chk_agenda_semanal = nullptr;
    QComboBox *_combo_agenda_dia = nullptr;
    SpinBoxComZero *_spin_agenda_hora = nullptr;
    SpinBoxComZero *_spin_agenda_minuto = nullptr;
    QCheckBox *_chk_agenda_data_especifica = nullptr;
    QDateEdit *_date_agenda_especifica = nullptr;
    SpinBoxComZero *_spin_agenda_especifica_hora = nullptr;
    SpinBoxComZero *_spin_agenda_especifica_minuto = nullptr;
    QCheckBox *_chk_agenda_a_cada_dias = nullptr;
    QSpinBox *_spin_agenda_intervalo_dias = nullptr;
    SpinBoxComZero *_spin_agenda_intervalo_hora = nullptr;
    SpinBoxComZero *_spin_agenda_intervalo_minuto = nullptr;
    QPushButton *_btn_ativar_agendamento = nullptr;
    QPushButton *_btn_desativar_agendamento = nullptr;
    QLabel *_lbl_status_agendamento = nullptr;
    QLabel *_lbl_agenda_info = nullptr;
    QLabel *_lbl_agenda_aviso = nullptr;
    int _agendador_sistema = 0; // platform::AgendadorSistema

    GlobalProfilesWorker *_agenda_prof_worker = nullptr;
    QString _texto_botao_perfil_antes_da_busca;

    QLocalServer *_ipc_server_agendamento = nullptr;
    QPointer<QDialog> _aviso_backup_agendado;
};
