// The organiser's transfers as members of the organisation widget: the manual
// transfer of one chosen folder and the automatic transfer of every POP3
// account. The filing is the widget-free engine (organiser/arquivamento.h);
// these members check, show progress, journal, clean the indexes and report.
#include "organiser/ui/aba_organizacao.h"

#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "base/ui/transferindo_dialog.h"
#include "mailstore/armazem_ocupado.h"
#include "mailstore/naming.h"
#include "mailstore/transfer_journal.h"
#include "organiser/classificacao.h"
#include "organiser/execucao_transferencia.h"
#include "organiser/pastas_destino.h"
#include "organiser/relatorio_transferencia.h"
#include "organiser/tarefas_transferencia.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"
#include "profiles/folder_tree.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>

#include <exception>
#include <memory>

namespace {

// The description given to the busy mark of both transfers, whether they move or copy.
const QString ATIVIDADE_ORGANIZADOR = QStringLiteral("the mail organiser is moving or copying mail in the window");

// Keeps the main window shut against a close while mail is being moved.
class FiltroFechamento : public QObject {
public:
    using QObject::QObject;
    // Refuses the close in two steps: ignore() tells the sender that the window stays open, and
    // returning true keeps the event from reaching the window's own close handler. Other events
    // take the normal path.
    bool eventFilter(QObject *alvo, QEvent *evento) override {
        if (evento->type() == QEvent::Close) {
            evento->ignore();
            return true;
        }
        return QObject::eventFilter(alvo, evento);
    }
};

// One transfer's hold on the window: the mail store marked busy, the main
// window disabled and closed to a close; all undone however the run ends.
class SessaoTransferencia {
public:
    explicit SessaoTransferencia(QWidget *janela) : _janela(janela) {
        // The mark is taken first: should it throw, the window has not been disabled yet, and no
        // destructor would run to enable it again.
        _guarda.emplace(ATIVIDADE_ORGANIZADOR);
        if (_janela) {
            // The window is the filter's parent, so if the window is destroyed first the filter
            // goes with it and _filtro turns null.
            _filtro = new FiltroFechamento(_janela);
            _janela->installEventFilter(_filtro);
            _janela->setEnabled(false);
        }
    }
    // May follow an explicit release: each step tests its pointer or resets an optional, so
    // running it again does no harm beyond enabling the window once more.
    ~SessaoTransferencia() { liberar(); }
    SessaoTransferencia(const SessaoTransferencia &) = delete;
    SessaoTransferencia &operator=(const SessaoTransferencia &) = delete;

    // The window back in the user's hands (the busy mark stays until liberar_armazem()).
    void liberar_janela() {
        // The pointer is cleared after the close so that a second release does not close the
        // dialog again. A dialog that is already gone reads as null.
        if (_dialogo) {
            _dialogo->close();
            _dialogo = nullptr;
        }
        if (_janela)
            _janela->setEnabled(true);
    }
    void liberar_armazem() {
        // Deleting the filter also takes it off the window, so the window accepts a close only
        // from here on, not already after liberar_janela().
        if (_filtro) {
            delete _filtro;
            _filtro = nullptr;
        }
        _guarda.reset();
    }
    void liberar() {
        liberar_janela();
        liberar_armazem();
    }
    // Only noted so that it can be closed on release; the session does not own the dialog.
    void definir_dialogo(QWidget *d) { _dialogo = d; }

private:
    // Guarded pointers, because events run during a transfer and these objects can be destroyed
    // before the session ends.
    QPointer<QWidget> _janela;
    QPointer<QWidget> _dialogo;
    QPointer<FiltroFechamento> _filtro;
    // Optional, so that the mark can be dropped before the session object itself goes out of
    // scope.
    std::optional<mailstore::GuardaArmazemOcupado> _guarda;
};

// The information box both transfers end in.
std::unique_ptr<QMessageBox> caixa_processo_concluido(QWidget *parent, const QString &resumo) {
    // Returned before it is shown, so the caller can add rows to it. Destroying it through the
    // pointer also removes it from its parent, so it is not deleted twice.
    return std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Process Complete"), resumo,
                                         QMessageBox::Ok, parent);
}

