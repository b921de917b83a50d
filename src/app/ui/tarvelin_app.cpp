#include "app/ui/tarvelin_app.h"

#include "app/atualizacao.h"
#include "app/caminhos.h"
#include "app/ui/boas_vindas.h"
#include "backup/ui/cleaning_dialog.h"
#include "base/ui/aparencia_desabilitada.h"
#include "base/ui/cabe_na_tela.h"
#include "base/ui/caixas.h"
#include "base/ui/clique_inteiro.h"
#include "base/ui/dialogos.h"
#include "base/ui/geometria_janela.h"
#include "base/ui/transferindo_dialog.h"
#include "base/worker_thread.h"
#include "organiser/ui/aba_organizacao.h"
#include "platform/desktop.h"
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

namespace {

const QString TEXTO_CABECALHO = QStringLiteral("<b>Hello! I'm here to help you organize your Emails.</b><br>"
                                               "Browse the tabs below and have a great time working!");
constexpr int ALTURA_CABECALHO = 70;
constexpr int ALTURA_CABECALHO_COMPACTO = 40;
constexpr int ALTURA_JANELA_COMPACTA = 850;
constexpr int ALTURA_MINIMA_LOG = 60;
constexpr int ALTURA_INICIAL_LOG = 90;

QScrollArea *rolagem(QWidget *conteudo) {
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(conteudo);
    return area;
}

} // namespace

QRect geometria_dentro_da_tela(const QRect &desejada, const QRect &disponivel) {
    if (!disponivel.isValid())
        return desejada;
    QRect r(desejada.topLeft(), desejada.size().boundedTo(disponivel.size()));
    r.moveLeft(std::clamp(r.left(), disponivel.left(), disponivel.right() - r.width() + 1));
    r.moveTop(std::clamp(r.top(), disponivel.top(), disponivel.bottom() - r.height() + 1));
    return r;
}

TarvelinApp::TarvelinApp(const OpcoesTarvelinApp &opcoes, QWidget *parent) : QMainWindow(parent), _opcoes(opcoes) {
    setWindowTitle(QStringLiteral("Tivoré Tool"));
    aparencia::instalar_aparencia_desabilitada();
    clique_inteiro::instalar();
    cabe_na_tela::instalar();
    resize(1320, 950);
    move(500, 0);
    const QScreen *tela = QGuiApplication::screenAt(QPoint(500, 0));
    if (!tela)
        tela = QGuiApplication::primaryScreen();
    if (tela)
        setGeometry(geometria_dentro_da_tela(geometry(), tela->availableGeometry()));

    // Worker, picker and dialog slots start empty (their initialisers); the layout comes next.
    init_ui();

    const QString url = _opcoes.url_versao_json.isEmpty() ? URL_VERSAO_JSON : _opcoes.url_versao_json;
    verificador_atualizacao = new VerificadorAtualizacao(url, _opcoes.timeout_atualizacao_ms);
    connect(verificador_atualizacao, &VerificadorAtualizacao::atualizacao_disponivel, this,
            &TarvelinApp::_mostrar_aviso_atualizacao);
    if (_opcoes.verificar_atualizacao && !url.trimmed().isEmpty())
        verificador_atualizacao->start();

    if (_opcoes.mostrar_boas_vindas) {
        WelcomeDialog boas_vindas(this);
        boas_vindas.exec(); // returns only on OK; closing it ends the program
    }

    if (_opcoes.buscar_perfis)
        _pagina_busca->start_global_profile_search();
    if (_opcoes.iniciar_servidor_ipc)
        _iniciar_servidor_ipc_agendamento();
}

TarvelinApp::~TarvelinApp() {
    // A running QThread must never be destroyed: stop every worker and wait; what still runs after
    // the bound is detached from the window and left alone.
    parar_workers_e_esperar(5000);
    if (verificador_atualizacao && !verificador_atualizacao->isRunning())
        delete verificador_atualizacao;
}

void TarvelinApp::adicionar_log(const QString &texto) {
    if (log_area)
        log_area->append(texto);
}

PerfilEmUso *TarvelinApp::perfil_em_uso() const {
    return tab_organizacao;
}

void TarvelinApp::mostrar_ocupado(bool ocupado) {
    if (!progress_bar)
        return;
    if (ocupado)
        progress_bar->setRange(0, 0); // an export may have left a 0..N range
    progress_bar->setVisible(ocupado);
}

