#pragma once
// The main window. One class, as the program's design wants; its members are
// declared here grouped by the subsystem they serve, and each group is defined
// in that subsystem's ui/ folder. Connect with pointers to members or lambdas.
#include "analysis/dashboard_stats_worker.h"
#include "analysis/duplicate_finder_worker.h"
#include "analysis/duplicate_remover_worker.h"
#include "backup/medicao.h"
#include "backup/resultado_copia.h"
#include "base/ui/area_log.h"
#include "base/ui/pagina.h"
#include "mailstore/journal.h"
#include "platform/file_ops.h"
#include "profiles/found_profile.h"
#include "search/found_email.h"
#include "search/ui/pagina_busca.h"

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <utility>

class QTextEdit;
class QResizeEvent;
class QSplitter;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;
class AbaOrganizacao;
class PerfilEmUso;

class QFrame;
class QLabel;
class QVBoxLayout;
class QHBoxLayout;
class QScrollArea;
class QBoxLayout;
class WorkerThread;
class TransferindoDialog;
class VerificadorAtualizacao;

// Test seams: a test can build the window without blocking dialogs, network or disk scans.
struct OpcoesTarvelinApp {
    bool mostrar_boas_vindas = true;   // run the modal welcome dialog
    bool verificar_atualizacao = true; // start the update check (also off when its address is empty)
    bool buscar_perfis = true;         // start the profile search after the welcome dialog
    bool iniciar_servidor_ipc = true;  // listen for scheduled runs handed over by a second process
    QString url_versao_json;           // manifest address for tests; empty: the build setting
    int timeout_atualizacao_ms = 6000; // how long the update check waits for its answer
};

class CleaningDialog;
class CopyWorker;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTimer;

class QCheckBox;
class RotuloCheckClicavel;
class EmlExportWorker;
class ExportarParaPastaLocalWorker;

class QComboBox;
class QDateEdit;
class QLocalServer;
class QSpinBox;
class SpinBoxComZero;
class GlobalProfilesWorker;

class QTableWidget;
class EmailSearchWorker;

// What the removal needs of one row of the duplicates table.
struct LinhaDuplicata {
    QString caminho;
    qsizetype indice = 0;
    platform::EstadoArquivo estado;
    std::optional<platform::IdentidadeArquivo> identidade;
    int grupo = 0;
};

class QThread;
struct PerfilEncontrado;

class TarvelinApp : public QMainWindow, public JanelaDasPaginas {
    Q_OBJECT
public:
    // ---- Start-up and main window (src/app/ui) ----
    // Members of TarvelinApp that belong to start-up and the main window.
    explicit TarvelinApp(const OpcoesTarvelinApp &opcoes = OpcoesTarvelinApp(), QWidget *parent = nullptr);
    ~TarvelinApp() override;
    void resizeEvent(QResizeEvent *evento) override;

    // Class attributes (LIMITE_PERFIS_ABERTOS, used by the Open Backup tab, is declared with that tab).
    inline static const QString _ESTILO_AVISO_REC_ACESO = QStringLiteral("color: #c0392b; font-weight: bold;");
    inline static const QString _ESTILO_AVISO_REC_APAGADO = QStringLiteral("color: transparent; font-weight: bold;");

    // Worker slots. Each holds the worker of its feature's last run (nullptr until the first). A slot
    // counts as running while its worker's thread runs (worker_running()); a finished worker stays
    // until the feature's next start replaces it. Features store their concrete worker here and keep
    // a typed pointer of their own if they need one. A running worker is never deleted.
    WorkerThread *worker = nullptr;                   // profile copy: backup, import, scheduled run in the window
    WorkerThread *attachment_worker = nullptr;        // attachment extraction of the search results
    WorkerThread *duplicate_worker = nullptr;         // duplicate search
    WorkerThread *duplicate_remover_worker = nullptr; // duplicate removal (not stoppable)
    WorkerThread *dashboard_worker = nullptr;         // size analysis
    WorkerThread *sumiu_worker = nullptr;             // Missing? search
    WorkerThread *sumiu_export_worker = nullptr;      // Missing? export

