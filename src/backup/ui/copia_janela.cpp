// Starting, finishing and cleaning up the profile copies of the main window.
#include "backup/copy_worker.h"
#include "backup/diario_backup.h"
#include "backup/medicao.h"
#include "backup/regras_copia.h"
#include "backup/ui/cleaning_dialog.h"
#include "backup/ui/comparacao_backup_dialog.h"
#include "backup/ui/copia_na_janela.h"
#include "backup/ui/pagina_backup.h"
#include "backup/ui/pagina_importacao.h"
#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "base/ui/transferindo_dialog.h"
#include "base/worker_thread.h"
#include "mailstore/naming.h"
#include "profiles/thunderbird_program.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

namespace {

// Restores the cursor on every way out of the measuring.
struct CursorEspera {
    // Qt keeps override cursors on a stack, so this push needs exactly one matching restore, which
    // the destructor gives.
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
    // A copy would run the destructor a second time and pop a cursor that someone else had set.
    CursorEspera(const CursorEspera &) = delete;
    CursorEspera &operator=(const CursorEspera &) = delete;
};

// What the copy left out on purpose (links, pipes, sockets, devices), for the end report.
QString texto_itens_pulados(const ResultadoCopia &copia) {
    // An empty text for zero lets the reports append the result without a check of their own.
    if (copia.itens_pulados <= 0)
        return QString();
    return QStringLiteral(
               "\n\n⚠️ %1 item(s) that are not plain files or folders (links, pipes, sockets or devices) "
               "were left out of the copy; the log names them.")
        .arg(copia.itens_pulados);
}

// What the user entered, already trimmed by the two starters, so a field of blanks reaches the
// checks as empty.
struct FormularioCopia {
    QString origem;
    QString destino;
    QString nome;
};

// Used twice: by the form's checks and by the second look after the confirmation.
const QString TEXTO_JA_EXISTE =
    QStringLiteral("A folder with this name already exists at the destination. Choose another name.");

} // namespace

// The window widget becomes the QObject parent, so this object is deleted with the window.
CopiaNaJanela::CopiaNaJanela(JanelaDasPaginas &janela, QWidget *janela_widget, Chamadas chamadas)
    : QObject(janela_widget), _janela(janela), _janela_widget(janela_widget), _chamadas(std::move(chamadas)) {}

// Both halves are needed. The thread may have ended while operation_finished() is still waiting in
// the queue or removing leftovers, and _copia_em_curso covers that stretch; without it a new copy
// could start in the middle of the cleanup.
bool CopiaNaJanela::copia_em_andamento() const {
    return worker_running(_worker) || _copia_em_curso;
}

CopyWorker *CopiaNaJanela::iniciar_copy_worker(const QString &origem, const QString &destino_completo) {
    // The previous worker has ended (starters refuse while one runs); let its thread finish and drop it.
    if (_worker && !_worker->isRunning()) {
        // Waits for the thread to end completely, since deleting a QThread that is still running
        // aborts the program.
        _worker->wait();
        _worker->deleteLater();
    }
    // A child of the window itself: its shutdown finds it, waits for it and detaches it if it outlasts the wait.
    auto *w = new CopyWorker(origem, destino_completo, _janela_widget);
    _worker = w;
    _copy_worker = w;
    // Set before the thread starts and cleared by whoever settles the copy: operation_finished(),
    // or the quit handler.
    _copia_em_curso = true;
    // Marks a copy whose end hasn't been dealt with. operation_finished() and
    // _encerrar_copia_ao_sair() both clear it, and the quit handler does nothing when it is
    // already null.
    _copia_sem_desfecho = w;
    // Closing the window ends the event loop: operation_finished would never see this copy's end.
    if (!_saida_conectada && QCoreApplication::instance()) {
        // This method runs once per copy, so the flag keeps the quit handler from being connected
        // again with each one.
        _saida_conectada = true;
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [this] { _encerrar_copia_ao_sair(); });
    }
    // The connections are made before start(), so not even the first line is missed. This object
    // lives on the window's thread, so signals sent from the copy's thread are queued and handled
    // there.
    connect(w, &CopyWorker::progress_signal, this, [this](const QString &linha) { _janela.adicionar_log(linha); });
    connect(w, &CopyWorker::alert_tb_signal, this, &CopiaNaJanela::show_thunderbird_alert);
    connect(w, &CopyWorker::finished_signal, this, &CopiaNaJanela::operation_finished);
    w->start();
    return w;
}

