// The action journal: the line layout of an entry, reading day files of both
// name formats back newest first, skipping what cannot be read, and the
// organiser's transfer entries; a file name that is not UTF-8 comes back with its bytes.
#include "mailstore/journal.h"
#include "mailstore/transfer_journal.h"
#include "mailstore/vault.h"
#include "platform/nomes_nativos.h"
#include "support/test_env.h"

#include <QRandomGenerator>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Runs the action journal against real day files in a temporary vault. Entries are written through
// the recording functions, or day files are laid down by hand, and then read back by date range;
// most checks compare the entry types in the order returned and the warnings passed to a callback.
// Tests that touch the disk create a CofreTemporario first, because its constructor points
// TIVORE_VAULT_DIR, which is shared by the whole process, at a fresh folder. A last group needs no
// disk: it holds the reader that takes fields straight from a line's bytes against the full
// parser.
struct CofreTemporario {
    QTemporaryDir raiz;
    // Initialised before the constructor body runs, so it holds the value from before the variable
    // is overwritten.
    QByteArray antigo = qgetenv("TIVORE_VAULT_DIR");
    CofreTemporario() { qputenv("TIVORE_VAULT_DIR", pasta().toUtf8()); }
    ~CofreTemporario() { qputenv("TIVORE_VAULT_DIR", antigo); }
    QString pasta() const { return raiz.filePath(QStringLiteral("vault")); }
    QString registro() const { return pasta() + QStringLiteral("/_registro"); }
    // Worked out anew at each call from the current date, in the dd-MM-yyyy form that the
    // recording functions give to their day files.
    QString hoje() const {
        return registro() + u'/' + QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")) +
               QStringLiteral(".jsonl");
    }
};

// Joins the texts without escaping, so quando and tipo must hold no quotes or backslashes. No line
// end is added: callers choose it, or leave it out to test a last line without one.
QByteArray linha(const char *quando, const char *tipo) {
    return QByteArray("{\"quando\": \"") + quando + "\", \"tipo\": \"" + tipo +
           "\", \"resumo\": \"r\", \"detalhes\": {}}";
}

// Reduces entries to their types in list order, so that one comparison shows both which lines were
// read and how they were sorted.
QStringList tipos(const QList<EntradaRegistroAcoes> &l) {
    QStringList r;
    for (const EntradaRegistroAcoes &e : l)
        r << e.tipo();
    return r;
}

// Reads without a warning callback, for tests that look only at the entries.
QList<EntradaRegistroAcoes> ler_hoje() {
    return carregar_registro_acoes(QDate::currentDate(), QDate::currentDate());
}

} // namespace

// Slots with a _data partner run once per row. Each test that touches the disk builds its own
// vault, so none depends on what another one wrote.
class TstJournal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entry_line_layout();
    void empty_details_become_object();
    void entries_kept_in_write_order();
    void entry_at_midnight_goes_to_its_own_day();
    void day_files_of_both_name_formats();
    void bad_lines_and_files_skipped();
    void entry_after_a_line_cut_short_is_kept();
    void order_newest_first_and_stable();
    void hostile_lines_skipped_data();
    void hostile_lines_skipped();
    void hostile_day_files_skipped_data();
    void hostile_day_files_skipped();
    void whole_budget_used_skips_later_days();
    void nesting_depth_data();
    void nesting_depth();
    void transfer_entry_data();
    void transfer_entry();
    void transfer_nothing_to_record();
    void walk_parses_only_what_it_asks_for();
    void entries_of_one_kind_are_those_of_the_whole_load();
    void fields_read_from_bytes_data();
    void fields_read_from_bytes();
    void fields_read_from_bytes_never_differ_from_the_parser();
    void file_names_keep_their_bytes_data();
    void file_names_keep_their_bytes();
};

// Pins the exact bytes of a written line, including key order and the blanks after colons and
// commas, then reads the same line back through DetalhesBackup.
void TstJournal::entry_line_layout() {
    CofreTemporario c;
    const QDateTime antes = QDateTime::currentDateTime();
    DetalhesBackup d;
    d.origem = QStringLiteral("/home/ana/.thunderbird/x.default");
    d.destino = QString::fromUtf8("/backups/Cópia \"1\"\\");
    d.tamanho_origem = 1234;
    d.tamanho_copia = 1200;
    registrar_acao_recuperacao(QStringLiteral("backup"),
                               QStringLiteral("Active profile backup completed in ") + d.destino, d.para_json());

    QByteArray dia = testsupport::read_file(c.hoje());
    QVERIFY(dia.endsWith("\n"));
    // One line end for one entry: the format relies on an entry never spreading over two lines.
    QCOMPARE(dia.count('\n'), 1);
    const QByteArray texto = dia.chopped(1);
    // The text before the time, {"quando": ", is 12 bytes long, and yyyy-MM-dd HH:mm:ss takes 19.
    const QString quando = QString::fromUtf8(texto.mid(12, 19));
    // The entry keeps whole seconds while antes has milliseconds: taken at 10:00:00.900, antes
    // would be later than an entry stamped 10:00:00. The one second of slack covers that.
    QVERIFY(QDateTime::fromString(quando, QStringLiteral("yyyy-MM-dd HH:mm:ss")) >= antes.addSecs(-1));
    const QByteArray esperado = "{\"quando\": \"" + quando.toUtf8() +
                                "\", \"tipo\": \"backup\", \"resumo\": \"Active profile backup completed in "
                                "/backups/C\xC3\xB3pia \\\"1\\\"\\\\\", \"detalhes\": {\"origem\": "
                                "\"/home/ana/.thunderbird/x.default\", \"destino\": \"/backups/C\xC3\xB3pia "
                                "\\\"1\\\"\\\\\", \"tamanho_origem\": 1234, \"tamanho_copia\": 1200}}";
    QCOMPARE(texto, esperado);

    const QList<EntradaRegistroAcoes> lidas = ler_hoje();
    QCOMPARE(lidas.size(), 1);
    QCOMPARE(lidas[0].quando(), quando);
    QCOMPARE(DetalhesBackup::de_json(lidas[0].detalhes()).destino, d.destino);
    QCOMPARE(DetalhesBackup::de_json(lidas[0].detalhes()).tamanho_origem, 1234);
}

