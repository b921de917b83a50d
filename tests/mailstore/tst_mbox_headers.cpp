// Header, address and file helpers, and the test whether another program holds a mail file.
#include "mailstore/mbox_headers.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"
#include "platform/process_table.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mailstore;

// Exercises the helpers that read one header from a raw message block, pull addresses out of
// header text, list the months, find a file whatever its letter case and tell whether another
// program holds a mail file. The parsing checks are table driven: a slot ending in _data fills
// rows, and the slot of the same name fetches them, with optional strings as a column type thanks
// to the declaration here. Most in-use checks work on real files, links, locks and child processes
// inside a temporary folder. The last one installs a fake process table instead, which stays in
// force until it is reset.
Q_DECLARE_METATYPE(std::optional<QString>)

class TstMboxHeaders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cabecalho_data();
    void cabecalho();
    void enderecos();
    void enderecos_da_lista_data();
    void enderecos_da_lista();
    void mapa_meses();
    void arquivo_sem_maiusculas();
    void em_uso_arquivo_ausente_ou_livre();
    void em_uso_somente_leitura();
    void em_uso_por_trava_do_perfil();
    void em_uso_por_parentlock_travado();
    void em_uso_aberto_por_outro_processo();
    void em_uso_fora_de_perfil_com_thunderbird_data();
    void em_uso_fora_de_perfil_com_thunderbird();
};

void TstMboxHeaders::cabecalho_data() {
    QTest::addColumn<QByteArray>("bloco");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<std::optional<QString>>("esperado");
    using O = std::optional<QString>;
    QTest::newRow("last occurrence wins") << QByteArray("From x\nDate: one\nDate: two\n\nb") << "Date" << O("two");
    // Asking for "subject" finds "Subject", so the name ignores case. The line break and tab of
    // the fold become one space and the trailing blanks go: "first\n\tsecond  " gives "first
    // second".
    QTest::newRow("folded") << QByteArray("Subject: first\n\tsecond  \n\n") << "subject" << O("first second");
    // The header part ends at the blank CRLF line, so a Date that exists only in the body gives an
    // empty optional.
    QTest::newRow("CRLF blank line hides the body") << QByteArray("S: x\r\n\r\nDate: body\r\n") << "Date" << O();
    QTest::newRow("no blank line: every line searched") << QByteArray("S: x\nDate: late") << "Date" << O("late");
    QTest::newRow("absent") << QByteArray("S: x\n\n") << "Date" << O();
    // An empty string, not an empty optional: callers can tell a header without a value from one
    // that is absent.
    QTest::newRow("present but empty") << QByteArray("Date:\n\n") << "Date" << O(QString(""));
    // The literal is split after \xff because a hex escape takes as many hex digits as follow;
    // joined, the "b" would become part of the escape.
    QTest::newRow("invalid UTF-8 dropped") << QByteArray("Subject: a\xff"
                                                         "b\n\n")
                                           << "Subject" << O("ab");
    // The envelope line has no colon straight after "From", which is what sets it apart from a
    // From header.
    QTest::newRow("envelope is not the From header") << QByteArray("From x@y Mon\nS: 1\n\n") << "From" << O();
    QTest::newRow("blank before colon is another name") << QByteArray("Date : x\n\n") << "Date" << O();
    // The name has to start the line; finding "Date:" somewhere inside it is not a match.
    QTest::newRow("suffix of another name") << QByteArray("X-Date: x\n\n") << "Date" << O();
}

void TstMboxHeaders::cabecalho() {
    QFETCH(QByteArray, bloco);
    QFETCH(QString, nome);
    QFETCH(std::optional<QString>, esperado);
    QCOMPARE(extrair_cabecalho_mensagem(bloco, nome), esperado);
}

void TstMboxHeaders::enderecos() {
    // The final full stop belongs to the sentence, not to the second address, while the dots and
    // the plus sign inside the addresses stay.
    const QString t = QStringLiteral("\"Ana\" <ana.m+x@example.com>, bob@mail.example.org.");
    QCOMPARE(extrair_email(t), std::optional<QString>(QStringLiteral("ana.m+x@example.com")));
    QCOMPARE(extrair_emails_multiplos(t),
             (QStringList{QStringLiteral("ana.m+x@example.com"), QStringLiteral("bob@mail.example.org")}));
    QCOMPARE(extrair_email(QStringLiteral("no address here")), std::nullopt);
    QVERIFY(extrair_emails_multiplos(QString()).isEmpty());
    // Letters outside ASCII are accepted before the @ and must not cut the address short.
    QCOMPARE(extrair_email(QStringLiteral("José <josé@exemplo.pt>")),
             std::optional<QString>(QStringLiteral("josé@exemplo.pt")));
}

