// The size analysis: years of the Date field, bytes per account, the accounts of
// several profiles, stops and files that fail.
#include "analysis/dashboard_stats_worker.h"
#include "mailstore/mbox_headers.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/mbox_stream.h"
#include "platform/file_ops.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::MessageBuilder;

namespace {

// What one run of the worker sent out. conta() returns a pointer into `contas`, or null when the
// account was not reported, so it holds only while the list is unchanged.
struct Resultado {
    QList<EstatisticaConta> contas;
    QStringList logs;
    int fins = 0;
    const EstatisticaConta *conta(const QString &nome) const {
        for (const auto &c : contas)
            if (c.conta == nome)
                return &c;
        return nullptr;
    }
};

// Runs the worker to its end and returns everything it signalled. The connections are direct, so
// the lambdas run in the thread that emits; queued ones would need an event loop that this thread,
// blocked in wait(), doesn't run. The lambdas refer to the local result, so a worker should go
// through here only once.
Resultado analisar(DashboardStatsWorker &w, const std::function<void()> &ao_log = {}) {
    Resultado r;
    QObject::connect(
        &w, &DashboardStatsWorker::conta_stats_signal, &w, [&](const EstatisticaConta &e) { r.contas << e; },
        Qt::DirectConnection);
    QObject::connect(
        &w, &DashboardStatsWorker::log_signal, &w,
        [&](const QString &t) {
            r.logs << t;
            if (ao_log)
                ao_log();
        },
        Qt::DirectConnection);
    QObject::connect(
        &w, &DashboardStatsWorker::finished_signal, &w, [&] { ++r.fins; }, Qt::DirectConnection);
    w.start();
    // The result is read only after the thread has ended, which is why the lambdas need no lock.
    w.wait();
    return r;
}

// A null `date` removes the Date header altogether, while an empty but non-null one would go to
// the builder as a value. Messages built without this helper keep the builder's own date, which
// the tests count under 2024.
QByteArray com_data(int n, const QByteArray &date) {
    MessageBuilder b(n);
    if (date.isNull())
        b.sem_header("Date");
    else
        b.date(date);
    return b.build();
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the rows for the test of
// the same name, which then runs once per row.
class TstDashboardWorker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // A zone far from UTC exposes any conversion to local time, as the year would then change
        // in the "as written" rows. It is set before any test runs, and tzset() makes the C
        // library take it up.
        qputenv("TZ", "Asia/Tokyo");
        tzset();
    }
    void years_data();
    void years();
    void bytes_sum_to_the_file_less_a_blank_lead();
    void accounts_over_mail_imapmail_and_two_profiles();
    void stop_mid_file();
    void one_pass_matches_the_range_index_data();
    void one_pass_matches_the_range_index();
    void failing_file();
    void raw_date_year_data();
    void raw_date_year();
    void raw_date_year_over_the_test_corpus();
};

void TstDashboardWorker::years_data() {
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<int>("ano");
    // Two-digit years turn at 69: 69 to 99 belong to the 1900s, 00 to 68 to the 2000s. The
    // expected value 0 is the key for messages whose year can't be told.
    QTest::newRow("69") << QByteArray("Wed, 1 Jan 69 10:00:00 +0000") << 1969;
    QTest::newRow("68") << QByteArray("1 Jan 68 10:00:00 +0000") << 2068;
    QTest::newRow("99") << QByteArray("1 Jan 99 10:00:00 +0000") << 1999;
    QTest::newRow("05") << QByteArray("1 Jan 05 10:00:00 +0000") << 2005;
    QTest::newRow("31 February") << QByteArray("31 Feb 2020 10:00:00 +0000") << 0;
    QTest::newRow("no Date") << QByteArray() << 0;
    QTest::newRow("unparsable") << QByteArray("yesterday") << 0;
    // In UTC this is already 04:30 on 1 January 2021, and in Tokyo 13:30, yet 2020 is expected:
    // the year is the one written in the field. The next row checks the other direction, since its
    // time in UTC still falls in 2020.
    QTest::newRow("zone as written") << QByteArray("Thu, 31 Dec 2020 23:30:00 -0500") << 2020;
    QTest::newRow("zone as written, east") << QByteArray("Fri, 1 Jan 2021 00:30:00 +0900") << 2021;
    QTest::newRow("-0000 as written") << QByteArray("Thu, 31 Dec 2020 23:30:00 -0000") << 2020;
    // This year and the next row's parse as numbers but lie outside what is accepted, so both go
    // under 0.
    QTest::newRow("year not held") << QByteArray("1 Jan 300000000 10:00:00 +0000") << 0;
    QTest::newRow("year 10000") << QByteArray("1 Jan 10000 10:00:00") << 0;
}

