// The organisation tiles that build, update, show and count the organised
// folders (tiles 1, 2, 3, 5, 6 and 7) and the IMAP-to-POP3 picture viewer.
#include "organiser/ui/aba_organizacao.h"

#include "app/caminhos.h"
#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "organiser/data_mais_antiga.h"
#include "organiser/estrutura_organizada.h"
#include "organiser/relatorio_organizacao.h"
#include "organiser/ui/carregamento_aba.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QDate>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace {

// Builds the warning for refused account names, or an empty string when there are none, so callers
// can join it into a longer text without a test. The result ends in a blank line, ready for more
// text after it. Two refused names give the heading, two bullet lines and that blank line.
QString aviso_nomes_recusados(const QStringList &recusados) {
    if (recusados.isEmpty())
        return QString();
    QStringList linhas;
    for (const QString &n : recusados)
        linhas.append(QStringLiteral("  • \"") + n + QStringLiteral("\""));
    return QStringLiteral("⚠️ These account name(s) cannot be used as a folder name, so no folders are made for "
                          "them (rename the account in Thunderbird's Account Settings):\n") +
           linhas.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
}

// The active profile, looked up again (`de_novo`) or only when none is held yet;
// without one the wait line is cleared and the "Notice" box says so.
bool resolver_perfil_ativo(AbaOrganizacao &aba, CarregamentoAba &carregamento, bool de_novo) {
    // With `de_novo` the search result replaces the held path even when it is empty, so a profile
    // that has gone is forgotten and the test below fails. Without it, a path already held is kept
    // and no search is made.
    if (de_novo || aba.caminho_perfil_ativo().isEmpty())
        aba.definir_caminho_perfil_ativo(aba.encontrar_perfil_ativo());
    if (!aba.caminho_perfil_ativo().isEmpty())
        return true;
    // The wait line goes before the box opens, so it isn't left showing while the user reads. A
    // false result means the user has already been told, and the caller just returns.
    carregamento.limpar();
    dialogos::aviso(&aba, QStringLiteral("Notice"), QStringLiteral("No active Thunderbird profile was found."));
    return false;
}

} // namespace

// Works from the stored profile path and never searches for one, as the method is const. Callers
// resolve the profile first; an empty path would be passed on as it is.
QString AbaOrganizacao::caminho_local_folders_ativo() const {
    return caminho_local_folders_do_perfil(_caminho_perfil_ativo);
}

// Date from which the tile 1 folder period starts. It looks the profile up itself if none is held,
// so it can also be called on its own.
QDateTime AbaOrganizacao::obter_data_mais_antiga() {
    if (_caminho_perfil_ativo.isEmpty())
        _caminho_perfil_ativo = encontrar_perfil_ativo();
    // Without a profile the answer is the present moment, which shrinks a period built from it to
    // the current year alone.
    if (_caminho_perfil_ativo.isEmpty())
        return QDateTime::currentDateTime();
    const QStringList pastas = pastas_contas_para_data(_caminho_perfil_ativo);
    return data_mais_antiga_nas_pastas(pastas, QDateTime::currentDateTime());
}

// Takes the same folder, accounts and years as criar_pastas_locais_por_periodo, so the number
// shown before confirmation describes the work done after it. The leading `::` is required:
// without it the name would resolve to this member, which hides the free function and takes other
// arguments.
ContagemPastas AbaOrganizacao::contar_pastas_do_periodo(const QStringList &contas, int ano_inicio, int ano_fim) const {
    return ::contar_pastas_do_periodo(caminho_local_folders_ativo(), contas, ano_inicio, ano_fim);
}

// Here too `::` reaches the free function instead of this member. It starts writing without
// asking, so the caller must have the user's consent already.
ResultadoSimples AbaOrganizacao::criar_pastas_locais_por_periodo(const QStringList &contas, int ano_inicio,
                                                                 int ano_fim) {
    return ::criar_pastas_locais_por_periodo(caminho_local_folders_ativo(), contas, ano_inicio, ano_fim);
}

