// The whole-file identity test of a mail file against its backup copy, and the
// free-space check of a rewrite.
#include "cleanup/identidade_backup.h"
#include "platform/file_ops.h"
#include "support/failing_device.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace cleanup;
using testsupport::write_file;

namespace {

// A file bigger than the sampled test's 17 windows of 256 KiB cover, with its bytes all different.
QByteArray conteudo_grande() {
    // The windows named above cover 17 * 262144 = 4456448 bytes, and the loop goes on until there
    // are at least 5242880, so some bytes lie outside them. The size so far is passed as the
    // second argument, which gives each added piece a different value.
    QByteArray b = testsupport::build_mbox(2000);
    while (b.size() < 5 * 1024 * 1024)
        b += testsupport::build_mbox(2000, int(b.size()));
    return b;
}

} // namespace

// Most tests write an active file and a copy, then ask copia_identica_no_backup for a verdict. The
// callback given as its fourth argument is called during the comparison, which lets a test change
// a file, cancel or count blocks midway. FalhasInjetadas replaces reads and free-space answers
// while it is in scope.
class TstIdentidadeBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tabela_de_casos_data();
    void tabela_de_casos();
    void um_byte_onde_nenhuma_amostra_olha();
    void tamanhos_diferentes_nada_e_lido();
    void mesmo_arquivo_por_dois_caminhos();
    void arquivo_crescendo_durante_a_leitura();
    void erro_de_leitura_nunca_e_identico();
    void cancelamento_na_enesima_bomba();
    void progresso_e_estado_verificado();
    void espaco_livre_pela_costura();
};

void TstIdentidadeBackup::tabela_de_casos_data() {
    QTest::addColumn<QString>("ativo"); // "empty", "missing", "folder" or content
    QTest::addColumn<QString>("backup");
    QTest::addColumn<bool>("identica");
    QTest::newRow("both empty") << "empty"
                                << "empty" << true;
    QTest::newRow("active empty, backup not") << "empty"
                                              << "From a\n"
                                              << false;
    QTest::newRow("backup empty, active not") << "From a\n"
                                              << "empty" << false;
    QTest::newRow("active missing") << "missing"
                                    << "From a\n"
                                    << false;
    QTest::newRow("backup missing") << "From a\n"
                                    << "missing" << false;
    // Two absent files do not differ, but there is no copy to rely on, so the answer must still be
    // no.
    QTest::newRow("both missing") << "missing"
                                  << "missing" << false;
    QTest::newRow("active is a folder") << "folder"
                                        << "From a\n"
                                        << false;
    QTest::newRow("backup is a folder") << "From a\n"
                                        << "folder" << false;
    QTest::newRow("equal small") << "From a\nx\n"
                                 << "From a\nx\n"
                                 << true;
    // Both texts have 9 bytes, so the size cannot give the difference away. It is at index 7, the
    // last byte of the second 4-byte block in the repeated check.
    QTest::newRow("second-to-last byte differs") << "From a\nx\n"
                                                 << "From a\ny\n"
                                                 << false;
    // The difference is at index 8, alone in a third, partial block of 4, so a comparison that
    // skipped the incomplete tail would miss it.
    QTest::newRow("final byte differs") << "From a\nx\n"
                                        << "From a\nx " << false;
}

void TstIdentidadeBackup::tabela_de_casos() {
    QFETCH(QString, ativo);
    QFETCH(QString, backup);
    QFETCH(bool, identica);
    QTemporaryDir dir;
    // Turns a row's word into something on disk and returns its path. For "missing" nothing is
    // created, so the path returned leads nowhere; a text that is none of the special words
    // becomes the file's content.
    const auto fazer = [&](const QString &nome, const QString &tipo) {
        const QString c = dir.filePath(nome);
        if (tipo == u"empty")
            write_file(c, QByteArray());
        else if (tipo == u"folder")
            QDir().mkpath(c);
        else if (tipo != u"missing")
            write_file(c, tipo.toUtf8());
        return c;
    };
    const QString a = fazer("a", ativo), b = fazer("b", backup);
    const CopiaIdentica r = copia_identica_no_backup(a, b);
    QCOMPARE(r.identica, identica);
    // A reason is given exactly when the answer is no.
    QCOMPARE(r.motivo.isEmpty(), identica);
    // Blocks of 4 bytes: a difference at a block's first or last byte is seen as well.
    QCOMPARE(copia_identica_no_backup(a, b, {}, {}, 4).identica, identica);
}

