// The process-wide busy flag of the mail store.
#include "mailstore/armazem_ocupado.h"

#include <QtTest>

using namespace mailstore;

// Checks that overlapping guards share one busy state: it holds while a guard lives, and the
// activity reported is that of the oldest guard still alive.
class TstArmazemOcupado : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void guarda_aninhada();
};

void TstArmazemOcupado::guarda_aninhada() {
    QVERIFY(!armazem_ocupado());
    {
        GuardaArmazemOcupado a(QStringLiteral("first"));
        QCOMPARE(atividade_armazem_ocupado(), std::optional<QString>(QStringLiteral("first")));
        {
            GuardaArmazemOcupado b(QStringLiteral("second"));
            QCOMPARE(*atividade_armazem_ocupado(), QStringLiteral("first"));
        }
        QVERIFY(armazem_ocupado());
    }
    QVERIFY(!armazem_ocupado());
    // Heap guards, because scoped ones can only end in reverse order of creation; here the first
    // holder must go while the second still lives.
    auto *x = new GuardaArmazemOcupado(QStringLiteral("x"));
    auto *y = new GuardaArmazemOcupado(QStringLiteral("y"));
    delete x; // released out of order: the remaining holder speaks
    QCOMPARE(*atividade_armazem_ocupado(), QStringLiteral("y"));
    delete y;
    QVERIFY(!armazem_ocupado());
}

QTEST_GUILESS_MAIN(TstArmazemOcupado)
#include "tst_armazem_ocupado.moc"
