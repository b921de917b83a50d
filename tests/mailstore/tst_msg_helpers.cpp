// Message helpers: encoded-word decoding, body choice, visible text, real
// attachments. Small hand-made messages show one rule each; corpus messages
// show the same rules on real mail.
#include "mailstore/corpo_e_anexos.h"
#include "mailstore/gmime_util.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/palavras_codificadas.h"
#include "mailstore/texto_visivel.h"
#include "support/test_env.h"

#include <QDirIterator>

#include <QtTest>

#include <iconv.h>

#include <atomic>
#include <thread>

namespace {

// When the parse-free reading of a single part claims a message, the MIME parse
// must see the very same: one leaf part, the same content, charset and body.
void conferir_parte_unica(const QByteArray &bytes) {
    const RawMessage msg(bytes);
    const std::optional<ParteUnicaSimples> rapida = parte_unica_simples(msg);
    // No value means that the quick reading declines the message, which is allowed for any input,
    // so there is nothing to compare. Callers that need a claim check for it themselves.
    if (!rapida)
        return;
    const std::vector<MessagePart> partes = msg.walk();
    QCOMPARE(partes.size(), size_t(1));
    QVERIFY(!partes.front().is_container());
    QCOMPARE(rapida->conteudo.toByteArray(), partes.front().payload());
    // A part with no charset gives a null string, which here stands for the empty charset of the
    // quick reading.
    QCOMPARE(QString::fromLatin1(rapida->charset),
             partes.front().charset().isNull() ? QString("") : partes.front().charset());
    // The body can be taken from the quick reading, from the walked parts or from the message
    // itself. The three must agree, or the text shown would depend on the path a caller happens to
    // take.
    QCOMPARE(extract_email_body(*rapida), extract_email_body(partes));
    QCOMPARE(extract_email_body(msg), extract_email_body(partes));
    QVERIFY(!mensagem_tem_anexo_real(partes));
}

QByteArray dado(const char *nome) {
    return testsupport::read_file(testsupport::test_data_dir() + QStringLiteral("/messages/") +
                                  QString::fromLatin1(nome));
}

// A multipart/mixed message of the given parts (each: its header lines, a blank line, its body).
QByteArray multipart(const QString &subtipo, const QList<QByteArray> &partes) {
    QByteArray m = "From x@y Mon Jan  1 00:00:00 2024\nSubject: t\nContent-Type: multipart/" + subtipo.toLatin1() +
                   "; boundary=\"BND\"\n\npreamble\n";
    // The break added after a part belongs to the next boundary line, so a part's body ends
    // exactly where its given bytes end: "plain text" comes back without a line break, and a part
    // with nothing after its blank line is truly empty.
    for (const QByteArray &p : partes)
        m += "--BND\n" + p + "\n";
    m += "--BND--\n";
    return m;
}

} // namespace

class TstMsgHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decode_mime_words_data();
    void decode_mime_words();
    void body_choice_data();
    void body_choice();
    void visible_text_data();
    void visible_text();
    void visible_text_as_the_patterns_give_it();
    void visible_text_of_many_unclosed_scripts();
    void visible_text_in_pieces();
    void attachments_data();
    void attachments();
    void attachments_of_corpus();
    void same_results_on_many_threads();
    void truncated_messages_never_fail();
    void single_part_without_parser_data();
    void single_part_without_parser();
    void single_part_without_parser_on_corpus();
    void utf8_without_converter_data();
    void utf8_without_converter();
};

