// The guided slimming through scripted dialogs: every way out before the run
// changes nothing; a run changes only what the backup holds, is journalled and
// ends with its summary.
#include "base/ui/dialogos.h"
#include "cleanup/data_backup.h"
#include "mailstore/armazem_ocupado.h"
#include "mailstore/journal.h"
#include "organiser/ui/aba_organizacao.h"
#include "platform/file_ops.h"
#include "platform/process_table.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using dialogos::Pedido;
using dialogos::Resposta;
using testsupport::join_mbox;
using testsupport::MessageBuilder;
using testsupport::read_file;
using testsupport::write_file;

namespace {

// The button's caption, with its blank at each end, as the scripted answers have to give it.
const QString OK_BACKUP = QStringLiteral(" I've checked the Backup. Go ahead with the cleanup! ");

// A message from 2018, older than any cut-off used here. Expected file contents are built by
// calling this again, so the same n has to give the same bytes.
QByteArray velha(int n) {
    return MessageBuilder(n).date("Mon, 1 Jan 2018 10:00:00 -0000").build();
}
// A message dated now, which the cleanup must keep. The date holds the second of the call, so two
// calls with the same n can differ; corrida_completa builds one and uses it on both sides.
QByteArray nova(int n) {
    return MessageBuilder(n).date(QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toLatin1()).build();
}

// Replaces the whole fake process table. It can also be called from a dialog answer, to make
// Thunderbird appear in the middle of the wizard.
void tabela_processos(QStringList nomes) {
    platform::TabelaProcessosFalsa t;
    for (const QString &n : nomes)
        t.processos.append({n, std::nullopt});
    platform::set_process_table_para_testes(t);
}

// The slimming entry of the journal for this backup folder (each test has its own), or an empty object.
nlohmann::ordered_json ultimo_emagrecimento(const QString &backup) {
    // Reads up to tomorrow, so an entry written around midnight is still within the range.
    const QList<EntradaRegistroAcoes> l = carregar_registro_acoes(QDate(2000, 1, 1), QDate::currentDate().addDays(1));
    for (const EntradaRegistroAcoes &e : l)
        if (e.tipo() == TIPO_EMAGRECIMENTO_PERFIL && texto_json(e.detalhes()["backup"]) == backup)
            return e.dados;
    return nlohmann::ordered_json::object();
}
// Counts the slimming entries for all backup folders, not just this test's own. The tests
// therefore compare the number before and after instead of expecting a fixed one.
int entradas_emagrecimento() {
    int n = 0;
    for (const EntradaRegistroAcoes &e : carregar_registro_acoes(QDate(2000, 1, 1), QDate::currentDate().addDays(1)))
        n += e.tipo() == TIPO_EMAGRECIMENTO_PERFIL;
    return n;
}

} // namespace

