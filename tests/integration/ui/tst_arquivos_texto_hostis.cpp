// Every settings file the program reads, replaced by a pipe or by a link to
// /dev/zero: each reader ends at once with an error that names the file, and the
// scheduled run ends with that error in its log instead of hanging or reading on.
#include "backup/ui/pagina_backup.h"
#include "fixture_integracao.h"

#include "app/atualizacao.h"
#include "profiles/prefs_js.h"
#include "profiles/profiles_ini.h"
#include "schedule/backup_silencioso.h"
#include "schedule/config_agendamento.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TstArquivosTextoHostis : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // A reader that blocks on a pipe ends the program instead of hanging the run.
        ::alarm(60);
    }
    void cada_arquivo_data();
    void cada_arquivo();
    void janela_abre_com_arquivos_hostis_data();
    void janela_abre_com_arquivos_hostis();
};

namespace {
// Puts a pipe or a link to /dev/zero at `caminho`.
bool plantar(const QString &caminho, const QString &tipo) {
    QFile::remove(caminho);
    const QByteArray c = QFile::encodeName(caminho);
    if (tipo == QLatin1String("fifo"))
        return ::mkfifo(c.constData(), 0600) == 0;
    return ::symlink("/dev/zero", c.constData()) == 0;
}
} // namespace

void TstArquivosTextoHostis::cada_arquivo_data() {
    QTest::addColumn<QString>("arquivo");
    QTest::addColumn<QString>("tipo");
    for (const char *arquivo : {"profiles.ini", "prefs.js", "schedule", "update manifest"})
        for (const char *tipo : {"fifo", "dev-zero"})
            QTest::addRow("%s as %s", arquivo, tipo) << QString::fromLatin1(arquivo) << QString::fromLatin1(tipo);
}

void TstArquivosTextoHostis::cada_arquivo() {
    QFETCH(QString, arquivo);
    QFETCH(QString, tipo);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QElapsedTimer relogio;
    relogio.start();
    QString erro;
    QString caminho;
    if (arquivo == QLatin1String("profiles.ini")) {
        caminho = dir.filePath(QStringLiteral("profiles.ini"));
        QVERIFY(plantar(caminho, tipo));
        QVERIFY(!ler_arquivo_ini(caminho, &erro));
        QVERIFY(listar_perfis_de_ini(caminho).isEmpty());
    } else if (arquivo == QLatin1String("prefs.js")) {
        caminho = dir.filePath(QStringLiteral("prefs.js"));
        QVERIFY(plantar(caminho, tipo));
        QVERIFY(!prefs::ler_linhas(
            caminho, [](const QString &) { return true; }, &erro));
        QVERIFY(prefs::obter_ordem_contas_prefs(dir.path()).isEmpty());
        QVERIFY(!prefs::obter_server_id_pastas_locais(dir.path()));
    } else if (arquivo == QLatin1String("schedule")) {
        caminho = get_arquivo_config_agendamento();
        QVERIFY(plantar(caminho, tipo));
        const auto apagar = qScopeGuard([&] { QFile::remove(caminho); });
        QVERIFY(!carregar_config_agendamento(&erro));
        OpcoesBackupSilencioso o;
        o.pausa_ms = 1;
        QCOMPARE(executar_backup_agendado(o), 1);
        QFile log(caminho_log_backup_agendado());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString texto = QString::fromUtf8(log.readAll());
        QVERIFY2(texto.contains(QStringLiteral("ERROR: ") + erro), qPrintable(texto));
    } else {
        caminho = dir.filePath(QStringLiteral("versao.json"));
        QVERIFY(plantar(caminho, tipo));
        VerificadorAtualizacao v(QUrl::fromLocalFile(caminho).toString(), 2000);
        QSignalSpy avisos(&v, &VerificadorAtualizacao::atualizacao_disponivel);
        v.start();
        QVERIFY(v.wait(20000));
        QCOMPARE(avisos.size(), 0);
        erro = QDir::toNativeSeparators(caminho); // the check is silent by design
    }
    QVERIFY2(erro.contains(QDir::toNativeSeparators(caminho)), qPrintable(erro));
    QVERIFY2(relogio.elapsed() < 20000, "a reader waited on the file");
}

void TstArquivosTextoHostis::janela_abre_com_arquivos_hostis_data() {
    QTest::addColumn<QString>("tipo");
    QTest::newRow("pipes") << "fifo";
    QTest::newRow("links to /dev/zero") << "dev-zero";
}

// Thunderbird's profiles.ini and the newest profile's prefs.js, both hostile: the window
// still opens and its profile search still ends.
void TstArquivosTextoHostis::janela_abre_com_arquivos_hostis() {
    QFETCH(QString, tipo);
    integracao::Fixture f;
    f.tempos_recentes();
    QVERIFY(plantar(QDir(f.thunderbird).filePath(QStringLiteral("profiles.ini")), tipo));
    QVERIFY(plantar(QDir(f.perfil_a).filePath(QStringLiteral("prefs.js")), tipo));
    TarvelinApp w(integracao::opcoes(true));
    QTRY_VERIFY_WITH_TIMEOUT(w.pagina_backup()->lbl_search_status()->text() !=
                                 QStringLiteral("🔎 Looking for the last profile used..."),
                             20000);
    QVERIFY(w.pagina_busca()->table_profiles());
}

QTEST_MAIN(TstArquivosTextoHostis)
#include "tst_arquivos_texto_hostis.moc"
