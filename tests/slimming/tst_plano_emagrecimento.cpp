// The slimming plan for a 3 March 2024 cut-off and the dry run of a boundary file.
#include "mailstore/mbox_tipos.h"
#include "slimming/datas_emagrecimento.h"
#include "slimming/plano_emagrecimento.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace slimming;
using testsupport::MessageBuilder;
using testsupport::write_file;

namespace {
// The time of day matters as well as the date: previa places messages one second before 14:30 and
// exactly at it.
const QDateTime CORTE = sem_fuso(QDate(2024, 3, 3), QTime(14, 30));
const QString CONTA = QStringLiteral("Mail/Local Folders/Received messages.sbd/Home.sbd/");

QByteArray mensagem(int n, const QByteArray &data) {
    return MessageBuilder(n).date(data).build();
}
} // namespace

class TstPlanoEmagrecimento : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row is a path and the list it should land in. Paths with a recognised category, a year
    // and a month are compared with March 2024; those that do not fit that shape go to the
    // boundary list, where single messages are judged.
    void plano_data() {
        QTest::addColumn<QString>("relativo");
        QTest::addColumn<QString>("lista"); // "inteiro", "fronteira" or "" (left out)
        QTest::newRow("February of the cut-off's year") << CONTA + "2024.sbd/02 - February"
                                                        << "inteiro";
        // March holds mail from both sides of the cut-off on the 3rd, so it can be neither deleted
        // whole nor skipped.
        QTest::newRow("the cut-off's own month") << CONTA + "2024.sbd/03 - March"
                                                 << "fronteira";
        QTest::newRow("a later month") << CONTA + "2024.sbd/04 - April"
                                       << "";
        // The year decides before the month: 12 is greater than 3, but 2023 is before 2024, so the
        // file is entirely old.
        QTest::newRow("December of the year before") << CONTA + "2023.sbd/12 - December"
                                                     << "inteiro";
        QTest::newRow("month without leading zero") << CONTA + "2024.sbd/2 - February"
                                                    << "inteiro";
        QTest::newRow("two digits alone") << CONTA + "2024.sbd/02"
                                          << "inteiro";
        // A name that gives no month says nothing about the age of the mail inside, so the file is
        // neither deleted whole nor left out.
        QTest::newRow("a word as month") << CONTA + "2024.sbd/Misc"
                                         << "fronteira";
        // The number is compared without a check that such a month exists. Since 13 comes after 3
        // in the same year, the file is left out like April.
        QTest::newRow("month 13 is later") << CONTA + "2024.sbd/13 - Thirteen"
                                           << "";
        QTest::newRow("Sent messages") << "Mail/Local Folders/Sent messages.sbd/Home.sbd/2023.sbd/05 - May"
                                       << "inteiro";
        // The category name is matched with its exact case. With a small r the path is not
        // recognised, and even a month of 2023 goes to the boundary list.
        QTest::newRow("category in another case")
            << "Mail/Local Folders/received messages.sbd/Home.sbd/2023.sbd/05 - May"
            << "fronteira";
        QTest::newRow("letters instead of a year") << CONTA + "Old.sbd/05 - May"
                                                   << "fronteira";
        QTest::newRow("Inbox") << "Mail/Local Folders/Inbox"
                               << "fronteira";
        QTest::newRow("category file") << "Mail/Local Folders/Received messages"
                                       << "fronteira";
        QTest::newRow("account file") << "Mail/Local Folders/Received messages.sbd/Home"
                                      << "fronteira";
        // Here 2023 is the mailbox file itself and not a folder with months in it, so the past
        // year in its name is not enough to delete it whole.
        QTest::newRow("year file") << CONTA + "2023"
                                   << "fronteira";
        QTest::newRow("Unidentified") << "Mail/Local Folders/Unidentified"
                                      << "fronteira";
    }
    void plano() {
        QFETCH(QString, relativo);
        QFETCH(QString, lista);
        QTemporaryDir dir;
        const QString caminho = dir.filePath(relativo);
        write_file(caminho, testsupport::build_mbox(3));
        const Resultado<PlanoEmagrecimento> p = montar_plano_emagrecimento({caminho}, CORTE);
        QVERIFY(p);
        QCOMPARE(p.valor.esvaziar_inteiro.size(), 0);
        if (lista == "inteiro") {
            // A whole deletion carries the message count and the size in bytes as well as the
            // path. The 3 is the number of messages build_mbox was asked for, so the plan has to
            // have counted them in the file.
            QCOMPARE(p.valor.apagar_inteiro, (QList<ItemApagarInteiro>{{caminho, 3, QFileInfo(caminho).size()}}));
            QVERIFY(p.valor.processar_fronteira.isEmpty());
        } else if (lista == "fronteira") {
            QVERIFY(p.valor.apagar_inteiro.isEmpty());
            QCOMPARE(p.valor.processar_fronteira, (QList<ItemFronteira>{{caminho}}));
        } else {
            QVERIFY(p.valor.apagar_inteiro.isEmpty());
            QVERIFY(p.valor.processar_fronteira.isEmpty());
        }
    }

    void passos_e_arquivos_pulados() {
        QTemporaryDir dir;
        QStringList caminhos;
        // Of the 11 paths, f2 is not a mailbox and the last one does not exist. Both are skipped
        // without failing the plan, which leaves 9 items and 9 announced steps.
        for (int i = 1; i <= 10; ++i) {
            const QString c = dir.filePath(QStringLiteral("f%1").arg(i));
            write_file(c, i == 2 ? QByteArray("not mail\n") : testsupport::build_mbox(1));
            caminhos << c;
        }
        caminhos << dir.filePath("missing");
        QStringList etapas;
        QList<double> pcts;
        AcompanhamentoPlano a;
        a.etapa = [&](const QString &e, const QString &, std::optional<double> p, std::optional<QString> aviso) {
            etapas << e;
            pcts << *p;
            QCOMPARE(*aviso, QStringLiteral("I'm only reading. Nothing is being deleted in this step."));
        };
        const Resultado<PlanoEmagrecimento> p = montar_plano_emagrecimento(caminhos, CORTE, a);
        QVERIFY(p);
        QCOMPARE(p.valor.processar_fronteira.size(), 9);
        QCOMPARE(etapas.size(), 9);
        QCOMPARE(etapas.first(), QStringLiteral("Building the cleanup plan — folder 1 of 11"));
        QCOMPARE(etapas.at(1), QStringLiteral("Building the cleanup plan — folder 3 of 11"));
        // Numbering and percentage follow the position in the given list, skipped files included.
        // The second step is for f3: folder 3 of 11, with two folders behind it, so 2 / 11 * 100,
        // about 18.2.
        QCOMPARE(pcts.at(1), 2.0 / 11 * 100);

        // An empty list shows no step.
        etapas.clear();
        QVERIFY(montar_plano_emagrecimento({}, CORTE, a).valor.processar_fronteira.isEmpty());
        QVERIFY(etapas.isEmpty());

        // A cancel from the step passes through.
        a.etapa = [](auto &&...) { throw mailstore::LimpezaCancelada{}; };
        // The exception has to leave the function as it is. Turned into a failed Resultado, a
        // cancel by the user would look like an error in reading the folders.
        QVERIFY_THROWS_EXCEPTION(mailstore::LimpezaCancelada, montar_plano_emagrecimento(caminhos, CORTE, a));
    }

    void previa() {
        QTemporaryDir dir;
        const QString c = dir.filePath("Inbox");
        // The five messages cover one second before the cut-off, the cut-off itself, no date, an
        // unreadable date and a clearly old date. Just the first and the last are due to leave.
        const QByteArray velha = mensagem(1, "Sun, 3 Mar 2024 14:29:59 -0000");
        const QByteArray no_corte = mensagem(2, "Sun, 3 Mar 2024 14:30:00 -0000");
        const QByteArray sem_data = MessageBuilder(3).sem_header("Date").build();
        const QByteArray ilegivel = mensagem(4, "someday");
        const QByteArray antiga = mensagem(5, "Mon, 1 Jan 2018 10:00:00 -0000");
        write_file(c, testsupport::join_mbox({velha, no_corte, sem_data, ilegivel, antiga}));
        qint64 ultimas = 0;
        // The callback overwrites ultimas at each report, so it ends with the last count of
        // messages read. The value 5 shows that the progress reaches the end of the file and
        // counts messages that stay, too.
        const Resultado<PreviaFronteira> r =
            calcular_seria_apagado_fronteira(c, CORTE, {}, [&](qint64 lidas, qint64, qint64) { ultimas = lidas; });
        QVERIFY(r);
        // Two messages would be deleted and three kept. The bytes are the sum of the two deleted
        // messages, so the message exactly at the cut-off adds nothing.
        QCOMPARE(r.valor, (PreviaFronteira{2, 3, qint64(velha.size() + antiga.size())}));
        QCOMPARE(ultimas, 5);

        // A microsecond before the cut-off counts as old.
        QVERIFY(calcular_seria_apagado_fronteira(c, CORTE.addMSecs(-1)).valor.apagar == 2);

        // Unreadable or missing: an error naming the file, never "nothing to delete".
        const Resultado<PreviaFronteira> falta = calcular_seria_apagado_fronteira(dir.filePath("nope"), CORTE);
        QVERIFY(!falta);
        QVERIFY(falta.erro.contains("nope"));
        QFile::setPermissions(c, QFile::WriteOwner);
        // An account with full rights, such as root, can read the file even without read
        // permission. The check is then skipped, because the error it waits for cannot occur.
        if (!QFileInfo(c).isReadable()) {
            const Resultado<PreviaFronteira> r2 = calcular_seria_apagado_fronteira(c, CORTE);
            QVERIFY(!r2);
            QVERIFY(r2.erro.contains("Inbox"));
        }
    }
};

QTEST_GUILESS_MAIN(TstPlanoEmagrecimento)
#include "tst_plano_emagrecimento.moc"
