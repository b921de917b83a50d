#include "base/ui/cabe_na_tela.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace cabe_na_tela {

namespace {

const char *const NOME_ROLAGEM = "rolagem_cabe_na_tela";
const char *const NOME_RESPOSTA = "resposta_cabe_na_tela";
const char *const AJUSTE_PENDENTE = "ajuste_cabe_na_tela_pendente";

// The room a window may take in `disponivel`: the title bar and the frame a window manager adds are left out.
QSize area_util(const QWidget *janela, const QRect &disponivel) {
    const int titulo = janela->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
    return QSize(disponivel.width() - 8, disponivel.height() - titulo);
}

int largura_barra(const QWidget *w) {
    return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
}

// A window that was shrunk opens where Qt placed it for its old size, often at the screen's corner: it is
// centred again over its parent window (as Qt centres a dialog), or in the free area, and kept inside it.
void posicionar(QWidget *janela, const QRect &disponivel, bool centrar) {
    const QRect quadro = janela->frameGeometry();
    QPoint canto = quadro.topLeft();
    if (centrar) {
        const QWidget *pai = janela->parentWidget() ? janela->parentWidget()->window() : nullptr;
        const QRect sobre = pai && pai->isVisible() ? pai->frameGeometry() : disponivel;
        canto = sobre.center() - QPoint(quadro.width() / 2, quadro.height() / 2);
    }
    const int x =
        std::clamp(canto.x(), disponivel.left(), std::max(disponivel.left(), disponivel.right() - quadro.width()));
    const int y =
        std::clamp(canto.y(), disponivel.top(), std::max(disponivel.top(), disponivel.bottom() - quadro.height()));
    if (QPoint(x, y) != quadro.topLeft())
        janela->move(x, y);
}

// The layout, inside `l` or a widget it holds, that holds `w` itself.
QLayout *layout_que_tem(QLayout *l, QWidget *w) {
    if (!l)
        return nullptr;
    if (l->indexOf(w) >= 0)
        return l;
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem *item = l->itemAt(i);
        QLayout *dentro = item->layout() ? item->layout() : (item->widget() ? item->widget()->layout() : nullptr);
        if (QLayout *achado = layout_que_tem(dentro, w))
            return achado;
    }
    return nullptr;
}

// What answers the dialog: its button box, else its default button when it closes its layout.
QWidget *botoes_de_resposta(QWidget *janela) {
    if (auto *caixa = janela->findChild<QDialogButtonBox *>())
        return caixa;
    for (QPushButton *b : janela->findChildren<QPushButton *>()) {
        if (!b->isDefault())
            continue;
        QLayout *l = layout_que_tem(janela->layout(), b);
        if (l && l->indexOf(b) == l->count() - 1)
            return b;
    }
    return nullptr;
}

