// The organisation tiles that hand mail over to the transfers: the automatic
// transfer (tile 4) and the manual pick of a source folder (tile 8). They only
// read and ask; the transfers write.
#include "organiser/ui/aba_organizacao.h"

#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "organiser/ui/atualizar_pastas.h"
#include "organiser/ui/carregamento_aba.h"
#include "organiser/ui/textos_origem.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"
#include "profiles/folder_tree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {

// `modo` is either "copiar" or "mover", the two strings the transfers receive and the callers
// compare. `manter_48h` can be true only together with "mover"; a copy leaves the source complete,
// so there is nothing to hold back.
struct EscolhaModo {
    QString modo;
    bool manter_48h = false;
};

const QString TEXTO_FECHE_THUNDERBIRD = QStringLiteral(
    "Thunderbird is open at the moment.\n\nTo avoid write errors and folder corruption, close Thunderbird completely "
    "(also check its icon in the system tray, near the clock) and click this button again.");
const QString TEXTO_CONFIRME_FECHADO = QStringLiteral(
    "Before moving or copying the emails, please confirm:\n\n✅ Is Thunderbird completely CLOSED?\n\n(This prevents "
    "write errors in the files and makes sure nothing is lost or corrupted during the process.)");

// Thunderbird closed, and the user confirms it: the common entry of tiles 4 and 8.
bool thunderbird_fechado_confirmado(AbaOrganizacao &aba) {
    // The running program is tested before the question, so a user with Thunderbird open sees only
    // the warning. There is no retry here: after closing it the tile has to be clicked again.
    if (aba.thunderbird_esta_aberto()) {
        dialogos::aviso(&aba, QStringLiteral("Close Thunderbird first"), TEXTO_FECHE_THUNDERBIRD);
        return false;
    }
    return caixa_pergunta_sim_nao(&aba, QStringLiteral("Confirm before continuing"), TEXTO_CONFIRME_FECHADO) ==
           QMessageBox::Yes;
}

// Move or copy, and for a move whether the last 48 hours stay. None: cancelled.
// `motivo_so_copia` not empty: only " Copy " and " Cancel " are offered, with it as the reason.
std::optional<EscolhaModo> perguntar_modo(QWidget *parent, const QString &texto_48h,
                                          const QString &motivo_so_copia = QString()) {
    dialogos::CaixaPersonalizada msg_box1;
    msg_box1.parent = parent;
    msg_box1.icone = QMessageBox::NoIcon;
    msg_box1.titulo = QStringLiteral("Email Organization");
    msg_box1.texto = QStringLiteral("Do you want to move (deleting the original file after it is copied) or would you "
                                    "rather make a copy, keeping the file in the original folder?");
    // Leaving out " Move " shifts the positions: " Copy " is index 1 when both are offered and
    // index 0 when a reason is given. That is why the answer below is matched by label and not by
    // index.
    if (motivo_so_copia.isEmpty())
        msg_box1.botoes.append({QStringLiteral(" Move "), QMessageBox::YesRole});
    else
        msg_box1.texto += QStringLiteral("\n\n") + motivo_so_copia;
    msg_box1.botoes.append({QStringLiteral(" Copy "), QMessageBox::NoRole});
    msg_box1.botoes.append({QStringLiteral(" Cancel "), QMessageBox::RejectRole});
    const int i1 = dialogos::caixa_personalizada(msg_box1);
    // A negative index means no button of the list; it becomes an empty text, matches neither
    // label and ends as cancelled.
    const QString escolha1 = i1 >= 0 ? msg_box1.botoes.at(i1).texto : QString();
    // The labels are compared with their surrounding spaces, so a change to a button's text must
    // be made here as well, or that choice would fall through to cancelled.
    if (escolha1 == QLatin1String(" Copy "))
        return EscolhaModo{QStringLiteral("copiar"), false};
    if (escolha1 != QLatin1String(" Move "))
        return std::nullopt;

    dialogos::CaixaPersonalizada msg_box2;
    msg_box2.parent = parent;
    msg_box2.icone = QMessageBox::NoIcon;
    msg_box2.titulo = QStringLiteral("Move Confirmation");
    msg_box2.texto = texto_48h;
    msg_box2.botoes = {{QStringLiteral(" I PREFER THAT "), QMessageBox::AcceptRole},
                       {QStringLiteral(" DON'T LEAVE A COPY, MOVE EVERYTHING "), QMessageBox::DestructiveRole},
                       {QStringLiteral(" Cancel "), QMessageBox::RejectRole}};
    // This box has a fixed set of buttons, so the index is enough: 0 keeps the last 48 hours in
    // the source, 1 moves everything, and " Cancel " or any other result starts nothing.
    switch (dialogos::caixa_personalizada(msg_box2)) {
    case 0:
        return EscolhaModo{QStringLiteral("mover"), true};
    case 1:
        return EscolhaModo{QStringLiteral("mover"), false};
    default:
        return std::nullopt;
    }
}

