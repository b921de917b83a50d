/*
 * Tests the reading of accounts, servers, identities and display names from a profile's prefs.js.
 * Each test gets a new temporary folder from init(), puts preference lines there as raw text or
 * through the builder's account calls, and then compares what the readers return. The builder's
 * account calls take effect in the file through write_prefs(), so that call has to come before the
 * reader runs. The narrow queries (account order, Local Folders server) come first, then whole
 * accounts, naming, merging and the diagnostic text, which is built from the tables an earlier
 * read returned.
 */
#include "profiles/accounts.h"
#include "profiles/prefs_js.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::AccountSpec;
using testsupport::Profile;
using testsupport::ProfileBuilder;

namespace {
// Key and value go in unescaped, so a value with quotes or backslashes has to arrive already
// escaped as prefs.js wants it. The two-argument arg() fills both places in one pass, so a percent
// sign followed by a digit in the key is not replaced again.
QString up(const QString &k, const QString &v) {
    return QStringLiteral("user_pref(\"%1\", \"%2\");").arg(k, v);
}
// The last line also gets its line break, so the result can be joined to other bytes without two
// preferences running together.
QByteArray linhas(const QStringList &l) {
    return (l.join('\n') + '\n').toUtf8();
}

// Keeps the order of the accounts, so a comparison with the result checks order and count as well
// as the names.
QStringList nomes(const QList<ContaReal> &contas) {
    QStringList r;
    for (const auto &c : contas)
        r.append(c.nome_conta);
    return r;
}
} // namespace

class TstAccounts : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    // Declared after tmp and so destroyed before it, while the temporary folder still exists.
    std::unique_ptr<ProfileBuilder> b;

    // Each call uses the same folder name, so a test that needs a second profile has to ask the
    // builder for another one, as texto_diagnostico does with "q".
    Profile novo() { return b->profile("p"); }

