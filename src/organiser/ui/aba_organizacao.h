#pragma once
// The organisation widget. One class; its members are declared here grouped by
// the subsystem they serve, each group defined in that subsystem's ui/ folder.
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
    // ---- Mail client profiles (src/profiles/ui) ----
    // Members of AbaOrganizacao that belong to the profiles subsystem: the active
    // profile, its accounts and the folder tree. The work is done by the engine in
    // src/profiles; these members keep the shared state and delegate.
    // The active profile folder; empty while not known. Readers fill it lazily
    // from encontrar_perfil_ativo when they find it empty.
    QString caminho_perfil_ativo;
    // The account folders of the profile whose tree was built last: "pop3",
    // "imap" and (after a build) "todas", each a list of full paths.
    MapaOrdenado<QString, QStringList> contas_mapeadas{{QStringLiteral("pop3"), {}}, {QStringLiteral("imap"), {}}};
    // Raw tables of the last account read, for the diagnostic text.
    std::optional<TabelaServidores> ultimo_debug_servidores;
    std::optional<DebugIdentidades> ultimo_debug_identidades;

    static inline const QStringList TIPOS_SERVIDOR_NAO_EMAIL = ::TIPOS_SERVIDOR_NAO_EMAIL;

    // profiles.ini and the active profile.
    std::optional<QString> localizar_profiles_ini() const;
    QList<PerfilIni> listar_perfis_via_ini() const;
    QString encontrar_perfil_ativo() const override;
    QString encontrar_perfil_por_heuristica() const;

    // prefs.js readers of the active profile (filled first when empty).
    QStringList obter_ordem_contas_prefs();
    std::optional<QString> obter_server_id_pastas_locais();

    // Accounts of `caminho_perfil` (the active profile when empty).
    QList<ContaReal> obter_contas_reais(const QString &caminho_perfil = QString()) override;
    MapaOrdenado<QString, QList<IdentidadeConta>> obter_identidades_por_servidor(const QString &caminho_prefs,
                                                                                 const QString &caminho_local_folders);
    static QString sanitizar_nome_pasta(const QString &nome) { return ::sanitizar_nome_pasta(nome); }
    static bool parece_endereco_servidor(const QString &texto) { return ::parece_endereco_servidor(texto); }
    QString montar_texto_diagnostico_prefs() const;

    // Folder addresses and the account-folder map.
    std::optional<QString> resolver_uri_pasta_thunderbird(const QString &uri,
                                                          const QString &caminho_local_folders) const;
    static QString normalizar_para_comparacao(const QString &texto) { return ::normalizar_para_comparacao(texto); }
    bool diretorio_pertence_ao_perfil_ativo(const QString &caminho) const;
    MapeamentoContas mapear_contas_fisico(const QList<ContaReal> &contas, const QString &protocolo) const;
    MapeamentoContas mapear_contas_pop3_fisico(const QList<ContaReal> &contas_pop3) const;

    // Fills `tree_widget` (default: tree_pastas) with the active profile's folders
    // and shows the profile in `lbl_status` (default: lbl_status). Virtual so that
    // tests can make a filling fail and check that callers give the shared state back.
    void carregar_pastas_locais(QTreeWidget *tree_widget = nullptr, QLabel *lbl_status = nullptr) override;
    // The same for another profile: caminho_perfil_ativo (and, when asked,
    // contas_mapeadas) are swapped for the build and restored afterwards.
    void carregar_pastas_locais_do_perfil(const QString &caminho_perfil, QTreeWidget *tree_widget, QLabel *lbl_status,
                                          bool restaurar_contas_mapeadas) override;
    void escaniar_estrutura(const QString &diretorio_atual, QTreeWidgetItem *no_pai,
                            const std::optional<QString> &nome_conta_herdada = std::nullopt,
                            const std::optional<QString> &categoria_herdada = std::nullopt);

    // Whether Thunderbird runs now (same answer as is_tb_process_running). Never
    // throws: a process table that cannot be read at all answers true.
    bool thunderbird_esta_aberto() const override;
    void atualizar_telas_de_pastas() override;

    // ---- Mail store (src/mailstore/ui) ----
    // Members of AbaOrganizacao that belong to the mailstore subsystem: the mbox
    // readers, appends and rewrite that run on the window's thread. They delegate to
    // the widget-free engine (mailstore/mbox_*.h) and keep the window alive through
    // one rate-limited event pump.