// A widget added in a new bottom row spanning every column.
void adicionar_linha_inferior(QGridLayout *grade, QWidget *w) {
    // Rows count from zero: in a grid with rows 0 to 2, rowCount() is 3 and the widget lands in
    // row 3. The order of calls is therefore the order on screen, and the grid's owner becomes the
    // widget's parent.
    grade->addWidget(w, grade->rowCount(), 0, 1, grade->columnCount());
}

} // namespace

// ---- Destination folders and detection -------------------------------------------------------

QStringList AbaOrganizacao::verificar_estrutura_ja_existe(const QString &caminho_local_folders,
                                                          const QStringList &contas_pop3) {
    // The list holds the accounts that lack the structure, so an empty result means none is
    // missing it.
    return contas_sem_estrutura(caminho_local_folders, contas_pop3);
}

ResultadoDeteccao AbaOrganizacao::detectar_categoria_e_conta_por_cabecalho(const QString &caminho_origem,
                                                                           const QList<ContaReal> &contas_reais,
                                                                           bool permitir_eventos) {
    // A first diagnosis with just the registered addresses is stored before the file is read. If
    // the pump throws a cancel, the state then describes this call's accounts and not those of an
    // earlier detection.
    DiagnosticoDeteccao inicial;
    for (const ContaReal &c : contas_reais)
        inicial.emails_cadastrados.definir(c.nome_conta, c.emails);
    _ultimo_diagnostico_deteccao = inicial;
    _ultimo_erro_leitura_mbox.reset();
    mailstore::BombaEventos bomba;
    if (permitir_eventos)
        bomba = [this] { _dar_folga_para_interface(); };
    LeituraDeteccao r = detectar_categoria_e_conta(caminho_origem, contas_reais, bomba);
    // Only the diagnosis is moved out of r; the error and the result are separate members and stay
    // valid for the lines below.
    _ultimo_diagnostico_deteccao = std::move(r.diagnostico);
    _ultimo_erro_leitura_mbox = r.erro_leitura;
    return r.resultado;
}

// ---- Shared pieces of both transfers ----------------------------------------------------------

mailstore::BombaEventos AbaOrganizacao::_bomba_transferencia() {
    // Uses the default interval and can throw LimpezaCancelada out of the engine. It holds this
    // widget's pointer, so it must not outlive the widget.
    return [this] { _dar_folga_para_interface(); };
}

void AbaOrganizacao::_relatar_erro_transferencia(const QString &modo, const QString &erro,
                                                 const ContagemDestino &contagem,
                                                 const QList<EstatisticasTransferencia> &estatisticas) {
    // The statistics come as a list because the manual transfer has one set and the automatic one
    // has two, received and sent.
    dialogos::critico(this, QStringLiteral("Process stopped by an error"),
                      montar_texto_erro_transferencia(modo, erro, contagem, estatisticas));
}

void AbaOrganizacao::_adicionar_avisos_transferencia(QMessageBox *caixa, qint64 ja_no_lugar, qint64 ja_arquivadas) {
    // A count of zero adds no label. In the automatic report this has to run after the detailed
    // text is set, or the rows would be lost in the new layout.
    if (ja_no_lugar > 0)
        _adicionar_aviso_piscante(caixa, QStringLiteral("• THE EMAILS WERE ALREADY IN THE ORGANIZED FOLDERS, SO THEY "
                                                        "WERE NOT MOVED: ") +
                                             QString::number(ja_no_lugar));
    if (ja_arquivadas > 0)
        _adicionar_aviso_piscante(caixa, texto_aviso_ja_arquivadas(ja_arquivadas));
}