void TstDashboardWorker::years() {
    QFETCH(QByteArray, date);
    QFETCH(int, ano);
    QTemporaryDir tmp;
    testsupport::ProfileBuilder b(tmp.path());
    auto p = b.profile(QStringLiteral("prof"));
    // A second Date in the header does not count: the first one does.
    QByteArray m = com_data(1, date);
    // Skipped when there is no Date, since the added line would then be the first one and the
    // message would count under 1999 instead of 0.
    if (!date.isNull())
        m.replace("\n\n", "\nDate: 1 Jan 1999 10:00:00 +0000\n\n");
    p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")}, m);
    DashboardStatsWorker w({p.path});
    const Resultado r = analisar(w);
    QCOMPARE(r.contas.size(), 1);
    // Comparing the whole key list also shows that no second year was created beside the expected
    // one.
    QCOMPARE(r.contas[0].por_ano.keys(), QList<int>{ano});
    QCOMPARE(r.contas[0].por_ano.value(ano).mensagens, 1);
}

void TstDashboardWorker::bytes_sum_to_the_file_less_a_blank_lead() {
    QTemporaryDir tmp;
    testsupport::ProfileBuilder b(tmp.path());
    auto p = b.profile(QStringLiteral("prof"));
    // 300 KiB of blank lines before the first message. They must belong to no message and no year,
    // which is why the sum below is the file size less 307200.
    const QByteArray lead(300 * 1024, '\n');
    // Mixes LF and CRLF messages, and a body with lines beginning "From " that must not raise the
    // count above three.
    QByteArray corpo =
        testsupport::join_mbox({com_data(1, "1 Jan 2001 10:00 +0000"), MessageBuilder(2).crlf().build(),
                                MessageBuilder(3).body("From Russia with love\nFrom here on\n>From quoted").build()});
    const QString f = p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")}, lead + corpo);
    DashboardStatsWorker w({p.path});
    const Resultado r = analisar(w);
    QCOMPARE(r.fins, 1);
    const EstatisticaConta *c = r.conta(QStringLiteral("Local Folders"));
    QVERIFY(c);
    qint64 bytes = 0, mensagens = 0;
    for (const ContagemAno &a : c->por_ano) {
        bytes += a.bytes;
        mensagens += a.mensagens;
    }
    QCOMPARE(mensagens, 3);
    QCOMPARE(bytes, QFileInfo(f).size() - lead.size());
    QCOMPARE(c->por_ano.value(2001).mensagens, 1);
    // The second and third messages set no date of their own, so they carry the builder's.
    QCOMPARE(c->por_ano.value(2024).mensagens, 2);
    QVERIFY(r.logs.contains(QStringLiteral("📊 Analyzing: Local Folders / Inbox...")));
}

