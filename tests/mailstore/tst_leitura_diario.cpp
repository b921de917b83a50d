// How the journal is read where it is read often: settlement gathers its lines in one walk that
// parses only what bears on it, and gives what the whole journal parsed would give; the lines of a
// profile no longer on disk are settled once; the restore's reads give what the whole journal gives.
#include "mailstore/entrada_remocao_duplicatas.h"
#include "mailstore/journal_description.h"
#include "mailstore/liquidacao_registro.h"
#include "mailstore/trava_perfil.h"
#include "platform/folders.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A vault of its own for one test: while a Cofre lives, TIVORE_VAULT_DIR points into a fresh
// temporary folder, and its destructor puts the former value back before the folder is removed. It
// has to be declared before anything in the test reads or writes the journal, or that call would
// go to whatever vault the variable named before.
struct Cofre {
    QTemporaryDir raiz;
    // Read by the member initialiser, so before the constructor's body overwrites the variable;
    // read inside the body after qputenv, the former value would be lost.
    QByteArray antigo = qgetenv("TIVORE_VAULT_DIR");
    Cofre() { qputenv("TIVORE_VAULT_DIR", raiz.filePath(QStringLiteral("vault")).toUtf8()); }
    ~Cofre() { qputenv("TIVORE_VAULT_DIR", antigo); }
    // The tests put their day files straight into this folder, so a row can hold lines that no
    // writer of the journal would produce.
    QString registro() const { return raiz.filePath(QStringLiteral("vault/_registro")); }
};

// Lines go through serializar_entrada, so they have the byte form of real ones; rows that need
// another spelling change the bytes afterwards. The line break is not included, escrever_dias adds
// it.
QByteArray linha(const char *quando, const char *tipo, const JsonOrdenado &detalhes) {
    JsonOrdenado e = JsonOrdenado::object();
    e["quando"] = quando;
    e["tipo"] = tipo;
    // Two rows replace exactly "r" with an escaped letter. With another text here that replace
    // would find nothing, and the rows would go on passing without testing the escape.
    e["resumo"] = "r";
    e["detalhes"] = detalhes;
    return serializar_entrada(e);
}

// One removal line for one file and one message. With a run key it is a pending line that a
// settlement of the same key and part can settle; with a null key it has no run, part or pending
// mark, and a restore can point to it only by its time.
QByteArray remocao(const char *quando, const char *execucao, qint64 parte, const char *arquivo = "/p/Mail/Inbox") {
    JsonOrdenado item = {{"file", arquivo}, {"pasta", "Inbox"}, {"qtd", 1}, {"copia", nullptr}};
    // The subject holds quotes, a backslash, non-ASCII bytes and the word "pendente", so a reading
    // that looks at raw bytes meets the word even in lines that have no such field.
    item["mensagens"] = JsonOrdenado::array({{{"assunto", "Re: \"ol\xC3\xA1\" \\ pendente"}, {"de", "a@b"}}});
    JsonOrdenado d = {{"total", 1}};
    d["arquivos"] = JsonOrdenado::array({item});
    if (execucao) {
        d["execucao"] = execucao;
        d["parte"] = parte;
        d["pendente"] = true;
    }
    return linha(quando, TIPO_REMOCAO_DUPLICATAS, d);
}

// A settlement carries no copy of what it settles, only the run and the part: "A" and 0 make the
// key A#0. Two lines with the same key therefore share their settlements.
QByteArray liquidacao(const char *quando, const char *execucao, qint64 parte, const char *estado) {
    return linha(quando, TIPO_LIQUIDACAO, {{"execucao", execucao}, {"parte", parte}, {"estado", estado}});
}

// A restore points back to its removal by run key and by time. With its own run key it is pending
// like a removal and needs its own settlement, T1#0 for "T1"; with a null key, ref_execucao is
// ignored and only the time in ref_acao links the two.
QByteArray restauracao(const char *quando, const char *execucao, const char *ref_execucao, const char *ref_acao) {
    JsonOrdenado d = {{"total", 1}};
    d["pastas"] = JsonOrdenado::array({"Recovered_1"});
    d["perfil"] = "/p";
    d["ref_acao"] = ref_acao;
    if (execucao) {
        d["ref_execucao"] = ref_execucao;
        d["execucao"] = execucao;
        d["parte"] = 0;
        d["pendente"] = true;
        d["destino"] = "/p/Mail/Local Folders/Recovered_1";
    }
    return linha(quando, TIPO_RESTAURACAO, d);
}

// Day files: name -> lines.
using Dias = QList<std::pair<QString, QList<QByteArray>>>;

// Ends every line with a line break and stops at the first file that cannot be written. The tests
// wrap the call in QVERIFY, so that a half-written journal is not compared.
bool escrever_dias(const Cofre &c, const Dias &dias) {
    for (const auto &[nome, linhas] : dias) {
        QByteArray conteudo;
        for (const QByteArray &l : linhas)
            conteudo += l + '\n';
        if (!testsupport::write_file(c.registro() + u'/' + nome, conteudo))
            return false;
    }
    return true;
}

// Entries are compared by their serialised data, in list order: a difference in content, in number
// or in order makes the comparison fail, and the failure shows readable text.
QList<QByteArray> textos(const QList<EntradaRegistroAcoes> &l) {
    QList<QByteArray> r;
    for (const EntradaRegistroAcoes &e : l)
        r << serializar_entrada(e.dados);
    return r;
}

