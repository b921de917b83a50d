#include "mailstore/message_helpers.h"

#include "mailstore/gmime_util.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <optional>

// ---------------------------------------------------------------------------
// RFC 2047 encoded words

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

// ---------------------------------------------------------------------------
// Bodies and attachments

QString texto_da_parte(const MessagePart &parte, bool *ok) {
    return gmime::decodificar_charset(parte.payload(), parte.charset().toLatin1(), ok);
}

namespace {

bool disposicao_anexo(const MessagePart &p) {
    return p.header(u"Content-Disposition").toLower().contains(u"attachment");
}

// A leaf part marked "attachment", or an enclosed message so marked (a forwarded message
// that Thunderbird lists with the paper clip).
bool eh_anexo_real(const MessagePart &p) {
    return (!p.is_container() || p.is_message()) && disposicao_anexo(p);
}

// "<subject>.eml" of an attached message: its own Subject, else its declared name, else a fixed name.
QString nome_mensagem_anexada(const std::vector<MessagePart> &partes, size_t i) {
    QString nome;
    if (i + 1 < partes.size() && partes[i + 1].depth() > partes[i].depth())
        nome = decode_mime_words(partes[i + 1].header(u"Subject")).simplified();
    if (nome.isEmpty())
        nome = decode_mime_words(partes[i].filename()).trimmed();
    if (nome.isEmpty())
        nome = QStringLiteral("unnamed_attachment");
    if (!nome.endsWith(QStringLiteral(".eml"), Qt::CaseInsensitive))
        nome += QStringLiteral(".eml");
    return nome;
}

} // namespace

namespace {

// Hands out the text of one part in pieces, its empty pieces left out; true when it had text.
bool texto_em_pedacos(const MessagePart &p, qsizetype tamanho_pedaco,
                      const std::function<bool(const QString &)> &pedaco) {
    const QByteArray bytes = p.payload_sem_copia();
    bool teve = false;
    gmime::decodificar_charset_em_pedacos(bytes, p.charset().toLatin1(), tamanho_pedaco, [&](const QString &t) {
        if (t.isEmpty())
            return true;
        teve = true;
        return pedaco(t);
    });
    return teve;
}

} // namespace

void extract_email_body_em_pedacos(const std::vector<MessagePart> &partes, qsizetype tamanho_pedaco,
                                   const std::function<bool(const QString &)> &pedaco) {
    if (partes.empty())
        return;
    if (!partes.front().is_container()) {
        texto_em_pedacos(partes.front(), tamanho_pedaco, pedaco);
        return;
    }
    // The first text/html part that gives text, else the first such text/plain part. Only the
    // lower-case word marks an attachment here, as the mail client's own body choice does.
    for (const char16_t *tipo : {u"text/html", u"text/plain"})
        for (const MessagePart &p : partes)
            if (!p.is_container() && !p.header(u"Content-Disposition").contains(u"attachment") &&
                p.content_type() == QStringView(tipo) && texto_em_pedacos(p, tamanho_pedaco, pedaco))
                return;
}

QString extract_email_body(const std::vector<MessagePart> &partes) {
    QString texto;
    // One piece for the whole: the part's text is built once and handed over as it is.
    extract_email_body_em_pedacos(partes, std::numeric_limits<qsizetype>::max() / 2, [&](const QString &t) {
        texto += t;
        return true;
    });
    return texto.isNull() ? QStringLiteral("") : texto;
}

QString extract_email_body(const RawMessage &msg) {
    if (const std::optional<ParteUnicaSimples> p = parte_unica_simples(msg))
        return extract_email_body(*p);
    return extract_email_body(msg.walk());
}

QString extract_email_body(const ParteUnicaSimples &parte) {
    if (parte.conteudo.isEmpty())
        return QStringLiteral("");
    bool ok = false;
    const QString t = gmime::decodificar_charset(parte.conteudo, parte.charset, &ok);
    return ok ? t : QStringLiteral("");
}

