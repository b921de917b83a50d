// The boundary scanner finds the same message starts whatever the size of the blocks it is fed.
#include "falha.h"
#include "mailstore/mbox_scanner.h"

#include <cstdint>
#include <vector>

using mailstore::ScannerFronteirasMbox;

namespace {
std::vector<qint64> inicios_em_blocos(const char *p, qsizetype n, qsizetype bloco) {
    ScannerFronteirasMbox s;
    std::vector<qint64> inicios;
    // The last block is cut to the bytes that remain, and empty input feeds nothing.
    for (qsizetype i = 0; i < n; i += bloco)
        s.alimentar(p + i, std::min(bloco, n - i), inicios);
    // Needs to follow the last block, as it can still add starts to the list.
    s.finalizar(inicios);
    TIVORE_FUZZ_EXIGIR(s.bytes_lidos() == n);
    return inicios;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    const auto *p = reinterpret_cast<const char *>(dados);
    const auto n = qsizetype(tamanho);
    const std::vector<qint64> inteiro = inicios_em_blocos(p, n, std::max<qsizetype>(n, 1));
    for (size_t i = 1; i < inteiro.size(); ++i)
        TIVORE_FUZZ_EXIGIR(inteiro[i - 1] < inteiro[i]);
    for (const qint64 ini : inteiro) {
        // Checked before the next line reads the byte ahead of the start, which offset 0 does not
        // have.
        TIVORE_FUZZ_EXIGIR(ini > 0 && ini < n);
        TIVORE_FUZZ_EXIGIR(p[ini - 1] == '\n');
    }
    // Blocks of one byte put a block edge between every two bytes of the input.
    for (const qsizetype bloco : {1, 2, 3, 5, 7, 64, 4093})
        TIVORE_FUZZ_EXIGIR(inicios_em_blocos(p, n, bloco) == inteiro);
    return 0;
}
