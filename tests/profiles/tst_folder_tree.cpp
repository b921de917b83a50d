/*
 * Builds small mail folder trees in a temporary directory, scans them, and compares the result as
 * text. The scan fills a node tree, and arvore and descrever flatten it into one indented line per
 * item, so a comparison covers names, order, nesting and stored roles together. Each test starts
 * from a fresh directory whose path is shown as "$". The last test checks the listing of a
 * profile's account folders instead, which returns lists of paths rather than a tree.
 */
#include "profiles/folder_tree.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// One line per item: indent, text, then the roles that are set.
void descrever(const NoArvorePastas &n, int nivel, QStringList &out, const QString &base) {
    QString linha = QString(nivel * 2, ' ') + n.texto;
    // In the expected text, role 0 is a mail file's path, 1 its account, 2 its category, 3 a .sbd
    // folder and 4 that folder's own mail file. Roles that were never set do not appear.
    for (const auto &[papel, valor] : n.dados) {
        QString v = valor.isValid() ? valor.toString() : "<none>";
        v.replace(base, "$");
        linha += QStringLiteral(" [%1=%2]").arg(papel - Qt::UserRole).arg(v);
    }
    out.append(linha);
    for (const auto &f : n.filhos)
        descrever(f, nivel + 1, out, base);
}

// The root node is a container and is not printed; its children start at level 0. With conta and
// cat left out, an account or category in the output was worked out by the scan itself.
QStringList arvore(const QString &dir, const QString &base, std::optional<QString> conta = std::nullopt,
                   std::optional<QString> cat = std::nullopt) {
    NoArvorePastas raiz;
    escaniar_estrutura(dir, raiz, conta, cat);
    QStringList out;
    for (const auto &f : raiz.filhos)
        descrever(f, 0, out, base);
    return out;
}

} // namespace

class TstFolderTree : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    QString base;

    // Callers name files in folders they have not made, such as "acc/Inbox.sbd/Sub", so write_file
    // is relied on to create missing parents.
    void arquivo(const QString &rel, const QByteArray &bytes = "x") {
        testsupport::write_file(base + "/" + rel, bytes);
    }
    void pasta(const QString &rel) { QDir().mkpath(base + "/" + rel); }

