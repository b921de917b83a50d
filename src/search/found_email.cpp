#include "search/found_email.h"

#include "mailstore/corpo_e_anexos.h"
#include "mailstore/dates.h"
#include "mailstore/mboxrd.h"
#include "mailstore/texto_visivel.h"
#include "platform/file_ops.h"

#include <QFile>
#include <QHashFunctions>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {
// Fixed seed: fingerprints are compared within one run of the program only.
constexpr size_t SEMENTE_IMPRESSAO = 0x7f4a7c15u;
// The fingerprint covers a message in pieces of this size, so that a message read
// again is fingerprinted piece by piece as it arrives, while its bytes are in the cache.
constexpr qint64 PEDACO_IMPRESSAO = 1048576;

size_t impressao_do_pedaco(size_t anterior, const char *dados, qint64 n) {
    return qHashBits(dados, size_t(n), anterior ^ SEMENTE_IMPRESSAO);
}

QString erro_releitura(const QString &caminho) {
    return QStringLiteral("This email could not be read again from its mail file:\n%1\n\n"
                          "The file changed or was removed after the search. Run the search again.")
        .arg(caminho);
}
} // namespace

// --- OrigemMensagem --------------------------------------------------------

quint64 OrigemMensagem::impressao_de(QByteArrayView bytes) {
    size_t h = SEMENTE_IMPRESSAO;
    for (qint64 i = 0; i < bytes.size(); i += PEDACO_IMPRESSAO)
        h = impressao_do_pedaco(h, bytes.constData() + i, std::min<qint64>(PEDACO_IMPRESSAO, bytes.size() - i));
    return quint64(h) ^ quint64(bytes.size());
}

OrigemMensagem OrigemMensagem::do_arquivo(const QString &caminho, qint64 inicio, const QByteArray &bytes) {
    OrigemMensagem o;
    o._caminho = caminho;
    o._inicio = inicio;
    o._tamanho = bytes.size();
    o._impressao = impressao_de(bytes);
    return o;
}

bool OrigemMensagem::confere(QByteArrayView bytes) const {
    return bytes.size() == _tamanho && impressao_de(bytes) == _impressao;
}

OrigemMensagem OrigemMensagem::em_memoria(const QByteArray &bytes) {
    OrigemMensagem o;
    o._tamanho = bytes.size();
    o._bytes = bytes;
    o._impressao = impressao_de(bytes);
    return o;
}

Resultado<QByteArray> OrigemMensagem::ler_bytes() const {
    if (!em_arquivo())
        return Resultado<QByteArray>::sucesso(_bytes);
    QFile f(_caminho);
    if (!platform::abrir_arquivo_regular(f, QIODevice::Unbuffered, nullptr))
        return Resultado<QByteArray>::falha(erro_releitura(_caminho));
    if (f.size() < _inicio + _tamanho || !f.seek(_inicio))
        return Resultado<QByteArray>::falha(erro_releitura(_caminho));
    QByteArray bytes(qsizetype(_tamanho), Qt::Uninitialized);
    size_t h = SEMENTE_IMPRESSAO;
    for (qint64 i = 0; i < _tamanho; i += PEDACO_IMPRESSAO) {
        const qint64 pedaco = std::min<qint64>(PEDACO_IMPRESSAO, _tamanho - i);
        for (qint64 lidos = 0; lidos < pedaco;) {
            const qint64 n = platform::ler(f, bytes.data() + i + lidos, pedaco - lidos);
            if (n <= 0)
                return Resultado<QByteArray>::falha(erro_releitura(_caminho));
            lidos += n;
        }
        h = impressao_do_pedaco(h, bytes.constData() + i, pedaco);
    }
    if ((quint64(h) ^ quint64(_tamanho)) != _impressao)
        return Resultado<QByteArray>::falha(erro_releitura(_caminho));
    return Resultado<QByteArray>::sucesso(bytes);
}

// --- CorpoEmail ------------------------------------------------------------

QString CorpoEmail::texto() const {
    if (!_origem)
        return _texto;
    Resultado<QByteArray> bytes = _origem->ler_bytes();
    if (!bytes)
        return QString();
    return extract_email_body(mailstore::mensagem_sem_citacao_mboxrd(RawMessage(bytes.valor)));
}

// --- EmailData -------------------------------------------------------------

const std::array<const char *, 8> &EmailData::chaves() {
    static const std::array<const char *, 8> k{"subject", "from",    "to",   "date",
                                               "profile", "caminho", "body", "has_attachment"};
    return k;
}

