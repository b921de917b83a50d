// The window thread's index, counts and range sequence: same ranges as the
// module readers, readable reasons instead of errors, progress texts, cancel.
#include "mailstore/mbox_index.h"
#include "mailstore/naming.h"
#include "support/failing_device.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using namespace mailstore;

// Indexes, counts, walks and splits generated mail files and checks that the results agree with
// what was written. Ordinary failures come back as text, in the result, through an optional out
// parameter or through the sequence's callback, while a cancel travels on to the caller as an
// exception. The slots share no state: each makes its own temporary folder, and read errors are
// injected by a local object.
class TstMboxIndex : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void progresso_em_texto();
    void arquivo_vazio();
    void arquivo_ilegivel_data();
    void arquivo_ilegivel();
    void erro_do_callback_vira_texto();
    void cancelamento_passa_adiante();
    void contagem_com_trecho_em_branco_longo();
    void contagem_da_arvore();
    void sequencia_por_faixa();
    void lista_de_mensagens();
};

void TstMboxIndex::progresso_em_texto() {
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("Work"));
    // Ten MiB without a single line break or separator line still form one range. The texts
    // expected below fit reads of 4 MiB: 4 of 10 is 40%, 8 of 10 is 80%, and the last 2 complete
    // it. Another default block size would change them.
    testsupport::write_file(caminho, QByteArray(10 * 1024 * 1024, 'x'));
    QStringList textos;
    int bombas = 0;
    const auto r = indexar_mensagens_mbox(
        caminho, TAMANHO_BLOCO_PADRAO, [&](const QString &t) { textos << t; }, [&] { ++bombas; });
    QVERIFY(!r.erro);
    QCOMPARE(r.faixas.size(), size_t(1));
    QCOMPARE(textos, (QStringList{QStringLiteral("Reading the structure of \"Work\"... 40%"),
                                  QStringLiteral("Reading the structure of \"Work\"... 80%"),
                                  QStringLiteral("Reading the structure of \"Work\"... 100%")}));
    // The second callback runs as often as a progress text is given, three times here.
    QCOMPARE(bombas, 3);
    // Standard folder names are shown by their display name.
    QVERIFY(
        texto_progresso_indice(dir.filePath(QStringLiteral("INBOX")), 1, 2)
            .startsWith(QStringLiteral("Reading the structure of \"") + traduzir_nome_padrao(QStringLiteral("INBOX"))));
}

void TstMboxIndex::arquivo_vazio() {
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("Empty"));
    testsupport::write_file(caminho, {});
    int textos = 0;
    const auto r = indexar_mensagens_mbox(caminho, TAMANHO_BLOCO_PADRAO, [&](const QString &) { ++textos; });
    QVERIFY(!r.erro);
    QVERIFY(r.faixas.empty());
    // No progress is reported for an empty file, where a percentage would mean dividing by zero.
    QCOMPARE(textos, 0);
    QCOMPARE(contar_mensagens_mbox(caminho), 0);
}

void TstMboxIndex::arquivo_ilegivel_data() {
    QTest::addColumn<bool>("ausente");
    QTest::newRow("missing file") << true;
    QTest::newRow("read failure") << false;
}

void TstMboxIndex::arquivo_ilegivel() {
    QFETCH(bool, ausente);
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("Inbox"));
    // Declared outside the branch so that the injected failure is still in force when the file is
    // read further down.
    testsupport::FalhasInjetadas inj;
    if (!ausente) {
        testsupport::write_file(caminho, testsupport::build_mbox(2));
        inj.leitura_falha(QStringLiteral("/Inbox"));
    }
    const auto r = indexar_mensagens_mbox(caminho);
    QVERIFY(r.faixas.empty());
    // Both rows give the same text: the index does not tell a missing file from one that fails
    // while being read.
    QCOMPARE(r.erro, std::optional<QString>(TEXTO_ARQUIVO_EM_USO_INDICE));
    std::optional<QString> erro;
    // The count is 0 in both rows, so only the out parameter can tell a failed read from a file
    // without messages.
    QCOMPARE(contar_mensagens_mbox(caminho, {}, {}, &erro), 0);
    QCOMPARE(erro.has_value(), !ausente); // a missing file is not indexed at all
}

void TstMboxIndex::erro_do_callback_vira_texto() {
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("Inbox"));
    testsupport::write_file(caminho, testsupport::build_mbox(2));
    const auto r = indexar_mensagens_mbox(caminho, TAMANHO_BLOCO_PADRAO,
                                          [](const QString &) { throw std::runtime_error("boom"); });
    // The exception's own words follow the fixed text, and no ranges are handed out beside an
    // error.
    QCOMPARE(r.erro, std::optional<QString>(TEXTO_ERRO_INESPERADO + QStringLiteral("boom")));
    QVERIFY(r.faixas.empty());
}

