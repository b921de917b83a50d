#pragma once
// The organisation widget. One class; its members are declared here grouped by
// the subsystem they serve, each group defined in its own file of this folder.
#include "base/resultado.h"
#include "cleanup/contagem_backup.h"
#include "cleanup/identidade_backup.h"
#include "mailstore/mbox_append.h"
#include "mailstore/mbox_headers.h"
#include "mailstore/mbox_index.h"
#include "mailstore/mbox_rewrite.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/mbox_stream.h"
#include "mailstore/mbox_tipos.h"
#include "mailstore/naming.h"
#include "organiser/arquivamento.h"
#include "organiser/diagnostico_deteccao.h"
#include "organiser/esqueleto_pastas.h"
#include "organiser/estrutura_organizada.h"
#include "organiser/passada_transferencia.h"
#include "organiser/ui/progresso_limpeza_dialog.h"
#include "platform/file_ops.h"
#include "profiles/accounts.h"
#include "profiles/folder_addresses.h"
#include "profiles/mapa_ordenado.h"
#include "profiles/profiles_ini.h"
#include "profiles/ui/perfil_em_uso.h"
#include "slimming/datas_emagrecimento.h"
#include "slimming/executor_emagrecimento.h"
#include "slimming/plano_emagrecimento.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class QLabel;

class QStackedWidget;
class QVBoxLayout;
class QWidget;

// true: the start screen of action tiles; false: the classic screen of big buttons.
inline constexpr bool USAR_LAYOUT_TILES = true;

class QMessageBox;
class QProgressDialog;
class QPushButton;
class QTextEdit;

class AbaOrganizacao : public QWidget, public PerfilEmUso {
    Q_OBJECT
public:
    explicit AbaOrganizacao(QWidget *parent = nullptr);
    ~AbaOrganizacao() override;

Q_SIGNALS:
    // Mail was taken out of its files (a move, a slimming run): `motivo` says by what.
    void correio_alterado(const QString &motivo);

public:
    // The shared state and the screens' widgets, for the window and the tests.
    const QString &caminho_perfil_ativo() const { return _caminho_perfil_ativo; }
    void definir_caminho_perfil_ativo(const QString &caminho) { _caminho_perfil_ativo = caminho; }
    const MapaOrdenado<QString, QStringList> &contas_mapeadas() const { return _contas_mapeadas; }
    void definir_contas_mapeadas(const MapaOrdenado<QString, QStringList> &contas) { _contas_mapeadas = contas; }
    const std::optional<TabelaServidores> &ultimo_debug_servidores() const { return _ultimo_debug_servidores; }
    const std::optional<QString> &ultimo_erro_leitura_mbox() const { return _ultimo_erro_leitura_mbox; }
    void definir_ultimo_erro_leitura_mbox(const std::optional<QString> &erro) { _ultimo_erro_leitura_mbox = erro; }
    const std::optional<DiagnosticoDeteccao> &ultimo_diagnostico_deteccao() const {
        return _ultimo_diagnostico_deteccao;
    }
    double ultima_folga_ui() const { return _ultima_folga_ui; }
    void definir_ultima_folga_ui(double instante) { _ultima_folga_ui = instante; }
    bool acao_em_curso() const { return _acao_em_curso; }
    ProgressoLimpezaDialog *limpeza_progresso() const { return _limpeza_progresso.data(); }
    const std::optional<QSet<QString>> &esvaziar_escolhidas() const { return _esvaziar_escolhidas; }
    void definir_esvaziar_escolhidas(const std::optional<QSet<QString>> &caminhos) { _esvaziar_escolhidas = caminhos; }

    QStackedWidget *stacked_widget() const { return _stacked_widget; }
    QWidget *tela_inicial() const { return _tela_inicial; }
    QWidget *tela_arvore() const { return _tela_arvore; }
    QWidget *tela_escolher_origem() const { return _tela_escolher_origem; }
    QLabel *lbl_aguarde() const { return _lbl_aguarde; }
    QLabel *lbl_status() const { return _lbl_status; }
    QTreeWidget *tree_pastas() const { return _tree_pastas; }
    QLabel *lbl_status_origem() const { return _lbl_status_origem; }
    QTreeWidget *tree_pastas_origem() const { return _tree_pastas_origem; }

