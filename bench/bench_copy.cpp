// tivore-bench copy SRC DST: the window's profile copy on a folder tree, without a window.
#include "bench.h"

#include "backup/copy_worker.h"

#include <QElapsedTimer>
#include <QTextStream>
#include <cstdio>

namespace {

// Runs the profile copy worker from one folder to another and prints its outcome, counts and time.
// The lambdas run directly in the emitting thread, since this one blocks in wait(), and the result
// they store is read only afterwards.
int bench_copy(const QStringList &args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tivore-bench copy SRC DST\n");
        return 2;
    }
    CopyWorker w(args.at(0), args.at(1));
    // The worker's Thunderbird query always answers false here, so that answer is the same in
    // every run.
    w.set_consulta_thunderbird([] { return false; });
    ResultadoCopia resultado;
    qint64 linhas = 0;
    QObject::connect(
        &w, &CopyWorker::progress_signal, &w, [&linhas](const QString &) { ++linhas; }, Qt::DirectConnection);
    QObject::connect(
        &w, &CopyWorker::finished_signal, &w, [&resultado](const ResultadoCopia &r) { resultado = r; },
        Qt::DirectConnection);
    QElapsedTimer t;
    t.start();
    w.start();
    w.wait();
    const double segundos = static_cast<double>(t.nsecsElapsed()) / 1e9;
    // A result without copy data prints zeros instead of failing.
    const DadosCopia d = resultado.copied_bytes.value_or(DadosCopia{});
    std::printf("result=%s folders=%lld log_lines=%lld peak_rss=%lld\n", qPrintable(resultado.message),
                static_cast<long long>(d.pastas), static_cast<long long>(linhas), bench_peak_rss_bytes());
    std::printf("files=%lld bytes=%lld seconds=%.3f\n", static_cast<long long>(d.arquivos),
                static_cast<long long>(d.bytes), segundos);
    return resultado.success ? 0 : 1;
}

} // namespace

TIVORE_BENCH("copy", "SRC DST", bench_copy);
