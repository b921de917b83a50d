// The table of found messages as every page builds it: its columns and their first widths,
// its selection, one row per message with long headers cut, and the selected rows.
#include "base/ui/tabela_resultados.h"
#include "viewer/texto_html.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QtTest>

#include <memory>

// Builds tables with criar_tabela, fills them with acrescentar_linha and reads the selection back
// with linhas_selecionadas, checking the state of the real widget after each step. Every test
// makes a fresh table held by a unique_ptr, so no rows or selection carry over from one test to
// the next. The column test runs twice, once with the default FormaTabela and once with changed
// fields; the other two use the default table.
class TstTabelaResultados : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void colunas_e_selecao_data() {
        QTest::addColumn<bool>("padrao");
        QTest::newRow("the pages' table") << true;
        QTest::newRow("a dialog's table") << false;
    }
    void colunas_e_selecao() {
        QFETCH(bool, padrao);
        resultados::FormaTabela forma;
        // The three widths differ from one another, so a mix-up between columns would show. The
        // default row leaves forma untouched, and the width checks below take their expected
        // values from forma in both runs.
        if (!padrao) {
            forma.largura_de = 120;
            forma.largura_para = 130;
            forma.largura_data = 140;
            forma.altura_minima = 0;
            forma.somente_leitura = true;
            forma.selecao_estendida = false;
        }
        std::unique_ptr<QTableWidget> t(resultados::criar_tabela(forma));
        QCOMPARE(t->columnCount(), 4);
        QCOMPARE(t->rowCount(), 0);
        QStringList titulos;
        for (int c = 0; c < 4; ++c)
            titulos << t->horizontalHeaderItem(c)->text();
        QCOMPARE(titulos, QStringList({"Subject", "From", "To", "Date and Time"}));
        QCOMPARE(t->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        for (int c = 1; c <= 3; ++c)
            QCOMPARE(t->horizontalHeader()->sectionResizeMode(c), QHeaderView::Interactive);
        QCOMPARE(t->columnWidth(1), forma.largura_de);
        QCOMPARE(t->columnWidth(2), forma.largura_para);
        QCOMPARE(t->columnWidth(3), forma.largura_data);
        // Comparing against padrao checks both directions: the default table must be at least 170
        // high, and the one built with altura_minima 0 must stay below that.
        QCOMPARE(t->minimumHeight() >= 170, padrao);
        QCOMPARE(t->editTriggers() == QAbstractItemView::NoEditTriggers, !padrao);
        QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(t->selectionMode(), padrao ? QAbstractItemView::ExtendedSelection : QTableWidget().selectionMode());
        QVERIFY(!t->isSortingEnabled());
    }

    // Rows go at the end; the attachment's mark and tooltip only where the message has one, and
    // the tooltip only where the page gives one.
    void linhas() {
        std::unique_ptr<QTableWidget> t(resultados::criar_tabela());
        const QString dica = QStringLiteral("This email has at least one real attachment.");
        // Five characters over the limit forces the cut. The expected text is the first
        // LIMITE_CABECALHO_EXIBIDO characters plus an ellipsis, so it ends up one character longer
        // than the limit.
        const QString enorme = QStringLiteral("x").repeated(viewer::LIMITE_CABECALHO_EXIBIDO + 5);
        resultados::acrescentar_linha(t.get(), {"First", "ana@example.org", "bob@example.net", "Mon, 01 Jan 2024"},
                                      dica);
        resultados::acrescentar_linha(t.get(), {enorme, enorme, "", "", true}, dica);
        resultados::acrescentar_linha(t.get(), {"Third", "", "", "", true});
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(t->item(0, 0)->text(), "First");
        QCOMPARE(t->item(0, 0)->toolTip(), QString());
        QCOMPARE(t->item(0, 1)->text(), "ana@example.org");
        QCOMPARE(t->item(0, 2)->text(), "bob@example.net");
        QCOMPARE(t->item(0, 3)->text(), "Mon, 01 Jan 2024");
        const QString cortado = enorme.left(viewer::LIMITE_CABECALHO_EXIBIDO) + QChar(0x2026);
        // The mark is put in front after the cut, so it takes nothing from the characters left to
        // the subject.
        QCOMPARE(t->item(1, 0)->text(), QStringLiteral("📎 ") + cortado);
        QCOMPARE(t->item(1, 0)->toolTip(), dica);
        QCOMPARE(t->item(1, 1)->text(), cortado);
        QCOMPARE(t->item(1, 2)->text(), QString());
        QCOMPARE(t->item(2, 0)->text(), QStringLiteral("📎 Third"));
        QCOMPARE(t->item(2, 0)->toolTip(), QString());
    }

    void linhas_selecionadas() {
        std::unique_ptr<QTableWidget> t(resultados::criar_tabela());
        QCOMPARE(resultados::linhas_selecionadas(t.get()), QList<int>());
        QCOMPARE(resultados::linhas_selecionadas(nullptr), QList<int>());
        for (int i = 0; i < 5; ++i)
            resultados::acrescentar_linha(t.get(), {QString::number(i), "", "", ""});
        // Selecting through the model takes one cell and keeps what was selected before. Row 3
        // comes first and is hit again in column 0 below, so the result {1, 3} needs the rows both
        // sorted and free of duplicates.
        for (int linha : {3, 1})
            t->selectionModel()->select(t->model()->index(linha, 2), QItemSelectionModel::Select);
        t->selectionModel()->select(t->model()->index(3, 0), QItemSelectionModel::Select);
        QCOMPARE(resultados::linhas_selecionadas(t.get()), QList<int>({1, 3}));
    }
};

QTEST_MAIN(TstTabelaResultados)
#include "tst_tabela_resultados.moc"
