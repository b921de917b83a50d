#include "base/ui/falha_execucao.h"

#include "base/ui/area_log.h"
#include "base/ui/dialogos.h"

bool mostrar_se_falhou(QWidget *pai, AreaLog *log, const FimExecucao &fim, const QString &execucao,
                       const QString &conselho) {
    if (!fim.falhou())
        return false;
    if (log)
        log->append(QStringLiteral("\n[ERROR] ") + execucao + QStringLiteral(" failed: ") + fim.causa);
    QString texto = execucao + QStringLiteral(" stopped because of an unexpected error:\n\n") + fim.causa;
    if (!conselho.isEmpty())
        texto += QStringLiteral("\n\n") + conselho;
    texto += QStringLiteral("\n\nCheck the log for what was done before the error.");
    dialogos::critico(pai, QStringLiteral("Error"), texto);
    return true;
}
