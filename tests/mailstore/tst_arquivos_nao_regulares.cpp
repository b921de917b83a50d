// Only regular files are read as mail: a pipe, a socket or a device named like a
// mail folder is refused at once with a reason, never waited on (opening a pipe
// for reading blocks until something writes to it).
#include "mailstore/mbox_index.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/mbox_stream.h"
#include "platform/file_ops.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace mailstore;

class TstArquivosNaoRegulares : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString fifo;

private Q_SLOTS:
    void initTestCase() {
        fifo = dir.filePath(QStringLiteral("Inbox"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    }

    void leitores_recusam_sem_esperar() {
        QElapsedTimer relogio;
        relogio.start();
        bool recusou = false;
        try {
            (void)indexar_arquivo_mbox(fifo);
        } catch (const ErroArquivoMbox &e) {
            recusou = e.motivo() == platform::TEXTO_NAO_REGULAR && e.caminho() == fifo;
        }
        QVERIFY(recusou);

        recusou = false;
        try {
            auto seq = iterar_cabecalhos_mbox(fifo);
            ItemCabecalhoMbox item;
            while (seq.proxima(item)) {
            }
        } catch (const ErroArquivoMbox &e) {
            recusou = e.motivo() == platform::TEXTO_NAO_REGULAR;
        }
        QVERIFY(recusou);

        QVERIFY(!parece_mbox(fifo));
        QFile f(fifo);
        QString erro;
        QVERIFY(!platform::abrir_arquivo_regular(f, {}, &erro));
        QCOMPARE(erro, platform::TEXTO_NAO_REGULAR);
        QVERIFY(!f.isOpen());
        QVERIFY2(relogio.elapsed() < 5000, qPrintable(QString::number(relogio.elapsed())));
    }

    void arquivo_comum_e_sua_ausencia() {
        const QString comum = dir.filePath(QStringLiteral("Sent"));
        QVERIFY(testsupport::write_file(comum, "From - x\nSubject: a\n\nb\n"));
        QFile f(comum);
        QString erro;
        QVERIFY2(platform::abrir_arquivo_regular(f, QIODevice::Unbuffered, &erro), qPrintable(erro));
        QCOMPARE(f.fileName(), comum); // the name stays for the readers' messages and failure hooks
        QCOMPARE(f.readAll(), QByteArray("From - x\nSubject: a\n\nb\n"));
        QFile ausente(dir.filePath(QStringLiteral("missing")));
        bool permissao = true;
        QVERIFY(!platform::abrir_arquivo_regular(ausente, {}, &erro, &permissao));
        QVERIFY(!erro.isEmpty());
        QVERIFY(!permissao);
        // A link to a regular file is read as that file.
        QVERIFY(QFile::link(comum, dir.filePath(QStringLiteral("link"))));
        QFile ligado(dir.filePath(QStringLiteral("link")));
        QVERIFY(platform::abrir_arquivo_regular(ligado, {}, &erro));
    }
};

QTEST_GUILESS_MAIN(TstArquivosNaoRegulares)
#include "tst_arquivos_nao_regulares.moc"
