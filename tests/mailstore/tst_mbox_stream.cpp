// The module-level readers: raw stream, range index, header reads and the header
// stream number every file's messages alike.
#include "mailstore/mbox_stream.h"
#include "support/failing_device.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace mailstore;
using testsupport::MessageBuilder;

namespace {
QString escrever(QTemporaryDir &dir, const QByteArray &bytes) {
    // The counter runs on across directories and tests, so a second call with the same bytes makes
    // a second file. The header stream test relies on this: it counts messages in a full copy
    // while the first file may already be cut.
    static int n = 0;
    const QString caminho = dir.filePath(QStringLiteral("mbox%1").arg(++n));
    testsupport::write_file(caminho, bytes);
    return caminho;
}
} // namespace

class TstMboxStream : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void numeracao_igual_nos_dois_fluxos_data();
    void numeracao_igual_nos_dois_fluxos();
    void leitura_de_cabecalho_data();
    void leitura_de_cabecalho();
    void cabecalho_sem_linha_em_branco_para_em_16_mib();
    void fluxo_de_cabecalhos_le_como_cada_faixa_sozinha();
    void fluxo_bruto_de_arquivo_que_some();
    void parada_nos_fluxos();
    void indice_recusa_leitura_curta();
    void parece_mbox_data();
    void parece_mbox();
};

void TstMboxStream::numeracao_igual_nos_dois_fluxos_data() {
    QTest::addColumn<QByteArray>("dados");
    // Blank lines before the first separator are no message, while other bytes there become
    // message 0 and push the rest up by one: "junk" plus three messages gives 4.
    QTest::addColumn<int>("mensagens");
    const QByteArray m = testsupport::build_mbox(3);
    QTest::newRow("plain") << m << 3;
    QTest::newRow("blank lead-in") << QByteArray("\r\n\r\n") + m << 3;
    QTest::newRow("other bytes first") << QByteArray("junk\n") + m << 4;
    // 300000 line breaks span many of the 4096-byte reads below, so the lead-in must still be
    // known as blank after several reads.
    QTest::newRow("long blank lead-in") << QByteArray(300000, '\n') + m << 3;
    QTest::newRow("long blank lead-in then bytes") << QByteArray(300000, '\n') + "x\n" + m << 4;
    // One built message plus three gives 4: the "From here on" line in its body, though it follows
    // a blank line, must not start a fifth.
    QTest::newRow("unescaped body From") << MessageBuilder(0).body("a\n\nFrom here on\nbye").build() + m << 4;
    QTest::newRow("no separator") << QByteArray("hello\n") << 1;
    QTest::newRow("empty") << QByteArray() << 0;
}

void TstMboxStream::numeracao_igual_nos_dois_fluxos() {
    QFETCH(QByteArray, dados);
    QFETCH(int, mensagens);
    QTemporaryDir dir;
    const QString caminho = escrever(dir, dados);
    QList<QByteArray> brutas;
    auto bruto = iterar_mensagens_mbox_bruto(caminho, 4096);
    QByteArray b;
    while (bruto.proxima(b))
        brutas << b;
    QCOMPARE(brutas.size(), mensagens);

    auto cab = iterar_cabecalhos_mbox(caminho);
    ItemCabecalhoMbox item;
    int k = 0;
    const auto faixas = indexar_faixas_mbox(caminho);
    QVERIFY(faixas);
    while (cab.proxima(item)) {
        QCOMPARE(item.indice, k);
        QCOMPARE(item.total, qsizetype(faixas->size()));
        // A number from one stream must pick the same message in the other, so the header bytes
        // have to begin the raw message of that number.
        QVERIFY(brutas[k].startsWith(item.cabeca));
        ++k;
    }
    QCOMPARE(k, mensagens);
    if (mensagens > 0) {
        QCOMPARE(cab.estado_indexado().tamanho, dados.size());
        QVERIFY(cab.estado_indexado().mtime_ns > 0);
    }
}

