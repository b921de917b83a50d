// The duplicate removal's journal entry: what the writer puts on a line is what
// the reader gets back, the lines of one run come back as one entry in the order
// the files were rewritten, and hostile counts never wrap.
#include "mailstore/entrada_remocao_duplicatas.h"

#include "mailstore/conteudo_removido.h"
#include "mailstore/hash.h"
#include "mailstore/journal_description.h"
#include "mailstore/liquidacao_registro.h"
#include "mailstore/trava_perfil.h"
#include "support/failing_device.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// Follows the journal of duplicate removals from writing to settling. Small builders make file
// records and journal lines; the first tests write or parse such lines, read them with
// EntradaRemocaoDuplicatas::ler and join them with juntar_remocoes_por_execucao. The last test
// journals a removal while both the old and the new file exist, changes the disk, lets
// liquidar_registros_pendentes decide what became of it, and then looks at the journal, the vault
// copies and the recovery description. TIVORE_VAULT_DIR must point into a temporary folder before
// the journal is used.
ArquivoRemocaoDuplicatas arquivo(const QString &nome, qint64 qtd, std::optional<QString> copia) {
    ArquivoRemocaoDuplicatas a;
    a.file = QStringLiteral("/p/Mail/Local Folders/") + nome;
    a.pasta = QStringLiteral("Local Folders / ") + nome;
    a.qtd = qtd;
    a.copia = std::move(copia);
    a.mensagens.push_back(resumo_mensagem_json(QStringLiteral("S ") + nome, QStringLiteral("a@b"),
                                               QStringLiteral("c@d"), QStringLiteral("01/01/2024 10:00")));
    return a;
}

// Goes through como_entrada, so the type, the summary and the keys come from the code under test.
// When lines are joined, execucao groups them and parte orders their files.
EntradaRegistroAcoes linha(const QString &quando, const QString &execucao, qint64 parte, qint64 total,
                           const QList<ArquivoRemocaoDuplicatas> &arquivos) {
    EntradaRemocaoDuplicatas e;
    e.quando = quando;
    e.execucao = execucao;
    e.parte = parte;
    e.total = total;
    e.arquivos = arquivos;
    return e.como_entrada();
}

QStringList nomes(const EntradaRemocaoDuplicatas &e) {
    QStringList r;
    for (const ArquivoRemocaoDuplicatas &a : e.arquivos)
        r << QFileInfo(a.file).fileName();
    return r;
}

} // namespace

