// The real main window on a fixture Thunderbird setup: the start-up finds the
// profiles and hands the newest to the backup page and the schedule; a backup
// of it is byte-compared, journalled and listed in Open Backup; a stop during
// a copy removes only the partial copy; an import copies a backup back.
#include "backup/ui/copia_na_janela.h"
#include "backup/ui/pagina_abrir_backup.h"
#include "backup/ui/pagina_backup.h"
#include "backup/ui/pagina_importacao.h"
#include "fixture_integracao.h"

#include "backup/copy_worker.h"
#include "backup/ui/comparacao_backup_dialog.h"
#include "mailstore/journal.h"
#include "platform/file_copier.h"
#include "platform/process_table.h"
#include "profiles/global_profiles_worker.h"
#include "schedule/ui/pagina_agendamento.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace integracao;

namespace {

// The range ends tomorrow, so an entry written today falls inside it whether or not the end date
// itself counts. Other kinds of journal entry are filtered out: an empty result means no backup
// was journalled, not that the journal is empty.
QList<EntradaRegistroAcoes> backups_no_diario() {
    QList<EntradaRegistroAcoes> r;
    for (const EntradaRegistroAcoes &e : carregar_registro_acoes(QDate(2000, 1, 1), QDate::currentDate().addDays(1)))
        if (e.tipo() == QLatin1String("backup"))
            r << e;
    return r;
}

// The tick box is looked up as a child of the widget in column 0. The row must already exist with
// that widget, as nothing here checks for null; the callers compare the row count first.
bool marcado(const TarvelinApp &w, int linha) {
    return w.pagina_busca()->table_profiles()->cellWidget(linha, 0)->findChild<QCheckBox *>()->isChecked();
}

// Holds every file copy until released, so a test can stop a copy that is surely running.
class CopiadorRetido : public platform::FileCopier {
public:
    // Raised by the thread that copies and read by the test while it polls, hence atomic.
    std::atomic_int comecados{0};
    // Starts with no permits, so the first copy blocks in acquire() until the test releases one.
    QSemaphore liberar;
    platform::ResultadoCopiaArquivo copiar(const QString &origem, const QString &destino) override {
        // Counted before the wait: a test that sees 1 knows a copy has begun and that its file has
        // not been written yet.
        ++comecados;
        liberar.acquire();
        liberar.release(); // once released, every later file passes too
        // A held file is really copied after the release, even when a stop was asked for
        // meanwhile, so the clean-up has a partial copy to remove.
        return platform::copiar_arquivo_nativo(origem, destino);
    }
};

// The profile files a copy must carry: all but the lock files.
QMap<QString, QByteArray> sem_travas(QMap<QString, QByteArray> arvore) {
    // The map came by value, so the caller's snapshot keeps its lock files. Keys are paths
    // relative to the profile, so this drops locks at its top level; a file of the same name in a
    // subfolder would stay and be compared.
    for (const QString &nome : ARQUIVOS_TRAVA_PERFIL)
        arvore.remove(nome);
    return arvore;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. Each test builds its fixture
// before its window, so the window is destroyed first and does not outlive the folders it works
// on.
class TstInicioEBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. Both settings are static defaults of the worker, which is how
    // they reach the workers that the windows create for themselves.
    void initTestCase() {
        CopyWorker::set_pausa_padrao_para_testes(1);
        // A fixed "not running" keeps a Thunderbird open on the test machine from changing the
        // outcome.
        CopyWorker::set_consulta_thunderbird_padrao_para_testes([] { return false; });
    }

    // Quick look-up: both profiles used within 20 minutes, the newer one ticked and handed on.
    void inicio_rapido_preenche_tabela_origem_e_agenda() {
        Fixture f;
        // The times must be set before the window exists, because the look-up runs inside its
        // constructor: the checks below follow at once, with no event loop in between.
        f.tempos_recentes();
        TarvelinApp w(opcoes(true));
        QVERIFY(w.pagina_busca()->global_prof_worker() == nullptr); // no drive scan was needed
        QCOMPARE(w.pagina_busca()->table_profiles()->rowCount(), 2);
        QCOMPARE(w.pagina_busca()->table_profiles()->item(0, 1)->text(), f.perfil_a);
        QCOMPARE(w.pagina_busca()->table_profiles()->item(1, 1)->text(), f.perfil_b);
        QVERIFY(marcado(w, 0));
        QVERIFY(!marcado(w, 1));
        QCOMPARE(w.pagina_backup()->txt_source()->text(), f.perfil_a);
        QCOMPARE(w.pagina_backup()->lbl_search_status()->text(), QStringLiteral("Recent profile found ⬇"));
        // isHidden() tells whether the bar itself was hidden; isVisible() would also be false
        // merely because its window is not on screen.
        QVERIFY(w.progress_bar()->isHidden());
        const QString log = log_de(w);
        QVERIFY2(log.contains(QStringLiteral(
                     "⏳ 2 profile(s) opened in the last 20 minutes found in the default Thunderbird folder...")),
                 qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("[SUCCESS] Most recent active profile found at:\n-> ") + f.perfil_a));
        // The Automatic Backup sub-tab takes the first row when no schedule is saved.
        QCOMPARE(w.pagina_agendamento()->perfil_agenda_selecionado(), f.perfil_a);
        QCOMPARE(w.pagina_agendamento()->btn_agenda_perfil()->toolTip(), f.perfil_a);
        // The button shows up to 70 characters. A longer path keeps its last 67 behind three dots,
        // 70 in total: a path of 80 loses its first 13. The tooltip above holds the full path.
        QCOMPARE(w.pagina_agendamento()->btn_agenda_perfil()->text(),
                 f.perfil_a.size() <= 70 ? f.perfil_a : "..." + f.perfil_a.right(67));
        // Open Backup lists the profiles of profiles.ini, the default one marked.
        QStringList linhas;
        // The rows are gathered as text because the checks below ask whether a line is present,
        // not where it stands.
        for (int i = 0; i < w.pagina_abrir_backup()->lista_abrir_backup()->count(); ++i)
            linhas << w.pagina_abrir_backup()->lista_abrir_backup()->item(i)->text();
        QVERIFY2(linhas.contains(QStringLiteral("💻 Profile: default (main profile)  —  ") + f.perfil_a),
                 qPrintable(linhas.join('\n')));
        QVERIFY2(linhas.contains(QStringLiteral("💻 Profile: work  —  ") + f.perfil_b), qPrintable(linhas.join('\n')));
    }

