/*
 * Counts and builds a tree of empty mail files and their ".sbd" folders. One pair of functions
 * works from given account names and a range of years, the other from the accounts found on disk
 * and a single year. Both pairs ask caminhos_estrutura_organizada for their paths, so what is
 * counted as missing is what creation makes. Creation goes from parent to child and hands the
 * first failure straight back through ResultadoSimples.
 */
#include "organiser/esqueleto_pastas.h"

#include "mailstore/naming.h"
#include "organiser/estrutura_organizada.h"
#include "platform/file_copier.h"
#include "platform/nomes_nativos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// These are the folder names on disk as well as labels; counting, creation and listing all go
// through them in this order.
const QStringList CATEGORIAS = {QStringLiteral("Received messages"), QStringLiteral("Sent messages")};

// Succeeds when anything already stands at the path, whatever its kind, so a repeated run goes on
// to the missing entries.
ResultadoSimples criar_mbox_vazio_se_faltar(const QString &caminho) {
    if (entrada_existe(caminho))
        return ResultadoSimples::sucesso({});
    platform::ArquivoNativo f(caminho);
    // NewOnly: never opens what appeared meanwhile, nor writes through a link.
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        f.close();
        return ResultadoSimples::sucesso({});
    }
    // The open may have failed because another program made the entry after the first check; that
    // counts as present, not as a failure.
    if (entrada_existe(caminho))
        return ResultadoSimples::sucesso({});
    return ResultadoSimples::falha(
        QStringLiteral("Could not create the folder file %1: %2")
            .arg(platform::nome_para_exibir(QDir::toNativeSeparators(caminho)), f.errorString()));
}

// Stricter than the mbox case: an existing entry that is not a folder is a failure, since the next
// level could not be created inside it.
ResultadoSimples criar_diretorio(const QString &caminho) {
    if (platform::eh_pasta(caminho))
        return ResultadoSimples::sucesso({});
    if (entrada_existe(caminho) || !platform::criar_pasta(caminho).ok)
        return ResultadoSimples::falha(
            QStringLiteral("Could not create the folder %1 (something else stands there, or it is not allowed).")
                .arg(platform::nome_para_exibir(QDir::toNativeSeparators(caminho))));
    return ResultadoSimples::sucesso({});
}

// The default name is put in before the filter. A list whose names are all refused therefore gives
// an empty result, and then just the category level is handled.
QStringList nomes_aceitos(const QStringList &contas) {
    QStringList r;
    for (const QString &n : nomes_contas_da_estrutura(contas))
        if (nome_aceito_na_estrutura(n))
            r.append(n);
    return r;
}

} // namespace

QStringList nomes_contas_da_estrutura(const QStringList &contas) {
    return contas.isEmpty() ? QStringList{QStringLiteral("Main Account")} : contas;
}

// Uses the same test as nomes_aceitos, so the names reported here are those that counting and
// creation leave out.
QStringList nomes_contas_recusados(const QStringList &nomes) {
    QStringList r;
    for (const QString &n : nomes)
        if (!nome_aceito_na_estrutura(n))
            r.append(n);
    return r;
}

bool entrada_existe(const QString &caminho) {
    return platform::tipo_entrada(caminho) != platform::TipoEntrada::Nada;
}

// Counts mbox files, not ".sbd" folders. If MESES_DECRESCENTE holds twelve names, one account over
// two years gives 1 + 1 + 2 × 13 = 28 per category, 56 in all. With `ano_inicio` after `ano_fim`,
// only the category and account levels are counted.
ContagemPastas contar_pastas_do_periodo(const QString &raiz, const QStringList &contas, int ano_inicio, int ano_fim) {
    ContagemPastas c;
    const auto conferir = [&c](const QString &caminho) { ++(entrada_existe(caminho) ? c.existentes : c.faltantes); };
    const QStringList nomes = nomes_aceitos(contas);
    for (const QString &categoria : CATEGORIAS) {
        conferir(caminhos_estrutura_organizada(raiz, categoria).categoria_mbox);
        for (const QString &conta : nomes) {
            conferir(caminhos_estrutura_organizada(raiz, categoria, conta).conta_mbox);
            for (int ano = ano_inicio; ano <= ano_fim; ++ano) {
                conferir(caminhos_estrutura_organizada(raiz, categoria, conta, ano).ano_mbox);
                for (const QString &mes : MESES_DECRESCENTE)
                    conferir(caminhos_estrutura_organizada(raiz, categoria, conta, ano, mes).mes_mbox);
            }
        }
    }
    return c;
}

