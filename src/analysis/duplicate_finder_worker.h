#pragma once
// The duplicate search: reads the header of every message under its targets,
// files each under a signature (its Message-ID, else a digest of sender, subject
// and date) and, after the whole scan, reports every signature two or more
// messages share. Each message carries its file, its number in that file and
// the file's state when it was read, which is all the removal needs. Reads only.
// During the scan a message costs a fixed-size digest of its key and where it
// lies; only the messages that end in a group are read again for their texts.
#include "base/worker_thread.h"
#include "platform/file_identity.h"
#include "platform/file_ops.h"

#include <QByteArrayView>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

// The key of one message: "mid::<message-id>" or "heur::<sha-1 hex>"; none for a
// message with neither Message-ID nor any of From, Subject and Date.
using AssinaturaDuplicata = QString;

// One message of a group.
struct ItemDuplicata {
    QString caminho;      // the mbox file
    qsizetype indice = 0; // its number in that file
    QString subject;      // decoded, "(no subject)" when empty
    QString from;         // decoded
    QString date_str;     // as stored, "" when absent
    QString date_fmt;
    QString pasta_legivel;
    platform::EstadoArquivo estado; // the file as it was read: the removal refuses it once changed
    std::optional<platform::IdentidadeArquivo> identidade; // its device and inode as read
};

struct GrupoDuplicatas {
    int grupo = 0;
    QList<ItemDuplicata> itens; // two or more, earliest date first
};
Q_DECLARE_METATYPE(GrupoDuplicatas)

// The signature of one message from its header values (Part of the key rules:
// Message-ID stripped and lower-cased; otherwise From lower-cased with its blanks,
// Subject stripped and lower-cased, Date stripped). `from` and `subject` are decoded.
std::optional<AssinaturaDuplicata> assinatura_duplicata(const QString &message_id, const QString &from,
                                                        const QString &subject, const QString &date);

class DuplicateFinderWorker : public WorkerThread {
    Q_OBJECT
public:
    explicit DuplicateFinderWorker(QStringList target_profiles, QObject *parent = nullptr);

    const QStringList target_profiles;
    // Monotonic seconds for the progress throttle (a test may replace it before start).
    std::function<double()> relogio;
    // Files and folders that could not be read in this run (valid after finished_signal).
    int nao_lidos() const { return _nao_lidos.load(); }
    // Message headers read in this run.
    qint64 mensagens_lidas() const { return _mensagens_lidas.load(); }

    bool _parece_mbox(const QString &caminho) const;
    static QString _pasta_legivel(const QString &mbox_path, const QString &profile);
    static double _timestamp_ordenacao(const QString &date_str);
    // _timestamp_ordenacao and format_email_date_with_time of one Date text, the usual
    // form read without the full parser.
    static std::pair<double, QString> _ordem_e_texto_da_data(const QString &date_str);
    void _avisar(const QString &texto, bool forcar = false);

Q_SIGNALS:
    void log_signal(const QString &texto);
    void duplicate_group_signal(const GrupoDuplicatas &grupo);
    void progress_signal(const QString &texto);
    void finished_signal(int total_grupos, int total_copias_extra);

protected:
    void run() override;

private:
    struct ArquivoLido {
        QString caminho;
        QString perfil;
        platform::EstadoArquivo estado;
        std::optional<platform::IdentidadeArquivo> identidade;
    };
    struct Assinaturas;

    // The whole search; returns the groups and the extra copies found.
    std::pair<int, int> _executar();
    void _processar_arquivo(const QString &mbox_path, const QString &profile, Assinaturas &assinaturas);
    // The grouping: the texts of the messages that share a key, read again from their files; returns the
    // groups and the extra copies.
    std::pair<int, int> _agrupar(Assinaturas &assinaturas);
    void _falha_leitura(const QString &nome, const QString &motivo);

    QList<ArquivoLido> _arquivos;
    double _ultimo_aviso = 0.0;
    std::atomic_int _nao_lidos{0};
    std::atomic<qint64> _mensagens_lidas{0};
};
