// The Missing? sub-tab's path without a window: the search of one folder or
// mbox file, then the export of every find, made visible again, into a new
// folder of its profile's Local Folders (or, with --name, into that folder: run
// again, it adds only what the folder does not hold yet).
#include "bench.h"

#include "export/exportar_pasta_local_worker.h"
#include "profiles/local_folders_paths.h"
#include "search/email_search_worker.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QList>

#include <cstdio>
#include <optional>

namespace {

int bench_missing(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr,
                     "usage: tivore-bench missing FOLDER_OR_FILE [--subject T] [--from T] [--to T] [--body WORDS] "
                     "[--name FOLDER]\n");
        return 2;
    }
    SearchFilters filtros;
    QString nome_pedido;
    for (int i = 1; i < args.size(); i += 2) {
        const QString &chave = args.at(i);
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "option %s needs a value\n", qPrintable(chave));
            return 2;
        }
        QString *campo = chave == QLatin1String("--subject") ? &filtros.subject
                         : chave == QLatin1String("--from")  ? &filtros.from
                         : chave == QLatin1String("--to")    ? &filtros.to
                         : chave == QLatin1String("--body")  ? &filtros.body
                         : chave == QLatin1String("--name")  ? &nome_pedido
                                                             : nullptr;
        if (!campo) {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(chave));
            return 2;
        }
        *campo = args.at(i + 1).trimmed();
    }

    // 1. The search, keeping every find as the sub-tab's store does.
    QList<FoundEmail> achados;
    EmailSearchWorker busca({args.first()}, filtros);
    QObject::connect(
        &busca, &EmailSearchWorker::email_found_signal, &busca, [&](const FoundEmail &e) { achados.append(e); },
        Qt::DirectConnection);
    QElapsedTimer relogio;
    relogio.start();
    busca.start();
    busca.wait();
    const double s_busca = relogio.nsecsElapsed() / 1e9;
    std::printf("search: found=%lld messages=%lld bytes=%lld seconds=%.3f mb_per_second=%.1f\n", qint64(achados.size()),
                busca.mensagens_lidas, busca.bytes_lidos, s_busca,
                s_busca > 0 ? busca.bytes_lidos / 1048576.0 / s_busca : 0.0);
    std::fflush(stdout);

    // 2. The export into the folder named, or into a folder name no earlier run has used.
    QString nome = nome_pedido.isEmpty() ? QStringLiteral("Missing_bench_") +
                                               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
                                         : nome_pedido;
    if (!achados.isEmpty() && nome_pedido.isEmpty()) {
        const std::optional<QString> local = obter_caminho_local_folders_do_email(achados.first().email_data.caminho);
        const QString base = nome;
        for (int n = 2; local && QFileInfo::exists(QDir(*local).filePath(nome)); ++n)
            nome = base + QLatin1Char('_') + QString::number(n);
    }
    ExportarParaPastaLocalWorker exportacao(achados, nome, true);
    int gravados = 0, falhas = 0;
    QStringList arquivos;
    QObject::connect(
        &exportacao, &ExportarParaPastaLocalWorker::finished_signal, &exportacao,
        [&](int g, int f, const QStringList &a) {
            gravados = g;
            falhas = f;
            arquivos = a;
        },
        Qt::DirectConnection);
    QElapsedTimer relogio_exportacao;
    relogio_exportacao.start();
    exportacao.start();
    exportacao.wait();
    const double s_exportacao = relogio_exportacao.nsecsElapsed() / 1e9;
    qint64 bytes_escritos = 0;
    for (const QString &a : arquivos)
        bytes_escritos += QFileInfo(a).size();
    std::printf("export: written=%d failed=%d already_there=%d files=%lld bytes_written=%lld seconds=%.3f "
                "mb_per_second=%.1f\n",
                gravados, falhas, exportacao.ja_presentes(), qint64(arquivos.size()), bytes_escritos, s_exportacao,
                s_exportacao > 0 ? bytes_escritos / 1048576.0 / s_exportacao : 0.0);
    for (const QString &a : arquivos)
        std::printf("file=%s\n", qPrintable(a));
    // Each failure with its cause, as the window's summary names them.
    for (const QString &c : exportacao.causas_falha())
        std::printf("cause=%s\n", qPrintable(c));
    const double total = s_busca + s_exportacao;
    std::printf("peak_rss_bytes=%lld\n", bench_peak_rss_bytes());
    std::printf("mb_per_second=%.1f\n", total > 0 ? busca.bytes_lidos / 1048576.0 / total : 0.0);
    std::printf("found=%lld written=%d failed=%d bytes=%lld bytes_written=%lld seconds=%.3f export_seconds=%.3f\n",
                qint64(achados.size()), gravados, falhas, busca.bytes_lidos, bytes_escritos, total, s_exportacao);
    // A message its folder already held counts as there.
    return gravados + exportacao.ja_presentes() == achados.size() ? 0 : 1;
}

} // namespace

TIVORE_BENCH("missing", "FOLDER_OR_FILE [--subject T] [--from T] [--to T] [--body WORDS] [--name FOLDER]",
             bench_missing);
