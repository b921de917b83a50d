/*
 * Tests how the active Thunderbird profile is chosen. encontrar_perfil_ativo() goes first by the
 * profiles that profiles.ini lists and falls back to a walk over the drives, which
 * encontrar_perfil_por_heuristica() also offers on its own. init() points APPDATA and
 * TIVORE_DRIVE_ROOTS into a new temporary folder, so both sources hold only what a test puts
 * there. The choice depends on modification times, so the tests set them explicitly instead of
 * relying on the order of writing.
 */
#include "profiles/active_profile.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::ProfileBuilder;
using testsupport::ProfilesIni;

// profiles.ini lists A and B under Thunderbird/Profiles; a separate fake drive
// holds a profile "D" that only the drive walk can find.
class TstActiveProfile : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    // Declared after tmp so that it is destroyed while the folder still exists.
    std::unique_ptr<ProfileBuilder> b;
    QString drive;

    // The time is set on prefs.js, because listed profiles are compared by that file. A time of 0
    // leaves the file with the moment it was written.
    QString perfil(const QString &nome, bool com_prefs, double mtime_prefs = 0) {
        auto p = b->profile("Thunderbird/Profiles/" + nome);
        if (com_prefs) {
            const QString prefs = p.write_prefs();
            if (mtime_prefs > 0)
                testsupport::set_mtime(prefs, mtime_prefs);
        }
        return p.path;
    }
    // Here the folder's own time is set, because the walk compares folders. It has to happen after
    // write_prefs(), since creating a file in a folder changes the folder's time.
    QString perfil_no_drive(const QString &rel, double mtime_pasta) {
        auto p = b->profile("drive/" + rel);
        p.write_prefs();
        testsupport::set_mtime(p.path, mtime_pasta);
        return p.path;
    }

