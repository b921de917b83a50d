#include "app/ui/tarvelin_app.h"

#include "app/atualizacao.h"
#include "app/ui/dialogos.h"
#include "app/ui/geometria_janela.h"
#include "app/ui/inicio.h"
#include "app/ui/transferindo_dialog.h"
#include "base/worker_thread.h"
#include "organiser/ui/aba_organizacao.h"
#if __has_include("backup/ui/cleaning_dialog.h")
#include "backup/ui/cleaning_dialog.h"
#endif
#include "platform/desktop.h"
#include "support/janela_teste.h"
#include "support/local_http_server.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// A worker that runs until its cancel flag is raised.
class TrabalhoFalso : public WorkerThread {
public:
    void run() override {
        while (!is_cancelled())
            msleep(2);
    }
};

// Slots of the shared stop, named as the test table names them.
WorkerThread **slot_por_nome(TarvelinApp &w, const QString &nome) {
    if (nome == "sumiu")
        return &w.sumiu_worker;
    if (nome == "sumiu_export")
        return &w.sumiu_export_worker;
    if (nome == "email")
        return &w.email_worker;
    if (nome == "attachment")
        return &w.attachment_worker;
    if (nome == "duplicate")
        return &w.duplicate_worker;
    if (nome == "dashboard")
        return &w.dashboard_worker;
    if (nome == "copy")
        return &w.worker;
    return nullptr;
}

template <typename App> QDialog *dialogo_de_limpeza(App &a) {
    if constexpr (requires { a.cleaning_dialog; })
        return a.cleaning_dialog;
    else
        return nullptr;
}

} // namespace

