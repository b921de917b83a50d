#pragma once
// The organiser's transfer runs without a window: the manual transfer of one
// chosen file and the run of the automatic transfer's task list. Each holds its
// profile's writing lock for the whole run, files through arquivamento.h,
// journals what was written, deletes the changed files' indexes and hands back
// everything the window shows. The window asks its questions before, shows the
// progress these functions report, and the result.
#include "mailstore/mbox_tipos.h"
#include "mailstore/transfer_journal.h"
#include "organiser/arquivamento.h"
#include "organiser/passada_transferencia.h"
#include "organiser/tarefas_transferencia.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <set>

// The operation name the profile lock shows to a second run.
inline const QString OPERACAO_TRANSFERENCIA = QStringLiteral("the mail organiser moving or copying mail");

// Why a run did not start: nothing was changed.
struct RecusaTransferencia {
    QString titulo;
    QString texto;
    bool critico = false; // an error box rather than a notice
};

// Deleted "<file>.msf" of the changed files (none while Thunderbird runs).
struct LimpezaIndices {
    bool thunderbird_aberto = false;
    int removidos = 0;
    QStringList falhas;
};

// How a run shows its course and meets the machine; empty members do nothing
// (the probes then ask the platform).
struct AcompanhamentoTransferencia {
    // Once every check passed and right before the first write (the window opens its progress here).
    std::function<void()> ao_iniciar;
    // The main progress text (a pass or task starting).
    std::function<void(const QString &texto)> mensagem;
    // The automatic run's bar: `feitas` tasks of `total` done.
    std::function<void(int feitas, int total)> barra;
    // The filing engines' detail texts.
    mailstore::callback_progresso progresso;
    // Rate-limited pump for the reads and writes, and one pass over pending events.
    mailstore::BombaEventos bomba;
    std::function<void()> processar_eventos;
    // Probes (tests and the window may put their own).
    std::function<bool()> thunderbird_aberto;
    std::function<bool(const QString &caminho)> arquivo_em_uso;
    // The run's clock as a local wall clock (kept as Qt::UTC).
    std::function<QDateTime()> agora;
};

struct ResultadoTransferencia {
    std::optional<RecusaTransferencia> recusa; // set: nothing started
    QString erro;                              // an error ended the run; what was written is journalled
    // The manual run's counters; the automatic run's per category.
    EstatisticasTransferencia estatisticas;
    EstatisticasTransferencia recebidos;
    EstatisticasTransferencia enviados;
    ContagemDestino contagem_destino;
    ContagemDestino contagem_ja_arquivadas;
    std::set<QString> arquivos_tocados;
    QList<OrigemIlegivel> ilegiveis;
    QList<FalhaEscritaTransferencia> falhas_escrita; // each failed write with its cause
    // The categories and accounts of the run, for the summary (the journal lists each once).
    QStringList origens;
    // Automatic run: "category — account" of the tasks whose file another program held at their turn.
    std::set<QString> contas_puladas;
    LimpezaIndices indices;
    // What the move's own lines (one per source rewritten) journalled, and the run's key.
    ContagemDestino contagem_no_diario;
    ContagemDestino ja_arquivadas_no_diario;
    QString execucao;
    qint64 partes = 0;
    bool iniciou() const { return !recusa; }
};

struct EntradaTransferenciaManual {
    QString caminho_local_folders;
    QString caminho_arquivo;
    QList<PassadaTransferencia> passadas;
    QString modo = MODO_COPIAR;
    bool manter_48h = false;
};

// Files one chosen mbox file once per pass, in list order. Refuses (nothing
// changed) while another operation holds the profile, Thunderbird runs, the file
// is held, or Local Folders cannot be made. Never throws.
ResultadoTransferencia executar_transferencia_manual(const EntradaTransferenciaManual &entrada,
                                                     const AcompanhamentoTransferencia &acomp = {});

struct EntradaTransferenciaAutomatica {
    QString caminho_local_folders;
    QList<TarefaTransferencia> tarefas;
    QString modo = MODO_COPIAR;
    bool manter_48h = false;
};

// Runs the automatic transfer's tasks in order, each into its category's
// counters; a task whose file another program holds at its turn is skipped.
// Refuses while another operation holds the profile or any task file is held
// before the start. Never throws.
ResultadoTransferencia executar_transferencia_automatica(const EntradaTransferenciaAutomatica &entrada,
                                                         const AcompanhamentoTransferencia &acomp = {});

// Writes the run's journal entry: the written messages per destination and,
// as destinations of their own, the messages that left the source because an
// identical copy was already filed (montar_linha_transferencia). Nothing when
// both are empty. Never fails.
void registrar_transferencia(const QString &modo, const ContagemDestino &contagem_destino,
                             const ContagemDestino &contagem_ja_arquivadas, const QStringList &origens);

// Deletes "<file>.msf" of every changed file unless Thunderbird runs now.
LimpezaIndices limpar_indices_msf(const std::set<QString> &arquivos_tocados,
                                  const std::function<bool()> &thunderbird_aberto = {});

// The text a run shows for an error that ended it (memory, a library error, anything else).
QString texto_excecao(std::exception_ptr e);