// Missing details and an empty object both end up as {}, so a reader finds an object in either
// case, while a list that has content is written as a list.
void TstJournal::empty_details_become_object() {
    CofreTemporario c;
    registrar_acao_recuperacao(QStringLiteral("x"), QStringLiteral("none"));
    registrar_acao_recuperacao(QStringLiteral("x"), QStringLiteral("empty"), JsonOrdenado::object());
    JsonOrdenado lista = JsonOrdenado::array();
    // A raw line break inside a text would cut the entry in two; the check on linhas[2] expects it
    // as the two characters \n.
    lista.push_back("line\nbreak");
    registrar_acao_recuperacao(QStringLiteral("x"), QStringLiteral("list"), lista);
    const QList<QByteArray> linhas = testsupport::read_file(c.hoje()).split('\n');
    QCOMPARE(linhas.size(), 4); // three lines and what follows the last line end
    QVERIFY(linhas[0].endsWith("\"detalhes\": {}}"));
    QVERIFY(linhas[1].endsWith("\"detalhes\": {}}"));
    QVERIFY(linhas[2].endsWith("\"detalhes\": [\"line\\nbreak\"]}"));
}

void TstJournal::entries_kept_in_write_order() {
    CofreTemporario c;
    for (const char *t : {"a", "b", "c"})
        registrar_acao_recuperacao(QString::fromLatin1(t), QStringLiteral("r"));
    // Same second for all three: the file order stands.
    const QList<EntradaRegistroAcoes> l = ler_hoje();
    QCOMPARE(l.size(), 3);
    // The clock may tick over between the three writes. Entries come back sorted by quando, so
    // when the first and last are equal the middle one is too, and only then must the order be
    // that of the file.
    if (l[0].quando() == l[2].quando())
        QCOMPARE(tipos(l), (QStringList{"a", "b", "c"}));
    else
        QCOMPARE(QSet<QString>(tipos(l).begin(), tipos(l).end()), (QSet<QString>{"a", "b", "c"}));
}

// Two entries one second apart, on either side of midnight. The file name and the quando text must
// both come from the time passed in, not from the clock at the moment of writing.
void TstJournal::entry_at_midnight_goes_to_its_own_day() {
    CofreTemporario c;
    registrar_acao_recuperacao_em(QDateTime(QDate(2025, 3, 5), QTime(23, 59, 59)), QStringLiteral("late"),
                                  QStringLiteral("r"));
    registrar_acao_recuperacao_em(QDateTime(QDate(2025, 3, 6), QTime(0, 0, 0)), QStringLiteral("early"),
                                  QStringLiteral("r"));
    QVERIFY(
        testsupport::read_file(c.registro() + "/05-03-2025.jsonl").startsWith("{\"quando\": \"2025-03-05 23:59:59\""));
    QVERIFY(
        testsupport::read_file(c.registro() + "/06-03-2025.jsonl").startsWith("{\"quando\": \"2025-03-06 00:00:00\""));
    QCOMPARE(tipos(carregar_registro_acoes(QDate(2025, 3, 5), QDate(2025, 3, 5))), QStringList{"late"});
    // Across files the later day comes first, although the day files themselves are named and
    // stored separately.
    QCOMPARE(tipos(carregar_registro_acoes(QDate(2025, 3, 5), QDate(2025, 3, 6))), (QStringList{"early", "late"}));
}

// The date in the file name decides whether a day file is read. Day first, year first and
// one-digit forms are accepted; each file holds one line with a type of its own, so the result
// tells which files were opened.
void TstJournal::day_files_of_both_name_formats() {
    CofreTemporario c;
    const QString r = c.registro();
    QVERIFY(testsupport::write_file(r + "/05-03-2025.jsonl", linha("2025-03-05 10:00:00", "dmy")));
    // The only file here whose line has an end, and that a CR LF; the others stop right after the
    // closing brace and must be read too.
    QVERIFY(testsupport::write_file(r + "/2025-03-06.jsonl", linha("2025-03-06 10:00:00", "ymd") + "\r\n"));
    QVERIFY(testsupport::write_file(r + "/7-3-2025.jsonl", linha("2025-03-07 10:00:00", "short")));
    // Missing even from the 2000 to 2100 range below, so the extension must be in lower case.
    QVERIFY(testsupport::write_file(r + "/08-03-2025.JSONL", linha("2025-03-08 10:00:00", "capitals")));
    // Has the form of a date but names no real day, so the file is left out instead of being moved
    // to early March.
    QVERIFY(testsupport::write_file(r + "/31-02-2025.jsonl", linha("2025-02-31 10:00:00", "no such day")));
    QVERIFY(testsupport::write_file(r + "/notes.jsonl", linha("2025-03-05 11:00:00", "not dated")));
    QVERIFY(testsupport::write_file(r + "/04-03-2025.jsonl", linha("2025-03-04 23:59:59", "before")));

    QCOMPARE(tipos(carregar_registro_acoes(QDate(2025, 3, 5), QDate(2025, 3, 7))),
             (QStringList{"short", "ymd", "dmy"}));
    // Only the name's date counts, both bounds included.
    QCOMPARE(tipos(carregar_registro_acoes(QDate(2025, 3, 4), QDate(2025, 3, 4))), QStringList{"before"});
    // With a range this wide nothing is left out for its date: the three files missing from the
    // result are missing because of their names.
    QCOMPARE(tipos(carregar_registro_acoes(QDate(2000, 1, 1), QDate(2100, 1, 1))),
             (QStringList{"short", "ymd", "dmy", "before"}));
}

void TstJournal::bad_lines_and_files_skipped() {
    CofreTemporario c;
    const QString r = c.registro();
    QByteArray conteudo;
    // Blank lines and lines of spaces only are passed over, as a hand-edited file may have them.
    conteudo += "\n   \n";
    conteudo += linha("2025-03-05 09:00:00", "first") + "\n";
    conteudo += "{\"quando\": \"2025-03-05 09:30:00\", \"tipo\": \n"; // cut short
    conteudo += "not json at all\n";
    conteudo += "[1, 2, 3]\n";
    // The byte FF cannot occur in UTF-8. The whole line is dropped, not repaired with a
    // replacement character.
    conteudo += "{\"quando\": \"2025-03-05 09:40:00\", \"tipo\": \"bad\xFF\"}\n"; // not UTF-8
    // Blanks around an entry and a CR before the line end do not make it unreadable.
    conteudo += "  " + linha("2025-03-05 10:00:00", "second") + "  \r\n";
    // The file opens with a UTF-8 byte order mark, which must not stop the lines after it from
    // being read.
    QVERIFY(testsupport::write_file(r + "/05-03-2025.jsonl", "\xEF\xBB\xBF" + conteudo));
    // A day file that cannot be opened does not stop the reading.
    QVERIFY(QFile::link(r + "/nowhere", r + "/06-03-2025.jsonl"));
    // Qt lists a link whose target does not exist only with QDir::System. This makes sure that the
    // broken link is really in the folder, or the test would pass without trying it.
    QVERIFY(QDir(r).entryList(QDir::Files | QDir::System).contains("06-03-2025.jsonl"));
    QVERIFY(testsupport::write_file(r + "/07-03-2025.jsonl", linha("2025-03-07 10:00:00", "after")));

    QCOMPARE(tipos(carregar_registro_acoes(QDate(2025, 3, 1), QDate(2025, 3, 31))),
             (QStringList{"after", "second", "first"}));
}

