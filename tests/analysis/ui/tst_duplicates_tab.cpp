// The Duplicate Emails sub-tab end to end: search, ticks, removal into the vault
// with every other byte left; the refusals and failures of the removal; the
// profile picker and the folder picker.
#include "analysis/ui/pagina_duplicatas.h"
#include "analysis/ui/selecionar_pasta_duplicatas_dialog.h"
#include "analysis/ui/selecionar_perfis_dialog.h"
#include "base/ui/area_log.h"
#include "base/ui/dialogos.h"
#include "mailstore/entrada_remocao_duplicatas.h"
#include "mailstore/journal.h"
#include "mailstore/mbox_scanner.h"
#include "organiser/ui/aba_organizacao.h"
#include "platform/file_ops.h"
#include "platform/process_table.h"
#include "search/ui/pagina_busca.h"
#include "support/janela_teste.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

using dialogos::Resposta;
using testsupport::MessageBuilder;

namespace {

// Drives the duplicates page through a real window, from search to removal, and checks the results
// on disk, in the vault, in the journal and in the log. Before each test init builds a profile
// whose files A and B share three messages; cleanup then removes the process-wide test hooks. Most
// tests call procurar first, because the removal works on the rows a search left in the table.
// Dialogs are answered by a RoteiroDialogos, from queued answers or a callback, and it records
// each request for later checks. The picker tests use that callback to work the open dialog and
// then read the choice the page has stored.
QStringList copias_no_cofre(const QString &cofre) {
    QStringList r;
    QDirIterator it(cofre, {QStringLiteral("*.mbox")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << it.next();
    r.sort();
    return r;
}

// The profile tables keep their tick in a checkbox inside a container widget in column 0, unlike
// the duplicates table, which uses the check state of its items. The result is null when the cell
// has no widget.
QCheckBox *caixa_da_linha(QTableWidget *t, int r) {
    QWidget *c = t->cellWidget(r, 0);
    return c ? c->findChild<QCheckBox *>() : nullptr;
}

} // namespace

class TstDuplicatesTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void search_then_remove_exactly_the_ticked_copies();
    void removal_refused_while_thunderbird_may_run_data();
    void removal_refused_while_thunderbird_may_run();
    void every_file_failing_writes_no_journal_entry();
    void nothing_checked_and_no_answer();
    void profile_picker_ticks_expansion_and_hand_off();
    void folder_picker_takes_a_folders_own_mail();
    void pickers_replace_each_other();
    void end_texts_data();
    void end_texts();
    void folder_picker_selection_rule_data();
    void folder_picker_selection_rule();

private:
    void montar_perfil();
    void procurar(TarvelinApp &w);
    std::unique_ptr<QTemporaryDir> _tmp;
    // Paths on disk: the profile folder and the mail files A and B in it.
    QString _perfil, _a, _b;
    // The built messages and the exact starting content of both files, against which the tests
    // compare what is left byte for byte.
    QByteArray _ma, _mb, _mc, _md, _a_original, _b_original, _lead;
};

// Runs before every test function and every data row, so each starts from untouched files. The
// environment has to be in place before montar_perfil and before a window is created.
void TstDuplicatesTab::init() {
    _tmp = std::make_unique<QTemporaryDir>();
    testsupport::isolar_cofre_e_appdata(_tmp->path());
    qputenv("TIVORE_DRIVE_ROOTS", _tmp->filePath(QStringLiteral("drives")).toUtf8());
    // A fake table stands in for the machine's own processes; otherwise a Thunderbird open on the
    // test machine would make the removals refuse.
    platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{});
    montar_perfil();
}

// Runs after a failed test too. Both hooks are global, so a fake process table or an injected
// failure left behind would change the outcome of the next test.
void TstDuplicatesTab::cleanup() {
    platform::set_process_table_para_testes(std::nullopt);
    platform::set_injecao_falhas_para_testes(std::nullopt);
}

void TstDuplicatesTab::montar_perfil() {
    testsupport::ProfileBuilder b(_tmp->filePath(QStringLiteral("appdata/Thunderbird")));
    auto p = b.profile(QStringLiteral("Profiles/ab.default"));
    p.local_folders_server(QStringLiteral("account1"), QStringLiteral("server1"));
    p.write_prefs();
    testsupport::ProfilesIni()
        .profile(QStringLiteral("default"), QStringLiteral("Profiles/ab.default"), "1", true)
        .write(b.path(QString()));
    _perfil = p.path;
    // This message has CR LF line ends while the others keep the builder's default, so A and B mix
    // both kinds and a removal that normalised line ends would show up in the byte comparisons.
    _ma = MessageBuilder(1).message_id("<a@x>").crlf().build();
    _mb = MessageBuilder(2).message_id("<b@x>").build();
    // Holds a bare From line and a quoted one in its body. Neither may split the message or be
    // rewritten on the way to the vault.
    _mc = MessageBuilder(3).message_id("<c@x>").body("From Russia with love\nsome text\n>From quoted").build();
    _md = MessageBuilder(4).message_id("<d@x>").build();
    // A: a byte-order mark and a CRLF before its first message; B: a blank lead of 300 KiB.
    _a_original = "\xEF\xBB\xBF\r\n" + _ma + _mb + _mc;
    _lead = QByteArray(300 * 1024, '\n');
    // The message found in B alone stands between the shared ones, so removing B's three copies
    // takes two separate stretches out of the file and must keep what lies between them.
    _b_original = _lead + _ma + _mb + _md + _mc;
    _a = p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("A")}, _a_original);
    _b = p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("B")}, _b_original);
}

