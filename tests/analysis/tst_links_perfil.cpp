// The duplicate search and the size analysis read a profile through its links as
// Thunderbird does: a "Mail" folder moved to another disk and linked back is the
// profile's mail, and ".sbd" links back to their own folder are read once. A link
// to "/" or into another profile is not walked.
#include "analysis/dashboard_stats_worker.h"
#include "analysis/duplicate_finder_worker.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::MessageBuilder;

namespace {

QByteArray msg(int n, const QByteArray &mid) {
    return MessageBuilder(n).message_id(mid).date("1 Jan 2015 10:00:00 +0000").build();
}

// prof/Mail/Local Folders: Inbox (the message), Inbox.sbd/Sub (a copy of it and another).
// `mail_ligado`: the Mail folder lives in other/ and prof/Mail links to it.
// `laco`: two links inside Inbox.sbd point back at Inbox.sbd.
// `fora`: "raiz", a link in Local Folders to "/"; "outro", a link there into another profile's Local
// Folders, whose Inbox holds a third copy of the message.
QString montar(const QTemporaryDir &tmp, bool mail_ligado, bool laco, const QString &fora = {}) {
    testsupport::ProfileBuilder b(tmp.path());
    auto p = b.profile(QStringLiteral("prof"));
    p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")}, msg(1, "<same@x>"));
    p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox"), QStringLiteral("Sub")},
           testsupport::join_mbox({msg(2, "<same@x>"), msg(3, "<other@x>")}));
    const QString sbd = p.path + QStringLiteral("/Mail/Local Folders/Inbox.sbd");
    if (laco) {
        QFile::link(sbd, sbd + QStringLiteral("/A.sbd"));
        QFile::link(sbd, sbd + QStringLiteral("/B.sbd"));
    }
    const QString lf = p.path + QStringLiteral("/Mail/Local Folders");
    if (fora == u"raiz")
        QFile::link(QStringLiteral("/"), lf + QStringLiteral("/Root.sbd"));
    if (fora == u"outro") {
        auto q = b.profile(QStringLiteral("other.default"));
        q.write_prefs();
        q.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")}, msg(4, "<same@x>"));
        QFile::link(q.path + QStringLiteral("/Mail/Local Folders"), lf + QStringLiteral("/Other.sbd"));
    }
    if (mail_ligado) {
        QDir().mkpath(tmp.filePath(QStringLiteral("other")));
        QDir().rename(p.path + QStringLiteral("/Mail"), tmp.filePath(QStringLiteral("other/Mail")));
        QFile::link(tmp.filePath(QStringLiteral("other/Mail")), p.path + QStringLiteral("/Mail"));
    }
    return p.path;
}

void casos() {
    QTest::addColumn<bool>("mail_ligado");
    QTest::addColumn<bool>("laco");
    QTest::addColumn<int>("linhas_laco");
    QTest::addColumn<QString>("fora");
    QTest::newRow("Mail folder linked from another disk") << true << false << 0 << QString();
    QTest::newRow(".sbd links back to their own folder") << false << true << 2 << QString();
    QTest::newRow("both") << true << true << 2 << QString();
    QTest::newRow("a link to the root of the file system") << false << false << 0 << QStringLiteral("raiz");
    QTest::newRow("a link into another profile's mail folders") << true << false << 0 << QStringLiteral("outro");
}

} // namespace

class TstLinksPerfil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void duplicatas() {
        QFETCH(bool, mail_ligado);
        QFETCH(bool, laco);
        QFETCH(int, linhas_laco);
        QFETCH(QString, fora);
        QTemporaryDir tmp;
        const QString perfil = montar(tmp, mail_ligado, laco, fora);
        QVERIFY(QFileInfo(perfil + "/Mail").isSymLink() == mail_ligado);

        DuplicateFinderWorker w({perfil});
        QList<GrupoDuplicatas> grupos;
        QStringList logs;
        QObject::connect(
            &w, &DuplicateFinderWorker::duplicate_group_signal, &w, [&](const GrupoDuplicatas &g) { grupos << g; },
            Qt::DirectConnection);
        QObject::connect(
            &w, &DuplicateFinderWorker::log_signal, &w, [&](const QString &t) { logs << t; }, Qt::DirectConnection);
        QElapsedTimer relogio;
        relogio.start();
        w.start();
        QVERIFY(w.wait(20000));
        QVERIFY2(relogio.elapsed() < 10000, qPrintable(QString::number(relogio.elapsed())));

        QCOMPARE(grupos.size(), 1);
        QCOMPARE(grupos[0].itens.size(), 2);
        QVERIFY(grupos[0].itens[0].caminho != grupos[0].itens[1].caminho);
        QCOMPARE(logs.filter(QStringLiteral("link back to a folder already read")).size(), linhas_laco);
        QCOMPARE(logs.filter(QStringLiteral("🔎")).size(), 2); // each mail file read once
        QCOMPARE(logs.filter(QStringLiteral("it was not followed")).size(), fora.isEmpty() ? 0 : 1);
    }
    void duplicatas_data() { casos(); }

    void tamanhos() {
        QFETCH(bool, mail_ligado);
        QFETCH(bool, laco);
        QFETCH(int, linhas_laco);
        QFETCH(QString, fora);
        QTemporaryDir tmp;
        const QString perfil = montar(tmp, mail_ligado, laco, fora);

        DashboardStatsWorker w({perfil});
        QList<EstatisticaConta> contas;
        QStringList logs;
        QObject::connect(
            &w, &DashboardStatsWorker::conta_stats_signal, &w, [&](const EstatisticaConta &e) { contas << e; },
            Qt::DirectConnection);
        QObject::connect(
            &w, &DashboardStatsWorker::log_signal, &w, [&](const QString &t) { logs << t; }, Qt::DirectConnection);
        w.start();
        QVERIFY(w.wait(20000));

        QCOMPARE(contas.size(), 1);
        QCOMPARE(contas[0].conta, QStringLiteral("Local Folders"));
        qint64 mensagens = 0;
        for (const ContagemAno &a : contas[0].por_ano)
            mensagens += a.mensagens;
        QCOMPARE(mensagens, 3);
        QCOMPARE(logs.filter(QStringLiteral("link back to a folder already read")).size(), linhas_laco);
        QCOMPARE(logs.filter(QStringLiteral("it was not followed")).size(), fora.isEmpty() ? 0 : 1);
    }
    void tamanhos_data() { casos(); }
};

QTEST_GUILESS_MAIN(TstLinksPerfil)
#include "tst_links_perfil.moc"
