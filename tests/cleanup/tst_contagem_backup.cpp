// The per-folder count comparison of ticked mail files against the backup, and
// the rule that pairs a file of the active profile with its place in the backup.
#include "cleanup/contagem_backup.h"
#include "platform/file_ops.h"
#include "support/failing_device.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace cleanup;
using testsupport::build_mbox;
using testsupport::write_file;

namespace {

// Builds an active profile and a backup side by side in a temporary folder, writes mbox files with
// known message counts into them, and runs the count comparison on a list of the profile's files.
// Perfis is created anew in each test, and its lf_a and lf_b return the full path of what they
// write, which the tests pass on as the ticked file or look for in an error. The tests cover the
// counts and totals, the progress callbacks, and the ways a comparison stops: an unreadable file,
// a refused pair or a cancellation. A failure comes back as a false result with text in erro,
// while a cancellation leaves as an exception.
struct Perfis {
    // Must stay declared before a and b, since members are initialised in declaration order and
    // both paths are built from it. Its destructor removes the whole tree.
    QTemporaryDir dir;
    QString a = dir.filePath("profile");
    QString b = dir.filePath("backup");
    Perfis() {
        QDir().mkpath(a + "/Mail/Local Folders");
        QDir().mkpath(b + "/Mail/Local Folders");
    }
    QString lf_a(const QString &nome, const QByteArray &c) const {
        write_file(a + "/Mail/Local Folders/" + nome, c);
        return a + "/Mail/Local Folders/" + nome;
    }
    QString lf_b(const QString &nome, const QByteArray &c) const {
        write_file(b + "/Mail/Local Folders/" + nome, c);
        return b + "/Mail/Local Folders/" + nome;
    }
};

} // namespace

class TstContagemBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contagens_e_totais();
    void lista_vazia_nada_acontece();
    void etapas_e_callbacks();
    void arquivo_ilegivel_para_a_comparacao_data();
    void arquivo_ilegivel_para_a_comparacao();
    void pares_recusados_data();
    void pares_recusados();
    void cancelamento_passa_sem_resultado();
    void rotulo_do_arquivo();
};

void TstContagemBackup::contagens_e_totais() {
    Perfis p;
    const QString igual = p.lf_a("Same", build_mbox(3));
    p.lf_b("Same", build_mbox(3));
    const QString sem_copia = p.lf_a("Zeta", build_mbox(2));
    // No copy is written for this one: an empty file counts 0 and a missing copy counts 0, so it
    // must not appear among the differences.
    const QString zero_zero = p.lf_a("Empty", QByteArray());
    const QString menos = p.lf_a("Inbox", build_mbox(5));
    p.lf_b("Inbox", build_mbox(4));
    const QString mais = p.lf_a("Archive", build_mbox(1));
    p.lf_b("Archive", build_mbox(6));
    const QString pasta_no_backup = p.lf_a("Drafts", build_mbox(2));
    QDir().mkpath(p.b + "/Mail/Local Folders/Drafts"); // a folder where the file should be: no copy
    const QString sub = p.a + "/Mail/Local Folders/Inbox.sbd/Old";
    write_file(sub, build_mbox(1));
    // Gone from the profile while the backup still holds its mail: 0 against 3.
    const QString sumiu = p.a + "/Mail/Local Folders/Gone";
    p.lf_b("Gone", build_mbox(3));

    // The list is deliberately out of order, with Zeta first, so the expected order below can't
    // come from the input.
    const auto r = comparar_contagem_pastas_selecionadas(
        p.a, p.b, {sem_copia, igual, zero_zero, menos, mais, pasta_no_backup, sub, sumiu});
    QVERIFY2(r, qPrintable(r.erro));
    const QString lf = QStringLiteral("Mail/Local Folders/");
    // Sorted by relative path, by character code ("Inbox" < "Inbox.sbd/Old").
    const QList<DivergenciaContagem> esperado{{lf + "Archive", 1, 6},       {lf + "Drafts", 2, 0},
                                              {lf + "Gone", 0, 3},          {lf + "Inbox", 5, 4},
                                              {lf + "Inbox.sbd/Old", 1, 0}, {lf + "Zeta", 2, 0}};
    // Same (3 and 3) and Empty (0 and 0) are left out because their counts agree.
    QCOMPARE(r.valor.divergencias, esperado);
    // The totals also take in the pairs that agree: 14 on the profile side and 16 in the backup,
    // each including the 3 messages of Same. Drafts adds nothing to the second, being a folder
    // there.
    QCOMPARE(r.valor.total_a, qint64(2 + 3 + 0 + 5 + 1 + 2 + 1));
    QCOMPARE(r.valor.total_b, qint64(3 + 4 + 6 + 3));
}

