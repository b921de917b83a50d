// Names as the file system holds them: any bytes go to text and back unchanged,
// only the bytes that are not UTF-8 are shown as U+FFFD, and a listed name opens,
// stats and copies the very file.
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

class TstNomesNativos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ida_e_volta_data();
    void ida_e_volta();
    void pipe_nao_bloqueia_data();
    void pipe_nao_bloqueia();
};

void TstNomesNativos::ida_e_volta_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("exibido");
    QTest::newRow("ASCII") << QByteArray("Inbox") << QStringLiteral("Inbox");
    QTest::newRow("UTF-8") << QByteArray("Entw\xc3\xbcrfe") << QStringLiteral("Entwürfe");
    QTest::newRow("Latin-1") << QByteArray("Entw\xfcrfe") << QStringLiteral("Entw\uFFFDrfe");
    QTest::newRow("four-byte UTF-8") << QByteArray("a\xf0\x9f\x93\xa7") << QStringLiteral("a📧");
    QTest::newRow("lone continuation byte") << QByteArray("x\x80y") << QStringLiteral("x\uFFFDy");
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << QStringLiteral("a\uFFFD\uFFFD");
    QTest::newRow("overlong three-byte slash") << QByteArray("a\xe0\x80\xaf") << QStringLiteral("a\uFFFD\uFFFD\uFFFD");
    QTest::newRow("overlong four-byte slash")
        << QByteArray("a\xf0\x80\x80\xaf") << QStringLiteral("a\uFFFD\uFFFD\uFFFD\uFFFD");
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80z") << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFDz");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80z") << QStringLiteral("\uFFFD\uFFFD\uFFFDz");
    QTest::newRow("truncated sequence at the end") << QByteArray("euro\xe2\x82") << QStringLiteral("euro\uFFFD\uFFFD");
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
    QCOMPARE(tem_bytes_nao_utf8(nome), exibido.contains(QChar::ReplacementCharacter));

    // On disk: listed, measured, opened and copied under the same bytes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray pasta = QFile::encodeName(dir.path());
    const int fd = ::open((pasta + '/' + bytes).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "From x\n", 7), ssize_t(7));
    ::close(fd);
    const ListagemPasta l = listar_pasta(dir.path());
    QVERIFY(l.ok);
    QCOMPARE(l.arquivos.size(), 1);
    const QString caminho = dir.path() + QLatin1Char('/') + l.arquivos.front();
    QCOMPARE(estado_arquivo(caminho).tamanho, 7);
    QFile f;
    QVERIFY(abrir_para_leitura(f, caminho));
    QCOMPARE(f.readAll(), QByteArray("From x\n"));
    f.close();
    QFile g(caminho);
    QString erro;
    QVERIFY2(abrir_arquivo_regular(g, QIODevice::Unbuffered, &erro), qPrintable(erro));
    QCOMPARE(g.readAll(), QByteArray("From x\n"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("copy")));
    const ResultadoCopiaArquivo c =
        copiar_arquivo_nativo(caminho, dir.path() + QStringLiteral("/copy/") + l.arquivos.front());
    QVERIFY2(c.ok, qPrintable(c.erro));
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
    const QByteArray fifo = QFile::encodeName(dir.path()) + '/' + bytes;
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const ListagemPasta l = listar_pasta(dir.path());
    QVERIFY(l.ok);
    QVERIFY(l.arquivos.isEmpty());
    QCOMPARE(l.especiais.size(), 1);
    const QString caminho = dir.path() + QLatin1Char('/') + l.especiais.front();
    QCOMPARE(bytes_de_nome(caminho), fifo);

    std::atomic<bool> pronto{false};
    bool leitura = true, regular = true, copia = true;
    QString erro_leitura, erro_regular;
    std::thread leitor([&] {
        QFile f;
        leitura = abrir_para_leitura(f, caminho, &erro_leitura);
        QFile g(caminho);
        regular = abrir_arquivo_regular(g, QIODevice::Unbuffered, &erro_regular);
        copia = copiar_arquivo_nativo(caminho, dir.path() + QStringLiteral("/copy")).ok;
        pronto = true;
    });
    for (int i = 0; i < 500 && !pronto; ++i)
        QThread::msleep(10);
    const bool esperou = !pronto;
    if (esperou) {
        // A reader waits in open(): a writer lets it through, so the test can end.
        for (int i = 0; i < 100 && !pronto; ++i) {
            const int w = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (w >= 0)
                ::close(w);
            QThread::msleep(20);
        }
    }
    leitor.join();
    QVERIFY2(!esperou, "a reader waited on the pipe");
    QVERIFY(!leitura);
    QCOMPARE(erro_leitura, TEXTO_NAO_REGULAR);
    QVERIFY(!regular);
    QCOMPARE(erro_regular, TEXTO_NAO_REGULAR);
    QVERIFY(!copia);
}

QTEST_GUILESS_MAIN(TstNomesNativos)
#include "tst_nomes_nativos.moc"
