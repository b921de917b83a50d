// The duplicate removal's journal entry: what the writer puts on a line is what
// the reader gets back, the lines of one run come back as one entry in the order
// the files were rewritten, and hostile counts never wrap.
#include "mailstore/entrada_remocao_duplicatas.h"

#include "mailstore/liquidacao_registro.h"
#include "mailstore/trava_perfil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <limits>

namespace {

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
        QStringList chaves;
        for (auto it = det.begin(); it != det.end(); ++it)
            chaves << QString::fromStdString(it.key());
        // "pendente": the line is written before its file is replaced, and counts once settled.
        QCOMPARE(chaves, (QStringList{"total", "arquivos", "execucao", "parte", "pendente"}));
        QStringList chaves_arquivo;
        for (auto it = det["arquivos"][0].begin(); it != det["arquivos"][0].end(); ++it)
            chaves_arquivo << QString::fromStdString(it.key());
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
        const QList<EntradaRegistroAcoes> lidas{
            linha("2026-03-05 14:00:09", "r1", 2, 1, {arquivo("Trash", 1, QStringLiteral("/v/t.mbox"))}),
            linha("2026-03-05 14:00:07", "r2", 0, 5, {arquivo("Other", 5, QStringLiteral("/v/o.mbox"))}),
            linha("2026-03-05 14:00:03", "r1", 0, 2, {arquivo("Inbox", 2, QStringLiteral("/v/i.mbox"))}),
            backup,
            linha("2026-03-05 14:00:03", "r1", 1, 4, {arquivo("Sent", 4, std::nullopt)}),
            antiga,
        };
        const QList<EntradaRegistroAcoes> juntas = juntar_remocoes_por_execucao(lidas);
        QCOMPARE(juntas.size(), 4);
        const std::optional<EntradaRemocaoDuplicatas> r1 = EntradaRemocaoDuplicatas::ler(juntas[0]);
        QVERIFY(r1);
        QCOMPARE(r1->execucao, QStringLiteral("r1"));
        QCOMPARE(r1->quando, QStringLiteral("2026-03-05 14:00:03"));
        QCOMPARE(r1->total, 7);
        QCOMPARE(nomes(*r1), (QStringList{"Inbox", "Sent", "Trash"}));
        QCOMPARE(r1->arquivos[1].copia, std::nullopt);
        QCOMPARE(*juntas[0].resumo(), QStringLiteral("Deleted 7 duplicate email(s)"));
        QCOMPARE(EntradaRemocaoDuplicatas::ler(juntas[1])->execucao, QStringLiteral("r2"));
        QCOMPARE(juntas[2].dados, backup.dados);
        QCOMPARE(juntas[3].dados, antiga.dados);
    }

    // Counts as a hostile or broken line may hold them: never negative, never wrapped.
    void contagens_hostis_data() {
        QTest::addColumn<QByteArray>("total");
        QTest::addColumn<QByteArray>("qtd");
        QTest::addColumn<qint64>("total_lido");
        QTest::addColumn<qint64>("qtd_lida");
        const qint64 max = std::numeric_limits<qint64>::max();
        QTest::newRow("ordinary") << QByteArray("3") << QByteArray("2") << qint64(3) << qint64(2);
        QTest::newRow("negative") << QByteArray("-2") << QByteArray("-1") << qint64(0) << qint64(0);
        QTest::newRow("above 64 bits signed")
            << QByteArray("18446744073709551614") << QByteArray("9223372036854775808") << max << max;
        QTest::newRow("fraction and text") << QByteArray("2.5") << QByteArray("\"7\"") << qint64(0) << qint64(0);
        QTest::newRow("null") << QByteArray("null") << QByteArray("null") << qint64(0) << qint64(0);
    }
    void contagens_hostis() {
        QFETCH(QByteArray, total);
        QFETCH(QByteArray, qtd);
        QFETCH(qint64, total_lido);
        QFETCH(qint64, qtd_lida);
        EntradaRegistroAcoes e;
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
        const QList<EntradaRegistroAcoes> lidas{linha("2026-03-05 10:00:01", "r", 1, max - 1, {}),
                                                linha("2026-03-05 10:00:00", "r", 0, 5, {})};
        QCOMPARE(EntradaRemocaoDuplicatas::ler(juntar_remocoes_por_execucao(lidas).at(0))->total, max);
        QCOMPARE(somar_contagens(-4, 3), 3);
    }

    // Not a duplicate removal: nothing to read.
    void outro_tipo() {
        EntradaRegistroAcoes e;
        e.dados = {{"tipo", "restauracao"}, {"detalhes", {{"total", 2}}}};
        QVERIFY(!EntradaRemocaoDuplicatas::ler(e));
    }

    // A line written before its file was replaced, then the run killed: the next lock of that
    // profile settles it from the disk, and only a removal that happened is counted.
    void liquidacao_pelo_disco_data() {
        QTest::addColumn<QString>("disco");
        QTest::addColumn<bool>("deste_perfil");
        QTest::addColumn<bool>("contada");
        QTest::addColumn<bool>("copia_fica");
        QTest::addColumn<bool>("pendente_depois");
        QTest::newRow("the file is the new one: confirmed") << "novo" << true << true << true << false;
        QTest::newRow("still the old one: withdrawn, copy removed") << "antigo" << true << false << false << false;
        QTest::newRow("the old one, grown since: withdrawn") << "antigo_cresceu" << true << false << false << false;
        QTest::newRow("replaced by something else: withdrawn, copy kept") << "outro" << true << false << true << false;
        QTest::newRow("another profile's line: left pending") << "antigo" << false << false << true << true;
    }
    void liquidacao_pelo_disco() {
        QFETCH(QString, disco);
        QFETCH(bool, deste_perfil);
        QFETCH(bool, contada);
        QFETCH(bool, copia_fica);
        QFETCH(bool, pendente_depois);
        QTemporaryDir tmp;
        const QByteArray cofre_antes = qgetenv("TIVORE_VAULT_DIR");
        qputenv("TIVORE_VAULT_DIR", tmp.filePath(QStringLiteral("vault")).toUtf8());
        const auto escrever = [](const QString &c, const QByteArray &b) {
            QDir().mkpath(QFileInfo(c).absolutePath());
            QFile f(c);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b) == b.size();
        };
        const QString perfil = tmp.filePath(QStringLiteral("perfil"));
        QVERIFY(escrever(perfil + QStringLiteral("/prefs.js"), "// prefs\n"));
        const QString inbox = perfil + QStringLiteral("/Mail/Local Folders/Inbox");
        const QString novo = inbox + QStringLiteral(".abc.tivore_tmp");
        const QString copia = tmp.filePath(QStringLiteral("vault/01-02-2026/101010_duplicatas_Inbox.mbox"));
        QVERIFY(escrever(inbox, "From a\nA\n\nFrom b\nB\n"));
        QVERIFY(escrever(novo, "From a\nA\n"));
        QVERIFY(escrever(copia, "From b\nB\n"));
        ArquivoRemocaoDuplicatas a = arquivo(QStringLiteral("Inbox"), 1, copia);
        a.file = inbox;
        a.novo = marca_json(*marca_de(novo));
        a.antigo = marca_json(*marca_de(inbox));
        QVERIFY(registrar_arquivo_remocao(QDateTime::currentDateTime(), QStringLiteral("run-k"), 0, 1, a).isEmpty());
        if (disco == QLatin1String("novo")) {
            QVERIFY(QFile::remove(inbox) && QFile::rename(novo, inbox));
        } else if (disco == QLatin1String("outro")) {
            QVERIFY(QFile::remove(inbox) && escrever(inbox, "From c\nC\n"));
        } else if (disco == QLatin1String("antigo_cresceu")) {
            QFile f(inbox);
            QVERIFY(f.open(QIODevice::Append) && f.write("\nFrom d\nD\n") > 0);
        }
        const auto contadas = [] {
            qsizetype n = 0;
            for (const EntradaRegistroAcoes &e :
                 juntar_remocoes_por_execucao(carregar_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31))))
                n += e.tipo() == QLatin1StringView(TIPO_REMOCAO_DUPLICATAS);
            return n;
        };
        QCOMPARE(contadas(), qsizetype(0)); // pending: not offered yet
        const QStringList linhas = liquidar_registros_pendentes(deste_perfil ? mailstore::raiz_perfil_de(inbox)
                                                                             : tmp.filePath(QStringLiteral("outro")));
        QCOMPARE(linhas.size(), deste_perfil ? 1 : 0);
        QCOMPARE(contadas(), qsizetype(contada ? 1 : 0));
        QCOMPARE(QFileInfo::exists(copia), copia_fica);
        const QList<EntradaRegistroAcoes> todas = carregar_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31));
        const Liquidacoes liq = liquidacoes_em(todas);
        const bool pendente = std::any_of(todas.begin(), todas.end(),
                                          [&](const EntradaRegistroAcoes &e) { return entrada_pendente(e, liq); });
        QCOMPARE(pendente, pendente_depois);
        // Settled once: the next lock finds nothing more to do.
        if (deste_perfil)
            QCOMPARE(liquidar_registros_pendentes(mailstore::raiz_perfil_de(inbox)), QStringList());
        qputenv("TIVORE_VAULT_DIR", cofre_antes);
    }

private:
    QTemporaryDir _tmp;
};

QTEST_GUILESS_MAIN(TstEntradaRemocaoDuplicatas)
#include "tst_entrada_remocao_duplicatas.moc"
