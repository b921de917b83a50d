// The removal worker: counts from what was really removed, a file changed since
// the search, a file in use at the replace and a vault that cannot be written.
#include "analysis/duplicate_remover_worker.h"
#include "mailstore/mbox_scanner.h"
#include "platform/file_ops.h"
#include "support/failing_device.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Fim {
    qint64 total = -1;
    QStringList falhas;
    QList<ResultadoRemocaoArquivo> resultados;
    QStringList logs;
};

Fim remover(const RemocaoPorArquivo &pedido) {
    DuplicateRemoverWorker w(pedido);
    Fim f;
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

QStringList copias_no_cofre(const QString &cofre) {
    QStringList r;
    QDirIterator it(cofre, {QStringLiteral("*.mbox")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << it.next();
    return r;
}

} // namespace

class TstDuplicateRemover : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        QVERIFY(_tmp.isValid());
        qputenv("TIVORE_VAULT_DIR", _tmp.filePath(QStringLiteral("vault")).toUtf8());
    }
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

private:
    QTemporaryDir _tmp;
};

void TstDuplicateRemover::counts_come_from_real_removals() {
    const QString f = _tmp.filePath(QStringLiteral("c/Inbox"));
    testsupport::write_file(f, testsupport::build_mbox(3));
    // Number 7 names nothing: the file says so and only 2 count.
    const Fim r = remover({{f, {0, 2, 7}, platform::estado_arquivo(f)}});
    QCOMPARE(r.total, 2);
    QVERIFY(r.falhas.isEmpty());
    QCOMPARE(r.resultados.size(), 1);
    QCOMPARE(r.resultados[0].resultado.removidas, 2);
    QVERIFY(r.logs.contains(
        QStringLiteral("🗑️ 2 duplicate(s) removed from: Inbox (1 of the 3 asked for were no longer "
                       "in the file)")));
    QCOMPARE(testsupport::read_file(f), testsupport::build_mbox(1, 1));
}

void TstDuplicateRemover::display_name_data() {
    QTest::addColumn<QString>("caminho");
    QTest::addColumn<QString>("nome");
    QTest::newRow("POP account") << "/h/.thunderbird/ab.default/Mail/pop.a.com/Inbox"
                                 << "pop.a.com / Inbox";
    QTest::newRow("IMAP account") << "/h/.thunderbird/ab.default/ImapMail/imap.b.com/INBOX"
                                  << "imap.b.com / Inbox";
    QTest::newRow("Local Folders sub-folder") << "/h/ab.default/Mail/Local Folders/Archives.sbd/2020"
                                              << "Local Folders / Archives / 2020";
    QTest::newRow("Windows path") << "C:\\P\\ab.default\\Mail\\pop.a.com\\sent"
                                  << "pop.a.com / Sent";
    QTest::newRow("folder named Mail inside an account") << "/h/ab.default/Mail/Local Folders/Mail.sbd/Inbox"
                                                         << "Local Folders / Mail / Inbox";
    QTest::newRow("outside a mail store") << "/tmp/c/inbox"
                                          << "Inbox";
    QTest::newRow("file right under Mail") << "/h/ab.default/Mail/Inbox"
                                           << "Inbox";
}

void TstDuplicateRemover::display_name() {
    QFETCH(QString, caminho);
    QFETCH(QString, nome);
    QCOMPARE(nome_exibicao_remocao(caminho), nome);
}

void TstDuplicateRemover::two_accounts_inbox_told_apart() {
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
    const platform::EstadoArquivo ea = platform::estado_arquivo(a);
    const platform::EstadoArquivo eb = platform::estado_arquivo(b);
    // Thunderbird appended to A after the search: number 1 may now name other mail.
    const QByteArray depois = testsupport::build_mbox(3);
    testsupport::write_file(a, depois);
    const Fim r = remover({{a, {1}, ea}, {b, {1}, eb}});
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
    inj.em_uso = [&](const QString &c) { return c == a; };
    platform::set_injecao_falhas_para_testes(inj);
    const Fim r = remover({{a, {0}, platform::estado_arquivo(a)}});
    QCOMPARE(r.total, 0);
    QCOMPARE(r.falhas, QStringList{QStringLiteral("Inbox")});
    QCOMPARE(
        r.logs.filter(QStringLiteral("⚠️ I couldn't rewrite Inbox -- Thunderbird is probably still open")).size(),
        1);
    QCOMPARE(testsupport::read_file(a), antes);
    QVERIFY(!QFile::exists(a + QStringLiteral(".tivore_tmp")));
}

void TstDuplicateRemover::vault_unwritable() {
    const QString bloqueio = _tmp.filePath(QStringLiteral("file-not-folder"));
    testsupport::write_file(bloqueio, "x");
    // Both places the vault may go are blocked by files.
    qputenv("TIVORE_VAULT_DIR", (bloqueio + QStringLiteral("/vault")).toUtf8());
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", _tmp.filePath(QStringLiteral("home")).toUtf8());
    testsupport::write_file(_tmp.filePath(QStringLiteral("home/Documents")), "x");
    const QString a = _tmp.filePath(QStringLiteral("v/Inbox"));
    const QByteArray antes = testsupport::build_mbox(2);
    testsupport::write_file(a, antes);
    const qsizetype copias_antes = copias_no_cofre(_tmp.path()).size();
    const Fim r = remover({{a, {0}, platform::estado_arquivo(a)}});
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
    QCOMPARE(copias_no_cofre(_tmp.path()).size(), copias_antes);
}

// Only a file held by another program gets the sentence about Thunderbird; other
// causes are named as they are.
void TstDuplicateRemover::other_causes_do_not_blame_thunderbird_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("linha");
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
    const platform::EstadoArquivo estado = platform::estado_arquivo(a);
    testsupport::FalhasInjetadas inj;
    if (caso == u"somente_leitura") {
        QVERIFY(QFile::setPermissions(a, QFile::ReadOwner | QFile::ReadGroup));
        linha = linha.arg(QDir::toNativeSeparators(a));
    } else if (caso == u"disco_cheio") {
        inj.disco_cheio(QStringLiteral(".tivore_tmp"), 0);
    } else {
        inj.leitura_curta(QStringLiteral("/Inbox"), antes.size() - 10);
    }
    const Fim r = remover({{a, {0}, estado}});
    QFile::setPermissions(a, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(r.falhas, QStringList{QStringLiteral("Inbox")});
    QVERIFY2(r.logs.filter(linha).size() == 1, qPrintable(r.logs.join(u'\n')));
    QCOMPARE(r.logs.filter(QStringLiteral("Thunderbird")).size(), 0);
    QCOMPARE(testsupport::read_file(a), antes);
}

QTEST_GUILESS_MAIN(TstDuplicateRemover)
#include "tst_duplicate_remover.moc"
