// The duplicate finder: keys, groups and their order, the walk, the progress
// throttle, stops, unreadable files and a file reached twice.
#include "analysis/duplicate_finder_worker.h"
#include "mailstore/dates.h"
#include "platform/file_ops.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using testsupport::MessageBuilder;

namespace {

// Gathers what one worker run emitted. The totals start at -1 so that a run whose finished signal
// never came differs from a run that reported zero groups, and fins counts the finished signals so
// a test can demand exactly one.
struct Execucao {
    QList<GrupoDuplicatas> grupos;
    QStringList logs;
    QStringList progresso;
    int fins = 0;
    int total_grupos = -1, total_extra = -1;
};

// Runs the worker to its end, every signal taken on the worker's thread.
Execucao executar(DuplicateFinderWorker &w, const std::function<void(Execucao &)> &ao_grupo = {}) {
    Execucao e;
    // The direct connection runs the slot inside emit. The worker object belongs to the thread
    // that blocks in wait() below, so a queued signal would sit undelivered until an event loop
    // ran there, and e would come back empty.
    QObject::connect(
        &w, &DuplicateFinderWorker::duplicate_group_signal, &w,
        [&](const GrupoDuplicatas &g) {
            e.grupos << g;
            // The callback runs after the group is stored and before the worker goes on, so
            // whatever it does, such as calling stop(), takes effect between this group and the
            // next.
            if (ao_grupo)
                ao_grupo(e);
        },
        Qt::DirectConnection);
    QObject::connect(
        &w, &DuplicateFinderWorker::log_signal, &w, [&](const QString &t) { e.logs << t; }, Qt::DirectConnection);
    QObject::connect(
        &w, &DuplicateFinderWorker::progress_signal, &w, [&](const QString &t) { e.progresso << t; },
        Qt::DirectConnection);
    QObject::connect(
        &w, &DuplicateFinderWorker::finished_signal, &w,
        [&](int g, int x) {
            ++e.fins;
            e.total_grupos = g;
            e.total_extra = x;
        },
        Qt::DirectConnection);
    w.start();
    // The slots write e from the worker's thread without a lock. Waiting for the thread to end is
    // what makes it valid to read e and return it.
    w.wait();
    return e;
}

// For tests that need nothing from the worker after its run. Those that call stop() first or read
// nao_lidos() afterwards build their own and pass it to executar.
Execucao procurar(const QStringList &alvos) {
    DuplicateFinderWorker w(alvos);
    return executar(w);
}

// Null and empty differ here: a null mid removes the Message-ID header, while "" would be handed
// to the builder. A null date or subject leaves the builder's default, which is how message 3 gets
// the subject "Message 3" that groups_numbers_and_date_order expects.
QByteArray msg(int n, const QByteArray &mid, const QByteArray &date = QByteArray(), const QByteArray &subject = {}) {
    MessageBuilder b(n);
    if (mid.isNull())
        b.sem_header("Message-ID");
    else
        b.message_id(mid);
    if (!date.isNull())
        b.date(date);
    if (!subject.isNull())
        b.subject(subject);
    return b.build();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase first. A slot ending
// in _data fills the table for the slot of the same name, which then runs once per row.
class TstDuplicateFinder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Pins local time to UTC-3, on which the dates without a usable zone in sort_key_zones
        // depend. tzset() makes the C library take up the new value, and both must happen before a
        // test converts a date.
        qputenv("TZ", "America/Sao_Paulo");
        tzset();
    }
    void keys_data();
    void keys();
    void groups_numbers_and_date_order();
    void walk_order_and_filters();
    void file_targets();
    void folder_trail_data();
    void folder_trail();
    void sort_key_zones();
    void two_digit_year_shown_as_sorted();
    void throttle_with_fake_clock();
    void stop_in_scan_and_in_grouping();
    void unreadable_file_and_folder();
    void file_under_two_targets();
    void raw_header_pairs_data();
    void raw_header_pairs();
    void texts_of_a_file_changed_after_its_scan();
    void many_messages_few_groups();
    void read_again_fails_in_one_file_of_many();
    void date_of_an_item_data();
    void date_of_an_item();
};

