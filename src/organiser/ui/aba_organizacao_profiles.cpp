// The profile, account and folder-tree members of AbaOrganizacao. They keep
// the widget's shared state and hand the work to the engine in src/profiles.
#include "organiser/ui/aba_organizacao.h"

#include "organiser/ui/troca_perfil_temporaria.h"
#include "platform/process_table.h"
#include "platform/winpath.h"
#include "profiles/active_profile.h"
#include "profiles/folder_tree.h"
#include "profiles/prefs_js.h"
#include "profiles/thunderbird_program.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace {

// Builds the item and all its descendants from the node, each role's value going into column 0.
// The root comes back with no parent, so the caller must hang it in a tree or under an item, which
// then owns it.
QTreeWidgetItem *criar_item(const NoArvorePastas &no) {
    auto *item = new QTreeWidgetItem(QStringList{no.texto});
    for (const auto &[papel, valor] : no.dados)
        item->setData(0, papel, valor);
    for (const NoArvorePastas &f : no.filhos)
        item->addChild(criar_item(f));
    return item;
}

// Expansion needs the item to be in its tree.
void aplicar_expansao(QTreeWidgetItem *item, const NoArvorePastas &no) {
    // Items and nodes are paired by position, which holds because criar_item adds the children in
    // the order of no.filhos. The loop stops at the shorter of the two lists.
    item->setExpanded(no.expandido);
    for (int i = 0; i < item->childCount() && i < static_cast<int>(no.filhos.size()); ++i)
        aplicar_expansao(item->child(i), no.filhos[static_cast<size_t>(i)]);
}

bool mesmo_perfil(const QString &a, const QString &b) {
    // Compares normalised keys in the host's path style, so two spellings of one folder that share
    // a key count as the same profile.
    return winpath::chave_comparacao(a, winpath::estilo_host()) == winpath::chave_comparacao(b, winpath::estilo_host());
}

// The pool of the last tree build may belong to another profile (a picker
// showed one without restoring it): then the profile's own folders count.
QStringList pool_do_perfil(const QStringList &pool, const QString &perfil) {
    // One folder outside the profile is enough to drop the whole pool, since a mixed list would
    // resolve folders against the wrong accounts. An empty pool has nothing outside and is
    // returned as it is.
    for (const QString &pasta : pool)
        if (!winpath::esta_dentro_de(pasta, perfil, winpath::estilo_host()))
            return pastas_pop3_do_perfil(perfil);
    return pool;
}

} // namespace

std::optional<QString> AbaOrganizacao::localizar_profiles_ini() const {
    // The leading :: picks the free function of the same name; without it this member would call
    // itself without end. The wrappers below depend on the same prefix.
    return ::localizar_profiles_ini();
}

QList<PerfilIni> AbaOrganizacao::listar_perfis_via_ini() const {
    return ::listar_perfis_via_ini();
}

QString AbaOrganizacao::encontrar_perfil_ativo() const {
    return ::encontrar_perfil_ativo();
}

QString AbaOrganizacao::encontrar_perfil_por_heuristica() const {
    return ::encontrar_perfil_por_heuristica();
}

QStringList AbaOrganizacao::obter_ordem_contas_prefs() {
    // The profile is searched for only when none is set, and then kept for the other members, so
    // one chosen earlier is not replaced. If the search finds nothing, the path stays empty and
    // the next call searches again.
    if (_caminho_perfil_ativo.isEmpty())
        _caminho_perfil_ativo = encontrar_perfil_ativo();
    return prefs::obter_ordem_contas_prefs(_caminho_perfil_ativo);
}

std::optional<QString> AbaOrganizacao::obter_server_id_pastas_locais() {
    if (_caminho_perfil_ativo.isEmpty())
        _caminho_perfil_ativo = encontrar_perfil_ativo();
    return prefs::obter_server_id_pastas_locais(_caminho_perfil_ativo);
}

