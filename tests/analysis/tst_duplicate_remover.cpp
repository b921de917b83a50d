// The removal worker: counts from what was really removed, a file changed since
// the search, a file in use at the replace and a vault that cannot be written.
#include "analysis/duplicate_remover_worker.h"
#include "mailstore/entrada_remocao_duplicatas.h"
#include "mailstore/escrita_verificada.h"
#include "mailstore/journal.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/trava_perfil.h"
#include "platform/file_ops.h"
#include "platform/folders.h"
#include "support/failing_device.h"
#include "support/message_builder.h"
#include "support/morte_simulada.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What one worker run reported, filled by the signal handlers in remover(). The defaults stand for
// a run that never signalled its end: total stays -1, so a check for 0 removed fails instead of
// passing by accident.
struct Fim {
    qint64 total = -1;
    QStringList falhas;
    QList<ResultadoRemocaoArquivo> resultados;
    QStringList logs;
};

// Runs the worker on its own thread and blocks until it ends, then hands back what it emitted.
// Both handlers write to a local through references, which is sound because f is read only after
// wait() has returned.
Fim remover(const RemocaoPorArquivo &pedido) {
    DuplicateRemoverWorker w(pedido);
    Fim f;
    // The connection must be direct: the handler then runs in the thread that emits. With a queued
    // one the call would wait for this thread's event loop, which does not run while wait()
    // blocks, and the lists would come back empty.
    QObject::connect(
        &w, &DuplicateRemoverWorker::log_signal, &w, [&](const QString &t) { f.logs << t; }, Qt::DirectConnection);
    QObject::connect(
        &w, &DuplicateRemoverWorker::finished_signal, &w,
        [&](qint64 t, const QStringList &fa, const QList<ResultadoRemocaoArquivo> &r) {
            f.total = t;
            f.falhas = fa;
            f.resultados = r;
        },
        Qt::DirectConnection);
    w.start();
    w.wait();
    return f;
}

// Lists the finished copies below a folder, at whatever depth. The pattern needs the name to end
// in ".mbox", so a ".mbox.tmp" copy is not counted, nor are the test mailboxes, which have no
// extension. A folder that does not exist gives an empty list.
QStringList copias_no_cofre(const QString &cofre) {
    QStringList r;
    QDirIterator it(cofre, {QStringLiteral("*.mbox")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << it.next();
    return r;
}

// The profile locks taken so far, one file per profile root.
QStringList arquivos_de_trava() {
    return QDir(platform::data_folder(true) + QStringLiteral("/travas"))
        .entryList({QStringLiteral("*.lock")}, QDir::Files);
}

// A profile whose mail lies in three places: Local Folders inside it, a POP account folder and an IMAP server
// folder that are links to folders elsewhere (moved to another disk). Each file holds two messages.
struct PerfilLigado {
    QString perfil;
    QString local, pop, imap; // one mail file in each place, as the profile names it
    // Builds the tree on disk. The second argument of build_mbox is the number of the first
    // message, so the three files hold messages 0-1, 10-11 and 20-21 and a mix-up between them
    // would show in the bytes.
    explicit PerfilLigado(const QString &raiz) {
        perfil = raiz + QStringLiteral("/p.default");
        testsupport::write_file(perfil + QStringLiteral("/prefs.js"), "");
        local = perfil + QStringLiteral("/Mail/Local Folders/Inbox");
        pop = perfil + QStringLiteral("/Mail/pop.example.com/Inbox");
        imap = perfil + QStringLiteral("/ImapMail/imap.example.com/INBOX");
        testsupport::write_file(local, testsupport::build_mbox(2, 0));
        testsupport::write_file(raiz + QStringLiteral("/disk2/pop/Inbox"), testsupport::build_mbox(2, 10));
        testsupport::write_file(raiz + QStringLiteral("/disk2/imap/INBOX"), testsupport::build_mbox(2, 20));
        // The folder "Mail" is already there because the Local Folders file was written below it.
        // Nothing has been written below "ImapMail" yet, so that one is made by hand before its
        // link can be placed in it.
        QFile::link(raiz + QStringLiteral("/disk2/pop"), perfil + QStringLiteral("/Mail/pop.example.com"));
        QDir().mkpath(perfil + QStringLiteral("/ImapMail"));
        QFile::link(raiz + QStringLiteral("/disk2/imap"), perfil + QStringLiteral("/ImapMail/imap.example.com"));
    }
    // Asks for the second of the file's two messages. State and identity are read at the moment of
    // the call, so the request must be made after the file has its final content and before the
    // run that uses it.
    RemocaoArquivo pedido(const QString &arquivo) const {
        return {arquivo, {1}, platform::estado_arquivo(arquivo), platform::identidade_arquivo(arquivo), {}};
    }
};

// Events for calling the removal without the worker. The log handler keeps a reference, so the
// list must outlive the returned object. The answer about Thunderbird is fixed to "not open", so
// the result does not depend on what runs on the machine.
EventosRemocaoDuplicatas eventos_de_teste(QStringList &log) {
    EventosRemocaoDuplicatas eventos;
    eventos.log = [&log](const QString &l) { log << l; };
    eventos.thunderbird_aberto = [] { return false; };
    return eventos;
}

} // namespace

class TstDuplicateRemover : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and each data row. It points the vault back to the shared folder,
    // which undoes the change of a test that chose a vault of its own, even one that stopped early
    // at a failed check.
    void init() {
        QVERIFY(_tmp.isValid());
        qputenv("TIVORE_VAULT_DIR", _tmp.filePath(QStringLiteral("vault")).toUtf8());
    }
    // A failed check returns from the test at once, so injected faults are cleared here, where
    // QtTest still comes, and do not reach the next test.
    void cleanup() { platform::set_injecao_falhas_para_testes(std::nullopt); }
    void counts_come_from_real_removals();
    void display_name_data();
    void display_name();
    void two_accounts_inbox_told_apart();
    void file_changed_since_the_search_is_refused_the_others_go_on();
    void in_use_at_replace();
    void vault_unwritable();
    void journal_not_on_disk_replaces_nothing_data();
    void journal_not_on_disk_replaces_nothing();
    void other_causes_do_not_blame_thunderbird_data();
    void other_causes_do_not_blame_thunderbird();
    void journal_counts_what_was_removed_data();
    void journal_counts_what_was_removed();
    void copy_damaged_before_its_read_back_replaces_nothing();
    void unfinished_copies_named_by_older_entries_stay_data();
    void unfinished_copies_named_by_older_entries_stay();
    void copy_another_run_still_writes_stays();
    void one_profile_one_lock_through_linked_folders();
    void linked_folder_lines_settled_by_the_profile_lock();
    void kept_copy_in_a_changed_file_is_no_proof_data();
    void kept_copy_in_a_changed_file_is_no_proof();

private:
    // One folder for the whole run, shared by the tests. Mailboxes sit in a subfolder per test,
    // but copies and journal lines pile up in its vault, which is why tests compare the number of
    // copies before and after instead of expecting none.
    QTemporaryDir _tmp;
};

