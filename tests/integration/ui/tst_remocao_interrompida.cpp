// A duplicate removal and its restore killed at every file-changing or journal
// step, then run again: every message that left a mail file is in a vault copy
// the journal names and the restore accepts, no half-made copy stays, nothing is
// lost from the profile. Two removals on one profile at once: the second is
// refused, names the first, and changes nothing.
#include "analysis/duplicate_remover_worker.h"
#include "mailstore/entrada_remocao_duplicatas.h"
#include "mailstore/escrita_verificada.h"
#include "mailstore/journal_description.h"
#include "mailstore/liquidacao_registro.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/vault.h"
#include "recovery/restauracao.h"
#include "support/message_builder.h"
#include "support/morte_simulada.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::MessageBuilder;

QList<QByteArray> mensagens_de(const QString &caminho) {
    QList<QByteArray> l;
    if (!QFileInfo::exists(caminho))
        return l;
    mailstore::percorrer_mensagens_mbox(caminho, [&](const mailstore::MensagemMbox &m) {
        if (m.numero >= 0)
            l << m.bytes.toByteArray();
        return true;
    });
    return l;
}

QByteArray message_id(const QByteArray &m) {
    static const QRegularExpression re(QStringLiteral("(?im)^Message-ID:\\s*(\\S+)"));
    return re.match(QString::fromLatin1(m)).captured(1).toLatin1();
}

// A removal copy's messages lose the line feed the junction adds: compare without it.
QByteArray sem_fim(QByteArray m) {
    while (m.endsWith('\n'))
        m.chop(1);
    return m;
}