void TstIdentidadeBackup::um_byte_onde_nenhuma_amostra_olha() {
    // The sampled test looked at 17 windows of 256 KiB; one byte between two windows went unnoticed.
    QTemporaryDir dir;
    const QByteArray dados = conteudo_grande();
    const qint64 tamanho = dados.size();
    // With 5242880 bytes, a sixteenth is 327680; adding a window of 262144 and 1000 more gives
    // 590824, which is still before the next window at 655360. The check below confirms that this
    // also holds for the real size.
    const qint64 entre = tamanho / 16 + 262144 + 1000; // after the first inner window, before the second
    QVERIFY(entre < 2 * tamanho / 16);
    QByteArray outro = dados;
    // Picks a letter other than the one already there, so exactly one byte changes and the size
    // stays equal.
    outro[entre] = outro[entre] == 'x' ? 'y' : 'x';
    write_file(dir.filePath("a"), dados);
    write_file(dir.filePath("b"), outro);
    // The control: an untouched copy must pass, which shows that the refusal of "b" comes from the
    // changed byte.
    write_file(dir.filePath("c"), dados);
    QVERIFY(!copia_identica_no_backup(dir.filePath("a"), dir.filePath("b")).identica);
    QVERIFY(copia_identica_no_backup(dir.filePath("a"), dir.filePath("c")).identica);
    // Also with a small block, so the difference falls in a later block than the first.
    QVERIFY(!copia_identica_no_backup(dir.filePath("a"), dir.filePath("b"), {}, {}, 4096).identica);
}

void TstIdentidadeBackup::tamanhos_diferentes_nada_e_lido() {
    QTemporaryDir dir;
    // The sizes are 10 and 9 bytes, which is enough to refuse without opening the contents.
    write_file(dir.filePath("a"), "From a\nxy\n");
    write_file(dir.filePath("b"), "From a\nx\n");
    testsupport::FalhasInjetadas f;
    QVERIFY(!copia_identica_no_backup(dir.filePath("a"), dir.filePath("b")).identica);
    QCOMPARE(f.leituras(), 0);
    // Now both files have 10 bytes, so they have to be read. This also proves that the counter
    // works and that the zero above was not just a counter that stands still.
    write_file(dir.filePath("b"), "From a\nxz\n");
    QVERIFY(!copia_identica_no_backup(dir.filePath("a"), dir.filePath("b")).identica);
    QVERIFY(f.leituras() > 0);
}

// A second name for the same file is no backup: a rewrite in place would change both. The answer
// must be no even though the bytes are equal, whether the second name is a hard link, a symbolic
// link or a path through a linked folder.
void TstIdentidadeBackup::mesmo_arquivo_por_dois_caminhos() {
    QTemporaryDir dir;
    write_file(dir.filePath("a"), "From a\nx\n");
    QVERIFY(::link(QFile::encodeName(dir.filePath("a")).constData(),
                   QFile::encodeName(dir.filePath("hard")).constData()) == 0);
    QVERIFY(QFile::link(dir.filePath("a"), dir.filePath("sym")));
    QVERIFY(!copia_identica_no_backup(dir.filePath("a"), dir.filePath("hard")).identica);
    QVERIFY(!copia_identica_no_backup(dir.filePath("sym"), dir.filePath("a")).identica);
    // A backup folder that is the profile through a link: the same file again.
    QVERIFY(QFile::link(dir.path(), dir.filePath("../" + QFileInfo(dir.path()).fileName() + "-link")));
    const QString pelo_link = dir.path() + "-link/a";
    QVERIFY(!copia_identica_no_backup(dir.filePath("a"), pelo_link).identica);
    // The link was made beside the temporary folder, not in it, so QTemporaryDir would not remove
    // it. QFile::remove deletes the link and leaves its target.
    QFile::remove(dir.path() + "-link");
}

