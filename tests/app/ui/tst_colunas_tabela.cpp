// Table columns sized to their content where it fits, the room shared where it
// does not, and a cut text shown whole in a tooltip.
#include "base/ui/colunas_tabela.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTableWidget>
#include <QToolTip>
#include <QtTest>

class TstColunasTabela : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void repartir_data() {
        QTest::addColumn<QList<int>>("necessario");
        QTest::addColumn<int>("espaco");
        QTest::addColumn<QList<int>>("larguras");
        QTest::newRow("all fit") << QList<int>{100, 200, 50} << 400 << QList<int>{100, 200, 50};
        QTest::newRow("exactly") << QList<int>{100, 300} << 400 << QList<int>{100, 300};
        QTest::newRow("narrow keep theirs, wide share the rest")
            << QList<int>{50, 100, 400, 600} << 700 << QList<int>{50, 100, 275, 275};
        QTest::newRow("one wide column takes what is left") << QList<int>{80, 900} << 500 << QList<int>{80, 420};
        QTest::newRow("no room: the minimum") << QList<int>{300, 300} << 50 << QList<int>{60, 60};
        QTest::newRow("below the minimum keeps its need") << QList<int>{30, 300} << 50 << QList<int>{30, 60};
        QTest::newRow("none") << QList<int>{} << 100 << QList<int>{};
    }
    void repartir() {
        QFETCH(QList<int>, necessario);
        QFETCH(int, espaco);
        QFETCH(QList<int>, larguras);
        QCOMPARE(colunas::repartir(necessario, espaco), larguras);
    }

    // The Recovery report's layout: contents-sized date and count, two interactive texts, a stretching last column.
    void tabela_segue_o_conteudo() {
        QTableWidget t(0, 5);
        t.setHorizontalHeaderLabels({"Date and time", "What happened", "Qty", "Where it went", "Can it be undone?"});
        QHeaderView *h = t.horizontalHeader();
        h->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        h->setSectionResizeMode(1, QHeaderView::Interactive);
        h->setSectionResizeMode(2, QHeaderView::ResizeToContents);
        h->setSectionResizeMode(3, QHeaderView::Interactive);
        h->setSectionResizeMode(4, QHeaderView::Stretch);
        t.setColumnWidth(1, 250);
        t.setColumnWidth(3, 230);
        colunas::ajustar_ao_conteudo(&t);
        const QString longo = QStringLiteral("Deleted 12 duplicate email(s) from pop.example.com / Inbox and its "
                                             "archive folders of last year");
        const QString onde = QStringLiteral("Safety vault: /home/someone/Thunderbird_excluidos/2026-12-27");
        t.insertRow(0);
        const QStringList textos{"27/12/2026 10:00:00", longo, "12", onde, "Yes"};
        for (int c = 0; c < 5; ++c)
            t.setItem(0, c, new QTableWidgetItem(textos[c]));
        t.resize(1800, 300);
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        const QFontMetrics fm(t.font());
        QTRY_VERIFY(t.columnWidth(1) >= fm.horizontalAdvance(longo));
        QVERIFY(t.columnWidth(3) >= fm.horizontalAdvance(onde));
        QVERIFY(!ajuda_em(t, 0, 1)); // nothing cut: no tooltip of ours

        // Too narrow for both: they share the room, the cut texts show whole on hover.
        t.resize(700, 300);
        QTRY_VERIFY(t.columnWidth(1) < fm.horizontalAdvance(longo));
        QVERIFY(t.columnWidth(1) > 60);
        QCOMPARE(ajuda_em(t, 0, 1).value_or(QString()), longo);
        // A cell's own tooltip stays its own.
        t.item(0, 3)->setToolTip(QStringLiteral("own"));
        QCOMPARE(ajuda_em(t, 0, 3).value_or(QString()), QStringLiteral("own"));
    }

private:
    // The tooltip a hover on the cell shows, none when it shows none.
    static std::optional<QString> ajuda_em(QTableWidget &t, int r, int c) {
        QToolTip::hideText(); // hides after a moment
        (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000);
        const QPoint p = t.visualRect(t.model()->index(r, c)).center();
        QHelpEvent e(QEvent::ToolTip, p, t.viewport()->mapToGlobal(p));
        QApplication::sendEvent(t.viewport(), &e);
        if (!QToolTip::isVisible())
            return std::nullopt;
        return QToolTip::text();
    }
};

QTEST_MAIN(TstColunasTabela)
#include "tst_colunas_tabela.moc"
