// Names as the file system holds them: any bytes go to text and back unchanged,
// only the bytes that are not UTF-8 are shown as U+FFFD, and a listed name opens,
// stats and copies the very file. Every platform call a write makes (open in each
// mode, rename, replace, remove, cut, rights, the in-use and read-only probes)
// reaches the named file and leaves its U+FFFD twin as it was.
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

// The tests make and inspect entries with POSIX calls on raw bytes and give the platform functions
// the text form. Qt's own name conversion thus has no say in whether a check passes.
class TstNomesNativos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ida_e_volta_data();
    void ida_e_volta();
    void pipe_nao_bloqueia_data();
    void pipe_nao_bloqueia();
    void chamadas_de_escrita_data();
    void chamadas_de_escrita();
};

void TstNomesNativos::ida_e_volta_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("exibido");
    QTest::newRow("ASCII") << QByteArray("Inbox") << QStringLiteral("Inbox");
    QTest::newRow("UTF-8") << QByteArray("Entw\xc3\xbcrfe") << QStringLiteral("Entwürfe");
    // The byte 0xFC is ü in Latin-1 but cannot stand in UTF-8, so one U+FFFD is shown for it,
    // while the name must still turn back into 0xFC.
    QTest::newRow("Latin-1") << QByteArray("Entw\xfcrfe") << QStringLiteral("Entw\uFFFDrfe");
    QTest::newRow("four-byte UTF-8") << QByteArray("a\xf0\x9f\x93\xa7") << QStringLiteral("a📧");
    // A hex escape in C++ swallows all hex digits after it, so the letter that follows must lie
    // outside a to f; "y" and "z" do.
    QTest::newRow("lone continuation byte") << QByteArray("x\x80y") << QStringLiteral("x\uFFFDy");
    // An overlong form is refused byte by byte: C0 AF would spell "/" in two bytes, and each of
    // the two gets its own U+FFFD. The next two rows do the same with three and four bytes.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << QStringLiteral("a\uFFFD\uFFFD");
    QTest::newRow("overlong three-byte slash") << QByteArray("a\xe0\x80\xaf") << QStringLiteral("a\uFFFD\uFFFD\uFFFD");
    QTest::newRow("overlong four-byte slash")
        << QByteArray("a\xf0\x80\x80\xaf") << QStringLiteral("a\uFFFD\uFFFD\uFFFD\uFFFD");
    // F4 90 80 80 would decode to 0x110000, one past the last code point, so all four bytes are
    // shown as bad.
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80z") << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFDz");
    // ED A0 80 would decode to 0xD800, a surrogate, which UTF-8 does not allow.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80z") << QStringLiteral("\uFFFD\uFFFD\uFFFDz");
    // E2 82 begins the three-byte euro sign, but the name ends before the third byte, so both are
    // shown as bad.
    QTest::newRow("truncated sequence at the end") << QByteArray("euro\xe2\x82") << QStringLiteral("euro\uFFFD\uFFFD");
    // Going up from 0x80 to 0xFF, no lead byte is ever followed by a continuation byte, so nothing
    // decodes and all 128 bytes become U+FFFD. The counter is an int because a char could not hold
    // the end value.
    QTest::newRow("every high byte") << [] {
        QByteArray b;
        for (int c = 0x80; c <= 0xff; ++c)
            b += char(c);
        return b;
    }() << QString(0x80, QChar::ReplacementCharacter);
}

