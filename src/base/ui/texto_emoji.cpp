/*
 * Converts plain text to rich text in one pass over its code points. Ordinary characters gather in
 * a buffer, which is escaped and flushed before each emoji span and once more at the end, so the
 * text keeps its order.
 */
#include "base/ui/texto_emoji.h"

#include <QList>

QString familia_emoji() {
#ifdef Q_OS_WIN
    return QStringLiteral("Segoe UI Emoji");
#else
    return QStringLiteral("Noto Color Emoji");
#endif
}

QString html_com_emoji_colorido(const QString &texto) {
    const QList<uint> cps = texto.toUcs4();
    QString html;
    QString normal;
    auto despejar = [&] {
        // Escaping comes first; the other way round the "<br>" itself would be escaped.
        html += normal.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        normal.clear();
    };
    for (qsizetype i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        if (i + 1 < cps.size() && cps[i + 1] == 0xFE0F) {
            QString seq = QString::fromUcs4(&c, 1) + QChar(0xFE0F);
            ++i;
            // "1", U+FE0F, U+20E3 become one span: i stops on the keycap mark and the loop steps
            // past it.
            if (i + 1 < cps.size() && cps[i + 1] == 0x20E3) {
                seq += QChar(0x20E3);
                ++i;
            }
            despejar();
            html += QStringLiteral("<span style=\"font-family: '%1';\">").arg(familia_emoji()) + seq.toHtmlEscaped() +
                    QStringLiteral("</span>");
            continue;
        }
        normal += QString::fromUcs4(&c, 1);
    }
    despejar();
    return html;
}
