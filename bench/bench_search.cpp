// Timings of the search worker without a window, and a generator of a large
// deterministic mbox to time it on.
#include "bench.h"

#include "search/email_search_worker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cstdio>

namespace {

// Takes the path first and then option/value pairs, runs one EmailSearchWorker to its end and
// prints the figures as key=value lines. Exit code 2 means bad arguments, caught before the worker
// starts; 1 means the search was incomplete; 0 means it was whole.
int bench_search(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr,
                     "usage: tivore-bench search FILE_OR_FOLDER [--subject T] [--from T] [--to T] [--body WORDS] "
                     "[--message-limit-mb N]\n");
        return 2;
    }
    SearchFilters filtros;
    qint64 limite_mensagem = EmailSearchWorker::LIMITE_MENSAGEM_PADRAO;
    // Index 0 is the path, so names sit at odd indexes with their values right after. With "mail
    // --from ana --body" the list has 4 items: i=1 reads the pair, then i=3 finds no item 4 and
    // stops with "needs a value".
    for (int i = 1; i < args.size(); i += 2) {
        const QString &chave = args.at(i);
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "option %s needs a value\n", qPrintable(chave));
            return 2;
        }
        const QString valor = args.at(i + 1).trimmed();
        if (chave == QLatin1String("--message-limit-mb")) {
            bool ok = false;
            limite_mensagem = valor.toLongLong(&ok) * 1024 * 1024;
            // A failed toLongLong yields 0 and clears ok, so text, zero and negative numbers all
            // end here. An accepted 25 becomes 26214400 bytes.
            if (!ok || limite_mensagem <= 0) {
                std::fprintf(stderr, "--message-limit-mb needs a positive number\n");
                return 2;
            }
        } else if (chave == QLatin1String("--subject"))
            filtros.subject = valor;
        else if (chave == QLatin1String("--from"))
            filtros.from = valor;
        else if (chave == QLatin1String("--to"))
            filtros.to = valor;
        else if (chave == QLatin1String("--body"))
            filtros.body = valor;
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(chave));
            return 2;
        }
    }
    if (!QFileInfo::exists(args.first())) {
        std::fprintf(stderr, "no such file or folder: %s\n", qPrintable(args.first()));
        return 2;
    }
    // Keep every match, as the results table's store does, so the peak memory is that of a real search.
    QList<FoundEmail> achados;
    EmailSearchWorker w({args.first()}, filtros);
    w.limite_mensagem = limite_mensagem;
    // The slots must run directly on the emitting thread: this thread blocks in wait() and runs no
    // event loop, so queued calls would not arrive before the results are printed. The list is
    // read only after wait(), which is why it needs no lock.
    QObject::connect(
        &w, &EmailSearchWorker::email_found_signal, &w, [&](const FoundEmail &e) { achados.append(e); },
        Qt::DirectConnection);
    // The run's log as the window shows it: what was skipped or could not be read is said here too.
    QObject::connect(
        &w, &EmailSearchWorker::log_signal, &w,
        [](const QString &linha) { std::printf("log: %s\n", qPrintable(QString(linha).replace('\n', ' '))); },
        Qt::DirectConnection);
    // Counted rather than stored as a flag, so that a finish signal that is missing or sent twice
    // shows up and marks the run incomplete below.
    int fins = 0;
    QObject::connect(
        &w, &EmailSearchWorker::finished_signal, &w, [&](int) { ++fins; }, Qt::DirectConnection);
    QElapsedTimer t;
    t.start();
    w.start();
    w.wait();
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("finished_signals=%d\n", fins);
    std::printf("peak_rss_bytes=%lld\n", bench_peak_rss_bytes());
    std::printf("mb_per_second=%.1f\n", s > 0 ? w.bytes_lidos / 1048576.0 / s : 0.0);
    std::printf("found=%lld messages=%lld bytes=%lld seconds=%.3f\n", qint64(achados.size()), w.mensagens_lidas,
                w.bytes_lidos, s);
    // Figures of a search that skipped messages or files, or ended on an error, are not those of a whole search.
    const bool incompleta = w.nao_lidos > 0 || w.fim().falhou() || fins != 1;
    std::printf("not_searched=%d complete=%s\n", w.nao_lidos, incompleta ? "no" : "yes");
    return incompleta ? 1 : 0;
}

