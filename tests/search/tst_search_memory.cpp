// One huge message costs the search about its own size in memory, whatever the filter,
// and the shortcuts that spare the copies answer as the whole text would.
#include "busca_sincrona.h"
#include "mailstore/corpo_e_anexos.h"
#include "mailstore/gmime_util.h"
#include "support/memoria_processo.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// Runs the mail search over messages of about 128 MiB and checks how far the process's peak memory
// climbs, then checks that the piece-wise and header-only routes give the same answers as the
// routes that work on the whole text. Most slots come in pairs: the one ending in _data fills a
// table, and its partner runs once per row and reads the columns by name with QFETCH.
// SearchFilters is declared a metatype here so that it can be such a column. The memory tests
// depend on order: write the file, restart the peak, read the starting size, search, read the
// peak. The equivalence tests mostly use the whole-text result as the reference instead of a
// hand-written answer.
Q_DECLARE_METATYPE(SearchFilters)

namespace {

constexpr qint64 MIB = 1024 * 1024;
constexpr qint64 TAMANHO_GRANDE = 128 * MIB;

// An mbox of one message: `cabeca`, then `corpo_linha` repeated up to about `tamanho` bytes,
// then `fim`; written in pieces so that the test itself never holds it.
void gravar_grande(const QString &caminho, const QByteArray &cabeca, const QByteArray &corpo_linha, qint64 tamanho,
                   const QByteArray &fim) {
    // QVERIFY returns from this helper only, not from the test that called it. Callers must
    // therefore check QTest::currentTestFailed() before using the file. The file closes when the
    // helper returns, so its size and contents are complete by then.
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write("From - Mon Jan  2 10:00:00 2012\n" + cabeca) > 0);
    QByteArray bloco;
    // The block holds whole lines, so it ends a little over 1 MiB: 15197 copies of the 69-byte
    // LINHA_TEXTO make 1048593 bytes. An empty line would never end this loop.
    while (bloco.size() < MIB)
        bloco += corpo_linha;
    // Whole blocks are written until the target is reached, so the file may pass `tamanho`
    // slightly. For 128 MiB of LINHA_TEXTO that takes 128 blocks, 2176 bytes over.
    for (qint64 escrito = 0; escrito < tamanho; escrito += bloco.size())
        QVERIFY(f.write(bloco) == bloco.size());
    // An empty `fim` writes 0 bytes and still passes, which the rows with an endless header rely
    // on.
    QVERIFY(f.write(fim) == fim.size());
}

const QByteArray CABECA_TEXTO = "From: Ana <ana@example.com>\nTo: bob@example.org\nSubject: huge\n"
                                "Date: Mon, 2 Jan 2012 10:00:00 -0300\nMIME-Version: 1.0\n"
                                "Content-Type: text/plain; charset=utf-8\n\n";
// No "zebraword" here: tests that look for it must read past all the repeated lines to learn the
// answer.
const QByteArray LINHA_TEXTO = "meeting invoice report project budget review client order alpha beta\n";
// A header that never ends: one field folded over and over, no blank line.
const QByteArray CABECA_SEM_FIM = "From: Ana <ana@example.com>\nSubject: huge header\nX-Long: start\n";
// The leading blank makes each copy a continuation of X-Long, so the header grows without gaining
// a new field.
const QByteArray LINHA_CABECALHO = " abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij\n";

// Every other criterion keeps its default, so only the body words can reject a message.
SearchFilters corpo(const QString &palavras) {
    SearchFilters f;
    f.body = palavras;
    return f;
}

SearchFilters assunto(const QString &texto) {
    SearchFilters f;
    f.subject = texto;
    return f;
}

// passa_corpo on the whole extracted body: what the piece-wise test must agree with.
bool passa_inteiro(const FiltrosPreparados &f, const RawMessage &m) {
    return f.passa_corpo(extract_email_body(m));
}

} // namespace

