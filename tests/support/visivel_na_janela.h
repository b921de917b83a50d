#pragma once
// What of a widget a person sees in its window without scrolling: the window tests of sizes ask
// it of buttons, tables and texts.
#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

namespace testsupport {

// The scroll area a widget sits in, when it has one.
inline QScrollArea *rolagem_de(QWidget *w) {
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *r = qobject_cast<QScrollArea *>(p))
            if (r->widget() && r->widget()->isAncestorOf(w))
                return r;
    return nullptr;
}

// The part of `w`, in the coordinates of `janela`, that shows inside every scroll area around it and inside the window.
inline QRect parte_visivel(QWidget *w, QWidget *janela) {
    if (!w || !w->isVisible())
        return {};
    QRect r(w->mapTo(janela, QPoint(0, 0)), w->size());
    for (QScrollArea *rol = rolagem_de(w); rol; rol = rolagem_de(rol)) {
        QWidget *vp = rol->viewport();
        r = r.intersected(QRect(vp->mapTo(janela, QPoint(0, 0)), vp->size()));
    }
    return r.intersected(janela->rect());
}

inline bool inteiro_visivel(QWidget *w, QWidget *janela) {
    return w && w->isVisible() && parte_visivel(w, janela).size() == w->size();
}

// The tabs of a bar that do not show whole (the bar would need its scroll arrows).
inline QString abas_cortadas(QTabWidget *t) {
    QStringList fora;
    QTabBar *barra = t->tabBar();
    for (int i = 0; i < t->count(); ++i)
        if (!barra->rect().contains(barra->tabRect(i)))
            fora << t->tabText(i);
    return fora.join(QStringLiteral(", "));
}

} // namespace testsupport
