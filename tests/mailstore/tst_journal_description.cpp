// A journal entry as the Recovery table shows it, per kind of action, with the
// existence of safety copies and backups taken from the disk.
#include "mailstore/journal_description.h"
#include "mailstore/vault.h"
#include "support/test_env.h"

#include <QtTest>

namespace {

// A string literal picks this overload, so its text is parsed as JSON instead of becoming a JSON
// string value. No field is checked here: a test can leave out quando, resumo or detalhes and the
// description function meets the gap itself.
EntradaRegistroAcoes entrada(const char *json) {
    return EntradaRegistroAcoes{JsonOrdenado::parse(json)};
}

// For entries that have to be built in code, because they hold temporary paths or are changed
// between two descriptions.
EntradaRegistroAcoes entrada(const JsonOrdenado &j) {
    return EntradaRegistroAcoes{j};
}

// Stands in for the folder describer that callers may pass as second argument. The brackets make
// its output differ from the raw path: "/p/Mail/Local Folders/Inbox" becomes "[Inbox]", so an
// expected text with brackets proves that the describer was called.
QString pasta_curta(const QString &caminho) {
    return QStringLiteral("[") + QFileInfo(caminho).fileName() + u']';
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name. The slots share no members, so each builds its own entry and can run
// alone.
class TstJournalDescription : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void backup_entry_keeps_defaults();
    void time_that_does_not_parse_data();
    void time_that_does_not_parse();
    void entry_without_resumo();
    void duplicate_removal_restorable();
    void duplicate_removal_without_copies();
    void short_list_line_data();
    void short_list_line();
    void transfer_destinations_data();
    void transfer_destinations();
    void slimming();
    void restore();
    void malformed_entries_data();
    void malformed_entries();
    void records_written_then_described();
};

// Pins the fallback that other tests lean on: day-first time, resumo as the action, a dash for the
// place, and a text that is just the heading line with a newline. The destino given in detalhes
// must not show up in onde.
void TstJournalDescription::backup_entry_keeps_defaults() {
    const DescricaoEntradaRecuperacao d = descrever_entrada_recuperacao(entrada(
        R"J({"quando": "2026-03-05 14:07:09", "tipo": "backup", "resumo": "R", "detalhes": {"destino": "/x"}})J"));
    QCOMPARE(d.quando, QStringLiteral("05/03/2026 14:07:09"));
    QCOMPARE(d.acao, QStringLiteral("R"));
    QCOMPARE(d.qtd, QStringLiteral(""));
    QCOMPARE(d.onde, QStringLiteral("—"));
    QCOMPARE(d.voltar, QStringLiteral("No deletion took place"));
    QVERIFY(!d.restauravel);
    QCOMPARE(d.detalhes, QStringLiteral("05/03/2026 14:07:09 — R\n"));
    // A kind nobody describes specially looks the same.
    const DescricaoEntradaRecuperacao o = descrever_entrada_recuperacao(
        entrada(R"J({"quando": "2026-03-05 14:07:09", "tipo": "something_new", "resumo": "R"})J"));
    // The second entry has no detalhes at all, so equal texts also show that a missing detalhes is
    // harmless for a kind without its own description.
    QCOMPARE(o.detalhes, d.detalhes);
    QCOMPARE(o.onde, d.onde);
}

// A time is reformatted only if the whole string is a real date and time; otherwise it's shown
// exactly as stored. One trailing character is enough to refuse it, and so is 30 February, which
// has the right shape but no such day.
void TstJournalDescription::time_that_does_not_parse_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("quando");
    QTest::newRow("a word") << R"J({"quando": "yesterday", "tipo": "backup", "resumo": "R"})J"
                            << "yesterday";
    QTest::newRow("absent") << R"J({"tipo": "backup", "resumo": "R"})J"
                            << "";
    QTest::newRow("trailing text") << R"J({"quando": "2026-03-05 14:07:09x", "resumo": "R"})J"
                                   << "2026-03-05 14:07:09x";
    QTest::newRow("no such day") << R"J({"quando": "2026-02-30 10:00:00", "resumo": "R"})J"
                                 << "2026-02-30 10:00:00";
}