namespace {
// The refusal shared by both starters; true when a copy is already running.
bool recusar_se_copia_rodando(QWidget *janela, const CopiaNaJanela &copia) {
    // Asks copia_em_andamento() and not just the thread, so a start is also refused while
    // leftovers are being removed.
    if (!copia.copia_em_andamento())
        return false;
    dialogos::aviso(janela, QStringLiteral("A copy is already in progress"),
                    QStringLiteral("A Backup, Import or automatic backup is already running right now. Wait for it to "
                                   "finish (or click STOP OPERATION) before starting another."));
    return true;
}

// Checks of the name and the target, common to backup and import; true when the start may go on.
bool validar_alvo(QWidget *janela, const FormularioCopia &f, QString *alvo) {
    // The name is checked before it is joined to the destination: QDir::filePath() returns an
    // absolute name unchanged, which would drop the chosen folder.
    const ResultadoSimples nome_ok = validar_nome_nova_pasta(f.nome);
    if (!nome_ok.ok) {
        dialogos::critico(janela, QStringLiteral("Error"),
                          QStringLiteral("This name can't be used for the new folder:\n\n") + nome_ok.erro +
                              QStringLiteral("\n\nChoose another name."));
        return false;
    }
    *alvo = QDir::toNativeSeparators(QDir(f.destino).filePath(f.nome));
    // Example: copying "/home/u/perfil" to "/home/u/perfil/copia" would put the new files where
    // the copy is still reading.
    if (alvo_dentro_da_origem(f.origem, *alvo)) {
        dialogos::critico(janela, QStringLiteral("Error"),
                          QStringLiteral("The destination is inside the folder being copied, so the copy would copy "
                                         "itself.\n\nChoose a destination outside:\n") +
                              f.origem);
        return false;
    }
    // exists() follows links, so it reports false for a link whose target is gone. The second test
    // catches that name as taken too.
    if (QFileInfo::exists(*alvo) || QFileInfo(*alvo).isSymLink()) {
        dialogos::aviso(janela, QStringLiteral("Attention"), TEXTO_JA_EXISTE);
        return false;
    }
    // The path in alvo is written before the last two checks, so the caller may use it only when
    // this returns true.
    return true;
}

// What each page says when one of its fields is missing (an import may create its destination),
// and its confirmation: "<pergunta_origem><source><pergunta_alvo><target>?".
struct TextosFormulario {
    // Both starters fill this struct by position. Swapping two QString fields here would still
    // compile and would show the wrong text to the user.
    QString origem_invalida;
    QString destino_invalido;
    // True for a backup, whose destination must already be there; false for an import.
    bool destino_deve_existir;
    QString nome_vazio;
    QString titulo_confirmacao;
    QString pergunta_origem;
    QString pergunta_alvo;
};

// The form's checks, in the order the page shows its fields, then the name and the target.
bool validar_formulario(QWidget *janela, const FormularioCopia &f, const TextosFormulario &t, QString *alvo) {
    // Stops at the first problem, so the user sees one message at a time.
    if (f.origem.isEmpty() || !QFileInfo::exists(f.origem)) {
        dialogos::critico(janela, QStringLiteral("Error"), t.origem_invalida);
        return false;
    }
    // An empty destination is refused in both cases, because QDir would take it as the program's
    // current folder.
    if (f.destino.isEmpty() || (t.destino_deve_existir && !QFileInfo::exists(f.destino))) {
        dialogos::critico(janela, QStringLiteral("Error"), t.destino_invalido);
        return false;
    }
    if (f.nome.isEmpty()) {
        dialogos::critico(janela, QStringLiteral("Error"), t.nome_vazio);
        return false;
    }
    return validar_alvo(janela, f, alvo);
}

// The question ran its own event loop: a scheduled copy may have started, or the folder appeared.
bool ainda_pode_comecar(QWidget *janela, const CopiaNaJanela &copia, const QString &alvo) {
    // Tells the user itself when it refuses, so the caller has nothing more to show.
    if (recusar_se_copia_rodando(janela, copia))
        return false;
    // The folder was free when the form was checked, but the user may have left the question open
    // for a long time.
    if (QFileInfo::exists(alvo)) {
        dialogos::aviso(janela, QStringLiteral("Attention"), TEXTO_JA_EXISTE);
        return false;
    }
    return true;
}

// A page's way to a start: the form's checks, the user's yes, then the checks again. The target
// when the copy may start; none (the user was told why, or said no) otherwise.
std::optional<QString> alvo_confirmado(QWidget *janela, const CopiaNaJanela &copia, const FormularioCopia &f,
                                       const TextosFormulario &t) {
    QString alvo;
    if (!validar_formulario(janela, f, t, &alvo))
        return std::nullopt;
    // Anything but Yes, including a closed box, ends the start without a message.
    if (caixa_pergunta_sim_nao(janela, t.titulo_confirmacao,
                               t.pergunta_origem + f.origem + t.pergunta_alvo + alvo + QStringLiteral("?")) !=
        QMessageBox::Yes)
        return std::nullopt;
    if (!ainda_pode_comecar(janela, copia, alvo))
        return std::nullopt;
    return alvo;
}
} // namespace

