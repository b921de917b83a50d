// Task definitions for the three schedules, the file handed to the Task
// Scheduler, and the command's arguments, failures and time-out.
#include "fake_schtasks.h"
#include "platform/task_scheduler.h"
#include "schedule/config_agendamento.h"
#include "schedule/tarefa_agendada.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The path holds &, < and > on purpose: the expected document below has them as &amp;, &lt; and
// &gt;, so a command written without escaping fails the comparison.
const QString COMANDO = QStringLiteral("C:\\Tools & <Mine>\\tivore-tool.exe");
// A Wednesday.
const QDateTime AGORA(QDate(2025, 3, 5), QTime(10, 0, 0));

// Builds the complete expected definition around the given trigger lines. Everything except the
// trigger is the same for the three schedules, so a changed setting, order or indentation in any
// of them breaks a full comparison.
QString documento(const QStringList &gatilho) {
    QStringList l{
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"),
        QStringLiteral("<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"),
        QStringLiteral("  <Triggers>")};
    l << gatilho;
    l << QStringList{
        QStringLiteral("  </Triggers>"),
        QStringLiteral("  <Principals>"),
        QStringLiteral("    <Principal id=\"Author\">"),
        QStringLiteral("      <LogonType>InteractiveToken</LogonType>"),
        QStringLiteral("      <RunLevel>LeastPrivilege</RunLevel>"),
        QStringLiteral("    </Principal>"),
        QStringLiteral("  </Principals>"),
        QStringLiteral("  <Settings>"),
        QStringLiteral("    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"),
        QStringLiteral("    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"),
        QStringLiteral("    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>"),
        QStringLiteral("    <AllowHardTerminate>true</AllowHardTerminate>"),
        QStringLiteral("    <StartWhenAvailable>true</StartWhenAvailable>"),
        QStringLiteral("    <WakeToRun>true</WakeToRun>"),
        QStringLiteral("    <ExecutionTimeLimit>PT3H</ExecutionTimeLimit>"),
        QStringLiteral("    <Priority>7</Priority>"),
        QStringLiteral("  </Settings>"),
        QStringLiteral("  <Actions Context=\"Author\">"),
        QStringLiteral("    <Exec>"),
        QStringLiteral("      <Command>C:\\Tools &amp; &lt;Mine&gt;\\tivore-tool.exe</Command>"),
        QStringLiteral("      <Arguments>--backup-agendado</Arguments>"),
        QStringLiteral("    </Exec>"),
        QStringLiteral("  </Actions>"),
        QStringLiteral("</Task>"),
    };
    // Lines are separated by \n with nothing after the last one. Conversion to \r\n belongs to
    // codificar_xml_tarefa, not to the functions that build the XML.
    return l.join(QLatin1Char('\n'));
}

// Drops the first two bytes as the byte order mark without looking at them;
// arquivo_utf16_com_bom_e_crlf is the test that checks their value.
QString decodificar_utf16(const QByteArray &b) {
    QStringDecoder d(QStringDecoder::Utf16LE);
    return d.decode(b.mid(2));
}

} // namespace

// Covers the route of a schedule in stages: building the XML, encoding it, handing it to the
// command and reading the answer. Environment variables steer the data folder, temporary folder
// and command, and they are shared by the whole process, so a test that changes one has to put it
// back before its checks, since a failed QVERIFY returns at once.
class TstTarefaAgendada : public QObject {
    Q_OBJECT
private:
    QTemporaryDir _raiz;

private Q_SLOTS:
    // Runs before the tests, so that data goes to a temporary folder and the definitions name
    // COMANDO instead of the path of the test binary, which would differ between machines.
    void initTestCase() {
        qputenv("ProgramData", _raiz.filePath(QStringLiteral("pd")).toUtf8());
        QDir().mkpath(_raiz.filePath(QStringLiteral("pd")));
        set_comando_executavel_para_testes(COMANDO);
    }
    // Runs after each test, including a failed one, so the 400 ms limit set by the time-out test
    // does not reach the tests after it.
    void cleanup() { platform::set_tempo_limite_schtasks_para_testes(0); }