    // Picks for the next duplicate search and size analysis (none until the user picks).
    std::optional<QStringList> perfis_extras_selecionados_duplicatas;
    std::optional<QString> pasta_especifica_selecionada_duplicatas;
    std::optional<QStringList> perfis_extras_selecionados_dashboard;

    // The import's animation dialog, or nullptr.
    TransferindoDialog *transfer_dialog = nullptr;

    // "backup" or "import": the kind of the running copy.
    QString current_action = QStringLiteral("backup");

    VerificadorAtualizacao *verificador_atualizacao = nullptr;

    // Layout (built by init_ui).
    QWidget *central_widget = nullptr;
    QVBoxLayout *main_layout = nullptr;
    QFrame *banner_frame = nullptr;
    QLabel *banner_logo = nullptr;
    QLabel *banner = nullptr;
    QPixmap _logo_cabecalho;
    QSplitter *divisor_log = nullptr;     // the pages above, the footer, busy bar and log below
    QList<int> _tamanhos_divisor_log;     // its sizes before the log hid
    bool _log_compactado = false;         // made small once for a short window
    AreaLog *log_area = nullptr;          // every feature appends its log lines here, always as plain text
    QProgressBar *progress_bar = nullptr; // busy bar, range 0..0, hidden at rest
    QPushButton *btn_stop = nullptr;      // "STOP OPERATION": enabled by starters of stoppable work
    QTabWidget *tabs = nullptr;
    QTabWidget *subtabs_extras = nullptr;
    AbaOrganizacao *tab_organizacao = nullptr;

    QWidget *tab_backup = nullptr;
    QWidget *tab_import = nullptr;
    QWidget *tab_search = nullptr;
    QWidget *tab_abrir_backup = nullptr;
    QWidget *tab_duplicatas = nullptr;
    QWidget *tab_agendamento = nullptr;
    QWidget *tab_dashboard = nullptr;
    QWidget *tab_exportar = nullptr;
    QWidget *tab_recuperacao = nullptr;
    QWidget *tab_reduzir = nullptr;
    QWidget *tab_suporte = nullptr;
    QWidget *tab_sumiu = nullptr;

    // Tab positions (-1 until the tab is added). Switch tabs through these, never literal numbers.
    int indice_aba_busca = -1;
    int indice_aba_funcoes_extras = -1;
    int indice_aba_reduzir = -1;
    int indice_aba_abrir_backup = -1;
    int indice_subaba_agendamento = -1;
    int indice_subaba_exportar = -1;
    int indice_subaba_recuperacao = -1;
    int indice_subaba_suporte = -1;
    int indice_subaba_sumiu = -1;

    // Footer.
    QPushButton *btn_extract_attachments = nullptr;
    QPushButton *btn_extract_attachments_selecionados = nullptr;
    QPushButton *btn_ir_para_exportar = nullptr;
    QPushButton *btn_exibir_caminho = nullptr;
    QPushButton *btn_limpar_busca = nullptr;

    void init_ui();

    // What the pages ask of the window (see JanelaDasPaginas).
    void adicionar_log(const QString &texto) override;
    void mostrar_ocupado(bool ocupado) override;
    void mostrar_progresso(int feito, int total) override;
    bool ocupado_visivel() const override;
    void permitir_parar(bool permitir) override;
    void mostrar_pagina(QWidget *pagina) override;
    bool pagina_na_frente(const QWidget *pagina) const override;
    // The profile the pages work on: the organisation tab's.
    PerfilEmUso *perfil_em_uso() const;

    // Footer behaviour.
    void atualizar_visibilidade_botoes_anexo(int indice_aba_atual);
    void _atualizar_visibilidade_rodape_operacoes(int _indice = -1);
    void stop_operation();

    // Update notice (GUI thread).
    void _mostrar_aviso_atualizacao(const QVariantMap &dados);

    // Support sub-tab.
    void setup_suporte_tab(QWidget *tab);
    void abrir_email_suporte();
    QString _email_suporte; // the build setting EMAIL_SUPORTE, kept at the page's build