QStringList arquivos_sob(const QString &raiz, const QString &filtro) {
    QStringList r;
    QDirIterator it(raiz, {filtro}, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << it.next();
    r.sort();
    return r;
}

// Removing from a multiset of messages: `de` less every message of `menos`, each as many times as it is there.
QList<QByteArray> diferenca(QList<QByteArray> de, const QList<QByteArray> &menos) {
    for (const QByteArray &m : menos)
        de.removeOne(m);
    return de;
}

// A profile with three Local Folders files; some messages stand twice, one in two files.
struct Cenario {
    QTemporaryDir tmp;
    QString perfil, local_folders, vault;
    QStringList arquivos;                    // Inbox, Sent, Trash
    QMap<QString, QList<QByteArray>> antes;  // per file, the messages as built
    QMap<QString, QList<QByteArray>> depois; // per file, what a finished removal leaves

    Cenario() {
        vault = tmp.filePath(QStringLiteral("vault"));
        qputenv("TIVORE_VAULT_DIR", vault.toUtf8());
        testsupport::ProfileBuilder b(tmp.filePath(QStringLiteral("tb")));
        testsupport::Profile p = b.profile(QStringLiteral("Profiles/abc.default"));
        p.local_folders_server(QStringLiteral("account1"), QStringLiteral("server1"));
        p.write_prefs();
        perfil = p.path;
        local_folders = QDir(perfil).filePath(QStringLiteral("Mail/Local Folders"));
        const auto m = [](int n) {
            return MessageBuilder(n).body(QByteArray("Body of ") + QByteArray::number(n) + "\n").build();
        };
        const QList<QPair<QString, QList<int>>> forma{
            {QStringLiteral("Inbox"), {0, 1, 2, 3, 1, 2}},
            {QStringLiteral("Sent"), {10, 1, 11, 10}},
            {QStringLiteral("Trash"), {20, 21, 20, 22}},
        };
        QSet<int> vistos;
        for (const auto &[nome, numeros] : forma) {
            QList<QByteArray> msgs;
            for (int n : numeros)
                msgs << m(n);
            const QString c = p.mbox(QStringLiteral("Mail/Local Folders"), {nome}, testsupport::join_mbox(msgs));
            arquivos << c;
            antes[c] = mensagens_de(c);
            QList<QByteArray> ficam;
            for (qsizetype i = 0; i < numeros.size(); ++i)
                if (!vistos.contains(numeros[i])) {
                    vistos.insert(numeros[i]);
                    ficam << antes[c][i];
                }
            depois[c] = ficam;
        }
    }

    // What the sub-tab leaves ticked for the profile as it is now: every copy of a
    // Message-ID after its first, in file order.
    RemocaoPorArquivo pedido() const {
        RemocaoPorArquivo r;
        QSet<QByteArray> vistos;
        for (const QString &c : arquivos) {
            RemocaoArquivo a{c, {}, platform::estado_arquivo(c)};
            const QList<QByteArray> msgs = mensagens_de(c);
            for (qsizetype i = 0; i < msgs.size(); ++i) {
                const QByteArray id = message_id(msgs[i]);
                if (vistos.contains(id))
                    a.numeros.insert(i);
                vistos.insert(id);
            }
            if (!a.numeros.isEmpty())
                r << a;
        }
        return r;
    }

    QList<QByteArray> todas(const QMap<QString, QList<QByteArray>> &por_arquivo) const {
        QList<QByteArray> r;
        for (const QString &c : arquivos)
            r += por_arquivo.value(c);
        return r;
    }
    QMap<QString, QList<QByteArray>> agora() const {
        QMap<QString, QList<QByteArray>> r;
        for (const QString &c : arquivos)
            r[c] = mensagens_de(c);
        return r;
    }

    // The messages of every copy a restore of some journalled removal would read.
    QList<QByteArray> restauraveis() const {
        QList<QByteArray> r;
        const QList<EntradaRegistroAcoes> entradas =
            juntar_remocoes_por_execucao(carregar_registro_acoes(QDate(2000, 1, 1), QDate(2100, 1, 1)));
        for (const EntradaRegistroAcoes &e : entradas)
            for (const CopiaListada &c : planejar_restauracao(e).copias)
                for (const QByteArray &m : mensagens_de(c.caminho))
                    r << sem_fim(m);
        return r;
    }

    // Every message of every mail file of the profile, Recovered folders included, without the junction's line feed.
    QList<QByteArray> perfil_inteiro() const {
        QList<QByteArray> r;
        QDirIterator it(perfil + QStringLiteral("/Mail"), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo fi(it.next());
            // A rewrite's temporary file is counted by restos().
            if (fi.fileName().startsWith(u'.') || fi.fileName().endsWith(QStringLiteral(".msf")) ||
                fi.fileName().endsWith(QStringLiteral(".tivore_tmp")) ||
                fi.fileName() == QStringLiteral("msgFilterRules.dat"))
                continue;
            for (const QByteArray &m : mensagens_de(fi.filePath()))
                r << sem_fim(m);
        }
        std::sort(r.begin(), r.end());
        return r;
    }
    QList<QByteArray> originais() const {
        QList<QByteArray> r;
        for (const QByteArray &m : todas(antes))
            r << sem_fim(m);
        std::sort(r.begin(), r.end());
        return r;
    }
    // The removals the journal counts (settled lines only), newest first.
    static QList<EntradaRegistroAcoes> remocoes() {
        QList<EntradaRegistroAcoes> r;
        for (const EntradaRegistroAcoes &e :
             juntar_remocoes_por_execucao(carregar_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31))))
            if (e.tipo() == QLatin1StringView(TIPO_REMOCAO_DUPLICATAS))
                r << e;
        return r;
    }
    // Files that are not whole mail: temporary names anywhere in the profile, unfinished copies in the vault.
    QStringList restos() const {
        QStringList r = arquivos_sob(perfil, QStringLiteral("*.tivore_tmp"));
        r += arquivos_sob(perfil, QStringLiteral("*.organizador_tmp"));
        r += arquivos_sob(vault, QStringLiteral("*.mbox.tmp"));
        return r;
    }
    // Every line the journal holds describes the disk: none left pending, every removal it counts
    // names a stored copy holding as many messages as it says, every restore names a folder that stands.
    void diario_verdadeiro(const char *quando) const {
        const QList<EntradaRegistroAcoes> todas_ = carregar_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31));
        const Liquidacoes liq = liquidacoes_em(todas_);
        for (const EntradaRegistroAcoes &e : todas_)
            QVERIFY2(!entrada_pendente(e, liq), quando);
        for (const EntradaRegistroAcoes &e : remocoes()) {
            const std::optional<EntradaRemocaoDuplicatas> r = EntradaRemocaoDuplicatas::ler(e);
            QVERIFY2(r, quando);
            for (const ArquivoRemocaoDuplicatas &a : r->arquivos) {
                QVERIFY2(a.copia && copia_do_cofre_utilizavel(*a.copia), quando);
                QVERIFY2(mensagens_de(*a.copia).size() == a.qtd, quando);
            }
            for (const JsonOrdenado &x : r->restaurada)
                QVERIFY2(QFileInfo::exists(QDir(local_folders).filePath(texto_json(x["pasta"]))), quando);
        }
    }
    // Before any restore: what the profile holds and what the counted copies hold are the original
    // messages, each exactly as many times as it was there.
    void conservado(const char *quando) const {
        QList<QByteArray> r = perfil_inteiro();
        for (const EntradaRegistroAcoes &e : remocoes())
            for (const CopiaListada &c : planejar_restauracao(e).copias)
                for (const QByteArray &m : mensagens_de(c.caminho))
                    r << sem_fim(m);
        std::sort(r.begin(), r.end());
        QVERIFY2(r == originais(), quando);
    }
    // Restores every removal the journal counts, as a user would from the Recovery report.
    void restaurar_tudo(const char *quando) const {
        (void)liquidar_registros_no_inicio(); // the program's start
        int k = 0;
        OpcoesRestauracao opcoes;
        opcoes.thunderbird_aberto = [] { return false; };
        for (const EntradaRegistroAcoes &e : remocoes()) {
            const ExecucaoRestauracao r =
                executar_restauracao(e, perfil, local_folders, {}, QDateTime::currentDateTime().addSecs(++k), opcoes);
            QVERIFY2(r.estado == ExecucaoRestauracao::Estado::Feita, quando);
        }
    }

    // Whatever happened so far: no torn or foreign message in the profile, each
    // message still there at least once, and each one removed restorable.
    void nada_perdido(const char *quando) const {
        const QList<QByteArray> originais = todas(antes);
        const QList<QByteArray> agora_ = todas(agora());
        for (const QByteArray &m : agora_)
            QVERIFY2(originais.contains(m), quando);
        for (const QByteArray &m : todas(depois))
            QVERIFY2(agora_.contains(m), quando);
        QList<QByteArray> guardadas = restauraveis();
        for (const QByteArray &m : diferenca(originais, agora_))
            QVERIFY2(guardadas.removeOne(sem_fim(m)), quando);
    }
};

