#pragma once
// The mail accounts of a profile and their identities, read from prefs.js.
#include "profiles/mapa_ordenado.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Server types that are no mail accounts: Local Folders, news, feeds, chat.
inline const QStringList TIPOS_SERVIDOR_NAO_EMAIL = {QStringLiteral("none"), QStringLiteral("nntp"),
                                                     QStringLiteral("rss"), QStringLiteral("im")};

// The address Thunderbird uses when an identity names no sent folder.
inline const QString URI_ENVIADOS_PADRAO = QStringLiteral("mailbox://nobody@Local%20Folders/Sent");

struct IdentidadeConta {
    QString email;                    // never empty
    std::optional<QString> sent_path; // mbox of its sent copies, when the folder address resolved

    bool operator==(const IdentidadeConta &o) const = default;
};

// A server whose folders lie in the profile's "Mail" folder, as its settings name it.
struct ServidorPasta {
    QString hostname;  // "hostname" setting
    QString user_name; // "userName" setting
    QString pasta;     // last name of its "directory" (else "directory-rel") setting; empty when none

    bool operator==(const ServidorPasta &o) const = default;
};

struct ContaReal {
    QString nome_conta;               // display name made safe as a folder name; unique in one result
    QString tipo;                     // "pop3", "imap", ...; never empty
    QString server_id;                // "serverN"
    QString name_bruto;               // raw "name" setting, empty when none
    std::optional<QString> directory; // "directory" setting with doubled backslashes made single
    QStringList emails;
    QList<IdentidadeConta> identidades;

    bool operator==(const ContaReal &o) const = default;
};

// server id -> setting key ("name", "prettyName", "type", "directory") -> value, in file order.
using TabelaServidores = MapaOrdenado<QString, MapaOrdenado<QString, QString>>;

// The raw chain of the last identity read, for the diagnostic text.
struct DebugIdentidades {
    MapaOrdenado<QString, QString> conta_para_servidor;
    MapaOrdenado<QString, QStringList> conta_para_identidades;
    MapaOrdenado<QString, QString> identidade_para_email;
    MapaOrdenado<QString, QString> identidade_para_fcc;
};

// What one identity read gives: the identities per server id (empty when the
// file could not be read, and then `debug` has no value).
struct LeituraIdentidades {
    MapaOrdenado<QString, QList<IdentidadeConta>> por_servidor;
    std::optional<DebugIdentidades> debug;
};

// What one account read gives. `tabela_lida` is false when the read stopped
// before the server table was complete (no profile, no prefs.js, read error):
// then the debug tables of the caller stay as they were.
struct LeituraContas {
    QList<ContaReal> contas;
    bool tabela_lida = false;
    TabelaServidores servidores;
    LeituraIdentidades identidades;
};

// The name made safe as a folder name; "Unnamed account" when empty.
QString sanitizar_nome_pasta(const QString &nome);

// True for no usable name: blank, or only digits, dots and hyphens starting and ending with a digit.
bool parece_endereco_servidor(const QString &texto);

// Identities of each server of the prefs.js at `caminho_prefs`. Sent-folder
// addresses of POP3 accounts resolve against `pasta_pop3` (the account folders
// of the profile the file belongs to).
LeituraIdentidades obter_identidades_por_servidor(const QString &caminho_prefs, const QString &caminho_local_folders,
                                                  const QStringList &pasta_pop3);

// The servers of the prefs.js at `caminho_prefs` whose folders lie in the profile's "Mail"
// folder, for resolving folder addresses; empty when the file cannot be read.
QList<ServidorPasta> obter_servidores_com_pasta(const QString &caminho_prefs);

// The accounts of the profile folder, in the order of each server's first line.
LeituraContas ler_contas_reais(const QString &pasta_perfil, const QStringList &pasta_pop3);

// The account-chain diagnostic text of the last read.
QString montar_texto_diagnostico_prefs(const std::optional<TabelaServidores> &servidores,
                                       const std::optional<DebugIdentidades> &identidades);
