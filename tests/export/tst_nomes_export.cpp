// Names of exported files: the day read back from a display date, the first
// free " (n)" name, and new files that never replace anything.
#include "export/nomes_export.h"
#include "platform/file_ops.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace exportacao;

// Checks the naming helpers on plain values and on real files in a throwaway folder that each file
// test makes for itself. Qt Test runs a slot once per row of the slot that shares its name plus
// "_data", so a case is added as a row and not as code. The write tests call gravar_arquivo_novo,
// take the path it reports in valor, and then look at the disk to see that the older content is
// still there. The failure test sets a fault hook outside the object, so it must clear that hook
// again before the other slots run.
class TstNomesExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An invalid QDate() in the second column means that no date may come back.
    void data_exibida_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QDate>("esperado");
        QTest::newRow("display form") << "Mon, 05 Feb 2024 14:30" << QDate(2024, 2, 5);
        QTest::newRow("no comma, one-digit day") << "5 Feb 2024 10:00" << QDate(2024, 2, 5);
        // 5 February 2024 was a Monday, so this row also fixes that a weekday contradicting the
        // date does not cause a refusal.
        QTest::newRow("month in capitals") << "Tue, 05 FEB 2024 14:30" << QDate(2024, 2, 5);
        QTest::newRow("last day of a leap February") << "Thu, 29 Feb 2024 08:00" << QDate(2024, 2, 29);
        QTest::newRow("day the month lacks") << "Fri, 30 Feb 2024 10:00" << QDate();
        QTest::newRow("two-digit year") << "Mon, 05 Feb 24 14:30" << QDate();
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("raw unparsable header") << "sometime last week" << QDate();
        QTest::newRow("month name not English") << "Mon, 05 Fev 2024 14:30" << QDate();
        QTest::newRow("full month name") << "5 February 2024" << QDate();
    }
    void data_exibida() {
        QFETCH(QString, texto);
        QFETCH(QDate, esperado);
        const std::optional<QDate> d = data_do_texto_exibido(texto);
        // Presence is compared first: when both sides are empty the row is done, and the optional
        // is not dereferenced without a value.
        QCOMPARE(d.has_value(), esperado.isValid());
        if (d)
            QCOMPARE(*d, esperado);
    }

    void sem_colisao_data() {
        QTest::addColumn<QStringList>("existentes");
        QTest::addColumn<QString>("pedido");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("free") << QStringList{} << "fatura.pdf"
                              << "fatura.pdf";
        QTest::newRow("second") << QStringList{"fatura.pdf"} << "fatura.pdf"
                                << "fatura (2).pdf";
        QTest::newRow("third") << QStringList{"fatura.pdf", "fatura (2).pdf"} << "fatura.pdf"
                               << "fatura (3).pdf";
        // The lowest free number wins, not the highest plus one: with (3) taken and (2) free, the
        // answer is (2).
        QTest::newRow("gap filled") << QStringList{"fatura.pdf", "fatura (3).pdf"} << "fatura.pdf"
                                    << "fatura (2).pdf";
        QTest::newRow("no dot") << QStringList{"README"} << "README"
                                << "README (2)";
        // The number goes before the last dot, so "a.tar.gz" splits into "a.tar" and ".gz".
        QTest::newRow("two dots") << QStringList{"a.tar.gz"} << "a.tar.gz"
                                  << "a.tar (2).gz";
        // A dot at the very start does not begin an extension; otherwise the number would land in
        // front of ".profile".
        QTest::newRow("leading dot only") << QStringList{".profile"} << ".profile"
                                          << ".profile (2)";
        // The trailing slash is this table's mark for a folder; sem_colisao strips it and makes a
        // directory instead of a file.
        QTest::newRow("a folder counts") << QStringList{"dir/"} << "dir"
                                         << "dir (2)";
    }
    void sem_colisao() {
        QFETCH(QStringList, existentes);
        QFETCH(QString, pedido);
        QFETCH(QString, esperado);
        QTemporaryDir tmp;
        for (const QString &e : existentes) {
            if (e.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(tmp.path()).mkdir(e.chopped(1)));
            else
                QVERIFY(testsupport::write_file(tmp.filePath(e), "x"));
        }
        QCOMPARE(caminho_sem_colisao(tmp.filePath(pedido)), tmp.filePath(esperado));
    }

    void nome_que_cabe_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("sufixo");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("esperado");
        const QString cjk = QString::fromUtf8("請");  // 3 bytes in UTF-8
        const QString emoji = QString::fromUtf8("😀"); // 4 bytes, two UTF-16 units
        QTest::newRow("short stays") << "fatura"
                                     << ""
                                     << ".pdf"
                                     << "fatura.pdf";
        // 251 letters plus the 4 bytes of ".pdf" make exactly 255, the longest name that is left
        // alone.
        QTest::newRow("exactly 255 bytes stays") << QString(251, 'a') << ""
                                                 << ".pdf" << QString(251, 'a') + ".pdf";
        // The extension leaves 251 bytes for the base: 83 characters take 249, and an 84th would
        // need 252.
        QTest::newRow("CJK cut before the extension") << cjk.repeated(90) << ""
                                                      << ".pdf" << cjk.repeated(83) + ".pdf";
        // " (2)" and ".eml" take 8 bytes and leave 247: 61 emoji fill 244, and the 3 bytes left
        // over cannot hold another one.
        QTest::newRow("emoji never split, number kept") << emoji.repeated(80) << " (2)"
                                                        << ".eml" << emoji.repeated(61) + " (2).eml";
        // The base may keep 251 bytes, which is the 250 letters and one blank; that blank is
        // dropped too, so the result has 254 bytes.
        QTest::newRow("no blank or dot left at the cut") << QString(250, 'a') + " . " + cjk.repeated(5) << ""
                                                         << ".txt" << QString(250, 'a') + ".txt";
    }
    void nome_que_cabe() {
        QFETCH(QString, base);
        QFETCH(QString, sufixo);
        QFETCH(QString, ext);
        QFETCH(QString, esperado);
        const QString nome = exportacao::nome_que_cabe(base, sufixo, ext);
        QCOMPARE(nome, esperado);
        // The limit counts UTF-8 bytes, not QString units: 80 emoji are 160 units but 320 bytes.
        QVERIFY(nome.toUtf8().size() <= 255);
    }

    void nome_longo_numerado_cabe() {
        // A long multi-byte name is cut where it is requested, and numbered within the limit when taken.
        QTemporaryDir tmp;
        // 80 characters of 3 bytes plus ".pdf" make 244 bytes, and " (2)" brings that to 248, so
        // neither name needs a cut.
        const QString nome = QString::fromUtf8("請").repeated(80) + ".pdf";
        const Resultado<QString> a = gravar_arquivo_novo(tmp.filePath(nome), "1");
        const Resultado<QString> b = gravar_arquivo_novo(tmp.filePath(nome), "2");
        QVERIFY2(a.ok && b.ok, qPrintable(a.erro + b.erro));
        QCOMPARE(a.valor, tmp.filePath(QString::fromUtf8("請").repeated(80) + ".pdf"));
        QVERIFY(QFileInfo(b.valor).fileName().endsWith(" (2).pdf"));
        QCOMPARE(testsupport::read_file(b.valor), QByteArray("2"));
        const QString longo = QString::fromUtf8("😀").repeated(80) + ".pdf";
        const Resultado<QString> c = gravar_arquivo_novo(tmp.filePath(longo), "3");
        QVERIFY2(c.ok, qPrintable(c.erro));
        // Without a number 251 bytes remain for the base, hence 62 emoji (248 bytes), one more
        // than in the numbered row of nome_que_cabe_data.
        QCOMPARE(QFileInfo(c.valor).fileName(), QString::fromUtf8("😀").repeated(62) + ".pdf");
    }

    void arquivo_novo_nunca_substitui() {
        QTemporaryDir tmp;
        QVERIFY(testsupport::write_file(tmp.filePath("a.eml"), "old"));
        const Resultado<QString> r = gravar_arquivo_novo(tmp.filePath("a.eml"), "new");
        QVERIFY2(r.ok, qPrintable(r.erro));
        QCOMPARE(r.valor, tmp.filePath("a (2).eml"));
        QCOMPARE(testsupport::read_file(tmp.filePath("a.eml")), QByteArray("old"));
        QCOMPARE(testsupport::read_file(tmp.filePath("a (2).eml")), QByteArray("new"));
    }

    // One run remembers the numbers it handed out: the same names as always, one try each,
    // and what appears on disk meanwhile is still skipped, never written over.
    void numeros_lembrados_na_execucao() {
        QTemporaryDir tmp;
        QVERIFY(testsupport::write_file(tmp.filePath("a (3).eml"), "made before"));
        // Must outlive the loop, since the calls share it through the pointer; a new object per
        // call would remember nothing.
        NumerosLivres numeros;
        QStringList nomes;
        for (int i = 0; i < 4; ++i) {
            // (5) appears when a.eml and (2) have been handed out, so it lies ahead of the
            // remembered number and has to be noticed on disk.
            if (i == 2)
                QVERIFY(testsupport::write_file(tmp.filePath("a (5).eml"), "made meanwhile"));
            const Resultado<QString> r = gravar_arquivo_novo(tmp.filePath("a.eml"), QByteArray::number(i), &numeros);
            QVERIFY2(r.ok, qPrintable(r.erro));
            nomes << QFileInfo(r.valor).fileName();
        }
        // The third file skips the older (3) and gets (4); the fourth skips (5) and gets (6). The
        // extra parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(nomes, (QStringList{"a.eml", "a (2).eml", "a (4).eml", "a (6).eml"}));
        QCOMPARE(testsupport::read_file(tmp.filePath("a (3).eml")), QByteArray("made before"));
        QCOMPARE(testsupport::read_file(tmp.filePath("a (5).eml")), QByteArray("made meanwhile"));
        // Another name starts at its own beginning.
        QCOMPARE(numeros.caminho_sem_colisao(tmp.filePath("b.eml")), tmp.filePath("b.eml"));

        // Thousands of files of one name take linear time (probing every number from 2 took minutes).
        QElapsedTimer relogio;
        relogio.start();
        for (int i = 0; i < 4000; ++i)
            QVERIFY(gravar_arquivo_novo(tmp.filePath("same.bin"), "x", &numeros).ok);
        QVERIFY2(relogio.elapsed() < 8000, qPrintable(QString::number(relogio.elapsed())));
        // The first file has no number and the second is (2), so the last number equals the count
        // of files.
        QVERIFY(QFile::exists(tmp.filePath("same (4000).bin")));
    }

    void arquivo_novo_falho_e_removido() {
        QTemporaryDir tmp;
        platform::InjecaoFalhas inj;
        inj.falhar_escrita = [](const QString &caminho, qint64, qint64) { return caminho.endsWith("b.eml"); };
        platform::set_injecao_falhas_para_testes(inj);
        const Resultado<QString> r = gravar_arquivo_novo(tmp.filePath("b.eml"), "content");
        // Cleared before the checks, because a failing QVERIFY returns at once and would leave the
        // fault active for later slots.
        platform::set_injecao_falhas_para_testes(std::nullopt);
        QVERIFY(!r.ok);
        QVERIFY(!r.erro.isEmpty());
        QVERIFY(!QFile::exists(tmp.filePath("b.eml")));
        // Also rules out a leftover under a numbered name, which the check on b.eml alone would
        // miss.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList());
    }

    void arquivo_novo_em_pasta_inexistente() {
        QTemporaryDir tmp;
        const Resultado<QString> r = gravar_arquivo_novo(tmp.filePath("missing/c.eml"), "x");
        QVERIFY(!r.ok);
        QVERIFY(!r.erro.isEmpty());
    }

    void link_pendente_conta_como_ocupado() {
        // A dangling link is never written through: the file goes to the next name.
        QTemporaryDir tmp;
        // The link's target does not exist, so an existence check that follows links would call
        // x.eml free.
        QVERIFY(QFile::link(tmp.filePath("elsewhere/target.eml"), tmp.filePath("x.eml")));
        const Resultado<QString> r = gravar_arquivo_novo(tmp.filePath("x.eml"), "data");
        QVERIFY2(r.ok, qPrintable(r.erro));
        QCOMPARE(r.valor, tmp.filePath("x (2).eml"));
        // Had the write followed the link, something would now exist at its target's folder.
        QVERIFY(!QFileInfo::exists(tmp.filePath("elsewhere")));
    }

    void criar_pasta_sob_arquivo() {
        QTemporaryDir tmp;
        QVERIFY(testsupport::write_file(tmp.filePath("file"), "x"));
        const ResultadoSimples r = criar_pasta(tmp.filePath("file/sub"));
        QVERIFY(!r.ok);
        QVERIFY2(r.erro.contains("is not a folder"), qPrintable(r.erro));
        QVERIFY(criar_pasta(tmp.filePath("x/y/z")).ok);
        // Asking for a folder that is already there counts as success, so callers need not check
        // first.
        QVERIFY(criar_pasta(tmp.filePath("x/y/z")).ok);
    }
};

QTEST_GUILESS_MAIN(TstNomesExport)
#include "tst_nomes_export.moc"