// The tests lay out mail on both sides with par(), run the whole wizard with rodar(), then check
// three things: the dialogs recorded in titulos and textos, the files on disk, and the journal.
class TstFluxoEmagrecimento : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    // Roots of the profile and of its backup. The "no-date" case points `backup` at the renamed
    // folder, and init() sets both again for the next test.
    QString ativo, backup;
    QStringList titulos; // "title" of each request, in order
    // The text of each request, at the same index as its title, so textos[3] belongs to
    // titulos[3].
    QStringList textos;

    QString a(const QString &rel) const { return ativo + "/Mail/Local Folders/" + rel; }
    QString b(const QString &rel) const { return backup + "/Mail/Local Folders/" + rel; }
    // Writes the same relative file on both sides, the profile's contents first. Equal bytes make
    // an identical copy; different bytes make a backup that lacks something.
    void par(const QString &rel, const QByteArray &perfil, const QByteArray &copia) {
        write_file(a(rel), perfil);
        write_file(b(rel), copia);
    }

    // Runs the wizard on `aba` with the chooser answering `ticados` (and `esvaziar`), answering
    // each request with the next of `respostas` (Esc when none is left), or with `especial` first.
    void rodar(AbaOrganizacao &aba, const QStringList &ticados, const QStringList &esvaziar, QList<Resposta> respostas,
               std::function<std::optional<Resposta>(const Pedido &)> especial = {}) {
        titulos.clear();
        textos.clear();
        // This lambda refers to the arguments of rodar() and stays installed on `aba` afterwards,
        // so the wizard must not be started on that tab again except through rodar().
        aba._escolher_pastas_emagrecimento = [&](const QString &) -> std::optional<QStringList> {
            titulos << "chooser";
            // The chooser has no text. An empty one is added to keep the two lists in step.
            textos << QString();
            // An empty list of ticked folders stands for Cancel in the chooser.
            if (ticados.isEmpty())
                return std::nullopt;
            // The folders to empty are set before returning, since the wizard gets the ticked
            // folders from the return value and this second choice from the tab.
            aba.definir_esvaziar_escolhidas(QSet<QString>(esvaziar.begin(), esvaziar.end()));
            return ticados;
        };
        dialogos::RoteiroDialogos roteiro;
        roteiro.ao_pedir = [&](const Pedido &p) -> Resposta {
            titulos << p.titulo;
            textos << p.texto;
            // When `especial` returns no value the request goes on to the ordinary list. When it
            // does answer, nothing is taken from `respostas`, so that list must leave those
            // requests out.
            if (especial)
                if (const std::optional<Resposta> r = especial(p))
                    return *r;
            return respostas.isEmpty() ? Resposta::esc() : respostas.takeFirst();
        };
        // Returns once the wizard has ended, including the run and its summary, so callers can
        // check files and journal straight away.
        aba.iniciar_fluxo_emagrecer_perfil(ativo, backup);
        // Reports errors noted by the dialog script itself. A failure here marks the test as
        // failed but leaves just rodar(), so the caller's own checks still run.
        QVERIFY2(roteiro.erros.isEmpty(), qPrintable(roteiro.erros.join("; ")));
    }

