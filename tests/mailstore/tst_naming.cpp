// Display names of standard folders, safe file names and size texts.
#include "mailstore/naming.h"
#include "mailstore/nomes_ignorados.h"

#include <QtTest>

// Checks the naming helpers of the mail store through Qt Test tables: each _data function fills
// rows of input and expected text, and the function of the same name without _data then runs once
// per row, fetching the columns by name. The rows fix the results of three conversions: folder
// display names, safe file names and size texts. The last test compares the constant lists of
// names directly. No state passes from one test to another.
class TstNaming : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void display_names_data();
    void display_names();
    void null_name_stays_null();
    void safe_names_data();
    void safe_names();
    void sizes_data();
    void sizes();
    void constants();
};

void TstNaming::display_names_data() {
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("INBOX") << "INBOX"
                           << "Inbox";
    // The lookup ignores case and the blanks around the name, and what comes back is the properly
    // capitalised name: "  sent items \t" gives "Sent Items".
    QTest::newRow("blanks around") << "  sent items \t"
                                   << "Sent Items";
    QTest::newRow("local folders") << "Local Folders"
                                   << "Local Folders";
    // A name that finds no entry comes back untouched, outer blanks included, so trimming may
    // serve the lookup only and not the result.
    QTest::newRow("outside the table as passed") << " Archive "
                                                 << " Archive ";
    QTest::newRow("imap bracket name") << "[Gmail]"
                                       << "[Gmail]";
    QTest::newRow("empty") << ""
                           << "";
}

void TstNaming::display_names() {
    QFETCH(QString, nome);
    QFETCH(QString, esperado);
    QCOMPARE(traduzir_nome_padrao(nome), esperado);
}

void TstNaming::null_name_stays_null() {
    // A null QString compares equal to an empty one, so QCOMPARE could not tell the two apart;
    // isNull() can.
    QVERIFY(traduzir_nome_padrao(QString()).isNull());
}

void TstNaming::safe_names_data() {
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("null") << QString() << "no_name";
    QTest::newRow("empty") << ""
                           << "no_name";
    QTest::newRow("quoted display name") << "\"Maria Silva\"   <maria@example.com>"
                                         << "Maria Silva";
    QTest::newRow("address alone") << "<maria@example.com>"
                                   << "maria@example.com";
    QTest::newRow("empty quotes") << "\"\" <x@y.com>"
                                  << "x@y.com";
    QTest::newRow("forbidden characters") << "Re: a/b? c*d|e\"f\\g"
                                          << "Re_ a_b_ c_d_e_f_g";
    QTest::newRow("control characters") << QString::fromUtf8("line\none\ttab\u0085end\x7f") << "line_one_tab_end_";
    // U+202E makes the text after it display right to left, so the raw name would look like
    // "invoiceexe.pdf" although it ends in .exe.
    QTest::newRow("direction override in an attachment name")
        << QString::fromUtf8("invoice\u202Efdp.exe") << "invoice_fdp.exe";
    QTest::newRow("direction marks and isolates") << QString::fromUtf8("a\u200Fb\u2066c\u2069d\u061Ce") << "a_b_c_d_e";
    QTest::newRow("dots and spaces only") << " . .. . "
                                          << "no_name";
    QTest::newRow("leading dots go") << "...hidden."
                                     << "hidden";
    QTest::newRow("100 characters cut to 80") << QString(100, u'a') << QString(80, u'a');
    // The cut to 80 leaves 79 letters and the dot, so dots and blanks have to be stripped once
    // more after cutting; 79 letters remain.
    QTest::newRow("stripped again after the cut") << QString(79, u'a') + QStringLiteral(". tail") << QString(79, u'a');
    QTest::newRow("device name") << "CON"
                                 << "_CON";
    QTest::newRow("device name with extension") << "nul.txt"
                                                << "_nul.txt";
    QTest::newRow("device name COM1 any case") << "com1"
                                               << "_com1";
    QTest::newRow("device name LPT9 with blanks before the dot") << "LPT9 .log"
                                                                 << "_LPT9 .log";
    QTest::newRow("not a device") << "CONSOLE"
                                  << "CONSOLE";
    QTest::newRow("device name made by the cleaning") << " aux. "
                                                      << "_aux";
    // Cutting leaves CON and 77 blanks, stripping leaves CON: the device check has to come after
    // both, or the bare device name would get through.
    QTest::newRow("device name made by the cut")
        << QStringLiteral("CON") + QString(77, u' ') + QStringLiteral("tail") << "_CON";
    // Each emoji takes two UTF-16 units, so 81 of them are 162 QChars. The limit counts code
    // points: 80 emoji stay, where a cut at 80 QChars would keep 40.
    QTest::newRow("astral characters count once")
        << QString::fromUtf8("😀").repeated(81) << QString::fromUtf8("😀").repeated(80);
}