void TstJournalDescription::time_that_does_not_parse() {
    QFETCH(QString, json);
    QFETCH(QString, quando);
    // The byte array made by toUtf8() lives until the end of this full expression, so the pointer
    // stays valid while the entry is parsed. Keeping only the pointer in a variable would leave it
    // dangling.
    const DescricaoEntradaRecuperacao d = descrever_entrada_recuperacao(entrada(json.toUtf8().constData()));
    QCOMPARE(d.quando, quando);
    // The heading repeats the same time string as the column. For the "absent" row that string is
    // empty, and the text starts directly with " — R".
    QVERIFY(d.detalhes.startsWith(quando + QStringLiteral(" — R")));
}

// Without resumo the raw tipo takes its place, both in the action column and in the heading of the
// details.
void TstJournalDescription::entry_without_resumo() {
    const DescricaoEntradaRecuperacao d =
        descrever_entrada_recuperacao(entrada(R"J({"quando": "2026-03-05 14:07:09", "tipo": "backup"})J"));
    QCOMPARE(d.acao, QStringLiteral("backup"));
    QCOMPARE(d.detalhes, QStringLiteral("05/03/2026 14:07:09 — backup\n"));
}

void TstJournalDescription::duplicate_removal_restorable() {
    // Only a copy inside the vault counts (a journal line can name any file).
    QTemporaryDir cofre;
    const QByteArray antigo = qgetenv("TIVORE_VAULT_DIR");
    // Has to be set before the entry is described, since whether a copy counts as restorable
    // depends on the vault folder in force at that moment.
    qputenv("TIVORE_VAULT_DIR", cofre.path().toUtf8());
    // A failing QCOMPARE returns from the slot at once, so the variable is put back by a guard and
    // not by a last statement. The guard is declared after cofre and antigo, hence it runs before
    // either is destroyed.
    const auto restaurar_env = qScopeGuard([&] { qputenv("TIVORE_VAULT_DIR", antigo); });
    // Only a path: no file is ever written there. It plays the copy that has since been deleted.
    const QString apagada = cofre.filePath(QStringLiteral("05-03-2026/101010_duplicatas_Inbox.mbox"));
    const QString viva = cofre.filePath(QStringLiteral("06-03-2026/111111_duplicatas_Sent.mbox"));
    // The one copy that exists. Without it neither path would be on disk and restauravel would be
    // false.
    QVERIFY(testsupport::write_file(viva, "From x\n"));

    JsonOrdenado j = JsonOrdenado::parse(R"J({"quando": "2026-03-06 11:11:11", "tipo": "remocao_duplicatas",
        "resumo": "Deleted 3 duplicate email(s)", "detalhes": {"total": 3, "arquivos": []}})J");
    // The keys pasta and para are there to show they don't reach the text: the folder name comes
    // from file through the describer, and a message line has only subject, sender and date. The
    // date is printed as stored, even when it is just "x".
    JsonOrdenado a1 = {
        {"file", "/p/Mail/Local Folders/Inbox"},
        {"pasta", "ignored"},
        {"qtd", 2},
        {"copia", apagada.toStdString()},
        {"mensagens",
         JsonOrdenado::array({{{"assunto", "Hi"}, {"de", "a@b"}, {"para", "c"}, {"data", "Tue, 05 Mar 2024 21:07"}},
                              {{"assunto", "Yo"}, {"de", "d@e"}, {"data", "x"}}})}};
    JsonOrdenado a2 = {{"file", "/p/Mail/Local Folders/Sent"},
                       {"qtd", 1},
                       {"copia", viva.toStdString()},
                       {"mensagens", JsonOrdenado::array({{{"assunto", "S"}, {"de", "f@g"}, {"data", "d"}}})}};
    j["detalhes"]["arquivos"].push_back(a1);
    j["detalhes"]["arquivos"].push_back(a2);

    // One existing copy out of two is enough for the entry to be restorable. The place shown is
    // the folder of the copy found on disk, here the second one, not the folder of the first item.
    const DescricaoEntradaRecuperacao d = descrever_entrada_recuperacao(entrada(j), pasta_curta);
    QVERIFY(d.restauravel);
    QCOMPARE(d.acao, QStringLiteral("🗑️ DELETED duplicate emails"));
    QCOMPARE(d.qtd, QStringLiteral("3"));
    QCOMPARE(d.onde, QStringLiteral("Copy saved in: ") + QDir::toNativeSeparators(QFileInfo(viva).path()));
    QCOMPARE(d.voltar, QStringLiteral("✅ YES — select the row and click Restore"));
    // Exact layout: a blank line parts the heading and the file blocks, and the last block ends
    // with a single newline. The "Copy:" line is printed for the missing copy too, so the user
    // still sees where it had been.
    const QString esperado = QStringLiteral("06/03/2026 11:11:11 — Deleted 3 duplicate email(s)\n\n") +
                             QStringLiteral("📂 [Inbox] — 2 email(s) deleted\n   Copy: ") + apagada +
                             QStringLiteral("\n   • Hi  |  a@b  |  Tue, 05 Mar 2024 21:07\n   • Yo  |  d@e  |  x\n\n") +
                             QStringLiteral("📂 [Sent] — 1 email(s) deleted\n   Copy: ") + viva +
                             QStringLiteral("\n   • S  |  f@g  |  d\n");
    QCOMPARE(d.detalhes, esperado);
}