namespace {

bool caractere_de_nome(unsigned char c) {
    return c > 0x20 && c < 0x7f && c != ':';
}

// RFC 2045 token characters.
bool caractere_de_token(unsigned char c) {
    return c > 0x20 && c < 0x7f && !std::strchr("()<>@,;:\\\"/[]?=", c);
}

// The unfolded value of a field: line breaks dropped, blanks at both ends trimmed.
QByteArray valor_desdobrado(QByteArrayView bruto) {
    QByteArray v;
    v.reserve(bruto.size());
    for (const char c : bruto)
        if (c != '\r' && c != '\n')
            v.append(c);
    return v.trimmed();
}

// "type/subtype" and its parameters in the plainest form only: tokens, values as
// tokens or quoted strings without escapes, no comments, no RFC 2231 names.
bool ler_tipo_simples(const QByteArray &v, QByteArray &tipo, QByteArray &charset) {
    const char *p = v.constData();
    const qsizetype n = v.size();
    qsizetype i = 0;
    auto token = [&](QByteArray &saida) {
        const qsizetype ini = i;
        while (i < n && caractere_de_token(uchar(p[i])))
            ++i;
        saida = QByteArray(p + ini, i - ini);
        return i > ini;
    };
    auto brancos = [&] {
        while (i < n && (p[i] == ' ' || p[i] == '\t'))
            ++i;
    };
    QByteArray principal, sub;
    if (!token(principal) || i >= n || p[i] != '/')
        return false;
    ++i;
    if (!token(sub))
        return false;
    tipo = principal.toLower() + '/' + sub.toLower();
    bool tem_charset = false;
    for (;;) {
        brancos();
        if (i >= n)
            return true;
        if (p[i] != ';')
            return false;
        ++i;
        brancos();
        if (i >= n)
            return true; // a final ";"
        QByteArray nome, valor;
        if (!token(nome) || nome.contains('*') || i >= n || p[i] != '=')
            return false; // RFC 2231 names ("charset*", "name*0") are the parser's to read
        ++i;
        if (i < n && p[i] == '"') {
            const qsizetype ini = ++i;
            while (i < n && p[i] != '"') {
                if (p[i] == '\\' || uchar(p[i]) < 0x20 || uchar(p[i]) >= 0x7f)
                    return false;
                ++i;
            }
            if (i >= n)
                return false;
            valor = QByteArray(p + ini, i - ini);
            ++i;
        } else if (!token(valor)) {
            return false;
        }
        if (nome.compare("charset", Qt::CaseInsensitive) == 0) {
            if (tem_charset)
                return false;
            tem_charset = true;
            charset = valor.toLower();
        }
    }
}

} // namespace

qsizetype inicio_do_corpo_estrito(QByteArrayView bytes,
                                  const std::function<void(QByteArrayView, QByteArrayView)> &campo) {
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    if (n == 0 || !caractere_de_nome(uchar(p[0])))
        return -1;
    QByteArrayView nome;
    qsizetype valor_ini = -1, valor_fim = -1;
    auto fechar_campo = [&] {
        if (valor_ini >= 0 && campo)
            campo(nome, QByteArrayView(p + valor_ini, valor_fim - valor_ini));
        valor_ini = -1;
    };
    qsizetype pos = 0;
    while (pos < n) {
        const char *lf = static_cast<const char *>(std::memchr(p + pos, '\n', size_t(n - pos)));
        if (!lf)
            return -1; // the header runs to the end: no body
        qsizetype fim = lf - p;
        if (fim > pos && p[fim - 1] == '\r')
            --fim;
        const qsizetype prox = (lf - p) + 1;
        if (fim == pos) {
            fechar_campo();
            return prox;
        }
        for (qsizetype k = pos; k < fim; ++k)
            if (p[k] == '\r' || p[k] == '\0')
                return -1;
        if (p[pos] == ' ' || p[pos] == '\t') {
            if (valor_ini < 0)
                return -1;
            valor_fim = fim;
        } else {
            fechar_campo();
            qsizetype k = pos;
            while (k < fim && caractere_de_nome(uchar(p[k])))
                ++k;
            if (k == pos || k >= fim || p[k] != ':')
                return -1;
            nome = QByteArrayView(p + pos, k - pos);
            valor_ini = k + 1;
            valor_fim = fim;
        }
        pos = prox;
    }
    return -1;
}

