// Where messages of an mbox file begin: the one boundary rule, fed in blocks of
// every size, read back through the index and the message reader.
#include "mailstore/mbox_scanner.h"
#include "support/test_env.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace mailstore;

// Checks the rule that decides where messages start in an mbox file, and that the streaming
// scanner, the file index and the message reader all agree on it. Expected starts come from fixed
// tables, from real mail files, or from a slow line-by-line version of the rule run over generated
// text. The scanner is fed directly in blocks, while the index and the reader take their bytes
// from files written to a temporary directory. Start 0 stands in each list of expected starts,
// even where other bytes precede the first "From " line. The metatype declaration lets such lists
// travel as test data columns.
Q_DECLARE_METATYPE(std::vector<qint64>)

namespace {

// Runs one scanner over the whole text in pieces of bloco bytes. The scanner keeps its place
// between calls, so the starts it adds are offsets in the file, not in the piece. Start 0 is put
// in by the caller, because the scanner reports only the later ones. bloco must be at least 1, or
// the loop would not move on.
std::vector<qint64> inicios_em_blocos(const QByteArray &dados, qsizetype bloco) {
    ScannerFronteirasMbox s;
    std::vector<qint64> inicios{0};
    for (qsizetype i = 0; i < dados.size(); i += bloco)
        s.alimentar(dados.constData() + i, std::min(bloco, dados.size() - i), inicios);
    // A "From " line is judged by the one or two lines after it, so one near the end can still be
    // undecided when the last block is in. Only this call tells the scanner that nothing follows:
    // for "From x\nSubject: y" at the end of the data, it is what settles the start.
    s.finalizar(inicios);
    return inicios;
}

std::vector<qint64> inicios_do_indice(const IndiceMbox &idx) {
    std::vector<qint64> v;
    for (const auto &f : idx.faixas)
        v.push_back(f.inicio);
    return v;
}

// Gives back the full path of the new file. The file lives as long as dir does, so the caller
// keeps the QTemporaryDir in scope while it reads.
QString escrever(QTemporaryDir &dir, const QString &nome, const QByteArray &bytes) {
    const QString caminho = dir.filePath(nome);
    // QVERIFY returns without a value, so it cannot be used in a function that returns a string.
    // qFatal ends the whole run instead.
    if (!testsupport::write_file(caminho, bytes))
        qFatal("cannot write fixture");
    return caminho;
}

QString corpus(const QString &nome) {
    return testsupport::test_data_dir() + QStringLiteral("/mbox/") + nome;
}

// The boundary rule written the plain way, line by line, to check the scanner against.
bool eh_campo(QByteArrayView linha) {
    qsizetype k = 0;
    while (k < linha.size() && uchar(linha[k]) > 32 && uchar(linha[k]) < 127 && linha[k] != ':')
        ++k;
    return k > 0 && k < linha.size() && linha[k] == ':';
}

// Splits the text into lines first, then judges each "From " line by looking ahead up to two
// lines. With all lines in memory there are no block seams to handle, which is what makes it a
// fair check on the scanner. Blank lines are the one thing it does not judge itself: it calls
// eh_em_branco for them.
std::vector<qint64> inicios_de_referencia(const QByteArray &d) {
    // Lines with their start offsets; a line holds no line feed.
    std::vector<std::pair<qint64, QByteArray>> linhas;
    qint64 ini = 0;
    // Runs one step past the last byte, so that a final line without a line feed is also closed.
    // The end test comes first and keeps d[i] from being read there.
    for (qint64 i = 0; i <= d.size(); ++i)
        if (i == d.size() || d[i] == '\n') {
            // A line feed at the very end opens no further line: "a\n" gives one line, "a\n\n"
            // gives two, the second empty. This matters below, where the number of lines left
            // after a "From " line decides the case.
            if (i < d.size() || ini < d.size())
                linhas.emplace_back(ini, d.mid(ini, i - ini));
            ini = i + 1;
        }
    std::vector<qint64> r{0};
    for (size_t k = 0; k < linhas.size(); ++k) {
        const auto &[pos, linha] = linhas[k];
        // Position 0 is already in the result, so a "From " line there is skipped to keep it from
        // being listed twice.
        if (pos == 0 || !linha.startsWith("From "))
            continue;
        // The second line must be a field, and it must exist: a "From " line that ends the file is
        // no start.
        if (k + 1 >= linhas.size() || !eh_campo(linhas[k + 1].second))
            continue;
        if (k + 2 >= linhas.size()) { // the file ends in or right after the second line
            r.push_back(pos);
            continue;
        }
        const QByteArray &l3 = linhas[k + 2].second;
        const bool branca = eh_em_branco(l3);
        // The third line may continue the second, end the header or be another field. A carriage
        // return is still part of the line here, so the empty line of a CRLF file arrives as "\r"
        // and has to count as blank.
        const bool ok = l3.startsWith(' ') || l3.startsWith('\t') || branca || eh_campo(l3);
        if (ok)
            r.push_back(pos);
    }
    return r;
}

} // namespace