void TstDuplicateFinder::keys_data() {
    QTest::addColumn<QStringList>("a"); // Message-ID, From, Subject, Date
    QTest::addColumn<QStringList>("b");
    QTest::addColumn<bool>("iguais");
    // Everything but the Message-ID differs between the two sides, so equal keys show that the
    // other headers play no part once there is an ID.
    QTest::newRow("Message-ID case and blanks")
        << QStringList{" <AbC@x> ", "", "", ""} << QStringList{"<abc@X>", "z", "other", ""} << true;
    // Three blanks trim to nothing, so both sides take the fallback key. The sender's case, the
    // subject's case and outer blanks, and the date's outer blanks all fold away, which leaves
    // equal keys.
    QTest::newRow("blank Message-ID falls back to the header trio")
        << QStringList{"   ", "Ann <a@x>", "Hi", "1 Jan 2024 10:00 +0000"}
        << QStringList{"", "ANN <A@X>", "  hi ", " 1 Jan 2024 10:00 +0000 "} << true;
    // Unlike the subject and the date, the sender is not trimmed, so two blanks at its end make
    // another key.
    QTest::newRow("sender's trailing blanks count")
        << QStringList{"", "Ann <a@x>", "Hi", "d"} << QStringList{"", "Ann <a@x>  ", "Hi", "d"} << false;
    QTest::newRow("no Message-ID, one sender and subject, other Date")
        << QStringList{"", "Ann <a@x>", "Weekly report", "Mon, 1 Jan 2024 10:00:00 +0000"}
        << QStringList{"", "Ann <a@x>", "Weekly report", "Mon, 8 Jan 2024 10:00:00 +0000"} << false;
    QTest::newRow("no Message-ID, one sender and Date, other subject")
        << QStringList{"", "Ann <a@x>", "Hi", "d"} << QStringList{"", "Ann <a@x>", "Bye", "d"} << false;
    QTest::newRow("different Message-IDs")
        << QStringList{"<1@x>", "a", "s", "d"} << QStringList{"<2@x>", "a", "s", "d"} << false;
}

void TstDuplicateFinder::keys() {
    QFETCH(QStringList, a);
    QFETCH(QStringList, b);
    QFETCH(bool, iguais);
    const auto ka = assinatura_duplicata(a[0], a[1], a[2], a[3]);
    const auto kb = assinatura_duplicata(b[0], b[1], b[2], b[3]);
    // Both keys are optional values, so they must be checked before the next line dereferences
    // them.
    QVERIFY(ka && kb);
    QCOMPARE(*ka == *kb, iguais);
    // The expected key is rebuilt from the input: " <AbC@x> " must give "mid::<abc@x>". The prefix
    // keeps a Message-ID key apart from a fallback key, which starts with "heur::".
    if (!a[0].trimmed().isEmpty())
        QCOMPARE(*ka, QStringLiteral("mid::") + a[0].trimmed().toLower());
    else
        QCOMPARE(ka->size(), 46); // "heur::" + 40 hex digits

    // All three empty: no key, so such messages never group with each other.
    QVERIFY(!assinatura_duplicata(QString(), QString(), QString(), QString()));
    // Fields of blanks count as empty. The date is blank in both calls too, because a date alone
    // does yield a key, as the "only a date" row of raw_header_pairs_data shows.
    QVERIFY(!assinatura_duplicata(QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(""), QStringLiteral(" ")));
}

void TstDuplicateFinder::groups_numbers_and_date_order() {
    QTemporaryDir tmp;
    const QString f = tmp.filePath(QStringLiteral("Inbox"));
    // Group A: three copies, the middle one oldest; an unparsable date sorts first.
    // Group B: two copies in this one file. Singles and header-less mail take no number.
    testsupport::write_file(f, testsupport::join_mbox({
                                   msg(0, "<a@x>", "Tue, 2 Jan 2024 10:00:00 +0000"),
                                   msg(1, "<single@x>"),
                                   msg(2, "<A@X>", "Mon, 1 Jan 2024 10:00:00 +0000"),
                                   msg(3, "<b@x>", "Wed, 3 Jan 2024 10:00:00 +0000"),
                                   MessageBuilder(4)
                                       .sem_header("Message-ID")
                                       .sem_header("From")
                                       .sem_header("Subject")
                                       .sem_header("Date")
                                       .build(),
                                   MessageBuilder(5)
                                       .sem_header("Message-ID")
                                       .sem_header("From")
                                       .sem_header("Subject")
                                       .sem_header("Date")
                                       .build(),
                                   msg(6, "<a@x>", "not a date"),
                                   msg(7, "<b@x>", "Wed, 3 Jan 2024 10:00:00 +0000"),
                               }));
    const Execucao e = procurar({f});
    QCOMPARE(e.fins, 1);
    QCOMPARE(e.total_grupos, 2);
    // The extra total leaves out one copy per group: three copies of A give 2 and two copies of B
    // give 1.
    QCOMPARE(e.total_extra, 3);
    QCOMPARE(e.grupos.size(), 2);
    // Numbers start at 1 and follow each group's first message: A begins at index 0 and B at index
    // 3. The single message at index 1 lies between them and leaves no gap.
    QCOMPARE(e.grupos[0].grupo, 1);
    QCOMPARE(e.grupos[1].grupo, 2);
    QList<qsizetype> a;
    for (const ItemDuplicata &it : e.grupos[0].itens)
        a << it.indice;
    // Message 6 has no readable date and comes first, then message 2 of 1 January, then message 0
    // of 2 January. This is neither the scan order 0, 2, 6 nor its reverse.
    QCOMPARE(a, (QList<qsizetype>{6, 2, 0}));
    // A date that cannot be parsed is shown as the header wrote it.
    QCOMPARE(e.grupos[0].itens[0].date_fmt, QStringLiteral("not a date"));
    // The hour stays as written in the header, 10:00 at +0000. Shown in the test's local zone it
    // would read 07:00.
    QCOMPARE(e.grupos[0].itens[1].date_fmt, QStringLiteral("Mon, 01 Jan 2024 10:00"));
    QCOMPARE(e.grupos[1].itens[0].indice, 3); // equal dates keep the scan order
    QCOMPARE(e.grupos[1].itens[1].indice, 7);
    QCOMPARE(e.grupos[1].itens[0].caminho, f);
    // Each item carries the state its file had when it was scanned. The file was not touched
    // since, so a fresh query must give the same value.
    QCOMPARE(e.grupos[1].itens[0].estado, platform::estado_arquivo(f));
    QCOMPARE(e.grupos[1].itens[0].subject, QStringLiteral("Message 3"));
}