std::optional<ParteUnicaSimples> parte_unica_simples(const RawMessage &msg) {
    const QByteArray &bytes = msg.to_bytes();
    QByteArrayView tipo_bruto, cte_bruto;
    int n_tipo = 0, n_cte = 0;
    const qsizetype inicio_corpo = inicio_do_corpo_estrito(bytes, [&](QByteArrayView nome, QByteArrayView valor) {
        if (nome.compare("content-type", Qt::CaseInsensitive) == 0) {
            ++n_tipo;
            tipo_bruto = valor;
        } else if (nome.compare("content-transfer-encoding", Qt::CaseInsensitive) == 0) {
            ++n_cte;
            cte_bruto = valor;
        }
    });
    const char *p = bytes.constData();
    const qsizetype n = bytes.size();
    if (inicio_corpo < 0 || n_tipo > 1 || n_cte > 1)
        return std::nullopt;
    ParteUnicaSimples parte;
    if (n_tipo == 1) {
        QByteArray tipo;
        if (!ler_tipo_simples(valor_desdobrado(tipo_bruto), tipo, parte.charset) || !tipo.startsWith("text/"))
            return std::nullopt;
    }
    if (n_cte == 1) {
        const QByteArray cte = valor_desdobrado(cte_bruto).toLower();
        if (cte != "7bit" && cte != "8bit" && cte != "binary")
            return std::nullopt;
    }
    parte.conteudo = QByteArrayView(p + inicio_corpo, n - inicio_corpo);
    return parte;
}

bool mensagem_tem_anexo_real(const std::vector<MessagePart> &partes) {
    if (partes.empty() || !partes.front().is_container())
        return false;
    return std::any_of(partes.begin(), partes.end(), [](const MessagePart &p) { return eh_anexo_real(p); });
}

bool mensagem_tem_anexo_real(const RawMessage &msg) {
    if (!msg.talvez_multipart())
        return false;
    return mensagem_tem_anexo_real(msg.walk());
}

QList<AnexoMensagem> extrair_anexos_da_mensagem(const std::vector<MessagePart> &partes) {
    QList<AnexoMensagem> anexos;
    if (partes.empty() || !partes.front().is_container())
        return anexos;
    for (size_t i = 0; i < partes.size(); ++i) {
        const MessagePart &p = partes[i];
        if (!eh_anexo_real(p))
            continue;
        if (p.is_message()) {
            // The whole message as it stands in this one; its own parts go with it.
            const QByteArray conteudo = p.payload();
            if (!conteudo.isEmpty())
                anexos.append({nome_mensagem_anexada(partes, i), conteudo});
            while (i + 1 < partes.size() && partes[i + 1].depth() > p.depth())
                ++i;
            continue;
        }
        QString nome;
        const QString declarado = p.filename();
        if (!declarado.isEmpty()) {
            nome = decode_mime_words(declarado);
        } else {
            const QString tipo = p.content_type();
            const qsizetype barra = tipo.lastIndexOf(u'/');
            nome = QStringLiteral("unnamed_attachment.") + (barra < 0 ? QStringLiteral("bin") : tipo.mid(barra + 1));
        }
        QByteArray conteudo = p.payload();
        if (conteudo.isEmpty())
            continue;
        anexos.append({nome, conteudo});
    }
    return anexos;
}

QList<AnexoMensagem> extrair_anexos_da_mensagem(const RawMessage &msg) {
    if (!msg.talvez_multipart())
        return {};
    return extrair_anexos_da_mensagem(msg.walk());
}

// ---------------------------------------------------------------------------
// Quick rejection of the body word filter

