#pragma once
// A long explanation that must not push a page's controls off a short screen:
// where the page has room it shows whole, as its design has it; where it has
// not, it keeps its own height up to a limit and scrolls inside it beyond.
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

class TextoRolavel : public QScrollArea {
public:
    // `altura_maxima` 0: the whole text.
    explicit TextoRolavel(QLabel *rotulo, int altura_maxima = 0) : _rotulo(rotulo), _altura_maxima(altura_maxima) {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWidget(rotulo);
        QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Maximum);
        politica.setHeightForWidth(true);
        setSizePolicy(politica);
    }

    void limitar_altura(int altura_maxima) {
        if (altura_maxima == _altura_maxima)
            return;
        _altura_maxima = altura_maxima;
        updateGeometry();
    }
    int altura_maxima() const { return _altura_maxima; }
    QLabel *rotulo() const { return _rotulo; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int largura) const override {
        const int borda = 2 * frameWidth();
        const int util = std::max(1, largura - borda);
        const bool quebra = _rotulo->wordWrap();
        int conteudo = quebra ? _rotulo->heightForWidth(util) : _rotulo->sizeHint().height();
        // A line wider than the box scrolls sideways: its bar takes height too.
        if (!quebra && _rotulo->sizeHint().width() > util)
            conteudo += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (_altura_maxima > 0)
            conteudo = std::min(conteudo, _altura_maxima);
        return conteudo + borda;
    }
    QSize sizeHint() const override {
        const int largura = _rotulo->sizeHint().width() + 2 * frameWidth();
        return {largura, heightForWidth(largura)};
    }
    QSize minimumSizeHint() const override {
        // The whole text never squeezed below its own height at the width it has.
        const int largura = width() > 1 ? width() : sizeHint().width();
        return {60, heightForWidth(largura)};
    }

protected:
    void resizeEvent(QResizeEvent *evento) override {
        QScrollArea::resizeEvent(evento);
        // The height follows the width: the layout asks again when a new width changes it.
        const int altura = heightForWidth(width());
        if (altura != _altura_pedida) {
            _altura_pedida = altura;
            updateGeometry();
        }
    }

private:
    QLabel *_rotulo;
    int _altura_maxima;
    int _altura_pedida = -1;
};
