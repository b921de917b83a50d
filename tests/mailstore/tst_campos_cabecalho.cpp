// First-occurrence header fields of raw header bytes, as the duplicate finder
// and the size analysis read them.
#include "mailstore/mbox_headers.h"

#include <QtTest>

// Feeds raw header bytes to primeiros_campos_cabecalho in two data-driven tests and compares the
// first value found for each requested name. The result holds one optional per name, in the order
// asked, so an absent field and an empty one stay distinct. Both tables write a placeholder text
// for an absent field, which value_or puts in place of the missing optional.
class TstCamposCabecalho : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void campos_data();
    void campos();
    void nomes_quaisquer_data();
    void nomes_quaisquer();
};

void TstCamposCabecalho::campos_data() {
    QTest::addColumn<QByteArray>("cabecalho");
    QTest::addColumn<QString>("subject"); // "<none>" for absent
    QTest::addColumn<QString>("date");
    QTest::newRow("envelope line is no field")
        << QByteArray("From - Mon Jan 1\nSubject: Hi\nDate: d1\n\nDate: body\n") << "Hi"
        << "d1";
    // Blanks and tabs between the colon and the value are dropped, so the tab, blank, tab before d
    // leave just d.
    QTest::newRow("first occurrence wins, name case ignored")
        << QByteArray("From x\nsubject: one\nSUBJECT: two\nDate:\t \td\n\n") << "one"
        << "d";
    QTest::newRow("continuation kept with its line break, CRLF end removed")
        << QByteArray("From x\r\nSubject: a\r\n b\r\nDate: d\r\n\r\n") << "a\r\n b"
        << "d";
    QTest::newRow("header ends at the empty line") << QByteArray("From x\nX: y\n\nSubject: late\n") << "<none>"
                                                   << "<none>";
    QTest::newRow("no envelope (leading bytes)") << QByteArray("Subject: s\n") << "s"
                                                 << "<none>";
    QTest::newRow("Latin-1 bytes") << QByteArray("From x\nSubject: caf\xE9\n\n") << QString::fromUtf8("café")
                                   << "<none>";
    // A field that is present without text must give an empty string; an absent optional would
    // show up as the placeholder.
    QTest::newRow("empty value") << QByteArray("From x\nSubject:\nDate: d\n") << ""
                                 << "d";
}

void TstCamposCabecalho::campos() {
    QFETCH(QByteArray, cabecalho);
    QFETCH(QString, subject);
    QFETCH(QString, date);
    const auto v = mailstore::primeiros_campos_cabecalho(cabecalho, {"subject", "date"});
    // Checked before the indexing below: QCOMPARE leaves the test on a mismatch, so v[0] and v[1]
    // exist.
    QCOMPARE(v.size(), 2);
    QCOMPARE(v[0].value_or(QStringLiteral("<none>")), subject);
    QCOMPARE(v[1].value_or(QStringLiteral("<none>")), date);
}

// Field names with digits are found, and a name is never taken for a longer one
// that starts like it.
void TstCamposCabecalho::nomes_quaisquer_data() {
    QTest::addColumn<QByteArray>("cabecalho");
    QTest::addColumn<QByteArray>("nome");
    QTest::addColumn<QString>("valor"); // "<none>" for absent
    // With the longer name first, a lookup of x-mozilla-status that compared just the prefix would
    // stop at the Status2 line and give 00010000 instead of 0001.
    const QByteArray status = "From - x\nX-Mozilla-Status2: 00010000\nX-Mozilla-Status: 0001\n\n";
    QTest::newRow("digit in the name") << status << QByteArray("x-mozilla-status2") << "00010000";
    QTest::newRow("longer name is another field") << status << QByteArray("x-mozilla-status") << "0001";
    QTest::newRow("blanks before the colon")
        << QByteArray("X-Spam-Flag2 : yes\n\n") << QByteArray("x-spam-flag2") << "yes";
    QTest::newRow("blank inside is no name") << QByteArray("X Spam: yes\n\n") << QByteArray("x spam") << "<none>";
}

void TstCamposCabecalho::nomes_quaisquer() {
    QFETCH(QByteArray, cabecalho);
    QFETCH(QByteArray, nome);
    QFETCH(QString, valor);
    const auto v = mailstore::primeiros_campos_cabecalho(cabecalho, {nome});
    QCOMPARE(v.size(), 1);
    QCOMPARE(v[0].value_or(QStringLiteral("<none>")), valor);
}

QTEST_GUILESS_MAIN(TstCamposCabecalho)
#include "tst_campos_cabecalho.moc"
