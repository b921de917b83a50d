/*
 * Finds accounts that have no organised folders and creates missing destination folders, where a
 * level with children is an empty mbox file next to a ".sbd" directory. Both creators build on two
 * small helpers, one for files and one for directories, which report success when what they need
 * is already there, so asking again for an existing destination changes nothing. Levels are made
 * from the outside in, and the first failure ends the call.
 */
#include "organiser/pastas_destino.h"

#include "organiser/estrutura_organizada.h"
#include "platform/file_copier.h"
#include "platform/nomes_nativos.h"
#include "profiles/folder_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Something stands at the path: a file, a folder or a link (dangling or not).
bool algo_existe(const QString &caminho) {
    return platform::tipo_entrada(caminho) != platform::TipoEntrada::Nada;
}

// Success means the name is taken, not that this call made the file.
ResultadoSimples criar_vazio_se_ausente(const QString &caminho) {
    if (algo_existe(caminho))
        return ResultadoSimples::sucesso({});
    platform::ArquivoNativo f(caminho);
    // NewOnly makes the open fail if the path appeared after the check above, so a mailbox created
    // in between is not truncated.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (algo_existe(caminho)) // made by someone else meanwhile: it exists, which is all we need
            return ResultadoSimples::sucesso({});
        // The two-argument arg fills both places in one pass, so a "%2" inside the path stays as
        // it is.
        return ResultadoSimples::falha(
            QStringLiteral("Couldn't create the mail folder \"%1\": %2")
                .arg(platform::nome_para_exibir(QDir::toNativeSeparators(caminho)), f.errorString()));
    }
    f.close();
    return ResultadoSimples::sucesso({});
}

// The directory test comes first, so an existing directory needs no creation.
ResultadoSimples criar_diretorio(const QString &caminho) {
    if (platform::eh_pasta(caminho) || platform::criar_pasta(caminho).ok)
        return ResultadoSimples::sucesso({});
    return ResultadoSimples::falha(
        QStringLiteral("Couldn't create the folder \"%1\" (a file may stand in its place, or access was denied).")
            .arg(platform::nome_para_exibir(QDir::toNativeSeparators(caminho))));
}

} // namespace

QStringList contas_sem_estrutura(const QString &caminho_local_folders, const QStringList &nomes_contas) {
    QStringList faltam;
    for (const QString &nome : nomes_contas) {
        const QString rec = caminhos_estrutura_organizada(caminho_local_folders, CATEGORIA_RECEBIDAS, nome).conta_sbd;
        const QString env = caminhos_estrutura_organizada(caminho_local_folders, CATEGORIA_ENVIADAS, nome).conta_sbd;
        // One of the two directories is enough to count as organised. An empty name is reported
        // without looking at the disk.
        if (nome.isEmpty() || (!platform::eh_pasta(rec) && !platform::eh_pasta(env)))
            faltam.append(nome);
    }
    return faltam;
}

Resultado<QString> garantir_pasta_destino(const QString &caminho_local_folders, const QString &categoria,
                                          const QString &nome_conta, int ano, const QString &mes_nome) {
    // All three names are checked before the first creation, so a refused name leaves the disk
    // untouched. The year is a number and needs no check.
    for (const QString &nivel : {categoria, nome_conta, mes_nome}) {
        if (!nome_aceito_na_estrutura(nivel))
            return Resultado<QString>::falha(
                QStringLiteral("\"%1\" can't be used as a folder name of the organised folders.").arg(nivel));
    }
    const CaminhosEstrutura c =
        caminhos_estrutura_organizada(caminho_local_folders, categoria, nome_conta, ano, mes_nome);
    // The category makes its directory first (with Local Folders above it); the
    // account and year make their file first.
    for (const auto &passo : {std::pair{c.categoria_sbd, true}, std::pair{c.categoria_mbox, false},
                              std::pair{c.conta_mbox, false}, std::pair{c.conta_sbd, true},
                              std::pair{c.ano_mbox, false}, std::pair{c.ano_sbd, true}, std::pair{c.mes_mbox, false}}) {
        // The flag in each pair picks the helper: true makes a directory, false an empty file. The
        // order matters because opening a file does not create its parent directory.
        const ResultadoSimples r = passo.second ? criar_diretorio(passo.first) : criar_vazio_se_ausente(passo.first);
        if (!r)
            return Resultado<QString>::falha(r.erro);
    }
    return Resultado<QString>::sucesso(c.mes_mbox);
}

Resultado<QString> garantir_pasta_nao_identificados(const QString &caminho_local_folders) {
    // The directory has to exist before the file inside it can be created.
    if (const ResultadoSimples r = criar_diretorio(caminho_local_folders); !r)
        return Resultado<QString>::falha(r.erro);
    const QString caminho = caminho_nao_identificados(caminho_local_folders);
    if (const ResultadoSimples r = criar_vazio_se_ausente(caminho); !r)
        return Resultado<QString>::falha(r.erro);
    return Resultado<QString>::sucesso(caminho);
}
