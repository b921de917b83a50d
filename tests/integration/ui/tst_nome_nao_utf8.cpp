// A mail file whose name is not UTF-8 (a Latin-1 "Entw\xfcrfe", as older tools and
// copied disks leave) is read like any other: searched, checked for duplicates,
// counted and backed up under its very bytes, and shown with a replacement
// character. A file that fails to read for another reason than a lock is reported
// at once, and the backup goes on.
#include "search/busca_sincrona.h"

#include "analysis/dashboard_stats_worker.h"
#include "analysis/duplicate_finder_worker.h"
#include "backup/copy_worker.h"
#include "support/message_builder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using testsupport::MessageBuilder;

namespace {

const QByteArray NOME_LATIN1("Entw\xfcrfe");

bool gravar_nativo(const QByteArray &caminho, const QByteArray &bytes) {
    const int fd = ::open(caminho.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

QByteArray ler_nativo(const QByteArray &caminho) {
    QByteArray r;
    const int fd = ::open(caminho.constData(), O_RDONLY);
    if (fd < 0)
        return r;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        r.append(buf, n);
    ::close(fd);
    return r;
}

struct Perfil {
    QTemporaryDir tmp;
    QString perfil;
    QByteArray latin1; // the Latin-1 file's path, as bytes
    QByteArray conteudo;
    Perfil() {
        perfil = tmp.filePath(QStringLiteral("prof"));
        const QString lf = perfil + QStringLiteral("/Mail/Local Folders");
        QDir().mkpath(lf);
        QFile prefs(perfil + QStringLiteral("/prefs.js"));
        prefs.open(QIODevice::WriteOnly);
        prefs.close();
        const QByteArray a = MessageBuilder(1).subject("Alpha").build();
        const QByteArray b = MessageBuilder(2).subject("Beta").build();
        QFile inbox(lf + QStringLiteral("/Inbox"));
        inbox.open(QIODevice::WriteOnly);
        inbox.write(a);
        inbox.close();
        conteudo = a + b; // Alpha again (a duplicate of the Inbox's) and Beta
        latin1 = QFile::encodeName(lf) + '/' + NOME_LATIN1;
        gravar_nativo(latin1, conteudo);
    }
};

} // namespace

class TstNomeNaoUtf8 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        CopyWorker::set_pausa_padrao_para_testes(1);
        CopyWorker::set_consulta_thunderbird_padrao_para_testes([] { return false; });
    }

    void busca_le_o_arquivo() {
        Perfil p;
        const ResultadoBuscaTeste r = buscar_sincrono({p.perfil});
        QStringList s = assuntos(r);
        s.sort();
        QCOMPARE(s, (QStringList{"Alpha", "Alpha", "Beta"}));
        // Shown with a replacement character where the byte is not UTF-8.
        QVERIFY2(r.logs.join('\n').contains(QStringLiteral("Entw\uFFFDrfe")), qPrintable(r.logs.join('\n')));
        // The message found there is read back for the viewer.
        for (const FoundEmail &e : r.achados)
            QVERIFY(e.email_data.body.texto().size() > 0);
    }

    // A link whose own name is not UTF-8 is followed like any other.
    void link_de_nome_nao_utf8() {
        Perfil p;
        const QString fora = p.tmp.filePath(QStringLiteral("Archiv"));
        QVERIFY(gravar_nativo(QFile::encodeName(fora), MessageBuilder(3).subject("Gamma").build()));
        QVERIFY(::symlink(QFile::encodeName(fora).constData(), (p.latin1 + ".link").constData()) == 0);
        const ResultadoBuscaTeste r = buscar_sincrono({p.perfil});
        QStringList s = assuntos(r);
        s.sort();
        QCOMPARE(s, (QStringList{"Alpha", "Alpha", "Beta", "Gamma"}));
    }