// The file ends in half a line with no line end, as after an interrupted write. If the next entry
// were simply appended, it would join that half and both would be lost as one unreadable line, so
// the writer has to start a new line first.
void TstJournal::entry_after_a_line_cut_short_is_kept() {
    CofreTemporario c;
    QVERIFY(QDir().mkpath(c.registro()));
    QVERIFY(
        testsupport::write_file(c.hoje(), linha("2025-03-05 09:00:00", "whole") + "\n{\"quando\": \"2025-03-05 09:3"));
    registrar_acao_recuperacao(QStringLiteral("after"), QStringLiteral("r"));
    // The new entry carries the present time and so sorts ahead of the one from 2025. The old
    // quando does not match the day in the file name, and that does not keep the line out.
    QCOMPARE(tipos(ler_hoje()), (QStringList{"after", "whole"}));
    QVERIFY(testsupport::read_file(c.hoje()).endsWith("}\n"));
}

// The sort is by quando, newest first, and stable: same-1 stays ahead of same-2. An entry whose
// quando is missing or is not a text is kept, but goes after all dated ones, in file order.
void TstJournal::order_newest_first_and_stable() {
    CofreTemporario c;
    const QString r = c.registro();
    QVERIFY(testsupport::write_file(r + "/05-03-2025.jsonl", linha("2025-03-05 10:00:00", "same-1") + "\n" +
                                                                 "{\"tipo\": \"no quando\"}\n" +
                                                                 "{\"quando\": 5, \"tipo\": \"number quando\"}\n" +
                                                                 linha("2025-03-05 10:00:00", "same-2") + "\n" +
                                                                 linha("2025-03-05 11:00:00", "later")));
    QCOMPARE(tipos(carregar_registro_acoes(QDate(2025, 3, 5), QDate(2025, 3, 5))),
             (QStringList{"later", "same-1", "same-2", "no quando", "number quando"}));
}

// A line that cannot be an entry, between two good lines of the same day file: it is skipped
// with one warning, and both good lines are read.
void TstJournal::hostile_lines_skipped_data() {
    QTest::addColumn<QByteArray>("hostil");
    // A parser that calls itself for each level would need 60,000 nested calls here and could run
    // out of stack, so such a line has to be refused before it is parsed.
    QTest::newRow("array nested 60,000 deep") << QByteArray(60000, '[') + QByteArray(60000, ']');
    // The same depth, hidden inside an object that starts like a proper entry.
    QTest::newRow("object nested 60,000 deep") << QByteArray("{\"quando\": \"2025-03-05 09:30:00\", \"detalhes\": ") +
                                                      QByteArray(60000, '[') + QByteArray(60000, ']') + "}";
    // No closing bracket at all: the depth has to be judged while reading forward, without waiting
    // for a matching end.
    QTest::newRow("deep and never closed") << QByteArray(200000, '{');
    // The filler alone is 10 bytes past the limit, so the line is too long whatever surrounds it.
    QTest::newRow("longer than the line limit") << "{\"quando\": \"2025-03-05 09:30:00\", \"resumo\": \"" +
                                                       QByteArray(TAMANHO_MAXIMO_LINHA_REGISTRO + 10, 'x') + "\"}";
    QTest::newRow("cut short") << QByteArray("{\"quando\": \"2025-03-05 09:3");
    QTest::newRow("not an object") << QByteArray("[1, 2, 3]");
}

void TstJournal::hostile_lines_skipped() {
    QFETCH(QByteArray, hostil);
    CofreTemporario c;
    const QString r = c.registro();
    // Whatever the line ends, the warning names the line as an editor counts it.
    for (const QByteArray &fim : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r")}) {
        // Each round replaces the file, so two entries are expected every time, not a growing
        // number.
        QVERIFY(testsupport::write_file(r + "/05-03-2025.jsonl", linha("2025-03-05 09:00:00", "before") + fim + hostil +
                                                                     fim + linha("2025-03-05 10:00:00", "after") +
                                                                     fim));
        QStringList avisos;
        const QList<EntradaRegistroAcoes> l =
            carregar_registro_acoes(QDate(2025, 3, 5), QDate(2025, 3, 5), [&](const QString &t) { avisos << t; });
        QCOMPARE(tipos(l), (QStringList{"after", "before"}));
        QCOMPARE(avisos.size(), 1);
        QVERIFY2(avisos[0].contains("Line 2 of the journal file 05-03-2025.jsonl"), qPrintable(avisos[0]));
    }
}

// A day file that is no regular file, or is too big to read whole, between two good day files.
void TstJournal::hostile_day_files_skipped_data() {
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("entrada_lida"); // its good line read before the limit, or empty
    QTest::addColumn<QString>("aviso");        // what the one warning says; empty: no warning
    const QString nao_regular = QStringLiteral("was skipped: it is not a regular file");
    QTest::newRow("a pipe named like a day file") << "fifo"
                                                  << "" << nao_regular;
    QTest::newRow("a link to /dev/zero") << "zero"
                                         << "" << nao_regular;
    QTest::newRow("a link to a pipe") << "link to fifo"
                                      << "" << nao_regular;
    // Unlike the pipes and the device, a folder is passed over in silence.
    QTest::newRow("a folder named like a day file") << "folder"
                                                    << ""
                                                    << "";
    QTest::newRow("past the size limit") << "huge"
                                         << "head"
                                         << "was read only to its first 64 MB";
}

