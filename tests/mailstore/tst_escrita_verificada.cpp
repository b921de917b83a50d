// The one verified append and its intent records: a full disk, a kill at every
// step, a dead run's tail cut back at the next start or the next append, and
// the texts that say why a write failed.
#include "mailstore/escrita_verificada.h"
#include "mailstore/hash.h"
#include "mailstore/intencao_anexo.h"
#include "mailstore/mbox_append.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/naming.h"
#include "mailstore/trava_perfil.h"
#include "platform/file_identity.h"
#include "support/failing_device.h"
#include "support/message_builder.h"
#include "support/morte_simulada.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace mailstore;
using testsupport::MessageBuilder;

namespace {

QStringList registros_abertos() {
    const QDir d(pasta_intencoes_anexo());
    return d.entryList(QDir::Files | QDir::Hidden);
}

void limpar_registros() {
    QDir(pasta_intencoes_anexo()).removeRecursively();
}

// What an append of `bytes` to `arquivo` (`tamanho` bytes long before it) tells its record,
// made of writes of `pedaco` bytes (the whole at once when 0).
DescricaoAnexo descrever(const QString &arquivo, qint64 tamanho, const QByteArray &bytes, qint64 pedaco = 0) {
    DescricaoAnexo d;
    d.caminho = arquivo;
    d.id = *platform::identidade_arquivo(arquivo);
    d.tamanho = tamanho;
    qint64 pos = tamanho;
    for (qsizetype feito = 0; feito < bytes.size();) {
        const qsizetype n = pedaco > 0 ? std::min<qsizetype>(qsizetype(pedaco), bytes.size() - feito) : bytes.size();
        d.trechos_abertos.push_back(n);
        qsizetype k = feito;
        for (qint64 tp : paginas_do_trecho(pos, n)) {
            d.paginas_abertas.push_back(sha256(QByteArrayView(bytes).sliced(k, qsizetype(tp))));
            k += qsizetype(tp);
        }
        feito += n;
        pos += n;
    }
    if (!d.paginas_abertas.empty()) {
        d.tamanho_primeira = paginas_do_trecho(tamanho, d.trechos_abertos.front()).front();
        d.resumo_primeira = d.paginas_abertas.front();
    }
    return d;
}

// A record of a writer that is about to append `bytes` to `arquivo` as it now stands.
std::unique_ptr<IntencaoAnexo> anunciar(const QString &arquivo, const QByteArray &bytes, qint64 pedaco = 0) {
    auto i = std::make_unique<IntencaoAnexo>();
    const qint64 tamanho = QFileInfo(arquivo).size();
    if (!i->registrar(arquivo, *platform::identidade_arquivo(arquivo), tamanho).ok ||
        !i->atualizar(descrever(arquivo, tamanho, bytes, pedaco)).ok)
        return nullptr;
    return i;
}

// Every message of every mail file below `raiz` (indexes, records and the program's own
// temporary files left out: none may be there), by file.
QMap<QString, QList<QByteArray>> mensagens_por_arquivo(const QString &raiz) {
    QMap<QString, QList<QByteArray>> r;
    QDirIterator it(raiz, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString c = it.next();
        if (c.endsWith(QStringLiteral(".msf")) || c.endsWith(QStringLiteral("prefs.js")))
            continue;
        const QByteArray bytes = testsupport::read_file(c);
        QList<QByteArray> ms;
        if (const auto idx = indexar_arquivo_mbox(c))
            for (const FaixaMensagem &f : idx->faixas)
                if (!bytes.mid(f.inicio, f.tamanho()).trimmed().isEmpty())
                    ms << bytes.mid(f.inicio, f.tamanho());
        std::sort(ms.begin(), ms.end());
        r[QDir(raiz).relativeFilePath(c)] = ms;
    }
    return r;
}

struct Fixture {
    QTemporaryDir dir;
    QString origem;
    QString destino;
    QByteArray bytes_origem;
    QByteArray bytes_destino;
    IndiceMbox idx;

