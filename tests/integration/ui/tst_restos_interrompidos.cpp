// What a killed run left half-made around the vault goes at the next run of its
// kind, unless another process still holds it open: the duplicate removal's
// safety copy in the vault, and the restore's unfinished file in Local Folders.
#include "analysis/duplicate_remover_worker.h"
#include "platform/process_table.h"
#include "recovery/restauracao.h"
#include "support/janela_teste.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TstRestosInterrompidos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void restos_saem_os_abertos_ficam_data();
    void restos_saem_os_abertos_ficam();
};

void TstRestosInterrompidos::restos_saem_os_abertos_ficam_data() {
    QTest::addColumn<QString>("quem");
    QTest::addColumn<QString>("resto");  // left by a killed run
    QTest::addColumn<QString>("aberto"); // the same, but another process still holds it
    QTest::addColumn<QString>("alheio"); // beside them, not a left-over
    QTest::newRow("removal's copy in the vault")
        << QStringLiteral("cofre") << QStringLiteral("vault/05-03-2026/101010_duplicatas_Inbox.mbox.tmp")
        << QStringLiteral("vault/05-03-2026/111111_duplicatas_Sent.mbox.tmp")
        << QStringLiteral("vault/05-03-2026/090000_duplicatas_Inbox.mbox");
    QTest::newRow("restore's folder file")
        << QStringLiteral("restauracao")
        << QStringLiteral("profile/Mail/Local Folders/.Recovered_05-03-2026_101010.0123456789abcdef.tivore_tmp")
        << QStringLiteral("profile/Mail/Local Folders/.Recovered_05-03-2026_111111.fedcba9876543210.tivore_tmp")
        << QStringLiteral("profile/Mail/Local Folders/Recovered_05-03-2026_090000");
}

void TstRestosInterrompidos::restos_saem_os_abertos_ficam() {
    QFETCH(QString, quem);
    QFETCH(QString, resto);
    QFETCH(QString, aberto);
    QFETCH(QString, alheio);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    testsupport::isolar_cofre_e_appdata(tmp.path());
    const QDir raiz(tmp.path());
    for (const QString &f : {resto, aberto, alheio})
        QVERIFY(testsupport::write_file(raiz.filePath(f), "From a@b Thu Mar  5 10:10:10 2026\nSubject: x\n\nx\n"));
    const auto limpar = [&] {
        return quem == QLatin1String("cofre")
                   ? limpar_copias_inacabadas_do_cofre()
                   : limpar_restos_de_restauracao(raiz.filePath(QStringLiteral("profile/Mail/Local Folders")));
    };

    QProcess filho;
    filho.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 3<\"$1\"; echo ready; exec sleep 30"),
                                       QStringLiteral("sh"), raiz.filePath(aberto)});
    QVERIFY(filho.waitForReadyRead(5000));
    QCOMPARE(limpar(), QStringList{raiz.filePath(resto)});
    QVERIFY(!QFileInfo::exists(raiz.filePath(resto)));
    QVERIFY(QFileInfo::exists(raiz.filePath(aberto)));
    QVERIFY(QFileInfo::exists(raiz.filePath(alheio)));

    // Once nobody holds it, the next run takes it too.
    filho.kill();
    QVERIFY(filho.waitForFinished(5000));
    QCOMPARE(limpar(), QStringList{raiz.filePath(aberto)});
    QVERIFY(QFileInfo::exists(raiz.filePath(alheio)));
}

QTEST_MAIN(TstRestosInterrompidos)
#include "tst_restos_interrompidos.moc"
