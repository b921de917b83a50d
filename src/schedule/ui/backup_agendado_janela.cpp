// The scheduled run handed over to the open window: the local server, the run
// with its notice, and its cancel.
#include "app/ui/tarvelin_app.h"
#include "backup/copy_worker.h"
#include "backup/regras_copia.h"
#include "backup/ui/copia_na_janela.h"
#include "mailstore/armazem_ocupado.h"
#include "schedule/backup_silencioso.h"
#include "schedule/config_agendamento.h"
#include "schedule/handoff_agendamento.h"
#include "schedule/ui/aviso_backup_agendado_dialog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProgressBar>
#include <QPushButton>

void TarvelinApp::_iniciar_servidor_ipc_agendamento() {
    if (ipc_server_agendamento)
        return;
    ipc_server_agendamento = new QLocalServer(this);
    connect(ipc_server_agendamento, &QLocalServer::newConnection, this, &TarvelinApp::_on_ipc_agendamento_nova_conexao);
    // A window that cannot listen never gets a hand-off; scheduled runs then go windowless.
    escutar_servidor_ipc_agendamento(ipc_server_agendamento);
}

void TarvelinApp::_on_ipc_agendamento_nova_conexao() {
    QLocalSocket *socket = ipc_server_agendamento ? ipc_server_agendamento->nextPendingConnection() : nullptr;
    if (!socket)
        return;
    if (!ler_pedido_ipc_agendamento(socket, 1000)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The scheduled process waits only a few seconds for the answer and then copies by itself; a
    // request whose sender is gone is stale, and taking it would make a second copy.
    if (socket->state() != QLocalSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    QString motivo;
    const bool aceito = iniciar_backup_agendado_em_primeiro_plano(&motivo);
    responder_pedido_ipc_agendamento(socket, aceito, motivo);
    socket->deleteLater();
}

bool TarvelinApp::iniciar_backup_agendado_em_primeiro_plano(QString *motivo_recusa) {
    const auto recusar = [motivo_recusa](const QString &motivo) {
        if (motivo_recusa)
            *motivo_recusa = motivo;
        return false;
    };
    // A copy taken while mail is being moved would catch folders half-way.
    if (const std::optional<QString> atividade = mailstore::atividade_armazem_ocupado()) {
        adicionar_log(QStringLiteral("\n[SCHEDULE] The automatic backup was triggered just now, but ") + *atividade +
                      QStringLiteral(" -- this trigger was ignored."));
        return recusar(*atividade + QStringLiteral("; this trigger was ignored."));
    }
    if (copia_na_janela()->copia_em_andamento()) {
        adicionar_log(
            QStringLiteral("\n[SCHEDULE] The automatic backup was triggered just now, but there is already a copy "
                           "in progress -- this trigger was ignored."));
        return recusar(QStringLiteral("a copy is already in progress in the window; this trigger was ignored."));
    }
    std::optional<ConfigAgendamento> config;
    try {
        config = carregar_config_agendamento();
    } catch (const ErroPastaDados &e) {
        return recusar(QString::fromUtf8(e.what()));
    }
    if (!config || config->vazio())
        return recusar(QStringLiteral("no scheduling configuration found."));

    const QString origem = config->perfil_origem();
    const QString destino = config->pasta_destino();
    const QString nome_base = config->nome_base();
    if (origem.isEmpty() || !QFileInfo::exists(origem)) {
        adicionar_log(
            QStringLiteral("\n[SCHEDULE] ERROR: the source profile of the scheduled backup was not found on disk: ") +
            origem);
        return recusar(QStringLiteral("source profile not found on disk: ") + origem);
    }
    if (destino.isEmpty()) {
        adicionar_log(
            QStringLiteral("\n[SCHEDULE] ERROR: the destination folder of the scheduled backup is not configured."));
        return recusar(QStringLiteral("destination folder not configured."));
    }
    if (const ResultadoSimples nome = validar_nome_base_agendado(nome_base); !nome) {
        adicionar_log(QStringLiteral("\n[SCHEDULE] ERROR: the backup name of the schedule can't be used as a folder "
                                     "name: ") +
                      nome_base + QStringLiteral(" (") + nome.erro + QLatin1Char(')'));
        return recusar(QStringLiteral("the backup name can't be used as a folder name: ") + nome_base);
    }
    if (alvo_dentro_da_origem(origem, destino)) {
        adicionar_log(QStringLiteral("\n[SCHEDULE] ERROR: the destination folder of the scheduled backup lies inside "
                                     "the source profile: ") +
                      destino);
        return recusar(QStringLiteral("the destination folder lies inside the source profile: ") + destino);
    }
    // A name of its own (a suffix when the minute's name is taken): the copy
    // worker creates that folder, so a stop removes only what this run made.
    const QString alvo = nome_livre_pasta_backup_agendado(destino, nome_base, QDateTime::currentDateTime());

    copia_na_janela()->preparar_copia(QStringLiteral("backup"), origem, alvo);

    btn_stop->setEnabled(true);
    progress_bar->setRange(0, 0); // busy indicator: an export may have left a 0..N range
    progress_bar->setVisible(true);
    adicionar_log(QStringLiteral("\n⏳ [SCHEDULE] Right now I'm running the backup that was scheduled earlier..."));
    copia_na_janela()->set_transfer_dialog(nullptr);

    if (isMinimized())
        showNormal();
    raise();
    activateWindow();

    auto *aviso = new AvisoBackupAgendadoDialog(this);
    aviso->setAttribute(Qt::WA_DeleteOnClose);
    aviso_backup_agendado = aviso;
    connect(aviso, &AvisoBackupAgendadoDialog::cancelar_solicitado, this,
            &TarvelinApp::_cancelar_backup_agendado_pelo_aviso);
    aviso->show();
    aviso->raise();
    aviso->activateWindow();

    copia_na_janela()->iniciar_copy_worker(origem, alvo);
    return true;
}

void TarvelinApp::_cancelar_backup_agendado_pelo_aviso() {
    if (!worker_running(copia_na_janela()->worker()))
        return;
    copia_na_janela()->worker()->stop();
    adicionar_log(QStringLiteral("\n[SCHEDULE] Automatic backup CANCELLED by the user through the notice."));
}

void TarvelinApp::_fechar_aviso_backup_agendado() {
    if (aviso_backup_agendado)
        aviso_backup_agendado->close();
    aviso_backup_agendado = nullptr;
}
