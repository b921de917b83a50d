#pragma once
// Dialogs and boxes never larger than the screen: one that would not fit the
// screen's free area is shrunk into it and its content scrolls, so that every
// button stays reachable on a small laptop screen.
#include <QRect>

class QWidget;

namespace cabe_na_tela {

// Fits `janela` (a top-level dialog) into `disponivel`: when its size is larger,
// its layout moves into a scroll area and the window is made as large as fits.
// True when it had to be changed.
bool ajustar(QWidget *janela, const QRect &disponivel);

// From now on every dialog is fitted to its screen as it is shown. Once per application.
void instalar();

} // namespace cabe_na_tela