    // Shutdown: raises the cancel flag of every running worker (the slots above, the update check and
    // every QThread child of the window) and waits for them, at most `limite_ms` in all. True when
    // none runs any more. A worker still running afterwards is detached from the window, never deleted.
    bool parar_workers_e_esperar(int limite_ms);

    OpcoesTarvelinApp _opcoes;

    // ---- Profile backup and restore (src/backup/ui) ----
    // Members of TarvelinApp that belong to profile backup and restore.
public:
    // --- Pages (Make Backup, Import Backup, Open Backup) ---
    void setup_backup_tab(QWidget *tab);
    void setup_import_tab(QWidget *tab);
    void setup_abrir_backup_tab(QWidget *tab);

    QLabel *lbl_search_status = nullptr;
    bool blink_visible = true;
    QTimer *blink_timer = nullptr;
    QLineEdit *txt_source = nullptr;
    QLineEdit *txt_target_dir = nullptr;
    QLineEdit *txt_folder_name = nullptr;
    QString _nome_backup_sugerido;
    QPushButton *btn_start_backup = nullptr;
    QLineEdit *txt_import_source = nullptr;
    QLineEdit *txt_import_target = nullptr;
    QLineEdit *txt_import_folder_name = nullptr;
    QPushButton *btn_start_import = nullptr;
    QListWidget *lista_abrir_backup = nullptr;
    QLabel *lbl_abrir_backup_status = nullptr;
    QStringList _backups_extras_abrir;
    double _ultimo_clique_abrir_backup = 0.0;

    QString _gerar_nome_sugerido_backup() const;
    void _atualizar_nome_sugerido_backup(bool forcar = false);
    void toggle_blink_status();
    void browse_source();
    void browse_target();
    void browse_import_source();
    void browse_import_target();

    // --- Starting and finishing a copy ---
    // The copy of the running or last backup/import/scheduled run lives in `worker` (declared with
    // the main window); `_copy_worker` is the same object, typed.
    CopyWorker *_copy_worker = nullptr;
    CleaningDialog *cleaning_dialog = nullptr;
    QString active_full_target_path;
    QString active_source_path;
    bool _ja_alertou_bloqueio_nesta_operacao = false;
    // True from the start of a copy until operation_finished has dealt with its result (the clean-up
    // of a stopped or failed copy included), so that no other copy starts while the clean-up runs its
    // own event loop. The report of a finished copy keeps the paths it took at its start instead.
    bool _copia_em_curso = false;

    // Whether a copy (backup, import or scheduled run in the window) is running or still being
    // reported. Every starter refuses while this is true.
    bool copia_em_andamento() const;

    // Creates the CopyWorker for `origem` -> `destino_completo`, stores it in `worker`, wires it
    // (log, locked-file notice, operation_finished) and starts it. The caller has checked
    // copia_em_andamento() and set current_action / active_* itself.
    CopyWorker *iniciar_copy_worker(const QString &origem, const QString &destino_completo);

    void start_backup();
    void start_import();
    // The start shared by both pages once their checks passed: sets the action and target, locks the
    // start buttons, shows the busy bar, logs `linha_log` and starts the copy. A non-empty
    // `texto_transferencia` opens transfer_dialog with it, which then follows the copy's progress.
    CopyWorker *_comecar_copia_da_janela(const QString &acao, const QString &origem, const QString &alvo,
                                         const QString &linha_log, const QString &texto_transferencia);
    void show_thunderbird_alert(bool thunderbird_esta_aberto, const QString &msg);
    void operation_finished(const ResultadoCopia &resultado);
    // The copy whose result has not reached operation_finished yet (none at rest).
    CopyWorker *_copia_sem_desfecho = nullptr;
    bool _saida_conectada = false;
    // Set once the application's quit has settled a copy: a result still queued is then ignored.
    bool _copia_encerrada_na_saida = false;
    // Run when the application quits (its event loop has ended, so operation_finished can no longer
    // run): stops a copy whose result was never handled, waits for it (at most limite_ms) and removes
    // the incomplete folder it created, by the clean-up's own rules and without any dialog. A whole
    // copy is kept. If the copy outlasts the wait, it removes its own leftovers when it ends.
    void _encerrar_copia_ao_sair(int limite_ms = 60000);
    void clean_up_incomplete_copy();
    // The clean-up of one given copy (operation_finished passes what it captured at its start).
    void _limpar_copia_incompleta(const ResultadoCopia &copia);
    // The last result operation_finished received (what clean_up_incomplete_copy() knows of the last copy).
    ResultadoCopia _ultimo_resultado_copia;
    void _relatorio_backup(const QString &origem, const QString &destino, const ResultadoCopia &copia);
    void _relatorio_importacao(const QString &destino, const ResultadoCopia &copia);
    void _oferecer_emagrecimento(const QString &origem, const QString &destino, qint64 tamanho_origem);

