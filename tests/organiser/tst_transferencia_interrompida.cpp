// A transfer killed before a file-changing step, then touched by Thunderbird or the
// user before the next run, then run again: the mail ends as one uninterrupted run
// leaves it after the same touch, and the journal says what happened.
#include "fixture_perfil_transferencia.h"
#include "mailstore/intencao_anexo.h"
#include "mailstore/journal.h"
#include "mailstore/liquidacao_registro.h"
#include "mailstore/trava_perfil.h"
#include "mailstore/vault.h"
#include "organiser/pastas_destino.h"
#include "platform/process_table.h"
#include "support/morte_simulada.h"

#include <QDirIterator>
#include <QSet>
#include <QtTest>

#include <QSemaphore>

#include <algorithm>
#include <map>
#include <thread>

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

// Every message of every mail file below the profile's Mail folder, wherever it stands, as its
// bytes without the line breaks that end it (sorted): a message torn, doubled or lost shows.
QList<QByteArray> todas_as_mensagens(const std::map<QString, QList<QByteArray>> &por_arquivo) {
    QList<QByteArray> r;
    for (const auto &[rel, ms] : por_arquivo)
        for (QByteArray m : ms) {
            while (m.endsWith('\n') || m.endsWith('\r'))
                m.chop(1);
            r.append(m);
        }
    std::sort(r.begin(), r.end());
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
    } else if (toque == u"ano renomeado") {
        // The year folder renamed in Thunderbird: its file and its sub-folders' folder.
        const QString ano = QFileInfo(jan).absolutePath(); // ".../2026.sbd"
        const QString ano_mbox = ano.chopped(4);
        QVERIFY(QDir().rename(ano, ano_mbox + QStringLiteral(" renamed.sbd")));
        QVERIFY(!QFileInfo::exists(ano_mbox) || QFile::rename(ano_mbox, ano_mbox + QStringLiteral(" renamed")));
    } else if (toque == u"mes renomeado") {
        // The month folder renamed in Thunderbird: its mail file (it has no sub-folders).
        QVERIFY(QFile::rename(jan, jan + QStringLiteral(" renamed")));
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
// first write and its data (where the file may end in unproven bytes), a record made the
// provisional one of a proven copy (and the step after it), the steps around the source's
// replace and each record let go after it.
QList<int> pontos_de_morte(const QList<QPair<platform::PassoEscrita, QString>> &passos, const QString &origem,
                           int ate) {
    const auto classe = [&](const QString &c) {
        return c.contains(QStringLiteral("/intents/"))    ? QStringLiteral("registro")
               : c.contains(QStringLiteral("_registro"))  ? QStringLiteral("diario")
               : QFileInfo(c).fileName().startsWith(u'.') ? QStringLiteral("temporario")
               : c == origem                              ? QStringLiteral("origem")
                                                          : QStringLiteral("mes");
    };
    // A record renamed into place right after its month file's data: it now stands for a proven copy.
    const auto registro_da_copia = [&](int i) {
        if (i < 0 || passos[i].first != platform::PassoEscrita::Renomeacao || classe(passos[i].second) != u"registro")
            return false;
        int j = i - 1;
        while (j >= 0 && classe(passos[j].second) == u"registro")
            --j;
        return j >= 0 && classe(passos[j].second) == u"mes";
    };
    QSet<QString> vistos;
    QList<int> r;
    for (int i = 0; i < std::min<int>(ate, passos.size()); ++i) {
        const QString &c = passos[i].second;
        const QString arquivo = classe(c);
        const QString chave = QString::number(int(passos[i].first)) + arquivo;
        const bool troca = passos[i].first == platform::PassoEscrita::Renomeacao && c == origem;
        const bool dados_apos_registro = i > 0 && arquivo == u"mes" && classe(passos[i - 1].second) == u"registro";
        const bool registro_solto = arquivo == u"registro" && passos[i].first == platform::PassoEscrita::Remocao;
        if (!vistos.contains(chave) || troca || (i > 0 && passos[i - 1].second == origem) || dados_apos_registro ||
            registro_da_copia(i) || registro_da_copia(i - 1) || registro_solto)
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
    void copias_decididas_pela_origem_data();
    void copias_decididas_pela_origem();
};

// A transfer killed before a file-changing step, then what Thunderbird does to the same
// files before the next run (the month file compacted, a message filed into it, its year
// or month folder renamed, the profile copied back), then the next run: every mail file
// holds what an uninterrupted run holds after the same touch, message for message (nothing
// lost, nothing torn, nothing twice), nothing of the tool's left in view, and no journal
// line left pending; a move's lines count every message that reached its month files.
// A move whose copies were proven before the kill and then renamed with their folder
// leaves them where the rename put them once the source was rewritten: there every
// message of the profile stands exactly once, as the uninterrupted run leaves them.
void TstTransferenciaInterrompida::morto_e_tocado_antes_da_nova_execucao_data() {
    QTest::addColumn<QString>("modo");
    QTest::addColumn<bool>("pasta_solta"); // a loose folder of Local Folders itself (the move in place)
    QTest::addColumn<QString>("toque");
    for (const QString &toque :
         {QStringLiteral("compactacao"), QStringLiteral("arquivada"), QStringLiteral("ano renomeado"),
          QStringLiteral("mes renomeado"), QStringLiteral("copia")}) {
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
    // A copy's copies proven before the kill and then hidden by a rename are no longer its to see (a
    // copy run again after a rename files them again): a renamed folder is met at the points up to
    // the first proven append.
    const bool renomeada = toque.contains(QStringLiteral("renomeado"));
    int ate = int(passos.size());
    if (renomeada && modo == MODO_COPIAR)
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
        if (renomeada && modo == MODO_MOVER)
            QVERIFY2(todas_as_mensagens(agora) == todas_as_mensagens(esperado), qPrintable(passo));
        else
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

// A move killed once its copies were proven, right before its source's rewrite, then the
// source touched before the next lock: each copy goes exactly when its message still stands
// in the source (found by path, or by identity once renamed; one Thunderbird marked deleted
// does not stand), the others stay; a source in a profile another run holds makes the copies
// wait for that profile's lock. Every message then stands exactly once.
void TstTransferenciaInterrompida::copias_decididas_pela_origem_data() {
    QTest::addColumn<QString>("toque");
    QTest::addColumn<bool>("outro_perfil"); // the source lies in another profile
    QTest::addColumn<QList<int>>("copias"); // copies left in the month files of messages 1, 2, 3
    QTest::newRow("the source as it was: every copy goes") << "nenhum" << false << QList<int>{0, 0, 0};
    QTest::newRow("the source renamed: found by its identity, every copy goes")
        << "renomeada" << false << QList<int>{0, 0, 0};
    QTest::newRow("the source compacted, the same messages: every copy goes")
        << "compactada" << false << QList<int>{0, 0, 0};
    QTest::newRow("one message marked deleted in the source: its copy stays")
        << "apagada" << false << QList<int>{1, 0, 0};
    QTest::newRow("one message gone from the source: its copy stays, the others go")
        << "sem_uma" << false << QList<int>{1, 0, 0};
    QTest::newRow("the source gone: every copy stays") << "removida" << false << QList<int>{1, 1, 1};
    QTest::newRow("the source in another profile: every copy goes") << "nenhum" << true << QList<int>{0, 0, 0};
    QTest::newRow("the source in a profile another run holds: the copies wait for its lock")
        << "travada" << true << QList<int>{0, 0, 0};
}

void TstTransferenciaInterrompida::copias_decididas_pela_origem() {
    QFETCH(QString, toque);
    QFETCH(bool, outro_perfil);
    QFETCH(QList<int>, copias);
    Perfil p, q;
    const QString origem = outro_perfil ? q.inbox : p.inbox;
    const QList<QByteArray> ms{msg(1, "Mon, 05 Jan 2026 10:00:00 +0100"), msg(2, "Fri, 12 Dec 2025 10:00:00 +0100"),
                               msg(3, "Tue, 13 Jan 2026 10:00:00 +0100")};
    const QByteArray antiga = msg(9, "Thu, 01 Jan 2026 08:00:00 +0100");
    EntradaTransferenciaManual e = entrada_simples(p, MODO_MOVER);
    e.caminho_arquivo = origem;
    const auto preparar = [&] {
        QDir(p.dir.filePath(QStringLiteral("Mail"))).removeRecursively();
        QDir(mailstore::pasta_intencoes_anexo()).removeRecursively();
        QVERIFY(garantir_pasta_destino(p.lf, RECEBIDAS, QStringLiteral("A"), 2026, JAN).ok);
        write_file(p.mes(2026, JAN), antiga);
        write_file(origem, join_mbox(ms));
    };
    const auto trabalho = [&] {
        const ResultadoTransferencia r = executar_transferencia_manual(e, acomp_teste());
        return r.iniciou() && r.erro.isEmpty() ? 0 : 1;
    };
    preparar();
    const QList<QPair<platform::PassoEscrita, QString>> passos = passos_da_execucao(trabalho);
    int antes_da_linha = 0; // the move's pending line: every copy is proven, the source not yet rewritten
    while (antes_da_linha < passos.size() && passos[antes_da_linha].first != platform::PassoEscrita::Diario)
        ++antes_da_linha;
    QVERIFY(antes_da_linha < passos.size());
    preparar();
    QVERIFY(executar_e_morrer_no_passo(trabalho, antes_da_linha + 1).morreu);
    QCOMPARE(mensagens_de(p.mes(2026, JAN)).size(), 3); // the copies stand, provisional

    if (toque == u"renomeada") {
        QVERIFY(QFile::rename(origem, origem + QStringLiteral(" old")));
    } else if (toque == u"compactada") {
        write_file(origem + QStringLiteral(".new"), read_file(origem));
        QVERIFY(::rename(QFile::encodeName(origem + QStringLiteral(".new")).constData(),
                         QFile::encodeName(origem).constData()) == 0);
    } else if (toque == u"apagada") {
        write_file(origem, join_mbox({MessageBuilder(1)
                                          .date("Mon, 05 Jan 2026 10:00:00 +0100")
                                          .from("Someone <x@outside.example>")
                                          .to("me@a.example")
                                          .status("0009")
                                          .build(),
                                      ms[1], ms[2]}));
    } else if (toque == u"sem_uma") {
        write_file(origem, join_mbox({ms[1], ms[2]}));
    } else if (toque == u"removida") {
        QVERIFY(QFile::remove(origem));
    }

    const auto copias_nos_meses = [&] {
        QList<int> n{0, 0, 0};
        for (const QString &mes : {p.mes(2026, JAN), p.mes(2025, QStringLiteral("12 - December"))})
            for (const QByteArray &m : mensagens_de(mes))
                for (int k = 0; k < 3; ++k)
                    n[k] += impressao_mensagem(m) == impressao_mensagem(ms[k]) ? 1 : 0;
        return n;
    };
    if (toque == u"travada") {
        // Another run holds the source's profile: the next lock of the month files' profile leaves the copies.
        QSemaphore dentro, pode_sair;
        std::thread outra([&] {
            const mailstore::ResultadoTravaPerfil t = mailstore::tomar_trava_perfil(q.raiz, QStringLiteral("restore"));
            dentro.release();
            pode_sair.acquire();
        });
        QVERIFY(dentro.tryAcquire(1, 10000));
        { QVERIFY(mailstore::tomar_trava_perfil(p.raiz, QStringLiteral("duplicate removal"))); }
        const QList<int> esperando = copias_nos_meses();
        const bool registros = !QDir(mailstore::pasta_intencoes_anexo()).isEmpty();
        pode_sair.release();
        outra.join();
        QCOMPARE(esperando, (QList<int>{1, 1, 1}));
        QVERIFY(registros);
    }
    // The next lock of the profile decides.
    { QVERIFY(mailstore::tomar_trava_perfil(p.raiz, QStringLiteral("duplicate removal"))); }
    QCOMPARE(copias_nos_meses(), copias);
    QVERIFY(QDir(mailstore::pasta_intencoes_anexo()).isEmpty());
    QVERIFY(mensagens_de(p.mes(2026, JAN)).contains(antiga));
    // Every message stands exactly once (one marked deleted in its folder goes at its compaction).
    QMap<QByteArray, int> vezes;
    for (const Perfil *perfil : {&p, &q})
        for (const auto &[rel, lista] : correio_por_arquivo(*perfil))
            for (const QByteArray &m : lista)
                if (!m.contains("X-Mozilla-Status: 0009"))
                    ++vezes[impressao_mensagem(m)];
    for (const QByteArray &m : ms)
        QVERIFY2(vezes.value(impressao_mensagem(m)) == 1, m.constData());
    QCOMPARE(vezes.value(impressao_mensagem(antiga)), 1);
}

QTEST_GUILESS_MAIN(TstTransferenciaInterrompida)
#include "tst_transferencia_interrompida.moc"
