// Thunderbird's mboxrd quoting undone where a message leaves the store, and a
// forwarded message attached as message/rfc822 counted and extracted whole.
#include "mailstore/corpo_e_anexos.h"
#include "mailstore/mbox_stream.h"
#include "mailstore/mboxrd.h"
#include "support/test_env.h"

#include <QtTest>

namespace {

QString dado(const char *nome) {
    return testsupport::test_data_dir() + QStringLiteral("/thunderbird/") + QLatin1String(nome);
}

QList<QByteArray> mensagens_do_mbox(const QString &caminho) {
    QList<QByteArray> r;
    auto seq = mailstore::iterar_mensagens_mbox_bruto(caminho);
    QByteArray m;
    while (seq.proxima(m))
        r << m;
    return r;
}

} // namespace

class TstMboxrd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rule the rows pin down: a line that starts with one or more ">" directly followed by
    // "From " loses exactly one ">". Writing added one, so taking one away gives back the
    // original, and a line that already had a quote keeps it.
    void desfazer_citacao_data() {
        QTest::addColumn<QByteArray>("guardado");
        QTest::addColumn<QByteArray>("lido");
        QTest::newRow("one quote") << QByteArray(">From here\n") << QByteArray("From here\n");
        QTest::newRow("two quotes lose one") << QByteArray(">>From here\n") << QByteArray(">From here\n");
        QTest::newRow("crlf kept") << QByteArray("a\r\n>From x\r\nb\r\n") << QByteArray("a\r\nFrom x\r\nb\r\n");
        QTest::newRow("first line") << QByteArray(">From") << QByteArray(">From");
        // The blank after the word is part of the match. Without it ">From" at a line end and
        // ">Fromage" are ordinary text and must keep their quote.
        QTest::newRow("bare word needs its blank")
            << QByteArray(">From\n>Fromage\n") << QByteArray(">From\n>Fromage\n");
        QTest::newRow("blank after quote stays") << QByteArray("> From x\n") << QByteArray("> From x\n");
        QTest::newRow("inside a line stays") << QByteArray("a >From b\n") << QByteArray("a >From b\n");
        QTest::newRow("unquoted From stays") << QByteArray("From x\n") << QByteArray("From x\n");
        // The end of the bytes serves as the end of a line, so the last line needs no break to be
        // unquoted: three quotes become two.
        QTest::newRow("last line without break") << QByteArray("x\n>>>From y") << QByteArray("x\n>>From y");
        QTest::newRow("cut short") << QByteArray("x\n>Fro") << QByteArray("x\n>Fro");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void desfazer_citacao() {
        QFETCH(QByteArray, guardado);
        QFETCH(QByteArray, lido);
        QCOMPARE(mailstore::desfazer_citacao_mboxrd(guardado), lido);
    }

    // The Sent folder as Thunderbird 153 wrote it: the message comes back as Thunderbird shows it,
    // every other byte as stored, and a message with nothing to unquote is the same message.
    void mensagem_do_mbox_de_thunderbird() {
        const QList<QByteArray> ms = mensagens_do_mbox(dado("mboxrd-Sent"));
        QCOMPARE(ms.size(), 2);
        const RawMessage guardada(ms[0]);
        const RawMessage lida = mailstore::mensagem_sem_citacao_mboxrd(guardada);
        QCOMPARE(lida.envelope_line(), guardada.envelope_line());
        // The expected bytes are the stored ones with three exact replacements, each tied to a
        // line start and its own words. Any other byte that changes, line breaks included, fails
        // the comparison.
        QByteArray esperado = guardada.to_bytes();
        esperado.replace("\r\n>From here on", "\r\nFrom here on");
        esperado.replace("\r\n>>From this line", "\r\n>From this line");
        esperado.replace("\r\n>>>From three", "\r\n>>From three");
        QCOMPARE(lida.to_bytes(), esperado);
        // These three come close to the pattern and must stay: a blank after the quote, a quote in
        // the middle of a line, and a quoted "From" with no blank behind it.
        QVERIFY(lida.to_bytes().contains("\r\n> From a quoted reply"));
        QVERIFY(lida.to_bytes().contains("Not at the start: >From stays."));
        QVERIFY(lida.to_bytes().contains("\r\n>>From\r\n"));
        const QString corpo = extract_email_body(lida);
        QVERIFY(corpo.contains(QStringLiteral("\nFrom here on, the lines begin with From.")));
        QVERIFY(corpo.contains(QStringLiteral("\n>From this line, one quote was there before.")));

        const RawMessage segunda(ms[1]);
        QCOMPARE(mailstore::mensagem_sem_citacao_mboxrd(segunda).to_bytes().constData(),
                 segunda.to_bytes().constData());
    }

    // A line that becomes "From " at the very start of the bytes is no envelope line.
    void sem_envelope_nada_vira_envelope() {
        // The envelope is passed as empty on its own, apart from the bytes. The result must carry
        // that over: looking for an envelope again in the unquoted bytes would find "From x" and
        // take the first line away from the message.
        const RawMessage m = RawMessage::com_envelope(QByteArray(), ">From x\nSubject: s\n\nb\n");
        const RawMessage r = mailstore::mensagem_sem_citacao_mboxrd(m);
        QVERIFY(r.envelope_line().isEmpty());
        QCOMPARE(r.to_bytes(), QByteArray("From x\nSubject: s\n\nb\n"));
    }

    // A message forwarded as an attachment by Thunderbird 153: paper clip, and one
    // "<subject>.eml" holding the enclosed message byte for byte.
    void mensagem_anexada() {
        const QList<QByteArray> ms = mensagens_do_mbox(dado("forwarded-Inbox"));
        QCOMPARE(ms.size(), 1);
        const RawMessage m(ms[0]);
        QVERIFY(mensagem_tem_anexo_real(m));
        const QList<AnexoMensagem> anexos = extrair_anexos_da_mensagem(m);
        QCOMPARE(anexos.size(), 1);
        QCOMPARE(anexos[0].nome, QStringLiteral("Minutes of the meeting.eml"));
        QCOMPARE(anexos[0].conteudo, testsupport::read_file(dado("forwarded-inner.eml")));
        // The body is the outer message's own text. The text of the enclosed message belongs to
        // the attachment and must not be added to it.
        QCOMPARE(extract_email_body(m), QStringLiteral("See the forwarded message.\r\n"));
    }

    void mensagem_anexada_casos_data() {
        QTest::addColumn<QByteArray>("parte");
        QTest::addColumn<bool>("anexo");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QByteArray>("conteudo");
        const QByteArray interna = "Subject: =?UTF-8?Q?Ata_n=C2=BA_3?=\nFrom: c@example.net\n\nBody\n";
        // The name is the decoded subject plus ".eml": in the encoded word "_" stands for a blank
        // and C2 BA is the UTF-8 form of "º", which gives "Ata nº 3.eml".
        QTest::newRow("subject names it")
            << QByteArray("Content-Type: message/rfc822\nContent-Disposition: attachment\n\n" + interna) << true
            << QStringLiteral("Ata nº 3.eml") << interna;
        // With no subject to use, the declared name serves and still gets ".eml" added.
        QTest::newRow("declared name without subject")
            << QByteArray("Content-Type: message/rfc822; name=\"old\"\nContent-Disposition: attachment; "
                          "filename=\"old\"\n\nFrom: c@example.net\n\nBody\n")
            << true << QStringLiteral("old.eml") << QByteArray("From: c@example.net\n\nBody\n");
        // Disposition decides here: the same enclosed message counts as an attachment when marked
        // so, and not when marked inline.
        QTest::newRow("inline forward is shown, not attached")
            << QByteArray("Content-Type: message/rfc822\nContent-Disposition: inline\n\n" + interna) << false
            << QString() << QByteArray();
    }
    void mensagem_anexada_casos() {
        QFETCH(QByteArray, parte);
        QFETCH(bool, anexo);
        QFETCH(QString, nome);
        QFETCH(QByteArray, conteudo);
        // The line break just before "--b1--" belongs to the boundary and not to the part. The
        // extra "\n" added after the part is that break, so the enclosed message keeps its own
        // final one and can be compared byte for byte.
        const QByteArray m = "From: a@example.org\nSubject: fwd\nMIME-Version: 1.0\n"
                             "Content-Type: multipart/mixed; boundary=\"b1\"\n\n--b1\nContent-Type: text/plain\n\n"
                             "see\n\n--b1\n" +
                             parte + "\n--b1--\n";
        const RawMessage msg(m);
        QCOMPARE(mensagem_tem_anexo_real(msg), anexo);
        const QList<AnexoMensagem> anexos = extrair_anexos_da_mensagem(msg);
        // QCOMPARE leaves the function when it fails, so the list is known to have its one entry
        // before anexos[0] is read.
        QCOMPARE(anexos.size(), anexo ? 1 : 0);
        if (anexo) {
            QCOMPARE(anexos[0].nome, nome);
            QCOMPARE(anexos[0].conteudo, conteudo);
        }
    }
};

QTEST_GUILESS_MAIN(TstMboxrd)
#include "tst_mboxrd.moc"
