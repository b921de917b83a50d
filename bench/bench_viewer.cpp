// What the viewer pays for the largest bodies it accepts, and for the largest it still lays out
// as HTML: the time and peak memory of preparing each and laying it out at the viewer's width,
// one kind of body per process (QT_QPA_PLATFORM=offscreen unless set).
#include "bench.h"

#include "viewer/carregador_recursos.h"
#include "viewer/documento_email.h"
#include "viewer/html_limitado.h"
#include "viewer/preparacao_corpo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <ctime>

using namespace viewer;

namespace {

// Processor time of the whole process, all its threads added up, so it can exceed the elapsed time
// when several work at once.
double segundos_cpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// palavras() takes its index modulo 8, so the length of this list and that number have to change
// together.
const char *const PALAVRAS[] = {"meeting", "invoice", "report", "project", "schedule", "budget", "review", "update"};

// `parte` repeated between `inicio` and `fim` so the whole stays just within the bound.
QString repetido_ate_o_limite(const QString &inicio, const QString &parte, const QString &fim) {
    // The division rounds down, so the result never passes the bound and misses it by less than
    // one `parte`. Were the bound 1000, "spans" would have 26 fixed characters and 14 per part: 69
    // parts, 992 characters.
    const qsizetype n = (LIMITE_CORPO_PREPARADO - inicio.size() - fim.size()) / parte.size();
    return inicio + parte.repeated(n) + fim;
}

// Words up to the bound, less `reserva` characters for what goes around them.
QString palavras(bool quebras, qsizetype reserva) {
    QString t;
    t.reserve(LIMITE_CORPO_PREPARADO);
    int coluna = 0;
    for (int i = 0;; ++i) {
        // A fixed scramble instead of random choice, so each run measures the same text. i = 0, 1,
        // 2, 3, 4 pick words 0, 7, 6, 6, 5.
        const QLatin1String p(PALAVRAS[(i * 7 + i / 3) % 8]);
        // The 1 is the separator added after the word, so the text stops before passing the bound
        // and ends in a space or a line break.
        if (t.size() + p.size() + 1 > LIMITE_CORPO_PREPARADO - reserva)
            break;
        t += p;
        coluna += int(p.size()) + 1;
        // The break takes the place of the space, so the length is the same with or without lines.
        // The column is at most 70 before a word, and the longest word with its separator is 9, so
        // a line has at most 79 characters.
        if (quebras && coluna > 70) {
            t += QLatin1Char('\n');
            coluna = 0;
        } else {
            t += QLatin1Char(' ');
        }
    }
    return t;
}

// `corpo` is a plain function pointer, which the lambdas below convert to because they capture
// nothing. A body is built only when its kind is run.
struct Tipo {
    const char *nome;
    const char *descricao;
    QString (*corpo)();
};

// `nome` is the command-line argument, the name passed to the child process and the kind= of the
// result line. The order here is the order of a full run.
const Tipo TIPOS[] = {
    {"spans", "HTML: <span>x</span> after <span>x</span>",
     [] {
         return repetido_ate_o_limite(QStringLiteral("<html><body>"), QStringLiteral("<span>x</span>"),
                                      QStringLiteral("</body></html>"));
     }},
    {"words", "plain text: words in lines of about 70 characters", [] { return palavras(true, 16); }},
    {"line", "plain text: words on one line", [] { return palavras(false, 16); }},
    {"escaped", "plain text: < and & in lines, each character escaped",
     [] {
         return repetido_ate_o_limite(QString(), QStringLiteral("<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&\n"), QString());
     }},
    {"paragraph", "HTML: words in one paragraph",
     [] { return QStringLiteral("<html><body><p>") + palavras(false, 64) + QStringLiteral("</p></body></html>"); }},
    {"deep", "HTML: nested <div>s, each with a word",
     [] {
         // The <div>s are never closed, so each one opens inside the one before.
         return repetido_ate_o_limite(QStringLiteral("<html><body>"), QStringLiteral("<div>word "),
                                      QStringLiteral("</body></html>"));
     }},
    {"longword", "HTML: one word as long as the bound",
     [] {
         return repetido_ate_o_limite(QStringLiteral("<html><body><p>"), QStringLiteral("x"),
                                      QStringLiteral("</p></body></html>"));
     }},
    {"table", "HTML: one table of many short cells",
     [] {
         return repetido_ate_o_limite(QStringLiteral("<html><body><table>"),
                                      QStringLiteral("<tr><td>a</td><td>b</td><td>c</td><td>d</td></tr>"),
                                      QStringLiteral("</table></body></html>"));
     }},
    {"elements", "HTML just within the document's bounds: spans of words, as many as it holds",
     [] {
         // A few elements less than the bound, holding close to the most text it allows.
         const qsizetype n = ELEMENTOS_MAXIMOS_HTML - 100;
         // The bound cancels out inside palavras(), leaving (CARACTERES_MAXIMOS_DOCUMENTO -
         // 100000) / n as the most characters per span. Were the document's bound 500000 and n
         // 1000, each span would hold up to 400.
         const QString palavras_por_elemento =
             palavras(false, LIMITE_CORPO_PREPARADO - (CARACTERES_MAXIMOS_DOCUMENTO - 100000) / n);
         return QStringLiteral("<html><body>") +
                (QStringLiteral("<span>") + palavras_por_elemento + QStringLiteral("</span>")).repeated(n) +
                QStringLiteral("</body></html>");
     }},
    {"cells", "HTML just within the document's bounds: a table of as many cells as it holds",
     [] {
         // Four cells to a row: were the bound 1000, this would give 225 rows and 900 cells.
         const qsizetype linhas = (CELULAS_MAXIMAS_HTML - 100) / 4;
         return QStringLiteral("<html><body><table>") +
                QStringLiteral("<tr><td>alpha</td><td>beta</td><td>gamma</td><td>delta</td></tr>").repeated(linhas) +
                QStringLiteral("</table></body></html>");
     }},
    {"brs", "HTML: words each followed by <br>",
     [] {
         return repetido_ate_o_limite(QStringLiteral("<html><body>"), QStringLiteral("word<br>"),
                                      QStringLiteral("</body></html>"));
     }},
};

// Measures one kind in this process and prints one result line. The body is built before the clock
// starts, so only preparation and layout are timed, though the peak memory includes building it.
int um_tipo(const Tipo &tipo) {
    const QString corpo = tipo.corpo();
    QElapsedTimer relogio;
    relogio.start();
    const double cpu0 = segundos_cpu();
    // With no message given, the body comes from the callback alone.
    const CorpoPreparado preparado = preparar_corpo_email(nullptr, [&corpo] { return corpo; });
    const double preparar = relogio.nsecsElapsed() / 1e9;
    const double cpu1 = segundos_cpu();
    relogio.restart();
    // Declared before the document that is given its address, so it is destroyed after it.
    CarregadorRecursosMensagem carregador;
    auto doc = montar_documento_email({QStringLiteral("Subject"), QStringLiteral("a@example.org"),
                                       QStringLiteral("b@example.org"), QStringLiteral("Mon, 1 Jan 2024 09:00:00")},
                                      preparado.html, &carregador, 800);
    const QSizeF tamanho = doc->size(); // lays the whole document out
    const double dispor = relogio.nsecsElapsed() / 1e9;
    const double cpu2 = segundos_cpu();
    std::printf("kind=%s body_chars=%lld prepared_chars=%lld plain_text=%d height_px=%.0f prepare_s=%.3f "
                "layout_s=%.3f total_s=%.3f cpu_s=%.3f peak_rss_mb=%.1f\n",
                tipo.nome, qint64(corpo.size()), qint64(preparado.html.size()), preparado.so_texto ? 1 : 0,
                tamanho.height(), preparar, dispor, preparar + dispor, (cpu1 - cpu0) + (cpu2 - cpu1),
                bench_peak_rss_bytes() / 1048576.0);
    return 0;
}

// With a kind named, runs it here. With none, starts this same program once per kind, each child
// coming back through the first branch.
int bench_viewer_body(const QStringList &args) {
    if (!args.isEmpty()) {
        for (const Tipo &t : TIPOS)
            if (args.first() == QLatin1String(t.nome))
                return um_tipo(t);
        std::fprintf(stderr, "unknown kind %s; kinds:\n", qPrintable(args.first()));
        for (const Tipo &t : TIPOS)
            std::fprintf(stderr, "  %s: %s\n", t.nome, t.descricao);
        return 2;
    }
    // Each kind in a process of its own, so each peak is its own.
    int rc = 0;
    for (const Tipo &t : TIPOS) {
        QProcess p;
        // The children's result lines go straight to this process's own output.
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("viewer-body"), QLatin1String(t.nome)});
        // Waits without a time limit. A child that did not start, crashed or returned non-zero
        // sets the exit code to 1, and the remaining kinds still run.
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "kind=%s failed\n", t.nome);
            rc = 1;
        }
    }
    return rc;
}

} // namespace

TIVORE_BENCH_GUI("viewer-body", "[spans|words|line|escaped|paragraph|deep|longword|table|elements|cells|brs]",
                 bench_viewer_body);
