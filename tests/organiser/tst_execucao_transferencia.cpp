// The transfer runs without a window: a move killed before any of its file
// steps and run again ends exactly as an uninterrupted one; a second run on the
// same profile is refused naming the first; a message already filed in an
// earlier run is counted, told and journalled as such; the run's counters never
// go below zero.
#include "fixture_perfil_transferencia.h"
#include "mailstore/intencao_anexo.h"
#include "mailstore/journal.h"
#include "mailstore/liquidacao_registro.h"
#include "mailstore/naming.h"
#include "mailstore/trava_perfil.h"
#include "organiser/execucao_transferencia.h"
#include "organiser/relatorio_transferencia.h"
#include "platform/process_table.h"
#include "support/failing_device.h"
#include "support/morte_simulada.h"

#include <QDirIterator>
#include <QSemaphore>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <thread>

using namespace testsupport;

namespace {

// Every journal entry as its text (the settlements of pending lines left out).
QStringList diario() {
    QStringList r;
    for (const EntradaRegistroAcoes &e : carregar_registro_acoes(QDate(2000, 1, 1), QDate::currentDate().addDays(1)))
        if (e.tipo() != QLatin1StringView(TIPO_LIQUIDACAO))
            r << QString::fromStdString(e.dados.dump());
    return r;
}

} // namespace

class TstExecucaoTransferencia : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{}); }
    void cleanup() {
        platform::set_process_table_para_testes(std::nullopt);
        platform::set_injecao_falhas_para_testes(std::nullopt);
    }

    void movimento_morto_em_cada_passo_data();
    void movimento_morto_em_cada_passo();
    void segunda_execucao_recusada_data();
    void segunda_execucao_recusada();
    void movimento_em_outro_processo_recusa_o_segundo();
    void ja_arquivada_data();
    void ja_arquivada();
    void origem_muda_durante_a_leitura_nao_da_contagem_negativa();
    void tabela_de_processos_ilegivel_recusa_data();
    void tabela_de_processos_ilegivel_recusa();
    void copia_marcada_apagada_nao_conta_como_arquivada();
    void status_da_copia_arquivada_data();
    void status_da_copia_arquivada();
    void nova_num_destino_presente_noutro_conta_so_como_movida();
    void origem_nao_regravada_conta_todas_as_que_ficaram_data();
    void origem_nao_regravada_conta_todas_as_que_ficaram();
    void ja_arquivadas_de_duas_origens_somadas_no_diario();
    void disco_cheio_diz_a_causa_data();
    void disco_cheio_diz_a_causa();
    void origem_sem_regravar_deixa_cada_mensagem_uma_vez_data();
    void origem_sem_regravar_deixa_cada_mensagem_uma_vez();
    void causa_do_destino_que_nao_se_escreve_data();
    void causa_do_destino_que_nao_se_escreve();
};

// A move killed right before its Nth file-changing or journal step, then run
// again to its end, leaves every mail file as one uninterrupted run leaves it:
// every message exactly once, nothing torn, nothing left in the source.
void TstExecucaoTransferencia::movimento_morto_em_cada_passo_data() {
    QTest::addColumn<bool>("pasta_solta");
    QTest::addColumn<QString>("modo");
    QTest::addColumn<bool>("outra_operacao_antes");
    QTest::newRow("move, account Inbox, two months") << false << MODO_MOVER << false;
    QTest::newRow("move, loose folder, one message for two accounts") << true << MODO_MOVER << false;
    QTest::newRow("copy, account Inbox, two months") << false << MODO_COPIAR << false;
    QTest::newRow("copy, loose folder, one message for two accounts") << true << MODO_COPIAR << false;
    // Another operation takes the profile before the rerun: its lock's repair runs first.
    QTest::newRow("move, then another operation, then the rerun") << false << MODO_MOVER << true;
}

