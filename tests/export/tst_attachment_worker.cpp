// The attachment extraction worker on search results from two profiles.
#include "export/attachment_extract_worker.h"
#include "fixture_export.h"
#include "platform/file_ops.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QtTest>

using namespace exporttest;

namespace {
// `faltas`, when given, receives the worker's (attachments not saved, e-mails not read).
Relato extrair(const QList<FoundEmail> &lista, const QString &destino,
               const std::function<void(AttachmentExtractWorker &, const Relato &)> &no_progresso = {},
               QPair<int, int> *faltas = nullptr) {
    AttachmentExtractWorker w(lista, destino);
    if (no_progresso)
        QObject::connect(
            &w, &AttachmentExtractWorker::progress_signal, &w, [&](int, int) {}, Qt::DirectConnection);
    // Blocks until the worker has finished. Its two counters can only be read after this point,
    // and before `w` goes out of scope at the end of the function.
    const Relato relato = rodar_ate_o_fim(w);
    if (faltas)
        *faltas = {w.anexos_nao_salvos(), w.emails_ilegiveis()};
    return relato;
}

// Every file below `raiz`, relative, sorted.
QStringList arvore(const QString &raiz) {
    QStringList s;
    // Hidden files are listed too, so a leftover with a dot name would show up in the comparisons.
    // Folders are not listed, so an empty one goes unnoticed here.
    QDirIterator it(raiz, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        s << QDir(raiz).relativeFilePath(it.next());
    // QDirIterator promises no order. Sorting makes the list comparable with a fixed one.
    s.sort();
    return s;
}
} // namespace

// Each slot builds a list of FoundEmail, runs the worker into its own temporary folder and
// compares three things: the figures in Relato, the log lines and the tree on disk. In Relato, `a`
// counts the files saved, `b` the messages that had attachments, `fins` the end signals and
// `progresso` the (done, total) pairs.
class TstAttachmentWorker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arvore_de_dois_perfis() {
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        QCOMPARE(lista.size(), 5);
        QTemporaryDir destino;
        // The temporary folder exists but "out" inside it does not, so the worker has to create
        // the whole path itself.
        const QString raiz = destino.filePath("out");
        const Relato r = extrair(lista, raiz);
        QCOMPARE(r.fins, 1);
        // fatura.pdf twice, and of beta's four: ".." and "CON.txt" and "a/b\c:d.txt" (the empty one is left out).
        QCOMPARE(r.a, 5);
        // Two of the five messages had attachments. The other three add nothing here, though they
        // do count in the progress below.
        QCOMPARE(r.b, 2);
        QCOMPARE(r.pasta, raiz);
        // The levels are recipient, sender and month-year, then the file name. "fatura (2).pdf"
        // sorts before "fatura.pdf" because a blank comes before a dot, and "_CON.txt" before
        // "a_bc_d.txt" because "_" comes before "a".
        QCOMPARE(arvore(raiz),
                 (QStringList{
                     "Bob/Ana Lima/02-2024/fatura (2).pdf",
                     "Bob/Ana Lima/02-2024/fatura.pdf",
                     "eve@example.com/dave@example.com/01-2024/_CON.txt",
                     "eve@example.com/dave@example.com/01-2024/a_bc_d.txt", // "\\c" is an escaped "c" in a quoted name
                     "eve@example.com/dave@example.com/01-2024/anexo.bin",
                 }));
        // The contents show which part got which name: the first one keeps the plain name and the
        // second gets the number.
        QCOMPARE(testsupport::read_file(raiz + "/Bob/Ana Lima/02-2024/fatura.pdf"), QByteArray("%PDF-fake-1"));
        QCOMPARE(testsupport::read_file(raiz + "/Bob/Ana Lima/02-2024/fatura (2).pdf"), QByteArray("%PDF-fake-2"));
        // The part named ".." leaves nothing usable as a file name, so it is saved as "anexo.bin"
        // with its content intact.
        QCOMPARE(testsupport::read_file(raiz + "/eve@example.com/dave@example.com/01-2024/anexo.bin"),
                 QByteArray("dots only"));
        // Progress moves once per message, with or without attachments, so it runs from (1, 5) to
        // (5, 5) although only two messages yield files.
        QCOMPARE(r.progresso.size(), 5);
        QCOMPARE(r.progresso.first(), qMakePair(1, 5));
        QCOMPARE(r.progresso.last(), qMakePair(5, 5));
        QVERIFY(r.logs.contains("📎 2 attachment(s) extracted from: Invoice: March/April?"));
        QVERIFY(r.logs.contains("📎 3 attachment(s) extracted from: Beta report"));
    }

