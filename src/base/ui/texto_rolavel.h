#pragma once
// A long explanation that must not push a page's controls off a short screen:
// the text keeps its own height up to a limit and scrolls inside it beyond.
#include <QFrame>
#include <QLabel>
#include <QScrollArea>

inline QScrollArea *texto_rolavel(QLabel *rotulo, int altura_maxima) {
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(rotulo);
    area->setMaximumHeight(altura_maxima);
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return area;
}