    // The start boundary is simply the date of AGORA with the requested time. Here that is
    // Wednesday at 09:00, already an hour past and not a Monday; the day is chosen by DaysOfWeek,
    // so the boundary is not moved forward.
    void definicao_semanal_completa() {
        QCOMPARE(_montar_xml_tarefa_agendada(QStringLiteral("Monday"), 9, 0, AGORA),
                 documento({
                     QStringLiteral("    <CalendarTrigger>"),
                     QStringLiteral("      <StartBoundary>2025-03-05T09:00:00</StartBoundary>"),
                     QStringLiteral("      <Enabled>true</Enabled>"),
                     QStringLiteral("      <ScheduleByWeek>"),
                     QStringLiteral("        <DaysOfWeek>"),
                     QStringLiteral("          <Monday />"),
                     QStringLiteral("        </DaysOfWeek>"),
                     QStringLiteral("        <WeeksInterval>1</WeeksInterval>"),
                     QStringLiteral("      </ScheduleByWeek>"),
                     QStringLiteral("    </CalendarTrigger>"),
                 }));
    }

    void dia_da_semana_data() {
        QTest::addColumn<QString>("dia");
        QTest::addColumn<QString>("elemento");
        // Runs while the rows are being built: the table must hold seven days and map each name to
        // itself, since the name is used directly as the XML element.
        QCOMPARE(DIAS_SEMANA_PT_PARA_XML.size(), 7);
        for (const QString &d : DIAS_SEMANA_PT_ORDENADOS) {
            QCOMPARE(DIAS_SEMANA_PT_PARA_XML.value(d), d);
            QTest::newRow(qPrintable(d)) << d << d;
        }
        // A day that is not an exact, case-sensitive match falls back to Monday. The last row
        // shows that such text is replaced as a whole and does not end up in the XML.
        QTest::newRow("empty") << QString() << "Monday";
        QTest::newRow("lower case") << "friday"
                                    << "Monday";
        QTest::newRow("markup") << "Monday /><Evil"
                                << "Monday";
    }
    void dia_da_semana() {
        QFETCH(QString, dia);
        QFETCH(QString, elemento);
        const QString xml = _montar_xml_tarefa_agendada(dia, 23, 59, AGORA);
        // The surrounding lines are part of the search text, so the match proves that the day
        // stands alone inside DaysOfWeek.
        QVERIFY(xml.contains(
            QStringLiteral("\n        <DaysOfWeek>\n          <%1 />\n        </DaysOfWeek>\n").arg(elemento)));
        QVERIFY(xml.contains(QStringLiteral("<StartBoundary>2025-03-05T23:59:00</StartBoundary>")));
        // The day is the only self-closing element in the document, so a count above one would
        // mean extra markup had entered.
        QCOMPARE(xml.count(QStringLiteral(" />")), 1);
    }

    void definicao_a_cada_n_dias_data() {
        QTest::addColumn<int>("dias");
        QTest::newRow("1") << 1;
        QTest::newRow("7") << 7;
        QTest::newRow("365") << 365;
    }
    // Same shape as the weekly definition, with ScheduleByDay in place of ScheduleByWeek. The
    // interval goes in as given, and the start is again the day of AGORA, even though 03:05 has
    // passed by 10:00.
    void definicao_a_cada_n_dias() {
        QFETCH(int, dias);
        QCOMPARE(_montar_xml_tarefa_a_cada_n_dias(dias, 3, 5, AGORA),
                 documento({
                     QStringLiteral("    <CalendarTrigger>"),
                     QStringLiteral("      <StartBoundary>2025-03-05T03:05:00</StartBoundary>"),
                     QStringLiteral("      <Enabled>true</Enabled>"),
                     QStringLiteral("      <ScheduleByDay>"),
                     QStringLiteral("        <DaysInterval>%1</DaysInterval>").arg(dias),
                     QStringLiteral("      </ScheduleByDay>"),
                     QStringLiteral("    </CalendarTrigger>"),
                 }));
    }

    // A single date uses a TimeTrigger with no repeat element, so it fires once. The date comes
    // entirely from the argument and the current time plays no part.
    void definicao_data_especifica() {
        QCOMPARE(_montar_xml_tarefa_data_especifica(QDateTime(QDate(2026, 1, 2), QTime(7, 30))),
                 documento({
                     QStringLiteral("    <TimeTrigger>"),
                     QStringLiteral("      <StartBoundary>2026-01-02T07:30:00</StartBoundary>"),
                     QStringLiteral("      <Enabled>true</Enabled>"),
                     QStringLiteral("    </TimeTrigger>"),
                 }));
    }

