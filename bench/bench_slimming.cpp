// Timing of the slimming's per-message proof: every message of every mail file
// below a profile's Mail folder looked up in the backup's file at the same place
// (length and SHA-256, then every byte). Changes nothing.
#include "bench.h"
#include "cleanup/contagem_backup.h"
#include "cleanup/escolha_pastas.h"
#include "mailstore/mbox_index.h"
#include "platform/file_ops.h"
#include "slimming/verificacao_backup.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

int bench_slim_verify(const QStringList &args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tivore-bench slim-verify PROFILE BACKUP\n");
        return 2;
    }
    const QString perfil = args.at(0), backup = args.at(1);
    QElapsedTimer t;
    t.start();
    qint64 verificadas = 0, mensagens = 0, bytes = 0;
    for (const QString &a : cleanup::arquivos_para_limpeza_sob_mail(perfil)) {
        const auto par = cleanup::par_no_backup(perfil, backup, a);
        if (!par) {
            std::fprintf(stderr, "%s\n", qPrintable(par.erro));
            return 1;
        }
        const mailstore::IndiceJanela idx = mailstore::indexar_mensagens_mbox(a);
        if (idx.erro) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(a), qPrintable(*idx.erro));
            return 1;
        }
        bytes += idx.estado.tamanho;
        mensagens += qint64(idx.faixas.size());
        if (!platform::estado_arquivo(par.valor.caminho_backup).existe)
            continue;
        const auto v = slimming::verificar_no_backup(a, idx.faixas, par.valor.caminho_backup);
        if (!v) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(a), qPrintable(v.erro));
            return 1;
        }
        verificadas += v.valor.verificadas;
    }
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("peak_rss_bytes=%lld mb_per_second=%.1f\n", bench_peak_rss_bytes(), bytes / 1048576.0 / s);
    std::printf("verified=%lld messages=%lld bytes=%lld seconds=%.3f\n", verificadas, mensagens, bytes, s);
    return 0;
}

} // namespace

TIVORE_BENCH("slim-verify", "PROFILE BACKUP", bench_slim_verify);
