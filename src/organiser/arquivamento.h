#pragma once
// The filing engines of the organiser: one mbox file is sorted by each
// message's Date into the Year/Month month files of its category and account
// (fixed for a known account's folder, or found per message for a loose
// folder), moved or copied. A move is a proven copy, then one safe rewrite of
// the source: every destination goes through the verified append, and the
// source is rewritten once, refused when it changed since it was indexed.
// Widget-free: the window's event pump and progress come in as functions.
#include "base/resultado.h"
#include "mailstore/hash.h"
#include "mailstore/mbox_tipos.h"
#include "mailstore/transfer_journal.h"
#include "organiser/passada_transferencia.h"
#include "profiles/accounts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <set>

// Counters of one transfer run (or of one category of the automatic run).
struct EstatisticasTransferencia {
    qint64 total = 0;                  // messages examined
    qint64 movidas = 0;                // messages that reached all their destinations in a move
    qint64 copiadas = 0;               // items written in a copy (one per message and destination)
    qint64 sem_data = 0;               // messages of an account left in place for want of a date
    qint64 falha_gravacao = 0;         // items whose write was not proven (kept in the source)
    qint64 falha_atualizar_origem = 0; // moved messages whose source clean-up failed (in both places)
    // Moved messages whose source clean-up failed and whose new copies were then taken
    // out of their month files again: each stands only in the source, once.
    qint64 movimento_desfeito = 0;
    // Messages a move took out of the source without writing them, because every
    // month file they belong to already held an identical copy (an earlier run, or
    // Thunderbird fetching again a message left on the server).
    qint64 ja_arquivadas = 0;
    // Items found already in their own month file; set by every call that read a message.
    std::optional<qint64> ja_no_lugar_certo;

    qint64 ja_no_lugar() const { return ja_no_lugar_certo.value_or(0); }
    bool operator==(const EstatisticasTransferencia &) const = default;
};

// A source the run could not read: never shown as an empty folder.
struct OrigemIlegivel {
    QString caminho;
    QString motivo;
    bool operator==(const OrigemIlegivel &) const = default;
};

// A destination or source the run could not write, with the failing call's own
// reason (a full disk, no permission, a read-back that differed...).
struct FalhaEscritaTransferencia {
    QString caminho;
    QString motivo;
    qint64 mensagens = 0; // what stayed in the source because of it (a source: what stands in both places)
    // A move's source that could not be cleaned up: the messages whose new copies were
    // taken out again (they stand in the source only).
    bool origem = false;
    qint64 desfeitas = 0;
    bool operator==(const FalhaEscritaTransferencia &) const = default;
};

inline const QString MODO_MOVER = QStringLiteral("mover");
inline const QString MODO_COPIAR = QStringLiteral("copiar");
inline const QString CAMPO_FILTRO_DESTINATARIO = QStringLiteral("destinatario");
inline constexpr qint64 SEGUNDOS_48H = 48 * 3600;

// What stays fixed for a whole run, and the records every call adds to.
struct ContextoTransferencia {
    QString caminho_local_folders;
    QString modo = MODO_COPIAR;
    bool manter_48h = false;
    // The run's moment as a wall clock (kept as Qt::UTC, no zone): taken once.
    QDateTime agora;
    // The computer's zone: dated messages are filed by their date there.
    QTimeZone fuso_local = QTimeZone::systemTimeZone();
    QMap<int, QString> mapa_meses; // 1 -> "01 - January" ... 12 -> "12 - December"

    std::set<QString> *arquivos_tocados = nullptr;
    ContagemDestino *contagem_destino = nullptr;
    // Per destination, the messages counted in ja_arquivadas (one per message and destination).
    ContagemDestino *contagem_ja_arquivadas = nullptr;
    QList<OrigemIlegivel> *origens_ilegiveis = nullptr;
    // Every write that failed, with its cause (the counters say only how many).
    QList<FalhaEscritaTransferencia> *falhas_escrita = nullptr;
    // A move journals each source rewrite on a line of its own, pending before the replace:
    // the run's key, the next line's number, the run's categories and accounts, and what
    // those lines already hold (the run's last line journals only the rest).
    QString execucao;
    qint64 *proxima_parte = nullptr;
    const QStringList *origens = nullptr;
    ContagemDestino *contagem_no_diario = nullptr;
    ContagemDestino *ja_arquivadas_no_diario = nullptr;

