// A run that an error ends outside its per-file handling is reported as failed, with its cause, on
// every page: an "Error" box and a log line, never the page's success texts.
#include "analysis/dashboard_stats_worker.h"
#include "analysis/duplicate_finder_worker.h"
#include "analysis/duplicate_remover_worker.h"
#include "analysis/ui/pagina_dashboard.h"
#include "analysis/ui/pagina_duplicatas.h"
#include "base/ui/area_log.h"
#include "base/ui/dialogos.h"
#include "cenario_remocao.h"
#include "export/attachment_extract_worker.h"
#include "export/eml_export_worker.h"
#include "export/exportar_pasta_local_worker.h"
#include "export/ui/pagina_exportar.h"
#include "platform/process_table.h"
#include "recovery/ui/busca_excluidos_dialog.h"
#include "search/email_search_worker.h"
#include "search/ui/pagina_busca.h"
#include "support/janela_teste.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"
#include "vanished/ui/pagina_sumiu.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using dialogos::Resposta;
using testsupport::MessageBuilder;

namespace {

// Makes worker runs throw one fixed error and checks what the user then sees. A hook in
// WorkerThread throws for the class that the data row's branch names, and the test then gathers
// the log, the dialogs and the labels and searches them for texts that belong to a finished job.
// The thrown text has to arrive unchanged in both the box and the log. Hook and process table are
// global, so init builds a fresh profile before a row and cleanup resets both afterwards. The last
// test checks a restore, which runs as a plain function without a window.
const QString CAUSA = QStringLiteral("the disk went away");

// Every guarded run of the named worker class throws at its start.
void falhar_execucoes_de(const QByteArray &classe) {
    // The class name is captured by value, because the hook lives on after this function returns.
    // It is called for other workers too and lets them run: className gives the worker's real
    // class, and QByteArray compares it with the wanted name as text.
    WorkerThread::set_antes_da_execucao_para_testes([classe](const WorkerThread &w) {
        if (classe == w.metaObject()->className())
            throw std::runtime_error(CAUSA.toStdString());
    });
}

// Starts a worker wired to its page's end slot as the page wires it, and waits for its end.
template <typename W, typename Sinal, typename Contexto, typename Fim>
void rodar_ligado(W *w, Sinal sinal, Contexto &contexto, Fim fim) {
    // Connected before the start, so that an early end signal isn't lost. The context object lives
    // in the window's thread, so a signal sent from the worker's thread is queued. wait blocks the
    // window's thread, which means the end slot runs later, when the caller's QTRY check turns the
    // event loop.
    QObject::connect(w, sinal, &contexto, fim);
    w->start();
    // A failure here returns from this helper only. The test is marked as failed, but the caller
    // carries on with its own checks.
    QVERIFY(w->wait(20000));
}

} // namespace

class TstFimComFalha : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before, and cleanup after, each data row as well as each test function,
    // so no row sees the mail files of another.
    void init();
    void cleanup();
    void failure_is_shown_as_failure_data();
    void failure_is_shown_as_failure();
    void restore_error_is_a_failure();

private:
    std::unique_ptr<QTemporaryDir> _tmp;
    QString _perfil, _a, _b;
    // The bytes init wrote to A and B. The failure test compares the files with them at its end.
    QByteArray _a_original, _b_original;
};

void TstFimComFalha::init() {
    // Assigning a new folder destroys the previous one, and QTemporaryDir deletes its contents
    // with it.
    _tmp = std::make_unique<QTemporaryDir>();
    // Has to come before the profile is built and a window is opened, so that both use the
    // temporary folder and not the machine's own data.
    testsupport::isolar_cofre_e_appdata(_tmp->path());
    // Names a folder that init doesn't create, so a drive scan finds no profile there and the one
    // below is known through profiles.ini.
    qputenv("TIVORE_DRIVE_ROOTS", _tmp->filePath(QStringLiteral("drives")).toUtf8());
    platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{});
    testsupport::ProfileBuilder b(_tmp->filePath(QStringLiteral("appdata/Thunderbird")));
    auto p = b.profile(QStringLiteral("Profiles/ab.default"));
    p.local_folders_server(QStringLiteral("account1"), QStringLiteral("server1"));
    p.write_prefs();
    // The path is relative to the builder's root, and profiles.ini is written to that same root,
    // so the entry leads to the profile built above.
    testsupport::ProfilesIni()
        .profile(QStringLiteral("default"), QStringLiteral("Profiles/ab.default"), "1", true)
        .write(b.path(QString()));
    _perfil = p.path;
    // The message <a@x> is in both A and B, while <b@x> is in A alone. A duplicate search
    // therefore finds one pair, which gives the two table rows that the removal branch expects.
    const QByteArray m1 = MessageBuilder(1).message_id("<a@x>").build();
    const QByteArray m2 = MessageBuilder(2).message_id("<b@x>").build();
    _a_original = m1 + m2;
    _b_original = m1;
    _a = p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("A")}, _a_original);
    _b = p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("B")}, _b_original);
}

