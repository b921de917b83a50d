// What the features share in the main window: the busy bar that every long
// job shows, and the profile table that the start-up, the whole-computer scan
// and the search all read and write.
#include "backup/ui/copia_na_janela.h"
#include "backup/ui/pagina_abrir_backup.h"
#include "backup/ui/pagina_backup.h"
#include "backup/ui/pagina_importacao.h"
#include "fixture_integracao.h"
#include "support/busca_janela.h"

#include "backup/copy_worker.h"
#include "export/ui/pagina_exportar.h"
#include "platform/process_table.h"
#include "profiles/global_profiles_worker.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace integracao;

namespace {

// Runs long jobs in one window and checks what they have in common: the range of the progress bar
// and the rows of the profile table. caminhos_da_tabela reads the path column from top to bottom,
// so a single comparison covers both the paths and their order. The jobs go on after their start
// call returns, so the tests look at the bar straight away and at results only once the job's busy
// state has ended. Environment variables point the drive scan at the test's own folders and have
// to be set before the job or window that reads them starts.
QStringList caminhos_da_tabela(const TarvelinApp &w) {
    QStringList r;
    for (int i = 0; i < w.pagina_busca()->table_profiles()->rowCount(); ++i)
        r << w.pagina_busca()->table_profiles()->item(i, 1)->text();
    return r;
}

} // namespace

