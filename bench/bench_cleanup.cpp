// Timings of the cleanup checks: the count comparison of a profile's mail files
// against a backup, then the whole-file identity test of each pair.
#include "bench.h"

#include "cleanup/contagem_backup.h"
#include "cleanup/escolha_pastas.h"
#include "cleanup/identidade_backup.h"
#include "platform/file_ops.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

// Times the two cleanup checks of a profile against its backup on one list of mail files. The
// message counts are compared first; then each file is paired with its backup path and the two are
// tested for identity. Each phase has its own clock, and a third also covers the listing of the
// files. An error in the comparison or in a pairing ends the run with 1 and no figures.
int bench_backup_check(const QStringList &args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tivore-bench backup-check PROFILE_DIR BACKUP_DIR\n");
        return 2;
    }
    const QString perfil = args.at(0), backup = args.at(1);
    QElapsedTimer total;
    total.start();
    const QStringList arquivos = cleanup::arquivos_para_limpeza_sob_mail(perfil);

    QElapsedTimer t;
    t.start();
    const auto comparacao = cleanup::comparar_contagem_pastas_selecionadas(perfil, backup, arquivos);
    const double s_contagem = t.nsecsElapsed() / 1e9;
    if (!comparacao) {
        std::fprintf(stderr, "%s\n", qPrintable(comparacao.erro));
        return 1;
    }

    t.restart();
    qint64 diferentes = 0, identicos = 0, bytes = 0;
    for (const QString &a : arquivos) {
        const auto par = cleanup::par_no_backup(perfil, backup, a);
        if (!par) {
            std::fprintf(stderr, "%s\n", qPrintable(par.erro));
            return 1;
        }
        const platform::EstadoArquivo eb = platform::estado_arquivo(par.valor.caminho_backup);
        // Both sides count towards the bytes; a backup file that doesn't exist adds 0.
        bytes += platform::estado_arquivo(a).tamanho + (eb.existe ? eb.tamanho : 0);
        if (cleanup::copia_identica_no_backup(a, par.valor.caminho_backup).identica)
            ++identicos;
        else
            ++diferentes;
    }
    const double s_identidade = t.nsecsElapsed() / 1e9;
    const double s = total.nsecsElapsed() / 1e9;
    std::printf("files=%lld count_differences=%lld total_a=%lld total_b=%lld\n", qint64(arquivos.size()),
                qint64(comparacao.valor.divergencias.size()), comparacao.valor.total_a, comparacao.valor.total_b);
    std::printf("count_seconds=%.3f identity_seconds=%.3f\n", s_contagem, s_identidade);
    std::printf("peak_rss_bytes=%lld\n", bench_peak_rss_bytes());
    // Differences are part of the result, not a failure, so the command still returns 0. The
    // messages are those of both sides added together.
    std::printf("differ=%lld identical=%lld messages=%lld bytes=%lld seconds=%.3f\n", diferentes, identicos,
                comparacao.valor.total_a + comparacao.valor.total_b, bytes, s);
    return 0;
}

} // namespace

TIVORE_BENCH("backup-check", "PROFILE_DIR BACKUP_DIR", bench_backup_check);
