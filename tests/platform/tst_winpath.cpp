/*
 * Pins down how paths are normalised, split, joined and compared, as text alone: no file is
 * touched and most of the paths need not exist. Each function ending in _data fills a table, and
 * the function of the same name without the ending runs once per row. The "windows" column picks
 * the Estilo, so both sets of rules are checked on whatever platform runs the test. The two
 * remaining tests state their cases directly. The tests share no state and can run in any order.
 */
#include "platform/winpath.h"

#include <QtTest>

using winpath::Estilo;

class TstWinpath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalizar_data() {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("forward slashes") << "C:/Profiles/p1/Mail" << true << "C:\\Profiles\\p1\\Mail";
        // "a" and the ".." after it cancel out, and the forward slashes become backslashes in the
        // same pass.
        QTest::newRow("dotdot folds") << "C:/a/../b/Mail/Local Folders/Found" << true
                                      << "C:\\b\\Mail\\Local Folders\\Found";
        // Nothing lies above a root, so a ".." there is dropped, while in the relative path of the
        // next row it must stay. There the second ".." cancels "x", the third has nothing left to
        // cancel, and "..\..\y" remains.
        QTest::newRow("dotdot after root falls away") << "C:\\..\\x" << true << "C:\\x";
        QTest::newRow("relative dotdot stays") << "..\\x\\..\\..\\y" << true << "..\\..\\y";
        QTest::newRow("runs and dots") << "C:\\\\a\\.\\\\b\\" << true << "C:\\a\\b";
        // An empty path means the current folder and comes out as ".", so the result is not empty.
        QTest::newRow("empty") << "" << true << ".";
        // "C:" and "C:\" are different places in Windows, the current folder on the drive and its
        // root, so the root's separator is neither added nor removed.
        QTest::newRow("drive only") << "C:" << true << "C:";
        QTest::newRow("drive root") << "C:/" << true << "C:\\";
        // The two leading backslashes mark a network share and are kept; a double separator
        // further on is folded as usual.
        QTest::newRow("unc share kept") << "\\\\srv\\share\\\\p\\Mail" << true << "\\\\srv\\share\\p\\Mail";
        QTest::newRow("unc with slashes") << "//srv/share/p" << true << "\\\\srv\\share\\p";
        QTest::newRow("posix") << "/home//u/./x/../y/" << false << "/home/u/y";
        // In POSIX a backslash is an ordinary character of a name, so it neither splits the path
        // nor gets converted.
        QTest::newRow("posix keeps backslash") << "/a\\b/c" << false << "/a\\b/c";
        QTest::newRow("posix empty") << "" << false << ".";
        QTest::newRow("posix root dotdot") << "/../a" << false << "/a";
    }
    void normalizar() {
        QFETCH(QString, entrada);
        QFETCH(bool, windows);
        QFETCH(QString, esperado);
        QCOMPARE(winpath::normalizar(entrada, windows ? Estilo::Windows : Estilo::Posix), esperado);
    }

    void dividir_data() {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("pai");
        QTest::addColumn<QString>("nome");
        QTest::newRow("file under drive root") << "C:\\X" << true << "C:\\"
                                               << "X";
        // The root being its own parent gives a loop that climbs with pai its stopping point: the
        // parent equals the path.
        QTest::newRow("drive root is its own parent") << "C:\\" << true << "C:\\"
                                                      << "";
        QTest::newRow("no separator") << "abc" << true << ""
                                      << "abc";
        // Splitting does not normalise: after a final separator the name is empty and the parent
        // is the folder itself.
        QTest::newRow("trailing separator") << "C:\\a\\b\\" << true << "C:\\a\\b"
                                            << "";
        // The parent keeps its separators as they were written; only the split point is chosen.
        QTest::newRow("mixed separators") << "C:/a\\b/c" << true << "C:/a\\b"
                                          << "c";
        // The whole run of separators before the name is dropped, so the parent does not end in
        // one unless it is a root.
        QTest::newRow("repeated separators before name") << "C:\\a\\\\b" << true << "C:\\a"
                                                         << "b";
        // A share acts as a root, so its parent form keeps the final separator, just as "C:\"
        // does.
        QTest::newRow("unc") << "\\\\srv\\share\\x" << true << "\\\\srv\\share\\"
                             << "x";
        QTest::newRow("posix") << "/home/u/x" << false << "/home/u"
                               << "x";
        QTest::newRow("posix root") << "/x" << false << "/"
                                    << "x";
        QTest::newRow("posix backslash is a name") << "/a/b\\c" << false << "/a"
                                                   << "b\\c";
    }
    void dividir() {
        QFETCH(QString, entrada);
        QFETCH(bool, windows);
        QFETCH(QString, pai);
        QFETCH(QString, nome);
        const Estilo e = windows ? Estilo::Windows : Estilo::Posix;
        // The local variable "pai" hides the function's plain name, so the winpath:: prefix is
        // needed here.
        QCOMPARE(winpath::pai(entrada, e), pai);
        QCOMPARE(winpath::nome_base(entrada, e), nome);
    }

    void juntar_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("esperado");
        // Joining adds one separator and leaves the rest alone; the forward slash in the second
        // part stays.
        QTest::newRow("plain") << "C:\\T"
                               << "Profiles/abc" << true << "C:\\T\\Profiles/abc";
        QTest::newRow("first ends in separator") << "C:\\"
                                                 << "x" << true << "C:\\x";
        QTest::newRow("first empty") << ""
                                     << "x" << true << "x";
        QTest::newRow("absolute second replaces") << "C:\\T"
                                                  << "D:\\Mail\\p1" << true << "D:\\Mail\\p1";
        // "\x" is rooted but names no drive, so it takes C: from the first path and drops the
        // folder T.
        QTest::newRow("rooted second keeps drive") << "C:\\T"
                                                   << "\\x" << true << "C:\\x";
        QTest::newRow("unc second replaces") << "C:\\T"
                                             << "\\\\srv\\s\\p" << true << "\\\\srv\\s\\p";
        // A bare drive also gets a separator, which makes the result start at the root of C: and
        // not at the drive's current folder.
        QTest::newRow("drive then name") << "C:"
                                         << "Mail" << true << "C:\\Mail";
        QTest::newRow("posix") << "/a"
                               << "b" << false << "/a/b";
        QTest::newRow("posix absolute") << "/a"
                                        << "/b" << false << "/b";
    }
    void juntar() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, windows);
        QFETCH(QString, esperado);
        QCOMPARE(winpath::juntar(a, b, windows ? Estilo::Windows : Estilo::Posix), esperado);
    }

    // Unlike normalizar, which would turn "C:\T\..\x" into "C:\x", this keeps the "..". Folding it
    // as text can name another place when T is a link. Repeated separators, "." and a final
    // separator still go.
    void forma_limpa_keeps_dotdot() {
        QCOMPARE(winpath::forma_limpa("C:/T//Profiles/./abc/", Estilo::Windows), QString("C:\\T\\Profiles\\abc"));
        QCOMPARE(winpath::forma_limpa("C:\\T\\..\\x", Estilo::Windows), QString("C:\\T\\..\\x"));
        QCOMPARE(winpath::forma_limpa("/t//p/./a/", Estilo::Posix), QString("/t/p/a"));
    }

    void dentro_de_data() {
        QTest::addColumn<QString>("caminho");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("dentro");
        const QString perfil = "C:\\Users\\u\\AppData\\Roaming\\Thunderbird\\Profiles\\x.default";
        // Windows rows compare without regard to case; the POSIX row below, differing only in "U",
        // must answer no.
        QTest::newRow("other case inside")
            << "C:\\USERS\\u\\appdata\\roaming\\thunderbird\\profiles\\x.default\\Mail\\popserver" << perfil << true
            << true;
        // The base counts as inside itself.
        QTest::newRow("the folder itself") << perfil << perfil << true << true;
        // "y/.." is folded before the comparison; otherwise this path would seem to lie in another
        // profile.
        QTest::newRow("slashes and dotdot")
            << "c:/users/u/appdata/roaming/thunderbird/profiles/y/../x.default/Mail" << perfil << true << true;
        // The text begins with the whole base, yet it names a sibling: a match must end at a
        // separator.
        QTest::newRow("longer sibling name") << perfil + "-release\\Mail\\popserver" << perfil << true << false;
        QTest::newRow("another copy") << "D:\\Backup\\x.default\\Mail\\popserver" << perfil << true << false;
        QTest::newRow("posix is case-sensitive") << "/home/U/p/Mail"
                                                 << "/home/u/p" << false << false;
        // Both sides are tidied first, here the "." in the path and the final slash of the base.
        QTest::newRow("posix inside") << "/home/u/p/./Mail"
                                      << "/home/u/p/" << false << true;
        QTest::newRow("empty path") << "" << perfil << true << false;
    }
    void dentro_de() {
        QFETCH(QString, caminho);
        QFETCH(QString, base);
        QFETCH(bool, windows);
        QFETCH(bool, dentro);
        QCOMPARE(winpath::esta_dentro_de(caminho, base, windows ? Estilo::Windows : Estilo::Posix), dentro);
    }

    void absoluto_e_unidade() {
        QVERIFY(winpath::eh_absoluto("C:\\x", Estilo::Windows));
        // A leading separator is enough to be absolute even without a drive, while "C:x" has a
        // drive and is still relative to that drive's current folder.
        QVERIFY(winpath::eh_absoluto("\\x", Estilo::Windows));
        QVERIFY(winpath::eh_absoluto("\\\\srv\\share", Estilo::Windows));
        QVERIFY(!winpath::eh_absoluto("C:x", Estilo::Windows));
        QVERIFY(!winpath::eh_absoluto("Profiles\\x", Estilo::Windows));
        QVERIFY(winpath::eh_absoluto("/x", Estilo::Posix));
        // For a share, server and share name together take the place of the drive letter.
        QCOMPARE(winpath::separar_unidade("\\\\srv\\share\\p", Estilo::Windows).first, QString("\\\\srv\\share"));
        QCOMPARE(winpath::separar_unidade("D:\\p", Estilo::Windows).first, QString("D:"));
        // POSIX has no drives, so the first part is empty and "D:" is just part of a name.
        QCOMPARE(winpath::separar_unidade("D:\\p", Estilo::Posix).first, QString());
    }
};

// No application object is made, which is enough because the functions work on strings alone.
QTEST_APPLESS_MAIN(TstWinpath)
#include "tst_winpath.moc"