void TstMsgHelpers::decode_mime_words_data() {
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("null") << QString() << "";
    QTest::newRow("plain ascii unchanged") << "Meeting at 10:00 =? not a word"
                                           << "Meeting at 10:00 =? not a word";
    QTest::newRow("utf-8 quoted-printable") << "=?UTF-8?Q?Caf=C3=A9_com_leite?=" << QString::fromUtf8("Café com leite");
    // The letters decode to the bytes C3 A9 6C C3 A8, which read as UTF-8 are "élè". Text around
    // the word is kept with its blanks.
    QTest::newRow("base64 with text around") << "Re: =?utf-8?B?w6lsw6g=?= ok" << QString::fromUtf8("Re: élè ok");
    // A charset the converter does not know falls back to latin-1, where E9 is "é", so the reader
    // still gets some text.
    QTest::newRow("unknown charset as latin-1") << "=?x-nonsense?Q?caf=E9?=" << QString::fromUtf8("café");
    QTest::newRow("invalid bytes dropped") << "=?utf-8?Q?a=FFb?="
                                           << "ab";
    QTest::newRow("no charset means utf-8") << "=??Q?=C3=A9?=" << QString::fromUtf8("é");
    // Blanks between two encoded words only separate them and are dropped. Between an encoded word
    // and plain text they are real.
    QTest::newRow("blanks between words dropped") << "=?utf-8?q?a?= \t =?utf-8?q?b?="
                                                  << "ab";
    // Two blanks are right here: the "_" inside the word gives one, and the blank before the plain
    // text is kept as the other.
    QTest::newRow("blanks before plain text kept")
        << "=?ISO-8859-1?Q?Andr=E9_?= Pirard" << QString::fromUtf8("André  Pirard");
    // What follows "*" in the charset is a language and is ignored. The word also ends without a
    // blank after it, so "pr" and "ess" join.
    QTest::newRow("rfc 2231 language tag") << "=?US-ASCII*EN?Q?pr?=ess"
                                           << "press";
    QTest::newRow("folded between words") << "=?utf-8?q?one?=\r\n =?utf-8?q?_two?="
                                          << "one two";
    // Four base64 letters make three bytes. The fifth letter here holds only six bits, less than
    // one byte, so the word is broken and the whole value, plain text included, stays as it came.
    QTest::newRow("base64 one letter too many: value unchanged") << "Hi =?utf-8?B?QUJDR?= there"
                                                                 << "Hi =?utf-8?B?QUJDR?= there";
    // Six letters are enough: the first four give "ABC" and the other two carry twelve bits, which
    // hold the byte for "D". Only the "=" signs at the end are missing.
    QTest::newRow("missing padding tolerated") << "=?utf-8?B?QUJDRA?="
                                               << "ABCD";
    // An "=" without two hexadecimal digits after it is no escape and stays, while the "_" behind
    // it still becomes a blank.
    QTest::newRow("stray = in q stays") << "=?utf-8?Q?100=_sure?="
                                        << "100= sure";

    const auto corpus = [](const char *nome) { return RawMessage(dado(nome)).header(u"Subject"); };
    QTest::newRow("three charsets over folded lines")
        << corpus("mimetools-intl.msg") << "If you can read this you understand the example... so, cool!";
    // When the bytes of one character lie in two encoded words, they must be joined before the
    // charset conversion. Converting word by word would lose that character.
    QTest::newRow("iso-2022-jp split inside a character")
        << corpus("mimekit-japanese.txt") << QString::fromUtf8("日本語メールテスト (testing Japanese emails)");
    QTest::newRow("unknown charset NONE, short padding") << corpus("mail-bad_encoded_subject.eml") << "TEST";
    QTest::newRow("euc-kr") << corpus("mail-raw_email_string_in_date_field.eml")
                            << QString::fromUtf8("NOTE: 한국말로 하는 것");
    QTest::newRow("iso-8859-15 in From") << RawMessage(dado("mimetools-german-qp.msg")).header(u"From")
                                         << QString::fromUtf8("Jörn Reder <joern@zyn.de>");
}

void TstMsgHelpers::decode_mime_words() {
    QFETCH(QString, valor);
    QFETCH(QString, esperado);
    // The leading :: is needed because the slot of the same name hides the function under test.
    QCOMPARE(::decode_mime_words(valor), esperado);
}

