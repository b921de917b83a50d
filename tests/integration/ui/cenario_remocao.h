#pragma once
// A profile with duplicates in three Local Folders files, and what the kill tests of
// the duplicate removal and its restore check on it: the messages of every mail file,
// the copies the journal counts, the journal lines against the disk, left-over files.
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
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>

namespace remocaotest {

using testsupport::MessageBuilder;

inline QList<QByteArray> mensagens_de(const QString &caminho) {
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

inline QByteArray message_id(const QByteArray &m) {
    static const QRegularExpression re(QStringLiteral("(?im)^Message-ID:\\s*(\\S+)"));
    return re.match(QString::fromLatin1(m)).captured(1).toLatin1();
}

// A removal copy's messages lose the line feed the junction adds: compare without it.
inline QByteArray sem_fim(QByteArray m) {
    while (m.endsWith('\n'))
        m.chop(1);
    return m;
}

inline QStringList arquivos_sob(const QString &raiz, const QString &filtro) {
    QStringList r;
    QDirIterator it(raiz, {filtro}, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << it.next();
    r.sort();
    return r;
}

// Removing from a multiset of messages: `de` less every message of `menos`, each as many times as it is there.
inline QList<QByteArray> diferenca(QList<QByteArray> de, const QList<QByteArray> &menos) {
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

    // `dois_arquivos`: Inbox and Sent only (a copy in each of them and one across them), for tables
    // that run more than one operation after each kill.
    explicit Cenario(bool dois_arquivos = false) {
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
        // Each file's first message stands once: the user deleting it leaves no doubt about the others.
        QList<QPair<QString, QList<int>>> forma{
            {QStringLiteral("Inbox"), {0, 1, 2, 3, 1, 2}},
            {QStringLiteral("Sent"), {13, 10, 1, 11, 10}},
            {QStringLiteral("Trash"), {23, 20, 21, 20, 22}},
        };
        if (dois_arquivos)
            forma.removeLast();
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

    // What Thunderbird and its user did to the mail files since they were built.
    QList<QByteArray> apagadas_pelo_usuario, arquivadas; // without the junction's line feed

    // What Thunderbird does to `arquivo` between a kill and the next run: compacts it after the
    // user deleted its first message (the rest written beside, renamed over it: a new inode),
    // files a new message into it, renames its folder, or the whole profile is copied elsewhere
    // and back (`cp -a`: every file a new inode). A temporary file of the program is never touched.
    void tocar(const QString &toque, const QString &arquivo) {
        if (toque == u"compactacao") {
            QList<QByteArray> msgs = mensagens_de(arquivo);
            QVERIFY(!msgs.isEmpty());
            apagadas_pelo_usuario << sem_fim(msgs.takeFirst());
            const QString ao_lado = QFileInfo(arquivo).dir().filePath(QStringLiteral("nstmp"));
            QVERIFY(testsupport::write_file(ao_lado, msgs.join()));
            QVERIFY(std::rename(QFile::encodeName(ao_lado), QFile::encodeName(arquivo)) == 0);
        } else if (toque == u"arquivada") {
            const QByteArray nova =
                MessageBuilder(90 + int(arquivadas.size())).body("Filed by Thunderbird after the kill\n").build();
            QFile f(arquivo);
            QVERIFY(f.open(QIODevice::Append));
            QVERIFY(f.write(nova) == nova.size());
            arquivadas << sem_fim(nova);
        } else if (toque == u"renomeada") {
            const QString novo = arquivo + QStringLiteral(" (renamed)");
            QVERIFY(QFile::rename(arquivo, novo));
            QFile::rename(arquivo + QStringLiteral(".msf"), novo + QStringLiteral(".msf"));
            const qsizetype i = arquivos.indexOf(arquivo);
            if (i >= 0) {
                arquivos[i] = novo;
                antes[novo] = antes.take(arquivo);
                depois[novo] = depois.take(arquivo);
            }
        } else if (toque == u"perfil_copiado") {
            const QString copia = perfil + QStringLiteral(".copy");
            QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), perfil, copia}), 0);
            QVERIFY(QDir(perfil).removeRecursively());
            QVERIFY(QFile::rename(copia, perfil));
        }
    }
    // The file a touch after a kill goes to: the one a pending removal line names, else the first.
    QString arquivo_pendente() const {
        const QList<EntradaRegistroAcoes> todas_ = carregar_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31));
        const Liquidacoes liq = liquidacoes_em(todas_);
        for (const EntradaRegistroAcoes &e : todas_)
            if (entrada_pendente(e, liq))
                if (const std::optional<EntradaRemocaoDuplicatas> r = EntradaRemocaoDuplicatas::ler(e);
                    r && !r->arquivos.isEmpty() && arquivos.contains(r->arquivos.first().file))
                    return r->arquivos.first().file;
        return arquivos.first();
    }
    // The original messages less those the user deleted, plus those Thunderbird filed, sorted.
    QList<QByteArray> esperadas() const {
        QList<QByteArray> r = diferenca(originais(), apagadas_pelo_usuario) + arquivadas;
        std::sort(r.begin(), r.end());
        return r;
    }
    // The same with each message once: what a finished removal leaves in the profile.
    QList<QByteArray> esperadas_sem_duplicatas() const {
        QList<QByteArray> r = esperadas();
        r.erase(std::unique(r.begin(), r.end()), r.end());
        return r;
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
    // messages (less those the user deleted, plus those Thunderbird filed), each exactly as many
    // times as it was there.
    void conservado(const char *quando) const {
        QList<QByteArray> r = perfil_inteiro();
        for (const EntradaRegistroAcoes &e : remocoes())
            for (const CopiaListada &c : planejar_restauracao(e).copias)
                for (const QByteArray &m : mensagens_de(c.caminho))
                    r << sem_fim(m);
        std::sort(r.begin(), r.end());
        QVERIFY2(r == esperadas(), quando);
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

inline int remover(const RemocaoPorArquivo &pedido) {
    const ResultadoExecucaoRemocao r = executar_remocao_duplicatas(pedido);
    return r.recusa.isEmpty() && r.arquivos_com_falha.isEmpty() ? 0 : 1;
}

} // namespace remocaotest