private Q_SLOTS:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        ativo = tmp->filePath("profile");
        backup = tmp->filePath("backup");
        QDir().mkpath(ativo + "/Mail/Local Folders");
        QDir().mkpath(backup + "/Mail/Local Folders");
        tabela_processos({});
        // The backup made 10 days ago, as the journal records it.
        registrar_acao_recuperacao_em(QDateTime::currentDateTime().addDays(-10), QString::fromLatin1(TIPO_BACKUP),
                                      "Active profile backup completed in " + backup,
                                      DetalhesBackup{ativo, backup, 1, 1}.para_json());
    }
    // These three overrides are global. A read failure or a fake date left in place would carry
    // over into the next test.
    void cleanup() {
        platform::set_process_table_para_testes(std::nullopt);
        platform::set_injecao_falhas_para_testes(std::nullopt);
        cleanup::set_hora_nascimento_para_testes({});
    }

    // Every end before the run: what the user sees, and nothing changed, nothing journalled.
    void saidas_sem_mudanca_data() {
        // Each row lists every dialog expected, in order, so a question too many fails as surely
        // as one missing.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QStringList>("esperado");
        QTest::newRow("Thunderbird open, No") << "tb-no" << QStringList{"Close Thunderbird first"};
        // Two Yes answers with the process still running bring "Still open" twice, and the No to
        // the second one ends the wizard.
        QTest::newRow("still open, then No")
            << "tb-still" << QStringList{"Close Thunderbird first", "Still open", "Still open"};
        QTest::newRow("chooser cancelled") << "chooser" << QStringList{"chooser"};
        QTest::newRow("rejected folder, No")
            << "rejected" << QStringList{"chooser", "Backup not identical in some folders"};
        QTest::newRow("only empty folders") << "empty" << QStringList{"chooser", "Nothing to do"};
        QTest::newRow("count difference refused")
            << "difference" << QStringList{"chooser", "Difference between the current profile and the Backup"};
        QTest::newRow("backup check cancelled") << "check-cancel" << QStringList{"chooser", "Automatic check OK"};
        QTest::newRow("keep period cancelled")
            << "period"
            << QStringList{"chooser", "Automatic check OK",
                           "We'll keep some emails in the current profile to make it easy to reach the "
                           "most recent ones."};
        QTest::newRow("nothing old")
            << "nothing"
            << QStringList{"chooser", "Automatic check OK",
                           "We'll keep some emails in the current profile to make it easy to reach the "
                           "most recent ones.",
                           "Nothing to delete"};
        QTest::newRow("confirmation No")
            << "confirm-no"
            << QStringList{"chooser", "Automatic check OK",
                           "We'll keep some emails in the current profile to make it easy to reach "
                           "the most recent ones.",
                           "Confirm cleaning the active profile?"};
        QTest::newRow("unreadable folder") << "unreadable" << QStringList{"chooser", "Slimming stopped"};
        QTest::newRow("backup is the profile") << "same" << QStringList{"Invalid backup"};
        QTest::newRow("no backup date") << "no-date" << QStringList{"chooser", "Couldn't determine the Backup date"};
    }
    void saidas_sem_mudanca() {
        QFETCH(QString, caso);
        QFETCH(QStringList, esperado);
        // The default for the cases below: two old messages and a recent one, the same on both
        // sides. Left alone it would go all the way to the confirmation, so each case adds the one
        // thing that stops it.
        const QByteArray inbox = join_mbox({velha(1), velha(2), nova(3)});
        par("Inbox", inbox, inbox);
        // One message on each side, but not the same one. The counts agree, so only a comparison
        // of the contents can reject this folder.
        par("Trash", join_mbox({velha(4)}), join_mbox({velha(5)}));
        write_file(a("Empty"), "");
        write_file(b("Empty"), "");
        QStringList ticados{a("Inbox")};
        QStringList esvaziar;
        QList<Resposta> respostas;
        std::function<std::optional<Resposta>(const Pedido &)> especial;
        int checagens_tb = 0;
        if (caso == "tb-no") {
            tabela_processos({"thunderbird"});
        } else if (caso == "tb-still") {
            tabela_processos({"thunderbird-bin"});
            respostas = {Resposta::botao("Yes"), Resposta::botao("Yes"), Resposta::botao("No")};
        } else if (caso == "chooser") {
            ticados.clear();
        } else if (caso == "rejected") {
            // Trash is marked to be emptied entirely, which requires an identical copy. No answer
            // is scripted, so the question gets Esc, which ends the wizard like No.
            ticados = {a("Inbox"), a("Trash")};
            esvaziar = {a("Trash")};
        } else if (caso == "empty") {
            ticados = esvaziar = {a("Empty")};
        } else if (caso == "difference") {
            // The backup now holds 1 message against 3 in the profile, which brings up the
            // question about the difference. The Esc given by default refuses it.
            write_file(b("Inbox"), join_mbox({velha(1)}));
        } else if (caso == "check-cancel") {
            respostas = {Resposta::botao(" CANCEL (delete nothing) ")};
        } else if (caso == "period") {
            respostas = {Resposta::botao(OK_BACKUP), Resposta::rejeitar()};
        } else if (caso == "nothing") {
            // Leaves a single message dated now, so the preview finds nothing older than the 7
            // days to keep.
            par("Inbox", nova(3), nova(3));
            respostas = {Resposta::botao(OK_BACKUP), Resposta::aceitar()};
        } else if (caso == "confirm-no") {
            respostas = {Resposta::botao(OK_BACKUP), Resposta::aceitar(), Resposta::botao("No")};
        } else if (caso == "unreadable") {
            platform::InjecaoFalhas inj;
            const QString alvo = a("Inbox");
            // A result of -1 makes reads of this one file fail, while others get the length they
            // asked for. `alvo` is captured by value because the hook stays installed until
            // cleanup(), long after this block has ended.
            inj.limitar_leitura = [alvo](const QString &c, qint64, qint64 n) { return c == alvo ? -1 : n; };
            platform::set_injecao_falhas_para_testes(inj);
        } else if (caso == "no-date") {
            // No birth time on its file system, and no journal entry names the folder it now is.
            cleanup::set_hora_nascimento_para_testes([](const QString &) { return QDateTime(); });
            // The journal entry still names the old folder. With the birth time also blocked,
            // neither source can give a date for the new name.
            const QString movido = backup + "-moved";
            QVERIFY(QDir().rename(backup, movido));
            // The member has to follow the rename, because b() and rodar() build their paths from
            // it.
            backup = movido;
            // Should the wizard go on without a date, its next question ends it.
            especial = [](const Pedido &p) -> std::optional<Resposta> {
                if (p.titulo == QStringLiteral("Automatic check OK"))
                    return Resposta::botao(" CANCEL (delete nothing) ");
                return std::nullopt;
            };
        } else if (caso == "same") {
            // The real backup is removed and a link to the profile takes its name. The two paths
            // still differ as text, so the wizard has to resolve them to see that they are one
            // folder.
            QDir(backup).removeRecursively();
            QVERIFY(QFile::link(ativo, backup));
        }
        (void)checagens_tb;
        // Read after the case is set up, since the "nothing" case rewrites the Inbox.
        const QByteArray inbox_antes = read_file(a("Inbox"));
        const int entradas = entradas_emagrecimento();
        AbaOrganizacao aba;
        rodar(aba, ticados, esvaziar, respostas, especial);
        QCOMPARE(titulos, esperado);
        // Checked for all rows, together with Trash, the journal count and the active flag:
        // whichever way out was taken, the mail and the journal must be as they were.
        QCOMPARE(read_file(a("Inbox")), inbox_antes);
        QCOMPARE(read_file(a("Trash")), join_mbox({velha(4)}));
        QCOMPARE(entradas_emagrecimento(), entradas);
        QVERIFY(!aba._limpeza_ativa());
        if (caso == "nothing")
            QCOMPARE(textos.last(), QStringLiteral("I didn't find any email older than \"Keep last 7 days\" in the "
                                                   "selected folders of the active profile. Nothing was changed."));
        if (caso == "unreadable")
            QVERIFY2(textos.last().contains(QDir::toNativeSeparators(a("Inbox"))), qPrintable(textos.last()));
        if (caso == "rejected")
            QVERIFY(textos.last().contains("• " + QDir::toNativeSeparators("Mail/Local Folders/Trash")));
        if (caso == "no-date")
            QVERIFY2(textos.last().contains("Nothing was deleted."), qPrintable(textos.last()));
    }

    // A run: the time-based folder keeps its recent mail and what the backup lacks,
    // the folder marked to empty is emptied, the journal and the summary say so.
    void corrida_completa() {
        // Both sides get this one message. The profile then holds 1, 9 and the recent one, the
        // backup 1, 7 and the recent one: 3 against 3. The count check passes although the
        // contents differ, and it is left to the run to notice message 9.
        const QByteArray recente = nova(3);
        // Message 9 reached the profile after the backup under an old date.
        par("Inbox", join_mbox({velha(1), velha(9), recente}), join_mbox({velha(1), velha(7), recente}));
        par("Trash", join_mbox({velha(4)}), join_mbox({velha(4)}));
        AbaOrganizacao aba;
        rodar(aba, {a("Inbox"), a("Trash")}, {a("Trash")},
              {Resposta::botao(OK_BACKUP), Resposta::aceitar(), Resposta::botao("Yes"), Resposta::botao("OK")});
        QCOMPARE(titulos, (QStringList{"chooser", "Automatic check OK",
                                       "We'll keep some emails in the current profile to make it easy to reach the "
                                       "most recent ones.",
                                       "Confirm cleaning the active profile?", "Cleanup complete"}));
        // The 3 are the Inbox messages. Trash is to be emptied, so it is left out of this count
        // and reported by the sentence checked next.
        QVERIFY(textos[1].contains("(3 email(s) \nin the selected folders, on both sides)"));
        QVERIFY(textos[1].endsWith("In addition, 1 folder(s) checked to empty entirely have an identical copy in the "
                                   "Backup (every byte compared)."));
        // The preview goes by date and counts messages 1 and 9. The run deletes just 1, because 9
        // has no identical copy in the backup. Hence 2 announced here, but 1 deleted and 1 kept in
        // the summary.
        QVERIFY(textos[3].startsWith("This will delete 2 email(s) (~"));
        QVERIFY(textos[3].contains("I will EMPTY ENTIRELY 1 folder(s) (~"));
        QVERIFY(textos[3].contains("• " + QDir::toNativeSeparators("Mail/Local Folders/Trash") + " ("));
        // Message 7, found in the backup alone, is not brought back: the run removes mail from the
        // profile and adds none.
        QCOMPARE(read_file(a("Inbox")), join_mbox({velha(9), recente}));
        QCOMPARE(QFileInfo(a("Trash")).size(), 0);
        QVERIFY(textos[4].startsWith("✅ Active profile slimmed down successfully!\n\n• Emails deleted: 1\n"));
        QVERIFY(textos[4].contains("• Folders emptied entirely: 1 (~"));
        QVERIFY(textos[4].contains("• Old emails kept because the Backup has no identical copy of them: 1\n"));
        const nlohmann::ordered_json j = ultimo_emagrecimento(backup);
        QCOMPARE(QString::fromStdString(j["resumo"].get<std::string>()),
                 QStringLiteral("Cleaned 1 old email(s) from the active profile"));
        // Compares the whole JSON text, so the order of the keys counts too. "apagadas" is 1
        // because the message lost with Trash is covered by "pastas_esvaziadas" instead.
        QCOMPARE(QString::fromStdString(j["detalhes"].dump()),
                 "{\"apagadas\":1,\"arquivos_removidos\":0,\"falhas\":0,\"opcao\":\"Keep last 7 days\",\"backup\":\"" +
                     backup + "\",\"pastas_esvaziadas\":1,\"divergencia_aceita\":false}");
        QVERIFY(!mailstore::armazem_ocupado());
    }

    // Only folders to empty: no keep-period question, "empty entirely" in the journal.
    void so_esvaziar() {
        // With Trash as the one ticked folder no message is judged by date. Two answers are
        // enough, since the keep-period dialog does not come up, and the summary gets Esc.
        par("Trash", join_mbox({velha(4)}), join_mbox({velha(4)}));
        AbaOrganizacao aba;
        rodar(aba, {a("Trash")}, {a("Trash")}, {Resposta::botao(OK_BACKUP), Resposta::botao("Yes")});
        // The check box has another title here than in corrida_completa, because no message counts
        // were compared.
        QCOMPARE(titulos,
                 (QStringList{"chooser", "Backup check", "Confirm cleaning the active profile?", "Cleanup complete"}));
        QVERIFY(textos[1].startsWith("The 1 folder(s) you chose to empty have an identical copy in the Backup (every "
                                     "byte of both files was compared)."));
        // "In addition" introduces the folders to empty after a paragraph about the others. Here
        // there are no others, so the text starts with those folders.
        QVERIFY(!textos[1].contains("In addition"));
        QVERIFY(textos[2].startsWith("I will EMPTY ENTIRELY 1 folder(s)"));
        QCOMPARE(QFileInfo(a("Trash")).size(), 0);
        QCOMPARE(QString::fromStdString(ultimo_emagrecimento(backup)["detalhes"]["opcao"].get<std::string>()),
                 QStringLiteral("empty entirely"));
    }

    // An accepted difference: the cut-off is bounded by the backup's date less one day,
    // and the warning paragraph names it.
    void diferenca_aceita() {
        // The profile has 2 messages and the backup 1, so the wizard asks about the difference
        // before going on.
        par("Inbox", join_mbox({velha(1), velha(2)}), join_mbox({velha(1)}));
        AbaOrganizacao aba;
        const QDateTime agora = aba._relogio_emagrecimento();
        // Freezes the wizard's clock at the moment just read from it, so the cut-off does not
        // shift between the questions and the run.
        aba._relogio_emagrecimento = [agora] { return agora; };
        rodar(aba, {a("Inbox")}, {},
              {Resposta::aceitar(), Resposta::botao(OK_BACKUP), Resposta::aceitar(), Resposta::botao("Yes")});
        QCOMPARE(titulos.mid(0, 3),
                 (QStringList{"chooser", "Difference between the current profile and the Backup", "Backup check"}));
        // The position is looked up and not assumed. indexOf() gives -1 for a missing title, and
        // the check below stops the test before that is used as an index.
        const int i = int(titulos.indexOf("Confirm cleaning the active profile?"));
        QVERIFY(i > 0);
        QVERIFY(textos[i].contains("⚠️ WARNING: the Backup count does not match"));
        // The journal's backup was 10 days ago: the cut-off is 11 days back at the latest.
        QVERIFY(textos[i].contains("The Backup was made on "));
        // Accepting the difference does not loosen the rule for single messages: message 1 has its
        // copy and goes, message 2 has none and stays.
        QCOMPARE(read_file(a("Inbox")), velha(2)); // the one the backup lacks stays
        QCOMPARE(ultimo_emagrecimento(backup)["detalhes"]["divergencia_aceita"].get<bool>(), true);
    }

    // Cancel pressed as soon as the run's dialog shows: journalled, "Cleanup canceled".
    void cancelar_a_corrida() {
        const QByteArray inbox = join_mbox({velha(1), velha(2), nova(3)});
        par("Inbox", inbox, inbox);
        AbaOrganizacao aba;
        const int entradas = entradas_emagrecimento();
        rodar(aba, {a("Inbox")}, {}, {Resposta::botao(OK_BACKUP), Resposta::aceitar()},
              [&](const Pedido &p) -> std::optional<Resposta> {
                  if (p.titulo != "Confirm cleaning the active profile?")
                      return std::nullopt;
                  // The progress dialog does not exist yet when Yes is given. The zero timer runs
                  // once the run's event loop turns, and the pointer is tested in case the dialog
                  // is not open.
                  QTimer::singleShot(0, &aba, [&aba] {
                      if (aba.limpeza_progresso())
                          aba.limpeza_progresso()->pedir_cancelamento();
                  });
                  return Resposta::botao("Yes");
              });
        QCOMPARE(titulos.last(), QStringLiteral("Cleanup canceled"));
        QVERIFY(textos.last().startsWith("⏹️ Cleanup CANCELED by you."));
        QCOMPARE(read_file(a("Inbox")), inbox);
        // Unlike a way out before the run, a canceled run adds one entry to the journal, even
        // though the Inbox kept all its bytes.
        QCOMPARE(entradas_emagrecimento(), entradas + 1);
    }

    // A boundary file that cannot be read by the time of the preview is named, never "nothing to delete".
    void previa_com_arquivo_ilegivel() {
        // One old and one recent message on each side, so the counts agree and the wizard passes
        // its backup check.
        par("Inbox", join_mbox({velha(1), nova(2)}), join_mbox({velha(1), nova(2)}));
        AbaOrganizacao aba;
        const QString alvo = a("Inbox");
        rodar(aba, {alvo}, {}, {Resposta::aceitar()}, [&](const Pedido &p) -> std::optional<Resposta> {
            if (p.titulo != "Automatic check OK")
                return std::nullopt;
            // The failure is switched on while the check box is being answered, after the files
            // have been compared. Set any earlier, it would stop the wizard as in the "unreadable"
            // case and never reach the preview.
            platform::InjecaoFalhas inj;
            inj.limitar_leitura = [alvo](const QString &c, qint64, qint64 n) { return c == alvo ? -1 : n; };
            platform::set_injecao_falhas_para_testes(inj);
            return Resposta::botao(OK_BACKUP);
        });
        QCOMPARE(titulos.last(), QStringLiteral("Some folders couldn't be read"));
        QVERIFY(textos.last().startsWith("These folders couldn't be read and will be left untouched:\n• " +
                                         QDir::toNativeSeparators(alvo) + ": couldn't be read -- "));
        QVERIFY(textos.last().endsWith("Nothing was changed."));
    }

    // Eleven folders to empty without an identical copy (one missing on the profile side,
    // never taken as empty): ten listed and "... and 1 more".
    void onze_rejeitadas() {
        QStringList ticados;
        for (int i = 1; i <= 10; ++i) {
            // Pads the number to two digits, giving Trash01 to Trash10.
            const QString rel = QStringLiteral("Trash%1").arg(i, 2, 10, QChar(u'0'));
            // Message i in the profile and i + 50 in the backup: one on each side, never the same,
            // so none of the ten has an identical copy.
            par(rel, velha(i), velha(i + 50));
            ticados << a(rel);
        }
        // Never written on either side. Being the eleventh, it falls past the ten names listed and
        // shows up as "1 more".
        ticados << a("Gone");
        AbaOrganizacao aba;
        // The same list is passed twice, so all the ticked folders are also marked to be emptied.
        rodar(aba, ticados, ticados, {Resposta::botao("No")});
        QCOMPARE(titulos, (QStringList{"chooser", "Backup not identical in some folders"}));
        QVERIFY(
            textos[1].contains("• " + QDir::toNativeSeparators("Mail/Local Folders/Trash10") + "\n... and 1 more\n\n"));
        QVERIFY(!textos[1].contains("Gone"));
        QVERIFY(textos[1].startsWith("These folders do NOT have an identical copy in the Backup"));
    }

    // Twelve boundary files short of space: eight listed and "... and 4 more"; after Yes
    // each is left intact, the summary counts 12 and lists 10, and does not claim success.
    void pouco_espaco_e_doze_falhas() {
        QStringList ticados;
        QList<QByteArray> originais;
        for (int i = 1; i <= 12; ++i) {
            const QString rel = QStringLiteral("Folder%1").arg(i, 2, 10, QChar(u'0'));
            // One old message to delete and one recent to keep, so the file has to be rewritten
            // and not just emptied. The original is kept in the list for the comparison at the
            // end.
            originais << join_mbox({velha(i), nova(100 + i)});
            par(rel, originais.last(), originais.last());
            ticados << a(rel);
        }
        platform::InjecaoFalhas inj;
        // Reports 1000 free bytes for any path, which the dialog shows as 0.00 MB against the
        // 256.00 MB it says each file needs.
        inj.espaco_livre = [](const QString &) { return qint64(1000); };
        platform::set_injecao_falhas_para_testes(inj);
        AbaOrganizacao aba;
        // The second-last Yes goes on in spite of the low space and the last one confirms the
        // cleanup. The run then meets the same shortage on each file.
        rodar(aba, ticados, {},
              {Resposta::botao(OK_BACKUP), Resposta::aceitar(), Resposta::botao("Yes"), Resposta::botao("Yes")});
        QCOMPARE(titulos,
                 (QStringList{"chooser", "Automatic check OK",
                              "We'll keep some emails in the current profile to make it easy to reach the "
                              "most recent ones.",
                              "Low free disk space", "Confirm cleaning the active profile?", "Cleanup complete"}));
        QVERIFY(textos[3].contains("• " + QDir::toNativeSeparators("Mail/Local Folders/Folder08") +
                                   " — needs ~256.00 MB, 0.00 MB free\n... and 4 more\n\n"));
        // Of the 12 files, 8 are named and 4 counted, so Folder08 is the last name and Folder09
        // must not appear.
        QVERIFY(!textos[3].contains("Folder09"));
        const QString &resumo = textos[5];
        QVERIFY(resumo.startsWith(
            "⚠️ Cleanup finished, but some files could not be processed.\n\n• Emails deleted: 0"));
        QVERIFY(resumo.contains("\n🛑 12 file(s) could not be processed (they remain intact, nothing was lost):\n"));
        // The heading counts all 12 failures but the list beneath stops at 10, so the reason
        // appears ten times.
        QCOMPARE(resumo.count("not enough free disk space"), 10);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(read_file(ticados[i]), originais[i]);
        // The journal holds the full number of failures, not the ten that the summary lists.
        QCOMPARE(ultimo_emagrecimento(backup)["detalhes"]["falhas"].get<int>(), 12);
    }

    // " Check again " opens the backup; Thunderbird then runs, so the questions come again before the run.
    void verificar_de_novo() {
        const QByteArray inbox = join_mbox({velha(1), nova(3)});
        par("Inbox", inbox, inbox);
        // Points to a program that does not exist, so " Check again " ends in "Couldn't open" and
        // no real Thunderbird is started. The variable stays set for the rest of the process.
        qputenv("TIVORE_THUNDERBIRD_EXE", tmp->filePath("no-such-thunderbird").toUtf8());
        AbaOrganizacao aba;
        rodar(
            aba, {a("Inbox")}, {},
            {Resposta::botao(" Check again "), Resposta::botao("OK"), Resposta::botao(OK_BACKUP), Resposta::aceitar()},
            [&](const Pedido &p) -> std::optional<Resposta> {
                // Thunderbird appears at the very moment of the final Yes. The wizard therefore
                // has to look at the processes once more before it touches a file; its question
                // finds no answer left, gets Esc, and the Inbox stays whole.
                if (p.titulo == "Confirm cleaning the active profile?") {
                    tabela_processos({"thunderbird"});
                    return Resposta::botao("Yes");
                }
                return std::nullopt;
            });
        // Index 0 is the chooser. After the failed opening the same check box comes back, so
        // looking at the backup again does not count as having approved it.
        QCOMPARE(titulos.mid(1, 3), (QStringList{"Automatic check OK", "Couldn't open", "Automatic check OK"}));
        QCOMPARE(titulos.last(), QStringLiteral("Close Thunderbird first"));
        QCOMPARE(read_file(a("Inbox")), inbox);
    }
};

QTEST_MAIN(TstFluxoEmagrecimento)
#include "tst_fluxo_emagrecimento.moc"