    // `tamanho_corpo` sizes the messages: large ones make the append several batches and writes.
    explicit Fixture(int mensagens = 3, int tamanho_corpo = 40) {
        // A profile's mail folder: the only place an interrupted append is cut back.
        testsupport::write_file(dir.filePath(QStringLiteral("prefs.js")), "");
        origem = dir.filePath(QStringLiteral("Mail/Local Folders/Inbox"));
        destino = dir.filePath(QStringLiteral("Mail/Local Folders/2024.sbd/01 - January"));
        QList<QByteArray> ms;
        for (int i = 0; i < mensagens; ++i)
            ms << MessageBuilder(i).body(QByteArray(tamanho_corpo, char('a' + i % 26)) + "\nend").build();
        bytes_origem = testsupport::join_mbox(ms);
        testsupport::write_file(origem, bytes_origem);
        bytes_destino = MessageBuilder(100).subject("already filed").build();
        testsupport::write_file(destino, bytes_destino);
        idx = *indexar_arquivo_mbox(origem);
        mensagens_origem = ms;
    }
    QList<QByteArray> mensagens_origem;
    // What Thunderbird files into the destination between a kill and the next run.
    QByteArray arquivada = MessageBuilder(200).subject("filed by Thunderbird").build();
    QByteArray atual() const { return testsupport::read_file(destino); }
    // What a whole append of the source (status marks kept) adds to the destination.
    QByteArray esperado_depois() const { return bytes_destino + bytes_origem; }
    ResultadoSimples anexar() const {
        return anexar_faixas_mbox(origem, idx.faixas, destino, {}, {}, {}, nullptr, MarcaAnexada::Manter);
    }
};

// Runs `f` in a child whose files may not grow past `limite` bytes (a disk that
// fills up, as far as every write of the child can tell); the child's exit code.
int com_limite_de_tamanho(qint64 limite, const std::function<int()> &f) {
    const pid_t filho = ::fork();
    if (filho == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG instead of ending the process
        struct rlimit rl;
        rl.rlim_cur = rlim_t(limite);
        rl.rlim_max = RLIM_INFINITY;
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
            ::_exit(77);
        ::_exit(f());
    }
    int estado = 0;
    ::waitpid(filho, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

} // namespace

class TstEscritaVerificada : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { limpar_registros(); }
    void cleanup() { platform::set_injecao_falhas_para_testes(std::nullopt); }

    void disco_enche_no_meio_nada_fica_data();
    void disco_enche_no_meio_nada_fica();
    void disco_cheio_diz_quanto_falta();
    void registro_sem_espaco_diz_disco_cheio();
    void morte_em_cada_passo_data();
    void morte_em_cada_passo();
    void registro_espera_a_trava_do_seu_perfil_data();
    void registro_espera_a_trava_do_seu_perfil();
    void registro_de_quem_vive_nao_e_tocado_data();
    void registro_de_quem_vive_nao_e_tocado();
    void textos_por_causa_data();
    void textos_por_causa();
    void causas_do_sistema_data();
    void causas_do_sistema();
    void somente_leitura_visto_data();
    void somente_leitura_visto();
    void registro_removido_enquanto_o_reparo_espera_data();
    void registro_removido_enquanto_o_reparo_espera();
    void corte_que_falha_fica_para_a_proxima_data();
    void corte_que_falha_fica_para_a_proxima();
    void registro_que_nao_sai_desfaz_o_anexo();
    void cancelamento_mantem_o_que_escreveu_data();
    void cancelamento_mantem_o_que_escreveu();
};

// The file may not grow past a limit set somewhere in the append: the write fails
// part-way, and the destination must come back to exactly its old bytes (no piece
// still held in a buffer may land after the cut).
void TstEscritaVerificada::disco_enche_no_meio_nada_fica_data() {
    QTest::addColumn<int>("mensagens");
    QTest::addColumn<int>("corpo");
    QTest::addColumn<qint64>("folga");
    // A batch of a few small messages: one write, smaller than any buffer.
    QTest::newRow("small batch, a few bytes fit") << 3 << 1000 << qint64(100);
    // Large messages: many 256 KiB writes, the last piece of the batch short.
    QTest::newRow("large batch, the last piece does not fit") << 3 << 300000 << qint64(900000);
    QTest::newRow("large batch, fails in the middle of a piece") << 3 << 300000 << qint64(400000);
    QTest::newRow("nothing fits") << 2 << 5000 << qint64(0);
}

void TstEscritaVerificada::disco_enche_no_meio_nada_fica() {
    QFETCH(int, mensagens);
    QFETCH(int, corpo);
    QFETCH(qint64, folga);
    Fixture fx(mensagens, corpo);
    QVERIFY(folga < fx.bytes_origem.size());
    const int codigo = com_limite_de_tamanho(fx.bytes_destino.size() + folga, [&] {
        const ResultadoSimples r = fx.anexar();
        return r.ok ? 1 : 0;
    });
    if (codigo == 77)
        QSKIP("the file size limit cannot be set here");
    QCOMPARE(codigo, 0); // the append saw the failure
    QCOMPARE(fx.atual(), fx.bytes_destino);
    QVERIFY(registros_abertos().isEmpty());
    // And once there is room again, the whole append goes in once.
    QVERIFY(fx.anexar().ok);
    QCOMPARE(fx.atual(), fx.esperado_depois());
}

void TstEscritaVerificada::disco_cheio_diz_quanto_falta() {
    Fixture fx(3, 400000);
    testsupport::FalhasInjetadas inj;
    inj.disco_cheio(QStringLiteral("01 - January"), fx.bytes_destino.size() + 10)
        .espaco_livre(QStringLiteral("01 - January"), 1048576);
    const ResultadoSimples r = fx.anexar();
    QVERIFY(!r.ok);
    const QString esperado =
        QStringLiteral("The disk is full: %1 needed, 1.00 MB free").arg(format_bytes(double(fx.bytes_origem.size())));
    QCOMPARE(r.erro, esperado);
    QCOMPARE(fx.atual(), fx.bytes_destino);
}

// What Thunderbird (or the user) does to the destination between a kill and the next run.
void tocar(const Fixture &fx, const QString &toque) {
    const QString lf = fx.dir.filePath(QStringLiteral("Mail/Local Folders"));
    if (toque == u"compactacao") {
        // The user deleted the first message: the rest is written beside and renamed over (a new inode).
        const QByteArray bytes = testsupport::read_file(fx.destino);
        const auto idx = indexar_arquivo_mbox(fx.destino);
        QVERIFY(idx && !idx->faixas.empty());
        const QString beside = QFileInfo(fx.destino).absolutePath() + QStringLiteral("/.compact-tmp");
        testsupport::write_file(beside, bytes.mid(idx->faixas.front().fim));
        QVERIFY(::rename(QFile::encodeName(beside).constData(), QFile::encodeName(fx.destino).constData()) == 0);
    } else if (toque == u"arquivada") {
        QFile f(fx.destino);
        QVERIFY(f.open(QIODevice::Append));
        QVERIFY(f.write(fx.arquivada) == fx.arquivada.size());
    } else if (toque == u"renomeada") {
        QVERIFY(QDir().rename(lf + QStringLiteral("/2024.sbd"), lf + QStringLiteral("/2024 renamed.sbd")));
    } else if (toque == u"copia") {
        // The profile's mail copied (cp -a) and the copy put back in its place: new inodes, same bytes.
        const QString mail = fx.dir.filePath(QStringLiteral("Mail"));
        const QString copia = fx.dir.filePath(QStringLiteral("Mail copy"));
        QDirIterator it(mail, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString c = it.next();
            testsupport::write_file(copia + u'/' + QDir(mail).relativeFilePath(c), testsupport::read_file(c));
        }
        QVERIFY(QDir(mail).removeRecursively());
        QVERIFY(QDir().rename(copia, mail));
    }
}

// The destination's messages once `toque` met it holding `antes`, by file (relative to Mail).
QMap<QString, QList<QByteArray>> esperado_com_toque(const Fixture &fx, const QString &toque, QList<QByteArray> antes,
                                                    const QList<QByteArray> &depois) {
    const QString jan = QStringLiteral("Local Folders/2024.sbd/01 - January");
    if (toque == u"compactacao")
        antes.removeFirst();
    if (toque == u"arquivada")
        antes << fx.arquivada;
    QMap<QString, QList<QByteArray>> r;
    r[QStringLiteral("Local Folders/Inbox")] = fx.mensagens_origem;
    if (toque == u"renomeada") {
        r[QStringLiteral("Local Folders/2024 renamed.sbd/01 - January")] = antes;
        if (!depois.isEmpty())
            r[jan] = depois;
    } else {
        r[jan] = antes + depois;
    }
    for (QList<QByteArray> &ms : r)
        std::sort(ms.begin(), ms.end());
    return r;
}

// At 0 bytes free not even the intent record can be written: the append says the disk
// is full (not only that a record failed), and the file is untouched.
void TstEscritaVerificada::registro_sem_espaco_diz_disco_cheio() {
    Fixture fx;
    testsupport::FalhasInjetadas inj;
    inj.disco_cheio(QStringLiteral(".tivore_tmp"), 0).espaco_livre(QStringLiteral(".tivore_tmp"), 0);
    const ResultadoSimples r = fx.anexar();
    QVERIFY(!r.ok);
    QVERIFY2(r.erro.startsWith(QStringLiteral("The disk is full: ")) && r.erro.contains(QStringLiteral("0 bytes free")),
             qPrintable(r.erro));
    QCOMPARE(fx.atual(), fx.bytes_destino);
    QVERIFY(registros_abertos().isEmpty());
}

// A kill before each file-changing step of the append, then what Thunderbird does to the
// file meanwhile, then the next start (or, without it, the next append to that file): every
// message exactly once, byte for byte, no fragment, no record left.
void TstEscritaVerificada::morte_em_cada_passo_data() {
    QTest::addColumn<int>("mensagens");
    QTest::addColumn<int>("corpo");
    QTest::addColumn<bool>("reparo_no_inicio");
    QTest::addColumn<QString>("toque");
    QTest::newRow("small messages, repaired at start-up") << 4 << 50 << true << "";
    QTest::newRow("small messages, repaired by the next append") << 4 << 50 << false << "";
    // Several writes and read-back pieces in one batch (the kill runs over several batches,
    // tens of MB each time, are the bench verb "append-kills").
    QTest::newRow("large messages, repaired at start-up") << 3 << 300000 << true << "";
    QTest::newRow("large messages, repaired by the next append") << 3 << 300000 << false << "";
    QTest::newRow("small messages, then the file compacted") << 4 << 50 << true << "compactacao";
    QTest::newRow("small messages, then a message filed into it") << 4 << 50 << true << "arquivada";
    QTest::newRow("small messages, then its folder renamed") << 4 << 50 << true << "renomeada";
    QTest::newRow("small messages, then the profile copied back") << 4 << 50 << true << "copia";
    // Killed between two of its writes: no torn message of the tool's stays glued to the filed one.
    QTest::newRow("large messages, then a message filed into it") << 3 << 300000 << true << "arquivada";
    QTest::newRow("large messages, then the file compacted") << 3 << 300000 << true << "compactacao";
    QTest::newRow("large messages, then the profile copied back") << 3 << 300000 << true << "copia";
}

void TstEscritaVerificada::morte_em_cada_passo() {
    QFETCH(int, mensagens);
    QFETCH(int, corpo);
    QFETCH(bool, reparo_no_inicio);
    QFETCH(QString, toque);
    Fixture fx(mensagens, corpo);
    const QString mail = fx.dir.filePath(QStringLiteral("Mail"));
    const auto trabalho = [&] { return fx.anexar().ok ? 0 : 1; };
    const int passos = testsupport::contar_passos(trabalho);
    QVERIFY(passos >= 4);
    for (int n = 1; n <= passos + 1; ++n) {
        const QString passo = QStringLiteral("step %1 of %2").arg(n).arg(passos);
        QDir(fx.dir.filePath(QStringLiteral("Mail/Local Folders/2024 renamed.sbd"))).removeRecursively();
        testsupport::write_file(fx.destino, fx.bytes_destino);
        limpar_registros();
        const testsupport::ResultadoMorte m = testsupport::executar_e_morrer_no_passo(trabalho, n);
        QVERIFY2(n <= passos ? m.morreu : (m.terminou && m.codigo_saida == 0), qPrintable(passo));
        tocar(fx, toque);
        if (QTest::currentTestFailed())
            return;
        if (reparo_no_inicio) {
            const QStringList linhas = reparar_anexos_interrompidos();
            // Either nothing of the append, or all of it once it was proven and its record gone.
            const QList<QByteArray> antes =
                QList<QByteArray>{fx.bytes_destino} + (n > passos ? fx.mensagens_origem : QList<QByteArray>{});
            QVERIFY2(mensagens_por_arquivo(mail) == esperado_com_toque(fx, toque, antes, {}),
                     qPrintable(passo + u'\n' + linhas.join(u'\n')));
            QVERIFY2(registros_abertos().isEmpty(), qPrintable(passo));
        }
        if (n > passos)
            continue;
        // The rerun (after a rename the folder is made again, as filing makes it).
        QDir().mkpath(QFileInfo(fx.destino).absolutePath());
        QVERIFY(fx.anexar().ok);
        QVERIFY2(mensagens_por_arquivo(mail) == esperado_com_toque(fx, toque, {fx.bytes_destino}, fx.mensagens_origem),
                 qPrintable(passo));
        QVERIFY(registros_abertos().isEmpty());
    }
}

// A dead writer's record is acted on only under the lock of its file's profile: while
// another run holds that profile (here another thread), or while this thread holds
// another profile's lock, the file is left and the record waits; once free, it is acted on.
void TstEscritaVerificada::registro_espera_a_trava_do_seu_perfil_data() {
    QTest::addColumn<bool>("outro_fio"); // else this thread holds another profile's lock
    QTest::newRow("another run holds the profile") << true;
    QTest::newRow("at another profile's lock") << false;
}

void TstEscritaVerificada::registro_espera_a_trava_do_seu_perfil() {
    QFETCH(bool, outro_fio);
    Fixture fx;
    QSemaphore tomada, soltar;
    std::thread t;
    QTemporaryDir outro;
    testsupport::write_file(outro.filePath(QStringLiteral("prefs.js")), "");
    ResultadoTravaPerfil minha;
    if (outro_fio) {
        t = std::thread([&] {
            const ResultadoTravaPerfil trava = tomar_trava_perfil(fx.destino, QStringLiteral("duplicate removal"));
            tomada.release();
            soltar.acquire();
        });
        QVERIFY(tomada.tryAcquire(1, 10000));
    } else {
        minha = tomar_trava_perfil(outro.path(), QStringLiteral("duplicate removal"));
        QVERIFY(minha);
    }
    auto intencao = anunciar(fx.destino, fx.bytes_origem);
    QVERIFY(intencao);
    testsupport::write_file(fx.destino, fx.bytes_destino + fx.bytes_origem);
    intencao.reset(); // its writer died
    const QStringList durante = reparar_anexos_interrompidos();
    const QByteArray ficou = fx.atual();
    const int registros = int(registros_abertos().size());
    if (outro_fio) {
        soltar.release();
        t.join();
    } else {
        minha = ResultadoTravaPerfil();
    }
    QVERIFY2(durante.isEmpty(), qPrintable(durante.join('\n')));
    QCOMPARE(ficou, fx.bytes_destino + fx.bytes_origem);
    QCOMPARE(registros, 1);
    const QStringList depois = reparar_anexos_interrompidos();
    QCOMPARE(depois.size(), 1);
    QCOMPARE(fx.atual(), fx.bytes_destino);
    QVERIFY(registros_abertos().isEmpty());
}

// Only a dead writer's record is acted on, only on the file it names, and only on
// the bytes it says it wrote: whole pages of its own, never a byte of anyone else's.
void TstEscritaVerificada::registro_de_quem_vive_nao_e_tocado_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("fica"); // what the file holds afterwards
    QTest::addColumn<int>("linhas");
    QTest::addColumn<bool>("registro_fica");
    QTest::newRow("writer gone, its whole write at the end") << "morto"
                                                             << "antes" << 1 << false;
    QTest::newRow("writer alive in this process") << "vivo"
                                                  << "igual" << 0 << true;
    QTest::newRow("another file now has the name") << "trocado"
                                                   << "igual" << 0 << false;
    QTest::newRow("writer gone, nothing written") << "nada"
                                                  << "igual" << 0 << false;
    // Killed before its first byte, then Thunderbird filed a message: it is the user's, it stays.
    QTest::newRow("writer gone before writing, then a filed message") << "alheio_antes"
                                                                      << "igual" << 0 << false;
    // Its bytes, then Thunderbird's: exactly its own range goes, the filed message stays whole.
    QTest::newRow("writer gone, its write then a filed message") << "alheio_depois"
                                                                 << "alheia" << 1 << false;
    QTest::newRow("killed between two writes, then a filed message") << "entre_escritas"
                                                                     << "alheia" << 1 << false;
    QTest::newRow("bytes after it that are neither its own nor a message") << "estranho"
                                                                           << "igual" << 1 << false;
    // An earlier version's record says nothing of what it wrote: nothing can be proven its own.
    QTest::newRow("a record of an earlier version, the file grown") << "formato_antigo"
                                                                    << "igual" << 1 << false;
    // Records that are not the program's own, or name no mail file of a profile, are left alone.
    QTest::newRow("forged: a text document outside any profile") << "fora_do_perfil"
                                                                 << "igual" << 1 << true;
    QTest::newRow("forged: a profile's file outside its mail folders") << "fora_do_correio"
                                                                       << "igual" << 1 << true;
    QTest::newRow("forged: a mail folder's index") << "indice"
                                                   << "igual" << 1 << true;
    QTest::newRow("forged: a mail name that links to a text file outside the profile") << "link_para_fora"
                                                                                       << "igual" << 1 << true;
    QTest::newRow("the records' folder is writable by others") << "pasta_aberta"
                                                               << "igual" << 1 << true;
    QTest::newRow("the records' folder is writable by its group") << "pasta_do_grupo"
                                                                  << "igual" << 1 << true;
    QTest::newRow("the record was written under umask 000") << "registro_aberto"
                                                            << "igual" << 1 << true;
    QTest::newRow("the record is writable by its group") << "registro_do_grupo"
                                                         << "igual" << 1 << true;
    QTest::newRow("the record belongs to another user") << "registro_de_outro"
                                                        << "igual" << 1 << true;
}