void TarvelinApp::mostrar_progresso(int feito, int total) {
    if (!progress_bar)
        return;
    progress_bar->setRange(0, total);
    progress_bar->setValue(feito);
    progress_bar->setVisible(true);
}

bool TarvelinApp::ocupado_visivel() const {
    return progress_bar && progress_bar->isVisible();
}

void TarvelinApp::permitir_parar(bool permitir) {
    if (btn_stop)
        btn_stop->setEnabled(permitir);
}

// The page's tab (and sub-tab) is the one of its nearest ancestor that a tab widget holds:
// pages sit inside scroll areas.
void TarvelinApp::mostrar_pagina(QWidget *pagina) {
    for (QWidget *w = pagina; w; w = w->parentWidget()) {
        if (subtabs_extras) {
            const int i = subtabs_extras->indexOf(w);
            if (i >= 0) {
                tabs->setCurrentIndex(indice_aba_funcoes_extras);
                subtabs_extras->setCurrentIndex(i);
                return;
            }
        }
        if (tabs) {
            const int i = tabs->indexOf(w);
            if (i >= 0) {
                tabs->setCurrentIndex(i);
                return;
            }
        }
    }
}

bool TarvelinApp::pagina_na_frente(const QWidget *pagina) const {
    for (const QWidget *w = pagina; w; w = w->parentWidget()) {
        if (subtabs_extras && subtabs_extras->indexOf(const_cast<QWidget *>(w)) >= 0)
            return tabs->currentIndex() == indice_aba_funcoes_extras && subtabs_extras->currentWidget() == w;
        if (tabs && tabs->indexOf(const_cast<QWidget *>(w)) >= 0)
            return tabs->currentWidget() == w;
    }
    return false;
}

