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

// The fake process table set through set_process_table_para_testes answers which programs run and
// with what arguments. Open files are still looked up among real processes, which is why one test
// below starts a real child.
class TstEmUsoEmLote : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, failed ones included, so a
    // fake table set by one does not answer for the next.
    void cleanup() { set_process_table_para_testes(std::nullopt); }
    void thunderbird_rodando_data();
    void thunderbird_rodando();
    void aberto_por_outro_processo();
    void trava_do_perfil();
};

namespace {
// Puts the program name in front as argument zero, as on a real command line, so the caller's
// options start at index 1.
ProcessoListado thunderbird(const QStringList &args, bool de_outro_usuario = false) {
    return ProcessoListado{QStringLiteral("thunderbird"), QStringList{QStringLiteral("thunderbird")} + args,
                           de_outro_usuario};
}
} // namespace

void TstEmUsoEmLote::thunderbird_rodando_data() {
    QTest::addColumn<QList<ProcessoListado>>("processos");
    QTest::addColumn<bool>("falhar");
    QTest::addColumn<QStringList>("usados"); // of "loose", "profile", "no prefs.js"
    // The rows are built before the temporary folder exists, so "@" holds its place until
    // thunderbird_rodando puts in the real path.
    const QStringList no_perfil{QStringLiteral("-profile"), QStringLiteral("@/p.default")};
    QTest::newRow("none") << QList<ProcessoListado>{} << false << QStringList{};
    // Thunderbird keeps no mbox open: a running one on no profile or another holds none of them.
    QTest::newRow("on the default profile") << QList<ProcessoListado>{thunderbird({})} << false << QStringList{};
    QTest::newRow("on another profile") << QList<ProcessoListado>{thunderbird(
                                               {QStringLiteral("-profile"), QStringLiteral("@/other")})}
                                        << false << QStringList{};
    QTest::newRow("on this profile") << QList<ProcessoListado>{thunderbird(no_perfil)} << false
                                     << QStringList{QStringLiteral("profile")};
    // Same arguments as the row above; only the owner differs, and that alone turns the answer to
    // no.
    QTest::newRow("another user's on this profile")
        << QList<ProcessoListado>{thunderbird(no_perfil, true)} << false << QStringList{};
    // With no table to read, the answer is unknown, and unknown counts as used, even for a file
    // outside any profile.
    QTest::newRow("unreadable table") << QList<ProcessoListado>{} << true
                                      << QStringList{QStringLiteral("loose"), QStringLiteral("profile"),
                                                     QStringLiteral("no prefs.js")};
}

void TstEmUsoEmLote::thunderbird_rodando() {
    QFETCH(QList<ProcessoListado>, processos);
    QFETCH(bool, falhar);
    QFETCH(QStringList, usados);
    QTemporaryDir dir;
    // "profile" and "no prefs.js" have the same shape of path. What sets them apart is the
    // prefs.js written just below, for p.default alone.
    QHash<QString, QString> arquivos{
        {QStringLiteral("loose"), dir.filePath(QStringLiteral("elsewhere/Inbox"))},
        {QStringLiteral("profile"), dir.filePath(QStringLiteral("p.default/Mail/Local Folders/Inbox"))},
        {QStringLiteral("no prefs.js"), dir.filePath(QStringLiteral("q.default/Mail/Local Folders/Inbox"))}};
    testsupport::write_file(dir.filePath(QStringLiteral("p.default/prefs.js")), "");
    for (const QString &c : std::as_const(arquivos))
        testsupport::write_file(c, "From x\n");
    // argumentos is dereferenced without a test: each process in the rows comes from
    // thunderbird(), which gives it a list. The paths must be filled in before the table is set,
    // since the probe compares them with real ones.
    for (ProcessoListado &p : processos)
        for (QString &a : *p.argumentos)
            a.replace(QStringLiteral("@"), dir.path());
    set_process_table_para_testes(TabelaProcessosFalsa{processos, falhar});
    // A QHash has no fixed order, while the last check compares lists item by item. This list
    // fixes the order of both the question and the expected answer.
    const QStringList ordem{QStringLiteral("loose"), QStringLiteral("profile"), QStringLiteral("no prefs.js")};
    QStringList caminhos, esperados;
    for (const QString &k : ordem) {
        caminhos.append(arquivos[k]);
        if (usados.contains(k))
            esperados.append(arquivos[k]);
        // No row makes a profile lock, so this half says no throughout and a yes on the next line
        // comes from the other processes.
        QVERIFY(!arquivo_em_uso_teste_local(arquivos[k]));
        QCOMPARE(arquivo_em_uso_por_outro_processo(arquivos[k]), usados.contains(k));
    }
    QCOMPARE(arquivos_usados_por_outros_processos(caminhos), esperados);
}