// Runs one search to its end with whatever profile or folder choice the page holds at the time.
// The button goes off before the start call returns and comes back when the search is over, which
// is the signal waited for.
void TstDuplicatesTab::procurar(TarvelinApp &w) {
    w.pagina_duplicatas()->start_duplicate_search();
    QVERIFY(!w.pagina_duplicatas()->btn_procurar_duplicatas()->isEnabled());
    QVERIFY(w.btn_stop()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(w.pagina_duplicatas()->btn_procurar_duplicatas()->isEnabled(), 20000);
    // An empty table is a valid result for some callers, so it only prints the log to help explain
    // a later failure.
    if (w.pagina_duplicatas()->table_duplicatas()->rowCount() == 0)
        qWarning().noquote() << w.log_area()->toPlainText();
}

void TstDuplicatesTab::search_then_remove_exactly_the_ticked_copies() {
    TarvelinApp w(testsupport::opcoes_janela_teste());
    procurar(w);
    QCOMPARE(w.pagina_duplicatas()->table_duplicatas()->rowCount(), 6);
    // The list runs parallel to the table: entry r describes row r, and the removal depends on
    // that match.
    QCOMPARE(w.pagina_duplicatas()->duplicatas_por_linha().size(), 6);
    // Three shared messages with two copies each give six rows, of which one per group is surplus.
    // The fourth message has a single copy and doesn't appear.
    QCOMPARE(w.pagina_duplicatas()->lbl_resumo_duplicatas()->text(),
             QStringLiteral("Found 3 group(s) of duplicate emails, totaling 3 more copy(ies) than needed."));
    QVERIFY(!w.btn_stop()->isEnabled());
    // Each group: A's copy first and unticked (with the tooltip), B's ticked.
    for (int r = 0; r < 6; ++r) {
        // Two rows per group: rows 0 and 1 are group 1, rows 2 and 3 group 2, rows 4 and 5 group
        // 3.
        QCOMPARE(w.pagina_duplicatas()->table_duplicatas()->item(r, 0)->text(), QString::number(r / 2 + 1));
        QCOMPARE(w.pagina_duplicatas()->table_duplicatas()->item(r, 0)->checkState(),
                 r % 2 ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(w.pagina_duplicatas()->duplicatas_por_linha()[r].caminho, r % 2 ? _b : _a);
        QCOMPARE(w.pagina_duplicatas()->table_duplicatas()->item(r, 0)->toolTip().isEmpty(), r % 2 == 1);
        QCOMPARE(w.pagina_duplicatas()->table_duplicatas()->item(r, 3)->text(),
                 r % 2 ? QStringLiteral("Local Folders / B") : QStringLiteral("Local Folders / A"));
    }
    // The user also ticks A's copy of the third message: both copies go.
    w.pagina_duplicatas()->table_duplicatas()->item(4, 0)->setCheckState(Qt::Checked);

    dialogos::RoteiroDialogos roteiro;
    // Answers are used in the order they are queued: the first for the confirmation, the second
    // for the closing message.
    roteiro.responder(Resposta::botao(QStringLiteral("Yes")));
    roteiro.responder(Resposta::botao(QStringLiteral("OK")));
    w.pagina_duplicatas()->remover_duplicatas_marcadas();
    // The whole window is disabled while the removal runs, so its being enabled again marks the
    // end. The closing message is waited for separately, as it need not have been asked for by
    // then.
    QVERIFY(!w.isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(w.isEnabled(), 20000);
    QTRY_COMPARE(roteiro.pedidos.size(), 2);
    QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Confirm Duplicate Removal"));
    QVERIFY(roteiro.pedidos[0].texto.startsWith(QStringLiteral("This will delete 4 duplicate email(s)")));
    QCOMPARE(roteiro.pedidos[1].titulo, QStringLiteral("Removal Complete"));
    QCOMPARE(roteiro.pedidos[1].texto, QStringLiteral("4 duplicate email(s) removed.\n\nClose and reopen Thunderbird "
                                                      "completely to see the change."));
    QCOMPARE(w.pagina_duplicatas()->table_duplicatas()->rowCount(), 0);
    QVERIFY(w.pagina_duplicatas()->duplicatas_por_linha().isEmpty());

    // Every other byte stays, in order; the removed messages are in the vault byte for byte.
    QCOMPARE(testsupport::read_file(_a), "\xEF\xBB\xBF\r\n" + _ma + _mb);
    // A blank lead-in is no message, and it stays too.
    QCOMPARE(testsupport::read_file(_b), _lead + _md);
    // One vault file for each mail file that was rewritten, not one for each message.
    const QStringList copias = copias_no_cofre(_tmp->filePath(QStringLiteral("vault")));
    QCOMPARE(copias.size(), 2);
    QByteArray no_cofre;
    for (const QString &c : copias)
        no_cofre += testsupport::read_file(c);
    // The sizes add up to A's one removed message and B's three, so nothing else was put in the
    // vault. The sum doesn't depend on which file is read first.
    QCOMPARE(no_cofre.size(), (_mc + _ma + _mb + _mc).size());
    // In B the third of these came after the message that stayed; in the vault the three follow
    // each other directly.
    QVERIFY(no_cofre.contains(_ma + _mb + _mc));
    QCOMPARE(no_cofre.count(_mc), 2);

    // Each file was journalled on its own line before it was replaced, and confirmed after; the run reads back as
    // one entry.
    const QList<EntradaRegistroAcoes> linhas = carregar_registro_acoes(QDate::currentDate(), QDate::currentDate());
    QCOMPARE(
        std::count_if(linhas.begin(), linhas.end(),
                      [](const EntradaRegistroAcoes &e) { return e.tipo() == QStringLiteral("remocao_duplicatas"); }),
        2);
    QCOMPARE(std::count_if(linhas.begin(), linhas.end(),
                           [](const EntradaRegistroAcoes &e) { return e.tipo() == QStringLiteral("liquidacao"); }),
             2);
    // Joins the two per-file lines into the single entry for the run; the settling lines don't
    // show up as entries of their own.
    const auto entradas =
        juntar_remocoes_por_execucao(carregar_registro_acoes(QDate::currentDate(), QDate::currentDate()));
    QCOMPARE(entradas.size(), 1);
    QCOMPARE(entradas[0].tipo(), QStringLiteral("remocao_duplicatas"));
    QCOMPARE(*entradas[0].resumo(), QStringLiteral("Deleted 4 duplicate email(s)"));
    // Rows 1, 3, 4 and 5 were ticked, that is B, B, A, B. Grouped by file in order of first
    // appearance, this gives B with 3 and A with 1, 4 in total.
    const JsonOrdenado det = entradas[0].detalhes();
    QCOMPARE(det["total"].get<int>(), 4);
    QCOMPARE(det["arquivos"].size(), size_t(2));
    QCOMPARE(det["arquivos"][0]["qtd"].get<int>(), 3); // B's first ticked row comes first
    QCOMPARE(det["arquivos"][1]["qtd"].get<int>(), 1);
    QVERIFY(w.log_area()->toPlainText().contains(QStringLiteral("[END] Removal complete! 4 duplicate(s) removed.")));
}

void TstDuplicatesTab::removal_refused_while_thunderbird_may_run_data() {
    QTest::addColumn<bool>("tabela_ilegivel");
    QTest::addColumn<bool>("durante_a_pergunta"); // Thunderbird starts while the user is asked
    QTest::newRow("Thunderbird runs") << false << false;
    QTest::newRow("process table unreadable") << true << false;
    QTest::newRow("Thunderbird started during the question") << false << true;
}

// Covers two moments of refusal. When the table is bad from the start, the removal stops before
// asking anything; when Thunderbird appears during the question, the check made after the answer
// has to catch it.
void TstDuplicatesTab::removal_refused_while_thunderbird_may_run() {
    QFETCH(bool, tabela_ilegivel);
    QFETCH(bool, durante_a_pergunta);
    TarvelinApp w(testsupport::opcoes_janela_teste());
    procurar(w);
    platform::TabelaProcessosFalsa t;
    // A process table that can't be read must lead to the same refusal as a running Thunderbird:
    // not knowing counts as running.
    t.falhar = tabela_ilegivel;
    t.processos = {platform::ProcessoListado{QStringLiteral("thunderbird"), std::nullopt}};
    if (!durante_a_pergunta)
        platform::set_process_table_para_testes(t);
    dialogos::RoteiroDialogos roteiro;
    // The callback answers each request as it comes. It swaps the process table in just before
    // saying Yes, so the first check has already passed by then.
    roteiro.ao_pedir = [&](const dialogos::Pedido &p) {
        if (p.titulo != QLatin1String("Confirm Duplicate Removal"))
            return Resposta::botao(QStringLiteral("OK"));
        platform::set_process_table_para_testes(t);
        return Resposta::botao(QStringLiteral("Yes"));
    };
    w.pagina_duplicatas()->remover_duplicatas_marcadas();
    if (durante_a_pergunta) {
        // Refused once the profile is held, as a running Thunderbird, not as files that failed.
        QTRY_VERIFY_WITH_TIMEOUT(w.isEnabled(), 20000);
        QTRY_COMPARE(roteiro.pedidos.size(), 2);
        // Drops the confirmation from the record, so that both paths can be checked below with the
        // refusal as the one request left.
        roteiro.pedidos.removeFirst();
    }
    QCOMPARE(roteiro.pedidos.size(), 1);
    QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Close Thunderbird first"));
    // A refusal keeps the rows, so the user can close Thunderbird and try again without a new
    // search.
    QCOMPARE(w.pagina_duplicatas()->table_duplicatas()->rowCount(), 6);
    QVERIFY(w.isEnabled());
    QCOMPARE(testsupport::read_file(_b), _b_original);
}

void TstDuplicatesTab::every_file_failing_writes_no_journal_entry() {
    TarvelinApp w(testsupport::opcoes_janela_teste());
    procurar(w);
    w.pagina_duplicatas()->table_duplicatas()->item(0, 0)->setCheckState(Qt::Checked); // A and B both asked for
    platform::InjecaoFalhas inj;
    // Reports every file as in use, so neither A nor B can be rewritten.
    inj.em_uso = [](const QString &) { return true; };
    platform::set_injecao_falhas_para_testes(inj);
    dialogos::RoteiroDialogos roteiro;
    roteiro.responder(Resposta::botao(QStringLiteral("Yes")));
    roteiro.responder(Resposta::botao(QStringLiteral("OK")));
    w.pagina_duplicatas()->remover_duplicatas_marcadas();
    QTRY_VERIFY_WITH_TIMEOUT(w.isEnabled(), 20000);
    QTRY_COMPARE(roteiro.pedidos.size(), 2);
    QCOMPARE(roteiro.pedidos[1].texto,
             QStringLiteral("0 duplicate email(s) removed.\n\n2 file(s) could not be rewritten -- check the log (you "
                            "probably need to close Thunderbird).\n\nClose and reopen Thunderbird completely to see "
                            "the change."));
    // With nothing removed the journal has to read back empty, without a line for an attempt that
    // failed.
    QVERIFY(carregar_registro_acoes(QDate::currentDate(), QDate::currentDate()).isEmpty());
    QCOMPARE(testsupport::read_file(_a), _a_original);
    QCOMPARE(testsupport::read_file(_b), _b_original);
    // Unlike a refusal, a removal that ran empties the table even when every file failed, so
    // another try needs a new search.
    QCOMPARE(w.pagina_duplicatas()->table_duplicatas()->rowCount(), 0);
    QVERIFY(w.log_area()->toPlainText().contains(QStringLiteral("⚠️ I couldn't rewrite Local Folders / A -- ")));
}

// Two ways to end without a removal: leaving the question unanswered, and having no row ticked,
// which gives a message instead of the question. In both the files stay as they were.
void TstDuplicatesTab::nothing_checked_and_no_answer() {
    TarvelinApp w(testsupport::opcoes_janela_teste());
    procurar(w);
    dialogos::RoteiroDialogos roteiro;
    w.pagina_duplicatas()->remover_duplicatas_marcadas(); // Esc on the question
    QCOMPARE(roteiro.pedidos.size(), 1);
    QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Confirm Duplicate Removal"));
    QCOMPARE(w.pagina_duplicatas()->table_duplicatas()->rowCount(), 6);
    // Unticks every row, including those the search ticked by itself. The same script goes on
    // recording, so the next request is number 1.
    for (int r = 0; r < 6; ++r)
        w.pagina_duplicatas()->table_duplicatas()->item(r, 0)->setCheckState(Qt::Unchecked);
    w.pagina_duplicatas()->remover_duplicatas_marcadas();
    QCOMPARE(roteiro.pedidos[1].titulo, QStringLiteral("Nothing checked"));
    QCOMPARE(testsupport::read_file(_b), _b_original);
}

void TstDuplicatesTab::profile_picker_ticks_expansion_and_hand_off() {
    TarvelinApp w(testsupport::opcoes_janela_teste());
    {
        dialogos::RoteiroDialogos roteiro;
        w.pagina_duplicatas()->abrir_selecao_perfis_duplicatas(); // empty profile table: only the box
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("No profile loaded yet"));
    }
    // Makes a table entry out of a path and a fixed time. Paths such as /x/one need not exist,
    // since only their rows matter here.
    const auto perfil = [](const QString &p) {
        PerfilEncontrado e;
        e.path = p;
        e.mtime = 1700000000;
        return e;
    };
    // This is the folder that init put in TIVORE_DRIVE_ROOTS, so the expansion looks here and
    // finds the new profile.
    testsupport::ProfileBuilder drives(_tmp->filePath(QStringLiteral("drives")));
    auto novo = drives.profile(QStringLiteral("d1/new.default"));
    novo.write_prefs();
    w.pagina_busca()->_adicionar_linha_perfil(perfil(QStringLiteral("/x/one")), false);
    w.pagina_busca()->_adicionar_linha_perfil(perfil(_perfil), true);
    w.pagina_busca()->_adicionar_linha_perfil(perfil(QStringLiteral("/x/three")), false);
    w.pagina_busca()->btn_expand_search()->setEnabled(false); // the tab's own scan is running

    dialogos::RoteiroDialogos roteiro;
    // The values start at -1 so that a callback that never reached the dialog fails the
    // comparisons. They are stored and compared afterwards because QCOMPARE leaves its function
    // with a plain return, which a lambda that returns an answer can't contain.
    int linhas_iniciais = -1, linhas_1 = -1, linhas_2 = -1;
    QStringList marcados_iniciais;
    QString status_1, status_2;
    // Called while the picker is open, so it can work the dialog like a user before accepting. Any
    // other kind of dialog is dismissed.
    roteiro.ao_pedir = [&](const dialogos::Pedido &p) {
        auto *d = qobject_cast<SelecionarPerfisDialog *>(p.dialogo.data());
        if (!d)
            return Resposta::esc();
        linhas_iniciais = d->tabela->rowCount();
        marcados_iniciais = d->perfis_marcados();
        // Turns the starting ticks around: /x/one on, the active profile off. Together with the
        // new profile, which arrives ticked, this gives the two paths expected below.
        caixa_da_linha(d->tabela, 0)->setChecked(true);
        caixa_da_linha(d->tabela, 1)->setChecked(false);
        // Expansion: the one new profile is added ticked; the listed one is not added twice.
        d->expandir_busca_no_dialogo();
        (void)QTest::qWaitFor([&] { return d->btn_expandir->isEnabled(); }, 20000); // checked below
        linhas_1 = d->tabela->rowCount();
        status_1 = d->lbl_status_expandir->text();
        // The second scan meets the same profile on disk, but it is in the list by now, so the row
        // count stays at 4 and the status says nothing was found.
        d->expandir_busca_no_dialogo();
        (void)QTest::qWaitFor([&] { return d->btn_expandir->isEnabled(); }, 20000); // checked below
        linhas_2 = d->tabela->rowCount();
        status_2 = d->lbl_status_expandir->text();
        return Resposta::aceitar();
    };
    w.pagina_duplicatas()->abrir_selecao_perfis_duplicatas();
    QCOMPARE(roteiro.pedidos.size(), 1);
    QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Select Profiles to Search for Duplicates"));
    QCOMPARE(linhas_iniciais, 3);
    QCOMPARE(marcados_iniciais, QStringList{_perfil});
    QCOMPARE(linhas_1, 4);
    QCOMPARE(status_1,
             QStringLiteral("✅ 1 new profile(s) found.\nUncheck the one(s) you don't want to search for duplicates"));
    QCOMPARE(linhas_2, 4);
    QCOMPARE(status_2, QStringLiteral("No additional profile found on the computer."));
    QCOMPARE(*w.pagina_duplicatas()->perfis_extras_selecionados_duplicatas(),
             (QStringList{QStringLiteral("/x/one"), novo.path}));
    QCOMPARE(w.pagina_duplicatas()->lbl_resumo_duplicatas()->text(),
             QStringLiteral("2 profile(s) manually selected for the next duplicate search."));
    // The main table's ticks are its own; it gained the new profile, unticked; its expand button is as it was.
    QCOMPARE(w.pagina_busca()->table_profiles()->rowCount(), 4);
    QVERIFY(!caixa_da_linha(w.pagina_busca()->table_profiles(), 0)->isChecked());
    QVERIFY(caixa_da_linha(w.pagina_busca()->table_profiles(), 1)->isChecked());
    QVERIFY(!caixa_da_linha(w.pagina_busca()->table_profiles(), 3)->isChecked());
    QCOMPARE(w.pagina_busca()->table_profiles()->item(3, 1)->text(), novo.path);
    QVERIFY(!w.pagina_busca()->btn_expand_search()->isEnabled());
    // The dialog is a child of the main window and would otherwise stay as long as the window
    // does; its deletion may need a turn of the event loop, hence the wait.
    QTRY_VERIFY(w.findChildren<SelecionarPerfisDialog *>().isEmpty()); // released after its run

    // Confirmed while its scan still runs: the choice is the ticks of that moment; the dialog
    // lives on until the scan's result has reached the main window, then goes.
    testsupport::ProfileBuilder mais(_tmp->filePath(QStringLiteral("drives")));
    auto outro = mais.profile(QStringLiteral("d2/other.default"));
    outro.write_prefs();
    roteiro.ao_pedir = [&](const dialogos::Pedido &p) {
        auto *d = qobject_cast<SelecionarPerfisDialog *>(p.dialogo.data());
        if (!d)
            return Resposta::esc();
        // Accepts without waiting for the scan just started, so its result arrives after the
        // dialog has closed.
        d->expandir_busca_no_dialogo();
        return Resposta::aceitar();
    };
    w.pagina_duplicatas()->abrir_selecao_perfis_duplicatas();
    // Four rows from before plus the profile under d2 make five; the row can get here only through
    // the scan that outlived the dialog's run.
    QTRY_COMPARE_WITH_TIMEOUT(w.pagina_busca()->table_profiles()->rowCount(), 5, 20000);
    QCOMPARE(w.pagina_busca()->table_profiles()->item(4, 1)->text(), outro.path);
    QTRY_VERIFY(w.findChildren<SelecionarPerfisDialog *>().isEmpty());
}

void TstDuplicatesTab::folder_picker_takes_a_folders_own_mail() {
    // Archives holds its own copy and its sub-folder 2020 holds another.
    testsupport::Profile p(_perfil);
    const QString proprio = p.file(QStringLiteral("Mail/Local Folders/Archives"), _md);
    const QString sub =
        p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Archives"), QStringLiteral("2020")}, _md);
    TarvelinApp w(testsupport::opcoes_janela_teste());
    dialogos::RoteiroDialogos roteiro;
    roteiro.ao_pedir = [&](const dialogos::Pedido &pedido) {
        auto *d = qobject_cast<SelecionarPastaDuplicatasDialog *>(pedido.dialogo.data());
        if (!d)
            return Resposta::esc();
        // The folder icon marks the node that has sub-folders. The search is recursive because the
        // node lies below its account, not at the top of the tree.
        const auto itens = d->tree->findItems(QStringLiteral("📂 Archives"), Qt::MatchRecursive);
        // A missing node rejects the dialog, so no folder gets stored and the check after it fails
        // instead of the test reading an empty list.
        if (itens.isEmpty())
            return Resposta::rejeitar();
        d->ao_clicar_item(itens.first(), 0);
        return Resposta::aceitar();
    };
    w.pagina_duplicatas()->abrir_selecao_pasta_duplicatas();
    QVERIFY(w.pagina_duplicatas()->pasta_especifica_selecionada_duplicatas());
    // The choice has two parts: the Archives.sbd directory with the sub-folders, and the mail file
    // of Archives itself, which lies beside that directory and would be missed by a search of the
    // directory alone.
    QVERIFY(w.pagina_duplicatas()->pasta_especifica_selecionada_duplicatas()->endsWith(QStringLiteral("Archives.sbd")));
    QCOMPARE(w.pagina_duplicatas()->pasta_especifica_arquivo_proprio_duplicatas().value_or(QString()), proprio);
    roteiro.ao_pedir = {};
    procurar(w);
    // B holds a copy of the same message but lies outside the chosen folder; were it searched,
    // there would be three rows. The sub-folder's copy comes first and the folder's own file
    // second.
    QCOMPARE(w.pagina_duplicatas()->table_duplicatas()->rowCount(), 2);
    QCOMPARE(w.pagina_duplicatas()->duplicatas_por_linha()[0].caminho, sub);
    QCOMPARE(w.pagina_duplicatas()->duplicatas_por_linha()[1].caminho, proprio);
}

// Picking profiles forgets a picked folder and the other way round; an empty profile
// pick keeps an earlier folder pick and the status line; an accepted folder picker
// without a click changes nothing.
void TstDuplicatesTab::pickers_replace_each_other() {
    TarvelinApp w(testsupport::opcoes_janela_teste());
    PerfilEncontrado um;
    um.path = QStringLiteral("/x/one");
    um.mtime = 1700000000;
    w.pagina_busca()->_adicionar_linha_perfil(um, false);
    // Paths are compared in cleaned form here and below, so differences in separators don't count.
    const QString lf = QDir::cleanPath(_perfil + QStringLiteral("/Mail/Local Folders"));

    dialogos::RoteiroDialogos roteiro;
    bool marcar = false; // the profile picker: tick the first row or nothing
    bool clicar = true;  // the folder picker: click "Local Folders" or nothing
    // Serves both pickers. It captures the two flags by reference, so changing them between the
    // calls below changes what the next dialog does.
    roteiro.ao_pedir = [&](const dialogos::Pedido &p) {
        if (auto *d = qobject_cast<SelecionarPerfisDialog *>(p.dialogo.data())) {
            // Sets every row explicitly, to on or off, so the outcome doesn't depend on the ticks
            // the dialog opened with.
            for (int r = 0; r < d->tabela->rowCount(); ++r)
                caixa_da_linha(d->tabela, r)->setChecked(marcar && r == 0);
            return Resposta::aceitar();
        }
        if (auto *d = qobject_cast<SelecionarPastaDuplicatasDialog *>(p.dialogo.data())) {
            const auto itens = d->tree->findItems(QStringLiteral("📁 Local Folders"), Qt::MatchRecursive);
            if (clicar && !itens.isEmpty())
                d->ao_clicar_item(itens.first(), 0);
            return Resposta::aceitar();
        }
        return Resposta::esc();
    };
    const QString texto_pasta = QStringLiteral("Specific folder selected for the next search: ");

    w.pagina_duplicatas()->abrir_selecao_pasta_duplicatas();
    QVERIFY(w.pagina_duplicatas()->pasta_especifica_selecionada_duplicatas());
    QCOMPARE(QDir::cleanPath(*w.pagina_duplicatas()->pasta_especifica_selecionada_duplicatas()), lf);
    QVERIFY(!w.pagina_duplicatas()->perfis_extras_selecionados_duplicatas());
    // Kept for two later checks: the empty profile pick must leave this text alone, and the last
    // folder pick must produce it again.
    const QString status_pasta = w.pagina_duplicatas()->lbl_resumo_duplicatas()->text();
    QCOMPARE(status_pasta, texto_pasta + *w.pagina_duplicatas()->pasta_especifica_selecionada_duplicatas());

    // Nothing ticked: the folder stays in force, the status line keeps its text.
    w.pagina_duplicatas()->abrir_selecao_perfis_duplicatas();
    QVERIFY(w.pagina_duplicatas()->pasta_especifica_selecionada_duplicatas());
    QVERIFY(!w.pagina_duplicatas()->perfis_extras_selecionados_duplicatas());
    QCOMPARE(w.pagina_duplicatas()->lbl_resumo_duplicatas()->text(), status_pasta);

    // Accepted without a click: nothing changes.
    clicar = false;
    w.pagina_duplicatas()->abrir_selecao_pasta_duplicatas();
    QCOMPARE(QDir::cleanPath(w.pagina_duplicatas()->pasta_especifica_selecionada_duplicatas().value_or(QString())), lf);

    // Profiles forget the folder.
    marcar = true;
    w.pagina_duplicatas()->abrir_selecao_perfis_duplicatas();
    QCOMPARE(w.pagina_duplicatas()->perfis_extras_selecionados_duplicatas().value_or(QStringList()),
             QStringList{QStringLiteral("/x/one")});
    QVERIFY(!w.pagina_duplicatas()->pasta_especifica_selecionada_duplicatas());
    QCOMPARE(w.pagina_duplicatas()->lbl_resumo_duplicatas()->text(),
             QStringLiteral("1 profile(s) manually selected for the next duplicate search."));

    // An empty pick after profiles: back to the active profile, the old count still shown.
    marcar = false;
    w.pagina_duplicatas()->abrir_selecao_perfis_duplicatas();
    QVERIFY(!w.pagina_duplicatas()->perfis_extras_selecionados_duplicatas());
    QVERIFY(!w.pagina_duplicatas()->pasta_especifica_selecionada_duplicatas());
    QCOMPARE(w.pagina_duplicatas()->lbl_resumo_duplicatas()->text(),
             QStringLiteral("1 profile(s) manually selected for the next duplicate search."));

    // A folder forgets the profiles.
    marcar = true;
    w.pagina_duplicatas()->abrir_selecao_perfis_duplicatas();
    QVERIFY(w.pagina_duplicatas()->perfis_extras_selecionados_duplicatas());
    clicar = true;
    w.pagina_duplicatas()->abrir_selecao_pasta_duplicatas();
    QVERIFY(!w.pagina_duplicatas()->perfis_extras_selecionados_duplicatas());
    QCOMPARE(QDir::cleanPath(w.pagina_duplicatas()->pasta_especifica_selecionada_duplicatas().value_or(QString())), lf);
    QCOMPARE(w.pagina_duplicatas()->lbl_resumo_duplicatas()->text(), status_pasta);
}

// The end of a search: its texts, with the could-not-read suffix when a file failed.
void TstDuplicatesTab::end_texts_data() {
    QTest::addColumn<QString>("alvo");  // "A": one file without copies; "lf": Local Folders
    QTest::addColumn<bool>("ilegivel"); // a third file, C, that cannot be read
    QTest::addColumn<QString>("resumo");
    QTest::addColumn<QString>("fim_log");
    const QString nenhum = QStringLiteral("No duplicates found in the selected profiles. 🎉");
    const QString log_nenhum = QStringLiteral("\n[END] Duplicate search complete! No duplicates found.");
    const QString achados =
        QStringLiteral("Found 3 group(s) of duplicate emails, totaling 3 more copy(ies) than needed.");
    const QString log_achados =
        QStringLiteral("\n[END] Duplicate search complete! 3 group(s), 3 extra copy(ies) found.");
    const QString sufixo = QStringLiteral(" (1 file(s) or folder(s) could not be read -- see the log)");
    // A holds each of its messages once, so searching that file alone finds nothing, although B
    // has copies of all three.
    QTest::newRow("no duplicates") << "A" << false << nenhum << log_nenhum;
    // C repeats a message that B also has. Were C readable, there would be a fourth group, so the
    // count of 3 shows that its content was left out and reported only in the suffix.
    QTest::newRow("groups, a file unreadable") << "lf" << true << achados + sufixo << log_achados + sufixo;
    // C alone would give one group if it could be read. The text for no duplicates stays the same
    // and the suffix tells the user that the search was incomplete.
    QTest::newRow("no duplicates, the only file unreadable") << "C" << true << nenhum + sufixo << log_nenhum + sufixo;
}

void TstDuplicatesTab::end_texts() {
    QFETCH(QString, alvo);
    QFETCH(bool, ilegivel);
    QFETCH(QString, resumo);
    QFETCH(QString, fim_log);
    testsupport::Profile p(_perfil);
    // Written for every row, including the one that searches A alone, where it lies outside the
    // search.
    const QString c = p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("C")}, _md + _md);
    if (ilegivel) {
        platform::InjecaoFalhas inj;
        // Matches by file name and fails the read with -1; other files keep their length n. The
        // cleanup slot takes the hook out again.
        inj.limitar_leitura = [](const QString &f, qint64, qint64 n) -> qint64 {
            return QFileInfo(f).fileName() == QLatin1String("C") ? -1 : n;
        };
        platform::set_injecao_falhas_para_testes(inj);
    }
    TarvelinApp w(testsupport::opcoes_janela_teste());
    // Sets the target directly, without the picker: the file A, the file C, or the folder that
    // holds them all.
    w.pagina_duplicatas()->definir_pasta_especifica_duplicatas(alvo == QLatin1String("A") ? _a
                                                               : alvo == QLatin1String("C")
                                                                   ? c
                                                                   : QFileInfo(_a).absolutePath());
    procurar(w);
    QCOMPARE(w.pagina_duplicatas()->lbl_resumo_duplicatas()->text(), resumo);
    // The expected text starts with a line feed; mid(1) leaves it out and compares from "[END]"
    // on. On failure the last 300 characters of the log are shown.
    QVERIFY2(w.log_area()->toPlainText().endsWith(fim_log.mid(1)), qPrintable(w.log_area()->toPlainText().right(300)));
    QCOMPARE(w.pagina_duplicatas()->table_duplicatas()->rowCount(), resumo.startsWith(QLatin1String("Found")) ? 6 : 0);
}

