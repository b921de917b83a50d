// The journal reader takes any day file: it answers only objects nested no deeper than its
// limit, warns a bounded number of times, and every entry it answers can be described for the
// Recovery table and planned as a restore whose usable copies all lie inside the vault.
// "@COFRE@" in the input stands for the vault's path, so that seeds can name its files.
#include "falha.h"
#include "mailstore/journal.h"
#include "mailstore/journal_description.h"
#include "recovery/restauracao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>

namespace {

void escrever(const QString &caminho, const QByteArray &bytes) {
    QFile f(caminho);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// A vault with one stored copy, a link to a file outside it and that file.
const QString &cofre() {
    static const QString raiz = [] {
        static QTemporaryDir dir;
        const QString vault = dir.filePath(QStringLiteral("vault"));
        QDir().mkpath(vault + QStringLiteral("/_registro"));
        QDir().mkpath(vault + QStringLiteral("/01-01-2026"));
        escrever(vault + QStringLiteral("/01-01-2026/a.mbox"), "From x\n\nhi\n");
        escrever(dir.filePath(QStringLiteral("fora.mbox")), "From y\n\nnot in the vault\n");
        QFile::link(dir.filePath(QStringLiteral("fora.mbox")), vault + QStringLiteral("/01-01-2026/link.mbox"));
        qputenv("TIVORE_VAULT_DIR", QFile::encodeName(vault));
        return QFileInfo(vault).canonicalFilePath();
    }();
    return raiz;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    const QString &raiz = cofre();
    QByteArray bytes(reinterpret_cast<const char *>(dados), qsizetype(tamanho));
    bytes.replace("@COFRE@", raiz.toUtf8());
    int avisos = 0;
    const QList<EntradaRegistroAcoes> entradas =
        ler_conteudo_dia_registro(bytes, QStringLiteral("01-01-2026.jsonl"), [&](const QString &) { ++avisos; });
    TIVORE_FUZZ_EXIGIR(avisos <= 32);
    for (const EntradaRegistroAcoes &e : entradas) {
        TIVORE_FUZZ_EXIGIR(e.dados.is_object());
        TIVORE_FUZZ_EXIGIR(profundidade_json(serializar_entrada(e.dados), PROFUNDIDADE_MAXIMA_REGISTRO) <=
                           PROFUNDIDADE_MAXIMA_REGISTRO);
        (void)descrever_entrada_recuperacao(e);
        const PlanoRestauracao plano = planejar_restauracao(e);
        for (const CopiaListada &c : plano.copias)
            TIVORE_FUZZ_EXIGIR(c.caminho.startsWith(raiz + QLatin1Char('/')));
        for (const CopiaListada &c : plano.recusadas)
            TIVORE_FUZZ_EXIGIR(!c.motivo.isEmpty());
    }
    return 0;
}
