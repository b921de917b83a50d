// The Make Backup page when a copy does not simply run to its end: stopped by the
// user or by the program's quit, failing, meeting a locked file or a folder it cannot
// read: exactly the partial copy goes, a whole copy stays, and what is told and
// journalled says which.
#include "backup/ui/copia_na_janela.h"
#include "backup/ui/fixture_paginas_backup.h"
#include "backup/ui/pagina_backup.h"

using namespace paginas_backup;

// Each test builds a main window with a scripted user, starts a copy of a small profile and
// disturbs it at a known point, then checks four traces: the folders on disk, the dialogs shown,
// the window's log and the journal of backups. A fake copier holds or fails a file by name, which
// makes the timing repeatable: a test waits until the held file is reached, acts, then releases
// it. Results of the worker thread reach the window only while the GUI thread handles events, so
// tests choose between blocking on the thread and running events to decide who sees the end first.
// The fake and the script are declared before the window and therefore outlive it.
class TstBackupInterrompido : public PaginasBackupTeste {
    Q_OBJECT

private Q_SLOTS:
    // Must run before a worker is made, since it sets the default that workers start from. The
    // failing copy further down is tried 60 times, so the pause between attempts decides how long
    // these tests take.
    void initTestCase() { CopyWorker::set_pausa_padrao_para_testes(1); }
    void init() { preparar(); }
    // Qt Test calls this after each test and each data row, also when a failed check returned
    // early. That is why the tests that replace the folder listing or the Thunderbird query don't
    // put them back themselves.
    void cleanup() { desfazer_seams(); }

    // "STOP OPERATION" during a copy: the partial target goes, nothing else.
    void parada_remove_exatamente_a_copia_parcial() {
        CopiadorFalso fake;
        // Holding one file keeps the copy in the middle for as long as the test needs, with the
        // target folder already begun and the source not yet finished.
        fake.segurar("INBOX");
        Roteiro roteiro;
        roteiro.respostas["Interrupt Operation"] = Resposta::botao("Yes");
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher_backup(w, "Partial");
        w.pagina_backup()->start_backup();
        // Blocks until the worker has reached the held file. Without it the stop could arrive
        // before anything was copied, and the clean-up would have nothing to prove.
        QVERIFY(fake.comecou.tryAcquire(1, 5000));
        // The question is answered "Yes" inside this call, so the request is in place before the
        // file is released. In the other order the copy could run to its end first.
        w.stop_operation();
        fake.liberar();
        QVERIFY(esperar_fim(w));
        // The log writes the path with the platform's separators, so the text compared with it
        // must be converted too.
        const QString alvo = QDir::toNativeSeparators(destino + "/Partial");
        QVERIFY(!QFileInfo::exists(alvo));
        // The neighbour in the same destination and the source itself are the two things a
        // clean-up aimed at the wrong path would damage.
        QCOMPARE(testsupport::read_file(destino + "/Older backup/keep.txt"), QByteArray("keep"));
        QVERIFY(QFileInfo::exists(perfil + "/ImapMail/imap.example.com/INBOX"));
        const QString log = log_de(w);
        QVERIFY(log.contains("[REQUEST] Cancellation requested by the user. Interrupting..."));
        QVERIFY(log.contains("Operation interrupted by the user."));
        QVERIFY(log.contains("[CLEANUP] Incomplete folder removed:\n-> " + alvo));
        // The whole list is compared, so a "Success", a comparison or a second notice would fail
        // here as well.
        QCOMPARE(roteiro.titulos(), (QStringList{"Confirm Backup", "Interrupt Operation", "Interrupted"}));
        QCOMPARE(roteiro.pedido("Interrupted")->texto,
                 QStringLiteral("The operation was cancelled and the leftovers were cleaned up."));
        QVERIFY(!w.copia_na_janela()->cleaning_dialog());
        QVERIFY(diario_backups().isEmpty());
        QVERIFY(w.pagina_backup()->btn_start_backup()->isEnabled());
    }

