#pragma once
// The Missing? sub-tab keeps the last worker of each kind until the next start
// replaces it; a replaced worker goes once its thread has ended.
#include <QObject>
#include <QThread>

inline void sumiu_descartar_worker(QThread *w) {
    if (!w)
        return;
    if (w->isRunning())
        QObject::connect(w, &QThread::finished, w, &QObject::deleteLater);
    else
        w->deleteLater();
}
