// Boxes and dialogs on a laptop's screen, shown for real on every screen of the machine (offscreen: a
// 1366x768 and a 1024x768 screen side by side; under Xvfb: the one it runs at), through the pages' own
// code: each lies inside the screen's free area, shows its whole text (scrolling inside the box where it
// must) and every button inside the box and the screen, Enter answers its default button and Esc closes a
// box that has a Cancel or Close.
#include "analysis/ui/selecionar_perfis_dialog.h"
#include "app/ui/boas_vindas.h"
#include "app/ui/inicio.h"
#include "app/ui/tarvelin_app.h"
#include "backup/ui/comparacao_backup_dialog.h"
#include "base/ui/cabe_na_tela.h"
#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "base/ui/transferindo_dialog.h"
#include "organiser/pastas_destino.h"
#include "organiser/ui/aba_organizacao.h"
#include "profiles/folder_tree.h"
#include "profiles/ui/selecionar_pasta_dialog.h"
#include "recovery/ui/busca_excluidos_dialog.h"
#include "schedule/ui/aviso_backup_agendado_dialog.h"
#include "support/janela_teste.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"
#include "support/visivel_na_janela.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

using dialogos::Pedido;
using dialogos::Resposta;
using testsupport::parte_visivel;

namespace {

// The widget's area without window frame, in global coordinates, so that boxes, buttons and
// screens can be compared directly.
QRect global(QWidget *w) {
    return {w->mapToGlobal(QPoint(0, 0)), w->size()};
}

// What is wrong with `d` as shown now, one line each; empty when nothing.
QStringList problemas(QDialog *d) {
    QStringList p;
    // The free area leaves out panels and task bars, and belongs to the screen the dialog is on,
    // not to the primary one.
    const QRect livre = d->screen()->availableGeometry();
    // frameGeometry includes the title bar, which has to fit as well. Positions are reported
    // relative to the free area: where it starts at x 1366, a box at x 1400 is reported at 34.
    if (!livre.contains(d->frameGeometry()))
        p << QStringLiteral("the box %1,%2 %3x%4 leaves the free area %5x%6")
                 .arg(d->frameGeometry().x() - livre.x())
                 .arg(d->frameGeometry().y() - livre.y())
                 .arg(d->frameGeometry().width())
                 .arg(d->frameGeometry().height())
                 .arg(livre.width())
                 .arg(livre.height());
    const QRect caixa = global(d);
    // Looked up by object name; it is null for a dialog without this scroll area, and no button is
    // then scrolled to.
    auto *rolagem = d->findChild<QScrollArea *>(QStringLiteral("rolagem_cabe_na_tela"));
    for (QPushButton *b : d->findChildren<QPushButton *>()) {
        // Asks whether the button is hidden within the dialog, so buttons of a closed details part
        // are passed over.
        if (!b->isVisibleTo(d))
            continue;
        // A button of a dialog's own content may need scrolling to; the answering ones never do.
        const bool rola = rolagem && rolagem->widget() && rolagem->widget()->isAncestorOf(b) &&
                          !qobject_cast<QMessageBox *>(d) && !b->isDefault();
        // Brought into view and the events processed before measuring, since the button's position
        // changes with the scrolling.
        if (rola) {
            rolagem->ensureWidgetVisible(b, 0, 0);
            QApplication::processEvents();
        }
        const QRect r = global(b);
        // Three separate demands: inside the box, inside the free area, and not clipped by a
        // parent in between. The last compares the visible part's size with the button's full
        // size.
        if (!caixa.contains(r) || !livre.contains(r) || parte_visivel(b, d).size() != b->size())
            p << QStringLiteral("button \"%1\" at %2,%3 %4x%5 is cut")
                     .arg(b->text())
                     .arg(r.x() - caixa.x())
                     .arg(r.y() - caixa.y())
                     .arg(r.width())
                     .arg(r.height());
        // Back to the top, so that the next button and the text are measured from the same
        // starting position.
        if (rola)
            rolagem->verticalScrollBar()->setValue(0);
    }
    auto *m = qobject_cast<QMessageBox *>(d);
    // qt_msgbox_label is the object name Qt gives a message box's text label. Other dialogs have
    // none, and the text checks are then skipped.
    auto *texto = m ? m->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")) : nullptr;
    if (texto) {
        // Whole: never squeezed below what it needs, nothing cut at the side, and all of it in sight
        // or in a scroll area of the box that reaches its end.
        const int precisa = texto->wordWrap() ? texto->heightForWidth(texto->width()) : texto->sizeHint().height();
        // A wrapped label needs more height the narrower it is, so its need is computed for its
        // present width; an unwrapped one uses its size hint.
        if (texto->height() < precisa)
            p << QStringLiteral("the text is squeezed to %1 of %2 px").arg(texto->height()).arg(precisa);
        // Wrapped text may well be narrower than its hint, since it flows on to further lines.
        // Without wrapping, less width means letters cut off.
        if (!texto->wordWrap() && texto->width() < texto->sizeHint().width())
            p << QStringLiteral("the text is cut at the side");
        QScrollArea *dela = testsupport::rolagem_de(texto);
        // Where the text scrolls, the window on to it is measured and not the label, which is
        // allowed to be taller. The result is in the dialog's coordinates and is mapped to global
        // ones for the comparison.
        const QRect vista = parte_visivel(dela ? dela->viewport() : texto, d);
        if (!caixa.contains(QRect(d->mapToGlobal(vista.topLeft()), vista.size())))
            p << QStringLiteral("the text lies outside the box");
        if (dela) {
            // Text wider than the viewport would have to be scrolled sideways to be read, which
            // counts as a problem even if it can be done.
            if (texto->width() > dela->viewport()->width())
                p << QStringLiteral("the text (%1 px) is wider than its scroll area (%2 px)")
                         .arg(texto->width())
                         .arg(dela->viewport()->width());
            // The bar must cover the hidden part: a text of 900 px in a viewport of 400 px needs a
            // maximum of at least 500, or its last lines stay out of reach.
            if (dela->verticalScrollBar()->maximum() < texto->height() - dela->viewport()->height())
                p << QStringLiteral("the scroll area does not reach the text's end");
        } else if (vista.size() != texto->size()) {
            // Without a scroll area nothing can bring hidden parts into view, so the visible part
            // has to be the whole label.
            p << QStringLiteral("the text is cut");
        }
    }
    return p;
}

// The box's button Esc clicks, as Qt chooses it; nullptr when Esc does nothing.
QAbstractButton *botao_de_esc(QMessageBox *m) {
    // The order matters: an escape button set by the code wins over Cancel, and Cancel wins over
    // the guesses made from the number and roles of the buttons.
    if (m->escapeButton())
        return m->escapeButton();
    if (QAbstractButton *cancelar = m->button(QMessageBox::Cancel))
        return cancelar;
    // A lone button is what Esc clicks whatever its role, so a box with just OK also counts as
    // having a way out.
    const QList<QAbstractButton *> botoes = m->buttons();
    if (botoes.size() == 1)
        return botoes.first();
    QAbstractButton *unico = nullptr;
    for (QAbstractButton *b : botoes)
        if (m->buttonRole(b) == QMessageBox::RejectRole)
            unico = unico ? nullptr : b;
    return unico;
}

// One box or dialog as the test saw it.
struct Visto {
    QString titulo;
    // Holds the findings of both showings; those of the second end in "(shown again)".
    QStringList problemas;
    bool esc_fecha = false; // Esc closed it
    bool tem_saida = false; // it has a Cancel or Close (or another single way out Esc takes)
    QString padrao;         // its default button, empty when none
    QString enter;          // what Enter clicked
};

// Shows every box or dialog the code asks for, over `dono`, looks at it, presses Enter on it and then, shown
// again, Esc, and answers as Esc did, or as `responder` says for that title.
class Olhador {
public:
    // One entry for each dialog looked at, added once its checks are done. Requests that carry no
    // dialog leave no entry.
    QList<Visto> vistos;
    // nullopt leaves the answer to the fallback. The dialog is examined in the same way whatever
    // is returned here.
    std::function<std::optional<Resposta>(const Pedido &)> responder;
    std::function<void(QDialog *)> antes_de_olhar; // e.g. open the details of a box first
    bool esc_encerra_o_programa = false;           // the welcome dialog: Esc ends the program, not tried

