// Safe rewrite of an mbox file without some of its ranges: byte-exact results,
// refusals, and every failure leaving the source byte-identical with no temp file.
#include "mailstore/mbox_rewrite.h"
#include "support/failing_device.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace mailstore;
using testsupport::MessageBuilder;
Q_DECLARE_METATYPE(std::vector<mailstore::FaixaMensagem>)

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString caminho;
    QByteArray original;
    IndiceMbox idx;

    explicit Fixture(const QByteArray &dados = {}) {
        caminho = dir.filePath(QStringLiteral("Inbox"));
        original = dados.isNull()
                       ? testsupport::join_mbox({MessageBuilder(0).build(), MessageBuilder(1).crlf().build(),
                                                 MessageBuilder(2).body("a\n\nFrom Russia with love\nok").build(),
                                                 MessageBuilder(3).build()})
                       : dados;
        testsupport::write_file(caminho, original);
        idx = *indexar_arquivo_mbox(caminho);
    }
    platform::EstadoArquivo estado() const {
        return platform::EstadoArquivo{true, true, idx.tamanho_arquivo, idx.mtime_ns};
    }
    QByteArray bytes(size_t k) const { return original.mid(idx.faixas[k].inicio, idx.faixas[k].tamanho()); }
    QByteArray atual() const { return testsupport::read_file(caminho); }
    bool temp_existe() const { return QFile::exists(caminho + SUFIXO_TEMP_REGRAVACAO); }
};

// Puts a link to a file, a dangling link or a folder at `caminho`; returns the outside file (or empty).
QString colocar_obstaculo(const QString &tipo, const QString &caminho, const QString &fora) {
    if (tipo == u"pasta") {
        QDir().mkpath(caminho + QStringLiteral("/x"));
        return {};
    }
    const QString alvo = fora + QStringLiteral("/alvo");
    if (tipo == u"link")
        testsupport::write_file(alvo, "someone else's file\n");
    QFile::link(alvo, caminho);
    return alvo;
}

} // namespace

class TstMboxRewrite : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mantem_faixas_escolhidas();
    void todas_as_faixas_dao_o_mesmo_arquivo();
    void nenhuma_faixa_esvazia_o_arquivo();
    void recusas_data();
    void recusas();
    void arquivo_mudou_desde_o_indice();
    void arquivo_mudou_durante_a_copia();
    void falhas_data();
    void falhas();
    void cancelamento_em_cada_passo();
    void progresso_em_passos_de_8_mib();
    void temporario_antigo_reutilizado();
    void origem_ausente();
    void arquivo_atras_de_um_link();
    void obstaculo_no_nome_temporario_data();
    void obstaculo_no_nome_temporario();
    void direitos_de_acesso_mantidos();
    void pasta_nao_forcada_depois_da_troca();
    void leitura_curta_em_cada_ponto();
};

void TstMboxRewrite::mantem_faixas_escolhidas() {
    Fixture fx;
    QCOMPARE(fx.idx.faixas.size(), size_t(4)); // the unescaped body line does not cut
    // Out of order on purpose: written in file order.
    const auto r =
        regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[3], fx.idx.faixas[0], fx.idx.faixas[2]}, fx.estado());
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(fx.atual(), fx.bytes(0) + fx.bytes(2) + fx.bytes(3));
    QVERIFY(!fx.temp_existe());
    // The rewritten file reads back as the kept messages, unchanged.
    const auto idx2 = indexar_arquivo_mbox(fx.caminho);
    QCOMPARE(idx2->quantidade_mensagens(), 3);
}

void TstMboxRewrite::todas_as_faixas_dao_o_mesmo_arquivo() {
    Fixture fx;
    QVERIFY(regravar_origem_sem_faixas(fx.caminho, fx.idx.faixas, fx.estado()).ok);
    QCOMPARE(fx.atual(), fx.original);
    const auto u = unir_faixas({{100, 250}, {0, 100}});
    QCOMPARE(u->size(), size_t(1));
    QCOMPARE(u->front(), (FaixaMensagem{0, 250}));
}

