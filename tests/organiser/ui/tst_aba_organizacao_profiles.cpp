/*
 * Builds Thunderbird profiles in a temporary directory and checks what the organiser tab makes of
 * them: its folder tree, status label, account pool and resolved sent folders. A tree test finds
 * its profile through a profiles.ini under APPDATA or sets the path on the tab, then calls
 * carregar_pastas_locais, which fills both the tree and the pool that later account queries are
 * checked against. Two helpers flatten a tree into lines of text, so structure, data roles and
 * expansion compare in one step. The directory, builder and environment are renewed before a test
 * runs, and must be in place before a tab looks for a profile.
 */
#include "organiser/ui/aba_organizacao.h"
#include "organiser/ui/troca_perfil_temporaria.h"
#include "platform/process_table.h"
#include "profiles/folder_tree.h"
#include "profiles/thunderbird_program.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using testsupport::AccountSpec;
using testsupport::Profile;
using testsupport::ProfileBuilder;
using testsupport::ProfilesIni;

namespace {

// Writes the item's own line first and then descends into its children, so the output follows the
// order on screen. A child of a top-level node comes out as "  📄 Inbox [0=$/p/Mail/Local
// Folders/Inbox] [2=Received messages]".
void descrever(const QTreeWidgetItem *it, int nivel, QStringList &out, const QString &base) {
    QString linha = QString(nivel * 2, ' ') + it->text(0);
    // The offsets 0 to 4 print as the role numbers. In the expected trees 0 is a mail file's path,
    // 1 its account, 2 its category, 3 a folder's path and 4 the mail file belonging to that
    // folder.
    for (int papel = Qt::UserRole; papel <= Qt::UserRole + 4; ++papel) {
        const QVariant v = it->data(0, papel);
        // An unset role prints nothing, while one set to an empty string would print as "[1=]".
        // The temporary directory's name changes from run to run, so "$" takes its place in paths.
        if (v.isValid())
            linha += QStringLiteral(" [%1=%2]").arg(papel - Qt::UserRole).arg(v.toString().replace(base, "$"));
    }
    // A folder node without children still gets a mark, as Zeta Orphan does with " -", because
    // role 3 is set. Ghost has neither children nor role 3 and ends without one.
    if (it->childCount() > 0 || it->data(0, Qt::UserRole + 3).isValid())
        linha += it->isExpanded() ? " +" : " -";
    out.append(linha);
    for (int i = 0; i < it->childCount(); ++i)
        descrever(it->child(i), nivel + 1, out, base);
}

// Top-level nodes start at depth 0, so their lines carry no indent.
QStringList arvore(const QTreeWidget &t, const QString &base) {
    QStringList out;
    for (int i = 0; i < t.topLevelItemCount(); ++i)
        descrever(t.topLevelItem(i), 0, out, base);
    return out;
}

} // namespace

