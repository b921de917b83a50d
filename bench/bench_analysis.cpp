// Timings of the duplicate finder and the size analysis without a window, and a
// generator of a large deterministic mbox with a known share of copies.
#include "bench.h"

#include "analysis/dashboard_stats_worker.h"
#include "analysis/duplicate_finder_worker.h"

#include "mailstore/mbox_scanner.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// Times the duplicate finder and the size analysis, and writes the mbox files they can be timed
// on. Each timing command hooks lambdas to a worker's signals, starts it, waits for it and prints
// key=value lines from the totals the lambdas gathered. The generators compute message content
// from the message's index (and a seeded generator for the larger ones), so a run can be repeated
// exactly. They also print the groups and extra copies to expect, which can be held against what
// the duplicates command reports. Wrong arguments return 2 and a failed read or write returns 1.
int bench_duplicates(const QStringList &args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tivore-bench duplicates PATH\n");
        return 2;
    }
    DuplicateFinderWorker w({args.first()});
    qint64 mensagens = 0;
    int grupos = 0, extra = 0;
    // Direct connections make the lambdas run in the emitting thread. This thread sits in wait()
    // without an event loop, so queued calls would not arrive before the totals are printed. The
    // locals are read only after wait() returns, which keeps them free of races.
    QObject::connect(
        &w, &DuplicateFinderWorker::duplicate_group_signal, &w,
        [&](const GrupoDuplicatas &g) { mensagens += g.itens.size(); }, Qt::DirectConnection);
    QObject::connect(
        &w, &DuplicateFinderWorker::finished_signal, &w,
        [&](int g, int e) {
            grupos = g;
            extra = e;
        },
        Qt::DirectConnection);
    // Only warnings reach stderr; the other log lines are dropped so that they don't clutter the
    // figures.
    QObject::connect(
        &w, &DuplicateFinderWorker::log_signal, &w,
        [](const QString &t) {
            if (t.startsWith(QStringLiteral("⚠️")))
                std::fprintf(stderr, "%s\n", qPrintable(t));
        },
        Qt::DirectConnection);
    QElapsedTimer t;
    t.start();
    w.start();
    w.wait();
    const double s = t.nsecsElapsed() / 1e9;
    // A folder gives 0 bytes here, so its mb_per_second prints as 0.0; only a single file yields a
    // throughput.
    const qint64 bytes = QFileInfo(args.first()).isFile() ? QFileInfo(args.first()).size() : 0;
    std::printf("grouped_messages=%lld\n", mensagens);
    std::printf("peak_rss_bytes=%lld\n", bench_peak_rss_bytes());
    std::printf("mb_per_second=%.1f\n", s > 0 ? bytes / 1048576.0 / s : 0.0);
    std::printf("groups=%d extra=%d messages=%lld bytes=%lld seconds=%.3f\n", grupos, extra,
                qint64(w.mensagens_lidas()), bytes, s);
    return 0;
}

// A file named is analysed alone; a folder is analysed as the worker reads a
// profile folder (its Mail and ImapMail, else the folder itself). The files read
// are printed, so a timing always says what it covered.
int bench_sizes(const QStringList &args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tivore-bench sizes FILE_OR_FOLDER\n");
        return 2;
    }
    const QFileInfo fi(args.first());
    qint64 mensagens = 0, bytes = 0;
    QStringList lidos;
    QElapsedTimer t;
    double s = 0;
    if (fi.isFile()) {
        QMap<int, ContagemAno> por_ano;
        t.start();
        try {
            contar_mensagens_por_ano(fi.filePath(), por_ano);
        } catch (const mailstore::ErroArquivoMbox &e) {
            std::fprintf(stderr, "error: %s\n", qPrintable(e.motivo()));
            return 1;
        }
        // The clock stops before the totals are added up, so only the counting of the file is
        // timed.
        s = t.nsecsElapsed() / 1e9;
        lidos << fi.filePath();
        for (const ContagemAno &c : por_ano) {
            mensagens += c.mensagens;
            bytes += c.bytes;
        }
    } else {
        DashboardStatsWorker w({args.first()});
        QObject::connect(
            &w, &DashboardStatsWorker::conta_stats_signal, &w,
            [&](const EstatisticaConta &e) {
                // The signal brings one account's years, so the totals build up across accounts,
                // and across years within each.
                for (const ContagemAno &c : e.por_ano) {
                    mensagens += c.mensagens;
                    bytes += c.bytes;
                }
            },
            Qt::DirectConnection);
        QObject::connect(
            &w, &DashboardStatsWorker::log_signal, &w,
            [&](const QString &texto) {
                if (texto.startsWith(QStringLiteral("📊 Analyzing: ")))
                    lidos << texto.mid(14).chopped(3);
                else
                    std::fprintf(stderr, "%s\n", qPrintable(texto));
            },
            Qt::DirectConnection);
        t.start();
        w.start();
        w.wait();
        s = t.nsecsElapsed() / 1e9;
    }
    for (const QString &l : lidos)
        std::printf("read=%s\n", qPrintable(l));
    std::printf("peak_rss_bytes=%lld\n", bench_peak_rss_bytes());
    std::printf("mb_per_second=%.1f\n", s > 0 ? bytes / 1048576.0 / s : 0.0);
    std::printf("files=%lld messages=%lld bytes=%lld seconds=%.3f\n", qint64(lidos.size()), mensagens, bytes, s);
    return 0;
}

