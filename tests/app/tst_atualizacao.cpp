/*
 * Tests the update check in two layers. The data-driven tests feed fixed input to the plain
 * functions that compare versions, parse the manifest, build the notice text and choose the
 * download page. The others run the checking thread, mostly against a local HTTP server on this
 * machine, and count how often it announces an update. Those tests script the server before the
 * thread starts, let the thread end, then handle pending events before reading the result. Many
 * expected values assume that the running version is 1.1.0, so they change with it.
 */
#include "app/atualizacao.h"
#include "support/local_http_server.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using testsupport::LocalHttpServer;
using testsupport::RespostaRoteirizada;

// Runs one check against the server; fills `emitidos` with the announced manifests.
void verificar(LocalHttpServer &srv, QList<QVariantMap> &emitidos, int timeout_ms = 3000) {
    VerificadorAtualizacao v(srv.url(QStringLiteral("/versao.json")).toString(), timeout_ms);
    // With `srv` as context object the lambda runs in the test's thread, not in the checking
    // thread, so `emitidos` needs no lock.
    QObject::connect(&v, &VerificadorAtualizacao::atualizacao_disponivel, &srv,
                     [&emitidos](const QVariantMap &m) { emitidos << m; });
    v.start();
    // The wait keeps handling events, which a blocking v.wait() would not do. On a time-out the
    // macro returns from this helper only, and the calling test goes on with whatever `emitidos`
    // holds.
    QTRY_VERIFY_WITH_TIMEOUT(v.isFinished(), 10000);
    QCoreApplication::processEvents(); // deliver the queued signal
}

