#pragma once
// Each bench_*.cpp registers its commands with TIVORE_BENCH; main dispatches on the first argument.
#include <QStringList>

using BenchFn = int (*)(const QStringList &args);

struct BenchRegistro {
    // `gui`: the command lays out text, so it runs under a QGuiApplication (offscreen unless told otherwise).
    BenchRegistro(const char *nome, const char *uso, BenchFn fn, bool gui = false);
};

#define TIVORE_BENCH_CAT2(a, b) a##b
#define TIVORE_BENCH_CAT(a, b) TIVORE_BENCH_CAT2(a, b)
#define TIVORE_BENCH(nome, uso, fn) static BenchRegistro TIVORE_BENCH_CAT(_bench_reg_, __LINE__)(nome, uso, fn)
#define TIVORE_BENCH_GUI(nome, uso, fn)                                                                                \
    static BenchRegistro TIVORE_BENCH_CAT(_bench_reg_, __LINE__)(nome, uso, fn, true)

// Peak resident memory of this process in bytes (0 when unknown).
long long bench_peak_rss_bytes();
