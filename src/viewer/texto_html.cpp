#include "viewer/texto_html.h"

namespace viewer {

QString escapar_html(const QString &texto) {
    QString out;
    out.reserve(texto.size() + texto.size() / 8);
    for (const QChar c : texto) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#x27;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool contem_marcador_html(const QString &texto) {
    return texto.contains(QLatin1String("<html"), Qt::CaseInsensitive);
}

QString texto_simples_para_html(const QString &texto) {
    return QLatin1String("<pre>") + escapar_html(texto) + QLatin1String("</pre>");
}

} // namespace viewer