void TstDuplicateRemover::counts_come_from_real_removals() {
    const QString f = _tmp.filePath(QStringLiteral("c/Inbox"));
    testsupport::write_file(f, testsupport::build_mbox(3));
    // Number 7 names nothing: the file says so and only 2 count.
    const Fim r = remover({{f, {0, 2, 7}, platform::estado_arquivo(f)}});
    // Three were asked for, but the mailbox holds only numbers 0 to 2, so 7 finds nothing. That is
    // not a failure: the list of failed files stays empty and the log line carries the difference,
    // 3 - 2 = 1.
    QCOMPARE(r.total, 2);
    QVERIFY(r.falhas.isEmpty());
    QCOMPARE(r.resultados.size(), 1);
    QCOMPARE(r.resultados[0].resultado.removidas, 2);
    QVERIFY(r.logs.contains(
        QStringLiteral("🗑️ 2 duplicate(s) removed from: Inbox (1 of the 3 asked for were no longer "
                       "in the file)")));
    // Numbers 0 and 2 are gone, so what is left must equal, byte for byte, a mailbox built with
    // message 1 alone.
    QCOMPARE(testsupport::read_file(f), testsupport::build_mbox(1, 1));
}

// Each row pairs a path with the name shown for it: the account folder, then the mail folders
// without their ".sbd", then the file with a capital first letter ("INBOX" and "inbox" both give
// "Inbox").
void TstDuplicateRemover::display_name_data() {
    QTest::addColumn<QString>("caminho");
    QTest::addColumn<QString>("nome");
    QTest::newRow("POP account") << "/h/.thunderbird/ab.default/Mail/pop.a.com/Inbox"
                                 << "pop.a.com / Inbox";
    QTest::newRow("IMAP account") << "/h/.thunderbird/ab.default/ImapMail/imap.b.com/INBOX"
                                  << "imap.b.com / Inbox";
    QTest::newRow("Local Folders sub-folder") << "/h/ab.default/Mail/Local Folders/Archives.sbd/2020"
                                              << "Local Folders / Archives / 2020";
    // Backslashes must be split as well as slashes, whatever system the test runs on.
    QTest::newRow("Windows path") << "C:\\P\\ab.default\\Mail\\pop.a.com\\sent"
                                  << "pop.a.com / Sent";
    // Here "Mail" occurs twice. The first is the mail store and the second, "Mail.sbd", an
    // ordinary folder; taking the last one as the store would lose the account from the name.
    QTest::newRow("folder named Mail inside an account") << "/h/ab.default/Mail/Local Folders/Mail.sbd/Inbox"
                                                         << "Local Folders / Mail / Inbox";
    QTest::newRow("outside a mail store") << "/tmp/c/inbox"
                                          << "Inbox";
    // With no folder between "Mail" and the file there is no account to name, so the file name
    // stands alone.
    QTest::newRow("file right under Mail") << "/h/ab.default/Mail/Inbox"
                                           << "Inbox";
}

void TstDuplicateRemover::display_name() {
    QFETCH(QString, caminho);
    QFETCH(QString, nome);
    QCOMPARE(nome_exibicao_remocao(caminho), nome);
}

