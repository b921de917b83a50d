// The Export Results sub-tab, its four exports and the footer's attachment
// extraction, on search results from two fixture profiles.
#include "../fixture_export.h"
#include "analysis/ui/pagina_duplicatas.h"
#include "app/ui/tarvelin_app.h"
#include "base/ui/area_log.h"
#include "base/ui/dialogos.h"
#include "export/eml_export_worker.h"
#include "export/exportar_pasta_local_worker.h"
#include "export/ui/pagina_exportar.h"
#include "export/ui/rotulo_check_clicavel.h"
#include "organiser/ui/aba_organizacao.h"
#include "platform/desktop.h"
#include "platform/file_ops.h"
#include "platform/process_table.h"
#include "profiles/ui/perfil_em_uso.h"
#include "search/ui/pagina_busca.h"
#include "support/janela_teste.h"
#include "support/test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>
#include <atomic>

using dialogos::Resposta;
using namespace exporttest;

namespace {

// Goes through the slot that takes a found e-mail, one call per e-mail, so row i of the table is
// item i of the list. Tests below rely on that when they use a list index as a row number.
void preencher(TarvelinApp &w, const QList<FoundEmail> &lista) {
    for (const FoundEmail &e : lista)
        w.pagina_busca()->on_email_found(e);
}

// Replaces the old selection instead of adding to it. Rows are selected one after the other in the
// order given, which lets a test select them out of table order.
void selecionar_linhas(TarvelinApp &w, const QList<int> &linhas) {
    w.pagina_busca()->table_emails()->clearSelection();
    for (int l : linhas)
        w.pagina_busca()->table_emails()->selectionModel()->select(
            w.pagina_busca()->table_emails()->model()->index(l, 0),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QStringList assuntos(const QList<FoundEmail> &l) {
    QStringList s;
    for (const FoundEmail &e : l)
        s << e.email_data.subject;
    return s;
}

// Sends a release without a press before it. The pressed-buttons argument is NoButton because
// nothing is held down any more once the button is up. sendEvent delivers at once, so the event
// can live on the stack and its effect can be checked on the next line.
void soltar(QWidget *alvo, Qt::MouseButton botao) {
    QMouseEvent ev(QEvent::MouseButtonRelease, QPointF(2, 2), alvo->mapToGlobal(QPointF(2, 2)), botao, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(alvo, &ev);
}

// Puts a made-up process table in place for as long as the object lives, so that a Thunderbird
// really running on the machine can't change the outcome. The destructor goes back to no fake
// table at all, not to the one before: two of these must not overlap, or the end of the inner one
// also ends the outer one.
struct TabelaVazia {
    explicit TabelaVazia(bool thunderbird = false) {
        platform::TabelaProcessosFalsa t;
        if (thunderbird)
            t.processos.append({QStringLiteral("thunderbird"), std::nullopt});
        platform::set_process_table_para_testes(t);
    }
    ~TabelaVazia() { platform::set_process_table_para_testes(std::nullopt); }
};
// The window as the page alone sees it: what was asked of it, kept for the checks.
class JanelaFalsa : public JanelaDasPaginas {
public:
    QStringList log;
    bool visivel = false;
    // The pair -1, -1 can't come from a real run and means that no progress has been shown yet.
    std::pair<int, int> progresso{-1, -1};
    bool parar = false;
    QWidget *na_frente = nullptr;

    void adicionar_log(const QString &texto) override { log << texto; }
    void mostrar_ocupado(bool ocupado) override { visivel = ocupado; }
    // Showing progress also makes the busy sign visible, so a false visivel after a run means that
    // mostrar_ocupado(false) came after the last progress call.
    void mostrar_progresso(int feito, int total) override {
        progresso = {feito, total};
        visivel = true;
    }
    bool ocupado_visivel() const override { return visivel; }
    void permitir_parar(bool permitir) override { parar = permitir; }
    void mostrar_pagina(QWidget *pagina) override { na_frente = pagina; }
    bool pagina_na_frente(const QWidget *pagina) const override { return na_frente == pagina; }
};

// Knows no profile, no accounts and no running Thunderbird. All it does is count how often the
// page asks for the folder views to be refreshed.
class PerfilFalso : public PerfilEmUso {
public:
    int telas_atualizadas = 0;
    QString encontrar_perfil_ativo() const override { return {}; }
    QList<ContaReal> obter_contas_reais(const QString &) override { return {}; }
    void carregar_pastas_locais(QTreeWidget *, QLabel *) override {}
    void carregar_pastas_locais_do_perfil(const QString &, QTreeWidget *, QLabel *, bool) override {}
    bool thunderbird_esta_aberto() const override { return false; }
    void atualizar_telas_de_pastas() override { ++telas_atualizadas; }
};

} // namespace

// Most tests build the whole window, fill it with results and click the real buttons. Dialogs are
// answered by RoteiroDialogos: answers are queued before the click, because the boxes open inside
// it, and pedidos keeps what was asked. The .eml, local folder and attachment runs go on in a
// worker after the click returns, so those tests wait until the button is enabled again before
// they look at files, log or end box.
class TstExportTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layout_da_pagina() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // The cast gives null for any other kind of layout, so this also fixes the vertical
        // arrangement the indexes below count on.
        auto *layout = qobject_cast<QVBoxLayout *>(w.pagina_exportar()->layout());
        QVERIFY(layout);
        QCOMPARE(layout->spacing(), 6);
        QCOMPARE(layout->itemAt(0)->widget(), w.pagina_exportar()->lbl_explicacao_exportar());
        QCOMPARE(layout->itemAt(1)->widget(), w.pagina_exportar()->lbl_resumo_exportar());
        QCOMPARE(layout->itemAt(2)->widget(),
                 w.pagina_exportar()->lbl_desatualizado_exportar()); // hidden until results go stale
        QVERIFY(w.pagina_exportar()->lbl_desatualizado_exportar()->isHidden());
        auto *linha_check = qobject_cast<QHBoxLayout *>(layout->itemAt(3)->layout());
        QVERIFY(linha_check);
        // The caption is a label of its own beside a check box without text, because a check box
        // can't show rich text with a link. The stretch of 1 gives the label the rest of the row.
        QCOMPARE(linha_check->itemAt(0)->widget(), w.pagina_exportar()->chk_exportar_somente_selecionados());
        QCOMPARE(linha_check->itemAt(1)->widget(), w.pagina_exportar()->rotulo_exportar_somente_selecionados());
        QCOMPARE(linha_check->stretch(1), 1);
        auto *linha_botoes = qobject_cast<QHBoxLayout *>(layout->itemAt(4)->layout());
        QVERIFY(linha_botoes);
        const QList<QPushButton *> botoes{
            w.pagina_exportar()->btn_exportar_csv(), w.pagina_exportar()->btn_exportar_pdf(),
            w.pagina_exportar()->btn_exportar_eml(), w.pagina_exportar()->btn_exportar_pasta_local()};
        const QStringList textos{"📊 Export to CSV (Excel)", "📄 Export to PDF", "📧 Export as .EML (loose files)",
                                 "📁 Create Real Folder in Thunderbird"};
        const QStringList cores{"#1e8449", "#922b21", "#2980b9", "#6c3483"};
        // The three lists run in parallel: place i in the row, text i and colour i belong to the
        // same button. A new or moved button has to be entered at the same place in all of them.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(linha_botoes->itemAt(i)->widget(), botoes.at(i));
            QCOMPARE(botoes.at(i)->text(), textos.at(i));
            QCOMPARE(botoes.at(i)->styleSheet(),
                     "background-color: " + cores.at(i) + "; color: white; font-weight: bold; padding: 8px;");
            QVERIFY(botoes.at(i)->isEnabled());
        }
        QCOMPARE(layout->itemAt(5)->widget(), w.pagina_exportar()->lbl_ajuda_exportar());
#ifdef Q_OS_WIN
        // Counted in code points, because a character outside the basic plane, as many emoji are,
        // takes two units in a QString. The Windows text is 8 longer than the other one (955
        // against 947), so an edit to the help text means new numbers in both branches.
        QCOMPARE(w.pagina_exportar()->lbl_ajuda_exportar()->text().toUcs4().size(), 955); // code points
#else
        QCOMPARE(w.pagina_exportar()->lbl_ajuda_exportar()->text().toUcs4().size(), 947);
        QVERIFY(w.pagina_exportar()->lbl_ajuda_exportar()->text().contains(
            "one separate file per email, in an ordinary folder."));
        QVERIFY(!w.pagina_exportar()->lbl_ajuda_exportar()->text().contains("Windows"));
#endif
        QCOMPARE(w.pagina_exportar()->lbl_ajuda_exportar()->styleSheet(),
                 "color: #555; font-style: italic; padding-top: 2px;");
        // The last item is empty space, which takes up spare height below the content.
        QVERIFY(layout->itemAt(6)->spacerItem());
        QCOMPARE(w.pagina_exportar()->lbl_resumo_exportar()->text(),
                 "No email search has been done yet in the \"Find Emails\" tab ( <a href=\"abrir_busca\">Click here to "
                 "run the search</a> ).");
        QCOMPARE(w.pagina_exportar()->lbl_resumo_exportar()->styleSheet(), "font-weight: bold; padding: 4px 0;");
        for (QLabel *l : {w.pagina_exportar()->lbl_explicacao_exportar(), w.pagina_exportar()->lbl_resumo_exportar(),
                          static_cast<QLabel *>(w.pagina_exportar()->rotulo_exportar_somente_selecionados())}) {
            QCOMPARE(l->textFormat(), Qt::RichText);
            // With external links on, QLabel would hand the address to the desktop and not emit
            // linkActivated, and the way to the search tab would be lost.
            QVERIFY(!l->openExternalLinks());
            QVERIFY(l->wordWrap());
        }
        QVERIFY(!w.pagina_exportar()->chk_exportar_somente_selecionados()->isChecked());
        QVERIFY(w.pagina_exportar()->chk_exportar_somente_selecionados()->text().isEmpty());
        QCOMPARE(w.subtabs_extras()->tabText(w.indice_subaba_exportar()), "📄 Export Results");
    }

