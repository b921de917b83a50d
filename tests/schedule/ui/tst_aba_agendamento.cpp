// The Automatic Backup sub-tab: its fields and mode rules, the loading of the
// saved schedule, the status line, the source profile button and menu (ACTIVATE and
// DEACTIVATE: tst_ativacao_agendamento).
#include "base/ui/area_log.h"
#include "schedule/ui/fixture_aba_agendamento.h"
#include "search/ui/pagina_busca.h"

// Each test builds its own window and drives the page through its public widgets and slots.
// Whatever the page reads while it is built, such as the saved record or the fake scheduler, has
// to be in place before nova_janela() is called.
class TstAbaAgendamento : public FixtureAbaAgendamento {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so rows of the
    // same test don't see one another's saved record.
    void init() { preparar(); }
    void cleanup() { limpar(); }

    // With no saved record the page has to show its defaults: weekly on Monday at 03:00, an
    // interval of 2 days and today's date. Only the weekly group may be enabled, since the checked
    // mode decides which fields can be edited.
    void estado_inicial_sem_arquivo() {
        // Declared before the window so that it is destroyed after it; the page can reach the fake
        // for as long as it lives.
        FakeSchtasks fake;
        auto j = nova_janela();
        QCOMPARE(j->pagina_agendamento()->btn_agenda_perfil()->text(), QStringLiteral("Click to choose a profile..."));
        QVERIFY(j->pagina_agendamento()->perfil_agenda_selecionado().isEmpty());
        QCOMPARE(j->pagina_agendamento()->txt_agenda_destino()->text(), QString());
        QCOMPARE(j->pagina_agendamento()->txt_agenda_destino()->placeholderText(),
                 QStringLiteral("Folder where the backups will be saved..."));
        QCOMPARE(j->pagina_agendamento()->txt_agenda_nome()->text(), QStringLiteral("Backup_Thunderbird"));
        QCOMPARE(marcados(*j), QStringLiteral("W"));
        QCOMPARE(habilitados(*j), QStringLiteral("W"));
        QCOMPARE(j->pagina_agendamento()->combo_agenda_dia()->count(), 7);
        QCOMPARE(j->pagina_agendamento()->combo_agenda_dia()->itemText(0), QStringLiteral("Monday"));
        QCOMPARE(j->pagina_agendamento()->combo_agenda_dia()->itemText(6), QStringLiteral("Sunday"));
        QCOMPARE(j->pagina_agendamento()->combo_agenda_dia()->currentText(), QStringLiteral("Monday"));
        QCOMPARE(j->pagina_agendamento()->spin_agenda_hora()->text(), QStringLiteral("03"));
        QCOMPARE(j->pagina_agendamento()->spin_agenda_minuto()->text(), QStringLiteral("00"));
        QCOMPARE(j->pagina_agendamento()->date_agenda_especifica()->date(), QDate::currentDate());
        QCOMPARE(j->pagina_agendamento()->date_agenda_especifica()->displayFormat(), QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(j->pagina_agendamento()->spin_agenda_especifica_hora()->text(), QStringLiteral("00"));
        QCOMPARE(j->pagina_agendamento()->spin_agenda_intervalo_dias()->value(), 2);
        QCOMPARE(j->pagina_agendamento()->spin_agenda_intervalo_hora()->text(), QStringLiteral("03"));
        QCOMPARE(j->pagina_agendamento()->lbl_status_agendamento()->text(), QStringLiteral("🔴 Schedule: DEACTIVATED"));
        QCOMPARE(j->pagina_agendamento()->lbl_status_agendamento()->styleSheet(),
                 QStringLiteral("color: #922b21; font-weight: bold; padding-top: 6px;"));
        // This is the same word that the saved record holds under "modo", so a change here also
        // affects records already written.
        QCOMPARE(j->pagina_agendamento()->_modo_agendamento_atual(), QStringLiteral("semanal"));
        QVERIFY(j->pagina_agendamento()->btn_ativar_agendamento()->isEnabled());
        QVERIFY(j->pagina_agendamento()->btn_desativar_agendamento()->isEnabled());
    }

    // The three check boxes act as one choice that can't be empty. Checking one clears the others
    // and moves the enabled state to its own fields; unchecking the current one returns to weekly,
    // which is also why weekly itself can't be cleared.
    void alternancia_dos_modos() {
        auto j = nova_janela();
        j->pagina_agendamento()->chk_agenda_semanal()->click(); // cannot be unchecked by clicking it
        QCOMPARE(marcados(*j), QStringLiteral("W"));
        QCOMPARE(habilitados(*j), QStringLiteral("W"));

        // A value other than the default 03, so that the check for "07" further down proves the
        // field was kept while other modes were active, not reset.
        j->pagina_agendamento()->spin_agenda_hora()->setValue(7);
        j->pagina_agendamento()->chk_agenda_data_especifica()->click();
        QCOMPARE(marcados(*j), QStringLiteral("D"));
        QCOMPARE(habilitados(*j), QStringLiteral("D"));
        QCOMPARE(j->pagina_agendamento()->_modo_agendamento_atual(), QStringLiteral("data_especifica"));

        j->pagina_agendamento()->chk_agenda_a_cada_dias()->click();
        QCOMPARE(marcados(*j), QStringLiteral("N"));
        QCOMPARE(habilitados(*j), QStringLiteral("N"));
        QCOMPARE(j->pagina_agendamento()->_modo_agendamento_atual(), QStringLiteral("a_cada_n_dias"));

        j->pagina_agendamento()->chk_agenda_a_cada_dias()->click(); // unchecking falls back to weekly
        QCOMPARE(marcados(*j), QStringLiteral("W"));
        QCOMPARE(habilitados(*j), QStringLiteral("W"));
        QCOMPARE(j->pagina_agendamento()->spin_agenda_hora()->text(), QStringLiteral("07")); // disabling kept the value

        // The second click unchecks the date mode again, which shows that the fallback to weekly
        // is not special to the interval mode.
        j->pagina_agendamento()->chk_agenda_data_especifica()->click();
        j->pagina_agendamento()->chk_agenda_data_especifica()->click();
        QCOMPARE(marcados(*j), QStringLiteral("W"));
    }

    // Hours and minutes wrap around, and each field does so alone. The interval in days stops at
    // its limits instead, and its text has no leading zero.
    void campos_de_hora_com_zero() {
        auto j = nova_janela();
        j->pagina_agendamento()->spin_agenda_hora()->setValue(23);
        j->pagina_agendamento()->spin_agenda_hora()->stepBy(1);
        QCOMPARE(j->pagina_agendamento()->spin_agenda_hora()->text(), QStringLiteral("00"));
        j->pagina_agendamento()->spin_agenda_minuto()->setValue(59);
        // 59 plus 1 gives 0 without a carry: the hour, left at 0 by the step from 23, must still
        // be 0 and not 1.
        j->pagina_agendamento()->spin_agenda_minuto()->stepBy(1);
        QCOMPARE(j->pagina_agendamento()->spin_agenda_minuto()->value(), 0);
        QCOMPARE(j->pagina_agendamento()->spin_agenda_hora()->value(), 0);
        // Types a single digit as a user would. interpretText() makes the spin box take the typed
        // text at once, without waiting for the focus to leave, and the display is then padded
        // from "7" to "07".
        j->pagina_agendamento()->spin_agenda_minuto()->clear();
        QTest::keyClicks(j->pagina_agendamento()->spin_agenda_minuto(), QStringLiteral("7"));
        j->pagina_agendamento()->spin_agenda_minuto()->interpretText();
        QCOMPARE(j->pagina_agendamento()->spin_agenda_minuto()->value(), 7);
        QCOMPARE(j->pagina_agendamento()->spin_agenda_minuto()->text(), QStringLiteral("07"));
        // 365 and 1 are the two ends of the range; one step beyond either must leave the value
        // where it is.
        j->pagina_agendamento()->spin_agenda_intervalo_dias()->setValue(365);
        j->pagina_agendamento()->spin_agenda_intervalo_dias()->stepBy(1);
        QCOMPARE(j->pagina_agendamento()->spin_agenda_intervalo_dias()->value(), 365);
        j->pagina_agendamento()->spin_agenda_intervalo_dias()->setValue(1);
        j->pagina_agendamento()->spin_agenda_intervalo_dias()->stepBy(-1);
        QCOMPARE(j->pagina_agendamento()->spin_agenda_intervalo_dias()->value(), 1);
        QCOMPARE(j->pagina_agendamento()->spin_agenda_intervalo_dias()->text(), QStringLiteral("1"));
    }

    // Each row is a record as it might lie on disk, good or damaged. The status is built from the
    // record itself while the fields fall back to usable values, so the two may differ, as in the
    // row without a date.
    void carregar_registro_salvo_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("modo");    // checked boxes
        QTest::addColumn<QString>("valores"); // the mode's shown values
        QTest::addColumn<QString>("status");
        // Taken once here because the row with an impossible date expects the date field to stay
        // on today.
        const QString hoje = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        QTest::newRow("every N days, active")
            << QByteArray("{\"perfil_origem\": \"C:\\\\P\", \"pasta_destino\": \"D:\\\\B\", \"nome_base\": \"Mine\", "
                          "\"ativo\": "
                          "true, \"modo\": \"a_cada_n_dias\", \"intervalo_dias\": 7, \"inicio\": \"01/02/2025\", "
                          "\"hora\": 22, "
                          "\"minuto\": 5}")
            << "N"
            << "7 22:05"
            << "🟢 Schedule: ACTIVE — every 7 day(s), at 22:05 (starting 01/02/2025).";
        QTest::newRow("one date, active")
            << QByteArray(
                   "{\"ativo\": true, \"modo\": \"data_especifica\", \"data_especifica\": \"2025-03-14\", \"hora\": 9, "
                   "\"minuto\": 30}")
            << "D"
            << "14/03/2025 09:30"
            << "🟢 Schedule: ACTIVE — on 2025-03-14 at 09:30 (one time only).";
        // With no date to show, the fields fall back to weekly but still take the record's 09:30.
        // The status keeps describing the stored mode and puts "?" where the date would be.
        QTest::newRow("one date without a date loads weekly")
            << QByteArray("{\"ativo\": true, \"modo\": \"data_especifica\", \"hora\": 9, \"minuto\": 30}") << "W"
            << "Monday 09:30"
            << "🟢 Schedule: ACTIVE — on ? at 09:30 (one time only).";
        // February 30 doesn't exist, so the date can't be parsed. Unlike a missing date this keeps
        // the date mode, and the valid time 01:02 is still applied.
        QTest::newRow("unreadable date keeps today")
            << QByteArray(
                   "{\"modo\": \"data_especifica\", \"data_especifica\": \"2025-02-30\", \"hora\": 1, \"minuto\": 2}")
            << "D" << hoje + " 01:02"
            << "🔴 Schedule: DEACTIVATED";
        QTest::newRow("weekly, deactivated") << QByteArray("{\"ativo\": false, \"modo\": \"semanal\", \"dia_semana\": "
                                                           "\"Friday\", \"hora\": 18, \"minuto\": 45}")
                                             << "W"
                                             << "Friday 18:45"
                                             << "🔴 Schedule: DEACTIVATED";
        // The hour and minute are taken together or not at all: with the minute missing, the
        // stored 18 is dropped too and the time stays at 03:00. The unknown weekday leaves Monday
        // selected.
        QTest::newRow("unknown weekday, minute missing")
            << QByteArray("{\"modo\": \"semanal\", \"dia_semana\": \"Funday\", \"hora\": 18}") << "W"
            << "Monday 03:00"
            << "🔴 Schedule: DEACTIVATED";
        // 500 lies above the upper limit and becomes 365. The record has no time, so 03:00
        // remains.
        QTest::newRow("interval clamped") << QByteArray("{\"modo\": \"a_cada_n_dias\", \"intervalo_dias\": 500}") << "N"
                                          << "365 03:00"
                                          << "🔴 Schedule: DEACTIVATED";
        // A number written as text is accepted when it can be read as one; the next row shows that
        // any other text leaves the default of 2.
        QTest::newRow("interval as text")
            << QByteArray("{\"modo\": \"a_cada_n_dias\", \"intervalo_dias\": \"12\"}") << "N"
            << "12 03:00"
            << "🔴 Schedule: DEACTIVATED";
        QTest::newRow("interval unreadable")
            << QByteArray("{\"modo\": \"a_cada_n_dias\", \"intervalo_dias\": \"many\"}") << "N"
            << "2 03:00"
            << "🔴 Schedule: DEACTIVATED";
        // The JSON stops in the middle, so nothing can be taken from it and the page opens as if
        // there were no record.
        QTest::newRow("broken file") << QByteArray("{\"modo\": ") << "W"
                                     << "Monday 03:00"
                                     << "🔴 Schedule: DEACTIVATED";
    }
    // The record is written before the window exists because the page loads it while it is being
    // built. The same letter is expected from marcados() and habilitados(), which ties the enabled
    // fields to the checked mode.
    void carregar_registro_salvo() {
        QFETCH(QByteArray, json);
        QFETCH(QString, modo);
        QFETCH(QString, valores);
        QFETCH(QString, status);
        gravar(arquivo_config(), json);
        auto j = nova_janela();
        QCOMPARE(marcados(*j), modo);
        QCOMPARE(habilitados(*j), modo);
        // Reads only the fields of the expected mode, in the order used by the "valores" column:
        // day count, date or weekday first, then hour and minute.
        QString mostrado;
        if (modo == QLatin1String("N"))
            mostrado = j->pagina_agendamento()->spin_agenda_intervalo_dias()->text() + QLatin1Char(' ') +
                       j->pagina_agendamento()->spin_agenda_intervalo_hora()->text() + QLatin1Char(':') +
                       j->pagina_agendamento()->spin_agenda_intervalo_minuto()->text();
        else if (modo == QLatin1String("D"))
            mostrado = j->pagina_agendamento()->date_agenda_especifica()->text() + QLatin1Char(' ') +
                       j->pagina_agendamento()->spin_agenda_especifica_hora()->text() + QLatin1Char(':') +
                       j->pagina_agendamento()->spin_agenda_especifica_minuto()->text();
        else
            mostrado = j->pagina_agendamento()->combo_agenda_dia()->currentText() + QLatin1Char(' ') +
                       j->pagina_agendamento()->spin_agenda_hora()->text() + QLatin1Char(':') +
                       j->pagina_agendamento()->spin_agenda_minuto()->text();
        QCOMPARE(mostrado, valores);
        QCOMPARE(j->pagina_agendamento()->lbl_status_agendamento()->text(), status);
        // Only a row that stores a source profile has the other text fields as well. The four
        // backslashes in the C++ literal are two in the JSON and one in the loaded path, hence
        // "C:\P".
        if (json.contains("perfil_origem")) {
            QCOMPARE(j->pagina_agendamento()->perfil_agenda_selecionado(), QStringLiteral("C:\\P"));
            QCOMPARE(j->pagina_agendamento()->btn_agenda_perfil()->text(), QStringLiteral("C:\\P"));
            QCOMPARE(j->pagina_agendamento()->txt_agenda_destino()->text(), QStringLiteral("D:\\B"));
            QCOMPARE(j->pagina_agendamento()->txt_agenda_nome()->text(), QStringLiteral("Mine"));
        }
    }