// Qt Test runs each function once per row of its `_data` partner. The column names and types there
// must match the QFETCH lines.
class TstAtualizacao : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void comparar_versoes_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("mais_nova");
        QTest::newRow("equal") << "1.1.0"
                               << "1.1.0" << false;
        QTest::newRow("patch newer") << "1.1.1"
                                     << "1.1.0" << true;
        QTest::newRow("minor newer, shorter") << "1.2"
                                              << "1.1.0" << true;
        // As numbers 10 > 9, while as text "1.10" would sort before "1.9".
        QTest::newRow("numbers, not text") << "1.10"
                                           << "1.9" << true;
        QTest::newRow("older") << "1.0.9"
                               << "1.1.0" << false;
        QTest::newRow("longer with equal start wins") << "1.1.0.0"
                                                      << "1.1.0" << true;
        QTest::newRow("shorter with equal start loses") << "1.1"
                                                        << "1.1.0" << false;
        // "v2" is not a number and counts 0, giving 0.0.0, which is below 1.1.0.
        QTest::newRow("letters count 0") << "v2.0.0"
                                         << "1.1.0" << false;
        QTest::newRow("suffix piece counts 0") << "2.0.0-rc1"
                                               << "1.1.0" << true;
        QTest::newRow("blanks around") << "  1.2  "
                                       << "1.1.0" << true;
        QTest::newRow("double dot gives an empty piece") << "1..2"
                                                         << "1.0.1" << true;
        // Pairs with the row above: if the empty piece were dropped, "1..2" would read as 1.2 and
        // beat 1.0.3. Only 1.0.2 fits both rows.
        QTest::newRow("double dot is 1.0.2, not newer than 1.0.3") << "1..2"
                                                                   << "1.0.3" << false;
        // " +2" must read as 2: 1.2 beats 1.1.9, whereas a piece counted as 0 would give 1.0 and
        // lose.
        QTest::newRow("sign and blanks inside a piece") << "1. +2"
                                                        << "1.1.9" << true;
        QTest::newRow("empty") << ""
                               << "1.1.0" << false;
    }
    void comparar_versoes() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, mais_nova);
        QCOMPARE(_comparar_versoes(a, b), mais_nova);
    }

    void manifesto_data() {
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<bool>("valido");
        QTest::newRow("object") << QByteArray("{\"versao\":\"2.0\"}") << true;
        QTest::newRow("array") << QByteArray("[{\"versao\":\"2.0\"}]") << false;
        QTest::newRow("broken") << QByteArray("{\"versao\":\"2.0\"") << false;
        // The bytes ff and fe never occur in UTF-8. The JSON around them is well formed, so the
        // encoding alone causes the refusal.
        QTest::newRow("not UTF-8") << QByteArray("{\"versao\":\"2.0\",\"notas\":\"\xff\xfe\"}") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void manifesto() {
        QFETCH(QByteArray, corpo);
        QFETCH(bool, valido);
        QCOMPARE(ler_manifesto(corpo).has_value(), valido);
    }

    // A JSON number is turned into text, while null and a missing key both give an empty version.
    // The `*` needs a manifest that parsed, so these inputs must stay valid objects.
    void versao_numero_e_nula() {
        QCOMPARE(versao_do_manifesto(*ler_manifesto("{\"versao\": 1.2}")), QStringLiteral("1.2"));
        QCOMPARE(versao_do_manifesto(*ler_manifesto("{\"versao\": null}")), QString());
        QCOMPARE(versao_do_manifesto(*ler_manifesto("{}")), QString());
    }

    void texto_do_aviso_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("texto");
        const QString base = QStringLiteral("A new version of TivoreTool is available: %1\n(you are using 1.1.0)");
        QTest::newRow("English notes preferred")
            << QByteArray("{\"versao\":\"2.0.0-rc1\",\"notas_en\":\"  New search  \",\"notas\":\"Nova busca\"}")
            << base.arg("2.0.0-rc1") + "\n\nWhat's new in this version:\nNew search";
        QTest::newRow("notas when notas_en empty")
            << QByteArray("{\"versao\":\"1.2\",\"notas_en\":\"\",\"notas\":\"Nova busca\"}")
            << base.arg("1.2") + "\n\nWhat's new in this version:\nNova busca";
        // Three blanks are not empty, so notas_en is chosen over notas. Trimming then leaves
        // nothing, and the heading is dropped too.
        QTest::newRow("blank notas_en wins and leaves no notes")
            << QByteArray("{\"versao\":\"1.2\",\"notas_en\":\"   \",\"notas\":\"Nova busca\"}") << base.arg("1.2");
        // Unlike the notes, the version is shown untrimmed, with its blanks.
        QTest::newRow("no notes at all") << QByteArray("{\"versao\":\" 1.2 \"}") << base.arg(" 1.2 ");
        QTest::newRow("no version") << QByteArray("{\"notas\":\"x\"}")
                                    << base.arg("?") + "\n\nWhat's new in this version:\nx";
    }
    void texto_do_aviso() {
        QFETCH(QByteArray, json);
        QFETCH(QString, texto);
        QCOMPARE(texto_aviso_atualizacao(*ler_manifesto(json)), texto);
    }

    void pagina_de_download_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("pagina");
        QTest::newRow("English page preferred")
            << QByteArray("{\"url_download_en\":\"https://e.example/en\",\"url_download\":\"https://e.example/pt\"}")
            << QStringLiteral("https://e.example/en");
        QTest::newRow("url_download when English empty")
            << QByteArray("{\"url_download_en\":\"\",\"url_download\":\"https://e.example/pt\"}")
            << QStringLiteral("https://e.example/pt");
        QTest::newRow("both missing: default page") << QByteArray("{}") << URL_DOWNLOAD_PADRAO;
        // Only https addresses from the manifest are accepted here; this row and the next two fall
        // back to the default page.
        QTest::newRow("plain http is not opened")
            << QByteArray("{\"url_download\":\"http://e.example/x\"}") << URL_DOWNLOAD_PADRAO;
        QTest::newRow("other scheme is not opened")
            << QByteArray("{\"url_download\":\"file:///etc/passwd\"}") << URL_DOWNLOAD_PADRAO;
        QTest::newRow("javascript is not opened")
            << QByteArray("{\"url_download_en\":\"javascript:alert(1)\"}") << URL_DOWNLOAD_PADRAO;
    }
    void pagina_de_download() {
        QFETCH(QByteArray, json);
        QFETCH(QString, pagina);
        QCOMPARE(pagina_download(*ler_manifesto(json)), pagina);
    }

    // The worker against a local server: only a newer version is announced; every failure is silent.
    void verificador_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<bool>("avisa");
        QTest::newRow("newer version") << 200 << QByteArray("{\"versao\":\"1.2\",\"notas_en\":\"x\"}") << true;
        QTest::newRow("same version") << 200 << QByteArray("{\"versao\":\"1.1.0\"}") << false;
        QTest::newRow("older version") << 200 << QByteArray("{\"versao\":\"1.0\"}") << false;
        QTest::newRow("empty version") << 200 << QByteArray("{\"versao\":\"\"}") << false;
        QTest::newRow("broken JSON") << 200 << QByteArray("{\"versao\":") << false;
        QTest::newRow("JSON array") << 200 << QByteArray("[{\"versao\":\"9.9\"}]") << false;
        QTest::newRow("not UTF-8") << 200 << QByteArray("{\"versao\":\"9.9\",\"notas\":\"\xc3\"}") << false;
        // The body alone would announce 9.9, so this row and the next show that the status is
        // checked as well.
        QTest::newRow("404 with a newer manifest") << 404 << QByteArray("{\"versao\":\"9.9\"}") << false;
        QTest::newRow("500") << 500 << QByteArray("{\"versao\":\"9.9\"}") << false;
    }
    void verificador() {
        QFETCH(int, status);
        QFETCH(QByteArray, corpo);
        QFETCH(bool, avisa);
        LocalHttpServer srv;
        QVERIFY(srv.iniciar());
        srv.definir("/versao.json", RespostaRoteirizada{status, corpo, "application/json", 0});
        QList<QVariantMap> emitidos;
        verificar(srv, emitidos);
        QCOMPARE(emitidos.size(), avisa ? 1 : 0);
        // The single announcing row has "x" as its notes, so another such row needs the same
        // value.
        if (avisa)
            QCOMPARE(emitidos.first().value(QStringLiteral("notas_en")).toString(), QStringLiteral("x"));
        // One request even after a failure: the check does not retry.
        QCOMPARE(srv.pedidos().size(), 1);
        QCOMPARE(srv.pedidos().first().metodo, QByteArray("GET"));
        QCOMPARE(srv.pedidos().first().cabecalhos.value("user-agent"),
                 QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
    }

    void resposta_lenta_passa_do_prazo() {
        LocalHttpServer srv;
        QVERIFY(srv.iniciar());
        // The reply is held for 3000 ms against a time-out of 400 ms. Ending below 2500 ms shows
        // that the thread did not wait for it, and 9.9 would have been announced had it arrived.
        srv.definir("/versao.json", RespostaRoteirizada{200, "{\"versao\":\"9.9\"}", "application/json", 3000});
        QElapsedTimer t;
        t.start();
        QList<QVariantMap> emitidos;
        verificar(srv, emitidos, 400);
        QVERIFY(emitidos.isEmpty());
        QVERIFY2(t.elapsed() < 2500, "the check must give up at its time-out");
    }

    void conexao_recusada() {
        VerificadorAtualizacao v(QStringLiteral("http://127.0.0.1:1/versao.json"), 2000);
        QSignalSpy spy(&v, &VerificadorAtualizacao::atualizacao_disponivel);
        v.start();
        // A blocking wait is enough here, since no server in this process has to answer.
        QVERIFY(v.wait(5000));
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
    }

    void parar_aborta_a_espera() {
        LocalHttpServer srv;
        QVERIFY(srv.iniciar());
        srv.definir("/versao.json", RespostaRoteirizada{200, "{\"versao\":\"9.9\"}", "application/json", 5000});
        VerificadorAtualizacao v(srv.url(QStringLiteral("/versao.json")).toString(), 6000);
        QSignalSpy spy(&v, &VerificadorAtualizacao::atualizacao_disponivel);
        v.start();
        // Stop only once the request has arrived, so that the thread is really waiting for the
        // reply. The reply (5000 ms) and the time-out (6000 ms) both lie far beyond the 1500 ms
        // limit below, so only stop() can explain an early end.
        QTRY_COMPARE(srv.pedidos().size(), 1);
        QElapsedTimer t;
        t.start();
        v.stop();
        QVERIFY(v.wait(2000));
        QVERIFY(t.elapsed() < 1500);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
    }

    // An empty address must end the thread quickly and without a signal.
    void endereco_vazio_nao_pede_nada() {
        VerificadorAtualizacao v(QString(), 1000);
        QSignalSpy spy(&v, &VerificadorAtualizacao::atualizacao_disponivel);
        v.start();
        QVERIFY(v.wait(1000));
        QCOMPARE(spy.count(), 0);
    }
};

// The guiless main creates a QCoreApplication, which gives the event handling these tests need
// without a display. The .moc include below is required because the Q_OBJECT class is defined in a
// .cpp.
QTEST_GUILESS_MAIN(TstAtualizacao)
#include "tst_atualizacao.moc"
