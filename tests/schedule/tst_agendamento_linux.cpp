// The schedule on Linux: the systemd timer and service texts, the crontab
// line, and what systemctl and crontab are asked (stand-ins on the PATH).
#include "fake_agendador_linux.h"
#include "fake_schtasks.h"
#include "platform/task_scheduler.h"
#include "schedule/agendamento_sistema.h"
#include "schedule/config_agendamento.h"
#include "schedule/tarefa_agendada.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Lets a request be a column type in the data tables below and be read back with QFETCH.
Q_DECLARE_METATYPE(PedidoAgendamento)

namespace {

// A path that needs every kind of quoting a unit and a shell line know.
const QString COMANDO = QStringLiteral("/opt/My \"Tools\" 100%/it's $HOME/tivore-tool");

// Leaves modo at its default, which the expected texts below treat as weekly. The day name is
// passed on unchecked, so a test can hand over an unknown one.
PedidoAgendamento semanal(const QString &dia, int hora, int minuto) {
    PedidoAgendamento p;
    p.dia_semana = dia;
    p.hora = hora;
    p.minuto = minuto;
    return p;
}
// inicio is day 0 of the count: the schedule is due on it and on each dias-th day after.
PedidoAgendamento a_cada(int dias, const QDate &inicio, int hora, int minuto) {
    PedidoAgendamento p;
    p.modo = PedidoAgendamento::Modo::ACadaNDias;
    p.dias = dias;
    p.inicio = inicio;
    p.hora = hora;
    p.minuto = minuto;
    return p;
}
PedidoAgendamento uma_vez(const QDateTime &m) {
    PedidoAgendamento p;
    p.modo = PedidoAgendamento::Modo::DataEspecifica;
    p.momento = m;
    // The time is held twice, in momento and in hora and minuto; copying it keeps the two in
    // agreement.
    p.hora = m.time().hour();
    p.minuto = m.time().minute();
    return p;
}

// Gives the first line that starts with inicio, or a null string when there is none, which the
// tests compare with QString() to show that a setting is absent.
QString linha_com(const QString &texto, const QString &inicio) {
    for (const QString &l : texto.split(QLatin1Char('\n')))
        if (l.startsWith(inicio))
            return l;
    return QString();
}

// A file that cannot be opened reads as empty, so a caller that must tell a missing file from an
// empty one has to check that itself.
QByteArray ler(const QString &caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What cron hands the shell for one line of a table: the command after the five
// time fields, up to its first bare %, each \% read as %; Debian's cron also reads
// "\\" as one backslash, others (ISC cron 4, cronie) keep both.
QByteArray comando_do_cron(const QByteArray &linha, bool cron_do_debian) {
    qsizetype i = 0;
    // The bounds check comes first, so a line that ends early gives an empty command rather than a
    // read past its end.
    const auto branco = [&] { return i < linha.size() && (linha[i] == ' ' || linha[i] == '\t'); };
    for (int campo = 0; campo < 5; ++campo) {
        while (branco())
            ++i;
        while (i < linha.size() && !branco())
            ++i;
    }
    while (branco())
        ++i;
    QByteArray comando;
    bool escapado = false;
    for (; i < linha.size(); ++i) {
        const char c = linha[i];
        if (escapado) {
            if (c == '%' || (cron_do_debian && c == '\\'))
                comando.chop(1);
            comando += c;
            escapado = false;
            continue;
        }
        // An escaped % was handled above, so this one is bare and ends the command. Real cron
        // would feed the rest to the job as its input; here it is dropped.
        if (c == '%')
            break;
        // A backslash that was itself escaped never gets here, so in \\% the second backslash does
        // not protect the % and the command ends there.
        escapado = c == '\\';
        comando += c;
    }
    return comando;
}

// The variables and the program's path of one test, put back when it ends.
struct ValoresDaLinha {
    // Read in the initialiser list, before the constructor's body overwrites the variable.
    QString pd_antes;
    ValoresDaLinha(const QString &exe, const QString &program_data, const QString &appdata)
        : pd_antes(qEnvironmentVariable("ProgramData")) {
        set_comando_executavel_para_testes(exe);
        qputenv("ProgramData", program_data.toUtf8());
        qputenv("APPDATA", appdata.toUtf8());
    }
    // Only ProgramData is put back from a saved value. The path returns to COMANDO and APPDATA to
    // unset because that is the state initTestCase sets up; a change there has to be made here
    // too.
    ~ValoresDaLinha() {
        set_comando_executavel_para_testes(COMANDO);
        qputenv("ProgramData", pd_antes.toUtf8());
        qunsetenv("APPDATA");
    }
};

// The last line is a near miss on purpose: it ends in a comment that is only the start of the
// program's marker, so a loose match would delete it. It also holds \% and quotes that must
// survive. The final line break lets the tests find the program's line right after these bytes.
const QByteArray LINHAS_DO_USUARIO = "# mine\nMAILTO=me\n*/5 * * * * /home/me/sync.sh \\%x 'a b' # TivoreTool\n";

} // namespace

class TstAgendamentoLinux : public QObject {
    Q_OBJECT
private:
    // Holds the data folder and the configuration folder of the whole run; it outlives every test
    // and is deleted with the test object.
    QTemporaryDir _raiz;
    QString unidade(const QString &nome) const {
        return QDir(platform::pasta_unidades_systemd_usuario()).filePath(nome);
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("ProgramData", _raiz.filePath(QStringLiteral("pd")).toUtf8());
        qunsetenv("APPDATA");
        // Moves the user's unit folder into the temporary root, so activating a schedule here
        // writes no unit into the real configuration.
        qputenv("XDG_CONFIG_HOME", _raiz.filePath(QStringLiteral("config")).toUtf8());
        qunsetenv("TIVORE_SCHTASKS");
        QDir().mkpath(_raiz.filePath(QStringLiteral("pd")));
        set_comando_executavel_para_testes(COMANDO);
    }
    void cleanup() {
        // Runs after each test and each data row, so none finds units left by the one before. The
        // recursive removal depends on XDG_CONFIG_HOME pointing into _raiz; without that it could
        // delete the real user's units.
        QDir(platform::pasta_unidades_systemd_usuario()).removeRecursively();
        platform::set_tempo_limite_schtasks_para_testes(0);
    }