    void atalho_abre_a_sub_aba() {
        auto j = nova_janela();
        // Moves both tab levels elsewhere first, so that the shortcut has to switch the outer tab
        // as well as the sub-tab.
        j->tabs()->setCurrentIndex(0);
        j->subtabs_extras()->setCurrentIndex(j->subtabs_extras()->count() - 1);
        j->pagina_agendamento()->_abrir_aba_backup_automatico();
        QCOMPARE(j->tabs()->currentIndex(), j->indice_aba_funcoes_extras());
        QCOMPARE(j->subtabs_extras()->currentIndex(), j->indice_subaba_agendamento());
        QCOMPARE(j->subtabs_extras()->tabText(j->indice_subaba_agendamento()), QStringLiteral("📅 Automatic Backup"));
    }

    // 70 is the longest path shown whole and 71 the first one shortened, so the two rows hold the
    // limit from both sides.
    void texto_do_botao_de_perfil_data() {
        QTest::addColumn<int>("tamanho");
        QTest::newRow("70 characters") << 70;
        QTest::newRow("71 characters") << 71;
        QTest::newRow("short") << 5;
    }
    // Only the button's text is shortened. The selected path and the tooltip have to keep the full
    // path, since the selection is what the schedule will use.
    void texto_do_botao_de_perfil() {
        QFETCH(int, tamanho);
        auto j = nova_janela();
        QString caminho;
        // Cycles through the alphabet instead of repeating one letter, so a shortened text cut at
        // the wrong end or by the wrong amount won't match.
        for (int i = 0; i < tamanho; ++i)
            caminho += QChar(u'a' + i % 26);
        j->pagina_agendamento()->_selecionar_perfil_agendamento(caminho);
        QCOMPARE(j->pagina_agendamento()->perfil_agenda_selecionado(), caminho);
        QCOMPARE(j->pagina_agendamento()->btn_agenda_perfil()->toolTip(), caminho);
        // For 71 characters the text is three dots and the last 67 characters, 70 in total. The
        // end is kept because that is where paths under the same parent differ.
        QCOMPARE(j->pagina_agendamento()->btn_agenda_perfil()->text(),
                 tamanho > 70 ? QStringLiteral("...") + caminho.right(67) : caminho);
        QVERIFY(j->pagina_agendamento()->btn_agenda_perfil()->text().size() <= 70);
    }