class TstEstadoCompartilhado : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // These defaults belong to the class, not to a worker, because the pages create the
        // workers themselves and the test can't reach them before they start.
        CopyWorker::set_pausa_padrao_para_testes(1);
        CopyWorker::set_consulta_thunderbird_padrao_para_testes([] { return false; });
    }

    void barra_ocupada_depois_de_uma_exportacao_data() {
        QTest::addColumn<QString>("seguinte");
        QTest::newRow("backup") << QStringLiteral("backup");
        QTest::newRow("import") << QStringLiteral("import");
        QTest::newRow("whole-computer profile scan") << QStringLiteral("scan");
        // The test has no comparison for this value: whatever is not one of the three above ends
        // in its last branch, the search.
        QTest::newRow("search") << QStringLiteral("search");
    }

    // An export gives the busy bar a range of its own; a later job must still show a busy bar,
    // not a bar frozen at the export's last value.
    void barra_ocupada_depois_de_uma_exportacao() {
        QFETCH(QString, seguinte);
        Fixture f;
        f.tempos_recentes();
        TarvelinApp w(opcoes(true));
        Roteiro roteiro;
        QVERIFY(testsupport::buscar_na_janela(w));
        // Checks the set-up: the export that changes the bar's range has several messages to
        // write, not one or none.
        QVERIFY(w.pagina_busca()->found_emails_store().size() > 1);
        roteiro.por_titulo[QStringLiteral("Choose where to create the subfolder with the exported emails")] =
            Resposta::pasta(f.destino);
        roteiro.por_titulo[QStringLiteral("Subfolder Name")] = Resposta::digitar(QStringLiteral("eml"));
        roteiro.por_titulo[QStringLiteral("Export Complete")] = Resposta::botao(QStringLiteral(" Close "));
        w.pagina_exportar()->exportar_eml_resultados_busca();
        // ultimo gives a null pointer until a dialog with this title has been shown, so the box
        // itself marks the end of the export.
        QTRY_VERIFY_WITH_TIMEOUT(roteiro.ultimo(QStringLiteral("Export Complete")) != nullptr, 20000);
        // Hiding a QProgressBar keeps its range and value. The next job therefore finds the
        // export's settings and has to replace them.
        QVERIFY(w.progress_bar()->isHidden());

        // The answers for both copy jobs are prepared before the branches. Those for dialogs that
        // the row's job doesn't show stay unused.
        roteiro.por_titulo[QStringLiteral("Confirm Backup")] = Resposta::botao(QStringLiteral("Yes"));
        roteiro.por_titulo[QStringLiteral("Confirm Import")] = Resposta::botao(QStringLiteral("Yes"));
        roteiro.por_titulo[QStringLiteral("Success")] = Resposta::botao(QStringLiteral(" Not now "));
        roteiro.por_titulo[QStringLiteral("Import Complete")] = Resposta::botao(QStringLiteral(" Not now "));
        // Keeps the scan row inside the temporary folder instead of the machine's drives. It has
        // to be set before expandir_busca_perfis is called.
        VariavelAmbiente raizes("TIVORE_DRIVE_ROOTS", f.tmp.path());
        if (seguinte == QLatin1String("backup")) {
            w.pagina_backup()->txt_target_dir()->setText(f.destino);
            w.pagina_backup()->start_backup();
        } else if (seguinte == QLatin1String("import")) {
            w.pagina_importacao()->txt_import_source()->setText(f.perfil_b);
            w.pagina_importacao()->txt_import_target()->setText(f.destino);
            w.pagina_importacao()->txt_import_folder_name()->setText(QStringLiteral("imported"));
            w.pagina_importacao()->start_import();
        } else if (seguinte == QLatin1String("scan")) {
            w.pagina_busca()->expandir_busca_perfis();
        } else {
            w.pagina_busca()->start_email_search();
        }
        // Looked at straight after the start call. After a wait, a short job could be over and the
        // bar hidden again.
        QVERIFY(!w.progress_bar()->isHidden());
        // A QProgressBar shows its moving busy state when minimum and maximum are both 0. A
        // maximum above 0 left by the export would make it show a fixed share instead.
        QCOMPARE(w.progress_bar()->maximum(), 0);
        // Let the job end before the window goes.
        QTRY_VERIFY_WITH_TIMEOUT(!w.copia_na_janela()->copia_em_andamento() &&
                                     !w.pagina_busca()->busca_emails_ativa() &&
                                     !worker_running(w.pagina_busca()->expand_prof_worker()),
                                 20000);
    }

    // The whole-computer scan after a backup adds the backup copy only: the profiles the start-up
    // listed are recognised as the same rows, and the copy can be searched like a profile.
    void varredura_ampliada_depois_de_um_backup() {
        Fixture f;
        f.tempos_recentes();
        TarvelinApp w(opcoes(true));
        // Records the starting point. The list after the scan must begin with the same two rows,
        // so the scan may append but neither reorder nor repeat them.
        QCOMPARE(caminhos_da_tabela(w), (QStringList{f.perfil_a, f.perfil_b}));
        w.pagina_backup()->txt_target_dir()->setText(f.destino);
        w.pagina_backup()->txt_folder_name()->setText(QStringLiteral("Copy1"));
        Roteiro roteiro;
        roteiro.por_titulo[QStringLiteral("Confirm Backup")] = Resposta::botao(QStringLiteral("Yes"));
        roteiro.por_titulo[QStringLiteral("Success")] = Resposta::botao(QStringLiteral(" Not now "));
        w.pagina_backup()->start_backup();
        QTRY_VERIFY_WITH_TIMEOUT(!w.copia_na_janela()->copia_em_andamento(), 20000);
        const QString copia = QDir(f.destino).filePath(QStringLiteral("Copy1"));
        QVERIFY(QFileInfo(copia).isDir());

        // Set once start-up has listed the profiles. The scan then walks the temporary folder and
        // meets A and B again there, besides the new copy.
        VariavelAmbiente raizes("TIVORE_DRIVE_ROOTS", f.tmp.path());
        w.pagina_busca()->expandir_busca_perfis();
        // The button is off while the scan runs, so its return marks the end. Without this check a
        // scan that never started would satisfy the wait below at once.
        QVERIFY(!w.pagina_busca()->btn_expand_search()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w.pagina_busca()->btn_expand_search()->isEnabled(), 20000);
        QCOMPARE(caminhos_da_tabela(w), (QStringList{f.perfil_a, f.perfil_b, copia}));
        QVERIFY(log_de(w).contains(QStringLiteral("[SUCCESS] Full search: 1 new profile(s) added to the list above.")));
        QCOMPARE(w.pagina_backup()->txt_source()->text(), f.perfil_a); // the merge leaves the backup source alone

        // Only the copy ticked: the search finds the source's messages in the copy.
        for (int i = 0; i < 3; ++i)
            w.pagina_busca()->table_profiles()->cellWidget(i, 0)->findChild<QCheckBox *>()->setChecked(i == 2);
        w.pagina_busca()->txt_search_subject()->setText(QStringLiteral("Invoice March"));
        QVERIFY(testsupport::buscar_na_janela(w));
        // The copy holds the same messages as profile A. If A were still ticked, its own matches
        // would raise the count above 2.
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 2);
        // The slash after the folder name matters: without it a path in a neighbouring folder such
        // as Copy12 would pass as one in Copy1.
        for (const FoundEmail &e : w.pagina_busca()->found_emails_store())
            QVERIFY2(e.email_data.caminho.startsWith(copia + QLatin1Char('/')), qPrintable(e.email_data.caminho));
        QCOMPARE(w.pagina_busca()->found_emails_store().first().raw_msg().valor.to_bytes(), sem_envelope(f.m.fatura));
        // The button comes back when the results are in, but the thread may still be winding down,
        // and destroying a running QThread aborts the program. The pointer can be null, so it is
        // tested first.
        if (w.pagina_busca()->expand_prof_worker())
            w.pagina_busca()->expand_prof_worker()->wait(5000);
    }

    void layout_nativo_do_linux_data() {
        // The flag sets both the age of prefs.js and the drive roots, so in each row the profile
        // is meant to be found by one way and not by the other.
        QTest::addColumn<bool>("recente");
        QTest::newRow("quick look-up") << true;
        QTest::newRow("drive scan") << false;
    }

    // Without APPDATA the program reads Thunderbird's Linux layout: ~/.thunderbird holds
    // profiles.ini and the profile folders. Start-up, Open Backup and the import's destination agree.
    void layout_nativo_do_linux() {
        QFETCH(bool, recente);
        QTemporaryDir tmp;
        const QString home = tmp.filePath(QStringLiteral("home"));
        VariavelAmbiente sem_appdata("APPDATA", QString());
        // An empty variable can still count as set, and the test needs APPDATA to be absent. The
        // call has to follow the line above, which would define it again.
        qunsetenv("APPDATA");
        VariavelAmbiente h("HOME", home);
        VariavelAmbiente pd("ProgramData", tmp.filePath(QStringLiteral("pd")));
        VariavelAmbiente v("TIVORE_VAULT_DIR", tmp.filePath(QStringLiteral("vault")));
        // For the quick look-up the roots name a folder that this test doesn't create, so the
        // profile can't come from a drive scan. For the other row they name the folder that
        // contains home.
        VariavelAmbiente raizes("TIVORE_DRIVE_ROOTS", recente ? tmp.filePath(QStringLiteral("none")) : tmp.path());
        testsupport::ProfileBuilder b(home);
        testsupport::Profile p = b.profile(QStringLiteral(".thunderbird/k3x9.default-release"));
        p.write_prefs_raw("user_pref(\"mail.account.list\", \"account1\");\n");
        p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")}, testsupport::build_mbox(2));
        testsupport::ProfilesIni ini;
        // The profile's path is given relative to .thunderbird, the folder into which profiles.ini
        // is written below.
        ini.profile(QStringLiteral("default-release"), QStringLiteral("k3x9.default-release"), QStringLiteral("1"),
                    true);
        ini.write(QDir(home).filePath(QStringLiteral(".thunderbird")));
        const double agora = double(QDateTime::currentSecsSinceEpoch());
        // Gives prefs.js an age of 60 seconds in the quick row and of 7200 seconds, two hours, in
        // the scan row. It has to come after the file is written, since writing sets the time to
        // now.
        testsupport::set_mtime(p.path + QStringLiteral("/prefs.js"), recente ? agora - 60 : agora - 7200);

        TarvelinApp w(opcoes(true));
        // Waiting suits both rows: the table may be filled when the window opens or only later,
        // when a scan delivers its result.
        QTRY_COMPARE_WITH_TIMEOUT(w.pagina_busca()->table_profiles()->rowCount(), 1, 20000);
        QCOMPARE(w.pagina_busca()->table_profiles()->item(0, 1)->text(), p.path);
        QCOMPARE(w.pagina_backup()->txt_source()->text(), p.path);
        // The import's destination is the folder with profiles.ini, one level above the profile.
        // Cleaning both paths removes differences such as a trailing slash.
        QCOMPARE(QDir::cleanPath(w.pagina_importacao()->txt_import_target()->text()),
                 QDir::cleanPath(QDir(home).filePath(".thunderbird")));
        // The entry may stand anywhere in the list, and |= keeps an earlier hit when later entries
        // differ. The text is compared whole, so the name, the main-profile mark and the path all
        // have to be right.
        bool listado = false;
        for (int i = 0; i < w.pagina_abrir_backup()->lista_abrir_backup()->count(); ++i)
            listado |= w.pagina_abrir_backup()->lista_abrir_backup()->item(i)->text() ==
                       QStringLiteral("💻 Profile: default-release (main profile)  —  ") + p.path;
        QVERIFY(listado);
        // Gives the scan's thread up to five seconds to end before the window goes. The pointer is
        // tested because there may be no such worker.
        if (w.pagina_busca()->global_prof_worker())
            w.pagina_busca()->global_prof_worker()->wait(5000);
    }
};

QTEST_MAIN(TstEstadoCompartilhado)
#include "tst_estado_compartilhado.moc"
