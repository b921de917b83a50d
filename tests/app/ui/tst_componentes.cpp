/*
 * Checks the shared pieces of the interface: multi-line buttons, the busy and transfer windows,
 * the light palette, the default font, how emoji are drawn and which window icon is picked. Qt
 * Test runs the private slots in the order they are declared; a slot ending in _data fills a
 * table, and its namesake runs once per row. Widgets live and die inside one test, so what passes
 * from one test to the next is process-wide state: the look that aplicar_aparencia puts on the
 * application, and one environment variable. Expected sizes, colours and texts are literals, so a
 * deliberate change of design must be made here too.
 */
#include "app/ui/inicio.h"
#include "backup/ui/cleaning_dialog.h"
#include "base/ui/botao_multilinha.h"
#include "base/ui/transferindo_dialog.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

class TstComponentes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void botao_altura_minima_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QSize>("tamanho_min"); // invalid: not given
        QTest::addColumn<QSize>("minimo");
        // Without a given size the minimum height is 48 plus 26 per line: 74 for one line, 100 for
        // two, 126 for three. The width stays 0, that is, unconstrained.
        QTest::newRow("one line") << "Start" << QSize() << QSize(0, 74);
        QTest::newRow("two lines") << "Search Emails\nin the Selected Profiles" << QSize() << QSize(0, 100);
        QTest::newRow("three lines") << "a\nb\nc" << QSize() << QSize(0, 126);
        // Four lines would come to 152 by the per-line rule; the given 110 is used as it stands,
        // even though it is smaller.
        QTest::newRow("given size wins over the lines") << "a\nb\nc\nd" << QSize(0, 110) << QSize(0, 110);
        QTest::newRow("given width and height") << "a" << QSize(300, 60) << QSize(300, 60);
    }
    void botao_altura_minima() {
        QFETCH(QString, texto);
        QFETCH(QSize, tamanho_min);
        QFETCH(QSize, minimo);
        // A default-constructed QSize is -1 x -1 and so invalid, which lets the table say "not
        // given"; QSize(0, 110) is valid and is passed on. The button has no parent, so the
        // unique_ptr owns it and its child label goes with it.
        std::unique_ptr<QPushButton> b(
            criar_botao_multilinha(texto, "QPushButton { background: #27ae60; }",
                                   tamanho_min.isValid() ? std::optional<QSize>(tamanho_min) : std::nullopt));
        QCOMPARE(b->minimumSize(), minimo);
        // The button's own text stays empty because the words are drawn by a child label; text set
        // on both would be painted twice.
        QVERIFY(b->text().isEmpty());
        QCOMPARE(b->styleSheet(), QStringLiteral("QPushButton { background: #27ae60; }"));
    }

    void botao_rotulo_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("cor");
        QTest::addColumn<QString>("html");
        // An empty colour, not just a missing argument, selects the default #1a202c.
        QTest::newRow("lines become <br>, default colour")
            << "Start\nProfile Copy"
            << ""
            << "<span style=\"color:#1a202c;\">Start<br>Profile Copy</span>";
        QTest::newRow("own colour") << "Go"
                                    << "#ffffff"
                                    << "<span style=\"color:#ffffff;\">Go</span>";
        // The text goes into the label's HTML unescaped, so tags in it take effect; a caller with
        // literal < or & has to escape them first.
        QTest::newRow("markup without line breaks is kept")
            << "<span style='font-size:22px'>🔎 Search</span>"
            << "white"
            << "<span style=\"color:white;\"><span style='font-size:22px'>🔎 Search</span></span>";
    }
    void botao_rotulo() {
        QFETCH(QString, texto);
        QFETCH(QString, cor);
        QFETCH(QString, html);
        std::unique_ptr<QPushButton> b(criar_botao_multilinha(texto, QString(), std::nullopt, cor));
        auto *rotulo = b->findChild<QLabel *>();
        QVERIFY(rotulo);
        QCOMPARE(rotulo->text(), html);
        QCOMPARE(rotulo->textFormat(), Qt::RichText);
        QCOMPARE(rotulo->alignment(), Qt::Alignment(Qt::AlignCenter));
        QVERIFY(rotulo->wordWrap());
        QVERIFY(rotulo->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(rotulo->styleSheet(),
                 QStringLiteral("background: transparent; border: none; font-size: 15px; font-weight: bold;"));
        QCOMPARE(b->layout()->contentsMargins(), QMargins(10, 6, 10, 6));
    }

    // The label lets the mouse through: a click on the text clicks the button.
    void botao_clique_no_rotulo() {
        std::unique_ptr<QPushButton> b(criar_botao_multilinha("Start\nnow", QString()));
        b->resize(300, 100);
        b->show();
        QVERIFY(QTest::qWaitForWindowExposed(b.get()));
        auto *rotulo = b->findChild<QLabel *>();
        // The click has to land on the label, not beside it, or the test would pass without
        // proving anything. childAt skips children that are transparent for mouse events, so null
        // here means the button itself receives the press.
        const QPoint centro = rotulo->geometry().center();
        QVERIFY(rotulo->geometry().contains(centro));
        QCOMPARE(b->childAt(centro), nullptr);
        QSignalSpy clicado(b.get(), &QPushButton::clicked);
        QTest::mouseClick(b.get(), Qt::LeftButton, {}, centro);
        QCOMPARE(clicado.count(), 1);
        // A disabled button must swallow the same click: the count stays at 1 from the earlier
        // one.
        b->setEnabled(false);
        QTest::mouseClick(b.get(), Qt::LeftButton, {}, centro);
        QCOMPARE(clicado.count(), 1);
    }

    void transferindo_quadros() {
        const QStringList q = TransferindoDialog::quadros_animacao();
        QCOMPARE(q.size(), 9);
        const QString andarilho = QString::fromUtf8("\U0001F6B6"), pacote = QString::fromUtf8("\U0001F4E6");
        const QString armario = QString::fromUtf8("\U0001F5C4\uFE0F");
        // The pair moves one blank to the right per frame while the gap to the cabinet shrinks by
        // one, so the cabinet stays put. Frame 3 has 3 blanks, walker, package, 5 blanks, cabinet.
        for (int k = 0; k < 8; ++k)
            QCOMPARE(q.at(k), QString(k, ' ') + andarilho + pacote + QString(8 - k, ' ') + armario);
        // The last frame swaps the two: the package now stands before the walker, with one blank
        // left before the cabinet.
        QCOMPARE(q.at(8), QString(7, ' ') + pacote + andarilho + " " + armario);
        // Counted in code points, since size() would count each emoji as two UTF-16 units. The
        // cabinet is two code points (symbol and variation selector), so frame k has k + 2 + (8 -
        // k) + 2 = 12, and the last has 7 + 2 + 1 + 2 = 12.
        for (const QString &quadro : q)
            QCOMPARE(quadro.toUcs4().size(), 12);
    }

    void transferindo_janela() {
        // Declared before the dialog so that it is destroyed after it; the other way round, the
        // parent would delete a child that lives on the stack.
        QWidget dono;
        TransferindoDialog d(&dono);
        QCOMPARE(d.windowTitle(), QStringLiteral("Moving/Copying emails"));
        // Equal minimum and maximum fix the size, so the user cannot resize the window and a long
        // message cannot stretch it.
        QCOMPARE(d.minimumSize(), QSize(420, 190));
        QCOMPARE(d.maximumSize(), QSize(420, 190));
        QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(d.windowFlags() & Qt::WindowTitleHint);
        QVERIFY(!d.isModal());
        QVERIFY(!d.isVisible());
        QCOMPARE(d.lbl_message->text(), QStringLiteral("Moving emails..."));
        // With minimum and maximum both 0, QProgressBar shows its endless busy bar instead of a
        // percentage.
        QCOMPARE(d.progress_bar->maximum(), 0);
        QCOMPARE(d.anim_timer->interval(), 150);
        QVERIFY(d.anim_timer->isActive());
        QCOMPARE(d.lbl_icon->text(), d.frames.at(0));
        // The frames are stepped by hand. Nothing here runs the event loop, so the active timer
        // cannot add steps of its own and the index is exact: eight calls lead from 0 to 8.
        for (int i = 0; i < 8; ++i)
            d.update_animation();
        QCOMPARE(d.current_frame, 8);
        d.update_animation();
        QCOMPARE(d.current_frame, 0); // wraps after the ninth frame
        QCOMPARE(d.lbl_icon->text(), d.frames.at(0));
        // 400 letters without a blank offer no place to wrap, the hardest case for a window that
        // must keep its size.
        d.set_message(QString(400, 'x'));
        QVERIFY(d.lbl_message->wordWrap());
        QCOMPARE(d.size(), QSize(420, 190));
    }

    void transferindo_anima_e_para() {
        TransferindoDialog d;
        d.show();
        // Two ticks of 150 ms need about 300 ms; the 2 s limit leaves room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(d.current_frame >= 2, 2000);
        d.stop_animation();
        const int parado = d.current_frame;
        // Longer than two timer intervals, so a timer still running would have changed the frame
        // by now.
        QTest::qWait(400);
        QCOMPARE(d.current_frame, parado);
        d.set_message(QStringLiteral("Importing the profile..."));
        QCOMPARE(d.lbl_message->text(), QStringLiteral("Importing the profile..."));
        QCOMPARE(d.lbl_message->textFormat(), Qt::PlainText); // file names are never markup
    }

    // Only its owner closes a busy window that asks for it: Esc leaves it open; others close on Esc as dialogs do.
    void ocupado_e_a_tecla_esc_data() {
        QTest::addColumn<bool>("ignorar_esc");
        QTest::newRow("clean-up leftovers") << true;
        QTest::newRow("plain busy window") << false;
    }
    void ocupado_e_a_tecla_esc() {
        QFETCH(bool, ignorar_esc);
        // Held as QDialog so that both kinds go through the same steps; a plain QDialog answers
        // Esc with reject(), which hides it.
        std::unique_ptr<QDialog> d;
        if (ignorar_esc) {
            d = std::make_unique<CleaningDialog>();
        } else {
            AparenciaOcupado a;
            a.titulo = QStringLiteral("Busy");
            a.tamanho = QSize(300, 120);
            d = std::make_unique<DialogoOcupado>(a);
        }
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QTest::keyClick(d.get(), Qt::Key_Escape);
        // The flag is also the expected result: the window that ignores Esc is still visible, the
        // other one is hidden.
        QCOMPARE(d->isVisible(), ignorar_esc);
    }

    // Without frames there is no picture and no timer; the text and the busy bar stay.
    void ocupado_sem_animacao() {
        AparenciaOcupado a;
        a.titulo = QStringLiteral("Busy");
        a.tamanho = QSize(300, 120);
        a.mensagem = QStringLiteral("Working...");
        DialogoOcupado d(a);
        QVERIFY(!d.lbl_icon);
        QVERIFY(!d.anim_timer);
        // Both calls must tolerate the missing picture and timer, and the frame index must stay at
        // 0.
        d.update_animation();
        d.stop_animation();
        QCOMPARE(d.current_frame, 0);
        QCOMPARE(d.lbl_message->text(), QStringLiteral("Working..."));
        QCOMPARE(d.progress_bar->maximum(), 0);
        // The text comes first, the bar under it.
        QCOMPARE(d.layout()->indexOf(d.lbl_message), 0);
        QCOMPARE(d.layout()->indexOf(d.progress_bar), 1);
    }

    void paleta_clara_data() {
        QTest::addColumn<int>("grupo");
        QTest::addColumn<int>("papel");
        QTest::addColumn<QString>("cor");
        const QList<std::pair<QPalette::ColorRole, const char *>> todos = {
            {QPalette::Window, "#f0f0f0"},         {QPalette::WindowText, "#1a202c"},
            {QPalette::Base, "#ffffff"},           {QPalette::AlternateBase, "#f0f0f0"},
            {QPalette::ToolTipBase, "#ffffff"},    {QPalette::ToolTipText, "#1a202c"},
            {QPalette::Text, "#1a202c"},           {QPalette::Button, "#f0f0f0"},
            {QPalette::ButtonText, "#1a202c"},     {QPalette::BrightText, "#c0392b"},
            {QPalette::Link, "#2980b9"},           {QPalette::Highlight, "#2b5c8f"},
            {QPalette::HighlightedText, "#ffffff"}};
        // 13 roles in 3 groups give 39 rows, so a failure names the exact group and role.
        for (const auto &[papel, cor] : todos) {
            for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                // Only these three text roles turn grey when disabled; tooltip and highlighted
                // text keep their colour in all three groups.
                const bool cinza =
                    g == QPalette::Disabled &&
                    (papel == QPalette::Text || papel == QPalette::WindowText || papel == QPalette::ButtonText);
                QTest::addRow("group %d role %d", int(g), int(papel))
                    << int(g) << int(papel) << (cinza ? "#8a8f98" : cor);
            }
        }
    }
    void paleta_clara() {
        QFETCH(int, grupo);
        QFETCH(int, papel);
        QFETCH(QString, cor);
        // The leading :: is required: inside the class the plain name means this test slot, which
        // hides the free function.
        QCOMPARE(::paleta_clara().color(QPalette::ColorGroup(grupo), QPalette::ColorRole(papel)).name(), cor);
    }

    void fonte() {
        const QFont f = default_font();
        // QFont::family() returns the name asked for, not the font found, so this holds on systems
        // without Segoe UI too.
        QCOMPARE(f.family(), QStringLiteral("Segoe UI"));
        QCOMPARE(f.pointSize(), 11);
        QCOMPARE(f.styleHint(), QFont::SansSerif);
    }

    // Emoji keep their colours on Linux, also under the welcome dialog's "font-family: 'Segoe UI', ..."
    // style sheet (the system's fallback alone picks a monochrome symbol font for many of them).
    void emoji_em_cores_data() {
        QTest::addColumn<QString>("folha_de_estilo");
        QTest::addColumn<QString>("emoji");
        const QString dialogo = QStringLiteral("font-family: 'Segoe UI', Arial, sans-serif; font-size: 40px;");
        QTest::newRow("welcome: pointing hand") << dialogo << "👉";
        QTest::newRow("welcome: feather badge") << dialogo << "🪶";
        QTest::newRow("application font: pointing hand") << QStringLiteral("font-size: 40px;") << "👉";
        QTest::newRow("application font: feather") << QStringLiteral("font-size: 40px;") << "🪶";
        QTest::newRow("welcome: warning sign") << dialogo << "⚠️";
        QTest::newRow("application font: warning sign") << QStringLiteral("font-size: 40px;") << "⚠️";
    }
    void emoji_em_cores() {
        QFETCH(QString, folha_de_estilo);
        QFETCH(QString, emoji);
        // Without this font no coloured glyph can be expected, so the row is skipped instead of
        // failing.
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
            QSKIP("the colour emoji font is not installed");
        aplicar_aparencia(*qApp);
        QLabel rotulo(emoji);
        // Black on white has saturation 0, so strongly coloured pixels in the picture come from
        // the emoji; a monochrome symbol would leave next to none.
        rotulo.setStyleSheet(QStringLiteral("QLabel { background: white; color: black; %1 }").arg(folha_de_estilo));
        rotulo.resize(120, 80);
        const QImage img = rotulo.grab().toImage();
        int coloridos = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (QColor(img.pixel(x, y)).hsvSaturation() > 120)
                    ++coloridos;
        QVERIFY2(coloridos > 20, qPrintable(QStringLiteral("%1 coloured pixels").arg(coloridos)));
    }

    // ... while digits, letters and blanks still come from a text face.
    void texto_sem_rosto_de_emoji_data() {
        QTest::addColumn<QString>("folha_de_estilo");
        QTest::newRow("welcome") << QStringLiteral("font-family: 'Segoe UI', Arial, sans-serif; font-size: 40px;");
        QTest::newRow("application font") << QStringLiteral("font-size: 40px;");
    }
    void texto_sem_rosto_de_emoji() {
        QFETCH(QString, folha_de_estilo);
        aplicar_aparencia(*qApp);
        // Digits, # and * also have glyphs in colour emoji fonts, so these characters show whether
        // such a font is wrongly put ahead of the text face.
        QLabel rotulo(QStringLiteral("12:30 #5 * Ab"));
        rotulo.setStyleSheet(QStringLiteral("QLabel { background: white; color: black; %1 }").arg(folha_de_estilo));
        rotulo.resize(rotulo.sizeHint());
        const QImage img = rotulo.grab().toImage();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                QVERIFY2(QColor(img.pixel(x, y)).hsvSaturation() <= 60,
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        // QFontInfo tells which font was really matched, unlike QFont, which repeats the request.
        const QFontInfo usada(rotulo.font());
        QVERIFY2(usada.family() != QStringLiteral("Noto Color Emoji"), qPrintable(usada.family()));
    }

    void icone_da_janela_data() {
        QTest::addColumn<QStringList>("arquivos");
        QTest::addColumn<QString>("escolhido");
        QTest::newRow("both: the .ico") << QStringList{"tivore.ico", "papagaio1.png"} << "tivore.ico";
        QTest::newRow("only the png") << QStringList{"papagaio1.png"} << "papagaio1.png";
        QTest::newRow("none") << QStringList{} << "";
    }
    void icone_da_janela() {
        QFETCH(QStringList, arquivos);
        QFETCH(QString, escolhido);
        QTemporaryDir tmp;
        QImage img(32, 32, QImage::Format_ARGB32);
        img.fill(Qt::red);
        // Real images are written, with the format named to match the extension, so that the icon
        // can be loaded and not merely found.
        for (const QString &a : arquivos)
            QVERIFY(img.save(tmp.filePath(a), a.endsWith(".ico") ? "ICO" : "PNG"));
        // Must be set before the choice is made, since the expected path lies in this temporary
        // folder.
        qputenv("TIVORE_RESOURCE_DIR", tmp.path().toUtf8());
        QCOMPARE(icone_janela_escolhido(), escolhido.isEmpty() ? QString() : tmp.filePath(escolhido));
        aplicar_aparencia(*qApp);
        QCOMPARE(qApp->windowIcon().isNull(), escolhido.isEmpty());
        QCOMPARE(qApp->style()->name(), QStringLiteral("fusion"));
        QCOMPARE(qApp->palette().color(QPalette::Window).name(), QStringLiteral("#f0f0f0"));
        QCOMPARE(QApplication::font().family(), QStringLiteral("Segoe UI"));
        QCOMPARE(QApplication::font().pointSize(), 11);
        // The variable and the icon outlive this row while the folder is deleted with it. Both are
        // reset so that the next row, above all "none", does not start with the previous icon.
        qunsetenv("TIVORE_RESOURCE_DIR");
        qApp->setWindowIcon(QIcon());
    }
};

// Supplies main() with a QApplication, which the widgets and qApp need. The .moc is included after
// it because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TstComponentes)
#include "tst_componentes.moc"