void TstMsgHelpers::body_choice_data() {
    QTest::addColumn<QByteArray>("mensagem");
    QTest::addColumn<QString>("esperado");

    const QByteArray plano = "Content-Type: text/plain; charset=utf-8\n\nplain text";
    const QByteArray html = "Content-Type: text/html; charset=utf-8\n\n<p>html one</p>";
    const QByteArray html2 = "Content-Type: text/html\n\n<p>html two</p>";
    QTest::newRow("alternative: html beats plain") << multipart("alternative", {plano, html}) << "<p>html one</p>";
    QTest::newRow("first of two html parts") << multipart("mixed", {html, html2}) << "<p>html one</p>";
    QTest::newRow("plain when no html") << multipart("mixed", {plano}) << "plain text";
    // The attachment comes first in the message, so taking simply the first text part would give
    // "file".
    QTest::newRow("attachment text part is never the body")
        << multipart("mixed",
                     {"Content-Type: text/plain\nContent-Disposition: attachment; filename=a.txt\n\nfile", plano})
        << "plain text";
    // For the body choice the disposition is compared with its case, so capitals do not exclude
    // the part. The attachment test below differs: there "Attachment" counts as an attachment.
    QTest::newRow("ATTACHMENT in capitals can be the body")
        << multipart("mixed",
                     {"Content-Type: text/plain\nContent-Disposition: ATTACHMENT; filename=a.txt\n\nfile", plano})
        << "file";
    // Unlike an encoded word, a part in an unknown charset has no latin-1 fallback when another
    // text part can serve. Here that lets plain text win over html.
    QTest::newRow("html in unknown charset passed over")
        << multipart("alternative", {"Content-Type: text/html; charset=x-nonsense\n\n<p>lost</p>", plano})
        << "plain text";
    QTest::newRow("empty html part does not count")
        << multipart("alternative", {"Content-Type: text/html\n\n", plano}) << "plain text";
    // FF can never occur in UTF-8 and is dropped. The literal is split before "c" because that
    // letter is a hexadecimal digit and would become part of the escape.
    QTest::newRow("charset of the part, bytes invalid in it dropped")
        << multipart("mixed", {"Content-Type: text/plain; charset=utf-8\n\nab\xFF"
                               "c"})
        << "abc";
    // A4 is the euro sign in ISO-8859-15 but another sign in ISO-8859-1, so this row fails if the
    // two are mixed up.
    QTest::newRow("quoted-printable latin-9")
        << multipart("mixed", {"Content-Type: text/plain; charset=iso-8859-15\nContent-Transfer-Encoding: "
                               "quoted-printable\n\n=A4 10"})
        << QString::fromUtf8("€ 10");
    // A message that is a single part is its own body whatever its type or disposition: the base64
    // is decoded and the PDF's bytes are given as text. The "single part attachment" row shows the
    // same for the disposition.
    QTest::newRow("single-part pdf gives its bytes as text")
        << QByteArray("Content-Type: application/pdf\nContent-Transfer-Encoding: base64\n\nJVBERi0xLjQ=\n")
        << "%PDF-1.4";
    QTest::newRow("single part with empty body") << QByteArray("Subject: x\n\n") << "";
    QTest::newRow("single part attachment is still the body")
        << QByteArray("Content-Disposition: attachment\n\nhello") << "hello";
    QTest::newRow("only text part is an attachment") << dado("mail-japanese_attachment_long_name.eml") << "";
    QTest::newRow("korean windows charset alias") << dado("mail-ks_c_5601-1987.eml") << QString::fromUtf8("스티해\r\n");
    // With no boundary line found there are no parts, so all that follows the header is taken as
    // one text, the "--xyz" lines included.
    QTest::newRow("multipart whose boundary never shows is read as text")
        << QByteArray("Content-Type: multipart/mixed; boundary=\"abc\"\n\n--xyz\nContent-Type: text/plain\n\n"
                      "the only text\n--xyz--\n")
        << "--xyz\nContent-Type: text/plain\n\nthe only text\n--xyz--\n";
    // The multipart's own transfer encoding is applied once it is read as text: "=C3=A9" becomes
    // the two UTF-8 bytes of "é".
    QTest::newRow("quoted-printable multipart without parts is decoded")
        << QByteArray("Content-Type: multipart/alternative; boundary=b\nContent-Transfer-Encoding: quoted-printable\n\n"
                      "caf=C3=A9\n")
        << QString::fromUtf8("café\n");
    // The search for a body goes into enclosed messages. The same sample also lists that enclosed
    // message as an attachment in attachments_data.
    QTest::newRow("html inside an enclosed message")
        << dado("mail-attachment_message_rfc822_inline_image.eml")
        << QStringLiteral("<html><body><img src=\"cid:emedfeb92f-a786-4718-a446-98db8afb53fb@kronos\" />"
                          "</body></html> \r\n");
}

void TstMsgHelpers::body_choice() {
    QFETCH(QByteArray, mensagem);
    QFETCH(QString, esperado);
    const RawMessage m(mensagem);
    QCOMPARE(extract_email_body(m), esperado);
    // A caller that has already walked the message passes the parts instead of having them parsed
    // again, so both forms must choose the same body.
    QCOMPARE(extract_email_body(m.walk()), esperado);
}

void TstMsgHelpers::visible_text_data() {
    QTest::addColumn<QString>("corpo");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("null") << QString() << "";
    // Text counts as html only if some "<" is followed by a letter, "!" or "/". Here a blank
    // follows it, so nothing is removed and even "&amp;" stays undecoded.
    QTest::newRow("plain text with a < b untouched") << "if a < b & c > d &amp; e"
                                                     << "if a < b & c > d &amp; e";
    // A tag goes without leaving a blank, so a word split by markup is whole again and can be
    // found by a search.
    QTest::newRow("word split by spans") << "HEL<span style=\"color:red\">LO</span>"
                                         << "HELLO";
    // A style or script block goes with its content, but one blank takes its place so that the
    // words on both sides do not run together.
    QTest::newRow("style block becomes one blank") << "a<style type=\"text/css\">p { x: 1 }</style>b"
                                                   << "a b";
    QTest::newRow("script in capitals across lines") << "a<SCRIPT>\nvar x = '<b>';\n</script>b"
                                                     << "a b";
    // Without a closing tag the script is no block: only the tag itself is removed and the text
    // after it stays visible, so one stray tag cannot hide the rest of a mail.
    QTest::newRow("unclosed script is only a tag") << "<p>x</p><script>alert(1)"
                                                   << "xalert(1)";
    QTest::newRow("tags over lines") << "<a\nhref='x'>link</a>"
                                     << "link";
    QTest::newRow("ampersand reference") << "<p>fish &amp; chips</p>"
                                         << "fish & chips";
    // References follow the html rules for special numbers: 128 gives the euro sign rather than a
    // control character, and 0 gives the replacement character U+FFFD.
    QTest::newRow("numeric references") << "<b>&#233;&#xE9;&#128;&#0;</b>" << QString::fromUtf8("éé€\uFFFD");
    // Old names are known without their semicolon, and the longest known start of a name wins:
    // "&notit;" is "&not" followed by the plain letters "it;".
    QTest::newRow("legacy name without semicolon") << "<i>&copy 2024 &notit;</i>" << QString::fromUtf8("© 2024 ¬it;");
    // "&nbsp;" becomes the no-break character U+00A0 and not an ordinary blank, so the text after
    // it does not start with a plain space.
    QTest::newRow("unknown reference stays") << "<i>&bogus; &nbsp;x</i>" << QString::fromUtf8("&bogus; \u00A0x");
    QTest::newRow("comment removed") << "<!-- hidden -->shown"
                                     << "shown";
}