    // Extracting into a folder that already holds the files must add new ones beside them and
    // leave the old ones as they are.
    void segunda_extracao_numera_e_nao_altera() {
        DoisPerfis f;
        const QList<FoundEmail> lista{por_assunto(f.resultados(), "Invoice: March/April?")};
        QTemporaryDir destino;
        QCOMPARE(extrair(lista, destino.path()).a, 2);
        const QString pasta = destino.path() + "/Bob/Ana Lima/02-2024/";
        QCOMPARE(extrair(lista, destino.path()).a, 2);
        // The first run takes "fatura.pdf" and "fatura (2).pdf". In the second run both are
        // occupied, so the first part moves on to (3) and the second to (4).
        QCOMPARE(arvore(pasta), (QStringList{"fatura (2).pdf", "fatura (3).pdf", "fatura (4).pdf", "fatura.pdf"}));
        QCOMPARE(testsupport::read_file(pasta + "fatura.pdf"), QByteArray("%PDF-fake-1"));
        QCOMPARE(testsupport::read_file(pasta + "fatura (4).pdf"), QByteArray("%PDF-fake-2"));
    }

    // The destination folder is created only when there is something to save, so a run without
    // attachments leaves no empty folder behind.
    void sem_anexos_nada_e_criado() {
        DoisPerfis f;
        const QList<FoundEmail> todos = f.resultados();
        QList<FoundEmail> lista{por_assunto(todos, "Only a logo"), por_assunto(todos, "Plain; \"quoted\" note")};
        QTemporaryDir destino;
        const QString raiz = destino.filePath("never");
        Relato r = extrair(lista, raiz);
        QCOMPARE(r.a, 0);
        QCOMPARE(r.b, 0);
        QCOMPARE(r.progresso.size(), 2);
        QVERIFY(!QFileInfo::exists(raiz));
        // An empty list still has to end with one end signal, otherwise whoever waits for the
        // worker would wait forever. There is no message to report progress on.
        r = extrair({}, raiz);
        QCOMPARE(r.fins, 1);
        QVERIFY(r.progresso.isEmpty());
        QVERIFY(!QFileInfo::exists(raiz));
    }

    // With recipient, sender and date all empty, each folder level gets its own placeholder, so
    // the tree keeps its three levels.
    void sem_data_nem_enderecos() {
        const QByteArray m = mensagem_multipart(9, "x", "", "", "", {{"doc.txt", "hello"}});
        EmailData d;
        d.subject = "x";
        QTemporaryDir destino;
        const Relato r = extrair({FoundEmail::de_bytes(d, m)}, destino.path());
        QCOMPARE(r.a, 1);
        QCOMPARE(arvore(destino.path()), QStringList{"Unknown_Account/Unknown_Sender/Unknown_Date/doc.txt"});
    }

    // One file that cannot be written must cost just that file: the parts after it are still
    // saved, and no half-written piece of it stays on disk.
    void falha_de_gravacao_remove_parcial_e_segue() {
        QList<Anexo> anexos;
        for (int i = 1; i <= 5; ++i)
            anexos.append({"part" + QByteArray::number(i) + ".txt", "content " + QByteArray::number(i)});
        EmailData d;
        d.subject = "Five parts";
        d.to = "to@example.com";
        d.from = "from@example.com";
        d.date = "Mon, 05 Feb 2024 14:30";
        const FoundEmail e = FoundEmail::de_bytes(d, mensagem_multipart(7, "Five parts", "f", "t", "", anexos));
        QTemporaryDir destino;
        platform::InjecaoFalhas inj;
        // Returning true makes that write fail. Of the five names only "part3.txt" matches, so the
        // failure lands in the middle, with parts both before and after it.
        inj.falhar_escrita = [](const QString &c, qint64, qint64) { return c.endsWith("part3.txt"); };
        platform::set_injecao_falhas_para_testes(inj);
        QPair<int, int> faltas;
        const Relato r = extrair({e}, destino.path(), {}, &faltas);
        // The injection is global to the process, so it is removed before the first comparison: a
        // failing QCOMPARE returns from the slot at once and would leave it active for the tests
        // that follow.
        platform::set_injecao_falhas_para_testes(std::nullopt);
        // Four of five parts were saved, and the message still counts as one with attachments. In
        // `faltas` the lost part appears as (1, 0): one file not saved, no e-mail unread.
        QCOMPARE(r.a, 4);
        QCOMPARE(r.b, 1);
        QCOMPARE(faltas, qMakePair(1, 0));
        const QString pasta = "to@example.com/from@example.com/02-2024/";
        // The folders follow the EmailData, not the "f" and "t" given to mensagem_multipart. As
        // arvore also lists hidden files, a hidden remnant of part3 would be seen.
        QCOMPARE(arvore(destino.path()),
                 (QStringList{pasta + "part1.txt", pasta + "part2.txt", pasta + "part4.txt", pasta + "part5.txt"}));
        QCOMPARE(r.logs.filter("⚠️ I couldn't save 'part3.txt': ").size(), 1);
        // This line counts the attachments found in the message, 5, and not the 4 that reached the
        // disk. The failed one has its own warning.
        QVERIFY(r.logs.contains("📎 5 attachment(s) extracted from: Five parts"));
    }

