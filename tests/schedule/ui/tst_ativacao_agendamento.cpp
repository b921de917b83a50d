// The Automatic Backup sub-tab's ACTIVATE and DEACTIVATE against a fake Task Scheduler
// (and on Linux a fake systemctl and crontab): what they write, confirm and refuse.
#include "base/ui/area_log.h"
#include "schedule/ui/fixture_aba_agendamento.h"

// The tests follow one pattern: set up the fake scheduler and any saved record, open the window,
// fill in the fields, call the slot, then compare the scheduler's calls, the record on disk, the
// dialog, the log and the status line. These must agree: a refusal may not leave a record or a
// status that says the schedule is active.
class TstAtivacaoAgendamento : public FixtureAbaAgendamento {
    Q_OBJECT
private Q_SLOTS:
    void init() { preparar(); }
    void cleanup() { limpar(); }

    // Covers a complete weekly activation with untidy input. Spaces around the source and the
    // destination are trimmed, and a name made only of spaces becomes the default
    // "Backup_Thunderbird".
    void ativar_semanal_grava_e_confirma() {
        FakeSchtasks fake;
        auto j = nova_janela();
        // Neither of the two folder levels exists yet; activation has to create both.
        const QString destino = caso(QStringLiteral("new/dest"));
        j->pagina_agendamento()->_selecionar_perfil_agendamento(QStringLiteral(" ") + _perfil + QStringLiteral("  "));
        j->pagina_agendamento()->txt_agenda_destino()->setText(QStringLiteral("  ") + destino + QStringLiteral(" "));
        j->pagina_agendamento()->txt_agenda_nome()->setText(QStringLiteral("   "));
        j->pagina_agendamento()->combo_agenda_dia()->setCurrentText(QStringLiteral("Thursday"));
        j->pagina_agendamento()->spin_agenda_hora()->setValue(3);
        j->pagina_agendamento()->spin_agenda_minuto()->setValue(5);
        // Has to exist before the slot runs, because it takes the place of the real message boxes,
        // which would block the test. No answer is queued: the boxes here only inform.
        dialogos::RoteiroDialogos roteiro;
        j->pagina_agendamento()->ativar_backup_agendado();
        // One call only: activating creates the task directly, with no query or delete before it.
        QCOMPARE(fake.chamadas().size(), 1);
        QCOMPARE(fake.chamadas()[0].first(), QStringLiteral("/Create"));
        QVERIFY(QFileInfo(destino).isDir());
        // Compares the file byte by byte, so the order of the keys, the two-space indent, the CRLF
        // line ends and the lack of a final line break are all part of the check. The time is
        // stored as the plain numbers 3 and 5; only the texts shown to the user pad it to 03:05.
        // Passing both paths to one arg() call keeps a "%" in the first from being taken for a
        // placeholder.
        QCOMPARE(ler(arquivo_config()),
                 QStringLiteral(
                     "{\r\n  \"perfil_origem\": \"%1\",\r\n  \"pasta_destino\": \"%2\",\r\n  \"nome_base\": "
                     "\"Backup_Thunderbird\",\r\n  \"ativo\": true,\r\n  \"modo\": \"semanal\",\r\n  \"dia_semana\": "
                     "\"Thursday\",\r\n  \"hora\": 3,\r\n  \"minuto\": 5\r\n}")
                     .arg(_perfil, destino)
                     .toUtf8());
        QCOMPARE(j->pagina_agendamento()->lbl_status_agendamento()->text(),
                 QStringLiteral("🟢 Schedule: ACTIVE — every Thursday at 03:05."));
        QVERIFY(j->log_area()->toPlainText().contains(
            QStringLiteral("[SCHEDULE] Automatic backup ACTIVATED: every Thursday at 03:05, from '%1' to '%2'.")
                .arg(_perfil, destino)));
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Schedule Activated"));
        QCOMPARE(roteiro.pedidos[0].icone, QMessageBox::Information);
        QCOMPARE(roteiro.pedidos[0].texto,
                 QStringLiteral(
                     "Done! The backup will run by itself every Thursday at 03:05, even with the program closed."));
        // The wait cursor has to be gone once the slot returns, on success as well as on the
        // refusals tested below.
        QVERIFY(!QApplication::overrideCursor());
    }