// An empty path means the active profile, looked up if needed, and any other path is read without
// changing which profile is active. The account folders used to resolve sent mail must belong to
// the profile being read, so they are chosen along with it.
QList<ContaReal> AbaOrganizacao::obter_contas_reais(const QString &caminho_perfil) {
    QString perfil = caminho_perfil;
    // This list is filled by carregar_pastas_locais; before the first load it holds no folders
    // built from a profile.
    QStringList pool_pop3 = _contas_mapeadas.valor(QStringLiteral("pop3"));
    if (perfil.isEmpty()) {
        if (_caminho_perfil_ativo.isEmpty())
            _caminho_perfil_ativo = encontrar_perfil_ativo();
        perfil = _caminho_perfil_ativo;
    } else if (_caminho_perfil_ativo.isEmpty() || !mesmo_perfil(perfil, _caminho_perfil_ativo)) {
        // Another profile's sent folders resolve against its own account folders.
        pool_pop3 = pastas_pop3_do_perfil(perfil);
    }
    // Still empty means that no active profile was found either, so there are no accounts to read.
    if (perfil.isEmpty())
        return {};
    // Checked again even for the active profile, whose path may already be set while the mapped
    // folders still come from another one.
    LeituraContas leitura = ler_contas_reais(perfil, pool_do_perfil(pool_pop3, perfil));
    // The diagnosis is replaced only when the table was read, so a failed read leaves the last
    // good one for montar_texto_diagnostico_prefs.
    if (leitura.tabela_lida) {
        _ultimo_debug_servidores = std::move(leitura.servidores);
        _ultimo_debug_identidades = std::move(leitura.identidades.debug);
    }
    return leitura.contas;
}

MapaOrdenado<QString, QList<IdentidadeConta>>
AbaOrganizacao::obter_identidades_por_servidor(const QString &caminho_prefs, const QString &caminho_local_folders) {
    // The profile is the folder that holds the preferences file: "C:/p/abc/prefs.js" gives
    // "C:/p/abc".
    const QString perfil = QFileInfo(caminho_prefs).path();
    LeituraIdentidades l = ::obter_identidades_por_servidor(
        caminho_prefs, caminho_local_folders, pool_do_perfil(_contas_mapeadas.valor(QStringLiteral("pop3")), perfil));
    _ultimo_debug_identidades = l.debug;
    return l.por_servidor;
}

QString AbaOrganizacao::montar_texto_diagnostico_prefs() const {
    return ::montar_texto_diagnostico_prefs(_ultimo_debug_servidores, _ultimo_debug_identidades);
}

// Being const, this does not search for a profile: with none active it passes an empty server
// list. Otherwise prefs.js is consulted on each call, which counts when many addresses are
// resolved in a row.
std::optional<QString> AbaOrganizacao::resolver_uri_pasta_thunderbird(const QString &uri,
                                                                      const QString &caminho_local_folders) const {
    // Two POP3 accounts on one host are told apart by the servers of the active profile.
    const QList<ServidorPasta> servidores =
        _caminho_perfil_ativo.isEmpty()
            ? QList<ServidorPasta>()
            : obter_servidores_com_pasta(QDir(_caminho_perfil_ativo).filePath(QStringLiteral("prefs.js")));
    return ::resolver_uri_pasta_thunderbird(uri, caminho_local_folders, _contas_mapeadas.valor(QStringLiteral("pop3")),
                                            servidores);
}

bool AbaOrganizacao::diretorio_pertence_ao_perfil_ativo(const QString &caminho) const {
    return diretorio_pertence_ao_perfil(caminho, _caminho_perfil_ativo,
                                        winpath::estilo_host() == winpath::Estilo::Windows);
}

MapeamentoContas AbaOrganizacao::mapear_contas_fisico(const QList<ContaReal> &contas, const QString &protocolo) const {
    // The protocol is a key of _contas_mapeadas, so the result is only as fresh as the last load
    // of the folder tree.
    return ::mapear_contas_fisico(contas, _contas_mapeadas.valor(protocolo), _caminho_perfil_ativo);
}

MapeamentoContas AbaOrganizacao::mapear_contas_pop3_fisico(const QList<ContaReal> &contas_pop3) const {
    return mapear_contas_fisico(contas_pop3, QStringLiteral("pop3"));
}