    // Fixes the order in which a source is picked: a choice already made in the page, then the
    // source in the saved record, then the first table row. The table is filled by hand, with the
    // path in column 1 and the date in column 3, so no scan is needed.
    void preselecao_do_perfil() {
        auto j = nova_janela();
        QVERIFY(j->pagina_busca()->table_profiles());
        j->pagina_busca()->table_profiles()->setRowCount(2);
        j->pagina_busca()->table_profiles()->setItem(0, 1, new QTableWidgetItem(QStringLiteral("/row0")));
        j->pagina_busca()->table_profiles()->setItem(1, 1, new QTableWidgetItem(QStringLiteral("/row1")));
        // Row 1 is given the later date on purpose: the preselection goes by position, although
        // the menu sorts by date.
        j->pagina_busca()->table_profiles()->setItem(0, 3, new QTableWidgetItem(QStringLiteral("01/01/2020 10:00:00")));
        j->pagina_busca()->table_profiles()->setItem(1, 3, new QTableWidgetItem(QStringLiteral("01/01/2025 10:00:00")));
        j->pagina_agendamento()->_atualizar_combo_perfis_agendamento();
        QCOMPARE(j->pagina_agendamento()->perfil_agenda_selecionado(),
                 QStringLiteral("/row0")); // row 0, not the newest
        j->pagina_agendamento()->_selecionar_perfil_agendamento(QStringLiteral("/picked"));
        // The record changes while the window is open. The refresh must not let it replace
        // "/picked", even though a saved source would win if nothing were chosen.
        gravar(arquivo_config(), "{\"perfil_origem\": \"/saved\"}");
        j->pagina_agendamento()->_atualizar_combo_perfis_agendamento();
        QCOMPARE(j->pagina_agendamento()->perfil_agenda_selecionado(),
                 QStringLiteral("/picked")); // a choice is never replaced

        auto k = nova_janela(); // the saved source is loaded with the page
        QCOMPARE(k->pagina_agendamento()->perfil_agenda_selecionado(), QStringLiteral("/saved"));
        // An empty path clears the selection made while loading, which brings the page back to the
        // state in which the refresh looks for a source.
        k->pagina_agendamento()->_selecionar_perfil_agendamento(QString()); // no choice any more
        k->pagina_busca()->table_profiles()->setRowCount(1);
        k->pagina_busca()->table_profiles()->setItem(0, 1, new QTableWidgetItem(QStringLiteral("/row0")));
        k->pagina_agendamento()->_atualizar_combo_perfis_agendamento();
        QCOMPARE(k->pagina_agendamento()->perfil_agenda_selecionado(),
                 QStringLiteral("/saved")); // saved wins over row 0, even if gone
    }

