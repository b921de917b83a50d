// A duplicate removal killed at every file-changing step, then what a user does
// next (the restore, or the removal again and the restore): the profile ends with
// its original messages copy for copy and every journal line is true. A removal
// restored once is restored again only when the user says so. Copies kept in a
// file the profile lock cut back are never taken as proof to remove the others.
#include "cenario_remocao.h"

#include "analysis/duplicate_finder_worker.h"
#include "support/passos_amostrados.h"

#include <unistd.h>

using namespace remocaotest;

class TstRemocaoDepoisDaMorte : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killed_removal_then_what_a_user_does_data();
    void killed_removal_then_what_a_user_does();
    void restoring_again_asks_first();
    void kept_copies_cut_back_under_the_lock_data();
    void kept_copies_cut_back_under_the_lock();
};

void TstRemocaoDepoisDaMorte::killed_removal_then_what_a_user_does_data() {
    QTest::addColumn<QString>("toque");
    QTest::addColumn<bool>("de_novo");
    // What Thunderbird does between the kill and the next run, to the file the killed run was at.
    const QList<QPair<const char *, const char *>> toques{{"", "nothing else"},
                                                          {"compactacao", "Thunderbird compacts the file"},
                                                          {"arquivada", "Thunderbird files a message into it"},
                                                          {"renomeada", "the user renames the folder"},
                                                          {"perfil_copiado", "the profile is copied back (cp -a)"}};
    for (const auto &[toque, nome] : toques) {
        QTest::addRow("%s, then the restore", nome) << QString::fromLatin1(toque) << false;
        QTest::addRow("%s, then the removal again and the restore", nome) << QString::fromLatin1(toque) << true;
    }
}

void TstRemocaoDepoisDaMorte::killed_removal_then_what_a_user_does() {
    QFETCH(QString, toque);
    QFETCH(bool, de_novo);
    QList<int> pontos;
    {
        Cenario c(true);
        const RemocaoPorArquivo pedido = c.pedido();
        const QList<testsupport::PassoVisto> passos = testsupport::passos_de([&] { return remover(pedido); });
        // With a touch, the steps where the disk and the journal can disagree, and one of each other kind.
        for (int n = 1; n <= passos.size(); ++n)
            pontos << n;
        if (!toque.isEmpty())
            pontos = testsupport::pontos_de_morte(passos, [&](const QString &f) { return c.arquivos.contains(f); });
        qInfo("%lld of %lld kill points", qint64(pontos.size()), qint64(passos.size()));
    }
    for (const int n : std::as_const(pontos)) {
        const QByteArray quando = QStringLiteral("killed at step %1").arg(n).toUtf8();
        Cenario c(true);
        const RemocaoPorArquivo pedido = c.pedido();
        QVERIFY2(testsupport::executar_e_morrer_no_passo([&] { return remover(pedido); }, n).morreu,
                 quando.constData());
        c.tocar(toque, c.arquivo_pendente());
        if (de_novo) {
            // The program is started again (which settles what the killed run left pending), then the removal.
            (void)liquidar_registros_no_inicio();
            QCOMPARE(remover(c.pedido()), 0);
            QVERIFY2(c.perfil_inteiro() == c.esperadas_sem_duplicatas(), quando.constData());
            c.diario_verdadeiro(quando.constData());
            c.conservado(quando.constData());
        }
        // The restore offers every copy that left a file, once: the profile holds its messages again.
        c.restaurar_tudo(quando.constData());
        QVERIFY2(c.perfil_inteiro() == c.esperadas(), quando.constData());
        c.diario_verdadeiro(quando.constData());
        // The rewrite's left-overs go at the next rewrite of the profile.
        if (de_novo)
            QVERIFY2(c.restos().isEmpty(), qPrintable(c.restos().join(u',')));
    }
}

void TstRemocaoDepoisDaMorte::restoring_again_asks_first() {
    Cenario c;
    QCOMPARE(remover(c.pedido()), 0);
    const std::optional<EntradaRegistroAcoes> e = ultima_remocao_duplicatas();
    QVERIFY(e);
    OpcoesRestauracao opcoes;
    opcoes.thunderbird_aberto = [] { return false; };
    int perguntas = 0;
    bool resposta = false;
    QString texto;
    opcoes.confirmar_repeticao = [&](const JsonOrdenado &restauracoes) {
        ++perguntas;
        texto = texto_restaurar_de_novo(restauracoes, planejar_restauracao(*e).total);
        return resposta;
    };
    const QDateTime t0 = QDateTime::currentDateTime();
    QCOMPARE(executar_restauracao(*e, c.perfil, c.local_folders, {}, t0, opcoes).estado,
             ExecucaoRestauracao::Estado::Feita);
    QCOMPARE(perguntas, 0); // never restored before: nothing to ask
    const QStringList primeira = QDir(c.local_folders).entryList({QStringLiteral("Recovered_*")}, QDir::Files);
    QCOMPARE(primeira.size(), 1);

    // The report shows it restored: when, and into which folder.
    const std::optional<EntradaRegistroAcoes> relida = ultima_remocao_duplicatas();
    QVERIFY(relida);
    const DescricaoEntradaRecuperacao d = descrever_entrada_recuperacao(*relida);
    QVERIFY2(d.voltar.contains(QStringLiteral("ALREADY RESTORED")) && d.voltar.contains(primeira.first()),
             qPrintable(d.voltar));
    QVERIFY2(d.detalhes.contains(primeira.first()), qPrintable(d.detalhes));
    QVERIFY(d.restauravel);

    // No: nothing is added.
    QCOMPARE(executar_restauracao(*relida, c.perfil, c.local_folders, {}, t0.addSecs(5), opcoes).estado,
             ExecucaoRestauracao::Estado::JaRestaurada);
    QCOMPARE(perguntas, 1);
    QVERIFY2(texto.contains(primeira.first()) && texto.contains(QStringLiteral("a second time")), qPrintable(texto));
    QCOMPARE(QDir(c.local_folders).entryList({QStringLiteral("Recovered_*")}, QDir::Files), primeira);
    QVERIFY(c.perfil_inteiro() == c.originais());

    // Yes: a second folder, and the report lists both restores.
    resposta = true;
    QCOMPARE(executar_restauracao(*relida, c.perfil, c.local_folders, {}, t0.addSecs(10), opcoes).estado,
             ExecucaoRestauracao::Estado::Feita);
    QCOMPARE(QDir(c.local_folders).entryList({QStringLiteral("Recovered_*")}, QDir::Files).size(), 2);
    QCOMPARE(qsizetype(restauracoes_da_remocao(*relida).size()), qsizetype(2));
    c.diario_verdadeiro("after two restores");
}