void TarvelinApp::init_ui() {
    central_widget = new QWidget(this);
    setCentralWidget(central_widget);
    main_layout = new QVBoxLayout(central_widget);
    main_layout->setSpacing(2);

    // Banner.
    auto *faixa_layout = new QHBoxLayout;
    banner_frame = new QFrame;
    banner_frame->setObjectName(QStringLiteral("bannerFrame"));
    banner_frame->setStyleSheet(
        QStringLiteral("QFrame#bannerFrame { background-color: #000000; border-radius: 5px; }"));
    banner_frame->setMinimumHeight(ALTURA_CABECALHO);
    auto *banner_layout = new QHBoxLayout(banner_frame);
    banner_layout->setContentsMargins(0, 0, 14, 0);
    banner_layout->setSpacing(14);

    banner_logo = new QLabel(banner_frame);
    banner_logo->setStyleSheet(QStringLiteral("background: transparent;"));
    const QString caminho_logo = resource_path(QStringLiteral("Tivore_cabecalho.png"));
    QPixmap logo;
    if (QFileInfo::exists(caminho_logo))
        logo.load(caminho_logo);
    _logo_cabecalho = logo;
    if (!logo.isNull()) {
        banner_logo->setPixmap(logo.scaledToHeight(ALTURA_CABECALHO, Qt::SmoothTransformation));
        banner_layout->addWidget(banner_logo);
    } else {
        banner_logo->hide();
    }

    banner = new QLabel(TEXTO_CABECALHO, banner_frame);
    banner->setTextFormat(Qt::RichText);
    banner->setWordWrap(true);
    banner->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    banner->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: #ffffff; padding: 8px; "
                                         "font-size: 20px; font-weight: bold; }"));
    banner_layout->addWidget(banner, 1);
    faixa_layout->addWidget(banner_frame, 1);
    main_layout->addLayout(faixa_layout);

    // Tabs.
    tabs = new QTabWidget;
    tabs->setStyleSheet(QStringLiteral("QTabBar::tab { font-size: 14px; font-weight: bold; padding: 8px 12px; }"
                                       "QTabBar::tab:selected { background-color: #2b5c8f; color: white; }"));
    tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tabs->setMinimumHeight(315);

    tab_backup = new QWidget;
    tab_import = new QWidget;
    // The organisation widget exists before the pages that ask it for the active profile.
    tab_organizacao = new AbaOrganizacao;
    connect(tab_organizacao, &AbaOrganizacao::correio_alterado, this,
            [this](const QString &motivo) { marcar_resultados_desatualizados(motivo); });

    setup_backup_tab(tab_backup);
    setup_import_tab(tab_import);
    tab_abrir_backup = new QWidget;
    setup_abrir_backup_tab(tab_abrir_backup);
    // Find Emails: what it asks of the others
    _pagina_busca =
        new PaginaBusca(*this, *tab_organizacao,
                        {
                            .extracao_anexos_em_curso = [this] { return worker_running(attachment_worker); },
                            .limpar_resultados_desatualizados = [this] { _limpar_resultados_desatualizados(); },
                            .resumo_exportar = [this] { return lbl_resumo_exportar; },
                            .status_perfil = [this] { return lbl_search_status; },
                            .piscar_status_perfil = [this] { return blink_timer; },
                            .origem_backup = [this] { return txt_source; },
                            .perfis_recentes_pasta_padrao =
                                [this](double minutos) { return buscar_perfis_recentes_pasta_padrao(minutos); },
                        });
    tab_search = _pagina_busca;
    connect(_pagina_busca, &PaginaBusca::email_para_abrir, this,
            [this](const FoundEmail &encontrado) { ::abrir_email_encontrado(this, encontrado); });
    connect(_pagina_busca, &PaginaBusca::perfil_recente_encontrado, this, [this](const QString &caminho) {
        if (txt_reduzir_ativo && txt_reduzir_ativo->text().trimmed().isEmpty()) {
            txt_reduzir_ativo->setText(caminho);
            _atualizar_sugestao_backup_reduzir();
        }
    });
    connect(_pagina_busca, &PaginaBusca::perfis_atualizados, this, [this] { _atualizar_combo_perfis_agendamento(); });
    tab_duplicatas = new QWidget;
    setup_duplicates_tab(tab_duplicatas);
    tab_agendamento = new QWidget;
    setup_scheduled_backup_tab(tab_agendamento);
    tab_dashboard = new QWidget;
    setup_dashboard_tab(tab_dashboard);
    tab_exportar = new QWidget;
    setup_export_tab(tab_exportar);
    tab_recuperacao = new QWidget;
    setup_recovery_tab(tab_recuperacao);
    // The Reduce page reads the Make Backup page's source field, so it comes after it.
    tab_reduzir = new QWidget;
    setup_reduzir_tab(tab_reduzir);
    tab_suporte = new QWidget;
    setup_suporte_tab(tab_suporte);
    tab_sumiu = new QWidget;
    setup_sumiu_tab(tab_sumiu);

    QScrollArea *rolagem_organizacao = rolagem(tab_organizacao);
    QScrollArea *rolagem_busca = rolagem(tab_search);
    QScrollArea *rolagem_duplicatas = rolagem(tab_duplicatas);
    QScrollArea *rolagem_agendamento = rolagem(tab_agendamento);
    QScrollArea *rolagem_dashboard = rolagem(tab_dashboard);
    QScrollArea *rolagem_exportar = rolagem(tab_exportar);
    QScrollArea *rolagem_recuperacao = rolagem(tab_recuperacao);
    QScrollArea *rolagem_suporte = rolagem(tab_suporte);
    QScrollArea *rolagem_sumiu = rolagem(tab_sumiu);
    QScrollArea *rolagem_reduzir = rolagem(tab_reduzir);

    subtabs_extras = new QTabWidget;
    subtabs_extras->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 6px 8px; }"));
    indice_subaba_agendamento = subtabs_extras->addTab(rolagem_agendamento, QStringLiteral("📅 Automatic Backup"));
    subtabs_extras->addTab(rolagem_duplicatas, QStringLiteral("🧬 Duplicate Emails"));
    subtabs_extras->addTab(rolagem_dashboard, QStringLiteral("📏 Size Analysis"));
    indice_subaba_exportar = subtabs_extras->addTab(rolagem_exportar, QStringLiteral("📄 Export Results"));
    indice_subaba_recuperacao = subtabs_extras->addTab(rolagem_recuperacao, QStringLiteral("🛟 Recovery"));
    indice_subaba_suporte = subtabs_extras->addTab(rolagem_suporte, QStringLiteral("🎧 Support"));
    indice_subaba_sumiu = subtabs_extras->addTab(rolagem_sumiu, QStringLiteral("🔎 Missing?"));

    connect(subtabs_extras, &QTabWidget::currentChanged, this, [this](int indice) { _sumiu_ao_mudar_subaba(indice); });
    connect(tabs, &QTabWidget::currentChanged, this, [this](int indice) { _sumiu_ao_mudar_aba_principal(indice); });
    connect(tabs, &QTabWidget::currentChanged, this, [this](int indice) { _reduzir_ao_mudar_aba_principal(indice); });

    tabs->addTab(tab_backup, QStringLiteral("📁 Make Backup"));
    tabs->addTab(tab_import, QStringLiteral("📥 Import Backup"));
    indice_aba_busca = tabs->addTab(rolagem_busca, QStringLiteral("🔍 Find Emails"));
    tabs->addTab(rolagem_organizacao, QStringLiteral("🗂️ Organization"));
    indice_aba_funcoes_extras = tabs->addTab(subtabs_extras, QStringLiteral("🧩 Extra Features"));
    indice_aba_reduzir = tabs->addTab(rolagem_reduzir, QStringLiteral("🗜️ Reduce"));
    indice_aba_abrir_backup = tabs->addTab(tab_abrir_backup, QStringLiteral("📂 Open Backup"));
    // The pages and the log share the height: the log starts small and gives way to the pages,
    // and the user can drag the line between them.
    divisor_log = new QSplitter(Qt::Vertical);
    divisor_log->setChildrenCollapsible(false);
    divisor_log->addWidget(tabs);
    auto *parte_de_baixo = new QWidget;
    auto *layout_de_baixo = new QVBoxLayout(parte_de_baixo);
    layout_de_baixo->setContentsMargins(0, 0, 0, 0);
    layout_de_baixo->setSpacing(2);
    divisor_log->addWidget(parte_de_baixo);
    divisor_log->setStretchFactor(0, 1);
    divisor_log->setStretchFactor(1, 0);
    main_layout->addWidget(divisor_log, 1);

    // Footer.
    auto *stop_layout = new QHBoxLayout;
    const QString estilo_verde =
        QStringLiteral("background-color: #27ae60; color: white; font-weight: bold; padding: 6px;");
    const QString estilo_azul =
        QStringLiteral("background-color: #2980b9; color: white; font-weight: bold; padding: 6px;");
    const QString estilo_vermelho =
        QStringLiteral("background-color: #c0392b; color: white; font-weight: bold; padding: 6px;");
    btn_extract_attachments = new QPushButton(QStringLiteral("📎 Extract Attachments from ALL Found"));
    btn_extract_attachments->setStyleSheet(estilo_verde);
    connect(btn_extract_attachments, &QPushButton::clicked, this, [this] { extract_attachments_from_results(false); });
    btn_extract_attachments_selecionados = new QPushButton(QStringLiteral("📎 Extract Attachments from Selected Only"));
    btn_extract_attachments_selecionados->setStyleSheet(estilo_azul);
    connect(btn_extract_attachments_selecionados, &QPushButton::clicked, this,
            [this] { extract_attachments_from_results(true); });
    btn_ir_para_exportar = new QPushButton(QStringLiteral("📄 Export Results"));
    btn_ir_para_exportar->setStyleSheet(estilo_vermelho);
    connect(btn_ir_para_exportar, &QPushButton::clicked, this, [this] { _abrir_aba_exportar_resultados(); });
    btn_exibir_caminho = new QPushButton(QStringLiteral("Show Full Path"));
    btn_exibir_caminho->setStyleSheet(estilo_vermelho);
    connect(btn_exibir_caminho, &QPushButton::clicked, this,
            [this] { _pagina_busca->exibir_caminho_email_selecionado(); });
    btn_limpar_busca = new QPushButton(QStringLiteral("Clear"));
    btn_limpar_busca->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #000000; color: white; font-weight: bold; "
                       "padding: 6px 18px; border-radius: 4px; }"
                       "QPushButton:hover { background-color: #95a5a6; }"));
    connect(btn_limpar_busca, &QPushButton::clicked, this, [this] { _pagina_busca->limpar_busca_emails(); });
    btn_stop = new QPushButton(QStringLiteral("STOP OPERATION"));
    btn_stop->setStyleSheet(QStringLiteral("QPushButton { background-color: #c0392b; color: white; font-weight: bold; "
                                           "padding: 6px 25px; border-radius: 4px; }"
                                           "QPushButton:hover { background-color: #e74c3c; }"
                                           "QPushButton:disabled { background-color: #bdc3c7; color: #7f8c8d; }"));
    connect(btn_stop, &QPushButton::clicked, this, [this] { stop_operation(); });
    btn_stop->setEnabled(false);
    stop_layout->addWidget(btn_extract_attachments);
    stop_layout->addWidget(btn_extract_attachments_selecionados);
    stop_layout->addWidget(btn_ir_para_exportar);
    stop_layout->addWidget(btn_exibir_caminho);
    stop_layout->addStretch();
    stop_layout->addWidget(btn_limpar_busca);
    stop_layout->addWidget(btn_stop);
    layout_de_baixo->addLayout(stop_layout);

    connect(tabs, &QTabWidget::currentChanged, this, &TarvelinApp::atualizar_visibilidade_botoes_anexo);
    atualizar_visibilidade_botoes_anexo(tabs->currentIndex());
    connect(tabs, &QTabWidget::currentChanged, this, [this](int i) { _atualizar_visibilidade_rodape_operacoes(i); });
    connect(subtabs_extras, &QTabWidget::currentChanged, this,
            [this](int i) { _atualizar_visibilidade_rodape_operacoes(i); });

    progress_bar = new QProgressBar;
    progress_bar->setRange(0, 0);
    progress_bar->hide();
    layout_de_baixo->addWidget(progress_bar);

    log_area = new AreaLog;
    log_area->setReadOnly(true);
    log_area->setMinimumHeight(ALTURA_MINIMA_LOG);
    log_area->setStyleSheet(QStringLiteral("font-size: 13px;"));
    layout_de_baixo->addWidget(log_area, 1);
    divisor_log->setSizes({10000, ALTURA_INICIAL_LOG});

    _atualizar_visibilidade_rodape_operacoes();
}