// Holds no fields: each test builds its own files, scanner and readers, so the tests can run alone
// or in any order.
class TstMboxScanner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fronteiras_data();
    void fronteiras();
    // Qt Test finds a test's data by the name with _data added, so this forwarding runs the same
    // table through files as well. A new row in fronteiras_data is therefore checked by both
    // tests.
    void blocos_grandes_e_leitor_data() { fronteiras_data(); }
    void blocos_grandes_e_leitor();
    void confere_com_a_regra_escrita_linha_a_linha();
    void blocos_de_tamanhos_variados_contra_a_regra();
    void leitor_com_limite_contra_a_regra();
    void trecho_em_branco_longo_antes_da_primeira();
    void numeracao_com_primeira_faixa_em_branco();
    void arquivo_vazio_e_ausente();
    void parada();
    void progresso_por_bloco();
    void mensagem_maior_que_o_bloco();
    void corpus_contagens_data();
    void corpus_contagens();
    void corpus_rlug_bytes_exatos();
};

void TstMboxScanner::fronteiras_data() {
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<std::vector<qint64>>("esperado");

    const QByteArray m1 = "From a@b Mon Jan  1 00:00:00 2024\nSubject: one\nFrom: a@b\n\nbody one\n";
    const QByteArray m2 = "From c@d Tue Jan  2 00:00:00 2024\nSubject: two\n\nbody two\n";
    // The second start is the length of the first message, since ranges touch with no gap. The
    // "From: a@b" field inside m1 adds none, as the rule wants a blank after "From".
    QTest::newRow("two messages LF") << (m1 + m2) << std::vector<qint64>{0, m1.size()};

    const QByteArray c1 = "From - Mon Jan 01 00:00:00 2024\r\nX-Mozilla-Status: 0001\r\nSubject: a\r\n\r\nx\r\n";
    const QByteArray c2 = "From - Mon Jan 01 00:00:01 2024\r\nX-Mozilla-Status: 0000\r\n\r\ny\r\n";
    QTest::newRow("CRLF, From - date separators") << (c1 + c2) << std::vector<qint64>{0, c1.size()};

    const QByteArray b1 = "From \nSubject: bare\n\nx\n";
    QTest::newRow("bare From separator") << (b1 + b1) << std::vector<qint64>{0, b1.size()};

    QTest::newRow("unescaped body From line followed by text")
        << QByteArray("From a\nSubject: s\n\nMy favourite film:\n\nFrom Russia with love\n\nWhat now?\n")
        << std::vector<qint64>{0};
    QTest::newRow("escaped body line") << QByteArray("From a\nSubject: s\n\n>From here\nX: y\n\n")
                                       << std::vector<qint64>{0};
    QTest::newRow("From inside a line") << QByteArray("From a\nSubject: s\n\nsee From x\nY: z\n\n")
                                        << std::vector<qint64>{0};
    QTest::newRow("From: header is no separator")
        << QByteArray("From a\nSubject: s\n\nb\nFrom: x@y\nTo: z\n\n") << std::vector<qint64>{0};
    // The header before it takes 7 + 11 + 1 = 19 bytes, so the body's "From " line sits at 19. A
    // field and an empty line follow it, which is all the rule asks, so it counts as a start
    // although it is body text.
    QTest::newRow("body From line that looks like a header block")
        << QByteArray("From a\nSubject: s\n\nFrom Russia with love\nYear: 1963\n\nx\n") << std::vector<qint64>{0, 19};
    QTest::newRow("third line plain text refuses")
        << QByteArray("From a\nS: s\n\nFrom x\nSubject: y\nno colon here\n") << std::vector<qint64>{0};
    QTest::newRow("third line a folded continuation")
        << QByteArray("From a\nS: s\n\nFrom x\nSubject: y\n\tmore\n\n") << std::vector<qint64>{0, 13};
    QTest::newRow("third line whitespace only")
        << QByteArray("From a\nS: s\n\nFrom x\nSubject: y\r\n \t\r\nbody\n") << std::vector<qint64>{0, 13};
    QTest::newRow("file ends after the second line")
        << QByteArray("From a\nS: s\n\nFrom x\nSubject: y") << std::vector<qint64>{0, 13};
    // The final line feed opens no third line, so this ends like the row above and 13 is a start.
    QTest::newRow("file ends after the second line break")
        << QByteArray("From a\nS: s\n\nFrom x\nSubject: y\n") << std::vector<qint64>{0, 13};
    // Four bytes after the line feed are enough to make a third line. "Subj" has no colon, is not
    // blank and does not begin with a blank or tab, so the start at 13 is refused.
    QTest::newRow("file ends in the third line's name")
        << QByteArray("From a\nS: s\n\nFrom x\nSubject: y\nSubj") << std::vector<qint64>{0};
    QTest::newRow("file ends after the From line") << QByteArray("From a\nS: s\n\nFrom x\n") << std::vector<qint64>{0};
    QTest::newRow("file ends right after From") << QByteArray("From a\nS: s\n\nFrom ") << std::vector<qint64>{0};
    QTest::newRow("empty line after the From line")
        << QByteArray("From a\nS: s\n\nFrom x\n\nSubject: y\n\n") << std::vector<qint64>{0};
    QTest::newRow("empty field name") << QByteArray("From a\nS: s\n\nFrom x\n: y\nZ: 1\n") << std::vector<qint64>{0};
    QTest::newRow("blank before the colon")
        << QByteArray("From a\nS: s\n\nFrom x\nSubject : y\nZ: 1\n") << std::vector<qint64>{0};
    // "From y" is no field, having a blank where the colon should be, so the line at 13 fails. It
    // is then judged in its own right at 20, where "Subject: z" and an empty line follow. A
    // scanner that dropped the second line along with the failed candidate would miss it.
    QTest::newRow("second line is itself a From line")
        << QByteArray("From a\nS: s\n\nFrom x\nFrom y\nSubject: z\n\n") << std::vector<qint64>{0, 20};
    // The same one line later: "From y" refuses the line at 13 as its third line, then becomes a
    // start itself at 13 + 7 + 5 = 25.
    QTest::newRow("third line is itself a From line")
        << QByteArray("From a\nS: s\n\nFrom x\nA: 1\nFrom y\nB: 2\n\n") << std::vector<qint64>{0, 25};
    // The bytes before the first "From " line form a range of their own, 0 to 4, so that the
    // ranges cover the whole file.
    QTest::newRow("leading blank lines") << QByteArray("\r\n\r\nFrom a\nS: s\n\nx\n") << std::vector<qint64>{0, 4};
    QTest::newRow("leading other bytes") << QByteArray("junk\nFrom a\nS: s\n\nx\n") << std::vector<qint64>{0, 5};
    QTest::newRow("no separator at all") << QByteArray("just text\nmore\n") << std::vector<qint64>{0};
    QTest::newRow("file start needs no line break") << QByteArray("From a\nS: s\n") << std::vector<qint64>{0};
    QTest::newRow("separator right after a header line")
        << QByteArray("From a\nS: s\nFrom b\nT: t\n\n") << std::vector<qint64>{0, 12};
    QTest::newRow("8-bit byte in the name refuses")
        << QByteArray("From a\nS: s\n\nFrom x\nSub\xe9ject: y\nZ: 1\n") << std::vector<qint64>{0};
}