// Whether `caminho` lies under the profile's "ImapMail" folder.
bool origem_sob_imap(const QString &caminho_perfil, const QString &caminho) {
    if (caminho_perfil.isEmpty())
        return false;
    // Both paths go through the same canonical form before they are compared as text. The added
    // '/' keeps the match on whole folder names: ".../ImapMail/x" is under the folder,
    // ".../ImapMail2/x" is not. The empty checks matter too, because an empty `imap` would leave
    // just "/" as the prefix, which fits any absolute Unix path.
    const QString imap = platform::caminho_canonico(QDir(caminho_perfil).filePath(QStringLiteral("ImapMail")));
    const QString alvo = platform::caminho_canonico(caminho);
    return !imap.isEmpty() && !alvo.isEmpty() && alvo.startsWith(imap + QLatin1Char('/'));
}

} // namespace

// Runs the automatic transfer once the entry check and the mode question have both been answered.
// No copy-only reason is passed, so " Move " is on offer here. Leaving either step returns before
// the transfer is called and before the signal is sent.
void AbaOrganizacao::acao_botao_4() {
    if (!thunderbird_fechado_confirmado(*this))
        return;
    const std::optional<EscolhaModo> escolha = perguntar_modo(
        this, QStringLiteral("To make your work easier, we'll keep a copy of the emails from the last 48 hours in the "
                             "original folders."));
    if (!escolha)
        return;
    // A test hook, when set, takes the place of the real transfer only. The questions before it
    // and the signal after it run the same way in both cases.
    if (_transferencia_automatica_para_testes)
        _transferencia_automatica_para_testes(escolha->modo, escolha->manter_48h);
    else
        executar_processo_transferencia(escolha->modo, escolha->manter_48h);
    // A copy leaves the source folders as they were, so only a move is announced. The signal is
    // sent after the transfer call has returned, so listeners that read the folders again see its
    // result.
    if (escolha->modo == QLatin1String("mover"))
        Q_EMIT correio_alterado(QStringLiteral("the organiser moved mail out of the folders they come from"));
}

// Only prepares the choice: it fills the tree of source folders and shows that page. The counting,
// the remaining questions and the transfer itself happen in ao_clicar_pasta_origem, when a folder
// is clicked.
void AbaOrganizacao::acao_botao_8() {
    if (!thunderbird_fechado_confirmado(*this))
        return;
    // The object lives until the end of the function, so it spans both the reading of the folders
    // and the switch of page.
    CarregamentoAba carregamento(*this, QStringLiteral("PLEASE WAIT... Reading the real Thunderbird structure..."));
    carregar_pastas_locais(_tree_pastas_origem, _lbl_status_origem);
    _stacked_widget->setCurrentWidget(_tela_escolher_origem);
}