    // Nothing used lately: the drive scan finds both profiles; the folder changed last comes first.
    void inicio_por_varredura_das_unidades() {
        Fixture f;
        f.tempos_antigos();
        const double agora = double(QDateTime::currentSecsSinceEpoch());
        // The times set here are those of the profile folders themselves. 100 seconds is well
        // inside the 20 minutes of the quick look-up, yet a scan is expected, so that look-up must
        // not go by the folder's own time.
        QVERIFY(testsupport::set_mtime(f.perfil_a, agora - 5000));
        QVERIFY(testsupport::set_mtime(f.perfil_b, agora - 100));
        // Set before the window, whose constructor already starts the scan. It keeps the scan
        // inside the fixture, so profiles on the real drives cannot add to the two rows expected.
        VariavelAmbiente raizes("TIVORE_DRIVE_ROOTS", f.tmp.path());
        TarvelinApp w(opcoes(true));
        QVERIFY(w.pagina_busca()->global_prof_worker() != nullptr);
        // The rows come from a worker thread, so the event loop has to turn until they arrive; a
        // plain compare would still see the table unfilled.
        QTRY_COMPARE_WITH_TIMEOUT(w.pagina_busca()->table_profiles()->rowCount(), 2, 20000);
        QCOMPARE(w.pagina_busca()->table_profiles()->item(0, 1)->text(), f.perfil_b);
        QCOMPARE(w.pagina_busca()->table_profiles()->item(1, 1)->text(), f.perfil_a);
        QVERIFY(marcado(w, 0) && !marcado(w, 1));
        QCOMPARE(w.pagina_backup()->txt_source()->text(), f.perfil_b);
        QVERIFY(log_de(w).contains(QStringLiteral("⏳ Scanning all available drives for email profiles...")));
        QVERIFY(w.progress_bar()->isHidden());
        // The rows can be complete while the thread is still winding down, and destroying a
        // running QThread aborts the program. This gives it up to five seconds to end before the
        // window goes.
        w.pagina_busca()->global_prof_worker()->wait(5000);
    }