// The reference the faster readings are held against: the whole journal loaded and parsed, over a
// range wide enough for any day a row uses. Messages from the loader are dropped.
QList<EntradaRegistroAcoes> todo_o_diario() {
    return carregar_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31), [](const QString &) {});
}

// File names go in along with the contents, in a fixed order, so a new day file shows as well as
// an added or changed line.
QByteArray bytes_do_diario(const Cofre &c) {
    QByteArray r;
    const QDir d(c.registro());
    for (const QString &n : d.entryList(QDir::Files, QDir::Name))
        r += n.toUtf8() + '\n' + testsupport::read_file(d.filePath(n));
    return r;
}

// Journals whose lines of one removal lie on both sides of a period's edge.
Dias liquidacoes_depois_do_periodo() {
    // Hand-made: a run's line without "pendente", and one whose "parte" is below 0 (its reader counts it as 0).
    JsonOrdenado sem_pendente = JsonOrdenado::parse(remocao("2026-03-10 13:00:00", "N", 0));
    // The line keeps its run key, so the settlement N#0 still finds it. The report rows expect it
    // to be shown as possibly done, although nothing in the line says it was pending.
    sem_pendente["detalhes"].erase("pendente");
    return {
        {"10-03-2026.jsonl",
         {remocao("2026-03-10 10:00:00", "A", 0), remocao("2026-03-10 11:00:00", "B", 0),
          remocao("2026-03-10 12:00:00", "C", 0), serializar_entrada(sem_pendente),
          remocao("2026-03-10 14:00:00", "O", -1)}},
        {"11-03-2026.jsonl",
         {liquidacao("2026-03-11 08:00:00", "A", 0, "confirmada"),
          liquidacao("2026-03-11 08:00:01", "B", 0, "retirada"), liquidacao("2026-03-11 08:00:02", "C", 0, "incerta"),
          liquidacao("2026-03-11 08:00:03", "N", 0, "incerta"),
          liquidacao("2026-03-11 08:00:04", "O", -1, "confirmada"),
          liquidacao("2026-03-11 08:00:05", "O", 0, "incerta")}}};
}

// Run R is restored twice: T1 is confirmed a day later and T2 withdrawn, so only T1 may mark the
// removal as restored. The removal of 11:00 has no run key and is matched by its time alone.
// Removal, restore and settlement lie on three different days, so a period of one day cannot
// answer from its own lines.
Dias restauracoes_fora_do_periodo() {
    return {{"01-04-2026.jsonl",
             {remocao("2026-04-01 10:00:00", "R", 0), liquidacao("2026-04-01 10:00:01", "R", 0, "confirmada"),
              remocao("2026-04-01 11:00:00", nullptr, 0)}},
            {"05-04-2026.jsonl",
             {restauracao("2026-04-05 09:00:00", "T1", "R", "2026-04-01 10:00:00"),
              restauracao("2026-04-05 09:30:00", nullptr, nullptr, "2026-04-01 11:00:00"),
              restauracao("2026-04-05 09:45:00", "T2", "R", "2026-04-01 10:00:00")}},
            {"06-04-2026.jsonl",
             {liquidacao("2026-04-06 08:00:00", "T1", 0, "confirmada"),
              liquidacao("2026-04-06 08:00:01", "T2", 0, "retirada")}}};
}

// Run S has part 0 before midnight and part 1 after it. T3 restores it on 1 May and is settled as
// possibly done, T4 restores it on 10 May and is confirmed; the report rows expect T4's date. By
// name the files sort 01-05, 02-05, 10-05, 30-04, so the first day comes last.
Dias execucao_em_dois_dias() {
    return {{"30-04-2026.jsonl",
             {remocao("2026-04-30 23:59:58", "S", 0), liquidacao("2026-04-30 23:59:59", "S", 0, "confirmada")}},
            {"01-05-2026.jsonl",
             {remocao("2026-05-01 00:00:01", "S", 1), liquidacao("2026-05-01 00:00:02", "S", 1, "confirmada"),
              restauracao("2026-05-01 09:00:00", "T3", "S", "2026-04-30 23:59:58")}},
            {"02-05-2026.jsonl", {liquidacao("2026-05-02 08:00:00", "T3", 0, "incerta")}},
            // Restored again later, in a day file whose name sorts before the first day's.
            {"10-05-2026.jsonl",
             {restauracao("2026-05-10 09:00:00", "T4", "S", "2026-04-30 23:59:58"),
              liquidacao("2026-05-10 09:00:01", "T4", 0, "confirmada")}}};
}

// Rows of journals, shared by the tests that compare a reading with the whole journal's.
void diarios_de_pendentes();
void diarios_da_restauracao();
// These three are only declared here; they are defined further down, where the unnamed namespace
// is opened again, next to the first test that uses them.
void diarios_nas_bordas_do_periodo();

// Names and modification times of the lock files: what a lock of any profile leaves behind.
QStringList travas() {
    QStringList r;
    const QDir d(platform::data_folder(false) + QStringLiteral("/travas"));
    // A lock taken again leaves the same file name, so the time in milliseconds is what tells a
    // second lock from the first.
    for (const QFileInfo &f : d.entryInfoList(QDir::Files, QDir::Name))
        r << f.fileName() + u' ' + QString::number(f.lastModified().toMSecsSinceEpoch());
    return r;
}

} // namespace

