#pragma once
#include <QString>
#include <QtGlobal>

namespace viewer {

// Escapes the five characters that HTML gives a meaning: & first, then < > " '.
// An address in angle brackets is then shown instead of being taken for a tag.
QString escapar_html(const QString &texto);

// True when the text carries "<html" in any letter case.
bool contem_marcador_html(const QString &texto);

// A plain-text body as a preformatted block, escaped so that its "<" and "&" stay text.
QString texto_simples_para_html(const QString &texto);

// Longest header text (subject, addresses, date) shown on screen or in a printed
// report: laying out a megabyte-long subject takes minutes and hundreds of pages.
// Files written (.eml, mbox, CSV) keep the header whole.
inline constexpr qsizetype LIMITE_CABECALHO_EXIBIDO = 3000;

// `texto` when it holds at most `limite` characters, else its first `limite`
// characters (a surrogate pair is never split) followed by "…".
QString cortar_para_exibicao(const QString &texto, qsizetype limite = LIMITE_CABECALHO_EXIBIDO);

} // namespace viewer
