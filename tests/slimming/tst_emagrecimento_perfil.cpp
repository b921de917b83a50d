// The guided slimming without a window: its questions in order, the run and
// its journal entry; a refusal while another operation holds the profile and a
// cancel both change nothing and journal nothing.
#include "mailstore/diario_emagrecimento.h"
#include "mailstore/journal.h"
#include "mailstore/naming.h"
#include "mailstore/trava_perfil.h"
#include "platform/process_table.h"
#include "slimming/emagrecimento_perfil.h"
#include "support/failing_device.h"
#include "support/message_builder.h"
#include "support/morte_simulada.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <set>
#include <thread>

using namespace slimming;
using testsupport::FalhasInjetadas;
using testsupport::join_mbox;
using testsupport::MessageBuilder;
using testsupport::read_file;
using testsupport::write_file;

namespace {

QByteArray velha(int n) {
    return MessageBuilder(n).date("Mon, 1 Jan 2018 10:00:00 -0000").body("old " + QByteArray::number(n)).build();
}
// After the 2020 cut-off the tests give.
QByteArray nova(int n) {
    return MessageBuilder(n).date("Mon, 10 Jun 2024 10:00:00 -0000").body("new " + QByteArray::number(n)).build();
}

// The slimming's per-file journal lines: each line's id with its settlement
// (none while unsettled), and the line's own details.
struct LinhasArquivo {
    std::map<QString, std::optional<bool>> estado; // id -> confirmed / withdrawn / unsettled
    std::map<QString, JsonOrdenado> detalhes;
};
LinhasArquivo linhas_por_arquivo() {
    LinhasArquivo r;
    for (const EntradaRegistroAcoes &e : carregar_registro_acoes(QDate(2000, 1, 1), QDate::currentDate().addDays(1))) {
        if (e.tipo() != QLatin1StringView(mailstore::TIPO_EMAGRECIMENTO_ARQUIVO))
            continue;
        const JsonOrdenado d = e.detalhes();
        const QString id = texto_json(d.value("id", JsonOrdenado()));
        const QString estado = texto_json(d.value("estado", JsonOrdenado()));
        if (estado == u"pendente") {
            r.detalhes[id] = d;
            r.estado.try_emplace(id, std::nullopt);
        } else {
            r.estado[id] = estado == u"confirmada";
        }
    }
    return r;
}

int entradas_emagrecimento() {
    int n = 0;
    for (const EntradaRegistroAcoes &e : carregar_registro_acoes(QDate(2000, 1, 1), QDate::currentDate().addDays(1)))
        n += e.tipo() == TIPO_EMAGRECIMENTO_PERFIL;
    return n;
}

} // namespace

class TstEmagrecimentoPerfil : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    QString ativo, backup;
    QString a(const QString &rel) const { return ativo + "/Mail/Local Folders/" + rel; }
    QString b(const QString &rel) const { return backup + "/Mail/Local Folders/" + rel; }