// Puts the window in its busy state and starts the copy. The action and the target are stored
// first because operation_finished() reads them to choose the report and to fill in a result
// without a target. An empty texto_transferencia means no transfer dialog, which is how a backup
// runs; an import passes a text.
CopyWorker *CopiaNaJanela::_comecar_copia_da_janela(const QString &acao, const QString &origem, const QString &alvo,
                                                    const QString &linha_log, const QString &texto_transferencia) {
    _current_action = acao;
    _active_full_target_path = alvo;
    // Lets the first lock notice of this copy open a box again.
    _ja_alertou_bloqueio_nesta_operacao = false;
    Q_EMIT iniciar_permitido(false);
    _janela.permitir_parar(true);
    _janela.mostrar_ocupado(true);
    _janela.adicionar_log(linha_log);
    _transfer_dialog = nullptr;
    if (!texto_transferencia.isEmpty()) {
        _transfer_dialog = new TransferindoDialog(_janela_widget);
        _transfer_dialog->set_message(texto_transferencia);
        _transfer_dialog->show();
    }
    // From here on the result comes through operation_finished(); this call doesn't wait for the
    // copy.
    CopyWorker *w = iniciar_copy_worker(origem, alvo);
    if (!texto_transferencia.isEmpty() && _transfer_dialog)
        connect(w, &CopyWorker::progress_signal, _transfer_dialog, &TransferindoDialog::set_message);
    return w;
}

// Looks for a running copy before reading the form, so the user doesn't get complaints about
// fields when no copy could start anyway. The form is then checked, confirmed and checked again by
// alvo_confirmado(), which has already explained any refusal.
void PaginaBackup::start_backup() {
    if (recusar_se_copia_rodando(window(), _copia))
        return;
    const FormularioCopia f{_txt_source->text().trimmed(), _txt_target_dir->text().trimmed(),
                            _txt_folder_name->text().trimmed()};
    const TextosFormulario textos{QStringLiteral("Select a valid source profile folder."),
                                  QStringLiteral("Select a valid destination folder."),
                                  true,
                                  QStringLiteral("Enter a name for the backup profile folder."),
                                  QStringLiteral("Confirm Backup"),
                                  QStringLiteral("Do you want to start the backup of the folder:\n"),
                                  QStringLiteral("\n\nTo:\n")};
    const std::optional<QString> alvo = alvo_confirmado(window(), _copia, f, textos);
    if (!alvo)
        return;
    // operation_finished() falls back on this path when the result names no source. Set only after
    // the confirmation, so a declined start doesn't replace the earlier one.
    _copia.set_active_source_path(f.origem);
    _copia._comecar_copia_da_janela(QStringLiteral("backup"), f.origem, *alvo,
                                    QStringLiteral("\n--- Starting BACKUP operation ---"), QString());
}

// Same path as start_backup(), with two differences: the destination may be missing, and a
// transfer dialog shows the progress. The active source isn't set, as the import report doesn't
// name it.
void PaginaImportacao::start_import() {
    if (recusar_se_copia_rodando(window(), _copia))
        return;
    const FormularioCopia f{_txt_import_source->text().trimmed(), _txt_import_target->text().trimmed(),
                            _txt_import_folder_name->text().trimmed()};
    const TextosFormulario textos{QStringLiteral("Select the folder where the backup is saved."),
                                  QStringLiteral("Select the destination folder on the computer."),
                                  false,
                                  QStringLiteral("Enter a name for the newly imported profile."),
                                  QStringLiteral("Confirm Import"),
                                  QStringLiteral("Do you want to import the backup from:\n"),
                                  QStringLiteral("\n\nTo the computer at:\n")};
    const std::optional<QString> alvo = alvo_confirmado(window(), _copia, f, textos);
    if (!alvo)
        return;
    _copia._comecar_copia_da_janela(QStringLiteral("import"), f.origem, *alvo,
                                    QStringLiteral("\n--- Starting IMPORT operation ---"),
                                    QStringLiteral("Importing the profile..."));
}