void TstMboxStream::leitura_de_cabecalho_data() {
    QTest::addColumn<QByteArray>("mensagem");
    QTest::addColumn<qint64>("minimo");
    QTest::addColumn<qint64>("esperado"); // bytes returned
    const QByteArray corpo(5000, 'b');
    const QByteArray m = "From a\nSubject: s\n\n" + corpo;
    QTest::newRow("first read holds the blank line") << m << qint64(100) << qint64(100);
    // The header takes 19 bytes with its blank line. The first 10 bytes do not hold that line, the
    // next try of 4 x 10 = 40 does, and all 40 come back, body bytes included.
    QTest::newRow("grows four-fold") << m << qint64(10) << qint64(40);
    QTest::newRow("capped at the range") << m << qint64(1 << 20) << qint64(m.size());
    // A line of blanks, tabs and a carriage return ends the header like an empty one. It ends at
    // byte 18, so 8 grows to 32 and stops there.
    QTest::newRow("blank line of spaces and CR")
        << QByteArray("From a\r\nS: x\r\n \t\r\nbody" + corpo) << qint64(8) << qint64(32);
    // With no blank line to find, 16 grows to 64, 256, 1024 and 4096, then meets the end of the
    // range at 12 + 5000 = 5012.
    QTest::newRow("no blank line: whole range") << QByteArray("From a\nS: x\n" + corpo) << qint64(16) << qint64(5012);
}

void TstMboxStream::leitura_de_cabecalho() {
    QFETCH(QByteArray, mensagem);
    QFETCH(qint64, minimo);
    QFETCH(qint64, esperado);
    QTemporaryDir dir;
    const QByteArray antes = testsupport::build_mbox(1);
    QFile f(escrever(dir, antes + mensagem));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray cab = ler_cabecalho_faixa_mbox(f, antes.size(), antes.size() + mensagem.size(), minimo);
    QCOMPARE(qint64(cab.size()), esperado);
    QCOMPARE(cab, mensagem.left(cab.size()));
}

void TstMboxStream::cabecalho_sem_linha_em_branco_para_em_16_mib() {
    QTemporaryDir dir;
    const QByteArray m = "From a\nS: x\n" + QByteArray(20 * 1024 * 1024, 'h');
    QFile f(escrever(dir, m));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray cab = ler_cabecalho_faixa_mbox(f, 0, m.size());
    QCOMPARE(qint64(cab.size()), LIMITE_CABECALHO_MAXIMO);
}

// The header stream reads many small ranges in one step; each item is still
// exactly what the header read of its range alone gives: small messages, a header
// with no blank line in its first 256 KiB, a message longer than one step, a last
// message without a blank line, and a file cut short after it was indexed.
void TstMboxStream::fluxo_de_cabecalhos_le_como_cada_faixa_sozinha() {
    QTemporaryDir dir;
    QByteArray mbox = testsupport::build_mbox(40);
    mbox += MessageBuilder(41).header("X-Long", QByteArray(300000, 'v')).build();
    mbox += testsupport::build_mbox(3);
    mbox += MessageBuilder(42).body(QByteArray(5 * 1024 * 1024, 'b')).build();
    mbox += testsupport::build_mbox(2);
    mbox += "From a\nS: x\nT: y";
    for (const bool cortar : {false, true}) {
        const QString caminho = escrever(dir, mbox);
        auto seq = iterar_cabecalhos_mbox(caminho);
        ItemCabecalhoMbox item;
        QList<QByteArray> vistos;
        std::vector<FaixaMensagem> faixas;
        while (seq.proxima(item)) {
            // The list is empty only at the first item, so the file is cut once, after the ranges
            // are known. The 3 MiB taken off are the small messages at the end and part of the 5
            // MiB body, whose header stays in the file.
            if (cortar && vistos.isEmpty()) // after the index: the last messages are gone
                QVERIFY(QFile::resize(caminho, mbox.size() - 3 * 1024 * 1024));
            vistos << item.cabeca;
            faixas.push_back(item.faixa);
        }
        // Ranges that now lie past the end of the file must still give one item each, so the count
        // is that of the full bytes.
        QCOMPARE(vistos.size(), indexar_arquivo_mbox(escrever(dir, mbox))->quantidade_mensagens());
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::ReadOnly));
        for (size_t k = 0; k < faixas.size(); ++k)
            QCOMPARE(vistos[qsizetype(k)], ler_cabecalho_faixa_mbox(f, faixas[k].inicio, faixas[k].fim));
        QVERIFY(vistos[40].size() > LIMITE_CABECALHO_BYTES); // grown past the first read
    }
}

