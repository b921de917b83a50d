// The organised layout's paths, the destination creators and the structure test.
#include "organiser/estrutura_organizada.h"
#include "organiser/pastas_destino.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Compares the paths computed for a category, account, year and month with what the destination
// creators leave on disk. Each level above the month is a pair: an mbox file and, beside it, a
// folder of the same name plus .sbd that holds the next level. Tests that touch the disk work in a
// QTemporaryDir of their own, so they share no state and need no order. They first put folders,
// links or plain files in the way, then call the creator and look at both its Resultado and the
// tree left behind.
class TstPastasDestino : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void caminhos_dos_niveis();
    void nomes_recusados_data();
    void nomes_recusados();
    void cria_a_cadeia_vazia_e_repete_sem_mudar();
    void pasta_ou_link_no_lugar_do_arquivo();
    void arquivo_no_lugar_do_sbd_e_erro();
    void nao_identificados();
    void estrutura_ja_existe();
};

// Each level's mbox lies in the .sbd folder of the level above, so only the category's pair stands
// directly in Local Folders.
void TstPastasDestino::caminhos_dos_niveis() {
    const CaminhosEstrutura c =
        caminhos_estrutura_organizada(QStringLiteral("/p/LF"), QStringLiteral("Received messages"),
                                      QStringLiteral("Office"), 2024, QStringLiteral("03 - March"));
    QCOMPARE(c.categoria_mbox, QStringLiteral("/p/LF/Received messages"));
    QCOMPARE(c.categoria_sbd, QStringLiteral("/p/LF/Received messages.sbd"));
    QCOMPARE(c.conta_mbox, QStringLiteral("/p/LF/Received messages.sbd/Office"));
    QCOMPARE(c.conta_sbd, QStringLiteral("/p/LF/Received messages.sbd/Office.sbd"));
    QCOMPARE(c.ano_mbox, QStringLiteral("/p/LF/Received messages.sbd/Office.sbd/2024"));
    QCOMPARE(c.ano_sbd, QStringLiteral("/p/LF/Received messages.sbd/Office.sbd/2024.sbd"));
    QCOMPARE(c.mes_mbox, QStringLiteral("/p/LF/Received messages.sbd/Office.sbd/2024.sbd/03 - March"));
    const CaminhosEstrutura so_conta =
        caminhos_estrutura_organizada(QStringLiteral("/p/LF"), QStringLiteral("Sent messages"), QStringLiteral("A"));
    // Without a year and month the deeper paths are empty strings, not paths with a piece missing,
    // so a caller has to test them before use.
    QVERIFY(so_conta.ano_mbox.isEmpty());
    QVERIFY(so_conta.mes_mbox.isEmpty());
    QCOMPARE(caminho_local_folders_do_perfil(QStringLiteral("/p")), QStringLiteral("/p/Mail/Local Folders"));
    QCOMPARE(caminho_nao_identificados(QStringLiteral("/p/LF")), QStringLiteral("/p/LF/Unidentified"));
}

// Two dots are refused as a whole name but accepted within one, as in a..b, so the rule is about
// path components and not about the characters alone.
void TstPastasDestino::nomes_recusados_data() {
    QTest::addColumn<QString>("nome");
    QTest::addColumn<bool>("aceito");
    QTest::newRow("normal") << QStringLiteral("Work mail") << true;
    QTest::newRow("dots inside") << QStringLiteral("a..b") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("dot") << QStringLiteral(".") << false;
    QTest::newRow("dotdot") << QStringLiteral("..") << false;
    QTest::newRow("slash") << QStringLiteral("../x") << false;
    QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
    QTest::newRow("newline") << QStringLiteral("a\nb") << false;
    // This string has length one and holds a NUL, so a check for emptiness alone would let it
    // through.
    QTest::newRow("nul") << QString(QChar(0)) << false;
}

