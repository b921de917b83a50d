/*
 * Builds the folder tree of a profile as plain nodes: accounts, Local Folders and, if there are
 * any, the folders no account took. montar_arvore_perfil sets the order and passes each folder to
 * escaniar_estrutura, which works out the profile boundary and starts the recursion in escaniar.
 * Account and category travel down as optional arguments and end up in the data of the mail-file
 * nodes. The set of visited identities is shared by reference through a walk and is what ends link
 * loops.
 */
#include "profiles/folder_tree.h"

#include "mailstore/naming.h"
#include "mailstore/nomes_ignorados.h"
#include "mailstore/percurso_pastas.h"
#include "mailstore/trava_perfil.h"
#include "platform/file_copier.h"
#include "platform/file_identity.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"
#include "platform/winpath.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {

QString juntar(const QString &a, const QString &b) {
    return winpath::juntar(a, b, winpath::estilo_host());
}

bool termina_ignorado(const QString &nome) {
    for (const QString &s : SUFIXOS_IGNORADOS_ARVORE)
        if (nome.endsWith(s))
            return true;
    return false;
}

// Directory names inside `pasta`, ordered by their lower-cased names (stable).
QStringList subpastas_ordenadas(const QString &pasta) {
    // Only real directories (or links to them) are account folders, each by its own bytes.
    QStringList nomes;
    const platform::ListagemPasta l = platform::listar_pasta(pasta);
    for (const QString &nome : l.pastas + l.links_pasta)
        if (!eh_nome_temporario_da_ferramenta(nome))
            nomes.append(nome);
    std::stable_sort(nomes.begin(), nomes.end(),
                     [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    return nomes;
}

// Ascending order of code points (UTF-16 order differs above U+FFFF).
bool menor_por_codigo(const QString &a, const QString &b) {
    // For example, U+1F4C2 starts with the unit D83D in UTF-16 and would sort before U+FF5E; by
    // code point it comes after.
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

NoArvorePastas no(const QString &texto, bool expandido = false) {
    NoArvorePastas n;
    n.texto = texto;
    n.expandido = expandido;
    return n;
}

// No value becomes an invalid QVariant, but the role is still stored. dado() then returns a filled
// optional holding an invalid QVariant, which differs from the nullopt of a role never set.
QVariant opcional(const std::optional<QString> &v) {
    return v ? QVariant(*v) : QVariant();
}

} // namespace

QStringList pastas_pop3_do_perfil(const QString &pasta_perfil) {
    QStringList r;
    const QString mail = juntar(pasta_perfil, QStringLiteral("Mail"));
    if (!platform::estado_arquivo(mail).existe)
        return r;
    // Local Folders belongs to no account and gets its own node in the tree; left in the pool, it
    // could be matched to an account by name.
    for (const QString &nome : subpastas_ordenadas(mail))
        if (nome != u"Local Folders")
            r.append(juntar(mail, nome));
    return r;
}

MapaOrdenado<QString, QStringList> montar_contas_mapeadas(const QString &pasta_perfil) {
    // An empty profile path returns just these two keys with empty lists; "todas" is set only at
    // the end of a full run.
    MapaOrdenado<QString, QStringList> m{{QStringLiteral("pop3"), {}}, {QStringLiteral("imap"), {}}};
    if (pasta_perfil.isEmpty())
        return m;
    const QString perfil = winpath::forma_limpa(QDir::toNativeSeparators(pasta_perfil), winpath::estilo_host());
    const QStringList pop3 = pastas_pop3_do_perfil(perfil);
    QStringList imap;
    const QString imap_dir = juntar(perfil, QStringLiteral("ImapMail"));
    if (platform::estado_arquivo(imap_dir).existe)
        for (const QString &nome : subpastas_ordenadas(imap_dir))
            imap.append(juntar(imap_dir, nome));
    m.definir(QStringLiteral("pop3"), pop3);
    m.definir(QStringLiteral("imap"), imap);
    m.definir(QStringLiteral("todas"), pop3 + imap);
    return m;
}

namespace {

// A link out of the profile's mail (to "/", the home folder, above the profile, into another profile) is
// never listed: the log says so once.
bool fora_do_perfil(const mailstore::FronteiraPerfil &fronteira, const QString &caminho) {
    // The returned text is both verdict and log line: empty means the path is inside the profile.
    const QString linha = fronteira.fora(caminho);
    if (linha.isEmpty())
        return false;
    // Passed through "%s" because a path may contain "%", which would otherwise be read as a
    // format.
    qInfo("%s", qUtf8Printable(linha));
    return true;
}

// Links are followed as Thunderbird follows them; `visitas` keeps each real
// folder and file to one item, so a link back to a folder ends there.
void escaniar(const QString &diretorio_atual, NoArvorePastas &pai, const std::optional<QString> &nome_conta_herdada,
              const std::optional<QString> &categoria_herdada, mailstore::VisitasPorIdentidade &visitas,
              const mailstore::FronteiraPerfil &fronteira) {
    // Every entry by its own bytes: a name that is not UTF-8 is the file it names, not another.
    const platform::ListagemPasta l = platform::listar_pasta(diretorio_atual);
    if (!l.ok)
        return;
    // Files, directories and links go into one list, since a link is judged later by what it
    // points to. Sorting them together also fixes the order of the nodes, whatever order the disk
    // gave.
    QStringList nomes = l.arquivos + l.pastas + l.links_pasta + l.links_arquivo + l.especiais;
    std::sort(nomes.begin(), nomes.end(), menor_por_codigo);
    // Lets a mail file find out whether its ".sbd" partner exists before the loop gets there:
    // "Work" sorts ahead of "Work.sbd".
    const QSet<QString> presentes(nomes.begin(), nomes.end());

    for (const QString &nome : nomes) {
        if (eh_nome_temporario_da_ferramenta(nome))
            continue; // a killed run's left-over, never mail
        const QString caminho = juntar(diretorio_atual, nome);
        // Only links need the boundary test here, as a plain entry lies inside the folder already
        // being walked. It comes before the visit is recorded, so a refused link leaves no trace
        // in `visitas`.
        if (platform::tipo_entrada(caminho) == platform::TipoEntrada::Link && fora_do_perfil(fronteira, caminho))
            continue;
        const platform::EstadoArquivo info = platform::estado_arquivo(caminho);
        if (!info.eh_arquivo && nome.endsWith(QStringLiteral(".sbd")) && platform::eh_pasta(caminho)) {
            if (!visitas.primeira_vez(caminho))
                continue;
            // Removes the four characters of ".sbd": "Work.sbd" gives "Work", the name of the mail
            // file beside it.
            const QString nome_raw = nome.chopped(4);
            NoArvorePastas sub = no(QStringLiteral("📂 ") + platform::nome_para_exibir(traduzir_nome_padrao(nome_raw)));
            sub.dados.append({PAPEL_PASTA, caminho});
            const QString irmao = juntar(diretorio_atual, nome_raw);
            const platform::EstadoArquivo info_irmao = platform::estado_arquivo(irmao);
            // primeira_vez stands last because it records the visit; called earlier, it would mark
            // a file that another condition then rejects. The boundary is asked directly, without
            // logging, since the loop reports that link when it meets it as an entry. An empty
            // mail file is not attached.
            if (info_irmao.eh_arquivo && !termina_ignorado(nome_raw) && info_irmao.tamanho > 0 &&
                fronteira.fora(irmao).isEmpty() && visitas.primeira_vez(irmao))
                sub.dados.append({PAPEL_MBOX_PROPRIO, irmao});
            std::optional<QString> categoria = categoria_herdada;
            std::optional<QString> conta = nome_conta_herdada;
            // The first category directory sets the category, and the next level below it names
            // the account if none was inherited. "Received messages.sbd/ana.sbd/2024" therefore
            // gives the file "2024" the category "Received messages" and the account "ana". Under
            // a known account the inherited name stays.
            if (!categoria_herdada && (nome_raw == CATEGORIA_RECEBIDAS || nome_raw == CATEGORIA_ENVIADAS))
                categoria = nome_raw;
            else if (categoria_herdada && !nome_conta_herdada)
                conta = nome_raw;
            escaniar(caminho, sub, conta, categoria, visitas, fronteira);
            // Moved only once its own children are in place; a copy would duplicate the whole
            // subtree.
            pai.filhos.push_back(std::move(sub));
            continue;
        }
        if (!info.eh_arquivo || termina_ignorado(nome))
            continue;
        if (presentes.contains(nome + QStringLiteral(".sbd")))
            continue; // the sub-folder node of that name stands for it
        if (!visitas.primeira_vez(caminho))
            continue; // the same mail file under a second name
        NoArvorePastas item = no(QStringLiteral("📄 ") + platform::nome_para_exibir(traduzir_nome_padrao(nome)));
        std::optional<QString> categoria = categoria_herdada;
        // Applies to this file alone and only when no category was inherited: "Inbox" becomes
        // "Received messages", while "Drafts" keeps no value.
        if (!categoria) {
            const QString chave = nome.trimmed().toLower();
            if (chave == u"inbox")
                categoria = CATEGORIA_RECEBIDAS;
            else if (chave == u"sent")
                categoria = CATEGORIA_ENVIADAS;
        }
        // The data holds the real path, while the text is translated and made displayable. File
        // access must go through this role, not through the text.
        item.dados.append({PAPEL_CAMINHO_MBOX, caminho});
        item.dados.append({PAPEL_CONTA, opcional(nome_conta_herdada)});
        item.dados.append({PAPEL_CATEGORIA, opcional(categoria)});
        pai.filhos.push_back(std::move(item));
    }
}

} // namespace

void escaniar_estrutura(const QString &diretorio_atual, NoArvorePastas &pai,
                        const std::optional<QString> &nome_conta_herdada,
                        const std::optional<QString> &categoria_herdada) {
    // A fresh set for each call, so folders walked by separate calls do not hide each other's
    // entries.
    mailstore::VisitasPorIdentidade visitas;
    escaniar_estrutura(diretorio_atual, pai, visitas, nome_conta_herdada, categoria_herdada);
}

void escaniar_estrutura(const QString &diretorio_atual, NoArvorePastas &pai, mailstore::VisitasPorIdentidade &visitas,
                        const std::optional<QString> &nome_conta_herdada,
                        const std::optional<QString> &categoria_herdada) {
    const QString perfil = mailstore::raiz_perfil_de(diretorio_atual);
    const mailstore::FronteiraPerfil fronteira(perfil);
    // An account folder that is a link is judged like the links inside it, unless it names the profile itself.
    if (!platform::mesmo_arquivo(diretorio_atual, perfil) && fora_do_perfil(fronteira, diretorio_atual))
        return;
    // Recording the start folder itself makes a link back to it count as a repeat. With a shared
    // set, a folder that was already walked adds nothing here.
    if (!visitas.primeira_vez(diretorio_atual))
        return;
    escaniar(diretorio_atual, pai, nome_conta_herdada, categoria_herdada, visitas, fronteira);
}

std::vector<NoArvorePastas> montar_arvore_perfil(const EntradaArvorePerfil &entrada) {
    std::vector<NoArvorePastas> topo;
    const QString perfil = winpath::forma_limpa(QDir::toNativeSeparators(entrada.pasta_perfil), winpath::estilo_host());
    const QString local_folders = juntar(juntar(perfil, QStringLiteral("Mail")), QStringLiteral("Local Folders"));

    MapaOrdenado<QString, ContaReal> por_servidor;
    for (const ContaReal &c : entrada.contas)
        por_servidor.definir(c.server_id, c);

    // Each account is walked on its own, as Thunderbird's folder pane lists it: a link from one
    // account into another shows under both, while a loop inside one ends at once.
    auto adicionar_no_conta = [&](const ContaReal &conta) {
        NoArvorePastas n = no(QStringLiteral("👤 ") + conta.nome_conta, true);
        // Looked up by account name, so two accounts with the same name are shown with the same
        // folder. An account without a folder still gets its node, marked in the text.
        const QString pasta = entrada.mapeamento.mapa.valor(conta.nome_conta);
        if (!pasta.isEmpty()) {
            n.dados.append({PAPEL_PASTA, pasta});
            escaniar_estrutura(pasta, n, conta.nome_conta, std::nullopt);
        } else {
            n.texto += QStringLiteral(" (physical folder not found)");
        }
        topo.push_back(std::move(n));
    };

    QSet<QString> exibidos;
    // First pass: the given order decides, and ids with no matching account are passed over.
    for (const QString &sid : entrada.ordem_servidores) {
        if (entrada.server_id_locais && sid == *entrada.server_id_locais)
            continue;
        if (const ContaReal *c = por_servidor.buscar(sid)) {
            adicionar_no_conta(*c);
            exibidos.insert(sid);
        }
    }
    // Second pass for accounts the order list did not name. Recording each id as it is shown also
    // keeps a repeated server id in `contas` from giving a second node here.
    for (const ContaReal &c : entrada.contas) {
        if (exibidos.contains(c.server_id))
            continue;
        adicionar_no_conta(c);
        exibidos.insert(c.server_id);
    }

    // Added even when the directory is missing; the node then has no PAPEL_PASTA and no children,
    // so readers must allow for an absent role.
    NoArvorePastas locais = no(QStringLiteral("📁 Local Folders"), true);
    if (platform::estado_arquivo(local_folders).existe) {
        locais.dados.append({PAPEL_PASTA, local_folders});
        // No account is passed, so files below have an account only if a category directory above
        // them supplies one.
        escaniar_estrutura(local_folders, locais);
    }
    topo.push_back(std::move(locais));

    if (!entrada.mapeamento.pastas_restantes.vazio()) {
        NoArvorePastas grupo = no(QStringLiteral("❓ Other folders found (account not identified)"), true);
        for (const auto &[nome, caminho] : entrada.mapeamento.pastas_restantes) {
            // A folder named like a server address gets a neutral label; its real path is still in
            // PAPEL_PASTA.
            const QString rotulo = parece_endereco_servidor(nome) ? QStringLiteral("Folder with no identified name")
                                                                  : platform::nome_para_exibir(nome);
            NoArvorePastas n = no(QStringLiteral("👤 ") + rotulo);
            n.dados.append({PAPEL_PASTA, caminho});
            escaniar_estrutura(caminho, n);
            grupo.filhos.push_back(std::move(n));
        }
        topo.push_back(std::move(grupo));
    }
    return topo;
}