    // ---- Mail client profiles (aba_organizacao_profiles.cpp) ----
    // Members of AbaOrganizacao that belong to the profiles subsystem: the active
    // profile, its accounts and the folder tree. The work is done by the engine in
    // src/profiles; these members keep the shared state and delegate.

    // profiles.ini and the active profile.
    std::optional<QString> localizar_profiles_ini() const;
    QList<PerfilIni> listar_perfis_via_ini() const;
    QString encontrar_perfil_ativo() const override;

    // prefs.js readers of the active profile (filled first when empty).
    QStringList obter_ordem_contas_prefs();
    std::optional<QString> obter_server_id_pastas_locais();

    // Accounts of `caminho_perfil` (the active profile when empty).
    QList<ContaReal> obter_contas_reais(const QString &caminho_perfil = QString()) override;
    MapaOrdenado<QString, QList<IdentidadeConta>> obter_identidades_por_servidor(const QString &caminho_prefs,
                                                                                 const QString &caminho_local_folders);
    QString montar_texto_diagnostico_prefs() const;

    // Folder addresses and the account-folder map.
    std::optional<QString> resolver_uri_pasta_thunderbird(const QString &uri,
                                                          const QString &caminho_local_folders) const;
    bool diretorio_pertence_ao_perfil_ativo(const QString &caminho) const;
    MapeamentoContas mapear_contas_pop3_fisico(const QList<ContaReal> &contas_pop3) const;

    // Fills `tree_widget` (default: tree_pastas) with the active profile's folders
    // and shows the profile in `lbl_status` (default: lbl_status). Virtual so that
    // tests can make a filling fail and check that callers give the shared state back.
    void carregar_pastas_locais(QTreeWidget *tree_widget = nullptr, QLabel *lbl_status = nullptr) override;
    // The same for another profile: caminho_perfil_ativo (and, when asked,
    // contas_mapeadas) are swapped for the build and restored afterwards.
    void carregar_pastas_locais_do_perfil(const QString &caminho_perfil, QTreeWidget *tree_widget, QLabel *lbl_status,
                                          bool restaurar_contas_mapeadas) override;

    // Whether Thunderbird runs now (same answer as is_tb_process_running). Never
    // throws: a process table that cannot be read at all answers true.
    bool thunderbird_esta_aberto() const override;
    void atualizar_telas_de_pastas() override;

private:
    // TrocaPerfilTemporaria swaps the shared state for one build.
    friend class TrocaPerfilTemporaria;

    // The active profile folder; empty while not known. Readers fill it lazily
    // from encontrar_perfil_ativo when they find it empty.
    QString _caminho_perfil_ativo;
    // The account folders of the profile whose tree was built last: "pop3",
    // "imap" and (after a build) "todas", each a list of full paths.
    MapaOrdenado<QString, QStringList> _contas_mapeadas{{QStringLiteral("pop3"), {}}, {QStringLiteral("imap"), {}}};
    // Raw tables of the last account read, for the diagnostic text.
    std::optional<TabelaServidores> _ultimo_debug_servidores;
    std::optional<DebugIdentidades> _ultimo_debug_identidades;

    QString encontrar_perfil_por_heuristica() const;
    MapeamentoContas mapear_contas_fisico(const QList<ContaReal> &contas, const QString &protocolo) const;
    void escaniar_estrutura(const QString &diretorio_atual, QTreeWidgetItem *no_pai,
                            const std::optional<QString> &nome_conta_herdada = std::nullopt,
                            const std::optional<QString> &categoria_herdada = std::nullopt);

    // ---- Mail store (aba_organizacao_mailstore.cpp) ----
    // Members of AbaOrganizacao that belong to the mailstore subsystem: the mbox
    // readers, appends and rewrite that run on the window's thread. They delegate to
    // the widget-free engine (mailstore/mbox_*.h) and keep the window alive through
    // one rate-limited event pump.
public:
    // Raw messages of a file as one list (same items as the raw stream); sets ultimo_erro_leitura_mbox.
    QList<QByteArray> dividir_mensagens_mbox(const QString &caminho_arquivo,
                                             qint64 tamanho_bloco = mailstore::TAMANHO_BLOCO_PADRAO);

