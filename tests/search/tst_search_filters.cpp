// The search filters and the found-email record, through the worker on a one-message mbox.
#include "busca_sincrona.h"
#include "mailstore/filtro_rapido_corpo.h"
#include "search/alvos_busca.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QtTest>

using testsupport::MessageBuilder;

namespace {
// Builds a date in local time without naming a zone, the form in which the filter bounds are
// given. A time that the local clock skips may come out invalid, which the daylight-saving test
// checks for.
QDateTime dia(int a, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(a, m, d), QTime(h, min, s));
}

// A single-part HTML message whose body goes in with no transfer encoding, so a row shows exactly
// the markup that the body filter has to see through.
QByteArray html(const QByteArray &corpo) {
    return MessageBuilder(1)
        .header("MIME-Version", "1.0")
        .header("Content-Type", "text/html; charset=utf-8")
        .body(corpo)
        .build();
}
} // namespace

// QTest's data columns hold their values by meta type, so SearchFilters has to be declared as one
// before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(SearchFilters)

class TstSearchFilters : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    // Counts the mailboxes written by this object. All rows share _dir, and a fresh number keeps
    // one row from overwriting the file of another.
    int _n = 0;

    // Writes the bytes as a new mailbox and returns its path: m0 on the first call, m1 on the
    // next. The caller passes that path to the search as a target.
    QString gravar(const QByteArray &mbox) {
        const QString p = _dir.filePath(QStringLiteral("m%1").arg(_n++));
        testsupport::write_file(p, mbox);
        return p;
    }

