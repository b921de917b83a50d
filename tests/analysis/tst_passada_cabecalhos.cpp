// The single pass over a mail file: the same messages, ranges and header reads as
// the range index and its header reads, whatever the block size; and the raw
// header values it reads, the same as the text reader's.
#include "analysis/passada_cabecalhos.h"
#include "mailstore/mbox_headers.h"
#include "mailstore/mbox_stream.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::MessageBuilder;

// Checks percorrer_cabecalhos_mbox and primeiros_campos_brutos against the mailstore functions
// that reach the same results by another route, so the data rows carry input and no expected
// values. The first pair of slots writes a file, builds a list of numbers, ranges and header bytes
// from the range index, then runs the pass for several block sizes and compares. The raw-value
// pair compares the found fields, then calls the function again on just the bytes it reported
// taking. Qt Test joins a slot to its _data slot by name and calls it once per row. The last slot
// covers a stopped pass and a missing file.
class TstPassadaCabecalhos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void same_as_the_range_index_data();
    void same_as_the_range_index();
    void raw_values_data();
    void raw_values();
    void stop_and_missing_file();
};

void TstPassadaCabecalhos::same_as_the_range_index_data() {
    QTest::addColumn<QByteArray>("conteudo");
    QTest::addColumn<QList<qint64>>("blocos");
    // A block of 1 byte puts a boundary between every two bytes, so also inside From lines, CR LF
    // pairs and the byte-order mark; 4194304 takes these small files in one block.
    const QList<qint64> todos{1, 2, 3, 5, 7, 64, 4096, 4194304};
    const QList<qint64> grandes{3, 4093, 65536, 4194304};
    const QByteArray a = MessageBuilder(1).date("1 Jan 2001 10:00 +0000").build();
    const QByteArray b = MessageBuilder(2).crlf().build();
    // The body opens with a From line and has a second one followed by "Y: z", which has the shape
    // of a header field; the pass and the index must agree on whether a message starts there.
    const QByteArray c = MessageBuilder(3).body("From Russia with love\nFrom x\nY: z\n").build();
    QTest::newRow("plain") << testsupport::join_mbox({a, b, c}) << todos;
    QTest::newRow("blank lead") << QByteArray(5000, '\n') + testsupport::join_mbox({a, b}) << todos;
    QTest::newRow("BOM lead") << QByteArray("\xEF\xBB\xBF\r\n") + testsupport::join_mbox({a, c}) << todos;
    QTest::newRow("text lead") << QByteArray("junk before\n") + testsupport::join_mbox({b, a}) << todos;
    // The last message has neither an empty line nor a final line feed, so nothing but the end of
    // the file closes its header.
    QTest::newRow("header only, no line feed at the end")
        << testsupport::join_mbox({a}) + "From - x\nSubject: no body\nDate: 4 Apr 2004 10:00 +0000" << todos;
    QTest::newRow("blank only") << QByteArray("\n \r\n\t\n") << todos;
    QTest::newRow("no From at all") << QByteArray("just some text\nDate: 1 Jan 2010 10:00 +0000\n") << todos;
    // Longer than the first header read: the read stops at 256 KiB when a blank line lies within,
    // else grows four-fold; such a message is never kept whole.
    const QByteArray corpo_longo = QByteArray(700000, 'b').replace(0, 1, "\n");
    QTest::newRow("long body, blank line early")
        << testsupport::join_mbox({a, MessageBuilder(4).body(corpo_longo).build(), b}) << grandes;
    // The 300,000-byte field pushes the empty line past the first 262,144 bytes, so the read has
    // to grow, to 1,048,576, before it meets the end of the header.
    QTest::newRow("header past the first read")
        << testsupport::join_mbox(
               {a, MessageBuilder(5).header("X-Long", QByteArray(300000, 'L')).body(corpo_longo).build(), c})
        << grandes;
    QTest::newRow("whitespace-only line early, empty line late")
        << testsupport::join_mbox(
               {MessageBuilder(6).header("X-A", "x\n \n" + QByteArray(300000, 'w')).body("text").build(), a})
        << grandes;
    // The line after "From the desk" is no header field. Telling such a line from a real separator
    // takes bytes beyond it, and those may lie in the next block.
    QTest::newRow("long message, From line waiting at a block's end")
        << testsupport::join_mbox(
               {MessageBuilder(7).body(corpo_longo + "\nFrom the desk\nnot a header\n").build(), b, c})
        << grandes;
}

void TstPassadaCabecalhos::same_as_the_range_index() {
    QFETCH(QByteArray, conteudo);
    QFETCH(QList<qint64>, blocos);
    QTemporaryDir tmp;
    const QString f = tmp.filePath(QStringLiteral("Inbox"));
    QVERIFY(testsupport::write_file(f, conteudo));
    struct Item {
        qsizetype numero;
        mailstore::FaixaMensagem faixa;
        QByteArray cabeca;
        bool operator==(const Item &) const = default;
    };
    // The oracle: the shared range index and the header read of each numbered range.
    QList<Item> esperado;
    const auto idx = mailstore::indexar_arquivo_mbox(f);
    QFile arq(f);
    QVERIFY(arq.open(QIODevice::ReadOnly));
    qsizetype n = 0;
    // A blank lead-in is range 0 of the index but no message. It is skipped while n still starts
    // at 0: of three ranges with a blank first one, ranges 1 and 2 become messages 0 and 1.
    for (size_t i = idx->primeira_em_branco ? 1 : 0; i < idx->faixas.size(); ++i)
        esperado.append(
            {n++, idx->faixas[i], mailstore::ler_cabecalho_faixa_mbox(arq, idx->faixas[i].inicio, idx->faixas[i].fim)});
    for (qint64 bloco : blocos) {
        QList<Item> obtido;
        const auto estado = analysis::percorrer_cabecalhos_mbox(
            f,
            [&](const analysis::CabecalhoNaPassada &m) {
                // The view in m owns no bytes, so the header is copied to outlive the callback.
                obtido.append({m.numero, m.faixa, m.cabeca.toByteArray()});
            },
            {}, {}, bloco);
        QVERIFY(estado);
        // The size must be that of the whole file, even when no message was handed over.
        QCOMPARE(estado->tamanho, conteudo.size());
        QCOMPARE(obtido.size(), esperado.size());
        for (qsizetype i = 0; i < obtido.size(); ++i)
            QVERIFY2(obtido[i] == esperado[i], qPrintable(QStringLiteral("block %1, message %2").arg(bloco).arg(i)));
    }
}