    void timer_por_modo_data() {
        QTest::addColumn<PedidoAgendamento>("pedido");
        QTest::addColumn<QString>("quando");
        QTest::newRow("weekly") << semanal(QStringLiteral("Sunday"), 4, 5) << "Sun *-*-* 04:05:00";
        // A day name that is not known falls back to Monday instead of failing.
        QTest::newRow("weekly, unknown day is Monday")
            << semanal(QStringLiteral("Lundi"), 23, 59) << "Mon *-*-* 23:59:00";
        // The start date and the interval do not show in the calendar text. The timer fires daily
        // at 03:00, and the service's ExecCondition lets through only the days that are due.
        QTest::newRow("every 3 days: daily, the service picks the days")
            << a_cada(3, QDate(2026, 12, 27), 3, 0) << "*-*-* 03:00:00";
        // A full date with its year matches a single moment, so the timer cannot come round again.
        QTest::newRow("once") << uma_vez(QDateTime(QDate(2030, 6, 1), QTime(12, 30))) << "2030-06-01 12:30:00";
    }
    void timer_por_modo() {
        QFETCH(PedidoAgendamento, pedido);
        QFETCH(QString, quando);
        // The whole text is compared, so an added, dropped or moved setting fails here.
        // Persistent=true makes systemd catch up on a run missed while the machine was off.
        QCOMPARE(_montar_unidade_timer_systemd(pedido),
                 QStringLiteral("[Unit]\nDescription=Tivoré Tool automatic backup\n\n[Timer]\nOnCalendar=") + quando +
                     QStringLiteral("\nPersistent=true\nUnit=TivoreTool_BackupAutomatico.service\n\n"
                                    "[Install]\nWantedBy=timers.target\n"));
        const QString systemd_analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        // Returns rather than skips, since the comparison above has already checked the row.
        if (systemd_analyze.isEmpty())
            return;
        // systemd itself reads the calendar expression.
        QProcess p;
        p.start(systemd_analyze, {QStringLiteral("calendar"), quando});
        QVERIFY(p.waitForFinished(10000));
        // "systemd-analyze calendar" exits with an error when it cannot parse the expression.
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    }

    // systemd takes a plain path as the executable itself; one with quotes, a backslash or a "$" it
    // would refuse or change, so the shell gets it as an argument.
    void servico_inicia_o_programa_citado_data() {
        QTest::addColumn<QString>("executavel");
        QTest::addColumn<QString>("exec_start");
        // systemd expands % specifiers even inside quotes, so a literal % is doubled. The quotes
        // keep the blank from splitting the path; the accent needs nothing.
        QTest::newRow("plain, with a blank, a % and an accent")
            << "/opt/My Tools 100%/Tivoré/tivore-tool"
            << "ExecStart=\"/opt/My Tools 100%%/Tivoré/tivore-tool\" --backup-agendado";
        QTest::newRow("quotes, a backslash and a $") << COMANDO + QStringLiteral("\\x")
                                                     << "ExecStart=/bin/sh -c \"exec \\\"$$0\\\" --backup-agendado\" "
                                                        "\"/opt/My \\\"Tools\\\" 100%%/it's $$HOME/tivore-tool\\\\x\"";
    }
    void servico_inicia_o_programa_citado() {
        QFETCH(QString, executavel);
        QFETCH(QString, exec_start);
        set_comando_executavel_para_testes(executavel);
        const QString s = _montar_unidade_servico_systemd(semanal(QStringLiteral("Monday"), 3, 0));
        // The path is read when the text is built, so it can go back at once. It has to happen
        // before the checks: a failing QCOMPARE leaves the function and would pass the changed
        // path on to later tests.
        set_comando_executavel_para_testes(COMANDO);
        QCOMPARE(linha_com(s, QStringLiteral("ExecStart=")), exec_start);
        // The job is started by systemd, not by this process, so the folder has to be written into
        // the unit to reach it.
        QCOMPARE(linha_com(s, QStringLiteral("Environment=")), QStringLiteral("Environment=\"ProgramData=") +
                                                                   _raiz.filePath(QStringLiteral("pd")) +
                                                                   QStringLiteral("\""));
        // The line breaks on both sides make this match a whole line rather than part of a longer
        // value.
        QVERIFY(s.contains(QStringLiteral("\nType=oneshot\n")));
        QVERIFY(s.contains(QStringLiteral("\nTimeoutStartSec=3h\n")));
        // A weekly request needs no condition, as its timer already names the day; nor does an
        // interval of one day, checked next, since every day is due.
        QCOMPARE(linha_com(s, QStringLiteral("ExecCondition=")), QString());
        QCOMPARE(linha_com(_montar_unidade_servico_systemd(a_cada(1, QDate(2026, 1, 1), 3, 0)),
                           QStringLiteral("ExecCondition=")),
                 QString());
        // After systemd has undone $$ and %%, the shell subtracts the start day from today in
        // seconds, divides by 86400 and tests the remainder. On 2026-01-10 that is 8 days, 8 % 4 =
        // 0, and the service runs; on 2026-01-11 it is 9, remainder 1, and it is skipped. Today's
        // date is taken in local time, but both dates are turned into seconds with -u, so a change
        // to summer time cannot make a day shorter than 86400 seconds.
        QCOMPARE(linha_com(_montar_unidade_servico_systemd(a_cada(4, QDate(2026, 1, 2), 3, 0)),
                           QStringLiteral("ExecCondition=")),
                 QStringLiteral("ExecCondition=/bin/sh -c \"a=$$(date -u -d \\\"$$(date +%%F)\\\" +%%s); "
                                "b=$$(date -u -d 2026-01-02 +%%s); [ $$(( (a - b) / 86400 %% 4 )) -eq 0 ]\""));
    }

