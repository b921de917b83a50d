// The main window's jobs: one stop for the running operation that comes first, the question before
// stopping a copy, the update notice, the support page and closing, which stops and waits for every job.
#include "app/ui/fixture_janela_principal.h"
#include "app/ui/pagina_suporte.h"
#include "backup/ui/copia_na_janela.h"
#include "base/ui/area_log.h"
#include "search/ui/pagina_busca.h"

#include <atomic>

namespace {

// A worker that goes on, whatever its cancel flag says, until the test lets it end.
class TrabalhoTeimoso : public WorkerThread {
public:
    // This is the only way to end run(), so a test has to call it before it waits for the thread
    // or deletes it.
    void soltar() { _solto = true; }
    // The loop never looks at the cancel flag, so stop() can mark this worker as cancelled and it
    // still runs on. The 2 ms sleep keeps the polling from taking a whole processor core.
    void run() override {
        while (!_solto)
            msleep(2);
    }

private:
    // Atomic because the test's thread writes it while run() reads it in the worker's own thread.
    std::atomic<bool> _solto{false};
};

} // namespace

#include <atomic>

class TstJanelaTrabalhos : public FixtureJanelaPrincipal {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { preparar_recursos(); }

    // One click stops only the first running operation in the order of precedence.
    void parada_por_precedencia_data() {
        // "rodando" names the slots to fill, "parados" the workers whose cancel flag must be set
        // after one click, and "linhas" the log lines in the order they must appear.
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
        // Read as a chain, the rows put Missing? before the email search, that before attachments,
        // attachments before duplicates and the size analysis, and both of these before the copy.
        QTest::newRow("duplicate search before the copy")
            << QStringList{"duplicate", "copy"} << QStringList{"duplicate"} << QStringList{l_dup};
        QTest::newRow("Missing? search before the copy")
            << QStringList{"sumiu", "copy"} << QStringList{"sumiu"} << QStringList{l_sumiu};
        // These two are not ranked against each other: one click cancels both and logs two lines,
        // while the email search goes on.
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
        // With every slot empty the click must do nothing visible: no log line and no question.
        QTest::newRow("nothing running") << QStringList{} << QStringList{} << QStringList{};
    }
    void parada_por_precedencia() {
        QFETCH(QStringList, rodando);
        QFETCH(QStringList, parados);
        QFETCH(QStringList, linhas);
        dialogos::RoteiroDialogos roteiro;
        // The vector owns the workers. Holding them by pointer keeps each address fixed while the
        // vector grows, which both the window's slots and por_nome depend on.
        std::vector<std::unique_ptr<TrabalhoFalso>> trabalhos;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QHash<QString, TrabalhoFalso *> por_nome;
        for (const QString &nome : rodando) {
            trabalhos.push_back(std::make_unique<TrabalhoFalso>());
            TrabalhoFalso *t = trabalhos.back().get();
            por_no_slot(w, nome, t);
            por_nome.insert(nome, t);
            t->start();
            // A worker that is not running would be passed over by the stop, and the row would
            // then prove nothing about precedence.
            QVERIFY(t->isRunning());
        }
        // A new window has this button disabled. The workers went into their slots without passing
        // through the pages' start code, so the test enables it by hand, and the last check can
        // then see whether the stop disabled it.
        w.btn_stop()->setEnabled(true);
        w.stop_operation();
        // Checks both directions: workers listed in "parados" must be flagged and the others must
        // not be. The key in the message tells which worker broke the rule.
        for (auto it = por_nome.cbegin(); it != por_nome.cend(); ++it)
            QVERIFY2(it.value()->is_cancelled() == parados.contains(it.key()), qPrintable(it.key()));
        // Each entry begins with a line break and becomes a paragraph of its own, so entries a and
        // b read back as "\na\n\nb". Comparing the whole text also catches extra lines and a wrong
        // order.
        QCOMPARE(w.log_area()->toPlainText(), linhas.isEmpty() ? QString() : "\n" + linhas.join("\n\n"));
        QVERIFY(roteiro.pedidos.isEmpty()); // no question unless the copy is the one stopped
        QVERIFY(w.btn_stop()->isEnabled());
    }