void TstExecucaoTransferencia::movimento_morto_em_cada_passo() {
    QFETCH(bool, pasta_solta);
    QFETCH(QString, modo);
    QFETCH(bool, outra_operacao_antes);
    Perfil p;
    const QByteArray origem =
        join_mbox({msg(1, "Mon, 05 Jan 2026 10:00:00 +0100"), msg(2, "Fri, 12 Dec 2025 10:00:00 +0100"),
                   msg(3, "Tue, 13 Jan 2026 10:00:00 +0100", "me@a.example, me@b.example"),
                   MessageBuilder(4).sem_header("Date").to("me@a.example").build()});
    // An earlier month file with mail of its own: its bytes must survive every kill.
    const QByteArray antiga = msg(9, "Thu, 01 Jan 2026 08:00:00 +0100");
    EntradaTransferenciaManual e = entrada_simples(p, modo);
    if (pasta_solta)
        e.passadas = {PassadaAuto{{conta(QStringLiteral("A"), {QStringLiteral("me@a.example")}),
                                   conta(QStringLiteral("B"), {QStringLiteral("me@b.example")})},
                                  {},
                                  0}};
    const auto preparar = [&] {
        p.limpar_local_folders();
        write_file(p.mes(2026, JAN), antiga);
        write_file(p.inbox, origem);
    };
    const auto trabalho = [&] {
        const ResultadoTransferencia r = executar_transferencia_manual(e, acomp_teste());
        return r.iniciou() && r.erro.isEmpty() ? 0 : 1;
    };

    preparar();
    QCOMPARE(trabalho(), 0);
    const std::map<QString, QByteArray> esperado = p.retrato();
    QCOMPARE(mensagens_de(p.inbox).size(), modo == MODO_MOVER ? 1 : 4); // a move leaves only the undated one
    preparar();
    const int passos = contar_passos(trabalho);
    QVERIFY(passos >= 4);

    for (int n = 1; n <= passos; ++n) {
        preparar();
        const ResultadoMorte m = executar_e_morrer_no_passo(trabalho, n);
        QVERIFY2(m.morreu, qPrintable(QStringLiteral("step %1 of %2").arg(n).arg(passos)));
        if (outra_operacao_antes) {
            // Nothing of the killed run is lost or left half-made in view, before any rerun.
            QVERIFY(mailstore::tomar_trava_perfil(p.raiz, QStringLiteral("duplicate removal")));
            for (const auto &[rel, bytes] : p.retrato())
                QVERIFY2(!QFileInfo(rel).fileName().startsWith(u'.'), qPrintable(rel));
            // Every message still stands somewhere (as filing compares them).
            QSet<QByteArray> presentes;
            for (const auto &[rel, bytes] : p.retrato())
                for (const QByteArray &m : mensagens_de(p.dir.filePath(rel)))
                    presentes.insert(impressao_mensagem(m));
            QVERIFY2(presentes.size() == 5,
                     qPrintable(QStringLiteral("step %1: %2 messages").arg(n).arg(presentes.size())));
        }
        QCOMPARE(trabalho(), 0);
        QVERIFY2(p.retrato() == esperado, qPrintable(QStringLiteral("killed before step %1 of %2").arg(n).arg(passos)));
        // The next start cuts back whatever a dead append left unproven: the rerun must not
        // have counted such bytes as filed mail (and taken the message out of its source).
        mailstore::reparar_anexos_interrompidos();
        QVERIFY2(p.retrato() == esperado,
                 qPrintable(QStringLiteral("killed before step %1 of %2, after the next start").arg(n).arg(passos)));
    }
}

// While one operation holds the profile, a transfer of either kind starts
// nothing and names the holder; the holder's run goes on unharmed.
void TstExecucaoTransferencia::segunda_execucao_recusada_data() {
    QTest::addColumn<bool>("primeira_e_movimento"); // else a plain lock of another operation
    QTest::addColumn<bool>("segunda_automatica");
    QTest::newRow("two manual moves") << true << false;
    QTest::newRow("manual move, then the automatic run") << true << true;
    QTest::newRow("duplicate removal holding, manual move") << false << false;
}

void TstExecucaoTransferencia::segunda_execucao_recusada() {
    QFETCH(bool, primeira_e_movimento);
    QFETCH(bool, segunda_automatica);
    Perfil p;
    const QByteArray origem =
        join_mbox({msg(1, "Mon, 05 Jan 2026 10:00:00 +0100"), msg(2, "Fri, 12 Dec 2025 10:00:00 +0100")});
    write_file(p.inbox, origem);
    const QString outra_operacao = QStringLiteral("duplicate removal");

    QSemaphore primeira_dentro, pode_seguir;
    ResultadoTransferencia primeira;
    std::thread t([&] {
        if (primeira_e_movimento) {
            AcompanhamentoTransferencia a = acomp_teste();
            a.ao_iniciar = [&] {
                primeira_dentro.release();
                pode_seguir.acquire();
            };
            primeira = executar_transferencia_manual(entrada_simples(p), a);
        } else {
            const mailstore::ResultadoTravaPerfil trava = mailstore::tomar_trava_perfil(p.raiz, outra_operacao);
            primeira_dentro.release();
            pode_seguir.acquire();
        }
    });
    QVERIFY(primeira_dentro.tryAcquire(1, 10000));

    ResultadoTransferencia segunda;
    if (segunda_automatica) {
        EntradaTransferenciaAutomatica ea;
        ea.caminho_local_folders = p.lf;
        ea.tarefas = {TarefaTransferencia{p.inbox, RECEBIDAS, QStringLiteral("A"), std::nullopt}};
        ea.modo = MODO_MOVER;
        segunda = executar_transferencia_automatica(ea, acomp_teste());
    } else {
        segunda = executar_transferencia_manual(entrada_simples(p), acomp_teste());
    }
    const QByteArray durante = read_file(p.inbox);
    const bool nada_escrito = !QFileInfo::exists(p.mes(2026, JAN));
    pode_seguir.release();
    t.join();

    QVERIFY(segunda.recusa.has_value());
    QVERIFY2(segunda.recusa->texto.contains(primeira_e_movimento ? OPERACAO_TRANSFERENCIA : outra_operacao),
             qPrintable(segunda.recusa->texto));
    QCOMPARE(durante, origem);
    QVERIFY(nada_escrito);
    QVERIFY(segunda.contagem_destino.empty());
    if (primeira_e_movimento) {
        QVERIFY(primeira.iniciou() && primeira.erro.isEmpty());
        QCOMPARE(primeira.estatisticas.movidas, 2);
        QCOMPARE(read_file(p.inbox), QByteArray());
    }
    // Once the holder is gone the profile is free again.
    QVERIFY(executar_transferencia_manual(entrada_simples(p, MODO_COPIAR), acomp_teste()).iniciou());
}

