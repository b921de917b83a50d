/*
 * Checks in a worker thread whether a newer version is published. The manifest comes from a local
 * file or over HTTP, is parsed as a JSON object, and is emitted in a signal only if its version is
 * higher than VERSAO_ATUAL; a failure on the way ends the run without a signal. Two further
 * functions turn such a manifest into the notice text and the page to open.
 */
#include "app/atualizacao.h"

#include "app/http_get.h"
#include "platform/leitura_texto.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUrl>

namespace {

// Splits into numbers at the dots: "1.10.2" gives 1, 10, 2. A piece that is not a plain number, or
// is too large, counts as 0, so "2.3b" gives 2, 0.
QList<long long> _partes(const QString &versao) {
    QList<long long> r;
    const QStringList pecas = versao.trimmed().split(QLatin1Char('.'));
    for (const QString &peca : pecas) {
        bool ok = false;
        const long long n = peca.trimmed().toLongLong(&ok, 10);
        r << (ok ? n : 0);
    }
    return r;
}

QString texto_de(const QVariant &v) {
    if (!v.isValid() || v.isNull())
        return QString();
    return v.toString();
}

} // namespace

// True when a is newer than b; the ranges are passed in reverse to turn "less than" into "greater
// than". Numbers are compared, not text, so "1.10" beats "1.9". With an equal start the longer one
// wins: "1.2.0" is newer than "1.2".
bool _comparar_versoes(const QString &a, const QString &b) {
    const QList<long long> pa = _partes(a);
    const QList<long long> pb = _partes(b);
    return std::lexicographical_compare(pb.begin(), pb.end(), pa.begin(), pa.end());
}

QString versao_do_manifesto(const ManifestoVersao &dados) {
    return texto_de(dados.value(QStringLiteral("versao")));
}

std::optional<ManifestoVersao> ler_manifesto(const QByteArray &corpo) {
    if (corpo.size() > platform::LIMITE_MANIFESTO)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end of the data an error, instead of being held
    // back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8.decode(corpo);
    if (utf8.hasError())
        return std::nullopt;
    QJsonParseError erro{};
    const QJsonDocument doc = QJsonDocument::fromJson(texto.toUtf8(), &erro);
    if (erro.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object().toVariantMap();
}

QString texto_aviso_atualizacao(const ManifestoVersao &dados) {
    // The question mark stands in only when the key is absent; a null value gives an empty
    // version.
    const QString versao = dados.contains(QStringLiteral("versao")) ? versao_do_manifesto(dados) : QStringLiteral("?");
    // The English notes are preferred, with the general ones used when they are missing or empty.
    QString notas = texto_de(dados.value(QStringLiteral("notas_en")));
    if (notas.isEmpty())
        notas = texto_de(dados.value(QStringLiteral("notas")));
    notas = notas.trimmed();
    QString texto = QStringLiteral("A new version of TivoreTool is available: ") + versao +
                    QStringLiteral("\n(you are using ") + VERSAO_ATUAL + QStringLiteral(")");
    if (!notas.isEmpty())
        texto += QStringLiteral("\n\nWhat's new in this version:\n") + notas;
    return texto;
}

QString pagina_download(const ManifestoVersao &dados) {
    QString pagina = texto_de(dados.value(QStringLiteral("url_download_en")));
    if (pagina.isEmpty())
        pagina = texto_de(dados.value(QStringLiteral("url_download")));
    // Only a secure web address from the network is handed to the browser.
    const QUrl url(pagina.trimmed(), QUrl::StrictMode);
    // Any other scheme, an invalid address or one without a host falls back to
    // URL_DOWNLOAD_PADRAO, so the caller always has a page to open.
    if (!pagina.isEmpty() && url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty())
        return url.toString();
    return URL_DOWNLOAD_PADRAO;
}

VerificadorAtualizacao::VerificadorAtualizacao(QString url, int timeout_ms)
    : _url(std::move(url)), _timeout_ms(timeout_ms) {}

void VerificadorAtualizacao::run() {
    try {
        if (_url.trimmed().isEmpty() || is_cancelled())
            return;
        const QUrl url(_url);
        QByteArray corpo;
        if (url.isLocalFile()) {
            // A manifest on disk is read as any settings file: a pipe or a device never holds the check.
            const platform::LeituraTexto lido =
                platform::ler_arquivo_texto(url.toLocalFile(), platform::LIMITE_MANIFESTO);
            if (!lido || lido.ausente)
                return;
            corpo = lido.bytes;
        } else {
            const RespostaHttp resposta = http_get(url, _timeout_ms, &_is_cancelled);
            if (!resposta.ok)
                return;
            corpo = resposta.corpo;
        }
        // Asked again because reading or downloading may have taken a while, and a cancelled check
        // should not announce anything.
        if (is_cancelled())
            return;
        const std::optional<ManifestoVersao> dados = ler_manifesto(corpo);
        if (!dados)
            return;
        const QString versao = versao_do_manifesto(*dados);
        // An equal or older version emits nothing. The signal carries the whole manifest, which
        // the notice and download functions need.
        if (!versao.isEmpty() && _comparar_versoes(versao, VERSAO_ATUAL))
            Q_EMIT atualizacao_disponivel(*dados);
    } catch (...) {
        // The check is background work the user did not ask for: it fails silently.
    }
}
