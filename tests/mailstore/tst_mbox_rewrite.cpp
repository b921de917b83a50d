// Safe rewrite of an mbox file without some of its ranges: byte-exact results,
// refusals, and every failure leaving the source byte-identical with no temp file.
#include "mailstore/mbox_rewrite.h"
#include "mailstore/naming.h"
#include "mailstore/substituicao_verificada.h"
#include "support/failing_device.h"
#include "support/message_builder.h"
#include "support/morte_simulada.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace mailstore;
using testsupport::MessageBuilder;
// QTest stores each cell of a data table in a QVariant, so the range list used as a column in
// recusas_data has to be a known metatype. The macro must stand at global scope, ahead of the
// addColumn and QFETCH calls that name the type.
Q_DECLARE_METATYPE(std::vector<mailstore::FaixaMensagem>)

namespace {

// One mail file named Inbox in a temporary folder of its own, with the bytes it was made from and
// the index taken right after writing. The folder and what is in it go when the fixture does. The
// original bytes and the index are a snapshot: a rewrite does not update them, and the checks
// depend on that.
struct Fixture {
    QTemporaryDir dir;
    QString caminho;
    QByteArray original;
    IndiceMbox idx;

    // Without an argument the file gets four messages: the second has CRLF line ends and the third
    // a body line starting with "From ". The test is isNull, not isEmpty, so an empty but non-null
    // array would be written as given.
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
    // Built from the index, not read from disk. If a test touches the file after the fixture was
    // made, this still describes the file as it was indexed, which is how the tests for a changed
    // source get a stale state.
    platform::EstadoArquivo estado() const {
        return platform::EstadoArquivo{true, true, idx.tamanho_arquivo, idx.mtime_ns};
    }
    // Cuts message k out of the bytes kept in memory, so it still gives the right expectation
    // after the file on disk was rewritten or emptied.
    QByteArray bytes(size_t k) const { return original.mid(idx.faixas[k].inicio, idx.faixas[k].tamanho()); }
    QByteArray atual() const { return testsupport::read_file(caminho); }
    // Any temporary file of the program beside the mail file, whatever its unique name.
    bool temp_existe() const {
        const QFileInfo fi(caminho);
        for (const QString &e : fi.dir().entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (e.startsWith(fi.fileName()) && eh_nome_temporario_da_ferramenta(e))
                return true;
        return false;
    }
};

// Puts a link to a file, a dangling link or a folder at `caminho`; returns the outside file (or empty).
QString colocar_obstaculo(const QString &tipo, const QString &caminho, const QString &fora) {
    // The folder gets a subfolder so that it is not empty and a plain folder removal would fail on
    // it.
    if (tipo == u"pasta") {
        QDir().mkpath(caminho + QStringLiteral("/x"));
        return {};
    }
    const QString alvo = fora + QStringLiteral("/alvo");
    // Only "link" gets a target file. For "solto" the same path is linked to but not created, so
    // the link dangles and a write that followed it would show up as a new file there.
    if (tipo == u"link")
        testsupport::write_file(alvo, "someone else's file\n");
    QFile::link(alvo, caminho);
    return alvo;
}

} // namespace

// Each slot builds its own Fixture, calls regravar_origem_sem_faixas with the ranges to keep and
// the state seen at indexing, then compares the file on disk with bytes from the snapshot. Qt Test
// runs a slot once for each row of the _data slot of the same name. Failures come in through
// injected faults or through the callbacks in OpcoesRegravacao, which the rewrite calls while it
// works, so a test can change the file or throw in the middle of a run.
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
    void temporario_alterado_nada_substituido_data();
    void temporario_alterado_nada_substituido();
    void restos_de_execucao_morta_removidos();
    void arquivos_do_usuario_ao_lado_ficam_data();
    void arquivos_do_usuario_ao_lado_ficam();
    void somente_leitura_diz_a_causa();
    void morte_em_cada_passo();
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
    // The list was passed as 3, 0, 2 but the bytes must come out as 0, 2, 3. Only message 1 is
    // gone, and message 2 still has its "From " body line as it was.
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
    // Ranges are half-open: 100 is the end of one and the start of the other, so they touch
    // without overlapping. Given in the wrong order they still join into the single range 0 to
    // 250. Touching ranges are therefore valid input, unlike the overlapping ones in recusas_data.
    const auto u = unir_faixas({{100, 250}, {0, 100}});
    QCOMPARE(u->size(), size_t(1));
    QCOMPARE(u->front(), (FaixaMensagem{0, 250}));
}