// Checks which files count and under which account. "Local Folders" exists in both profiles and
// comes out as one entry, with 3 + 4 = 7 messages, the 3 being in a nested folder.
void TstDashboardWorker::accounts_over_mail_imapmail_and_two_profiles() {
    QTemporaryDir tmp;
    testsupport::ProfileBuilder b(tmp.path());
    auto p1 = b.profile(QStringLiteral("p1"));
    auto p2 = b.profile(QStringLiteral("p2"));
    p1.mbox(QStringLiteral("ImapMail/imap.x.com"), {QStringLiteral("INBOX")}, testsupport::build_mbox(2));
    p1.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Archives"), QStringLiteral("2020")},
            testsupport::build_mbox(3));
    p2.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")}, testsupport::build_mbox(4));
    p2.file(QStringLiteral("Mail/pop.y.com/Inbox"), testsupport::build_mbox(1));
    p2.file(QStringLiteral("Mail/pop.y.com/popstate.dat"), "x");
    p2.file(QStringLiteral("Mail/pop.y.com/Inbox.MSF"), "not mail, yet read"); // suffixes are case-sensitive
    // These five messages must not count: the account's 2024 total stays at the single one in its
    // Inbox.
    p2.file(QStringLiteral("Mail/pop.y.com/Storage/Inbox"), testsupport::build_mbox(5));
    // An empty file is passed over without a log line, while the next one, holding only line
    // breaks, is announced but adds no message.
    p2.file(QStringLiteral("Mail/pop.y.com/Empty"), "");
    p2.file(QStringLiteral("Mail/pop.y.com/Blank"), "\n\n");
    DashboardStatsWorker w({p1.path, p2.path});
    const Resultado r = analisar(w);
    QStringList nomes;
    for (const auto &c : r.contas)
        nomes << c.conta;
    // The order is part of the check: capitals sort before small letters, so "Local Folders" leads
    // although the IMAP account was created first.
    QCOMPARE(nomes, (QStringList{"Local Folders", "imap.x.com", "pop.y.com"}));
    QCOMPARE(r.conta(QStringLiteral("Local Folders"))->por_ano.value(2024).mensagens, 7);
    QCOMPARE(r.conta(QStringLiteral("pop.y.com"))->por_ano.value(2024).mensagens, 1);
    // The file has no "From " line, so its whole text counts as one message without a date.
    QCOMPARE(r.conta(QStringLiteral("pop.y.com"))->por_ano.value(0).mensagens, 1); // Inbox.MSF
    QVERIFY(r.logs.contains(QStringLiteral("📊 Analyzing: pop.y.com / Blank...")));
    QCOMPARE(r.logs.filter(QStringLiteral("Empty")).size(), 0);
}

void TstDashboardWorker::stop_mid_file() {
    QTemporaryDir tmp;
    testsupport::ProfileBuilder b(tmp.path());
    auto p = b.profile(QStringLiteral("prof"));
    p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")}, testsupport::build_mbox(50));
    p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Sent")}, testsupport::build_mbox(50));
    // The stop comes while the first file is read: the read stops within one message, the account
    // is still reported with what was counted, then the end.
    DashboardStatsWorker w({p.path});
    int lidos = 0;
    platform::InjecaoFalhas inj;
    // Called for each read, with the number of bytes asked for as the last argument; what it
    // returns limits the read. The first call asks for the stop and allows 1000 bytes, later ones
    // get the full amount, so the worker has data in hand when it notices the stop.
    inj.limitar_leitura = [&](const QString &, qint64, qint64 n) -> qint64 {
        if (++lidos > 1)
            return n;
        w.stop(); // during the first read, which comes back short
        return 1000;
    };
    platform::set_injecao_falhas_para_testes(inj);
    const Resultado r = analisar(w);
    // The hook is global and refers to locals of this test. It is removed before the checks
    // because a failing QCOMPARE returns at once and would leave it in place for the next test.
    platform::set_injecao_falhas_para_testes(std::nullopt);
    QCOMPARE(r.fins, 1);
    QCOMPARE(r.contas.size(), 1);
    QVERIFY(r.contas[0].por_ano.value(2024).mensagens < 50);
    // One "Analyzing" line means that the second mailbox was never begun.
    QCOMPARE(r.logs.filter(QStringLiteral("📊")).size(), 1);

    DashboardStatsWorker antes({p.path});
    // A stop asked for before start() must not be forgotten when the thread begins: no account is
    // reported, but the end still is, once.
    antes.stop();
    const Resultado r2 = analisar(antes);
    QCOMPARE(r2.contas.size(), 0);
    QCOMPARE(r2.fins, 1);
}

void TstDashboardWorker::failing_file() {
    QTemporaryDir tmp;
    testsupport::ProfileBuilder b(tmp.path());
    auto p = b.profile(QStringLiteral("prof"));
    const QString ruim =
        p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Bad")}, testsupport::build_mbox(3));
    p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Good")}, testsupport::build_mbox(2));
    platform::InjecaoFalhas inj;
    // A result of -1 makes the read fail. The path is compared as text with the one mbox()
    // returned, so only "Bad" fails and "Good" is read in full.
    inj.limitar_leitura = [&](const QString &c, qint64, qint64 n) -> qint64 { return c == ruim ? -1 : n; };
    platform::set_injecao_falhas_para_testes(inj);
    DashboardStatsWorker w({p.path});
    const Resultado r = analisar(w);
    platform::set_injecao_falhas_para_testes(std::nullopt);
    QCOMPARE(r.logs.filter(QStringLiteral("⚠️ Error reading Bad: ")).size(), 1);
    QCOMPARE(r.contas.size(), 1);
    // Only the two messages of "Good" are counted; the failed file adds nothing to the account but
    // appears in the log and in nao_lidos().
    QCOMPARE(r.contas[0].por_ano.value(2024).mensagens, 2);
    QCOMPARE(w.nao_lidos(), 1);
}