    // A stop takes effect between two files: the one being written is completed, the later ones
    // are not begun, and the run still ends in the normal way.
    void parada_no_meio_de_uma_mensagem() {
        QList<Anexo> anexos;
        for (int i = 1; i <= 5; ++i)
            anexos.append({"p" + QByteArray::number(i) + ".txt", "c"});
        EmailData d;
        d.subject = "Stopped";
        const FoundEmail e = FoundEmail::de_bytes(d, mensagem_multipart(8, "Stopped", "f", "t", "", anexos));
        QTemporaryDir destino;
        // The same message is given twice so that there is a second one the stop must keep from
        // being started. The worker is built here and not through extrair because the hook below
        // needs to reach it.
        AttachmentExtractWorker w({e, e}, destino.path());
        // The stop arrives while the third file is written.
        platform::InjecaoFalhas inj;
        inj.falhar_escrita = [&w](const QString &c, qint64, qint64) {
            if (c.endsWith("p3.txt"))
                w.stop();
            // The hook makes no write fail. It only uses the moment of the write to ask for the
            // stop, so p3.txt is saved in full.
            return false;
        };
        platform::set_injecao_falhas_para_testes(inj);
        const Relato r = rodar_ate_o_fim(w);
        // The hook holds a reference to `w`, so it must be gone before `w` is destroyed at the end
        // of this slot.
        platform::set_injecao_falhas_para_testes(std::nullopt);
        QCOMPARE(r.fins, 1);
        // p1, p2 and p3 are saved. The interrupted message counts in `b` and in the progress,
        // while the second copy leaves no trace in either.
        QCOMPARE(r.a, 3);
        QCOMPARE(r.b, 1);
        QCOMPARE(r.progresso.size(), 1);
        QVERIFY(r.logs.contains("📎 5 attachment(s) extracted from: Stopped"));
        QCOMPARE(arvore(destino.path()).size(), 3);
    }

    void mensagem_ilegivel() {
        DoisPerfis f;
        // The search results are taken before the folder is rewritten below. They do not hold the
        // message bytes, so the worker has to go back to the file and finds something else there.
        QList<FoundEmail> lista = f.resultados();
        // The source file changed after the search: that message cannot be read again.
        QVERIFY(testsupport::write_file(f.inbox_beta, "From - x\nSubject: other\n\nreplaced\n"));
        QTemporaryDir destino;
        QPair<int, int> faltas;
        const Relato r = extrair(lista, destino.path(), {}, &faltas);
        // The two files of the other profile's message are still extracted. The one that cannot be
        // read goes to the second figure of `faltas`, apart from files not saved.
        QCOMPARE(r.b, 1);
        QCOMPARE(r.a, 2);
        QCOMPARE(faltas, qMakePair(0, 1));
        QCOMPARE(r.logs.filter("⚠️ Error reading the attachments of an email: ").size(), 1);
    }

    // Marked as having an attachment, yet none can be taken out: counted as not read, never a quiet success.
    void marcado_com_anexo_sem_nada_para_tirar() {
        EmailData d;
        d.subject = "claims one";
        // The mark is set by hand, while the message below is plain text without parts. This
        // contradiction between mark and content is what the worker has to report.
        d.has_attachment = true;
        const QByteArray m = "From - x\nSubject: claims one\nContent-Type: text/plain\n\nno parts at all\n";
        QTemporaryDir destino;
        QPair<int, int> faltas;
        const Relato r = extrair({FoundEmail::de_bytes(d, m)}, destino.path(), {}, &faltas);
        QCOMPARE(r.a, 0);
        QCOMPARE(faltas, qMakePair(0, 1));
        QCOMPARE(r.logs.filter("⚠️ No attachment could be taken out of an email marked as having one: claims one")
                     .size(),
                 1);
    }