// Adds a bold warning that blinks for as long as the box lives. The label starts without a parent
// and gets the box as its owner on either path below, so the caller must not delete it.
QLabel *AbaOrganizacao::_adicionar_aviso_piscante(QMessageBox *caixa_msgbox, const QString &texto) {
    auto *lbl_aviso = new QLabel(texto);
    lbl_aviso->setWordWrap(true);
    QFont fonte(QStringLiteral("Segoe UI"), 10);
    fonte.setBold(true);
    lbl_aviso->setFont(fonte);
    // The property holds the current phase of the blink, because the timer's handler keeps no
    // state of its own.
    lbl_aviso->setProperty("aceso", true);
    lbl_aviso->setStyleSheet(QStringLiteral("color: #c0392b;"));
    auto *timer_piscar = new QTimer(caixa_msgbox);
    // The label is the context object, so the handler stops with it even though the timer belongs
    // to the box.
    QObject::connect(timer_piscar, &QTimer::timeout, lbl_aviso, [lbl_aviso] {
        const bool aceso = !lbl_aviso->property("aceso").toBool();
        lbl_aviso->setProperty("aceso", aceso);
        // The text turns transparent and is not hidden, so the label keeps its place and the box
        // does not change size at each blink. At 500 ms a step it is red, clear at 500 ms and red
        // again at 1000 ms.
        lbl_aviso->setStyleSheet(
            QStringLiteral("color: %1;").arg(aceso ? QStringLiteral("#c0392b") : QStringLiteral("transparent")));
    });
    timer_piscar->start(500);
    if (auto *grade = qobject_cast<QGridLayout *>(caixa_msgbox->layout())) {
        for (int i = 0; i < grade->rowCount(); ++i)
            grade->setRowStretch(i, 0);
        adicionar_linha_inferior(grade, lbl_aviso);
    } else {
        // Without a grid there is no row to put it in: the label still gets an owner, and stays
        // hidden so that it does not lie over the box's content.
        lbl_aviso->setParent(caixa_msgbox);
        lbl_aviso->hide();
    }
    return lbl_aviso;
}

// ---- Manual transfer ---------------------------------------------------------------------------

