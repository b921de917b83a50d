#pragma once
// The folder tree of a profile as Thunderbird's folder pane shows it, built
// widget-free; the organisation widget turns it into QTreeWidgetItems.
#include "mailstore/percurso_pastas.h"
#include "profiles/accounts.h"
#include "profiles/folder_addresses.h"
#include "profiles/mapa_ordenado.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

// Item data roles of the folder tree (all on column 0).
enum PapelArvorePastas : int {
    PAPEL_CAMINHO_MBOX = Qt::UserRole,     // mail-file item: its mbox file
    PAPEL_CONTA = Qt::UserRole + 1,        // mail-file item: inherited account or no value
    PAPEL_CATEGORIA = Qt::UserRole + 2,    // mail-file item: "Received messages", "Sent messages" or no value
    PAPEL_PASTA = Qt::UserRole + 3,        // folder items: their directory
    PAPEL_MBOX_PROPRIO = Qt::UserRole + 4, // sub-folder node: the mbox of the same name beside its directory
};

inline const QString CATEGORIA_RECEBIDAS = QStringLiteral("Received messages");
inline const QString CATEGORIA_ENVIADAS = QStringLiteral("Sent messages");

// One item of the tree.
struct NoArvorePastas {
    QString texto;
    QList<std::pair<int, QVariant>> dados; // role -> value, in the order set
    bool expandido = false;
    std::vector<NoArvorePastas> filhos;

    std::optional<QVariant> dado(int papel) const {
        for (const auto &[p, v] : dados)
            if (p == papel)
                return v;
        return std::nullopt;
    }
};

// The account folder pool of a profile: "pop3", "imap" and "todas".
MapaOrdenado<QString, QStringList> montar_contas_mapeadas(const QString &pasta_perfil);

// The POP3 account folders of a profile (its "Mail" folder without "Local Folders").
QStringList pastas_pop3_do_perfil(const QString &pasta_perfil);

// Adds below `pai` the items for the entries of `diretorio_atual`, recursing
// into ".sbd" directories. Links are followed; each real folder and mail file
// gives one item (a link back to a folder already shown is not entered again),
// and the program's temporary files are left out.
void escaniar_estrutura(const QString &diretorio_atual, NoArvorePastas &pai,
                        const std::optional<QString> &nome_conta_herdada = std::nullopt,
                        const std::optional<QString> &categoria_herdada = std::nullopt);
// The same, sharing `visitas` with the other folders of one tree.
void escaniar_estrutura(const QString &diretorio_atual, NoArvorePastas &pai, mailstore::VisitasPorIdentidade &visitas,
                        const std::optional<QString> &nome_conta_herdada = std::nullopt,
                        const std::optional<QString> &categoria_herdada = std::nullopt);

// What the tree of one profile is built from.
struct EntradaArvorePerfil {
    QString pasta_perfil;
    QList<ContaReal> contas;      // obter_contas_reais of the profile
    MapeamentoContas mapeamento;  // mapear_contas_fisico(contas, "todas")
    QStringList ordem_servidores; // obter_ordem_contas_prefs
    std::optional<QString> server_id_locais;
};

// The top-level nodes: accounts (account-list order, then the rest), Local
// Folders, then the group of folders no account claimed.
std::vector<NoArvorePastas> montar_arvore_perfil(const EntradaArvorePerfil &entrada);
