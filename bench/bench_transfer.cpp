// Timing of the organiser's manual transfer without a window: one mbox of a known
// account sorted into Year/Month files under Local Folders, copied or moved (out of
// a copy, or with --in-place out of the file itself), lock and journal included.
#include "bench.h"

#include "organiser/execucao_transferencia.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

int bench_transfer(const QStringList &args) {
    QStringList posicionais;
    for (const QString &a : args)
        if (!a.startsWith(QStringLiteral("--")))
            posicionais.append(a);
    if (posicionais.size() < 2) {
        std::fprintf(stderr, "usage: tivore-bench transfer SRC_MBOX LOCAL_FOLDERS [--move] [--in-place]\n");
        return 2;
    }
    const bool no_lugar = args.contains(QStringLiteral("--in-place"));
    const bool mover = no_lugar || args.contains(QStringLiteral("--move"));
    const QString lf = posicionais.at(1);
    platform::criar_pasta(lf);
    QString origem = posicionais.at(0);
    if (mover && !no_lugar) { // move out of a copy, made before the clock starts
        const QString copia = QDir(QFileInfo(lf).absolutePath()).filePath(QStringLiteral("bench-transfer-source"));
        platform::remover_arquivo(copia);
        if (!platform::copiar_arquivo_nativo(origem, copia).ok) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(platform::nome_para_exibir(origem)));
            return 1;
        }
        origem = copia;
    }
    const qint64 bytes = platform::estado_arquivo(origem).tamanho;
    EntradaTransferenciaManual entrada;
    entrada.caminho_local_folders = lf;
    entrada.caminho_arquivo = origem;
    entrada.passadas = {PassadaSimples{QStringLiteral("Bench"), QStringLiteral("Received messages"), {}, {}, {}}};
    entrada.modo = mover ? MODO_MOVER : MODO_COPIAR;
    AcompanhamentoTransferencia acomp;
    QElapsedTimer t;
    // Where the time goes: the first progress text of each phase marks its start.
    QStringList fases;
    acomp.progresso = [&](const QString &texto) {
        const QString fase = texto.section(QLatin1Char(' '), 0, 0);
        if (!fases.contains(fase)) {
            fases.append(fase);
            std::fprintf(stderr, "phase %s at %.3f s\n", qPrintable(fase), t.nsecsElapsed() / 1e9);
        }
    };
    t.start();
    const ResultadoTransferencia r = executar_transferencia_manual(entrada, acomp);
    const double s = t.nsecsElapsed() / 1e9;
    if (r.recusa) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(r.recusa->texto));
        return 3;
    }
    if (!r.erro.isEmpty()) {
        std::fprintf(stderr, "error: %s\n", qPrintable(r.erro));
        return 1;
    }
    const EstatisticasTransferencia &estat = r.estatisticas;
    const ContagemDestino &contagem = r.contagem_destino;
    std::printf(
        "destinations=%zu written=%lld moved=%lld copied=%lld undated=%lld failed=%lld source_left=%lld\n",
        contagem.size(),
        [&] {
            qint64 n = 0;
            for (const auto &[k, v] : contagem)
                n += v;
            return n;
        }(),
        estat.movidas, estat.copiadas, estat.sem_data,
        estat.falha_gravacao + estat.falha_atualizar_origem + estat.movimento_desfeito,
        platform::estado_arquivo(origem).tamanho);
    {
        QElapsedTimer tp;
        tp.start();
        for (int i = 0; i < 20; ++i)
            platform::arquivo_em_uso_por_outro_processo(origem);
        std::fprintf(stderr, "one in-use probe: %.1f ms\n", tp.nsecsElapsed() / 1e6 / 20);
    }
    for (const FalhaEscritaTransferencia &f : r.falhas_escrita)
        std::printf("cause=%s: %s\n", qPrintable(platform::nome_para_exibir(f.caminho)), qPrintable(f.motivo));
    for (const OrigemIlegivel &o : r.ilegiveis)
        std::printf("unreadable=%s: %s\n", qPrintable(platform::nome_para_exibir(o.caminho)), qPrintable(o.motivo));
    std::printf("peak_rss_bytes=%lld\n", bench_peak_rss_bytes());
    std::printf("mb_per_second=%.1f\n", s > 0 ? bytes / 1048576.0 / s : 0.0);
    // Messages a move could not take out of their source (their copies taken back) count as failed too.
    const qint64 falhas = estat.falha_gravacao + estat.falha_atualizar_origem + estat.movimento_desfeito;
    std::printf("messages=%lld bytes=%lld seconds=%.3f moved=%lld copied=%lld already_filed=%lld "
                "already_in_place=%lld failed=%lld not_moved_copies_taken_back=%lld\n",
                estat.total, bytes, s, estat.movidas, estat.copiadas, estat.ja_arquivadas, estat.ja_no_lugar(), falhas,
                estat.movimento_desfeito);
    // A run that failed in part is not a success.
    return falhas > 0 || !r.ilegiveis.isEmpty() ? 1 : 0;
}

} // namespace

TIVORE_BENCH("transfer", "SRC_MBOX LOCAL_FOLDERS [--move] [--in-place]", bench_transfer);
