// The machine's own processes stay out of the tests: a process named
// "thunderbird" running beside them is not seen by the probes that ask for
// Thunderbird, unless a test reads the real table on purpose.
#include "platform/file_ops.h"
#include "platform/process_table.h"
#include "profiles/thunderbird_program.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TstMaquinaIsolada : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void thunderbird_da_maquina_nao_chega_aos_testes() {
        QTemporaryDir dir;
        const QString exe = dir.filePath(QStringLiteral("thunderbird"));
        QVERIFY(QFile::link(QStringLiteral("/bin/sleep"), exe));
        QProcess tb;
        tb.start(exe, {QStringLiteral("30")});
        QVERIFY(tb.waitForStarted());
        const auto parar = qScopeGuard([&] {
            tb.kill();
            tb.waitForFinished();
        });
        // A mail folder outside every profile: only a process holding it open makes it in use.
        const QString fora = dir.filePath(QStringLiteral("Mail elsewhere/Inbox"));
        QVERIFY(testsupport::write_file(fora, "From - Mon Jan  1 00:00:00 2024\nSubject: a\n\nbody\n"));

        QVERIFY(!is_tb_process_running());
        QVERIFY(!thunderbird_aberto());
        QVERIFY(!platform::arquivo_em_uso_por_outro_processo(fora));

        // The real table does see it: the probes above were really asked.
        platform::set_tabela_padrao_para_testes(std::nullopt);
        const auto restaurar =
            qScopeGuard([] { platform::set_tabela_padrao_para_testes(platform::TabelaProcessosFalsa{}); });
        QVERIFY(is_tb_process_running());
        QVERIFY(!platform::arquivo_em_uso_por_outro_processo(fora)); // running, but not holding it
        // Restoring "the real table" in a test gives the empty default back.
        platform::set_tabela_padrao_para_testes(platform::TabelaProcessosFalsa{});
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{{}, true});
        platform::set_process_table_para_testes(std::nullopt);
        QVERIFY(!is_tb_process_running());
    }
};

QTEST_GUILESS_MAIN(TstMaquinaIsolada)
#include "tst_maquina_isolada.moc"