    // Ranges of a file; empty for an empty or unreadable file (reason in ultimo_erro_leitura_mbox).
    // `estado` receives the size and modification time the ranges belong to: hand them to
    // regravar_origem_sem_faixas.
    std::vector<mailstore::FaixaMensagem>
    indexar_mensagens_mbox(const QString &caminho_arquivo, qint64 tamanho_bloco = mailstore::TAMANHO_BLOCO_PADRAO,
                           const mailstore::callback_progresso &callback_progresso = {}, bool permitir_eventos = true,
                           platform::EstadoArquivo *estado = nullptr);
    qsizetype contar_mensagens_mbox(const QString &caminho_arquivo, bool permitir_eventos = false,
                                    const mailstore::callback_progresso &callback_progresso = {});

    // At most one pass over the pending events per `intervalo` seconds; after a pass,
    // throws mailstore::LimpezaCancelada when the open cleanup progress dialog
    // (_limpeza_progresso) was cancelled. A call within the interval does nothing.
    void _dar_folga_para_interface(double intervalo = 0.15);

    // Verified append of source ranges (each marked unread); false leaves the
    // destination at its old size. A cleanup cancel passes through. Give `estado_origem`
    // (from indexar_mensagens_mbox) to refuse a source that changed since its ranges were read.
    bool anexar_faixas_mbox(const QString &caminho_origem, const std::vector<mailstore::FaixaMensagem> &itens,
                            const QString &caminho_destino,
                            const mailstore::callback_progresso &callback_progresso = {},
                            const QString &rotulo = QString(), const platform::EstadoArquivo *estado_origem = nullptr);

    // Rewrites the source with only the kept ranges; refuses (false) a file whose size
    // or modification time differ from `estado_indexado`. A cleanup cancel passes
    // through after the temporary file was deleted.
    bool regravar_origem_sem_faixas(const QString &caminho_origem,
                                    const std::vector<mailstore::FaixaMensagem> &faixas_mantidas,
                                    const platform::EstadoArquivo &estado_indexado,
                                    const mailstore::callback_progresso &callback_progresso = {},
                                    bool permitir_eventos = true);

private:
    // Why the last read of an mbox file on this thread failed; none after a good read.
    std::optional<QString> _ultimo_erro_leitura_mbox;
    // Monotonic time (seconds) of the last pump that ran; 0.0 makes the next one run at once.
    double _ultima_folga_ui = 0.0;

    // Lazy (range, header bytes) of every numbered message.
    mailstore::SequenciaPorFaixa iterar_mensagens_por_faixa(const QString &caminho_arquivo,
                                                            bool permitir_eventos = false);
    qsizetype contar_mensagens_arvore(const QString &diretorio);

    // ---- Organisation tab (aba_organizacao.cpp, acoes_organizacao.cpp, origem_organizacao.cpp) ----
    // Members of AbaOrganizacao that belong to the organiser: its screens, the
    // tiles' actions, the Year/Month skeleton and the manual source pick.
public:
    QWidget *criar_tela_inicial_classica();

    // The wait line of the start screen with the wait cursor; pair every call
    // (CarregamentoAba does it on every way out).
    void iniciar_carregamento(const QString &mensagem = QStringLiteral("PLEASE WAIT..."));
    void finalizar_carregamento();

    // Runs a tile's action unless one is already running (a click that arrives
    // through the running action's event pumps is ignored). An error that escapes
    // it shows an "Error" box; it never ends the program.
    void executar_acao_exclusiva(const std::function<void()> &acao);

    // The tiles' actions (tile N runs acao_botao_N).
    void acao_botao_1();
    void acao_botao_2();
    void acao_botao_3();
    void acao_botao_4();
    void acao_botao_5();
    void acao_botao_6();
    void acao_botao_7();
    void acao_botao_8();
    void ao_clicar_pasta_origem(QTreeWidgetItem *item, int coluna);

    // The Year/Month skeleton under the active profile's Local Folders.
    ContagemPastas contar_pastas_do_periodo(const QStringList &contas, int ano_inicio, int ano_fim) const;
    ResultadoSimples criar_pastas_locais_por_periodo(const QStringList &contas, int ano_inicio, int ano_fim);