// Every seam: the file fed in blocks of every size from 1 to its length.
void TstMboxScanner::fronteiras() {
    QFETCH(QByteArray, dados);
    QFETCH(std::vector<qint64>, esperado);
    // The last two sizes both feed the text in one piece, the second with a block larger than the
    // data.
    for (qsizetype bloco = 1; bloco <= dados.size() + 1; ++bloco) {
        const auto obtido = inicios_em_blocos(dados, bloco);
        if (obtido != esperado)
            QFAIL(qPrintable(QStringLiteral("block size %1 gives %2 starts").arg(bloco).arg(obtido.size())));
    }
}

// The index and the reader cut the same way, and the reader loses no byte.
void TstMboxScanner::blocos_grandes_e_leitor() {
    QFETCH(QByteArray, dados);
    QFETCH(std::vector<qint64>, esperado);
    QTemporaryDir dir;
    const QString caminho = escrever(dir, QStringLiteral("mbox"), dados);
    // The small sizes put seams inside "From " and inside field names, and the default size takes
    // each of these texts in one read.
    for (qint64 bloco : {qint64(1), qint64(2), qint64(5), qint64(7), qint64(64), TAMANHO_BLOCO_PADRAO}) {
        const auto idx = indexar_arquivo_mbox(caminho, bloco);
        QVERIFY(idx);
        QCOMPARE(inicios_do_indice(*idx), esperado);
        QCOMPARE(idx->faixas.back().fim, dados.size());
        QCOMPARE(idx->tamanho_arquivo, dados.size());

        LeitorMensagensMbox leitor(caminho, bloco);
        MensagemMbox m;
        QByteArray junto;
        size_t k = 0;
        // With true as second argument the reader also hands out a blank stretch before the first
        // message, which it otherwise skips. Without it, the row with leading blank lines would
        // give one range fewer than the index and junto would lack 4 bytes.
        while (leitor.proxima(m, true)) {
            // Stops the test before idx->faixas is read past its end, should the reader give more
            // ranges than the index.
            QVERIFY(k < idx->faixas.size());
            QCOMPARE(m.faixa, idx->faixas[k]);
            QCOMPARE(m.bytes.toByteArray(), dados.mid(m.faixa.inicio, m.faixa.tamanho()));
            junto += m.bytes.toByteArray();
            ++k;
        }
        // The loop alone would pass if the reader ended early; this catches missing ranges at the
        // end.
        QCOMPARE(k, idx->faixas.size());
        QCOMPARE(junto, dados);
    }
}

