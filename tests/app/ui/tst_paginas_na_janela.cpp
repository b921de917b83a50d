// Every page fits the window at its own size: tall pages scroll instead of pushing
// the log area out of the window. With TIVORE_CAPTURAS set, a picture of each page
// is written there for a person to look at (run under a real display server).
#include "analysis/ui/pagina_dashboard.h"
#include "analysis/ui/pagina_duplicatas.h"
#include "app/ui/boas_vindas.h"
#include "backup/ui/pagina_abrir_backup.h"
#include "backup/ui/pagina_backup.h"
#include "backup/ui/pagina_importacao.h"
#include "base/ui/area_log.h"
#include "base/ui/cabe_na_tela.h"
#include "export/ui/pagina_exportar.h"
#include "mailstore/journal.h"
#include "recovery/ui/pagina_recuperacao.h"
#include "schedule/ui/pagina_agendamento.h"
#include "search/ui/pagina_busca.h"
#include "slimming/ui/pagina_reduzir.h"
#include "support/janela_teste.h"
#include "support/test_env.h"
#include "vanished/ui/pagina_sumiu.h"

#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The scroll area a page sits in, when it has one.
QScrollArea *rolagem_de(QWidget *w) {
    // The walk starts at `w` itself and the nearest match wins. Tables and lists derive from
    // QAbstractScrollArea, not QScrollArea, so the viewport of a results table leads to the scroll
    // area around its page and not to the table.
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *r = qobject_cast<QScrollArea *>(p))
            return r;
    return nullptr;
}

// How much of `w` (in pixels of height) shows without scrolling the page, inside the window.
int altura_visivel(QWidget *w, QWidget *janela) {
    // A hidden widget can keep an old geometry, so it counts as zero before any rectangle is read.
    if (!w->isVisible())
        return 0;
    // mapTo needs `janela` to be an ancestor of `w`; from here on every rectangle is in the
    // window's coordinates.
    QRect r(w->mapTo(janela, QPoint(0, 0)), w->size());
    // The part scrolled out of sight is cut off first. With a viewport ending at y 500, a button
    // 40 high at y 480 keeps 20 pixels.
    if (QScrollArea *rol = rolagem_de(w)) {
        QWidget *vp = rol->viewport();
        r = r.intersected(QRect(vp->mapTo(janela, QPoint(0, 0)), vp->size()));
    }
    // Rectangles that do not meet intersect to an empty one, whose height is 0.
    return r.intersected(janela->rect()).height();
}

bool inteiro_visivel(QWidget *w, QWidget *janela) {
    // The visibility check is needed beside the height: a hidden widget of height 0 would
    // otherwise pass as 0 >= 0.
    return w->isVisible() && altura_visivel(w, janela) >= w->height();
}

// Every tab of the bar shows whole, without the scroll arrows.
QString abas_escondidas(QTabWidget *t) {
    // Returns the texts of the tabs that stick out, joined by commas. Callers compare it with an
    // empty string, so a failure prints which tabs are hidden.
    QStringList fora;
    QTabBar *barra = t->tabBar();
    for (int i = 0; i < t->count(); ++i)
        if (!barra->rect().contains(barra->tabRect(i)))
            fora << t->tabText(i);
    return fora.join(QStringLiteral(", "));
}

} // namespace

