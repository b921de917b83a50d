#include "viewer/ui/online_image_text_edit.h"

OnlineImageTextEdit::OnlineImageTextEdit(QWidget *parent) : QTextEdit(parent) {
    _carregador = new viewer::CarregadorRecursosMensagem(this);
    _carregador->ativar_busca_remota();
    setDocument(new viewer::DocumentoMensagem(_carregador, true, this));
}

QVariant OnlineImageTextEdit::loadResource(int resource_type, const QUrl &url) {
    // Never Qt's own loader: it would read local files.
    return _carregador->carregar(resource_type, url, true);
}
