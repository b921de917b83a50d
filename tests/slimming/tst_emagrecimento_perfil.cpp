// The guided slimming without a window: its questions in order, the run and
// its journal entry; a refusal while another operation holds the profile and a
// cancel both change nothing and journal nothing.
#include "mailstore/diario_emagrecimento.h"
#include "mailstore/journal.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/naming.h"
#include "mailstore/trava_perfil.h"
#include "platform/process_table.h"
#include "slimming/emagrecimento_perfil.h"
#include "support/failing_device.h"
#include "support/message_builder.h"
#include "support/morte_simulada.h"
#include "support/passos_amostrados.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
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

// Dated 2018, before the 2020 cut-off. The number n goes into both the builder and the body, so
// two messages never have the same bytes and can be told apart after a run.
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
// Folds the journal into one record per id. An entry in state "pendente" opens the line and
// supplies its details; an entry in another state settles it, as true for "confirmada" and false
// otherwise.
LinhasArquivo linhas_por_arquivo() {
    LinhasArquivo r;
    // The range ends tomorrow, so an entry written while the day changes is still read.
    for (const EntradaRegistroAcoes &e : carregar_registro_acoes(QDate(2000, 1, 1), QDate::currentDate().addDays(1))) {
        if (e.tipo() != QLatin1StringView(mailstore::TIPO_EMAGRECIMENTO_ARQUIVO))
            continue;
        const JsonOrdenado d = e.detalhes();
        const QString id = texto_json(d.value("id", JsonOrdenado()));
        const QString estado = texto_json(d.value("estado", JsonOrdenado()));
        if (estado == u"pendente") {
            r.detalhes[id] = d;
            // try_emplace leaves an existing value alone, so a settlement read before its opening
            // entry is not reset to unsettled.
            r.estado.try_emplace(id, std::nullopt);
        } else {
            r.estado[id] = estado == u"confirmada";
        }
    }
    return r;
}

// The messages of a mail file as the shared scanner cuts them, without the line breaks at their end.
QList<QByteArray> mensagens_de(const QString &caminho) {
    QList<QByteArray> r;
    // A missing file gives an empty list rather than a failure. The kill tests depend on this,
    // since the file they look at may already have been deleted.
    if (!QFileInfo(caminho).isFile())
        return r;
    mailstore::percorrer_mensagens_mbox(caminho, [&](const mailstore::MensagemMbox &m) {
        if (m.numero >= 0) {
            // The trailing line breaks are cut from a copy. Rewriting or appending can change how
            // many there are, and messages must still compare equal.
            QByteArray b = m.bytes.toByteArray();
            while (b.endsWith('\n'))
                b.chop(1);
            r << b;
        }
        return true;
    });
    return r;
}

// Trims a built message the way mensagens_de trims a scanned one; without it the two would differ
// in their last line breaks.
QByteArray sem_fim(QByteArray b) {
    while (b.endsWith('\n'))
        b.chop(1);
    return b;
}

// Counts the entries for whole runs, which have another type than the per-file lines read by
// linhas_por_arquivo. Tests compare the count before and after a run, so older entries do no harm.
int entradas_emagrecimento() {
    int n = 0;
    for (const EntradaRegistroAcoes &e : carregar_registro_acoes(QDate(2000, 1, 1), QDate::currentDate().addDays(1)))
        n += e.tipo() == TIPO_EMAGRECIMENTO_PERFIL;
    return n;
}

} // namespace

