#include "mailstore/restos_sem_uso.h"

#include "mailstore/temporarios_perfil.h"
#include "platform/file_ops.h"

#include <QFile>
#include <QFileInfo>

namespace mailstore {

QStringList remover_restos_sem_uso(const QStringList &candidatos) {
    QStringList removidos;
    if (candidatos.isEmpty())
        return removidos;
    // One pass over the process table for the whole list.
    const QStringList em_uso = platform::arquivos_usados_por_outros_processos(candidatos);
    for (const QString &c : candidatos) {
        // Held open by another process, or named by a run still alive (it may be between two opens).
        if (em_uso.contains(c) || temporario_de_execucao_viva(QFileInfo(c).fileName()))
            continue;
        platform::anunciar_passo_escrita(platform::PassoEscrita::Remocao, c);
        if (platform::remover_arquivo(c))
            removidos << c;
    }
    return removidos;
}

} // namespace mailstore
