// A profile as Thunderbird 153 writes it: prefs.js sorted by name, the account
// order in "mail.accountmanager.accounts", two POP3 accounts on one host (the
// second one's folder named "pop.example-1.org"), identities without a sent
// folder, one server deferring to Local Folders.
#include "profiles/accounts.h"
#include "profiles/folder_addresses.h"
#include "profiles/folder_tree.h"
#include "profiles/prefs_js.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The fixture's prefs.js in a profile folder with the account folders Thunderbird made.
QString montar_perfil(const QTemporaryDir &tmp) {
    // The result lies inside the caller's QTemporaryDir, so it is valid only while that object
    // lives. Callers keep tmp as a local for the whole test.
    const QString perfil = tmp.filePath("k3x8q1wz.default-release");
    // The account folders are made but left empty. The Sent paths expected further down therefore
    // name files that do not exist on disk, and only the folder names can matter.
    for (const char *pasta :
         {"Mail/Local Folders", "Mail/pop.example.org", "Mail/pop.example-1.org", "Mail/pop.example.net", "Mail/Feeds",
          "ImapMail/imap.example.com", "News/news.example.net"})
        QDir().mkpath(QDir(perfil).filePath(QLatin1String(pasta)));
    // The profile folder exists by now because mkpath made it as a parent of the account folders.
    // The fixture is copied, so a test works on its own prefs.js and not on the shared one.
    testsupport::write_file(QDir(perfil).filePath("prefs.js"),
                            testsupport::read_file(testsupport::test_data_dir() + "/thunderbird/prefs.js"));
    return perfil;
}

// Walks the accounts in order and answers for the first identity whose address matches exactly,
// case included. The two placeholder texts keep the failures apart: "(none)" means the identity
// exists but has no sent path, "(no identity)" means that the address was not read at all.
QString enviados(const QList<ContaReal> &contas, const QString &email) {
    for (const ContaReal &c : contas)
        for (const IdentidadeConta &i : c.identidades)
            if (i.email == email)
                return i.sent_path.value_or(QStringLiteral("(none)"));
    return QStringLiteral("(no identity)");
}

} // namespace

