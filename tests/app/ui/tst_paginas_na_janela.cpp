// Every page fits the window at its own size: tall pages scroll instead of pushing
// the log area out of the window. With TIVORE_CAPTURAS set, a picture of each page
// is written there for a person to look at (run under a real display server).
#include "app/ui/area_log.h"
#include "mailstore/journal.h"
#include "support/janela_teste.h"
#include "support/test_env.h"

#include <QDateEdit>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

class TstPaginasNaJanela : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void relatorio_da_recuperacao();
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
        auto olhar = [&](const QString &nome) {
            QApplication::processEvents();
            QTest::qWait(50);
            const int altura = w.centralWidget()->height();
            if (!destino.isEmpty())
                w.grab().save(
                    QDir(destino).filePath(QStringLiteral("%1_%2.png").arg(++n, 2, 10, QChar(u'0')).arg(nome)));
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

void TstPaginasNaJanela::relatorio_da_recuperacao() {
    const QString destino = qEnvironmentVariable("TIVORE_CAPTURAS");
    if (destino.isEmpty())
        QSKIP("TIVORE_CAPTURAS names no folder for the pictures");
    QDir().mkpath(destino);
    QTemporaryDir tmp;
    testsupport::isolar_cofre_e_appdata(tmp.path());
    qputenv("TIVORE_DRIVE_ROOTS", tmp.filePath(QStringLiteral("drives")).toUtf8());
    registrar_acao_recuperacao(QStringLiteral("backup"),
                               QStringLiteral("Active profile backup completed in /media/someone/Backups/"
                                              "Backup_Thunderbird_2026-12-27_with_a_long_name"));
    registrar_acao_recuperacao(QStringLiteral("transferencia_organizada"),
                               QStringLiteral("Moved 1,234 email(s) into Received messages / Home mail / 2024 and "
                                              "Local Folders / Unidentified"));
    TarvelinApp w(testsupport::opcoes_janela_teste());
    w.resize(1320, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.tabs->setCurrentWidget(w.subtabs_extras);
    w.subtabs_extras->setCurrentIndex(w.indice_subaba_recuperacao);
    w.date_rec_ini->setDate(QDate::currentDate());
    w.date_rec_fim->setDate(QDate::currentDate());
    w._rec_mostrar_relatorio();
    QTest::qWait(200);
    QVERIFY(w.grab().save(QDir(destino).filePath(QStringLiteral("recovery_report.png"))));
    w.resize(1000, 900);
    QTest::qWait(200);
    QVERIFY(w.grab().save(QDir(destino).filePath(QStringLiteral("recovery_report_narrow.png"))));
}

QTEST_MAIN(TstPaginasNaJanela)
#include "tst_paginas_na_janela.moc"
