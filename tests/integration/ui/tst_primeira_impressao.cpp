// What a user meets first: the welcome dialog answered with the keyboard.
#include "app/ui/boas_vindas.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TstPrimeiraImpressao : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Enter on the welcome dialog is its OK ("OK, I opened Thunderbird a moment ago."), not the
    // help about switching profiles that comes first on the page.
    void enter_no_boas_vindas_confirma() {
        WelcomeDialog dlg;
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        bool ajuda_aberta = false;
        // Should the help open, close it so the test goes on.
        QTimer vigia;
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            QWidget *m = QApplication::activeModalWidget();
            if (m && m != &dlg) {
                ajuda_aberta = true;
                if (auto *d = qobject_cast<QDialog *>(m))
                    d->accept();
                else
                    m->close();
            }
        });
        vigia.start(50);
        QTest::keyClick(&dlg, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(ajuda_aberta || !dlg.isVisible(), 5000);
        vigia.stop();
        QVERIFY(!ajuda_aberta);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        if (dlg.isVisible())
            dlg.accept(); // leaves the dialog without ending the test program
    }
};

QTEST_MAIN(TstPrimeiraImpressao)
#include "tst_primeira_impressao.moc"
