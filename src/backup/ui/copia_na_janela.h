#pragma once
// The profile copy run in the main window: the backup, the import and the
// scheduled run handed over to the window all go through this one object, so
// that only one copy runs at a time and every end is reported and cleaned up
// the same way. The window owns it and hands it to the pages that start copies.
#include "backup/medicao.h"
#include "backup/resultado_copia.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class CleaningDialog;
class CopyWorker;
class JanelaDasPaginas;
class QWidget;
class TransferindoDialog;
class WorkerThread;

class CopiaNaJanela : public QObject {
    Q_OBJECT
public:
    // What the copy asks of the rest of the window once a copy ends.
    struct Chamadas {
        // Closes the scheduled run's notice, if one is open.
        std::function<void()> fechar_aviso_backup_agendado;
        // A backup was made: the Reduce page may now suggest it.
        std::function<void(bool respeitar_escolha_manual)> atualizar_sugestao_backup_reduzir;
        // The user accepted to slim the active profile after a big backup.
        std::function<void(const QString &ativo, const QString &backup)> iniciar_fluxo_emagrecer_perfil;
    };

    // `janela_widget` is the window itself: the parent of every dialog the copy opens.
    CopiaNaJanela(JanelaDasPaginas &janela, QWidget *janela_widget, Chamadas chamadas);

    // Whether a copy (backup, import or scheduled run in the window) is running or still being
    // reported. Every starter refuses while this is true.
    bool copia_em_andamento() const;

    // Creates the CopyWorker for `origem` -> `destino_completo`, stores it in the copy's slot, wires it
    // (log, locked-file notice, operation_finished) and starts it. The caller has checked
    // copia_em_andamento() and set the action and active paths itself (preparar_copia).
    CopyWorker *iniciar_copy_worker(const QString &origem, const QString &destino_completo);

    // What a starter sets before iniciar_copy_worker when it drives the window itself (the
    // scheduled run): the action, the paths the report falls back on, a fresh locked-file notice,
    // and the start buttons locked.
    void preparar_copia(const QString &acao, const QString &origem, const QString &alvo);

    // The start shared by both pages once their checks passed: sets the action and target, locks the
    // start buttons, shows the busy bar, logs `linha_log` and starts the copy. A non-empty
    // `texto_transferencia` opens transfer_dialog with it, which then follows the copy's progress.
    CopyWorker *_comecar_copia_da_janela(const QString &acao, const QString &origem, const QString &alvo,
                                         const QString &linha_log, const QString &texto_transferencia);
    void show_thunderbird_alert(bool thunderbird_esta_aberto, const QString &msg);
    void operation_finished(const ResultadoCopia &resultado);

    // Run when the application quits (its event loop has ended, so operation_finished can no longer
    // run): stops a copy whose result was never handled, waits for it (at most limite_ms) and removes
    // the incomplete folder it created, by the clean-up's own rules and without any dialog. A whole
    // copy is kept. If the copy outlasts the wait, it removes its own leftovers when it ends.
    void _encerrar_copia_ao_sair(int limite_ms = 60000);
    void clean_up_incomplete_copy();
    // The clean-up of one given copy (operation_finished passes what it captured at its start).
    void _limpar_copia_incompleta(const ResultadoCopia &copia);
    void _relatorio_backup(const QString &origem, const QString &destino, const ResultadoCopia &copia);
    void _relatorio_importacao(const QString &destino, const ResultadoCopia &copia);
    void _oferecer_emagrecimento(const QString &origem, const QString &destino, qint64 tamanho_origem);

    static EstatisticasPasta get_dir_stats(const QString &path);
    static QString format_bytes(qint64 size_bytes);

    // "STOP OPERATION" for the copy: asks first, then stops it with the clean-up dialog shown.
    // True when a copy was running (the click was the copy's).
    bool parar_operacao();
    // The copy's thread, for the stop-and-wait when the window closes.
    QList<WorkerThread *> trabalhos() const;

    // The copy of the running or last backup/import/scheduled run (nullptr until the first). A
    // slot counts as running while its worker's thread runs; a running worker is never deleted.
    WorkerThread *worker() const { return _worker; }
    void set_worker(WorkerThread *w) { _worker = w; }
    // The import's animation dialog, or nullptr.
    TransferindoDialog *transfer_dialog() const { return _transfer_dialog; }
    void set_transfer_dialog(TransferindoDialog *d) { _transfer_dialog = d; }
    CleaningDialog *cleaning_dialog() const { return _cleaning_dialog; }
    void set_cleaning_dialog(CleaningDialog *d) { _cleaning_dialog = d; }
    // "backup" or "import": the kind of the running copy.
    const QString &current_action() const { return _current_action; }
    void set_current_action(const QString &acao) { _current_action = acao; }
    const QString &active_full_target_path() const { return _active_full_target_path; }
    void set_active_full_target_path(const QString &p) { _active_full_target_path = p; }
    const QString &active_source_path() const { return _active_source_path; }
    void set_active_source_path(const QString &p) { _active_source_path = p; }

Q_SIGNALS:
    // The pages' start buttons follow this: false when a copy starts, true once it has ended.
    void iniciar_permitido(bool permitido);
    // A backup ended whole or incomplete into the folder named `nome_usado`.
    void backup_terminou_em(const QString &nome_usado);
    // A whole copy is in `pasta`: a backup, once its journal line is written, or an import.
    void copia_feita(const QString &pasta, bool importacao);

private:
    JanelaDasPaginas &_janela;
    QWidget *_janela_widget;
    Chamadas _chamadas;

    WorkerThread *_worker = nullptr;
    CopyWorker *_copy_worker = nullptr; // the same object as _worker, typed, once a copy was started here
    TransferindoDialog *_transfer_dialog = nullptr;
    CleaningDialog *_cleaning_dialog = nullptr;
    QString _current_action = QStringLiteral("backup");
    QString _active_full_target_path;
    QString _active_source_path;
    bool _ja_alertou_bloqueio_nesta_operacao = false;
    // True from the start of a copy until operation_finished has dealt with its result (the clean-up
    // of a stopped or failed copy included), so that no other copy starts while the clean-up runs its
    // own event loop. The report of a finished copy keeps the paths it took at its start instead.
    bool _copia_em_curso = false;
    // The copy whose result has not reached operation_finished yet (none at rest).
    CopyWorker *_copia_sem_desfecho = nullptr;
    bool _saida_conectada = false;
    // Set once the application's quit has settled a copy: a result still queued is then ignored.
    bool _copia_encerrada_na_saida = false;
    // The last result operation_finished received (what clean_up_incomplete_copy() knows of the last copy).
    ResultadoCopia _ultimo_resultado_copia;
};