    // The encoded file starts with FF FE, the little-endian UTF-16 mark, which must agree with the
    // encoding named in the XML declaration. The é shows that text outside ASCII survives.
    void arquivo_utf16_com_bom_e_crlf() {
        const QByteArray b = codificar_xml_tarefa(QStringLiteral("<a>\n  é\n</a>"));
        QCOMPARE(b.left(2), QByteArray("\xFF\xFE", 2));
        QCOMPARE(decodificar_utf16(b), QStringLiteral("<a>\r\n  é\r\n</a>"));
        // In little-endian UTF-16 a line feed is the bytes 0A 00. The explicit length 2 is needed
        // because the literal contains a zero byte. No line end may be added after the last line.
        QVERIFY(!b.endsWith(QByteArray("\n\0", 2)));
    }

    // The next run must lie strictly after the current moment. With an interval of 3 days at
    // 09:00, 08:59:59 on 5 March still gives the same day, while 09:00:00 exactly, or anything
    // later that day, gives 8 March.
    void proxima_execucao_data() {
        QTest::addColumn<QDateTime>("agora");
        QTest::addColumn<QDateTime>("esperado");
        const QDate hoje(2025, 3, 5);
        QTest::newRow("a second before") << QDateTime(hoje, QTime(8, 59, 59)) << QDateTime(hoje, QTime(9, 0));
        QTest::newRow("exactly then") << QDateTime(hoje, QTime(9, 0)) << QDateTime(hoje.addDays(3), QTime(9, 0));
        QTest::newRow("a millisecond after")
            << QDateTime(hoje, QTime(9, 0, 0, 1)) << QDateTime(hoje.addDays(3), QTime(9, 0));
        QTest::newRow("evening") << QDateTime(hoje, QTime(21, 0)) << QDateTime(hoje.addDays(3), QTime(9, 0));
    }
    void proxima_execucao() {
        QFETCH(QDateTime, agora);
        QFETCH(QDateTime, esperado);
        QCOMPARE(proxima_execucao_a_cada_n_dias(3, 9, 0, agora), esperado);
    }

    // The command gets the definition in a private file that is gone afterwards.
    void registro_passa_argumentos_e_arquivo_privado() {
        FakeSchtasks fake;
        const QString xml = _montar_xml_tarefa_agendada(QStringLiteral("Friday"), 9, 0, AGORA);
        const ResultadoTarefa r = _criar_tarefa_a_partir_do_xml(xml);
        // Success is reported as true with an empty message, so callers can show the second value
        // only when the first is false.
        QCOMPARE(r, ResultadoTarefa(true, QString()));
        const auto chamadas = fake.chamadas();
        QCOMPARE(chamadas.size(), 1);
        const QString caminho = fake.caminho_xml();
        // The order is compared as well as the content. /F makes the command replace a task of the
        // same name without asking, so activating again updates the existing task.
        QCOMPARE(chamadas[0], (QStringList{"/Create", "/TN", "TivoreTool_BackupAutomatico", "/XML", caminho, "/F"}));
        // The bytes are captured by the fake during the call, since the file itself no longer
        // exists when the call returns.
        QCOMPARE(fake.xml_recebido(), codificar_xml_tarefa(xml));
        // Mode 600 lets only the owner read or write the file.
        QCOMPARE(fake.modo_arquivo_xml(), QStringLiteral("600"));
        QVERIFY(!QFileInfo::exists(caminho));
        // Both sides are brought to forward slashes first; otherwise a difference in separators
        // alone could make the check pass. The definition must lie outside the data folder, and no
        // file with a fixed name may be left inside it.
        QVERIFY(!QDir::fromNativeSeparators(caminho).startsWith(QDir::fromNativeSeparators(get_secure_base_dir())));
        QVERIFY(!QFileInfo::exists(QDir(get_secure_base_dir()).filePath(QStringLiteral("_tarefa_agendada_temp.xml"))));
    }

    // One fake serves all three activations, and xml_recebido is read after each of them, so it
    // has to return the latest definition. The final count shows that each activation runs the
    // command exactly once, with no query beforehand.
    void ativacoes_registram_a_definicao_do_modo() {
        FakeSchtasks fake;
        QVERIFY(ativar_agendamento_windows(QStringLiteral("Sunday"), 4, 15).first);
        QVERIFY(decodificar_utf16(fake.xml_recebido()).contains(QStringLiteral("<Sunday />")));
        QVERIFY(ativar_agendamento_windows_a_cada_n_dias(10, 4, 15).first);
        QVERIFY(decodificar_utf16(fake.xml_recebido()).contains(QStringLiteral("<DaysInterval>10</DaysInterval>")));
        QVERIFY(ativar_agendamento_windows_data_especifica(QDateTime(QDate(2030, 6, 1), QTime(12, 0))).first);
        QVERIFY(decodificar_utf16(fake.xml_recebido())
                    .contains(QStringLiteral("<StartBoundary>2030-06-01T12:00:00</StartBoundary>")));
        QCOMPARE(fake.chamadas().size(), 3);
    }