void AbaOrganizacao::executar_processo_transferencia_manual(const QString &caminho_arquivo,
                                                            const QList<PassadaTransferencia> &mapeamento_contas,
                                                            const QString &modo, bool manter_48h) {
    // Gathers the request, lets the engine do the whole transfer through the hooks in acomp, and
    // then takes one of three ways out: refusal, error or report. The window is held only from the
    // moment the engine calls ao_iniciar.
    EntradaTransferenciaManual entrada;
    // With no active profile the path goes to the engine empty. Unlike the automatic transfer,
    // this one does not search for a profile.
    entrada.caminho_local_folders =
        _caminho_perfil_ativo.isEmpty() ? QString() : caminho_local_folders_do_perfil(_caminho_perfil_ativo);
    entrada.caminho_arquivo = caminho_arquivo;
    entrada.passadas = mapeamento_contas;
    entrada.modo = modo;
    entrada.manter_48h = manter_48h;
    const QString verbo_gerundio = modo == MODO_MOVER ? QStringLiteral("Moving") : QStringLiteral("Copying");
    const QString nome = QStringLiteral("\"") +
                         platform::nome_para_exibir(traduzir_nome_padrao(QFileInfo(caminho_arquivo).fileName())) +
                         QStringLiteral("\"");

    {
        // Empty until ao_iniciar runs, so a refusal before that point never disables the window.
        // The hooks capture these locals by reference, hence their declaration ahead of acomp,
        // which is destroyed first.
        std::optional<SessaoTransferencia> sessao;
        QPointer<TransferindoDialog> dialogo;
        AcompanhamentoTransferencia acomp;
        acomp.thunderbird_aberto = [this] { return thunderbird_esta_aberto(); };
        acomp.arquivo_em_uso = [](const QString &c) { return mailstore::arquivo_em_uso_por_outro_processo(c); };
        acomp.bomba = _bomba_transferencia();
        acomp.processar_eventos = [] { QCoreApplication::processEvents(); };
        acomp.ao_iniciar = [&] {
            sessao.emplace(window());
            auto *progresso = new TransferindoDialog(this);
            // The dialog deletes itself when closed, which is why it is reached below through a
            // QPointer that is tested before each use.
            progresso->setAttribute(Qt::WA_DeleteOnClose);
            sessao->definir_dialogo(progresso);
            progresso->setWindowTitle(verbo_gerundio + QStringLiteral(" emails"));
            progresso->set_message(verbo_gerundio + QStringLiteral(" emails from ") + nome + QStringLiteral("..."));
            progresso->show();
            dialogo = progresso;
            // Lets the dialog paint once before the engine takes over the thread.
            QCoreApplication::processEvents();
        };
        acomp.mensagem = [&dialogo](const QString &t) {
            if (dialogo)
                dialogo->set_message(t);
        };
        // Progress and messages share one label, so the later text replaces the earlier.
        acomp.progresso = acomp.mensagem;
        const ResultadoTransferencia r = executar_transferencia_manual(entrada, acomp);
        // A refusal is shown with the severity that the engine chose. If the session had already
        // begun, its destructor frees the window and the store on this return.
        if (r.recusa) {
            if (r.recusa->critico)
                dialogos::critico(this, r.recusa->titulo, r.recusa->texto);
            else
                dialogos::aviso(this, r.recusa->titulo, r.recusa->texto);
            return;
        }
        // Stopped while the dialog still exists, since liberar_janela() closes it next.
        if (dialogo)
            dialogo->stop_animation();
        if (sessao)
            sessao->liberar_janela();
        // The error box opens with the window enabled again but with the busy mark and the close
        // filter still on; both go when the session leaves scope.
        if (!r.erro.isEmpty()) {
            _relatar_erro_transferencia(modo, r.erro, r.contagem_destino, {r.estatisticas});
            return;
        }
        // Released before the report, so the store does not count as busy for as long as the user
        // leaves the result box open.
        if (sessao)
            sessao->liberar_armazem();
        const EstatisticasTransferencia &estatisticas = r.estatisticas;
        const ContagemDestino &contagem_destino = r.contagem_destino;

        DadosResumoManual d;
        d.modo = modo;
        d.manter_48h = manter_48h;
        d.descricoes_destino = r.origens;
        d.estatisticas = estatisticas;
        d.thunderbird_reaberto_no_fim = r.indices.thunderbird_aberto;
        d.indices_falha = r.indices.falhas;
        d.origens_ilegiveis = r.ilegiveis;
        d.falhas_escrita = r.falhas_escrita;
        const QString resumo = montar_resumo_manual(d);
        const QStringList detalhe_destino_linhas = linhas_detalhe_destino_manual(contagem_destino);

        const auto caixa = caixa_processo_concluido(this, resumo);
        QMessageBox &caixa_final = *caixa;
        // The extra rows need the box's grid. If the layout were of another kind, the box would
        // still appear with its plain summary.
        if (auto *layout_caixa = qobject_cast<QGridLayout *>(caixa_final.layout())) {
            QDialogButtonBox *botoes_widget = nullptr;
            for (int i = 0; i < layout_caixa->count(); ++i) {
                // The buttons are taken out of the grid here and put back last, so they stay below
                // the rows added in between. removeWidget() only ends the layout's hold: the
                // buttons remain children of the box. Removal shifts the indexes, so the loop must
                // stop here.
                if (auto *bb = qobject_cast<QDialogButtonBox *>(layout_caixa->itemAt(i)->widget())) {
                    botoes_widget = bb;
                    layout_caixa->removeWidget(bb);
                    break;
                }
            }
            _adicionar_avisos_transferencia(&caixa_final, estatisticas.ja_no_lugar(), estatisticas.ja_arquivadas);
            auto *lbl_rodape = new QLabel(QStringLiteral(
                "⚠️ IMPORTANT: completely close and reopen Thunderbird now\nto see the emails in their "
                "new location.\nRemember that moved emails don't show up highlighted as unread.\nTo "
                "see them, you need to click on each folder that received them."));
            lbl_rodape->setWordWrap(true);
            adicionar_linha_inferior(layout_caixa, lbl_rodape);
            if (!detalhe_destino_linhas.isEmpty()) {
                auto *caixa_texto_destino = new QTextEdit;
                caixa_texto_destino->setReadOnly(true);
                caixa_texto_destino->setPlainText(detalhe_destino_linhas.join(QLatin1Char('\n')));
                // Each line stays whole and scrolls sideways, so a long folder path is not broken
                // in two.
                caixa_texto_destino->setLineWrapMode(QTextEdit::NoWrap);
                caixa_texto_destino->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                caixa_texto_destino->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                caixa_texto_destino->setFixedSize(616, 220);
                caixa_texto_destino->setObjectName(QStringLiteral("caixa_texto_destino"));
                // The other rows give up their stretch so that spare height goes to the list of
                // destinations alone.
                for (int i = 0; i < layout_caixa->rowCount(); ++i)
                    layout_caixa->setRowStretch(i, 0);
                adicionar_linha_inferior(layout_caixa, caixa_texto_destino);
                // This must follow the list's own row and precede the buttons', because it means
                // the last row: a list added in row 5 makes rowCount() 6, and 6 - 1 is 5 again.
                layout_caixa->setRowStretch(layout_caixa->rowCount() - 1, 1);
            }
            if (botoes_widget)
                adicionar_linha_inferior(layout_caixa, botoes_widget);
        }
        dialogos::executar_caixa(caixa_final);
    }
}

