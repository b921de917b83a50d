// The Make Backup and Import Backup pages end to end: starting and finishing
// copies, refusals, the names offered and the comparison, in the main window.
#include "backup/ui/copia_na_janela.h"
#include "backup/ui/fixture_paginas_backup.h"
#include "backup/ui/pagina_abrir_backup.h"
#include "backup/ui/pagina_backup.h"
#include "backup/ui/pagina_importacao.h"

#include <QListWidget>

using namespace paginas_backup;

namespace {

// The text of the Open Backup list's row for `pasta`, empty when none.
QString linha_da_lista(TarvelinApp &w, const QString &pasta) {
    // Each row keeps its folder as a string under Qt::UserRole and the match is exact, so callers
    // must pass the path with native separators.
    const QListWidget *lista = w.pagina_abrir_backup()->lista_abrir_backup();
    for (int i = 0; i < lista->count(); ++i)
        if (lista->item(i)->data(Qt::UserRole).toString() == pasta)
            return lista->item(i)->text();
    return {};
}

} // namespace

// Drives both pages as a user would: fields are filled, the start method is called, and scripted
// answers stand in for the clicks. Most tests then wait for the copy's end and compare the target
// with the source, the dialogs in their order, the log, the journal and the list of known backups.
// Where a test needs the copy to be still running, or a file to behave oddly, a fake copier is put
// in before the start. The later tests leave copying aside and check the fields, links, timers and
// the two dialogs on their own.
class TstBackupPages : public PaginasBackupTeste {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { CopyWorker::set_pausa_padrao_para_testes(1); }
    // Runs before each data row as well as each test. Tests add files to the profile and folders
    // to the destination, so a row must not inherit what another one left.
    void init() { preparar(); }
    void cleanup() { desfazer_seams(); }

    // The reference run, with nothing in its way. It ties the figures together: what is on disk,
    // what the journal stores and what the comparison shows must be the same numbers.
    void backup_completo() {
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // Called without a name, which leaves the page's own suggestion in the field. It ends in
        // -1 because the destination has no backup of today yet.
        preencher_backup(w);
        const QString nome = w.pagina_backup()->txt_folder_name()->text();
        QCOMPARE(nome, QStringLiteral("Backup-") + QDate::currentDate().toString("dd-MM-yyyy") + "-1");
        w.pagina_backup()->start_backup();
        // Checked before events are handled again, so the buttons show what start_backup() itself
        // set and not something that came with the copy's progress.
        QVERIFY(!w.pagina_backup()->btn_start_backup()->isEnabled());
        QVERIFY(w.btn_stop()->isEnabled());
        QVERIFY(esperar_fim(w));
        const QString alvo = QDir::toNativeSeparators(destino + "/" + nome);

        const QString dif = testsupport::diferencas_arvore(perfil, alvo, {"parent.lock"});
        QVERIFY2(dif.isEmpty(), qPrintable(dif));
        // The order matters: the comparison comes before the final report, and the question comes
        // before both.
        QCOMPARE(roteiro.titulos(), (QStringList{"Confirm Backup", "Check the Backup", "Success"}));
        QCOMPARE(roteiro.r.pedidos.at(0).texto, QStringLiteral("Do you want to start the backup of the folder:\n") +
                                                    perfil + "\n\nTo:\n" + alvo + "?");
        QVERIFY(w.pagina_backup()->btn_start_backup()->isEnabled());
        QVERIFY(w.pagina_importacao()->btn_start_import()->isEnabled());
        QVERIFY(!w.btn_stop()->isEnabled());
        QVERIFY(!w.progress_bar()->isVisible());
        // The Open Backup list shows it at once, without "Refresh list".
        QVERIFY(linha_da_lista(w, alvo).startsWith(QStringLiteral("📦 Backup from ")));

        // One journal entry with the copy's figures.
        const QList<EntradaRegistroAcoes> entradas = diario_backups();
        QCOMPARE(entradas.size(), 1);
        QCOMPARE(entradas.at(0).resumo().value_or(QString()), "Active profile backup completed in " + alvo);
        const DetalhesBackup d = DetalhesBackup::de_json(entradas.at(0).detalhes());
        QCOMPARE(d.origem, perfil);
        QCOMPARE(d.destino, alvo);
        // The copy has four files. Three are measured on disk and the 300000 is the size of the
        // remaining one, so the expected total doesn't come from the code under test.
        const qint64 bytes_copia = testsupport::read_file(alvo + "/prefs.js").size() +
                                   QFileInfo(alvo + "/Mail/Local Folders/Inbox").size() +
                                   QFileInfo(alvo + "/Mail/Local Folders/Inbox.msf").size() + 300000;
        QCOMPARE(d.tamanho_copia, bytes_copia);
        QCOMPARE(d.tamanho_origem, bytes_copia + 6); // the source also counts its parent.lock

        // The comparison: the source counts its lock file, the verdict is green.
        QVERIFY(roteiro.verdito_comparacao.value(0).startsWith("✅ The sizes match"));
        QVERIFY(roteiro.verdito_comparacao.value(1).contains("#1e7e34"));
        // Five files against four: the source panel counts parent.lock, the copy doesn't have it.
        // The folders are the same on both sides.
        QVERIFY(roteiro.paineis_comparacao.contains("<b>Contains:</b> 5 Files, 4 Folders"));
        QVERIFY(roteiro.paineis_comparacao.contains("<b>Contains:</b> 4 Files, 4 Folders"));
#ifndef Q_OS_WIN
        // The sentence names the platform's file manager, so it is checked only where the general
        // wording applies.
        QVERIFY(roteiro.textos_comparacao.contains(
            "✅ Backup complete! Compare the numbers below, the same way your file manager shows them:"));
        QVERIFY(!roteiro.textos_comparacao.join(' ').contains("Windows"));
#endif

        const QString log = log_de(w);
        QVERIFY(log.contains("--- Starting BACKUP operation ---"));
        QVERIFY(log.contains("Profile copy (Backup) completed Successfully!"));
        // The 6 bytes of parent.lock are a difference that is always there, and it must stay far
        // below what sets off the size warning.
        QVERIFY(!log.contains("very different"));
        // The next backup is not offered the name just used.
        QCOMPARE(w.pagina_backup()->txt_folder_name()->text(),
                 QStringLiteral("Backup-") + QDate::currentDate().toString("dd-MM-yyyy") + "-2");
    }