    // Switching to every N days replaces the whole record: no weekly key survives.
    void ativar_a_cada_n_dias_substitui_o_registro() {
        FakeSchtasks fake;
        // Holds a weekly key and an unknown one. Both have to disappear, in contrast to
        // deactivation, which keeps the keys it doesn't change.
        gravar(arquivo_config(), "{\"dia_semana\": \"Monday\", \"extra\": 1}");
        auto j = nova_janela();
        const QString destino = caso(QStringLiteral("d"));
        j->pagina_agendamento()->_selecionar_perfil_agendamento(_perfil);
        j->pagina_agendamento()->txt_agenda_destino()->setText(destino);
        j->pagina_agendamento()->txt_agenda_nome()->setText(QStringLiteral("Nightly"));
        // The mode has to be chosen before the values are set as a user would set them, since the
        // interval fields are disabled in the weekly mode.
        j->pagina_agendamento()->chk_agenda_a_cada_dias()->click();
        j->pagina_agendamento()->spin_agenda_intervalo_dias()->setValue(7);
        j->pagina_agendamento()->spin_agenda_intervalo_hora()->setValue(23);
        j->pagina_agendamento()->spin_agenda_intervalo_minuto()->setValue(59);
        dialogos::RoteiroDialogos roteiro;
        j->pagina_agendamento()->ativar_backup_agendado();
        const auto c = carregar_config_agendamento();
        QVERIFY(c.has_value());
        QStringList chaves;
        // Collects the keys in stored order, so the comparison fails on a key too many, a key
        // missing or a changed order.
        for (auto it = c->dados.begin(); it != c->dados.end(); ++it)
            chaves << QString::fromStdString(it.key());
        QCOMPARE(chaves, (QStringList{"perfil_origem", "pasta_destino", "nome_base", "ativo", "modo", "intervalo_dias",
                                      "inicio", "hora", "minuto"}));
        // The start day is stored as dd/MM/yyyy, unlike "data_especifica", which uses yyyy-MM-dd.
        // Code that reads the record has to parse each in its own form.
        QCOMPARE(c->texto("inicio"), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(c->inteiro("intervalo_dias"), std::optional<qint64>(7));
        // The expected moment comes from the same function with the same 7, 23 and 59, so this
        // checks that the dialog reports that moment in the right format; it doesn't check the
        // calculation.
        const QDateTime primeira = proxima_execucao_a_cada_n_dias(7, 23, 59);
        QCOMPARE(roteiro.pedidos.at(0).texto,
                 QStringLiteral(
                     "Done! The backup will run by itself every 7 day(s), at 23:59, starting today, even with the "
                     "program closed.\n\nThe first run will be on %1.")
                     .arg(primeira.toString(QStringLiteral("dd/MM/yyyy 'at' HH:mm"))));
        QVERIFY(j->log_area()->toPlainText().contains(
            QStringLiteral("[SCHEDULE] Automatic backup ACTIVATED: every 7 day(s) at 23:59, starting today, from '")));
        // The task's XML is UTF-16 with a byte order mark. Skipping 2 bytes passes over the mark,
        // and dividing the rest by 2 turns bytes into code units: 102 bytes would give 50 units.
        QVERIFY(QString::fromUtf16(reinterpret_cast<const char16_t *>(fake.xml_recebido().constData() + 2),
                                   (fake.xml_recebido().size() - 2) / 2)
                    .contains(QStringLiteral("<DaysInterval>7</DaysInterval>")));
    }

    // Tomorrow is used so that 09:30 lies in the future at whatever hour the test runs.
    void ativar_data_especifica() {
        FakeSchtasks fake;
        auto j = nova_janela();
        j->pagina_agendamento()->_selecionar_perfil_agendamento(_perfil);
        j->pagina_agendamento()->txt_agenda_destino()->setText(caso(QStringLiteral("d")));
        j->pagina_agendamento()->chk_agenda_data_especifica()->click();
        const QDate amanha = QDate::currentDate().addDays(1);
        j->pagina_agendamento()->date_agenda_especifica()->setDate(amanha);
        j->pagina_agendamento()->spin_agenda_especifica_hora()->setValue(9);
        j->pagina_agendamento()->spin_agenda_especifica_minuto()->setValue(30);
        dialogos::RoteiroDialogos roteiro;
        j->pagina_agendamento()->ativar_backup_agendado();
        const auto c = carregar_config_agendamento();
        // The record keeps the date as yyyy-MM-dd. The dialog and the log show it as dd/MM/yyyy,
        // while the status line repeats the stored form, so both forms are expected below.
        QCOMPARE(c->texto("data_especifica"), amanha.toString(QStringLiteral("yyyy-MM-dd")));
        // The record holds only the keys of its own mode, so a weekday left there would suggest a
        // weekly schedule.
        QVERIFY(!c->contem("dia_semana"));
        const QString quando = amanha.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" at 09:30");
        QCOMPARE(
            roteiro.pedidos.at(0).texto,
            QStringLiteral("Done! The backup will run by itself on %1, even with the program closed.").arg(quando));
        QVERIFY(j->log_area()->toPlainText().contains(QStringLiteral("ACTIVATED (single date): ") + quando));
        QCOMPARE(j->pagina_agendamento()->lbl_status_agendamento()->text(),
                 QStringLiteral("🟢 Schedule: ACTIVE — on %1 at 09:30 (one time only).")
                     .arg(amanha.toString(QStringLiteral("yyyy-MM-dd"))));
    }