// Takes a clicked folder through to a manual transfer. It settles the category, counts the mail or
// detects its accounts, checks the target structure and the file lock, then asks for consent and
// for the mode. Each early return comes before the transfer call, so a step can be added in
// between as long as it changes no mail.
void AbaOrganizacao::ao_clicar_pasta_origem(QTreeWidgetItem *item, int /*coluna*/) {
    if (!item)
        return;
    // Items without a stored mbox path can be clicked too; they are ignored without a message.
    const QString caminho_origem = item->data(0, PAPEL_CAMINHO_MBOX).toString();
    if (caminho_origem.isEmpty())
        return;
    // The tree shows the disk as it was when the page was loaded, so the file may be gone by the
    // time of the click.
    if (!platform::estado_arquivo(caminho_origem).eh_arquivo) {
        dialogos::aviso(this, QStringLiteral("Notice"),
                        QStringLiteral("That folder no longer matches a valid file on disk (it may have been moved or "
                                       "deleted). Click another folder."));
        return;
    }
    const QString pasta_citada = QStringLiteral("\"") + item->text(0) + QStringLiteral("\"");
    const QString nome_conta = item->data(0, PAPEL_CONTA).toString();
    QString categoria = item->data(0, PAPEL_CATEGORIA).toString();

    // The question is needed only when the account is known but the category is not. Without an
    // account, both are worked out further down from the headers of each message, so asking here
    // would serve no purpose.
    if (!nome_conta.isEmpty() && categoria.isEmpty()) {
        dialogos::CaixaPersonalizada msg_categoria;
        msg_categoria.parent = this;
        msg_categoria.icone = QMessageBox::NoIcon;
        msg_categoria.titulo = QStringLiteral("Type of emails in this folder");
        msg_categoria.texto = QStringLiteral("I couldn't work out by myself whether the folder ") + pasta_citada +
                              QStringLiteral(" holds RECEIVED or SENT emails.\n\nWhich of the two is it?");
        msg_categoria.botoes = {{QStringLiteral(" Received "), QMessageBox::YesRole},
                                {QStringLiteral(" Sent "), QMessageBox::NoRole},
                                {QStringLiteral(" Cancel "), QMessageBox::RejectRole}};
        // The chosen category must be spelled exactly like this: the summary labels compare
        // against "Received messages" and show anything else as sent.
        const int i = dialogos::caixa_personalizada(msg_categoria);
        if (i == 0)
            categoria = QStringLiteral("Received messages");
        else if (i == 1)
            categoria = QStringLiteral("Sent messages");
        else
            return;
    }

    QList<PassadaTransferencia> mapeamento_contas;
    // Held by a unique_ptr so that it can be destroyed at a chosen moment, before the next message
    // box opens. An early return would destroy it as well.
    auto aguarde_leitura = std::make_unique<QProgressDialog>(this);
    aguarde_leitura->setWindowTitle(QStringLiteral("Reading folder"));
    aguarde_leitura->setLabelText(QStringLiteral("Please wait, I'm reading the emails in ") + pasta_citada +
                                  QStringLiteral("...\n\nVery large folders can take a few minutes."));
    // Equal limits of 0 turn the bar into a busy indicator, since the number of messages is not
    // known before the read.
    aguarde_leitura->setRange(0, 0);
    aguarde_leitura->setWindowModality(Qt::ApplicationModal);
    // The read calls below offer no way to stop them from here, so no Cancel button is shown.
    aguarde_leitura->setCancelButton(nullptr);
    // Without this, QProgressDialog waits some seconds before it appears by itself.
    aguarde_leitura->setMinimumDuration(0);
    aguarde_leitura->setMinimumWidth(420);
    aguarde_leitura->setAutoClose(false);
    aguarde_leitura->setAutoReset(false);
    aguarde_leitura->show();
    // The read blocks this function until it returns, so pending events are handled now to let the
    // window be painted first.
    QCoreApplication::processEvents();
    const auto fechar_aguarde = [&aguarde_leitura] { aguarde_leitura.reset(); };

    // A read that failed is never shown as an empty folder.
    const auto sem_mensagens = [&](const QString &inicio_erro) {
        // A result of zero can't tell an empty folder from a failed read; the error kept in the
        // member decides. Call this lambda directly after the read it reports on, so that the
        // error belongs to that read.
        if (_ultimo_erro_leitura_mbox)
            dialogos::aviso(this, QStringLiteral("Couldn't read that folder"),
                            inicio_erro + pasta_citada +
                                QStringLiteral(", but couldn't -- so it does NOT mean the folder is empty, and nothing "
                                               "was moved/deleted.\n\nReason:\n") +
                                *_ultimo_erro_leitura_mbox);
        else
            dialogos::informacao(this, QStringLiteral("Empty folder"),
                                 QStringLiteral("The folder ") + pasta_citada + QStringLiteral(" has no emails."));
    };

    QStringList contas_para_verificar;
    // A folder with a known account needs one simple pass holding one category and the full count.
    // Otherwise the accounts are detected from the headers and a single automatic pass carries all
    // of them.
    if (!nome_conta.isEmpty()) {
        const qsizetype quantidade_pasta = contar_mensagens_mbox(caminho_origem, true);
        fechar_aguarde();
        if (quantidade_pasta == 0) {
            sem_mensagens(QStringLiteral("I tried to count the emails in "));
            return;
        }
        PassadaSimples p;
        p.nome_conta = nome_conta;
        p.categoria = categoria;
        p.campo_filtro = CAMPO_FILTRO_PADRAO;
        p.quantidade = quantidade_pasta;
        mapeamento_contas.append(p);
        contas_para_verificar.append(nome_conta);
    } else {
        const QList<ContaReal> contas_reais = obter_contas_reais();
        // Detection matches addresses against these accounts, so with none of them there is
        // nothing to compare and the file is not read.
        if (contas_reais.isEmpty()) {
            fechar_aguarde();
            dialogos::aviso(this, QStringLiteral("No account found"),
                            QStringLiteral("I couldn't identify any account configured in this profile."));
            return;
        }
        const ResultadoDeteccao deteccao = detectar_categoria_e_conta_por_cabecalho(caminho_origem, contas_reais, true);
        fechar_aguarde();
        if (deteccao.total == 0) {
            sem_mensagens(QStringLiteral("I tried to read the emails in "));
            return;
        }
        const QString detalhes =
            texto_diagnostico_deteccao(_ultimo_diagnostico_deteccao, montar_texto_diagnostico_prefs());
        // With 7 of 10 messages recognised, the first box appears and offers details because 3
        // remain. With 0 of 10, the second box appears. With 10 of 10, the first box has no
        // details. The answers are not read: these boxes inform, and closing one does not cancel
        // the process.
        if (!deteccao.contagens.vazio()) {
            dialogos::CaixaPersonalizada caixa_deteccao;
            caixa_deteccao.parent = this;
            caixa_deteccao.icone = QMessageBox::Information;
            caixa_deteccao.titulo = QStringLiteral("What I figured out on my own");
            caixa_deteccao.texto = texto_caixa_deteccao(pasta_citada, deteccao);
            if (deteccao.nao_identificadas > 0)
                caixa_deteccao.texto_detalhado = detalhes;
            dialogos::caixa_personalizada(caixa_deteccao);
        } else if (deteccao.nao_identificadas > 0) {
            dialogos::CaixaPersonalizada caixa;
            caixa.parent = this;
            caixa.icone = QMessageBox::Information;
            caixa.titulo = QStringLiteral("I couldn't identify on my own");
            caixa.texto = texto_caixa_nao_identificou(pasta_citada, deteccao.nao_identificadas);
            caixa.texto_detalhado = detalhes;
            dialogos::caixa_personalizada(caixa);
        }
        PassadaAuto p;
        p.contas_reais = contas_reais;
        p.contagens = deteccao.contagens;
        p.nao_identificadas = deteccao.nao_identificadas;
        mapeamento_contas.append(p);
        // The counts are keyed by category and account, so an account with both received and sent
        // mail occurs twice but is checked once. If nothing was identified, the list stays empty.
        for (const auto &[chave, n] : deteccao.contagens)
            if (!contas_para_verificar.contains(chave.second))
                contas_para_verificar.append(chave.second);
    }

    const QStringList contas_sem_estrutura =
        verificar_estrutura_ja_existe(caminho_local_folders_ativo(), contas_para_verificar);
    // The question appears only when some account lacks its structure. Any answer but Yes ends
    // here.
    if (!contas_sem_estrutura.isEmpty() &&
        caixa_pergunta_sim_nao(this, QStringLiteral("Folder structure not found"),
                               texto_estrutura_nao_encontrada(contas_sem_estrutura)) != QMessageBox::Yes)
        return;

    // Reading and answering can take minutes after the tree was loaded, so the file itself is
    // tested again, just before consent is asked for.
    if (mailstore::arquivo_em_uso_por_outro_processo(caminho_origem)) {
        dialogos::aviso(this, QStringLiteral("File in use -- process cancelled"),
                        QStringLiteral("That file is still being used by another program (probably Thunderbird, even "
                                       "if the earlier check didn't detect its process). NOTHING was changed.\n\nClose "
                                       "Thunderbird completely (also check the system tray, near the clock) and try "
                                       "again."));
        return;
    }

    // Rich text: every name in it is escaped by the summary.
    if (dialogos::pergunta(this, QStringLiteral("Can we continue?"), texto_confirmacao_transferencia(mapeamento_contas),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No, Qt::RichText) != QMessageBox::Yes)
        return;

    // A reason that is not empty makes perguntar_modo leave out " Move ". For such a folder the
    // mode can then only be "copiar", and the 48-hour question and the signal below are never
    // reached.
    const QString motivo_so_copia =
        origem_sob_imap(_caminho_perfil_ativo, caminho_origem)
            ? QStringLiteral("This folder is Thunderbird's offline copy of an IMAP account, so only a copy is offered: "
                             "a move would only empty that offline copy, while the emails stay on the server and come "
                             "back at the next sync.")
            : QString();
    const std::optional<EscolhaModo> escolha = perguntar_modo(
        this,
        QStringLiteral(
            "To make your work easier, we'll keep a copy of the emails from the last 48 hours in the original "
            "folder."),
        motivo_so_copia);
    if (!escolha)
        return;
    // As in acao_botao_4, the hook replaces just the transfer; it receives the same path, passes
    // and mode as the real one.
    if (_transferencia_manual_para_testes)
        _transferencia_manual_para_testes(caminho_origem, mapeamento_contas, escolha->modo, escolha->manter_48h);
    else
        executar_processo_transferencia_manual(caminho_origem, mapeamento_contas, escolha->modo, escolha->manter_48h);
    if (escolha->modo == QLatin1String("mover"))
        Q_EMIT correio_alterado(QStringLiteral("the organiser moved mail out of the folders they come from"));
    // The run filed mail into new folders ("Unidentified" among them): show them.
    atualizar_telas_de_pastas();
}
