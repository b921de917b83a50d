#include "mailstore/gmime_util.h"

#include <QStringDecoder>

#include <algorithm>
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

namespace {
bool utf8_estrito(QByteArrayView dados);
} // namespace

QString texto_de_bytes(const char *dados, qsizetype tamanho) {
    if (!dados || tamanho <= 0)
        return QStringLiteral("");
    // Validity is decided by the strict check, not by a decoder's error state, which
    // not every decoder mode keeps: raw 8-bit header bytes must come out as Latin-1.
    if (utf8_estrito(QByteArrayView(dados, tamanho)))
        return QString::fromUtf8(dados, tamanho);
    return QString::fromLatin1(dados, tamanho);
}

QString texto_de_bytes(const QByteArray &dados) {
    return texto_de_bytes(dados.constData(), dados.size());
}

namespace {

struct Conversor {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    explicit Conversor(const QByteArray &charset) {
        garantir_inicializado();
        cd = g_mime_iconv_open("UTF-8", charset.constData());
    }
    ~Conversor() {
        if (valido())
            g_mime_iconv_close(cd);
    }
    Conversor(const Conversor &) = delete;
    Conversor &operator=(const Conversor &) = delete;
    bool valido() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

} // namespace

bool charset_conhecido(const QByteArray &charset) {
    if (charset.trimmed().isEmpty())
        return true;
    return Conversor(charset.trimmed()).valido();
}

namespace {

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF, no cut
// sequence), as the converter accepts it unchanged.
bool utf8_estrito(QByteArrayView dados) {
    const auto *p = reinterpret_cast<const unsigned char *>(dados.data());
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

// Valid UTF-8 as text. The decoder drops a byte-order mark that opens its input: only the
// first piece of a text may lose one, a later piece keeps its leading marks as characters.
QString texto_utf8_do_pedaco(QByteArrayView v, bool primeiro) {
    if (primeiro)
        return QString::fromUtf8(v);
    qsizetype k = 0;
    while (v.size() - k >= 3 && std::memcmp(v.data() + k, "\xEF\xBB\xBF", 3) == 0)
        k += 3;
    if (k == 0)
        return QString::fromUtf8(v);
    QString r(k / 3, QChar(0xFEFF));
    r += QString::fromUtf8(v.sliced(k));
    return r;
}

// Converts `entrada` with the converter's state, appending UTF-8 to `saida`; an
// incomplete sequence at its end is left in `entrada` for the next call.
void converter(iconv_t cd, QByteArrayView &entrada, QByteArray &saida, bool final) {
    const qsizetype base = saida.size();
    saida.resize(base + entrada.size() * 4 + 16);
    char *in = const_cast<char *>(entrada.data());
    size_t in_left = size_t(entrada.size());
    char *out = saida.data() + base;
    size_t out_left = size_t(saida.size() - base);
    auto crescer = [&] {
        const qsizetype usado = out - saida.data();
        saida.resize(saida.size() * 2);
        out = saida.data() + usado;
        out_left = size_t(saida.size() - usado);
    };
    while (in_left > 0) {
        size_t r = iconv(cd, &in, &in_left, &out, &out_left);
        if (r != size_t(-1))
            break;
        if (errno == E2BIG) {
            crescer();
        } else if (errno == EILSEQ) {
            // Drop the byte that is not valid in this charset and go on.
            ++in;
            --in_left;
        } else {
            // EINVAL: an incomplete sequence; at the very end it is dropped too.
            if (final)
                in_left = 0;
            break;
        }
    }
    if (final) {
        // Flush a stateful encoder (ISO-2022-JP and the like).
        for (;;) {
            size_t r = iconv(cd, nullptr, nullptr, &out, &out_left);
            if (r == size_t(-1) && errno == E2BIG) {
                crescer();
                continue;
            }
            break;
        }
    }
    entrada = QByteArrayView(in, qsizetype(in_left));
    saida.resize(out - saida.data());
}

bool eh_utf8(const QByteArray &charset) {
    return charset.compare("utf-8", Qt::CaseInsensitive) == 0 || charset.compare("utf8", Qt::CaseInsensitive) == 0;
}

} // namespace

bool decodificar_charset_em_pedacos(QByteArrayView dados, const QByteArray &charset_dado, qsizetype tamanho_pedaco,
                                    const std::function<bool(const QString &)> &pedaco) {
    QByteArray charset = charset_dado.trimmed();
    if (charset.isEmpty())
        charset = "UTF-8";
    tamanho_pedaco = std::max<qsizetype>(tamanho_pedaco, 16);
    const qsizetype n = dados.size();
    // Valid UTF-8 comes out of the converter as it went in: skip the conversion.
    if (eh_utf8(charset) && utf8_estrito(dados)) {
        for (qsizetype ini = 0; ini < n;) {
            qsizetype fim = std::min(n, ini + tamanho_pedaco);
            // A piece ends before a character's continuation bytes, never inside it.
            while (fim < n && (static_cast<unsigned char>(dados[fim]) & 0xC0) == 0x80)
                ++fim;
            if (!pedaco(texto_utf8_do_pedaco(dados.sliced(ini, fim - ini), ini == 0)))
                return true;
            ini = fim;
        }
        return true;
    }
    Conversor conv(charset);
    if (!conv.valido())
        return false;
    QByteArray saida;
    QByteArray resto; // an incomplete sequence cut by the piece's end
    bool primeiro = true;
    for (qsizetype ini = 0; ini < n || !resto.isEmpty();) {
        const qsizetype fim = std::min(n, ini + tamanho_pedaco);
        const bool final = fim >= n;
        QByteArray juntos;
        QByteArrayView entrada = dados.sliced(ini, fim - ini);
        if (!resto.isEmpty()) {
            juntos = resto + entrada.toByteArray();
            entrada = juntos;
        }
        saida.resize(0);
        converter(conv.cd, entrada, saida, final);
        resto = entrada.toByteArray();
        ini = fim;
        if (!saida.isEmpty()) {
            if (!pedaco(texto_utf8_do_pedaco(saida, primeiro)))
                return true;
            primeiro = false;
        }
        if (final)
            break;
    }
    return true;
}

QString decodificar_charset(QByteArrayView dados, const QByteArray &charset, bool *ok) {
    QString texto;
    // One piece for the whole: the text is built once, as it was before pieces existed.
    const bool conhecido =
        decodificar_charset_em_pedacos(dados, charset, std::max<qsizetype>(dados.size(), 16), [&](const QString &t) {
            texto += t;
            return true;
        });
    if (ok)
        *ok = conhecido;
    if (!conhecido)
        return QString();
    return texto.isEmpty() ? QStringLiteral("") : texto;
}

} // namespace gmime