// Each test builds its own window or dialogs, and the slots ending in `_data` supply the screen
// and window sizes, one run per row. The window tests isolate the settings first, then build the
// window, because the environment has to be in place when it is constructed.
class TstPaginasNaJanela : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void relatorio_da_recuperacao();

    // A dialog or box taller or wider than the screen's free area is shrunk into it, and what no
    // longer shows scrolls into view; one that fits stays as it is.
    void dialogos_cabem_na_tela_data() {
        // Both rows leave 740 pixels of height. The second also starts at y 28, so its area ends
        // at 768 and its origin is not the screen's corner.
        QTest::addColumn<QRect>("livre");
        QTest::newRow("1366x768 with a panel") << QRect(0, 0, 1366, 740);
        QTest::newRow("1024x768 with a panel") << QRect(0, 28, 1024, 740);
    }
    void dialogos_cabem_na_tela() {
        QFETCH(QRect, livre);
        // Added to the dialog's own height in the checks below, which also allow 10 pixels of
        // slack: with 740 free, the content may be at most 710 high.
        const int altura_titulo = 40;
        {
            WelcomeDialog d;
            // Guards the premise: 800 is more than the 740 available. If the dialog's normal size
            // dropped below the free height, the shrinking checks would prove nothing.
            QCOMPARE(d.size(), QSize(540, 800));
            QVERIFY(cabe_na_tela::ajustar(&d, livre));
            QVERIFY(d.height() + altura_titulo <= livre.height() + 10);
            QVERIFY(d.width() <= livre.width());
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            auto *rolagem = d.findChild<QScrollArea *>(QStringLiteral("rolagem_cabe_na_tela"));
            QVERIFY(rolagem);
            auto *ok = d.findChild<QPushButton *>(QStringLiteral("btnOkBoasVindas"));
            QVERIFY(ok);
            // The answer stays below the part that scrolls, in sight without scrolling.
            QApplication::processEvents();
            QVERIFY(!rolagem->widget()->isAncestorOf(ok));
            QVERIFY(d.rect().contains(QRect(ok->mapTo(&d, QPoint(0, 0)), ok->size())));
            d.hide();
        }
        {
            // With 120 lines, anything over about 6 pixels a line already exceeds 740, so the box
            // is too tall with any usual font.
            QMessageBox caixa(QMessageBox::Information, QStringLiteral("Long"),
                              QStringList(120, QStringLiteral("A line of a very long report.")).join(u'\n'),
                              QMessageBox::Ok);
            // QMessageBox works out its size when it is shown, so it is shown before being fitted.
            // This also covers fitting a window that is already on screen, unlike the dialog
            // above.
            caixa.show();
            QVERIFY(cabe_na_tela::ajustar(&caixa, livre));
            QVERIFY(caixa.height() + altura_titulo <= livre.height() + 10);
            QVERIFY(caixa.findChild<QScrollArea *>(QStringLiteral("rolagem_cabe_na_tela")));
            QApplication::processEvents();
            // isVisibleTo tells that the button is not hidden within the box; it does not measure
            // its position.
            QVERIFY(caixa.button(QMessageBox::Ok)->isVisibleTo(&caixa));
            caixa.hide();
        }
        {
            QDialog pequeno;
            auto *l = new QVBoxLayout(&pequeno);
            l->addWidget(new QPushButton(QStringLiteral("OK")));
            pequeno.resize(420, 190);
            // A false result means nothing was changed. The size and the absence of any scroll
            // area confirm that no wrapping took place.
            QVERIFY(!cabe_na_tela::ajustar(&pequeno, livre));
            QCOMPARE(pequeno.size(), QSize(420, 190));
            QVERIFY(!pequeno.findChild<QScrollArea *>());
        }
    }

    // Installed with the window: a dialog shown on a smaller screen fits it at once.
    void dialogo_mostrado_cabe_na_tela() {
        // Nothing in this test calls `ajustar`: building the window puts the fitting in place, so
        // `w` has to exist before `d` is shown, though it is never shown itself.
        TarvelinApp w(testsupport::opcoes_janela_teste());
        const QRect livre = QGuiApplication::primaryScreen()->availableGeometry();
        QDialog d;
        auto *l = new QVBoxLayout(&d);
        auto *alto = new QWidget;
        // The minimum height exceeds the screen by 300, for example 1040 on a free height of 740.
        // The layout alone could not make the dialog smaller than that; only moving the content
        // into a scroll area can.
        alto->setMinimumSize(300, livre.height() + 300);
        l->addWidget(alto);
        l->addWidget(new QPushButton(QStringLiteral("OK")));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY2(d.height() < livre.height(), qPrintable(QString::number(d.height())));
        QVERIFY(d.findChild<QScrollArea *>(QStringLiteral("rolagem_cabe_na_tela")));
    }

    // On a laptop screen every tab is reachable, each page shows its main action and (where it has
    // them) ten result rows without scrolling the page, and the log gives way.
    void paginas_cabem_data() {
        QTest::addColumn<QSize>("tamanho");
        QTest::newRow("1320x900") << QSize(1320, 900);
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1024x768") << QSize(1024, 768);
    }
    void paginas_cabem() {
        QFETCH(QSize, tamanho);
        QTemporaryDir tmp;
        // Isolation and the variable below come before the window is built. `tmp` is declared
        // before `w`, so the folder is removed only after the window is destroyed.
        testsupport::isolar_cofre_e_appdata(tmp.path());
        qputenv("TIVORE_DRIVE_ROOTS", tmp.filePath(QStringLiteral("drives")).toUtf8());
        const QString destino = qEnvironmentVariable("TIVORE_CAPTURAS");
        if (!destino.isEmpty())
            QDir().mkpath(destino);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.resize(tamanho);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The later checks measure against this size, so a window forced to another one by its
        // contents or the display must fail here first.
        QCOMPARE(w.size(), tamanho);
        // The current size alone does not show that the contents can shrink this far; the minimum
        // hint does. On failure the message gives the hint as width x height.
        QVERIFY2(
            w.minimumSizeHint().width() <= tamanho.width() && w.minimumSizeHint().height() <= tamanho.height(),
            qPrintable(QStringLiteral("%1x%2").arg(w.minimumSizeHint().width()).arg(w.minimumSizeHint().height())));
        QCOMPARE(abas_escondidas(w.tabs()), QString());

        // Each page: its main action, and the table whose rows it shows.
        struct Pagina {
            // A null `acao` or `resultados` skips that check for the page. `linhas` is the number
            // of rows that must show at once.
            QWidget *pagina;
            QWidget *acao;
            QAbstractItemView *resultados;
            int linhas = 10;
        };
        // The pointers belong to the window and stay valid while `w` lives. Pages are listed once
        // and picked by visibility in `olhar`, so the order here need not follow the tabs.
        const QList<Pagina> paginas = {
            {w.pagina_backup(), w.pagina_backup()->btn_start_backup(), nullptr},
            {w.pagina_importacao(), w.pagina_importacao()->btn_start_import(), nullptr},
            {w.pagina_busca(), w.pagina_busca()->btn_start_email_search(), w.pagina_busca()->table_emails()},
            {w.pagina_agendamento(), w.pagina_agendamento()->btn_ativar_agendamento(), nullptr},
            {w.pagina_duplicatas(), w.pagina_duplicatas()->btn_procurar_duplicatas(),
             w.pagina_duplicatas()->table_duplicatas()},
            {w.pagina_dashboard(), w.pagina_dashboard()->btn_analisar_dashboard(),
             w.pagina_dashboard()->table_dashboard()},
            {w.pagina_exportar(), w.pagina_exportar()->btn_exportar_csv(), nullptr},
            {w.pagina_recuperacao(), w.pagina_recuperacao()->btn_relatorio_rec(), w.pagina_recuperacao()->table_rec()},
            {w.pagina_sumiu(), w.pagina_sumiu()->sumiu_btn_pesquisar(), w.pagina_sumiu()->sumiu_table_emails()},
            {w.pagina_reduzir(), w.pagina_reduzir()->btn_iniciar_reducao(), nullptr},
            {w.pagina_abrir_backup(), nullptr, w.pagina_abrir_backup()->lista_abrir_backup()},
        };
        // Counts pictures only, so file names sort in the order the tabs are visited, as in
        // 1320x900_01_ followed by the tab's name.
        int n = 0;
        // Checks whichever page is current. A failing QVERIFY2 returns from this lambda only, so
        // the loop below still visits the remaining tabs and reports their failures too.
        auto olhar = [&](const QString &nome) {
            QApplication::processEvents();
            // Leaves time for layout work that timers or posted events finish after the tab
            // change, before anything is grabbed or measured.
            QTest::qWait(50);
            if (!destino.isEmpty())
                w.grab().save(QDir(destino).filePath(QStringLiteral("%1x%2_%3_%4.png")
                                                         .arg(tamanho.width())
                                                         .arg(tamanho.height())
                                                         .arg(++n, 2, 10, QChar(u'0'))
                                                         .arg(nome)));
            const int altura = w.centralWidget()->height();
            // The log is hidden on the Recovery sub-tab; elsewhere it keeps some room inside the window.
            if (w.log_area()->isVisible()) {
                QVERIFY2(w.log_area()->height() >= 60, qPrintable(nome));
                // The mapped point lies one pixel below the log's last row, so equality still
                // fits: a log at y 700 and 60 high in a central widget of 760 gives 760 <= 760.
                QVERIFY2(w.log_area()->mapTo(w.centralWidget(), QPoint(0, w.log_area()->height())).y() <= altura,
                         qPrintable(nome));
            }
            QVERIFY2(inteiro_visivel(w.btn_stop(), &w), qPrintable(nome));
            for (const Pagina &p : paginas) {
                // Pages on tabs that are not current are not visible, which leaves the page being
                // looked at.
                if (!p.pagina->isVisible())
                    continue;
                if (p.acao)
                    QVERIFY2(inteiro_visivel(p.acao, &w), qPrintable(nome + QStringLiteral(": main action")));
                if (p.resultados) {
                    // Height of one row: the view's own hint if it is positive, as it may not be
                    // in an empty table; otherwise the default row height of a table, or the font
                    // height plus 4 for a list.
                    const int linha =
                        p.resultados->sizeHintForRow(0) > 0
                            ? p.resultados->sizeHintForRow(0)
                            : (qobject_cast<QTableView *>(p.resultados)
                                   ? qobject_cast<QTableView *>(p.resultados)->verticalHeader()->defaultSectionSize()
                                   : p.resultados->fontMetrics().height() + 4);
                    // The viewport is measured, not the whole view, so column headers and scroll
                    // bars do not count as rows. With rows of 30 pixels, ten of them need 300.
                    const int visivel = altura_visivel(p.resultados->viewport(), &w);
                    QVERIFY2(visivel >= p.linhas * linha,
                             qPrintable(nome + QStringLiteral(": %1 px of rows of %2").arg(visivel).arg(linha)));
                }
            }
        };
        for (int i = 0; i < w.tabs()->count(); ++i) {
            w.tabs()->setCurrentIndex(i);
            // This tab holds a second tab widget, so each of its sub-tabs is opened and checked in
            // turn. Its bar is measured only after it became current and events ran, once it has
            // its real geometry.
            if (w.tabs()->widget(i) == w.subtabs_extras()) {
                QApplication::processEvents();
                QCOMPARE(abas_escondidas(w.subtabs_extras()), QString());
                for (int j = 0; j < w.subtabs_extras()->count(); ++j) {
                    w.subtabs_extras()->setCurrentIndex(j);
                    // Drops everything up to the first space of the tab text, so "A Two words"
                    // gives "Two words".
                    olhar(w.subtabs_extras()->tabText(j).section(u' ', 1));
                }
            } else {
                olhar(w.tabs()->tabText(i).section(u' ', 1));
            }
        }
    }
};

