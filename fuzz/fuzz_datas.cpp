// The date parser and the three readers that take a Date header as local time take any
// text: each answers a valid date-time within the years the program holds, or none.
#include "falha.h"
#include "mailstore/dates.h"
#include "organiser/arquivamento.h"
#include "organiser/data_mais_antiga.h"
#include "slimming/datas_emagrecimento.h"

#include <QTimeZone>

#include <cstdint>

namespace {

void exigir_valida_ou_nenhuma(const std::optional<QDateTime> &r) {
    if (r)
        TIVORE_FUZZ_EXIGIR(data_hora_representavel(*r));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    const QByteArray bytes(reinterpret_cast<const char *>(dados), qsizetype(tamanho));
    const QString texto = QString::fromUtf8(bytes);
    const std::optional<DataEmail> d = analisar_data_rfc2822(texto);
    if (d) {
        TIVORE_FUZZ_EXIGIR(d->data.isValid() && d->hora.isValid() && data_representavel(d->data));
        TIVORE_FUZZ_EXIGIR(data_hora_representavel(d->sem_fuso()));
    }
    // Fixed offsets, the farthest there are: no zone database needed, every conversion stretched.
    static const QTimeZone zonas[] = {QTimeZone(0), QTimeZone(-12 * 3600), QTimeZone(14 * 3600)};
    for (const QTimeZone &z : zonas) {
        const std::optional<QDateTime> transferencia = data_local_da_mensagem(texto, z);
        exigir_valida_ou_nenhuma(transferencia);
        if (!d)
            TIVORE_FUZZ_EXIGIR(!transferencia);
        exigir_valida_ou_nenhuma(slimming::obter_data_mensagem("From - x\nDate: " + bytes + "\n\n", z));
    }
    const std::optional<QDateTime> mais_antiga = data_email_em_hora_local(texto);
    exigir_valida_ou_nenhuma(mais_antiga);
    if (!d)
        TIVORE_FUZZ_EXIGIR(!mais_antiga);
    return 0;
}