void TstContagemBackup::lista_vazia_nada_acontece() {
    Perfis p;
    int chamadas = 0;
    AcompanhamentoContagem ac;
    // Both callbacks raise the same counter, so a final 0 shows that neither ran for an empty
    // list.
    ac.etapa = [&](auto &&...) { ++chamadas; };
    ac.bomba_arquivo = [&] { ++chamadas; };
    const auto r = comparar_contagem_pastas_selecionadas(p.a, p.b, {}, ac);
    QVERIFY(r);
    QVERIFY(r.valor.divergencias.isEmpty());
    QCOMPARE(r.valor.total_a, 0);
    QCOMPARE(r.valor.total_b, 0);
    QCOMPARE(chamadas, 0);
}

void TstContagemBackup::etapas_e_callbacks() {
    Perfis p;
    const QString x = p.lf_a("Inbox", build_mbox(2));
    p.lf_b("Inbox", build_mbox(2));
    const QString y = p.lf_a("Sent", build_mbox(1)); // no copy in the backup: no backup step
    QStringList etapas;
    QStringList callbacks;
    int bombas_arquivo = 0, bombas_leitura = 0;
    AcompanhamentoContagem ac;
    // Absent optionals are written as "-", so the exact comparison below also checks which steps
    // send no percentage or notice.
    ac.etapa = [&](const QString &e, const QString &d, std::optional<double> pct, std::optional<QString> aviso) {
        etapas << e + " | " + d + " | " + (pct ? QString::number(*pct) : "-") + " | " + (aviso ? *aviso : "-");
    };
    // Called once before each file is read, it hands back the progress function for that read. The
    // recorded index counts ticked files and not reads, which is why "1/2" appears twice.
    ac.callback = [&](int i, int n, const QString &prefixo) {
        callbacks << QString("%1/%2 %3").arg(i).arg(n).arg(prefixo);
        return mailstore::callback_progresso([](const QString &) {});
    };
    ac.bomba_leitura = [&] { ++bombas_leitura; };
    ac.bomba_arquivo = [&] { ++bombas_arquivo; };
    QVERIFY(comparar_contagem_pastas_selecionadas(p.a, p.b, {x, y}, ac));
    const QString aviso = "I'm only reading and counting. Nothing is being changed in this step.";
    const QString rx = nome_arquivo_limpeza(x, p.a), ry = nome_arquivo_limpeza(y, p.a);
    // The percentage counts the folders already finished: 0 of 2 gives 0 for the first, 1 of 2
    // gives 50 for the second. Backup steps carry neither percentage nor notice.
    QCOMPARE(
        etapas,
        QStringList({"Checking against the backup — folder 1 of 2 | Current profile: " + rx + " | 0 | " + aviso,
                     "Checking against the backup — folder 1 of 2 | Backup: " + rx + " | - | -",
                     "Checking against the backup — folder 2 of 2 | Current profile: " + ry + " | 50 | " + aviso}));
    QCOMPARE(callbacks, QStringList({"1/2 Current profile: ", "1/2 Backup: ", "2/2 Current profile: "}));
    // One call for each ticked file, although three reads take place: Inbox on both sides and Sent
    // in the profile only. The reading callback has just a lower bound, one for each of those
    // reads.
    QCOMPARE(bombas_arquivo, 2);
    QVERIFY(bombas_leitura >= 3);
}

