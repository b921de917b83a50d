#pragma once
// The main window. It builds and owns the pages (each page is its own class, in its
// subsystem's ui/ folder), wires what each page asks of the others, and keeps only
// what is its own: the banner, the tabs, the footer, the busy bar and the log.
#include "base/ui/pagina.h"

#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QPixmap>
#include <QString>
#include <QVariantMap>
#include <optional>

class AbaOrganizacao;
class AreaLog;
class CopiaNaJanela;
class PaginaAbrirBackup;
class PaginaAgendamento;
class PaginaBackup;
class PaginaBusca;
class PaginaDashboard;
class PaginaDuplicatas;
class PaginaExportar;
class PaginaImportacao;
class PaginaRecuperacao;
class PaginaReduzir;
class PaginaSumiu;
class PaginaSuporte;
class PerfilEmUso;
class QFrame;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QResizeEvent;
class QSplitter;
class QTabWidget;
class QVBoxLayout;
class VerificadorAtualizacao;
struct AjudasBuscaExcluidos;
struct PerfilEncontrado;

// Test seams: a test can build the window without blocking dialogs, network or disk scans.
struct OpcoesTarvelinApp {
    bool mostrar_boas_vindas = true;   // run the modal welcome dialog
    bool verificar_atualizacao = true; // start the update check (also off when its address is empty)
    bool buscar_perfis = true;         // start the profile search after the welcome dialog
    bool iniciar_servidor_ipc = true;  // listen for scheduled runs handed over by a second process
    QString url_versao_json;           // manifest address for tests; empty: the build setting
    int timeout_atualizacao_ms = 6000; // how long the update check waits for its answer
};

class TarvelinApp : public QMainWindow, public JanelaDasPaginas {
    Q_OBJECT
public:
    // ---- Construction and shutdown ----
    explicit TarvelinApp(const OpcoesTarvelinApp &opcoes = OpcoesTarvelinApp(), QWidget *parent = nullptr);
    ~TarvelinApp() override;

    // Shutdown: raises the cancel flag of every running worker (the pages' work, the update check and
    // every QThread child of the window) and waits for them, at most `limite_ms` in all. True when
    // none runs any more. A worker still running afterwards is detached from the window, never deleted.
    bool parar_workers_e_esperar(int limite_ms);

    // ---- What the pages ask of the window (see JanelaDasPaginas) ----
    void adicionar_log(const QString &texto) override;
    void mostrar_ocupado(bool ocupado) override;
    void mostrar_progresso(int feito, int total) override;
    bool ocupado_visivel() const override;
    void permitir_parar(bool permitir) override;
    void mostrar_pagina(QWidget *pagina) override;
    bool pagina_na_frente(const QWidget *pagina) const override;

    // ---- The pages ----
    // The organisation widget, which also holds the profile in use.
    AbaOrganizacao *tab_organizacao() const { return _tab_organizacao; }
    // Make Backup, Import Backup, Open Backup and the copy run they share with the scheduled run.
    PaginaBackup *pagina_backup() const { return _pagina_backup; }
    PaginaImportacao *pagina_importacao() const { return _pagina_importacao; }
    PaginaAbrirBackup *pagina_abrir_backup() const { return _pagina_abrir_backup; }
    CopiaNaJanela *copia_na_janela() const { return _copia_na_janela; }
    PaginaBusca *pagina_busca() const { return _pagina_busca; }
    PaginaAgendamento *pagina_agendamento() const { return _pagina_agendamento; }
    PaginaDuplicatas *pagina_duplicatas() const { return _pagina_duplicatas; }
    PaginaDashboard *pagina_dashboard() const { return _pagina_dashboard; }
    // The Export Results sub-tab and the footer's attachment extraction are one page.
    PaginaExportar *pagina_exportar() const { return _pagina_exportar; }
    PaginaRecuperacao *pagina_recuperacao() const { return _pagina_recuperacao; }
    PaginaSuporte *pagina_suporte() const { return _pagina_suporte; }
    PaginaSumiu *pagina_sumiu() const { return _pagina_sumiu; }
    PaginaReduzir *pagina_reduzir() const { return _pagina_reduzir; }
    // What the vault search borrows from the searching pages, as the window hands it to the page
    // (defined with init_ui: the page itself never reaches the other pages' pieces).
    static AjudasBuscaExcluidos ajudas_busca_no_cofre();