    // Test seams: when set, tiles 4 and 8 hand their choices here instead of to the transfers.
    std::function<void(const QString &modo, bool manter_48h)> _transferencia_automatica_para_testes;
    std::function<void(const QString &caminho_arquivo, const QList<PassadaTransferencia> &mapeamento_contas,
                       const QString &modo, bool manter_48h)>
        _transferencia_manual_para_testes;

private:
    void init_ui();
    QWidget *criar_tela_inicial();
    QWidget *criar_tela_inicial_tiles();
    QWidget *criar_tela_arvore();
    QWidget *criar_tela_escolher_origem();
    // The "Error" box of an action that could not go on.
    void mostrar_erro_acao(const QString &texto);
    void mostrar_exemplo_pop_gmail();
    // The date of the oldest dated message of the active profile's accounts.
    QDateTime obter_data_mais_antiga();
    QString caminho_local_folders_ativo() const;

    bool _acao_em_curso = false;
    QVBoxLayout *_layout_principal = nullptr;
    QStackedWidget *_stacked_widget = nullptr;
    QWidget *_tela_inicial = nullptr;         // start screen with the action tiles
    QWidget *_tela_arvore = nullptr;          // folder-tree screen
    QWidget *_tela_escolher_origem = nullptr; // manual choice of the source folder
    QLabel *_lbl_aguarde = nullptr;
    QLabel *_lbl_status = nullptr;
    QTreeWidget *_tree_pastas = nullptr;
    QLabel *_lbl_status_origem = nullptr;
    QTreeWidget *_tree_pastas_origem = nullptr;

    // Diagnostics of the last header detection; none until the first one.
    std::optional<DiagnosticoDeteccao> _ultimo_diagnostico_deteccao;

    // ---- Mail organiser transfers (aba_organizacao_transfers.cpp) ----
    // Members of AbaOrganizacao that belong to the mail organiser transfers: the
    // manual and the automatic transfer, the header detection of a loose folder and
    // the organised destination folders. The filing itself is widget-free code in
    // src/organiser; these members hand it the window's event pump and progress.
public:
    // Automatic transfer of every POP3 account's Inbox and Sent files. `modo` is
    // "mover" or "copiar"; `manter_48h` (with "mover") also keeps the last 48
    // hours in the sources. Asks, shows progress and its report itself; ends on
    // the refreshed tree screen. Never throws.
    void executar_processo_transferencia(const QString &modo, bool manter_48h);

    // Files one chosen mbox file once per pass, in list order. Checks again that
    // Thunderbird is closed and the file is free; shows progress and its report
    // itself. Never throws.
    void executar_processo_transferencia_manual(const QString &caminho_arquivo,
                                                const QList<PassadaTransferencia> &mapeamento_contas,
                                                const QString &modo, bool manter_48h);

private:
    // Read-only classification of every message of a loose folder by its From,
    // To and Cc against the accounts' addresses. Replaces
    // ultimo_diagnostico_deteccao first. An unreadable file gives total 0 with
    // its reason in ultimo_erro_leitura_mbox.
    ResultadoDeteccao detectar_categoria_e_conta_por_cabecalho(const QString &caminho_origem,
                                                               const QList<ContaReal> &contas_reais,
                                                               bool permitir_eventos = false);

    // The names, in input order, of the accounts that have no "<name>.sbd"
    // directory under either "Received messages.sbd" or "Sent messages.sbd".
    // Reads only.
    static QStringList verificar_estrutura_ja_existe(const QString &caminho_local_folders,
                                                     const QStringList &contas_pop3);

    // A bold red line under the box's rows that blinks every half second while the box lives.
    QLabel *_adicionar_aviso_piscante(QMessageBox *caixa_msgbox, const QString &texto);

    // The window's event pump for the filing engines.
    mailstore::BombaEventos _bomba_transferencia();
    // After an error ended a run (its partial journal entry and the index clean-up are done): a critical box.
    void _relatar_erro_transferencia(const QString &modo, const QString &erro, const ContagemDestino &contagem,
                                     const QList<EstatisticasTransferencia> &estatisticas);
    // The blinking notices of a result box: messages already in place, and those already filed.
    void _adicionar_avisos_transferencia(QMessageBox *caixa, qint64 ja_no_lugar, qint64 ja_arquivadas);
    // The automatic transfer's questions, its run through the engine and its result box.
    void _executar_transferencia_automatica(const QString &modo, bool manter_48h);

    // The automatic result box while it is open (details view and its button).
    QTextEdit *_caixa_texto_detalhes = nullptr;
    QPushButton *_botao_detalhes = nullptr;
    void ajustar_tamanho_e_linhas_detalhes();
    void alternar_texto_botao_detalhes();
    QMessageBox *_caixa_final_automatica = nullptr;