// Each row is a file layout where reading in blocks could go wrong: something before the first
// message, mixed line ends, body lines that look like a separator followed by a header, or no
// message at all.
void TstDashboardWorker::one_pass_matches_the_range_index_data() {
    QTest::addColumn<QByteArray>("conteudo");
    const QByteArray a = com_data(1, "1 Jan 2001 10:00 +0000");
    const QByteArray b = MessageBuilder(2).date("2 Feb 98 10:00 +0000").crlf().build();
    const QByteArray c =
        MessageBuilder(3).date("3 Mar 2003 10:00 +0000").body("From Russia with love\nFrom x\nY: z\n").build();
    // Ends inside the header, with neither a blank line nor a final line break, so the Date has to
    // be taken at the end of the file.
    const QByteArray so_cabecalho = "From - x\nSubject: no body\nDate: 4 Apr 2004 10:00 +0000";
    // The 9000-byte header is longer than the 4096-byte block used below, so the Date and the end
    // of the header can fall in different blocks.
    const QByteArray longo =
        MessageBuilder(5).date("5 May 2005 10:00 +0000").header("X-Long", QByteArray(9000, 'L')).build();
    QTest::newRow("plain") << testsupport::join_mbox({a, b, c});
    QTest::newRow("blank lead") << QByteArray(5000, '\n') + testsupport::join_mbox({a, b});
    QTest::newRow("BOM lead") << QByteArray("\xEF\xBB\xBF\r\n") + testsupport::join_mbox({a, c});
    QTest::newRow("text lead") << QByteArray("junk before\n") + testsupport::join_mbox({b, a});
    QTest::newRow("long header, header-only last") << testsupport::join_mbox({longo, a}) + so_cabecalho;
    QTest::newRow("blank only") << QByteArray("\n \r\n\t\n");
    QTest::newRow("no From at all") << QByteArray("just some text\nDate: 1 Jan 2010 10:00 +0000\n");
}

void TstDashboardWorker::one_pass_matches_the_range_index() {
    QFETCH(QByteArray, conteudo);
    QTemporaryDir tmp;
    const QString f = tmp.filePath(QStringLiteral("Inbox"));
    testsupport::write_file(f, conteudo);
    // The oracle: the shared range index and a header read of each range.
    QMap<int, ContagemAno> esperado;
    const auto idx = mailstore::indexar_arquivo_mbox(f);
    QFile arq(f);
    QVERIFY(arq.open(QIODevice::ReadOnly));
    // When the index marks its first range as blank, that range is no message and is left out of
    // the expected counts, bytes included.
    for (size_t i = idx->primeira_em_branco ? 1 : 0; i < idx->faixas.size(); ++i) {
        const auto &fx = idx->faixas[i];
        const QByteArray cab = mailstore::ler_cabecalho_faixa_mbox(arq, fx.inicio, fx.fim);
        const auto data = mailstore::primeiros_campos_cabecalho(cab, {"date"}).first();
        // A message without a Date goes under 0, the key also used for a date that gives no year.
        ContagemAno &c = esperado[data ? ano_da_data(*data) : 0];
        ++c.mensagens;
        c.bytes += fx.tamanho();
    }
    // Blocks of 1 to 7 bytes split separators, field names and CRLF pairs at every possible place;
    // 4194304 takes any of these files in one read. The result must not depend on the size.
    for (qint64 bloco : {1, 2, 3, 5, 7, 64, 4096, 4194304}) {
        QMap<int, ContagemAno> obtido;
        QVERIFY(contar_mensagens_por_ano(f, obtido, {}, bloco));
        QVERIFY2(obtido == esperado, qPrintable(QStringLiteral("block %1").arg(bloco)));
    }
}

