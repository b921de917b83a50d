// A duplicate removal and its restore killed at every file-changing or journal
// step, then run again: every message that left a mail file is in a vault copy
// the journal names and the restore accepts, no half-made copy stays, nothing is
// lost from the profile. Two removals on one profile at once: the second is
// refused, names the first, and changes nothing.
#include "cenario_remocao.h"

#include "mailstore/trava_perfil.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace remocaotest;

class TstRemocaoInterrompida : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void removal_killed_at_every_step();
    void restore_killed_at_every_step_data();
    void restore_killed_at_every_step();
    void restore_failures_leave_no_folder_and_no_restore_data();
    void restore_failures_leave_no_folder_and_no_restore();
    void removal_settled_under_the_restores_lock_is_restored_whole();
    void hand_made_line_naming_another_runs_copy_keeps_it();
    void another_profiles_live_removal_keeps_its_line_and_copy();
    void thunderbird_started_during_the_question_is_refused();
    void failed_replace_withdraws_its_line();
    void second_removal_on_one_profile_is_refused();
};

namespace {

OpcoesRestauracao sem_thunderbird() {
    OpcoesRestauracao o;
    o.thunderbird_aberto = [] { return false; };
    return o;
}

QStringList recuperadas(const Cenario &c) {
    QStringList r;
    for (const QString &f : QDir(c.local_folders).entryList({QStringLiteral("Recovered_*")}, QDir::Files))
        if (!f.endsWith(QStringLiteral(".msf")))
            r << f;
    return r;
}

} // namespace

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

void TstRemocaoInterrompida::restore_killed_at_every_step_data() {
    QTest::addColumn<QString>("toque");
    QTest::addColumn<bool>("ao_iniciar");
    // What Thunderbird does to the restored folder (once it stands) between the kill and the next restore-last.
    QTest::newRow("nothing else") << "" << true;
    QTest::newRow("nothing else, the start's settlement skipped that profile") << "" << false;
    QTest::newRow("a message deleted in the restored folder (compacted)") << "compactacao" << true;
    QTest::newRow("a message deleted there, the start's settlement skipped that profile") << "compactacao" << false;
    QTest::newRow("a message filed into the restored folder") << "arquivada" << true;
    QTest::newRow("the restored folder renamed") << "renomeada" << true;
    QTest::newRow("the profile copied back (cp -a)") << "perfil_copiado" << true;
}