private Q_SLOTS:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        ativo = tmp->filePath("profile");
        backup = tmp->filePath("backup");
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{});
        registrar_acao_recuperacao_em(QDateTime::currentDateTime().addDays(-10), QString::fromLatin1(TIPO_BACKUP),
                                      "Active profile backup completed in " + backup,
                                      DetalhesBackup{ativo, backup, 1, 1}.para_json());
        const QByteArray inbox = join_mbox({velha(1), velha(2), nova(3)});
        write_file(a("Inbox"), inbox);
        write_file(b("Inbox"), inbox);
    }
    void cleanup() { platform::set_process_table_para_testes(std::nullopt); }

    void fluxo_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QStringList>("perguntas");
        QTest::newRow("runs to its end") << "run"
                                         << QStringList{"thunderbird", "choice", "backup check",
                                                        "Confirm cleaning the active profile?", "thunderbird"};
        QTest::newRow("another operation holds the profile") << "busy" << QStringList{};
        QTest::newRow("cancelled during the count") << "cancel" << QStringList{"thunderbird", "choice"};
        QTest::newRow("confirmation refused")
            << "no" << QStringList{"thunderbird", "choice", "backup check", "Confirm cleaning the active profile?"};
    }
    void fluxo() {
        QFETCH(QString, caso);
        QFETCH(QStringList, perguntas);
        const QByteArray antes = read_file(a("Inbox"));
        const int entradas = entradas_emagrecimento();

        QStringList feitas;
        PerguntasEmagrecimento p;
        p.thunderbird_fechado = [&] {
            feitas << "thunderbird";
            return true;
        };
        p.escolher_pastas = [&](QSet<QString> &) -> std::optional<QStringList> {
            feitas << "choice";
            return QStringList{a("Inbox")};
        };
        p.sim_nao = [&](const QString &titulo, const QString &) {
            feitas << titulo;
            return caso != "no";
        };
        p.prosseguir_com_divergencia = [&](const cleanup::ComparacaoContagem &) {
            feitas << "difference";
            return false;
        };
        p.conferir_backup = [&](const QString &, const QString &) {
            feitas << "backup check";
            return true;
        };
        AcompanhamentoEmagrecimento ac;
        bool contando = false;
        ac.abrir_progresso = [&](const QString &t) { contando = t == QStringLiteral("Checking against the backup"); };
        ac.cancelado = [&] { return caso == "cancel" && contando; };
        EntradaEmagrecimento e;
        e.caminho_perfil_ativo = ativo;
        e.caminho_perfil_backup = backup;
        e.corte_fixo = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);

        QSemaphore dentro, pode_sair;
        std::thread dono;
        if (caso == "busy") {
            dono = std::thread([&] {
                const auto trava = mailstore::tomar_trava_perfil(ativo, QStringLiteral("duplicate removal"));
                dentro.release();
                pode_sair.acquire();
            });
            QVERIFY(dentro.tryAcquire(1, 10000));
        }
        const FimEmagrecimento fim = emagrecer_perfil(e, p, ac);
        if (dono.joinable()) {
            pode_sair.release();
            dono.join();
        }

        QCOMPARE(feitas, perguntas);
        if (caso == "run") {
            QVERIFY(fim.executou);
            QCOMPARE(fim.est.apagadas, 2);
            QCOMPARE(fim.est.mantidas, 1);
            QCOMPARE(read_file(a("Inbox")), nova(3));
            QCOMPARE(entradas_emagrecimento(), entradas + 1);
            QCOMPARE(fim.titulo, QStringLiteral("Cleanup complete"));
            return;
        }
        QVERIFY(!fim.executou);
        QCOMPARE(read_file(a("Inbox")), antes);
        QCOMPARE(entradas_emagrecimento(), entradas);
        if (caso == "busy") {
            QVERIFY(fim.perfil_ocupado);
            QVERIFY2(fim.texto.contains(QStringLiteral("duplicate removal")), qPrintable(fim.texto));
        }
        if (caso == "cancel") {
            QVERIFY(fim.cancelado);
            QCOMPARE(fim.texto, TEXTO_EMAGRECIMENTO_CANCELADO);
        }
        // The lock is free again: a later run is not refused.
        const mailstore::ResultadoTravaPerfil depois = mailstore::tomar_trava_perfil(ativo, QStringLiteral("check"));
        QVERIFY(depois);
    }

    // A slimming killed right before any of its file-changing or journal steps,
    // then run again, leaves the profile as one uninterrupted run leaves it.
    void morto_em_cada_passo_e_repetido() {
        const QString mes = a("Received messages.sbd/A.sbd/2018.sbd/01 - January");
        const QByteArray velhas = join_mbox({velha(7), velha(8)});
        // Two files that keep some mail: a kill after the first is rewritten leaves the rerun a
        // count difference in it, which the journal explains.
        const QByteArray enviadas = join_mbox({velha(4), nova(5), velha(6)});
        const auto preparar = [&] {
            const QByteArray inbox = join_mbox({velha(1), velha(2), nova(3)});
            write_file(a("Inbox"), inbox);
            write_file(b("Inbox"), inbox);
            write_file(a("Sent"), enviadas);
            write_file(b("Sent"), enviadas);
            write_file(mes, velhas);
            write_file(b("Received messages.sbd/A.sbd/2018.sbd/01 - January"), velhas);
        };
        const auto retrato = [&] {
            std::map<QString, QByteArray> r;
            QDirIterator it(ativo + "/Mail", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString c = it.next();
                const QString nome = QFileInfo(c).fileName();
                if (!nome.endsWith(".msf"))
                    r[c] = read_file(c); // a temporary file left behind shows here too
            }
            return r;
        };
        const auto trabalho = [&] {
            PerguntasEmagrecimento p;
            p.thunderbird_fechado = [] { return true; };
            p.escolher_pastas = [&](QSet<QString> &) -> std::optional<QStringList> {
                QStringList r{a("Inbox"), a("Sent")};
                if (QFileInfo::exists(mes))
                    r << mes;
                return r;
            };
            p.sim_nao = [](const QString &, const QString &) { return true; };
            p.conferir_backup = [](const QString &, const QString &) { return true; };
            p.prosseguir_com_divergencia = [](const cleanup::ComparacaoContagem &c) {
                for (const auto &d : c.divergencias)
                    qWarning("divergence %s %lld %lld", qPrintable(d.caminho_relativo), d.qtd_a, d.qtd_b);
                return false;
            };
            EntradaEmagrecimento e;
            e.caminho_perfil_ativo = ativo;
            e.caminho_perfil_backup = backup;
            e.corte_fixo = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
            const FimEmagrecimento fim = emagrecer_perfil(e, p);
            if (!(fim.executou && !fim.est.erro && fim.est.falhas.isEmpty()))
                qWarning("%s: %s", qPrintable(fim.titulo), qPrintable(fim.texto));
            return fim.executou && !fim.est.erro && fim.est.falhas.isEmpty() ? 0 : 1;
        };
        // Every line of one run, once settled, says what the disk shows: the messages its
        // confirmed lines took out of each file are those the backup holds beyond it.
        const auto linhas_verdadeiras = [&](const std::set<QString> &antigas, const QString &etapa) {
            const LinhasArquivo l = linhas_por_arquivo();
            std::map<QString, qint64> por_arquivo;
            int apagados = 0;
            for (const auto &[id, estado] : l.estado) {
                if (antigas.count(id))
                    continue;
                QVERIFY2(estado.has_value(), qPrintable(etapa + ": a line left unsettled"));
                QVERIFY2(l.detalhes.count(id), qPrintable(etapa + ": a settlement without its line"));
                if (!*estado)
                    continue;
                const JsonOrdenado &d = l.detalhes.at(id);
                const QString acao = texto_json(d["acao"]);
                if (acao == u"apagar")
                    ++apagados;
                else
                    por_arquivo[texto_json(d["relativo"])] += d["apagadas"].get<qint64>();
            }
            QVERIFY2(por_arquivo ==
                         (std::map<QString, qint64>{{QDir::toNativeSeparators("Mail/Local Folders/Inbox"), 2},
                                                    {QDir::toNativeSeparators("Mail/Local Folders/Sent"), 2}}),
                     qPrintable(etapa));
            QCOMPARE(apagados, 1);
        };
        const auto ids = [] {
            std::set<QString> r;
            for (const auto &[id, e] : linhas_por_arquivo().estado)
                r.insert(id);
            return r;
        };
        preparar();
        std::set<QString> antigas = ids();
        QCOMPARE(trabalho(), 0);
        const std::map<QString, QByteArray> esperado = retrato();
        QCOMPARE(read_file(a("Inbox")), nova(3));
        QCOMPARE(read_file(a("Sent")), nova(5));
        linhas_verdadeiras(antigas, QStringLiteral("uninterrupted"));
        preparar();
        const int passos = testsupport::contar_passos(trabalho);
        QVERIFY(passos >= 2);
        for (int n = 1; n <= passos; ++n) {
            const QString etapa = QStringLiteral("killed before step %1 of %2").arg(n).arg(passos);
            QDir(ativo).removeRecursively();
            preparar();
            antigas = ids();
            const testsupport::ResultadoMorte m = testsupport::executar_e_morrer_no_passo(trabalho, n);
            QVERIFY2(m.morreu, qPrintable(etapa));
            trabalho(); // may find nothing left to delete
            if (retrato() != esperado) {
                QStringList dif;
                const auto agora = retrato();
                for (const auto &[c, b] : agora)
                    if (!esperado.count(c) || esperado.at(c) != b)
                        dif << c + QStringLiteral(" (%1 bytes)").arg(b.size());
                for (const auto &[c, b] : esperado)
                    if (!agora.count(c))
                        dif << QStringLiteral("missing ") + c;
                const LinhasArquivo l = linhas_por_arquivo();
                for (const auto &[id, est] : l.estado)
                    if (!antigas.count(id))
                        dif << id + ":" + (est ? (*est ? "conf" : "ret") : "pend") + ":" +
                                   (l.detalhes.count(id) ? QString::fromStdString(l.detalhes.at(id).dump())
                                                         : QString());
                QFAIL(qPrintable(etapa + ": " + dif.join(", ")));
            }
            linhas_verdadeiras(antigas, etapa);
        }
    }

    // A rewrite whose replace fails withdraws its line at once; a kill between the line
    // and the replace leaves it for the next lock, which withdraws it from the disk.
    void linha_de_troca_falhada_retirada() {
        FalhasInjetadas falhas;
        falhas.substituicao_recusada(QStringLiteral("/Inbox"));
        PerguntasEmagrecimento p;
        p.thunderbird_fechado = [] { return true; };
        p.escolher_pastas = [&](QSet<QString> &) -> std::optional<QStringList> { return QStringList{a("Inbox")}; };
        p.sim_nao = [](const QString &, const QString &) { return true; };
        p.conferir_backup = [](const QString &, const QString &) { return true; };
        EntradaEmagrecimento e;
        e.caminho_perfil_ativo = ativo;
        e.caminho_perfil_backup = backup;
        e.corte_fixo = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        const QByteArray antes = read_file(a("Inbox"));
        std::set<QString> antigas;
        for (const auto &[id, estado] : linhas_por_arquivo().estado)
            antigas.insert(id);
        const FimEmagrecimento fim = emagrecer_perfil(e, p);
        QCOMPARE(fim.est.falhas.size(), 1);
        QCOMPARE(read_file(a("Inbox")), antes);
        LinhasArquivo l = linhas_por_arquivo();
        for (const QString &id : antigas)
            l.estado.erase(id);
        QCOMPARE(int(l.estado.size()), 1);
        QCOMPARE(l.estado.begin()->second, std::optional<bool>(false));
        QVERIFY(mailstore::apagadas_confirmadas(ativo, backup).empty());
    }
};

QTEST_GUILESS_MAIN(TstEmagrecimentoPerfil)
#include "tst_emagrecimento_perfil.moc"
