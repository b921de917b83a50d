/*
 * Tests the action tiles from their icon pixmaps up to the clicks that start them, then the
 * screens that hold them. The pixmap tests ask for icons by key and ratio and watch the size of a
 * cache that all tests in the program share. The tile tests build single buttons and inspect their
 * labels, style and mouse behaviour. The remaining ones create a whole AbaOrganizacao to check
 * grid positions, the waiting line and the way back to the menu. One test sends hand-made mouse
 * and key events, because the leftovers of a click that closed a box cannot be produced with
 * complete clicks.
 */
#include "organiser/ui/aba_organizacao.h"
#include "organiser/ui/fabricas_tile.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include "support/caixa_modal.h"

namespace {

// Sends one bare event straight to the widget, so a release or a double-click can arrive without
// the press that normally precedes it. On a release no button is held any more, hence the empty
// button state in that case.
void enviar_mouse(QWidget *w, QEvent::Type tipo) {
    const QPointF local = QPointF(w->rect().center());
    QMouseEvent e(tipo, local, w->mapToGlobal(local), Qt::LeftButton,
                  tipo == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// `repetida` sets the auto-repeat flag, which is how a key that is being held down differs from
// one newly pressed.
void enviar_tecla(QWidget *w, QEvent::Type tipo, int tecla, bool repetida) {
    QKeyEvent e(tipo, tecla, Qt::NoModifier, QString(), repetida);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TstFabricasTile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // `lado` is the logical size times the ratio, with ratios below 1 raised to 1 and ties rounded
    // to the even number. So 48 at 1.25 gives 60, 48 at 0.75 stays 48, and 5 at 2.5 gives 12.5 and
    // then 12, where ordinary rounding would give 13.
    void tamanhos_por_razao_data() {
        QTest::addColumn<QString>("chave");
        QTest::addColumn<int>("logico");
        QTest::addColumn<double>("razao");
        QTest::addColumn<int>("lado");
        QTest::newRow("tile at 1.0") << "organizar" << 48 << 1.0 << 48;
        QTest::newRow("tile below 1 counts as 1") << "olhar" << 48 << 0.75 << 48;
        QTest::newRow("tile at 1.25") << "relatorio" << 48 << 1.25 << 60;
        QTest::newRow("tile at 1.5") << "documento" << 48 << 1.5 << 72;
        QTest::newRow("header at 1.25 (half to even)") << "cabecalho_email" << 40 << 1.25 << 50;
        QTest::newRow("tile at 2.0") << "pergunta" << 48 << 2.0 << 96;
        QTest::newRow("header at 2.0") << "cabecalho_email" << 40 << 2.0 << 80;
        QTest::newRow("tile at 3.0 is enlarged") << "mover_auto" << 48 << 3.0 << 144;
        QTest::newRow("half to even, down") << "escolher_pasta" << 5 << 2.5 << 12;
    }
    void tamanhos_por_razao() {
        QFETCH(QString, chave);
        QFETCH(int, logico);
        QFETCH(double, razao);
        QFETCH(int, lado);
        const QPixmap p = pixmap_icone_tile_na_razao(chave, logico, razao);
        QVERIFY(!p.isNull());
        QCOMPARE(p.width(), lado);
        QCOMPARE(p.height(), lado);
        QCOMPARE(p.devicePixelRatio(), std::max(1.0, razao));
        // The logical size can be fractional after rounding: 12 device pixels at 2.5 are 4.8,
        // which qRound takes back to 5.
        QCOMPARE(qRound(p.deviceIndependentSize().width()), logico);
        QVERIFY(p.hasAlphaChannel());
    }

    void nove_icones_e_cache() {
        // Loading all nine first also fills the cache, so the count taken next already includes
        // "organizar" and the two requests for it add nothing.
        for (const char *k : {"organizar", "mover_auto", "atualizar_calendario", "escolher_pasta", "relatorio", "olhar",
                              "documento", "pergunta", "cabecalho_email"})
            QVERIFY2(!pixmap_icone_tile(QString::fromLatin1(k)).isNull(), k);
        const qsizetype antes = tamanho_cache_pixmaps_tile();
        const QPixmap a = pixmap_icone_tile(QStringLiteral("organizar"));
        const QPixmap b = pixmap_icone_tile(QStringLiteral("organizar"));
        // Equal cache keys mean that both pixmaps share the same pixel data, so the second request
        // did not draw the icon again.
        QCOMPARE(a.cacheKey(), b.cacheKey());
        QCOMPARE(tamanho_cache_pixmaps_tile(), antes);
        // An unknown key gives a null pixmap, cached as well.
        QVERIFY(pixmap_icone_tile(QStringLiteral("no-such-icon")).isNull());
        // The failed lookup is stored too, so it adds one entry the first time and none the
        // second. This count holds as long as no earlier test in the program has asked for the
        // same unknown key.
        QCOMPARE(tamanho_cache_pixmaps_tile(), antes + 1);
        QVERIFY(pixmap_icone_tile(QStringLiteral("no-such-icon")).isNull());
        QCOMPARE(tamanho_cache_pixmaps_tile(), antes + 1);
        // Without a scaled screen the ratio is 1.0: 48 x 48 device pixels.
        QCOMPARE(pixmap_icone_tile(QStringLiteral("olhar")).width(), 48);
    }

    void tile_monta_textos_escapados() {
        // The tile is created without a parent, so the test has to own it.
        std::unique_ptr<QPushButton> tile(criar_tile_acao("organizar", "A <b>bold</b> & 'q'", "x \"y\" <i>"));
        // The button's own text stays empty because the words are in child labels, where title and
        // description can have different sizes and colours.
        QVERIFY(tile->text().isEmpty());
        QCOMPARE(tile->minimumHeight(), 84);
        QCOMPARE(tile->styleSheet(), ESTILO_TILE_ACAO);
        QVERIFY(ESTILO_TILE_ACAO.contains("QPushButton:hover { background-color: #f1f7ff; border: 1px solid #63a4e8;"));
        QVERIFY(ESTILO_TILE_ACAO.contains("QPushButton:pressed { background-color: #e3efff;"));
        auto *texto = tile->findChild<QLabel *>("lbl_texto");
        QCOMPARE(texto->textFormat(), Qt::RichText);
        // The label shows rich text, so an unescaped <b> in a title would turn into formatting.
        // The apostrophe is expected as &#x27;, which QString::toHtmlEscaped alone does not
        // produce.
        QCOMPARE(texto->text(),
                 QString("<span style=\"font-size:14px; font-weight:bold; color:#1a202c;\">A &lt;b&gt;bold&lt;/b&gt; "
                         "&amp; &#x27;q&#x27;</span><br><span style=\"font-size:13px; color:#4a5568;\">x &quot;y&quot; "
                         "&lt;i&gt;</span>"));
        QCOMPARE(tile->findChild<QLabel *>("lbl_seta")->text(), QString("›"));
        auto *sombra = qobject_cast<QGraphicsDropShadowEffect *>(tile->graphicsEffect());
        QVERIFY(sombra);
        QCOMPARE(sombra->blurRadius(), 14.0);
        QCOMPARE(sombra->color().alpha(), 45);

        // Covers two fallbacks at once: without a description there is no line break, and with an
        // unknown icon key the icon label still exists but its pixmap is null.
        std::unique_ptr<QPushButton> sem_desc(criar_tile_acao("nada-disso", "Only title"));
        const QString so_titulo = sem_desc->findChild<QLabel *>("lbl_texto")->text();
        QVERIFY(!so_titulo.contains("<br>"));
        QVERIFY(sem_desc->findChild<QLabel *>("lbl_icone")->pixmap().isNull());
    }

    void clique_nos_rotulos_chega_ao_tile() {
        std::unique_ptr<QPushButton> tile(criar_tile_acao("organizar", "Title", "Description"));
        tile->resize(420, 90);
        tile->show();
        // The layout gives the labels their final positions once the window is shown, and the
        // click points below are computed from those positions.
        QVERIFY(QTest::qWaitForWindowExposed(tile.get()));
        QSignalSpy cliques(tile.get(), &QPushButton::clicked);
        for (const char *nome : {"lbl_icone", "lbl_texto", "lbl_seta"}) {
            auto *l = tile->findChild<QLabel *>(nome);
            // Without this attribute a label would receive the press itself, and a click on the
            // icon or the text might not reach the button.
            QVERIFY(l->testAttribute(Qt::WA_TransparentForMouseEvents));
            // The click is addressed to the tile, so the label's centre has to be converted to the
            // tile's coordinates.
            const QPoint centro = l->mapTo(tile.get(), l->rect().center());
            QTest::mouseClick(tile.get(), Qt::LeftButton, {}, centro);
        }
        QCOMPARE(cliques.count(), 3);
    }

    void cabecalho() {
        std::unique_ptr<QFrame> f(criar_cabecalho_painel_organizacao());
        QCOMPARE(f->objectName(), QString("cabecalhoOrganizacao"));
        // QLabel inherits QFrame, so a plain QFrame selector would also style the labels inside.
        // Selecting by object name keeps the rule on the outer frame.
        QVERIFY(f->styleSheet().startsWith("QFrame#cabecalhoOrganizacao"));
        QCOMPARE(f->findChild<QLabel *>("lbl_titulo")->text(),
                 QString("THIS IS THE ORGANIZATION PANEL FOR YOUR EMAIL ACCOUNTS"));
        QCOMPARE(f->findChild<QLabel *>("lbl_sub")->text(), QString("WHAT WOULD YOU LIKE TO DO NOW?"));
        QCOMPARE(f->findChild<QLabel *>("lbl_icone")->size(), QSize(40, 40));
        QVERIFY(!f->findChild<QLabel *>("lbl_icone")->pixmap().isNull());
    }

    void posicoes_dos_tiles() {
        AbaOrganizacao aba;
        auto *grade = aba.tela_inicial()->findChild<QGridLayout *>("grade_tiles");
        QVERIFY(grade);
        QCOMPARE(grade->rowCount(), 4);
        QCOMPARE(grade->columnCount(), 2);
        QCOMPARE(grade->horizontalSpacing(), 14);
        QCOMPARE(grade->columnStretch(0), 1);
        QCOMPARE(grade->columnStretch(1), 1);
        // Row and column of tile n at index n - 1. The numbers do not follow the reading order:
        // from left to right and top to bottom the grid shows 1, 4, 3, 8, 7, 2, 5, 6.
        const int posicoes[8][2] = {{0, 0}, {2, 1}, {1, 0}, {0, 1}, {3, 0}, {3, 1}, {2, 0}, {1, 1}};
        for (int n = 1; n <= 8; ++n) {
            auto *tile = aba.findChild<QPushButton *>(QString("tile_acao_%1").arg(n));
            QVERIFY(tile);
            QCOMPARE(grade->itemAtPosition(posicoes[n - 1][0], posicoes[n - 1][1])->widget(), tile);
        }
        // Tiles 2 and 5 have a title and no description, so their text must not contain the line
        // break that separates the two.
        QVERIFY(
            !aba.findChild<QPushButton *>("tile_acao_2")->findChild<QLabel *>("lbl_texto")->text().contains("<br>"));
        QVERIFY(
            !aba.findChild<QPushButton *>("tile_acao_5")->findChild<QLabel *>("lbl_texto")->text().contains("<br>"));
    }

    void linha_de_espera() {
        AbaOrganizacao aba;
        // The line takes its 22 pixels even while it is empty, so showing the text does not push
        // the tiles down.
        QCOMPARE(aba.lbl_aguarde()->height(), 22);
        aba.iniciar_carregamento();
        QCOMPARE(aba.lbl_aguarde()->text(), QString("PLEASE WAIT..."));
        QVERIFY(QGuiApplication::overrideCursor());
        aba.finalizar_carregamento();
        QVERIFY(aba.lbl_aguarde()->text().isEmpty());
        // The override cursor belongs to the whole application, so one left behind would stay on
        // screen and carry over into later tests.
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(aba.lbl_aguarde()->maximumHeight(), 22);
    }

    void tela_classica() {
        AbaOrganizacao aba;
        // The test owns this screen. It is declared after `aba` and therefore destroyed before it,
        // which is also a valid order if `aba` is its parent.
        std::unique_ptr<QWidget> tela(aba.criar_tela_inicial_classica());
        auto *grade = tela->findChild<QGridLayout *>("grid_botoes");
        QVERIFY(grade);
        // The same positions as in posicoes_dos_tiles, so button n and tile n occupy the same cell
        // in both screens.
        const int posicoes[8][2] = {{0, 0}, {2, 1}, {1, 0}, {0, 1}, {3, 0}, {3, 1}, {2, 0}, {1, 1}};
        for (int n = 1; n <= 8; ++n) {
            auto *b = tela->findChild<QPushButton *>(QString("botao_acao_%1").arg(n));
            QVERIFY(b);
            QCOMPARE(grade->itemAtPosition(posicoes[n - 1][0], posicoes[n - 1][1])->widget(), b);
        }
        QCOMPARE(tela->findChild<QPushButton *>("botao_acao_7")->minimumHeight(), 126);
        QCOMPARE(tela->findChild<QPushButton *>("botao_acao_8")->minimumHeight(), 126);
        QCOMPARE(tela->findChild<QPushButton *>("botao_acao_1")->minimumSize(), QSize(270, 120));
        QCOMPARE(tela->findChild<QPushButton *>("botao_acao_2")->text(),
                 QString("I just want to take a look at\nwhat I already have"));
    }

    // A box that closes under the cursor or on Return: what the mouse or the key still does
    // after it (the second press of a double-click, a held key) does not start the tile below.
    void clique_que_fecha_caixa_nao_passa_ao_tile_data() {
        QTest::addColumn<bool>("por_teclado");
        QTest::newRow("OK clicked (double-click)") << false;
        QTest::newRow("Return held") << true;
    }
    void clique_que_fecha_caixa_nao_passa_ao_tile() {
        QFETCH(bool, por_teclado);
        QWidget janela;
        auto *grade = new QGridLayout(&janela);
        QPushButton *tile = criar_tile_acao(QStringLiteral("olhar"), QStringLiteral("I just want to take a look"));
        grade->addWidget(tile, 0, 0);
        janela.resize(500, 200);
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        // With the focus on the tile, it is the widget that would get the keyboard back once the
        // box closes.
        tile->setFocus();
        QSignalSpy cliques(tile, &QPushButton::clicked);

        QMessageBox caixa(QMessageBox::Information, QStringLiteral("Done"), QStringLiteral("Done."), QMessageBox::Ok,
                          &janela);
        bool fechou = false;
        // This has to be set up before exec, which blocks in its own event loop until the box
        // closes.
        testsupport::quando_caixa_abrir([&](QMessageBox *aberta) {
            QVERIFY(aberta);
            if (por_teclado)
                QTest::keyClick(aberta, Qt::Key_Return);
            else
                QTest::mouseClick(aberta->button(QMessageBox::Ok), Qt::LeftButton);
            fechou = true;
        });
        caixa.exec();
        // Shows that the callback reached its end. Without it, a box closed in some other way
        // would make the zero clicks below meaningless.
        QVERIFY(fechou);
        if (por_teclado) {
            // The tail of a held key: a repeated press, a repeated release and then the real
            // release. The tile has seen no fresh press, so none of this may count as a click, for
            // Return or for Space.
            for (int tecla : {int(Qt::Key_Return), int(Qt::Key_Space)}) {
                enviar_tecla(tile, QEvent::KeyPress, tecla, true);
                enviar_tecla(tile, QEvent::KeyRelease, tecla, true);
                enviar_tecla(tile, QEvent::KeyRelease, tecla, false);
            }
        } else {
            // QWidget treats a double-click event as a press, so an ordinary button would report a
            // click on the release that follows. Here the first press went to the box, and the
            // tile has to ignore the pair.
            enviar_mouse(tile, QEvent::MouseButtonDblClick);
            enviar_mouse(tile, QEvent::MouseButtonRelease);
        }
        QCOMPARE(cliques.count(), 0);

        // A whole click on the tile, by mouse or by key, still starts it.
        if (por_teclado) {
            enviar_tecla(tile, QEvent::KeyPress, Qt::Key_Space, false);
            enviar_tecla(tile, QEvent::KeyRelease, Qt::Key_Space, false);
        } else {
            // Now the first press lands on the tile itself, so the double-click after it is a real
            // second click. Press and release make 1, double-click and release make 2.
            enviar_mouse(tile, QEvent::MouseButtonPress);
            enviar_mouse(tile, QEvent::MouseButtonRelease);
            enviar_mouse(tile, QEvent::MouseButtonDblClick); // and a double-click there: a second click
            enviar_mouse(tile, QEvent::MouseButtonRelease);
        }
        QCOMPARE(cliques.count(), por_teclado ? 1 : 2);
    }

    void telas_e_voltar() {
        AbaOrganizacao aba;
        QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_inicial());
        // The screen is set directly, without going through a tile, so what is tested is just the
        // way back.
        aba.stacked_widget()->setCurrentWidget(aba.tela_escolher_origem());
        // The button is found by its text. If none matches, nothing is clicked and the comparison
        // after the loop fails.
        for (QPushButton *b : aba.tela_escolher_origem()->findChildren<QPushButton *>())
            if (b->text() == "⬅ Cancel and back to Menu")
                b->click();
        QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_inicial());
        QCOMPARE(aba.lbl_status_origem()->text(), QString("Locating active profile..."));
    }
};

QTEST_MAIN(TstFabricasTile)
#include "tst_fabricas_tile.moc"
