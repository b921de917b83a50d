#pragma once
// The CSV table of search results: UTF-8 with a byte-order mark, ";" between
// fields, CR LF after every row, RFC 4180 quoting, one row per message.
#include "base/resultado.h"
#include "search/found_email.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace exportacao {

// One field as written: a text that a spreadsheet would run as a formula
// (starting with "=", "+", "-", "@", a tab or a CR) gets an apostrophe in
// front; a field holding ";", a double quote, CR or LF is quoted, inner quotes doubled.
QString campo_csv(const QString &valor);

// The body of a found message, read again from the folder it was found in. `legivel`
// becomes false (and the body empty) when that folder no longer holds the message
// (it was rewritten or moved since the search).
QString corpo_do_achado(const FoundEmail &achado, bool *legivel = nullptr);

// The six fields of one result row: Date, From, To, Subject, Yes/No, the body flattened to one line.
QStringList campos_linha_csv(const EmailData &dados);
QStringList campos_linha_csv(const EmailData &dados, QString corpo);

// The whole row: fields joined by ";" and CR LF, as UTF-8.
QByteArray linha_csv(const QStringList &campos);

// Writes the table to `caminho` through a temporary file that replaces it only
// once every row was written; nothing half-written is left behind. `sem_corpo`
// receives the number of rows whose body could no longer be read.
ResultadoSimples gravar_csv_resultados(const QString &caminho, const QList<FoundEmail> &lista_emails,
                                       int *sem_corpo = nullptr);

} // namespace exportacao
