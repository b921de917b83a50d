// The loose ".eml" export on search results from two profiles.
#include "export/eml_export_worker.h"
#include "fixture_export.h"
#include "platform/file_ops.h"
#include "support/test_env.h"

#include <QDir>
#include <QtTest>

using namespace exporttest;

namespace {
Relato exportar(const QList<FoundEmail> &lista, const QString &destino) {
    EmlExportWorker w(lista, destino);
    return rodar_ate_o_fim(w);
}
QStringList arquivos(const QString &pasta) {
    QStringList s = QDir(pasta).entryList(QDir::Files);
    s.sort();
    return s;
}
} // namespace

// Each slot gives the worker a list and a folder, waits for the end and compares the figures, the
// logs and the files. Here `a` counts the messages written and `b` those that failed, so after a
// complete run the two add up to the length of the list.
class TstEmlWorker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A name is the date as year-month-day, " - ", the cleaned subject and ".eml", so that files
    // sort by date. A missing or unreadable date and an empty subject each get a fixed substitute.
    void nome_arquivo_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("nome");
        // The colon, the slash and the question mark each become "_", while blanks stay: "Invoice:
        // March/April?" gives "Invoice_ March_April_".
        QTest::newRow("date and cleaned subject") << "Mon, 05 Feb 2024 14:30"
                                                  << "Invoice: March/April?"
                                                  << "2024-02-05 - Invoice_ March_April_.eml";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "no-date - no_subject.eml";
        QTest::newRow("unreadable date") << "yesterday"
                                         << "Hi"
                                         << "no-date - Hi.eml";
        QTest::newRow("device name subject") << "Mon, 05 Feb 2024 14:30"
                                             << "CON"
                                             << "2024-02-05 - _CON.eml";
        // The date has neither weekday nor time and is still read. The limit of 80 applies to the
        // subject alone, not to the date or extension.
        QTest::newRow("long subject cut to 80")
            << "5 Feb 2024" << QString(100, 'x') << "2024-02-05 - " + QString(80, 'x') + ".eml";
    }
    void nome_arquivo() {
        QFETCH(QString, date);
        QFETCH(QString, subject);
        QFETCH(QString, nome);
        EmailData d;
        d.date = date;
        d.subject = subject;
        QCOMPARE(EmlExportWorker::nome_arquivo(d), nome);
    }

    void dois_perfis_bytes_e_nomes() {
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        QTemporaryDir tmp;
        // Two folder levels that do not exist yet, so the worker has to create the whole path.
        const QString destino = tmp.filePath("Exported/sub");
        const Relato r = exportar(lista, destino);
        QCOMPARE(r.fins, 1);
        QCOMPARE(r.a, 5);
        QCOMPARE(r.b, 0);
        QCOMPARE(r.pasta, destino);
        QVERIFY(r.logs.isEmpty());
        QCOMPARE(r.progresso.size(), 5);
        QCOMPARE(r.progresso.last(), qMakePair(5, 5));
        const QStringList nomes = arquivos(destino);
        QCOMPARE(nomes.size(), 5);
        QVERIFY(nomes.contains("2024-02-05 - Invoice_ March_April_.eml"));
        QVERIFY(nomes.contains("2024-01-31 - Beta report.eml"));
        // Each file holds the message exactly as stored, without its envelope line.
        QCOMPARE(testsupport::read_file(destino + "/2024-02-05 - Invoice_ March_April_.eml"), f.mensagens_alfa.at(0));
        QCOMPARE(testsupport::read_file(destino + "/2024-01-31 - Beta report.eml"), f.mensagens_beta.at(0));
        for (const QString &n : nomes)
            QVERIFY(!testsupport::read_file(destino + "/" + n).startsWith("From "));
    }

    void repetidos_numerados_sem_alterar() {
        DoisPerfis f;
        const FoundEmail e = por_assunto(f.resultados(), "Beta report");
        QTemporaryDir tmp;
        // The same message twice: the first copy takes the plain name and the second gets (2).
        QCOMPARE(exportar({e, e}, tmp.path()).a, 2);
        // Changes the first file between the runs. If the second run wrote to it again, "mine"
        // would be gone.
        QVERIFY(testsupport::write_file(tmp.filePath("2024-01-31 - Beta report.eml"), "mine"));
        // The plain name and (2) are taken now, so the two copies go to (3) and (4).
        QCOMPARE(exportar({e, e}, tmp.path()).a, 2);
        QCOMPARE(arquivos(tmp.path()),
                 (QStringList{"2024-01-31 - Beta report (2).eml", "2024-01-31 - Beta report (3).eml",
                              "2024-01-31 - Beta report (4).eml", "2024-01-31 - Beta report.eml"}));
        QCOMPARE(testsupport::read_file(tmp.filePath("2024-01-31 - Beta report.eml")), QByteArray("mine"));
    }

    void destino_impossivel() {
        DoisPerfis f;
        QTemporaryDir tmp;
        QVERIFY(testsupport::write_file(tmp.filePath("afile"), "x"));
        // A file stands where a folder is needed, so the destination cannot be created.
        const Relato r = exportar(f.resultados(), tmp.filePath("afile/sub"));
        QCOMPARE(r.a, 0);
        // No message was tried, yet all five count as failed, with a single log line and not one
        // per message. The end is still signalled once, so the caller does not hang.
        QCOMPARE(r.b, 5);
        QCOMPARE(r.fins, 1);
        QVERIFY(r.progresso.isEmpty());
        QCOMPARE(r.logs.size(), 1);
        QVERIFY(r.logs.first().startsWith("⚠️ I couldn't create the destination subfolder: "));
    }

    void nomes_longos_em_utf8_data() {
        // The date part has 13 bytes and the extension 4. With 80 characters of 3 bytes that makes
        // 257, just over the usual limit of 255; with emoji of 4 bytes it is 337.
        QTest::addColumn<QString>("assunto");
        // A subject cut to 80 characters can still be longer than a file name may be in bytes.
        QTest::newRow("80 CJK characters") << QString::fromUtf8("請求書").repeated(27).left(80);
        QTest::newRow("80 emoji") << QString::fromUtf8("😀").repeated(80);
    }
    void nomes_longos_em_utf8() {
        QFETCH(QString, assunto);
        EmailData d;
        d.subject = assunto;
        d.date = "Mon, 05 Feb 2024 14:30";
        const FoundEmail e = FoundEmail::de_bytes(d, "Subject: x\n\nbody\n");
        QTemporaryDir tmp;
        const Relato r = exportar({e, e}, tmp.path());
        QCOMPARE(r.b, 0);
        QCOMPARE(r.a, 2);
        const QStringList nomes = arquivos(tmp.path());
        QCOMPARE(nomes.size(), 2);
        for (const QString &n : nomes) {
            QVERIFY2(n.toUtf8().size() <= 255, qPrintable(n));
            // The date and the beginning of the subject must survive, so the shortening has to
            // happen at the end of the subject.
            QVERIFY(n.startsWith("2024-02-05 - " + assunto.left(20)));
            QCOMPARE(testsupport::read_file(tmp.filePath(n)), QByteArray("Subject: x\n\nbody\n"));
        }
        // The second copy needs its number even when the name is at the limit, so the subject has
        // to give way to " (2)". Either file may sort first, hence the two checks.
        QVERIFY(nomes.first().endsWith(" (2).eml") || nomes.last().endsWith(" (2).eml"));
    }

    // The destination is created before the first message is looked at, so an empty list still
    // leaves an empty folder.
    void lista_vazia_cria_a_pasta() {
        QTemporaryDir tmp;
        const Relato r = exportar({}, tmp.filePath("new"));
        QCOMPARE(r.fins, 1);
        QCOMPARE(r.a + r.b, 0);
        QVERIFY(QFileInfo(tmp.filePath("new")).isDir());
    }

    void falha_de_gravacao_nao_deixa_parcial() {
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        QTemporaryDir tmp;
        platform::InjecaoFalhas inj;
        // Matches the subject anywhere in the path, so writes for this one message fail and the
        // other four go through.
        inj.falhar_escrita = [](const QString &c, qint64, qint64) { return c.contains("Beta report"); };
        platform::set_injecao_falhas_para_testes(inj);
        const Relato r = exportar(lista, tmp.path());
        platform::set_injecao_falhas_para_testes(std::nullopt);
        QCOMPARE(r.a, 4);
        QCOMPARE(r.b, 1);
        QCOMPARE(r.logs.size(), 1);
        QVERIFY2(r.logs.first().startsWith("⚠️ I couldn't export 'Beta report': "), qPrintable(r.logs.first()));
        // Neither a truncated message nor its empty file may stay behind, since it would look like
        // a good export.
        QCOMPARE(arquivos(tmp.path()).filter("Beta").size(), 0);
        QCOMPARE(arquivos(tmp.path()).size(), 4);
    }

    void fonte_alterada_conta_como_falha() {
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        // The file is emptied after the search, so the one result that came from it can no longer
        // be read. The other four are exported as usual.
        QVERIFY(testsupport::write_file(f.imap_alfa, QByteArray()));
        QTemporaryDir tmp;
        const Relato r = exportar(lista, tmp.path());
        QCOMPARE(r.a, 4);
        QCOMPARE(r.b, 1);
        QVERIFY(r.logs.first().startsWith("⚠️ I couldn't export 'Only a logo': "));
    }
};

// Writing messages to files needs no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TstEmlWorker)
#include "tst_eml_worker.moc"