private Q_SLOTS:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        b = std::make_unique<ProfileBuilder>(tmp->path());
        qputenv("APPDATA", tmp->path().toUtf8());
        drive = b->dir("drive");
        qputenv("TIVORE_DRIVE_ROOTS", drive.toUtf8());
    }

    void prefs_mais_novo_vence_default() {
        const QString a = perfil("a", true, 1000000);
        const QString bb = perfil("b", true, 2000000);
        // A is marked as the default, but B's prefs.js is newer (2000000 against 1000000), and the
        // newer file decides.
        ProfilesIni().profile("A", "Profiles/a", "1", true).profile("B", "Profiles/b").write(b->path("Thunderbird"));
        QCOMPARE(encontrar_perfil_ativo(), bb);
        Q_UNUSED(a);
    }

    // Only a strictly newer file replaces the current choice, so with equal times the profile
    // listed first stays.
    void tempos_iguais_primeiro_vence() {
        const QString a = perfil("a", true, 1500000);
        perfil("b", true, 1500000);
        ProfilesIni().profile("A", "Profiles/a").profile("B", "Profiles/b").write(b->path("Thunderbird"));
        QCOMPARE(encontrar_perfil_ativo(), a);
    }

    // A default folder that exists is enough even without prefs.js. The complete profile on the
    // drive would be found by a walk, so this result shows that none decided the choice.
    void default_sem_prefs_sem_varrer() {
        const QString a = perfil("a", false);
        perfil_no_drive("elsewhere", 3000000);
        ProfilesIni().profile("A", "Profiles/a", "1", true).write(b->path("Thunderbird"));
        QCOMPARE(encontrar_perfil_ativo(), a);
    }

    void ultimo_default_vence() {
        perfil("a", false);
        const QString bb = perfil("b", false);
        ProfilesIni()
            .profile("A", "Profiles/a", "1", true)
            .profile("B", "Profiles/b", "1", true)
            .write(b->path("Thunderbird"));
        QCOMPARE(encontrar_perfil_ativo(), bb);
    }

    // The listed folder exists but has neither prefs.js nor the default mark, so the list gives no
    // answer and the walk does.
    void sem_prefs_nem_default_varre() {
        perfil("a", false);
        const QString d = perfil_no_drive("Users/u/tb/x.default", 3000000);
        ProfilesIni().profile("A", "Profiles/a").write(b->path("Thunderbird"));
        QCOMPARE(encontrar_perfil_ativo(), d);
    }

    // The default mark does not help a folder that is missing from the disk.
    void pastas_listadas_ausentes_varre() {
        const QString d = perfil_no_drive("p", 3000000);
        ProfilesIni().profile("A", "Profiles/missing", "1", true).write(b->path("Thunderbird"));
        QCOMPARE(encontrar_perfil_ativo(), d);
    }

    // No profiles.ini is written and the drive is empty, so the answer is an empty string.
    void nada_em_lugar_nenhum() { QCOMPARE(encontrar_perfil_ativo(), QString()); }

    void varredura_pasta_mais_nova_e_poda() {
        perfil_no_drive("old", 1000000);
        const QString novo = perfil_no_drive("Backups/new", 2000000);
        // The folders to be skipped get the newest time of all, so entering any one of them would
        // change the result.
        perfil_no_drive("Windows/ignored", 9000000);
        perfil_no_drive("Program Files/ignored", 9000000);
        perfil_no_drive("$RECYCLE.BIN/ignored", 9000000);
        perfil_no_drive("Old Windows Mail/ignored", 9000000);
        // The walk enters AppData/Local/Temp (the drive scan does not).
        const QString temp = perfil_no_drive("Users/u/AppData/Local/Temp/tb", 1500000);
        QCOMPARE(encontrar_perfil_por_heuristica(), novo);
        // Raising the time from 1500000 to 2500000 puts this profile ahead of the one at 2000000.
        // It lost before because of its age, not because the walk had missed it.
        testsupport::set_mtime(temp, 2500000);
        QCOMPARE(encontrar_perfil_por_heuristica(), temp);
    }

    void teste_de_perfil_da_varredura_data() {
        QTest::addColumn<QStringList>("arquivos");
        QTest::addColumn<QStringList>("pastas");
        QTest::addColumn<bool>("eh_perfil");
        QTest::newRow("prefs and Mail folder") << QStringList{"prefs.js"} << QStringList{"Mail"} << true;
        // The walk asks only whether something named Mail exists, so a plain file will do. The
        // drive scan is stricter and wants a folder.
        QTest::newRow("prefs and a file named Mail") << QStringList{"prefs.js", "Mail"} << QStringList{} << true;
        QTest::newRow("prefs and ImapMail") << QStringList{"prefs.js"} << QStringList{"ImapMail"} << true;
        QTest::newRow("folderCache.json is not enough")
            << QStringList{"folderCache.json"} << QStringList{"Mail"} << false;
        QTest::newRow("prefs alone") << QStringList{"prefs.js"} << QStringList{} << false;
        QTest::newRow("Prefs.js other case") << QStringList{"Prefs.js"} << QStringList{"Mail"} << false;
    }
    void teste_de_perfil_da_varredura() {
        QFETCH(QStringList, arquivos);
        QFETCH(QStringList, pastas);
        QFETCH(bool, eh_perfil);
        const QString p = b->dir("drive/candidate");
        for (const QString &f : arquivos)
            testsupport::write_file(QDir(p).filePath(f), "x");
        for (const QString &d : pastas)
            QDir().mkpath(QDir(p).filePath(d));
        // Set last, because creating the files and folders above changes the folder's time.
        testsupport::set_mtime(p, 2000000);
        QCOMPARE(encontrar_perfil_por_heuristica(), eh_perfil ? p : QString());
    }

    // A candidate has to be newer than 0 to be chosen, so a folder with time 0 is passed over even
    // when it is the only one.
    void tempo_zero_nunca_escolhido() {
        perfil_no_drive("zero", 0);
        QCOMPARE(encontrar_perfil_por_heuristica(), QString());
    }

    void varias_raizes_e_link_nao_seguido() {
        const QString segunda = b->dir("drive2");
        // The path goes through "drive/..", so the comparison below cleans it first. The walk
        // reports the direct path under the second root.
        const QString p2 = perfil_no_drive("../drive2/q", 5000000);
        qputenv("TIVORE_DRIVE_ROOTS", (drive + ":" + segunda).toUtf8());
        // A link to the second root inside the first must not be followed.
        QFile::link(segunda, QDir(drive).filePath("link-to-drive2"));
        QCOMPARE(encontrar_perfil_por_heuristica(), QDir::cleanPath(p2));
    }
};

QTEST_GUILESS_MAIN(TstActiveProfile)
#include "tst_active_profile.moc"