class TstMainWindow : public QObject {
    Q_OBJECT
    QTemporaryDir _recursos; // empty unless a test puts pictures in it

Q_SIGNALS:
    void linha_de_trabalho(const QString &linha); // stands in for a worker's log signal

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_recursos.isValid());
        qputenv("TIVORE_RESOURCE_DIR", _recursos.path().toUtf8());
    }

    void geometria_na_tela_data() {
        QTest::addColumn<QRect>("livre");
        QTest::addColumn<QRect>("esperada");
        QTest::newRow("wide screen: as designed") << QRect(0, 0, 1920, 1080) << QRect(500, 0, 1320, 950);
        QTest::newRow("1600 wide: moved left") << QRect(0, 0, 1600, 1200) << QRect(280, 0, 1320, 950);
        QTest::newRow("small screen: shrunk") << QRect(0, 0, 1280, 800) << QRect(0, 0, 1280, 800);
        QTest::newRow("panel on top and left") << QRect(64, 32, 1536, 868) << QRect(280, 32, 1320, 868);
        QTest::newRow("second screen to the right") << QRect(1920, 0, 1600, 1000) << QRect(1920, 0, 1320, 950);
        QTest::newRow("unknown screen: left alone") << QRect() << QRect(500, 0, 1320, 950);
    }
    void geometria_na_tela() {
        QFETCH(QRect, livre);
        QFETCH(QRect, esperada);
        QCOMPARE(geometria_dentro_da_tela(QRect(500, 0, 1320, 950), livre), esperada);
    }

    void estado_apos_construcao() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QCOMPARE(w.windowTitle(), QStringLiteral("Tivoré Tool"));
        // 1320 x 950 at (500, 0), brought inside the screen's free area.
        const QRect livre = w.screen()->availableGeometry();
        QCOMPARE(w.geometry(), geometria_dentro_da_tela(QRect(500, 0, 1320, 950), livre));
        QVERIFY(livre.contains(w.geometry()));
        for (WorkerThread *slot :
             {w.worker, w.email_worker, w.attachment_worker, w.duplicate_worker, w.duplicate_remover_worker,
              w.dashboard_worker, w.sumiu_worker, w.sumiu_export_worker})
            QVERIFY(slot == nullptr);
        QVERIFY(!w.perfis_extras_selecionados_duplicatas.has_value());
        QVERIFY(!w.pasta_especifica_selecionada_duplicatas.has_value());
        QVERIFY(!w.perfis_extras_selecionados_dashboard.has_value());
        QVERIFY(w.transfer_dialog == nullptr);
        QVERIFY(dialogo_de_limpeza(w) == nullptr);
        QCOMPARE(w.current_action, QStringLiteral("backup"));
        QCOMPARE(w.tabs->currentIndex(), 0);
        QCOMPARE(w.subtabs_extras->currentIndex(), 0);
        QVERIFY(w.progress_bar->isHidden());
        QCOMPARE(w.progress_bar->minimum(), 0);
        QCOMPARE(w.progress_bar->maximum(), 0);
        QVERIFY(!w.log_area->isHidden());
        QVERIFY(w.log_area->isReadOnly());
        QVERIFY(w.log_area->toPlainText().isEmpty());
        QCOMPARE(w.log_area->minimumHeight(), 60);
        QVERIFY(!w.btn_stop->isHidden());
        QVERIFY(!w.btn_stop->isEnabled());
        QCOMPARE(w.btn_stop->text(), QStringLiteral("STOP OPERATION"));
        QCOMPARE(w.tab_organizacao->parentWidget() != nullptr, true); // taken over by its scroll area
        QVERIFY(w.menuWidget() == nullptr);
    }

    // Log lines carry names from mail and disk: they always show as the text they are, never as markup,
    // whether a feature appends through adicionar_log, log_area->append or a worker's connected signal.
    void log_mostra_texto_simples_data() {
        QTest::addColumn<QString>("linha");
        QTest::newRow("bold tag") << "<b>Quarterly report</b>";
        QTest::newRow("image tag in an attachment name") << "⚠️ I couldn't save '<img src=\"/tmp/x.png\">': denied";
        QTest::newRow("escaped entity") << "a &lt; b &amp; c";
        QTest::newRow("tag after a leading line break") << "\n[EXPORT] <i>Re: hello</i>";
    }
    void log_mostra_texto_simples() {
        QFETCH(QString, linha);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.adicionar_log(linha);
        w.log_area->append(linha);
        connect(this, &TstMainWindow::linha_de_trabalho, w.log_area, &AreaLog::append);
        Q_EMIT linha_de_trabalho(linha);
        QCOMPARE(w.log_area->toPlainText(), (QStringList{linha, linha, linha}.join(QLatin1Char('\n'))));
    }

    // Paragraphs as QTextEdit::append makes them: one per call, "\n" inside a line starts another.
    void log_paragrafos_como_append() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QTextEdit referencia;
        for (const QString &l : {QStringLiteral("⏳ first"), QStringLiteral("\n[END] second\nthird"), QString()}) {
            w.adicionar_log(l);
            referencia.append(l);
        }
        QCOMPARE(w.log_area->toPlainText(), referencia.toPlainText());
        QCOMPARE(w.log_area->document()->blockCount(), referencia.document()->blockCount());
    }

    void abas_e_indices() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        const QStringList principais = {"📁 Make Backup",        "📥 Import Backup",     "🔍 Find Emails",
                                        "🗂️ Organization", "🧩 Extra Features", "🗜️ Reduce",
                                        "📂 Open Backup"};
        const QStringList extras = {"📅 Automatic Backup", "🧬 Duplicate Emails", "📏 Size Analysis",
                                    "📄 Export Results",   "🛟 Recovery",         "🎧 Support",
                                    "🔎 Missing?"};
        QStringList vistos;
        for (int i = 0; i < w.tabs->count(); ++i)
            vistos << w.tabs->tabText(i);
        QCOMPARE(vistos, principais);
        vistos.clear();
        for (int i = 0; i < w.subtabs_extras->count(); ++i)
            vistos << w.subtabs_extras->tabText(i);
        QCOMPARE(vistos, extras);
        QCOMPARE(w.indice_aba_busca, 2);
        QCOMPARE(w.indice_aba_funcoes_extras, 4);
        QCOMPARE(w.indice_aba_reduzir, 5);
        QCOMPARE(w.indice_aba_abrir_backup, 6);
        QCOMPARE(w.indice_subaba_agendamento, 0);
        QCOMPARE(w.indice_subaba_exportar, 3);
        QCOMPARE(w.indice_subaba_recuperacao, 4);
        QCOMPARE(w.indice_subaba_suporte, 5);
        QCOMPARE(w.indice_subaba_sumiu, 6);
        QCOMPARE(w.tabs->widget(w.indice_aba_funcoes_extras), w.subtabs_extras);
        // Make Backup, Import Backup and Open Backup sit directly in their tabs; the rest scroll.
        QCOMPARE(w.tabs->widget(0), w.tab_backup);
        QCOMPARE(w.tabs->widget(1), w.tab_import);
        QCOMPARE(w.tabs->widget(6), w.tab_abrir_backup);
        for (int i : {2, 3, 5}) {
            auto *area = qobject_cast<QScrollArea *>(w.tabs->widget(i));
            QVERIFY2(area && area->widgetResizable() && area->frameShape() == QFrame::NoFrame,
                     qPrintable(w.tabs->tabText(i)));
        }
        for (int i = 0; i < w.subtabs_extras->count(); ++i)
            QVERIFY(qobject_cast<QScrollArea *>(w.subtabs_extras->widget(i)));
        QCOMPARE(qobject_cast<QScrollArea *>(w.tabs->widget(3))->widget(), static_cast<QWidget *>(w.tab_organizacao));
    }

    void banner_com_e_sem_logo() {
        {
            TarvelinApp w(testsupport::opcoes_janela_teste());
            QVERIFY(w.banner_frame->layout()->indexOf(w.banner_logo) < 0);
            QCOMPARE(w.banner_frame->layout()->indexOf(w.banner), 0);
            QVERIFY(w.banner->text().startsWith("<b>Hello! I'm here to help you organize your Emails.</b><br>"));
            QCOMPARE(w.banner_frame->objectName(), QStringLiteral("bannerFrame"));
            QCOMPARE(w.banner_frame->minimumHeight(), 70);
        }
        QImage logo(300, 100, QImage::Format_ARGB32);
        logo.fill(Qt::green);
        const QString caminho = _recursos.filePath(QStringLiteral("Tivore_cabecalho.png"));
        QVERIFY(logo.save(caminho));
        {
            TarvelinApp w(testsupport::opcoes_janela_teste());
            QCOMPARE(w.banner_frame->layout()->indexOf(w.banner_logo), 0);
            QCOMPARE(w.banner_logo->pixmap().height(), 70);
            QCOMPARE(w.banner_logo->pixmap().width(), 210);
        }
        // A file that is no image leaves the banner without a logo.
        QFile lixo(caminho);
        QVERIFY(lixo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lixo.write("not a picture");
        lixo.close();
        {
            TarvelinApp w(testsupport::opcoes_janela_teste());
            QVERIFY(w.banner_frame->layout()->indexOf(w.banner_logo) < 0);
        }
        QFile::remove(caminho);
    }

    void botoes_de_busca_so_na_aba_de_busca() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        const QList<QPushButton *> busca = {w.btn_extract_attachments, w.btn_extract_attachments_selecionados,
                                            w.btn_ir_para_exportar, w.btn_exibir_caminho, w.btn_limpar_busca};
        for (int aba = 0; aba < w.tabs->count(); ++aba) {
            w.tabs->setCurrentIndex(aba);
            for (QPushButton *b : busca)
                QVERIFY2(b->isHidden() == (aba != w.indice_aba_busca),
                         qPrintable(b->text() + " on " + w.tabs->tabText(aba)));
            QVERIFY(!w.btn_stop->isHidden());
        }
        w.tabs->setCurrentIndex(0);
        for (QPushButton *b : busca)
            QVERIFY(b->isHidden());
    }

    void log_escondido_so_na_recuperacao_data() {
        QTest::addColumn<QString>("aba");
        QTest::addColumn<QString>("subaba");
        QTest::addColumn<bool>("log_visivel");
        QTest::newRow("Extra Features > Recovery") << "extras"
                                                   << "recovery" << false;
        QTest::newRow("Extra Features > Support") << "extras"
                                                  << "support" << true;
        QTest::newRow("Extra Features > Automatic Backup") << "extras"
                                                           << "schedule" << true;
        QTest::newRow("Find Emails, Recovery still the sub-tab") << "search"
                                                                 << "recovery" << true;
        QTest::newRow("Reduce, Recovery still the sub-tab") << "reduce"
                                                            << "recovery" << true;
    }
    void log_escondido_so_na_recuperacao() {
        QFETCH(QString, aba);
        QFETCH(QString, subaba);
        QFETCH(bool, log_visivel);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        const int i_sub = subaba == "recovery"  ? w.indice_subaba_recuperacao
                          : subaba == "support" ? w.indice_subaba_suporte
                                                : w.indice_subaba_agendamento;
        const int i_aba = aba == "extras"   ? w.indice_aba_funcoes_extras
                          : aba == "search" ? w.indice_aba_busca
                                            : w.indice_aba_reduzir;
        // Either order of the two changes ends in the same state.
        w.tabs->setCurrentIndex(w.indice_aba_funcoes_extras);
        w.subtabs_extras->setCurrentIndex(i_sub);
        w.tabs->setCurrentIndex(i_aba);
        QCOMPARE(!w.log_area->isHidden(), log_visivel);
        w.tabs->setCurrentIndex(0);
        w.subtabs_extras->setCurrentIndex(i_sub);
        w.tabs->setCurrentIndex(i_aba);
        QCOMPARE(!w.log_area->isHidden(), log_visivel);
    }

    // One click stops only the first running operation in the order of precedence.
    void parada_por_precedencia_data() {
        QTest::addColumn<QStringList>("rodando");
        QTest::addColumn<QStringList>("parados");
        QTest::addColumn<QStringList>("linhas");
        const QString l_sumiu = "[MISSING?] Search cancelled by the user.";
        const QString l_sumiu_exp =
            "[MISSING?] Export cancelled by the user. What has already been written so far stays in the new folder.";
        const QString l_email = "[REQUEST] Email search interrupted.";
        const QString l_anexo =
            "[REQUEST] Attachment extraction interrupted. The attachments already saved so far remain on disk.";
        const QString l_dup =
            "[REQUEST] Duplicate search interrupted. The groups already found so far remain in the table.";
        const QString l_dash =
            "[REQUEST] Dashboard analysis interrupted. The accounts already analyzed so far appear in the table.";
        QTest::newRow("duplicate search before the copy")
            << QStringList{"duplicate", "copy"} << QStringList{"duplicate"} << QStringList{l_dup};
        QTest::newRow("Missing? search before the copy")
            << QStringList{"sumiu", "copy"} << QStringList{"sumiu"} << QStringList{l_sumiu};
        QTest::newRow("Missing? search and export stop together")
            << QStringList{"sumiu", "sumiu_export", "email"} << QStringList{"sumiu", "sumiu_export"}
            << QStringList{l_sumiu, l_sumiu_exp};
        QTest::newRow("Missing? export alone")
            << QStringList{"sumiu_export"} << QStringList{"sumiu_export"} << QStringList{l_sumiu_exp};
        QTest::newRow("search before extraction")
            << QStringList{"email", "attachment"} << QStringList{"email"} << QStringList{l_email};
        QTest::newRow("extraction before duplicates")
            << QStringList{"attachment", "duplicate", "dashboard"} << QStringList{"attachment"} << QStringList{l_anexo};
        QTest::newRow("size analysis before the copy")
            << QStringList{"dashboard", "copy"} << QStringList{"dashboard"} << QStringList{l_dash};
        QTest::newRow("nothing running") << QStringList{} << QStringList{} << QStringList{};
    }
    void parada_por_precedencia() {
        QFETCH(QStringList, rodando);
        QFETCH(QStringList, parados);
        QFETCH(QStringList, linhas);
        dialogos::RoteiroDialogos roteiro;
        std::vector<std::unique_ptr<TrabalhoFalso>> trabalhos;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QHash<QString, TrabalhoFalso *> por_nome;
        for (const QString &nome : rodando) {
            trabalhos.push_back(std::make_unique<TrabalhoFalso>());
            TrabalhoFalso *t = trabalhos.back().get();
            *slot_por_nome(w, nome) = t;
            por_nome.insert(nome, t);
            t->start();
            QVERIFY(t->isRunning());
        }
        w.btn_stop->setEnabled(true);
        w.stop_operation();
        for (auto it = por_nome.cbegin(); it != por_nome.cend(); ++it)
            QVERIFY2(it.value()->is_cancelled() == parados.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(w.log_area->toPlainText(), linhas.isEmpty() ? QString() : "\n" + linhas.join("\n\n"));
        QVERIFY(roteiro.pedidos.isEmpty()); // no question unless the copy is the one stopped
        QVERIFY(w.btn_stop->isEnabled());
    }

    void trabalho_terminado_conta_como_parado() {
        dialogos::RoteiroDialogos roteiro;
        TrabalhoFalso terminado;
        terminado.start();
        terminado.stop();
        QVERIFY(terminado.wait(2000));
        TrabalhoFalso analise;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.email_worker = &terminado;
        w.dashboard_worker = &analise;
        analise.start();
        w.stop_operation();
        QVERIFY(analise.is_cancelled());
        QVERIFY(w.log_area->toPlainText().contains("Dashboard analysis interrupted"));
        QVERIFY(!w.log_area->toPlainText().contains("Email search"));
    }

    void parar_copia_pergunta_antes_data() {
        QTest::addColumn<QString>("resposta"); // "Yes", "No" or "" (Esc)
        QTest::newRow("Yes") << "Yes";
        QTest::newRow("No") << "No";
        QTest::newRow("Esc") << "";
    }
    void parar_copia_pergunta_antes() {
        QFETCH(QString, resposta);
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(resposta.isEmpty() ? dialogos::Resposta::esc() : dialogos::Resposta::botao(resposta));
        TrabalhoFalso copia;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.worker = &copia;
        copia.start();
        w.btn_stop->setEnabled(true);
        w.stop_operation();
        QVERIFY(roteiro.erros.isEmpty());
        QCOMPARE(roteiro.pedidos.size(), 1);
        const dialogos::Pedido &p = roteiro.pedidos.first();
        QCOMPARE(p.titulo, QStringLiteral("Interrupt Operation"));
        QCOMPARE(p.texto, QStringLiteral("Are you sure you want to interrupt the operation in progress?\n\nThe copy "
                                         "will be voided and the leftovers of the incomplete folder will be DELETED."));
        QCOMPARE(p.botoes.value(p.indice_padrao), QStringLiteral("No"));
        const bool sim = resposta == "Yes";
        QCOMPARE(copia.is_cancelled(), sim);
        QCOMPARE(w.btn_stop->isEnabled(), !sim);
        QCOMPARE(w.log_area->toPlainText(),
                 sim ? QStringLiteral("\n[REQUEST] Cancellation requested by the user. Interrupting...") : QString());
        if constexpr (requires { w.cleaning_dialog; }) {
            QCOMPARE(w.cleaning_dialog != nullptr, sim);
            delete w.cleaning_dialog;
            w.cleaning_dialog = nullptr;
        }
    }

    void interromper_importacao_fecha_a_animacao() {
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(dialogos::Resposta::botao("Yes"));
        TrabalhoFalso copia;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QPointer<TransferindoDialog> animacao = new TransferindoDialog(&w);
        animacao->show();
        w.transfer_dialog = animacao;
        w.worker = &copia;
        copia.start();
        // When the cleaning dialog appears, the animation is already gone.
        bool animacao_visivel_na_limpeza = true;
        QTimer espiao;
        connect(&espiao, &QTimer::timeout, &w, [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->windowTitle() == "Cleaning Up Leftovers" && top->isVisible())
                    animacao_visivel_na_limpeza = animacao && animacao->isVisible();
        });
        espiao.start(0);
        w.stop_operation();
        espiao.stop();
        QVERIFY(w.transfer_dialog == nullptr);
        QVERIFY(animacao.isNull() || !animacao->isVisible());
        QVERIFY(!animacao || !animacao->anim_timer->isActive());
        if constexpr (requires { w.cleaning_dialog; }) {
            QVERIFY(w.cleaning_dialog);
            QVERIFY(!animacao_visivel_na_limpeza);
            delete w.cleaning_dialog;
            w.cleaning_dialog = nullptr;
        }
        QVERIFY(copia.is_cancelled());
    }

    void aviso_de_atualizacao_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("clique");
        QTest::addColumn<QString>("aberto");
        QTest::newRow("download opens the manifest's https page")
            << "{\"versao\":\"2.0\",\"url_download_en\":\"https://e.example/get\"}"
            << "Download update"
            << "https://e.example/get";
        QTest::newRow("later opens nothing") << "{\"versao\":\"2.0\",\"url_download\":\"https://e.example/x\"}"
                                             << "Later"
                                             << "";
        QTest::newRow("Esc opens nothing") << "{\"versao\":\"2.0\",\"url_download\":\"https://e.example/x\"}"
                                           << ""
                                           << "";
        QTest::newRow("http page falls back to the default page")
            << "{\"versao\":\"2.0\",\"url_download\":\"http://e.example/x\"}"
            << "Download update" << URL_DOWNLOAD_PADRAO;
    }
    void aviso_de_atualizacao() {
        QFETCH(QString, json);
        QFETCH(QString, clique);
        QFETCH(QString, aberto);
        platform::FakeDesktop desktop;
        platform::set_desktop_para_testes(&desktop);
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(clique.isEmpty() ? dialogos::Resposta::esc() : dialogos::Resposta::botao(clique));
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w._mostrar_aviso_atualizacao(*ler_manifesto(json.toUtf8()));
        platform::set_desktop_para_testes(nullptr);
        QCOMPARE(roteiro.pedidos.size(), 1);
        const dialogos::Pedido &p = roteiro.pedidos.first();
        QCOMPARE(p.titulo, QStringLiteral("Update available"));
        QCOMPARE(p.icone, QMessageBox::Information);
        QCOMPARE(p.botoes, (QStringList{"Download update", "Later"}));
        QCOMPARE(p.formato, Qt::PlainText);
        QVERIFY(p.texto.startsWith("A new version of TivoreTool is available: 2.0\n(you are using 1.1.0)"));
        QStringList abertos;
        for (const QUrl &u : desktop.enderecos_abertos)
            abertos << u.toString();
        QCOMPARE(abertos, aberto.isEmpty() ? QStringList() : QStringList{aberto});
    }

    // The window's own check: a newer manifest on the server ends in the notice.
    void verificacao_da_janela_mostra_o_aviso() {
        testsupport::LocalHttpServer srv;
        QVERIFY(srv.iniciar());
        srv.definir("/versao.json",
                    {200, "{\"versao\":\"1.2.0\",\"notas_en\":\"<b>bold</b> notes\"}", "application/json", 0});
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(dialogos::Resposta::botao("Later"));
        OpcoesTarvelinApp o = testsupport::opcoes_janela_teste();
        o.verificar_atualizacao = true;
        o.url_versao_json = srv.url(QStringLiteral("/versao.json")).toString();
        TarvelinApp w(o);
        QTRY_COMPARE_WITH_TIMEOUT(roteiro.pedidos.size(), 1, 10000);
        QVERIFY(roteiro.pedidos.first().texto.endsWith("\n\nWhat's new in this version:\n<b>bold</b> notes"));
        QTRY_VERIFY(w.verificador_atualizacao->isFinished());
    }

    void pagina_de_suporte() {
        platform::FakeDesktop desktop;
        platform::set_desktop_para_testes(&desktop);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        auto *botao = w.tab_suporte->findChild<QPushButton *>(QStringLiteral("btnEmailSuporte"));
        QVERIFY(botao);
        QCOMPARE(botao->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QVERIFY(botao->text().startsWith(QStringLiteral("✉️  ")));
        QVERIFY(w.tab_suporte->findChild<QLabel *>() != nullptr);
        w._email_suporte = QStringLiteral("help@tivore.example");

        // Thunderbird found: one compose window, no system handler.
        QTemporaryDir tmp;
        const QString exe = tmp.filePath(QStringLiteral("thunderbird"));
        QFile f(exe);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        qputenv("TIVORE_THUNDERBIRD_EXE", exe.toUtf8());
        w.abrir_email_suporte();
        QCOMPARE(desktop.processos_iniciados.size(), 1);
        QCOMPARE(desktop.processos_iniciados.first().programa, exe);
        QCOMPARE(desktop.processos_iniciados.first().argumentos, (QStringList{"-compose", "to=help@tivore.example"}));
        QVERIFY(desktop.enderecos_abertos.isEmpty());

        // Found but it cannot start: the mailto: address instead.
        desktop.iniciar_processo_funciona = false;
        w.abrir_email_suporte();
        QCOMPARE(desktop.enderecos_abertos, (QList<QUrl>{QUrl("mailto:help@tivore.example")}));

        // Not installed: straight to the mailto: address.
        desktop = platform::FakeDesktop();
        qputenv("TIVORE_THUNDERBIRD_EXE", tmp.filePath(QStringLiteral("none")).toUtf8());
        w.abrir_email_suporte();
        QVERIFY(desktop.processos_iniciados.isEmpty());
        QCOMPARE(desktop.enderecos_abertos, (QList<QUrl>{QUrl("mailto:help@tivore.example")}));
        qunsetenv("TIVORE_THUNDERBIRD_EXE");
        platform::set_desktop_para_testes(nullptr);
    }

    // Closing the window stops running workers by their flag and waits for them.
    void fechar_para_e_espera_os_trabalhos() {
        TrabalhoFalso busca;
        auto *filho = new TrabalhoFalso;
        {
            TarvelinApp w(testsupport::opcoes_janela_teste());
            filho->setParent(&w);
            w.email_worker = &busca;
            busca.start();
            filho->start();
            QVERIFY(w.parar_workers_e_esperar(5000));
            QVERIFY(busca.isFinished());
            QVERIFY(filho->isFinished());
        }
        QVERIFY(busca.is_cancelled());
    }

    // Screenshots for a person to look at: TIVORE_CAPTURAS=<folder> saves the window's tabs.
    void capturas_de_tela() {
        const QString pasta = qEnvironmentVariable("TIVORE_CAPTURAS");
        if (pasta.isEmpty())
            QSKIP("set TIVORE_CAPTURAS to a folder to save screenshots");
        // The pictures the build copied beside the program.
        qputenv("TIVORE_RESOURCE_DIR", QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath().toUtf8());
        aplicar_aparencia(*qApp);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.adicionar_log(QStringLiteral("\n⏳ Log line with emoji ✅ 📂 ⚠️"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int i = 0; i < w.tabs->count(); ++i) {
            w.tabs->setCurrentIndex(i);
            QTest::qWait(50);
            QVERIFY(w.grab().save(QStringLiteral("%1/aba_%2.png").arg(pasta).arg(i)));
        }
        w.tabs->setCurrentIndex(w.indice_aba_funcoes_extras);
        for (int i = 0; i < w.subtabs_extras->count(); ++i) {
            w.subtabs_extras->setCurrentIndex(i);
            QTest::qWait(50);
            QVERIFY(w.grab().save(QStringLiteral("%1/subaba_%2.png").arg(pasta).arg(i)));
        }
        qputenv("TIVORE_RESOURCE_DIR", _recursos.path().toUtf8());
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
