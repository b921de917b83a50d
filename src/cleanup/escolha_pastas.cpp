/*
 * Builds the list of mail files offered for cleanup by scanning each account folder below Mail
 * into a temporary tree and flattening that tree in order. One visit record is passed to all the
 * scans, while each account starts with a fresh root node. Path predicates decide what enters the
 * list: anything in the IMAP store is cut off with its whole branch, and only existing regular
 * files are added.
 */
#include "cleanup/escolha_pastas.h"

#include "mailstore/naming.h"
#include "mailstore/percurso_pastas.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"
#include "platform/winpath.h"
#include "profiles/folder_tree.h"

#include <QDir>
#include <QFileInfo>

namespace cleanup {

QString chave_caminho_limpeza(const QString &c) {
    return winpath::normalizar(c, winpath::estilo_host()).toLower();
}

bool caminho_sob_imap(const QString &c, const QString &perfil) {
    if (c.isEmpty())
        return false;
    const winpath::Estilo host = winpath::estilo_host();
    const QString raiz = winpath::juntar(perfil, QStringLiteral("ImapMail"), host);
    const QString chave_raiz = chave_caminho_limpeza(raiz);
    const QString chave = chave_caminho_limpeza(c);
    if (chave == chave_raiz || chave.startsWith(chave_raiz + winpath::separador(host)))
        return true;
    // Catches a path that looks outside the store but reaches it through a link. If either path
    // has no canonical form, the answer is false.
    const QString real = platform::caminho_canonico(c);
    const QString raiz_real = platform::caminho_canonico(raiz);
    return !real.isEmpty() && !raiz_real.isEmpty() && winpath::esta_dentro_de(real, raiz_real, host);
}

bool dentro_de_pasta_organizada(const QString &caminho) {
    const winpath::Estilo host = winpath::estilo_host();
    // Whole components are compared, so "Old sent messages.sbd" does not match, while "Sent
    // Messages.sbd" does at any position, the last one included.
    for (const QString &parte : winpath::componentes(winpath::normalizar(caminho, host), host)) {
        const QString p = parte.toLower();
        if (p == u"received messages.sbd" || p == u"sent messages.sbd")
            return true;
    }
    return false;
}

bool arquivo_oferecido(const QString &caminho) {
    return !caminho.isEmpty() && platform::estado_arquivo(caminho).eh_arquivo;
}

namespace {

// Adds a node's own file before those of its children, depth first. A missing role becomes an
// empty string, which fails both the IMAP test and the file test.
void coletar(const NoArvorePastas &no, const QString &perfil, QStringList &saida) {
    const QString mbox = no.dado(PAPEL_CAMINHO_MBOX).value_or(QVariant()).toString();
    const QString pasta = no.dado(PAPEL_PASTA).value_or(QVariant()).toString();
    if (caminho_sob_imap(mbox, perfil) || caminho_sob_imap(pasta, perfil))
        return;
    if (arquivo_oferecido(mbox)) {
        saida.append(mbox);
        // A node that is itself a mail file ends the descent; a folder's own-mail file below does
        // not, so its children are still visited.
        return;
    }
    const QString proprio = no.dado(PAPEL_MBOX_PROPRIO).value_or(QVariant()).toString();
    if (arquivo_oferecido(proprio))
        saida.append(proprio);
    for (const NoArvorePastas &f : no.filhos)
        coletar(f, perfil, saida);
}

} // namespace

QStringList arquivos_para_limpeza_sob_mail(const QString &perfil) {
    QStringList saida;
    const QString mail = QDir(perfil).filePath(QStringLiteral("Mail"));
    // Every account folder by its own bytes, links to folders included.
    const platform::ListagemPasta l = platform::listar_pasta(mail);
    QStringList contas = l.pastas + l.links_pasta;
    // Merges real folders and links into one case-sensitive order, "Zeta" before "alpha", so the
    // result does not depend on how the listing returned them.
    contas.sort();
    // Each real folder once over all accounts, however many links lead to it.
    mailstore::VisitasPorIdentidade visitas;
    for (const QString &conta : contas) {
        if (eh_nome_temporario_da_ferramenta(conta))
            continue;
        NoArvorePastas raiz;
        // The root gets its path so that coletar can test the account folder itself against the
        // IMAP store.
        raiz.dados.append({PAPEL_PASTA, QDir(mail).filePath(conta)});
        escaniar_estrutura(QDir(mail).filePath(conta), raiz, visitas);
        coletar(raiz, perfil, saida);
    }
    return saida;
}

} // namespace cleanup
