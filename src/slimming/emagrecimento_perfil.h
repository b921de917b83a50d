#pragma once
// The guided slimming of an active profile beside its backup, without a window:
// the pair rule, the whole-file identity test of the folders to empty, the count
// comparison, the backup's date bounding the cut-off, the preview, the free-space
// check, the run under the profile's writing lock, its journal entry and the
// summary. The questions, the progress and the cancel come in as functions: the
// window answers with its dialogs, the bench with fixed answers.
#include "cleanup/contagem_backup.h"
#include "mailstore/mbox_tipos.h"
#include "slimming/datas_emagrecimento.h"
#include "slimming/executor_emagrecimento.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace slimming {

// The operation name the profile lock shows to a second run.
inline const QString OPERACAO_EMAGRECIMENTO = QStringLiteral("the profile slimming");

// The questions, in the order the flow asks them. An empty member answers "stop"
// (nothing changed), except where said.
struct PerguntasEmagrecimento {
    // Before the choice and again right before the run: true once Thunderbird is closed.
    // Empty: asks the platform whether Thunderbird runs.
    std::function<bool()> thunderbird_fechado;
    // The ticked mail files (none or empty: stop) and, in `esvaziar`, those to empty entirely.
    std::function<std::optional<QStringList>(QSet<QString> &esvaziar)> escolher_pastas;
    // A yes/no question (title, text): folders without an identical copy, low free space, the confirmation.
    std::function<bool(const QString &titulo, const QString &texto)> sim_nao;
    // The count difference: proceed at the user's own risk?
    std::function<bool(const cleanup::ComparacaoContagem &comparacao)> prosseguir_com_divergencia;
    // The backup check box (title, text): true to go ahead with the cleanup.
    std::function<bool(const QString &titulo, const QString &texto)> conferir_backup;
    // The keep period, one of opcoes_corte(); none: stop. Not asked when the entry fixes the cut-off.
    std::function<std::optional<QString>()> escolher_periodo;
};

// How the flow shows its course. The executor's members (etapa, detalhe, bomba,
// processar_eventos, callback, nome_arquivo) serve every phase; `etapa` and
// `bomba` may throw mailstore::LimpezaCancelada, which ends the flow as a cancel.
struct AcompanhamentoEmagrecimento {
    std::function<void(const QString &titulo)> abrir_progresso;
    std::function<void()> fechar_progresso;
    AcompanhamentoExecucao execucao;
    // The user asked to stop: tested at every step and pump (a LimpezaCancelada then ends the flow).
    std::function<bool()> cancelado;
};

struct EntradaEmagrecimento {
    QString caminho_perfil_ativo;
    QString caminho_perfil_backup;
    Relogio relogio; // this computer's clock, zone-free (empty: agora_local)
    // A cut-off given outright (its text shows as the period): the period is not asked.
    std::optional<QDateTime> corte_fixo;
};

// How the flow ended: a box for the window to show, or none.
struct FimEmagrecimento {
    enum class Caixa { Nenhuma, Aviso, Informacao };
    Caixa caixa = Caixa::Nenhuma;
    QString titulo;
    QString texto;
    bool executou = false; // the run took place (est holds its counts)
    bool cancelado = false;
    bool perfil_ocupado = false; // refused: another operation holds the profile
    EstatisticasEmagrecimento est;
};

// Runs the flow. Holds the profile's writing lock from the pair rule on; a second
// run is refused naming the holder. Never throws.
FimEmagrecimento emagrecer_perfil(const EntradaEmagrecimento &entrada, const PerguntasEmagrecimento &perguntas,
                                  const AcompanhamentoEmagrecimento &acomp = {});

// The text a cancel before the run ends with.
inline const QString TEXTO_EMAGRECIMENTO_CANCELADO =
    QStringLiteral("You canceled. Nothing was changed in the profile.");

} // namespace slimming
