// The viewer's body preparation takes any message: the prepared body stays within its
// bound, every inline part is kept once by its id, and no image is copied into the text.
#include "falha.h"
#include "mailstore/raw_message.h"
#include "viewer/preparacao_corpo.h"

#include <QSet>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    const QByteArray bytes(reinterpret_cast<const char *>(dados), qsizetype(tamanho));
    const RawMessage msg(bytes);
    const QString texto = QString::fromUtf8(bytes);
    const viewer::CorpoPreparado r = viewer::preparar_corpo_email(&msg, [&texto] { return texto; });
    TIVORE_FUZZ_EXIGIR(r.html.size() <= viewer::LIMITE_CORPO_PREPARADO + 4096);
    QSet<QString> ids;
    for (const auto &[id, imagem] : r.imagens_cid) {
        TIVORE_FUZZ_EXIGIR(!id.isEmpty() && !imagem.bytes.isEmpty());
        TIVORE_FUZZ_EXIGIR(!ids.contains(id));
        ids.insert(id);
    }
    // No part is copied into the text: the body grows with the message (escapes, closed
    // tags, percent-encoded ids), never with its images times their references.
    TIVORE_FUZZ_EXIGIR(r.html.size() <= 8 * qsizetype(tamanho) + 4096);
    // The same preparation without the message: the record's body alone.
    const viewer::CorpoPreparado s = viewer::preparar_corpo_email(nullptr, [&texto] { return texto; });
    TIVORE_FUZZ_EXIGIR(s.html.size() <= viewer::LIMITE_CORPO_PREPARADO + 4096 && s.imagens_cid.isEmpty());
    return 0;
}