void TstRemocaoDepoisDaMorte::kept_copies_cut_back_under_the_lock_data() {
    QTest::addColumn<bool>("pela_busca");
    // The user left the copies in the month file unticked; the finder's own choice of the copy that stays.
    QTest::newRow("the tail's copies kept") << false;
    QTest::newRow("as the finder ticks them") << true;
}

void TstRemocaoDepoisDaMorte::kept_copies_cut_back_under_the_lock() {
    QFETCH(bool, pela_busca);
    Cenario c;
    const QString inbox = c.arquivos.first();
    testsupport::ProfileBuilder b(c.tmp.filePath(QStringLiteral("tb")));
    testsupport::Profile p = b.profile(QStringLiteral("Profiles/abc.default"));
    const QString mes =
        p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Archives"), QStringLiteral("2020")},
               testsupport::join_mbox({MessageBuilder(90).build()}));
    const QList<QByteArray> caixa = mensagens_de(inbox);
    // A move killed while appending to the month file: its tail holds Inbox messages, unproven, with its intent record.
    const testsupport::ResultadoMorte morte = testsupport::executar_e_morrer_no_passo(
        [&] {
            mailstore::AnexacaoVerificadaMbox a;
            if (!a.abrir(mes))
                return 1;
            for (const QByteArray &m : caixa.mid(0, 4))
                if (!a.escrever(m) || !a.escrever("\n"))
                    return 1;
            if (!a.forcar())
                return 1;
            ::_exit(137); // killed before the append was proven
        },
        0);
    QVERIFY(morte.morreu);
    QVERIFY(mensagens_de(mes).size() > 1);
    const QList<QByteArray> originais_ = [&] {
        QList<QByteArray> r = c.originais();
        r << sem_fim(MessageBuilder(90).build());
        std::sort(r.begin(), r.end());
        return r;
    }();

    // What the window read before the lock: the tail's copies and the Inbox's are duplicates.
    RemocaoPorArquivo pedido;
    if (pela_busca) {
        qRegisterMetaType<GrupoDuplicatas>();
        DuplicateFinderWorker w({c.perfil});
        QList<GrupoDuplicatas> grupos;
        QObject::connect(
            &w, &DuplicateFinderWorker::duplicate_group_signal, &w, [&](const GrupoDuplicatas &g) { grupos << g; },
            Qt::DirectConnection);
        w.start();
        w.wait();
        pedido = pedido_todas_menos_a_primeira(grupos);
    } else {
        const platform::EstadoArquivo estado_mes = platform::estado_arquivo(mes);
        RemocaoArquivo a{inbox, {}, platform::estado_arquivo(inbox), platform::identidade_arquivo(inbox), {}};
        for (qsizetype i = 0; i < 4; ++i) {
            a.numeros.insert(i);
            a.mantidas[i] << ArquivoLidoRemocao{mes, estado_mes, platform::identidade_arquivo(mes)};
        }
        pedido << a;
    }
    QStringList log;
    EventosRemocaoDuplicatas eventos;
    eventos.log = [&](const QString &l) { log << l; };
    eventos.thunderbird_aberto = [] { return false; };
    (void)executar_remocao_duplicatas(pedido, eventos);

    // Nothing is left only in the vault: every message still stands in the profile.
    const QList<QByteArray> perfil = c.perfil_inteiro();
    for (const QByteArray &m : originais_)
        QVERIFY2(perfil.contains(m), qPrintable(log.join(u'\n')));
    c.diario_verdadeiro("after the removal");
    if (!pela_busca) {
        QCOMPARE(mensagens_de(inbox), caixa); // the group was left alone
        QVERIFY2(log.join(u'\n').contains(QStringLiteral("were left alone")), qPrintable(log.join(u'\n')));
    }
}

QTEST_GUILESS_MAIN(TstRemocaoDepoisDaMorte)
#include "tst_remocao_depois_da_morte.moc"
