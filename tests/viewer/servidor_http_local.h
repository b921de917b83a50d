/*
 * Accepts connections on a loopback port, records requests once their header block is complete,
 * and answers from a table keyed by the exact path. A connection goes from the handler set up in
 * the constructor to ler, which gathers bytes per socket, parses them, appends to pedidos and then
 * replies. It all runs in slots on the owner's thread, so nothing is locked and a test must let
 * the event loop spin. Register a route before its request arrives, or the reply is a 404.
 */
#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the viewer's tests, run on the test's
// own event loop. Each path answers with fixed bytes, a status, or never.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

struct RespostaHttp {
    int status = 200;
    // Left empty, the reply carries no Content-Type header at all.
    QByteArray tipo = "image/png";
    QByteArray corpo;
    QList<QPair<QByteArray, QByteArray>> cabecalhos; // extra headers
    bool nunca_responder = false;                    // hold the connection open, send nothing
    bool sem_content_length = false;                 // close-delimited body
};

Q_DECLARE_METATYPE(RespostaHttp)

struct PedidoHttp {
    QByteArray caminho;
    // A header sent twice keeps its last value, since insert replaces.
    QHash<QByteArray, QByteArray> cabecalhos; // lower-case names
};

class ServidorHttpLocal : public QObject {
public:
    // With `tls`, an https server (its certificate and key in `tls`).
    explicit ServidorHttpLocal(const QSslConfiguration *tls = nullptr) {
        if (tls) {
            auto *ssl = new QSslServer(this);
            ssl->setSslConfiguration(*tls);
            _servidor = ssl;
        } else {
            _servidor = new QTcpServer(this);
        }
        QObject::connect(_servidor, &QTcpServer::pendingConnectionAvailable, this, [this]() {
            while (QTcpSocket *s = _servidor->nextPendingConnection()) {
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s]() { ler(s); });
                // Bytes that arrived before readyRead was connected would not raise it again, so
                // they are read here.
                if (s->bytesAvailable() > 0)
                    ler(s);
            }
        });
        // Port 0 lets the system pick a free one; url() reads it back.
        _servidor->listen(QHostAddress::LocalHost, 0);
        _esquema = tls ? QStringLiteral("https") : QStringLiteral("http");
    }

    void rota(const QByteArray &caminho, const RespostaHttp &r) { _rotas.insert(caminho, r); }
    QUrl url(const QByteArray &caminho) const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                        .arg(_esquema)
                        .arg(_servidor->serverPort())
                        .arg(QString::fromLatin1(caminho)));
    }
    int acessos(const QByteArray &caminho) const {
        int n = 0;
        for (const auto &p : pedidos)
            n += p.caminho == caminho;
        return n;
    }

    QList<PedidoHttp> pedidos;

private:
    void ler(QTcpSocket *s) {
        QByteArray &buf = _buffers[s];
        buf += s->readAll();
        // A request may come in pieces: until the blank line arrives, the bytes wait in this
        // socket's buffer for the next call.
        const qsizetype fim = buf.indexOf("\r\n\r\n");
        if (fim < 0)
            return;
        const QList<QByteArray> linhas = buf.left(fim).split('\n');
        buf.remove(0, fim + 4);
        PedidoHttp p;
        const QList<QByteArray> primeira = linhas.value(0).trimmed().split(' ');
        // Includes any query string; a malformed first line gives an empty path.
        p.caminho = primeira.value(1);
        for (qsizetype i = 1; i < linhas.size(); ++i) {
            const qsizetype dp = linhas[i].indexOf(':');
            if (dp > 0)
                p.cabecalhos.insert(linhas[i].left(dp).trimmed().toLower(), linhas[i].mid(dp + 1).trimmed());
        }
        // Recorded before the reply is chosen, so acessos also counts unknown paths and requests
        // left unanswered.
        pedidos.append(p);
        const RespostaHttp r = _rotas.value(p.caminho, RespostaHttp{404, "text/plain", "not found", {}, false, false});
        if (r.nunca_responder)
            return;
        QByteArray resp = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
        if (!r.tipo.isEmpty())
            resp += "Content-Type: " + r.tipo + "\r\n";
        for (const auto &[k, v] : r.cabecalhos)
            resp += k + ": " + v + "\r\n";
        if (!r.sem_content_length)
            resp += "Content-Length: " + QByteArray::number(r.corpo.size()) + "\r\n";
        resp += "Connection: close\r\n\r\n" + r.corpo;
        s->write(resp);
        s->flush();
        // Closes only after pending bytes are written; without a Content-Length, this close is
        // what marks the body's end.
        s->disconnectFromHost();
    }

    QTcpServer *_servidor = nullptr;
    QString _esquema;
    QHash<QByteArray, RespostaHttp> _rotas;
    QHash<QTcpSocket *, QByteArray> _buffers;
};