    // The copy ends while "Interrupt Operation" is still open: the finished copy stays, no dialog is left over.
    void copia_termina_durante_a_pergunta_de_parada() {
        CopiadorFalso fake;
        fake.segurar("INBOX");
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // The hook runs while the question is on screen, before its answer is given back. The copy
        // therefore ends between the user seeing the question and pressing "Yes".
        roteiro.ao_ver = [&](const Pedido &p) {
            if (p.titulo == "Interrupt Operation") {
                fake.liberar();
                // QThread::wait() blocks without handling events, so the thread is over but a
                // result it queued for the window is still undelivered when "Yes" comes back.
                w.copia_na_janela()->worker()->wait(10000);
            }
        };
        roteiro.respostas["Interrupt Operation"] = Resposta::botao("Yes");
        preencher_backup(w, "Whole");
        w.pagina_backup()->start_backup();
        QVERIFY(fake.comecou.tryAcquire(1, 5000));
        w.stop_operation();
        QVERIFY(esperar_fim(w));
        QCoreApplication::processEvents();
        QVERIFY(!w.copia_na_janela()->cleaning_dialog());
        // The window's own pointer may already be null while a dialog is still its child and on
        // screen, so the children are searched as well.
        for (CleaningDialog *d : w.findChildren<CleaningDialog *>())
            QVERIFY(!d->isVisible());
        QVERIFY(QFileInfo::exists(destino + "/Whole/prefs.js"));
        QVERIFY(roteiro.titulos().contains("Success"));
        // The "Yes" came too late to count, so the copy is journalled like one that nobody tried
        // to stop.
        QCOMPARE(diario_backups().size(), 1);
    }

    // A stop confirmed while the last file is being copied: the copy is whole and reported as such.
    void parada_no_ultimo_arquivo_termina_com_sucesso() {
        // With a single file in the source, the file being held is also the last one: nothing is
        // left to skip when the stop is noticed.
        const QString unico = tmp->filePath("single");
        testsupport::write_file(unico + "/prefs.js", "only file");
        CopiadorFalso fake;
        fake.segurar("prefs.js");
        Roteiro roteiro;
        roteiro.respostas["Interrupt Operation"] = Resposta::botao("Yes");
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // Filled field by field because the source is this one-file folder and not the fixture's
        // profile.
        w.pagina_backup()->txt_source()->setText(unico);
        w.pagina_backup()->txt_target_dir()->setText(destino);
        w.pagina_backup()->txt_folder_name()->setText("Last");
        w.pagina_backup()->start_backup();
        QVERIFY(fake.comecou.tryAcquire(1, 5000));
        w.stop_operation();
        fake.liberar();
        QVERIFY(esperar_fim(w));
        QCoreApplication::processEvents();
        QVERIFY(!w.copia_na_janela()->cleaning_dialog());
        for (CleaningDialog *d : w.findChildren<CleaningDialog *>())
            QVERIFY(!d->isVisible());
        // The content is compared, not just the presence, since a file cut short by the stop would
        // also exist.
        QCOMPARE(testsupport::read_file(destino + "/Last/prefs.js"), QByteArray("only file"));
        QVERIFY(roteiro.titulos().contains("Success"));
        QVERIFY(!roteiro.titulos().contains("Interrupted"));
    }

    // A stop that doesn't come from the footer (the scheduled notice) gets the clean-up's own dialog.
    void parada_sem_dialogo_aberto() {
        CopiadorFalso fake;
        fake.segurar("INBOX");
        Roteiro roteiro;
        bool dialogo_visto = false;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QTimer espia;
        // The dialog lives only while the clean-up runs inside esperar_fim, so a timer looks for
        // it every 20 ms from within that wait. Each sighting overwrites the flag, so the last one
        // decides: the text must still be right then.
        connect(&espia, &QTimer::timeout, &w, [&] {
            if (w.copia_na_janela()->cleaning_dialog() && w.copia_na_janela()->cleaning_dialog()->isVisible())
                dialogo_visto = w.copia_na_janela()->cleaning_dialog()->lbl_message->text() ==
                                "Cleaning up incomplete leftovers...";
        });
        espia.start(20);
        preencher_backup(w, "Partial");
        w.pagina_backup()->start_backup();
        QVERIFY(fake.comecou.tryAcquire(1, 5000));
        // Goes straight to the worker and past stop_operation(), so no question is asked and no
        // dialog is open yet when the copy reports that it was stopped.
        w.copia_na_janela()->worker()->stop();
        fake.liberar();
        QVERIFY(esperar_fim(w));
        QVERIFY(dialogo_visto);
        QVERIFY(!w.copia_na_janela()->cleaning_dialog());
        QVERIFY(!QFileInfo::exists(destino + "/Partial"));
    }