// Tile 1 gathers accounts and dates, counts what is missing, asks, and only then creates. Every
// return before the creation call leaves the folders as they were.
void AbaOrganizacao::acao_botao_1() {
    CarregamentoAba carregamento(*this,
                                 QStringLiteral("PLEASE WAIT... Checking configured accounts and old emails..."));
    // Forces a new search, so the accounts and dates below come from the profile that is active
    // now and not from one kept from an earlier click.
    if (!resolver_perfil_ativo(*this, carregamento, true))
        return;
    const QList<ContaReal> contas_reais = obter_contas_reais();
    const QDateTime dt_mais_antiga = obter_data_mais_antiga();
    // Only the year of the oldest email counts; its day and month are dropped. An oldest email of
    // 20/11/2019, run in 2024, gives the period "2019 to 2024".
    const int ano_inicio = dt_mais_antiga.date().year();
    const int ano_atual = QDate::currentDate().year();
    carregamento.limpar();

    QStringList nomes_contas;
    for (const ContaReal &c : contas_reais)
        nomes_contas.append(c.nome_conta);
    // With no account found, the user may still go on with a single made-up name, which then
    // follows the same path as real ones. Any answer other than Yes, including closing the box,
    // ends the action.
    if (nomes_contas.isEmpty()) {
        if (caixa_pergunta_sim_nao(this, QStringLiteral("No account found"),
                                   QStringLiteral("I couldn't identify any POP3/IMAP account in Thunderbird's Account "
                                                  "Settings.\n\nDo you want to create a generic structure (\"Main "
                                                  "Account\") anyway?")) != QMessageBox::Yes)
            return;
        nomes_contas = {QStringLiteral("Main Account")};
    }
    // Worked out once, because both the "already exist" box and the confirmation box below show
    // it.
    const QString recusados = aviso_nomes_recusados(nomes_contas_recusados(nomes_contas));

    const ContagemPastas contagem = contar_pastas_do_periodo(nomes_contas, ano_inicio, ano_atual);
    const QString periodo = QString::number(ano_inicio) + QStringLiteral(" to ") + QString::number(ano_atual);
    // Nothing missing means there is nothing to confirm, so the action ends here. Refused names
    // are still reported; trimmed() removes the blank line that ends the warning, since here it
    // closes the message.
    if (contagem.faltantes == 0) {
        dialogos::informacao(
            this, QStringLiteral("The folders already exist"),
            QStringLiteral("All the folders already exist in your Thunderbird (accounts, years ") + periodo +
                QStringLiteral(" and months), so there is nothing to create.\n\nNothing was changed.") +
                (recusados.isEmpty() ? QString() : QStringLiteral("\n\n") + recusados.trimmed()));
        return;
    }

    QStringList lista_nomes;
    for (const QString &n : nomes_contas)
        lista_nomes.append(QStringLiteral("  • ") + n);
    // Shown only when part of the structure is there. With 40 existing and 32 missing it says that
    // 40 are kept and only 32 are created; with none existing it stays empty and adds nothing to
    // the message.
    const QString aviso_ja_existem =
        contagem.existentes > 0
            ? QStringLiteral("ℹ️ ") + QString::number(contagem.existentes) +
                  QStringLiteral(" folder(s) already exist(s) and will be kept as they are; I'll create only the ") +
                  QString::number(contagem.faltantes) + QStringLiteral(" that are missing.\n\n")
            : QString();
    const QString msg_aviso =
        QStringLiteral("Active Profile Found!\n\nEmail check:\n• Date of the oldest email found: ") +
        dt_mais_antiga.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("\n• Folder creation period: ") +
        periodo + QStringLiteral("\n\nAccounts identified (name exactly as in Account Settings):\n") +
        lista_nomes.join(QLatin1Char('\n')) +
        QStringLiteral("\n\nThe structure will be created like this, for each account:\nSent messages / ACCOUNT NAME / "
                       "YEAR / MONTH\nReceived messages / ACCOUNT NAME / YEAR / MONTH\n\n") +
        aviso_ja_existem + recusados +
        QStringLiteral("Click OK to create these folders, or Cancel (or the X) to do nothing.");
    // Last point at which the user can back out; the folders are written right after it. Cancel
    // and the X both return here.
    if (!caixa_confirmar_cancelar(this, QStringLiteral("Checking Accounts and Old Emails"), msg_aviso))
        return;

    carregamento.mostrar(QStringLiteral("PLEASE WAIT... Creating folder structure..."));
    const ResultadoSimples r = criar_pastas_locais_por_periodo(nomes_contas, ano_inicio, ano_atual);
    // On failure the tree is neither reloaded nor shown, and the error text comes from the result
    // itself.
    if (!r) {
        carregamento.limpar();
        mostrar_erro_acao(r.erro);
        return;
    }
    // The tree is read again before its screen is shown, so that the new folders are in it.
    carregar_pastas_locais();
    carregamento.limpar();
    dialogos::informacao(
        this, QStringLiteral("Folders created!"),
        QStringLiteral("The new archive folders were created successfully!\n\n⚠️ IMPORTANT: you need "
                       "to RESTART Thunderbird (close it completely and open it again) for the new "
                       "folders to show up in its folder list."));
    _stacked_widget->setCurrentWidget(_tela_arvore);
}