namespace {

// Finds a lower-case ASCII needle with ASCII letters compared in any case; the
// next place of each form of its first byte is kept, so the text is read once.
class BuscaSemCaixa {
public:
    BuscaSemCaixa(QByteArrayView texto, QByteArrayView agulha) : _t(texto), _a(agulha) {}
    qsizetype primeira(qsizetype de = 0) {
        const qsizetype n = _t.size(), m = _a.size();
        if (m == 0)
            return de <= n ? de : -1;
        const unsigned char c = uchar(_a[0]);
        const bool letra = c >= 'a' && c <= 'z';
        qsizetype i = de;
        while (i + m <= n) {
            if (_prox[0] < i && _prox[0] != -1)
                _prox[0] = proxima(c, i);
            if (letra && _prox[1] < i && _prox[1] != -1)
                _prox[1] = proxima(uchar(c - 32), i);
            qsizetype k = _prox[0];
            if (letra && _prox[1] >= 0 && (k < 0 || _prox[1] < k))
                k = _prox[1];
            if (k < 0 || k + m > n)
                return -1;
            if (igual_em(k))
                return k;
            i = k + 1;
        }
        return -1;
    }

private:
    qsizetype proxima(unsigned char c, qsizetype de) const {
        const void *q = std::memchr(_t.data() + de, c, size_t(_t.size() - de));
        return q ? static_cast<const char *>(q) - _t.data() : -1;
    }
    bool igual_em(qsizetype k) const {
        for (qsizetype j = 1; j < _a.size(); ++j) {
            unsigned char b = uchar(_t[k + j]);
            if (b >= 'A' && b <= 'Z')
                b = uchar(b + 32);
            if (b != uchar(_a[j]))
                return false;
        }
        return true;
    }
    QByteArrayView _t, _a;
    qsizetype _prox[2] = {-2, -2}; // -2: not looked for yet; -1: none further on
};

// From `i`: blanks, `separador`, blanks; the position after them, or -1 without the separator.
qsizetype depois_do_separador(QByteArrayView bytes, qsizetype i, char separador) {
    const qsizetype n = bytes.size();
    while (i < n && (bytes[i] == ' ' || bytes[i] == '\t'))
        ++i;
    if (i >= n || bytes[i] != separador)
        return -1;
    ++i;
    while (i < n && (bytes[i] == ' ' || bytes[i] == '\t'))
        ++i;
    return i;
}

// Every "charset" in the message names a charset that keeps ASCII bytes as they are,
// in the plain form "charset=name" or "charset="name"".
bool charsets_mantem_ascii(QByteArrayView bytes) {
    static const char *const CONHECIDOS[] = {
        "utf-8",        "utf8",         "us-ascii",     "ascii",        "iso-8859-1",   "iso-8859-2",   "iso-8859-3",
        "iso-8859-4",   "iso-8859-5",   "iso-8859-6",   "iso-8859-7",   "iso-8859-8",   "iso-8859-9",   "iso-8859-10",
        "iso-8859-13",  "iso-8859-14",  "iso-8859-15",  "iso-8859-16",  "windows-1250", "windows-1251", "windows-1252",
        "windows-1253", "windows-1254", "windows-1255", "windows-1256", "windows-1257", "windows-1258"};
    BuscaSemCaixa busca(bytes, "charset");
    const qsizetype n = bytes.size();
    for (qsizetype k = busca.primeira(); k >= 0; k = busca.primeira(k + 1)) {
        qsizetype i = depois_do_separador(bytes, k + 7, '=');
        if (i < 0)
            return false;
        const bool aspas = i < n && bytes[i] == '"';
        if (aspas)
            ++i;
        const qsizetype ini = i;
        while (i < n && (std::isalnum(uchar(bytes[i])) || bytes[i] == '-' || bytes[i] == '_' || bytes[i] == '.' ||
                         bytes[i] == ':'))
            ++i;
        if (aspas && (i >= n || bytes[i] != '"'))
            return false;
        const QByteArray nome = bytes.sliced(ini, i - ini).toByteArray().toLower();
        if (std::none_of(std::begin(CONHECIDOS), std::end(CONHECIDOS), [&](const char *c) { return nome == c; }))
            return false;
    }
    return true;
}

// Every Content-Transfer-Encoding of the message (any part) leaves the bytes as they are.
bool sem_codificacao_de_transferencia(QByteArrayView bytes) {
    BuscaSemCaixa busca(bytes, "content-transfer-encoding");
    const qsizetype n = bytes.size();
    for (qsizetype k = busca.primeira(); k >= 0; k = busca.primeira(k + 1)) {
        qsizetype i = depois_do_separador(bytes, k + 25, ':');
        if (i < 0)
            return false;
        const qsizetype ini = i;
        while (i < n && (std::isalnum(uchar(bytes[i])) || bytes[i] == '-'))
            ++i;
        const QByteArray valor = bytes.sliced(ini, i - ini).toByteArray().toLower();
        while (i < n && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r'))
            ++i;
        if (i < n && bytes[i] != '\n')
            return false;
        if (valor != "7bit" && valor != "8bit" && valor != "binary" && valor != "7-bit" && valor != "8-bit")
            return false;
    }
    return true;
}

// Something that starts a tag for texto_visivel_do_corpo: "<" then a letter, "!" or "/".
bool tem_inicio_de_tag(QByteArrayView bytes) {
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const void *q = std::memchr(p + i, '<', size_t(n - i));
        if (!q)
            return false;
        const qsizetype k = static_cast<const char *>(q) - p;
        if (k + 1 < n && (std::isalpha(uchar(p[k + 1])) || p[k + 1] == '!' || p[k + 1] == '/'))
            return true;
        i = k + 1;
    }
    return false;
}

// Bytes 1 to 127 only.
bool so_ascii_sem_nul(QByteArrayView bytes) {
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        // A high bit, or a zero byte, in any of the eight.
        if ((w & 0x8080808080808080ULL) || ((w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL))
            return false;
    }
    for (; i < n; ++i)
        if (p[i] == '\0' || uchar(p[i]) >= 0x80)
            return false;
    return true;
}

} // namespace

