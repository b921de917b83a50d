// Hostile header values of many megabytes: the encoded-word decoder and the MIME parse each
// take linear time on them, and the decoder still decodes what is well formed.
#include "mailstore/corpo_e_anexos.h"
#include "mailstore/palavras_codificadas.h"
#include "mailstore/raw_message.h"
#include "support/cabecalhos_hostis.h"
#include "support/tempo_cpu.h"

#include <QtTest>

using testsupport::segundos_cpu_da_thread;

namespace {

// Each case is a few megabytes: a few seconds of CPU time is far above what a linear pass needs
// and far below what one quadratic step costs.
constexpr double LIMITE_CPU_S = 3.0;

void dados_da_tabela() {
    QTest::addColumn<QByteArray>("valor");
    QTest::addColumn<QString>("decodificado");
    for (const testsupport::CabecalhoHostil &c : testsupport::cabecalhos_hostis())
        QTest::newRow(c.nome) << c.valor << c.decodificado;
}

QString sem_quebras(const QByteArray &v) {
    QByteArray r = v;
    r.replace("\n", "");
    return QString::fromLatin1(r);
}

} // namespace

class TstCabecalhosHostis : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodificador_data() { dados_da_tabela(); }
    void decodificador() {
        QFETCH(QByteArray, valor);
        QFETCH(QString, decodificado);
        const QString bruto = QString::fromLatin1(valor);
        const double t0 = segundos_cpu_da_thread();
        const QString r = decode_mime_words(bruto);
        const double gasto = segundos_cpu_da_thread() - t0;
        qInfo("%.3f s of CPU", gasto);
        QVERIFY2(gasto < LIMITE_CPU_S, qPrintable(QStringLiteral("%1 s of CPU").arg(gasto)));
        QCOMPARE(r.size(), decodificado.size());
        QVERIFY(r == decodificado);
    }

    // The same values as a message's Subject, as an attached message's Subject and as an attachment's
    // name: the MIME parse and the attachment extraction stay linear, the name comes out decoded.
    void analise_mime_data() { dados_da_tabela(); }
    void analise_mime() {
        QFETCH(QByteArray, valor);
        QFETCH(QString, decodificado);
        const QByteArray msg = "From: a@b.example\nSubject: " + valor +
                               "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"BND\"\n\n"
                               "--BND\nContent-Type: text/plain\n\nbody text\n"
                               "--BND\nContent-Type: application/octet-stream\n"
                               "Content-Disposition: attachment; filename=\"" +
                               valor +
                               "\"\n\nxyz\n"
                               "--BND\nContent-Type: message/rfc822\nContent-Disposition: attachment\n\n"
                               "Subject: " +
                               valor + "\n\ninner\n--BND--\n";
        const RawMessage m(msg);
        const double t0 = segundos_cpu_da_thread();
        const std::vector<MessagePart> partes = m.walk();
        const QList<AnexoMensagem> anexos = extrair_anexos_da_mensagem(partes);
        const QString corpo = extract_email_body(partes);
        const double gasto = segundos_cpu_da_thread() - t0;
        qInfo("%.3f s of CPU", gasto);
        QVERIFY2(gasto < LIMITE_CPU_S, qPrintable(QStringLiteral("%1 s of CPU").arg(gasto)));

        QCOMPARE(partes.size(), size_t(5));
        QVERIFY(partes[0].header(u"Subject") == sem_quebras(valor));
        QVERIFY(partes[4].header(u"Subject") == sem_quebras(valor));
        QCOMPARE(corpo.trimmed(), QStringLiteral("body text"));
        QCOMPARE(anexos.size(), 2);
        QCOMPARE(anexos[0].conteudo, QByteArray("xyz"));
        // The parser reads the words of so hostile a name strictly: blanks between two words may stay.
        QCOMPARE(QString(anexos[0].nome).remove(u' ').size(), QString(decodificado).remove(u' ').size());
        QVERIFY(QString(anexos[0].nome).remove(u' ') == QString(decodificado).remove(u' '));
    }

    // Ordinary mail keeps the loose reading of its names: adjacent words join, a word inside a
    // token and one with a blank inside are decoded.
    void nomes_comuns_sem_mudanca_data() {
        QTest::addColumn<QByteArray>("valor");
        QTest::addColumn<QString>("nome");
        QTest::newRow("adjacent words") << QByteArray("=?utf-8?q?a=C3=A9?= =?utf-8?q?a=C3=A9?=")
                                        << QStringLiteral("aéaé");
        QTest::newRow("word inside a token") << QByteArray("abc=?utf-8?q?r=C3=A9?=.pdf") << QStringLiteral("abcré.pdf");
        QTest::newRow("blank inside a word") << QByteArray("=?utf-8?q?a b.pdf?=") << QStringLiteral("a b.pdf");
    }
    void nomes_comuns_sem_mudanca() {
        QFETCH(QByteArray, valor);
        QFETCH(QString, nome);
        const QByteArray msg =
            "Subject: =?utf-8?q?x?= =?utf-8?q?y?=\nContent-Type: multipart/mixed; boundary=\"BND\"\n\n"
            "--BND\nContent-Type: application/octet-stream\n"
            "Content-Disposition: attachment; filename=\"" +
            valor + "\"\n\nxyz\n--BND--\n";
        const QList<AnexoMensagem> anexos = extrair_anexos_da_mensagem(RawMessage(msg));
        QCOMPARE(anexos.size(), 1);
        QCOMPARE(anexos[0].nome, nome);
    }
};

QTEST_GUILESS_MAIN(TstCabecalhosHostis)
#include "tst_cabecalhos_hostis.moc"