    // ---- Cleanup safety and folder chooser (aba_organizacao_cleanup.cpp, escolha_pastas_limpeza.cpp) ----
    // Members of AbaOrganizacao that belong to the cleanup subsystem: the progress
    // protocol of long cleanup work on the window's thread, the read-only checks of
    // the active profile against its backup, and the cleanup folder chooser. The
    // profile slimming is built on these; each says what it promises.
public:
    // ---- Progress protocol ------------------------------------------------------
    // The open cleanup progress dialog (limpeza_progresso()), or none. At most one exists;
    // every member below looks it up at each call. The event pump _dar_folga_para_interface
    // raises mailstore::LimpezaCancelada after an effective pump that finds it cancelled.

    // True while a cleanup progress dialog is open. Work evaluates it once at its start
    // and passes the answer to the mail-store readers as `permitir_eventos`.
    bool _limpeza_ativa() const;
    // Closes any open dialog, opens a new one titled `titulo` (a child of this widget,
    // application-modal), resets _ultima_folga_ui to 0.0, shows it and processes pending
    // events once so that it is painted before the work starts.
    ProgressoLimpezaDialog *_abrir_progresso_limpeza(const QString &titulo);
    // Hides the open dialog and deletes it later; the member is none first. Harmless twice.
    void _fechar_progresso_limpeza();
    // The step call: without a dialog does nothing at all. Otherwise sets the step and the
    // detail (an omitted detail clears it), the bar when `pct` is given and the notice when
    // `aviso` is given, processes pending events (every time, unthrottled) and then throws
    // mailstore::LimpezaCancelada when the user asked to cancel. Call it once per file, not per message.
    void _limpeza_etapa(const QString &etapa, const QString &detalhe = QString(),
                        std::optional<double> pct = std::nullopt, std::optional<QString> aviso = std::nullopt);
    // A progress callback for file `indice` (from 1) of `total` (0 counts as 1): when a dialog
    // is open it shows `prefixo` + the text as the detail and moves the bar to
    // ((indice - 1) + NN / 100) / total * 100, NN the digits right before a final "%"
    // (trailing white space allowed; none: 0). Processes no events and never throws.
    mailstore::callback_progresso _limpeza_callback(int indice, int total, const QString &prefixo = QString());
    // A file's label for the detail line (cleanup::nome_arquivo_limpeza).
    QString _limpeza_nome_arquivo(const QString &caminho, const QString &base = QString()) const;

    // ---- Checks against the backup -------------------------------------------
    // Whether the backup's file is an identical copy of the active file, decided on every
    // byte (cleanup::copia_identica_no_backup): false for a missing file or folder on either
    // side, other sizes (nothing read), one file under two paths, any read error and a file
    // changed during the read; two empty files are identical. Pumps events after every block,
    // so mailstore::LimpezaCancelada can come out of it (never turned into false).
    // `callback_progresso` gets "Comparing with the Backup: "NAME"... N%" after each block.
    // When identical, `estado_verificado` receives the active file's size and modification
    // time as compared: empty the file only while platform::estado_arquivo still gives them.
    bool _copia_identica_no_backup(const QString &caminho_ativo, const QString &caminho_backup,
                                   const mailstore::callback_progresso &callback_progresso = {},
                                   platform::EstadoArquivo *estado_verificado = nullptr);

private:
    // (tem_espaco, livre, necessario) for a rewrite of `caminho` that keeps `bytes_que_ficam`:
    // measured on the disk the rewrite writes on (a linked file's target folder); free space
    // that cannot be read gives (true, none, necessario). Processes no events.
    cleanup::EspacoRegravacao _verificar_espaco_para_regravar(const QString &caminho, qint64 bytes_que_ficam) const;

public:
    // Counts each ticked file of the active profile `caminho_perfil_a` and its place in the
    // backup `caminho_perfil_b` (cleanup::par_no_backup), showing "Checking against the
    // backup — folder i of n" with "Current profile: " / "Backup: " and the file's label
    // on the open progress dialog. Returns the differing folders (sorted) and both totals;
    // an error names the file that stopped it (unreadable on either side, outside the
    // profile, one file on both sides, a backup folder that is, holds or lies in the
    // profile) and there is no partial result. A missing backup file counts 0. Reads only;
    // mailstore::LimpezaCancelada passes through. Works without a dialog, pumping only
    // between files.
    Resultado<cleanup::ComparacaoContagem> comparar_contagem_pastas_selecionadas(const QString &caminho_perfil_a,
                                                                                 const QString &caminho_perfil_b,
                                                                                 const QStringList &arquivos_a);
    // The modal "Difference between the current profile and the Backup" dialog over the
    // given records; true only for " Proceed anyway, at my own risk " (Enter, Esc, the close
    // button and " CANCEL (delete nothing) " give false).
    bool confirmar_prosseguir_com_divergencia(const QList<cleanup::DivergenciaContagem> &divergencias, qint64 total_a,
                                              qint64 total_b);

private:
    // The conservative date of a backup folder (cleanup::obter_data_do_backup): the earliest
    // of its birth time and the journal's matching "backup" entries; none without a clue.
    std::optional<QDateTime> obter_data_do_backup(const QString &caminho_perfil_backup) const;

public:
    // ---- Folder chooser ---------------------------------------------------------
    // The modal "Which folders are included in the cleanup?" chooser over the folder tree
    // of `caminho_perfil` (IMAP greyed out and never returned). Returns the ticked mail
    // files, at least one, in the tree's walk order; none when closed in any way but
    // "Continue" (and for an empty profile path, without a dialog). Sets
    // _esvaziar_escolhidas to the empty set first; "Continue" fills it with the ticked
    // files also marked "🗑 Empty entirely". The shared caminho_perfil_ativo and
    // contas_mapeadas are back to their earlier values when it returns or throws.
    std::optional<QStringList> escolher_pastas_para_limpeza(const QString &caminho_perfil);

private:
    // The open cleanup progress dialog, or none.
    QPointer<ProgressoLimpezaDialog> _limpeza_progresso;
    // None until the chooser first runs; then the ticked paths marked to empty entirely in
    // its last opening (a subset of its result). Readers take none as the empty set.
    std::optional<QSet<QString>> _esvaziar_escolhidas;