// An empty list is a valid request that keeps nothing, not an error: the file stays in place with
// size 0. No bytes are copied, so no progress text is expected either.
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

// Each row breaks one rule for the ranges: the same one twice, two that share bytes 50 to 99, one
// whose end comes before its start, and one ending at 1048576. The last row needs the fixture's
// file to stay smaller than that.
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
    // The expected content is the file with the appended message, not the fixture's original. A
    // refusal must not cost the mail that arrived after the index was taken.
    const QByteArray depois = fx.atual();
    const auto r = regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[0]}, fx.estado());
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, TEXTO_ARQUIVO_MUDOU_DESDE_INDICE);
    QCOMPARE(fx.atual(), depois);
    QVERIFY(!fx.temp_existe());

    // Same size, other modification time: refused too.
    Fixture fx2;
    platform::EstadoArquivo velho = fx2.estado();
    // One second, in nanoseconds. The size still matches, so the modification time alone has to
    // cause the refusal.
    velho.mtime_ns -= 1000000000;
    QVERIFY(!regravar_origem_sem_faixas(fx2.caminho, {fx2.idx.faixas[0]}, velho).ok);
    QCOMPARE(fx2.atual(), fx2.original);
}

void TstMboxRewrite::arquivo_mudou_durante_a_copia() {
    Fixture fx;
    OpcoesRegravacao op;
    QByteArray depois;
    op.bomba = [&] {
        // The rewrite may call this more than once. The saved content doubles as a flag, so the
        // message is appended on the first call only and the expected bytes stay fixed.
        if (!depois.isEmpty())
            return;
        QFile f(fx.caminho);
        f.open(QIODevice::Append);
        f.write("From x\nSubject: new\n\nnew mail\n");
        // Closing first writes out the buffered data. The next line reads the file through another
        // handle and would otherwise miss the new message.
        f.close();
        depois = fx.atual();
    };
    const auto r = regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[1]}, fx.estado(), op);
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, TEXTO_ARQUIVO_MUDOU_DESDE_INDICE);
    QCOMPARE(fx.atual(), depois); // the new mail is still there
    QVERIFY(!fx.temp_existe());
}

// The %1 in a text is filled in by falhas, since the byte count and the path are known only once
// the fixture exists. An empty text means that only the failure itself is checked, not its
// wording.
void TstMboxRewrite::falhas_data() {
    QTest::addColumn<QString>("falha");
    QTest::addColumn<QString>("texto");
    QTest::newRow("disk full") << "disco_cheio"
                               << "The disk is full: %1 bytes needed, 0.50 MB free";
    QTest::newRow("failing forced write") << "sync"
                                          << "Input/output error";
    QTest::newRow("short read") << "leitura_curta"
                                << "The source file changed while it was being read.";
    QTest::newRow("read error") << "leitura_falha"
                                << "";
    QTest::newRow("replace refused") << "substituicao"
                                     << "\"%1\" is in use by another program (Thunderbird is probably still open and "
                                        "locking the file)";
    QTest::newRow("file held by another program")
        << "em_uso"
        << "\"%1\" is in use by another program (Thunderbird is probably still open and locking the file)";
}

void TstMboxRewrite::falhas() {
    QFETCH(QString, falha);
    QFETCH(QString, texto);
    Fixture fx;
    testsupport::FalhasInjetadas inj;
    // Faults are aimed at either the temporary file, by its suffix, or the source, by its name.
    // The 524288 free bytes are half of 1048576, hence "0.50 MB free" in the expected text. The
    // short read ends 10 bytes into message 1, which is among the kept ones, so the copy has to
    // run into it.
    if (falha == u"disco_cheio")
        inj.disco_cheio(SUFIXO_TEMPORARIO, 10).espaco_livre(QStringLiteral("/Inbox"), 524288);
    else if (falha == u"sync")
        inj.sync_falha(SUFIXO_TEMPORARIO);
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
    // Messages 0, 1 and 3 are kept, so the number in the text is the sum of their three sizes.
    // Message 2 is dropped and must not be counted.
    if (falha == u"disco_cheio") // what the new file still needed: all of the kept messages
        texto = texto.arg(fx.bytes(0).size() + fx.bytes(1).size() + fx.bytes(3).size());
    if (falha == u"substituicao" || falha == u"em_uso")
        texto = texto.arg(QDir::toNativeSeparators(fx.caminho));
    if (!texto.isEmpty())
        QCOMPARE(r.erro, texto);
    QCOMPARE(fx.atual(), fx.original);
    QVERIFY(!fx.temp_existe());
    // A refused replace is tried again, and events are processed between two tries but not after
    // the last one. With 3 tries, for example, that makes 2 calls.
    if (falha == u"substituicao") {
        QCOMPARE(inj.substituicoes_tentadas(), TENTATIVAS_SUBSTITUICAO);
        QCOMPARE(eventos, TENTATIVAS_SUBSTITUICAO - 1);
    }
}

