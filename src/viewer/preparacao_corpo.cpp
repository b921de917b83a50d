#include "viewer/preparacao_corpo.h"

#include "mailstore/corpo_e_anexos.h"
#include "viewer/html_limitado.h"
#include "viewer/politica_recursos.h"
#include "viewer/texto_html.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace viewer {

QHash<QString, ImagemInline> CorpoPreparado::imagens_cid_por_id() const {
    QHash<QString, ImagemInline> h;
    for (const auto &[id, imagem] : imagens_cid)
        h.insert(id, imagem);
    return h;
}

QString aviso_corpo_grande(qsizetype caracteres) {
    return QStringLiteral("<p style='color:#c0392b;'><i>This message's formatted body is too large to show "
                          "(%1 characters); its plain text is shown instead.</i></p>")
        .arg(caracteres);
}

QString aviso_texto_cortado(qsizetype mostrados) {
    return QStringLiteral("<p style='color:#c0392b;'><i>This message's text is too long to show whole; only its "
                          "first %1 characters are shown. Save it as .EML to read it all.</i></p>")
        .arg(mostrados);
}

QString texto_limitado_para_html(const QString &texto, qsizetype *mostrados) {
    static const QLatin1String abre("<pre>"), fecha("</pre>");
    // Each line is a block of the document.
    qsizetype fim = texto.size(), linhas = 0;
    for (qsizetype k = texto.indexOf(u'\n'); k >= 0; k = texto.indexOf(u'\n', k + 1))
        if (++linhas >= LINHAS_MAXIMAS_DOCUMENTO) {
            fim = k;
            break;
        }
    qsizetype usados = 0;
    // Room for the tags and for the mark of the cut.
    QString corpo =
        escapar_html_ate(QStringView(texto).first(fim), LIMITE_CORPO_PREPARADO - abre.size() - fecha.size() - 1,
                         CARACTERES_MAXIMOS_DOCUMENTO, &usados);
    if (usados < texto.size())
        corpo += QChar(0x2026);
    if (mostrados)
        *mostrados = usados;
    return abre + corpo + fecha;
}

QString aviso_sem_memoria_html() {
    return QStringLiteral("<p style='color:#c0392b;'><i>This message is too large to show with the memory "
                          "available. Save it as .EML to open it elsewhere.</i></p>");
}