// Each test makes its own Cofre, writes a journal into it and holds a targeted reading against the
// whole journal parsed or against results written out by hand. Qt Test calls the slot ending in
// _data first and then runs the test once for each of its rows.
class TstLeituraDiario : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pendentes_como_no_diario_inteiro_data();
    void pendentes_como_no_diario_inteiro();
    void emagrecimentos_pendentes_como_no_diario_inteiro_data();
    void emagrecimentos_pendentes_como_no_diario_inteiro();
    void perfil_ausente_liquidado_uma_vez();
    void indice_guarda_cada_estado();
    void leituras_da_restauracao_como_no_diario_inteiro_data();
    void leituras_da_restauracao_como_no_diario_inteiro();
    void relatorio_como_no_diario_inteiro_data();
    void relatorio_como_no_diario_inteiro();
    void relatorio_nas_bordas_do_periodo_data();
    void relatorio_nas_bordas_do_periodo();
};

// The unsettled pending lines one walk gathers are those the whole journal, parsed, leaves
// pending, in the same order.
void TstLeituraDiario::pendentes_como_no_diario_inteiro_data() {
    // The column has to exist before the shared functions add rows, and they fill this one column
    // only. A test that wants more columns cannot use them as they are.
    QTest::addColumn<Dias>("dias");
    diarios_de_pendentes();
}

namespace {
void diarios_de_pendentes() {
    // Sorted by name, 01-02 comes before 31-01, so A#0's settlement can be met before the line it
    // settles. B#0 is settled on its own day; A#1 and C#0 have no settlement.
    QTest::newRow("runs over days whose names sort out of date order")
        << Dias{{"31-01-2026.jsonl",
                 {remocao("2026-01-31 23:59:58", "A", 0), remocao("2026-01-31 23:59:59", "A", 1),
                  remocao("2026-01-31 10:00:00", "B", 0), liquidacao("2026-01-31 10:00:01", "B", 0, "retirada")}},
                {"01-02-2026.jsonl",
                 {liquidacao("2026-02-01 00:00:01", "A", 0, "confirmada"), remocao("2026-02-01 09:00:00", "C", 0)}}};
    // D#0 has two lines and no settlement, E#2 two lines and one settlement, which names only the
    // key and so cannot tell the two lines apart. Neither a line nor its twin may be dropped as a
    // duplicate unless the whole journal's reading drops it too.
    QTest::newRow("two lines under one key, one settlement")
        << Dias{{"05-03-2026.jsonl",
                 {remocao("2026-03-05 10:00:00", "D", 0), remocao("2026-03-05 10:00:00", "D", 0),
                  remocao("2026-03-05 11:00:00", "E", 2), remocao("2026-03-05 11:00:00", "E", 2),
                  liquidacao("2026-03-05 11:00:01", "E", 2, "incerta")}}};
    // Each broken line still holds a word that a search of the bytes would stop at: text that is
    // no JSON, a settlement of F cut short by five bytes, a line over the size limit, and a
    // settlement of G with a byte sequence that is not valid UTF-8. The intact removals between
    // them must still be read.
    QTest::newRow("pending lines among lines that cannot be read")
        << Dias{{"05-03-2026.jsonl",
                 {"not json pendente", remocao("2026-03-05 10:00:00", "F", 0),
                  liquidacao("2026-03-05 10:00:01", "F", 0, "confirmada").chopped(5), "",
                  QByteArray(TAMANHO_MAXIMO_LINHA_REGISTRO + 1, 'x') + "\"liquidacao\"",
                  "{\"tipo\": \"liquidacao\", \"detalhes\": {\"execucao\": \"G\", \"parte\": 0}, \"x\": \"\xC3(\"}",
                  remocao("2026-03-05 10:00:02", "G", 0)}}};
    // The settlements are spelled as the serialiser would not spell them: H\/1 is JSON for H/1,
    // the summary holds an escape, and the part is written 0.0. A plain comparison of bytes can go
    // wrong here, so the walk has to come to what the parser makes of each line.
    QTest::newRow("lines the bytes leave to the parser")
        << Dias{{"05-03-2026.jsonl",
                 {remocao("2026-03-05 10:00:00", "H/1", 0), remocao("2026-03-05 10:00:00", "I", 0),
                  remocao("2026-03-05 10:00:00", "J", 0),
                  QByteArray(liquidacao("2026-03-05 10:00:01", "H/1", 0, "confirmada")).replace("H/1", "H\\/1"),
                  QByteArray(liquidacao("2026-03-05 10:00:01", "I", 0, "retirada")).replace("\"r\"", "\"\\u00e9\""),
                  QByteArray(liquidacao("2026-03-05 10:00:01", "J", 0, "confirmada"))
                      .replace("\"parte\": 0", "\"parte\": 0.0")}}};
    // Odd combinations of fields: pending without a run, a settlement with an empty run, a
    // settlement that is itself marked pending, an unknown type whose part is a text. The same day
    // appears under both name forms, and notes.jsonl names no day although it holds a pending
    // line.
    QTest::newRow("keys of every form, days of both name forms")
        << Dias{{"2026-03-06.jsonl",
                 {remocao("2026-03-06 10:00:00", nullptr, 0),
                  linha("2026-03-06 10:00:01", TIPO_REMOCAO_DUPLICATAS, {{"pendente", true}}),
                  linha("2026-03-06 10:00:02", TIPO_LIQUIDACAO, {{"execucao", ""}, {"parte", 0}}),
                  linha("2026-03-06 10:00:03", TIPO_LIQUIDACAO,
                        {{"execucao", "K"}, {"parte", 1}, {"pendente", true}, {"estado", "confirmada"}}),
                  linha("2026-03-06 10:00:04", "x", {{"execucao", "K"}, {"parte", "1"}, {"pendente", true}})}},
                {"06-03-2026.jsonl", {restauracao("2026-03-06 11:00:00", "L", "A", "2026-01-31 23:59:58")}},
                {"notes.jsonl", {remocao("2026-03-06 12:00:00", "M", 0)}}};
}
} // namespace