void TstIdentidadeBackup::arquivo_crescendo_durante_a_leitura() {
    QTemporaryDir dir;
    const QByteArray dados = conteudo_grande();
    write_file(dir.filePath("a"), dados);
    write_file(dir.filePath("b"), dados);
    // Growth must be noticed on either side, so each file has its turn as the one that changes.
    for (const char *lado : {"a", "b"}) {
        int bombas = 0;
        const CopiaIdentica r = copia_identica_no_backup(
            dir.filePath("a"), dir.filePath("b"), {},
            [&] {
                // With at least 5 MiB and blocks of 1 MiB there are five or more calls, so the
                // second one falls in the middle of the reading. Only the added bytes differ; the
                // part that was there at the start still matches.
                if (++bombas == 2) {
                    QFile f(dir.filePath(lado));
                    QVERIFY(f.open(QIODevice::Append));
                    f.write("From new\nz\n");
                }
            },
            1048576);
        QVERIFY2(!r.identica, lado);
        // Puts the original content back, so that the next round, and the rewrite test after the
        // loop, start from two equal files.
        write_file(dir.filePath(lado), dados);
    }
    // Rewritten in place with the same bytes and size: the modification time moved.
    int bombas = 0;
    const CopiaIdentica r = copia_identica_no_backup(
        dir.filePath("a"), dir.filePath("b"), {},
        [&] {
            if (++bombas == 2) {
                QFile f(dir.filePath("a"));
                QVERIFY(f.open(QIODevice::ReadWrite));
                f.seek(10);
                // Writes the byte that is already there, so neither content nor size can reveal
                // the change.
                f.write(dados.mid(10, 1));
                // The file is closed before its time is set; a buffered write flushed later would
                // replace that time with the current one.
                f.close();
                // Setting the time explicitly keeps the test from depending on how finely the file
                // system records it, since the rewrite could fall in the same tick as the
                // creation.
                testsupport::set_mtime(dir.filePath("a"), 1000000000.0);
            }
        },
        1048576);
    QVERIFY(!r.identica);
}

void TstIdentidadeBackup::erro_de_leitura_nunca_e_identico() {
    QTemporaryDir dir;
    const QByteArray dados = conteudo_grande();
    write_file(dir.filePath("a"), dados);
    write_file(dir.filePath("b"), dados);
    {
        testsupport::FalhasInjetadas f;
        // Both files hold the same bytes, so only the failed read can explain a refusal.
        f.leitura_falha("/b");
        QVERIFY(!copia_identica_no_backup(dir.filePath("a"), dir.filePath("b"), {}, {}, 1048576).identica);
    }
    {
        testsupport::FalhasInjetadas f;
        // The cut comes after 2097169 bytes, 17 bytes into the third block. The two full blocks
        // before it match, so an early end must not be taken for the normal end of the file.
        f.leitura_curta("/a", 2 * 1048576 + 17); // the file seems to end early
        QVERIFY(!copia_identica_no_backup(dir.filePath("a"), dir.filePath("b"), {}, {}, 1048576).identica);
    }
    // The injected failures ended with their blocks, so the same call on the same files must
    // succeed again.
    QVERIFY(copia_identica_no_backup(dir.filePath("a"), dir.filePath("b"), {}, {}, 1048576).identica);
    // A file that cannot be opened.
    QFile::setPermissions(dir.filePath("b"), QFileDevice::WriteOwner);
    // Root can read a file whatever its permission bits say, and the checks below would then prove
    // nothing.
    if (QFile(dir.filePath("b")).open(QIODevice::ReadOnly))
        QSKIP("running with rights that read any file");
    QVERIFY(!copia_identica_no_backup(dir.filePath("a"), dir.filePath("b")).identica);
    // Two empty files have no bytes to compare, so a test that looked only at sizes would call
    // them equal. A copy that cannot be opened must be refused even then.
    write_file(dir.filePath("e1"), QByteArray());
    write_file(dir.filePath("e2"), QByteArray());
    QFile::setPermissions(dir.filePath("e2"), QFileDevice::WriteOwner);
    QVERIFY(!copia_identica_no_backup(dir.filePath("e1"), dir.filePath("e2")).identica);
}

void TstIdentidadeBackup::cancelamento_na_enesima_bomba() {
    QTemporaryDir dir;
    const QByteArray dados = conteudo_grande();
    write_file(dir.filePath("a"), dados);
    write_file(dir.filePath("b"), dados);
    int bombas = 0;
    bool cancelou = false;
    try {
        copia_identica_no_backup(
            dir.filePath("a"), dir.filePath("b"), {},
            [&] {
                // The exception has to pass through the comparison to the caller and not be turned
                // into a "not identical" answer. The count of 3 checked at the end shows that the
                // work stopped there.
                if (++bombas == 3)
                    throw mailstore::LimpezaCancelada{};
            },
            1048576);
    } catch (const mailstore::LimpezaCancelada &) {
        cancelou = true;
    }
    QVERIFY(cancelou);
    QCOMPARE(bombas, 3);
}