    // File names and addresses come from whoever sent the message, so none of them may add a
    // folder level, climb out of the destination or take a reserved device name.
    void nomes_hostis() {
        // 200 letters and the extension make 204 characters, well over the limit of 80 checked
        // below.
        const QByteArray longo = QByteArray(200, 'n') + ".txt";
        const QByteArray m = mensagem_multipart(
            10, "evil", "f", "t", "",
            {{"../../../etc/passwd", "1"}, {"/evil/because:of\\\\path.gif", "2"}, {"NUL", "3"}, {longo, "4"}});
        EmailData d;
        d.subject = "evil";
        // The slashes must not become folder levels. The recipient ends up as the single folder
        // "_.._etc", and a sender of just ".." counts as no sender at all.
        d.to = "../../etc";
        d.from = "..";
        QTemporaryDir destino;
        const QString raiz = destino.filePath("root");
        const Relato r = extrair({FoundEmail::de_bytes(d, m)}, raiz);
        QCOMPARE(r.a, 4);
        const QStringList arquivos = arvore(raiz);
        QCOMPARE(arquivos.size(), 4);
        for (const QString &a : arquivos) {
            QVERIFY2(!a.split('/').contains(".."), qPrintable(a));
            // Three slashes mean recipient, sender, date and file name. One more would show that a
            // slash inside a name had become a folder.
            QCOMPARE(a.count('/'), 3);
            // The limit applies to the last component, extension included, and is counted in
            // QString units.
            QVERIFY2(a.section('/', -1).size() <= 80, qPrintable(a));
        }
        QVERIFY2(arquivos.first().startsWith("_.._etc/Unknown_Sender/Unknown_Date/"), qPrintable(arquivos.first()));
        // The slashes, the colon and the backslash each become "_". The pair of backslashes in the
        // message is one escaped backslash in a quoted name, hence a single "_" before "path".
        QVERIFY(arquivos.contains("_.._etc/Unknown_Sender/Unknown_Date/_evil_because_of_path.gif"));
        QVERIFY(!arquivos.contains("_.._etc/Unknown_Sender/Unknown_Date/NUL"));
        // Nothing escaped the destination folder.
        QCOMPARE(QDir(destino.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"root"});
    }

    void nomes_longos_em_bytes() {
        // Recipient, sender and file name within 80 characters, yet longer than a name may be in bytes.
        const QString emoji = QString::fromUtf8("😀").repeated(80);
        // Each of these characters takes 3 bytes in UTF-8, so the name has 240 bytes and 244 with
        // its extension. It is used twice, so a number also has to fit.
        const QByteArray nome = QString::fromUtf8("請").repeated(80).toUtf8() + ".pdf";
        const QByteArray m = mensagem_multipart(11, "long", "f", "t", "", {{nome, "1"}, {nome, "2"}});
        EmailData d;
        d.subject = "long";
        // An emoji takes 4 bytes in UTF-8, so this folder name would need 320 bytes where 255 is
        // the usual limit for one name.
        d.to = emoji;
        d.from = QString::fromUtf8("請").repeated(80);
        QTemporaryDir destino;
        QPair<int, int> faltas;
        const Relato r = extrair({FoundEmail::de_bytes(d, m)}, destino.path(), {}, &faltas);
        QCOMPARE(faltas, qMakePair(0, 0));
        QCOMPARE(r.a, 2);
        const QStringList arquivos = arvore(destino.path());
        // Both parts have the same name. If shortening dropped the number that tells them apart,
        // one file would be lost.
        QCOMPARE(arquivos.size(), 2);
        // The limit holds for each path component and not for the path as a whole, so every level
        // is measured separately and in bytes.
        for (const QString &a : arquivos)
            for (const QString &nivel : a.split('/'))
                QVERIFY2(nivel.toUtf8().size() <= 255, qPrintable(nivel));
    }

    // Real messages whose attachment name is hard to reach: one encoded as UTF-8 in the header
    // parameter, one buried in messages within messages.
    void nomes_do_corpus_data() {
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<QString>("nome");
        QTest::newRow("RFC 2231 UTF-8 name")
            << "mimetools-attachment-filename-encoding-UTF8.msg" << QString::fromUtf8("attachment.äöü");
        QTest::newRow("attachment inside nested messages") << "mimetools-frag.msg"
                                                           << "aprilfools.jpg";
    }
    void nomes_do_corpus() {
        QFETCH(QString, arquivo);
        QFETCH(QString, nome);
        const QByteArray m = testsupport::read_file(testsupport::test_data_dir() + "/messages/" + arquivo);
        // Without this check an empty read would show up further down as a wrong attachment count
        // and point at the worker instead of at the test data.
        QVERIFY(!m.isEmpty());
        EmailData d;
        d.to = "me";
        d.from = "you";
        QTemporaryDir destino;
        const Relato r = extrair({FoundEmail::de_bytes(d, m)}, destino.path());
        QCOMPARE(r.a, 1);
        QCOMPARE(arvore(destino.path()), QStringList{"me/you/Unknown_Date/" + nome});
    }
};

// The worker needs an event loop but no window, so a QCoreApplication is enough. The moc file is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TstAttachmentWorker)
#include "tst_attachment_worker.moc"
