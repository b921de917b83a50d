/*
 * Drives the organizer tab's eight button actions end to end, against a Thunderbird profile built
 * on disk in a temporary directory. A scripted dialog object answers the boxes an action opens and
 * records them, so a test reads as answers in, box titles and texts out, followed by checks on
 * screens, trees and files. Where the subject is the questions alone, a hook on the tab takes the
 * place of the transfer and records its arguments. The process table and file failures are
 * replaced through process-wide injections, which the fixture resets around each test.
 */
#include "base/ui/dialogos.h"
#include "mailstore/mbox_append.h"
#include "mailstore/naming.h"
#include "organiser/ui/aba_organizacao.h"
#include "platform/file_ops.h"
#include "platform/process_table.h"
#include "profiles/folder_tree.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDate>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QtTest>

using dialogos::Resposta;
using testsupport::Profile;
using testsupport::ProfileBuilder;
using testsupport::ProfilesIni;

namespace {

// The headers are the part that matters here: from and to decide the account and the direction,
// date decides the year and month folder. The subject is constant because no test depends on it.
QByteArray mensagem(const QByteArray &from, const QByteArray &to, const QByteArray &date) {
    return testsupport::MessageBuilder().from(from).to(to).date(date).subject("s").build();
}

// Holds one hand-over to the manual transfer hook. The hooks fill it with positional braces as {c,
// p, m, k}, so the field order must stay path, passes, mode, keep flag.
struct ChamadaTransferencia {
    QString caminho;
    // One entry per pass over the source file. The tests take the first entry apart as
    // PassadaSimples (one known account and category) or PassadaAuto (messages matched by their
    // headers).
    QList<PassadaTransferencia> passadas;
    QString modo;
    // Set when a move should also leave the last 48 hours of mail in the source. The hand-over
    // checks expect it false for a copy.
    bool manter_48h = false;
};

// Finds the tree item whose stored mbox path equals the given string exactly, so a test can click
// a folder without knowing where the tree places it. An item lacking that data reads as an empty
// string, so the path searched for must not be empty.
QTreeWidgetItem *achar_item(QTreeWidget *t, const QString &caminho_mbox) {
    QList<QTreeWidgetItem *> pilha;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        pilha.append(t->topLevelItem(i));
    // Taking from the front and appending children at the back visits the tree level by level,
    // without recursion.
    while (!pilha.isEmpty()) {
        QTreeWidgetItem *it = pilha.takeFirst();
        if (it->data(0, PAPEL_CAMINHO_MBOX).toString() == caminho_mbox)
            return it;
        for (int i = 0; i < it->childCount(); ++i)
            pilha.append(it->child(i));
    }
    // Null is a normal result here: tests use it to prove that a folder is not listed, and the
    // others check the pointer before using it or know that the fixture made the file.
    return nullptr;
}

// Returns the titles in the order the boxes opened. Comparing the whole list catches a box too
// many, a box missing and a wrong order in a single check.
QStringList titulos(const dialogos::RoteiroDialogos &r) {
    QStringList t;
    for (const dialogos::Pedido &p : r.pedidos)
        t.append(p.titulo);
    return t;
}

} // namespace

// QtTest runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot without that suffix. Helpers such as montar_perfil therefore have to stay outside
// the slots section.
class TstAcoesOrganizacao : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    // Built from the path of tmp, so init must create the directory first.
    std::unique_ptr<ProfileBuilder> b;
    QString perfil;
    // Paths of the fixture's files, filled by montar_perfil; they are stale or empty in a test
    // that does not call it.
    QString inbox_home, sent_home, imap_sent, lf;
    // Read once when the test object is built, so the mail written and the texts expected within
    // one run use the same year.
    const int ano_atual = QDate::currentDate().year();

    // One POP3 account "Home" (Inbox of 3, Sent of 2), one IMAP account, the default profile.
    // `sent_compartilhado`: a second POP3 account, "Other", whose identity files its sent
    // mail into Home's Sent file.
    void montar_perfil(const QString &nome_pop = QStringLiteral("Home"), bool sent_compartilhado = false) {
        // Accounts and folders are declared before write_prefs, and the mbox files are added after
        // it or beside it. The path is kept in perfil because most checks compare against it.
        Profile p = b->profile("Thunderbird/Profiles/main.default");
        perfil = p.path;
        p.pop3_folder("pop.home.example");
        p.imap_folder("imap.example.org");
        p.local_folders_server("account1", "server1");
        // The last string of the identity is the URI of its Sent folder. This is what links the
        // account to the Sent file written further down.
        p.account({"account2",
                   "server2",
                   "pop3",
                   "pop.home.example",
                   nome_pop,
                   "",
                   {{"id2", "me@home.example", "mailbox://me@pop.home.example/Sent"}}});
        p.account({"account3",
                   "server3",
                   "imap",
                   "imap.example.org",
                   "Work",
                   "",
                   {{"id3", "me@work.example", "imap://me@imap.example.org/Sent"}}});
        // The identity of "Other" names a folder on Home's server as its Sent folder, so two
        // accounts lead to one file. Its own Inbox gets one message, which makes the two accounts
        // distinguishable in a report.
        if (sent_compartilhado) {
            p.pop3_folder("pop.other.example");
            p.account({"account4",
                       "server4",
                       "pop3",
                       "pop.other.example",
                       "Other",
                       "",
                       {{"id4", "me@other.example", "mailbox://me@pop.home.example/Sent"}}});
            p.mbox("Mail/pop.other.example", {"Inbox"},
                   testsupport::join_mbox(
                       {mensagem("w@a.example", "me@other.example", "Tue, 7 Jan 2025 10:00:00 +0000")}));
        }
        p.write_prefs();
        // One Inbox message is dated four years back so that the oldest email sets the start of
        // the folder period; the others carry 2025 dates.
        const QByteArray antigo = QByteArray::number(ano_atual - 4);
        inbox_home = p.mbox("Mail/pop.home.example", {"Inbox"},
                            testsupport::join_mbox(
                                {mensagem("x@a.example", "me@home.example", "Mon, 6 Jan " + antigo + " 10:00:00 +0000"),
                                 mensagem("y@a.example", "me@home.example", "Tue, 7 Jan 2025 10:00:00 +0000"),
                                 mensagem("z@a.example", "me@home.example", "Wed, 8 Jan 2025 10:00:00 +0000")}));
        sent_home = p.mbox(
            "Mail/pop.home.example", {"Sent"},
            testsupport::join_mbox({mensagem("me@home.example", "x@a.example", "Tue, 7 Jan 2025 10:00:00 +0000"),
                                    mensagem("me@home.example", "y@a.example", "Tue, 7 Jan 2025 11:00:00 +0000")}));
        // Projects has a name that reveals neither direction, which makes the tab ask whether it
        // holds received or sent mail. It contains one message.
        p.mbox("Mail/pop.home.example", {"Projects"},
               testsupport::join_mbox({mensagem("q@a.example", "me@home.example", "Tue, 7 Jan 2025 10:00:00")}));
        // An mbox without messages, for the path that must end in the "Empty folder" box.
        p.mbox("Mail/pop.home.example", {"Empty"});
        imap_sent =
            p.mbox("ImapMail/imap.example.org", {"Sent"},
                   testsupport::join_mbox({mensagem("me@work.example", "x@a.example", "Tue, 7 Jan 2025 10:00:00")}));
        lf = p.path + "/Mail/Local Folders";
        // Registers the profile as the default one under the directory that APPDATA points to.
        // Tests that never set the active path rely on this entry for the tab to find it.
        ProfilesIni().profile("default", "Profiles/main.default", "1", true).write(b->path("Thunderbird"));
    }