// ---- Automatic transfer ------------------------------------------------------------------------

void AbaOrganizacao::executar_processo_transferencia(const QString &modo, bool manter_48h) {
    // Every way out, an error included, ends with the window usable and nothing silent.
    try {
        // Exceptions end here, among them the failed folder creation and a cancel thrown by the
        // pump, so none reaches the event loop that called the button's handler.
        _executar_transferencia_automatica(modo, manter_48h);
    } catch (...) {
        // Unwinding has already run the session's destructor, which enables the window as well;
        // repeating it costs nothing and also covers an error raised outside a session.
        if (QWidget *j = window())
            j->setEnabled(true);
        dialogos::critico(this, QStringLiteral("Process stopped by an error"), texto_excecao(std::current_exception()));
    }
}

void AbaOrganizacao::_executar_transferencia_automatica(const QString &modo, bool manter_48h) {
    // Asked before the session starts, so this refusal neither marks the store busy nor disables
    // the window.
    if (thunderbird_esta_aberto()) {
        dialogos::aviso(this, QStringLiteral("Close Thunderbird first"),
                        QStringLiteral("Thunderbird is open. Close it completely before continuing."));
        return;
    }
    // From here every return or throw gives the window and the store back through the destructor.
    // The notices below are therefore shown while the main window is still disabled.
    SessaoTransferencia sessao(window());
    if (_caminho_perfil_ativo.isEmpty())
        _caminho_perfil_ativo = encontrar_perfil_ativo();
    if (_caminho_perfil_ativo.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("Notice"), QStringLiteral("No active Thunderbird profile was found."));
        return;
    }
    // Refreshes the account folders from the profile first: the account list and the physical
    // mapping below both read what this load stores.
    carregar_pastas_locais();
    const QList<ContaReal> contas_reais = obter_contas_reais();
    QList<ContaReal> contas_pop3;
    bool tem_imap = false;
    for (const ContaReal &c : contas_reais) {
        if (c.tipo == QLatin1String("pop3"))
            contas_pop3.append(c);
        // IMAP accounts are only noted for the report; they take no part in the transfer.
        tem_imap = tem_imap || c.tipo == QLatin1String("imap");
    }
    if (contas_pop3.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("No POP3 account found"),
                        QStringLiteral("I couldn't identify POP3 accounts configured to move/copy the emails.\n\nIMAP "
                                       "accounts are not yet supported by this button."));
        return;
    }
    const MapeamentoContas fisico = mapear_contas_pop3_fisico(contas_pop3);
    const QString caminho_local_folders = caminho_local_folders_do_perfil(_caminho_perfil_ativo);
    // The exception is caught by executar_processo_transferencia, which shows its text.
    if (!platform::criar_pasta(caminho_local_folders).ok)
        throw std::runtime_error(QStringLiteral("Couldn't create the folder \"%1\".")
                                     .arg(platform::nome_para_exibir(QDir::toNativeSeparators(caminho_local_folders)))
                                     .toStdString());
    QStringList nomes_pop3;
    for (const ContaReal &c : contas_pop3)
        nomes_pop3.append(c.nome_conta);
    const QStringList contas_sem_estrutura_previa = verificar_estrutura_ja_existe(caminho_local_folders, nomes_pop3);
    // The helper returns the accounts without a structure, so equal sizes mean that not one can be
    // served. With three accounts, three missing cancels, one missing asks the user, and none
    // missing goes straight on.
    if (contas_sem_estrutura_previa.size() == contas_pop3.size()) {
        dialogos::aviso(
            this, QStringLiteral("Folder structure not found"),
            QStringLiteral(
                "I couldn't find the folder structure (Year/Month) for any of your accounts inside "
                "\"Received messages\" / \"Sent messages\".\n\nThis usually means that Button 1 (\"Organize "
                "Thunderbird by creating new folders...\") hasn't been used in this profile yet.\n\nTo avoid "
                "creating folders outside the standard, the process was CANCELLED now -- nothing was moved, "
                "copied or created.\n\nUse Button 1 first to create the folder structure and then come back "
                "here to Button 4.\n\nAccount(s) with no structure found:\n") +
                lista_com_marcadores(contas_sem_estrutura_previa));
        return;
    }
    if (!contas_sem_estrutura_previa.isEmpty()) {
        const auto resposta_parcial = caixa_pergunta_sim_nao(
            this, QStringLiteral("Some accounts without a folder structure"),
            QStringLiteral(
                "The account(s) below don't have the folder structure (Year/Month) created here yet, so they "
                "will be SKIPPED now (nothing will be created or moved for them), to avoid generating "
                "folders outside the standard:\n\n") +
                lista_com_marcadores(contas_sem_estrutura_previa) +
                QStringLiteral("\n\nAfterwards, use Button 1 to create the structure for those accounts and run the "
                               "process again for them.\n\nDo you want to continue anyway with the other accounts that "
                               "already have a structure?"));
        // Any answer other than Yes ends the run before a task is planned.
        if (resposta_parcial != QMessageBox::Yes)
            return;
        QList<ContaReal> com_estrutura;
        // Matched by account name, so accounts that share a name would be left out together.
        for (const ContaReal &c : contas_pop3)
            if (!contas_sem_estrutura_previa.contains(c.nome_conta))
                com_estrutura.append(c);
        // The plan is built from this shorter list, so the skipped accounts give no tasks.
        contas_pop3 = com_estrutura;
    }

    const PlanoTarefas plano =
        montar_tarefas_transferencia(contas_pop3, fisico.mapa, [](const QString &d, const QString &n) {
            return mailstore::localizar_arquivo_case_insensitive(d, n);
        });
    const int total_tarefas = int(plano.tarefas.size());

    QPointer<QProgressDialog> progresso;
    AcompanhamentoTransferencia acomp;
    acomp.thunderbird_aberto = [this] { return thunderbird_esta_aberto(); };
    acomp.arquivo_em_uso = [](const QString &c) { return mailstore::arquivo_em_uso_por_outro_processo(c); };
    acomp.bomba = _bomba_transferencia();
    acomp.processar_eventos = [] { QCoreApplication::processEvents(); };
    acomp.ao_iniciar = [&] {
        // With nothing to do no dialog is made and progresso stays null, which the hooks below
        // allow for. The engine is called all the same, and its result still leads to a report.
        if (total_tarefas <= 0)
            return;
        const QString verbo_gerundio = modo == MODO_MOVER ? QStringLiteral("Moving") : QStringLiteral("Copying");
        progresso = new QProgressDialog(this);
        progresso->setAttribute(Qt::WA_DeleteOnClose);
        progresso->setWindowTitle(verbo_gerundio + QStringLiteral(" emails"));
        progresso->setLabelText(verbo_gerundio + QStringLiteral(" emails...\nPlease wait..."));
        progresso->setRange(0, total_tarefas);
        progresso->setValue(0);
        progresso->setWindowModality(Qt::NonModal);
        // Without a cancel button the dialog only reports; it gives the user no way to stop a move
        // halfway.
        progresso->setCancelButton(nullptr);
        // Zero shows the dialog at once in place of the library's usual delay.
        progresso->setMinimumDuration(0);
        progresso->setMinimumWidth(420);
        // With these two left on, the dialog would reset and hide itself at the last value,
        // although the engine may still have work to do after the last task.
        progresso->setAutoClose(false);
        progresso->setAutoReset(false);
        auto *barra_percentual = new QProgressBar;
        barra_percentual->setTextVisible(true);
        barra_percentual->setFormat(QStringLiteral("%p%"));
        // A replacement bar brings its own range, so it is set here as well; otherwise the
        // percentage would be worked out against the bar's default. Three of twelve tasks show as
        // 25%.
        barra_percentual->setRange(0, total_tarefas);
        barra_percentual->setValue(0);
        // The dialog takes ownership of the bar, and its setValue() drives it from now on.
        progresso->setBar(barra_percentual);
        sessao.definir_dialogo(progresso);
        progresso->show();
        QCoreApplication::processEvents();
    };
    acomp.mensagem = [&progresso](const QString &t) {
        if (progresso)
            progresso->setLabelText(t);
    };
    // The second number is ignored, because the range was fixed when the dialog was opened.
    acomp.barra = [&progresso](int feitas, int) {
        if (progresso)
            progresso->setValue(feitas);
    };
    EntradaTransferenciaAutomatica entrada;
    entrada.caminho_local_folders = caminho_local_folders;
    entrada.tarefas = plano.tarefas;
    entrada.modo = modo;
    entrada.manter_48h = manter_48h;
    const ResultadoTransferencia r = executar_transferencia_automatica(entrada, acomp);
    // Shown as a warning whatever its severity flag says. A progress dialog that was already open
    // is closed by the session after the notice is dismissed.
    if (r.recusa) {
        dialogos::aviso(this, r.recusa->titulo, r.recusa->texto);
        return;
    }
    // Only the dialog goes. The session is kept, so the window stays disabled and the store marked
    // through the report and the final reload.
    if (progresso)
        progresso->close();
    if (!r.erro.isEmpty()) {
        // An error frees the window and the store before its box is shown, as there is no reload
        // to protect on this way out.
        sessao.liberar();
        _relatar_erro_transferencia(modo, r.erro, r.contagem_destino, {r.recebidos, r.enviados});
        return;
    }
    const ContagemDestino &contagem_destino = r.contagem_destino;
    const std::set<QString> &arquivos_tocados = r.arquivos_tocados;
    const LimpezaIndices &indices = r.indices;
    const EstatisticasTransferencia &estat_recebidos = r.recebidos;
    const EstatisticasTransferencia &estat_enviados = r.enviados;
    const std::set<QString> &contas_puladas_thunderbird_abriu = r.contas_puladas;
    const QList<OrigemIlegivel> &ilegiveis = r.ilegiveis;

    DadosRelatorioAutomatico d;
    d.modo = modo;
    d.manter_48h = manter_48h;
    d.recebidos = estat_recebidos;
    d.enviados = estat_enviados;
    d.contas_sem_estrutura_previa = contas_sem_estrutura_previa;
    d.contas_sem_pasta_fisica = plano.contas_sem_pasta_fisica;
    // Folders that the mapping could not match to an account are named in the report, so their
    // mail does not go unmentioned.
    d.pastas_pop3_sem_conta = fisico.pastas_restantes.chaves();
    d.tem_imap = tem_imap;
    d.contas_puladas_thunderbird_abriu = contas_puladas_thunderbird_abriu;
    d.indices_removidos = indices.removidos;
    d.indices_falha = indices.falhas;
    d.arquivos_tocados = !arquivos_tocados.empty();
    d.thunderbird_reaberto_no_fim = indices.thunderbird_aberto;
    d.origens_ilegiveis = ilegiveis;
    d.falhas_escrita = r.falhas_escrita;
    const QString resumo = montar_relatorio_automatico(d);
    const qint64 ja_no_lugar = total_ja_no_lugar_certo(d);

    // The result box, shown while the main window is still disabled: it takes input itself.
    const auto caixa = caixa_processo_concluido(this, resumo);
    QMessageBox &caixa_final = *caixa;
    caixa_final.setEnabled(true);
    caixa_final.setDetailedText(texto_detalhado_automatico(contagem_destino));
    // After the detailed text, which rebuilds the box's layout.
    _adicionar_avisos_transferencia(&caixa_final, ja_no_lugar, total_ja_arquivadas(d));
    // The button keeps its role and still closes the box; only its text changes, to answer the
    // "Show me" beside it.
    if (QAbstractButton *botao_ok = caixa_final.button(QMessageBox::Ok)) {
        botao_ok->setText(QStringLiteral("Not needed"));
        botao_ok->setMinimumSize(130, 34);
    }
    _botao_detalhes = nullptr;
    _caixa_texto_detalhes = nullptr;
    // A plain pointer to a box that lives only in this call. It is set before the details are
    // sized, because the sizing reads the box's layout, and has to be cleared before the box is
    // destroyed.
    _caixa_final_automatica = &caixa_final;
    // setDetailedText() adds its button under the action role, which tells it apart from OK.
    // Without detailed text there is none, and the pointers stay null.
    for (QAbstractButton *b : caixa_final.buttons()) {
        if (caixa_final.buttonRole(b) == QMessageBox::ActionRole) {
            _botao_detalhes = qobject_cast<QPushButton *>(b);
            break;
        }
    }
    if (_botao_detalhes) {
        _botao_detalhes->setText(QStringLiteral("Show me"));
        _botao_detalhes->setMinimumSize(170, 34);
        _caixa_texto_detalhes = caixa_final.findChild<QTextEdit *>();
        // Queued: the box re-adds its details button when shown and then sets its own label after
        // any direct handler; ours must come last to read the new visibility and keep our wording.
        connect(_botao_detalhes, &QPushButton::clicked, this, &AbaOrganizacao::alternar_texto_botao_detalhes,
                Qt::QueuedConnection);
        // Sized once before the box appears; each click then repeats it through
        // alternar_texto_botao_detalhes.
        ajustar_tamanho_e_linhas_detalhes();
    }
    if (auto *caixa_botoes = caixa_final.findChild<QDialogButtonBox *>(); caixa_botoes && caixa_botoes->layout())
        caixa_botoes->layout()->setSpacing(24);
    dialogos::executar_caixa(caixa_final);
    // Cleared as soon as the box is done, while it still exists. The click handler is queued and
    // may arrive late; it then finds null pointers and does nothing.
    _caixa_final_automatica = nullptr;
    _botao_detalhes = nullptr;
    _caixa_texto_detalhes = nullptr;

    // The transfer may have changed the folders, so the tree is built anew while the window is
    // still held.
    carregar_pastas_locais();
    if (_stacked_widget && _tela_arvore)
        _stacked_widget->setCurrentWidget(_tela_arvore);
}

