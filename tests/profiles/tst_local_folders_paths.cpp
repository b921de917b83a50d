/*
 * Checks three conversions of mail folder paths: from a folder inside Local Folders back to its
 * profile, from a mail path to the profile's Local Folders, and from a path to a short readable
 * text. They look for the parts "Mail" and "ImapMail" in the path, and which of these is tried
 * first differs between the second and the third. Most rows work on text with a fixed path style,
 * so Windows rules can be tested on another system. marcador_do_perfil_real uses real files,
 * because there a prefs.js on disk settles which part counts.
 */
#include "profiles/local_folders_paths.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using winpath::Estilo;

class TstLocalFoldersPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void perfil_da_pasta_local_data() {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("esperado");
        // The profile is what remains after removing three parts: Found, Local Folders and Mail.
        QTest::newRow("plain") << "C:\\Profiles\\p1\\Mail\\Local Folders\\Found"
                               << "C:\\Profiles\\p1";
        QTest::newRow("slashes and trailing") << "C:/Profiles/p1/Mail/Local Folders/Found/"
                                              << "C:\\Profiles\\p1";
        // ".." is resolved before the parts are examined: C:/a/../b becomes C:\b.
        QTest::newRow("dotdot") << "C:/a/../b/Mail/Local Folders/Found"
                                << "C:\\b";
        QTest::newRow("empty") << ""
                               << "";
        // Only a folder directly in a profile's Local Folders has a profile.
        QTest::newRow("too short") << "C:\\X"
                                   << "";
        QTest::newRow("not Local Folders") << "C:\\Profiles\\p1\\Mail\\pop.example\\Found"
                                           << "";
        QTest::newRow("not Mail") << "C:\\Profiles\\p1\\ImapMail\\Local Folders\\Found"
                                  << "";
        // Names are compared with case even in the Windows style.
        QTest::newRow("lower-case names") << "C:\\Profiles\\p1\\mail\\local folders\\Found"
                                          << "";
        // The root keeps its backslash, since "C:" alone means the current folder of that drive.
        QTest::newRow("profile at drive root") << "C:\\Mail\\Local Folders\\Found"
                                               << "C:\\";
    }
    void perfil_da_pasta_local() {
        QFETCH(QString, entrada);
        QFETCH(QString, esperado);
        QCOMPARE(perfil_a_partir_da_pasta_local(entrada, Estilo::Windows), esperado);
    }

    void local_folders_do_email_data() {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("esperado"); // "-" for no value
        QTest::newRow("imap") << "C:\\Profiles\\p1\\ImapMail\\account1\\INBOX"
                              << "C:\\Profiles\\p1\\Mail\\Local Folders";
        QTest::newRow("local sub-folder") << "C:\\Profiles\\p1\\Mail\\Local Folders\\Archives.sbd\\Old"
                                          << "C:\\Profiles\\p1\\Mail\\Local Folders";
        // The path may end at the marker itself; nothing has to follow Mail.
        QTest::newRow("the Mail folder") << "C:\\Profiles\\p1\\Mail"
                                         << "C:\\Profiles\\p1\\Mail\\Local Folders";
        QTest::newRow("slashes") << "C:/Profiles/p1/ImapMail/a/INBOX"
                                 << "C:\\Profiles\\p1\\Mail\\Local Folders";
        QTest::newRow("lower-case mail") << "C:\\Profiles\\p1\\mail\\x"
                                         << "-";
        // "Mail" is searched for before "ImapMail", even when it stands further right, so account1
        // is taken as the profile. That is the result for a path without a prefs.js to consult;
        // marcador_do_perfil_real shows the other case.
        QTest::newRow("Mail looked for first") << "C:\\Profiles\\p1\\ImapMail\\account1\\Mail"
                                               << "C:\\Profiles\\p1\\ImapMail\\account1\\Mail\\Local Folders";
        QTest::newRow("empty") << ""
                               << "-";
        // The two leading backslashes must survive normalising, or the share would turn into a
        // local path.
        QTest::newRow("network share") << "\\\\srv\\share\\p\\Mail\\Inbox"
                                       << "\\\\srv\\share\\p\\Mail\\Local Folders";
        // Nothing stands before the marker, so there is no profile folder to build on.
        QTest::newRow("marker first") << "Mail\\Inbox"
                                      << "-";
    }
    void local_folders_do_email() {
        QFETCH(QString, entrada);
        QFETCH(QString, esperado);
        // "-" stands for nullopt, so an empty path returned by mistake would still fail.
        QCOMPARE(obter_caminho_local_folders_do_email(entrada, Estilo::Windows).value_or("-"), esperado);
    }

    // The marker that counts is the one whose parent holds prefs.js.
    void marcador_do_perfil_real() {
        QTemporaryDir tmp;
        testsupport::ProfileBuilder b(tmp.path());
        auto p = b.profile("Mail/profiles/p1"); // a profile kept under a folder named "Mail"
        // prefs.js has to exist before the lookups. Going by the leftmost "Mail" would give
        // Mail/Local Folders directly under the temporary directory, which is not p1's folder.
        p.write_prefs();
        const QString lf = QDir::toNativeSeparators(QDir(p.path).filePath("Mail/Local Folders"));
        const QString imap_mail = p.mbox("ImapMail/imap.example", {"Mail", "Sub"}); // an IMAP folder named Mail
        const QString pop = p.mbox("Mail/pop.example", {"Inbox"});
        // Here the Mail folder lies inside an IMAP account. Its parent, imap.example, has no
        // prefs.js, so the ImapMail part next to p1's prefs.js decides.
        QCOMPARE(obter_caminho_local_folders_do_email(imap_mail).value_or("-"), lf);
        QCOMPARE(obter_caminho_local_folders_do_email(pop).value_or("-"), lf);
        QCOMPARE(obter_caminho_local_folders_do_email(QDir(lf).filePath("Inbox")).value_or("-"), lf);
        // Without prefs.js anywhere, the first "Mail" from the left decides.
        const QString sem = b.file("Other/Mail/x/Mail/Inbox");
        // Both "Mail" parts lack a prefs.js beside them, so Other is taken as the profile rather
        // than Other/Mail/x.
        QCOMPARE(obter_caminho_local_folders_do_email(sem).value_or("-"),
                 QDir::toNativeSeparators(QDir(tmp.path()).filePath("Other/Mail/Local Folders")));
    }

    void caminhos_linux() {
        QCOMPARE(perfil_a_partir_da_pasta_local("/home/u/.thunderbird/x/Mail/Local Folders/Found/", Estilo::Posix),
                 QString("/home/u/.thunderbird/x"));
        QCOMPARE(obter_caminho_local_folders_do_email("/home/u/.thunderbird/x/ImapMail/h/INBOX", Estilo::Posix)
                     .value_or("-"),
                 QString("/home/u/.thunderbird/x/Mail/Local Folders"));
        // "/" counts as a parent folder, so a marker directly below the root gives a result,
        // unlike the relative "Mail\Inbox" above.
        QCOMPARE(obter_caminho_local_folders_do_email("/Mail/Inbox", Estilo::Posix).value_or("-"),
                 QString("/Mail/Local Folders"));
    }

    void descrever_data() {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("separador");
        QTest::addColumn<QString>("esperado");
        // The text starts after the marker, and parent folders lose their .sbd suffix.
        QTest::newRow("local") << "C:\\Profiles\\p1\\Mail\\Local Folders\\Archives.sbd\\Old"
                               << " / "
                               << "Local Folders / Archives / Old";
        QTest::newRow("compact") << "C:\\Profiles\\p1\\Mail\\Local Folders\\Archives.sbd\\Old"
                                 << "/"
                                 << "Local Folders/Archives/Old";
        // The suffix is removed whatever its case, and then the standard name INBOX becomes
        // "Inbox". Other names, such as "work", stay as written.
        QTest::newRow("imap") << "C:\\Profiles\\p1\\ImapMail\\account1\\INBOX.SBD\\work"
                              << " / "
                              << "account1 / Inbox / work";
        // "ImapMail" is tried first here, the reverse of the Local Folders lookup. Starting from
        // the last "Mail" would lose the account name.
        QTest::newRow("ImapMail first") << "C:\\Profiles\\p1\\ImapMail\\account1\\Mail"
                                        << " / "
                                        << "account1 / Mail";
        QTest::newRow("standard names") << "C:\\Profiles\\p1\\Mail\\pop3-account\\Inbox.sbd\\sent mail"
                                        << " / "
                                        << "pop3-account / Inbox / Sent Mail";
        // Without a marker the whole path is described, drive included.
        QTest::newRow("no marker") << "D:\\exports\\inbox"
                                   << " / "
                                   << "D: / exports / Inbox";
        // A path that stops at the marker shows the marker's own name. In the next row a trailing
        // separator follows it, and the empty rest gives empty text.
        QTest::newRow("nothing after marker") << "C:\\Profiles\\p1\\Mail"
                                              << " / "
                                              << "Mail";
        QTest::newRow("separator after marker") << "C:\\Profiles\\p1\\Mail\\"
                                                << " / "
                                                << "";
        QTest::newRow("empty") << ""
                               << " / "
                               << ".";
        // No style is passed to this function, so it has to accept both kinds of separator.
        // Accented names are shown unchanged.
        QTest::newRow("linux path") << "/home/u/.thunderbird/x/Mail/Local Folders/Caixa de Saída"
                                    << " / "
                                    << "Local Folders / Caixa de Saída";
    }
    void descrever() {
        QFETCH(QString, entrada);
        QFETCH(QString, separador);
        QFETCH(QString, esperado);
        QCOMPARE(descrever_pasta_thunderbird(entrada, separador), esperado);
    }
};

QTEST_GUILESS_MAIN(TstLocalFoldersPaths)
#include "tst_local_folders_paths.moc"