// Random texts made of the pieces that matter, fed in random block sizes.
void TstMboxScanner::confere_com_a_regra_escrita_linha_a_linha() {
    const QList<QByteArray> pecas = {"From ",  "From:", "\n",  "\r\n", " ",        "\t",         "S: x", "ab",  ":",
                                     ">From ", "F",     "Fro", "\n\n", "X-Y: 1\n", "\nFrom a\n", "\xe9", "\x0c"};
    // The fixed seed gives the same texts on each run, so a failing case number can be run again.
    QRandomGenerator rng(20240101);
    for (int caso = 0; caso < 20000; ++caso) {
        QByteArray d;
        const int n = int(rng.bounded(40));
        for (int k = 0; k < n; ++k)
            d += pecas[int(rng.bounded(qsizetype(pecas.size())))];
        const auto esperado = inicios_de_referencia(d);
        // qMax keeps the bound at 1 or more when the text is empty, which happens when n is 0. The
        // block size then lies between 1 and the text's length.
        const qsizetype bloco = 1 + qsizetype(rng.bounded(qMax<qsizetype>(1, d.size())));
        const auto obtido = inicios_em_blocos(d, bloco);
        if (obtido != esperado)
            QFAIL(qPrintable(QStringLiteral("case %1 (block %2): \"%3\"")
                                 .arg(caso)
                                 .arg(bloco)
                                 .arg(QString::fromLatin1(d.toPercentEncoding(" :>")))));
    }
}

