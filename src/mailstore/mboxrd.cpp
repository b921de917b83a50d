/*
 * Removes one level of mboxrd quoting in a single pass over the lines, copying the stretches
 * between dropped bytes in bulk; the message version rebuilds its message only if a line matched.
 */
#include "mailstore/mboxrd.h"

#include <cstring>

namespace mailstore {

namespace {
// Length of the quoting run at `p` when the line is ^>+From , else 0.
qsizetype citacao_no_inicio(const char *p, qsizetype resto) {
    qsizetype i = 0;
    while (i < resto && p[i] == '>')
        ++i;
    // With fewer than five bytes left, memcmp would read past the end.
    if (i == 0 || resto - i < 5 || std::memcmp(p + i, "From ", 5) != 0)
        return 0;
    return i;
}
} // namespace

QByteArray desfazer_citacao_mboxrd(const QByteArray &bytes) {
    const char *p = bytes.constData();
    const qsizetype n = bytes.size();
    QByteArray saida;
    qsizetype copiado = 0; // bytes[0, copiado) are already in `saida`
    qsizetype pos = 0;
    while (pos < n) {
        if (p[pos] == '>' && citacao_no_inicio(p + pos, n - pos) > 0) {
            if (saida.isNull())
                saida.reserve(n);
            // For "a\n>>From b" the match at 2 appends "a\n" and moves copiado to 3, so ">From b"
            // is copied later.
            saida.append(p + copiado, pos - copiado);
            copiado = pos + 1; // the first ">" is dropped
        }
        const void *lf = std::memchr(p + pos, '\n', size_t(n - pos));
        if (!lf)
            break;
        pos = static_cast<const char *>(lf) - p + 1;
    }
    if (copiado == 0)
        return bytes;
    saida.append(p + copiado, n - copiado);
    return saida;
}

RawMessage mensagem_sem_citacao_mboxrd(const RawMessage &msg) {
    const QByteArray corpo = desfazer_citacao_mboxrd(msg.to_bytes());
    // Qt's implicit sharing makes equal pointers the sign that nothing was dropped.
    if (corpo.constData() == msg.to_bytes().constData())
        return msg;
    return RawMessage::com_envelope(msg.envelope_line(), corpo);
}

} // namespace mailstore
