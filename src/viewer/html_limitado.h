#pragma once
// Mail HTML made safe for the rich-text document. Its layout costs far more than
// linear time on deeply nested or unclosed elements (a few KB of nested tables
// froze the window for a minute, thousands of unclosed tables overflowed its
// stack), so the body is parsed by an HTML5 parser first and written out again
// as a tree of bounded depth.
#include <QString>

namespace viewer {

// Element nesting kept; deeper elements keep their text but lose their tags.
inline constexpr int PROFUNDIDADE_MAXIMA_HTML = 64;
// Tables inside tables kept; deeper tables keep their cells' text, without tags.
// Each level about doubles the layout's work on what it holds.
inline constexpr int TABELAS_ANINHADAS_MAXIMAS = 5;
// Lists and quotes inside each other kept (each indents the text further).
inline constexpr int RECUOS_ANINHADOS_MAXIMOS = 16;

// Parses `html` as a browser would and writes it out again: no comments, no
// script, style or head content, nesting bounded as above, every text and
// attribute escaped. Linear in the size of `html`.
QString limitar_html(const QString &html);

} // namespace viewer
