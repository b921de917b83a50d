// RawMessage: the envelope line kept apart, byte-exact serialisation, header
// look-ups on broken headers, the MIME walk on real-world messages, payloads.
#include "mailstore/raw_message.h"
#include "support/test_env.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Takes a bare file name below messages/ in the test data directory and hands back the raw bytes,
// so line ends and 8-bit characters reach the parser as they are on disk. The torture message lies
// under mbox/ and is therefore read without this helper.
QByteArray dado(const char *nome) {
    return testsupport::read_file(testsupport::test_data_dir() + QStringLiteral("/messages/") +
                                  QString::fromLatin1(nome));
}

// Flattens a walk into one string per part, "depth:type", with "+" added for a container: an
// enclosed message directly below the root becomes "1:message/rfc822+". Comparing two such lists
// checks order, nesting, type and container state at once.
QStringList tipos(const std::vector<MessagePart> &partes) {
    QStringList r;
    for (const MessagePart &p : partes)
        r << QStringLiteral("%1:%2%3").arg(p.depth()).arg(p.content_type(), p.is_container() ? "+" : "");
    return r;
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs a slot named X_data with X:
// the first fills a table, and the second runs once per row and takes its columns with QFETCH. The
// column names and types in both must agree, or the fetch fails at run time. Slots without a table
// run once.
class TstMsgRawMessage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void envelope_kept_apart_data();
    void envelope_kept_apart();
    void header_lookup_data();
    void header_lookup();
    void walk_order_data();
    void walk_order();
    void payload_transfer_decoding();
    void uuencoded_payload_data();
    void uuencoded_payload();
    void torture_test_tree();
    void attachment_names_rfc2231_data();
    void attachment_names_rfc2231();
    void part_outlives_message();
    void copies_on_many_threads();
    void empty_and_headerless();
};

void TstMsgRawMessage::envelope_kept_apart_data() {
    QTest::addColumn<QByteArray>("entrada");
    QTest::addColumn<QByteArray>("envelope");
    QTest::addColumn<QByteArray>("bytes");

    // The line feed after the envelope belongs to neither result: it is cut from envelope_line()
    // and to_bytes() starts at "Subject".
    QTest::newRow("lf") << QByteArray("From a@b Mon Jan  1 00:00:00 2024\nSubject: x\n\nbody\n")
                        << QByteArray("From a@b Mon Jan  1 00:00:00 2024") << QByteArray("Subject: x\n\nbody\n");
    // Both bytes of the CRLF after the envelope go, while those in the rest of the message stay,
    // since to_bytes() must not normalise line ends.
    QTest::newRow("crlf") << QByteArray("From - Tue Mar 04 03:33:20 2003\r\nSubject: x\r\n\r\nbody\r\n")
                          << QByteArray("From - Tue Mar 04 03:33:20 2003") << QByteArray("Subject: x\r\n\r\nbody\r\n");
    // Input is a byte order mark, an empty line, a line of two spaces, then the envelope. The
    // envelope is still recognised, and what stood before it appears in neither envelope_line()
    // nor to_bytes().
    QTest::newRow("blank lines and bom before the envelope")
        << QByteArray("\xEF\xBB\xBF\n  \nFrom -\nSubject: x\n\nb\n") << QByteArray("From -")
        << QByteArray("Subject: x\n\nb\n");
    QTest::newRow("no envelope") << QByteArray("Subject: x\n\nFrom the body\n") << QByteArray()
                                 << QByteArray("Subject: x\n\nFrom the body\n");
    // Here "From a" comes after a header line, so it is no envelope and must survive in
    // to_bytes(). Removing it would break the byte-exact round trip.
    QTest::newRow("only later From lines are body")
        << QByteArray("X: 1\nFrom a\n\nb") << QByteArray() << QByteArray("X: 1\nFrom a\n\nb");
    // With no line end to stop at, the whole input is the envelope and the message itself is
    // empty.
    QTest::newRow("envelope without line end") << QByteArray("From x") << QByteArray("From x") << QByteArray();
}