// Two processes moving out of one profile: the one that comes second starts
// nothing and names the first, with its process.
void TstExecucaoTransferencia::movimento_em_outro_processo_recusa_o_segundo() {
    Perfil p;
    const QByteArray origem =
        join_mbox({msg(1, "Mon, 05 Jan 2026 10:00:00 +0100"), msg(2, "Fri, 12 Dec 2025 10:00:00 +0100")});
    write_file(p.inbox, origem);
    int dentro[2], seguir[2];
    QVERIFY(::pipe(dentro) == 0 && ::pipe(seguir) == 0);
    const pid_t filho = ::fork();
    QVERIFY(filho >= 0);
    if (filho == 0) {
        AcompanhamentoTransferencia a = acomp_teste();
        a.ao_iniciar = [&] {
            const char c = 1;
            (void)!::write(dentro[1], &c, 1);
            char r;
            (void)!::read(seguir[0], &r, 1);
        };
        const ResultadoTransferencia r = executar_transferencia_manual(entrada_simples(p), a);
        ::_exit(r.iniciou() && r.erro.isEmpty() && r.estatisticas.movidas == 2 ? 0 : 1);
    }
    char c = 0;
    QCOMPARE(::read(dentro[0], &c, 1), ssize_t(1));
    const ResultadoTransferencia segunda = executar_transferencia_manual(entrada_simples(p), acomp_teste());
    const QByteArray durante = read_file(p.inbox);
    (void)!::write(seguir[1], &c, 1);
    int estado = 0;
    ::waitpid(filho, &estado, 0);
    for (int fd : {dentro[0], dentro[1], seguir[0], seguir[1]})
        ::close(fd);
    QVERIFY(segunda.recusa.has_value());
    QVERIFY2(segunda.recusa->texto.contains(OPERACAO_TRANSFERENCIA) &&
                 segunda.recusa->texto.contains(QStringLiteral("process %1").arg(filho)),
             qPrintable(segunda.recusa->texto));
    QCOMPARE(durante, origem);
    QVERIFY(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    QCOMPARE(read_file(p.inbox), QByteArray());
    QCOMPARE(mensagens_de(p.mes(2026, JAN)).size(), 1);
}

// A copy of a message filed in an earlier run comes back into the source (a
// message left on the server fetched again). A move takes it out of the source
// without writing it and says so in the counters, the summary and the journal;
// a copy, or a move that keeps the last 48 hours, leaves it and counts it as
// already in place; two copies arriving in one run are both filed.
void TstExecucaoTransferencia::ja_arquivada_data() {
    QTest::addColumn<QString>("modo");
    QTest::addColumn<bool>("manter_48h");
    QTest::addColumn<bool>("arquivada_antes"); // else the two copies arrive together
    QTest::addColumn<qint64>("ja_arquivadas");
    QTest::addColumn<qint64>("ja_no_lugar");
    QTest::addColumn<qint64>("gravadas");
    QTest::addColumn<int>("ficam_na_origem");
    QTest::newRow("move") << MODO_MOVER << false << true << qint64(1) << qint64(0) << qint64(1) << 0;
    QTest::newRow("copy") << MODO_COPIAR << false << true << qint64(0) << qint64(1) << qint64(1) << 2;
    QTest::newRow("move keeping 48h, recent copy")
        << MODO_MOVER << true << true << qint64(0) << qint64(1) << qint64(1) << 1;
    QTest::newRow("move, both copies in one run")
        << MODO_MOVER << false << false << qint64(0) << qint64(0) << qint64(3) << 0;
}

void TstExecucaoTransferencia::ja_arquivada() {
    QFETCH(QString, modo);
    QFETCH(bool, manter_48h);
    QFETCH(bool, arquivada_antes);
    QFETCH(qint64, ja_arquivadas);
    QFETCH(qint64, ja_no_lugar);
    QFETCH(qint64, gravadas);
    QFETCH(int, ficam_na_origem);
    Perfil p;
    // Within 48 hours of the pinned clock (10 February 2026, 12:00).
    const QByteArray repetida = msg(1, "Mon, 09 Feb 2026 18:00:00 +0100");
    const QByteArray nova = msg(2, "Tue, 03 Feb 2026 10:00:00 +0100");
    const QString fev = p.mes(2026, QStringLiteral("02 - February"));
    if (arquivada_antes) {
        write_file(p.inbox, repetida);
        QVERIFY(executar_transferencia_manual(entrada_simples(p), acomp_teste()).estatisticas.movidas == 1);
        QCOMPARE(mensagens_de(fev), QList<QByteArray>{como_arquivada(repetida)});
        write_file(p.inbox, join_mbox({repetida, nova}));
    } else {
        write_file(p.inbox, join_mbox({repetida, nova, repetida}));
    }
    const QStringList entradas_antes = diario();

    EntradaTransferenciaManual e = entrada_simples(p, modo);
    e.manter_48h = manter_48h;
    const ResultadoTransferencia r = executar_transferencia_manual(e, acomp_teste());
    QVERIFY(r.iniciou() && r.erro.isEmpty());
    QCOMPARE(r.estatisticas.ja_arquivadas, ja_arquivadas);
    QCOMPARE(r.estatisticas.ja_no_lugar(), ja_no_lugar);
    QCOMPARE(r.estatisticas.movidas + r.estatisticas.copiadas, gravadas);
    QCOMPARE(mensagens_de(p.inbox).size(), ficam_na_origem);
    // The month file never holds the earlier-filed message twice.
    QCOMPARE(mensagens_de(fev).count(como_arquivada(repetida)), arquivada_antes ? 1 : 2);

    DadosResumoManual d;
    d.modo = modo;
    d.estatisticas = r.estatisticas;
    const bool dito = montar_resumo_manual(d).contains(
        QStringLiteral("• Removed from the source (an identical copy was already filed): 1"));
    QCOMPARE(dito, ja_arquivadas > 0);

    QStringList novas = diario();
    for (const QString &antiga : entradas_antes)
        novas.removeOne(antiga);
    QCOMPARE(novas.size(), 1);
    const JsonOrdenado destinos =
        EntradaRegistroAcoes{JsonOrdenado::parse(novas.first().toStdString())}.detalhes()["destinos"];
    QStringList textos;
    for (const JsonOrdenado &item : destinos)
        textos << texto_json(item["destino"]) + QStringLiteral(": ") + QString::number(item["qtd"].get<qint64>());
    const QString arquivada_em = QStringLiteral("Received messages / A / 2026 / 02 - February");
    QStringList esperado{arquivada_em + QStringLiteral(": ") + QString::number(gravadas)};
    if (ja_arquivadas > 0)
        esperado << arquivada_em + SUFIXO_JA_ARQUIVADAS + QStringLiteral(": 1");
    QCOMPARE(textos, esperado);
}

// The source is cut short by someone else between the sorting and the
// fingerprint reads: nothing of that destination counts as done, the source
// stays as it now is, and no counter goes below zero.
void TstExecucaoTransferencia::origem_muda_durante_a_leitura_nao_da_contagem_negativa() {
    FixtureTransfer fx(MODO_MOVER);
    const QByteArray a = msg(1, "Mon, 05 Jan 2026 10:00:00 +0100");
    const QByteArray b = msg(2, "Tue, 06 Jan 2026 10:00:00 +0100");
    const QByteArray c = msg(3, "Wed, 07 Jan 2026 10:00:00 +0100");
    const QString origem = fx.origem(join_mbox({a, b, c}));
    const QString jan = fx.mes(RECEBIDAS, QStringLiteral("A"), 2026, JAN);
    write_file(jan, msg(9, "Thu, 01 Jan 2026 10:00:00 +0100")); // read by fingerprint before any write
    const QByteArray jan_antes = read_file(jan);
    fx.ctx.progresso = [&](const QString &t) {
        if (t.startsWith(QStringLiteral("Writing folder"))) {
            QFile f(origem);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(a.size() + 10)); // another run rewrote it meanwhile
        }
    };
    QVERIFY(processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat).ok);
    QCOMPARE(fx.estat.ja_no_lugar(), 0);
    QCOMPARE(fx.estat.ja_arquivadas, 0);
    QCOMPARE(fx.estat.falha_gravacao, 3);
    QCOMPARE(fx.estat.movidas, 0);
    QCOMPARE(read_file(jan), jan_antes);
    QCOMPARE(read_file(origem).size(), a.size() + 10);
}