    // The menu lists the newest profiles first. Equal dates keep the order of the table, and rows
    // whose date is missing or unreadable go to the end, also in table order. With the dates
    // below, rows 1 and 3 lead, row 0 follows, and rows 2 and 4 close the list.
    void menu_de_perfis() {
        auto j = nova_janela();
        const QStringList caminhos{"/a", "/b & c", "/c", "/d", "/e"};
        const QStringList datas{"01/01/2020 10:00:00", "05/06/2024 08:00:00", "", "05/06/2024 08:00:00", "not a date"};
        j->pagina_busca()->table_profiles()->setRowCount(6);
        for (int i = 0; i < 5; ++i) {
            j->pagina_busca()->table_profiles()->setItem(i, 1, new QTableWidgetItem(caminhos[i]));
            // Row 2 gets no date cell at all, not an empty one, so the page has to cope with a
            // null item there.
            if (i != 2)
                j->pagina_busca()->table_profiles()->setItem(i, 3, new QTableWidgetItem(datas[i]));
        }
        // Row 5 has no path cell and is left out.
        QStringList vistos;
        QPoint onde;
        // Stands in for showing the menu, which would otherwise wait for a user. It records what
        // the menu offers and where it would open, and the action it returns counts as the user's
        // choice.
        agendamento_ui::set_executor_menu_para_testes([&](QMenu &m, const QPoint &p) -> QAction * {
            onde = p;
            // The path is read from the action's data, not from its text, because in a menu text
            // "&" marks a shortcut letter and "/b & c" contains one.
            for (QAction *a : m.actions())
                vistos << a->data().toString();
            // The second entry is "/d" after sorting but "/b & c" in the table, so the check on
            // the selection also proves that the choice follows the menu's order.
            return m.actions().at(1);
        });
        j->pagina_agendamento()->_mostrar_menu_perfis_agendamento();
        QCOMPARE(vistos, (QStringList{"/b & c", "/d", "/a", "/c", "/e"}));
        QCOMPARE(j->pagina_agendamento()->perfil_agenda_selecionado(), QStringLiteral("/d"));
        // The menu opens at the button's lower left corner, given in screen coordinates.
        QCOMPARE(onde, j->pagina_agendamento()->btn_agenda_perfil()->mapToGlobal(
                           QPoint(0, j->pagina_agendamento()->btn_agenda_perfil()->height())));

        // Closing the menu without a choice keeps the previous one.
        agendamento_ui::set_executor_menu_para_testes([](QMenu &, const QPoint &) -> QAction * { return nullptr; });
        j->pagina_agendamento()->_mostrar_menu_perfis_agendamento();
        QCOMPARE(j->pagina_agendamento()->perfil_agenda_selecionado(), QStringLiteral("/d"));
    }

