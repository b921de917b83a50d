// The viewer's HTML preparation takes any body: parsed, bounded and written out again, every
// time a tree no deeper than its limits.
#include "falha.h"
#include "mailstore/raw_message.h"
#include "viewer/html_limitado.h"
#include "viewer/preparacao_corpo.h"

#include <QRegularExpression>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    const QByteArray bytes(reinterpret_cast<const char *>(dados), qsizetype(tamanho));
    const QString html = viewer::limitar_html(QString::fromUtf8(bytes));
    // No script or style survives, and the elements written nest no deeper than the bounds
    // (void elements and the flattened cells' line breaks aside).
    // Whatever follows the name: a name character would make it another element.
    static const QRegularExpression proibido(QStringLiteral("<\\s*/?\\s*(script|style)(?![a-z0-9-])"),
                                             QRegularExpression::CaseInsensitiveOption);
    TIVORE_FUZZ_EXIGIR(!proibido.match(html).hasMatch());
    int profundidade = 0;
    for (qsizetype i = html.indexOf(QLatin1Char('<')); i >= 0; i = html.indexOf(QLatin1Char('<'), i + 1)) {
        if (html.sliced(i).startsWith(QLatin1String("</"))) {
            --profundidade;
            continue;
        }
        static const char *const vazios[] = {
            "<br",    "<img",   "<hr",     "<col",   "<meta",     "<link",    "<input", "<wbr",    "<area", "<base",
            "<embed", "<param", "<source", "<track", "<basefont", "<bgsound", "<frame", "<keygen", "<image"};
        bool vazio = false;
        for (const char *v : vazios) {
            const QLatin1String pre(v);
            if (html.sliced(i).startsWith(pre) && i + pre.size() < html.size() &&
                (html.at(i + pre.size()) == QLatin1Char('>') || html.at(i + pre.size()) == QLatin1Char(' ')))
                vazio = true;
        }
        if (!vazio)
            TIVORE_FUZZ_EXIGIR(++profundidade <= viewer::PROFUNDIDADE_MAXIMA_HTML + 1);
    }
    const RawMessage msg("Content-Type: text/html\n\n" + bytes);
    // The same for the body as the viewer gets it, HTML or text.
    TIVORE_FUZZ_EXIGIR(!proibido.match(viewer::process_email_html_content(&msg, QString::fromUtf8(bytes))).hasMatch());
    return 0;
}
