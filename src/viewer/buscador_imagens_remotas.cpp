/*
 * Downloads the web images of one message without blocking and keeps each outcome under the
 * address's text. pedir starts a fetch and records its reply in two hashes, one for the address
 * and one for the bytes. ao_receber gathers the bytes as they come, and ao_terminar moves the
 * address to the images or to the failures and then signals. estado reads those same hashes, so
 * moving an entry is what changes an address's state. Once parar has run, no fetch starts again.
 */
#include "viewer/buscador_imagens_remotas.h"

#include "viewer/politica_recursos.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace viewer {

const char *const BuscadorImagensRemotas::USER_AGENT = "Mozilla/5.0 (Windows NT 10.0; Win64; x64)";

namespace {

// A jar that neither keeps nor sends anything: a shown message must not be able
// to set or read cookies.
class PoteSemCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

} // namespace

BuscadorImagensRemotas::BuscadorImagensRemotas(QObject *parent) : QObject(parent) {
    _rede = new QNetworkAccessManager(this);
    _rede->setCookieJar(new PoteSemCookies(_rede));
    // Under this policy a hop is followed only after redirectAllowed, which the redirected handler
    // in pedir emits for the targets it accepts.
    _rede->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

BuscadorImagensRemotas::~BuscadorImagensRemotas() {
    // Stops the replies while the hashes still exist; the manager is a child and is deleted later,
    // in ~QObject.
    parar();
}

QString BuscadorImagensRemotas::chave(const QUrl &url) {
    return url.toString();
}

BuscadorImagensRemotas::Estado BuscadorImagensRemotas::estado(const QUrl &url) const {
    const QString k = chave(url);
    if (_imagens.contains(k))
        return Estado::Pronta;
    if (_falhas.contains(k))
        return Estado::Falhou;
    // Running fetches are keyed by reply, so the address has to be searched for among the values.
    for (auto it = _respostas.cbegin(); it != _respostas.cend(); ++it)
        if (it.value() == k)
            return Estado::Pendente;
    return Estado::Desconhecido;
}

QImage BuscadorImagensRemotas::imagem(const QUrl &url) const {
    return _imagens.value(chave(url));
}

QString BuscadorImagensRemotas::motivo_falha(const QUrl &url) const {
    return _falhas.value(chave(url));
}

void BuscadorImagensRemotas::definir_limites_para_testes(qint64 bytes_por_imagem, int imagens_por_mensagem,
                                                         int tempo_limite_ms) {
    // The byte limit is read as data arrives, so it also binds running fetches; the other two take
    // effect at the next pedir.
    _limite_bytes = bytes_por_imagem;
    _limite_imagens = imagens_por_mensagem;
    _tempo_limite_ms = tempo_limite_ms;
}

void BuscadorImagensRemotas::falhar(const QString &k, const QUrl &url, const QString &motivo) {
    // Stored before the signal, so a slot that calls estado or motivo_falha already sees the
    // failure.
    _falhas.insert(k, motivo);
    Q_EMIT imagem_falhou(url, motivo);
}

BuscadorImagensRemotas::Estado BuscadorImagensRemotas::pedir(const QUrl &url) {
    const Estado atual = estado(url);
    if (atual != Estado::Desconhecido)
        return atual;
    const QString k = chave(url);
    if (classificar_endereco_recurso(url) != TipoEnderecoRecurso::Remoto) {
        falhar(k, url, QStringLiteral("not a web address"));
        return Estado::Falhou;
    }
    if (_parado) {
        // Not remembered: the viewer is going away anyway.
        return Estado::Falhou;
    }
    // With the default of 200, the 200th fetch finds the count at 199 and starts, and the next new
    // address is refused. A fetch that fails later does not give its place back.
    if (_pedidos >= _limite_imagens) {
        falhar(k, url, QStringLiteral("too many remote images in this message"));
        return Estado::Falhou;
    }
    ++_pedidos;

    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(USER_AGENT));
    // Counts time without any data moving, not the whole download, so a slow but steady image is
    // not cut off.
    req.setTransferTimeout(_tempo_limite_ms);
    req.setMaximumRedirectsAllowed(LIMITE_REDIRECIONAMENTOS);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    QNetworkReply *r = _rede->get(req);
    _respostas.insert(r, k);
    _dados.insert(r, QByteArray());
    // The address each hop starts from: when `redirected` comes, the reply's url()
    // already names the new target, so it cannot tell where the hop came from.
    auto origem_do_salto = std::make_shared<QUrl>(url);
    connect(r, &QNetworkReply::redirected, this, [r, origem_do_salto](const QUrl &para) {
        // Only web addresses may follow, and never from https down to http: a redirect
        // to file: or anything else is refused.
        const QUrl destino = origem_do_salto->resolved(para);
        // True for https to http, false for http to https and for hops that keep their scheme.
        const bool rebaixa = origem_do_salto->scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                             destino.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
        if (classificar_endereco_recurso(destino) == TipoEnderecoRecurso::Remoto && !rebaixa) {
            *origem_do_salto = destino;
            Q_EMIT r->redirectAllowed();
        } else {
            r->abort();
        }
    });
    connect(r, &QNetworkReply::metaDataChanged, this, [this, r]() {
        bool ok = false;
        // Refuses an oversized image before its body is read. Without a usable length ok stays
        // false, and the count in ao_receber is what enforces the limit.
        const qint64 tamanho = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && tamanho > _limite_bytes) {
            r->setProperty("tivore_motivo", QStringLiteral("image larger than the limit"));
            r->abort();
        }
    });
    connect(r, &QNetworkReply::readyRead, this, [this, r]() { ao_receber(r); });
    connect(r, &QNetworkReply::finished, this, [this, r]() { ao_terminar(r); });
    return Estado::Pendente;
}

