/*
 * Checks the creation and counting of the Local Folders tree, in which each category, account,
 * year and month has an mbox file and the levels above the months also have a ".sbd" folder for
 * their children. Tests count what a period needs, create it, and count again, so counting and
 * creating must agree on names and on what exists. Others place obstacles or mail beforehand to
 * show that existing entries are kept. The last tests list the accounts found on disk and use that
 * list to complete a single year.
 */
#include "mailstore/naming.h"
#include "organiser/esqueleto_pastas.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every entry under `raiz`, relative, sorted, folders marked with "/".
QStringList listar(const QString &raiz) {
    QStringList r;
    // Hidden and System bring in dot files and dangling links, so stray entries cannot escape the
    // comparison of two trees.
    QDirIterator it(raiz, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString c = it.next();
        r.append(QDir(raiz).relativeFilePath(c) + (it.fileInfo().isDir() ? "/" : ""));
    }
    // The iterator promises no order, so two listings can be compared only once sorted.
    r.sort();
    return r;
}

// Gives the path of a month's mbox, for example lf/Sent messages.sbd/A.sbd/2024.sbd/01 - January.
QString mes(const QString &lf, const QString &cat, const QString &conta, int ano, const QString &m) {
    return QStringLiteral("%1/%2.sbd/%3.sbd/%4.sbd/%5").arg(lf, cat, conta).arg(ano).arg(m);
}

} // namespace