// The odd file sits on 5 March between two good days, so the result shows both that it was
// skipped, or read in part, and that the reading went on to the day after it.
void TstJournal::hostile_day_files_skipped() {
    QFETCH(QString, tipo);
    QFETCH(QString, entrada_lida);
    QFETCH(QString, aviso);
    CofreTemporario c;
    const QString r = c.registro();
    QVERIFY(testsupport::write_file(r + "/04-03-2025.jsonl", linha("2025-03-04 10:00:00", "day before")));
    QVERIFY(testsupport::write_file(r + "/06-03-2025.jsonl", linha("2025-03-06 10:00:00", "day after")));
    const QString dia = r + "/05-03-2025.jsonl";
    if (tipo == "fifo") {
        // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
        // does here: a reader that did not look at the file type first would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(dia).constData(), 0600), 0);
    } else if (tipo == "zero") {
        // This device gives zero bytes without end and reports no useful size, so only the check
        // for a regular file can stop the reading.
        QVERIFY(QFile::link("/dev/zero", dia));
    } else if (tipo == "link to fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(c.raiz.filePath("pipe")).constData(), 0600), 0);
        // The link itself looks harmless in a listing; the type that counts is that of its target.
        QVERIFY(QFile::link(c.raiz.filePath("pipe"), dia));
    } else if (tipo == "folder") {
        QVERIFY(QDir().mkpath(dia));
    } else {
        // A sparse file: a good line, then zero bytes far past the limit.
        QVERIFY(testsupport::write_file(dia, linha("2025-03-05 10:00:00", "head") + "\n"));
        QFile f(dia);
        // Growing the file this way writes no data, and the added part reads as zero bytes. The
        // extra 4096 bytes put it over the limit, so that the cut and its warning take place.
        QVERIFY(f.resize(TAMANHO_MAXIMO_DIA_REGISTRO + 4096));
    }
    QStringList avisos;
    QElapsedTimer relogio;
    relogio.start();
    const QList<EntradaRegistroAcoes> l =
        carregar_registro_acoes(QDate(2025, 3, 1), QDate(2025, 3, 31), [&](const QString &t) { avisos << t; });
    // Catches a reader that gets through but far too slowly. A reader that blocks for good would
    // not reach this line.
    QVERIFY(relogio.elapsed() < 30000);
    // Built in the order of the result, newest day first: 6 March, then the good line of 5 March
    // if one is expected, then 4 March.
    QStringList esperado{"day after"};
    if (!entrada_lida.isEmpty())
        esperado << entrada_lida;
    esperado << "day before";
    QCOMPARE(tipos(l), esperado);
    if (aviso.isEmpty()) {
        QVERIFY2(avisos.isEmpty(), qPrintable(avisos.join('\n')));
    } else {
        QCOMPARE(avisos.size(), 1);
        // The file name must stand directly before the message, so the warning is about this file
        // and not one of its neighbours.
        QVERIFY2(avisos[0].contains("05-03-2025.jsonl " + aviso), qPrintable(avisos[0]));
    }
}

// Day files that use up the reading budget exactly (each at the day limit): the next day
// file and those after it are skipped with one warning that names it, not each read to
// "its first 0 MB".
void TstJournal::whole_budget_used_skips_later_days() {
    CofreTemporario c;
    const QString r = c.registro();
    const int dias_cheios = int(TAMANHO_MAXIMO_LEITURA_REGISTRO / TAMANHO_MAXIMO_DIA_REGISTRO);
    // The division above drops any remainder. If the limits changed so that whole days no longer
    // filled the budget exactly, part of it would be left over and this test would no longer reach
    // its case, so it fails here instead. With the 64 MB and 256 MB that the warnings mention
    // there are 4 full days, 01 to 04 March.
    QCOMPARE(qint64(dias_cheios) * TAMANHO_MAXIMO_DIA_REGISTRO, TAMANHO_MAXIMO_LEITURA_REGISTRO);
    for (int d = 1; d <= dias_cheios; ++d) {
        // Pads the day to two digits, so 1 gives 01-03-2025.jsonl.
        const QString dia = r + QStringLiteral("/%1-03-2025.jsonl").arg(d, 2, 10, QLatin1Char('0'));
        // A sparse file: a good line, then zero bytes up to the day limit exactly.
        QVERIFY(testsupport::write_file(
            dia,
            linha(qPrintable(QStringLiteral("2025-03-%1 10:00:00").arg(d, 2, 10, QLatin1Char('0'))), "full") + "\n"));
        QFile f(dia);
        QVERIFY(f.resize(TAMANHO_MAXIMO_DIA_REGISTRO));
    }
    QVERIFY(testsupport::write_file(r + "/20-03-2025.jsonl", linha("2025-03-20 10:00:00", "later") + "\n"));
    QVERIFY(testsupport::write_file(r + "/21-03-2025.jsonl", linha("2025-03-21 10:00:00", "latest") + "\n"));
    QStringList avisos;
    const QList<EntradaRegistroAcoes> l =
        carregar_registro_acoes(QDate(2025, 3, 1), QDate(2025, 3, 31), [&](const QString &t) { avisos << t; });
    // The full days are kept and the two later ones are missing: the budget is spent from the
    // oldest day on, although the result lists the newest entries first.
    QCOMPARE(tipos(l), QStringList(dias_cheios, QStringLiteral("full")));
    // A file of exactly the day limit counts as read whole; only a larger one is reported as cut.
    QVERIFY2(avisos.filter(QStringLiteral("read only to its first")).isEmpty(), qPrintable(avisos.join('\n')));
    // Picked out by its text, so the count of one does not depend on any other warning about these
    // files.
    const QStringList pulados = avisos.filter(QStringLiteral("and those after it were skipped"));
    QCOMPARE(pulados.size(), 1);
    QVERIFY2(pulados[0].contains(QStringLiteral("more than 256 MB")) &&
                 pulados[0].contains(QStringLiteral("the journal file 20-03-2025.jsonl")),
             qPrintable(pulados[0]));
}

// The expected number is the deepest level reached, counting objects and lists alike.
void TstJournal::nesting_depth_data() {
    QTest::addColumn<QByteArray>("texto");
    QTest::addColumn<int>("profundidade");
    QTest::newRow("flat") << QByteArray("{\"a\": 1}") << 1;
    // Object, list, object, list: four levels open at once, although the innermost is empty.
    QTest::newRow("nested") << QByteArray("{\"a\": [1, {\"b\": []}]}") << 4;
    // Brackets inside a text do not count, so only the outer object is left.
    QTest::newRow("inside a text") << QByteArray("{\"a\": \"[[[{{{\"}") << 1;
    // The text holds an escaped quote, which does not end it; the brackets after it are still
    // text.
    QTest::newRow("escaped quote") << QByteArray("{\"a\": \"\\\"[[[\"}") << 1;
    // Here the backslash is itself escaped, so the quote after it does end the text and the two
    // lists that follow count: 1 + 2 = 3. Treating every quote after a backslash as escaped would
    // miss them.
    QTest::newRow("escaped backslash ends the text") << QByteArray("{\"a\": \"\\\\\", \"b\": [[]]}") << 3;
    // Closers with nothing open are ignored. Counted down to -5, the last bracket would only reach
    // -4 and its level would be lost.
    QTest::newRow("stray closers") << QByteArray("]]]}}[") << 1;
    // Counting ends one past the limit, which is enough to refuse the line without reading all
    // 100,000 bytes.
    QTest::newRow("stops past the limit") << QByteArray(100000, '[') << PROFUNDIDADE_MAXIMA_REGISTRO + 1;
}