    // The last column tells how far activation got before it refused. Bad folders are refused
    // before anything is created, but the check on the moment comes after the destination is made,
    // so that row expects the folder to exist.
    void avisos_antes_de_qualquer_tarefa_data() {
        QTest::addColumn<QString>("origem"); // %P: the fixture profile
        QTest::addColumn<QString>("destino");
        QTest::addColumn<bool>("data_passada");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("destino_criado");
        QTest::newRow("no source") << ""
                                   << "d" << false << "Choose a valid source profile before activating the schedule."
                                   << false;
        // Becomes the fixture's profile path with "-gone" at its end, a folder that nobody
        // created.
        QTest::newRow("source gone") << "%P-gone"
                                     << "d" << false << "Choose a valid source profile before activating the schedule."
                                     << false;
        QTest::newRow("no destination") << "%P"
                                        << "  " << false
                                        << "Choose the backup destination folder before activating the schedule."
                                        << false;
        QTest::newRow("moment passed") << "%P"
                                       << "d" << true
                                       << "The chosen date and time have already passed. Choose a moment in the future."
                                       << true;
    }
    // Whatever the reason, a refusal here has to be a single warning, with no call to the
    // scheduler and no record on disk.
    void avisos_antes_de_qualquer_tarefa() {
        QFETCH(QString, origem);
        QFETCH(QString, destino);
        QFETCH(bool, data_passada);
        QFETCH(QString, texto);
        QFETCH(bool, destino_criado);
        FakeSchtasks fake;
        auto j = nova_janela();
        j->pagina_agendamento()->_selecionar_perfil_agendamento(QString(origem).replace(QStringLiteral("%P"), _perfil));
        // A blank destination is passed on as it is. Putting it through caso() would turn it into
        // a real path and the row would no longer test a missing destination.
        const QString pasta = destino.trimmed().isEmpty() ? destino : caso(destino);
        j->pagina_agendamento()->txt_agenda_destino()->setText(pasta);
        if (data_passada) {
            j->pagina_agendamento()->chk_agenda_data_especifica()->click();
            // The clock is read once, so date, hour and minute belong together. At 14:20:45 the
            // fields give 14:20, which has no seconds and so already lies behind the current time;
            // no earlier moment is needed.
            const QDateTime agora = QDateTime::currentDateTime();
            j->pagina_agendamento()->date_agenda_especifica()->setDate(agora.date());
            j->pagina_agendamento()->spin_agenda_especifica_hora()->setValue(agora.time().hour());
            j->pagina_agendamento()->spin_agenda_especifica_minuto()->setValue(
                agora.time().minute()); // this minute counts as passed
        }
        dialogos::RoteiroDialogos roteiro;
        j->pagina_agendamento()->ativar_backup_agendado();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Attention"));
        QCOMPARE(roteiro.pedidos[0].icone, QMessageBox::Warning);
        QCOMPARE(roteiro.pedidos[0].texto, texto);
        QVERIFY(fake.chamadas().isEmpty());
        QVERIFY(!QFileInfo::exists(arquivo_config()));
        // The blank destination has no folder to look for.
        if (!pasta.trimmed().isEmpty())
            QCOMPARE(QFileInfo(pasta).isDir(), destino_criado);
        QVERIFY(!QApplication::overrideCursor());
    }

