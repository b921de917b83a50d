// The settings-file reader takes any file: it gives back exactly the bytes of a file
// within the cap, refuses one past it, and every refusal names the file.
#include "falha.h"
#include "platform/leitura_texto.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    static QTemporaryDir pasta;
    if (!pasta.isValid())
        return 0;
    const QString caminho = QDir(pasta.path()).filePath(QStringLiteral("settings.ini"));
    const QByteArray bytes(reinterpret_cast<const char *>(dados), qsizetype(tamanho));
    {
        QFile f(caminho);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
    }
    // The first byte picks a cap around the input's size, so both sides of it are tried.
    const qint64 limite = tamanho == 0 ? 0 : qint64(tamanho) - 2 + qint64(dados[0] % 5);
    const platform::LeituraTexto r = platform::ler_arquivo_texto(caminho, limite);
    TIVORE_FUZZ_EXIGIR(!r.ausente);
    if (qint64(tamanho) <= limite) {
        TIVORE_FUZZ_EXIGIR(r.ok && r.bytes == bytes);
    } else {
        TIVORE_FUZZ_EXIGIR(!r.ok && r.bytes.isEmpty() && r.erro.contains(QDir::toNativeSeparators(caminho)));
    }
    return 0;
}