void TstJournal::nesting_depth() {
    QFETCH(QByteArray, texto);
    QFETCH(int, profundidade);
    QCOMPARE(profundidade_json(texto, PROFUNDIDADE_MAXIMA_REGISTRO), profundidade);
}

void TstJournal::transfer_entry_data() {
    QTest::addColumn<QString>("modo");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("resumo");
    QTest::newRow("move") << "mover"
                          << "transferencia_mover"
                          << "Moved 20 email(s) to the Year/Month folders";
    QTest::newRow("copy") << "copiar"
                          << "transferencia_copiar"
                          << "Copied 20 email(s) to the Year/Month folders";
    // The comparison with mover is exact, capitals included. The details still record the text as
    // it was given, so this row has "Mover" beside a copy type.
    QTest::newRow("any other text is a copy") << "Mover"
                                              << "transferencia_copiar"
                                              << "Copied 20 email(s) to the Year/Month folders";
}

// The counts are entered out of order on purpose: the destinations must come out sorted by folder,
// then year, then month. The total is 2 + 12 + 3 + 0 + 1 + 2 = 20.
void TstJournal::transfer_entry() {
    QFETCH(QString, modo);
    QFETCH(QString, tipo);
    QFETCH(QString, resumo);
    CofreTemporario c;
    ContagemDestino contagem;
    contagem[{"Sent messages", "Work", 2023, "12 - December"}] = 2;
    contagem[{"Received messages", "Work", 2024, "03 - March"}] = 12;
    contagem[{"Received messages", "Work", 2023, "11 - November"}] = 3;
    // A destination with a count of zero is still listed, with qtd 0.
    contagem[{"Received messages", "Work", 2024, "01 - January"}] = 0;
    contagem[{"Received messages", "Home", 2024, "02 - February"}] = 1;
    // Without a year the destination is written as its first two parts only, with no empty pieces
    // at the end.
    contagem[{"Local Folders", "Unidentified", std::nullopt, ""}] = 2;
    // The origins are kept as passed in, with their order and the repeated one.
    const QStringList origens{"Received messages / Work", "Local Folders / Unidentified", "Received messages / Work"};
    registrar_transferencia_recuperacao(modo, contagem, origens);

    const QList<EntradaRegistroAcoes> l = ler_hoje();
    QCOMPARE(l.size(), 1);
    QCOMPARE(l[0].tipo(), tipo);
    QCOMPARE(l[0].resumo().value_or(QString()), resumo);
    const QByteArray texto = serializar_entrada(l[0].detalhes());
    QCOMPARE(texto, QByteArray("{\"modo\": \"") + modo.toUtf8() +
                        "\", \"total\": 20, \"origens\": [\"Received messages / Work\", \"Local Folders / "
                        "Unidentified\", \"Received messages / Work\"], \"destinos\": ["
                        "{\"destino\": \"Local Folders / Unidentified\", \"qtd\": 2}, "
                        "{\"destino\": \"Received messages / Home / 2024 / 02 - February\", \"qtd\": 1}, "
                        "{\"destino\": \"Received messages / Work / 2023 / 11 - November\", \"qtd\": 3}, "
                        "{\"destino\": \"Received messages / Work / 2024 / 01 - January\", \"qtd\": 0}, "
                        "{\"destino\": \"Received messages / Work / 2024 / 03 - March\", \"qtd\": 12}, "
                        "{\"destino\": \"Sent messages / Work / 2023 / 12 - December\", \"qtd\": 2}]}");
}

// Two cases that must leave no entry, followed by a plain one that must, so that a recorder that
// did nothing at all would fail.
void TstJournal::transfer_nothing_to_record() {
    CofreTemporario c;
    registrar_transferencia_recuperacao(QStringLiteral("mover"), {}, {QStringLiteral("x")});
    ContagemDestino misturada;
    misturada[{"Received messages", "Work", 2024, "03 - March"}] = 1;
    // The same folder pair now has one count with a year and one without, and nothing is recorded.
    // In transfer_entry the count without a year belongs to a pair of its own, and there the entry
    // is written.
    misturada[{"Received messages", "Work", std::nullopt, ""}] = 1;
    registrar_transferencia_recuperacao(QStringLiteral("mover"), misturada, {});
    // One check covers both calls above, since either of them would have created today's file.
    QVERIFY(!QFileInfo::exists(c.hoje()));

    ContagemDestino um;
    um[{"Received messages", "Work", 2024, "03 - March"}] = 1;
    // Empty origins do not prevent an entry, so they were not what stopped the call before.
    registrar_transferencia_recuperacao(QStringLiteral("mover"), um, {});
    const QList<EntradaRegistroAcoes> l = ler_hoje();
    QCOMPARE(l.size(), 1);
    QCOMPARE(l[0].resumo().value_or(QString()), QStringLiteral("Moved 1 email(s) to the Year/Month folders"));
    QCOMPARE(l[0].detalhes()["total"].get<int>(), 1);
    QCOMPARE(int(l[0].detalhes()["destinos"].size()), 1);
}