void TstMboxStream::fluxo_bruto_de_arquivo_que_some() {
    QTemporaryDir dir;
    auto seq = iterar_mensagens_mbox_bruto(dir.filePath(QStringLiteral("missing")));
    QByteArray b;
    // A missing file shows at the first proxima, not when the stream is made. After the throw the
    // stream is at its end: the next call gives false instead of throwing again.
    QVERIFY_THROWS_EXCEPTION(ErroArquivoMbox, seq.proxima(b));
    QVERIFY(!seq.proxima(b));
    auto cab = iterar_cabecalhos_mbox(dir.filePath(QStringLiteral("missing")));
    ItemCabecalhoMbox item;
    QVERIFY_THROWS_EXCEPTION(ErroArquivoMbox, cab.proxima(item));
}

void TstMboxStream::parada_nos_fluxos() {
    QTemporaryDir dir;
    const QString caminho = escrever(dir, testsupport::build_mbox(5));
    auto cab = iterar_cabecalhos_mbox(caminho, [] { return true; });
    ItemCabecalhoMbox item;
    QVERIFY(!cab.proxima(item));
    // A stopped index gives no value at all, since a partial list would look like a shorter file.
    QVERIFY(!indexar_faixas_mbox(caminho, 4096, [] { return true; }));
    int n = 0;
    // The callback sees n by reference, lets items through at 0 and 1 and stops at 2. proxima
    // gives false for a stop and for the end alike, so a caller must tell them apart itself.
    auto cab2 = iterar_cabecalhos_mbox(caminho, [&] { return n >= 2; });
    while (cab2.proxima(item))
        ++n;
    QCOMPARE(n, 2);
}

void TstMboxStream::indice_recusa_leitura_curta() {
    // An index that stops early would let a rewrite drop the messages after it.
    QTemporaryDir dir;
    const QByteArray dados = testsupport::build_mbox(4);
    const QString caminho = escrever(dir, dados);
    testsupport::FalhasInjetadas inj;
    inj.leitura_curta(QFileInfo(caminho).fileName(), dados.size() - 30);
    QVERIFY_THROWS_EXCEPTION(ErroArquivoMbox, indexar_faixas_mbox(caminho, 64));
}

void TstMboxStream::parece_mbox_data() {
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<bool>("esperado");
    QTest::newRow("starts with From") << QByteArray("From x\n") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("shorter than five") << QByteArray("From") << false;
    // The literal is split because F is a hexadecimal digit: written in one piece, "\xbfF" would
    // be read as a single escape.
    QTest::newRow("byte-order mark first") << QByteArray("\xef\xbb\xbf"
                                                         "From x\n")
                                           << false;
    // The streams skip blank lines before the first message, but this check wants "From " in the
    // very first five bytes.
    QTest::newRow("blank line first") << QByteArray("\nFrom x\n") << false;
}

void TstMboxStream::parece_mbox() {
    QFETCH(QByteArray, dados);
    QFETCH(bool, esperado);
    QTemporaryDir dir;
    QCOMPARE(mailstore::parece_mbox(escrever(dir, dados)), esperado);
    // A missing file is a plain false here, where the streams throw. The mailstore:: prefix is
    // needed because the slot of the same name hides the function.
    QVERIFY(!mailstore::parece_mbox(dir.filePath(QStringLiteral("missing"))));
}

QTEST_GUILESS_MAIN(TstMboxStream)
#include "tst_mbox_stream.moc"
