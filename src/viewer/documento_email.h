#pragma once
#include "viewer/carregador_recursos.h"

#include <QString>
#include <memory>

namespace viewer {

// The four header values shown by the viewer and printed above the body.
struct CamposCabecalho {
    QString subject;
    QString from;
    QString to;
    QString date;
};

// The viewer's header block: From, To, Date, Subject, each value escaped.
QString montar_cabecalho_visor(const CamposCabecalho &c);

// The grey notice the view shows while the body is being prepared.
QString aviso_carregando_html();

// The printable document: header and body laid out at `largura`, its images only from
// `carregador` (nothing is fetched for it: web images the view has not fetched are missing).
std::unique_ptr<DocumentoMensagem> montar_documento_email(const CamposCabecalho &c, const QString &corpo_html,
                                                          CarregadorRecursosMensagem *carregador, int largura = 800);

} // namespace viewer