class TstPerfilThunderbird153 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ordem_das_contas() {
        QTemporaryDir tmp;
        const QString perfil = montar_perfil(tmp);
        // The expected order is not the numeric one: server5 comes first and server2 last. Sorting
        // by key, or keeping the order in which a sorted prefs.js names the servers, would fail
        // here.
        QCOMPARE(prefs::obter_ordem_contas_prefs(perfil),
                 QStringList({"server5", "server1", "server3", "server4", "server6", "server7", "server2"}));
    }

    // Thunderbird's own list wins over the older one wherever it stands; the older one still
    // counts alone.
    void ordem_lista_do_gerenciador_data() {
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<QStringList>("ordem");
        // Links each account key to its server key. The function returns server keys, so an order
        // such as "account2,account1" has to pass through these lines to become server2, server1.
        const QByteArray ligacoes = "user_pref(\"mail.account.account1.server\", \"server1\");\n"
                                    "user_pref(\"mail.account.account2.server\", \"server2\");\n";
        // The old list says account1,account2 and is read first, yet server2 must come out ahead
        // of server1. Taking the first list found would fail this row.
        QTest::newRow("manager list after the old one")
            << QByteArray("user_pref(\"mail.account.list\", \"account1,account2\");\n" + ligacoes +
                          "user_pref(\"mail.accountmanager.accounts\", \"account2,account1\");\n")
            << QStringList{"server2", "server1"};
        // Here the old list is read last, so taking the last list found would fail. The blank
        // after the comma also has to be trimmed, or " account1" would match no link.
        QTest::newRow("manager list before the old one")
            << QByteArray("user_pref(\"mail.accountmanager.accounts\", \"account2, account1\");\n" + ligacoes +
                          "user_pref(\"mail.account.list\", \"account1,account2\");\n")
            << QStringList{"server2", "server1"};
        // The old list runs against the order of the link lines, so the result cannot come from
        // the links alone.
        QTest::newRow("old list alone") << QByteArray("user_pref(\"mail.account.list\", \"account2,account1\");\n" +
                                                      ligacoes)
                                        << QStringList{"server2", "server1"};
        // Links without a list give an empty order. The function does not fall back on the order
        // in which the links are written.
        QTest::newRow("neither") << ligacoes << QStringList{};
    }
    void ordem_lista_do_gerenciador() {
        QFETCH(QByteArray, prefs);
        QFETCH(QStringList, ordem);
        QTemporaryDir tmp;
        testsupport::write_file(tmp.filePath("prefs.js"), prefs);
        // The local variable prefs does not hide the namespace of the same name: a name followed
        // by :: is looked up among namespaces and types only, so this still calls the function.
        QCOMPARE(prefs::obter_ordem_contas_prefs(tmp.path()), ordem);
    }

    // Sent folders: the address's user picks among servers on one host; a POP3 identity
    // without fcc_folder uses its own account's Sent, or Local Folders' when its server
    // defers there; IMAP keeps Local Folders/Sent.
    void pastas_de_enviados() {
        QTemporaryDir tmp;
        const QString perfil = montar_perfil(tmp);
        // Reading the accounts needs the profile's POP3 folders as a second input, so those are
        // gathered first from the same profile.
        const QList<ContaReal> contas = ler_contas_reais(perfil, pastas_pop3_do_perfil(perfil)).contas;
        const QString mail = QDir::toNativeSeparators(perfil + "/Mail/");
        auto caminho = [&](const QString &rel) { return QDir::toNativeSeparators(mail + rel); };
        QCOMPARE(enviados(contas, "anna@example.org"), caminho("pop.example.org/Sent"));
        // robert and bob both lead to pop.example-1.org, while anna stays in pop.example.org. The
        // address's host is the same for the three, so it cannot be what decides.
        QCOMPARE(enviados(contas, "robert@example.org"), caminho("pop.example-1.org/Sent"));
        QCOMPARE(enviados(contas, "bob@example.org"), caminho("pop.example-1.org/Sent"));
        // A Mail/pop.example.net folder exists on disk as well, so the presence of a folder must
        // not settle where the sent mail is.
        QCOMPARE(enviados(contas, "carl@example.net"), caminho("Local Folders/Sent"));
        QCOMPARE(enviados(contas, "dora@example.com"), caminho("Local Folders/Sent"));
    }

    void resolver_com_servidores_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("esperado"); // folder below /P/Mail; empty for none
        QTest::newRow("first user") << "mailbox://anna@pop.example.org/Sent"
                                    << "pop.example.org/Sent";
        QTest::newRow("second user") << "mailbox://bob@pop.example.org/Sent"
                                     << "pop.example-1.org/Sent";
        // User names are compared without regard to case: BOB finds the entry for bob.
        QTest::newRow("user case differs") << "mailbox://BOB@pop.example.org/Sent"
                                           << "pop.example-1.org/Sent";
        QTest::newRow("encoded user") << "mailbox://eve%40example.org@pop.example.org/Inbox"
                                      << "pop.example-2.org/Inbox";
        // Three servers share this host and none has the user zed, so the answer is no folder
        // instead of a guess among the three.
        QTest::newRow("unknown user on a shared host") << "mailbox://zed@pop.example.org/Sent"
                                                       << "";
        QTest::newRow("unique host by its key") << "mailbox://carl@pop.example.net/Sent"
                                                << "pop.example.net/Sent";
        // The pool has no folder called mail.example.com. The server list has to lead from that
        // host to mail.example-1.com.
        QTest::newRow("unique host by its folder") << "mailbox://fay@mail.example.com/Sent"
                                                   << "mail.example-1.com/Sent";
        // "Local%20Folders" is decoded, and the user in front of it is not looked up. The folder
        // comes from the separate Local Folders argument, as the pool does not contain it.
        QTest::newRow("local folders") << "mailbox://nobody@Local%20Folders/Sent"
                                       << "Local Folders/Sent";
    }
    void resolver_com_servidores() {
        QFETCH(QString, uri);
        QFETCH(QString, esperado);
        // The /P folders are plain strings that the test never creates, so the answer has to come
        // from the arguments alone. pop.example-1.org stands ahead of pop.example.org, so the
        // order of the pool does not favour the first user.
        const QStringList pool{"/P/Mail/pop.example-1.org", "/P/Mail/pop.example-2.org", "/P/Mail/pop.example.net",
                               "/P/Mail/pop.example.org", "/P/Mail/mail.example-1.com"};
        // Each entry holds a host, a user and the name of the folder below Mail. The first three
        // entries share one host, which makes the user necessary to tell them apart.
        const QList<ServidorPasta> servidores{
            {"pop.example.org", "anna", "pop.example.org"},
            {"pop.example.org", "bob", "pop.example-1.org"},
            {"POP.example.org", "eve@example.org", "pop.example-2.org"},
            {"pop.example.net", "carl", "pop.example.net"},
            {"mail.example.com", "fay", "mail.example-1.com"},
        };
        const std::optional<QString> r = resolver_uri_pasta_thunderbird(uri, "/P/Mail/Local Folders", pool, servidores);
        if (esperado.isEmpty()) {
            // An empty expectation means no result. If one does come back, its path is printed
            // with the failure.
            QVERIFY2(!r, qPrintable(r.value_or(QString())));
            return;
        }
        // QVERIFY leaves the test function when it fails, so the dereference below is never
        // reached with an empty optional.
        QVERIFY(r);
        QCOMPARE(QDir::fromNativeSeparators(*r), "/P/Mail/" + esperado);
    }
};

QTEST_GUILESS_MAIN(TstPerfilThunderbird153)
#include "tst_perfil_thunderbird_153.moc"