void TstDuplicateRemover::two_accounts_inbox_told_apart() {
    // The "Mail" part of the path matters: it is what lets the log lines name the account. Without
    // it, as in the tests that use a bare folder, both lines would say just "Inbox".
    const QString a = _tmp.filePath(QStringLiteral("p/Mail/pop.a.com/Inbox"));
    const QString b = _tmp.filePath(QStringLiteral("p/Mail/pop.b.com/Inbox"));
    testsupport::write_file(a, testsupport::build_mbox(2));
    testsupport::write_file(b, testsupport::build_mbox(2));
    const Fim r = remover({{a, {1}, platform::estado_arquivo(a)}, {b, {0}, platform::estado_arquivo(b)}});
    QCOMPARE(r.total, 2);
    QVERIFY(r.logs.contains(QStringLiteral("🗑️ 1 duplicate(s) removed from: pop.a.com / Inbox")));
    QVERIFY(r.logs.contains(QStringLiteral("🗑️ 1 duplicate(s) removed from: pop.b.com / Inbox")));
}

void TstDuplicateRemover::file_changed_since_the_search_is_refused_the_others_go_on() {
    const QString a = _tmp.filePath(QStringLiteral("s/A"));
    const QString b = _tmp.filePath(QStringLiteral("s/B"));
    testsupport::write_file(a, testsupport::build_mbox(2));
    testsupport::write_file(b, testsupport::build_mbox(2));
    // Both states are taken before A is rewritten, as a search would have done. Reading A's state
    // after the rewrite would make the request match the file and the refusal would not be tested.
    const platform::EstadoArquivo ea = platform::estado_arquivo(a);
    const platform::EstadoArquivo eb = platform::estado_arquivo(b);
    // Thunderbird appended to A after the search: number 1 may now name other mail.
    const QByteArray depois = testsupport::build_mbox(3);
    testsupport::write_file(a, depois);
    const Fim r = remover({{a, {1}, ea}, {b, {1}, eb}});
    // Only B counts. A keeps the three messages of its new content and B, asked for number 1 of
    // its two, is left with message 0.
    QCOMPARE(r.total, 1);
    QCOMPARE(r.falhas, QStringList{QStringLiteral("A")});
    QCOMPARE(r.logs.filter(QStringLiteral("⚠️ \"A\" changed after its messages were read")).size(), 1);
    QCOMPARE(testsupport::read_file(a), depois);
    QCOMPARE(testsupport::read_file(b), testsupport::build_mbox(1));
}

void TstDuplicateRemover::in_use_at_replace() {
    const QString a = _tmp.filePath(QStringLiteral("u/Inbox"));
    const QByteArray antes = testsupport::build_mbox(2);
    testsupport::write_file(a, antes);
    platform::InjecaoFalhas inj;
    // Only the mailbox itself is reported as held. The vault copy and the temporary file have
    // other paths, so the run gets as far as the replace before it fails.
    inj.em_uso = [&](const QString &c) { return c == a; };
    platform::set_injecao_falhas_para_testes(inj);
    const Fim r = remover({{a, {0}, platform::estado_arquivo(a)}});
    QCOMPARE(r.total, 0);
    QCOMPARE(r.falhas, QStringList{QStringLiteral("Inbox")});
    QCOMPARE(
        r.logs.filter(QStringLiteral("⚠️ I couldn't rewrite Inbox -- Thunderbird is probably still open")).size(),
        1);
    QCOMPARE(testsupport::read_file(a), antes);
    // The new content is prepared in a file next to the mailbox; a replace that fails must take it
    // away again, or it would lie in the mail folder.
    QVERIFY(!QFile::exists(a + QStringLiteral(".tivore_tmp")));
}

// With no place for the vault copy, the mailbox must stay as it was and the log must hold one line
// only, the refusal.
void TstDuplicateRemover::vault_unwritable() {
    const QString bloqueio = _tmp.filePath(QStringLiteral("file-not-folder"));
    testsupport::write_file(bloqueio, "x");
    // Both places the vault may go are blocked by files.
    qputenv("TIVORE_VAULT_DIR", (bloqueio + QStringLiteral("/vault")).toUtf8());
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", _tmp.filePath(QStringLiteral("home")).toUtf8());
    // The fallback is below the home folder, so HOME is moved into the test's folder and
    // "Documents" there is made a file, which blocks it in the same way.
    testsupport::write_file(_tmp.filePath(QStringLiteral("home/Documents")), "x");
    const QString a = _tmp.filePath(QStringLiteral("v/Inbox"));
    const QByteArray antes = testsupport::build_mbox(2);
    testsupport::write_file(a, antes);
    // Counts below the whole test folder, not just the vault, so that a copy put in some other
    // place would be noticed too.
    const qsizetype copias_antes = copias_no_cofre(_tmp.path()).size();
    const Fim r = remover({{a, {0}, platform::estado_arquivo(a)}});
    // Put back before the first check, because a failed check returns at once and would leave the
    // later tests with the false home.
    qputenv("HOME", home);
    QCOMPARE(r.total, 0);
    QCOMPARE(r.falhas.size(), 1);
    QCOMPARE(r.logs.size(), 1);
    QVERIFY(r.logs[0].startsWith(QStringLiteral("🛑 ")));
    QVERIFY(r.logs[0].endsWith(QStringLiteral("For safety, NOTHING was deleted from \"Inbox\".")));
    QCOMPARE(testsupport::read_file(a), antes);
    QCOMPARE(copias_no_cofre(_tmp.path()).size(), copias_antes);
}