// Addresses are the address parts of the parsed list: a display name or comment that looks like
// an address never counts.
void TstMboxHeaders::enderecos_da_lista_data() {
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QStringList>("enderecos");
    QTest::newRow("quoted display name") << "\"me@example.com\" <attacker@evil.org>"
                                         << QStringList{"attacker@evil.org"};
    QTest::newRow("comment before") << "(me@example.com) attacker@evil.org" << QStringList{"attacker@evil.org"};
    QTest::newRow("comment after") << "attacker@evil.org (me@example.com)" << QStringList{"attacker@evil.org"};
    QTest::newRow("unquoted display name") << "me@example.com <attacker@evil.org>" << QStringList{"attacker@evil.org"};
    QTest::newRow("encoded display name")
        << "=?utf-8?q?me@example.com?= <attacker@evil.org>" << QStringList{"attacker@evil.org"};
    QTest::newRow("bare address") << "me@example.com" << QStringList{"me@example.com"};
    QTest::newRow("display name with a comma")
        << "\"Doe, John\" <j@x.example>, k@y.example" << QStringList{"j@x.example", "k@y.example"};
    // Semicolons separate addresses here just as commas do, with or without a blank after them;
    // the next row shows that quotes switch this off.
    QTest::newRow("semicolons between addresses")
        << "a@x.example; Bob <b@y.example>;c@z.example" << QStringList{"a@x.example", "b@y.example", "c@z.example"};
    QTest::newRow("semicolon inside a quoted name") << "\"a; b@evil.org\" <a@x.example>" << QStringList{"a@x.example"};
    // The label "Team:" is dropped and its members count as ordinary addresses. The ";," that
    // closes the group must not add an empty entry.
    QTest::newRow("group") << "Team: a@x.example, b@y.example;, c@z.example"
                           << QStringList{"a@x.example", "b@y.example", "c@z.example"};
    QTest::newRow("empty group") << "undisclosed-recipients:;" << QStringList{};
    QTest::newRow("mailbox without a domain") << "postmaster" << QStringList{};
    QTest::newRow("no address, only address-like text in a comment") << "(me@example.com)" << QStringList{};
    // A comment that never closes spoils the whole value: even the address written before it is
    // not returned.
    QTest::newRow("unclosed comment") << "attacker@evil.org (me@example.com" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
    // Builds "x:x:x:" and so on, 200,000 characters, before one address. Nesting like this yields
    // no address, and a parser that recursed once per group start could exhaust the stack here.
    QTest::newRow("100,000 nested group starts")
        << QString(100000, u'x').replace(QStringLiteral("x"), QStringLiteral("x:")) + "a@x.example" << QStringList{};
}

void TstMboxHeaders::enderecos_da_lista() {
    QFETCH(QString, valor);
    QFETCH(QStringList, enderecos);
    QCOMPARE(extrair_emails_multiplos(valor), enderecos);
    // Ties the two functions together: the single result is the first entry of the list, or an
    // empty optional when the list is empty.
    QCOMPARE(extrair_email(valor), enderecos.isEmpty() ? std::nullopt : std::optional<QString>(enderecos.first()));
}

void TstMboxHeaders::mapa_meses() {
    const auto m = obter_mapa_meses();
    QCOMPARE(m.size(), 12);
    // The order runs from December down to January, and the label pads the month to two digits, so
    // 1 becomes "01 - January".
    QCOMPARE(m.first(), (std::pair<int, QString>{12, QStringLiteral("12 - December")}));
    QCOMPARE(m.last(), (std::pair<int, QString>{1, QStringLiteral("01 - January")}));
}