    // The road of a backup: confirm, copy, comparison, journal, the next name, Open Backup.
    void backup_do_perfil_encontrado() {
        Fixture f;
        f.tempos_recentes();
        TarvelinApp w(opcoes(true));
        QCOMPARE(w.pagina_backup()->txt_source()->text(), f.perfil_a);
        w.pagina_backup()->txt_target_dir()->setText(f.destino);
        // On 5 March 2024 this gives "Backup-05-03-2024", and the page adds the running number:
        // "-1" while the destination has no such folder, "-2" once the backup has made it.
        const QString nome = QStringLiteral("Backup-") + QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"));
        QCOMPARE(w.pagina_backup()->txt_folder_name()->text(), nome + QStringLiteral("-1"));
        const QString alvo = QDir(f.destino).filePath(nome + QStringLiteral("-1"));

        // The answers must be in place before start_backup(), which asks for confirmation before
        // it returns.
        Roteiro roteiro;
        roteiro.por_titulo[QStringLiteral("Confirm Backup")] = Resposta::botao(QStringLiteral("Yes"));
        roteiro.por_titulo[QStringLiteral("Success")] = Resposta::botao(QStringLiteral(" Not now "));
        QString veredito;
        QStringList paineis;
        // Sees a dialog before the answers by title do. Returning nullopt leaves the dialog to
        // those, so "Confirm Backup" and "Success" still get their buttons.
        roteiro.antes = [&](const Pedido &p) -> std::optional<Resposta> {
            // The comparison window is recognised by its class. Its texts are copied here because
            // the labels will be gone when the test checks them.
            if (auto *c = qobject_cast<ComparacaoBackupDialog *>(p.dialogo.data())) {
                veredito = c->lbl_veredito->text();
                for (QGroupBox *g : {c->painel_origem, c->painel_destino})
                    for (QLabel *l : g->findChildren<QLabel *>())
                        paineis << l->text();
                return Resposta::aceitar();
            }
            return std::nullopt;
        };
        // Taken before the copy starts, so the same snapshot can prove both that the copy is right
        // and that the source did not change.
        const QMap<QString, QByteArray> antes = conteudo_arvore(f.perfil_a);
        // Returns with the copy still under way, so the two checks that follow see the buttons in
        // their busy state.
        w.pagina_backup()->start_backup();
        QVERIFY(w.btn_stop()->isEnabled());
        QVERIFY(!w.pagina_backup()->btn_start_backup()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!w.copia_na_janela()->copia_em_andamento(), 20000);

        QCOMPARE(roteiro.titulos().first(), QStringLiteral("Confirm Backup"));
        QVERIFY2(roteiro.titulos().contains(QStringLiteral("Success")), qPrintable(roteiro.titulos().join(", ")));
        QVERIFY2(!roteiro.titulos().contains(QStringLiteral("Attention - Not Completed")), qPrintable(log_de(w)));
        // Byte for byte, with the modification times, lock files left out.
        QCOMPARE(conteudo_arvore(alvo), sem_travas(antes));
        QCOMPARE(conteudo_arvore(f.perfil_a), antes); // the source is untouched
        for (const QString &rel : sem_travas(antes).keys())
            QCOMPARE(QFileInfo(QDir(alvo).filePath(rel)).lastModified(),
                     QFileInfo(QDir(f.perfil_a).filePath(rel)).lastModified());
        QVERIFY(!QFileInfo::exists(QDir(alvo).filePath(QStringLiteral("parent.lock"))));

        const QList<EntradaRegistroAcoes> diario = backups_no_diario();
        QCOMPARE(diario.size(), 1);
        const DetalhesBackup d = DetalhesBackup::de_json(diario.first().detalhes());
        // Both sides go through cleanPath so that a trailing or doubled slash does not count as a
        // different folder.
        QCOMPARE(QDir::cleanPath(d.origem), QDir::cleanPath(f.perfil_a));
        QCOMPARE(QDir::cleanPath(d.destino), QDir::cleanPath(alvo));
        QVERIFY(d.tamanho_origem > 0);
        // Filled only by the hook above, so a text here also proves that the comparison window was
        // shown.
        QVERIFY(!veredito.isEmpty());
        QVERIFY2(paineis.join('\n').contains(QStringLiteral("abc.default")), qPrintable(paineis.join('\n')));

        const QString log = log_de(w);
        QVERIFY(log.contains(QStringLiteral("\n--- Starting BACKUP operation ---")));
        QVERIFY(log.contains(QStringLiteral("Profile copy (Backup) completed Successfully!")));
        QVERIFY(!log.contains(QStringLiteral("very different")));
        // The next proposal skips the folder just made; the buttons are back.
        QCOMPARE(w.pagina_backup()->txt_folder_name()->text(), nome + QStringLiteral("-2"));
        QVERIFY(w.pagina_backup()->btn_start_backup()->isEnabled() &&
                w.pagina_importacao()->btn_start_import()->isEnabled());
        QVERIFY(!w.btn_stop()->isEnabled());
        QVERIFY(w.progress_bar()->isHidden());

        // Open Backup lists the new backup after a refresh, from the journal.
        w.pagina_abrir_backup()->_montar_lista_abrir_backup();
        bool listado = false;
        // The date in the row's text is left unchecked; the path kept under Qt::UserRole is what
        // ties the row to this backup.
        for (int i = 0; i < w.pagina_abrir_backup()->lista_abrir_backup()->count(); ++i)
            if (w.pagina_abrir_backup()->lista_abrir_backup()->item(i)->text().startsWith(
                    QStringLiteral("📦 Backup from ")) &&
                QDir::cleanPath(
                    w.pagina_abrir_backup()->lista_abrir_backup()->item(i)->data(Qt::UserRole).toString()) ==
                    QDir::cleanPath(alvo))
                listado = true;
        QVERIFY(listado);
    }

