#pragma once
// The search targets of the folder search, from what the folder picker returned.
#include <QString>
#include <QStringList>

#include <optional>

// `tipo` is "file" or "pasta"; `arquivo_proprio` is a folder's own mbox file
// (beside its ".sbd" directory), when it has one. A folder with its own file
// gives the folder then the file, or only the file with `somente_esta_pasta`;
// a file gives itself. No value when `somente_esta_pasta` asks for the loose
// messages of a folder that has none.
std::optional<QStringList> alvos_da_escolha_de_pasta(const QString &tipo, const QString &caminho,
                                                     const std::optional<QString> &arquivo_proprio,
                                                     bool somente_esta_pasta);

#include <QDate>

// The start day the date filter proposes: one calendar year before `hoje`
// (28 February for a 29 February).
QDate inicio_padrao_filtro_datas(const QDate &hoje);