int remover(const RemocaoPorArquivo &pedido) {
    const ResultadoExecucaoRemocao r = executar_remocao_duplicatas(pedido);
    return r.recusa.isEmpty() && r.arquivos_com_falha.isEmpty() ? 0 : 1;
}

} // namespace

class TstRemocaoInterrompida : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void removal_killed_at_every_step();
    void killed_removal_then_what_a_user_does_data();
    void killed_removal_then_what_a_user_does();
    void restore_killed_at_every_step();
    void restoring_again_asks_first();
    void kept_copies_cut_back_under_the_lock_data();
    void kept_copies_cut_back_under_the_lock();
    void thunderbird_started_during_the_question_is_refused();
    void failed_replace_withdraws_its_line();
    void second_removal_on_one_profile_is_refused();
};

void TstRemocaoInterrompida::removal_killed_at_every_step() {
    int passos = 0;
    {
        Cenario c;
        const RemocaoPorArquivo pedido = c.pedido();
        QCOMPARE(pedido.size(), 3);
        passos = testsupport::contar_passos([&] { return remover(pedido); });
        QCOMPARE(c.agora(), c.depois);
    }
    QVERIFY(passos >= 9); // at least a copy, a journal line and a replace per file
    for (int n = 1; n <= passos; ++n) {
        Cenario c;
        const RemocaoPorArquivo pedido = c.pedido();
        const testsupport::ResultadoMorte morte =
            testsupport::executar_e_morrer_no_passo([&] { return remover(pedido); }, n);
        QVERIFY2(morte.morreu, qPrintable(QStringLiteral("step %1").arg(n)));
        // The program's start settles what the killed run left pending.
        (void)liquidar_registros_no_inicio();
        c.nada_perdido(qPrintable(QStringLiteral("killed at step %1").arg(n)));

        // The next run finishes the work and leaves no half-made copy, and every journal line is true.
        QCOMPARE(remover(c.pedido()), 0);
        QCOMPARE(c.agora(), c.depois);
        QCOMPARE(arquivos_sob(c.vault, QStringLiteral("*.mbox.tmp")), QStringList());
        c.nada_perdido(qPrintable(QStringLiteral("rerun after step %1").arg(n)));
        c.diario_verdadeiro(qPrintable(QStringLiteral("rerun after step %1").arg(n)));
        c.conservado(qPrintable(QStringLiteral("rerun after step %1").arg(n)));
        QVERIFY2(c.restos().isEmpty(), qPrintable(c.restos().join(u',')));
    }
}

