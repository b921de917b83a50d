/*
 * Checks that the scheduled-backup switch is recognised only as a whole argument, exact in case
 * and spelling, at any of the tried positions after the program name. One table feeds both
 * overloads, the QStringList one and the argc/argv one, so the two cannot drift apart unnoticed.
 */
#include "app/linha_comando.h"

#include <QtTest>

class TstLinhaComando : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modo_agendado_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("agendado");
        const QString exe = QStringLiteral("tivore-tool");
        QTest::newRow("no arguments") << QStringList{exe} << false;
        QTest::newRow("switch alone") << QStringList{exe, "--backup-agendado"} << true;
        QTest::newRow("switch after others") << QStringList{exe, "-x", "foo", "--backup-agendado"} << true;
        QTest::newRow("switch before others") << QStringList{exe, "--backup-agendado", "--other"} << true;
        QTest::newRow("upper case") << QStringList{exe, "--BACKUP-AGENDADO"} << false;
        QTest::newRow("value attached") << QStringList{exe, "--backup-agendado=1"} << false;
        QTest::newRow("single dash") << QStringList{exe, "-backup-agendado"} << false;
        QTest::newRow("prefix") << QStringList{exe, "--backup-agend"} << false;
        QTest::newRow("blank around") << QStringList{exe, " --backup-agendado"} << false;
        QTest::newRow("inside another argument") << QStringList{exe, "x--backup-agendado"} << false;
    }
    void modo_agendado() {
        QFETCH(QStringList, args);
        QFETCH(bool, agendado);
        QCOMPARE(eh_modo_backup_agendado(args), agendado);
        // The argv form used before any application object exists gives the same answer.
        std::vector<QByteArray> bytes;
        // Holds pointers into the buffers of bytes, so bytes has to outlive it and stay unchanged
        // once the pointers are taken. That is why one loop converts all the arguments before the
        // next collects the addresses.
        std::vector<char *> argv;
        for (const QString &a : args)
            bytes.push_back(a.toLocal8Bit());
        // By reference: a copy in the loop would leave argv pointing into an array that is already
        // gone.
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        QCOMPARE(eh_modo_backup_agendado(int(argv.size()), argv.data()), agendado);
    }
};

QTEST_GUILESS_MAIN(TstLinhaComando)
#include "tst_linha_comando.moc"