private Q_SLOTS:
    // Qt Test calls this before each test and before each row of a data-driven test, so no
    // prefs.js is carried over from one row to the next.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        // Replacing tmp has just removed the old folder, so the builder has to be replaced too or
        // it would keep writing to the old path.
        b = std::make_unique<ProfileBuilder>(tmp->path());
    }

    // The first column is the file's lines and the second the expected server ids. The list names
    // accounts, and the links turn each account into its server.
    void ordem_das_contas_data() {
        QTest::addColumn<QStringList>("prefs");
        QTest::addColumn<QStringList>("ordem");
        const QStringList links{up("mail.account.account1.server", "server1"),
                                up("mail.account.account2.server", "server2"),
                                up("mail.account.account3.server", "server3")};
        // Pieces are trimmed and empty ones skipped: the list reads account1, account3, account2,
        // which gives server1, server3, server2. The links stand in the order 1, 2, 3, so
        // following the file order instead would fail here.
        QTest::newRow("blanks and empty pieces")
            << (QStringList{up("mail.account.list", "account1, account3 ,,account2")} + links)
            << QStringList{"server1", "server3", "server2"};
        // Links alone give no order, and the result is empty rather than falling back to the order
        // of the links.
        QTest::newRow("no list line") << links << QStringList{};
        // The second list replaces the first and is not merged with it: account2 is linked and was
        // listed before, yet server2 is not in the result.
        QTest::newRow("later list wins") << (QStringList{up("mail.account.list", "account1,account2")} + links +
                                             QStringList{up("mail.account.list", "account3,account1")})
                                         << QStringList{"server3", "server1"};
        // The last line has a blank between the closing quote and the parenthesis. It gives no
        // link, so account2 is listed without a server and is left out.
        QTest::newRow("blank before parenthesis is not recognised")
            << QStringList{up("mail.account.list", "account1,account2"), up("mail.account.account1.server", "server1"),
                           "user_pref(\"mail.account.account2.server\", \"server2\" );"}
            << QStringList{"server1"};
        // Duplicates are judged by server, not by account: account1 and account4 differ, but both
        // lead to server1.
        QTest::newRow("two accounts on one server listed once")
            << QStringList{up("mail.account.list", "account1,account4"), up("mail.account.account1.server", "server1"),
                           up("mail.account.account4.server", "server1")}
            << QStringList{"server1"};
        // "srv1" does not have the form of a server id, so the link is refused and account1 drops
        // out of the order.
        QTest::newRow("link value must be a server id")
            << QStringList{up("mail.account.list", "account1"), up("mail.account.account1.server", "srv1")}
            << QStringList{};
        // Blanks and a comment before the call, or a comment after it, do not hide the call. The
        // server number need not match the account number either.
        QTest::newRow("text around the call")
            << QStringList{"  /* x */ " + up("mail.account.list", "account2") + " // trailing",
                           up("mail.account.account2.server", "server9")}
            << QStringList{"server9"};
        // With the two calls joined on one line, no server comes out for account1, so the order is
        // empty.
        QTest::newRow("list after a link on the same line is not a link")
            << QStringList{up("mail.account.list", "account1") + up("mail.account.account1.server", "server1")}
            << QStringList{};
    }
    void ordem_das_contas() {
        QFETCH(QStringList, prefs);
        QFETCH(QStringList, ordem);
        Profile p = novo();
        p.write_prefs_raw(linhas(prefs));
        QCOMPARE(prefs::obter_ordem_contas_prefs(p.path), ordem);
    }

    // Thousands of accounts (a profile that a tool filled) are ordered in linear time.
    void ordem_de_muitas_contas() {
        constexpr int N = 60000;
        QStringList ids;
        QByteArray texto;
        for (int i = 1; i <= N; ++i) {
            ids << QStringLiteral("account%1").arg(i);
            texto +=
                up(QStringLiteral("mail.account.account%1.server").arg(i), QStringLiteral("server%1").arg(i)).toUtf8() +
                '\n';
        }
        // The list comes last, after 60000 links, so the links have to be remembered before the
        // order is known. It also stands under another key than in the table above, so both keys
        // have to be read as the account list.
        texto += up("mail.accountmanager.accounts", ids.join(',')).toUtf8() + '\n';
        Profile p = novo();
        p.write_prefs_raw(texto);
        QElapsedTimer t;
        // Started after the file is written, so that only the reading is timed.
        t.start();
        const QStringList ordem = prefs::obter_ordem_contas_prefs(p.path);
        const qint64 ms = t.elapsed();
        // The full size shows that no account was lost or merged, and the two ends show the order,
        // without comparing 60000 entries one by one.
        QCOMPARE(ordem.size(), N);
        QCOMPARE(ordem.first(), QStringLiteral("server1"));
        QCOMPARE(ordem.last(), QStringLiteral("server%1").arg(N));
        // Linear: well under a second; a lookup per account took tens of seconds here.
        QVERIFY2(ms < 3000, qPrintable(QString::number(ms)));
    }

    void servidor_pastas_locais_data() {
        QTest::addColumn<QStringList>("prefs");
        QTest::addColumn<QString>("esperado");
        // First means first in the file, not the lowest number: server4 stands before server2 and
        // is the answer.
        QTest::newRow("first none wins") << QStringList{up("mail.server.server1.type", "pop3"),
                                                        up("mail.server.server4.type", "none"),
                                                        up("mail.server.server2.type", "none")}
                                         << "server4";
        // The type is compared with its exact case, so "None" does not mark the Local Folders
        // server.
        QTest::newRow("None is not Local Folders") << QStringList{up("mail.server.server1.type", "None")} << "";
        QTest::newRow("no none server") << QStringList{up("mail.server.server1.type", "imap")} << "";
    }
    void servidor_pastas_locais() {
        QFETCH(QStringList, prefs);
        QFETCH(QString, esperado);
        Profile p = novo();
        p.write_prefs_raw(linhas(prefs));
        // A missing result and an empty id look the same here because of value_or. That the result
        // is really absent is checked in sem_prefs_resultados_vazios.
        QCOMPARE(prefs::obter_server_id_pastas_locais(p.path).value_or(QString()), esperado);
    }

    // Nothing is written before reading. The readers have to answer with empty results, and
    // tabela_lida tells "could not be read" apart from "read, but holds no accounts".
    void sem_prefs_resultados_vazios() {
        Profile p = novo();
        QVERIFY(prefs::obter_ordem_contas_prefs(p.path).isEmpty());
        QVERIFY(!prefs::obter_server_id_pastas_locais(p.path));
        const LeituraContas l = ler_contas_reais(p.path, {});
        QVERIFY(l.contas.isEmpty());
        QVERIFY(!l.tabela_lida);
    }

    void bytes_invalidos_descartados() {
        Profile p = novo();
        // The bytes 0xff and 0xfe cannot occur in UTF-8. They are dropped, not turned into
        // replacement characters, so the list entry becomes account1 and finds its link. The
        // second escape ends at the letter o because that is no hex digit; a letter from a to f
        // there would be taken into the escape.
        p.write_prefs_raw(QByteArray("user_pref(\"mail.account.list\", \"acc\xff\xfeount1\");\n") +
                          linhas({up("mail.account.account1.server", "server1")}));
        QCOMPARE(prefs::obter_ordem_contas_prefs(p.path), QStringList{"server1"});
    }

    void padroes_recusam_chaves_parecidas() {
        Profile p = novo();
        // These keys resemble the ones that are read, or have values of another form: hostname
        // beside name, directory-rel beside directory, a prettyName with escaped quotes, and a
        // port without quotes.
        p.write_prefs_raw(linhas({up("mail.server.server1.type", "pop3"), up("mail.server.server1.hostname", "h"),
                                  up("mail.server.server1.directory-rel", "[ProfD]Mail/x"),
                                  up("mail.server.server1.name", "pop.example.com"),
                                  "user_pref(\"mail.server.server1.prettyName\", \"say \\\"hi\\\"\");",
                                  "user_pref(\"mail.server.server1.port\", 110);",
                                  up("mail.identity.id1.fcc_folder_picker_mode", "0")}));
        const LeituraContas l = ler_contas_reais(p.path, {});
        // Only the two accepted keys remain, in the order of the file.
        QCOMPARE(l.servidores.valor("server1").chaves(), (QList<QString>{"type", "name"}));
        // The prettyName line was refused, so the account takes its name from the plain name key.
        QCOMPARE(nomes(l.contas), QStringList{"pop.example.com"});
    }

    void contas_completas() {
        // POP3, IMAP, Local Folders, news and feeds; several identities; custom sent folders.
        Profile p = novo();
        // This path is the account's directory below and is also handed to the reader, which
        // resolves id2's sent folder to a place inside it.
        const QString pop_dir = p.pop3_folder("pop.example.com");
        // The fields are account id, server id, type, name, pretty name, directory and identities.
        // An identity is its id, its address and its sent folder, where an empty folder means that
        // none is set.
        p.account({"account1",
                   "server1",
                   "pop3",
                   "pop.example.com",
                   "Home",
                   pop_dir,
                   {{"id1", "me@example.com", ""},
                    {"id2", "alias@example.com", "mailbox://me@pop.example.com/Sent%20Items"}}});
        p.account({"account2",
                   "server2",
                   "imap",
                   "imap.example.org",
                   "Work",
                   "",
                   {{"id3", "work@example.org", "imap://work@imap.example.org/Sent"}}});
        // This server is not returned as an account, but its folder is the base for sent folders
        // that lie in Local Folders.
        p.local_folders_server("account3", "server3");
        p.account({"account4", "server4", "nntp", "news.example.net", "News", "", {{"id4", "news@example.net", ""}}});
        p.account({"account5", "server5", "rss", "Feeds", "Blogs", "", {}});
        // The name is an IP address and the pretty name is empty, so the account has to be named
        // after an identity. The first identity has no address, so the second one supplies it.
        p.account(
            {"account6",
             "server6",
             "pop3",
             "10.0.0.5",
             "",
             "",
             {{"id6", "", ""}, {"id7", "second@example.com", "mailbox://nobody@Local%20Folders/Archives/2020/Sent"}}});
        // The last case of naming: a pretty name of blanks, a name that looks like a server
        // address, and no identity, which leaves only the server id.
        p.account({"account7", "server7", "pop3", "123-45.6", "  ", "", {}});
        p.write_prefs();

        const QString lf = QDir::toNativeSeparators(QDir(p.path).filePath("Mail/Local Folders"));
        const LeituraContas l = ler_contas_reais(p.path, {pop_dir});
        QVERIFY(l.tabela_lida);
        // Seven servers give four accounts: Local Folders, news and feeds are left out, and the
        // others keep the order of their accounts.
        QCOMPARE(nomes(l.contas), (QStringList{"Home", "Work", "second@example.com", "Account (server7)"}));

        const ContaReal &home = l.contas[0];
        QCOMPARE(home.tipo, QString("pop3"));
        QCOMPARE(home.server_id, QString("server1"));
        QCOMPARE(home.name_bruto, QString("pop.example.com"));
        QCOMPARE(home.directory.value_or("<none>"), pop_dir);
        QCOMPARE(home.emails, (QStringList{"me@example.com", "alias@example.com"}));
        QCOMPARE(home.identidades.size(), 2);
        // With no folder set, the sent folder is "Sent" in Local Folders, even though this account
        // has a directory of its own.
        QCOMPARE(home.identidades[0].sent_path.value_or("<none>"), QDir(lf).filePath("Sent"));
        // The host in the address, pop.example.com, leads to that account's directory, and %20 is
        // decoded to a blank.
        QCOMPARE(home.identidades[1].sent_path.value_or("<none>"), QDir(pop_dir).filePath("Sent Items"));

        const ContaReal &work = l.contas[1];
        QCOMPARE(work.tipo, QString("imap"));
        // The empty directory given for this account comes back as no value, not as an empty
        // string.
        QVERIFY(!work.directory);
        QCOMPARE(work.identidades.size(), 1);
        QVERIFY(!work.identidades[0].sent_path); // IMAP folder addresses do not resolve

        const ContaReal &ip = l.contas[2]; // no usable name: first identity with an address
        QCOMPARE(ip.emails, QStringList{"second@example.com"});
        // Two identities were written, but id6 has no address and is not kept.
        QCOMPARE(ip.identidades.size(), 1);
        // On disk the subfolders of a mail folder lie in a folder with .sbd added to its name. So
        // Archives/2020/Sent becomes Archives.sbd/2020.sbd/Sent, and the last part stays as it is.
        QCOMPARE(ip.identidades[0].sent_path.value_or("<none>"), QDir(lf).filePath("Archives.sbd/2020.sbd/Sent"));

        QCOMPARE(l.contas[3].name_bruto, QString("123-45.6"));
        QVERIFY(l.contas[3].identidades.isEmpty());
        QCOMPARE(l.servidores.tamanho(), 7); // every server is kept for the diagnostic text
    }

    void nome_de_conta_data() {
        QTest::addColumn<QString>("pretty");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("pretty name wins") << "Work"
                                          << "Old name"
                                          << ""
                                          << "Work";
        // "123-45.6" is digits with separators and counts as a server address, so it is passed
        // over in favour of the identity's address.
        QTest::newRow("server-address name, identity address") << ""
                                                               << "123-45.6"
                                                               << "a@b.c"
                                                               << "a@b.c";
        QTest::newRow("server-address name, no identity") << ""
                                                          << "123-45.6"
                                                          << ""
                                                          << "Account (server1)";
        // The colon and the slash each become one underscore while the blank after the colon
        // stays, which gives "Sales_ East_West".
        QTest::newRow("forbidden characters") << "Sales: East/West"
                                              << ""
                                              << ""
                                              << "Sales_ East_West";
        // A pretty name of blanks still counts as set, so "Real" is not tried. After trimming
        // nothing is left, and the server id is used.
        QTest::newRow("blank pretty name does not fall back to name") << "   "
                                                                      << "Real"
                                                                      << ""
                                                                      << "Account (server1)";
        QTest::newRow("non-ascii kept") << "Caixa Ação ✉"
                                        << ""
                                        << ""
                                        << "Caixa Ação ✉";
    }
    void nome_de_conta() {
        QFETCH(QString, pretty);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, esperado);
        Profile p = novo();
        QList<testsupport::IdentitySpec> ids;
        // An empty column means an account with no identity at all, not an identity without an
        // address.
        if (!email.isEmpty())
            ids.append({"id1", email, ""});
        p.account({"account1", "server1", "pop3", name, pretty, "", ids});
        p.write_prefs();
        const LeituraContas l = ler_contas_reais(p.path, {});
        QCOMPARE(nomes(l.contas), QStringList{esperado});
    }

    void sanitizar_e_endereco() {
        // The outer blanks are trimmed, and each of the nine forbidden characters becomes one
        // underscore.
        QCOMPARE(sanitizar_nome_pasta("  a\\b/c:d*e?f\"g<h>i|j  "), QString("a_b_c_d_e_f_g_h_i_j"));
        // Blank, empty or null text would leave a folder without a name, so a fixed name is
        // returned instead.
        QCOMPARE(sanitizar_nome_pasta("   "), QString("Unnamed account"));
        QCOMPARE(sanitizar_nome_pasta(QString()), QString("Unnamed account"));
        QVERIFY(parece_endereco_servidor(" 192.168.0.1 "));
        QVERIFY(parece_endereco_servidor("7"));
        // Empty text counts as a server address too, so a caller that tests a name with this
        // function treats a missing one like an IP address.
        QVERIFY(parece_endereco_servidor(""));
        // Separators have to stand between digits: a dot at the end or a hyphen at the start is
        // refused, while "123-45.6" in the naming tests is accepted.
        QVERIFY(!parece_endereco_servidor("1.2.3."));
        QVERIFY(!parece_endereco_servidor("pop3.example"));
        QVERIFY(!parece_endereco_servidor("-1"));
    }

    // Two servers that end up with the same display name become one account. The first has no
    // directory and the second has one, so the checks below can tell which server each field came
    // from.
    void servidores_com_mesmo_nome_fundem() {
        Profile p = novo();
        p.account({"account1", "server1", "pop3", "a.example", "Home", "", {{"id1", "x@h", ""}, {"id2", "y@h", ""}}});
        const QString dir2 = p.pop3_folder("b.example");
        p.account({"account2", "server2", "imap", "b.example", "Home", dir2, {{"id3", "y@h", ""}, {"id4", "z@h", ""}}});
        p.write_prefs();
        const LeituraContas l = ler_contas_reais(p.path, {});
        QCOMPARE(l.contas.size(), 1);
        const ContaReal &c = l.contas[0];
        // Addresses are joined without duplicates: y@h occurs in both accounts and is listed once,
        // at its first place.
        QCOMPARE(c.emails, (QStringList{"x@h", "y@h", "z@h"}));
        // Identities are not reduced in the same way: two and two make four, with y@h in two of
        // them.
        QCOMPARE(c.identidades.size(), 4);
        // Type and raw name stay those of the first server.
        QCOMPARE(c.tipo, QString("pop3"));
        QCOMPARE(c.name_bruto, QString("a.example"));
        // Directory and server id both come from the second server, the one with a directory, so
        // the id still belongs to the folder.
        QCOMPARE(c.directory.value_or("<none>"), dir2);
        QCOMPARE(c.server_id, QString("server2"));
    }

    void diretorio_barras_duplas() {
        Profile p = novo();
        // Four backslashes in this source are two in the file, and the reader turns each pair into
        // one. No account line links server1 here, yet it is still returned, and the check relies
        // on that when it takes the first entry.
        p.write_prefs_raw(linhas({up("mail.server.server1.type", "pop3"), up("mail.server.server1.name", "h"),
                                  up("mail.server.server1.directory", "C:\\\\Users\\\\u\\\\Mail\\\\h")}));
        QCOMPARE(ler_contas_reais(p.path, {}).contas[0].directory.value_or("<none>"), QString("C:\\Users\\u\\Mail\\h"));
    }

    void texto_diagnostico() {
        // Without a server table the text says that nothing was read. This differs from a table
        // that was read but has nothing to show, which is the last check of this test.
        QCOMPARE(montar_texto_diagnostico_prefs(std::nullopt, std::nullopt),
                 QString("RAW MAPPING READ DIRECTLY FROM prefs.js (account -> identity -> email):\n\n"
                         "(no server read -- prefs.js not found or unreadable)"));

        Profile p = novo();
        // id2 has an empty address, and the text has to name the missing useremail key for it
        // rather than leave the identity out.
        p.account({"account1", "server1", "pop3", "pop.h", "Home", "", {{"id1", "me@h", ""}, {"id2", "", ""}}});
        // A second account on server1. Its empty fields do not displace the type and name that
        // account1 gave, as the expected text shows.
        p.account({"account2", "server1", "", "", "", "", {}});
        p.local_folders_server("account3", "server3");
        // server5 has a name and a type but no account pointing to it; server6 below is linked but
        // has no name.
        p.line(up("mail.server.server5.name", "orphan"));
        p.line(up("mail.server.server5.type", "imap"));
        p.line(up("mail.account.account6.server", "server6"));
        p.line(up("mail.server.server6.type", "pop3"));
        p.write_prefs();
        const LeituraContas l = ler_contas_reais(p.path, {});
        const QString texto = montar_texto_diagnostico_prefs(l.servidores, l.identidades.debug);
        // Local Folders (server3) does not appear, though it is in the file. The other servers
        // each get a heading with their accounts below.
        QCOMPARE(texto,
                 QString("RAW MAPPING READ DIRECTLY FROM prefs.js (account -> identity -> email):\n\n"
                         "\u2022 server1 [\"Home\", type=pop3]\n"
                         "    -> account1 -> id1 -> me@h\n"
                         "    -> account1 -> id2 -> NO \"mail.identity.id2.useremail\" in prefs.js\n"
                         "    -> account2: NO \"mail.account.account2.identities\" in prefs.js (or empty) -- this "
                         "account has no identity associated with it.\n"
                         "\u2022 server5 [\"orphan\", type=imap]\n"
                         "    -> NO \"mail.account.*.server\" in prefs.js points to this server_id -- that is, no "
                         "account (accountN) is linked to it.\n"
                         "\u2022 server6 [\"(no name)\", type=pop3]\n"
                         "    -> account6: NO \"mail.account.account6.identities\" in prefs.js (or empty) -- this "
                         "account has no identity associated with it."));

        // Identities unreadable: every shown server is unlinked.
        const QString sem_ids = montar_texto_diagnostico_prefs(l.servidores, std::nullopt);
        // The three are server1, server5 and server6; server3 is Local Folders and is not shown.
        QCOMPARE(sem_ids.count("no account (accountN) is linked to it."), 3);

        Profile so_locais = b->profile("q");
        so_locais.local_folders_server("account1", "server1").write_prefs();
        const LeituraContas l2 = ler_contas_reais(so_locais.path, {});
        // The table was read but holds only Local Folders, so the heading stands alone, without
        // the message about an unreadable file.
        QCOMPARE(montar_texto_diagnostico_prefs(l2.servidores, l2.identidades.debug),
                 QString("RAW MAPPING READ DIRECTLY FROM prefs.js (account -> identity -> email):\n"));
    }

    void identidades_por_servidor() {
        Profile p = novo();
        p.account({"account1", "server1", "pop3", "h", "H", "", {{"id1", "a@h", ""}}});
        p.account({"account2", "server1", "", "", "", "", {{"id2", "b@h", "mailbox://b@Local%20Folders/Sent%20Mail"}}});
        // server9 has no type or name in the file, but identities are grouped by the account link
        // alone, so it still gets an entry.
        p.account({"account3", "server9", "", "", "", "", {{"id3", "c@h", ""}}});
        p.write_prefs();
        // This call takes the path of prefs.js itself, not of the profile. "/lf" stands for the
        // Local Folders directory and need not exist, since only the resulting paths are compared.
        const LeituraIdentidades r = obter_identidades_por_servidor(QDir(p.path).filePath("prefs.js"), "/lf", {});
        QCOMPARE(r.por_servidor.chaves(), (QList<QString>{"server1", "server9"}));
        const QList<IdentidadeConta> s1 = r.por_servidor.valor("server1");
        QCOMPARE(s1.size(), 2);
        QCOMPARE(s1[0], (IdentidadeConta{"a@h", QString("/lf/Sent")}));
        // The host Local%20Folders leads to "/lf", and the folder name is decoded as well.
        QCOMPARE(s1[1], (IdentidadeConta{"b@h", QString("/lf/Sent Mail")}));
        QVERIFY(r.debug);
        QCOMPARE(r.debug->conta_para_identidades.valor("account1"), QStringList{"id1"});

        const LeituraIdentidades falha = obter_identidades_por_servidor(QDir(p.path).filePath("missing.js"), "/lf", {});
        // A file that cannot be read gives an empty map, and the absent debug part is what tells
        // this from a file without identities.
        QVERIFY(falha.por_servidor.vazio());
        QVERIFY(!falha.debug);
    }
};

// Gives the program a main function with a QCoreApplication, so no display is needed. The moc
// include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstAccounts)
#include "tst_accounts.moc"
