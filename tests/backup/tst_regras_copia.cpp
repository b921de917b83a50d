// The native file copier, the measuring of a tree, the new-folder name rule,
// the clean-up of an interrupted copy and the suggested backup name.
#include "backup/arvore_teste.h"
#include "backup/medicao.h"
#include "backup/nomes_backup.h"
#include "backup/regras_copia.h"
#include "platform/file_copier.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::read_file;
using testsupport::write_file;

// Calls the functions directly, with no worker or thread, and compares return values and the files
// left on disk.
class TstRegrasCopia : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // medir_pasta_conta_ilegiveis_e_segue replaces the listing for the whole process; this puts it
    // back even if that test stops early.
    void cleanup() { platform::set_listagem_para_testes({}); }

    // --- native copy ---

    void copia_nativa_substitui_sobra_de_tentativa_data() {
        QTest::addColumn<QString>("sobra"); // what an earlier attempt left at the destination
        QTest::newRow("nothing") << "none";
        QTest::newRow("longer partial file") << "longer";
        QTest::newRow("read-only partial file") << "readonly";
        QTest::newRow("link to a file elsewhere") << "link";
    }
    // A retry finds whatever the last attempt left at the destination. Each leftover must give way
    // to a complete real file with the source's content and time.
    void copia_nativa_substitui_sobra_de_tentativa() {
        QFETCH(QString, sobra);
        QTemporaryDir tmp;
        const QString origem = tmp.filePath("Inbox"), destino = tmp.filePath("copy/Inbox");
        // 51 bytes repeated 3,000 times, 153,000 in all, so that more than a few bytes must arrive
        // in order.
        const QByteArray conteudo =
            QByteArray("From a@b Mon Jan  1 00:00:00 2024\nSubject: x\n\nbody\n").repeated(3000);
        write_file(origem, conteudo);
        testsupport::set_mtime(origem, 1600000000.75);
        QDir().mkpath(tmp.filePath("copy"));
        const QString alvo_link = tmp.filePath("elsewhere");
        // Twice the source's length: writing over it without shortening would leave 153,000 bytes
        // of 'z' at the end.
        if (sobra == "longer")
            write_file(destino, QByteArray(conteudo.size() * 2, 'z'));
        if (sobra == "readonly") {
            write_file(destino, "part");
            // A plain open for writing is refused on this file for an ordinary user, so the copier
            // must replace it and not just write into it.
            QFile::setPermissions(destino, QFile::ReadOwner);
        }
        if (sobra == "link") {
            write_file(alvo_link, "must not change");
            // Writing through this link would change the file elsewhere and leave the destination
            // a link; both are checked below.
            QVERIFY(QFile::link(alvo_link, destino));
        }
        const platform::ResultadoCopiaArquivo r = platform::copiar_arquivo_nativo(origem, destino);
        QVERIFY2(r.ok, qPrintable(r.erro));
        QCOMPARE(r.bytes, conteudo.size());
        QCOMPARE(read_file(destino), conteudo);
        // Compared in nanoseconds, so the .75 set above must survive and not be cut to whole
        // seconds.
        QCOMPARE(testsupport::mtime_ns(destino), testsupport::mtime_ns(origem));
        QVERIFY(!QFileInfo(destino).isSymLink());
        if (sobra == "link")
            QCOMPARE(read_file(alvo_link), QByteArray("must not change"));
    }

    void copia_nativa_falha_sem_origem() {
        QTemporaryDir tmp;
        const platform::ResultadoCopiaArquivo r =
            platform::copiar_arquivo_nativo(tmp.filePath("gone"), tmp.filePath("dst"));
        QVERIFY(!r.ok);
        QVERIFY(!r.erro.isEmpty());
        // A failed copy must not leave an empty file behind that could pass for a copied one.
        QVERIFY(!QFileInfo::exists(tmp.filePath("dst")));
    }

    // The pipe has no writer, so an ordinary open for reading would wait for ever; the copier has
    // to return an error.
    void copia_nativa_de_fifo_falha_sem_travar() {
        QTemporaryDir tmp;
        const QByteArray fifo = QFile::encodeName(tmp.filePath("fifo"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        const platform::ResultadoCopiaArquivo r =
            platform::copiar_arquivo_nativo(tmp.filePath("fifo"), tmp.filePath("x"));
        QVERIFY(!r.ok);
    }

    // --- measuring ---

    void medir_pasta_conta_tudo() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("p/prefs.js"), "12345");
        write_file(tmp.filePath("p/parent.lock"), "");
        write_file(tmp.filePath("p/Mail/Local Folders/Inbox"), QByteArray(1000, 'm'));
        QDir().mkpath(tmp.filePath("p/empty"));
        const EstatisticasPasta e = medir_pasta(tmp.filePath("p"));
        // 5 bytes of prefs.js, none of parent.lock and 1,000 of Inbox.
        QCOMPARE(e.total_bytes, 1005);
        QCOMPARE(e.total_arquivos, 3); // the lock file counts too
        QCOMPARE(e.total_pastas, 3);   // Mail, Mail/Local Folders, empty
        QCOMPARE(e.ilegiveis, 0);
        // A missing folder measures as zero and is not counted as unreadable: callers can't tell
        // it from an empty one by these numbers.
        QCOMPARE(medir_pasta(tmp.filePath("missing")).total_pastas, 0);
        QCOMPARE(medir_pasta(tmp.filePath("missing")).ilegiveis, 0);
    }

    // A profile as Thunderbird leaves it on Linux after a clean quit: "lock" is a link to
    // "address:+pid" that leads nowhere. It holds no data and is not "unreadable".
    void medir_pasta_link_sem_destino() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("p/prefs.js"), "12345");
        write_file(tmp.filePath("p/Mail/Local Folders/Inbox"), QByteArray(100, 'm'));
        QVERIFY(QFile::link(QStringLiteral("127.0.1.1:+4242"), tmp.filePath("p/lock")));
        write_file(tmp.filePath("alvo"), "abc");
        // The counterpart of "lock" above: this link has a target, so it counts as a file with the
        // target's 3 bytes.
        QVERIFY(QFile::link(tmp.filePath("alvo"), tmp.filePath("p/ligado.txt")));
        const EstatisticasPasta e = medir_pasta(tmp.filePath("p"));
        QCOMPARE(e.ilegiveis, 0);
        QCOMPARE(e.total_arquivos, 3); // a link to a file counts with its target, as the copy copies it
        // 5 + 100 + 3; the dangling link adds nothing.
        QCOMPARE(e.total_bytes, 108);
    }

    void medir_pasta_conta_ilegiveis_e_segue() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("p/a"), "aaaa");
        write_file(tmp.filePath("p/locked/b"), "b");
        write_file(tmp.filePath("p/z/c"), "cc");
        const QString ruim = tmp.filePath("p/locked");
        // No value means "list this path from disk", so only the one folder is refused. ruim is
        // captured by value because the override stays in place until cleanup(), after this
        // function's locals are gone.
        platform::set_listagem_para_testes([ruim](const QString &p) -> std::optional<platform::ListagemPasta> {
            if (p != ruim)
                return std::nullopt;
            platform::ListagemPasta l;
            l.erro = "denied";
            return l;
        });
        const EstatisticasPasta e = medir_pasta(tmp.filePath("p"));
        // 4 bytes of a and 2 of z/c. The byte in locked/b is missing, and z comes after the
        // refused folder, so the walk didn't end there.
        QCOMPARE(e.total_bytes, 6);
        QCOMPARE(e.total_arquivos, 2);
        QCOMPARE(e.ilegiveis, 1);
    }

    // The tolerance is 1% of the source, limits included and the same both ways: for 1,000 bytes,
    // 990 to 1,010 match, while 989 and 1,011 warn.
    void tamanhos_conferem_data() {
        QTest::addColumn<qint64>("origem");
        QTest::addColumn<qint64>("copia");
        QTest::addColumn<bool>("conferem");
        QTest::addColumn<bool>("aviso");
        QTest::newRow("equal") << qint64(1000) << qint64(1000) << true << false;
        QTest::newRow("exactly 1% smaller") << qint64(1000) << qint64(990) << true << false;
        QTest::newRow("exactly 1% larger") << qint64(1000) << qint64(1010) << true << false;
        QTest::newRow("just over 1% smaller") << qint64(1000) << qint64(989) << false << true;
        QTest::newRow("just over 1% larger") << qint64(1000) << qint64(1011) << false << true;
        // With an empty source there is no percentage to take: the sizes neither match nor warn.
        // The two functions are therefore not opposites, and one can't be replaced by negating the
        // other.
        QTest::newRow("empty source, empty copy") << qint64(0) << qint64(0) << false << false;
        QTest::newRow("empty source, copy") << qint64(0) << qint64(5) << false << false;
        // 1% of this size is 10,995,116,277.76, so the difference lies just under the limit. The
        // values need 64 bits; 32-bit arithmetic would overflow.
        QTest::newRow("huge, within") << qint64(1099511627776) << qint64(1099511627776 - 10995116277) << true << false;
    }
    void tamanhos_conferem() {
        QFETCH(qint64, origem);
        QFETCH(qint64, copia);
        QFETCH(bool, conferem);
        QFETCH(bool, aviso);
        // The leading :: is needed, since this slot has the same name and would hide the function
        // under test.
        QCOMPARE(::tamanhos_conferem(origem, copia), conferem);
        QCOMPARE(tamanho_muito_diferente(origem, copia), aviso);
    }

    // 999 and 1000 stand on either side of the first comma; the last row needs three of them.
    void numero_com_virgulas_data() {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("texto");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1000") << qint64(1000) << "1,000";
        QTest::newRow("1.5 GiB") << qint64(1610612736) << "1,610,612,736";
    }
    void numero_com_virgulas() {
        QFETCH(qint64, n);
        QFETCH(QString, texto);
        QCOMPARE(::numero_com_virgulas(n), texto);
    }

    // --- new folder names ---

    void validar_nome_data() {
        // The rules are those of Windows even where the system would accept the name, so that a
        // backup folder can also be used there.
        QTest::addColumn<QString>("nome");
        QTest::addColumn<bool>("aceito");
        QTest::newRow("suggested") << "Backup-21-12-2026-1" << true;
        QTest::newRow("spaces and accents") << "Cópia do perfil" << true;
        QTest::newRow("dots inside") << "backup.2026.old" << true;
        // Only the whole name counts as a device: CONSOLE passes although it begins with CON.
        QTest::newRow("device-like but longer") << "CONSOLE" << true;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("climb") << "../outside" << false;
        QTest::newRow("colon") << "C:x" << false;
        QTest::newRow("star") << "a*" << false;
        QTest::newRow("question") << "a?" << false;
        QTest::newRow("quote") << "a\"b" << false;
        QTest::newRow("angle") << "a<b>" << false;
        QTest::newRow("pipe") << "a|b" << false;
        QTest::newRow("control") << QString("a") + QChar(0x07) << false;
        QTest::newRow("trailing dot") << "name." << false;
        QTest::newRow("device CON") << "CON" << false;
        QTest::newRow("device nul lower") << "nul" << false;
        // The part before the dot is what counts, so an extension doesn't make a device name
        // acceptable.
        QTest::newRow("device with extension") << "com1.txt" << false;
        QTest::newRow("device LPT9") << "LPT9" << false;
        QTest::newRow("direction override") << QStringLiteral("copy") + QChar(0x202E) + QStringLiteral("exe.") << false;
        // An invisible character that changes the direction in which text is shown, so the name
        // would read differently from what it is. Nothing else in this name is refused.
        QTest::newRow("direction isolate") << QStringLiteral("copy") + QChar(0x2067) << false;
        // DEL lies above the control characters below 0x20, so a check for those alone would let
        // it through.
        QTest::newRow("DEL") << QStringLiteral("a") + QChar(0x7f) << false;
    }
    void validar_nome() {
        QFETCH(QString, nome);
        QFETCH(bool, aceito);
        const ResultadoSimples r = validar_nome_nova_pasta(nome);
        QCOMPARE(r.ok, aceito);
        // The error text is present exactly when the name is refused, so callers always have
        // something to show.
        QCOMPARE(r.erro.isEmpty(), aceito);
    }

    void alvo_dentro_da_origem_data() {
        QTest::addColumn<QString>("origem");
        QTest::addColumn<QString>("alvo");
        QTest::addColumn<bool>("dentro");
        QTest::newRow("inside") << "p"
                                << "p/Mail/new" << true;
        QTest::newRow("the source itself") << "p"
                                           << "p" << true;
        // As text this path has nothing in common with p. Links must be resolved, and "new"
        // doesn't exist yet, so that has to work from the part of the path that does.
        QTest::newRow("through a link") << "p"
                                        << "link-to-p/new" << true;
        QTest::newRow("beside") << "p"
                                << "backups/new" << false;
        // "p2/new" begins with "p" as text; the comparison must stop at a folder boundary to tell
        // the two apart.
        QTest::newRow("name prefix only") << "p"
                                          << "p2/new" << false;
    }
    void alvo_dentro_da_origem() {
        QFETCH(QString, origem);
        QFETCH(QString, alvo);
        QFETCH(bool, dentro);
        QTemporaryDir tmp;
        QDir().mkpath(tmp.filePath("p/Mail"));
        QDir().mkpath(tmp.filePath("p2"));
        QDir().mkpath(tmp.filePath("backups"));
        QVERIFY(QFile::link(tmp.filePath("p"), tmp.filePath("link-to-p")));
        QCOMPARE(::alvo_dentro_da_origem(tmp.filePath(origem), tmp.filePath(alvo)), dentro);
    }

    // --- clean-up of an interrupted copy ---

    void limpeza_data() {
        // Stands for what the copy reported: whether it created the target folder itself.
        QTest::addColumn<bool>("criada_pela_copia");
        QTest::addColumn<QString>("tipo");
        // Kept as int because a test column of the enum's own type would have to be registered
        // with Qt first.
        QTest::addColumn<int>("desfecho");
        QTest::newRow("created by the copy") << true << "folder" << int(DesfechoLimpeza::Removida);
        // The same partial content as in the row above; only the flag differs, and it alone
        // decides whether the folder goes.
        QTest::newRow("existed before") << false << "folder" << int(DesfechoLimpeza::Mantida);
        QTest::newRow("never created") << true << "none" << int(DesfechoLimpeza::NadaARemover);
        // Kept in spite of the flag: a copy creates real folders, so a link at this place is
        // something else, and deleting through it would reach files outside.
        QTest::newRow("a link, not a folder") << true << "link" << int(DesfechoLimpeza::Mantida);
    }
    void limpeza() {
        QFETCH(bool, criada_pela_copia);
        QFETCH(QString, tipo);
        QFETCH(int, desfecho);
        QTemporaryDir tmp;
        const QString destino = tmp.filePath("backups");
        write_file(destino + "/Backup-1-1/keep", "older backup");
        write_file(tmp.filePath("outside/file"), "outside");
        const QString alvo = destino + "/Backup-2";
        if (tipo == "folder")
            write_file(alvo + "/Mail/Inbox", "partial");
        if (tipo == "link")
            QVERIFY(QFile::link(tmp.filePath("outside"), alvo));
        const ResultadoLimpeza r = remover_copia_incompleta(alvo, criada_pela_copia);
        QCOMPARE(int(r.desfecho), desfecho);
        // exists() follows links, so isSymLink() is asked too. The target must still be there for
        // Mantida, and for that outcome only.
        QCOMPARE(QFileInfo::exists(alvo) || QFileInfo(alvo).isSymLink(), desfecho == int(DesfechoLimpeza::Mantida));
        // Nothing beside or outside the target is touched.
        QCOMPARE(read_file(destino + "/Backup-1-1/keep"), QByteArray("older backup"));
        // In the link row this is the content behind the link, which must survive.
        QCOMPARE(read_file(tmp.filePath("outside/file")), QByteArray("outside"));
    }

    void limpeza_recusa_caminho_que_sobe() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("dest/x"), "x");
        // "dest/.." is the temporary folder itself. Removing it would take dest/x and all the rest
        // along, so the path is refused although the flag says the copy created it.
        const ResultadoLimpeza r = remover_copia_incompleta(tmp.filePath("dest/.."), true);
        QCOMPARE(int(r.desfecho), int(DesfechoLimpeza::Mantida));
        QVERIFY(QFileInfo::exists(tmp.filePath("dest/x")));
    }

    // --- suggested backup name ---

    void nome_sugerido_data() {
        QTest::addColumn<QStringList>("existentes"); // entries in the destination; "f:" prefix = a file
        QTest::addColumn<QString>("sufixo");
        QTest::newRow("empty destination folder") << QStringList{} << "-1";
        // The lowest free number is taken, not the highest plus one: with 1 and 3 in use the
        // answer is 2, not 4.
        QTest::newRow("1 and 3 taken") << QStringList{"Backup-05-03-2024-1", "Backup-05-03-2024-3"} << "-2";
        QTest::newRow("a file takes the name too") << QStringList{"f:Backup-05-03-2024-1"} << "-2";
        // Numbering starts again each day, so the 1 taken on the 4th leaves 1 free on the 5th.
        QTest::newRow("other days don't count") << QStringList{"Backup-04-03-2024-1"} << "-1";
    }
    void nome_sugerido() {
        QFETCH(QStringList, existentes);
        QFETCH(QString, sufixo);
        QTemporaryDir tmp;
        for (const QString &e : existentes) {
            // Cuts the two characters of "f:" off and makes a file; the other entries become
            // folders.
            if (e.startsWith("f:"))
                write_file(tmp.filePath(e.mid(2)), "x");
            else
                QDir().mkpath(tmp.filePath(e));
        }
        // The spaces around the path must be ignored. If they were kept, the folder wouldn't be
        // found and the answer would be -1 in every row. The date is written day first: 5 March
        // gives 05-03-2024.
        QCOMPARE(gerar_nome_sugerido_backup(QStringLiteral("  ") + tmp.path() + QStringLiteral(" "), QDate(2024, 3, 5)),
                 QStringLiteral("Backup-05-03-2024") + sufixo);
    }

    // With no destination chosen, or one that doesn't exist, there are no names to avoid, so a
    // suggestion is still given and ends in 1.
    void nome_sugerido_sem_destino() {
        QCOMPARE(gerar_nome_sugerido_backup(QString(), QDate(2026, 12, 21)), QStringLiteral("Backup-21-12-2026-1"));
        QCOMPARE(gerar_nome_sugerido_backup("/no/such/folder", QDate(2026, 12, 21)),
                 QStringLiteral("Backup-21-12-2026-1"));
    }
};

// No GUI is started, and the .moc include below must stay, as the class with Q_OBJECT is defined
// in this source file.
QTEST_GUILESS_MAIN(TstRegrasCopia)
#include "tst_regras_copia.moc"
