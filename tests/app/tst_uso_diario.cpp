/*
 * Checks the daily usage hit: how its key and address are built from a date and a prefix, that
 * sending it does not hold up the caller, and that it gives up at its deadline. The network tests
 * run against a local server scripted with a status and a delay. They first wait for the request
 * to arrive and then for hits_em_andamento() to fall to zero, which keeps the server alive until
 * the sender has finished.
 */
#include "app/uso_diario.h"
#include "support/local_http_server.h"

#include <QElapsedTimer>
#include <QtTest>

using testsupport::LocalHttpServer;
using testsupport::RespostaRoteirizada;

class TstUsoDiario : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chave_e_endereco() {
        const QDate dia(2026, 3, 7);
        QCOMPARE(chave_contador_do_dia(dia, QStringLiteral("tivore-tool_")),
                 QStringLiteral("tivore-tool_chk_20260307"));
        QCOMPARE(endereco_hit(dia, QStringLiteral("https://c.example/api/v1/hit/"), QStringLiteral("p-")),
                 QStringLiteral("https://c.example/api/v1/hit/p-chk_20260307"));
    }

    // The hit goes out on its own thread, with the local date, and the call does not wait for it.
    void hit_nao_espera_e_usa_a_data_local_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("atraso_ms");
        QTest::newRow("answered") << 200 << 0;
        QTest::newRow("error status") << 500 << 0;
        // The 1500 ms delay is far above the 200 ms the call may take, so this row fails if the
        // call waits for the answer.
        QTest::newRow("slow answer") << 200 << 1500;
    }
    void hit_nao_espera_e_usa_a_data_local() {
        QFETCH(int, status);
        QFETCH(int, atraso_ms);
        LocalHttpServer srv;
        QVERIFY(srv.iniciar());
        // Built with the same function and prefix as the hit itself, so the scripted path matches
        // whatever day the test runs.
        const QByteArray chave = chave_contador_do_dia(QDate::currentDate(), QStringLiteral("tt_")).toUtf8();
        srv.definir("/api/v1/hit/" + chave, RespostaRoteirizada{status, "{}", "application/json", atraso_ms});
        QElapsedTimer t;
        t.start();
        _registrar_uso_diario_estatisticas(srv.url(QStringLiteral("/api/v1/hit/")).toString(), QStringLiteral("tt_"));
        QVERIFY2(t.elapsed() < 200, "the start must not wait for the hit");
        QTRY_COMPARE(srv.pedidos().size(), 1);
        QCOMPARE(srv.pedidos().first().caminho, "/api/v1/hit/" + chave);
        QCOMPARE(srv.pedidos().first().cabecalhos.value("user-agent"),
                 QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
        // An error status must bring the count back to zero just as a good answer does.
        QTRY_COMPARE_WITH_TIMEOUT(hits_em_andamento(), 0, 8000);
    }

    void hit_desiste_no_prazo() {
        LocalHttpServer srv;
        QVERIFY(srv.iniciar());
        srv.definir("/h/" + chave_contador_do_dia(QDate::currentDate(), QStringLiteral("p-")).toUtf8(),
                    RespostaRoteirizada{200, "{}", "application/json", 5000});
        // The server answers after 5000 ms and the hit may take 300. A count of zero within 2000
        // ms can therefore only come from giving up, not from the answer.
        _registrar_uso_diario_estatisticas(srv.url(QStringLiteral("/h/")).toString(), QStringLiteral("p-"), 300);
        QTRY_COMPARE(srv.pedidos().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(hits_em_andamento(), 0, 2000);
    }

    void endereco_vazio_nao_envia_nada() {
        _registrar_uso_diario_estatisticas(QString(), QStringLiteral("p-"));
        // Checked at once, without waiting: an empty address must not even start a hit.
        QCOMPARE(hits_em_andamento(), 0);
    }
};

QTEST_GUILESS_MAIN(TstUsoDiario)
#include "tst_uso_diario.moc"
