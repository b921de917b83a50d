#pragma once
// Thunderbird keeps each message's status flags in its "X-Mozilla-Status" and
// "X-Mozilla-Status2" headers. A copy written elsewhere carries them along, so
// a message Thunderbird had marked deleted or hidden stays invisible in the
// copy. This rewrites the two headers of one message's header block so that
// the copy shows as an ordinary message; nothing else changes, byte for byte.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The X-Mozilla-Status bits that survive: read, 0x0002, 0x0004 and 0x1000.
inline constexpr unsigned _TB_FLAGS_MANTER = 0x1007;

struct ResultadoVisibilidade {
    QByteArray bytes;               // the message with the two headers rewritten
    bool alterado = false;          // a flag outside the mask, or a non-zero Status2, was found
    std::optional<QString> status;  // the last X-Mozilla-Status value found (lower-case digits)
    std::optional<QString> status2; // the last X-Mozilla-Status2 value found
    // tornar_cabecalho_visivel_thunderbird: where the unchanged rest of the given bytes begins.
    qsizetype inicio_resto = 0;
};

// Rewrites every X-Mozilla-Status value of the header block as "%04x" of the
// value masked with _TB_FLAGS_MANTER and every X-Mozilla-Status2 value as
// "00000000". The header block ends at the first "\r\n\r\n" or "\n\n"; without
// one the message comes back unchanged. Never throws.
ResultadoVisibilidade tornar_mensagem_visivel_thunderbird(const QByteArray &corpo_bytes);

// The same without copying the body: `bytes` holds only the rewritten header
// block, and the message goes on unchanged from `inicio_resto` of `corpo_bytes`
// (0 with `bytes` empty when there is no header block to rewrite).
ResultadoVisibilidade tornar_cabecalho_visivel_thunderbird(QByteArrayView corpo_bytes);
