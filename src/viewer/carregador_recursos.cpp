/*
 * Answers every resource request of a message's documents from memory. DocumentoMensagem hands
 * each request to carregar, which sorts it by kind of address and returns a decoded image, or a
 * blank one when there is none to show. A web image comes in two steps: the first request gets the
 * blank and may start a fetch, and the arrival is stored here and signalled, so the document takes
 * the image and lays itself out again. Fetching needs ativar_busca_remota first.
 */
#include "viewer/carregador_recursos.h"

#include "viewer/buscador_imagens_remotas.h"
#include "viewer/politica_recursos.h"

#include <QAbstractTextDocumentLayout>

namespace viewer {

CarregadorRecursosMensagem::CarregadorRecursosMensagem(QObject *parent) : QObject(parent) {}

CarregadorRecursosMensagem::~CarregadorRecursosMensagem() = default;

void CarregadorRecursosMensagem::definir_imagens_cid(const QHash<QString, ImagemInline> &imagens_cid) {
    _cid = imagens_cid;
}

BuscadorImagensRemotas *CarregadorRecursosMensagem::ativar_busca_remota() {
    if (!_buscador) {
        _buscador = new BuscadorImagensRemotas(this);
        _buscador->definir_orcamento(&_orcamento);
        connect(_buscador, &BuscadorImagensRemotas::imagem_chegou, this, [this](const QUrl &url) {
            // Stored before the signal goes out, because ao_chegar reads the image from this map.
            _imagens_remotas.insert(url.toString(), _buscador->imagem(url));
            Q_EMIT imagem_remota_chegou(url);
        });
    }
    return _buscador;
}

void CarregadorRecursosMensagem::parar() {
    if (_buscador)
        _buscador->parar();
}

namespace {

// What an image that may not or cannot be shown gets. It must not be empty: for an
// empty answer Qt's image handler would open the image's name itself as a file
// (a path on disk, relative to the working folder, or a Qt resource).
const QImage &imagem_ausente() {
    static const QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.fill(Qt::transparent);
        return i;
    }();
    return img;
}

} // namespace

QImage CarregadorRecursosMensagem::decodificar(const QByteArray &bytes, const QString &nome) {
    bool excedeu = false;
    const QImage img = _orcamento.decodificar(bytes, &excedeu);
    // A null result here means the bytes were no image; a placeholder is not null, so carregar
    // caches it and does not ask the budget again.
    return excedeu ? imagem_substituta(nome) : img;
}

QVariant CarregadorRecursosMensagem::carregar(int tipo, const QUrl &url, bool pode_buscar) {
    if (tipo != QTextDocument::ImageResource)
        return {};
    const QString k = url.toString();
    switch (classificar_endereco_recurso(url)) {
    case TipoEnderecoRecurso::Dados: {
        if (auto it = _decodificadas.constFind(k); it != _decodificadas.cend())
            return *it;
        const auto d = decodificar_data_uri(url);
        const QImage img = d ? decodificar(d->bytes, QStringLiteral("embedded image")) : QImage();
        if (img.isNull())
            return imagem_ausente();
        _decodificadas.insert(k, img);
        return img;
    }
    case TipoEnderecoRecurso::Cid: {
        const QString id = limpar_content_id(url.path(QUrl::FullyDecoded));
        auto parte = _cid.constFind(id);
        if (parte == _cid.cend()) {
            // Exact match first, then any case: a reference to IMG1 finds a part stored as img1.
            // The cache key below uses the part's spelling, so both forms share one decoded image.
            for (auto it = _cid.cbegin(); it != _cid.cend(); ++it)
                if (it.key().compare(id, Qt::CaseInsensitive) == 0) {
                    parte = it;
                    break;
                }
        }
        if (parte == _cid.cend())
            return imagem_ausente();
        // By the part, not by the reference's text: each part is decoded once.
        const QString chave = QStringLiteral("cid:") + parte.key();
        if (auto it = _decodificadas.constFind(chave); it != _decodificadas.cend())
            return *it;
        const QImage img = decodificar(parte->bytes, parte->nome.isEmpty() ? parte.key() : parte->nome);
        if (img.isNull())
            return imagem_ausente();
        _decodificadas.insert(chave, img);
        return img;
    }
    case TipoEnderecoRecurso::Remoto: {
        if (auto it = _imagens_remotas.constFind(k); it != _imagens_remotas.cend())
            return *it;
        // Safe to repeat at each layout: pedir starts nothing for an address already running,
        // fetched or failed.
        if (pode_buscar && _buscador)
            _buscador->pedir(url);
        return imagem_ausente();
    }
    case TipoEnderecoRecurso::Recusado:
        return imagem_ausente();
    }
    return imagem_ausente();
}

DocumentoMensagem::DocumentoMensagem(CarregadorRecursosMensagem *carregador, bool busca_remota, QObject *parent)
    : QTextDocument(parent), _carregador(carregador), _busca_remota(busca_remota) {
    // Nothing may fall back to an application-wide provider either.
    setResourceProvider([](const QUrl &) { return QVariant(); });
    _relayout.setSingleShot(true);
    _relayout.setInterval(50);
    connect(&_relayout, &QTimer::timeout, this, [this]() { markContentsDirty(0, characterCount()); });
    // A document made without fetching does not listen; it shows what the loader holds when it
    // asks.
    if (carregador && busca_remota)
        connect(carregador, &CarregadorRecursosMensagem::imagem_remota_chegou, this, &DocumentoMensagem::ao_chegar);
}

QVariant DocumentoMensagem::loadResource(int type, const QUrl &name) {
    // The loader may be deleted before the document. Images then still get the blank one, so Qt
    // does not try the name as a file.
    if (!_carregador)
        return type == QTextDocument::ImageResource ? QVariant(imagem_ausente()) : QVariant();
    return _carregador->carregar(type, name, _busca_remota);
}

void DocumentoMensagem::ao_chegar(const QUrl &url) {
    if (!_carregador)
        return;
    // Gives the document the real image under the same address, so it no longer has to ask
    // loadResource for it.
    addResource(QTextDocument::ImageResource, url, _carregador->image_cache().value(url.toString()));
    // A running timer is not restarted, so a steady stream of images cannot put the relayout off.
    // Arrivals at 0, 20 and 40 ms share the one at 50 ms.
    if (!_relayout.isActive())
        _relayout.start();
}

} // namespace viewer
