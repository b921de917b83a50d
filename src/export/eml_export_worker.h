#pragma once
// Saves each found message as a loose ".eml" file of its own in one folder,
// named "<date> - <subject>.eml", never over an existing file.
#include "base/worker_thread.h"
#include "search/found_email.h"

#include <QList>
#include <QString>

class EmlExportWorker : public WorkerThread {
    Q_OBJECT
public:
    EmlExportWorker(QList<FoundEmail> lista_emails, QString pasta_destino, QObject *parent = nullptr);

    const QList<FoundEmail> lista_emails;
    const QString pasta_destino;

    // "<%Y-%m-%d or no-date> - <subject or no_subject>.eml"
    static QString nome_arquivo(const EmailData &dados);
    static QString _caminho_sem_colisao(const QString &caminho);

Q_SIGNALS:
    void progress_signal(int posicao, int total);
    void log_signal(const QString &texto);
    void finished_signal(int exportados, int falhas, const QString &pasta_destino);

protected:
    void run() override;

private:
    void executar();
    int _exportados = 0;
    int _falhas = 0;
};
