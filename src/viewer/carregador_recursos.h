#pragma once
#include "viewer/politica_recursos.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVariant>

namespace viewer {

class BuscadorImagensRemotas;

// The one resource loader of a shown message. The view's document and every
// document printed or rendered from it ask only this loader, which serves
// data: images, the message's own inline parts (cid:) and web images that the
// viewer fetched; every other address (file:, qrc:, relative, UNC, other kinds
// of resources such as style sheets) gets nothing.
class CarregadorRecursosMensagem : public QObject {
    Q_OBJECT
public:
    explicit CarregadorRecursosMensagem(QObject *parent = nullptr);
    ~CarregadorRecursosMensagem() override;

    // The image parts of the message by cleaned Content-ID, each kept once and decoded
    // once, however many references name it.
    void definir_imagens_cid(const QHash<QString, ImagemInline> &imagens_cid);

    // Turns on fetching of web images (the view does; renderings only read what was fetched).
    BuscadorImagensRemotas *ativar_busca_remota();
    BuscadorImagensRemotas *buscador() const { return _buscador; }

    // `pode_buscar`: a web image not fetched yet is requested (answer later through
    // `imagem_remota_chegou`); otherwise only what is already fetched is served.
    QVariant carregar(int tipo, const QUrl &url, bool pode_buscar);

    // Stops every fetch; used when the viewer closes.
    void parar();

    // What is left of the message's image budget.
    const OrcamentoImagens &orcamento() const { return _orcamento; }

    // Successful web images, by the address's text form.
    const QHash<QString, QImage> &image_cache() const { return _imagens_remotas; }

Q_SIGNALS:
    void imagem_remota_chegou(const QUrl &url);

private:
    QImage decodificar(const QByteArray &bytes, const QString &nome);

    QHash<QString, ImagemInline> _cid;     // cleaned Content-ID -> the part
    QHash<QString, QImage> _decodificadas; // data: URIs and Content-IDs already decoded
    OrcamentoImagens _orcamento;           // shared by the view and every document printed from it
    QHash<QString, QImage> _imagens_remotas;
    BuscadorImagensRemotas *_buscador = nullptr;
};

// A rich-text document whose resources come only from a CarregadorRecursosMensagem.
// Qt's own loader (which reads local files and Qt resources) is never reached.
class DocumentoMensagem : public QTextDocument {
    Q_OBJECT
public:
    DocumentoMensagem(CarregadorRecursosMensagem *carregador, bool busca_remota, QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void ao_chegar(const QUrl &url);

    QPointer<CarregadorRecursosMensagem> _carregador;
    bool _busca_remota;
    QTimer _relayout; // many images arriving close together cost one relayout
};

} // namespace viewer
