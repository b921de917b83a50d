// Styled buttons, check boxes and tiles look different when disabled, and come back
// to their own look when enabled again.
#include "base/ui/aparencia_desabilitada.h"
#include "base/ui/botao_multilinha.h"
#include "organiser/ui/fabricas_tile.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
using Fabrica = std::function<QWidget *(QWidget *pai)>;

// The parent owns the button, so the caller does not delete it.
QWidget *botao_com_estilo(QWidget *pai, const QString &estilo) {
    auto *b = new QPushButton(QStringLiteral("Restore"), pai);
    b->setStyleSheet(estilo);
    return b;
}

QImage imagem(QWidget *w) {
    return w->grab().toImage();
}

// Most of the widget changes colour clearly, not a few pixels of a frame's shading.
bool bem_diferentes(const QImage &a, const QImage &b) {
    // Images of different sizes count as different without looking at pixels, so callers that mean
    // to compare colours have to grab both at the same size.
    if (a.size() != b.size())
        return true;
    qint64 mudados = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Adds up the change in the three channels. From #27ae60 to #bdc3c7 it is 150 + 21 +
            // 103 = 274, a clear change; a shift of 20 in each channel gives exactly 60 and does
            // not count.
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 60)
                ++mudados;
        }
    // More than half of the pixels must have changed: in a 400 by 40 image, at least 8001 of
    // 16000. Doubling the count avoids the rounding of a division.
    return mudados * 2 > qint64(a.width()) * a.height();
}
} // namespace
// Lets a QVariant carry a Fabrica, which the test table needs for its column and QFETCH. The macro
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Fabrica)

class TstAparenciaDesabilitada : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Installed once, before any row builds its widget.
    void initTestCase() { aparencia::instalar_aparencia_desabilitada(); }

    void desabilitado_se_ve_data() {
        QTest::addColumn<Fabrica>("fabrica");
        // True where the widget has no disabled look of its own and must get the veil on top.
        QTest::addColumn<bool>("veu");
        const QString verde =
            QStringLiteral("background-color: #27ae60; color: white; font-weight: bold; padding: 6px;");
        // Captures the style by value, because the factory runs after this function has returned
        // and its locals are gone.
        QTest::newRow("declarations only") << Fabrica([=](QWidget *p) { return botao_com_estilo(p, verde); }) << true;
        QTest::newRow("QPushButton rules with hover") << Fabrica([](QWidget *p) {
            return botao_com_estilo(p, QStringLiteral("QPushButton { background: #2980b9; color: white; }"
                                                      "QPushButton:hover { background: #3498db; }"));
        }) << true;
        QTest::newRow("multi-line button") << Fabrica([](QWidget *p) {
            QPushButton *b = criar_botao_multilinha(QStringLiteral("Search Emails\nin the Selected Profiles"),
                                                    QStringLiteral("QPushButton { background: #27ae60; }"));
            // The helper takes no parent, so the button is attached here; without it nothing would
            // own the button until the layout does.
            b->setParent(p);
            return b;
        }) << true;
        QTest::newRow("tile") << Fabrica([](QWidget *p) {
            QPushButton *t = criar_tile_acao(QStringLiteral("x"), QStringLiteral("Move"), QStringLiteral("Old mail"));
            t->setParent(p);
            return t;
        }) << true;
        QTest::newRow("check box") << Fabrica([](QWidget *p) {
            auto *c = new QCheckBox(QStringLiteral("On a specific date"), p);
            c->setStyleSheet(QStringLiteral("font-weight: bold; color: #922b21;"));
            return c;
        }) << true;
        // The button has no style sheet itself. The style comes from the parent, so looking only
        // at the widget's own sheet would miss this case.
        QTest::newRow("styled by its parent") << Fabrica([](QWidget *p) {
            p->setStyleSheet(QStringLiteral("QPushButton { background: #c0392b; color: white; }"));
            return new QPushButton(QStringLiteral("Stop"), p);
        }) << true;
        // These already draw a disabled look of their own.
        QTest::newRow("own :disabled rule") << Fabrica([](QWidget *p) {
            return botao_com_estilo(p, QStringLiteral("QPushButton { background: #27ae60; }"
                                                      "QPushButton:disabled { background-color: #bdc3c7; }"));
        }) << false;
        QTest::newRow("no style sheet") << Fabrica([](QWidget *p) { return new QPushButton(QStringLiteral("OK"), p); })
                                        << false;
    }
    void desabilitado_se_ve() {
        QFETCH(Fabrica, fabrica);
        QFETCH(bool, veu);
        QWidget pai;
        auto *layout = new QVBoxLayout(&pai);
        QWidget *w = fabrica(&pai);
        w->setFocusPolicy(Qt::NoFocus); // a focus frame would tell the states apart on its own
        layout->addWidget(w);
        pai.resize(400, 120);
        pai.show();
        // The grabs wait until the window is exposed, so that both states are drawn on a window
        // already laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&pai));
        const QImage ligado = imagem(w);
        w->setEnabled(false);
        const QImage desligado = imagem(w);
        QVERIFY2(ligado != desligado, "a disabled widget draws like an enabled one");
        // Rows that need the veil must change clearly. Rows that do not are let off with any
        // difference at all, unless precisa_de_veu disagrees with the table, in which case they
        // are held to the strict rule too.
        if (veu || aparencia::precisa_de_veu(w) != veu)
            QVERIFY2(bem_diferentes(ligado, desligado), "a disabled widget looks almost like an enabled one");
        w->setEnabled(true);
        // The match must be exact: a trace of the veil left after enabling would show here.
        QCOMPARE(imagem(w), ligado);
        // Disabled through its parent, and after a resize: the veil still covers it all.
        pai.setEnabled(false);
        pai.resize(500, 160);
        // Lets the layout and the veil handle the resize before the picture is taken.
        QApplication::processEvents();
        const QImage pelo_pai = imagem(w);
        pai.setEnabled(true);
        // Compared with a fresh grab at the new size, not with ligado: that one has the old size,
        // and the difference in size alone would satisfy the check.
        QVERIFY(pelo_pai != imagem(w));
        if (veu)
            QVERIFY(bem_diferentes(pelo_pai, imagem(w)));
        QCOMPARE(aparencia::precisa_de_veu(w), veu);
        if (veu) {
            pai.setEnabled(false);
            // The veil is a direct child found by its object name. Its geometry is in the widget's
            // coordinates, so equality with rect() means that it covers the widget from corner to
            // corner, even after the resize.
            const QWidget *v = w->findChild<QWidget *>(QStringLiteral("veu_desabilitado"), Qt::FindDirectChildrenOnly);
            QVERIFY(v && v->isVisible());
            QCOMPARE(v->geometry(), w->rect());
        }
    }
};

QTEST_MAIN(TstAparenciaDesabilitada)
#include "tst_aparencia_desabilitada.moc"