void TstFimComFalha::cleanup() {
    // cleanup also runs after a failed check, so a hook that throws can't reach the next row. The
    // empty function switches it off.
    WorkerThread::set_antes_da_execucao_para_testes({});
    platform::set_process_table_para_testes(std::nullopt);
}

void TstFimComFalha::failure_is_shown_as_failure_data() {
    // The key selects the branch in the test. A key without a branch ends in QFAIL, so a new row
    // needs a branch as well.
    QTest::addColumn<QString>("execucao");
    QTest::addColumn<QString>("linha_erro");     // the log line's start
    QTest::addColumn<QStringList>("de_sucesso"); // texts the page shows only when the run did its work

    // The texts are fragments of a message, a box title and a log line, because the test searches
    // for them in one joined string. None of them may occur in the wording of the failure itself.
    QTest::newRow("duplicate removal") << QStringLiteral("remocao")
                                       << QStringLiteral("[ERROR] The duplicate removal failed: ")
                                       << QStringList{QStringLiteral("successfully removed"),
                                                      QStringLiteral("Removal Complete"),
                                                      QStringLiteral("[END] Removal complete!")};
    // An empty result counts as a success text too: "No duplicates found" would tell the user that
    // the folders had been compared, though the run broke off.
    QTest::newRow("duplicate search") << QStringLiteral("busca_duplicatas")
                                      << QStringLiteral("[ERROR] The duplicate search failed: ")
                                      << QStringList{QStringLiteral("No duplicates found"),
                                                     QStringLiteral("[END] Duplicate search complete!")};
    QTest::newRow("size analysis") << QStringLiteral("tamanhos") << QStringLiteral("[ERROR] The size analysis failed: ")
                                   << QStringList{QStringLiteral("[END] Dashboard analysis complete"),
                                                  QStringLiteral("No account with emails found")};
    QTest::newRow("search") << QStringLiteral("busca") << QStringLiteral("[ERROR] The search failed: ")
                            << QStringList{QStringLiteral("Search Complete"), QStringLiteral("[END] Search complete!")};
    QTest::newRow("eml export") << QStringLiteral("eml") << QStringLiteral("[ERROR] The .EML export failed: ")
                                << QStringList{QStringLiteral("Export Complete"), QStringLiteral("[EXPORT EML]")};
    QTest::newRow("attachment extraction")
        << QStringLiteral("anexos") << QStringLiteral("[ERROR] The attachment extraction failed: ")
        << QStringList{QStringLiteral("Extraction Complete"), QStringLiteral("[END] Extraction complete!")};
    QTest::newRow("export to local folders")
        << QStringLiteral("pasta_local") << QStringLiteral("[ERROR] The export to Local Folders failed: ")
        << QStringList{QStringLiteral("Nothing was written"), QStringLiteral("[EXPORT TO LOCAL FOLDERS]")};
    // Uses the same worker class as the search row. What differs is the page whose end slot gets
    // the signal, and with it the wording of the log line.
    QTest::newRow("missing search") << QStringLiteral("sumiu_busca")
                                    << QStringLiteral("[ERROR] The Missing? search failed: ")
                                    << QStringList{QStringLiteral("Search Complete"),
                                                   QStringLiteral("[MISSING?] Search complete!")};
    // The worker is the one of the export to Local Folders, but the Missing? page reports its end,
    // so that page's own success texts are listed.
    QTest::newRow("missing export") << QStringLiteral("sumiu_exportacao")
                                    << QStringLiteral("[ERROR] The Missing? export failed: ")
                                    << QStringList{QStringLiteral("Nothing was written"),
                                                   QStringLiteral("email(s) written to "),
                                                   QStringLiteral("Export Complete")};
    // The vault search is a dialog of its own, without the window's log.
    QTest::newRow("vault search") << QStringLiteral("busca_cofre") << QString()
                                  << QStringList{QStringLiteral("email(s) found."), QStringLiteral("No emails found.")};
}

