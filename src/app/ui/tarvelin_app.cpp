/*
 * Builds the main window and joins its pages: through callbacks and signal connections set here,
 * one page reaches another by way of this window. init_ui creates the pages, then the two levels
 * of tabs, then the lower half with footer buttons, progress bar and log. Tab changes and resizes
 * later adjust that layout, which has a normal and a compact form. Pages report back through the
 * log, progress and stop-button methods, and a click on stop goes to the first operation that
 * accepts it. On destruction the workers are stopped and waited for before the child objects go.
 */
#include "app/ui/tarvelin_app.h"

#include "analysis/ui/pagina_dashboard.h"
#include "analysis/ui/pagina_duplicatas.h"
#include "app/atualizacao.h"
#include "app/caminhos.h"
#include "app/ui/boas_vindas.h"
#include "app/ui/pagina_suporte.h"
#include "backup/ui/copia_na_janela.h"
#include "backup/ui/pagina_abrir_backup.h"
#include "backup/ui/pagina_backup.h"
#include "backup/ui/pagina_importacao.h"
#include "base/ui/aparencia_desabilitada.h"
#include "base/ui/area_log.h"
#include "base/ui/cabe_na_tela.h"
#include "base/ui/caixas.h"
#include "base/ui/clique_inteiro.h"
#include "base/ui/dialogos.h"
#include "base/ui/geometria_janela.h"
#include "base/ui/tabela_resultados.h"
#include "base/ui/transferindo_dialog.h"
#include "base/worker_thread.h"
#include "export/ui/pagina_exportar.h"
#include "organiser/ui/aba_organizacao.h"
#include "platform/desktop.h"
#include "recovery/ui/pagina_recuperacao.h"
#include "schedule/ui/pagina_agendamento.h"
#include "search/ui/campos_busca.h"
#include "search/ui/pagina_busca.h"
#include "slimming/ui/pagina_reduzir.h"
#include "vanished/ui/pagina_sumiu.h"
#include "viewer/ui/abrir_email_encontrado.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const QString TEXTO_CABECALHO = QStringLiteral("<b>Hello! I'm here to help you organize your Emails.</b><br>"
                                               "Browse the tabs below and have a great time working!");
constexpr int ALTURA_CABECALHO = 70;
// Used for the banner and for its logo alike, so both shrink from 70 to 30 pixels together in a
// low window.
constexpr int ALTURA_CABECALHO_COMPACTO = 30;
// The window's own height (1320 x 950): below it the pages take their compact forms.
constexpr int ALTURA_JANELA_COMPACTA = 950;
// The log's own minimum; resizeEvent also derives the compact height of the whole lower half from
// it (60 + 20).
constexpr int ALTURA_MINIMA_LOG = 60;
// Asked for the whole lower half of the splitter (footer, progress bar and log), not for the log
// alone.
constexpr int ALTURA_INICIAL_LOG = 90;

const QString ESTILO_ABAS = QStringLiteral("QTabBar::tab { font-size: 15px; font-weight: bold; padding: 10px 22px; }"
                                           "QTabBar::tab:selected { background-color: #2b5c8f; color: white; }");
const QString ESTILO_ABAS_COMPACTO =
    QStringLiteral("QTabBar::tab { font-size: 14px; font-weight: bold; padding: 6px 12px; }"
                   "QTabBar::tab:selected { background-color: #2b5c8f; color: white; }");
// The sub-tabs take the main tabs' rules; where those do not fit, narrower padding.
const QString ESTILO_SUBABAS_COMPACTO = QStringLiteral("QTabBar::tab { padding: 4px 8px; }");

// Wraps a page so that it fills the tab and scrolls only when the tab is smaller than the page's
// minimum size. The area takes ownership of the page; the area itself has no parent until it is
// added to a tab widget.
QScrollArea *rolagem(QWidget *conteudo) {
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(conteudo);
    return area;
}

} // namespace

// Shrinks the wished rectangle to the available size, then shifts it inside. Example: 1320 x 950
// at (500, 0) on an available 1366 x 728 at (0, 0) becomes 1320 x 728, and its left edge moves
// from 500 to 1365 - 1320 + 1 = 46. An invalid available area leaves the wish unchanged.
QRect geometria_dentro_da_tela(const QRect &desejada, const QRect &disponivel) {
    if (!disponivel.isValid())
        return desejada;
    // The size must be bounded first: it keeps each upper limit below from falling under the lower
    // one, which std::clamp does not allow. The + 1 is there because QRect's right() and bottom()
    // are the last pixel inside, not the one after it.
    QRect r(desejada.topLeft(), desejada.size().boundedTo(disponivel.size()));
    r.moveLeft(std::clamp(r.left(), disponivel.left(), disponivel.right() - r.width() + 1));
    r.moveTop(std::clamp(r.top(), disponivel.top(), disponivel.bottom() - r.height() + 1));
    return r;
}

// The order matters: size and position come first, init_ui then creates the pages, and only after
// that are searches or the server started on them. The welcome dialog, when asked for, holds back
// everything below it.
TarvelinApp::TarvelinApp(const OpcoesTarvelinApp &opcoes, QWidget *parent) : QMainWindow(parent), _opcoes(opcoes) {
    setWindowTitle(QStringLiteral("Tivoré Tool"));
    aparencia::instalar_aparencia_desabilitada();
    clique_inteiro::instalar();
    cabe_na_tela::instalar();
    resize(1320, 950);
    move(500, 0);
    // The screen holding the wished corner sets the limits; where no screen covers that point, the
    // primary one does. With no screen at all the wished geometry stays.
    const QScreen *tela = QGuiApplication::screenAt(QPoint(500, 0));
    if (!tela)
        tela = QGuiApplication::primaryScreen();
    if (tela)
        setGeometry(geometria_dentro_da_tela(geometry(), tela->availableGeometry()));

    // Worker, picker and dialog slots start empty (their initialisers); the layout comes next.
    init_ui();

    const QString url = _opcoes.url_versao_json.isEmpty() ? URL_VERSAO_JSON : _opcoes.url_versao_json;
    // Created even when no check is wanted, and without a parent, so the destructor has to delete
    // it.
    _verificador_atualizacao = new VerificadorAtualizacao(url, _opcoes.timeout_atualizacao_ms);
    connect(_verificador_atualizacao, &VerificadorAtualizacao::atualizacao_disponivel, this,
            &TarvelinApp::_mostrar_aviso_atualizacao);
    // An empty option falls back to the built-in address above, while one made only of spaces is
    // kept and then fails this test, so no check starts.
    if (_opcoes.verificar_atualizacao && !url.trimmed().isEmpty())
        _verificador_atualizacao->start();

    if (_opcoes.mostrar_boas_vindas) {
        WelcomeDialog boas_vindas(this);
        boas_vindas.exec(); // returns only on OK; closing it ends the program
    }

    if (_opcoes.buscar_perfis)
        _pagina_busca->start_global_profile_search();
    if (_opcoes.iniciar_servidor_ipc)
        _pagina_agendamento->_iniciar_servidor_ipc_agendamento();
}