void TstMboxRewrite::nenhuma_faixa_esvazia_o_arquivo() {
    Fixture fx;
    int progressos = 0;
    OpcoesRegravacao op;
    op.progresso = [&](const QString &) { ++progressos; };
    QVERIFY(regravar_origem_sem_faixas(fx.caminho, {}, fx.estado(), op).ok);
    QCOMPARE(QFileInfo(fx.caminho).size(), 0);
    QCOMPARE(progressos, 0);
    QVERIFY(!fx.temp_existe());
}

void TstMboxRewrite::recusas_data() {
    QTest::addColumn<std::vector<FaixaMensagem>>("faixas");
    QTest::newRow("repeated range") << std::vector<FaixaMensagem>{{0, 100}, {0, 100}};
    QTest::newRow("overlapping ranges") << std::vector<FaixaMensagem>{{0, 100}, {50, 150}};
    QTest::newRow("inverted range") << std::vector<FaixaMensagem>{{100, 50}};
    QTest::newRow("past the end of the file") << std::vector<FaixaMensagem>{{0, 1 << 20}};
}

void TstMboxRewrite::recusas() {
    QFETCH(std::vector<FaixaMensagem>, faixas);
    Fixture fx;
    const auto r = regravar_origem_sem_faixas(fx.caminho, faixas, fx.estado());
    QVERIFY(!r.ok);
    QVERIFY(!r.erro.isEmpty());
    QCOMPARE(fx.atual(), fx.original);
    QVERIFY(!fx.temp_existe());
}

void TstMboxRewrite::arquivo_mudou_desde_o_indice() {
    Fixture fx;
    // Thunderbird appended a message after the index was taken.
    QFile f(fx.caminho);
    QVERIFY(f.open(QIODevice::Append));
    f.write(MessageBuilder(9).build());
    f.close();
    const QByteArray depois = fx.atual();
    const auto r = regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[0]}, fx.estado());
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, TEXTO_ARQUIVO_MUDOU_DESDE_INDICE);
    QCOMPARE(fx.atual(), depois);
    QVERIFY(!fx.temp_existe());

    // Same size, other modification time: refused too.
    Fixture fx2;
    platform::EstadoArquivo velho = fx2.estado();
    velho.mtime_ns -= 1000000000;
    QVERIFY(!regravar_origem_sem_faixas(fx2.caminho, {fx2.idx.faixas[0]}, velho).ok);
    QCOMPARE(fx2.atual(), fx2.original);
}

void TstMboxRewrite::arquivo_mudou_durante_a_copia() {
    Fixture fx;
    OpcoesRegravacao op;
    QByteArray depois;
    op.bomba = [&] {
        if (!depois.isEmpty())
            return;
        QFile f(fx.caminho);
        f.open(QIODevice::Append);
        f.write("From x\nSubject: new\n\nnew mail\n");
        f.close();
        depois = fx.atual();
    };
    const auto r = regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[1]}, fx.estado(), op);
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, TEXTO_ARQUIVO_MUDOU_DESDE_INDICE);
    QCOMPARE(fx.atual(), depois); // the new mail is still there
    QVERIFY(!fx.temp_existe());
}

void TstMboxRewrite::falhas_data() {
    QTest::addColumn<QString>("falha");
    QTest::addColumn<QString>("texto");
    QTest::newRow("disk full") << "disco_cheio"
                               << "No space left on device";
    QTest::newRow("failing forced write") << "sync"
                                          << "Input/output error";
    QTest::newRow("short read") << "leitura_curta"
                                << "The source file changed while it was being read.";
    QTest::newRow("read error") << "leitura_falha"
                                << "";
    QTest::newRow("replace refused") << "substituicao"
                                     << "Permission denied";
    QTest::newRow("file held by another program") << "em_uso"
                                                  << "The file is in use by another program.";
}

