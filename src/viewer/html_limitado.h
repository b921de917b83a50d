#pragma once
// Mail HTML made safe for the rich-text document. Its layout costs far more than
// linear time on deeply nested or unclosed elements (a few KB of nested tables
// froze the window for a minute, thousands of unclosed tables overflowed its
// stack), so the body is parsed by an HTML5 parser first and written out again
// as a tree of bounded depth and size.
#include <QString>

namespace viewer {

// Element nesting kept; deeper elements keep their text but lose their tags.
inline constexpr int PROFUNDIDADE_MAXIMA_HTML = 64;
// Tables inside tables kept; deeper tables keep their cells' text, without tags.
// Each level about doubles the layout's work on what it holds.
inline constexpr int TABELAS_ANINHADAS_MAXIMAS = 5;
// Lists and quotes inside each other kept (each indents the text further).
inline constexpr int RECUOS_ANINHADOS_MAXIMOS = 16;

// What the document may hold. Laying out costs about a kilobyte and tens of
// microseconds per element and per table cell, and a fraction of a microsecond per
// character: past any of these bounds the body is shown as its plain text.
inline constexpr qsizetype ELEMENTOS_MAXIMOS_HTML = 50'000;
inline constexpr qsizetype CELULAS_MAXIMAS_HTML = 10'000;
// Characters of text, and of style attributes (each one parsed as CSS), in the document.
inline constexpr qsizetype CARACTERES_MAXIMOS_DOCUMENTO = 2 * 1024 * 1024;
// Lines of preformatted text: each is a block of its own, which costs about what an element does.
inline constexpr qsizetype LINHAS_MAXIMAS_DOCUMENTO = 50'000;
// Memory the parser may take for one body. A few kilobytes of misnested formatting
// tags make it clone those elements again for every later paragraph.
inline constexpr qsizetype BYTES_MAXIMOS_ANALISE = 128ll * 1024 * 1024;
// Elements that keep an id (or an <a> its name): the document looks each new one up among all
// before it, so thousands cost it seconds. Past these the attribute is left out (only links to
// a place inside the message use it).
inline constexpr int ANCORAS_MAXIMAS_HTML = 500;
// Longest run of text without a place to break a line: breaking a longer one costs the
// layout time that grows with the square of its length, so it gets a zero-width space.
inline constexpr int PALAVRA_MAXIMA_HTML = 1000;

// The written tree and what it holds.
struct HtmlLimitado {
    QString html;
    // The body holds more than the bounds above allow (or could not be parsed): `html` is empty.
    bool excedido = false;
    // The parser ran: a body that the pre-pass finds past a bound is not parsed at all.
    bool analisado = false;
    qsizetype elementos = 0;  // written with their tags
    qsizetype celulas = 0;    // table cells written with their tags
    qsizetype caracteres = 0; // of text and of style attributes
    qsizetype linhas = 0;     // of preformatted text
};

// Parses `html` as a browser would and writes it out again: no comments, no
// script, style or head content, nesting bounded as above, every text and
// attribute escaped. Linear in the size of `html`; stops as soon as a bound is passed.
HtmlLimitado limitar_html_contado(const QString &html);
// The written tree alone; empty when the body is past a bound.
QString limitar_html(const QString &html);

} // namespace viewer
