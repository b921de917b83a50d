#pragma once
// Writes found messages as real mail into a new mbox folder directly in the
// "Local Folders" of each message's own profile (one file per profile, or with
// tornar_visiveis numbered "_parte" files above LIMITE_BYTES_POR_PARTE). It
// creates no ".sbd" folder and no ".msf" index: Thunderbird builds the index
// the first time the folder is opened.
//
// A folder of that name that already exists (its file, or the "_parte" files of
// an earlier split run) receives only the messages it does not already hold byte
// for byte: a second run, or a run again after a kill, never doubles a message.
// Its messages are read once, streamed, and compared by SHA-256; a folder that
// cannot be read is not written to.
//
// Every part is appended in pieces, forced to disk, checked by size and read
// back (SHA-256 of what was meant against what is on disk); a part that fails
// is cut back to the size the file had before it. A new folder is built under a
// hidden name and renamed into place once proven (never over another file); on
// failure it is removed. Before each part the mail store's in-use probe is
// asked about its file: a file Thunderbird holds is not written.
//
// A profile's messages that surely fit one file are read once, consecutive
// messages of a source file in one large read, each appended as it is prepared (one that can't be read is left out and
// counted); only a group that may exceed the part limit is prepared whole first and measured.
#include "base/worker_thread.h"
#include "search/found_email.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct ResultadoVisibilidade;

// The name the profile lock gives this operation (the Missing? export runs it too).
inline const QString OPERACAO_EXPORTAR_PASTA_LOCAL = QStringLiteral("export into Local Folders");

// "\n\nWhy:\n• PATH: cause" of the first causes of a run's failures, for its summary; empty for none.
QString texto_causas_exportacao(const QStringList &causas);

// What already stands in `local_folders` under an export's folder name: the file of
// that name and the numbered "_parteN" files of a split run, and how many messages
// they hold, for the question before the export.
struct PastaJaExistente {
    QStringList arquivos; // empty: the folder is new
    qint64 mensagens = 0; // -1 when they could not be read (`erro` says why)
    QString erro;
};
PastaJaExistente pasta_ja_existente(const QString &local_folders, const QString &nome);

// The Local Folders that the list's messages go to, each once, in the order first met.
QStringList local_folders_de_destino(const QList<FoundEmail> &lista);

// The end box's sentence of a run that wrote `gravados` messages into `arquivos`: how
// many of them were new folders and how many existed before (`ja_existiam`), and how
// many messages were not written again because the folder already held them.
QString texto_gravados_pasta_local(int gravados, const QStringList &arquivos, const QStringList &ja_existiam,
                                   int ja_presentes);
// The sentence of a run that found every message already in its folder.
QString texto_todos_ja_na_pasta(int ja_presentes);

class ExportarParaPastaLocalWorker : public WorkerThread {
    Q_OBJECT
public:
    static constexpr qint64 LIMITE_BYTES_POR_PARTE = 3000000000LL;
    // Bytes of small blocks gathered for one write to the destination.
    static constexpr qsizetype ESCRITA_AGRUPADA = 4 * 1024 * 1024;

    ExportarParaPastaLocalWorker(QList<FoundEmail> lista_emails, QString nome_subpasta, bool tornar_visiveis = false,
                                 QObject *parent = nullptr);

    const QList<FoundEmail> lista_emails;
    const QString nome_subpasta;
    const bool tornar_visiveis;

    using ParMarcas = QPair<std::optional<QString>, std::optional<QString>>;
    int ocultos_corrigidos = 0;
    // Each pair of status values found, with its count, in the order first met.
    QList<QPair<ParMarcas, int>> marcas_encontradas;

    // The mbox block of one message: envelope line, the message with every
    // "From " line quoted, a final line feed. Counts the flags when tornar_visiveis.
    QByteArray _construir_bloco_mbox(const RawMessage &raw_msg);
    // The block with a given envelope line, without touching the counters.
    QByteArray construir_bloco(const RawMessage &raw_msg, const QByteArray &linha_envelope) const;

    // Verified append of the blocks to the file (see the class comment).
    bool _anexar_lote(const QString &caminho_destino, const QList<QByteArray> &blocos, QString *erro = nullptr);
    // The same with blocks produced one at a time, so that a part never has to be held whole.
    // `crescimento_maximo`: the most the append can add, when known (the intent record keeps it).
    bool anexar_lote_gerado(const QString &caminho_destino, int quantidade,
                            const std::function<Resultado<QByteArray>(int)> &bloco, QString *erro = nullptr,
                            qint64 crescimento_maximo = -1);
    // After the run: "PATH: cause" of every part that could not be written.
    const QStringList &causas_falha() const { return _causas; }
    // After the run: messages not written because their folder already held them byte for
    // byte (neither written nor failed), and the folder files of the name that were there
    // before the run, in the order of the groups.
    int ja_presentes() const { return _ja_presentes; }
    const QStringList &pastas_que_ja_existiam() const { return _ja_existiam; }