    // With no profiles the menu must still open and say what to do. Its only entry is disabled
    // and, even when returned as the choice, must not end up as the selected path.
    void menu_vazio_tem_so_o_aviso() {
        auto j = nova_janela();
        j->pagina_busca()->table_profiles()->setRowCount(0);
        QStringList textos;
        bool habilitada = true;
        agendamento_ui::set_executor_menu_para_testes([&](QMenu &m, const QPoint &) -> QAction * {
            for (QAction *a : m.actions()) {
                textos << a->text();
                habilitada = a->isEnabled();
            }
            // value(0) gives a null action for an empty list where at(0) would assert, so a menu
            // without entries fails in the comparison below instead of stopping the program.
            return m.actions().value(0);
        });
        j->pagina_agendamento()->_mostrar_menu_perfis_agendamento();
        QCOMPARE(textos, QStringList{"No profile found -- use 'Select manually' next to it"});
        QVERIFY(!habilitada);
        QVERIFY(j->pagina_agendamento()->perfil_agenda_selecionado().isEmpty());
    }

    // The button runs a whole-computer scan first, then shows the menu.
    void botao_busca_e_mostra_o_menu() {
        auto j = nova_janela();
        bool mostrou = false;
        agendamento_ui::set_executor_menu_para_testes([&](QMenu &, const QPoint &) -> QAction * {
            mostrou = true;
            return nullptr;
        });
        // The scan runs in a worker, so click() returns while it may still be going on. The
        // button's state and text are copied at once, because the wait below processes events and
        // lets the end of the scan restore them.
        j->pagina_agendamento()->btn_agenda_perfil()->click();
        const bool desabilitado = !j->pagina_agendamento()->btn_agenda_perfil()->isEnabled();
        const QString texto = j->pagina_agendamento()->btn_agenda_perfil()->text();
        QVERIFY(j->pagina_agendamento()->agenda_prof_worker());
        // Runs the event loop for up to 20 seconds, since the scan's result can only reach the
        // page through it. The menu function sets the flag, so this also shows that the menu comes
        // after the scan.
        QTRY_VERIFY_WITH_TIMEOUT(mostrou, 20000);
        if (desabilitado) // the scan may end before the first look
            QCOMPARE(texto, QStringLiteral("🔎 Searching for profiles on all drives..."));
        QVERIFY(j->pagina_agendamento()->btn_agenda_perfil()->isEnabled());
        QCOMPARE(j->pagina_agendamento()->btn_agenda_perfil()->text(), QStringLiteral("Click to choose a profile..."));
        QVERIFY(j->log_area()->toPlainText().contains(
            QStringLiteral("Searching for ALL Thunderbird profiles on all drives")));
        // No override cursor may be left: each wait cursor set for the scan needs its own restore,
        // or the whole program would keep showing it.
        QVERIFY(!QApplication::overrideCursor());
    }