// A walk that tells lines apart by their bytes parses, and warns about, only the lines it asks
// for, and names each line as the warnings do, whatever ends the lines.
void TstJournal::walk_parses_only_what_it_asks_for() {
    CofreTemporario c;
    const QString r = c.registro();
    // Six lines, ended in turn by CR LF, CR, LF, LF, CR LF and LF, the fourth of them empty. The
    // byte order mark stands directly before the first entry, which must still parse.
    QVERIFY(testsupport::write_file(r + "/05-03-2025.jsonl", "\xEF\xBB\xBF" + linha("2025-03-05 09:00:00", "keep-1") +
                                                                 "\r\n" + "{\"tipo\": \"keep-cut\", \"quando\": \r" +
                                                                 "not json, skip\n" + "\n" +
                                                                 linha("2025-03-05 10:00:00", "skip") + "\r\n" +
                                                                 linha("2025-03-05 11:00:00", "keep-2") + "\n"));
    QVERIFY(testsupport::write_file(r + "/06-03-2025.jsonl",
                                    "[\"keep\", \"no object\"]\n" + linha("2025-03-06 08:00:00", "keep-3")));
    // Holds the wanted word, so it would show up in the results if the walk went beyond the end
    // date.
    QVERIFY(testsupport::write_file(r + "/07-03-2025.jsonl", linha("2025-03-07 08:00:00", "keep-out of range")));
    QStringList avisos, vistas;
    QStringList tipos_lidos;
    qint64 ordem_esperada = 0;
    percorrer_registro_acoes(
        QDate(2025, 3, 5), QDate(2025, 3, 6),
        [&](const LinhaRegistro &l) {
            // The position runs on from one file to the next, 0 to 7 here, and does not restart
            // with each day. In a lambda a failed QCOMPARE leaves only the lambda: the test is
            // marked as failed but the walk goes on.
            QCOMPARE(l.ordem(), ordem_esperada++);
            vistas << l.arquivo() + u':' + QString::number(l.numero());
            // A plain search in the raw bytes, which may also hit lines that turn out to be no
            // entry; those are sorted out by the parse below.
            if (!contem_bytes(l.bytes(), "keep"))
                return;
            // entrada() is the step that parses the line and, when it is no entry, gives the
            // warning and returns nothing. Lines that returned above never get that far.
            if (const std::optional<EntradaRegistroAcoes> e = l.entrada())
                tipos_lidos << e->tipo();
        },
        [&](const QString &t) { avisos << t; });
    // Oldest first, in file order: the walk does not sort, unlike carregar_registro_acoes.
    QCOMPARE(tipos_lidos, (QStringList{"keep-1", "keep-2", "keep-3"}));
    // Every line is handed over, the empty fourth one included, so the numbers stay those an
    // editor shows.
    QCOMPARE(vistas,
             (QStringList{"05-03-2025.jsonl:1", "05-03-2025.jsonl:2", "05-03-2025.jsonl:3", "05-03-2025.jsonl:4",
                          "05-03-2025.jsonl:5", "05-03-2025.jsonl:6", "06-03-2025.jsonl:1", "06-03-2025.jsonl:2"}));
    // The line not asked for ("not json, skip") is never warned about.
    QCOMPARE(avisos.size(), 2);
    QVERIFY2(avisos[0].contains("Line 2 of the journal file 05-03-2025.jsonl"), qPrintable(avisos[0]));
    QVERIFY2(avisos[1].contains("Line 1 of the journal file 06-03-2025.jsonl"), qPrintable(avisos[1]));
}

// A reader of one kind of entry gets what the whole load gives of that kind, in its order, over
// days of both name forms and lines that cannot be read.
void TstJournal::entries_of_one_kind_are_those_of_the_whole_load() {
    CofreTemporario c;
    const QString r = c.registro();
    // Besides true backup entries this holds lines that have the word elsewhere: in a summary with
    // escaped quotes, as the start of a longer type, and as a value inside detalhes. A search in
    // the bytes may stop at these, but they must not be returned.
    QVERIFY(testsupport::write_file(r + "/05-03-2025.jsonl",
                                    linha("2025-03-05 09:00:00", "backup") + "\n" + linha("2025-03-05 09:00:00", "x") +
                                        "\n{\"tipo\": \"backup\", \"quando\": \n" +
                                        "{\"tipo\": \"transferencia_mover\", \"resumo\": \"a \\\"backup\\\"\"}\n" +
                                        "{\"tipo\": \"backups\", \"detalhes\": {\"destino\": \"backup\"}}\n" +
                                        linha("2025-03-05 11:00:00", "backup") + "\r\n"));
    // One backup without a quando, and one whose quando equals that of an entry in the day before,
    // to compare how missing and equal times are ordered.
    QVERIFY(testsupport::write_file(r + "/2025-03-06.jsonl",
                                    "{\"tipo\": \"backup\"}\n" + linha("2025-03-05 11:00:00", "backup") + "\n"));
    QVERIFY(testsupport::write_file(r + "/07-03-2025.jsonl", linha("2025-03-07 08:00:00", "backup")));
    QList<EntradaRegistroAcoes> esperadas;
    for (const EntradaRegistroAcoes &e : carregar_registro_acoes(QDate(2025, 3, 5), QDate(2025, 3, 6)))
        if (e.tipo() == "backup")
            esperadas << e;
    QStringList avisos;
    const QList<EntradaRegistroAcoes> lidas = carregar_entradas_do_tipo(
        QDate(2025, 3, 5), QDate(2025, 3, 6), TIPO_BACKUP, [&](const QString &t) { avisos << t; });
    // Two from each file. The fixed number keeps the comparison from passing with two empty lists.
    QCOMPARE(lidas.size(), 4);
    QCOMPARE(lidas.size(), esperadas.size());
    for (qsizetype i = 0; i < lidas.size(); ++i)
        QCOMPARE(serializar_entrada(lidas[i].dados), serializar_entrada(esperadas[i].dados));
    QCOMPARE(avisos.size(), 1); // the backup line cut short, not the others
}