    // systemd itself reads both units, with the program at a plain and at an awkward path.
    void unidades_aceitas_pelo_systemd_data() {
        QTest::addColumn<QString>("pasta");
        QTest::newRow("plain") << "Tivoré Tool 100%";
        QTest::newRow("awkward") << "it's \"$HOME\" \\ 100%";
    }
    void unidades_aceitas_pelo_systemd() {
        QFETCH(QString, pasta);
        const QString systemd_analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (systemd_analyze.isEmpty())
            QSKIP("systemd-analyze is not installed");
        QTemporaryDir d;
        const QString exe = QDir(d.filePath(pasta)).filePath(QStringLiteral("tivore-tool"));
        QVERIFY(QDir().mkpath(QFileInfo(exe).absolutePath()));
        // The check looks for the executable on disk, so a real program has to stand at the path.
        QVERIFY(QFile::copy(QStringLiteral("/bin/true"), exe));
        set_comando_executavel_para_testes(exe);
        // An interval above one day is used so that the unit also has an ExecCondition, the line
        // with the most escaping.
        const PedidoAgendamento pedido = a_cada(3, QDate(2026, 12, 27), 3, 0);
        // The files need the real unit names, since the timer's Unit= setting refers to the
        // service by name.
        QFile servico(d.filePath(nome_unidade_servico()));
        QFile timer(d.filePath(nome_unidade_timer()));
        QVERIFY(servico.open(QIODevice::WriteOnly) && timer.open(QIODevice::WriteOnly));
        servico.write(_montar_unidade_servico_systemd(pedido).toUtf8());
        timer.write(_montar_unidade_timer_systemd(pedido).toUtf8());
        // Closing writes out what QFile still buffers; otherwise the other process could read
        // files that are empty or cut short.
        servico.close();
        timer.close();
        set_comando_executavel_para_testes(COMANDO);
        QProcess p;
        p.start(systemd_analyze,
                {QStringLiteral("verify"), QStringLiteral("--man=no"), servico.fileName(), timer.fileName()});
        QVERIFY(p.waitForFinished(20000));
        const QByteArray erro = p.readAllStandardError();
        // The exit code is not enough: a complaint about special characters in the output fails
        // the row even when the code is 0.
        QVERIFY2(p.exitCode() == 0 && !erro.contains("special characters"), erro.constData());
    }