// Message i: 4 to 12 KiB of text; every 7th original has no Message-ID.
QByteArray original(QRandomGenerator &r, int i) {
    // Dates run from 1 January 1995 to 18 May 2022 and start over after 10,000 messages, so a
    // large file spreads over 28 calendar years.
    const QDate d = QDate(1995, 1, 1).addDays(i % 10000);
    QByteArray m = "From - Mon Jan  1 00:00:00 2001\nX-Mozilla-Status: 0001\n";
    m += "From: Person " + QByteArray::number(i % 97) + " <p" + QByteArray::number(i % 97) + "@example.com>\n";
    m += "To: someone@example.org\nSubject: Report number " + QByteArray::number(i) + "\n";
    // Adding 10 keeps the minutes within 10 to 59, always two digits without padding.
    m += "Date: " + d.toString(QStringLiteral("d MMM yyyy")).toLatin1() + " 10:" + QByteArray::number(10 + i % 50) +
         ":00 +0000\n";
    if (i % 7 != 3)
        m += "Message-ID: <" + QByteArray::number(i) + ".gen@example.com>\n";
    m += "MIME-Version: 1.0\nContent-Type: text/plain\n\n";
    // Between 60 and 169 lines of 71 bytes, so 4,260 to 11,999 bytes before the extra prefixes.
    // Each draw moves the shared generator on, so one more or one fewer changes all the text after
    // it.
    const int linhas = 60 + int(r.generate() % 110);
    for (int l = 0; l < linhas; ++l) {
        QByteArray linha(70, 'a');
        for (char &c : linha)
            c = char('a' + r.generate() % 26);
        m += (l % 17 == 5 ? QByteArray("From the desk of the editor ") : QByteArray()) + linha + '\n';
    }
    return m + '\n';
}

// Writes either one big message or a series in which every tenth is a copy. The big form needs
// exactly three arguments; otherwise a second argument is read as the message count, and text that
// is not a number becomes 0 and gives an empty file.
int bench_make(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: tivore-bench analysis-make-mbox OUT [MESSAGES] | OUT --one-message BYTES\n");
        return 2;
    }
    QFile f(args.first());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args.first()));
        return 1;
    }
    if (args.size() == 3 && args.at(1) == QLatin1String("--one-message")) {
        // One message of the given size: a header, then body lines.
        const qint64 alvo = args.at(2).toLongLong();
        QByteArray cab = "From - Mon Jan  1 00:00:00 2001\nFrom: a@example.com\nSubject: big\n"
                         "Date: 1 Jan 2001 10:00:00 +0000\n\n";
        f.write(cab);
        const QByteArray linha = QByteArray(99, 'x') + '\n';
        QByteArray bloco;
        // One block is 40,000 lines of 100 bytes, or 4,000,000 bytes, so a huge body takes few
        // writes.
        for (int i = 0; i < 40000; ++i)
            bloco += linha;
        qint64 escrito = cab.size();
        // Whole blocks only: the file stays at or under the target unless the header alone is
        // larger. A target of 10,000,000 gives the header plus two blocks, and the printed byte
        // count is the size reached, not the one asked for.
        while (escrito + bloco.size() <= alvo) {
            f.write(bloco);
            escrito += bloco.size();
        }
        std::printf("messages=1 bytes=%lld\n", escrito);
        return 0;
    }
    const int n = args.size() > 1 ? args.at(1).toInt() : 130000;
    QRandomGenerator r(2024);   // seeded: the same file every run
    QList<QByteArray> recentes; // the last five originals, copied at every tenth message
    qint64 total = 0;
    int copias = 0;
    for (int i = 0; i < n; ++i) {
        QByteArray m;
        if (i % 10 == 9) {
            // A copy of message i-5 (never itself a copy) in the same file.
            m = recentes.first();
            ++copias;
        } else {
            m = original(r, i);
        }
        // The list is replaced, not extended, so it holds one message: the one whose index ends in
        // 4. Index 19 therefore repeats message 14, and first() never meets an empty list because
        // index 4 comes before index 9.
        if (i % 10 == 4)
            recentes = {m};
        if (f.write(m) != m.size()) {
            std::fprintf(stderr, "write failed\n");
            return 1;
        }
        total += m.size();
    }
    // Each copied message is copied once, so it forms one group with one extra. The default
    // 130,000 messages give 13,000 of each.
    std::printf("expected groups=%d extra=%d\n", copias, copias);
    std::printf("messages=%d bytes=%lld\n", n, total);
    return 0;
}