    // STOP OPERATION during a copy: confirmed, the partial folder goes, older backups stay, nothing journalled.
    void parar_durante_a_copia() {
        Fixture f;
        f.tempos_recentes();
        // A neighbour of the folder about to be stopped: it would be lost if the clean-up removed
        // more than the run's own folder.
        testsupport::write_file(QDir(f.destino).filePath(QStringLiteral("Older/keep.txt")), "keep");
        CopiadorRetido copiador;
        platform::set_file_copier_para_testes(&copiador);
        // QVERIFY leaves the function on failure, so the reset sits in a guard. Being declared
        // after the copier, it runs before the copier is destroyed, and no pointer to a dead
        // object stays registered.
        const auto restaurar = qScopeGuard([] { platform::set_file_copier_para_testes(nullptr); });
        TarvelinApp w(opcoes(true));
        w.pagina_backup()->txt_target_dir()->setText(f.destino);
        w.pagina_backup()->txt_folder_name()->setText(QStringLiteral("Stopped"));
        const QString alvo = QDir(f.destino).filePath(QStringLiteral("Stopped"));
        Roteiro roteiro;
        roteiro.por_titulo[QStringLiteral("Confirm Backup")] = Resposta::botao(QStringLiteral("Yes"));
        roteiro.por_titulo[QStringLiteral("Interrupt Operation")] = Resposta::botao(QStringLiteral("Yes"));
        w.pagina_backup()->start_backup();
        // Stopping earlier could hit the run before it had made a folder, and the clean-up would
        // have nothing to prove.
        QTRY_VERIFY_WITH_TIMEOUT(copiador.comecados.load() >= 1, 10000);
        QVERIFY(QFileInfo(alvo).isDir());
        // The worker is still blocked in the copier when this returns, so the cleaning dialog and
        // the disabled button can be checked without a race.
        w.stop_operation();
        QVERIFY(w.copia_na_janela()->cleaning_dialog() != nullptr);
        QVERIFY(!w.btn_stop()->isEnabled());
        // One permit is enough for the whole run, since the copier hands it back after taking it.
        // It must come after the checks above, or the run could end before they look.
        copiador.liberar.release();
        QTRY_VERIFY_WITH_TIMEOUT(!w.copia_na_janela()->copia_em_andamento(), 20000);

        QVERIFY(roteiro.titulos().contains(QStringLiteral("Interrupt Operation")));
        QVERIFY2(roteiro.titulos().contains(QStringLiteral("Interrupted")), qPrintable(roteiro.titulos().join(", ")));
        QVERIFY(!QFileInfo::exists(alvo));
        QCOMPARE(testsupport::read_file(QDir(f.destino).filePath(QStringLiteral("Older/keep.txt"))),
                 QByteArray("keep"));
        QVERIFY(backups_no_diario().isEmpty());
        const QString log = log_de(w);
        QVERIFY(log.contains(QStringLiteral("[REQUEST] Cancellation requested by the user. Interrupting...")));
        QVERIFY(log.contains(QStringLiteral("Operation interrupted by the user.")));
        QVERIFY(log.contains(QStringLiteral("[CLEANUP] Incomplete folder removed:\n-> ") + alvo));
        QVERIFY(w.copia_na_janela()->cleaning_dialog() == nullptr);
        QVERIFY(w.pagina_backup()->btn_start_backup()->isEnabled());
        QCOMPARE(w.pagina_backup()->txt_folder_name()->text(),
                 QStringLiteral("Stopped")); // a typed name stays after a stop
    }