    mailstore::callback_progresso progresso;
    // Rate-limited pump handed to the mail-store reads, appends and the rewrite.
    mailstore::BombaEventos bomba;
    // One pass over pending events at the engines' fixed points (every 50th
    // message, before each destination and before the rewrite).
    std::function<void()> processar_eventos;

    bool mover() const { return modo == MODO_MOVER; }
};

// The month names keyed by month number, from MESES_DECRESCENTE.
QMap<int, QString> mapa_meses_padrao();
// The current local time as a wall clock (kept as Qt::UTC).
QDateTime agora_relogio_local(const QTimeZone &fuso = QTimeZone::systemTimeZone());

// A Date header value as a local wall clock: a stated zone is converted to
// `fuso`, an unstated one is taken as local; none when it does not parse.
std::optional<QDateTime> data_local_da_mensagem(const QString &valor_date, const QTimeZone &fuso);
// Not after `agora` and at most 48 hours before it, both bounds included.
bool dentro_de_48h(const QDateTime &data_local, const QDateTime &agora);

// SHA-256 of a message as filing leaves it comparable: without its envelope
// ("From ") line, without X-Mozilla-Status, -Status2 and -Keys header lines and
// without trailing line breaks. A filed copy and its source give the same value
// (mailstore::impressao_mensagem_arquivada, which the journal's settlement uses too).
QByteArray impressao_mensagem(QByteArrayView mensagem);

// The journal's text after the destination of already-filed messages.
inline const QString SUFIXO_JA_ARQUIVADAS =
    QStringLiteral(" (removed from the source: an identical copy was already filed)");

// A transfer line's summary and details: the written messages per destination and, as
// destinations of their own, the messages that left the source because an identical copy
// was already filed. None when both are empty or the keys cannot be ordered.
struct LinhaTransferencia {
    QString resumo;
    DetalhesTransferencia detalhes;
};
std::optional<LinhaTransferencia> montar_linha_transferencia(const QString &modo,
                                                             const ContagemDestino &contagem_destino,
                                                             const ContagemDestino &contagem_ja_arquivadas,
                                                             const QStringList &origens);

// The same value for a message handed over in consecutive pieces of any size,
// holding only a few of its bytes at a time (a long run of line breaks at its
// end costs one copy of the digest's state, never its bytes).
class ImpressaoMensagemEmPedacos {
public:
    ImpressaoMensagemEmPedacos();
    void adicionar(QByteArrayView pedaco);
    // Ends the message; the object starts a new one.
    QByteArray resultado();

private:
    enum class Fase { Abertura, Envelope, InicioLinha, RestoLinha, Corpo };
    void _abrir();
    void _consumir(QByteArrayView p);
    void _fechar_inicio_de_linha();
    void _corpo(QByteArrayView p);

    mailstore::HashEvp _h;
    std::optional<mailstore::HashEvp> _antes_das_quebras; // the state before a long final run of CR/LF
    Fase _fase = Fase::Abertura;
    QByteArray _abertura; // the first bytes, until byte-order mark and envelope line are settled
    QByteArray _linha;    // the start of the header line being read (at most 20 bytes)
    bool _pulando = false;
    QByteArray _quebras; // CR and LF bytes that may end the message
};

// Files a folder of a known category and account (every message, or only those
// whose From address, or To/Cc addresses with "destinatario", is in
// `filtro_emails`, lower case). An error (source unreadable after indexing, a
// folder that cannot be made) ends the call: its own counters are not merged,
// the source is not rewritten, written destinations stay tallied.
ResultadoSimples processar_arquivo_mbox(const QString &caminho_origem, const QString &categoria,
                                        const QString &nome_conta, const ContextoTransferencia &ctx,
                                        EstatisticasTransferencia &estatisticas,
                                        const std::optional<QSet<QString>> &filtro_emails = std::nullopt,
                                        const QString &campo_filtro = CAMPO_FILTRO_PADRAO);

// Files a loose folder: each message goes to every own account its headers
// name, mail of no account to "Unidentified"; a message leaves the source in a
// move only once all its destinations hold it.
ResultadoSimples processar_pasta_solta_automatico(const QString &caminho_origem, const QList<ContaReal> &contas_reais,
                                                  const ContextoTransferencia &ctx,
                                                  EstatisticasTransferencia &estatisticas);
