// prefs.js: the account and identity readers take any file of a profile folder.
#include "profiles/accounts.h"
#include "profiles/prefs_js.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    // One folder serves the whole process, so an input costs one file write and no new directory.
    // Truncating at each open keeps the tail of a longer earlier input out of the next one.
    static QTemporaryDir pasta;
    if (!pasta.isValid())
        return 0;
    QFile f(QDir(pasta.path()).filePath(QStringLiteral("prefs.js")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(reinterpret_cast<const char *>(dados), qint64(tamanho));
    // Closed before the readers run, since they get only the folder's path: bytes still in this
    // object's buffer would be missing from what they read.
    f.close();
    (void)prefs::obter_ordem_contas_prefs(pasta.path());
    (void)prefs::obter_server_id_pastas_locais(pasta.path());
    const LeituraContas contas = ler_contas_reais(pasta.path(), {QStringLiteral("Mail")});
    (void)montar_texto_diagnostico_prefs(contas.servidores, std::nullopt);
    return 0;
}