    static EstatisticasPasta get_dir_stats(const QString &path);
    static QString format_bytes(qint64 size_bytes);

    // --- Open Backup list and opening a listed profile ---
    // The most Thunderbird profiles allowed open at the same time when opening from the list.
    static constexpr int LIMITE_PERFIS_ABERTOS = 2;
    void _montar_lista_abrir_backup();
    void _procurar_backup_em_outra_pasta();
    static bool _parece_perfil_thunderbird(const QString &pasta);
    void _abrir_item_backup(QListWidgetItem *item);
    QStringList _perfis_abertos_agora() const;
    static QString _norm_caminho_perfil(const QString &caminho);
    static bool _perfil_travado(const QString &caminho);

    // ---- Search results export (src/export/ui) ----
    // Members of TarvelinApp that belong to the search results export (the Export
    // Results sub-tab and the footer's attachment extraction).
public:
    // --- Export Results sub-tab (created by setup_export_tab) ---
    QLabel *lbl_explicacao_exportar = nullptr;
    QLabel *lbl_resumo_exportar = nullptr;
    // Shown while the search results no longer match the mail files (an operation changed them).
    QLabel *lbl_desatualizado_exportar = nullptr;
    QString _motivo_resultados_desatualizados;
    // The results came from files that `motivo` says were changed: the export refuses them until a new search.
    void marcar_resultados_desatualizados(const QString &motivo);
    void _limpar_resultados_desatualizados();
    QCheckBox *chk_exportar_somente_selecionados = nullptr;
    RotuloCheckClicavel *rotulo_exportar_somente_selecionados = nullptr;
    QPushButton *btn_exportar_csv = nullptr;
    QPushButton *btn_exportar_pdf = nullptr;
    QPushButton *btn_exportar_eml = nullptr;
    QPushButton *btn_exportar_pasta_local = nullptr;
    QLabel *lbl_ajuda_exportar = nullptr;

    // Workers of the two sub-tab exports (the last start's; nothing stops them).
    EmlExportWorker *eml_export_worker = nullptr;
    ExportarParaPastaLocalWorker *exportar_pasta_local_worker = nullptr;

    void setup_export_tab(QWidget *tab);

    // The export list: all results, or the selected rows of table_emails in row
    // order; none (after a warning) when there is nothing to export.
    std::optional<QList<FoundEmail>> _obter_lista_export(bool somente_selecionados);
    // The rows of table_emails with at least one selected cell, ascending, each once.
    QList<int> _linhas_selecionadas_resultados() const;

    void exportar_resultados_busca(const QString &formato);
    void _exportar_resultados_csv(const QList<FoundEmail> &lista_emails);
    QString _gerar_html_relatorio_busca(const QList<FoundEmail> &lista_emails) const;
    // The same, counting in `sem_corpo` the rows whose body could no longer be read.
    QString _gerar_html_relatorio_busca(const QList<FoundEmail> &lista_emails, int *sem_corpo) const;
    // The end log line and box of the CSV and PDF exports (with a note on bodies that could not be read).
    void _relatar_exportacao_tabela(const QString &formato, qsizetype n, const QString &caminho, int sem_corpo);
    void _exportar_resultados_pdf(const QList<FoundEmail> &lista_emails);