void TstRemocaoInterrompida::killed_removal_then_what_a_user_does_data() {
    QTest::addColumn<bool>("de_novo");
    QTest::addColumn<bool>("restaurar");
    QTest::newRow("the restore") << false << true;
    QTest::newRow("the removal again, then the restore") << true << true;
}

void TstRemocaoInterrompida::killed_removal_then_what_a_user_does() {
    QFETCH(bool, de_novo);
    QFETCH(bool, restaurar);
    int passos = 0;
    {
        Cenario c;
        const RemocaoPorArquivo pedido = c.pedido();
        passos = testsupport::contar_passos([&] { return remover(pedido); });
    }
    for (int n = 1; n <= passos; ++n) {
        const QByteArray quando = QStringLiteral("killed at step %1").arg(n).toUtf8();
        Cenario c;
        const RemocaoPorArquivo pedido = c.pedido();
        QVERIFY2(testsupport::executar_e_morrer_no_passo([&] { return remover(pedido); }, n).morreu,
                 quando.constData());
        if (de_novo) {
            // The program is started again (which settles what the killed run left pending), then the removal.
            (void)liquidar_registros_no_inicio();
            QCOMPARE(remover(c.pedido()), 0);
            QCOMPARE(c.agora(), c.depois);
            c.diario_verdadeiro(quando.constData());
            c.conservado(quando.constData());
        }
        if (restaurar) {
            c.restaurar_tudo(quando.constData());
            // After a removal and its restore the profile holds the original messages, copy for copy.
            QVERIFY2(c.perfil_inteiro() == c.originais(), quando.constData());
            c.diario_verdadeiro(quando.constData());
        }
        // The rewrite's left-overs go at the next rewrite of the profile.
        if (de_novo)
            QVERIFY2(c.restos().isEmpty(), qPrintable(c.restos().join(u',')));
    }
}