void TstEscritaVerificada::registro_de_quem_vive_nao_e_tocado() {
    QFETCH(QString, caso);
    QFETCH(QString, fica);
    QFETCH(int, linhas);
    QFETCH(bool, registro_fica);
    if (caso == u"registro_de_outro" && ::geteuid() != 0)
        QSKIP("only root can give a file to another user");
    QTemporaryDir dir;
    testsupport::write_file(dir.filePath(QStringLiteral("p/prefs.js")), "");
    const QString trash = dir.filePath(QStringLiteral("p/Mail/Local Folders/Trash"));
    QString arquivo = caso == u"fora_do_perfil"    ? dir.filePath(QStringLiteral("Documents/notes.txt"))
                      : caso == u"fora_do_correio" ? dir.filePath(QStringLiteral("p/notes.txt"))
                      : caso == u"indice"          ? dir.filePath(QStringLiteral("p/Mail/Local Folders/Trash.msf"))
                      : caso == u"link_para_fora"  ? dir.filePath(QStringLiteral("p/Mail/Local Folders/Notes"))
                                                   : trash;
    const QByteArray antes = MessageBuilder(1).build();
    const QString fora = dir.filePath(QStringLiteral("outside/notes.txt"));
    if (caso == u"link_para_fora") {
        testsupport::write_file(fora, "my own notes, not mail\n");
        QDir().mkpath(QFileInfo(arquivo).absolutePath());
        QVERIFY(QFile::link(fora, arquivo));
    } else {
        testsupport::write_file(arquivo, antes);
    }
    const QByteArray ja = testsupport::read_file(arquivo);
    // The tool's own write: two messages, in two writes.
    const QByteArray m2 = MessageBuilder(2).build(), m3 = MessageBuilder(3).build();
    const QByteArray filed = MessageBuilder(50).subject("filed by Thunderbird").build();
    auto intencao = anunciar(arquivo, m2 + m3, m2.size());
    QVERIFY(intencao);
    QCOMPARE(registros_abertos().size(), 1);
    // This user's alone: created so.
    QCOMPARE(int(QFileInfo(pasta_intencoes_anexo()).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)),
             0);
    QByteArray depois = ja + m2 + m3;
    if (caso == u"trocado") {
        const QString outro = dir.filePath(QStringLiteral("other"));
        depois = antes + filed;
        testsupport::write_file(outro, depois);
        QVERIFY(QFile::remove(arquivo));
        QVERIFY(QFile::rename(outro, arquivo));
    } else if (caso == u"nada") {
        depois = ja;
    } else if (caso == u"alheio_antes") {
        depois = ja + filed;
    } else if (caso == u"alheio_depois") {
        depois = ja + m2 + m3 + filed;
    } else if (caso == u"entre_escritas") {
        depois = ja + m2 + filed;
    } else if (caso == u"estranho") {
        depois = ja + "some text appended by a script\n";
    }
    if (caso == u"link_para_fora")
        testsupport::write_file(fora, depois); // through the link, as an append through it would
    else
        testsupport::write_file(arquivo, depois);
    if (caso != u"vivo")
        intencao.reset(); // the lock goes with its holder, the record stays
    const QString registro = QDir(pasta_intencoes_anexo()).filePath(registros_abertos().value(0));
    if (caso == u"formato_antigo") {
        const platform::IdentidadeArquivo id = *platform::identidade_arquivo(arquivo);
        testsupport::write_file(registro, QStringLiteral("{\"path\":\"%1\",\"device\":\"%2\",\"inode\":\"%3\","
                                                         "\"size\":\"%4\",\"max_growth\":\"100000\"}")
                                              .arg(arquivo)
                                              .arg(id.dispositivo)
                                              .arg(id.numero)
                                              .arg(ja.size())
                                              .toUtf8());
    }
    const QFile::Permissions dono = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (caso == u"pasta_aberta")
        QVERIFY(QFile::setPermissions(pasta_intencoes_anexo(),
                                      dono | QFile::WriteOther | QFile::ReadOther | QFile::ExeOther));
    if (caso == u"pasta_do_grupo")
        QVERIFY(QFile::setPermissions(pasta_intencoes_anexo(),
                                      dono | QFile::WriteGroup | QFile::ReadGroup | QFile::ExeGroup));
    if (caso == u"registro_aberto")
        QVERIFY(::chmod(QFile::encodeName(registro).constData(), 0666) == 0);
    if (caso == u"registro_do_grupo")
        QVERIFY(::chmod(QFile::encodeName(registro).constData(), 0660) == 0);
    if (caso == u"registro_de_outro")
        QVERIFY(::chown(QFile::encodeName(registro).constData(), 65534, 65534) == 0);
    const QStringList ditas = reparar_anexos_interrompidos();
    const QByteArray agora = testsupport::read_file(arquivo);
    QCOMPARE(agora, fica == u"antes" ? ja : fica == u"alheia" ? ja + filed : depois);
    QVERIFY2(ditas.size() == linhas, qPrintable(ditas.join('\n')));
    if (linhas > 0)
        QVERIFY2(
            ditas.first().contains(registro_fica ? QStringLiteral("left alone") : QDir::toNativeSeparators(arquivo)),
            qPrintable(ditas.first()));
    if (caso == u"link_para_fora")
        QCOMPARE(testsupport::read_file(fora), depois);
    QCOMPARE(registros_abertos().size(), registro_fica ? 1 : 0);
    if (registro_fica && caso != u"vivo") { // a record left alone stays for good: the test clears it
        pasta_intencoes_anexo();            // narrowed again to the owner
        limpar_registros();
    }
    if (intencao)
        QVERIFY(intencao->remover().ok);
    QVERIFY(registros_abertos().isEmpty());
}

