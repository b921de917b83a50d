// The Missing? sub-tab: its control states, recognising the last opened
// profile and the folder search, on fixture profiles under a temporary APPDATA
// (a running search, the results and the export: tst_sumiu_exportacao).
#include "base/ui/area_log.h"
#include "search/ui/pagina_busca.h"
#include "vanished/ui/fixture_sumiu_tab.h"

// Drives the Missing? page of a real TarvelinApp, built anew in each test, and reads the outcome
// back from its labels, buttons, table, store and log. Some steps go through the controls; others
// call the page's own slots directly with hand-made results, so a state can be set up without a
// real scan or search. Time stamps around T0 decide which profile counts as last opened, and a
// RoteiroDialogos records and answers the dialogs. Work started in the background is waited for
// before the window goes out of scope.
class TstSumiuTab : public FixtureSumiuTab {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs init() and cleanup() around every test function and also around every data row,
    // so rows of one table don't share set-up.
    void init() { preparar(); }
    void cleanup() { limpar(); }

    void pagina_construida() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QCOMPARE(w.subtabs_extras()->tabText(w.indice_subaba_sumiu()), "🔎 Missing?");
        QCOMPARE(w.indice_subaba_sumiu(), w.subtabs_extras()->count() - 1);
        // Eight pieces mean seven line breaks; the empty piece at index 3 is the blank line
        // between the two parts of the text.
        QCOMPARE(PaginaSumiu::_sumiu_texto_explicativo().split('\n').size(), 8);
        QVERIFY(PaginaSumiu::_sumiu_texto_explicativo().split('\n').at(3).isEmpty());
        QCOMPARE(w.pagina_sumiu()->sumiu_lbl_perfil()->text(), "📍 I haven't recognized any profile yet.");
        QCOMPARE(w.pagina_sumiu()->sumiu_lbl_resumo()->text(), "No search done yet.");
        QCOMPARE(w.pagina_sumiu()->sumiu_table_emails()->columnCount(), 4);
        QCOMPARE(w.pagina_sumiu()->sumiu_table_emails()->selectionMode(), QAbstractItemView::ExtendedSelection);
        // Sorting would move table rows while the store keeps its order. Other tests here read row
        // 0 and store entry 0 as the same email.
        QVERIFY(!w.pagina_sumiu()->sumiu_table_emails()->isSortingEnabled());
        QCOMPARE(w.pagina_sumiu()->sumiu_date_start()->date(), inicio_padrao_filtro_datas(QDate::currentDate()));
        QCOMPARE(w.pagina_sumiu()->sumiu_date_end()->date(), QDate::currentDate());
        QCOMPARE(w.pagina_sumiu()->sumiu_date_start()->displayFormat(), "dd/MM/yyyy");
        // Building the window starts no scan and no search.
        QVERIFY(!w.pagina_sumiu()->sumiu_scan_worker() && !w.pagina_sumiu()->sumiu_worker() &&
                !w.pagina_sumiu()->sumiu_export_worker());
        QVERIFY(!w.pagina_sumiu()->_sumiu_ja_varreu());
        // The date box drives both date edits; a date change touches no control.
        w.pagina_sumiu()->sumiu_chk_dates()->setChecked(true);
        QVERIFY(w.pagina_sumiu()->sumiu_date_start()->isEnabled() && w.pagina_sumiu()->sumiu_date_end()->isEnabled());
        w.pagina_sumiu()->sumiu_chk_dates()->setChecked(false);
        QVERIFY(!w.pagina_sumiu()->sumiu_date_start()->isEnabled() && !w.pagina_sumiu()->sumiu_date_end()->isEnabled());
        // Before the page exists the rules do nothing.
        QPushButton *pesquisar = w.pagina_sumiu()->sumiu_btn_pesquisar();
        // Nulling the button puts the page back in its half-built state. The hint is hidden by
        // hand first as a marker: with no filter set, a normal run of the rules would show it
        // again.
        w.pagina_sumiu()->_sumiu_btn_pesquisar = nullptr;
        w.pagina_sumiu()->sumiu_lbl_dica_filtro()->hide();
        w.pagina_sumiu()->_sumiu_atualizar_botoes(1, QStringLiteral("x"));
        QVERIFY(w.pagina_sumiu()->sumiu_lbl_dica_filtro()->isHidden());
        // Put back before anything else uses the page, so it is whole again when the window is
        // destroyed.
        w.pagina_sumiu()->_sumiu_btn_pesquisar = pesquisar;
    }

    // The rows pin down five rules. The hint depends on the filter alone, whatever is running.
    // Search needs a filter, a profile and an idle page. Both export buttons and the recognise
    // button need only an idle page, even with an empty table. Cancel works only while a search or
    // export runs.
    void estados_dos_controles_data() {
        QTest::addColumn<QString>("filtro"); // "", "spaces", "subject", "dates"
        QTest::addColumn<bool>("perfil");
        QTest::addColumn<QString>("trabalho"); // "", "scan", "busy"
        QTest::addColumn<bool>("dica");
        QTest::addColumn<bool>("pesquisar");
        QTest::addColumn<bool>("exportar");
        QTest::addColumn<bool>("cancelar");
        QTest::addColumn<bool>("reconhecer");
        QTest::newRow("idle, no filter") << "" << true << "" << true << false << true << false << true;
        // Three spaces in the body field count as no filter, so this row expects the same as the
        // empty one.
        QTest::newRow("idle, spaces only") << "spaces" << true << "" << true << false << true << false << true;
        QTest::newRow("idle, filter, no profile")
            << "subject" << false << "" << false << false << true << false << true;
        QTest::newRow("idle, filter, profile") << "subject" << true << "" << false << true << true << false << true;
        // Ticking the date box is a filter by itself; no text field has to be filled in.
        QTest::newRow("idle, date box alone, profile")
            << "dates" << true << "" << false << true << true << false << true;
        // A drive scan blocks everything that a search blocks, but unlike a search it leaves
        // Cancel disabled.
        QTest::newRow("drive scan running") << "subject" << true << "scan" << false << false << false << false << false;
        QTest::newRow("search or export running")
            << "subject" << true << "busy" << false << false << false << true << false;
        QTest::newRow("search or export running, no filter")
            << "" << true << "busy" << true << false << false << true << false;
    }
    // Sets profile and filter first and the running work last, then compares each control with its
    // column. The idle rows refresh the buttons explicitly, since no work is started that would do
    // it.
    void estados_dos_controles() {
        QFETCH(QString, filtro);
        QFETCH(bool, perfil);
        QFETCH(QString, trabalho);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // Sets the profile directly, without recognition, so the temporary folder needs no
        // Thunderbird content.
        if (perfil)
            w.pagina_sumiu()->definir_perfil_atual(_tmp->path());
        if (filtro == "spaces")
            w.pagina_sumiu()->sumiu_txt_body()->setText("   ");
        else if (filtro == "subject")
            w.pagina_sumiu()->sumiu_txt_subject()->setText("x");
        else if (filtro == "dates")
            w.pagina_sumiu()->sumiu_chk_dates()->setChecked(true);
        // The checks below run before control returns to the event loop, so the scan still counts
        // as running when they read the buttons.
        if (trabalho == "scan")
            w.pagina_sumiu()->_sumiu_iniciar_varredura_perfil();
        else if (trabalho == "busy")
            w.pagina_sumiu()->_sumiu_busy(true);
        else
            w.pagina_sumiu()->_sumiu_atualizar_botoes();
        // The edit holds today's date until now, so this is a real change of value.
        w.pagina_sumiu()->sumiu_date_end()->setDate(QDate(2000, 1, 1)); // changes nothing
        // isHidden() is used because the window is never shown here: isVisible() would be false
        // for every child, whatever the rules decided.
        QTEST(!w.pagina_sumiu()->sumiu_lbl_dica_filtro()->isHidden(), "dica");
        QTEST(w.pagina_sumiu()->sumiu_btn_pesquisar()->isEnabled(), "pesquisar");
        QTEST(w.pagina_sumiu()->sumiu_btn_exportar_todos()->isEnabled(), "exportar");
        QTEST(w.pagina_sumiu()->sumiu_btn_exportar_sel()->isEnabled(), "exportar");
        QTEST(w.pagina_sumiu()->sumiu_btn_cancelar()->isEnabled(), "cancelar");
        QTEST(w.pagina_sumiu()->sumiu_btn_reconhecer()->isEnabled(), "reconhecer");
        // Lets the scan finish before the window is destroyed at the end of the row.
        if (trabalho == "scan")
            QTRY_VERIFY(w.pagina_sumiu()->_sumiu_ja_varreu());
    }

    // The first arrival scans the drives; later arrivals and returns to the program check at once.
    void gatilhos() {
        // The two profiles take turns at being the newest: velho at T0, novo at T0 + 60, velho at
        // T0 + 120, novo at T0 + 180. The profile shown therefore tells whether a check took
        // place.
        const testsupport::Profile velho = perfil("velho.default", T0);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.tabs()->setCurrentIndex(w.indice_aba_funcoes_extras());
        QVERIFY(!w.pagina_sumiu()->sumiu_scan_worker()); // another sub-tab is current
        w.subtabs_extras()->setCurrentIndex(w.indice_subaba_sumiu());
        QVERIFY(w.pagina_sumiu()->_sumiu_varredura_em_andamento());
        QCOMPARE(w.pagina_sumiu()->sumiu_lbl_perfil()->text(),
                 "🔎 Looking for the last opened profile (scanning the drives)...");
        QVERIFY(!w.progress_bar()->isHidden());
        // Kept to tell scans apart. The page holds on to this pointer after the scan ends, so
        // whether one is running must be asked of _sumiu_varredura_em_andamento(), not of the
        // pointer.
        GlobalProfilesWorker *primeira = w.pagina_sumiu()->sumiu_scan_worker();
        // Arriving again while it runs starts no second scan.
        w.subtabs_extras()->setCurrentIndex(0);
        w.subtabs_extras()->setCurrentIndex(w.indice_subaba_sumiu());
        QCOMPARE(w.pagina_sumiu()->sumiu_scan_worker(), primeira);
        QTRY_VERIFY(w.pagina_sumiu()->_sumiu_ja_varreu());
        QVERIFY(!w.pagina_sumiu()->_sumiu_varredura_em_andamento());
        QVERIFY(w.progress_bar()->isHidden());
        QVERIFY(w.pagina_sumiu()->sumiu_btn_reconhecer()->isEnabled());
        QCOMPARE(w.pagina_sumiu()->sumiu_perfil_atual(), std::optional<QString>(velho.path));
        QVERIFY(w.log_area()->toPlainText().contains("[MISSING?] Last opened profile recognized:\n-> " + velho.path));

        // The user opens and closes another profile in Thunderbird, then comes back.
        const testsupport::Profile novo = perfil("novo.default", T0 + 60);
        // Called directly to stand for a return to the program. The result is compared on the next
        // line without waiting, so this check must finish within the call.
        w.pagina_sumiu()->_sumiu_ao_mudar_estado_app(Qt::ApplicationActive);
        QCOMPARE(w.pagina_sumiu()->sumiu_perfil_atual(), std::optional<QString>(novo.path));
        // The same worker as before shows that novo was found by the quick check and not by a
        // second drive scan.
        QCOMPARE(w.pagina_sumiu()->sumiu_scan_worker(), primeira);
        tocar(velho.path, T0 + 120);
        // Missing? stays the current sub-tab, but its outer tab is no longer current. Both must be
        // current for the check to run.
        w.tabs()->setCurrentIndex(0);
        w.pagina_sumiu()->_sumiu_ao_mudar_estado_app(Qt::ApplicationActive); // another tab: nothing
        QCOMPARE(w.pagina_sumiu()->sumiu_perfil_atual(), std::optional<QString>(novo.path));
        w.tabs()->setCurrentIndex(w.indice_aba_funcoes_extras()); // Extra Features with Missing? current
        QCOMPARE(w.pagina_sumiu()->sumiu_perfil_atual(), std::optional<QString>(velho.path));
        // Busy: a return to the program does nothing; the recognise button starts a scan.
        tocar(novo.path, T0 + 180);
        // novo is now the newest at T0 + 180, so if either call below did any work while busy, the
        // profile would no longer be velho.
        w.pagina_sumiu()->_sumiu_busy(true);
        w.pagina_sumiu()->_sumiu_ao_mudar_estado_app(Qt::ApplicationActive);
        w.pagina_sumiu()->_sumiu_iniciar_varredura_perfil();
        QCOMPARE(w.pagina_sumiu()->sumiu_perfil_atual(), std::optional<QString>(velho.path));
        QCOMPARE(w.pagina_sumiu()->sumiu_scan_worker(), primeira);
        w.pagina_sumiu()->_sumiu_busy(false);
        w.pagina_sumiu()->sumiu_btn_reconhecer()->click();
        QVERIFY(w.pagina_sumiu()->sumiu_scan_worker() != primeira);
        // _sumiu_ja_varreu() has been true since the first scan and would not wait for this one,
        // so the running state is polled instead.
        QTRY_VERIFY(!w.pagina_sumiu()->_sumiu_varredura_em_andamento());
        QCOMPARE(w.pagina_sumiu()->sumiu_perfil_atual(), std::optional<QString>(novo.path));
    }

    void fontes_data() {
        QTest::addColumn<QString>("fonte");
        QTest::newRow("earlier drive scan") << "cache";
        QTest::newRow("profile table") << "tabela";
        QTest::newRow("profiles folder") << "pasta";
        QTest::newRow("profiles.ini") << "ini";
    }
    void fontes() {
        // The newest profile is reachable through one source only; an older one sits in the Profiles folder.
        QFETCH(QString, fonte);
        perfil("velho.default", T0);
        testsupport::ProfileBuilder b(_tmp->path());
        // perfil() makes the folder that the Profiles folder lookup finds; the other rows build
        // theirs under elsewhere, where that lookup doesn't reach.
        const QString fora = fonte == "pasta" ? perfil("novo.default", T0 + 50).path
                                              : b.profile("elsewhere/novo").path; // Mail, no prefs.js
        // T0 + 50 beats the T0 of velho.default, so the test fails with velho if the row's source
        // is not consulted.
        tocar(fora, T0 + 50);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        if (fonte == "cache") {
            // Hands over a scan result as if the drives had just been read; no worker runs.
            w.pagina_sumiu()->_sumiu_varredura_concluida({PerfilEncontrado{fora, 0, 0, QString()}});
        } else {
            // The folder row needs no extra step: its profile already lies where the quick check
            // looks.
            if (fonte == "tabela")
                w.pagina_busca()->_adicionar_linha_perfil(PerfilEncontrado{fora, 0, 0, QString()}, false);
            if (fonte == "ini") {
                testsupport::write_file(fora + "/prefs.js", "// prefs\n");
                // Writing prefs.js leaves a present-day time behind, so the wanted time is set
                // again.
                tocar(fora, T0 + 50);
                testsupport::ProfilesIni().profile("novo", fora, "0").write(_tmp->filePath("appdata/Thunderbird"));
            }
            w.pagina_sumiu()->_sumiu_reconhecer_rapido();
        }
        QCOMPARE(w.pagina_sumiu()->sumiu_perfil_atual(), std::optional<QString>(fora));
    }

    void nada_encontrado() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // An instant check that finds nothing keeps the profile; its time reads "?" once it is gone.
        w.pagina_sumiu()->definir_perfil_atual(_tmp->filePath("gone.default"));
        // A quick check and a full scan treat an empty outcome differently: the first keeps the
        // profile already set, the second, further down, clears it.
        w.pagina_sumiu()->_sumiu_reconhecer_rapido();
        QCOMPARE(w.pagina_sumiu()->sumiu_perfil_atual(), std::optional<QString>(_tmp->filePath("gone.default")));
        QVERIFY(w.pagina_sumiu()->sumiu_lbl_perfil()->text().contains("Last access to it: ?"));
        // A scan that finds nothing clears it, with no log line.
        w.log_area()->clear();
        // An empty list stands for a scan that found nothing, and no profile was created in this
        // test for another source to supply.
        w.pagina_sumiu()->_sumiu_varredura_concluida({});
        QCOMPARE(w.pagina_sumiu()->sumiu_perfil_atual(), std::nullopt);
        QVERIFY(w.pagina_sumiu()->sumiu_lbl_perfil()->text().contains(
            "I didn't recognize any Thunderbird profile on this computer."));
        QVERIFY(w.log_area()->toPlainText().isEmpty());
        QVERIFY(!w.pagina_sumiu()->sumiu_btn_pesquisar()->isEnabled());
    }

    void rotulo_escapado_e_aviso_do_thunderbird() {
        // The folder name carries the characters that HTML treats specially. The label must show
        // them escaped, while the log line ends with the plain path.
        const testsupport::Profile p = perfil("Tom & <Jerry>", T0);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // The scan list is empty, yet the profile is recognised: the end of a scan also takes in
        // the Profiles folder.
        w.pagina_sumiu()->_sumiu_varredura_concluida({});
        QVERIFY(w.pagina_sumiu()->sumiu_lbl_perfil()->text().contains("Tom &amp; &lt;Jerry&gt;"));
        QVERIFY(!w.pagina_sumiu()->sumiu_lbl_perfil()->text().contains("<Jerry>"));
        QVERIFY(w.log_area()->toPlainText().endsWith("-> " + p.path));
        QVERIFY(!w.pagina_sumiu()->sumiu_lbl_perfil()->text().contains("Thunderbird is open right now"));
        {
            Processos tb(true);
            reconhecer(w);
            QVERIFY(w.pagina_sumiu()->sumiu_lbl_perfil()->text().contains("⚠️ Thunderbird is open right now."));
            QCOMPARE(w.pagina_sumiu()->sumiu_perfil_atual(), std::optional<QString>(p.path)); // still recognised
            Processos::definir(false, true); // a table that can't be read warns as well
            reconhecer(w);
            QVERIFY(w.pagina_sumiu()->sumiu_lbl_perfil()->text().contains("⚠️ Thunderbird is open right now."));
        }
        // Sets the state outright, so the last check doesn't depend on what the block above left
        // behind. The warning must disappear at the next recognition.
        Processos::definir(false);
        reconhecer(w);
        QVERIFY(!w.pagina_sumiu()->sumiu_lbl_perfil()->text().contains("Thunderbird is open right now"));
    }

    // Enter in a filter field searches once the search can start, and does nothing before.
    void enter_no_filtro_busca() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        perfil("a.default", T0);
        // With a profile recognised, the missing filter is the only thing that still holds the
        // search back.
        reconhecer(w);
        dialogos::RoteiroDialogos roteiro;
        QTest::keyClick(w.pagina_sumiu()->sumiu_txt_body(), Qt::Key_Return); // no filter yet
        // Enter stays silent here, whereas calling sumiu_pesquisar() without a filter brings up a
        // message, as recusas_da_busca() shows.
        QVERIFY(roteiro.pedidos.isEmpty());
        QTest::keyClicks(w.pagina_sumiu()->sumiu_txt_body(), "lost");
        QTest::keyClick(w.pagina_sumiu()->sumiu_txt_body(), Qt::Key_Return);
        QVERIFY(!roteiro.pedidos.isEmpty());
        QCOMPARE(roteiro.pedidos.at(0).titulo, "Choose the folder");
    }

    void recusas_da_busca() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // Plants one result from an earlier search, so the end of the test can show that refusals
        // and closed pickers leave the table and the store alone.
        w.pagina_sumiu()->_sumiu_on_found(achado("earlier"));
        dialogos::RoteiroDialogos roteiro;
        w.pagina_sumiu()->sumiu_txt_subject()->setText("x");
        w.pagina_sumiu()->sumiu_pesquisar();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, "Attention");
        QVERIFY(roteiro.pedidos.at(0).texto.startsWith("I haven't recognized any Thunderbird profile yet.\n\n"));
        // No recognition is asked for after this. sumiu_pesquisar() has to pick up the new profile
        // itself for the later calls to reach the folder picker.
        perfil("a.default", T0);
        w.pagina_sumiu()->sumiu_txt_subject()->setText("  ");
        w.pagina_sumiu()->sumiu_pesquisar();
        QCOMPARE(roteiro.pedidos.at(1).texto,
                 "Fill in at least one search filter (Subject, From, To, Body or Date) before searching.");
        // The picker closed, or accepted with nothing chosen: nothing changes.
        w.pagina_sumiu()->sumiu_txt_subject()->setText("x");
        // Each call that gets as far as the picker makes two requests, a message and then the
        // dialog: indexes 2 and 3 here, 4 and 5 in the next call, six in all.
        w.pagina_sumiu()->sumiu_pesquisar();
        QCOMPARE(roteiro.pedidos.at(2).titulo, "Choose the folder");
        QCOMPARE(roteiro.pedidos.at(3).tipo, dialogos::Tipo::Dialogo);
        roteiro.responder(Resposta::esc());
        roteiro.responder(Resposta::aceitar());
        w.pagina_sumiu()->sumiu_pesquisar();
        QCOMPARE(roteiro.pedidos.size(), 6);
        QCOMPARE(w.pagina_sumiu()->sumiu_table_emails()->rowCount(), 1);
        QCOMPARE(w.pagina_sumiu()->sumiu_store().size(), 1);
        QCOMPARE(w.pagina_sumiu()->sumiu_lbl_resumo()->text(), "No search done yet.");
        QVERIFY(!w.pagina_sumiu()->sumiu_worker());
        QVERIFY(!w.log_area()->toPlainText().contains("Starting scan"));
    }

    void alvos_da_busca_data() {
        QTest::addColumn<QString>("escolha"); // "file", "own" (folder with loose mail), "bare" (folder without)
        QTest::addColumn<bool>("somente");
        QTest::addColumn<QStringList>("alvos"); // relative to Local Folders; empty: refused
        QTest::newRow("file") << "file" << false << QStringList{"Inbox"};
        QTest::newRow("file, only this folder") << "file" << true << QStringList{"Inbox"};
        // Thunderbird keeps a folder's own mail in a file and its subfolders in a directory of the
        // same name plus .sbd. Choosing Archives.sbd therefore searches the directory and the
        // Archives file beside it.
        QTest::newRow("folder with its own mail") << "own" << false << QStringList{"Archives.sbd", "Archives"};
        QTest::newRow("its own mail only") << "own" << true << QStringList{"Archives"};
        QTest::newRow("folder without own mail") << "bare" << false << QStringList{"Bare.sbd"};
        QTest::newRow("folder without own mail, only this folder") << "bare" << true << QStringList{};
    }
    void alvos_da_busca() {
        QFETCH(QString, escolha);
        QFETCH(bool, somente);
        QFETCH(QStringList, alvos);
        testsupport::Profile p = perfil("a.default", T0);
        const QString lf = p.path + "/Mail/Local Folders";
        p.mbox("Mail/Local Folders", {"Inbox"}, MessageBuilder(1).subject("Lost one").build());
        p.mbox("Mail/Local Folders", {"Archives"}, MessageBuilder(2).subject("Lost two").build());
        p.mbox("Mail/Local Folders", {"Archives", "2023"}, MessageBuilder(3).subject("Lost three").build());
        // Only the subfolder 2024 gets mail, so Bare.sbd has no Bare file beside it.
        p.mbox("Mail/Local Folders", {"Bare", "2024"}, MessageBuilder(4).subject("Lost four").build());
        const QString caminho = escolha == "file"  ? lf + "/Inbox"
                                : escolha == "own" ? lf + "/Archives.sbd"
                                                   : lf + "/Bare.sbd";
        TarvelinApp w(testsupport::opcoes_janela_teste());
        reconhecer(w);
        // The spaces around both texts must be gone from the filters that the worker receives.
        w.pagina_sumiu()->sumiu_txt_subject()->setText("  Lost ");
        w.pagina_sumiu()->sumiu_txt_to()->setText(" recipient ");
        w.pagina_sumiu()->sumiu_chk_dates()->setChecked(true);
        w.pagina_sumiu()->sumiu_date_start()->setDate(QDate(2024, 1, 1));
        w.pagina_sumiu()->sumiu_date_end()->setDate(
            QDate(2023, 12, 31)); // an end before the start is taken as it stands
        QStringList recebidos;
        SearchFilters filtros;
        // Takes the place of the page's worker factory to record its arguments, then returns a
        // real worker so the search runs to its end. The lambda captures locals by reference, so
        // it must not be called after this test returns.
        w.pagina_sumiu()->_sumiu_criar_busca = [&](const QStringList &a, const SearchFilters &f) {
            recebidos = a;
            filtros = f;
            return new EmailSearchWorker(a, f);
        };
        dialogos::RoteiroDialogos roteiro;
        // Answers by kind, not by order: the picker gets the row's choice and every message gets
        // OK, including the one that may appear when the search ends.
        roteiro.ao_pedir = [&](const dialogos::Pedido &pedido) {
            if (pedido.tipo == dialogos::Tipo::Dialogo)
                return escolher_no_seletor(pedido, caminho, somente);
            return Resposta::botao("OK");
        };
        w.pagina_sumiu()->sumiu_pesquisar();
        if (alvos.isEmpty()) {
            QCOMPARE(roteiro.pedidos.last().titulo, "Attention");
            QVERIFY(roteiro.pedidos.last().texto.startsWith("That folder has no loose emails directly in it"));
            QVERIFY(!w.pagina_sumiu()->sumiu_worker());
            return;
        }
        QStringList esperados;
        for (const QString &a : alvos)
            esperados << lf + "/" + a;
        QCOMPARE(recebidos, esperados);
        QCOMPARE(filtros.subject, "Lost");
        QCOMPARE(filtros.to, "recipient");
        QVERIFY(filtros.from.isEmpty() && filtros.body.isEmpty());
        QCOMPARE(filtros.date_start, std::optional<QDateTime>(QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0))));
        // The end date covers its whole day, up to 23:59:59. The reversed range reaches the worker
        // without being swapped or refused.
        QCOMPARE(filtros.date_end, std::optional<QDateTime>(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59))));
        QStringList linhas{"\n--- [MISSING?] Starting scan of the chosen folder ---"};
        for (const QString &a : esperados)
            linhas << "📁 " + a;
        // mid(1) drops the line break that opens the header, so only the header and the folder
        // lines after it are compared.
        QVERIFY(w.log_area()->toPlainText().contains(linhas.join('\n').mid(1)));
        QCOMPARE(w.pagina_sumiu()->sumiu_lbl_resumo()->text(), "Searching...");
        QVERIFY(w.pagina_sumiu()->sumiu_btn_cancelar()->isEnabled());
        // The worker must finish while the window, the dialog script and the captured locals still
        // exist.
        QTRY_VERIFY(!w.pagina_sumiu()->_sumiu_ocupado());
    }

    // Huge headers are cut with "…" in the table as in the search's; the store, which the
    // export writes, keeps them whole. A header at the limit stays as it is.
    void linha_com_cabecalhos_enormes_data() {
        QTest::addColumn<int>("tamanho");
        QTest::addColumn<bool>("anexo");
        QTest::newRow("far over, with attachment") << 100000 << true;
        QTest::newRow("one over the limit") << int(viewer::LIMITE_CABECALHO_EXIBIDO) + 1 << false;
        QTest::newRow("at the limit") << int(viewer::LIMITE_CABECALHO_EXIBIDO) << false;
    }
    void linha_com_cabecalhos_enormes() {
        QFETCH(int, tamanho);
        QFETCH(bool, anexo);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // The repeated text has 8 characters, and one extra repeat makes it long enough for any
        // size: 100000 / 8 + 1 = 12501 repeats give 100008 characters, cut to 100000.
        const QString enorme = QStringLiteral("subject ").repeated(tamanho / 8 + 1).left(tamanho);
        FoundEmail e = achado(enorme, anexo);
        e.email_data.from = enorme;
        e.email_data.to = enorme;
        e.email_data.date = enorme;
        w.pagina_sumiu()->_sumiu_on_found(e);
        // The ellipsis comes on top of the limit. A header one over the limit is therefore shown
        // at its old length, with its last character replaced.
        const QString visto = tamanho > viewer::LIMITE_CABECALHO_EXIBIDO
                                  ? enorme.left(viewer::LIMITE_CABECALHO_EXIBIDO) + QChar(0x2026)
                                  : enorme;
        QTableWidget *t = w.pagina_sumiu()->sumiu_table_emails();
        // The paperclip is added after the cut and doesn't use up any of the limit.
        QCOMPARE(t->item(0, 0)->text(), anexo ? QStringLiteral("📎 ") + visto : visto);
        // The full header isn't moved into a tooltip either.
        QCOMPARE(t->item(0, 0)->toolTip(), QString());
        for (int coluna = 1; coluna <= 3; ++coluna)
            QCOMPARE(t->item(0, coluna)->text(), visto);
        const EmailData &guardado = w.pagina_sumiu()->sumiu_store().at(0).email_data;
        QCOMPARE(guardado.subject, enorme);
        QCOMPARE(guardado.from, enorme);
        QCOMPARE(guardado.date, enorme);
    }

    void linhas_e_fim_da_busca() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.pagina_sumiu()->_sumiu_on_found(achado("With file", true));
        w.pagina_sumiu()->_sumiu_on_found(achado("Plain", false));
        QCOMPARE(w.pagina_sumiu()->sumiu_table_emails()->item(0, 0)->text(), "📎 With file");
        QCOMPARE(w.pagina_sumiu()->sumiu_table_emails()->item(0, 0)->toolTip(), QString());
        QCOMPARE(w.pagina_sumiu()->sumiu_table_emails()->item(1, 0)->text(), "Plain");
        QCOMPARE(w.pagina_sumiu()->sumiu_table_emails()->item(0, 3)->text(), "Mon, 01 Jan 2024 10:00");
        QCOMPARE(w.pagina_sumiu()->sumiu_store().at(0).email_data.subject, "With file");
        dialogos::RoteiroDialogos roteiro;
        // Puts the page in the state of a running search, so the end handler has something to
        // undo: the busy flag and the progress bar.
        w.pagina_sumiu()->_sumiu_busy(true);
        w.pagina_sumiu()->_sumiu_on_search_finished(2);
        QCOMPARE(w.pagina_sumiu()->sumiu_lbl_resumo()->text(), "2 email(s) found.");
        QVERIFY(w.log_area()->toPlainText().endsWith("[MISSING?] Search complete! 2 email(s) found."));
        QCOMPARE(roteiro.pedidos.last().titulo, "Search Complete");
        QCOMPARE(roteiro.pedidos.last().texto, "2 matching emails were found.");
        QVERIFY(!w.pagina_sumiu()->_sumiu_ocupado() && w.progress_bar()->isHidden());
        // Two rows are still in the table, yet the texts report none: they follow the count passed
        // in, not the rows.
        w.pagina_sumiu()->_sumiu_on_search_finished(0);
        QCOMPARE(w.pagina_sumiu()->sumiu_lbl_resumo()->text(), "No emails found.");
        QCOMPARE(roteiro.pedidos.last().texto, "No matching emails were found.");
    }
};

// QTEST_MAIN supplies main() and the application object that widgets need. The moc file is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TstSumiuTab)
#include "tst_sumiu_tab.moc"
