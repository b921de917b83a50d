// The Find Emails tab: layout, launching and clearing a search, the results and
// their path, the profile table; a whole search on a fixture profile.
#include "app/ui/tarvelin_app.h"
#include "backup/ui/pagina_backup.h"
#include "base/ui/area_log.h"
#include "base/ui/dialogos.h"
#include "export/ui/pagina_exportar.h"
#include "organiser/ui/aba_organizacao.h"
#include "profiles/global_profiles_worker.h"
#include "search/email_search_worker.h"
#include "search/ui/pagina_busca.h"
#include "search/ui/selecionar_pasta_busca_dialog.h"
#include "slimming/ui/pagina_reduzir.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"
#include "viewer/texto_html.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <QtTest>

#include <atomic>
#include <memory>

using dialogos::Resposta;
using testsupport::MessageBuilder;

namespace {
// Build the options for every window in these tests: no welcome, no update check, no profile
// search at start and no IPC server. The profile table then holds just what a test hands to it, so
// row counts can be compared exactly.
OpcoesTarvelinApp opcoes_teste() {
    OpcoesTarvelinApp o;
    o.mostrar_boas_vindas = false;
    o.verificar_atualizacao = false;
    o.buscar_perfis = false;
    o.iniciar_servidor_ipc = false;
    return o;
}

// A worker that runs until released, to hold a slot busy.
class WorkerPreso : public WorkerThread {
public:
    // Atomic because the destructor sets it on the test's thread while run() reads it on the
    // worker's own.
    std::atomic_bool liberar{false};
    void run() override {
        // Polls every 5 ms and leaves on either flag, so both a release by the test and a cancel
        // by the window end the thread. Without the is_cancelled() half, a window that stops the
        // worker and waits for it would hang.
        while (!liberar.load() && !is_cancelled())
            msleep(5);
    }
    // The flag goes up before wait(): the other way round, run() would not return and wait() would
    // block for good. It has to happen in this class, since run() reads a member of it and a
    // QThread must not be destroyed while its thread runs.
    ~WorkerPreso() override {
        liberar = true;
        wait();
    }
};

// Split the log at line breaks so that last() gives the newest line. A message with a break inside
// takes two entries, which is why the "[SUCCESS] ...\n-> path" text is checked on the whole log
// instead.
QStringList linhas_log(const TarvelinApp &w) {
    return w.log_area()->toPlainText().split(QLatin1Char('\n'));
}

// Make a result without any mail file behind it: the message bytes are built in memory. The
// attachment flag is set by hand and the built body has no attachment part, so rows with the clip
// depend on EmailData alone.
FoundEmail achado(const QString &assunto, bool anexo,
                  const QString &caminho = QStringLiteral("/p/Mail/Local Folders/Inbox")) {
    EmailData d;
    d.subject = assunto;
    d.from = QStringLiteral("ana@example.org");
    d.to = QStringLiteral("bob@example.net");
    d.date = QStringLiteral("Mon, 01 Jan 2024 10:00");
    d.caminho = caminho;
    d.has_attachment = anexo;
    return FoundEmail::de_bytes(d, MessageBuilder(1).subject(assunto.toUtf8()).build());
}

PerfilEncontrado perfil(const QString &path, double mtime, qint64 size = 1048576) {
    PerfilEncontrado p;
    p.path = path;
    p.mtime = mtime;
    p.size = size;
    return p;
}

// The tick box is a child of the widget in column 0, not a checkable item, so it is looked up
// through cellWidget(). The row must exist: for a missing one cellWidget() returns null and the
// lookup would dereference it.
void marcar(TarvelinApp &w, int linha, bool sim) {
    w.pagina_busca()->table_profiles()->cellWidget(linha, 0)->findChild<QCheckBox *>()->setChecked(sim);
}
bool marcado(const TarvelinApp &w, int linha) {
    return w.pagina_busca()->table_profiles()->cellWidget(linha, 0)->findChild<QCheckBox *>()->isChecked();
}
} // namespace

// Tests of the tab through a whole window. Each test builds its own TarvelinApp, but the temporary
// folder lives as long as the test object, so files written by one test are still there for the
// next and perfil_fixture() writes to the same profile path each time.
class TstFindEmailsTab : public QObject {
    Q_OBJECT
    QTemporaryDir _tmp;

    // A fixture profile with two folders of mail; returns its folder.
    QString perfil_fixture() {
        testsupport::ProfileBuilder b(_tmp.path());
        testsupport::Profile p = b.profile(QStringLiteral("Profiles/abc.default"));
        p.account({"account1", "server1", "pop3", "pop.example.com", "Home", {}, {{"id1", "me@example.com", ""}}});
        p.local_folders_server("account2", "server2");
        p.write_prefs();
        // A multipart/mixed message whose second part is marked as an attachment with a file name.
        // It is the one message of the fixture whose row is expected to carry the clip mark.
        const QByteArray anexo =
            MessageBuilder(3)
                .subject("Invoice March")
                .header("MIME-Version", "1.0")
                .header("Content-Type", "multipart/mixed; boundary=\"b\"")
                .body("--b\nContent-Type: text/plain\n\nsee attached\n--b\nContent-Type: application/pdf\n"
                      "Content-Disposition: attachment; filename=\"a.pdf\"\n\nPDF\n--b--")
                .build();
        // The counts used by the searches come from here: two messages in Inbox, one in
        // Archives/2023 and one in Sent make 4 in total. "invoice" is in two subjects, of which
        // one is in Inbox, so a search of that file alone gives 1.
        p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")},
               MessageBuilder(1).subject("Welcome aboard").from("Ana <ana@example.org>").build() + anexo);
        // Two names nest the file 2023 under Archives, which gives the picker test both a folder
        // row and a file row to click.
        p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Archives"), QStringLiteral("2023")},
               MessageBuilder(2).subject("Old report").build());
        p.mbox(QStringLiteral("Mail/pop.example.com"), {QStringLiteral("Sent")},
               MessageBuilder(4).subject("Re: Invoice March").to("client@example.net").build());
        return p.path;
    }