// The fields a line's bytes give, beside what the parser makes of the same line: given only when
// they are the parser's, else left to it.
void TstJournal::fields_read_from_bytes_data() {
    // Three outcomes are allowed: read from the bytes, left to a parser that accepts the line, and
    // refused by both. No row has fields read from a line that the parser refuses, as that would
    // turn damaged text into an entry.
    QTest::addColumn<QByteArray>("linha");
    QTest::addColumn<bool>("lidos");   // read from the bytes (else left to the parser)
    QTest::addColumn<bool>("entrada"); // the parser takes it as an entry
    const QByteArray liquidacao = "{\"quando\": \"2026-03-05 10:00:00\", \"tipo\": \"liquidacao\", \"resumo\": \"Step "
                                  "confirmed\", \"detalhes\": {\"execucao\": \"4242-0f1e2d3c-4b5a\", \"parte\": 3, "
                                  "\"estado\": \"confirmada\"}}";
    QTest::newRow("a settlement as written") << liquidacao << true << true;
    // The literal is split after \xAD because the d and a that follow are hex digits and would be
    // taken into the escape. The inode is the largest unsigned 64-bit number, 2^64 - 1, and has to
    // be stepped over without trouble, as does -0.
    QTest::newRow("a removal's pending line, texts in UTF-8 and escaped")
        << QByteArray("{\"quando\": \"2026-03-05 10:00:00\", \"tipo\": \"remocao_duplicatas\", \"resumo\": \"Deleted 2 "
                      "duplicate email(s)\", \"detalhes\": {\"total\": 2, \"arquivos\": [{\"file\": \"/p/Mail/Local "
                      "Folders/Caixa de Sa\xC3\xAD"
                      "da\", \"qtd\": 2, \"copia\": null, \"mensagens\": [{\"assunto\": \"Re: \\\"ol\xC3\xA1\\\" \\\\ "
                      "\\t\xF0\x9F\x98\x80\", \"de\": \"a@b\"}], \"novo\": {\"dispositivo\": 2049, \"inode\": "
                      "18446744073709551615, \"tamanho\": -0}}], \"execucao\": \"1-x\", \"parte\": 0, \"pendente\": "
                      "true}}")
        << true << true;
    // Names alone are not enough: execucao counts inside the detalhes object, not at the top or in
    // a list, and tipo counts at the top, not in an inner object.
    QTest::newRow("the fields sit elsewhere: not read there")
        << QByteArray("{\"execucao\": \"top\", \"detalhes\": [{\"execucao\": \"in a list\"}], \"x\": {\"tipo\": "
                      "\"inner\", \"detalhes\": {\"parte\": 1}}}")
        << true << true;
    QTest::newRow("detalhes of another type")
        << QByteArray("{\"tipo\": 5, \"detalhes\": \"pendente\"}") << true << true;
    QTest::newRow("fields of other types")
        << QByteArray("{\"tipo\": \"x\", \"detalhes\": {\"pendente\": \"true\", \"parte\": \"1\", \"execucao\": 7, "
                      "\"estado\": null, \"id\": false}}")
        << true << true;
    // The key begins like parte but goes on with an escaped quote, so it is another key. An escape
    // in a key that is not wanted does not send the line to the parser.
    QTest::newRow("a key with an escape is no field's key")
        << QByteArray("{\"tipo\": \"x\", \"detalhes\": {\"parte\\\"\": 1, \"pendente\": false}}") << true << true;
    QTest::newRow("blank between every token")
        << QByteArray("\t{ \"tipo\" :\"x\" ,\t\"detalhes\":{ \"parte\" : -12 , \"pendente\":true } , \"l\" : [ ] } ")
        << true << true;
    // \/ is a valid escape for a plain slash, so the value is 42/42- and so on while the bytes
    // still hold the backslash. Copying them would give a different text, so the line goes to the
    // parser.
    QTest::newRow("a field's text with an escape")
        << QByteArray(liquidacao).replace("4242-", "42\\/42-") << false << true;
    // Here the escape is in resumo, which is none of the fields compared, and the line is still
    // left to the parser.
    QTest::newRow("a \\u escape anywhere") << QByteArray(liquidacao).replace("Step ", "Step\\u00e9") << false << true;
    QTest::newRow("a number with a fraction")
        << QByteArray(liquidacao).replace("\"parte\": 3", "\"parte\": 3.0") << false << true;
    // This number would fit a signed 64-bit integer, but others of 19 digits would not.
    QTest::newRow("a part of 19 digits")
        << QByteArray(liquidacao).replace("\"parte\": 3", "\"parte\": 1234567890123456789") << false << true;
    // Which of the two values counts is for the parser to decide, so the bytes give none.
    QTest::newRow("a field's key twice") << QByteArray(liquidacao).replace("\"parte\": 3", "\"parte\": 3, \"parte\": 4")
                                         << false << true;
    QTest::newRow("detalhes twice") << QByteArray(liquidacao).replace("}}", "}, \"detalhes\": {}}") << false << true;
    QTest::newRow("a byte order mark before the line") << QByteArray("\xEF\xBB\xBF") + liquidacao << false << true;
    QTest::newRow("invalid UTF-8") << QByteArray(liquidacao).replace("Step ", "Step\xC3(") << false << false;
    // C0 80 spells the zero character in two bytes; UTF-8 allows only the shortest form.
    QTest::newRow("an overlong UTF-8 form")
        << QByteArray(liquidacao).replace("Step ", "Step\xC0\x80") << false << false;
    // ED A0 80 would be U+D800, half of a surrogate pair and no character by itself.
    QTest::newRow("a surrogate in UTF-8")
        << QByteArray(liquidacao).replace("Step ", "Step\xED\xA0\x80") << false << false;
    // F4 90 80 80 would be U+110000, the first value past the end of Unicode.
    QTest::newRow("past U+10FFFF") << QByteArray(liquidacao).replace("Step ", "Step\xF4\x90\x80\x80") << false << false;
    QTest::newRow("a control character in a text")
        << QByteArray(liquidacao).replace("Step ", "Step\x01") << false << false;
    QTest::newRow("a comma too many") << QByteArray(liquidacao).replace("}}", ",}}") << false << false;
    QTest::newRow("something after the entry") << liquidacao + " x" << false << false;
    QTest::newRow("a leading zero") << QByteArray(liquidacao).replace("\"parte\": 3", "\"parte\": 03") << false
                                    << false;
    // Takes off the last quote and both braces, so the line ends inside the text of estado.
    QTest::newRow("cut short") << liquidacao.left(liquidacao.size() - 3) << false << false;
    // JSON allows only space, tab, CR and LF between tokens, so a test for blanks in the wider C
    // sense would accept too much.
    QTest::newRow("a form feed between tokens")
        << QByteArray(liquidacao).replace(", \"parte\"", ",\f\"parte\"") << false << false;
    // The outer object adds a level, so this is one deeper than the limit; the next row has one
    // list fewer and sits exactly on it.
    QTest::newRow("nested past the limit") << "{\"a\": " + QByteArray(PROFUNDIDADE_MAXIMA_REGISTRO, '[') +
                                                  QByteArray(PROFUNDIDADE_MAXIMA_REGISTRO, ']') + "}"
                                           << false << false;
    QTest::newRow("nested to the limit") << "{\"a\": " + QByteArray(PROFUNDIDADE_MAXIMA_REGISTRO - 1, '[') +
                                                QByteArray(PROFUNDIDADE_MAXIMA_REGISTRO - 1, ']') + "}"
                                         << true << true;
    QTest::newRow("no object") << QByteArray("[1, 2]") << false << false;
}

void TstJournal::fields_read_from_bytes() {
    QFETCH(QByteArray, linha);
    QFETCH(bool, lidos);
    QFETCH(bool, entrada);
    const std::optional<CamposLinhaRegistro> c = ler_campos_linha_registro(linha);
    const std::optional<JsonOrdenado> v = ler_linha_registro(linha);
    QCOMPARE(bool(c), lidos);
    QCOMPARE(bool(v), entrada);
    if (!c)
        return;
    // v holds a value here: both comparisons above have passed, and no row expects fields without
    // an entry.
    const CamposLinhaRegistro d = campos_da_entrada(EntradaRegistroAcoes{*v});
    QCOMPARE(c->quando, d.quando);
    QCOMPARE(c->tipo, d.tipo);
    QCOMPARE(c->execucao, d.execucao);
    QCOMPARE(c->estado, d.estado);
    QCOMPARE(c->id, d.id);
    QCOMPARE(c->parte, d.parte);
    QCOMPARE(c->pendente, d.pendente);
}