void TstMboxRewrite::falhas() {
    QFETCH(QString, falha);
    QFETCH(QString, texto);
    Fixture fx;
    testsupport::FalhasInjetadas inj;
    if (falha == u"disco_cheio")
        inj.disco_cheio(SUFIXO_TEMP_REGRAVACAO, 10);
    else if (falha == u"sync")
        inj.sync_falha(SUFIXO_TEMP_REGRAVACAO);
    else if (falha == u"leitura_curta")
        inj.leitura_curta(QStringLiteral("/Inbox"), fx.idx.faixas[1].inicio + 10);
    else if (falha == u"leitura_falha")
        inj.leitura_falha(QStringLiteral("/Inbox"));
    else if (falha == u"substituicao")
        inj.substituicao_recusada(QStringLiteral("/Inbox"));
    else
        inj.em_uso(QStringLiteral("/Inbox"));
    int eventos = 0;
    OpcoesRegravacao op;
    op.processar_eventos = [&] { ++eventos; };
    const auto r =
        regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[0], fx.idx.faixas[1], fx.idx.faixas[3]}, fx.estado(), op);
    QVERIFY(!r.ok);
    if (!texto.isEmpty())
        QCOMPARE(r.erro, texto);
    QCOMPARE(fx.atual(), fx.original);
    QVERIFY(!fx.temp_existe());
    if (falha == u"substituicao") {
        QCOMPARE(inj.substituicoes_tentadas(), TENTATIVAS_SUBSTITUICAO);
        QCOMPARE(eventos, TENTATIVAS_SUBSTITUICAO - 1);
    }
}

void TstMboxRewrite::cancelamento_em_cada_passo() {
    // Large enough for several 8 MiB steps.
    QByteArray dados;
    for (int i = 0; i < 3; ++i)
        dados += MessageBuilder(i).body(QByteArray(9 * 1024 * 1024, 'x')).build();
    Fixture fx(dados);
    for (int passo = 1; passo <= 4; ++passo) {
        int chamadas = 0;
        OpcoesRegravacao op;
        op.bomba = [&] {
            if (++chamadas == passo)
                throw LimpezaCancelada{};
        };
        bool cancelou = false;
        try {
            regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[0], fx.idx.faixas[2]}, fx.estado(), op);
        } catch (const LimpezaCancelada &) {
            cancelou = true;
        }
        QVERIFY(cancelou);
        QCOMPARE(fx.atual(), fx.original);
        QVERIFY(!fx.temp_existe());
    }
}

void TstMboxRewrite::progresso_em_passos_de_8_mib() {
    Fixture fx(QByteArray(20 * 1024 * 1024, 'x'));
    QStringList textos;
    OpcoesRegravacao op;
    op.progresso = [&](const QString &t) { textos << t; };
    QVERIFY(regravar_origem_sem_faixas(fx.caminho, fx.idx.faixas, fx.estado(), op).ok);
    QCOMPARE(textos, (QStringList{QStringLiteral("Cleaning up the source folder... 40%"),
                                  QStringLiteral("Cleaning up the source folder... 80%"),
                                  QStringLiteral("Cleaning up the source folder... 100%")}));
}

void TstMboxRewrite::temporario_antigo_reutilizado() {
    Fixture fx;
    testsupport::write_file(fx.caminho + SUFIXO_TEMP_REGRAVACAO, QByteArray(5000, 'z'));
    QVERIFY(regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[1]}, fx.estado()).ok);
    QCOMPARE(fx.atual(), fx.bytes(1));
    QVERIFY(!fx.temp_existe());
}

// Something that is not a temporary file of ours stands under the temporary
// name: nothing is written through it, it stays, and the mail file is untouched.
void TstMboxRewrite::obstaculo_no_nome_temporario_data() {
    QTest::addColumn<QString>("tipo");
    QTest::newRow("link to another file") << "link";
    QTest::newRow("dangling link") << "solto";
    QTest::newRow("folder") << "pasta";
}

