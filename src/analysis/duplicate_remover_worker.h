#pragma once
// The removal of the copies the user left ticked: each file is rewritten once,
// through the mail store's removal behind a safety copy in the vault, and only
// when it is still the file the search read. No stop: it always runs to its end.
//
// The run holds the lock of every profile it touches, journals each file (the
// copy that holds what leaves it) before the file is replaced, and first clears
// what a killed earlier run left in the vault.
#include "analysis/duplicate_finder_worker.h"
#include "base/worker_thread.h"
#include "mailstore/mbox_removal.h"
#include "platform/file_identity.h"
#include "platform/file_ops.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// A file a removal's decision rests on, as it was when its messages were read.
struct ArquivoLidoRemocao {
    QString caminho;
    platform::EstadoArquivo estado;
    std::optional<platform::IdentidadeArquivo> identidade; // none: not known, only the state is compared
};

// The numbers to remove from one file, with the file's state when they were read.
struct RemocaoArquivo {
    QString caminho;
    QSet<qsizetype> numeros;
    platform::EstadoArquivo estado_indexado;
    std::optional<platform::IdentidadeArquivo> identidade = std::nullopt; // as read; none when not known
    // Per number, the files holding the copies its group keeps, as read: a number
    // is removed only while every one of them is still the file that was read.
    QHash<qsizetype, QList<ArquivoLidoRemocao>> mantidas = {};
};
// Files in the order of their first ticked row.
using RemocaoPorArquivo = QList<RemocaoArquivo>;

// One file that was rewritten, with what its rewrite reports.
struct ResultadoRemocaoArquivo {
    QString caminho;
    mailstore::ResultadoRemocaoMbox resultado;
};
Q_DECLARE_METATYPE(QList<ResultadoRemocaoArquivo>)

// The display name of a file in the removal's lines: "pop.x.com / Inbox" inside a
// mail store (two accounts' Inbox told apart), the file's own name elsewhere.
QString nome_exibicao_remocao(const QString &caminho);

// What the window (or the bench) hears of a run while it goes.
struct EventosRemocaoDuplicatas {
    std::function<void(const QString &linha)> log;
    std::function<void(const QString &nome)> progresso; // the display name of the file about to be rewritten
    // Asked once the profiles are locked; without it the process table is asked (thunderbird_aberto).
    std::function<bool()> thunderbird_aberto;
};

struct ResultadoExecucaoRemocao {
    qint64 total_removidos = 0;     // messages removed, over the files rewritten
    QStringList arquivos_com_falha; // display names
    QList<ResultadoRemocaoArquivo> resultados;
    QString recusa; // not empty: the run did not start (a profile is busy, Thunderbird runs), nothing changed
    bool thunderbird_aberto = false; // the refusal is Thunderbird running
};

// The refusal's text when Thunderbird runs.
inline const QString TEXTO_REMOCAO_THUNDERBIRD_ABERTO =
    QStringLiteral("Thunderbird is open. Close it completely and try again. Nothing was changed.");

// The name the profile lock gives this operation.
inline const QString OPERACAO_REMOCAO_DUPLICATAS = QStringLiteral("duplicate removal");

// The whole run, on the caller's thread.
ResultadoExecucaoRemocao executar_remocao_duplicatas(const RemocaoPorArquivo &por_arquivo,
                                                     const EventosRemocaoDuplicatas &eventos = {});

// Vault copies a killed run left half-made ("*.mbox.tmp" that no journal entry
// names and no other process has open): such a copy never holds what left a mail
// file (the copy is renamed before the file is replaced), so it is removed.
// Returns the paths removed.
QStringList limpar_copias_inacabadas_do_cofre();

// The request that removes every message of each group but the one the sub-tab
// leaves unticked (the first, the oldest), in the sub-tab's row order.
RemocaoPorArquivo pedido_todas_menos_a_primeira(const QList<GrupoDuplicatas> &grupos);

class DuplicateRemoverWorker : public WorkerThread {
    Q_OBJECT
public:
    explicit DuplicateRemoverWorker(RemocaoPorArquivo por_arquivo, QObject *parent = nullptr)
        : WorkerThread(parent), por_arquivo(std::move(por_arquivo)) {}
    void stop() override {} // a removal is never interrupted

    const RemocaoPorArquivo por_arquivo;
    // Set before finished_signal when the run was refused (a profile busy): nothing changed.
    QString recusa;
    bool recusa_thunderbird = false; // the refusal is Thunderbird running

Q_SIGNALS:
    void log_signal(const QString &texto);
    void progress_signal(const QString &texto);
    // Messages really removed, display names of the files that failed, the rewritten files.
    void finished_signal(qint64 total_removidos, const QStringList &arquivos_com_falha,
                         const QList<ResultadoRemocaoArquivo> &resultados_remocao);

protected:
    void run() override;
};