QVariant EmailData::valor(const QString &chave) const {
    if (chave == QLatin1String("subject"))
        return subject;
    if (chave == QLatin1String("from"))
        return from;
    if (chave == QLatin1String("to"))
        return to;
    if (chave == QLatin1String("date"))
        return date;
    if (chave == QLatin1String("profile"))
        return profile;
    if (chave == QLatin1String("caminho"))
        return caminho;
    if (chave == QLatin1String("body"))
        return body.texto();
    if (chave == QLatin1String("has_attachment"))
        return has_attachment;
    return QVariant();
}

// --- FoundEmail ------------------------------------------------------------

FoundEmail FoundEmail::de_bytes(EmailData dados, const QByteArray &bytes) {
    auto origem = std::make_shared<const OrigemMensagem>(OrigemMensagem::em_memoria(bytes));
    if (dados.body.texto().isEmpty())
        dados.body = CorpoEmail(origem);
    return FoundEmail(std::move(dados), origem);
}

Resultado<RawMessage> FoundEmail::raw_msg() const {
    if (!_origem)
        return Resultado<RawMessage>::falha(QStringLiteral("This email has no stored message."));
    Resultado<QByteArray> bytes = _origem->ler_bytes();
    if (!bytes)
        return Resultado<RawMessage>::falha(bytes.erro);
    return Resultado<RawMessage>::sucesso(RawMessage(bytes.valor));
}

// --- SearchFilters ---------------------------------------------------------

bool SearchFilters::tem_filtro_texto() const {
    return !subject.trimmed().isEmpty() || !from.trimmed().isEmpty() || !to.trimmed().isEmpty() ||
           !body.trimmed().isEmpty();
}

QDateTime relogio_sem_fuso(const QDateTime &dt) {
    return QDateTime(dt.date(), dt.time(), Qt::UTC);
}

FiltrosPreparados::FiltrosPreparados(const SearchFilters &f)
    : subject(f.subject.trimmed().toLower()), from(f.from.trimmed().toLower()), to(f.to.trimmed().toLower()) {
    const QString corpo = f.body.trimmed().toLower();
    if (!corpo.isEmpty()) {
        static const QRegularExpression espacos(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
        palavras_corpo = corpo.split(espacos, Qt::SkipEmptyParts);
    }
    // Only the clock fields count: a local midnight that falls into a daylight-saving
    // gap is an invalid QDateTime, yet its day and time are what the user chose.
    auto relogio = [](const std::optional<QDateTime> &dt) -> std::optional<QDateTime> {
        if (!dt || !dt->date().isValid() || !dt->time().isValid())
            return std::nullopt;
        return relogio_sem_fuso(*dt);
    };
    inicio = relogio(f.date_start);
    fim = relogio(f.date_end);
    auto ascii = [](const QString &t) {
        for (QChar c : t)
            if (c.unicode() >= 0x80)
                return QByteArray();
        return t.toLatin1();
    };
    subject_ascii = ascii(subject);
    from_ascii = ascii(from);
    to_ascii = ascii(to);
}

namespace {

// One header filter on the raw value (null view: no such field). Returns false when
// the decoded, lower-cased value surely lacks `agulha`. The value as the decoded
// test sees it is the raw one with its line breaks and leading blanks dropped;
// when that is ASCII without "=?" no decoding changes it, and the answer is exact.
bool pode_conter(QByteArrayView bruto, const QString &agulha, const QByteArray &agulha_ascii) {
    if (agulha.isEmpty())
        return true;
    thread_local QByteArray valor;
    valor.resize(0);
    valor.reserve(bruto.size());
    bool inicio = true;
    for (const char c : bruto) {
        if (c == '\r' || c == '\n')
            continue;
        if (static_cast<unsigned char>(c) >= 0x80)
            return true; // UTF-8, Latin-1: only the decoded text can tell
        if (inicio && (c == ' ' || c == '\t'))
            continue;
        inicio = false;
        valor.append(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c);
    }
    if (valor.contains("=?"))
        return true; // encoded words (B or Q, any charset, one or several)
    // A plain ASCII value can never hold a needle that is not ASCII.
    return !agulha_ascii.isEmpty() && valor.contains(agulha_ascii);
}

} // namespace

bool FiltrosPreparados::pode_passar_cabecalhos(QByteArrayView mensagem) const {
    if (!tem_texto_cabecalho())
        return true;
    static const QLatin1StringView NOMES[3] = {QLatin1StringView("Subject"), QLatin1StringView("From"),
                                               QLatin1StringView("To")};
    QByteArrayView valores[3];
    RawMessage::campos_brutos(mensagem, NOMES, valores, 3);
    return pode_conter(valores[0], subject, subject_ascii) && pode_conter(valores[1], from, from_ascii) &&
           pode_conter(valores[2], to, to_ascii);
}

bool FiltrosPreparados::passa_data(const QString &date_str) const {
    if (!tem_datas())
        return true;
    const std::optional<DataEmail> data = analisar_data_rfc2822(date_str);
    if (!data || !data->data.isValid() || !data->hora.isValid())
        return true;
    const QDateTime msg = data->sem_fuso();
    if (inicio && msg < *inicio)
        return false;
    if (fim && msg > *fim)
        return false;
    return true;
}

bool FiltrosPreparados::passa_cabecalhos(const QString &s, const QString &f, const QString &t) const {
    if (!subject.isEmpty() && !s.toLower().contains(subject))
        return false;
    if (!from.isEmpty() && !f.toLower().contains(from))
        return false;
    if (!to.isEmpty() && !t.toLower().contains(to))
        return false;
    return true;
}

namespace {

// toLower, with the common case of a text all in ASCII done without the Unicode tables;
// in place when the text is not shared.
QString minusculas(QString t) {
    const char16_t *p = reinterpret_cast<const char16_t *>(t.constData());
    const qsizetype n = t.size();
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] >= 0x80)
            return std::move(t).toLower();
    qsizetype i = 0;
    while (i < n && !(p[i] >= 'A' && p[i] <= 'Z'))
        ++i;
    if (i == n)
        return t;
    char16_t *q = reinterpret_cast<char16_t *>(t.data());
    for (; i < n; ++i)
        if (q[i] >= 'A' && q[i] <= 'Z')
            q[i] = char16_t(q[i] + ('a' - 'A'));
    return t;
}

} // namespace