    // The message is taken from stderr, then from stdout if stderr is empty, then from a fixed
    // text. A \r\n becomes \n, but the final line break is not trimmed, so callers receive it as
    // part of the message.
    void recusa_do_comando_data() {
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QByteArray>("saida");
        QTest::addColumn<QByteArray>("erro");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("stderr wins, line break kept")
            << 1 << QByteArray("out") << QByteArray("ERROR: Access is denied.\r\n") << "ERROR: Access is denied.\n";
        QTest::newRow("stdout when stderr is empty")
            << 2 << QByteArray("WARNING: bad XML\n") << QByteArray() << "WARNING: bad XML\n";
        QTest::newRow("nothing said") << 1 << QByteArray() << QByteArray() << "Unknown schtasks error.";
    }
    void recusa_do_comando() {
        QFETCH(int, codigo);
        QFETCH(QByteArray, saida);
        QFETCH(QByteArray, erro);
        QFETCH(QString, esperado);
        FakeSchtasks fake;
        fake.responder(QStringLiteral("create"), codigo, saida, erro);
        const ResultadoTarefa r = ativar_agendamento_windows(QStringLiteral("Monday"), 3, 0);
        QCOMPARE(r, ResultadoTarefa(false, esperado));
        // The definition file is removed after a refusal too, not just after success.
        QVERIFY(!QFileInfo::exists(fake.caminho_xml()));
    }

    // Both commands sleep far beyond the limit. The timer spans the two calls, which need roughly
    // 400 ms each, so 10 s leaves room for a slow machine and still shows that neither call waits
    // for the sleep to end.
    void tempo_esgotado_encerra_o_comando() {
        FakeSchtasks fake;
        fake.dormir(QStringLiteral("create"), 20);
        fake.dormir(QStringLiteral("delete"), 20);
        platform::set_tempo_limite_schtasks_para_testes(400);
        QElapsedTimer t;
        t.start();
        const ResultadoTarefa r = ativar_agendamento_windows(QStringLiteral("Monday"), 3, 0);
        QVERIFY(!r.first);
        QVERIFY2(r.second.contains(QStringLiteral("did not answer within")), qPrintable(r.second));
        // Giving up on the command must not leave the definition file behind.
        QVERIFY(!QFileInfo::exists(fake.caminho_xml()));
        const ResultadoTarefa d = desativar_agendamento_windows();
        QVERIFY(!d.first);
        QVERIFY(d.second.contains(QStringLiteral("did not answer within")));
        QVERIFY(t.elapsed() < 10000);
    }

    // Without TIVORE_SCHTASKS there is no command to run here. Activating must then fail with an
    // explanation, because reporting success would promise a backup that nothing will start.
    void sem_agendador_de_tarefas() {
        const QByteArray antes = qgetenv("TIVORE_SCHTASKS");
        qunsetenv("TIVORE_SCHTASKS");
        const ResultadoTarefa r = ativar_agendamento_windows(QStringLiteral("Monday"), 3, 0);
        const ResultadoTarefa d = desativar_agendamento_windows();
        // Restored before the checks, because a failing QVERIFY leaves the function immediately
        // and later tests would run without the variable.
        if (!antes.isEmpty())
            qputenv("TIVORE_SCHTASKS", antes);
        QVERIFY(!r.first);
        QVERIFY2(r.second.contains(QStringLiteral("no Task Scheduler")), qPrintable(r.second));
        // Nothing can have been scheduled, so there is nothing to delete: deactivating succeeds.
        QVERIFY(d.first);
        QVERIFY(d.second.isEmpty());
    }

