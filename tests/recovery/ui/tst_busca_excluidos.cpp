// The vault search dialog on a fixture vault: what it searches (the day folders,
// never "_registro"), its filters and default dates, stop and close during a
// search, the attachment mark, opening a row, and a missing vault.
#include "app/ui/tarvelin_app.h"
#include "base/ui/dialogos.h"
#include "mailstore/vault.h"
#include "recovery/ui/busca_excluidos_dialog.h"
#include "recovery/ui/pagina_recuperacao.h"
#include "search/email_search_worker.h"
#include "support/janela_teste.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <QtTest>

using dialogos::Resposta;
using testsupport::MessageBuilder;

namespace {

// A temporary vault with three messages in two day folders, and a mailbox in "_registro" that a
// search must not return. The tests build it before any dialog or window, so that these find the
// isolated vault and not the user's own.
struct Cofre {
    // Locals are destroyed in reverse order, so the folder, made first in each test, outlives the
    // dialog or window that searches it.
    QTemporaryDir tmp;
    QString pasta;
    Cofre() {
        testsupport::isolar_cofre_e_appdata(tmp.path());
        pasta = tmp.filePath(QStringLiteral("vault"));
        // Three days before today lies inside the dialog's default range of one year, whatever day
        // the test runs. The C locale gives the English day and month names that a mail date
        // needs, also on a machine set to another language.
        const QByteArray data_recente =
            QLocale::c().toString(QDate::currentDate().addDays(-3), QStringLiteral("ddd, dd MMM yyyy")).toLatin1() +
            " 10:00:00 +0000";
        // The first message is recent; the second is from 2018, outside the default range, and has
        // an attached file, which gives its row the paperclip mark. The day folder's own date
        // plays no part in the expected results.
        testsupport::write_file(
            pasta + QStringLiteral("/05-03-2026/101010_duplicatas_Inbox.mbox"),
            testsupport::join_mbox(
                {MessageBuilder(1).subject("Invoice March").from("billing@shop.example").date(data_recente).build(),
                 MessageBuilder(2)
                     .subject("Photos")
                     .from("ana@example.org")
                     .to("me@example.com")
                     .date("Mon, 01 Jan 2018 10:00:00 +0000")
                     .header("MIME-Version", "1.0")
                     .header("Content-Type", "multipart/mixed; boundary=\"b1\"")
                     .body("--b1\nContent-Type: text/plain\n\nSee attached.\n--b1\n"
                           "Content-Type: application/pdf; name=\"a.pdf\"\n"
                           "Content-Disposition: attachment; filename=\"a.pdf\"\n"
                           "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n--b1--")
                     .build()}));
        // Without a Date header this message passes the date filter in both ranges that the table
        // below tries.
        testsupport::write_file(
            pasta + QStringLiteral("/06-03-2026/111111_duplicatas_Sent.mbox"),
            MessageBuilder(3).subject("No date here").sem_header("Date").body("words here").build());
        // The journal folder is never searched.
        testsupport::write_file(pasta + QStringLiteral("/_registro/trap.mbox"),
                                MessageBuilder(4).subject("TRAP").build());
        testsupport::write_file(pasta + QStringLiteral("/_registro/06-03-2026.jsonl"), "{}\n");
    }
};

// Reads the first column as displayed, so a message with an attachment comes back with its mark:
// "📎 Photos", not "Photos".
QStringList assuntos(const BuscaExcluidosDialog &d) {
    QStringList s;
    for (int i = 0; i < d.tabela->rowCount(); ++i)
        s << d.tabela->item(i, 0)->text();
    return s;
}

// The search runs in a worker, so _buscar() returns before there are results; Search being enabled
// again is the sign that it ended. On a timeout the macro returns from this helper only: the
// failure is recorded, but the calling test goes on.
void buscar_ate_o_fim(BuscaExcluidosDialog &d) {
    d._buscar();
    QTRY_VERIFY_WITH_TIMEOUT(d.btn_buscar->isEnabled(), 20000);
}

} // namespace

