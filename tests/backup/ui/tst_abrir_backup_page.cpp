// The Open Backup page: the list, the search in another folder, and opening a
// listed folder in a (fake) Thunderbird.
#include "app/ui/tarvelin_app.h"
#include "backup/diario_backup.h"
#include "backup/ui/pagina_abrir_backup.h"
#include "base/ui/dialogos.h"
#include "platform/file_copier.h"
#include "platform/process_table.h"
#include "support/janela_teste.h"
#include "support/profile_builder.h"
#include "support/test_env.h"
#include "support/thunderbird_falso.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

using dialogos::Pedido;
using dialogos::Resposta;
using platform::ProcessoListado;

namespace {

QStringList textos(const QListWidget *l) {
    QStringList r;
    for (int i = 0; i < l->count(); ++i)
        r << l->item(i)->text();
    return r;
}

// Compares the stored path as plain text, so callers must pass it with the same separators as the
// row. Returns null when no row matches.
QListWidgetItem *item_de(const QListWidget *l, const QString &caminho) {
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->data(Qt::UserRole).toString() == caminho)
            return l->item(i);
    return nullptr;
}

// A running Thunderbird as the process table would list it; the profile text goes in untouched, so
// a row can add quotes or spaces.
ProcessoListado tb(const QString &perfil) {
    return ProcessoListado{QStringLiteral("thunderbird.exe"), QStringList{"thunderbird.exe", "-profile", perfil}};
}

const QString SEP = QStringLiteral("  \u2014  ");

} // namespace

// Each test starts from one journalled backup and two profiles, changes what it needs, and only
// then builds the window, whose list is already filled on construction. Opening is driven by
// calling the page's slots directly. A launch is proved by the file the fake Thunderbird writes, a
// refusal by the recorded dialog and the absence of that file.
class TstAbrirBackupPage : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    // backup already has native separators; principal and outro are converted wherever they are
    // compared with a row. saida is where the fake Thunderbird writes its arguments.
    QString backup, principal, outro, saida;

