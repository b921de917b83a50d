#include "viewer/preparacao_corpo.h"

#include "mailstore/corpo_e_anexos.h"
#include "viewer/html_limitado.h"
#include "viewer/politica_recursos.h"
#include "viewer/texto_html.h"

#include <QRegularExpression>

namespace viewer {

QHash<QString, QString> CorpoPreparado::imagens_cid_por_id() const {
    QHash<QString, QString> h;
    for (const auto &[id, uri] : imagens_cid)
        h.insert(id, uri);
    return h;
}

QString substituir_referencias_cid(const QString &html, const QString &id, const QString &data_uri) {
    const QRegularExpression re(QStringLiteral("src=[\"\\']cid:") + QRegularExpression::escape(id) +
                                    QStringLiteral("[\"\\']"),
                                QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype ultimo = 0;
    auto it = re.globalMatch(html);
    if (!it.hasNext())
        return html;
    const QString novo = QLatin1String("src=\"") + data_uri + QLatin1Char('"');
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(html).mid(ultimo, m.capturedStart() - ultimo);
        out += novo;
        ultimo = m.capturedEnd();
    }
    out += QStringView(html).mid(ultimo);
    return out;
}

namespace {

void guardar_cid(QList<QPair<QString, QString>> &lista, const QString &id, const QString &uri) {
    for (auto &par : lista)
        if (par.first == id) {
            par.second = uri; // a later part with the same id wins, in the first one's place
            return;
        }
    lista.append({id, uri});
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
    if (raw_msg && raw_msg->is_multipart()) {
        for (const MessagePart &parte : raw_msg->walk()) {
            if (cancelado && cancelado())
                return r;
            const QString tipo = parte.content_type();
            if (tipo == QLatin1String("text/html")) {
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
                guardar_cid(r.imagens_cid, id, montar_data_uri(tipo, dados));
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
    // The sender's HTML reaches the document only as a bounded tree.
    if (eh_html)
        corpo = limitar_html(corpo);
    for (const auto &[id, uri] : r.imagens_cid) {
        if (cancelado && cancelado())
            return r;
        corpo = substituir_referencias_cid(corpo, id, uri);
    }
    r.html = std::move(corpo);
    return r;
}

QString process_email_html_content(const RawMessage *raw_msg, const QString &raw_body) {
    return preparar_corpo_email(raw_msg, [&raw_body]() { return raw_body; }).html;
}

} // namespace viewer