TarvelinApp::~TarvelinApp() {
    // A running QThread must never be destroyed: stop every worker and wait; what still runs after
    // the bound is detached from the window and left alone.
    parar_workers_e_esperar(5000);
    // parar_workers_e_esperar sets this pointer to null if the checker outlived the wait, so only
    // a finished or never started thread is deleted here.
    if (_verificador_atualizacao && !_verificador_atualizacao->isRunning())
        delete _verificador_atualizacao;
}

// The log is created near the end of init_ui; text sent before that, such as from a page's
// constructor, is dropped instead of reaching a null pointer.
void TarvelinApp::adicionar_log(const QString &texto) {
    if (_log_area)
        _log_area->append(texto);
}

// The organisation widget plays this role for the pages. They are given a reference made from this
// pointer, so the widget must be created before them.
PerfilEmUso *TarvelinApp::perfil_em_uso() const {
    return _tab_organizacao;
}

void TarvelinApp::mostrar_ocupado(bool ocupado) {
    if (!_progress_bar)
        return;
    // A 0..0 range makes Qt draw a moving busy bar without a percentage. When hiding, the range is
    // left as it is.
    if (ocupado)
        _progress_bar->setRange(0, 0); // an export may have left a 0..N range
    _progress_bar->setVisible(ocupado);
}

// Switches the bar from its busy form to a counted one; a total of 0 gives the 0..0 range again
// and so the busy form. Hiding it afterwards is left to mostrar_ocupado(false).
void TarvelinApp::mostrar_progresso(int feito, int total) {
    if (!_progress_bar)
        return;
    _progress_bar->setRange(0, total);
    _progress_bar->setValue(feito);
    _progress_bar->setVisible(true);
}

bool TarvelinApp::ocupado_visivel() const {
    return _progress_bar && _progress_bar->isVisible();
}

// The button starts disabled, so an operation that wants to be stoppable has to ask for it here.
void TarvelinApp::permitir_parar(bool permitir) {
    if (_btn_stop)
        _btn_stop->setEnabled(permitir);
}

// The page's tab (and sub-tab) is the one of its nearest ancestor that a tab widget holds:
// pages sit inside scroll areas.
void TarvelinApp::mostrar_pagina(QWidget *pagina) {
    for (QWidget *w = pagina; w; w = w->parentWidget()) {
        // The sub-tabs are asked first at each step up. For a page in Extra Features the walk
        // meets its scroll area there, and both levels must be switched; asking only the main tabs
        // would find the whole group and leave the wrong sub-tab in front.
        if (_subtabs_extras) {
            const int i = _subtabs_extras->indexOf(w);
            if (i >= 0) {
                _tabs->setCurrentIndex(_indice_aba_funcoes_extras);
                _subtabs_extras->setCurrentIndex(i);
                return;
            }
        }
        if (_tabs) {
            const int i = _tabs->indexOf(w);
            if (i >= 0) {
                _tabs->setCurrentIndex(i);
                return;
            }
        }
    }
}

// Climbs the parents as mostrar_pagina does, but only reads. A page in a sub-tab is in front only
// when Extra Features is the current main tab and its own sub-tab is current too.
bool TarvelinApp::pagina_na_frente(const QWidget *pagina) const {
    for (const QWidget *w = pagina; w; w = w->parentWidget()) {
        if (_subtabs_extras && _subtabs_extras->indexOf(const_cast<QWidget *>(w)) >= 0)
            return _tabs->currentIndex() == _indice_aba_funcoes_extras && _subtabs_extras->currentWidget() == w;
        if (_tabs && _tabs->indexOf(const_cast<QWidget *>(w)) >= 0)
            return _tabs->currentWidget() == w;
    }
    // No ancestor is held by a tab widget, which is also the answer for a null page.
    return false;
}

// Neither helper captures anything, so they do not depend on this window still existing; the
// viewer's parent is handed in with each call.
AjudasBuscaExcluidos TarvelinApp::ajudas_busca_no_cofre() {
    AjudasBuscaExcluidos ajudas;
    ajudas.criar_tabela = [] {
        resultados::FormaTabela forma;
        forma.largura_de = 200;
        forma.largura_para = 200;
        forma.largura_data = 170;
        forma.altura_minima = 0;
        forma.somente_leitura = true;
        forma.selecao_estendida = false; // the view's own default
        return resultados::criar_tabela(forma);
    };
    ajudas.abrir_email = [](QWidget *pai, const FoundEmail &encontrado) { ::abrir_email_encontrado(pai, encontrado); };
    return ajudas;
}