// Takes two pictures of the recovery report for a person to judge; the test itself checks only
// that they were saved.
void TstPaginasNaJanela::relatorio_da_recuperacao() {
    const QString destino = qEnvironmentVariable("TIVORE_CAPTURAS");
    if (destino.isEmpty())
        QSKIP("TIVORE_CAPTURAS names no folder for the pictures");
    QDir().mkpath(destino);
    QTemporaryDir tmp;
    testsupport::isolar_cofre_e_appdata(tmp.path());
    qputenv("TIVORE_DRIVE_ROOTS", tmp.filePath(QStringLiteral("drives")).toUtf8());
    // Both entries are recorded after the isolation and before the window is built. Their long
    // texts give the report something to fit in the wide and the narrow picture.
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
    // The outer tab has to be current as well as the sub-tab, or the grab would show another page.
    w.tabs()->setCurrentWidget(w.subtabs_extras());
    w.subtabs_extras()->setCurrentIndex(w.indice_subaba_recuperacao());
    // Both ends of the range are set to today so that it covers the entries recorded just above.
    w.pagina_recuperacao()->date_rec_ini()->setDate(QDate::currentDate());
    w.pagina_recuperacao()->date_rec_fim()->setDate(QDate::currentDate());
    w.pagina_recuperacao()->_rec_mostrar_relatorio();
    QTest::qWait(200);
    QVERIFY(w.grab().save(QDir(destino).filePath(QStringLiteral("recovery_report.png"))));
    // Same report, 320 pixels narrower; the wait lets the layout settle before the second grab.
    w.resize(1000, 900);
    QTest::qWait(200);
    QVERIFY(w.grab().save(QDir(destino).filePath(QStringLiteral("recovery_report_narrow.png"))));
}

// Widgets need a QApplication, which this main creates. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstPaginasNaJanela)
#include "tst_paginas_na_janela.moc"
