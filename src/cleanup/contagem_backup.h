#pragma once
// The per-folder message count of ticked mail files of the active profile against
// the backup profile, and the one rule that pairs a file of the active profile with
// its place in the backup. Reads only.
#include "base/resultado.h"
#include "mailstore/mbox_tipos.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace cleanup {

// One ticked mail folder whose counts differ (they always do in a record).
struct DivergenciaContagem {
    QString caminho_relativo; // below the active profile, native separators ("Mail/Local Folders/Inbox")
    qint64 qtd_a = 0;         // messages in the active profile's file
    qint64 qtd_b = 0;         // messages in the backup's file; 0 when the backup has no regular file there
    friend bool operator==(const DivergenciaContagem &, const DivergenciaContagem &) = default;
};

// Sorted by caminho_relativo (character codes), then qtd_a, then qtd_b.
void ordenar_divergencias(QList<DivergenciaContagem> &lista);

// Where a file of the active profile lies in the backup.
struct ParNoBackup {
    QString caminho_relativo; // as DivergenciaContagem writes it
    QString caminho_backup;   // the backup folder joined with that relative path
};

// The pairing rule every check against the backup uses (the count comparison here,
// the slimming for its own relative path and backup file). Refused with an error
// text naming the path: a backup folder that is the active profile, lies inside it
// or holds it (links resolved, or one folder on disk); a file whose path relative
// to the active profile leaves it (or is on another drive); and a file whose
// counterpart in the backup is the same file on disk.
Resultado<ParNoBackup> par_no_backup(const QString &caminho_perfil_a, const QString &caminho_perfil_b,
                                     const QString &arquivo_a);

// The label of a file on the cleanup dialog's detail line: its path relative to
// `base` (native separators, ".." steps when outside it; the bare file name when
// `base` is empty or no relative path exists), then "  (12.50 MB)" when its size
// can be read.
QString nome_arquivo_limpeza(const QString &caminho, const QString &base = QString());

struct ComparacaoContagem {
    QList<DivergenciaContagem> divergencias; // sorted, see ordenar_divergencias
    qint64 total_a = 0;                      // over every compared file, equal ones included
    qint64 total_b = 0;
};

// How the comparison shows its course; every member may be empty.
struct AcompanhamentoContagem {
    // The step call: step, detail, bar (none: unchanged), notice (none: unchanged). May throw LimpezaCancelada.
    std::function<void(const QString &etapa, const QString &detalhe, std::optional<double> pct,
                       std::optional<QString> aviso)>
        etapa;
    // Per-file progress callback for file `indice` of `total`; empty: the readers get none.
    std::function<mailstore::callback_progresso(int indice, int total, const QString &prefixo)> callback;
    // The readers' event pump (given only while they may process events).
    mailstore::BombaEventos bomba_leitura;
    // The pump after each file, with or without a progress dialog.
    mailstore::BombaEventos bomba_arquivo;
};

// Counts the messages of each file of `arquivos_a` (in that order) and of its place
// in the backup (par_no_backup), and lists the files whose counts differ. A backup
// file that does not exist, or is not a regular file, counts 0 without being read.
// Stops with an ordinary error, and no partial result, when a pair is refused, when
// an active file that exists is not a regular file, and when a file that exists on
// either side cannot be read (naming it, with the reader's reason): an unreadable
// file never counts as 0. LimpezaCancelada from the step call or the pumps passes
// through. An empty list gives no divergence and two totals of 0, with no step call.
Resultado<ComparacaoContagem> comparar_contagem_pastas_selecionadas(const QString &caminho_perfil_a,
                                                                    const QString &caminho_perfil_b,
                                                                    const QStringList &arquivos_a,
                                                                    const AcompanhamentoContagem &acompanhamento = {});

} // namespace cleanup