void TstMboxRewrite::obstaculo_no_nome_temporario() {
    QFETCH(QString, tipo);
    Fixture fx;
    QTemporaryDir fora;
    const QString temp = fx.caminho + SUFIXO_TEMP_REGRAVACAO;
    const QString alvo = colocar_obstaculo(tipo, temp, fora.path());
    const auto r = regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[1]}, fx.estado());
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, texto_temporario_impedido(temp));
    QCOMPARE(fx.atual(), fx.original);
    QVERIFY(QFileInfo(fx.caminho).isFile() && !QFileInfo(fx.caminho).isSymLink());
    QVERIFY(tipo == u"pasta" ? QFileInfo(temp).isDir() : QFileInfo(temp).isSymLink());
    if (tipo == u"link")
        QCOMPARE(testsupport::read_file(alvo), QByteArray("someone else's file\n"));
    if (tipo == u"solto")
        QVERIFY(!QFileInfo::exists(alvo));
}

// Mail kept on another disk through a link: the real file is rewritten and the
// link stays a link, with no temporary file left on either side.
void TstMboxRewrite::arquivo_atras_de_um_link() {
    Fixture fx;
    QTemporaryDir outro_disco;
    const QString real = outro_disco.filePath(QStringLiteral("Inbox"));
    QVERIFY(QFile::rename(fx.caminho, real));
    QVERIFY(QFile::link(real, fx.caminho));
    QVERIFY(regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[0], fx.idx.faixas[3]}, fx.estado()).ok);
    QVERIFY(QFileInfo(fx.caminho).isSymLink());
    QCOMPARE(QFileInfo(fx.caminho).symLinkTarget(), real);
    QCOMPARE(testsupport::read_file(real), fx.bytes(0) + fx.bytes(3));
    QVERIFY(!fx.temp_existe());
    QVERIFY(!QFileInfo::exists(real + SUFIXO_TEMP_REGRAVACAO));
}

void TstMboxRewrite::origem_ausente() {
    Fixture fx;
    QFile::remove(fx.caminho);
    QVERIFY(!regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[0]}, fx.estado()).ok);
    QVERIFY(!QFileInfo::exists(fx.caminho));
    QVERIFY(!fx.temp_existe());
}

void TstMboxRewrite::direitos_de_acesso_mantidos() {
    Fixture fx;
    const QFile::Permissions privado = QFile::ReadOwner | QFile::WriteOwner;
    QVERIFY(QFile::setPermissions(fx.caminho, privado));
    fx.idx = *indexar_arquivo_mbox(fx.caminho); // chmod changes no modification time, but be exact
    QVERIFY(regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[0]}, fx.estado()).ok);
    QCOMPARE(fx.atual(), fx.bytes(0));
    QCOMPARE(QFile::permissions(fx.caminho) & ~(QFile::ReadUser | QFile::WriteUser), privado);
}

// Once the source was replaced the answer must say so: a false answer would make
// the caller believe the moved messages are still in it.
void TstMboxRewrite::pasta_nao_forcada_depois_da_troca() {
    Fixture fx;
    testsupport::FalhasInjetadas inj;
    inj.sync_pasta_falha(QFileInfo(fx.caminho).absolutePath());
    QVERIFY(regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[2]}, fx.estado()).ok);
    QCOMPARE(fx.atual(), fx.bytes(2));
    QVERIFY(!fx.temp_existe());
}

// The source seems to end at every point in turn: either every kept byte was read
// before that point and the rewrite is exact, or it fails leaving the source whole.
void TstMboxRewrite::leitura_curta_em_cada_ponto() {
    Fixture fx;
    const std::vector<FaixaMensagem> mantidas{fx.idx.faixas[0], fx.idx.faixas[2]};
    for (qint64 pos = 0; pos <= fx.original.size(); pos += 23) {
        Fixture f2;
        testsupport::FalhasInjetadas inj;
        inj.leitura_curta(QStringLiteral("/Inbox"), pos);
        const auto r = regravar_origem_sem_faixas(f2.caminho, mantidas, f2.estado());
        if (pos >= f2.idx.faixas[2].fim) {
            QVERIFY(r.ok);
            QCOMPARE(f2.atual(), f2.bytes(0) + f2.bytes(2));
        } else {
            QVERIFY2(!r.ok, qPrintable(QString::number(pos)));
            QCOMPARE(f2.atual(), f2.original);
        }
        QVERIFY(!f2.temp_existe());
    }
}

QTEST_GUILESS_MAIN(TstMboxRewrite)
#include "tst_mbox_rewrite.moc"