void TstMsgRawMessage::envelope_kept_apart() {
    QFETCH(QByteArray, entrada);
    QFETCH(QByteArray, envelope);
    QFETCH(QByteArray, bytes);
    const RawMessage m(entrada);
    // QByteArray treats null and empty as equal, so the rows without an envelope accept either
    // from envelope_line().
    QCOMPARE(m.envelope_line(), envelope);
    QCOMPARE(m.to_bytes(), bytes);
    // The envelope line is never a header.
    QVERIFY(!m.has_header(u"From") || !m.header(u"From").startsWith(u"a@b"));
}

void TstMsgRawMessage::header_lookup_data() {
    QTest::addColumn<QByteArray>("mensagem");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("esperado"); // "<absent>" for the default

    // Shared by the rows up to "envelope is no From header": an envelope, a repeated name in two
    // spellings, a folded value, an empty value and a body line shaped like a field.
    const QByteArray simples("From x@y Mon Jan  1 00:00:00 2024\nSubject: first\nsubject: second\n"
                             "Folded: one\n\ttwo\n   three\nEmpty:\n\nBody: not a header\n");
    QTest::newRow("first occurrence wins") << simples << "Subject"
                                           << "first";
    QTest::newRow("name in any case") << simples << "SUBJECT"
                                      << "first";
    // Unfolding removes only the line breaks. The tab and the three spaces that open the
    // continuation lines remain, so "one", tab "two" and "   three" give "one\ttwo   three".
    QTest::newRow("folded lines joined, blanks kept") << simples << "Folded"
                                                      << "one\ttwo   three";
    // A field without a value differs from a missing one: the lookup must give an empty string and
    // not the caller's default.
    QTest::newRow("present but empty") << simples << "Empty"
                                       << "";
    QTest::newRow("absent") << simples << "To"
                            << "<absent>";
    QTest::newRow("body line is no header") << simples << "Body"
                                            << "<absent>";
    QTest::newRow("envelope is no From header") << simples << "From"
                                                << "<absent>";
    QTest::newRow("crlf") << QByteArray("Subject: a\r\n b\r\n\r\nX: no\r\n") << "Subject"
                          << "a b";
    // Only the blanks between the colon and the value are dropped; the two trailing ones are part
    // of the value.
    QTest::newRow("blank after colon kept out") << QByteArray("Subject:    padded  \n\n") << "Subject"
                                                << "padded  ";
    // The blank before the colon is not part of the name, so "From :" is found as "From".
    QTest::newRow("obsolete From with blank before colon") << QByteArray("Subject: s\nFrom : Ana <a@b>\n\n") << "From"
                                                           << "Ana <a@b>";
    // The stray line contains colons in its time of day, yet it must neither end the header nor
    // hide the "To" that follows.
    QTest::newRow("stray envelope line inside the header")
        << QByteArray("Subject: s\n>From a@b Tue Mar 04 03:33:20 2003\nTo: t\n\n") << "To"
        << "t";
    // Read as the MIME parser reads it: the header ends at its blank line, a line that is no
    // field is skipped (an attachment check and the extraction must see the same Content-Type).
    QTest::newRow("line without colon is skipped") << QByteArray("Subject: s\nthis is no field\nTo: late\n") << "To"
                                                   << "late";
    QTest::newRow("a blank line still ends it") << QByteArray("Subject: s\n\nbody line\nTo: body\n") << "To"
                                                << "<absent>";
    // 0xE9 would open a three-byte UTF-8 sequence, but the value ends there, so the bytes are read
    // as Latin-1. The next row spells the same word in valid UTF-8 and must give the same string.
    QTest::newRow("8-bit value read as latin-1")
        << QByteArray("Subject: caf\xE9\n\n") << "Subject" << QString::fromUtf8("café");
    QTest::newRow("utf-8 value") << QByteArray("Subject: caf\xC3\xA9\n\n") << "Subject" << QString::fromUtf8("café");
    // Not UTF-8 by the strict rule: every byte read as Latin-1, none replaced.
    QTest::newRow("8-bit byte at the value's end")
        << QByteArray("Subject: na\xEFve\nTo: Jos\xE9\n\n") << "To" << QString::fromLatin1("Jos\xE9");
    // 0xC3 announces a second byte that never comes. The expected value keeps it as the Latin-1
    // character 0xC3 instead of a replacement character.
    QTest::newRow("cut sequence at the end")
        << QByteArray("Subject: caf\xC3\n\n") << "Subject" << QString::fromLatin1("caf\xC3");
    // 0xC0 0xAF is a two-byte spelling of "/", which strict UTF-8 forbids. It must come out as two
    // Latin-1 characters and not as a slash.
    QTest::newRow("overlong form") << QByteArray("Subject: a\xC0\xAF\n\n") << "Subject"
                                   << QString::fromLatin1("a\xC0\xAF");
    // 0xED 0xA0 0x80 would decode to U+D800, a surrogate that UTF-8 may not encode, so three
    // Latin-1 characters and the "!" are expected.
    QTest::newRow("encoded surrogate") << QByteArray("Subject: \xED\xA0\x80!\n\n") << "Subject"
                                       << QString::fromLatin1("\xED\xA0\x80!");

    // Corpus: obsolete syntax with blanks before the colon and folding through blank-only lines.
    QTest::newRow("obsolete blanks before colon") << dado("mime4j-obsolete.msg") << "Date"
                                                  << "Malformed Date.";
    // Corpus: the "blank" line between header and body holds a space: it is a continuation.
    QTest::newRow("space on the separator line")
        << dado("mime4j-basic-plain-with-bad-header-separator.msg") << "Subject"
        << "Simple Subject";
}

