// Header iteration over an mbox file: one item per message of the range index, in order,
// each header read from the start of its own range and never past its end.
#include "falha.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/mbox_stream.h"

#include <QFile>
#include <QTemporaryFile>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    static QTemporaryFile arquivo;
    if (!arquivo.isOpen() && !arquivo.open())
        return 0;
    arquivo.resize(0);
    arquivo.seek(0);
    arquivo.write(reinterpret_cast<const char *>(dados), qint64(tamanho));
    arquivo.flush();
    const auto indice = mailstore::indexar_arquivo_mbox(arquivo.fileName(), 7);
    TIVORE_FUZZ_EXIGIR(indice.has_value());
    auto seq = mailstore::iterar_cabecalhos_mbox(arquivo.fileName());
    mailstore::ItemCabecalhoMbox item;
    qsizetype vistos = 0;
    qint64 fim_anterior = 0;
    while (seq.proxima(item)) {
        ++vistos;
        TIVORE_FUZZ_EXIGIR(item.faixa.inicio >= fim_anterior);
        TIVORE_FUZZ_EXIGIR(item.cabeca.size() <= item.faixa.tamanho());
        TIVORE_FUZZ_EXIGIR(QByteArrayView(reinterpret_cast<const char *>(dados) + item.faixa.inicio,
                                          item.cabeca.size()) == item.cabeca);
        fim_anterior = item.faixa.fim;
    }
    TIVORE_FUZZ_EXIGIR(vistos == indice->quantidade_mensagens());
    return 0;
}