    // The menu's scan ending while the Find Emails whole-computer scan still runs leaves that scan's state alone:
    // its button stays disabled (no second scan over it) and its wait cursor stays up.
    void fim_da_busca_nao_mexe_na_busca_ampliada() {
        auto j = nova_janela();
        agendamento_ui::set_executor_menu_para_testes([](QMenu &, const QPoint &) -> QAction * { return nullptr; });
        j->pagina_busca()->btn_expand_search()->setEnabled(false); // as the running whole-computer scan left it
        // Override cursors form a stack. With two pushed, the slot has to pop exactly one; popping
        // both would remove the cursor of the scan that is still running.
        QApplication::setOverrideCursor(Qt::WaitCursor);           // that scan's wait cursor
        QApplication::setOverrideCursor(Qt::WaitCursor);           // this menu's own scan
        j->pagina_agendamento()->_on_busca_completa_perfis_agendamento({});
        // Both results are copied before the cleanup loop, and the loop runs before the checks: a
        // failed QVERIFY returns at once and would leave the cursor set for the tests that follow.
        const bool botao_ficou_desabilitado = !j->pagina_busca()->btn_expand_search()->isEnabled();
        const bool cursor_ficou = QApplication::overrideCursor() != nullptr;
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        QVERIFY(botao_ficou_desabilitado);
        QVERIFY(cursor_ficou);
        QVERIFY(j->pagina_agendamento()->btn_agenda_perfil()->isEnabled());
    }

