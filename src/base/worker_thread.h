#pragma once
#include "base/desfecho.h"

#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

// Base of every long-running worker. `stop` only raises the cancel flag; the
// worker tests it at its own check points and always ends by itself.
class WorkerThread : public QThread {
public:
    using QThread::QThread;
    virtual void stop() { _is_cancelled.store(true); }
    bool is_cancelled() const { return _is_cancelled.load(); }

    // How the run ended; final once its finished signal was sent.
    const FimExecucao &fim() const { return _fim; }

    // Tests only: called at the start of every guarded run (a throw there is a failure of that run).
    static void set_antes_da_execucao_para_testes(std::function<void(const WorkerThread &)> f) {
        std::lock_guard<std::mutex> l(mutex_teste());
        antes_da_execucao() = std::move(f);
    }

protected:
    // Runs the body of `run`: an exception it lets escape makes the run "failed" with its text
    // (the per-file handling stays the body's); a raised cancel flag makes it "stopped".
    template <typename Corpo> void executar_protegido(Corpo &&corpo) {
        try {
            std::function<void(const WorkerThread &)> gancho;
            {
                std::lock_guard<std::mutex> l(mutex_teste());
                gancho = antes_da_execucao();
            }
            if (gancho)
                gancho(*this);
            corpo();
            _fim = is_cancelled() ? FimExecucao::parada() : FimExecucao::concluida();
        } catch (...) {
            _fim = FimExecucao::falha(causa_da_excecao_atual());
        }
    }

    std::atomic_bool _is_cancelled{false};
    FimExecucao _fim;

private:
    static std::mutex &mutex_teste() {
        static std::mutex m;
        return m;
    }
    static std::function<void(const WorkerThread &)> &antes_da_execucao() {
        static std::function<void(const WorkerThread &)> f;
        return f;
    }
};

// The outcome of the worker that sent the signal being handled (done when it is not a worker).
inline FimExecucao fim_do_worker(const QObject *w) {
    const auto *t = dynamic_cast<const WorkerThread *>(w);
    return t ? t->fim() : FimExecucao::concluida();
}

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