    // The name becomes part of a folder name, so path separators would place the backup elsewhere.
    // The rows carry no platform condition: a backslash and a colon are refused on Linux too,
    // where the file system would accept them.
    void nome_base_invalido_recusado_data() {
        QTest::addColumn<QString>("nome");
        QTest::newRow("parent folder") << "../fora";
        QTest::newRow("separator") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("colon") << "bad:name";
    }
    // The name is checked before anything is changed: no task, no record and, unlike the refusal
    // for a past moment, not even the destination folder.
    void nome_base_invalido_recusado() {
        QFETCH(QString, nome);
        FakeSchtasks fake;
        auto j = nova_janela();
        j->pagina_agendamento()->_selecionar_perfil_agendamento(_perfil);
        const QString pasta = caso(QStringLiteral("d"));
        j->pagina_agendamento()->txt_agenda_destino()->setText(pasta);
        j->pagina_agendamento()->txt_agenda_nome()->setText(nome);
        dialogos::RoteiroDialogos roteiro;
        j->pagina_agendamento()->ativar_backup_agendado();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Attention"));
        // Only the start is compared, as the explanation after the name may depend on what is
        // wrong with it. The whole text is printed if the check fails.
        QVERIFY2(
            roteiro.pedidos[0].texto.startsWith(QStringLiteral("The backup name can't be used as a folder name:\n") +
                                                nome + QStringLiteral("\n\n")),
            qPrintable(roteiro.pedidos[0].texto));
        QVERIFY(fake.chamadas().isEmpty());
        QVERIFY(!QFileInfo::exists(arquivo_config()));
        QVERIFY(!QFileInfo::exists(pasta));
    }

    // The scheduler itself refuses here, after all the page's own checks have passed. The earlier
    // record has to survive unchanged, which requires the task to be created before the record is
    // written.
    void ativacao_recusada_nao_grava() {
        FakeSchtasks fake;
        // Makes the create call return exit code 1 with this error text, which the dialog then has
        // to quote as its technical detail.
        fake.responder(QStringLiteral("create"), 1, {}, "ERROR: Access is denied.\r\n");
        gravar(arquivo_config(), "{\"ativo\": false, \"modo\": \"semanal\"}");
        auto j = nova_janela();
        j->pagina_agendamento()->_selecionar_perfil_agendamento(_perfil);
        const QString destino = caso(QStringLiteral("made/anyway"));
        j->pagina_agendamento()->txt_agenda_destino()->setText(destino);
        dialogos::RoteiroDialogos roteiro;
        j->pagina_agendamento()->ativar_backup_agendado();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Could not activate"));
        QCOMPARE(roteiro.pedidos[0].icone, QMessageBox::Critical);
        QCOMPARE(roteiro.pedidos[0].texto,
                 QStringLiteral(
                     "Windows refused to create the scheduled task.\n\nTechnical detail: ERROR: Access is denied.\n"
                     "\n\nTip: try running Tivoré Tool as Administrator and activating it again."));
        // The old record is on one line, while the program writes indented text with CRLF. Equal
        // bytes therefore prove that the file was not written again, not just that its values are
        // the same.
        QCOMPARE(ler(arquivo_config()), QByteArray("{\"ativo\": false, \"modo\": \"semanal\"}"));
        QCOMPARE(j->pagina_agendamento()->lbl_status_agendamento()->text(), QStringLiteral("🔴 Schedule: DEACTIVATED"));
        // The destination is made before the scheduler is asked and is not removed after a
        // refusal.
        QVERIFY(QFileInfo(destino).isDir());
        // "ACTIVATED" is also part of "DEACTIVATED", so this rules out both messages in the log.
        QVERIFY(!j->log_area()->toPlainText().contains(QStringLiteral("ACTIVATED")));
    }