ResultadoSimples criar_pastas_locais_por_periodo(const QString &raiz, const QStringList &contas, int ano_inicio,
                                                 int ano_fim) {
    ResultadoSimples r = criar_diretorio(raiz);
    const QStringList nomes = nomes_aceitos(contas);
    for (const QString &categoria : CATEGORIAS) {
        const CaminhosEstrutura cat = caminhos_estrutura_organizada(raiz, categoria);
        // The `!r` test catches a failure to create the root, which was not checked above. The
        // ".sbd" folder must exist before the loop below puts account files in it.
        if (!r || !(r = criar_mbox_vazio_se_faltar(cat.categoria_mbox)) || !(r = criar_diretorio(cat.categoria_sbd)))
            return r;
        for (const QString &conta : nomes) {
            const CaminhosEstrutura c = caminhos_estrutura_organizada(raiz, categoria, conta);
            if (!(r = criar_mbox_vazio_se_faltar(c.conta_mbox)) || !(r = criar_diretorio(c.conta_sbd)))
                return r;
            for (int ano = ano_inicio; ano <= ano_fim; ++ano) {
                const CaminhosEstrutura a = caminhos_estrutura_organizada(raiz, categoria, conta, ano);
                if (!(r = criar_mbox_vazio_se_faltar(a.ano_mbox)) || !(r = criar_diretorio(a.ano_sbd)))
                    return r;
                for (const QString &mes : MESES_DECRESCENTE)
                    if (!(r = criar_mbox_vazio_se_faltar(
                              caminhos_estrutura_organizada(raiz, categoria, conta, ano, mes).mes_mbox)))
                        return r;
            }
        }
    }
    return r;
}

// Works from names alone: a file or link called "Work.sbd" yields the account "Work" just as a
// folder does. A category that cannot be listed adds nothing, and the other one is still read.
QList<ContaOrganizada> contas_organizadas(const QString &raiz) {
    QList<ContaOrganizada> r;
    for (const QString &categoria : CATEGORIAS) {
        const platform::ListagemPasta l =
            platform::listar_pasta(caminhos_estrutura_organizada(raiz, categoria).categoria_sbd);
        if (!l.ok)
            continue;
        // The kinds are merged before sorting, so the order follows the name and not the kind of
        // entry.
        QStringList nomes = l.pastas + l.links_pasta + l.arquivos + l.links_arquivo + l.especiais;
        nomes.sort();
        for (const QString &nome : nomes) {
            if (!nome.endsWith(SUFIXO_SBD))
                continue;
            const QString conta = nome.chopped(SUFIXO_SBD.size());
            // "..sbd" would name the category folder itself.
            if (nome_aceito_na_estrutura(conta))
                r.append({categoria, conta});
        }
    }
    return r;
}

// An account that has its year file but lacks three months adds 3. A missing ".sbd" folder is not
// counted, although creation makes it.
int contar_faltantes_do_ano(const QString &raiz, const QList<ContaOrganizada> &contas, int ano) {
    int faltantes = 0;
    for (const ContaOrganizada &c : contas) {
        faltantes +=
            entrada_existe(caminhos_estrutura_organizada(raiz, c.categoria, c.nome_conta, ano).ano_mbox) ? 0 : 1;
        for (const QString &mes : MESES_DECRESCENTE)
            faltantes +=
                entrada_existe(caminhos_estrutura_organizada(raiz, c.categoria, c.nome_conta, ano, mes).mes_mbox) ? 0
                                                                                                                  : 1;
    }
    return faltantes;
}

// Does not create the account's own ".sbd" folder: it relies on `contas` naming accounts already
// on disk, as contas_organizadas returns them. An empty list succeeds and makes nothing.
ResultadoSimples criar_ano_nas_contas(const QString &raiz, const QList<ContaOrganizada> &contas, int ano) {
    ResultadoSimples r = ResultadoSimples::sucesso({});
    for (const ContaOrganizada &c : contas) {
        const CaminhosEstrutura a = caminhos_estrutura_organizada(raiz, c.categoria, c.nome_conta, ano);
        if (!(r = criar_mbox_vazio_se_faltar(a.ano_mbox)) || !(r = criar_diretorio(a.ano_sbd)))
            return r;
        for (const QString &mes : MESES_DECRESCENTE)
            if (!(r = criar_mbox_vazio_se_faltar(
                      caminhos_estrutura_organizada(raiz, c.categoria, c.nome_conta, ano, mes).mes_mbox)))
                return r;
    }
    return r;
}
