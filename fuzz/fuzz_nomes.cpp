// Whatever a subject, sender or attachment name holds, the sanitiser gives one safe name:
// one a new folder may have (no separator, no character Windows refuses, no control
// character or direction mark, no trailing dot or blank, no device name), never "." or "..".
#include "falha.h"
#include "mailstore/naming.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    const QString texto = QString::fromUtf8(reinterpret_cast<const char *>(dados), qsizetype(tamanho));
    const QString nome = sanitizar_nome_para_pasta_ou_arquivo(texto, QStringLiteral("no_name"));
    TIVORE_FUZZ_EXIGIR(!nome.isEmpty());
    TIVORE_FUZZ_EXIGIR(validar_nome_nova_pasta(nome).ok);
    TIVORE_FUZZ_EXIGIR(!nome.startsWith(QLatin1Char('.')) && !nome.startsWith(QLatin1Char(' ')));
    return 0;
}