// Works out the expected list the long way, by parsing everything, reducing the settlements to a
// lookup and filtering the lines through it, then asks the one-walk reading for the same list.
void TstLeituraDiario::pendentes_como_no_diario_inteiro() {
    QFETCH(Dias, dias);
    Cofre c;
    QVERIFY(escrever_dias(c, dias));
    const QList<EntradaRegistroAcoes> todas = todo_o_diario();
    const Liquidacoes liq = liquidacoes_em(todas);
    QList<EntradaRegistroAcoes> esperadas;
    for (const EntradaRegistroAcoes &e : todas)
        if (entrada_pendente(e, liq))
            esperadas << e;
    // Without this, a row with nothing pending would pass even if the walk returned nothing at
    // all.
    QVERIFY(!esperadas.isEmpty());
    QCOMPARE(textos(ler_pendentes_do_diario().linhas), textos(esperadas));
}

// The slimming's lines the lock's walk settles are those the whole journal leaves unsettled, each id
// once, read as its newest-first reading reads it.
void TstLeituraDiario::emagrecimentos_pendentes_como_no_diario_inteiro_data() {
    QTest::addColumn<Dias>("dias");
    QTest::addColumn<QStringList>("liquidados"); // files named by the log lines
    // The rows are built before the test has its temporary folder, so the profile's path is a
    // marker that the test replaces. The id is a JSON value rather than a text, so that rows can
    // use numbers. The file's name is what the test later looks for in the log.
    const auto pendente = [](const char *quando, const JsonOrdenado &id, const char *arquivo) {
        JsonOrdenado antes = {{"dispositivo", "1"}, {"inode", "2"}, {"tamanho", 10}, {"mtime", "3"}};
        return linha(quando, "emagrecimento_arquivo",
                     {{"id", id},
                      {"estado", "pendente"},
                      {"acao", "reescrever"},
                      {"arquivo", arquivo},
                      {"perfil", "@PERFIL@"},
                      {"relativo", arquivo},
                      {"apagadas", 1},
                      {"antes", antes},
                      {"depois", antes}});
    };
    // The slimming is settled by a second line of the same type and id whose state is no longer
    // "pendente", not by a line of the settlement type.
    const auto assentada = [](const char *quando, const JsonOrdenado &id, const char *estado) {
        return linha(quando, "emagrecimento_arquivo", {{"id", id}, {"estado", estado}, {"arquivo", "x"}});
    };
    // u1's confirmation lies in the file whose name sorts first, ahead of its pending line; u3 is
    // withdrawn on the same day. Only u2 is left, hence a2.
    QTest::newRow("a settlement read before its line")
        << Dias{{"01-02-2026.jsonl", {assentada("2026-02-01 00:00:01", "u1", "confirmada")}},
                {"31-01-2026.jsonl",
                 {pendente("2026-01-31 23:59:59", "u1", "a1"), pendente("2026-01-31 23:59:59", "u2", "a2"),
                  pendente("2026-01-31 23:00:00", "u3", "a3"), assentada("2026-01-31 23:00:01", "u3", "retirada")}}}
        << QStringList{"a2"};
    QTest::newRow("ids and states that are no plain text")
        << Dias{{"05-03-2026.jsonl",
                 {pendente("2026-03-05 10:00:00", 8, "a4"), pendente("2026-03-05 10:00:01", "9", "a5"),
                  assentada("2026-03-05 10:00:02", 9, "confirmada"), pendente("2026-03-05 10:00:03", "u\\6", "a6"),
                  assentada("2026-03-05 10:00:04", "u7", "pendente\u0020")}}}
        << QStringList{"a4", "a6"};
    QTest::newRow("one id twice: its oldest line is the one read")
        << Dias{{"05-03-2026.jsonl",
                 {pendente("2026-03-05 10:00:00", "u8", "a8-old"), pendente("2026-03-05 11:00:00", "u8", "a8-new")}}}
        << QStringList{"a8-old"};
    // The line has no "antes", "depois" or "acao", and the expected list is empty: such a line is
    // not settled and leaves no message.
    QTest::newRow("a pending line without what it would leave")
        << Dias{{"05-03-2026.jsonl",
                 {linha("2026-03-05 10:00:00", "emagrecimento_arquivo",
                        {{"id", "u9"}, {"estado", "pendente"}, {"arquivo", "a9"}, {"perfil", "@PERFIL@"}})}}}
        << QStringList{};
}

