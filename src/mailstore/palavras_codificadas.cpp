#include "mailstore/palavras_codificadas.h"

#include "mailstore/gmime_util.h"

#include <algorithm>
#include <optional>

namespace {

struct Fragmento {
    bool codificado = false;
    QString texto;    // plain text
    QByteArray bytes; // decoded bytes of an encoded word
    QByteArray charset;
};

int valor_hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray decodificar_q(const QByteArray &in) {
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '_') {
            out.append(' ');
        } else if (c == '=' && i + 2 < in.size() && valor_hex(in[i + 1]) >= 0 && valor_hex(in[i + 2]) >= 0) {
            out.append(char(valor_hex(in[i + 1]) * 16 + valor_hex(in[i + 2])));
            i += 2;
        } else {
            out.append(c); // a stray "=" stays as written
        }
    }
    return out;
}

int valor_b64(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Base64 of an encoded word: characters outside the alphabet are ignored,
// missing padding is tolerated; a count of data characters one more than a
// multiple of four cannot be decoded.
std::optional<QByteArray> decodificar_b(const QByteArray &in) {
    QByteArray dados;
    for (char c : in) {
        if (c == '=')
            break;
        if (valor_b64(c) >= 0)
            dados.append(c);
    }
    if (dados.size() % 4 == 1)
        return std::nullopt;
    QByteArray out;
    out.reserve(dados.size() * 3 / 4 + 3);
    quint32 acumulado = 0;
    int bits = 0;
    for (char c : dados) {
        acumulado = (acumulado << 6) | quint32(valor_b64(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((acumulado >> bits) & 0xFF));
        }
    }
    return out;
}

bool so_espacos(QStringView s) {
    for (QChar c : s)
        if (!c.isSpace())
            return false;
    return true;
}

QString decodificar_fragmento_bytes(const QByteArray &bytes, const QByteArray &charset) {
    bool ok = false;
    QString t = gmime::decodificar_charset(bytes, charset, &ok);
    if (!ok)
        return QString::fromLatin1(bytes);
    return t;
}

// Where one encoded word "=?charset?q|b?text?=" lies in a header value (indices of the value).
struct PalavraCodificada {
    qsizetype inicio = 0, fim = 0;
    qsizetype charset_ini = 0, charset_fim = 0;
    qsizetype texto_ini = 0, texto_fim = 0;
    bool q = false;
};

bool branco_ascii(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

// The first encoded word at or after `de`: a charset without blanks or "?", the encoding letter,
// then the text up to the first "?=". Linear over a whole value however many "=?" it holds: the
// charset runs of two candidates never overlap, and `sem_fim_desde` (no "?=" starts at or after
// it) spares a second search for an end that is not there.
bool proxima_palavra(QStringView v, qsizetype de, qsizetype &sem_fim_desde, PalavraCodificada &p) {
    const qsizetype n = v.size();
    for (qsizetype s = v.indexOf(u"=?", de); s >= 0; s = v.indexOf(u"=?", s + 1)) {
        qsizetype k = s + 2;
        while (k < n && v[k] != u'?' && !branco_ascii(v[k]))
            ++k;
        if (k + 2 >= n || v[k] != u'?' || v[k + 2] != u'?')
            continue;
        const char16_t enc = v[k + 1].unicode();
        if (enc != u'q' && enc != u'Q' && enc != u'b' && enc != u'B')
            continue;
        const qsizetype texto = k + 3;
        if (texto >= sem_fim_desde)
            continue;
        const qsizetype fim_texto = v.first(std::min(n, sem_fim_desde + 1)).indexOf(u"?=", texto);
        if (fim_texto < 0) {
            sem_fim_desde = texto;
            continue;
        }
        p.inicio = s;
        p.charset_ini = s + 2;
        p.charset_fim = k;
        p.q = enc == u'q' || enc == u'Q';
        p.texto_ini = texto;
        p.texto_fim = fim_texto;
        p.fim = fim_texto + 2;
        return true;
    }
    return false;
}

} // namespace

QString decode_mime_words(const QString &header_val) {
    if (header_val.isEmpty())
        return QStringLiteral("");
    if (!header_val.contains(u"=?"))
        return header_val;

    QString valor = header_val;
    valor.remove(u'\r');
    valor.remove(u'\n');

    std::vector<Fragmento> fragmentos;
    qsizetype pos = 0;
    qsizetype sem_fim_desde = valor.size();
    PalavraCodificada m;
    while (proxima_palavra(valor, pos, sem_fim_desde, m)) {
        const QStringView entre = QStringView(valor).sliced(pos, m.inicio - pos);
        const bool apos_palavra = !fragmentos.empty() && fragmentos.back().codificado;
        // Blanks between two encoded words are not part of the text.
        if (!entre.isEmpty() && !(apos_palavra && so_espacos(entre)))
            fragmentos.push_back({false, entre.toString(), {}, {}});

        QByteArray charset =
            QStringView(valor).sliced(m.charset_ini, m.charset_fim - m.charset_ini).toLatin1().toLower();
        const qsizetype asterisco = charset.indexOf('*'); // RFC 2231 language tag
        if (asterisco >= 0)
            charset.truncate(asterisco);
        const QByteArray codificado = QStringView(valor).sliced(m.texto_ini, m.texto_fim - m.texto_ini).toUtf8();
        QByteArray bytes;
        if (m.q) {
            bytes = decodificar_q(codificado);
        } else {
            std::optional<QByteArray> b = decodificar_b(codificado);
            if (!b)
                return header_val;
            bytes = *b;
        }
        // Adjacent words in the same charset are one byte run: a character may be split across them.
        if (apos_palavra && (entre.isEmpty() || so_espacos(entre)) && fragmentos.back().charset == charset)
            fragmentos.back().bytes += bytes;
        else
            fragmentos.push_back({true, QString(), bytes, charset});
        pos = m.fim;
    }
    if (pos < valor.size())
        fragmentos.push_back({false, valor.mid(pos), {}, {}});

    QString resultado;
    for (const Fragmento &f : fragmentos)
        resultado += f.codificado ? decodificar_fragmento_bytes(f.bytes, f.charset) : f.texto;
    return resultado;
}
