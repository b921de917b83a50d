#include "mailstore/raw_message.h"

#include "mailstore/gmime_util.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// A header value with its folding removed: every line break goes, the blanks
// after it stay; the line end and the blanks before the value are dropped.
QByteArray desdobrar(const char *dados, qsizetype n) {
    QByteArray v;
    v.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char c = dados[i];
        if (c == '\r' || c == '\n')
            continue;
        v.append(c);
    }
    qsizetype ini = 0;
    while (ini < v.size() && (v[ini] == ' ' || v[ini] == '\t'))
        ++ini;
    return ini ? v.mid(ini) : v;
}

bool linha_vazia(const char *p, qsizetype n) {
    return n == 0 || (n == 1 && p[0] == '\r');
}

// The name of a header line ("Name:" or the obsolete "Name :"), or empty when
// the line is not a header field.
QByteArrayView nome_do_campo(const char *p, qsizetype n, qsizetype *pos_valor) {
    const char *dois_pontos = static_cast<const char *>(std::memchr(p, ':', size_t(n)));
    if (!dois_pontos)
        return QByteArrayView();
    qsizetype fim = dois_pontos - p;
    qsizetype k = fim;
    while (k > 0 && (p[k - 1] == ' ' || p[k - 1] == '\t'))
        --k;
    if (k == 0)
        return QByteArrayView();
    for (qsizetype i = 0; i < k; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c <= 0x20 || c == 0x7f)
            return QByteArrayView();
    }
    *pos_valor = fim + 1;
    return QByteArrayView(p, k);
}

// Walks the header block of `bytes` (up to the first empty line, or up to the
// first line that is neither a field nor a continuation). `visitar` gets each
// field's name and raw (folded) value; returning false stops the walk.
template <typename Visitante> void percorrer_cabecalhos(QByteArrayView bytes, Visitante &&visitar) {
    const char *base = bytes.data();
    const qsizetype total = bytes.size();
    qsizetype pos = 0;
    QByteArrayView nome_atual;
    qsizetype valor_ini = -1, valor_fim = -1;
    auto entregar = [&]() -> bool {
        if (valor_ini < 0)
            return true;
        const bool seguir = visitar(nome_atual, base + valor_ini, valor_fim - valor_ini);
        valor_ini = -1;
        return seguir;
    };
    while (pos < total) {
        const char *linha = base + pos;
        const char *lf = static_cast<const char *>(std::memchr(linha, '\n', size_t(total - pos)));
        const qsizetype n = lf ? (lf - linha) : (total - pos);
        const qsizetype prox = lf ? pos + n + 1 : total;
        if (linha_vazia(linha, n))
            break;
        if (linha[0] == ' ' || linha[0] == '\t') {
            if (valor_ini >= 0)
                valor_fim = pos + n;
            pos = prox;
            continue;
        }
        if (!entregar())
            return;
        qsizetype pos_valor = 0;
        const QByteArrayView nome = nome_do_campo(linha, n, &pos_valor);
        if (nome.isEmpty()) {
            // A line that is no field (a stray envelope line, a broken header) is skipped: the header
            // ends only at its blank line, as the MIME parser reads it, so that both readings of one
            // message agree (a Content-Type after such a line is still the message's).
            pos = prox;
            continue;
        }
        nome_atual = nome;
        valor_ini = pos + pos_valor;
        valor_fim = pos + n;
        pos = prox;
    }
    entregar();
}

bool nome_igual(QByteArrayView nome, QStringView procurado) {
    if (nome.size() != procurado.size())
        return false;
    return QLatin1StringView(nome.data(), nome.size()).compare(procurado, Qt::CaseInsensitive) == 0;
}

bool so_brancos(const char *p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r')
            return false;
    return true;
}

