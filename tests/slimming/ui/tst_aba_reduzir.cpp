// The Reduce page: the journal look-up, the manual choice, the start checks, the
// large-backup offer, and the scheduled hand-off refused while a slimming runs.
#include "backup/ui/copia_na_janela.h"
#include "base/ui/dialogos.h"
#include "mailstore/armazem_ocupado.h"
#include "mailstore/journal.h"
#include "organiser/ui/aba_organizacao.h"
#include "platform/process_table.h"
#include "schedule/ui/pagina_agendamento.h"
#include "slimming/ui/pagina_reduzir.h"
#include "support/janela_teste.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using dialogos::Pedido;
using dialogos::Resposta;
using testsupport::write_file;

namespace {
// Writes a backup entry into the journal at a chosen moment, with source and destination inside
// its JSON details. Call it after init() has set up the isolated folders and before the look-up
// that is meant to find the entry.
void journal_backup(const QDateTime &quando, const QString &origem, const QString &destino) {
    registrar_acao_recuperacao_em(quando, QString::fromLatin1(TIPO_BACKUP),
                                  "Active profile backup completed in " + destino,
                                  DetalhesBackup{origem, destino, 1, 1}.para_json());
}
// The page shows times to the whole second, so the milliseconds of t1 and t2 are dropped here
// before the texts are compared.
QString quando(const QDateTime &d) {
    return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

// Each test, and each data row, gets a fresh folder tree from init() and builds its own window
// over it. The journal entries are written before the window where a test needs them at start-up.
class TstAbaReduzir : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    // The profile, the older backup and the newer one. init() sets all three again for each row,
    // so a path must not be kept from one row to the next.
    QString perfil, b1, b2;
    // Fixed when the test object is built, so the journal entry and the expected label text come
    // from the same instant. t1 goes with b1 and t2, the later one, with b2.
    const QDateTime t1 = QDateTime::currentDateTime().addDays(-3);
    const QDateTime t2 = QDateTime::currentDateTime().addDays(-1);

private Q_SLOTS:
    // Qt Test runs this before each data row as well as before each plain test. Replacing the
    // pointer also deletes the previous temporary tree.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        // Must come before anything writes the journal or builds a window, or the test would work
        // on the user's own data.
        testsupport::isolar_cofre_e_appdata(tmp->path());
        perfil = tmp->filePath("Profiles/main.default");
        b1 = tmp->filePath("Backups/older");
        b2 = tmp->filePath("Backups/newer");
        for (const QString &p : {perfil + "/Mail/Local Folders", b1, b2})
            QDir().mkpath(p);
        // An empty process table, so a Thunderbird that happens to run on the developer's machine
        // cannot bring up the "Close Thunderbird first" question.
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{});
    }
    // Removes the process table override, which is global to the program. Qt Test calls this after
    // a failed test too.
    void cleanup() { platform::set_process_table_para_testes(std::nullopt); }

    // The rows name backups as "b1" and "b2" and not by path: Qt Test calls the data function
    // before init(), when this row's folders do not exist yet. The test body turns the names into
    // paths.
    void busca_no_diario_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("destino"); // empty: nothing found
        QTest::newRow("newest wins") << "newest"
                                     << "b2";
        QTest::newRow("newest deleted: the older one") << "newer-gone"
                                                       << "b1";
        QTest::newRow("origin with a trailing slash, blanks and quotes") << "spelling"
                                                                         << "b2";
        QTest::newRow("origin through a link") << "link"
                                               << "b2";
        QTest::newRow("another letter case is another folder on Linux") << "case"
                                                                        << "";
        QTest::newRow("entry dated after today not read") << "future"
                                                          << "b1";
        QTest::newRow("another profile") << "other"
                                         << "";
    }
    void busca_no_diario() {
        QFETCH(QString, caso);
        QFETCH(QString, destino);
        QString origem = perfil;
        // Gives a source such as `  "/tmp/x/Profiles/main.default/" `. The look-up is later asked
        // with the plain path, so it is the text from the journal that has to be cleaned before
        // the two are compared.
        if (caso == "spelling")
            origem = "  \"" + perfil + "/\" ";
        else if (caso == "link") {
            // The journal names the link while the look-up is given the real folder. They match
            // only if links are resolved.
            QVERIFY(QFile::link(perfil, tmp->filePath("perfil-link")));
            origem = tmp->filePath("perfil-link");
        } else if (caso == "case")
            origem = perfil.toUpper();
        else if (caso == "other")
            origem = tmp->filePath("Profiles/other");
        // In the "case" and "other" rows both entries carry the altered source. No entry for the
        // real profile is left, so the older backup cannot be returned in place of "nothing
        // found".
        journal_backup(t1, caso == "future" || caso == "newer-gone" ? perfil : origem, b1);
        // In the "future" row this entry is dated two days ahead. A look-up that simply took the
        // latest date would return b2, while the row expects b1.
        journal_backup(caso == "future" ? QDateTime::currentDateTime().addDays(2) : t2, origem, b2);
        // The entry stays in the journal but its folder is gone, so the look-up has to pass over
        // it and go on to b1.
        if (caso == "newer-gone")
            QDir(b2).removeRecursively();
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // Asks the look-up directly, without going through the fields. The result is empty or a
        // pair of backup folder and formatted date.
        const auto r = w.pagina_reduzir()->buscar_ultimo_backup_para_perfil(perfil);
        if (destino.isEmpty()) {
            QVERIFY(!r);
            QCOMPARE(w.pagina_reduzir()->txt_reduzir_backup()->text(), QString());
            return;
        }
        QVERIFY(r);
        QCOMPARE(r->first, destino == "b1" ? b1 : b2);
        QCOMPARE(r->second, quando(destino == "b1" ? t1 : t2));
    }

    // One window taken through a chain of states, each step starting from the fields the previous
    // one left: start-up, automatic suggestion, typed path, page change, new suggestion, folder
    // dialog, and an entry without a date. Moving a step changes what the later ones check.
    void sugestao_e_escolha_manual() {
        journal_backup(t2, perfil, b2);
        // An entry without "quando" for another profile, as a hand-edited journal may hold.
        const QString p2 = tmp->filePath("p2");
        QDir().mkpath(p2);
        nlohmann::ordered_json linha = {{"tipo", "backup"}, {"resumo", "x"}};
        linha["detalhes"] = DetalhesBackup{p2, b1, 1, 1}.para_json();
        // The journal keeps one file per day, with one JSON object on each line. Append creates
        // today's file if there is none, but not its folder, so vault/_registro must already exist
        // here.
        QFile dia(tmp->filePath("vault/_registro/") + QDate::currentDate().toString("dd-MM-yyyy") + ".jsonl");
        QVERIFY(dia.open(QIODevice::Append));
        dia.write(QByteArray::fromStdString(linha.dump()) + "\n");
        // Closing flushes the line to disk, so that the window built next can read it.
        dia.close();
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // Nothing in the active field at start: cleared, red warning.
        QCOMPARE(w.pagina_reduzir()->txt_reduzir_ativo()->text(), QString());
        QVERIFY(
            w.pagina_reduzir()->lbl_reduzir_status_backup()->text().startsWith("⚠️ I didn't find, in the history"));
        w.pagina_reduzir()->txt_reduzir_ativo()->setText(perfil);
        // setText() does not emit editingFinished, which in real use comes from Return or from
        // leaving the field. The signal is sent by hand to start the look-up.
        Q_EMIT w.pagina_reduzir()->txt_reduzir_ativo()->editingFinished();
        QCOMPARE(w.pagina_reduzir()->txt_reduzir_backup()->text(), b2);
        QCOMPARE(w.pagina_reduzir()->lbl_reduzir_status_backup()->text(),
                 "✅ Most recent backup found automatically in the history (made on " + quando(t2) + ").");
        // A typed backup survives the page change, not an edit of the active field.
        w.pagina_reduzir()->txt_reduzir_backup()->setText(b1);
        // setText() does not emit textEdited either. Without this signal the page could not tell
        // b1 from a path that it filled in itself.
        Q_EMIT w.pagina_reduzir()->txt_reduzir_backup()->textEdited(b1);
        // Goes to another tab first, because QTabWidget reports a change only when the index
        // really differs.
        w.tabs()->setCurrentIndex(0);
        w.tabs()->setCurrentIndex(w.indice_aba_reduzir());
        QCOMPARE(w.pagina_reduzir()->txt_reduzir_backup()->text(), b1);
        // The text of the active field is the same as before, yet finishing an edit there runs the
        // look-up again and replaces the typed b1 with b2.
        Q_EMIT w.pagina_reduzir()->txt_reduzir_ativo()->editingFinished();
        QCOMPARE(w.pagina_reduzir()->txt_reduzir_backup()->text(), b2);
        // "Select Backup..." clears the label; Cancel changes nothing.
        {
            dialogos::RoteiroDialogos roteiro;
            // The answers are used in order: the first browse call picks b1, the second is
            // cancelled. The field still holding b1 afterwards covers both.
            roteiro.responder(Resposta::pasta(b1));
            roteiro.responder(Resposta::esc());
            w.pagina_reduzir()->browse_reduzir_backup();
            w.pagina_reduzir()->browse_reduzir_backup();
            QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Select the Matching Backup Folder"));
        }
        QCOMPARE(w.pagina_reduzir()->txt_reduzir_backup()->text(), b1);
        QCOMPARE(w.pagina_reduzir()->lbl_reduzir_status_backup()->text(), QString());
        // The entry without "quando": nothing between the brackets.
        w.pagina_reduzir()->txt_reduzir_ativo()->setText(p2);
        // The entry without a date is still found and its folder filled in. The label keeps its
        // sentence, with an empty text where the date would stand.
        Q_EMIT w.pagina_reduzir()->txt_reduzir_ativo()->editingFinished();
        QCOMPARE(w.pagina_reduzir()->txt_reduzir_backup()->text(), b1);
        QCOMPARE(w.pagina_reduzir()->lbl_reduzir_status_backup()->text(),
                 QStringLiteral("✅ Most recent backup found automatically in the history (made on )."));
    }

    // "titulos" is the whole expected sequence of dialogs, with "chooser" standing for the folder
    // chooser, which is replaced and so has no title. As above, paths are given by short names
    // because init() has not run yet.
    void inicio_data() {
        QTest::addColumn<QString>("ativo");
        QTest::addColumn<QString>("backup");
        QTest::addColumn<QStringList>("respostas");
        QTest::addColumn<QStringList>("titulos");
        QTest::newRow("active empty") << ""
                                      << "b2" << QStringList{} << QStringList{"Invalid active profile"};
        QTest::newRow("backup missing") << "perfil"
                                        << "nope" << QStringList{} << QStringList{"Invalid backup"};
        // The two texts differ by the final slash alone, so a plain string comparison would let
        // the profile through as its own backup.
        QTest::newRow("same paths") << "perfil"
                                    << "perfil/" << QStringList{} << QStringList{"Same paths"};
        // b1 exists on disk but the journal names just b2 for this profile. That is enough to ask,
        // not to refuse: Yes goes on to the chooser.
        QTest::newRow("not confirmed, No")
            << "perfil"
            << "b1" << QStringList{"No"} << QStringList{"Backup not confirmed by the history"};
        QTest::newRow("not confirmed, Yes: the wizard")
            << "perfil"
            << "b1" << QStringList{"Yes"} << QStringList{"Backup not confirmed by the history", "chooser"};
        QTest::newRow("confirmed: straight to the wizard") << "perfil"
                                                           << "b2" << QStringList{} << QStringList{"chooser"};
    }
    void inicio() {
        QFETCH(QString, ativo);
        QFETCH(QString, backup);
        QFETCH(QStringList, respostas);
        QFETCH(QStringList, titulos);
        journal_backup(t2, perfil, b2);
        // Turns the short names of the table into this row's paths. An unknown name becomes a path
        // under the temporary folder, so "nope" is a folder that does not exist.
        const auto caminho = [&](const QString &c) {
            return c == "perfil"    ? perfil
                   : c == "perfil/" ? perfil + "/"
                   : c == "b1"      ? b1
                   : c == "b2"      ? b2
                   : c.isEmpty()    ? QString()
                                    : tmp->filePath(c);
        };
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QStringList vistos;
        // Stands in for the folder chooser. Returning no value is a cancel, which ends the wizard
        // before any mail is read or changed. It adds to the same list as the dialog script, so
        // the order between the two is checked as well.
        w.tab_organizacao()->_escolher_pastas_emagrecimento = [&](const QString &p) -> std::optional<QStringList> {
            vistos << "chooser";
            // QCOMPARE leaves the enclosing function with a bare `return;` when it fails, which
            // does not compile in a lambda that returns a value. The inner lambda gives it a void
            // function to leave.
            [&] { QCOMPARE(p, perfil); }();
            return std::nullopt;
        };
        w.pagina_reduzir()->txt_reduzir_ativo()->setText(caminho(ativo));
        w.pagina_reduzir()->txt_reduzir_backup()->setText(caminho(backup));
        dialogos::RoteiroDialogos roteiro;
        roteiro.ao_pedir = [&](const Pedido &p) {
            vistos << p.titulo;
            return respostas.isEmpty() ? Resposta::esc() : Resposta::botao(respostas.takeFirst());
        };
        w.pagina_reduzir()->iniciar_reducao_perfil_manual();
        QCOMPARE(vistos, titulos);
        QCOMPARE(w.pagina_reduzir()->txt_reduzir_ativo()->text(), caminho(ativo));
    }

    // While mail is being changed elsewhere in the window the page starts nothing.
    void ocupado_recusa() {
        // The pair is valid and confirmed by the journal, so the start checks would lead straight
        // to the chooser. The busy guard is then the one thing that can stop it.
        journal_backup(t2, perfil, b2);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        bool chamado = false;
        w.tab_organizacao()->_escolher_pastas_emagrecimento = [&](const QString &) -> std::optional<QStringList> {
            chamado = true;
            return std::nullopt;
        };
        w.pagina_reduzir()->txt_reduzir_ativo()->setText(perfil);
        w.pagina_reduzir()->txt_reduzir_backup()->setText(b2);
        dialogos::RoteiroDialogos roteiro;
        {
            // The guard marks the mail store as busy for as long as it lives, so the call has to
            // be made inside this block.
            const mailstore::GuardaArmazemOcupado ocupado(QStringLiteral("the organiser is moving mail"));
            w.pagina_reduzir()->iniciar_reducao_perfil_manual();
        }
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Please wait"));
        QVERIFY(!chamado);
    }

    // The offer after a large backup starts the wizard on the copied profile and its copy.
    void oferta_apos_backup_grande() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QString visto;
        w.tab_organizacao()->_escolher_pastas_emagrecimento = [&](const QString &p) -> std::optional<QStringList> {
            visto = p;
            return std::nullopt;
        };
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(Resposta::botao(" I want to lighten my profile now "));
        // 11 GiB, or 11,811,160,064 bytes. The LL suffix makes the product 64-bit; as int it would
        // overflow.
        w.copia_na_janela()->_oferecer_emagrecimento(perfil, b2, 11LL * 1024 * 1024 * 1024);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("This backup is big!"));
        QCOMPARE(visto, perfil);
    }

    // While the run holds the busy flag the scheduled hand-off is refused.
    void agendado_recusado_durante_a_corrida() {
        journal_backup(t2, perfil, b2);
        // One message from 2018, older than the period to keep, and the same bytes on both sides.
        // The run may therefore delete it and the Inbox ends at 0 bytes.
        const QByteArray inbox = testsupport::MessageBuilder(1).date("Mon, 1 Jan 2018 10:00:00 -0000").build();
        write_file(perfil + "/Mail/Local Folders/Inbox", inbox);
        write_file(b2 + "/Mail/Local Folders/Inbox", inbox);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        AbaOrganizacao &aba = *w.tab_organizacao();
        aba._escolher_pastas_emagrecimento = [&](const QString &) -> std::optional<QStringList> {
            // The set of folders to empty is handed over apart from the returned list. Left empty,
            // it makes the Inbox go through the date-based cleanup.
            aba.definir_esvaziar_escolhidas(QSet<QString>());
            return QStringList{perfil + "/Mail/Local Folders/Inbox"};
        };
        bool recusado = false, ocupado = false;
        QString motivo;
        dialogos::RoteiroDialogos roteiro;
        // The titles that need a particular button are handled by name. The keep-period dialog is
        // accepted as it stands, and anything else, the summary included, gets Esc.
        roteiro.ao_pedir = [&](const Pedido &p) -> Resposta {
            if (p.titulo == "Automatic check OK")
                return Resposta::botao(" I've checked the Backup. Go ahead with the cleanup! ");
            if (p.tipo == dialogos::Tipo::Dialogo)
                return Resposta::aceitar();
            if (p.titulo == "Confirm cleaning the active profile?") {
                // A zero timer fires when the event loop next turns, which is after Yes has been
                // returned and the run has begun. Calling the hand-off directly here would try it
                // too early. The results go into variables and are checked once the run is over.
                QTimer::singleShot(0, &w, [&] {
                    ocupado = mailstore::armazem_ocupado();
                    recusado = !w.pagina_agendamento()->iniciar_backup_agendado_em_primeiro_plano(&motivo);
                });
                return Resposta::botao("Yes");
            }
            return Resposta::esc();
        };
        w.pagina_reduzir()->txt_reduzir_ativo()->setText(perfil);
        w.pagina_reduzir()->txt_reduzir_backup()->setText(b2);
        // Returns after the run and its summary, so the checks below see the busy flag released
        // and the file already rewritten.
        w.pagina_reduzir()->iniciar_reducao_perfil_manual();
        QVERIFY(ocupado);
        QVERIFY(recusado);
        QVERIFY2(motivo.contains("slimming"), qPrintable(motivo));
        QVERIFY(!mailstore::armazem_ocupado());
        QCOMPARE(QFileInfo(perfil + "/Mail/Local Folders/Inbox").size(), 0);
    }
};

// Builds a QApplication, which the widgets need, and runs the private slots. The .moc file is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TstAbaReduzir)
#include "tst_aba_reduzir.moc"