void BuscadorImagensRemotas::ao_receber(QNetworkReply *r) {
    auto it = _dados.find(r);
    if (it == _dados.end() || !r->isOpen())
        return;
    const QByteArray pedaco = r->readAll();
    // The sum is tested before appending, so the buffer never passes the limit. At 10485760 bytes,
    // 10485000 held plus a piece of 760 still fits, and a piece of 761 aborts.
    if (it->size() + pedaco.size() > _limite_bytes) {
        r->setProperty("tivore_motivo", QStringLiteral("image larger than the limit"));
        it->clear();
        // abort() can emit finished before it returns, and ao_terminar then removes this entry, so
        // `it` must not be used afterwards.
        r->abort();
        return;
    }
    it->append(pedaco);
}

void BuscadorImagensRemotas::ao_terminar(QNetworkReply *r) {
    if (!_respostas.contains(r))
        return;
    // Bytes may still be waiting when finished comes. They are read before the reason is looked
    // up, so a last piece that passes the limit still fails the image.
    ao_receber(r);
    const QString k = _respostas.take(r);
    const QByteArray corpo = _dados.take(r);
    // The address as it was asked for; after a redirect the reply's url() would name the target,
    // which no caller knows.
    const QUrl url(k);
    r->deleteLater();

    // Looked at before error(), because our own abort also sets an error, whose text would hide
    // the real reason.
    const QString motivo_proprio = r->property("tivore_motivo").toString();
    if (!motivo_proprio.isEmpty()) {
        falhar(k, url, motivo_proprio);
        return;
    }
    if (r->error() != QNetworkReply::NoError) {
        falhar(k, url, r->errorString());
        return;
    }
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        falhar(k, url, QStringLiteral("HTTP status %1").arg(status));
        return;
    }
    bool excedeu = false;
    QImage img = _orcamento ? _orcamento->decodificar(corpo, &excedeu) : decodificar_imagem_raster(corpo);
    // The placeholder counts as a success and is stored like an image. A path ending in logo.png
    // gives that name; one ending in a slash has no file name, so the host is used.
    if (excedeu)
        img = imagem_substituta(url.fileName().isEmpty() ? url.host() : url.fileName());
    if (img.isNull()) {
        falhar(k, url, QStringLiteral("not an image"));
        return;
    }
    _imagens.insert(k, img);
    Q_EMIT imagem_chegou(url);
}

void BuscadorImagensRemotas::parar() {
    _parado = true;
    // A copy of the keys, since the loop removes entries. Each reply is forgotten and disconnected
    // before its abort, so no failure is recorded or signalled. A second call finds nothing to do.
    const auto respostas = _respostas.keys();
    for (QNetworkReply *r : respostas) {
        _respostas.remove(r);
        _dados.remove(r);
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
}

} // namespace viewer
