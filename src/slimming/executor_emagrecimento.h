#pragma once
// Carries out a confirmed slimming plan on the active profile, one file at a
// time: folders emptied, whole month files deleted, boundary files rewritten
// without their old messages. Nothing leaves unless the backup's file at the same
// relative path holds it byte for byte, and no file is changed that changed since
// it was checked or that another program holds.
#include "mailstore/journal.h"
#include "mailstore/mbox_tipos.h"
#include "slimming/plano_emagrecimento.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace slimming {

struct EstatisticasEmagrecimento {
    qint64 apagadas = 0;           // messages that actually left (whole files and rewrites)
    qint64 mantidas = 0;           // messages kept in the rewritten boundary files
    qint64 arquivos_removidos = 0; // whole month files deleted
    QStringList falhas;            // "PATH: reason", one per file left as it was
    bool cancelado = false;
    qint64 pastas_esvaziadas = 0;
    qint64 bytes_liberados = 0; // what the emptied folders held
    // Old messages kept because the backup's file does not hold them byte for byte.
    qint64 nao_verificadas = 0;
    // An error outside any one file that ended the run; none when it ran to its end.
    std::optional<QString> erro;
};

// The journal details of a run ("emagrecimento_perfil").
DetalhesEmagrecimento detalhes_emagrecimento(const EstatisticasEmagrecimento &e, const QString &opcao,
                                             const QString &backup, bool divergencia_aceita);

// How the run shows its course; every member may be empty (then nothing is shown).
struct AcompanhamentoExecucao {
    // Step call: step, detail, bar, notice. Pumps events; may throw LimpezaCancelada.
    std::function<void(const QString &etapa, const QString &detalhe, std::optional<double> pct,
                       std::optional<QString> aviso)>
        etapa;
    // Detail line and bar while a file is read (no events).
    std::function<void(const QString &detalhe, std::optional<double> pct)> detalhe;
    // Rate-limited event pump; may throw LimpezaCancelada.
    mailstore::BombaEventos bomba;
    // Event pass between replace attempts (no cancel test).
    std::function<void()> processar_eventos;
    // The rewrite's progress callback for entry `passo` of `total`.
    std::function<mailstore::callback_progresso(int passo, int total, const QString &prefixo)> callback;
    // A file's label (name and size).
    std::function<QString(const QString &)> nome_arquivo;
};

// Runs `plano`. The effective cut-off is the earlier of `data_corte` and 48 hours
// before `agora`. `caminho_perfil_ativo` and `caminho_perfil_backup` pair each file
// with its copy (cleanup::par_no_backup). A cancel ends the run with `cancelado`;
// an ordinary error outside a file ends it with `erro`; both keep the counts.
EstatisticasEmagrecimento executar_emagrecimento(const PlanoEmagrecimento &plano, const QDateTime &data_corte,
                                                 const QDateTime &agora, const QString &caminho_perfil_ativo,
                                                 const QString &caminho_perfil_backup,
                                                 const AcompanhamentoExecucao &acomp = {});

} // namespace slimming