// A dialog of our own larger than the room: made as large as fits when its layout allows it; otherwise its
// content moves into a scroll area, and what answers it (its buttons) stays below, in sight.
bool ajustar_dialogo(QWidget *janela, const QRect &disponivel) {
    const QSize cabe = area_util(janela, disponivel);
    const QSize atual = janela->size();
    if (atual.width() <= cabe.width() && atual.height() <= cabe.height())
        return false;
    QSize minimo = janela->minimumSize();
    if (QLayout *l = janela->layout())
        minimo = minimo.expandedTo(l->totalMinimumSize());
    if (minimo.width() <= cabe.width() && minimo.height() <= cabe.height()) {
        janela->resize(atual.boundedTo(cabe));
        posicionar(janela, disponivel, true);
        return true;
    }

    const QSize desejado = atual.expandedTo(minimo);
    // The scroll bar that appears on one side takes room from the other: give it that room when there is some.
    const int barra = largura_barra(janela);
    QSize tamanho = desejado.boundedTo(cabe);
    if (desejado.height() > cabe.height())
        tamanho.setWidth(std::min(cabe.width(), desejado.width() + barra));
    if (desejado.width() > cabe.width())
        tamanho.setHeight(std::min(cabe.height(), desejado.height() + barra));
    auto *rolagem = janela->findChild<QScrollArea *>(QString::fromLatin1(NOME_ROLAGEM), Qt::FindDirectChildrenOnly);
    QWidget *embaixo = janela->findChild<QWidget *>(QString::fromLatin1(NOME_RESPOSTA), Qt::FindDirectChildrenOnly);
    if (!rolagem) {
        if (QLayout *l = janela->layout()) {
            // The answer's buttons leave the layout that will scroll, with the margins they had.
            QWidget *resposta = botoes_de_resposta(janela);
            QMargins margens_resposta;
            if (QLayout *dono = resposta ? layout_que_tem(l, resposta) : nullptr) {
                margens_resposta = dono->contentsMargins();
                dono->removeWidget(resposta);
            }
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
            novo->addWidget(rolagem, 1);
            if (resposta) {
                embaixo = new QWidget(janela);
                embaixo->setObjectName(QString::fromLatin1(NOME_RESPOSTA));
                auto *linha = new QHBoxLayout(embaixo);
                linha->setContentsMargins(margens_resposta.left(), 6, margens_resposta.right(),
                                          std::max(6, margens_resposta.bottom()));
                linha->addWidget(resposta);
                novo->addWidget(embaixo);
            }
        }
    }
    const int altura_resposta = embaixo ? embaixo->sizeHint().height() : 0;
    if (rolagem)
        rolagem->setMinimumSize(tamanho.width(), std::max(60, tamanho.height() - altura_resposta));
    janela->setMinimumSize(janela->minimumSize().boundedTo(tamanho));
    janela->setMaximumSize(janela->maximumSize().expandedTo(tamanho).boundedTo(cabe));
    janela->resize(tamanho);
    posicionar(janela, disponivel, true);
    return true;
}

// A message box as wide as a small screen (a word wider than the screen made it take the whole width) would
// lose its frame beyond the edge: it is made that much narrower, its text still wrapped as the box wrapped it.
bool estreitar_caixa(QMessageBox *caixa, QGridLayout *grade, int largura) {
    if (caixa->width() <= largura)
        return false;
    grade->activate();
    const int altura = grade->hasHeightForWidth() ? grade->totalHeightForWidth(largura) : caixa->height();
    caixa->setFixedSize(largura, std::max(altura, caixa->height()));
    return true;
}

