#pragma once
// Thunderbird folder addresses ("mailbox://...") to mbox files, the comparison
// key of names, and the map of accounts to their folders on disk.
#include "profiles/accounts.h"
#include "profiles/mapa_ordenado.h"

#include <QString>
#include <QStringList>
#include <optional>

// The comparison key of a name: NFKD, combining marks dropped, lower case, only a-z and 0-9 kept.
QString normalizar_para_comparacao(const QString &texto);

// The mbox file a folder address names. Local Folders addresses resolve under
// `caminho_local_folders`; other hosts under the first folder of `pasta_pop3`
// whose name has the host's key. When several of `servidores` share the host
// (Thunderbird then names the second folder "host-1"), the one whose user name
// is the address's user part decides, by its own folder, and an address whose
// user matches none of them resolves to nothing. A decoded segment that is
// empty, "." or "..", or holds a separator, ":" or a control character makes
// the address resolve to nothing, as does a result outside its base folder.
// The file is not tested.
std::optional<QString> resolver_uri_pasta_thunderbird(const QString &uri, const QString &caminho_local_folders,
                                                      const QStringList &pasta_pop3,
                                                      const QList<ServidorPasta> &servidores = {});

// The last name of a recorded server folder ("directory" with single
// backslashes, or "directory-rel" such as "[ProfD]Mail/pop.example-1.org").
QString nome_pasta_servidor(const QString &directory);

// True when `caminho` is the profile folder or lies below it (text comparison,
// Windows rules for the Windows style: case folded, "/" as "\").
bool diretorio_pertence_ao_perfil(const QString &caminho, const QString &perfil, bool estilo_windows);

// Result of the account-folder map.
struct MapeamentoContas {
    MapaOrdenado<QString, QString> mapa;             // nome_conta -> account folder
    MapaOrdenado<QString, QString> pastas_restantes; // base name -> folder no account took
};

// For each account in order, which folder of `pool` (full paths) is its folder.
// `perfil_ativo` is the folder a recorded "directory" must lie in to be trusted.
MapeamentoContas mapear_contas_fisico(const QList<ContaReal> &contas, const QStringList &pool,
                                      const QString &perfil_ativo);