void TarvelinApp::resizeEvent(QResizeEvent *evento) {
    QMainWindow::resizeEvent(evento);
    // A short screen (a laptop's 768 pixels) keeps the banner to one slim line.
    const bool compacto = height() < ALTURA_JANELA_COMPACTA;
    // The log starts smaller there too, once the splitter has its sizes (the user can still drag it taller).
    const QList<int> tamanhos = divisor_log->sizes();
    if (compacto && !_log_compactado && !log_area->isHidden() && tamanhos.value(1) > ALTURA_MINIMA_LOG + 20) {
        _log_compactado = true;
        divisor_log->setSizes({tamanhos.value(0) + tamanhos.value(1) - ALTURA_MINIMA_LOG - 20, ALTURA_MINIMA_LOG + 20});
    }
    if (banner_frame->property("compacto").toBool() == compacto && banner_frame->property("compacto").isValid())
        return;
    banner_frame->setProperty("compacto", compacto);
    _sumiu_compactar(compacto);
    const int altura = compacto ? ALTURA_CABECALHO_COMPACTO : ALTURA_CABECALHO;
    banner_frame->setMinimumHeight(altura);
    banner_frame->setMaximumHeight(compacto ? altura : QWIDGETSIZE_MAX);
    if (!_logo_cabecalho.isNull())
        banner_logo->setPixmap(_logo_cabecalho.scaledToHeight(altura, Qt::SmoothTransformation));
    banner->setText(compacto ? QStringLiteral("<b>Hello! I'm here to help you organize your Emails.</b> "
                                              "Browse the tabs below and have a great time working!")
                             : TEXTO_CABECALHO);
    banner->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: #ffffff; padding: %1px; "
                                         "font-size: %2px; font-weight: bold; }")
                              .arg(compacto ? 2 : 8)
                              .arg(compacto ? 14 : 20));
}

