// ACTIVATE and DEACTIVATE of the Automatic Backup sub-tab.
#include "base/ui/dialogos.h"
#include "platform/task_scheduler.h"
#include "schedule/agendamento_sistema.h"
#include "schedule/backup_silencioso.h"
#include "schedule/config_agendamento.h"
#include "schedule/status_agendamento.h"
#include "schedule/tarefa_agendada.h"
#include "schedule/ui/pagina_agendamento.h"
#include "schedule/ui/spinbox_com_zero.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The wait cursor, taken down on every way out (always before a message box).
class CursorEspera {
public:
    // Qt keeps override cursors on a stack, so this push needs exactly one matching restore; the
    // flag below tracks whether that restore is still owed.
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { liberar(); }
    void liberar() {
        // An early call is followed by the destructor's own call. Without this test the second one
        // would pop a cursor that some outer code had set.
        if (_ativo)
            QApplication::restoreOverrideCursor();
        _ativo = false;
    }
    // A copy would carry its own flag, and two destructors would then restore a cursor that was
    // set once.
    CursorEspera(const CursorEspera &) = delete;
    CursorEspera &operator=(const CursorEspera &) = delete;

private:
    bool _ativo = true;
};

const QString TITULO_NAO_ATIVOU = QStringLiteral("Could not activate");

// The refusal in the words of the scheduler that refused.
QString texto_recusa(platform::AgendadorSistema agendador, const QString &detalhe) {
    // Each scheduler gets its own advice, except Nenhum, whose detail is shown unwrapped because
    // no command was there to refuse. Schtasks leaves the switch for the text at the end, which
    // also gives the function a return value after the last case.
    switch (agendador) {
    case platform::AgendadorSistema::SystemdUsuario:
        return QStringLiteral("systemd refused to set up the backup timer.\n\nTechnical detail: ") + detalhe +
               QStringLiteral("\n\nTip: the timer belongs to your own user; check that \"systemctl --user\" works "
                              "in a terminal and activate it again.");
    case platform::AgendadorSistema::Cron:
        return QStringLiteral("cron refused the backup's line in your crontab.\n\nTechnical detail: ") + detalhe +
               QStringLiteral("\n\nTip: the line belongs to your own user; check that \"crontab -l\" works in a "
                              "terminal and activate it again.");
    case platform::AgendadorSistema::Nenhum:
        return detalhe;
    case platform::AgendadorSistema::Schtasks:
        break;
    }
    return QStringLiteral("Windows refused to create the scheduled task.\n\nTechnical detail: ") + detalhe +
           QStringLiteral("\n\nTip: try running Tivoré Tool as Administrator and activating it again.");
}

} // namespace