void TstMboxIndex::cancelamento_passa_adiante() {
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("Inbox"));
    testsupport::write_file(caminho, testsupport::build_mbox(2));
    bool cancelou = false;
    try {
        // Unlike the runtime_error in the slot above, this exception must not become text: if it
        // were caught inside, no exception would arrive here and the flag would stay false.
        indexar_mensagens_mbox(caminho, TAMANHO_BLOCO_PADRAO, {}, [] { throw LimpezaCancelada{}; });
    } catch (const LimpezaCancelada &) {
        cancelou = true;
    }
    QVERIFY(cancelou);
}

void TstMboxIndex::contagem_com_trecho_em_branco_longo() {
    // Longer than a header read: still no message, as in every other reader.
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("Inbox"));
    // The 300,000 line feeds before the first message must not count as a message of their own,
    // which would give 4.
    testsupport::write_file(caminho, QByteArray(300000, '\n') + testsupport::build_mbox(3));
    QCOMPARE(contar_mensagens_mbox(caminho), 3);
    SequenciaPorFaixa seq(caminho, {});
    MensagemPorFaixa m;
    int n = 0;
    // Walking the file has to agree with the count above, so the number shown and the messages
    // visited match.
    while (seq.proxima(m))
        ++n;
    QCOMPARE(n, 3);
}

void TstMboxIndex::contagem_da_arvore() {
    QTemporaryDir dir;
    const QString raiz = dir.filePath(QStringLiteral("Local Folders"));
    testsupport::write_file(raiz + QStringLiteral("/Inbox"), testsupport::build_mbox(2));
    // Index files ending in ".msf" are skipped whatever they hold; if this one were read, its 5
    // messages would show in the total.
    testsupport::write_file(raiz + QStringLiteral("/Inbox.msf"), testsupport::build_mbox(5));
    testsupport::write_file(raiz + QStringLiteral("/Inbox.sbd/Work"), testsupport::build_mbox(3));
    testsupport::write_file(raiz + QStringLiteral("/Inbox.sbd/Work.MSF"), QByteArray("text"));
    // Two from Inbox, three from Work in the subfolder, and one from "Work.MSF": the suffix is
    // matched with its case, and text without a separator line counts as one message.
    QCOMPARE(contar_mensagens_arvore(raiz), 2 + 3 + 1);
    QCOMPARE(contar_mensagens_arvore(dir.filePath(QStringLiteral("missing"))), 0);
}

void TstMboxIndex::sequencia_por_faixa() {
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("Inbox"));
    // The line feed in front pushes the first message to offset 1, which shows that the blank
    // lead-in is left out of its range.
    const QByteArray dados = "\n" + testsupport::build_mbox(2);
    testsupport::write_file(caminho, dados);
    // Starts as a text because an empty optional is the success report; otherwise a callback that
    // never ran would look like success.
    std::optional<QString> visto = QStringLiteral("not called");
    SequenciaPorFaixa seq(caminho, {}, [&](const std::optional<QString> &e) { visto = e; });
    MensagemPorFaixa m;
    QVERIFY(seq.proxima(m));
    QCOMPARE(visto, std::nullopt);
    QCOMPARE(m.inicio, 1);
    QVERIFY(m.cabecalho.startsWith("From - "));
    QVERIFY(seq.proxima(m));
    // The end offset is exclusive, so for the last message it equals the file size.
    QCOMPARE(m.fim, dados.size());
    QVERIFY(!seq.proxima(m));

    SequenciaPorFaixa ausente(dir.filePath(QStringLiteral("missing")), {},
                              [&](const std::optional<QString> &e) { visto = e; });
    // A file that cannot be opened ends the sequence at the first call, with the reason given
    // through the callback.
    QVERIFY(!ausente.proxima(m));
    QCOMPARE(visto, std::optional<QString>(TEXTO_ARQUIVO_EM_USO_INDICE));
}

void TstMboxIndex::lista_de_mensagens() {
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("Inbox"));
    testsupport::write_file(caminho, testsupport::build_mbox(3));
    const auto r = dividir_mensagens_mbox(caminho, 7);
    QVERIFY(!r.erro);
    QCOMPARE(r.mensagens.size(), 3);
    // Messages are numbered from 0, so entry 1 is the second one, and it must match the built
    // message byte for byte.
    QCOMPARE(r.mensagens[1], testsupport::MessageBuilder(1).build());
    const auto falha = dividir_mensagens_mbox(dir.filePath(QStringLiteral("missing")));
    QVERIFY(falha.mensagens.isEmpty());
    // The optional is tested before it is dereferenced, since reading an empty one is undefined
    // behaviour.
    QVERIFY(falha.erro && falha.erro->startsWith(QStringLiteral("It wasn't possible to open that file right now")));
}

QTEST_GUILESS_MAIN(TstMboxIndex)
#include "tst_mbox_index.moc"