// GMime's loose decoding of encoded words reads, for each "=?", on to the end of its header value:
// a value with many word starts and no ends (a Subject of "=?a?q? " repeated) costs time quadratic
// in its length. This bounds that cost from above, in one pass over the bytes: for each "=?", the
// bytes from it to the end of its unfolded line. Stops counting once past `limite`.
qint64 custo_palavras_gmime(QByteArrayView bytes, qint64 limite) {
    const char *b = bytes.data();
    const qsizetype n = bytes.size();
    qint64 custo = 0;
    qsizetype fim_linha = 0; // end of the unfolded line holding the last "=?" met
    for (qsizetype pos = 1; pos < n;) {
        const char *q = static_cast<const char *>(std::memchr(b + pos, '?', size_t(n - pos)));
        if (!q)
            break;
        const qsizetype p = q - b;
        pos = p + 1;
        if (b[p - 1] != '=')
            continue;
        if (p >= fim_linha) {
            fim_linha = p;
            for (;;) {
                const char *lf = static_cast<const char *>(std::memchr(b + fim_linha, '\n', size_t(n - fim_linha)));
                fim_linha = lf ? lf - b + 1 : n;
                if (fim_linha >= n || (b[fim_linha] != ' ' && b[fim_linha] != '\t'))
                    break;
            }
        }
        custo += fim_linha - p;
        if (custo > limite)
            break;
    }
    return custo;
}