    void exportar_eml_resultados_busca();
    void on_eml_export_progress(int processados, int total);
    void on_eml_export_finished(int total_exportados, int total_falhas, const QString &pasta_destino);

    void exportar_para_pasta_local_busca();
    // The "Close Thunderbird first" refusal of a write into Local Folders: true (after the box) while
    // Thunderbird runs or the process table can't be read.
    bool _recusar_com_thunderbird_aberto();
    void on_exportar_pasta_local_finished(int total_exportados, int total_falhas, const QStringList &pastas_criadas);

    void _abrir_aba_exportar_resultados();
    void _habilitar_botoes_exportar(bool sim);
    // The start of a file export: buttons locked, the bar at 0 of `total`, `linha_log` in the log.
    void _comecar_exportacao(int total, const QString &linha_log);
    // The " Open Folder " / " Close " report box; opens the folder on the first.
    void _caixa_relatorio_com_abrir_pasta(const QString &titulo, const QString &texto, const QString &pasta);

    // --- Footer: attachment extraction ---
    void extract_attachments_from_results(bool somente_selecionados = false);
    void on_attachment_extract_progress(int processados, int total);
    void on_attachments_extracted(int total_anexos, int emails_com_anexo, const QString &pasta_destino);

    // ---- Mail client profiles (src/profiles/ui) ----
    // Members of TarvelinApp that belong to the profiles subsystem: the quick
    // look-ups of the profiles used last (engine: profiles/recent_profiles.h).
public:
    std::optional<PerfilEncontrado> buscar_perfil_recente_via_ini(double horas = 36) const;
    QList<PerfilEncontrado> buscar_perfis_recentes_pasta_padrao(double minutos = 20) const;

    // ---- Scheduled backup (src/schedule/ui) ----
    // Members of TarvelinApp that belong to the scheduled backup.
public:
    // --- Automatic Backup sub-tab ---
    void setup_scheduled_backup_tab(QWidget *tab);

    // The source profile chosen for the schedule; empty: none chosen.
    QString _perfil_agenda_selecionado;
    QPushButton *btn_agenda_perfil = nullptr;
    QPushButton *btn_agenda_manual = nullptr;
    QLineEdit *txt_agenda_destino = nullptr;
    QPushButton *btn_agenda_destino = nullptr;
    QLineEdit *txt_agenda_nome = nullptr;
    QCheckBox *chk_agenda_semanal = nullptr;
    QComboBox *combo_agenda_dia = nullptr;
    SpinBoxComZero *spin_agenda_hora = nullptr;
    SpinBoxComZero *spin_agenda_minuto = nullptr;
    QCheckBox *chk_agenda_data_especifica = nullptr;
    QDateEdit *date_agenda_especifica = nullptr;
    SpinBoxComZero *spin_agenda_especifica_hora = nullptr;
    SpinBoxComZero *spin_agenda_especifica_minuto = nullptr;
    QCheckBox *chk_agenda_a_cada_dias = nullptr;
    QSpinBox *spin_agenda_intervalo_dias = nullptr;
    SpinBoxComZero *spin_agenda_intervalo_hora = nullptr;
    SpinBoxComZero *spin_agenda_intervalo_minuto = nullptr;
    QPushButton *btn_ativar_agendamento = nullptr;
    QPushButton *btn_desativar_agendamento = nullptr;
    QLabel *lbl_status_agendamento = nullptr;
    // What the sub-tab says about the system's scheduler (detected when it is built).
    QLabel *lbl_agenda_info = nullptr;
    QLabel *lbl_agenda_aviso = nullptr;
    int _agendador_sistema = 0; // platform::AgendadorSistema

    // "semanal", "data_especifica" or "a_cada_n_dias", from the checked mode box.
    QString _modo_agendamento_atual() const;
    // Keeps exactly one mode box checked and enables that mode's fields only.
    void _alternar_modo_agendamento(QCheckBox *remetente = nullptr);
    void _carregar_config_agendamento_na_tela();
    void _atualizar_status_agendamento_label();
    void _abrir_aba_backup_automatico();

