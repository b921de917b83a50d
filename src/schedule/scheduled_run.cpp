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

// Every outcome of the hand-off goes to the scheduled run's log, so that a run
// that made no copy here always says where it went.
void registrar(const QString &linha) {
    try {
        escrever_linha_log_agendado(caminho_log_backup_agendado(), linha);
    } catch (...) {
    }
}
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
        switch (r.resultado) {
        case ResultadoEntrega::Aceito:
            registrar(QStringLiteral("The scheduled backup was handed over to the open window of the program, "
                                     "which runs it and shows its result."));
            return true;
        case ResultadoEntrega::Recusado:
            g_recusa_da_janela = r.motivo; // logged by the windowless step
            break;
        case ResultadoEntrega::SemJanela:
            registrar(QStringLiteral("No window of the program took the scheduled backup (") + r.motivo +
                      QStringLiteral("); it runs here, without a window."));
            break;
        case ResultadoEntrega::Inseguro:
            registrar(QStringLiteral("The scheduled backup was not handed over to a window: ") + r.motivo +
                      QStringLiteral(". It runs here, without a window."));
            break;
        }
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
