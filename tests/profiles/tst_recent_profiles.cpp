/*
 * Checks how the most recently used profile is picked, going by the modification time of prefs.js.
 * Three ways are covered: through profiles.ini with a window in hours, by listing the default
 * profiles folder with a window in minutes, and by ordering what a drive scan found. The first two
 * read real folders that each test builds in a new temporary APPDATA, and they receive a fixed
 * clock, so ages do not depend on when the tests run. The third works on records made in memory.
 */
#include "profiles/recent_profiles.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::ProfileBuilder;
using testsupport::ProfilesIni;

namespace {
// Seconds, as a whole number. Times such as AGORA - 3600 are then exact in a double, and the
// limits can be tested to the second.
constexpr double AGORA = 1800000000.0;
// The searches take the clock as a function. Passing this one makes "now" the same value on each
// call.
RelogioSegundos relogio() {
    return [] { return AGORA; };
}
} // namespace

class TstRecentProfiles : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    // Builds below the path of tmp, so the two are replaced together in init. Being declared after
    // tmp, it is also destroyed before it.
    std::unique_ptr<ProfileBuilder> b;

    // A profile under Thunderbird/Profiles with prefs.js at `tempo`.
    QString perfil(const QString &nome, double tempo, bool com_mail = true) {
        auto p = b->profile("Thunderbird/Profiles/" + nome);
        // The builder's profile already has content, so it is emptied and made again as a bare
        // folder. The comma joins both calls into the one statement that the if governs. This has
        // to come before prefs.js is written, or the file would be removed with the rest.
        if (!com_mail)
            QDir(p.path).removeRecursively(), QDir().mkpath(p.path);
        // The time is set after the write, because writing the file sets its modification time to
        // the real present.
        testsupport::set_mtime(p.write_prefs(), tempo);
        return p.path;
    }