// The address fields GMime parses as address lists while it reads a header.
bool eh_campo_de_enderecos(QByteArrayView nome) {
    static const char *const NOMES[] = {"from",      "sender",    "reply-to",    "to",
                                        "cc",        "bcc",       "resent-from", "resent-sender",
                                        "resent-to", "resent-cc", "resent-bcc",  "resent-reply-to"};
    for (const char *n : NOMES)
        if (nome.compare(QByteArrayView(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The bytes GMime is given: `bytes` itself, or a copy of the same length in which every address
// field with more ":" than the address parser can nest (gmime::DOIS_PONTOS_MAXIMOS_ENDERECOS)
// has them as blanks. Fields of enclosed messages count too, so every line is looked at: a
// line that starts like an address field, its continuation lines with it. Linear.
QByteArray sem_grupos_sem_fim(const QByteArray &bytes, qsizetype desvio) {
    const char *b = bytes.constData();
    const qsizetype n = bytes.size();
    QByteArray copia;
    const auto fim_da_linha = [&](qsizetype de) {
        const char *lf = static_cast<const char *>(std::memchr(b + de, '\n', size_t(n - de)));
        return lf ? (lf - b) + 1 : n;
    };
    for (qsizetype pos = desvio; pos < n;) {
        qsizetype fim = fim_da_linha(pos);
        qsizetype k = pos;
        while (k < fim && ((b[k] >= 'a' && b[k] <= 'z') || (b[k] >= 'A' && b[k] <= 'Z') || b[k] == '-'))
            ++k;
        const qsizetype fim_nome = k;
        while (k < fim && (b[k] == ' ' || b[k] == '\t'))
            ++k;
        if (fim_nome == pos || k >= fim || b[k] != ':' ||
            !eh_campo_de_enderecos(QByteArrayView(b + pos, fim_nome - pos))) {
            pos = fim;
            continue;
        }
        const qsizetype valor = k + 1;
        while (fim < n && (b[fim] == ' ' || b[fim] == '\t'))
            fim = fim_da_linha(fim);
        qsizetype dois_pontos = 0;
        for (qsizetype i = valor; i < fim && dois_pontos <= gmime::DOIS_PONTOS_MAXIMOS_ENDERECOS; ++i)
            dois_pontos += b[i] == ':';
        if (dois_pontos > gmime::DOIS_PONTOS_MAXIMOS_ENDERECOS) {
            if (copia.isNull())
                copia = QByteArray(b, n); // a deep copy: `bytes` stays as it is
            char *c = copia.data();
            for (qsizetype i = valor; i < fim; ++i)
                if (c[i] == ':')
                    c[i] = ' ';
            b = c;
        }
        pos = fim;
    }
    return copia.isNull() ? bytes : copia;
}

} // namespace

// ---------------------------------------------------------------------------
// MessagePart

QString MessagePart::main_type() const {
    const qsizetype barra = _content_type.indexOf(u'/');
    return barra < 0 ? _content_type : _content_type.left(barra);
}

QString MessagePart::sub_type() const {
    const qsizetype barra = _content_type.lastIndexOf(u'/');
    return barra < 0 ? QString() : _content_type.mid(barra + 1);
}

QString MessagePart::header(QStringView nome, const QString &padrao) const {
    for (const CampoCabecalho &c : _headers)
        if (c.nome.compare(nome, Qt::CaseInsensitive) == 0)
            return c.valor;
    return padrao;
}

bool MessagePart::has_header(QStringView nome) const {
    for (const CampoCabecalho &c : _headers)
        if (c.nome.compare(nome, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray MessagePart::raw_content() const {
    if ((_container && !_mensagem) || _fim <= _inicio)
        return QByteArray();
    return _bytes.mid(_inicio, _fim - _inicio);
}

namespace {

// Where uuencoded data starts: after its "begin <mode> <name>" line; -1 when there is none.
qsizetype inicio_uuencode(const QByteArray &bruto) {
    qsizetype pos = 0;
    while (pos < bruto.size()) {
        qsizetype fim = bruto.indexOf('\n', pos);
        if (fim < 0)
            fim = bruto.size();
        if (bruto.mid(pos, 6) == "begin ") {
            qsizetype k = pos + 6;
            const qsizetype digitos = k;
            while (k < fim && bruto[k] >= '0' && bruto[k] <= '7')
                ++k;
            if (k > digitos && (k == fim || bruto[k] == ' ' || bruto[k] == '\r'))
                return fim + 1;
        }
        pos = fim + 1;
    }
    return -1;
}

} // namespace

QByteArray MessagePart::payload_sem_copia() const {
    const auto enc = static_cast<GMimeContentEncoding>(_encoding);
    if ((_container && !_mensagem) || _fim <= _inicio || enc == GMIME_CONTENT_ENCODING_BASE64 ||
        enc == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE || enc == GMIME_CONTENT_ENCODING_UUENCODE)
        return payload();
    return QByteArray::fromRawData(_bytes.constData() + _inicio, _fim - _inicio);
}

QByteArray MessagePart::payload() const {
    if (_container && !_mensagem)
        return QByteArray();
    QByteArray bruto = raw_content();
    const auto enc = static_cast<GMimeContentEncoding>(_encoding);
    if (bruto.isEmpty())
        return bruto;
    if (enc != GMIME_CONTENT_ENCODING_BASE64 && enc != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE &&
        enc != GMIME_CONTENT_ENCODING_UUENCODE)
        return bruto;
    if (enc == GMIME_CONTENT_ENCODING_UUENCODE) {
        // The decoder reads data lines only: the "begin" line is skipped here, and
        // without one the content is not uuencoded after all and stays as it is.
        const qsizetype inicio = inicio_uuencode(bruto);
        if (inicio < 0)
            return bruto;
        bruto = bruto.mid(inicio);
        if (bruto.isEmpty())
            return bruto;
    }
    gmime::garantir_inicializado();
    GMimeEncoding estado;
    g_mime_encoding_init_decode(&estado, enc);
    QByteArray saida;
    saida.resize(qsizetype(g_mime_encoding_outlen(&estado, size_t(bruto.size()))) + 16);
    const size_t n = g_mime_encoding_flush(&estado, bruto.constData(), size_t(bruto.size()), saida.data());
    saida.resize(qsizetype(n));
    return saida;
}

// ---------------------------------------------------------------------------
// Walking the GMime tree into MessagePart values

namespace {

QList<CampoCabecalho> campos_de(GMimeObject *obj) {
    QList<CampoCabecalho> campos;
    GMimeHeaderList *lista = g_mime_object_get_header_list(obj);
    if (!lista)
        return campos;
    const int n = g_mime_header_list_get_count(lista);
    campos.reserve(n);
    for (int i = 0; i < n; ++i) {
        GMimeHeader *h = g_mime_header_list_get_header_at(lista, i);
        if (!h)
            continue;
        const char *nome = g_mime_header_get_name(h);
        const char *bruto = g_mime_header_get_raw_value(h);
        const QByteArray valor = bruto ? desdobrar(bruto, qsizetype(std::strlen(bruto))) : QByteArray();
        campos.append(
            {gmime::texto_de_bytes(nome, nome ? qsizetype(std::strlen(nome)) : 0), gmime::texto_de_bytes(valor)});
    }
    return campos;
}

QString valor_campo(const QList<CampoCabecalho> &campos, QStringView nome) {
    for (const CampoCabecalho &c : campos)
        if (c.nome.compare(nome, Qt::CaseInsensitive) == 0)
            return c.valor;
    return QString();
}

// A Content-Type value whose first token is not "type/subtype".
bool tipo_invalido(const QString &valor) {
    QString tipo = valor.section(u';', 0, 0).trimmed();
    const qsizetype barra = tipo.indexOf(u'/');
    if (barra <= 0 || barra == tipo.size() - 1 || tipo.indexOf(u'/', barra + 1) >= 0)
        return true;
    for (QChar c : tipo)
        if (c.isSpace())
            return true;
    return false;
}

QString texto_utf8(const char *s) {
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace

struct MessageWalker {
    QByteArray bytes;             // the message's bytes (shared with every part)
    GByteArray *origem = nullptr; // the buffer GMime parsed: bytes from `desvio` on
    qsizetype desvio = 0;
    std::vector<MessagePart> partes;

    void parte(GMimeObject *obj, int depth, const QList<CampoCabecalho> *cabecalhos_mensagem, bool em_digest,
               const char *fronteira_pai = nullptr) {
        MessagePart p;
        p._index = int(partes.size());
        p._depth = depth;
        p._headers = cabecalhos_mensagem ? *cabecalhos_mensagem : campos_de(obj);
        // A multipart whose boundary never shows up (a broken or cut message) has no parts: its
        // whole body is text, as mail clients show it, not an empty container.
        const bool multipart_sem_partes =
            GMIME_IS_MULTIPART(obj) && g_mime_multipart_get_count(GMIME_MULTIPART(obj)) == 0;
        p._container = (GMIME_IS_MULTIPART(obj) && !multipart_sem_partes) || GMIME_IS_MESSAGE_PART(obj);

        GMimeContentType *ct = g_mime_object_get_content_type(obj);
        if (ct) {
            gmime::GTexto mime(g_mime_content_type_get_mime_type(ct));
            if (mime)
                p._content_type = QString::fromUtf8(mime.get()).toLower();
        }
        const QString ct_bruto = valor_campo(p._headers, u"Content-Type");
        if (!p._container) {
            // The type is what the header says; GMime falls back to text/plain on
            // parameters it cannot read, the header's own type is still good.
            if (ct_bruto.isNull())
                p._content_type = em_digest ? QStringLiteral("message/rfc822") : QStringLiteral("text/plain");
            else if (tipo_invalido(ct_bruto))
                p._content_type = QStringLiteral("text/plain");
            else
                p._content_type = ct_bruto.section(u';', 0, 0).trimmed().toLower();
        }
        const char *cs = g_mime_object_get_content_type_parameter(obj, "charset");
        if (cs)
            p._charset = QString::fromUtf8(cs).toLower();
        const char *nome = g_mime_object_get_content_disposition_parameter(obj, "filename");
        if (!nome)
            nome = g_mime_object_get_content_type_parameter(obj, "name");
        p._filename = texto_utf8(nome);

        if (GMIME_IS_PART(obj))
            conteudo(GMIME_PART(obj), p);
        else if (multipart_sem_partes)
            conteudo_sem_partes(GMIME_MULTIPART(obj), p);
        else if (GMIME_IS_MESSAGE_PART(obj))
            conteudo_mensagem(obj, fronteira_pai, p);
        if (p._bytes.isNull())
            p._bytes = bytes;

        partes.push_back(std::move(p));

        if (GMIME_IS_MULTIPART(obj)) {
            GMimeMultipart *mp = GMIME_MULTIPART(obj);
            const bool digest = ct && g_mime_content_type_is_type(ct, "multipart", "digest");
            // Read from the parsed header, never through g_mime_multipart_get_boundary: without a
            // boundary that one makes up and sets a new one, re-encoding every parameter of the
            // header, and some parameters make that encoding grow without end.
            const char *fronteira = g_mime_object_get_content_type_parameter(obj, "boundary");
            const int n = g_mime_multipart_get_count(mp);
            for (int i = 0; i < n; ++i)
                if (GMimeObject *filho = g_mime_multipart_get_part(mp, i))
                    parte(filho, depth + 1, nullptr, digest, fronteira);
        } else if (GMIME_IS_MESSAGE_PART(obj)) {
            if (GMimeMessage *interna = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj)))
                mensagem(interna, depth + 1);
        }
    }

    // A message node: the message's header fields, the content of its body.
    // GMime keeps the Content-* fields with the body part: both lists together
    // are the message's header.
    void mensagem(GMimeMessage *msg, int depth) {
        QList<CampoCabecalho> cabecalhos = campos_de(GMIME_OBJECT(msg));
        GMimeObject *corpo = g_mime_message_get_mime_part(msg);
        if (corpo) {
            cabecalhos += campos_de(corpo);
            parte(corpo, depth, &cabecalhos, false);
            return;
        }
        MessagePart p;
        p._index = int(partes.size());
        p._depth = depth;
        p._headers = cabecalhos;
        p._bytes = bytes;
        partes.push_back(std::move(p));
    }

    // An enclosed message's bytes as they stand: from the blank line that ends the part's own
    // header to the line break before the next boundary line of its multipart (the end of the
    // message when it has none). GMime keeps only the parsed message, so the range is found here.
    void conteudo_mensagem(GMimeObject *obj, const char *fronteira_pai, MessagePart &p) {
        p._mensagem = true;
        const QString cte = valor_campo(p._headers, u"Content-Transfer-Encoding").trimmed();
        p._encoding = cte.isEmpty() ? int(GMIME_CONTENT_ENCODING_DEFAULT)
                                    : int(g_mime_content_encoding_from_string(cte.toLatin1().constData()));
        GMimeHeaderList *lista = g_mime_object_get_header_list(obj);
        const int n_campos = lista ? g_mime_header_list_get_count(lista) : 0;
        GMimeHeader *ultimo = n_campos > 0 ? g_mime_header_list_get_header_at(lista, n_campos - 1) : nullptr;
        const gint64 desvio_ultimo = ultimo ? g_mime_header_get_offset(ultimo) : -1;
        if (desvio_ultimo < 0)
            return;
        const char *b = bytes.constData();
        const qsizetype total = bytes.size();
        qsizetype pos = qBound<qsizetype>(0, qsizetype(desvio_ultimo) + desvio, total);
        // The header block ends at its first blank line.
        qsizetype inicio = -1;
        while (pos < total) {
            const char *lf = static_cast<const char *>(std::memchr(b + pos, '\n', size_t(total - pos)));
            const qsizetype n = lf ? lf - (b + pos) : total - pos;
            const qsizetype prox = lf ? pos + n + 1 : total;
            if (n == 0 || (n == 1 && b[pos] == '\r')) {
                inicio = prox;
                break;
            }
            pos = prox;
        }
        if (inicio < 0)
            return;
        qsizetype fim = total;
        if (fronteira_pai && *fronteira_pai) {
            const QByteArray marca = QByteArray("--") + fronteira_pai;
            for (qsizetype l = inicio; l < total;) {
                if (total - l >= marca.size() && std::memcmp(b + l, marca.constData(), size_t(marca.size())) == 0) {
                    fim = l;
                    // The line break before a boundary line belongs to the boundary.
                    if (fim > inicio && b[fim - 1] == '\n')
                        --fim;
                    if (fim > inicio && b[fim - 1] == '\r')
                        --fim;
                    break;
                }
                const char *lf = static_cast<const char *>(std::memchr(b + l, '\n', size_t(total - l)));
                if (!lf)
                    break;
                l = (lf - b) + 1;
            }
        }
        p._bytes = bytes;
        p._inicio = inicio;
        p._fim = std::max(inicio, fim);
    }

    // GMime keeps the body of a multipart without any boundary line as its prologue.
    void conteudo_sem_partes(GMimeMultipart *mp, MessagePart &p) {
        QByteArray corpo(g_mime_multipart_get_prologue(mp));
        corpo += QByteArray(g_mime_multipart_get_epilogue(mp));
        const QString cte = valor_campo(p._headers, u"Content-Transfer-Encoding").trimmed();
        p._encoding = cte.isEmpty() ? int(GMIME_CONTENT_ENCODING_DEFAULT)
                                    : int(g_mime_content_encoding_from_string(cte.toLatin1().constData()));
        p._bytes = corpo.isNull() ? QByteArray("") : corpo;
        p._inicio = 0;
        p._fim = p._bytes.size();
    }

    void conteudo(GMimePart *part, MessagePart &p) {
        GMimeDataWrapper *w = g_mime_part_get_content(part);
        if (!w)
            return;
        p._encoding = int(g_mime_data_wrapper_get_encoding(w));
        GMimeStream *s = g_mime_data_wrapper_get_stream(w);
        if (!s)
            return;
        if (GMIME_IS_STREAM_MEM(s) && g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(s)) == origem) {
            // The content is a stretch of the bytes we gave the parser: keep only its bounds.
            const qsizetype tamanho = bytes.size();
            qsizetype ini = qBound<qsizetype>(0, qsizetype(s->bound_start) + desvio, tamanho);
            qsizetype fim =
                s->bound_end < 0 ? tamanho : qBound<qsizetype>(ini, qsizetype(s->bound_end) + desvio, tamanho);
            p._bytes = bytes;
            p._inicio = ini;
            p._fim = fim;
            return;
        }
        // Content that lives elsewhere (an enclosed message GMime decoded first): copy it.
        gmime::Ref<GMimeStream> destino(g_mime_stream_mem_new());
        g_mime_stream_reset(s);
        g_mime_stream_write_to_stream(s, destino.get());
        GByteArray *arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(destino.get()));
        p._bytes = arr ? QByteArray(reinterpret_cast<const char *>(arr->data), qsizetype(arr->len)) : QByteArray("");
        p._inicio = 0;
        p._fim = p._bytes.size();
    }
};

// ---------------------------------------------------------------------------
// RawMessage

namespace {

// Where the message proper starts in `dados` and the envelope line's extent
// (its start and its end without the line end; equal when there is none).
struct CorteEnvelope {
    qsizetype inicio_envelope = 0;
    qsizetype fim_envelope = 0;
    qsizetype inicio_mensagem = 0;
    bool tem_envelope = false;
    bool envelope_tem_fim_de_linha = false;
};

CorteEnvelope cortar_envelope(QByteArrayView dados) {
    const char *p = dados.data();
    const qsizetype n = dados.size();
    qsizetype pos = 0;
    if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        pos = 3;
    // Blank lines before the envelope line go with it.
    for (;;) {
        const char *lf = static_cast<const char *>(std::memchr(p + pos, '\n', size_t(n - pos)));
        if (!lf || !so_brancos(p + pos, lf - (p + pos)))
            break;
        pos = (lf - p) + 1;
    }
    CorteEnvelope c;
    if (n - pos >= 5 && std::memcmp(p + pos, "From ", 5) == 0) {
        const char *lf = static_cast<const char *>(std::memchr(p + pos, '\n', size_t(n - pos)));
        const qsizetype fim_linha = lf ? (lf - p) : n;
        qsizetype fim_texto = fim_linha;
        if (fim_texto > pos && p[fim_texto - 1] == '\r')
            --fim_texto;
        c.tem_envelope = true;
        c.inicio_envelope = pos;
        c.fim_envelope = fim_texto;
        c.inicio_mensagem = lf ? fim_linha + 1 : n;
        c.envelope_tem_fim_de_linha = lf != nullptr;
    }
    return c;
}

} // namespace

namespace {

// Bytes that are a view of memory the array does not own (QByteArray::fromRawData).
bool sem_dono(const QByteArray &a) {
    return !a.isNull() && !const_cast<QByteArray &>(a).data_ptr().isMutable();
}

} // namespace

RawMessage::RawMessage(const QByteArray &dados) {
    const CorteEnvelope c = cortar_envelope(dados);
    if (c.tem_envelope) {
        _envelope = dados.mid(c.inicio_envelope, c.fim_envelope - c.inicio_envelope);
        if (!c.envelope_tem_fim_de_linha)
            _bytes = QByteArray();
        else if (sem_dono(dados))
            // A view stays a view, valid as long as the bytes it was made from: a huge message
            // read straight from a file's buffer is not copied once more.
            _bytes = QByteArray::fromRawData(dados.constData() + c.inicio_mensagem, dados.size() - c.inicio_mensagem);
        else
            _bytes = dados.mid(c.inicio_mensagem);
    } else {
        _bytes = dados;
    }
}

RawMessage RawMessage::com_envelope(const QByteArray &envelope, const QByteArray &bytes) {
    RawMessage m;
    m._envelope = envelope;
    m._bytes = bytes;
    return m;
}

QByteArrayView RawMessage::sem_envelope(QByteArrayView dados) {
    const CorteEnvelope c = cortar_envelope(dados);
    if (!c.tem_envelope)
        return dados;
    return c.envelope_tem_fim_de_linha ? dados.sliced(c.inicio_mensagem) : QByteArrayView();
}

void RawMessage::campos_brutos(QByteArrayView dados, const QLatin1StringView *nomes, QByteArrayView *valores,
                               int quantidade) {
    for (int i = 0; i < quantidade; ++i)
        valores[i] = QByteArrayView();
    const CorteEnvelope c = cortar_envelope(dados);
    int faltam = quantidade;
    percorrer_cabecalhos(dados.sliced(c.inicio_mensagem), [&](QByteArrayView n, const char *v, qsizetype len) {
        for (int i = 0; i < quantidade; ++i) {
            if (valores[i].data() || n.size() != nomes[i].size() ||
                QLatin1StringView(n.data(), n.size()).compare(nomes[i], Qt::CaseInsensitive) != 0)
                continue;
            // A value may be empty: keep a non-null view so that it still counts as present.
            valores[i] = len > 0 ? QByteArrayView(v, len) : QByteArrayView("", 0);
            --faltam;
        }
        return faltam > 0;
    });
}

QString RawMessage::header(QStringView nome, const QString &padrao) const {
    QString achado;
    bool tem = false;
    percorrer_cabecalhos(_bytes, [&](QByteArrayView n, const char *v, qsizetype len) {
        if (!nome_igual(n, nome))
            return true;
        achado = gmime::texto_de_bytes(desdobrar(v, len));
        tem = true;
        return false;
    });
    return tem ? achado : padrao;
}

bool RawMessage::has_header(QStringView nome) const {
    bool tem = false;
    percorrer_cabecalhos(_bytes, [&](QByteArrayView n, const char *, qsizetype) {
        if (!nome_igual(n, nome))
            return true;
        tem = true;
        return false;
    });
    return tem;
}

QList<CampoCabecalho> RawMessage::headers() const {
    QList<CampoCabecalho> campos;
    percorrer_cabecalhos(_bytes, [&](QByteArrayView n, const char *v, qsizetype len) {
        campos.append({QString::fromLatin1(n), gmime::texto_de_bytes(desdobrar(v, len))});
        return true;
    });
    return campos;
}

bool RawMessage::talvez_multipart() const {
    const QString ct = header(u"Content-Type").trimmed().toLower();
    return ct.startsWith(u"multipart") || ct.startsWith(u"message");
}

bool RawMessage::so_cabecalho() const {
    const char *p = _bytes.constData();
    const qsizetype n = _bytes.size();
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(n)));
    const qsizetype primeira = lf ? lf - p : n;
    qsizetype pos_valor = 0;
    // Only a name of printable ASCII: what the parser surely takes for a field.
    const QByteArrayView nome = nome_do_campo(p, primeira, &pos_valor);
    if (nome.isEmpty() || nome.size() + 1 != pos_valor)
        return false;
    for (const char c : nome)
        if (static_cast<unsigned char>(c) >= 0x7f)
            return false;
    if (std::memchr(p, '\0', size_t(n)))
        return false;
    for (const char *q = lf; q; q = static_cast<const char *>(std::memchr(q + 1, '\n', size_t(n - (q + 1 - p))))) {
        const qsizetype resto = n - (q + 1 - p);
        if (resto == 0)
            break;
        if (q[1] == '\n' || (q[1] == '\r' && (resto == 1 || q[2] == '\n')))
            return false;
    }
    return true;
}

bool RawMessage::is_multipart() const {
    // Most messages say plainly that they are single-part: spare them the parse.
    if (!talvez_multipart())
        return false;
    const std::vector<MessagePart> partes = walk();
    return !partes.empty() && partes.front().is_container();
}

std::vector<MessagePart> RawMessage::walk() const {
    gmime::garantir_inicializado();
    MessageWalker w;
    w.bytes = _bytes;
    // Lines of blanks before the first header would end GMime's header block at once;
    // they are no header (a continuation of nothing), so GMime starts after them.
    const char *p = _bytes.constData();
    for (;;) {
        const char *lf = static_cast<const char *>(std::memchr(p + w.desvio, '\n', size_t(_bytes.size() - w.desvio)));
        if (!lf || lf == p + w.desvio || !so_brancos(p + w.desvio, lf - (p + w.desvio)) ||
            (lf - (p + w.desvio) == 1 && p[w.desvio] == '\r'))
            break;
        w.desvio = (lf - p) + 1;
    }

    // The parser reads the bytes where they are, through a byte array it neither owns nor
    // frees: a huge message is not copied for it. Declared first, it goes last, after every
    // stream GMime made over it.
    // A byte array holds at most G_MAXUINT bytes: a bigger message is read up to there.
    const gsize tamanho = std::min<gsize>(gsize(_bytes.size() - w.desvio), G_MAXUINT);
    // Offsets into these bytes are offsets into `_bytes`: the same length, the same content
    // but for the ":" of address fields the parser could not take.
    const QByteArray para_gmime = sem_grupos_sem_fim(_bytes, w.desvio);
    struct VistaGMime {
        GByteArray *arr;
        ~VistaGMime() { g_byte_array_free(arr, FALSE); }
    } vista{g_byte_array_new_take(reinterpret_cast<guint8 *>(const_cast<char *>(para_gmime.constData() + w.desvio)),
                                  tamanho)};
    gmime::Ref<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(vista.arr));
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
    w.origem = vista.arr;
    gmime::Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    g_mime_parser_set_respect_content_length(parser.get(), FALSE);
    gmime::ParserOptions opcoes = gmime::opcoes_lenientes();
    // Where the loose reading of encoded words would cost more than a small parse, GMime reads them
    // strictly, which is linear; every header value we show is decoded by decode_mime_words anyway.
    constexpr qint64 LIMITE_CUSTO_PALAVRAS = 16 * 1024 * 1024;
    if (custo_palavras_gmime(QByteArrayView(p + w.desvio, _bytes.size() - w.desvio), LIMITE_CUSTO_PALAVRAS) >
        LIMITE_CUSTO_PALAVRAS)
        g_mime_parser_options_set_rfc2047_compliance_mode(opcoes.get(), GMIME_RFC_COMPLIANCE_STRICT);
    gmime::Ref<GMimeMessage> msg(g_mime_parser_construct_message(parser.get(), opcoes.get()));

    if (msg) {
        w.mensagem(msg.get(), 0);
    } else {
        // GMime gave up (no header at all, for instance): the whole text is one plain part.
        MessagePart p;
        p._headers = headers();
        p._bytes = _bytes;
        p._inicio = 0;
        p._fim = _bytes.size();
        w.partes.push_back(std::move(p));
    }
    return std::move(w.partes);
}