// Two ways of having no copy: a null path and a path that doesn't exist. The messages differ as
// well, an empty list against null, and both count as zero listed messages for a qtd of 1, which
// brings the "short list" line.
void TstJournalDescription::duplicate_removal_without_copies() {
    const DescricaoEntradaRecuperacao d = descrever_entrada_recuperacao(entrada(R"J({"quando": "2026-03-06 11:11:11",
        "tipo": "remocao_duplicatas", "resumo": "Deleted 2 duplicate email(s)", "detalhes": {"total": 2, "arquivos": [
        {"file": "/p/Inbox", "qtd": 1, "copia": null, "mensagens": []},
        {"file": "/p/Sent", "qtd": 1, "copia": "/definitely/not/here.mbox", "mensagens": null}]}})J"));
    QVERIFY(!d.restauravel);
    QCOMPARE(d.onde, QStringLiteral("Copy not found"));
    QCOMPARE(d.voltar, QStringLiteral("⚠️ The saved copy is no longer in the deleted-items folder"));
    // Without a folder describer the path itself is shown; a null copy has no "Copy:" line.
    QCOMPARE(d.detalhes, QStringLiteral("06/03/2026 11:11:11 — Deleted 2 duplicate email(s)\n\n"
                                        "📂 /p/Inbox — 1 email(s) deleted\n"
                                        "   • ... (short list; the stored copy has them all)\n\n"
                                        "📂 /p/Sent — 1 email(s) deleted\n   Copy: /definitely/not/here.mbox\n"
                                        "   • ... (short list; the stored copy has them all)\n"));
}

// Each row sets the stored qtd against the five messages that the test always lists. The extra
// line appears only when qtd is larger: 7 against 5 shows it, 5 against 5 doesn't, and an absent
// qtd doesn't either.
void TstJournalDescription::short_list_line_data() {
    QTest::addColumn<QString>("qtd"); // JSON text, or empty for absent
    QTest::addColumn<bool>("linha_curta");
    QTest::addColumn<QString>("contagem");
    QTest::newRow("seven for five") << "7" << true << "7";
    QTest::newRow("five for five") << "5" << false << "5";
    QTest::newRow("no qtd") << "" << false << "";
}

void TstJournalDescription::short_list_line() {
    QFETCH(QString, qtd);
    QFETCH(bool, linha_curta);
    QFETCH(QString, contagem);
    JsonOrdenado item = {{"file", "/p/Inbox"}, {"copia", nullptr}, {"mensagens", JsonOrdenado::array()}};
    // For an empty column the key is left out altogether, which is a different case from storing
    // null or zero.
    if (!qtd.isEmpty())
        item["qtd"] = JsonOrdenado::parse(qtd.toStdString());
    for (int i = 0; i < 5; ++i)
        item["mensagens"].push_back({{"assunto", "s"}, {"de", "d"}, {"data", "t"}});
    // The braces around item make a list of one, the shape in which arquivos is read. The entry
    // has neither quando nor resumo, so the checks below look for parts of the text and not the
    // whole.
    JsonOrdenado j = {{"tipo", "remocao_duplicatas"}, {"detalhes", {{"total", 7}, {"arquivos", {item}}}}};
    const DescricaoEntradaRecuperacao d = descrever_entrada_recuperacao(entrada(j));
    QCOMPARE(d.detalhes.contains(u"short list"), linha_curta);
    // The number comes from qtd and is never worked out from the messages: with no qtd the place
    // stays blank, although five messages are listed.
    QVERIFY(d.detalhes.contains(QStringLiteral("📂 /p/Inbox — ") + contagem + QStringLiteral(" email(s) deleted")));
}

