/*
 * Finds the command named by the first argument in a table and runs its function on the remaining
 * arguments, returning its result as the exit code. BenchRegistro objects fill the table and must
 * be constructed before main searches it. A command's gui flag decides which Qt application object
 * exists while it runs.
 */
#include "bench.h"

#include "platform/nomes_nativos.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {
struct Comando {
    const char *uso;
    BenchFn fn;
    bool gui;
};
std::map<std::string, Comando> &comandos() {
    // Created on first use, so registrations work whatever order static objects in different files
    // are constructed in.
    static std::map<std::string, Comando> m;
    return m;
}
} // namespace

BenchRegistro::BenchRegistro(const char *nome, const char *uso, BenchFn fn, bool gui) {
    comandos()[nome] = Comando{uso, fn, gui};
}

long long bench_peak_rss_bytes() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The kernel gives this figure in kB: "VmHWM: 2048 kB" returns 2097152.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

int main(int argc, char **argv) {
    const auto achado = argc > 1 ? comandos().find(argv[1]) : comandos().end();
    std::unique_ptr<QCoreApplication> app;
    if (achado != comandos().end() && achado->second.gui) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // arguments() would turn a file name that is not UTF-8 into another name: the bytes are kept.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(platform::nome_de_bytes(argv[i]));
    // Checked first because operator[] below would add an empty entry, with no function to call,
    // for an unknown name.
    if (args.isEmpty() || !comandos().count(args.first().toStdString())) {
        std::fprintf(stderr, "usage: tivore-bench COMMAND ARGS...\n");
        for (const auto &[nome, c] : comandos())
            std::fprintf(stderr, "  %s %s\n", nome.c_str(), c.uso);
        return 2;
    }
    const Comando c = comandos()[args.takeFirst().toStdString()];
    return c.fn(args);
}