bool corpo_pode_conter_palavras(QByteArrayView mensagem, const QStringList &palavras) {
    if (palavras.isEmpty())
        return true;
    const QByteArrayView bytes = RawMessage::sem_envelope(mensagem);
    const qsizetype inicio = inicio_do_corpo_estrito(bytes);
    if (inicio < 0)
        return true;
    const QByteArrayView corpo = bytes.sliced(inicio);
    bool falta = false;
    for (const QString &palavra : palavras) {
        bool ascii = true;
        for (const QChar ch : palavra)
            ascii = ascii && ch.unicode() < 0x80;
        // Text read from ASCII bytes is ASCII: a word with other characters is never in it.
        if (!ascii || BuscaSemCaixa(corpo, palavra.toLatin1()).primeira() < 0) {
            falta = true;
            break;
        }
    }
    if (!falta)
        return true;
    // The body text is then those very bytes only when nothing decodes them otherwise:
    // plain ASCII (another charset's bytes need the decoded text), charsets that keep
    // ASCII, no transfer encoding, nothing that starts a tag.
    return !(so_ascii_sem_nul(bytes) && charsets_mantem_ascii(bytes) && sem_codificacao_de_transferencia(bytes) &&
             !tem_inicio_de_tag(corpo));
}

// ---------------------------------------------------------------------------
// Visible text of an HTML body