// The column names the first destination and counts the others: three destinations give "D0" and
// "+2". With none it falls back to the dash.
void TstJournalDescription::transfer_destinations_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("onde");
    QTest::newRow("none") << 0 << "—";
    QTest::newRow("one") << 1 << "D0";
    QTest::newRow("three") << 3 << "D0  (+2 destination(s))";
}

void TstJournalDescription::transfer_destinations() {
    QFETCH(int, n);
    QFETCH(QString, onde);
    JsonOrdenado destinos = JsonOrdenado::array();
    // Destination i gets i + 1 emails, so three of them add up to 1 + 2 + 3 = 6. The total stays 6
    // in the other rows as well, which shows that the count column follows total and not the sum
    // of the destinations.
    for (int i = 0; i < n; ++i)
        destinos.push_back({{"destino", "D" + std::to_string(i)}, {"qtd", i + 1}});
    JsonOrdenado j = {{"quando", "2026-01-02 03:04:05"},
                      {"tipo", "transferencia_mover"},
                      {"resumo", "Moved 6 email(s) to the Year/Month folders"},
                      {"detalhes", {{"modo", "mover"}, {"total", 6}, {"destinos", destinos}}}};
    const DescricaoEntradaRecuperacao d = descrever_entrada_recuperacao(entrada(j));
    QCOMPARE(d.acao, QStringLiteral("📦 MOVED emails (nothing deleted)"));
    QCOMPARE(d.qtd, QStringLiteral("6"));
    QCOMPARE(d.onde, onde);
    QCOMPARE(d.voltar, QStringLiteral("No deletion took place"));
    QString esperado = QStringLiteral("02/01/2026 03:04:05 — Moved 6 email(s) to the Year/Month folders\n\n"
                                      "Where they went:");
    // The newline comes before each bullet, so this text has no newline at its end, unlike the one
    // for duplicate removal. With n = 0 the "Where they went:" title stays, with nothing under it.
    for (int i = 0; i < n; ++i)
        esperado += QStringLiteral("\n   • D%1: %2 email(s)").arg(i).arg(i + 1);
    QCOMPARE(d.detalhes, esperado);

    // The same entry is turned into a copy. The origins section goes ahead of the destinations and
    // depends on origens: the exact comparison above, made without that key, has no such section.
    j["tipo"] = "transferencia_copiar";
    j["detalhes"]["origens"] = {"Received messages / Work"};
    const DescricaoEntradaRecuperacao c = descrever_entrada_recuperacao(entrada(j));
    QCOMPARE(c.acao, QStringLiteral("📑 COPIED emails (nothing was deleted)"));
    QVERIFY(c.detalhes.contains(u"\n\nWhere they came from:\n   • Received messages / Work\n\nWhere they went:"));
}

// Here the count column is taken from apagadas. The backup is a real temporary folder, as the
// answer in voltar depends on its being on disk.
void TstJournalDescription::slimming() {
    QTemporaryDir backup;
    JsonOrdenado j = {{"quando", "2026-01-02 03:04:05"},
                      {"tipo", "emagrecimento_perfil"},
                      {"resumo", "Cleaned 40 old email(s) from the active profile"},
                      {"detalhes",
                       {{"apagadas", 40},
                        {"arquivos_removidos", 3},
                        {"falhas", 2},
                        {"opcao", "Keep last 12 months"},
                        {"backup", backup.path().toStdString()},
                        {"pastas_esvaziadas", 0},
                        {"divergencia_aceita", false}}}};
    DescricaoEntradaRecuperacao d = descrever_entrada_recuperacao(entrada(j));
    QCOMPARE(d.acao, QStringLiteral("🧹 DELETED old emails from the active profile"));
    QCOMPARE(d.qtd, QStringLiteral("40"));
    QCOMPARE(d.onde, QStringLiteral("Backup: ") + backup.path());
    QCOMPARE(d.voltar, QStringLiteral("✅ YES — they're in the backup (folder above)"));
    // Stays false although voltar says yes: these emails come back from the backup folder, not
    // from a copy in the vault, so the two fields must not be derived from each other.
    QVERIFY(!d.restauravel);
    QVERIFY(d.detalhes.endsWith(QStringLiteral("\n\nPeriod kept in the profile: Keep last 12 months\n"
                                               "Whole-month files removed: 3\nFiles that could not be processed: 2\n"
                                               "Backup: ") +
                                backup.path()));

    // Replaces the whole details map, so opcao, arquivos_removidos and backup are gone. Missing
    // values show as a dash, a missing backup leaves its line empty after the colon, and falhas of
    // 0 drops the line on files that couldn't be processed.
    j["detalhes"] = {{"apagadas", 1}, {"falhas", 0}};
    d = descrever_entrada_recuperacao(entrada(j));
    QCOMPARE(d.onde, QStringLiteral("—"));
    QCOMPARE(d.voltar, QStringLiteral("⚠️ Backup not found on this computer"));
    QVERIFY(d.detalhes.endsWith(
        QStringLiteral("\n\nPeriod kept in the profile: —\nWhole-month files removed: —\nBackup: ")));
}