void TstMboxRewrite::cancelamento_em_cada_passo() {
    // Large enough for several 8 MiB steps.
    QByteArray dados;
    // Each message has a 9 MiB body. Two of them are kept, so about 18 MiB are copied, more than
    // two full steps.
    for (int i = 0; i < 3; ++i)
        dados += MessageBuilder(i).body(QByteArray(9 * 1024 * 1024, 'x')).build();
    Fixture fx(dados);
    // One fixture serves all four rounds. That works because a cancelled run must leave the
    // source's bytes, size and modification time alone, so the state from the index still fits in
    // the next round.
    for (int passo = 1; passo <= 4; ++passo) {
        int chamadas = 0;
        OpcoesRegravacao op;
        op.bomba = [&] {
            // Throws on call number passo, so each round stops the rewrite one call later. A run
            // with fewer than four calls would finish without throwing and fail the check on
            // cancelou.
            if (++chamadas == passo)
                throw LimpezaCancelada{};
        };
        bool cancelou = false;
        // The exception has to come out of the rewrite itself. If it were turned into a failed
        // result, cancelou would stay false.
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
    // One text for each step of 8 MiB, as a share of 20 MiB: 8 of 20 is 40%, 16 of 20 is 80%, and
    // the last 4 MiB bring it to 100%.
    QCOMPARE(textos, (QStringList{QStringLiteral("Cleaning up the source folder... 40%"),
                                  QStringLiteral("Cleaning up the source folder... 80%"),
                                  QStringLiteral("Cleaning up the source folder... 100%")}));
}

void TstMboxRewrite::temporario_antigo_reutilizado() {
    Fixture fx;
    // The old content is a run of 'z', so any of it that got into the result would break the exact
    // comparison below.
    testsupport::write_file(fx.caminho + SUFIXO_TEMP_REGRAVACAO, QByteArray(5000, 'z'));
    QVERIFY(regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[1]}, fx.estado()).ok);
    QCOMPARE(fx.atual(), fx.bytes(1));
    QVERIFY(!fx.temp_existe());
}

// Something that is not a temporary file of ours stands under the old fixed
// temporary name: the rewrite writes elsewhere and the obstacle stays as it was.
void TstMboxRewrite::obstaculo_no_nome_temporario_data() {
    QTest::addColumn<QString>("tipo");
    QTest::newRow("link to another file") << "link";
    QTest::newRow("dangling link") << "solto";
    QTest::newRow("folder") << "pasta";
}

void TstMboxRewrite::obstaculo_no_nome_temporario() {
    QFETCH(QString, tipo);
    Fixture fx;
    // The link's target lies in a separate folder, so a change made through the link can be told
    // from one made beside the mail file.
    QTemporaryDir fora;
    const QString temp = fx.caminho + SUFIXO_TEMP_REGRAVACAO;
    const QString alvo = colocar_obstaculo(tipo, temp, fora.path());
    const auto r = regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[1]}, fx.estado());
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(fx.atual(), fx.bytes(1));
    QVERIFY(QFileInfo(fx.caminho).isFile() && !QFileInfo(fx.caminho).isSymLink());
    // isSymLink looks at the link itself and is true for a dangling one too, so one check covers
    // both kinds of link.
    QVERIFY(tipo == u"pasta" ? QFileInfo(temp).isDir() : QFileInfo(temp).isSymLink());
    if (tipo == u"link")
        QCOMPARE(testsupport::read_file(alvo), QByteArray("someone else's file\n"));
    if (tipo == u"solto")
        QVERIFY(!QFileInfo::exists(alvo));
}

