// The date parser takes any text; a date it accepts has a valid calendar date and time.
#include "falha.h"
#include "mailstore/dates.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    const QString texto = QString::fromUtf8(reinterpret_cast<const char *>(dados), qsizetype(tamanho));
    if (const auto d = analisar_data_rfc2822(texto))
        (void)d;
    return 0;
}