namespace {

struct Entidade {
    const char *nome;
    const char *texto;
};

const Entidade ENTIDADES[] = {
#include "mailstore/html_entities.inc"
};

const char *procurar_entidade(const QByteArray &nome) {
    const auto fim = std::end(ENTIDADES);
    const auto it = std::lower_bound(std::begin(ENTIDADES), fim, nome, [](const Entidade &e, const QByteArray &n) {
        return std::strcmp(e.nome, n.constData()) < 0;
    });
    if (it != fim && nome == it->nome)
        return it->texto;
    return nullptr;
}

// Numeric references as the HTML standard maps them: the C1 range is read
// as windows-1252, NUL and out-of-range values give U+FFFD.
QString caractere_numerico(quint64 n) {
    static const char16_t C1[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    if (n == 0)
        return QString(QChar(0xFFFD));
    if (n == 0x0D)
        return QStringLiteral("\r");
    if (n >= 0x80 && n <= 0x9F) {
        return QString(QChar(C1[n - 0x80]));
    }
    if ((n >= 0xD800 && n <= 0xDFFF) || n > 0x10FFFF)
        return QString(QChar(0xFFFD));
    if ((n >= 0x1 && n <= 0x8) || n == 0xB || (n >= 0xE && n <= 0x1F) || (n >= 0x7F && n <= 0x9F) ||
        (n >= 0xFDD0 && n <= 0xFDEF) || (n & 0xFFFE) == 0xFFFE)
        return QString();
    const char32_t c = char32_t(n);
    return QString::fromUcs4(&c, 1);
}

QString decodificar_referencias(const QString &s) {
    if (!s.contains(u'&'))
        return s;
    thread_local const QRegularExpression re_ref(
        QStringLiteral("&(#[0-9]+;?|#[xX][0-9a-fA-F]+;?|[^\\t\\n\\f <&#;]{1,32};?)"));
    QString r;
    r.reserve(s.size());
    qsizetype pos = 0;
    QRegularExpressionMatchIterator it = re_ref.globalMatch(s);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        r += QStringView(s).mid(pos, m.capturedStart() - pos);
        pos = m.capturedEnd();
        const QString ref = m.captured(1);
        if (ref.startsWith(u'#')) {
            const bool hex = ref.size() > 1 && (ref[1] == u'x' || ref[1] == u'X');
            QString digitos = ref.mid(hex ? 2 : 1);
            if (digitos.endsWith(u';'))
                digitos.chop(1);
            bool ok = false;
            quint64 n = digitos.toULongLong(&ok, hex ? 16 : 10);
            if (!ok)
                n = 0x110000; // too large for any code point
            r += caractere_numerico(n);
            continue;
        }
        const QByteArray nome = ref.toUtf8();
        if (const char *t = procurar_entidade(nome)) {
            r += QString::fromUtf8(t);
            continue;
        }
        // The longest known name at the start wins ("&notit;" gives "¬it;").
        bool achou = false;
        for (qsizetype x = nome.size() - 1; x > 1; --x) {
            if (const char *t = procurar_entidade(nome.left(x))) {
                r += QString::fromUtf8(t) + QString::fromUtf8(nome.mid(x));
                achou = true;
                break;
            }
        }
        if (!achou)
            r += u'&' + ref;
    }
    r += QStringView(s).mid(pos);
    return r;
}

// Word characters as the pattern's \b sees them (ASCII only).
bool caractere_de_palavra(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// The first `agulha` at or after a position, case-insensitive. The positions asked for only
// grow, so the last answer serves until it is passed and the text is read once per needle.
struct BuscaCrescente {
    QLatin1StringView agulha;
    qsizetype achado = -2; // -2: not searched yet; -1: none from the last position on
    qsizetype em(const QString &s, qsizetype de) {
        if (achado == -1 || achado >= de)
            return achado;
        achado = s.indexOf(agulha, de, Qt::CaseInsensitive);
        return achado;
    }
};

// Every stretch that starts at a "<" and ends where `fim_do_trecho(lt)` says, left
// to right, becomes `troca`; the text itself when nothing was replaced.
// `fim_do_trecho` gives one past the stretch's end, -1 when none starts at that
// "<", -2 when none starts there or at any later "<".
template <typename FimDoTrecho>
QString trocar_trechos(const QString &t, FimDoTrecho &&fim_do_trecho, QStringView troca) {
    QString out;
    qsizetype copiado = 0;
    qsizetype i = 0;
    for (;;) {
        const qsizetype lt = t.indexOf(u'<', i);
        if (lt < 0)
            break;
        const qsizetype fim = fim_do_trecho(lt);
        if (fim == -2)
            break;
        if (fim < 0) {
            i = lt + 1;
            continue;
        }
        if (copiado == 0)
            out.reserve(t.size());
        out += QStringView(t).mid(copiado, lt - copiado);
        out += troca;
        copiado = i = fim;
    }
    if (copiado == 0)
        return t;
    out += QStringView(t).mid(copiado);
    return out;
}

// Every script or style element ("<script ...>" up to the first "</script>", any letter case) becomes
// one blank, exactly as "<(script|style)\b[^>]*>.*?</\1>" replaced left to right would, in one pass:
// the pattern itself goes back over the rest of the text for every opening tag that is never closed.
QString trocar_script_e_style(const QString &t) {
    static constexpr QLatin1StringView NOMES[2] = {QLatin1StringView("script"), QLatin1StringView("style")};
    BuscaCrescente maior{QLatin1StringView(">")};
    BuscaCrescente fecho[2] = {{QLatin1StringView("</script>")}, {QLatin1StringView("</style>")}};
    const qsizetype n = t.size();
    return trocar_trechos(
        t,
        [&](qsizetype lt) -> qsizetype {
            for (int k = 0; k < 2; ++k) {
                const qsizetype depois = lt + 1 + NOMES[k].size();
                if (depois > n ||
                    QStringView(t).mid(lt + 1, NOMES[k].size()).compare(NOMES[k], Qt::CaseInsensitive) != 0)
                    continue;
                if (depois < n && caractere_de_palavra(t[depois]))
                    return -1;
                const qsizetype gt = maior.em(t, depois);
                const qsizetype fc = gt < 0 ? -1 : fecho[k].em(t, gt + 1);
                return fc >= 0 ? fc + fecho[k].agulha.size() : -1;
            }
            return -1;
        },
        u" ");
}

// Every "<[^>]+>" removed, left to right, in one pass: a "<" up to the first ">"
// after it with at least one character between; "<>" is no tag and stays.
QString remover_tags(const QString &t) {
    return trocar_trechos(
        t,
        [&](qsizetype lt) -> qsizetype {
            const qsizetype gt = t.indexOf(u'>', lt + 1);
            if (gt < 0)
                return -2; // no later "<" has a ">" after it either
            return gt == lt + 1 ? -1 : gt + 1;
        },
        u"");
}

} // namespace

QString texto_visivel_do_corpo(const QString &corpo) {
    if (corpo.isEmpty())
        return QStringLiteral("");
    thread_local const QRegularExpression re_inicio_tag(QStringLiteral("<[a-zA-Z!/]"));
    if (!re_inicio_tag.match(corpo).hasMatch())
        return corpo;
    // One step at a time, so that each text goes as soon as the next is made (a huge body).
    QString t = trocar_script_e_style(corpo);
    t = remover_tags(t);
    return decodificar_referencias(t);
}

namespace {

// texto_visivel_do_corpo one piece at a time. The three steps run side by side, each
// keeping what the next piece needs: a "<" too near the end to tell a script or style
// start, a script or style element not closed yet, a tag not closed yet, a reference
// that may go on. Whether an element or tag is ever closed is only known at the end;
// each reading supposes it is, and one that ends inside one learns where the first
// never-closed one starts, so that the next reading takes it as text from there on.
class VisivelEmPedacos {
public:
    static constexpr qint64 NUNCA = std::numeric_limits<qint64>::max();
    // From these offsets of the body text on, such a start is never closed.
    qint64 sem_fecho[2] = {NUNCA, NUNCA};
    qint64 sem_fecho_tag = NUNCA;