void TstMsgRawMessage::header_lookup() {
    QFETCH(QByteArray, mensagem);
    QFETCH(QString, nome);
    QFETCH(QString, esperado);
    const RawMessage m(mensagem);
    // The default doubles as a marker. No row has "<absent>" as a real value, so getting it back
    // means the field was not found, and has_header() below must agree with that.
    const QString valor = m.header(nome, QStringLiteral("<absent>"));
    QCOMPARE(valor, esperado);
    QCOMPARE(m.has_header(nome), esperado != u"<absent>");
}

void TstMsgRawMessage::walk_order_data() {
    QTest::addColumn<QByteArray>("mensagem");
    QTest::addColumn<QStringList>("esperado");

    // Without a Content-Type the root counts as text/plain, and it is a part in its own right at
    // depth 0.
    QTest::newRow("single part") << QByteArray("Subject: x\n\nhello\n") << QStringList{"0:text/plain"};
    QTest::newRow("upper-case type") << QByteArray("Content-Type: TEXT/HTML; charset=UTF-8\n\n<b>x</b>\n")
                                     << QStringList{"0:text/html"};
    // The value has no slash, hence no subtype, and falls back to the default type.
    QTest::newRow("invalid type is text/plain")
        << QByteArray("Content-Type: application-x-gzip\n\nx\n") << QStringList{"0:text/plain"};
    // Parts come depth first, a container before its content. The enclosed message is itself an
    // entry, and its body follows one level deeper.
    QTest::newRow("nested message/rfc822, message first")
        << dado("mimetools-mp-msg-rfc822.msg")
        << QStringList{"0:multipart/mixed+", "1:text/plain", "1:message/rfc822+", "2:text/plain"};
    // A forward adds two levels, one for message/rfc822 and one for the multipart inside it: 1 and
    // 2, then 3 and 4, then 5 and 6. The image is the last entry, which copies_on_many_threads
    // relies on.
    QTest::newRow("three nested forwards")
        << dado("mimetools-frag.msg")
        << QStringList{"0:multipart/mixed+", "1:text/plain",       "1:message/rfc822+",  "2:multipart/mixed+",
                       "3:text/plain",       "3:message/rfc822+",  "4:multipart/mixed+", "5:text/plain",
                       "5:message/rfc822+",  "6:multipart/mixed+", "7:text/plain",       "7:image/jpeg"};
    QTest::newRow("digest parts default to message/rfc822")
        << dado("mimetools-multi-digest.msg")
        << QStringList{"0:multipart/digest+", "1:message/rfc822+", "2:text/plain", "1:message/rfc822+", "2:text/plain"};
    QTest::newRow("no closing boundary") << dado("flanker-missing-final-boundary.eml")
                                         << QStringList{"0:multipart/alternative+", "1:text/plain"};
    // The declared type is kept but the "+" is missing: a multipart in which no delimiter occurs
    // counts as a leaf, so is_multipart() is false for it too.
    QTest::newRow("no delimiter at all: a text, not an empty container")
        << dado("flanker-false-multipart.eml") << QStringList{"0:multipart/alternative"};
    // The last entry is a multipart without "+", so being a container does not follow from the
    // type alone, at inner levels either.
    QTest::newRow("related + alternative + attached message")
        << dado("mail-attachment_message_rfc822_inline_image.eml")
        << QStringList{"0:multipart/mixed+", "1:multipart/related+", "2:multipart/alternative+", "3:text/html",
                       "2:image/png",        "1:message/rfc822+",    "2:multipart/mixed"};
    QTest::newRow("blank-only first line")
        << dado("flanker-enclosed-broken-body.eml")
        << QStringList{"0:multipart/mixed+",       "1:text/plain", "1:message/rfc822+",
                       "2:multipart/alternative+", "3:text/plain", "3:text/html"};
    QTest::newRow("parameter GMime cannot read keeps the type")
        << dado("flanker-outlook-express.eml") << QStringList{"0:application/octet-stream"};
}