    // The email slot comes before the dashboard and still holds a pointer here, but to a finished
    // thread. The stop has to ask whether the worker runs, not just whether the slot is filled, or
    // the click would be spent on a job already over.
    void trabalho_terminado_conta_como_parado() {
        dialogos::RoteiroDialogos roteiro;
        TrabalhoFalso terminado;
        terminado.start();
        terminado.stop();
        // The thread must have ended before the stop looks at it; otherwise it could still count
        // as running and take the click.
        QVERIFY(terminado.wait(2000));
        TrabalhoFalso analise;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // The accessor returns a reference to the page's slot, so assigning to it puts the worker
        // in place.
        w.pagina_busca()->email_worker() = &terminado;
        w.pagina_dashboard()->dashboard_worker() = &analise;
        analise.start();
        w.stop_operation();
        QVERIFY(analise.is_cancelled());
        QVERIFY(w.log_area()->toPlainText().contains("Dashboard analysis interrupted"));
        QVERIFY(!w.log_area()->toPlainText().contains("Email search"));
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
        // The answer is queued first because stop_operation() asks and acts on the reply within
        // the same call.
        roteiro.responder(resposta.isEmpty() ? dialogos::Resposta::esc() : dialogos::Resposta::botao(resposta));
        TrabalhoFalso copia;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.copia_na_janela()->set_worker(&copia);
        copia.start();
        w.btn_stop()->setEnabled(true);
        w.stop_operation();
        QVERIFY(roteiro.erros.isEmpty());
        QCOMPARE(roteiro.pedidos.size(), 1);
        const dialogos::Pedido &p = roteiro.pedidos.first();
        QCOMPARE(p.titulo, QStringLiteral("Interrupt Operation"));
        QCOMPARE(p.texto, QStringLiteral("Are you sure you want to interrupt the operation in progress?\n\nThe copy "
                                         "will be voided and the leftovers of the incomplete folder will be DELETED."));
        // With "No" as the default button, pressing Enter by reflex leaves the copy running.
        QCOMPARE(p.botoes.value(p.indice_padrao), QStringLiteral("No"));
        // Only "Yes" stops the copy; Esc counts as "No". On "Yes" the flag is set, the button goes
        // disabled against a second click and one line is logged. Otherwise flag, button and log
        // stay as they were.
        const bool sim = resposta == "Yes";
        QCOMPARE(copia.is_cancelled(), sim);
        QCOMPARE(w.btn_stop()->isEnabled(), !sim);
        QCOMPARE(w.log_area()->toPlainText(),
                 sim ? QStringLiteral("\n[REQUEST] Cancellation requested by the user. Interrupting...") : QString());
        if constexpr (requires { w.copia_na_janela()->cleaning_dialog(); }) {
            QCOMPARE(w.copia_na_janela()->cleaning_dialog() != nullptr, sim);
            // The window's pointer is cleared right after the dialog is deleted, so its destructor
            // never meets a dangling one. After "No" or Esc the pointer is null and deleting it
            // does nothing.
            delete w.copia_na_janela()->cleaning_dialog();
            w.copia_na_janela()->set_cleaning_dialog(nullptr);
        }
    }