void TstEscritaVerificada::textos_por_causa_data() {
    QTest::addColumn<int>("causa");
    QTest::addColumn<QString>("texto");
    QTest::newRow("disk full") << int(platform::CausaFalha::sem_espaco)
                               << "The disk is full: 2.00 MB needed, 0.50 MB free";
    QTest::newRow("read-only") << int(platform::CausaFalha::somente_leitura)
                               << "No permission to write \"/m/Inbox\" (it is read-only)";
    QTest::newRow("no rights") << int(platform::CausaFalha::sem_permissao) << "No permission to write \"/m/Inbox\"";
    QTest::newRow("held by another program")
        << int(platform::CausaFalha::em_uso)
        << "\"/m/Inbox\" is in use by another program (Thunderbird is probably still open and locking the file)";
    QTest::newRow("a folder in the file's place")
        << int(platform::CausaFalha::nao_e_arquivo)
        << "\"/m/Inbox\" is not a regular file (a pipe, a device or a socket)";
    QTest::newRow("anything else") << int(platform::CausaFalha::outro) << "sharing violation";
    QTest::newRow("disk full, a few bytes short") << int(platform::CausaFalha::sem_espaco) << "";
}

void TstEscritaVerificada::textos_por_causa() {
    QFETCH(int, causa);
    QFETCH(QString, texto);
    testsupport::FalhasInjetadas inj;
    inj.espaco_livre(QStringLiteral("/m/Inbox"), 524288);
    const bool poucos = texto.isEmpty();
    const auto r = platform::ResultadoArquivo::falha_por(platform::CausaFalha(causa),
                                                         QStringLiteral("sharing violation"), poucos ? 3000 : 2097152);
    if (poucos)
        texto = QStringLiteral("The disk is full: 3000 bytes needed, 0.50 MB free");
    QCOMPARE(texto_falha_escrita(r, QStringLiteral("/m/Inbox")), texto);
}