// The tests share the three fields below and nothing else; a tab is made inside the test that uses
// it.
class TstAbaOrganizacaoProfiles : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<ProfileBuilder> b;
    QString base;

    // The active profile: an IMAP account, two POP3 accounts (one whose
    // recorded folder points into an old copy), a news server, Local Folders
    // listed first, an account without a folder, and unclaimed folders.
    Profile perfil_completo(const QString &rel) {
        // rel places the profile under the temporary directory. Two calls with different rel
        // values give profiles alike in all but their path, so a path prefix tells which one an
        // answer came from.
        Profile p = b->profile(rel);
        const QString pop_home = p.pop3_folder("pop.home.example");
        p.pop3_folder("pop.work.example-1");
        p.pop3_folder("10.1.2.3");
        p.pop3_folder("Zeta Orphan");
        p.imap_folder("imap.example.org");
        // The old copy really exists on disk, so a check for existence alone would accept it. The
        // tree must still show Mail/pop.home.example inside the profile for this account.
        const QString copia_antiga = b->path("old-copy/Mail/pop.home.example");
        QDir().mkpath(copia_antiga);

        // Local Folders comes first in the account list, yet the tree is expected to show it after
        // the mail accounts.
        p.local_folders_server("account1", "server1");
        p.account({"account2",
                   "server2",
                   "imap",
                   "imap.example.org",
                   "Work IMAP",
                   "",
                   {{"id2", "work@example.org", "imap://work@imap.example.org/Sent"}}});
        // The accented name checks that non-ASCII text survives the trip through prefs.js. The
        // identity's address should resolve to the Enviados file in Mail/pop.home.example.
        p.account({"account3",
                   "server3",
                   "pop3",
                   "pop.home.example",
                   "Casa Ação",
                   copia_antiga,
                   {{"id3", "casa@example.com", "mailbox://casa@pop.home.example/Enviados"}}});
        // No folder is recorded here and the host has no folder of exactly its name; the account
        // must be matched to Mail/pop.work.example-1, with its number suffix.
        p.account({"account4", "server4", "pop3", "pop.work.example", "Work POP", "", {{"id4", "w@example.com", ""}}});
        // A news server holds no mail folders, so the expected tree has no node for it.
        p.account({"account5", "server5", "nntp", "news.example.net", "News", "", {}});
        // Nothing on disk matches this host, which yields the "(physical folder not found)" node.
        p.account({"account6", "server6", "pop3", "missing.example", "Ghost", "", {}});
        p.account_list("account1,account3,account2"); // account4 and account6 follow, unlisted
        // The accounts reach prefs.js with this call, so they have to be declared before it.
        p.write_prefs();

        p.mbox("Mail/Local Folders", {"Inbox"}, testsupport::simple_mbox({"a"}));
        p.mbox("Mail/Local Folders", {"Archives", "2020"}, testsupport::simple_mbox({"b"}));
        p.mbox("Mail/Local Folders", {"Trash"});
        p.mbox("Mail/pop.home.example", {"Inbox"}, testsupport::simple_mbox({"c"}));
        p.mbox("Mail/pop.home.example", {"Enviados"}, testsupport::simple_mbox({"d"}));
        // A file that is not mail, lying among the mail files: the expected tree must not list it.
        p.file("Mail/pop.home.example/popstate.dat", "x");
        p.mbox("Mail/pop.work.example-1", {"Inbox"}, testsupport::simple_mbox({"e"}));
        p.mbox("Mail/10.1.2.3", {"Inbox"});
        p.mbox("ImapMail/imap.example.org", {"INBOX"}, testsupport::simple_mbox({"g"}));
        // INBOX is now both a mail file and a parent. The tree must merge the two into one node,
        // with INBOX.sbd in role 3 and INBOX in role 4.
        p.mbox("ImapMail/imap.example.org", {"INBOX", "Projects"}, testsupport::simple_mbox({"f"}));
        p.mbox("ImapMail/imap.example.org", {"Sent"});
        return p;
    }