// The new file is not what was meant when it would replace the source (a byte
// changed on disk, a file of the same size put in its place, or zeros where the
// kept messages were): nothing is replaced and ours is gone.
void TstMboxRewrite::temporario_alterado_nada_substituido_data() {
    QTest::addColumn<QString>("caso");
    QTest::newRow("a byte changed on disk") << "byte";
    QTest::newRow("zeros of the same size") << "zeros";
    QTest::newRow("swapped for another file before the replace") << "trocado";
}

void TstMboxRewrite::temporario_alterado_nada_substituido() {
    QFETCH(QString, caso);
    Fixture fx;
    const QDir pasta = QFileInfo(fx.caminho).absoluteDir();
    // The directory is listed anew on each call. The names start with a dot, so without the Hidden
    // filter they would not be found on Unix.
    const auto temporarios = [&] {
        return pasta.entryList({QStringLiteral(".Inbox.*.tivore_tmp")}, QDir::Files | QDir::Hidden);
    };
    platform::InjecaoFalhas inj;
    bool trocado = false;
    if (caso == u"trocado") {
        // The hook is used for its timing only: it swaps the file and then answers false, "not in
        // use", so the rewrite goes on to its own checks. The replacement is zeros of the same
        // length, so comparing sizes would not reveal it.
        inj.em_uso = [&](const QString &) {
            for (const QString &t : temporarios()) {
                const QString c = pasta.filePath(t);
                const QByteArray igual(int(QFileInfo(c).size()), '\0');
                QFile::remove(c);
                testsupport::write_file(c, igual);
                trocado = true;
            }
            return false;
        };
    } else {
        // Alters the file when it is about to be forced to disk and returns false, so no sync
        // error is reported and only the content is wrong. The file object closes on return, which
        // writes the change out before the rewrite goes on.
        inj.falhar_sync = [caso](const QString &c) {
            QFile d(c);
            // The suffix is tested first, so no other file is opened here. The minimum of 40 bytes
            // keeps the write at offset 20 inside the content, so the size stays the same.
            if (!c.endsWith(SUFIXO_TEMPORARIO) || !d.open(QIODevice::ReadWrite) || d.size() < 40)
                return false;
            if (caso == u"zeros") {
                const QByteArray z(int(d.size()), '\0');
                d.write(z);
            } else {
                d.seek(20);
                d.putChar('#');
            }
            return false;
        };
    }
    platform::set_injecao_falhas_para_testes(inj);
    const auto r = regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[0], fx.idx.faixas[2]}, fx.estado());
    // The hooks hold references to locals of this test, so they have to be taken out before the
    // first check: a failing QVERIFY returns at once and would leave them installed.
    platform::set_injecao_falhas_para_testes(std::nullopt);
    QVERIFY(!r.ok);
    QCOMPARE(fx.atual(), fx.original);
    QCOMPARE(temporarios().size(), trocado ? 1 : 0); // a file someone else put there is not ours to remove
}

// Killed runs' temporary files beside the source, old fixed names and unique
// ones, go with the next rewrite of that file; links of such names stay.
void TstMboxRewrite::restos_de_execucao_morta_removidos() {
    Fixture fx;
    // The unique names have 0123abcd and 9f3e as their middle part. The list of the user's files
    // below holds the near misses: no middle part at all in .Inbox.tivore_tmp, and the word
    // "notes" in the other.
    const QStringList restos = {fx.caminho + QStringLiteral(".organizador_tmp"),
                                fx.caminho + QStringLiteral(".tivore_tmp"),
                                fx.caminho + QStringLiteral(".0123abcd.tivore_tmp"),
                                QFileInfo(fx.caminho).absoluteDir().filePath(QStringLiteral(".Inbox.9f3e.tivore_tmp"))};
    for (const QString &r : restos)
        testsupport::write_file(r, QByteArray(5000, 'z'));
    // The user's own files of like names are not the program's.
    const QStringList do_usuario = {fx.caminho + QStringLiteral(".before-cleanup"),
                                    QFileInfo(fx.caminho).absoluteDir().filePath(QStringLiteral(".Inbox.old")),
                                    QFileInfo(fx.caminho).absoluteDir().filePath(QStringLiteral(".Inbox.tivore_tmp")),
                                    fx.caminho + QStringLiteral(".notes.tivore_tmp")};
    for (const QString &u : do_usuario)
        testsupport::write_file(u, "mine\n");
    QTemporaryDir fora;
    // The name has the form of a left-over that would be removed, so being a link is what must
    // spare it. Its target is checked as well, in case something was written through the link.
    const QString link = fx.caminho + QStringLiteral(".ff.tivore_tmp");
    testsupport::write_file(fora.filePath(QStringLiteral("alvo")), "not ours\n");
    QVERIFY(QFile::link(fora.filePath(QStringLiteral("alvo")), link));
    QVERIFY(regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[1]}, fx.estado()).ok);
    QCOMPARE(fx.atual(), fx.bytes(1));
    for (const QString &r : restos)
        QVERIFY2(!QFileInfo::exists(r), qPrintable(r));
    for (const QString &u : do_usuario)
        QVERIFY2(QFileInfo::exists(u), qPrintable(u));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(testsupport::read_file(fora.filePath(QStringLiteral("alvo"))), QByteArray("not ours\n"));
}

