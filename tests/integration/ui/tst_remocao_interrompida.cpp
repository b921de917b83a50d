// A duplicate removal and its restore killed at every file-changing or journal
// step, then run again: every message that left a mail file is in a vault copy
// the journal names and the restore accepts, no half-made copy stays, nothing is
// lost from the profile. Two removals on one profile at once: the second is
// refused, names the first, and changes nothing.
#include "cenario_remocao.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace remocaotest;

class TstRemocaoInterrompida : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void removal_killed_at_every_step();
    void restore_killed_at_every_step();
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