void TstIdentidadeBackup::progresso_e_estado_verificado() {
    QTemporaryDir dir;
    const QByteArray dados = conteudo_grande();
    write_file(dir.filePath("Inbox"), dados);
    write_file(dir.filePath("copy"), dados);
    QStringList textos;
    int bombas = 0;
    const CopiaIdentica r = copia_identica_no_backup(
        dir.filePath("Inbox"), dir.filePath("copy"), [&](const QString &t) { textos << t; }, [&] { ++bombas; },
        2 * 1048576);
    QVERIFY(r.identica);
    // Rounds up, so that a last partial block counts: for 5242880 bytes and blocks of 2097152 this
    // gives 3. One callback and one progress text are expected for each block.
    const int blocos = int((dados.size() + 2 * 1048576 - 1) / (2 * 1048576));
    QCOMPARE(bombas, blocos);
    QCOMPARE(textos.size(), blocos);
    QCOMPARE(textos.last(), QStringLiteral("Comparing with the Backup: \"Inbox\"... 100%"));
    // The state returned is that of the active file, not of the copy, and must equal one taken
    // afresh after the comparison.
    QCOMPARE(r.estado, platform::estado_arquivo(dir.filePath("Inbox")));
    QCOMPARE(r.estado.tamanho, qint64(dados.size()));
}

void TstIdentidadeBackup::espaco_livre_pela_costura() {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("profile/Mail/Local Folders"));
    QDir().mkpath(dir.filePath("otherdisk"));
    write_file(dir.filePath("otherdisk/Inbox"), "From a\n");
    // Inbox is a link to a file in another folder, while Sent is an ordinary file, so the two must
    // be measured in different places.
    QVERIFY(QFile::link(dir.filePath("otherdisk/Inbox"), dir.filePath("profile/Mail/Local Folders/Inbox")));
    write_file(dir.filePath("profile/Mail/Local Folders/Sent"), "From a\n");

    const qint64 livre = MARGEM_ESPACO_LIVRE + 1000;
    {
        testsupport::FalhasInjetadas f;
        // The two folders get opposite answers, ample and almost none, so the result itself shows
        // which one was asked about.
        f.espaco_livre("otherdisk", livre).espaco_livre("Local Folders", 10);
        // Exactly enough counts; one byte more is too much. Measured where the link points.
        EspacoRegravacao e = verificar_espaco_para_regravar(dir.filePath("profile/Mail/Local Folders/Inbox"), 1000);
        QVERIFY(e.tem_espaco);
        QCOMPARE(e.livre, std::optional<qint64>(livre));
        QCOMPARE(e.necessario, MARGEM_ESPACO_LIVRE + 1000);
        QVERIFY(f.espacos_perguntados().last().endsWith("otherdisk"));
        // One byte more to write needs MARGEM_ESPACO_LIVRE + 1001, which is 1 more than the free
        // space set above.
        e = verificar_espaco_para_regravar(dir.filePath("profile/Mail/Local Folders/Inbox"), 1001);
        QVERIFY(!e.tem_espaco);
        // A plain file: its own folder.
        e = verificar_espaco_para_regravar(dir.filePath("profile/Mail/Local Folders/Sent"), 0);
        QVERIFY(!e.tem_espaco);
        QCOMPARE(e.livre, std::optional<qint64>(10));
        // Nothing is to be written, so what remains is the margin itself, 268435456 bytes or 256
        // MiB. The literal pins its value, so changing the constant makes this test fail.
        QCOMPARE(e.necessario, qint64(268435456));
        // A folder that does not exist is not even asked about, and never blocks.
        const qsizetype antes = f.espacos_perguntados().size();
        e = verificar_espaco_para_regravar(dir.filePath("nowhere/deeper/Inbox"), 5);
        QVERIFY(e.tem_espaco);
        QVERIFY(!e.livre);
        // An unchanged count shows that the answer was given without a question to the free-space
        // probe.
        QCOMPARE(f.espacos_perguntados().size(), antes);
    }
    {
        // Free space that cannot be read never blocks.
        testsupport::FalhasInjetadas f;
        // A negative answer stands for a failed measurement. It must come back as an absent livre
        // and not as a number that would look like a full disk.
        f.espaco_livre("otherdisk", -1);
        const EspacoRegravacao e = verificar_espaco_para_regravar(dir.filePath("profile/Mail/Local Folders/Inbox"), 5);
        QVERIFY(e.tem_espaco);
        QVERIFY(!e.livre);
        // The amount needed is still worked out when the free space is unknown.
        QCOMPARE(e.necessario, MARGEM_ESPACO_LIVRE + 5);
    }
    // The real probe gives a number for an existing folder.
    QVERIFY(verificar_espaco_para_regravar(dir.filePath("profile/Mail/Local Folders/Sent"), 0).livre.value_or(-1) >= 0);
}

QTEST_GUILESS_MAIN(TstIdentidadeBackup)
#include "tst_identidade_backup.moc"