void TstNomesNativos::ida_e_volta() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, exibido);
    const QString nome = nome_de_bytes(bytes);
    QCOMPARE(bytes_de_nome(nome), bytes);
    QCOMPARE(nome_para_exibir(nome), exibido);
    // The displayed text can serve as the measure because no row holds a real, properly encoded
    // U+FFFD.
    QCOMPARE(tem_bytes_nao_utf8(nome), exibido.contains(QChar::ReplacementCharacter));

    // On disk: listed, measured, opened and copied under the same bytes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // QTemporaryDir removes by Qt's spelling of each name, which leaves these behind.
    const auto limpar = qScopeGuard([&] { remover_arvore(dir.path(), nullptr); });
    const QByteArray pasta = QFile::encodeName(dir.path());
    // O_EXCL makes the open fail if the name is already taken, so the file measured below is
    // surely the one made here.
    const int fd = ::open((pasta + '/' + bytes).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "From x\n", 7), ssize_t(7));
    ::close(fd);
    const ListagemPasta l = listar_pasta(dir.path());
    QVERIFY(l.ok);
    QCOMPARE(l.arquivos.size(), 1);
    // From here on the path uses the name as listed, not "nome", so a listing that spelled it
    // differently would fail the steps below.
    const QString caminho = dir.path() + QLatin1Char('/') + l.arquivos.front();
    QCOMPARE(estado_arquivo(caminho).tamanho, 7);
    QFile f;
    QVERIFY(abrir_para_leitura(f, caminho));
    QCOMPARE(f.readAll(), QByteArray("From x\n"));
    f.close();
    // This opener gets the path only through the QFile's own name, so the special spelling must
    // survive being stored there.
    QFile g(caminho);
    QString erro;
    QVERIFY2(abrir_arquivo_regular(g, QIODevice::Unbuffered, &erro), qPrintable(erro));
    QCOMPARE(g.readAll(), QByteArray("From x\n"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("copy")));
    const ResultadoCopiaArquivo c =
        copiar_arquivo_nativo(caminho, dir.path() + QStringLiteral("/copy/") + l.arquivos.front());
    QVERIFY2(c.ok, qPrintable(c.erro));
    // Looks for the copy by its raw bytes; a copy made under the U+FFFD spelling would not be
    // found.
    QVERIFY(::access((pasta + "/copy/" + bytes).constData(), F_OK) == 0);
}

void TstNomesNativos::pipe_nao_bloqueia_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("pipe at a plain name") << QByteArray("Inbox");
    QTest::newRow("pipe at a Latin-1 name") << QByteArray("Entw\xfcrfe");
    QTest::newRow("pipe at an overlong-form name") << QByteArray("a\xe0\x80\xaf");
}

// A pipe named like a mail file is listed apart and refused at once by every reader,
// whatever its name: opening it for reading would wait for a writer that never comes,
// and the search or backup would hang there.
void TstNomesNativos::pipe_nao_bloqueia() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // QTemporaryDir removes by Qt's spelling of each name, which leaves these behind.
    const auto limpar = qScopeGuard([&] { remover_arvore(dir.path(), nullptr); });
    const QByteArray fifo = QFile::encodeName(dir.path()) + '/' + bytes;
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const ListagemPasta l = listar_pasta(dir.path());
    QVERIFY(l.ok);
    QVERIFY(l.arquivos.isEmpty());
    QCOMPARE(l.especiais.size(), 1);
    const QString caminho = dir.path() + QLatin1Char('/') + l.especiais.front();
    // The listed name of a pipe must also lead back to the exact bytes, or the readers below would
    // be tried on a name that does not exist.
    QCOMPARE(bytes_de_nome(caminho), fifo);

    std::atomic<bool> pronto{false};
    // All three start as true, the wrong answer, so a reader that did not set its result cannot
    // pass for one that refused.
    bool leitura = true, regular = true, copia = true;
    QString erro_leitura, erro_regular;
    // A thread of its own is needed because a blocked open() would stop the test itself. The
    // captured locals outlive it, since join() comes before the function can return.
    std::thread leitor([&] {
        QFile f;
        leitura = abrir_para_leitura(f, caminho, &erro_leitura);
        QFile g(caminho);
        regular = abrir_arquivo_regular(g, QIODevice::Unbuffered, &erro_regular);
        copia = copiar_arquivo_nativo(caminho, dir.path() + QStringLiteral("/copy")).ok;
        pronto = true;
    });
    // Up to 500 waits of 10 ms, so the three readers have about five seconds in all.
    for (int i = 0; i < 500 && !pronto; ++i)
        QThread::msleep(10);
    // Noted before the rescue below, which lets the readers finish and would hide that they had
    // waited.
    const bool esperou = !pronto;
    if (esperou) {
        // A reader waits in open(): a writer lets it through, so the test can end.
        for (int i = 0; i < 100 && !pronto; ++i) {
            // O_NONBLOCK makes this open fail at once when no reader is waiting, so the rescue
            // cannot block too. It is repeated because each of the three readers may get stuck in
            // turn.
            const int w = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (w >= 0)
                ::close(w);
            QThread::msleep(20);
        }
    }
    // The join must come before the checks: a failed QVERIFY returns, and destroying a thread that
    // is still joinable ends the program.
    leitor.join();
    QVERIFY2(!esperou, "a reader waited on the pipe");
    QVERIFY(!leitura);
    QCOMPARE(erro_leitura, TEXTO_NAO_REGULAR);
    QVERIFY(!regular);
    QCOMPARE(erro_regular, TEXTO_NAO_REGULAR);
    QVERIFY(!copia);
}