private Q_SLOTS:
    // QtTest runs this before each test function and each data row. Replacing tmp deletes the
    // previous directory, so no profile carries over from one test to the next.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        b = std::make_unique<ProfileBuilder>(tmp->path());
        base = tmp->path();
        // Lookups through APPDATA now land in the temporary directory instead of the user's own
        // Thunderbird. sem_perfil relies on this: it writes no profiles.ini and expects no profile
        // to be found.
        qputenv("APPDATA", base.toUtf8());
        qputenv("TIVORE_DRIVE_ROOTS", b->dir("empty-drive").toUtf8());
    }

    // A new tab has loaded nothing yet, but its pool already holds the keys "pop3" and "imap" with
    // empty lists. The key "todas" joins them at the first successful load.
    void construtor() {
        AbaOrganizacao aba;
        QVERIFY(aba.caminho_perfil_ativo().isEmpty());
        QCOMPARE(aba.contas_mapeadas().chaves(), (QList<QString>{"pop3", "imap"}));
        QVERIFY(aba.contas_mapeadas().valor("pop3").isEmpty());
        QVERIFY(!aba.ultimo_diagnostico_deteccao());
        QVERIFY(!aba.ultimo_debug_servidores());
        QCOMPARE(aba.stacked_widget()->count(), 3);
        QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_inicial());
        QCOMPARE(aba.tree_pastas()->headerItem()->text(0),
                 QString("Folder Structure (as the user has already organized it)"));
        QCOMPARE(aba.lbl_status()->text(), QString("Locating active profile..."));
    }

    // The accounts follow the list "account1,account3,account2": Casa Ação, then Work IMAP. The
    // unlisted Work POP and Ghost come next, then Local Folders, and the unclaimed folders close
    // the tree.
    void arvore_do_perfil_ativo() {
        const Profile p = perfil_completo("Thunderbird/Profiles/main.default");
        ProfilesIni().profile("default", "Profiles/main.default", "1", true).write(b->path("Thunderbird"));

        AbaOrganizacao aba;
        aba.carregar_pastas_locais();
        QCOMPARE(aba.caminho_perfil_ativo(), p.path);
        QCOMPARE(aba.lbl_status()->text(), "✅ Active Profile: " + p.path);
        QCOMPARE(aba.lbl_status()->styleSheet(), QString("color: #27ae60; font-weight: bold;"));

        const QString m = "$/Thunderbird/Profiles/main.default/Mail";
        const QString i = "$/Thunderbird/Profiles/main.default/ImapMail";
        QCOMPARE(arvore(*aba.tree_pastas(), base),
                 (QStringList{
                     "👤 Casa Ação [3=" + m + "/pop.home.example] +",
                     "  📄 Enviados [0=" + m + "/pop.home.example/Enviados] [1=Casa Ação]",
                     "  📄 Inbox [0=" + m + "/pop.home.example/Inbox] [1=Casa Ação] [2=Received messages]",
                     "👤 Work IMAP [3=" + i + "/imap.example.org] +",
                     "  📂 Inbox [3=" + i + "/imap.example.org/INBOX.sbd] [4=" + i + "/imap.example.org/INBOX] -",
                     "    📄 Projects [0=" + i + "/imap.example.org/INBOX.sbd/Projects] [1=Work IMAP]",
                     "  📄 Sent [0=" + i + "/imap.example.org/Sent] [1=Work IMAP] [2=Sent messages]",
                     "👤 Work POP [3=" + m + "/pop.work.example-1] +",
                     "  📄 Inbox [0=" + m + "/pop.work.example-1/Inbox] [1=Work POP] [2=Received messages]",
                     "👤 Ghost (physical folder not found)",
                     "📁 Local Folders [3=" + m + "/Local Folders] +",
                     "  📂 Archives [3=" + m + "/Local Folders/Archives.sbd] -",
                     "    📄 2020 [0=" + m + "/Local Folders/Archives.sbd/2020]",
                     "  📄 Inbox [0=" + m + "/Local Folders/Inbox] [2=Received messages]",
                     "  📄 Trash [0=" + m + "/Local Folders/Trash]",
                     "❓ Other folders found (account not identified) +",
                     "  👤 Folder with no identified name [3=" + m + "/10.1.2.3] -",
                     "    📄 Inbox [0=" + m + "/10.1.2.3/Inbox] [2=Received messages]",
                     "  👤 Zeta Orphan [3=" + m + "/Zeta Orphan] -",
                 }));

        // Account and category roles are set on every mail-file item, to no value when unknown.
        const QTreeWidgetItem *trash = aba.tree_pastas()->topLevelItem(4)->child(2);
        QVERIFY(trash->data(0, Qt::UserRole).isValid());
        QVERIFY(!trash->data(0, Qt::UserRole + 1).isValid());

        QCOMPARE(aba.contas_mapeadas().chaves(), (QList<QString>{"pop3", "imap", "todas"}));
        QCOMPARE(aba.contas_mapeadas().valor("pop3").size(), 4);
        QCOMPARE(aba.contas_mapeadas().valor("imap"), QStringList{p.path + "/ImapMail/imap.example.org"});

        // The POP3 account's sent folder resolves now that the tree exists.
        const QList<ContaReal> contas = aba.obter_contas_reais();
        // Casa Ação is the first node of the tree but has index 1 here, so positions in this list
        // must not be taken from the tree.
        QCOMPARE(contas[1].nome_conta, QString("Casa Ação"));
        QCOMPARE(contas[1].identidades[0].sent_path.value_or("<none>"), p.path + "/Mail/pop.home.example/Enviados");
        QVERIFY(aba.montar_texto_diagnostico_prefs().contains("    -> account3 -> id3 -> casa@example.com"));
    }

    // Given a tree and a label, the load writes to those and leaves the tab's own pair as the
    // constructor set them.
    void arvore_em_widgets_dados() {
        const Profile p = perfil_completo("Thunderbird/Profiles/x");
        ProfilesIni().profile("x", "Profiles/x").write(b->path("Thunderbird"));
        AbaOrganizacao aba;
        QTreeWidget outra;
        QLabel rotulo;
        aba.carregar_pastas_locais(&outra, &rotulo);
        // Six nodes: four accounts, Local Folders and the group of unclaimed folders.
        QCOMPARE(outra.topLevelItemCount(), 6);
        QCOMPARE(aba.tree_pastas()->topLevelItemCount(), 0);
        QVERIFY(rotulo.text().startsWith("✅ Active Profile: "));
        QCOMPARE(aba.lbl_status()->text(), QString("Locating active profile..."));
        Q_UNUSED(p);
    }

    void botao_atualizar_recarrega() {
        perfil_completo("Thunderbird/Profiles/x");
        ProfilesIni().profile("x", "Profiles/x").write(b->path("Thunderbird"));
        AbaOrganizacao aba;
        aba.stacked_widget()->setCurrentWidget(aba.tela_arvore());
        // Both buttons are looked up by their visible text, so a changed caption leaves its
        // pointer null, and the QVERIFY after the loop ends the test before a null pointer is
        // clicked.
        QPushButton *atualizar = nullptr;
        QPushButton *voltar = nullptr;
        for (QPushButton *bt : aba.tela_arvore()->findChildren<QPushButton *>()) {
            if (bt->text() == "🔄 Refresh Tree")
                atualizar = bt;
            if (bt->text() == "⬅ Back to Menu")
                voltar = bt;
        }
        QVERIFY(atualizar && voltar);
        atualizar->click();
        // Nothing was loaded before the click, so these nodes can come from the button alone.
        QCOMPARE(aba.tree_pastas()->topLevelItemCount(), 6);
        QCOMPARE(aba.tree_pastas()->topLevelItem(4)->text(0), QString("📁 Local Folders"));
        voltar->click();
        QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_inicial());
    }

    void perfil_sem_prefs_nem_mail() {
        // No prefs.js: no accounts, so only Local Folders and the unclaimed folders show.
        Profile p = b->profile("p");
        p.pop3_folder("pop.example");
        p.mbox("Mail/Local Folders", {"Inbox"});
        AbaOrganizacao aba;
        // Setting the path by hand takes the place of a profiles.ini, which this test does not
        // write.
        aba.definir_caminho_perfil_ativo(p.path);
        aba.carregar_pastas_locais();
        QCOMPARE(arvore(*aba.tree_pastas(), base),
                 (QStringList{"📁 Local Folders [3=$/p/Mail/Local Folders] +",
                              "  📄 Inbox [0=$/p/Mail/Local Folders/Inbox] [2=Received messages]",
                              "❓ Other folders found (account not identified) +",
                              "  👤 pop.example [3=$/p/Mail/pop.example] -"}));
        QVERIFY(!aba.ultimo_debug_servidores());
        // With no servers read, the diagnosis keeps its heading and says why the list is empty,
        // rather than returning an empty text.
        QCOMPARE(aba.montar_texto_diagnostico_prefs(),
                 QString("RAW MAPPING READ DIRECTLY FROM prefs.js (account -> identity -> email):\n\n"
                         "(no server read -- prefs.js not found or unreadable)"));

        // Without a Mail folder the Local Folders node has neither data nor children.
        QDir(p.path + "/Mail").removeRecursively();
        // The profile gets its first prefs.js here, with an account whose host has no folder,
        // since the whole Mail directory has just gone.
        p.account({"account1", "server1", "pop3", "h", "Only", "", {}});
        p.write_prefs();
        // The second load runs on the same tab, so the comparison also proves that the nodes of
        // the first load are cleared.
        aba.carregar_pastas_locais();
        QCOMPARE(arvore(*aba.tree_pastas(), base),
                 (QStringList{"👤 Only (physical folder not found)", "📁 Local Folders"}));
        // No mail directory is left, so the paths pooled by the first load must be gone as well.
        QCOMPARE(aba.contas_mapeadas().valor("todas"), QStringList{});
    }

    void sem_perfil() {
        AbaOrganizacao aba;
        // A leftover node and a leftover pool entry are planted, so the test fails if a load that
        // finds no profile returns early and leaves old data on screen. The tree owns the item and
        // deletes it when cleared.
        aba.tree_pastas()->addTopLevelItem(new QTreeWidgetItem(QStringList{"stale"}));
        // auto takes a copy, so the planted entry reaches the tab only through
        // definir_contas_mapeadas.
        auto contas = aba.contas_mapeadas();
        contas.definir("todas", {"/stale"});
        aba.definir_contas_mapeadas(contas);
        aba.carregar_pastas_locais();
        QCOMPARE(aba.tree_pastas()->topLevelItemCount(), 0);
        QCOMPARE(aba.lbl_status()->text(), QString("❌ No recent profile was found."));
        QCOMPARE(aba.lbl_status()->styleSheet(), QString("color: #c0392b; font-weight: bold;"));
        // The pool is back to its initial keys; an emptied "todas" left behind would fail here.
        QCOMPARE(aba.contas_mapeadas().chaves(), (QList<QString>{"pop3", "imap"}));
        QVERIFY(aba.caminho_perfil_ativo().isEmpty());
    }

    void contas_de_outro_perfil_contra_o_proprio() {
        const Profile ativo = perfil_completo("Thunderbird/Profiles/a");
        const Profile outro = perfil_completo("Backups/b");
        ProfilesIni().profile("a", "Profiles/a").write(b->path("Thunderbird"));
        AbaOrganizacao aba;
        aba.carregar_pastas_locais();
        QCOMPARE(aba.caminho_perfil_ativo(), ativo.path);
        // The accounts are read for a profile other than the loaded one. The active path must stay
        // as it was, and the sent folder must resolve inside the profile asked for, although the
        // pool was filled from the active one.
        const QList<ContaReal> contas = aba.obter_contas_reais(outro.path);
        QCOMPARE(aba.caminho_perfil_ativo(), ativo.path);
        QCOMPARE(contas[1].identidades[0].sent_path.value_or("<none>"), outro.path + "/Mail/pop.home.example/Enviados");
    }

    void troca_temporaria_restaura_mesmo_com_erro() {
        const Profile ativo = perfil_completo("Thunderbird/Profiles/a");
        const Profile outro = perfil_completo("Backups/b");
        AbaOrganizacao aba;
        aba.definir_caminho_perfil_ativo(ativo.path);
        aba.carregar_pastas_locais();
        // Kept as a copy, to compare with the pool once the swap is undone.
        const auto contas_antes = aba.contas_mapeadas();
        try {
            // The guard lives inside the try block, so the exception destroys it before the
            // handler is entered; its destructor is what puts the path and the pool back.
            TrocaPerfilTemporaria troca(aba, outro.path, true);
            aba.carregar_pastas_locais();
            // Shows that the swap took effect. Without it, the checks after the handler would also
            // pass if nothing had ever been switched.
            QVERIFY(aba.contas_mapeadas().valor("imap").first().startsWith(outro.path));
            throw std::runtime_error("failure during the build");
        } catch (const std::runtime_error &) {
        }
        QCOMPARE(aba.caminho_perfil_ativo(), ativo.path);
        QVERIFY(aba.contas_mapeadas() == contas_antes);

        QTreeWidget t;
        QLabel l;
        // With false as the last argument the active path comes back but the pool stays that of
        // the other profile, which sets up the mismatch the rest of the test needs.
        aba.carregar_pastas_locais_do_perfil(outro.path, &t, &l, false);
        QCOMPARE(aba.caminho_perfil_ativo(), ativo.path);
        QCOMPARE(l.text(), "✅ Active Profile: " + outro.path);
        QVERIFY(aba.contas_mapeadas().valor("imap").first().startsWith(outro.path));

        // The pool left behind is the other profile's: the active profile's
        // sent folders still resolve inside the active profile.
        const QList<ContaReal> contas = aba.obter_contas_reais();
        QCOMPARE(contas[1].identidades[0].sent_path.value_or("<none>"), ativo.path + "/Mail/pop.home.example/Enviados");
        // Naming the active profile outright must give the same answer as leaving the argument
        // out.
        const QList<ContaReal> contas_por_argumento = aba.obter_contas_reais(ativo.path);
        QCOMPARE(contas_por_argumento[1].identidades[0].sent_path.value_or("<none>"),
                 ativo.path + "/Mail/pop.home.example/Enviados");
        // The result is keyed by server, and server3 is Casa Ação's. value(0) yields a default
        // identity when the list is empty, so a missing one fails the comparison instead of
        // reading out of range.
        const auto por_servidor =
            aba.obter_identidades_por_servidor(ativo.path + "/prefs.js", ativo.path + "/Mail/Local Folders");
        QCOMPARE(por_servidor.valor("server3").value(0).sent_path.value_or("<none>"),
                 ativo.path + "/Mail/pop.home.example/Enviados");
    }

    void mapeamento_pop3_e_pertence() {
        const Profile ativo = perfil_completo("Thunderbird/Profiles/a");
        AbaOrganizacao aba;
        aba.definir_caminho_perfil_ativo(ativo.path);
        QVERIFY(aba.diretorio_pertence_ao_perfil_ativo(ativo.path + "/Mail/x"));
        // This is the folder that prefs.js records for Casa Ação; it lies beside the profile, not
        // under it.
        QVERIFY(!aba.diretorio_pertence_ao_perfil_ativo(base + "/old-copy/Mail/pop.home.example"));
        aba.carregar_pastas_locais();
        // Three accounts pass the filter: Casa Ação, Work POP and Ghost. Ghost has no folder, so
        // it must be missing from the map rather than be given one of the two unclaimed folders.
        QList<ContaReal> pop3;
        for (const ContaReal &c : aba.obter_contas_reais())
            if (c.tipo == "pop3")
                pop3.append(c);
        const MapeamentoContas m = aba.mapear_contas_pop3_fisico(pop3);
        QCOMPARE(m.mapa.chaves(), (QList<QString>{"Casa Ação", "Work POP"}));
        QCOMPARE(m.pastas_restantes.chaves(), (QList<QString>{"10.1.2.3", "Zeta Orphan"}));
        AbaOrganizacao vazia;
        // Without an active profile the answer is false, even for the root of a real profile.
        QVERIFY(!vazia.diretorio_pertence_ao_perfil_ativo(ativo.path));
    }

    void leitores_preenchem_perfil_ativo() {
        const Profile p = perfil_completo("Thunderbird/Profiles/a");
        ProfilesIni().profile("a", "Profiles/a").write(b->path("Thunderbird"));
        AbaOrganizacao aba;
        // The first reader called on a fresh tab has to find the profile itself and store its
        // path. The listed accounts 1, 3 and 2 give server1, server3 and server2; the unlisted
        // ones are left out here, though the tree shows them.
        QCOMPARE(aba.obter_ordem_contas_prefs(), (QStringList{"server1", "server3", "server2"}));
        QCOMPARE(aba.caminho_perfil_ativo(), p.path);
        QCOMPARE(aba.obter_server_id_pastas_locais().value_or(""), QString("server1"));
        QCOMPARE(aba.localizar_profiles_ini().value_or(""), b->path("Thunderbird/profiles.ini"));
        QCOMPARE(aba.listar_perfis_via_ini().size(), 1);
    }

    void format_bytes_data() {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("texto");
        // Sizes below 1 GiB are shown in MB of 1048576 bytes, so 500 bytes is about 0.0005 MB and
        // rounds to 0.00.
        QTest::newRow("zero") << 0.0 << "0.00 MB";
        QTest::newRow("500 bytes") << 500.0 << "0.00 MB";
        QTest::newRow("1 MiB") << 1048576.0 << "1.00 MB";
        // The unit is chosen from the byte count before rounding: one byte short of 1 GiB is
        // 1023.999999 MB, which prints as 1024.00 MB and not as 1.00 GB.
        QTest::newRow("just under 1 GiB") << 1073741823.0 << "1024.00 MB";
        QTest::newRow("1 GiB") << 1073741824.0 << "1.00 GB";
        QTest::newRow("10 GiB") << 10737418240.0 << "10.00 GB";
        // GB is the largest unit, so 3 TiB stays at 3 * 1024 = 3072 GB, written without a
        // thousands separator.
        QTest::newRow("3 TiB, no grouping") << 3298534883328.0 << "3072.00 GB";
    }
    void format_bytes() {
        QFETCH(double, bytes);
        QFETCH(QString, texto);
        QCOMPARE(::format_bytes(bytes), texto);
        // Whole byte counts, as the callers hold them, go through unchanged.
        QCOMPARE(::format_bytes(static_cast<qint64>(bytes)), texto);
    }

    void thunderbird_aberto() {
        AbaOrganizacao aba;
        // The first process has no readable name. It must be passed over without ending the
        // search, so that thunderbird-bin in the second row is still found.
        platform::set_process_table_para_testes(
            platform::TabelaProcessosFalsa{{{std::nullopt, std::nullopt}, {QString("thunderbird-bin"), std::nullopt}}});
        QVERIFY(aba.thunderbird_esta_aberto());
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{{{QString("bash"), std::nullopt}}});
        QVERIFY(!aba.thunderbird_esta_aberto());
        // Another user's Thunderbird cannot hold this user's profile.
        platform::set_process_table_para_testes(
            platform::TabelaProcessosFalsa{{{QString("thunderbird"), std::nullopt, true}}});
        QVERIFY(!aba.thunderbird_esta_aberto());
        // The screens that ask before touching mail get an answer, not an error: "open", never a guessed "closed".
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{{}, true});
        // With the table unreadable, the free function throws while the tab's method catches that
        // case and answers true.
        QVERIFY_THROWS_EXCEPTION(platform::ErroTabelaProcessos, is_tb_process_running());
        QVERIFY(aba.thunderbird_esta_aberto());
        // The fake table is set through a free function and outlives this tab, so the real one is
        // put back for the tests that follow.
        platform::set_process_table_para_testes(std::nullopt);
    }

    // A profile written by Thunderbird 153: the tree follows mail.accountmanager.accounts, and a
    // folder address on the host two POP3 accounts share lands in its user's account.
    void perfil_do_thunderbird_153() {
        const QString perfil = tmp->filePath("k3x8q1wz.default-release");
        // The folders are made by hand because the prefs.js copied below is a fixed file: its
        // accounts need their directories on disk, or their nodes would read "(physical folder not
        // found)".
        for (const char *pasta : {"Mail/Local Folders", "Mail/pop.example.org", "Mail/pop.example-1.org",
                                  "Mail/pop.example.net", "Mail/Feeds", "ImapMail/imap.example.com"})
            QDir().mkpath(QDir(perfil).filePath(QLatin1String(pasta)));
        testsupport::write_file(QDir(perfil).filePath("prefs.js"),
                                testsupport::read_file(testsupport::test_data_dir() + "/thunderbird/prefs.js"));
        AbaOrganizacao aba;
        aba.definir_caminho_perfil_ativo(perfil);
        aba.carregar_pastas_locais();
        QStringList topo;
        for (int i = 0; i < aba.tree_pastas()->topLevelItemCount(); ++i)
            topo << aba.tree_pastas()->topLevelItem(i)->text(0);
        QCOMPARE(topo, (QStringList{"👤 dora@example.com", "👤 anna@example.org", "👤 bob@example.org",
                                    "👤 carl@example.net", "📁 Local Folders",
                                    "❓ Other folders found (account not identified)"})); // Feeds: no mail account
        const QString lf = QDir(perfil).filePath("Mail/Local Folders");
        // Both accounts use the host pop.example.org, so the user in the address decides: bob
        // belongs to pop.example-1.org and anna to pop.example.org. Separators are normalised
        // because the resolver may return native ones, which differ on Windows.
        QCOMPARE(QDir::fromNativeSeparators(
                     aba.resolver_uri_pasta_thunderbird("mailbox://bob@pop.example.org/Sent", lf).value_or(QString())),
                 perfil + "/Mail/pop.example-1.org/Sent");
        QCOMPARE(QDir::fromNativeSeparators(
                     aba.resolver_uri_pasta_thunderbird("mailbox://anna@pop.example.org/Sent", lf).value_or(QString())),
                 perfil + "/Mail/pop.example.org/Sent");
    }
};

// The tests create widgets, which need a full QApplication; the variant without a GUI would not
// do.
QTEST_MAIN(TstAbaOrganizacaoProfiles)
#include "tst_aba_organizacao_profiles.moc"