    // Neither systemd nor cron: the sub-tab says so as it opens, and ACTIVATE is off with that reason.
    void sem_agendador_de_tarefas_explica() {
        const QByteArray antes = qgetenv("TIVORE_SCHTASKS");
        qunsetenv("TIVORE_SCHTASKS");
        auto j = nova_janela();
        const QString motivo = QStringLiteral("Automatic backups can't be scheduled on this computer: it has neither "
                                              "a systemd user instance (\"systemctl --user\") nor cron (\"crontab\").");
        QCOMPARE(j->pagina_agendamento()->lbl_agenda_info()->text(), motivo);
        QVERIFY(!j->pagina_agendamento()->btn_ativar_agendamento()->isEnabled());
        QCOMPARE(j->pagina_agendamento()->btn_ativar_agendamento()->toolTip(), motivo);
        // Deactivating stays possible without a scheduler, since a saved record may still say that
        // the schedule is active.
        QVERIFY(j->pagina_agendamento()->btn_desativar_agendamento()->isEnabled());
        // Reached all the same (a shortcut, a test): it says the same and keeps nothing.
        j->pagina_agendamento()->_selecionar_perfil_agendamento(_perfil);
        j->pagina_agendamento()->txt_agenda_destino()->setText(caso(QStringLiteral("d")));
        dialogos::RoteiroDialogos roteiro;
        j->pagina_agendamento()->ativar_backup_agendado();
        if (!antes.isEmpty())
            qputenv("TIVORE_SCHTASKS", antes);
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Could not activate"));
        QCOMPARE(roteiro.pedidos[0].texto, motivo);
        QVERIFY(!QFileInfo::exists(arquivo_config()));
    }

    // On Linux the sub-tab names the scheduler that will start the backup, and what it can promise.
    void textos_do_agendador_data() {
        QTest::addColumn<bool>("systemd");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("systemd timer") << true << "A systemd timer of your user starts it while you are logged in."
                                       << "The timer can't wake the computer. If the computer is asleep or turned "
                                          "off at that moment, or you are logged out, the missed backup runs later, "
                                          "at the latest at the next start of your session.";
        QTest::newRow("cron") << false << "Your user's cron starts it."
                              << "Cron can't wake the computer";
    }
    void textos_do_agendador() {
        QFETCH(bool, systemd);
        QFETCH(QString, info);
        QFETCH(QString, aviso);
        FakeAgendadorLinux fake;
        // The answer to "show-environment" decides which scheduler the page uses: 0 means that the
        // user's systemd instance responds, 1 sends it on to cron. The page writes its labels
        // while it is built, so the answer has to be set before the window is opened.
        fake.responder_systemctl(QStringLiteral("show-environment"), systemd ? 0 : 1);
        auto j = nova_janela();
        QVERIFY2(j->pagina_agendamento()->lbl_agenda_info()->text().contains(info),
                 qPrintable(j->pagina_agendamento()->lbl_agenda_info()->text()));
        QVERIFY2(j->pagina_agendamento()->lbl_agenda_aviso()->text().contains(aviso),
                 qPrintable(j->pagina_agendamento()->lbl_agenda_aviso()->text()));
        // Both labels are checked for leftovers of the Windows wording, which would name a
        // scheduler that this system doesn't have.
        for (QLabel *l : {j->pagina_agendamento()->lbl_agenda_info(), j->pagina_agendamento()->lbl_agenda_aviso()}) {
            QVERIFY(!l->text().contains(QStringLiteral("Windows")));
            QVERIFY(!l->text().contains(QStringLiteral("Task Scheduler")));
        }
        QVERIFY(j->pagina_agendamento()->btn_ativar_agendamento()->isEnabled());
    }