void TstLeituraDiario::emagrecimentos_pendentes_como_no_diario_inteiro() {
    QFETCH(Dias, dias);
    QFETCH(QStringList, liquidados);
    Cofre c;
    const QString perfil = c.raiz.filePath(QStringLiteral("perfil"));
    QVERIFY(testsupport::write_file(perfil + QStringLiteral("/prefs.js"), "// prefs\n"));
    // The marker is replaced in the finished JSON text, which holds because Qt's paths use forward
    // slashes and need no escaping. QFETCH gave a copy, so the table keeps the marker.
    for (auto &dia : dias)
        for (QByteArray &l : dia.second)
            l.replace("@PERFIL@", perfil.toUtf8());
    QVERIFY(escrever_dias(c, dias));
    QStringList arquivos;
    for (const QString &l : liquidar_diario_do_perfil(perfil)) {
        // Takes the name between the first pair of quotes in a log line. For a line without quotes
        // both positions are -1 and mid(0, -1) returns the whole line, so an unexpected message
        // shows up in the comparison instead of vanishing.
        const qsizetype a = l.indexOf(u'"'), b = l.indexOf(u'"', a + 1);
        arquivos << l.mid(a + 1, b - a - 1);
    }
    // The expected names are written in sorted order; the order in which lines are settled is not
    // tested here.
    arquivos.sort();
    QCOMPARE(arquivos, liquidados);
    // Settled once: the next lock finds nothing more.
    QCOMPARE(liquidar_diario_do_perfil(perfil), QStringList());
}

// Lines of a profile that is gone: the start settles them once, as possibly done, with one line
// for the profile and no lock of anything; the next start settles nothing and locks nothing.
void TstLeituraDiario::perfil_ausente_liquidado_uma_vez() {
    Cofre c;
    const QString perfil = c.raiz.filePath(QStringLiteral("perfil"));
    const QString inbox = perfil + QStringLiteral("/Mail/Local Folders/Inbox");
    QVERIFY(testsupport::write_file(perfil + QStringLiteral("/prefs.js"), "// prefs\n"));
    QVERIFY(testsupport::write_file(inbox, "From a\nA\n\nFrom a\nA\n"));
    const QString sumido = c.raiz.filePath(QStringLiteral("sumido"));
    // Kept in named variables because remocao takes a plain pointer, which is valid only as long
    // as the byte array lives.
    const QByteArray caixa_sumida = (sumido + QStringLiteral("/Mail/Local Folders/Inbox")).toUtf8();
    const QByteArray caixa = inbox.toUtf8();
    JsonOrdenado restauro = JsonOrdenado::parse(restauracao("2026-03-05 10:00:03", "S2", "S1", ""));
    // The helper's destination lies under /p, so it is moved into the missing folder. "perfil"
    // stays /p, yet the expected count of three steps includes this line: the destination is what
    // ties it to the profile that is gone.
    restauro["detalhes"]["destino"] = (sumido + QStringLiteral("/Mail/Local Folders/Recovered_1")).toStdString();
    // Three pending steps belong to the missing profile (S1#0, S1#1 and S2#0) and one, P1#0, to
    // the profile that is on disk.
    QVERIFY(escrever_dias(
        c, {{"05-03-2026.jsonl",
             {remocao("2026-03-05 10:00:00", "S1", 0, caixa_sumida.constData()),
              remocao("2026-03-05 10:00:01", "S1", 1, caixa_sumida.constData()), serializar_entrada(restauro),
              remocao("2026-03-05 10:00:04", "P1", 0, caixa.constData())}}}));

    const QStringList primeira = liquidar_registros_no_inicio();
    // The message is searched for the path with native separators, as the log shows it; with
    // forward slashes the filter would find nothing on Windows.
    const QStringList do_sumido = primeira.filter(QDir::toNativeSeparators(sumido));
    QCOMPARE(do_sumido.size(), 1);
    QVERIFY2(do_sumido[0].contains(QStringLiteral("is no longer on disk")) &&
                 do_sumido[0].contains(QStringLiteral("3 interrupted step(s)")),
             qPrintable(do_sumido[0]));
    // Settled as possibly done: the removal stays offered by the restore, the restore counts as done.
    const QList<EntradaRegistroAcoes> todas = todo_o_diario();
    const Liquidacoes liq = liquidacoes_em(todas);
    QCOMPARE(liq.value(QStringLiteral("S1#0")), true);
    QCOMPARE(liq.value(QStringLiteral("S1#1")), true);
    QCOMPARE(liq.value(QStringLiteral("S2#0")), true);
    // Only the presence of a settlement is checked: P1 belongs to a real mailbox, and how it was
    // settled is not what this test is about.
    QVERIFY(liq.contains(QStringLiteral("P1#0")));
    // Counts the settlement lines themselves, which the lookup above cannot do since it holds one
    // value per key. Three means one line for each missing step, and that P1#0 was not settled as
    // uncertain.
    qsizetype incertas = 0;
    for (const EntradaRegistroAcoes &e : todas)
        incertas += e.tipo() == QLatin1StringView(TIPO_LIQUIDACAO) &&
                    texto_json(e.detalhes()["estado"]) == QLatin1StringView("incerta");
    QCOMPARE(incertas, qsizetype(3));
    // Only the profile on disk was locked.
    QCOMPARE(travas().size(), 1);
    // Settling lines must not bring the missing folder back, for instance by creating something
    // inside it.
    QVERIFY(!QFileInfo::exists(sumido));

    // Journal and locks are recorded after the first start, so that the second can be shown to
    // have changed neither: not one byte added, no lock file new or touched.
    const QByteArray diario = bytes_do_diario(c);
    const QStringList trancas = travas();
    QTest::qWait(20); // a lock taken again would show a later time
    QCOMPARE(liquidar_registros_no_inicio(), QStringList());
    QCOMPARE(bytes_do_diario(c), diario);
    QCOMPARE(travas(), trancas);
}