void TstPastasDestino::nomes_recusados() {
    QFETCH(QString, nome);
    QFETCH(bool, aceito);
    // The verdict is asked of the name check and then of the creator, which has to apply the same
    // rule itself. The other arguments are valid, so the account name alone decides the result.
    QCOMPARE(nome_aceito_na_estrutura(nome), aceito);
    QTemporaryDir d;
    const Resultado<QString> r =
        garantir_pasta_destino(d.filePath(QStringLiteral("LF")), QStringLiteral("Received messages"), nome, 2024,
                               QStringLiteral("03 - March"));
    QCOMPARE(r.ok, aceito);
    if (!aceito) // refused before anything is made
        QVERIFY(!QFileInfo::exists(d.filePath(QStringLiteral("LF"))));
}

void TstPastasDestino::cria_a_cadeia_vazia_e_repete_sem_mudar() {
    QTemporaryDir d;
    // Neither Mail nor Local Folders exists yet, so the creator has to make the parents as well.
    const QString lf = d.filePath(QStringLiteral("Mail/Local Folders"));
    const Resultado<QString> r = garantir_pasta_destino(lf, QStringLiteral("Received messages"),
                                                        QStringLiteral("Office"), 2024, QStringLiteral("03 - March"));
    QVERIFY2(r.ok, qPrintable(r.erro));
    const CaminhosEstrutura c = caminhos_estrutura_organizada(
        lf, QStringLiteral("Received messages"), QStringLiteral("Office"), 2024, QStringLiteral("03 - March"));
    QCOMPARE(r.valor, c.mes_mbox);
    for (const QString &f : {c.categoria_mbox, c.conta_mbox, c.ano_mbox, c.mes_mbox}) {
        QVERIFY2(QFileInfo(f).isFile(), qPrintable(f));
        QCOMPARE(QFileInfo(f).size(), 0);
    }
    for (const QString &s : {c.categoria_sbd, c.conta_sbd, c.ano_sbd})
        QVERIFY2(QFileInfo(s).isDir(), qPrintable(s));
    // The month is the deepest level, so no .sbd folder may appear beside it.
    QVERIFY(!QFileInfo::exists(caminho_sbd(c.mes_mbox)));
    // The two entries are the category's file and its .sbd folder. Hidden entries are not counted,
    // as QDir::Hidden is not asked for.
    QCOMPARE(QDir(lf).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);

    // The month file gets mail before the second call, because truncating a file that is still
    // empty would not show.
    testsupport::write_file(c.mes_mbox, "From - x\n\nbody\n");
    const Resultado<QString> de_novo = garantir_pasta_destino(
        lf, QStringLiteral("Received messages"), QStringLiteral("Office"), 2024, QStringLiteral("03 - March"));
    QVERIFY(de_novo.ok);
    QCOMPARE(de_novo.valor, r.valor);
    QCOMPARE(testsupport::read_file(c.mes_mbox), QByteArray("From - x\n\nbody\n"));
}

void TstPastasDestino::pasta_ou_link_no_lugar_do_arquivo() {
    QTemporaryDir d;
    const QString lf = d.filePath(QStringLiteral("LF"));
    const CaminhosEstrutura c = caminhos_estrutura_organizada(lf, QStringLiteral("Sent messages"), QStringLiteral("A"),
                                                              2023, QStringLiteral("01 - January"));
    QVERIFY(QDir().mkpath(c.conta_mbox)); // a folder where the account's mbox belongs
    // The link below needs its parent folder; mkpath makes the account's .sbd on the way.
    QVERIFY(QDir().mkpath(c.ano_sbd));
    const QString alvo = d.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QFile::link(alvo, c.mes_mbox)); // a dangling link where the month file belongs
    const Resultado<QString> r = garantir_pasta_destino(lf, QStringLiteral("Sent messages"), QStringLiteral("A"), 2023,
                                                        QStringLiteral("01 - January"));
    // Something of another kind at an mbox's place does not stop the creator: it leaves it there
    // and goes on to the next level.
    QVERIFY(r.ok);
    QVERIFY(QFileInfo(c.conta_mbox).isDir());
    QVERIFY(QFileInfo(c.conta_sbd).isDir());
    // QFileInfo::exists follows links, so it reports a dangling one as missing. Opening the month
    // path for writing on that answer would create the target.
    QVERIFY(!QFileInfo::exists(alvo)); // never written through
}

