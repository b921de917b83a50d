// Every page fits the window at its own size: tall pages scroll instead of pushing
// the log area out of the window. With TIVORE_CAPTURAS set, a picture of each page
// is written there for a person to look at (run under a real display server).
#include "app/ui/area_log.h"
#include "support/janela_teste.h"
#include "support/test_env.h"

#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

class TstPaginasNaJanela : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paginas_cabem() {
        QTemporaryDir tmp;
        testsupport::isolar_cofre_e_appdata(tmp.path());
        qputenv("TIVORE_DRIVE_ROOTS", tmp.filePath(QStringLiteral("drives")).toUtf8());
        const QString destino = qEnvironmentVariable("TIVORE_CAPTURAS");
        if (!destino.isEmpty())
            QDir().mkpath(destino);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.resize(1320, 900);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        int n = 0;
        auto olhar = [&](const QString& nome) {
            QApplication::processEvents();
            QTest::qWait(50);
            const int altura = w.centralWidget()->height();
            if (!destino.isEmpty())
                w.grab().save(QDir(destino).filePath(QStringLiteral("%1_%2.png").arg(++n, 2, 10, QChar(u'0')).arg(nome)));
            QVERIFY2(w.minimumSizeHint().height() <= 900, qPrintable(nome));
            // The log is hidden on the Recovery sub-tab; elsewhere it keeps its room inside the window.
            if (w.log_area->isVisible()) {
                QVERIFY2(w.log_area->height() >= 150, qPrintable(nome));
                QVERIFY2(w.log_area->mapTo(w.centralWidget(), QPoint(0, w.log_area->height())).y() <= altura,
                         qPrintable(nome));
            }
        };
        for (int i = 0; i < w.tabs->count(); ++i) {
            w.tabs->setCurrentIndex(i);
            if (w.tabs->widget(i) == w.subtabs_extras) {
                for (int j = 0; j < w.subtabs_extras->count(); ++j) {
                    w.subtabs_extras->setCurrentIndex(j);
                    olhar(w.subtabs_extras->tabText(j).section(u' ', 1));
                }
            } else {
                olhar(w.tabs->tabText(i).section(u' ', 1));
            }
        }
    }
};

QTEST_MAIN(TstPaginasNaJanela)
#include "tst_paginas_na_janela.moc"
