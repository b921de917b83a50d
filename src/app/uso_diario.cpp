/*
 * Builds the day's counter address and sends it as one GET from a detached thread. g_em_andamento
 * rises before the thread starts and falls when the request ends or the thread can't be created.
 */
#include "app/uso_diario.h"

#include "app/http_get.h"

#include <QUrl>

#include <atomic>
#include <thread>

namespace {
std::atomic_int g_em_andamento{0};
}

QString chave_contador_do_dia(const QDate &dia, const QString &prefixo) {
    return prefixo + QStringLiteral("chk_") + dia.toString(QStringLiteral("yyyyMMdd"));
}

QString endereco_hit(const QDate &dia, const QString &url_base, const QString &prefixo) {
    return url_base + chave_contador_do_dia(dia, prefixo);
}

void _registrar_uso_diario_estatisticas() {
    _registrar_uso_diario_estatisticas(URL_CONTADOR_USO, PREFIXO_CHAVE_CONTADOR);
}

void _registrar_uso_diario_estatisticas(const QString &url_base, const QString &prefixo, int timeout_ms) {
    if (url_base.trimmed().isEmpty())
        return;
    // Raised before the thread exists, so hits_em_andamento already counts this hit when the
    // caller gets control back.
    ++g_em_andamento;
    try {
        std::thread([url_base, prefixo, timeout_ms] {
            try {
                // Local date of the computer, taken on the background thread as the hit goes out.
                const QUrl url(endereco_hit(QDate::currentDate(), url_base, prefixo));
                (void)http_get(url, timeout_ms); // the answer is never read
            } catch (...) {
            }
            --g_em_andamento;
        }).detach();
    } catch (...) {
        // The std::thread constructor throws when no thread can be started; its body never ran, so
        // the count is taken back here.
        --g_em_andamento;
    }
}

int hits_em_andamento() {
    return g_em_andamento.load();
}
