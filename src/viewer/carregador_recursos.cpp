#include "viewer/carregador_recursos.h"

#include "viewer/buscador_imagens_remotas.h"
#include "viewer/politica_recursos.h"

#include <QAbstractTextDocumentLayout>

namespace viewer {

CarregadorRecursosMensagem::CarregadorRecursosMensagem(QObject* parent) : QObject(parent) {}

CarregadorRecursosMensagem::~CarregadorRecursosMensagem() = default;

void CarregadorRecursosMensagem::definir_imagens_cid(const QHash<QString, QString>& imagens_cid) { _cid = imagens_cid; }

BuscadorImagensRemotas* CarregadorRecursosMensagem::ativar_busca_remota() {
    if (!_buscador) {
        _buscador = new BuscadorImagensRemotas(this);
        connect(_buscador, &BuscadorImagensRemotas::imagem_chegou, this, [this](const QUrl& url) {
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

QVariant CarregadorRecursosMensagem::carregar(int tipo, const QUrl& url, bool pode_buscar) {
    if (tipo != QTextDocument::ImageResource)
        return {};
    const QString k = url.toString();
    switch (classificar_endereco_recurso(url)) {
    case TipoEnderecoRecurso::Dados: {
        if (auto it = _decodificadas.constFind(k); it != _decodificadas.cend())
            return *it;
        auto d = decodificar_data_uri(url);
        if (!d)
            return {};
        const QImage img = QImage::fromData(d->bytes);
        if (img.isNull())
            return {};
        _decodificadas.insert(k, img);
        return img;
    }
    case TipoEnderecoRecurso::Cid: {
        if (auto it = _decodificadas.constFind(k); it != _decodificadas.cend())
            return *it;
        const QString id = limpar_content_id(url.path());
        QString uri = _cid.value(id);
        if (uri.isEmpty()) {
            for (auto it = _cid.cbegin(); it != _cid.cend(); ++it)
                if (it.key().compare(id, Qt::CaseInsensitive) == 0) {
                    uri = it.value();
                    break;
                }
        }
        if (uri.isEmpty())
            return {};
        auto d = decodificar_data_uri(QUrl(uri));
        if (!d)
            return {};
        const QImage img = QImage::fromData(d->bytes);
        if (img.isNull())
            return {};
        _decodificadas.insert(k, img);
        return img;
    }
    case TipoEnderecoRecurso::Remoto: {
        if (auto it = _imagens_remotas.constFind(k); it != _imagens_remotas.cend())
            return *it;
        if (pode_buscar && _buscador)
            _buscador->pedir(url);
        return {};
    }
    case TipoEnderecoRecurso::Recusado:
        return {};
    }
    return {};
}

DocumentoMensagem::DocumentoMensagem(CarregadorRecursosMensagem* carregador, bool busca_remota, QObject* parent)
    : QTextDocument(parent), _carregador(carregador), _busca_remota(busca_remota) {
    // Nothing may fall back to an application-wide provider either.
    setResourceProvider([](const QUrl&) { return QVariant(); });
    _relayout.setSingleShot(true);
    _relayout.setInterval(50);
    connect(&_relayout, &QTimer::timeout, this, [this]() { markContentsDirty(0, characterCount()); });
    if (carregador && busca_remota)
        connect(carregador, &CarregadorRecursosMensagem::imagem_remota_chegou, this, &DocumentoMensagem::ao_chegar);
}

QVariant DocumentoMensagem::loadResource(int type, const QUrl& name) {
    if (!_carregador)
        return {};
    return _carregador->carregar(type, name, _busca_remota);
}

void DocumentoMensagem::ao_chegar(const QUrl& url) {
    if (!_carregador)
        return;
    addResource(QTextDocument::ImageResource, url, _carregador->image_cache().value(url.toString()));
    if (!_relayout.isActive())
        _relayout.start();
}

} // namespace viewer
