// The main window: where it opens on the screen, its state once built, the log, the tabs, the
// banner and which controls each tab shows (the stop button and the jobs: tst_janela_trabalhos).
#include "app/ui/fixture_janela_principal.h"
#include "backup/ui/copia_na_janela.h"
#include "backup/ui/pagina_abrir_backup.h"
#include "backup/ui/pagina_backup.h"
#include "backup/ui/pagina_importacao.h"
#include "base/ui/area_log.h"
#include "search/ui/pagina_busca.h"

// The tests read the window through its accessors and never show it. Each builds a fresh one,
// since much of what they check is settled while it is being built.
class TstMainWindow : public FixtureJanelaPrincipal {
    Q_OBJECT

Q_SIGNALS:
    void linha_de_trabalho(const QString &linha); // stands in for a worker's log signal

private Q_SLOTS:
    void initTestCase() { preparar_recursos(); }

    void geometria_na_tela_data() {
        QTest::addColumn<QRect>("livre");
        QTest::addColumn<QRect>("esperada");
        // The right edge is 500 + 1320 = 1820, within 1920, and 950 fits in 1080, so nothing
        // changes.
        QTest::newRow("wide screen: as designed") << QRect(0, 0, 1920, 1080) << QRect(500, 0, 1320, 950);
        // The right edge at 1820 would pass 1600, so x becomes 1600 - 1320 = 280 and the size is
        // kept.
        QTest::newRow("1600 wide: moved left") << QRect(0, 0, 1600, 1200) << QRect(280, 0, 1320, 950);
        // Both sides are larger than the screen, so the size is cut to 1280 x 800 and the corner
        // goes to the origin.
        QTest::newRow("small screen: shrunk") << QRect(0, 0, 1280, 800) << QRect(0, 0, 1280, 800);
        // The free area ends at x = 64 + 1536 = 1600, which again gives 280. The top moves down to
        // 32, below the panel, and the height is cut from 950 to 868.
        QTest::newRow("panel on top and left") << QRect(64, 32, 1536, 868) << QRect(280, 32, 1320, 868);
        // The free area begins at x = 1920 and 500 lies to its left, so the window moves to that
        // edge; 1320 x 950 fits there uncut.
        QTest::newRow("second screen to the right") << QRect(1920, 0, 1600, 1000) << QRect(1920, 0, 1320, 950);
        // An empty rectangle means the free area is not known, and the wanted geometry comes back
        // untouched.
        QTest::newRow("unknown screen: left alone") << QRect() << QRect(500, 0, 1320, 950);
    }
    // The function works from two rectangles alone, so every kind of screen can be tried on one
    // machine.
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
        // The screen differs from machine to machine, so the expected value is worked out with the
        // same function. The next check does not rely on that function's result being right: the
        // window must lie inside the free area.
        QCOMPARE(w.geometry(), geometria_dentro_da_tela(QRect(500, 0, 1320, 950), livre));
        QVERIFY(livre.contains(w.geometry()));
        // A null slot means that no job was started yet. WorkerThread is the common base that lets
        // one loop cover the different worker types.
        for (WorkerThread *slot :
             {w.copia_na_janela()->worker(), w.pagina_busca()->email_worker(), w.pagina_exportar()->attachment_worker(),
              w.pagina_duplicatas()->duplicate_worker(), w.pagina_duplicatas()->duplicate_remover_worker(),
              w.pagina_dashboard()->dashboard_worker(), w.pagina_sumiu()->sumiu_worker(),
              w.pagina_sumiu()->sumiu_export_worker()})
            QVERIFY(slot == nullptr);
        // "Nothing chosen yet" is an unset optional, which is not the same as a chosen but empty
        // value.
        QVERIFY(!w.pagina_duplicatas()->perfis_extras_selecionados_duplicatas().has_value());
        QVERIFY(!w.pagina_duplicatas()->pasta_especifica_selecionada_duplicatas().has_value());
        QVERIFY(!w.pagina_dashboard()->perfis_extras_selecionados_dashboard().has_value());
        QVERIFY(w.copia_na_janela()->transfer_dialog() == nullptr);
        QVERIFY(dialogo_de_limpeza(w) == nullptr);
        QCOMPARE(w.copia_na_janela()->current_action(), QStringLiteral("backup"));
        QCOMPARE(w.tabs()->currentIndex(), 0);
        QCOMPARE(w.subtabs_extras()->currentIndex(), 0);
        // The window is never shown, so isVisible() would be false for every widget. isHidden()
        // tells whether the widget itself was hidden, which is what these tests need.
        QVERIFY(w.progress_bar()->isHidden());
        // With minimum and maximum both 0 a QProgressBar shows a busy animation instead of a
        // percentage.
        QCOMPARE(w.progress_bar()->minimum(), 0);
        QCOMPARE(w.progress_bar()->maximum(), 0);
        QVERIFY(!w.log_area()->isHidden());
        QVERIFY(w.log_area()->isReadOnly());
        QVERIFY(w.log_area()->toPlainText().isEmpty());
        QCOMPARE(w.log_area()->minimumHeight(), 60);
        QVERIFY(!w.btn_stop()->isHidden());
        // The button is in view from the start but cannot be clicked while there is nothing to
        // stop.
        QVERIFY(!w.btn_stop()->isEnabled());
        QCOMPARE(w.btn_stop()->text(), QStringLiteral("STOP OPERATION"));
        QCOMPARE(w.tab_organizacao()->parentWidget() != nullptr, true); // taken over by its scroll area
        // menuWidget() only looks, while menuBar() would create an empty menu bar by being asked.
        QVERIFY(w.menuWidget() == nullptr);
    }

    // Log lines carry names from mail and disk: they always show as the text they are, never as markup,
    // whether a feature appends through adicionar_log, log_area->append or a worker's connected signal.
    void log_mostra_texto_simples_data() {
        QTest::addColumn<QString>("linha");
        QTest::newRow("bold tag") << "<b>Quarterly report</b>";
        QTest::newRow("image tag in an attachment name") << "⚠️ I couldn't save '<img src=\"/tmp/x.png\">': denied";
        // Read as markup this would show as "a < b & c"; the entities must stay as typed.
        QTest::newRow("escaped entity") << "a &lt; b &amp; c";
        QTest::newRow("tag after a leading line break") << "\n[EXPORT] <i>Re: hello</i>";
    }
    // The same line goes in by three routes and must read back three times, character for
    // character.
    void log_mostra_texto_simples() {
        QFETCH(QString, linha);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.adicionar_log(linha);
        w.log_area()->append(linha);
        // Connected to AreaLog's own append, as a worker's signal would be. Sender and log share a
        // thread here, so the line is in the log before the emit returns.
        connect(this, &TstMainWindow::linha_de_trabalho, w.log_area(), &AreaLog::append);
        Q_EMIT linha_de_trabalho(linha);
        QCOMPARE(w.log_area()->toPlainText(), (QStringList{linha, linha, linha}.join(QLatin1Char('\n'))));
    }

    // Paragraphs as QTextEdit::append makes them: one per call, "\n" inside a line starts another.
    void log_paragrafos_como_append() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QTextEdit referencia;
        // By the rule above, these calls make 1 + 3 + 1 = 5 paragraphs: the second begins with an
        // empty one because of its leading line break, and the empty string still adds one.
        for (const QString &l : {QStringLiteral("⏳ first"), QStringLiteral("\n[END] second\nthird"), QString()}) {
            w.adicionar_log(l);
            referencia.append(l);
        }
        // A plain QTextEdit given the same lines serves as the reference. None of them holds
        // markup, so it takes them as plain text too.
        QCOMPARE(w.log_area()->toPlainText(), referencia.toPlainText());
        // The text alone is not enough: a line break inside a paragraph and a new paragraph both
        // read back as "\n".
        QCOMPARE(w.log_area()->document()->blockCount(), referencia.document()->blockCount());
    }

    void abas_e_indices() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // The order matters as much as the names, since the indices checked below are positions in
        // these two lists.
        const QStringList principais = {"📁 Make Backup",        "📥 Import Backup",     "🔍 Find Emails",
                                        "🗂️ Organization", "🧩 Extra Features", "🗜️ Reduce",
                                        "📂 Open Backup"};
        const QStringList extras = {"📅 Automatic Backup", "🧬 Duplicate Emails", "📏 Size Analysis",
                                    "📄 Export Results",   "🛟 Recovery",         "🎧 Support",
                                    "🔎 Missing?"};
        QStringList vistos;
        for (int i = 0; i < w.tabs()->count(); ++i)
            vistos << w.tabs()->tabText(i);
        QCOMPARE(vistos, principais);
        vistos.clear();
        for (int i = 0; i < w.subtabs_extras()->count(); ++i)
            vistos << w.subtabs_extras()->tabText(i);
        QCOMPARE(vistos, extras);
        // Counting starts at 0, so "Find Emails", third in the list, is 2. Moving or adding a tab
        // means changing the lists and these numbers together.
        QCOMPARE(w.indice_aba_busca(), 2);
        QCOMPARE(w.indice_aba_funcoes_extras(), 4);
        QCOMPARE(w.indice_aba_reduzir(), 5);
        QCOMPARE(w.indice_aba_abrir_backup(), 6);
        QCOMPARE(w.indice_subaba_agendamento(), 0);
        QCOMPARE(w.indice_subaba_exportar(), 3);
        QCOMPARE(w.indice_subaba_recuperacao(), 4);
        QCOMPARE(w.indice_subaba_suporte(), 5);
        QCOMPARE(w.indice_subaba_sumiu(), 6);
        // Extra Features has no page of its own: the inner tab widget sits directly in the main
        // tab.
        QCOMPARE(w.tabs()->widget(w.indice_aba_funcoes_extras()), w.subtabs_extras());
        // Make Backup, Import Backup and Open Backup sit directly in their tabs; the rest scroll.
        QCOMPARE(w.tabs()->widget(0), w.pagina_backup());
        QCOMPARE(w.tabs()->widget(1), w.pagina_importacao());
        QCOMPARE(w.tabs()->widget(6), w.pagina_abrir_backup());
        // These are Find Emails, Organization and Reduce. A resizable area stretches its page to
        // the space available and scrolls only when the page needs more.
        for (int i : {2, 3, 5}) {
            auto *area = qobject_cast<QScrollArea *>(w.tabs()->widget(i));
            QVERIFY2(area && area->widgetResizable() && area->frameShape() == QFrame::NoFrame,
                     qPrintable(w.tabs()->tabText(i)));
        }
        for (int i = 0; i < w.subtabs_extras()->count(); ++i)
            QVERIFY(qobject_cast<QScrollArea *>(w.subtabs_extras()->widget(i)));
        // The cast gives both sides the same pointer type, which QCOMPARE requires.
        QCOMPARE(qobject_cast<QScrollArea *>(w.tabs()->widget(3))->widget(),
                 static_cast<QWidget *>(w.tab_organizacao()));
    }

    // The logo is looked for while the window is built, so each state of the file gets a new
    // window: no file, a good picture, then a broken one.
    void banner_com_e_sem_logo() {
        {
            TarvelinApp w(testsupport::opcoes_janela_teste());
            // A negative index means that the logo label is not in the layout, and so the text
            // comes first at index 0.
            QVERIFY(w.banner_frame()->layout()->indexOf(w.banner_logo()) < 0);
            QCOMPARE(w.banner_frame()->layout()->indexOf(w.banner()), 0);
            QVERIFY(w.banner()->text().startsWith("<b>Hello! I'm here to help you organize your Emails.</b><br>"));
            QCOMPARE(w.banner_frame()->objectName(), QStringLiteral("bannerFrame"));
            QCOMPARE(w.banner_frame()->minimumHeight(), 70);
        }
        // The logo is scaled to a height of 70 with its proportions kept: 300 x 100 becomes 210 x
        // 70.
        QImage logo(300, 100, QImage::Format_ARGB32);
        logo.fill(Qt::green);
        const QString caminho = _recursos.filePath(QStringLiteral("Tivore_cabecalho.png"));
        QVERIFY(logo.save(caminho));
        {
            TarvelinApp w(testsupport::opcoes_janela_teste());
            QCOMPARE(w.banner_frame()->layout()->indexOf(w.banner_logo()), 0);
            QCOMPARE(w.banner_logo()->pixmap().height(), 70);
            QCOMPARE(w.banner_logo()->pixmap().width(), 210);
        }
        // A file that is no image leaves the banner without a logo.
        QFile lixo(caminho);
        // Truncating replaces the good picture under the same name, so the file is still found but
        // can no longer be read as an image.
        QVERIFY(lixo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lixo.write("not a picture");
        lixo.close();
        {
            TarvelinApp w(testsupport::opcoes_janela_teste());
            QVERIFY(w.banner_frame()->layout()->indexOf(w.banner_logo()) < 0);
        }
        // The resource folder is shared by all the tests of the class, and the others expect a
        // window without a logo.
        QFile::remove(caminho);
    }

    void botoes_de_busca_so_na_aba_de_busca() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        const QList<QPushButton *> busca = {w.btn_extract_attachments(), w.btn_extract_attachments_selecionados(),
                                            w.btn_ir_para_exportar(), w.btn_exibir_caminho(), w.btn_limpar_busca()};
        for (int aba = 0; aba < w.tabs()->count(); ++aba) {
            w.tabs()->setCurrentIndex(aba);
            // The comparison works both ways: hidden on every other tab, and not hidden on the
            // search tab.
            for (QPushButton *b : busca)
                QVERIFY2(b->isHidden() == (aba != w.indice_aba_busca()),
                         qPrintable(b->text() + " on " + w.tabs()->tabText(aba)));
            QVERIFY(!w.btn_stop()->isHidden());
        }
        // A new window is already on tab 0, so the loop's first pass changed nothing and saw only
        // the state as built. This is a real change back to tab 0, and the buttons must be hidden
        // after it too.
        w.tabs()->setCurrentIndex(0);
        for (QPushButton *b : busca)
            QVERIFY(b->isHidden());
    }

    // The log hides only when both hold: Extra Features is in front and Recovery is its sub-tab.
    // In the last two rows Recovery stays chosen behind another main tab, and the log must show.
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
        // Names not matched fall to the last choice, which is how "schedule" here and "reduce"
        // below are reached.
        const int i_sub = subaba == "recovery"  ? w.indice_subaba_recuperacao()
                          : subaba == "support" ? w.indice_subaba_suporte()
                                                : w.indice_subaba_agendamento();
        const int i_aba = aba == "extras"   ? w.indice_aba_funcoes_extras()
                          : aba == "search" ? w.indice_aba_busca()
                                            : w.indice_aba_reduzir();
        // Either order of the two changes ends in the same state.
        w.tabs()->setCurrentIndex(w.indice_aba_funcoes_extras());
        w.subtabs_extras()->setCurrentIndex(i_sub);
        // In the "extras" rows this tab is already in front, so the sub-tab change alone must have
        // settled the log.
        w.tabs()->setCurrentIndex(i_aba);
        QCOMPARE(!w.log_area()->isHidden(), log_visivel);
        // From tab 0 with the sub-tab already chosen, it is now the main tab's change that has to
        // settle the log.
        w.tabs()->setCurrentIndex(0);
        w.subtabs_extras()->setCurrentIndex(i_sub);
        w.tabs()->setCurrentIndex(i_aba);
        QCOMPARE(!w.log_area()->isHidden(), log_visivel);
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
