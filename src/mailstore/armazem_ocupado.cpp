/*
 * Keeps a mutex-guarded list of running activities: a guard object adds its entry when built and
 * removes it when destroyed, while the query returns the oldest one left, or nothing.
 */
#include "mailstore/armazem_ocupado.h"

#include <QList>

#include <mutex>
#include <utility>

namespace mailstore {
namespace {
std::mutex g_mutex;
QList<std::pair<quint64, QString>> g_detentores; // in the order they took the flag
quint64 g_proximo_id = 1;
} // namespace

std::optional<QString> atividade_armazem_ocupado() {
    std::lock_guard<std::mutex> trava(g_mutex);
    if (g_detentores.isEmpty())
        return std::nullopt;
    return g_detentores.first().second;
}

GuardaArmazemOcupado::GuardaArmazemOcupado(const QString &atividade) {
    std::lock_guard<std::mutex> trava(g_mutex);
    _id = g_proximo_id++;
    g_detentores.append({_id, atividade});
}

GuardaArmazemOcupado::~GuardaArmazemOcupado() {
    std::lock_guard<std::mutex> trava(g_mutex);
    for (qsizetype i = 0; i < g_detentores.size(); ++i) {
        // Matched by id because guards may share the same text and end in any order.
        if (g_detentores[i].first == _id) {
            g_detentores.removeAt(i);
            break;
        }
    }
}

} // namespace mailstore