    explicit VisivelEmPedacos(const std::function<void(const QString &)> &saida) : _saida(saida) {}

    void recomecar() {
        _estado_a = NORMAL;
        _resto_a.clear();
        _inicio_resto_a = 0;
        _estado_b = FORA;
        _refs.clear();
    }

    // True when the reading is right; false when it learnt a never-closed start.
    bool acabar() {
        ler(QString(), true);
        if (_estado_a != NORMAL) {
            sem_fecho[_tipo] = _abertura;
            return false;
        }
        if (_estado_b == LT || _estado_b == DENTRO) {
            sem_fecho_tag = _abertura_tag;
            return false;
        }
        return true;
    }

    void ler(const QString &pedaco, bool fim) {
        static constexpr QLatin1StringView NOMES[2] = {QLatin1StringView("script"), QLatin1StringView("style")};
        static constexpr QLatin1StringView FECHOS[2] = {QLatin1StringView("</script>"), QLatin1StringView("</style>")};
        const QString t = _resto_a + pedaco;
        const qint64 base = _inicio_resto_a;
        _resto_a.clear();
        const qsizetype n = t.size();
        qsizetype i = 0;
        while (i < n) {
            if (_estado_a == NORMAL) {
                const qsizetype lt = t.indexOf(u'<', i);
                if (lt < 0) {
                    passo_b(QStringView(t).mid(i), base + i);
                    i = n;
                    break;
                }
                // "<script" and the character after it.
                if (!fim && lt + 8 > n) {
                    passo_b(QStringView(t).mid(i, lt - i), base + i);
                    _resto_a = t.mid(lt);
                    _inicio_resto_a = base + lt;
                    refs(false);
                    return;
                }
                int tipo = -1;
                qsizetype depois = 0;
                for (int k = 0; k < 2; ++k) {
                    depois = lt + 1 + NOMES[k].size();
                    if (depois > n ||
                        QStringView(t).mid(lt + 1, NOMES[k].size()).compare(NOMES[k], Qt::CaseInsensitive) != 0)
                        continue;
                    if (!(depois < n && caractere_de_palavra(t[depois])))
                        tipo = k;
                    break;
                }
                if (tipo >= 0 && base + lt < sem_fecho[tipo]) {
                    passo_b(QStringView(t).mid(i, lt - i), base + i);
                    _estado_a = ANTES_DO_MAIOR;
                    _tipo = tipo;
                    _abertura = base + lt;
                    i = depois;
                } else {
                    passo_b(QStringView(t).mid(i, lt + 1 - i), base + i);
                    i = lt + 1;
                }
            } else if (_estado_a == ANTES_DO_MAIOR) {
                const qsizetype gt = t.indexOf(u'>', i);
                if (gt < 0) {
                    i = n;
                    break;
                }
                _estado_a = ANTES_DO_FECHO;
                i = gt + 1;
            } else {
                const QLatin1StringView fecho = FECHOS[_tipo];
                const qsizetype fc = t.indexOf(fecho, i, Qt::CaseInsensitive);
                if (fc < 0) {
                    const qsizetype guarda = fim ? 0 : std::min<qsizetype>(n - i, fecho.size() - 1);
                    _resto_a = t.right(guarda);
                    _inicio_resto_a = base + n - guarda;
                    refs(fim);
                    return;
                }
                passo_b(u" ", -1);
                _estado_a = NORMAL;
                i = fc + fecho.size();
            }
        }
        _inicio_resto_a = base + n;
        refs(fim);
    }

private:
    enum EstadoA { NORMAL, ANTES_DO_MAIOR, ANTES_DO_FECHO };
    enum EstadoB { FORA, LT, DENTRO, PARADO };