    // ACTIVATE on Linux: the timer is set up and the schedule kept; a refusal comes in systemd's words,
    // without a word of Windows or Administrator.
    void ativacao_linux_data() {
        QTest::addColumn<bool>("systemd");
        QTest::addColumn<int>("recusa");
        QTest::newRow("systemd") << true << 0;
        QTest::newRow("systemd refuses") << true << 1;
        QTest::newRow("cron") << false << 0;
        QTest::newRow("cron refuses") << false << 1;
    }
    void ativacao_linux() {
        QFETCH(bool, systemd);
        QFETCH(int, recusa);
        FakeAgendadorLinux fake;
        fake.responder_systemctl(QStringLiteral("show-environment"), systemd ? 0 : 1);
        // Both tools are made to refuse with different texts. The detail quoted in the dialog
        // therefore shows which one was really used for the row.
        if (recusa) {
            fake.responder_systemctl(QStringLiteral("enable"), 1, "Failed to enable unit: Access denied\n");
            fake.responder_crontab(QStringLiteral("-"), 1, "crontab: your UID isn't in the passwd file.\n");
        }
        auto j = nova_janela();
        j->pagina_agendamento()->_selecionar_perfil_agendamento(_perfil);
        j->pagina_agendamento()->txt_agenda_destino()->setText(caso(QStringLiteral("d")));
        dialogos::RoteiroDialogos roteiro;
        j->pagina_agendamento()->ativar_backup_agendado();
        QCOMPARE(roteiro.pedidos.size(), 1);
        // On success the proof lies in the scheduler: systemd must have been told to enable and
        // start the timer, and with cron the table must hold the backup line. The name after "#"
        // marks that line as the program's own.
        if (!recusa) {
            QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Schedule Activated"));
            QVERIFY(ler(arquivo_config()).contains("\"ativo\": true"));
            if (systemd)
                QVERIFY(fake.chamadas_systemctl().contains(
                    QStringLiteral("--user enable --now TivoreTool_BackupAutomatico.timer")));
            else
                QVERIFY(fake.tabela().contains("--backup-agendado # TivoreTool_BackupAutomatico"));
            return;
        }
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Could not activate"));
        // A reference into the recorded requests, valid as long as no further dialog is added to
        // the list.
        const QString &t = roteiro.pedidos[0].texto;
        QVERIFY2(t.contains(systemd ? QStringLiteral("systemd refused to set up the backup timer.\n\nTechnical "
                                                     "detail: Failed to enable unit: Access denied\n")
                                    : QStringLiteral("cron refused the backup's line in your crontab.\n\nTechnical "
                                                     "detail: crontab: your UID isn't in the passwd file.\n")),
                 qPrintable(t));
        QVERIFY(!t.contains(QStringLiteral("Windows")));
        QVERIFY(!t.contains(QStringLiteral("Administrator")));
        // As on Windows, a refused activation must not leave a record behind.
        QVERIFY(!QFileInfo::exists(arquivo_config()));
    }

    // A registered task whose record could not be saved is taken back.
    void gravacao_falha_desfaz_a_tarefa() {
        FakeSchtasks fake;
        // A file can't be opened for writing where a folder of that name exists, so the save fails
        // while the data folder around it remains usable.
        QDir().mkpath(arquivo_config()); // a folder where the file goes
        auto j = nova_janela();
        j->pagina_agendamento()->_selecionar_perfil_agendamento(_perfil);
        j->pagina_agendamento()->txt_agenda_destino()->setText(caso(QStringLiteral("d")));
        dialogos::RoteiroDialogos roteiro;
        j->pagina_agendamento()->ativar_backup_agendado();
        const auto c = fake.chamadas();
        QCOMPARE(c.size(), 2);
        QCOMPARE(c[0].first(), QStringLiteral("/Create"));
        // The delete has to name the program's own task. "/F" makes schtasks delete without
        // asking, which matters because nobody could answer the question.
        QCOMPARE(c[1], (QStringList{"/Delete", "/TN", "TivoreTool_BackupAutomatico", "/F"}));
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Could not activate"));
        // Compared only up to the technical detail, since what follows is the system's own error
        // text and differs between platforms.
        QVERIFY(roteiro.pedidos[0].texto.startsWith(QStringLiteral(
            "The schedule could not be saved, so the automatic backup was not activated. The scheduled task "
            "was removed again.\n\nTechnical detail: ")));
        QVERIFY(!j->log_area()->toPlainText().contains(QStringLiteral("ACTIVATED")));
        QCOMPARE(j->pagina_agendamento()->lbl_status_agendamento()->text(), QStringLiteral("🔴 Schedule: DEACTIVATED"));
    }