void TstMsgRawMessage::walk_order() {
    QFETCH(QByteArray, mensagem);
    QFETCH(QStringList, esperado);
    const RawMessage m(mensagem);
    const std::vector<MessagePart> partes = m.walk();
    // QCOMPARE leaves the function on a mismatch, and no row expects an empty list, so front()
    // below has an element to return.
    QCOMPARE(tipos(partes), esperado);
    // is_multipart() answers for the root part and must follow its container state, not its
    // declared type.
    QCOMPARE(m.is_multipart(), partes.front().is_container());
    // index() is the position in the walk, with containers counted, so a part can be found again
    // by that number.
    for (size_t i = 0; i < partes.size(); ++i)
        QCOMPARE(partes[i].index(), int(i));
}

void TstMsgRawMessage::payload_transfer_decoding() {
    const QByteArray bruto(
        "From x Mon Jan  1 00:00:00 2024\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
        "--b\nContent-Type: text/plain; charset=ISO-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n"
        "caf=E9 =\nsoft\n"
        "--b\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
        "Content-Disposition: attachment; filename=\"a.bin\"\nContent-ID: <id1@x>\n\n"
        "AAECAwQ=\n"
        "--b\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\n"
        "SGVsbG8gd29ybGQ\n" // missing padding: decoded as far as it goes
        "--b--\n");
    const RawMessage m(bruto);
    const std::vector<MessagePart> p = m.walk();
    // The root container and its three parts; the indexes below rest on this count.
    QCOMPARE(int(p.size()), 4);
    QVERIFY(p[0].payload().isEmpty());
    // The header says ISO-8859-1; the charset name is reported in lower case.
    QCOMPARE(p[1].charset(), QStringLiteral("iso-8859-1"));
    // "=E9" becomes the single byte 0xE9 and the soft break "=\n" disappears, joining the two
    // lines. Only the transfer encoding is undone: the byte stays in the part's charset. The line
    // end before the next delimiter belongs to that delimiter, so it is in neither payload() nor
    // raw_content().
    QCOMPARE(p[1].payload(), QByteArray("caf\xE9 soft"));
    QCOMPARE(p[1].raw_content(), QByteArray("caf=E9 =\nsoft"));
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    QCOMPARE(p[2].payload(), QByteArray("\x00\x01\x02\x03\x04", 5));
    QCOMPARE(p[2].content_disposition(), QStringLiteral("attachment; filename=\"a.bin\""));
    QCOMPARE(p[2].content_id(), QStringLiteral("<id1@x>"));
    QCOMPARE(p[2].filename(), QStringLiteral("a.bin"));
    // A missing field is reported as a null string, which callers can tell from one that is
    // present but empty.
    QVERIFY(p[1].content_id().isNull());
    QVERIFY(p[1].charset() != QString() && p[2].charset().isNull());
    // The twelve characters in complete groups of four give the nine bytes "Hello wor". The last
    // group, "bGQ", lacks its "=", so the test leaves open what becomes of it.
    QVERIFY(p[3].payload().startsWith("Hello wor"));
    // Serialisation gives the message back byte for byte, without the envelope line.
    QCOMPARE(m.to_bytes(), bruto.mid(bruto.indexOf('\n') + 1));
}

