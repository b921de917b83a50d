// The main window as the program shows it (its own font and style): on a laptop's screen it never grows
// past the screen, whatever page was shown, and each page keeps in sight what it points to; where there
// is room, each page keeps the sizes its design gives it. Run offscreen and under a real X server.
#include "analysis/ui/pagina_dashboard.h"
#include "app/ui/inicio.h"
#include "app/ui/tarvelin_app.h"
#include "base/ui/area_log.h"
#include "base/ui/texto_rolavel.h"
#include "profiles/found_profile.h"
#include "recovery/ui/pagina_recuperacao.h"
#include "search/ui/pagina_busca.h"
#include "support/janela_teste.h"
#include "support/visivel_na_janela.h"
#include "vanished/ui/pagina_sumiu.h"

#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <functional>

using testsupport::abas_cortadas;
using testsupport::inteiro_visivel;
using testsupport::parte_visivel;

namespace {

// Every tab and sub-tab in turn, `olhar` called with its name once it is in front.
void cada_pagina(TarvelinApp &w, const std::function<void(const QString &)> &olhar) {
    for (int i = 0; i < w.tabs()->count(); ++i) {
        w.tabs()->setCurrentIndex(i);
        if (w.tabs()->widget(i) != w.subtabs_extras()) {
            QApplication::processEvents();
            olhar(w.tabs()->tabText(i));
            continue;
        }
        for (int j = 0; j < w.subtabs_extras()->count(); ++j) {
            w.subtabs_extras()->setCurrentIndex(j);
            QApplication::processEvents();
            olhar(w.subtabs_extras()->tabText(j));
        }
    }
}

// The page in front: the sub-tab's when Extra Features is.
QWidget *pagina_na_frente(TarvelinApp &w) {
    QWidget *atual = w.tabs()->currentWidget();
    return atual == w.subtabs_extras() ? w.subtabs_extras()->currentWidget() : atual;
}

// With TIVORE_CAPTURAS naming a folder, a picture of the window for a person to look at.
void capturar(TarvelinApp &w, const QString &nome) {
    const QString pasta = qEnvironmentVariable("TIVORE_CAPTURAS");
    if (pasta.isEmpty())
        return;
    QDir().mkpath(pasta);
    const QString linha = QString::fromLatin1(QTest::currentDataTag());
    w.grab().save(QDir(pasta).filePath(
        QStringLiteral("%1_%2_%3.png")
            .arg(QString::fromLatin1(QTest::currentTestFunction()), linha, nome.section(u' ', 1))));
}

void mostrar(TarvelinApp &w, const QSize &tamanho) {
    w.resize(tamanho);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
}

} // namespace

