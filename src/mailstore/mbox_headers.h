#pragma once
// Small header, address and file helpers shared by the organiser and slimming.
// No state; safe on any thread.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace mailstore {

// The value of the LAST header line named `nome_cabecalho` (case-insensitive,
// colon right after the name) in the header block of a raw message, folded
// continuation lines joined by one blank; none when absent. Invalid UTF-8 is dropped.
std::optional<QString> extrair_cabecalho_mensagem(const QByteArray &bloco_mensagem, const QString &nome_cabecalho);

// The values of the FIRST field of each name in `nomes_minusculos` (distinct field
// names of lower-case letters, digits and dashes), read from raw header bytes as a
// mail file holds them: a leading "From " envelope line is no field, the block ends
// at the first empty line, names match regardless of case. A value is the text after
// the colon with its leading blanks and tabs removed, continuation lines kept as they
// stand (their line breaks included), only the CR and LF at its very end removed;
// bytes are read as Latin-1. Absent fields give none. Linear in the bytes.
QList<std::optional<QString>> primeiros_campos_cabecalho(QByteArrayView cabecalho,
                                                         const QList<QByteArray> &nomes_minusculos);
// The same reading without copies, for the hot paths: the values of the first field of
// each of `n` distinct names, as views of `cabeca`; a value found is a non-null view
// (empty when the field is), one not found a null view. Returns how many leading bytes
// of `cabeca` the reading took: the same call on just those bytes gives the same values.
qsizetype primeiros_campos_brutos(QByteArrayView cabeca, const QByteArrayView *nomes_minusculos,
                                  QByteArrayView *valores, int n);

// The first e-mail address of an address header's value (From, To, Cc), or none.
// Addresses come from the parsed address list: the address part of each mailbox
// (a group's members included), never a display name or a comment; a mailbox
// without "@" is none. Elements separated by ";" are read too.
std::optional<QString> extrair_email(const QString &texto_cabecalho);
// Every e-mail address of an address header's value, in order.
QStringList extrair_emails_multiplos(const QString &texto_cabecalho);

// Month number -> month folder name, from 12 ("12 - December") down to 1.
QList<std::pair<int, QString>> obter_mapa_meses();

// Full path of the regular file in `diretorio` whose name equals `nome_alvo`
// ignoring case (first one listed), or none. No descent into sub-folders.
std::optional<QString> localizar_arquivo_case_insensitive(const QString &diretorio, const QString &nome_alvo);

// True when another program holds the file (see platform::arquivo_em_uso_por_outro_processo).
bool arquivo_em_uso_por_outro_processo(const QString &caminho_arquivo);

} // namespace mailstore
