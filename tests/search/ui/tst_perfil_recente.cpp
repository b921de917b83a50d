// The start-up profile pick once no prefs.js changed lately: the newest folder
// of a drive scan is often a backup just made, which must never be taken for
// the profile in use nor proposed as the next backup's source.
#include "app/ui/tarvelin_app.h"
#include "backup/diario_backup.h"
#include "backup/ui/pagina_backup.h"
#include "base/ui/area_log.h"
#include "schedule/ui/pagina_agendamento.h"
#include "search/ui/pagina_busca.h"
#include "support/janela_teste.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

namespace {
// Paths take native separators here because the tests compare table text with native paths by
// exact string. Between calls mtime matters just by its order: 300 is newer than 100.
PerfilEncontrado achado(const QString &path, double mtime) {
    PerfilEncontrado p;
    p.path = QDir::toNativeSeparators(path);
    p.mtime = mtime;
    p.size = 4096;
    return p;
}

// The tick box may sit at any depth inside the widget of column 0, hence findChild. The row must
// exist and hold a cell widget, since the result is dereferenced; a cell widget without a check
// box reads as unticked.
bool marcado(const TarvelinApp &w, int linha) {
    const QCheckBox *c = w.pagina_busca()->table_profiles()->cellWidget(linha, 0)->findChild<QCheckBox *>();
    return c && c->isChecked();
}
} // namespace

class TstPerfilRecente : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backup_recente_nao_e_o_perfil() {
        QTemporaryDir tmp;
        testsupport::isolar_cofre_e_appdata(tmp.path());
        // APPDATA is read after the isolation call, so the profile is built under the value in
        // force from then on.
        const QString thunderbird = qEnvironmentVariable("APPDATA") + "/Thunderbird";
        testsupport::ProfileBuilder b(thunderbird);
        const QString real = b.profile("Profiles/k3x8q1wz.default-release").path;
        // The relative path repeats the one given to the builder, so the ini entry and the folder
        // on disk name the same profile.
        testsupport::ProfilesIni()
            .profile("default-release", "Profiles/k3x8q1wz.default-release", "1", true)
            .write(thunderbird);
        const QString backup = QDir::toNativeSeparators(tmp.filePath("Backups/Backup-26-12-2026-1"));
        // The diary entry ties the backup folder to its source, and it is written before the
        // window exists and the scan results arrive.
        registrar_backup_no_diario(QDir::toNativeSeparators(real), backup, 1000, 1000);

        TarvelinApp w(testsupport::opcoes_janela_teste());
        // The ages run against the wanted result: by mtime alone the real profile (100) would come
        // last, yet it must take row 0 and the backup (300) row 2.
        w.pagina_busca()->on_all_profiles_found(
            {achado(backup, 300), achado(tmp.filePath("old-copy"), 200), achado(real, 100)});

        QCOMPARE(w.pagina_busca()->table_profiles()->rowCount(), 3);
        QCOMPARE(w.pagina_busca()->table_profiles()->item(0, 1)->text(), QDir::toNativeSeparators(real));
        QCOMPARE(w.pagina_busca()->table_profiles()->item(2, 1)->text(), backup);
        QVERIFY(marcado(w, 0));
        QVERIFY(!marcado(w, 1));
        QVERIFY(!marcado(w, 2));
        // One pick has to reach the backup source field, the log and the schedule page alike.
        QCOMPARE(w.pagina_backup()->txt_source()->text(), QDir::toNativeSeparators(real));
        QVERIFY(w.log_area()->toPlainText().contains("-> " + QDir::toNativeSeparators(real)));
        QCOMPARE(w.pagina_agendamento()->perfil_agenda_selecionado(), QDir::toNativeSeparators(real));
    }

    // A scan that found only backups proposes none of them.
    void so_backups_nada_proposto() {
        QTemporaryDir tmp;
        testsupport::isolar_cofre_e_appdata(tmp.path());
        const QString backup = QDir::toNativeSeparators(tmp.filePath("Backups/Backup-26-12-2026-1"));
        registrar_backup_no_diario(QDir::toNativeSeparators(tmp.filePath("p")), backup, 1000, 1000);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // A marker text tells a field left alone from one that was cleared or overwritten.
        w.pagina_backup()->txt_source()->setText(QStringLiteral("kept"));
        // The inner folder has no diary entry of its own and is the newest at 400, so it must be
        // ruled out through its parent.
        w.pagina_busca()->on_all_profiles_found(
            {achado(backup, 300), achado(backup + QDir::separator() + "inner", 400)});
        QCOMPARE(w.pagina_busca()->table_profiles()->rowCount(), 2);
        QVERIFY(!marcado(w, 0));
        QCOMPARE(w.pagina_backup()->txt_source()->text(), QStringLiteral("kept"));
        QVERIFY(w.pagina_agendamento()->perfil_agenda_selecionado().isEmpty());
    }

    // Rows the whole-computer search adds are not sorted; a backup among them is still never
    // the Automatic Backup sub-tab's proposal.
    void busca_ampliada_backup_nao_proposto() {
        QTemporaryDir tmp;
        testsupport::isolar_cofre_e_appdata(tmp.path());
        const QString backup = QDir::toNativeSeparators(tmp.filePath("Backups/Backup-26-12-2026-1"));
        const QString outro = QDir::toNativeSeparators(tmp.filePath("Profiles/x.default"));
        // Being the source of a diary entry must not disqualify a folder; outro is still the
        // expected proposal.
        registrar_backup_no_diario(outro, backup, 1000, 1000);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.pagina_busca()->on_all_profiles_found({});
        // The backup is both first and newest, so taking the first row or the highest mtime would
        // fail the check below.
        w.pagina_busca()->on_expanded_profiles_found({achado(backup, 300), achado(outro, 100)});
        QCOMPARE(w.pagina_busca()->table_profiles()->rowCount(), 2);
        QCOMPARE(w.pagina_agendamento()->perfil_agenda_selecionado(), outro);
    }
};

// The widgets need the application object this macro creates; the moc include follows because the
// Q_OBJECT class lives in a .cpp.
QTEST_MAIN(TstPerfilRecente)
#include "tst_perfil_recente.moc"