// Files of the user's own beside the mail file, named after it, are not left-overs of
// the program: a rewrite leaves each of them as it was.
void TstMboxRewrite::arquivos_do_usuario_ao_lado_ficam_data() {
    QTest::addColumn<QString>("nome");
    QTest::newRow("a copy made before a clean-up") << QStringLiteral("Inbox.before-cleanup");
    QTest::newRow("the same, hidden") << QStringLiteral(".Inbox.before-cleanup");
    QTest::newRow("a dated copy") << QStringLiteral("Inbox.2023.bak");
    QTest::newRow("the program's suffix inside the name") << QStringLiteral("Inbox.tivore_tmp.txt");
    QTest::newRow("hidden, the program's suffix inside the name") << QStringLiteral(".Inbox.tivore_tmp.old");
    QTest::newRow("another folder's name that starts alike") << QStringLiteral("Inbox2");
}

void TstMboxRewrite::arquivos_do_usuario_ao_lado_ficam() {
    QFETCH(QString, nome);
    Fixture fx;
    const QString do_usuario = fx.dir.filePath(nome);
    testsupport::write_file(do_usuario, fx.original);
    QVERIFY(regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[1]}, fx.estado()).ok);
    QCOMPARE(fx.atual(), fx.bytes(1));
    QVERIFY2(QFileInfo::exists(do_usuario), qPrintable(nome));
    QCOMPARE(testsupport::read_file(do_usuario), fx.original);
}

// A read-only source is refused as such, at once (no retries), not blamed on Thunderbird.
void TstMboxRewrite::somente_leitura_diz_a_causa() {
    Fixture fx;
    QVERIFY(QFile::setPermissions(fx.caminho, QFile::ReadOwner | QFile::ReadGroup));
    // Read from disk after the permission change, so the state passed in matches the file and the
    // refusal cannot come from a changed source.
    const platform::EstadoArquivo estado = platform::estado_arquivo(fx.caminho);
    int eventos = 0;
    OpcoesRegravacao op;
    op.processar_eventos = [&] { ++eventos; };
    const auto r = regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[0]}, estado, op);
    // Write permission comes back before the checks, because a failing one returns early and the
    // folder still has to be cleaned up.
    QFile::setPermissions(fx.caminho, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(!r.ok);
    QCOMPARE(
        r.erro,
        QStringLiteral("No permission to write \"%1\" (it is read-only)").arg(QDir::toNativeSeparators(fx.caminho)));
    // Events are processed between tries, as falhas shows, so zero calls means that there was no
    // second try.
    QCOMPARE(eventos, 0);
    QCOMPARE(fx.atual(), fx.original);
    QVERIFY(!fx.temp_existe());
}