// Works in a fixed order: check the form, register with the system's scheduler, save the record,
// then report. Every failure shows one message and returns. Registration comes before saving, so a
// failed save has to take the registration back.
void PaginaAgendamento::ativar_backup_agendado() {
    const QString origem = _perfil_agenda_selecionado.trimmed();
    const QString destino = _txt_agenda_destino->text().trimmed();
    QString nome_base = _txt_agenda_nome->text().trimmed();
    // The default is filled in before validation, so a blank or all-space name is accepted and the
    // record never stores an empty one.
    if (nome_base.isEmpty())
        nome_base = QString::fromLatin1(NOME_BASE_BACKUP_PADRAO);

    if (origem.isEmpty() || !QFileInfo::exists(origem)) {
        dialogos::aviso(this, QStringLiteral("Attention"),
                        QStringLiteral("Choose a valid source profile before activating the schedule."));
        return;
    }
    if (destino.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("Attention"),
                        QStringLiteral("Choose the backup destination folder before activating the schedule."));
        return;
    }
    if (const ResultadoSimples nome = validar_nome_base_agendado(nome_base); !nome) {
        dialogos::aviso(this, QStringLiteral("Attention"),
                        QStringLiteral("The backup name can't be used as a folder name:\n") + nome_base +
                            QStringLiteral("\n\n") + nome.erro);
        return;
    }
    // mkpath also succeeds when the folder already exists, so activating again with the same
    // destination passes. A folder created here stays even if a later step fails.
    if (!QDir().mkpath(destino) || !QFileInfo(destino).isDir()) {
        dialogos::critico(this, TITULO_NAO_ATIVOU,
                          QStringLiteral("The backup destination folder could not be created:\n") + destino +
                              QStringLiteral("\n\nChoose another destination and try again."));
        return;
    }

    // Read once and reused for the request, the record and the closing message, so all three
    // describe the same mode.
    const QString modo = _modo_agendamento_atual();
    ResultadoTarefa resultado;
    // These outlive the try block because the record and the messages further down are built from
    // the same values that were registered.
    int hora = 0, minuto = 0, dias = 0;
    QString dia_texto;
    QDateTime momento;
    platform::AgendadorSistema agendador = platform::AgendadorSistema::Nenhum;
    try {
        // Scoped to the try block: stack unwinding destroys it before the catch body runs, and a
        // normal exit destroys it before the refusal message, so neither box appears under a wait
        // cursor.
        CursorEspera cursor;
        PedidoAgendamento pedido;
        if (modo == QLatin1String("a_cada_n_dias")) {
            dias = _spin_agenda_intervalo_dias->value();
            hora = _spin_agenda_intervalo_hora->value();
            minuto = _spin_agenda_intervalo_minuto->value();
            pedido.modo = PedidoAgendamento::Modo::ACadaNDias;
            pedido.dias = dias;
            pedido.inicio = QDate::currentDate();
        } else if (modo == QLatin1String("data_especifica")) {
            hora = _spin_agenda_especifica_hora->value();
            minuto = _spin_agenda_especifica_minuto->value();
            // Seconds are set to zero, so the current minute already counts as past. At 14:30:20,
            // choosing 14:30 gives 14:30:00 and is refused, while 14:31 is accepted.
            momento = QDateTime(_date_agenda_especifica->date(), QTime(hora, minuto, 0));
            if (momento <= QDateTime::currentDateTime()) {
                // This box opens while the cursor object is still in scope, so the cursor has to
                // be released by hand.
                cursor.liberar();
                dialogos::aviso(
                    this, QStringLiteral("Attention"),
                    QStringLiteral("The chosen date and time have already passed. Choose a moment in the future."));
                return;
            }
            pedido.modo = PedidoAgendamento::Modo::DataEspecifica;
            pedido.momento = momento;
        } else {
            // Any mode text other than the two above lands here. The request's modo keeps its
            // initial value in this branch; only the weekday is added.
            dia_texto = _combo_agenda_dia->currentText();
            hora = _spin_agenda_hora->value();
            minuto = _spin_agenda_minuto->value();
            pedido.dia_semana = dia_texto;
        }
        pedido.hora = hora;
        pedido.minuto = minuto;
        // Kept in a variable outside the try block, so the refusal text and the rollback address
        // the same scheduler that received the request.
        agendador = platform::agendador_do_sistema();
        resultado = ativar_agendamento(agendador, pedido);
    } catch (const ErroPastaDados &e) {
        dialogos::critico(this, TITULO_NAO_ATIVOU,
                          QStringLiteral("The program's data folder could not be created, so the schedule cannot be "
                                         "kept.\n\nTechnical detail: ") +
                              QString::fromUtf8(e.what()));
        return;
    }

    // Returning before anything is written leaves a previously saved record as it was.
    if (!resultado.first) {
        dialogos::critico(this, TITULO_NAO_ATIVOU, texto_recusa(agendador, resultado.second));
        return;
    }

    // Built from scratch instead of loaded, so fields of a previously used mode are not carried
    // over. Every 3 days at 08:05 stores intervalo_dias 3, inicio, hora 8 and minuto 5, with no
    // dia_semana or data_especifica.
    ConfigAgendamento config;
    config.definir("perfil_origem", origem);
    config.definir("pasta_destino", destino);
    config.definir("nome_base", nome_base);
    config.definir("ativo", true);
    config.definir("modo", modo);
    if (modo == QLatin1String("a_cada_n_dias")) {
        config.definir("intervalo_dias", dias);
        // The two stored dates use different formats, and whatever reads them must match: 5 March
        // 2030 is "05/03/2030" here but "2030-03-05" in data_especifica.
        config.definir("inicio", QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    } else if (modo == QLatin1String("data_especifica")) {
        config.definir("data_especifica", momento.date().toString(QStringLiteral("yyyy-MM-dd")));
    } else {
        config.definir("dia_semana", dia_texto);
    }
    config.definir("hora", hora);
    config.definir("minuto", minuto);

    QString erro_gravacao;
    bool gravou = false;
    // Saving can fail by returning false with a text or by throwing. Both end with gravou false
    // and the reason in erro_gravacao, so one branch handles them.
    try {
        gravou = salvar_config_agendamento(config, &erro_gravacao);
    } catch (const ErroPastaDados &e) {
        erro_gravacao = QString::fromUtf8(e.what());
    }
    if (!gravou) {
        // A task without its record would run with an old or missing schedule: take it back.
        ResultadoTarefa desfeito;
        {
            // The inner block ends the wait cursor before the message box below.
            CursorEspera cursor;
            desfeito = desativar_agendamento(agendador);
        }
        _atualizar_status_agendamento_label();
        QString texto = QStringLiteral("The schedule could not be saved, so the automatic backup was not activated.");
        // The rollback can fail too; the message then says that the task remains, so the user
        // knows to deactivate it later.
        texto += desfeito.first ? QStringLiteral(" The scheduled task was removed again.")
                                : QStringLiteral(" The scheduled task could not be removed again (") + desfeito.second +
                                      QStringLiteral("); deactivate the schedule once the problem is solved.");
        dialogos::critico(this, TITULO_NAO_ATIVOU, texto + QStringLiteral("\n\nTechnical detail: ") + erro_gravacao);
        return;
    }

    _atualizar_status_agendamento_label();

    const QString hhmm = hora_minuto(hora, minuto);
    // Paths are appended with + and never passed through arg(), so a folder name containing
    // something like %1 cannot be taken for a placeholder.
    const QString caminhos =
        QStringLiteral(", from '") + origem + QStringLiteral("' to '") + destino + QStringLiteral("'.");
    if (modo == QLatin1String("a_cada_n_dias")) {
        // Computed from the current time after registration, for display only; the value is not
        // stored.
        const QDateTime primeira = proxima_execucao_a_cada_n_dias(dias, hora, minuto);
        janela().adicionar_log(
            QStringLiteral("\n[SCHEDULE] Automatic backup ACTIVATED: every %1 day(s) at %2, starting today")
                .arg(dias)
                .arg(hhmm) +
            caminhos);
        dialogos::informacao(
            this, QStringLiteral("Schedule Activated"),
            QStringLiteral("Done! The backup will run by itself every %1 day(s), at %2, starting today, "
                           "even with the program closed.\n\nThe first run will be on %3.")
                .arg(dias)
                .arg(hhmm, data_e_hora_texto(primeira)));
    } else if (modo == QLatin1String("data_especifica")) {
        janela().adicionar_log(QStringLiteral("\n[SCHEDULE] Automatic backup ACTIVATED (single date): ") +
                               data_e_hora_texto(momento) + caminhos);
        dialogos::informacao(this, QStringLiteral("Schedule Activated"),
                             QStringLiteral("Done! The backup will run by itself on %1, even with the program closed.")
                                 .arg(data_e_hora_texto(momento)));
    } else {
        janela().adicionar_log(
            QStringLiteral("\n[SCHEDULE] Automatic backup ACTIVATED: every %1 at %2").arg(dia_texto, hhmm) + caminhos);
        dialogos::informacao(this, QStringLiteral("Schedule Activated"),
                             QStringLiteral("Done! The backup will run by itself every %1 at %2, even with the program "
                                            "closed.")
                                 .arg(dia_texto, hhmm));
    }
}

