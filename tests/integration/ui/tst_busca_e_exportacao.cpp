// The real main window on a fixture Thunderbird setup with two profiles: a
// search with filters across both, its results, the path box, the viewer and
// its EML save, every export of the Export Results sub-tab and the footer's
// attachment extraction, the Local Folders copies searched again, and Clear.
#include "fixture_integracao.h"
#include "support/busca_janela.h"

#include "export/ui/pagina_exportar.h"
#include "platform/process_table.h"
#include "viewer/ui/email_viewer_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace integracao;

namespace {

// Reaches the checkbox through the widget the table holds in column 0, so the row must exist and
// its cell widget must contain a QCheckBox. Neither pointer is tested before use.
void marcar(TarvelinApp &w, int linha, bool sim) {
    w.pagina_busca()->table_profiles()->cellWidget(linha, 0)->findChild<QCheckBox *>()->setChecked(sim);
}

// Reads column 0 from top to bottom, so the list keeps the order shown on screen. The text is
// taken as displayed, which is why expected subjects of messages with attachments start with "📎 ".
QStringList assuntos_da_tabela(const TarvelinApp &w) {
    QStringList r;
    for (int i = 0; i < w.pagina_busca()->table_emails()->rowCount(); ++i)
        r << w.pagina_busca()->table_emails()->item(i, 0)->text();
    return r;
}

// Runs a search from the tab's fields and waits for its end.
void selecionar_linha(TarvelinApp &w, int linha) {
    // Clears whatever was selected earlier, then sets both the current cell and the row selection,
    // so code reading either of them sees the same single row.
    w.pagina_busca()->table_emails()->clearSelection();
    w.pagina_busca()->table_emails()->setCurrentCell(linha, 0);
    w.pagina_busca()->table_emails()->selectRow(linha);
}

// Scope guard around the process table the program consults: the constructor installs a
// default-built fake and the destructor passes nullopt to end the override. The tests declare it
// before the window, so it is destroyed after it and the window lives entirely under the fake
// table.
struct SemThunderbird {
    SemThunderbird() { platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{}); }
    ~SemThunderbird() { platform::set_process_table_para_testes(std::nullopt); }
};

// The mbox blocks of a file written by the Local Folders export: each message after its envelope line.
QList<QByteArray> mensagens_dos_blocos(const QByteArray &mbox) {
    // Here i stands at the start of an envelope line on each round. An empty file skips the loop
    // and gives an empty list. The split relies on no message having a line of its own that begins
    // with "From - "; a line beginning ">From" does not match.
    QList<QByteArray> r;
    qsizetype i = 0;
    while (i < mbox.size()) {
        const qsizetype fim_envelope = mbox.indexOf('\n', i);
        // An envelope line with no newline after it has no message, so the split ends there and
        // adds nothing.
        if (fim_envelope < 0)
            break;
        // The search starts on the newline that ends the envelope itself, not after it, so an
        // envelope followed at once by another is still seen. In "From - a\nFrom - b\n" the match
        // is at 8, the next block starts at 9 and the first message is empty.
        qsizetype proximo = mbox.indexOf("\nFrom - ", fim_envelope);
        // The added 1 steps over the matched newline, which belongs to the message before it. With
        // no further envelope, the message runs to the end of the file.
        proximo = proximo < 0 ? mbox.size() : proximo + 1;
        // Takes every byte between the two envelopes, blank lines included. For "From -
        // x\nA\n\nFrom - y\nB\n" the envelope ends at 8 and the next begins at 12, so 12 - 8 - 1 =
        // 3 bytes are taken: "A\n\n".
        r << mbox.mid(fim_envelope + 1, proximo - fim_envelope - 1);
        i = proximo;
    }
    return r;
}

// Paths come back relative to the folder, so callers must join them to it again before reading.
// They are sorted because QDirIterator promises no order.
QStringList arquivos_sob(const QString &pasta) {
    QStringList r;
    QDirIterator it(pasta, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << QDir(pasta).relativeFilePath(it.next());
    r.sort();
    return r;
}

} // namespace