    // The import shares the copy's worker slot, with the transfer animation open over the window.
    // After "Yes" the animation has to close before the cleaning dialog shows, so the two never
    // stand on the screen together.
    void interromper_importacao_fecha_a_animacao() {
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(dialogos::Resposta::botao("Yes"));
        TrabalhoFalso copia;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // QPointer becomes null by itself when the dialog is deleted, so the checks below accept
        // both a deleted animation and one that is only hidden.
        QPointer<TransferindoDialog> animacao = new TransferindoDialog(&w);
        animacao->show();
        w.copia_na_janela()->set_transfer_dialog(animacao);
        w.copia_na_janela()->set_worker(&copia);
        copia.start();
        // When the cleaning dialog appears, the animation is already gone.
        bool animacao_visivel_na_limpeza = true;
        QTimer espiao;
        // The flag starts as true and changes only when a tick finds the cleaning dialog visible.
        // If the spy never sees that dialog, the check at the end fails instead of passing
        // unnoticed.
        connect(&espiao, &QTimer::timeout, &w, [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->windowTitle() == "Cleaning Up Leftovers" && top->isVisible())
                    animacao_visivel_na_limpeza = animacao && animacao->isVisible();
        });
        // A zero interval fires on every pass of the event loop, so the spy gets its look while
        // stop_operation() is still processing events.
        espiao.start(0);
        w.stop_operation();
        espiao.stop();
        QVERIFY(w.copia_na_janela()->transfer_dialog() == nullptr);
        QVERIFY(animacao.isNull() || !animacao->isVisible());
        // A dialog that was hidden but kept its timer running would go on animating unseen, so the
        // timer is checked apart from visibility.
        QVERIFY(!animacao || !animacao->anim_timer->isActive());
        if constexpr (requires { w.copia_na_janela()->cleaning_dialog(); }) {
            QVERIFY(w.copia_na_janela()->cleaning_dialog());
            QVERIFY(!animacao_visivel_na_limpeza);
            delete w.copia_na_janela()->cleaning_dialog();
            w.copia_na_janela()->set_cleaning_dialog(nullptr);
        }
        QVERIFY(copia.is_cancelled());
    }

    void aviso_de_atualizacao_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("clique");
        QTest::addColumn<QString>("aberto");
        // The page address comes from the English key here, while the other rows use the plain
        // "url_download", so both keys are covered.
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
        // Only an https address from the manifest is opened; with http the button leads to the
        // built-in page instead.
        QTest::newRow("http page falls back to the default page")
            << "{\"versao\":\"2.0\",\"url_download\":\"http://e.example/x\"}"
            << "Download update" << URL_DOWNLOAD_PADRAO;
    }
    void aviso_de_atualizacao() {
        QFETCH(QString, json);
        QFETCH(QString, clique);
        QFETCH(QString, aberto);
        platform::FakeDesktop desktop;
        // The fake desktop records addresses instead of opening a browser. It is a local, so it is
        // unregistered right after the call and before the first check, because a failing check
        // returns at once and would leave a pointer to a dead object.
        platform::set_desktop_para_testes(&desktop);
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(clique.isEmpty() ? dialogos::Resposta::esc() : dialogos::Resposta::botao(clique));
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // Calls the notice directly, without the network. The parsed manifest is dereferenced at
        // once, so every row must hold JSON that ler_manifesto() accepts.
        w._mostrar_aviso_atualizacao(*ler_manifesto(json.toUtf8()));
        platform::set_desktop_para_testes(nullptr);
        QCOMPARE(roteiro.pedidos.size(), 1);
        const dialogos::Pedido &p = roteiro.pedidos.first();
        QCOMPARE(p.titulo, QStringLiteral("Update available"));
        QCOMPARE(p.icone, QMessageBox::Information);
        QCOMPARE(p.botoes, (QStringList{"Download update", "Later"}));
        // The text carries words from the manifest, and plain format shows any tags in them as
        // they are.
        QCOMPARE(p.formato, Qt::PlainText);
        QVERIFY(p.texto.startsWith("A new version of TivoreTool is available: 2.0\n(you are using 1.1.0)"));
        QStringList abertos;
        for (const QUrl &u : desktop.enderecos_abertos)
            abertos << u.toString();
        // Comparing the whole list also catches a page opened twice.
        QCOMPARE(abertos, aberto.isEmpty() ? QStringList() : QStringList{aberto});
    }

    // The window's own check: a newer manifest on the server ends in the notice.
    void verificacao_da_janela_mostra_o_aviso() {
        testsupport::LocalHttpServer srv;
        QVERIFY(srv.iniciar());
        // 1.2.0 is newer than the 1.1.0 that the notice gives as the running version, so the check
        // must end in a notice.
        srv.definir("/versao.json",
                    {200, "{\"versao\":\"1.2.0\",\"notas_en\":\"<b>bold</b> notes\"}", "application/json", 0});
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(dialogos::Resposta::botao("Later"));
        OpcoesTarvelinApp o = testsupport::opcoes_janela_teste();
        o.verificar_atualizacao = true;
        o.url_versao_json = srv.url(QStringLiteral("/versao.json")).toString();
        TarvelinApp w(o);
        // The check runs in the background, so the test keeps the event loop going for up to 10
        // seconds until the notice is recorded.
        QTRY_COMPARE_WITH_TIMEOUT(roteiro.pedidos.size(), 1, 10000);
        QVERIFY(roteiro.pedidos.first().texto.endsWith("\n\nWhat's new in this version:\n<b>bold</b> notes"));
        // Waits for the checker's end, so that neither the window nor the local server is
        // destroyed while it still works.
        QTRY_VERIFY(w.verificador_atualizacao()->isFinished());
    }

    void pagina_de_suporte() {
        platform::FakeDesktop desktop;
        platform::set_desktop_para_testes(&desktop);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        auto *botao = w.pagina_suporte()->findChild<QPushButton *>(QStringLiteral("btnEmailSuporte"));
        QVERIFY(botao);
        // With a fixed policy the button keeps the width of its text instead of stretching across
        // the page.
        QCOMPARE(botao->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QVERIFY(botao->text().startsWith(QStringLiteral("✉️  ")));
        QVERIFY(w.pagina_suporte()->findChild<QLabel *>() != nullptr);
        w.pagina_suporte()->definir_email_suporte(QStringLiteral("help@tivore.example"));

        // Thunderbird found: one compose window, no system handler.
        QTemporaryDir tmp;
        // An empty file is enough: the program only has to be found, as the fake desktop records
        // the start and runs nothing.
        const QString exe = tmp.filePath(QStringLiteral("thunderbird"));
        QFile f(exe);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        qputenv("TIVORE_THUNDERBIRD_EXE", exe.toUtf8());
        w.pagina_suporte()->abrir_email_suporte();
        QCOMPARE(desktop.processos_iniciados.size(), 1);
        QCOMPARE(desktop.processos_iniciados.first().programa, exe);
        QCOMPARE(desktop.processos_iniciados.first().argumentos, (QStringList{"-compose", "to=help@tivore.example"}));
        QVERIFY(desktop.enderecos_abertos.isEmpty());

        // Found but it cannot start: the mailto: address instead.
        desktop.iniciar_processo_funciona = false;
        w.pagina_suporte()->abrir_email_suporte();
        QCOMPARE(desktop.enderecos_abertos, (QList<QUrl>{QUrl("mailto:help@tivore.example")}));

        // Not installed: straight to the mailto: address.
        desktop = platform::FakeDesktop();
        // This file was never created, so the program is not found. The fake was assigned over in
        // place just above, so the registered pointer still holds and both lists start empty.
        qputenv("TIVORE_THUNDERBIRD_EXE", tmp.filePath(QStringLiteral("none")).toUtf8());
        w.pagina_suporte()->abrir_email_suporte();
        QVERIFY(desktop.processos_iniciados.isEmpty());
        QCOMPARE(desktop.enderecos_abertos, (QList<QUrl>{QUrl("mailto:help@tivore.example")}));
        qunsetenv("TIVORE_THUNDERBIRD_EXE");
        platform::set_desktop_para_testes(nullptr);
    }

    // Closing the window stops running workers by their flag and waits for them.
    void fechar_para_e_espera_os_trabalhos() {
        // The two workers are reached by different routes: busca only through the page's slot,
        // filho only as a child of the window. Closing has to find both.
        TrabalhoFalso busca;
        auto *filho = new TrabalhoFalso;
        {
            TarvelinApp w(testsupport::opcoes_janela_teste());
            filho->setParent(&w);
            w.pagina_busca()->email_worker() = &busca;
            busca.start();
            filho->start();
            QVERIFY(w.parar_workers_e_esperar(5000));
            // Checked while the window lives, because filho is its child and is deleted with it.
            QVERIFY(busca.isFinished());
            QVERIFY(filho->isFinished());
        }
        // busca outlives the window, so its flag can still be read here. It shows that the worker
        // was asked to stop and did not just end by itself.
        QVERIFY(busca.is_cancelled());
    }

    // A worker that outlasts the wait at closing is let go by whoever owns it, the window or one
    // of its pages, so that closing never destroys a running thread.
    void fechar_solta_o_trabalho_que_nao_para() {
        auto *da_janela = new TrabalhoTeimoso;
        auto *da_pagina = new TrabalhoTeimoso;
        // Held by pointer so that the test can destroy the window midway, while both threads still
        // run.
        auto w = std::make_unique<TarvelinApp>(testsupport::opcoes_janela_teste());
        da_janela->setParent(w.get());
        da_pagina->setParent(w->pagina_exportar());
        const QList<TrabalhoTeimoso *> teimosos{da_janela, da_pagina};
        for (TrabalhoTeimoso *t : teimosos)
            t->start();
        // Both workers ignore their flag, so the 50 ms must run out and the call must return
        // false. The result is only stored: a failing check here would return with the threads
        // still running.
        const bool pararam = w->parar_workers_e_esperar(50);
        QList<const QObject *> donos;
        for (TrabalhoTeimoso *t : teimosos) {
            // The parent is noted before the test clears it, so the list tells whether the window
            // itself had let the worker go.
            donos << t->parent();
            t->setParent(nullptr); // a failing run still must not destroy it running
        }
        // Qt aborts the program when a running QThread is destroyed, so getting past this line
        // with both threads alive is part of the test.
        w.reset();
        QVERIFY(!pararam);
        for (TrabalhoTeimoso *t : teimosos) {
            QVERIFY(t->is_cancelled());
            // The order matters: let the worker end, wait until the thread is over, and only then
            // delete it.
            t->soltar();
            QVERIFY(t->wait(5000));
            delete t;
        }
        QCOMPARE(donos, (QList<const QObject *>{nullptr, nullptr}));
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
        // The pictures are taken only once the window is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int i = 0; i < w.tabs()->count(); ++i) {
            w.tabs()->setCurrentIndex(i);
            // Lets the event loop run for a moment, so the newly chosen tab is laid out and
            // painted before it is grabbed.
            QTest::qWait(50);
            QVERIFY(w.grab().save(QStringLiteral("%1/aba_%2.png").arg(pasta).arg(i)));
        }
        // The sub-tabs live inside this tab, so it has to be in front before they are pictured.
        w.tabs()->setCurrentIndex(w.indice_aba_funcoes_extras());
        for (int i = 0; i < w.subtabs_extras()->count(); ++i) {
            w.subtabs_extras()->setCurrentIndex(i);
            QTest::qWait(50);
            QVERIFY(w.grab().save(QStringLiteral("%1/subaba_%2.png").arg(pasta).arg(i)));
        }
        // Points the resources back to the fixture's own folder for whatever test runs next.
        qputenv("TIVORE_RESOURCE_DIR", _recursos.path().toUtf8());
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the generated .moc has to be included after
// it.
QTEST_MAIN(TstJanelaTrabalhos)
#include "tst_janela_trabalhos.moc"
