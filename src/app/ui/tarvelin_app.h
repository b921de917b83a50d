#pragma once
// The main window. One class, as the program's design wants; its members are
// declared here grouped by the subsystem they serve, and each group is defined
// in that subsystem's ui/ folder. Connect with pointers to members or lambdas.
#include "backup/medicao.h"
#include "backup/resultado_copia.h"
#include "base/ui/area_log.h"
#include "base/ui/pagina.h"
#include "base/worker_thread.h"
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
struct AjudasBuscaExcluidos;
class AbaOrganizacao;
class PaginaDashboard;
class PaginaDuplicatas;
class PaginaRecuperacao;
class PaginaReduzir;
class PaginaSumiu;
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

class CopiaNaJanela;
class PaginaAbrirBackup;
class PaginaBackup;
class PaginaImportacao;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTimer;

class QCheckBox;
class PaginaExportar;
class ExportarParaPastaLocalWorker;

class QComboBox;
class QDateEdit;
class QSpinBox;
class PaginaAgendamento;
class GlobalProfilesWorker;

class QTableWidget;
class EmailSearchWorker;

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
    QWidget *tab_agendamento = nullptr;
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
    // The Make Backup, Import Backup and Open Backup pages, and the copy run they share with the
    // scheduled run in the window.
public:
    PaginaBackup *pagina_backup() const { return _pagina_backup; }
    PaginaImportacao *pagina_importacao() const { return _pagina_importacao; }
    PaginaAbrirBackup *pagina_abrir_backup() const { return _pagina_abrir_backup; }
    CopiaNaJanela *copia_na_janela() const { return _copia_na_janela; }

private:
    PaginaBackup *_pagina_backup = nullptr;
    PaginaImportacao *_pagina_importacao = nullptr;
    PaginaAbrirBackup *_pagina_abrir_backup = nullptr;
    CopiaNaJanela *_copia_na_janela = nullptr;

    // ---- Search results export (src/export/ui) ----
    // The Export Results sub-tab and the footer's attachment extraction are one page.
public:
    PaginaExportar *pagina_exportar() const { return _pagina_exportar; }

private:
    PaginaExportar *_pagina_exportar = nullptr;

    // ---- Mail client profiles (src/profiles/ui) ----
    // Members of TarvelinApp that belong to the profiles subsystem: the quick
    // look-ups of the profiles used last (engine: profiles/recent_profiles.h).
public:
    std::optional<PerfilEncontrado> buscar_perfil_recente_via_ini(double horas = 36) const;
    QList<PerfilEncontrado> buscar_perfis_recentes_pasta_padrao(double minutos = 20) const;

    // ---- Scheduled backup (src/schedule/ui) ----
    // The Automatic Backup sub-tab and the scheduled run handed over to this window.
public:
    PaginaAgendamento *pagina_agendamento() const { return _pagina_agendamento; }

private:
    PaginaAgendamento *_pagina_agendamento = nullptr;

    // ---- E-mail search (src/search/ui) ----
    // The Find Emails page.
public:
    PaginaBusca *pagina_busca() const { return _pagina_busca; }

private:
    PaginaBusca *_pagina_busca = nullptr;

    // ---- Recovery tab and vault search (src/recovery/ui) ----
    // The Recovery sub-tab (the journal report, the vault line, the restore of a
    // duplicate removal and the door to the vault search) is its own page.
public:
    PaginaRecuperacao *pagina_recuperacao() const { return _pagina_recuperacao; }
    // What the vault search borrows from the searching pages, as the window hands it to the page
    // (defined with init_ui: the page itself never reaches the other pages' pieces).
    static AjudasBuscaExcluidos ajudas_busca_no_cofre();

private:
    PaginaRecuperacao *_pagina_recuperacao = nullptr;

    // ---- Duplicates and size dashboard (src/analysis/ui) ----
    // The Duplicate Emails and Size Analysis sub-tabs are pages of their own.
public:
    PaginaDuplicatas *pagina_duplicatas() const { return _pagina_duplicatas; }
    PaginaDashboard *pagina_dashboard() const { return _pagina_dashboard; }

private:
    PaginaDuplicatas *_pagina_duplicatas = nullptr;
    PaginaDashboard *_pagina_dashboard = nullptr;

    // ---- Vanished e-mail finder (src/vanished/ui) ----
    // The Missing? sub-tab is its own page; the window builds it and wires what it asks of the others.
public:
    PaginaSumiu *pagina_sumiu() const { return _pagina_sumiu; }

private:
    PaginaSumiu *_pagina_sumiu = nullptr;

    // ---- Profile slimming (src/slimming/ui) ----
    // The "🗜️ Reduce" page, which pairs the active profile with its newest journalled
    // backup and hands both to the guided slimming of the organisation widget.
public:
    PaginaReduzir *pagina_reduzir() const { return _pagina_reduzir; }

private:
    PaginaReduzir *_pagina_reduzir = nullptr;
};