void TstEmUsoEmLote::aberto_por_outro_processo() {
    QTemporaryDir dir;
    // A is the control: it sits beside B in the same profile, but the child does not open it.
    const QString a = dir.filePath(QStringLiteral("p.default/Mail/Local Folders/A"));
    const QString b = dir.filePath(QStringLiteral("p.default/Mail/Local Folders/B"));
    // Outside every profile the open files alone decide, whatever Thunderbird runs.
    const QString solto = dir.filePath(QStringLiteral("elsewhere/C"));
    testsupport::write_file(dir.filePath(QStringLiteral("p.default/prefs.js")), "");
    testsupport::write_file(a, "From x\n");
    testsupport::write_file(b, "From x\n");
    testsupport::write_file(solto, "From x\n");
    // This Thunderbird names no profile, so it accounts for none of the three files and a yes can
    // come only from the child's open descriptors.
    set_process_table_para_testes(
        TabelaProcessosFalsa{{ProcessoListado{QStringLiteral("thunderbird"), QStringList{}}}});
    QProcess filho;
    // The second "sh" becomes $0, so b is $1 and solto is $2. The last exec turns the shell into
    // sleep under the same process number with descriptors 3 and 4 still open, so kill() hits the
    // very process that holds the files.
    filho.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("exec 3<\"$1\" 4<\"$2\"; echo ready; exec sleep 30"),
                 QStringLiteral("sh"), b, solto});
    // "ready" is printed after both files are open, so no question is asked too early.
    QVERIFY(filho.waitForReadyRead(5000));
    QCOMPARE(arquivos_usados_por_outros_processos({a, b, solto}), (QStringList{b, solto}));
    QVERIFY(arquivo_em_uso_por_outro_processo(b));
    QVERIFY(arquivo_em_uso_por_outro_processo(solto));
    QVERIFY(!arquivo_em_uso_por_outro_processo(a));
    filho.kill();
    // Waits until the child is gone and its descriptors are closed; asking sooner could still find
    // them open.
    filho.waitForFinished();
    QCOMPARE(arquivos_usados_por_outros_processos({a, b, solto}), QStringList());
    QVERIFY(!arquivo_em_uso_por_outro_processo(solto));
}

void TstEmUsoEmLote::trava_do_perfil() {
    QTemporaryDir dir;
    const QString perfil = dir.filePath(QStringLiteral("abc.default"));
    const QString mbox = perfil + QStringLiteral("/Mail/Local Folders/Inbox");
    testsupport::write_file(perfil + QStringLiteral("/prefs.js"), "");
    testsupport::write_file(mbox, "From x\n");
    // An empty table leaves the lock as the one thing that can change the answer.
    set_process_table_para_testes(TabelaProcessosFalsa{});
    QVERIFY(!arquivo_em_uso_teste_local(mbox));
    QVERIFY(QFile::link(QStringLiteral("127.0.0.1:+%1").arg(::getpid()), perfil + QStringLiteral("/lock")));
    QVERIFY(arquivo_em_uso_teste_local(mbox));
    // Nobody else has the mbox open, so this yes shows that the whole probe takes in the local
    // half.
    QVERIFY(arquivo_em_uso_por_outro_processo(mbox));
}

QTEST_GUILESS_MAIN(TstEmUsoEmLote)
#include "tst_em_uso_em_lote.moc"
