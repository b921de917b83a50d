// First-occurrence header fields of raw header bytes, as the duplicate finder
// and the size analysis read them.
#include "mailstore/mbox_headers.h"

#include <QtTest>

class TstCamposCabecalho : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void campos_data();
    void campos();
};

void TstCamposCabecalho::campos_data() {
    QTest::addColumn<QByteArray>("cabecalho");
    QTest::addColumn<QString>("subject"); // "<none>" for absent
    QTest::addColumn<QString>("date");
    QTest::newRow("envelope line is no field")
        << QByteArray("From - Mon Jan 1\nSubject: Hi\nDate: d1\n\nDate: body\n") << "Hi"
        << "d1";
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
    QTest::newRow("empty value") << QByteArray("From x\nSubject:\nDate: d\n") << ""
                                 << "d";
}

void TstCamposCabecalho::campos() {
    QFETCH(QByteArray, cabecalho);
    QFETCH(QString, subject);
    QFETCH(QString, date);
    const auto v = mailstore::primeiros_campos_cabecalho(cabecalho, {"subject", "date"});
    QCOMPARE(v.size(), 2);
    QCOMPARE(v[0].value_or(QStringLiteral("<none>")), subject);
    QCOMPARE(v[1].value_or(QStringLiteral("<none>")), date);
}

QTEST_GUILESS_MAIN(TstCamposCabecalho)
#include "tst_campos_cabecalho.moc"