public:
public:
    // Why the last read of an mbox file on this thread failed; none after a good read.
    std::optional<QString> ultimo_erro_leitura_mbox;

    // Raw messages of a file as one list (same items as the raw stream); sets ultimo_erro_leitura_mbox.
    QList<QByteArray> dividir_mensagens_mbox(const QString &caminho_arquivo,
                                             qint64 tamanho_bloco = mailstore::TAMANHO_BLOCO_PADRAO);
    // The file is not empty and starts with "From ".
    static bool _parece_mbox(const QString &caminho);

    // Ranges of a file; empty for an empty or unreadable file (reason in ultimo_erro_leitura_mbox).
    // `estado` receives the size and modification time the ranges belong to: hand them to
    // regravar_origem_sem_faixas.
    std::vector<mailstore::FaixaMensagem>
    indexar_mensagens_mbox(const QString &caminho_arquivo, qint64 tamanho_bloco = mailstore::TAMANHO_BLOCO_PADRAO,
                           const mailstore::callback_progresso &callback_progresso = {}, bool permitir_eventos = true,
                           platform::EstadoArquivo *estado = nullptr);
    // Lazy (range, header bytes) of every numbered message.
    mailstore::SequenciaPorFaixa iterar_mensagens_por_faixa(const QString &caminho_arquivo,
                                                            bool permitir_eventos = false);
    static QByteArray _ler_cabecalho_faixa(QFile &f, qint64 inicio, qint64 fim,
                                           qint64 minimo = mailstore::LIMITE_CABECALHO_BYTES);
    qsizetype contar_mensagens_mbox(const QString &caminho_arquivo, bool permitir_eventos = false,
                                    const mailstore::callback_progresso &callback_progresso = {});
    qsizetype contar_mensagens_arvore(const QString &diretorio);

    // At most one pass over the pending events per `intervalo` seconds; after a pass,
    // throws mailstore::LimpezaCancelada when the open cleanup progress dialog
    // (_limpeza_progresso) was cancelled. A call within the interval does nothing.
    void _dar_folga_para_interface(double intervalo = 0.15);
    // Monotonic time (seconds) of the last pump that ran; 0.0 makes the next one run at once.
    double _ultima_folga_ui = 0.0;

    static std::optional<QString> extrair_cabecalho_mensagem(const QByteArray &bloco_mensagem,
                                                             const QString &nome_cabecalho) {
        return mailstore::extrair_cabecalho_mensagem(bloco_mensagem, nome_cabecalho);
    }
    static std::optional<QString> extrair_email(const QString &texto_cabecalho) {
        return mailstore::extrair_email(texto_cabecalho);
    }
    static QStringList extrair_emails_multiplos(const QString &texto_cabecalho) {
        return mailstore::extrair_emails_multiplos(texto_cabecalho);
    }
    static QList<std::pair<int, QString>> obter_mapa_meses() { return mailstore::obter_mapa_meses(); }
    static std::optional<QString> localizar_arquivo_case_insensitive(const QString &diretorio,
                                                                     const QString &nome_alvo) {
        return mailstore::localizar_arquivo_case_insensitive(diretorio, nome_alvo);
    }
    static bool arquivo_em_uso_por_outro_processo(const QString &caminho_arquivo) {
        return mailstore::arquivo_em_uso_por_outro_processo(caminho_arquivo);
    }

    // Verified append of source ranges (each marked unread); false leaves the
    // destination at its old size. A cleanup cancel passes through. Give `estado_origem`
    // (from indexar_mensagens_mbox) to refuse a source that changed since its ranges were read.
    bool anexar_faixas_mbox(const QString &caminho_origem, const std::vector<mailstore::FaixaMensagem> &itens,
                            const QString &caminho_destino,
                            const mailstore::callback_progresso &callback_progresso = {},
                            const QString &rotulo = QString(), const platform::EstadoArquivo *estado_origem = nullptr);
    static QByteArray marcar_bloco_como_nao_lido(const QByteArray &bloco_mensagem) {
        return mailstore::marcar_bloco_como_nao_lido(bloco_mensagem);
    }
    static bool anexar_mensagens_lote_mbox(const QString &caminho_destino, const QList<QByteArray> &blocos) {
        return mailstore::anexar_mensagens_lote_mbox(caminho_destino, blocos).ok;
    }
    static bool anexar_mensagem_mbox(const QString &caminho_destino, const QByteArray &bloco_mensagem) {
        return mailstore::anexar_mensagem_mbox(caminho_destino, bloco_mensagem).ok;
    }

    // Rewrites the source with only the kept ranges; refuses (false) a file whose size
    // or modification time differ from `estado_indexado`. A cleanup cancel passes
    // through after the temporary file was deleted.
    bool regravar_origem_sem_faixas(const QString &caminho_origem,
                                    const std::vector<mailstore::FaixaMensagem> &faixas_mantidas,
                                    const platform::EstadoArquivo &estado_indexado,
                                    const mailstore::callback_progresso &callback_progresso = {},
                                    bool permitir_eventos = true);

    // ---- Organisation tab (src/organiser/ui) ----
    // Members of AbaOrganizacao that belong to the organiser: its screens, the
    // tiles' actions, the Year/Month skeleton and the manual source pick.