// Small message o (about 700 bytes); every 7th has no Message-ID, every 11th an encoded Subject.
QByteArray original_pequena(int o) {
    const QDate d = QDate(2001, 1, 1).addDays(o % 8000);
    QByteArray m = "From - Mon Jan  1 00:00:00 2001\nX-Mozilla-Status: 0001\nX-Mozilla-Status2: 00000000\n";
    m += "From: Person " + QByteArray::number(o % 97) + " <p" + QByteArray::number(o % 97) + "@example.com>\n";
    m += "To: someone@example.org\n";
    // Messages 6, 17, 28 and so on carry an RFC 2047 encoded word, so the readers also have to
    // deal with encoded headers.
    if (o % 11 == 6)
        m += "Subject: =?UTF-8?Q?Relat=C3=B3rio_n=C2=BA?= " + QByteArray::number(o) + "\n";
    else
        m += "Subject: Note number " + QByteArray::number(o) + "\n";
    m += "Date: " + d.toString(QStringLiteral("ddd, d MMM yyyy")).toLatin1() +
         " 09:" + QByteArray::number(10 + o % 50) + ":" + QByteArray::number(10 + o % 47) + " +0100\n";
    if (o % 7 != 2)
        m += "Message-ID: <" + QByteArray::number(o) + ".small@example.com>\n";
    m += "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n\n";
    // The body repeats every 1,000 messages, so messages 5 and 1005 differ only in their headers.
    // The number in the Subject keeps them apart even where there is no Message-ID.
    const QByteArray linha =
        "Short body line " + QByteArray::number(o % 1000) + " of a small message, padded to look like real mail.\n";
    for (int l = 0; l < 5; ++l)
        m += linha;
    return m + '\n';
}

// 434,000 originals; 30,000 of them (every 14th) copied once a few messages later, the
// first 24,985 of those twice: 488,985 messages, 30,000 groups, 54,985 extra copies.
int bench_make_small(const QStringList &args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tivore-bench analysis-make-small-mbox OUT\n");
        return 2;
    }
    QFile f(args.first());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args.first()));
        return 1;
    }
    constexpr int ORIGINAIS = 434000, GRUPOS = 30000, DUAS_COPIAS = 24985;
    // A ring of the last 16 originals. Copies reach back 5 and 9 places, so the slot still holds
    // the wanted message; a lag of 16 or more would copy the wrong one.
    QList<QByteArray> recentes(16);
    qint64 total = 0, mensagens = 0;
    int grupos = 0, copias = 0;
    const auto escrever = [&](const QByteArray &m) {
        total += m.size();
        ++mensagens;
        return f.write(m) == m.size();
    };
    for (int o = 0; o < ORIGINAIS; ++o) {
        const QByteArray m = original_pequena(o);
        recentes[o % 16] = m;
        bool ok = escrever(m);
        // Picks originals 3, 17, 31 and so on, five places late: original 3 is written again right
        // after original 8. The last one picked is 419,989, well before the end of the loop, so
        // all 30,000 groups are formed.
        if (o >= 5 && (o - 5) % 14 == 3 && (o - 5) / 14 < GRUPOS) {
            ok = ok && escrever(recentes[(o - 5) % 16]);
            ++grupos;
            ++copias;
        }
        // The same originals again, nine places late: original 3 gets its second copy after
        // original 12. Only copias grows, since the group was already counted at the first copy.
        if (o >= 9 && (o - 9) % 14 == 3 && (o - 9) / 14 < DUAS_COPIAS) {
            ok = ok && escrever(recentes[(o - 9) % 16]);
            ++copias;
        }
        if (!ok) {
            std::fprintf(stderr, "write failed\n");
            return 1;
        }
    }
    std::printf("expected groups=%d extra=%d\n", grupos, copias);
    std::printf("messages=%lld bytes=%lld\n", mensagens, total);
    return 0;
}

} // namespace

// Each line defines a static object whose constructor registers the command before main runs. The
// object's name contains the line number, so two registrations can't share a line.
TIVORE_BENCH("duplicates", "PATH", bench_duplicates);
TIVORE_BENCH("sizes", "FILE_OR_FOLDER", bench_sizes);
TIVORE_BENCH("analysis-make-small-mbox", "OUT", bench_make_small);
TIVORE_BENCH("analysis-make-mbox", "OUT [MESSAGES] | OUT --one-message BYTES", bench_make);
