/*
 * Runs CopyWorker over small trees in temporary folders and compares its result, its signals and
 * the files on disk with what each case expects. Most cases go through copiar() or executar(),
 * which connect direct slots, start the worker, wait for it and hand back an Execucao; cases that
 * stop the worker midway or keep its own process query may connect their slots themselves. Locked,
 * vanished or held files come from CopiadorFalso, refused listings and process lists from
 * overrides in platform. Those overrides are shared by the whole process, so cleanup() resets them
 * after each test.
 */
#include "backup/arvore_teste.h"
#include "backup/copiador_falso.h"
#include "backup/copy_worker.h"
#include "backup/medicao.h"
#include "mailstore/trava_perfil.h"
#include "platform/file_copier.h"
#include "platform/process_table.h"
#include "support/listagem_teste.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <climits>

using testsupport::CopiadorFalso;
using testsupport::write_file;

namespace {

// Compared whole with the worker's alert, so a change of wording there needs the same change here.
// '%1' takes the bare file name: for src/Mail/Inbox the tests pass "Inbox".
const QString AVISO_TB_ABERTO = QStringLiteral(
    "Operation paused: the file '%1' is being used by Thunderbird.\n\nClose Thunderbird completely so we can "
    "continue -- I'll try again automatically.");
// Expected instead of the text above when the Thunderbird query answers false.
const QString AVISO_TRAVADO = QStringLiteral(
    "The file '%1' is temporarily locked by another program (it could be antivirus, a file indexer, or a "
    "Thunderbird leftover being released by the system). Thunderbird itself is not open -- I'll try again for a "
    "while automatically.");
// The result message once the attempts run out; it ends the run, while the two notices above only
// announce a retry.
const QString FALHA_TRAVADO = QStringLiteral(
    "Couldn't copy the file '%1' after several attempts -- it stayed locked by another program (close Thunderbird, "
    "check the antivirus/file indexer and try again).");

// One finished run: its result and every signal in order.
struct Execucao {
    // Keeps its default value if finished_signal never arrives, so read it together with terminos
    // where that matters.
    ResultadoCopia resultado;
    QStringList linhas;
    // First is the flag sent with the alert (true when Thunderbird is open), second the notice
    // text.
    QList<QPair<bool, QString>> alertas;
    // A counter and not a flag, so that a worker that finishes twice is caught as well.
    int terminos = 0;

    // Counts whole lines equal to this text, not lines containing it. The worker writes the line
    // at each attempt, so the count is also the number of attempts: 3 failures and a success give
    // 4.
    int linhas_copiando(const QString &nome) const { return linhas.count(QStringLiteral("⏳ Copying: ") + nome); }
};

// Call it once per worker, before the worker is started. The default query answers false, so a
// test's outcome doesn't depend on whether Thunderbird runs on the machine.
Execucao executar(
    CopyWorker &w, int pausa_ms = 0, std::function<bool()> tb = [] { return false; }) {
    // Pause and query are handed over before start(), while no other thread can be reading them.
    w.set_pausa_entre_tentativas_ms(pausa_ms);
    w.set_consulta_thunderbird(std::move(tb));
    Execucao e;
    // Direct connections run the lambdas in the worker's thread. Queued ones would need the event
    // loop of this thread, which is blocked in wait(), so e would come back empty.
    QObject::connect(
        &w, &CopyWorker::progress_signal, &w, [&e](const QString &t) { e.linhas << t; }, Qt::DirectConnection);
    QObject::connect(
        &w, &CopyWorker::alert_tb_signal, &w,
        [&e](bool tb, const QString &t) {
            e.alertas.append({tb, t});
        },
        Qt::DirectConnection);
    QObject::connect(
        &w, &CopyWorker::finished_signal, &w,
        [&e](const ResultadoCopia &r) {
            e.resultado = r;
            e.terminos += 1;
        },
        Qt::DirectConnection);
    w.start();
    // After wait() the worker's thread has ended: e can be read without a lock, and no signal can
    // still write to it.
    w.wait();
    // The lambdas keep a reference to this local e for as long as w lives, so the same worker must
    // not be started again after the return.
    return e;
}

// For cases that need no hold on the worker: it is created, run and destroyed within the call,
// with the query that answers false.
Execucao copiar(const QString &origem, const QString &destino, int pausa_ms = 0) {
    CopyWorker w(origem, destino);
    return executar(w, pausa_ms);
}

// A profile-like tree: nested mail folders, an empty folder, lock files, odd names, set mtimes.
void montar_perfil(const QString &raiz) {
    testsupport::ProfileBuilder b(raiz);
    testsupport::Profile p = b.profile(QStringLiteral("."));
    p.write_prefs_raw("user_pref(\"mail.account.list\", \"account1\");\n");
    p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Archives"), QStringLiteral("2020")},
           testsupport::simple_mbox({QStringLiteral("Hello"), QStringLiteral("World")}));
    p.file(QStringLiteral("ImapMail/imap.example.com/INBOX"), QByteArray(200000, 'x'));
    // These three are lock files that the copy leaves out; lock.bak below only resembles one and
    // must arrive.
    p.file(QStringLiteral("parent.lock"), "held");
    p.file(QStringLiteral(".parentlock"), "");
    p.file(QStringLiteral("Mail/LOCK"), "");
    p.file(QStringLiteral("lock.bak"), "keep me");
    p.file(QStringLiteral("ç ã é/nome com espaço.txt"), "utf-8 names");
    // No file leads to these folders, so they reach the copy only if folders are created for their
    // own sake.
    QDir(raiz).mkpath(QStringLiteral("empty/inner-empty"));
    // A half and a quarter of a second are exact in a double, so the times set here carry no
    // rounding, and a copy that keeps whole seconds only would differ.
    testsupport::set_mtime(QDir(raiz).filePath("prefs.js"), 1000000000.5);
    testsupport::set_mtime(QDir(raiz).filePath("ImapMail/imap.example.com/INBOX"), 1234567890.25);
}

} // namespace