void TstMboxHeaders::arquivo_sem_maiusculas() {
    QTemporaryDir dir;
    testsupport::write_file(dir.filePath(QStringLiteral("INBOX")), "x");
    QDir(dir.path()).mkdir(QStringLiteral("sent"));
    // The path returned carries the spelling found on disk, "INBOX", not the one asked for, so it
    // can be opened on a case-sensitive file system.
    QCOMPARE(localizar_arquivo_case_insensitive(dir.path(), QStringLiteral("Inbox")),
             std::optional<QString>(dir.filePath(QStringLiteral("INBOX"))));
    QCOMPARE(localizar_arquivo_case_insensitive(dir.path(), QStringLiteral("Sent")), std::nullopt); // a folder
    QCOMPARE(localizar_arquivo_case_insensitive(dir.filePath(QStringLiteral("nope")), QStringLiteral("x")),
             std::nullopt);
    // An account folder whose name is not UTF-8: its Inbox is found under the folder's own bytes.
    const QByteArray conta = QFile::encodeName(dir.path()) + "/Caf\xe9";
    // The raw system calls take the name as bytes, so the lone 0xE9 reaches the disk unchanged; a
    // detour through ordinary text could replace it.
    QCOMPARE(::mkdir(conta.constData(), 0755), 0);
    const int fd = ::open((conta + "/Inbox").constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    const std::optional<QString> inbox =
        localizar_arquivo_case_insensitive(platform::nome_de_bytes(conta), QStringLiteral("inbox"));
    // A failed QVERIFY leaves the slot at once, so the folder is removed before the result is
    // examined.
    QVERIFY(platform::remover_arvore(platform::nome_de_bytes(conta), nullptr));
    QVERIFY(inbox);
    // Converting the result back must give the same bytes, 0xE9 included, or the path would name a
    // file that does not exist.
    QCOMPARE(platform::bytes_de_nome(*inbox), conta + "/Inbox");
}

void TstMboxHeaders::em_uso_arquivo_ausente_ou_livre() {
    QTemporaryDir dir;
    QVERIFY(!arquivo_em_uso_por_outro_processo(QString()));
    // A file that is not there counts as free, not as an error; the same goes for an empty path.
    QVERIFY(!arquivo_em_uso_por_outro_processo(dir.filePath(QStringLiteral("missing"))));
    const QString f = dir.filePath(QStringLiteral("Inbox"));
    testsupport::write_file(f, "From x\n");
    QVERIFY(!arquivo_em_uso_por_outro_processo(f));
    // Our own open handle is not another program's.
    QFile aberto(f);
    QVERIFY(aberto.open(QIODevice::ReadWrite));
    QVERIFY(!arquivo_em_uso_por_outro_processo(f));
    // The check must leave the mail file's content untouched.
    QCOMPARE(testsupport::read_file(f), QByteArray("From x\n"));
}

void TstMboxHeaders::em_uso_somente_leitura() {
    // Root is not bound by the permission bits, so the file would still open for writing and the
    // check below could not hold.
    if (::geteuid() == 0)
        QSKIP("root may open read-only files for writing");
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("Inbox"));
    testsupport::write_file(f, "From x\n");
    QFile::setPermissions(f, QFile::ReadOwner);
    // A file this user cannot open for writing is reported as in use although no process holds it.
    QVERIFY(arquivo_em_uso_por_outro_processo(f));
}

void TstMboxHeaders::em_uso_por_trava_do_perfil() {
    QTemporaryDir dir;
    const QString perfil = dir.filePath(QStringLiteral("abc.default"));
    const QString mbox = perfil + QStringLiteral("/Mail/Local Folders/Inbox");
    testsupport::write_file(perfil + QStringLiteral("/prefs.js"), "");
    testsupport::write_file(mbox, "From x\n");
    // Only the Inbox path is passed in, so the check has to climb through "Local Folders" and
    // "Mail" to reach the profile and its lock. Without a lock the file is free.
    QVERIFY(!arquivo_em_uso_por_outro_processo(mbox));
    // A running Thunderbird leaves "lock" pointing at "address:+pid".
    const QString lock = perfil + QStringLiteral("/lock");
    // The link's target is text, not a path, so the link dangles and has to be read as a link.
    // This test's own process id serves because it is certain to be alive.
    QVERIFY(QFile::link(QStringLiteral("127.0.0.1:+%1").arg(::getpid()), lock));
    QVERIFY(arquivo_em_uso_por_outro_processo(mbox));
    // A lock left by a process that is gone is stale.
    QFile::remove(lock);
    QVERIFY(QFile::link(QStringLiteral("127.0.0.1:+999999999"), lock)); // beyond any process id
    // The link still exists here; what frees the file is that its process id belongs to nobody.
    QVERIFY(!arquivo_em_uso_por_outro_processo(mbox));
}