    // ---- Profile slimming (fluxo_emagrecimento.cpp) ----
    // Members of AbaOrganizacao that belong to the slimming subsystem: the dates and
    // the plan on the window's thread, the executor under the cleanup progress
    // dialog, and the guided slimming of the active profile beside its backup.
public:
    // "Now" on this computer's clock, zone-free; tests put a fixed clock.
    slimming::Relogio _relogio_emagrecimento = slimming::agora_local;
    // Test seam: stands in for the folder chooser (and sets _esvaziar_escolhidas itself).
    std::function<std::optional<QStringList>(const QString &)> _escolher_pastas_emagrecimento;

    // The guided slimming of `caminho_perfil_ativo` beside its backup `caminho_perfil_backup`:
    // questions, checks, preview, confirmation, run, journal entry and summary.
    void iniciar_fluxo_emagrecer_perfil(const QString &caminho_perfil_ativo, const QString &caminho_perfil_backup);

private:
    // The cut-off for a keep-period text, from the clock above; an error without a digit.
    Resultado<QDateTime> calcular_data_corte(const QString &opcao_escolhida) const {
        return slimming::calcular_data_corte(opcao_escolhida, _relogio_emagrecimento());
    }
    // The plan of the ticked files, showing its steps on the open progress dialog.
    Resultado<slimming::PlanoEmagrecimento> montar_plano_emagrecimento(const QStringList &arquivos_selecionados,
                                                                       const QDateTime &data_corte);
    // The dry run of one boundary file; an unreadable file is an error naming it.
    Resultado<slimming::PreviaFronteira> calcular_seria_apagado_fronteira(const QString &caminho_arquivo,
                                                                          const QDateTime &data_corte);
    // Runs the plan under the open progress dialog (without one: no progress, no
    // events, no cancel). Never throws: a cancel and an error end up in the result.
    slimming::EstatisticasEmagrecimento executar_emagrecimento_perfil(const QDateTime &data_corte,
                                                                      const slimming::PlanoEmagrecimento &plano,
                                                                      const QString &caminho_perfil_ativo,
                                                                      const QString &caminho_perfil_backup);
    // Runs slimming::emagrecer_perfil with this window's dialogs, progress and cancel.
    void _fluxo_emagrecer_perfil(const QString &caminho_perfil_ativo, const QString &caminho_perfil_backup);
    // The Thunderbird question of the flow; false when the user gave up while Thunderbird still runs.
    bool _emagrecimento_thunderbird_fechado();
};