// Mail-like files of whole lines (envelopes, fields, continuations, CRLF and LF,
// unescaped and escaped body "From " lines, no final line feed) fed in blocks
// whose size changes at every call, so that seams fall everywhere, also inside
// a block size's sampling of which search to use; and read back through the
// message reader, which must give back every byte once.
void TstMboxScanner::blocos_de_tamanhos_variados_contra_a_regra() {
    const QList<QByteArray> linhas = {"From a@b Mon Jan  1 00:00:00 2024",
                                      "From - Tue Feb 02 10:00:00 2021",
                                      "From ",
                                      "From Russia with love",
                                      ">From here",
                                      "Subject: hello",
                                      "From: x@y",
                                      "X-Mozilla-Status: 0001",
                                      "\tfolded",
                                      " folded",
                                      "",
                                      " \t",
                                      "body text without a colon",
                                      "Year: 1963",
                                      "FFFFFFFF",
                                      "From:",
                                      ": no name",
                                      "Na me: blank in the name",
                                      QByteArray(300, 'F'),
                                      QByteArray(5000, 'x')};
    QRandomGenerator rng(424242);
    QTemporaryDir dir;
    for (int caso = 0; caso < 3000; ++caso) {
        QByteArray d;
        const int n = 1 + int(rng.bounded(60));
        for (int k = 0; k < n; ++k) {
            d += linhas[int(rng.bounded(qsizetype(linhas.size())))];
            // The last line gets its line break only half of the time, so both kinds of file end
            // turn up. About one break in three is CRLF, often mixed with LF in the same file.
            if (k + 1 < n || rng.bounded(2))
                d += rng.bounded(3) == 0 ? "\r\n" : "\n";
        }
        const auto esperado = inicios_de_referencia(d);

        ScannerFronteirasMbox sc;
        std::vector<qint64> obtido{0};
        QList<qsizetype> blocos;
        for (qsizetype i = 0; i < d.size();) {
            // One block in eight is up to 9000 bytes long, the rest at most 12, and std::min cuts
            // the last one to what is left. The same scanner thus goes from tiny pieces to large
            // ones and back within a text.
            const qsizetype b = std::min<qsizetype>(d.size() - i, rng.bounded(8) == 0 ? 1 + qsizetype(rng.bounded(9000))
                                                                                      : 1 + qsizetype(rng.bounded(12)));
            sc.alimentar(d.constData() + i, b, obtido);
            blocos << b;
            i += b;
        }
        sc.finalizar(obtido);
        if (obtido != esperado)
            QFAIL(qPrintable(QStringLiteral("case %1: %2 starts, expected %3 (%4 blocks)")
                                 .arg(caso)
                                 .arg(obtido.size())
                                 .arg(esperado.size())
                                 .arg(blocos.size())));

        // One case in ten also goes through a file, 300 of the 3000, since writing and reading
        // files costs far more than feeding memory.
        if (caso % 10 == 0) {
            const QString caminho = escrever(dir, QStringLiteral("m%1").arg(caso), d);
            const qint64 bloco = 1 + qint64(rng.bounded(700));
            LeitorMensagensMbox leitor(caminho, bloco);
            MensagemMbox m;
            QByteArray junto;
            std::vector<qint64> inicios;
            while (leitor.proxima(m, true)) {
                inicios.push_back(m.faixa.inicio);
                junto += m.bytes.toByteArray();
            }
            QCOMPARE(junto, d);
            // A single empty line without a break makes an empty text. The reader then hands out
            // no range, while the reference still gives start 0, so the two lists can be compared
            // only when there are bytes.
            if (!d.isEmpty())
                QCOMPARE(inicios, esperado);
        }
    }
}