// Removes the task first and marks the record inactive afterwards. If removal is refused, the
// record is not touched and still says active, which matches the task that remains.
void PaginaAgendamento::desativar_backup_agendado() {
    ResultadoTarefa resultado;
    {
        CursorEspera cursor;
        resultado = desativar_agendamento(platform::agendador_do_sistema());
    }
    if (!resultado.first) {
        dialogos::critico(this, QStringLiteral("Could not deactivate"),
                          QStringLiteral("Technical detail: ") + resultado.second);
        return;
    }

    QString erro;
    bool gravou = false;
    try {
        // Only the active flag changes, so source, destination, name and times survive for a later
        // activation. With no saved record, an empty one is used and gets just this flag.
        ConfigAgendamento config = carregar_config_agendamento().value_or(ConfigAgendamento());
        config.definir("ativo", false);
        gravou = salvar_config_agendamento(config, &erro);
    } catch (const ErroPastaDados &e) {
        erro = QString::fromUtf8(e.what());
    }
    // Refreshed before the result is examined, so the label is reread whether or not the save
    // worked.
    _atualizar_status_agendamento_label();
    if (!gravou) {
        dialogos::critico(
            this, QStringLiteral("Could not deactivate"),
            QStringLiteral("The scheduled task was deleted, but the schedule file could not be updated, so "
                           "the status shown may still read active.\n\nTechnical detail: ") +
                erro);
        return;
    }
    janela().adicionar_log(QStringLiteral("\n[SCHEDULE] Automatic backup DEACTIVATED."));
    dialogos::informacao(this, QStringLiteral("Schedule Deactivated"),
                         QStringLiteral("The automatic backup has been deactivated."));
}
