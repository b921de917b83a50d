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

// The text of a body too large to lay out: its markup dropped, cut to the bound.
QString texto_sem_marcacao(const QString &html) {
    QString r;
    r.reserve(std::min(html.size(), LIMITE_CORPO_PREPARADO));
    bool em_tag = false;
    for (const QChar c : html) {
        if (r.size() >= LIMITE_CORPO_PREPARADO)
            break;
        if (c == u'<')
            em_tag = true;
        else if (c == u'>' && em_tag)
            em_tag = false;
        else if (!em_tag)
            r += c;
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
    bool eh_html = !corpo.isEmpty();
    if (corpo.isEmpty()) {
        const QString bruto = raw_body ? raw_body() : QString();
        eh_html = corpo_e_html(raw_msg, bruto);
        corpo = eh_html ? bruto : texto_simples_para_html(bruto);
    }
    if (cancelado && cancelado())
        return r;
    const auto so_texto = [&](qsizetype tamanho) {
        bool ok = false;
        QString texto = parte_texto ? texto_da_parte(*parte_texto, &ok) : QString();
        if (texto.isEmpty())
            texto = texto_sem_marcacao(corpo);
        // Escaping makes a character up to six: the text is cut so the result stays in the bound.
        r.html = aviso_corpo_grande(tamanho) +
                 texto_simples_para_html(cortar_para_exibicao(texto, LIMITE_CORPO_PREPARADO / 6));
        r.so_texto = true;
        return r;
    };
    if (corpo.size() > LIMITE_CORPO_PREPARADO)
        return so_texto(corpo.size());
    // The sender's HTML reaches the document only as a bounded tree.
    if (eh_html)
        corpo = limitar_html(corpo);
    if (cancelado && cancelado())
        return r;
    QStringList ids;
    for (const auto &par : r.imagens_cid)
        ids << par.first;
    corpo = normalizar_referencias_cid(corpo, ids);
    if (corpo.size() > LIMITE_CORPO_PREPARADO)
        return so_texto(corpo.size());
    r.html = std::move(corpo);
    return r;
}

QString process_email_html_content(const RawMessage *raw_msg, const QString &raw_body) {
    return preparar_corpo_email(raw_msg, [&raw_body]() { return raw_body; }).html;
}

} // namespace viewer
