// The chooser's path rules: the IMAP test, the organised folders and the list of
// mail files below a profile's Mail folder.
#include "cleanup/escolha_pastas.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace cleanup;

// The rows for caminho_sob_imap and dentro_de_pasta_organizada use made-up paths and test the
// rules on text alone. The tests with links, and those of the file list, build real folders,
// because links have to be resolved on disk.
class TstEscolhaPastas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sob_imap_data() {
        QTest::addColumn<QString>("caminho");
        QTest::addColumn<bool>("imap");
        QTest::newRow("the folder itself") << "/prof/ImapMail" << true;
        QTest::newRow("inside") << "/prof/ImapMail/acct/INBOX" << true;
        QTest::newRow("other letter case") << "/prof/IMAPMAIL/acct" << true;
        QTest::newRow("dot and doubled separators") << "/prof/./ImapMail//acct" << true;
        QTest::newRow("parent step into it") << "/prof/Mail/../ImapMail/acct" << true;
        // The name begins with "ImapMail", so the match has to end at a path separator and not
        // just compare the start of the text.
        QTest::newRow("sibling ImapMail2") << "/prof/ImapMail2/acct" << false;
        QTest::newRow("Mail") << "/prof/Mail/Local Folders/Inbox" << false;
        QTest::newRow("empty") << "" << false;
    }
    void sob_imap() {
        QFETCH(QString, caminho);
        QFETCH(bool, imap);
        QCOMPARE(caminho_sob_imap(caminho, "/prof"), imap);
    }

    void link_para_dentro_do_imap() {
        QTemporaryDir dir;
        const QString perfil = dir.filePath("prof");
        testsupport::write_file(perfil + "/ImapMail/imap.example.com/INBOX", "From a\n");
        QDir().mkpath(perfil + "/Mail/Local Folders");
        // By its text the link is an ordinary file below Mail; only its target shows that it
        // belongs to ImapMail. It must therefore be left out of the list, which keeps just the
        // real Inbox.
        QVERIFY(QFile::link(perfil + "/ImapMail/imap.example.com/INBOX", perfil + "/Mail/Local Folders/Linked"));
        testsupport::write_file(perfil + "/Mail/Local Folders/Inbox", "From a\n");
        QVERIFY(caminho_sob_imap(perfil + "/Mail/Local Folders/Linked", perfil));
        QVERIFY(!caminho_sob_imap(perfil + "/Mail/Local Folders/Inbox", perfil));
        QCOMPARE(arquivos_para_limpeza_sob_mail(perfil), QStringList{perfil + "/Mail/Local Folders/Inbox"});
    }

    // Two .sbd links back to their own folder used to make this list grow without end.
    void laco_de_links_e_mail_ligado() {
        QTemporaryDir dir;
        testsupport::ProfileBuilder b(dir.path());
        auto p = b.profile("prof");
        p.mbox("Mail/Local Folders", {"Inbox"}, testsupport::build_mbox(1));
        p.mbox("Mail/Local Folders", {"Inbox", "Sub"}, testsupport::build_mbox(1));
        const QString sbd = p.path + "/Mail/Local Folders/Inbox.sbd";
        // Both links lead back to the folder that holds them, so a walk that follows them blindly
        // finds twice as many paths at each level: 2, 4, 8 and so on.
        QVERIFY(QFile::link(sbd, sbd + "/A.sbd"));
        QVERIFY(QFile::link(sbd, sbd + "/B.sbd"));
        // A file with this suffix holds mail like the others, yet it must not appear in the
        // expected list.
        p.file("Mail/Local Folders/Inbox.organizador_tmp", testsupport::build_mbox(1));
        // The loop links hold paths that pass through the profile's Mail folder. They dangle after
        // this rename and work again once Mail is a link to the new place, so both steps are
        // needed for the loop to exist.
        QVERIFY(QDir().rename(p.path + "/Mail", dir.filePath("other-disk")));
        QVERIFY(QFile::link(dir.filePath("other-disk"), p.path + "/Mail"));
        QElapsedTimer relogio;
        relogio.start();
        const QStringList r = arquivos_para_limpeza_sob_mail(p.path);
        QVERIFY2(relogio.elapsed() < 5000, qPrintable(QString::number(relogio.elapsed())));
        // The paths keep the profile's spelling, not that of the link's target, and each file
        // appears once despite the loops.
        QCOMPARE(r, QStringList({p.path + "/Mail/Local Folders/Inbox", sbd + "/Sub"}));
    }

    void organizadas_data() {
        QTest::addColumn<QString>("caminho");
        QTest::addColumn<bool>("organizada");
        QTest::newRow("month file") << "/p/Mail/Local Folders/Received messages.sbd/Acct.sbd/2024.sbd/01 - January"
                                    << true;
        QTest::newRow("sent, other case") << "/p/Mail/Local Folders/SENT MESSAGES.sbd/Acct" << true;
        // There is no ".sbd" here: the path is the category's own mail file, which lies beside the
        // organised folder and not inside it.
        QTest::newRow("category file itself") << "/p/Mail/Local Folders/Received messages" << false;
        QTest::newRow("inbox") << "/p/Mail/pop.example.com/Inbox" << false;
        // The ".." cancels the folder before it, leaving /p/Mail/Inbox, so a search of the raw
        // text for the folder name would give the wrong answer.
        QTest::newRow("folded away by ..") << "/p/Mail/Received messages.sbd/../Inbox" << false;
    }
    void organizadas() {
        QFETCH(QString, caminho);
        QFETCH(bool, organizada);
        QCOMPARE(dentro_de_pasta_organizada(caminho), organizada);
    }

    void arquivos_sob_mail() {
        QTemporaryDir dir;
        testsupport::ProfileBuilder b(dir.path());
        auto p = b.profile("prof");
        p.mbox("Mail/Local Folders", {"Inbox"}, testsupport::build_mbox(2));
        p.mbox("Mail/Local Folders", {"Archives", "2020"}, testsupport::build_mbox(1)); // Archives empty: no own mail
        p.mbox("Mail/Local Folders", {"Trash"}, testsupport::build_mbox(1));
        p.mbox("Mail/Local Folders", {"Trash", "Old"}, testsupport::build_mbox(1)); // Trash has own mail
        p.mbox("Mail/pop.example.com", {"Inbox"}, testsupport::build_mbox(1));
        // This file must be missing from the result, since the list covers Mail only.
        p.mbox("ImapMail/imap.example.com", {"INBOX"}, testsupport::build_mbox(1));
        const QStringList r = arquivos_para_limpeza_sob_mail(p.path);
        const QString lf = p.path + "/Mail/Local Folders/";
        // QCOMPARE on lists also checks the order: a folder's own file comes before those in its
        // .sbd, as Trash before Trash.sbd/Old, and Local Folders comes before pop.example.com.
        QCOMPARE(r, QStringList({lf + "Archives.sbd/2020", lf + "Inbox", lf + "Trash", lf + "Trash.sbd/Old",
                                 p.path + "/Mail/pop.example.com/Inbox"}));
    }
};

QTEST_GUILESS_MAIN(TstEscolhaPastas)
#include "tst_escolha_pastas.moc"
