/*
 * Reports a failed run in the log and in an error box, and tells the caller whether it did so.
 * Both public overloads hand the work to one shared routine and differ just in the log sink they
 * pass as a callback, so the wording is the same for a log widget and for a window's shared log.
 */
#include "base/ui/falha_execucao.h"

#include "base/ui/area_log.h"
#include "base/ui/dialogos.h"
#include "base/ui/pagina.h"

#include <functional>

namespace {

bool mostrar(QWidget *pai, const std::function<void(const QString &)> &registrar, const FimExecucao &fim,
             const QString &execucao, const QString &conselho) {
    if (!fim.falhou())
        return false;
    // Logged before the box is shown, since the box sends the user to the log.
    registrar(QStringLiteral("\n[ERROR] ") + execucao + QStringLiteral(" failed: ") + fim.causa);
    QString texto = execucao + QStringLiteral(" stopped because of an unexpected error:\n\n") + fim.causa;
    if (!conselho.isEmpty())
        texto += QStringLiteral("\n\n") + conselho;
    texto += QStringLiteral("\n\nCheck the log for what was done before the error.");
    dialogos::critico(pai, QStringLiteral("Error"), texto);
    return true;
}

} // namespace

bool mostrar_se_falhou(QWidget *pai, AreaLog *log, const FimExecucao &fim, const QString &execucao,
                       const QString &conselho) {
    return mostrar(
        pai,
        [log](const QString &linha) {
            // With a null log the line is dropped, but the box still appears.
            if (log)
                log->append(linha);
        },
        fim, execucao, conselho);
}

bool mostrar_se_falhou(QWidget *pai, JanelaDasPaginas &janela, const FimExecucao &fim, const QString &execucao,
                       const QString &conselho) {
    return mostrar(
        pai, [&janela](const QString &linha) { janela.adicionar_log(linha); }, fim, execucao, conselho);
}
