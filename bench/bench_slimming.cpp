// Timing of the slimming's per-message proof: every message of every mail file
// below a profile's Mail folder looked up in the backup's file at the same place
// (length and SHA-256, then every byte). Changes nothing.
#include "bench.h"
#include "cleanup/contagem_backup.h"
#include "cleanup/escolha_pastas.h"
#include "mailstore/mbox_index.h"
#include "platform/file_ops.h"
#include "slimming/emagrecimento_perfil.h"
#include "slimming/verificacao_backup.h"

#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// Stops with 1 at the first file that cannot be paired, indexed or compared, so the totals are
// printed only when the walk reached its end. Wrong arguments give 2.
int bench_slim_verify(const QStringList &args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tivore-bench slim-verify PROFILE BACKUP\n");
        return 2;
    }
    const QString perfil = args.at(0), backup = args.at(1);
    QElapsedTimer t;
    t.start();
    qint64 verificadas = 0, mensagens = 0, bytes = 0;
    for (const QString &a : cleanup::arquivos_para_limpeza_sob_mail(perfil)) {
        const auto par = cleanup::par_no_backup(perfil, backup, a);
        if (!par) {
            std::fprintf(stderr, "%s\n", qPrintable(par.erro));
            return 1;
        }
        // The ranges found here are the ones handed to the comparison below, so indexing has to
        // come first.
        const mailstore::IndiceJanela idx = mailstore::indexar_mensagens_mbox(a);
        if (idx.erro) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(a), qPrintable(*idx.erro));
            return 1;
        }
        bytes += idx.estado.tamanho;
        mensagens += qint64(idx.faixas.size());
        // A file absent from the backup is no failure. Its messages and bytes are already counted,
        // so verified can end below messages, and mb_per_second includes bytes that were indexed
        // but not compared.
        if (!platform::estado_arquivo(par.valor.caminho_backup).existe)
            continue;
        const auto v = slimming::verificar_no_backup(a, idx.faixas, par.valor.caminho_backup);
        if (!v) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(a), qPrintable(v.erro));
            return 1;
        }
        verificadas += v.valor.verificadas;
    }
    // The clock covers listing, indexing and comparing together. 1073741824 bytes in 4 s print as
    // 256.0 MB per second.
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("peak_rss_bytes=%lld mb_per_second=%.1f\n", bench_peak_rss_bytes(), bytes / 1048576.0 / s);
    std::printf("verified=%lld messages=%lld bytes=%lld seconds=%.3f\n", verificadas, mensagens, bytes, s);
    return 0;
}

// The guided slimming as the window runs it (lock and journal included), with
// every Local Folders file ticked, the cut-off given, and the answers a careful
// user gives: go ahead after the backup check, never past a count difference.
int bench_slim(const QStringList &args) {
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: tivore-bench slim PROFILE BACKUP YYYY-MM-DD\n");
        return 2;
    }
    const QString perfil = args.at(0), backup = args.at(1);
    const QDate data = QDate::fromString(args.at(2), QStringLiteral("yyyy-MM-dd"));
    // A date that does not exist, such as 2024-02-30, or one written in another form ends here
    // with 2, before the profile is touched.
    if (!data.isValid()) {
        std::fprintf(stderr, "not a date: %s\n", qPrintable(args.at(2)));
        return 2;
    }
    const QString local_folders = QDir::cleanPath(QDir(perfil).filePath(QStringLiteral("Mail/Local Folders")));
    slimming::PerguntasEmagrecimento p;
    // Both sides are cleaned before the prefix test, and the added slash keeps siblings out:
    // "Mail/Local Folders/Inbox" is taken, "Mail/Local Folders 2/Inbox" is not. The set passed in
    // is left as it came.
    p.escolher_pastas = [&](QSet<QString> &) -> std::optional<QStringList> {
        QStringList r;
        for (const QString &a : cleanup::arquivos_para_limpeza_sob_mail(perfil))
            if (QDir::cleanPath(a).startsWith(local_folders + QLatin1Char('/')))
                r << a;
        return r;
    };
    // Agrees to every yes/no question and logs its title, so stderr shows what was agreed to.
    p.sim_nao = [](const QString &titulo, const QString &) {
        std::fprintf(stderr, "answered yes: %s\n", qPrintable(titulo));
        return true;
    };
    p.prosseguir_com_divergencia = [](const cleanup::ComparacaoContagem &c) {
        std::fprintf(stderr, "count difference: %lld in the profile, %lld in the backup\n", c.total_a, c.total_b);
        return false;
    };
    p.conferir_backup = [](const QString &, const QString &) { return true; };
    slimming::AcompanhamentoEmagrecimento a;
    QElapsedTimer t;
    // Holds the timer by reference. It is started only just before the run, so phase times count
    // from there and not from this line.
    a.abrir_progresso = [&](const QString &titulo) {
        std::fprintf(stderr, "phase %s at %.3f s\n", qPrintable(titulo), t.nsecsElapsed() / 1e9);
    };
    slimming::EntradaEmagrecimento e;
    e.caminho_perfil_ativo = perfil;
    e.caminho_perfil_backup = backup;
    // Midnight in UTC, so the same argument gives the same cut-off instant whatever the machine's
    // time zone.
    e.corte_fixo = QDateTime(data, QTime(0, 0), Qt::UTC);
    t.start();
    const slimming::FimEmagrecimento fim = slimming::emagrecer_perfil(e, p, a);
    const double s = t.nsecsElapsed() / 1e9;
    if (!fim.titulo.isEmpty())
        std::fprintf(stderr, "%s\n%s\n", qPrintable(fim.titulo), qPrintable(fim.texto));
    std::printf("seconds=%.3f peak_rss_bytes=%lld\n", s, bench_peak_rss_bytes());
    std::printf("removed=%lld kept=%lld not_in_backup=%lld whole_files=%lld failed_files=%lld\n", fim.est.apagadas,
                fim.est.mantidas, fim.est.nao_verificadas, fim.est.arquivos_removidos, qint64(fim.est.falhas.size()));
    // A run that did not execute gives 3 when the profile was busy and 1 otherwise. One that
    // executed still gives 1 if it reports an error or any failed file.
    if (!fim.executou)
        return fim.perfil_ocupado ? 3 : 1;
    return fim.est.erro || !fim.est.falhas.isEmpty() ? 1 : 0;
}

} // namespace

TIVORE_BENCH("slim-verify", "PROFILE BACKUP", bench_slim_verify);
TIVORE_BENCH("slim", "PROFILE BACKUP YYYY-MM-DD", bench_slim);