void TstPassadaCabecalhos::raw_values_data() {
    QTest::addColumn<QByteArray>("cabeca");
    QTest::newRow("plain") << QByteArray("From - x\nMessage-ID: <a@x>\nSubject: Hi\nFrom: A <a@x>\nDate: d\n\nbody\n");
    QTest::newRow("folded, CRLF") << QByteArray(
        "From - x\r\nSubject: one\r\n two\r\n\tthree\r\nFrom:  a\r\n\r\nDate: no\r\n");
    // "fRoM:" has an empty value, which must come back as found and empty, not as missing.
    QTest::newRow("blanks before the colon, any case") << QByteArray("SUBJECT : x\nmessage-id:\t<q@x>  \nfRoM:\n");
    QTest::newRow("first of two counts") << QByteArray("Subject: first\nSubject: second\nDate: 1\nDate: 2\n");
    QTest::newRow("fields after the empty line are body") << QByteArray("X: y\n\nSubject: body\n");
    QTest::newRow("CR alone ends the last line") << QByteArray("Subject: s\n\r");
    // The folded line continues the garbage line, so its "Subject: folded" is no field and the
    // value is "real".
    QTest::newRow("a line without colon, then a folded line")
        << QByteArray("garbage line\n Subject: folded\nSubject: real\n");
    QTest::newRow("whitespace-only line is a continuation") << QByteArray("Subject: a\n \nDate: b\n");
    QTest::newRow("no line feed at the end") << QByteArray("From: x\nDate: 1 Jan 2001");
    QTest::newRow("Latin-1 and control bytes") << QByteArray("Subject: \xE9t\xE9\x01\nFrom: \xFF\n");
    QTest::newRow("envelope only") << QByteArray("From - Mon Jan  1 00:00:00 2001");
    QTest::newRow("empty") << QByteArray();
    // The four wanted fields are complete after the tab-folded line, ahead of the 5,000 filler
    // bytes. A reach that cut off a fold would change the values on the second read.
    QTest::newRow("all four found before a long rest")
        << QByteArray("From - x\nDate: d\nFrom: f\nSubject: s\n more\nMessage-ID: <m>\n\tfolded\nX-Late: " +
                      QByteArray(5000, 'y') + "\n\nbody\n");
    QTest::newRow("last wanted field is the last line, no line feed") << QByteArray("X: 1\nSubject: s\n cont");
}

void TstPassadaCabecalhos::raw_values() {
    QFETCH(QByteArray, cabeca);
    const QList<QByteArray> nomes{"message-id", "subject", "from", "date"};
    const QList<std::optional<QString>> esperado = mailstore::primeiros_campos_cabecalho(cabeca, nomes);
    // Same names in the same order as nomes, because results are matched by index.
    const QByteArrayView nomes_v[4] = {"message-id", "subject", "from", "date"};
    QByteArrayView obtido[4];
    const qsizetype alcance = analysis::primeiros_campos_brutos(cabeca, nomes_v, obtido, 4);
    for (int k = 0; k < 4; ++k) {
        // A null view stands for a missing field and a non-null empty one for an empty value.
        QCOMPARE(obtido[k].isNull(), !esperado[k].has_value());
        if (esperado[k])
            QCOMPARE(QString::fromLatin1(obtido[k]), *esperado[k]);
    }
    // The bytes it says it took are all a later read needs: the values come out the same.
    QVERIFY(alcance >= 0 && alcance <= cabeca.size());
    const QByteArray so_o_alcance = cabeca.first(alcance);
    QByteArrayView de_novo[4];
    QCOMPARE(analysis::primeiros_campos_brutos(so_o_alcance, nomes_v, de_novo, 4), alcance);
    for (int k = 0; k < 4; ++k) {
        // Null and empty views compare equal, so nullness needs its own check.
        QCOMPARE(de_novo[k].isNull(), obtido[k].isNull());
        QCOMPARE(de_novo[k], obtido[k]);
    }
}

void TstPassadaCabecalhos::stop_and_missing_file() {
    QTemporaryDir tmp;
    const QString f = tmp.filePath(QStringLiteral("Inbox"));
    QVERIFY(testsupport::write_file(f, testsupport::build_mbox(20)));
    int vistos = 0;
    // The stop callback says yes from the first time it is asked: the result is empty and none of
    // the 20 messages is delivered. A missing file, below, throws instead.
    QVERIFY(!analysis::percorrer_cabecalhos_mbox(
        f, [&](const analysis::CabecalhoNaPassada &) { ++vistos; }, [] { return true; }));
    QCOMPARE(vistos, 0);
    QVERIFY_THROWS_EXCEPTION(mailstore::ErroArquivoMbox,
                             analysis::percorrer_cabecalhos_mbox(tmp.filePath(QStringLiteral("none")),
                                                                 [](const analysis::CabecalhoNaPassada &) {}));
}

QTEST_GUILESS_MAIN(TstPassadaCabecalhos)
#include "tst_passada_cabecalhos.moc"
