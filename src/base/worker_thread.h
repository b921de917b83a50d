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