void TstDuplicateFinder::walk_order_and_filters() {
    QTemporaryDir tmp;
    testsupport::ProfileBuilder b(tmp.path());
    auto p = b.profile(QStringLiteral("prof"));
    const QByteArray copia = msg(1, "<same@x>");
    const QString imap = p.mbox(QStringLiteral("ImapMail/imap.example.com"), {QStringLiteral("INBOX")}, copia);
    // A byte order mark and blank lines before the first "From " line must not make the worker
    // reject the file.
    const QString local = p.mbox(QStringLiteral("Mail/Local Folders"),
                                 {QStringLiteral("Archives"), QStringLiteral("2020")}, "\xEF\xBB\xBF\r\n\n" + copia);
    // Never read: an ignored folder (any case), the index endings, mail lying beside "Mail",
    // a file whose first line is not "From ".
    p.file(QStringLiteral("Mail/Local Folders/Cache2/x"), copia);
    p.file(QStringLiteral("Mail/Local Folders/Inbox.MSF"), copia);
    // Replaces the five bytes "From " with "from ", so the rest of the message stays valid and the
    // case of the first word is what decides.
    p.file(QStringLiteral("Mail/Local Folders/lower"), "from " + copia.mid(5));
    p.file(QStringLiteral("loose"), copia);

    const Execucao e = procurar({p.path});
    QCOMPARE(e.total_grupos, 1);
    QCOMPARE(e.grupos[0].itens.size(), 2);
    // Both copies hold the same bytes and so the same date. Equal dates keep the scan order, which
    // lets the item order reveal the order of the walk.
    QCOMPARE(e.grupos[0].itens[0].caminho, local); // "Mail" before "ImapMail"
    QCOMPARE(e.grupos[0].itens[1].caminho, imap);
    QCOMPARE(e.grupos[0].itens[0].pasta_legivel, QStringLiteral("Local Folders / Archives / 2020"));
    QCOMPARE(e.grupos[0].itens[1].pasta_legivel, QStringLiteral("imap.example.com / Inbox"));
    // One line is logged per mailbox searched, so the exact list proves both the order and that
    // none of the filtered files got as far as a search. The log joins the trail with a bare
    // slash, while pasta_legivel puts blanks around it.
    QStringList lidos;
    for (const QString &l : e.logs)
        if (l.startsWith(QStringLiteral("🔎 Looking for duplicates in: ")))
            lidos << l;
    QCOMPARE(lidos, (QStringList{QStringLiteral("🔎 Looking for duplicates in: Local Folders/Archives/2020..."),
                                 QStringLiteral("🔎 Looking for duplicates in: imap.example.com/Inbox...")}));
}

void TstDuplicateFinder::file_targets() {
    QTemporaryDir tmp;
    const QByteArray copia = msg(1, "<same@x>");
    // A file named directly as a target skips the filters of the folder walk: the .msf ending is
    // accepted here, and so is a file without a "From " line.
    const QString a = tmp.filePath(QStringLiteral("odd.msf"));
    const QString b = tmp.filePath(QStringLiteral("noFromLine"));
    const QString vazio = tmp.filePath(QStringLiteral("empty"));
    testsupport::write_file(a, copia);
    // Cuts off the first line, the "From " separator, so the file opens with headers. It must
    // still count as a copy of the message in the first file.
    testsupport::write_file(b, copia.mid(copia.indexOf('\n') + 1)); // leading bytes count as message 0
    testsupport::write_file(vazio, QByteArray());
    const Execucao e = procurar({a, b, vazio});
    QCOMPARE(e.total_grupos, 1);
    // For a file target the trail is just the file name, since there is no folder above it to
    // show.
    QCOMPARE(e.grupos[0].itens[0].pasta_legivel, QStringLiteral("odd.msf"));
    QCOMPARE(e.logs.filter(QStringLiteral("🔎")).size(), 2); // the empty file leaves no line
}

void TstDuplicateFinder::folder_trail_data() {
    QTest::addColumn<QString>("rel");
    QTest::addColumn<QString>("esperado");
    // The leading "Mail" is dropped, the ".sbd" ending is cut from each folder, and "inbox" in any
    // case is shown as "Inbox".
    QTest::newRow("profile target") << "Mail/Local Folders/Archives.sbd/inbox"
                                    << "Local Folders / Archives / Inbox";
    QTest::newRow("imap") << "ImapMail/imap.x.com/INBOX.sbd/Sent"
                          << "imap.x.com / Inbox / Sent";
    // The root folder name is dropped only when something follows it, since otherwise the trail
    // would be empty.
    QTest::newRow("lone part kept") << "Mail"
                                    << "Mail";
    // The root names are matched with their exact case, so a lower-case "mail" is an ordinary
    // folder and stays in the trail.
    QTest::newRow("names match as Thunderbird writes them") << "mail/Inbox"
                                                            << "mail / Inbox";
    QTest::newRow("below a folder target") << "Trash"
                                           << "Trash";
}