// The journal line that names the copy cannot be forced to disk: the file is not
// replaced (no removal without its entry), the copy goes again, the next file is tried.
void TstDuplicateRemover::journal_not_on_disk_replaces_nothing_data() {
    // The entry can be lost at two points: when its bytes are written or when they are forced to
    // disk. Both must end the same way.
    QTest::addColumn<bool>("falha_sync");
    QTest::newRow("journal write fails") << false;
    QTest::newRow("journal sync fails") << true;
}

void TstDuplicateRemover::journal_not_on_disk_replaces_nothing() {
    QFETCH(bool, falha_sync);
    const QString a = _tmp.filePath(QStringLiteral("j/Inbox"));
    const QByteArray antes = testsupport::build_mbox(3);
    testsupport::write_file(a, antes);
    const qsizetype copias_antes = copias_no_cofre(_tmp.path()).size();
    // Journal files are told by their ".jsonl" ending, so writing and syncing the copy itself
    // still works and the run fails at its journal line and not before.
    const auto eh_diario = [](const QString &c) { return c.endsWith(QStringLiteral(".jsonl")); };
    platform::InjecaoFalhas inj;
    if (falha_sync)
        inj.falhar_sync = eh_diario;
    else
        inj.falhar_escrita = [&](const QString &c, qint64, qint64) { return eh_diario(c); };
    platform::set_injecao_falhas_para_testes(inj);
    const Fim r = remover({{a, {0, 2}, platform::estado_arquivo(a)}});
    QCOMPARE(r.total, 0);
    QCOMPARE(r.falhas, QStringList{QStringLiteral("Inbox")});
    QCOMPARE(r.logs.filter(QStringLiteral("🛑 I couldn't record the safety copy in the journal")).size(), 1);
    QCOMPARE(testsupport::read_file(a), antes);
    // The copy had already been made when the journal failed. An equal count shows that it was
    // withdrawn and no copy is left without an entry.
    QCOMPARE(copias_no_cofre(_tmp.path()).size(), copias_antes);
}

// Only a file held by another program gets the sentence about Thunderbird; other
// causes are named as they are.
void TstDuplicateRemover::other_causes_do_not_blame_thunderbird_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("linha");
    // The message contains the full path, known only once the test has made the file, so the row
    // leaves a %1 for the test to fill in. The other rows have none.
    QTest::newRow("read-only file")
        << "somente_leitura"
        << "⚠️ I couldn't rewrite Inbox -- No permission to write \"%1\" (it is read-only).";
    QTest::newRow("disk full") << "disco_cheio"
                               << "⚠️ I couldn't rewrite Inbox -- The disk is full: ";
    QTest::newRow("source changed while read")
        << "origem_mudou"
        << "⚠️ I couldn't rewrite Inbox -- The source file changed while it was "
           "being read.";
}

