#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests of code that fetches over the network. It answers
// each path with a scripted status, body and delay, and records every request it received.
// It lives on the thread that created it: that thread's event loop must run (QTRY_*, QSignalSpy::wait).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

struct RespostaRoteirizada {
    int status = 200;
    QByteArray corpo;
    QByteArray tipo = "application/json";
    int atraso_ms = 0; // wait this long before answering
};

struct PedidoRecebido {
    QByteArray metodo;
    QByteArray caminho;                       // path and query as sent
    QHash<QByteArray, QByteArray> cabecalhos; // names in lower case
};

class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    explicit LocalHttpServer(QObject *parent = nullptr);
    ~LocalHttpServer() override;

    bool iniciar(); // listens on 127.0.0.1 on a free port
    quint16 porta() const;
    QUrl url(const QString &caminho) const; // http://127.0.0.1:<port><caminho>

    // Answer for `caminho` (exact path); unknown paths get 404.
    void definir(const QByteArray &caminho, const RespostaRoteirizada &resposta);

    QList<PedidoRecebido> pedidos() const { return _pedidos; }

private:
    void _ao_conectar();
    void _ao_ler(QTcpSocket *s);

    QTcpServer *_servidor = nullptr;
    QHash<QByteArray, RespostaRoteirizada> _respostas;
    QHash<QTcpSocket *, QByteArray> _buffers;
    QList<PedidoRecebido> _pedidos;
};

} // namespace testsupport
