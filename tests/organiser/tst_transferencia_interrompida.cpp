// A transfer killed before a file-changing step, then touched by Thunderbird or the
// user before the next run, then run again: the mail ends as one uninterrupted run
// leaves it after the same touch, and the journal says what happened.
#include "fixture_perfil_transferencia.h"
#include "mailstore/intencao_anexo.h"
#include "mailstore/journal.h"
#include "mailstore/liquidacao_registro.h"
#include "mailstore/vault.h"
#include "organiser/pastas_destino.h"
#include "platform/process_table.h"
#include "support/morte_simulada.h"

#include <QDirIterator>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <map>

using namespace testsupport;

namespace {

// Every mail file below the profile's Mail folder with its messages as filing compares them
// (sorted), by relative path; the program's own left-overs and indexes are named, not read.
std::map<QString, QList<QByteArray>> correio_por_arquivo(const Perfil &p) {
    std::map<QString, QList<QByteArray>> r;
    QDirIterator it(p.dir.filePath(QStringLiteral("Mail")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString c = it.next();
        if (c.endsWith(QStringLiteral(".msf")))
            continue;
        QList<QByteArray> ms = mensagens_de(c);
        std::sort(ms.begin(), ms.end());
        r[QDir(p.raiz).relativeFilePath(c)] = ms;
    }
    return r;
}

// What Thunderbird (or the user) does to the profile between a kill and the next run.
void tocar_perfil(const Perfil &p, const QString &toque, const QByteArray &arquivada) {
    const QString jan = p.mes(2026, JAN);
    if (toque == u"compactacao") {
        // The user deleted the month file's first message: the rest written beside, renamed over.
        const QByteArray bytes = read_file(jan);
        const auto idx = mailstore::indexar_mensagens_mbox(jan);
        const QString beside = QFileInfo(jan).absolutePath() + QStringLiteral("/.compact-tmp");
        write_file(beside, idx.faixas.empty() ? QByteArray() : bytes.mid(idx.faixas.front().fim));
        QVERIFY(::rename(QFile::encodeName(beside).constData(), QFile::encodeName(jan).constData()) == 0);
    } else if (toque == u"arquivada") {
        QFile f(jan);
        QVERIFY(f.open(QIODevice::Append));
        QVERIFY(f.write(arquivada) == arquivada.size());
    } else if (toque == u"renomeada") {
        // The year folder renamed in Thunderbird: its file and its sub-folders' folder.
        const QString ano = QFileInfo(jan).absolutePath(); // ".../2026.sbd"
        const QString ano_mbox = ano.chopped(4);
        QVERIFY(QDir().rename(ano, ano_mbox + QStringLiteral(" renamed.sbd")));
        QVERIFY(!QFileInfo::exists(ano_mbox) || QFile::rename(ano_mbox, ano_mbox + QStringLiteral(" renamed")));
    } else if (toque == u"copia") {
        // The profile's mail copied (cp -a) and the copy put back in its place: new inodes, same bytes.
        const QString mail = p.dir.filePath(QStringLiteral("Mail"));
        const QString copia = p.dir.filePath(QStringLiteral("Mail copy"));
        QDirIterator it(mail, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString c = it.next();
            write_file(copia + u'/' + QDir(mail).relativeFilePath(c), read_file(c));
        }
        QVERIFY(QDir(mail).removeRecursively());
        QVERIFY(QDir().rename(copia, mail));
    }
}

// The steps a run announces, in order, with their files (run here, in this process).
QList<QPair<platform::PassoEscrita, QString>> passos_da_execucao(const std::function<int()> &trabalho) {
    QList<QPair<platform::PassoEscrita, QString>> r;
    platform::InjecaoFalhas inj;
    inj.antes_do_passo = [&r](platform::PassoEscrita passo, const QString &c) { r.append({passo, c}); };
    platform::set_injecao_falhas_para_testes(inj);
    trabalho();
    platform::set_injecao_falhas_para_testes(std::nullopt);
    return r;
}

// The kill points of a touched run: the first step of every kind on every kind of file
// (record, journal, hidden temporary, source, month file), the steps between a record's
// first write and its data (where the file may end in unproven bytes), and the steps
// around the source's replace.
QList<int> pontos_de_morte(const QList<QPair<platform::PassoEscrita, QString>> &passos, const QString &origem,
                           int ate) {
    QSet<QString> vistos;
    QList<int> r;
    for (int i = 0; i < std::min<int>(ate, passos.size()); ++i) {
        const QString &c = passos[i].second;
        const QString arquivo = c.contains(QStringLiteral("/intents/"))    ? QStringLiteral("registro")
                                : c.contains(QStringLiteral("_registro"))  ? QStringLiteral("diario")
                                : QFileInfo(c).fileName().startsWith(u'.') ? QStringLiteral("temporario")
                                : c == origem                              ? QStringLiteral("origem")
                                                                           : QStringLiteral("mes");
        const QString chave = QString::number(int(passos[i].first)) + arquivo;
        const bool troca = passos[i].first == platform::PassoEscrita::Renomeacao && c == origem;
        const bool dados_apos_registro =
            i > 0 && arquivo == QStringLiteral("mes") && passos[i - 1].second.contains(QStringLiteral("/intents/"));
        if (!vistos.contains(chave) || troca || (i > 0 && passos[i - 1].second == origem) || dados_apos_registro)
            r.append(i + 1);
        vistos.insert(chave);
    }
    return r;
}

} // namespace

class TstTransferenciaInterrompida : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{}); }
    void cleanup() {
        platform::set_process_table_para_testes(std::nullopt);
        platform::set_injecao_falhas_para_testes(std::nullopt);
    }

    void morto_e_tocado_antes_da_nova_execucao_data();
    void morto_e_tocado_antes_da_nova_execucao();
};