    // ---- The window's own widgets and behaviour ----
    QFrame *banner_frame() const { return _banner_frame; }
    QLabel *banner_logo() const { return _banner_logo; }
    QLabel *banner() const { return _banner; }
    QTabWidget *tabs() const { return _tabs; }
    QTabWidget *subtabs_extras() const { return _subtabs_extras; }
    AreaLog *log_area() const { return _log_area; }
    QProgressBar *progress_bar() const { return _progress_bar; }
    QPushButton *btn_stop() const { return _btn_stop; }
    // Footer buttons of the Find Emails tab.
    QPushButton *btn_extract_attachments() const { return _btn_extract_attachments; }
    QPushButton *btn_extract_attachments_selecionados() const { return _btn_extract_attachments_selecionados; }
    QPushButton *btn_ir_para_exportar() const { return _btn_ir_para_exportar; }
    QPushButton *btn_exibir_caminho() const { return _btn_exibir_caminho; }
    QPushButton *btn_limpar_busca() const { return _btn_limpar_busca; }
    // Tab positions (-1 until the tab is added). Switch tabs through these, never literal numbers.
    int indice_aba_busca() const { return _indice_aba_busca; }
    int indice_aba_funcoes_extras() const { return _indice_aba_funcoes_extras; }
    int indice_aba_reduzir() const { return _indice_aba_reduzir; }
    int indice_aba_abrir_backup() const { return _indice_aba_abrir_backup; }
    int indice_subaba_agendamento() const { return _indice_subaba_agendamento; }
    int indice_subaba_exportar() const { return _indice_subaba_exportar; }
    int indice_subaba_recuperacao() const { return _indice_subaba_recuperacao; }
    int indice_subaba_suporte() const { return _indice_subaba_suporte; }
    int indice_subaba_sumiu() const { return _indice_subaba_sumiu; }
    VerificadorAtualizacao *verificador_atualizacao() const { return _verificador_atualizacao; }

    // "STOP OPERATION": stops at most one page's run, in the pages' order of precedence.
    void stop_operation();
    // Update notice (GUI thread).
    void _mostrar_aviso_atualizacao(const QVariantMap &dados);

protected:
    void resizeEvent(QResizeEvent *evento) override;

private:
    void init_ui();
    // The profile the pages work on: the organisation tab's.
    PerfilEmUso *perfil_em_uso() const;
    // Quick look-ups of the profiles used last (engine: profiles/recent_profiles.h), handed to the pages.
    std::optional<PerfilEncontrado> buscar_perfil_recente_via_ini(double horas = 36) const;
    QList<PerfilEncontrado> buscar_perfis_recentes_pasta_padrao(double minutos = 20) const;
    // Footer behaviour.
    void atualizar_visibilidade_botoes_anexo(int indice_aba_atual);
    void _atualizar_visibilidade_rodape_operacoes(int _indice = -1);
    // The footer in one row where it fits the window, else "Clear" and "STOP OPERATION" on a second row.
    void _arrumar_rodape();

    OpcoesTarvelinApp _opcoes;
    VerificadorAtualizacao *_verificador_atualizacao = nullptr;

    // The pages.
    AbaOrganizacao *_tab_organizacao = nullptr;
    PaginaBackup *_pagina_backup = nullptr;
    PaginaImportacao *_pagina_importacao = nullptr;
    PaginaAbrirBackup *_pagina_abrir_backup = nullptr;
    CopiaNaJanela *_copia_na_janela = nullptr;
    PaginaBusca *_pagina_busca = nullptr;
    PaginaAgendamento *_pagina_agendamento = nullptr;
    PaginaDuplicatas *_pagina_duplicatas = nullptr;
    PaginaDashboard *_pagina_dashboard = nullptr;
    PaginaExportar *_pagina_exportar = nullptr;
    PaginaRecuperacao *_pagina_recuperacao = nullptr;
    PaginaSuporte *_pagina_suporte = nullptr;
    PaginaSumiu *_pagina_sumiu = nullptr;
    PaginaReduzir *_pagina_reduzir = nullptr;

    // Layout (built by init_ui).
    QWidget *_central_widget = nullptr;
    QVBoxLayout *_main_layout = nullptr;
    QFrame *_banner_frame = nullptr;
    QLabel *_banner_logo = nullptr;
    QLabel *_banner = nullptr;
    QPixmap _logo_cabecalho;
    std::optional<QMargins> _margens_janela; // the central layout's own margins, slimmer on a short window
    QSplitter *_divisor_log = nullptr;       // the pages above, the footer, busy bar and log below
    QList<int> _tamanhos_divisor_log;        // its sizes before the log hid
    int _largura_divisor_desenho = -1;       // its handle's own width, narrower on a short window
    bool _log_compactado = false;            // made small once for a short window
    AreaLog *_log_area = nullptr;            // every feature appends its log lines here, always as plain text
    QProgressBar *_progress_bar = nullptr;   // busy bar, range 0..0, hidden at rest
    QPushButton *_btn_stop = nullptr;        // "STOP OPERATION": enabled by starters of stoppable work
    QTabWidget *_tabs = nullptr;
    QTabWidget *_subtabs_extras = nullptr;
    int _largura_abas_desenho = 0;    // the tab bar's width with the design's tab rules
    int _largura_subabas_desenho = 0; // the same for the sub-tabs
    QHBoxLayout *_rodape_primeira_linha = nullptr;
    QHBoxLayout *_rodape_segunda_linha = nullptr;

    int _indice_aba_busca = -1;
    int _indice_aba_funcoes_extras = -1;
    int _indice_aba_reduzir = -1;
    int _indice_aba_abrir_backup = -1;
    int _indice_subaba_agendamento = -1;
    int _indice_subaba_exportar = -1;
    int _indice_subaba_recuperacao = -1;
    int _indice_subaba_suporte = -1;
    int _indice_subaba_sumiu = -1;

    // Footer.
    QPushButton *_btn_extract_attachments = nullptr;
    QPushButton *_btn_extract_attachments_selecionados = nullptr;
    QPushButton *_btn_ir_para_exportar = nullptr;
    QPushButton *_btn_exibir_caminho = nullptr;
    QPushButton *_btn_limpar_busca = nullptr;
};