// Each test builds its own fixture, window and dialog script, so nothing found or exported in one
// is seen by another. The script must exist before the action that opens a dialog: it supplies the
// answers by title or through a hook, and keeps the requests that the checks read afterwards.
class TstBuscaEExportacao : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Filters across both ticked profiles, then the path box, the viewer and its EML save.
    void busca_caminho_e_visualizador() {
        Fixture f;
        f.tempos_recentes();
        TarvelinApp w(opcoes(true));
        QCOMPARE(w.pagina_busca()->table_profiles()->rowCount(), 2);
        // Only row 1 needs ticking. Row 0 is already ticked when the window opens, as the results
        // from the first profile show.
        marcar(w, 1, true);
        w.tabs()->setCurrentIndex(w.indice_aba_busca());
        // Typed in lower case on purpose for the check: the expected subjects have "Invoice", so
        // the match has to ignore case.
        w.pagina_busca()->txt_search_subject()->setText(QStringLiteral("invoice"));
        w.pagina_busca()->txt_search_from()->setText(QStringLiteral("billing@shop"));
        Roteiro roteiro;
        QVERIFY(testsupport::buscar_na_janela(w));
        // The order matters as well as the content: the first profile's message comes before the
        // second's, and the row and store indexes used below depend on it.
        QCOMPARE(assuntos_da_tabela(w),
                 (QStringList{QStringLiteral("📎 Invoice March"), QStringLiteral("📎 Invoice April (work)")}));
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 2);
        const Pedido *fim = roteiro.ultimo(QStringLiteral("Search Complete"));
        QVERIFY(fim);
        QCOMPARE(fim->texto, QStringLiteral("2 matching emails were found."));
        QVERIFY(log_de(w).contains(QStringLiteral("[END] Search complete! 2 email(s) found.")));
        // The buttons must be back in their idle state, with a new search possible and nothing
        // left to stop.
        QVERIFY(w.pagina_busca()->btn_start_email_search()->isEnabled());
        QVERIFY(!w.btn_stop()->isEnabled());
        // The stored path is the mbox file a message was read from, which proves that each result
        // came from its own profile.
        QCOMPARE(w.pagina_busca()->found_emails_store().at(0).email_data.caminho,
                 QDir(f.perfil_a).filePath(QStringLiteral("Mail/Local Folders/Inbox")));
        QCOMPARE(w.pagina_busca()->found_emails_store().at(1).email_data.caminho,
                 QDir(f.perfil_b).filePath(QStringLiteral("Mail/Local Folders/Inbox")));

        // Show Full Path, then copy it.
        selecionar_linha(w, 1);
        // The answer is registered before the call because the dialog opens and is answered inside
        // it; the checks read the request straight after the call returns.
        roteiro.por_titulo[QStringLiteral("Selected Email Path")] = Resposta::botao(QStringLiteral("Copy Full Path"));
        w.pagina_busca()->exibir_caminho_email_selecionado();
        const Pedido *caminho = roteiro.ultimo(QStringLiteral("Selected Email Path"));
        QVERIFY(caminho);
        const QString esperado = QDir(f.perfil_b).filePath(QStringLiteral("Mail/Local Folders/Inbox"));
        QCOMPARE(caminho->texto,
                 QStringLiteral("Subject: Invoice April (work)\n\nFull path\n") + esperado +
                     QStringLiteral("\n\nInside Thunderbird it appears like this:\nLocal Folders / Inbox"));
        // Only the path goes to the clipboard, not the subject or the Thunderbird location shown
        // with it.
        QCOMPARE(QApplication::clipboard()->text(), esperado);

        // The viewer opens the message read again from its file; its EML save is the message without envelope.
        const QString eml = QDir(f.destino).filePath(QStringLiteral("saved.eml"));
        // Filled while the viewer is open and checked after it has closed, so the test never
        // touches the dialog's label once it may be gone.
        QString cabecalho;
        // This hook is entered again while it is still running: saving from the viewer opens the
        // file dialog, which the second branch answers with the target path. Only then does the
        // first branch accept the viewer. Returning nullopt leaves other dialogs, such as
        // "Success", without an answer from here.
        roteiro.antes = [&](const Pedido &p) -> std::optional<Resposta> {
            if (auto *v = qobject_cast<EmailViewerDialog *>(p.dialogo.data())) {
                cabecalho = v->lbl_cabecalho ? v->lbl_cabecalho->text() : QString();
                v->save_as_eml();
                return Resposta::aceitar();
            }
            if (p.titulo == QLatin1String("Save Email (.eml)"))
                return Resposta::arquivo(eml);
            return std::nullopt;
        };
        w.pagina_busca()->open_selected_email();
        QVERIFY2(roteiro.titulos().contains(QStringLiteral("Save Email (.eml)")),
                 qPrintable(roteiro.titulos().join(", ")));
        QCOMPARE(roteiro.ultimo(QStringLiteral("Success"))->texto,
                 QStringLiteral("Email successfully saved in .EML format!"));
        QVERIFY2(cabecalho.contains(QStringLiteral("Invoice April (work)")), qPrintable(cabecalho));
        // Compares with the fixture's bytes rather than with text, so a changed line ending or
        // header fails too.
        QCOMPARE(testsupport::read_file(eml), sem_envelope(f.m.fatura_b));
    }

    // The Export Results sub-tab and the footer's extraction on the results of two profiles.
    void exportacoes_dos_resultados() {
        Fixture f;
        f.tempos_recentes();
        SemThunderbird sem_tb;
        TarvelinApp w(opcoes(true));
        marcar(w, 1, true);
        w.pagina_busca()->txt_search_subject()->setText(QStringLiteral("Invoice"));
        w.pagina_busca()->txt_search_from()->setText(QStringLiteral("billing"));
        Roteiro roteiro;
        QVERIFY(testsupport::buscar_na_janela(w));
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 2);
        // Read before the test moves to the sub-tab, so the summary has to follow from the search
        // alone.
        QVERIFY2(w.pagina_exportar()->lbl_resumo_exportar()->text().contains(
                     QStringLiteral("2 email(s) available to export (last search).")),
                 qPrintable(w.pagina_exportar()->lbl_resumo_exportar()->text()));

        // The footer's button leads to the sub-tab.
        w.tabs()->setCurrentIndex(w.indice_aba_busca());
        w.btn_ir_para_exportar()->click();
        QCOMPARE(w.tabs()->currentIndex(), w.indice_aba_funcoes_extras());
        QCOMPARE(w.subtabs_extras()->currentIndex(), w.indice_subaba_exportar());

        // CSV.
        const QString csv = QDir(f.destino).filePath(QStringLiteral("results.csv"));
        roteiro.por_titulo[QStringLiteral("Save Results as CSV")] = Resposta::arquivo(csv);
        // The file is read right after the click with no wait, so this export has to finish inside
        // the click.
        w.pagina_exportar()->btn_exportar_csv()->click();
        QVERIFY2(roteiro.ultimo(QStringLiteral("Export Complete")), qPrintable(roteiro.titulos().join(", ")));
        const QString texto_csv = QString::fromUtf8(testsupport::read_file(csv));
        // Three line ends for three lines also means that the last row is terminated and that no
        // field brings a CRLF of its own.
        QCOMPARE(texto_csv.count(QStringLiteral("\r\n")), 3); // header and two rows
        QVERIFY(texto_csv.contains(QStringLiteral("Invoice March")));
        QVERIFY(texto_csv.contains(QStringLiteral("Invoice April (work)")));

        // PDF report.
        const QString pdf = QDir(f.destino).filePath(QStringLiteral("report.pdf"));
        roteiro.por_titulo[QStringLiteral("Save Report as PDF")] = Resposta::arquivo(pdf);
        w.pagina_exportar()->btn_exportar_pdf()->click();
        QVERIFY(testsupport::read_file(pdf).startsWith("%PDF"));
        QVERIFY(log_de(w).contains(QStringLiteral("[EXPORT] 2 email(s) exported to PDF: ") + pdf));

        // Loose .eml files: the messages' own bytes.
        roteiro.por_titulo[QStringLiteral("Choose where to create the subfolder with the exported emails")] =
            Resposta::pasta(f.destino);
        roteiro.por_titulo[QStringLiteral("Subfolder Name")] = Resposta::digitar(QStringLiteral("eml-out"));
        roteiro.por_titulo[QStringLiteral("Export Complete")] = Resposta::botao(QStringLiteral(" Close "));
        // The export goes on after the click returns, so its progress is followed by counting
        // dialogs. The wait needs at least three more than now: folder, subfolder name and
        // completion. With 4 recorded here, it ends at 7.
        const int antes_eml = roteiro.r.pedidos.size();
        w.pagina_exportar()->btn_exportar_eml()->click();
        QTRY_VERIFY_WITH_TIMEOUT(roteiro.r.pedidos.size() > antes_eml + 2, 20000);
        // The completion dialog alone is not taken as the end; the files are read once the button
        // is enabled again.
        QTRY_VERIFY_WITH_TIMEOUT(w.pagina_exportar()->btn_exportar_eml()->isEnabled(), 20000);
        const QString pasta_eml = QDir(f.destino).filePath(QStringLiteral("eml-out"));
        const QStringList emls = arquivos_sob(pasta_eml);
        QCOMPARE(emls.size(), 2);
        // A set, because neither the file names nor their order matter here. Equal files would
        // collapse into one entry, so the count of two is checked separately above.
        QSet<QByteArray> bytes_eml;
        for (const QString &e : emls)
            bytes_eml.insert(testsupport::read_file(QDir(pasta_eml).filePath(e)));
        QCOMPARE(bytes_eml, (QSet<QByteArray>{sem_envelope(f.m.fatura), sem_envelope(f.m.fatura_b)}));

        // Attachments from the footer: decoded, one per message.
        w.tabs()->setCurrentIndex(w.indice_aba_busca());
        const QString pasta_anexos = QDir(f.destino).filePath(QStringLiteral("attachments"));
        QDir().mkpath(pasta_anexos);
        const int antes_anexos = roteiro.r.pedidos.size();
        // The folder dialog is recognised by its type instead of its title, and the count limits
        // the answer to requests of this step.
        roteiro.antes = [&](const Pedido &p) -> std::optional<Resposta> {
            if (p.tipo == dialogos::Tipo::EscolherPasta && roteiro.r.pedidos.size() > antes_anexos)
                return Resposta::pasta(pasta_anexos);
            return std::nullopt;
        };
        roteiro.por_titulo[QStringLiteral("Confirm Attachment Extraction")] = Resposta::botao(QStringLiteral("Yes"));
        w.btn_extract_attachments()->click();
        // Waiting for this title works because nothing earlier in the test has produced it.
        QTRY_VERIFY2_WITH_TIMEOUT(roteiro.ultimo(QStringLiteral("Extraction Complete")) != nullptr,
                                  qPrintable(roteiro.titulos().join(", ") + "\n" + log_de(w)), 20000);
        // Removed so that a later folder dialog is not answered with the attachments folder.
        roteiro.antes = nullptr;
        QStringList anexos = arquivos_sob(pasta_anexos);
        QCOMPARE(anexos.size(), 2);
        // Both start empty, so an attachment saved under an unexpected name fails the content
        // checks below.
        QByteArray pdf_anexo, txt_anexo;
        for (const QString &a : anexos) {
            if (a.endsWith(QStringLiteral("march.pdf")))
                pdf_anexo = testsupport::read_file(QDir(pasta_anexos).filePath(a));
            if (a.endsWith(QStringLiteral("april.txt")))
                txt_anexo = testsupport::read_file(QDir(pasta_anexos).filePath(a));
        }
        // The expected value is the decoded content; an attachment written out still in base64
        // would not match.
        QVERIFY2(pdf_anexo == QByteArray::fromBase64("JVBERi0xLjQKJcfsj6IKMSAwIG9iago="),
                 qPrintable(anexos.join(", ")));
        QVERIFY(txt_anexo.startsWith("Total: 42"));

        // Local Folders: one new folder in each message's own profile, the messages byte for byte.
        w.pagina_exportar()->_abrir_aba_exportar_resultados();
        roteiro.por_titulo[QStringLiteral("Folder Name")] = Resposta::digitar(QStringLiteral("Found invoices"));
        roteiro.por_titulo[QStringLiteral("Confirm")] = Resposta::botao(QStringLiteral("Yes"));
        // Replaces the answer given to the same title for the .eml export, since an entry holds
        // one answer per title.
        roteiro.por_titulo[QStringLiteral("Export Complete")] = Resposta::esc();
        const int antes_lf = roteiro.r.pedidos.size();
        w.pagina_exportar()->btn_exportar_pasta_local()->click();
        QTRY_VERIFY_WITH_TIMEOUT(roteiro.r.pedidos.size() > antes_lf + 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w.pagina_exportar()->btn_exportar_pasta_local()->isEnabled(), 20000);
        // The last request must be the completion dialog; an error or a further question in its
        // place would also have satisfied the count.
        QCOMPARE(roteiro.r.pedidos.last().titulo, QStringLiteral("Export Complete"));
        const QString nova_a = QDir(f.perfil_a).filePath(QStringLiteral("Mail/Local Folders/Found invoices"));
        const QString nova_b = QDir(f.perfil_b).filePath(QStringLiteral("Mail/Local Folders/Found invoices"));
        // List equality checks number and content together: exactly one message per profile, with
        // none from the other.
        QCOMPARE(mensagens_dos_blocos(testsupport::read_file(nova_a)), QList<QByteArray>{sem_envelope(f.m.fatura)});
        QCOMPARE(mensagens_dos_blocos(testsupport::read_file(nova_b)), QList<QByteArray>{sem_envelope(f.m.fatura_b)});
        // The block splitter drops envelope lines, so the envelope is checked on the raw file.
        QVERIFY(testsupport::read_file(nova_a).startsWith("From - "));
        // An .msf file is Thunderbird's index of a folder. The export must leave none beside the
        // new mbox.
        QVERIFY(!QFileInfo::exists(nova_a + QStringLiteral(".msf")));

        // Searched again, the copies show up as messages of their own, read back whole.
        QVERIFY(testsupport::buscar_na_janela(w));
        // The filters are still set from the first search, so the two originals are found again
        // along with their two copies: 2 + 2 = 4.
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 4);
        int copias = 0;
        for (const FoundEmail &e : w.pagina_busca()->found_emails_store()) {
            if (!e.email_data.caminho.endsWith(QStringLiteral("Found invoices")))
                continue;
            ++copias;
            const Resultado<RawMessage> raw = e.raw_msg();
            // The read can fail, so the result is tested, with its error as the message, before
            // its value is used.
            QVERIFY2(raw, qPrintable(raw.erro));
            // Only the second profile's subject contains "work", which tells which original a copy
            // must equal.
            const QByteArray esperado = e.email_data.subject.contains(QStringLiteral("work"))
                                            ? sem_envelope(f.m.fatura_b)
                                            : sem_envelope(f.m.fatura);
            QCOMPARE(raw.valor.to_bytes(), esperado);
            QVERIFY(e.email_data.has_attachment);
        }
        // Without this count the loop would pass even if it had met no copy at all.
        QCOMPARE(copias, 2);

        // Clear empties results and filters; the exports then have nothing to work on.
        w.tabs()->setCurrentIndex(w.indice_aba_busca());
        w.btn_limpar_busca()->click();
        QCOMPARE(w.pagina_busca()->table_emails()->rowCount(), 0);
        QVERIFY(w.pagina_busca()->found_emails_store().isEmpty());
        QVERIFY(w.pagina_busca()->txt_search_subject()->text().isEmpty() &&
                w.pagina_busca()->txt_search_from()->text().isEmpty());
        QVERIFY(!w.pagina_exportar()->lbl_resumo_exportar()->text().contains(QStringLiteral("available to export")));
        w.pagina_exportar()->btn_exportar_csv()->click();
        // With no results left, this dialog is the last request, so no save dialog followed it.
        QCOMPARE(roteiro.r.pedidos.last().titulo, QStringLiteral("No results"));
    }

    // An unfiltered search of one profile exported whole into Local Folders: every copy is the
    // original message, and a folder search of the new folder finds exactly those messages again.
    void pasta_local_de_um_perfil_inteiro() {
        Fixture f;
        f.tempos_recentes();
        SemThunderbird sem_tb;
        TarvelinApp w(opcoes(true));
        Roteiro roteiro;
        QVERIFY(testsupport::buscar_na_janela(w));
        // No row is ticked here, so the search covers just the profile ticked at start, which
        // holds five messages.
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 5);
        roteiro.por_titulo[QStringLiteral("Folder Name")] = Resposta::digitar(QStringLiteral("Everything"));
        roteiro.por_titulo[QStringLiteral("Confirm")] = Resposta::botao(QStringLiteral("Yes"));
        const int antes = roteiro.r.pedidos.size();
        w.pagina_exportar()->exportar_para_pasta_local_busca();
        QTRY_VERIFY_WITH_TIMEOUT(roteiro.r.pedidos.size() > antes + 2, 20000);
        QCOMPARE(roteiro.r.pedidos.last().titulo, QStringLiteral("Export Complete"));
        const QString nova = QDir(f.perfil_a).filePath(QStringLiteral("Mail/Local Folders/Everything"));
        // Collected before the next search changes the store. The comparison is between lists, so
        // the export must write the messages in the order of the results.
        QList<QByteArray> originais;
        for (const FoundEmail &e : w.pagina_busca()->found_emails_store())
            originais << e.raw_msg().valor.to_bytes();
        QCOMPARE(mensagens_dos_blocos(testsupport::read_file(nova)), originais);
        // The list above comes from the program's own reader; this line ties it to the fixture's
        // bytes, so a reader that altered messages the same way on both sides would still fail.
        QVERIFY(originais.contains(sem_envelope(f.m.boas_vindas))); // its ">From" body line kept as it was

        QVERIFY(testsupport::buscar_na_janela(w));
        int na_nova = 0;
        for (const FoundEmail &e : w.pagina_busca()->found_emails_store())
            if (e.email_data.caminho == nova)
                ++na_nova;
        // All five copies must be read from the new file, and the total of 10 below adds the five
        // originals, so no copy is split, merged or lost.
        QCOMPARE(na_nova, 5);
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 10);
    }

    // The Local Folders export named like the folder the results came from finds them already in
    // that very file: nothing is written twice, the file stays byte for byte, the end says so, the
    // found ones still open, and a new search finds each once.
    void pasta_local_com_o_nome_da_pasta_de_origem() {
        Fixture f;
        f.tempos_recentes();
        SemThunderbird sem_tb;
        TarvelinApp w(opcoes(true));
        w.pagina_busca()->txt_search_subject()->setText(QStringLiteral("Welcome"));
        Roteiro roteiro;
        QVERIFY(testsupport::buscar_na_janela(w));
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 1);
        const QString inbox = QDir(f.perfil_a).filePath(QStringLiteral("Mail/Local Folders/Inbox"));
        // Taken before the export as the reference for the byte comparison after it.
        const QByteArray antes = testsupport::read_file(inbox);
        roteiro.por_titulo[QStringLiteral("Folder Name")] = Resposta::digitar(QStringLiteral("Inbox"));
        roteiro.por_titulo[QStringLiteral("Confirm")] = Resposta::botao(QStringLiteral("Yes"));
        const int n = roteiro.r.pedidos.size();
        w.pagina_exportar()->exportar_para_pasta_local_busca();
        QTRY_VERIFY_WITH_TIMEOUT(roteiro.r.pedidos.size() > n + 2, 20000);
        QCOMPARE(roteiro.r.pedidos.last().titulo, QStringLiteral("Export Complete"));
        // The wording matters: this ending must say that nothing new was needed, not report one
        // exported message.
        QVERIFY2(roteiro.r.pedidos.last().texto.startsWith(
                     QStringLiteral("All 1 email(s) are already in the folder inside \"Local Folders\"")),
                 qPrintable(roteiro.r.pedidos.last().texto));
        QCOMPARE(testsupport::read_file(inbox), antes);

        // The result found before the export still opens in the viewer.
        bool abriu = false;
        roteiro.antes = [&](const Pedido &p) -> std::optional<Resposta> {
            if (qobject_cast<EmailViewerDialog *>(p.dialogo.data())) {
                abriu = true;
                return Resposta::aceitar();
            }
            return std::nullopt;
        };
        // No search has run since the export, so index 0 is still the result found before it, and
        // its stored position in the file must remain valid.
        w.pagina_busca()->abrir_email_encontrado(0);
        QVERIFY2(abriu, qPrintable(roteiro.titulos().join(", ")));
        roteiro.antes = nullptr;

        QVERIFY(testsupport::buscar_na_janela(w));
        // A second copy appended to the same Inbox would make this 2.
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), 1);
        for (const FoundEmail &e : w.pagina_busca()->found_emails_store()) {
            QCOMPARE(e.email_data.caminho, inbox);
            QCOMPARE(e.raw_msg().valor.to_bytes(), sem_envelope(f.m.boas_vindas));
        }
    }
};

// Supplies main with the application object the widgets need. The .moc include after it is
// required because a Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TstBuscaEExportacao)
#include "tst_busca_e_exportacao.moc"