    // A profile the scan finds is added to the table, preselected when nothing was chosen, and offered in the menu.
    void perfil_achado_pela_busca_entra_no_menu() {
        const QString unidade = caso(QStringLiteral("drive"));
        const QString achado = QDir(unidade).filePath(QStringLiteral("old/Profiles/x.default"));
        gravar(QDir(achado).filePath(QStringLiteral("prefs.js")), "user_pref(\"a\", 1);\n");
        QDir().mkpath(QDir(achado).filePath(QStringLiteral("Mail")));
        const QByteArray antes = qgetenv("TIVORE_DRIVE_ROOTS");
        // Limits the scan to one folder, so that the expected list can be exactly one profile
        // whatever the computer holds. It has to be set before the scan starts.
        qputenv("TIVORE_DRIVE_ROOTS", unidade.toUtf8());
        auto j = nova_janela();
        QStringList oferecidos;
        agendamento_ui::set_executor_menu_para_testes([&](QMenu &m, const QPoint &) -> QAction * {
            // Paths are brought to forward slashes on both sides, because on Windows the page may
            // hold them with backslashes.
            for (QAction *a : m.actions())
                oferecidos << QDir::fromNativeSeparators(a->data().toString());
            return nullptr;
        });
        j->pagina_agendamento()->abrir_menu_perfis_agendamento();
        QTRY_VERIFY_WITH_TIMEOUT(!oferecidos.isEmpty(), 20000);
        qputenv("TIVORE_DRIVE_ROOTS", antes);
        QCOMPARE(oferecidos, QStringList{QDir::fromNativeSeparators(achado)});
        // The menu function returned no action, so this selection can only come from the
        // preselection made after the scan.
        QCOMPARE(QDir::fromNativeSeparators(j->pagina_agendamento()->perfil_agenda_selecionado()),
                 QDir::fromNativeSeparators(achado));
        QCOMPARE(j->pagina_agendamento()->btn_agenda_perfil()->toolTip(),
                 j->pagina_agendamento()->perfil_agenda_selecionado());
    }

