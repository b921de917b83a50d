// The slimming executor on a profile and its backup: a message leaves only when
// the backup's file holds it byte for byte, and every failure leaves the file as it was.
#include "mailstore/mbox_rewrite.h"
#include "mailstore/naming.h"
#include "platform/file_ops.h"
#include "platform/process_table.h"
#include "slimming/datas_emagrecimento.h"
#include "slimming/executor_emagrecimento.h"
#include "support/message_builder.h"
#include "support/morte_simulada.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace slimming;
using testsupport::join_mbox;
using testsupport::MessageBuilder;
using testsupport::read_file;
using testsupport::write_file;

namespace {
// A fixed clock and a fixed cut-off keep the results independent of the day the tests run. Mail
// from velha, dated January 2018, falls before the cut-off, and mail from nova, dated 10 June
// 2024, falls after it.
const QDateTime AGORA = sem_fuso(QDate(2024, 6, 15), QTime(12, 0));
const QDateTime CORTE = sem_fuso(QDate(2024, 3, 3), QTime(12, 0));

// The number goes into the builder and the body, so different numbers give different bytes, while
// two calls with the same number give equal messages. The duplicate cases below rely on that.
QByteArray velha(int n) {
    return MessageBuilder(n).date("Mon, 1 Jan 2018 10:00:00 -0000").body("old " + QByteArray::number(n)).build();
}
QByteArray nova(int n) {
    return MessageBuilder(n).date("Mon, 10 Jun 2024 10:00:00 -0000").body("new " + QByteArray::number(n)).build();
}

// A profile and its backup inside one temporary directory, which goes away with the object.
// Members are initialised in the order they are declared, so dir has to stay above ativo and
// backup, whose initialisers call dir.filePath.
struct Par {
    QTemporaryDir dir;
    QString ativo = dir.filePath("profile");
    QString backup = dir.filePath("backup");
    // The same relative name in a() and b() gives the two counterparts of one mailbox, so a test
    // names a folder once and can reach both sides.
    QString a(const QString &rel) const { return ativo + "/Mail/Local Folders/" + rel; }
    QString b(const QString &rel) const { return backup + "/Mail/Local Folders/" + rel; }
    // The .msf index is written beside the profile's mailbox and not beside the copy. Whether it
    // is still there after a run tells the tests if the executor treated the mailbox as changed.
    void escrever(const QString &rel, const QByteArray &perfil, const QByteArray &copia) const {
        write_file(a(rel), perfil);
        write_file(a(rel) + ".msf", "index");
        write_file(b(rel), copia);
    }
    EstatisticasEmagrecimento rodar(const PlanoEmagrecimento &p, const AcompanhamentoExecucao &acomp = {}) const {
        return executar_emagrecimento(p, CORTE, AGORA, ativo, backup, acomp);
    }
    // A boundary item carries nothing but the profile's path. The backup's counterpart has to
    // follow from the two root folders that rodar passes along.
    PlanoEmagrecimento fronteira(const QString &rel) const {
        PlanoEmagrecimento p;
        p.processar_fronteira.append({a(rel)});
        return p;
    }
};

// No temporary file of the program beside the file, whatever its unique name.
bool sem_temporario(const QString &caminho) {
    // Hidden and system entries are listed too, since a leftover under a dot name or with special
    // attributes would otherwise go unnoticed. The prefix test limits the search to names derived
    // from this mailbox, and the name check then lets legitimate neighbours such as Inbox.msf
    // pass.
    const QFileInfo fi(caminho);
    for (const QString &e : fi.dir().entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (e.startsWith(fi.fileName() + u'.') && eh_nome_temporario_da_ferramenta(e))
            return false;
    return true;
}

// QVERIFY and QCOMPARE leave the test function with a plain return when they fail, so a reset at
// the end of the function could be skipped. The destructor runs on that path as well and keeps an
// injected failure from leaking into the next row or test.
struct SemInjecao {
    ~SemInjecao() { platform::set_injecao_falhas_para_testes(std::nullopt); }
};
} // namespace

// Qt Test runs the private slots one by one, with init and cleanup around each data row. A slot
// ending in _data fills the table that the slot of the same name reads with QFETCH.
class TstExecutorEmagrecimento : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The in-use probe asks the process table: this machine's processes must not decide.
    void init() { platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{}); }
    // Puts the real process table back after each row, including one that failed, because the
    // replacement made in init is global state.
    void cleanup() { platform::set_process_table_para_testes(std::nullopt); }

    void plano_vazio() {
        Par par;
        int etapas = 0;
        AcompanhamentoExecucao a;
        // The generic parameter pack accepts whatever arguments a step is announced with, so the
        // lambda just counts calls.
        a.etapa = [&](auto &&...) { ++etapas; };
        const EstatisticasEmagrecimento e = par.rodar({}, a);
        QCOMPARE(etapas, 0);
        QCOMPARE(e.apagadas + e.mantidas + e.arquivos_removidos + e.pastas_esvaziadas, 0);
        QVERIFY(e.falhas.isEmpty() && !e.cancelado && !e.erro);
    }

    // Two whole-folder items in one run: Trash matches its copy and is emptied, Junk differs in
    // one byte and must be left alone. It also shows that a refusal of one item does not undo or
    // block the other.
    void esvaziar_inteiro() {
        Par par;
        // One of the two messages is newer than the cut-off, yet the file is expected to end at
        // zero bytes: emptying a whole folder does not look at dates.
        const QByteArray trash = join_mbox({velha(1), nova(2)});
        par.escrever("Trash", trash, trash);
        // Same size, one byte changed far from any sample point.
        QByteArray outra = join_mbox({velha(3), velha(4), velha(5)});
        QByteArray mudada = outra;
        // The replacement depends on the byte already there, because writing a fixed 'x' over an
        // 'x' would leave the copies identical and the test without a difference to find.
        mudada[mudada.size() / 3] = mudada[mudada.size() / 3] == 'x' ? 'y' : 'x';
        par.escrever("Junk", outra, mudada);
        PlanoEmagrecimento p;
        // The last field of an item is the size in bytes. Both sizes match the files, Junk's
        // included, so a comparison of sizes alone would not catch the changed copy.
        p.esvaziar_inteiro = {{par.a("Trash"), par.b("Trash"), trash.size()},
                              {par.a("Junk"), par.b("Junk"), outra.size()}};
        QStringList detalhes;
        AcompanhamentoExecucao a;
        a.etapa = [&](const QString &, const QString &d, auto, auto) { detalhes << d; };
        const EstatisticasEmagrecimento e = par.rodar(p, a);
        QCOMPARE(QFileInfo(par.a("Trash")).size(), 0);
        QVERIFY(QFileInfo::exists(par.a("Trash")));
        // The file remains, with no content, but its index goes, since it described messages that
        // are no longer there. Junk below keeps both its bytes and its index.
        QVERIFY(!QFileInfo::exists(par.a("Trash.msf")));
        QCOMPARE(read_file(par.a("Junk")), outra);
        QVERIFY(QFileInfo::exists(par.a("Junk.msf")));
        QCOMPARE(e.pastas_esvaziadas, 1);
        // Just Trash counts as freed space. Its two messages are not added to apagadas, because a
        // folder emptied whole is counted in pastas_esvaziadas.
        QCOMPARE(e.bytes_liberados, trash.size());
        QCOMPARE(e.apagadas, 0);
        QCOMPARE(e.falhas.size(), 1);
        QVERIFY(
            e.falhas[0].startsWith(QDir::toNativeSeparators(par.a("Junk")) + ": the Backup is no longer identical"));
        QVERIFY(detalhes[0].startsWith("Emptying the entire folder: Trash"));
    }

    // The cases where only part of a boundary file's old mail is in the backup.
    void fronteira_verificada_data() {
        QTest::addColumn<QList<QByteArray>>("perfil");
        QTest::addColumn<QList<QByteArray>>("copia");
        QTest::addColumn<QList<int>>("ficam"); // indexes into perfil
        // Counts messages old enough to leave but without a matching copy left in the backup.
        // Recent mail and mail without a usable date are not part of it, even when they stay.
        QTest::addColumn<qint64>("nao_verificadas");
        // The plain case: the two old messages have copies and leave, while the message at index 2
        // has a copy as well but stays because of its date.
        QTest::newRow("identical") << QList<QByteArray>{velha(1), velha(2), nova(3)}
                                   << QList<QByteArray>{velha(1), velha(2), nova(3)} << QList<int>{2} << qint64(0);
        // Mail that reached the profile after the backup under an old Date, while one
        // message the backup holds was deleted from the profile since: equal counts.
        QTest::newRow("backup lacks post-backup mail, counts equal")
            << QList<QByteArray>{velha(1), velha(2), velha(9)} << QList<QByteArray>{velha(1), velha(2), velha(7)}
            << QList<int>{2} << qint64(1);
        // The two versions of message 1 differ in their status value alone. That is enough to
        // break the byte-for-byte match, so index 0 stays and counts as unverified, while velha(2)
        // still leaves.
        QTest::newRow("one status byte changed")
            << QList<QByteArray>{MessageBuilder(1).date("Mon, 1 Jan 2018 10:00:00 -0000").status("0001").build(),
                                 velha(2)}
            << QList<QByteArray>{MessageBuilder(1).date("Mon, 1 Jan 2018 10:00:00 -0000").status("0000").build(),
                                 velha(2)}
            << QList<int>{0} << qint64(1);
        // The first velha(1) uses up the one copy in the backup. The second, at index 1, finds
        // none left and stays, so one message is reported as unverified.
        QTest::newRow("two equal messages, one copy vouches once")
            << QList<QByteArray>{velha(1), velha(1), velha(2)} << QList<QByteArray>{velha(1), velha(2)} << QList<int>{1}
            << qint64(1);
        // The copy found out of order is the one expected next: it may not vouch a second time.
        QTest::newRow("copy found out of order, then expected next")
            << QList<QByteArray>{velha(2), velha(1), velha(2)} << QList<QByteArray>{velha(1), velha(2)} << QList<int>{2}
            << qint64(1);
        // Both old messages are found although the backup holds them in reverse. The recent
        // message at index 1 is missing from the backup, yet the unverified count is 0, because it
        // was not due to leave.
        QTest::newRow("backup in another order") << QList<QByteArray>{velha(1), nova(5), velha(2)}
                                                 << QList<QByteArray>{velha(2), velha(1)} << QList<int>{1} << qint64(0);
        // Twenty messages of one length, the backup in reverse order and lacking the last:
        // the digests of that length pick each copy out.
        QList<QByteArray> vinte, invertidas;
        // Numbers 10 to 29 land at indexes 0 to 19. All have two digits, which keeps the lengths
        // equal and leaves the content as the one way to tell them apart.
        for (int n = 10; n < 30; ++n)
            vinte << velha(n);
        // The copies run from 28 down to 10, so velha(29) at index 19 is the one without a copy.
        // Adding velha(99) afterwards brings the backup to twenty messages too, so equal counts
        // cannot hide the gap.
        for (int n = 28; n >= 10; --n)
            invertidas << velha(n);
        invertidas << velha(99);
        QTest::newRow("many of one length, reversed") << vinte << invertidas << QList<int>{19} << qint64(1);
        // The first two messages have exact copies in the backup and still stay, because without a
        // readable date there is no telling that they are old. They do not count as unverified;
        // just velha(3) leaves.
        QTest::newRow("undated and unreadable dates stay")
            << QList<QByteArray>{MessageBuilder(1).sem_header("Date").build(),
                                 MessageBuilder(2).date("long ago").build(), velha(3)}
            << QList<QByteArray>{MessageBuilder(1).sem_header("Date").build(),
                                 MessageBuilder(2).date("long ago").build(), velha(3)}
            << QList<int>{0, 1} << qint64(0);
        // The old message has no copy and the other is recent, so nothing may leave. The test then
        // expects mantidas to be 0 and the index to survive, which marks a file that was not
        // rewritten.
        QTest::newRow("nothing verified: no rewrite")
            << QList<QByteArray>{velha(1), nova(2)} << QList<QByteArray>{velha(8)} << QList<int>{0, 1} << qint64(1);
    }
    void fronteira_verificada() {
        QFETCH(QList<QByteArray>, perfil);
        QFETCH(QList<QByteArray>, copia);
        QFETCH(QList<int>, ficam);
        QFETCH(qint64, nao_verificadas);
        Par par;
        par.escrever("Inbox", join_mbox(perfil), join_mbox(copia));
        QList<QByteArray> esperado;
        for (int i : ficam)
            esperado << perfil[i];
        // Tells whether the row removes anything. With nothing to remove the executor leaves the
        // file alone, so its messages are not counted as kept and the .msf stays; otherwise the
        // index has to go.
        const bool muda = esperado.size() != perfil.size();
        const EstatisticasEmagrecimento e = par.rodar(par.fronteira("Inbox"));
        // The expected file is built from the kept messages in their original order, so this
        // comparison also catches a rewrite that reorders, alters or loses one of them.
        QCOMPARE(read_file(par.a("Inbox")), join_mbox(esperado));
        QCOMPARE(e.apagadas, perfil.size() - esperado.size());
        QCOMPARE(e.mantidas, muda ? esperado.size() : 0);
        QCOMPARE(e.nao_verificadas, nao_verificadas);
        QVERIFY(e.falhas.isEmpty());
        QCOMPARE(QFileInfo::exists(par.a("Inbox.msf")), !muda);
        QCOMPARE(read_file(par.b("Inbox")), join_mbox(copia)); // the backup is never written
        QVERIFY(sem_temporario(par.a("Inbox")));
    }

    // The cut-off here is the current time itself, 15 June at 12:00, so by that date alone the
    // three messages would leave. The last 48 hours are protected, which moves the real limit to
    // 13 June at 12:00: the message of 11:00 leaves, the one of 13:00 stays.
    void limite_de_48_horas() {
        Par par;
        const QByteArray m47 = MessageBuilder(1).date("Sat, 13 Jun 2024 13:00:00 -0000").build();
        const QByteArray m49 = MessageBuilder(2).date("Sat, 13 Jun 2024 11:00:00 -0000").build();
        const QByteArray m48 = MessageBuilder(3).date("Sat, 13 Jun 2024 12:00:00 -0000").build();
        par.escrever("Inbox", join_mbox({m47, m49, m48}), join_mbox({m47, m49, m48}));
        PlanoEmagrecimento p = par.fronteira("Inbox");
        // Calls the executor directly, because rodar would pass CORTE, and with a limit in March
        // none of these messages would be old.
        const EstatisticasEmagrecimento e = executar_emagrecimento(p, AGORA, AGORA, par.ativo, par.backup);
        // The message exactly 48 hours old stays as well, so the limit itself belongs to the
        // protected side.
        QCOMPARE(read_file(par.a("Inbox")), join_mbox({m47, m48}));
        QCOMPARE(e.apagadas, 1);
    }

    // Month files planned for deletion as a whole. One is fully covered by its backup and
    // disappears with its index; the other has a message without a copy and shrinks to that
    // message.
    void arquivo_do_mes() {
        Par par;
        const QString rel = "Received messages.sbd/Home.sbd/2023.sbd/05 - May";
        const QString rel2 = "Received messages.sbd/Home.sbd/2023.sbd/06 - June";
        const QByteArray maio = join_mbox({velha(1), velha(2), velha(3)});
        par.escrever(rel, maio, maio);
        // A month file holding a message the backup lacks is not deleted whole.
        par.escrever(rel2, join_mbox({velha(4), velha(5)}), join_mbox({velha(4)}));
        PlanoEmagrecimento p;
        // The plan's figures are off on purpose: 99 messages for a file of three, and a size of 0
        // for one that is not empty. The result has to come from what the files hold when the run
        // reaches them.
        p.apagar_inteiro = {{par.a(rel), 99, maio.size()}, {par.a(rel2), 2, 0}};
        const EstatisticasEmagrecimento e = par.rodar(p);
        QVERIFY(!QFileInfo::exists(par.a(rel)));
        QVERIFY(!QFileInfo::exists(par.a(rel) + ".msf"));
        QCOMPARE(read_file(par.a(rel2)), velha(5));
        // The second file lost a message but still exists, so it does not count as removed.
        QCOMPARE(e.arquivos_removidos, 1);
        QCOMPARE(e.apagadas, 3 + 1); // what left, not the plan's count
        QCOMPARE(e.nao_verificadas, 1);
        QVERIFY(e.falhas.isEmpty());
    }

    // Nothing is touched when a side cannot be read or the backup is the profile itself.
    void recusas_data() {
        QTest::addColumn<QString>("caso");
        // With the folder linked, each backup path leads back to the profile's own file, and a
        // comparison of a file with itself would match without any second copy existing.
        QTest::newRow("backup folder is a link to the profile") << "link";
        // A hard link gives the same false match through two unrelated-looking paths: both names
        // share one content, so emptying the profile's file would empty the supposed backup too.
        QTest::newRow("backup file is a hard link") << "hardlink";
        QTest::newRow("backup file missing") << "missing";
        QTest::newRow("backup file unreadable") << "backup-unreadable";
        QTest::newRow("profile file unreadable") << "profile-unreadable";
    }
    void recusas() {
        QFETCH(QString, caso);
        SemInjecao limpa;
        Par par;
        // Inbox goes through the boundary route and Trash through the emptying route, so each
        // refusal is tried on both. That is why two failure lines are expected further down.
        const QByteArray dados = join_mbox({velha(1), velha(2)});
        par.escrever("Inbox", dados, dados);
        par.escrever("Trash", dados, dados);
        if (caso == "link") {
            // The existing folder has to go first, because QFile::link does not replace something
            // that already has the name.
            QDir(par.backup).removeRecursively();
            QVERIFY(QFile::link(par.ativo, par.backup));
        } else if (caso == "hardlink") {
            // The copies written by escrever must be removed before linking, since link() fails
            // when the new name exists.
            QFile::remove(par.b("Inbox"));
            QFile::remove(par.b("Trash"));
            QVERIFY(::link(par.a("Inbox").toLocal8Bit(), par.b("Inbox").toLocal8Bit()) == 0);
            QVERIFY(::link(par.a("Trash").toLocal8Bit(), par.b("Trash").toLocal8Bit()) == 0);
        } else if (caso == "missing") {
            QFile::remove(par.b("Inbox"));
            QFile::remove(par.b("Trash"));
        } else {
            // A read error on one side, whatever the rights the test runs with.
            const QString lado = caso.startsWith("backup") ? par.backup : par.ativo;
            platform::InjecaoFalhas inj;
            // A negative result stands for a failed read, and returning n lets the read go on in
            // full. lado is captured by value because the hook runs after this block has ended,
            // when the local variable is gone.
            inj.limitar_leitura = [lado](const QString &c, qint64, qint64 n) { return c.startsWith(lado) ? -1 : n; };
            platform::set_injecao_falhas_para_testes(inj);
        }
        PlanoEmagrecimento p = par.fronteira("Inbox");
        p.esvaziar_inteiro = {{par.a("Trash"), par.b("Trash"), dados.size()}};
        const EstatisticasEmagrecimento e = par.rodar(p);
        // The injection is lifted before the files are read back, so the checks below see the real
        // content and not the simulated read error.
        platform::set_injecao_falhas_para_testes(std::nullopt);
        QCOMPARE(read_file(par.a("Inbox")), dados);
        QCOMPARE(read_file(par.a("Trash")), dados);
        // One line per file: the first refusal does not end the run. Such failures belong to a
        // file, so erro, which is for errors that stop the whole run, stays empty.
        QCOMPARE(e.falhas.size(), 2);
        for (const QString &f : e.falhas)
            qInfo("%s", qPrintable(f));
        QCOMPARE(e.apagadas + e.pastas_esvaziadas, 0);
        QVERIFY(!e.erro);
        QVERIFY(QFileInfo::exists(par.a("Inbox.msf")));
    }

    // Injected failures: the file stays byte for byte, no temporary file, one failure line.
    void falhas_injetadas_data() {
        QTest::addColumn<QString>("falha");
        QTest::newRow("write") << "write";
        QTest::newRow("sync") << "sync";
        QTest::newRow("replace") << "replace";
        QTest::newRow("in use before the rewrite") << "in-use";
        QTest::newRow("changed after indexing") << "changed";
        QTest::newRow("no free space") << "space";
    }
    void falhas_injetadas() {
        QFETCH(QString, falha);
        SemInjecao limpa;
        Par par;
        // Two messages are due to leave and one must stay, so a run without a failure would have
        // to rewrite this file.
        const QByteArray dados = join_mbox({velha(1), nova(2), velha(3)});
        par.escrever("Inbox", dados, dados);
        platform::InjecaoFalhas inj;
        const QString alvo = par.a("Inbox");
        // The write and sync failures are limited to names with the temporary file's ending. Other
        // writes, such as the journal's, go through, so the run gets as far as the step under
        // test.
        if (falha == "write")
            inj.falhar_escrita = [](const QString &c, qint64, qint64) { return c.endsWith(".tivore_tmp"); };
        else if (falha == "sync")
            inj.falhar_sync = [](const QString &c) { return c.endsWith(".tivore_tmp"); };
        else if (falha == "replace")
            inj.falhar_substituicao = [](const QString &, const QString &) { return true; };
        else if (falha == "in-use")
            inj.em_uso = [](const QString &) { return true; };
        else if (falha == "space")
            inj.espaco_livre = [](const QString &) { return qint64(1000); };
        platform::set_injecao_falhas_para_testes(inj);
        AcompanhamentoExecucao a;
        // Makes the append happen once, however many comparison messages arrive, and later tells
        // the checks whether the new message belongs in the expected content.
        bool mudou = false;
        if (falha == "changed")
            a.detalhe = [&](const QString &d, auto) {
                // Thunderbird appends a message while the backup is being compared.
                if (!mudou && d.startsWith("Comparing with the Backup")) {
                    QFile f(alvo);
                    // Appending changes the file after its messages were indexed. A rewrite based
                    // on that index would lose the new message, so the executor has to notice the
                    // change and give up on the file.
                    if (f.open(QIODevice::Append)) {
                        f.write(nova(7));
                        mudou = true;
                    }
                }
            };
        const EstatisticasEmagrecimento e = par.rodar(par.fronteira("Inbox"), a);
        QByteArray esperado = dados;
        if (mudou)
            esperado += nova(7);
        QCOMPARE(read_file(alvo), esperado);
        QVERIFY(sem_temporario(alvo));
        QCOMPARE(e.falhas.size(), 1);
        QVERIFY2(e.falhas[0].startsWith(QDir::toNativeSeparators(alvo) + ": "), qPrintable(e.falhas[0]));
        qInfo("%s", qPrintable(e.falhas[0]));
        // Guards the "changed" row itself: had the progress text or the open failed to match, the
        // append would not have happened and the row would be testing an ordinary run.
        QCOMPARE(mudou, falha == "changed");
        QCOMPARE(e.apagadas, 0);
        QVERIFY(QFileInfo::exists(alvo + ".msf"));
    }

    // A file's journal line cannot be written, or the run is killed right before it: the file is not changed
    // (no file emptied, deleted or rewritten that no line names), whatever the change was to be.
    void sem_linha_nada_muda_data() {
        QTest::addColumn<QString>("acao");
        QTest::addColumn<bool>("morte");
        // Three kinds of change times two ways of missing the journal line give six rows.
        for (const char *acao : {"esvaziar", "apagar", "fronteira"}) {
            QTest::addRow("%s, the journal cannot be written", acao) << QString::fromLatin1(acao) << false;
            QTest::addRow("%s, killed before its journal line", acao) << QString::fromLatin1(acao) << true;
        }
    }
    void sem_linha_nada_muda() {
        QFETCH(QString, acao);
        QFETCH(bool, morte);
        SemInjecao limpa;
        Par par;
        const QString rel = "Received messages.sbd/Home.sbd/2018.sbd/01 - January";
        // The boundary file gets a recent message in the middle, so that some mail stays and the
        // change would be a rewrite. For the other two actions the file holds old mail alone and
        // could be emptied or deleted whole.
        const QByteArray dados =
            acao == "fronteira" ? join_mbox({velha(1), nova(2), velha(3)}) : join_mbox({velha(1), velha(3)});
        par.escrever(rel, dados, dados);
        PlanoEmagrecimento p;
        if (acao == "esvaziar")
            p.esvaziar_inteiro = {{par.a(rel), par.b(rel), dados.size()}};
        else if (acao == "apagar")
            p.apagar_inteiro = {{par.a(rel), 2, dados.size()}};
        else
            p = par.fronteira(rel);
        const auto eh_diario = [](const QString &c) { return c.endsWith(".jsonl"); };
        if (morte) {
            // The predicate picks the journal step as the moment of death. Checking morreu
            // afterwards makes sure the run was really cut off there, since the counters of a
            // killed run are not available to check.
            const testsupport::ResultadoMorte m = testsupport::executar_e_morrer_no_passo(
                [&] { return par.rodar(p).falhas.isEmpty() ? 0 : 1; }, 1,
                [](platform::PassoEscrita passo, const QString &) { return passo == platform::PassoEscrita::Diario; });
            QVERIFY(m.morreu);
        } else {
            platform::InjecaoFalhas inj;
            // The hook refers to the local eh_diario, which is still alive when the injection is
            // taken away below. Writes to other files are left to succeed.
            inj.falhar_escrita = [&](const QString &c, qint64, qint64) { return eh_diario(c); };
            platform::set_injecao_falhas_para_testes(inj);
            const EstatisticasEmagrecimento e = par.rodar(p);
            platform::set_injecao_falhas_para_testes(std::nullopt);
            QCOMPARE(e.falhas.size(), 1);
            QVERIFY2(e.falhas[0].contains("the journal line could not be written"), qPrintable(e.falhas[0]));
            QCOMPARE(e.apagadas + e.pastas_esvaziadas + e.arquivos_removidos, 0);
        }
        QCOMPARE(read_file(par.a(rel)), dados);
        QVERIFY(QFileInfo::exists(par.a(rel) + ".msf"));
        QVERIFY(sem_temporario(par.a(rel)));
    }

    // A cancel at the Nth pump, while verifying or rewriting: the file as it was.
    void cancelar_no_meio_data() {
        QTest::addColumn<int>("n");
        for (int n : {1, 5, 40, 80})
            QTest::newRow(qPrintable(QStringLiteral("pump %1").arg(n))) << n;
        // Counted from the end of an uncancelled run: the last pumps are the rewrite's.
        QTest::newRow("last pump") << 0;
        // Zero and negative values are offsets from the last pump of a full run. If that run pumps
        // 100 times, 0 becomes 100 and -1 becomes 99.
        QTest::newRow("one before the last") << -1;
    }
    void cancelar_no_meio() {
        QFETCH(int, n);
        Par par;
        QList<QByteArray> ms;
        // One message in four is recent: 10 of the 40 stay and 30 leave, the figure the completed
        // runs are checked against.
        for (int i = 0; i < 40; ++i)
            ms << (i % 4 == 3 ? nova(i) : velha(i));
        const QByteArray dados = join_mbox(ms);
        par.escrever("Inbox", dados, dados);
        if (n <= 0) {
            // A rehearsal on a separate pair with the same content, because a full run changes its
            // files and the real test needs them untouched.
            Par ensaio;
            ensaio.escrever("Inbox", dados, dados);
            int total = 0;
            AcompanhamentoExecucao conta;
            conta.bomba = [&] { ++total; };
            bool na_regravacao = false;
            // The executor asks for a progress function and calls it while rewriting. The flag
            // confirms that the rehearsal got that far, so counting back from its end lands in the
            // late part of a real rewrite.
            conta.callback = [&](int, int, const QString &) { return [&](const QString &) { na_regravacao = true; }; };
            QCOMPARE(ensaio.rodar(ensaio.fronteira("Inbox"), conta).apagadas, 30);
            QVERIFY(na_regravacao);
            n += total;
        }
        int bombas = 0;
        AcompanhamentoExecucao a;
        a.bomba = [&] {
            // The counter goes up before the comparison, so the first pump is number 1. The
            // exception type matters: this one is reported as a cancel, whereas the runtime_error
            // in erro_fora_de_um_arquivo ends up in erro.
            if (++bombas == n)
                throw mailstore::LimpezaCancelada{};
        };
        const EstatisticasEmagrecimento e = par.rodar(par.fronteira("Inbox"), a);
        QVERIFY(sem_temporario(par.a("Inbox")));
        // Either outcome is valid for the fixed numbers, as a short run may end before pump 80.
        // What may not happen is a mix: a cancelled run with a changed file, or a finished one
        // with fewer than 30 messages gone.
        if (e.cancelado) {
            QCOMPARE(bombas, n);
            QCOMPARE(read_file(par.a("Inbox")), dados);
            QCOMPARE(e.apagadas, 0);
        } else {
            QVERIFY(n > 0 && bombas < n); // ran to its end before the Nth pump
            QCOMPARE(e.apagadas, 30);
        }
    }

    // An error outside any one file ends the run; what was done stays counted.
    void erro_fora_de_um_arquivo() {
        Par par;
        const QByteArray dados = join_mbox({velha(1), velha(2)});
        par.escrever("Trash", dados, dados);
        par.escrever("Junk", dados, dados);
        PlanoEmagrecimento p;
        p.esvaziar_inteiro = {{par.a("Trash"), par.b("Trash"), dados.size()},
                              {par.a("Junk"), par.b("Junk"), dados.size()}};
        int etapas = 0;
        AcompanhamentoExecucao a;
        // The first call lets Trash be emptied and the second, announcing Junk, throws. Junk has
        // to be intact afterwards, which fixes the order: a step is announced before its file is
        // changed.
        a.etapa = [&](auto &&...) {
            if (++etapas == 2)
                throw std::runtime_error("the window went away");
        };
        const EstatisticasEmagrecimento e = par.rodar(p, a);
        // The text of the exception reaches the result instead of the exception reaching the
        // caller, so the count of work already done is not lost.
        QCOMPARE(e.erro.value_or(QString()), QStringLiteral("the window went away"));
        QVERIFY(!e.cancelado);
        QCOMPARE(e.pastas_esvaziadas, 1);
        QCOMPARE(read_file(par.a("Junk")), dados);
    }

    // Compares the whole dumped text, so names, order and number formats are all fixed.
    // ordered_json keeps the order of insertion, which makes such a comparison possible. The
    // failures appear as their number, 2, and not as their lines, and the ç has to come through
    // unescaped.
    void detalhes_do_diario() {
        EstatisticasEmagrecimento e;
        e.apagadas = 5;
        e.arquivos_removidos = 2;
        e.falhas = {"a: x", "b: y"};
        e.pastas_esvaziadas = 1;
        const nlohmann::ordered_json j = detalhes_emagrecimento(e, "Keep last 7 days", "/b/ç", true).para_json();
        QCOMPARE(QString::fromStdString(j.dump()),
                 QStringLiteral("{\"apagadas\":5,\"arquivos_removidos\":2,\"falhas\":2,\"opcao\":\"Keep last 7 "
                                "days\",\"backup\":\"/b/ç\",\"pastas_esvaziadas\":1,\"divergencia_aceita\":true}"));
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The .moc file
// is included below because a Q_OBJECT class defined in a .cpp needs its generated code in the
// same unit.
QTEST_GUILESS_MAIN(TstExecutorEmagrecimento)
#include "tst_executor_emagrecimento.moc"