void TstEscritaVerificada::causas_do_sistema_data() {
    QTest::addColumn<int>("erro");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<int>("causa");
    QTest::newRow("ENOSPC") << ENOSPC << false << int(platform::CausaFalha::sem_espaco);
    QTest::newRow("EDQUOT") << EDQUOT << false << int(platform::CausaFalha::sem_espaco);
    QTest::newRow("EACCES") << EACCES << false << int(platform::CausaFalha::sem_permissao);
    QTest::newRow("EROFS") << EROFS << false << int(platform::CausaFalha::somente_leitura);
    QTest::newRow("EBUSY") << EBUSY << false << int(platform::CausaFalha::em_uso);
    QTest::newRow("EIO") << EIO << false << int(platform::CausaFalha::outro);
    QTest::newRow("ERROR_DISK_FULL") << 112 << true << int(platform::CausaFalha::sem_espaco);
    QTest::newRow("ERROR_HANDLE_DISK_FULL") << 39 << true << int(platform::CausaFalha::sem_espaco);
    QTest::newRow("ERROR_ACCESS_DENIED") << 5 << true << int(platform::CausaFalha::sem_permissao);
    QTest::newRow("ERROR_WRITE_PROTECT") << 19 << true << int(platform::CausaFalha::somente_leitura);
    QTest::newRow("ERROR_SHARING_VIOLATION") << 32 << true << int(platform::CausaFalha::em_uso);
    QTest::newRow("ERROR_LOCK_VIOLATION") << 33 << true << int(platform::CausaFalha::em_uso);
}