void TstContagemBackup::arquivo_ilegivel_para_a_comparacao_data() {
    QTest::addColumn<QString>("lado");
    QTest::newRow("unreadable in the active profile") << "a";
    QTest::newRow("unreadable in the backup") << "b";
    QTest::newRow("unreadable on both sides") << "ab";
}

void TstContagemBackup::arquivo_ilegivel_para_a_comparacao() {
    // Two unreadable copies used to "match" at 0, and one looked like mail deleted since the backup.
    QFETCH(QString, lado);
    Perfis p;
    const QString ok = p.lf_a("Archive", build_mbox(2));
    p.lf_b("Archive", build_mbox(2));
    const QString a = p.lf_a("Inbox", build_mbox(3));
    const QString b = p.lf_b("Inbox", build_mbox(3));
    // Set up after the files are written, so both copies of Inbox exist with 3 messages and only
    // reading them fails.
    testsupport::FalhasInjetadas f;
    if (lado.contains('a'))
        f.leitura_falha("profile/Mail/Local Folders/Inbox");
    if (lado.contains('b'))
        f.leitura_falha("backup/Mail/Local Folders/Inbox");
    const auto r = comparar_contagem_pastas_selecionadas(p.a, p.b, {ok, a});
    QVERIFY(!r);
    // With both sides unreadable the error must name the profile's copy, as that side is read
    // first.
    QVERIFY2(r.erro.contains(QDir::toNativeSeparators(lado.startsWith('a') ? a : b)), qPrintable(r.erro));
    QVERIFY(r.erro.startsWith("I couldn't read this folder to count its emails"));
    // Archive is readable and holds 2 messages, yet total_a is 0: a failed comparison hands back
    // no partial counts.
    QVERIFY(r.valor.divergencias.isEmpty() && r.valor.total_a == 0);
}

void TstContagemBackup::pares_recusados_data() {
    QTest::addColumn<QString>("caso");
    QTest::newRow("file outside the profile") << "fora";
    QTest::newRow("relative path climbing out") << "ponto_ponto";
    QTest::newRow("backup is the profile") << "mesmo";
    QTest::newRow("backup is the profile through a link") << "link";
    QTest::newRow("backup inside the profile") << "dentro";
    QTest::newRow("backup holds the profile") << "contem";
    QTest::newRow("pair is one file") << "um_arquivo";
    QTest::newRow("active file is a folder") << "pasta";
}