// Deterministic pseudo-random numbers (no dependence on the library's generator).
struct Lcg {
    quint64 x;
    // The product wraps modulo 2^64, which is well defined for unsigned types. The shift keeps the
    // top 31 bits because the low bits of such a generator repeat after short cycles.
    quint32 next() {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(x >> 33);
    }
    // Gives 0 to n-1, so faixa(24) is an hour from 0 to 23. n must be positive, as zero would
    // divide by zero.
    int faixa(int n) { return int(next() % quint32(n)); }
};

// Words are picked by index, so adding, removing or reordering entries changes the generated
// mailbox and makes its timings incomparable with earlier ones. They are lower case, so no body
// line can start with "From " and be taken for a new message.
const char *const PALAVRAS[] = {"meeting",  "invoice", "report",  "project", "schedule", "budget", "review",  "update",
                                "client",   "order",   "payment", "travel",  "summary",  "agenda", "draft",   "photos",
                                "contract", "team",    "weekly",  "monthly", "question", "answer", "thanks",  "family",
                                "holiday",  "account", "server",  "backup",  "delivery", "ticket", "support", "news"};
constexpr int N_PALAVRAS = int(sizeof(PALAVRAS) / sizeof(PALAVRAS[0]));
// mensagem draws from this list with a literal 8: keep the two in step.
const char *const NOMES[] = {"Ana Souza",   "Bruno Lima",  "Carla Dias", "Diego Alves",
                             "Elisa Rocha", "Fabio Nunes", "Gina Costa", "Hugo Prado"};