void TstRemocaoInterrompida::restore_killed_at_every_step() {
    const auto preparar = [](Cenario &c) {
        QCOMPARE(remover(c.pedido()), 0);
        QCOMPARE(c.agora(), c.depois);
    };
    // As restore-last runs it: the program's start settles, nobody answers a question.
    const auto restaurar = [](const Cenario &c) {
        (void)liquidar_registros_no_inicio();
        const std::optional<EntradaRegistroAcoes> e = ultima_remocao_duplicatas();
        if (!e)
            return 2;
        OpcoesRestauracao opcoes;
        opcoes.thunderbird_aberto = [] { return false; };
        const ExecucaoRestauracao r =
            executar_restauracao(*e, c.perfil, c.local_folders, {}, QDateTime::currentDateTime(), opcoes);
        return r.estado == ExecucaoRestauracao::Estado::Feita          ? 0
               : r.estado == ExecucaoRestauracao::Estado::JaRestaurada ? 4
                                                                       : 1;
    };
    // What a finished restore gives back: every removed message.
    const auto conferir_recuperados = [](const Cenario &c, const char *quando) {
        const QList<QByteArray> removidas = diferenca(c.todas(c.antes), c.todas(c.depois));
        for (const QString &f : QDir(c.local_folders).entryList({QStringLiteral("Recovered_*")}, QDir::Files)) {
            QList<QByteArray> lidas;
            for (const QByteArray &m : mensagens_de(QDir(c.local_folders).filePath(f)))
                lidas << sem_fim(m);
            QList<QByteArray> esperadas;
            for (const QByteArray &m : removidas)
                esperadas << sem_fim(m);
            std::sort(lidas.begin(), lidas.end());
            std::sort(esperadas.begin(), esperadas.end());
            QVERIFY2(lidas == esperadas, quando);
        }
    };
    int passos = 0;
    {
        Cenario c;
        preparar(c);
        passos = testsupport::contar_passos([&] { return restaurar(c); });
        conferir_recuperados(c, "uninterrupted");
        QCOMPARE(QDir(c.local_folders).entryList({QStringLiteral("Recovered_*")}, QDir::Files).size(), 1);
    }
    QVERIFY(passos >= 3);
    for (int n = 1; n <= passos; ++n) {
        const QByteArray quando = QStringLiteral("restore killed at step %1").arg(n).toUtf8();
        Cenario c;
        preparar(c);
        const testsupport::ResultadoMorte morte =
            testsupport::executar_e_morrer_no_passo([&] { return restaurar(c); }, n);
        QVERIFY2(morte.morreu, quando.constData());
        // A visible folder is only ever a whole one; a half-made one has a name Thunderbird does not list.
        conferir_recuperados(c, quando.constData());
        static const QRegularExpression temporario(
            QStringLiteral("^\\.Recovered_\\d{2}-\\d{2}-\\d{4}_\\d{6}(_\\d+)?\\.[0-9a-f]{16}\\.tivore_tmp$"));
        for (const QString &n : QDir(c.local_folders).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QVERIFY2(n.startsWith(QStringLiteral("Recovered_")) || temporario.match(n).hasMatch() ||
                         QFileInfo(n).suffix() == QStringLiteral("msf") ||
                         c.arquivos.contains(c.local_folders + u'/' + n),
                     qPrintable(n));
        // Run again: done once, never twice (already done by the killed run: not done again).
        const int codigo = restaurar(c);
        QVERIFY2(codigo == 0 || codigo == 4, quando.constData());
        conferir_recuperados(c, quando.constData());
        QCOMPARE(QDir(c.local_folders).entryList({QStringLiteral("Recovered_*")}, QDir::Files).size(), 1);
        QVERIFY2(c.perfil_inteiro() == c.originais(), quando.constData());
        const std::optional<EntradaRegistroAcoes> e = ultima_remocao_duplicatas();
        QVERIFY(e);
        QCOMPARE(qsizetype(restauracoes_da_remocao(*e).size()), qsizetype(1));
        c.diario_verdadeiro(quando.constData());
        QVERIFY2(c.restos().isEmpty(), qPrintable(c.restos().join(u',')));
        QCOMPARE(c.agora(), c.depois); // no mail folder was touched
        // A second rerun changes nothing.
        QCOMPARE(restaurar(c), 4);
        QVERIFY2(c.perfil_inteiro() == c.originais(), quando.constData());
    }
}

void TstRemocaoInterrompida::restoring_again_asks_first() {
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

void TstRemocaoInterrompida::kept_copies_cut_back_under_the_lock_data() {
    QTest::addColumn<bool>("pela_busca");
    // The user left the copies in the month file unticked; the finder's own choice of the copy that stays.
    QTest::newRow("the tail's copies kept") << false;
    QTest::newRow("as the finder ticks them") << true;
}

void TstRemocaoInterrompida::kept_copies_cut_back_under_the_lock() {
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

void TstRemocaoInterrompida::thunderbird_started_during_the_question_is_refused() {
    Cenario c;
    EventosRemocaoDuplicatas eventos;
    eventos.thunderbird_aberto = [] { return true; };
    const ResultadoExecucaoRemocao r = executar_remocao_duplicatas(c.pedido(), eventos);
    QVERIFY(r.thunderbird_aberto);
    QVERIFY2(r.recusa.contains(QStringLiteral("Thunderbird is open")), qPrintable(r.recusa));
    QVERIFY(r.arquivos_com_falha.isEmpty());
    QCOMPARE(c.agora(), c.antes);

    QCOMPARE(remover(c.pedido()), 0);
    const std::optional<EntradaRegistroAcoes> e = ultima_remocao_duplicatas();
    QVERIFY(e);
    OpcoesRestauracao opcoes;
    opcoes.thunderbird_aberto = [] { return true; };
    QCOMPARE(executar_restauracao(*e, c.perfil, c.local_folders, {}, QDateTime::currentDateTime(), opcoes).estado,
             ExecucaoRestauracao::Estado::ThunderbirdAberto);
    QCOMPARE(QDir(c.local_folders).entryList({QStringLiteral("Recovered_*")}, QDir::Files).size(), 0);
}

void TstRemocaoInterrompida::failed_replace_withdraws_its_line() {
    Cenario c;
    const QString inbox = c.arquivos.first();
    platform::InjecaoFalhas inj;
    inj.falhar_substituicao = [&](const QString &, const QString &destino) { return destino == inbox; };
    platform::set_injecao_falhas_para_testes(inj);
    const ResultadoExecucaoRemocao r = executar_remocao_duplicatas(c.pedido());
    platform::set_injecao_falhas_para_testes({});
    QCOMPARE(r.arquivos_com_falha.size(), 1);
    QCOMPARE(mensagens_de(inbox), c.antes.value(inbox));
    // Withdrawn at once: the report counts only the two files that were rewritten, each with its copy.
    c.diario_verdadeiro("after the failed replace");
    const QList<EntradaRegistroAcoes> remocoes = Cenario::remocoes();
    QCOMPARE(remocoes.size(), 1);
    const std::optional<EntradaRemocaoDuplicatas> e = EntradaRemocaoDuplicatas::ler(remocoes.first());
    QCOMPARE(e->arquivos.size(), 2);
    for (const ArquivoRemocaoDuplicatas &a : e->arquivos)
        QVERIFY(a.file != inbox);
    QVERIFY(!descrever_entrada_recuperacao(remocoes.first()).onde.contains(QStringLiteral("not found")));
    c.conservado("after the failed replace");
    c.restaurar_tudo("after the failed replace");
    QVERIFY(c.perfil_inteiro() == c.originais());
}

void TstRemocaoInterrompida::second_removal_on_one_profile_is_refused() {
    Cenario c;
    const RemocaoPorArquivo pedido = c.pedido();
    int sinal[2], libera[2];
    QVERIFY(::pipe(sinal) == 0 && ::pipe(libera) == 0);
    const pid_t primeiro = ::fork();
    QVERIFY(primeiro >= 0);
    if (primeiro == 0) {
        ::close(sinal[0]);
        ::close(libera[1]); // a parent that dies lets the read below end
        // The first run stops at its first file-changing step, holding the profile, until told to go on.
        platform::InjecaoFalhas inj;
        inj.antes_do_passo = [&, parado = false](platform::PassoEscrita, const QString &) mutable {
            if (parado)
                return;
            parado = true;
            char b = 1;
            (void)!::write(sinal[1], &b, 1);
            (void)!::read(libera[0], &b, 1);
        };
        platform::set_injecao_falhas_para_testes(inj);
        ::_exit(remover(pedido));
    }
    ::close(sinal[1]);
    ::close(libera[0]);
    char b = 0;
    QCOMPARE(::read(sinal[0], &b, 1), ssize_t(1)); // a child that ends first gives end of file
    const QMap<QString, QList<QByteArray>> durante = c.agora();
    const QStringList cofre_durante = arquivos_sob(c.vault, QStringLiteral("*"));

    const ResultadoExecucaoRemocao segundo = executar_remocao_duplicatas(c.pedido());
    const QMap<QString, QList<QByteArray>> depois_do_segundo = c.agora();
    const QStringList cofre_depois_do_segundo = arquivos_sob(c.vault, QStringLiteral("*"));
    // The first run goes on before anything is checked, so a failed check never leaves it waiting.
    const bool liberado = ::write(libera[1], &b, 1) == 1;
    int estado = 0;
    const bool esperado = ::waitpid(primeiro, &estado, 0) == primeiro;
    ::close(sinal[0]);
    ::close(libera[1]);
    QVERIFY(liberado && esperado);

    QVERIFY2(segundo.recusa.contains(OPERACAO_REMOCAO_DUPLICATAS), qPrintable(segundo.recusa));
    QVERIFY2(segundo.recusa.contains(QStringLiteral("process %1").arg(primeiro)), qPrintable(segundo.recusa));
    QCOMPARE(segundo.total_removidos, 0);
    QVERIFY(segundo.resultados.isEmpty());
    QCOMPARE(depois_do_segundo, durante);
    QCOMPARE(cofre_depois_do_segundo, cofre_durante);

    QVERIFY(WIFEXITED(estado));
    QCOMPARE(WEXITSTATUS(estado), 0);
    QCOMPARE(c.agora(), c.depois);
    c.nada_perdido("after both runs");
    // Free again once the first run is over.
    QCOMPARE(remover(c.pedido()), 0);
}

QTEST_GUILESS_MAIN(TstRemocaoInterrompida)
#include "tst_remocao_interrompida.moc"
