#pragma once
#include "viewer/carregador_recursos.h"

#include <QTextEdit>

// The viewer's read-only body view. Its document takes images only from the
// message's resource loader; web images are fetched in the background and the
// view lays itself out again as they arrive.
class OnlineImageTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit OnlineImageTextEdit(QWidget *parent = nullptr);

    viewer::CarregadorRecursosMensagem *carregador() const { return _carregador; }
    // Web images fetched so far, by address.
    const QHash<QString, QImage> &image_cache() const { return _carregador->image_cache(); }

    QVariant loadResource(int resource_type, const QUrl &url) override;

private:
    viewer::CarregadorRecursosMensagem *_carregador;
};