class TstEsqueletoPastas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contagem_segue_a_formula_data() {
        QTest::addColumn<QStringList>("contas");
        QTest::addColumn<int>("ano_inicio");
        QTest::addColumn<int>("ano_fim");
        QTest::addColumn<int>("total");
        // The total is 2 categories, 2 entries per account, and 26 per account and year (a year
        // and 12 months under both categories). Here that is 2 + 2 + 5 × 26 = 134; the ".sbd"
        // folders are not counted separately.
        QTest::newRow("one account, 2020-2024") << QStringList{"A"} << 2020 << 2024 << 134;
        QTest::newRow("empty list is Main Account") << QStringList{} << 2024 << 2024 << 2 + 2 + 26;
        QTest::newRow("two accounts, one year") << QStringList{"A", "B"} << 2025 << 2025 << 2 + 4 + 52;
        // No year falls in the range, but the 2 categories and the account's 2 entries are still
        // made.
        QTest::newRow("start after end: categories and accounts") << QStringList{"A"} << 2025 << 2024 << 4;
    }
    void contagem_segue_a_formula() {
        QFETCH(QStringList, contas);
        QFETCH(int, ano_inicio);
        QFETCH(int, ano_fim);
        QFETCH(int, total);
        QTemporaryDir tmp;
        const QString lf = tmp.filePath("Mail/Local Folders");
        // The root does not exist yet; counting must report everything as missing rather than
        // fail.
        const ContagemPastas antes = contar_pastas_do_periodo(lf, contas, ano_inicio, ano_fim);
        QCOMPARE(antes.existentes, 0);
        QCOMPARE(antes.faltantes, total);
        QVERIFY(criar_pastas_locais_por_periodo(lf, contas, ano_inicio, ano_fim).ok);
        const ContagemPastas depois = contar_pastas_do_periodo(lf, contas, ano_inicio, ano_fim);
        QCOMPARE(depois.existentes, total);
        QCOMPARE(depois.faltantes, 0);
        // A second creation adds nothing.
        const QStringList arvore = listar(lf);
        QVERIFY(criar_pastas_locais_por_periodo(lf, contas, ano_inicio, ano_fim).ok);
        QCOMPARE(listar(lf), arvore);
        // No .msf index may be created, and the loop below requires each mbox to be an empty file.
        QVERIFY(!arvore.join(' ').contains(".msf"));
        for (const QString &e : arvore)
            if (!e.endsWith('/'))
                QCOMPARE(QFileInfo(lf + "/" + e).size(), 0);
    }

    // Years 2020-2023 complete under both categories, 2024 missing: 108 exist, 26 missing.
    void parte_ja_existe() {
        QTemporaryDir tmp;
        const QString lf = tmp.filePath("Mail/Local Folders");
        QVERIFY(criar_pastas_locais_por_periodo(lf, {"A"}, 2020, 2023).ok);
        const ContagemPastas c = contar_pastas_do_periodo(lf, {"A"}, 2020, 2024);
        // 2 + 2 + 4 × 26 = 108, and the year 2024 adds the other 26.
        QCOMPARE(c.existentes, 108);
        QCOMPARE(c.faltantes, 26);
        QVERIFY(criar_pastas_locais_por_periodo(lf, {"A"}, 2020, 2024).ok);
        QCOMPARE(contar_pastas_do_periodo(lf, {"A"}, 2020, 2024).faltantes, 0);
    }

    // What exists is never opened or written: a filled mbox, a folder where an
    // mbox belongs, a dangling link.
    void o_que_existe_fica() {
        QTemporaryDir tmp;
        const QString lf = tmp.filePath("Mail/Local Folders");
        const QString cheio = mes(lf, "Received messages", "A", 2024, "03 - March");
        const QByteArray conteudo = "From - x\nSubject: keep me\n\nbody\n";
        QVERIFY(testsupport::write_file(cheio, conteudo));
        // Whatever its type, an entry that has the right name takes the place: this folder counts
        // as existing and is not replaced.
        QVERIFY(QDir().mkpath(lf + "/Sent messages.sbd/A")); // a folder where the account mbox belongs
        const QString alvo_link = tmp.filePath("outside/target");
        const QString link = mes(lf, "Sent messages", "A", 2024, "01 - January");
        // QFile::link does not create the folders above the link.
        QVERIFY(QDir().mkpath(QFileInfo(link).path()));
        QVERIFY(QFile::link(alvo_link, link));

        const ContagemPastas c = contar_pastas_do_periodo(lf, {"A"}, 2024, 2024);
        // The filled month, the folder named A and the link. The dangling link has to count
        // although QFileInfo::exists, which follows links, reports false for one; the ".sbd"
        // folders made on the way do not count.
        QCOMPARE(c.existentes, 3);
        QVERIFY(criar_pastas_locais_por_periodo(lf, {"A"}, 2024, 2024).ok);
        QCOMPARE(testsupport::read_file(cheio), conteudo);
        QVERIFY(QFileInfo(lf + "/Sent messages.sbd/A").isDir());
        QVERIFY(QFileInfo(lf + "/Sent messages.sbd/A.sbd").isDir());
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(!QFileInfo::exists(alvo_link)); // nothing was written through the link
        QCOMPARE(contar_pastas_do_periodo(lf, {"A"}, 2024, 2024).faltantes, 0);
    }

    void falha_de_criacao_para_e_explica() {
        QTemporaryDir tmp;
        const QString lf = tmp.filePath("Mail/Local Folders");
        // Blocks the account's folder level under the first category, so creation fails midway.
        QVERIFY(testsupport::write_file(lf + "/Received messages.sbd/A.sbd", "a file where a folder belongs"));
        const ResultadoSimples r = criar_pastas_locais_por_periodo(lf, {"A"}, 2024, 2024);
        QVERIFY(!r.ok);
        QVERIFY(r.erro.contains("A.sbd"));
        // Shows the order: the account's mbox comes before its ".sbd" folder, and Received before
        // Sent. Creation stops at the first failure and does not undo earlier steps.
        QVERIFY(QFileInfo::exists(lf + "/Received messages.sbd/A")); // what was made before stays
        QVERIFY(!QFileInfo::exists(lf + "/Sent messages"));
    }

    void nomes_recusados_nao_ganham_pastas() {
        QTemporaryDir tmp;
        const QString lf = tmp.filePath("Mail/Local Folders");
        const QStringList contas{"Good", "..", "a/b", QString("tab\there"), "."};
        // Refused names come back in the order in which they were given.
        QCOMPARE(nomes_contas_recusados(contas), (QStringList{"..", "a/b", QString("tab\there"), "."}));
        // Only "Good" is counted, which gives the total for one account and one year; refused
        // names are left out without making the call fail.
        QCOMPARE(contar_pastas_do_periodo(lf, contas, 2024, 2024).faltantes, 2 + 2 + 26);
        QVERIFY(criar_pastas_locais_por_periodo(lf, contas, 2024, 2024).ok);
        QCOMPARE(QDir(lf + "/Received messages.sbd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{"Good", "Good.sbd"}));
        QVERIFY(!QFileInfo::exists(tmp.filePath("Mail/2024")));
    }

    // Layout names compare exactly: "a" and "A" are two accounts.
    void nomes_diferem_por_caixa() {
        QTemporaryDir tmp;
        const QString lf = tmp.filePath("Mail/Local Folders");
        QVERIFY(criar_pastas_locais_por_periodo(lf, {"A"}, 2024, 2024).ok);
        // The 2 categories are shared and already exist, so of the 30 entries for "a" only its 2
        // account entries and 26 year and month entries are missing.
        QCOMPARE(contar_pastas_do_periodo(lf, {"a"}, 2024, 2024).faltantes, 26 + 2);
    }

    void calendario_completa_o_ano() {
        QTemporaryDir tmp;
        const QString lf = tmp.filePath("Mail/Local Folders");
        // The accounts are given out of order so that the sorting checked below is not a
        // coincidence.
        QVERIFY(criar_pastas_locais_por_periodo(lf, {"B", "A"}, 2023, 2023).ok);
        // Loose entries that are no account folder are ignored.
        QVERIFY(testsupport::write_file(lf + "/Received messages.sbd/loose", ""));
        const QList<ContaOrganizada> contas = contas_organizadas(lf);
        // Two accounts under two categories, with each pair a separate item: Received A, Received
        // B, Sent A, Sent B.
        QCOMPARE(contas.size(), 4);
        QCOMPARE(contas[0].categoria, QString("Received messages"));
        QCOMPARE(contas[0].nome_conta, QString("A")); // sorted by name
        QCOMPARE(contas[3].categoria, QString("Sent messages"));
        // Each item lacks the year's mbox and 12 months, 13 in all, so 52.
        QCOMPARE(contar_faltantes_do_ano(lf, contas, 2025), 4 * 13);

        // Year file without its folder: 12 for that account; folder without its file: 1.
        QVERIFY(testsupport::write_file(lf + "/Received messages.sbd/A.sbd/2025", "keep"));
        QVERIFY(QDir().mkpath(lf + "/Sent messages.sbd/A.sbd/2025.sbd"));
        const QString mes_cheio = mes(lf, "Sent messages", "A", 2025, "05 - May");
        QVERIFY(testsupport::write_file(mes_cheio, "From - x\n\nmail\n"));
        // In list order: Received A has its year file and lacks 12 months; Received B lacks all
        // 13; Sent A lacks the year file and 11 months, since May exists; Sent B lacks 13. The sum
        // is 50.
        QCOMPARE(contar_faltantes_do_ano(lf, contas, 2025), 12 + 13 + (1 + 11) + 13);
        QVERIFY(criar_ano_nas_contas(lf, contas, 2025).ok);
        QCOMPARE(contar_faltantes_do_ano(lf, contas, 2025), 0);
        // Completing the year must leave the files that were already there byte for byte as they
        // were.
        QCOMPARE(testsupport::read_file(lf + "/Received messages.sbd/A.sbd/2025"), QByteArray("keep"));
        QCOMPARE(testsupport::read_file(mes_cheio), QByteArray("From - x\n\nmail\n"));
        for (const QString &m : MESES_DECRESCENTE)
            QVERIFY(QFileInfo::exists(mes(lf, "Received messages", "B", 2025, m)));
    }

    void calendario_so_enviados() {
        QTemporaryDir tmp;
        const QString lf = tmp.filePath("Mail/Local Folders");
        // The ".sbd" folder alone makes an account; neither its mbox nor the Received category is
        // needed.
        QVERIFY(QDir().mkpath(lf + "/Sent messages.sbd/Only.sbd"));
        const QList<ContaOrganizada> contas = contas_organizadas(lf);
        QCOMPARE(contas.size(), 1);
        // The missing mbox files of the account and the category are not included: only the year
        // and its 12 months count.
        QCOMPARE(contar_faltantes_do_ano(lf, contas, 2025), 13);
        // A root that does not exist gives an empty list.
        QVERIFY(contas_organizadas(tmp.filePath("nothing")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstEsqueletoPastas)
#include "tst_esqueleto_pastas.moc"