void TstMsgHelpers::visible_text() {
    QFETCH(QString, corpo);
    QFETCH(QString, esperado);
    QCOMPARE(texto_visivel_do_corpo(corpo), esperado);
}

void TstMsgHelpers::visible_text_as_the_patterns_give_it() {
    // Random texts of tag pieces (no "&", so no references) against the two patterns themselves.
    const QRegularExpression script_ou_style(QStringLiteral("<(script|style)\\b[^>]*>.*?</\\1>"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    const QStringList pecas{"<script",    "<SCRIPT",  "<Style",  "<style",  "</script>", "</STYLE>", "</style",
                            "</scripts>", "<scripts", "<style_", "<style-", ">",         "<",        "</",
                            "a",          " ",        "\n",      "x=1",     "<b>",       "é"};
    // A fixed seed gives the same 3000 texts on each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    for (int caso = 0; caso < 3000; ++caso) {
        QString texto;
        const int n = int(rng.bounded(1, 14));
        for (int i = 0; i < n; ++i)
            texto += pecas[int(rng.bounded(int(pecas.size())))];
        QString esperado = texto;
        // This is the condition under which a body counts as html. Texts that do not meet it must
        // come back unchanged, lone "<" and ">" included.
        if (texto.contains(QRegularExpression(QStringLiteral("<[a-zA-Z!/]")))) {
            // Blocks go before tags. The other way round, the closing tags would be gone and the
            // code inside scripts and styles would be left as visible text.
            esperado.replace(script_ou_style, QStringLiteral(" "));
            esperado.remove(tag);
        }
        QCOMPARE(texto_visivel_do_corpo(texto), esperado);
    }
}

void TstMsgHelpers::visible_text_of_many_unclosed_scripts() {
    // Every opening tag without its closing one made the pattern read the rest of the body again.
    QString corpo;
    // The body has 20000 x 52 = 1040000 characters. Searching to the end again for each opening
    // tag would take about ten thousand million steps, while one pass stays far below the
    // three-second limit.
    for (int i = 0; i < 20000; ++i)
        corpo += QStringLiteral("<script x=1>abcdefghij0123456789abcdefghij0123456789");
    corpo += QStringLiteral("<style>p{}</style>end");
    QElapsedTimer relogio;
    relogio.start();
    const QString visivel = texto_visivel_do_corpo(corpo);
    QVERIFY2(relogio.elapsed() < 3000, qPrintable(QString::number(relogio.elapsed())));
    QVERIFY(visivel.endsWith(QStringLiteral("0123456789 end")));
    // Each script tag leaves its 40 characters of text, and the closed style at the end becomes
    // one blank followed by "end", which makes the last 4.
    QCOMPARE(visivel.size(), qsizetype(20000 * 40 + 4));
}

namespace {
// texto_visivel_em_pedacos on `texto` cut into a first piece of `primeiro` characters, then
// pieces of `tamanho`: the text given since the last restart.
QString visivel_em_pedacos(const QString &texto, qsizetype primeiro, qsizetype tamanho, int *leituras = nullptr) {
    // The first callback feeds the text and starts from the beginning whenever it is called,
    // because its position is local. The second one marks a restart: what was collected so far is
    // void and must be cleared. Whether a script is ever closed may be known only at the end of
    // the text, so a feeder has to be able to begin again.
    QString visivel;
    int n = 0;
    texto_visivel_em_pedacos(
        [&](const std::function<bool(const QString &)> &pedaco) {
            // A first piece longer than the text is cut to it, and a first piece of 0 is skipped,
            // so no empty piece is ever handed over.
            qsizetype i = std::min(primeiro, texto.size());
            // A false answer means that no more text is wanted in this reading, so the feeder
            // returns at once.
            if (i > 0 && !pedaco(texto.left(i)))
                return;
            for (; i < texto.size(); i += tamanho)
                if (!pedaco(texto.mid(i, tamanho)))
                    return;
        },
        [&] {
            visivel.clear();
            ++n;
        },
        [&](const QString &t) { visivel += t; });
    if (leituras)
        *leituras = n;
    return visivel;
}
} // namespace

void TstMsgHelpers::visible_text_in_pieces() {
    // The pieces put together give the whole text's visible text, wherever the cuts fall.
    const QStringList fixos{
        "<p>fish &amp; chips</p>",
        "<b>&#233;&#xE9;&#128;&#0;&#1114111;&#1114112;&#x110000;&#99999999999999999999999;</b>",
        "<i>&copy 2024 &notit; &bogus; &nbsp;x &amp &AMP; &#x; &#; &#xZ &&amp;&</i>",
        "<!-- hidden <b> -->shown<!---->",
        "a<script type=x>var s = '<b>&amp;</b>';</script>b<STYLE>p{}</style >c</style>d",
        "x<script>never closed <b>bold</b> &amp; rest",
        "x<style>never closed</STYLE <script>a</script>after",
        "<b>x</b><script>a</script><script>open <style>s</style>t",
        "<b>unclosed tag &amp; text",
        "text <> more <b>x</b> < and <",
        "<a\nhref='x'>link</a><br/>&lt;b&gt;",
        "<scripts>x</scripts><style_>y</style_><script",
        "<b>&#" + QString(200, u'0') + "65; &#" + QString(150, u'9') + "; &#x" + QString(100, u'0') + "41</b>",
        "<b>&" + QString(100, u'a') + "; &" + QString(31, u'a') + "amp; &notin" + QString(70, u'z') + "</b>",
        "<p>" + QString::fromUtf8("éèà ünïcödé &eacute;") + "</p>",
        "<p>a</p><script>" + QString(300, u'x') + "</scr" + QString(40, u'y') + "</SCRIPT>tail",
    };
    QStringList textos = fixos;
    // Random texts of tag, element and reference pieces.
    const QStringList pecas{"<script", "<SCRIPT>", "<Style", "<style>", "</script>", "</STYLE>", "</style", "<scripts",
                            ">",       "<",        "</",     "a",       " ",         "\n",       "<b>",     "&amp;",
                            "&",       "&#",       "&#x",    "4",       "1",         ";",        "e",       "&copy",
                            "&notit;", "<!--",     "-->",    "word",    "é",         "0"};
    QRandomGenerator rng(21);
    for (int caso = 0; caso < 400; ++caso) {
        // The "<p>" in front makes each random text count as html, so the references in it are
        // decoded and not passed through.
        QString texto = QStringLiteral("<p>");
        const int n = int(rng.bounded(1, 30));
        for (int i = 0; i < n; ++i)
            texto += pecas[int(rng.bounded(int(pecas.size())))];
        textos << texto;
    }
    for (const QString &texto : textos) {
        const QString esperado = texto_visivel_do_corpo(texto);
        for (const qsizetype tamanho : {1, 2, 3, 5, 8, 13}) {
            // Moving the first cut from 0 to one less than the piece size puts a cut at each
            // position once. With pieces of 3, the cuts fall at 3, 6, 9, then at 1, 4, 7, then at
            // 2, 5, 8.
            for (qsizetype primeiro = 0; primeiro < tamanho; ++primeiro)
                QVERIFY2(visivel_em_pedacos(texto, primeiro, tamanho) == esperado,
                         qPrintable(texto + QStringLiteral(" | ") + QString::number(tamanho) + QStringLiteral("/") +
                                    QString::number(primeiro)));
        }
        // A piece size above the length of these texts hands the whole text over at once, the
        // plain case beside the cut ones.
        QCOMPARE(visivel_em_pedacos(texto, 0, 1 << 20), esperado);
    }
    // A body closed everywhere is read once.
    int leituras = 0;
    // The restart callback also runs for the first reading, so a count of 1 means that the text
    // was never read again. This text has a closed script and a closed style.
    visivel_em_pedacos(fixos[4], 0, 3, &leituras);
    QCOMPARE(leituras, 1);
}

void TstMsgHelpers::attachments_data() {
    QTest::addColumn<QByteArray>("mensagem");
    QTest::addColumn<bool>("tem_anexo");
    QTest::addColumn<QStringList>("nomes");

    const QByteArray texto = "Content-Type: text/plain\n\nhi";
    QTest::newRow("inline picture is no attachment")
        << multipart("related", {texto, "Content-Type: image/png\nContent-Disposition: inline; filename=logo.png\n"
                                        "Content-Transfer-Encoding: base64\n\niVBORw0KGgo="})
        << false << QStringList{};
    // The disposition counts here whatever its capitals. A part with no name gets
    // "unnamed_attachment." and its subtype, so image/png gives ".png" and
    // application/octet-stream gives ".octet-stream".
    QTest::newRow("unnamed png and octet-stream")
        << multipart("mixed", {texto,
                               "Content-Type: image/png\nContent-Disposition: attachment\nContent-Transfer-Encoding: "
                               "base64\n\niVBORw0KGgo=",
                               "Content-Type: application/octet-stream\nContent-Disposition: Attachment\n\nxyz"})
        << true << QStringList{"unnamed_attachment.png", "unnamed_attachment.octet-stream"};
    // The two functions may differ: the message has an attachment, yet the extracted list is
    // empty. A caller must not take the first entry just because mensagem_tem_anexo_real said
    // true.
    QTest::newRow("empty attachment counts but is left out")
        << multipart("mixed", {texto, "Content-Type: application/pdf\nContent-Disposition: attachment; "
                                      "filename=\"empty.pdf\"\n\n"})
        << true << QStringList{};
    // The filename of the disposition wins over the name in Content-Type. The slash stays in the
    // decoded result, so this is a name to show and not yet one to store a file under.
    QTest::newRow("encoded-word file name decoded, not cleaned")
        << multipart("mixed", {texto, "Content-Type: application/pdf; name=\"x.pdf\"\nContent-Disposition: attachment; "
                                      "filename=\"=?utf-8?q?r=C3=A9sum=C3=A9_a/b.pdf?=\"\n\n%PDF"})
        << true << QStringList{QString::fromUtf8("résumé a/b.pdf")};
    QTest::newRow("name of Content-Type when no filename")
        << multipart("mixed", {texto, "Content-Type: text/csv; name=\"t.csv\"\nContent-Disposition: attachment\n\na,b"})
        << true << QStringList{"t.csv"};
    // A message that is one single part has no attachments, because its content is already given
    // as the body.
    QTest::newRow("single-part message with attachment disposition")
        << QByteArray("Content-Type: application/pdf\nContent-Disposition: attachment; filename=a.pdf\n\n%PDF") << false
        << QStringList{};
    QTest::newRow("multipart without any boundary line has no attachment")
        << QByteArray("Content-Type: multipart/mixed; boundary=abc\n\n--xyz\nContent-Type: application/pdf\n"
                      "Content-Disposition: attachment; filename=a.pdf\n\n%PDF\n--xyz--\n")
        << false << QStringList{};
    // A message attached as message/rfc822 with disposition attachment is one attachment, named
    // after its subject, as Thunderbird lists it.
    QTest::newRow("attached message is taken whole")
        << dado("mail-attachment_message_rfc822_inline_image.eml") << true << QStringList{"Another PDF.eml"};
    // The header goes on after a line without a colon, so the Content-Type below it is still
    // found. The quick single-part reading instead declines such a message.
    QTest::newRow("a line that is no field before the Content-Type")
        << QByteArray("From: a@x\nBogus line without colon\nContent-Type: multipart/mixed; boundary=B\n\n--B\n"
                      "Content-Type: text/plain\n\nhi\n--B\nContent-Type: application/pdf\nContent-Disposition: "
                      "attachment; filename=a.pdf\n\n%PDF\n--B--\n")
        << true << QStringList{"a.pdf"};
    QTest::newRow("jpeg three forwards deep") << dado("mimetools-frag.msg") << true << QStringList{"aprilfools.jpg"};
    QTest::newRow("rfc 2231 continuations")
        << dado("mail-japanese_attachment_long_name.eml") << true
        << QStringList{QString::fromUtf8("かきくけこかきくけこかきくけこかきくけこかきくけこ.txt")};
}

void TstMsgHelpers::attachments() {
    QFETCH(QByteArray, mensagem);
    QFETCH(bool, tem_anexo);
    QFETCH(QStringList, nomes);
    const RawMessage m(mensagem);
    QCOMPARE(mensagem_tem_anexo_real(m), tem_anexo);
    QStringList achados;
    for (const AnexoMensagem &a : extrair_anexos_da_mensagem(m)) {
        achados << a.nome;
        QVERIFY(!a.conteudo.isEmpty());
    }
    // Comparing the lists also fixes the order: attachments come in the order of their parts in
    // the message.
    QCOMPARE(achados, nomes);
}

void TstMsgHelpers::attachments_of_corpus() {
    // The content is the part's decoded bytes.
    const QList<AnexoMensagem> a = extrair_anexos_da_mensagem(RawMessage(dado("mimetools-frag.msg")));
    QCOMPARE(a.size(), 1);
    QVERIFY(a[0].conteudo.startsWith("\xFF\xD8\xFF")); // a JPEG's first bytes
    const QList<AnexoMensagem> b =
        extrair_anexos_da_mensagem(RawMessage(dado("mimetools-attachment-filename-encoding-Latin1.msg")));
    QCOMPARE(b.size(), 1);
    QCOMPARE(b[0].nome, QString::fromUtf8("attachment.äöü"));
}

void TstMsgHelpers::same_results_on_many_threads() {
    // The helpers share nothing: six threads at once give what one thread gives.
    const QList<const char *> nomes = {"mimekit-japanese.txt",    "mimetools-frag.msg",
                                       "mail-ks_c_5601-1987.eml", "flanker-enclosed-broken-body.eml",
                                       "mimetools-german-qp.msg", "mail-raw_email_string_in_date_field.eml"};
    struct Esperado {
        RawMessage msg;
        QString assunto, corpo, visivel;
        bool anexo;
    };
    // The expected results are made in one thread before the others start. After that the list is
    // only read, so it needs no lock, and it outlives the threads because all of them are joined
    // in this function.
    std::vector<Esperado> casos;
    for (const char *n : nomes) {
        RawMessage m(dado(n));
        const QString corpo = extract_email_body(m);
        casos.push_back({m, ::decode_mime_words(m.header(u"Subject")), corpo, texto_visivel_do_corpo(corpo),
                         mensagem_tem_anexo_real(m)});
    }
    // The workers only count differences, and the test macro runs in the main thread after the
    // joins. A failing macro inside a worker would just leave its lambda.
    std::atomic<int> diferencas{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&casos, &diferencas, t] {
            for (int i = 0; i < 30; ++i) {
                // Adding t makes the threads start on different messages, so at one moment they
                // work on different input. With 30 rounds over 6 messages, each thread sees each
                // message five times.
                const Esperado &e = casos[size_t((t + i) % int(casos.size()))];
                const QString corpo = extract_email_body(e.msg);
                if (::decode_mime_words(e.msg.header(u"Subject")) != e.assunto || corpo != e.corpo ||
                    texto_visivel_do_corpo(corpo) != e.visivel || mensagem_tem_anexo_real(e.msg) != e.anexo)
                    ++diferencas;
            }
        });
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(diferencas.load(), 0);
}

