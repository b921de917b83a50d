#pragma once
#include <QThread>
#include <atomic>

// Base of every long-running worker. `stop` only raises the cancel flag; the
// worker tests it at its own check points and always ends by itself.
class WorkerThread : public QThread {
public:
    using QThread::QThread;
    virtual void stop() { _is_cancelled.store(true); }
    bool is_cancelled() const { return _is_cancelled.load(); }

protected:
    std::atomic_bool _is_cancelled{false};
};

// A worker slot counts as running when it holds a worker whose thread runs.
inline bool worker_running(const QThread *w) {
    return w != nullptr && w->isRunning();
}

// Lets go of a worker a slot no longer holds: at once when its thread has ended, else once it ends
// (a running QThread is never deleted).
inline void descartar_quando_terminar(QThread *w) {
    if (!w)
        return;
    if (w->isRunning())
        QObject::connect(w, &QThread::finished, w, &QObject::deleteLater);
    else
        w->deleteLater();
}