// With a limit on one message, every range is still found as the rule says; a message
// up to the limit comes whole, a longer one as its first bytes only, marked cut.
void TstMboxScanner::leitor_com_limite_contra_a_regra() {
    const QList<QByteArray> linhas = {"From a@b Mon Jan  1 00:00:00 2024",
                                      "From - Tue Feb 02 10:00:00 2021",
                                      "From ",
                                      "Subject: hello",
                                      "From: x@y",
                                      "\tfolded",
                                      "",
                                      "body text without a colon",
                                      QByteArray(300, 'F'),
                                      QByteArray(5000, 'x')};
    QRandomGenerator rng(31337);
    QTemporaryDir dir;
    for (int caso = 0; caso < 400; ++caso) {
        QByteArray d;
        const int n = 1 + int(rng.bounded(80));
        for (int k = 0; k < n; ++k) {
            d += linhas[int(rng.bounded(qsizetype(linhas.size())))];
            if (k + 1 < n || rng.bounded(2))
                d += rng.bounded(3) == 0 ? "\r\n" : "\n";
        }
        const auto esperado = inicios_de_referencia(d);
        const QString caminho = escrever(dir, QStringLiteral("l%1").arg(caso), d);
        const qint64 bloco = 1 + qint64(rng.bounded(700));
        const qint64 limite = 1 + qint64(rng.bounded(3000));
        LeitorMensagensMbox leitor(caminho, bloco);
        leitor.limitar_mensagem(limite);
        MensagemMbox m;
        std::vector<qint64> inicios;
        // Each range must begin where the one before it ended. Together with the check after the
        // loop, this shows that the ranges cover the file without gap or overlap, even where the
        // bytes handed out were cut.
        qint64 fim_anterior = 0;
        while (leitor.proxima(m, true)) {
            inicios.push_back(m.faixa.inicio);
            QCOMPARE(m.faixa.inicio, fim_anterior);
            fim_anterior = m.faixa.fim;
            const QByteArray faixa = d.mid(m.faixa.inicio, m.faixa.tamanho());
            // m.faixa gives the message's full extent even when m.bytes is cut. With a limit of
            // 1000 and a message of 2500 bytes, a cut message shows a range of 2500 and exactly
            // its first 1000 bytes.
            if (m.cortada) {
                QVERIFY2(m.faixa.tamanho() > limite, qPrintable(QStringLiteral("case %1").arg(caso)));
                QCOMPARE(m.bytes.toByteArray(), faixa.left(limite));
            } else {
                // A message that is not marked cut must be complete, even if it runs somewhat past
                // the limit. The bound below says how far: with limit 1000 and block 500, up to
                // 7500 bytes.
                QCOMPARE(m.bytes.toByteArray(), faixa);
                // Cut only where a "From " line inside the kept part was still undecided.
                QVERIFY(m.faixa.tamanho() <= limite + bloco + 6000);
            }
        }
        QCOMPARE(fim_anterior, qint64(d.size()));
        if (!d.isEmpty())
            QCOMPARE(inicios, esperado);
    }
}

void TstMboxScanner::trecho_em_branco_longo_antes_da_primeira() {
    // More blank bytes than a header read and than a block: still no number.
    const QByteArray branco = QByteArray(300000, '\n') + QByteArray(1000, ' ') + "\r\n";
    const QByteArray m = "From a\nSubject: s\n\nbody\n";
    QTemporaryDir dir;
    // The blank stretch is 300000 + 1000 + 2 = 301002 bytes, several blocks of 65536, so whether
    // it is blank throughout cannot be told from the first block.
    const QString caminho = escrever(dir, QStringLiteral("mbox"), branco + m + m);
    const auto idx = indexar_arquivo_mbox(caminho, 65536);
    QVERIFY(idx);
    // Three ranges but two messages: a blank first range gets no number, so message 0 is range 1.
    // Code that turns a message number into a range has to go through faixa_da_mensagem for this
    // reason.
    QCOMPARE(idx->faixas.size(), size_t(3));
    QVERIFY(idx->primeira_em_branco);
    QCOMPARE(idx->quantidade_mensagens(), 2);
    QCOMPARE(idx->faixas[1].inicio, branco.size());
    QCOMPARE(idx->faixa_da_mensagem(0), 1);

    LeitorMensagensMbox leitor(caminho, 65536);
    MensagemMbox msg;
    QVERIFY(leitor.proxima(msg));
    // The reader numbers as the index does: the skipped blank range uses up no number.
    QCOMPARE(msg.numero, 0);
    QCOMPARE(msg.bytes.toByteArray(), m);
    QVERIFY(leitor.proxima(msg));
    QCOMPARE(msg.numero, 1);
    QVERIFY(!leitor.proxima(msg));

    // Other bytes after the blank stretch make the first range message 0.
    const QString outro = escrever(dir, QStringLiteral("mbox2"), branco + "x\n" + m);
    const auto idx2 = indexar_arquivo_mbox(outro, 65536);
    QVERIFY(idx2);
    QVERIFY(!idx2->primeira_em_branco);
    // Again two messages, but for another reason: there are only two ranges here, and the "x"
    // makes the first one count.
    QCOMPARE(idx2->quantidade_mensagens(), 2);
}