// Must run once, before the window is shown. The callbacks capture this and read the member
// pointers when they are called, not when they are made, so a page can refer to one that is
// created further down. Where a callback could come before its target exists, it tests the pointer
// first.
void TarvelinApp::init_ui() {
    _central_widget = new QWidget(this);
    setCentralWidget(_central_widget);
    _main_layout = new QVBoxLayout(_central_widget);
    _main_layout->setSpacing(2);

    // Banner.
    auto *faixa_layout = new QHBoxLayout;
    _banner_frame = new QFrame;
    _banner_frame->setObjectName(QStringLiteral("bannerFrame"));
    _banner_frame->setStyleSheet(
        QStringLiteral("QFrame#bannerFrame { background-color: #000000; border-radius: 5px; }"));
    _banner_frame->setMinimumHeight(ALTURA_CABECALHO);
    auto *banner_layout = new QHBoxLayout(_banner_frame);
    banner_layout->setContentsMargins(0, 0, 14, 0);
    banner_layout->setSpacing(14);

    _banner_logo = new QLabel(_banner_frame);
    _banner_logo->setStyleSheet(QStringLiteral("background: transparent;"));
    const QString caminho_logo = resource_path(QStringLiteral("Tivore_cabecalho.png"));
    QPixmap logo;
    // A missing or unreadable file leaves the pixmap null; the label is then hidden and left out
    // of the layout, and the text takes the whole banner.
    if (QFileInfo::exists(caminho_logo))
        logo.load(caminho_logo);
    // The full-size picture is kept, because resizeEvent scales the logo anew from it for each
    // form.
    _logo_cabecalho = logo;
    if (!logo.isNull()) {
        _banner_logo->setPixmap(logo.scaledToHeight(ALTURA_CABECALHO, Qt::SmoothTransformation));
        banner_layout->addWidget(_banner_logo);
    } else {
        _banner_logo->hide();
    }

    _banner = new QLabel(TEXTO_CABECALHO, _banner_frame);
    _banner->setTextFormat(Qt::RichText);
    _banner->setWordWrap(true);
    _banner->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _banner->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: #ffffff; padding: 8px; "
                                          "font-size: 20px; font-weight: bold; }"));
    banner_layout->addWidget(_banner, 1);
    faixa_layout->addWidget(_banner_frame, 1);
    _main_layout->addLayout(faixa_layout);

    // Tabs.
    _tabs = new QTabWidget;
    _tabs->setStyleSheet(ESTILO_ABAS);
    _tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _tabs->setMinimumHeight(315);

    // The organisation widget exists before the pages that ask it for the active profile.
    _tab_organizacao = new AbaOrganizacao;
    // Mail changed by the organisation widget makes exported results out of date. The export page
    // does not exist yet at this point, hence the test inside.
    connect(_tab_organizacao, &AbaOrganizacao::correio_alterado, this, [this](const QString &motivo) {
        if (_pagina_exportar)
            _pagina_exportar->marcar_resultados_desatualizados(motivo);
    });

    // Make Backup, Import Backup, Open Backup and their copy: what they ask of the others.
    _copia_na_janela =
        new CopiaNaJanela(*this, this,
                          {[this] {
                               if (_pagina_agendamento)
                                   _pagina_agendamento->_fechar_aviso_backup_agendado();
                           },
                           [this](bool respeitar_escolha_manual) {
                               if (_pagina_reduzir)
                                   _pagina_reduzir->_atualizar_sugestao_backup_reduzir(respeitar_escolha_manual);
                           },
                           [this](const QString &ativo, const QString &backup) {
                               if (_tab_organizacao)
                                   _tab_organizacao->iniciar_fluxo_emagrecer_perfil(ativo, backup);
                           }});
    _pagina_backup = new PaginaBackup(*this, *_copia_na_janela, {[this] {
        if (_pagina_agendamento)
            _pagina_agendamento->_abrir_aba_backup_automatico();
    }});
    _pagina_importacao = new PaginaImportacao(*this, *_copia_na_janela);
    _pagina_abrir_backup = new PaginaAbrirBackup(*this);
    // A finished copy is passed straight from the shared copy object to the Open Backup page, so
    // it does not matter which page started it.
    connect(_copia_na_janela, &CopiaNaJanela::copia_feita, _pagina_abrir_backup,
            &PaginaAbrirBackup::mostrar_copia_nova);
    // Find Emails: what it asks of the others; its results open in the viewer.
    _pagina_busca = new PaginaBusca(
        *this, *perfil_em_uso(),
        {
            .extracao_anexos_em_curso =
                [this] { return _pagina_exportar && worker_running(_pagina_exportar->attachment_worker()); },
            .limpar_resultados_desatualizados =
                [this] {
                    if (_pagina_exportar)
                        _pagina_exportar->_limpar_resultados_desatualizados();
                },
            .resumo_exportar = [this] { return _pagina_exportar ? _pagina_exportar->lbl_resumo_exportar() : nullptr; },
            .procurando_perfil = [this] { _pagina_backup->mostrar_procurando_perfil(); },
            .busca_perfil_terminou = [this] { _pagina_backup->parar_piscar(); },
            .perfil_encontrado = [this](const QString &caminho) { _pagina_backup->mostrar_perfil_encontrado(caminho); },
            .perfil_nao_encontrado = [this] { _pagina_backup->mostrar_perfil_nao_encontrado(); },
            .perfis_recentes_pasta_padrao =
                [this](double minutos) { return buscar_perfis_recentes_pasta_padrao(minutos); },
        });
    connect(_pagina_busca, &PaginaBusca::email_para_abrir, this,
            [this](const FoundEmail &encontrado) { ::abrir_email_encontrado(this, encontrado); });
    connect(_pagina_busca, &PaginaBusca::perfil_recente_encontrado, this, [this](const QString &caminho) {
        // Only a blank field is filled, so a path the user already entered in Reduce is kept. The
        // backup suggestion is refreshed afterwards because it is to follow the new path.
        if (_pagina_reduzir && _pagina_reduzir->txt_reduzir_ativo()->text().trimmed().isEmpty()) {
            _pagina_reduzir->txt_reduzir_ativo()->setText(caminho);
            _pagina_reduzir->_atualizar_sugestao_backup_reduzir();
        }
    });
    connect(_pagina_busca, &PaginaBusca::perfis_atualizados, this, [this] {
        if (_pagina_agendamento)
            _pagina_agendamento->_atualizar_combo_perfis_agendamento();
    });
    // Duplicate Emails: what it asks of the others. Its profile picker (and the Size Analysis one) works
    // over the Find Emails page's profile table; a removal tells the Recovery page and the export
    // what it changed.
    const auto perfis_da_busca = [this] {
        PerfisDaBusca p;
        p.tabela_perfis = [this] { return _pagina_busca->table_profiles(); };
        p.entregar_perfis_expandidos = [this](const QList<PerfilEncontrado> &perfis) {
            // The search button's enabled state and the bar's visibility are noted before the
            // profiles are handed over and put back after, so a search made from another page
            // leaves both as it found them.
            const bool botao = _pagina_busca->btn_expand_search()->isEnabled();
            const bool barra = _progress_bar->isVisible();
            _pagina_busca->on_expanded_profiles_found(perfis);
            _pagina_busca->btn_expand_search()->setEnabled(botao);
            _progress_bar->setVisible(barra);
        };
        return p;
    };
    _pagina_duplicatas = new PaginaDuplicatas(*this, *perfil_em_uso(), perfis_da_busca());
    // Recovery is built further down; the pointer is read only when the signal arrives.
    connect(_pagina_duplicatas, &PaginaDuplicatas::cofre_alterado, this,
            [this] { _pagina_recuperacao->_rec_atualizar_tela(); });
    connect(_pagina_duplicatas, &PaginaDuplicatas::correio_alterado, this,
            [this](const QString &motivo) { _pagina_exportar->marcar_resultados_desatualizados(motivo); });
    // Automatic Backup: what it asks of the others (the copy of the backup pages, the Find Emails profile table).
    {
        PedidosPaginaAgendamento pedidos;
        pedidos.copia_em_andamento = [this] { return _copia_na_janela->copia_em_andamento(); };
        // Make Backup and Import Backup are locked together, since both run on the same copy
        // object as the scheduled copy.
        pedidos.travar_botoes_copia = [this](bool travar) {
            _pagina_backup->btn_start_backup()->setEnabled(!travar);
            _pagina_importacao->btn_start_import()->setEnabled(!travar);
        };
        pedidos.iniciar_copia = [this](const QString &origem, const QString &alvo) {
            _copia_na_janela->preparar_copia(QStringLiteral("backup"), origem, alvo);
            // The transfer dialog is cleared between preparing and starting, so the worker starts
            // with none attached to it.
            _copia_na_janela->set_transfer_dialog(nullptr);
            _copia_na_janela->iniciar_copy_worker(origem, alvo);
        };
        // False means no copy was running. True means only that the stop was requested: the worker
        // may still be finishing, and nothing here waits for it.
        pedidos.parar_copia = [this] {
            WorkerThread *copia = _copia_na_janela->worker();
            if (!worker_running(copia))
                return false;
            copia->stop();
            return true;
        };
        pedidos.tabela_perfis = [this] { return _pagina_busca->table_profiles(); };
        pedidos.botao_busca_ampliada = [this] { return _pagina_busca->btn_expand_search(); };
        pedidos.perfis_encontrados = [this](const QList<PerfilEncontrado> &perfis) {
            _pagina_busca->on_expanded_profiles_found(perfis);
        };
        _pagina_agendamento = new PaginaAgendamento(*this, std::move(pedidos));
    }
    // Size Analysis: what it asks of the others (only the profile table, as above).
    _pagina_dashboard = new PaginaDashboard(*this, *perfil_em_uso(), perfis_da_busca());
    // Export Results: what it asks of the others.
    BuscaParaExportar busca_para_exportar;
    busca_para_exportar.resultados = [this] { return _pagina_busca->found_emails_store(); };
    busca_para_exportar.linhas_selecionadas = [this] {
        return resultados::linhas_selecionadas(_pagina_busca->table_emails());
    };
    busca_para_exportar.habilitar_busca = [this](bool sim) {
        _pagina_busca->btn_start_email_search()->setEnabled(sim);
    };
    busca_para_exportar.mostrar_busca = [this] { _tabs->setCurrentIndex(_indice_aba_busca); };
    // The two footer buttons do not exist yet at this point, so the export page must not call this
    // before init_ui has built the footer.
    busca_para_exportar.habilitar_extracao = [this](bool sim) {
        _btn_extract_attachments->setEnabled(sim);
        _btn_extract_attachments_selecionados->setEnabled(sim);
    };
    _pagina_exportar = new PaginaExportar(*this, *perfil_em_uso(), std::move(busca_para_exportar));
    // Recovery: what it asks of the others.
    {
        AjudasRecuperacao ajudas;
        ajudas.mostrar_busca = [this] { _tabs->setCurrentIndex(_indice_aba_busca); };
        ajudas.busca_no_cofre = ajudas_busca_no_cofre();
        _pagina_recuperacao = new PaginaRecuperacao(*this, *perfil_em_uso(), std::move(ajudas));
    }
    // Reduce: what it asks of the others. It reads the Make Backup page's source field when built, so it comes
    // after that page.
    {
        AjudasReduzir ajudas;
        ajudas.copia_em_andamento = [this] { return _copia_na_janela->copia_em_andamento(); };
        ajudas.txt_source = [this] { return _pagina_backup->txt_source()->text(); };
        ajudas.iniciar_fluxo_emagrecer_perfil = [this](const QString &caminho_ativo, const QString &caminho_backup) {
            _tab_organizacao->iniciar_fluxo_emagrecer_perfil(caminho_ativo, caminho_backup);
        };
        _pagina_reduzir = new PaginaReduzir(*this, std::move(ajudas));
        // Connected while the main tabs are still empty. Qt makes the first tab added current and
        // signals it, so this slot already runs once, with index 0, during init_ui and before the
        // Reduce tab has its index.
        connect(_tabs, &QTabWidget::currentChanged, _pagina_reduzir,
                [this](int indice) { _pagina_reduzir->_reduzir_ao_mudar_aba_principal(indice); });
    }
    // Support: asks nothing of the others.
    _pagina_suporte = new PaginaSuporte(*this);
    // Missing?: the search page's profile table and folder picker, the recent profile of
    // profiles.ini; its results open in the viewer.
    {
        VizinhosSumiu vizinhos;
        vizinhos.tabela_perfis = [this] { return _pagina_busca->table_profiles(); };
        vizinhos.buscar_perfil_recente_via_ini = [this](double horas) { return buscar_perfil_recente_via_ini(horas); };
        vizinhos.perguntar_alvos_da_pasta = [this](const QString &perfil) {
            return perguntar_alvos_da_pasta(this, perfil_em_uso(), perfil);
        };
        _pagina_sumiu = new PaginaSumiu(*this, *perfil_em_uso(), std::move(vizinhos));
        connect(_pagina_sumiu, &PaginaSumiu::abrir_email_pedido, this,
                [this](const FoundEmail &encontrado) { ::abrir_email_encontrado(this, encontrado); });
    }

    // The pages wrapped here can be taller than their tab. Make Backup, Import Backup and Open
    // Backup are added to the tabs directly, without a scroll area.
    QScrollArea *rolagem_organizacao = rolagem(_tab_organizacao);
    QScrollArea *rolagem_busca = rolagem(_pagina_busca);
    QScrollArea *rolagem_duplicatas = rolagem(_pagina_duplicatas);
    QScrollArea *rolagem_agendamento = rolagem(_pagina_agendamento);
    QScrollArea *rolagem_dashboard = rolagem(_pagina_dashboard);
    QScrollArea *rolagem_exportar = rolagem(_pagina_exportar);
    QScrollArea *rolagem_recuperacao = rolagem(_pagina_recuperacao);
    QScrollArea *rolagem_suporte = rolagem(_pagina_suporte);
    QScrollArea *rolagem_sumiu = rolagem(_pagina_sumiu);
    QScrollArea *rolagem_reduzir = rolagem(_pagina_reduzir);

    _subtabs_extras = new QTabWidget;
    // The indices come from addTab, so these lines can be reordered freely. Inserting or removing
    // a tab later would leave the stored numbers pointing at the wrong one.
    _indice_subaba_agendamento = _subtabs_extras->addTab(rolagem_agendamento, QStringLiteral("📅 Automatic Backup"));
    _subtabs_extras->addTab(rolagem_duplicatas, QStringLiteral("🧬 Duplicate Emails"));
    _subtabs_extras->addTab(rolagem_dashboard, QStringLiteral("📏 Size Analysis"));
    _indice_subaba_exportar = _subtabs_extras->addTab(rolagem_exportar, QStringLiteral("📄 Export Results"));
    _indice_subaba_recuperacao = _subtabs_extras->addTab(rolagem_recuperacao, QStringLiteral("🛟 Recovery"));
    _indice_subaba_suporte = _subtabs_extras->addTab(rolagem_suporte, QStringLiteral("🎧 Support"));
    _indice_subaba_sumiu = _subtabs_extras->addTab(rolagem_sumiu, QStringLiteral("🔎 Missing?"));

    // Connected after the sub-tabs are added, so making the first one current does not set it off
    // while the window is being built.
    connect(_subtabs_extras, &QTabWidget::currentChanged, this, [this](int indice) {
        if (indice == _indice_subaba_sumiu)
            _pagina_sumiu->_sumiu_ao_mudar_subaba();
    });
    // Unlike the connection above, this one precedes the adding of its tabs, so the Missing? page
    // gets one call with index 0 during building.
    connect(_tabs, &QTabWidget::currentChanged, this,
            [this](int indice) { _pagina_sumiu->_sumiu_ao_mudar_aba_principal(indice); });

    _tabs->addTab(_pagina_backup, QStringLiteral("📁 Make Backup"));
    _tabs->addTab(_pagina_importacao, QStringLiteral("📥 Import Backup"));
    _indice_aba_busca = _tabs->addTab(rolagem_busca, QStringLiteral("🔍 Find Emails"));
    _tabs->addTab(rolagem_organizacao, QStringLiteral("🗂️ Organization"));
    _indice_aba_funcoes_extras = _tabs->addTab(_subtabs_extras, QStringLiteral("🧩 Extra Features"));
    _indice_aba_reduzir = _tabs->addTab(rolagem_reduzir, QStringLiteral("🗜️ Reduce"));
    _indice_aba_abrir_backup = _tabs->addTab(_pagina_abrir_backup, QStringLiteral("📂 Open Backup"));
    // The pages and the log share the height: the log starts small and gives way to the pages,
    // and the user can drag the line between them.
    _divisor_log = new QSplitter(Qt::Vertical);
    // Without this, dragging the line to an end would fold the pages or the lower half away
    // completely.
    _divisor_log->setChildrenCollapsible(false);
    _divisor_log->addWidget(_tabs);
    auto *parte_de_baixo = new QWidget;
    auto *layout_de_baixo = new QVBoxLayout(parte_de_baixo);
    layout_de_baixo->setContentsMargins(0, 0, 0, 0);
    layout_de_baixo->setSpacing(2);
    _divisor_log->addWidget(parte_de_baixo);
    // Extra height from enlarging the window goes to the pages; the lower half, with factor 0,
    // keeps its size.
    _divisor_log->setStretchFactor(0, 1);
    _divisor_log->setStretchFactor(1, 0);
    _main_layout->addWidget(_divisor_log, 1);

    // Footer.
    auto *stop_layout = new QHBoxLayout;
    const QString estilo_verde =
        QStringLiteral("background-color: #27ae60; color: white; font-weight: bold; padding: 6px;");
    const QString estilo_azul =
        QStringLiteral("background-color: #2980b9; color: white; font-weight: bold; padding: 6px;");
    const QString estilo_vermelho =
        QStringLiteral("background-color: #c0392b; color: white; font-weight: bold; padding: 6px;");
    // The two extraction buttons call the same method and differ only in the argument: false takes
    // all found emails, true only the selected ones.
    _btn_extract_attachments = new QPushButton(QStringLiteral("📎 Extract Attachments from ALL Found"));
    _btn_extract_attachments->setStyleSheet(estilo_verde);
    connect(_btn_extract_attachments, &QPushButton::clicked, this,
            [this] { _pagina_exportar->extract_attachments_from_results(false); });
    _btn_extract_attachments_selecionados = new QPushButton(QStringLiteral("📎 Extract Attachments from Selected Only"));
    _btn_extract_attachments_selecionados->setStyleSheet(estilo_azul);
    connect(_btn_extract_attachments_selecionados, &QPushButton::clicked, this,
            [this] { _pagina_exportar->extract_attachments_from_results(true); });
    _btn_ir_para_exportar = new QPushButton(QStringLiteral("📄 Export Results"));
    _btn_ir_para_exportar->setStyleSheet(estilo_vermelho);
    connect(_btn_ir_para_exportar, &QPushButton::clicked, this,
            [this] { _pagina_exportar->_abrir_aba_exportar_resultados(); });
    _btn_exibir_caminho = new QPushButton(QStringLiteral("Show Full Path"));
    _btn_exibir_caminho->setStyleSheet(estilo_vermelho);
    connect(_btn_exibir_caminho, &QPushButton::clicked, this,
            [this] { _pagina_busca->exibir_caminho_email_selecionado(); });
    _btn_limpar_busca = new QPushButton(QStringLiteral("Clear"));
    _btn_limpar_busca->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #000000; color: white; font-weight: bold; "
                       "padding: 6px 18px; border-radius: 4px; }"
                       "QPushButton:hover { background-color: #95a5a6; }"));
    connect(_btn_limpar_busca, &QPushButton::clicked, this, [this] { _pagina_busca->limpar_busca_emails(); });
    _btn_stop = new QPushButton(QStringLiteral("STOP OPERATION"));
    _btn_stop->setStyleSheet(QStringLiteral("QPushButton { background-color: #c0392b; color: white; font-weight: bold; "
                                            "padding: 6px 25px; border-radius: 4px; }"
                                            "QPushButton:hover { background-color: #e74c3c; }"
                                            "QPushButton:disabled { background-color: #bdc3c7; color: #7f8c8d; }"));
    connect(_btn_stop, &QPushButton::clicked, this, [this] { stop_operation(); });
    // permitir_parar is what turns it on.
    _btn_stop->setEnabled(false);
    stop_layout->addWidget(_btn_extract_attachments);
    stop_layout->addWidget(_btn_extract_attachments_selecionados);
    stop_layout->addWidget(_btn_ir_para_exportar);
    stop_layout->addWidget(_btn_exibir_caminho);
    stop_layout->addStretch();
    stop_layout->addWidget(_btn_limpar_busca);
    stop_layout->addWidget(_btn_stop);
    // Where one row is wider than the window, "Clear" and "STOP OPERATION" go to a second row beneath.
    _rodape_primeira_linha = stop_layout;
    // Empty but for the stretch that pushes buttons to the right; _arrumar_rodape moves "Clear"
    // and "STOP OPERATION" between the two rows.
    _rodape_segunda_linha = new QHBoxLayout;
    _rodape_segunda_linha->addStretch();
    auto *rodape = new QVBoxLayout;
    rodape->setSpacing(2);
    rodape->addLayout(stop_layout);
    rodape->addLayout(_rodape_segunda_linha);
    layout_de_baixo->addLayout(rodape);
    // A footer button never makes the window wider than the screen: on a very narrow one its text is cut.
    for (QPushButton *b : {_btn_extract_attachments, _btn_extract_attachments_selecionados, _btn_ir_para_exportar,
                           _btn_exibir_caminho, _btn_limpar_busca, _btn_stop})
        b->setMinimumWidth(40);

    connect(_tabs, &QTabWidget::currentChanged, this, &TarvelinApp::atualizar_visibilidade_botoes_anexo);
    // The tabs were added before the connection above, so their first signal has passed; this call
    // sets the buttons for the tab now in front.
    atualizar_visibilidade_botoes_anexo(_tabs->currentIndex());
    connect(_tabs, &QTabWidget::currentChanged, this, [this](int i) { _atualizar_visibilidade_rodape_operacoes(i); });
    // Recovery is a sub-tab, so it can come to the front by a change at either level; both tab
    // widgets therefore lead to the same method.
    connect(_subtabs_extras, &QTabWidget::currentChanged, this,
            [this](int i) { _atualizar_visibilidade_rodape_operacoes(i); });

    _progress_bar = new QProgressBar;
    // Starts in the busy form, as mostrar_ocupado(true) would set it, but hidden.
    _progress_bar->setRange(0, 0);
    _progress_bar->hide();
    layout_de_baixo->addWidget(_progress_bar);

    _log_area = new AreaLog;
    _log_area->setReadOnly(true);
    _log_area->setMinimumHeight(ALTURA_MINIMA_LOG);
    _log_area->setStyleSheet(QStringLiteral("font-size: 13px;"));
    layout_de_baixo->addWidget(_log_area, 1);
    // The sum goes far past the real height and Qt fits the sizes to what there is: 10000 against
    // 90 leaves the pages nearly everything, while its minimum height holds up the lower half.
    _divisor_log->setSizes({10000, ALTURA_INICIAL_LOG});

    _atualizar_visibilidade_rodape_operacoes();

    // How wide each tab bar is with the design's rules, to know where they fit.
    _tabs->tabBar()->ensurePolished();
    _subtabs_extras->tabBar()->ensurePolished();
    // Measured once, while the normal rules are in force. resizeEvent compares against these
    // stored widths, because after a switch to the compact rules the bar would report its compact
    // width and the choice could flip back and forth.
    _largura_abas_desenho = _tabs->tabBar()->sizeHint().width();
    _largura_subabas_desenho = _subtabs_extras->tabBar()->sizeHint().width();
}