void TstFimComFalha::failure_is_shown_as_failure() {
    QFETCH(QString, execucao);
    QFETCH(QString, linha_erro);
    QFETCH(QStringList, de_sucesso);

    TarvelinApp w(testsupport::opcoes_janela_teste());
    dialogos::RoteiroDialogos roteiro;
    const QString destino = _tmp->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(destino));

    if (execucao == QLatin1String("remocao")) {
        // The removal needs rows to work on, so this search has to succeed first. The hook is set
        // only after it and names the remover alone.
        w.pagina_duplicatas()->start_duplicate_search();
        QTRY_VERIFY_WITH_TIMEOUT(w.pagina_duplicatas()->btn_procurar_duplicatas()->isEnabled(), 20000);
        QCOMPARE(w.pagina_duplicatas()->table_duplicatas()->rowCount(), 2);
        falhar_execucoes_de("DuplicateRemoverWorker");
        // The answer has to be ready before the removal asks for confirmation. Without a Yes the
        // worker would not start, and the hook would have nothing to stop.
        roteiro.responder(Resposta::botao(QStringLiteral("Yes")));
        w.pagina_duplicatas()->remover_duplicatas_marcadas();
        // The window is disabled during the removal, so its being enabled again marks the end of
        // the run.
        QTRY_VERIFY_WITH_TIMEOUT(w.isEnabled(), 20000);
    } else if (execucao == QLatin1String("busca_duplicatas")) {
        falhar_execucoes_de("DuplicateFinderWorker");
        w.pagina_duplicatas()->start_duplicate_search();
        QTRY_VERIFY_WITH_TIMEOUT(w.pagina_duplicatas()->btn_procurar_duplicatas()->isEnabled(), 20000);
        // The run threw before it could compare a message, so the table must not show a find.
        QCOMPARE(w.pagina_duplicatas()->table_duplicatas()->rowCount(), 0);
    } else if (execucao == QLatin1String("tamanhos")) {
        falhar_execucoes_de("DashboardStatsWorker");
        w.pagina_dashboard()->start_dashboard_analysis();
        QTRY_VERIFY_WITH_TIMEOUT(!roteiro.pedidos.isEmpty(), 20000);
    } else if (execucao == QLatin1String("busca")) {
        falhar_execucoes_de("EmailSearchWorker");
        // Passes the profile folder straight to the search, so no row has to be ticked in the
        // profile table first.
        w.pagina_busca()->_iniciar_busca_emails({_perfil}, SearchFilters{},
                                                QStringLiteral("\n--- Starting Email Scan ---"));
        QTRY_VERIFY_WITH_TIMEOUT(!roteiro.pedidos.isEmpty(), 20000);
    } else if (execucao == QLatin1String("eml")) {
        falhar_execucoes_de("EmlExportWorker");
        // An empty list is enough here and in the other export branches, because the hook throws
        // before the run would get to its messages.
        auto *t = new EmlExportWorker({}, destino, &w);
        // The accessor returns a reference, so the assignment puts the worker where the page keeps
        // its own. It has to be there before the end slot runs.
        w.pagina_exportar()->eml_export_worker() = t;
        rodar_ligado(t, &EmlExportWorker::finished_signal, *w.pagina_exportar(),
                     &PaginaExportar::on_eml_export_finished);
    } else if (execucao == QLatin1String("anexos")) {
        falhar_execucoes_de("AttachmentExtractWorker");
        auto *t = new AttachmentExtractWorker({}, destino, &w);
        w.pagina_exportar()->attachment_worker() = t;
        rodar_ligado(t, &AttachmentExtractWorker::finished_signal, *w.pagina_exportar(),
                     &PaginaExportar::on_attachments_extracted);
    } else if (execucao == QLatin1String("pasta_local")) {
        falhar_execucoes_de("ExportarParaPastaLocalWorker");
        auto *t = new ExportarParaPastaLocalWorker({}, QStringLiteral("Exported"), false, &w);
        w.pagina_exportar()->exportar_pasta_local_worker() = t;
        rodar_ligado(t, &ExportarParaPastaLocalWorker::finished_signal, *w.pagina_exportar(),
                     &PaginaExportar::on_exportar_pasta_local_finished);
    } else if (execucao == QLatin1String("sumiu_busca")) {
        falhar_execucoes_de("EmailSearchWorker");
        auto *t = new EmailSearchWorker({_perfil}, SearchFilters{});
        // The constructor call above names no parent. Setting it here gives the worker to the
        // window, which deletes it at the end of the test.
        t->setParent(&w);
        w.pagina_sumiu()->sumiu_worker() = t;
        // The window is the context object and the lambda passes the count on to the page, so the
        // page's function runs in the window's thread.
        rodar_ligado(t, &EmailSearchWorker::finished_signal, w,
                     [&w](int n) { w.pagina_sumiu()->_sumiu_on_search_finished(n); });
    } else if (execucao == QLatin1String("sumiu_exportacao")) {
        falhar_execucoes_de("ExportarParaPastaLocalWorker");
        auto *t = new ExportarParaPastaLocalWorker({}, QStringLiteral("Vanished"), false, &w);
        w.pagina_sumiu()->sumiu_export_worker() = t;
        rodar_ligado(t, &ExportarParaPastaLocalWorker::finished_signal, w, [&w](int g, int f, const QStringList &a) {
            w.pagina_sumiu()->_sumiu_on_export_finished(g, f, a);
        });
    } else if (execucao == QLatin1String("busca_cofre")) {
        QVERIFY(QDir().mkpath(_tmp->filePath(QStringLiteral("vault"))));
        falhar_execucoes_de("EmailSearchWorker");
        // With the window as its parent the dialog is deleted together with it, and its labels are
        // among those that findChildren collects below.
        auto *d = new BuscaExcluidosDialog(TarvelinApp::ajudas_busca_no_cofre(), &w);
        d->_buscar();
        QTRY_VERIFY_WITH_TIMEOUT(d->btn_buscar->isEnabled(), 20000);
    } else {
        QFAIL("unknown run");
    }
    // The box can appear after the worker has ended, since the end slot may still be queued.
    // isEmpty is tested first because last() must not be called on an empty list. Earlier boxes,
    // such as the removal's confirmation, don't end the wait, as the last one has to be critical.
    QTRY_VERIFY_WITH_TIMEOUT(!roteiro.pedidos.isEmpty() && roteiro.pedidos.last().icone == QMessageBox::Critical,
                             20000);

    const dialogos::Pedido &caixa = roteiro.pedidos.last();
    QCOMPARE(caixa.titulo, QStringLiteral("Error"));
    // The cause has to stand as a paragraph of its own, with a blank line before and after it.
    QVERIFY2(caixa.texto.contains(QStringLiteral("\n\n") + CAUSA + QStringLiteral("\n\n")), qPrintable(caixa.texto));
    const QString log = w.log_area()->toPlainText();
    // An empty prefix skips the check, which the vault search needs. Otherwise the cause must
    // follow the prefix directly, as in "[ERROR] The search failed: the disk went away".
    QVERIFY2(linha_erro.isEmpty() || log.contains(linha_erro + CAUSA), qPrintable(log));

    // Joins the log, the dialogs shown so far and the label texts into one string. The line breaks
    // between the pieces keep the end of one and the start of the next from forming a listed text
    // by chance.
    QString mostrado = log;
    for (const dialogos::Pedido &p : std::as_const(roteiro.pedidos))
        mostrado += u'\n' + p.titulo + u'\n' + p.texto;
    // findChildren goes down the whole object tree, so labels on pages that are not in view are
    // read as well.
    for (QLabel *l : w.findChildren<QLabel *>())
        mostrado += u'\n' + l->text();
    for (const QString &t : std::as_const(de_sucesso))
        QVERIFY2(!mostrado.contains(t), qPrintable(t));

    // The failing removal changed no mail file.
    QCOMPARE(testsupport::read_file(_a), _a_original);
    QCOMPARE(testsupport::read_file(_b), _b_original);
}

