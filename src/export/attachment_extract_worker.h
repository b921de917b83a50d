#pragma once
// Saves the real attachments of found messages into a tree below a folder:
// recipient / sender / month / file. Works only from the found messages it is
// given; reports through its signals and always ends with finished_signal.
#include "base/worker_thread.h"
#include "search/found_email.h"

#include <QList>
#include <QString>

#include <atomic>

class AttachmentExtractWorker : public WorkerThread {
    Q_OBJECT
public:
    AttachmentExtractWorker(QList<FoundEmail> found_emails_store, QString pasta_destino, QObject *parent = nullptr);

    const QList<FoundEmail> found_emails_store;
    const QString pasta_destino;

    // The message's folder below the destination: account, sender and month levels.
    static QString pasta_da_mensagem(const QString &pasta_destino, const EmailData &dados);
    // The month level: "%m-%Y" of the display date, else "Unknown_Date".
    static QString pasta_do_mes(const QString &date);
    static QString _caminho_sem_colisao(const QString &caminho);

    // What the run could not do, for the end report (final once finished_signal was sent):
    // attachments listed but not saved, and messages whose attachments could not be read.
    int anexos_nao_salvos() const { return _anexos_nao_salvos.load(); }
    int emails_ilegiveis() const { return _emails_ilegiveis.load(); }

Q_SIGNALS:
    void log_signal(const QString &texto);
    void progress_signal(int posicao, int total);
    void finished_signal(int total_anexos, int emails_com_anexo, const QString &pasta_destino);

protected:
    void run() override;

private:
    void executar();
    int _total_anexos = 0;
    int _emails_com_anexo = 0;
    std::atomic<int> _anexos_nao_salvos{0};
    std::atomic<int> _emails_ilegiveis{0};
};