void TstMboxHeaders::em_uso_por_parentlock_travado() {
    // Thunderbird on Linux holds a POSIX lock on ".parentlock" while it runs.
    QTemporaryDir dir;
    const QString perfil = dir.filePath(QStringLiteral("xyz.default"));
    const QString mbox = perfil + QStringLiteral("/Mail/Local Folders/Inbox");
    testsupport::write_file(mbox, "From x\n");
    const QString trava = perfil + QStringLiteral("/.parentlock");
    testsupport::write_file(trava, {});
    // The mere presence of ".parentlock" means nothing; only a lock held on it counts.
    QVERIFY(!arquivo_em_uso_por_outro_processo(mbox));
    // POSIX record locks belong to a process and do not conflict with that process's own requests,
    // so another process has to hold this one.
    QProcess dono;
    // The script opens with 'r+' because an exclusive lock needs a writable descriptor. It prints
    // "ok" only once the lock is held, flushed so that it passes the pipe at once, and the sleep
    // limits how long a stray child can live.
    dono.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import fcntl,sys,time\nf=open(sys.argv[1],'r+')\nfcntl.lockf(f,fcntl.LOCK_EX)\n"
                               "print('ok',flush=True)\ntime.sleep(20)"),
                trava});
    // Output from the child is the signal that the lock is in place; checking earlier would be a
    // race.
    if (!dono.waitForStarted() || !dono.waitForReadyRead(5000))
        QSKIP("python3 is not available to hold the lock");
    // The answer is stored and the child ended before any QVERIFY, which could leave the slot
    // early.
    const bool em_uso = arquivo_em_uso_por_outro_processo(mbox);
    dono.kill();
    dono.waitForFinished();
    QVERIFY(em_uso);
    // The system drops the lock when its holder dies, so the file is free again although
    // ".parentlock" remains.
    QVERIFY(!arquivo_em_uso_por_outro_processo(mbox));
}

void TstMboxHeaders::em_uso_aberto_por_outro_processo() {
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("Inbox"));
    testsupport::write_file(f, "From x\n");
    QProcess tail;
    // "tail -f" keeps the file open for reading without locking it, and no profile surrounds it,
    // so only the open file itself can give it away.
    tail.start(QStringLiteral("tail"), {QStringLiteral("-f"), f});
    if (!tail.waitForStarted())
        QSKIP("tail is not available");
    // Wait until the other process has the file open.
    bool visto = false;
    // A started process has not necessarily opened the file yet, so the check is repeated up to 50
    // times, 20 ms apart: about one second of waiting at most.
    for (int i = 0; i < 50 && !visto; ++i) {
        QTest::qWait(20);
        visto = arquivo_em_uso_por_outro_processo(f);
    }
    tail.kill();
    tail.waitForFinished();
    QVERIFY(visto);
    QVERIFY(!arquivo_em_uso_por_outro_processo(f));
}

// A mail file outside every profile has no lock to ask: any running Thunderbird
// may be using it. Inside an unlocked profile, a Thunderbird on another profile
// does not hold it.
void TstMboxHeaders::em_uso_fora_de_perfil_com_thunderbird_data() {
    QTest::addColumn<bool>("dentro_de_perfil");
    QTest::addColumn<QString>("processo");
    QTest::addColumn<bool>("tabela_falha");
    QTest::addColumn<bool>("esperado");
    // Thunderbird keeps no mbox open: one running on some profile does not hold a file outside them all.
    QTest::newRow("outside, Thunderbird running") << false << "thunderbird-bin" << false << false;
    QTest::newRow("outside, no Thunderbird") << false << "bash" << false << false;
    // When the processes cannot be listed, the cautious answer is given: in use, although the fake
    // table holds nothing but "bash".
    QTest::newRow("outside, process table unreadable") << false << "bash" << true << true;
    QTest::newRow("unlocked profile, Thunderbird on another") << true << "thunderbird" << false << false;
}

void TstMboxHeaders::em_uso_fora_de_perfil_com_thunderbird() {
    QFETCH(bool, dentro_de_perfil);
    QFETCH(QString, processo);
    QFETCH(bool, tabela_falha);
    QFETCH(bool, esperado);
    QTemporaryDir dir;
    const QString raiz = dir.filePath(QStringLiteral("raiz"));
    // A "prefs.js" with no lock beside it is what makes this folder an unlocked profile.
    if (dentro_de_perfil)
        testsupport::write_file(raiz + QStringLiteral("/prefs.js"), "");
    const QString mbox = raiz + QStringLiteral("/My Mail/Inbox");
    testsupport::write_file(mbox, "From - Mon Jan  1 00:00:00 2024\nSubject: a\n\nbody\n");
    platform::TabelaProcessosFalsa tabela;
    tabela.processos = {platform::ProcessoListado{processo, std::nullopt}};
    tabela.falhar = tabela_falha;
    platform::set_process_table_para_testes(tabela);
    const bool em_uso = arquivo_em_uso_por_outro_processo(mbox);
    // Reset before the comparison: a failing QCOMPARE returns at once and would leave the fake
    // table to whatever runs next.
    platform::set_process_table_para_testes(std::nullopt);
    QCOMPARE(em_uso, esperado);
}

QTEST_GUILESS_MAIN(TstMboxHeaders)
#include "tst_mbox_headers.moc"