    Olhador() {
        // The callback holds this, so an Olhador must stay where it was built and not be copied or
        // moved.
        _roteiro.ao_pedir = [this](const Pedido &p) { return olhar(p); };
    }
    // A dialog the page shows without waiting for it (a notice, an animation).
    void ver(QDialog *d) {
        // Builds by hand the request the script would have made and drops the answer, as nobody is
        // waiting for one. The dialog stays the caller's and must live through the call.
        Pedido p;
        p.tipo = dialogos::Tipo::Dialogo;
        p.titulo = d->windowTitle();
        p.dialogo = d;
        olhar(p);
    }

private:
    // While it is alive, requests come to olhar instead of waiting for a user. Declared after the
    // callbacks, it is destroyed before them.
    dialogos::RoteiroDialogos _roteiro;

    // Exposure alone is not enough: the short wait and the extra round of events let pending
    // layout and resizing finish before anything is measured. On a timeout it returns false but
    // still does the rest.
    static bool mostrar(QDialog *d) {
        d->show();
        const bool ok = QTest::qWaitForWindowExposed(d);
        QTest::qWait(10);
        QApplication::processEvents();
        return ok;
    }

    // Runs inside the page's request, before the page gets its answer. The order is fixed: look,
    // press Enter, hide, show and look again, press Esc. Enter may already close the box, so Esc
    // needs a fresh showing.
    Resposta olhar(const Pedido &p) {
        const std::optional<Resposta> pedida = responder ? responder(p) : std::nullopt;
        QDialog *d = p.dialogo.data();
        // A request without a dialog object has nothing to measure; it is just answered.
        if (!d)
            return pedida.value_or(Resposta::esc());
        Visto v;
        v.titulo = p.titulo;
        // Noted as a problem but not a stop, so the remaining checks still add what they find.
        if (!mostrar(d))
            v.problemas << QStringLiteral("never shown");
        if (antes_de_olhar) {
            // Opening details changes the box's size, so it gets time to settle before it is
            // measured.
            antes_de_olhar(d);
            QTest::qWait(20);
            QApplication::processEvents();
        }
        v.problemas << problemas(d);
        // With TIVORE_CAPTURAS naming a folder, the screen as it shows the box, for a person to look at.
        if (const QString pasta = qEnvironmentVariable("TIVORE_CAPTURAS"); !pasta.isEmpty()) {
            QDir().mkpath(pasta);
            QString nome = QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(" - ") + p.titulo;
            // Characters unfit for file names become underscores: the tag "1366x768: the folder
            // picker" turns into "1366x768_ the folder picker".
            nome.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9 ._-]")), QStringLiteral("_"));
            // Window 0 stands for the whole screen, so the picture also shows where the box lies
            // on it.
            d->screen()->grabWindow(0).save(QDir(pasta).filePath(nome + QStringLiteral(".png")));
        }
        if (auto *m = qobject_cast<QMessageBox *>(d)) {
            v.tem_saida = botao_de_esc(m) != nullptr;
            // Enter is tried just where a default button exists. If the key clicked nothing, enter
            // stays empty while padrao has a label, and caixas reports the difference.
            if (m->defaultButton()) {
                v.padrao = m->defaultButton()->text();
                QTest::keyClick(d, Qt::Key_Return);
                v.enter = m->clickedButton() ? m->clickedButton()->text() : QString();
            }
        } else {
            v.tem_saida = !esc_encerra_o_programa; // a dialog's Esc rejects it
        }
        // Shown a second time, it fits as the first.
        d->hide();
        mostrar(d);
        for (const QString &problema : problemas(d))
            v.problemas << problema + QStringLiteral(" (shown again)");
        // Leaves before Esc is pressed and accepts by default, so the caller does not act on a
        // rejection. tem_saida is false in this case, so caixas does not ask for esc_fecha.
        if (esc_encerra_o_programa) {
            d->hide();
            vistos << v;
            return pedida.value_or(Resposta::aceitar());
        }
        QTest::keyClick(d, Qt::Key_Escape);
        QApplication::processEvents();
        v.esc_fecha = !d->isVisible();
        // A box that ignored Esc is hidden by force, so that it does not stay in the way of the
        // next one.
        if (d->isVisible())
            d->hide();
        vistos << v;
        return pedida.value_or(Resposta::esc());
    }
};