public:
    void init_ui();
    QWidget *criar_tela_inicial();
    QWidget *criar_tela_inicial_tiles();
    QWidget *criar_tela_inicial_classica();
    QWidget *criar_tela_arvore();
    QWidget *criar_tela_escolher_origem();

    // The wait line of the start screen with the wait cursor; pair every call
    // (CarregamentoAba does it on every way out).
    void iniciar_carregamento(const QString &mensagem = QStringLiteral("PLEASE WAIT..."));
    void finalizar_carregamento();

    // Runs a tile's action unless one is already running (a click that arrives
    // through the running action's event pumps is ignored). An error that escapes
    // it shows an "Error" box; it never ends the program.
    void executar_acao_exclusiva(const std::function<void()> &acao);
    // The "Error" box of an action that could not go on.
    void mostrar_erro_acao(const QString &texto);
    bool _acao_em_curso = false;

    // The tiles' actions (tile N runs acao_botao_N).
    void acao_botao_1();
    void acao_botao_2();
    void acao_botao_3();
    void acao_botao_4();
    void acao_botao_5();
    void acao_botao_6();
    void acao_botao_7();
    void acao_botao_8();
    void mostrar_exemplo_pop_gmail();
    void ao_clicar_pasta_origem(QTreeWidgetItem *item, int coluna);

    // The date of the oldest dated message of the active profile's accounts.
    QDateTime obter_data_mais_antiga();
    // The Year/Month skeleton under the active profile's Local Folders.
    ContagemPastas contar_pastas_do_periodo(const QStringList &contas, int ano_inicio, int ano_fim) const;
    ResultadoSimples criar_pastas_locais_por_periodo(const QStringList &contas, int ano_inicio, int ano_fim);
    QString caminho_local_folders_ativo() const;

    // Test seams: when set, tiles 4 and 8 hand their choices here instead of to the transfers.
    std::function<void(const QString &modo, bool manter_48h)> _transferencia_automatica_para_testes;
    std::function<void(const QString &caminho_arquivo, const QList<PassadaTransferencia> &mapeamento_contas,
                       const QString &modo, bool manter_48h)>
        _transferencia_manual_para_testes;

    QVBoxLayout *layout_principal = nullptr;
    QStackedWidget *stacked_widget = nullptr;
    QWidget *tela_inicial = nullptr;         // start screen with the action tiles
    QWidget *tela_arvore = nullptr;          // folder-tree screen
    QWidget *tela_escolher_origem = nullptr; // manual choice of the source folder
    QLabel *lbl_aguarde = nullptr;
    QLabel *lbl_status = nullptr;
    QTreeWidget *tree_pastas = nullptr;
    QLabel *lbl_status_origem = nullptr;
    QTreeWidget *tree_pastas_origem = nullptr;

    // A size as megabytes with two decimals and " MB", from 1024 MB up as
    // gigabytes and " GB" (the shared formatter of the mail store).
    static QString format_bytes(double size_bytes) { return ::format_bytes(size_bytes); }

    // Diagnostics of the last header detection; none until the first one.
    std::optional<DiagnosticoDeteccao> ultimo_diagnostico_deteccao;

    // ---- Mail organiser transfers (src/organiser/ui) ----
    // Members of AbaOrganizacao that belong to the mail organiser transfers: the
    // manual and the automatic transfer, the header detection of a loose folder and
    // the organised destination folders. The filing itself is widget-free code in
    // src/organiser; these members hand it the window's event pump and progress.
