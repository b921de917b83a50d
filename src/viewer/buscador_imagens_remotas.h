#pragma once
#include "viewer/politica_recursos.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace viewer {

// Fetches the web images of one shown message, off the painting path: a request
// returns at once and the image arrives later through `imagem_chegou`. Each
// address is fetched at most once; failures are remembered for the life of the
// fetcher so a relayout never asks the network again.
class BuscadorImagensRemotas : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 LIMITE_BYTES_IMAGEM = 10 * 1024 * 1024;
    static constexpr int LIMITE_IMAGENS_POR_MENSAGEM = 200;
    static constexpr int TEMPO_LIMITE_MS = 5000;
    static constexpr int LIMITE_REDIRECIONAMENTOS = 10;
    static const char *const USER_AGENT;

    enum class Estado { Desconhecido, Pendente, Pronta, Falhou };

    explicit BuscadorImagensRemotas(QObject *parent = nullptr);
    ~BuscadorImagensRemotas() override;

    // Starts fetching `url` unless it is known, refused, or over the message's cap.
    // Returns the state of the address after the call.
    Estado pedir(const QUrl &url);

    Estado estado(const QUrl &url) const;
    // The fetched image, null when not (yet) fetched.
    QImage imagem(const QUrl &url) const;
    QString motivo_falha(const QUrl &url) const;
    int pendentes() const { return static_cast<int>(_respostas.size()); }
    int pedidos() const { return _pedidos; }

    // Aborts every running fetch and refuses new ones (the viewer is closing).
    void parar();

    // Tests may lower the caps.
    void definir_limites_para_testes(qint64 bytes_por_imagem, int imagens_por_mensagem, int tempo_limite_ms);
    // The message's image budget (kept by the caller, outliving this object); an
    // image past it arrives as a placeholder with its address's file name.
    void definir_orcamento(OrcamentoImagens *orcamento) { _orcamento = orcamento; }

Q_SIGNALS:
    void imagem_chegou(const QUrl &url);
    void imagem_falhou(const QUrl &url, const QString &motivo);

private:
    static QString chave(const QUrl &url);
    void falhar(const QString &k, const QUrl &url, const QString &motivo);
    void ao_receber(QNetworkReply *r);
    void ao_terminar(QNetworkReply *r);

    QNetworkAccessManager *_rede = nullptr;
    QHash<QString, QImage> _imagens;            // successful fetches
    QHash<QString, QString> _falhas;            // address -> reason
    QHash<QNetworkReply *, QString> _respostas; // running fetches
    QHash<QNetworkReply *, QByteArray> _dados;
    int _pedidos = 0;
    bool _parado = false;
    qint64 _limite_bytes = LIMITE_BYTES_IMAGEM;
    OrcamentoImagens *_orcamento = nullptr;
    int _limite_imagens = LIMITE_IMAGENS_POR_MENSAGEM;
    int _tempo_limite_ms = TEMPO_LIMITE_MS;
};

} // namespace viewer