    void links_levam_a_busca() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        for (QLabel *l : {w.pagina_exportar()->lbl_explicacao_exportar(), w.pagina_exportar()->lbl_resumo_exportar(),
                          static_cast<QLabel *>(w.pagina_exportar()->rotulo_exportar_somente_selecionados())}) {
            // The window is put back on the extras tab for each label; otherwise the second and
            // third would pass on the tab change made by the first.
            w.tabs()->setCurrentIndex(w.indice_aba_funcoes_extras());
            // The address is made up on purpose: the labels lead to the search whatever the link
            // says.
            Q_EMIT l->linkActivated("anything");
            QCOMPARE(w.tabs()->currentIndex(), w.indice_aba_busca());
        }
        // Following the link in the caption must not tick the box the caption belongs to.
        QVERIFY(!w.pagina_exportar()->chk_exportar_somente_selecionados()->isChecked());
    }

    void resumo_depois_de_uma_busca_vazia() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        {
            // Catches the box shown at the end of a search, which would otherwise wait for a user.
            // The braces end it before the rest of the test.
            dialogos::RoteiroDialogos roteiro;
            w.pagina_busca()->on_email_search_finished(0);
        }
        // A search that found nothing gives the same text as no search at all, apart from the line
        // break at the end.
        QCOMPARE(w.pagina_exportar()->lbl_resumo_exportar()->text(),
                 "No email search has been done yet in the \"Find Emails\" tab ( <a href=\"abrir_busca\">Click here to "
                 "run the search</a> ).<br>");
        // The link in the rewritten text has to work as well, not just the one set when the page
        // was built.
        w.tabs()->setCurrentIndex(w.indice_aba_funcoes_extras());
        Q_EMIT w.pagina_exportar()->lbl_resumo_exportar()->linkActivated("abrir_busca");
        QCOMPARE(w.tabs()->currentIndex(), w.indice_aba_busca());
    }

    // The label passes a left click on to the check box unless the mouse is over a link. It learns
    // that from linkHovered, which QLabel emits with the address on entering a link and with an
    // empty string on leaving it, so the test sets the state by emitting the signal.
    void rotulo_alterna_a_caixa() {
        QCheckBox caixa;
        RotuloCheckClicavel rotulo("<b>caption <a href=\"abrir_busca\">link</a></b>", &caixa);
        QSignalSpy links(&rotulo, &QLabel::linkActivated);
        soltar(&rotulo, Qt::LeftButton);
        QVERIFY(caixa.isChecked());
        soltar(&rotulo, Qt::LeftButton);
        QVERIFY(!caixa.isChecked());
        // Two clicks in a row that must both be ignored. Had they both counted they would cancel
        // out, but one of them alone counting would leave the box ticked.
        soltar(&rotulo, Qt::RightButton);
        soltar(&rotulo, Qt::MiddleButton);
        QVERIFY(!caixa.isChecked());
        // From here the label takes the mouse to be over the link, and the next left release
        // leaves the box as it is.
        Q_EMIT rotulo.linkHovered("abrir_busca");
        soltar(&rotulo, Qt::LeftButton);
        QVERIFY(!caixa.isChecked());
        Q_EMIT rotulo.linkHovered(QString());
        soltar(&rotulo, Qt::LeftButton);
        QVERIFY(caixa.isChecked());
        // A release without a press follows no link, so what the box did above came from the
        // label's own handling.
        QCOMPARE(links.count(), 0);
    }

    // Results whose mail files an operation changed are marked out of date with the reason, and the
    // export refuses them until a new search.
    void resultados_desatualizados_data() {
        QTest::addColumn<int>("operacao"); // 0: duplicate removal, 1: a move or slimming in the organiser
        QTest::addColumn<QString>("motivo");
        QTest::newRow("duplicate removal") << 0 << "a duplicate removal rewrote mail files they come from";
        QTest::newRow("organiser move") << 1 << "the organiser moved mail out of the folders they come from";
    }
    // The two cases reach the page by different ways. For the duplicate removal the test calls the
    // end slot and the reason is worded by the program; for the organiser the signal itself
    // carries the reason, which is passed on as given.
    void resultados_desatualizados() {
        QFETCH(int, operacao);
        QFETCH(QString, motivo);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        EmailData d;
        d.subject = QStringLiteral("old");
        // One result is needed first, since an empty list can't go stale.
        preencher(w, {FoundEmail::de_bytes(d, "Subject: old\n\nx\n")});
        QVERIFY(w.pagina_exportar()->motivo_resultados_desatualizados().isEmpty());
        dialogos::RoteiroDialogos roteiro;
        if (operacao == 0)
            w.pagina_duplicatas()->on_duplicate_removal_finished(2, {}, {});
        else
            Q_EMIT w.tab_organizacao()->correio_alterado(motivo);
        QVERIFY(!w.pagina_exportar()->lbl_desatualizado_exportar()->isHidden());
        QVERIFY(w.pagina_exportar()->lbl_desatualizado_exportar()->text().contains(motivo));
        // The operation may have shown boxes of its own, so the refusal is counted from here and
        // not from zero.
        const int antes = int(roteiro.pedidos.size());
        w.pagina_exportar()->exportar_resultados_busca("csv");
        QCOMPARE(roteiro.pedidos.size(), antes + 1); // the refusal, no save dialog
        QCOMPARE(roteiro.pedidos.last().titulo, "Results out of date");
        QVERIFY(roteiro.pedidos.last().texto.contains(motivo));
        // Clearing the results (or a new search) ends it.
        roteiro.ao_pedir = [](const dialogos::Pedido &) { return dialogos::Resposta::botao("Yes"); };
        // The script now answers Yes to whatever is asked, which covers a question before the
        // results are cleared.
        w.pagina_busca()->limpar_busca_emails();
        QVERIFY(w.pagina_exportar()->lbl_desatualizado_exportar()->isHidden());
        QVERIFY(w.pagina_exportar()->motivo_resultados_desatualizados().isEmpty());
    }

    // Covers how the list to export is chosen: refusals come back as an empty optional after a
    // warning, and the argument says whether the selection counts.
    void lista_de_exportacao() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        dialogos::RoteiroDialogos roteiro;
        // The box is ticked with nothing selected and nothing found, to show which refusal wins:
        // "No results" comes before "Nothing selected".
        w.pagina_exportar()->chk_exportar_somente_selecionados()->setChecked(true);
        QVERIFY(!w.pagina_exportar()->_obter_lista_export(true));
        QCOMPARE(roteiro.pedidos.last().titulo, "No results");
        QCOMPARE(roteiro.pedidos.last().texto, "Run an email search first in the \"🔍 Find Emails\" tab -- the export "
                                               "uses the emails that show up in the results table there.");
        QList<FoundEmail> lista;
        for (int i = 0; i < 7; ++i) {
            EmailData d;
            d.subject = QString::number(i);
            lista << FoundEmail::de_bytes(d, "Subject: x\n\nx\n");
        }
        preencher(w, lista);
        // Selected as 5 and then 2, but expected as 2 and 5: the export follows the order of the
        // table, not that of the clicks.
        selecionar_linhas(w, {5, 2});
        std::optional<QList<FoundEmail>> l = w.pagina_exportar()->_obter_lista_export(true);
        QVERIFY(l);
        QCOMPARE(assuntos(*l), (QStringList{"2", "5"}));
        // Rows 2 and 5 are still selected here, and with false they are ignored: all 7 come back.
        l = w.pagina_exportar()->_obter_lista_export(false);
        QCOMPARE(l->size(), 7);
        w.pagina_busca()->table_emails()->clearSelection();
        QVERIFY(!w.pagina_exportar()->_obter_lista_export(true));
        QCOMPARE(roteiro.pedidos.last().titulo, "Nothing selected");
        // The refusal leaves the option ticked. Quietly falling back to all results would export
        // more than was asked for.
        QVERIFY(w.pagina_exportar()->chk_exportar_somente_selecionados()->isChecked());
        const int pedidos = int(roteiro.pedidos.size());
        w.pagina_exportar()->exportar_resultados_busca("csv");
        QCOMPARE(roteiro.pedidos.size(), pedidos + 1); // only the warning, no save dialog
        QCOMPARE(roteiro.pedidos.last().titulo, "Nothing selected");
    }

    void csv_e_pdf_pelo_botao() {
        DoisPerfis f;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher(w, f.resultados());
        dialogos::RoteiroDialogos roteiro;
        QTemporaryDir tmp;
        // Cancelled: nothing written, logged or shown.
        w.pagina_exportar()->btn_exportar_csv()->click();
        // No answer was queued, which the script treats as a cancelled dialog. One request means
        // the file dialog came first and nothing followed it.
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, "Save Results as CSV");
        QVERIFY(roteiro.pedidos.at(0).caminho.endsWith("resultados_busca.csv"));
        QCOMPARE(roteiro.pedidos.at(0).filtro, "CSV Files (*.csv)");
        QVERIFY(!w.log_area()->toPlainText().contains("[EXPORT]"));

        // Queued before the click because the CSV is written inside it: when click() returns, the
        // end box has already been answered.
        roteiro.responder(Resposta::arquivo(tmp.filePath("r.csv")));
        w.pagina_exportar()->btn_exportar_csv()->click();
        QVERIFY(w.log_area()->toPlainText().contains("[EXPORT] 5 email(s) exported to CSV: " + tmp.filePath("r.csv")));
        QCOMPARE(roteiro.pedidos.last().titulo, "Export Complete");
        QCOMPARE(roteiro.pedidos.last().texto, "5 email(s) successfully exported to:\n" + tmp.filePath("r.csv"));
        // The UTF-8 byte order mark lets Excel recognise the encoding; without it accented text
        // would be read in the local code page.
        QVERIFY(testsupport::read_file(tmp.filePath("r.csv")).startsWith("\xEF\xBB\xBF"));

        // The folder "nowhere" doesn't exist, so the file can't be opened for writing.
        roteiro.responder(Resposta::arquivo(tmp.filePath("nowhere/r.csv")));
        w.pagina_exportar()->btn_exportar_csv()->click();
        QCOMPARE(roteiro.pedidos.last().titulo, "Error");
        QVERIFY(roteiro.pedidos.last().texto.startsWith("Failed to generate the CSV: "));
        // Still the one line of the successful run: a failure is told in the box and adds no
        // "[EXPORT]" line.
        QCOMPARE(w.log_area()->toPlainText().count("[EXPORT]"), 1);

        // Any format other than "csv" is the PDF report.
        roteiro.responder(Resposta::arquivo(tmp.filePath("r.pdf")));
        w.pagina_exportar()->exportar_resultados_busca("other");
        // The last two requests are the save dialog and the end box, so the one before last tells
        // which format was chosen.
        QCOMPARE(roteiro.pedidos.at(roteiro.pedidos.size() - 2).titulo, "Save Report as PDF");
        QCOMPARE(roteiro.pedidos.last().titulo, "Export Complete");
        // A wait cursor left in place would stay over the whole application, so it has to be gone
        // after success here and after the failure below.
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(w.log_area()->toPlainText().contains("[EXPORT] 5 email(s) exported to PDF: " + tmp.filePath("r.pdf")));
        QVERIFY(testsupport::read_file(tmp.filePath("r.pdf")).startsWith("%PDF-"));

        // r.csv was written above as a plain file, so a path that uses it as a folder can't be
        // created on any system.
        roteiro.responder(Resposta::arquivo(tmp.filePath("r.csv/r.pdf")));
        w.pagina_exportar()->btn_exportar_pdf()->click();
        QCOMPARE(roteiro.pedidos.last().titulo, "Error");
        QVERIFY(roteiro.pedidos.last().texto.startsWith("Failed to generate the PDF: "));
        QVERIFY(!QApplication::overrideCursor());
        // Two successes so far, one CSV and one PDF; neither failure was logged as an export.
        QCOMPARE(w.log_area()->toPlainText().count("[EXPORT]"), 2);

        // A folder rewritten since the search: the rows are written, and the end says whose body is missing.
        QVERIFY(testsupport::write_file(f.inbox_alfa, "From - x\nSubject: other\n\nreplaced\n"));
        // The same five results go through both formats. All five are counted as exported, since a
        // row needs just the data kept from the search, while the two whose mail can't be read
        // back lose their body.
        for (QPushButton *b : {w.pagina_exportar()->btn_exportar_csv(), w.pagina_exportar()->btn_exportar_pdf()}) {
            const QString alvo = tmp.filePath(b == w.pagina_exportar()->btn_exportar_csv() ? "late.csv" : "late.pdf");
            roteiro.responder(Resposta::arquivo(alvo));
            b->click();
            QCOMPARE(roteiro.pedidos.last().titulo, "Export Complete");
            QVERIFY(roteiro.pedidos.last().texto.startsWith("5 email(s) successfully exported to:\n" + alvo));
            QVERIFY2(roteiro.pedidos.last().texto.contains("\n\n⚠️ 2 email(s) could no longer be read"),
                     qPrintable(roteiro.pedidos.last().texto));
            QVERIFY(w.log_area()->toPlainText().contains(
                alvo + " (2 email(s) could no longer be read, so their body is empty)"));
        }
    }

    void eml_pelo_botao() {
        DoisPerfis f;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher(w, f.resultados());
        dialogos::RoteiroDialogos roteiro;
        platform::FakeDesktop desktop;
        // The fake keeps the addresses it is asked to open and starts no file manager. It is a
        // local variable, so the pointer is taken out again at the end of the test.
        platform::set_desktop_para_testes(&desktop);
        QTemporaryDir tmp;

        // A blank name ends silently.
        roteiro.responder(Resposta::pasta(tmp.path()));
        roteiro.responder(Resposta::digitar("   "));
        w.pagina_exportar()->btn_exportar_eml()->click();
        // Two requests, the folder and the name, and no third: blanks alone count as no name and
        // the export stops there without a message.
        QCOMPARE(roteiro.pedidos.size(), 2);
        QCOMPARE(roteiro.pedidos.at(0).titulo, "Choose where to create the subfolder with the exported emails");
        QCOMPARE(roteiro.pedidos.at(1).titulo, "Subfolder Name");
        QVERIFY(roteiro.pedidos.at(1).caminho.startsWith("Exported_Emails_"));
        QVERIFY(w.pagina_exportar()->btn_exportar_eml()->isEnabled());

        // An existing, non-empty subfolder asks; No leaves everything as it was.
        QVERIFY(testsupport::write_file(tmp.filePath("a_b_c/old.txt"), "x"));
        // The characters "/" and ":" become "_", so "a/b:c" leads to the folder "a_b_c" prepared
        // above. The question whether it exists is asked about the cleaned name, not the typed
        // one.
        roteiro.responder(Resposta::pasta(tmp.path()));
        roteiro.responder(Resposta::digitar("a/b:c"));
        roteiro.responder(Resposta::botao("No"));
        w.pagina_exportar()->btn_exportar_eml()->click();
        QCOMPARE(roteiro.pedidos.last().titulo, "Subfolder already exists");
        QVERIFY(roteiro.pedidos.last().texto.startsWith("The subfolder \"a_b_c\" already exists and is not empty."));
        QCOMPARE(QDir(tmp.filePath("a_b_c")).entryList(QDir::Files), QStringList{"old.txt"});

        // Four answers for four boxes, used in this order: folder, name, go on although it is not
        // empty, and the button of the end box.
        roteiro.responder(Resposta::pasta(tmp.path()));
        roteiro.responder(Resposta::digitar("a/b:c"));
        roteiro.responder(Resposta::botao("Yes"));
        roteiro.responder(Resposta::botao(" Open Folder "));
        w.pagina_exportar()->btn_exportar_eml()->click();
        // Checked right after the click, while the run can't have ended for the window yet: its
        // end arrives through the event loop, which doesn't turn before the wait below. All
        // exports and the search are locked meanwhile.
        QVERIFY(!w.pagina_exportar()->btn_exportar_eml()->isEnabled());
        QVERIFY(!w.pagina_exportar()->btn_exportar_csv()->isEnabled());
        QVERIFY(!w.pagina_busca()->btn_start_email_search()->isEnabled());
        // This export can't be stopped from the footer, unlike the attachment extraction, so the
        // stop button stays off during the run.
        QVERIFY(!w.btn_stop()->isEnabled());
        QCOMPARE(w.progress_bar()->maximum(), 5);
        QTRY_VERIFY_WITH_TIMEOUT(w.pagina_exportar()->btn_exportar_eml()->isEnabled(), 20000);
        QVERIFY(w.pagina_busca()->btn_start_email_search()->isEnabled());
        QVERIFY(!w.progress_bar()->isVisible());
        const QString destino = QDir(tmp.path()).filePath("a_b_c");
        QVERIFY(w.log_area()->toPlainText().contains("--- Starting export of 5 email(s) to .EML ---"));
        QVERIFY(w.log_area()->toPlainText().contains("[EXPORT EML] 5 email(s) exported to: " + destino));
        QCOMPARE(roteiro.pedidos.last().titulo, "Export Complete");
        QCOMPARE(roteiro.pedidos.last().texto, "5 email(s) exported in .EML format to:\n" + destino);
        QCOMPARE(roteiro.pedidos.last().botoes, (QStringList{" Open Folder ", " Close "}));
        QCOMPARE(desktop.enderecos_abertos, QList<QUrl>{QUrl::fromLocalFile(destino)});
        // Five new messages plus the old.txt that was there: going on adds to the folder and
        // deletes nothing.
        QCOMPARE(QDir(destino).entryList(QDir::Files).size(), 6);

        // A name within 80 characters but too long in bytes for a folder is cut, not failed.
        const QString emoji = QString::fromUtf8("😀").repeated(80);
        roteiro.responder(Resposta::pasta(tmp.path()));
        roteiro.responder(Resposta::digitar(emoji));
        roteiro.responder(Resposta::botao(" Close "));
        w.pagina_exportar()->btn_exportar_eml()->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.pagina_exportar()->btn_exportar_eml()->isEnabled(), 20000);
        // The emoji takes 4 bytes in UTF-8, so 80 of them make 320, over the usual limit of 255
        // bytes for a name. 63 make 252 and fit, 64 would make 256. The cut falls between
        // characters and leaves no half emoji.
        const QString cortada = QDir(tmp.path()).filePath(QString::fromUtf8("😀").repeated(63));
        QCOMPARE(roteiro.pedidos.last().texto, "5 email(s) exported in .EML format to:\n" + cortada);
        QCOMPARE(QDir(cortada).entryList(QDir::Files).size(), 5);

        // A destination that is a file: the worker fails, the box reports 0 and the failures.
        QVERIFY(testsupport::write_file(tmp.filePath("plainfile"), "x"));
        roteiro.responder(Resposta::pasta(tmp.path()));
        roteiro.responder(Resposta::digitar("plainfile"));
        // Asks to open the folder although nothing was exported, to reach the case where the path
        // can't be opened as a folder.
        roteiro.responder(Resposta::botao(" Open Folder "));
        w.pagina_exportar()->btn_exportar_eml()->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.pagina_exportar()->btn_exportar_eml()->isEnabled(), 20000);
        QVERIFY(w.log_area()->toPlainText().contains(
            "[EXPORT EML] 0 email(s) exported to: " + tmp.filePath("plainfile") + " (5 failure(s) -- see above)"));
        // The end box is the one before last, because the answer "Open Folder" brought up one more
        // box after it.
        QVERIFY(roteiro.pedidos.at(roteiro.pedidos.size() - 2)
                    .texto.endsWith("\n\n⚠️ 5 email(s) could not be exported (see log)."));
        // The folder to open is not there: "Couldn't open", and nothing is handed to the desktop.
        QCOMPARE(roteiro.pedidos.last().titulo, "Couldn't open");
        QVERIFY(!roteiro.pedidos.last().texto.isEmpty());
        // The one address is from the successful run above.
        QCOMPARE(desktop.enderecos_abertos.size(), 1);
        platform::set_desktop_para_testes(nullptr);
    }

    // Runs the local folder export on results from two profiles: refused with Thunderbird open,
    // with a forbidden name, then written, repeated and finally tried with nothing to write from.
    void pasta_local_pelo_botao() {
        DoisPerfis f;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.tab_organizacao()->definir_caminho_perfil_ativo(f.perfil_alfa); // the profile the Organisation tab shows
        preencher(w, f.resultados());
        dialogos::RoteiroDialogos roteiro;
        {
            // Pretends that Thunderbird runs, inside braces so that this table is gone before the
            // empty one below is put in place.
            TabelaVazia tb(true);
            w.pagina_exportar()->btn_exportar_pasta_local()->click();
            // Thunderbird is looked for before the folder name is asked, so the refusal is the one
            // and only box.
            QCOMPARE(roteiro.pedidos.size(), 1);
            QCOMPARE(roteiro.pedidos.at(0).titulo, "Close Thunderbird first");
            QVERIFY(!w.log_area()->toPlainText().contains("--- Writing"));
        }
        TabelaVazia tb;
        // The ending .msf is that of Thunderbird's index files, so a mail folder of that name
        // would be mistaken for an index.
        roteiro.responder(Resposta::digitar("Old.msf"));
        w.pagina_exportar()->btn_exportar_pasta_local()->click();
        // The question and the refusal have the same title; it is the mention of .msf in the text
        // that shows the refusal came.
        QCOMPARE(roteiro.pedidos.last().titulo, "Folder Name");
        QVERIFY(roteiro.pedidos.last().texto.contains(".msf"));

        // Nothing usable is left of a name made of dots, and "no_name" takes its place instead of
        // an error.
        roteiro.responder(Resposta::digitar("...."));
        roteiro.responder(Resposta::botao("Yes"));
        w.pagina_exportar()->btn_exportar_pasta_local()->click();
        // The worker is already running here, but its end box can't appear until events are
        // handled, so the confirmation is still the last request.
        QCOMPARE(roteiro.pedidos.last().titulo, "Confirm");
        QVERIFY(roteiro.pedidos.last().texto.startsWith("I'll create the folder \"no_name\" inside \"Local Folders\" "
                                                        "and write 5 email(s) into it"));
        QVERIFY(!w.pagina_exportar()->btn_exportar_pdf()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w.pagina_exportar()->btn_exportar_pasta_local()->isEnabled(), 20000);
        QVERIFY(
            w.log_area()->toPlainText().contains("--- Writing 5 email(s) to a new folder in \"Local Folders\" ---"));
        // One name gives two folders: each message goes to the Local Folders of the profile it
        // came from, as the two files checked below show.
        QVERIFY(w.log_area()->toPlainText().contains("[EXPORT TO LOCAL FOLDERS] 5 email(s) written to 2 folder(s)."));
        QCOMPARE(roteiro.pedidos.last().titulo, "Export Complete");
        QCOMPARE(roteiro.pedidos.last().texto, "5 email(s) successfully written to 2 new folder(s) inside \"Local "
                                               "Folders\".\n\nOpen Thunderbird now to see the folder.");
        QVERIFY(QFileInfo(f.perfil_alfa + "/Mail/Local Folders/no_name").isFile());
        QVERIFY(QFileInfo(f.perfil_beta + "/Mail/Local Folders/no_name").isFile());
        // The Organisation tree shows the new folder without opening the tab again.
        bool na_arvore = false;
        // Walks the whole tree, children included, since the new folder sits below another item.
        // Part of the text is compared because an item may show more than the name.
        for (QTreeWidgetItemIterator it(w.tab_organizacao()->tree_pastas()); *it; ++it)
            na_arvore = na_arvore || (*it)->text(0).contains("no_name");
        QVERIFY(na_arvore);
        // No index is written beside the mail file. Thunderbird builds its own when it opens the
        // folder.
        QVERIFY(!QFileInfo::exists(f.perfil_alfa + "/Mail/Local Folders/no_name.msf"));

        // The same export again under the same name: the folder is said to be there, with what it
        // holds, and nothing is written twice.
        const QByteArray alfa_escrito = testsupport::read_file(f.perfil_alfa + "/Mail/Local Folders/no_name");
        // The typed name is now the one the dots were turned into, so it meets the folders written
        // before.
        roteiro.responder(Resposta::digitar("no_name"));
        roteiro.responder(Resposta::botao("Yes"));
        w.pagina_exportar()->btn_exportar_pasta_local()->click();
        QCOMPARE(roteiro.pedidos.last().titulo, "Confirm");
        // The count of 5 is the sum over both profiles' folders, not what one file holds.
        QVERIFY2(roteiro.pedidos.last().texto.startsWith(
                     "The folder \"no_name\" already exists inside \"Local Folders\" and holds 5 email(s). Of the 5 "
                     "email(s), I'll write only those it doesn't hold yet"),
                 qPrintable(roteiro.pedidos.last().texto));
        QTRY_VERIFY_WITH_TIMEOUT(w.pagina_exportar()->btn_exportar_pasta_local()->isEnabled(), 20000);
        QCOMPARE(roteiro.pedidos.last().titulo, "Export Complete");
        QCOMPARE(roteiro.pedidos.last().texto, "All 5 email(s) are already in the folder inside \"Local Folders\", "
                                               "byte for byte: nothing was written again.\n\nOpen Thunderbird now to "
                                               "see the folder.");
        QVERIFY(
            w.log_area()->toPlainText().contains("--- Writing 5 email(s) to the folder \"no_name\" that already "
                                                 "exists in \"Local Folders\" (only those it doesn't hold yet) ---"));
        QVERIFY(
            w.log_area()->toPlainText().contains("[EXPORT TO LOCAL FOLDERS] 0 email(s) written to 0 folder(s). 5 "
                                                 "email(s) were already in the folder and were not written again."));
        // The messages alone could be counted right while the file had grown or been rewritten, so
        // its bytes are compared with those read before the second run.
        QCOMPARE(testsupport::read_file(f.perfil_alfa + "/Mail/Local Folders/no_name"), alfa_escrito);

        // Results without a source path: nothing written.
        TarvelinApp w2(testsupport::opcoes_janela_teste());
        EmailData d;
        d.subject = "lost";
        // Built from bytes in memory and not found in a folder, so there is no profile it could be
        // written to.
        preencher(w2, {FoundEmail::de_bytes(d, "Subject: lost\n\nx\n")});
        roteiro.responder(Resposta::digitar("Lost"));
        roteiro.responder(Resposta::botao("Yes"));
        w2.pagina_exportar()->btn_exportar_pasta_local()->click();
        QTRY_VERIFY_WITH_TIMEOUT(w2.pagina_exportar()->btn_exportar_pasta_local()->isEnabled(), 20000);
        // The confirmation is still given and the run starts; the message then counts as a
        // failure, and the end box says that nothing was written.
        QVERIFY(w2.log_area()->toPlainText().contains(
            "[EXPORT TO LOCAL FOLDERS] 0 email(s) written to 0 folder(s). 1 failure(s) -- see log above."));
        QCOMPARE(roteiro.pedidos.last().titulo, "Nothing was written");
    }

    void thunderbird_aberto_durante_a_confirmacao() {
        // Thunderbird started while "Confirm" was open: refused again with the same box, nothing written.
        DoisPerfis f;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher(w, f.resultados());
        TabelaVazia sem_thunderbird;
        dialogos::RoteiroDialogos roteiro;
        // Answers by title instead of from a queue, because the test has to act at the moment the
        // confirmation is open.
        roteiro.ao_pedir = [](const dialogos::Pedido &p) {
            if (p.titulo == "Folder Name")
                return Resposta::digitar("Late start");
            if (p.titulo == "Confirm") {
                // The table is swapped between the question and its answer. The first check has
                // already passed with the empty table, so a second look after the Yes is what has
                // to catch this.
                platform::TabelaProcessosFalsa t;
                t.processos.append({QStringLiteral("thunderbird-bin"), std::nullopt});
                platform::set_process_table_para_testes(t);
                return Resposta::botao("Yes");
            }
            return Resposta::botao("OK");
        };
        w.pagina_exportar()->btn_exportar_pasta_local()->click();
        // Name, confirmation, refusal: the second check comes before the worker is started, so the
        // buttons were never left locked and no folder was made.
        QCOMPARE(roteiro.pedidos.size(), 3);
        QCOMPARE(roteiro.pedidos.last().titulo, "Close Thunderbird first");
        QVERIFY(w.pagina_exportar()->btn_exportar_pasta_local()->isEnabled());
        QVERIFY(!w.log_area()->toPlainText().contains("--- Writing"));
        QVERIFY(!QFileInfo::exists(f.perfil_alfa + "/Mail/Local Folders/Late start"));
    }

    void extracao_de_anexos() {
        DoisPerfis f;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        dialogos::RoteiroDialogos roteiro;
        // Both buttons are tried with no results at all. The one for selected rows says "No
        // results" too, since that check comes before the one for the selection.
        w.btn_extract_attachments()->click();
        w.btn_extract_attachments_selecionados()->click();
        QCOMPARE(roteiro.pedidos.size(), 2);
        QCOMPARE(roteiro.pedidos.at(0).titulo, "No results");
        QCOMPARE(roteiro.pedidos.at(1).titulo, "No results");

        const QList<FoundEmail> lista = f.resultados();
        preencher(w, lista);
        w.btn_extract_attachments_selecionados()->click();
        QCOMPARE(roteiro.pedidos.last().titulo, "Nothing selected");
        QCOMPARE(roteiro.pedidos.size(), 3);

        // Three cells of one row are one e-mail.
        int linha_fatura = -1;
        // The row number is looked up by subject, so the test doesn't depend on the order in which
        // the fixture lists its mail.
        for (int i = 0; i < lista.size(); ++i)
            if (lista.at(i).email_data.subject == "Invoice: March/April?")
                linha_fatura = i;
        w.pagina_busca()->table_emails()->clearSelection();
        // Cells are selected without the Rows flag, giving three selected cells in one row.
        // Counting cells would announce 3 e-mails where the confirmation below has to say 1.
        for (int c = 0; c < 3; ++c)
            w.pagina_busca()->table_emails()->selectionModel()->select(
                w.pagina_busca()->table_emails()->model()->index(linha_fatura, c), QItemSelectionModel::Select);
        QTemporaryDir tmp;
        roteiro.responder(Resposta::pasta(tmp.path()));
        roteiro.responder(Resposta::botao("No"));
        w.btn_extract_attachments_selecionados()->click();
        QCOMPARE(roteiro.pedidos.at(roteiro.pedidos.size() - 2).titulo,
                 "Choose where to save the extracted attachments");
        QCOMPARE(roteiro.pedidos.last().titulo, "Confirm Attachment Extraction");
        QVERIFY(roteiro.pedidos.last().texto.startsWith("I'll scan 1 email(s) selected and save all attachments"));
        // After a No the buttons are still free: they are locked when the worker starts, not when
        // the dialogs open.
        QVERIFY(w.btn_extract_attachments()->isEnabled());

        roteiro.responder(Resposta::pasta(tmp.path()));
        roteiro.responder(Resposta::botao("Yes"));
        roteiro.responder(Resposta::botao(" Close "));
        w.btn_extract_attachments()->click();
        // The extraction locks its own buttons and the search, so the list it works through can't
        // be replaced under it.
        QVERIFY(!w.btn_extract_attachments()->isEnabled());
        QVERIFY(!w.pagina_busca()->btn_start_email_search()->isEnabled());
        QCOMPARE(w.progress_bar()->maximum(), 5);
        QTRY_VERIFY_WITH_TIMEOUT(w.btn_extract_attachments()->isEnabled(), 20000);
        QVERIFY(!w.btn_stop()->isEnabled());
        QVERIFY(w.pagina_busca()->btn_start_email_search()->isEnabled());
        QVERIFY(w.log_area()->toPlainText().contains("--- Starting Attachment Extraction ---"));
        // All 5 e-mails are scanned but 2 have something to save; the second number counts those 2
        // and not the ones looked at.
        QVERIFY(w.log_area()->toPlainText().contains("[END] Extraction complete! 5 attachment(s) from 2 email(s) saved "
                                                     "to:\n" +
                                                     tmp.path()));
        QCOMPARE(roteiro.pedidos.last().titulo, "Extraction Complete");
        QCOMPARE(roteiro.pedidos.last().texto,
                 "5 attachment(s) extracted from 2 email(s).\n\nSaved to:\n" + tmp.path());

        // Only inline images: the "nothing found" end.
        selecionar_linhas(w, {int(assuntos(lista).indexOf("Only a logo"))});
        // Two answers are enough: with nothing saved the end box is plain information and has no
        // folder to open.
        roteiro.responder(Resposta::pasta(tmp.path()));
        roteiro.responder(Resposta::botao("Yes"));
        w.btn_extract_attachments_selecionados()->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.btn_extract_attachments()->isEnabled(), 20000);
        QVERIFY(w.log_area()->toPlainText().contains(
            "[END] Extraction complete! No attachments found in the emails of the current search."));
        QCOMPARE(roteiro.pedidos.last().texto, "No attachments were found in the emails of the current search.");

        // Saves that fail are reported at the end, not only in the log lines.
        const QList<QPair<QString, QString>> casos{
            {"fatura (2).pdf", "[END] Extraction complete! 1 attachment(s) from 1 email(s) saved to:\n"},
            {"fatura", "[END] Extraction complete! No attachments found in the emails of the current search."}};
        // The invoice has two attachments whose names both contain "fatura". Failing "fatura
        // (2).pdf" stops one and lets the other through; failing "fatura" stops both, so the run
        // ends with the text for nothing found, and the count of failures is what tells the user
        // more.
        for (const auto &[falha, fim] : casos) {
            QTemporaryDir outro;
            platform::InjecaoFalhas inj;
            // The name is copied into a capture of its own because a structured binding can't be
            // captured directly before C++20. True makes a write to that path fail.
            inj.falhar_escrita = [f = falha](const QString &c, qint64, qint64) { return c.contains(f); };
            platform::set_injecao_falhas_para_testes(inj);
            selecionar_linhas(w, {linha_fatura});
            roteiro.responder(Resposta::pasta(outro.path()));
            roteiro.responder(Resposta::botao("Yes"));
            roteiro.responder(Resposta::botao(" Close "));
            // The runs before left similar lines in the log, and those would satisfy the checks
            // below.
            w.log_area()->clear();
            w.btn_extract_attachments_selecionados()->click();
            QTRY_VERIFY_WITH_TIMEOUT(w.btn_extract_attachments()->isEnabled(), 20000);
            // Taken out before the checks, since a failing one leaves the function at once and the
            // fault would then hit later tests.
            platform::set_injecao_falhas_para_testes(std::nullopt);
            const QString n = falha == "fatura" ? "2" : "1";
            QVERIFY2(w.log_area()->toPlainText().contains(fim), qPrintable(w.log_area()->toPlainText()));
            QVERIFY(w.log_area()->toPlainText().contains(" (" + n + " attachment(s) could not be saved -- see above)"));
            QVERIFY2(roteiro.pedidos.last().texto.endsWith("\n\n⚠️ " + n +
                                                           " attachment(s) could not be saved (see log)."),
                     qPrintable(roteiro.pedidos.last().texto));
            QCOMPARE(roteiro.pedidos.last().titulo, "Extraction Complete");
        }
    }

    void extracao_parada_pelo_rodape() {
        DoisPerfis f;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        const QList<FoundEmail> todos = f.resultados();
        const FoundEmail fatura = por_assunto(todos, "Invoice: March/April?");
        // The invoice comes first so that the stop falls inside it, with one e-mail still waiting
        // behind it.
        preencher(w, {fatura, por_assunto(todos, "Beta report")});
        dialogos::RoteiroDialogos roteiro;
        QTemporaryDir tmp;
        // The worker waits inside its first file write until the stop has been clicked.
        std::atomic_bool dentro{false}, liberar{false};
        platform::InjecaoFalhas inj;
        // Used as a gate and not as a fault: it returns false, so the write then goes through. It
        // holds references to local variables, so it has to be taken out before they go; the wait
        // for the button makes sure the worker is done with it.
        inj.falhar_escrita = [&](const QString &, qint64, qint64) {
            dentro = true;
            while (!liberar.load())
                QThread::msleep(2);
            return false;
        };
        platform::set_injecao_falhas_para_testes(inj);
        roteiro.responder(Resposta::pasta(tmp.path()));
        roteiro.responder(Resposta::botao("Yes"));
        roteiro.responder(Resposta::botao(" Close "));
        w.btn_extract_attachments()->click();
        QVERIFY(w.btn_stop()->isEnabled());
        // Waits until the worker is really inside a write. A stop clicked sooner could come before
        // any work was done.
        QTRY_VERIFY_WITH_TIMEOUT(dentro.load(), 20000);
        w.btn_stop()->click();
        // Opened after the click, never before: with the gate open earlier the worker could get
        // through both e-mails and the stop would have nothing left to interrupt.
        liberar = true;
        QTRY_VERIFY_WITH_TIMEOUT(w.btn_extract_attachments()->isEnabled(), 20000);
        platform::set_injecao_falhas_para_testes(std::nullopt);
        const QString log = w.log_area()->toPlainText();
        // The order matters as well as the text: the request is logged at the click, and the end
        // comes from the worker afterwards.
        const qsizetype pedido = log.indexOf("[REQUEST] Attachment extraction interrupted. The attachments already "
                                             "saved so far remain on disk.");
        const qsizetype fim = log.indexOf("[END] Extraction complete! 1 attachment(s) from 1 email(s) saved to:");
        QVERIFY2(pedido >= 0 && fim > pedido, qPrintable(log));
        QVERIFY(log.contains("📎 2 attachment(s) extracted from: Invoice: March/April?"));
        // The second e-mail was never begun, or its subject would be in the log.
        QVERIFY(!log.contains("Beta report"));
    }

    void atalho_do_rodape() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // Both tab levels are set first, so that the button has to move the main tab and the
        // sub-tab and can't pass on where the window happened to start.
        w.tabs()->setCurrentIndex(w.indice_aba_busca());
        w.subtabs_extras()->setCurrentIndex(0);
        w.btn_ir_para_exportar()->click();
        QCOMPARE(w.tabs()->currentIndex(), w.indice_aba_funcoes_extras());
        QCOMPARE(w.subtabs_extras()->currentIndex(), w.indice_subaba_exportar());
    }

    // Without the main window: the page reads the search and locks its buttons only through what it
    // was handed, and shows its run through the window it was given.
    void pagina_sem_a_janela() {
        DoisPerfis f;
        const QList<FoundEmail> todos = f.resultados();
        JanelaFalsa janela;
        PerfilFalso perfil;
        // The page gets functions, not copies, so the test can change these lists later and the
        // page sees the new values at its next call.
        QList<FoundEmail> resultados;
        QList<int> selecionadas;
        // Keep each call and not just the last state, so the test can tell a lock followed by a
        // release from a page that never locked at all.
        QList<bool> busca_livre, extracao_livre;
        int idas_a_busca = 0;
        BuscaParaExportar busca;
        busca.resultados = [&] { return resultados; };
        busca.linhas_selecionadas = [&] { return selecionadas; };
        busca.habilitar_busca = [&](bool sim) { busca_livre << sim; };
        busca.mostrar_busca = [&] { ++idas_a_busca; };
        busca.habilitar_extracao = [&](bool sim) { extracao_livre << sim; };
        // Declared after the window, the profile and the lists, so it is destroyed before the
        // things it refers to.
        PaginaExportar pagina(janela, perfil, busca);

        Q_EMIT pagina.lbl_resumo_exportar()->linkActivated("abrir_busca");
        QCOMPARE(idas_a_busca, 1);
        pagina._abrir_aba_exportar_resultados();
        QCOMPARE(janela.na_frente, &pagina);
        // With no run going on there is nothing to stop: the page answers false and lists no
        // workers.
        QVERIFY(!pagina.parar_operacao());
        QVERIFY(pagina.trabalhos().isEmpty());

        // Stale marks need results to be stale.
        pagina.marcar_resultados_desatualizados("a removal");
        // The mark was asked for while the list was still empty, and is ignored. The same call
        // below takes effect once there are results.
        QVERIFY(pagina.lbl_desatualizado_exportar()->isHidden());
        resultados = {por_assunto(todos, "Plain; \"quoted\" note"), por_assunto(todos, "Invoice: March/April?")};
        pagina.marcar_resultados_desatualizados("a removal");
        QVERIFY(!pagina.lbl_desatualizado_exportar()->isHidden());
        // Without this the extraction further down would start from results still marked as out of
        // date.
        pagina._limpar_resultados_desatualizados();

        // The function gives row numbers, counted from 0, so 1 stands for the second result.
        selecionadas = {1};
        QCOMPARE(assuntos(*pagina._obter_lista_export(true)), QStringList{"Invoice: March/April?"});

        dialogos::RoteiroDialogos roteiro;
        QTemporaryDir tmp;
        roteiro.responder(Resposta::pasta(tmp.path()));
        roteiro.responder(Resposta::botao("Yes"));
        roteiro.responder(Resposta::botao(" Close "));
        pagina.extract_attachments_from_results(true);
        // One entry, false: the locking is done before the call returns, while the release waits
        // for the event loop.
        QCOMPARE(extracao_livre, QList<bool>{false});
        QCOMPARE(busca_livre, QList<bool>{false});
        // The window is told to allow a stop for this run, and the total is 1 because one row is
        // selected out of two results.
        QVERIFY(janela.parar);
        QCOMPARE(janela.progresso, std::make_pair(0, 1));
        QCOMPARE(pagina.trabalhos(), QList<WorkerThread *>{pagina.attachment_worker()});
        // Waits for the second entry, which is the release at the end of the run; there is no
        // button of a main window to watch here.
        QTRY_VERIFY_WITH_TIMEOUT(extracao_livre.size() == 2, 20000);
        QCOMPARE(extracao_livre.last(), true);
        QCOMPARE(busca_livre, (QList<bool>{false, true}));
        QVERIFY(!janela.parar);
        // Progress made the busy sign visible, so the page has to switch it off itself. The last
        // progress shown stays at 1 of 1.
        QVERIFY(!janela.visivel);
        QCOMPARE(janela.progresso, std::make_pair(1, 1));
        QVERIFY2(janela.log.contains("\n[END] Extraction complete! 2 attachment(s) from 1 email(s) saved to:\n" +
                                     tmp.path()),
                 qPrintable(janela.log.join('|')));
        QCOMPARE(roteiro.pedidos.last().titulo, "Extraction Complete");
        // Extracting attachments changes no mail folder, so no folder view is asked to refresh.
        QCOMPARE(perfil.telas_atualizadas, 0);
    }

    // Screenshot of the sub-tab for a visual check (only when TIVORE_SCREENSHOT names a file).
    void captura_de_tela() {
        const QString destino = qEnvironmentVariable("TIVORE_SCREENSHOT");
        if (destino.isEmpty())
            QSKIP("TIVORE_SCREENSHOT not set");
        DoisPerfis f;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        preencher(w, f.resultados());
        {
            dialogos::RoteiroDialogos roteiro; // the end-of-search box
            // The box at the end of the search is answered by the script; left open, it would
            // block the run before the picture is taken.
            w.pagina_busca()->on_email_search_finished(5);
        }
        w.resize(1320, 950);
        w.show();
        w.pagina_exportar()->_abrir_aba_exportar_resultados();
        // Lets the event loop run for a moment so that the window is laid out and painted before
        // it is grabbed.
        QTest::qWait(300);
        QVERIFY(w.grab().save(destino));
    }
};

// Widgets need a QApplication, which this macro creates; the variant without a GUI would abort at
// the first window.
QTEST_MAIN(TstExportTab)
#include "tst_export_tab.moc"