QByteArray mensagem(int n, const QByteArray &from, const QByteArray &to, const QByteArray &date) {
    return testsupport::MessageBuilder(n).from(from).to(to).date(date).subject("s").build();
}

// Searches level by level: items are taken from the front and their children added at the back.
// The match is on the mbox path stored in column 0, not on the visible name, which several
// accounts can share. Gives nullptr if no item has that path.
QTreeWidgetItem *achar_item(QTreeWidget *t, const QString &caminho) {
    QList<QTreeWidgetItem *> pilha;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        pilha << t->topLevelItem(i);
    while (!pilha.isEmpty()) {
        QTreeWidgetItem *it = pilha.takeFirst();
        if (it->data(0, PAPEL_CAMINHO_MBOX).toString() == caminho)
            return it;
        for (int i = 0; i < it->childCount(); ++i)
            pilha << it->child(i);
    }
    return nullptr;
}

// A profile with two POP3 accounts with mail to file and one IMAP account, and the destination folders of
// this January.
struct PerfilOrganizacao {
    // The profile lies in this temporary folder, which is deleted with the object, so the object
    // must live as long as a page works on the profile.
    QTemporaryDir tmp;
    QString perfil, imap_sent;

    PerfilOrganizacao() {
        testsupport::isolar_cofre_e_appdata(tmp.filePath(QStringLiteral("iso")));
        testsupport::ProfileBuilder b(tmp.path());
        testsupport::Profile p = b.profile(QStringLiteral("Thunderbird/Profiles/main.default"));
        perfil = p.path;
        // These host names come back in the accounts and in the mbox paths below; change them
        // together, or an account and its mail no longer belong to each other.
        p.pop3_folder(QStringLiteral("pop.work.example"));
        p.pop3_folder(QStringLiteral("pop.home.example"));
        p.imap_folder(QStringLiteral("imap.example.org"));
        p.local_folders_server(QStringLiteral("account1"), QStringLiteral("server1"));
        p.account({"account2",
                   "server2",
                   "pop3",
                   "pop.work.example",
                   "Work",
                   "",
                   {{"id2", "work@example.com", "mailbox://work@pop.work.example/Sent"}}});
        p.account({"account3", "server3", "pop3", "pop.home.example", "Home", "", {{"id3", "home@example.com", ""}}});
        p.account({"account4",
                   "server4",
                   "imap",
                   "imap.example.org",
                   "Office",
                   "",
                   {{"id4", "me@office.example", "imap://me@imap.example.org/Sent"}}});
        p.write_prefs();
        // The date decides where mail is filed: January 2026 matches the year 2026 and the "01 -
        // January" folders made at the end.
        const QByteArray d = "Mon, 05 Jan 2026 10:00:00 +0100";
        p.mbox(QStringLiteral("Mail/pop.work.example"), {QStringLiteral("Inbox")},
               testsupport::join_mbox({mensagem(1, "x@out.example", "work@example.com", d),
                                       mensagem(2, "x@out.example", "work@example.com", d)}));
        p.mbox(QStringLiteral("Mail/pop.home.example"), {QStringLiteral("Inbox")},
               mensagem(3, "x@out.example", "home@example.com", d));
        // The returned path is kept because achar_item needs it to find this folder in the tree.
        imap_sent = p.mbox(QStringLiteral("ImapMail/imap.example.org"), {QStringLiteral("Sent")},
                           mensagem(4, "me@office.example", "x@out.example", d));
        const QString lf = QDir(perfil).filePath(QStringLiteral("Mail/Local Folders"));
        // Folders are made for received mail of Work and Home, not for Office. The tile 8 case
        // clicks the Office account's Sent folder and relies on that gap to get the "Folder
        // structure not found" box.
        for (const QString &conta : {QStringLiteral("Work"), QStringLiteral("Home")})
            garantir_pasta_destino(lf, QStringLiteral("Received messages"), conta, 2026,
                                   QStringLiteral("01 - January"));
        // The relative path has to lead from the Thunderbird folder to the profile directory
        // created at the top.
        testsupport::ProfilesIni().profile("default", "Profiles/main.default", "1", true).write(b.path("Thunderbird"));
    }
};

