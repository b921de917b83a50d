// The cleanup progress dialog and the protocol through which work on the window's
// thread opens it, reports steps and per-file progress, and receives the cancel.
#include "organiser/ui/aba_organizacao.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using mailstore::LimpezaCancelada;

// Each slot builds its own dialog or AbaOrganizacao, so no state passes between tests. The first
// slots drive ProgressoLimpezaDialog directly; the later ones go through AbaOrganizacao, which
// holds the current dialog and turns its cancelado flag into a LimpezaCancelada exception.
class TstProgressoLimpeza : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dialogo_novo() {
        ProgressoLimpezaDialog dlg(nullptr);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Please wait..."));
        QCOMPARE(dlg.windowModality(), Qt::ApplicationModal);
        QCOMPARE(dlg.minimumWidth(), 620);
        QCOMPARE(dlg.lbl_etapa->text(), QStringLiteral("Starting..."));
        QVERIFY(dlg.lbl_detalhe->text().isEmpty() && dlg.lbl_aviso->text().isEmpty());
        QCOMPARE(dlg.barra->value(), 0);
        QVERIFY(dlg.btn_cancelar->isEnabled());
        QCOMPARE(dlg.btn_cancelar->text(), QStringLiteral("Cancel"));
        QVERIFY(!dlg.cancelado);
    }

    // Qt Test calls the slot without the _data suffix once per row; the value of como picks the
    // branch of the pedir lambda there.
    void esc_e_fechar_nunca_fecham_data() {
        QTest::addColumn<QString>("como");
        QTest::newRow("Esc") << "esc";
        QTest::newRow("title-bar close") << "close";
        QTest::newRow("Cancel button") << "button";
    }
    void esc_e_fechar_nunca_fecham() {
        QFETCH(QString, como);
        ProgressoLimpezaDialog dlg(nullptr, QStringLiteral("Cleaning the profile"));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const auto pedir = [&] {
            if (como == u"esc")
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else if (como == u"close")
                dlg.close();
            else
                dlg.btn_cancelar->click();
        };
        // All three routes must end in the same state: the dialog stays on screen, the flag is set
        // and the button is disabled. A cancel is only a request, so the window remains until the
        // work itself closes it.
        pedir();
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.cancelado);
        QVERIFY(!dlg.btn_cancelar->isEnabled());
        QCOMPARE(dlg.btn_cancelar->text(), QStringLiteral("Canceling..."));
        const QString aviso = "Canceling as soon as the current step finishes. Please wait a few moments...";
        QCOMPARE(dlg.lbl_aviso->text(), aviso);
        // A second request (Esc after Cancel) leaves the same state; the notice stays fixed.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        dlg.close();
        QVERIFY(dlg.isVisible());
        // After a cancel the notice line is frozen, while step, detail and bar still accept
        // updates, because the running step goes on reporting until it ends.
        dlg.definir_aviso(QStringLiteral("Other notice"));
        QCOMPARE(dlg.lbl_aviso->text(), aviso);
        dlg.definir_etapa(QStringLiteral("Step"));
        dlg.definir_detalhe(QStringLiteral("Detail"));
        dlg.definir_percentual(12);
        QCOMPARE(dlg.lbl_etapa->text(), QStringLiteral("Step"));
        QCOMPARE(dlg.lbl_detalhe->text(), QStringLiteral("Detail"));
        QCOMPARE(dlg.barra->value(), 12);
    }

    // The rows fix two rules: values are clamped to 0..100, and fractions are cut, not rounded. So
    // 99.99 gives 99, and the bar shows 100 only when the value really gets there.
    void percentual_data() {
        QTest::addColumn<double>("pct");
        QTest::addColumn<int>("barra");
        QTest::newRow("-3") << -3.0 << 0;
        QTest::newRow("42.9") << 42.9 << 42;
        QTest::newRow("250") << 250.0 << 100;
        QTest::newRow("99.99") << 99.99 << 99;
        QTest::newRow("0") << 0.0 << 0;
    }
    void percentual() {
        QFETCH(double, pct);
        QFETCH(int, barra);
        ProgressoLimpezaDialog dlg(nullptr);
        dlg.definir_percentual(pct);
        QCOMPARE(dlg.barra->value(), barra);
    }

    // The bar expected is (indice - 1 + p / 100) / total * 100, cut to an integer, where p is the
    // percentage ending the text, or 0 without one. For 3 of 8 at 50% this is 2.5 / 8 = 31.25,
    // shown as 31; without a percentage it is 2 / 8 = 25.
    void callback_data() {
        QTest::addColumn<int>("indice");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("barra");
        QTest::newRow("3 of 8 at 50%") << 3 << 8 << "Reading the structure of \"Inbox\"... 50%" << 31;
        QTest::newRow("no percentage: start of the share") << 3 << 8 << "Reading..." << 25;
        // Digits must touch the sign, so "50 %" counts as no percentage; white space after the
        // sign does no harm.
        QTest::newRow("space before the sign") << 3 << 8 << "Reading... 50 %" << 25;
        QTest::newRow("line break after the sign") << 3 << 8 << "Reading... 50%\n" << 31;
        QTest::newRow("blanks after the sign") << 1 << 2 << "x 40%  " << 20;
        QTest::newRow("total 0 counts as 1") << 1 << 0 << "x 40%" << 40;
        QTest::newRow("150% reaches the next share") << 1 << 2 << "x 150%" << 75;
        // (1 + 1.5) / 2 would be 125, which the bar limits to 100.
        QTest::newRow("never beyond 100") << 2 << 2 << "x 150%" << 100;
        QTest::newRow("only the final percentage") << 1 << 1 << "7% of 9%" << 9;
        QTest::newRow("percentage not at the end") << 2 << 4 << "70% done" << 25;
    }
    void callback() {
        QFETCH(int, indice);
        QFETCH(int, total);
        QFETCH(QString, texto);
        QFETCH(int, barra);
        AbaOrganizacao aba;
        // The callback is made while no dialog is open and used again after one opens, so it has
        // to look up the current dialog at each call and not keep the one present at its creation.
        const auto cb = aba._limpeza_callback(indice, total, QStringLiteral("Backup: "));
        cb(texto); // no dialog: nothing happens
        ProgressoLimpezaDialog *dlg = aba._abrir_progresso_limpeza(QStringLiteral("Test"));
        int eventos = 0;
        // Queued after the opening on purpose: opening processes events itself and would already
        // have counted this timer.
        QTimer::singleShot(0, &aba, [&] { ++eventos; });
        cb(texto);
        QCOMPARE(dlg->barra->value(), barra);
        QCOMPARE(dlg->lbl_detalhe->text(), "Backup: " + texto);
        QCOMPARE(eventos, 0); // the callback processes no events
        aba._fechar_progresso_limpeza();
    }

    void etapa_sem_dialogo_nada_faz() {
        AbaOrganizacao aba;
        int eventos = 0;
        QTimer::singleShot(0, &aba, [&] { ++eventos; });
        aba._limpeza_etapa(QStringLiteral("Step"), QString(), 10, QStringLiteral("n"));
        QCOMPARE(eventos, 0);
        // Not even right after a cancelled dialog was closed.
        aba._abrir_progresso_limpeza(QStringLiteral("Test"))->pedir_cancelamento();
        // The timer counted here is the one queued at the top; the step call without a dialog had
        // left it waiting.
        QCOMPARE(eventos, 1); // the opening processed events once
        aba._fechar_progresso_limpeza();
        aba._fechar_progresso_limpeza(); // twice is harmless
        QVERIFY(!aba._limpeza_ativa());
        QTimer::singleShot(0, &aba, [&] { ++eventos; });
        aba._limpeza_etapa(QStringLiteral("Step"));
        QCOMPARE(eventos, 1);
    }

    void etapa_depois_de_cancelar_levanta() {
        AbaOrganizacao aba;
        ProgressoLimpezaDialog *dlg = aba._abrir_progresso_limpeza(QStringLiteral("Checking against the backup"));
        QVERIFY(aba._limpeza_ativa());
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Checking against the backup"));
        QCOMPARE(dlg->parent(), &aba);
        QVERIFY(dlg->isVisible());
        aba._limpeza_etapa(QStringLiteral("Step 1"), QStringLiteral("Detail"), 42.9, QStringLiteral("Notice"));
        QCOMPARE(dlg->barra->value(), 42);
        QCOMPARE(dlg->lbl_aviso->text(), QStringLiteral("Notice"));
        aba._limpeza_etapa(QStringLiteral("Step 2"));
        QVERIFY(dlg->lbl_detalhe->text().isEmpty()); // an omitted detail clears the line
        QCOMPARE(dlg->barra->value(), 42);           // an omitted percentage leaves the bar

        // The click on Cancel is handled during the step call's pass over the events.
        QTimer::singleShot(0, dlg, [dlg] { dlg->btn_cancelar->click(); });
        // A step writes its texts first, then processes events, then looks at the flag. That is
        // why the labels of step 3 are on screen although the call throws.
        QVERIFY_THROWS_EXCEPTION(LimpezaCancelada, aba._limpeza_etapa(QStringLiteral("Step 3"), QStringLiteral("D3")));
        QCOMPARE(dlg->lbl_etapa->text(), QStringLiteral("Step 3"));
        QCOMPARE(dlg->lbl_detalhe->text(), QStringLiteral("D3"));
        // Catching the exception does not clear the request: each further step on the same dialog
        // throws again.
        QVERIFY_THROWS_EXCEPTION(LimpezaCancelada, aba._limpeza_etapa(QStringLiteral("Step 4")));
        aba._fechar_progresso_limpeza();
    }

    void abrir_com_outro_aberto() {
        AbaOrganizacao aba;
        // QPointer becomes null when the dialog is destroyed, so the test can watch the deletion
        // without touching a dangling pointer.
        QPointer<ProgressoLimpezaDialog> primeiro = aba._abrir_progresso_limpeza(QStringLiteral("One"));
        primeiro->pedir_cancelamento();
        // Any non-zero value would do; it makes the reset to 0.0 by the second opening visible.
        // With 0.0 the next pump runs at once.
        aba.definir_ultima_folga_ui(123.0);
        ProgressoLimpezaDialog *segundo = aba._abrir_progresso_limpeza(QStringLiteral("Two"));
        QVERIFY(primeiro && !primeiro->isVisible()); // hidden now, deleted later
        QCOMPARE(aba.ultima_folga_ui(), 0.0);
        QVERIFY(!segundo->cancelado);
        QCOMPARE(aba.limpeza_progresso(), segundo);
        // deleteLater() takes effect only when its event is delivered, and no event loop is
        // running here, so the test delivers that event type by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!primeiro);
        aba._fechar_progresso_limpeza();
        QVERIFY(!aba._limpeza_ativa());
    }
};

QTEST_MAIN(TstProgressoLimpeza)
#include "tst_progresso_limpeza.moc"