    // --- Source profile menu ---
    GlobalProfilesWorker *agenda_prof_worker = nullptr;
    QString _texto_botao_perfil_antes_da_busca;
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
    QLocalServer *ipc_server_agendamento = nullptr;
    // The notice of the current scheduled run; closed and cleared when the copy ends.
    QPointer<QDialog> aviso_backup_agendado;
    void _iniciar_servidor_ipc_agendamento();
    void _on_ipc_agendamento_nova_conexao();
    // Starts the scheduled copy here; false (with the reason) when this window cannot take it.
    bool iniciar_backup_agendado_em_primeiro_plano(QString *motivo_recusa = nullptr);
    void _cancelar_backup_agendado_pelo_aviso();
    // Called by the end of every copy.
    void _fechar_aviso_backup_agendado();

    // ---- E-mail search (src/search/ui) ----
    // The Find Emails page.
public:
    PaginaBusca *pagina_busca() const { return _pagina_busca; }

private:
    PaginaBusca *_pagina_busca = nullptr;

    // ---- Recovery tab and vault search (src/recovery/ui) ----
    // Members of TarvelinApp that belong to the recovery subsystem: the Recovery
    // sub-tab (the journal report, the vault line, the restore of a duplicate
    // removal) and the door to the vault search dialog.
public:
    // The vault's start time read when the page was built (none when the vault could not be prepared).
    std::optional<QDateTime> data_inicio_cofre;
    QDateEdit *date_rec_ini = nullptr;
    QDateEdit *date_rec_fim = nullptr;
    QPushButton *btn_relatorio_rec = nullptr;
    QLabel *lbl_resumo_rec = nullptr; // the report's summary or empty-period notice (the one that blinks)
    QTimer *timer_piscar_rec = nullptr;
    int _rec_piscadas = 0;
    QLabel *lbl_cofre_rec = nullptr; // where the vault is and what it holds (plain text)
    bool _rec_relatorio_mostrado = false;
    // After a removal, a restore or a search of the vault: the vault line, and the report when one was shown.
    void _rec_atualizar_tela();
    QPushButton *btn_restaurar_rec = nullptr;
    QTableWidget *table_rec = nullptr; // row i shows entradas_rec[i]; never sorted
    QTextEdit *txt_detalhes_rec = nullptr;
    QList<EntradaRegistroAcoes> entradas_rec;
    // Widgets the page keeps for its own texts and tests.
    QLabel *lbl_intro_rec = nullptr;
    QPushButton *btn_rec_7 = nullptr;
    QPushButton *btn_rec_30 = nullptr;
    QPushButton *btn_rec_localizar = nullptr;
    QPushButton *btn_rec_excluidos = nullptr;
    QPushButton *btn_rec_pasta = nullptr;

    void setup_recovery_tab(QWidget *tab);
    void _rec_atualizar_resumo_cofre();
    void _rec_periodo_rapido(int dias);
    void _rec_mostrar_relatorio();
    void _rec_iniciar_piscar();
    void _rec_parar_piscar();
    void _rec_alternar_aviso();
    // The entry of the table's current row (not the painted selection), or none.
    std::optional<EntradaRegistroAcoes> _rec_entrada_selecionada() const;
    void _rec_ao_selecionar();
    void _rec_ir_para_localizar();
    void _rec_abrir_busca_excluidos();
    void _rec_abrir_pasta();
    // The restore of the current row's duplicate removal into a new Local Folders folder.
    void _rec_restaurar();

    // ---- Duplicates and size dashboard (src/analysis/ui) ----
    // Members of TarvelinApp that belong to the analysis subsystem: the Duplicate
    // Emails and Size Analysis sub-tabs, the removal of ticked duplicates and the
    // hand-off of the profile picker's whole-computer scan.
public:
    // --- Duplicate Emails sub-tab ---
    QLabel *lbl_pasta_especifica_duplicatas = nullptr;
    QPushButton *btn_procurar_duplicatas = nullptr;
    QLabel *lbl_resumo_duplicatas = nullptr;
    QTableWidget *table_duplicatas = nullptr; // 5 columns; never sorted, row i is duplicatas_por_linha[i]
    QPushButton *btn_remover_duplicatas = nullptr;
    QList<LinhaDuplicata> duplicatas_por_linha;
    // The own mbox file of a picked "📂" folder, searched with its ".sbd" folder.
    std::optional<QString> pasta_especifica_arquivo_proprio_duplicatas;

