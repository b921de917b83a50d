// The Recovery sub-tab: its page and vault line, the journal report with its
// blinking notice, the navigation buttons, and the restore of a duplicate
// removal with its refusals, its journal entry and its failure box.
#include "../fixture_recuperacao.h"
#include "analysis/ui/pagina_duplicatas.h"
#include "app/ui/tarvelin_app.h"
#include "base/ui/area_log.h"
#include "base/ui/dialogos.h"
#include "mailstore/entrada_remocao_duplicatas.h"
#include "mailstore/journal.h"
#include "mailstore/journal_description.h"
#include "mailstore/liquidacao_registro.h"
#include "mailstore/trava_perfil.h"
#include "mailstore/vault.h"
#include "organiser/ui/aba_organizacao.h"
#include "platform/desktop.h"
#include "platform/file_ops.h"
#include "platform/process_table.h"
#include "profiles/local_folders_paths.h"
#include "recovery/ui/pagina_recuperacao.h"
#include "recovery/ui/recuperacao_comum.h"
#include "support/janela_teste.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <future>
#include <thread>

using dialogos::Resposta;
using rectest::FixtureRemocao;

namespace {

// Replaces the system's process list for as long as the object lives. By default it is readable
// and empty, so Thunderbird counts as closed; the flags make it running, or make the list
// unreadable.
struct TabelaProcessos {
    explicit TabelaProcessos(bool thunderbird = false, bool falhar = false) {
        platform::TabelaProcessosFalsa t;
        if (thunderbird)
            t.processos.append({QStringLiteral("thunderbird-bin"), std::nullopt});
        t.falhar = falhar;
        platform::set_process_table_para_testes(t);
    }
    // Takes away whichever table is installed at that moment, including one a test put in place
    // after this object was made.
    ~TabelaProcessos() { platform::set_process_table_para_testes(std::nullopt); }
};

// The index in entradas_rec() is also the table row, so the result can go straight to
// setCurrentCell(). It is -1 when the report has no entry of that kind.
int linha_do_tipo(const TarvelinApp &w, const char *tipo) {
    for (int i = 0; i < w.pagina_recuperacao()->entradas_rec().size(); ++i)
        if (w.pagina_recuperacao()->entradas_rec().at(i).tipo() == QLatin1StringView(tipo))
            return i;
    return -1;
}

// Reads the stored journal and not the report, so it also counts lines that the report joins or
// leaves out.
QList<EntradaRegistroAcoes> journal_de_hoje() {
    return carregar_registro_acoes(QDate::currentDate(), QDate::currentDate());
}

// Asks for a report of today alone. A short one is complete on return; a long one has only its
// first rows and fills up from the event loop.
void relatorio_de_hoje(TarvelinApp &w) {
    w.pagina_recuperacao()->date_rec_ini()->setDate(QDate::currentDate());
    w.pagina_recuperacao()->date_rec_fim()->setDate(QDate::currentDate());
    w.pagina_recuperacao()->_rec_mostrar_relatorio();
}

// A moment relative to today: dia(-2, 9) is nine o'clock two days ago. The entries thus keep their
// place inside or outside a period whatever day the test runs.
QDateTime dia(int deslocamento, int hora) {
    return QDateTime(QDate::currentDate().addDays(deslocamento), QTime(hora, 0, 0));
}

} // namespace

