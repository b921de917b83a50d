/*
 * A hover signal stores the link under the mouse, and the release handler reads it to tell a click
 * on a link from one on plain text.
 */
#include "export/ui/rotulo_check_clicavel.h"

#include <QCheckBox>
#include <QMouseEvent>

RotuloCheckClicavel::RotuloCheckClicavel(const QString &texto_html, QCheckBox *checkbox, QWidget *parent)
    : QLabel(texto_html, parent), _checkbox(checkbox) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkHovered, this, &RotuloCheckClicavel::_ao_passar_sobre_link);
}

void RotuloCheckClicavel::_ao_passar_sobre_link(const QString &link) {
    // Qt sends an empty string when the mouse leaves a link, so clicks toggle again.
    _link_sob_o_mouse = link;
}

void RotuloCheckClicavel::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && _link_sob_o_mouse.isEmpty() && _checkbox)
        _checkbox->toggle();
    QLabel::mouseReleaseEvent(event);
}