public:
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

    // Creates what is missing of category / account / year / month and gives the
    // month file's path. Refuses an account name nome_aceito_na_estrutura refuses.
    static Resultado<QString> garantir_pasta_destino(const QString &caminho_local_folders, const QString &categoria,
                                                     const QString &nome_conta, int ano, const QString &mes_nome);
    // Creates Local Folders and an empty "Unidentified" when missing; its path.
    static Resultado<QString> garantir_pasta_nao_identificados(const QString &caminho_local_folders);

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
    QTextEdit *caixa_texto_detalhes = nullptr;
    QPushButton *botao_detalhes = nullptr;
    void ajustar_tamanho_e_linhas_detalhes();
    void alternar_texto_botao_detalhes();
    QMessageBox *_caixa_final_automatica = nullptr;

    // ---- Cleanup safety and folder chooser (src/cleanup/ui) ----
    // Members of AbaOrganizacao that belong to the cleanup subsystem: the progress
    // protocol of long cleanup work on the window's thread, the read-only checks of
    // the active profile against its backup, and the cleanup folder chooser. The
    // profile slimming is built on these; each says what it promises.
public:
public:
    using DivergenciaContagem = cleanup::DivergenciaContagem;

    // ---- Progress protocol ------------------------------------------------------
    // The open cleanup progress dialog, or none. At most one exists; every member
    // below looks it up here at each call. The event pump _dar_folga_para_interface
    // raises mailstore::LimpezaCancelada after an effective pump that finds it cancelled.
    QPointer<ProgressoLimpezaDialog> _limpeza_progresso;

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
    // Spare free space required on top of the bytes a rewrite keeps (256 MiB).
    static constexpr qint64 MARGEM_ESPACO_LIVRE = cleanup::MARGEM_ESPACO_LIVRE;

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
    // (tem_espaco, livre, necessario) for a rewrite of `caminho` that keeps `bytes_que_ficam`:
    // measured on the disk the rewrite writes on (a linked file's target folder); free space
    // that cannot be read gives (true, none, necessario). Processes no events.
    cleanup::EspacoRegravacao _verificar_espaco_para_regravar(const QString &caminho, qint64 bytes_que_ficam) const;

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
    bool confirmar_prosseguir_com_divergencia(const QList<DivergenciaContagem> &divergencias, qint64 total_a,
                                              qint64 total_b);
    // The conservative date of a backup folder (cleanup::obter_data_do_backup): the earliest
    // of its birth time and the journal's matching "backup" entries; none without a clue.
    std::optional<QDateTime> obter_data_do_backup(const QString &caminho_perfil_backup) const;

    // ---- Folder chooser ---------------------------------------------------------
    // The modal "Which folders are included in the cleanup?" chooser over the folder tree
    // of `caminho_perfil` (IMAP greyed out and never returned). Returns the ticked mail
    // files, at least one, in the tree's walk order; none when closed in any way but
    // "Continue" (and for an empty profile path, without a dialog). Sets
    // _esvaziar_escolhidas to the empty set first; "Continue" fills it with the ticked
    // files also marked "🗑 Empty entirely". The shared caminho_perfil_ativo and
    // contas_mapeadas are back to their earlier values when it returns or throws.
    std::optional<QStringList> escolher_pastas_para_limpeza(const QString &caminho_perfil);
    // None until the chooser first runs; then the ticked paths marked to empty entirely in
    // its last opening (a subset of its result). Readers take none as the empty set.
    std::optional<QSet<QString>> _esvaziar_escolhidas;

    // ---- Profile slimming (src/slimming/ui) ----
    // Members of AbaOrganizacao that belong to the slimming subsystem: the dates and
    // the plan on the window's thread, the executor under the cleanup progress
    // dialog, and the guided slimming of the active profile beside its backup.
