#pragma once
// Reading Thunderbird's prefs.js: UTF-8 with undecodable bytes dropped, line by
// line, afresh at every call; each setting found by a pattern searched anywhere
// in its line. The file is never written.
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace prefs {

// The line patterns.
const QRegularExpression &padrao_lista_contas();       // group 1: the list
const QRegularExpression &padrao_contas_gerenciador(); // "mail.accountmanager.accounts"; group 1: the list
const QRegularExpression &padrao_conta_servidor();     // groups: account id, server id ("serverN")
const QRegularExpression &padrao_tipo_servidor();      // groups: server id, type
const QRegularExpression &padrao_config_servidor();    // groups: server id, key, value
const QRegularExpression &padrao_config_conta();       // groups: account id, "server"|"identities", value
const QRegularExpression &padrao_config_identidade();  // groups: identity id, "useremail"|"fcc_folder", value
// The server settings that locate its folders (groups: server id, key, value): "hostname",
// "userName", "type", "directory", "directory-rel", "deferred_to_account".
const QRegularExpression &padrao_pasta_servidor();

// Calls `linha` for every line of the file in order until it returns false.
// False when the file cannot be read (missing, not a regular file, larger than any
// prefs.js), with the reason naming the file in `erro`.
bool ler_linhas(const QString &caminho_prefs, const std::function<bool(const QString &)> &linha,
                QString *erro = nullptr);

// A comma-separated list split, pieces trimmed, empty pieces dropped.
QStringList dividir_lista(const QString &valor);

// The server ids in the order of the last "mail.accountmanager.accounts" line (the
// order Thunderbird keeps), else of the last "mail.account.list" line; empty on any problem.
QStringList obter_ordem_contas_prefs(const QString &pasta_perfil);

// The first server whose type is exactly "none" (Local Folders).
std::optional<QString> obter_server_id_pastas_locais(const QString &pasta_perfil);

} // namespace prefs