void TstFimComFalha::restore_error_is_a_failure() {
    using namespace remocaotest;
    Cenario c;
    // A real removal comes first, because the restore works from the entry that it leaves in the
    // action log.
    QCOMPARE(remover(c.pedido()), 0);
    const std::optional<EntradaRegistroAcoes> e = ultima_remocao_duplicatas();
    QVERIFY(e);
    OpcoesRestauracao opcoes;
    // The return type has to be written out. A body that only throws would give the lambda the
    // type void, which doesn't fit a query that answers with bool.
    opcoes.thunderbird_aberto = []() -> bool { throw std::runtime_error(CAUSA.toStdString()); };
    const ExecucaoRestauracao r =
        executar_restauracao(*e, c.perfil, c.local_folders, {}, QDateTime::currentDateTime(), opcoes);
    // The error is expected as a state and a text in the result. An exception that left
    // executar_restauracao would break off the test before this line.
    QCOMPARE(r.estado, ExecucaoRestauracao::Estado::Falhou);
    QVERIFY2(r.erro.contains(CAUSA), qPrintable(r.erro));
    // No Recovered_ file may be left in Local Folders, since an empty or partial one would look
    // like the outcome of a restore.
    QCOMPARE(QDir(c.local_folders).entryList({QStringLiteral("Recovered_*")}, QDir::Files).size(), 0);
    // The folders must still be as the removal left them: a failed restore neither puts part of
    // the messages back nor changes anything else.
    QCOMPARE(c.agora(), c.depois);
}

QTEST_MAIN(TstFimComFalha)
#include "tst_fim_com_falha.moc"
