// A move reads and writes a profile through its links as Thunderbird does: with
// the "Mail" folder (or one mail file) on another disk and linked back, the
// messages land in the real month files, leave the real source, and every link
// stays a link.
#include "fixture_transfer.h"

#include <QFile>
#include <QtTest>

using namespace testsupport;

namespace {

const QString RECEBIDAS = QStringLiteral("Received messages");

QByteArray msg(int n, const QByteArray &date) {
    return MessageBuilder(n).from("Someone <x@outside.example>").to("me@home.example").date(date).build();
}

} // namespace

class TstTransferenciaLinks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mover_atraves_de_links_data() {
        QTest::addColumn<bool>("mail_ligado");
        QTest::newRow("Mail folder on another disk") << true;
        QTest::newRow("the source mail file on another disk") << false;
    }

    void mover_atraves_de_links() {
        QFETCH(bool, mail_ligado);
        FixtureTransfer fx(MODO_MOVER);
        // The other disk is a second temporary directory, so the bytes truly leave the profile
        // tree and come back into it through a link alone.
        QTemporaryDir outro_disco;
        // The date picks the month file checked below: 05 Jan 2026 files under 2026, "01 -
        // January".
        const QByteArray jan = msg(1, "Mon, 05 Jan 2026 10:00:00 +0100");
        const QString origem = fx.dir.filePath(QStringLiteral("Mail/pop.example.com/Inbox"));
        write_file(origem, join_mbox({jan}));
        QString real_origem = origem;
        if (mail_ligado) {
            // The folder is renamed before the link is made, because QFile::link fails while its
            // name is still taken.
            QVERIFY(
                QDir().rename(fx.dir.filePath(QStringLiteral("Mail")), outro_disco.filePath(QStringLiteral("Mail"))));
            QVERIFY(QFile::link(outro_disco.filePath(QStringLiteral("Mail")), fx.dir.filePath(QStringLiteral("Mail"))));
            real_origem = outro_disco.filePath(QStringLiteral("Mail/pop.example.com/Inbox"));
        } else {
            real_origem = outro_disco.filePath(QStringLiteral("Inbox"));
            QVERIFY(QFile::rename(origem, real_origem));
            QVERIFY(QFile::link(real_origem, origem));
        }
        // The move gets the path inside the profile in both rows and has to follow the link
        // itself; real_origem serves the checks alone.
        QVERIFY(processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat).ok);
        QCOMPARE(fx.estat.movidas, 1);
        const QString mes = fx.mes(RECEBIDAS, QStringLiteral("A"), 2026, QStringLiteral("01 - January"));
        QCOMPARE(mensagens_de(mes), QList<QByteArray>{como_arquivada(jan)});
        // Read past the link: a move that put a fresh empty file in the link's place would leave
        // the message standing here.
        QVERIFY(mensagens_de(real_origem).isEmpty());
        if (mail_ligado) {
            QVERIFY(QFileInfo(fx.dir.filePath(QStringLiteral("Mail"))).isSymLink());
            // With the whole folder linked, the destination crosses the link too, so the month
            // file must exist on the other disk.
            QVERIFY(QFileInfo::exists(outro_disco.filePath(
                QStringLiteral("Mail/Local Folders/Received messages.sbd/A.sbd/2026.sbd/01 - January"))));
        } else {
            // Rewriting through a temporary file renamed over origem would turn the link into a
            // plain file.
            QVERIFY(QFileInfo(origem).isSymLink());
        }
    }
};

QTEST_GUILESS_MAIN(TstTransferenciaLinks)
#include "tst_transferencia_links.moc"
