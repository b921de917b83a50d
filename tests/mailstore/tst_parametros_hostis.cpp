// Small messages whose header the MIME parser would read at a cost out of all proportion: a
// multipart without a boundary whose other parameters are long names with 8-bit values, address
// fields of endless nested groups. Reading one (parts, body, attachments) takes a small, bounded
// time, memory and stack, and the message's bytes stay as they were.
#include "mailstore/corpo_e_anexos.h"
#include "mailstore/raw_message.h"
#include "mailstore/texto_visivel.h"
#include "support/tempo_cpu.h"

#include <QtTest>

#include <sys/resource.h>

using testsupport::segundos_cpu_da_thread;

namespace {

// A few hundred bytes each: anything near a second of CPU is a runaway.
constexpr double LIMITE_CPU_S = 2.0;
// The whole test process may not map more: a runaway allocation fails here instead of
// taking the machine's memory.
constexpr rlim_t LIMITE_MEMORIA = rlim_t(3) * 1024 * 1024 * 1024;

const QByteArray NOME_LONGO = "p" + QByteArray(70, '~') + "q";

} // namespace

class TstParametrosHostis : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        rlimit r{};
        QCOMPARE(getrlimit(RLIMIT_AS, &r), 0);
        if (r.rlim_cur == RLIM_INFINITY || r.rlim_cur > LIMITE_MEMORIA) {
            r.rlim_cur = LIMITE_MEMORIA;
            QCOMPARE(setrlimit(RLIMIT_AS, &r), 0);
        }
    }

    void leitura_limitada_data() {
        QTest::addColumn<QByteArray>("mensagem");
        QTest::addColumn<QString>("corpo"); // a text the body holds
        QTest::newRow("176 bytes: two Content-Type fields, the second without a boundary")
            << QByteArray::fromBase64("Q29udGVudC1UeXBlOkY9Pz0KQ29udGVudC1UeXBlOiBtdWx0aXBhcnQvbWl4ZWQ7IGJvdW5kYX5+fn5+"
                                      "fn5+fn5+fn5+fn5+fn5+"
                                      "fn5+fn5+fn5+fn5+fn5+fn5+fn5+fn5+fn5+fn5+fn5+fn5+fn5+fn5+fnJ5Pfz///"
                                      "9CCgotLUIKQ29udGVudEFUeXBuZGFyeT1C"
                                      "CgotLUIKQ29udGVuZW9uIgoKYgpgCmVuZAo=")
            << "--B";
        QTest::newRow("one Content-Type, no boundary") << "Content-Type: multipart/mixed; " + NOME_LONGO +
                                                              "=\xfc\xff\xff\xff"
                                                              "B\n\n--B\nContent-Type: text/plain\n\nhello\n--B--\n"
                                                       << "hello";
        QTest::newRow("digest without a boundary, two such parameters")
            << "MIME-Version: 1.0\nContent-Type: multipart/digest; " + NOME_LONGO + "*=\xfc\xfe\x80; " + NOME_LONGO +
                   "2=\"\xff\xff\"\n\n--B\n\nSubject: x\n\nhello\n"
            << "hello";
        QTest::newRow("inside an attached message")
            << "Content-Type: multipart/mixed; boundary=OUT\n\n--OUT\nContent-Type: text/plain\n\nhello\n"
               "--OUT\nContent-Type: message/rfc822\n\nContent-Type: multipart/alternative; " +
                   NOME_LONGO +
                   "=\xfc\xff\xff\xff"
                   "B\n\n--B\nContent-Type: text/html\n\n<p>x</p>\n--OUT--\n"
            << "hello";
        QTest::newRow("From of 100,000 nested groups")
            << "From: " + QByteArray(100000, 'x').replace("x", "x:") + "\nSubject: s\n\nhello\n"
            << "hello";
        QTest::newRow("folded To of nested groups in an attached message")
            << "Content-Type: multipart/mixed; boundary=OUT\n\n--OUT\nContent-Type: text/plain\n\nhello\n"
               "--OUT\nContent-Type: message/rfc822\n\nFrom: a@b.example\nTO :" +
                   QByteArray(5000, 'g').replace("g", QByteArray("g:g:g:g:g:g:g:g:g:g:g:g:g:g:g:g:g:g:g:g:g:g:\n ")) +
                   "\n\ninner\n--OUT--\n"
            << "hello";
    }

    void leitura_limitada() {
        QFETCH(QByteArray, mensagem);
        QFETCH(QString, corpo);
        QVERIFY(mensagem.size() > 100);
        const RawMessage m(mensagem);
        const double t0 = segundos_cpu_da_thread();
        const std::vector<MessagePart> partes = m.walk();
        (void)m.is_multipart();
        const QString texto = extract_email_body(partes);
        (void)texto_visivel_do_corpo(texto);
        (void)mensagem_tem_anexo_real(partes);
        (void)extrair_anexos_da_mensagem(partes);
        const double gasto = segundos_cpu_da_thread() - t0;
        QVERIFY2(gasto < LIMITE_CPU_S, qPrintable(QStringLiteral("%1 s of CPU").arg(gasto)));
        QVERIFY(!partes.empty());
        QVERIFY2(texto.contains(corpo), qPrintable(texto));
        QCOMPARE(m.to_bytes(), mensagem);
    }
};

QTEST_GUILESS_MAIN(TstParametrosHostis)
#include "tst_parametros_hostis.moc"