// Relies on what init_ui created. Qt holds back the resize event of a window not yet shown, so the
// resize in the constructor does not arrive here too early. The footer and tab bars are checked at
// each resize; the part after the early return runs only when the form changes.
void TarvelinApp::resizeEvent(QResizeEvent *evento) {
    QMainWindow::resizeEvent(evento);
    _arrumar_rodape();
    // Each tab bar keeps the design's rules where they fit the window's width and height.
    const bool compacto = height() < ALTURA_JANELA_COMPACTA;
    const int largura = width() - 24;
    // Low height or lack of width is enough for compact tabs. Example: at 1000 x 960 the window is
    // not compact, but a tab bar needing 1100 exceeds 1000 - 24 = 976, so only the tabs change
    // while banner and margins stay normal.
    const bool abas_compactas = compacto || _largura_abas_desenho > largura;
    // The sub-tabs follow the main tabs into the compact form, and can also take it alone when
    // only they are too wide.
    const bool subabas_compactas = abas_compactas || _largura_subabas_desenho > largura;
    const QString estilo_abas = abas_compactas ? ESTILO_ABAS_COMPACTO : ESTILO_ABAS;
    // Setting a style sheet makes Qt restyle and lay out the widget again, so it is done only when
    // the text differs.
    if (_tabs->styleSheet() != estilo_abas)
        _tabs->setStyleSheet(estilo_abas);
    // With no sheet of its own the sub-tab bar simply uses the rules set on _tabs, which contains
    // it; the compact sheet overrides just the padding.
    const QString estilo_subabas = subabas_compactas ? ESTILO_SUBABAS_COMPACTO : QString();
    if (_subtabs_extras->styleSheet() != estilo_subabas)
        _subtabs_extras->setStyleSheet(estilo_subabas);
    // On a short screen (a laptop's 768 pixels) the log starts small, once the splitter has its sizes (the
    // user can still drag it taller).
    const QList<int> tamanhos = _divisor_log->sizes();
    // Done once per window: the flag keeps later resizes from undoing a height the user dragged.
    // It waits while Recovery hides the log. Example: sizes of 400 and 200 become 520 and 80, the
    // same sum. Before the splitter has sizes, value(1) gives 0 and the test fails.
    if (compacto && !_log_compactado && !_log_area->isHidden() && tamanhos.value(1) > ALTURA_MINIMA_LOG + 20) {
        _log_compactado = true;
        _divisor_log->setSizes(
            {tamanhos.value(0) + tamanhos.value(1) - ALTURA_MINIMA_LOG - 20, ALTURA_MINIMA_LOG + 20});
    }
    // The form last applied is kept as a property on the banner. On the first resize it is not
    // set, which toBool() also reads as false; without isValid() a normal-sized window would skip
    // its first pass.
    if (_banner_frame->property("compacto").toBool() == compacto && _banner_frame->property("compacto").isValid())
        return;
    _banner_frame->setProperty("compacto", compacto);
    // There the margins are slimmer, the pages take their compact forms and the banner keeps to one slim line.
    if (!_margens_janela)
        _margens_janela = _main_layout->contentsMargins();
    // The original margins were stored before the first overwrite, so growing back to 950 or more
    // restores exactly those.
    _main_layout->setContentsMargins(compacto ? QMargins(4, 4, 4, 4) : *_margens_janela);
    // A negative width means "not noted yet"; like the margins, it must be read before the compact
    // value replaces it.
    if (_largura_divisor_desenho < 0)
        _largura_divisor_desenho = _divisor_log->handleWidth();
    _divisor_log->setHandleWidth(compacto ? 3 : _largura_divisor_desenho);
    // The search goes through all levels of children, so it also reaches pages inside scroll areas
    // and sub-tabs.
    for (Pagina *pagina : findChildren<Pagina *>())
        pagina->usar_forma_compacta(compacto);
    const int altura = compacto ? ALTURA_CABECALHO_COMPACTO : ALTURA_CABECALHO;
    _banner_frame->setMinimumHeight(altura);
    // The compact banner is held at exactly 30 pixels; in the normal form only the minimum counts
    // and the upper limit is lifted.
    _banner_frame->setMaximumHeight(compacto ? altura : QWIDGETSIZE_MAX);
    // Scaled from the stored original, not from the picture on show, so switching forms repeatedly
    // does not blur it.
    if (!_logo_cabecalho.isNull())
        _banner_logo->setPixmap(_logo_cabecalho.scaledToHeight(altura, Qt::SmoothTransformation));
    // The same words, with a space in place of the line break, so that they can fit on a single
    // line.
    _banner->setText(compacto ? QStringLiteral("<b>Hello! I'm here to help you organize your Emails.</b> "
                                               "Browse the tabs below and have a great time working!")
                              : TEXTO_CABECALHO);
    _banner->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: #ffffff; padding: %1px; "
                                          "font-size: %2px; font-weight: bold; }")
                               .arg(compacto ? 2 : 8)
                               .arg(compacto ? 14 : 20));
}