namespace {

// True only if all bytes were written and the close succeeded.
bool gravar(const QByteArray &caminho, const QByteArray &bytes) {
    const int fd = ::open(caminho.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close() stands first so that the descriptor is released even when the write fell short.
    return ::close(fd) == 0 && ok;
}

// No value means the file could not be opened, while an empty array means it is there with nothing
// in it. The tests rely on that difference to tell "gone" from "empty".
std::optional<QByteArray> ler(const QByteArray &caminho) {
    const int fd = ::open(caminho.constData(), O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    QByteArray r;
    char buf[4096];
    // Stops at 0, the end of the file, and also at -1, so a read error yields the bytes gathered
    // so far.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        r.append(buf, n);
    ::close(fd);
    return r;
}

} // namespace

void TstNomesNativos::chamadas_de_escrita_data() {
    QTest::addColumn<QString>("chamada");
    QTest::addColumn<QByteArray>("nome");
    QTest::addColumn<bool>("com_gemeo");
    const QList<std::tuple<const char *, QByteArray, bool>> nomes = {
        {"Latin-1", "Caf\xe9", true}, {"not UTF-8", "bad\xff\xfe", true}, {"Latin-1, no twin", "Entw\xfcrfe", false}};
    // These words must match the comparisons in chamadas_de_escrita; a word that matches no branch
    // there would run only the closing twin checks. The 16 calls with three names each give 48
    // rows.
    for (const char *c : {"create", "truncate", "append", "read and write", "new only", "remove", "replace",
                          "rename without replacing", "cut", "rights", "folder", "resolved path", "read-only",
                          "profile locked", "held by another process", "folder forced to disk"})
        for (const auto &[rotulo, nome, com_gemeo] : nomes)
            QTest::newRow((QByteArray(c) + ", " + rotulo).constData()) << QString::fromLatin1(c) << nome << com_gemeo;
}

// Each call on the named file: the file changes as asked, and its twin (the name with U+FFFD
// where a byte is not UTF-8, which is what Qt's own conversion would reach) keeps every byte.
// Without the twin, a call that asks by Qt's spelling finds nothing at all.
void TstNomesNativos::chamadas_de_escrita() {
    QFETCH(QString, chamada);
    QFETCH(QByteArray, nome);
    QFETCH(bool, com_gemeo);
    QTemporaryDir dir;
    const QByteArray raiz = QFile::encodeName(dir.path());
    // The odd name is used for the folder as well as the file, so a call must keep the bytes in
    // both parts of the path.
    const QByteArray perfil = raiz + "/P" + nome;
    QCOMPARE(::mkdir(perfil.constData(), 0755), 0);
    const QByteArray b = perfil + '/' + nome;
    // For "Caf\xe9" this is "Caf" followed by EF BF BD, the UTF-8 form of U+FFFD: a valid name,
    // and a different file on disk.
    const QByteArray gemeo_nome = nome_para_exibir(nome_de_bytes(nome)).toUtf8();
    const QByteArray perfil_gemeo = raiz + "/P" + gemeo_nome;
    // The twin, in the twin folder: the file a lossy path would name.
    const QByteArray gemeo = perfil_gemeo + '/' + gemeo_nome;
    if (com_gemeo) {
        QCOMPARE(::mkdir(perfil_gemeo.constData(), 0755), 0);
        QVERIFY(gravar(gemeo, "twin\n"));
    }
    QVERIFY(gravar(b, "From a\n"));
    // The calls under test get "c"; "b" holds the same path in bytes and is kept for checking the
    // result.
    const QString c = nome_de_bytes(b);
    const QString pasta = nome_de_bytes(perfil);

    if (chamada == u"create" || chamada == u"truncate" || chamada == u"append" || chamada == u"read and write") {
        // Only "create" starts without the file; the other three modes find "From a\n" in it.
        if (chamada == u"create")
            QCOMPARE(::unlink(b.constData()), 0);
        ArquivoNativo f(c);
        // WriteOnly alone empties an existing file, Append writes at its end, and ReadWrite with
        // ExistingOnly keeps the content and starts at byte 0.
        const QIODevice::OpenMode modo = chamada == u"append"           ? QIODevice::Append
                                         : chamada == u"read and write" ? QIODevice::ReadWrite | QIODevice::ExistingOnly
                                                                        : QIODevice::WriteOnly;
        QVERIFY2(f.open(modo), qPrintable(f.errorString()));
        QCOMPARE(f.fileName(), c);
        QVERIFY(escrever_tudo(f, "new\n", 4));
        f.close();
        // In the read and write case the four bytes "new\n" cover "From", and the remaining " a\n"
        // stays behind them.
        QCOMPARE(ler(b), std::optional<QByteArray>(chamada == u"append"           ? "From a\nnew\n"
                                                   : chamada == u"read and write" ? "new\n a\n"
                                                                                  : "new\n"));
    } else if (chamada == u"new only") {
        ArquivoNativo f(c);
        QVERIFY(!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)); // never opens what is there
        QCOMPARE(ler(b), std::optional<QByteArray>("From a\n"));
        QCOMPARE(::unlink(b.constData()), 0);
        // The same object is opened again after its refusal, so a failed open must leave it fit
        // for use.
        QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::NewOnly), qPrintable(f.errorString()));
        f.close();
        QCOMPARE(ler(b), std::optional<QByteArray>(QByteArray()));
    } else if (chamada == u"remove") {
        QVERIFY(remover_arquivo(c));
        QVERIFY(!ler(b));
    } else if (chamada == u"replace" || chamada == u"rename without replacing") {
        // The new file lies in the target's folder, since a rename works only within one file
        // system, and its own name carries the odd bytes too.
        const QByteArray novo = perfil + "/." + nome + ".new";
        QVERIFY(gravar(novo, "rewritten\n"));
        if (chamada == u"replace") {
            QVERIFY(substituir_atomicamente(nome_de_bytes(novo), c));
        } else {
            // First the name is taken: the call must refuse and say so through ja_existe, which
            // sets this apart from other failures. Once the target is unlinked, the same call must
            // succeed.
            bool ja_existe = false;
            QVERIFY(!renomear_sem_substituir(nome_de_bytes(novo), c, &ja_existe));
            QVERIFY(ja_existe);
            QCOMPARE(::unlink(b.constData()), 0);
            QVERIFY(renomear_sem_substituir(nome_de_bytes(novo), c));
        }
        QCOMPARE(ler(b), std::optional<QByteArray>("rewritten\n"));
        // The source name is gone, so the file was moved and not copied.
        QVERIFY(!ler(novo));
    } else if (chamada == u"cut") {
        QVERIFY(truncar_arquivo(c, 4));
        QCOMPARE(ler(b), std::optional<QByteArray>("From"));
    } else if (chamada == u"rights") {
        QCOMPARE(::chmod(b.constData(), 0640), 0);
        const QFileDevice::Permissions p = permissoes_arquivo(c);
        // Mode 0640 reads as owner read and write plus group read. The User flags describe the
        // current user, who owns this file, and so mirror the Owner ones.
        QCOMPARE(p, QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::WriteOwner | QFileDevice::WriteUser |
                        QFileDevice::ReadGroup);
        ArquivoNativo f(c);
        QVERIFY(f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly));
        // Rights are set through the open file here, not by its name, and must still land on the
        // named one.
        QVERIFY(definir_permissoes_aberto(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        f.close();
        struct stat st;
        QCOMPARE(::stat(b.constData(), &st), 0);
        // The mask drops the file type bits from st_mode, leaving only the rights to compare with
        // 0600.
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
    } else if (chamada == u"folder") {
        QVERIFY(eh_pasta(pasta));
        QVERIFY(!eh_pasta(c));
        QCOMPARE(tipo_entrada(c), TipoEntrada::Arquivo);
        // Neither of the two folder levels exists yet, so criar_pasta has to make the parent as
        // well.
        const QString sub = pasta + u'/' + nome_de_bytes(nome + ".sbd") + QStringLiteral("/2024.sbd");
        QVERIFY(criar_pasta(sub).ok);
        QVERIFY(eh_pasta(sub));
        QVERIFY(::access((perfil + '/' + nome + ".sbd/2024.sbd").constData(), F_OK) == 0);
    } else if (chamada == u"resolved path") {
        const QByteArray link = raiz + "/link " + nome;
        // The link's name and its target both hold the odd bytes, so reading the link and
        // following it are each put to the test.
        QCOMPARE(::symlink(b.constData(), link.constData()), 0);
        QCOMPARE(tipo_entrada(nome_de_bytes(link)), TipoEntrada::Link);
        QCOMPARE(caminho_canonico(nome_de_bytes(link)), nome_de_bytes(b));
        // Not all file systems record a creation time, so no value is accepted; a value must lie
        // within 600000 ms, ten minutes, of now.
        const std::optional<qint64> criado = criacao_arquivo_ms(c);
        if (criado) // where the file system keeps it
            QVERIFY(qAbs(*criado - QDateTime::currentMSecsSinceEpoch()) < 600000);
    } else if (chamada == u"read-only") {
        QCOMPARE(::chmod(b.constData(), 0444), 0);
        const ResultadoArquivo r = impedimento_de_escrita(c);
        // The result is false when something stands in the way; causa then tells which obstacle it
        // is.
        QVERIFY(!r);
        QCOMPARE(r.causa, CausaFalha::somente_leitura);
        QCOMPARE(bytes_de_nome(r.erro), b); // what stands in the way, by its bytes
    } else if (chamada == u"profile locked") {
        // Thunderbird's "lock" link naming this very process: the profile is in use.
        QVERIFY(gravar(perfil + "/prefs.js", ""));
        const QByteArray alvo = "127.0.0.1:+" + QByteArray::number(::getpid());
        QCOMPARE(::symlink(alvo.constData(), (perfil + "/lock").constData()), 0);
        QVERIFY(arquivo_em_uso_teste_local(c));
        // The write check must refuse as well, though the file's own rights allow writing.
        QVERIFY(!impedimento_de_escrita(c));
        // A mail file deeper down: the profile is found by climbing folders of such names.
        QCOMPARE(::mkdir((perfil + "/Mail").constData(), 0755), 0);
        QVERIFY(gravar(perfil + "/Mail/" + nome, "From b\n"));
        QVERIFY(arquivo_em_uso_teste_local(nome_de_bytes(perfil + "/Mail/" + nome)));
    } else if (chamada == u"held by another process") {
        // The child reports through this pipe once it has tried to open the file, so the parent
        // does not probe too early.
        int canal[2];
        QCOMPARE(::pipe(canal), 0);
        const pid_t filho = ::fork();
        if (filho == 0) {
            // The child makes system calls only and leaves by _exit, so it runs none of the
            // parent's destructors and reports no test results.
            const int fd = ::open(b.constData(), O_RDONLY);
            const char k = fd >= 0 ? '1' : '0';
            (void)::write(canal[1], &k, 1);
            ::pause();
            _exit(0);
        }
        char k = 0;
        QCOMPARE(::read(canal[0], &k, 1), ssize_t(1));
        const QStringList usados = arquivos_usados_por_outros_processos({c});
        ::kill(filho, SIGKILL);
        ::waitpid(filho, nullptr, 0);
        ::close(canal[0]);
        ::close(canal[1]);
        // Looked at after the child is killed and reaped, because a failed check returns and would
        // leave it paused. A '0' means the child could not open the file, which would make the
        // next answer meaningless.
        QCOMPARE(k, '1');
        QCOMPARE(usados, QStringList{c});
    } else if (chamada == u"folder forced to disk") {
        const QByteArray sub = perfil + '/' + nome + ".sbd";
        QCOMPARE(::mkdir(sub.constData(), 0755), 0);
        QVERIFY(forcar_pasta_para_disco(nome_de_bytes(sub)));
    }
    // With a twin, its content must be untouched; without one, nothing may have appeared at that
    // name.
    QCOMPARE(ler(gemeo), com_gemeo ? std::optional<QByteArray>("twin\n") : std::nullopt);
    // Catches a folder call that went by the lossy name, which the content check above would not
    // notice.
    QVERIFY2(::access((raiz + "/P" + gemeo_nome + '/' + gemeo_nome + ".sbd").constData(), F_OK) != 0,
             "made under the twin");
    // Comes last because it deletes what the checks read, and it removes the odd names by their
    // bytes.
    QVERIFY(remover_arvore(nome_de_bytes(raiz), nullptr));
}

QTEST_GUILESS_MAIN(TstNomesNativos)
#include "tst_nomes_nativos.moc"