void TstMsgHelpers::truncated_messages_never_fail() {
    // A message cut anywhere (a short read, a damaged file) still parses: every
    // part keeps to the bytes there are, the helpers answer.
    for (const char *nome : {"mimetools-frag.msg", "mail-attachment_message_rfc822_inline_image.eml",
                             "mimetools-multi-digest.msg", "mail-japanese_attachment_long_name.eml"}) {
        const QByteArray inteiro = dado(nome);
        // The step is about a hundredth of the file, which keeps the run short. The lower bound of
        // 1 matters for a file under 97 bytes, where the division gives 0 and the loop would not
        // move on. The first cut is at 0, an empty message.
        for (qsizetype corte = 0; corte < inteiro.size(); corte += qMax<qsizetype>(1, inteiro.size() / 97)) {
            const RawMessage m(inteiro.left(corte));
            for (const MessagePart &p : m.walk())
                QVERIFY(p.raw_content().size() <= corte);
            // These results are not compared, since a cut message has no single right answer. The
            // calls only have to return.
            extract_email_body(m);
            mensagem_tem_anexo_real(m);
            for (const AnexoMensagem &a : extrair_anexos_da_mensagem(m))
                QVERIFY(!a.conteudo.isEmpty());
        }
    }
}

void TstMsgHelpers::single_part_without_parser_data() {
    QTest::addColumn<QByteArray>("mensagem");
    // This column tells whether the quick reading must claim the message. False is no error: it
    // leaves the message to the MIME parse, the right choice wherever the two could read it
    // differently.
    QTest::addColumn<bool>("sem_parse");
    QTest::newRow("no Content-Type") << QByteArray("From - x\nSubject: a\n\nbody\n") << true;
    QTest::newRow("CRLF") << QByteArray("Subject: a\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nl1\r\nl2\r\n")
                          << true;
    QTest::newRow("quoted charset, other parameter")
        << QByteArray("Content-Type: text/plain; charset=\"ISO-8859-1\"; format=flowed\n\nol\xE1\n") << true;
    // Type, parameter name and encoding are read without regard to case. 8bit can be claimed
    // because the stored bytes already are the content.
    QTest::newRow("capitals, final semicolon")
        << QByteArray("Content-Type: TEXT/HTML;CHARSET=UTF-8;\nContent-Transfer-Encoding: 8BIT\n\n<p>x</p>\n") << true;
    QTest::newRow("folded type") << QByteArray("Content-Type: text/plain;\n\tcharset=utf-8\nS: a\n\nbody") << true;
    QTest::newRow("empty body") << QByteArray("Subject: a\n\n") << true;
    QTest::newRow("From lines and blank lines in the body")
        << QByteArray("Subject: a\n\nFrom here\n\n>From there\n\n\n") << true;
    QTest::newRow("unknown charset") << QByteArray("Content-Type: text/plain; charset=x-nothing\n\nabc\n") << true;
    // The quick reading gives the body's bytes as they are stored, so a message whose content must
    // first be decoded has to be declined.
    QTest::newRow("base64") << QByteArray("Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\naGk=\n")
                            << false;
    QTest::newRow("quoted-printable") << QByteArray("Content-Transfer-Encoding: quoted-printable\n\nol=C3=A1\n")
                                      << false;
    QTest::newRow("multipart") << QByteArray("Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--b--\n") << false;
    // With two types it is open which one holds, so the choice is left to the parser. The same
    // care applies to the rows below with a comment, an RFC 2231 charset or a malformed line.
    QTest::newRow("two types") << QByteArray("Content-Type: text/plain\nContent-Type: text/html\n\nx\n") << false;
    QTest::newRow("RFC 2231 charset") << QByteArray("Content-Type: text/plain; charset*=utf-8''x\n\nx\n") << false;
    QTest::newRow("comment") << QByteArray("Content-Type: text/plain (c); charset=utf-8\n\nx\n") << false;
    QTest::newRow("not text") << QByteArray("Content-Type: application/pdf\n\n%PDF\n") << false;
    QTest::newRow("line without colon") << QByteArray("Subject: a\nnot a field\n\nx\n") << false;
    QTest::newRow("blank first line") << QByteArray("\nSubject: a\n\nx\n") << false;
    // The header must end with an empty line. Without one it is unclear where the body starts, and
    // the message is declined.
    QTest::newRow("no empty line") << QByteArray("Subject: a\n") << false;
    QTest::newRow("carriage return inside a field") << QByteArray("Subject: a\rb\n\nx\n") << false;
}