// What the index of settlements stands for is what the settlement lines said of each key: every
// state once, a state it does not know as no state.
void TstLeituraDiario::indice_guarda_cada_estado() {
    Cofre c;
    JsonOrdenado sem_estado = JsonOrdenado::parse(liquidacao("2026-03-05 10:00:05", "K", 2, "x"));
    // K#2 is settled twice without a usable state, once with the unknown "x" and once with none.
    // Both have to fold into a single entry without a state.
    sem_estado["detalhes"].erase("estado");
    QVERIFY(escrever_dias(
        c, {{"05-03-2026.jsonl",
             {liquidacao("2026-03-05 10:00:00", "K", 0, "confirmada"),
              liquidacao("2026-03-05 10:00:01", "K", 0, "retirada"),
              liquidacao("2026-03-05 10:00:02", "K", 0, "confirmada"),
              liquidacao("2026-03-05 10:00:03", "K", 1, "incerta"), liquidacao("2026-03-05 10:00:04", "K", 2, "x"),
              serializar_entrada(sem_estado), remocao("2026-03-05 10:00:06", "K", 3)}}}));
    IndiceLiquidacoes indice;
    // The index is given every line, the removal K#3 included, and has to pick out the settlements
    // by itself.
    percorrer_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31),
                             [&](const LinhaRegistro &l) { indice.acrescentar(l); });
    QStringList ditos;
    // K#3 has only a removal and L#0 does not appear in the journal; both are asked for and must
    // give no entry. A missing state is written as "-", so that it can be told from a known one.
    for (const EntradaRegistroAcoes &e : indice.entradas({"K#0", "K#1", "K#2", "K#3", "L#0"}))
        ditos << chave_liquidacao(texto_json(e.detalhes()["execucao"]), e.detalhes()["parte"].get<qint64>()) + u' ' +
                     texto_json(e.detalhes()["estado"], QStringLiteral("-"));
    // Sorted so that the test does not depend on the order in which the index returns its entries.
    ditos.sort();
    QCOMPARE(ditos, (QStringList{"K#0 confirmada", "K#0 retirada", "K#1 incerta", "K#2 -"}));
    // K#2 counts as settled even though its state is unknown.
    QVERIFY(indice.contem("K#2") && !indice.contem("K#3"));
}

// The restore's reads of a removal, each one walk over the journal, give what the whole journal
// parsed and joined gives: the newest removal, a run by its key, and the restores of a removal.
void TstLeituraDiario::leituras_da_restauracao_como_no_diario_inteiro_data() {
    QTest::addColumn<Dias>("dias");
    diarios_da_restauracao();
    diarios_nas_bordas_do_periodo();
}

namespace {
void diarios_da_restauracao() {
    // An older, fully confirmed run stands in every row, so a reading that passes over a newer
    // removal always has another one to fall back on, and a wrong choice shows.
    const QList<QByteArray> a_confirmada{
        remocao("2026-03-01 10:00:00", "A", 0), liquidacao("2026-03-01 10:00:01", "A", 0, "confirmada"),
        remocao("2026-03-01 10:00:02", "A", 1), liquidacao("2026-03-01 10:00:03", "A", 1, "confirmada")};
    // Run A has parts 0 and 1 on one day and part 2 on the next, and must come back as one
    // removal. R2 is withdrawn at once; R1 is confirmed only on 10 March, so the walk has to go on
    // past the day of the restore.
    QTest::newRow("the newest run over two days, restored once")
        << Dias{{"01-03-2026.jsonl", a_confirmada},
                {"02-03-2026.jsonl",
                 {remocao("2026-03-02 09:00:00", "A", 2), liquidacao("2026-03-02 09:00:01", "A", 2, "confirmada"),
                  restauracao("2026-03-02 12:00:00", "R1", "A", "2026-03-01 10:00:00"),
                  restauracao("2026-03-02 12:30:00", "R2", "A", "2026-03-01 10:00:00"),
                  liquidacao("2026-03-02 12:30:01", "R2", 0, "retirada")}},
                {"10-03-2026.jsonl", {liquidacao("2026-03-10 08:00:00", "R1", 0, "confirmada")}}};
    // C is withdrawn and D never settled, so the newest removal that counts is A. Among this
    // test's rows only this one holds a run D; the check at the end of the test asks for it and
    // expects nothing.
    QTest::newRow("the newest run withdrawn, the one before it counts")
        << Dias{{"01-03-2026.jsonl", a_confirmada},
                {"03-03-2026.jsonl",
                 {remocao("2026-03-03 10:00:00", "C", 0), liquidacao("2026-03-03 10:00:01", "C", 0, "retirada"),
                  remocao("2026-03-03 11:00:00", "D", 0)}}};
    // Neither the removal nor its restore has a run key, so the time 2026-03-04 10:00:00 is all
    // that joins them.
    QTest::newRow("the newest removal older than run keys, restored by its time")
        << Dias{{"01-03-2026.jsonl", a_confirmada},
                {"04-03-2026.jsonl",
                 {remocao("2026-03-04 10:00:00", nullptr, 0),
                  restauracao("2026-03-04 11:00:00", nullptr, nullptr, "2026-03-04 10:00:00")}}};
    QTest::newRow("the newest run settled as possibly done, its settlement left to the parser")
        << Dias{{"01-03-2026.jsonl", a_confirmada},
                {"05-03-2026.jsonl",
                 {remocao("2026-03-05 10:00:00", "E", 0),
                  QByteArray(liquidacao("2026-03-05 10:00:01", "E", 0, "incerta")).replace("\"r\"", "\"\\u00e9\"")}}};
}
} // namespace

