/*
 * Checks how profiles.ini is located and turned into a list of profiles, each with a name, a path
 * and a default flag. The tests share one Thunderbird folder below a temporary APPDATA; the file
 * in it is deleted before each test row, and a test that needs one writes its own bytes before
 * asking for the list. Rows with odd but readable content expect particular entries, while rows
 * with broken syntax expect an empty list. Windows path rules are checked apart from this, by
 * calling the path function directly with strings.
 */
#include "profiles/profiles_ini.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::ProfilesIni;

// QTest stores the columns of a data table by metatype, so the list type has to be known to that
// system before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(QList<PerfilIni>)

class TstProfilesIni : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString tb; // Thunderbird's folder under the fake APPDATA

    // cleanPath gives the expected paths a single spelling, without doubled slashes, so they can
    // be compared as plain strings with the paths returned.
    QString em_tb(const QString &rel) const { return QDir::cleanPath(tb + "/" + rel); }

private Q_SLOTS:
    // Runs once, before the first test. APPDATA has to be set by then because the functions under
    // test take no folder argument. The Thunderbird folder is made here, but without a
    // profiles.ini.
    void initTestCase() {
        qputenv("APPDATA", tmp.path().toUtf8());
        tb = QDir(tmp.path()).filePath("Thunderbird");
        QDir().mkpath(tb);
    }
    // Runs before each test function and each data row. Without it the file of the preceding row
    // would still be there when sem_arquivo runs. Removing a file that is not there just returns
    // false.
    void init() { QFile::remove(QDir(tb).filePath("profiles.ini")); }

    void entradas_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QList<PerfilIni>>("esperado");
        const QString abc = em_tb("Profiles/abc.default");

        QTest::newRow("general and one relative profile")
            << ProfilesIni().profile("default", "Profiles/abc.default").bytes()
            << QList<PerfilIni>{{"default", abc, false}};
        QTest::newRow("absolute profile unchanged") << ProfilesIni().profile("p1", "/srv/mail/p1", "0").bytes()
                                                    << QList<PerfilIni>{{"p1", "/srv/mail/p1", false}};
        // With the key left out, the path is joined to Thunderbird's folder, the same as for
        // IsRelative=1.
        QTest::newRow("IsRelative missing means relative")
            << ProfilesIni().profile("p2", "Profiles/abc.default", QString()).bytes()
            << QList<PerfilIni>{{"p2", abc, false}};
        // A key that is present but empty is not the same as a missing one: "rel/p" comes back as
        // written, not joined to Thunderbird's folder.
        QTest::newRow("IsRelative empty is not relative")
            << ProfilesIni().raw("[Profile0]").raw("Name=e").raw("IsRelative=").raw("Path=rel/p").bytes()
            << QList<PerfilIni>{{"e", "rel/p", false}};
        // AAA names Profiles/a, BBB names Profiles/b and CCC has an empty Default. The empty one
        // is passed over and BBB replaces AAA, so b is marked and a is not.
        QTest::newRow("last non-empty install default wins")
            << ProfilesIni()
                   .profile("a", "Profiles/a")
                   .profile("b", "Profiles/b")
                   .install("AAA", "Profiles/a")
                   .install("BBB", "Profiles/b")
                   .raw("[InstallCCC]")
                   .raw("Default=")
                   .bytes()
            << QList<PerfilIni>{{"a", em_tb("Profiles/a"), false}, {"b", em_tb("Profiles/b"), true}};
        // "Profiles\abc" and "Profiles/abc" are compared as text, so the install default does not
        // mark this profile. The backslash also stays in the resulting path, since on this
        // platform it is an ordinary character in a file name.
        QTest::newRow("install default compared as written")
            << ProfilesIni().profile("abc", "Profiles\\abc").install("AAA", "Profiles/abc").bytes()
            << QList<PerfilIni>{{"abc", QDir::cleanPath(tb) + "/Profiles\\abc", false}};
        // The two sources of the flag add up: a is marked by its own section and b by the install
        // section. Callers can therefore meet more than one default in a list.
        QTest::newRow("own default and install default both marked")
            << ProfilesIni()
                   .profile("a", "Profiles/a", "1", true)
                   .profile("b", "Profiles/b")
                   .install("X", "Profiles/b")
                   .bytes()
            << QList<PerfilIni>{{"a", em_tb("Profiles/a"), true}, {"b", em_tb("Profiles/b"), true}};
        // Section names are matched with their case, unlike the keys inside them. [profile0] is
        // passed over, and the profile after it is still read.
        QTest::newRow("lower-case section not read")
            << ProfilesIni().raw("[profile0]").raw("Path=Profiles/x").profile("ok", "Profiles/ok").bytes()
            << QList<PerfilIni>{{"ok", em_tb("Profiles/ok"), false}};
        // A section without a usable path is dropped by itself, and the rest of the file still
        // counts.
        QTest::newRow("no path or empty path skipped") << ProfilesIni()
                                                              .raw("[Profile3]")
                                                              .raw("Name=nopath")
                                                              .raw("[Profile5]")
                                                              .raw("Path=")
                                                              .profile("x", "Profiles/x")
                                                              .bytes()
                                                       << QList<PerfilIni>{{"x", em_tb("Profiles/x"), false}};
        // A missing Name falls back to the section name, "Profile4", while an empty Name stays
        // empty. The section numbers 4 and 6 also show that the numbering may start late and have
        // gaps.
        QTest::newRow("no name uses section name, empty name kept")
            << ProfilesIni()
                   .raw("[Profile4]")
                   .raw("Path=Profiles/q")
                   .raw("[Profile6]")
                   .raw("Name=")
                   .raw("Path=Profiles/r")
                   .bytes()
            << QList<PerfilIni>{{"Profile4", em_tb("Profiles/q"), false}, {"", em_tb("Profiles/r"), false}};
        // "NAME : Mine " has to give the name "Mine": the key is matched in any case, the colon
        // serves as a separator and the blanks around the value go. Were DEFAULT=1 not recognised,
        // the flag would be false.
        QTest::newRow("keys in any case, colon, comments, CRLF, blanks trimmed")
            << QByteArray("; comment\r\n[General]\r\n# other\r\n\r\n[Profile0]\r\nNAME : Mine \r\n"
                          "path=Profiles/m\r\nisrelative = 1\r\nDEFAULT=1\r\n")
            << QList<PerfilIni>{{"Mine", em_tb("Profiles/m"), true}};
        QTest::newRow("non-ascii name and path")
            << ProfilesIni().profile("Caixa Ação", "Profiles/çã.default").bytes()
            << QList<PerfilIni>{{"Caixa Ação", em_tb("Profiles/çã.default"), false}};
        // Neither folder exists on disk, nor does any other named in these rows: the list reports
        // what the file says and leaves it to the callers to check.
        QTest::newRow("missing folders stay listed")
            << ProfilesIni().profile("gone", "Profiles/does-not-exist").bytes()
            << QList<PerfilIni>{{"gone", em_tb("Profiles/does-not-exist"), false}};
    }
    void entradas() {
        QFETCH(QByteArray, ini);
        QFETCH(QList<PerfilIni>, esperado);
        testsupport::write_file(QDir(tb).filePath("profiles.ini"), ini);
        const QList<PerfilIni> r = listar_perfis_via_ini();
        // The sizes are compared first because a failed QCOMPARE leaves the function. The loop can
        // then index both lists without running past the shorter one.
        QCOMPARE(r.size(), esperado.size());
        for (qsizetype i = 0; i < r.size(); ++i) {
            QCOMPARE(r[i].nome, esperado[i].nome);
            QCOMPARE(r[i].caminho, esperado[i].caminho);
            QCOMPARE(r[i].eh_default, esperado[i].eh_default);
        }
    }

    // One bad spot discards the whole file. Each row also holds a [Profile0] with a non-empty
    // Path, so an empty list means the file was rejected and not that it had nothing to offer.
    void arquivo_quebrado_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("key before first section") << QByteArray("Path=x\n[Profile0]\nPath=Profiles/a\n");
        QTest::newRow("same section twice") << QByteArray("[Profile0]\nPath=a\n[Profile0]\nPath=b\n");
        // "Path" and "path" count as the same key, which follows from keys being read in any case.
        QTest::newRow("same key twice") << QByteArray("[Profile0]\nPath=a\npath=b\n");
        QTest::newRow("line that is nothing") << QByteArray("[Profile0]\nPath=a\njust words\n");
        // Nothing is left in front of the equals sign once the blanks are trimmed, and an empty
        // key makes the file invalid.
        QTest::newRow("value without a key") << QByteArray("[Profile0]\nPath=Profiles/a\n = stray\n");
        // The bytes FF and FE cannot occur in UTF-8. The bad text is in the Name, yet the valid
        // Path is not used either.
        QTest::newRow("not utf-8") << QByteArray("[Profile0]\nName=\xff\xfe\nPath=Profiles/a\n");
    }
    void arquivo_quebrado() {
        QFETCH(QByteArray, ini);
        testsupport::write_file(QDir(tb).filePath("profiles.ini"), ini);
        QVERIFY(listar_perfis_via_ini().isEmpty());
    }

    // Relies on init having removed the file. Thunderbird's folder itself is there, so this is the
    // case of a folder without a profiles.ini.
    void sem_arquivo() {
        QVERIFY(!localizar_profiles_ini());
        QVERIFY(listar_perfis_via_ini().isEmpty());
    }

    void bom_aceito() {
        // The three bytes are the UTF-8 byte order mark. Unless they are skipped, they stand in
        // front of the first section's bracket and spoil that line.
        testsupport::write_file(QDir(tb).filePath("profiles.ini"),
                                "\xEF\xBB\xBF" + ProfilesIni().profile("b", "Profiles/b").bytes());
        QCOMPARE(listar_perfis_via_ini().size(), 1);
    }

    void caminho_windows_data() {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<bool>("relativo");
        QTest::addColumn<QString>("esperado");
        const QString pasta = "C:\\Users\\u\\AppData\\Roaming\\Thunderbird";
        QTest::newRow("relative with slash") << "Profiles/abc.default" << true << pasta + "\\Profiles\\abc.default";
        // A value with a drive letter wins over the relative flag. Joining it to the base folder
        // would put a second drive in the middle of the path.
        QTest::newRow("relative value that is absolute") << "D:\\Mail\\p1" << true << "D:\\Mail\\p1";
        QTest::newRow("absolute unchanged") << "D:\\Mail\\p1" << false << "D:\\Mail\\p1";
        // Absolute values are normalised too: D:/Mail//p1/ becomes D:\Mail\p1, with the slashes
        // turned, the double one merged and the last one dropped.
        QTest::newRow("absolute with slashes") << "D:/Mail//p1/" << false << "D:\\Mail\\p1";
    }
    void caminho_windows() {
        QFETCH(QString, valor);
        QFETCH(bool, relativo);
        QFETCH(QString, esperado);
        // The last argument asks for Windows path rules, so drive letters and backslashes can be
        // checked on a platform that has neither.
        QCOMPARE(resolver_caminho_entrada_ini("C:\\Users\\u\\AppData\\Roaming\\Thunderbird", valor, relativo, true),
                 esperado);
    }
};

QTEST_GUILESS_MAIN(TstProfilesIni)
#include "tst_profiles_ini.moc"