// Lines as the program writes them, damaged at random: whenever the bytes give fields, the parser
// takes the line and gives the same.
void TstJournal::fields_read_from_bytes_never_differ_from_the_parser() {
    const QList<QByteArray> modelos{
        "{\"quando\": \"2026-03-05 10:00:00\", \"tipo\": \"liquidacao\", \"resumo\": \"Step withdrawn\", \"detalhes\": "
        "{\"execucao\": \"77-a1\", \"parte\": 12, \"estado\": \"retirada\"}}",
        "{\"quando\": \"2026-03-05 10:00:00\", \"tipo\": \"restauracao\", \"resumo\": \"Restored 3 email(s)\", "
        "\"detalhes\": {\"total\": 3, \"pastas\": [\"Recovered_\xC3\xA9\"], \"ref_execucao\": \"9-b\", \"execucao\": "
        "\"9-c\", \"parte\": 0, \"pendente\": true, \"novo\": {\"dispositivo\": 1, \"inode\": 2, \"tamanho\": 30}}}",
        "{\"quando\": \"2026-03-05 10:00:00\", \"tipo\": \"emagrecimento_arquivo\", \"detalhes\": {\"id\": \"u-1\", "
        "\"estado\": \"pendente\", \"antes\": {\"tamanho\": 10, \"mtime\": \"123\"}, \"assunto\": \"a\\\"b\\\\\"}}"};
    // Characters that matter to JSON: brackets, quotes, the backslash, blanks, digits and signs,
    // and the letters of true, false and null. The bytes after them are pieces of UTF-8 sequences
    // and a control character, so that damage often gives text that is nearly valid.
    const QByteArray alfabeto = "{}[]\":,\\ \t-0123456789eE.truefalsn\xC3\xA9\xED\xA0\xF0\x9F\x80\x01";
    // A fixed seed, so a failure comes back with the same line on the next run.
    QRandomGenerator aleatorio(20260305);
    int lidas = 0;
    for (int i = 0; i < 30000; ++i) {
        QByteArray l = modelos[int(aleatorio.bounded(modelos.size()))];
        // One to three changes per line. The check for an empty line is needed because truncate(0)
        // may leave nothing, and then there is no position to pick.
        for (int k = 0, n = 1 + int(aleatorio.bounded(3)); k < n && !l.isEmpty(); ++k) {
            const qsizetype pos = aleatorio.bounded(l.size());
            const char b = alfabeto[int(aleatorio.bounded(alfabeto.size()))];
            switch (aleatorio.bounded(4)) {
            case 0:
                l[pos] = b;
                break;
            case 1:
                l.insert(pos, b);
                break;
            case 2:
                l.remove(pos, 1);
                break;
            default:
                l.truncate(pos);
                break;
            }
        }
        const std::optional<CamposLinhaRegistro> c = ler_campos_linha_registro(l);
        // Declining a line is no error, however intact it is; only fields that were given are held
        // against the parser.
        if (!c)
            continue;
        ++lidas;
        const std::optional<JsonOrdenado> v = ler_linha_registro(l);
        QVERIFY2(v, l.constData());
        const CamposLinhaRegistro d = campos_da_entrada(EntradaRegistroAcoes{*v});
        QVERIFY2(c->quando == d.quando && c->tipo == d.tipo && c->execucao == d.execucao && c->estado == d.estado &&
                     c->id == d.id && c->parte == d.parte && c->pendente == d.pendente,
                 l.constData());
    }
    // Enough of the damaged lines were still read from their bytes to show something.
    QVERIFY2(lidas > 1000, qPrintable(QString::number(lidas)));
}

// Runs with a core application and needs no display. The methods defined below it are still run,
// since Qt Test finds the slots through the class declaration.
QTEST_GUILESS_MAIN(TstJournal)
#include "tst_journal.moc"

void TstJournal::file_names_keep_their_bytes_data() {
    QTest::addColumn<QByteArray>("nome");
    QTest::newRow("ASCII") << QByteArray("Inbox");
    QTest::newRow("UTF-8") << QByteArray("Entw\xc3\xbcrfe");
    // A lone FC is the Latin-1 letter and is not valid UTF-8, so decoding it as such would lose
    // the byte.
    QTest::newRow("Latin-1") << QByteArray("Entw\xfcrfe");
    QTest::newRow("not UTF-8 at all") << QByteArray("bad\xff\xfe");
    // A valid four-byte character followed by a continuation byte that belongs to nothing: the
    // first must survive as it is and the second must not be dropped.
    QTest::newRow("four-byte UTF-8 beside a stray byte") << QByteArray("a\xf0\x9f\x93\xa7\x80");
}

// The journal names mail files (a removal's file, a backup's folders): the name read back is the
// file's own, and the day file stays UTF-8 text that holds a valid name as it is.
void TstJournal::file_names_keep_their_bytes() {
    QFETCH(QByteArray, nome);
    CofreTemporario c;
    DetalhesBackup d;
    // Names travel through the journal as QString, so the conversion has to carry bytes that are
    // not UTF-8 in a form that bytes_de_nome can turn back. No file with such a name is created.
    d.origem = platform::nome_de_bytes("/home/ana/" + nome);
    d.destino = platform::nome_de_bytes("/backups/" + nome + "/x");
    registrar_acao_recuperacao(QStringLiteral("backup"), QStringLiteral("r"), d.para_json());
    const QList<EntradaRegistroAcoes> l = ler_hoje();
    QCOMPARE(l.size(), 1);
    const DetalhesBackup lido = DetalhesBackup::de_json(l[0].detalhes());
    QCOMPARE(platform::bytes_de_nome(lido.origem), "/home/ana/" + nome);
    QCOMPARE(platform::bytes_de_nome(lido.destino), "/backups/" + nome + "/x");
    const QByteArray dia = testsupport::read_file(c.hoje());
    // Holds for the invalid names too: their stray bytes must be written in some valid form, as a
    // line that is not UTF-8 would be skipped when read.
    QVERIFY(QUtf8StringView(dia).isValidUtf8());
    if (QUtf8StringView(nome).isValidUtf8())
        QVERIFY(dia.contains("/home/ana/" + nome));
}
