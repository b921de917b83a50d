#include "schedule/scheduled_run.h"

#include "schedule/backup_silencioso.h"
#include "schedule/handoff_agendamento.h"

#include <QCoreApplication>
#include <memory>
#include <optional>

namespace {
// The reason an open window gave for refusing the run, kept for the windowless
// step that the start-up calls next.
std::optional<QString> g_recusa_da_janela;
} // namespace

bool _tentar_notificar_instancia_aberta_para_backup_agendado() {
    g_recusa_da_janela.reset();
    try {
        std::unique_ptr<QCoreApplication> app_local;
        static int argc = 1;
        static char nome[] = "tivore-tool";
        static char *argv[] = {nome, nullptr};
        if (!QCoreApplication::instance())
            app_local = std::make_unique<QCoreApplication>(argc, argv);
        const RespostaEntrega r = entregar_backup_agendado_a_janela();
        if (r.resultado == ResultadoEntrega::Aceito)
            return true;
        if (r.resultado == ResultadoEntrega::Recusado)
            g_recusa_da_janela = r.motivo;
    } catch (...) {
    }
    return false;
}

int executar_backup_agendado_silencioso() {
    if (g_recusa_da_janela) {
        const QString motivo = *g_recusa_da_janela;
        g_recusa_da_janela.reset();
        try {
            escrever_linha_log_agendado(caminho_log_backup_agendado(),
                                        QStringLiteral("The open window of the program did not take the scheduled "
                                                       "backup: ") +
                                            (motivo.isEmpty() ? QStringLiteral("no reason given.") : motivo));
        } catch (...) {
        }
        return 1;
    }
    return executar_backup_agendado();
}
