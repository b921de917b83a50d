// Encoded words: any header text decodes, in time linear in its length.
#include "mailstore/palavras_codificadas.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    const QString texto = QString::fromUtf8(reinterpret_cast<const char *>(dados), qsizetype(tamanho));
    (void)decode_mime_words(texto);
    (void)decode_mime_words(QString::fromLatin1(reinterpret_cast<const char *>(dados), qsizetype(tamanho)));
    return 0;
}
