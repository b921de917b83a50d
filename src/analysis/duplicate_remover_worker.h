#pragma once
// The removal of the copies the user left ticked: each file is rewritten once,
// through the mail store's removal behind a safety copy in the vault, and only
// when it is still the file the search read. No stop: it always runs to its end.
#include "base/worker_thread.h"
#include "mailstore/mbox_removal.h"
#include "platform/file_ops.h"

#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <utility>

// The numbers to remove from one file, with the file's state when they were read.
struct RemocaoArquivo {
    QString caminho;
    QSet<qsizetype> numeros;
    platform::EstadoArquivo estado_indexado;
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
QString nome_exibicao_remocao(const QString& caminho);

class DuplicateRemoverWorker : public WorkerThread {
    Q_OBJECT
public:
    explicit DuplicateRemoverWorker(RemocaoPorArquivo por_arquivo, QObject* parent = nullptr)
        : WorkerThread(parent), por_arquivo(std::move(por_arquivo)) {}
    void stop() override {} // a removal is never interrupted

    const RemocaoPorArquivo por_arquivo;

Q_SIGNALS:
    void log_signal(const QString& texto);
    void progress_signal(const QString& texto);
    // Messages really removed, display names of the files that failed, the rewritten files.
    void finished_signal(qint64 total_removidos, const QStringList& arquivos_com_falha,
                         const QList<ResultadoRemocaoArquivo>& resultados_remocao);

protected:
    void run() override;
};