// These five buttons act on search results, so they show only on Find Emails. "STOP OPERATION" is
// left out on purpose of the list and stays on every tab.
void TarvelinApp::atualizar_visibilidade_botoes_anexo(int indice_aba_atual) {
    const bool mostrar = indice_aba_atual == _indice_aba_busca;
    for (QPushButton *b : {_btn_extract_attachments, _btn_extract_attachments_selecionados, _btn_ir_para_exportar,
                           _btn_exibir_caminho, _btn_limpar_busca})
        b->setVisible(mostrar);
    // The width the footer needs depends on which buttons are shown, so the rows are worked out
    // again.
    _arrumar_rodape();
}

// Chooses between one and two footer rows, moves two buttons if the choice changed, and then
// shifts the splitter line by one row's height. It runs on resizes and on changes of the visible
// buttons.
void TarvelinApp::_arrumar_rodape() {
    if (!_rodape_primeira_linha || !_central_widget)
        return;
    // The footer's width in one row, with the buttons shown now.
    int largura = 0;
    int visiveis = 0;
    for (QPushButton *b : {_btn_extract_attachments, _btn_extract_attachments_selecionados, _btn_ir_para_exportar,
                           _btn_exibir_caminho, _btn_limpar_busca, _btn_stop}) {
        // isHidden() tells only whether the button itself was hidden. isVisible() would be false
        // for all of them until the window is shown, and the width would come out as 0.
        if (b->isHidden())
            continue;
        largura += b->sizeHint().width();
        ++visiveis;
    }
    // Gaps lie between buttons, so six buttons have five. Example: hints adding up to 900 with a
    // spacing of 6 need 900 + 30 + 20 = 950. The inner max guards against a negative spacing, the
    // outer one against no visible button.
    largura += std::max(0, visiveis - 1) * std::max(0, _rodape_primeira_linha->spacing()) + 20;
    const QMargins m = _main_layout->contentsMargins();
    const bool duas_linhas = largura > _central_widget->width() - m.left() - m.right();
    QHBoxLayout *de = duas_linhas ? _rodape_primeira_linha : _rodape_segunda_linha;
    QHBoxLayout *para = duas_linhas ? _rodape_segunda_linha : _rodape_primeira_linha;
    // The two buttons travel together, so the place of one tells for both. If it is not in the row
    // to be emptied, the layout is already right, and the sizes below must not be shifted a second
    // time.
    if (de->indexOf(_btn_stop) < 0)
        return;
    // Each is appended at the end, "Clear" first, which keeps their order and leaves them to the
    // right of either row's stretch.
    for (QPushButton *b : {_btn_limpar_busca, _btn_stop}) {
        de->removeWidget(b);
        para->addWidget(b);
    }
    // The second row's height comes from the pages above, and goes back to them: the log keeps its own.
    const int linha = std::max(_btn_limpar_busca->sizeHint().height(), _btn_stop->sizeHint().height()) + 2;
    // Example: with a row of 32, sizes of 600 and 150 become 568 and 182 when the second row
    // appears, and return to 600 and 150 when it goes.
    const int diferenca = duas_linhas ? linha : -linha;
    const QList<int> tamanhos = _divisor_log->sizes();
    // Neither part may end at zero or below; this also skips the shift while the splitter has no
    // real sizes yet.
    if (tamanhos.size() == 2 && tamanhos.value(0) > diferenca && tamanhos.value(1) + diferenca > 0)
        _divisor_log->setSizes({tamanhos.value(0) - diferenca, tamanhos.value(1) + diferenca});
}