bool FiltrosPreparados::passa_corpo(const QString &corpo) const {
    if (palavras_corpo.isEmpty())
        return true;
    const QString visivel = minusculas(texto_visivel_do_corpo(corpo));
    for (const QString &palavra : palavras_corpo)
        if (!visivel.contains(palavra))
            return false;
    return true;
}

namespace {
// Whether "<" followed by a letter, "!" or "/" (what makes texto_visivel_do_corpo look for tags)
// starts in `t`, or at the character before it.
bool tem_inicio_de_tag(QChar antes, const QString &t) {
    auto inicia = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '!' || u == '/';
    };
    if (antes == u'<' && !t.isEmpty() && inicia(t.front()))
        return true;
    for (qsizetype i = t.indexOf(u'<'); i >= 0 && i + 1 < t.size(); i = t.indexOf(u'<', i + 1))
        if (inicia(t[i + 1]))
            return true;
    return false;
}
} // namespace

std::optional<bool> FiltrosPreparados::passa_corpo_em_pedacos(const PedacosDoCorpo &fonte) const {
    if (palavras_corpo.isEmpty())
        return true;
    // Lower-casing works character by character, so the pieces lower-cased one by one are the
    // whole text lower-cased; a word may straddle two pieces: the end of the one before is kept.
    qsizetype maior = 0;
    for (const QString &palavra : palavras_corpo)
        maior = std::max(maior, palavra.size());
    std::vector<bool> achada;
    QString cauda;
    auto recomecar = [&] {
        achada.assign(size_t(palavras_corpo.size()), false);
        cauda.clear();
    };
    auto testar = [&](const QString &t) {
        const QString janela = cauda + minusculas(t);
        for (qsizetype k = 0; k < palavras_corpo.size(); ++k)
            if (!achada[size_t(k)] && janela.contains(palavras_corpo[k]))
                achada[size_t(k)] = true;
        cauda = janela.right(maior - 1);
    };
    recomecar();
    // A tag in the first piece (the usual HTML body) starts the visible-text reading there and
    // then, without reading that piece again; a later one needs the text read again from the start.
    LeituraTextoVisivel leitura(testar);
    QChar ultimo;
    bool tag = false, visivel = false, primeiro = true;
    fonte([&](const QString &t) {
        if (t.isEmpty())
            return true;
        if (visivel) {
            leitura.ler(t);
            return true;
        }
        if (tem_inicio_de_tag(ultimo, t)) {
            tag = true;
            if (!primeiro)
                return false;
            visivel = true;
            recomecar();
            leitura.ler(t);
            return true;
        }
        primeiro = false;
        ultimo = t.back();
        testar(t);
        return true;
    });
    if (tag && !(visivel && leitura.acabar()))
        texto_visivel_em_pedacos(fonte, recomecar, testar);
    return std::all_of(achada.begin(), achada.end(), [](bool a) { return a; });
}
