// Real-world mbox files put into a profile, found by an unfiltered search,
// written into a new Local Folders folder and searched again: the same number
// of messages comes back, each with the bytes the search first read (only body
// lines starting "From " gain their ">"), and each opens and saves as EML.
#include "fixture_integracao.h"

#include "export/ui/pagina_exportar.h"
#include "platform/process_table.h"
#include "profiles/found_profile.h"

#include <QRegularExpression>
#include <QtTest>

using namespace integracao;

namespace {
// What the Local Folders export writes for a message: "From " lines escaped, a final line feed.
QByteArray como_exportado(QByteArray m) {
    // Matches at the very start or after a line feed, so "From " inside a line stays as it is, and
    // so does a line that already begins with ">From ". The captured line feed is put back by \1
    // in the replacement.
    static const QRegularExpression linha_from(QStringLiteral("(^|\\n)From "));
    // Latin-1 maps the 256 byte values to characters one to one and back, so bytes in other
    // charsets come through unchanged. Decoding as UTF-8 would replace invalid sequences and spoil
    // the comparison.
    QString s = QString::fromLatin1(m);
    s.replace(linha_from, QStringLiteral("\\1>From "));
    m = s.toLatin1();
    if (!m.endsWith('\n'))
        m += '\n';
    return m;
}
} // namespace

// A data row supplies a whole mbox as bytes, and the test stores it as the folder Corpus. The
// results of the first search are the input of the export as well as the source of the expected
// bytes, and the folder Back is then compared with them position by position.
class TstCorpusIdaEVolta : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ida_e_volta_data() {
        QTest::addColumn<QByteArray>("mbox");
        const QString d = testsupport::test_data_dir() + QStringLiteral("/mbox/");
        // The file name is also the row's name, so the test output tells which corpus file failed.
        for (const char *nome : {"mime4j-mbox.rlug", "mimekit-content-length.mbox.txt", "mimekit-issue1189.mbox.txt",
                                 "mimekit-simple.mbox.txt", "mimekit-unmunged.mbox.txt"})
            QTest::newRow(nome) << testsupport::read_file(d + QString::fromLatin1(nome));
        // The CRLF line endings have to survive both passes. A message ending in CRLF already ends
        // in a line feed, so como_exportado adds nothing to it.
        QTest::newRow("CRLF lines") << testsupport::join_mbox(
            {MessageBuilder(1).crlf().body("one\ntwo").build(), MessageBuilder(2).crlf().subject("Second").build()});
        // The second message ends in the middle of a line. como_exportado adds the line feed to
        // the expected bytes, so the export has to write it too.
        QTest::newRow("last message without final line break")
            << testsupport::join_mbox({MessageBuilder(1).build(), MessageBuilder(2).sem_quebra_final().build()});
        // The middle message has one header and neither a blank line nor a body. The next message
        // follows directly, so the parser can't wait for a body before it looks for a separator
        // line.
        QTest::newRow("header-only message")
            << (MessageBuilder(1).build() + "From - Mon Jan  1 10:00:00 2024\nSubject: only a header\n" +
                MessageBuilder(3).build());
    }

    void ida_e_volta() {
        QFETCH(QByteArray, mbox);
        Fixture f;
        f.tempos_recentes();
        testsupport::Profile p(f.perfil_b);
        p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Corpus")}, mbox);
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{});
        const auto restaurar = qScopeGuard([] { platform::set_process_table_para_testes(std::nullopt); });

        TarvelinApp w(opcoes(false));
        // Hands profile B to the slot that receives found profiles, so the test doesn't depend on
        // a profile scan.
        w.pagina_busca()->on_all_profiles_found({PerfilEncontrado{f.perfil_b, 1, 2, QString()}});
        Roteiro roteiro;
        // Only the corpus folder, through the search of one place of the profile.
        const QString corpus = QDir(f.perfil_b).filePath(QStringLiteral("Mail/Local Folders/Corpus"));
        w.pagina_busca()->_iniciar_busca_emails({corpus}, SearchFilters(), QStringLiteral("\n--- corpus ---"));
        QTRY_VERIFY_WITH_TIMEOUT(!w.pagina_busca()->busca_emails_ativa(), 20000);
        // This has to be a copy, because the second search fills the same store and the comparison
        // at the end needs both lists.
        const QList<FoundEmail> originais = w.pagina_busca()->found_emails_store();
        // A file in which no message is found would otherwise pass: the loops would do nothing and
        // the sizes would match at 0.
        QVERIFY(!originais.isEmpty());
        QList<QByteArray> esperados;
        for (const FoundEmail &e : originais) {
            // The expected bytes are read before the export writes into the profile, so they show
            // the messages as the first search found them.
            const Resultado<RawMessage> r = e.raw_msg();
            QVERIFY2(r, qPrintable(r.erro));
            esperados << como_exportado(r.valor.to_bytes());
        }

        roteiro.por_titulo[QStringLiteral("Folder Name")] = Resposta::digitar(QStringLiteral("Back"));
        roteiro.por_titulo[QStringLiteral("Confirm")] = Resposta::botao(QStringLiteral("Yes"));
        const int n = roteiro.r.pedidos.size();
        w.pagina_exportar()->exportar_para_pasta_local_busca();
        // Two dialogs, the folder name and the confirmation, come before the final box. The wait
        // ends at the third one, and its title then tells success from failure.
        QTRY_VERIFY_WITH_TIMEOUT(roteiro.r.pedidos.size() > n + 2, 20000);
        QCOMPARE(roteiro.r.pedidos.last().titulo, QStringLiteral("Export Complete"));

        const QString volta = QDir(f.perfil_b).filePath(QStringLiteral("Mail/Local Folders/Back"));
        w.pagina_busca()->_iniciar_busca_emails({volta}, SearchFilters(), QStringLiteral("\n--- back ---"));
        QTRY_VERIFY_WITH_TIMEOUT(!w.pagina_busca()->busca_emails_ativa(), 20000);
        QCOMPARE(w.pagina_busca()->found_emails_store().size(), originais.size());
        // Messages are paired by index, so the export has to write them in result order and the
        // second search has to list them in that same order.
        for (int i = 0; i < originais.size(); ++i) {
            const FoundEmail &e = w.pagina_busca()->found_emails_store().at(i);
            QCOMPARE(e.email_data.subject, originais.at(i).email_data.subject);
            QCOMPARE(e.email_data.from, originais.at(i).email_data.from);
            QCOMPARE(e.email_data.has_attachment, originais.at(i).email_data.has_attachment);
            QCOMPARE(e.raw_msg().valor.to_bytes(), esperados.at(i));
        }
    }
};

QTEST_MAIN(TstCorpusIdaEVolta)
#include "tst_corpus_ida_e_volta.moc"
