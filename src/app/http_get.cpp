/*
 * Turns Qt's asynchronous GET into a blocking call: the request starts, a local event loop runs
 * until the reply finishes, and the outcome is copied into the result. Time-out and cancel flag
 * both abort the reply, which makes it finish, so the loop has a single way out.
 */
#include "app/http_get.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

RespostaHttp http_get(const QUrl &url, int timeout_ms, const std::atomic_bool *cancelar) {
    RespostaHttp r;
    if (!url.isValid() || url.scheme().isEmpty()) {
        r.erro = QStringLiteral("invalid address");
        return r;
    }
    QNetworkAccessManager rede;
    QNetworkRequest pedido(url);
    pedido.setRawHeader("User-Agent", USER_AGENT_PADRAO);
    pedido.setTransferTimeout(timeout_ms);
    QNetworkReply *resposta = rede.get(pedido);

    QEventLoop laco;
    // setTransferTimeout() measures only time without data; this timer limits the whole request,
    // so a slow trickle ends too.
    QTimer prazo;
    prazo.setSingleShot(true);
    QObject::connect(&prazo, &QTimer::timeout, resposta, &QNetworkReply::abort);
    QTimer vigia;
    if (cancelar) {
        QObject::connect(&vigia, &QTimer::timeout, resposta, [resposta, cancelar] {
            if (cancelar->load())
                resposta->abort();
        });
        vigia.start(50);
    }
    QObject::connect(resposta, &QNetworkReply::finished, &laco, &QEventLoop::quit);
    prazo.start(timeout_ms);
    // A reply that has already finished would leave the loop waiting.
    if (!resposta->isFinished())
        laco.exec();
    vigia.stop();
    prazo.stop();

    r.status = resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (resposta->error() == QNetworkReply::NoError && r.status >= 200 && r.status < 300) {
        r.ok = true;
        r.corpo = resposta->readAll();
    } else {
        r.erro = resposta->errorString();
    }
    delete resposta;
    return r;
}