    void setup_duplicates_tab(QWidget *tab);
    void _ao_clicar_link_duplicatas(const QString &href);
    void abrir_selecao_perfis_duplicatas();
    void abrir_selecao_pasta_duplicatas();
    void start_duplicate_search();
    void on_duplicate_group_found(const GrupoDuplicatas &grupo_info);
    void on_duplicate_search_finished(int total_grupos, int total_copias_extra);

    // Removal of the ticked rows.
    void remover_duplicatas_marcadas();
    void on_duplicate_removal_finished(qint64 total_removidos, const QStringList &arquivos_com_falha,
                                       const QList<ResultadoRemocaoArquivo> &resultados_remocao);

    // --- Size Analysis sub-tab ---
    QPushButton *btn_analisar_dashboard = nullptr;
    QSpinBox *spin_ano_corte_dashboard = nullptr;
    QLabel *lbl_resumo_dashboard = nullptr;
    QTableWidget *table_dashboard = nullptr;
    // Account folder name -> its per-year counters, in arrival order.
    QList<std::pair<QString, QMap<int, ContagemAno>>> _dashboard_dados_por_conta;
    // Lower-cased account folder name -> the account's display name.
    QHash<QString, QString> _mapa_nomes_contas_dashboard;

    void setup_dashboard_tab(QWidget *tab);
    void abrir_selecao_perfis_dashboard();
    void start_dashboard_analysis();
    void on_dashboard_conta_stats(const EstatisticaConta &info);
    void on_dashboard_finished();
    void _recalcular_dashboard();

    // Runs the profile picker over table_profiles with `titulo` (empty: its own); the ticked paths
    // when it was confirmed, none when it was cancelled or the table is still empty.
    std::optional<QStringList> _escolher_perfis_analise(const QString &titulo);
    // The picker's whole-computer scan result, handed to the Find Emails profile table; the
    // state of that tab's own scan controls (expand button, busy bar, cursor) is left as it was.
    void _entregar_perfis_expandidos(const QList<PerfilEncontrado> &profiles);

    // ---- Vanished e-mail finder (src/vanished/ui) ----
    // Members of TarvelinApp that belong to the vanished subsystem: the Missing?
    // sub-tab (its page and control rules, the recognition of the last opened
    // profile, the folder search and the export back into Local Folders).
    // sumiu_worker and sumiu_export_worker are worker slots of the main window.
public:
    // --- Missing? sub-tab: state (set by setup_sumiu_tab before its widgets) ---
    QList<FoundEmail> sumiu_store; // results of the last search; row i of sumiu_table_emails is element i
    GlobalProfilesWorker *sumiu_scan_worker = nullptr;
    std::optional<QString> sumiu_perfil_atual; // the profile recognised as opened last: the only one searched
    QSet<QString> sumiu_cache_perfis;          // every profile folder found by this sub-tab's drive scans
    bool _sumiu_ocupado = false;               // a search or export of the sub-tab runs (only through _sumiu_busy)
    bool _sumiu_varredura_em_andamento = false;
    bool _sumiu_ja_varreu = false;

