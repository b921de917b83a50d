// profiles.ini: any text is read or refused, never crashes.
#include "profiles/profiles_ini.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    const QString texto = QString::fromUtf8(reinterpret_cast<const char *>(dados), qsizetype(tamanho));
    if (const auto secoes = analisar_ini(texto))
        for (const SecaoIni &s : *secoes)
            (void)s;
    return 0;
}