    // Tags out of the text left by the first step; `origem` is the body offset of s[0].
    void passo_b(QStringView s, qint64 origem) {
        qsizetype j = 0;
        while (j < s.size()) {
            switch (_estado_b) {
            case PARADO:
                _refs += s.mid(j);
                return;
            case FORA: {
                const qsizetype lt = s.indexOf(u'<', j);
                if (lt < 0) {
                    _refs += s.mid(j);
                    return;
                }
                _refs += s.mid(j, lt - j);
                if (origem + lt >= sem_fecho_tag) {
                    _estado_b = PARADO;
                    j = lt;
                    break;
                }
                _estado_b = LT;
                _abertura_tag = origem + lt;
                j = lt + 1;
                break;
            }
            case LT:
                if (s[j] == u'>') { // "<>" is no tag: both stay
                    _refs += u'<';
                    _estado_b = FORA;
                    break;
                }
                _estado_b = DENTRO;
                ++j;
                break;
            case DENTRO: {
                const qsizetype gt = s.indexOf(u'>', j);
                if (gt < 0)
                    return;
                _estado_b = FORA;
                j = gt + 1;
                break;
            }
            }
        }
    }

    // References decoded up to the last "&": no reference goes past an "&", and one
    // ends at it as it would at the end of the text. What follows the last "&" waits,
    // unless it is long enough to tell its reference; a run of digits that may go on
    // waits shortened to the same value.
    void refs(bool fim) {
        if (fim) {
            entregar(_refs);
            _refs.clear();
            return;
        }
        const qsizetype amp = _refs.lastIndexOf(u'&');
        if (amp < 0) {
            entregar(_refs);
            _refs.clear();
            return;
        }
        if (amp > 0) {
            entregar(_refs.left(amp));
            _refs.remove(0, amp);
        }
        if (_refs.size() <= 64)
            return;
        const bool hex = _refs.size() > 2 && _refs[1] == u'#' && (_refs[2] == u'x' || _refs[2] == u'X');
        const qsizetype d0 = hex ? 3 : 2;
        auto digito = [hex](QChar c) {
            const char16_t u = c.unicode();
            return (u >= '0' && u <= '9') || (hex && ((u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')));
        };
        bool numero = _refs[1] == u'#';
        for (qsizetype k = d0; numero && k < _refs.size(); ++k)
            numero = digito(_refs[k]);
        if (!numero) {
            entregar(_refs);
            _refs.clear();
            return;
        }
        qsizetype z = d0;
        while (z + 1 < _refs.size() && _refs[z] == u'0')
            ++z;
        QString digitos = _refs.mid(z);
        if (digitos.size() > 8)
            digitos = hex ? QStringLiteral("FFFFFFFF") : QStringLiteral("99999999"); // past every code point
        _refs = _refs.left(d0) + digitos;
    }

    void entregar(const QString &s) {
        if (!s.isEmpty())
            _saida(decodificar_referencias(s));
    }

    const std::function<void(const QString &)> &_saida;
    EstadoA _estado_a = NORMAL;
    int _tipo = 0;
    qint64 _abertura = 0;
    QString _resto_a;
    qint64 _inicio_resto_a = 0;
    EstadoB _estado_b = FORA;
    qint64 _abertura_tag = 0;
    QString _refs;
};

} // namespace

struct LeituraTextoVisivel::Estado {
    std::function<void(const QString &)> saida;
    VisivelEmPedacos v{saida};
};

LeituraTextoVisivel::LeituraTextoVisivel(std::function<void(const QString &)> saida)
    : _estado(new Estado{std::move(saida)}) {}
LeituraTextoVisivel::~LeituraTextoVisivel() = default;
void LeituraTextoVisivel::recomecar() {
    _estado->v.recomecar();
}
void LeituraTextoVisivel::ler(const QString &pedaco) {
    _estado->v.ler(pedaco, false);
}
bool LeituraTextoVisivel::acabar() {
    return _estado->v.acabar();
}

void texto_visivel_em_pedacos(const std::function<void(const std::function<bool(const QString &)> &)> &fonte,
                              const std::function<void()> &recomeco,
                              const std::function<void(const QString &)> &saida) {
    LeituraTextoVisivel leitura(saida);
    for (;;) {
        leitura.recomecar();
        recomeco();
        fonte([&](const QString &p) {
            leitura.ler(p);
            return true;
        });
        if (leitura.acabar())
            return;
    }
}