void TstMboxScanner::numeracao_com_primeira_faixa_em_branco() {
    QTemporaryDir dir;
    const QString caminho = escrever(dir, QStringLiteral("mbox"), "\nFrom a\nS: 1\n\nx\nFrom b\nS: 2\n\ny\n");
    std::vector<qsizetype> numeros;
    std::vector<qint64> inicios;
    percorrer_mensagens_mbox(caminho, [&](const MensagemMbox &m) {
        numeros.push_back(m.numero);
        inicios.push_back(m.faixa.inicio);
        return true;
    });
    QCOMPARE(numeros, (std::vector<qsizetype>{0, 1}));
    // The lone line feed is range 0 to 1 and is passed over. The first message takes 7 + 5 + 1 + 2
    // = 15 bytes, so the second starts at 16.
    QCOMPARE(inicios, (std::vector<qint64>{1, 16}));
}

void TstMboxScanner::arquivo_vazio_e_ausente() {
    QTemporaryDir dir;
    const QString vazio = escrever(dir, QStringLiteral("vazio"), QByteArray());
    const auto idx = indexar_arquivo_mbox(vazio);
    // An empty file still gives an index, one without ranges. No index at all is the answer to a
    // stopped run, as parada checks.
    QVERIFY(idx);
    QVERIFY(idx->faixas.empty());
    QCOMPARE(idx->quantidade_mensagens(), 0);
    LeitorMensagensMbox leitor(vazio);
    MensagemMbox m;
    QVERIFY(!leitor.proxima(m, true));

    const QString ausente = dir.filePath(QStringLiteral("nao-existe"));
    QVERIFY_THROWS_EXCEPTION(ErroArquivoMbox, indexar_arquivo_mbox(ausente));
    // Building the reader on a missing file does not throw; the error comes with the first call to
    // proxima.
    LeitorMensagensMbox l2(ausente);
    QVERIFY_THROWS_EXCEPTION(ErroArquivoMbox, l2.proxima(m));
    QVERIFY(!l2.proxima(m)); // an ended reader hands out nothing more
}

void TstMboxScanner::parada() {
    QTemporaryDir dir;
    QByteArray dados;
    for (int i = 0; i < 10; ++i)
        dados += "From a\nSubject: " + QByteArray::number(i) + "\n\nbody\n";
    const QString caminho = escrever(dir, QStringLiteral("mbox"), dados);
    // A stop function that is true from the start gives no index, rather than one that covers part
    // of the file.
    QVERIFY(!indexar_arquivo_mbox(caminho, 16, [] { return true; }));

    int vistos = 0;
    // The function reads vistos by reference, so the loop below steers it: after the third message
    // it turns true, and the next call hands out nothing although seven messages are left.
    LeitorMensagensMbox leitor(caminho, 16, [&] { return vistos >= 3; });
    MensagemMbox m;
    while (leitor.proxima(m))
        ++vistos;
    QCOMPARE(vistos, 3);
    // proxima returns false both at the end of the file and after a stop; parado() tells the two
    // apart.
    QVERIFY(leitor.parado());
}

void TstMboxScanner::progresso_por_bloco() {
    QTemporaryDir dir;
    const QString caminho = escrever(dir, QStringLiteral("mbox"), QByteArray(10 * 1024 * 1024, 'x'));
    std::vector<std::pair<qint64, qint64>> chamadas;
    const auto idx = indexar_arquivo_mbox(caminho, TAMANHO_BLOCO_PADRAO, {},
                                          [&](qint64 lidos, qint64 total) { chamadas.emplace_back(lidos, total); });
    QVERIFY(idx);
    const qint64 t = 10 * 1024 * 1024;
    // One call per block, with the bytes read so far: two full blocks of 4194304, then the
    // remaining 2097152, which bring the count to the total. These numbers depend on
    // TAMANHO_BLOCO_PADRAO and must change with it.
    QCOMPARE(chamadas, (std::vector<std::pair<qint64, qint64>>{{4194304, t}, {8388608, t}, {t, t}}));
}