void TstMsgHelpers::single_part_without_parser() {
    QFETCH(QByteArray, mensagem);
    QFETCH(bool, sem_parse);
    QCOMPARE(parte_unica_simples(RawMessage(mensagem)).has_value(), sem_parse);
    // For a claimed message this compares content, charset and body with the parse. For a declined
    // one it returns at once.
    conferir_parte_unica(mensagem);
}

void TstMsgHelpers::single_part_without_parser_on_corpus() {
    int conferidas = 0;
    QDirIterator it(testsupport::test_data_dir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString arquivo = it.next();
        if (arquivo.endsWith(".md") || arquivo.endsWith(".crt") || arquivo.endsWith(".key"))
            continue;
        const QByteArray bytes = testsupport::read_file(arquivo);
        // The whole file is first taken as one message, whatever it is, and then again message by
        // message as an mbox. Both views give the quick reading real input that nobody wrote for
        // this test.
        conferir_parte_unica(bytes);
        mailstore::percorrer_mensagens_mbox(arquivo, [&](const mailstore::MensagemMbox &m) {
            conferir_parte_unica(m.bytes.toByteArray());
            conferidas += parte_unica_simples(RawMessage(m.bytes.toByteArray())).has_value();
            // A failing QCOMPARE in conferir_parte_unica leaves only that function, so the failure
            // must be asked for here. Returning false ends the walk at the first bad message, and
            // the check after it names the file.
            return !QTest::currentTestFailed();
        });
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(arquivo));
    }
    // If the quick reading declined everything, all comparisons would be skipped and the test
    // would pass without testing anything. This asks for more than ten claimed messages.
    QVERIFY(conferidas > 10);
}