void TstContagemBackup::pares_recusados() {
    QFETCH(QString, caso);
    Perfis p;
    QString a = p.a, b = p.b;
    QString arquivo = p.lf_a("Inbox", build_mbox(2));
    QString trecho;
    if (caso == "fora") {
        write_file(p.dir.filePath("elsewhere/Inbox"), build_mbox(1));
        arquivo = p.dir.filePath("elsewhere/Inbox");
        trecho = "outside the active profile";
    } else if (caso == "ponto_ponto") {
        write_file(p.dir.filePath("elsewhere/Inbox"), build_mbox(1));
        // As plain text this path begins with the profile's folder, but the two ".." steps lead to
        // its sibling "elsewhere". A check on the prefix alone would let it through.
        arquivo = p.a + "/Mail/../../elsewhere/Inbox";
        trecho = "outside the active profile";
    } else if (caso == "mesmo") {
        // The trailing slash makes the two strings differ while the folder is the same.
        b = p.a + "/";
        trecho = "is the active profile itself";
    } else if (caso == "link") {
        QVERIFY(QFile::link(p.a, p.dir.filePath("backup-link")));
        b = p.dir.filePath("backup-link");
        trecho = "is the active profile itself";
    } else if (caso == "dentro") {
        b = p.a + "/Backups/b1";
        QDir().mkpath(b);
        trecho = "lies inside the active profile";
    } else if (caso == "contem") {
        // Here the profile moves instead: it is created inside the backup folder, and b keeps its
        // usual value.
        a = p.dir.filePath("backup/profile");
        QDir().mkpath(a + "/Mail/Local Folders");
        arquivo = a + "/Mail/Local Folders/Inbox";
        write_file(arquivo, build_mbox(1));
        trecho = "holds the active profile";
    } else if (caso == "um_arquivo") {
        QFile::remove(p.b + "/Mail/Local Folders");
        QDir(p.b + "/Mail/Local Folders").removeRecursively();
        // The two roots remain separate folders, and only Local Folders in the backup links to the
        // profile's. The checks on the roots therefore pass, and the refusal has to come from
        // comparing the two files themselves.
        QVERIFY(QFile::link(p.a + "/Mail/Local Folders", p.b + "/Mail/Local Folders"));
        trecho = "one and the same file";
    } else if (caso == "pasta") {
        arquivo = p.a + "/Mail/Local Folders/Inbox.sbd";
        QDir().mkpath(arquivo);
        trecho = "not a regular file";
    }
    const auto r = comparar_contagem_pastas_selecionadas(a, b, {arquivo});
    QVERIFY(!r);
    QVERIFY2(r.erro.contains(trecho), qPrintable(r.erro));
    // For a refused pair, par_no_backup must give the very same text as the comparison. The folder
    // case is left out and checked through the comparison alone.
    if (caso != "pasta") {
        const auto par = par_no_backup(a, b, arquivo);
        QVERIFY(!par);
        QCOMPARE(par.erro, r.erro);
    }
}

void TstContagemBackup::cancelamento_passa_sem_resultado() {
    Perfis p;
    const QString x = p.lf_a("Inbox", build_mbox(2));
    p.lf_b("Inbox", build_mbox(2));
    AcompanhamentoContagem ac;
    int etapas = 0;
    ac.etapa = [&](auto &&...) {
        // With one ticked file the first step is the profile's and the second the backup's, so the
        // exception is thrown after the profile side has been counted and must pass through the
        // comparison uncaught.
        if (++etapas == 2)
            throw mailstore::LimpezaCancelada{};
    };
    QVERIFY_THROWS_EXCEPTION(mailstore::LimpezaCancelada, comparar_contagem_pastas_selecionadas(p.a, p.b, {x}, ac));
    // The accepted case of the pairing rule: the relative path comes back with native separators,
    // the backup path with forward slashes.
    const auto par = par_no_backup(p.a, p.b, x);
    QVERIFY(par);
    QCOMPARE(par.valor.caminho_relativo, QDir::toNativeSeparators("Mail/Local Folders/Inbox"));
    QCOMPARE(par.valor.caminho_backup, p.b + "/Mail/Local Folders/Inbox");
}

void TstContagemBackup::rotulo_do_arquivo() {
    Perfis p;
    // 13107200 bytes divided by 1048576 is exactly 12.5, hence "12.50 MB" in the labels below.
    const QString x = p.lf_a("Inbox", QByteArray(13107200, 'x'));
    QCOMPARE(nome_arquivo_limpeza(x, p.a), QDir::toNativeSeparators("Mail/Local Folders/Inbox") + "  (12.50 MB)");
    // Without a base folder the label keeps just the file name; with a base that doesn't contain
    // the file, as in the next check, the relative path climbs out through "..".
    QCOMPARE(nome_arquivo_limpeza(x), QStringLiteral("Inbox  (12.50 MB)"));
    QCOMPARE(nome_arquivo_limpeza(x, p.b),
             QDir::toNativeSeparators("../profile/Mail/Local Folders/Inbox") + "  (12.50 MB)");
    // The file doesn't exist, so the label is the path alone, with no size after it.
    QCOMPARE(nome_arquivo_limpeza(p.a + "/Mail/Gone", p.a), QDir::toNativeSeparators("Mail/Gone"));
}

QTEST_GUILESS_MAIN(TstContagemBackup)
#include "tst_contagem_backup.moc"