void TstDashboardWorker::raw_date_year_data() {
    // Each value read straight from its bytes must give the full parser's year.
    QTest::addColumn<QByteArray>("data");
    for (const char *v : {"Tue, 5 Mar 2024 21:07:30 +0100",
                          "5 Mar 2024 21:07 +0100",
                          "Tue 5 Mar 2024 21:07:30 GMT",
                          "tue,05 mar 2024 21:07:30 -0800",
                          "  Tue,   5   MAR   2024   21:07:30   +0100  ",
                          "Sun, 31 Dec 1999 23:59:60 +0000",
                          "Mon, 1 Jan 2001 10:00:00+0100",
                          "Mon, 1 Jan 2001 10:00:00-0100 (comment, with comma)",
                          "Mon, 1 Jan 2001 10:00:00 trailing words 1999",
                          "Mon, 1 Jan 2001 10:00:00.25 +0000",
                          "Monday, 1 Jan 2001 10:00:00 +0000",
                          "Mon1 Jan 2001 10:00 +0000",
                          "Mon ,1 Jan 2001 10:00 +0000",
                          "Xyz, 1 Jan 2001 10:00 +0000",
                          "1 January 2001 10:00 +0000",
                          "1 Jan 01 10:00 +0000",
                          "1 Jan 99 10:00",
                          "1 Jan 101 10:00",
                          "1 Jan 20011 10:00",
                          "1 Jan 0000 10:00",
                          "31 Feb 2001 10:00",
                          "0 Jan 2001 10:00",
                          "001 Jan 2001 10:00",
                          "1 Jan 2001 24:00",
                          "1 Jan 2001 23:60",
                          "1 Jan 2001 23:59:61",
                          "1 Jan 2001 1:2:3",
                          "1 Jan 2001 10::00",
                          "1 Jan 2001 10:00:00:00",
                          "1 Jan 2001 10:00x",
                          "1 Jan 2001",
                          "1\\tJan 2001 10:00",
                          "1 Jan 2001\\r\\n 10:00 +0000",
                          "(c) 1 Jan 2001 10:00",
                          "1 Jan (c) 2001 10:00",
                          "1 Jan 2001 10:00 (open",
                          "2001 Jan 1 10:00",
                          "Jan 1 10:00:00 2001",
                          "1, Jan 2001 10:00",
                          "1 Jan, 2001 10:00",
                          "1. Jan 2001 10:00",
                          "29 Feb 2000 10:00",
                          "29 Feb 1900 10:00",
                          "1 Jan 2001 10:00 \\xE9",
                          "1 J\\xE9n 2001 10:00",
                          "",
                          "   ",
                          "garbage"}) {
        // The rows spell control and non-ASCII bytes as visible escapes, so the same string can
        // serve as a readable row name. Here they become real bytes: the two characters \t turn
        // into one tab.
        QByteArray b(v);
        b.replace("\\t", "\t").replace("\\r", "\r").replace("\\n", "\n").replace("\\xE9", "\xE9");
        QTest::newRow(v) << b;
    }
}

void TstDashboardWorker::raw_date_year() {
    QFETCH(QByteArray, data);
    // The rows carry no expected year because the full parser supplies it, 0 for unreadable dates
    // included. Latin-1 maps each byte to one character, so a lone 0xE9 reaches the parser
    // unchanged.
    QCOMPARE(ano_da_data_bruta(data), ano_da_data(QString::fromLatin1(data)));
}

void TstDashboardWorker::raw_date_year_over_the_test_corpus() {
    // Every Date of the checked-in mail, as real programs wrote them.
    int vistos = 0;
    QDirIterator it(testsupport::test_data_dir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        for (const QByteArray &linha : f.readAll().split('\n')) {
            // Any line starting with "date:" in any letter case is taken, in a body as well as in
            // a header; what matters is that both readers agree on it. The five characters of the
            // name are then cut off, and trimming removes a trailing CR.
            if (!linha.toLower().startsWith("date:"))
                continue;
            const QByteArray v = linha.mid(5).trimmed();
            QVERIFY2(ano_da_data_bruta(v) == ano_da_data(QString::fromLatin1(v)), v.constData());
            ++vistos;
        }
    }
    // Without this the test would pass after comparing nothing, for instance if the data folder
    // were empty.
    QVERIFY(vistos > 20);
}

// Runs on QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TstDashboardWorker)
#include "tst_dashboard_worker.moc"