void CopiaNaJanela::show_thunderbird_alert(bool thunderbird_esta_aberto, const QString &msg) {
    // After the application's quit settled the copy, a notice still queued opens no box.
    if (_ja_alertou_bloqueio_nesta_operacao || _copia_encerrada_na_saida) {
        _janela.adicionar_log(QStringLiteral("\n⚠️ ") + msg);
        return;
    }
    // Set before the box opens. The box runs its own event loop, so a second notice arriving
    // meanwhile goes to the log and doesn't stack another box on top.
    _ja_alertou_bloqueio_nesta_operacao = true;
    dialogos::aviso(_janela_widget,
                    thunderbird_esta_aberto ? QStringLiteral("Attention - Thunderbird Open")
                                            : QStringLiteral("Attention - File Temporarily Locked"),
                    msg);
}

void CopiaNaJanela::clean_up_incomplete_copy() {
    // Only a folder the last finished copy reported as its own creation may go.
    ResultadoCopia r;
    r.target_dir = _active_full_target_path;
    // Both conditions matter. If the last finished copy created folder A and the active target is
    // now B, the flag becomes false and B isn't claimed as ours.
    r.criou_pasta_destino =
        _ultimo_resultado_copia.criou_pasta_destino && _ultimo_resultado_copia.target_dir == _active_full_target_path;
    _limpar_copia_incompleta(r);
}

// Removes what an unfinished copy left and logs the outcome, with the cleaning dialog on screen.
// It reuses the dialog opened by parar_operacao() or makes one. It handles events while it works,
// so callers keep _copia_em_curso true until it returns; otherwise a new copy could start
// meanwhile.
void CopiaNaJanela::_limpar_copia_incompleta(const ResultadoCopia &copia) {
    if (!_cleaning_dialog) {
        _cleaning_dialog = new CleaningDialog(_janela_widget);
        _cleaning_dialog->show();
    }
    _cleaning_dialog->set_message(QStringLiteral("Cleaning up incomplete leftovers..."));
    // The removal below runs on this thread and blocks painting, so the dialog gets its chance to
    // appear first.
    QCoreApplication::processEvents();

    const QString alvo = copia.target_dir;
    // The second argument says whether the copy created the folder itself, which the removal needs
    // to know before touching it.
    const ResultadoLimpeza r = remover_copia_incompleta(alvo, copia.criou_pasta_destino);
    QCoreApplication::processEvents();
    switch (r.desfecho) {
    case DesfechoLimpeza::Removida:
        _janela.adicionar_log(QStringLiteral("[CLEANUP] Incomplete folder removed:\n-> ") + alvo);
        break;
    case DesfechoLimpeza::Erro:
        _janela.adicionar_log(QStringLiteral("[CLEANUP ERROR] Failed to remove leftovers: ") + r.erro);
        break;
    case DesfechoLimpeza::Mantida:
        _janela.adicionar_log(QStringLiteral("[CLEANUP] The folder was kept, because ") + r.erro +
                              QStringLiteral(":\n-> ") + alvo);
        break;
    // Not logged: there was no folder to report on.
    case DesfechoLimpeza::NadaARemover:
        break;
    }
    // About a second, so the user sees the dialog even when there was nothing to remove.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
    // Checked again because the events handled above may have led to the dialog being closed
    // elsewhere.
    if (_cleaning_dialog) {
        CleaningDialog *d = _cleaning_dialog;
        // The member is cleared before the dialog closes, so code running during close() can't
        // pick up a dialog on its way out. deleteLater() leaves the deletion to the event loop.
        _cleaning_dialog = nullptr;
        d->stop_animation();
        d->close();
        d->deleteLater();
    }
}

EstatisticasPasta CopiaNaJanela::get_dir_stats(const QString &path) {
    return medir_pasta(path);
}

// The leading :: picks the free function. Without it the name would find this member again and the
// call would never end.
QString CopiaNaJanela::format_bytes(qint64 size_bytes) {
    return ::format_bytes(static_cast<double>(size_bytes));
}