void TstLeituraDiario::leituras_da_restauracao_como_no_diario_inteiro() {
    QFETCH(Dias, dias);
    Cofre c;
    QVERIFY(escrever_dias(c, dias));
    // The expected values come from joining the whole parsed journal. The joined list is taken to
    // start with the newest entry, so the first one that reads as a removal is the newest removal.
    const QList<EntradaRegistroAcoes> juntadas = juntar_remocoes_por_execucao(todo_o_diario());
    std::optional<EntradaRegistroAcoes> mais_recente;
    for (const EntradaRegistroAcoes &e : juntadas) {
        const std::optional<EntradaRemocaoDuplicatas> r = EntradaRemocaoDuplicatas::ler(e);
        if (!r)
            continue;
        if (!mais_recente)
            mais_recente = e;
        // Removals without a run key cannot be asked for by key; for them only the restores are
        // compared.
        if (!r->execucao.isEmpty()) {
            const std::optional<EntradaRegistroAcoes> da_execucao = remocao_da_execucao(r->execucao);
            QVERIFY(da_execucao);
            QCOMPARE(serializar_entrada(da_execucao->dados), serializar_entrada(e.dados));
        }
        QCOMPARE(serializar_entrada(restauracoes_da_remocao(e)), serializar_entrada(r->restaurada));
        // The restore's one walk under its lock reads both.
        const RemocaoComRestauracoes juntas = remocao_com_restauracoes(e);
        QCOMPARE(serializar_entrada(juntas.restauracoes), serializar_entrada(r->restaurada));
        // The combined reading returns the removal again only when there is a run key to find it
        // by; otherwise the optional stays empty and only the restores are given.
        QCOMPARE(juntas.remocao.has_value(), !r->execucao.isEmpty());
        if (juntas.remocao)
            QCOMPARE(serializar_entrada(juntas.remocao->dados), serializar_entrada(e.dados));
    }
    // Also guards the loop above: a journal without any removal would pass through it without a
    // single comparison.
    QVERIFY(mais_recente);
    const std::optional<EntradaRegistroAcoes> lida = remocao_mais_recente();
    QVERIFY(lida);
    QCOMPARE(serializar_entrada(lida->dados), serializar_entrada(mais_recente->dados));
    // A run nothing of which counts is none.
    QVERIFY(!remocao_da_execucao(QStringLiteral("D")));
}

namespace {
void diarios_nas_bordas_do_periodo() {
    QTest::newRow("settlements after the period") << liquidacoes_depois_do_periodo();
    QTest::newRow("restores outside the period") << restauracoes_fora_do_periodo();
    QTest::newRow("a run over two days") << execucao_em_dois_dias();
}

// Cuts the six characters of ".jsonl" and tries both name forms: 06-03-2026 and 2026-03-06 both
// give 6 March. A name such as notes.jsonl fits neither and gives no date.
std::optional<QDate> data_do_dia(const QString &nome) {
    for (const QString &forma : {QStringLiteral("dd-MM-yyyy"), QStringLiteral("yyyy-MM-dd")})
        if (const QDate d = QDate::fromString(nome.chopped(6), forma); d.isValid())
            return d;
    return std::nullopt;
}

// Put in front of each compared line, for example 2026-03-10..2026-03-11, so that a failure names
// its period and a line found under the wrong period does not match.
QString periodo_texto(const QDate &ini, const QDate &fim) {
    return ini.toString(Qt::ISODate) + QStringLiteral("..") + fim.toString(Qt::ISODate);
}
} // namespace

// The Recovery report's one walk gives, for every period over a journal's days, what its days' entries
// joined over the whole journal parsed give.
void TstLeituraDiario::relatorio_como_no_diario_inteiro_data() {
    QTest::addColumn<Dias>("dias");
    diarios_de_pendentes();
    diarios_da_restauracao();
    diarios_nas_bordas_do_periodo();
}

void TstLeituraDiario::relatorio_como_no_diario_inteiro() {
    QFETCH(Dias, dias);
    Cofre c;
    QVERIFY(escrever_dias(c, dias));
    const QList<EntradaRegistroAcoes> todas = todo_o_diario();
    // The days of the journal, and one on each side.
    QList<QDate> datas;
    // The neighbours add periods that begin or end on a day without entries. Days 10 and 11 March
    // give the dates 9 to 12 March, and these four give ten periods, single days included.
    for (const auto &dia : dias)
        if (const std::optional<QDate> d = data_do_dia(dia.first))
            datas << *d << d->addDays(-1) << d->addDays(1);
    // unique removes only equal neighbours, so the dates must be sorted first; the loops below
    // also need them in order, so that no period ends before it begins.
    std::sort(datas.begin(), datas.end());
    datas.erase(std::unique(datas.begin(), datas.end()), datas.end());
    QList<QByteArray> obtidas, esperadas;
    for (qsizetype i = 0; i < datas.size(); ++i)
        for (qsizetype j = i; j < datas.size(); ++j) {
            const QByteArray periodo = periodo_texto(datas[i], datas[j]).toUtf8() + ": ";
            for (const QByteArray &t :
                 textos(juntar_remocoes_do_periodo(datas[i], datas[j], {}, [](const QString &) {})))
                obtidas << periodo + t;
            // Only the period's own entries are loaded, but they are joined against the whole
            // journal, because settlements and restores that decide how an entry is shown may lie
            // outside the period.
            for (const QByteArray &t : textos(juntar_remocoes_por_execucao(
                     carregar_registro_acoes(datas[i], datas[j], [](const QString &) {}), &todas)))
                esperadas << periodo + t;
        }
    QCOMPARE(obtidas, esperadas);
}