void TarvelinApp::atualizar_visibilidade_botoes_anexo(int indice_aba_atual) {
    const bool mostrar = indice_aba_atual == indice_aba_busca;
    for (QPushButton *b : {btn_extract_attachments, btn_extract_attachments_selecionados, btn_ir_para_exportar,
                           btn_exibir_caminho, btn_limpar_busca})
        b->setVisible(mostrar);
}

void TarvelinApp::_atualizar_visibilidade_rodape_operacoes(int /*_indice*/) {
    const bool na_recuperacao = tabs->currentIndex() == indice_aba_funcoes_extras &&
                                subtabs_extras->currentIndex() == indice_subaba_recuperacao;
    // Where the log hides, the footer keeps only its own height; the pages get the rest back.
    const QList<int> tamanhos = divisor_log->sizes();
    if (na_recuperacao && !log_area->isHidden()) {
        _tamanhos_divisor_log = tamanhos;
        log_area->setVisible(false);
        QWidget *baixo = divisor_log->widget(1);
        const int rodape = baixo->minimumSizeHint().height();
        baixo->setMinimumHeight(0);
        divisor_log->setSizes({tamanhos.value(0) + tamanhos.value(1) - rodape, rodape});
    } else if (!na_recuperacao && log_area->isHidden()) {
        log_area->setVisible(true);
        if (_tamanhos_divisor_log.size() == 2)
            divisor_log->setSizes(_tamanhos_divisor_log);
    }
}