namespace {
// "Open copy to check" / "Not now" question; true only for the first button.
bool perguntar_dois_botoes(QWidget *parent, const QString &titulo, const QString &texto, const QString &sim,
                           const QString &nao) {
    dialogos::CaixaPersonalizada c;
    c.parent = parent;
    c.icone = QMessageBox::Question;
    c.titulo = titulo;
    c.texto = texto;
    // The order counts: the return below takes index 0 as the first button, so sim must stay in
    // front.
    c.botoes = {{sim, QMessageBox::YesRole}, {nao, QMessageBox::NoRole}};
    // Any other value counts as no, so closing the box never agrees to anything.
    return dialogos::caixa_personalizada(c) == 0;
}

void abrir_copia(QWidget *parent, const QString &destino) {
    // A failure is shown with the message from the opener; success needs no word here, as
    // Thunderbird appears.
    const auto [ok, mensagem] = abrir_copia_no_thunderbird(destino);
    if (!ok)
        dialogos::aviso(parent, QStringLiteral("Couldn't open"), mensagem);
}
} // namespace

// Settles a copy on the window's thread. It takes its own snapshot of the result, frees the
// window, and then follows one of four ways: success is reported by type, an incomplete copy is
// kept and its gaps are listed, a cancelled one is removed, and any other failure is removed and
// explained. The order of the tests matters, as the last way takes whatever the first three leave.
void CopiaNaJanela::operation_finished(const ResultadoCopia &resultado) {
    // The application's quit has already settled the copy; no report, no dialog now.
    if (_copia_encerrada_na_saida)
        return;
    _copia_sem_desfecho = nullptr;
    // Everything this report names is taken now: a copy started while its dialogs are open must not
    // change what it shows, journals, opens or removes.
    ResultadoCopia copia = resultado;
    // A result without a target is taken to mean the folder given at the start.
    if (copia.target_dir.isEmpty())
        copia.target_dir = _active_full_target_path;
    // Kept for clean_up_incomplete_copy(), which checks there whether the folder was the copy's
    // own creation.
    _ultimo_resultado_copia = copia;
    // Copied out of the member because preparar_copia() or a new start may change it while the
    // dialogs below are open.
    const QString acao = _current_action;
    const bool eh_backup = acao == QLatin1String("backup");
    const QString origem = copia.source_dir.isEmpty() ? _active_source_path : copia.source_dir;
    const QString destino = copia.target_dir;

    // The window is freed before any box opens. The start buttons work again from here, but a
    // click is still refused as long as _copia_em_curso is true.
    _janela.mostrar_ocupado(false);
    Q_EMIT iniciar_permitido(true);
    _janela.permitir_parar(false);

    // Sends just the folder's name, so "D:\\Backups\\Mail" gives "Mail" on Windows. An incomplete
    // copy counts too, because its folder stays and the name is taken.
    if ((copia.success || copia.incompleto()) && eh_backup)
        Q_EMIT backup_terminou_em(QFileInfo(QDir::fromNativeSeparators(destino)).fileName());
    if (_transfer_dialog) {
        // The member is emptied first, so nothing that runs during close() can use the dialog.
        TransferindoDialog *d = _transfer_dialog;
        _transfer_dialog = nullptr;
        d->stop_animation();
        d->close();
        d->deleteLater();
    }
    // Optional, like the other callbacks: a window that didn't supply it skips the step.
    if (_chamadas.fechar_aviso_backup_agendado)
        _chamadas.fechar_aviso_backup_agendado();

    if (copia.success) {
        // A stop asked for while the last file was being copied: the copy is whole, the dialog has nothing to cover.
        if (_cleaning_dialog) {
            CleaningDialog *d = _cleaning_dialog;
            _cleaning_dialog = nullptr;
            d->stop_animation();
            d->close();
            d->deleteLater();
        }
        // Cleared before the report, whose boxes may stay open for a long time; a new copy may
        // start meanwhile. The snapshot above keeps this report correct if one does.
        _copia_em_curso = false;
        if (eh_backup)
            _relatorio_backup(origem, destino, copia);
        else
            _relatorio_importacao(destino, copia);
        return;
    }

    if (copia.incompleto()) {
        // A stop asked for just as the walk ended: the incomplete copy is kept and reported, so its dialog goes.
        if (_cleaning_dialog) {
            CleaningDialog *d = _cleaning_dialog;
            _cleaning_dialog = nullptr;
            d->stop_animation();
            d->close();
            d->deleteLater();
        }
        // Nothing is removed on this way, so the next copy may start at once, even with the box
        // below still open.
        _copia_em_curso = false;
        _janela.adicionar_log(QStringLiteral("\nOperation incomplete: ") + copia.message + QStringLiteral("\n-> ") +
                              destino);
        // Folders come first, then files. The box shows at most 20: with 23 entries it lists the
        // first 20 and ends with "...".
        const QStringList fora = copia.pastas_nao_lidas + copia.arquivos_nao_copiados;
        dialogos::aviso(_janela_widget, QStringLiteral("Attention - Copy Incomplete"),
                        copia.message +
                            (copia.arquivos_nao_copiados.isEmpty() ? QStringLiteral("\n\nFolders left out:\n")
                                                                   : QStringLiteral("\n\nLeft out:\n")) +
                            fora.mid(0, 20).join(QLatin1Char('\n')) +
                            (fora.size() > 20 ? QStringLiteral("\n...") : QString()));
        return;
    }

    // The cleaning dialog from parar_operacao() is left open on purpose here;
    // _limpar_copia_incompleta() goes on using it and closes it.
    if (copia.cancelado()) {
        _janela.adicionar_log(QStringLiteral("\nOperation interrupted by the user."));
        _limpar_copia_incompleta(copia);
        // Cleared only after the removal, which handles events: a start allowed earlier could run
        // while the folder is being deleted.
        _copia_em_curso = false;
        dialogos::informacao(_janela_widget, QStringLiteral("Interrupted"),
                             QStringLiteral("The operation was cancelled and the leftovers were cleaned up."));
        return;
    }

    // A stop request may have left its dialog open although the copy failed for another reason. It
    // goes, and the removal below opens a fresh one.
    if (_cleaning_dialog) {
        CleaningDialog *d = _cleaning_dialog;
        _cleaning_dialog = nullptr;
        d->stop_animation();
        d->close();
        d->deleteLater();
    }
    _limpar_copia_incompleta(copia);
    // As with a cancelled copy, new starts are refused until the removal is over.
    _copia_em_curso = false;
    dialogos::aviso(_janela_widget, QStringLiteral("Attention - Not Completed"), copia.message);
    _janela.adicionar_log(QStringLiteral("\nOperation interrupted: ") + copia.message);
}