    // The four answers are used up in order by the four browse calls, and pedidos keeps the
    // matching requests under the same indexes: 0 and 1 for the destination, 2 and 3 for the
    // profile.
    void escolha_das_pastas() {
        auto j = nova_janela();
        const QString existente = caso(QStringLiteral("existing"));
        QDir().mkpath(existente);
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(dialogos::Resposta::pasta(QStringLiteral("/chosen/dest")));
        roteiro.responder(dialogos::Resposta::esc());
        roteiro.responder(dialogos::Resposta::pasta(QStringLiteral("/chosen/profile")));
        roteiro.responder(dialogos::Resposta::esc());
        // The spaces around the path must be trimmed before the folder is looked up; with them it
        // would not be found and the dialog would start in the default folder.
        j->pagina_agendamento()->txt_agenda_destino()->setText(QStringLiteral("  ") + existente + QStringLiteral(" "));
        j->pagina_agendamento()->browse_agenda_destino();
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Select Destination for Automatic Backups"));
        QCOMPARE(roteiro.pedidos.at(0).caminho, existente);
        QCOMPARE(j->pagina_agendamento()->txt_agenda_destino()->text(), QStringLiteral("/chosen/dest"));
        j->pagina_agendamento()
            ->browse_agenda_destino(); // the typed folder does not exist: default start folder; cancel keeps the text
        QCOMPARE(roteiro.pedidos.at(1).caminho, PASTA_PADRAO_SALVAR());
        QCOMPARE(j->pagina_agendamento()->txt_agenda_destino()->text(), QStringLiteral("/chosen/dest"));
        j->pagina_agendamento()->browse_agenda_perfil_manual();
        QCOMPARE(roteiro.pedidos.at(2).titulo, QStringLiteral("Select Thunderbird Profile Folder"));
        QCOMPARE(j->pagina_agendamento()->perfil_agenda_selecionado(), QStringLiteral("/chosen/profile"));
        // The last answer is a cancel, which must leave the earlier profile selected and not clear
        // it.
        j->pagina_agendamento()->browse_agenda_perfil_manual();
        QCOMPARE(j->pagina_agendamento()->perfil_agenda_selecionado(), QStringLiteral("/chosen/profile"));
    }

    // ---- ACTIVATE / DEACTIVATE ----
};

// The class is declared in this .cpp file, so the moc file included below has to be part of the
// same translation unit.
QTEST_MAIN(TstAbaAgendamento)
#include "tst_aba_agendamento.moc"