// Reloads the shared account folders and then draws the tree. Either widget may be null, in which
// case the widget's own takes its place, and if that is null too the drawing or the status text is
// left out.
void AbaOrganizacao::carregar_pastas_locais(QTreeWidget *tree_widget, QLabel *lbl) {
    QTreeWidget *arvore = tree_widget ? tree_widget : _tree_pastas;
    QLabel *rotulo = lbl ? lbl : _lbl_status;
    if (arvore)
        arvore->clear();
    // Emptied before the profile is known, so that the early return below leaves no folders of an
    // earlier profile behind.
    _contas_mapeadas = MapaOrdenado<QString, QStringList>{{QStringLiteral("pop3"), {}}, {QStringLiteral("imap"), {}}};
    if (_caminho_perfil_ativo.isEmpty())
        _caminho_perfil_ativo = encontrar_perfil_ativo();
    if (_caminho_perfil_ativo.isEmpty()) {
        if (rotulo) {
            rotulo->setText(QStringLiteral("❌ No recent profile was found."));
            rotulo->setStyleSheet(QStringLiteral("color: #c0392b; font-weight: bold;"));
        }
        return;
    }
    if (rotulo) {
        rotulo->setText(QStringLiteral("✅ Active Profile: ") + _caminho_perfil_ativo);
        rotulo->setStyleSheet(QStringLiteral("color: #27ae60; font-weight: bold;"));
    }
    // Must come before the accounts are read: obter_contas_reais takes its POP3 folders from this
    // map and mapear_contas_fisico its "todas" list.
    _contas_mapeadas = montar_contas_mapeadas(_caminho_perfil_ativo);

    EntradaArvorePerfil entrada;
    entrada.pasta_perfil = _caminho_perfil_ativo;
    entrada.contas = obter_contas_reais();
    entrada.mapeamento = mapear_contas_fisico(entrada.contas, QStringLiteral("todas"));
    entrada.ordem_servidores = obter_ordem_contas_prefs();
    entrada.server_id_locais = obter_server_id_pastas_locais();
    // Left this late on purpose of order: a call without a tree has still refreshed the mapped
    // folders, the active profile and the diagnosis lists.
    if (!arvore)
        return;
    for (const NoArvorePastas &no : montar_arvore_perfil(entrada)) {
        QTreeWidgetItem *item = criar_item(no);
        arvore->addTopLevelItem(item);
        aplicar_expansao(item, no);
    }
}

void AbaOrganizacao::carregar_pastas_locais_do_perfil(const QString &caminho_perfil, QTreeWidget *tree_widget,
                                                      QLabel *lbl, bool restaurar_contas_mapeadas) {
    // Needs a name and its place before the load: an unnamed temporary would end with its own
    // statement, while this one lasts until the load has finished, even if the load throws.
    TrocaPerfilTemporaria troca(*this, caminho_perfil, restaurar_contas_mapeadas);
    carregar_pastas_locais(tree_widget, lbl);
}

void AbaOrganizacao::escaniar_estrutura(const QString &diretorio_atual, QTreeWidgetItem *no_pai,
                                        const std::optional<QString> &nome_conta_herdada,
                                        const std::optional<QString> &categoria_herdada) {
    if (!no_pai)
        return;
    // A scratch root that only collects the scan. Its children are hung under no_pai, and it never
    // becomes an item itself.
    NoArvorePastas raiz;
    ::escaniar_estrutura(diretorio_atual, raiz, nome_conta_herdada, categoria_herdada);
    for (const NoArvorePastas &f : raiz.filhos) {
        QTreeWidgetItem *item = criar_item(f);
        no_pai->addChild(item);
        // no_pai may not be in a tree yet, and expansion would then have no effect on the new
        // items.
        if (item->treeWidget())
            aplicar_expansao(item, f);
    }
}

bool AbaOrganizacao::thunderbird_esta_aberto() const {
    // The organiser, slimming and restore screens ask this before they touch
    // mail and expect an answer, never an error: a table that cannot be read at
    // all answers "open", so that no move runs on a guess.
    return thunderbird_aberto();
}