// The tests build the whole window on an isolated vault and profile, write journal entries, ask
// for a report and then act on the selected row. A restore goes from that row through the checks
// and the question to a new file in Local Folders, and then to the journal, the log and a closing
// box. Boxes are answered by a RoteiroDialogos, and the process list, the desktop and file errors
// are faked. Refusals are judged by what did not change, so the tests note the journal and the log
// first.
class TstRecoveryTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The page stays true without asking for the report again: the vault line after a removal and
    // after a search of the vault, and the report table (when one was shown) with them.
    void tela_acompanha_remocao_e_busca_no_cofre() {
        QTemporaryDir tmp;
        testsupport::isolar_cofre_e_appdata(tmp.path());
        TarvelinApp w(testsupport::opcoes_janela_teste());
        const QString cofre = pasta_cofre_para_mostrar();
        QVERIFY(w.pagina_recuperacao()->lbl_cofre_rec()->text().contains(QStringLiteral(" -- 0 email file(s) stored")));
        // The table is refreshed later only because a report has been shown. This one is empty, so
        // the rows that appear afterwards come from the refresh.
        relatorio_de_hoje(w);
        QCOMPARE(w.pagina_recuperacao()->table_rec()->rowCount(), 0);

        // A removal stored three files and journalled itself.
        for (const char *nome : {"a.mbox", "b.mbox", "c.mbox"})
            QVERIFY(testsupport::write_file(cofre + QStringLiteral("/27-12-2026/") + QLatin1String(nome), "x"));

        // The kind of entry does not matter here; it only has to be one that the report shows as a
        // row.
        registrar_acao_recuperacao(QStringLiteral("backup"), QStringLiteral("Active profile backup completed"));
        dialogos::RoteiroDialogos roteiro;
        // The end of a removal is signalled by a direct call, without running one. The vault line
        // and the table must follow from it, with no new request for a report.
        w.pagina_duplicatas()->on_duplicate_removal_finished(3, {}, {});
        QVERIFY2(w.pagina_recuperacao()->lbl_cofre_rec()->text().contains(QStringLiteral(" -- 3 email file(s) stored")),
                 qPrintable(w.pagina_recuperacao()->lbl_cofre_rec()->text()));
        QCOMPARE(w.pagina_recuperacao()->table_rec()->rowCount(), 1);

        // After the vault's search dialog closes, the line and the table are read again, for the period the
        // report showed: not the one the date fields were moved to meanwhile.
        QVERIFY(testsupport::write_file(cofre + QStringLiteral("/27-12-2026/d.mbox"), "x"));
        registrar_acao_recuperacao(QStringLiteral("backup"), QStringLiteral("Another backup completed"));
        // Neither entry falls in this new range. Had the refresh read the fields, the table would
        // be empty.
        w.pagina_recuperacao()->date_rec_ini()->setDate(QDate::currentDate().addDays(-3));
        w.pagina_recuperacao()->date_rec_fim()->setDate(QDate::currentDate().addDays(-2));
        // Esc closes the search dialog at once; what is tested is the refresh that follows.
        roteiro.ao_pedir = [](const dialogos::Pedido &) { return dialogos::Resposta::esc(); };
        w.pagina_recuperacao()->_rec_abrir_busca_excluidos();
        QVERIFY(w.pagina_recuperacao()->lbl_cofre_rec()->text().contains(QStringLiteral(" -- 4 email file(s) stored")));
        QCOMPARE(w.pagina_recuperacao()->table_rec()->rowCount(), 2);
        const QString hoje = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        // arg() replaces both places marked %1, so the expected text begins and ends its period
        // with today's date.
        QVERIFY(w.pagina_recuperacao()->lbl_resumo_rec()->text().startsWith(
            QStringLiteral("2 action(s) recorded between %1 a %1 ").arg(hoje)));
        // The refresh must not put the old period back into the fields, or it would undo what the
        // user chose meanwhile.
        QCOMPARE(w.pagina_recuperacao()->date_rec_ini()->date(), QDate::currentDate().addDays(-3));
    }

    // Building the window prepares the vault; the introduction escapes its folder, the vault line does not.
    void pagina_e_linha_do_cofre() {
        QTemporaryDir tmp;
        testsupport::isolar_cofre_e_appdata(tmp.path());
        // The folder's name has an ampersand, a less-than sign and an apostrophe, characters that
        // show whether a text was escaped.
        const QString cofre = tmp.filePath(QStringLiteral("a&b<c'd/vault"));
        // Set before the window is built, because building it already creates the vault's first
        // files.
        qputenv("TIVORE_VAULT_DIR", cofre.toUtf8());
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QVERIFY(QFileInfo(cofre + QStringLiteral("/_registro/inicio.txt")).isFile());
        QVERIFY(w.pagina_recuperacao()->data_inicio_cofre().has_value());
        QCOMPARE(w.pagina_recuperacao()->data_inicio_cofre()->date(), QDate::currentDate());
        QCOMPARE(w.subtabs_extras()->tabText(w.indice_subaba_recuperacao()), QStringLiteral("🛟 Recovery"));
        // toHtmlEscaped() leaves an apostrophe as it is, while the introduction writes it as
        // &#39;, so the expected text gets that replacement on top.
        QVERIFY(w.pagina_recuperacao()->lbl_intro_rec()->text().contains(
            QStringLiteral("<b>") +
            QDir::toNativeSeparators(cofre).toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;")) +
            QStringLiteral("</b>. If you regret it")));
        QVERIFY(w.pagina_recuperacao()->lbl_intro_rec()->text().endsWith(
            QStringLiteral("supposedly \"vanished\". If you don't know the exact date, enter a wider range.")));
        // As plain text the label shows the path literally; an escaped path would appear here with
        // its &amp; and &lt;.
        QCOMPARE(w.pagina_recuperacao()->lbl_cofre_rec()->textFormat(), Qt::PlainText);
        QCOMPARE(w.pagina_recuperacao()->lbl_cofre_rec()->text(),
                 QStringLiteral("Vault: ") + QDir::toNativeSeparators(cofre) +
                     QStringLiteral(" -- 0 email file(s) stored, taking up 0.00 MB."));
        QCOMPARE(w.pagina_recuperacao()->lbl_resumo_rec()->text(), QStringLiteral("No report generated yet."));
        QVERIFY(!w.pagina_recuperacao()->btn_restaurar_rec()->isEnabled());
        QCOMPARE(w.pagina_recuperacao()->table_rec()->columnCount(), 5);
        QCOMPARE(w.pagina_recuperacao()->table_rec()->horizontalHeaderItem(4)->text(),
                 QStringLiteral("Can it be undone?"));
        QCOMPARE(w.pagina_recuperacao()->table_rec()->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(w.pagina_recuperacao()->date_rec_ini()->date(), QDate::currentDate().addDays(-7));
        QCOMPARE(w.pagina_recuperacao()->timer_piscar_rec()->interval(), 500);
        QVERIFY(!w.pagina_recuperacao()->timer_piscar_rec()->isActive());

        // Two stored files (one in _registro, not counted) show in the line after the next report.
        QVERIFY(testsupport::write_file(cofre + QStringLiteral("/01-03-2026/x.mbox"), QByteArray(2048, 'x')));
        QVERIFY(testsupport::write_file(cofre + QStringLiteral("/_registro/y.mbox"), "y"));
        // Making a report also reads the vault line again. No removal or search came before, so
        // nothing else would have updated it.
        w.pagina_recuperacao()->_rec_mostrar_relatorio();
        QVERIFY(w.pagina_recuperacao()->lbl_cofre_rec()->text().endsWith(
            QStringLiteral(" -- 1 email file(s) stored, taking up 0.00 MB.")));

        // The log area hides on this sub-tab only.
        w.show();
        // Both levels of tabs have to be set: the sub-tab hides the log area only while it is the
        // one in view.
        w.tabs()->setCurrentIndex(w.tabs()->indexOf(w.subtabs_extras()));
        w.subtabs_extras()->setCurrentIndex(w.indice_subaba_recuperacao());
        QVERIFY(!w.log_area()->isVisible());
        // Jumping to the search tab leaves the sub-tab, and the log area must come back with it.
        w.pagina_recuperacao()->_rec_ir_para_localizar();
        QCOMPARE(w.tabs()->currentIndex(), w.indice_aba_busca());
        QVERIFY(w.log_area()->isVisible());
    }

    // Rows newest first, the organiser's moves and copies left out; the current row
    // gives the details and the restore button; a refused period changes nothing.
    void relatorio_do_periodo() {
        FixtureRemocao f; // one removal today, with its copies in the vault
        // Of these entries, the backup and "Slimmed" become rows in the period from three days ago
        // to today. With the fixture's removal that makes 3; "Too old" lies outside the period.
        registrar_acao_recuperacao_em(dia(-2, 9), QStringLiteral("backup"), QStringLiteral("Backup made"));
        registrar_acao_recuperacao_em(dia(-1, 9), QStringLiteral("transferencia_mover"), QStringLiteral("Moved"));
        registrar_acao_recuperacao_em(dia(-1, 10), QStringLiteral("transferencia_copiar"), QStringLiteral("Copied"));
        registrar_acao_recuperacao_em(dia(-1, 11), QStringLiteral("emagrecimento_perfil"), QStringLiteral("Slimmed"));
        // The slimming's per-file lines are no rows of their own.
        registrar_acao_recuperacao_em(dia(-1, 10), QStringLiteral("emagrecimento_arquivo"),
                                      QStringLiteral("Slimming: 2 old email(s) leave Mail/Local Folders/Inbox"));
        registrar_acao_recuperacao_em(dia(-9, 9), QStringLiteral("backup"), QStringLiteral("Too old"));
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.pagina_recuperacao()->date_rec_ini()->setDate(QDate::currentDate().addDays(-3));
        w.pagina_recuperacao()->date_rec_fim()->setDate(QDate::currentDate());
        w.pagina_recuperacao()->_rec_mostrar_relatorio();
        QCOMPARE(w.pagina_recuperacao()->table_rec()->rowCount(), 3);
        QCOMPARE(w.pagina_recuperacao()->entradas_rec().size(), 3);
        // The expected order is today's removal, then yesterday's slimming, then the backup of two
        // days ago, although the backup was journalled before the slimming.
        QCOMPARE(w.pagina_recuperacao()->entradas_rec().at(0).tipo(), QStringLiteral("remocao_duplicatas"));
        QCOMPARE(w.pagina_recuperacao()->entradas_rec().at(1).tipo(), QStringLiteral("emagrecimento_perfil"));
        QCOMPARE(w.pagina_recuperacao()->entradas_rec().at(2).tipo(), QStringLiteral("backup"));
        const QString periodo = QDate::currentDate().addDays(-3).toString(QStringLiteral("dd/MM/yyyy")) +
                                QStringLiteral(" a ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(w.pagina_recuperacao()->lbl_resumo_rec()->text(),
                 QStringLiteral("3 action(s) recorded between ") + periodo +
                     QStringLiteral(" (most recent on top). Click a row to see the details "
                                    "at the bottom."));
        QCOMPARE(w.pagina_recuperacao()->lbl_resumo_rec()->styleSheet(), QString());
        // The page must show what this function gives for the same entry, so the test stays right
        // when its wording changes.
        const DescricaoEntradaRecuperacao d =
            descrever_entrada_recuperacao(w.pagina_recuperacao()->entradas_rec().at(2));
        for (int c = 0; c < 5; ++c) {
            // The list follows the order of the columns; a new or moved column has to be changed
            // here too.
            const QString esperado = QStringList{d.quando, d.acao, d.qtd, d.onde, d.voltar}.at(c);
            QCOMPARE(w.pagina_recuperacao()->table_rec()->item(2, c)->text(), esperado);
            QCOMPARE(w.pagina_recuperacao()->table_rec()->item(2, c)->toolTip(), esperado);
        }
        QCOMPARE(w.pagina_recuperacao()->table_rec()->item(2, 3)->text(), QStringLiteral("—"));
        QCOMPARE(w.pagina_recuperacao()->table_rec()->item(2, 4)->text(), QStringLiteral("No deletion took place"));
        // A fresh report selects nothing, so there is nothing to restore and no details to show.
        QVERIFY(!w.pagina_recuperacao()->btn_restaurar_rec()->isEnabled());
        QVERIFY(w.pagina_recuperacao()->txt_detalhes_rec()->toPlainText().isEmpty());

        // Making a row current is enough; no click is needed to fill the details and set the
        // button.
        w.pagina_recuperacao()->table_rec()->setCurrentCell(0, 0);
        QVERIFY(w.pagina_recuperacao()->btn_restaurar_rec()->isEnabled());
        QVERIFY(
            w.pagina_recuperacao()->txt_detalhes_rec()->toPlainText().contains(QStringLiteral("— 2 email(s) deleted")));
        QVERIFY(w.pagina_recuperacao()->txt_detalhes_rec()->toPlainText().contains(
            QStringLiteral("Local Folders / Inbox")));
        // The backup deleted nothing, so the button goes off again, while the details follow the
        // new row.
        w.pagina_recuperacao()->table_rec()->setCurrentCell(2, 1);
        QVERIFY(!w.pagina_recuperacao()->btn_restaurar_rec()->isEnabled());
        QCOMPARE(w.pagina_recuperacao()->txt_detalhes_rec()->toPlainText(), d.detalhes);
        // The removal is selected again, so that the checks below can notice a lost selection: the
        // button would go off with it.
        w.pagina_recuperacao()->table_rec()->setCurrentCell(0, 0);
        QVERIFY(w.pagina_recuperacao()->btn_restaurar_rec()->isEnabled());

        // Quick periods only move the dates.
        w.pagina_recuperacao()->_rec_periodo_rapido(30);
        QCOMPARE(w.pagina_recuperacao()->date_rec_ini()->date(), QDate::currentDate().addDays(-30));
        QCOMPARE(w.pagina_recuperacao()->date_rec_fim()->date(), QDate::currentDate());
        // The fields now span 30 days, which would include "Too old". Three rows show that no new
        // report was made.
        QCOMPARE(w.pagina_recuperacao()->table_rec()->rowCount(), 3);
        QVERIFY(w.pagina_recuperacao()->btn_restaurar_rec()->isEnabled());

        // Start after end: a warning, and the report on screen stays as it is.
        dialogos::RoteiroDialogos roteiro;
        const QString resumo = w.pagina_recuperacao()->lbl_resumo_rec()->text();
        // The end is still today, so a start of tomorrow is the smallest reversal there can be.
        w.pagina_recuperacao()->date_rec_ini()->setDate(QDate::currentDate().addDays(1));
        w.pagina_recuperacao()->_rec_mostrar_relatorio();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Invalid period"));
        QCOMPARE(roteiro.pedidos.at(0).texto, QStringLiteral("The start date cannot be after the end date."));
        QCOMPARE(roteiro.pedidos.at(0).icone, QMessageBox::Warning);
        // The check comes before anything is cleared: rows, summary and selection all belong to
        // the last accepted report.
        QCOMPARE(w.pagina_recuperacao()->table_rec()->rowCount(), 3);
        QCOMPARE(w.pagina_recuperacao()->lbl_resumo_rec()->text(), resumo);
        QVERIFY(w.pagina_recuperacao()->btn_restaurar_rec()->isEnabled());

        // One day: that day's entries; a new report clears the details and disables the button.
        relatorio_de_hoje(w);
        QCOMPARE(w.pagina_recuperacao()->table_rec()->rowCount(), 1);
        QVERIFY(!w.pagina_recuperacao()->btn_restaurar_rec()->isEnabled());
        QVERIFY(w.pagina_recuperacao()->txt_detalhes_rec()->toPlainText().isEmpty());
        // A selection left over from the old report could point at another entry in the new one,
        // and the restore works on the selected row.
        QCOMPARE(w.pagina_recuperacao()->table_rec()->currentRow(), -1);
    }

    // A long journal fills the report in batches from the event loop, with a busy sign, so the
    // window answers meanwhile; a second click while it fills starts over without doubling rows.
    void relatorio_longo_em_lotes() {
        FixtureRemocao f; // one removal today
        const int n = 1000;
        // One entry per second from midnight: the last, number 999, is at 00:16:39. Distinct times
        // give the rows a definite order.
        for (int i = 0; i < n; ++i)
            registrar_acao_recuperacao_em(dia(0, 0).addSecs(i), QStringLiteral("backup"),
                                          QStringLiteral("Backup %1").arg(i));
        TarvelinApp w(testsupport::opcoes_janela_teste());
        relatorio_de_hoje(w);
        // The list of entries is complete as soon as the call returns; only the table lags behind
        // it. Code that runs during the fill must not take the row count for the number of
        // entries.
        const int total = int(w.pagina_recuperacao()->entradas_rec().size());
        QCOMPARE(total, n + 1);
        // No event has been processed since the call, so these rows are the first batch, put in
        // directly. The table is neither empty nor full at this point.
        QVERIFY2(w.pagina_recuperacao()->table_rec()->rowCount() < total,
                 qPrintable(QString::number(w.pagina_recuperacao()->table_rec()->rowCount())));
        QVERIFY(w.pagina_recuperacao()->table_rec()->rowCount() > 0);
        QVERIFY2(w.pagina_recuperacao()->lbl_resumo_rec()->text().startsWith(QStringLiteral("⏳ Filling the report: ")),
                 qPrintable(w.pagina_recuperacao()->lbl_resumo_rec()->text()));
        QCOMPARE(w.pagina_recuperacao()->table_rec()->cursor().shape(), Qt::BusyCursor);

        // Other events run between batches.
        bool atendido = false;
        // The starting value of -1 would pass the later comparison too, so the test first waits
        // for the event to have run.
        int linhas_quando_atendido = -1;
        // The event is queued behind what is already waiting. If the whole fill ran in one go, it
        // would find all 1001 rows there.
        QTimer::singleShot(0, &w, [&] {
            atendido = true;
            linhas_quando_atendido = w.pagina_recuperacao()->table_rec()->rowCount();
        });
        QTRY_VERIFY(atendido);
        QVERIFY2(linhas_quando_atendido < total, qPrintable(QString::number(linhas_quando_atendido)));

        // The first fill is still unfinished. Its remaining batches must be dropped, or they would
        // add their rows to those of the second.
        relatorio_de_hoje(w); // again, mid-fill
        QTRY_COMPARE_WITH_TIMEOUT(w.pagina_recuperacao()->table_rec()->rowCount(), total, 20000);
        // The final summary replaces the progress text when the fill ends, so it tells that the
        // last batch is through.
        QTRY_VERIFY(w.pagina_recuperacao()->lbl_resumo_rec()->text().startsWith(QString::number(total) +
                                                                                QStringLiteral(" action(s) recorded")));
        // Counted again after more events have run: a batch left over from the first fill would
        // show up here as extra rows.
        QCOMPARE(w.pagina_recuperacao()->table_rec()->rowCount(), total);
        // Checks that the table's own cursor was taken away, and not just replaced by an ordinary
        // one.
        QVERIFY(!w.pagina_recuperacao()->table_rec()->testAttribute(Qt::WA_SetCursor));
        // A row without an item would mean that the row count was raised but the row never filled.
        for (int i = 0; i < total; ++i)
            QVERIFY(w.pagina_recuperacao()->table_rec()->item(i, 0));
        // The last row must match the last entry; a fill that skipped or repeated a piece would
        // shift it.
        QCOMPARE(w.pagina_recuperacao()->table_rec()->item(total - 1, 1)->text(),
                 descrever_entrada_recuperacao(w.pagina_recuperacao()->entradas_rec().last(), [](const QString &c) {
                     return descrever_pasta_thunderbird(c);
                 }).acao);
        QCOMPARE(w.pagina_recuperacao()->table_rec()->currentRow(), -1);
    }

    // Empty period: the notice with and without the vault's start date, and the blink's four ticks.
    void periodo_vazio_pisca() {
        // The fixture's removal is from today and so outside the period. The only entry inside it
        // is a move, which the report leaves out, so the period counts as empty although the
        // journal has a line for it.
        FixtureRemocao f;
        registrar_acao_recuperacao_em(dia(-5, 9), QStringLiteral("transferencia_mover"), QStringLiteral("Moved"));
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QVERIFY(w.pagina_recuperacao()->data_inicio_cofre());
        w.pagina_recuperacao()->date_rec_ini()->setDate(QDate::currentDate().addDays(-6));
        w.pagina_recuperacao()->date_rec_fim()->setDate(QDate::currentDate().addDays(-4));
        w.pagina_recuperacao()->_rec_mostrar_relatorio();
        QCOMPARE(w.pagina_recuperacao()->table_rec()->rowCount(), 0);
        const QString periodo = w.pagina_recuperacao()->date_rec_ini()->date().toString(QStringLiteral("dd/MM/yyyy")) +
                                QStringLiteral(" a ") +
                                w.pagina_recuperacao()->date_rec_fim()->date().toString(QStringLiteral("dd/MM/yyyy"));
        // This ending is the same with and without the vault's start date, so both expected texts
        // use it.
        const QString fim = QStringLiteral(" If the email vanished in this period, it was probably deleted or moved "
                                           "manually inside Thunderbird itself -- look in its Trash.");
        QCOMPARE(w.pagina_recuperacao()->lbl_resumo_rec()->text(),
                 QStringLiteral("None of my actions were recorded between ") + periodo +
                     QStringLiteral(". (I only started keeping a record of everything on ") +
                     QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(".)") + fim);

        const QString aceso = PaginaRecuperacao::_ESTILO_AVISO_REC_ACESO;
        const QString apagado = PaginaRecuperacao::_ESTILO_AVISO_REC_APAGADO;
        // The notice starts lit and with the timer running, so the first tick is the one that
        // darkens it.
        QCOMPARE(w.pagina_recuperacao()->lbl_resumo_rec()->styleSheet(), aceso);
        QVERIFY(w.pagina_recuperacao()->timer_piscar_rec()->isActive());
        const QStringList esperados{apagado, aceso, apagado, aceso};
        // The ticks are called by hand. No event loop runs in between, so the timer cannot add one
        // of its own. After the fourth, the notice is lit and the timer stopped: it must not end
        // in its dark state.
        for (int tique = 0; tique < 4; ++tique) {
            w.pagina_recuperacao()->_rec_alternar_aviso();
            QCOMPARE(w.pagina_recuperacao()->lbl_resumo_rec()->styleSheet(), esperados.at(tique));
            QCOMPARE(w.pagina_recuperacao()->timer_piscar_rec()->isActive(), tique < 3);
        }
        // A second empty report while blinking starts again from red and count 0.
        w.pagina_recuperacao()->_rec_mostrar_relatorio();
        w.pagina_recuperacao()->_rec_alternar_aviso();
        // Four ticks were counted before. A count of 1 here shows that the new report set it back
        // to zero, without which the notice would not blink again in full.
        QCOMPARE(w.pagina_recuperacao()->rec_piscadas(), 1);
        // Without a start date the sentence in brackets drops out, and the period is followed by
        // the full stop alone.
        w.pagina_recuperacao()->definir_data_inicio_cofre(std::nullopt);
        w.pagina_recuperacao()->_rec_mostrar_relatorio();
        QCOMPARE(w.pagina_recuperacao()->rec_piscadas(), 0);
        QCOMPARE(w.pagina_recuperacao()->lbl_resumo_rec()->text(),
                 QStringLiteral("None of my actions were recorded between ") + periodo + u'.' + fim);
        // The timer really runs the ticks.
        QTRY_VERIFY_WITH_TIMEOUT(!w.pagina_recuperacao()->timer_piscar_rec()->isActive(), 5000);
        QCOMPARE(w.pagina_recuperacao()->rec_piscadas(), 4);
        QCOMPARE(w.pagina_recuperacao()->lbl_resumo_rec()->styleSheet(), aceso);
        // A report with rows gives the default look back.
        relatorio_de_hoje(w);
        // An empty style sheet, not merely the dark style: a normal summary must not keep the look
        // of a warning.
        QCOMPARE(w.pagina_recuperacao()->lbl_resumo_rec()->styleSheet(), QString());
        QVERIFY(!w.pagina_recuperacao()->timer_piscar_rec()->isActive());
    }

    // "Open the deleted-items folder": a missing folder, a desktop that refuses, one that takes it.
    void abrir_pasta_do_cofre() {
        QTemporaryDir tmp;
        testsupport::isolar_cofre_e_appdata(tmp.path());
        TarvelinApp w(testsupport::opcoes_janela_teste());
        const QString cofre = tmp.filePath(QStringLiteral("vault"));
        platform::FakeDesktop desktop;
        platform::set_desktop_para_testes(&desktop);
        // Declared after the fake, so it runs before the fake is destroyed, and the program is not
        // left with a pointer to a dead object. It also runs when an assertion returns early.
        const auto remover_fake = qScopeGuard([] { platform::set_desktop_para_testes(nullptr); });
        dialogos::RoteiroDialogos roteiro;

        w.pagina_recuperacao()->_rec_abrir_pasta();
        // The folder is passed on as a file address, and a success shows no box.
        QCOMPARE(desktop.enderecos_abertos, QList<QUrl>{QUrl::fromLocalFile(cofre)});
        QVERIFY(roteiro.pedidos.isEmpty());

        // The desktop now reports failure. The box has to give the path, since that is all the
        // user can still work with.
        desktop.abrir_endereco_funciona = false;
        w.pagina_recuperacao()->_rec_abrir_pasta();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Couldn't open"));
        QCOMPARE(roteiro.pedidos.at(0).icone, QMessageBox::Warning);
        // Only the beginning is compared; what follows in the brackets is the reason.
        QVERIFY(roteiro.pedidos.at(0).texto.startsWith(QStringLiteral("Open the folder manually:\n") +
                                                       QDir::toNativeSeparators(cofre) + QStringLiteral("\n\n(")));

        QVERIFY(QDir(cofre).removeRecursively());
        w.pagina_recuperacao()->_rec_abrir_pasta();
        // The missing folder gets its own text. The desktop's fake still refuses, so asking it
        // first would have given the "Couldn't open" box a second time.
        QCOMPARE(roteiro.pedidos.size(), 2);
        QCOMPARE(roteiro.pedidos.at(1).titulo, QStringLiteral("Folder doesn't exist yet"));
        QCOMPARE(roteiro.pedidos.at(1).texto, QStringLiteral("The folder ") + QDir::toNativeSeparators(cofre) +
                                                  QStringLiteral(" hasn't been created yet."));
        QVERIFY(!QFileInfo::exists(cofre));
        // A missing vault counts as an empty one in the line: zero files and no error.
        w.pagina_recuperacao()->_rec_atualizar_resumo_cofre();
        QVERIFY(w.pagina_recuperacao()->lbl_cofre_rec()->text().endsWith(
            QStringLiteral(" -- 0 email file(s) stored, taking up 0.00 MB.")));
    }

    // Each refusal shows its box and writes, journals and logs nothing.
    void recusas_da_restauracao_data() {
        // The first column chooses how the test is set up, the second is the title of the one box
        // expected.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("nothing selected") << "nada"
                                          << "Nothing selected";
        QTest::newRow("not restorable") << "backup"
                                        << "Cannot restore";
        QTest::newRow("Thunderbird running") << "thunderbird"
                                             << "Close Thunderbird first";
        // A list that cannot be read is treated as if Thunderbird were running: without proof that
        // it is closed, nothing is written.
        QTest::newRow("process table unreadable") << "tabela"
                                                  << "Close Thunderbird first";
        QTest::newRow("no profile") << "perfil"
                                    << "Profile not found";
        // Here all the checks pass, so the single box is the question itself, answered with No.
        QTest::newRow("answer No") << "nao"
                                   << "Restore emails";
    }
    void recusas_da_restauracao() {
        QFETCH(QString, caso);
        QFETCH(QString, titulo);
        FixtureRemocao f;
        // Gives the report a second row, one that has nothing to restore.
        registrar_acao_recuperacao(QStringLiteral("backup"), QStringLiteral("Backup made"));
        TarvelinApp w(testsupport::opcoes_janela_teste());
        relatorio_de_hoje(w);
        QCOMPARE(w.pagina_recuperacao()->table_rec()->rowCount(), 2);
        // Both entries may carry the same second, so the row is looked up by kind and not assumed.
        const int remocao = linha_do_tipo(w, "remocao_duplicatas");
        if (caso == QLatin1String("backup"))
            w.pagina_recuperacao()->table_rec()->setCurrentCell(linha_do_tipo(w, "backup"), 0);
        else if (caso != QLatin1String("nada"))
            w.pagina_recuperacao()->table_rec()->setCurrentCell(remocao, 0);
        // Changed after the window and the report are ready, so the missing profile is met by the
        // restore and not by the start-up.
        if (caso == QLatin1String("perfil"))
            qputenv("APPDATA", f.tmp.filePath(QStringLiteral("no-appdata")).toUtf8());
        TabelaProcessos processos(caso == QLatin1String("thunderbird"), caso == QLatin1String("tabela"));
        // The journal and the log are noted just before the attempt, because the set-up above has
        // written to them.
        const qsizetype entradas = journal_de_hoje().size();
        const QString log = w.log_area()->toPlainText();
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(Resposta::botao(QStringLiteral("No")));
        // Called directly: with no row selected the button is disabled, and a click on it would
        // never reach the refusal.
        w.pagina_recuperacao()->_rec_restaurar();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, titulo);
        // The list also shows hidden unfinished files, so an empty one means that the restore did
        // not even begin to write.
        QCOMPARE(rectest::restos(f.local_folders), QStringList());
        QCOMPARE(journal_de_hoje().size(), entradas);
        QCOMPARE(w.log_area()->toPlainText(), log);
        if (caso == QLatin1String("nao")) {
            const dialogos::Pedido &p = roteiro.pedidos.at(0);
            QCOMPARE(p.botoes, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
            // Five is the total over the fixture's stored copies. The folder's name is not yet
            // fixed when the question is asked, so the text has dots in its place.
            QCOMPARE(p.texto, QStringLiteral("I'll return 5 email(s) to the Thunderbird of profile [abc.default], in a "
                                             "NEW folder called \"Recovered_...\" inside Local Folders.\n\nNo existing "
                                             "folder will be changed, and the stored copy in ") +
                                  QDir::toNativeSeparators(f.vault) +
                                  QStringLiteral(" stays there.\n\nDo you want to continue?"));
        }
    }

    // Yes: a new folder with every removed message, one journal entry, one log line, one box; twice (asked
    // first, since its copies go in a second time): two of each.
    void restaurar_duas_vezes() {
        FixtureRemocao f;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        relatorio_de_hoje(w);
        w.pagina_recuperacao()->table_rec()->setCurrentCell(0, 0);
        QVERIFY(w.pagina_recuperacao()->btn_restaurar_rec()->isEnabled());
        TabelaProcessos processos;
        dialogos::RoteiroDialogos roteiro;
        // The two questions are told from the closing boxes by their titles. Yes goes to the
        // questions alone; Esc dismisses the rest.
        roteiro.ao_pedir = [](const dialogos::Pedido &p) {
            return p.titulo == QLatin1String("Restore emails") || p.titulo == QLatin1String("Restore again?")
                       ? Resposta::botao(QStringLiteral("Yes"))
                       : Resposta::esc();
        };
        w.pagina_recuperacao()->btn_restaurar_rec()->click();
        // The report was read again after the restore: the restore is on top, nothing is selected.
        QCOMPARE(w.pagina_recuperacao()->table_rec()->rowCount(), 2);
        QVERIFY(w.pagina_recuperacao()->table_rec()->selectedItems().isEmpty());
        QVERIFY(!w.pagina_recuperacao()->btn_restaurar_rec()->isEnabled());
        // The removal's row (the restore, of the same second, sits beside it).
        int linha_remocao = -1;
        // The row is found by its text, because entries of the same second have no order that the
        // test could count on.
        for (int i = 0; i < w.pagina_recuperacao()->table_rec()->rowCount(); ++i)
            if (w.pagina_recuperacao()->table_rec()->item(i, 1)->text() ==
                QStringLiteral("🗑️ DELETED duplicate emails"))
                linha_remocao = i;
        QVERIFY(linha_remocao >= 0);
        w.pagina_recuperacao()->table_rec()->setCurrentCell(linha_remocao, 0);
        QVERIFY(w.pagina_recuperacao()->btn_restaurar_rec()->isEnabled());
        w.pagina_recuperacao()->btn_restaurar_rec()->click();
        // In order: question and result of the first restore, then question, "Restore again?" and
        // result of the second. So index 3 is the extra question, and index 1 the first result.
        QCOMPARE(roteiro.pedidos.size(), 5);
        const dialogos::Pedido &de_novo = roteiro.pedidos.at(3);
        QCOMPARE(de_novo.titulo, QStringLiteral("Restore again?"));
        QCOMPARE(de_novo.botoes, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        QVERIFY2(de_novo.texto.contains(QStringLiteral("a second time")), qPrintable(de_novo.texto));
        // Two names after two restores: the second must not overwrite the first or add to it, even
        // within the same second.
        const QStringList nomes = rectest::restos(f.local_folders);
        QCOMPARE(nomes.size(), 2);
        // The Organisation tree shows the new folders without opening the tab again.
        QStringList na_arvore;
        // The tree is walked to its end, where the iterator gives null. Nothing has opened its tab
        // since the restores, so the restore itself must have refreshed it.
        for (QTreeWidgetItemIterator it(w.tab_organizacao()->tree_pastas()); *it; ++it)
            if ((*it)->text(0).contains(QStringLiteral("Recovered_")))
                na_arvore << (*it)->text(0);
        QCOMPARE(na_arvore.size(), 2);
        for (const QString &n : nomes) {
            QVERIFY(n.startsWith(QStringLiteral("Recovered_")));
            // Both folders hold the whole set in the same order, so the second restore neither
            // left out messages as already present nor doubled any.
            QCOMPARE(rectest::mensagens_de(QDir(f.local_folders).filePath(n)), f.esperadas);
        }
        const dialogos::Pedido &fim = roteiro.pedidos.at(1);
        QCOMPARE(fim.titulo, QStringLiteral("Emails restored"));
        QCOMPARE(fim.icone, QMessageBox::Information);
        const QString primeiro = fim.texto.section(u'\n', 3, 3);
        QVERIFY(nomes.contains(primeiro));
        QCOMPARE(fim.texto,
                 QStringLiteral("5 email(s) returned!\n\nOpen Thunderbird and look, in Local Folders, for the "
                                "folder:\n") +
                     primeiro +
                     QStringLiteral("\n\nIf it doesn't show up right away, close and open Thunderbird one "
                                    "more time."));
        QVERIFY(w.log_area()->toPlainText().contains(QStringLiteral("↩️ 5 email(s) restored in Local Folders: ") +
                                                     primeiro));

        QList<EntradaRegistroAcoes> restauracoes;
        for (const EntradaRegistroAcoes &e : journal_de_hoje())
            if (e.tipo() == QLatin1String("restauracao"))
                restauracoes << e;
        QCOMPARE(restauracoes.size(), 2);
        for (const EntradaRegistroAcoes &e : restauracoes) {
            QCOMPARE(*e.resumo(), QStringLiteral("Restored 5 email(s) in Thunderbird"));
            const JsonOrdenado d = e.detalhes();
            // The key order matters: the total has to be the first detail of the stored entry.
            QCOMPARE(QString::fromStdString(d.begin().key()), QStringLiteral("total"));
            QCOMPARE(d["total"].get<int>(), 5);
            QCOMPARE(d["pastas"].size(), 1u);
            QVERIFY(nomes.contains(QString::fromStdString(d["pastas"][0].get<std::string>())));
            QCOMPARE(QString::fromStdString(d["perfil"].get<std::string>()), f.perfil);
            // This reference holds the time of the removal, which ties the restore's entry to the
            // removal it undid.
            QCOMPARE(QString::fromStdString(d["ref_acao"].get<std::string>()), f.entrada.quando());
        }
        // The removal stays restorable: its copies are still in the vault (the report was read again,
        // so its row is selected anew).
        QVERIFY(!w.pagina_recuperacao()->btn_restaurar_rec()->isEnabled());
        // The row is looked up again, since the new report has moved it.
        for (int i = 0; i < w.pagina_recuperacao()->table_rec()->rowCount(); ++i)
            if (w.pagina_recuperacao()->table_rec()->item(i, 1)->text() ==
                QStringLiteral("🗑️ DELETED duplicate emails"))
                w.pagina_recuperacao()->table_rec()->setCurrentCell(i, 0);
        QVERIFY(w.pagina_recuperacao()->btn_restaurar_rec()->isEnabled());
        // A restore copies out of the vault and takes nothing from it, which is why the same
        // removal can be restored again.
        QVERIFY(QFileInfo::exists(f.copia_a) && QFileInfo::exists(f.copia_b));
    }

    // A removal journals each file on its own line as it goes: the report shows the
    // run as one row with its whole count, and its restore brings back every file's copy.
    void remocao_linha_a_linha_e_uma_so() {
        FixtureRemocao f;
        // Five seconds later than now puts this run above the fixture's own removal, so it is row
        // 0 of the report.
        const QDateTime depois = QDateTime::currentDateTime().addSecs(5);
        // Both files of the run have 2 messages each, so the run's total is 4.
        const auto arquivo = [](const QString &file, const QString &copia) {
            ArquivoRemocaoDuplicatas a;
            a.file = file;
            a.pasta = QFileInfo(file).fileName();
            a.qtd = 2;
            a.copia = copia;
            return a;
        };
        // Both lines carry the same run name, their position (0 or 1) and the number of files, 2.
        // The report needs these to join them into one row. An empty result means that the line
        // was written.
        QVERIFY(
            registrar_arquivo_remocao(depois, QStringLiteral("run-x"), 0, 2, arquivo("/p/Inbox", f.copia_a)).isEmpty());
        QVERIFY(
            registrar_arquivo_remocao(depois, QStringLiteral("run-x"), 1, 2, arquivo("/p/Sent", f.copia_b)).isEmpty());
        // Each line counts once its replace is confirmed.
        QVERIFY(registrar_liquidacao(QStringLiteral("run-x"), 0, true).isEmpty());
        QVERIFY(registrar_liquidacao(QStringLiteral("run-x"), 1, true).isEmpty());
        // One line from the fixture, two for the files and two for the confirmations. The journal
        // keeps them all; the joining happens in the report.
        QCOMPARE(journal_de_hoje().size(), 5);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        relatorio_de_hoje(w);
        // The two removals are the only rows: a confirmation has none of its own.
        QCOMPARE(w.pagina_recuperacao()->entradas_rec().size(), 2);
        QCOMPARE(w.pagina_recuperacao()->table_rec()->item(0, 2)->text(), QStringLiteral("4"));
        w.pagina_recuperacao()->table_rec()->setCurrentCell(0, 0);
        QVERIFY(w.pagina_recuperacao()->btn_restaurar_rec()->isEnabled());
        TabelaProcessos processos;
        dialogos::RoteiroDialogos roteiro;
        roteiro.ao_pedir = [](const dialogos::Pedido &p) {
            return p.titulo == QLatin1String("Restore emails") ? Resposta::botao(QStringLiteral("Yes"))
                                                               : Resposta::esc();
        };
        w.pagina_recuperacao()->btn_restaurar_rec()->click();
        QCOMPARE(roteiro.pedidos.size(), 2);
        QVERIFY(roteiro.pedidos[0].texto.startsWith(QStringLiteral("I'll return 4 email(s)")));
        const QStringList nomes = rectest::restos(f.local_folders);
        QCOMPARE(nomes.size(), 1);
        // The first copy gives messages 0 and 1, the second 3 and 4. Message 2 is in neither, so
        // its presence would mean that the fixture's other removal was mixed in.
        QCOMPARE(rectest::mensagens_de(QDir(f.local_folders).filePath(nomes[0])),
                 (QList<QByteArray>{f.esperadas[0], f.esperadas[1], f.esperadas[3], f.esperadas[4]}));
    }

    // Thunderbird is started while the question is open: asked again once the profile is
    // held, the restore is refused as such, and nothing is written or journalled.
    void thunderbird_aberto_durante_a_pergunta() {
        FixtureRemocao f;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        relatorio_de_hoje(w);
        w.pagina_recuperacao()->table_rec()->setCurrentCell(0, 0);
        // Thunderbird is closed when the restore starts, so the first check passes and the
        // question is asked.
        TabelaProcessos processos;
        const qsizetype entradas = journal_de_hoje().size();
        dialogos::RoteiroDialogos roteiro;
        roteiro.ao_pedir = [](const dialogos::Pedido &p) {
            if (p.titulo != QLatin1String("Restore emails"))
                return Resposta::botao(QStringLiteral("OK"));
            // The hook runs while the question is open, so this swap falls between the first check
            // and the writing. The process table installed above is replaced, and its destructor
            // removes this one as well.
            platform::TabelaProcessosFalsa t;
            t.processos.append({QStringLiteral("thunderbird-bin"), std::nullopt});
            platform::set_process_table_para_testes(t);
            return Resposta::botao(QStringLiteral("Yes"));
        };
        w.pagina_recuperacao()->_rec_restaurar();
        // The question and the refusal. Without a second check after the Yes, the restore would
        // have written beside a running Thunderbird.
        QCOMPARE(roteiro.pedidos.size(), 2);
        QCOMPARE(roteiro.pedidos.at(1).titulo, QStringLiteral("Close Thunderbird first"));
        QCOMPARE(rectest::restos(f.local_folders), QStringList());
        QCOMPARE(journal_de_hoje().size(), entradas);
    }

    // Another run holds the profile (from another thread, as another process would):
    // after the Yes the restore is refused with a text naming it, and nothing is written.
    void perfil_ocupado_recusa_a_restauracao() {
        FixtureRemocao f;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        relatorio_de_hoje(w);
        w.pagina_recuperacao()->table_rec()->setCurrentCell(0, 0);
        // The first promise tells that the lock is held, the second tells the thread to let it go.
        // The lock thus covers the whole click, with no waiting times to guess.
        std::promise<void> tomada, soltar;
        std::thread outro([&] {
            // The text given here names the work in progress; the refusal has to show it to the
            // user.
            const auto t = mailstore::tomar_trava_perfil(f.perfil, QStringLiteral("duplicate removal"));
            tomada.set_value();
            soltar.get_future().wait();
        });
        tomada.get_future().wait();
        TabelaProcessos processos;
        dialogos::RoteiroDialogos roteiro;
        roteiro.ao_pedir = [](const dialogos::Pedido &p) {
            return p.titulo == QLatin1String("Restore emails") ? Resposta::botao(QStringLiteral("Yes"))
                                                               : Resposta::botao(QStringLiteral("OK"));
        };
        // The question still appears, because the lock is first tried after the Yes. The click
        // must come back while the other thread holds the lock; a restore that waited for it would
        // hang here.
        w.pagina_recuperacao()->btn_restaurar_rec()->click();
        // The thread is released and joined before the assertions. A failed one returns from the
        // test, and destroying a std::thread that was not joined ends the program.
        soltar.set_value();
        outro.join();
        QCOMPARE(roteiro.pedidos.size(), 2);
        QCOMPARE(roteiro.pedidos[1].titulo, QStringLiteral("Profile busy"));
        QVERIFY2(roteiro.pedidos[1].texto.contains(QStringLiteral("duplicate removal")),
                 qPrintable(roteiro.pedidos[1].texto));
        QCOMPARE(rectest::restos(f.local_folders), QStringList());
    }

    // Copies refused by the vault test or unreadable are left out, named, and not counted.
    void copias_deixadas_sao_nomeadas() {
        FixtureRemocao f;
        // The file is real and readable, so it is refused for its place outside the vault and for
        // nothing else.
        const QString fora = f.tmp.filePath(QStringLiteral("outside/x.mbox"));
        QVERIFY(testsupport::write_file(fora, "From x@y Mon Jan  1 00:00:00 2024\nSubject: s\n\nS\n"));
        DetalhesRemocaoDuplicatas det;
        ArquivoRemocaoDuplicatas a;
        a.file = QStringLiteral("/p/A");
        a.qtd = 4;
        a.copia = fora;
        // Starts as a copy of the first record, so the file name stays the same and only the count
        // and the copy differ.
        ArquivoRemocaoDuplicatas b = a;
        b.qtd = 2;
        b.copia = f.copia_a;
        ArquivoRemocaoDuplicatas c = a;
        c.qtd = 1;
        c.copia = f.copia_c;
        det.arquivos << a << b << c;
        // The time is set ahead of the fixture's removal so that this one is row 0. Its counts are
        // 4 + 2 + 1 = 7.
        registrar_acao_recuperacao_em(QDateTime::currentDateTime().addSecs(5), QStringLiteral("remocao_duplicatas"),
                                      QStringLiteral("Deleted 7"), det.para_json());
        TarvelinApp w(testsupport::opcoes_janela_teste());
        relatorio_de_hoje(w);
        QCOMPARE(*w.pagina_recuperacao()->entradas_rec().at(0).resumo(), QStringLiteral("Deleted 7"));
        w.pagina_recuperacao()->table_rec()->setCurrentCell(0, 0);
        // The hook compares paths as plain text, so the target is resolved to its canonical form
        // first; with a symbolic link in the temporary path the two could otherwise differ.
        const QString alvo = QFileInfo(f.copia_c).canonicalFilePath();
        platform::InjecaoFalhas inj;
        // A result of -1 makes the read fail, and n lets it through whole. The other copy can thus
        // still be read.
        inj.limitar_leitura = [alvo](const QString &p, qint64, qint64 n) -> qint64 { return p == alvo ? -1 : n; };
        platform::set_injecao_falhas_para_testes(inj);
        // Faults are set for the whole process, so they must be taken away on any way out, or the
        // tests that follow would fail as well.
        const auto sem = qScopeGuard([] { platform::set_injecao_falhas_para_testes(std::nullopt); });
        TabelaProcessos processos;
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(Resposta::botao(QStringLiteral("Yes")));
        w.pagina_recuperacao()->_rec_restaurar();
        QCOMPARE(roteiro.pedidos.size(), 2);
        // The 4 messages outside the vault are already left out of the promise: 2 + 1 = 3.
        QVERIFY(roteiro.pedidos.at(0).texto.startsWith(QStringLiteral("I'll return 3 email(s)")));
        const QString texto = roteiro.pedidos.at(1).texto;
        // The copy with 1 message fails only when it is read, after the question. So 3 were
        // promised and 2 came back, and the box must give the real number.
        QVERIFY(texto.startsWith(QStringLiteral("2 email(s) returned!")));
        QVERIFY(texto.contains(QStringLiteral("\n\nThese stored copies could not be used and were left out:\n• ") +
                               QDir::toNativeSeparators(fora) + QStringLiteral(" (outside the deleted-items folder)")));
        QVERIFY(texto.contains(QStringLiteral("\n• ") + QDir::toNativeSeparators(f.copia_c)));
        const QString log = w.log_area()->toPlainText();
        QVERIFY(log.contains(QStringLiteral("↩️ 2 email(s) restored in Local Folders: Recovered_")));
        // The log names the copies left out too, since the box is gone once it is closed.
        QVERIFY(log.contains(QStringLiteral(" -- stored copies left out: ") + QDir::toNativeSeparators(fora)));
        QVERIFY(log.contains(QDir::toNativeSeparators(f.copia_c)));
        const QStringList nomes = rectest::restos(f.local_folders);
        QCOMPARE(nomes.size(), 1);
        // The new folder holds the first copy's two messages and no piece of the one that failed.
        QCOMPARE(rectest::mensagens_de(QDir(f.local_folders).filePath(nomes.at(0))), f.esperadas.mid(0, 2));
    }

    // A removal whose only copy lies outside the vault: the button stays disabled.
    void so_copias_fora_do_cofre_nao_habilitam() {
        FixtureRemocao f;
        DetalhesRemocaoDuplicatas det;
        ArquivoRemocaoDuplicatas a;
        a.file = QStringLiteral("/p/A");
        a.qtd = 1;
        // The text begins with the vault's path but leads out of it through "..", so comparing
        // beginnings is not enough to tell where a copy lies.
        a.copia = f.vault + QStringLiteral("/../outside.mbox");
        // The file is put in place so that the refusal does not come from a missing file.
        QVERIFY(testsupport::write_file(f.tmp.filePath(QStringLiteral("outside.mbox")), "From x\nSubject: s\n\n"));
        det.arquivos << a;
        registrar_acao_recuperacao_em(QDateTime::currentDateTime().addSecs(5), QStringLiteral("remocao_duplicatas"),
                                      QStringLiteral("Deleted 1"), det.para_json());
        TarvelinApp w(testsupport::opcoes_janela_teste());
        relatorio_de_hoje(w);
        w.pagina_recuperacao()->table_rec()->setCurrentCell(0, 0);
        // Makes sure that row 0 is this removal. The fixture's own one can be restored, and the
        // button would be enabled for it.
        QCOMPARE(*w.pagina_recuperacao()->entradas_rec().at(0).resumo(), QStringLiteral("Deleted 1"));
        QVERIFY(!w.pagina_recuperacao()->btn_restaurar_rec()->isEnabled());
        // The row says in advance that it cannot be undone, so the disabled button has an
        // explanation in the same table.
        QCOMPARE(w.pagina_recuperacao()->table_rec()->item(0, 4)->text(),
                 QStringLiteral("⚠️ The saved copy is no longer in the deleted-items folder"));
    }

    // A failing target: the "Error restoring" box, nothing journalled or logged, nothing left in Local Folders.
    void erro_ao_restaurar() {
        FixtureRemocao f;
        TarvelinApp w(testsupport::opcoes_janela_teste());
        relatorio_de_hoje(w);
        w.pagina_recuperacao()->table_rec()->setCurrentCell(0, 0);
        platform::InjecaoFalhas inj;
        // The error comes when the hidden file is flushed to disk, after its text was written.
        // Other files, the journal among them, keep working, so an unchanged journal is the page's
        // decision and not a side effect.
        inj.falhar_sync = [](const QString &c) { return c.endsWith(QStringLiteral(".tivore_tmp")); };
        platform::set_injecao_falhas_para_testes(inj);
        const auto sem = qScopeGuard([] { platform::set_injecao_falhas_para_testes(std::nullopt); });
        TabelaProcessos processos;
        const qsizetype entradas = journal_de_hoje().size();
        const QString log = w.log_area()->toPlainText();
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(Resposta::botao(QStringLiteral("Yes")));
        // The question is answered with Yes, so the second box is the failure and not a refusal.
        w.pagina_recuperacao()->_rec_restaurar();
        QCOMPARE(roteiro.pedidos.size(), 2);
        QCOMPARE(roteiro.pedidos.at(1).titulo, QStringLiteral("Error restoring"));
        QCOMPARE(roteiro.pedidos.at(1).icone, QMessageBox::Critical);
        // The folder's name contains the time of the restore, so the text is compared at its
        // beginning and its end.
        QVERIFY(
            roteiro.pedidos.at(1).texto.startsWith(QStringLiteral("I couldn't restore: the new folder \"Recovered_")));
        QVERIFY(roteiro.pedidos.at(1).texto.endsWith(QStringLiteral("(Input/output error)\n\nNothing was deleted.")));
        QCOMPARE(journal_de_hoje().size(), entradas);
        QCOMPARE(w.log_area()->toPlainText(), log);
        // The half-made hidden file must be gone too; it would be listed here if the failure had
        // left it behind.
        QCOMPARE(rectest::restos(f.local_folders), QStringList());
    }
};

QTEST_MAIN(TstRecoveryTab)
#include "tst_recovery_tab.moc"