public:
public:
    using PlanoEmagrecimento = slimming::PlanoEmagrecimento;
    using EstatisticasEmagrecimento = slimming::EstatisticasEmagrecimento;

    // "Now" on this computer's clock, zone-free; tests put a fixed clock.
    slimming::Relogio _relogio_emagrecimento = slimming::agora_local;
    // Test seam: stands in for the folder chooser (and sets _esvaziar_escolhidas itself).
    std::function<std::optional<QStringList>(const QString &)> _escolher_pastas_emagrecimento;

    static std::optional<QDateTime> obter_data_mensagem(const QByteArray &bloco_mensagem) {
        return slimming::obter_data_mensagem(bloco_mensagem);
    }
    static QDateTime subtrair_meses(const QDateTime &data, int n_meses) {
        return slimming::subtrair_meses(data, n_meses);
    }
    // The cut-off for a keep-period text, from the clock above; an error without a digit.
    Resultado<QDateTime> calcular_data_corte(const QString &opcao_escolhida) const {
        return slimming::calcular_data_corte(opcao_escolhida, _relogio_emagrecimento());
    }
    // The plan of the ticked files, showing its steps on the open progress dialog.
    Resultado<PlanoEmagrecimento> montar_plano_emagrecimento(const QStringList &arquivos_selecionados,
                                                             const QDateTime &data_corte);
    // The dry run of one boundary file; an unreadable file is an error naming it.
    Resultado<slimming::PreviaFronteira> calcular_seria_apagado_fronteira(const QString &caminho_arquivo,
                                                                          const QDateTime &data_corte);
    // Runs the plan under the open progress dialog (without one: no progress, no
    // events, no cancel). Never throws: a cancel and an error end up in the result.
    EstatisticasEmagrecimento executar_emagrecimento_perfil(const QDateTime &data_corte,
                                                            const PlanoEmagrecimento &plano,
                                                            const QString &caminho_perfil_ativo,
                                                            const QString &caminho_perfil_backup);
    // The guided slimming of `caminho_perfil_ativo` beside its backup `caminho_perfil_backup`:
    // questions, checks, preview, confirmation, run, journal entry and summary.
    void iniciar_fluxo_emagrecer_perfil(const QString &caminho_perfil_ativo, const QString &caminho_perfil_backup);

private:
    // Runs slimming::emagrecer_perfil with this window's dialogs, progress and cancel.
    void _fluxo_emagrecer_perfil(const QString &caminho_perfil_ativo, const QString &caminho_perfil_backup);
    // The Thunderbird question of the flow; false when the user gave up while Thunderbird still runs.
    bool _emagrecimento_thunderbird_fechado();

public:
};
