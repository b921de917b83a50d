#include "base/ui/cabe_na_tela.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace cabe_na_tela {

namespace {

const char *const NOME_ROLAGEM = "rolagem_cabe_na_tela";

class FiltroCabeNaTela : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto *w = static_cast<QWidget *>(o);
            if (w->isWindow() && qobject_cast<QDialog *>(w)) {
                const QScreen *tela = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
                if (tela)
                    ajustar(w, tela->availableGeometry());
            }
        }
        return false;
    }
};

QPointer<FiltroCabeNaTela> g_filtro;

} // namespace

bool ajustar(QWidget *janela, const QRect &disponivel) {
    if (!janela || !disponivel.isValid())
        return false;
    // Room for the title bar and the frame the window manager adds.
    const int titulo = janela->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
    const QSize cabe(disponivel.width() - 8, disponivel.height() - titulo);
    QSize desejado = janela->size();
    if (QLayout *l = janela->layout())
        desejado = desejado.expandedTo(l->totalMinimumSize());
    desejado = desejado.expandedTo(janela->minimumSize());
    if (desejado.width() <= cabe.width() && desejado.height() <= cabe.height())
        return false;

    // The scroll bar that appears on one side takes room from the other: give it that room when there is some.
    const int barra = janela->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    QSize tamanho = desejado.boundedTo(cabe);
    if (desejado.height() > cabe.height())
        tamanho.setWidth(std::min(cabe.width(), desejado.width() + barra));
    if (desejado.width() > cabe.width())
        tamanho.setHeight(std::min(cabe.height(), desejado.height() + barra));
    auto *rolagem = janela->findChild<QScrollArea *>(QString::fromLatin1(NOME_ROLAGEM), Qt::FindDirectChildrenOnly);
    if (!rolagem) {
        if (QLayout *l = janela->layout()) {
            auto *conteudo = new QWidget;
            conteudo->setObjectName(QStringLiteral("conteudo_cabe_na_tela"));
            conteudo->setLayout(l); // takes the layout, and its widgets, from the window
            rolagem = new QScrollArea(janela);
            rolagem->setObjectName(QString::fromLatin1(NOME_ROLAGEM));
            rolagem->setWidgetResizable(true);
            rolagem->setFrameShape(QFrame::NoFrame);
            rolagem->setWidget(conteudo);
            auto *novo = new QVBoxLayout(janela);
            novo->setContentsMargins(0, 0, 0, 0);
            novo->addWidget(rolagem);
        }
    }
    // A box that sizes itself from its layout (a message box) takes the whole fitting size.
    if (rolagem)
        rolagem->setMinimumSize(tamanho);
    janela->setMinimumSize(janela->minimumSize().boundedTo(tamanho));
    janela->setMaximumSize(janela->maximumSize().expandedTo(tamanho).boundedTo(cabe));
    janela->resize(tamanho);
    // Inside the free area, also when it was placed before.
    const QRect r = janela->frameGeometry();
    const int x = std::clamp(r.left(), disponivel.left(), std::max(disponivel.left(), disponivel.right() - r.width()));
    const int y = std::clamp(r.top(), disponivel.top(), std::max(disponivel.top(), disponivel.bottom() - r.height()));
    janela->move(x, y);
    return true;
}

void instalar() {
    if (g_filtro || !qApp)
        return;
    g_filtro = new FiltroCabeNaTela(qApp);
    qApp->installEventFilter(g_filtro);
}

} // namespace cabe_na_tela