    // Greedy split of the blocks (by their sizes) into parts of at most
    // LIMITE_BYTES_POR_PARTE; a larger block gets a part of its own. Block indexes per part.
    // `ja_no_primeiro`: bytes the first part already holds (an existing part file that the
    // blocks follow on); a block that does not fit beside them starts the next part, and the
    // first part then stays empty.
    static QList<QList<int>> _dividir_em_partes(const QList<qint64> &tamanhos_blocos,
                                                qint64 limite = LIMITE_BYTES_POR_PARTE, qint64 ja_no_primeiro = 0);

    // "From - Tue Dec 15 06:41:48 2026" for the given local time.
    static QByteArray linha_envelope(const QDateTime &quando);
    // Puts ">" before every line that begins with "From ".
    static QByteArray citar_linhas_from(const QByteArray &bytes);

    // Why a name cannot be the new folder's file name; empty when it can.
    static QString erro_nome_subpasta(const QString &nome);

    // Tests: how many bytes of prepared blocks a group keeps in memory; blocks
    // beyond it are built again from their message when they are written.
    static void set_limite_memoria_para_testes(qint64 bytes);
    // Tests: the part limit in place of LIMITE_BYTES_POR_PARTE.
    static void set_limite_parte_para_testes(qint64 bytes);
    // Tests: how many bytes of blocks are gathered for one write, in place of ESCRITA_AGRUPADA.
    static void set_escrita_agrupada_para_testes(qsizetype bytes);

Q_SIGNALS:
    void progress_signal(int processados, int total);
    void log_signal(const QString &texto);
    void finished_signal(int gravados, int falhas, const QStringList &arquivos);

protected:
    void run() override;

private:
    struct Grupo {
        QString pasta;
        QList<int> indices;
    };
    // What a group's folder already holds under the export's name.
    struct ConteudoExistente {
        QStringList arquivos;
        QHash<QByteArray, int> resumos; // digest of each message as the export writes it, and its count
        qint64 mensagens = 0;
        int ultima_parte = 0; // number of the last "_parteN" file, 0 for none
        qint64 tamanho_ultima_parte = 0;
    };
    // Reads every message of the folder files of the name in `pasta` (none: a new folder).
    // Fails when one cannot be read, that file in `ilegivel`.
    Resultado<ConteudoExistente> _ler_existente(const QString &pasta, QString *ilegivel) const;
    void executar();
    // The block, and when tornar_visiveis what the status headers held.
    QByteArray _montar_bloco(const RawMessage &raw_msg, const QByteArray &envelope,
                             ResultadoVisibilidade *visibilidade) const;
    // The block of one message, checked to start a message (throws when it doesn't); any thread.
    QByteArray _preparar_bloco(const RawMessage &raw_msg, const QByteArray &envelope,
                               ResultadoVisibilidade *visibilidade) const;
    // Counts what the status headers held (tornar_visiveis), on the worker's thread.
    void _contar_marcas(const ResultadoVisibilidade &v);
    // Batches large enough that starting their helper threads costs little beside the work.
    static constexpr int LOTE_MAX_MENSAGENS = 2048;
    static constexpr qint64 LOTE_MAX_BYTES = 16 * 1024 * 1024;
    // One read of a batch's source spans at most this (a larger message is read alone), and
    // takes in a gap of at most SALTO_MAX_LEITURA between two messages rather than seek.
    static constexpr qint64 LEITURA_MAX_BYTES = 16 * 1024 * 1024;
    static constexpr qint64 SALTO_MAX_LEITURA = 65536;
    // The log lines of a part that could not be written, with the write's reason when it has one.
    void _registrar_falha_escrita(const QString &caminho, const QString &causa);
    // The log line of messages that `caminho` (or its name's other parts) already held.
    void _registrar_ja_presentes(const QString &caminho, int quantos);
    // A group that fits one file: each message read once and appended as it is prepared; one
    // whose digest is still counted in `restantes` (the folder holds it) is left out.
    void _gravar_grupo_direto(const Grupo &grupo, int &processados, int total, QHash<QByteArray, int> &restantes);
    // Where one part is written: `escrita` is the file itself when it exists, else a new hidden
    // file beside it (".<name>.<hex>.tivore_tmp"). False (with its log line) when it can't be
    // created, can't be written or another program holds it.
    bool _abrir_arquivo_parte(const QString &caminho, QString &escrita);
    // A proven hidden file takes its name (never over another file); on failure it goes.
    bool _por_no_lugar(const QString &escrita, const QString &caminho, QString *erro);
    int _gravados = 0;
    int _falhas = 0;
    QStringList _arquivos;
    QStringList _causas;
    int _ja_presentes = 0;
    QStringList _ja_existiam;
};
