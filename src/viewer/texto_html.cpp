/*
 * Turns plain text into HTML that displays the same characters. One loop does the escaping under
 * two limits, the length written and the characters read; the unlimited form calls it with both at
 * the largest value, and the preformatted block is built on that form.
 */
#include "viewer/texto_html.h"

#include <algorithm>
#include <limits>

namespace viewer {

QString escapar_html_ate(QStringView texto, qsizetype limite_escapado, qsizetype limite_caracteres, qsizetype *usados) {
    QString out;
    out.reserve(std::min(limite_escapado, texto.size() + texto.size() / 8));
    qsizetype i = 0;
    for (qsizetype caracteres = 0; i < texto.size() && caracteres < limite_caracteres; ++caracteres) {
        const QChar c = texto[i];
        QLatin1String entidade;
        switch (c.unicode()) {
        case '&':
            entidade = QLatin1String("&amp;");
            break;
        case '<':
            entidade = QLatin1String("&lt;");
            break;
        case '>':
            entidade = QLatin1String("&gt;");
            break;
        case '"':
            entidade = QLatin1String("&quot;");
            break;
        case '\'':
            entidade = QLatin1String("&#x27;");
            break;
        default:
            break;
        }
        const bool par = c.isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate();
        const qsizetype tamanho = entidade.size() > 0 ? entidade.size() : (par ? 2 : 1);
        // Tested before anything is appended, so an entity or a surrogate pair goes in whole or
        // not at all. With a limit of 7, "ab&" fits (2 + 5), while "abc&" stops after "abc" and
        // reports 3 used.
        if (out.size() + tamanho > limite_escapado)
            break;
        if (entidade.size() > 0)
            out += entidade;
        else
            out += texto.mid(i, tamanho);
        // Counts units read, not written: one for an entity, two for a pair.
        i += entidade.size() > 0 ? 1 : tamanho;
    }
    if (usados)
        *usados = i;
    return out;
}

QString escapar_html(const QString &texto) {
    constexpr qsizetype sem_limite = std::numeric_limits<qsizetype>::max();
    return escapar_html_ate(texto, sem_limite, sem_limite, nullptr);
}

bool contem_marcador_html(const QString &texto) {
    return texto.contains(QLatin1String("<html"), Qt::CaseInsensitive);
}

QString texto_simples_para_html(const QString &texto) {
    return QLatin1String("<pre>") + escapar_html(texto) + QLatin1String("</pre>");
}

} // namespace viewer