void TarvelinApp::stop_operation() {
    // One click stops at most one operation, in this order of precedence.
    if (worker_running(sumiu_worker) || worker_running(sumiu_export_worker)) {
        sumiu_cancelar();
        return;
    }
    if (_pagina_busca->parar_operacao())
        return;
    const struct {
        WorkerThread *slot;
        const char *linha;
    } simples[] = {
        {attachment_worker,
         "\n[REQUEST] Attachment extraction interrupted. The attachments already saved so far remain on disk."},
        {duplicate_worker,
         "\n[REQUEST] Duplicate search interrupted. The groups already found so far remain in the table."},
        {dashboard_worker,
         "\n[REQUEST] Dashboard analysis interrupted. The accounts already analyzed so far appear in the table."},
    };
    for (const auto &s : simples) {
        if (worker_running(s.slot)) {
            s.slot->stop();
            adicionar_log(QString::fromUtf8(s.linha));
            return;
        }
    }
    if (!worker_running(worker))
        return;

    const auto resposta = caixa_pergunta_sim_nao(
        this, QStringLiteral("Interrupt Operation"),
        QStringLiteral("Are you sure you want to interrupt the operation in progress?\n\nThe copy will be voided "
                       "and the leftovers of the incomplete folder will be DELETED."),
        QMessageBox::No);
    if (resposta != QMessageBox::Yes)
        return;
    adicionar_log(QStringLiteral("\n[REQUEST] Cancellation requested by the user. Interrupting..."));
    btn_stop->setEnabled(false);
    if (transfer_dialog) {
        TransferindoDialog *animacao = transfer_dialog;
        transfer_dialog = nullptr;
        animacao->stop_animation();
        animacao->close();
        animacao->deleteLater();
    }
    // The copy may have ended while the question was open: then there is nothing left to clean.
    if (!worker_running(worker))
        return;
    cleaning_dialog = new CleaningDialog(this);
    cleaning_dialog->show();
    // Let the cleaning dialog paint before the copy is stopped.
    QApplication::processEvents();
    worker->stop();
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
    if (dialogos::caixa_personalizada(caixa) != 0)
        return;
    const QString pagina = pagina_download(dados);
    if (!pagina.isEmpty())
        platform::open_url(QUrl(pagina));
}

bool TarvelinApp::parar_workers_e_esperar(int limite_ms) {
    QList<QThread *> threads;
    QList<WorkerThread *> vagas{worker};
    vagas << _pagina_busca->trabalhos();
    vagas << QList<WorkerThread *>{attachment_worker, duplicate_worker, duplicate_remover_worker,
                                   dashboard_worker,  sumiu_worker,     sumiu_export_worker};
    for (WorkerThread *w : vagas)
        if (w && !threads.contains(w))
            threads << w;
    if (verificador_atualizacao && !threads.contains(verificador_atualizacao))
        threads << verificador_atualizacao;
    for (QThread *t : findChildren<QThread *>())
        if (!threads.contains(t))
            threads << t;

    for (QThread *t : threads) {
        if (!t->isRunning())
            continue;
        if (auto *w = dynamic_cast<WorkerThread *>(t))
            w->stop();
        t->requestInterruption();
    }
    const QDeadlineTimer prazo(limite_ms);
    bool todos_pararam = true;
    for (QThread *t : threads) {
        if (t->isRunning() && !t->wait(prazo)) {
            todos_pararam = false;
            // Never destroyed while running: take it out of the window's ownership (a page's included).
            for (QObject *dono = t->parent(); dono; dono = dono->parent())
                if (dono == this) {
                    t->setParent(nullptr);
                    break;
                }
            if (t == verificador_atualizacao)
                verificador_atualizacao = nullptr;
        }
    }
    return todos_pararam;
}