// Tile 2 only reads: it reloads the tree and brings it to the front, with no question and no
// profile check of its own.
void AbaOrganizacao::acao_botao_2() {
    CarregamentoAba carregamento(*this, QStringLiteral("PLEASE WAIT... Reading the real Thunderbird structure..."));
    carregar_pastas_locais();
    _stacked_widget->setCurrentWidget(_tela_arvore);
}

// Tile 3 adds the current year to accounts that are already organised. Unlike tile 1 it keeps a
// profile already held, and it looks at no earlier years.
void AbaOrganizacao::acao_botao_3() {
    CarregamentoAba carregamento(*this, QStringLiteral("PLEASE WAIT... Updating folders..."));
    if (!resolver_perfil_ativo(*this, carregamento, false))
        return;
    const QString caminho_local_folders = caminho_local_folders_ativo();
    // An update needs an existing base folder; this action doesn't create one, it only tells the
    // user.
    if (!platform::eh_pasta(caminho_local_folders)) {
        carregamento.limpar();
        dialogos::aviso(this, QStringLiteral("Notice"),
                        QStringLiteral("The \"Local Folders\" folder doesn't exist for updating."));
        return;
    }
    // Read once and used for the count, the texts and the creation, so all of them speak of the
    // same year even if the box stays open past New Year.
    const int ano_atual = QDate::currentDate().year();
    const QString ano = QString::number(ano_atual);
    // The accounts come from the folders on disk, not from Thunderbird's settings. An account that
    // is configured but was never organised is therefore not in this list and gets no folders
    // here.
    const QList<ContaOrganizada> contas = contas_organizadas(caminho_local_folders);
    carregamento.limpar();
    if (contas.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("No organized folder found"),
                        QStringLiteral("I haven't yet found folders organized by account (Received messages / Sent "
                                       "messages) in this profile, so there is nothing to update.\n\nUse the "
                                       "\"Organize Thunderbird\" button first.\n\nNothing was changed."));
        return;
    }
    // Counted before asking, so the box can name the exact number and is skipped when the year is
    // complete.
    const int pastas_faltantes = contar_faltantes_do_ano(caminho_local_folders, contas, ano_atual);
    if (pastas_faltantes == 0) {
        dialogos::informacao(this, QStringLiteral("The folders already exist"),
                             QStringLiteral("The folders for the year ") + ano +
                                 QStringLiteral(" (and for all months) already exist for all your accounts, so there "
                                                "is nothing to update.\n\nNothing was changed."));
        return;
    }
    const QString texto =
        QStringLiteral("I'm going to update your local folders including the current year (") + ano +
        QStringLiteral(").\n\nFor each account that is already organized in \"Received messages\" and \"Sent "
                       "messages\", I create the folder for the year ") +
        ano + QStringLiteral(" and the folders for the months that don't exist yet (") +
        QString::number(pastas_faltantes) +
        QStringLiteral(" folder(s) to create; what already exists is left untouched).\n\nClick OK to update, or Cancel "
                       "(or the X) to do nothing.");
    if (!caixa_confirmar_cancelar(this, QStringLiteral("Update folders"), texto))
        return;
    carregamento.mostrar(QStringLiteral("PLEASE WAIT... Updating folders..."));
    // Uses the same folder, account list and year as the count above, so what is created matches
    // what the user confirmed.
    const ResultadoSimples r = criar_ano_nas_contas(caminho_local_folders, contas, ano_atual);
    // Cleared ahead of the test because both outcomes open a box next.
    carregamento.limpar();
    if (!r) {
        mostrar_erro_acao(r.erro);
        return;
    }
    dialogos::informacao(this, QStringLiteral("Success"),
                         QStringLiteral("Structure updated including the year ") + ano + QStringLiteral("!"));
    // Reloaded only after success, and before the switch, so the tree shows the year just added.
    carregar_pastas_locais();
    _stacked_widget->setCurrentWidget(_tela_arvore);
}

