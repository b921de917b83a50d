// The journal's cost at the program's start: a journal of a given size, of the lines the program
// writes in ordinary use (and, when asked, lines left pending by killed runs), is written into a
// temporary vault and data folder, and the start's settlement is timed on it and on an empty
// journal, with its peak memory (VmHWM). The Recovery report's reading of a period is timed on such
// a journal too, beside the whole-journal reading it replaced.
#include "bench.h"

#include "mailstore/diario_emagrecimento.h"
#include "mailstore/entrada_remocao_duplicatas.h"
#include "mailstore/journal.h"
#include "mailstore/liquidacao_registro.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Measures what the action journal costs, at the program's start and when the Recovery report is
// read. Both commands point the vault and data folders at a working folder through the
// environment, fill a journal with generated lines and run each step through one measuring helper.
// That helper resets the peak memory counter, so a step's peak can be set against the memory in
// use when it began. The start command compares with an empty journal; the report command reads
// each period in two ways and fails if the rows differ. Memory figures come from /proc, and a
// field that can't be read counts as 0.
qint64 kib_de(const char *campo) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS:   12345 kB" loses its label and the padding, and the first word left,
    // 12345, is the value in KiB. The label is passed with its colon so that it matches the whole
    // field name.
    for (const QByteArray &linha : f.readAll().split('\n'))
        if (linha.startsWith(campo))
            return linha.mid(qsizetype(qstrlen(campo))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Sets VmHWM back to the memory in use now, so that a peak is the step's own.
bool zerar_pico() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

double mb(qint64 kib) {
    return double(kib) / 1024.0;
}

// One measured step. The peak less the memory at its start is what the step itself added, provided
// the peak could be reset.
struct Medida {
    double segundos = 0;
    qint64 pico_kib = 0;  // VmHWM at the end
    qint64 antes_kib = 0; // VmRSS at the start
    qsizetype linhas = 0; // log lines of what was settled
};

// The order matters: the peak is reset first, then the starting memory is read, and the clock runs
// around the step alone. The step returns the number of lines or rows it produced, and what it
// leaves allocated is still counted in the next step's start.
template <typename F> Medida medir(F &&passo) {
    Medida m;
    zerar_pico();
    m.antes_kib = kib_de("VmRSS:");
    QElapsedTimer t;
    t.start();
    m.linhas = passo();
    m.segundos = double(t.nsecsElapsed()) / 1e9;
    m.pico_kib = kib_de("VmHWM:");
    return m;
}

// With a base, the line also shows the difference in time and in absolute peak, so the cost of the
// journal stands apart from that of starting with none.
void mostrar(const char *nome, const Medida &m, const Medida *base = nullptr) {
    std::printf("%-34s %8.3f s   peak %7.1f MB (%+7.1f MB over its start)", nome, m.segundos, mb(m.pico_kib),
                mb(m.pico_kib - m.antes_kib));
    if (base)
        std::printf("   adds %+.3f s, %+.1f MB to the empty journal's", m.segundos - base->segundos,
                    mb(m.pico_kib - base->pico_kib));
    std::printf("   %lld line(s) settled\n", qint64(m.linhas));
}

// The mark that identifies a file in a journal entry. Callers take inodes from 1,000,000,
// 2,000,000 and 3,000,000 upwards, so new, old and restored files don't share one while n stays
// under a million.
JsonOrdenado marca(qint64 inode, qint64 tamanho) {
    return {{"dispositivo", 2049}, {"inode", inode}, {"tamanho", tamanho}};
}

// One duplicate removal of one file as the program journals it: the pending line, then its settlement.
QByteArray linhas_remocao(const QString &quando, const QString &execucao, const QString &arquivo, qint64 n,
                          bool liquidada) {
    ArquivoRemocaoDuplicatas a;
    a.file = arquivo;
    a.pasta = QStringLiteral("Local Folders/Inbox");
    a.qtd = 5;
    a.copia = QStringLiteral("/home/ana/Thunderbird_excluidos/05-03-2025/%1_duplicatas_Inbox.mbox").arg(n);
    // Five messages, to agree with qtd and total. The number in the subject is n * 5 + i, so step
    // 2 has subjects 10 to 14 and no two steps share one. The quotes and accented letters make the
    // JSON reader handle escapes and UTF-8.
    for (int i = 0; i < 5; ++i)
        a.mensagens.push_back(
            resumo_mensagem_json(QString::fromUtf8("Re: relat\xC3\xB3rio \"trimestral\" n.\xC2\xBA %1").arg(n * 5 + i),
                                 QStringLiteral("Ana Maria <ana@example.org>"), QStringLiteral("bob@example.com"),
                                 QStringLiteral("Wed, 05 Mar 2025 10:00:00 +0000")));
    a.novo = marca(1000000 + n, 120000);
    a.antigo = marca(2000000 + n, 130000);
    EntradaRemocaoDuplicatas e;
    e.quando = quando;
    e.execucao = execucao;
    e.total = 5;
    // The entry is always written as pending, because a line is settled by a later one and not by
    // being changed.
    e.pendente = true;
    e.arquivos << a;
    QByteArray r = serializar_entrada(e.como_entrada().dados) + '\n';
    // The settlement names the same execution and part 0, the entry's only file. Without this line
    // the removal stays pending, which is how the lines of killed runs are made.
    if (liquidada)
        r += serializar_entrada(
                 {{"quando", quando.toStdString()},
                  {"tipo", TIPO_LIQUIDACAO},
                  {"resumo", "Step confirmed"},
                  {"detalhes", {{"execucao", execucao.toStdString()}, {"parte", 0}, {"estado", "confirmada"}}}}) +
             '\n';
    return r;
}

// One JSON object and one newline, since the journal holds one entry per line.
QByteArray linha(const QString &quando, const char *tipo, const char *resumo, const JsonOrdenado &detalhes) {
    return serializar_entrada(
               {{"quando", quando.toStdString()}, {"tipo", tipo}, {"resumo", resumo}, {"detalhes", detalhes}}) +
           '\n';
}

// Ordinary use, one step of it: a removal of one file and a transfer; now and then a slimming, a
// restore and a backup.
QByteArray passo_comum(const QString &quando, qint64 n) {
    // The step number, padded to twelve digits, ends the identifier and makes it unique: step 5
    // ends in 000000000005. The first number repeats every 997 steps.
    const QString execucao =
        QStringLiteral("%1-0f1e2d3c-4b5a-6978-8796-%2").arg(4000 + n % 997).arg(n, 12, 10, QChar(u'0'));
    QByteArray r =
        linhas_remocao(quando, execucao,
                       QStringLiteral("/home/ana/.thunderbird/abcd.default-release/Mail/Local Folders/Inbox"), n, true);
    JsonOrdenado destinos = JsonOrdenado::array();
    // The four destinations get 3, 6, 9 and 12 messages, which add up to the total of 30 in the
    // entry.
    for (int m = 1; m <= 4; ++m)
        destinos.push_back(
            {{"destino", QStringLiteral("Received messages / Work / 2024 / %1").arg(m).toStdString()}, {"qtd", 3 * m}});
    r += linha(quando, TIPO_TRANSFERENCIA_MOVER, "Moved 30 email(s) to the Year/Month folders",
               {{"modo", "mover"}, {"total", 30}, {"origens", {"Received messages / Work"}}, {"destinos", destinos}});
    // Step 0 passes all three tests below, so even a very small journal has each kind of line:
    // eight in that step, against three in a plain one such as step 1.
    if (n % 100 == 0)
        r += linha(quando, TIPO_BACKUP, "Active profile backup completed in /media/backup/Thunderbird_backup",
                   {{"origem", "/home/ana/.thunderbird/abcd.default-release"},
                    {"destino", "/media/backup/Thunderbird_backup_05-03-2025"},
                    {"tamanho_origem", 123456789},
                    {"tamanho_copia", 123456789}});
    // A slimming is a pending line and a confirmed one tied by the same id, so each tenth step
    // leaves nothing open.
    if (n % 10 == 0) {
        const std::string id =
            QStringLiteral("5b0c%1-1111-2222-3333-444455556666").arg(n, 8, 10, QChar(u'0')).toStdString();
        JsonOrdenado antes = {{"dispositivo", "2049"}, {"inode", "77"}, {"tamanho", 500000}, {"mtime", "1700000000"}};
        r += linha(quando, "emagrecimento_arquivo", "Slimming: 40 old email(s) leave Mail/Local Folders/Archives",
                   {{"id", id},
                    {"estado", "pendente"},
                    {"acao", "reescrever"},
                    {"arquivo", "/home/ana/.thunderbird/abcd.default-release/Mail/Local Folders/Archives"},
                    {"perfil", "/home/ana/.thunderbird/abcd.default-release"},
                    {"backup", "/media/backup/Thunderbird_backup_05-03-2025"},
                    {"relativo", "Mail/Local Folders/Archives"},
                    {"apagadas", 40},
                    {"antes", antes},
                    {"depois", antes}});
        r += linha(quando, "emagrecimento_arquivo", "Slimming done: Mail/Local Folders/Archives",
                   {{"id", id}, {"estado", "confirmada"}, {"arquivo", "Mail/Local Folders/Archives"}});
    }
    // The restore refers to the removal written in this same step through ref_execucao, but has an
    // execution of its own (step 50 gives "950-restore"), and the line after it settles that one.
    if (n % 50 == 0) {
        const std::string restauro = QStringLiteral("9%1-restore").arg(n).toStdString();
        r += linha(quando, TIPO_RESTAURACAO, "Restored 5 email(s) in Thunderbird",
                   {{"total", 5},
                    {"pastas", {"Recovered_05-03-2025_100000"}},
                    {"perfil", "/home/ana/.thunderbird/abcd.default-release"},
                    {"ref_acao", quando.toStdString()},
                    {"ref_execucao", execucao.toStdString()},
                    {"execucao", restauro},
                    {"parte", 0},
                    {"pendente", true},
                    {"destino", "/home/ana/.thunderbird/abcd.default-release/Mail/Local Folders/Recovered_1"},
                    {"novo", marca(3000000 + n, 600)}});
        r += linha(quando, TIPO_LIQUIDACAO, "Step confirmed",
                   {{"execucao", restauro}, {"parte", 0}, {"estado", "confirmada"}});
    }
    return r;
}

// What was written: bytes over all files, ordinary steps, and the number of day files before
// today's. Today's file is not counted in dias.
struct Diario {
    qint64 bytes = 0, passos = 0;
    int dias = 0;
};

// Writes about `megabytes` of ordinary lines over as many day files as keep each well under the
// reader's day limit, oldest first, then the pending lines in today's file.
Diario escrever_diario(const QString &registro, qint64 megabytes, int pendentes, const QString &arquivo_pendente,
                       int ausentes, const QString &arquivo_ausente) {
    Diario d;
    const qint64 alvo = megabytes * 1024 * 1024;
    // Rounds up to one file for each 8 MiB, and at least one: 20 MB make three files of about 6.7
    // MB, and 0 MB makes a single empty file.
    d.dias = int(std::max<qint64>(1, (alvo + 8 * 1024 * 1024 - 1) / (8 * 1024 * 1024)));
    const qint64 por_dia = alvo / d.dias;
    const QDate hoje = QDate::currentDate();
    for (int i = 0; i < d.dias; ++i) {
        // The days end at yesterday: three files are dated three, two and one days ago. Today's
        // file is left for the pending lines.
        const QDate dia = hoje.addDays(i - d.dias);
        // Opened for appending, so running again on a kept folder adds to its journal instead of
        // replacing it.
        QFile f(QDir(registro).filePath(dia.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(".jsonl")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return d;
        QByteArray bloco;
        qint64 escritos = 0;
        const QString quando = dia.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 10:00:00");
        while (escritos < por_dia) {
            bloco += passo_comum(quando, d.passos++);
            // Writes go out in pieces of about 1 MiB, or sooner when the day's share is reached.
            // The test follows every step, so a day exceeds its share by less than one step.
            if (bloco.size() > (1 << 20) || escritos + bloco.size() >= por_dia) {
                f.write(bloco);
                escritos += bloco.size();
                bloco.clear();
            }
        }
        d.bytes += escritos;
    }
    QFile f(QDir(registro).filePath(hoje.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(".jsonl")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return d;
    const QString agora = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // These are pending lines without a settlement, each with an execution of its own but all
    // naming the same file. The loop after it does the same for a file whose profile is not on
    // disk.
    for (int i = 0; i < pendentes; ++i)
        d.bytes += f.write(linhas_remocao(agora, QStringLiteral("1-pendente-%1").arg(i), arquivo_pendente, i, false));
    for (int i = 0; i < ausentes; ++i)
        d.bytes += f.write(linhas_remocao(agora, QStringLiteral("1-ausente-%1").arg(i), arquivo_ausente, i, false));
    return d;
}

// Times four settlements in a row on one folder: with no journal, with the generated one, once
// more, and for a single profile.
int bench_journal_start(const QStringList &args) {
    bool ok = false;
    const qint64 megabytes = args.value(0).toLongLong(&ok);
    int pendentes = 0, ausentes = 0;
    QString pasta;
    // An option without its value, an unknown one or a number that doesn't parse clears ok, which
    // ends the loop and leads to the usage text.
    for (int i = 1; ok && i < args.size(); ++i) {
        const QString a = args[i];
        if (a == QStringLiteral("--pending") && i + 1 < args.size())
            pendentes = args[++i].toInt(&ok);
        else if (a == QStringLiteral("--missing") && i + 1 < args.size())
            ausentes = args[++i].toInt(&ok);
        else if (a == QStringLiteral("--keep") && i + 1 < args.size())
            pasta = args[++i];
        else
            ok = false;
    }
    if (!ok || megabytes < 0) {
        std::fprintf(stderr, "usage: tivore-bench journal-start SIZE_MB [--pending N] [--missing N] [--keep FOLDER]\n");
        return 2;
    }
    // Owns the temporary folder until the function returns, when it is deleted. With --keep it
    // stays null and the given folder is left in place.
    std::unique_ptr<QTemporaryDir> temporaria;
    if (pasta.isEmpty()) {
        temporaria = std::make_unique<QTemporaryDir>();
        pasta = temporaria->path();
    }
    const QDir raiz(pasta);
    const QString registro = raiz.filePath(QStringLiteral("vault/_registro"));
    const QString perfil = raiz.filePath(QStringLiteral("profile"));
    if (!QDir().mkpath(registro) || !QDir().mkpath(perfil + QStringLiteral("/Mail/Local Folders"))) {
        std::fprintf(stderr, "cannot create the folders under %s\n", qPrintable(pasta));
        return 1;
    }
    {
        QFile prefs(perfil + QStringLiteral("/prefs.js"));
        QFile inbox(perfil + QStringLiteral("/Mail/Local Folders/Inbox"));
        if (!prefs.open(QIODevice::WriteOnly) || !inbox.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write the profile under %s\n", qPrintable(pasta));
            return 1;
        }
        // Leaving this block closes both files and flushes their buffers, so the content is on
        // disk before the first settlement looks at the profile.
        prefs.write("// prefs\n");
        inbox.write("From a@b Thu Mar  5 10:10:10 2026\nSubject: x\n\nx\n");
    }
    // Everything the settlement reads and writes stays under this folder.
    qputenv("TIVORE_VAULT_DIR", QFile::encodeName(raiz.filePath(QStringLiteral("vault"))));
    qputenv("ProgramData", QFile::encodeName(raiz.filePath(QStringLiteral("data"))));
    if (!zerar_pico())
        std::printf("(VmHWM cannot be reset here: each peak below is the process's so far)\n");

    // Has to run before the journal is written: it is the base that the other measurements are
    // compared with.
    const Medida vazio = medir([] { return liquidar_registros_no_inicio().size(); });
    const Diario d =
        escrever_diario(registro, megabytes, pendentes, perfil + QStringLiteral("/Mail/Local Folders/Inbox"), ausentes,
                        raiz.filePath(QStringLiteral("gone/Mail/Local Folders/Inbox")));
    std::printf("journal: %.1f MB in %d day file(s), %lld ordinary step(s), %d pending line(s) of a profile on disk, "
                "%d of a profile no longer on disk (%s)\n",
                double(d.bytes) / (1024.0 * 1024.0), d.dias + (pendentes + ausentes > 0 ? 1 : 0), qint64(d.passos),
                pendentes, ausentes, qPrintable(QDir::toNativeSeparators(registro)));
    mostrar("start, empty journal:", vazio);
    const Medida inicio = medir([] { return liquidar_registros_no_inicio().size(); });
    mostrar("start, this journal:", inicio, &vazio);
    // Runs on the journal as the start before it left it, so it shows what is paid again once that
    // settlement has been done.
    const Medida de_novo = medir([] { return liquidar_registros_no_inicio().size(); });
    mostrar("the next start:", de_novo, &vazio);
    const Medida trava = medir([&] { return liquidar_diario_do_perfil(perfil).size(); });
    mostrar("one profile lock's settlement:", trava, &vazio);
    return 0;
}

// The rows of the Recovery report, as its page keeps them.
bool linha_do_relatorio(const EntradaRegistroAcoes &e) {
    const QString tipo = e.tipo();
    // Any type not named here passes, so a new kind of journal line would appear among the rows.
    // Both readings use this same filter, without which their rows could not be compared.
    return tipo != QLatin1StringView(TIPO_TRANSFERENCIA_MOVER) &&
           tipo != QLatin1StringView(TIPO_TRANSFERENCIA_COPIAR) &&
           tipo != QLatin1StringView(mailstore::TIPO_EMAGRECIMENTO_ARQUIVO);
}

// The report's reading as it was: the whole journal parsed for the join, and the period parsed again.
QList<EntradaRegistroAcoes> relatorio_pelo_diario_inteiro(const QDate &ini, const QDate &fim) {
    // The date range spans years 1 to 9999, so every day file is taken in. This list stays in
    // memory while the period is read again, and both count towards the peak.
    const QList<EntradaRegistroAcoes> todo_o_diario = carregar_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31));
    QList<EntradaRegistroAcoes> r;
    for (const EntradaRegistroAcoes &e :
         juntar_remocoes_por_execucao(carregar_registro_acoes(ini, fim), &todo_o_diario))
        if (linha_do_relatorio(e))
            r << e;
    return r;
}

// A fingerprint of the rows in their order, so the same rows in another order give another value.
// The first 16 hex digits are kept, enough to compare and short enough to print.
QByteArray resumo_das_linhas(const QList<EntradaRegistroAcoes> &linhas) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const EntradaRegistroAcoes &e : linhas)
        h.addData(serializar_entrada(e.dados) + '\n');
    return h.result().toHex().left(16);
}

// What a step freed goes back to the system, so that the next step's peak is its own.
void devolver_memoria() {
#if defined(__GLIBC__)
    // The allocator may keep freed memory, which would raise the next step's starting figure and
    // hide part of its growth. Without glibc this function does nothing.
    malloc_trim(0);
#endif
}

// When antes is given it is the whole-journal reading: 2.0 s against 0.5 s prints 4.0x. Memory is
// compared by growth over each step's own start, and the lower limit on the time avoids a division
// by zero.
void mostrar_relatorio(const char *nome, const Medida &m, const Medida *antes = nullptr) {
    std::printf("%-44s %8.3f s   peak %7.1f MB (%+7.1f MB over its start)   %lld row(s)", nome, m.segundos,
                mb(m.pico_kib), mb(m.pico_kib - m.antes_kib), qint64(m.linhas));
    if (antes)
        std::printf("   %.1fx faster, %+.1f MB beside the whole-journal reading",
                    antes->segundos / std::max(m.segundos, 1e-9),
                    mb((m.pico_kib - m.antes_kib) - (antes->pico_kib - antes->antes_kib)));
    std::printf("\n");
}

// Reads three periods of one generated journal both ways and returns 1 if any pair of results
// differs, so it checks the rows as well as timing them.
int bench_journal_report(const QStringList &args) {
    bool ok = false;
    const qint64 megabytes = args.value(0).toLongLong(&ok);
    int dias = 7;
    QString pasta;
    for (int i = 1; ok && i < args.size(); ++i) {
        const QString a = args[i];
        if (a == QStringLiteral("--days") && i + 1 < args.size())
            dias = args[++i].toInt(&ok);
        else if (a == QStringLiteral("--keep") && i + 1 < args.size())
            pasta = args[++i];
        else
            ok = false;
    }
    if (!ok || megabytes < 0 || dias < 0) {
        std::fprintf(stderr, "usage: tivore-bench journal-report SIZE_MB [--days N] [--keep FOLDER]\n");
        return 2;
    }
    std::unique_ptr<QTemporaryDir> temporaria;
    if (pasta.isEmpty()) {
        temporaria = std::make_unique<QTemporaryDir>();
        pasta = temporaria->path();
    }
    const QDir raiz(pasta);
    const QString registro = raiz.filePath(QStringLiteral("vault/_registro"));
    if (!QDir().mkpath(registro)) {
        std::fprintf(stderr, "cannot create the folders under %s\n", qPrintable(pasta));
        return 1;
    }
    qputenv("TIVORE_VAULT_DIR", QFile::encodeName(raiz.filePath(QStringLiteral("vault"))));
    qputenv("ProgramData", QFile::encodeName(raiz.filePath(QStringLiteral("data"))));
    if (!zerar_pico())
        std::printf("(VmHWM cannot be reset here: each peak below is the process's so far)\n");
    // No pending lines are written, so today's file exists but is empty.
    const Diario d = escrever_diario(registro, megabytes, 0, QString(), 0, QString());
    std::printf("journal: %.1f MB in %d day file(s), %lld ordinary step(s) (%s)\n", double(d.bytes) / (1024.0 * 1024.0),
                d.dias, qint64(d.passos), qPrintable(QDir::toNativeSeparators(registro)));
    const QDate hoje = QDate::currentDate();
    const QByteArray rotulo_dias = QByteArray::number(dias);
    // Each period ends today. The first finds no rows because ordinary lines stop at yesterday,
    // and the last starts one day before the oldest file: with three files, four days ago.
    const struct {
        QByteArray nome;
        QDate ini;
    } periodos[] = {{"today (nothing in it: what the rest of the journal costs)", hoje},
                    {"the last " + rotulo_dias + " day(s)", hoje.addDays(-dias)},
                    {"every day of the journal", hoje.addDays(-d.dias - 1)}};
    bool iguais = true;
    for (const auto &periodo : periodos) {
        // The new reading first: what the old one leaves behind would count as its start.
        QList<EntradaRegistroAcoes> linhas;
        const Medida depois = medir([&] {
            linhas = juntar_remocoes_do_periodo(periodo.ini, hoje, linha_do_relatorio);
            return linhas.size();
        });
        // The digest is taken outside the measured step, so neither hashing nor serializing the
        // rows counts in its time or peak.
        const QByteArray resumo_depois = resumo_das_linhas(linhas);
        // Clearing, squeezing and trimming together return the rows' memory before the other
        // reading starts; otherwise its starting figure would include them.
        linhas.clear();
        linhas.squeeze();
        devolver_memoria();
        const Medida antes = medir([&] {
            linhas = relatorio_pelo_diario_inteiro(periodo.ini, hoje);
            return linhas.size();
        });
        const QByteArray resumo_antes = resumo_das_linhas(linhas);
        linhas.clear();
        linhas.squeeze();
        devolver_memoria();
        std::printf("report of %s:\n", periodo.nome.constData());
        mostrar_relatorio("  whole journal parsed (before):", antes);
        mostrar_relatorio("  one walk (now):", depois, &antes);
        std::printf("  same rows: %s (%s / %s)\n", resumo_antes == resumo_depois ? "yes" : "NO",
                    resumo_antes.constData(), resumo_depois.constData());
        // A mismatch is remembered but doesn't stop the loop, so the remaining periods are still
        // measured and printed.
        iguais = iguais && resumo_antes == resumo_depois;
    }
    return iguais ? 0 : 1;
}

} // namespace

// Registered without the GUI flag, as neither command lays out text. The usage strings repeat
// those printed by the functions, so an option added there belongs here too.
TIVORE_BENCH("journal-start", "SIZE_MB [--pending N] [--missing N] [--keep FOLDER]", bench_journal_start);
TIVORE_BENCH("journal-report", "SIZE_MB [--days N] [--keep FOLDER]", bench_journal_report);