private Q_SLOTS:
    // Runs before each test and each data row, so no profile or profiles.ini is left over from the
    // one before. APPDATA has to follow the new folder each time.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        b = std::make_unique<ProfileBuilder>(tmp->path());
        qputenv("APPDATA", tmp->path().toUtf8());
    }

    // a is two hours old and b one hour, both inside the 36-hour window, so b wins. c has the
    // latest time of the three but is passed over before the times are compared.
    void via_ini_mais_novo_dentro_da_janela() {
        perfil("a", AGORA - 7200);
        const QString bb = perfil("b", AGORA - 3600);
        const QString c = perfil("c", AGORA + 999999, false); // newest but no Mail folder: never chosen
        ProfilesIni()
            .profile("A", "Profiles/a")
            .profile("B", "Profiles/b")
            .profile("C", "Profiles/c")
            .write(b->path("Thunderbird"));
        const auto r = buscar_perfil_recente_via_ini(36, relogio());
        QVERIFY(r);
        QCOMPARE(r->path, bb);
        QCOMPARE(r->mtime, AGORA - 3600);
        QCOMPARE(r->drive, r->path); // no drive part on this platform
        Q_UNUSED(c);
    }

    // a is 100 hours old and b is 50. A window of 36 hours accepts neither, and one of 50 accepts
    // b because the limit itself is included. The very wide window shows that age alone caused the
    // first refusal.
    void via_ini_mais_novo_velho_demais_nao_recua() {
        perfil("a", AGORA - 100 * 3600);
        perfil("b", AGORA - 50 * 3600);
        ProfilesIni().profile("A", "Profiles/a").profile("B", "Profiles/b").write(b->path("Thunderbird"));
        QVERIFY(!buscar_perfil_recente_via_ini(36, relogio()));
        QVERIFY(buscar_perfil_recente_via_ini(175200, relogio()));
        // Exactly at the limit passes.
        QVERIFY(buscar_perfil_recente_via_ini(50, relogio()));
    }

    // With equal times the profile whose section comes first in the file is kept, so a later one
    // has to be strictly newer to replace it.
    void via_ini_empate_primeira_secao() {
        const QString a = perfil("a", AGORA - 10);
        perfil("b", AGORA - 10);
        ProfilesIni().profile("A", "Profiles/a").profile("B", "Profiles/b").write(b->path("Thunderbird"));
        QCOMPARE(buscar_perfil_recente_via_ini(36, relogio())->path, a);
    }

    // The profile lies outside Thunderbird's folder and has ImapMail in place of Mail, which is
    // enough to count as a mail folder. The second entry points at a folder that does not exist
    // and must not spoil the search.
    void via_ini_absoluto_e_imapmail() {
        auto p = b->profile("elsewhere/p");
        QDir(QDir(p.path).filePath("Mail")).removeRecursively();
        QDir().mkpath(QDir(p.path).filePath("ImapMail"));
        testsupport::set_mtime(p.write_prefs(), AGORA - 5);
        ProfilesIni().profile("P", p.path, "0").profile("Q", "Profiles/none").write(b->path("Thunderbird"));
        QCOMPARE(buscar_perfil_recente_via_ini(36, relogio())->path, p.path);
    }

    void via_ini_sem_resultado_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("no profile section") << QByteArray("[General]\nStartWithLastProfile=1\n");
        QTest::newRow("text before header") << QByteArray("x=1\n[Profile0]\nPath=Profiles/a\n");
        // Both sections say the same thing, yet the repetition still rejects the file. The next
        // row does the same with a repeated key.
        QTest::newRow("same section twice") << QByteArray("[Profile0]\nPath=Profiles/a\n[Profile0]\nPath=Profiles/a\n");
        QTest::newRow("same key twice") << QByteArray("[Profile0]\nPath=Profiles/a\nPath=Profiles/a\n");
        QTest::newRow("lower-case section") << QByteArray("[profile0]\nPath=Profiles/a\n");
        // With IsRelative=0 the value "Profiles/a" is not joined to Thunderbird's folder, so it
        // does not lead to the profile that exists there.
        QTest::newRow("IsRelative 0 makes it absolute") << QByteArray("[Profile0]\nIsRelative=0\nPath=Profiles/a\n");
    }
    void via_ini_sem_resultado() {
        QFETCH(QByteArray, ini);
        // A profile five seconds old is on disk for each row. It would be found if the file led to
        // it, so an empty result is due to the ini text alone.
        perfil("a", AGORA - 5);
        testsupport::write_file(b->path("Thunderbird/profiles.ini"), ini);
        QVERIFY(!buscar_perfil_recente_via_ini(36, relogio()));
    }

    // The window is 20 minutes. "edge" is exactly that old and stays, "old" is one second older
    // and goes. A time in the future counts as recent and sorts first. "nomail" has a current time
    // but no mail folder.
    void pasta_padrao_recentes_do_mais_novo() {
        const QString velho = perfil("old", AGORA - 20 * 60 - 1);
        const QString limite = perfil("edge", AGORA - 20 * 60);
        const QString novo = perfil("new", AGORA - 60);
        const QString futuro = perfil("future", AGORA + 3600);
        perfil("nomail", AGORA, false);
        b->file("Thunderbird/Profiles/loose-file.txt", "x");
        // This folder has Mail but no prefs.js, so there is no time to judge it by and it is left
        // out.
        b->dir("Thunderbird/Profiles/no-prefs/Mail");
        const QList<PerfilEncontrado> r = buscar_perfis_recentes_pasta_padrao(20, relogio());
        QStringList caminhos;
        for (const auto &p : r)
            caminhos.append(p.path);
        QCOMPARE(caminhos, (QStringList{futuro, novo, limite}));
        Q_UNUSED(velho);
    }

    void pasta_padrao_empate_mantem_listagem() {
        perfil("x1", AGORA);
        perfil("x2", AGORA);
        perfil("x3", AGORA);
        // The file system decides this order, so the test reads it instead of assuming one. NoSort
        // is needed because entryList would otherwise sort by name. Equal times must keep this
        // order, which calls for a stable sort.
        const QStringList listagem =
            QDir(b->path("Thunderbird/Profiles")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
        QStringList obtido;
        for (const auto &p : buscar_perfis_recentes_pasta_padrao(20, relogio()))
            obtido.append(QFileInfo(p.path).fileName());
        QCOMPARE(obtido, listagem);
    }

    // The size adds up the files directly in the profile folder: 1000 bytes of prefs.js and 234 of
    // times.json make 1234. The 100000 bytes of the Inbox lie in a subfolder and are not counted.
    void tamanho_so_arquivos_diretos() {
        auto p = b->profile("Thunderbird/Profiles/s");
        testsupport::set_mtime(p.write_prefs_raw(QByteArray(1000, 'x')), AGORA);
        p.file("times.json", QByteArray(234, 'y'));
        p.mbox("Mail/Local Folders", {"Inbox"}, QByteArray(100000, 'm'), false);
        const auto r = buscar_perfis_recentes_pasta_padrao(20, relogio());
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0].size, qint64(1234));
    }

    // Linux without APPDATA: Thunderbird's own ~/.thunderbird, profiles directly inside it.
    void layout_linux_sem_appdata() {
        const QByteArray appdata = qgetenv("APPDATA");
        const QByteArray home = qgetenv("HOME");
        qunsetenv("APPDATA");
        // HOME is what "~" stands for, so pointing it at the temporary folder keeps the search out
        // of the real home.
        qputenv("HOME", tmp->path().toUtf8());
        auto p = b->profile(".thunderbird/k3x9.default-release");
        testsupport::set_mtime(p.write_prefs(), AGORA - 30);
        ProfilesIni().profile("default-release", "k3x9.default-release").write(b->path(".thunderbird"));
        const auto via_ini = buscar_perfil_recente_via_ini(36, relogio());
        const auto padrao = buscar_perfis_recentes_pasta_padrao(20, relogio());
        // Both variables are put back before the first check. A failed QVERIFY returns at once and
        // would leave the changed environment to the tests that follow.
        qputenv("APPDATA", appdata);
        qputenv("HOME", home);
        QVERIFY(via_ini);
        QCOMPARE(via_ini->path, p.path);
        QCOMPARE(padrao.size(), 1);
        QCOMPARE(padrao[0].path, p.path);
    }

    // Nothing has been written below APPDATA. A missing folder and a missing file count as no
    // result, not as an error.
    void sem_pasta_padrao() {
        QVERIFY(buscar_perfis_recentes_pasta_padrao(20, relogio()).isEmpty());
        QVERIFY(!buscar_perfil_recente_via_ini(36, relogio()));
    }

    // After a drive scan: profiles.ini's profiles first, other finds next, a backup of this
    // program (or a folder inside one) last and never the pick, each group newest first.
    void tabela_apos_varredura_data() {
        QTest::addColumn<QList<double>>("tempos"); // of /r (ini), /o (other), /bk/B1 (backup), /bk/B1/in
        QTest::addColumn<QStringList>("ordem");
        QTest::addColumn<int>("escolhido");
        // The backups have the latest times, 200 and 300, and still come last. Between themselves
        // the newer one, /bk/B1/in, goes first. The last column is the index of the picked row,
        // here /r.
        QTest::newRow("backup newest") << QList<double>{100, 150, 200, 300}
                                       << QStringList{"/r", "/o", "/bk/B1/in", "/bk/B1"} << 0;
        QTest::newRow("other find newer than the ini profile")
            << QList<double>{100, 500, 200, 300} << QStringList{"/r", "/o", "/bk/B1/in", "/bk/B1"} << 0;
        // A time of 0 means that none is known. /r keeps its place at the top as a profile of the
        // ini, but it cannot be picked, so the choice moves to /o at index 1.
        QTest::newRow("ini profile without a time")
            << QList<double>{0, 50, 200, 300} << QStringList{"/r", "/o", "/bk/B1/in", "/bk/B1"} << 1;
    }
    void tabela_apos_varredura() {
        QFETCH(QList<double>, tempos);
        QFETCH(QStringList, ordem);
        QFETCH(int, escolhido);
        auto reg = [](const QString &p, double t) {
            PerfilEncontrado r;
            r.path = QDir::toNativeSeparators(p);
            r.mtime = t;
            return r;
        };
        // The records go in with a backup first and the ini profile third, so the expected order
        // cannot come from the input order.
        const QList<PerfilEncontrado> achados{reg("/bk/B1", tempos[2]), reg("/o", tempos[1]), reg("/r", tempos[0]),
                                              reg("/bk/B1/in", tempos[3])};
        // The list of backups also contains an empty path. Taken as a prefix it would match any
        // path, and /r and /o would turn into backups; the check of eh_backup below rules that
        // out.
        const TabelaPerfisEncontrados t = ordenar_perfis_encontrados(achados, {QDir::toNativeSeparators("/r")},
                                                                     {QDir::toNativeSeparators("/bk/B1"), QString()});
        QStringList caminhos;
        for (const PerfilEncontrado &p : t.linhas)
            caminhos << QDir::fromNativeSeparators(p.path);
        QCOMPARE(caminhos, ordem);
        // The flags run parallel to linhas, one per row in the same order.
        QCOMPARE(t.eh_backup, (QList<bool>{false, false, true, true}));
        QCOMPARE(t.escolhido, escolhido);

        // Only backups: listed, nothing picked.
        const TabelaPerfisEncontrados so_backups =
            ordenar_perfis_encontrados({reg("/bk/B1", 9)}, {}, {QDir::toNativeSeparators("/bk/B1")});
        QCOMPARE(so_backups.linhas.size(), 1);
        // -1 stands for no choice, so callers have to test for it before using the value as an
        // index.
        QCOMPARE(so_backups.escolhido, -1);
    }
};

QTEST_GUILESS_MAIN(TstRecentProfiles)
#include "tst_recent_profiles.moc"
