// Timing of the organiser's filing engine without a window: one mbox of a known
// account sorted into Year/Month files under an empty Local Folders, copied or moved.
#include "bench.h"

#include "organiser/arquivamento.h"
#include "platform/file_ops.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <set>

namespace {

int bench_transfer(const QStringList& args) {
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: tivore-bench transfer SRC_MBOX LOCAL_FOLDERS [--move] [--existing]\n");
        return 2;
    }
    const bool mover = args.contains(QStringLiteral("--move"));
    const QString lf = args.at(1);
    // --existing: into month files an earlier run filled (their messages are fingerprinted first).
    if (!args.contains(QStringLiteral("--existing")) && QDir(lf).exists() && !QDir(lf).isEmpty()) {
        std::fprintf(stderr, "LOCAL_FOLDERS must be empty or missing: %s\n", qPrintable(lf));
        return 2;
    }
    QDir().mkpath(lf);
    QString origem = args.at(0);
    if (mover) { // move out of a copy, made before the clock starts
        const QString copia = QDir(QFileInfo(lf).absolutePath()).filePath(QStringLiteral("bench-transfer-source"));
        QFile::remove(copia);
        if (!QFile::copy(origem, copia)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(origem));
            return 1;
        }
        origem = copia;
    }
    const qint64 bytes = QFileInfo(origem).size();
    std::set<QString> tocados;
    ContagemDestino contagem;
    QList<OrigemIlegivel> ilegiveis;
    ContextoTransferencia ctx;
    ctx.caminho_local_folders = lf;
    ctx.modo = mover ? MODO_MOVER : MODO_COPIAR;
    ctx.agora = agora_relogio_local();
    ctx.mapa_meses = mapa_meses_padrao();
    ctx.arquivos_tocados = &tocados;
    ctx.contagem_destino = &contagem;
    ctx.origens_ilegiveis = &ilegiveis;
    EstatisticasTransferencia estat;
    QElapsedTimer t;
    // Where the time goes: the first progress text of each phase marks its start.
    QStringList fases;
    ctx.progresso = [&](const QString& texto) {
        const QString fase = texto.section(QLatin1Char(' '), 0, 0);
        if (!fases.contains(fase)) {
            fases.append(fase);
            std::fprintf(stderr, "phase %s at %.3f s\n", qPrintable(fase), t.nsecsElapsed() / 1e9);
        }
    };
    t.start();
    const ResultadoSimples r =
        processar_arquivo_mbox(origem, QStringLiteral("Received messages"), QStringLiteral("Bench"), ctx, estat);
    const double s = t.nsecsElapsed() / 1e9;
    if (!r) {
        std::fprintf(stderr, "error: %s\n", qPrintable(r.erro));
        return 1;
    }
    std::printf("destinations=%zu written=%lld moved=%lld copied=%lld undated=%lld failed=%lld source_left=%lld\n",
                contagem.size(), [&] {
                    qint64 n = 0;
                    for (const auto& [k, v] : contagem)
                        n += v;
                    return n;
                }(),
                estat.movidas, estat.copiadas, estat.sem_data, estat.falha_gravacao + estat.falha_atualizar_origem,
                QFileInfo(origem).size());
    {
        QElapsedTimer tp;
        tp.start();
        for (int i = 0; i < 20; ++i)
            platform::arquivo_em_uso_por_outro_processo(origem);
        std::fprintf(stderr, "one in-use probe: %.1f ms\n", tp.nsecsElapsed() / 1e6 / 20);
    }
    std::printf("peak_rss_bytes=%lld\n", bench_peak_rss_bytes());
    std::printf("mb_per_second=%.1f\n", s > 0 ? bytes / 1048576.0 / s : 0.0);
    std::printf("messages=%lld bytes=%lld seconds=%.3f\n", estat.total, bytes, s);
    return 0;
}

} // namespace

TIVORE_BENCH("transfer", "SRC_MBOX LOCAL_FOLDERS [--move] [--existing]", bench_transfer);