QString normalizar_referencias_cid(const QString &html, const QStringList &ids) {
    if (ids.isEmpty())
        return html;
    // One pass over the body: a rewritten reference is never looked at again.
    QHash<QString, qsizetype> por_chave;
    for (qsizetype i = ids.size() - 1; i >= 0; --i)
        por_chave.insert(ids[i].toCaseFolded(), i); // the first id of a case-folded key wins
    static const QRegularExpression re(QStringLiteral("src=[\"\']cid:([^\"\']*)[\"\']"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype ultimo = 0;
    auto it = re.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        const auto achado = por_chave.constFind(m.captured(1).toCaseFolded());
        if (achado == por_chave.cend())
            continue;
        out += QStringView(html).mid(ultimo, m.capturedStart() - ultimo);
        out += QLatin1String("src=\"cid:") +
               QString::fromLatin1(QUrl::toPercentEncoding(ids[*achado], QByteArrayLiteral("@.+-_~()!$*,;:="))) +
               QLatin1Char('"');
        ultimo = m.capturedEnd();
    }
    if (ultimo == 0)
        return html;
    out += QStringView(html).mid(ultimo);
    return out;
}

namespace {

void guardar_cid(QList<QPair<QString, ImagemInline>> &lista, const QString &id, ImagemInline imagem) {
    for (auto &par : lista)
        if (par.first == id) {
            par.second = std::move(imagem); // a later part with the same id wins, in the first one's place
            return;
        }
    lista.append({id, std::move(imagem)});
}

bool eh_branco(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The common character references; any other stays as it is written.
qsizetype ler_entidade(QStringView s, qsizetype i, QString &r) {
    const qsizetype fim = s.indexOf(u';', i + 1);
    if (fim < 0 || fim - i > 10)
        return 0;
    const QStringView nome = s.sliced(i + 1, fim - i - 1);
    char32_t cp = 0;
    if (nome.startsWith(u'#')) {
        bool ok = false;
        const bool hexa = nome.size() > 1 && (nome[1] == u'x' || nome[1] == u'X');
        cp = nome.sliced(hexa ? 2 : 1).toUInt(&ok, hexa ? 16 : 10);
        if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
    } else {
        static const struct {
            const char *nome;
            char16_t c;
        } nomes[] = {{"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", 0xA0}};
        for (const auto &e : nomes)
            if (nome == QLatin1String(e.nome))
                cp = e.c;
        if (cp == 0)
            return 0;
    }
    r += QString::fromUcs4(&cp, 1);
    return fim + 1 - i;
}

// Tags after which the text goes on on a new line.
bool quebra_linha(QStringView nome) {
    static const char *const nomes[] = {"br", "p",  "div", "tr", "li", "h1", "h2", "h3",    "h4",  "h5",
                                        "h6", "ul", "ol",  "dl", "dt", "dd", "hr", "table", "pre", "blockquote"};
    for (const char *n : nomes)
        if (nome.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The text of a body too costly to lay out, found without parsing it: tags dropped (a line break
// for those that end a line, a blank between table cells), what head, script and style hold
// dropped, runs of blanks made one, the common character references read. Cut at the bound.
QString texto_sem_marcacao(const QString &html) {
    QString r;
    r.reserve(std::min(html.size(), LIMITE_CORPO_PREPARADO));
    const QStringView s(html);
    const qsizetype n = s.size();
    const auto separar = [&](QChar sep) {
        if (r.isEmpty() || r.back() == u'\n')
            return;
        if (r.back() == u' ')
            r.back() = sep;
        else
            r += sep;
    };
    qsizetype i = 0;
    while (i < n && r.size() < LIMITE_CORPO_PREPARADO) {
        const QChar c = s[i];
        if (c == u'<') {
            if (s.sliced(i).startsWith(QLatin1String("<!--"))) {
                const qsizetype fim = s.indexOf(QLatin1String("-->"), i + 4);
                i = fim < 0 ? n : fim + 3;
                continue;
            }
            qsizetype fim = s.indexOf(u'>', i + 1);
            if (fim < 0)
                break; // an unclosed tag: the rest is inside it
            qsizetype k = i + 1;
            const bool fecho = k < fim && s[k] == u'/';
            if (fecho)
                ++k;
            const qsizetype inicio_nome = k;
            while (k < fim && s[k].isLetterOrNumber())
                ++k;
            const QStringView nome = s.sliced(inicio_nome, k - inicio_nome);
            const bool oculto = !fecho && (nome.compare(QLatin1String("script"), Qt::CaseInsensitive) == 0 ||
                                           nome.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0 ||
                                           nome.compare(QLatin1String("head"), Qt::CaseInsensitive) == 0 ||
                                           nome.compare(QLatin1String("title"), Qt::CaseInsensitive) == 0);
            if (oculto) {
                const qsizetype f = s.indexOf(QStringLiteral("</") + nome.toString(), fim, Qt::CaseInsensitive);
                fim = f < 0 ? -1 : s.indexOf(u'>', f);
                if (fim < 0)
                    break;
            } else if (quebra_linha(nome)) {
                separar(u'\n');
            } else if (fecho && (nome.compare(QLatin1String("td"), Qt::CaseInsensitive) == 0 ||
                                 nome.compare(QLatin1String("th"), Qt::CaseInsensitive) == 0)) {
                separar(u' ');
            }
            i = fim + 1;
            continue;
        }
        if (eh_branco(c)) {
            separar(u' ');
            ++i;
            continue;
        }
        if (c == u'&') {
            if (const qsizetype lidos = ler_entidade(s, i, r)) {
                i += lidos;
                continue;
            }
        }
        r += c;
        ++i;
    }
    return r;
}

// A body that is the message's own single HTML part is HTML even without an "<html" tag.
bool corpo_e_html(const RawMessage *raw_msg, const QString &corpo) {
    if (contem_marcador_html(corpo))
        return true;
    if (raw_msg && !raw_msg->is_multipart()) {
        const auto partes = raw_msg->walk();
        return !partes.empty() && partes.front().content_type() == QLatin1String("text/html");
    }
    return false;
}

} // namespace

CorpoPreparado preparar_corpo_email(const RawMessage *raw_msg, const std::function<QString()> &raw_body,
                                    const std::function<bool()> &cancelado) {
    CorpoPreparado r;
    QString corpo;
    std::vector<MessagePart> partes;
    const MessagePart *parte_texto = nullptr; // the first text/plain part, for a body too large to lay out
    if (raw_msg && raw_msg->is_multipart()) {
        partes = raw_msg->walk();
        for (const MessagePart &parte : partes) {
            if (cancelado && cancelado())
                return r;
            const QString tipo = parte.content_type();
            if (tipo == QLatin1String("text/plain")) {
                if (!parte_texto)
                    parte_texto = &parte;
            } else if (tipo == QLatin1String("text/html")) {
                if (!corpo.isEmpty())
                    continue;
                // A part that gives no text leaves the choice to the next one.
                bool ok = false;
                const QString texto = texto_da_parte(parte, &ok);
                if (ok)
                    corpo = texto;
            } else if (tipo.startsWith(QLatin1String("image/"))) {
                const QString cid = parte.content_id();
                if (cid.isEmpty())
                    continue;
                const QString id = limpar_content_id(cid);
                const QByteArray dados = parte.payload();
                if (id.isEmpty() || dados.isEmpty())
                    continue;
                guardar_cid(r.imagens_cid, id,
                            ImagemInline{tipo, dados, parte.filename().isEmpty() ? id : parte.filename()});
            }
        }
    }
    if (corpo.isEmpty()) {
        const QString bruto = raw_body ? raw_body() : QString();
        if (!corpo_e_html(raw_msg, bruto)) {
            // A plain body: shown whole when the document can hold it, else its beginning.
            qsizetype mostrados = 0;
            r.html = texto_limitado_para_html(bruto, &mostrados);
            if (mostrados < bruto.size()) {
                r.html.prepend(aviso_texto_cortado(mostrados));
                r.cortado = true;
            }
            return r;
        }
        corpo = bruto;
    }
    if (cancelado && cancelado())
        return r;
    const auto so_texto = [&](qsizetype tamanho) {
        bool ok = false;
        QString texto = parte_texto ? texto_da_parte(*parte_texto, &ok) : QString();
        if (texto.isEmpty())
            texto = texto_sem_marcacao(corpo);
        qsizetype mostrados = 0;
        const QString pre = texto_limitado_para_html(texto, &mostrados);
        r.cortado = mostrados < texto.size();
        r.html = aviso_corpo_grande(tamanho) + (r.cortado ? aviso_texto_cortado(mostrados) : QString()) + pre;
        r.so_texto = true;
        return r;
    };
    if (corpo.size() > LIMITE_CORPO_PREPARADO)
        return so_texto(corpo.size());
    // The sender's HTML reaches the document only as a bounded tree; one that would cost the
    // document more than it may hold is shown as its text.
    HtmlLimitado limitado = limitar_html_contado(corpo);
    if (limitado.excedido)
        return so_texto(corpo.size());
    if (cancelado && cancelado())
        return r;
    QStringList ids;
    for (const auto &par : r.imagens_cid)
        ids << par.first;
    QString html = normalizar_referencias_cid(limitado.html, ids);
    limitado.html.clear();
    if (html.size() > LIMITE_CORPO_PREPARADO)
        return so_texto(corpo.size());
    r.html = std::move(html);
    return r;
}

QString process_email_html_content(const RawMessage *raw_msg, const QString &raw_body) {
    return preparar_corpo_email(raw_msg, [&raw_body]() { return raw_body; }).html;
}

} // namespace viewer