private Q_SLOTS:
    void filtros_data() {
        QTest::addColumn<QByteArray>("mensagem");
        QTest::addColumn<SearchFilters>("filtros");
        QTest::addColumn<bool>("encontrada");

        // Starts from an empty SearchFilters and lets the row fill only the fields it is about;
        // the rest stay unset and therefore filter nothing.
        auto f = [](auto preencher) {
            SearchFilters s;
            preencher(s);
            return s;
        };
        const QByteArray padrao = MessageBuilder(5)
                                      .from("Ana Souza <ana@example.org>")
                                      .to("Bob <bob@example.net>, carol@example.com")
                                      .subject("Quarterly REPORT for March")
                                      .build();

        QTest::newRow("no filter: every message") << padrao << SearchFilters{} << true;
        QTest::newRow("subject in any case") << padrao << f([](SearchFilters &s) { s.subject = "report for"; }) << true;
        QTest::newRow("subject absent") << padrao << f([](SearchFilters &s) { s.subject = "invoice"; }) << false;
        // The word has an accent and the header is an encoded word, so the match depends on
        // decoding the subject before comparing.
        QTest::newRow("subject of encoded words")
            << MessageBuilder(1).subject("=?UTF-8?B?UmVsYXTDs3JpbyBNZW5zYWw=?=").build()
            << f([](SearchFilters &s) { s.subject = "relatório"; }) << true;
        QTest::newRow("from address part") << padrao << f([](SearchFilters &s) { s.from = "ANA@EXAMPLE"; }) << true;
        QTest::newRow("from is not to") << padrao << f([](SearchFilters &s) { s.from = "bob"; }) << false;
        // carol is the second address of the list, so the filter has to look past the first one.
        QTest::newRow("to second recipient") << padrao << f([](SearchFilters &s) { s.to = "carol@"; }) << true;
        // Subject and sender match but "zed" is not a recipient; one failed filter is enough to
        // leave the message out.
        QTest::newRow("all header filters must hold") << padrao << f([](SearchFilters &s) {
            s.subject = "report";
            s.from = "ana";
            s.to = "zed";
        }) << false;

        // Dates: wall clock of the header, zone dropped, both bounds inclusive.
        auto intervalo = [&](QDateTime a, QDateTime b) {
            return f([=](SearchFilters &s) {
                s.date_start = a;
                s.date_end = b;
            });
        };
        // The bounds are compared to the second, so the last day is written up to 23:59:59. An end
        // of 31 Jan 00:00:00 would lose the rest of that day.
        const SearchFilters janeiro = intervalo(dia(2024, 1, 1), dia(2024, 1, 31, 23, 59, 59));
        QTest::newRow("date inside range")
            << MessageBuilder().date("Mon, 15 Jan 2024 12:00:00 +0000").build() << janeiro << true;
        QTest::newRow("date after range")
            << MessageBuilder().date("Thu, 01 Feb 2024 00:00:00 +0000").build() << janeiro << false;
        QTest::newRow("date before range")
            << MessageBuilder().date("Sun, 31 Dec 2023 23:59:59 +0000").build() << janeiro << false;
        QTest::newRow("end day 23:59:59 is inside")
            << MessageBuilder().date("Wed, 31 Jan 2024 23:59:59 +0000").build() << janeiro << true;
        QTest::newRow("start day 00:00:00 is inside")
            << MessageBuilder().date("Mon, 01 Jan 2024 00:00:00 +0000").build() << janeiro << true;
        // In UTC this is 07:30 on 1 February, outside the range. It is found because 23:30 on 31
        // January is taken as written.
        QTest::newRow("zone not applied (23:30 -0800 on end day)")
            << MessageBuilder().date("Wed, 31 Jan 2024 23:30:00 -0800").build() << janeiro << true;
        // The reverse case: 15:30 on 31 January in UTC, yet out because the header itself says 1
        // February.
        QTest::newRow("zone not applied (00:30 +0900 on the day after)")
            << MessageBuilder().date("Thu, 01 Feb 2024 00:30:00 +0900").build() << janeiro << false;
        QTest::newRow("date without zone") << MessageBuilder().date("15 Jan 2024 08:00:00").build() << janeiro << true;
        // A date that cannot be read cannot be judged, so the message is shown rather than
        // silently lost. The next row holds the same for a missing header.
        QTest::newRow("unparsable date passes")
            << MessageBuilder().date("sometime next week").build() << janeiro << true;
        QTest::newRow("missing date passes") << MessageBuilder().sem_header("Date").build() << janeiro << true;
        // The bounds are not swapped when they are reversed. 15 January is before the start of 1
        // February and after the end of 1 January, so no dated message can pass.
        const SearchFilters invertido = intervalo(dia(2024, 2, 1), dia(2024, 1, 1, 23, 59, 59));
        QTest::newRow("start after end: dated message out")
            << MessageBuilder().date("Mon, 15 Jan 2024 12:00:00 +0000").build() << invertido << false;
        // Without a date there is nothing to compare, so even a range that no date can meet lets
        // the message through.
        QTest::newRow("start after end: undated message in")
            << MessageBuilder().sem_header("Date").build() << invertido << true;
        // The end stays unset and does not limit. The message of 15 January falls one day before
        // the start.
        QTest::newRow("only a start bound") << MessageBuilder().date("Mon, 15 Jan 2024 12:00:00 +0000").build()
                                            << f([](SearchFilters &s) { s.date_start = dia(2024, 1, 16); }) << false;

        // Body words against the visible text.
        const QByteArray texto = MessageBuilder(2).body("Your earnings from the signups of this month.").build();
        // The filter is split at blanks, however many, and each word is sought on its own.
        // "signup" is found inside "signups", so a word need not be whole.
        QTest::newRow("body words in any order")
            << texto << f([](SearchFilters &s) { s.body = "signup  EARNINGS"; }) << true;
        QTest::newRow("body one word missing")
            << texto << f([](SearchFilters &s) { s.body = "signup refund"; }) << false;
        // Blanks leave no word to look for, which must mean "no filter" and not "nothing matches".
        QTest::newRow("body blanks only is no filter") << texto << f([](SearchFilters &s) { s.body = "   "; }) << true;
        // The word stands only in the link's address, which the reader of the message does not
        // see.
        QTest::newRow("body word only inside a tag")
            << html("<p>Hello <a href=\"https://x.invalid/earnings\">here</a></p>")
            << f([](SearchFilters &s) { s.body = "earnings"; }) << false;
        // "&" is a search word like any other and matches only after &amp;amp; has been turned
        // into its character.
        QTest::newRow("body word in html text") << html("<p>Total <b>earnings</b>&nbsp;&amp; more</p>")
                                                << f([](SearchFilters &s) { s.body = "earnings &"; }) << true;
        QTest::newRow("body word only in a script") << html("<script>var earnings = 1;</script><p>nothing</p>")
                                                    << f([](SearchFilters &s) { s.body = "earnings"; }) << false;
        // The soft line break joins "mar" and "ço", and =C3=A1 becomes "á"; both words exist only
        // in the decoded text.
        QTest::newRow("body word in quoted-printable") << MessageBuilder(3)
                                                              .header("MIME-Version", "1.0")
                                                              .header("Content-Type", "text/plain; charset=utf-8")
                                                              .header("Content-Transfer-Encoding", "quoted-printable")
                                                              .body("Sal=C3=A1rio de mar=\nço")
                                                              .build()
                                                       << f([](SearchFilters &s) { s.body = "salário março"; }) << true;
    }

    // The raw-byte rejection of the header filters never drops a message the decoded
    // test finds: encoded words (B and Q, any charset, split over adjacent words),
    // folded lines, other letter case, bytes outside ASCII.
    void rejeicao_rapida_data() {
        QTest::addColumn<QByteArray>("mensagem");
        QTest::addColumn<SearchFilters>("filtros");
        QTest::addColumn<bool>("encontrada");
        auto assunto = [](const QByteArray &s) { return MessageBuilder(2).subject(s).build(); };
        // The arguments are subject, from and to, in that order; an empty one is no filter.
        auto f = [](const QString &subject, const QString &from = {}, const QString &to = {}) {
            SearchFilters s;
            s.subject = subject;
            s.from = from;
            s.to = to;
            return s;
        };
        // Base64 hides the word entirely, so the raw test cannot reject a value that holds an
        // encoded word merely because the letters are not there.
        QTest::newRow("B word") << assunto("=?UTF-8?B?" + QByteArray("Big Invoice").toBase64() + "?=") << f("invoice")
                                << true;
        // In a Q word an underscore stands for a blank, and byte BA is "º" in ISO-8859-1, so
        // neither the blank nor the sign appears in the raw bytes as searched.
        QTest::newRow("Q word, other charset, underscore blank")
            << assunto("=?iso-8859-1?q?INVOICE_n=BA_7?=") << f(QStringLiteral("invoice nº")) << true;
        // The blank between two adjacent encoded words is dropped in decoding, which joins "inv"
        // and "oice".
        QTest::newRow("split over adjacent Q words")
            << assunto("=?utf-8?q?inv?= =?utf-8?q?oice?=") << f("invoice") << true;
        // C3 B3 is "ó" in UTF-8, with one byte in each word. The bytes must be joined before they
        // are turned into text, or each half would decode to a broken character.
        QTest::newRow("character split over adjacent B words")
            << assunto("=?utf-8?b?" + QByteArray("Relat\xC3").toBase64() + "?= =?utf-8?b?" +
                       QByteArray("\xB3rio").toBase64() + "?=")
            << f(QStringLiteral("relatório")) << true;
        // Unfolding turns the line break and the blank after it into "the big"; the raw bytes have
        // a newline between the words.
        QTest::newRow("folded line") << assunto("the\n big invoice") << f("the big") << true;
        QTest::newRow("folded line, CRLF")
            << MessageBuilder(2).subject("the\r\n big invoice").crlf().build() << f("the big") << true;
        QTest::newRow("other letter case") << assunto("INVOICE 7") << f("invoice") << true;
        // The decoded value loses the carriage return, so the raw test must not take it for a gap
        // in the word.
        QTest::newRow("carriage return inside the value") << assunto("invo\rice") << f("invoice") << true;
        // U+212A lower-cases to the ASCII letter k, so a plain ASCII word can match a value with
        // other bytes in it. The literal is cut in two because the "e" after \xAA would be read as
        // one more hexadecimal digit.
        QTest::newRow("Kelvin sign lower-cases to k") << assunto("\xE2\x84\xAA"
                                                                 "elvin scale")
                                                      << f("kelvin") << true;
        QTest::newRow("raw UTF-8") << assunto("Relatório mensal") << f(QStringLiteral("relatório")) << true;
        // F3 followed by "r" is not valid UTF-8, yet the word is found, so such a value is still
        // read as 8-bit text.
        QTest::newRow("raw Latin-1") << assunto("Relat\xF3rio") << f(QStringLiteral("relatório")) << true;
        QTest::newRow("encoded From name") << MessageBuilder(2).from("=?utf-8?q?Jo=C3=A3o?= <j@example.org>").build()
                                           << f({}, QStringLiteral("joão")) << true;
        QTest::newRow("encoded To name")
            << MessageBuilder(2).to("=?utf-8?b?" + QByteArray("Zoë").toBase64() + "?= <z@example.org>").build()
            << f({}, {}, QStringLiteral("zoë")) << true;
        // A blank that is really part of the value counts, unlike the one between encoded words.
        QTest::newRow("word broken by a blank") << assunto("in voice") << f("invoice") << false;
        // Accents are not folded: "o" does not match "ó", so a value in pure ASCII can be ruled
        // out for this word.
        QTest::newRow("ASCII value never holds a non-ASCII word")
            << assunto("Relatorio") << f(QStringLiteral("relatório")) << false;
        QTest::newRow("no Subject field") << MessageBuilder(2).sem_header("Subject").build() << f("x") << false;
        // The word is only in the second field, which the filter does not look at.
        QTest::newRow("first of two Subject fields counts")
            << MessageBuilder(2).subject("alpha").header("Subject", "invoice").build() << f("invoice") << false;
        QTest::newRow("every filter must hold")
            << MessageBuilder(2).subject("invoice").from("ana@x").build() << f("invoice", "bruno") << false;
    }

    void rejeicao_rapida() {
        QFETCH(QByteArray, mensagem);
        QFETCH(SearchFilters, filtros);
        QFETCH(bool, encontrada);
        const ResultadoBuscaTeste r = buscar_sincrono({gravar(mensagem)}, filtros);
        QCOMPARE(r.achados.size(), encontrada ? 1 : 0);
        // Only one direction is checked: a message that the search finds must pass the raw test.
        // That test may also let through messages that the decoded comparison then refuses, so
        // rows that expect no match ask nothing of it.
        if (encontrada)
            QVERIFY(FiltrosPreparados(filtros).pode_passar_cabecalhos(mensagem));
    }

    // The raw-byte rejection of the body words never drops a message whose visible
    // body holds them: transfer-encoded bodies, tags and references, charsets that
    // do not keep ASCII, other letter case, bytes outside ASCII.
    void rejeicao_rapida_corpo_data() {
        QTest::addColumn<QByteArray>("mensagem");
        QTest::addColumn<QString>("palavras");
        QTest::addColumn<bool>("encontrada");
        // Fixes the raw test's answer in every row, unlike the header test above: it must not
        // reject a match, and it must reject these misses, or it would save no work.
        QTest::addColumn<bool>("rejeitada_pelos_bytes");
        // An empty type or transfer encoding leaves that header out, so a row can test a message
        // that does not declare it.
        auto msg = [](const QByteArray &tipo, const QByteArray &cte, const QByteArray &corpo) {
            MessageBuilder b(4);
            b.header("MIME-Version", "1.0");
            if (!tipo.isEmpty())
                b.header("Content-Type", tipo);
            if (!cte.isEmpty())
                b.header("Content-Transfer-Encoding", cte);
            return b.body(corpo).build();
        };
        const QByteArray plano = "text/plain; charset=utf-8";
        QTest::newRow("base64 body") << msg(plano, "base64", QByteArray("the meeting is today").toBase64()) << "meeting"
                                     << true << false;
        // The soft break cuts the word in the raw bytes; only decoding makes it whole.
        QTest::newRow("quoted-printable soft break")
            << msg(plano, "quoted-printable", "the mee=\nting is today") << "meeting" << true << false;
        QTest::newRow("word split by tags")
            << msg("text/html", "", "<p>mee<b>ting</b></p>") << "meeting" << true << false;
        // &amp;#109; is the letter "m", so the raw bytes hold just "eeting".
        QTest::newRow("character reference")
            << msg("text/html", "", "<p>&#109;eeting</p>") << "meeting" << true << false;
        // +AG0- is "m" in UTF-7. The bytes are all ASCII, so it is the declared charset that must
        // stop the raw test from rejecting.
        QTest::newRow("UTF-7 of plain ASCII bytes")
            << msg("text/plain; charset=utf-7", "", "+AG0-eeting today") << "meeting" << true << false;
        // The length is given because the literal holds zero bytes, at the first of which
        // QByteArray would otherwise stop. Each letter takes two bytes, so "meet" is never
        // contiguous in the file.
        QTest::newRow("UTF-16") << msg("text/plain; charset=utf-16le", "8bit", QByteArray("m\0e\0e\0t\0", 8)) << "meet"
                                << true << false;
        QTest::newRow("capitals") << msg(plano, "", "THE MEETING") << "meeting" << true << false;
        QTest::newRow("Kelvin sign") << msg(plano, "",
                                            "\xE2\x84\xAA"
                                            "elvin")
                                     << "kelvin" << true << false;
        // The Base64 encoding is named only in the part's own header, not in that of the message,
        // so looking at the outer header would not be enough.
        QTest::newRow("multipart, base64 part")
            << msg("multipart/mixed; boundary=b", "",
                   "--b\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\n" +
                       QByteArray("a meeting").toBase64() + "\n--b--\n")
            << "meeting" << true << false;
        QTest::newRow("every word, any order")
            << msg(plano, "", "budget and meeting") << "meeting budget" << true << false;
        // The word is in the file but only in the Subject; header text must not count as body,
        // neither for the search nor for the raw test.
        QTest::newRow("word only in the header")
            << MessageBuilder(4).subject("meeting").body("nothing").build() << "meeting" << false << true;
        QTest::newRow("plain body without the word") << msg(plano, "", "no such thing") << "meeting" << false << true;
        // "budget" is there but "meeting" is not, and one absent word is enough to reject.
        QTest::newRow("one of two words missing") << msg(plano, "", "budget only") << "meeting budget" << false << true;
        QTest::newRow("word with an accent in ASCII mail")
            << msg(plano, "", "reuniao") << QStringLiteral("reunião") << false << true;
    }

    void rejeicao_rapida_corpo() {
        QFETCH(QByteArray, mensagem);
        QFETCH(QString, palavras);
        QFETCH(bool, encontrada);
        QFETCH(bool, rejeitada_pelos_bytes);
        SearchFilters f;
        f.body = palavras;
        const ResultadoBuscaTeste r = buscar_sincrono({gravar(mensagem)}, f);
        QCOMPARE(r.achados.size(), encontrada ? 1 : 0);
        // The raw test says whether the body may hold the words, hence the negation. It gets the
        // words as FiltrosPreparados splits them and the whole message, headers included.
        QCOMPARE(!corpo_pode_conter_palavras(mensagem, FiltrosPreparados(f).palavras_corpo), rejeitada_pelos_bytes);
    }

    void filtros() {
        QFETCH(QByteArray, mensagem);
        QFETCH(SearchFilters, filtros);
        QFETCH(bool, encontrada);
        const QString arquivo = gravar(mensagem);
        const ResultadoBuscaTeste r = buscar_sincrono({arquivo}, filtros);
        // Checks that the run ended exactly once and that the number it reported agrees with the
        // matches delivered.
        QCOMPARE(r.fins, QList<int>{int(r.achados.size())});
        QCOMPARE(r.achados.size(), encontrada ? 1 : 0);
    }

    // A start day whose midnight does not exist locally (clocks jump from 00:00 to
    // 01:00) still bounds the search by that day.
    void datas_no_inicio_do_horario_de_verao_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("encontrada");
        QTest::newRow("day before") << QByteArray("Sat, 03 Nov 2018 12:00:00 -0300") << false;
        // 00:30 is inside the hour that the local clock skips that day, but it is written in the
        // header and must count as 4 November.
        QTest::newRow("first half hour of the day") << QByteArray("Sun, 04 Nov 2018 00:30:00 -0200") << true;
        QTest::newRow("last second of the day") << QByteArray("Sun, 04 Nov 2018 23:59:59 -0200") << true;
        QTest::newRow("day after") << QByteArray("Mon, 05 Nov 2018 00:00:01 -0200") << false;
    }

    void datas_no_inicio_do_horario_de_verao() {
        QFETCH(QByteArray, data);
        QFETCH(bool, encontrada);
        // Read before the change below. qgetenv gives an empty value both for an unset variable
        // and for an empty one, so the flag on the next line tells the two apart.
        const QByteArray tz_antes = qgetenv("TZ");
        const bool tinha_tz = qEnvironmentVariableIsSet("TZ");
        // Set before the bounds are built, because the gap at midnight exists only in this zone.
        qputenv("TZ", "America/Sao_Paulo");
        // QSKIP and a failed QCOMPARE return from the function early. The guard restores the zone
        // on those paths too, so that later tests in this process do not run in it.
        auto restaurar = qScopeGuard([&] {
            if (tinha_tz)
                qputenv("TZ", tz_antes);
            else
                qunsetenv("TZ");
        });
        SearchFilters f;
        f.date_start = dia(2018, 11, 4);
        f.date_end = dia(2018, 11, 4, 23, 59, 59);
        // If midnight is valid here, the row would pass without testing the case, so it is skipped
        // instead of counted.
        if (f.date_start->isValid())
            QSKIP("this system's time zone data has no gap at that midnight");
        const ResultadoBuscaTeste r = buscar_sincrono({gravar(MessageBuilder(1).date(data).build())}, f);
        QCOMPARE(r.achados.size(), encontrada ? 1 : 0);
    }

    void registro_data() {
        QTest::addColumn<QByteArray>("mensagem");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("anexo");
        QTest::addColumn<QString>("corpo");

        // The hour is kept as written, without applying +0300, the day gets two digits, and the
        // seconds are cut off, not rounded: 09:05:59 gives 09:05.
        QTest::newRow("formatted date, plain body")
            << MessageBuilder(5).date("Mon, 1 Jan 2024 09:05:59 +0300").body("Hi there.").build()
            << "Mon, 01 Jan 2024 09:05" << false << "Hi there.\n";
        QTest::newRow("no date header") << MessageBuilder(5).sem_header("Date").build() << "" << false
                                        << "Body of message 5.\n";
        // A date that cannot be parsed is shown unchanged, so the user still sees what the header
        // says.
        QTest::newRow("unparsable date kept as written")
            << MessageBuilder(5).date("yesterday").build() << "yesterday" << false << "Body of message 5.\n";
        // The disposition is in capitals, so this row also checks that its letter case does not
        // matter. The expected text has no final newline because the one before a boundary belongs
        // to the boundary.
        const QByteArray anexo =
            MessageBuilder(6)
                .header("MIME-Version", "1.0")
                .header("Content-Type", "multipart/mixed; boundary=\"b\"")
                .body("--b\nContent-Type: text/plain\n\nsee attached\n--b\nContent-Type: application/pdf\n"
                      "Content-Disposition: ATTACHMENT; filename=\"a.pdf\"\nContent-Transfer-Encoding: base64\n\n"
                      "JVBERi0=\n--b--")
                .build();
        QTest::newRow("real attachment") << anexo << "Mon, 01 Jan 2024 10:06" << true << "see attached";
        // The image has a disposition and is a part of its own, but it is inline and shown by the
        // HTML through its Content-ID, so it must not set has_attachment. The body is expected as
        // HTML source, not as visible text.
        const QByteArray inline_img =
            MessageBuilder(7)
                .header("MIME-Version", "1.0")
                .header("Content-Type", "multipart/related; boundary=\"b\"")
                .body("--b\nContent-Type: text/html\n\n<img src=\"cid:x\">\n--b\nContent-Type: image/png\n"
                      "Content-Disposition: inline\nContent-ID: <x>\nContent-Transfer-Encoding: base64\n\n"
                      "iVBORw0K\n--b--")
                .build();
        QTest::newRow("inline image is no attachment")
            << inline_img << "Mon, 01 Jan 2024 10:07" << false << "<img src=\"cid:x\">";
    }

    void registro() {
        QFETCH(QByteArray, mensagem);
        QFETCH(QString, date);
        QFETCH(bool, anexo);
        QFETCH(QString, corpo);
        const QString arquivo = gravar(mensagem);
        const ResultadoBuscaTeste r = buscar_sincrono({arquivo});
        // Must come before first(), which may not be called on an empty list; a failed QCOMPARE
        // leaves the function.
        QCOMPARE(r.achados.size(), 1);
        const EmailData &d = r.achados.first().email_data;
        QCOMPARE(d.date, date);
        QCOMPARE(d.has_attachment, anexo);
        QCOMPARE(d.body.texto(), corpo);
        // When the target is a single file, its path serves both as the profile and as the
        // location.
        QCOMPARE(d.profile, arquivo);
        QCOMPARE(d.caminho, arquivo);
        // valor() reaches the same fields by key name; the two ways must agree.
        QCOMPARE(d.valor(QStringLiteral("has_attachment")).toBool(), anexo);
        QCOMPARE(d.valor(QStringLiteral("date")).toString(), date);
    }

    // The record's eight keys, in their order.
    void chaves_do_registro() {
        QStringList k;
        for (const char *c : EmailData::chaves())
            k << QString::fromLatin1(c);
        // The comparison covers order as well as names, so adding, renaming or moving a key fails
        // here.
        QCOMPARE(k, (QStringList{"subject", "from", "to", "date", "profile", "caminho", "body", "has_attachment"}));
        // Keys are case-sensitive, and an unknown one gives an invalid value rather than an empty
        // text.
        QVERIFY(!EmailData().valor(QStringLiteral("Subject")).isValid());
    }

    // The found message is read again from its file; its bytes are the message
    // without the envelope line, and a file rewritten since gives an error.
    void mensagem_relida_do_arquivo() {
        const QByteArray m0 = MessageBuilder(0).build();
        const QByteArray m1 = MessageBuilder(1).body("second one").build();
        const QString arquivo = gravar(m0 + m1);
        ResultadoBuscaTeste r = buscar_sincrono({arquivo});
        QCOMPARE(assuntos(r), (QStringList{"Message 0", "Message 1"}));
        const FoundEmail segundo = r.achados.at(1);
        Resultado<RawMessage> msg = segundo.raw_msg();
        QVERIFY2(msg.ok, qPrintable(msg.erro));
        // The file holds m1 with its envelope line; cutting up to the first newline leaves what
        // to_bytes() must return.
        QCOMPARE(msg.valor.to_bytes(), m1.mid(m1.indexOf('\n') + 1));
        QVERIFY(msg.valor.envelope_line().startsWith("From - "));

        // New mail appended behind it changes nothing.
        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::Append));
        f.write(MessageBuilder(2).build());
        f.close();
        // The message is found by its place in the file, and bytes added at the end do not move
        // it.
        QVERIFY(segundo.raw_msg().ok);

        // The file rewritten without the first message: the range now holds other bytes.
        testsupport::write_file(arquivo, m1 + MessageBuilder(3).build());
        msg = segundo.raw_msg();
        QVERIFY(!msg.ok);
        QVERIFY(msg.erro.contains(arquivo));
        // The body text comes from the file when it is asked for, not from the search. With the
        // message gone it is empty, where a stored copy would still say "second one".
        QCOMPARE(segundo.email_data.body.texto(), QString());

        QFile::remove(arquivo);
        // A file that no longer exists is reported as a failed result too, here for the first
        // message.
        QVERIFY(!r.achados.at(0).raw_msg().ok);
    }

    // A message of several fingerprint pieces: read again whole, and one byte changed in
    // any piece, the last short one included, is another message.
    void mensagem_grande_relida_em_pedacos() {
        QByteArray corpo;
        // Goes just past 2,600,000 bytes. In pieces of 1,048,576 that makes two full ones and a
        // shorter third.
        for (int i = 0; corpo.size() < 2600000; ++i)
            corpo += "line " + QByteArray::number(i) + " of a long body\n";
        const QByteArray m = MessageBuilder(5).body(corpo).build();
        const QString arquivo = gravar(MessageBuilder(0).build() + m);
        const ResultadoBuscaTeste r = buscar_sincrono({arquivo});
        QCOMPARE(r.achados.size(), 2);
        const FoundEmail grande = r.achados.at(1);
        QVERIFY(grande.raw_msg().ok);
        const QByteArray original = testsupport::read_file(arquivo);
        // The big message is the last in the file, so it starts at the total size less its own.
        const qint64 inicio = original.size() - m.size();
        // Offsets within the message: one in the first piece, one just inside the second, one just
        // inside the third, and one next to the end.
        for (qint64 pos : {qint64(10), qint64(1048576 + 7), qint64(2 * 1048576 + 3), qint64(m.size() - 2)}) {
            QByteArray mudado = original;
            // Writes "y" where there is already an "x", so the byte really changes whatever it
            // was.
            mudado[inicio + pos] = mudado[inicio + pos] == 'x' ? 'y' : 'x';
            testsupport::write_file(arquivo, mudado);
            QVERIFY2(!grande.raw_msg().ok, qPrintable(QString::number(pos)));
        }
        testsupport::write_file(arquivo, original);
        // With the old bytes back the message is accepted again, although the file has been
        // rewritten several times: what counts is the content.
        QVERIFY(grande.raw_msg().ok);
    }

    // A found message can also be made from bytes, with no file behind it. The header and the body
    // are then read from those bytes, so the subject "x" put in the record does not show in
    // raw_msg().
    void mensagem_em_memoria() {
        const QByteArray m = MessageBuilder(4).body("kept in memory").build();
        EmailData d;
        d.subject = QStringLiteral("x");
        const FoundEmail e = FoundEmail::de_bytes(d, m);
        QCOMPARE(e.raw_msg().valor.header(u"Subject"), QStringLiteral("Message 4"));
        QCOMPARE(e.email_data.body.texto(), QStringLiteral("kept in memory\n"));
    }

    // Targets of the folder search from the picker's answer.
    void alvos_da_pasta_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("proprio");
        QTest::addColumn<bool>("somente");
        QTest::addColumn<QStringList>("alvos");
        QTest::addColumn<bool>("recusado");
        QTest::newRow("file") << "file"
                              << "" << false << QStringList{"/p/x"} << false;
        QTest::newRow("file, only this folder") << "file"
                                                << "" << true << QStringList{"/p/x"} << false;
        // The subfolders come first and the folder's own mailbox after them; the order is part of
        // the comparison.
        QTest::newRow("folder with own file") << "pasta"
                                              << "/p/x" << false << QStringList{"/p/x.sbd", "/p/x"} << false;
        QTest::newRow("folder with own file, only this") << "pasta"
                                                         << "/p/x" << true << QStringList{"/p/x"} << false;
        QTest::newRow("folder without own file") << "pasta"
                                                 << "" << false << QStringList{"/p/x.sbd"} << false;
        // The folder has no mailbox of its own and its subfolders are excluded, which leaves
        // nothing to search. The answer is a refusal, not an empty list.
        QTest::newRow("folder without own file, only this") << "pasta"
                                                            << "" << true << QStringList{} << true;
    }

    void alvos_da_pasta() {
        QFETCH(QString, tipo);
        QFETCH(QString, proprio);
        QFETCH(bool, somente);
        QFETCH(QStringList, alvos);
        QFETCH(bool, recusado);
        const QString caminho = tipo == QLatin1String("file") ? QStringLiteral("/p/x") : QStringLiteral("/p/x.sbd");
        // An empty text in the row stands for "no own file", which the function takes as an absent
        // value.
        const auto r = alvos_da_escolha_de_pasta(
            tipo, caminho, proprio.isEmpty() ? std::nullopt : std::optional<QString>(proprio), somente);
        QCOMPARE(!r.has_value(), recusado);
        // A refused choice holds no list, so the targets are compared only when there is one.
        if (r)
            QCOMPARE(*r, alvos);
    }

    void inicio_padrao_das_datas_data() {
        QTest::addColumn<QDate>("hoje");
        QTest::addColumn<QDate>("inicio");
        QTest::newRow("ordinary day") << QDate(2025, 6, 10) << QDate(2024, 6, 10);
        // 29 February 2023 does not exist, so going back a year lands on the last day of that
        // month.
        QTest::newRow("29 February") << QDate(2024, 2, 29) << QDate(2023, 2, 28);
        QTest::newRow("1 March after a leap day") << QDate(2025, 3, 1) << QDate(2024, 3, 1);
    }

    void inicio_padrao_das_datas() {
        QFETCH(QDate, hoje);
        QFETCH(QDate, inicio);
        // Today's date is passed in, so the result does not depend on the day the test runs.
        QCOMPARE(inicio_padrao_filtro_datas(hoje), inicio);
    }
};

QTEST_GUILESS_MAIN(TstSearchFilters)
#include "tst_search_filters.moc"
