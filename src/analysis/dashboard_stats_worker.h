#pragma once
// The size analysis: per account (a folder directly below a profile's "Mail" or
// "ImapMail"), how many messages and bytes each year of their Date holds. Counts
// are kept per year so the page can move its cut-off year without reading the
// disk again. Reads only; each message costs one range and one header read.
#include "base/worker_thread.h"

#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

struct ContagemAno {
    qint64 mensagens = 0;
    qint64 bytes = 0;
    friend bool operator==(const ContagemAno &, const ContagemAno &) = default;
};

struct EstatisticaConta {
    QString conta;                  // the account's folder name on disk
    QMap<int, ContagemAno> por_ano; // year 0: no readable Date
};
Q_DECLARE_METATYPE(EstatisticaConta)

// The calendar year of a Date value as written (no zone conversion; two-digit
// years 69-99 are 19YY, else 20YY); 0 when it is missing or does not parse.
int ano_da_data(const QString &date_str);
// ano_da_data of raw Date bytes read as Latin-1; the usual form is read without building text.
int ano_da_data_bruta(QByteArrayView date);

// Counts one file's messages and bytes per year of their Date in one pass of
// large blocks: each message's range comes from the shared boundary scanner and
// only its header is kept, so memory stays one block and one header whatever a
// message's size. A blank lead is not counted. False when `parar` ended it (what
// was counted is added). Throws mailstore::ErroArquivoMbox, and then adds nothing.
bool contar_mensagens_por_ano(const QString &caminho, QMap<int, ContagemAno> &por_ano,
                              const std::function<bool()> &parar = {}, qint64 tamanho_bloco = 4194304);

class DashboardStatsWorker : public WorkerThread {
    Q_OBJECT
public:
    explicit DashboardStatsWorker(QStringList target_profiles, QObject *parent = nullptr)
        : WorkerThread(parent), target_profiles(std::move(target_profiles)) {}

    const QStringList target_profiles;
    // Files and folders that could not be read in this run (valid after finished_signal).
    int nao_lidos() const { return _nao_lidos.load(); }

    static QString _nome_da_conta(const QString &mbox_path, const QString &mail_dir);

Q_SIGNALS:
    void log_signal(const QString &texto);
    void progress_signal(const QString &texto);
    void conta_stats_signal(const EstatisticaConta &info);
    void finished_signal();

protected:
    void run() override;

private:
    void _ler_arquivo(const QString &caminho, QMap<int, ContagemAno> &por_ano);
    std::atomic_int _nao_lidos{0};
};