    void backup_abre_copia_no_thunderbird() {
        const QString saida = tmp->filePath("args.txt");
        const QString exe = tmp->filePath("fake-tb");
        testsupport::instalar_thunderbird_que_anota(exe, saida);
        Roteiro roteiro;
        // The answer is matched by the button's text, so the spaces around it belong to it.
        roteiro.respostas["Success"] = Resposta::botao(" Open copy to check ");
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher_backup(w, "My backup");
        w.pagina_backup()->start_backup();
        QVERIFY(esperar_fim(w));
        // The program runs as a process of its own and may write its file after the window has
        // already reported the end, so the test polls for up to 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(saida), 5000);
        // One argument per line. -no-remote and -offline start a separate instance that doesn't go
        // online, so checking the copy neither joins a running Thunderbird nor fetches mail into
        // the backup.
        QCOMPARE(QString::fromUtf8(testsupport::read_file(saida)).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"-no-remote", "-offline", "-profile", QDir::toNativeSeparators(destino + "/My backup")}));
        QVERIFY(!roteiro.titulos().contains("Couldn't open"));
        // A name of the user's own is replaced by a suggestion once a backup used it.
        QCOMPARE(w.pagina_backup()->txt_folder_name()->text(),
                 QStringLiteral("Backup-") + QDate::currentDate().toString("dd-MM-yyyy") + "-1");
    }

    void abrir_copia_sem_thunderbird() {
        Roteiro roteiro;
        roteiro.respostas["Success"] = Resposta::botao(" Open copy to check ");
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher_backup(w, "B");
        w.pagina_backup()->start_backup();
        QVERIFY(esperar_fim(w));
        const Pedido *p = roteiro.pedido("Couldn't open");
        QVERIFY(p);
        QCOMPARE(p->texto, QStringLiteral("I couldn't find Thunderbird installed on this computer."));
    }

    // The mirror of a backup, with three differences checked here: the destination may be missing
    // and is created, a transfer dialog stays up during the copy, and no backup is journalled.
    void importacao() {
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        const QString novo = tmp->filePath("new/profiles/place");
        w.pagina_importacao()->txt_import_source()->setText(perfil);
        // The spaces are there to be trimmed; the target compared below is built without them.
        w.pagina_importacao()->txt_import_target()->setText(" " + novo + " ");
        w.pagina_importacao()->txt_import_folder_name()->setText("Imported");
        w.pagina_importacao()->start_import();
        // Checked before the wait because the dialog is closed and its pointer cleared by the time
        // the end has been handled.
        QVERIFY(w.copia_na_janela()->transfer_dialog());
        QVERIFY(w.copia_na_janela()->transfer_dialog()->isVisible());
        QVERIFY(esperar_fim(w));
        QVERIFY(!w.copia_na_janela()->transfer_dialog());
        const QString alvo = QDir::toNativeSeparators(novo + "/Imported");
        const QString dif = testsupport::diferencas_arvore(perfil, alvo, {"parent.lock"});
        QVERIFY2(dif.isEmpty(), qPrintable(dif));
        QCOMPARE(roteiro.titulos(), (QStringList{"Confirm Import", "Import Complete"}));
        QCOMPARE(roteiro.r.pedidos.at(0).texto,
                 "Do you want to import the backup from:\n" + perfil + "\n\nTo the computer at:\n" + alvo + "?");
        QVERIFY(roteiro.r.pedidos.at(1).texto.startsWith(
            "Profile Import Completed Successfully!\n\nThe folder was copied to:\n" + alvo));
        QVERIFY(diario_backups().isEmpty());
        // The prefix tells an imported profile apart from a backup in the same list, and the row
        // also carries the full path.
        QCOMPARE(linha_da_lista(w, alvo), QStringLiteral("📥 Imported profile  \u2014  ") + alvo);
        QVERIFY(log_de(w).contains("--- Starting IMPORT operation ---"));
        // The action is not reset when the copy ends, so code that reads it later sees the last
        // copy's kind.
        QCOMPARE(w.copia_na_janela()->current_action(), QStringLiteral("import"));
    }

    // Qt Test calls this before init(), when the row's folders don't exist yet. The rows therefore
    // carry the marks "P", "D" and "P/Mail", and the test swaps them for real paths.
    void recusas_data() {
        QTest::addColumn<bool>("importar");
        QTest::addColumn<QString>("origem");  // "P": the fixture profile
        QTest::addColumn<QString>("destino"); // "D": the fixture destination; "P/Mail": inside the profile
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto"); // start of the text
        QTest::newRow("backup: no source") << false << ""
                                           << "D"
                                           << "n"
                                           << "Error"
                                           << "Select a valid source profile folder.";
        QTest::newRow("backup: missing source") << false << "/no/such"
                                                << "D"
                                                << "n"
                                                << "Error"
                                                << "Select a valid source profile folder.";
        QTest::newRow("backup: missing destination") << false << "P"
                                                     << "/no/such"
                                                     << "n"
                                                     << "Error"
                                                     << "Select a valid destination folder.";
        // Three spaces must count as no name at all, which needs trimming before the check for an
        // empty field.
        QTest::newRow("backup: blank name") << false << "P"
                                            << "D"
                                            << "   "
                                            << "Error"
                                            << "Enter a name for the backup profile folder.";
        QTest::newRow("backup: existing folder") << false << "P"
                                                 << "D"
                                                 << "Older backup"
                                                 << "Attention"
                                                 << "A folder with this name already exists at the destination.";
        // Joined to the destination, ".." would name its parent folder, so the copy would land
        // outside the place the user chose.
        QTest::newRow("backup: climbing name") << false << "P"
                                               << "D"
                                               << ".."
                                               << "Error"
                                               << "This name can't be used for the new folder";
        QTest::newRow("backup: separator") << false << "P"
                                           << "D"
                                           << "../escape"
                                           << "Error"
                                           << "This name can't be used for the new folder";
        // NUL is a reserved device name on Windows. The row has no platform condition, so the name
        // is refused on each system, which keeps a backup movable between them.
        QTest::newRow("backup: device name") << false << "P"
                                             << "D"
                                             << "NUL"
                                             << "Error"
                                             << "This name can't be used for the new folder";
        // Such a copy would write into the tree it is reading and could meet its own output again.
        QTest::newRow("backup: destination inside the source") << false << "P"
                                                               << "P/Mail"
                                                               << "n"
                                                               << "Error"
                                                               << "The destination is inside the folder being copied";
        QTest::newRow("import: no source") << true << ""
                                           << "D"
                                           << "n"
                                           << "Error"
                                           << "Select the folder where the backup is saved.";
        // An empty destination is refused here, while one that is filled in but missing is
        // created, as the import test shows. A backup refuses the missing one too.
        QTest::newRow("import: no destination") << true << "P"
                                                << ""
                                                << "n"
                                                << "Error"
                                                << "Select the destination folder on the computer.";
        QTest::newRow("import: no name") << true << "P"
                                         << "D"
                                         << ""
                                         << "Error"
                                         << "Enter a name for the newly imported profile.";
        QTest::newRow("import: existing folder") << true << "P"
                                                 << "D"
                                                 << "Older backup"
                                                 << "Attention"
                                                 << "A folder with this name already exists at the destination.";
        // A colon can't stand in a Windows file name, so it is refused like the separator in the
        // backup rows.
        QTest::newRow("import: bad character") << true << "P"
                                               << "D"
                                               << "a:b"
                                               << "Error"
                                               << "This name can't be used for the new folder";
    }
    // Both pages go through the same checks afterwards: exactly one dialog, no worker, an empty
    // log and an untouched destination. A refusal must come before anything is created.
    void recusas() {
        QFETCH(bool, importar);
        QFETCH(QString, origem);
        // This local hides the fixture's member of the same name, so the real destination has to
        // be written as this->destino from here on.
        QFETCH(QString, destino);
        QFETCH(QString, nome);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        if (origem == "P")
            origem = perfil;
        if (destino == "D")
            destino = this->destino;
        if (destino == "P/Mail")
            destino = perfil + "/Mail";
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // Taken before the start and compared at the end, so an empty folder left by a late
        // refusal is noticed too.
        const QStringList antes = testsupport::listar_arvore(this->destino);
        if (importar) {
            w.pagina_importacao()->txt_import_source()->setText(origem);
            w.pagina_importacao()->txt_import_target()->setText(destino);
            w.pagina_importacao()->txt_import_folder_name()->setText(nome);
            w.pagina_importacao()->start_import();
        } else {
            w.pagina_backup()->txt_source()->setText(origem);
            w.pagina_backup()->txt_target_dir()->setText(destino);
            w.pagina_backup()->txt_folder_name()->setText(nome);
            w.pagina_backup()->start_backup();
        }
        // A list with this one title also shows that the confirmation was never asked: the fields
        // are checked first.
        QCOMPARE(roteiro.titulos(), QStringList{titulo});
        // Compared by its start, because the rows hold just the opening of the longer messages.
        QVERIFY2(roteiro.r.pedidos.at(0).texto.startsWith(texto), qPrintable(roteiro.r.pedidos.at(0).texto));
        QVERIFY(!w.copia_na_janela()->worker());
        QVERIFY(w.pagina_backup()->btn_start_backup()->isEnabled());
        QVERIFY(log_de(w).isEmpty());
        QCOMPARE(testsupport::listar_arvore(this->destino), antes);
    }

    // Until the question is answered with yes, nothing may exist that would need undoing: no
    // worker, no log line, no folder.
    void resposta_nao_nada_muda() {
        Roteiro roteiro;
        roteiro.respostas["Confirm Backup"] = Resposta::botao("No");
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher_backup(w, "x");
        w.pagina_backup()->start_backup();
        QVERIFY(!w.copia_na_janela()->worker());
        QVERIFY(log_de(w).isEmpty());
        QVERIFY(!QFileInfo::exists(destino + "/x"));
    }

    // While one copy is held, a second is tried from each page. Both must be turned down without
    // touching the worker, the target or the journal entry of the first.
    void segunda_copia_recusada() {
        CopiadorFalso fake;
        fake.segurar("INBOX");
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher_backup(w, "First");
        w.pagina_backup()->start_backup();
        QVERIFY(fake.comecou.tryAcquire(1, 5000));
        WorkerThread *primeiro = w.copia_na_janela()->worker();
        // A free and valid name, so the running copy is the only reason left for the refusal.
        w.pagina_backup()->txt_folder_name()->setText("Second");
        w.pagina_backup()->start_backup();
        w.pagina_importacao()->txt_import_source()->setText(perfil);
        w.pagina_importacao()->start_import();
        fake.liberar();
        QVERIFY(esperar_fim(w));
        QCOMPARE(roteiro.titulos().count("A copy is already in progress"), 2);
        // The pointer still names the first worker, even after its end. Replacing it during the
        // copy would have left a running thread that the window could no longer stop.
        QCOMPARE(w.copia_na_janela()->worker(), primeiro);
        QVERIFY(!QFileInfo::exists(destino + "/Second"));
        QCOMPARE(diario_backups().size(), 1);
    }

    // Whichever way a copy starts, both pages' start buttons stay locked until its end was reported.
    void botoes_iniciar_seguem_a_copia_data() {
        QTest::addColumn<QString>("inicio");
        QTest::newRow("Make Backup") << "backup";
        QTest::newRow("Import Backup") << "import";
        QTest::newRow("scheduled run in the window") << "agendada";
    }
    // Starts the same held copy from three places and looks at both pages' buttons. The third
    // skips the pages altogether, so the locking can't depend on a page's own start method.
    void botoes_iniciar_seguem_a_copia() {
        QFETCH(QString, inicio);
        CopiadorFalso fake;
        fake.segurar("INBOX");
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QPushButton *backup = w.pagina_backup()->btn_start_backup();
        QPushButton *importacao = w.pagina_importacao()->btn_start_import();
        if (inicio == "backup") {
            preencher_backup(w, "Locked");
            w.pagina_backup()->start_backup();
        } else if (inicio == "import") {
            w.pagina_importacao()->txt_import_source()->setText(perfil);
            w.pagina_importacao()->txt_import_target()->setText(destino);
            w.pagina_importacao()->txt_import_folder_name()->setText("Locked");
            w.pagina_importacao()->start_import();
        } else {
            // preparar_copia comes first because it records the action and the paths that the end
            // of the copy is reported with; the worker is started after that.
            w.copia_na_janela()->preparar_copia(QStringLiteral("backup"), perfil, destino + "/Locked");
            w.copia_na_janela()->iniciar_copy_worker(perfil, destino + "/Locked");
        }
        // No wait for the held file is needed: the copy can't get past it, so it counts as running
        // whether or not it has come that far.
        QVERIFY(w.copia_na_janela()->copia_em_andamento());
        QVERIFY(!backup->isEnabled());
        QVERIFY(!importacao->isEnabled());
        fake.liberar();
        QVERIFY(esperar_fim(w));
        QVERIFY(QFileInfo::exists(destino + "/Locked/prefs.js"));
        QVERIFY(backup->isEnabled());
        QVERIFY(importacao->isEnabled());
    }

    // A scheduled copy handed over while "Confirm Backup" is open wins; the confirmed one is refused.
    void copia_iniciada_durante_a_pergunta() {
        CopiadorFalso fake;
        fake.segurar("INBOX");
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        const QString agendada = destino + "/Scheduled";
        // The question runs inside start_backup(), so this starts another copy in the middle of
        // it. A check made before asking is out of date by the time the answer arrives and has to
        // be repeated.
        roteiro.ao_ver = [&](const Pedido &p) {
            if (p.titulo == "Confirm Backup") {
                w.copia_na_janela()->set_current_action(QStringLiteral("backup"));
                w.copia_na_janela()->set_active_full_target_path(agendada);
                w.copia_na_janela()->set_active_source_path(perfil);
                w.copia_na_janela()->iniciar_copy_worker(perfil, agendada);
            }
        };
        preencher_backup(w, "Manual");
        w.pagina_backup()->start_backup();
        // Two titles and no report yet, since the scheduled copy is still held at INBOX.
        QCOMPARE(roteiro.titulos(), (QStringList{"Confirm Backup", "A copy is already in progress"}));
        // Cleared before the copy goes on, so the dialogs of its report don't run the hook again.
        roteiro.ao_ver = nullptr;
        fake.liberar();
        QVERIFY(esperar_fim(w));
        QVERIFY(!QFileInfo::exists(destino + "/Manual"));
        QVERIFY(QFileInfo::exists(agendada + "/prefs.js"));
    }

    // What the report names and journals is fixed when it starts.
    void relatorio_usa_caminhos_do_inicio() {
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        roteiro.ao_ver = [&](const Pedido &p) {
            // The comparison is a dialog of this kind and comes before "Success". Changing the
            // window's state here hits the report halfway, between its first and its last message.
            if (p.tipo == dialogos::Tipo::Dialogo) {
                w.copia_na_janela()->set_active_full_target_path("/somewhere/else");
                w.copia_na_janela()->set_active_source_path("/other/source");
                w.copia_na_janela()->set_current_action("import");
            }
        };
        preencher_backup(w, "Fixed");
        w.pagina_backup()->start_backup();
        QVERIFY(esperar_fim(w));
        const Pedido *p = roteiro.pedido("Success");
        QVERIFY(p);
        QVERIFY(p->texto.contains("📦 Destination: " + QDir::toNativeSeparators(destino + "/Fixed")));
        QVERIFY(!p->texto.contains("/somewhere/else"));
        // An import leaves no backup entry, so this one entry shows that the changed action was
        // ignored as well.
        QCOMPARE(diario_backups().size(), 1);
    }

    // The copy itself goes well, so it is reported and journalled as a success. The warning is
    // added to that report, the log and the comparison, and the user decides what to make of it.
    void tamanho_muito_diferente_avisa() {
        CopiadorFalso fake;
        // A file appears in the source after its folder was listed: the copy lacks it, the source measure has it.
        fake.ao_copiar = [this](const QString &nome) {
            // Writing once is enough, and the check keeps a further call for prefs.js from doing
            // it again. The 2,000,000 bytes are several times the fixture's own files, far beyond
            // a difference of 1%.
            if (nome == "prefs.js" && !QFileInfo::exists(perfil + "/big-new-file"))
                testsupport::write_file(perfil + "/big-new-file", QByteArray(2000000, 'g'));
        };
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher_backup(w, "Grown");
        w.pagina_backup()->start_backup();
        QVERIFY(esperar_fim(w));
        // Makes sure that the setup worked: had the copy picked up the new file, the sizes would
        // match and the warning would have no cause.
        QVERIFY(!QFileInfo::exists(destino + "/Grown/big-new-file"));
        const Pedido *p = roteiro.pedido("Success");
        QVERIFY(p);
        const QString aviso =
            QStringLiteral("\n\n⚠️ The size of the copy turned out very different from the size of "
                           "the source -- check whether Thunderbird had a file open during the backup.");
        QVERIFY(p->texto.contains(aviso));
        QVERIFY(log_de(w).contains("⚠️ The size of the copy turned out very different"));
        QVERIFY(roteiro.verdito_comparacao.value(1).contains("#c0392b"));
        QCOMPARE(diario_backups().size(), 1);
    }

    // Above 10 GiB of source the slimming offer follows the open-copy question, once the slimming flow exists.
    void backup_grande_data() {
        QTest::addColumn<qint64>("extra"); // source size beyond 10 GiB
        QTest::newRow("exactly 10 GiB") << qint64(0);
        QTest::newRow("one byte more") << qint64(1);
    }
    // Two sources, one at the limit and one a single byte over it, show that the offer is made
    // strictly above 10 GiB.
    void backup_grande() {
        QFETCH(qint64, extra);
        // The profile's own bytes are taken off, so the total hits the limit exactly. With 310,000
        // bytes already there and one extra, the file gets 10,737,108,241 bytes and the source
        // 10,737,418,241.
        const qint64 resto = medir_pasta(perfil).total_bytes;
        QFile grande(perfil + "/Mail/Local Folders/Huge");
        QVERIFY(grande.open(QIODevice::WriteOnly));
        QVERIFY(grande.resize(LIMITE_AVISO_BACKUP_GRANDE_BYTES - resto + extra)); // sparse: nothing is written
        grande.close();
        CopiadorFalso fake;
        // The file counts in the measure of the source but its copying is only pretended, so no 10
        // GiB have to be read and written.
        fake.fingir("Huge");
        Roteiro roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher_backup(w, "Big");
        w.pagina_backup()->start_backup();
        QVERIFY(esperar_fim(w));
        QVERIFY(roteiro.titulos().contains("Success"));
        const bool tem_fluxo = requires(AbaOrganizacao & aba, const QString &a) {
            aba.iniciar_fluxo_emagrecer_perfil(a, a);
        };
        QCOMPARE(roteiro.titulos().contains("This backup is big!"), extra > 0 && tem_fluxo);
        // Holds for both rows: one byte more disappears in the rounding to two decimals, so the
        // text alone can't show which side of the limit the source is on.
        QVERIFY(roteiro.pedido("Success")->texto.contains("📏 Original folder size: 10.00 GB"));
    }

    // --- page behaviour ---

    void nome_sugerido_segue_destino() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        const QString hoje = QDate::currentDate().toString("dd-MM-yyyy");
        // With -1 and -3 taken, the suggestion must be -2: the first free number, not the highest
        // plus one.
        QDir().mkpath(destino + "/Backup-" + hoje + "-1");
        QDir().mkpath(destino + "/Backup-" + hoje + "-3");
        w.pagina_backup()->txt_target_dir()->setText(destino);
        QCOMPARE(w.pagina_backup()->txt_folder_name()->text(), "Backup-" + hoje + "-2");
        w.pagina_backup()->txt_folder_name()->setText("  Backup-" + hoje + "-2  "); // white space keeps it a suggestion
        // Today's names are free in this folder, so the suggestion starts again at -1.
        w.pagina_backup()->txt_target_dir()->setText(tmp->path());
        QCOMPARE(w.pagina_backup()->txt_folder_name()->text(), "Backup-" + hoje + "-1");
        w.pagina_backup()->txt_folder_name()->setText("Mine");
        // A name that doesn't look like a suggestion is the user's and survives a change of
        // destination.
        w.pagina_backup()->txt_target_dir()->setText(destino);
        QCOMPARE(w.pagina_backup()->txt_folder_name()->text(), QStringLiteral("Mine"));
        // Clearing the field doesn't bring the suggestion back at once, or the user could never
        // empty it to type a name. It returns with the next change of destination.
        w.pagina_backup()->txt_folder_name()->clear();
        QCOMPARE(w.pagina_backup()->txt_folder_name()->text(), QString());
        // The slash makes the text differ from what the field already holds. QLineEdit sends no
        // textChanged when the same text is set again, so without it nothing would be suggested.
        w.pagina_backup()->txt_target_dir()->setText(destino + "/");
        QCOMPARE(w.pagina_backup()->txt_folder_name()->text(), "Backup-" + hoje + "-2");
    }

    void link_abre_backup_automatico() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QLabel *link = nullptr;
        // The label is found by the link target in its text, so that anchor must stay in the page
        // for the link and for this test.
        for (QLabel *l : w.pagina_backup()->findChildren<QLabel *>())
            if (l->text().contains("#backup_automatico"))
                link = l;
        QVERIFY(link);
        // Sends the signal a click would send, which avoids having to hit the link's position in a
        // laid-out label.
        Q_EMIT link->linkActivated(QStringLiteral("#backup_automatico"));
        // Two levels have to change, the main tab and the tab inside it; with just the first the
        // user would land on whichever inner page was open last.
        QCOMPARE(w.tabs()->currentIndex(), w.indice_aba_funcoes_extras());
        QCOMPARE(w.subtabs_extras()->currentIndex(), w.indice_subaba_agendamento());
    }

    void piscar_do_status() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // No events are handled in this test, so the timer can't fire between the calls and turn
        // the state over once more.
        QVERIFY(w.pagina_backup()->blink_timer()->isActive());
        QCOMPARE(w.pagina_backup()->blink_timer()->interval(), 500);
        QVERIFY(w.pagina_backup()->blink_visible());
        w.pagina_backup()->toggle_blink_status();
        // The blink hides the text by its colour and doesn't hide the label, so the page's layout
        // stays still.
        QVERIFY(w.pagina_backup()->lbl_search_status()->styleSheet().startsWith("color: transparent;"));
        w.pagina_backup()->toggle_blink_status();
        QCOMPARE(w.pagina_backup()->lbl_search_status()->styleSheet(),
                 QStringLiteral("color: #2b5c8f; font-weight: bold; font-size: 20px;"));
    }

    void seletores_de_pasta() {
        Roteiro roteiro;
        // Takes away the script's automatic answers, so the three queued ones are used in order: a
        // folder, Escape, a folder.
        roteiro.r.ao_pedir = nullptr;
        roteiro.r.responder(Resposta::pasta(destino));
        roteiro.r.responder(Resposta::esc());
        roteiro.r.responder(Resposta::pasta(perfil));
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.pagina_backup()->txt_target_dir()->setText(" " + tmp->path() + " ");
        w.pagina_backup()->browse_target();
        QCOMPARE(w.pagina_backup()->txt_target_dir()->text(), destino);
        // Escape must leave the earlier choice in the field. Taking over the empty result would
        // wipe it.
        w.pagina_backup()->browse_target();
        QCOMPARE(w.pagina_backup()->txt_target_dir()->text(), destino);
        w.pagina_importacao()->browse_import_source();
        QCOMPARE(w.pagina_importacao()->txt_import_source()->text(), perfil);
        // The requests are numbered from 0 and the cancelled one counts too, so the import's
        // picker is number 2.
        QCOMPARE(roteiro.r.pedidos.at(0).titulo, QStringLiteral("Select Backup Destination"));
        // The picker opens at the folder already in the field, with the spaces around it trimmed.
        QCOMPARE(roteiro.r.pedidos.at(0).caminho, tmp->path());
        QCOMPARE(roteiro.r.pedidos.at(2).titulo, QStringLiteral("Select Folder Where the Backup Is"));
    }

    void padroes_da_importacao() {
        // Made before the window, because the default destination is worked out while the page is
        // being built.
        QDir().mkpath(tmp->filePath("appdata/Thunderbird/Profiles"));
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QCOMPARE(w.pagina_importacao()->txt_import_target()->text(),
                 QDir::toNativeSeparators(tmp->filePath("appdata/Thunderbird/Profiles")));
        QCOMPARE(w.pagina_importacao()->txt_import_folder_name()->text(),
                 "Imported_Profile_" + QDate::currentDate().toString("dd-MM-yyyy"));
    }

    void dialogo_de_limpeza() {
        CleaningDialog d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Cleaning Up Leftovers"));
        QCOMPARE(d.size(), QSize(380, 200));
        QVERIFY(d.isModal());
        // A close button would let the user dismiss the notice while the removal is still going
        // on.
        QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(d.anim_timer->interval(), 120);
        QCOMPARE(d.frames, (QStringList{"🧹      🗑️", " 🧹    🗑️", "  🧹  🗑️", "   🧹 🗑️",
                                        "    🧹🗑️"}));
        QCOMPARE(d.lbl_icon->text(), d.frames.at(0));
        // The icon starts at frame 0 and each call moves it on by one. After the fifth call 5 % 5
        // is 0, so the first frame is back.
        for (int i = 1; i <= 5; ++i) {
            d.update_animation();
            QCOMPARE(d.lbl_icon->text(), d.frames.at(i % 5));
        }
        // This is the dialog's own default; the window sets a different text when it opens one
        // after a stop.
        QCOMPARE(d.lbl_message->text(), QStringLiteral("Cleaning up leftovers from an incomplete process..."));
        d.stop_animation();
        QVERIFY(!d.anim_timer->isActive());
    }

    void comparacao_data() {
        QTest::addColumn<qint64>("origem");
        QTest::addColumn<qint64>("copia");
        QTest::addColumn<bool>("verde");
        QTest::addColumn<QString>("tamanho");
        // 1,610,612,736 divided by 1,073,741,824 is 1.5: the units are multiples of 1024, though
        // they are written as GB and MB.
        QTest::newRow("equal") << qint64(1610612736) << qint64(1610612736) << true
                               << "<b>Size:</b> 1.50 GB (1,610,612,736 bytes)";
        // The copy is 10,000 bytes short of 1,000,000, exactly 1%, which still passes. The next
        // row is 10,001 short and doesn't.
        QTest::newRow("1% off") << qint64(1000000) << qint64(990000) << true
                                << "<b>Size:</b> 0.95 MB (1,000,000 bytes)";
        QTest::newRow("over 1% off") << qint64(1000000) << qint64(989999) << false
                                     << "<b>Size:</b> 0.95 MB (1,000,000 bytes)";
        // Equal sizes aren't enough when both are 0: an empty source proves nothing about the
        // backup, so the verdict isn't green.
        QTest::newRow("empty source") << qint64(0) << qint64(0) << false << "<b>Size:</b> 0.00 MB (0 bytes)";
        // One byte below the change to GB. The value rounds up to 1024.00 but keeps the unit MB,
        // because the unit is chosen from the exact byte count.
        QTest::newRow("just under 1 GiB")
            << qint64(1073741823) << qint64(1073741823) << true << "<b>Size:</b> 1024.00 MB (1,073,741,823 bytes)";
    }
    void comparacao() {
        QFETCH(qint64, origem);
        QFETCH(qint64, copia);
        QFETCH(bool, verde);
        QFETCH(QString, tamanho);
        // The braces give bytes, files and folders. The counts differ on purpose, 1 and 1 against
        // 0 and 0, so a green verdict shows that it rests on the bytes alone.
        ComparacaoBackupDialog d(nullptr, "/src", "/dst", {origem, 1, 1}, {copia, 0, 0});
        QCOMPARE(d.windowTitle(), QStringLiteral("Check the Backup"));
        QCOMPARE(d.lbl_veredito->styleSheet().contains("#1e7e34"), verde);
        QStringList textos;
        for (QLabel *l : d.painel_origem->findChildren<QLabel *>())
            textos << l->text();
        QCOMPARE(textos, (QStringList{"<b>Location:</b> /src", tamanho, "<b>Contains:</b> 1 Files, 1 Folders"}));
    }
};

QTEST_MAIN(TstBackupPages)
#include "tst_backup_pages.moc"