// The place is the first restored folder, prefixed with "Local Folders / ". Without pastas it
// becomes a dash, while the title of the folder list remains with no bullets below it.
void TstJournalDescription::restore() {
    DescricaoEntradaRecuperacao d = descrever_entrada_recuperacao(entrada(R"J({"quando": "2026-01-02 03:04:05",
        "tipo": "restauracao", "resumo": "Restored 4 email(s) in Thunderbird",
        "detalhes": {"total": 4, "pastas": ["Recovered_2026"], "perfil": "/p", "ref_acao": "x"}})J"));
    QCOMPARE(d.acao, QStringLiteral("↩️ RESTORED emails in Thunderbird"));
    QCOMPARE(d.qtd, QStringLiteral("4"));
    QCOMPARE(d.onde, QStringLiteral("Local Folders / Recovered_2026"));
    QVERIFY(d.detalhes.endsWith(u"\n\nFolders created in Local Folders:\n   • Recovered_2026"));

    d = descrever_entrada_recuperacao(entrada(
        R"J({"quando": "2026-01-02 03:04:05", "tipo": "restauracao", "resumo": "R", "detalhes": {"total": 0}})J"));
    QCOMPARE(d.onde, QStringLiteral("—"));
    QVERIFY(d.detalhes.endsWith(u"\n\nFolders created in Local Folders:"));
}

// The rows break the details at different depths: the map itself, an item of a list, a missing
// key, a value of the wrong type. They share quando and resumo, so a single set of expected values
// fits them all.
void TstJournalDescription::malformed_entries_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("details a list") << R"J({"quando": "2026-01-02 03:04:05", "tipo": "restauracao", "resumo": "R",
        "detalhes": [1, 2]})J";
    QTest::newRow("file item not a map") << R"J({"quando": "2026-01-02 03:04:05", "tipo": "remocao_duplicatas",
        "resumo": "R", "detalhes": {"arquivos": ["x"]}})J";
    // A missing qtd matters here, whereas an item of arquivos may lack it and still be described,
    // as the "no qtd" row of short_list_line shows.
    QTest::newRow("destination without qtd") << R"J({"quando": "2026-01-02 03:04:05", "tipo": "transferencia_mover",
        "resumo": "R", "detalhes": {"destinos": [{"destino": "D"}]}})J";
    QTest::newRow("first folder not text") << R"J({"quando": "2026-01-02 03:04:05", "tipo": "restauracao",
        "resumo": "R", "detalhes": {"pastas": [7]}})J";
    QTest::newRow("copy path a number") << R"J({"quando": "2026-01-02 03:04:05", "tipo": "remocao_duplicatas",
        "resumo": "R", "detalhes": {"arquivos": [{"file": "f", "qtd": 1, "copia": 5}]}})J";
}

// A malformed entry falls back as a whole to the plain description. Nothing half-built may remain:
// even the action is the resumo "R" and not the label of its kind, and the text is the heading
// alone.
void TstJournalDescription::malformed_entries() {
    QFETCH(QString, json);
    const DescricaoEntradaRecuperacao d = descrever_entrada_recuperacao(entrada(json.toUtf8().constData()));
    QCOMPARE(d.quando, QStringLiteral("02/01/2026 03:04:05"));
    QCOMPARE(d.acao, QStringLiteral("R"));
    QCOMPARE(d.qtd, QStringLiteral(""));
    QCOMPARE(d.onde, QStringLiteral("—"));
    QCOMPARE(d.voltar, QStringLiteral("No deletion took place"));
    QVERIFY(!d.restauravel);
    QCOMPARE(d.detalhes, QStringLiteral("02/01/2026 03:04:05 — R\n"));
}

