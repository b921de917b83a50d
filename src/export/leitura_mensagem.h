#pragma once
// Reading a found message's original bytes for an export, with every way it can fail told as one text.
#include "search/found_email.h"

#include <QString>

#include <exception>

namespace exportacao {

// Reads the message's original bytes and hands them to `usar`, which returns its own error text
// (empty when it did its part). The result is the reading's error, `usar`'s, or the text of an
// exception thrown on the way ("unexpected error" when it has none); empty when all went well.
template <typename Usar> QString com_mensagem_original(const FoundEmail &achado, Usar &&usar) {
    try {
        const Resultado<RawMessage> raw = achado.raw_msg();
        if (!raw)
            return raw.erro;
        return usar(raw.valor);
    } catch (const std::exception &e) {
        const QString erro = QString::fromUtf8(e.what());
        return erro.isEmpty() ? QStringLiteral("unexpected error") : erro;
    }
}

// The same for bytes the caller has already read and checked against the message's
// fingerprint: `usar` gets RawMessage(bytes) (a view of them when they are a view).
template <typename Usar> QString com_mensagem_lida(const QByteArray &bytes, Usar &&usar) {
    try {
        return usar(RawMessage(bytes));
    } catch (const std::exception &e) {
        const QString erro = QString::fromUtf8(e.what());
        return erro.isEmpty() ? QStringLiteral("unexpected error") : erro;
    }
}

} // namespace exportacao