// Qt Test runs the private slots on one object, so `_dir` is shared by all tests and is removed
// with the object at the end.
class TstSearchMemory : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private Q_SLOTS:
    // `achados` is the number of messages the search must report. Each file holds one message, so
    // it is 1 or 0, and it proves that memory was not saved by giving a wrong answer.
    void pico_de_uma_mensagem_enorme_data() {
        QTest::addColumn<QByteArray>("cabeca");
        QTest::addColumn<QByteArray>("linha");
        QTest::addColumn<QByteArray>("fim");
        QTest::addColumn<SearchFilters>("filtros");
        QTest::addColumn<int>("achados");

        // "alpha" is in every line but "zebraword" only after the last one, so the match cannot be
        // settled early. The capital Z also checks that case is ignored.
        QTest::newRow("text body, body word found at its end")
            << CABECA_TEXTO << LINHA_TEXTO << QByteArray("zebraword\n\n") << corpo("Zebraword alpha") << 1;
        QTest::newRow("text body, body word absent")
            << CABECA_TEXTO << LINHA_TEXTO << QByteArray("\n") << corpo("zebraword") << 0;
        // Each line gains two-byte characters, so the text is no longer one byte per character and
        // the memory bound is tested on non-ASCII decoding too.
        QTest::newRow("utf-8 text body, body word absent")
            << CABECA_TEXTO << QByteArray("cora\xC3\xA7\xC3\xA3o ") + LINHA_TEXTO << QByteArray("\n")
            << corpo("zebraword") << 0;
        QTest::newRow("text body, no filter")
            << CABECA_TEXTO << LINHA_TEXTO << QByteArray("\n") << SearchFilters{} << 1;
        QTest::newRow("text body, subject filter")
            << CABECA_TEXTO << LINHA_TEXTO << QByteArray("\n") << assunto("HUGE") << 1;
        // The header opens the first part of a multipart message and `fim_misto` closes it, so the
        // repeated lines all fall inside that text part. A tiny PDF attachment follows, which
        // makes this a real multipart with more than one part.
        const QByteArray cabeca_mista = "From: Ana <ana@example.com>\nSubject: huge\nMIME-Version: 1.0\n"
                                        "Content-Type: multipart/mixed; boundary=\"b1\"\n\n--b1\n"
                                        "Content-Type: text/plain; charset=utf-8\n\n";
        const QByteArray fim_misto = "zebraword\n--b1\nContent-Type: application/pdf\n"
                                     "Content-Disposition: attachment; filename=\"a.pdf\"\n"
                                     "Content-Transfer-Encoding: base64\n\nAAAA\n--b1--\n\n";
        QTest::newRow("multipart text part, body filter")
            << cabeca_mista << LINHA_TEXTO << fim_misto << corpo("zebraword") << 1;
        QTest::newRow("multipart text part, no filter")
            << cabeca_mista << LINHA_TEXTO << fim_misto << SearchFilters{} << 1;
        const QByteArray cabeca_html = "From: Ana <ana@example.com>\nTo: bob@example.org\nSubject: huge\n"
                                       "MIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n\n<html><body>";
        // Every line hides "zebraword" inside a script, next to a comment, a tag and entities. A
        // search of the raw markup would find the word at once, while the visible text does not
        // have it.
        const QByteArray linha_html = "<p class=\"x\">meeting <b>invoice</b> &amp; report<!-- c --> "
                                      "<script>var a = '<i>zebraword</i>';</script>budget&nbsp;review</p>\n";
        // The entity &#119; is the letter w, so the last paragraph reads "zebraword" only once
        // entities are decoded. The "&" among the filter words likewise has to match the decoded
        // &amp;.
        QTest::newRow("html body, body word found at its end")
            << cabeca_html << linha_html << QByteArray("<p>zebra&#119;ord</p></body></html>\n\n")
            << corpo("Zebraword invoice & report") << 1;
        QTest::newRow("html body, body word only in scripts")
            << cabeca_html << linha_html << QByteArray("</body></html>\n\n") << corpo("zebraword") << 0;
        QTest::newRow("header without a blank line, no filter")
            << CABECA_SEM_FIM << LINHA_CABECALHO << QByteArray() << SearchFilters{} << 1;
        // The word fills the header, but with no blank line there is no body, so a body filter
        // must find nothing.
        QTest::newRow("header without a blank line, body filter")
            << CABECA_SEM_FIM << LINHA_CABECALHO << QByteArray() << corpo("abcdefghij") << 0;
    }

    // The search keeps the message's bytes as read and little more: the body is never
    // copied whole, nor held whole as text. Twice the size is the promise; the bound
    // here is tighter, so that one stray copy of the message shows.
    void pico_de_uma_mensagem_enorme() {
        QFETCH(QByteArray, cabeca);
        QFETCH(QByteArray, linha);
        QFETCH(QByteArray, fim);
        QFETCH(SearchFilters, filtros);
        QFETCH(int, achados);
        const QString caminho = _dir.filePath(QStringLiteral("huge"));
        gravar_grande(caminho, cabeca, linha, TAMANHO_GRANDE, fim);
        // Carries a failed write out of the helper; without it the search would be measured on a
        // missing or short file.
        if (QTest::currentTestFailed())
            return;
        const qint64 tamanho = QFileInfo(caminho).size();

        // The peak is restarted only after the file is written, so that memory used to build it is
        // not charged to the search.
        if (!testsupport::zerar_pico())
            QSKIP("this system cannot restart the peak-memory measure");
        // VmRSS is the resident memory now and VmHWM is its highest value since the restart, so
        // their difference is what the search added at its worst moment.
        const qint64 antes = testsupport::status_bytes("VmRSS:");
        const ResultadoBuscaTeste r = buscar_sincrono({caminho}, filtros);
        const qint64 pico = testsupport::status_bytes("VmHWM:");
        // Removed before the checks, because a failing check leaves the function at once and would
        // leave a file of over 128 MiB in the shared directory.
        QFile::remove(caminho);
        // A size of zero means the figure could not be had, and the growth computed from it would
        // mean nothing.
        QVERIFY(antes > 0 && pico > 0);

        QCOMPARE(r.achados.size(), achados);
        const qint64 crescimento = pico - antes;
        // For 128 MiB this allows about 192 + 48 = 240 MiB. One copy of the message fits with room
        // for the rest of the process, but two copies need 256 MiB and fail.
        const qint64 limite = tamanho * 3 / 2 + 48 * MIB;
        qInfo("peak grew by %lld MiB for a %lld MiB message", crescimento / MIB, tamanho / MIB);
        QVERIFY2(crescimento <= limite,
                 qPrintable(QStringLiteral("peak grew by %1 MiB for a %2 MiB message (at most %3)")
                                .arg(crescimento / MIB)
                                .arg(tamanho / MIB)
                                .arg(limite / MIB)));
    }

    // A message above the search's limit is not held: it is skipped with one line naming
    // it, the messages after it are still searched, and the end of the run says the search
    // is incomplete. Memory stays about the limit, not the message.
    void mensagem_acima_do_limite() {
        const QString caminho = _dir.filePath(QStringLiteral("Inbox"));
        // The large message also ends with the word searched for, so if it were read instead of
        // skipped, "huge" would appear among the results.
        gravar_grande(caminho, CABECA_TEXTO, LINHA_TEXTO, TAMANHO_GRANDE, "zebraword\n\n");
        if (QTest::currentTestFailed())
            return;
        {
            // The inner scope closes the file, which flushes the appended message before the
            // worker opens it.
            QFile f(caminho);
            QVERIFY(f.open(QIODevice::Append));
            f.write(testsupport::MessageBuilder(7).subject("small after").body("zebraword\n").build());
        }
        if (!testsupport::zerar_pico())
            QSKIP("this system cannot restart the peak-memory measure");
        const qint64 antes = testsupport::status_bytes("VmRSS:");
        // The worker is built by hand here because its limit has to be set before the thread
        // starts.
        EmailSearchWorker w({caminho}, corpo("zebraword"));
        w.limite_mensagem = 8 * MIB;
        QStringList logs, achados;
        // Direct connections run these lambdas in the thread that emits. No event loop runs here
        // while the test waits, so queued calls would not arrive in time. The lists need no lock
        // because they are read only after wait() has returned.
        connect(
            &w, &EmailSearchWorker::email_found_signal, &w,
            [&](const FoundEmail &e) { achados << e.email_data.subject; }, Qt::DirectConnection);
        connect(
            &w, &EmailSearchWorker::log_signal, &w, [&](const QString &t) { logs << t; }, Qt::DirectConnection);
        w.start();
        // Joins the worker, or fails after 30 seconds instead of hanging the test run.
        QVERIFY(w.wait(30000));
        const qint64 pico = testsupport::status_bytes("VmHWM:");
        QFile::remove(caminho);
        QCOMPARE(achados, QStringList{"small after"});
        QCOMPARE(w.nao_lidos, 1);
        const QString todos = logs.join('\n');
        // Counting over all the log lines joined together catches a repeated warning as well as a
        // missing one.
        QCOMPARE(todos.count(QStringLiteral("is larger than the search reads (8 MB); it was skipped")), 1);
        // The large message opens the file, hence byte 0. The path is compared in the platform's
        // own separators, as the log shows it.
        QVERIFY2(todos.contains(QStringLiteral("(at byte 0)")) && todos.contains(QDir::toNativeSeparators(caminho)),
                 qPrintable(todos));
        // The warning must be the last line logged, with the count of 1 matching nao_lidos.
        QVERIFY2(logs.last().startsWith(QStringLiteral("⚠️ The search is incomplete: 1 ")),
                 qPrintable(logs.last()));
        const qint64 crescimento = pico - antes;
        qInfo("peak grew by %lld MiB for a %lld MiB message past an 8 MiB limit", crescimento / MIB,
              TAMANHO_GRANDE / MIB);
        // The bound is the 8 MiB limit plus the same 48 MiB of slack used above. Holding the 128
        // MiB message even once would break it.
        QVERIFY2(crescimento <= 56 * MIB, qPrintable(QString::number(crescimento / MIB)));
    }

    // The text in pieces is the text whole, whatever the piece size and the charset:
    // characters and byte-order marks are never cut or lost at a piece's edge.
    void texto_em_pedacos_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("charset");

        QTest::newRow("ascii") << QByteArray("plain words and more words\n").repeated(20) << QByteArray("us-ascii");
        // The line is 24 bytes and mixes characters of two, four and three bytes. A plain cut
        // after 17 bytes would leave the first byte of the euro sign on one side and its other two
        // on the other.
        QTest::newRow("utf-8 accents and emoji")
            << QByteArray("Relat\xC3\xB3rio \xF0\x9F\x98\x80 \xE2\x82\xAC fim\n").repeated(20) << QByteArray("utf-8");
        // The literal is split because a hex escape takes in every hex digit after it: \xBF
        // directly followed by "ab" or "cd" would be read as one longer number.
        QTest::newRow("utf-8 byte-order marks inside") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                                     "ab\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF"
                                                                     "cd")
                                                              .repeated(20)
                                                       << QByteArray("UTF-8");
        // Holds a lone lead byte, two bytes that never occur in UTF-8 and a sequence short of its
        // last byte. At a piece's edge these must be told apart from a character that simply
        // continues in the next piece.
        QTest::newRow("invalid utf-8 dropped")
            << QByteArray("ok \xC3 bad \xFF\xFE more \xE2\x82 cut\n").repeated(20) << QByteArray("utf-8");
        QTest::newRow("latin-1") << QByteArray("ol\xE1 cora\xE7\xE3o\n").repeated(20) << QByteArray("iso-8859-1");
        // Escape sequences switch between two-byte Japanese and ASCII, so the same bytes mean
        // different things depending on what came before. The decoder's state must carry over from
        // piece to piece.
        QTest::newRow("stateful iso-2022-jp")
            << QByteArray("\x1B$B$3$s$K$A$O\x1B(B hello \x1B$B$3$s\x1B(B\n").repeated(20) << QByteArray("iso-2022-jp");
        // The length 8 is given because the text contains zero bytes, where a plain C string would
        // stop. The mark stands only at the start, so later pieces depend on the byte order
        // learned from the first.
        QTest::newRow("utf-16 with byte-order mark")
            << QByteArray("\xFF\xFE") + QByteArray("h\0i\0 \0\xE9\0", 8).repeated(40) << QByteArray("utf-16");
        QTest::newRow("empty") << QByteArray() << QByteArray("utf-8");
    }

    void texto_em_pedacos() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, charset);
        bool ok = false;
        // Decoding in one go gives the reference text, and it must succeed or the comparison would
        // prove nothing.
        const QString inteiro = gmime::decodificar_charset(bytes, charset, &ok);
        QVERIFY(ok);
        // Small and odd sizes move the cuts to different places within the repeated lines, while 1
        // MiB is larger than every row and covers the case of a single piece.
        for (const qsizetype tamanho : {16, 17, 19, 23, 64, 1 << 20}) {
            QString junto;
            int pedacos = 0;
            QVERIFY(gmime::decodificar_charset_em_pedacos(bytes, charset, tamanho, [&](const QString &t) {
                junto += t;
                ++pedacos;
                return true;
            }));
            QCOMPARE(junto, inteiro);
            // Stops a decoder from passing by handing over everything at once. For example, 540
            // ASCII bytes at size 64 exceed 256, so more than one piece is required.
            if (bytes.size() > 4 * tamanho)
                QVERIFY(pedacos > 1);
        }
        // An unknown charset must be reported as a failure, so that a caller can tell it from an
        // empty text.
        QVERIFY(!gmime::decodificar_charset_em_pedacos(bytes, "x-no-such-charset", 16,
                                                       [](const QString &) { return true; }));
    }

    // The body word test in pieces answers as the whole body would: words across a piece's
    // edge, words in other letter cases, bodies that hold tags (their visible text, in pieces too).
    void corpo_em_pedacos_data() {
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<QString>("palavras");

        // More than one piece of the search (4 MiB), with the word across the edge.
        QByteArray atravessa(4 * MIB - 4, 'x');
        // The filler is 4 bytes short of 4 MiB and a space comes first, so "zeb" ends the first 4
        // MiB and "raWORD" starts the next. Neither side holds the word alone.
        atravessa.append(" zebraWORD ");
        atravessa.append(QByteArray(1000, 'y'));
        QTest::newRow("word across the piece edge") << atravessa << QStringLiteral("zebraword");
        QTest::newRow("word across the edge, other word absent") << atravessa << QStringLiteral("zebraword quokka");
        // The two-byte capital at the front puts non-ASCII text in the first piece, and the
        // accented capitals come after the edge, so lower-casing must go beyond ASCII in both.
        QByteArray acentos = QByteArray("\xC3\x89") + QByteArray(4 * MIB, 'a') + " CORA\xC3\x87\xC3\x83O ";
        QTest::newRow("non-ascii upper case") << acentos << QStringLiteral("coração");
        // The first "<" appears only after the 4 MiB edge, when the first piece has already been
        // taken as plain text.
        QTest::newRow("tag after the word") << atravessa + "<b>quokka</b>" << QStringLiteral("zebraword quokka");
        QTest::newRow("script hides the word")
            << QByteArray("before <script>zebraword</script> after") << QStringLiteral("zebraword");
        // With &#87; read as W and the tags dropped, the end reads "zebraxWORD", a word that
        // appears nowhere in the raw bytes.
        const QByteArray html_longo = "<p>" + QByteArray(4 * MIB, 'x') + " zebra<b>x</b>&#87;ORD</p>";
        QTest::newRow("html over two pieces") << html_longo << QStringLiteral("zebraxword");
        // The script opens in the first piece and the word comes in the second, so being inside a
        // script has to be remembered across the edge.
        QTest::newRow("script never closed, over two pieces")
            << "<p>a</p><script>" + QByteArray(4 * MIB, 'x') + " zebraword" << QStringLiteral("zebraword");
        QTest::newRow("script closed in the second piece")
            << "<p>a</p><script>" + QByteArray(4 * MIB, 'x') + " zebraword</script>" << QStringLiteral("zebraword");
        // The words are given in another order and another case than in the body.
        QTest::newRow("small plain body") << QByteArray("hello there\n") << QStringLiteral("THERE hello");
        QTest::newRow("empty body") << QByteArray() << QStringLiteral("hello");
    }

    void corpo_em_pedacos() {
        QFETCH(QByteArray, corpo);
        QFETCH(QString, palavras);
        // Every row is sent as text/plain, even those with tags, so what is done about markup
        // depends on the content and not on the declared type.
        const RawMessage m(QByteArray("Subject: s\nContent-Type: text/plain; charset=utf-8\n\n") + corpo);
        const std::optional<ParteUnicaSimples> parte = parte_unica_simples(m);
        QVERIFY(parte);
        SearchFilters s;
        s.body = palavras;
        const FiltrosPreparados f(s);
        // The filter is given a producer, not a text: it passes in its own `pedaco` function, and
        // the decoder calls that with each piece. The result is optional because the piece-wise
        // test may decline to answer.
        const std::optional<bool> em_pedacos =
            f.passa_corpo_em_pedacos([&](const std::function<bool(const QString &)> &pedaco) {
                gmime::decodificar_charset_em_pedacos(parte->conteudo, parte->charset, FiltrosPreparados::PEDACO_CORPO,
                                                      pedaco);
            });
        // The table holds no expected answers; the verdict on the whole body is the reference.
        // Giving no answer is accepted only when the body contains "<", so plain text must always
        // be settled in pieces.
        if (em_pedacos)
            QCOMPARE(*em_pedacos, passa_inteiro(f, m));
        else
            QVERIFY(corpo.contains('<'));
    }

    // A multipart body handed out in pieces is the body extract_email_body gives, whatever
    // the piece size: the same part chosen (HTML first, attachments and unknown charsets
    // passed over), the same text.
    void corpo_de_partes_em_pedacos_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Every part passed in must end with a newline, since a boundary counts only at the start
        // of a line.
        auto mista = [](const QByteArray &partes) {
            return "Subject: s\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n" + partes +
                   "--b--\n";
        };
        // The two parts use different charsets, so choosing the wrong part or decoding with the
        // other's charset changes the text.
        const QByteArray texto = "--b\nContent-Type: text/plain; charset=utf-8\n\nplain words \xC3\xA9 here\n";
        const QByteArray html = "--b\nContent-Type: text/html; charset=iso-8859-1\n\n<p>ol\xE1 html</p>\n";
        QTest::newRow("plain, then html") << mista(texto + html);
        // The newline before a boundary belongs to the boundary, so this HTML part has no content
        // at all and the plain part must be used.
        QTest::newRow("empty html passed over") << mista("--b\nContent-Type: text/html\n\n\n" + texto);
        QTest::newRow("unknown charset passed over")
            << mista("--b\nContent-Type: text/html; charset=x-none\n\n<b>x</b>\n" + texto);
        QTest::newRow("attachment passed over")
            << mista("--b\nContent-Type: text/html\nContent-Disposition: attachment\n\n<b>x</b>\n" + texto);
        // The sizes count decoded text: these 41 characters need several pieces at 16, and the
        // base64 form must not show through.
        QTest::newRow("base64 plain") << mista("--b\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\n" +
                                               QByteArray("encoded body text, long enough for pieces").toBase64() +
                                               "\n");
        // The accented letter takes six characters encoded and two bytes decoded, so a cut made at
        // the wrong stage could split it.
        QTest::newRow("quoted-printable html")
            << mista("--b\nContent-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
                     "<p>caf=C3=A9 and more text</p>\n");
        // With nothing to extract, both routes must agree on that as well.
        QTest::newRow("no text part") << mista("--b\nContent-Type: image/png\n\nPNG\n");
        QTest::newRow("single part") << QByteArray("Subject: s\nContent-Type: text/html\n\n<i>one</i> part\n");
    }

    void corpo_de_partes_em_pedacos() {
        QFETCH(QByteArray, bytes);
        // Both routes get the same list of parts, so a difference can come only from the
        // extraction and not from parsing twice.
        const std::vector<MessagePart> partes = RawMessage(bytes).walk();
        const QString inteiro = extract_email_body(partes);
        for (const qsizetype tamanho : {16, 21, 1 << 20}) {
            QString junto;
            extract_email_body_em_pedacos(partes, tamanho, [&](const QString &t) {
                junto += t;
                return true;
            });
            QCOMPARE(junto, inteiro);
        }
    }

    // A header that never ends is told without the MIME parser only where the parser reads it
    // all as header: one part, no content.
    void cabecalho_sem_fim_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("so_cabecalho");

        QTest::newRow("fields only") << QByteArray("Subject: a\nX: b\n c\n") << true;
        // A malformed line does not end the header; only an empty line does, so all of this still
        // counts as header.
        QTest::newRow("a line that is no field") << QByteArray("Subject: a\nbad line\nmore\n") << true;
        QTest::newRow("multipart type, no blank line")
            << QByteArray("Subject: a\nContent-Type: multipart/mixed; boundary=x\n--x\nzz\n") << true;
        QTest::newRow("crlf lines") << QByteArray("Subject: a\r\nbad\r\n zz\r\n") << true;
        // A line of spaces or tabs is not an empty line, so "body?" remains part of the header.
        QTest::newRow("lines of blanks") << QByteArray("Subject: a\n   \nbody?\n\t\nx\n") << true;
        // From here on the rows expect false: either a real blank line is present or the start is
        // not a clean field, and the quick answer is not given.
        QTest::newRow("first line no field") << QByteArray("bad first\nSubject: a\nmore\n") << false;
        QTest::newRow("empty name") << QByteArray(":bad\nbody\n") << false;
        QTest::newRow("name with a blank") << QByteArray("Sub ject: a\nzz\n") << false;
        QTest::newRow("blank line") << QByteArray("Subject: a\n\nbody\n") << false;
        QTest::newRow("crlf blank line") << QByteArray("Subject: a\r\n\r\nbody\r\n") << false;
        // The explicit length of 21 keeps the bytes after the NUL: 11 for the subject line, 7 for
        // the next and 3 for the last.
        QTest::newRow("NUL byte") << QByteArray("Subject: a\nX\0y: z\nqq\n", 21) << false;
    }

    void cabecalho_sem_fim() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, so_cabecalho);
        const RawMessage m(bytes);
        QCOMPARE(m.so_cabecalho(), so_cabecalho);
        // Only a true answer is checked against the parser, because it claims there is one part
        // with no body and no attachment. A false answer claims nothing about the body; it only
        // leaves the message to the parser.
        if (so_cabecalho) {
            const std::vector<MessagePart> partes = m.walk();
            QCOMPARE(partes.size(), size_t(1));
            QVERIFY(!partes.front().is_container());
            QCOMPARE(extract_email_body(partes), QString());
            QVERIFY(!mensagem_tem_anexo_real(partes));
        }
    }

    // A message over bytes it does not own is a view of them; over bytes it owns, a copy.
    void mensagem_sobre_vista() {
        const QByteArray dono("From - Mon Jan  2 10:00:00 2012\nSubject: a\n\nbody\n");
        // fromRawData does not copy, so `dono` must outlive both this array and the message built
        // over it.
        const QByteArray vista = QByteArray::fromRawData(dono.constData(), dono.size());
        const RawMessage sobre_vista(vista);
        // The mbox "From " line is not part of the message bytes.
        QCOMPARE(sobre_vista.to_bytes(), QByteArray("Subject: a\n\nbody\n"));
        // Equal addresses prove that nothing was copied: the message starts 32 bytes into `dono`,
        // just past the separator line. Comparing contents alone would not show it.
        QCOMPARE(sobre_vista.to_bytes().constData(), dono.constData() + dono.indexOf("Subject"));
        const RawMessage copia(dono);
        QCOMPARE(copia.to_bytes(), sobre_vista.to_bytes());
        // The contents are the same but the storage is not, so the copy does not depend on the
        // buffer behind the view.
        QVERIFY(copia.to_bytes().constData() != sobre_vista.to_bytes().constData());
    }
};

// Runs the tests without a GUI application. The moc output has to be included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSearchMemory)
#include "tst_search_memory.moc"
