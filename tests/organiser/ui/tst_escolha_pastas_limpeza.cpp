// The cleanup folder chooser on a fixture profile: the tree it shows, which items
// can be ticked, the organised start, the "Empty entirely" marks, the summary and
// what it hands back.
#include "base/ui/dialogos.h"
#include "organiser/ui/aba_organizacao.h"
#include "profiles/folder_tree.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using dialogos::Pedido;
using dialogos::Resposta;
using testsupport::build_mbox;

namespace {

// abrir compares the title of a requested dialog with this exact text. If the two differ, the
// chooser is handled as a nested box, so it gets an answer from the list and the test's own steps
// do not run.
const QString TITULO = QStringLiteral("Which folders are included in the cleanup?");

// Matches the whole button text, emoji included. A missing button ends the whole test program
// through qFatal, so callers can use the pointer without a null check.
QPushButton *botao(QDialog *dlg, const QString &texto) {
    for (QPushButton *b : dlg->findChildren<QPushButton *>())
        if (b->text() == texto)
            return b;
    qFatal("no button %s", qPrintable(texto));
}

// Walks the tree with an explicit stack and returns the first item whose stored mail path equals
// `caminho`. Items without a path read as an empty string, so an empty `caminho` would match one
// of those. A path that is absent gives nullptr.
QTreeWidgetItem *item_de(QTreeWidget *tree, const QString &caminho) {
    QList<QTreeWidgetItem *> pilha;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        pilha << tree->topLevelItem(i);
    while (!pilha.isEmpty()) {
        QTreeWidgetItem *it = pilha.takeLast();
        if (it->data(0, PAPEL_CAMINHO_MBOX).toString() == caminho)
            return it;
        for (int i = 0; i < it->childCount(); ++i)
            pilha << it->child(i);
    }
    return nullptr;
}

// Matches by prefix because item texts carry a size or a mark after the name. The first hit at any
// depth wins, and no hit gives nullptr.
QTreeWidgetItem *item_por_texto(QTreeWidget *tree, const QString &inicio) {
    const auto achados = tree->findItems(inicio, Qt::MatchStartsWith | Qt::MatchRecursive);
    return achados.isEmpty() ? nullptr : achados.first();
}

// A failing filler: it changes the shared state as the real one does, then fails.
class AbaQueFalha : public AbaOrganizacao {
public:
    // The base filler has to run first: it leaves the shared state changed when the exception
    // starts, which is the situation the chooser must undo. Throwing before it would leave nothing
    // to restore.
    void carregar_pastas_locais(QTreeWidget *tree, QLabel *lbl) override {
        AbaOrganizacao::carregar_pastas_locais(tree, lbl);
        throw std::runtime_error("the folder tree could not be read");
    }
};

} // namespace

// Each test function works on its own profile, since QtTest calls init before every one of them. A
// test may therefore delete or change mail files without affecting the next.
class TstEscolhaPastasLimpeza : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    // The three mail roots end in a slash, so adding a folder name gives the same string as the
    // path stored in a tree item.
    QString perfil, lf, pop, imap;

    // Opens the chooser; `acao` runs while it is shown; nested boxes are answered from `respostas`
    // (Esc when empty) and recorded as "title|text" in `caixas`.
    std::optional<QStringList> abrir(AbaOrganizacao &aba, std::function<void(QDialog *, QTreeWidget *)> acao,
                                     QStringList *caixas = nullptr, QList<Resposta> respostas = {}) {
        // The handler set on this object captures the parameters by reference. It is a local of
        // this call, so it is gone before they are.
        dialogos::RoteiroDialogos roteiro;
        roteiro.ao_pedir = [&](const Pedido &p) -> Resposta {
            // The test's steps run inside the handler, while the chooser waits for its answer. The
            // rejection returned afterwards does not undo a Continue pressed in `acao`: those
            // tests still expect a list back.
            if (p.tipo == dialogos::Tipo::Dialogo && p.titulo == TITULO) {
                acao(p.dialogo.data(), p.dialogo->findChild<QTreeWidget *>());
                return Resposta::rejeitar();
            }
            // Boxes are recorded before they are answered, so entry n in `caixas` belongs to
            // answer n in `respostas`.
            if (caixas)
                *caixas << p.titulo + "|" + p.texto;
            // Answers are used up in order, one per box. With two answers and three boxes, the
            // third box gets Esc.
            return respostas.isEmpty() ? Resposta::esc() : respostas.takeFirst();
        };
        // The profile is passed explicitly and need not be the one set as active in `aba`. Several
        // tests rely on that difference.
        return aba.escolher_pastas_para_limpeza(perfil);
    }

