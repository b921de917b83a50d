#include "mailstore/restos_sem_uso.h"

#include "platform/file_ops.h"

#include <QFile>

namespace mailstore {

QStringList remover_restos_sem_uso(const QStringList &candidatos) {
    QStringList removidos;
    if (candidatos.isEmpty())
        return removidos;
    // One pass over the process table for the whole list.
    const QStringList em_uso = platform::arquivos_usados_por_outros_processos(candidatos);
    for (const QString &c : candidatos) {
        if (em_uso.contains(c))
            continue;
        platform::anunciar_passo_escrita(platform::PassoEscrita::Remocao, c);
        if (QFile::remove(c))
            removidos << c;
    }
    return removidos;
}

} // namespace mailstore