// Valid UTF-8 skips the converter: the text must be what the converter's own
// output gives, byte for byte, and invalid input still goes through it.
void TstMsgHelpers::utf8_without_converter_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ASCII") << QByteArray("plain words, long enough for the 8-byte steps\n");
    // The last sequence, F4 8F BF BF, is U+10FFFF, the highest code point there is, and must still
    // count as valid.
    QTest::newRow("two to four bytes") << QByteArray("ol\xC3\xA1 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF");
    // These are U+FFFE and U+FFFF: not characters, but correctly encoded, so they must not be
    // dropped as invalid.
    QTest::newRow("noncharacters") << QByteArray("\xEF\xBF\xBE\xEF\xBF\xBF");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFhello");
    // The length is given because a QByteArray made from the literal alone would end at the NUL.
    QTest::newRow("NUL inside") << QByteArray("a\0b", 3);
    // C0 80 spells NUL in two bytes where one is enough, which UTF-8 forbids. The "b" stands in a
    // literal of its own, since it would otherwise be read as a digit of the escape.
    QTest::newRow("overlong") << QByteArray("a\xC0\x80"
                                            "b");
    // ED A0 80 would be U+D800, half of a UTF-16 pair, and the next row would be U+110000, one
    // past the end. Both have the outer shape of UTF-8, so checking only lead and following bytes
    // would let them pass.
    QTest::newRow("surrogate") << QByteArray("a\xED\xA0\x80"
                                             "b");
    QTest::newRow("above U+10FFFF") << QByteArray("a\xF4\x90\x80\x80"
                                                  "b");
    // E2 82 begins a three-byte character whose last byte is missing. The loop below ends on it
    // and leaves "abc".
    QTest::newRow("cut at the end") << QByteArray("abc\xE2\x82");
    QTest::newRow("stray byte") << QByteArray("x\xFFy");
}