const char *const DIAS[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char *const MESES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// bytes is a minimum: the last word is always completed and a newline added, so the result can
// pass it by up to 9 bytes. The column count includes each word's separator, and a line breaks
// once it exceeds 70.
QByteArray texto(Lcg &r, int bytes) {
    QByteArray t;
    t.reserve(bytes + 80);
    int coluna = 0;
    while (t.size() < bytes) {
        const char *p = PALAVRAS[r.faixa(N_PALAVRAS)];
        t += p;
        coluna += int(qstrlen(p)) + 1;
        if (coluna > 70) {
            t += '\n';
            coluna = 0;
        } else {
            t += ' ';
        }
    }
    return t + '\n';
}

QByteArray base64_linhas(Lcg &r, int bytes) {
    QByteArray bruto(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        bruto[i] = char(r.next());
    const QByteArray b64 = bruto.toBase64();
    QByteArray out;
    // 76 characters encode 57 bytes, and mid() shortens the last piece by itself. For 10000 bytes
    // there are 13336 characters: 175 full lines and one of 36.
    for (int i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + '\n';
    return out;
}

// Builds one complete mbox entry, separator line included. The date, addresses' numbering and
// boundaries come from n or from draws on r, so the number and order of draws here also shape
// every later message.
QByteArray mensagem(Lcg &r, int n) {
    const QDate data = QDate(2012, 1, 1).addDays(n % 4700);
    const int h = r.faixa(24), m = r.faixa(60);
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one. Message 0 falls on
    // 1 January 2012, a Sunday, and takes DIAS[6].
    const QByteArray dia = DIAS[data.dayOfWeek() - 1];
    const QByteArray mes = MESES[data.month() - 1];
    QByteArray out = "From - " + dia + " " + mes + " " + QByteArray::number(data.day()) + " " +
                     QString::asprintf("%02d:%02d:00 ", h, m).toLatin1() + QByteArray::number(data.year()) + "\n";
    out += "X-Mozilla-Status: 0001\nX-Mozilla-Status2: 00000000\n";
    const QByteArray de = NOMES[r.faixa(8)];
    out += "From: " + de + " <" + de.toLower().replace(' ', '.') + "@example.com>\n";
    out += "To: " + QByteArray(NOMES[r.faixa(8)]) + " <inbox" + QByteArray::number(r.faixa(5)) + "@example.org>\n";
    QByteArray assunto =
        QByteArray(PALAVRAS[r.faixa(N_PALAVRAS)]) + " " + PALAVRAS[r.faixa(N_PALAVRAS)] + " #" + QByteArray::number(n);
    // Every tenth subject is a base64 encoded word with a non-ASCII letter, so its text can be
    // matched only after decoding.
    if (n % 10 == 0)
        assunto = "=?UTF-8?B?" + (QByteArray("Relatório ") + assunto).toBase64() + "?=";
    out += "Subject: " + assunto + "\n";
    out += "Date: " + dia + ", " + QByteArray::number(data.day()) + " " + mes + " " + QByteArray::number(data.year()) +
           QString::asprintf(" %02d:%02d:00 -0300\n", h, m).toLatin1();
    out += "Message-ID: <" + QByteArray::number(n) + ".bench@example.com>\nMIME-Version: 1.0\n";
    // Draws 0 to 99: below 60 gives plain text, 60 to 84 text plus HTML, and 85 to 99 text with an
    // attachment, roughly 60, 25 and 15 percent.
    const int tipo = r.faixa(100);
    if (tipo < 60) {
        out += "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n";
        out += texto(r, 2000 + r.faixa(3000));
    } else if (tipo < 85) {
        // Both alternatives carry the same words. The text ends in a newline, which puts the next
        // boundary at the start of its own line.
        const QByteArray corpo = texto(r, 2000 + r.faixa(2000));
        out += "Content-Type: multipart/alternative; boundary=\"alt" + QByteArray::number(n) + "\"\n\n";
        out += "--alt" + QByteArray::number(n) + "\nContent-Type: text/plain; charset=utf-8\n\n" + corpo;
        out += "--alt" + QByteArray::number(n) + "\nContent-Type: text/html; charset=utf-8\n\n<html><body><p>" +
               QByteArray(corpo).replace('\n', "</p>\n<p>") + "</p></body></html>\n";
        out += "--alt" + QByteArray::number(n) + "--\n";
    } else {
        out += "Content-Type: multipart/mixed; boundary=\"mix" + QByteArray::number(n) + "\"\n\n";
        out += "--mix" + QByteArray::number(n) + "\nContent-Type: text/plain; charset=utf-8\n\n" + texto(r, 1500);
        out += "--mix" + QByteArray::number(n) +
               "\nContent-Type: application/pdf; name=\"doc.pdf\"\nContent-Disposition: attachment; "
               "filename=\"doc.pdf\"\nContent-Transfer-Encoding: base64\n\n" +
               base64_linhas(r, 10000 + r.faixa(8000));
        out += "--mix" + QByteArray::number(n) + "--\n";
    }
    // The extra newline leaves a blank line before the next message's "From " separator.
    return out + "\n";
}

int bench_make_mbox(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: tivore-bench search-make-mbox OUT [MESSAGES]\n");
        return 2;
    }
    const int n = args.size() > 1 ? args.at(1).toInt() : 130000;
    QFile f(args.first());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args.first()));
        return 1;
    }
    // The fixed seed makes repeated runs draw the same sequence, so searches are timed on the same
    // data.
    Lcg r{12345};
    qint64 total = 0;
    for (int i = 0; i < n; ++i) {
        // Each message is written before the next is built, so memory does not grow with the
        // count. A failed write returns 1 and leaves the partial file in place.
        const QByteArray m = mensagem(r, i);
        if (f.write(m) != m.size()) {
            std::fprintf(stderr, "write failed\n");
            return 1;
        }
        total += m.size();
    }
    std::printf("messages=%d bytes=%lld\n", n, total);
    return 0;
}

} // namespace

// This argument text is repeated in bench_search's usage message; a new option needs both, plus a
// branch in the parser.
TIVORE_BENCH("search", "FILE_OR_FOLDER [--subject T] [--from T] [--to T] [--body WORDS] [--message-limit-mb N]",
             bench_search);
TIVORE_BENCH("search-make-mbox", "OUT [MESSAGES]", bench_make_mbox);