void TstRemocaoInterrompida::restore_killed_at_every_step() {
    QFETCH(QString, toque);
    QFETCH(bool, ao_iniciar);
    const auto preparar = [](Cenario &c) {
        QCOMPARE(remover(c.pedido()), 0);
        QCOMPARE(c.agora(), c.depois);
    };
    // As restore-last runs it: the program's start settles (unless it skipped the profile), nobody answers a
    // question.
    const auto restaurar = [](const Cenario &c, bool iniciar) {
        if (iniciar)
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
    // The restored folders, whatever the user renamed them to.
    const auto recuperadas = [](const Cenario &c) {
        QStringList r;
        for (const QString &f : QDir(c.local_folders).entryList(QDir::Files))
            if (f.startsWith(QStringLiteral("Recovered_")) && !f.endsWith(QStringLiteral(".msf")))
                r << QDir(c.local_folders).filePath(f);
        return r;
    };
    // What a finished restore gives back: every removed message, less what the user deleted there, plus what
    // Thunderbird filed there.
    const auto conferir_recuperados = [&](const Cenario &c, const char *quando) {
        QList<QByteArray> esperadas;
        for (const QByteArray &m : diferenca(c.todas(c.antes), c.todas(c.depois)))
            esperadas << sem_fim(m);
        esperadas = diferenca(esperadas, c.apagadas_pelo_usuario) + c.arquivadas;
        for (const QString &f : recuperadas(c)) {
            QList<QByteArray> lidas;
            for (const QByteArray &m : mensagens_de(f))
                lidas << sem_fim(m);
            std::sort(lidas.begin(), lidas.end());
            std::sort(esperadas.begin(), esperadas.end());
            QVERIFY2(lidas == esperadas, quando);
        }
    };
    int passos = 0;
    {
        Cenario c;
        preparar(c);
        passos = testsupport::contar_passos([&] { return restaurar(c, true); });
        conferir_recuperados(c, "uninterrupted");
        QCOMPARE(recuperadas(c).size(), 1);
    }
    QVERIFY(passos >= 3);
    for (int n = 1; n <= passos; ++n) {
        const QByteArray quando = QStringLiteral("restore killed at step %1").arg(n).toUtf8();
        Cenario c;
        preparar(c);
        const testsupport::ResultadoMorte morte =
            testsupport::executar_e_morrer_no_passo([&] { return restaurar(c, true); }, n);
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
        // Thunderbird shows the folder once it stands under its name, and the user may change it.
        const QStringList visiveis = recuperadas(c);
        const bool ja_feita = !visiveis.isEmpty();
        if (ja_feita)
            c.tocar(toque, visiveis.first());
        else if (toque == u"perfil_copiado")
            c.tocar(toque, QString());
        // Run again: done once, never twice (already done by the killed run: asks first, so not done again).
        const int codigo = restaurar(c, ao_iniciar);
        QVERIFY2(codigo == (ja_feita ? 4 : 0), quando.constData());
        conferir_recuperados(c, quando.constData());
        QCOMPARE(recuperadas(c).size(), 1);
        QVERIFY2(c.perfil_inteiro() == c.esperadas(), quando.constData());
        const std::optional<EntradaRegistroAcoes> e = ultima_remocao_duplicatas();
        QVERIFY(e);
        QCOMPARE(qsizetype(restauracoes_da_remocao(*e).size()), qsizetype(1));
        if (toque != u"renomeada")
            c.diario_verdadeiro(quando.constData());
        QVERIFY2(c.restos().isEmpty(), qPrintable(c.restos().join(u',')));
        QCOMPARE(c.agora(), c.depois); // no mail folder was touched
        // A second rerun changes nothing.
        QCOMPARE(restaurar(c, ao_iniciar), 4);
        QVERIFY2(c.perfil_inteiro() == c.esperadas(), quando.constData());
    }
}

// The restore's one irreversible step cannot be journalled or does not happen: no folder stands, no restore is
// counted, and the next restore-last restores once without asking.
void TstRemocaoInterrompida::restore_failures_leave_no_folder_and_no_restore_data() {
    QTest::addColumn<QString>("falha");
    QTest::newRow("the journal cannot take the restore's line") << "diario_escrita";
    QTest::newRow("the restore's line cannot be forced to disk") << "diario_sync";
    QTest::newRow("the final rename fails") << "renomear";
}

void TstRemocaoInterrompida::restore_failures_leave_no_folder_and_no_restore() {
    QFETCH(QString, falha);
    Cenario c;
    QCOMPARE(remover(c.pedido()), 0);
    const std::optional<EntradaRegistroAcoes> e = ultima_remocao_duplicatas();
    QVERIFY(e);
    platform::InjecaoFalhas inj;
    const auto do_diario = [](const QString &f) { return f.endsWith(QStringLiteral(".jsonl")); };
    if (falha == u"diario_escrita")
        inj.falhar_escrita = [=](const QString &f, qint64, qint64) { return do_diario(f); };
    else if (falha == u"diario_sync")
        inj.falhar_sync = do_diario;
    else
        inj.falhar_substituicao = [](const QString &origem, const QString &) {
            return origem.endsWith(QStringLiteral(".tivore_tmp"));
        };
    platform::set_injecao_falhas_para_testes(inj);
    const ExecucaoRestauracao r =
        executar_restauracao(*e, c.perfil, c.local_folders, {}, QDateTime::currentDateTime(), sem_thunderbird());
    platform::set_injecao_falhas_para_testes({});
    QCOMPARE(int(r.estado), int(ExecucaoRestauracao::Estado::Falhou));
    QVERIFY(!r.erro.isEmpty());
    QCOMPARE(recuperadas(c), QStringList());
    QVERIFY2(c.restos().isEmpty(), qPrintable(c.restos().join(u',')));
    (void)liquidar_registros_no_inicio();
    QCOMPARE(qsizetype(restauracoes_da_remocao(*e).size()), qsizetype(0));
    // Nothing to ask: it was never restored.
    OpcoesRestauracao opcoes = sem_thunderbird();
    int perguntas = 0;
    opcoes.confirmar_repeticao = [&](const JsonOrdenado &) {
        ++perguntas;
        return true;
    };
    QCOMPARE(int(executar_restauracao(*e, c.perfil, c.local_folders, {}, QDateTime::currentDateTime(), opcoes).estado),
             int(ExecucaoRestauracao::Estado::Feita));
    QCOMPARE(perguntas, 0);
    QCOMPARE(recuperadas(c).size(), 1);
    QVERIFY(c.perfil_inteiro() == c.originais());
    c.diario_verdadeiro("after the failed restore and the next one");
}

// A removal killed after its second file was replaced, before its line was confirmed; the start's settlement
// skipped the profile, so the report the user restores from lacks that file. The restore's lock settles the line:
// what is restored is the removal as the journal now reads, every copy, after the user is asked about it.
void TstRemocaoInterrompida::removal_settled_under_the_restores_lock_is_restored_whole() {
    Cenario c(true);
    const RemocaoPorArquivo pedido = c.pedido();
    QCOMPARE(pedido.size(), 2);
    // Journal steps: the first file's line and its confirmation, the second file's line, then its confirmation.
    const auto so_diario = [](platform::PassoEscrita p, const QString &) {
        return p == platform::PassoEscrita::Diario;
    };
    QVERIFY(testsupport::executar_e_morrer_no_passo([&] { return remover(pedido); }, 4, so_diario).morreu);
    QCOMPARE(c.agora(), c.depois);
    const std::optional<EntradaRegistroAcoes> e = ultima_remocao_duplicatas();
    QVERIFY(e);
    QCOMPARE(EntradaRemocaoDuplicatas::ler(*e)->arquivos.size(), 1);
    QList<qint64> perguntas;
    const ExecucaoRestauracao r = executar_restauracao(
        *e, c.perfil, c.local_folders,
        [&](const PlanoRestauracao &p) {
            perguntas << p.total;
            return true;
        },
        QDateTime::currentDateTime(), sem_thunderbird());
    QCOMPARE(int(r.estado), int(ExecucaoRestauracao::Estado::Feita));
    const qint64 removidas = diferenca(c.todas(c.antes), c.todas(c.depois)).size();
    QCOMPARE(perguntas.size(), 2);
    QCOMPARE(perguntas.last(), removidas);
    QCOMPARE(r.feito.total, removidas);
    QVERIFY(c.perfil_inteiro() == c.originais());
    c.diario_verdadeiro("after the restore");
}

// A pending line made by hand names the safety copy of another run, whose removal happened: its settlement never
// takes that copy away, and the real removal stays restorable.
void TstRemocaoInterrompida::hand_made_line_naming_another_runs_copy_keeps_it() {
    Cenario c;
    QCOMPARE(remover(c.pedido()), 0);
    const std::optional<EntradaRemocaoDuplicatas> real = EntradaRemocaoDuplicatas::ler(*ultima_remocao_duplicatas());
    QVERIFY(real && real->arquivos.size() == 3);
    const QString copia_alheia = *real->arquivos.at(1).copia;
    const QByteArray bytes_copia = testsupport::read_file(copia_alheia);
    // As a line is written for a file about to be replaced: this file as it stands, named as the old one.
    const QString inbox = c.arquivos.first();
    ArquivoRemocaoDuplicatas a;
    a.file = inbox;
    a.qtd = 1;
    a.copia = copia_alheia;
    a.antigo = marca_json(*marca_de(inbox));
    a.novo = marca_json({{1, 1}, 1});
    QVERIFY(registrar_arquivo_remocao(QDateTime::currentDateTime(), QStringLiteral("by-hand"), 0, 1, a).isEmpty());
    (void)liquidar_registros_no_inicio();
    QCOMPARE(testsupport::read_file(copia_alheia), bytes_copia);
    c.diario_verdadeiro("after the hand-made line's settlement");
    c.restaurar_tudo("after the hand-made line's settlement");
    QVERIFY(c.perfil_inteiro() == c.originais());
}

// Two profiles, each with a pending removal line: one left by a killed run, the other a live removal in a second
// process, between its line and its replace. Taking the first profile's lock settles only its own line: the live
// run's line and safety copy stay, and once that run ends its removal is restorable.
void TstRemocaoInterrompida::another_profiles_live_removal_keeps_its_line_and_copy() {
    Cenario c;     // the live run's profile
    Cenario outro; // the killed run's profile
    qputenv("TIVORE_VAULT_DIR", c.vault.toUtf8());
    const QString inbox_outro = outro.arquivos.first();
    const RemocaoPorArquivo pedido_outro = outro.pedido();
    const auto antes_da_troca = [&](platform::PassoEscrita p, const QString &f) {
        return p == platform::PassoEscrita::Renomeacao && f == inbox_outro;
    };
    QVERIFY(testsupport::executar_e_morrer_no_passo([&] { return remover(pedido_outro); }, 1, antes_da_troca).morreu);

    const QString inbox = c.arquivos.first();
    const RemocaoPorArquivo pedido = c.pedido();
    int sinal[2], libera[2];
    QVERIFY(::pipe(sinal) == 0 && ::pipe(libera) == 0);
    const pid_t vivo = ::fork();
    QVERIFY(vivo >= 0);
    if (vivo == 0) {
        ::close(sinal[0]);
        ::close(libera[1]);
        // Its first file's line is on disk; it waits right before that file's replace.
        platform::InjecaoFalhas inj;
        inj.antes_do_passo = [&, parado = false](platform::PassoEscrita p, const QString &f) mutable {
            if (parado || p != platform::PassoEscrita::Renomeacao || f != inbox)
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
    const bool parado = ::read(sinal[0], &b, 1) == 1;
    // Each pending line's file and copy.
    const auto pendentes = [] {
        QMap<QString, QString> r;
        const QList<EntradaRegistroAcoes> todas = carregar_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31));
        const Liquidacoes liq = liquidacoes_em(todas);
        for (const EntradaRegistroAcoes &e : todas)
            if (entrada_pendente(e, liq)) {
                const ArquivoRemocaoDuplicatas a = EntradaRemocaoDuplicatas::ler(e)->arquivos.first();
                r.insert(a.file, a.copia.value_or(QString()));
            }
        return r;
    };
    const QMap<QString, QString> antes = pendentes();
    // The killed run's profile is locked (by a removal, a transfer, a restore: any operation).
    const mailstore::ResultadoTravaPerfil t = mailstore::tomar_trava_perfil(inbox_outro, QStringLiteral("check"));
    const QMap<QString, QString> depois = pendentes();
    const bool copia_viva = QFileInfo::exists(antes.value(inbox));
    const bool liberado = ::write(libera[1], &b, 1) == 1;
    int estado = 0;
    const bool esperado = ::waitpid(vivo, &estado, 0) == vivo;
    ::close(sinal[0]);
    ::close(libera[1]);
    QVERIFY(parado && liberado && esperado);
    QVERIFY(t);
    QVERIFY2(antes.contains(inbox), "the live run's line is on disk");
    // The live run's lock is one of its own profile: the killed run's line waits for its profile's lock.
    QVERIFY2(antes.contains(inbox_outro), "another profile's lock settled the killed run's line");
    QCOMPARE(depois.keys(), QStringList{inbox});
    QVERIFY(copia_viva);
    QVERIFY(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    QCOMPARE(c.agora(), c.depois);
    c.diario_verdadeiro("after the live run");
    c.conservado("after the live run");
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
