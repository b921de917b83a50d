#pragma once
// Runs an EmailSearchWorker to its end and collects what it reported, in order.
#include "search/email_search_worker.h"

#include <QList>
#include <QStringList>

#include <functional>

struct ResultadoBuscaTeste {
    QList<FoundEmail> achados;
    QStringList logs;
    QList<int> fins; // every finished_signal value, in order
};

// `ao_achar` runs on the worker's thread for each match (e.g. to stop the worker).
inline ResultadoBuscaTeste buscar_sincrono(const QStringList &alvos, const SearchFilters &filtros = {},
                                           const std::function<void(EmailSearchWorker &)> &ao_achar = {}) {
    ResultadoBuscaTeste r;
    EmailSearchWorker w(alvos, filtros);
    QObject::connect(
        &w, &EmailSearchWorker::email_found_signal, &w,
        [&](const FoundEmail &e) {
            r.achados << e;
            if (ao_achar)
                ao_achar(w);
        },
        Qt::DirectConnection);
    QObject::connect(
        &w, &EmailSearchWorker::log_signal, &w, [&](const QString &t) { r.logs << t; }, Qt::DirectConnection);
    QObject::connect(
        &w, &EmailSearchWorker::finished_signal, &w, [&](int n) { r.fins << n; }, Qt::DirectConnection);
    w.start();
    w.wait();
    return r;
}

inline QStringList assuntos(const ResultadoBuscaTeste &r) {
    QStringList s;
    for (const FoundEmail &e : r.achados)
        s << e.email_data.subject;
    return s;
}
