// The Missing? sub-tab: cancelling a running search, opening a result and the export
// back into Local Folders, on fixture profiles under a temporary APPDATA.
#include "base/ui/area_log.h"
#include "vanished/ui/fixture_sumiu_tab.h"

// Drives the page by its buttons, or by handing results and ends straight to its _sumiu_on_
// handlers where no real run is needed. A RoteiroDialogos answers the boxes and records them in
// `pedidos`, so the tests read titles and texts there. A worker's end reaches the page through the
// event loop, which is why checks after a run wait with QTRY_VERIFY.
class TstSumiuExportacao : public FixtureSumiuTab {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init and cleanup around each test function and each data row, so a process
    // table or Thunderbird path changed in one of them is back to the empty state in the next.
    void init() { preparar(); }
    void cleanup() { limpar(); }

    // The search in this test blocks until it is cancelled, so the page is surely busy when the
    // checks run, with no race against a fast search. Once cancelled it goes through the usual run
    // and reports an end like any other.
    void cancelar_a_busca() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        dialogos::RoteiroDialogos roteiro;
        pronta_para_buscar_na_inbox(w, roteiro);
        w.pagina_sumiu()->_sumiu_criar_busca = [](const QStringList &a, const SearchFilters &f) {
            return new BuscaPresa(a, f);
        };
        w.pagina_sumiu()->sumiu_cancelar(); // nothing runs: nothing logged
        QVERIFY(!w.log_area()->toPlainText().contains("cancelled"));
        w.pagina_sumiu()->sumiu_btn_pesquisar()->click();
        QVERIFY(w.pagina_sumiu()->_sumiu_ocupado());
        QVERIFY(!w.btn_stop()->isEnabled()); // the footer's button is not enabled by this search
        w.stop_operation();                  // but it reaches the sub-tab's cancel
        QTRY_VERIFY(!w.pagina_sumiu()->_sumiu_ocupado());
        const QString log = w.log_area()->toPlainText();
        // A cancelled search still closes through the normal completion path: the cancel line
        // comes first, then the summary with nothing found.
        QVERIFY(log.indexOf("[MISSING?] Search cancelled by the user.") <
                log.indexOf("[MISSING?] Search complete! No emails found."));
        QCOMPARE(w.pagina_sumiu()->sumiu_lbl_resumo()->text(), "No emails found.");
        QCOMPARE(roteiro.pedidos.last().titulo, "Search Complete");
    }

    // Covers two ways a search can fail to start: the factory gives no worker, or the worker's
    // thread does not run. In both the page must be idle again by the time sumiu_pesquisar
    // returns, so the checks follow without waiting.
    void busca_que_nao_inicia() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        dialogos::RoteiroDialogos roteiro;
        pronta_para_buscar_na_inbox(w, roteiro);
        for (bool sem_worker : {true, false}) {
            // The return type is written out because the lambda returns both nullptr and a worker
            // pointer, from which no common type can be deduced.
            w.pagina_sumiu()->_sumiu_criar_busca = [sem_worker](const QStringList &a,
                                                                const SearchFilters &f) -> EmailSearchWorker * {
                if (sem_worker)
                    return nullptr;
                auto *b = new EmailSearchWorker(a, f);
                b->setStackSize(1); // the system refuses the thread
                return b;
            };
            // Emptied in each round, so the message found below belongs to this way of failing and
            // not to the one before.
            w.log_area()->clear();
            w.pagina_sumiu()->sumiu_pesquisar();
            QVERIFY(!w.pagina_sumiu()->_sumiu_ocupado());
            QVERIFY(w.progress_bar()->isHidden());
            // The buttons must return to their idle state here, as no end of a worker will come
            // later to restore them.
            QVERIFY(w.pagina_sumiu()->sumiu_btn_pesquisar()->isEnabled() &&
                    w.pagina_sumiu()->sumiu_btn_reconhecer()->isEnabled());
            QVERIFY(!w.pagina_sumiu()->sumiu_btn_cancelar()->isEnabled());
            QVERIFY(w.log_area()->toPlainText().contains("[MISSING?] The search could not be started"));
        }
    }

    // Opening a result goes back to its source file, so a file that changed after the search must
    // give an error box and not some other message. The result comes from a real search, so that
    // it carries its place in the file.
    void abrir_linha() {
        QTemporaryDir tmp;
        const QString arquivo = tmp.filePath("Inbox");
        testsupport::write_file(arquivo, MessageBuilder(1).subject("Lost").build());
        EmailSearchWorker busca({arquivo}, SearchFilters{});
        QList<FoundEmail> achados;
        // A direct connection runs the lambda in the search's thread. A queued one would deliver
        // nothing here, since this thread is blocked in wait() and runs no event loop; that same
        // wait() makes it fine to read the list afterwards.
        QObject::connect(
            &busca, &EmailSearchWorker::email_found_signal, &busca, [&](const FoundEmail &e) { achados << e; },
            Qt::DirectConnection);
        busca.start();
        busca.wait();
        QCOMPARE(achados.size(), 1);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.pagina_sumiu()->_sumiu_on_found(achados.first());
        dialogos::RoteiroDialogos roteiro;
        w.pagina_sumiu()->_sumiu_abrir_email(); // no current row
        QVERIFY(roteiro.pedidos.isEmpty());
        testsupport::write_file(arquivo, MessageBuilder(2).build()); // the file changed since the search
        w.pagina_sumiu()->sumiu_table_emails()->setCurrentCell(0, 0);
        w.pagina_sumiu()->_sumiu_abrir_email();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, "Error");
        QVERIFY(roteiro.pedidos.at(0).texto.startsWith("Failed to open the email: "));
        // The failing path must also take back any busy cursor it set, or the whole application
        // would keep it.
        QVERIFY(!QApplication::overrideCursor());
    }

    // Thunderbird runs from the first click, so the order of the refusals shows the order of the
    // checks: results first, then the selection, then Thunderbird.
    void recusas_da_exportacao() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        dialogos::RoteiroDialogos roteiro;
        Processos tb(true);
        w.pagina_sumiu()->sumiu_btn_exportar_todos()->click();
        w.pagina_sumiu()->sumiu_btn_exportar_sel()->click();
        QCOMPARE(roteiro.pedidos.size(), 2);
        for (const dialogos::Pedido &p : roteiro.pedidos)
            QCOMPARE(p.titulo, "No results");
        for (int i = 0; i < 3; ++i)
            w.pagina_sumiu()->_sumiu_on_found(achado(QString::number(i)));
        // Adding results selects no row, so this button has nothing to export yet.
        w.pagina_sumiu()->sumiu_btn_exportar_sel()->click();
        QCOMPARE(roteiro.pedidos.last().titulo, "Nothing selected");
        selecionar(w.pagina_sumiu()->sumiu_table_emails(), {1});
        w.pagina_sumiu()->sumiu_btn_exportar_sel()->click();
        QCOMPARE(roteiro.pedidos.last().titulo, "Close Thunderbird first");
        QVERIFY(roteiro.pedidos.last().texto.endsWith("\n\nClose Thunderbird and click this button again."));
        // Not being able to tell whether Thunderbird runs counts as running: the export is refused
        // with the same title.
        Processos::definir(false, true); // the process table can't be read
        w.pagina_sumiu()->sumiu_btn_exportar_todos()->click();
        QCOMPARE(roteiro.pedidos.last().titulo, "Close Thunderbird first");
        // Two for "No results", one for "Nothing selected" and two for Thunderbird: none of the
        // refusals opened a second box or went on to ask for a name.
        QCOMPARE(roteiro.pedidos.size(), 5);
        QVERIFY(w.log_area()->toPlainText().isEmpty());
        QVERIFY(!w.pagina_sumiu()->sumiu_export_worker());
    }

    // The selected rows reach the export in table order and once each, whatever the order of the
    // clicks and however many cells of a row are selected: 7, 2, 5 and 5 again give 2, 5, 7.
    void linhas_selecionadas_em_ordem() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        for (int i = 0; i < 8; ++i)
            w.pagina_sumiu()->_sumiu_on_found(achado("row " + QString::number(i)));
        QList<FoundEmail> entregues;
        // The factory runs inside the click, so the list can be compared right after it. It still
        // returns a real export worker, which lets the run go on to its end.
        w.pagina_sumiu()->_sumiu_criar_exportacao = [&](const QList<FoundEmail> &l, const QString &nome) {
            entregues = l;
            return new ExportarParaPastaLocalWorker(l, nome, true);
        };
        w.pagina_sumiu()->sumiu_table_emails()->clearSelection();
        for (int l : {7, 2, 5})
            w.pagina_sumiu()->sumiu_table_emails()->selectionModel()->select(
                w.pagina_sumiu()->sumiu_table_emails()->model()->index(l, 0), QItemSelectionModel::Select);
        w.pagina_sumiu()->sumiu_table_emails()->selectionModel()->select(
            w.pagina_sumiu()->sumiu_table_emails()->model()->index(5, 2),
            QItemSelectionModel::Select); // a second cell of row 5
        dialogos::RoteiroDialogos roteiro;
        // The answers are used in the order queued: first the folder name, then the confirmation.
        // They must be there before the click, because both boxes open within it.
        roteiro.responder(Resposta::digitar("Picked"));
        roteiro.responder(Resposta::botao("Yes"));
        w.pagina_sumiu()->sumiu_btn_exportar_sel()->click();
        QCOMPARE(assuntos(entregues), (QStringList{"row 2", "row 5", "row 7"}));
        // These results have no path, so no profile can be named in the question, and later each
        // of the three counts as a failure.
        QVERIFY(roteiro.pedidos.at(1).texto.contains(":\n(not identified)\n\nand write 3 email(s) into it"));
        QTRY_VERIFY(!w.pagina_sumiu()->_sumiu_ocupado());
        // No message had a source path: nothing written, and said so.
        QVERIFY(
            w.log_area()->toPlainText().contains("[MISSING?] 0 email(s) written to 0 folder(s). 3 failure(s) -- see "
                                                 "log above."));
        QCOMPARE(roteiro.pedidos.last().titulo, "Nothing was written");
    }

    // Each row ends the name step in one of three ways: a name in `nome` leads to the
    // confirmation, a title in `aviso` to a warning box, and both empty to nothing more.
    void nomes_data() {
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("nome"); // empty: nothing asked after the name
        QTest::addColumn<QString>("aviso");
        // Each separator is replaced by one underscore, so the name cannot lead into another
        // folder.
        QTest::newRow("separators") << "a/b:c"
                                    << "a_b_c"
                                    << "";
        // Dots alone leave no usable name, so a fixed one takes their place.
        QTest::newRow("dots only") << "...."
                                   << "no_name"
                                   << "";
        // Names are cut to 80 characters.
        QTest::newRow("100 characters") << QString(100, 'x') << QString(80, 'x') << "";
        // Thunderbird keeps the index of folder x in a file called x.msf, so a mail folder of that
        // name would collide with it. The name is refused and not altered.
        QTest::newRow("index ending") << "x.msf"
                                      << ""
                                      << "Folder Name";
        // A blank name ends the export silently, as if the box had been cancelled.
        QTest::newRow("spaces only") << "   "
                                     << ""
                                     << "";
    }
    void nomes() {
        QFETCH(QString, digitado);
        QFETCH(QString, nome);
        QFETCH(QString, aviso);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.pagina_sumiu()->_sumiu_on_found(achado("one"));
        // A fixed clock makes the proposed name predictable; its 31 seconds do not appear in it.
        w.pagina_sumiu()->_sumiu_relogio = [] { return QDateTime(QDate(2026, 3, 5), QTime(14, 7, 31)); };
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(Resposta::digitar(digitado));
        roteiro.responder(Resposta::botao("No"));
        // With false the export takes all the results: no row is selected here, and the name is
        // still asked.
        w.pagina_sumiu()->sumiu_exportar(false);
        QCOMPARE(roteiro.pedidos.at(0).tipo, dialogos::Tipo::Texto);
        QCOMPARE(roteiro.pedidos.at(0).titulo, "Folder Name");
        // For a text box the recorded `caminho` holds the text proposed in the field.
        QCOMPARE(roteiro.pedidos.at(0).caminho, "Recovered_Emails_05-03-2026_14h07");
        if (!nome.isEmpty()) {
            QCOMPARE(roteiro.pedidos.size(), 2);
            QCOMPARE(roteiro.pedidos.at(1).titulo, "Confirm");
            QVERIFY(roteiro.pedidos.at(1).texto.startsWith("I'll create the folder \"" + nome + "\" inside"));
            // "No" is the default button, so pressing Enter by habit writes nothing.
            QCOMPARE(roteiro.pedidos.at(1).botoes.at(roteiro.pedidos.at(1).indice_padrao), "No");
        } else if (!aviso.isEmpty()) {
            QCOMPARE(roteiro.pedidos.size(), 2);
            QCOMPARE(roteiro.pedidos.at(1).titulo, aviso);
            QVERIFY(roteiro.pedidos.at(1).texto.contains(".msf"));
        } else {
            QCOMPARE(roteiro.pedidos.size(), 1);
        }
        // Whether the name was refused or the question answered with No, the page stays idle with
        // an empty log.
        QVERIFY(w.log_area()->toPlainText().isEmpty());
        QVERIFY(!w.pagina_sumiu()->sumiu_export_worker() && !w.pagina_sumiu()->_sumiu_ocupado());
    }

    // Thunderbird is looked for again after the confirmation, because the user may start it while
    // the question is open. The first look passes on the empty process table; the second finds it
    // and the export stops before a worker is made.
    void dois_perfis_e_thunderbird_aberto_na_confirmacao() {
        testsupport::Profile a = perfil("a.default", T0);
        testsupport::Profile b = perfil("b.default", T0);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // The mail files named here do not exist in the profiles: the question is built from the
        // paths alone. A result of b comes first, so b leads the list of profiles although a sorts
        // before it.
        w.pagina_sumiu()->_sumiu_on_found(achado("b1", false, b.path + "/Mail/Local Folders/Inbox"));
        w.pagina_sumiu()->_sumiu_on_found(achado("a1", false, a.path + "/ImapMail/imap.example.com/INBOX"));
        w.pagina_sumiu()->_sumiu_on_found(achado("b2", false, b.path + "/Mail/Local Folders/Inbox"));
        dialogos::RoteiroDialogos roteiro;
        // A callback is used and not queued answers, because the process table has to change at
        // the moment the question is asked.
        roteiro.ao_pedir = [](const dialogos::Pedido &p) {
            if (p.tipo == dialogos::Tipo::Texto)
                return Resposta::digitar("Back");
            if (p.titulo == "Confirm")
                Processos::definir(true); // Thunderbird started while the question was open
            return Resposta::botao("Yes");
        };
        w.pagina_sumiu()->sumiu_btn_exportar_todos()->click();
        // The name, the question and the refusal, in that order.
        QCOMPARE(roteiro.pedidos.size(), 3);
        QVERIFY(roteiro.pedidos.at(1).texto.contains("of the profile:\n" + b.path + "\n" + a.path +
                                                     "\n\nand write 3 email(s) into it"));
        QCOMPARE(roteiro.pedidos.at(2).titulo, "Close Thunderbird first");
        QVERIFY(!w.pagina_sumiu()->sumiu_export_worker() && !w.pagina_sumiu()->_sumiu_ocupado());
        QVERIFY(w.log_area()->toPlainText().isEmpty());
        // The refusal comes before any file is touched, so neither profile has the new folder.
        QVERIFY(!QFileInfo::exists(a.path + "/Mail/Local Folders/Back"));
        QVERIFY(!QFileInfo::exists(b.path + "/Mail/Local Folders/Back"));
    }

    // A run that failed names each failure's cause in its closing box, not only in the log.
    void fim_nomeia_a_causa() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        dialogos::RoteiroDialogos roteiro;
        // No export ran, so the page is put in the busy state by hand, as it would be when a real
        // end arrives.
        w.pagina_sumiu()->_sumiu_busy(true);
        // Nothing written, three failures, no folders and one cause. The causes are a list of
        // their own, so their number need not match the failure count.
        w.pagina_sumiu()->_sumiu_on_export_finished(0, 3, {},
                                                    {"/p/prof.default/Mail/Local Folders/Missing_1: The disk is full"});
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Nothing was written"));
        QVERIFY2(roteiro.pedidos.at(0).texto.endsWith(
                     "\n\nWhy:\n• /p/prof.default/Mail/Local Folders/Missing_1: The disk is full"),
                 qPrintable(roteiro.pedidos.at(0).texto));
    }
    // `com_pasta` says whether the run reports a folder path. An empty `resposta` queues no
    // answer, and an empty `texto` leaves the text of the box unchecked.
    void caixas_do_fim_data() {
        QTest::addColumn<int>("gravados");
        QTest::addColumn<int>("falhas");
        QTest::addColumn<bool>("com_pasta");
        QTest::addColumn<QString>("exe"); // "", "annotates", "broken"
        QTest::addColumn<QString>("resposta");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto");
        const QString lf = "/p/prof.default/Mail/Local Folders/New";
        // Thunderbird can be started in this row, yet the box offers nothing to open because no
        // email was written.
        QTest::newRow("nothing written") << 0 << 2 << false << "annotates"
                                         << ""
                                         << "Nothing was written"
                                         << "No email could be written. Check the log below -- the most common "
                                            "reason is Thunderbird still being open, or the emails found not having "
                                            "their source path saved (run the search again and try once more).";
        // With no program to start, the box names the profile but asks no question.
        QTest::newRow("written, no Thunderbird installed")
            << 3 << 0 << true << ""
            << ""
            << "Export Complete"
            << "3 email(s) successfully written to 1 new folder(s) inside \"Local Folders\".\n\nProfile where the "
               "folder was created:\n/p/prof.default";
        QTest::newRow("written and failed, open Thunderbird")
            << 3 << 1 << true << "annotates"
            << "Yes"
            << "Export Complete"
            << "3 email(s) successfully written to 1 new folder(s) inside \"Local Folders\".\n\nProfile where the "
               "folder was created:\n/p/prof.default\n\n⚠️ 1 email(s) could not be written (see log).\n\nOpen "
               "Thunderbird now in that profile to see the folder?";
        // The text is the business of the row above; this one checks what No does, which is to
        // start nothing.
        QTest::newRow("No to opening") << 1 << 0 << true << "annotates"
                                       << "No"
                                       << "Export Complete"
                                       << "";
        // The title is that of the second box: the first offers to open Thunderbird, and after Yes
        // the start fails.
        QTest::newRow("Thunderbird can't start") << 1 << 0 << true << "broken"
                                                 << "Yes"
                                                 << "Attention"
                                                 << "";
        // Without a folder path no profile can be worked out, so the box suggests opening
        // Thunderbird and does not offer to do it.
        QTest::newRow("no folder path") << 1 << 0 << false << "annotates"
                                        << ""
                                        << "Export Complete"
                                        << "1 email(s) successfully written to 0 new folder(s) inside \"Local "
                                           "Folders\".\n\nOpen Thunderbird now to see the folder.";
    }
    void caixas_do_fim() {
        QFETCH(int, gravados);
        QFETCH(int, falhas);
        QFETCH(bool, com_pasta);
        QFETCH(QString, exe);
        QFETCH(QString, resposta);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        const QString pasta = QDir::cleanPath("/p/prof.default/Mail/Local Folders/New");
        const QString saida = _tmp->filePath("args.txt");
        if (exe == "annotates")
            testsupport::instalar_thunderbird_que_anota(_tmp->filePath("tb.sh"), saida);
        if (exe == "broken") {
            // The file holds no program and write_file gives it no execute permission, so starting
            // it fails though the path exists.
            testsupport::write_file(_tmp->filePath("tb-broken"), "not a program");
            qputenv("TIVORE_THUNDERBIRD_EXE", _tmp->filePath("tb-broken").toUtf8());
        }
        TarvelinApp w(testsupport::opcoes_janela_teste());
        dialogos::RoteiroDialogos roteiro;
        if (!resposta.isEmpty())
            roteiro.responder(Resposta::botao(resposta));
        // The busy state and the visible progress bar are set by hand, so the check after the call
        // proves that the handler clears both.
        w.pagina_sumiu()->_sumiu_busy(true);
        w.progress_bar()->show();
        w.pagina_sumiu()->_sumiu_on_export_finished(gravados, falhas, com_pasta ? QStringList{pasta} : QStringList{});
        QVERIFY(!w.pagina_sumiu()->_sumiu_ocupado() && w.progress_bar()->isHidden());
        // Builds the expected log line; the failure sentence is added to it when there are
        // failures and otherwise left out.
        QString linha = "[MISSING?] " + QString::number(gravados) + " email(s) written to " +
                        QString::number(com_pasta ? 1 : 0) + " folder(s).";
        if (falhas)
            linha += " " + QString::number(falhas) + " failure(s) -- see log above.";
        QVERIFY(w.log_area()->toPlainText().contains(linha));
        // This row has two boxes, so it is checked here and leaves before the checks that expect a
        // single one.
        if (titulo == "Attention") {
            QCOMPARE(roteiro.pedidos.size(), 2);
            QVERIFY(roteiro.pedidos.last().texto.startsWith("Error opening Thunderbird: "));
            QVERIFY(w.log_area()->toPlainText().contains("[MISSING?] Error opening Thunderbird: "));
            return;
        }
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, titulo);
        if (!texto.isEmpty())
            QCOMPARE(roteiro.pedidos.at(0).texto, texto);
        if (com_pasta && gravados > 0)
            QVERIFY(w.log_area()->toPlainText().contains("[MISSING?] Folder written to: " + pasta));
        if (exe == "annotates" && gravados > 0 && com_pasta) {
            // The default is "Yes" here, unlike the question before writing, since opening
            // Thunderbird changes no mail.
            QCOMPARE(roteiro.pedidos.at(0).botoes.at(roteiro.pedidos.at(0).indice_padrao), "Yes");
            if (resposta == "Yes") {
                // The program runs as a process of its own, so its file is waited for. It is moved
                // into place when complete, so once it exists it can be read whole.
                QTRY_VERIFY(QFileInfo::exists(saida));
                // The profile is the written folder's path without Mail/Local Folders/New, passed
                // as its own argument after -profile.
                QCOMPARE(testsupport::read_file(saida),
                         "-profile\n" + QDir::cleanPath("/p/prof.default").toUtf8() + "\n");
                QVERIFY(w.log_area()->toPlainText().endsWith("[MISSING?] Opening Thunderbird with this profile..."));
            } else {
                // An absence cannot be waited for, so this gives a program started by mistake some
                // time to leave its file.
                QTest::qWait(100);
                QVERIFY(!QFileInfo::exists(saida));
                QVERIFY(w.log_area()->toPlainText().endsWith("[MISSING?] Folder written to: " + pasta));
            }
        }
    }

    // The end of an export into a folder that already existed: it says so, and how many of the
    // emails were already in it; all of them there is no failure.
    void caixas_do_fim_pasta_existente_data() {
        QTest::addColumn<int>("gravados");
        QTest::addColumn<int>("falhas");
        QTest::addColumn<int>("presentes");
        QTest::addColumn<QStringList>("pastas");   // written to
        QTest::addColumn<QStringList>("existiam"); // there before the run
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto");
        const QString velha = QDir::cleanPath("/p/prof.default/Mail/Local Folders/Recovered");
        const QString nova = QDir::cleanPath("/p/other.default/Mail/Local Folders/Recovered");
        QTest::newRow("some of them already there")
            << 2 << 0 << 1 << QStringList{velha} << QStringList{velha} << "Export Complete"
            << "2 email(s) successfully written to 1 existing folder(s) inside \"Local Folders\". 1 email(s) were "
               "already in the folder, byte for byte, and were not written again.\n\nProfile where the folder "
               "is:\n/p/prof.default";
        // Nothing was written, but nothing failed either, so this is a success. `pastas` is empty,
        // so the profile shown has to come from `existiam`.
        QTest::newRow("all of them already there")
            << 0 << 0 << 3 << QStringList{} << QStringList{velha} << "Export Complete"
            << "All 3 email(s) are already in the folder inside \"Local Folders\", byte for byte: nothing was "
               "written again.\n\nProfile where the folder is:\n/p/prof.default";
        // One failure with nothing written turns the same situation into "Nothing was written";
        // the two emails already there are mentioned at the end.
        QTest::newRow("the others failed")
            << 0 << 1 << 2 << QStringList{} << QStringList{velha} << "Nothing was written"
            << "No email could be written. Check the log below -- the most common reason is Thunderbird still being "
               "open, or the emails found not having their source path saved (run the search again and try once "
               "more).\n\n2 email(s) were already in the folder, byte for byte.";
        // Of the two folders one is in `existiam`, which gives "1 new and 1 existing". The box
        // then names just the profile of the new folder, other.default.
        QTest::newRow("a new and an existing folder")
            << 3 << 0 << 0 << QStringList{nova, velha} << QStringList{velha} << "Export Complete"
            << "3 email(s) successfully written to 1 new and 1 existing folder(s) inside \"Local "
               "Folders\".\n\nProfile where the folder was created:\n/p/other.default";
    }
    void caixas_do_fim_pasta_existente() {
        QFETCH(int, gravados);
        QFETCH(int, falhas);
        QFETCH(int, presentes);
        QFETCH(QStringList, pastas);
        QFETCH(QStringList, existiam);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        dialogos::RoteiroDialogos roteiro;
        w.pagina_sumiu()->_sumiu_busy(true);
        // The empty fourth argument is the list of causes, so even the row with a failure has no
        // "Why:" part in its text.
        w.pagina_sumiu()->_sumiu_on_export_finished(gravados, falhas, pastas, {}, presentes, existiam);
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, titulo);
        QCOMPARE(roteiro.pedidos.at(0).texto, texto);
        // The leading space shows that this sentence continues the line with the written count and
        // is not a log line of its own.
        if (presentes > 0)
            QVERIFY(w.log_area()->toPlainText().contains(
                " " + QString::number(presentes) + " email(s) were already in the folder and were not written again."));
    }

    // The export holds its thread until it is cancelled, so the page can be examined while busy.
    // One cancel button serves both kinds of run, and the log must name the one that was running.
    void cancelar_a_exportacao() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.pagina_sumiu()->_sumiu_on_found(achado("one", false, _tmp->filePath("p/Mail/Local Folders/Inbox")));
        w.pagina_sumiu()->_sumiu_criar_exportacao = [](const QList<FoundEmail> &l, const QString &n) {
            return new ExportacaoPresa(l, n, true);
        };
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(Resposta::digitar("Stopped"));
        roteiro.responder(Resposta::botao("Yes"));
        w.pagina_sumiu()->sumiu_btn_exportar_todos()->click();
        QVERIFY(w.pagina_sumiu()->_sumiu_ocupado());
        // The progress bar counts emails, and there is one to export.
        QCOMPARE(w.progress_bar()->maximum(), 1);
        QVERIFY(w.log_area()->toPlainText().contains(
            "--- [MISSING?] Writing 1 email(s) to a new folder in \"Local Folders\" ---"));
        QVERIFY(!w.pagina_sumiu()->sumiu_btn_exportar_todos()->isEnabled() &&
                w.pagina_sumiu()->sumiu_btn_cancelar()->isEnabled());
        w.pagina_sumiu()->sumiu_btn_cancelar()->click();
        QTRY_VERIFY(!w.pagina_sumiu()->_sumiu_ocupado());
        const QString log = w.log_area()->toPlainText();
        // The note about what stays written comes before the closing count, which a cancelled
        // export reports like any other.
        QVERIFY(log.indexOf("[MISSING?] Export cancelled by the user. What has already been written so far stays in "
                            "the new folder.") < log.indexOf("[MISSING?] 0 email(s) written to 0 folder(s)."));
        QVERIFY(!log.contains("Search cancelled"));
        QCOMPARE(roteiro.pedidos.last().titulo, "Nothing was written");
    }

    // Closing the window stops the page's runs and waits for them; an export that outlasts the wait
    // leaves the page's ownership, so the window's end never destroys it while it writes.
    void fechar_com_trabalhos_da_pagina() {
        // Shared with the factory lambda and declared outside the inner block, so it is still
        // there after the window is gone. The QPointer turns null if the worker is destroyed,
        // which is what the test looks for.
        auto teimosa = std::make_shared<QPointer<ExportarParaPastaLocalWorker>>();
        {
            TarvelinApp w(testsupport::opcoes_janela_teste());
            PaginaSumiu *p = w.pagina_sumiu();
            p->_sumiu_on_found(achado("one", false, _tmp->filePath("p/Mail/Local Folders/Inbox")));
            p->_sumiu_criar_exportacao = [](const QList<FoundEmail> &l, const QString &n) {
                return new ExportacaoPresa(l, n, true);
            };
            dialogos::RoteiroDialogos roteiro;
            roteiro.responder(Resposta::digitar("Stopped"));
            roteiro.responder(Resposta::botao("Yes"));
            p->sumiu_btn_exportar_todos()->click();
            QVERIFY(worker_running(p->sumiu_export_worker()));
            // This export ends as soon as it is told to stop, so five seconds is ample and the
            // call reports that all work has ended.
            QVERIFY(w.parar_workers_e_esperar(5000));
            QVERIFY(p->sumiu_export_worker()->isFinished());

            p->_sumiu_criar_exportacao = [teimosa](const QList<FoundEmail> &l, const QString &n) {
                auto *e = new ExportacaoTeimosa(l, n, true);
                *teimosa = e;
                return e;
            };
            // The thread has finished, but the page learns of it through the event loop. Until
            // then it is busy and its button is disabled, so a second export could not be started.
            QTRY_VERIFY(p->sumiu_btn_exportar_todos()->isEnabled()); // its end reported ("Nothing was written")
            roteiro.responder(Resposta::digitar("Stubborn"));
            roteiro.responder(Resposta::botao("Yes"));
            p->sumiu_btn_exportar_todos()->click();
            QVERIFY(*teimosa && (*teimosa)->isRunning());
            // This export sleeps for 700 ms whatever it is told, so a wait of 20 ms runs out and
            // the call returns false.
            QVERIFY(!w.parar_workers_e_esperar(20));
            // Qt aborts the program when a QThread object is destroyed while its thread runs, and
            // a parent would destroy it with the window. Without one it can outlive the window.
            QCOMPARE((*teimosa)->parent(), nullptr);
        }
        QVERIFY(*teimosa); // not destroyed with the window
        // The thread has to end before its object is deleted, and with no parent left the test is
        // the one to delete it.
        QVERIFY((*teimosa)->wait(10000));
        delete teimosa->data();
    }

    // The whole course on a folder whose messages carry Thunderbird's marks: they come back
    // visible in a new folder, byte for byte apart from the envelope, the quoting and the two
    // status headers, and the searched file is only read.
    void do_inicio_ao_fim() {
        testsupport::Profile p = perfil("a.default", T0);
        // The status headers of a message in the searched file, and the X-Mozilla-Status it must
        // have in the new folder.
        struct Caso {
            QByteArray status, status2, esperado;
        };
        // Deletion is the bit 0008 and is the one bit cleared in the first header: 0009 becomes
        // 0001 and 1008 becomes 1000, while read, replied, flagged and forwarded marks stay. The
        // second header comes back as zeros, which makes the hidden message visible.
        const QList<Caso> casos{{"0009", "00000000", "0001"}, // deleted, read
                                {"0001", "00010000", "0001"}, // hidden (Status2)
                                {"0003", "00000000", "0003"}, // read, replied
                                {"0004", "00000000", "0004"}, // flagged
                                {"1008", "00000000", "1000"}, // forwarded, deleted
                                {"0000", "00000000", "0000"}};
        QList<QByteArray> fonte, esperadas;
        for (int i = 0; i < casos.size(); ++i) {
            // One lambda builds both the source and the expected message, so they can differ only
            // in the two headers passed in and in what is changed below.
            auto msg = [&](const QByteArray &s, const QByteArray &s2) {
                return MessageBuilder(i)
                    .subject("Lost note " + QByteArray::number(i))
                    .status(s)
                    .header("X-Mozilla-Status2", s2)
                    .body(i == 2 ? "From here on\n>From the quoted\nend" : "Text " + QByteArray::number(i));
            };
            fonte << msg(casos[i].status, casos[i].status2).build();
            // The expected message has no envelope line because mensagens_de returns messages
            // without it.
            QByteArray e = msg(casos[i].esperado, "00000000").sem_envelope().build();
            // A body line that starts with "From " would look like the start of a new message in
            // an mbox, so it is written with a ">" in front. The line of message 2 that already
            // has one stays as it is, and the other messages have nothing to replace.
            e.replace("\nFrom here on", "\n>From here on");
            esperadas << e;
        }
        // A seventh message without the searched words, so finding six proves that the filter was
        // applied.
        fonte << MessageBuilder(9).subject("Other").build();
        const QString inbox = p.mbox("Mail/Local Folders", {"Inbox"}, testsupport::join_mbox(fonte));
        const QByteArray antes = testsupport::read_file(inbox);

        TarvelinApp w(testsupport::opcoes_janela_teste());
        reconhecer(w);
        // Lower case against "Lost note" in the messages: the subject filter ignores case.
        w.pagina_sumiu()->sumiu_txt_subject()->setText("lost note");
        dialogos::RoteiroDialogos roteiro;
        // One callback serves the search and both exports, choosing by the kind and title of the
        // box. It types the same name each time, which sends the second export into the folder the
        // first one made.
        roteiro.ao_pedir = [&](const dialogos::Pedido &pedido) {
            if (pedido.tipo == dialogos::Tipo::Dialogo)
                return escolher_no_seletor(pedido, inbox);
            if (pedido.tipo == dialogos::Tipo::Texto)
                return Resposta::digitar("Recovered");
            if (pedido.titulo == "Confirm")
                return Resposta::botao("Yes");
            return Resposta::botao("OK");
        };
        w.pagina_sumiu()->sumiu_btn_pesquisar()->click();
        QTRY_VERIFY(!w.pagina_sumiu()->_sumiu_ocupado());
        QCOMPARE(w.pagina_sumiu()->sumiu_store().size(), casos.size());
        QCOMPARE(w.pagina_sumiu()->sumiu_lbl_resumo()->text(), "6 email(s) found.");
        w.pagina_sumiu()->sumiu_btn_exportar_todos()->click();
        // Read before waiting: the worker's end has not been handled yet, so the last box is still
        // the confirmation.
        QVERIFY(roteiro.pedidos.last().texto.contains("of the profile:\n" + p.path + "\n\nand write 6 email(s)"));
        QTRY_VERIFY(!w.pagina_sumiu()->_sumiu_ocupado());
        const QString novo = p.path + "/Mail/Local Folders/Recovered";
        QCOMPARE(roteiro.pedidos.last().titulo, "Export Complete");
        QCOMPARE(roteiro.pedidos.last().texto, "6 email(s) successfully written to 1 new folder(s) inside \"Local "
                                               "Folders\".\n\nProfile where the folder was created:\n" +
                                                   p.path);
        // The new folder is read back with a real search, which checks both the bytes of each
        // message and that they kept their order.
        QCOMPARE(mensagens_de(novo), esperadas);
        QCOMPARE(testsupport::read_file(inbox), antes);
        // The three are the first, second and fifth cases: two with the deleted bit and one hidden
        // through Status2.
        QVERIFY(w.log_area()->toPlainText().contains("👁️ 3 email(s) had Thunderbird's deleted/hidden flags"));
        QVERIFY(w.log_area()->toPlainText().contains("[MISSING?] 6 email(s) written to 1 folder(s)."));
        // The same results exported again under the same name: the question says the folder is
        // there with what it holds, nothing is written twice and the end says so.
        const QByteArray escrito = testsupport::read_file(novo);
        w.pagina_sumiu()->sumiu_btn_exportar_todos()->click();
        QVERIFY2(roteiro.pedidos.last().texto.startsWith(
                     "The folder \"Recovered\" already exists inside \"Local Folders\" of the profile:\n" + p.path +
                     " (it holds 6 email(s))\n\nOf the 6 email(s), I'll write only those the folder doesn't hold yet"),
                 qPrintable(roteiro.pedidos.last().texto));
        QTRY_VERIFY(!w.pagina_sumiu()->_sumiu_ocupado());
        // The title is the same as after the first export, so it is the text that shows nothing
        // was written again.
        QCOMPARE(roteiro.pedidos.last().titulo, "Export Complete");
        QCOMPARE(roteiro.pedidos.last().texto, "All 6 email(s) are already in the folder inside \"Local Folders\", "
                                               "byte for byte: nothing was written again.\n\nProfile where the "
                                               "folder is:\n" +
                                                   p.path);
        QVERIFY(w.log_area()->toPlainText().contains(
            "--- [MISSING?] Writing 6 email(s) to the folder \"Recovered\" that already exists in \"Local Folders\" "
            "(only those it doesn't hold yet) ---"));
        QVERIFY(w.log_area()->toPlainText().contains(
            "[MISSING?] 0 email(s) written to 0 folder(s). 6 email(s) were already in the folder and were not written "
            "again."));
        // The bytes are the same as before, so the second run neither added to the file nor
        // rewrote it differently.
        QCOMPARE(testsupport::read_file(novo), escrito);
        QCOMPARE(mensagens_de(novo), esperadas);
    }

    // Screenshot of the sub-tab with results (only when TIVORE_SCREENSHOT names a file).
    void captura_de_tela() {
        const QString destino = qEnvironmentVariable("TIVORE_SCREENSHOT");
        // Skipped in ordinary runs: this one makes an image and compares nothing with it.
        if (destino.isEmpty())
            QSKIP("TIVORE_SCREENSHOT not set");
        testsupport::Profile p = perfil("k3x9.default-release", T0);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // Tells the page that its scan has ended, so showing it later does not start one that
        // would change the picture.
        w.pagina_sumiu()->_sumiu_varredura_concluida({});
        QVERIFY(w.pagina_sumiu()->_sumiu_ja_varreu()); // switching to the sub-tab starts no scan
        w.pagina_sumiu()->sumiu_txt_subject()->setText("invoice");
        w.pagina_sumiu()->sumiu_txt_from()->setText("billing@example.com");
        const QStringList assuntos_{"Invoice 2024-031 (paid)", "Invoice 2024-032", "Re: Invoice 2024-032 overdue",
                                    "Invoice 2024-040 & credit note", "Fwd: Invoice <draft>"};
        for (int i = 0; i < assuntos_.size(); ++i) {
            // Even rows get an attachment, so both looks of a row appear in the picture.
            FoundEmail e = achado(assuntos_.at(i), i % 2 == 0, p.path + "/Mail/Local Folders/Inbox");
            e.email_data.from = "Billing <billing@example.com>";
            e.email_data.to = "me@example.com";
            // The row number shifts the day and the minute: row 0 reads 10 Mar 09:15 and row 4
            // reads 14 Mar 09:19.
            e.email_data.date = QStringLiteral("Tue, %1 Mar 2024 09:%2").arg(10 + i).arg(15 + i);
            w.pagina_sumiu()->_sumiu_on_found(e);
        }
        {
            // The end of the search opens a box, so a script has to be in place to answer it; it
            // is needed for this call alone.
            dialogos::RoteiroDialogos roteiro;
            w.pagina_sumiu()->_sumiu_on_search_finished(5);
        }
        selecionar(w.pagina_sumiu()->sumiu_table_emails(), {1, 3});
        w.resize(1320, 950);
        w.show();
        // The main tab is chosen before the sub-tab inside it, and the wait after them lets the
        // window lay itself out before anything is scrolled.
        w.tabs()->setCurrentIndex(w.indice_aba_funcoes_extras());
        w.subtabs_extras()->setCurrentIndex(w.indice_subaba_sumiu());
        QTest::qWait(200);
        // The page is taller than the window: bring the results into view.
        for (QWidget *pai = w.pagina_sumiu()->parentWidget(); pai; pai = pai->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(pai)) {
                // Scrolls the nearest scroll area around the page and stops there; an outer one,
                // if there is one, is left alone.
                area->ensureWidgetVisible(w.pagina_sumiu()->sumiu_btn_cancelar());
                break;
            }
        // Gives the scrolled page time to be painted before the window is captured.
        QTest::qWait(200);
        QVERIFY(w.grab().save(destino));
    }
};

QTEST_MAIN(TstSumiuExportacao)
#include "tst_sumiu_exportacao.moc"
