#pragma once
#include <QRect>

// `desejada` moved and, where it must, shrunk so that all of it lies inside `disponivel`
// (the screen's available geometry): without a window manager nothing else brings a
// window that opens partly off-screen back into view.
QRect geometria_dentro_da_tela(const QRect &desejada, const QRect &disponivel);
