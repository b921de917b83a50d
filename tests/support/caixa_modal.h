#pragma once
// Drives a real message box from a test: waits (at most `limite_ms`) for the box
// to become the active modal window, however long the work before it takes on a
// loaded machine, then hands it to `fn` once.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace testsupport {

inline void quando_caixa_abrir(std::function<void(QMessageBox *)> fn, int limite_ms = 20000) {
    auto *timer = new QTimer(qApp);
    auto *relogio = new QElapsedTimer;
    relogio->start();
    timer->setInterval(25);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, relogio, fn = std::move(fn), limite_ms] {
        auto *caixa = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!caixa && relogio->elapsed() < limite_ms)
            return;
        timer->stop();
        timer->deleteLater();
        delete relogio;
        fn(caixa);
    });
    timer->start();
}

} // namespace testsupport
