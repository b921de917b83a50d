#pragma once
#include "mailstore/raw_message.h"
#include "viewer/politica_recursos.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

namespace viewer {

// Longest prepared body, in characters. Past it the view shows the message's plain
// text instead: laying out more takes minutes and gigabytes. What the document may hold
// beyond length (elements, table cells, characters of text) is bounded in html_limitado.h.
inline constexpr qsizetype LIMITE_CORPO_PREPARADO = 8 * 1024 * 1024;

// The body of a message made ready for the view: HTML whose inline images keep
// cid: references (each rewritten as src="cid:<the part's id>"), plus those
// images by Content-ID for the resource loader, so an image named 500 times is
// still held and decoded once. Web images keep their addresses: the viewer fetches
// them itself, off the painting path.
struct CorpoPreparado {
    QString html;
    // Cleaned Content-ID -> the part, in the order the ids were first met.
    QList<QPair<QString, ImagemInline>> imagens_cid;
    // The HTML was past LIMITE_CORPO_PREPARADO or held more than the document may (html_limitado.h):
    // `html` is the plain text with a line saying so.
    bool so_texto = false;
    // The text was longer than the document may hold: only its beginning is shown, under a line saying so.
    bool cortado = false;

    QHash<QString, ImagemInline> imagens_cid_por_id() const;
};

// The line above the plain text shown in place of a body that is too large.
QString aviso_corpo_grande(qsizetype caracteres);
// The line above a text of which only the first `mostrados` characters are shown.
QString aviso_texto_cortado(qsizetype mostrados);
// A plain text as the view shows it ("<pre>", escaped, "</pre>"), cut when it is longer than the
// document may hold: at most CARACTERES_MAXIMOS_DOCUMENTO characters in LINHAS_MAXIMAS_DOCUMENTO
// lines, and at most LIMITE_CORPO_PREPARADO once escaped, so that "<" and "&" (several characters
// each when escaped) cannot make it longer. `mostrados` receives the characters kept.
QString texto_limitado_para_html(const QString &texto, qsizetype *mostrados = nullptr);
// What the view shows when the body could not be prepared or laid out for lack of memory.
QString aviso_sem_memoria_html();

// `raw_msg` may be null. `raw_body` gives the record's body text, asked only when the
// message yields no HTML part. `cancelado`, when given, is polled between parts.
CorpoPreparado preparar_corpo_email(const RawMessage *raw_msg, const std::function<QString()> &raw_body,
                                    const std::function<bool()> &cancelado = {});

// The prepared HTML alone.
QString process_email_html_content(const RawMessage *raw_msg, const QString &raw_body);

// Rewrites every src="cid:<id>" (either quote, any letter case in the id) whose id
// names one of `ids` as src="cid:<that id>", percent-encoded where a URL needs it;
// for a reference that two ids match (they differ in case only), the first of `ids`.
// References to no id stay as they are.
QString normalizar_referencias_cid(const QString &html, const QStringList &ids);

} // namespace viewer