// A plain file at an .sbd's place is an error, since the next level cannot be put inside it. The
// year's mbox is made before its .sbd, so it is already there when the call fails.
void TstPastasDestino::arquivo_no_lugar_do_sbd_e_erro() {
    QTemporaryDir d;
    const QString lf = d.filePath(QStringLiteral("LF"));
    const CaminhosEstrutura c = caminhos_estrutura_organizada(
        lf, QStringLiteral("Received messages"), QStringLiteral("A"), 2023, QStringLiteral("01 - January"));
    QVERIFY(QDir().mkpath(c.conta_sbd));
    testsupport::write_file(c.ano_sbd, "not a folder");
    const Resultado<QString> r = garantir_pasta_destino(lf, QStringLiteral("Received messages"), QStringLiteral("A"),
                                                        2023, QStringLiteral("01 - January"));
    QVERIFY(!r.ok);
    QVERIFY(r.erro.contains(QStringLiteral("2023.sbd")));
    QVERIFY(QFileInfo(c.ano_mbox).isFile()); // what was made before the failure stays
}

void TstPastasDestino::nao_identificados() {
    QTemporaryDir d;
    const QString lf = d.filePath(QStringLiteral("x/LF"));
    Resultado<QString> r = garantir_pasta_nao_identificados(lf);
    QVERIFY(r.ok);
    QCOMPARE(r.valor, lf + QStringLiteral("/Unidentified"));
    QVERIFY(QFileInfo(r.valor).isFile());
    // A folder that already has the name is accepted and stays a folder.
    QTemporaryDir d2;
    QVERIFY(QDir().mkpath(d2.filePath(QStringLiteral("Unidentified"))));
    r = garantir_pasta_nao_identificados(d2.path());
    QVERIFY(r.ok);
    QVERIFY(QFileInfo(r.valor).isDir());
}

// An account counts as having a structure once its .sbd folder exists under either category; the
// others are returned in the order given, repeats included.
void TstPastasDestino::estrutura_ja_existe() {
    QTemporaryDir d;
    const QString lf = d.path();
    QCOMPARE(contas_sem_estrutura(lf, {}), QStringList());
    QVERIFY(QDir().mkpath(lf + QStringLiteral("/Sent messages.sbd/OnlySent.sbd")));
    QVERIFY(QDir().mkpath(lf + QStringLiteral("/Received messages.sbd")));
    // Neither entry counts: FileOnly has an mbox without an .sbd, and Plain.sbd is a file, not a
    // folder.
    testsupport::write_file(lf + QStringLiteral("/Received messages.sbd/FileOnly"), "");
    testsupport::write_file(lf + QStringLiteral("/Received messages.sbd/Plain.sbd"), "");
    QCOMPARE(contas_sem_estrutura(lf, {QStringLiteral("OnlySent"), QStringLiteral("FileOnly"), QStringLiteral("Plain"),
                                       QStringLiteral("FileOnly")}),
             (QStringList{QStringLiteral("FileOnly"), QStringLiteral("Plain"), QStringLiteral("FileOnly")}));
#ifndef Q_OS_WIN
    // Account names match by exact case here; Windows is left out because its file systems usually
    // ignore case.
    QCOMPARE(contas_sem_estrutura(lf, {QStringLiteral("onlysent")}), QStringList{QStringLiteral("onlysent")});
#endif
}

QTEST_GUILESS_MAIN(TstPastasDestino)
#include "tst_pastas_destino.moc"
