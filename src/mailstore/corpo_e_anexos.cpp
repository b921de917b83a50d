/*
 * Picks the body text and the attachments out of a message, working on the flat list of parts that
 * RawMessage::walk() gives, where depth tells which parts lie inside which. For body text, a
 * strict reader of the raw bytes is tried first: parte_unica_simples uses inicio_do_corpo_estrito
 * to find the body and ler_tipo_simples to check the type, and a refusal by either sends the
 * message to the full parse. Attachment calls skip the parse when talvez_multipart says no. The
 * functions keep no state between calls.
 */
#include "mailstore/corpo_e_anexos.h"

#include "mailstore/gmime_util.h"
#include "mailstore/palavras_codificadas.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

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
    // A multipart container never counts, even when marked; the parts inside it are judged on
    // their own.
    return (!p.is_container() || p.is_message()) && disposicao_anexo(p);
}

// "<subject>.eml" of an attached message: its own Subject, else its declared name, else a fixed name.
QString nome_mensagem_anexada(const std::vector<MessagePart> &partes, size_t i) {
    QString nome;
    // A deeper part right after this one is the first part inside the enclosed message, so its
    // headers hold that message's Subject. An enclosed message with no parts listed falls through
    // to its declared name.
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
        // Set before the piece is handed over, so a part counts as having text even if the
        // receiver answers false, and no second part is then tried.
        teve = true;
        return pedaco(t);
    });
    return teve;
}

} // namespace

// The types form the outer loop, so an HTML part wins over a plain one that stands before it. The
// call to texto_em_pedacos must stay last in the condition because it already hands text to the
// receiver; a part that yields none has handed out nothing, so the search can go on to the next
// without mixing two bodies.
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
    // Turns a null string into an empty one, as the overload for simple parts also does.
    return texto.isNull() ? QStringLiteral("") : texto;
}

QString extract_email_body(const RawMessage &msg) {
    // The simple part only views the bytes of `msg`, which outlives it here.
    if (const std::optional<ParteUnicaSimples> p = parte_unica_simples(msg))
        return extract_email_body(*p);
    return extract_email_body(msg.walk());
}

QString extract_email_body(const ParteUnicaSimples &parte) {
    if (parte.conteudo.isEmpty())
        return QStringLiteral("");
    bool ok = false;
    const QString t = gmime::decodificar_charset(parte.conteudo, parte.charset, &ok);
    // An unknown charset gives empty text, just as such a part is passed over on the parsed path.
    return ok ? t : QStringLiteral("");
}

namespace {

bool caractere_de_nome(unsigned char c) {
    return c > 0x20 && c < 0x7f && c != ':';
}

// RFC 2045 token characters.
bool caractere_de_token(unsigned char c) {
    // strchr also finds the closing NUL of its string, so the range test has to come first to keep
    // a zero byte out.
    return c > 0x20 && c < 0x7f && !std::strchr("()<>@,;:\\\"/[]?=", c);
}

// The unfolded value of a field: line breaks dropped, blanks at both ends trimmed.
QByteArray valor_desdobrado(QByteArrayView bruto) {
    // Only the breaks go; the blank that begins a continuation line stays, so "text/plain;\r\n
    // charset=utf-8" becomes "text/plain; charset=utf-8".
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
    // One cursor, `i`, is shared by the helpers below, and each leaves it on the first character
    // it did not take. `text/plain; charset="UTF-8"` gives the type "text/plain" and the charset
    // "utf-8". On false the outputs may already be partly filled, so the caller must drop them.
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
        // Anything but a ";" after a value, such as a comment in parentheses, makes the type not
        // simple.
        if (p[i] != ';')
            return false;
        ++i;
        brancos();
        if (i >= n)
            return true; // a final ";"
        QByteArray nome, valor;
        // "*" is a legal token character, so token() takes it into the name and it has to be
        // looked for separately. A blank before "=" is refused here as well.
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
            // Two charsets leave it open which one counts, so the parser decides.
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
    // The first byte must start a field name, which turns away an empty message, one that opens
    // with a blank line and one that opens with a continuation.
    if (n == 0 || !caractere_de_nome(uchar(p[0])))
        return -1;
    QByteArrayView nome;
    qsizetype valor_ini = -1, valor_fim = -1;
    // A field is reported only when the next field or the empty line shows that no continuation
    // follows. The raw value therefore spans its folds, line breaks included. Fields may have been
    // reported before a later line makes the result -1, so callers must check the result before
    // using them.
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
            // For "A: b\n\nhi" the empty line is at 5 and the result is 6. It equals the size of
            // the message when the body is empty.
            return prox;
        }
        // The CR of a CRLF is already outside `fim`, so one found here stands alone.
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
            // The colon must follow the name directly: "Subject : x" is refused, and so is a line
            // that starts with a colon.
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
    // Bound by reference because the views taken below, and the returned content, point into these
    // bytes; the result must not be used after the message is gone.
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
    // A repeated field is refused rather than choosing one of the two.
    if (inicio_corpo < 0 || n_tipo > 1 || n_cte > 1)
        return std::nullopt;
    ParteUnicaSimples parte;
    if (n_tipo == 1) {
        QByteArray tipo;
        // Without a Content-Type this test is skipped and the charset stays empty.
        if (!ler_tipo_simples(valor_desdobrado(tipo_bruto), tipo, parte.charset) || !tipo.startsWith("text/"))
            return std::nullopt;
    }
    if (n_cte == 1) {
        const QByteArray cte = valor_desdobrado(cte_bruto).toLower();
        // base64 and quoted-printable need decoding, while these three leave the bytes as they
        // are.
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
            // Steps over the parts inside the enclosed message, even when it was empty and not
            // added. With depths 1, 2, 3, 1 and the message first, `i` stops at index 2 and the
            // loop's own increment moves to 3. `p` still refers to the message itself, so the
            // depth compared stays the same.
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
            // "image/png" gives "unnamed_attachment.png".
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
