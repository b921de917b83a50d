#include "mailstore/gmime_util.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>

namespace gmime {

void garantir_inicializado() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

ParserOptions opcoes_lenientes() {
    garantir_inicializado();
    ParserOptions o(g_mime_parser_options_new());
    g_mime_parser_options_set_address_compliance_mode(o.get(), GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_parameter_compliance_mode(o.get(), GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_rfc2047_compliance_mode(o.get(), GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_allow_addresses_without_domain(o.get(), TRUE);
    return o;
}

QString texto_de_bytes(const char* dados, qsizetype tamanho) {
    if (!dados || tamanho <= 0)
        return QStringLiteral("");
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString t = utf8.decode(QByteArrayView(dados, tamanho));
    if (!utf8.hasError())
        return t;
    return QString::fromLatin1(dados, tamanho);
}

QString texto_de_bytes(const QByteArray& dados) { return texto_de_bytes(dados.constData(), dados.size()); }

namespace {

struct Conversor {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    explicit Conversor(const QByteArray& charset) {
        garantir_inicializado();
        cd = g_mime_iconv_open("UTF-8", charset.constData());
    }
    ~Conversor() {
        if (valido())
            g_mime_iconv_close(cd);
    }
    Conversor(const Conversor&) = delete;
    Conversor& operator=(const Conversor&) = delete;
    bool valido() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

} // namespace

bool charset_conhecido(const QByteArray& charset) {
    if (charset.trimmed().isEmpty())
        return true;
    return Conversor(charset.trimmed()).valido();
}

namespace {

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF, no cut
// sequence), as the converter accepts it unchanged.
bool utf8_estrito(const QByteArray& dados) {
    const auto* p = reinterpret_cast<const unsigned char*>(dados.constData());
    const qsizetype n = dados.size();
    qsizetype i = 0;
    auto continuacao = [&](qsizetype k) { return k < n && (p[k] & 0xC0) == 0x80; };
    while (i < n) {
        if (i + 8 <= n) {
            quint64 w;
            std::memcpy(&w, p + i, 8);
            if (!(w & 0x8080808080808080ULL)) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!continuacao(i + 1))
                return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (!continuacao(i + 1) || !continuacao(i + 2) || (c == 0xE0 && p[i + 1] < 0xA0) ||
                (c == 0xED && p[i + 1] > 0x9F))
                return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!continuacao(i + 1) || !continuacao(i + 2) || !continuacao(i + 3) || (c == 0xF0 && p[i + 1] < 0x90) ||
                (c == 0xF4 && p[i + 1] > 0x8F))
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

QString decodificar_charset(const QByteArray& dados, const QByteArray& charset_dado, bool* ok) {
    QByteArray charset = charset_dado.trimmed();
    if (charset.isEmpty())
        charset = "UTF-8";
    // Valid UTF-8 comes out of the converter as it went in: skip the conversion.
    if ((charset.compare("utf-8", Qt::CaseInsensitive) == 0 || charset.compare("utf8", Qt::CaseInsensitive) == 0) &&
        utf8_estrito(dados)) {
        if (ok)
            *ok = true;
        return dados.isEmpty() ? QStringLiteral("") : QString::fromUtf8(dados);
    }
    Conversor conv(charset);
    if (!conv.valido()) {
        if (ok)
            *ok = false;
        return QString();
    }
    if (ok)
        *ok = true;
    if (dados.isEmpty())
        return QStringLiteral("");

    QByteArray saida;
    saida.resize(dados.size() * 4 + 16);
    char* in = const_cast<char*>(dados.constData());
    size_t in_left = size_t(dados.size());
    char* out = saida.data();
    size_t out_left = size_t(saida.size());
    while (in_left > 0) {
        size_t r = iconv(conv.cd, &in, &in_left, &out, &out_left);
        if (r != size_t(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype usado = out - saida.data();
            saida.resize(saida.size() * 2);
            out = saida.data() + usado;
            out_left = size_t(saida.size() - usado);
        } else if (errno == EILSEQ) {
            // Drop the byte that is not valid in this charset and go on.
            ++in;
            --in_left;
        } else {
            // EINVAL: an incomplete sequence at the end is dropped too.
            break;
        }
    }
    // Flush a stateful encoder (ISO-2022-JP and the like).
    for (;;) {
        size_t r = iconv(conv.cd, nullptr, nullptr, &out, &out_left);
        if (r == size_t(-1) && errno == E2BIG) {
            const qsizetype usado = out - saida.data();
            saida.resize(saida.size() * 2);
            out = saida.data() + usado;
            out_left = size_t(saida.size() - usado);
            continue;
        }
        break;
    }
    saida.resize(out - saida.data());
    return QString::fromUtf8(saida);
}

} // namespace gmime
