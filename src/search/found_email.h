#pragma once
// The records a search carries through the program: the filters it is given,
// and for every message it finds, the eight-key record plus what is needed to
// rebuild the whole parsed message later.
//
// A found message does not keep its parsed copy, nor its bytes: it keeps where
// they are (file, byte range and a fingerprint of those bytes) and is read
// again when somebody needs it (the viewer, the exports). An unfiltered search
// over a large profile therefore stays small. Reading it again checks the
// fingerprint, so a file rewritten since the search gives an error, never
// another message.
#include "base/resultado.h"
#include "mailstore/raw_message.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

#include <array>
#include <memory>
#include <optional>

// Where the bytes of one found message are: a byte range of an mbox file, or
// (for messages that never lived in a file, e.g. in tests) the bytes themselves.
class OrigemMensagem {
public:
    OrigemMensagem() = default;

    // The range [inicio, inicio + bytes.size()) of `caminho`, whose current bytes are `bytes`.
    static OrigemMensagem do_arquivo(const QString &caminho, qint64 inicio, const QByteArray &bytes);
    // Bytes held in memory.
    static OrigemMensagem em_memoria(const QByteArray &bytes);

    const QString &caminho() const { return _caminho; }
    qint64 inicio() const { return _inicio; }
    qint64 tamanho() const { return _tamanho; }
    bool em_arquivo() const { return !_caminho.isEmpty(); }

    // The message's bytes (starting with its envelope line when it has one).
    // Fails with a text for the user when the file can no longer be read or no
    // longer holds the same bytes at that range.
    Resultado<QByteArray> ler_bytes() const;

    // Whether `bytes` (read by the caller from this range of the file) are still
    // the bytes found here: same size and fingerprint.
    bool confere(QByteArrayView bytes) const;

    // Fingerprint used to recognise the same bytes again.
    static quint64 impressao_de(QByteArrayView bytes);

private:
    QString _caminho;
    qint64 _inicio = 0;
    qint64 _tamanho = 0;
    quint64 _impressao = 0;
    QByteArray _bytes;
};

// The decoded body of a found message (the HTML part when it has one, else the
// plain text part). Not kept in memory for searched messages: it is extracted
// again from the message when asked for. Any thread may ask.
class CorpoEmail {
public:
    CorpoEmail() = default;
    CorpoEmail(const QString &texto) : _texto(texto) {}
    explicit CorpoEmail(std::shared_ptr<const OrigemMensagem> origem) : _origem(std::move(origem)) {}

    // The body text; empty when there is none or the message can no longer be read.
    QString texto() const;
    operator QString() const { return texto(); }

private:
    QString _texto;
    std::shared_ptr<const OrigemMensagem> _origem;
};

// One found message as an eight-key record, the keys in this order.
struct EmailData {
    QString subject;             // decoded "Subject"
    QString from;                // decoded "From"
    QString to;                  // decoded "To"
    QString date;                // format_email_date_with_time of the raw "Date" (raw text when unparsable)
    QString profile;             // the search target through which the file was reached
    QString caminho;             // the mbox file that holds the message
    CorpoEmail body;             // extract_email_body of the message (computed on demand)
    bool has_attachment = false; // mensagem_tem_anexo_real of the message

    static const std::array<const char *, 8> &chaves();
    // The value of one key as a variant (text, or a boolean for has_attachment);
    // an invalid variant for an unknown key.
    QVariant valor(const QString &chave) const;
};

// The unit of every result list: the record and its message.
class FoundEmail {
public:
    FoundEmail() = default;
    FoundEmail(EmailData dados, std::shared_ptr<const OrigemMensagem> origem)
        : email_data(std::move(dados)), _origem(std::move(origem)) {}
    // For messages built in memory (tests, callers without a file).
    static FoundEmail de_bytes(EmailData dados, const QByteArray &bytes);

    EmailData email_data;

    // The whole parsed message, rebuilt from its source. Fails with a text for
    // the user when the message's file changed or vanished since the search.
    Resultado<RawMessage> raw_msg() const;
    const OrigemMensagem *origem() const { return _origem.get(); }

private:
    std::shared_ptr<const OrigemMensagem> _origem;
};

// The filters of one search. The texts are given trimmed by the starters; an
// empty text switches its filter off. The dates are wall-clock date-times: only
// their date and time fields count, whatever their Qt::TimeSpec.
struct SearchFilters {
    QString subject;
    QString from;
    QString to;
    QString body;
    std::optional<QDateTime> date_start;
    std::optional<QDateTime> date_end;

    bool tem_filtro_texto() const;
};

// The filters as the worker applies them: lower-cased texts, split body words.
struct FiltrosPreparados {
    explicit FiltrosPreparados(const SearchFilters &f);

    QString subject;
    QString from;
    QString to;
    QStringList palavras_corpo;
    std::optional<QDateTime> inicio; // wall clock, held as Qt::UTC
    std::optional<QDateTime> fim;
    // The three header texts as bytes when they are ASCII (empty otherwise).
    QByteArray subject_ascii, from_ascii, to_ascii;

    bool tem_datas() const { return inicio.has_value() || fim.has_value(); }
    bool tem_corpo() const { return !palavras_corpo.isEmpty(); }

    // Date filter on the raw "Date" header: a header that is missing or cannot be
    // read passes; the zone is dropped without converting the time; both bounds inclusive.
    bool passa_data(const QString &date_str) const;
    // Subject, then From, then To, each a lower-case substring test on the decoded text.
    bool passa_cabecalhos(const QString &subject_decodificado, const QString &from_decodificado,
                          const QString &to_decodificado) const;
    bool tem_texto_cabecalho() const { return !subject.isEmpty() || !from.isEmpty() || !to.isEmpty(); }
    // The same test on the raw bytes of a message (its envelope line may lead), for
    // the values where it cannot answer otherwise: a value of plain ASCII without an
    // encoded word decodes to itself. False only when passa_cabecalhos would surely
    // be false; true when the value matches or only its decoded text can tell.
    bool pode_passar_cabecalhos(QByteArrayView mensagem) const;
    // Every word in the lower-cased visible text of `corpo`, in order, stopping at the first missing one.
    bool passa_corpo(const QString &corpo) const;
    // passa_corpo on a body text handed out in pieces by `fonte` (which calls its argument once
    // per piece, in order, and stops when it returns false), so that a huge body is never held
    // whole as text. A body that holds something that starts a tag is read again for its
    // visible text (texto_visivel_em_pedacos); none is never given now, but callers keep
    // the whole-text test for it.
    using PedacosDoCorpo = std::function<void(const std::function<bool(const QString &)> &)>;
    std::optional<bool> passa_corpo_em_pedacos(const PedacosDoCorpo &fonte) const;
    // Bytes of a body decoded and tested at a time.
    static constexpr qsizetype PEDACO_CORPO = 4 * 1024 * 1024;
};

// A date-time reduced to its wall-clock fields (held as Qt::UTC), so that values
// of any Qt::TimeSpec compare by what a clock would show.
QDateTime relogio_sem_fuso(const QDateTime &dt);

Q_DECLARE_METATYPE(FoundEmail)