    // The definition cannot be written: the command is never started and the caller gets the reason.
    void arquivo_de_definicao_impossivel() {
        FakeSchtasks fake;
        // An ordinary file is used as the temporary folder, so creating anything inside it fails
        // whatever the permissions of the user running the test.
        const QString no_caminho = _raiz.filePath(QStringLiteral("a-file-as-temp-folder"));
        QFile bloqueio(no_caminho);
        QVERIFY(bloqueio.open(QIODevice::WriteOnly));
        bloqueio.close();
        const QByteArray antes = qgetenv("TMPDIR");
        // Kept apart from the value because an unset variable and an empty one both read as an
        // empty array, and they have to be restored differently.
        const bool tinha = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", no_caminho.toUtf8());
        const ResultadoTarefa r = ativar_agendamento_windows(QStringLiteral("Monday"), 3, 0);
        if (tinha)
            qputenv("TMPDIR", antes);
        else
            qunsetenv("TMPDIR");
        QVERIFY(!r.first);
        QVERIFY2(r.second.startsWith(QStringLiteral("Could not write the task definition file")), qPrintable(r.second));
        QVERIFY(fake.chamadas().isEmpty());
    }

    // Here the variable is set but points to a program that does not exist. That gives a different
    // message from having no scheduler at all, so the two cases can be told apart.
    void comando_inexistente() {
        qputenv("TIVORE_SCHTASKS", _raiz.filePath(QStringLiteral("no-such-program")).toUtf8());
        const ResultadoTarefa r = ativar_agendamento_windows(QStringLiteral("Monday"), 3, 0);
        qunsetenv("TIVORE_SCHTASKS");
        QVERIFY(!r.first);
        QVERIFY2(r.second.startsWith(QStringLiteral("Could not start")), qPrintable(r.second));
    }

    // A failed delete is followed by a query that decides the result. Delete 1 and query 1 means
    // the task does not exist, which is what the caller wanted, so it succeeds. Delete 1 and query
    // 0 means it is still registered, so it fails. After a successful delete no query is made.
    void desativacao_data() {
        QTest::addColumn<int>("codigo_delete");
        QTest::addColumn<int>("codigo_query");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("chamadas");
        QTest::newRow("deleted") << 0 << 0 << true << 1;
        QTest::newRow("no such task") << 1 << 1 << true << 2;
        QTest::newRow("task still there") << 1 << 0 << false << 2;
    }
    void desativacao() {
        QFETCH(int, codigo_delete);
        QFETCH(int, codigo_query);
        QFETCH(bool, ok);
        QFETCH(int, chamadas);
        FakeSchtasks fake;
        fake.responder(QStringLiteral("delete"), codigo_delete, {},
                       codigo_delete ? QByteArray("ERROR: Access is denied.\n") : QByteArray());
        fake.responder(QStringLiteral("query"), codigo_query);
        const ResultadoTarefa r = desativar_agendamento_windows();
        QCOMPARE(r.first, ok);
        // On failure the message is the one from the delete, not from the query. When the task
        // turns out not to exist, the delete's error text is dropped and the message is empty.
        QCOMPARE(r.second, ok ? QString() : QStringLiteral("ERROR: Access is denied.\n"));
        const auto c = fake.chamadas();
        QCOMPARE(c.size(), chamadas);
        QCOMPARE(c[0], (QStringList{"/Delete", "/TN", "TivoreTool_BackupAutomatico", "/F"}));
        if (chamadas > 1)
            QCOMPARE(c[1], (QStringList{"/Query", "/TN", "TivoreTool_BackupAutomatico"}));
    }

    // A data folder that cannot be prepared is reported by an exception, not by the usual pair of
    // flag and message, so callers of the activation functions must handle both.
    void registro_sem_pasta_de_dados_lanca_erro() {
        QTemporaryDir outro;
        const QByteArray antes = qgetenv("ProgramData");
        qputenv("ProgramData", outro.path().toUtf8());
        // A plain file takes the name of the data folder, so the folder cannot be created there.
        QFile f(QDir(outro.path()).filePath(QStringLiteral("RurOzezeVuviv")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        FakeSchtasks fake;
        bool lancou = false;
        try {
            ativar_agendamento_windows(QStringLiteral("Monday"), 3, 0);
        } catch (const ErroPastaDados &) {
            lancou = true;
        }
        // Put back before the checks and before outro deletes its folder, so later code does not
        // see a path that is gone.
        qputenv("ProgramData", antes);
        QVERIFY(lancou);
        // The exception comes before the command is started, so a failure here leaves no task
        // registered.
        QVERIFY(fake.chamadas().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstTarefaAgendada)
#include "tst_tarefa_agendada.moc"