// Each test gets a fresh temporary folder with an active profile, a backup of it and a vault for
// the journal. The tests drive emagrecer_perfil through callbacks in place of a window, and judge
// it by the files and journal lines it leaves. The vault is chosen by an environment variable,
// which is process-wide, so cleanup clears it again.
class TstEmagrecimentoPerfil : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    QString ativo, backup;
    // The same relative path under a() and b() names a file and its pair in the backup, so tests
    // write to both to begin without a difference.
    QString a(const QString &rel) const { return ativo + "/Mail/Local Folders/" + rel; }
    QString b(const QString &rel) const { return backup + "/Mail/Local Folders/" + rel; }

    // A vault and journal of its own, holding only the backup's entry: a long table reads no journal grown by others.
    void novo_cofre() {
        // Needs tmp, ativo and backup to be set. Removing the folder first also drops the journal
        // of an earlier kill point, so lines from one point cannot explain differences in the
        // next.
        const QString cofre = tmp->filePath("vault");
        QDir(cofre).removeRecursively();
        qputenv("TIVORE_VAULT_DIR", cofre.toUtf8());
        // Records a backup of ativo into backup made ten days ago, which ties the two folders
        // together in the journal before a slimming starts.
        registrar_acao_recuperacao_em(QDateTime::currentDateTime().addDays(-10), QString::fromLatin1(TIPO_BACKUP),
                                      "Active profile backup completed in " + backup,
                                      DetalhesBackup{ativo, backup, 1, 1}.para_json());
    }