    // Closing the window while a copy runs ends the event loop: the copy is stopped and the folder it
    // created is removed at the application's quit, without any dialog, even though operation_finished
    // never runs; a result still queued does not show its report afterwards.
    void saida_do_programa_remove_copia_parcial() {
        CopiadorFalso fake;
        fake.segurar("prefs.js");
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher_backup(w, "Partial");
        w.show();
        w.pagina_backup()->start_backup();
        QVERIFY(fake.comecou.tryAcquire(1, 5000));
        const QString alvo = QDir::toNativeSeparators(destino + "/Partial");
        // Proves that the folder had been created before the quit; otherwise its absence at the
        // end would say nothing.
        QVERIFY(QFileInfo(alvo).isDir());
        // The held file is let go only while the quit waits for the copy.
        std::thread soltar([&] {
            QThread::msleep(300);
            fake.liberar();
        });
        // A quit() called before exec() has no effect, so the closing is queued to run as soon as
        // the loop has started.
        QTimer::singleShot(0, &w, [&] {
            w.close();
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        // Joined before the next check on purpose: a failing QVERIFY returns from the function,
        // and destroying a std::thread that is still joinable ends the whole program.
        soltar.join();
        QVERIFY(!w.copia_na_janela()->worker()->isRunning());
        QVERIFY(!QFileInfo::exists(alvo));
        QCOMPARE(testsupport::read_file(destino + "/Older backup/keep.txt"), QByteArray("keep"));
        QVERIFY(log_de(w).contains("[CLEANUP] Incomplete folder removed:\n-> " + alvo));
        // Several rounds, because handling one queued event can post another. A late report would
        // show up in the titles compared next.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(roteiro.titulos(), QStringList{"Confirm Backup"});
        QVERIFY(!w.copia_na_janela()->cleaning_dialog());
        QVERIFY(diario_backups().isEmpty());
        QVERIFY(QFileInfo::exists(perfil + "/prefs.js"));
    }

    // A copy still busy with one file when the quit's wait runs out removes its own folder when it stops.
    void saida_com_copia_mais_longa_que_a_espera() {
        CopiadorFalso fake;
        fake.segurar("prefs.js");
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher_backup(w, "Partial");
        w.pagina_backup()->start_backup();
        QVERIFY(fake.comecou.tryAcquire(1, 5000));
        const QString alvo = QDir::toNativeSeparators(destino + "/Partial");
        // Called directly with a short wait instead of through a real quit. The file is still
        // held, so the wait has to run out.
        w.copia_na_janela()->_encerrar_copia_ao_sair(50);
        // The folder must survive the expired wait as long as the worker is still writing into it;
        // removing it is then left to the end of the copy.
        QVERIFY(w.copia_na_janela()->worker()->isRunning());
        QVERIFY(QFileInfo(alvo).isDir());
        fake.liberar();
        // No events are handled during this wait, so the folder that is gone on the next line
        // can't have been removed by a slot queued for the window: the worker's side did it.
        QVERIFY(w.copia_na_janela()->worker()->wait(10000));
        QVERIFY(!QFileInfo::exists(alvo));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(roteiro.titulos(), QStringList{"Confirm Backup"});
        QVERIFY(diario_backups().isEmpty());
    }

    // The copy ended just before the quit, its result still waiting in the queue: a failed copy's folder
    // goes, a whole copy stays.
    void saida_com_resultado_na_fila_data() {
        QTest::addColumn<bool>("falhar");
        QTest::newRow("failed copy") << true;
        QTest::newRow("whole copy") << false;
    }
    // Lets the thread end without handling events, so its result sits in the queue, then runs the
    // quit's routine by hand. That routine has to find out by itself whether the finished copy was
    // whole.
    void saida_com_resultado_na_fila() {
        QFETCH(bool, falhar);
        CopiadorFalso fake;
        if (falhar)
            fake.falhar("Inbox");
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher_backup(w, "Ended");
        w.pagina_backup()->start_backup();
        // The longer limit leaves room for the failing row, where the file is tried again and
        // again before the worker gives up.
        QVERIFY(w.copia_na_janela()->worker()->wait(20000));
        const QString alvo = QDir::toNativeSeparators(destino + "/Ended");
        // True for the failed copy too: after an ordinary failure the worker leaves its folder for
        // the window to remove, and the window hasn't heard of it yet.
        QVERIFY(QFileInfo(alvo).isDir());
        w.copia_na_janela()->_encerrar_copia_ao_sair();
        QCOMPARE(QFileInfo::exists(alvo), !falhar);
        if (!falhar) {
            // parent.lock is left out of the comparison because the profile has one and a copy
            // doesn't take it along.
            const QString dif = testsupport::diferencas_arvore(perfil, alvo, {"parent.lock"});
            QVERIFY2(dif.isEmpty(), qPrintable(dif));
        }
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Neither a success nor a failure report may follow: the quit has already dealt with the
        // result that was still queued.
        QCOMPARE(roteiro.titulos(), QStringList{"Confirm Backup"});
        QVERIFY(!w.copia_na_janela()->cleaning_dialog());
    }

    // The rows set what the worker hears when it asks whether Thunderbird is open, which selects
    // both the title and the wording of the notice.
    void arquivo_travado_avisa_uma_vez_por_copia_data() {
        QTest::addColumn<bool>("tb_aberto");
        QTest::newRow("Thunderbird open") << true;
        QTest::newRow("another program") << false;
    }
    // Two different files are locked for a moment in one copy. Only the first gets a dialog, the
    // second is just logged, and the copy still ends whole because both are released before the
    // attempts run out.
    void arquivo_travado_avisa_uma_vez_por_copia() {
        QFETCH(bool, tb_aberto);
        CopyWorker::set_consulta_thunderbird_padrao_para_testes([tb_aberto] { return tb_aberto; });
        CopiadorFalso fake;
        // INBOX fails twice and prefs.js once, so they need three attempts and two attempts.
        fake.falhar("INBOX", 2);
        fake.falhar("prefs.js", 1);
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher_backup(w, "Locked");
        w.pagina_backup()->start_backup();
        QVERIFY(esperar_fim(w));
        const QString titulo = tb_aberto ? QStringLiteral("Attention - Thunderbird Open")
                                         : QStringLiteral("Attention - File Temporarily Locked");
        QStringList avisos;
        for (const Pedido &p : roteiro.r.pedidos)
            if (p.titulo.startsWith("Attention - "))
                avisos << p.titulo;
        QCOMPARE(avisos, QStringList{titulo});
        const Pedido *p = roteiro.pedido(titulo);
        // Which file is met first depends on the order in which the folders are walked, so it is
        // read from the notice. If that names prefs.js, INBOX must be the second.
        const QString primeiro = p->texto.contains("'prefs.js'") ? "prefs.js" : "INBOX";
        const QString segundo = primeiro == "prefs.js" ? "INBOX" : "prefs.js";
        const QString texto =
            tb_aberto ? "Operation paused: the file '%1' is being used by Thunderbird.\n\nClose Thunderbird "
                        "completely so we can continue -- I'll try again automatically."
                      : "The file '%1' is temporarily locked by another program (it could be antivirus, "
                        "a file indexer, or a Thunderbird leftover being released by the system). "
                        "Thunderbird itself is not open -- I'll try again for a while automatically.";
        QCOMPARE(p->texto, QString(texto).arg(primeiro));
        QVERIFY(roteiro.titulos().contains("Success"));
        // The first notice stands once in the log; the second twice (the worker's line and the handler's).
        const QString log = log_de(w);
        QCOMPARE(log.count(QString(texto).arg(primeiro)), 1);
        QCOMPARE(log.count(QString(texto).arg(segundo)), 2);
        // One line per attempt: two failures and the one that worked make three.
        QCOMPARE(log.count("⏳ Copying: INBOX"), 3);
        QCOMPARE(diario_backups().size(), 1);
        const QString dif = testsupport::diferencas_arvore(perfil, destino + "/Locked", {"parent.lock"});
        QVERIFY2(dif.isEmpty(), qPrintable(dif));
    }

    // The file never becomes free, so the worker gives up after its last attempt and the window
    // removes the folder, explains why and journals nothing.
    void falha_remove_copia_e_avisa() {
        CopiadorFalso fake;
        fake.falhar("INBOX");
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher_backup(w, "Failed");
        w.pagina_backup()->start_backup();
        QVERIFY(esperar_fim(w));
        const QString mensagem = QStringLiteral(
            "Couldn't copy the file 'INBOX' after several attempts -- it stayed locked by another program (close "
            "Thunderbird, check the antivirus/file indexer and try again).");
        const Pedido *p = roteiro.pedido("Attention - Not Completed");
        QVERIFY(p);
        QCOMPARE(p->texto, mensagem);
        QVERIFY(!QFileInfo::exists(destino + "/Failed"));
        QVERIFY(log_de(w).contains("\nOperation interrupted: " + mensagem));
        QVERIFY(log_de(w).contains("[CLEANUP] Incomplete folder removed:"));
        QVERIFY(diario_backups().isEmpty());
        // Pins the number of attempts. Changing it in the worker also changes how long a user
        // waits before being told.
        QCOMPARE(fake.tentativas("INBOX"), 60);
        // The name is still free after the clean-up, so it stays in the field for another try;
        // after a successful backup it would be replaced.
        QCOMPARE(w.pagina_backup()->txt_folder_name()->text(), QStringLiteral("Failed"));
    }

    // A failed copy into a folder that was there before never removes that folder.
    void falha_em_pasta_existente_nao_apaga() {
        CopiadorFalso fake;
        fake.falhar("INBOX");
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        const QString existente = destino + "/Older backup";
        // The page refuses a folder that already exists, so its steps are done by hand: action,
        // target and source first, then the worker, because the end of the copy is handled from
        // those values.
        w.copia_na_janela()->set_current_action(QStringLiteral("backup"));
        w.copia_na_janela()->set_active_full_target_path(existente);
        w.copia_na_janela()->set_active_source_path(perfil);
        w.copia_na_janela()->iniciar_copy_worker(perfil, existente);
        QVERIFY(esperar_fim(w));
        QCOMPARE(testsupport::read_file(existente + "/keep.txt"), QByteArray("keep"));
        QVERIFY(log_de(w).contains("[CLEANUP] The folder was kept"));
        // Having failed isn't enough reason to delete a target. It must also have been created by
        // this copy, and "Older backup" wasn't.
        QVERIFY(!log_de(w).contains("[CLEANUP] Incomplete folder removed"));
    }

    // A denied subfolder doesn't stop the copy: the rest is copied and kept. The user is told
    // which folder is missing, and no journal entry claims a backup that has a hole in it.
    void sub_pasta_ilegivel_mantem_copia_sem_diario() {
        const QString ruim = perfil + "/ImapMail";
        platform::set_listagem_para_testes(testsupport::listagem_negada_em(ruim));
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher_backup(w, "Holes");
        w.pagina_backup()->start_backup();
        QVERIFY(esperar_fim(w));
        const Pedido *p = roteiro.pedido("Attention - Copy Incomplete");
        QVERIFY(p);
        QVERIFY(p->texto.contains("ImapMail"));
        QVERIFY(QFileInfo::exists(destino + "/Holes/prefs.js"));
        QVERIFY(diario_backups().isEmpty());
        QVERIFY(!roteiro.titulos().contains("Success"));
    }

    // A copy that passed over a folder it couldn't read and then was stopped or failed is a stopped or
    // failed copy: its folder is removed. A stop asked for during the last file voids the incomplete copy
    // too. A cleaning dialog still open when an incomplete copy is reported (the stop came too late) is
    // closed, not left over the window.
    void copia_incompleta_com_parada_ou_falha_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("caixa");
        QTest::addColumn<bool>("mantida");
        QTest::newRow("stop, files still to copy") << "stop-first"
                                                   << "Interrupted" << false;
        QTest::newRow("stop during the last file") << "stop-last"
                                                   << "Interrupted" << false;
        QTest::newRow("locked file after the gap") << "fail"
                                                   << "Attention - Not Completed" << false;
        QTest::newRow("dialog open as the copy ends") << "dialog"
                                                      << "Attention - Copy Incomplete" << true;
    }
    // The rows share one tiny source whose listing is scripted, so the gap is always met before
    // the first file. They differ in which file is held or failing and in what happens meanwhile.
    void copia_incompleta_com_parada_ou_falha() {
        QFETCH(QString, caso);
        QFETCH(QString, caixa);
        QFETCH(bool, mantida);
        const QString origem = tmp->filePath("holes");
        testsupport::write_file(origem + "/good/first.txt", "first");
        testsupport::write_file(origem + "/good/last.txt", "last");
        // The folder exists on disk, so the error comes from the listing alone and not from a
        // missing path.
        QDir().mkpath(origem + "/bad");
        // The unreadable folder is walked first, then first.txt and last.txt, in that order.
        platform::set_listagem_para_testes([origem](const QString &p) -> std::optional<platform::ListagemPasta> {
            platform::ListagemPasta l;
            l.ok = true;
            // Paths outside these three return nullopt and get the real listing.
            if (p == origem)
                l.pastas = QStringList{"bad", "good"};
            else if (p == origem + "/good")
                l.arquivos = QStringList{"first.txt", "last.txt"};
            else if (p == origem + "/bad")
                l.ok = false, l.erro = "Permission denied";
            else
                return std::nullopt;
            return l;
        });
        CopiadorFalso fake;
        if (caso == "fail")
            fake.falhar("last.txt");
        else
            fake.segurar(caso == "stop-first" ? "first.txt" : "last.txt");
        Roteiro roteiro;
        roteiro.respostas["Interrupt Operation"] = Resposta::botao("Yes");
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.pagina_backup()->txt_source()->setText(origem);
        w.pagina_backup()->txt_target_dir()->setText(destino);
        w.pagina_backup()->txt_folder_name()->setText("Holes");
        w.pagina_backup()->start_backup();
        if (caso != "fail") {
            QVERIFY(fake.comecou.tryAcquire(1, 5000));
            if (caso == "dialog") {
                // Puts up the dialog without telling the worker to stop, so the copy ends as
                // merely incomplete. The window as parent lets the search below find it.
                w.copia_na_janela()->set_cleaning_dialog(new CleaningDialog(&w));
                w.copia_na_janela()->cleaning_dialog()->show();
            } else {
                w.stop_operation();
            }
            fake.liberar();
        }
        QVERIFY(esperar_fim(w));
        QCoreApplication::processEvents();
        QVERIFY(!w.copia_na_janela()->cleaning_dialog());
        for (CleaningDialog *d : w.findChildren<CleaningDialog *>())
            QVERIFY(!d->isVisible());
        // The log is printed on failure because the four rows share this check and the folder
        // alone doesn't tell which path was taken.
        QVERIFY2(QFileInfo::exists(destino + "/Holes") == mantida, qPrintable(log_de(w)));
        QVERIFY2(roteiro.titulos().contains(caixa), qPrintable(roteiro.titulos().join(", ")));
        QVERIFY(diario_backups().isEmpty());
    }

    // A folder that can't be read while the source is measured: the report says so and still journals.
    void erro_ao_medir_nao_impede_o_diario() {
        const QString pasta = perfil + "/ImapMail";
        // The source is measured on the GUI thread and copied on the worker's, so the thread tells
        // the two readings of the same folder apart. If measuring moved to another thread, this
        // filter would no longer reach it.
        QThread *gui = QCoreApplication::instance()->thread();
        platform::set_listagem_para_testes([pasta, gui](const QString &p) -> std::optional<platform::ListagemPasta> {
            if (p != pasta || QThread::currentThread() != gui)
                return std::nullopt; // the copy itself reads everything
            platform::ListagemPasta l;
            l.erro = "Input/output error";
            return l;
        });
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher_backup(w, "Measured");
        w.pagina_backup()->start_backup();
        QVERIFY(esperar_fim(w));
        const Pedido *p = roteiro.pedido("Success");
        QVERIFY(p);
        QVERIFY(p->texto.contains("1 item(s) of the source couldn't be read while measuring it"));
        QVERIFY(QFileInfo::exists(destino + "/Measured/ImapMail/imap.example.com/INBOX"));
        // Only the measure had a gap, not the copy, so this one is journalled, unlike the copy
        // with an unreadable folder above.
        QCOMPARE(diario_backups().size(), 1);
    }
};

QTEST_MAIN(TstBackupInterrompido)
#include "tst_backup_interrompido.moc"
