// A duplicate removal and its restore killed at every file-changing or journal
// step, then run again: every message that left a mail file is in a vault copy
// the journal names and the restore accepts, no half-made copy stays, nothing is
// lost from the profile. Two removals on one profile at once: the second is
// refused, names the first, and changes nothing.
#include "analysis/duplicate_remover_worker.h"
#include "mailstore/entrada_remocao_duplicatas.h"
#include "mailstore/mbox_scanner.h"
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
    void restore_killed_at_every_step();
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
        c.nada_perdido(qPrintable(QStringLiteral("killed at step %1").arg(n)));

        // The next run finishes the work and leaves no half-made copy.
        QCOMPARE(remover(c.pedido()), 0);
        QCOMPARE(c.agora(), c.depois);
        QCOMPARE(arquivos_sob(c.vault, QStringLiteral("*.mbox.tmp")), QStringList());
        c.nada_perdido(qPrintable(QStringLiteral("rerun after step %1").arg(n)));
    }
}

void TstRemocaoInterrompida::restore_killed_at_every_step() {
    const auto preparar = [](Cenario &c) {
        QCOMPARE(remover(c.pedido()), 0);
        QCOMPARE(c.agora(), c.depois);
    };
    const auto restaurar = [](const Cenario &c) {
        const std::optional<EntradaRegistroAcoes> e = ultima_remocao_duplicatas();
        if (!e)
            return 2;
        const ExecucaoRestauracao r = executar_restauracao(*e, c.perfil, c.local_folders, {});
        return r.estado == ExecucaoRestauracao::Estado::Feita ? 0 : 1;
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
        // A visible folder is only ever a whole one.
        conferir_recuperados(c, quando.constData());
        QCOMPARE(restaurar(c), 0);
        conferir_recuperados(c, quando.constData());
        const QStringList restos =
            QDir(c.local_folders)
                .entryList({QStringLiteral(".Recovered_*")}, QDir::Files | QDir::Hidden | QDir::System);
        QVERIFY2(restos.isEmpty(), qPrintable(restos.join(u',')));
        QCOMPARE(c.agora(), c.depois); // no mail folder was touched
    }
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