private Q_SLOTS:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        testsupport::isolar_cofre_e_appdata(tmp->path());
        saida = tmp->filePath("args.txt");
        const QString exe = tmp->filePath("fake thunderbird");
        testsupport::instalar_thunderbird_que_anota(exe, saida);

        testsupport::ProfileBuilder b(tmp->path());
        principal = b.profile("appdata/Thunderbird/Profiles/abc.default").path;
        b.profile("appdata/Thunderbird/Profiles/abc.default").write_prefs_raw("x");
        outro = b.profile("appdata/Thunderbird/Profiles/work").path;
        b.profile("appdata/Thunderbird/Profiles/work").write_prefs_raw("x");
        testsupport::ProfilesIni ini;
        // Default is flagged as the main profile here, which later decides its label and the extra
        // question before it opens.
        ini.profile("default", "Profiles/abc.default", "1", true).profile("Work", "Profiles/work");
        ini.write(tmp->filePath("appdata/Thunderbird"));
        backup = QDir::toNativeSeparators(tmp->filePath("Backups/Backup-1"));
        // With prefs.js in place this folder opens without the "Folder without Thunderbird
        // settings" question.
        testsupport::write_file(backup + "/prefs.js", "x");
        // The journal entry is what puts the folder in the list; the page is told about it in no
        // other way.
        registrar_backup_no_diario(principal, backup, 10, 10);
        // An empty table means no Thunderbird is running, whatever this machine is doing. Tests
        // that need open profiles replace it.
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{});
    }
    void cleanup() {
        // Both overrides are global to the process, so they are lifted even when a test fails
        // halfway.
        platform::set_process_table_para_testes(std::nullopt);
        platform::set_trava_arquivo_para_testes({});
    }

    void lista_do_diario_e_dos_perfis() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // The order is part of what is checked: the journalled backup first, then the profiles as
        // they stand in the ini file.
        const QStringList t = textos(w.pagina_abrir_backup()->lista_abrir_backup());
        QCOMPARE(t.size(), 3);
        QVERIFY(t.at(0).startsWith("📦 Backup from "));
        QVERIFY(t.at(0).endsWith(SEP + backup));
        QCOMPARE(t.at(1), "💻 Profile: default (main profile)" + SEP + QDir::toNativeSeparators(principal));
        QCOMPARE(t.at(2), "💻 Profile: Work" + SEP + QDir::toNativeSeparators(outro));
        QCOMPARE(w.pagina_abrir_backup()->lista_abrir_backup()->item(0)->toolTip(), backup);
        // The role after the path holds the main-profile flag.
        QVERIFY(w.pagina_abrir_backup()->lista_abrir_backup()->item(1)->data(Qt::UserRole + 1).toBool());
        QVERIFY(!w.pagina_abrir_backup()->lista_abrir_backup()->item(2)->data(Qt::UserRole + 1).toBool());

        // A deleted backup leaves the list at the next refresh, and comes back with its folder.
        QVERIFY(QDir(backup).removeRecursively());
        // The journal entry is still there after the folder is deleted, so the drop from 3 rows to
        // 2 shows that rows are filtered by what exists on disk.
        w.pagina_abrir_backup()->_montar_lista_abrir_backup();
        QCOMPARE(w.pagina_abrir_backup()->lista_abrir_backup()->count(), 2);
        testsupport::write_file(backup + "/prefs.js", "x");
        w.pagina_abrir_backup()->_montar_lista_abrir_backup();
        QCOMPARE(w.pagina_abrir_backup()->lista_abrir_backup()->count(), 3);
    }

    void lista_vazia_mostra_aviso() {
        // Profiles and journal entries are separate sources of rows, so both folders are removed
        // before the window is built.
        QVERIFY(QDir(tmp->filePath("appdata")).removeRecursively());
        QVERIFY(QDir(tmp->filePath("vault")).removeRecursively());
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QCOMPARE(textos(w.pagina_abrir_backup()->lista_abrir_backup()),
                 QStringList{"No backup or profile found. Use the button below to look in a folder."});
        QCOMPARE(w.pagina_abrir_backup()->lista_abrir_backup()->item(0)->flags(), Qt::NoItemFlags);
        dialogos::RoteiroDialogos roteiro;
        // Calling the slot directly gets past the disabled flags, so this checks that the slot
        // itself ignores a row that is only a notice.
        w.pagina_abrir_backup()->_abrir_item_backup(w.pagina_abrir_backup()->lista_abrir_backup()->item(0));
        QVERIFY(roteiro.pedidos.isEmpty());
    }

    void procurar_em_outra_pasta() {
        const QString raiz = tmp->filePath("USB");
        // Two shapes of backup are planted: one directly under the chosen folder with a prefs.js,
        // and one two levels down with only a Mail folder.
        testsupport::write_file(raiz + "/B-1/prefs.js", "x");
        QDir().mkpath(raiz + "/Old/X/Mail");
        dialogos::RoteiroDialogos roteiro;
        // Answers are used up in order, one for each of the three searches below. The last folder
        // doesn't exist yet and is created just before its turn.
        roteiro.responder(Resposta::pasta(raiz));
        roteiro.responder(Resposta::pasta(raiz));
        roteiro.responder(Resposta::pasta(tmp->filePath("appdata/nothing-here")));
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.pagina_abrir_backup()->_procurar_backup_em_outra_pasta();
        QCOMPARE(roteiro.pedidos.at(0).titulo,
                 QStringLiteral("Select the Backup folder (or the folder that holds several Backups)"));
        const QString status = "I found 2 backup(s) in that folder. Click one of them in the list to open it.";
        QCOMPARE(w.pagina_abrir_backup()->lbl_abrir_backup_status()->text(), status);
        QCOMPARE(w.pagina_abrir_backup()->_backups_extras_abrir.size(), 2);
        const QStringList t = textos(w.pagina_abrir_backup()->lista_abrir_backup());
        // Found folders sit between the journalled backup at row 0 and the profiles. Their order
        // is fixed too: Old/X comes before B-1.
        QCOMPARE(t.at(1), "📦 Backup found" + SEP + QDir::toNativeSeparators(raiz + "/Old/X"));
        QCOMPARE(t.at(2), "📦 Backup found" + SEP + QDir::toNativeSeparators(raiz + "/B-1"));
        // Searching the same folder again adds no duplicates, yet the status still says 2, because
        // it counts what was found and not what is new.
        w.pagina_abrir_backup()->_procurar_backup_em_outra_pasta();
        QCOMPARE(w.pagina_abrir_backup()->_backups_extras_abrir.size(), 2);
        QCOMPARE(w.pagina_abrir_backup()->lbl_abrir_backup_status()->text(), status);
        QDir().mkpath(tmp->filePath("appdata/nothing-here"));
        w.pagina_abrir_backup()->_procurar_backup_em_outra_pasta();
        QCOMPARE(roteiro.pedidos.last().titulo, QStringLiteral("No backup found"));
        // A search that finds nothing keeps the earlier results and status. The list stays at 1
        // journalled backup + 2 found + 2 profiles = 5 rows.
        QCOMPARE(w.pagina_abrir_backup()->lbl_abrir_backup_status()->text(), status);
        QCOMPARE(w.pagina_abrir_backup()->lista_abrir_backup()->count(), 5);
    }

    void abrir_backup_inicia_thunderbird() {
        dialogos::RoteiroDialogos roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // Nothing is asked here: the folder has a prefs.js, is not the main profile, and no other
        // profile is open.
        w.pagina_abrir_backup()->_abrir_item_backup(item_de(w.pagina_abrir_backup()->lista_abrir_backup(), backup));
        QVERIFY(roteiro.pedidos.isEmpty());
        QCOMPARE(w.pagina_abrir_backup()->lbl_abrir_backup_status()->text(),
                 QStringLiteral("✅ Opening Thunderbird (offline mode) with this copy..."));
        // The fake runs as a separate process, so its file appears some time after the slot
        // returns and has to be polled for.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(saida), 5000);
        QCOMPARE(QString::fromUtf8(testsupport::read_file(saida)).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"-no-remote", "-offline", "-profile", backup}));
        // A second double-click within 3 seconds does nothing, whichever row.
        QFile::remove(saida);
        // A different row is used on purpose: the guard goes by the time of the last click, not by
        // the folder. The click is dropped without any dialog.
        w.pagina_abrir_backup()->_abrir_item_backup(
            item_de(w.pagina_abrir_backup()->lista_abrir_backup(), QDir::toNativeSeparators(outro)));
        QVERIFY(roteiro.pedidos.isEmpty());
        // Absence can't be polled for, so the test waits long enough for an unwanted launch to
        // leave its file.
        QTest::qWait(300);
        QVERIFY(!QFileInfo::exists(saida));
    }

    // Two clicks in a row must give two error boxes. If the failed launch kept its click time, the
    // 3-second guard would swallow the second click and only one box would be recorded.
    void falha_ao_abrir_libera_nova_tentativa() {
        qputenv("TIVORE_THUNDERBIRD_EXE", tmp->filePath("missing-exe").toUtf8());
        dialogos::RoteiroDialogos roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.pagina_abrir_backup()->_abrir_item_backup(item_de(w.pagina_abrir_backup()->lista_abrir_backup(), backup));
        w.pagina_abrir_backup()->_abrir_item_backup(item_de(w.pagina_abrir_backup()->lista_abrir_backup(), backup));
        QCOMPARE(roteiro.pedidos.size(), 2);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Couldn't open"));
        QCOMPARE(roteiro.pedidos.at(0).texto,
                 QStringLiteral("I couldn't find Thunderbird installed on this computer."));
        QCOMPARE(w.pagina_abrir_backup()->_ultimo_clique_abrir_backup, 0.0);
    }

    // Markers stand in for the paths because the temporary folder is not known when the rows are
    // built. recusas() swaps them in both the command lines and the expected text, which is
    // compared as a prefix, so a row may give just the beginning.
    void recusas_data() {
        QTest::addColumn<QString>(
            "clicado"); // "@B@" backup, "@P@" main profile, "@O@" other profile, "@S@" without prefs.js
        QTest::addColumn<QStringList>("abertos"); // profiles on running command lines
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto");
        // The quotes and spaces around the path check that the profile is recognised even when the
        // command line carries them.
        QTest::newRow("already open") << "@B@" << QStringList{" \"@B@\" "} << "This profile is already open"
                                      << "This profile is already open in Thunderbird.\n\nUse the window that is "
                                         "already open (if you can't find it, look in the taskbar or window list).";
        // Two profiles are open, which would also reach the limit, but one of them is the clicked
        // folder, so "already open" must win.
        QTest::newRow("clicked and another open")
            << "@B@" << QStringList{"@O@", "@B@"} << "This profile is already open"
            << "This profile is already open";
        // Neither open profile is the one clicked, so opening it would make three against a
        // maximum of two. This box is a refusal, whereas the single-profile case below offers a
        // choice.
        QTest::newRow("two others open") << "@B@" << QStringList{"@O@", "@P@"} << "Open profiles limit"
                                         << "There are already 2 profiles open right now:\n\n• @O@\n• @P@\n\n"
                                            "The maximum is 2 profiles open at the same time, so the computer doesn't "
                                            "get slow.\n\nClose Thunderbird for one of them and double-click again.";
        QTest::newRow("one other open") << "@B@" << QStringList{"@O@"} << "A profile is already open"
                                        << "There is already a profile open right now:\n\n• @O@\n\nI advise you to "
                                           "close the Thunderbird of that profile before opening another one: large "
                                           "profiles open together make the computer slow.\n\nYou can have at most 2 "
                                           "profiles open at the same time.";
        QTest::newRow("no prefs.js") << "@S@" << QStringList{} << "Folder without Thunderbird settings"
                                     << "This folder doesn't have the prefs.js file, so it doesn't look like a "
                                        "complete profile.\n\nIf I open Thunderbird on it, it may create new files "
                                        "inside the folder.\nOpen anyway?";
        QTest::newRow("main profile") << "@P@" << QStringList{} << "This is your main profile"
                                      << "This is the profile you use every day. It will be opened in offline mode.\n\n"
                                         "Afterwards, when you open Thunderbird normally, it may stay in offline mode: "
                                         "if that happens, uncheck \"Work Offline\" in the File menu.\n\nOpen anyway?";
    }
    // Runs each row with one click and an Esc, and expects exactly one dialog, no launch and no
    // click time left behind.
    void recusas() {
        QFETCH(QString, clicado);
        QFETCH(QStringList, abertos);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        const QString sem_prefs = tmp->filePath("Backups/only-mail");
        QDir().mkpath(sem_prefs + "/Mail");
        const QMap<QString, QString> nomes{{"@B@", backup},
                                           {"@O@", QDir::toNativeSeparators(outro)},
                                           {"@P@", QDir::toNativeSeparators(principal)},
                                           {"@S@", sem_prefs}};
        platform::TabelaProcessosFalsa tabela;
        // Taken by value because the markers are replaced in the copy; the path then becomes one
        // fake running process.
        for (QString a : abertos) {
            for (auto it = nomes.begin(); it != nomes.end(); ++it)
                a.replace(it.key(), it.value());
            tabela.processos << tb(a);
        }
        for (auto it = nomes.begin(); it != nomes.end(); ++it)
            texto.replace(it.key(), it.value());
        platform::set_process_table_para_testes(tabela);
        dialogos::RoteiroDialogos roteiro; // every box answered by Esc
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // Puts the folder straight into the list of found backups instead of going through a
        // search. The rebuild on the next line is what gives it a row.
        w.pagina_abrir_backup()->_backups_extras_abrir << sem_prefs;
        w.pagina_abrir_backup()->_montar_lista_abrir_backup();
        w.pagina_abrir_backup()->_abrir_item_backup(
            item_de(w.pagina_abrir_backup()->lista_abrir_backup(), nomes.value(clicado)));
        // One box and no more: Esc has to stop the sequence, not lead on to the next question.
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, titulo);
        QVERIFY2(roteiro.pedidos.at(0).texto.startsWith(texto), qPrintable(roteiro.pedidos.at(0).texto));
        if (titulo == "A profile is already open") {
            // Shown in the platform's order for their roles; the "close first" button is the default.
            QStringList botoes = roteiro.pedidos.at(0).botoes;
            // Read before sorting, because the index refers to the order in which the buttons were
            // shown.
            const QString padrao = botoes.value(roteiro.pedidos.at(0).indice_padrao);
            botoes.sort();
            QCOMPARE(botoes, (QStringList{" I'll close the open profile first ", " Open as a second profile anyway "}));
            QCOMPARE(padrao, QStringLiteral(" I'll close the open profile first "));
        }
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(saida));
        // A refused opening must not start the 3-second guard, so the user can close the other
        // profile and click again at once.
        QCOMPARE(w.pagina_abrir_backup()->_ultimo_clique_abrir_backup, 0.0);
    }

    void segundo_perfil_aceito_abre() {
        platform::set_process_table_para_testes(
            platform::TabelaProcessosFalsa{{tb(QDir::toNativeSeparators(outro))}, false});
        dialogos::RoteiroDialogos roteiro;
        // Both questions apply here, since another profile is open and the clicked one is the main
        // profile. The answers are queued in the order the questions come.
        roteiro.responder(Resposta::botao(" Open as a second profile anyway "));
        roteiro.responder(Resposta::botao("Yes")); // "This is your main profile"
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.pagina_abrir_backup()->_abrir_item_backup(
            item_de(w.pagina_abrir_backup()->lista_abrir_backup(), QDir::toNativeSeparators(principal)));
        QCOMPARE(roteiro.pedidos.size(), 2);
        QCOMPARE(roteiro.pedidos.at(1).titulo, QStringLiteral("This is your main profile"));
        // Only after both are accepted does the launch happen, shown by the arguments file.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(saida), 5000);
    }

    void perfil_travado_conta_como_aberto() {
        // Reports as locked any file directly inside the backup folder, and every other file as
        // free. Both paths pass through QFileInfo so that their separators agree.
        platform::set_trava_arquivo_para_testes([this](const QString &p) -> std::optional<bool> {
            return QFileInfo(p).path() == QFileInfo(backup).filePath();
        });
        testsupport::write_file(backup + "/parent.lock", "");
        dialogos::RoteiroDialogos roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // The process table is still empty, so the lock alone must make this profile count as
        // open.
        w.pagina_abrir_backup()->_abrir_item_backup(item_de(w.pagina_abrir_backup()->lista_abrir_backup(), backup));
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("This profile is already open"));
    }

    void pasta_sumida() {
        dialogos::RoteiroDialogos roteiro;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // Fetched while the folder still exists, to imitate a click on a row that has gone stale.
        QListWidgetItem *item = item_de(w.pagina_abrir_backup()->lista_abrir_backup(), backup);
        QVERIFY(QDir(backup).removeRecursively());
        w.pagina_abrir_backup()->_abrir_item_backup(item);
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Folder not found"));
        QCOMPARE(roteiro.pedidos.at(0).texto,
                 QStringLiteral("That folder is no longer available (is the external drive or USB stick connected?)."));
        // The row is looked up afresh because the old item may have been deleted with its row. The
        // page has to drop it by itself, as no rebuild is called here.
        QVERIFY(!item_de(w.pagina_abrir_backup()->lista_abrir_backup(), backup));
    }
};

QTEST_MAIN(TstAbrirBackupPage)
#include "tst_abrir_backup_page.moc"