// A kill before each file-changing step, then a fresh run: the source is the old
// file or the new one, and the rerun leaves no temporary file.
void TstMboxRewrite::morte_em_cada_passo() {
    const auto manter = [](const Fixture &fx) {
        return std::vector<FaixaMensagem>{fx.idx.faixas[0], fx.idx.faixas[3]};
    };
    int passos = 0;
    {
        Fixture fx;
        // A full run without a kill counts the steps, so the loop below follows the rewrite when
        // it gains or loses one. The callback returns 0 for success, like an exit code.
        passos = testsupport::contar_passos(
            [&] { return regravar_origem_sem_faixas(fx.caminho, manter(fx), fx.estado()).ok ? 0 : 1; });
    }
    // Guards the loop: with a count of zero it would not run at all and the test would pass
    // without having killed anything.
    QVERIFY(passos >= 3);
    for (int n = 1; n <= passos; ++n) {
        Fixture fx;
        const QByteArray depois = fx.bytes(0) + fx.bytes(3);
        const auto m = testsupport::executar_e_morrer_no_passo(
            [&] { return regravar_origem_sem_faixas(fx.caminho, manter(fx), fx.estado()).ok ? 0 : 1; }, n);
        QVERIFY(m.morreu);
        const QByteArray agora = fx.atual();
        QVERIFY2(agora == fx.original || agora == depois,
                 qPrintable(QStringLiteral("step %1 of %2").arg(n).arg(passos)));
        // Only an untouched source can be rewritten again with the same ranges and state. After a
        // finished replace the index no longer fits the file, so there is no second run, and the
        // check for left-over files is skipped too.
        if (agora == fx.original)
            QVERIFY(regravar_origem_sem_faixas(fx.caminho, manter(fx), fx.estado()).ok);
        QCOMPARE(fx.atual(), depois);
        if (agora == fx.original)
            QVERIFY2(!fx.temp_existe(), qPrintable(QStringLiteral("step %1 of %2").arg(n).arg(passos)));
    }
}

// Mail kept on another disk through a link: the real file is rewritten and the
// link stays a link, with no temporary file left on either side.
void TstMboxRewrite::arquivo_atras_de_um_link() {
    Fixture fx;
    QTemporaryDir outro_disco;
    const QString real = outro_disco.filePath(QStringLiteral("Inbox"));
    // Renaming keeps the size and modification time, so the state from the index still fits the
    // file when it is reached through the link.
    QVERIFY(QFile::rename(fx.caminho, real));
    QVERIFY(QFile::link(real, fx.caminho));
    QVERIFY(regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[0], fx.idx.faixas[3]}, fx.estado()).ok);
    QVERIFY(QFileInfo(fx.caminho).isSymLink());
    QCOMPARE(QFileInfo(fx.caminho).symLinkTarget(), real);
    QCOMPARE(testsupport::read_file(real), fx.bytes(0) + fx.bytes(3));
    QVERIFY(!fx.temp_existe());
    // temp_existe looks in the folder of the link only, so the folder of the real file needs a
    // check of its own.
    QVERIFY(!QFileInfo::exists(real + SUFIXO_TEMP_REGRAVACAO));
}

void TstMboxRewrite::origem_ausente() {
    Fixture fx;
    QFile::remove(fx.caminho);
    QVERIFY(!regravar_origem_sem_faixas(fx.caminho, {fx.idx.faixas[0]}, fx.estado()).ok);
    // A failed run must not create an empty file where the source is missing.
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
    // Qt reports the current user's rights next to the owner's, so a file with 0600 also has
    // ReadUser and WriteUser set. These two are masked out; any group or other right that the new
    // file had gained would still show.
    QCOMPARE(QFile::permissions(fx.caminho) & ~(QFile::ReadUser | QFile::WriteUser), privado);
}

// Once the source was replaced the answer must say so: a false answer would make
// the caller believe the moved messages are still in it.
void TstMboxRewrite::pasta_nao_forcada_depois_da_troca() {
    Fixture fx;
    testsupport::FalhasInjetadas inj;
    // Forcing the folder to disk comes after the replace, so this fault strikes when the new
    // content is already in place.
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
    // Every 23rd offset is tried. A new fixture is needed each time because a successful run
    // rewrites the file; the ranges taken from the first one fit because both are built from the
    // same messages.
    for (qint64 pos = 0; pos <= fx.original.size(); pos += 23) {
        Fixture f2;
        testsupport::FalhasInjetadas inj;
        inj.leitura_curta(QStringLiteral("/Inbox"), pos);
        const auto r = regravar_origem_sem_faixas(f2.caminho, mantidas, f2.estado());
        // Message 2 is the last one kept and message 3 is not needed, so an end exactly at the end
        // of message 2 or anywhere later goes unnoticed. An end between messages 0 and 2 must
        // still fail, as message 2 could not be read.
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

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TstMboxRewrite)
#include "tst_mbox_rewrite.moc"
