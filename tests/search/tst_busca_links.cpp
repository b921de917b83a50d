// The search reads a profile through its links as Thunderbird does: a "Mail"
// folder moved to another disk and linked back is searched, ".sbd" links back
// to their own folder are read once, and a link to nowhere is told in the log.
// A link to "/" or into another profile is not followed.
#include "busca_sincrona.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::MessageBuilder;

// Each test lays out a small profile in its own temporary folder, runs a whole search over it with
// buscar_sincrono and judges the run by the subjects found, the log lines and, in the first test,
// the finished_signal values. The messages have distinct subjects, so a subject tells which file
// was read, and a repeated one tells that a file was read twice. The search has ended when
// buscar_sincrono returns, so the results can be compared at once.
class TstBuscaLinks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void perfil_com_links_data() {
        QTest::addColumn<bool>("mail_ligado");
        QTest::addColumn<bool>("laco");
        QTest::newRow("Mail folder linked from another disk") << true << false;
        QTest::newRow(".sbd links back to their own folder") << false << true;
        QTest::newRow("both") << true << true;
    }

    void perfil_com_links() {
        QFETCH(bool, mail_ligado);
        QFETCH(bool, laco);
        QTemporaryDir tmp;
        testsupport::ProfileBuilder b(tmp.path());
        auto p = b.profile(QStringLiteral("prof"));
        p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")},
               MessageBuilder(1).subject("alpha").build());
        p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox"), QStringLiteral("Sub")},
               MessageBuilder(2).subject("beta").build());
        const QString sbd = p.path + QStringLiteral("/Mail/Local Folders/Inbox.sbd");
        // The target is never created. The link is made in all three rows, so its log line is
        // expected once whatever the two flags say.
        QVERIFY(QFile::link(tmp.filePath("nowhere"), p.path + QStringLiteral("/Mail/Local Folders/Gone")));
        if (laco) {
            // Both links sit inside Inbox.sbd and point to it, so a walk that followed them
            // blindly would find two more folders at each level: 2, 4, 8 and so on. That is what
            // the time limit below guards against.
            QVERIFY(QFile::link(sbd, sbd + QStringLiteral("/A.sbd")));
            QVERIFY(QFile::link(sbd, sbd + QStringLiteral("/B.sbd")));
        }
        // This comes last because the mail and the links above are written under the profile's own
        // Mail path. The loop links name that path, which leads somewhere again once Mail is
        // linked back; the "both" row thus goes through two kinds of link.
        if (mail_ligado) {
            // QDir::rename does not create the parent of its target, so "other" must exist first.
            QVERIFY(QDir().mkpath(tmp.filePath("other")));
            QVERIFY(QDir().rename(p.path + QStringLiteral("/Mail"), tmp.filePath("other/Mail")));
            QVERIFY(QFile::link(tmp.filePath("other/Mail"), p.path + QStringLiteral("/Mail")));
        }

        QElapsedTimer relogio;
        relogio.start();
        const ResultadoBuscaTeste r = buscar_sincrono({p.path});
        QVERIFY2(relogio.elapsed() < 10000, qPrintable(QString::number(relogio.elapsed())));
        QStringList achados = assuntos(r);
        // Sorted because the order in which the two folders are read is not part of what is
        // tested.
        achados.sort();
        QCOMPARE(achados, (QStringList{"alpha", "beta"}));
        // One finish, carrying 2: a folder read again through A.sbd or B.sbd would raise the
        // number.
        QCOMPARE(r.fins, QList<int>{2});
        // One line for each of the two loop links, and none in the row without them.
        QCOMPARE(r.logs.filter(QStringLiteral("link back to a folder already read")).size(), laco ? 2 : 0);
        QCOMPARE(r.logs.filter(QStringLiteral("Gone' is a link that leads nowhere")).size(), 1);
        // A Mail folder that is itself a link must still count as the profile's Mail folder.
        QVERIFY(r.logs.filter(QStringLiteral("No 'Mail' or 'ImapMail' folder")).isEmpty());
    }

    void link_fora_do_perfil_data() {
        QTest::addColumn<QString>("alvo"); // "/" or the other profile's folder to link to
        QTest::newRow("a link to the root of the file system") << QStringLiteral("/");
        QTest::newRow("a link into another profile's mail folders") << QStringLiteral("Mail/Local Folders");
    }

    // Skipped with one line: nothing of the other profile is found, and the search ends at once.
    void link_fora_do_perfil() {
        QFETCH(QString, alvo);
        QTemporaryDir tmp;
        testsupport::ProfileBuilder b(tmp.path());
        auto p = b.profile(QStringLiteral("prof"));
        p.write_prefs();
        p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")},
               MessageBuilder(1).subject("alpha").build());
        auto q = b.profile(QStringLiteral("other"));
        q.write_prefs();
        q.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")},
               MessageBuilder(2).subject("theirs").build());
        const QString link = p.path + QStringLiteral("/Mail/Local Folders/Elsewhere.sbd");
        // "/" is linked as it stands; the other value is relative and is completed with the second
        // profile's path.
        QVERIFY(QFile::link(alvo == u"/" ? alvo : q.path + u'/' + alvo, link));

        QElapsedTimer relogio;
        relogio.start();
        const ResultadoBuscaTeste r = buscar_sincrono({p.path});
        // Following the link to "/" would walk the whole file system, so a quick end is part of
        // the proof.
        QVERIFY2(relogio.elapsed() < 5000, qPrintable(QString::number(relogio.elapsed())));
        // "theirs" would be listed here if the link into the other profile were followed.
        QCOMPARE(assuntos(r), QStringList{"alpha"});
        const QStringList fora = r.logs.filter(QStringLiteral("it was not followed"));
        QCOMPARE(fora.size(), 1);
        // The line must name the link itself, in the platform's separators, so that the user can
        // find it.
        QVERIFY2(fora.first().contains(QDir::toNativeSeparators(link)), qPrintable(fora.first()));
    }

    // A mail folder of ImapMail that a link in Mail also reaches: its messages are found once.
    void um_arquivo_por_dois_caminhos_uma_vez() {
        QTemporaryDir tmp;
        testsupport::ProfileBuilder b(tmp.path());
        auto p = b.profile(QStringLiteral("prof"));
        p.mbox(QStringLiteral("ImapMail/imap.example"), {QStringLiteral("INBOX")},
               MessageBuilder(1).subject("once").build());
        // The mailbox above is written under ImapMail, so Mail has to be made by hand before a
        // link can be put in it.
        QVERIFY(QDir().mkpath(p.path + QStringLiteral("/Mail")));
        QVERIFY(
            QFile::link(p.path + QStringLiteral("/ImapMail/imap.example"), p.path + QStringLiteral("/Mail/imap-link")));
        const ResultadoBuscaTeste r = buscar_sincrono({p.path});
        // The same INBOX is reachable directly and through Mail/imap-link; without a check for
        // files already read, "once" would be listed twice.
        QCOMPARE(assuntos(r), QStringList{"once"});
    }

    // The program's left-overs beside mail are never searched as mail.
    void temporarios_nao_sao_lidos() {
        QTemporaryDir tmp;
        testsupport::ProfileBuilder b(tmp.path());
        auto p = b.profile(QStringLiteral("prof"));
        p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")},
               MessageBuilder(1).subject("kept").build());
        // Each left-over holds a well-formed message, so only its name can keep it out of the
        // results. The names cover both endings and one that starts with a dot.
        for (const char *nome : {"Inbox.tivore_tmp", "Inbox.organizador_tmp", ".Recovered_2026-01-01.tivore_tmp"})
            p.file(QStringLiteral("Mail/Local Folders/") + QString::fromLatin1(nome),
                   MessageBuilder(2).subject("leftover").build());
        const ResultadoBuscaTeste r = buscar_sincrono({p.path});
        QCOMPARE(assuntos(r), QStringList{"kept"});
    }
};

QTEST_GUILESS_MAIN(TstBuscaLinks)
#include "tst_busca_links.moc"