void TstMboxScanner::mensagem_maior_que_o_bloco() {
    QTemporaryDir dir;
    const QByteArray grande = "From a\nSubject: big\n\n" + QByteArray(100000, 'y') + "\n";
    const QByteArray pequena = "From b\nSubject: small\n\nz\n";
    // Each large message is 100022 bytes, over 24 blocks of 4096. The small one between them shows
    // that nothing of a long message is left over in the next, and that the reader can grow again
    // afterwards.
    const QString caminho = escrever(dir, QStringLiteral("mbox"), grande + pequena + grande);
    LeitorMensagensMbox leitor(caminho, 4096);
    MensagemMbox m;
    QVERIFY(leitor.proxima(m));
    QCOMPARE(m.bytes.toByteArray(), grande);
    QVERIFY(leitor.proxima(m));
    QCOMPARE(m.bytes.toByteArray(), pequena);
    QVERIFY(leitor.proxima(m));
    QCOMPARE(m.bytes.toByteArray(), grande);
    QCOMPARE(m.numero, 2);
    QVERIFY(!leitor.proxima(m));
}

void TstMboxScanner::corpus_contagens_data() {
    QTest::addColumn<QString>("arquivo");
    QTest::addColumn<int>("mensagens");
    QTest::newRow("content-length, From - separators") << QStringLiteral("mimekit-content-length.mbox.txt") << 29;
    QTest::newRow("issue1189, numeric envelope") << QStringLiteral("mimekit-issue1189.mbox.txt") << 4;
    QTest::newRow("simple, no blank before separators") << QStringLiteral("mimekit-simple.mbox.txt") << 3;
    // Two written messages; the second body's "From Russia with love" is followed by
    // "Year: 1963" and a blank line, which the boundary rule takes for a header.
    QTest::newRow("unmunged body From lines") << QStringLiteral("mimekit-unmunged.mbox.txt") << 3;
    QTest::newRow("rlug, blank lines before separators") << QStringLiteral("mime4j-mbox.rlug") << 5;
    QTest::newRow("torture, one message") << QStringLiteral("flanker-torture.eml") << 1;
}

void TstMboxScanner::corpus_contagens() {
    QFETCH(QString, arquivo);
    QFETCH(int, mensagens);
    const QString caminho = corpus(arquivo);
    const QByteArray dados = testsupport::read_file(caminho);
    // An unreadable or missing corpus file should fail here, not later as a puzzling count.
    QVERIFY(!dados.isEmpty());
    const auto idx = indexar_arquivo_mbox(caminho);
    QVERIFY(idx);
    QCOMPARE(idx->quantidade_mensagens(), mensagens);
    // The index was built with the default block size, so this compares it with the scanner fed in
    // quite different pieces.
    for (qsizetype bloco : {qsizetype(1), qsizetype(3), qsizetype(4093)})
        QCOMPARE(inicios_em_blocos(dados, bloco), inicios_do_indice(*idx));
    int n = 0;
    QByteArray junto;
    percorrer_mensagens_mbox(
        caminho,
        [&](const MensagemMbox &m) {
            ++n;
            junto += m.bytes.toByteArray();
            return true;
        },
        1000);
    QCOMPARE(n, mensagens);
    QCOMPARE(junto, dados); // no blank lead-in in these files: nothing is lost
}

void TstMboxScanner::corpus_rlug_bytes_exatos() {
    // Each expected file holds a message's bytes after its envelope line, up to and
    // including the line feed before the next envelope.
    const QByteArray envelope = "From news@gmane.org Tue Mar 04 03:33:20 2003\n";
    std::vector<QByteArray> mensagens;
    percorrer_mensagens_mbox(corpus(QStringLiteral("mime4j-mbox.rlug")), [&](const MensagemMbox &m) {
        mensagens.push_back(m.bytes.toByteArray());
        return true;
    });
    // Checked before the loop, which indexes mensagens up to 4.
    QCOMPARE(mensagens.size(), size_t(5));
    for (int i = 0; i < 5; ++i) {
        const QByteArray esperado = testsupport::read_file(corpus(QStringLiteral("mime4j-mbox.rlug-%1").arg(i)));
        // The expected files leave the envelope line out, so it is checked here and then cut off
        // by its length. All five messages in this file share the same one.
        QVERIFY(mensagens[size_t(i)].startsWith(envelope));
        QCOMPARE(mensagens[size_t(i)].mid(envelope.size()), esperado);
    }
}

// Makes a main() without a GUI, so the test needs no display. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstMboxScanner)
#include "tst_mbox_scanner.moc"