void TstMsgRawMessage::uuencoded_payload_data() {
    QTest::addColumn<QByteArray>("conteudo");
    QTest::addColumn<QByteArray>("esperado");
    // The leading "," stands for a length of 12 (44 - 32), the size of the decoded text including
    // its line feed. The "`" line has length zero and closes the data.
    const QByteArray dados = ",:&5L;&\\@=V]R;&0*\n`\nend\n"; // "hello world\n"
    QTest::newRow("begin line skipped") << "begin 644 a.txt\n" + dados << QByteArray("hello world\n");
    QTest::newRow("crlf") << QByteArray("begin 600 a.txt\r\n,:&5L;&\\@=V]R;&0*\r\n`\r\nend\r\n")
                          << QByteArray("hello world\n");
    QTest::newRow("text before the begin line")
        << "see below\n\nbegin 644 a.txt\n" + dados << QByteArray("hello world\n");
    // The declared encoding is not believed when no begin line is found: the content comes back
    // undecoded, less the line end that belongs to the closing delimiter.
    QTest::newRow("no begin line: not uuencoded") << QByteArray("plain words\n") << QByteArray("plain words");
}

void TstMsgRawMessage::uuencoded_payload() {
    QFETCH(QByteArray, conteudo);
    QFETCH(QByteArray, esperado);
    // The row's content is placed directly before "--b--", so it has to end in a line end;
    // otherwise the closing delimiter would not start a line and would be read as content.
    const RawMessage m("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nsee it\n"
                       "--b\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: x-uuencode\n"
                       "Content-Disposition: attachment; filename=a.txt\n\n" +
                       conteudo + "--b--\n");
    const std::vector<MessagePart> p = m.walk();
    QCOMPARE(int(p.size()), 3);
    QCOMPARE(p[2].payload(), esperado);
}

void TstMsgRawMessage::torture_test_tree() {
    // The 1993 MIME torture test: 52 entities, enclosed messages inside multiparts inside enclosed messages.
    const RawMessage m(
        testsupport::read_file(testsupport::test_data_dir() + QStringLiteral("/mbox/flanker-torture.eml")));
    // This file is mbox data, so it begins with an envelope line that must be split off before the
    // MIME structure is read.
    QVERIFY(!m.envelope_line().isEmpty());
    const std::vector<MessagePart> p = m.walk();
    QCOMPARE(int(p.size()), 52);
    QCOMPARE(tipos(p).mid(0, 4),
             (QStringList{"0:multipart/mixed+", "1:text/plain", "1:message/rfc822+", "2:multipart/alternative+"}));
    int enclosed = 0, profundidade = 0;
    for (const MessagePart &parte : p) {
        // Adds 1 for an enclosed message, as the comparison yields a bool.
        enclosed += parte.content_type() == u"message/rfc822";
        profundidade = qMax(profundidade, parte.depth());
        // Leaves other than text/plain must decode to something. Containers have no payload of
        // their own, and plain texts are left out of the check.
        if (!parte.is_container() && parte.content_type() != u"text/plain")
            QVERIFY2(!parte.payload().isEmpty(), qPrintable(parte.content_type()));
    }
    QCOMPARE(enclosed, 10);
    QVERIFY(profundidade >= 6);
}