void TstEscritaVerificada::causas_do_sistema() {
    QFETCH(int, erro);
    QFETCH(bool, windows);
    QFETCH(int, causa);
    QCOMPARE(int(windows ? platform::causa_de_erro_windows(unsigned(erro)) : platform::causa_de_errno(erro)), causa);
}

// What stands in the way of a write is named as it is: a file or folder without write
// bits is read-only, whoever runs the program; a folder where the file should be is a
// folder; only a file another program holds gets the Thunderbird sentence.
void TstEscritaVerificada::somente_leitura_visto_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<int>("causa");
    QTest::addColumn<QString>("texto");
    QTest::newRow("read-only file") << "arquivo" << int(platform::CausaFalha::somente_leitura) << "(it is read-only)";
    QTest::newRow("read-only folder") << "pasta" << int(platform::CausaFalha::somente_leitura) << "(it is read-only)";
    QTest::newRow("a folder in the file's place")
        << "pasta_no_lugar" << int(platform::CausaFalha::nao_e_arquivo) << "is a folder, not a mail file";
    QTest::newRow("held by another program")
        << "em_uso" << int(platform::CausaFalha::em_uso) << "in use by another program (Thunderbird is probably";
}

void TstEscritaVerificada::somente_leitura_visto() {
    QFETCH(QString, caso);
    QFETCH(int, causa);
    QFETCH(QString, texto);
    QTemporaryDir dir;
    const QString sub = dir.filePath(QStringLiteral("Local Folders"));
    const QString arquivo = sub + QStringLiteral("/Inbox");
    testsupport::write_file(arquivo, MessageBuilder(1).build());
    QVERIFY(platform::impedimento_de_escrita(arquivo).ok);
    QVERIFY(platform::impedimento_local_de_escrita(arquivo).ok);
    const bool pasta = caso == u"pasta";
    const QString alvo = pasta ? sub : arquivo;
    testsupport::FalhasInjetadas inj;
    if (caso == u"pasta_no_lugar") {
        QVERIFY(QFile::remove(arquivo));
        QVERIFY(QDir().mkpath(arquivo));
    } else if (caso == u"em_uso") {
        inj.em_uso(QStringLiteral("/Inbox"));
    } else {
        QVERIFY(::chmod(QFile::encodeName(alvo).constData(), pasta ? 0555 : 0444) == 0);
    }
    const platform::ResultadoArquivo r = platform::impedimento_de_escrita(arquivo);
    const platform::ResultadoArquivo local = platform::impedimento_local_de_escrita(arquivo);
    ::chmod(QFile::encodeName(alvo).constData(), pasta ? 0755 : 0644);
    QVERIFY(!r.ok);
    QCOMPARE(int(r.causa), causa);
    QVERIFY(!local.ok);
    QCOMPARE(int(local.causa), causa);
    const QString dito = texto_falha_escrita(r, arquivo);
    QVERIFY2(dito.contains(texto), qPrintable(dito));
    QCOMPARE(dito.contains(QStringLiteral("Thunderbird")), caso == u"em_uso");
}