// A full disk names itself in the run's result and in its summary, for each
// destination that could not be written; the messages stay in their source.
void TstExecucaoTransferencia::disco_cheio_diz_a_causa_data() {
    QTest::addColumn<QString>("modo");
    QTest::addColumn<bool>("nada_livre"); // not even the record of the write fits
    QTest::newRow("copy") << MODO_COPIAR << false;
    QTest::newRow("move") << MODO_MOVER << false;
    QTest::newRow("copy, 0 bytes free") << MODO_COPIAR << true;
    QTest::newRow("move, 0 bytes free") << MODO_MOVER << true;
}

void TstExecucaoTransferencia::disco_cheio_diz_a_causa() {
    QFETCH(QString, modo);
    QFETCH(bool, nada_livre);
    Perfil p;
    const QByteArray origem =
        join_mbox({msg(1, "Mon, 05 Jan 2026 10:00:00 +0100"), msg(2, "Fri, 12 Dec 2025 10:00:00 +0100")});
    write_file(p.inbox, origem);
    FalhasInjetadas falhas;
    if (nada_livre)
        falhas.disco_cheio(QString(), 0).espaco_livre(QString(), 0);
    else
        falhas.disco_cheio(JAN, 0).disco_cheio(QStringLiteral("12 - December"), 0);
    const ResultadoTransferencia r = executar_transferencia_manual(entrada_simples(p, modo), acomp_teste());
    QVERIFY(r.iniciou());
    QCOMPARE(r.estatisticas.falha_gravacao, 2);
    QCOMPARE(r.falhas_escrita.size(), 2);
    for (const FalhaEscritaTransferencia &f : r.falhas_escrita) {
        QVERIFY2(f.motivo.contains(QStringLiteral("The disk is full")), qPrintable(f.motivo));
        QCOMPARE(f.mensagens, 1);
    }
    DadosResumoManual d;
    d.modo = modo;
    d.estatisticas = r.estatisticas;
    d.falhas_escrita = r.falhas_escrita;
    const QString resumo = montar_resumo_manual(d);
    QVERIFY2(resumo.contains(QStringLiteral("The disk is full")), qPrintable(resumo));
    QVERIFY(resumo.contains(QDir::toNativeSeparators(p.mes(2026, JAN))));
    QCOMPARE(read_file(p.inbox), origem);
}

