/*
 * Builds what surrounds a message's body: the header block of the viewer, the notice shown while
 * loading, and the document used for printing. The document takes its images from the same loader
 * as the view, so those already decoded or fetched are reused.
 */
#include "viewer/documento_email.h"

#include "viewer/renderizacao.h"
#include "viewer/texto_html.h"

#include <QStringList>

namespace viewer {

QString montar_cabecalho_visor(const CamposCabecalho &c) {
    // Cut first, then escaped: the other way round, the cut could fall inside an entity and leave
    // half of it on screen.
    const auto campo = [](const QString &t) { return escapar_html(cortar_para_exibicao(t)); };
    return QLatin1String("<b>From:</b> ") + campo(c.from) + QLatin1String("<br><b>To:</b> ") + campo(c.to) +
           QLatin1String("<br><b>Date:</b> ") + campo(c.date) + QLatin1String("<br><b>Subject:</b> ") +
           campo(c.subject);
}

QString aviso_carregando_html() {
    const QStringList linhas{
        QStringLiteral("Please stay calm! If this email has many images,"),
        QStringLiteral("it may take a long time to appear on screen."),
        QStringLiteral("You may even think the program froze."),
        QStringLiteral("But I promise it will open."),
        QStringLiteral("Be patient..."),
    };
    return QLatin1String("<p style='color:#888;'><i>") + linhas.join(QLatin1Char('\n')) + QLatin1String("</i></p>");
}

std::unique_ptr<DocumentoMensagem> montar_documento_email(const CamposCabecalho &c, const QString &corpo_html,
                                                          CarregadorRecursosMensagem *carregador, int largura) {
    // The false turns fetching off. The document has no parent, so the caller owns it.
    auto doc = std::make_unique<DocumentoMensagem>(carregador, false);
    doc->setHtml(montar_html_documento(c.subject, c.from, c.to, c.date, corpo_html));
    doc->setTextWidth(largura);
    return doc;
}

} // namespace viewer