void TstMsgHelpers::utf8_without_converter() {
    QFETCH(QByteArray, bytes);
    // The converter's reading: invalid bytes dropped, as decodificar_charset does.
    iconv_t cd = iconv_open("UTF-8", "UTF-8");
    QVERIFY(cd != iconv_t(-1));
    // UTF-8 written as UTF-8 does not grow, so this buffer cannot run full and a full buffer need
    // not be handled in the loop.
    QByteArray saida(bytes.size() * 4 + 16, '\0');
    char *in = bytes.data();
    size_t in_left = size_t(bytes.size());
    char *out = saida.data();
    size_t out_left = size_t(saida.size());
    while (in_left > 0) {
        if (iconv(cd, &in, &in_left, &out, &out_left) != size_t(-1))
            break;
        // On an invalid sequence iconv stops with the input at its first byte, and the loop skips
        // that one byte and tries again: "a", C0, 80, "b" gives "ab". Another error here is a
        // character cut off at the end, and those last bytes are dropped.
        if (errno != EILSEQ)
            break;
        ++in;
        --in_left;
    }
    iconv_close(cd);
    // The buffer was filled with zeros to its full size, so it is cut to the bytes really written.
    // Otherwise the comparison would see trailing NULs.
    saida.resize(out - saida.data());
    bool ok = false;
    QCOMPARE(gmime::decodificar_charset(bytes, "utf-8", &ok), QString::fromUtf8(saida));
    // True is expected for the rows with dropped bytes as well, so ok does not tell a caller that
    // input was lost.
    QVERIFY(ok);
    QCOMPARE(gmime::decodificar_charset(bytes, "UTF8", &ok), QString::fromUtf8(saida));
}

QTEST_GUILESS_MAIN(TstMsgHelpers)
#include "tst_msg_helpers.moc"
