/*
 * Stops a double-click or a held key from pressing a button that appeared under it midway. An
 * application-wide filter remembers which object last got a first press or a fresh key press, and
 * swallows the follow-up event when it reaches a button that the remembered object is not part of.
 */
#include "base/ui/clique_inteiro.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace clique_inteiro {

namespace {

// `w` is `botao` or lies inside it.
bool dentro(const QObject *w, const QObject *botao) {
    // The walk starts at `w` itself; a null `w` gives false.
    for (; w; w = w->parent())
        if (w == botao)
            return true;
    return false;
}

class FiltroCliqueInteiro : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            // When a press is passed up from child to parent, the last receiver is the one that
            // stays.
            _press = o;
            break;
        case QEvent::MouseButtonDblClick:
            // The second press of a double-click: a press only where the first one was.
            if (qobject_cast<QAbstractButton *>(o) && !dentro(_press, o))
                return true;
            break;
        // If Enter is held on button A and focus moves to button B, the repeats reaching B are
        // dropped until a fresh press.
        case QEvent::KeyPress: {
            const auto *k = static_cast<QKeyEvent *>(e);
            if (!k->isAutoRepeat())
                _tecla = o;
            else if (qobject_cast<QAbstractButton *>(o) && !dentro(_tecla, o))
                return true;
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    // These become null when the object is destroyed, so a follow-up on another button is then
    // swallowed too.
    QPointer<QObject> _press;
    QPointer<QObject> _tecla;
};

QPointer<FiltroCliqueInteiro> g_filtro;

} // namespace

void instalar() {
    if (g_filtro || !qApp)
        return;
    g_filtro = new FiltroCliqueInteiro(qApp);
    qApp->installEventFilter(g_filtro);
}

} // namespace clique_inteiro