// The index is ignored because it may come from either tab widget; both current indices are read
// afresh instead.
void TarvelinApp::_atualizar_visibilidade_rodape_operacoes(int /*_indice*/) {
    const bool na_recuperacao = _tabs->currentIndex() == _indice_aba_funcoes_extras &&
                                _subtabs_extras->currentIndex() == _indice_subaba_recuperacao;
    // Where the log hides, the footer keeps only its own height; the pages get the rest back.
    const QList<int> tamanhos = _divisor_log->sizes();
    // Acts only when the log's state has to change. A repeated call in Recovery would otherwise
    // store the sizes of the already shrunken lower half and lose the real ones.
    if (na_recuperacao && !_log_area->isHidden()) {
        _tamanhos_divisor_log = tamanhos;
        _log_area->setVisible(false);
        QWidget *baixo = _divisor_log->widget(1);
        // Read after the log is hidden, so it no longer counts the log. Example: sizes of 600 and
        // 150 with a footer of 40 become 710 and 40.
        const int rodape = baixo->minimumSizeHint().height();
        baixo->setMinimumHeight(0);
        _divisor_log->setSizes({tamanhos.value(0) + tamanhos.value(1) - rodape, rodape});
    } else if (!na_recuperacao && _log_area->isHidden()) {
        _log_area->setVisible(true);
        // Puts back the heights from before Recovery, including any the user had dragged. Without
        // stored sizes the splitter keeps those it has.
        if (_tamanhos_divisor_log.size() == 2)
            _divisor_log->setSizes(_tamanhos_divisor_log);
    }
}