// The folder picker's rule: the folder role first, then the mail file; the last click
// decides, and a node without a path clears an earlier choice.
void TstDuplicatesTab::folder_picker_selection_rule_data() {
    QTest::addColumn<QStringList>("cliques");
    QTest::addColumn<QString>("esperado"); // "lf", "A" or empty for none
    QTest::addColumn<QString>("rotulo");
    // The two labels tell the user how far the search will reach: a folder takes in everything
    // below it, a mail file leaves out its neighbours.
    const QString com_tudo = QStringLiteral("Selected folder (with everything inside it): ");
    const QString so_arquivo = QStringLiteral("Selected folder (only this file, without the neighbors): ");
    const QString nao = QStringLiteral("This item isn't a searchable folder. Click another one.");
    const QString lf = QStringLiteral("📁 Local Folders"), a = QStringLiteral("📄 A");
    const QString outras = QStringLiteral("❓ Other folders found (account not identified)");
    QTest::newRow("Local Folders node") << QStringList{lf} << "lf" << com_tudo + lf;
    // Two valid clicks in a row: the second replaces the first and the choices don't add up.
    QTest::newRow("a mail file") << QStringList{lf, a} << "A" << so_arquivo + a;
    // The group node has no path of its own. Clicking it must drop the file chosen before, or the
    // dialog would accept a folder the user no longer sees as selected.
    QTest::newRow("unidentified group after a valid click") << QStringList{a, outras} << "" << nao;
    QTest::newRow("no click") << QStringList{} << "" << QStringLiteral("No folder selected yet.");
}

