#include "platform/arquivo_inteiro.h"

#include <QSaveFile>

namespace platform {

QString gravar_arquivo_inteiro(const QString &caminho, const std::function<QString(QFileDevice &)> &escrever) {
    QSaveFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly))
        return arquivo.errorString();
    const QString erro = escrever(arquivo);
    if (!erro.isEmpty()) {
        arquivo.cancelWriting();
        return erro;
    }
    // A write that failed inside a writer that does not report it (QPdfWriter) leaves the device's error.
    if (arquivo.error() != QFileDevice::NoError) {
        const QString e = arquivo.errorString();
        arquivo.cancelWriting();
        return e;
    }
    if (!arquivo.commit())
        return arquivo.errorString().isEmpty() ? QStringLiteral("the file could not be saved") : arquivo.errorString();
    return {};
}

} // namespace platform
