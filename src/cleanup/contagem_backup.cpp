/*
 * Compares message counts between mail files of the active profile and their places in the backup.
 * For each file the pairing rule first finds the backup path or refuses, then both sides are
 * counted, added to the totals and recorded if they differ. The first error ends the whole
 * comparison, and the differences are sorted once all files are done.
 */
#include "cleanup/contagem_backup.h"

#include "mailstore/mbox_index.h"
#include "mailstore/naming.h"
#include "platform/file_copier.h"
#include "platform/file_identity.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"
#include "platform/winpath.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace cleanup {

namespace {

// The folder with links resolved; as written (made absolute) when it does not exist.
QString pasta_resolvida(const QString &pasta) {
    // Either way the result is absolute and free of "." and ".." steps, so a missing folder can
    // still be compared with an existing one.
    const QString canonico = platform::caminho_canonico(pasta);
    return canonico.isEmpty() ? QDir::cleanPath(QFileInfo(pasta).absoluteFilePath()) : canonico;
}

QString nativo(const QString &caminho) {
    return QDir::toNativeSeparators(caminho);
}

// The path as the user reads it.
QString exibido(const QString &caminho) {
    return platform::nome_para_exibir(nativo(caminho));
}

} // namespace

void ordenar_divergencias(QList<DivergenciaContagem> &lista) {
    // The two counts break ties between equal paths, so only identical records compare as equal
    // and the result does not depend on the input order. Upper case sorts before lower case: "Z"
    // comes before "a".
    std::stable_sort(lista.begin(), lista.end(), [](const DivergenciaContagem &x, const DivergenciaContagem &y) {
        if (x.caminho_relativo != y.caminho_relativo)
            return x.caminho_relativo < y.caminho_relativo;
        if (x.qtd_a != y.qtd_a)
            return x.qtd_a < y.qtd_a;
        return x.qtd_b < y.qtd_b;
    });
}

Resultado<ParNoBackup> par_no_backup(const QString &caminho_perfil_a, const QString &caminho_perfil_b,
                                     const QString &arquivo_a) {
    const winpath::Estilo host = winpath::estilo_host();
    const QString a = pasta_resolvida(caminho_perfil_a);
    const QString b = pasta_resolvida(caminho_perfil_b);
    const QString texto_b = QStringLiteral(":\n\n") + exibido(caminho_perfil_b);
    // The keys compare the resolved paths as text; the second test also catches one folder on disk
    // reached by two different paths.
    if (winpath::chave_comparacao(a, host) == winpath::chave_comparacao(b, host) ||
        platform::mesmo_arquivo(caminho_perfil_a, caminho_perfil_b))
        return Resultado<ParNoBackup>::falha(
            QStringLiteral("The Backup folder is the active profile itself, so it holds no separate copy of it") +
            texto_b);
    if (winpath::esta_dentro_de(b, a, host))
        return Resultado<ParNoBackup>::falha(
            QStringLiteral("The Backup folder lies inside the active profile, so it cannot serve as a copy of it") +
            texto_b);
    if (winpath::esta_dentro_de(a, b, host))
        return Resultado<ParNoBackup>::falha(
            QStringLiteral("The Backup folder holds the active profile inside it, so it cannot serve as a copy of it") +
            texto_b);

    // The relative path is taken from the paths as written: a mail folder kept on
    // another disk through a link inside the profile still belongs to it.
    const QString base = QDir::cleanPath(QFileInfo(caminho_perfil_a).absoluteFilePath());
    const QString arquivo = QDir::cleanPath(QFileInfo(arquivo_a).absoluteFilePath());
    const QString rel = QDir(base).relativeFilePath(arquivo);
    // "." is the profile folder itself, and an absolute result means another drive. The test is
    // for "../" with its slash, so a file whose name merely begins with two dots, such as "..old",
    // is still accepted.
    if (rel.isEmpty() || rel == QStringLiteral(".") || rel == QStringLiteral("..") ||
        rel.startsWith(QStringLiteral("../")) || QDir::isAbsolutePath(rel))
        return Resultado<ParNoBackup>::falha(
            QStringLiteral(
                "This folder lies outside the active profile, so its copy in the Backup cannot be found:\n\n") +
            exibido(arquivo_a));
    ParNoBackup par;
    // Native separators serve the displayed path; the join below uses rel with Qt's own "/".
    par.caminho_relativo = nativo(rel);
    par.caminho_backup = QDir(QFileInfo(caminho_perfil_b).absoluteFilePath()).filePath(rel);
    // The folder checks above cannot see a link or hard link further down that leads to the active
    // file. Such a pair would be one file counted twice, and its counts would agree without any
    // copy existing.
    if (platform::mesmo_arquivo(arquivo_a, par.caminho_backup))
        return Resultado<ParNoBackup>::falha(
            QStringLiteral("This folder and its copy in the Backup are one and the same file on disk, so the Backup "
                           "holds no separate copy of it:\n\n") +
            exibido(arquivo_a) + u'\n' + exibido(par.caminho_backup));
    return Resultado<ParNoBackup>::sucesso(par);
}