// Pages are asked one after another, and the first that answers true ends the click. The copy is
// asked only when all five have answered false.
void TarvelinApp::stop_operation() {
    // One click stops at most one operation, in this order of precedence: Missing?, the email
    // search, the attachment extraction, the duplicate search, the size analysis, the copy.
    for (Pagina *pagina : std::initializer_list<Pagina *>{_pagina_sumiu, _pagina_busca, _pagina_exportar,
                                                          _pagina_duplicatas, _pagina_dashboard})
        if (pagina && pagina->parar_operacao())
            return;
    if (_copia_na_janela)
        _copia_na_janela->parar_operacao();
}

void TarvelinApp::_mostrar_aviso_atualizacao(const QVariantMap &dados) {
    dialogos::CaixaPersonalizada caixa;
    caixa.parent = this;
    caixa.icone = QMessageBox::Information;
    caixa.titulo = QStringLiteral("Update available");
    caixa.texto = texto_aviso_atualizacao(dados);
    caixa.formato = Qt::PlainText; // the text comes from the network
    caixa.botoes = {{QStringLiteral("Download update"), QMessageBox::AcceptRole},
                    {QStringLiteral("Later"), QMessageBox::RejectRole}};
    // 0 is the position of "Download update" in the button list, so reordering the buttons would
    // change what this test means.
    if (dialogos::caixa_personalizada(caixa) != 0)
        return;
    const QString pagina = pagina_download(dados);
    // Without a page address the dialog simply closes.
    if (!pagina.isEmpty())
        platform::open_url(QUrl(pagina));
}