private Q_SLOTS:
    void layout_da_aba() {
        TarvelinApp w(opcoes_teste());
        QCOMPARE(w.tabs()->tabText(w.indice_aba_busca()), QStringLiteral("🔍 Find Emails"));
        QCOMPARE(w.pagina_busca()->table_profiles()->columnCount(), 4);
        QCOMPARE(w.pagina_busca()->table_profiles()->horizontalHeaderItem(1)->text(),
                 QStringLiteral("Path of the most recent profile"));
        QCOMPARE(w.pagina_busca()->table_profiles()->maximumHeight(), 220);
        QCOMPARE(w.pagina_busca()->table_profiles()->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
        QCOMPARE(w.pagina_busca()->table_emails()->horizontalHeaderItem(3)->text(), QStringLiteral("Date and Time"));
        QCOMPARE(w.pagina_busca()->table_emails()->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(w.pagina_busca()->table_emails()->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(w.pagina_busca()->txt_search_body()->placeholderText(),
                 QStringLiteral("Body containing (e.g.: signup earnings)..."));
        QCOMPARE(w.pagina_busca()->date_start()->displayFormat(), QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(w.pagina_busca()->date_start()->date(), QDate::currentDate().addYears(-1));
        QCOMPARE(w.pagina_busca()->date_end()->date(), QDate::currentDate());
        // The caption is in a label inside the button, as rich text with a <br>, so the label is
        // read and not the button's own text().
        QVERIFY(w.pagina_busca()->btn_start_email_search()->findChild<QLabel *>()->text().contains(
            QStringLiteral("Search Emails<br>in the Selected Profiles")));

        // The date boxes follow the tick; the dates stay.
        QVERIFY(!w.pagina_busca()->date_start()->isEnabled() && !w.pagina_busca()->date_end()->isEnabled());
        // The date is changed while the box is disabled, which setDate() allows. It differs from
        // the default of one year ago, so finding it again after ticking and unticking proves that
        // the tick changes the enabled state and not the value.
        w.pagina_busca()->date_start()->setDate(QDate(2020, 5, 6));
        w.pagina_busca()->chk_use_dates()->setChecked(true);
        QVERIFY(w.pagina_busca()->date_start()->isEnabled() && w.pagina_busca()->date_end()->isEnabled());
        w.pagina_busca()->chk_use_dates()->setChecked(false);
        QVERIFY(!w.pagina_busca()->date_start()->isEnabled() && !w.pagina_busca()->date_end()->isEnabled());
        QCOMPARE(w.pagina_busca()->date_start()->date(), QDate(2020, 5, 6));
    }

    // Each row gives the number of ticked profiles, the subject filter, the date tick, which of
    // the two searches is asked for, and the start of the expected warning. The date tick is off
    // in all five rows: with it on, a folder search is not refused but goes on to the picker.
    void recusas_ao_iniciar_data() {
        QTest::addColumn<int>("marcados");
        QTest::addColumn<QString>("assunto");
        QTest::addColumn<bool>("datas");
        QTest::addColumn<bool>("busca_de_pasta");
        QTest::addColumn<QString>("texto");
        const QString nenhum = "Select at least one profile in the table above to search.";
        const QString nenhum_pasta = "Select (check) a profile in the table above before choosing the folder.";
        const QString um_so = "Searching in a specific folder only works with ONE profile selected at a time.";
        const QString filtro = "Fill in at least one search filter (Subject, From, To, Body or Date) up there before "
                               "searching in a specific folder.";
        QTest::newRow("profile search, none ticked") << 0 << "x" << false << false << nenhum;
        QTest::newRow("folder search, none ticked") << 0 << "x" << false << true << nenhum_pasta;
        // Both refusals would fit here, two profiles and no filter. Expecting the one about a
        // single profile fixes the order of the checks: ticked profiles first, filters second.
        QTest::newRow("folder search, two ticked, before filters") << 2 << "" << false << true << um_so;
        QTest::newRow("folder search, no filter") << 1 << "" << false << true << filtro;
        // Three spaces count as no filter, so the text has to be trimmed before it is tested for
        // emptiness.
        QTest::newRow("folder search, blanks only") << 1 << "   " << false << true << filtro;
    }

    // Every refusal is an "Attention" warning and leaves the previous results alone.
    void recusas_ao_iniciar() {
        QFETCH(int, marcados);
        QFETCH(QString, assunto);
        QFETCH(bool, datas);
        QFETCH(bool, busca_de_pasta);
        QFETCH(QString, texto);
        TarvelinApp w(opcoes_teste());
        // Filling the table ticks its first row by itself, so both rows are set explicitly below;
        // for 0 ticked profiles row 0 has to be unticked.
        w.pagina_busca()->on_all_profiles_found({perfil("/a", 2), perfil("/b", 1)});
        marcar(w, 0, marcados >= 1);
        marcar(w, 1, marcados >= 2);
        w.pagina_busca()->txt_search_subject()->setText(assunto);
        w.pagina_busca()->chk_use_dates()->setChecked(datas);
        // A result from an earlier search is put in first. If a start cleared the list before its
        // checks, the row and store counts at the end would be 0 instead of 1.
        w.pagina_busca()->on_email_found(achado("previous", false));
        // The script records the boxes asked for and answers them, so it must exist before the
        // call that opens one; a modal box would otherwise wait for a user.
        dialogos::RoteiroDialogos roteiro;
        if (busca_de_pasta)
            w.pagina_busca()->escolher_pasta_e_buscar();
        else
            w.pagina_busca()->start_email_search();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Attention"));
        // Compared by prefix because the column holds the opening of the message; on failure the
        // whole text is printed.
        QVERIFY2(roteiro.pedidos.at(0).texto.startsWith(texto), qPrintable(roteiro.pedidos.at(0).texto));
        QCOMPARE(w.pagina_busca()->table_emails()->rowCount(), 1);
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 1);
        // Null shows that the refusal came before a worker was made, not that one was started and
        // stopped.
        QVERIFY(w.pagina_busca()->email_worker() == nullptr);
        QVERIFY(w.pagina_busca()->btn_start_email_search()->isEnabled());
    }

    // Enter in any filter field starts the search of the ticked profiles.
    void enter_no_filtro_busca_data() {
        QTest::addColumn<int>("campo");
        QTest::newRow("Subject") << 0;
        QTest::newRow("From") << 1;
        QTest::newRow("To") << 2;
        QTest::newRow("Body") << 3;
    }
    void enter_no_filtro_busca() {
        QFETCH(int, campo);
        TarvelinApp w(opcoes_teste());
        // The window is shown and waited for first, so that the key presses reach the field as
        // they would for a user.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.pagina_busca()->on_all_profiles_found({perfil("/a", 2)});
        // The row is unticked again so that the search ends in its own warning. That box is the
        // proof that the key reached the search, and no thread has to run for it.
        marcar(w, 0, false);
        QLineEdit *c =
            QList<QLineEdit *>{w.pagina_busca()->txt_search_subject(), w.pagina_busca()->txt_search_from(),
                               w.pagina_busca()->txt_search_to(), w.pagina_busca()->txt_search_body()}[campo];
        QTest::keyClicks(c, QStringLiteral("x"));
        dialogos::RoteiroDialogos roteiro;
        QTest::keyClick(c, Qt::Key_Return);
        QCOMPARE(roteiro.pedidos.size(), 1); // the search's own refusal: nothing ticked
        QCOMPARE(roteiro.pedidos.at(0).texto,
                 QStringLiteral("Select at least one profile in the table above to search."));
        // Qt has two codes, Key_Return for the main key and Key_Enter for the keypad. The count
        // going from 1 to 2 shows that both work and that one press starts one search, not two.
        QTest::keyClick(c, Qt::Key_Enter);
        QCOMPARE(roteiro.pedidos.size(), 2);
    }

    // With only the date box ticked the folder search goes on to the picker;
    // cancelling it ends the request silently.
    void busca_de_pasta_so_com_datas_abre_o_seletor() {
        TarvelinApp w(opcoes_teste());
        const QString p = perfil_fixture();
        w.pagina_busca()->on_all_profiles_found({perfil(p, 5)});
        w.pagina_busca()->chk_use_dates()->setChecked(true);
        w.pagina_busca()->on_email_found(achado("previous", false));
        dialogos::RoteiroDialogos roteiro;
        // The answer is queued before the call, since the picker is opened and closed inside it.
        roteiro.responder(Resposta::rejeitar());
        w.pagina_busca()->escolher_pasta_e_buscar();
        // Exactly one request, the picker itself: a warning before it or a message after the
        // cancel would make it two.
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).tipo, dialogos::Tipo::Dialogo);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Select a Folder to Search"));
        // The old result is still there, so the list may be cleared only after the picker has been
        // accepted.
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 1);
        QVERIFY(w.pagina_busca()->email_worker() == nullptr);
    }

    // The picker: size, the three kinds of click and what the folder search makes of them.
    void seletor_de_pasta() {
        const QString p = perfil_fixture();
        TarvelinApp w(opcoes_teste());
        // The size has to be set before the picker is built, because the picker takes its width
        // from its parent: 1100 for this window of 1200, and 870 for the picker without a parent
        // at the end of the test.
        w.resize(1200, 900);
        // The picker is given the organiser tab, so the active profile of that tab is noted here
        // to check that opening the picker for p leaves it unchanged.
        const QString antes = w.tab_organizacao()->caminho_perfil_ativo();
        SelecionarPastaBuscaEmailsDialog dlg(&w, w.tab_organizacao(), p);
        QCOMPARE(dlg.size(), QSize(1100, 560));
        QCOMPARE(w.tab_organizacao()->caminho_perfil_ativo(), antes);
        QVERIFY(dlg.tree->topLevelItemCount() > 0);

        QTreeWidgetItem *pasta = nullptr;
        QTreeWidgetItem *arquivo = nullptr;
        for (QTreeWidgetItemIterator it(dlg.tree); *it; ++it) {
            // The text alone does not tell a folder row from a file row. A value under UserRole +
            // 3 picks out the folder and one under UserRole the file. The loop has no break, so
            // with several matches the last one is used.
            if ((*it)->text(0).contains(QStringLiteral("Archives")) && (*it)->data(0, Qt::UserRole + 3).isValid())
                pasta = *it;
            if ((*it)->text(0).contains(QStringLiteral("2023")) && (*it)->data(0, Qt::UserRole).isValid())
                arquivo = *it;
        }
        QVERIFY(pasta && arquivo);
        // The click handler is called directly, in place of a mouse click. It fills the optional
        // members that the folder search reads once the picker is accepted.
        dlg.ao_clicar_item(pasta, 0);
        QCOMPARE(dlg.tipo_selecionado.value_or(QString()), QStringLiteral("pasta"));
        // value_or() makes an absent path and an empty one equal here; for the file row below the
        // member has to be absent.
        QCOMPARE(dlg.caminho_arquivo_proprio.value_or(QString()), QString());
        QVERIFY(
            dlg.lbl_selecionada->text().startsWith(QStringLiteral("Selected folder (with everything inside it): ")));
        dlg.ao_clicar_item(arquivo, 0);
        QCOMPARE(dlg.tipo_selecionado.value_or(QString()), QStringLiteral("file"));
        QVERIFY(!dlg.caminho_arquivo_proprio);
        QVERIFY(dlg.lbl_selecionada->text().startsWith(
            QStringLiteral("Selected folder (only this file, without the neighbors): ")));
        // An item without data under either role. It is clicked after a good choice on purpose:
        // all three members must be emptied again, or accepting the picker would search the file
        // clicked before.
        QTreeWidgetItem vazio;
        vazio.setText(0, QStringLiteral("nothing"));
        dlg.ao_clicar_item(&vazio, 0);
        QVERIFY(!dlg.caminho_selecionado && !dlg.tipo_selecionado && !dlg.caminho_arquivo_proprio);
        QCOMPARE(dlg.lbl_selecionada->text(),
                 QStringLiteral("This item isn't a searchable folder. Click another one."));
        QCOMPARE(dlg.lbl_selecionada->textFormat(), Qt::PlainText); // folder names from disk are never markup

        SelecionarPastaBuscaEmailsDialog sem_pai(nullptr, w.tab_organizacao(), p);
        QCOMPARE(sem_pai.size(), QSize(870, 560));
    }

    // A whole folder search: the picker's file is the one target, logged and searched.
    void busca_de_pasta_completa() {
        const QString p = perfil_fixture();
        TarvelinApp w(opcoes_teste());
        w.pagina_busca()->on_all_profiles_found({perfil(p, 5)});
        // Blanks around the word and a small first letter: the filter must be trimmed and matched
        // without regard to case to find "Invoice March".
        w.pagina_busca()->txt_search_subject()->setText(QStringLiteral("  invoice "));
        dialogos::RoteiroDialogos roteiro;
        // This function answers the requests as they come. The message box at the end of the
        // search is not of the kind Dialogo and gets Esc; the picker gets a click on Inbox and is
        // then accepted.
        roteiro.ao_pedir = [](const dialogos::Pedido &pedido) {
            if (pedido.tipo != dialogos::Tipo::Dialogo)
                return Resposta::esc();
            // The cast gives access to the picker's tree and click handler. The click must come
            // before the answer is returned, because the choice is read after the picker closes.
            auto *dlg = qobject_cast<SelecionarPastaBuscaEmailsDialog *>(pedido.dialogo.data());
            for (QTreeWidgetItemIterator it(dlg->tree); *it; ++it)
                if ((*it)->text(0).contains(QStringLiteral("Inbox")) && (*it)->data(0, Qt::UserRole).isValid())
                    dlg->ao_clicar_item(*it, 0);
            return Resposta::aceitar();
        };
        w.pagina_busca()->escolher_pasta_e_buscar();
        // These checks do not race with the search. Its end is handled in the event loop of this
        // thread, which does not run again until QTRY_VERIFY, so the buttons are still disabled
        // even if the thread is already done.
        QVERIFY(w.pagina_busca()->email_worker() != nullptr);
        QVERIFY(!w.pagina_busca()->btn_start_email_search()->isEnabled() &&
                !w.pagina_busca()->btn_search_pasta_especifica()->isEnabled());
        QVERIFY(w.btn_stop()->isEnabled());
        QTRY_VERIFY(w.pagina_busca()->btn_start_email_search()->isEnabled());
        const QString inbox = p + QStringLiteral("/Mail/Local Folders/Inbox");
        QVERIFY(w.log_area()->toPlainText().contains(QStringLiteral("--- Starting Scan of a Specific Folder ---\n📁 ") +
                                                     inbox));
        // One of the two messages in Inbox matches. "Re: Invoice March" in Sent would match too,
        // so a count of 2 would mean that the search had left the chosen file.
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 1);
        QCOMPARE(w.pagina_busca()->table_emails()->item(0, 0)->text(), QStringLiteral("📎 Invoice March"));
        // The profile of a result is the target it was found under, which in a folder search is
        // the chosen file and not the profile folder.
        QCOMPARE(w.pagina_busca()->found_emails_store().at(0).email_data.profile, inbox);
    }

    // The profile search on a fixture profile: rows arrive, the end restores the
    // buttons, logs and reports the count.
    void busca_nos_perfis_marcados() {
        const QString p = perfil_fixture();
        TarvelinApp w(opcoes_teste());
        // The first entry is the newer one, 5 against 1, and is the one ticked, so the second path
        // is listed but not searched.
        w.pagina_busca()->on_all_profiles_found({perfil(p, 5), perfil(_tmp.filePath("other"), 1)});
        dialogos::RoteiroDialogos roteiro;
        w.pagina_busca()->start_email_search();
        QVERIFY(w.progress_bar()->isVisible() || !w.isVisible());
        QTRY_VERIFY(w.pagina_busca()->btn_start_email_search()->isEnabled());
        // No filter is filled in, so all four messages of the fixture are results. Unlike the
        // folder search, the profile search accepts that.
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 4);
        QCOMPARE(w.pagina_busca()->table_emails()->rowCount(), 4);
        // Row i has to show entry i of the store, because opening a result and showing its path go
        // from a row to its result. The clip mark belongs to the table text alone and is removed
        // before comparing.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(w.pagina_busca()->table_emails()->item(i, 0)->text().remove(QStringLiteral("📎 ")),
                     w.pagina_busca()->found_emails_store().at(i).email_data.subject);
        QVERIFY(w.log_area()->toPlainText().contains(QStringLiteral("--- Starting Email Scan ---")));
        QCOMPARE(linhas_log(w).last(), QStringLiteral("[END] Search complete! 4 email(s) found."));
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Search Complete"));
        QCOMPARE(roteiro.pedidos.at(0).texto, QStringLiteral("4 matching emails were found."));
        QVERIFY(!w.btn_stop()->isEnabled());
        QVERIFY(!w.progress_bar()->isVisible());
    }

    // A search whose thread has ended while its rows and its end still wait in the
    // event queue is still running for "Clear" and for a new start.
    void fim_ainda_na_fila() {
        const QString p = perfil_fixture();
        TarvelinApp w(opcoes_teste());
        w.pagina_busca()->on_all_profiles_found({perfil(p, 5)});
        dialogos::RoteiroDialogos roteiro;
        w.pagina_busca()->start_email_search();
        // wait() blocks without running the event loop. Afterwards the thread has ended, but its
        // rows and its end are still queued and the table is empty, which is the state this test
        // needs.
        QVERIFY(w.pagina_busca()->email_worker()->wait(20000));
        // Both calls must be refused although the thread no longer runs. A test of the thread's
        // state alone would let "Clear" empty the table and the queued rows fill it again, or let
        // a second search mix its rows with those of the first.
        w.pagina_busca()->limpar_busca_emails();
        w.pagina_busca()->start_email_search();
        QCOMPARE(roteiro.pedidos.size(), 2);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Clear"));
        QCOMPARE(roteiro.pedidos.at(1).titulo, QStringLiteral("Attention"));
        // QTRY_VERIFY runs the event loop, so the queued rows and the end are delivered here.
        QTRY_VERIFY(w.pagina_busca()->btn_start_email_search()->isEnabled());
        QCOMPARE(roteiro.pedidos.last().texto, QStringLiteral("4 matching emails were found."));
        QCOMPARE(w.pagina_busca()->table_emails()->rowCount(), 4);
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 4);

        // Once its end has been handled, "Clear" works again.
        w.pagina_busca()->limpar_busca_emails();
        // Still 3 boxes: this "Clear" was carried out without a warning.
        QCOMPARE(roteiro.pedidos.size(), 3);
        QCOMPARE(w.pagina_busca()->table_emails()->rowCount(), 0);
    }

    // "STOP OPERATION" during a search: the search ends through its finished
    // signal, once, and reports what was found until the stop.
    void parada_pelo_rodape() {
        testsupport::ProfileBuilder b(_tmp.path());
        testsupport::Profile p = b.profile(QStringLiteral("Profiles/big.default"));
        // 20000 messages make it likely, but not certain, that the search is still running when
        // the stop comes. The checks below hold in both cases.
        p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")}, testsupport::build_mbox(20000));
        TarvelinApp w(opcoes_teste());
        w.pagina_busca()->on_all_profiles_found({perfil(p.path, 5)});
        dialogos::RoteiroDialogos roteiro;
        w.pagina_busca()->start_email_search();
        // Waits for the first result or for the end, whichever comes first, so that a search that
        // is over before a row is seen does not run into the timeout.
        QTRY_VERIFY(w.pagina_busca()->found_emails_store().size() > 0 ||
                    w.pagina_busca()->btn_start_email_search()->isEnabled());
        w.stop_operation();
        QTRY_VERIFY(w.pagina_busca()->btn_start_email_search()->isEnabled());
        QVERIFY(!worker_running(w.pagina_busca()->email_worker()));
        // Gives the event loop another 50 ms, so that a second end and its box would have arrived
        // before the boxes are counted.
        QTest::qWait(50);
        QCOMPARE(roteiro.pedidos.size(), 1);
        // The number found before the stop differs from run to run, so table, store and message
        // are compared with each other and not with a fixed number.
        const qsizetype n = w.pagina_busca()->found_emails_store().size();
        QCOMPARE(w.pagina_busca()->table_emails()->rowCount(), int(n));
        QCOMPARE(roteiro.pedidos.at(0).texto, n > 0 ? QStringLiteral("%1 matching emails were found.").arg(n)
                                                    : QStringLiteral("No matching emails were found."));
        // With fewer than 20000 results the stop must have cut the search short and been logged.
        // With all of them the search may have ended before the stop, so the line is not required.
        if (n < 20000)
            QVERIFY(w.log_area()->toPlainText().contains(QStringLiteral("[REQUEST] Email search interrupted.")));
        QVERIFY(!w.btn_stop()->isEnabled());
    }

    // A search never starts over a running one (or a running attachment extraction).
    void nao_inicia_sobre_outra_operacao_data() {
        QTest::addColumn<bool>("extracao");
        QTest::newRow("search still running") << false;
        QTest::newRow("attachment extraction running") << true;
    }

    void nao_inicia_sobre_outra_operacao() {
        QFETCH(bool, extracao);
        TarvelinApp w(opcoes_teste());
        w.pagina_busca()->on_all_profiles_found({perfil(_tmp.path(), 5)});
        // The unique_ptr owns the worker, while the page's slot just borrows its address. The last
        // line of the test sets the slot back to null before the worker is destroyed, so the
        // window does not meet a dangling pointer when it closes.
        auto preso = std::make_unique<WorkerPreso>();
        // The worker must really be running, since a slot that holds an idle thread would not
        // count as busy.
        preso->start();
        (extracao ? w.pagina_exportar()->attachment_worker() : w.pagina_busca()->email_worker()) = preso.get();
        w.pagina_busca()->on_email_found(achado("kept", false));
        dialogos::RoteiroDialogos roteiro;
        w.pagina_busca()->start_email_search();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Attention"));
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 1);
        // The refused start leaves the search slot as it was: null when the extraction is the
        // running job, and the held worker when the search is. A new worker in it would replace
        // the pointer to the running one.
        QCOMPARE(extracao ? w.pagina_busca()->email_worker() : w.pagina_busca()->email_worker(),
                 extracao ? nullptr : preso.get());

        // "Clear" is refused the same way and clears nothing.
        w.pagina_busca()->txt_search_subject()->setText(QStringLiteral("abc"));
        w.pagina_busca()->limpar_busca_emails();
        QCOMPARE(roteiro.pedidos.size(), 2);
        QCOMPARE(roteiro.pedidos.at(1).titulo, QStringLiteral("Clear"));
        QCOMPARE(roteiro.pedidos.at(1).texto,
                 QStringLiteral("An operation is in progress. Click STOP OPERATION and wait "
                                "for it to finish before clearing."));
        QCOMPARE(w.pagina_busca()->txt_search_subject()->text(), QStringLiteral("abc"));
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 1);
        (extracao ? w.pagina_exportar()->attachment_worker() : w.pagina_busca()->email_worker()) = nullptr;
    }

    void limpar() {
        TarvelinApp w(opcoes_teste());
        // A widget can take the focus only while it is visible, so the window is shown with this
        // tab in front; the last check of the test depends on it.
        w.show();
        w.tabs()->setCurrentIndex(w.indice_aba_busca());
        w.pagina_busca()->on_all_profiles_found({perfil("/a", 2)});
        w.pagina_busca()->txt_search_subject()->setText(QStringLiteral("s"));
        w.pagina_busca()->txt_search_from()->setText(QStringLiteral("f"));
        w.pagina_busca()->txt_search_to()->setText(QStringLiteral("t"));
        w.pagina_busca()->txt_search_body()->setText(QStringLiteral("b"));
        w.pagina_busca()->chk_use_dates()->setChecked(true);
        // Both dates are moved far from their defaults, so the later comparison shows that "Clear"
        // resets the values and does not merely disable the boxes.
        w.pagina_busca()->date_start()->setDate(QDate(2001, 1, 1));
        w.pagina_busca()->date_end()->setDate(QDate(2001, 2, 1));
        w.pagina_busca()->on_email_found(achado("one", true));
        w.log_area()->append(QStringLiteral("kept line"));
        w.pagina_busca()->limpar_busca_emails();
        for (QLineEdit *e : {w.pagina_busca()->txt_search_subject(), w.pagina_busca()->txt_search_from(),
                             w.pagina_busca()->txt_search_to(), w.pagina_busca()->txt_search_body()})
            QVERIFY(e->text().isEmpty());
        QVERIFY(!w.pagina_busca()->chk_use_dates()->isChecked());
        QVERIFY(!w.pagina_busca()->date_start()->isEnabled());
        QCOMPARE(w.pagina_busca()->date_start()->date(), QDate::currentDate().addYears(-1));
        QCOMPARE(w.pagina_busca()->date_end()->date(), QDate::currentDate());
        QCOMPARE(w.pagina_busca()->table_emails()->rowCount(), 0);
        QVERIFY(w.pagina_busca()->found_emails_store().isEmpty());
        // "Clear" touches the search and its results, not the profiles: the tick survives, and so
        // does the log.
        QVERIFY(marcado(w, 0));
        QVERIFY(w.log_area()->toPlainText().contains(QStringLiteral("kept line")));
        // Retried because the window system may activate the window a little later, and hasFocus()
        // is false until then.
        QTRY_VERIFY(w.pagina_busca()->txt_search_subject()->hasFocus());
    }

    void linhas_de_resultado() {
        TarvelinApp w(opcoes_teste());
        w.pagina_busca()->on_email_found(achado("With file", true));
        EmailData sem_assunto;
        sem_assunto.has_attachment = true;
        w.pagina_busca()->on_email_found(FoundEmail::de_bytes(sem_assunto, "Subject: \n\nx\n"));
        w.pagina_busca()->on_email_found(achado("Plain", false));
        QCOMPARE(w.pagina_busca()->table_emails()->rowCount(), 3);
        QCOMPARE(w.pagina_busca()->table_emails()->item(0, 0)->text(), QStringLiteral("📎 With file"));
        QCOMPARE(w.pagina_busca()->table_emails()->item(0, 0)->toolTip(),
                 QStringLiteral("This email has at least one real attachment."));
        QCOMPARE(w.pagina_busca()->table_emails()->item(1, 0)->text(), QStringLiteral("📎 "));
        QCOMPARE(w.pagina_busca()->table_emails()->item(2, 0)->text(), QStringLiteral("Plain"));
        QVERIFY(w.pagina_busca()->table_emails()->item(2, 0)->toolTip().isEmpty());
        QCOMPARE(w.pagina_busca()->table_emails()->item(2, 1)->text(), QStringLiteral("ana@example.org"));
        QCOMPARE(w.pagina_busca()->table_emails()->item(2, 3)->text(), QStringLiteral("Mon, 01 Jan 2024 10:00"));
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 3);
    }

    // A header of megabytes is cut with "…" in the table; the stored result, which exports write, keeps it whole.
    void linha_com_cabecalho_enorme() {
        TarvelinApp w(opcoes_teste());
        // 8 characters repeated 200000 times give 1,600,000, well over what a table cell should
        // have to lay out.
        const QString enorme = QStringLiteral("subject ").repeated(200000);
        FoundEmail e = achado(enorme, true);
        e.email_data.from = enorme;
        w.pagina_busca()->on_email_found(e);
        // The cut text is the limit plus one more character, the ellipsis U+2026. The clip mark is
        // put in front after cutting and does not count towards the limit. The short address in
        // column 2 stays as it is.
        const QString cortado = enorme.left(viewer::LIMITE_CABECALHO_EXIBIDO) + QChar(0x2026);
        QCOMPARE(w.pagina_busca()->table_emails()->item(0, 0)->text(), QStringLiteral("📎 ") + cortado);
        QCOMPARE(w.pagina_busca()->table_emails()->item(0, 1)->text(), cortado);
        QCOMPARE(w.pagina_busca()->table_emails()->item(0, 2)->text(), QStringLiteral("bob@example.net"));
        QCOMPARE(w.pagina_busca()->found_emails_store().at(0).email_data.subject, enorme);
    }

    // A double-click opens the current row in the viewer; with no current row nothing opens.
    void duplo_clique_abre_a_linha_atual() {
        TarvelinApp w(opcoes_teste());
        for (const char *a : {"first", "second", "third"})
            w.pagina_busca()->on_email_found(achado(QString::fromLatin1(a), false));
        dialogos::RoteiroDialogos roteiro;
        // Three rows but no current one: the call must return without a box and without reading a
        // result at row -1.
        w.pagina_busca()->open_selected_email();
        QVERIFY(roteiro.pedidos.isEmpty());
        // Selection and current row are set apart on purpose: rows 0 and 2 are selected, and row 1
        // becomes current with NoUpdate, so it stays unselected. Only code that goes by the
        // current row opens "second".
        w.pagina_busca()->table_emails()->selectRow(0);
        w.pagina_busca()->table_emails()->selectionModel()->select(
            w.pagina_busca()->table_emails()->model()->index(2, 0),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w.pagina_busca()->table_emails()->setCurrentCell(1, 0, QItemSelectionModel::NoUpdate);
        // The signal is emitted by hand, so the connection from the table to the viewer is tested
        // as well as the method behind it.
        Q_EMIT w.pagina_busca()->table_emails()->doubleClicked(w.pagina_busca()->table_emails()->model()->index(1, 0));
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).tipo, dialogos::Tipo::Dialogo);
        QVERIFY2(roteiro.pedidos.at(0).titulo.contains(QStringLiteral("second")),
                 qPrintable(roteiro.pedidos.at(0).titulo));
    }

    // A result whose mail file was rewritten after the search opens no viewer on
    // other bytes: the user gets an error box naming the file, and the cursor is back.
    void abrir_resultado_de_arquivo_alterado() {
        const QString p = perfil_fixture();
        TarvelinApp w(opcoes_teste());
        w.pagina_busca()->on_all_profiles_found({perfil(p, 5)});
        dialogos::RoteiroDialogos roteiro;
        w.pagina_busca()->start_email_search();
        QTRY_VERIFY(w.pagina_busca()->btn_start_email_search()->isEnabled());
        const QString inbox = p + QStringLiteral("/Mail/Local Folders/Inbox");
        // Makes sure that the first result comes from the file about to be overwritten; otherwise
        // the test would open an untouched message.
        QCOMPARE(w.pagina_busca()->found_emails_store().at(0).email_data.caminho, inbox);
        testsupport::write_file(inbox, MessageBuilder(7).subject("Replaced").build());
        // The search has already produced its own box at the end, so boxes are counted from here.
        const qsizetype antes = roteiro.pedidos.size();
        w.pagina_busca()->table_emails()->setCurrentCell(0, 0);
        w.pagina_busca()->open_selected_email();
        QCOMPARE(roteiro.pedidos.size(), antes + 1);
        // Caixa is a message box and Dialogo a window such as the viewer, so the kind tells the
        // error from an opened message.
        QCOMPARE(roteiro.pedidos.last().tipo, dialogos::Tipo::Caixa);
        QCOMPARE(roteiro.pedidos.last().titulo, QStringLiteral("Error"));
        QVERIFY(roteiro.pedidos.last().texto.contains(inbox));
        // The failing path must also undo the wait cursor; one left on the stack would stay for
        // the whole application.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void fim_da_busca_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("caixa");
        QTest::newRow("twelve") << 12 << "[END] Search complete! 12 email(s) found."
                                << "12 matching emails were found.";
        QTest::newRow("none") << 0 << "[END] Search complete! No emails found."
                              << "No matching emails were found.";
    }

    void fim_da_busca() {
        QFETCH(int, total);
        QFETCH(QString, log);
        QFETCH(QString, caixa);
        TarvelinApp w(opcoes_teste());
        // The state of a running search is set up by hand and the end handler is called directly,
        // so no thread takes part. The store is empty, so the number in the log and in the box
        // comes from the argument.
        w.pagina_busca()->btn_start_email_search()->setEnabled(false);
        w.pagina_busca()->btn_search_pasta_especifica()->setEnabled(false);
        w.btn_stop()->setEnabled(true);
        w.progress_bar()->setVisible(true);
        dialogos::RoteiroDialogos roteiro;
        w.pagina_busca()->on_email_search_finished(total);
        QVERIFY(w.pagina_busca()->btn_start_email_search()->isEnabled() &&
                w.pagina_busca()->btn_search_pasta_especifica()->isEnabled());
        QVERIFY(!w.btn_stop()->isEnabled() && !w.progress_bar()->isVisible());
        QCOMPARE(linhas_log(w).last(), log);
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Search Complete"));
        QCOMPARE(roteiro.pedidos.at(0).texto, caixa);
    }

    // The Export Results summary after a search, and after "Clear".
    void resumo_de_exportacao_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("pixels"); // 0: the label keeps a point size of 11
        QTest::addColumn<QString>("texto");
        // The sentence shown while there is nothing to export. With a search that found nothing it
        // is followed by <br>; after "Clear" it stands without one, and the last check tells the
        // two apart.
        const QString sem_busca = "No email search has been done yet in the \"Find Emails\" tab ( <a "
                                  "href=\"abrir_busca\">Click here to run the search</a> ).";
        // A label font of 11 points gives 22pt in the text.
        QTest::newRow("twelve, 11pt font")
            << 12 << 0 << "<span style=\"font-size:22pt;\">12 email(s) available to export (last search).</span>";
        // A font set in pixels reports a point size of -1, so no size can be derived from it. The
        // text then uses 18pt, which does not come from the 14 pixels.
        QTest::newRow("twelve, font in pixels")
            << 12 << 14 << "<span style=\"font-size:18pt;\">12 email(s) available to export (last search).</span>";
        QTest::newRow("none") << 0 << 0 << sem_busca + "<br>";
    }

    void resumo_de_exportacao() {
        QFETCH(int, total);
        QFETCH(int, pixels);
        QFETCH(QString, texto);
        TarvelinApp w(opcoes_teste());
        QVERIFY(w.pagina_exportar()->lbl_resumo_exportar());
        QFont fonte = w.pagina_exportar()->lbl_resumo_exportar()->font();
        if (pixels > 0)
            fonte.setPixelSize(pixels);
        else
            fonte.setPointSize(11);
        // The font must be set before the search ends, because the size is written into the text
        // at that moment.
        w.pagina_exportar()->lbl_resumo_exportar()->setFont(fonte);
        dialogos::RoteiroDialogos roteiro;
        w.pagina_busca()->on_email_search_finished(total);
        QCOMPARE(w.pagina_exportar()->lbl_resumo_exportar()->text(), texto);
        w.pagina_busca()->limpar_busca_emails();
        QVERIFY(w.pagina_exportar()->lbl_resumo_exportar()->text().startsWith(
            QStringLiteral("No email search has been done yet")));
        QVERIFY(!w.pagina_exportar()->lbl_resumo_exportar()->text().endsWith(QStringLiteral("<br>")));
    }

    void caminho_do_resultado() {
        TarvelinApp w(opcoes_teste());
        dialogos::RoteiroDialogos roteiro;
        // With no row selected the method must say so and stop.
        w.pagina_busca()->exibir_caminho_email_selecionado();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("No email selected"));

        const QString caminho = QStringLiteral("/p/Mail/Local Folders/Projects.sbd/Clients");
        // Ten equal rows, except that row 4 has no path; it is used further down for the "Path not
        // available" box.
        for (int i = 0; i < 10; ++i)
            w.pagina_busca()->on_email_found(
                achado(QStringLiteral("row %1").arg(i), false, i == 4 ? QString() : caminho));
        // Selected out of order, 5 then 2 then 9. The box is expected to show row 2, the topmost
        // selected row and neither the first nor the last one clicked.
        for (int linha : {5, 2, 9})
            w.pagina_busca()->table_emails()->selectionModel()->select(
                w.pagina_busca()->table_emails()->model()->index(linha, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // A known text in the clipboard shows that "OK" copies nothing; it is replaced only after
        // "Copy Full Path".
        QApplication::clipboard()->setText(QStringLiteral("before"));
        roteiro.responder(Resposta::botao(QStringLiteral("OK")));
        w.pagina_busca()->exibir_caminho_email_selecionado();
        QCOMPARE(roteiro.pedidos.size(), 2);
        // This refers to an entry inside the list, so it is read before the next call adds another
        // request, which may move the entries.
        const dialogos::Pedido &pedido = roteiro.pedidos.at(1);
        QCOMPARE(pedido.titulo, QStringLiteral("Selected Email Path"));
        // The readable path starts after "Mail" and drops the ".sbd" endings, so "Local
        // Folders/Projects.sbd/Clients" becomes "Local Folders / Projects / Clients".
        QCOMPARE(
            pedido.texto,
            QStringLiteral("Subject: row 2\n\nFull path\n") + caminho +
                QStringLiteral("\n\nInside Thunderbird it appears like this:\nLocal Folders / Projects / Clients"));
        // Compared as a set, so the order of the buttons is left open.
        QCOMPARE(QSet<QString>(pedido.botoes.begin(), pedido.botoes.end()), (QSet<QString>{"Copy Full Path", "OK"}));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

        roteiro.responder(Resposta::botao(QStringLiteral("Copy Full Path")));
        w.pagina_busca()->exibir_caminho_email_selecionado();
        QCOMPARE(QApplication::clipboard()->text(), caminho);

        w.pagina_busca()->table_emails()->clearSelection();
        w.pagina_busca()->table_emails()->selectRow(4);
        w.pagina_busca()->exibir_caminho_email_selecionado();
        QCOMPARE(roteiro.pedidos.last().titulo, QStringLiteral("Path not available"));

        // A subject that looks like markup is shown as written, line breaks kept.
        w.pagina_busca()->on_email_found(achado(QStringLiteral("<b>Offer</b> <img src=\"x.png\">"), false, caminho));
        w.pagina_busca()->table_emails()->clearSelection();
        // Rows 0 to 9 came from the loop, so the result just added is row 10.
        w.pagina_busca()->table_emails()->selectRow(10);
        roteiro.responder(Resposta::botao(QStringLiteral("OK")));
        w.pagina_busca()->exibir_caminho_email_selecionado();
        QCOMPARE(roteiro.pedidos.last().titulo, QStringLiteral("Selected Email Path"));
        QVERIFY(roteiro.pedidos.last().texto.startsWith(QStringLiteral("Subject: <b>Offer</b> <img src=\"x.png\">\n")));
        QCOMPARE(roteiro.pedidos.last().formato, Qt::PlainText);
    }

    void tabela_de_perfis() {
        TarvelinApp w(opcoes_teste());
        w.pagina_backup()->txt_source()->setText(QStringLiteral("old source"));
        QVERIFY(w.pagina_reduzir()->txt_reduzir_ativo()->text().isEmpty());
        // The status label blinks until a profile is found; the timer is checked before as well,
        // so that its stop further down means something.
        QVERIFY(w.pagina_backup()->blink_timer()->isActive());
        const double agora = double(QDateTime::currentSecsSinceEpoch());
        const QDateTime quando(QDate(2024, 3, 5), QTime(9, 7, 3));
        // The sizes lie on both sides of the GB limit: 1073741824 bytes is exactly 1.00 GB, while
        // one byte less stays in MB and rounds to "1024.00 MB". Two profiles share a time, and the
        // entries come unsorted.
        w.pagina_busca()->on_all_profiles_found(
            {perfil("/older", agora - 600, 1073741823), perfil("/newer", agora - 180, 1073741824),
             perfil("/same-as-older", agora - 600, 1048576), perfil("/dated", double(quando.toSecsSinceEpoch()))});
        QCOMPARE(w.pagina_busca()->table_profiles()->rowCount(), 4);
        QStringList caminhos;
        for (int i = 0; i < 4; ++i)
            caminhos << w.pagina_busca()->table_profiles()->item(i, 1)->text();
        // Newest first. The two with equal times keep the order they came in, so the sort has to
        // be stable.
        QCOMPARE(caminhos, (QStringList{"/newer", "/older", "/same-as-older", "/dated"}));
        QVERIFY(marcado(w, 0) && !marcado(w, 1) && !marcado(w, 2));
        QCOMPARE(w.pagina_busca()->table_profiles()->item(0, 2)->text(), QStringLiteral("1.00 GB"));
        QCOMPARE(w.pagina_busca()->table_profiles()->item(1, 2)->text(), QStringLiteral("1024.00 MB"));
        QCOMPARE(w.pagina_busca()->table_profiles()->item(2, 2)->text(), QStringLiteral("1.00 MB"));
        QCOMPARE(w.pagina_busca()->table_profiles()->item(3, 3)->text(), QStringLiteral("05/03/2024 09:07:03"));
        QCOMPARE(w.pagina_backup()->txt_source()->text(), QStringLiteral("/newer"));
        QCOMPARE(w.pagina_backup()->lbl_search_status()->text(), QStringLiteral("Recent profile found ⬇"));
        QVERIFY(!w.pagina_backup()->blink_timer()->isActive());
        // The message spans two lines, so the end of the whole log is compared and not its last
        // line.
        QVERIFY(w.log_area()->toPlainText().endsWith(
            QStringLiteral("[SUCCESS] Most recent active profile found at:\n-> /newer")));
        // The Reduce page takes the profile in use while its field is empty.
        QCOMPARE(w.pagina_reduzir()->txt_reduzir_ativo()->text(), QStringLiteral("/newer"));

        // The merge: only unlisted paths (exact text), unticked, below; repeats as often as they come.
        w.pagina_busca()->on_expanded_profiles_found(
            {perfil("/older", 1), perfil("/Older", 1), perfil("/new/", 1), perfil("/new/", 1)});
        QCOMPARE(w.pagina_busca()->table_profiles()->rowCount(), 7);
        QCOMPARE(w.pagina_busca()->table_profiles()->item(4, 1)->text(), QStringLiteral("/Older"));
        QVERIFY(!marcado(w, 4) && !marcado(w, 6) && marcado(w, 0));
        QCOMPARE(linhas_log(w).last(),
                 QStringLiteral("[SUCCESS] Full search: 3 new profile(s) added to the list above."));
        QVERIFY(w.pagina_busca()->btn_expand_search()->isEnabled());
        w.pagina_busca()->on_expanded_profiles_found({perfil("/older", 1)});
        QCOMPARE(w.pagina_busca()->table_profiles()->rowCount(), 7);
        QCOMPARE(linhas_log(w).last(), QStringLiteral("Full search: no additional profile found -- the ones already "
                                                      "listed cover what exists on the computer."));
        // A merge just adds to the list; it does not choose the profile to back up again.
        QCOMPARE(w.pagina_backup()->txt_source()->text(), QStringLiteral("/newer"));

        // A later scan: the backup source follows it, a filled Reduce field is kept.
        w.pagina_busca()->on_all_profiles_found({perfil("/newest", agora - 60)});
        // The two pages differ here: the backup source is overwritten by each new scan, while the
        // Reduce field is filled only when empty and so still names the profile from the first
        // scan.
        QCOMPARE(w.pagina_backup()->txt_source()->text(), QStringLiteral("/newest"));
        QCOMPARE(w.pagina_reduzir()->txt_reduzir_ativo()->text(), QStringLiteral("/newer"));
    }

    void perfil_sem_hora_nao_e_escolhido() {
        TarvelinApp w(opcoes_teste());
        w.pagina_backup()->txt_source()->setText(QStringLiteral("kept"));
        // A time of 0 means that the time of last use is not known. The profile is still listed
        // and ticked, but it must not be announced as the most recent one or replace the backup
        // source.
        w.pagina_busca()->on_all_profiles_found({perfil("/zero", 0)});
        QCOMPARE(w.pagina_busca()->table_profiles()->rowCount(), 1);
        QVERIFY(marcado(w, 0));
        QCOMPARE(w.pagina_backup()->lbl_search_status()->text(), QStringLiteral("Profile not found automatically"));
        QCOMPARE(w.pagina_backup()->txt_source()->text(), QStringLiteral("kept"));
        QVERIFY(!w.log_area()->toPlainText().contains(QStringLiteral("[SUCCESS]")));
    }

    // The start-up discovery: profiles used within 20 minutes in the default folder, no drive scan.
    void descoberta_rapida() {
        QTemporaryDir appdata;
        const QByteArray appdata_antes = qgetenv("APPDATA");
        // Puts the variable back in its destructor, because a failing QVERIFY or QCOMPARE returns
        // from the test at once and later tests would otherwise see the temporary folder.
        struct Restaurar {
            QByteArray v;
            ~Restaurar() { qputenv("APPDATA", v); }
        } restaurar{appdata_antes};
        qputenv("APPDATA", appdata.path().toUtf8());
        testsupport::ProfileBuilder b(appdata.path());
        testsupport::Profile p1 = b.profile(QStringLiteral("Thunderbird/Profiles/one.default"));
        testsupport::Profile p2 = b.profile(QStringLiteral("Thunderbird/Profiles/two.default"));
        const double agora = double(QDateTime::currentSecsSinceEpoch());
        // The time of the preferences file stands for the last use of the profile: 600 s is 10
        // minutes and 180 s is 3 minutes, both within the 20.
        testsupport::set_mtime(p1.write_prefs(), agora - 600);
        testsupport::set_mtime(p2.write_prefs(), agora - 180);
        TarvelinApp w(opcoes_teste());
        w.pagina_busca()->start_global_profile_search();
        // With recent profiles at hand no scan thread is made, so the table is already filled when
        // the call returns and nothing has to be waited for.
        QVERIFY(w.pagina_busca()->global_prof_worker() == nullptr);
        QCOMPARE(w.pagina_busca()->table_profiles()->rowCount(), 2);
        QCOMPARE(w.pagina_busca()->table_profiles()->item(0, 1)->text(), p2.path);
        QVERIFY(marcado(w, 0) && !marcado(w, 1));
        QVERIFY(w.log_area()->toPlainText().contains(
            QStringLiteral("⏳ 2 profile(s) opened in the last 20 minutes found in the default Thunderbird folder...")));
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // A drive scan belongs to the window: closing the window stops it, waits for it and deletes it,
    // so no scan thread is left running (or destroyed running) when the program ends.
    void varredura_termina_com_a_janela_data() {
        QTest::addColumn<bool>("expandida");
        QTest::newRow("start-up scan") << false;
        QTest::newRow("whole-computer scan") << true;
    }
    void varredura_termina_com_a_janela() {
        QFETCH(bool, expandida);
        QTemporaryDir appdata;
        QTemporaryDir unidade;
        const QByteArray appdata_antes = qgetenv("APPDATA");
        const QByteArray raizes_antes = qgetenv("TIVORE_DRIVE_ROOTS");
        // Restores both variables on every way out of the test, early returns included.
        struct Restaurar {
            QByteArray a, r;
            ~Restaurar() {
                qputenv("APPDATA", a);
                qputenv("TIVORE_DRIVE_ROOTS", r);
            }
        } restaurar{appdata_antes, raizes_antes};
        // An empty folder without profiles makes the quick discovery fail, so the start-up row has
        // to go on to the drive scan and get a thread.
        qputenv("APPDATA", appdata.path().toUtf8());
        qputenv("TIVORE_DRIVE_ROOTS", unidade.path().toUtf8());
        // Enough folders that the scan is usually still walking when the window goes.
        for (int i = 0; i < 200; ++i)
            QDir(unidade.path()).mkpath(QStringLiteral("d%1/a/b/c").arg(i));

        // Created with new so that the test can choose the moment the window is destroyed.
        auto *w = new TarvelinApp(opcoes_teste());
        if (expandida)
            w->pagina_busca()->expandir_busca_perfis();
        else
            w->pagina_busca()->start_global_profile_search();
        // A QPointer turns null when its object is deleted, so it can tell afterwards whether the
        // window deleted the scan. The two workers have different types, and the casts give the
        // conditional one common type.
        QPointer<QThread> varredura = expandida ? static_cast<QThread *>(w->pagina_busca()->expand_prof_worker())
                                                : static_cast<QThread *>(w->pagina_busca()->global_prof_worker());
        QVERIFY(varredura);
        delete w;
        // The result is kept before the clean-up, because deleting a leftover thread below sets
        // the pointer to null too.
        const bool ficou = !varredura.isNull();
        if (ficou) {
            // A thread left behind is waited for and deleted before the check fails. QVERIFY2
            // returns at once, and the thread would go on walking a folder that is about to be
            // removed.
            varredura->wait();
            delete varredura.data();
        }
        QVERIFY2(!ficou, "the scan outlived the window");
        // The window is gone before the end of the scan could be handled, so a wait cursor set by
        // its start is taken back here for the tests that follow.
        QApplication::restoreOverrideCursor();
    }

    // Screenshot of the tab for a visual check (only when TIVORE_SCREENSHOT names a file).
    void captura_de_tela() {
        QString destino = qEnvironmentVariable("TIVORE_SCREENSHOT");
        if (destino.isEmpty())
            QSKIP("TIVORE_SCREENSHOT not set");
        const QString p = perfil_fixture();
        TarvelinApp w(opcoes_teste());
        w.pagina_busca()->on_all_profiles_found(
            {perfil(p, double(QDateTime::currentSecsSinceEpoch()), 5 * 1048576),
             perfil(_tmp.filePath("Backups/2024-05-01 abc.default"), 1714550000, 3 * 1048576)});
        w.pagina_busca()->txt_search_subject()->setText(QStringLiteral("invoice"));
        w.pagina_busca()->chk_use_dates()->setChecked(true);
        w.pagina_busca()->date_start()->setDate(QDate(2023, 1, 1));
        w.show();
        w.tabs()->setCurrentIndex(w.indice_aba_busca());
        dialogos::RoteiroDialogos roteiro;
        w.pagina_busca()->start_email_search();
        QTRY_VERIFY(w.pagina_busca()->btn_start_email_search()->isEnabled());
        // Only the first profile is ticked, and two of its subjects contain "invoice".
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 2);
        w.pagina_busca()->table_emails()->selectRow(0);
        // Lets the event loop run so that the selection is painted before the picture is taken.
        QTest::qWait(200);
        QVERIFY(w.grab().save(destino));
        // The results pane lies below the fold of the tab's scroll area: a second picture scrolled down.
        if (auto *rolagem = qobject_cast<QScrollArea *>(w.tabs()->widget(w.indice_aba_busca())))
            rolagem->verticalScrollBar()->setValue(rolagem->verticalScrollBar()->maximum());
        QTest::qWait(200);
        // The other two names come from the first: "tab.png" gives "tab-results.png" and then
        // "tab-path.png".
        destino.replace(QStringLiteral(".png"), QStringLiteral("-results.png"));
        QVERIFY(w.grab().save(destino));

        // The path box of the selected result.
        const QString destino_caminho =
            QString(destino).replace(QStringLiteral("-results.png"), QStringLiteral("-path.png"));
        // Set inside the function below; it stays false if no dialog was asked for or the picture
        // could not be written, and the final check then fails.
        bool salvo = false;
        roteiro.ao_pedir = [&](const dialogos::Pedido &pedido) {
            if (pedido.dialogo) {
                // The scripted answer takes the place of a user, so the dialog is shown here and
                // given 100 ms to lay itself out before it is grabbed.
                pedido.dialogo->show();
                QTest::qWait(100);
                salvo = pedido.dialogo->grab().save(destino_caminho);
            }
            return Resposta::botao(QStringLiteral("OK"));
        };
        w.pagina_busca()->exibir_caminho_email_selecionado();
        QVERIFY(salvo);
    }
};

// This main function creates a QApplication, which the widgets need; the variant for programs
// without a GUI would not do.
QTEST_MAIN(TstFindEmailsTab)
#include "tst_find_emails_tab.moc"