private Q_SLOTS:
    // Replacing `tmp` destroys the previous directory object and with it the files of the previous
    // test. The paths are then set again for the new location.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        testsupport::ProfileBuilder b(tmp->path());
        auto p = b.profile("Profiles/main.default");
        p.local_folders_server("account1", "server1");
        p.account({"account2", "server2", "pop3", "pop.example.com", "Home POP", "", {{"id2", "me@example.com", ""}}});
        p.account({"account3", "server3", "imap", "imap.example.com", "Work IMAP", "", {{"id3", "w@example.com", ""}}});
        // This order decides the top level of the tree: Home POP, Work IMAP, Local Folders. The
        // result order expected in arvore_e_marcas_iniciais depends on it.
        p.account_list("account2,account3,account1");
        p.write_prefs();
        perfil = p.path;
        lf = perfil + "/Mail/Local Folders/";
        pop = perfil + "/Mail/pop.example.com/";
        imap = perfil + "/ImapMail/imap.example.com/";
        p.mbox("Mail/pop.example.com", {"Inbox"}, build_mbox(2));
        p.mbox("Mail/pop.example.com", {"Sent"}, build_mbox(1));
        p.mbox("Mail/Local Folders", {"Inbox"}, build_mbox(1));
        // Trash holds mail of its own and also a subfolder. That combination makes the chooser add
        // a separate item for the folder's own emails.
        p.mbox("Mail/Local Folders", {"Trash"}, build_mbox(1));
        p.mbox("Mail/Local Folders", {"Trash", "Old"}, build_mbox(1));
        // Each name in the list is one level, and each parent becomes a directory with the .sbd
        // suffix. This file and the next are the organised ones, the two that start ticked.
        p.mbox("Mail/Local Folders", {"Received messages", "Home POP", "2024", "01 - January"}, build_mbox(3));
        p.mbox("Mail/Local Folders", {"Sent messages", "Home POP", "2024", "02 - February"}, build_mbox(1));
        p.mbox("ImapMail/imap.example.com", {"INBOX"}, build_mbox(2));
        p.mbox("ImapMail/imap.example.com", {"Sent"}, build_mbox(1));
        // The link sits among the Local Folders files but points at an IMAP file. A check on the
        // path as written would take it for local mail, so the chooser has to look at where it
        // leads.
        QVERIFY(QFile::link(imap + "INBOX", lf + "Linked"));
    }

    void arvore_e_marcas_iniciais() {
        AbaOrganizacao aba;
        // The active profile is deliberately not the fixture. Filling the tree changes shared
        // state in `aba`, and a distinct value shows whether it was put back.
        aba.definir_caminho_perfil_ativo(QStringLiteral("/elsewhere/active"));
        const auto contas_antes = aba.contas_mapeadas();
        QStringList textos;
        QString resumo;
        // A picture is saved when this environment variable names a directory. Otherwise the test
        // does not show the dialog itself.
        const QString dir_captura = qEnvironmentVariable("TIVORE_SCREENSHOT_DIR");
        // A failed check in this lambda returns from the lambda and not from the test function.
        // The lines after abrir still run, but Continue may not have been pressed, so look at the
        // first failure reported.
        const auto r = abrir(aba, [&](QDialog *dlg, QTreeWidget *tree) {
            // The shared state is back before the dialog shows.
            QCOMPARE(aba.caminho_perfil_ativo(), QStringLiteral("/elsewhere/active"));
            QVERIFY(aba.contas_mapeadas() == contas_antes);
            QCOMPARE(dlg->size(), QSize(780, 680));
            QVERIFY(tree->isHeaderHidden());
            QCOMPARE(tree->selectionMode(), QAbstractItemView::ExtendedSelection);

            QTreeWidgetItem *conta_imap = item_por_texto(tree, "👤 Work IMAP");
            QVERIFY(conta_imap);
            QVERIFY(conta_imap->text(0).endsWith("  — IMAP: left out of the cleanup"));
            // endsWith would also pass if the note had been added twice, so the number of
            // occurrences is checked as well.
            QCOMPARE(conta_imap->text(0).count("IMAP: left out"), 1);
            QTreeWidgetItem *imap_inbox = item_de(tree, imap + "Sent");
            QVERIFY(imap_inbox);
            // The flag stops the user from ticking, but a view draws a box for any item that holds
            // check-state data. Both have to be absent for the item to show no box.
            QVERIFY(!(imap_inbox->flags() & Qt::ItemIsUserCheckable));
            QVERIFY(!imap_inbox->data(0, Qt::CheckStateRole).isValid());
            QCOMPARE(imap_inbox->foreground(0).color().name(), QStringLiteral("#7f8c8d"));
            QCOMPARE(imap_inbox->toolTip(0),
                     QStringLiteral("IMAP accounts are not part of the cleanup: their emails stay on the server."));
            QVERIFY(!imap_inbox->text(0).contains("MB"));
            // A link into ImapMail from Local Folders is IMAP too.
            QTreeWidgetItem *ligado = item_de(tree, lf + "Linked");
            QVERIFY(ligado && !(ligado->flags() & Qt::ItemIsUserCheckable));
            QVERIFY(ligado->text(0).endsWith("  — IMAP: left out of the cleanup"));

            // The folder's own emails come first, markable by themselves.
            QTreeWidgetItem *lixeira = item_por_texto(tree, "📂 Trash");
            QVERIFY(lixeira);
            // The position matters as well as the text: as child 0 this item comes last when
            // siblings are walked from last to first.
            QVERIFY(lixeira->child(0)->text(0).startsWith("📄 (the folder's own emails)   ("));
            QCOMPARE(lixeira->child(0)->data(0, PAPEL_CAMINHO_MBOX).toString(), lf + "Trash");
            // With this flag the folder's box follows its children, and ticking the folder passes
            // the tick down to them.
            QVERIFY(lixeira->flags() & Qt::ItemIsAutoTristate);
            // Sizes: three spaces and format_bytes in parentheses.
            QCOMPARE(item_de(tree, lf + "Inbox")->text(0),
                     "📄 Inbox   (" + ::format_bytes(QFileInfo(lf + "Inbox").size()) + ")");

            // An empty text with MatchContains matches every item, which turns findItems into a
            // list of the whole tree. Parent folders such as 2024 become Checked through their
            // children but hold no mail path, so the second condition drops them.
            textos.clear();
            for (QTreeWidgetItem *it : tree->findItems("", Qt::MatchContains | Qt::MatchRecursive))
                if (it->checkState(0) == Qt::Checked && !it->data(0, PAPEL_CAMINHO_MBOX).toString().isEmpty())
                    textos << it->data(0, PAPEL_CAMINHO_MBOX).toString();
            // The summary is found as the last QLabel in child order. A label added after it in
            // the dialog would be picked up here instead.
            resumo = dlg->findChildren<QLabel *>().last()->text();
            if (!dir_captura.isEmpty()) {
                // The window gets a short time to lay itself out and paint before it is grabbed.
                dlg->show();
                QTest::qWait(50);
                dlg->grab().save(QDir(dir_captura).filePath("chooser.png"));
            }
            // "Check all" never reaches IMAP; the result is in walk order.
            botao(dlg, "Check all")->click();
            botao(dlg, "Continue")->click();
        });
        QCOMPARE(textos.size(), 2);
        QVERIFY(textos.contains(lf + "Received messages.sbd/Home POP.sbd/2024.sbd/01 - January"));
        QVERIFY(textos.contains(lf + "Sent messages.sbd/Home POP.sbd/2024.sbd/02 - February"));
        // The bytes are added first and formatted once. Adding two already rounded sizes could
        // give a different text.
        const qint64 tam = QFileInfo(textos[0]).size() + QFileInfo(textos[1]).size();
        QCOMPARE(resumo, "2 folder(s) checked — " + ::format_bytes(tam) + " in total");
        QVERIFY(r);
        // Top level: Home POP, Work IMAP, Local Folders; the walk takes the last first, each
        // item before what lies below it, siblings from last to first.
        const QString rec = lf + "Received messages.sbd/Home POP.sbd/2024.sbd/01 - January";
        const QString env = lf + "Sent messages.sbd/Home POP.sbd/2024.sbd/02 - February";
        // Seven of the nine mail files come back: the two IMAP ones and the link are missing.
        // Under Trash the children are its own emails and then Old, so walking backwards gives Old
        // before Trash. In the same way Sent messages comes before Received messages.
        QCOMPARE(
            *r, QStringList({lf + "Trash.sbd/Old", lf + "Trash", env, rec, lf + "Inbox", pop + "Sent", pop + "Inbox"}));
        // The optional must hold a value, here an empty set: folders were chosen and none is to be
        // emptied. An optional without a value would not compare equal.
        QCOMPARE(aba.esvaziar_escolhidas(), std::optional<QSet<QString>>(QSet<QString>{}));
        QCOMPARE(aba.caminho_perfil_ativo(), QStringLiteral("/elsewhere/active"));
        QVERIFY(aba.contas_mapeadas() == contas_antes);
    }

    // One long session in which each step builds on the ticks, marks and highlights left by the
    // step before. Moving a step changes the counts expected later and the order in which the four
    // answers are used.
    void esvaziar_resumo_e_continuar() {
        AbaOrganizacao aba;
        QStringList caixas;
        const auto r =
            abrir(aba,
                  [&](QDialog *dlg, QTreeWidget *tree) {
                      auto *resumo = dlg->findChildren<QLabel *>().last();
                      // The label counts its own recalculations in this property. It stands at 1
                      // on opening, from the first summary.
                      QCOMPARE(resumo->property("calculos_resumo").toInt(), 1);
                      // One summary per burst: "Uncheck all" changes many boxes, the summary runs once, later.
                      botao(dlg, "Uncheck all")->click();
                      QCOMPARE(resumo->property("calculos_resumo").toInt(), 1);
                      // The recalculation waits for the event loop, so the counter stays at 1
                      // until events are processed and then rises to 2, however many boxes
                      // changed.
                      QCoreApplication::processEvents();
                      QCOMPARE(resumo->property("calculos_resumo").toInt(), 2);
                      QCOMPARE(resumo->text(), QStringLiteral("0 folder(s) checked — 0.00 MB in total"));

                      // Nothing checked, nothing highlighted: "No folder chosen"; Continue refused.
                      botao(dlg, "🗑 Empty entirely")->click();
                      botao(dlg, "Continue")->click();
                      QVERIFY(dlg->isVisible() || !dlg->result());

                      // Highlighting the Trash folder targets both of its mail files, without a question.
                      tree->clearSelection();
                      // The folder item stands for the files below it, so one highlighted item
                      // gives two targets: its own emails and Old.
                      item_por_texto(tree, "📂 Trash")->setSelected(true);
                      botao(dlg, "🗑 Empty entirely")->click();
                      QTreeWidgetItem *proprio = item_de(tree, lf + "Trash");
                      QTreeWidgetItem *velho = item_de(tree, lf + "Trash.sbd/Old");
                      QVERIFY(proprio->text(0).endsWith("  — 🗑 EMPTY ENTIRELY"));
                      // "Uncheck all" had cleared this tick, so marking must have set it again.
                      QCOMPARE(proprio->checkState(0), Qt::Checked);
                      QCOMPARE(velho->foreground(0).color().name(), QStringLiteral("#b03a2e"));
                      // No events are processed before this read, so marking has to refresh the
                      // summary text at once, unlike a change of ticks.
                      QVERIFY(resumo->text().endsWith("   |   2 to empty entirely"));
                      // The folder and one of its files highlighted: a target reached twice gets the suffix once.
                      velho->setSelected(true);
                      botao(dlg, "🗑 Empty entirely")->click(); // all already marked: unmark
                      QVERIFY(!velho->text(0).contains("EMPTY ENTIRELY"));
                      // Unmarking has to remove the colour data altogether. Painting the item in a
                      // normal text colour would still leave a valid value here.
                      QVERIFY(!velho->data(0, Qt::ForegroundRole).isValid());
                      QCOMPARE(velho->checkState(0), Qt::Checked); // unmarking keeps the tick
                      botao(dlg, "🗑 Empty entirely")->click();  // mark again
                      QCOMPARE(velho->text(0).count("EMPTY ENTIRELY"), 1);

                      // From the checked items, with one not yet marked: the question; "No" changes nothing.
                      tree->clearSelection();
                      // With no highlight the button falls back to the ticked items. Those are now
                      // Trash, Old and Inbox: two marked and one not, which is the 3 quoted in the
                      // question.
                      item_de(tree, lf + "Inbox")->setCheckState(0, Qt::Checked);
                      botao(dlg, "🗑 Empty entirely")->click();
                      QVERIFY(!item_de(tree, lf + "Inbox")->text(0).contains("EMPTY"));
                      botao(dlg, "🗑 Empty entirely")->click(); // answered Yes: a mixed set is marked as a whole
                      QVERIFY(item_de(tree, lf + "Inbox")->text(0).endsWith("EMPTY ENTIRELY"));
                      QCOMPARE(velho->text(0).count("EMPTY ENTIRELY"), 1);

                      // A marked item unticked keeps its mark but is not handed back to empty.
                      velho->setCheckState(0, Qt::Unchecked);
                      // The tick was changed in code, so the summary is still waiting for the
                      // event loop and would show the old count without this call.
                      QCoreApplication::processEvents();
                      QVERIFY(velho->text(0).endsWith("EMPTY ENTIRELY"));
                      // Old is still marked but no longer ticked. Trash and Inbox are both, which
                      // gives 2 checked and 2 to empty.
                      QVERIFY2(resumo->text().startsWith("2 folder(s) checked") &&
                                   resumo->text().endsWith("   |   2 to empty entirely"),
                               qPrintable(resumo->text()));
                      // "Organized folders only" restores the start ticks and leaves the marks alone.
                      botao(dlg, "Organized folders only")->click();
                      QVERIFY(item_de(tree, lf + "Inbox")->text(0).endsWith("EMPTY ENTIRELY"));
                      QCOMPARE(item_de(tree, lf + "Inbox")->checkState(0), Qt::Unchecked);
                      // Inbox kept its mark, so ticking it again is enough to put it back among
                      // the folders to empty. Trash and Old stay marked but unticked.
                      item_de(tree, lf + "Inbox")->setCheckState(0, Qt::Checked);
                      botao(dlg, "Continue")->click();
                  },
                  &caixas, {Resposta::esc(), Resposta::esc(), Resposta::botao("No"), Resposta::botao("Yes")});
        // Two refusals and two questions. The three presses made with Trash highlighted must not
        // have opened a box.
        QCOMPARE(caixas.size(), 4);
        QCOMPARE(caixas[0], QStringLiteral("No folder chosen|Check with ✔ (or click) the folders you want to empty "
                                           "entirely and use this button again."));
        QCOMPARE(caixas[1], QStringLiteral("No folder checked|Check at least one folder to continue."));
        QVERIFY(caixas[2].startsWith("Empty the checked folders?|No folder is highlighted, so I will use the 3 "
                                     "folder(s) checked with ✔ ("));
        QVERIFY(caixas[3].startsWith("Empty the checked folders?|"));
        QVERIFY(r);
        // The three are the two organised folders, ticked again by "Organized folders only", and
        // Inbox.
        QCOMPARE(r->size(), 3);
        QVERIFY(r->contains(lf + "Inbox"));
        QCOMPARE(aba.esvaziar_escolhidas(), std::optional<QSet<QString>>(QSet<QString>{lf + "Inbox"}));
    }

    // The same `aba` is used for all three openings, so a mark or tick that survived a cancelled
    // one would show up in the next.
    void cancelar_e_reabrir() {
        AbaOrganizacao aba;
        for (const char *como : {"Cancel", "Esc"}) {
            const auto r = abrir(aba, [&](QDialog *dlg, QTreeWidget *tree) {
                tree->clearSelection();
                // Inbox is marked before leaving so that there is something to discard. Without it
                // the empty set checked below would prove nothing.
                item_de(tree, lf + "Inbox")->setSelected(true);
                botao(dlg, "🗑 Empty entirely")->click();
                if (QString::fromLatin1(como) == u"Cancel")
                    botao(dlg, "Cancel")->click();
                else
                    QTest::keyClick(dlg, Qt::Key_Escape);
                QCOMPARE(dlg->result(), int(QDialog::Rejected));
            });
            QVERIFY(!r);
            QCOMPARE(aba.esvaziar_escolhidas(), std::optional<QSet<QString>>(QSet<QString>{}));
        }
        // A new opening starts from the organised ticks with nothing marked.
        abrir(aba, [&](QDialog *, QTreeWidget *tree) {
            QVERIFY(!item_de(tree, lf + "Inbox")->text(0).contains("EMPTY"));
            QCOMPARE(item_de(tree, lf + "Inbox")->checkState(0), Qt::Unchecked);
        });
    }

    void erro_ao_preencher_devolve_o_estado() {
        AbaQueFalha aba;
        aba.definir_caminho_perfil_ativo(QStringLiteral("/elsewhere/active"));
        const auto contas_antes = aba.contas_mapeadas();
        bool mostrou = false;
        bool falhou = false;
        // The exception has to travel out through the chooser and abrir, so the shared state must
        // be restored while the stack unwinds and not just on the normal return.
        try {
            abrir(aba, [&](QDialog *, QTreeWidget *) { mostrou = true; });
        } catch (const std::runtime_error &) {
            falhou = true;
        }
        QVERIFY(falhou);
        // The tree is filled before the dialog is requested, so a failed fill must not put a
        // half-filled chooser on screen.
        QVERIFY(!mostrou);
        QCOMPARE(aba.caminho_perfil_ativo(), QStringLiteral("/elsewhere/active"));
        QVERIFY(aba.contas_mapeadas() == contas_antes);
        QCOMPARE(aba.esvaziar_escolhidas(), std::optional<QSet<QString>>(QSet<QString>{}));
    }

    void perfil_so_imap_nada_a_marcar() {
        // Removing Mail takes the POP account's files, the local folders and the link with it. The
        // empty Local Folders directory is then made again, so IMAP mail is all that is left.
        QDir(perfil + "/Mail").removeRecursively();
        QDir().mkpath(perfil + "/Mail/Local Folders");
        AbaOrganizacao aba;
        QStringList caixas;
        const auto r = abrir(
            aba,
            [&](QDialog *dlg, QTreeWidget *tree) {
                for (QTreeWidgetItem *it : tree->findItems("", Qt::MatchContains | Qt::MatchRecursive))
                    QVERIFY2(!it->data(0, Qt::CheckStateRole).isValid(), qPrintable(it->text(0)));
                QCOMPARE(dlg->findChildren<QLabel *>().last()->text(),
                         QStringLiteral("0 folder(s) checked — 0.00 MB in total"));
                // "Check all" finds nothing it may tick, so Continue is refused first and "Empty
                // entirely" second. The two boxes are compared in that order, and both are
                // answered with Esc.
                botao(dlg, "Check all")->click();
                botao(dlg, "Continue")->click();
                botao(dlg, "🗑 Empty entirely")->click();
            },
            &caixas);
        QVERIFY(!r);
        QCOMPARE(caixas.size(), 2);
        QVERIFY(caixas[0].startsWith("No folder checked|"));
        QVERIFY(caixas[1].startsWith("No folder chosen|"));
        // No profile given: no dialog, no result.
        dialogos::RoteiroDialogos roteiro;
        // This script has no handler and just records requests. An empty list afterwards shows
        // that the empty path was turned away before any dialog was asked for.
        QVERIFY(!aba.escolher_pastas_para_limpeza(QString()));
        QVERIFY(roteiro.pedidos.isEmpty());
    }
};

// The macro supplies main with a QApplication, which the widgets need. The .moc include below it
// is required because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TstEscolhaPastasLimpeza)
#include "tst_escolha_pastas_limpeza.moc"
