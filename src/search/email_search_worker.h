#pragma once
// The one search engine: walks profile folders, other folders or single mbox
// files on a thread of its own, cuts each mail file into messages, applies the
// filters and reports every match at once.
#include "base/worker_thread.h"
#include "mailstore/percurso_pastas.h"
#include "search/found_email.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

class EmailSearchWorker : public WorkerThread {
    Q_OBJECT
public:
    // Folder names (lower case) the walk never enters, at any depth.
    static const QSet<QString> &PASTAS_IGNORADAS();
    // File name endings that are never searched (compared in exact case).
    static const QStringList &SUFIXOS_IGNORADOS();

    EmailSearchWorker(const QStringList &target_profiles, const SearchFilters &filters);
    ~EmailSearchWorker() override;

    QStringList target_profiles;
    SearchFilters filters;
    int total_found = 0;
    // Messages and bytes read in this run (for the benchmark and the tests); read them after the run.
    qint64 mensagens_lidas = 0;
    qint64 bytes_lidos = 0;

    // Block size of the file reads; the search always uses the default.
    static constexpr qint64 TAMANHO_BLOCO_PADRAO = 4 * 1024 * 1024;
    // Largest message the search holds to test it; a larger one is skipped with a log line
    // (held whole, a 3 GB message took 3 GB). Tests set a smaller one.
    static constexpr qint64 LIMITE_MENSAGEM_PADRAO = 256ll * 1024 * 1024;
    qint64 limite_mensagem = LIMITE_MENSAGEM_PADRAO;
    // Messages and files that could not be read in this run (each told in the log).
    int nao_lidos = 0;

    // Cuts one mbox file into its messages, in file order, with the mail store's
    // one boundary rule, reading it in blocks of `tamanho_bloco` bytes. Calls
    // `peca(inicio, bytes)` once per message; a message made only of white space
    // is not handed out. Stops early when the callback returns false or the cancel
    // flag is set (tested before each block and before each piece). Fails with the
    // reason when the file cannot be opened or read; the pieces handed out before
    // stay handed out.
    using CallbackPeca = std::function<bool(qint64 inicio, const QByteArray &bytes)>;
    // A message above `limite_mensagem` is not handed out: it is told in the log and counted.
    ResultadoSimples _iter_mensagens_mbox(const QString &caminho_arquivo, const CallbackPeca &peca,
                                          qint64 tamanho_bloco = TAMANHO_BLOCO_PADRAO);

Q_SIGNALS:
    void email_found_signal(const FoundEmail &encontrado);
    void finished_signal(int total_found);
    void log_signal(const QString &texto);

protected:
    void run() override;
    // Starts one helper thread of the batch evaluation; may throw std::system_error
    // when the system has no thread to give (tests fail it on purpose).
    virtual std::thread _iniciar_ajudante(std::function<void()> trabalho);

private:
    struct PecaLote {
        qint64 inicio;
        QByteArray bytes;
    };
    static constexpr qsizetype LOTE_MAX_MENSAGENS = 256;
    static constexpr qint64 LOTE_MAX_BYTES = 8 * 1024 * 1024;

    void _executar();
    void _percorrer_raiz(const QString &raiz, const QString &profile, mailstore::VisitasPorIdentidade &visitas);
    void _processar_arquivo_busca(const QString &mbox_path, const QString &profile);
    // Tests one message (any thread); the record when it matches.
    std::optional<FoundEmail> _avaliar_mensagem(const QString &mbox_path, const QString &profile, qint64 inicio,
                                                const QByteArray &bytes) const;
    // A batch under test: helper threads test its pieces while the next batch is read.
    struct LoteEmVoo;
    // Starts the helpers of a batch (none when no thread can be had).
    void _iniciar_lote(LoteEmVoo &lote, const QString &mbox_path, const QString &profile);
    // Tests what the helpers left, waits for them and reports the matches in order;
    // false when the file must end here (a stop, an error in one of its messages).
    bool _concluir_lote(LoteEmVoo &lote, const QString &mbox_path, const QString &profile);
    void _trabalhar(LoteEmVoo &lote, const QString &mbox_path, const QString &profile) const;

    FiltrosPreparados _preparados;
    bool _falhou_mensagem = false; // a message of the file being read could not be tested

protected:
    // Threads that parse and test a batch, this one included (1 to 4).
    int _threads_avaliacao = 1;
};