    // The shell test of an every-N-days line holds on day 0, N, 2N… after the start, and on no other.
    void condicao_a_cada_n_dias_data() {
        QTest::addColumn<int>("dias");
        QTest::addColumn<int>("inicio_ha_dias");
        QTest::addColumn<bool>("hoje");
        QTest::newRow("start day") << 3 << 0 << true;
        QTest::newRow("one day after, every 3") << 3 << 1 << false;
        QTest::newRow("three days after, every 3") << 3 << 3 << true;
        QTest::newRow("400 days after, every 7") << 7 << 400 << false;
        // 406 = 58 × 7, so the remainder is 0 and the day is due; the row above has 400 = 57 × 7 +
        // 1, remainder 1.
        QTest::newRow("406 days after, every 7") << 7 << 406 << true;
    }
    void condicao_a_cada_n_dias() {
        QFETCH(int, dias);
        QFETCH(int, inicio_ha_dias);
        QFETCH(bool, hoje);
        const QString linha =
            _montar_linha_cron(a_cada(dias, QDate::currentDate().addDays(-inicio_ha_dias), 3, 0)).valor;
        QString condicao = linha.mid(QStringLiteral("0 3 * * * ").size());
        // Cuts away the time fields above and, here, everything from the first " && " on. Only the
        // condition is left, so running it cannot start the program.
        condicao = condicao.left(condicao.indexOf(QStringLiteral(" && ")));
        condicao.replace(QStringLiteral("\\%"), QStringLiteral("%")); // what cron hands the shell
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), condicao});
        QVERIFY(sh.waitForFinished(10000));
        // The exit code is that of the closing [ ] test: 0 on a due day and not 0 on others.
        QCOMPARE(sh.exitCode() == 0, hoje);
    }

    void linha_cron_data() {
        QTest::addColumn<PedidoAgendamento>("pedido");
        QTest::addColumn<QString>("esperada");
        // In the path, % sits outside the single quotes as '\%'. A cron that drops the backslash
        // leaves a plain %, and if it stayed, the shell would still read \% as %. An apostrophe is
        // written '\'' for the same reason: nothing can be escaped inside single quotes. The
        // closing comment is ignored by the shell and marks the line as the program's. APPDATA is
        // unset here, so it does not appear.
        const QString cmd = QStringLiteral("ProgramData='") + _raiz.filePath(QStringLiteral("pd")) +
                            QStringLiteral("' '/opt/My \"Tools\" 100'\\%'/it'\\''s $HOME/tivore-tool' "
                                           "--backup-agendado # TivoreTool_BackupAutomatico");
        // Cron's order is minute, hour, day of month, month, day of week, so 04:05 on Sunday
        // becomes "5 4 * * 0".
        QTest::newRow("weekly, Sunday is 0") << semanal(QStringLiteral("Sunday"), 4, 5) << "5 4 * * 0 " + cmd;
        QTest::newRow("weekly, Saturday") << semanal(QStringLiteral("Saturday"), 22, 0) << "0 22 * * 6 " + cmd;
        QTest::newRow("every day") << a_cada(1, QDate(2026, 1, 1), 3, 0) << "0 3 * * * " + cmd;
        // Cron has no field for the year: "30 12 1 6 *" comes round every 1 June at 12:30. The
        // test in front of the command lets it run only when the year is 2030.
        QTest::newRow("once, only in its year") << uma_vez(QDateTime(QDate(2030, 6, 1), QTime(12, 30)))
                                                << "30 12 1 6 * [ \"$(date +\\%Y)\" = 2030 ] && " + cmd;
    }
    void linha_cron() {
        QFETCH(PedidoAgendamento, pedido);
        QFETCH(QString, esperada);
        QCOMPARE(_montar_linha_cron(pedido).valor, esperada);
    }

    void deteccao_data() {
        QTest::addColumn<bool>("systemctl");
        QTest::addColumn<int>("show_environment");
        QTest::addColumn<bool>("crontab");
        QTest::addColumn<int>("esperado");
        QTest::newRow("systemd user instance") << true << 0 << true << int(platform::AgendadorSistema::SystemdUsuario);
        // Having the systemctl program is not enough: show-environment must succeed too, or
        // detection moves on to cron.
        QTest::newRow("systemctl without a user instance")
            << true << 1 << true << int(platform::AgendadorSistema::Cron);
        QTest::newRow("cron only") << false << 0 << true << int(platform::AgendadorSistema::Cron);
        QTest::newRow("neither") << true << 1 << false << int(platform::AgendadorSistema::Nenhum);
    }
    void deteccao() {
        QFETCH(bool, systemctl);
        QFETCH(int, show_environment);
        QFETCH(bool, crontab);
        QFETCH(int, esperado);
        FakeAgendadorLinux fake(systemctl, crontab);
        // The error text is written even with exit code 0, and the files even when there is no
        // systemctl script to read them; neither changes the result.
        fake.responder_systemctl(QStringLiteral("show-environment"), show_environment,
                                 "Failed to connect to bus: No medium found\n");
        QString motivo;
        QCOMPARE(int(platform::agendador_do_sistema(&motivo)), esperado);
        // The reason must be given when no scheduler is found and must not be given when one is.
        QCOMPARE(motivo.contains(QStringLiteral("neither a systemd user instance")),
                 esperado == int(platform::AgendadorSistema::Nenhum));
        // The Task Scheduler's stand-in wins wherever it is set.
        FakeSchtasks schtasks;
        // Checked in every row, so it must win over a working systemd as well as over having no
        // scheduler at all.
        QCOMPARE(platform::agendador_do_sistema(), platform::AgendadorSistema::Schtasks);
    }

    void systemd_ativa_e_substitui() {
        FakeAgendadorLinux fake;
        QVERIFY(ativar_agendamento(platform::AgendadorSistema::SystemdUsuario, semanal(QStringLiteral("Friday"), 1, 2))
                    .first);
        QVERIFY(ativar_agendamento(platform::AgendadorSistema::SystemdUsuario,
                                   uma_vez(QDateTime(QDate(2031, 2, 3), QTime(4, 5))))
                    .first);
        // daemon-reload has to come first, as systemd would otherwise enable the timer from the
        // unit files it read earlier. The second activation repeats the same two calls: it
        // overwrites the files under the same names, with no disable in between.
        QCOMPARE(fake.chamadas_systemctl(),
                 (QStringList{"--user daemon-reload", "--user enable --now TivoreTool_BackupAutomatico.timer",
                              "--user daemon-reload", "--user enable --now TivoreTool_BackupAutomatico.timer"}));
        QVERIFY(platform::pasta_unidades_systemd_usuario().startsWith(_raiz.filePath(QStringLiteral("config"))));
        const QString timer = QString::fromUtf8(ler(unidade(QStringLiteral("TivoreTool_BackupAutomatico.timer"))));
        QCOMPARE(linha_com(timer, QStringLiteral("OnCalendar=")), QStringLiteral("OnCalendar=2031-02-03 04:05:00"));
        // What is asked for lives in the timer alone, so the service of a one-time request equals
        // that of any weekly one. Only an interval of several days changes it.
        QCOMPARE(QString::fromUtf8(ler(unidade(QStringLiteral("TivoreTool_BackupAutomatico.service")))),
                 _montar_unidade_servico_systemd(semanal(QStringLiteral("Monday"), 0, 0)));
        // Using one scheduler must not touch the other.
        QVERIFY(fake.chamadas_crontab().isEmpty());
    }

    void systemd_recusa_data() {
        QTest::addColumn<QString>("verbo");
        QTest::addColumn<QByteArray>("erro");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("enable refused, its words as they are")
            << "enable" << QByteArray("Failed to enable unit: Access denied\n")
            << "Failed to enable unit: Access denied\n";
        QTest::newRow("reload refused") << "daemon-reload" << QByteArray("Failed to connect to bus\n")
                                        << "Failed to connect to bus\n";
        // With nothing on the error output, a message built from the exit code takes its place, so
        // the user never gets an empty reason.
        QTest::newRow("refused without a word") << "enable" << QByteArray() << "systemctl ended with exit code 1.";
    }
    void systemd_recusa() {
        QFETCH(QString, verbo);
        QFETCH(QByteArray, erro);
        QFETCH(QString, esperado);
        FakeAgendadorLinux fake;
        fake.responder_systemctl(verbo, 1, erro);
        // A refusal at either step fails the whole activation, and the error text is passed on
        // unchanged, its final line break included.
        QCOMPARE(
            ativar_agendamento(platform::AgendadorSistema::SystemdUsuario, semanal(QStringLiteral("Monday"), 3, 0)),
            ResultadoTarefa(false, esperado));
    }

    void systemd_desativa_data() {
        QTest::addColumn<int>("disable");
        QTest::addColumn<int>("is_enabled");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("chamadas");
        const QString disable = QStringLiteral("--user disable --now TivoreTool_BackupAutomatico.timer");
        const QString consulta = QStringLiteral("--user is-enabled TivoreTool_BackupAutomatico.timer");
        const QString reload = QStringLiteral("--user daemon-reload");
        QTest::newRow("disabled") << 0 << 0 << true << QStringList{disable, reload};
        // disable also fails when there is no such timer. A failing is-enabled then shows that
        // nothing is active, which counts as success, and the clean-up and reload still follow.
        QTest::newRow("no such timer") << 1 << 1 << true << QStringList{disable, consulta, reload};
        // Here is-enabled succeeds, so the timer is still active and the failure is real: there is
        // no reload, and disable's own error text is returned.
        QTest::newRow("timer still there") << 1 << 0 << false << QStringList{disable, consulta};
    }
    void systemd_desativa() {
        QFETCH(int, disable);
        QFETCH(int, is_enabled);
        QFETCH(bool, ok);
        QFETCH(QStringList, chamadas);
        FakeAgendadorLinux fake;
        QVERIFY(ativar_agendamento(platform::AgendadorSistema::SystemdUsuario, semanal(QStringLiteral("Monday"), 3, 0))
                    .first);
        fake.responder_systemctl(QStringLiteral("disable"), disable,
                                 disable ? QByteArray("Failed to disable unit: Access denied\n") : QByteArray());
        fake.responder_systemctl(QStringLiteral("is-enabled"), is_enabled);
        const ResultadoTarefa r = desativar_agendamento(platform::AgendadorSistema::SystemdUsuario);
        QCOMPARE(r, ResultadoTarefa(ok, ok ? QString() : QStringLiteral("Failed to disable unit: Access denied\n")));
        // The first two calls belong to the activation above.
        QCOMPARE(fake.chamadas_systemctl().mid(2), chamadas);
        // On failure both unit files stay, so the timer that is still enabled keeps the files it
        // was made from.
        QCOMPARE(QFile::exists(unidade(QStringLiteral("TivoreTool_BackupAutomatico.timer"))), !ok);
        QCOMPARE(QFile::exists(unidade(QStringLiteral("TivoreTool_BackupAutomatico.service"))), !ok);
    }

    // The user's own lines stay as they were, byte for byte; the program's one line is replaced.
    void cron_mantem_as_linhas_do_usuario() {
        FakeAgendadorLinux fake(false, true);
        const QByteArray do_usuario = "# mine\nMAILTO=me\n*/5 * * * * /home/me/sync.sh \\%x\n";
        // The table is written straight to the file, not through the crontab script, which would
        // refuse this last line without a line break. The old program line stands in the middle to
        // show that lines on both sides survive its removal.
        fake.definir_tabela(do_usuario +
                            "0 9 * * 1 '/old/tivore-tool' --backup-agendado # TivoreTool_BackupAutomatico\n"
                            "@reboot /home/me/start.sh");
        QVERIFY(ativar_agendamento(platform::AgendadorSistema::Cron, semanal(QStringLiteral("Tuesday"), 3, 0)).first);
        // The missing line break is added to the user's last line; without it the new line would
        // be glued onto the @reboot command. The new line goes to the end, not to the old one's
        // place.
        const QByteArray esperado = do_usuario + "@reboot /home/me/start.sh\n" +
                                    _montar_linha_cron(semanal(QStringLiteral("Tuesday"), 3, 0)).valor.toUtf8() + "\n";
        QCOMPARE(fake.tabela(), esperado);
        QVERIFY(desativar_agendamento(platform::AgendadorSistema::Cron).first);
        QCOMPARE(fake.tabela(), do_usuario + "@reboot /home/me/start.sh\n");
        // Nothing of the program's left: nothing is written.
        QVERIFY(desativar_agendamento(platform::AgendadorSistema::Cron).first);
        // Activation reads, writes and reads back to check; the first deactivation reads and
        // writes; the second reads, finds nothing to remove and stops.
        QCOMPARE(fake.chamadas_crontab(), (QStringList{"-l", "-", "-l", "-l", "-", "-l"}));
    }

    // Each value reaches the program as it is when cron runs the line: cron's own reading of % and \%, then the
    // shell's. The line is one line, and the user's lines stay as they were, byte for byte.
    void cron_entrega_cada_valor_como_e_data() {
        QTest::addColumn<QString>("pasta");
        QTest::addColumn<QString>("program_data");
        QTest::addColumn<QString>("appdata");
        QTest::newRow("plain") << "Tivoré Tool"
                               << "/srv/pd"
                               << "/srv/ad";
        QTest::newRow("percent signs") << "100% sure"
                                       << "a%b"
                                       << "%";
        QTest::newRow("a backslash before a percent sign") << "back\\%slash"
                                                           << "x\\%y"
                                                           << "\\%";
        QTest::newRow("quotes") << "it's \"quoted\""
                                << "'a' \"b\""
                                << "'";
        // Outside quotes, # would start a comment and ; would end the command, so the rest of the
        // value would be lost or run on its own.
        QTest::newRow("hash and semicolon") << "a #b; c"
                                            << "p;q #r"
                                            << "; echo pwned #";
        QTest::newRow("blanks, dollar, backquote") << "  two  spaces $HOME `id`"
                                                   << " $(id) "
                                                   << "$1";
        // The hardest case, because the two kinds of cron disagree on doubled backslashes, yet one
        // written line must give the same value under both. Each value here also ends in a
        // backslash, right where its closing quote comes.
        QTest::newRow("backslashes") << "a\\\\b\\"
                                     << "c\\\\\\%d\\"
                                     << "\\";
    }
    void cron_entrega_cada_valor_como_e() {
        QFETCH(QString, pasta);
        QFETCH(QString, program_data);
        QFETCH(QString, appdata);
        FakeAgendadorLinux fake(false, true);
        fake.definir_tabela(LINHAS_DO_USUARIO);
        QTemporaryDir d;
        const QString exe = QDir(d.filePath(pasta)).filePath(QStringLiteral("tivore-tool"));
        QVERIFY(QDir().mkpath(QFileInfo(exe).absolutePath()));
        {
            // The inner block closes the file before it is run: Linux refuses to execute a file
            // that is still open for writing.
            QFile f(exe);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Stands in for the program and records both variables, the number of arguments and
            // the first one. printf repeats its format for each value, and the brackets make
            // blanks at either end visible.
            f.write("#!/bin/sh\nprintf '[%s]\\n' \"$ProgramData\" \"$APPDATA\" \"$#\" \"$1\" > '" +
                    d.filePath(QStringLiteral("registro")).toUtf8() + "'\n");
        }
        QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        {
            // The values hold only while the line is built. By the time the shell runs it they are
            // back to normal, so what arrives can come only from the line.
            ValoresDaLinha valores(exe, program_data, appdata);
            const ResultadoTarefa r =
                ativar_agendamento(platform::AgendadorSistema::Cron, semanal(QStringLiteral("Monday"), 3, 0));
            QVERIFY2(r.first, qPrintable(r.second));
        }
        const QByteArray tabela = fake.tabela();
        QVERIFY(tabela.startsWith(LINHAS_DO_USUARIO));
        const QByteArray linha = tabela.mid(LINHAS_DO_USUARIO.size());
        // A second line break would be a second cron entry, run as a command of its own.
        QCOMPARE(linha.count('\n'), 1);
        QVERIFY(linha.endsWith(" # TivoreTool_BackupAutomatico\n"));
        for (const bool cron_do_debian : {true, false}) {
            // Without this, the second pass could succeed on the record left by the first.
            QFile::remove(d.filePath(QStringLiteral("registro")));
            QProcess sh;
            // Starts empty rather than as a copy of this process's environment, so ProgramData and
            // APPDATA can reach the program only through the command.
            QProcessEnvironment env; // what cron gives a job
            env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
            env.insert(QStringLiteral("HOME"), d.path());
            env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
            sh.setProcessEnvironment(env);
            // chopped(1) drops the line break, which ends the entry and is not part of the
            // command.
            sh.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QString::fromUtf8(comando_do_cron(linha.chopped(1), cron_do_debian))});
            QVERIFY(sh.waitForFinished(10000));
            QVERIFY2(sh.exitCode() == 0, sh.readAllStandardError().constData());
            // Both values go in through one arg() call, which fills the places in a single pass.
            // With two calls, a % inside the first value could be taken for a place of its own.
            // The [1] shows that --backup-agendado is the sole argument.
            QCOMPARE(QString::fromUtf8(ler(d.filePath(QStringLiteral("registro")))),
                     QStringLiteral("[%1]\n[%2]\n[1]\n[--backup-agendado]\n").arg(program_data, appdata));
        }
        QVERIFY(desativar_agendamento(platform::AgendadorSistema::Cron).first);
        QCOMPARE(fake.tabela(), LINHAS_DO_USUARIO);
    }

    // A value that would end the line or the command, or a line longer than cron reads, is refused with the
    // reason before the table is even read; the user's table stays as it was.
    void cron_recusa_o_que_nao_cabe_numa_linha_data() {
        QTest::addColumn<QString>("onde");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("motivo");
        // Written as it is, this value would give the table a second entry that runs "echo pwned"
        // every minute. The reason shows the break as the two characters \n, so the message itself
        // stays on one line.
        QTest::newRow("a line break in ProgramData")
            << "ProgramData"
            << "/srv/pd\n* * * * * echo pwned"
            << "The folder named by ProgramData (/srv/pd\\n* * * * * echo pwned) holds a control character";
        QTest::newRow("a carriage return in APPDATA") << "APPDATA"
                                                      << "/srv/ad\r5 * * * * x"
                                                      << "The folder named by APPDATA (/srv/ad\\r5 * * * * x)";
        QTest::newRow("a tab in the program's path") << "exe"
                                                     << "/opt/a\tb/tivore-tool"
                                                     << "The program's path (/opt/a\\tb/tivore-tool) holds a control";
        QTest::newRow("a line break in the program's path") << "exe"
                                                            << "/opt/a\n* * * * * b/tivore-tool"
                                                            << "The program's path holds a line break";
        // The path alone is 5 + 990 + 12 = 1007 bytes, over the 998 before the variables and the
        // argument are even added.
        QTest::newRow("longer than cron reads") << "exe"
                                                << "/opt/" + QString(990, QLatin1Char('x')) + "/tivore-tool"
                                                << "but cron takes only 998 bytes of a command";
    }
    void cron_recusa_o_que_nao_cabe_numa_linha() {
        QFETCH(QString, onde);
        QFETCH(QString, valor);
        QFETCH(QString, motivo);
        FakeAgendadorLinux fake(false, true);
        fake.definir_tabela(LINHAS_DO_USUARIO);
        ResultadoTarefa r;
        {
            // Only the value named by onde is the bad one; the other two are plain, so the refusal
            // can come from nothing else.
            ValoresDaLinha valores(onde == QLatin1String("exe") ? valor : QStringLiteral("/opt/tivore-tool"),
                                   onde == QLatin1String("ProgramData") ? valor : QStringLiteral("/srv/pd"),
                                   onde == QLatin1String("APPDATA") ? valor : QStringLiteral("/srv/ad"));
            r = ativar_agendamento(platform::AgendadorSistema::Cron, semanal(QStringLiteral("Monday"), 3, 0));
        }
        QVERIFY(!r.first);
        QVERIFY2(r.second.contains(motivo), qPrintable(r.second));
        // There is no call at all, not even "-l": the line is checked before crontab is started.
        QCOMPARE(fake.chamadas_crontab(), QStringList());
        QCOMPARE(fake.tabela(), LINHAS_DO_USUARIO);
    }

    // An earlier version split its line where a value held a line break, and its deactivation removed only
    // the marked part. Every part it left is removed (on deactivation and on the next activation); every line
    // of the user's stays, byte for byte, those that look like the program's included.
    void cron_remove_as_partes_de_linhas_antigas_data() {
        QTest::addColumn<QByteArray>("tabela");
        QTest::addColumn<QByteArray>("do_usuario");
        const QByteArray u1 = "# mine\nMAILTO=me\n";
        // The user's own line with an open quote: it resembles the first part of a split line but
        // sets neither variable, so it must stay.
        const QByteArray u2 = "*/5 * * * * /home/me/sync.sh 'a\n";
        // Begins just as the program's weekly line does, but its quote is closed and it runs
        // another program, so it must stay too.
        const QByteArray u3 = "0 3 * * 1 ProgramData='/x' /usr/bin/other\n@reboot /home/me/start.sh 'x y'\n";
        // The end of a split line: it closes the quote opened in an earlier part and carries the
        // marker.
        const QByteArray fim = "' '/opt/tivore-tool' --backup-agendado # TivoreTool_BackupAutomatico\n";
        QTest::newRow("split in two") << u1 + "0 3 * * 1 ProgramData='/home/me/pd\n* * * * * echo pwned" + fim + u3
                                      << u1 + u3;
        // The middle part has neither the program's start nor its marker. It can be known only by
        // its place between a first part with an open quote and the marked end.
        QTest::newRow("split in three") << u1 + "0 3 * * 1 ProgramData='/a\n5 4 * * * b\n* * * * * c" + fim + u3
                                        << u1 + u3;
        QTest::newRow("both values split")
            << u1 + "0 3 * * 1 ProgramData='/a\n5 * * * * b' APPDATA='/c\n6 * * * * d" + fim + u3 << u1 + u3;
        QTest::newRow("every N days, split")
            << u1 +
                   "0 3 * * * a=$(date -u -d \"$(date +\\%F)\" +\\%s); b=$(date -u -d 2026-01-02 +\\%s); "
                   "[ $(( (a - b) / 86400 \\% 4 )) -eq 0 ] && ProgramData='/a\n* * * * * b" +
                   fim + u3
            << u1 + u3;
        QTest::newRow("once, split") << u3 + "30 12 1 6 * [ \"$(date +\\%Y)\" = 2030 ] && APPDATA='/a\n* * * * * b" +
                                            fim + u1
                                     << u3 + u1;
        // No marked end is left here, so each first part must be recognised by itself. Taking
        // everything after it as a continuation would delete the user's lines in u2 and u3.
        QTest::newRow("first parts left by earlier deactivations")
            << u1 + "0 3 * * 1 ProgramData='/home/me/pd\n" + u2 + "0 4 * * 2 ProgramData='/home/me/pd\n" + u3
            << u1 + u2 + u3;
        QTest::newRow("the marked part alone") << u1 + "* * * * * echo pwned" + fim + u3 << u1 + u3;
    }
    void cron_remove_as_partes_de_linhas_antigas() {
        QFETCH(QByteArray, tabela);
        QFETCH(QByteArray, do_usuario);
        FakeAgendadorLinux fake(false, true);
        fake.definir_tabela(tabela);
        QVERIFY(desativar_agendamento(platform::AgendadorSistema::Cron).first);
        QCOMPARE(fake.tabela(), do_usuario);
        // Deactivation has already cleaned the table, so the damaged one is put back to test
        // activation on the same input.
        fake.definir_tabela(tabela);
        const PedidoAgendamento pedido = semanal(QStringLiteral("Monday"), 3, 0);
        QVERIFY(ativar_agendamento(platform::AgendadorSistema::Cron, pedido).first);
        QCOMPARE(fake.tabela(), do_usuario + _montar_linha_cron(pedido).valor.toUtf8() + "\n");
        QVERIFY(desativar_agendamento(platform::AgendadorSistema::Cron).first);
        QCOMPARE(fake.tabela(), do_usuario);
    }

    // The schedule is on only when the table read back holds the line whole.
    void cron_ativo_so_com_a_linha_inteira_data() {
        QTest::addColumn<int>("corte");
        QTest::addColumn<bool>("ativo");
        QTest::newRow("kept whole") << -1 << true;
        // Twenty bytes past the user's lines leave "0 3 * * 1 ProgramDat", a piece with neither
        // the command nor the marker.
        QTest::newRow("cut inside the line") << int(LINHAS_DO_USUARIO.size()) + 20 << false;
        QTest::newRow("cut before the line") << int(LINHAS_DO_USUARIO.size()) << false;
    }
    void cron_ativo_so_com_a_linha_inteira() {
        QFETCH(int, corte);
        QFETCH(bool, ativo);
        FakeAgendadorLinux fake(false, true);
        fake.definir_tabela(LINHAS_DO_USUARIO);
        // The cutting script still exits with 0, so the write looks successful and only reading
        // the table back reveals the loss.
        if (corte >= 0)
            fake.cortar_tabelas_em(corte);
        const ResultadoTarefa r =
            ativar_agendamento(platform::AgendadorSistema::Cron, semanal(QStringLiteral("Monday"), 3, 0));
        QCOMPARE(r.first, ativo);
        QCOMPARE(r.second.contains(QStringLiteral("the table read back does not hold it whole, so the schedule is "
                                                  "not active")),
                 !ativo);
        // The calls are the same in all rows: after a failed check nothing is written again.
        QCOMPARE(fake.chamadas_crontab(), (QStringList{"-l", "-", "-l"}));
    }

    void cron_sem_tabela_cria_uma() {
        FakeAgendadorLinux fake(false, true);
        // With no table, "crontab -l" exits with 1 and says "no crontab". That counts as an empty
        // table, not as a failure, and since there is nothing to remove no table is created.
        QVERIFY(desativar_agendamento(platform::AgendadorSistema::Cron).first);
        QVERIFY(!fake.tem_tabela());
        QVERIFY(ativar_agendamento(platform::AgendadorSistema::Cron, semanal(QStringLiteral("Monday"), 3, 0)).first);
        QCOMPARE(fake.tabela(), _montar_linha_cron(semanal(QStringLiteral("Monday"), 3, 0)).valor.toUtf8() + "\n");
    }

    // A table that cannot be read is never written over: it may hold the user's own lines.
    void cron_ilegivel_nao_e_reescrito() {
        FakeAgendadorLinux fake(false, true);
        fake.definir_tabela("0 1 * * * /home/me/x\n");
        // The exit code is the same 1 as for a user without a table, so only the error text tells
        // the two cases apart. Taking this one for an empty table would wipe out the user's lines.
        fake.responder_crontab(QStringLiteral("-l"), 1, "crontab: cannot open your crontab: Permission denied\n");
        const ResultadoTarefa r =
            ativar_agendamento(platform::AgendadorSistema::Cron, semanal(QStringLiteral("Monday"), 3, 0));
        QCOMPARE(r, ResultadoTarefa(false, QStringLiteral("crontab: cannot open your crontab: Permission denied\n")));
        QVERIFY(!desativar_agendamento(platform::AgendadorSistema::Cron).first);
        // One read for each attempt and no "-", so neither activation nor deactivation tried to
        // write.
        QCOMPARE(fake.chamadas_crontab(), (QStringList{"-l", "-l"}));
        QCOMPARE(fake.tabela(), QByteArray("0 1 * * * /home/me/x\n"));
    }

    void sem_agendador_nada_acontece() {
        QString motivo;
        QCOMPARE(platform::agendador_do_sistema(&motivo), platform::AgendadorSistema::Nenhum);
        const ResultadoTarefa r =
            ativar_agendamento(platform::AgendadorSistema::Nenhum, semanal(QStringLiteral("Monday"), 3, 0));
        // Activation gives the same reason as detection, so the user sees one explanation in both
        // places.
        QCOMPARE(r, ResultadoTarefa(false, motivo));
        // With no scheduler nothing can be active, so deactivation succeeds.
        QVERIFY(desativar_agendamento(platform::AgendadorSistema::Nenhum).first);
        // Not even the empty folder may be created. This relies on cleanup() having removed the
        // one earlier tests made.
        QVERIFY(!QFileInfo::exists(platform::pasta_unidades_systemd_usuario()));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstAgendamentoLinux)
#include "tst_agendamento_linux.moc"