void TstJournalDescription::records_written_then_described() {
    // What the writers store through the details records is what the description reads back.
    QTemporaryDir raiz;
    const QByteArray antigo = qgetenv("TIVORE_VAULT_DIR");
    // Set before the first record is written, with the copy placed below it, so that writing,
    // loading and describing all work with the same vault.
    qputenv("TIVORE_VAULT_DIR", raiz.filePath(QStringLiteral("vault")).toUtf8());
    const QString copia = raiz.filePath(QStringLiteral("vault/05-03-2026/101010_duplicatas_Inbox.mbox"));
    QVERIFY(testsupport::write_file(copia, "From x\n"));

    DetalhesRemocaoDuplicatas rem;
    rem.total = 2;
    ArquivoRemocaoDuplicatas a;
    a.file = QStringLiteral("/p/Mail/Local Folders/Inbox");
    a.pasta = QStringLiteral("Local Folders / Inbox");
    // Says 2 while only one message is added below. The gap is deliberate: it has to survive the
    // round trip and bring out the "short list" line checked at the end.
    a.qtd = 2;
    a.copia = copia;
    a.mensagens.push_back(resumo_mensagem_json(QStringLiteral("Olá"), QStringLiteral("a@b"), QStringLiteral("c@d"),
                                               QStringLiteral("Tue, 05 Mar 2024 21:07")));
    rem.arquivos << a;
    registrar_acao_recuperacao_em(QDateTime(QDate(2026, 3, 5), QTime(10, 10, 10)), QStringLiteral("remocao_duplicatas"),
                                  QStringLiteral("Deleted 2 duplicate email(s)"), rem.para_json());

    // falhas is left untouched here, and the text made from this record must not mention files
    // that couldn't be processed. The backup is the temporary root, which exists, so the entry
    // reads as recoverable.
    DetalhesEmagrecimento em;
    em.apagadas = 5;
    em.opcao = QStringLiteral("Keep last 12 months");
    em.backup = raiz.path();
    registrar_acao_recuperacao_em(QDateTime(QDate(2026, 3, 6), QTime(9, 0, 0)), QStringLiteral("emagrecimento_perfil"),
                                  QStringLiteral("Cleaned 5 old email(s) from the active profile"), em.para_json());

    DetalhesRestauracao rs;
    rs.total = 2;
    rs.pastas << QStringLiteral("Recovered");
    registrar_acao_recuperacao_em(QDateTime(QDate(2026, 3, 7), QTime(9, 0, 0)), QStringLiteral("restauracao"),
                                  QStringLiteral("Restored 2 email(s) in Thunderbird"), rs.para_json());

    const QList<EntradaRegistroAcoes> l = carregar_registro_acoes(QDate(2026, 3, 1), QDate(2026, 3, 31));
    // Kept until the descriptions are made: only copies inside the vault are restorable.
    const auto restaurar_env = qScopeGuard([&] { qputenv("TIVORE_VAULT_DIR", antigo); });
    // Must come before the indexing below: on a wrong size it leaves the slot, so l[0] to l[2] are
    // never read out of range.
    QCOMPARE(l.size(), 3);

    // The list comes newest first: the restore of 7 March is l[0], the cleaning of 6 March l[1]
    // and the duplicate removal of 5 March l[2], the reverse of the order of writing.
    const DescricaoEntradaRecuperacao restauracao = descrever_entrada_recuperacao(l[0]);
    QCOMPARE(restauracao.onde, QStringLiteral("Local Folders / Recovered"));
    QCOMPARE(restauracao.qtd, QStringLiteral("2"));

    const DescricaoEntradaRecuperacao emagrecimento = descrever_entrada_recuperacao(l[1]);
    QCOMPARE(emagrecimento.qtd, QStringLiteral("5"));
    QCOMPARE(emagrecimento.voltar, QStringLiteral("✅ YES — they're in the backup (folder above)"));
    QVERIFY(!emagrecimento.detalhes.contains(u"could not be processed"));

    const DescricaoEntradaRecuperacao remocao = descrever_entrada_recuperacao(l[2], pasta_curta);
    QVERIFY(remocao.restauravel);
    QCOMPARE(remocao.qtd, QStringLiteral("2"));
    // The accented subject checks that non-ASCII text comes through the write to the journal and
    // the load unchanged.
    QVERIFY(remocao.detalhes.contains(QString::fromUtf8("   • Olá  |  a@b  |  Tue, 05 Mar 2024 21:07")));
    QVERIFY(remocao.detalhes.contains(u"short list"));
}

// Runs with a QCoreApplication, so no display is needed. The .moc include that follows is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstJournalDescription)
#include "tst_journal_description.moc"
