// A move killed before a file-changing step, then its year or month folder renamed by the
// user before the next run, then run again: every message stands exactly once, wherever
// the rename put the copies the killed run had proven; the copies a killed move left are
// decided by what its source holds at the next lock.
#include "fixture_transferencia_interrompida.h"
#include "platform/process_table.h"

#include <QSemaphore>

#include <thread>

using namespace testsupport;

class TstTransferenciaRenomeada : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{}); }
    void cleanup() {
        platform::set_process_table_para_testes(std::nullopt);
        platform::set_injecao_falhas_para_testes(std::nullopt);
    }

    void morto_e_pasta_renomeada_data();
    void morto_e_pasta_renomeada();
    void copias_decididas_pela_origem_data();
    void copias_decididas_pela_origem();
};

// The killed run's year folder, or its month folder, renamed in Thunderbird before the next
// run (a copy run again after a rename files its copies again, as an uninterrupted copy run
// does: it is met up to its first proven append).
void TstTransferenciaRenomeada::morto_e_pasta_renomeada_data() {
    QTest::addColumn<QString>("modo");
    QTest::addColumn<bool>("pasta_solta"); // a loose folder of Local Folders itself (the move in place)
    QTest::addColumn<QString>("toque");
    for (const QString &toque : {QStringLiteral("ano renomeado"), QStringLiteral("mes renomeado")}) {
        const QByteArray t = toque.toLatin1();
        QTest::newRow(("copy, then " + t).constData()) << MODO_COPIAR << false << toque;
        QTest::newRow(("move, then " + t).constData()) << MODO_MOVER << false << toque;
        QTest::newRow(("move in place, then " + t).constData()) << MODO_MOVER << true << toque;
    }
}

void TstTransferenciaRenomeada::morto_e_pasta_renomeada() {
    QFETCH(QString, modo);
    QFETCH(bool, pasta_solta);
    QFETCH(QString, toque);
    testsupport::morto_e_tocado_antes_da_nova_execucao(modo, pasta_solta, toque);
}

// A move killed once its copies were proven, right before its source's rewrite, then the
// source touched before the next lock: each copy goes exactly when its message still stands
// in the source (found by path, or by identity once renamed; one Thunderbird marked deleted
// does not stand), the others stay; a source in a profile another run holds makes the copies
// wait for that profile's lock. Every message then stands exactly once.
void TstTransferenciaRenomeada::copias_decididas_pela_origem_data() {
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

void TstTransferenciaRenomeada::copias_decididas_pela_origem() {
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

QTEST_GUILESS_MAIN(TstTransferenciaRenomeada)
#include "tst_transferencia_renomeada.moc"