// A move whose source cannot be rewritten (no room for the new source, or its replace
// refused) leaves each message once: the copies it just wrote are taken back out of the
// month files, the summary says where the messages stand (only in the source) and why,
// and no journal line counts them as moved.
void TstExecucaoTransferencia::origem_sem_regravar_deixa_cada_mensagem_uma_vez_data() {
    QTest::addColumn<QString>("falha");
    QTest::addColumn<QString>("causa");
    QTest::newRow("disk full for the new source") << "disco_cheio"
                                                  << "The disk is full";
    QTest::newRow("replace refused") << "substituicao"
                                     << "in use by another program (Thunderbird is probably";
}

void TstExecucaoTransferencia::origem_sem_regravar_deixa_cada_mensagem_uma_vez() {
    QFETCH(QString, falha);
    QFETCH(QString, causa);
    Perfil p;
    QList<QByteArray> ms;
    for (int k = 1; k <= 6; ++k)
        ms << msg(k, (k % 2 ? "Mon, 0" : "Fri, 1") + QByteArray::number(k) + (k % 2 ? " Jan 2026" : " Dec 2025") +
                         " 10:00:00 +0100");
    // Two undated messages stay: the new source is not empty.
    ms << MessageBuilder(7).sem_header("Date").to("me@a.example").build()
       << MessageBuilder(8).sem_header("Date").to("me@a.example").build();
    const QByteArray origem = join_mbox(ms);
    const QByteArray antiga = msg(9, "Thu, 01 Jan 2026 08:00:00 +0100");
    write_file(p.inbox, origem);
    write_file(p.mes(2026, JAN), antiga);
    const QStringList antes = diario();
    platform::InjecaoFalhas inj;
    if (falha == u"disco_cheio") {
        // Only the source's new version finds no room (its hidden temporary beside it).
        inj.falhar_escrita = [](const QString &c, qint64, qint64) {
            const QString nome = QFileInfo(c).fileName();
            return nome.startsWith(QStringLiteral(".Inbox.")) && nome.endsWith(QStringLiteral(".tivore_tmp"));
        };
        inj.espaco_livre = [](const QString &) { return qint64(0); };
    } else {
        inj.falhar_substituicao = [](const QString &, const QString &d) {
            return d.endsWith(QStringLiteral("/Inbox"));
        };
    }
    platform::set_injecao_falhas_para_testes(inj);
    AcompanhamentoTransferencia a = acomp_teste();
    a.processar_eventos = [] {};
    const ResultadoTransferencia r = executar_transferencia_manual(entrada_simples(p), a);
    platform::set_injecao_falhas_para_testes(std::nullopt);
    QVERIFY(r.iniciou() && r.erro.isEmpty());
    QCOMPARE(r.estatisticas.movidas, 0);
    QCOMPARE(r.estatisticas.falha_atualizar_origem, 0);
    QCOMPARE(r.estatisticas.movimento_desfeito, 6);
    QVERIFY(r.contagem_destino.empty());
    // Each message once: in the source, nowhere else.
    QCOMPARE(read_file(p.inbox), origem);
    QCOMPARE(mensagens_de(p.mes(2026, JAN)), QList<QByteArray>{antiga});
    QVERIFY(mensagens_de(p.mes(2025, QStringLiteral("12 - December"))).isEmpty());
    QCOMPARE(r.falhas_escrita.size(), 1);
    const FalhaEscritaTransferencia &f = r.falhas_escrita.first();
    QVERIFY(f.origem);
    QCOMPARE(f.desfeitas, 6);
    QCOMPARE(f.mensagens, 0);
    QVERIFY2(f.motivo.contains(causa), qPrintable(f.motivo));
    DadosResumoManual d;
    d.modo = MODO_MOVER;
    d.estatisticas = r.estatisticas;
    d.falhas_escrita = r.falhas_escrita;
    const QString resumo = montar_resumo_manual(d);
    QVERIFY2(resumo.contains(QStringLiteral("6 message(s) could NOT be moved")) &&
                 resumo.contains(QStringLiteral("they stand only in the source folder, once")) &&
                 !resumo.contains(QStringLiteral("remain there (duplicated)")) && resumo.contains(causa),
             qPrintable(resumo));
    // No journal line of this run counts a move that did not happen.
    const QList<EntradaRegistroAcoes> todas = carregar_registro_acoes(QDate(2000, 1, 1), QDate(9999, 12, 31));
    const Liquidacoes liq = liquidacoes_em(todas);
    for (const EntradaRegistroAcoes &e : todas) {
        if (antes.contains(QString::fromStdString(e.dados.dump())))
            continue;
        QVERIFY(!entrada_pendente(e, liq));
        QVERIFY2(e.tipo() != QLatin1StringView(TIPO_TRANSFERENCIA_MOVER) || !entrada_vale(e, liq),
                 qPrintable(QString::fromStdString(e.dados.dump())));
    }
}