// The writer proves its append and removes its record right after the repair first
// read that record: the repair acts only on what the record says once it holds its
// lock (nothing), never on what it read before.
void TstEscritaVerificada::registro_removido_enquanto_o_reparo_espera_data() {
    QTest::addColumn<bool>("so_deste_arquivo");
    QTest::newRow("at start-up") << false;
    QTest::newRow("before the next append to the file") << true;
}

void TstEscritaVerificada::registro_removido_enquanto_o_reparo_espera() {
    QFETCH(bool, so_deste_arquivo);
    Fixture fx;
    const QString arquivo = fx.destino;
    const QByteArray antes = fx.bytes_destino;
    const platform::IdentidadeArquivo id = *platform::identidade_arquivo(arquivo);
    auto intencao = std::make_unique<IntencaoAnexo>();
    QVERIFY(intencao->registrar(arquivo, id, antes.size()).ok);
    const QByteArray depois = fx.esperado_depois(); // the writer's append, proven
    testsupport::write_file(arquivo, depois);
    int chamadas = 0;
    set_antes_de_travar_registro_para_testes([&](const QString &) {
        ++chamadas;
        if (intencao) {
            (void)intencao->remover();
            intencao.reset();
        }
    });
    const QStringList linhas = so_deste_arquivo ? reparar_anexos_interrompidos(id) : reparar_anexos_interrompidos();
    set_antes_de_travar_registro_para_testes({});
    QCOMPARE(chamadas, 1);
    QCOMPARE(testsupport::read_file(arquivo), depois);
    QVERIFY2(linhas.isEmpty(), qPrintable(linhas.join('\n')));
    QVERIFY(registros_abertos().isEmpty());
}