    // No data folder: the window still opens, and both buttons say why nothing was kept.
    void pasta_de_dados_impossivel() {
        // A file with the folder's name keeps the folder from being created.
        gravar(QDir(_pd).filePath(QStringLiteral("RurOzezeVuviv")), "a file in the way");
        FakeSchtasks fake;
        auto j = nova_janela();
        QCOMPARE(j->pagina_agendamento()->lbl_status_agendamento()->text(), QStringLiteral("🔴 Schedule: DEACTIVATED"));
        j->pagina_agendamento()->_selecionar_perfil_agendamento(_perfil);
        j->pagina_agendamento()->txt_agenda_destino()->setText(caso(QStringLiteral("d")));
        dialogos::RoteiroDialogos roteiro;
        j->pagina_agendamento()->ativar_backup_agendado();
        QVERIFY(fake.chamadas().isEmpty());
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Could not activate"));
        QVERIFY(roteiro.pedidos[0].texto.contains(QStringLiteral("data folder")));
        // Deactivating works the other way round: the scheduler is called once even though the
        // result can't be recorded. The user is still told that it failed, because the record
        // could not be updated.
        j->pagina_agendamento()->desativar_backup_agendado();
        QCOMPARE(fake.chamadas().size(), 1);
        QCOMPARE(roteiro.pedidos.size(), 2);
        QCOMPARE(roteiro.pedidos[1].titulo, QStringLiteral("Could not deactivate"));
        // The final full stop belongs to the log line of a successful deactivation, so its absence
        // shows that no success was logged.
        QVERIFY(!j->log_area()->toPlainText().contains(QStringLiteral("DEACTIVATED.")));
        QVERIFY(!QApplication::overrideCursor());
    }

    // Deactivating changes only "ativo" and leaves the other keys where they are, even one it
    // doesn't know, such as "x". With no record, or one that can't be parsed, it writes a new one
    // that holds only "ativo".
    void desativar_data() {
        QTest::addColumn<QByteArray>("antes"); // "-": no file
        QTest::addColumn<QByteArray>("depois");
        QTest::newRow("no file") << QByteArray("-") << QByteArray("{\r\n  \"ativo\": false\r\n}");
        QTest::newRow("keeps every other key")
            << QByteArray("{\"perfil_origem\": \"/p\", \"ativo\": true, \"modo\": \"semanal\", \"x\": 1}")
            << QByteArray("{\r\n  \"perfil_origem\": \"/p\",\r\n  \"ativo\": false,\r\n  \"modo\": \"semanal\",\r\n  "
                          "\"x\": 1\r\n}");
        QTest::newRow("unreadable file") << QByteArray("{bad") << QByteArray("{\r\n  \"ativo\": false\r\n}");
    }
    // The delete fails in each row, yet the result is a success. After a failed delete the program
    // asks whether the task exists, and a task that isn't there needs no deleting.
    void desativar() {
        QFETCH(QByteArray, antes);
        QFETCH(QByteArray, depois);
        FakeSchtasks fake;
        fake.responder(QStringLiteral("delete"), 1, {}, "ERROR: The system cannot find the file specified.\n");
        fake.responder(QStringLiteral("query"), 1); // no such task: counts as deleted
        // The marker "-" leaves the file out altogether, which is a different case from an empty
        // or damaged file.
        if (antes != "-")
            gravar(arquivo_config(), antes);
        auto j = nova_janela();
        dialogos::RoteiroDialogos roteiro;
        j->pagina_agendamento()->desativar_backup_agendado();
        QCOMPARE(ler(arquivo_config()), depois);
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Schedule Deactivated"));
        QCOMPARE(roteiro.pedidos[0].texto, QStringLiteral("The automatic backup has been deactivated."));
        QVERIFY(j->log_area()->toPlainText().contains(QStringLiteral("[SCHEDULE] Automatic backup DEACTIVATED.")));
        QCOMPARE(j->pagina_agendamento()->lbl_status_agendamento()->text(), QStringLiteral("🔴 Schedule: DEACTIVATED"));
    }