// A transfer into a month file that cannot be written names the real cause: a read-only
// file, a folder in its place, missing rights are said as such; only a file another
// program holds gets the Thunderbird sentence. The message stays in its source.
void TstExecucaoTransferencia::causa_do_destino_que_nao_se_escreve_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("causa");
    QTest::newRow("read-only month file") << "somente_leitura"
                                          << "(it is read-only)";
    QTest::newRow("a folder in the month file's place") << "pasta"
                                                        << "is a folder, not a mail file";
    QTest::newRow("no permission") << "sem_permissao"
                                   << "No permission to write";
    QTest::newRow("held by another program") << "em_uso"
                                             << "is in use by another program (Thunderbird is probably still open";
}

void TstExecucaoTransferencia::causa_do_destino_que_nao_se_escreve() {
    QFETCH(QString, caso);
    QFETCH(QString, causa);
    if (caso == u"sem_permissao" && ::geteuid() == 0)
        QSKIP("root writes whatever the rights say");
    Perfil p;
    const QByteArray m = msg(1, "Mon, 05 Jan 2026 10:00:00 +0100");
    write_file(p.inbox, m);
    const QString jan = p.mes(2026, JAN);
    FalhasInjetadas falhas;
    if (caso == u"pasta") {
        QVERIFY(QDir().mkpath(jan));
    } else {
        write_file(jan, msg(9, "Thu, 01 Jan 2026 08:00:00 +0100"));
        if (caso == u"somente_leitura")
            QVERIFY(QFile::setPermissions(jan, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        else if (caso == u"sem_permissao")
            QVERIFY(QFile::setPermissions(jan, QFile::ReadOther | QFile::WriteOther));
        else
            falhas.em_uso(JAN);
    }
    const ResultadoTransferencia r = executar_transferencia_manual(entrada_simples(p), acomp_teste());
    QFile::setPermissions(jan, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(r.iniciou() && r.erro.isEmpty());
    QCOMPARE(r.estatisticas.falha_gravacao, 1);
    QCOMPARE(r.falhas_escrita.size(), 1);
    const QString motivo = r.falhas_escrita.first().motivo;
    QVERIFY2(motivo.contains(causa), qPrintable(motivo));
    QCOMPARE(motivo.contains(QStringLiteral("Thunderbird")), caso == u"em_uso");
    QCOMPARE(read_file(p.inbox), m);
}

QTEST_GUILESS_MAIN(TstExecucaoTransferencia)
// A caller that gives no probe of its own gets the engine's: when the process table cannot
// be read, Thunderbird may be running, and nothing moves. The automatic transfer asks once it
// holds the profile (the window asked before its question).
void TstExecucaoTransferencia::tabela_de_processos_ilegivel_recusa_data() {
    QTest::addColumn<bool>("automatica");
    QTest::newRow("manual") << false;
    QTest::newRow("automatic") << true;
}

void TstExecucaoTransferencia::tabela_de_processos_ilegivel_recusa() {
    QFETCH(bool, automatica);
    Perfil p;
    const QByteArray origem = join_mbox({msg(1, "Mon, 05 Jan 2026 10:00:00 +0100")});
    write_file(p.inbox, origem);
    platform::TabelaProcessosFalsa ilegivel;
    ilegivel.falhar = true;
    platform::set_process_table_para_testes(ilegivel);
    AcompanhamentoTransferencia a = acomp_teste();
    a.thunderbird_aberto = nullptr;
    EntradaTransferenciaAutomatica ea;
    ea.caminho_local_folders = p.lf;
    ea.tarefas = {TarefaTransferencia{p.inbox, RECEBIDAS, QStringLiteral("A"), std::nullopt}};
    ea.modo = MODO_MOVER;
    const ResultadoTransferencia r =
        automatica ? executar_transferencia_automatica(ea, a) : executar_transferencia_manual(entrada_simples(p), a);
    QVERIFY(r.recusa.has_value());
    QCOMPARE(r.recusa->titulo, QStringLiteral("Close Thunderbird first"));
    QCOMPARE(read_file(p.inbox), origem);
    QVERIFY(!QFileInfo::exists(p.mes(2026, JAN)));
}

// The month file holds the message only as a copy Thunderbird marked deleted (it goes at
// the folder's next compaction): the move files the message again instead of taking it
// out of the source as already filed.
void TstExecucaoTransferencia::copia_marcada_apagada_nao_conta_como_arquivada() {
    Perfil p;
    const QByteArray m = msg(1, "Mon, 05 Jan 2026 10:00:00 +0100");
    QByteArray apagada = como_arquivada(m);
    const qsizetype status = apagada.indexOf("X-Mozilla-Status: ");
    QVERIFY(status >= 0);
    apagada.replace(status, 22, "X-Mozilla-Status: 0009");
    write_file(p.mes(2026, JAN), apagada);
    write_file(p.inbox, m);
    const ResultadoTransferencia r = executar_transferencia_manual(entrada_simples(p), acomp_teste());
    QVERIFY(r.iniciou() && r.erro.isEmpty());
    QCOMPARE(r.estatisticas.ja_arquivadas, qint64(0));
    QCOMPARE(r.estatisticas.movidas, qint64(1));
    QCOMPARE(mensagens_de(p.mes(2026, JAN)), (QList<QByteArray>{apagada, como_arquivada(m)}));
    QVERIFY(mensagens_de(p.inbox).isEmpty());
}

// The month file holds the message once, with the X-Mozilla-Status value of the row (four hex
// digits, as Thunderbird writes them). Only a copy carrying the deleted bit (0x0008) does not
// stand for the message: the move files it again; any other copy makes it leave the source as
// already filed.
void TstExecucaoTransferencia::status_da_copia_arquivada_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("apagada");
    QTest::newRow("0000 (unread)") << QByteArray("0000") << false;
    QTest::newRow("0001 (read)") << QByteArray("0001") << false;
    QTest::newRow("0002 (marked)") << QByteArray("0002") << false;
    QTest::newRow("0010 (replied)") << QByteArray("0010") << false;
    QTest::newRow("0011 (read, replied)") << QByteArray("0011") << false;
    QTest::newRow("1001 (read, forwarded)") << QByteArray("1001") << false;
    QTest::newRow("8001 (read, offline)") << QByteArray("8001") << false;
    QTest::newRow("0008 (deleted)") << QByteArray("0008") << true;
    QTest::newRow("0009 (read, deleted)") << QByteArray("0009") << true;
    QTest::newRow("000b (read, marked, deleted)") << QByteArray("000b") << true;
    QTest::newRow("000B (upper case)") << QByteArray("000B") << true;
    QTest::newRow("0019 (read, deleted, replied)") << QByteArray("0019") << true;
    QTest::newRow("8008 (offline, deleted)") << QByteArray("8008") << true;
}

void TstExecucaoTransferencia::status_da_copia_arquivada() {
    QFETCH(QByteArray, status);
    QFETCH(bool, apagada);
    Perfil p;
    const QByteArray m = msg(1, "Mon, 05 Jan 2026 10:00:00 +0100");
    QByteArray copia = como_arquivada(m);
    const qsizetype pos = copia.indexOf("X-Mozilla-Status: ");
    QVERIFY(pos >= 0);
    copia.replace(pos, 22, "X-Mozilla-Status: " + status);
    write_file(p.mes(2026, JAN), copia);
    write_file(p.inbox, m);
    const ResultadoTransferencia r = executar_transferencia_manual(entrada_simples(p), acomp_teste());
    QVERIFY(r.iniciou() && r.erro.isEmpty());
    QCOMPARE(r.estatisticas.ja_arquivadas, qint64(apagada ? 0 : 1));
    QCOMPARE(r.estatisticas.movidas, qint64(apagada ? 1 : 0));
    const QList<QByteArray> no_mes = apagada ? QList<QByteArray>{copia, como_arquivada(m)} : QList<QByteArray>{copia};
    QCOMPARE(mensagens_de(p.mes(2026, JAN)), no_mes);
    QVERIFY(mensagens_de(p.inbox).isEmpty());
}

// A message of a loose folder for two accounts, already filed for one of them: it is written
// for the other and counted once, as moved, not also as already filed.
void TstExecucaoTransferencia::nova_num_destino_presente_noutro_conta_so_como_movida() {
    Perfil p;
    const QByteArray m = msg(1, "Mon, 05 Jan 2026 10:00:00 +0100", "me@a.example, me@b.example");
    const QString mes_b = p.mes(2026, JAN, QStringLiteral("B"));
    write_file(mes_b, como_arquivada(m));
    write_file(p.inbox, m);
    EntradaTransferenciaManual e = entrada_simples(p);
    e.passadas = {PassadaAuto{{conta(QStringLiteral("A"), {QStringLiteral("me@a.example")}),
                               conta(QStringLiteral("B"), {QStringLiteral("me@b.example")})},
                              {},
                              0}};
    const ResultadoTransferencia r = executar_transferencia_manual(e, acomp_teste());
    QVERIFY(r.iniciou() && r.erro.isEmpty());
    QCOMPARE(r.estatisticas.movidas, qint64(1));
    QCOMPARE(r.estatisticas.ja_arquivadas, qint64(0));
    QCOMPARE(r.estatisticas.falha_atualizar_origem, qint64(0));
    QCOMPARE(mensagens_de(p.mes(2026, JAN)), QList<QByteArray>{como_arquivada(m)});
    QCOMPARE(mensagens_de(mes_b), QList<QByteArray>{como_arquivada(m)});
    QVERIFY(mensagens_de(p.inbox).isEmpty());
}

// The source cannot be rewritten at the end of a move: the copies written now are taken back
// out of the month file and counted as such, the ones filed before as still in both places;
// none as moved.
void TstExecucaoTransferencia::origem_nao_regravada_conta_todas_as_que_ficaram_data() {
    QTest::addColumn<int>("novas");
    QTest::addColumn<int>("ja_filed");
    QTest::newRow("one new, one already filed") << 1 << 1;
    QTest::newRow("only already filed") << 0 << 2;
    QTest::newRow("only new") << 2 << 0;
}

void TstExecucaoTransferencia::origem_nao_regravada_conta_todas_as_que_ficaram() {
    QFETCH(int, novas);
    QFETCH(int, ja_filed);
    FixtureTransfer fx(MODO_MOVER);
    QList<QByteArray> todas, arquivadas;
    for (int k = 0; k < novas + ja_filed; ++k) {
        const QByteArray m = msg(k + 1, QByteArray("Mon, 0") + QByteArray::number(k + 5) + " Jan 2026 10:00:00 +0100");
        todas << m;
        if (k >= novas)
            arquivadas << como_arquivada(m);
    }
    const QByteArray bytes = join_mbox(todas);
    const QString origem = fx.origem(bytes);
    const QString jan = fx.mes(RECEBIDAS, QStringLiteral("A"), 2026, JAN);
    if (!arquivadas.isEmpty())
        write_file(jan, join_mbox(arquivadas));
    ContagemDestino ja_por_destino;
    fx.ctx.contagem_ja_arquivadas = &ja_por_destino;
    // Someone else adds to the source right before its rewrite: the rewrite refuses.
    const QByteArray acrescimo = "From - later\nSubject: someone else's\n\nbody\n";
    fx.ctx.progresso = [&](const QString &t) {
        if (t.startsWith(QStringLiteral("Cleaning up the source folder"))) {
            QFile f(origem);
            QVERIFY(f.open(QIODevice::Append));
            QVERIFY(f.write(acrescimo) == acrescimo.size());
        }
    };
    QVERIFY(processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat).ok);
    QCOMPARE(read_file(origem), bytes + acrescimo);
    // The new copies are taken back out (each of those messages stands once, in the source);
    // the ones filed before stand in both places, as they did.
    QCOMPARE(fx.estat.falha_atualizar_origem, qint64(ja_filed));
    QCOMPARE(fx.estat.movimento_desfeito, qint64(novas));
    QCOMPARE(fx.estat.movidas, qint64(0));
    QCOMPARE(fx.estat.ja_arquivadas, qint64(0));
    QVERIFY(ja_por_destino.empty());
    QVERIFY(fx.contagem.empty());
    QCOMPARE(mensagens_de(jan), arquivadas);
}

// Two source files of one automatic run each hold a message already filed in the same month:
// the journal's already-filed lines of the run for that month count both.
void TstExecucaoTransferencia::ja_arquivadas_de_duas_origens_somadas_no_diario() {
    Perfil p;
    const QByteArray a = msg(1, "Mon, 05 Jan 2026 10:00:00 +0100");
    const QByteArray b = msg(2, "Tue, 06 Jan 2026 10:00:00 +0100");
    const QString outra = p.dir.filePath(QStringLiteral("Mail/pop.a.example/Archive"));
    write_file(p.mes(2026, JAN), join_mbox({como_arquivada(a), como_arquivada(b)}));
    write_file(p.inbox, a);
    write_file(outra, b);
    const QStringList antes = diario();
    EntradaTransferenciaAutomatica ea;
    ea.caminho_local_folders = p.lf;
    ea.tarefas = {TarefaTransferencia{p.inbox, RECEBIDAS, QStringLiteral("A"), std::nullopt},
                  TarefaTransferencia{outra, RECEBIDAS, QStringLiteral("A"), std::nullopt}};
    ea.modo = MODO_MOVER;
    const ResultadoTransferencia r = executar_transferencia_automatica(ea, acomp_teste());
    QVERIFY(r.iniciou() && r.erro.isEmpty());
    QCOMPARE(r.recebidos.ja_arquivadas, qint64(2));
    QVERIFY(mensagens_de(p.inbox).isEmpty() && mensagens_de(outra).isEmpty());

    // Each source's rewrite has its own line: together the run's lines count both.
    QStringList novas = diario();
    for (const QString &e : antes)
        novas.removeOne(e);
    QCOMPARE(novas.size(), 2);
    std::map<QString, qint64> por_destino;
    for (const QString &linha : novas) {
        const JsonOrdenado destinos =
            EntradaRegistroAcoes{JsonOrdenado::parse(linha.toStdString())}.detalhes()["destinos"];
        for (const JsonOrdenado &item : destinos)
            por_destino[texto_json(item["destino"])] += item["qtd"].get<qint64>();
    }
    QCOMPARE(por_destino,
             (std::map<QString, qint64>{
                 {QStringLiteral("Received messages / A / 2026 / 01 - January") + SUFIXO_JA_ARQUIVADAS, 2}}));
}

#include "tst_execucao_transferencia.moc"