void TstMsgRawMessage::attachment_names_rfc2231_data() {
    QTest::addColumn<QByteArray>("mensagem");
    // Position in the walk, where the root container is 0, so 2 means the third entry.
    QTest::addColumn<int>("parte");
    QTest::addColumn<QString>("nome");

    QTest::newRow("latin-1 filename*") << dado("mimetools-attachment-filename-encoding-Latin1.msg") << 2
                                       << QString::fromUtf8("attachment.äöü");
    QTest::newRow("utf-8 filename*") << dado("mimetools-attachment-filename-encoding-UTF8.msg") << 2
                                     << QString::fromUtf8("attachment.äöü");
    // The name is split over numbered parameter pieces, which must be joined in order and decoded
    // into one string.
    QTest::newRow("continuations filename*0* filename*1*")
        << dado("mail-japanese_attachment_long_name.eml") << 1
        << QString::fromUtf8("かきくけこかきくけこかきくけこかきくけこかきくけこ.txt");
    // The fallback takes the name parameter whole: neither its length nor its double space may be
    // altered.
    QTest::newRow("name of Content-Type when no filename") << dado("mimetools-multi-2evil.msg") << 3
                                                           << QStringLiteral("3d-eye-is-an-evil-filename because of "
                                                                             "excessive length and verbosity.  "
                                                                             "Unfortunately what can we do given an "
                                                                             "idiotic situation such as this?");
}

void TstMsgRawMessage::attachment_names_rfc2231() {
    QFETCH(QByteArray, mensagem);
    QFETCH(int, parte);
    QFETCH(QString, nome);
    // The message is a temporary that is gone after this statement, so the parts used below must
    // not depend on it.
    const std::vector<MessagePart> p = RawMessage(mensagem).walk();
    QVERIFY(int(p.size()) > parte);
    QCOMPARE(p[size_t(parte)].filename(), nome);
}

void TstMsgRawMessage::part_outlives_message() {
    MessagePart guardada;
    {
        RawMessage m(QByteArray("Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\naGk=\n"));
        guardada = m.walk().front();
    }
    // The payload is first asked for after the message and the vector from walk() have been
    // destroyed, so the part has to keep alive whatever it decodes from.
    QCOMPARE(guardada.payload(), QByteArray("hi"));
}

void TstMsgRawMessage::copies_on_many_threads() {
    // One message, copies walked on several threads at once: no shared GMime state.
    const RawMessage original(dado("mimetools-frag.msg"));
    // The reference tree is built on this thread before the others start.
    const QStringList esperado = tipos(original.walk());
    std::atomic<int> falhas{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // The message is captured by value, giving each thread its own copy, while the counter is
        // shared by reference and therefore atomic. Six threads with 20 rounds make 120 walks.
        threads.emplace_back([original, esperado, &falhas] {
            for (int i = 0; i < 20; ++i) {
                const std::vector<MessagePart> p = original.walk();
                // The last part is the image, and 60894 is its decoded size, so decoding is
                // exercised in parallel as well as the walk. Mismatches are only counted, because
                // QCOMPARE in here would leave just the lambda.
                if (tipos(p) != esperado || p.back().payload().size() != 60894)
                    ++falhas;
            }
        });
    }
    // Joining must come before the check: the threads still refer to the counter, and destroying a
    // joinable std::thread ends the program.
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(falhas.load(), 0);
}

void TstMsgRawMessage::empty_and_headerless() {
    const RawMessage vazia;
    QVERIFY(vazia.is_empty());
    QCOMPARE(vazia.header(u"Subject", QStringLiteral("d")), QStringLiteral("d"));
    QVERIFY(!vazia.is_multipart());
    // Even an empty message yields one part, the root, so callers may take front() of a walk
    // without testing for an empty list.
    QCOMPARE(int(vazia.walk().size()), 1);

    // The leading line feed is the blank line that ends an empty header, so the rest is body and
    // the type is the default.
    const RawMessage so_corpo(QByteArray("\njust a body\n"));
    QVERIFY(!so_corpo.has_header(u"just a body"));
    QCOMPARE(so_corpo.walk().front().content_type(), QStringLiteral("text/plain"));
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstMsgRawMessage)
#include "tst_msg_raw_message.moc"
