// The Size Analysis sub-tab: order, rounding, colours, digit grouping and the
// summary from the per-year counters; a real analysis redrawn after its files are gone.
#include "analysis/ui/pagina_dashboard.h"
#include "base/ui/area_log.h"
#include "base/ui/dialogos.h"
#include "platform/file_ops.h"
#include "support/janela_teste.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

using testsupport::MessageBuilder;

namespace {

// Feeds the dashboard page per-year counters by hand to check its table and summary, then runs
// real analyses over small built profiles. The by-hand path calls on_dashboard_conta_stats once
// per account and on_dashboard_finished at the end, after which rows, bars and label are read
// back. The real path starts the analysis and waits until the Analyse button is enabled again.
// Later changes of the cut-off year must redraw from the counters in memory, without touching the
// mail files. Each test gets its own temporary folder and environment before its window is
// created.
EstatisticaConta conta(const QString &nome, qint64 antigos, qint64 novos, qint64 mensagens = 1) {
    EstatisticaConta e;
    e.conta = nome;
    // A zero leaves the year out altogether, so an account with two zeros has an empty por_ano.
    // The mensagens argument counts for 2010 alone; 2024 gets one message.
    if (antigos)
        e.por_ano.insert(2010, ContagemAno{mensagens, antigos});
    if (novos)
        e.por_ano.insert(2024, ContagemAno{1, novos});
    return e;
}

// The bar is a cell widget in column 3, not a table item. The result is null when the cell holds
// no progress bar, so callers check the row count first.
QProgressBar *barra(QTableWidget *t, int r) {
    return qobject_cast<QProgressBar *>(t->cellWidget(r, 3));
}

} // namespace

class TstDashboardTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function. The new folder replaces the previous one, which is deleted
    // with its contents, and the variables must be set before a window reads them.
    void init() {
        _tmp = std::make_unique<QTemporaryDir>();
        testsupport::isolar_cofre_e_appdata(_tmp->path());
        qputenv("TIVORE_DRIVE_ROOTS", _tmp->filePath(QStringLiteral("drives")).toUtf8());
    }
    void table_from_counters();
    void fresh_page_and_empty_result();
    void analysis_redraws_after_the_files_are_gone();
    void unread_files_stay_in_the_summary();

private:
    std::unique_ptr<QTemporaryDir> _tmp;
};

void TstDashboardTab::table_from_counters() {
    TarvelinApp w(testsupport::opcoes_janela_teste());
    QCOMPARE(w.pagina_dashboard()->lbl_resumo_dashboard()->text(), QStringLiteral("No analysis done yet."));
    w.pagina_dashboard()->spin_ano_corte_dashboard()->setValue(2020);
    // The key is lower case while the counter below arrives as "POP.X.COM", so the name "My POP"
    // appears only if the lookup ignores case.
    w.pagina_dashboard()->mapa_nomes_contas_dashboard().insert(QStringLiteral("pop.x.com"), QStringLiteral("My POP"));
    // Shares 12.5, 29.5, 59.5, 30 and 60 %, totals all different; two accounts with no bytes.
    w.pagina_dashboard()->on_dashboard_conta_stats(conta(QStringLiteral("none1"), 0, 0));
    w.pagina_dashboard()->on_dashboard_conta_stats(conta(QStringLiteral("v"), 600, 400));
    w.pagina_dashboard()->on_dashboard_conta_stats(conta(QStringLiteral("POP.X.COM"), 625, 4375, 1234566));
    w.pagina_dashboard()->on_dashboard_conta_stats(conta(QStringLiteral("y"), 1180, 2820));
    w.pagina_dashboard()->on_dashboard_conta_stats(conta(QStringLiteral("z"), 1785, 1215));
    w.pagina_dashboard()->on_dashboard_conta_stats(conta(QStringLiteral("local folders"), 600, 1400));
    w.pagina_dashboard()->on_dashboard_conta_stats(conta(QStringLiteral("none2"), 0, 0));
    w.pagina_dashboard()->on_dashboard_finished();

    // Rows go by total bytes, largest first: 5000, 4000, 3000, 2000, 1000. The two empty accounts
    // tie at 0 and keep their order of arrival.
    const QStringList nomes_esperados{"My POP", "y", "z", "Local Folders", "v", "none1", "none2"};
    // Halves round to the even number: 12.5 gives 12, but 29.5 gives 30 and 59.5 gives 60.
    const QList<int> valores{12, 30, 60, 30, 60, 0, 0};
    // The colour follows the unrounded share. Rows 1 and 3 both show 30, yet 29.5 is still green
    // and 30 is orange; rows 2 and 4 both show 60, yet 59.5 is orange and 60 is red.
    const QStringList cores{"#27ae60", "#27ae60", "#e67e22", "#e67e22", "#c0392b", "#27ae60", "#27ae60"};
    QCOMPARE(w.pagina_dashboard()->table_dashboard()->rowCount(), 7);
    for (int r = 0; r < 7; ++r) {
        QCOMPARE(w.pagina_dashboard()->table_dashboard()->item(r, 0)->text(), nomes_esperados[r]);
        QCOMPARE(barra(w.pagina_dashboard()->table_dashboard(), r)->value(), valores[r]);
        QCOMPARE(barra(w.pagina_dashboard()->table_dashboard(), r)->format(),
                 QString::number(valores[r]) + QStringLiteral("% old"));
        QVERIFY2(barra(w.pagina_dashboard()->table_dashboard(), r)->styleSheet().contains(cores[r]),
                 qPrintable(nomes_esperados[r]));
    }
    QCOMPARE(w.pagina_dashboard()->table_dashboard()->item(0, 1)->text(), QStringLiteral("1,234,567"));
    QCOMPARE(w.pagina_dashboard()->table_dashboard()->item(1, 1)->text(), QStringLiteral("2"));
    QCOMPARE(w.pagina_dashboard()->table_dashboard()->item(5, 2)->text(), QStringLiteral("0.00 MB"));
    // 4,790 old of 15,000 bytes: 31.9 %.
    QCOMPARE(
        w.pagina_dashboard()->lbl_resumo_dashboard()->text(),
        QStringLiteral("📊 In total: 0.01 MB in 1,234,575 message(s), of which 32% (0.00 MB) is from before 2020."));

    // Moving the year redraws from memory: nothing is old before 1990.
    w.pagina_dashboard()->spin_ano_corte_dashboard()->setValue(1990);
    QCOMPARE(barra(w.pagina_dashboard()->table_dashboard(), 0)->value(), 0);
    QVERIFY(w.pagina_dashboard()->lbl_resumo_dashboard()->text().endsWith(
        QStringLiteral("of which 0% (0.00 MB) is from before 1990.")));
}