// A message box sizes itself again whenever its layout changes (its own width limit, the text wrapped to
// it), so its layout is left as it is: only its text goes into a scroll area of the height that fits,
// and the buttons stay below it, in sight. `ao_mostrar`: it is being shown (it sizes itself first and is
// centred); otherwise it has sized itself again since.
bool ajustar_caixa(QMessageBox *caixa, const QRect &disponivel, bool ao_mostrar) {
    auto *grade = qobject_cast<QGridLayout *>(caixa->layout());
    auto *rotulo = caixa->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!grade || !rotulo)
        return ajustar_dialogo(caixa, disponivel);
    // The box takes the size it wants (only a shown box computes it).
    auto pedir_tamanho = [caixa] {
        if (!caixa->isVisible())
            return;
        QEvent pedido(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(caixa, &pedido);
    };
    if (ao_mostrar)
        pedir_tamanho();
    // Its width the box keeps within the screen by itself, wrapping its text (anywhere, when a word is wider),
    // save the frame around it.
    const int moldura = std::max(0, caixa->frameGeometry().width() - caixa->width());
    const QSize cabe(disponivel.width() - moldura, area_util(caixa, disponivel).height());
    QScrollArea *rolagem = nullptr;
    for (QScrollArea *r : caixa->findChildren<QScrollArea *>(QString::fromLatin1(NOME_ROLAGEM)))
        if (r->widget() == rotulo)
            rolagem = r;
    if (!rolagem && caixa->height() <= cabe.height()) {
        const bool estreitou = estreitar_caixa(caixa, grade, cabe.width());
        posicionar(caixa, disponivel, ao_mostrar);
        return estreitou;
    }
    // Everything is laid out at the box's present size before it is measured.
    grade->invalidate();
    grade->setGeometry(QRect(QPoint(0, 0), caixa->size()));
    const int barra = largura_barra(caixa);
    if (!rolagem) {
        const int indice = grade->indexOf(rotulo);
        int linha = 0, coluna = 0, linhas = 1, colunas = 1;
        grade->getItemPosition(indice, &linha, &coluna, &linhas, &colunas);
        const int largura_texto = rotulo->width();
        const int sobra_largura = std::max(0, caixa->width() + barra - cabe.width());
        grade->removeWidget(rotulo);
        rolagem = new QScrollArea;
        rolagem->setObjectName(QString::fromLatin1(NOME_ROLAGEM));
        rolagem->setFrameShape(QFrame::NoFrame);
        rolagem->setWidgetResizable(true);
        // A word wider than the text's room still shows, sideways.
        rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        rolagem->setWidget(rotulo);
        // The text keeps the width the box gave it, the scroll bar beside it.
        rolagem->setMinimumWidth(std::max(120, largura_texto + barra - sobra_largura));
        rolagem->setFixedHeight(rotulo->height());
        grade->addWidget(rolagem, linha, coluna, linhas, colunas);
        grade->invalidate();
        grade->setGeometry(QRect(QPoint(0, 0), caixa->size()));
    }
    const int largura_rotulo = std::max(1, rolagem->minimumWidth() - barra);
    const int natural = rotulo->wordWrap() ? rotulo->heightForWidth(largura_rotulo) : rotulo->sizeHint().height();
    const int resto = caixa->height() - rolagem->height();
    const int minimo = std::min(natural, 3 * rotulo->fontMetrics().lineSpacing());
    const int altura = std::clamp(cabe.height() - resto, minimo, std::max(minimo, natural));
    if (altura != rolagem->height() || rolagem->minimumHeight() != altura) {
        rolagem->setFixedHeight(altura);
        pedir_tamanho();
    }
    estreitar_caixa(caixa, grade, cabe.width());
    posicionar(caixa, disponivel, ao_mostrar);
    return true;
}

// The screen a dialog opens on: its parent window's, where Qt centres it, else its own.
const QScreen *tela_de(const QWidget *w) {
    if (const QWidget *pai = w->parentWidget() ? w->parentWidget()->window() : nullptr; pai && pai->screen())
        return pai->screen();
    return w->screen() ? w->screen() : QGuiApplication::primaryScreen();
}

class FiltroCabeNaTela : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (!o->isWidgetType() || (e->type() != QEvent::Show && e->type() != QEvent::Resize))
            return false;
        auto *w = static_cast<QWidget *>(o);
        if (!w->isWindow() || !qobject_cast<QDialog *>(w))
            return false;
        const QScreen *tela = tela_de(w);
        if (!tela)
            return false;
        if (e->type() == QEvent::Show) {
            ajustar(w, tela->availableGeometry());
            return false;
        }
        // A message box that grew after it was shown (its details opened) is fitted again once it has settled.
        auto *caixa = qobject_cast<QMessageBox *>(w);
        if (!caixa || !caixa->isVisible() || caixa->property(AJUSTE_PENDENTE).toBool())
            return false;
        caixa->setProperty(AJUSTE_PENDENTE, true);
        QTimer::singleShot(0, caixa, [caixa] {
            caixa->setProperty(AJUSTE_PENDENTE, false);
            if (const QScreen *t = tela_de(caixa))
                ajustar_caixa(caixa, t->availableGeometry(), false);
        });
        return false;
    }
};

QPointer<FiltroCabeNaTela> g_filtro;

} // namespace

bool ajustar(QWidget *janela, const QRect &disponivel) {
    if (!janela || !disponivel.isValid())
        return false;
    if (auto *caixa = qobject_cast<QMessageBox *>(janela))
        return ajustar_caixa(caixa, disponivel, true);
    return ajustar_dialogo(janela, disponivel);
}

void instalar() {
    if (g_filtro || !qApp)
        return;
    g_filtro = new FiltroCabeNaTela(qApp);
    qApp->installEventFilter(g_filtro);
}

} // namespace cabe_na_tela