// A transfer killed before a file-changing step, then what Thunderbird does to the same
// files before the next run (the month file compacted, a message filed into it, its year
// folder renamed, the profile copied back), then the next run: every mail file holds what
// an uninterrupted run holds after the same touch, message for message (nothing lost,
// nothing torn, nothing twice), nothing of the tool's left in view, and no journal line
// left pending; a move's lines count every message that reached its month files.
void TstTransferenciaInterrompida::morto_e_tocado_antes_da_nova_execucao_data() {
    QTest::addColumn<QString>("modo");
    QTest::addColumn<bool>("pasta_solta"); // a loose folder of Local Folders itself (the move in place)
    QTest::addColumn<QString>("toque");
    for (const QString &toque : {QStringLiteral("compactacao"), QStringLiteral("arquivada"),
                                 QStringLiteral("renomeada"), QStringLiteral("copia")}) {
        const QByteArray t = toque.toLatin1();
        QTest::newRow(("copy, then " + t).constData()) << MODO_COPIAR << false << toque;
        QTest::newRow(("move, then " + t).constData()) << MODO_MOVER << false << toque;
        QTest::newRow(("move in place, then " + t).constData()) << MODO_MOVER << true << toque;
    }
}

void TstTransferenciaInterrompida::morto_e_tocado_antes_da_nova_execucao() {
    QFETCH(QString, modo);
    QFETCH(bool, pasta_solta);
    QFETCH(QString, toque);
    Perfil p;
    const QString origem = pasta_solta ? p.lf + QStringLiteral("/Old mail") : p.inbox;
    const QByteArray bytes_origem =
        join_mbox({msg(1, "Mon, 05 Jan 2026 10:00:00 +0100"), msg(2, "Fri, 12 Dec 2025 10:00:00 +0100"),
                   msg(3, "Tue, 13 Jan 2026 10:00:00 +0100", "me@a.example, me@b.example"),
                   MessageBuilder(4).sem_header("Date").to("me@a.example").build()});
    const QByteArray antiga = msg(9, "Thu, 01 Jan 2026 08:00:00 +0100");
    const QByteArray arquivada = MessageBuilder(50).subject("filed by Thunderbird").build();
    EntradaTransferenciaManual e = entrada_simples(p, modo);
    e.caminho_arquivo = origem;
    if (pasta_solta)
        e.passadas = {PassadaAuto{{conta(QStringLiteral("A"), {QStringLiteral("me@a.example")}),
                                   conta(QStringLiteral("B"), {QStringLiteral("me@b.example")})},
                                  {},
                                  0}};
    const auto preparar = [&] {
        QDir(p.dir.filePath(QStringLiteral("Mail"))).removeRecursively();
        QDir(mailstore::pasta_intencoes_anexo()).removeRecursively();
        // The organised folders as an earlier run made them, January holding mail of its own.
        QVERIFY(garantir_pasta_destino(p.lf, RECEBIDAS, QStringLiteral("A"), 2026, JAN).ok);
        write_file(p.mes(2026, JAN), antiga);
        write_file(origem, bytes_origem);
    };
    const auto trabalho = [&] {
        const ResultadoTransferencia r = executar_transferencia_manual(e, acomp_teste());
        return r.iniciou() && r.erro.isEmpty() ? 0 : 1;
    };
    // What the journal's valid transfer lines say reached the month files.
    const auto no_diario = [] {
        const QList<EntradaRegistroAcoes> todas = carregar_registro_acoes(QDate(2000, 1, 1), QDate(9999, 12, 31));
        const Liquidacoes liq = liquidacoes_em(todas);
        qint64 n = 0, pendentes = 0;
        for (const EntradaRegistroAcoes &l : todas) {
            pendentes += entrada_pendente(l, liq) ? 1 : 0;
            if (l.tipo() != QLatin1StringView(TIPO_TRANSFERENCIA_MOVER) || !entrada_vale(l, liq))
                continue;
            const JsonOrdenado destinos = l.detalhes()["destinos"];
            for (const JsonOrdenado &d : destinos)
                n += d["qtd"].get<qint64>();
        }
        return std::pair{n, pendentes};
    };
    const auto limpar_diario = [] {
        if (const Resultado<QString> cofre = obter_pasta_excluidos(false))
            QDir(cofre.valor + u'/' + QLatin1String(SUBPASTA_REGISTRO_EXCLUIDOS)).removeRecursively();
    };

    // The same touch on the untouched profile, then one whole run.
    preparar();
    limpar_diario();
    tocar_perfil(p, toque, arquivada);
    const ResultadoTransferencia inteira = executar_transferencia_manual(e, acomp_teste());
    QVERIFY(inteira.iniciou() && inteira.erro.isEmpty());
    const std::map<QString, QList<QByteArray>> esperado = correio_por_arquivo(p);
    // A move's lines count every message that reached a month file, written or already there.
    qint64 no_diario_esperado = 0;
    for (const ContagemDestino *c : {&inteira.contagem_destino, &inteira.contagem_ja_arquivadas})
        for (const auto &[chave, n] : *c)
            no_diario_esperado += n;
    if (modo == MODO_MOVER)
        QCOMPARE(no_diario().first, no_diario_esperado);

    preparar();
    const QList<QPair<platform::PassoEscrita, QString>> passos = passos_da_execucao(trabalho);
    QVERIFY(passos.size() >= 10);
    // Copies proven before the kill and then hidden by a rename are no longer this run's to see:
    // a renamed year folder is met at the points up to the first proven append.
    int ate = int(passos.size());
    if (toque == u"renomeada")
        for (int i = 0; i < passos.size(); ++i)
            if (passos[i].first == platform::PassoEscrita::Remocao &&
                passos[i].second.contains(QStringLiteral("/intents/"))) {
                ate = i + 1;
                break;
            }
    const QList<int> pontos = pontos_de_morte(passos, origem, ate);
    for (int n : pontos) {
        const QString passo = QStringLiteral("killed before step %1 of %2 (%3), then %4")
                                  .arg(n)
                                  .arg(passos.size())
                                  .arg(QDir(p.raiz).relativeFilePath(passos[n - 1].second), toque);
        preparar();
        limpar_diario();
        const ResultadoMorte m = executar_e_morrer_no_passo(trabalho, n);
        QVERIFY2(m.morreu, qPrintable(passo));
        tocar_perfil(p, toque, arquivada);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(trabalho(), 0);
        mailstore::reparar_anexos_interrompidos(); // the next start
        const std::map<QString, QList<QByteArray>> agora = correio_por_arquivo(p);
        for (const auto &[rel, ms] : agora)
            QVERIFY2(!QFileInfo(rel).fileName().startsWith(u'.'), qPrintable(passo + QStringLiteral(": ") + rel));
        QVERIFY2(agora == esperado, qPrintable(passo));
        QVERIFY2(QDir(mailstore::pasta_intencoes_anexo()).isEmpty(), qPrintable(passo));
        const auto [journalled, pendentes] = no_diario();
        QVERIFY2(pendentes == 0, qPrintable(passo));
        if (modo == MODO_MOVER)
            QVERIFY2(
                journalled == no_diario_esperado,
                qPrintable(passo +
                           QStringLiteral(": %1 journalled, %2 expected").arg(journalled).arg(no_diario_esperado)));
    }
}

QTEST_GUILESS_MAIN(TstTransferenciaInterrompida)
#include "tst_transferencia_interrompida.moc"
