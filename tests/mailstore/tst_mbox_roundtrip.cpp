// Real mbox files through every writer: index, rewrite without some messages,
// verified append and removal keep every message byte-identical, and the vault
// copy holds exactly the removed ones.
#include "mailstore/mbox_append.h"
#include "mailstore/mbox_removal.h"
#include "mailstore/mbox_rewrite.h"
#include "mailstore/mbox_stream.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace mailstore;

class TstMboxRoundtrip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void arquivos_do_corpus_data();
    void arquivos_do_corpus();

private:
    QTemporaryDir _dir;
    QString _caminho;
    QByteArray _original;
    IndiceMbox _idx;
    QByteArray faixa(size_t k) const { return _original.mid(_idx.faixas[k].inicio, _idx.faixas[k].tamanho()); }
};

void TstMboxRoundtrip::init() {
    qputenv("TIVORE_VAULT_DIR", QDir(_dir.path()).filePath("vault").toUtf8());
}

void TstMboxRoundtrip::arquivos_do_corpus_data() {
    QTest::addColumn<QString>("arquivo");
    for (const char *nome : {"mimekit-content-length.mbox.txt", "mimekit-issue1189.mbox.txt", "mimekit-simple.mbox.txt",
                             "mimekit-unmunged.mbox.txt", "mime4j-mbox.rlug", "flanker-torture.eml"})
        QTest::newRow(nome) << QString::fromLatin1(nome);
}

void TstMboxRoundtrip::arquivos_do_corpus() {
    QFETCH(QString, arquivo);
    _original = testsupport::read_file(testsupport::test_data_dir() + QStringLiteral("/mbox/") + arquivo);
    QVERIFY(!_original.isEmpty());
    _caminho = QDir(_dir.path()).filePath(arquivo);
    QVERIFY(testsupport::write_file(_caminho, _original));
    _idx = *indexar_arquivo_mbox(_caminho);
    const size_t n = _idx.faixas.size();
    QVERIFY(!_idx.primeira_em_branco);

    // Rewrite keeping the even messages.
    std::vector<FaixaMensagem> pares;
    QByteArray esperado_pares;
    for (size_t k = 0; k < n; k += 2) {
        pares.push_back(_idx.faixas[k]);
        esperado_pares += faixa(k);
    }
    const platform::EstadoArquivo estado{true, true, _idx.tamanho_arquivo, _idx.mtime_ns};
    const QString copia = _caminho + ".rewrite";
    QVERIFY(QFile::copy(_caminho, copia));
    const auto idx_copia = *indexar_arquivo_mbox(copia);
    QVERIFY(regravar_origem_sem_faixas(copia, pares, {true, true, idx_copia.tamanho_arquivo, idx_copia.mtime_ns}).ok);
    QCOMPARE(testsupport::read_file(copia), esperado_pares);
    // Read again, the rewritten file holds the kept messages, no more and no fewer.
    QCOMPARE(indexar_arquivo_mbox(copia)->faixas.size(), pares.size());

    // Verified append of every message into an empty folder: each one arrives whole, marked unread.
    const QString destino = _caminho + ".dest";
    QVERIFY(anexar_faixas_mbox(_caminho, _idx.faixas, destino).ok);
    const auto idx_dest = *indexar_arquivo_mbox(destino);
    QCOMPARE(idx_dest.faixas.size(), n);
    const QByteArray dest = testsupport::read_file(destino);
    for (size_t k = 0; k < n; ++k) {
        QByteArray fonte = faixa(k);
        if (fonte.startsWith("\xEF\xBB\xBF")) // a file's byte-order mark does not travel with its first message
            fonte.remove(0, 3);
        QByteArray m = marcar_bloco_como_nao_lido(fonte);
        if (!m.endsWith('\n'))
            m += '\n';
        QCOMPARE(dest.mid(idx_dest.faixas[k].inicio, idx_dest.faixas[k].tamanho()), m);
    }

    // Removal of the odd messages: the vault holds exactly them, the file exactly the rest.
    QSet<qsizetype> impares;
    QByteArray removidas;
    for (size_t k = 1; k < n; k += 2) {
        impares.insert(qsizetype(k));
        removidas += faixa(k);
        if (!faixa(k).endsWith('\n'))
            removidas += '\n';
    }
    const ResultadoRemocaoMbox r = remover_mensagens_de_mbox(_caminho, impares, estado);
    QCOMPARE(r.removidas, impares.size());
    QCOMPARE(testsupport::read_file(_caminho), esperado_pares);
    QCOMPARE(indexar_arquivo_mbox(_caminho)->faixas.size(), pares.size());
    if (!impares.isEmpty()) {
        QCOMPARE(indexar_arquivo_mbox(*r.copia)->faixas.size(), size_t(impares.size()));
        QVERIFY(r.copia);
        QCOMPARE(testsupport::read_file(*r.copia), removidas);
    }
}

QTEST_GUILESS_MAIN(TstMboxRoundtrip)
#include "tst_mbox_roundtrip.moc"