void TstDuplicateFinder::folder_trail() {
    QFETCH(QString, rel);
    QFETCH(QString, esperado);
    QCOMPARE(DuplicateFinderWorker::_pasta_legivel(QStringLiteral("/p/") + rel, QStringLiteral("/p")), esperado);
    // Outside its base there is no relative path: the whole path is the trail.
    QCOMPARE(DuplicateFinderWorker::_pasta_legivel(QStringLiteral("/q/Mail/Inbox"), QStringLiteral("/p/sub")),
             QStringLiteral("q / Mail / Inbox"));
}

void TstDuplicateFinder::sort_key_zones() {
    const double utc = DuplicateFinderWorker::_timestamp_ordenacao(QStringLiteral("1 Jan 2024 12:00:00 +0000"));
    // The key is seconds since 1970 in UTC, held as a double, so messages from different zones
    // sort by the moment they name.
    QCOMPARE(utc, double(QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch()));
    // "-0000" and no zone are local time (here UTC-3), "+0000" is UTC.
    QCOMPARE(DuplicateFinderWorker::_timestamp_ordenacao(QStringLiteral("1 Jan 2024 12:00:00 -0000")), utc + 3 * 3600);
    // Noon at UTC-3 is 15:00 UTC, so the key lies 10800 seconds later than that of noon at +0000.
    QCOMPARE(DuplicateFinderWorker::_timestamp_ordenacao(QStringLiteral("1 Jan 2024 12:00:00")), utc + 3 * 3600);
    // Noon at +0100 is 11:00 UTC, one hour earlier, so the offset is subtracted.
    QCOMPARE(DuplicateFinderWorker::_timestamp_ordenacao(QStringLiteral("1 Jan 2024 12:00:00 +0100")), utc - 3600);
    // Two-digit years: 69 is 1969, 68 is 2068.
    QVERIFY(DuplicateFinderWorker::_timestamp_ordenacao(QStringLiteral("1 Jan 69 00:00 +0000")) < 0);
    QCOMPARE(DuplicateFinderWorker::_timestamp_ordenacao(QStringLiteral("1 Jan 68 00:00 +0000")),
             double(QDateTime(QDate(2068, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()));
    // An undated message gets 0.0, the start of 1970. It therefore sorts ahead of mail dated after
    // that moment, but behind mail from 1969, whose key is negative.
    QCOMPARE(DuplicateFinderWorker::_timestamp_ordenacao(QString()), 0.0);
    // A date that is well formed but does not exist is treated as undated. It is not rolled over
    // into March.
    QCOMPARE(DuplicateFinderWorker::_timestamp_ordenacao(QStringLiteral("31 Feb 2024 10:00 +0000")), 0.0);
    // A year the program does not hold sorts as undated.
    QCOMPARE(DuplicateFinderWorker::_timestamp_ordenacao(QStringLiteral("1 Jan 300000000 10:00:00")), 0.0);
    QCOMPARE(DuplicateFinderWorker::_timestamp_ordenacao(QStringLiteral("1 Jan 300000000 10:00:00 +0000")), 0.0);
}

// A two-digit year from 50 to 68 sorts as 20YY and must show as 20YY too.
void TstDuplicateFinder::two_digit_year_shown_as_sorted() {
    QTemporaryDir tmp;
    const QString f = tmp.filePath(QStringLiteral("Inbox"));
    // The years 55 and 70 fall on either side of the pivot: 55 becomes 2055 and 70 becomes 1970.
    // The messages lie in the reverse of their sorted order, so both the sorting and the displayed
    // year are tested.
    testsupport::write_file(f, testsupport::join_mbox({msg(0, "<y@x>", "1 Jan 55 10:00 +0000"),
                                                       msg(1, "<y@x>", "Mon, 1 Jan 2024 10:00:00 +0000"),
                                                       msg(2, "<y@x>", "5 Mar 70 10:00 +0000")}));
    const Execucao e = procurar({f});
    QCOMPARE(e.grupos.size(), 1);
    QStringList mostradas;
    for (const ItemDuplicata &it : e.grupos[0].itens)
        mostradas << it.date_fmt;
    QCOMPARE(mostradas, (QStringList{QStringLiteral("Thu, 05 Mar 1970 10:00"), QStringLiteral("Mon, 01 Jan 2024 10:00"),
                                     QStringLiteral("Fri, 01 Jan 2055 10:00")}));
}

void TstDuplicateFinder::throttle_with_fake_clock() {
    // The worker is not started. _avisar runs on the test's own thread, so the default connection
    // delivers each text at once and saida needs no waiting.
    DuplicateFinderWorker w({});
    double agora = 100.0;
    // Replaces the clock with a variable, so the gaps between calls are exact and the test does
    // not sleep.
    w.relogio = [&] { return agora; };
    QStringList saida;
    QObject::connect(&w, &DuplicateFinderWorker::progress_signal, &w, [&](const QString &t) { saida << t; });
    w._avisar(QStringLiteral("a")); // first: more than 0.3 s after 0.0
    agora = 100.25;
    w._avisar(QStringLiteral("dropped")); // too close, and not kept for later
    // A forced text passes the throttle whatever the gap, and it also restarts the interval at
    // 100.25.
    w._avisar(QStringLiteral("forced"), true);
    agora = 100.5;
    // This is 0.25 s after the forced text but 0.5 s after "a". Being dropped shows that the
    // interval counts from the forced one.
    w._avisar(QStringLiteral("dropped too"));
    agora = 100.75;
    w._avisar(QStringLiteral("b")); // 0.5 s after the forced one
    QCOMPARE(saida, (QStringList{"a", "forced", "b"}));
}

void TstDuplicateFinder::stop_in_scan_and_in_grouping() {
    QTemporaryDir tmp;
    QList<QByteArray> m;
    // Integer division pairs the messages: indices 0 and 1 share g0, 2 and 3 share g1, 4 and 5
    // share g2. That makes three groups of two.
    for (int i = 0; i < 6; ++i)
        m << msg(i, "<g" + QByteArray::number(i / 2) + "@x>");
    const QString f = tmp.filePath(QStringLiteral("Inbox"));
    testsupport::write_file(f, testsupport::join_mbox(m));
    {
        DuplicateFinderWorker w({f, f});
        // The stop comes before start(), so starting must not clear the request. The run still has
        // to end with one finished signal and zero totals.
        w.stop();
        const Execucao e = executar(w);
        QCOMPARE(e.fins, 1);
        QCOMPARE(e.grupos.size(), 0);
        QCOMPARE(e.total_grupos, 0);
        QCOMPARE(e.total_extra, 0);
    }
    {
        DuplicateFinderWorker w({f});
        // Stops from inside the first group's signal, on the worker's thread. Two more groups are
        // waiting, yet the totals must report the one group that was delivered and its one extra
        // copy.
        const Execucao e = executar(w, [&](Execucao &) { w.stop(); });
        QCOMPARE(e.fins, 1);
        QCOMPARE(e.grupos.size(), 1);
        QCOMPARE(e.total_grupos, 1);
        QCOMPARE(e.total_extra, 1);
    }
}

void TstDuplicateFinder::unreadable_file_and_folder() {
    QTemporaryDir tmp;
    const QByteArray copia = msg(1, "<same@x>");
    // The failing file holds a copy and reads its first message before the error.
    const QString ruim = tmp.filePath(QStringLiteral("t/Bad"));
    const QString bom = tmp.filePath(QStringLiteral("t/Good"));
    testsupport::write_file(ruim, testsupport::join_mbox({copia, msg(2, "<x@x>")}));
    testsupport::write_file(bom, copia);
    QDir().mkpath(tmp.filePath(QStringLiteral("t/closed")));
    QFile::setPermissions(tmp.filePath(QStringLiteral("t/closed")), QFileDevice::Permissions());
    // Root can read a folder without permissions, so the test asks the system whether the folder
    // is really closed and sets the expected count of unread places by the answer.
    const bool root_le_tudo = QDir(tmp.filePath(QStringLiteral("t/closed"))).isReadable();

    platform::InjecaoFalhas inj;
    // The hook gets the path and returns how many bytes a read may deliver. A value of -1 makes
    // the read fail, and the large value leaves reads of other files uncut.
    inj.limitar_leitura = [&](const QString &c, qint64, qint64) -> qint64 { return c == ruim ? -1 : 1 << 30; };
    platform::set_injecao_falhas_para_testes(inj);
    DuplicateFinderWorker w({tmp.filePath(QStringLiteral("t"))});
    const Execucao e = executar(w);
    // The hook is global and captures local variables by reference. It is removed before the
    // checks because a failing QCOMPARE returns at once and would leave it in place for later
    // tests.
    platform::set_injecao_falhas_para_testes(std::nullopt);
    // Gives the folder its permissions back before the temporary directory is removed, which could
    // otherwise fail for a user who is not root.
    QFile::setPermissions(tmp.filePath(QStringLiteral("t/closed")),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);

    QCOMPARE(e.fins, 1);
    QCOMPARE(e.logs.filter(QRegularExpression(QStringLiteral("^⚠️ Error reading .*/t/Bad: "))).size(), 1);
    QCOMPARE(w.nao_lidos(), root_le_tudo ? 1 : 2);
    // The bad file is announced before its read fails, so both files have a line. The good one,
    // which comes after it by name, shows that the error did not end the walk.
    QCOMPARE(e.logs.filter(QStringLiteral("🔎")).size(), 2); // the scan went on
}

void TstDuplicateFinder::file_under_two_targets() {
    QTemporaryDir tmp;
    testsupport::ProfileBuilder b(tmp.path());
    auto p = b.profile(QStringLiteral("prof"));
    p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")}, msg(1, "<only@x>"));
    QVERIFY(QFile::link(p.path, tmp.filePath(QStringLiteral("alias"))));
    // One profile under two path texts: its only copy must not group with itself.
    const Execucao e = procurar({p.path, tmp.filePath(QStringLiteral("alias")), p.path + QStringLiteral("/.")});
    QCOMPARE(e.total_grupos, 0);
    // The alias and the "/." spelling lead to a mailbox already searched. One log line shows that
    // it was skipped on the later visits and not merely left out of the groups.
    QCOMPARE(e.logs.filter(QStringLiteral("🔎")).size(), 1);
}

namespace {
// Builds a message from header bytes exactly as given, with no defaults added. The headers must
// end in a line break, since the one added here forms the blank line before the body. n makes the
// bodies differ, so messages that group do so by their headers alone.
QByteArray cru(const QByteArray &cabecalho, int n) {
    return "From - Mon Jan  1 00:00:00 2001\nX-Mozilla-Status: 0001\n" + cabecalho + "\nbody " + QByteArray::number(n) +
           "\n";
}
} // namespace

void TstDuplicateFinder::raw_header_pairs_data() {
    // Two messages as header bytes (Message-ID, Subject, From, Date lines as written) and
    // whether they are copies; plain ASCII and text that needs decoding must agree.
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("copias");
    // Has no Message-ID, so a message made of just these lines gets the fallback key.
    const QByteArray trio = "From: Ann <a@x>\nSubject: Hi\nDate: 1 Jan 2024 10:00 +0000\n";
    QTest::newRow("Message-ID case and blanks")
        << QByteArray("Message-ID:  <AbC@x>  \n") << QByteArray("message-id: <abc@X>\n") << true;
    QTest::newRow("Message-ID folded") << QByteArray("Message-ID:\n <f@x>\n") << QByteArray("Message-ID: <f@x>\n")
                                       << true;
    QTest::newRow("Message-ID differs") << QByteArray("Message-ID: <1@x>\n" + trio)
                                        << QByteArray("Message-ID: <2@x>\n" + trio) << false;
    // The two bytes are the capital and small form of one accented letter in Latin-1, so
    // lower-casing has to reach beyond ASCII.
    QTest::newRow("Latin-1 Message-ID, other case")
        << QByteArray("Message-ID: <\xC0@x>\n") << QByteArray("Message-ID: <\xE0@X>\n") << true;
    // The no-break space is trimmed like an ordinary blank, although it lies outside ASCII.
    QTest::newRow("Message-ID ends in a no-break space")
        << QByteArray("Message-ID: <n@x>\xA0\n") << QByteArray("Message-ID: <n@x>\n") << true;
    QTest::newRow("blank Message-ID, same trio") << QByteArray("Message-ID:   \n" + trio) << trio << true;
    QTest::newRow("trio: subject case and blanks, date blanks")
        << trio << QByteArray("From: Ann <a@x>\nSubject:   HI  \nDate: 1 Jan 2024 10:00 +0000   \n") << true;
    QTest::newRow("trio: sender's case counts not, its blanks do")
        << trio << QByteArray("From: Ann <a@x> \nSubject: Hi\nDate: 1 Jan 2024 10:00 +0000\n") << false;
    // The line break of a folded sender is not reduced to the single blank of the unfolded form,
    // so the keys differ. In the folded Message-ID row the break stands at the edge and is trimmed
    // away.
    QTest::newRow("trio: sender folded is another sender")
        << trio << QByteArray("From: Ann\n <a@x>\nSubject: Hi\nDate: 1 Jan 2024 10:00 +0000\n") << false;
    QTest::newRow("encoded subject equals its plain text")
        << trio << QByteArray("From: Ann <a@x>\nSubject: =?us-ascii?Q?Hi?=\nDate: 1 Jan 2024 10:00 +0000\n") << true;
    QTest::newRow("encoded sender equals its plain text")
        << trio << QByteArray("From: =?UTF-8?B?QW5u?= <a@x>\nSubject: Hi\nDate: 1 Jan 2024 10:00 +0000\n") << true;
    // Only the encoded word names its charset. The bare bytes are not taken for UTF-8, so the two
    // subjects decode to different texts.
    QTest::newRow("encoded UTF-8 subject is not its raw bytes")
        << QByteArray("From: a\nSubject: =?UTF-8?Q?Ol=C3=A1?=\nDate: d\n")
        << QByteArray("From: a\nSubject: Ol\xC3\xA1\nDate: d\n") << false;
    // The encoded bytes stand for the small and capital form of one letter. Equal keys mean that
    // the subject is decoded first and lower-cased afterwards.
    QTest::newRow("encoded subjects in other case")
        << QByteArray("From: a\nSubject: =?UTF-8?Q?Ol=C3=A1?=\nDate: d\n")
        << QByteArray("From: a\nSubject: =?utf-8?q?OL=C3=81?=\nDate: d\n") << true;
    QTest::newRow("no key at all never groups") << QByteArray("To: x\n") << QByteArray("To: x\n") << false;
    QTest::newRow("only a date") << QByteArray("Date: d\n") << QByteArray("Date:  d \n") << true;
}

void TstDuplicateFinder::raw_header_pairs() {
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, copias);
    QTemporaryDir tmp;
    const QString f = tmp.filePath(QStringLiteral("Inbox"));
    // An unrelated message stands between the two, so copies must be found at indices 0 and 2 and
    // not merely side by side.
    QVERIFY(
        testsupport::write_file(f, testsupport::join_mbox({cru(a, 1), cru("Message-ID: <other@x>\n", 2), cru(b, 3)})));
    const Execucao e = procurar({f});
    QCOMPARE(e.total_grupos, copias ? 1 : 0);
    if (copias) {
        QCOMPARE(e.grupos.size(), 1);
        QCOMPARE(e.grupos[0].itens.size(), 2);
        QCOMPARE(e.grupos[0].itens[0].indice, 0);
        QCOMPARE(e.grupos[0].itens[1].indice, 2);
    }
}

void TstDuplicateFinder::texts_of_a_file_changed_after_its_scan() {
    QTemporaryDir tmp;
    const QString um = tmp.filePath(QStringLiteral("t/A"));
    const QString dois = tmp.filePath(QStringLiteral("t/B"));
    const QByteArray copia = cru("Message-ID: <same@x>\nSubject: kept\n", 1);
    // Two copies in A would make a group even without B. With A discarded after the change, B's
    // single copy remains, which is why no group is expected.
    QVERIFY(testsupport::write_file(um, testsupport::join_mbox({copia, copia})));
    QVERIFY(testsupport::write_file(dois, copia));
    DuplicateFinderWorker w({tmp.filePath(QStringLiteral("t"))});
    // While the second file is scanned, the first is rewritten: its texts, read again for the
    // groups, would belong to other mail.
    QObject::connect(
        &w, &DuplicateFinderWorker::log_signal, &w,
        [&](const QString &t) {
            // A is scanned before B, so by the time B's line is logged A's messages are already
            // recorded. The direct connection holds the worker until the rewrite is done.
            if (t.contains(QStringLiteral("🔎")) && t.endsWith(QStringLiteral("B...")))
                QVERIFY(testsupport::write_file(
                    um, testsupport::join_mbox({cru("Message-ID: <same@x>\nSubject: gone\n", 7), copia})));
        },
        Qt::DirectConnection);
    const Execucao e = executar(w);
    QCOMPARE(e.logs.filter(QRegularExpression(QStringLiteral("^⚠️ Error reading .*A: The file changed"))).size(),
             1);
    QCOMPARE(e.total_grupos, 0); // B's lone copy is no group
    for (const GrupoDuplicatas &g : e.grupos)
        for (const ItemDuplicata &it : g.itens)
            QVERIFY(it.subject != QStringLiteral("gone"));
}

void TstDuplicateFinder::read_again_fails_in_one_file_of_many() {
    // Eight files hold one copy each of the same 100 messages, so their headers are read
    // again by several threads at once. Reading the fourth again fails: only its copies
    // leave the groups, and it is reported once.
    QTemporaryDir tmp;
    QList<QByteArray> m;
    for (int i = 0; i < 100; ++i)
        m << cru("Message-ID: <" + QByteArray::number(i) + "@x>\nSubject: s" + QByteArray::number(i) + "\n", i);
    QStringList arquivos;
    for (int k = 0; k < 8; ++k) {
        arquivos << tmp.filePath(QStringLiteral("t/F%1").arg(k));
        QVERIFY(testsupport::write_file(arquivos.last(), testsupport::join_mbox(m)));
    }
    const QString ruim = arquivos[3];
    platform::InjecaoFalhas inj;
    // The scan of a file this small takes two reads (its bytes, then the end); any later
    // read of it is the second reading.
    std::atomic<int> leituras_ruim{0};
    inj.limitar_leitura = [&](const QString &c, qint64, qint64 n) -> qint64 {
        // The path is tested first, so reads of the other files do not advance the counter. Reads
        // one and two of F3 pass and the third fails.
        return c == ruim && ++leituras_ruim > 2 ? -1 : n;
    };
    platform::set_injecao_falhas_para_testes(inj);
    DuplicateFinderWorker w({tmp.filePath(QStringLiteral("t"))});
    const Execucao e = executar(w);
    platform::set_injecao_falhas_para_testes(std::nullopt);

    QCOMPARE(e.logs.filter(QRegularExpression(QStringLiteral("^⚠️ Error reading .*/t/F3: "))).size(), 1);
    QCOMPARE(w.nao_lidos(), 1);
    // Proves that the file was in fact read a second time. Without that the failure would not have
    // been exercised.
    QVERIFY(leituras_ruim > 2);
    // One line for each of the eight scans: the second reading adds none of its own.
    QCOMPARE(e.logs.filter(QStringLiteral("🔎")).size(), 8);
    QCOMPARE(e.total_grupos, 100);
    // Seven files are left per message, so each of the 100 groups has 6 extra copies. With F3
    // still counted the total would be 700.
    QCOMPARE(e.total_extra, 600);
    for (int g = 0; g < 100; ++g) {
        QCOMPARE(e.grupos[g].itens.size(), 7);
        for (const ItemDuplicata &it : e.grupos[g].itens) {
            QVERIFY(it.caminho != ruim);
            // Every file holds message g at position g, and groups are numbered by first
            // appearance, so the group at position g must consist of index g throughout. A text
            // attached to the wrong message would show in the subject.
            QCOMPARE(it.indice, g);
            QCOMPARE(it.subject, QStringLiteral("s%1").arg(g));
        }
    }
}

void TstDuplicateFinder::many_messages_few_groups() {
    // Keys spread over more messages than the first table holds; the copies far apart.
    QTemporaryDir tmp;
    QList<QByteArray> m;
    // The remainder makes messages 2900 to 2999 repeat the IDs of 0 to 99, so 2905 is a copy of 5.
    // That gives 100 pairs and 2800 messages that stay single.
    for (int i = 0; i < 3000; ++i)
        m << cru("Message-ID: <" + QByteArray::number(i % 2900) + "@x>\nSubject: s" + QByteArray::number(i) + "\n", i);
    const QString f = tmp.filePath(QStringLiteral("Inbox"));
    QVERIFY(testsupport::write_file(f, testsupport::join_mbox(m)));
    const Execucao e = procurar({f});
    QCOMPARE(e.total_grupos, 100);
    QCOMPARE(e.total_extra, 100);
    for (int g = 0; g < 100; ++g) {
        QCOMPARE(e.grupos[g].grupo, g + 1);
        QCOMPARE(e.grupos[g].itens[0].indice, g);
        // These messages have no Date header, so the copies tie and keep the scan order: g first,
        // then g + 2900. The subjects differ within a pair, which shows that each text was read
        // from its own message.
        QCOMPARE(e.grupos[g].itens[1].indice, g + 2900);
        QCOMPARE(e.grupos[g].itens[1].subject, QStringLiteral("s%1").arg(g + 2900));
    }
}

void TstDuplicateFinder::date_of_an_item_data() {
    // The usual form read without the full parser must give its sort key and display text.
    QTest::addColumn<QString>("data");
    // Some rows have the usual form and others come close to it: a missing blank before the zone,
    // a comment or extra digit after it, second 60, an impossible day or hour. A shortcut that
    // accepted such a text too readily would give a result other than the full parser's.
    for (const char *v : {"Tue, 5 Mar 2024 21:07:30 +0100",
                          "5 Mar 2024 21:07 -0330",
                          "Tue 5 Mar 2024 21:07:30 GMT",
                          "tue,05 mar 2024 21:07:30 -0800",
                          "  Sun, 31 Dec 1999 23:59:60 +0000  ",
                          "Mon, 1 Jan 2001 10:00:00+0100",
                          "Mon, 1 Jan 2001 10:00:00 -0000",
                          "Mon, 1 Jan 2001 10:00:00",
                          "Mon, 1 Jan 2001 10:00:00 +0100 (CET)",
                          "Mon, 1 Jan 2001 10:00:00 +0100(CET)",
                          "Mon, 1 Jan 2001 10:00:00 +2400",
                          "Mon, 1 Jan 2001 10:00:00 +2400 +0200",
                          "Mon, 1 Jan 2001 10:00:00 +0160 -0100",
                          "Mon, 1 Jan 2001 10:00:00 foo +0200",
                          "Mon, 1 Jan 2001 10:00:00 +01000",
                          "Mon, 1 Jan 2001 10:00:00 +01:00",
                          "1 Jan 2001 10:00 EST",
                          "31 Feb 2001 10:00 +0000",
                          "1 Jan 2001 24:00 +0000",
                          "1 Jan 01 10:00 +0000",
                          "1 Jan 2001",
                          "Sun, 10 Mar 2024 02:30:00",
                          "Sun, 3 Nov 2024 01:30:00",
                          "garbage",
                          ""}) {
        // The date itself names the row, so a failure report shows which text broke.
        QTest::newRow(v) << QString::fromLatin1(v);
    }
    QTest::newRow("Latin-1 after the zone") << QStringLiteral("1 Jan 2001 10:00 +0000 \u00e9");
}

void TstDuplicateFinder::date_of_an_item() {
    QFETCH(QString, data);
    // One call returns both the sort key and the display text. They are compared with the two
    // separate functions instead of with written values, so this test proves agreement;
    // sort_key_zones is what fixes the keys themselves.
    const auto [ordem, texto] = DuplicateFinderWorker::_ordem_e_texto_da_data(data);
    QCOMPARE(ordem, DuplicateFinderWorker::_timestamp_ordenacao(data));
    QCOMPARE(texto, format_email_date_with_time(data));
}

// Supplies main() with a core application and no window system, so the tests run without a
// display. The include after it is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_GUILESS_MAIN(TstDuplicateFinder)
#include "tst_duplicate_finder.moc"