    // An import copies a backup into Thunderbird's profiles folder, byte for byte, and journals nothing.
    void importar_um_backup() {
        Fixture f;
        f.tempos_recentes();
        TarvelinApp w(opcoes(true));
        QCOMPARE(QDir::cleanPath(w.pagina_importacao()->txt_import_target()->text()),
                 QDir::cleanPath(QDir(f.thunderbird).filePath(QStringLiteral("Profiles"))));
        // The second profile serves as the backup: to the import it is simply a folder holding a
        // profile.
        w.pagina_importacao()->txt_import_source()->setText(f.perfil_b);
        w.pagina_importacao()->txt_import_folder_name()->setText(QStringLiteral("restored.work"));
        const QString alvo =
            QDir(w.pagina_importacao()->txt_import_target()->text()).filePath(QStringLiteral("restored.work"));
        Roteiro roteiro;
        roteiro.por_titulo[QStringLiteral("Confirm Import")] = Resposta::botao(QStringLiteral("Yes"));
        roteiro.por_titulo[QStringLiteral("Import Complete")] = Resposta::botao(QStringLiteral(" Not now "));
        const QMap<QString, QByteArray> antes = conteudo_arvore(f.perfil_b);
        w.pagina_importacao()->start_import();
        // The dialog is already open when start_import() returns, and must be gone again once the
        // copy has ended.
        QVERIFY(w.copia_na_janela()->transfer_dialog() != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!w.copia_na_janela()->copia_em_andamento(), 20000);
        QVERIFY2(roteiro.titulos().contains(QStringLiteral("Import Complete")),
                 qPrintable(roteiro.titulos().join(", ")));
        QCOMPARE(conteudo_arvore(alvo), sem_travas(antes));
        QVERIFY(w.copia_na_janela()->transfer_dialog() == nullptr);
        QVERIFY(backups_no_diario().isEmpty());
        QVERIFY(log_de(w).contains(QStringLiteral("\n--- Starting IMPORT operation ---")));
        QVERIFY(log_de(w).contains(QStringLiteral("Profile Import Completed Successfully!")));
    }