QString nome_arquivo_limpeza(const QString &caminho, const QString &base) {
    QString rotulo;
    if (!base.isEmpty()) {
        // Qt returns an absolute path when the file is on another drive than the base; the label
        // then falls back to the bare file name.
        const QString rel = QDir(base).relativeFilePath(caminho);
        rotulo = QDir::isAbsolutePath(rel) ? QFileInfo(caminho).fileName() : nativo(rel);
    } else {
        rotulo = QFileInfo(caminho).fileName();
    }
    rotulo = platform::nome_para_exibir(rotulo);
    const platform::EstadoArquivo e = platform::estado_arquivo(caminho);
    if (e.existe && e.eh_arquivo)
        rotulo += QStringLiteral("  (") + format_bytes(double(e.tamanho)) + u')';
    return rotulo;
}

namespace {

QString texto_ilegivel(const QString &caminho, const QString &motivo) {
    return QStringLiteral("I couldn't read this folder to count its emails, so the comparison with the Backup "
                          "stopped:\n\n") +
           exibido(caminho) + QStringLiteral("\n\n") + motivo;
}

// The count of an existing file, or the error that names it.
Resultado<qint64> contar(const QString &caminho, const mailstore::callback_progresso &progresso,
                         const mailstore::BombaEventos &bomba) {
    // The reader reports failure through erro, so it is tested before n is used; otherwise a
    // failed read would pass for a count.
    std::optional<QString> erro;
    const qsizetype n = mailstore::contar_mensagens_mbox(caminho, progresso, bomba, &erro);
    if (erro)
        return Resultado<qint64>::falha(texto_ilegivel(caminho, *erro));
    return Resultado<qint64>::sucesso(qint64(n));
}

} // namespace

Resultado<ComparacaoContagem> comparar_contagem_pastas_selecionadas(const QString &caminho_perfil_a,
                                                                    const QString &caminho_perfil_b,
                                                                    const QStringList &arquivos_a,
                                                                    const AcompanhamentoContagem &acomp) {
    using R = Resultado<ComparacaoContagem>;
    ComparacaoContagem r;
    const int n = int(arquivos_a.size());
    const QString aviso = QStringLiteral("I'm only reading and counting. Nothing is being changed in this step.");
    // Counts from 1 because the step text and the progress callback show i to the user; the list
    // is read at i - 1. A file listed twice is counted twice in the totals.
    for (int i = 1; i <= n; ++i) {
        const QString &arquivo = arquivos_a.at(i - 1);
        const Resultado<ParNoBackup> par = par_no_backup(caminho_perfil_a, caminho_perfil_b, arquivo);
        if (!par)
            return R::falha(par.erro);
        const QString rotulo = nome_arquivo_limpeza(arquivo, caminho_perfil_a);
        const QString etapa = QStringLiteral("Checking against the backup — folder %1 of %2").arg(i).arg(n);
        // The bar shows the files already finished: for the third of four it is 2 / 4 * 100 = 50.
        if (acomp.etapa)
            acomp.etapa(etapa, QStringLiteral("Current profile: ") + rotulo, double(i - 1) / std::max(n, 1) * 100.0,
                        aviso);

        // The active side: a missing file holds no message; one that is there but
        // is no regular file, or cannot be read, stops the comparison.
        qint64 qtd_a = 0;
        const platform::EstadoArquivo ea = platform::estado_arquivo(arquivo);
        if (ea.existe && !ea.eh_arquivo)
            return R::falha(texto_ilegivel(arquivo, QStringLiteral("It is not a regular file.")));
        // A dangling link reports that it does not exist, so without this test it would pass for a
        // missing file and count 0.
        if (!ea.existe && platform::tipo_entrada(arquivo) == platform::TipoEntrada::Link)
            return R::falha(texto_ilegivel(arquivo, QStringLiteral("It is a link to a file that does not exist.")));
        // Stores the count through qtd and returns the result for the error test; after a failure
        // the caller leaves at once, so the stored value goes unused. Without a callback factory
        // the reader gets a null callback.
        const auto contar_lado = [&](const QString &caminho, const QString &prefixo, qint64 &qtd) {
            const Resultado<qint64> c =
                contar(caminho, acomp.callback ? acomp.callback(i, n, prefixo) : nullptr, acomp.bomba_leitura);
            qtd = c.valor;
            return c;
        };
        if (ea.existe)
            if (const auto c = contar_lado(arquivo, QStringLiteral("Current profile: "), qtd_a); !c)
                return R::falha(c.erro);

        // The backup side: only a regular file is read; anything else holds no copy.
        qint64 qtd_b = 0;
        const QString &b = par.valor.caminho_backup;
        const platform::EstadoArquivo eb = platform::estado_arquivo(b);
        if (eb.existe && eb.eh_arquivo) {
            // The two empty values leave the bar and the notice as the step call for the active
            // side set them.
            if (acomp.etapa)
                acomp.etapa(etapa, QStringLiteral("Backup: ") + rotulo, std::nullopt, std::nullopt);
            if (const auto c = contar_lado(b, QStringLiteral("Backup: "), qtd_b); !c)
                return R::falha(c.erro);
        }

        r.total_a += qtd_a;
        r.total_b += qtd_b;
        // An active file with 12 messages and no backup file is recorded as 12 against 0; when
        // both sides are missing, 0 equals 0 and nothing is recorded.
        if (qtd_a != qtd_b)
            r.divergencias.append({par.valor.caminho_relativo, qtd_a, qtd_b});
        if (acomp.bomba_arquivo)
            acomp.bomba_arquivo();
    }
    // Up to here the differences follow the order of arquivos_a.
    ordenar_divergencias(r.divergencias);
    return R::sucesso(r);
}

} // namespace cleanup
