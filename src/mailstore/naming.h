#pragma once
// Display names of standard folders, safe file names and size texts.
// Stateless and thread-safe.
#include "base/resultado.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The standard folder names in lower case with their display names (17 entries).
extern const QMap<QString, QString> TRADUCAO_PASTAS_PADRAO;

// The month folder names from "12 - December" down to "01 - January".
extern const QStringList MESES_DECRESCENTE;

// The display name of a standard folder name (looked up trimmed and
// lower-cased); any other name comes back exactly as given, a null text stays null.
QString traduzir_nome_padrao(const QString &nome);

// A text made safe as one file or folder name: "Name" <address> reduced to the
// name (or the address when the name is empty), the characters \ / : * ? " < > |
// and control characters replaced by "_", blanks and dots stripped at both ends,
// cut to 80 characters and stripped again, never a Windows device name
// (CON, NUL, COM1, ...); `fallback` when nothing is left.
QString sanitizar_nome_para_pasta_ou_arquivo(const QString &nome, const QString &fallback = QStringLiteral("no_name"));

// A name typed for a new folder (a backup, an import, an exported mail folder):
// refused when it is empty, "." or "..", holds a separator, a character Windows
// refuses, a control character or a direction mark or override (which make a
// name read as another), ends with a dot or a space, or is a Windows device name
// (CON, NUL, COM1, ... also with an extension). The error says why.
ResultadoSimples validar_nome_nova_pasta(const QString &nome);

// A byte count as megabytes with two decimals and " MB", from 1024 MB on as
// gigabytes and " GB"; a point as decimal separator, no grouping.
QString format_bytes(double size_bytes);

// True for the names of the program's own temporary files, which a killed run
// may leave beside mail: "*.tivore_tmp" (every temporary file the program
// makes ends so), the older "*.organizador_tmp" and vault "*.mbox.tmp", and
// ".Recovered_*". Such a file is never mail: scans, choosers and folder lists
// skip it.
bool eh_nome_temporario_da_ferramenta(const QString &nome_arquivo);

// The name a file the program builds inside a mail folder carries until it is
// proven and renamed into place: ".<final name>.<hex>.tivore_tmp", the 16 hex
// digits being this run's mark (marca_desta_execucao, temporarios_perfil.h) and
// the low 32 bits of `aleatorio`. The leading dot keeps Thunderbird from listing
// it as a folder.
QString nome_temporario_oculto(const QString &nome_final, quint64 aleatorio);
// The final name when `nome` has exactly that form (1 to 16 lower-case hex
// digits, a final name that is not empty), else none. A user's ".Inbox.old" or
// "Inbox.before-cleanup" never matches.
std::optional<QString> final_de_temporario_oculto(const QString &nome);
// 1 to 16 lower-case hex digits: the unique part of a temporary name.
bool eh_hex_de_temporario(QStringView texto);
