/*
 * Greys out disabled buttons by laying a translucent child widget over them. One event filter on
 * the application picks out the events that can change a button's look, size or children and
 * passes the button to atualizar, which creates, shows or hides its veil. The veil is found again
 * by its object name among the button's children, so no list of buttons is kept and the veil is
 * destroyed with its button.
 */
#include "base/ui/aparencia_desabilitada.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace aparencia {

namespace {

const char *const NOME_VEU = "veu_desabilitado";

// Covers the whole button, its child labels included (a tile's texts are labels), and
// lets the mouse through so tooltips still show.
class Veu : public QWidget {
public:
    explicit Veu(QWidget *dono) : QWidget(dono) {
        setObjectName(QString::fromLatin1(NOME_VEU));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 150, 150, 120)); // greys white and coloured faces alike
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

// The casts also accept subclasses, which get the name of their Qt base class; that is the name
// then searched for in the parents' sheets.
const char *nome_classe_estilo(const QWidget *w) {
    if (qobject_cast<const QPushButton *>(w))
        return "QPushButton";
    if (qobject_cast<const QCheckBox *>(w))
        return "QCheckBox";
    if (qobject_cast<const QRadioButton *>(w))
        return "QRadioButton";
    if (qobject_cast<const QToolButton *>(w))
        return "QToolButton";
    return nullptr;
}

QWidget *veu_de(QWidget *w) {
    for (QObject *c : w->children())
        if (c->isWidgetType() && c->objectName() == QLatin1String(NOME_VEU))
            return static_cast<QWidget *>(c);
    return nullptr;
}

bool g_atualizando = false; // making the veil sends events of its own

void atualizar(QWidget *w) {
    if (g_atualizando)
        return;
    // Constructing the veil sends ChildAdded to `w` before the veil has its object name, so veu_de
    // would not find it and, without this flag, each nested call would create another.
    g_atualizando = true;
    QWidget *v = veu_de(w);
    const bool mostrar = !w->isEnabled() && precisa_de_veu(w);
    if (!mostrar) {
        if (v)
            v->hide();
    } else {
        if (!v)
            v = new Veu(w);
        // Repeated on every pass, so the veil follows a resize and returns above children added
        // since.
        v->setGeometry(w->rect());
        v->raise();
        v->show();
    }
    g_atualizando = false;
}

class FiltroDesabilitado : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        switch (e->type()) {
        case QEvent::EnabledChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
        case QEvent::Resize:
        case QEvent::ChildAdded: // a child added later must not cover the veil
            if (o->isWidgetType() && qobject_cast<QAbstractButton *>(o))
                atualizar(static_cast<QWidget *>(o));
            break;
        default:
            break;
        }
        // The filter only observes; the button still handles the event itself.
        return false;
    }
};

QPointer<FiltroDesabilitado> g_filtro;

} // namespace

bool precisa_de_veu(const QWidget *w) {
    const char *classe = nome_classe_estilo(w);
    if (!classe)
        return false;
    // A sheet of the widget's own settles the answer, whatever the parents' sheets say: "color:
    // red" gives true.
    const QString proprio = w->styleSheet();
    if (!proprio.isEmpty())
        return !proprio.contains(QLatin1String(":disabled"));
    // The nearest parent whose sheet names the class decides, and those further up are not read.
    for (const QWidget *pai = w->parentWidget(); pai; pai = pai->parentWidget()) {
        const QString s = pai->styleSheet();
        if (s.contains(QLatin1String(classe)))
            return !s.contains(QLatin1String(":disabled"));
    }
    return false;
}

void instalar_aparencia_desabilitada() {
    if (g_filtro || !qApp)
        return;
    // The application owns the filter, and g_filtro turns null when it is destroyed.
    g_filtro = new FiltroDesabilitado(qApp);
    qApp->installEventFilter(g_filtro);
}

} // namespace aparencia