// Qt Test calls the private slots one by one; a slot ending in _data fills the rows for the slot
// without that ending. Each test has its own QTemporaryDir, so no files pass from one to the next.
class TstCopyWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each data row too, and also when a QVERIFY has left the test early, which is why
    // the resets are here and not at the end of the tests that set the overrides.
    void cleanup() {
        platform::set_listagem_para_testes({});
        platform::set_process_table_para_testes(std::nullopt);
    }

    void copia_arvore_byte_a_byte_com_datas() {
        QTemporaryDir tmp;
        const QString origem = tmp.filePath("perfil"), destino = tmp.filePath("dest/Backup-1");
        montar_perfil(origem);
        // Only the parent is made here. Backup-1 itself is left to the worker, which must then
        // report criou_pasta_destino.
        QDir().mkpath(tmp.filePath("dest"));

        const Execucao e = copiar(origem, destino);
        QCOMPARE(e.terminos, 1);
        QVERIFY2(e.resultado.success, qPrintable(e.resultado.message));
        QCOMPARE(e.resultado.message, QStringLiteral("Success"));
        QVERIFY(e.resultado.criou_pasta_destino);
        QVERIFY(e.resultado.pastas_nao_lidas.isEmpty());
        // The list names the three lock files of montar_perfil, the only paths by which the trees
        // may differ.
        const QString dif =
            testsupport::diferencas_arvore(origem, destino, {"parent.lock", ".parentlock", "Mail/LOCK"});
        QVERIFY2(dif.isEmpty(), qPrintable(dif));

        // The counts describe the copy exactly: every copied file and every folder below the target.
        QStringList arquivos, pastas;
        qint64 bytes = 0;
        // listar_arvore ends folder names with a slash, which is how folders and files are told
        // apart here.
        for (const QString &rel : testsupport::listar_arvore(destino)) {
            if (rel.endsWith('/')) {
                pastas << rel;
            } else {
                arquivos << rel;
                bytes += QFileInfo(QDir(destino).filePath(rel)).size();
            }
        }
        // Checked before the counts are read, since reading an empty optional is undefined.
        QVERIFY(e.resultado.copied_bytes.has_value());
        QCOMPARE(e.resultado.copied_bytes->arquivos, arquivos.size());
        QCOMPARE(e.resultado.copied_bytes->pastas, pastas.size());
        QCOMPARE(e.resultado.copied_bytes->bytes, bytes);
        // A lock file is left out before its line is written, so the log doesn't announce a file
        // that never arrives.
        QVERIFY(!e.linhas.contains(QStringLiteral("⏳ Copying: parent.lock")));
        QCOMPARE(e.linhas_copiando("lock.bak"), 1);
    }

    // The match is on the whole name and ignores case: "PARENT.LOCK" is left out, while
    // "parent.lock.old" and "mylock" are ordinary files.
    void arquivos_de_trava_data() {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<bool>("copiado");
        QTest::newRow("parent.lock") << "parent.lock" << false;
        QTest::newRow("lock") << "lock" << false;
        QTest::newRow(".parentlock") << ".parentlock" << false;
        QTest::newRow("upper case") << "PARENT.LOCK" << false;
        QTest::newRow("mixed case") << ".ParentLock" << false;
        QTest::newRow("longer name") << "parent.lock.old" << true;
        QTest::newRow("contains lock") << "mylock" << true;
    }
    // The file sits in a sub-folder to show that the folder is created even when its only file is
    // left out. "lock" gives 0 files, 1 folder and 0 lines; "mylock" gives 1, 1 and 1.
    void arquivos_de_trava() {
        QFETCH(QString, nome);
        QFETCH(bool, copiado);
        QTemporaryDir tmp;
        write_file(tmp.filePath("src/sub/") + nome, "x");
        const Execucao e = copiar(tmp.filePath("src"), tmp.filePath("dst"));
        QVERIFY(e.resultado.success);
        QCOMPARE(QFileInfo::exists(tmp.filePath("dst/sub/") + nome), copiado);
        QCOMPARE(e.resultado.copied_bytes->arquivos, copiado ? 1 : 0);
        QCOMPARE(e.resultado.copied_bytes->pastas, 1);
        QCOMPARE(e.linhas.size(), copiado ? 1 : 0);
    }

    void origem_vazia_ou_so_trava_data() {
        QTest::addColumn<bool>("com_trava");
        QTest::newRow("empty") << false;
        QTest::newRow("only parent.lock") << true;
    }
    // Having nothing to copy is a success: the target folder is still created, and a source
    // holding just a lock file behaves like an empty one.
    void origem_vazia_ou_so_trava() {
        QFETCH(bool, com_trava);
        QTemporaryDir tmp;
        QDir().mkpath(tmp.filePath("src"));
        if (com_trava)
            write_file(tmp.filePath("src/parent.lock"), "x");
        const Execucao e = copiar(tmp.filePath("src"), tmp.filePath("dst"));
        QVERIFY(e.resultado.success);
        QVERIFY(QFileInfo(tmp.filePath("dst")).isDir());
        QVERIFY(testsupport::listar_arvore(tmp.filePath("dst")).isEmpty());
        // The counts are present and zero, unlike a failed run, where copied_bytes has no value at
        // all.
        QCOMPARE(e.resultado.copied_bytes->bytes, 0);
        QCOMPARE(e.resultado.copied_bytes->arquivos, 0);
        QCOMPARE(e.resultado.copied_bytes->pastas, 0);
        QVERIFY(e.linhas.isEmpty());
    }

    // A source that can't be copied from is a failure, and nothing is created.
    void origem_ausente_ou_ilegivel_data() {
        QTest::addColumn<QString>("caso");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a file") << "file";
        QTest::newRow("unlistable") << "unlistable";
    }
    void origem_ausente_ou_ilegivel() {
        QFETCH(QString, caso);
        QTemporaryDir tmp;
        const QString origem = tmp.filePath("src");
        // For "missing" neither branch runs, so the source path simply doesn't exist.
        if (caso == "file")
            write_file(origem, "not a folder");
        if (caso == "unlistable") {
            QDir().mkpath(origem);
            // An injected refusal also works when the tests run as root, where permission bits
            // would not stop the listing.
            platform::set_listagem_para_testes(testsupport::listagem_negada_em(origem));
        }
        const Execucao e = copiar(origem, tmp.filePath("dst"));
        QCOMPARE(e.terminos, 1);
        QVERIFY(!e.resultado.success);
        QVERIFY2(e.resultado.message.startsWith("Unexpected error: the source folder couldn't be read"),
                 qPrintable(e.resultado.message));
        QVERIFY(!e.resultado.copied_bytes);
        // The source has to be read before the target is created; in the other order a failed run
        // would leave an empty folder behind.
        QVERIFY(!e.resultado.criou_pasta_destino);
        QVERIFY(!QFileInfo::exists(tmp.filePath("dst")));
    }

    // A sub-folder that can't be listed leaves the rest copied, but the run is not a success.
    void subpasta_ilegivel_torna_copia_incompleta() {
        QTemporaryDir tmp;
        const QString origem = tmp.filePath("src");
        write_file(origem + "/a.txt", "a");
        write_file(origem + "/Mail/secret/x", "x");
        write_file(origem + "/Mail/ok/y", "y");
        const QString ruim = origem + "/Mail/secret";
        // Only this folder is refused; the rest of the tree is listed from disk.
        platform::set_listagem_para_testes(testsupport::listagem_negada_em(ruim));
        const Execucao e = copiar(origem, tmp.filePath("dst"));
        QVERIFY(!e.resultado.success);
        QVERIFY(e.resultado.incompleto());
        // Paths are relative to the source, so the list holds "Mail/secret" and not the temporary
        // folder's full path.
        QCOMPARE(e.resultado.pastas_nao_lidas, QStringList{"Mail/secret"});
        QVERIFY(e.resultado.message.startsWith("The copy is incomplete: 1 folder(s)"));
        // An incomplete copy still reports what it copied, here a.txt and Mail/ok/y, so callers
        // can't take the presence of counts for success.
        QVERIFY(e.resultado.copied_bytes.has_value());
        QCOMPARE(e.resultado.copied_bytes->arquivos, 2);
        QVERIFY(QFileInfo::exists(tmp.filePath("dst/Mail/ok/y")));
        // The unread folder is not created empty in the copy, where it would look like a folder
        // that had no mail.
        QVERIFY(!QFileInfo::exists(tmp.filePath("dst/Mail/secret")));
        bool logado = false;
        // Both parts must be in the same line: the log has to name the folder it couldn't read.
        for (const QString &l : e.linhas)
            logado = logado || (l.contains("Couldn't read the folder") && l.contains("secret"));
        QVERIFY(logado);
    }

    // falhas is the number of failed attempts before the file is free. 59 is the largest that
    // still succeeds, as the 60th attempt is the last one allowed.
    void arquivo_travado_data() {
        QTest::addColumn<int>("falhas");
        QTest::addColumn<bool>("tb_aberto");
        QTest::newRow("free at 4th attempt, Thunderbird open") << 3 << true;
        QTest::newRow("free at 4th attempt, something else") << 3 << false;
        QTest::newRow("free at the 60th attempt") << 59 << false;
    }
    void arquivo_travado() {
        QFETCH(int, falhas);
        QFETCH(bool, tb_aberto);
        QTemporaryDir tmp;
        write_file(tmp.filePath("src/Mail/Inbox"), "mail");
        write_file(tmp.filePath("src/z.txt"), "z");
        CopiadorFalso fake;
        fake.falhar("Inbox", falhas);
        int consultas = 0;
        CopyWorker w(tmp.filePath("src"), tmp.filePath("dst"));
        // The query is counted through a reference; the count is read only after executar() has
        // waited for the worker.
        const Execucao e = executar(w, 0, [&] {
            ++consultas;
            return tb_aberto;
        });
        QVERIFY2(e.resultado.success, qPrintable(e.resultado.message));
        // One line per attempt, the successful one included: 59 failures give 60 lines.
        QCOMPARE(e.linhas_copiando("Inbox"), falhas + 1);
        QCOMPARE(e.resultado.copied_bytes->arquivos, 2);
        // Thunderbird is looked for once for the file, at its first failure, and not again at each
        // of up to 59 retries.
        QCOMPARE(consultas, 1);
        const QString texto = (tb_aberto ? AVISO_TB_ABERTO : AVISO_TRAVADO).arg("Inbox");
        QCOMPARE(e.alertas.size(), 1);
        QCOMPARE(e.alertas.at(0).first, tb_aberto);
        QCOMPARE(e.alertas.at(0).second, texto);
        // The notice is also written to the log, framed by line breaks and a warning sign, while
        // the alert carries the bare text.
        QCOMPARE(e.linhas.count(QStringLiteral("\n⚠️ ") + texto + QStringLiteral("\n")), 1);
        QCOMPARE(testsupport::read_file(tmp.filePath("dst/Mail/Inbox")), QByteArray("mail"));
    }

    void arquivo_travado_para_sempre() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("src/a-first.txt"), "first");
        write_file(tmp.filePath("src/Mail/Inbox"), "mail");
        CopiadorFalso fake;
        // Without a number the fake keeps failing, so the run can end only at the attempt limit.
        fake.falhar("Inbox");
        const Execucao e = copiar(tmp.filePath("src"), tmp.filePath("dst"));
        QCOMPARE(e.terminos, 1);
        QVERIFY(!e.resultado.success);
        QCOMPARE(e.resultado.message, FALHA_TRAVADO.arg("Inbox"));
        // Giving up on a locked file fails the whole run and drops the counts, although
        // a-first.txt was copied; a vanished or unreadable item only makes the copy incomplete.
        QVERIFY(!e.resultado.copied_bytes);
        QCOMPARE(fake.tentativas("Inbox"), LIMITE_TENTATIVAS_BLOQUEIO);
        // The check above follows the constant, this one pins its value: raising the limit to 80
        // would pass there and fail here.
        QCOMPARE(e.linhas_copiando("Inbox"), 60);
        QCOMPARE(e.alertas.size(), 1);
        // Nothing is deleted by the worker: what was copied before stays.
        QCOMPARE(testsupport::read_file(tmp.filePath("dst/a-first.txt")), QByteArray("first"));
    }

    // A file gone since the listing is no lock: said once with its cause, the rest is copied,
    // and the copy ends incomplete with the file in its list.
    void arquivo_sumido_nao_e_trava() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("src/a-first.txt"), "first");
        write_file(tmp.filePath("src/Mail/Inbox"), "mail");
        write_file(tmp.filePath("src/Mail/Sent"), "sent");
        CopiadorFalso fake;
        // Unlike falhar(), this makes the file look deleted, which a retry can't cure.
        fake.sumir("Inbox");
        const Execucao e = copiar(tmp.filePath("src"), tmp.filePath("dst"));
        QCOMPARE(e.terminos, 1);
        QVERIFY(!e.resultado.success);
        QVERIFY(e.resultado.incompleto());
        // One attempt and no alert: waiting is kept for files that may become free.
        QCOMPARE(fake.tentativas("Inbox"), 1);
        QCOMPARE(e.alertas.size(), 0);
        QCOMPARE(e.resultado.arquivos_nao_copiados.size(), 1);
        // The entry is the path relative to the source with the system's separators, followed by
        // the cause in brackets.
        QVERIFY2(e.resultado.arquivos_nao_copiados[0].startsWith(QDir::toNativeSeparators("Mail/Inbox (")),
                 qPrintable(e.resultado.arquivos_nao_copiados[0]));
        // Sent and a-first.txt; the walk went on in the same folder after the missing file.
        QCOMPARE(e.resultado.copied_bytes->arquivos, 2);
        QCOMPARE(testsupport::read_file(tmp.filePath("dst/Mail/Sent")), QByteArray("sent"));
        QCOMPARE(testsupport::read_file(tmp.filePath("dst/a-first.txt")), QByteArray("first"));
    }

    void pausa_entre_tentativas_e_respeitada() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("src/Inbox"), "mail");
        CopiadorFalso fake;
        fake.falhar("Inbox", 3);
        QElapsedTimer t;
        t.start();
        const Execucao e = copiar(tmp.filePath("src"), tmp.filePath("dst"), 40);
        QVERIFY(e.resultado.success);
        // Three failures mean three pauses of 40 ms, 120 in all; 5 ms are allowed for timer
        // rounding, so 115 passes. There is no upper limit, as a loaded machine may take longer.
        QVERIFY2(t.elapsed() >= 3 * 40 - 5, qPrintable(QString::number(t.elapsed())));
    }

    // The single notice is per file, not per run: a second locked file has to be announced again.
    void dois_arquivos_travados_dois_avisos() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("src/Inbox"), "1");
        write_file(tmp.filePath("src/Sent"), "2");
        CopiadorFalso fake;
        fake.falhar("Inbox", 1);
        fake.falhar("Sent", 2);
        const Execucao e = copiar(tmp.filePath("src"), tmp.filePath("dst"));
        QVERIFY(e.resultado.success);
        QCOMPARE(e.alertas.size(), 2);
        // True when exactly one of the two notices names Inbox, so the test doesn't depend on
        // which file is copied first.
        QVERIFY(e.alertas.at(0).second.contains("'Inbox'") != e.alertas.at(1).second.contains("'Inbox'"));
    }

    // The process query of a notice failing is an unexpected error, not a silent retry.
    void falha_ao_consultar_processos() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("src/Inbox"), "1");
        CopiadorFalso fake;
        fake.falhar("Inbox", 1);
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{{}, true});
        // Set up by hand because executar() would replace the worker's own process query with a
        // lambda, and the failing process table would never be asked.
        CopyWorker w(tmp.filePath("src"), tmp.filePath("dst"));
        w.set_pausa_entre_tentativas_ms(0);
        Execucao e;
        QObject::connect(
            &w, &CopyWorker::finished_signal, &w, [&e](const ResultadoCopia &r) { e.resultado = r; },
            Qt::DirectConnection);
        w.start();
        w.wait();
        QVERIFY(!e.resultado.success);
        QVERIFY2(e.resultado.message.startsWith("Unexpected error: "), qPrintable(e.resultado.message));
    }

    void parada_antes_de_comecar() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("src/a"), "a");
        CopyWorker w(tmp.filePath("src"), tmp.filePath("dst"));
        // The request must outlast start(): if the worker cleared it on starting, the whole copy
        // would run.
        w.stop();
        const Execucao e = executar(w);
        QCOMPARE(e.terminos, 1);
        QVERIFY(!e.resultado.success);
        QCOMPARE(e.resultado.message, QStringLiteral("CANCELLED_BY_USER"));
        QVERIFY(e.resultado.cancelado());
        QVERIFY(!e.resultado.copied_bytes);
        // The stop is seen before the target is created, so a cancelled start leaves nothing to
        // clean up.
        QVERIFY(!QFileInfo::exists(tmp.filePath("dst")));
    }

    // A stop during a file copy lets that copy finish, then ends before the next file.
    void parada_durante_copia_de_arquivo() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("src/a-big"), QByteArray(100000, 'b'));
        write_file(tmp.filePath("src/sub/next"), "n");
        CopiadorFalso fake;
        // The fake stops inside the copy of a-big until liberar(), which lets the stop land at a
        // known point without relying on timing.
        fake.segurar("a-big");
        CopyWorker w(tmp.filePath("src"), tmp.filePath("dst"));
        w.set_pausa_entre_tentativas_ms(0);
        Execucao e;
        QObject::connect(
            &w, &CopyWorker::finished_signal, &w, [&e](const ResultadoCopia &r) { e.resultado = r; },
            Qt::DirectConnection);
        w.start();
        // Waits up to 5 seconds for the sign that the copy of a-big has begun; stopping earlier
        // would test the case above instead.
        QVERIFY(fake.comecou.tryAcquire(1, 5000));
        // Stop first, release after. The other way round the worker could reach sub/next before it
        // sees the stop.
        w.stop();
        fake.liberar();
        w.wait();
        QVERIFY(e.resultado.cancelado());
        // All 100,000 bytes are there: a stop doesn't cut a file short.
        QCOMPARE(QFileInfo(tmp.filePath("dst/a-big")).size(), 100000);
        // Even the next folder is missing, so the stop is checked before it is created and not
        // just before its file is copied.
        QVERIFY(!QFileInfo::exists(tmp.filePath("dst/sub")));
    }

    void parada_durante_pausa() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("src/Inbox"), "1");
        CopiadorFalso fake;
        fake.falhar("Inbox");
        CopyWorker w(tmp.filePath("src"), tmp.filePath("dst"));
        w.set_pausa_entre_tentativas_ms(200);
        w.set_consulta_thunderbird([] { return false; });
        // Released from the worker's thread when the notice is sent, which happens after the first
        // failure and before the pause.
        QSemaphore alerta;
        Execucao e;
        QObject::connect(
            &w, &CopyWorker::alert_tb_signal, &w, [&](bool, const QString &) { alerta.release(); },
            Qt::DirectConnection);
        QObject::connect(
            &w, &CopyWorker::finished_signal, &w, [&e](const ResultadoCopia &r) { e.resultado = r; },
            Qt::DirectConnection);
        w.start();
        QVERIFY(alerta.tryAcquire(1, 5000));
        w.stop();
        // An ignored stop would be caught here: 60 attempts have 59 pauses of 200 ms, or 11.8
        // seconds, well beyond the 5 allowed.
        QVERIFY(w.wait(5000));
        QVERIFY(e.resultado.cancelado());
        // The stop ends the wait without one more attempt at the file.
        QCOMPARE(fake.tentativas("Inbox"), 1);
    }

    void destino_existente_nao_e_criado_pela_copia() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("src/a"), "new");
        // Longer than the new content, so a copy that overwrote without shortening the file would
        // leave the old tail behind it.
        write_file(tmp.filePath("dst/a"), "old and longer");
        // Absent from the source and still there afterwards: the copy adds to a folder and
        // replaces files, but doesn't mirror the source.
        write_file(tmp.filePath("dst/mine"), "keep");
        const Execucao e = copiar(tmp.filePath("src"), tmp.filePath("dst"));
        QVERIFY(e.resultado.success);
        // This flag separates a folder made by this run from one that was there before and may
        // hold files of the user's.
        QVERIFY(!e.resultado.criou_pasta_destino);
        QCOMPARE(testsupport::read_file(tmp.filePath("dst/a")), QByteArray("new"));
        QCOMPARE(testsupport::read_file(tmp.filePath("dst/mine")), QByteArray("keep"));
    }

    // A copy into a profile that another operation is changing is refused before
    // anything is written, with a text naming that operation; once free, it runs.
    void destino_ocupado_nada_comeca() {
        QTemporaryDir tmp;
        montar_perfil(tmp.filePath("src"));
        // Neither this folder nor its parent exists yet; the lock goes by the path, so a profile
        // still to be created can be held too.
        const QString destino = tmp.filePath("Profiles/imported.default");
        {
            // trava holds the lock until the inner block ends. The copy below the block uses the
            // same paths and succeeds only because the lock has been given back.
            const mailstore::ResultadoTravaPerfil trava =
                mailstore::tomar_trava_perfil(QDir(destino).filePath("prefs.js"), QStringLiteral("duplicate removal"));
            QVERIFY2(trava, qPrintable(trava.erro));
            const Execucao e = copiar(tmp.filePath("src"), destino);
            QCOMPARE(e.terminos, 1);
            QVERIFY(!e.resultado.success);
            QVERIFY2(e.resultado.message.contains("duplicate removal"), qPrintable(e.resultado.message));
            // Shows both that the refused copy wrote nothing and that taking the lock didn't
            // create the folder.
            QVERIFY(!QFileInfo::exists(destino));
        }
        QVERIFY(copiar(tmp.filePath("src"), destino).resultado.success);
        QVERIFY(QFileInfo::exists(QDir(destino).filePath("prefs.js")));
    }

    void pasta_destino_nao_pode_ser_criada() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("src/a"), "a");
        write_file(tmp.filePath("blocker"), "a file where the folder should go");
        // A regular file stands in the middle of the path, so creating the folder fails whatever
        // rights the tests run with.
        const Execucao e = copiar(tmp.filePath("src"), tmp.filePath("blocker/dst"));
        QVERIFY(!e.resultado.success);
        QVERIFY2(e.resultado.message.startsWith("Unexpected error: "), qPrintable(e.resultado.message));
        QCOMPARE(testsupport::read_file(tmp.filePath("blocker")), QByteArray("a file where the folder should go"));
    }

    // A target inside the source is created during the walk; it must not be copied into itself.
    void destino_dentro_da_origem_nao_se_copia() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("src/Mail/Inbox"), "mail");
        write_file(tmp.filePath("src/prefs.js"), "p");
        const Execucao e = copiar(tmp.filePath("src"), tmp.filePath("src/Mail/backup"));
        QVERIFY2(e.resultado.success, qPrintable(e.resultado.message));
        // "Mail/backup/" is missing from the list: the walk meets the target inside Mail and
        // passes over it. Otherwise each level copied would offer another one to copy.
        QCOMPARE(testsupport::listar_arvore(tmp.filePath("src/Mail/backup")),
                 (QStringList{"Mail/", "Mail/Inbox", "prefs.js"}));
    }

    // A folder or mail file linked into the profile is the user's mail (a "Mail" folder moved to another
    // disk and linked back): its content is copied as real files and folders, and the copy measures as the
    // source does.
    void link_seguido_copiado_como_real_data() {
        QTest::addColumn<QString>("link"); // inside src
        QTest::addColumn<QString>("alvo"); // what it points to, under tmp
        QTest::addColumn<QStringList>("arvore");
        // The link replaces the whole folder, so Inbox.sbd and the mail file in it come along
        // although src holds nothing but the link and prefs.js.
        QTest::newRow("Mail folder on another disk") << "Mail"
                                                     << "disk2/Mail"
                                                     << QStringList{"Mail/",
                                                                    "Mail/Local Folders/",
                                                                    "Mail/Local Folders/Inbox",
                                                                    "Mail/Local Folders/Inbox.sbd/",
                                                                    "Mail/Local Folders/Inbox.sbd/Sub",
                                                                    "prefs.js"};
        // Only the file is linked here. Its neighbour Inbox.sbd stays on the other disk and is not
        // part of the profile, so it is absent from the expected tree.
        QTest::newRow("one mail file on another disk")
            << "Mail/Local Folders/Inbox"
            << "disk2/Mail/Local Folders/Inbox"
            << QStringList{"Mail/", "Mail/Local Folders/", "Mail/Local Folders/Inbox", "prefs.js"};
    }
    void link_seguido_copiado_como_real() {
        QFETCH(QString, link);
        QFETCH(QString, alvo);
        QFETCH(QStringList, arvore);
        QTemporaryDir tmp;
        write_file(tmp.filePath("disk2/Mail/Local Folders/Inbox"), "From a\nmail\n");
        write_file(tmp.filePath("disk2/Mail/Local Folders/Inbox.sbd/Sub"), "From b\nmore\n");
        write_file(tmp.filePath("src/prefs.js"), "p");
        // Creates the folder that will hold the link, not the link's own path: src for "Mail",
        // src/Mail/Local Folders for the mail file.
        QDir().mkpath(QFileInfo(tmp.filePath("src/" + link)).path());
        QVERIFY(QFile::link(tmp.filePath(alvo), tmp.filePath("src/" + link)));
        const EstatisticasPasta medida = medir_pasta(tmp.filePath("src"));
        const Execucao e = copiar(tmp.filePath("src"), tmp.filePath("dst"));
        QVERIFY2(e.resultado.success, qPrintable(e.resultado.message));
        QCOMPARE(testsupport::listar_arvore(tmp.filePath("dst")), arvore);
        QCOMPARE(testsupport::read_file(tmp.filePath("dst/Mail/Local Folders/Inbox")), QByteArray("From a\nmail\n"));
        for (const QString &c : arvore)
            QVERIFY2(!QFileInfo(tmp.filePath("dst/" + c)).isSymLink(), qPrintable(c));
        // Measuring and copying must follow links alike, or sizes compared after a backup would
        // differ. In the first row both give 3 files, 3 folders and 25 bytes; in the second 2
        // files, 2 folders and 13 bytes.
        QCOMPARE(e.resultado.copied_bytes->arquivos, medida.total_arquivos);
        QCOMPARE(e.resultado.copied_bytes->bytes, medida.total_bytes);
        QCOMPARE(e.resultado.copied_bytes->pastas, medida.total_pastas);
        QCOMPARE(e.resultado.itens_pulados, 0);
    }

    // Two .sbd links back to their own folder: the copy ends, each folder copied once, one line per link.
    void laco_de_links_copiado_uma_vez() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("src/Mail/Local Folders/Inbox.sbd/Sub"), "From b\n");
        const QString sbd = tmp.filePath("src/Mail/Local Folders/Inbox.sbd");
        // Each link leads to the folder it sits in. With two of them the paths double at each
        // level, 1,024 of them ten levels down, so a walk that merely limits depth would still
        // take far too long.
        QVERIFY(QFile::link(sbd, sbd + "/A.sbd"));
        QVERIFY(QFile::link(sbd, sbd + "/B.sbd"));
        QElapsedTimer relogio;
        relogio.start();
        const EstatisticasPasta medida = medir_pasta(tmp.filePath("src"));
        const Execucao e = copiar(tmp.filePath("src"), tmp.filePath("dst"));
        // The time covers medir_pasta as well, which walks the same loop.
        QVERIFY2(relogio.elapsed() < 5000, qPrintable(QString::number(relogio.elapsed())));
        QVERIFY2(e.resultado.success, qPrintable(e.resultado.message));
        QCOMPARE(testsupport::listar_arvore(tmp.filePath("dst")),
                 (QStringList{"Mail/", "Mail/Local Folders/", "Mail/Local Folders/Inbox.sbd/",
                              "Mail/Local Folders/Inbox.sbd/Sub"}));
        QCOMPARE(e.linhas.filter("link back to a folder already read").size(), 2);
        // Only Sub is a file, and the folders are Mail, Local Folders and Inbox.sbd; the two links
        // add to neither count.
        QCOMPARE(medida.total_arquivos, 1);
        QCOMPARE(medida.total_pastas, 3);
    }

    // A link to a file is copied as the file it leads to; dangling and looping links, a pipe and a
    // socket are skipped with a line each and counted; the copy succeeds at once (a pipe used to
    // fail it as a file "locked by another program"). Thunderbird's own dangling "lock" link is
    // skipped silently.
    void links_e_arquivos_especiais_pulados() {
        QTemporaryDir tmp;
        write_file(tmp.filePath("secret"), "not the user's mail");
        write_file(tmp.filePath("src/Mail/Inbox"), "From x\n");
        QVERIFY(QFile::link(tmp.filePath("secret"), tmp.filePath("src/Mail/Trash")));
        QVERIFY(QFile::link(tmp.filePath("nowhere"), tmp.filePath("src/dangling")));
        // A link to itself: following it fails in the system, so it is reported like one whose
        // target is missing.
        QVERIFY(QFile::link(tmp.filePath("src/loop"), tmp.filePath("src/loop")));
        // Its target names no file, but it is recognised by its own name first, so it is neither
        // logged nor counted.
        QVERIFY(QFile::link(QStringLiteral("127.0.0.1:+4242"), tmp.filePath("src/lock")));
        // Opening a pipe for reading blocks until someone writes to it, so the type has to be
        // known before the file is opened.
        QCOMPARE(::mkfifo(QFile::encodeName(tmp.filePath("src/Mail/fifo")).constData(), 0600), 0);
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(sock >= 0);
        // Closes the socket also when one of the checks below leaves the test early.
        const auto fechar = qScopeGuard([sock] { ::close(sock); });
        sockaddr_un end{};
        end.sun_family = AF_UNIX;
        const QByteArray caminho_sock = QFile::encodeName(tmp.filePath("src/sock"));
        // sun_path has a fixed size. The path must be strictly shorter, so that a zero byte from
        // the initialiser is left to end it.
        QVERIFY(size_t(caminho_sock.size()) < sizeof(end.sun_path));
        std::memcpy(end.sun_path, caminho_sock.constData(), size_t(caminho_sock.size()));
        QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&end), sizeof(end)), 0);
        QElapsedTimer relogio;
        relogio.start();
        // With a 200 ms pause, a special file retried as if locked would take 59 pauses, 11.8
        // seconds, and break the time limit below.
        const Execucao e = copiar(tmp.filePath("src"), tmp.filePath("dst"), 200);
        QVERIFY2(relogio.elapsed() < 5000, qPrintable(QString::number(relogio.elapsed())));
        QVERIFY2(e.resultado.success, qPrintable(e.resultado.message));
        // Inbox and Trash, the latter as a real file with the content of its target.
        QCOMPARE(e.resultado.copied_bytes->arquivos, 2);
        // dangling, loop, fifo and sock; "lock" is not among them.
        QCOMPARE(e.resultado.itens_pulados, 4);
        QVERIFY(e.alertas.isEmpty());
        // QDir::System makes the listing include broken links, pipes and sockets; without it, one
        // copied by mistake would go unnoticed.
        QCOMPARE(QDir(tmp.filePath("dst")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{"Mail"});
        QCOMPARE(QDir(tmp.filePath("dst/Mail")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 (QStringList{"Inbox", "Trash"}));
        QVERIFY(!QFileInfo(tmp.filePath("dst/Mail/Trash")).isSymLink());
        QCOMPARE(testsupport::read_file(tmp.filePath("dst/Mail/Trash")), QByteArray("not the user's mail"));
        const QString log = e.linhas.join(QLatin1Char('\n'));
        for (const QString nome : {"dangling", "loop"})
            QVERIFY2(
                log.contains(QStringLiteral("'%1' is a link that leads nowhere").arg(QDir::toNativeSeparators(nome))),
                qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("'%1' is not a regular file").arg(QDir::toNativeSeparators("Mail/fifo"))));
        QVERIFY(log.contains(QStringLiteral("'sock' is not a regular file")));
        QVERIFY(!log.contains(QStringLiteral("'lock'")));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TstCopyWorker)
#include "tst_copy_worker.moc"