private Q_SLOTS:
    // QtTest calls this before each test and before each data row, so a row never sees files left
    // by the previous one.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        b = std::make_unique<ProfileBuilder>(tmp->path());
        // Thunderbird's profile list is looked up below APPDATA, so redirecting it keeps the tests
        // away from the real profiles of the user who runs them.
        qputenv("APPDATA", tmp->path().toUtf8());
        qputenv("TIVORE_DRIVE_ROOTS", b->dir("empty-drive").toUtf8());
        // An empty fake table means that no process is running. Without it, a Thunderbird open on
        // the developer's machine would make the actions stop at their first check.
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{});
        platform::set_injecao_falhas_para_testes(std::nullopt);
    }
    // The two resets come before the check because a failing QVERIFY returns at once, and an
    // injection left behind would then leak into the next test.
    void cleanup() {
        platform::set_process_table_para_testes(std::nullopt);
        platform::set_injecao_falhas_para_testes(std::nullopt);
        // An override cursor still active here means that an action set a wait cursor and left
        // without restoring it, for example on an error path.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Years Y-4 .. Y-1 complete, Y missing: 108 exist, 26 are created.
    void tile1_cria_o_que_falta() {
        montar_perfil();
        AbaOrganizacao aba;
        aba.definir_caminho_perfil_ativo(perfil);
        // Per category, account and year there are 13 folders: the year and its 12 months. Here
        // that is 2 categories x 2 accounts x 4 years x 13 = 208, plus 4 account folders and 2
        // category folders, which gives the 214 expected below.
        QVERIFY(aba.criar_pastas_locais_por_periodo({"Home", "Work"}, ano_atual - 4, ano_atual - 1).ok);
        dialogos::RoteiroDialogos roteiro;
        // One answer is enough: it accepts the question, and the "Folders created!" box that
        // follows needs no decision.
        roteiro.responder(Resposta::botao("OK"));
        aba.acao_botao_1();
        QCOMPARE(titulos(roteiro), (QStringList{"Checking Accounts and Old Emails", "Folders created!"}));
        const QString q = roteiro.pedidos[0].texto;
        // The date is shown as day/month/year. It comes from the oldest message in Home's Inbox,
        // and its year is also the start of the period on the next lines.
        QVERIFY(q.contains("• Date of the oldest email found: 06/01/" + QString::number(ano_atual - 4)));
        QVERIFY(q.contains("• Folder creation period: " + QString::number(ano_atual - 4) + " to " +
                           QString::number(ano_atual)));
        QVERIFY(q.contains("name exactly as in Account Settings):\n  • Home\n  • Work\n\nThe structure"));
        // Missing is just the current year: 2 categories x 2 accounts x 13 = 52. The two accounts
        // share the category folders, so the existing count is 214 and not twice the 108 of a
        // single account.
        QVERIFY(
            q.contains("ℹ️ 214 folder(s) already exist(s) and will be kept as they are; I'll create only the 52 "
                       "that are missing.\n\nClick OK"));
        QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_arvore());
        QVERIFY(aba.tree_pastas()->topLevelItemCount() > 0);
        QVERIFY(aba.lbl_aguarde()->text().isEmpty());
        // Counting again with the tab's own method shows that the structure on disk is now
        // complete for the whole period, including the current year.
        QCOMPARE(aba.contar_pastas_do_periodo({"Home", "Work"}, ano_atual - 4, ano_atual).faltantes, 0);

        // Again: everything exists.
        aba.stacked_widget()->setCurrentWidget(aba.tela_inicial());
        // The newer script takes over the boxes while the first one still exists. It has no
        // answers, since the action should stop after one notice.
        dialogos::RoteiroDialogos segundo;
        aba.acao_botao_1();
        QCOMPARE(titulos(segundo), QStringList{"The folders already exist"});
        QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_inicial());
    }

    // Same arithmetic as above with a single account: 2 category folders + 2 account folders + 2 x
    // 4 years x 13 = 108 existing, and 2 x 13 = 26 for the year that is missing.
    void tile1_contagem_de_uma_conta() {
        // One account, Y-4 .. Y with Y-4 .. Y-1 done: the counts 108 and 26.
        Profile p = b->profile("Thunderbird/Profiles/one");
        p.pop3_folder("pop.one.example");
        p.account({"account1", "server1", "pop3", "pop.one.example", "Solo", "", {{"id1", "s@one.example", ""}}});
        p.write_prefs();
        // A single message dated at the start of the period; without an old email the period would
        // begin at the current year and the counts would differ.
        p.mbox(
            "Mail/pop.one.example", {"Inbox"},
            mensagem("a@b.example", "s@one.example", "Mon, 6 Jan " + QByteArray::number(ano_atual - 4) + " 10:00:00"));
        ProfilesIni().profile("one", "Profiles/one", "1", true).write(b->path("Thunderbird"));
        AbaOrganizacao aba;
        aba.definir_caminho_perfil_ativo(p.path);
        QVERIFY(aba.criar_pastas_locais_por_periodo({"Solo"}, ano_atual - 4, ano_atual - 1).ok);
        dialogos::RoteiroDialogos roteiro; // Esc on the question: nothing is written
        aba.acao_botao_1();
        QCOMPARE(titulos(roteiro), QStringList{"Checking Accounts and Old Emails"});
        QVERIFY(roteiro.pedidos[0].texto.contains("ℹ️ 108 folder(s) already exist(s) and will be kept as they are; "
                                                  "I'll create only the 26 that are missing.\n\n"));
        // The number missing is still 26, which proves that dismissing the question left the disk
        // untouched.
        QCOMPARE(aba.contar_pastas_do_periodo({"Solo"}, ano_atual - 4, ano_atual).faltantes, 26);
        QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_inicial());
    }

    // Covers the two states before there is anything to organize: no profile at all, then a
    // profile whose preferences define no account.
    void tile1_sem_perfil_e_sem_contas() {
        AbaOrganizacao aba;
        {
            dialogos::RoteiroDialogos roteiro;
            aba.acao_botao_1();
            QCOMPARE(titulos(roteiro), QStringList{"Notice"});
            QCOMPARE(roteiro.pedidos[0].texto, QString("No active Thunderbird profile was found."));
        }
        Profile p = b->profile("Thunderbird/Profiles/empty");
        p.write_prefs();
        ProfilesIni().profile("e", "Profiles/empty", "1", true).write(b->path("Thunderbird"));
        dialogos::RoteiroDialogos roteiro;
        // "Yes" accepts going on without an account; Esc then dismisses the creation question, so
        // the test can look at the proposal without creating folders.
        roteiro.responder(Resposta::botao("Yes"));
        roteiro.responder(Resposta::esc());
        aba.acao_botao_1();
        QCOMPARE(titulos(roteiro), (QStringList{"No account found", "Checking Accounts and Old Emails"}));
        // The preselected button is the one that Enter presses, so it has to be the answer that
        // changes nothing.
        QCOMPARE(roteiro.pedidos[0].botoes.at(roteiro.pedidos[0].indice_padrao), QString("No"));
        // Without accounts the tab proposes one folder named "Main Account". With no email to date
        // the start, the period shrinks to the current year at both ends.
        QVERIFY(roteiro.pedidos[1].texto.contains("\n  • Main Account\n"));
        QVERIFY(roteiro.pedidos[1].texto.contains("Folder creation period: " + QString::number(ano_atual) + " to " +
                                                  QString::number(ano_atual)));
        QVERIFY(!QFileInfo::exists(p.path + "/Mail/Local Folders/Received messages"));
    }

    // The account name becomes a directory name, so ".." would climb out of the category folder.
    // The test combines a refused name with a creation that fails, and expects both to be
    // reported.
    void tile1_nome_recusado_e_erro() {
        montar_perfil(QStringLiteral(".."));
        AbaOrganizacao aba;
        // A regular file occupies the path where a directory has to be made, so creation fails on
        // any platform without touching permissions.
        QVERIFY(testsupport::write_file(lf + "/Sent messages.sbd", "a file where the category folder belongs"));
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(Resposta::botao("OK"));
        aba.acao_botao_1();
        QCOMPARE(titulos(roteiro), (QStringList{"Checking Accounts and Old Emails", "Error"}));
        QVERIFY(
            roteiro.pedidos[0].texto.contains("cannot be used as a folder name, so no folders are made for them "
                                              "(rename the account in Thunderbird's Account Settings):\n  • \"..\""));
        QVERIFY(roteiro.pedidos[1].texto.contains("Sent messages.sbd"));
        // After the failure the wait text must be gone and the start screen still shown, or the
        // user would be left with a tab that looks busy.
        QVERIFY(aba.lbl_aguarde()->text().isEmpty());
        QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_inicial());
        // This is one of the places where folders would appear if the refused name were used as a
        // path component.
        QVERIFY(!QFileInfo::exists(perfil + "/Mail/2025"));
    }

    void tile3_atualiza_o_ano() {
        montar_perfil();
        AbaOrganizacao aba;
        aba.definir_caminho_perfil_ativo(perfil);
        {
            // The profile has mail and accounts but no organized folders yet, and the update only
            // extends an existing structure, so it stops with a notice. The inner scope ends this
            // script before the next one starts.
            dialogos::RoteiroDialogos roteiro;
            aba.acao_botao_3();
            QCOMPARE(titulos(roteiro), QStringList{"No organized folder found"});
        }
        // Two past years exist for Home and none for Work. The update below asks for 26 folders, 2
        // categories x 13 for Home's current year, so Work adds nothing to the count.
        QVERIFY(aba.criar_pastas_locais_por_periodo({"Home"}, ano_atual - 2, ano_atual - 1).ok);
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(Resposta::botao("OK"));
        aba.acao_botao_3();
        QCOMPARE(titulos(roteiro), (QStringList{"Update folders", "Success"}));
        QVERIFY(roteiro.pedidos[0].texto.contains("(26 folder(s) to create;"));
        QCOMPARE(roteiro.pedidos[1].texto, "Structure updated including the year " + QString::number(ano_atual) + "!");
        QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_arvore());
        QCOMPARE(aba.contar_pastas_do_periodo({"Home"}, ano_atual - 2, ano_atual).faltantes, 0);
        dialogos::RoteiroDialogos de_novo;
        aba.acao_botao_3();
        QCOMPARE(titulos(de_novo), QStringList{"The folders already exist"});
    }

    // Each row lists the answers in box order, then the mode and keep flag expected at the
    // hand-over. An empty mode means that the transfer must not start. Button texts include their
    // surrounding spaces because the script names buttons by their text.
    void tile4_escolhas_data() {
        QTest::addColumn<QStringList>("respostas");
        QTest::addColumn<QString>("modo");
        QTest::addColumn<bool>("manter");
        QTest::newRow("copy") << QStringList{"Yes", " Copy "} << "copiar" << false;
        QTest::newRow("move, keep 48h") << QStringList{"Yes", " Move ", " I PREFER THAT "} << "mover" << true;
        QTest::newRow("move everything") << QStringList{"Yes", " Move ", " DON'T LEAVE A COPY, MOVE EVERYTHING "}
                                         << "mover" << false;
        // Dismissing the 48-hour question cancels the move. It must not fall through to either
        // choice, since one of them leaves no copy behind.
        QTest::newRow("Esc in the 48-hour box") << QStringList{"Yes", " Move ", "Esc"} << "" << false;
        QTest::newRow("Cancel in the choice box") << QStringList{"Yes", " Cancel "} << "" << false;
        QTest::newRow("Esc in the choice box") << QStringList{"Yes", "Esc"} << "" << false;
        QTest::newRow("No to the first question") << QStringList{"No"} << "" << false;
    }
    // Runs without a profile, because the questions come before the transfer and the hook replaces
    // the transfer itself.
    void tile4_escolhas() {
        QFETCH(QStringList, respostas);
        QFETCH(QString, modo);
        QFETCH(bool, manter);
        AbaOrganizacao aba;
        QList<std::pair<QString, bool>> chamadas;
        aba._transferencia_automatica_para_testes = [&](const QString &m, bool k) { chamadas.append({m, k}); };
        dialogos::RoteiroDialogos roteiro;
        for (const QString &r : respostas)
            roteiro.responder(r == "Esc" ? Resposta::esc() : Resposta::botao(r));
        aba.acao_botao_4();
        // Checked before the boxes are indexed: a failure here ends the test with the script's own
        // message instead of a misleading mismatch further down.
        QVERIFY2(roteiro.erros.isEmpty(), qPrintable(roteiro.erros.join(';')));
        QCOMPARE(roteiro.pedidos[0].titulo, QString("Confirm before continuing"));
        QCOMPARE(roteiro.pedidos[0].botoes.at(roteiro.pedidos[0].indice_padrao), QString("No"));
        // A row with one answer ends at the first question, so there is no second box to inspect.
        if (respostas.size() > 1) {
            QCOMPARE(roteiro.pedidos[1].titulo, QString("Email Organization"));
            QCOMPARE(roteiro.pedidos[1].botoes, (QStringList{" Move ", " Copy ", " Cancel "}));
        }
        if (modo.isEmpty()) {
            QVERIFY(chamadas.isEmpty());
        } else {
            // Exactly one call: the choice must neither be lost nor start the transfer twice.
            QCOMPARE(chamadas.size(), 1);
            QCOMPARE(chamadas[0].first, modo);
            QCOMPARE(chamadas[0].second, manter);
        }
    }

    // Both transfer actions must refuse while Thunderbird runs, because it may write to the same
    // mbox files. The refusal comes before any other question, as the list of titles shows, and
    // neither the transfer nor the source screen is reached.
    void tile4_e_8_com_thunderbird_aberto() {
        platform::TabelaProcessosFalsa t;
        t.processos.append({QStringLiteral("thunderbird"), std::nullopt});
        platform::set_process_table_para_testes(t);
        AbaOrganizacao aba;
        bool chamou = false;
        aba._transferencia_automatica_para_testes = [&](const QString &, bool) { chamou = true; };
        dialogos::RoteiroDialogos roteiro;
        aba.acao_botao_4();
        aba.acao_botao_8();
        QCOMPARE(titulos(roteiro), (QStringList{"Close Thunderbird first", "Close Thunderbird first"}));
        QVERIFY(!chamou);
        QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_inicial());
    }

    void tile8_abre_a_tela_de_origem() {
        montar_perfil();
        AbaOrganizacao aba;
        {
            dialogos::RoteiroDialogos roteiro; // No: the start screen stays, the tree is not filled
            aba.acao_botao_8();
            QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_inicial());
            QCOMPARE(aba.tree_pastas_origem()->topLevelItemCount(), 0);
        }
        // With "Yes" the picker is shown and filled. The test does not set an active profile, so
        // finding Inbox in the tree also proves that the action located the profile by itself.
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(Resposta::botao("Yes"));
        aba.acao_botao_8();
        QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_escolher_origem());
        QVERIFY(achar_item(aba.tree_pastas_origem(), inbox_home));
        QVERIFY(aba.lbl_status_origem()->text().startsWith("✅ Active Profile: "));
        QVERIFY(aba.lbl_aguarde()->text().isEmpty());
    }

    // The steps of a click on an account's folder, answered by a script; the hand-over is recorded.
    void tile8_passos_data() {
        QTest::addColumn<QString>("pasta");
        QTest::addColumn<QStringList>("respostas");
        QTest::addColumn<QStringList>("titulos_esperados");
        QTest::addColumn<QString>("modo");
        QTest::addColumn<QString>("falha"); // "", "ilegivel", "em_uso"
        // The usual run of boxes when the organized folders do not exist yet. Rows add a box
        // before or after it, or stop part of the way through.
        const QStringList ate_confirmar{"Folder structure not found", "Can we continue?", "Email Organization"};
        // The mode column packs two expectations into one string: "mover+48" stands for mode
        // "mover" with the keep flag set.
        QTest::newRow("Inbox, move keeping 48h") << "inbox" << QStringList{"Yes", "Yes", " Move ", " I PREFER THAT "}
                                                 << (ate_confirmar + QStringList{"Move Confirmation"}) << "mover+48"
                                                 << "";
        QTest::newRow("Sent, copy") << "sent" << QStringList{"Yes", "Yes", " Copy "} << ate_confirmar << "copiar"
                                    << "";
        QTest::newRow("No to the missing structure")
            << "inbox" << QStringList{"No"} << QStringList{"Folder structure not found"} << ""
            << "";
        QTest::newRow("No to Can we continue") << "inbox" << QStringList{"Yes", "No"}
                                               << QStringList{"Folder structure not found", "Can we continue?"} << ""
                                               << "";
        // Inbox and Sent tell the category by themselves, whereas Projects does not, so one more
        // box opens first. The answer " Sent " must then reach the pass as its category.
        QTest::newRow("user folder asks the category")
            << "projects" << QStringList{" Sent ", "Yes", "Yes", " Copy "}
            << (QStringList{"Type of emails in this folder"} + ate_confirmar) << "copiar"
            << "";
        QTest::newRow("category question cancelled")
            << "projects" << QStringList{" Cancel "} << QStringList{"Type of emails in this folder"} << ""
            << "";
        QTest::newRow("empty folder") << "empty" << QStringList{" Received "}
                                      << QStringList{"Type of emails in this folder", "Empty folder"} << ""
                                      << "";
        // No answers are scripted because the read failure ends the sequence at its first box,
        // ahead of the structure question.
        QTest::newRow("unreadable is not empty")
            << "inbox" << QStringList{} << QStringList{"Couldn't read that folder"} << ""
            << "ilegivel";
        // The file counts as in use from the start, but the message is expected only after the
        // structure question and before "Can we continue?".
        QTest::newRow("file in use after the structure question")
            << "inbox" << QStringList{"Yes"}
            << QStringList{"Folder structure not found", "File in use -- process cancelled"} << ""
            << "em_uso";
        // For an IMAP account the choice box has no move button, so the row can only copy.
        QTest::newRow("IMAP source: copy only")
            << "imap" << QStringList{"Yes", "Yes", " Copy "} << ate_confirmar << "copiar"
            << "";
    }
    // Clicks one folder of the source tree, answers from the row and compares both the boxes and
    // what reaches the transfer. The hook stops the run at the hand-over, so no message is moved
    // here.
    void tile8_passos() {
        QFETCH(QString, pasta);
        QFETCH(QStringList, respostas);
        QFETCH(QStringList, titulos_esperados);
        QFETCH(QString, modo);
        QFETCH(QString, falha);
        montar_perfil();
        AbaOrganizacao aba;
        aba.definir_caminho_perfil_ativo(perfil);
        // The tree is filled before the failures are injected, so the folder is listed normally
        // and the failure meets the click alone.
        aba.carregar_pastas_locais(aba.tree_pastas_origem(), aba.lbl_status_origem());
        const QString caminho = pasta == "inbox"      ? inbox_home
                                : pasta == "sent"     ? sent_home
                                : pasta == "imap"     ? imap_sent
                                : pasta == "projects" ? perfil + "/Mail/pop.home.example/Projects"
                                                      : perfil + "/Mail/pop.home.example/Empty";
        QTreeWidgetItem *item = achar_item(aba.tree_pastas_origem(), caminho);
        QVERIFY(item);
        // The bytes are kept to prove later that asking the questions and counting the messages
        // left the source unchanged.
        const QByteArray antes = testsupport::read_file(caminho);
        platform::InjecaoFalhas inj;
        // The limit is -1 for the chosen file, which makes its read fail, and 1 << 30 bytes for
        // other files, far more than the fixture writes. The lambda captures the path by value
        // because the injection is held outside this function.
        if (falha == "ilegivel")
            inj.limitar_leitura = [caminho](const QString &c, qint64, qint64) -> qint64 {
                return c == caminho ? -1 : 1 << 30;
            };
        if (falha == "em_uso")
            inj.em_uso = [caminho](const QString &c) { return c == caminho; };
        platform::set_injecao_falhas_para_testes(inj);

        QList<ChamadaTransferencia> chamadas;
        aba._transferencia_manual_para_testes = [&](const QString &c, const QList<PassadaTransferencia> &p,
                                                    const QString &m, bool k) {
            chamadas.append({c, p, m, k});
        };
        dialogos::RoteiroDialogos roteiro;
        for (const QString &r : respostas)
            roteiro.responder(Resposta::botao(r));
        aba.ao_clicar_pasta_origem(item, 0);
        QVERIFY2(roteiro.erros.isEmpty(), qPrintable(roteiro.erros.join(';')));
        QCOMPARE(titulos(roteiro), titulos_esperados);
        QCOMPARE(testsupport::read_file(caminho), antes);
        QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_inicial()); // the click never changes the screen

        if (falha == "ilegivel")
            QVERIFY(roteiro.pedidos[0].texto.contains("so it does NOT mean the folder is empty"));
        // The third box is the choice between moving and copying: with no category question for
        // this folder, the structure and continue boxes take the first two places.
        if (pasta == "imap" && roteiro.pedidos.size() >= 3) {
            QCOMPARE(roteiro.pedidos[2].botoes, (QStringList{" Copy ", " Cancel "}));
            QVERIFY(roteiro.pedidos[2].texto.contains("the emails stay on the server"));
        } else if (roteiro.pedidos.size() >= 3 && roteiro.pedidos.last().titulo == "Email Organization") {
            QCOMPARE(roteiro.pedidos.last().botoes, (QStringList{" Move ", " Copy ", " Cancel "}));
        }
        // The text of this box contains HTML tags such as <br> and <b>, which would be shown
        // literally in plain text format.
        for (const dialogos::Pedido &p : roteiro.pedidos)
            if (p.titulo == "Can we continue?")
                QCOMPARE(p.formato, Qt::RichText);

        // These rows stop before the hand-over, so there is no recorded call to take apart.
        if (modo.isEmpty()) {
            QVERIFY(chamadas.isEmpty());
            return;
        }
        QCOMPARE(chamadas.size(), 1);
        QCOMPARE(chamadas[0].caminho, caminho);
        QCOMPARE(chamadas[0].modo, modo.startsWith("mover") ? QString("mover") : QString("copiar"));
        QCOMPARE(chamadas[0].manter_48h, modo == "mover+48");
        QCOMPARE(chamadas[0].passadas.size(), 1);
        // The pointer is null if the pass holds the other kind, so it is checked before use. An
        // account's own folder must give a simple pass.
        const auto *s = std::get_if<PassadaSimples>(&chamadas[0].passadas[0]);
        QVERIFY(s);
        QCOMPARE(s->nome_conta, pasta == "imap" ? QString("Work") : QString("Home"));
        QCOMPARE(s->categoria, pasta == "inbox" ? QString("Received messages") : QString("Sent messages"));
        // The counts come from the fixture: Inbox 3, Sent 2, and 1 for both Projects and the IMAP
        // Sent. The -1 makes an absent count fail the comparison instead of throwing.
        QCOMPARE(s->quantidade.value_or(-1), pasta == "inbox" ? 3 : pasta == "sent" ? 2 : 1);
        // No filter means that the pass covers the whole file.
        QVERIFY(!s->filtro_emails);
    }

    // After a manual transfer the folder tree and the source picker show the folders it made.
    void tile8_arvores_mostram_pastas_novas() {
        montar_perfil();
        AbaOrganizacao aba;
        aba.definir_caminho_perfil_ativo(perfil);
        // Both trees are filled beforehand, so finding the new folder later proves a refresh and
        // not a first load.
        aba.carregar_pastas_locais();
        aba.carregar_pastas_locais(aba.tree_pastas_origem(), aba.lbl_status_origem());
        const QString nova = lf + "/Unidentified";
        // Stands in for the transfer by creating the one thing this test needs from it, a new mbox
        // file directly under Local Folders.
        aba._transferencia_manual_para_testes = [&](const QString &, const QList<PassadaTransferencia> &,
                                                    const QString &, bool) {
            testsupport::write_file(nova, testsupport::join_mbox({mensagem("x@a.example", "who@else.example",
                                                                           "Tue, 7 Jan 2025 10:00:00 +0000")}));
        };
        // Fixes the starting point: without this check the test could pass on a folder that was
        // already listed.
        QVERIFY(!achar_item(aba.tree_pastas(), nova));
        dialogos::RoteiroDialogos roteiro;
        for (const char *r : {"Yes", "Yes", " Copy "})
            roteiro.responder(Resposta::botao(QString::fromLatin1(r)));
        aba.ao_clicar_pasta_origem(achar_item(aba.tree_pastas_origem(), sent_home), 0);
        QVERIFY2(roteiro.erros.isEmpty(), qPrintable(roteiro.erros.join(';')));
        QVERIFY(achar_item(aba.tree_pastas(), nova));
        QVERIFY(achar_item(aba.tree_pastas_origem(), nova));
        QVERIFY(achar_item(aba.tree_pastas_origem(), sent_home));
    }

    // A loose folder: each message classified by its headers, the boxes say what was found.
    void tile8_pasta_solta_deteccao_data() {
        QTest::addColumn<QList<QByteArray>>("mensagens");
        QTest::addColumn<QStringList>("titulos_esperados");
        QTest::addColumn<bool>("com_detalhes");
        QTest::addColumn<QStringList>("resumo");
        const QByteArray d = "Tue, 7 Jan 2025 10:00:00 +0000";
        // The first message is addressed to Home's identity and counts as received; the second is
        // sent from it and counts as sent. The summary keeps one line per account and direction.
        QTest::newRow("all matched") << QList<QByteArray>{mensagem("x@a.example", "me@home.example", d),
                                                          mensagem("me@home.example", "x@a.example", d)}
                                     << QStringList{"What I figured out on my own", "Can we continue?",
                                                    "Email Organization"}
                                     << false
                                     << QStringList{"• Home (received): <b>1 email(s) found in this folder</b>",
                                                    "• Home (sent): <b>1 email(s) found in this folder</b>"};
        // The address in the second message belongs to no identity, so that message goes to
        // Unidentified, and the first box has to offer details about the comparison.
        QTest::newRow("some unmatched")
            << QList<QByteArray>{mensagem("x@a.example", "me@home.example", d),
                                 mensagem("x@a.example", "who@else.example", d)}
            << QStringList{"What I figured out on my own", "Can we continue?", "Email Organization"} << true
            << QStringList{"• Home (received): <b>1 email(s) found in this folder</b>",
                           "• Local Folders / Unidentified: <b>1 email(s) not identified automatically</b>"};
        QTest::newRow("none matched: no structure question")
            << QList<QByteArray>{mensagem("x@a.example", "who@else.example", d)}
            << QStringList{"I couldn't identify on my own", "Can we continue?", "Email Organization"} << true
            << QStringList{"• Local Folders / Unidentified: <b>1 email(s) not identified automatically</b>"};
    }
    void tile8_pasta_solta_deteccao() {
        QFETCH(QList<QByteArray>, mensagens);
        QFETCH(QStringList, titulos_esperados);
        QFETCH(bool, com_detalhes);
        QFETCH(QStringList, resumo);
        montar_perfil();
        AbaOrganizacao aba;
        aba.definir_caminho_perfil_ativo(perfil);
        // The messages are dated 2025 and both accounts get their folders for that year, so the
        // question about a missing structure stays out of the expected titles.
        QVERIFY(aba.criar_pastas_locais_por_periodo({"Home", "Work"}, 2025, 2025).ok);
        // The file lies directly in Local Folders, so no account can be inferred from its
        // location. This is what switches the click to detection by headers.
        const QString solta = perfil + "/Mail/Local Folders/Mixed";
        QVERIFY(testsupport::write_file(solta, testsupport::join_mbox(mensagens)));
        aba.carregar_pastas_locais(aba.tree_pastas_origem(), aba.lbl_status_origem());
        QTreeWidgetItem *item = achar_item(aba.tree_pastas_origem(), solta);
        QVERIFY(item);
        QList<ChamadaTransferencia> chamadas;
        aba._transferencia_manual_para_testes = [&](const QString &c, const QList<PassadaTransferencia> &p,
                                                    const QString &m, bool k) {
            chamadas.append({c, p, m, k});
        };
        dialogos::RoteiroDialogos roteiro;
        // The first box only informs, so closing it with Esc must still lead on to the next
        // question.
        roteiro.responder(Resposta::esc());
        roteiro.responder(Resposta::botao("Yes"));
        roteiro.responder(Resposta::botao(" Copy "));
        aba.ao_clicar_pasta_origem(item, 0);
        QVERIFY2(roteiro.erros.isEmpty(), qPrintable(roteiro.erros.join(';')));
        QCOMPARE(titulos(roteiro), titulos_esperados);
        // Detail text is expected exactly when at least one message went unmatched. It lists the
        // addresses compared, so the user can see why.
        QCOMPARE(!roteiro.pedidos[0].texto_detalhado.isEmpty(), com_detalhes);
        if (com_detalhes)
            QVERIFY(roteiro.pedidos[0].texto_detalhado.startsWith(
                "ACCOUNTS THE PROGRAM FOUND REGISTERED (emails used in the comparison):\n\n• Home: me@home.example"));
        // The whole text is compared, so the order of the summary lines and the tags between them
        // are fixed as well.
        QCOMPARE(roteiro.pedidos[1].texto,
                 "OK, I know where the emails you want to organize are. They're in the folder below:<br><br>" +
                     resumo.join("<br>") +
                     "<br><br>Now I'll send them to the folders we created, respecting the month/year date and the "
                     "account they belong to.<br><br>Can we continue?");
        QCOMPARE(chamadas.size(), 1);
        const auto *a = std::get_if<PassadaAuto>(&chamadas[0].passadas[0]);
        QVERIFY(a);
        // Two accounts, Home and Work: the Local Folders entry of the profile is not one of them.
        QCOMPARE(a->contas_reais.size(), 2);
        QCOMPARE(chamadas[0].modo, QString("copiar"));
    }

    // Through the real transfers: a move keeping the last 48 hours, then the same move again.
    // Every message ends exactly once in its month file, with its bytes.
    void tile8_mover_duas_vezes() {
        montar_perfil();
        AbaOrganizacao aba;
        aba.definir_caminho_perfil_ativo(perfil);
        // One hour ago lies well inside the 48 hours, while the 2025 messages below have fixed
        // dates and are meant to lie outside.
        const QDateTime agora = QDateTime::currentDateTime().addSecs(-3600);
        // The C locale gives English day and month names whatever the system language, as mail
        // dates require. The time is converted to UTC to agree with the +0000 that follows.
        const QByteArray recente_num =
            QLocale::c().toString(agora.toUTC(), "ddd, d MMM yyyy HH:mm:ss").toLatin1() + " +0000";
        const QList<QByteArray> msgs{mensagem("a@x.example", "me@home.example", "Tue, 7 Jan 2025 10:00:00 +0000"),
                                     mensagem("me@home.example", "b@x.example", "Wed, 5 Mar 2025 10:00:00 +0000"),
                                     mensagem("c@x.example", "me@home.example", recente_num)};
        const QString solta = perfil + "/Mail/Local Folders/Mixed";
        QVERIFY(testsupport::write_file(solta, testsupport::join_mbox(msgs)));
        aba.carregar_pastas_locais(aba.tree_pastas_origem(), aba.lbl_status_origem());
        // The first pass files three messages and leaves the recent one in the source. The second
        // pass meets that message again and must not file it a second time.
        for (int vez = 0; vez < 2; ++vez) {
            // Looked up again on each pass, because a transfer refreshes the trees and may delete
            // the item found before.
            QTreeWidgetItem *item = achar_item(aba.tree_pastas_origem(), solta);
            QVERIFY(item);
            dialogos::RoteiroDialogos roteiro;
            // Answers by title and not by position, since the boxes can differ between passes:
            // after the first one, organized folders exist. Boxes that ask for nothing known here
            // are closed with Esc.
            roteiro.ao_pedir = [](const dialogos::Pedido &p) {
                if (p.titulo == "Folder structure not found" || p.titulo == "Can we continue?")
                    return Resposta::botao("Yes");
                if (p.titulo == "Email Organization")
                    return Resposta::botao(" Move ");
                if (p.titulo == "Move Confirmation")
                    return Resposta::botao(" I PREFER THAT ");
                return Resposta::esc();
            };
            aba.ao_clicar_pasta_origem(item, 0);
            QVERIFY2(roteiro.erros.isEmpty(), qPrintable(roteiro.erros.join(';')));
            QVERIFY2(titulos(roteiro).contains("Process Complete"), qPrintable(titulos(roteiro).join(" | ")));
        }
        // The recent message stays in the source as well as being filed.
        QCOMPARE(testsupport::read_file(solta), msgs[2]);
        const QString lf_ = lf;
        const auto mes_ = [&](const QString &cat, int ano, int m) {
            // The month table runs from December down to January, hence 12 - m: January is index
            // 11 and March is index 9.
            return lf_ + "/" + cat + ".sbd/Home.sbd/" + QString::number(ano) + ".sbd/" + MESES_DECRESCENTE[12 - m];
        };
        // The filed copy is the message's bytes, marked unread as every filing does.
        const auto filed = [](const QByteArray &m) { return mailstore::marcar_bloco_como_nao_lido(m); };
        // Comparing the complete file shows that the month holds this message once, since a
        // duplicate would add bytes.
        QCOMPARE(testsupport::read_file(mes_("Received messages", 2025, 1)), filed(msgs[0]));
        QCOMPARE(testsupport::read_file(mes_("Sent messages", 2025, 3)), filed(msgs[1]));
        // The folder follows local time although the header is in UTC. At UTC+1, a message of 1
        // March 00:30 is written as 28 February 23:30 +0000 and is still expected under March.
        QCOMPARE(testsupport::read_file(mes_("Received messages", agora.date().year(), agora.date().month())),
                 filed(msgs[2]));
    }

    // A loose folder that cannot be read is not reported empty; one that is empty is.
    void tile8_pasta_solta_ilegivel_ou_vazia() {
        montar_perfil();
        AbaOrganizacao aba;
        const QString solta = perfil + "/Mail/Local Folders/Mixed";
        const QString vazia = perfil + "/Mail/Local Folders/Nothing";
        QVERIFY(testsupport::write_file(solta, mensagem("a@x.example", "me@home.example", "Tue, 7 Jan 2025 10:00:00")));
        QVERIFY(testsupport::write_file(vazia, QByteArray()));
        aba.carregar_pastas_locais(aba.tree_pastas_origem(), aba.lbl_status_origem());
        platform::InjecaoFalhas inj;
        // The file holds one message but its read fails, while the other file reads normally and
        // has zero bytes. The two clicks must therefore end in different boxes.
        inj.limitar_leitura = [solta](const QString &c, qint64, qint64) -> qint64 { return c == solta ? -1 : 1 << 30; };
        platform::set_injecao_falhas_para_testes(inj);
        bool chamou = false;
        aba._transferencia_manual_para_testes = [&](const QString &, const QList<PassadaTransferencia> &,
                                                    const QString &, bool) { chamou = true; };
        dialogos::RoteiroDialogos roteiro;
        aba.ao_clicar_pasta_origem(achar_item(aba.tree_pastas_origem(), solta), 0);
        aba.ao_clicar_pasta_origem(achar_item(aba.tree_pastas_origem(), vazia), 0);
        QCOMPARE(titulos(roteiro), (QStringList{"Couldn't read that folder", "Empty folder"}));
        QVERIFY(roteiro.pedidos[0].texto.startsWith("I tried to read the emails in \"📄 Mixed\", but couldn't"));
        // Neither case may reach the transfer.
        QVERIFY(!chamou);
    }

    void tile2_mostra_a_arvore() {
        montar_perfil();
        AbaOrganizacao aba;
        dialogos::RoteiroDialogos roteiro;
        // Without an active path set, showing the tree also has to find the default profile, which
        // the check on caminho_perfil_ativo confirms.
        aba.acao_botao_2();
        QVERIFY(roteiro.pedidos.isEmpty());
        QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_arvore());
        QCOMPARE(aba.caminho_perfil_ativo(), perfil);
        QVERIFY(aba.tree_pastas()->topLevelItemCount() > 0);
    }

    void tile8_grupo_e_arquivo_sumido() {
        montar_perfil();
        AbaOrganizacao aba;
        aba.carregar_pastas_locais(aba.tree_pastas_origem(), aba.lbl_status_origem());
        dialogos::RoteiroDialogos roteiro;
        // An account node groups folders and has no mbox file behind it, so clicking it must do
        // nothing, not even open a notice.
        aba.ao_clicar_pasta_origem(aba.tree_pastas_origem()->topLevelItem(0), 0); // an account node
        QVERIFY(roteiro.pedidos.isEmpty());
        QTreeWidgetItem *item = achar_item(aba.tree_pastas_origem(), inbox_home);
        // The tree still shows the item after its file is gone, as happens when a folder is
        // deleted outside the program between loading and clicking.
        QVERIFY(QFile::remove(inbox_home));
        Q_EMIT aba.tree_pastas_origem()->itemClicked(item, 0); // the tree's click reaches the handler
        QCOMPARE(titulos(roteiro), QStringList{"Notice"});
    }

    void tile5_lista_as_contas() {
        montar_perfil();
        AbaOrganizacao aba;
        // A path that belongs to no profile is replaced: the action detects the active profile
        // again instead of trusting the stored path.
        aba.definir_caminho_perfil_ativo("/somewhere/else");
        dialogos::RoteiroDialogos roteiro;
        aba.acao_botao_5();
        QCOMPARE(titulos(roteiro), (QStringList{"Before continuing", "Accounts found"}));
        QCOMPARE(aba.caminho_perfil_ativo(), perfil);
        // The kind of server is shown next to each name, and Local Folders is left out although
        // the profile defines it.
        QCOMPARE(roteiro.pedidos[1].texto, QString("We found the following accounts in the current profile:\n\n"
                                                   "  • Home  —  POP3\n  • Work  —  IMAP"));
    }

    void tile6_e_zoom() {
        qputenv("TIVORE_RESOURCE_DIR", (testsupport::test_data_dir() + "/../../resources").toUtf8());
        AbaOrganizacao aba;
        QStringList vistos;
        dialogos::RoteiroDialogos roteiro;
        // Called once per box. The first is a plain question, answered with the tutorial button;
        // the second is a real dialog, which the lambda operates while it is open and then closes
        // by rejecting it.
        roteiro.ao_pedir = [&](const dialogos::Pedido &p) {
            if (p.tipo != dialogos::Tipo::Dialogo)
                return Resposta::botao(" Show Tutorial ");
            QDialog *d = p.dialogo;
            auto *pct = d->findChild<QLabel *>("lbl_zoom_pct");
            // Presses the button with this exact text and notes the percentage after each press.
            // The minus button uses the sign "−" and not a hyphen; a text that matches no button
            // records nothing, so the final list comes out too short.
            const auto clicar = [&](const QString &texto, int vezes) {
                for (QPushButton *bt : d->findChildren<QPushButton *>())
                    if (bt->text() == texto)
                        for (int i = 0; i < vezes; ++i) {
                            bt->click();
                            vistos.append(pct->text());
                        }
            };
            vistos.append(pct->text());
            clicar("+", 8);
            clicar("−", 8);
            clicar("Original size", 1);
            clicar("−", 7);
            clicar("+", 8);
            auto *area = d->findChild<QScrollArea *>("area_rolagem");
            clicar("Original size", 1);
            // An upward turn of one notch, 120 units, with Ctrl held. It goes to the viewport, the
            // widget that receives wheel input inside a scroll area.
            QWheelEvent roda(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(area->viewport(), &roda);
            vistos.append(pct->text());
            // Here the vertical part of the turn is 0 and the movement is sideways. The expected
            // list has it step down, from 125% back to 100%.
            QWheelEvent horizontal(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(120, 0), Qt::NoButton,
                                   Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area->viewport(), &horizontal);
            vistos.append(pct->text());
            return Resposta::rejeitar();
        };
        aba.acao_botao_6();
        QCOMPARE(roteiro.pedidos[0].titulo, QString("Switch from IMAP to POP3"));
        QCOMPARE(roteiro.pedidos[1].titulo, QString("Example: how to enable POP3 in Gmail"));
        // Steps multiply or divide by 1.25 and are clamped to 30% and 400%. The label cuts off
        // decimals while the factor keeps them: from 400, 320, 256, 204.8 shows 204, then 163.84
        // shows 163 and 131.07 shows 131. Stepping from the displayed 163 would give 130. At a
        // limit a further press repeats the value, and after 30% the way up is 37.5, shown as 37.
        QCOMPARE(vistos, (QStringList{"100%", "125%", "156%", "195%", "244%", "305%", "381%", "400%", "400%",
                                      "320%", "256%", "204%", "163%", "131%", "104%", "83%",  "67%",  "100%",
                                      "80%",  "64%",  "51%",  "40%",  "32%",  "30%",  "30%",  "37%",  "46%",
                                      "58%",  "73%",  "91%",  "114%", "143%", "178%", "100%", "125%", "100%"}));
    }

    void tile7_relatorio() {
        montar_perfil();
        AbaOrganizacao aba;
        aba.definir_caminho_perfil_ativo(perfil);
        QVERIFY(aba.criar_pastas_locais_por_periodo({"Home"}, 2025, 2025).ok);
        // One message already filed under January, so the report has to separate organized mail
        // from mail still in the Inbox.
        QVERIFY(testsupport::write_file(
            lf + "/Received messages.sbd/Home.sbd/2025.sbd/01 - January",
            testsupport::join_mbox({mensagem("a@x.example", "me@home.example", "Tue, 7 Jan 2025 10:00:00")})));
        // This file contains a message, but its read is made to fail. The report must name the
        // file and leave its message out of the totals.
        const QString ilegivel = lf + "/Sent messages.sbd/Home.sbd/2025.sbd/02 - February";
        QVERIFY(testsupport::write_file(ilegivel, testsupport::join_mbox({mensagem("me@home.example", "a@x.example",
                                                                                   "Tue, 7 Jan 2025 10:00:00")})));
        platform::InjecaoFalhas inj;
        inj.limitar_leitura = [ilegivel](const QString &c, qint64, qint64) -> qint64 {
            return c == ilegivel ? -1 : 1 << 30;
        };
        platform::set_injecao_falhas_para_testes(inj);
        dialogos::RoteiroDialogos roteiro;
        aba.acao_botao_7();
        QCOMPARE(titulos(roteiro), QStringList{"Email Check"});
        const QString t = roteiro.pedidos[0].texto;
        // Received: 3 in the Inbox + 1 organized = 4. Sent: 2 in the source + 0 readable organized
        // = 2. The grand total is 6, without the messages in Projects and in the IMAP Sent folder.
        QVERIFY(t.contains("  • Home: still in the Inbox: 3  |  already organized: 1  |  total: 4"));
        QVERIFY(t.contains("• Still in the source file(s) (Sent): 2\n  • Already organized: 0\n  TOTAL sent: 2"));
        QVERIFY(t.contains("GRAND TOTAL OF EMAILS FOUND IN THIS PROFILE: 6"));
        QVERIFY(t.contains("🛑 WARNING: 1 file(s) could not be read"));
        QVERIFY(t.contains(QDir::toNativeSeparators(ilegivel)));
        // The warning has to stand above the figures, so that the reader knows they are incomplete
        // before relying on them.
        QVERIFY(t.indexOf("could not be read") < t.indexOf("📥 Received messages, by account:"));

        // A locked Inbox: its line says so, the totals leave it out.
        inj.em_uso = [this](const QString &c) { return c == inbox_home; };
        platform::set_injecao_falhas_para_testes(inj);
        dialogos::RoteiroDialogos travado;
        aba.acao_botao_7();
        const QString t2 = travado.pedidos[0].texto;
        QVERIFY(t2.contains("  • Home: ⚠️ It was NOT possible to read right now"));
        QVERIFY(t2.contains("\n\n🛑 WARNING: it wasn't possible to read the Inbox of Home because"));
        QVERIFY(t2.contains("GRAND TOTAL OF EMAILS FOUND IN THIS PROFILE: 3"));
    }

    // Two accounts whose identities share one Sent file: that file counts once.
    void tile7_sent_compartilhado() {
        montar_perfil(QStringLiteral("Home"), true);
        AbaOrganizacao aba;
        aba.definir_caminho_perfil_ativo(perfil);
        dialogos::RoteiroDialogos roteiro;
        aba.acao_botao_7();
        QCOMPARE(titulos(roteiro), QStringList{"Email Check"});
        const QString t = roteiro.pedidos[0].texto;
        QVERIFY2(t.contains("  • Other: still in the Inbox: 1  |  already organized: 0  |  total: 1"), qPrintable(t));
        QVERIFY2(t.contains("• Still in the source file(s) (Sent): 2\n  • Already organized: 0\n  TOTAL sent: 2"),
                 qPrintable(t));
        // Received is 3 for Home + 1 for Other, and the shared Sent file adds 2 once, which makes
        // 6. Counting it per account would give 8.
        QVERIFY(t.contains("GRAND TOTAL OF EMAILS FOUND IN THIS PROFILE: 6"));
    }

    // Uses another process name, "thunderbird-bin", which must be recognized too. With no answer
    // scripted the check ends at the warning, and no report box follows.
    void tile7_thunderbird_aberto_e_nao() {
        platform::TabelaProcessosFalsa t;
        t.processos.append({QStringLiteral("thunderbird-bin"), std::nullopt});
        platform::set_process_table_para_testes(t);
        AbaOrganizacao aba;
        dialogos::RoteiroDialogos roteiro;
        aba.acao_botao_7();
        QCOMPARE(titulos(roteiro), QStringList{"Thunderbird is open"});
    }

    // A click that arrives while an action runs is ignored.
    void acao_exclusiva() {
        AbaOrganizacao aba;
        int vezes = 0;
        // The inner call comes while the outer one is still running, as a click would during
        // nested event processing. It is dropped and not queued, so the counter stays at 1.
        aba.executar_acao_exclusiva([&] {
            ++vezes;
            aba.executar_acao_exclusiva([&] { ++vezes; });
        });
        QCOMPARE(vezes, 1);
        dialogos::RoteiroDialogos roteiro;
        // An exception from the action must not escape into Qt's event loop; it becomes an "Error"
        // box showing its text. That this action runs at all also proves the previous one released
        // the guard.
        aba.executar_acao_exclusiva([] { throw std::runtime_error("disk on fire"); });
        QCOMPARE(titulos(roteiro), QStringList{"Error"});
        QCOMPARE(roteiro.pedidos[0].texto, QString("disk on fire"));
        // The guard must be released after a throw as well, or the tab would ignore further
        // clicks.
        QVERIFY(!aba.acao_em_curso());
    }
};

// With Qt Widgets in use this creates the QApplication that the widgets need. The .moc include
// after it is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TstAcoesOrganizacao)
#include "tst_acoes_organizacao.moc"