// Tile 5 lists the configured accounts and changes no folders. The request to open Thunderbird
// comes first, before anything is read, so that the profile has time to be brought up to date.
void AbaOrganizacao::acao_botao_5() {
    dialogos::informacao(
        this, QStringLiteral("Before continuing"),
        QStringLiteral("Open Thunderbird (leave it open for a few moments) to make sure the configured "
                       "accounts are up to date in the profile.\n\nThen click OK so we can continue."));
    CarregamentoAba carregamento(*this,
                                 QStringLiteral("PLEASE WAIT... Reading the accounts configured in Thunderbird..."));
    // Searches again, since the user may have changed the profile while the box above was open.
    if (!resolver_perfil_ativo(*this, carregamento, true))
        return;
    const QList<ContaReal> contas_reais = obter_contas_reais();
    carregamento.limpar();
    if (contas_reais.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("No account found"),
                        QStringLiteral("I couldn't identify configured POP3/IMAP accounts in the current Thunderbird "
                                       "profile."));
        return;
    }
    QStringList linhas;
    // Only the exact type "imap" is labelled IMAP; every other type is shown as POP3.
    for (const ContaReal &c : contas_reais)
        linhas.append(QStringLiteral("  • ") + c.nome_conta + QStringLiteral("  —  ") +
                      (c.tipo == QLatin1String("imap") ? QStringLiteral("IMAP") : QStringLiteral("POP3")));
    dialogos::informacao(this, QStringLiteral("Accounts found"),
                         QStringLiteral("We found the following accounts in the current profile:\n\n") +
                             linhas.join(QLatin1Char('\n')));
}

void AbaOrganizacao::acao_botao_6() {
    dialogos::CaixaPersonalizada caixa;
    caixa.parent = this;
    caixa.icone = QMessageBox::Information;
    caixa.titulo = QStringLiteral("Switch from IMAP to POP3");
    caixa.texto = QStringLiteral(
        "The POP3 mode is set up while you configure your email account in Thunderbird.\n\nSo, if you have already set "
        "up your accounts using IMAP mode, you can set up those account(s) again inside Thunderbird (not on the "
        "server) using POP3 mode when you are asked during setup (see the tutorial below).\n\nIf Thunderbird still "
        "isn't downloading messages after that, you need to log in to your email server (Gmail, for example), open "
        "your email account settings and enable POP3 so that the server allows messages to be downloaded. See below "
        "how to do that.");
    // The order matters: the default index, the Escape index and the returned value all count
    // positions in this list, from 0. Moving or adding a button means changing those numbers too.
    caixa.botoes = {{QStringLiteral(" Show Tutorial "), QMessageBox::ActionRole},
                    {QStringLiteral(" OK "), QMessageBox::AcceptRole}};
    caixa.indice_padrao = 1;
    // " OK " only closes the box: Esc closes it too.
    caixa.indice_escape = 1;
    // 0 is " Show Tutorial "; any other result just ends the action.
    if (dialogos::caixa_personalizada(caixa) == 0)
        mostrar_exemplo_pop_gmail();
}

namespace {

// Zoom of the tutorial picture: the factor and its steps.
struct NivelZoom {
    double valor = 1.0;
};

// The scroll area of the viewer: Ctrl + wheel zooms one step per event.
class AreaRolagemZoom : public QScrollArea {
public:
    // Both callbacks must be set before the area gets wheel events, because wheelEvent calls them
    // without a test and an empty std::function throws when called.
    std::function<void()> zoom_in;
    std::function<void()> zoom_out;

protected:
    void wheelEvent(QWheelEvent *evento) override {
        if (evento->modifiers() & Qt::ControlModifier) {
            (evento->angleDelta().y() > 0 ? zoom_in : zoom_out)();
            // Accepting the event and returning keeps the picture from scrolling while it zooms.
            // Without Ctrl the base class scrolls as usual.
            evento->accept();
            return;
        }
        QScrollArea::wheelEvent(evento);
    }
};

} // namespace

