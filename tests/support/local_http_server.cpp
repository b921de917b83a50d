/*
 * Answers HTTP requests on a loopback socket from a scripted table. Each new connection gets its
 * own buffer, where bytes gather until the blank line that ends the headers; the request is then
 * parsed, recorded and answered, and the connection closes. The slots run on the owning thread's
 * event loop and share the table, buffers and request list without a lock. Listening has to start
 * before porta or url is used, because the system picks the port then.
 */
#include "support/local_http_server.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace testsupport {

LocalHttpServer::LocalHttpServer(QObject *parent) : QObject(parent), _servidor(new QTcpServer(this)) {
    connect(_servidor, &QTcpServer::newConnection, this, &LocalHttpServer::_ao_conectar);
}

LocalHttpServer::~LocalHttpServer() = default;

bool LocalHttpServer::iniciar() {
    return _servidor->listen(QHostAddress::LocalHost, 0);
}

quint16 LocalHttpServer::porta() const {
    return _servidor->serverPort();
}

QUrl LocalHttpServer::url(const QString &caminho) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(porta()).arg(caminho));
}

void LocalHttpServer::definir(const QByteArray &caminho, const RespostaRoteirizada &resposta) {
    _respostas.insert(caminho, resposta);
}

void LocalHttpServer::_ao_conectar() {
    while (QTcpSocket *s = _servidor->nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] { _ao_ler(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            _buffers.remove(s);
            s->deleteLater();
        });
    }
}

void LocalHttpServer::_ao_ler(QTcpSocket *s) {
    QByteArray &buf = _buffers[s];
    buf += s->readAll();
    const qsizetype fim = buf.indexOf("\r\n\r\n");
    // The headers may arrive over several readyRead signals; the part received so far stays in the
    // buffer.
    if (fim < 0)
        return;
    const QList<QByteArray> linhas = buf.left(fim).split('\n');
    buf.clear();
    PedidoRecebido p;
    const QList<QByteArray> primeira = linhas.value(0).trimmed().split(' ');
    p.metodo = primeira.value(0);
    p.caminho = primeira.value(1);
    for (qsizetype i = 1; i < linhas.size(); ++i) {
        const QByteArray l = linhas.at(i).trimmed();
        const qsizetype dois_pontos = l.indexOf(':');
        if (dois_pontos > 0)
            p.cabecalhos.insert(l.left(dois_pontos).trimmed().toLower(), l.mid(dois_pontos + 1).trimmed());
    }
    _pedidos.append(p);

    RespostaRoteirizada r;
    // The lookup ignores the query while the recorded path keeps it: /a?x=1 gets the answer set
    // for /a.
    const QByteArray caminho = p.caminho.split('?').value(0);
    if (_respostas.contains(caminho))
        r = _respostas.value(caminho);
    else
        r = RespostaRoteirizada{404, "not found", "text/plain", 0};

    // The client may be gone before a delayed answer is due; the guarded pointer is then null and
    // nothing is written.
    QPointer<QTcpSocket> guarda(s);
    auto responder = [guarda, r] {
        if (!guarda)
            return;
        QByteArray resp = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
        resp += "Content-Type: " + r.tipo + "\r\n";
        resp += "Content-Length: " + QByteArray::number(r.corpo.size()) + "\r\n";
        resp += "Connection: close\r\n\r\n";
        resp += r.corpo;
        guarda->write(resp);
        guarda->disconnectFromHost();
    };
    if (r.atraso_ms > 0)
        QTimer::singleShot(r.atraso_ms, this, responder);
    else
        responder();
}

} // namespace testsupport
