#pragma once
// The printable report of search results: an HTML table laid out as a rich-text
// document and printed on A4 pages at 96 dpi.
#include "base/resultado.h"
#include "search/found_email.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace exportacao {

// The body preview of one row: "Contains images" when the trimmed body holds an
// <img tag, else the body with line feeds as blanks, cut to 200 characters plus "...".
QString previa_corpo(const QString &corpo);

// The report HTML for the list, with `gerado_em` as its generation time. `sem_corpo`
// receives the number of rows whose body could no longer be read.
QString gerar_html_relatorio_busca(const QList<FoundEmail> &lista_emails, const QDateTime &gerado_em,
                                   int *sem_corpo = nullptr);

// Prints the HTML into a PDF at `caminho`. The target must be writable before
// anything is laid out; the file is replaced only once complete, and must then
// exist and not be empty.
ResultadoSimples gravar_pdf_relatorio(const QString &caminho, const QString &html);

} // namespace exportacao