// What the report shows at a period's edges: a removal counts from a settlement on a later day, a
// restore on another day marks its removal, a run over two days shows its parts of the period.
void TstLeituraDiario::relatorio_nas_bordas_do_periodo_data() {
    QTest::addColumn<Dias>("dias");
    QTest::addColumn<QDate>("ini");
    QTest::addColumn<QDate>("fim");
    QTest::addColumn<QStringList>("linhas"); // per row: when, how many, can it be undone, may have happened
    const QString sem_copia = QStringLiteral("⚠️ The saved copy is no longer in the deleted-items folder");
    // A is confirmed and shown plainly, B is withdrawn and left out, C and N may have happened. O
    // has part -1 and settlements for both -1 (confirmed) and 0 (uncertain); the expected mark
    // shows that the one for part 0 applies, as -1 is counted as 0. Rows come newest first.
    QTest::newRow("settled the day after, confirmed or possibly done")
        << liquidacoes_depois_do_periodo() << QDate(2026, 3, 10) << QDate(2026, 3, 10)
        << QStringList{"10/03/2026 14:00:00 | 1 | " + sem_copia + " | may have happened",
                       "10/03/2026 13:00:00 | 1 | " + sem_copia + " | may have happened",
                       "10/03/2026 12:00:00 | 1 | " + sem_copia + " | may have happened",
                       "10/03/2026 10:00:00 | 1 | " + sem_copia};
    // Settlement lines are not entries of their own, so a period that holds nothing else is empty.
    QTest::newRow("the day of the settlements alone")
        << liquidacoes_depois_do_periodo() << QDate(2026, 3, 11) << QDate(2026, 3, 11) << QStringList{};
    QTest::newRow("restored on a later day, by key and by time")
        << restauracoes_fora_do_periodo() << QDate(2026, 4, 1) << QDate(2026, 4, 1)
        << QStringList{"01/04/2026 11:00:00 | 1 | ↩️ ALREADY RESTORED on 05/04/2026 09:30:00 into Local Folders / "
                       "Recovered_1",
                       "01/04/2026 10:00:00 | 1 | ↩️ ALREADY RESTORED on 05/04/2026 09:00:00 into Local Folders / "
                       "Recovered_1"};
    // T1 is shown although it is settled only the day after, and the restore without a run key
    // needs no settlement. T2, of 09:45, was withdrawn and must not appear.
    QTest::newRow("restores settled on a later day")
        << restauracoes_fora_do_periodo() << QDate(2026, 4, 5) << QDate(2026, 4, 5)
        << QStringList{"05/04/2026 09:30:00 | 1 | No deletion took place",
                       "05/04/2026 09:00:00 | 1 | No deletion took place"};
    QTest::newRow("the run's first day") << execucao_em_dois_dias() << QDate(2026, 4, 30) << QDate(2026, 4, 30)
                                         << QStringList{
                                                "30/04/2026 23:59:58 | 1 | ↩️ ALREADY RESTORED on 10/05/2026 "
                                                "09:00:00 into Local Folders / Recovered_1"};
    // The part after midnight stands alone with its own time and a count of 1, while the restore
    // that marks it lies outside the period. T3 is an entry of this day and has its own row.
    QTest::newRow("the run's second day")
        << execucao_em_dois_dias() << QDate(2026, 5, 1) << QDate(2026, 5, 1)
        << QStringList{"01/05/2026 09:00:00 | 1 | No deletion took place",
                       "01/05/2026 00:00:01 | 1 | ↩️ ALREADY RESTORED on 10/05/2026 09:00:00 into Local Folders / "
                       "Recovered_1"};
    // With both days in the period the two parts become one row, with the time of the first part
    // and a count of 1 + 1 = 2.
    QTest::newRow("both days") << execucao_em_dois_dias() << QDate(2026, 4, 30) << QDate(2026, 5, 1)
                               << QStringList{
                                      "01/05/2026 09:00:00 | 1 | No deletion took place",
                                      "30/04/2026 23:59:58 | 2 | ↩️ ALREADY RESTORED on 10/05/2026 09:00:00 "
                                      "into Local Folders / Recovered_1"};
}

void TstLeituraDiario::relatorio_nas_bordas_do_periodo() {
    QFETCH(Dias, dias);
    QFETCH(QDate, ini);
    QFETCH(QDate, fim);
    QFETCH(QStringList, linhas);
    Cofre c;
    QVERIFY(escrever_dias(c, dias));
    QStringList vistas;
    // The order of the entries is kept as returned, so the comparison at the end also checks that
    // the report lists the newest first.
    for (const EntradaRegistroAcoes &e : juntar_remocoes_do_periodo(ini, fim)) {
        const DescricaoEntradaRecuperacao d = descrever_entrada_recuperacao(e);
        QString l = d.quando + QStringLiteral(" | ") + d.qtd + QStringLiteral(" | ") + d.voltar;
        // The uncertainty is told only in the longer description, so it is looked for there and
        // added to the row as a short mark.
        if (d.detalhes.contains(QStringLiteral("may have happened")))
            l += QStringLiteral(" | may have happened");
        vistas << l;
    }
    QCOMPARE(vistas, linhas);
}

// Runs the tests without a graphical application, so no display is needed. The .moc include below
// it is required because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TstLeituraDiario)
#include "tst_leitura_diario.moc"
