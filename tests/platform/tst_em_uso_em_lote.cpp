// The in-use probe in two halves agrees with the whole: the file's own tests,
// and one pass over the other processes for a list of files.
#include "platform/file_ops.h"
#include "platform/process_table.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace platform;

class TstEmUsoEmLote : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { set_process_table_for_tests(std::nullopt); }
    void thunderbird_rodando();
    void aberto_por_outro_processo();
    void trava_do_perfil();
};

void TstEmUsoEmLote::thunderbird_rodando() {
    QTemporaryDir dir;
    const QString solto = dir.filePath(QStringLiteral("elsewhere/Inbox"));
    const QString no_perfil = dir.filePath(QStringLiteral("p.default/Mail/Local Folders/Inbox"));
    testsupport::write_file(dir.filePath(QStringLiteral("p.default/prefs.js")), "");
    testsupport::write_file(solto, "From x\n");
    testsupport::write_file(no_perfil, "From x\n");
    TabelaProcessosFalsa t;
    set_process_table_for_tests(t);
    QCOMPARE(arquivos_usados_por_outros_processos({solto, no_perfil}), QStringList());
    t.processos.append({QStringLiteral("thunderbird"), QStringList{QStringLiteral("thunderbird")}});
    set_process_table_for_tests(t);
    // Outside every profile any Thunderbird may use it; inside, only one started on that profile.
    QCOMPARE(arquivos_usados_por_outros_processos({solto, no_perfil}), QStringList{solto});
    QVERIFY(arquivo_em_uso_por_outro_processo(solto));
    QVERIFY(!arquivo_em_uso_teste_local(solto));
    t.processos.append({QStringLiteral("thunderbird"),
                        QStringList{QStringLiteral("thunderbird"), QStringLiteral("-profile"),
                                    dir.filePath(QStringLiteral("p.default"))}});
    set_process_table_for_tests(t);
    QCOMPARE(arquivos_usados_por_outros_processos({solto, no_perfil}), (QStringList{solto, no_perfil}));
    QVERIFY(arquivo_em_uso_por_outro_processo(no_perfil));
}

void TstEmUsoEmLote::aberto_por_outro_processo() {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("p.default/Mail/Local Folders/A"));
    const QString b = dir.filePath(QStringLiteral("p.default/Mail/Local Folders/B"));
    testsupport::write_file(dir.filePath(QStringLiteral("p.default/prefs.js")), "");
    testsupport::write_file(a, "From x\n");
    testsupport::write_file(b, "From x\n");
    set_process_table_for_tests(TabelaProcessosFalsa{});
    QProcess filho;
    filho.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 3<\"$1\"; echo ready; exec sleep 30"),
                                      QStringLiteral("sh"), b});
    QVERIFY(filho.waitForReadyRead(5000));
    QCOMPARE(arquivos_usados_por_outros_processos({a, b}), QStringList{b});
    QVERIFY(arquivo_em_uso_por_outro_processo(b));
    QVERIFY(!arquivo_em_uso_por_outro_processo(a));
    filho.kill();
    filho.waitForFinished();
    QCOMPARE(arquivos_usados_por_outros_processos({a, b}), QStringList());
}

void TstEmUsoEmLote::trava_do_perfil() {
    QTemporaryDir dir;
    const QString perfil = dir.filePath(QStringLiteral("abc.default"));
    const QString mbox = perfil + QStringLiteral("/Mail/Local Folders/Inbox");
    testsupport::write_file(perfil + QStringLiteral("/prefs.js"), "");
    testsupport::write_file(mbox, "From x\n");
    set_process_table_for_tests(TabelaProcessosFalsa{});
    QVERIFY(!arquivo_em_uso_teste_local(mbox));
    QVERIFY(QFile::link(QStringLiteral("127.0.0.1:+%1").arg(::getpid()), perfil + QStringLiteral("/lock")));
    QVERIFY(arquivo_em_uso_teste_local(mbox));
    QVERIFY(arquivo_em_uso_por_outro_processo(mbox));
}

QTEST_GUILESS_MAIN(TstEmUsoEmLote)
#include "tst_em_uso_em_lote.moc"
