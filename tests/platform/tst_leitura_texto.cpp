// The settings-file reader: only regular files, never past the cap, an error that
// names the file. A pipe or a device at the name must not block or run on.
#include "platform/leitura_texto.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

// One test body serves all the rows: the word in "tipo" decides what is made at settings.ini, and
// the reader is then asked for that same name.
class TstLeituraTexto : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // A read that blocks on a pipe ends the program instead of hanging the run.
        ::alarm(60);
    }
    void tipos_de_entrada_data();
    void tipos_de_entrada();
};

void TstLeituraTexto::tipos_de_entrada_data() {
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<qint64>("limite");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("ausente");
    QTest::addColumn<QString>("motivo"); // part of the error
    QTest::newRow("regular file") << "regular" << qint64(100) << true << false << "";
    QTest::newRow("link to a regular file") << "link-regular" << qint64(100) << true << false << "";
    QTest::newRow("empty file") << "empty" << qint64(100) << true << false << "";
    // The content is 11 bytes: nine for "[General]" and two line ends. A cap of 11 therefore
    // accepts it and the next row's cap of 10 refuses it, which pins the limit as inclusive.
    QTest::newRow("exactly at the cap") << "regular" << qint64(11) << true << false << "";
    QTest::newRow("one byte over the cap") << "regular" << qint64(10) << false << false << "larger than 10 bytes";
    // A missing file is a success with "ausente" set, not an error, so a caller must look at both
    // flags to tell it from an empty file.
    QTest::newRow("missing") << "missing" << qint64(100) << true << true << "";
    QTest::newRow("pipe") << "fifo" << qint64(100) << false << false << "not a regular file";
    QTest::newRow("link to a pipe") << "link-fifo" << qint64(100) << false << false << "not a regular file";
    QTest::newRow("link to /dev/zero") << "dev-zero" << qint64(100) << false << false << "not a regular file";
    QTest::newRow("folder") << "folder" << qint64(100) << false << false << "not a regular file";
}

void TstLeituraTexto::tipos_de_entrada() {
    QFETCH(QString, tipo);
    QFETCH(qint64, limite);
    QFETCH(bool, ok);
    QFETCH(bool, ausente);
    QFETCH(QString, motivo);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString alvo = dir.filePath(QStringLiteral("settings.ini"));
    const QByteArray conteudo("[General]\n\n");
    const auto escrever = [&](const QString &caminho, const QByteArray &b) {
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(b), b.size());
    };
    // The POSIX calls below need the name as bytes in the file system's encoding.
    const QByteArray a = QFile::encodeName(alvo);
    // No branch matches "missing": nothing is made at the name, which is the case wanted.
    if (tipo == QLatin1String("regular")) {
        escrever(alvo, conteudo);
    } else if (tipo == QLatin1String("empty")) {
        escrever(alvo, {});
    } else if (tipo == QLatin1String("link-regular")) {
        escrever(dir.filePath(QStringLiteral("real")), conteudo);
        // A relative target is resolved from the link's own folder, so "real" is the file written
        // one line above.
        QVERIFY(::symlink("real", a.constData()) == 0);
    } else if (tipo == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(a.constData(), 0600) == 0);
    } else if (tipo == QLatin1String("link-fifo")) {
        // The pipe has no writer, so a plain blocking open for reading would wait here, through
        // the link as well.
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("p"))).constData(), 0600) == 0);
        QVERIFY(::symlink("p", a.constData()) == 0);
    } else if (tipo == QLatin1String("dev-zero")) {
        QVERIFY(::symlink("/dev/zero", a.constData()) == 0);
    } else if (tipo == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("settings.ini")));
    }
    const LeituraTexto r = ler_arquivo_texto(alvo, limite);
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.ausente, ausente);
    // Bytes are compared only where a file was read; a missing one is covered by its flag.
    if (ok && !ausente)
        QCOMPARE(r.bytes, tipo == QLatin1String("empty") ? QByteArray() : conteudo);
    if (!ok) {
        // The error must give both the reason and the path that was asked for. For a link that is
        // settings.ini, not the link's target.
        QVERIFY2(r.erro.contains(motivo), qPrintable(r.erro));
        QVERIFY2(r.erro.contains(QDir::toNativeSeparators(alvo)), qPrintable(r.erro));
        // A refused read hands over nothing, not even the part that fits under the cap.
        QVERIFY(r.bytes.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TstLeituraTexto)
#include "tst_leitura_texto.moc"
