// The duplicate removal and its restore without a window, through the same engine
// calls as the window (the profile lock and the journal included), so that a run
// can be timed, killed and started twice at once from outside.
#include "bench.h"

#include "analysis/duplicate_finder_worker.h"
#include "analysis/duplicate_remover_worker.h"
#include "recovery/restauracao.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

int bench_remove_duplicates(const QStringList &args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tivore-bench remove-duplicates PROFILE_OR_FOLDER\n");
        return 2;
    }
    // As the program's start does: lines a killed run left unsettled are settled before anything is read.
    for (const QString &linha : liquidar_registros_no_inicio())
        std::fprintf(stderr, "%s\n", qPrintable(linha));
    qRegisterMetaType<GrupoDuplicatas>();
    DuplicateFinderWorker w({args.first()});
    QList<GrupoDuplicatas> grupos;
    QObject::connect(
        &w, &DuplicateFinderWorker::duplicate_group_signal, &w, [&](const GrupoDuplicatas &g) { grupos << g; },
        Qt::DirectConnection);
    QObject::connect(
        &w, &DuplicateFinderWorker::log_signal, &w,
        [](const QString &t) {
            if (t.startsWith(QStringLiteral("⚠️")))
                std::fprintf(stderr, "%s\n", qPrintable(t));
        },
        Qt::DirectConnection);
    w.start();
    w.wait();

    EventosRemocaoDuplicatas eventos;
    eventos.log = [](const QString &t) { std::fprintf(stderr, "%s\n", qPrintable(t)); };
    const ResultadoExecucaoRemocao r = executar_remocao_duplicatas(pedido_todas_menos_a_primeira(grupos), eventos);
    std::printf("removed=%lld failed_files=%lld\n", qint64(r.total_removidos), qint64(r.arquivos_com_falha.size()));
    if (!r.recusa.isEmpty())
        return 3;
    return r.arquivos_com_falha.isEmpty() ? 0 : 1;
}

int bench_restore_last(const QStringList &args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tivore-bench restore-last LOCAL_FOLDERS\n");
        return 2;
    }
    const QString local_folders = QFileInfo(args.first()).absoluteFilePath();
    // As the program's start does: lines a killed run left unsettled are settled before the journal is read.
    for (const QString &linha : liquidar_registros_no_inicio())
        std::fprintf(stderr, "%s\n", qPrintable(linha));
    const std::optional<EntradaRegistroAcoes> entrada = ultima_remocao_duplicatas();
    if (!entrada) {
        std::fprintf(stderr, "no duplicate removal in the journal\n");
        std::printf("restored=0\n");
        return 1;
    }
    // The profile named in the journal entry: the folder above "Mail".
    const QString perfil = QDir::cleanPath(local_folders + QStringLiteral("/../.."));
    const ExecucaoRestauracao e = executar_restauracao(*entrada, perfil, local_folders, {});
    for (const QString &c : e.restos_removidos)
        std::fprintf(stderr, "removed a temporary file of an interrupted restore: %s\n", qPrintable(c));
    for (const CopiaListada &c : e.deixadas)
        std::fprintf(stderr, "left out: %s (%s)\n", qPrintable(c.copia), qPrintable(c.motivo));
    using Estado = ExecucaoRestauracao::Estado;
    for (const QString &linha : e.reparos)
        std::fprintf(stderr, "%s\n", qPrintable(linha));
    if (e.estado == Estado::JaRestaurada) {
        // Nobody here to ask whether its copies should be added a second time.
        std::fprintf(stderr, "the newest duplicate removal was already restored: nothing was restored again\n");
        std::printf("restored=0\n");
        return 4;
    }
    if (e.estado != Estado::Feita) {
        std::fprintf(stderr, "%s\n",
                     e.estado == Estado::SemCopias ? "the newest duplicate removal has no stored copy left"
                                                   : qPrintable(e.erro));
        std::printf("restored=0\n");
        return e.estado == Estado::PerfilOcupado ? 3 : 1;
    }
    std::fprintf(stderr, "restored into %s\n", qPrintable(e.feito.arquivo));
    std::printf("restored=%lld\n", qint64(e.feito.total));
    return 0;
}

} // namespace

TIVORE_BENCH("remove-duplicates", "PROFILE_OR_FOLDER", bench_remove_duplicates);
TIVORE_BENCH("restore-last", "LOCAL_FOLDERS", bench_restore_last);