// Shows the help picture in a dialog with buttons, a percentage label and wheel zoom. Every zoom
// change goes through aplicar_zoom, which keeps the picture, its label size and the percentage in
// step.
void AbaOrganizacao::mostrar_exemplo_pop_gmail() {
    const QString nome = nome_imagem_ajuda_pop();
    const QString caminho_imagem = resource_path(nome);
    // A missing file and an unreadable one are told apart, here and at the isNull test below,
    // because the user has to do something different in each case.
    if (!QFileInfo::exists(caminho_imagem)) {
        dialogos::aviso(this, QStringLiteral("Example image not found"),
                        QStringLiteral("I couldn't find the example file:\n") + caminho_imagem +
                            QStringLiteral("\n\nSave the Gmail screenshot with the name \"") + nome +
                            QStringLiteral("\" in the same folder as the program."));
        return;
    }
    const QPixmap pixmap_original(caminho_imagem);
    if (pixmap_original.isNull()) {
        dialogos::aviso(this, QStringLiteral("Error opening the image"),
                        QStringLiteral("The file \"") + nome +
                            QStringLiteral("\" exists, but could not be opened as an image. Check that it isn't "
                                           "corrupted."));
        return;
    }
    // Width that counts as 100%. A picture 1700 pixels wide starts at 850, while one of 600 stays
    // at 600 and isn't enlarged.
    const int largura_base = std::min(pixmap_original.width(), 850);
    // The lambdas below capture by copy, so a plain number would give each its own zoom. Copies of
    // this pointer all reach the same value, and it can be changed even from a lambda that isn't
    // mutable.
    auto nivel_zoom = std::make_shared<NivelZoom>();

    // Lives on the stack, so it is destroyed when the method returns, along with the widgets made
    // with `new`, which the layouts and the scroll area hand over to it.
    QDialog dialogo(this);
    dialogo.setWindowTitle(QStringLiteral("Example: how to enable POP3 in Gmail"));
    dialogo.resize(1100, 700);
    auto *layout = new QVBoxLayout(&dialogo);
    auto *area_rolagem = new AreaRolagemZoom;
    area_rolagem->setObjectName(QStringLiteral("area_rolagem"));
    // The area must not stretch the label to fit: the label's size is set by the zoom, and scroll
    // bars appear once it is larger than the view.
    area_rolagem->setWidgetResizable(false);
    area_rolagem->setAlignment(Qt::AlignCenter);
    auto *lbl_imagem = new QLabel;
    lbl_imagem->setObjectName(QStringLiteral("lbl_imagem"));
    lbl_imagem->setAlignment(Qt::AlignCenter);
    area_rolagem->setWidget(lbl_imagem);
    layout->addWidget(area_rolagem);

    auto *barra_zoom = new QHBoxLayout;
    const QString estilo_botao = QStringLiteral("padding: 6px 12px; font-weight: bold;");
    auto *btn_zoom_out = new QPushButton(QStringLiteral("−"));
    auto *lbl_zoom_pct = new QLabel(QStringLiteral("100%"));
    lbl_zoom_pct->setObjectName(QStringLiteral("lbl_zoom_pct"));
    lbl_zoom_pct->setStyleSheet(QStringLiteral("font-weight: bold; min-width: 50px;"));
    lbl_zoom_pct->setAlignment(Qt::AlignCenter);
    auto *btn_zoom_in = new QPushButton(QStringLiteral("+"));
    auto *btn_zoom_reset = new QPushButton(QStringLiteral("Original size"));
    for (QPushButton *b : {btn_zoom_out, btn_zoom_in, btn_zoom_reset})
        b->setStyleSheet(estilo_botao);
    auto *lbl_dica = new QLabel(QStringLiteral("  (tip: Ctrl + mouse wheel also zooms)"));
    barra_zoom->addWidget(btn_zoom_out);
    barra_zoom->addWidget(lbl_zoom_pct);
    barra_zoom->addWidget(btn_zoom_in);
    barra_zoom->addWidget(btn_zoom_reset);
    barra_zoom->addWidget(lbl_dica);
    barra_zoom->addStretch();
    layout->addLayout(barra_zoom);
    auto *btn_fechar = new QPushButton(QStringLiteral("Close"));
    btn_fechar->setStyleSheet(QStringLiteral("padding: 8px; font-weight: bold;"));
    connect(btn_fechar, &QPushButton::clicked, &dialogo, &QDialog::accept);
    layout->addWidget(btn_fechar);

    const auto aplicar_zoom = [=] {
        const int largura_alvo = int(largura_base * nivel_zoom->valor);
        // Always scales from the original picture, never from the last result, so repeated zooming
        // doesn't add up blur. The width is cut to a whole number and the height follows it: 850
        // at 1.25 gives 1062.
        const QPixmap escalado = pixmap_original.scaledToWidth(largura_alvo, Qt::SmoothTransformation);
        lbl_imagem->setPixmap(escalado);
        // Needed because the area doesn't resize its widget; without it the label would keep its
        // old size and the picture would be cut off or sit in empty space.
        lbl_imagem->resize(escalado.size());
        lbl_zoom_pct->setText(QString::number(int(nivel_zoom->valor * 100)) + QStringLiteral("%"));
    };
    const auto zoom_in = [=] {
        // Each step multiplies by 1.25 up to a limit of 4.0. From 1.0 the sixth step gives about
        // 3.81 and the seventh stops at 4.0. The label cuts decimals, so 1.5625 reads 156%.
        nivel_zoom->valor = std::min(nivel_zoom->valor * 1.25, 4.0);
        aplicar_zoom();
    };
    const auto zoom_out = [=] {
        // The reverse step, stopping at 0.3: from 1.0 the fifth gives about 0.33 and the sixth is
        // held at 0.3. After a limit was hit, stepping back doesn't land exactly on 1.0, which
        // zoom_reset does.
        nivel_zoom->valor = std::max(nivel_zoom->valor / 1.25, 0.3);
        aplicar_zoom();
    };
    const auto zoom_reset = [=] {
        nivel_zoom->valor = 1.0;
        aplicar_zoom();
    };
    // The wheel gets the same handlers as the buttons, so both move the same zoom value within the
    // same limits.
    area_rolagem->zoom_in = zoom_in;
    area_rolagem->zoom_out = zoom_out;
    connect(btn_zoom_in, &QPushButton::clicked, &dialogo, zoom_in);
    connect(btn_zoom_out, &QPushButton::clicked, &dialogo, zoom_out);
    connect(btn_zoom_reset, &QPushButton::clicked, &dialogo, zoom_reset);
    // Draws the first picture; until this call the label is empty. It must come before the dialog
    // runs.
    aplicar_zoom();
    dialogos::executar(dialogo);
}