class TstEntradaRemocaoDuplicatas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls init before each test function and each data row, but the folder lives as long
    // as the test object. Another test that journals on 2026-03-05 in this vault could therefore
    // change the single entry that ida_e_volta_pelo_diario expects.
    void init() {
        QVERIFY(_tmp.isValid());
        qputenv("TIVORE_VAULT_DIR", _tmp.filePath(QStringLiteral("vault")).toUtf8());
    }

    // Written to the day file and read back from it: every member survives, and
    // the keys keep the form the Recovery report and older entries use.
    void ida_e_volta_pelo_diario() {
        const QDateTime agora(QDate(2026, 3, 5), QTime(14, 7, 9));
        const QString erro = registrar_arquivo_remocao(
            agora, QStringLiteral("run-1"), 2, 3, arquivo(QStringLiteral("Inbox"), 3, QStringLiteral("/v/x.mbox")));
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
        const QList<EntradaRegistroAcoes> lidas = carregar_registro_acoes(agora.date(), agora.date());
        QCOMPARE(lidas.size(), 1);
        QCOMPARE(lidas[0].tipo(), QString::fromLatin1(TIPO_REMOCAO_DUPLICATAS));
        QCOMPARE(*lidas[0].resumo(), QStringLiteral("Deleted 3 duplicate email(s)"));
        const JsonOrdenado det = lidas[0].detalhes();
        // JsonOrdenado is iterated in the order its keys were inserted, so this list pins the
        // order of the keys as well as their names.
        QStringList chaves;
        for (auto it = det.begin(); it != det.end(); ++it)
            chaves << QString::fromStdString(it.key());
        // "pendente": the line is written before its file is replaced, and counts once settled.
        QCOMPARE(chaves, (QStringList{"total", "arquivos", "execucao", "parte", "pendente"}));
        QStringList chaves_arquivo;
        for (auto it = det["arquivos"][0].begin(); it != det["arquivos"][0].end(); ++it)
            chaves_arquivo << QString::fromStdString(it.key());
        // The record from arquivo leaves novo, antigo, conteudo and copia_marca unset, and an
        // unset member must not add a key to the line.
        QCOMPARE(chaves_arquivo, (QStringList{"file", "pasta", "qtd", "copia", "mensagens"}));

        const std::optional<EntradaRemocaoDuplicatas> e = EntradaRemocaoDuplicatas::ler(lidas[0]);
        QVERIFY(e);
        QCOMPARE(e->quando, QStringLiteral("2026-03-05 14:07:09"));
        QCOMPARE(e->execucao, QStringLiteral("run-1"));
        QCOMPARE(e->parte, 2);
        QCOMPARE(e->total, 3);
        QCOMPARE(e->arquivos.size(), 1);
        const ArquivoRemocaoDuplicatas esperado = arquivo(QStringLiteral("Inbox"), 3, QStringLiteral("/v/x.mbox"));
        QCOMPARE(e->arquivos[0].file, esperado.file);
        QCOMPARE(e->arquivos[0].pasta, esperado.pasta);
        QCOMPARE(e->arquivos[0].qtd, 3);
        QCOMPARE(e->arquivos[0].copia, esperado.copia);
        QCOMPARE(e->arquivos[0].mensagens, esperado.mensagens);
    }

    // Lines of one run, whatever order the reader lists them in (equal seconds
    // keep file order, later seconds come first), join into one entry at the place
    // of the run's newest line; other entries and runs stay apart and in place.
    void linhas_de_uma_execucao_se_juntam() {
        EntradaRegistroAcoes backup;
        backup.dados = {{"quando", "2026-03-05 14:00:05"}, {"tipo", "backup"}, {"resumo", "B"}, {"detalhes", {}}};
        EntradaRegistroAcoes antiga; // a removal journalled before runs had a key
        antiga.dados = {{"quando", "2026-03-05 13:00:00"},
                        {"tipo", "remocao_duplicatas"},
                        {"resumo", "Deleted 1 duplicate email(s)"},
                        {"detalhes", {{"total", 1}, {"arquivos", JsonOrdenado::array()}}}};
        // The lines of r1 arrive as parts 2, 0 and 1, with other entries between them.
        const QList<EntradaRegistroAcoes> lidas{
            linha("2026-03-05 14:00:09", "r1", 2, 1, {arquivo("Trash", 1, QStringLiteral("/v/t.mbox"))}),
            linha("2026-03-05 14:00:07", "r2", 0, 5, {arquivo("Other", 5, QStringLiteral("/v/o.mbox"))}),
            linha("2026-03-05 14:00:03", "r1", 0, 2, {arquivo("Inbox", 2, QStringLiteral("/v/i.mbox"))}),
            backup,
            linha("2026-03-05 14:00:03", "r1", 1, 4, {arquivo("Sent", 4, std::nullopt)}),
            antiga,
        };
        const QList<EntradaRegistroAcoes> juntas = juntar_remocoes_por_execucao(lidas);
        // Six lines become four: the three of r1 join, while r2, the backup and the removal
        // without a run key stay single.
        QCOMPARE(juntas.size(), 4);
        const std::optional<EntradaRemocaoDuplicatas> r1 = EntradaRemocaoDuplicatas::ler(juntas[0]);
        QVERIFY(r1);
        QCOMPARE(r1->execucao, QStringLiteral("r1"));
        // The joined entry stands where the newest line stood, that of 14:00:09, but carries the
        // time of part 0, 14:00:03.
        QCOMPARE(r1->quando, QStringLiteral("2026-03-05 14:00:03"));
        // The sum over the three lines, 1 + 2 + 4 = 7; the summary checked below has to follow it.
        QCOMPARE(r1->total, 7);
        // Ordered by parte, not by place in the list: Inbox is 0, Sent is 1, Trash is 2.
        QCOMPARE(nomes(*r1), (QStringList{"Inbox", "Sent", "Trash"}));
        QCOMPARE(r1->arquivos[1].copia, std::nullopt);
        QCOMPARE(*juntas[0].resumo(), QStringLiteral("Deleted 7 duplicate email(s)"));
        QCOMPARE(EntradaRemocaoDuplicatas::ler(juntas[1])->execucao, QStringLiteral("r2"));
        QCOMPARE(juntas[2].dados, backup.dados);
        // Without a run key there is nothing to join by, so the JSON must come back unchanged.
        QCOMPARE(juntas[3].dados, antiga.dados);
    }

    // Counts as a hostile or broken line may hold them: never negative, never wrapped.
    void contagens_hostis_data() {
        // The counts are kept as raw JSON text so that a row can hold what a qint64 cannot.
        QTest::addColumn<QByteArray>("total");
        QTest::addColumn<QByteArray>("qtd");
        QTest::addColumn<qint64>("total_lido");
        QTest::addColumn<qint64>("qtd_lida");
        const qint64 max = std::numeric_limits<qint64>::max();
        QTest::newRow("ordinary") << QByteArray("3") << QByteArray("2") << qint64(3) << qint64(2);
        QTest::newRow("negative") << QByteArray("-2") << QByteArray("-1") << qint64(0) << qint64(0);
        // The first number is 2^64 - 2, which a plain cast to qint64 would turn into -2; the
        // second is one above the qint64 maximum and would become the minimum. Both must stop at
        // the maximum.
        QTest::newRow("above 64 bits signed")
            << QByteArray("18446744073709551614") << QByteArray("9223372036854775808") << max << max;
        // 2.5 is not rounded and the quoted 7 is not converted: a count that is no whole JSON
        // number reads as 0.
        QTest::newRow("fraction and text") << QByteArray("2.5") << QByteArray("\"7\"") << qint64(0) << qint64(0);
        QTest::newRow("null") << QByteArray("null") << QByteArray("null") << qint64(0) << qint64(0);
    }
    void contagens_hostis() {
        QFETCH(QByteArray, total);
        QFETCH(QByteArray, qtd);
        QFETCH(qint64, total_lido);
        QFETCH(qint64, qtd_lida);
        EntradaRegistroAcoes e;
        // The file record holds nothing but qtd, so the row also shows that missing keys do not
        // make the reading fail.
        e.dados = JsonOrdenado::parse("{\"quando\": \"2026-03-05 10:00:00\", \"tipo\": \"remocao_duplicatas\", "
                                      "\"detalhes\": {\"total\": " +
                                      total.toStdString() + ", \"arquivos\": [{\"qtd\": " + qtd.toStdString() + "}]}}");
        const std::optional<EntradaRemocaoDuplicatas> r = EntradaRemocaoDuplicatas::ler(e);
        QVERIFY(r);
        QCOMPARE(r->total, total_lido);
        QCOMPARE(r->arquivos.size(), 1);
        QCOMPARE(r->arquivos[0].qtd, qtd_lida);
    }

    // Two parts of one run whose counts add past 64 bits: the sum stays at the top.
    void soma_de_partes_nao_transborda() {
        const qint64 max = std::numeric_limits<qint64>::max();
        // max - 1 + 5 would pass the maximum by 4, and overflow of a signed integer is undefined
        // behaviour, so the sum has to be limited before it is made.
        const QList<EntradaRegistroAcoes> lidas{linha("2026-03-05 10:00:01", "r", 1, max - 1, {}),
                                                linha("2026-03-05 10:00:00", "r", 0, 5, {})};
        QCOMPARE(EntradaRemocaoDuplicatas::ler(juntar_remocoes_por_execucao(lidas).at(0))->total, max);
        // A negative count is taken as 0 before adding: -4 and 3 give 3, not -1.
        QCOMPARE(somar_contagens(-4, 3), 3);
    }

    // Not a duplicate removal: nothing to read.
    void outro_tipo() {
        // The entry has a total under detalhes just as a removal has; the different tipo is what
        // makes ler return nothing.
        EntradaRegistroAcoes e;
        e.dados = {{"tipo", "restauracao"}, {"detalhes", {{"total", 2}}}};
        QVERIFY(!EntradaRemocaoDuplicatas::ler(e));
    }

    // A line written before its file was replaced, then the run killed, then what Thunderbird or the user did
    // to the file: the next lock of that profile settles it from the disk. A line that lists what left the file
    // by content is decided by those messages when the file is no longer the old or the new one; a removal that
    // may have happened stays offered; a copy goes only when it is the line's own, beside the untouched file.
    void liquidacao_pelo_disco_data() {
        // Names what happens to the files between journalling and settling. The test compares
        // these strings literally, so a new name needs its own branch there; a name without one,
        // such as antigo, leaves the disk as it was.
        QTest::addColumn<QString>("disco");
        QTest::addColumn<bool>("conteudo"); // written with "conteudo" and "copia_marca"
        QTest::addColumn<bool>("deste_perfil");
        QTest::addColumn<QString>("esperado"); // confirmada, retirada, incerta, pendente
        QTest::addColumn<bool>("copia_fica");
        QTest::newRow("the file is the new one: confirmed") << "novo" << true << true << "confirmada" << true;
        QTest::newRow("still the old one: withdrawn, copy removed") << "antigo" << true << true << "retirada" << false;
        QTest::newRow("the old one, grown since: withdrawn") << "antigo_cresceu" << true << true << "retirada" << false;
        QTest::newRow("replaced by a file without them: confirmed") << "outro" << true << true << "confirmada" << true;
        QTest::newRow("compacted after the replace: confirmed")
            << "compactado_feito" << true << true << "confirmada" << true;
        // Both removed messages are still in the compacted file, so the removal did not happen.
        // The file is no longer the untouched old one, though, and so the copy stays.
        QTest::newRow("compacted without the replace: withdrawn, copy kept")
            << "compactado_nao_feito" << true << true << "retirada" << true;
        // Inbox is missing by name in both renamed rows, yet the outcome is not the uncertain one
        // of a file that is gone: the settlement has to recognise the file under its new name in
        // the same folder.
        QTest::newRow("renamed after the replace: confirmed")
            << "renomeado_feito" << true << true << "confirmada" << true;
        QTest::newRow("renamed without the replace: withdrawn, copy removed")
            << "renomeado_nao_feito" << true << true << "retirada" << false;
        QTest::newRow("the profile copied back after the replace: confirmed")
            << "copiado_feito" << true << true << "confirmada" << true;
        QTest::newRow("the file gone: may have happened") << "ausente" << true << true << "incerta" << true;
        QTest::newRow("the file unreadable: may have happened") << "ilegivel" << true << true << "incerta" << true;
        QTest::newRow("one removed message gone, one still there: may have happened")
            << "parcial" << true << true << "incerta" << true;
        // Here copia names the Inbox copy while copia_marca describes the Sent one. The two
        // disagree, so neither copy may be deleted.
        QTest::newRow("a hand-made line naming another run's copy: withdrawn, that copy kept")
            << "copia_alheia" << true << true << "retirada" << true;
        QTest::newRow("another profile's line: left pending") << "antigo" << true << false << "pendente" << true;
        // Lines written before lines told their content or their copy.
        QTest::newRow("older line, the new one: confirmed") << "novo" << false << true << "confirmada" << true;
        QTest::newRow("older line, the old one: withdrawn, copy kept")
            << "antigo" << false << true << "retirada" << true;
        // The same disk as in the row that is confirmed above, with the opposite outcome: without
        // conteudo there are no messages to look for, and a file that is not the new one counts as
        // not replaced.
        QTest::newRow("older line, replaced by something else: withdrawn, copy kept")
            << "outro" << false << true << "retirada" << true;
        QTest::newRow("older line, the file gone: may have happened")
            << "ausente" << false << true << "incerta" << true;
    }
    void liquidacao_pelo_disco() {
        QFETCH(QString, disco);
        QFETCH(bool, conteudo);
        QFETCH(bool, deste_perfil);
        QFETCH(QString, esperado);
        QFETCH(bool, copia_fica);
        QTemporaryDir tmp;
        const QByteArray cofre_antes = qgetenv("TIVORE_VAULT_DIR");
        // Each row needs its own vault: the test loads the journal over all dates, and a line left
        // by an earlier row would be counted too.
        qputenv("TIVORE_VAULT_DIR", tmp.filePath(QStringLiteral("vault")).toUtf8());
        // A failed check returns from the middle of the test, so a scope guard puts the variable
        // back on that path as well.
        const auto repor_cofre = qScopeGuard([&] { qputenv("TIVORE_VAULT_DIR", cofre_antes); });
        // Creates missing folders and reports a short write as failure. The QFile closes when the
        // lambda returns, so the bytes are on disk before a mark or a hash is taken from them.
        const auto escrever = [](const QString &c, const QByteArray &b) {
            QDir().mkpath(QFileInfo(c).absolutePath());
            QFile f(c);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b) == b.size();
        };
        // Beside the file, as Thunderbird compacts: the rest written anew, renamed over it.
        const auto trocar_por = [&](const QString &c, const QByteArray &b) {
            // std::rename replaces an existing target, which QFile::rename refuses to do. The
            // result is another file under the old name, not the old file with new bytes.
            const QString beside = c + QStringLiteral(".compacting");
            return escrever(beside, b) && std::rename(QFile::encodeName(beside), QFile::encodeName(c)) == 0;
        };
        // Throughout this test a and d are the messages that stay, b and c the duplicates that are
        // removed.
        const QByteArray a = testsupport::MessageBuilder(1).build(), b = testsupport::MessageBuilder(2).build(),
                         c = testsupport::MessageBuilder(3).build(), d = testsupport::MessageBuilder(4).build();
        const QString perfil = tmp.filePath(QStringLiteral("perfil"));
        QVERIFY(escrever(perfil + QStringLiteral("/prefs.js"), "// prefs\n"));
        const QString inbox = perfil + QStringLiteral("/Mail/Local Folders/Inbox");
        const QString renomeado = perfil + QStringLiteral("/Mail/Local Folders/Inbox renamed");
        const QString novo = perfil + QStringLiteral("/Mail/Local Folders/.Inbox.abc.tivore_tmp");
        const QString copia = tmp.filePath(QStringLiteral("vault/01-02-2026/101010_duplicatas_Inbox.mbox"));
        const QString outra_copia = tmp.filePath(QStringLiteral("vault/01-02-2026/090909_duplicatas_Sent.mbox"));
        // The state just before the replace: the old file with all four messages, the new one
        // beside it with a and d, and the copy with b and c.
        QVERIFY(escrever(inbox, a + b + c + d));
        QVERIFY(escrever(novo, a + d));
        QVERIFY(escrever(copia, b + c));
        // Holds b and c too, but one message more, so its mark and hash differ from those of the
        // Inbox copy.
        QVERIFY(escrever(outra_copia, b + c + testsupport::MessageBuilder(5).build()));
        ArquivoRemocaoDuplicatas linha_ = arquivo(QStringLiteral("Inbox"), 2, copia);
        linha_.file = inbox;
        // Both marks must be taken before the disk changes below, since they record what the new
        // and the old file looked like when the line was written.
        linha_.novo = marca_json(*marca_de(novo));
        linha_.antigo = marca_json(*marca_de(inbox));
        if (conteudo) {
            mailstore::ContagemConteudo cc;
            // Every message of the old file is counted, not just the removed ones; the second
            // argument is true for b and c, and cc.removido() gives what goes into the line.
            for (const QByteArray &m : {a, b, c, d})
                cc.adicionar(mailstore::resumo_conteudo_mensagem(m), m == b || m == c);
            linha_.conteudo = mailstore::conteudo_removido_json(cc.removido());
            // The copy as its run wrote it; a hand-made line names one it did not write.
            const QString marcada = disco == QLatin1String("copia_alheia") ? outra_copia : copia;
            linha_.copia_marca = marca_json(*marca_de(marcada));
            // The hash is added to the mark by hand and must be read from the same file, or the
            // line would describe a copy that does not exist.
            linha_.copia_marca["sha256"] = mailstore::sha256(testsupport::read_file(marcada)).toHex().toStdString();
        }
        // Part 0 of a run that removes 2 messages, b and c. Nothing has been replaced yet, so the
        // line starts out pending.
        QVERIFY(
            registrar_arquivo_remocao(QDateTime::currentDateTime(), QStringLiteral("run-k"), 0, 2, linha_).isEmpty());
        testsupport::FalhasInjetadas falhas;
        // These four rows carry the replace through, as a run killed right after it would leave
        // the disk. The old file is removed first because QFile::rename does not overwrite.
        if (disco == QLatin1String("novo") || disco == QLatin1String("compactado_feito") ||
            disco == QLatin1String("renomeado_feito") || disco == QLatin1String("copiado_feito"))
            QVERIFY(QFile::remove(inbox) && QFile::rename(novo, inbox));
        // A separate if, not an else: the compacted, renamed and copied rows that end in _feito
        // have passed the replace above and now change the new file further.
        if (disco == QLatin1String("outro"))
            QVERIFY(trocar_por(inbox, testsupport::MessageBuilder(9).build()));
        else if (disco == QLatin1String("antigo_cresceu")) {
            // Message 8 goes after the four old ones, so the old content is still there as the
            // start of the file. The QFile closes at the end of this block, before the settlement
            // reads it.
            QFile f(inbox);
            QVERIFY(f.open(QIODevice::Append) && f.write(testsupport::MessageBuilder(8).build()) > 0);
        } else if (disco == QLatin1String("compactado_feito"))
            QVERIFY(trocar_por(inbox, d)); // the user deleted the first message
        else if (disco == QLatin1String("compactado_nao_feito"))
            QVERIFY(trocar_por(inbox, b + c + d));
        else if (disco == QLatin1String("renomeado_feito") || disco == QLatin1String("renomeado_nao_feito"))
            QVERIFY(QFile::rename(inbox, renomeado));
        else if (disco == QLatin1String("copiado_feito"))
            QVERIFY(trocar_por(inbox, testsupport::read_file(inbox)));
        else if (disco == QLatin1String("ausente"))
            QVERIFY(QFile::remove(inbox));
        else if (disco == QLatin1String("ilegivel"))
            falhas.leitura_falha(QStringLiteral("/Inbox"));
        else if (disco == QLatin1String("parcial"))
            QVERIFY(trocar_por(inbox, a + b + d));
        // Loads and joins the journal anew on each call. The line carries the current time, hence
        // the range over all years, and the type filter keeps the entries of the settlement itself
        // out of the count.
        const auto juntas = [] {
            QList<EntradaRegistroAcoes> r;
            for (const EntradaRegistroAcoes &e :
                 juntar_remocoes_por_execucao(carregar_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31))))
                if (e.tipo() == QLatin1StringView(TIPO_REMOCAO_DUPLICATAS))
                    r << e;
            return r;
        };
        QCOMPARE(juntas().size(), qsizetype(0)); // pending: not offered yet
        const QStringList linhas = liquidar_registros_pendentes(deste_perfil ? mailstore::raiz_perfil_de(inbox)
                                                                             : tmp.filePath(QStringLiteral("outro")));
        // One text comes back for the settled line whatever its outcome; for another profile's
        // line there is none.
        QCOMPARE(linhas.size(), deste_perfil ? 1 : 0);
        // An uncertain removal is listed like a confirmed one, so that its copy can still be
        // restored. Withdrawn and pending lines are not listed.
        const bool contada = esperado == QLatin1String("confirmada") || esperado == QLatin1String("incerta");
        const QList<EntradaRegistroAcoes> contadas = juntas();
        QCOMPARE(contadas.size(), qsizetype(contada ? 1 : 0));
        QCOMPARE(QFileInfo::exists(copia), copia_fica);
        // Holds in every row, also where the line names this copy through copia_marca.
        QVERIFY(QFileInfo::exists(outra_copia));
        const QList<EntradaRegistroAcoes> todas = carregar_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31));
        // Whether an entry is pending is judged against the settlements found in the same list, so
        // both must come from one load made after the settling.
        const Liquidacoes liq = liquidacoes_em(todas);
        const bool pendente = std::any_of(todas.begin(), todas.end(),
                                          [&](const EntradaRegistroAcoes &e) { return entrada_pendente(e, liq); });
        QCOMPARE(pendente, esperado == QLatin1String("pendente"));
        QCOMPARE(liquidacoes_incertas(todas).size(), qsizetype(esperado == QLatin1String("incerta") ? 1 : 0));
        // The report says what the settlement could not tell.
        if (contada) {
            // contadas has exactly one entry here, as checked above, so first() has something to
            // return.
            const DescricaoEntradaRecuperacao desc = descrever_entrada_recuperacao(contadas.first());
            QCOMPARE(desc.detalhes.contains(QStringLiteral("may have happened")), esperado == QLatin1String("incerta"));
            QVERIFY(desc.restauravel);
        }
        // Settled once: the next lock finds nothing more to do.
        if (deste_perfil)
            QCOMPARE(liquidar_registros_pendentes(mailstore::raiz_perfil_de(inbox)), QStringList());
    }

private:
    // Holds the vault that init names; liquidacao_pelo_disco uses a folder of its own instead.
    QTemporaryDir _tmp;
};

// Runs the tests under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstEntradaRemocaoDuplicatas)
#include "tst_entrada_remocao_duplicatas.moc"
