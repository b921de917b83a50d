#pragma once
#include "mailstore/raw_message.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace viewer {

// The body of a message made ready for the view: HTML whose inline images
// (cid: references to parts of the message) are embedded as data URIs, plus
// those images by Content-ID for the resource loader. Web images keep their
// addresses: the viewer fetches them itself, off the painting path.
struct CorpoPreparado {
    QString html;
    // Cleaned Content-ID -> data URI, in the order the ids were first met.
    QList<QPair<QString, QString>> imagens_cid;

    QHash<QString, QString> imagens_cid_por_id() const;
};

// `raw_msg` may be null. `raw_body` gives the record's body text, asked only when the
// message yields no HTML part. `cancelado`, when given, is polled between parts.
CorpoPreparado preparar_corpo_email(const RawMessage *raw_msg, const std::function<QString()> &raw_body,
                                    const std::function<bool()> &cancelado = {});

// The prepared HTML alone.
QString process_email_html_content(const RawMessage *raw_msg, const QString &raw_body);

// Replaces every src="cid:<id>" (either quote, any letter case) by src="<data URI>".
QString substituir_referencias_cid(const QString &html, const QString &id, const QString &data_uri);

} // namespace viewer
