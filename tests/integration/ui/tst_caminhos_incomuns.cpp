// Profile folders whose names hold spaces, accents and symbols, carried through
// every subsystem that passes the path on: the start-up table, the backup, the
// search and its path box, the viewer's save and the Local Folders export.
#include "backup/ui/copia_na_janela.h"
#include "backup/ui/pagina_backup.h"
#include "fixture_integracao.h"
#include "support/busca_janela.h"

#include "backup/copy_worker.h"
#include "export/ui/pagina_exportar.h"
#include "mailstore/journal.h"
#include "platform/process_table.h"
#include "viewer/ui/email_viewer_dialog.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

using namespace integracao;

// Takes one main window through backup, search, viewer save and Local Folders export for a profile
// whose folder name comes from a data row, and compares the results with the files on disk. The
// steps build on each other: the one message found by the search feeds the path box, the viewer
// and the export, so their order matters. A scripted dialog object answers the boxes and file
// pickers by title or through a hook, and a fake process table is in place until the test function
// returns.
class TstCaminhosIncomuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Both calls set static defaults of the worker class, so they have to run before a page
        // starts a copy. The second makes the query for a running Thunderbird answer no, whatever
        // is open on the machine.
        CopyWorker::set_pausa_padrao_para_testes(1);
        CopyWorker::set_consulta_thunderbird_padrao_para_testes([] { return false; });
    }

    void perfil_de_nome_incomum_data() {
        QTest::addColumn<QString>("nome");
        QTest::newRow("spaces and accents") << QStringLiteral("Perfil de João Ñandú.default");
        // URL decoding would turn %20 into a space and cut the path at #, Qt widgets can read & as
        // a mnemonic mark, and square brackets are wildcards in name filters.
        QTest::newRow("symbols") << QStringLiteral("a&b #1 %20 [x] 'q'.default");
        // A leading dash can be taken for an option. The two dots are part of a longer name here,
        // so they must not be treated as a step to the parent folder.
        QTest::newRow("leading dash and dots") << QStringLiteral("-x..y.default");
    }

    void perfil_de_nome_incomum() {
        QFETCH(QString, nome);
        Fixture f(nome);
        f.tempos_recentes();
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{});
        // A failed QCOMPARE or QVERIFY returns from the function at once, and the guard still puts
        // the real table back for the next row. It is declared before the window, so it runs after
        // the window is destroyed.
        const auto restaurar = qScopeGuard([] { platform::set_process_table_para_testes(std::nullopt); });
        TarvelinApp w(opcoes(true));
        QCOMPARE(w.pagina_busca()->table_profiles()->item(0, 1)->text(), f.perfil_a);
        QCOMPARE(w.pagina_backup()->txt_source()->text(), f.perfil_a);

        // Backup.
        w.pagina_backup()->txt_target_dir()->setText(f.destino);
        w.pagina_backup()->txt_folder_name()->setText(QStringLiteral("Cópia & co"));
        Roteiro roteiro;
        roteiro.por_titulo[QStringLiteral("Confirm Backup")] = Resposta::botao(QStringLiteral("Yes"));
        roteiro.por_titulo[QStringLiteral("Success")] = Resposta::botao(QStringLiteral(" Not now "));
        w.pagina_backup()->start_backup();
        // The copy goes on after start_backup returns. The event loop has to turn until it ends,
        // and the target tree may be compared only then.
        QTRY_VERIFY_WITH_TIMEOUT(!w.copia_na_janela()->copia_em_andamento(), 20000);
        const QString alvo = QDir(f.destino).filePath(QStringLiteral("Cópia & co"));
        QMap<QString, QByteArray> esperado = conteudo_arvore(f.perfil_a);
        // The backup leaves the profile's lock files out, so they are taken from the expected tree
        // as well. The comparison then fails on a missing file, an extra file or a changed byte.
        for (const QString &trava : ARQUIVOS_TRAVA_PERFIL)
            esperado.remove(trava);
        QCOMPARE(conteudo_arvore(alvo), esperado);
        bool journalled = false;
        // The range ends tomorrow, so an entry written today stays inside it even if midnight
        // passes during the run. The flag takes the result of the last backup entry met, not of
        // the first that matches.
        for (const EntradaRegistroAcoes &e :
             carregar_registro_acoes(QDate(2000, 1, 1), QDate::currentDate().addDays(1)))
            if (e.tipo() == QLatin1String("backup"))
                journalled =
                    QDir::cleanPath(DetalhesBackup::de_json(e.detalhes()).origem) == QDir::cleanPath(f.perfil_a);
        QVERIFY(journalled);

        // Search, path box, viewer save.
        w.pagina_busca()->txt_search_subject()->setText(QStringLiteral("Old report"));
        QVERIFY(testsupport::buscar_na_janela(w));
        // The steps below use result 0 without looking further, so the filter has to leave exactly
        // this one message.
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 1);
        const QString mbox = QDir(f.perfil_a).filePath(QStringLiteral("Mail/Local Folders/Archives.sbd/2023"));
        QCOMPARE(w.pagina_busca()->found_emails_store().first().email_data.caminho, mbox);
        w.pagina_busca()->table_emails()->selectRow(0);
        w.pagina_busca()->exibir_caminho_email_selecionado();
        // The file lies in Archives.sbd, the folder that holds the subfolders of Archives. The
        // display path drops the .sbd suffix and shows plain folder names.
        QVERIFY(roteiro.ultimo(QStringLiteral("Selected Email Path"))
                    ->texto.endsWith(QStringLiteral("\nLocal Folders / Archives / 2023")));
        // The row's name serves once more as a file name, so the save path carries the same
        // characters, for example -x..y.default.eml.
        const QString eml = QDir(f.destino).filePath(nome + QStringLiteral(".eml"));
        // The hook is entered twice, one call inside the other: for the viewer it calls
        // save_as_eml, whose file picker comes back here and gets the path. For other dialogs it
        // returns nullopt and so gives no answer of its own.
        roteiro.antes = [&](const Pedido &p) -> std::optional<Resposta> {
            if (auto *v = qobject_cast<EmailViewerDialog *>(p.dialogo.data())) {
                v->save_as_eml();
                return Resposta::aceitar();
            }
            if (p.titulo == QLatin1String("Save Email (.eml)"))
                return Resposta::arquivo(eml);
            return std::nullopt;
        };
        w.pagina_busca()->abrir_email_encontrado(0);
        roteiro.antes = nullptr;
        QCOMPARE(testsupport::read_file(eml), sem_envelope(f.m.relatorio));

        // Local Folders export into that profile.
        roteiro.por_titulo[QStringLiteral("Folder Name")] = Resposta::digitar(QStringLiteral("Relatórios"));
        roteiro.por_titulo[QStringLiteral("Confirm")] = Resposta::botao(QStringLiteral("Yes"));
        // The export shows a name prompt and a confirmation before its final box, so a count above
        // n + 2 means that the third dialog has come.
        const int n = roteiro.r.pedidos.size();
        w.pagina_exportar()->exportar_para_pasta_local_busca();
        QTRY_VERIFY_WITH_TIMEOUT(roteiro.r.pedidos.size() > n + 2, 20000);
        QCOMPARE(roteiro.r.pedidos.last().titulo, QStringLiteral("Export Complete"));
        const QByteArray nova =
            testsupport::read_file(QDir(f.perfil_a).filePath(QStringLiteral("Mail/Local Folders/Relatórios")));
        QVERIFY(nova.startsWith("From - "));
        // Skips the separator line up to its line feed. What follows must be the source message,
        // byte for byte, without its own separator line.
        QCOMPARE(nova.mid(nova.indexOf('\n') + 1), sem_envelope(f.m.relatorio));
    }
};

QTEST_MAIN(TstCaminhosIncomuns)
#include "tst_caminhos_incomuns.moc"