// Measures the source, writes the report to the log and the journal, tells the listeners, and only
// then opens the boxes. With that order the record is complete even if the user leaves the first
// box open. The source is measured now, after the copy, while the copy's size comes from the
// worker's own count.
void CopiaNaJanela::_relatorio_backup(const QString &origem, const QString &destino, const ResultadoCopia &copia) {
    // A result without counts gives zeros, and the comparison below then works with a copy of size
    // 0.
    const DadosCopia dados = copia.copied_bytes.value_or(DadosCopia{});
    EstatisticasPasta est;
    {
        // The inner block ends the wait cursor before any box is shown.
        CursorEspera cursor;
        est = get_dir_stats(origem);
    }
    QString msg = QStringLiteral("Profile copy (Backup) completed Successfully!\n\n📂 Source: ") + origem +
                  QStringLiteral("\n📦 Destination: ") + destino + QStringLiteral("\n\n📏 Original folder size: ") +
                  format_bytes(est.total_bytes) + QStringLiteral("\n📏 Copy size: ") + format_bytes(dados.bytes);
    if (tamanho_muito_diferente(est.total_bytes, dados.bytes))
        msg +=
            QStringLiteral("\n\n⚠️ The size of the copy turned out very different from the size of the source -- "
                           "check whether Thunderbird had a file open during the backup.");
    // Items that couldn't be read are missing from the total, so the source may look smaller than
    // it is and the size comparison less telling.
    if (est.ilegiveis > 0)
        msg +=
            QStringLiteral("\n\n⚠️ %1 item(s) of the source couldn't be read while measuring it, so the original "
                           "size above may be too small.")
                .arg(est.ilegiveis);
    msg += texto_itens_pulados(copia);
    _janela.adicionar_log(QStringLiteral("\n") + msg);

    // The journal gets the same two sizes that the message shows.
    registrar_backup_no_diario(origem, destino, est.total_bytes, dados.bytes);
    // The flag tells the two kinds apart: false for a backup, true for an import.
    Q_EMIT copia_feita(destino, false);
    if (_chamadas.atualizar_sugestao_backup_reduzir)
        _chamadas.atualizar_sugestao_backup_reduzir(true);

    ComparacaoBackupDialog comparacao(_janela_widget, origem, destino,
                                      {est.total_bytes, est.total_arquivos, est.total_pastas},
                                      {dados.bytes, dados.arquivos, dados.pastas});
    // Runs until the user closes the comparison, so the question about opening the copy comes
    // after the figures have been seen.
    dialogos::executar(comparacao);

    if (perguntar_dois_botoes(_janela_widget, QStringLiteral("Success"),
                              msg + QStringLiteral("\n\nDo you want to open this copy now with Thunderbird in offline "
                                                   "mode to check with your own eyes that your emails are really "
                                                   "stored?\nI'll show you the Backup profile, not the working profile "
                                                   "that stays on the computer, ok?"),
                              QStringLiteral(" Open copy to check "), QStringLiteral(" Not now ")))
        abrir_copia(_janela_widget, destino);

    // Judged by the size of the source, not of the copy. A profile of exactly the limit gets no
    // offer.
    if (est.total_bytes > LIMITE_AVISO_BACKUP_GRANDE_BYTES)
        _oferecer_emagrecimento(origem, destino, est.total_bytes);
}

