// The search over messages whose headers are hostile values of many megabytes: a subject filter
// and a body filter each take linear time and find what they should; STOP acts at once while
// such messages are being parsed.
#include "busca_sincrona.h"
#include "support/cabecalhos_hostis.h"
#include "support/tempo_cpu.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::segundos_cpu_da_thread;

namespace {

constexpr double LIMITE_CPU_S = 4.0;

// A multipart message (so that its MIME tree is parsed) with `assunto` as Subject and as the
// attachment's name.
QByteArray mensagem_hostil(const QByteArray &assunto, int n = 0) {
    return "From - Mon Jan  1 00:00:00 2024\nFrom: a@b.example\nTo: c@d.example\n"
           "Date: Mon, 1 Jan 2024 00:00:00 +0000\nMessage-ID: <" +
           QByteArray::number(n) + "@h.example>\nSubject: " + assunto +
           "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"BND\"\n\n"
           "--BND\nContent-Type: text/plain; charset=utf-8\n\nthe needle is here\n"
           "--BND\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"" +
           assunto + "\"\n\nxyz\n--BND--\n\n";
}

// Evaluates on the worker's own thread alone, so that its CPU time is the search's.
class WorkerUmaThread : public EmailSearchWorker {
public:
    WorkerUmaThread(const QStringList &alvos, const SearchFilters &f) : EmailSearchWorker(alvos, f) {
        _threads_avaliacao = 1;
    }
};

} // namespace

class TstBuscaCabecalhosHostis : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private Q_SLOTS:
    void filtros_data() {
        QTest::addColumn<QByteArray>("valor");
        QTest::addColumn<QString>("decodificado");
        for (const testsupport::CabecalhoHostil &c : testsupport::cabecalhos_hostis())
            QTest::newRow(c.nome) << c.valor << c.decodificado;
    }
    void filtros() {
        QFETCH(QByteArray, valor);
        QFETCH(QString, decodificado);
        const QString caminho = _dir.filePath("Inbox");
        testsupport::write_file(caminho, mensagem_hostil(valor));
        // A word of the decoded subject, seen only once decoded when the words are B-encoded.
        const QString palavra = decodificado.mid(decodificado.size() / 2, 4).toLower();
        QVERIFY(!palavra.trimmed().isEmpty());

        SearchFilters por_assunto;
        por_assunto.subject = palavra;
        SearchFilters por_corpo;
        por_corpo.body = QStringLiteral("needle");
        SearchFilters sem_acerto;
        sem_acerto.body = QStringLiteral("absent");
        for (const SearchFilters &f : {por_assunto, por_corpo, sem_acerto}) {
            WorkerUmaThread w({caminho}, f);
            QList<FoundEmail> achados;
            double inicio = -1, gasto = -1;
            QObject::connect(
                &w, &EmailSearchWorker::log_signal, &w,
                [&](const QString &) {
                    if (inicio < 0)
                        inicio = segundos_cpu_da_thread();
                },
                Qt::DirectConnection);
            QObject::connect(
                &w, &EmailSearchWorker::email_found_signal, &w, [&](const FoundEmail &e) { achados << e; },
                Qt::DirectConnection);
            QObject::connect(
                &w, &EmailSearchWorker::finished_signal, &w, [&](int) { gasto = segundos_cpu_da_thread() - inicio; },
                Qt::DirectConnection);
            w.start();
            QVERIFY(w.wait(600000));
            QVERIFY(inicio >= 0);
            qInfo("filter %s: %.3f s of CPU", f.subject.isEmpty() ? qPrintable(f.body) : "subject", gasto);
            QVERIFY2(gasto < LIMITE_CPU_S, qPrintable(QStringLiteral("%1 s of CPU").arg(gasto)));
            if (f.body == u"absent") {
                QCOMPARE(achados.size(), 0);
                continue;
            }
            QCOMPARE(achados.size(), 1);
            QVERIFY(achados.front().email_data.subject == decodificado);
            QVERIFY(achados.front().email_data.has_attachment);
        }
    }

    // STOP while messages with such headers are being parsed ends the run at once: well within a
    // second on a quiet machine; the bound leaves room for a loaded one (the whole run takes far longer).
    void parada_durante_a_analise() {
        QByteArray mbox;
        const QByteArray assunto = testsupport::repetido("=?a?q? ", 1600 * 1024).trimmed();
        for (int i = 0; i < 12; ++i)
            mbox += mensagem_hostil(assunto, i);
        const QString caminho = _dir.filePath("Muitas");
        testsupport::write_file(caminho, mbox);
        SearchFilters f;
        f.body = QStringLiteral("needle");
        EmailSearchWorker w({caminho}, f);
        std::atomic<int> achados{0};
        QObject::connect(
            &w, &EmailSearchWorker::email_found_signal, &w, [&](const FoundEmail &) { ++achados; },
            Qt::DirectConnection);
        w.start();
        QTest::qWait(100);
        QElapsedTimer relogio;
        relogio.start();
        w.stop();
        QVERIFY(w.wait(60000));
        QVERIFY2(relogio.elapsed() < 3000, qPrintable(QStringLiteral("stopped after %1 ms").arg(relogio.elapsed())));
        QVERIFY(achados < 12);
    }
};

QTEST_GUILESS_MAIN(TstBuscaCabecalhosHostis)
#include "tst_busca_cabecalhos_hostis.moc"