class TstJanelaNaTela : public QObject {
    Q_OBJECT
    QTemporaryDir _tmp;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_tmp.isValid());
        testsupport::isolar_cofre_e_appdata(_tmp.path());
        qputenv("TIVORE_DRIVE_ROOTS", _tmp.filePath(QStringLiteral("drives")).toUtf8());
        aplicar_aparencia(*qApp); // the program's font and style: the sizes a user sees
    }

    // Showing any page never widens the window: its right edge, the footer and STOP OPERATION stay in it.
    // "the screen": the window as the program opens it on the screen it runs on.
    void nunca_passa_da_tela_data() {
        QTest::addColumn<QSize>("tamanho");
        QTest::newRow("1024x768") << QSize(1024, 740);
        QTest::newRow("1366x768") << QSize(1366, 740);
        QTest::newRow("991x800") << QSize(991, 800);
        QTest::newRow("the screen") << QSize();
    }
    void nunca_passa_da_tela() {
        QFETCH(QSize, tamanho);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        const QRect livre = w.screen()->availableGeometry();
        if (tamanho.isEmpty()) {
            if (livre.width() < 1024)
                QSKIP("a laptop's screen is at least 1024 pixels wide");
            tamanho = w.size();
            QVERIFY2(livre.contains(w.frameGeometry()), "opens inside the screen's free area");
        }
        mostrar(w, tamanho);
        cada_pagina(w, [&](const QString &nome) {
            capturar(w, nome);
            const QByteArray onde = nome.toUtf8();
            QVERIFY2(w.width() <= tamanho.width(), onde + ": " + QByteArray::number(w.width()) + " px wide");
            if (tamanho == livre.size())
                QVERIFY2(livre.contains(w.frameGeometry()), onde);
            QVERIFY2(inteiro_visivel(w.btn_stop(), &w) &&
                         w.btn_stop()->height() >= w.btn_stop()->minimumSizeHint().height(),
                     onde + ": STOP OPERATION");
            if (w.log_area()->isVisible())
                QVERIFY2(parte_visivel(w.log_area(), &w).height() >= 60, onde + ": the log");
            for (QPushButton *b : {w.btn_extract_attachments(), w.btn_extract_attachments_selecionados(),
                                   w.btn_ir_para_exportar(), w.btn_exibir_caminho(), w.btn_limpar_busca()})
                if (b->isVisible())
                    QVERIFY2(inteiro_visivel(b, &w) && b->width() >= b->sizeHint().width() &&
                                 b->height() >= b->minimumSizeHint().height(),
                             onde + ": " + b->text().toUtf8());
            // The page's right edge is in sight: nothing of it lies beyond the window or scrolls sideways.
            QWidget *pagina = pagina_na_frente(w);
            if (auto *area = qobject_cast<QScrollArea *>(pagina))
                QVERIFY2(area->horizontalScrollBar()->maximum() == 0, onde + ": scrolls sideways");
            QVERIFY2(pagina->mapTo(&w, QPoint(pagina->width(), 0)).x() <= w.width(), onde);
        });
        QVERIFY2(w.width() <= tamanho.width(), QByteArray::number(w.width()));
    }

    // On a laptop's screen: the Recovery details the report points to ("at the bottom") and its report
    // button show without scrolling the page, the log is back once Recovery is left, the first paragraph of
    // the Missing? explanation reads whole, and Find Emails shows both of two profiles.
    void tela_curta_data() {
        QTest::addColumn<QSize>("tamanho");
        QTest::newRow("1366x768") << QSize(1366, 740);
        QTest::newRow("1024x768") << QSize(1024, 740);
        QTest::newRow("991x800") << QSize(991, 800);
    }
    void tela_curta() {
        QFETCH(QSize, tamanho);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        mostrar(w, tamanho);

        w.mostrar_pagina(w.pagina_recuperacao());
        QApplication::processEvents();
        capturar(w, QStringLiteral("· Recovery"));
        QVERIFY(inteiro_visivel(w.pagina_recuperacao()->txt_detalhes_rec(), &w));
        QVERIFY(inteiro_visivel(w.pagina_recuperacao()->btn_relatorio_rec(), &w));
        QTableWidget *relatorio = w.pagina_recuperacao()->table_rec();
        QVERIFY2(parte_visivel(relatorio->viewport(), &w).height() >=
                     3 * relatorio->verticalHeader()->defaultSectionSize(),
                 "three rows of the report");
        w.mostrar_pagina(w.pagina_dashboard());
        QApplication::processEvents();
        QVERIFY(w.log_area()->isVisible());
        QVERIFY(parte_visivel(w.log_area(), &w).height() >= 60);

        w.mostrar_pagina(w.pagina_sumiu());
        QApplication::processEvents();
        capturar(w, QStringLiteral("· Missing"));
        TextoRolavel *explicacao = w.pagina_sumiu()->sumiu_caixa_explicacao();
        const QFontMetrics letras(explicacao->rotulo()->font());
        QVERIFY2(parte_visivel(explicacao->viewport(), &w).height() >= 3 * letras.lineSpacing() + 4,
                 "the explanation's first paragraph");
        QCOMPARE(explicacao->horizontalScrollBar()->maximum(), 0); // its lines are not cut at the side
        QCOMPARE(explicacao->verticalScrollBar()->value(), 0);
        QVERIFY(inteiro_visivel(w.pagina_sumiu()->sumiu_btn_pesquisar(), &w));

        PaginaBusca *busca = w.pagina_busca();
        busca->_adicionar_linha_perfil({QStringLiteral("/home/ana/.thunderbird/a1.default"), 1 << 20, 0, {}}, true);
        busca->_adicionar_linha_perfil({QStringLiteral("/media/ana/Backups/Backup-1"), 1 << 20, 0, {}}, false);
        w.mostrar_pagina(busca);
        QApplication::processEvents();
        capturar(w, QStringLiteral("· Find"));
        QTableWidget *perfis = busca->table_profiles();
        const QRect vista = parte_visivel(perfis->viewport(), &w);
        for (int linha = 0; linha < 2; ++linha) {
            const QRect r = perfis->visualRect(perfis->model()->index(linha, 1));
            QVERIFY2(vista.contains(QRect(perfis->viewport()->mapTo(&w, r.topLeft()), r.size())),
                     qPrintable(QStringLiteral("profile %1 of 2").arg(linha + 1)));
        }
        QVERIFY(inteiro_visivel(busca->btn_start_email_search(), &w));
    }

    // Where there is room, each page keeps its design's sizes, and every tab shows whole.
    void tamanhos_do_desenho_data() {
        QTest::addColumn<QSize>("tamanho");
        QTest::newRow("1320x950") << QSize(1320, 950);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void tamanhos_do_desenho() {
        QFETCH(QSize, tamanho);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        mostrar(w, tamanho);
        QCOMPARE(w.tabs()->styleSheet(),
                 QStringLiteral("QTabBar::tab { font-size: 15px; font-weight: bold; padding: 10px 22px; }"
                                "QTabBar::tab:selected { background-color: #2b5c8f; color: white; }"));
        QCOMPARE(w.banner_frame()->minimumHeight(), 70);
        QCOMPARE(w.log_area()->minimumHeight(), 60);
        PaginaBusca *busca = w.pagina_busca();
        QCOMPARE(busca->table_profiles()->minimumHeight(), 170);
        QCOMPARE(busca->table_profiles()->maximumHeight(), 220);
        QCOMPARE(busca->btn_expand_search()->styleSheet(), QStringLiteral("padding: 8px; font-weight: bold;"));
        QCOMPARE(busca->btn_start_email_search()->minimumHeight(), 100);
        QCOMPARE(busca->btn_search_pasta_especifica()->minimumHeight(), 100);
        QCOMPARE(busca->table_emails()->minimumHeight(), 170);
        QCOMPARE(w.pagina_recuperacao()->txt_detalhes_rec()->minimumHeight(), 130);
        QCOMPARE(w.pagina_recuperacao()->table_rec()->minimumHeight(), 190);
        QCOMPARE(w.pagina_dashboard()->table_dashboard()->minimumHeight(), 160);
        PaginaSumiu *sumiu = w.pagina_sumiu();
        QCOMPARE(sumiu->sumiu_btn_pesquisar()->minimumHeight(), 110);
        QCOMPARE(sumiu->sumiu_btn_exportar_todos()->minimumHeight(), 95);
        QCOMPARE(sumiu->sumiu_btn_exportar_sel()->minimumHeight(), 95);
        QCOMPARE(sumiu->sumiu_table_emails()->minimumHeight(), 170);

        // The whole Missing? explanation and Recovery introduction, with no box of their own to scroll.
        w.mostrar_pagina(sumiu);
        QApplication::processEvents();
        TextoRolavel *explicacao = sumiu->sumiu_caixa_explicacao();
        QCOMPARE(explicacao->altura_maxima(), 0);
        QCOMPARE(explicacao->verticalScrollBar()->maximum(), 0);
        QVERIFY(explicacao->height() >= explicacao->rotulo()->sizeHint().height());
        w.mostrar_pagina(w.pagina_recuperacao());
        QApplication::processEvents();
        auto *introducao =
            qobject_cast<QScrollArea *>(w.pagina_recuperacao()->lbl_intro_rec()->parentWidget()->parentWidget());
        QVERIFY(introducao);
        QCOMPARE(introducao->verticalScrollBar()->maximum(), 0);
        QCOMPARE(abas_cortadas(w.tabs()), QString());
        QCOMPARE(abas_cortadas(w.subtabs_extras()), QString());
    }
};

QTEST_MAIN(TstJanelaNaTela)
#include "tst_janela_na_tela.moc"