    void duplicatas_e_tamanhos_leem_o_arquivo() {
        Perfil p;
        DuplicateFinderWorker d({p.perfil});
        QList<GrupoDuplicatas> grupos;
        QStringList logs;
        connect(
            &d, &DuplicateFinderWorker::duplicate_group_signal, &d, [&](const GrupoDuplicatas &g) { grupos << g; },
            Qt::DirectConnection);
        connect(
            &d, &DuplicateFinderWorker::log_signal, &d, [&](const QString &t) { logs << t; }, Qt::DirectConnection);
        d.start();
        QVERIFY(d.wait(20000));
        QVERIFY2(!logs.join('\n').contains(QStringLiteral("vanished")), qPrintable(logs.join('\n')));
        QCOMPARE(grupos.size(), 1);
        QCOMPARE(grupos[0].itens.size(), 2);
        QStringList pastas{grupos[0].itens[0].pasta_legivel, grupos[0].itens[1].pasta_legivel};
        pastas.sort();
        QCOMPARE(pastas, (QStringList{"Local Folders / Entw\uFFFDrfe", "Local Folders / Inbox"}));

        DashboardStatsWorker t({p.perfil});
        qint64 mensagens = 0;
        QStringList logs_t;
        connect(
            &t, &DashboardStatsWorker::conta_stats_signal, &t,
            [&](const EstatisticaConta &c) {
                for (const ContagemAno &a : c.por_ano)
                    mensagens += a.mensagens;
            },
            Qt::DirectConnection);
        connect(
            &t, &DashboardStatsWorker::log_signal, &t, [&](const QString &s) { logs_t << s; }, Qt::DirectConnection);
        t.start();
        QVERIFY(t.wait(20000));
        QVERIFY2(!logs_t.join('\n').contains(QStringLiteral("vanished")), qPrintable(logs_t.join('\n')));
        QCOMPARE(mensagens, 3);
    }

    void backup_copia_com_os_mesmos_bytes() {
        Perfil p;
        const QString destino = p.tmp.filePath(QStringLiteral("backup"));
        CopyWorker w(p.perfil, destino);
        ResultadoCopia fim;
        connect(
            &w, &CopyWorker::finished_signal, &w, [&](const ResultadoCopia &r) { fim = r; }, Qt::DirectConnection);
        w.start();
        QVERIFY(w.wait(20000));
        QVERIFY2(fim.success, qPrintable(fim.message));
        const QByteArray copia = QFile::encodeName(destino) + "/Mail/Local Folders/" + NOME_LATIN1;
        QCOMPARE(ler_nativo(copia), p.conteudo);
        QCOMPARE(fim.copied_bytes->arquivos, 3); // prefs.js, Inbox and the Latin-1 file
    }

    // Not a lock: told at once with its cause, the rest is copied, the run ends incomplete.
    void falha_de_leitura_nao_e_trava() {
        Perfil p;
        const QString lf = p.perfil + QStringLiteral("/Mail/Local Folders");
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), lf + QStringLiteral("/Memory")));
        const QString destino = p.tmp.filePath(QStringLiteral("backup"));
        CopyWorker w(p.perfil, destino);
        ResultadoCopia fim;
        QStringList linhas;
        connect(
            &w, &CopyWorker::finished_signal, &w, [&](const ResultadoCopia &r) { fim = r; }, Qt::DirectConnection);
        connect(
            &w, &CopyWorker::progress_signal, &w, [&](const QString &l) { linhas << l; }, Qt::DirectConnection);
        w.start();
        QVERIFY(w.wait(20000));
        QVERIFY(!fim.success);
        QVERIFY(fim.incompleto());
        QCOMPARE(fim.arquivos_nao_copiados.size(), 1);
        QVERIFY2(fim.arquivos_nao_copiados[0].contains(QStringLiteral("Memory")),
                 qPrintable(fim.arquivos_nao_copiados[0]));
        QCOMPARE(linhas.count(QStringLiteral("⏳ Copying: Memory")), 1);
        QVERIFY(!linhas.join('\n').contains(QStringLiteral("locked")));
        QCOMPARE(ler_nativo(QFile::encodeName(destino) + "/Mail/Local Folders/" + NOME_LATIN1), p.conteudo);
        QVERIFY(QFile::exists(destino + QStringLiteral("/Mail/Local Folders/Inbox")));
    }
};

QTEST_MAIN(TstNomeNaoUtf8)
#include "tst_nome_nao_utf8.moc"
