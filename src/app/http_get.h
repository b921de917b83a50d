#pragma once
// One plain HTTP(S) GET with a time-out, run to its end on the calling thread (a worker thread or a
// plain background thread: it spins a local event loop of its own).
#include <QByteArray>
#include <QUrl>

#include <atomic>

// The header both the update check and the usage hit send.
inline constexpr const char *USER_AGENT_PADRAO = "Mozilla/5.0 (Windows NT 10.0; Win64; x64)";

struct RespostaHttp {
    bool ok = false; // an answer with a 2xx status arrived in time
    int status = 0;  // HTTP status, 0 without an answer
    QByteArray corpo;
    QString erro;
};

// `cancelar`, when given, is polled: raising it aborts the request.
RespostaHttp http_get(const QUrl &url, int timeout_ms, const std::atomic_bool *cancelar = nullptr);