void TstDuplicatesTab::folder_picker_selection_rule() {
    QFETCH(QStringList, cliques);
    QFETCH(QString, esperado);
    QFETCH(QString, rotulo);
    // A folder under Mail that no account claims gives the "❓" group.
    testsupport::Profile p(_perfil);
    p.mbox(QStringLiteral("Mail/stray.example.com"), {QStringLiteral("Inbox")}, _md);
    TarvelinApp w(testsupport::opcoes_janela_teste());
    // The dialog is built but not run; clicks are passed straight to ao_clicar_item, so no
    // scripted answers are needed.
    SelecionarPastaDuplicatasDialog d(&w, w.tab_organizacao());
    for (const QString &texto : cliques) {
        const auto itens = d.tree->findItems(texto, Qt::MatchRecursive);
        // Exactly one match is required, so that first() below can't pick a different node with
        // the same text.
        QVERIFY2(itens.size() == 1, qPrintable(texto));
        d.ao_clicar_item(itens.first(), 0);
    }
    const QString lf = QDir::cleanPath(_perfil + QStringLiteral("/Mail/Local Folders"));
    // Turns the row's short name into a path: "lf" is the folder, "A" the file, and anything else
    // an empty string for no choice.
    const QString caminho = esperado == QLatin1String("lf") ? lf : esperado == QLatin1String("A") ? _a : QString();
    QCOMPARE(QDir::cleanPath(d.caminho_selecionado.value_or(QString())), QDir::cleanPath(caminho));
    // The comparison above treats a missing choice and an empty path alike, so this one checks
    // that no value is stored at all.
    QCOMPARE(d.caminho_selecionado.has_value(), !caminho.isEmpty());
    // Without a choice the label is the bare text; with one it ends in the stored path in
    // brackets, written as the dialog holds it and not cleaned.
    if (caminho.isEmpty())
        QCOMPARE(d.lbl_selecionada->text(), rotulo);
    else
        QCOMPARE(d.lbl_selecionada->text(), rotulo + QStringLiteral("  (") + *d.caminho_selecionado + u')');
}

QTEST_MAIN(TstDuplicatesTab)
#include "tst_duplicates_tab.moc"
