#pragma once
// How a long run ended: done, stopped by the user, or failed with its cause. A run's own
// counts say what it did; this says whether the page may report them as the run's result.
#include <QString>

#include <exception>
#include <utility>

enum class Desfecho {
    concluida, // ran to its end (per-file failures are the run's counts, not this)
    parada,    // the user stopped it
    falhou,    // something outside the per-file handling ended it: `causa` says what
};

struct FimExecucao {
    Desfecho desfecho = Desfecho::concluida;
    QString causa; // only for falhou

    static FimExecucao concluida() { return {}; }
    static FimExecucao parada() { return {Desfecho::parada, QString()}; }
    static FimExecucao falha(QString causa) { return {Desfecho::falhou, std::move(causa)}; }
    bool falhou() const { return desfecho == Desfecho::falhou; }
};

// The text of the exception being handled, for a failure's cause (call only inside a catch).
inline QString causa_da_excecao_atual() {
    try {
        throw;
    } catch (const std::exception &e) {
        const QString t = QString::fromUtf8(e.what());
        return t.isEmpty() ? QStringLiteral("unknown error") : t;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