void AbaOrganizacao::ajustar_tamanho_e_linhas_detalhes() {
    if (!_caixa_texto_detalhes)
        return;
    // Equal minimum and maximum make the width fixed, whatever the box would like to give it.
    _caixa_texto_detalhes->setMinimumWidth(560);
    _caixa_texto_detalhes->setMaximumWidth(560);
    const int altura_padrao = _caixa_texto_detalhes->sizeHint().height();
    // Takes four fifths of the suggested height but not less than 180: a hint of 300 gives 240,
    // while a hint of 200 gives 160 and is raised to 180.
    const int altura_reduzida = std::max(180, int(altura_padrao * 0.8));
    _caixa_texto_detalhes->setMinimumHeight(altura_reduzida);
    _caixa_texto_detalhes->setMaximumHeight(altura_reduzida);
    _caixa_texto_detalhes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _caixa_texto_detalhes->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *layout_caixa =
        _caixa_final_automatica ? qobject_cast<QGridLayout *>(_caixa_final_automatica->layout()) : nullptr;
    if (!layout_caixa)
        return;
    // Earlier stretches are cleared on every call, so repeated clicks do not leave several rows
    // sharing the spare height.
    for (int i = 0; i < layout_caixa->rowCount(); ++i)
        layout_caixa->setRowStretch(i, 0);
    const int indice = layout_caixa->indexOf(_caixa_texto_detalhes);
    // indexOf() gives -1 when the text view is not itself an item of this grid, for instance when
    // it sits inside another widget. No row is then favoured.
    if (indice != -1) {
        int linha = 0, coluna = 0, ls = 0, cs = 0;
        // The call fills all four values, but only the row is needed.
        layout_caixa->getItemPosition(indice, &linha, &coluna, &ls, &cs);
        layout_caixa->setRowStretch(linha, 1);
    }
}

void AbaOrganizacao::alternar_texto_botao_detalhes() {
    // Reads the visibility as it stands after the box has handled the click, so the text names
    // what the next click will do. With no view it counts as hidden.
    const bool mostrando = _caixa_texto_detalhes && _caixa_texto_detalhes->isVisible();
    if (_botao_detalhes)
        _botao_detalhes->setText(mostrando ? QStringLiteral("Hide details") : QStringLiteral("Show me"));
    // Showing or hiding the details changes the box's layout, so the sizes and row stretches are
    // applied again.
    ajustar_tamanho_e_linhas_detalhes();
}