void TstDashboardTab::fresh_page_and_empty_result() {
    TarvelinApp w(testsupport::opcoes_janela_teste());
    w.pagina_dashboard()->spin_ano_corte_dashboard()->setValue(2001); // nothing to redraw yet
    QCOMPARE(w.pagina_dashboard()->table_dashboard()->rowCount(), 0);
    QCOMPARE(w.pagina_dashboard()->lbl_resumo_dashboard()->text(), QStringLiteral("No analysis done yet."));
    {
        dialogos::RoteiroDialogos roteiro;
        w.pagina_dashboard()->start_dashboard_analysis(); // no profile anywhere
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("I couldn't find the active profile"));
    }
    // Finishing without a single counter gives a text of its own, different from that of a page on
    // which nothing was analysed.
    w.pagina_dashboard()->on_dashboard_finished();
    QCOMPARE(w.pagina_dashboard()->lbl_resumo_dashboard()->text(),
             QStringLiteral("No account with emails found in the selected profiles."));
}

void TstDashboardTab::analysis_redraws_after_the_files_are_gone() {
    testsupport::ProfileBuilder b(_tmp->filePath(QStringLiteral("appdata/Thunderbird")));
    auto p = b.profile(QStringLiteral("Profiles/ab.default"));
    // The directory is a Windows path that doesn't exist here and ends in a backslash. Its last
    // part must still match the folder Mail/pop.x.com for the name "Home" to be found.
    p.account({QStringLiteral("account1"),
               QStringLiteral("server1"),
               QStringLiteral("pop3"),
               QStringLiteral("pop.x.com"),
               QStringLiteral("Home"),
               QStringLiteral("C:\\p\\Mail\\pop.x.com\\"),
               {{QStringLiteral("id1"), QStringLiteral("me@x.com"), QString()}}});
    p.write_prefs();
    testsupport::ProfilesIni()
        .profile(QStringLiteral("default"), QStringLiteral("Profiles/ab.default"), "1", true)
        .write(b.path(QString()));
    // The year "99" has to be read as 1999. It counts as old for the cut-off 2020 and no longer
    // for 1995 at the end of the test.
    p.file(QStringLiteral("Mail/pop.x.com/Inbox"),
           testsupport::join_mbox({MessageBuilder(1).date("1 Jan 99 10:00 +0000").build(),
                                   MessageBuilder(2).date("1 Jan 2024 10:00 +0000").build()}));
    TarvelinApp w(testsupport::opcoes_janela_teste());
    w.pagina_dashboard()->spin_ano_corte_dashboard()->setValue(2020);
    w.pagina_dashboard()->start_dashboard_analysis();
    // The buttons change before start_dashboard_analysis returns, while the result needs the event
    // loop, which the timed wait below keeps running.
    QVERIFY(!w.pagina_dashboard()->btn_analisar_dashboard()->isEnabled());
    QVERIFY(w.btn_stop()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(w.pagina_dashboard()->btn_analisar_dashboard()->isEnabled(), 20000);
    QVERIFY(!w.btn_stop()->isEnabled());
    QCOMPARE(w.pagina_dashboard()->table_dashboard()->rowCount(), 1);
    QCOMPARE(w.pagina_dashboard()->table_dashboard()->item(0, 0)->text(),
             QStringLiteral("Home")); // prefs.js's name, trailing "\" ignored
    QCOMPARE(w.pagina_dashboard()->table_dashboard()->item(0, 1)->text(), QStringLiteral("2"));
    const int antes = barra(w.pagina_dashboard()->table_dashboard(), 0)->value();
    // One of two messages of nearly equal size is old, so the share is close to half; the margin
    // allows for small differences in length.
    QVERIFY(antes > 40 && antes < 60);
    QVERIFY(w.log_area()->toPlainText().contains(QStringLiteral("[END] Dashboard analysis complete.")));

    // With the whole profile deleted, the redraws below can't get their numbers from disk. For
    // 2025 both messages are old, for 1995 neither is.
    QVERIFY(QDir(p.path).removeRecursively());
    w.pagina_dashboard()->spin_ano_corte_dashboard()->setValue(2025);
    QCOMPARE(barra(w.pagina_dashboard()->table_dashboard(), 0)->value(), 100);
    w.pagina_dashboard()->spin_ano_corte_dashboard()->setValue(1995);
    QCOMPARE(barra(w.pagina_dashboard()->table_dashboard(), 0)->value(), 0);
}

void TstDashboardTab::unread_files_stay_in_the_summary() {
    testsupport::ProfileBuilder b(_tmp->filePath(QStringLiteral("appdata/Thunderbird")));
    auto p = b.profile(QStringLiteral("Profiles/ab.default"));
    p.write_prefs();
    testsupport::ProfilesIni()
        .profile(QStringLiteral("default"), QStringLiteral("Profiles/ab.default"), "1", true)
        .write(b.path(QString()));
    const QString ruim =
        p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Bad")}, testsupport::build_mbox(3));
    p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Good")}, testsupport::build_mbox(2));
    platform::InjecaoFalhas inj;
    // Returning -1 makes a read fail and returning n leaves it as it was, so Bad is unreadable
    // while Good is still counted. The lambda refers to ruim, which must outlive the injection.
    inj.limitar_leitura = [&](const QString &c, qint64, qint64 n) -> qint64 { return c == ruim ? -1 : n; };
    platform::set_injecao_falhas_para_testes(inj);
    TarvelinApp w(testsupport::opcoes_janela_teste());
    w.pagina_dashboard()->spin_ano_corte_dashboard()->setValue(2020);
    w.pagina_dashboard()->start_dashboard_analysis();
    QTRY_VERIFY_WITH_TIMEOUT(w.pagina_dashboard()->btn_analisar_dashboard()->isEnabled(), 20000);
    // The hook is global to the process and this class has no cleanup slot, so it is taken out
    // here, once the analysis has ended.
    platform::set_injecao_falhas_para_testes(std::nullopt);
    const QString sufixo = QStringLiteral(" (1 file(s) or folder(s) could not be read -- see the log)");
    QVERIFY2(
        w.pagina_dashboard()->lbl_resumo_dashboard()->text().endsWith(QStringLiteral("from before 2020.") + sufixo),
        qPrintable(w.pagina_dashboard()->lbl_resumo_dashboard()->text()));
    // The redraw writes the summary afresh. The suffix must survive it and, as the count below
    // checks, appear once rather than pile up with each change of year.
    w.pagina_dashboard()->spin_ano_corte_dashboard()->setValue(2010);
    QVERIFY2(
        w.pagina_dashboard()->lbl_resumo_dashboard()->text().endsWith(QStringLiteral("from before 2010.") + sufixo),
        qPrintable(w.pagina_dashboard()->lbl_resumo_dashboard()->text()));
    QCOMPARE(w.pagina_dashboard()->lbl_resumo_dashboard()->text().count(sufixo), 1);
}

// Builds a QApplication, which the widgets need, instead of the plain core application.
QTEST_MAIN(TstDashboardTab)
#include "tst_dashboard_tab.moc"