    // The notice's "ℹ️" is an emoji presentation sequence: it comes from the colour emoji face,
    // not as the plain letter the text face also has.
    void aviso_com_emoji_em_cores() {
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
            QSKIP("the colour emoji font is not installed");
        // aplicar_aparencia() works on the application as a whole, so the font and palette are
        // saved first to keep this test from changing those that run later.
        const QFont fonte = QApplication::font();
        const QPalette paleta = QApplication::palette();
        aplicar_aparencia(*qApp);
        // Restoring in a destructor covers each way out, including a failed check that returns
        // early. The object is declared before the window, so the window is destroyed first and
        // the old font and palette come back afterwards.
        struct Restaurar {
            QFont f;
            QPalette p;
            ~Restaurar() {
                QApplication::setFont(f);
                QApplication::setPalette(p);
            }
        } restaurar{fonte, paleta};
        FakeSchtasks fake;
        auto j = nova_janela();
        QLabel *aviso = nullptr;
        // Finds the notice by its wording among all the labels of the window.
        for (QLabel *l : j->findChildren<QLabel *>())
            if (l->text().contains(QStringLiteral("If the computer is asleep")))
                aviso = l;
        QVERIFY(aviso);
        QCOMPARE(aviso->textFormat(), Qt::RichText);
        // The sign as the notice draws it, on white with black text so that only the emoji has colour.
        QLabel sinal;
        sinal.setTextFormat(aviso->textFormat());
        // Cuts the text just before the first words and keeps what stands in front of them,
        // including any markup there, so the sign is drawn with the notice's own formatting.
        sinal.setText(aviso->text().left(aviso->text().indexOf(QStringLiteral(" If the computer"))));
        sinal.setStyleSheet(QStringLiteral("QLabel { background: white; color: black; font-size: 40px; }"));
        sinal.resize(120, 80);
        // grab() renders the label into an image without showing it on the screen.
        const QImage img = sinal.grab().toImage();
        // Black text on white, with its smoothed edges, gives greys, whose saturation is 0. Only
        // pixels above 120 on the scale up to 255 are counted, and more than 20 are required so
        // that a few stray ones are not enough.
        int coloridos = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                coloridos += QColor(img.pixel(x, y)).hsvSaturation() > 120;
        QVERIFY2(coloridos > 20, qPrintable(QStringLiteral("%1 coloured pixels").arg(coloridos)));
    }

    // No task scheduler on this system (Linux without TIVORE_SCHTASKS): no task exists, so the
    // schedule is switched off and confirmed.
    void desativar_sem_agendador() {
        // Kept so that the variable can be put back before the first check: a failed check returns
        // at once, and later tests would then find it unset.
        const QByteArray antes = qgetenv("TIVORE_SCHTASKS");
        qunsetenv("TIVORE_SCHTASKS");
        gravar(arquivo_config(), "{\"ativo\": true, \"modo\": \"semanal\"}");
        auto j = nova_janela();
        dialogos::RoteiroDialogos roteiro;
        j->pagina_agendamento()->desativar_backup_agendado();
        if (!antes.isEmpty())
            qputenv("TIVORE_SCHTASKS", antes);
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Schedule Deactivated"));
        // The mode survives and only "ativo" changes. The one-line input comes back indented with
        // CRLF, which shows that the file was written again.
        QCOMPARE(ler(arquivo_config()), QByteArray("{\r\n  \"ativo\": false,\r\n  \"modo\": \"semanal\"\r\n}"));
        QCOMPARE(j->pagina_agendamento()->lbl_status_agendamento()->text(), QStringLiteral("🔴 Schedule: DEACTIVATED"));
    }

    // The counterpart of desativar(): the delete fails in the same way, but the query finds the
    // task. The schedule is thus still running, and both the record and the status line have to go
    // on saying so.
    void desativacao_recusada_mantem_ativo() {
        FakeSchtasks fake;
        fake.responder(QStringLiteral("delete"), 1, {}, "ERROR: Access is denied.\n");
        fake.responder(QStringLiteral("query"), 0); // the task is still there
        const QByteArray ativo =
            "{\"ativo\": true, \"modo\": \"semanal\", \"dia_semana\": \"Monday\", \"hora\": 3, \"minuto\": 0}";
        gravar(arquivo_config(), ativo);
        auto j = nova_janela();
        dialogos::RoteiroDialogos roteiro;
        j->pagina_agendamento()->desativar_backup_agendado();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Could not deactivate"));
        QCOMPARE(roteiro.pedidos[0].texto, QStringLiteral("Technical detail: ERROR: Access is denied.\n"));
        // Equal bytes, still on one line, mean that the record was not touched. Writing "ativo":
        // false before the delete succeeded would break this.
        QCOMPARE(ler(arquivo_config()), ativo);
        QCOMPARE(j->pagina_agendamento()->lbl_status_agendamento()->text(),
                 QStringLiteral("🟢 Schedule: ACTIVE — every Monday at 03:00."));
        QVERIFY(!QApplication::overrideCursor());
    }
};

// Gives these tests a program of their own, separate from the page's tests, so the two share no
// process-wide state such as environment variables or override cursors.
QTEST_MAIN(TstAtivacaoAgendamento)
#include "tst_ativacao_agendamento.moc"