// Without the callback there is nothing to start, so the question isn't asked at all. Otherwise a
// yes passes on both the profile and the backup just made.
void CopiaNaJanela::_oferecer_emagrecimento(const QString &origem, const QString &destino, qint64 tamanho_origem) {
    if (!_chamadas.iniciar_fluxo_emagrecer_perfil)
        return;
    if (perguntar_dois_botoes(
            _janela_widget, QStringLiteral("This backup is big!"),
            QStringLiteral("WOW! This backup of yours (") + format_bytes(tamanho_origem) +
                QStringLiteral(") is really big!\n\nIt makes no sense to keep copying such a heavy profile every "
                               "time, when you can actually store it in a safe place (which is what we just did) and "
                               "start working with a much lighter active profile.\n\nYou can still consult the old "
                               "emails and contacts in the stored backup whenever you need.\nThey're not going "
                               "anywhere.\n\nDo you want to lighten your active profile now in three steps?"),
            QStringLiteral(" I want to lighten my profile now "), QStringLiteral(" Not now ")))
        _chamadas.iniciar_fluxo_emagrecer_perfil(origem, destino);
}

// Shorter than the backup report: nothing is measured or compared and there is no journal entry.
// The listeners hear of the new profile before the question opens, so they don't wait for the
// answer.
void CopiaNaJanela::_relatorio_importacao(const QString &destino, const ResultadoCopia &copia) {
    const QString msg = QStringLiteral("Profile Import Completed Successfully!\n\nThe folder was copied to:\n") +
                        destino + texto_itens_pulados(copia);
    _janela.adicionar_log(QStringLiteral("\n") + msg);
    Q_EMIT copia_feita(destino, true);
    if (perguntar_dois_botoes(_janela_widget, QStringLiteral("Import Complete"),
                              msg +
                                  QStringLiteral("\n\nDo you want to open this imported profile now in Thunderbird to "
                                                 "check the emails?"),
                              QStringLiteral(" Open copy to check "), QStringLiteral(" Not now ")))
        abrir_copia(_janela_widget, destino);
}