private Q_SLOTS:
    // Qt Test runs init before each test function and each data row. Replacing tmp deletes the
    // previous directory, so links made for one row cannot reach the next.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        base = tmp->path();
    }

    // Links are followed as Thunderbird follows them; a .sbd link back to its own folder (or
    // above it) ends there, so each real folder and mail file gives one item, quickly.
    void links_e_lacos_data() {
        QTest::addColumn<QStringList>("links"); // "target|link", both relative to base
        QTest::addColumn<QStringList>("esperado");
        // Inbox and Inbox.sbd merge into one item: the .sbd folder is role 3 and the mail file
        // beside it is role 4.
        const QStringList base_arvore{"📂 Inbox [3=$/acc/Inbox.sbd] [4=$/acc/Inbox]",
                                      "  📄 Sub [0=$/acc/Inbox.sbd/Sub] [1=<none>] [2=<none>]"};
        // Two links matter here: if both were followed, the number of paths would double at each
        // level, since A.sbd and B.sbd reappear inside one another.
        QTest::newRow("two .sbd links to their own folder")
            << QStringList{"acc/Inbox.sbd|acc/Inbox.sbd/A.sbd", "acc/Inbox.sbd|acc/Inbox.sbd/B.sbd"} << base_arvore;
        QTest::newRow("a .sbd link to the account folder") << QStringList{"acc|acc/Inbox.sbd/Up.sbd"} << base_arvore;
        // Far is listed under the path of the link, not of its target. It has no role 4 because no
        // mail file named Far lies beside it.
        QTest::newRow("a folder on another disk linked in")
            << QStringList{"other/Far.sbd|acc/Far.sbd"}
            << QStringList{"📂 Far [3=$/acc/Far.sbd]", "  📄 Deep [0=$/acc/Far.sbd/Deep] [1=<none>] [2=<none>]",
                           base_arvore[0], base_arvore[1]};
        // Zzz leads to the same real file as Inbox, which comes earlier in the order and keeps the
        // item.
        QTest::newRow("a mail file linked twice gives one item") << QStringList{"acc/Inbox|acc/Zzz"} << base_arvore;
        // A link out of the profile's mail is not listed.
        QTest::newRow("a .sbd link to the root of the file system") << QStringList{"/|acc/Root.sbd"} << base_arvore;
        QTest::newRow("a .sbd link to the folder above the account") << QStringList{".|acc/Up.sbd"} << base_arvore;
        QTest::newRow("a .sbd link into another profile's mail folders")
            << QStringList{"q/Mail/Local Folders|acc/Q.sbd"} << base_arvore;
        QTest::newRow("a mail file of another profile")
            << QStringList{"q/Mail/Local Folders/Inbox|acc/Q"} << base_arvore;
    }
    void links_e_lacos() {
        QFETCH(QStringList, links);
        QFETCH(QStringList, esperado);
        arquivo("acc/Inbox");
        arquivo("acc/Inbox.sbd/Sub");
        arquivo("other/Far.sbd/Deep");
        // The prefs.js makes q a profile of its own, which the rows linking into q/Mail depend on.
        arquivo("q/prefs.js");
        arquivo("q/Mail/Local Folders/Inbox");
        for (const QString &l : links) {
            const QString alvo = l.section('|', 0, 0);
            // "/" is passed unchanged as the target; prefixing base would point the link back into
            // the temporary directory.
            QVERIFY(QFile::link(alvo == "/" ? alvo : base + "/" + alvo, base + "/" + l.section('|', 1, 1)));
        }
        QElapsedTimer relogio;
        relogio.start();
        QCOMPARE(arvore(base + "/acc", base), esperado);
        // The time limit catches a scan that gives the right tree but walks the looping links many
        // times over to get it.
        QVERIFY2(relogio.elapsed() < 5000, qPrintable(QString::number(relogio.elapsed())));
    }

    // A killed run's left-overs are never offered as mail folders.
    void temporarios_fora_da_arvore() {
        arquivo("acc/Inbox");
        arquivo("acc/Inbox.organizador_tmp");
        arquivo("acc/Inbox.tivore_tmp");
        arquivo("acc/.Recovered_2026-01-01.tivore_tmp");
        pasta("acc/.Recovered_x.sbd");
        // The category comes from the name Inbox even though no account was given, so role 2 is
        // set while role 1 has no value.
        QCOMPARE(arvore(base + "/acc", base), QStringList{"📄 Inbox [0=$/acc/Inbox] [1=<none>] [2=Received messages]"});
    }

    void arquivos_da_conta() {
        for (const char *f : {"Inbox", "Inbox.msf", "Sent", "Trash", "popstate.dat", "INBOX.MSF"})
            arquivo(QString("acc/") + f);
        // Inbox.msf and popstate.dat are left out, but the .msf test is case-sensitive, so
        // INBOX.MSF is listed as a mail file. It sorts before Inbox because "N" precedes "n" by
        // code.
        QCOMPARE(arvore(base + "/acc", base, QString("Home")),
                 (QStringList{"📄 INBOX.MSF [0=$/acc/INBOX.MSF] [1=Home] [2=<none>]",
                              "📄 Inbox [0=$/acc/Inbox] [1=Home] [2=Received messages]",
                              "📄 Sent [0=$/acc/Sent] [1=Home] [2=Sent messages]",
                              "📄 Trash [0=$/acc/Trash] [1=Home] [2=<none>]"}));
    }

    void subpasta_com_irmao() {
        arquivo("lf/Archives", "mail");
        pasta("lf/Archives.sbd");
        arquivo("lf/Archives.sbd/2020", "");
        arquivo("lf/Empty", "");
        pasta("lf/Empty.sbd");
        pasta("lf/NoSbdDir");
        arquivo("lf/odd.sbd", "file named like a folder");
        arquivo("lf/index.sqlite");
        // Archives holds four bytes and gets role 4; Empty has a zero-byte mail file and does not.
        // An empty file without a .sbd folder, such as 2020, is still listed. NoSbdDir lacks the
        // suffix and is skipped, while odd.sbd is a file and so counts as mail.
        QCOMPARE(arvore(base + "/lf", base),
                 (QStringList{"📂 Archives [3=$/lf/Archives.sbd] [4=$/lf/Archives]",
                              "  📄 2020 [0=$/lf/Archives.sbd/2020] [1=<none>] [2=<none>]", "📂 Empty [3=$/lf/Empty.sbd]",
                              "📄 odd.sbd [0=$/lf/odd.sbd] [1=<none>] [2=<none>]"}));
    }

    // A sub-folder's own mail file that is a link into another profile is not taken as its mbox; an account
    // folder named through a link to itself is still read.
    void irmao_de_outro_perfil_e_conta_ligada() {
        arquivo("lf/Twin.sbd/2020", "");
        arquivo("q/prefs.js");
        arquivo("q/Mail/Local Folders/Inbox", "mail");
        QVERIFY(QFile::link(base + "/q/Mail/Local Folders/Inbox", base + "/lf/Twin"));
        QVERIFY(QFile::link(base + "/lf", base + "/lf-link"));
        // The linked Inbox is not empty, so the missing role 4 is due to where the link leads, not
        // to its size.
        const QStringList sem_irmao{"📂 Twin [3=$/lf/Twin.sbd]",
                                    "  📄 2020 [0=$/lf/Twin.sbd/2020] [1=<none>] [2=<none>]"};
        QCOMPARE(arvore(base + "/lf", base), sem_irmao);
        // Paths keep the name the scan was given, here lf-link, so they are rewritten before being
        // compared with the same expected lines.
        QCOMPARE(arvore(base + "/lf-link", base).replaceInStrings("$/lf-link/", "$/lf/"), sem_irmao);
    }

    void ordem_por_codigo_e_nomes_padrao() {
        for (const char *f : {"zeta", "Alpha", "inbox", "Zulu", "sent mail", "Ärger", "10", "9"})
            arquivo(QString("d/") + f);
        // Sorting uses the file names, not the text shown: "inbox" appears as "Inbox" yet follows
        // "Zulu", because "i" has a higher code than "Z". The pattern strips the roles, leaving
        // just names and order.
        QCOMPARE(arvore(base + "/d", base, QString("A")).replaceInStrings(QRegularExpression(" \\[.*"), ""),
                 (QStringList{"📄 10", "📄 9", "📄 Alpha", "📄 Zulu", "📄 Inbox", "📄 Sent Mail", "📄 zeta", "📄 Ärger"}));
    }

    void estrutura_organizada() {
        arquivo("lf/Received messages", "");
        pasta("lf/Received messages.sbd/Home.sbd/2024.sbd");
        arquivo("lf/Received messages.sbd/Home", "");
        arquivo("lf/Received messages.sbd/Home.sbd/2024", "");
        arquivo("lf/Received messages.sbd/Home.sbd/2024.sbd/03 - March", "m");
        arquivo("lf/Received messages.sbd/loose", "m");
        QStringList t = arvore(base + "/lf", base);
        // No account is passed in, so Home and the category are read from the folders above the
        // month. "loose" lies directly in the category folder and therefore has no account.
        QCOMPARE(t,
                 (QStringList{"📂 Received messages [3=$/lf/Received messages.sbd]",
                              "  📂 Home [3=$/lf/Received messages.sbd/Home.sbd]",
                              "    📂 2024 [3=$/lf/Received messages.sbd/Home.sbd/2024.sbd]",
                              "      📄 03 - March [0=$/lf/Received messages.sbd/Home.sbd/2024.sbd/03 - March] [1=Home] "
                              "[2=Received messages]",
                              "  📄 loose [0=$/lf/Received messages.sbd/loose] [1=<none>] [2=Received messages]"}));
    }

    void pasta_ilegivel_sem_filhos() {
        arquivo("lf/Locked", "m");
        pasta("lf/Locked.sbd");
        arquivo("lf/Locked.sbd/inside", "m");
        arquivo("lf/Open", "m");
        // Without read and execute permission the folder can't be listed, but it must still
        // appear, with its own mail file and no children.
        QFile::setPermissions(base + "/lf/Locked.sbd", QFile::WriteOwner);
        const QStringList t = arvore(base + "/lf", base);
        // Permissions are restored before anything is checked, because QCOMPARE and QSKIP leave
        // the function at once and the temporary directory could then not be fully removed.
        QFile::setPermissions(base + "/lf/Locked.sbd", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (geteuid() == 0)
            QSKIP("root reads any folder");
        QCOMPARE(t, (QStringList{"📂 Locked [3=$/lf/Locked.sbd] [4=$/lf/Locked]",
                                 "📄 Open [0=$/lf/Open] [1=<none>] [2=<none>]"}));
    }

    void pool_de_contas() {
        pasta("p/Mail/Local Folders");
        // Differs from the folder above by case alone. The exact name "Local Folders" is left out
        // of the pool and this one is kept, so the test needs a case-sensitive file system.
        pasta("p/Mail/local folders");
        pasta("p/Mail/b.example");
        pasta("p/Mail/A.example");
        arquivo("p/Mail/file-not-folder");
        pasta("p/ImapMail/imap.z");
        pasta("p/ImapMail/Imap.a");
        // Dangling links are no account folders.
        QVERIFY(QFile::link(base + "/nowhere", base + "/p/Mail/dangling-link"));
        QVERIFY(QFile::link(base + "/nowhere", base + "/p/ImapMail/dangling-link"));
        const auto m = montar_contas_mapeadas(base + "/p");
        QCOMPARE(m.chaves(), (QList<QString>{"pop3", "imap", "todas"}));
        QCOMPARE(m.valor("pop3"),
                 (QStringList{base + "/p/Mail/A.example", base + "/p/Mail/b.example", base + "/p/Mail/local folders"}));
        QCOMPARE(m.valor("imap"), (QStringList{base + "/p/ImapMail/Imap.a", base + "/p/ImapMail/imap.z"}));
        // The combined list is the pop3 folders followed by the imap ones, not a fresh sort.
        QCOMPARE(m.valor("todas"), m.valor("pop3") + m.valor("imap"));
        // A profile folder that does not exist gives empty lists.
        const auto vazio = montar_contas_mapeadas(base + "/missing");
        QCOMPARE(vazio.valor("pop3"), QStringList{});
        QCOMPARE(vazio.valor("todas"), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TstFolderTree)
#include "tst_folder_tree.moc"