// Works in three passes: gather every thread once, ask all running ones to stop, then wait for
// them within one shared time limit. Returns false if at least one was still running at the end.
// It blocks the calling thread while it waits.
bool TarvelinApp::parar_workers_e_esperar(int limite_ms) {
    QList<QThread *> threads;
    QList<WorkerThread *> trabalhos;
    // The copy object is not a Pagina, so the search through the pages would miss its workers.
    if (_copia_na_janela)
        trabalhos << _copia_na_janela->trabalhos();
    for (Pagina *pagina : findChildren<Pagina *>())
        trabalhos << pagina->trabalhos();
    // Pages may report null entries or a worker that is already listed; each thread is kept once.
    for (WorkerThread *w : std::as_const(trabalhos))
        if (w && !threads.contains(w))
            threads << w;
    // The checker has no parent, so the search below would not find it.
    if (_verificador_atualizacao && !threads.contains(_verificador_atualizacao))
        threads << _verificador_atualizacao;
    // Catches threads owned by the window or its children that no page reported.
    for (QThread *t : findChildren<QThread *>())
        if (!threads.contains(t))
            threads << t;

    // All are asked before any is waited for, so they wind down at the same time instead of one
    // after another.
    for (QThread *t : threads) {
        if (!t->isRunning())
            continue;
        if (auto *w = dynamic_cast<WorkerThread *>(t))
            w->stop();
        // Every running thread gets this, also those that are not WorkerThreads and have no stop()
        // to call here.
        t->requestInterruption();
    }
    // One deadline for all, not a limit for each: with 5000 ms, a first thread that takes 3000
    // leaves 2000 for the rest. Once it has passed, wait() returns at once for those still
    // running.
    const QDeadlineTimer prazo(limite_ms);
    bool todos_pararam = true;
    for (QThread *t : threads) {
        if (t->isRunning() && !t->wait(prazo)) {
            // The parents are climbed up to this window; only a thread found to belong to it is
            // released. Qt deletes children with their parent, which would otherwise destroy the
            // thread while it runs.
            todos_pararam = false;
            // Never destroyed while running: take it out of the window's (or its pages') ownership.
            for (const QObject *dono = t->parent(); dono; dono = dono->parent()) {
                if (dono == this) {
                    t->setParent(nullptr);
                    break;
                }
            }
            // Cleared so that the destructor does not look at or delete a checker that is still
            // running.
            if (t == _verificador_atualizacao)
                _verificador_atualizacao = nullptr;
        }
    }
    return todos_pararam;
}