private Q_SLOTS:
    // Runs before each test and each data row. The paths come first because novo_cofre and a()
    // read them, and the empty fake process table keeps programs running on the machine from
    // affecting the result.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        ativo = tmp->filePath("profile");
        backup = tmp->filePath("backup");
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{});
        novo_cofre();
        // Both sides get identical bytes, two old messages and one new one, so the count against
        // the backup agrees until something is deleted.
        const QByteArray inbox = join_mbox({velha(1), velha(2), nova(3)});
        write_file(a("Inbox"), inbox);
        write_file(b("Inbox"), inbox);
    }
    void cleanup() {
        // Passing nullopt takes the fake table away again, so it does not outlive the test.
        platform::set_process_table_para_testes(std::nullopt);
        qunsetenv("TIVORE_VAULT_DIR");
    }

    void fluxo_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QStringList>("perguntas");
        // The question about Thunderbird comes twice, at the start and again after the
        // confirmation, since the user may have opened it in the meantime.
        QTest::newRow("runs to its end") << "run"
                                         << QStringList{"thunderbird", "choice", "backup check",
                                                        "Confirm cleaning the active profile?", "thunderbird"};
        // The empty list means the lock is tried before the first question: a busy profile is
        // refused without asking the user anything.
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

        // Each callback adds its name here, so comparing the list at the end checks which
        // questions came and in what order.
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
        // The title itself is recorded, so the wording of the confirmation is part of what the
        // table checks.
        p.sim_nao = [&](const QString &titulo, const QString &) {
            feitas << titulo;
            return caso != "no";
        };
        // No row expects "difference": profile and backup are identical, so a call here would make
        // the list comparison fail.
        p.prosseguir_com_divergencia = [&](const cleanup::ComparacaoContagem &) {
            feitas << "difference";
            return false;
        };
        p.conferir_backup = [&](const QString &, const QString &) {
            feitas << "backup check";
            return true;
        };
        AcompanhamentoEmagrecimento ac;
        // Becomes true when the progress title is that of the comparison with the backup and false
        // at another title, so the cancel case stops inside the count and not earlier.
        bool contando = false;
        ac.abrir_progresso = [&](const QString &t) { contando = t == QStringLiteral("Checking against the backup"); };
        ac.cancelado = [&] { return caso == "cancel" && contando; };
        EntradaEmagrecimento e;
        e.caminho_perfil_ativo = ativo;
        e.caminho_perfil_backup = backup;
        e.corte_fixo = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);

        // Two signals between the threads: dentro tells the test that the other thread has the
        // lock, and pode_sair tells that thread to let it go.
        QSemaphore dentro, pode_sair;
        std::thread dono;
        if (caso == "busy") {
            dono = std::thread([&] {
                // The lock lives in this local until the lambda ends. Waiting on pode_sair below
                // keeps it held for the whole of the slimming call.
                const auto trava = mailstore::tomar_trava_perfil(ativo, QStringLiteral("duplicate removal"));
                dentro.release();
                pode_sair.acquire();
            });
            QVERIFY(dentro.tryAcquire(1, 10000));
        }
        const FimEmagrecimento fim = emagrecer_perfil(e, p, ac);
        // The join comes before the checks: a failed QCOMPARE returns from the test, and
        // destroying a thread that is still joinable would end the whole process.
        if (dono.joinable()) {
            pode_sair.release();
            dono.join();
        }

        QCOMPARE(feitas, perguntas);
        if (caso == "run") {
            QVERIFY(fim.executou);
            // Of the three messages the two from 2018 go and the one from 2024 stays, and the file
            // must then equal that message byte for byte.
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
        // The refusal has to name the operation holding the lock, using the text the other thread
        // gave when it took it.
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

    // A slimming killed right before any of its file-changing or journal steps, then what Thunderbird does to the
    // file it was at, then run again: each line the kill left is settled as the disk shows it (a file slimmed and
    // then compacted is slimmed), and the profile ends with every message it should keep exactly once. With nothing
    // in between, it ends as one uninterrupted run leaves it.
    void morto_em_cada_passo_e_repetido_data() {
        QTest::addColumn<QString>("toque");
        QTest::newRow("nothing else") << "";
        QTest::newRow("Thunderbird compacts the file (the user deleted its first message)") << "compactacao";
        QTest::newRow("Thunderbird files a message into it") << "arquivada";
        QTest::newRow("the user renames the folder") << "renomeada";
        QTest::newRow("the profile is copied back (cp -a)") << "perfil_copiado";
    }
    // One full run gives the reference result and a second one lists its steps. Then, for each
    // chosen step, profile and journal are rebuilt, a run is killed right before that step, the
    // touch is applied and the work is run again. Untouched rows must match the reference exactly;
    // touched rows are judged message by message, because the touch itself changes the files.
    void morto_em_cada_passo_e_repetido() {
        QFETCH(QString, toque);
        // Both messages of this file are old, so it is deleted whole, while Inbox and Sent keep a
        // message and are rewritten. One run thus covers both kinds of journal line.
        const QString mes = a("Received messages.sbd/A.sbd/2018.sbd/01 - January");
        const QByteArray velhas = join_mbox({velha(7), velha(8)});
        // Two files that keep some mail: a kill after the first is rewritten leaves the rerun a
        // count difference in it, which the journal explains.
        const QByteArray enviadas = join_mbox({velha(4), nova(5), velha(6)});
        // Writes the same three files on both sides. In Sent the message to keep lies between two
        // old ones, so a rewrite has to cut before and after it.
        const auto preparar = [&] {
            const QByteArray inbox = join_mbox({velha(1), velha(2), nova(3)});
            write_file(a("Inbox"), inbox);
            write_file(b("Inbox"), inbox);
            write_file(a("Sent"), enviadas);
            write_file(b("Sent"), enviadas);
            write_file(mes, velhas);
            write_file(b("Received messages.sbd/A.sbd/2018.sbd/01 - January"), velhas);
        };
        // Path and bytes of each file under Mail. Hidden files are included to catch leftovers,
        // and .msf index files are skipped so that their content does not count as a difference.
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
        // The mail files of the profile as they stand (a renamed one under its new name).
        const auto arquivos_do_perfil = [&] {
            QStringList r;
            QDirIterator it(ativo + "/Mail/Local Folders", QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString c = it.next();
                if (!c.endsWith(".msf") && !QFileInfo(c).fileName().startsWith(u'.'))
                    r << c;
            }
            // Directory iteration has no promised order. Sorting gives the runs the same order of
            // files, which a step number needs to mean the same step from one run to the next.
            r.sort();
            return r;
        };
        // While false, a question about a count difference ends the run, so an unexplained
        // difference shows up as a failure. It is set to true only for the rerun after a touch,
        // which may have made a real difference.
        bool aceitar_diferenca = false;
        const auto trabalho = [&] {
            PerguntasEmagrecimento p;
            p.thunderbird_fechado = [] { return true; };
            // The list is built when the question is asked, so a rerun offers the files that exist
            // by then, including renamed or remade ones.
            p.escolher_pastas = [&](QSet<QString> &) -> std::optional<QStringList> { return arquivos_do_perfil(); };
            p.sim_nao = [](const QString &, const QString &) { return true; };
            p.conferir_backup = [](const QString &, const QString &) { return true; };
            p.prosseguir_com_divergencia = [&](const cleanup::ComparacaoContagem &c) {
                if (!aceitar_diferenca)
                    for (const auto &d : c.divergencias)
                        qWarning("divergence %s %lld %lld", qPrintable(d.caminho_relativo), d.qtd_a, d.qtd_b);
                return aceitar_diferenca;
            };
            EntradaEmagrecimento e;
            e.caminho_perfil_ativo = ativo;
            e.caminho_perfil_backup = backup;
            e.corte_fixo = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
            const FimEmagrecimento fim = emagrecer_perfil(e, p);
            if (!(fim.executou && !fim.est.erro && fim.est.falhas.isEmpty()) && !aceitar_diferenca)
                qWarning("%s: %s", qPrintable(fim.titulo), qPrintable(fim.texto));
            // Zero needs all three: the run went through, reported no error and had no file that
            // failed.
            return fim.executou && !fim.est.erro && fim.est.falhas.isEmpty() ? 0 : 1;
        };
        // Every line of one run, once settled, says what the disk shows: the messages its
        // confirmed lines took out of each file are those the backup holds beyond it.
        const auto linhas_verdadeiras = [&](const std::set<QString> &antigas, const QString &etapa) {
            const LinhasArquivo l = linhas_por_arquivo();
            std::map<QString, qint64> por_arquivo;
            int apagados = 0;
            for (const auto &[id, estado] : l.estado) {
                // Lines already there before this run are left out, so the sums below cover a
                // killed run and its rerun and nothing older.
                if (antigas.count(id))
                    continue;
                QVERIFY2(estado.has_value(), qPrintable(etapa + ": a line left unsettled"));
                QVERIFY2(l.detalhes.count(id), qPrintable(etapa + ": a settlement without its line"));
                // A withdrawn line stands for a change that did not happen, so its count must not
                // enter the sums.
                if (!*estado)
                    continue;
                const JsonOrdenado &d = l.detalhes.at(id);
                const QString acao = texto_json(d["acao"]);
                // Deleted files are counted apart from rewritten ones. The rewrites are added up
                // per file, so a second confirmed line for a file already slimmed would push its
                // sum above the expected 2.
                if (acao == u"apagar")
                    ++apagados;
                else
                    por_arquivo[texto_json(d["relativo"])] += d["apagadas"].get<qint64>();
            }
            // Inbox loses messages 1 and 2, Sent loses 4 and 6. The keys use native separators to
            // match the relative paths stored in the journal.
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
        // The reference for the untouched row: each killed and repeated run must end with exactly
        // these files and bytes.
        const std::map<QString, QByteArray> esperado = retrato();
        QCOMPARE(read_file(a("Inbox")), nova(3));
        QCOMPARE(read_file(a("Sent")), nova(5));
        linhas_verdadeiras(antigas, QStringLiteral("uninterrupted"));
        // The first run has already removed the old mail. Without restoring the files, the run
        // that lists the steps would have nothing left to delete and would show too few of them.
        preparar();
        const QList<testsupport::PassoVisto> vistos = testsupport::passos_de(trabalho);
        const int passos = int(vistos.size());
        // With fewer steps than this the loop below would prove next to nothing, so a recorder
        // that sees no steps cannot pass unnoticed.
        QVERIFY(passos >= 2);
        // With a touch, the steps where the disk and the journal can disagree, and one of each other kind.
        QList<int> pontos;
        // Steps are numbered from 1, and a kill comes right before its step, so point 1 dies with
        // none of the listed steps done.
        for (int n = 1; n <= passos; ++n)
            pontos << n;
        // Touched rows use a selection of the points; the filter marks files under the profile's
        // Mail folder as those whose steps matter for the touch.
        if (!toque.isEmpty())
            pontos =
                testsupport::pontos_de_morte(vistos, [&](const QString &f) { return f.startsWith(ativo + "/Mail/"); });
        qInfo("%lld of %d kill points", qint64(pontos.size()), passos);
        // Trimmed like the output of mensagens_de. These two must survive, while originais below
        // lists the eight messages that can rightly come from the profile at all.
        const QList<QByteArray> novas{sem_fim(nova(3)), sem_fim(nova(5))};
        const QList<QByteArray> originais = [&] {
            QList<QByteArray> r;
            for (const QByteArray &m : {velha(1), velha(2), nova(3), velha(4), nova(5), velha(6), velha(7), velha(8)})
                r << sem_fim(m);
            return r;
        }();
        for (const int n : std::as_const(pontos)) {
            const QString etapa = QStringLiteral("killed before step %1 of %2").arg(n).arg(passos);
            // Clears renamed files and leftovers of the point before. The order matters: the
            // journal is emptied first, then the files are written, then the existing ids are
            // taken, so antigas belongs to the new journal.
            QDir(ativo).removeRecursively();
            novo_cofre();
            preparar();
            antigas = ids();
            // An earlier pass through a touched row leaves this true, which would let the killed
            // run accept differences without a word.
            aceitar_diferenca = false;
            const testsupport::ResultadoMorte m = testsupport::executar_e_morrer_no_passo(trabalho, n);
            // If step n was not reached the run ended normally, and the checks that follow would
            // say nothing about a kill.
            QVERIFY2(m.morreu, qPrintable(etapa));
            if (!toque.isEmpty()) {
                // What the killed run really did to the file of each line it left unsettled.
                const LinhasArquivo deixadas = linhas_por_arquivo();
                // Records per line whether its change had reached the disk. This must be worked
                // out before the touch, which alters the very files it is read from.
                std::map<QString, bool> feita;
                // Inbox is the default, for a kill that left no line unsettled.
                QString tocado = a("Inbox");
                for (const auto &[id, estado] : deixadas.estado) {
                    // An optional holding false is still true in this test, so withdrawn lines are
                    // skipped as well as confirmed ones, and just the unsettled ones remain.
                    if (antigas.count(id) || estado)
                        continue;
                    const JsonOrdenado &d = deixadas.detalhes.at(id);
                    const QString arquivo = texto_json(d["arquivo"]);
                    const QList<QByteArray> agora = mensagens_de(arquivo);
                    bool alguma_velha = false;
                    for (const QByteArray &v : agora)
                        alguma_velha = alguma_velha || !novas.contains(v);
                    // A deletion was done if the file is gone. A rewrite was done if no message
                    // other than the two to keep is left in the file.
                    feita[id] = texto_json(d["acao"]) == u"apagar" ? !QFileInfo::exists(arquivo) : !alguma_velha;
                    tocado = arquivo;
                }
                QList<QByteArray> apagadas, arquivadas;
                if (toque == u"compactacao" && QFileInfo::exists(tocado)) {
                    QList<QByteArray> msgs = mensagens_de(tocado);
                    // Which message goes depends on the kill: in Inbox it is old message 1 before
                    // the rewrite, but message 3, one to keep, after it. Recording it in apagadas
                    // lets the checks below accept its absence and reject its return.
                    apagadas << msgs.takeFirst();
                    QByteArray resto;
                    for (const QByteArray &x : msgs)
                        resto += x + '\n';
                    write_file(tocado + ".nstmp", resto);
                    // std::rename replaces the existing file in one step, as a compaction does;
                    // QFile::rename refuses when the target exists.
                    QVERIFY(std::rename(QFile::encodeName(tocado + ".nstmp"), QFile::encodeName(tocado)) == 0);
                } else if (toque == u"arquivada") {
                    // Into a folder the run deleted whole, Thunderbird files into a file made anew.
                    const QByteArray filed = MessageBuilder(60).date("Mon, 10 Jun 2024 11:00:00 -0000").build();
                    // Append mode creates the file if it is missing. The object closes at the end
                    // of this block, so the bytes are written out before the lock below looks at
                    // the file.
                    QFile f(tocado);
                    QVERIFY(f.open(QIODevice::Append) && f.write(filed) == filed.size());
                    arquivadas << sem_fim(filed);
                } else if (toque == u"renomeada" && QFileInfo::exists(tocado)) {
                    QVERIFY(QFile::rename(tocado, tocado + " (renamed)"));
                } else if (toque == u"perfil_copiado") {
                    // The copy keeps times and permissions, yet its files are new ones on the
                    // disk. Moving it to the old path keeps the paths in the journal valid, so
                    // settling must not depend on a file being the same one as before.
                    QCOMPARE(QProcess::execute("cp", {"-a", ativo, ativo + ".copy"}), 0);
                    QVERIFY(QDir(ativo).removeRecursively() && QFile::rename(ativo + ".copy", ativo));
                }
                // The next lock settles what the kill left: each line as the disk shows it.
                QVERIFY(mailstore::tomar_trava_perfil(ativo, QStringLiteral("check")));
                // The lock taken above was a temporary and is free again, so the rerun can take
                // it. The journal is read anew because taking the lock wrote the settlements.
                const LinhasArquivo assentadas = linhas_por_arquivo();
                for (const auto &[id, f] : feita) {
                    QVERIFY2(assentadas.estado.at(id).has_value(), qPrintable(etapa + ": left unsettled"));
                    // Wrong either way does harm: a rewrite settled as not done leaves its
                    // difference with the backup unexplained, and one settled as done without
                    // having happened would explain a loss that is not there.
                    QVERIFY2(*assentadas.estado.at(id) == f,
                             qPrintable(etapa + QStringLiteral(": a line settled as %1 for a file the kill left %2")
                                                    .arg(*assentadas.estado.at(id) ? "done" : "not done",
                                                         f ? "slimmed" : "unslimmed")));
                }
                // Run again, the user accepting the difference Thunderbird made.
                aceitar_diferenca = true;
                // The result is not checked: after the touch there may be nothing left to slim.
                // The messages found below decide.
                trabalho();
                QList<QByteArray> no_perfil;
                for (const QString &c : arquivos_do_perfil())
                    no_perfil += mensagens_de(c);
                // Catches a broken or merged message, which matches no original, and one the user
                // deleted that came back from somewhere.
                for (const QByteArray &x : no_perfil)
                    QVERIFY2((originais.contains(x) && !apagadas.contains(x)) || arquivadas.contains(x),
                             qPrintable(etapa + ": a message that is no mail of the profile"));
                // A set drops equal entries, so a smaller size than the list's means that a
                // message is there twice, in one file or across two.
                QVERIFY2(QSet<QByteArray>(no_perfil.begin(), no_perfil.end()).size() == no_perfil.size(),
                         qPrintable(etapa + ": a message twice"));
                for (const QByteArray &x : novas + arquivadas)
                    QVERIFY2(no_perfil.contains(x) || apagadas.contains(x), qPrintable(etapa + ": a message lost"));
                if (toque != u"renomeada") // a renamed folder has no pair in the backup: it is left as it is
                    for (const QByteArray &x : no_perfil)
                        QVERIFY2(novas.contains(x) || arquivadas.contains(x),
                                 qPrintable(etapa + ": an old message left"));
                // The exact comparison below is for the untouched row; here the touch has already
                // changed the bytes on purpose.
                continue;
            }
            trabalho(); // may find nothing left to delete
            // Compares paths as well as bytes, so a temporary file left behind fails the test even
            // when the mail itself is right.
            if (retrato() != esperado) {
                // Builds the failure text: files that are extra or differ with their sizes, then
                // missing ones, then the new journal lines marked conf, ret or pend for confirmed,
                // withdrawn or unsettled.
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
            // The files being right is not enough. The lines of the killed run and of its rerun
            // together must still add up to two, two and one deleted file.
            linhas_verdadeiras(antigas, etapa);
        }
    }

    // A whole month file deleted, the run killed before that line's settlement, and Thunderbird making a file of
    // that name again before the next lock (an empty one, or one it filed a message into): the delete was done.
    void apagado_e_recriado_data() {
        QTest::addColumn<QByteArray>("recriado");
        QTest::newRow("an empty file") << QByteArray();
        QTest::newRow("a file with one message filed into it")
            << MessageBuilder(61).date("Mon, 10 Jun 2024 11:00:00 -0000").build();
    }
    // Existence of the file alone cannot tell here whether the deletion took place, since a file
    // of the same name is back before the journal is settled.
    void apagado_e_recriado() {
        QFETCH(QByteArray, recriado);
        // Both messages are from 2018, so nothing is kept and the run deletes the file instead of
        // rewriting it.
        const QString rel = "Received messages.sbd/A.sbd/2018.sbd/01 - January";
        const QByteArray velhas = join_mbox({velha(7), velha(8)});
        write_file(a(rel), velhas);
        write_file(b(rel), velhas);
        const auto trabalho = [&] {
            PerguntasEmagrecimento p;
            p.thunderbird_fechado = [] { return true; };
            p.escolher_pastas = [&](QSet<QString> &) -> std::optional<QStringList> { return QStringList{a(rel)}; };
            p.sim_nao = [](const QString &, const QString &) { return true; };
            p.conferir_backup = [](const QString &, const QString &) { return true; };
            EntradaEmagrecimento e;
            e.caminho_perfil_ativo = ativo;
            e.caminho_perfil_backup = backup;
            e.corte_fixo = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
            return emagrecer_perfil(e, p).executou ? 0 : 1;
        };
        std::set<QString> antigas;
        for (const auto &[id, estado] : linhas_por_arquivo().estado)
            antigas.insert(id);
        // The delete itself, then the journal step after it: the kill comes right before that one.
        const QString alvo = a(rel);
        // The 2 counts the steps the filter accepts: first the removal of this file, then the
        // first journal step after it. Dying before that second one leaves the file deleted and
        // its line unsettled.
        const testsupport::ResultadoMorte m = testsupport::executar_e_morrer_no_passo(
            trabalho, 2, [&, apagou = false](platform::PassoEscrita passo, const QString &c) mutable {
                // The flag is the lambda's own state, kept between calls by mutable. It makes
                // journal steps before the removal, such as the one opening the line, not count.
                if (passo == platform::PassoEscrita::Remocao && c == alvo) {
                    apagou = true;
                    return true;
                }
                return apagou && passo == platform::PassoEscrita::Diario;
            });
        QVERIFY(m.morreu);
        // Shows that the kill came after the deletion; otherwise the remade file would hide that
        // the old one was still there.
        QVERIFY(!QFileInfo::exists(alvo));
        QVERIFY(write_file(alvo, recriado));
        QVERIFY(mailstore::tomar_trava_perfil(ativo, QStringLiteral("check")));
        LinhasArquivo l = linhas_por_arquivo();
        // Drops the lines from before the run, so the one left must belong to the one file chosen.
        for (const QString &id : antigas)
            l.estado.erase(id);
        QCOMPARE(int(l.estado.size()), 1);
        QCOMPARE(texto_json(l.detalhes.at(l.estado.begin()->first)["acao"]), QStringLiteral("apagar"));
        // Confirmed, although a file stands at that path again: the new file is not evidence that
        // the deletion failed.
        QCOMPARE(l.estado.begin()->second, std::optional<bool>(true));
        // Settling may write to the journal, but it must leave the remade file as it found it.
        QCOMPARE(read_file(alvo), recriado);
    }

    // Two slimmings of one file against one backup, each killed right after that file was rewritten (before its
    // line's settlement), then a third run: both rewrites explain the file's difference with the backup, so the
    // third run asks nothing about it and goes on.
    void duas_interrompidas_depois_uma_terceira() {
        // The year is a parameter, so that cut-offs in successive years take out one message at a
        // time.
        const auto antiga = [](int n, int ano) {
            return MessageBuilder(n)
                .date(QByteArray("Mon, 1 Jan ") + QByteArray::number(ano) + " 10:00:00 -0000")
                .body("old " + QByteArray::number(n))
                .build();
        };
        const QByteArray inbox = join_mbox({antiga(21, 2016), antiga(22, 2017), antiga(23, 2018), nova(24)});
        write_file(a("Inbox"), inbox);
        write_file(b("Inbox"), inbox);
        int diferencas = 0;
        // The cut-off is 1 June of the given year: 2016 removes message 21, 2017 then removes 22,
        // and 2018 removes 23. Returns the number deleted, or -1 if the run stopped or a file
        // failed.
        const auto trabalho = [&](int ano) {
            PerguntasEmagrecimento p;
            p.thunderbird_fechado = [] { return true; };
            p.escolher_pastas = [&](QSet<QString> &) -> std::optional<QStringList> { return QStringList{a("Inbox")}; };
            p.sim_nao = [](const QString &, const QString &) { return true; };
            p.conferir_backup = [](const QString &, const QString &) { return true; };
            // Counts the question and answers no, so an unexplained difference shows twice: in the
            // counter and as a result of -1.
            p.prosseguir_com_divergencia = [&](const cleanup::ComparacaoContagem &) {
                ++diferencas;
                return false;
            };
            EntradaEmagrecimento e;
            e.caminho_perfil_ativo = ativo;
            e.caminho_perfil_backup = backup;
            e.corte_fixo = QDateTime(QDate(ano, 6, 1), QTime(0, 0), Qt::UTC);
            const FimEmagrecimento fim = emagrecer_perfil(e, p);
            return fim.executou && fim.est.falhas.isEmpty() ? int(fim.est.apagadas) : -1;
        };
        const QString alvo = a("Inbox");
        for (int ano : {2016, 2017}) {
            // The filter accepts the rename onto Inbox and then journal steps after it, so dying
            // before the second accepted step leaves the new file in place with its line
            // unsettled.
            const testsupport::ResultadoMorte m = testsupport::executar_e_morrer_no_passo(
                [&] { return trabalho(ano); }, 2,
                [&, trocou = false](platform::PassoEscrita passo, const QString &c) mutable {
                    if (passo == platform::PassoEscrita::Renomeacao && c == alvo) {
                        trocou = true;
                        return true;
                    }
                    return trocou && passo == platform::PassoEscrita::Diario;
                });
            QVERIFY(m.morreu);
        }
        // Both rewrites reached the disk, one message each, although neither run lived to settle
        // its line.
        QCOMPARE(mensagens_de(alvo), (QList<QByteArray>{sem_fim(antiga(23, 2018)), sem_fim(nova(24))}));
        // The file now holds two messages against four in the backup. The two lines explain one
        // missing message each; with one of them lost, the run would ask about the other, be told
        // no and return -1.
        QCOMPARE(trabalho(2018), 1);
        QCOMPARE(diferencas, 0);
        QCOMPARE(read_file(alvo), nova(24));
    }

    // A rewrite whose replace fails withdraws its line at once; a kill between the line
    // and the replace leaves it for the next lock, which withdraws it from the disk.
    void linha_de_troca_falhada_retirada() {
        FalhasInjetadas falhas;
        // Makes the step that puts the rewritten Inbox in place fail, so the run gets as far as
        // having opened its line and has to take it back itself.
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
        // The failure is reported for the file and does not go unseen, while the check below shows
        // that the mail is still as it was.
        QCOMPARE(fim.est.falhas.size(), 1);
        QCOMPARE(read_file(a("Inbox")), antes);
        LinhasArquivo l = linhas_por_arquivo();
        for (const QString &id : antigas)
            l.estado.erase(id);
        QCOMPARE(int(l.estado.size()), 1);
        // False is withdrawn, not unsettled. The test takes no lock between the run and this read,
        // so the run itself must have written the settlement.
        QCOMPARE(l.estado.begin()->second, std::optional<bool>(false));
        // A withdrawn line must not count as a confirmed deletion; it would otherwise excuse two
        // missing messages in a later comparison with the backup, though none were removed.
        QVERIFY(mailstore::apagadas_confirmadas(ativo, backup).empty());
    }
};

QTEST_GUILESS_MAIN(TstEmagrecimentoPerfil)
#include "tst_emagrecimento_perfil.moc"