// Settles a copy that is still open when the application quits. It takes the copy away from
// operation_finished(), asks it to stop and waits up to limite_ms. If the thread ends in time, the
// outcome is logged here; if not, the handler on the copy's own thread removes the folder later.
void CopiaNaJanela::_encerrar_copia_ao_sair(int limite_ms) {
    CopyWorker *w = _copia_sem_desfecho;
    if (!w)
        return;
    _copia_sem_desfecho = nullptr;
    // Makes operation_finished() return at once and sends lock notices to the log, in case a call
    // was already queued before the disconnect below.
    _copia_encerrada_na_saida = true;
    disconnect(w, &CopyWorker::finished_signal, this, &CopiaNaJanela::operation_finished);
    // The copy removes its own leftovers as its very last act (on its thread, after its last write),
    // so that this also happens should it outlast the wait below.
    auto limpeza_do_worker = std::make_shared<std::optional<ResultadoLimpeza>>();
    // A copy that has already ended gets no handler and leaves the shared value empty; its
    // leftovers are then removed further down, on this thread.
    if (w->isRunning()) {
        // The direct connection runs the handler on the copy's thread, which needs no event loop
        // in the window. The shared pointer is captured by value, so the result's storage survives
        // even when this method returns before the copy ends.
        connect(
            w, &CopyWorker::finished_signal, w,
            [limpeza_do_worker](const ResultadoCopia &r) {
                if (!r.success)
                    *limpeza_do_worker = remover_copia_incompleta(r.target_dir, r.criou_pasta_destino);
            },
            Qt::DirectConnection);
        // Asked for only after the handler is connected, so a copy that stops at once still cleans
        // up after itself.
        w->stop();
    }
    // On a timeout _copia_em_curso stays true, since the copy really is still running, and its
    // result isn't read.
    if (!w->wait(limite_ms)) {
        _janela.adicionar_log(QStringLiteral("[CLEANUP] The copy is still finishing a file; its folder is removed when "
                                             "it stops:\n-> ") +
                              w->target_dir);
        return;
    }
    _copia_em_curso = false;
    // Read after a successful wait(), when the thread can no longer change it.
    const ResultadoCopia r = w->resultado_final();
    if (r.success)
        return; // a whole copy stays
    // The run has ended, so what its thread wrote is visible here.
    const ResultadoLimpeza limpeza = limpeza_do_worker->has_value()
                                         ? **limpeza_do_worker
                                         : remover_copia_incompleta(r.target_dir, r.criou_pasta_destino);
    // Logs the same four outcomes as _limpar_copia_incompleta(), but without a dialog or the
    // one-second pause, as the application is closing.
    switch (limpeza.desfecho) {
    case DesfechoLimpeza::Removida:
        _janela.adicionar_log(QStringLiteral("[CLEANUP] Incomplete folder removed:\n-> ") + r.target_dir);
        break;
    case DesfechoLimpeza::Erro:
        _janela.adicionar_log(QStringLiteral("[CLEANUP ERROR] Failed to remove leftovers: ") + limpeza.erro);
        break;
    case DesfechoLimpeza::Mantida:
        _janela.adicionar_log(QStringLiteral("[CLEANUP] The folder was kept, because ") + limpeza.erro +
                              QStringLiteral(":\n-> ") + r.target_dir);
        break;
    case DesfechoLimpeza::NadaARemover:
        break;
    }
}

// Sets the state that _comecar_copia_da_janela() would set, plus the source path, but starts no
// copy and touches neither the log nor the busy display. Those steps are left to the caller.
void CopiaNaJanela::preparar_copia(const QString &acao, const QString &origem, const QString &alvo) {
    _current_action = acao;
    _active_full_target_path = alvo;
    _active_source_path = origem;
    _ja_alertou_bloqueio_nesta_operacao = false;
    Q_EMIT iniciar_permitido(false);
}

// Returns whether there was a copy to stop, not whether it was stopped: answering No still gives
// true, and false means that no copy was running.
bool CopiaNaJanela::parar_operacao() {
    if (!worker_running(_worker))
        return false;

    const auto resposta = caixa_pergunta_sim_nao(
        _janela_widget, QStringLiteral("Interrupt Operation"),
        QStringLiteral("Are you sure you want to interrupt the operation in progress?\n\nThe copy will be voided "
                       "and the leftovers of the incomplete folder will be DELETED."),
        QMessageBox::No);
    if (resposta != QMessageBox::Yes)
        return true;
    _janela.adicionar_log(QStringLiteral("\n[REQUEST] Cancellation requested by the user. Interrupting..."));
    // A second request would have nothing to add, so stopping is switched off;
    // operation_finished() leaves it off until the next start.
    _janela.permitir_parar(false);
    if (_transfer_dialog) {
        TransferindoDialog *animacao = _transfer_dialog;
        // The transfer dialog makes way for the cleaning dialog. With the member empty,
        // operation_finished() skips closing it again.
        _transfer_dialog = nullptr;
        animacao->stop_animation();
        animacao->close();
        animacao->deleteLater();
    }
    // The copy may have ended while the question was open: then there is nothing left to clean.
    if (!worker_running(_worker))
        return true;
    // Stays open after this method returns. operation_finished() closes it or hands it on to the
    // cleanup, depending on how the copy ended.
    _cleaning_dialog = new CleaningDialog(_janela_widget);
    _cleaning_dialog->show();
    // Let the cleaning dialog paint before the copy is stopped.
    QApplication::processEvents();
    // Only a request: the copy ends on its own thread and its outcome arrives through
    // finished_signal.
    _worker->stop();
    return true;
}

QList<WorkerThread *> CopiaNaJanela::trabalhos() const {
    // Gives an empty list before the first copy, so a caller can loop over the result without
    // meeting a null entry.
    if (!_worker)
        return {};
    return {_worker};
}
