/*
 * Checks how accounts and mailbox addresses are tied to mail folders. Both rest on a comparison
 * key, a name reduced to plain lower-case letters and digits: the address tests match a host by
 * equal keys, while the account mapping also accepts one key contained in the other. The mapping
 * takes accounts in list order, withholds a claimed folder from later accounts, and returns both
 * the claims and the leftovers. Paths are invented strings except in mapeamento, which builds two
 * temporary profiles to set a stored folder against the active one.
 */
#include "profiles/folder_addresses.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// tipo and server_id are fixed, so the cases differ in display name, raw name and stored folder.
// Leaving dir out gives nullopt, an account with no stored folder, which is not the same as an
// empty path.
ContaReal conta(const QString &nome, const QString &bruto = QString(), std::optional<QString> dir = std::nullopt) {
    ContaReal c;
    c.nome_conta = nome;
    c.tipo = "pop3";
    c.server_id = "server1";
    c.name_bruto = bruto;
    c.directory = std::move(dir);
    return c;
}
} // namespace

class TstFolderAddresses : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chave_de_comparacao_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("chave");
        // The accent goes but its letter stays: "Saída" gives "saida". Blanks go too, so the three
        // words run together.
        QTest::newRow("accents and blanks") << "Caixa de Saída"
                                            << "caixadesaida";
        QTest::newRow("local folders") << "Local Folders"
                                       << "localfolders";
        // Letters without a Latin base leave nothing, so unrelated names can share the empty key.
        // It proves no match; a row of mapeamento_casos covers that.
        QTest::newRow("greek only") << "Εισερχόμενα"
                                    << "";
        QTest::newRow("cyrillic only") << "Входящие"
                                       << "";
        // U+FB01 is one character that stands for "fi". It must be expanded before other
        // characters are dropped, or the key would be just "le".
        QTest::newRow("ligature") << QString(QChar(0xFB01)) + "le"
                                  << "file";
        QTest::newRow("full-width digits") << QString::fromUtf8("ｐｏｐ１２") << "pop12";
        QTest::newRow("punctuation") << "Pop-Server_1.x"
                                     << "popserver1x";
        QTest::newRow("empty") << ""
                               << "";
    }
    void chave_de_comparacao() {
        QFETCH(QString, texto);
        QFETCH(QString, chave);
        QCOMPARE(normalizar_para_comparacao(texto), chave);
    }

    void resolver_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("esperado"); // relative to /P/Mail, or empty for none
        QTest::newRow("local sent") << "mailbox://nobody@Local%20Folders/Sent"
                                    << "Local Folders/Sent";
        // The user part before the @ has no say in which folder is found.
        QTest::newRow("other user same folder") << "mailbox://someone.else@Local%20Folders/Sent"
                                                << "Local Folders/Sent";
        // Parent levels live in "<name>.sbd" folders while the last segment is the mail file
        // itself, so Archives and 2020 get the suffix and Sent does not.
        QTest::newRow("nested") << "mailbox://nobody@Local%20Folders/Archives/2020/Sent"
                                << "Local Folders/Archives.sbd/2020.sbd/Sent";
        // Empty segments are dropped before the path is built. Otherwise the doubled slash would
        // add a nameless level and the trailing one would turn Sent into a parent.
        QTest::newRow("doubled and trailing slashes") << "mailbox://nobody@Local%20Folders//Archives//Sent/"
                                                      << "Local Folders/Archives.sbd/Sent";
        QTest::newRow("encoded blank") << "mailbox://nobody@Local%20Folders/Sent%20Items"
                                       << "Local Folders/Sent Items";
        QTest::newRow("encoded utf-8") << "mailbox://nobody@Local%20Folders/Caixa%20de%20Sa%C3%ADda"
                                       << "Local Folders/Caixa de Saída";
        // Percent decoding must leave "+" alone; form-style decoding would make it a blank and
        // name a different mail file.
        QTest::newRow("plus stays") << "mailbox://nobody@Local%20Folders/a+b"
                                    << "Local Folders/a+b";
        QTest::newRow("host local-folders") << "mailbox://x@local-folders/Sent"
                                            << "Local Folders/Sent";
        QTest::newRow("host LOCALFOLDERS") << "mailbox://LOCALFOLDERS/Sent"
                                           << "Local Folders/Sent";
        // "Pop-Server" and the pool's "pop_server" both reduce to "popserver". The folder
        // "pop_server-1" has the key "popserver1" and is passed over.
        QTest::newRow("pop3 host by key") << "mailbox://me@Pop-Server/Sent"
                                          << "pop_server/Sent";
        // The key "otherhost" is merely contained in "otherhost1", the key of other_host-1. An
        // address needs equal keys, unlike the looser account mapping below.
        QTest::newRow("suffixed folder does not match") << "mailbox://me@Other-Host/Sent"
                                                        << "";
        QTest::newRow("imap scheme") << "imap://me@imap.example.com/Sent"
                                     << "";
        // The scheme is compared with case, although the host is not.
        QTest::newRow("capitalised scheme") << "Mailbox://nobody@Local%20Folders/Sent"
                                            << "";
        QTest::newRow("no folder path") << "mailbox://nobody@Local%20Folders/"
                                        << "";
        QTest::newRow("only slashes") << "mailbox://nobody@Local%20Folders///"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
        // Decoded segments that would leave the folder or name something else.
        QTest::newRow("dotdot") << "mailbox://nobody@Local%20Folders/../../prefs.js"
                                << "";
        // %2E%2E becomes ".." on decoding, so segments have to be checked after they are decoded,
        // not before.
        QTest::newRow("encoded dotdot") << "mailbox://nobody@Local%20Folders/%2E%2E/x"
                                        << "";
        QTest::newRow("single dot") << "mailbox://nobody@Local%20Folders/./Sent"
                                    << "";
        // The text is split at slashes before decoding. Here the one segment decodes to
        // "a/../../x", which would climb out of the folder if it were joined to the path.
        QTest::newRow("encoded slash") << "mailbox://nobody@Local%20Folders/a%2F..%2F..%2Fx"
                                       << "";
        QTest::newRow("encoded backslash") << "mailbox://nobody@Local%20Folders/a%5Cb"
                                           << "";
        QTest::newRow("colon") << "mailbox://nobody@Local%20Folders/C%3A"
                               << "";
        QTest::newRow("control character") << "mailbox://nobody@Local%20Folders/a%0Ab"
                                           << "";
        QTest::newRow("encoded empty via NUL") << "mailbox://nobody@Local%20Folders/%00"
                                               << "";
    }
    void resolver() {
        QFETCH(QString, uri);
        QFETCH(QString, esperado);
        const QStringList pool{"/P/Mail/other_host-1", "/P/Mail/pop_server", "/P/Mail/pop_server-1"};
        const std::optional<QString> r = resolver_uri_pasta_thunderbird(uri, "/P/Mail/Local Folders", pool);
        // An empty esperado demands no value at all, not an empty path; value_or is there to print
        // the unexpected path on failure.
        if (esperado.isEmpty())
            QVERIFY2(!r, qPrintable(r.value_or("")));
        else
            QCOMPARE(r.value_or("<none>"), "/P/Mail/" + esperado);
    }

    void resolver_antes_da_arvore() {
        QVERIFY(!resolver_uri_pasta_thunderbird("mailbox://me@pop_server/Sent", "/P/Mail/Local Folders", {}));
    }

    void resolver_mesma_chave_primeira_da_lista() {
        // Both names have the key "popserver", so the order of the pool decides and the first
        // entry wins.
        const QStringList pool{"/P/Mail/Pop.Server", "/P/Mail/pop_server"};
        QCOMPARE(resolver_uri_pasta_thunderbird("mailbox://me@popserver/Inbox", "/lf", pool).value_or(""),
                 QString("/P/Mail/Pop.Server/Inbox"));
    }

    void pertence_ao_perfil() {
        QVERIFY(diretorio_pertence_ao_perfil("/home/u/.thunderbird/x.default/Mail/pop",
                                             "/home/u/.thunderbird/x.default", false));
        // "x.default" is a plain text prefix of "x.default-release". The match has to end at a
        // path separator, or a neighbouring profile's folders would count as this one's.
        QVERIFY(!diretorio_pertence_ao_perfil("/home/u/.thunderbird/x.default-release/Mail/pop",
                                              "/home/u/.thunderbird/x.default", false));
        // With the last argument true, differences of case and of slash direction do not count.
        QVERIFY(diretorio_pertence_ao_perfil("C:\\USERS\\u\\x.default\\Mail", "c:/users/u/x.default", true));
        // An empty profile contains nothing and an empty folder belongs nowhere; a bare prefix
        // test would accept the first of these.
        QVERIFY(!diretorio_pertence_ao_perfil("C:\\x", "", true));
        QVERIFY(!diretorio_pertence_ao_perfil("", "C:\\x", true));
    }

    void mapeamento() {
        QTemporaryDir tmp;
        testsupport::ProfileBuilder b(tmp.path());
        auto ativo = b.profile("active");
        auto copia = b.profile("old-copy");
        const QString pop_a = ativo.pop3_folder("pop.home.example");
        const QString pop_b = ativo.pop3_folder("Pop_Work-1");
        const QString pop_c = ativo.pop3_folder("123.45.67.8");
        const QString imap_a = ativo.imap_folder("imap.example.org");
        const QString copia_pop = copia.pop3_folder("pop.home.example");
        const QStringList pool{pop_c, pop_b, pop_a, imap_a};

        // Stored folder in another copy: the active profile's folder of that name.
        const QList<ContaReal> contas{conta("Home", "pop.home.example", copia_pop), conta("Work", "pop-work"),
                                      conta("Imap", "imap.example.org", imap_a + "/"), conta("Lost", "nothing")};
        // Home's stored folder lies in old-copy, outside ativo.path, so it is matched by name to
        // pop_a. Work's raw name gives "popwork", contained in "popwork1" from Pop_Work-1. Lost
        // matches no folder.
        const MapeamentoContas m = mapear_contas_fisico(contas, pool, ativo.path);
        // The keys follow the order of the accounts, and an account without a folder gets no
        // entry.
        QCOMPARE(m.mapa.chaves(), (QList<QString>{"Home", "Work", "Imap"}));
        QCOMPARE(m.mapa.valor("Home"), pop_a);
        QCOMPARE(m.mapa.valor("Work"), pop_b);        // contained key (Thunderbird's "-1")
        QCOMPARE(m.mapa.valor("Imap"), imap_a + "/"); // trusted stored text, trailing separator kept
        // The trailing-separator folder had no used name, so it stays unclaimed.
        QCOMPARE(m.pastas_restantes.chaves(), (QList<QString>{"123.45.67.8", "imap.example.org"}));
    }

    void mapeamento_casos_data() {
        QTest::addColumn<QList<ContaReal>>("contas");
        QTest::addColumn<QStringList>("pool");
        QTest::addColumn<QStringList>("mapa"); // "name=path"
        QTest::addColumn<QStringList>("restantes");
        QTest::newRow("no accounts") << QList<ContaReal>{} << QStringList{"/m/a", "/m/b"} << QStringList{}
                                     << QStringList{"a", "b"};
        QTest::newRow("earlier account takes the folder")
            << QList<ContaReal>{conta("First", "shared"), conta("Second", "shared")} << QStringList{"/m/shared"}
            << QStringList{"First=/m/shared"} << QStringList{};
        // The trailing backslash is cut before the base name is taken: "Pop.Mail" gives "popmail",
        // the key of pop_mail, and "ACME" gives "acme".
        QTest::newRow("stored base name exact then normalised")
            << QList<ContaReal>{conta("X", "", "/elsewhere/Pop.Mail\\"), conta("Y", "", "/gone/ACME")}
            << QStringList{"/m/pop_mail", "/m/acme"} << QStringList{"X=/m/pop_mail", "Y=/m/acme"} << QStringList{};
        // /m/beta stands first in the pool and equals the display name, yet the raw name "alpha"
        // is tried first and decides.
        QTest::newRow("raw name before display name")
            << QList<ContaReal>{conta("beta", "alpha")} << QStringList{"/m/beta", "/m/alpha"}
            << QStringList{"beta=/m/alpha"} << QStringList{"beta"};
        // Both names and the folder have empty keys. Were empty keys compared, they would be equal
        // and this unrelated folder would be claimed.
        QTest::newRow("empty keys only by stored folder")
            << QList<ContaReal>{conta("Εισερχόμενα", "Входящие")} << QStringList{"/m/Почта"} << QStringList{}
            << QStringList{"Почта"};
        // Containment also works this way round: "mailprovideraccount" contains "provider", while
        // "xx" occurs nowhere in it.
        QTest::newRow("long candidate contains short folder")
            << QList<ContaReal>{conta("mail-provider-account")} << QStringList{"/m/xx", "/m/provider"}
            << QStringList{"mail-provider-account=/m/provider"} << QStringList{"xx"};
        // Two paths share the base name "host". The later one replaces the value but keeps the
        // first one's position, so the keys read host, z.
        QTest::newRow("same base name in pop3 and imap keeps one entry")
            << QList<ContaReal>{} << QStringList{"/P/Mail/host", "/P/Mail/z", "/P/ImapMail/host"} << QStringList{}
            << QStringList{"host", "z"};
    }
    void mapeamento_casos() {
        QFETCH(QList<ContaReal>, contas);
        QFETCH(QStringList, pool);
        QFETCH(QStringList, mapa);
        QFETCH(QStringList, restantes);
        // With an empty profile path a stored folder is not accepted as it stands, so these rows
        // exercise matching by name.
        const MapeamentoContas m = mapear_contas_fisico(contas, pool, QString());
        QStringList obtido;
        for (const auto &[k, v] : m.mapa)
            obtido.append(k + "=" + v);
        QCOMPARE(obtido, mapa);
        QCOMPARE(QStringList(m.pastas_restantes.chaves()), restantes);
        // restantes lists names without paths, so the surviving "host" path is checked here. The
        // text must equal the row's name, or this check is silently skipped.
        if (QTest::currentDataTag() == QByteArray("same base name in pop3 and imap keeps one entry"))
            QCOMPARE(m.pastas_restantes.valor("host"), QString("/P/ImapMail/host"));
    }
};

QTEST_GUILESS_MAIN(TstFolderAddresses)
#include "tst_folder_addresses.moc"