    // --- Missing? sub-tab: widgets ---
    QLabel *sumiu_lbl_perfil = nullptr;
    QPushButton *sumiu_btn_reconhecer = nullptr;
    QLineEdit *sumiu_txt_subject = nullptr;
    QLineEdit *sumiu_txt_from = nullptr;
    QLineEdit *sumiu_txt_to = nullptr;
    QLineEdit *sumiu_txt_body = nullptr;
    QCheckBox *sumiu_chk_dates = nullptr;
    QDateEdit *sumiu_date_start = nullptr;
    QDateEdit *sumiu_date_end = nullptr;
    QLabel *sumiu_lbl_dica_filtro = nullptr;
    QPushButton *sumiu_btn_pesquisar = nullptr;
    QPushButton *sumiu_btn_exportar_todos = nullptr;
    QPushButton *sumiu_btn_exportar_sel = nullptr;
    QTableWidget *sumiu_table_emails = nullptr;
    QLabel *sumiu_lbl_resumo = nullptr;
    QPushButton *sumiu_btn_cancelar = nullptr;
    QScrollArea *_sumiu_caixa_explicacao = nullptr;
    QBoxLayout *_sumiu_linha_perfil = nullptr;  // the profile and its button: side by side on a short window
    QBoxLayout *_sumiu_corpo_filtros = nullptr; // the filter fields and the big buttons: likewise
    QVBoxLayout *_sumiu_caixa_campos = nullptr; // the filter fields; the hint on its own line on a short window
    QHBoxLayout *_sumiu_linha_datas = nullptr;  // the dates' row; the hint beside them otherwise
    QHBoxLayout *_sumiu_linha_botoes = nullptr;

    // Test seams: the clock of the proposed folder name, and the makers of the two workers
    // (a maker may hand back nullptr, or a worker that will not start).
    std::function<QDateTime()> _sumiu_relogio;
    std::function<EmailSearchWorker *(const QStringList &, const SearchFilters &)> _sumiu_criar_busca;
    std::function<ExportarParaPastaLocalWorker *(const QList<FoundEmail> &, const QString &)> _sumiu_criar_exportacao;

    // Page and control rules.
    void setup_sumiu_tab(QWidget *tab);
    void _sumiu_compactar(bool compacto);
    static QString _sumiu_texto_explicativo();
    bool _sumiu_tem_algum_filtro() const;
    template <typename... Ignorados> void _sumiu_atualizar_botoes(Ignorados &&...) { _sumiu_aplicar_regras(); }
    void _sumiu_aplicar_regras();
    void _sumiu_busy(bool ocupado);

    // Recognising the last opened profile.
    static bool _sumiu_eh_perfil_de_email(const QString &caminho);
    static double _sumiu_ultimo_acesso(const QString &caminho);
    QSet<QString> _sumiu_candidatos_rapidos() const;
    std::pair<std::optional<QString>, double> _sumiu_escolher_ultimo_perfil(const QSet<QString> &candidatos) const;
    void _sumiu_mostrar_perfil();
    void _sumiu_reconhecer_rapido();
    void _sumiu_iniciar_varredura_perfil();
    void _sumiu_varredura_concluida(const QList<PerfilEncontrado> &perfis);
    bool _sumiu_na_subaba() const;
    void _sumiu_ao_mudar_aba_principal(int _indice);
    void _sumiu_ao_mudar_subaba(int indice);
    void _sumiu_ao_mudar_estado_app(Qt::ApplicationState estado);

    // The folder search.
    void sumiu_pesquisar();
    void _sumiu_on_found(const FoundEmail &encontrado);
    void _sumiu_on_search_finished(int total_found);
    void _sumiu_abrir_email();

    // The export into Local Folders, and the cancel of both workers.
    void sumiu_exportar(bool somente_selecionados);
    void _sumiu_on_export_finished(int total_exportados, int total_falhas, const QStringList &pastas_criadas,
                                   const QStringList &causas = {});
    void sumiu_cancelar();
    // After a start: false (page idle again, reason logged) when the worker's thread did not start.
    bool _sumiu_worker_iniciou(QThread *w, const QString &o_que);

    // ---- Profile slimming (src/slimming/ui) ----
    // Members of TarvelinApp that belong to the slimming subsystem: the "🗜️ Reduce"
    // page, which pairs the active profile with its newest journalled backup and
    // hands both to the guided slimming of the organisation widget.
public:
public:
    QLineEdit *txt_reduzir_ativo = nullptr;
    QLineEdit *txt_reduzir_backup = nullptr;
    // True while txt_reduzir_backup holds a folder the user typed or picked.
    bool _reduzir_backup_manual = false;
    QLabel *lbl_reduzir_status_backup = nullptr;
    QPushButton *btn_iniciar_reducao = nullptr;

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
};