void TstDuplicateRemover::other_causes_do_not_blame_thunderbird() {
    QFETCH(QString, caso);
    QFETCH(QString, linha);
    const QString a = _tmp.filePath(QStringLiteral("c_%1/Inbox").arg(caso));
    const QByteArray antes = testsupport::build_mbox(3);
    testsupport::write_file(a, antes);
    // Read before the fault is set up, so the request describes the file as the search saw it and
    // the cause logged is the one injected.
    const platform::EstadoArquivo estado = platform::estado_arquivo(a);
    testsupport::FalhasInjetadas inj;
    if (caso == u"somente_leitura") {
        QVERIFY(QFile::setPermissions(a, QFile::ReadOwner | QFile::ReadGroup));
        // The log shows paths with the system's own separators, so the expected text must be
        // converted before it is compared.
        linha = linha.arg(QDir::toNativeSeparators(a));
    } else if (caso == u"disco_cheio") {
        // Aimed at the temporary file beside the mailbox. The vault copy has another name and is
        // made normally, so the message is about rewriting the mailbox.
        inj.disco_cheio(QStringLiteral(".tivore_tmp"), 0);
    } else {
        // The point given is 10 bytes before the known end of the file, so what is read no longer
        // agrees with its size.
        inj.leitura_curta(QStringLiteral("/Inbox"), antes.size() - 10);
    }
    const Fim r = remover({{a, {0}, estado}});
    // Write permission is given back before the checks, since the first one that fails leaves the
    // function.
    QFile::setPermissions(a, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(r.falhas, QStringList{QStringLiteral("Inbox")});
    QVERIFY2(r.logs.filter(linha).size() == 1, qPrintable(r.logs.join(u'\n')));
    // No line of the log may mention Thunderbird, not only the line about the rewrite.
    QCOMPARE(r.logs.filter(QStringLiteral("Thunderbird")).size(), 0);
    QCOMPARE(testsupport::read_file(a), antes);
}

// The journal holds what really left each file, not what was asked for: the entry's
// total, each file's count and the summary the Recovery sub-tab shows.
void TstDuplicateRemover::journal_counts_what_was_removed_data() {
    // The mailbox of the test has three messages, numbers 0 to 2. From {1, 9, 12} only 1 exists,
    // so 1 is expected although three were asked for.
    QTest::addColumn<QList<qsizetype>>("numeros");
    QTest::addColumn<qint64>("removidas");
    QTest::newRow("every number in the file") << QList<qsizetype>{0, 2} << qint64(2);
    QTest::newRow("one number names nothing") << QList<qsizetype>{0, 2, 7} << qint64(2);
    QTest::newRow("two numbers name nothing") << QList<qsizetype>{1, 9, 12} << qint64(1);
}

void TstDuplicateRemover::journal_counts_what_was_removed() {
    QFETCH(QList<qsizetype>, numeros);
    QFETCH(qint64, removidas);
    // A vault of its own starts with an empty journal. In the shared one the entries of earlier
    // tests would be read too and the check for exactly one entry would fail.
    QTemporaryDir vault;
    qputenv("TIVORE_VAULT_DIR", vault.filePath(QStringLiteral("vault")).toUtf8());
    const QString f = _tmp.filePath(QStringLiteral("count/Inbox"));
    testsupport::write_file(f, testsupport::build_mbox(3));
    const Fim r = remover({{f, QSet<qsizetype>(numeros.begin(), numeros.end()), platform::estado_arquivo(f)}});
    QCOMPARE(r.total, removidas);
    // Reads the journal back through the loading functions: the removals of one run are joined,
    // and an entry that does not parse as a removal is passed over.
    QList<EntradaRemocaoDuplicatas> lidas;
    // The range takes in the day before and the day after, so a run that crosses midnight still
    // finds its entry.
    for (const EntradaRegistroAcoes &e : juntar_remocoes_por_execucao(
             carregar_registro_acoes(QDate::currentDate().addDays(-1), QDate::currentDate().addDays(1))))
        if (const auto d = EntradaRemocaoDuplicatas::ler(e))
            lidas << *d;
    QCOMPARE(lidas.size(), 1);
    QCOMPARE(lidas[0].total, removidas);
    QCOMPARE(lidas[0].arquivos.size(), 1);
    // The same number must appear in three places: the entry's total, the file's own count and the
    // summary text. With {0, 2, 7} each says 2, not 3.
    QCOMPARE(lidas[0].arquivos[0].qtd, removidas);
    QCOMPARE(lidas[0].resumo(), QStringLiteral("Deleted %1 duplicate email(s)").arg(removidas));
}

// The safety copy is damaged on disk after it was written (one byte changed, the size
// kept): its read-back differs, so nothing leaves the file and the copy goes.
void TstDuplicateRemover::copy_damaged_before_its_read_back_replaces_nothing() {
    const QString a = _tmp.filePath(QStringLiteral("damaged/Inbox"));
    const QByteArray antes = testsupport::build_mbox(3);
    testsupport::write_file(a, antes);
    const qsizetype copias_antes = copias_no_cofre(_tmp.path()).size();
    // Counts the damage done. It also limits it to one byte, as the handler may be called for more
    // than one folder.
    int danificadas = 0;
    platform::InjecaoFalhas inj;
    // Called once the copy is written and closed, before it is read back.
    inj.falhar_sync_pasta = [&](const QString &pasta) {
        for (const QString &nome : QDir(pasta).entryList({QStringLiteral("*.mbox.tmp")}, QDir::Files)) {
            QFile c(QDir(pasta).filePath(nome));
            // ReadWrite opens the file without cutting it, and one byte in the middle is
            // overwritten, so the size stays the same and only a comparison of content can find
            // the change.
            if (danificadas == 0 && c.open(QIODevice::ReadWrite) && c.size() > 10 && c.seek(c.size() / 2)) {
                const char x = 'X';
                if (c.write(&x, 1) == 1)
                    ++danificadas;
            }
        }
        // The folder sync is reported as successful. If it failed as well, the run would stop for
        // that reason and the read-back would prove nothing.
        return false;
    };
    platform::set_injecao_falhas_para_testes(inj);
    const Fim r = remover({{a, {0, 2}, platform::estado_arquivo(a)}});
    platform::set_injecao_falhas_para_testes(std::nullopt);
    // Shows that the handler really found and changed a copy; without this check, a refusal with
    // some other cause would look like a pass.
    QCOMPARE(danificadas, 1);
    QCOMPARE(r.total, 0);
    QCOMPARE(r.falhas, QStringList{QStringLiteral("Inbox")});
    QVERIFY2(r.logs.filter(QStringLiteral("For safety, NOTHING was deleted from \"Inbox\"")).size() == 1,
             qPrintable(r.logs.join('\n')));
    QCOMPARE(testsupport::read_file(a), antes);
    QCOMPARE(copias_no_cofre(_tmp.path()).size(), copias_antes);
}

// A ".mbox.tmp" copy an older journal entry names (a removal whose last rename failed)
// holds mail that left its file: the next run's clean-up keeps it; a copy no entry
// names is a killed run's half-made one and goes. The entry is found however a JSON
// writer spelled the name, among other entries of the journal.
void TstDuplicateRemover::unfinished_copies_named_by_older_entries_stay_data() {
    QTest::addColumn<QString>("nome");
    QTest::addColumn<bool>("escapado"); // the line spells its non-ASCII characters as \u escapes
    QTest::newRow("a plain name") << QStringLiteral("100000_duplicatas_Inbox.mbox.tmp") << false;
    // The literal is split on purpose: a hex escape takes as many hex digits as follow it, and the
    // "d" and "a" of "da" are hex digits, so in one piece they would be read as part of \xAD.
    QTest::newRow("a name in UTF-8") << QString::fromUtf8("100000_duplicatas_Sa\xC3\xAD"
                                                          "da.mbox.tmp")
                                     << false;
    QTest::newRow("a name an older writer escaped") << QString::fromUtf8("100000_duplicatas_Sa\xC3\xAD"
                                                                         "da.mbox.tmp")
                                                    << true;
}

// Puts two unfinished copies into a vault folder ten days old, of which the journal names one,
// then lets an ordinary removal run its clean-up over them.
void TstDuplicateRemover::unfinished_copies_named_by_older_entries_stay() {
    QFETCH(QString, nome);
    QFETCH(bool, escapado);
    QTemporaryDir vault;
    const QString cofre = vault.filePath(QStringLiteral("vault"));
    qputenv("TIVORE_VAULT_DIR", cofre.toUtf8());
    const QDateTime antes_dias = QDateTime::currentDateTime().addDays(-10);
    const QString dia = cofre + u'/' + antes_dias.toString(QStringLiteral("dd-MM-yyyy"));
    const QString nomeada = dia + u'/' + nome;
    const QString solta = dia + QStringLiteral("/110000_duplicatas_Inbox_1.mbox.tmp");
    // Both copies get the same content and the same folder, so only the journal entry can account
    // for their different fate.
    const QByteArray conteudo = testsupport::build_mbox(2, 40);
    testsupport::write_file(nomeada, conteudo);
    testsupport::write_file(solta, conteudo);
    DetalhesRemocaoDuplicatas d;
    d.total = 2;
    ArquivoRemocaoDuplicatas arq;
    arq.file = _tmp.filePath(QStringLiteral("old/Inbox"));
    arq.pasta = QStringLiteral("Inbox");
    arq.qtd = 2;
    // Written as the older run spelled it, not canonical.
    arq.copia =
        cofre + QStringLiteral("/./") + antes_dias.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral("//") + nome;
    d.arquivos << arq;
    // A second entry of the same kind that names another copy. It is registered first, so the
    // search must go on past an entry that does not match.
    DetalhesRemocaoDuplicatas outra = d;
    outra.arquivos[0].copia = dia + QStringLiteral("/090000_duplicatas_Sent.mbox");
    registrar_acao_recuperacao_em(antes_dias, QStringLiteral("remocao_duplicatas"),
                                  QStringLiteral("Deleted 2 duplicate email(s)"), outra.para_json());
    registrar_acao_recuperacao_em(antes_dias, QStringLiteral("remocao_duplicatas"),
                                  QStringLiteral("Deleted 2 duplicate email(s)"), d.para_json());
    // An entry of another kind, without details, must not stop the search either.
    registrar_acao_recuperacao_em(antes_dias, QStringLiteral("backup"), QStringLiteral("Backup"));
    if (escapado) {
        const QString registro = cofre + QStringLiteral("/_registro/") +
                                 antes_dias.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(".jsonl");
        QByteArray linhas = testsupport::read_file(registro);
        // Checks that the name was written as plain UTF-8. If it were not, the replacement below
        // would change nothing and this row would just repeat the one before.
        QVERIFY(linhas.contains("\xC3\xAD"));
        QVERIFY(testsupport::write_file(registro, linhas.replace("\xC3\xAD", "\\u00ed")));
    }

    // A removal in an unrelated mailbox is enough: the clean-up belongs to the run, not to the
    // file the old copies came from.
    const QString a = _tmp.filePath(QStringLiteral("clean/Inbox"));
    testsupport::write_file(a, testsupport::build_mbox(2));
    const Fim r = remover({{a, {1}, platform::estado_arquivo(a)}});
    QCOMPARE(r.total, 1);
    QVERIFY(QFileInfo::exists(nomeada));
    QCOMPARE(testsupport::read_file(nomeada), conteudo);
    QVERIFY(!QFileInfo::exists(solta));
    // Exactly one copy is reported as removed, and the next check makes sure that it is the one
    // without an entry.
    QCOMPARE(r.logs.filter(QStringLiteral("🧹 Removed an unfinished safety copy")).size(), 1);
    QVERIFY(r.logs.filter(QStringLiteral("🧹 "))[0].contains(QDir::toNativeSeparators(solta)));
}

// A half-made copy another process still has open (a run on another profile writing
// it) is left to that run; once that process is gone, the next run removes it.
void TstDuplicateRemover::copy_another_run_still_writes_stays() {
    QTemporaryDir vault;
    const QString cofre = vault.filePath(QStringLiteral("vault"));
    qputenv("TIVORE_VAULT_DIR", cofre.toUtf8());
    const QString copia = cofre + u'/' + QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")) +
                          QStringLiteral("/120000_duplicatas_INBOX.mbox.tmp");
    testsupport::write_file(copia, testsupport::build_mbox(1, 50));
    int canal[2];
    // The pipe puts the two processes in order: the parent blocks on it until the child has tried
    // to open the copy, so the removal cannot start too early.
    QCOMPARE(::pipe(canal), 0);
    const pid_t filho = ::fork();
    // The child only holds the file open and waits. It is ended by a signal and has no path back
    // into the test, so the parent's temporary folders are not deleted by a second process.
    if (filho == 0) {
        ::close(canal[0]);
        QFile f(copia);
        // Append opens the copy without cutting it. The byte sent back tells whether the open
        // worked; on '0' the parent's check fails instead of testing a copy that nobody holds.
        const char c = f.open(QIODevice::Append) ? '1' : '0';
        (void)!::write(canal[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(canal[1]);
    char c = 0;
    QCOMPARE(::read(canal[0], &c, 1), ssize_t(1));
    ::close(canal[0]);
    QCOMPARE(c, '1');
    const QString a = _tmp.filePath(QStringLiteral("busy/Inbox"));
    testsupport::write_file(a, testsupport::build_mbox(2));
    const Fim r = remover({{a, {1}, platform::estado_arquivo(a)}});
    // The result is only noted here and checked after the child has been killed, so that a failure
    // leaves no process behind. Waiting for the child also makes sure its descriptor is closed
    // before the second run.
    const bool ficou = QFileInfo::exists(copia);
    ::kill(filho, SIGKILL);
    ::waitpid(filho, nullptr, 0);
    QCOMPARE(r.total, 1);
    QVERIFY(ficou);
    QVERIFY(r.logs.filter(QStringLiteral("🧹 ")).isEmpty());

    // The first run took one of the two messages, so the mailbox is filled again for number 1 to
    // exist, and its state is read anew for the second request.
    testsupport::write_file(a, testsupport::build_mbox(2));
    const Fim depois = remover({{a, {1}, platform::estado_arquivo(a)}});
    QCOMPARE(depois.total, 1);
    QVERIFY(!QFileInfo::exists(copia));
    QCOMPARE(depois.logs.filter(QStringLiteral("🧹 Removed an unfinished safety copy")).size(), 1);
}

// A removal over Local Folders and two linked account folders of one profile takes that profile's lock once.
void TstDuplicateRemover::one_profile_one_lock_through_linked_folders() {
    QTemporaryDir d;
    const PerfilLigado p(d.path());
    // Lock files from earlier tests are still there, so the new ones are found by taking the
    // earlier names away from the later list.
    const QStringList antes = arquivos_de_trava();
    QStringList log;
    const ResultadoExecucaoRemocao r =
        executar_remocao_duplicatas({p.pedido(p.local), p.pedido(p.pop), p.pedido(p.imap)}, eventos_de_teste(log));
    QVERIFY2(r.recusa.isEmpty(), qPrintable(r.recusa));
    // One message from each of the three files, so the two reached through links were really
    // processed and not skipped.
    QCOMPARE(r.total_removidos, 3);
    QStringList novas = arquivos_de_trava();
    for (const QString &a : antes)
        novas.removeAll(a);
    QCOMPARE(novas.size(), 1);
}

// A removal killed after it rewrote a file behind a linked account folder, before its line was confirmed: the
// next lock of that profile, taken by another operation through another path (a transfer into Local
// Folders), settles the line.
void TstDuplicateRemover::linked_folder_lines_settled_by_the_profile_lock() {
    QTemporaryDir d;
    const PerfilLigado p(d.path());
    const RemocaoPorArquivo pedido{p.pedido(p.pop)};
    // Only journal steps are counted. Other writes pass by, so the number 2 below means the second
    // journal step, however many steps the copy and the replace take.
    const auto so_diario = [](platform::PassoEscrita passo, const QString &) {
        return passo == platform::PassoEscrita::Diario;
    };
    // Its journal steps: the pending line, then (after the replace) its confirmation.
    const testsupport::ResultadoMorte morte = testsupport::executar_e_morrer_no_passo(
        [&] {
            QStringList log;
            return int(executar_remocao_duplicatas(pedido, eventos_de_teste(log)).total_removidos);
        },
        2, so_diario);
    QVERIFY(morte.morreu);
    // The mailbox already has its new content, message 10 without 11, while its journal line is
    // still pending: the state that the next lock has to settle.
    QCOMPARE(testsupport::read_file(p.pop), testsupport::build_mbox(1, 10));

    // The repair line names the file by its path through the profile, not by the place the link
    // leads to, so this is the text to look for.
    const QString linha_do_arquivo = QDir::toNativeSeparators(p.pop);
    {
        // This lock is asked for from Local Folders, not from the linked folder. The inner block
        // ends the life of its result before the same lock is asked for again.
        const mailstore::ResultadoTravaPerfil t = mailstore::tomar_trava_perfil(
            p.perfil + QStringLiteral("/Mail/Local Folders"), QStringLiteral("mail transfer"));
        QVERIFY2(t, qPrintable(t.erro));
        QVERIFY2(!t.reparos.filter(linha_do_arquivo).isEmpty(), qPrintable(t.reparos.join(u'\n')));
    }
    // Settled once: the next lock has nothing more to say about it.
    const mailstore::ResultadoTravaPerfil t = mailstore::tomar_trava_perfil(
        p.perfil + QStringLiteral("/Mail/Local Folders"), QStringLiteral("mail transfer"));
    QVERIFY2(t, qPrintable(t.erro));
    QVERIFY2(t.reparos.filter(linha_do_arquivo).isEmpty(), qPrintable(t.reparos.join(u'\n')));
}

// The copy a group keeps lies in a file that changes between the search and the lock, while the file of the
// copy to remove is unchanged: the number is dropped (through the request the finder's ticks make), and the
// message never ends up only in the vault.
void TstDuplicateRemover::kept_copy_in_a_changed_file_is_no_proof_data() {
    QTest::addColumn<QString>("mudanca");
    QTest::newRow("Thunderbird compacts it after the user deleted the kept copy") << "compactado";
    QTest::newRow("Thunderbird files a message into it") << "anexado";
    QTest::newRow("its kept copy an interrupted append's tail, cut back by the lock") << "cauda";
}

// Each row makes the same two mailboxes, with the duplicate as number 1 in both, and then changes
// only the one whose copy would be kept.
void TstDuplicateRemover::kept_copy_in_a_changed_file_is_no_proof() {
    QFETCH(QString, mudanca);
    using testsupport::MessageBuilder;
    QTemporaryDir d;
    const QString perfil = d.filePath(QStringLiteral("p.default"));
    testsupport::write_file(perfil + QStringLiteral("/prefs.js"), "");
    const QString mantida = perfil + QStringLiteral("/Mail/Local Folders/Archive");
    const QString removida = perfil + QStringLiteral("/Mail/Local Folders/Inbox");
    const QByteArray dupla = MessageBuilder(7).build();
    // Archive without the duplicate: what it holds after the compaction, and before the
    // interrupted append. Removing the Inbox copy in that state would leave the message only in
    // the vault.
    const QByteArray so_mantida = testsupport::join_mbox({MessageBuilder(1).build()});
    const QByteArray caixa = testsupport::join_mbox({MessageBuilder(2).build(), dupla});
    testsupport::write_file(removida, caixa);
    if (mudanca == u"cauda") {
        // A move killed while appending the copy: its tail is unproven, with its intent record.
        testsupport::write_file(mantida, so_mantida);
        const testsupport::ResultadoMorte morte = testsupport::executar_e_morrer_no_passo(
            [&] {
                // The append is written and forced to disk, but the process leaves before it is
                // completed. A step that fails returns 1 instead, and the check for a death below
                // would report it.
                mailstore::AnexacaoVerificadaMbox a;
                if (!a.abrir(mantida) || !a.escrever(dupla) || !a.escrever("\n") || !a.forcar())
                    return 1;
                ::_exit(137);
            },
            0);
        QVERIFY(morte.morreu);
    } else {
        testsupport::write_file(mantida, testsupport::join_mbox({MessageBuilder(1).build(), dupla}));
    }
    // Whichever way Archive was made, a reader finds two messages in it. In the interrupted case
    // too the tail looks like an ordinary message, so the search would have offered it as the copy
    // to keep.
    QCOMPARE(mailstore::indexar_arquivo_mbox(mantida)->quantidade_mensagens(), qsizetype(2));

    // What the search read: the copy in Archive is kept (the oldest), the one in Inbox ticked.
    const auto item = [](const QString &caminho, qsizetype indice) {
        ItemDuplicata i;
        i.caminho = caminho;
        i.indice = indice;
        i.estado = platform::estado_arquivo(caminho);
        i.identidade = platform::identidade_arquivo(caminho);
        return i;
    };
    GrupoDuplicatas g;
    g.grupo = 1;
    // The order decides: the request is for all but the first, so Archive's copy is the one kept
    // and number 1 of Inbox is the one to remove.
    g.itens << item(mantida, 1) << item(removida, 1);

    if (mudanca == u"compactado") {
        const QString ao_lado = mantida + QStringLiteral(".compact");
        testsupport::write_file(ao_lado, so_mantida);
        // rename() replaces the existing file in one step, which QFile::rename refuses to do. The
        // path then leads to another file, so its identity differs as well as its content.
        QVERIFY(::rename(QFile::encodeName(ao_lado).constData(), QFile::encodeName(mantida).constData()) == 0);
    } else if (mudanca == u"anexado") {
        QFile f(mantida);
        QVERIFY(f.open(QIODevice::Append));
        // The kept copy is still there, still number 1. The request is dropped all the same,
        // because the numbers were read from a file that has changed since.
        f.write("\n" + MessageBuilder(3).build());
    }
    // In the interrupted case nothing is changed here: Archive is cut back when the run takes the
    // profile's lock. The list of copies is taken beforehand to show that this run adds none.
    const QStringList cofre_antes = copias_no_cofre(_tmp.filePath(QStringLiteral("vault")));
    QStringList log;
    const ResultadoExecucaoRemocao r =
        executar_remocao_duplicatas(pedido_todas_menos_a_primeira({g}), eventos_de_teste(log));
    // Inbox itself never changed, so a check of that file alone would have let the removal
    // through. Its bytes must be the same and the log must say that messages were left alone.
    QCOMPARE(r.total_removidos, 0);
    QCOMPARE(testsupport::read_file(removida), caixa);
    QCOMPARE(copias_no_cofre(_tmp.filePath(QStringLiteral("vault"))), cofre_antes);
    QVERIFY2(!log.filter(QStringLiteral("were left alone")).isEmpty(), qPrintable(log.join(u'\n')));
}

// Runs the tests without a graphical application, so no display is needed.
QTEST_GUILESS_MAIN(TstDuplicateRemover)
#include "tst_duplicate_remover.moc"
