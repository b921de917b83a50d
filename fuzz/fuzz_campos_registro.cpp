// The fields of a journal line read from its bytes alone: whenever they are given, the parser
// takes the line as an entry and finds the same fields in it.
#include "falha.h"
#include "mailstore/journal.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    const QByteArrayView linha(reinterpret_cast<const char *>(dados), qsizetype(tamanho));
    const std::optional<CamposLinhaRegistro> c = ler_campos_linha_registro(linha);
    if (!c)
        return 0;
    const std::optional<JsonOrdenado> v = ler_linha_registro(linha);
    TIVORE_FUZZ_EXIGIR(v.has_value());
    const CamposLinhaRegistro d = campos_da_entrada(EntradaRegistroAcoes{*v});
    TIVORE_FUZZ_EXIGIR(c->quando == d.quando && c->tipo == d.tipo);
    TIVORE_FUZZ_EXIGIR(c->execucao == d.execucao && c->estado == d.estado && c->id == d.id);
    TIVORE_FUZZ_EXIGIR(c->parte == d.parte && c->pendente == d.pendente);
    return 0;
}