    // After a backup, "Open copy to check" and a double-click on its Open Backup row start
    // Thunderbird (a fake executable) offline on the new copy, never on the working profile.
    void abrir_a_copia_no_thunderbird() {
        Fixture f;
        f.tempos_recentes();
        const QString registro = f.tmp.filePath(QStringLiteral("tb-args.txt"));
        const QString exe = f.tmp.filePath(QStringLiteral("bin/thunderbird"));
        // The script appends one argument per line and then "--". None of the options expected has
        // two dashes in a row, so that mark tells the test that the whole list has been written.
        testsupport::write_file(exe, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + registro.toUtf8() +
                                         "\"; done\necho -- >> \"" + registro.toUtf8() + "\"\n");
        // Without the execute right the file could not be started as a program.
        QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        VariavelAmbiente tb("TIVORE_THUNDERBIRD_EXE", exe);
        // An empty process table, so a Thunderbird really running on the machine is not seen.
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{});
        const auto restaurar = qScopeGuard([] { platform::set_process_table_para_testes(std::nullopt); });

        TarvelinApp w(opcoes(true));
        w.pagina_backup()->txt_target_dir()->setText(f.destino);
        w.pagina_backup()->txt_folder_name()->setText(QStringLiteral("Checked"));
        const QString alvo = QDir(f.destino).filePath(QStringLiteral("Checked"));
        Roteiro roteiro;
        roteiro.por_titulo[QStringLiteral("Confirm Backup")] = Resposta::botao(QStringLiteral("Yes"));
        roteiro.por_titulo[QStringLiteral("Success")] = Resposta::botao(QStringLiteral(" Open copy to check "));
        w.pagina_backup()->start_backup();
        QTRY_VERIFY_WITH_TIMEOUT(!w.copia_na_janela()->copia_em_andamento(), 20000);
        QVERIFY2(!roteiro.titulos().contains(QStringLiteral("Couldn't open")),
                 qPrintable(roteiro.titulos().join(", ")));
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::read_file(registro).contains("--"), 10000);
        // An exact comparison: a second launch would append five more lines and fail here.
        // SkipEmptyParts drops the empty piece after the last line feed.
        QCOMPARE(QString::fromUtf8(testsupport::read_file(registro)).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"-no-remote", "-offline", "-profile", alvo, "--"}));

        // The script appends, so the "--" of the first launch would satisfy the second wait before
        // anything had started.
        QFile::remove(registro);
        w.pagina_abrir_backup()->_montar_lista_abrir_backup();
        QListWidgetItem *linha = nullptr;
        for (int i = 0; i < w.pagina_abrir_backup()->lista_abrir_backup()->count(); ++i)
            if (QDir::cleanPath(
                    w.pagina_abrir_backup()->lista_abrir_backup()->item(i)->data(Qt::UserRole).toString()) ==
                QDir::cleanPath(alvo))
                linha = w.pagina_abrir_backup()->lista_abrir_backup()->item(i);
        QVERIFY(linha);
        // The handler is called directly, without real clicks. Zeroing this field first makes it
        // start from a known value instead of one left by earlier use.
        w.pagina_abrir_backup()->_ultimo_clique_abrir_backup = 0;
        w.pagina_abrir_backup()->_abrir_item_backup(linha);
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::read_file(registro).contains("--"), 10000);
        const QStringList args = QString::fromUtf8(testsupport::read_file(registro)).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(args.contains(QStringLiteral("-profile")) && args.contains(alvo), qPrintable(args.join(' ')));
        QVERIFY(!args.contains(f.perfil_a));
    }
};

// The windows under test need a QApplication, which this macro creates in the main() it generates.
// The moc file is included below because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TstInicioEBackup)
#include "tst_inicio_e_backup.moc"