using Abrir = std::function<void(QWidget *dono, Olhador &olhador)>;

} // namespace

// Each row pairs one screen with one piece of code that opens boxes. The row's code starts the
// dialogs, an Olhador examines them as they come, and caixas judges the collected results
// afterwards.
class TstCaixasNaTela : public QObject {
    Q_OBJECT
    QTemporaryDir _tmp;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_tmp.isValid());
        // Done before any page is built, so that the pages find the temporary folders from the
        // start.
        testsupport::isolar_cofre_e_appdata(_tmp.path());
        qputenv("TIVORE_DRIVE_ROOTS", _tmp.filePath(QStringLiteral("drives")).toUtf8());
        // Styling changes fonts and margins and with them every size, so it is applied before the
        // first dialog is measured.
        aplicar_aparencia(*qApp);
        cabe_na_tela::instalar();
        // The Gmail tutorial's picture, larger than a laptop's screen.
        QImage figura(1400, 1000, QImage::Format_RGB32);
        // A new QImage holds undefined pixels until filled. At 1400x1000 it exceeds a 1366x768 and
        // a 1024x768 screen in both directions.
        figura.fill(Qt::darkCyan);
        QVERIFY(figura.save(_tmp.filePath(QStringLiteral("exemplo_pop_gmail.png"))));
        qputenv("TIVORE_RESOURCE_DIR", _tmp.path().toUtf8());
    }

    void caixas_data() {
        // An index into QGuiApplication::screens(), which caixas looks up again.
        QTest::addColumn<int>("tela");
        // Titles that must turn up among the boxes seen; the start of a title is enough. Other
        // boxes may appear too and are checked just the same.
        QTest::addColumn<QStringList>("titulos");
        QTest::addColumn<bool>("esc_fecha_todas"); // also the boxes whose only way out is OK
        QTest::addColumn<Abrir>("abrir");
        // 90 lines are too tall for a laptop: even at 10 px a line they need 900 px on a screen of
        // 768.
        const QString longo =
            QStringList(90, QStringLiteral("• Received messages / Work / 2024 / 05 - May: 12 email(s)")).join(u'\n');
        const QList<std::tuple<const char *, QStringList, bool, Abrir>> casos = {
            {"IMAP to POP3 (tile 6)",
             {"Switch from IMAP to POP3"},
             true,
             [](QWidget *dono, Olhador &) {
                 // The cast holds because caixas passes an AbaOrganizacao as the owner in each
                 // row.
                 auto *aba = static_cast<AbaOrganizacao *>(dono);
                 aba->acao_botao_6();
             }},
            {"move or copy an IMAP folder (tile 8)",
             {"Folder structure not found", "Can we continue?", "Email Organization"},
             false,
             [](QWidget *dono, Olhador &olhador) {
                 auto *aba = static_cast<AbaOrganizacao *>(dono);
                 auto perfil = std::make_shared<PerfilOrganizacao>();
                 aba->definir_caminho_perfil_ativo(perfil->perfil);
                 // Fills the tree from the profile set just before; without it the search for the
                 // Sent folder below would find nothing.
                 aba->carregar_pastas_locais(aba->tree_pastas_origem(), aba->lbl_status_origem());
                 // Replaces the transfer with one that does nothing, as the boxes around it are
                 // what is tested here.
                 aba->_transferencia_manual_para_testes = [](const QString &, const QList<PassadaTransferencia> &,
                                                             const QString &, bool) {};
                 // The first two boxes are answered Yes, as a No would end the chain before the
                 // third appears. "Email Organization" gets no answer here and falls back to Esc.
                 olhador.responder = [](const Pedido &p) -> std::optional<Resposta> {
                     if (p.titulo == QLatin1String("Email Organization"))
                         return std::nullopt;
                     return Resposta::botao(QStringLiteral("Yes"));
                 };
                 QTreeWidgetItem *item = achar_item(aba->tree_pastas_origem(), perfil->imap_sent);
                 // A failure here leaves just this lambda; caixas goes on and judges whatever was
                 // seen.
                 QVERIFY(item);
                 aba->ao_clicar_pasta_origem(item, 0);
             }},
            {"Process Complete after the automatic move, details open",
             {"Process Complete"},
             false,
             [](QWidget *dono, Olhador &olhador) {
                 auto *aba = static_cast<AbaOrganizacao *>(dono);
                 auto perfil = std::make_shared<PerfilOrganizacao>();
                 aba->definir_caminho_perfil_ativo(perfil->perfil);
                 // The details make the box taller, so they are opened first and the fit is judged
                 // at that larger size.
                 olhador.antes_de_olhar = [](QDialog *d) {
                     for (QPushButton *b : d->findChildren<QPushButton *>())
                         if (b->text() == QLatin1String("Show me"))
                             b->click();
                 };
                 aba->executar_processo_transferencia(QStringLiteral("mover"), false);
             }},
            {"a long report",
             {"Long"},
             false,
             [longo](QWidget *dono, Olhador &) { dialogos::informacao(dono, QStringLiteral("Long"), longo); }},
            {"a long path without blanks",
             {"Path"},
             false,
             [](QWidget *dono, Olhador &) {
                 // 15 characters plus 30 times 23 make 705 without a single blank, so wrapping at
                 // word ends cannot bring the text within the box.
                 dialogos::aviso(dono, QStringLiteral("Path"),
                                 QStringLiteral("/media/someone/") +
                                     QStringLiteral("a_very_long_folder_name").repeated(30));
             }},
            {"a long Yes/No question",
             {"Confirm"},
             false,
             [longo](QWidget *dono, Olhador &) { caixa_pergunta_sim_nao(dono, QStringLiteral("Confirm"), longo); }},
            {"a long OK/Cancel confirmation",
             {"Create"},
             false,
             [longo](QWidget *dono, Olhador &) { caixa_confirmar_cancelar(dono, QStringLiteral("Create"), longo); }},
            {"three wide buttons and details",
             {"Move Confirmation"},
             false,
             [longo](QWidget *dono, Olhador &olhador) {
                 olhador.antes_de_olhar = [](QDialog *d) {
                     // Matched by its beginning, since the label goes on after these words.
                     for (QPushButton *b : d->findChildren<QPushButton *>())
                         if (b->text().startsWith(QLatin1String("Show Details")))
                             b->click();
                 };
                 dialogos::CaixaPersonalizada c;
                 c.parent = dono;
                 c.titulo = QStringLiteral("Move Confirmation");
                 c.texto = longo;
                 c.texto_detalhado = longo;
                 // The blanks are part of the labels and add to their width. Cancel is the single
                 // RejectRole button, so Esc has a clear target.
                 c.botoes = {{QStringLiteral(" I PREFER THAT "), QMessageBox::AcceptRole},
                             {QStringLiteral(" DON'T LEAVE A COPY, MOVE EVERYTHING "), QMessageBox::DestructiveRole},
                             {QStringLiteral(" Cancel "), QMessageBox::RejectRole}};
                 dialogos::caixa_personalizada(c);
             }},
            {"the Gmail tutorial (tile 6)",
             {"Example: how to enable POP3 in Gmail"},
             false,
             [](QWidget *dono, Olhador &olhador) {
                 // The tutorial opens from a button of the first box, so that box is answered with
                 // its exact label, blanks included. The tutorial itself gets no answer and is
                 // closed as by Esc.
                 olhador.responder = [](const Pedido &p) -> std::optional<Resposta> {
                     if (p.titulo == QLatin1String("Switch from IMAP to POP3"))
                         return Resposta::botao(QStringLiteral(" Show Tutorial "));
                     return std::nullopt;
                 };
                 static_cast<AbaOrganizacao *>(dono)->acao_botao_6();
             }},
            {"the scheduled backup's notice and the copy's animation",
             {"Scheduled Backup", ""},
             false,
             [](QWidget *dono, Olhador &olhador) {
                 AvisoBackupAgendadoDialog aviso(dono);
                 // These two are shown without asking for an answer, so the script would not hear
                 // of them; they are handed over directly.
                 olhador.ver(&aviso);
                 TransferindoDialog animacao(dono);
                 olhador.ver(&animacao);
             }},
            {"the folder picker",
             {"Choose"},
             false,
             [](QWidget *dono, Olhador &) {
                 TextosSelecionarPasta textos;
                 // The row expects "Choose", which matches as the start of this title.
                 textos.titulo = QStringLiteral("Choose the folder");
                 textos.instrucao = QStringLiteral("Click the folder where the emails are, then the button below.");
                 textos.carregando = QStringLiteral("Reading the folders...");
                 textos.botao_ok = QStringLiteral("Search this Folder");
                 SelecionarPastaDialog d(dono, static_cast<AbaOrganizacao *>(dono), textos);
                 dialogos::executar(d);
             }},
            {"the welcome dialog",
             {"Welcome"},
             false,
             [](QWidget *dono, Olhador &olhador) {
                 // Has to be set before the dialog runs, because olhar reads it while the dialog
                 // is up.
                 olhador.esc_encerra_o_programa = true;
                 WelcomeDialog d(dono);
                 dialogos::executar(d);
             }},
            {"the backup comparison",
             {"Check the Backup"},
             false,
             [](QWidget *dono, Olhador &) {
                 ComparacaoBackupDialog d(dono, QStringLiteral("/home/ana/.thunderbird/a1.default"),
                                          QStringLiteral("/media/ana/Backups/Backup-27-12-2026-1"), {100, 10, 2},
                                          {100, 10, 2});
                 dialogos::executar(d);
             }},
            {"the vault search",
             {"Detailed search in deleted emails"},
             false,
             [](QWidget *dono, Olhador &) {
                 BuscaExcluidosDialog d(TarvelinApp::ajudas_busca_no_cofre(), dono);
                 dialogos::executar(d);
             }},
            {"the profile picker",
             {"Select Profiles to Search for Duplicates"},
             false,
             [](QWidget *dono, Olhador &) {
                 // Two rows and four columns with no items set, so item() gives null for each
                 // cell. It is declared before the dialog that points to it and so outlives it.
                 QTableWidget perfis(2, 4);
                 SelecionarPerfisDialog d(dono, &perfis);
                 dialogos::executar(d);
             }},
        };
        // Each case is repeated on each screen: 15 cases on two screens give 30 rows, tagged like
        // "1366x768: the folder picker".
        const QList<QScreen *> telas = QGuiApplication::screens();
        for (int t = 0; t < telas.size(); ++t)
            for (const auto &[nome, titulos, esc_fecha_todas, abrir] : casos)
                QTest::addRow("%dx%d: %s", telas[t]->size().width(), telas[t]->size().height(), nome)
                    << t << titulos << esc_fecha_todas << abrir;
    }
    void caixas() {
        QFETCH(int, tela);
        QFETCH(QStringList, titulos);
        QFETCH(bool, esc_fecha_todas);
        QFETCH(Abrir, abrir);
        // value() gives null for an index that no longer exists, which the check below turns into
        // a clear failure.
        QScreen *s = QGuiApplication::screens().value(tela);
        QVERIFY(s);
        // Measures the free width, so a panel at the side counts against it. Exactly 1024 still
        // runs.
        if (s->availableGeometry().width() < 1024)
            QSKIP("a laptop's screen is at least 1024 pixels wide");
        AbaOrganizacao dono;
        dono.setScreen(s);
        const QRect livre = s->availableGeometry();
        // Leaves a margin of 40 px left, right and above: a free area of 1366x768 gives a window
        // of 1286x648. Dialogs are placed over their parent, so this also decides which screen
        // they are tested on.
        dono.setGeometry(QRect(livre.topLeft() + QPoint(40, 40), QSize(livre.width() - 80, livre.height() - 120)));
        dono.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dono));
        // Created once the owner is on screen and before the row's code runs, so that its script
        // catches the first request.
        Olhador olhador;
        // Each request is examined and answered on the spot, so the results are complete when this
        // returns.
        abrir(&dono, olhador);
        QStringList vistos;
        for (const Visto &v : std::as_const(olhador.vistos)) {
            vistos << v.titulo;
            QVERIFY2(v.problemas.isEmpty(), qPrintable(v.titulo + QStringLiteral(": ") + v.problemas.join("; ")));
            // A box with no way out for Esc is excused unless the row asks for all of them to
            // close.
            if (v.tem_saida || esc_fecha_todas)
                QVERIFY2(v.esc_fecha, qPrintable(v.titulo + QStringLiteral(": Esc does not close it")));
            // Both are empty for a dialog that is not a message box and for a box without a
            // default button, so those pass.
            QVERIFY2(
                v.enter == v.padrao,
                qPrintable(v.titulo + QStringLiteral(": Enter answered \"%1\", not \"%2\"").arg(v.enter, v.padrao)));
        }
        // Guards against a row that opened nothing, in which case the loop above would have had
        // nothing to check. Order and repeats do not matter.
        for (const QString &t : titulos)
            QVERIFY2(vistos.contains(t) ||
                         std::any_of(vistos.begin(), vistos.end(), [&t](const QString &v) { return v.startsWith(t); }),
                     qPrintable(vistos.join(QStringLiteral(" | "))));
    }
};

QTEST_MAIN(TstCaixasNaTela)
#include "tst_caixas_na_tela.moc"
