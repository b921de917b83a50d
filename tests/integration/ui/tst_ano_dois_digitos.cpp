// A two-digit year reads the same everywhere: 00 to 68 are 20YY, 69 to 99 are 19YY,
// as Thunderbird reads them. One table, through filing, search display, slimming,
// duplicates and sizes.
#include "search/busca_sincrona.h"

#include "analysis/dashboard_stats_worker.h"
#include "analysis/duplicate_finder_worker.h"
#include "organiser/arquivamento.h"
#include "slimming/datas_emagrecimento.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

class TstAnoDoisDigitos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void um_ano_em_toda_parte_data();
    void um_ano_em_toda_parte();
};

void TstAnoDoisDigitos::um_ano_em_toda_parte_data() {
    QTest::addColumn<QString>("yy");
    QTest::addColumn<int>("ano");
    QTest::newRow("00") << "00" << 2000;
    QTest::newRow("49") << "49" << 2049;
    QTest::newRow("50") << "50" << 2050;
    QTest::newRow("68") << "68" << 2068;
    QTest::newRow("69") << "69" << 1969;
    QTest::newRow("70") << "70" << 1970;
    QTest::newRow("99") << "99" << 1999;
}

void TstAnoDoisDigitos::um_ano_em_toda_parte() {
    QFETCH(QString, yy);
    QFETCH(int, ano);
    const QString date = QStringLiteral("Mon, 3 Mar %1 10:00:00 +0000").arg(yy);
    const QString ano_txt = QString::number(ano);

    // Filing: the year folder a message goes to.
    const auto filed = data_local_da_mensagem(date, QTimeZone::utc());
    QVERIFY(filed);
    QCOMPARE(filed->date().year(), ano);

    // Slimming: the date a message is kept or slimmed by.
    const QByteArray bloco = "From - Mon Mar  3 10:00:00 2024\nDate: " + date.toLatin1() + "\nSubject: s\n\nbody\n";
    const auto slim = slimming::obter_data_mensagem(bloco, QTimeZone::utc());
    QVERIFY(slim);
    QCOMPARE(slim->date().year(), ano);

    // Duplicates: the shown date and its order.
    const auto [ordem, texto] = DuplicateFinderWorker::_ordem_e_texto_da_data(date);
    QVERIFY2(texto.contains(ano_txt), qPrintable(texto));
    QCOMPARE(QDateTime::fromSecsSinceEpoch(qint64(ordem), QTimeZone::utc()).date().year(), ano);

    // Sizes: the year a message counts in.
    QCOMPARE(ano_da_data(date), ano);

    // Search: the date column of a message found in a real mbox.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile mbox(dir.filePath(QStringLiteral("Inbox")));
    QVERIFY(mbox.open(QIODevice::WriteOnly));
    mbox.write(bloco);
    mbox.close();
    const ResultadoBuscaTeste r = buscar_sincrono({dir.path()});
    QCOMPARE(r.achados.size(), 1);
    QVERIFY2(r.achados.front().email_data.date.contains(ano_txt), qPrintable(r.achados.front().email_data.date));
}

QTEST_MAIN(TstAnoDoisDigitos)
#include "tst_ano_dois_digitos.moc"