void TstNaming::safe_names() {
    QFETCH(QString, nome);
    QFETCH(QString, esperado);
    QCOMPARE(sanitizar_nome_para_pasta_ou_arquivo(nome), esperado);
}

void TstNaming::sizes_data() {
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("zero") << 0.0 << "0.00 MB";
    QTest::newRow("500 bytes") << 500.0 << "0.00 MB";
    QTest::newRow("one MB") << 1048576.0 << "1.00 MB";
    // 1073741823 / 1048576 is just under 1024 and rounds to 1024.00; the unit is chosen from the
    // byte count before rounding, so it stays MB.
    QTest::newRow("just under the threshold") << 1073741823.0 << "1024.00 MB";
    QTest::newRow("one GB") << 1073741824.0 << "1.00 GB";
    QTest::newRow("ten GB") << 10737418240.0 << "10.00 GB";
    QTest::newRow("three TB in GB") << 3298534883328.0 << "3072.00 GB";
}

void TstNaming::sizes() {
    QFETCH(double, bytes);
    QFETCH(QString, esperado);
    QCOMPARE(format_bytes(bytes), esperado);
}

void TstNaming::constants() {
    QCOMPARE(TRADUCAO_PASTAS_PADRAO.size(), 17);
    // Keys must be the lower-case form of their values, otherwise a lookup by lowered name would
    // miss the entry.
    for (auto it = TRADUCAO_PASTAS_PADRAO.cbegin(); it != TRADUCAO_PASTAS_PADRAO.cend(); ++it)
        QCOMPARE(it.key(), it.value().toLower());
    QCOMPARE(MESES_DECRESCENTE.size(), 12);
    QCOMPARE(MESES_DECRESCENTE.front(), QStringLiteral("12 - December"));
    QCOMPARE(MESES_DECRESCENTE.back(), QStringLiteral("01 - January"));
    QCOMPARE(SUFIXOS_IGNORADOS_ARVORE,
             (QStringList{".msf", ".dat", ".json", ".toc", ".html", ".sqlite", ".log", ".bak"}));
    // Each walk keeps its own list: one walk's list grown or shrunk must not move another's.
    QCOMPARE(SUFIXOS_IGNORADOS_VARREDURA, (QStringList{".msf", ".dat", ".json", ".html", ".toc"}));
    QCOMPARE(EXTENSOES_NAO_MBOX, (QStringList{".msf", ".dat", ".json", ".html", ".toc", ".sqlite", ".rdf", ".tmp",
                                              ".organizador_tmp", ".tivore_tmp"}));
    QCOMPARE(SUFIXOS_NAO_LIDOS_DATA_MAIS_ANTIGA,
             (QStringList{".msf", ".dat", ".json", ".html", ".summary", ".wdseml"}));
    QCOMPARE(PASTAS_IGNORADAS_PERFIL.size(), 16);
    QVERIFY(!PASTAS_IGNORADAS_PERFIL.contains(QStringLiteral("_registro")));
    // The set is copied before the extra name is added, so the constant itself stays as it is; the
    // two sets may differ by _registro alone.
    QCOMPARE(PASTAS_IGNORADAS_BUSCA, QSet<QString>(PASTAS_IGNORADAS_PERFIL) << QStringLiteral("_registro"));
    for (const QString &nome : PASTAS_IGNORADAS_BUSCA)
        QCOMPARE(nome, nome.toLower());
}

QTEST_GUILESS_MAIN(TstNaming)
#include "tst_naming.moc"