void AbaOrganizacao::acao_botao_7() {
    // The question is asked only when Thunderbird is open, as `&&` stops at a false first test.
    // Anything but Yes ends the action before the wait line appears.
    if (thunderbird_esta_aberto() &&
        caixa_pergunta_sim_nao(this, QStringLiteral("Thunderbird is open"),
                               QStringLiteral("Thunderbird is open. The count still works (it only reads the files, it "
                                              "doesn't change anything), but the numbers may be slightly out of date "
                                              "if Thunderbird is processing something at the moment.\n\nDo you want "
                                              "to continue anyway?")) != QMessageBox::Yes)
        return;
    CarregamentoAba carregamento(*this,
                                 QStringLiteral("PLEASE WAIT... Counting emails (source vs. already organized)..."));
    if (!resolver_perfil_ativo(*this, carregamento, false))
        return;
    carregar_pastas_locais();
    // Only accounts of type "pop3" enter the check. With one IMAP and two POP3 accounts, the
    // report covers two.
    QList<ContaReal> contas_pop3;
    for (const ContaReal &c : obter_contas_reais())
        if (c.tipo == QLatin1String("pop3"))
            contas_pop3.append(c);
    if (contas_pop3.isEmpty()) {
        carregamento.limpar();
        dialogos::aviso(this, QStringLiteral("Notice"), QStringLiteral("No POP3 account found to check."));
        return;
    }
    // Built from the same filtered list that the report receives, so the mapping and the report
    // deal with the same accounts.
    const MapeamentoContas mapa = mapear_contas_pop3_fisico(contas_pop3);
    const RelatorioOrganizacao relatorio =
        montar_relatorio_organizacao(contas_pop3, mapa.mapa, caminho_local_folders_ativo(), [](const QString &caminho) {
            // The test for a file in use is handed to the report as a callback, which takes a path
            // and answers for that one file.
            return mailstore::arquivo_em_uso_por_outro_processo(caminho);
        });
    carregamento.limpar();
    // The finished report is turned into text and shown in a box; this action doesn't switch to
    // the tree screen itself.
    dialogos::informacao(this, QStringLiteral("Email Check"),
                         texto_relatorio_organizacao(relatorio, _caminho_perfil_ativo));
}