// The cut-back of unproven bytes fails (at the next start, or in the append that
// failed): the record stays, so the cut is tried again and works once it can.
void TstEscritaVerificada::corte_que_falha_fica_para_a_proxima_data() {
    QTest::addColumn<bool>("no_inicio"); // else the failed append's own cut-back
    QTest::newRow("the start-up repair cannot cut") << true;
    QTest::newRow("the failed append cannot cut") << false;
}

void TstEscritaVerificada::corte_que_falha_fica_para_a_proxima() {
    QFETCH(bool, no_inicio);
    Fixture fx;
    const QString nome = QFileInfo(fx.destino).fileName();
    platform::InjecaoFalhas inj;
    inj.falhar_truncagem = [nome](const QString &c) { return QFileInfo(c).fileName() == nome; };
    if (no_inicio) {
        auto intencao = anunciar(fx.destino, fx.bytes_origem);
        QVERIFY(intencao);
        testsupport::write_file(fx.destino, fx.bytes_destino + fx.bytes_origem);
        intencao.reset(); // its writer died before proving its append
        platform::set_injecao_falhas_para_testes(inj);
        const QStringList linhas = reparar_anexos_interrompidos();
        QCOMPARE(linhas.size(), 1);
        QVERIFY2(linhas[0].contains(QStringLiteral("could NOT be cut off")) &&
                     linhas[0].contains(QStringLiteral("it will be tried again")),
                 qPrintable(linhas[0]));
    } else {
        inj.falhar_sync = [nome](const QString &c) { return QFileInfo(c).fileName() == nome; };
        platform::set_injecao_falhas_para_testes(inj);
        const ResultadoSimples r = fx.anexar();
        QVERIFY(!r.ok);
        QVERIFY2(r.erro.contains(QStringLiteral("could NOT be removed")), qPrintable(r.erro));
    }
    QVERIFY(fx.atual() != fx.bytes_destino);
    QCOMPARE(registros_abertos().size(), 1);

    platform::set_injecao_falhas_para_testes(std::nullopt);
    const QStringList linhas = reparar_anexos_interrompidos();
    QCOMPARE(linhas.size(), 1);
    QVERIFY2(linhas[0].contains(QStringLiteral("was cut back")), qPrintable(linhas[0]));
    QCOMPARE(fx.atual(), fx.bytes_destino);
    QVERIFY(registros_abertos().isEmpty());
}

// The append is proven but its record cannot be removed: a record left behind would
// have the next start cut it, so the append is given up at once and reported failed;
// the destination ends with its old bytes only, and the next append writes it once.
void TstEscritaVerificada::registro_que_nao_sai_desfaz_o_anexo() {
    Fixture fx;
    int forcadas = 0;
    platform::InjecaoFalhas inj;
    // The records' folder is forced to disk once when the record is made, once when it goes.
    inj.falhar_sync_pasta = [&](const QString &pasta) {
        return QDir(pasta) == QDir(pasta_intencoes_anexo()) && ++forcadas >= 2;
    };
    platform::set_injecao_falhas_para_testes(inj);
    const ResultadoSimples r = fx.anexar();
    platform::set_injecao_falhas_para_testes(std::nullopt);
    QCOMPARE(forcadas, 2);
    QVERIFY(!r.ok);
    QCOMPARE(fx.atual(), fx.bytes_destino);
    reparar_anexos_interrompidos();
    QCOMPARE(fx.atual(), fx.bytes_destino);
    QVERIFY(fx.anexar().ok);
    QCOMPARE(fx.atual(), fx.esperado_depois());
    QVERIFY(registros_abertos().isEmpty());
}

// A cancel keeps what was forced to disk (whole messages, by contract) and takes its
// record away with it, so the next start does not cut them off.
void TstEscritaVerificada::cancelamento_mantem_o_que_escreveu_data() {
    QTest::addColumn<int>("na_chamada"); // of the pump
    QTest::newRow("after the batch") << 1;
    QTest::newRow("during the read-back") << 2;
}

void TstEscritaVerificada::cancelamento_mantem_o_que_escreveu() {
    QFETCH(int, na_chamada);
    Fixture fx;
    int chamadas = 0;
    bool cancelou = false;
    try {
        anexar_faixas_mbox(
            fx.origem, fx.idx.faixas, fx.destino, {}, {},
            [&] {
                if (++chamadas == na_chamada)
                    throw LimpezaCancelada{};
            },
            nullptr, MarcaAnexada::Manter);
    } catch (const LimpezaCancelada &) {
        cancelou = true;
    }
    QVERIFY(cancelou);
    QCOMPARE(fx.atual(), fx.esperado_depois());
    QVERIFY(registros_abertos().isEmpty());
    const QStringList linhas = reparar_anexos_interrompidos();
    QVERIFY2(linhas.isEmpty(), qPrintable(linhas.join('\n')));
    QCOMPARE(fx.atual(), fx.esperado_depois());
}

QTEST_GUILESS_MAIN(TstEscritaVerificada)
#include "tst_escrita_verificada.moc"