// The tests fill the dialog's fields, start its worker and read back the table, the status line
// and the list of found messages, whose order matches the rows. Message boxes and dialogs do not
// wait for a user: a RoteiroDialogos records each request and gives the answer. The tests of
// stopping and closing add a mailbox of 20000 messages, so that the worker is still busy when they
// act.
class TstBuscaExcluidos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void janela_e_datas_padrao() {
        Cofre c;
        BuscaExcluidosDialog d(TarvelinApp::ajudas_busca_no_cofre());
        QCOMPARE(d.windowTitle(), QStringLiteral("Detailed search in deleted emails"));
        QCOMPARE(d.size(), QSize(900, 560));
        // The label holds HTML, so the folder's path is compared in its escaped form.
        QVERIFY(d.lbl_info->text().startsWith(QStringLiteral("I'll search only the folder <b>") +
                                              QDir::toNativeSeparators(c.pasta).toHtmlEscaped() +
                                              QStringLiteral("</b>")));
        QCOMPARE(d.tabela->columnCount(), 4);
        QCOMPARE(d.tabela->horizontalHeaderItem(3)->text(), QStringLiteral("Date and Time"));
        QVERIFY(!d.chk_data_excluidos->isChecked());
        QVERIFY(!d.data_ini_excluidos->isEnabled() && !d.data_fim_excluidos->isEnabled());
        QCOMPARE(d.data_ini_excluidos->date(), QDate::currentDate().addYears(-1));
        QCOMPARE(d.data_fim_excluidos->date(), QDate::currentDate());
        QVERIFY(d.btn_buscar->isEnabled() && !d.btn_parar->isEnabled());
        // No worker exists before the first search.
        QVERIFY(!d.worker);
        d.chk_data_excluidos->setChecked(true);
        QVERIFY(d.data_ini_excluidos->isEnabled() && d.data_fim_excluidos->isEnabled());
        // The chosen days count whole: the range goes from 00:00:00 of the first to 23:59:59 of
        // the last, so a message of this afternoon is inside a range that ends today.
        const SearchFilters f = d._filtros();
        QCOMPARE(*f.date_start, QDateTime(QDate::currentDate().addYears(-1), QTime(0, 0, 0)));
        QCOMPARE(*f.date_end, QDateTime(QDate::currentDate(), QTime(23, 59, 59)));
        d.chk_data_excluidos->setChecked(false);
        QVERIFY(!d.data_ini_excluidos->isEnabled());
        // With the box unticked both limits are absent, not merely wide; the dates still shown in
        // the disabled fields have no effect.
        QVERIFY(!d._filtros().date_start && !d._filtros().date_end);
        // Texts go as typed.
        d.txt_assunto->setText(QStringLiteral(" Invoice "));
        QCOMPARE(d._filtros().subject, QStringLiteral(" Invoice "));
    }

    void filtros_data() {
        QTest::addColumn<QString>("assunto");
        QTest::addColumn<QString>("corpo");
        QTest::addColumn<int>("datas"); // 0: off, 1: default range, 2: first day after the last
        QTest::addColumn<QStringList>("esperados");
        QTest::newRow("no filter: everything but _registro")
            << ""
            << "" << 0 << QStringList{"Invoice March", "📎 Photos", "No date here"};
        // The lower-case filter finds "Invoice March", so case does not matter.
        QTest::newRow("subject") << "invoice"
                                 << "" << 0 << QStringList{"Invoice March"};
        QTest::newRow("body words") << ""
                                    << "words" << 0 << QStringList{"No date here"};
        // "Photos", of 2018, drops out. The undated message stays, because there is no date to
        // judge it by.
        QTest::newRow("default range: recent and undated") << ""
                                                           << "" << 1 << QStringList{"Invoice March", "No date here"};
        // No date can be both after the start and before the end, so what is left shows how
        // undated messages are treated. The search runs without a complaint about the order.
        QTest::newRow("reversed range: only the undated") << ""
                                                          << "" << 2 << QStringList{"No date here"};
    }
    void filtros() {
        QFETCH(QString, assunto);
        QFETCH(QString, corpo);
        QFETCH(int, datas);
        QFETCH(QStringList, esperados);
        Cofre c;
        BuscaExcluidosDialog d(TarvelinApp::ajudas_busca_no_cofre());
        d.txt_assunto->setText(assunto);
        d.txt_corpo->setText(corpo);
        if (datas > 0)
            d.chk_data_excluidos->setChecked(true);
        // The start becomes tomorrow while the end stays today.
        if (datas == 2)
            d.data_ini_excluidos->setDate(d.data_fim_excluidos->date().addDays(1));
        buscar_ate_o_fim(d);
        QStringList achados = assuntos(d);
        // Both lists are sorted, so the test does not depend on the order in which the search
        // meets the files.
        achados.sort();
        esperados.sort();
        QCOMPARE(achados, esperados);
        QCOMPARE(d.encontrados.size(), esperados.size());
        QCOMPARE(d.lbl_status->text(), QStringLiteral("%1 email(s) found.").arg(esperados.size()));
        QVERIFY(!d.btn_parar->isEnabled());
        // Row i and encontrados[i] must be the same message, since opening a row relies on it. The
        // mark belongs to the cell's text and must not get into the stored subject.
        for (int i = 0; i < d.encontrados.size(); ++i) {
            const EmailData &e = d.encontrados.at(i).email_data;
            QCOMPARE(d.tabela->item(i, 0)->text(), e.has_attachment ? QStringLiteral("📎 ") + e.subject : e.subject);
            QVERIFY(!e.subject.startsWith(QStringLiteral("📎")));
            QCOMPARE(d.tabela->item(i, 1)->text(), e.from);
            QCOMPARE(d.tabela->item(i, 3)->text(), e.date);
        }
    }

    // Enter in a filter field searches, as the Search button does.
    void enter_no_filtro_busca() {
        Cofre c;
        BuscaExcluidosDialog d(TarvelinApp::ajudas_busca_no_cofre());
        d.show();
        // Keys reach a field only in a window that is on screen, so the test waits for it before
        // giving the focus.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.txt_corpo->setFocus();
        QTest::keyClicks(d.txt_corpo, QStringLiteral("words"));
        QTest::keyClick(d.txt_corpo, Qt::Key_Return);
        // The key press is handled before keyClick returns, so the worker must exist already.
        QVERIFY(d.worker);
        QTRY_VERIFY_WITH_TIMEOUT(d.btn_buscar->isEnabled(), 20000);
        QCOMPARE(assuntos(d), QStringList{QStringLiteral("No date here")});
        QVERIFY(d.isVisible()); // Enter searched; it did not close the dialog
    }

    void nada_encontrado_e_cofre_ausente() {
        Cofre c;
        BuscaExcluidosDialog d(TarvelinApp::ajudas_busca_no_cofre());
        d.txt_assunto->setText(QStringLiteral("nothing like this"));
        buscar_ate_o_fim(d);
        QCOMPARE(d.lbl_status->text(), QStringLiteral("No emails found."));
        QVERIFY(QDir(c.pasta).removeRecursively());
        dialogos::RoteiroDialogos roteiro;
        // The finished search's worker is still held by the dialog. Finding the same pointer after
        // the refusal shows that no new search was started.
        EmailSearchWorker *anterior = d.worker;
        d._buscar();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Nothing stored yet"));
        QCOMPARE(roteiro.pedidos.at(0).texto, QStringLiteral("The folder ") + QDir::toNativeSeparators(c.pasta) +
                                                  QStringLiteral(" doesn't exist yet -- no deleted email has been "
                                                                 "stored so far."));
        QCOMPARE(d.worker, anterior);
        QVERIFY(d.btn_buscar->isEnabled());
        // The refusal must not create the folder it has just reported as missing.
        QVERIFY(!QFileInfo::exists(c.pasta));
    }

    // Stop during a search: the count found so far, and Search enabled again.
    void parar_durante_a_busca() {
        Cofre c;
        // With so many messages the search cannot end before Stop is pressed.
        testsupport::write_file(c.pasta + QStringLiteral("/07-03-2026/big.mbox"), testsupport::build_mbox(20000));
        BuscaExcluidosDialog d(TarvelinApp::ajudas_busca_no_cofre());
        d._buscar();
        // _buscar() returns with the worker running, so the buttons and the status can be checked
        // in their searching state.
        QVERIFY(!d.btn_buscar->isEnabled() && d.btn_parar->isEnabled());
        QCOMPARE(d.lbl_status->text(), QStringLiteral("Searching..."));
        d.btn_parar->click();
        QTRY_VERIFY_WITH_TIMEOUT(d.btn_buscar->isEnabled(), 20000);
        QVERIFY(!d.btn_parar->isEnabled());
        const int n = d.tabela->rowCount();
        // The big mailbox and the fixture hold 20000 + 3 messages. Fewer rows prove that Stop cut
        // the search short. The exact number depends on timing, so the status is compared with the
        // rows shown, which may be none.
        QVERIFY(n < 20003);
        QCOMPARE(d.lbl_status->text(),
                 n > 0 ? QStringLiteral("%1 email(s) found.").arg(n) : QStringLiteral("No emails found."));
    }

    // Closing mid-search stops the worker; the window deletes the dialog only once its worker has ended.
    void fechar_durante_a_busca() {
        Cofre c;
        testsupport::write_file(c.pasta + QStringLiteral("/07-03-2026/big.mbox"), testsupport::build_mbox(20000));
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QPointer<BuscaExcluidosDialog> aberto;
        QPointer<EmailSearchWorker> worker;
        dialogos::RoteiroDialogos roteiro;
        // The hook runs when the window asks to show the dialog. It starts a search there and then
        // answers with a rejection, which closes the dialog with its worker still busy.
        roteiro.ao_pedir = [&](const dialogos::Pedido &p) {
            aberto = qobject_cast<BuscaExcluidosDialog *>(p.dialogo.data());
            if (aberto) {
                aberto->_buscar();
                worker = aberto->worker;
            }
            return Resposta::rejeitar();
        };
        w.pagina_recuperacao()->btn_rec_excluidos()->click();
        // Still set after the click: closing asked the worker to stop but did not destroy it.
        QVERIFY(worker);
        QVERIFY(worker->is_cancelled());
        // The deletion comes through the event loop, which the waiting macro keeps running. The
        // worker must be gone along with its dialog.
        QTRY_VERIFY_WITH_TIMEOUT(aberto.isNull(), 20000);
        QVERIFY(worker.isNull());
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Detailed search in deleted emails"));
    }

    // The window's shutdown stops and waits for a dialog's search that is still running.
    void fechar_a_janela_espera_a_busca() {
        Cofre c;
        testsupport::write_file(c.pasta + QStringLiteral("/07-03-2026/big.mbox"), testsupport::build_mbox(20000));
        // Declared outside the block, so it can be read after the window's destructor has run.
        QPointer<EmailSearchWorker> worker;
        {
            TarvelinApp w(testsupport::opcoes_janela_teste());
            // The window is the dialog's parent and deletes it. Qt aborts the program when a
            // running QThread is destroyed, so the search has to end first.
            auto *d = new BuscaExcluidosDialog(TarvelinApp::ajudas_busca_no_cofre(), &w);
            d->_buscar();
            worker = d->worker;
            QVERIFY(worker && worker->isRunning());
        }
        QVERIFY(worker.isNull());
    }

    // A double-click opens the row in the viewer; a changed copy gives the error box; no row, nothing.
    void abrir_uma_linha() {
        Cofre c;
        BuscaExcluidosDialog d(TarvelinApp::ajudas_busca_no_cofre());
        // The filter leaves one message, so row 0 is known to be "Photos".
        d.txt_assunto->setText(QStringLiteral("Photos"));
        buscar_ate_o_fim(d);
        QCOMPARE(d.tabela->rowCount(), 1);
        dialogos::RoteiroDialogos roteiro;
        QString visto;
        roteiro.ao_pedir = [&](const dialogos::Pedido &p) {
            if (p.dialogo)
                visto = p.dialogo->windowTitle();
            return Resposta::rejeitar();
        };
        // The double-click is on the third column: the row counts, not the cell that was hit.
        Q_EMIT d.tabela->cellDoubleClicked(0, 2);
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).tipo, dialogos::Tipo::Dialogo);
        QVERIFY(visto.contains(QStringLiteral("Photos")));

        // The table has one row, so 5 and -1 are both outside it; no viewer and no error box may
        // appear.
        d._abrir(5, 0);
        d._abrir(-1, 0);
        QCOMPARE(roteiro.pedidos.size(), 1);

        // Other messages now stand at the same path, so what the row remembers no longer matches
        // the file. Opening it must give an error and not show a different email.
        QVERIFY(testsupport::write_file(c.pasta + QStringLiteral("/05-03-2026/101010_duplicatas_Inbox.mbox"),
                                        testsupport::build_mbox(2)));
        roteiro.ao_pedir = {};
        d._abrir(0, 0);
        QCOMPARE(roteiro.pedidos.size(), 2);
        QCOMPARE(roteiro.pedidos.at(1).titulo, QStringLiteral("Error"));
        QVERIFY(roteiro.pedidos.at(1).texto.startsWith(QStringLiteral("Failed to open the email: ")));
    }
};

QTEST_MAIN(TstBuscaExcluidos)
#include "tst_busca_excluidos.moc"
