/*
 * Creates, replaces and deletes the scheduled backup task through the schtasks command. An
 * activation builds an XML definition from a shared skeleton, encodes it as UTF-16, writes it to a
 * temporary file and passes that file's path to the command. The every-N-days definition is the
 * weekly one with its schedule block swapped. Failures of the command or the temporary file come
 * back as a flag with a text, while a data folder failure is thrown to the caller.
 */
#include "schedule/tarefa_agendada.h"

#include "platform/task_scheduler.h"
#include "schedule/config_agendamento.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryFile>
#include <stdexcept>

const QStringList DIAS_SEMANA_PT_ORDENADOS = {
    QStringLiteral("Monday"), QStringLiteral("Tuesday"),  QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
    QStringLiteral("Friday"), QStringLiteral("Saturday"), QStringLiteral("Sunday"),
};

// Maps each name to itself, as the names already are the element names used in the XML. It reads
// the list above while the program starts, so it has to stay below it: objects in one source file
// are initialised in order of definition.
const QHash<QString, QString> DIAS_SEMANA_PT_PARA_XML = [] {
    QHash<QString, QString> m;
    for (const QString &d : DIAS_SEMANA_PT_ORDENADOS)
        m.insert(d, d);
    return m;
}();

namespace {

const char *const ERRO_MONTAR_N_DIAS = "I couldn't build the 'every N days' trigger for the scheduled task.";
// The quoted T is written as it stands, and no zone offset follows, so 07:30 ends as "T07:30:00".
const char *const FORMATO_MOMENTO = "yyyy-MM-dd'T'HH:mm:ss";

// Guards g_comando_teste, which is read and replaced through separate functions.
QMutex g_mutex_comando;
QString g_comando_teste;

QString escapar_xml(QString s) {
    // The ampersand has to go first; otherwise the "&lt;" made from "<" would be escaped again
    // into "&amp;lt;".
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return s;
}

QString momento_texto(const QDateTime &m) {
    return m.toString(QString::fromLatin1(FORMATO_MOMENTO));
}

QDateTime hoje_as(const QDateTime &agora, int hora, int minuto) {
    // Keeps UTC when `agora` is in UTC, so that both can be compared on the same clock; any other
    // kind is treated as local time. The hour must be 0 to 23 and the minute 0 to 59 to make a
    // valid QTime.
    return QDateTime(agora.date(), QTime(hora, minuto, 0), agora.timeSpec() == Qt::UTC ? Qt::UTC : Qt::LocalTime);
}

// The three definitions share everything but their trigger lines.
QString montar_documento(const QStringList &linhas_gatilho) {
    QStringList l;
    // The encoding declared here has to match the bytes that codificar_xml_tarefa produces.
    l << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>")
      << QStringLiteral("<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">")
      << QStringLiteral("  <Triggers>");
    l << linhas_gatilho;
    // The task runs in the user's own logged-on session without raised rights. A start is ignored
    // while another instance runs, a missed start is made up later, and a run is ended after three
    // hours (PT3H).
    l << QStringLiteral("  </Triggers>") << QStringLiteral("  <Principals>")
      << QStringLiteral("    <Principal id=\"Author\">")
      << QStringLiteral("      <LogonType>InteractiveToken</LogonType>")
      << QStringLiteral("      <RunLevel>LeastPrivilege</RunLevel>") << QStringLiteral("    </Principal>")
      << QStringLiteral("  </Principals>") << QStringLiteral("  <Settings>")
      << QStringLiteral("    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>")
      << QStringLiteral("    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>")
      << QStringLiteral("    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>")
      << QStringLiteral("    <AllowHardTerminate>true</AllowHardTerminate>")
      << QStringLiteral("    <StartWhenAvailable>true</StartWhenAvailable>")
      << QStringLiteral("    <WakeToRun>true</WakeToRun>")
      << QStringLiteral("    <ExecutionTimeLimit>PT3H</ExecutionTimeLimit>")
      << QStringLiteral("    <Priority>7</Priority>") << QStringLiteral("  </Settings>")
      << QStringLiteral("  <Actions Context=\"Author\">") << QStringLiteral("    <Exec>")
      << QStringLiteral("      <Command>%1</Command>").arg(escapar_xml(_get_comando_executavel_atual()))
      << QStringLiteral("      <Arguments>%1</Arguments>")
             .arg(escapar_xml(QString::fromLatin1(ARGUMENTO_BACKUP_AGENDADO)))
      << QStringLiteral("    </Exec>") << QStringLiteral("  </Actions>") << QStringLiteral("</Task>");
    return l.join(QLatin1Char('\n'));
}

QString resumo_falha_schtasks(const platform::ResultadoSchtasks &r) {
    // Prefers the error output, then the normal output, then a fixed text, so the caller never
    // shows an empty reason.
    if (!r.erro_saida.isEmpty())
        return r.erro_saida;
    if (!r.saida.isEmpty())
        return r.saida;
    return QStringLiteral("Unknown schtasks error.");
}

} // namespace

QString dia_semana_para_xml(const QString &dia_semana_pt) {
    // An unknown name becomes Monday, so no invalid element name reaches the XML.
    return DIAS_SEMANA_PT_PARA_XML.value(dia_semana_pt, QStringLiteral("Monday"));
}

QString _get_comando_executavel_atual() {
    {
        QMutexLocker lock(&g_mutex_comando);
        // A path set by a test wins over the real one.
        if (!g_comando_teste.isEmpty())
            return g_comando_teste;
    }
    QString caminho;
    // Qt can give the program's path only while an application object exists; without one, the
    // Linux link to the running executable is tried instead.
    if (QCoreApplication::instance())
        caminho = QCoreApplication::applicationFilePath();
    if (caminho.isEmpty())
        caminho = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QDir::toNativeSeparators(caminho);
}

void set_comando_executavel_para_testes(const QString &caminho) {
    QMutexLocker lock(&g_mutex_comando);
    // An empty path switches back to the real executable.
    g_comando_teste = caminho;
}

// The start is today at the given time, even when that has already passed: it supplies the time of
// day, and the weekday element decides on which days the task runs.
QString _montar_xml_tarefa_agendada(const QString &dia_semana_pt, int hora, int minuto, const QDateTime &agora) {
    const QString dia = dia_semana_para_xml(dia_semana_pt);
    return montar_documento({
        QStringLiteral("    <CalendarTrigger>"),
        QStringLiteral("      <StartBoundary>%1</StartBoundary>").arg(momento_texto(hoje_as(agora, hora, minuto))),
        QStringLiteral("      <Enabled>true</Enabled>"),
        QStringLiteral("      <ScheduleByWeek>"),
        QStringLiteral("        <DaysOfWeek>"),
        QStringLiteral("          <%1 />").arg(dia),
        QStringLiteral("        </DaysOfWeek>"),
        QStringLiteral("        <WeeksInterval>1</WeeksInterval>"),
        QStringLiteral("      </ScheduleByWeek>"),
        QStringLiteral("    </CalendarTrigger>"),
    });
}

QString _montar_xml_tarefa_a_cada_n_dias(int dias, int hora, int minuto, const QDateTime &agora) {
    // The weekday is only a filler here, since the block that holds it is replaced below.
    QString xml = _montar_xml_tarefa_agendada(QStringLiteral("Monday"), hora, minuto, agora);
    const QString abre = QStringLiteral("<ScheduleByWeek>");
    const QString fecha = QStringLiteral("</ScheduleByWeek>");
    const qsizetype inicio = xml.indexOf(abre);
    const qsizetype fim = inicio < 0 ? -1 : xml.indexOf(fecha, inicio);
    // Exactly one weekly block is expected. If the skeleton changes so that the block is missing,
    // unclosed or repeated, this throws instead of registering a task with the wrong trigger.
    if (inicio < 0 || fim < 0 || xml.indexOf(abre, inicio + abre.size()) >= 0)
        throw std::runtime_error(ERRO_MONTAR_N_DIAS);
    const QString por_dia =
        QStringLiteral("<ScheduleByDay>\n        <DaysInterval>%1</DaysInterval>\n      </ScheduleByDay>").arg(dias);
    // The length includes the closing tag: with the block at 100 and its 17-character closing tag
    // at 250, 167 characters are replaced.
    xml.replace(inicio, fim + fecha.size() - inicio, por_dia);
    return xml;
}

// A time trigger without a repetition fires once, at `momento` as given.
QString _montar_xml_tarefa_data_especifica(const QDateTime &momento) {
    return montar_documento({
        QStringLiteral("    <TimeTrigger>"),
        QStringLiteral("      <StartBoundary>%1</StartBoundary>").arg(momento_texto(momento)),
        QStringLiteral("      <Enabled>true</Enabled>"),
        QStringLiteral("    </TimeTrigger>"),
    });
}

QByteArray codificar_xml_tarefa(const QString &xml) {
    QString texto = xml;
    // Existing CR LF pairs are reduced first, so the next step cannot turn them into CR CR LF.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QByteArray bytes;
    bytes.reserve((texto.size() + 1) * 2);
    // The byte order mark for little-endian UTF-16; it takes the one extra unit reserved above.
    bytes.append(char(0xFF)).append(char(0xFE));
    for (const QChar c : std::as_const(texto)) {
        const char16_t u = c.unicode();
        // Low byte first, so "T" (0x0054) is written as 54 00. Characters outside the basic plane
        // are already two units in a QString and pass through as such.
        bytes.append(char(u & 0xFF)).append(char(u >> 8));
    }
    return bytes;
}

ResultadoTarefa _criar_tarefa_a_partir_do_xml(const QString &xml_conteudo) {
    // Keeps the data folder there and hidden, and lets its failure reach the caller.
    (void)get_secure_base_dir();

    // A private file of this user, created exclusively and removed on return,
    // so nobody can swap the definition before the command reads it.
    QTemporaryFile arquivo(QDir(QDir::tempPath()).filePath(QStringLiteral("tivore_tarefa_agendada_XXXXXX.xml")));
    arquivo.setAutoRemove(true);
    if (!arquivo.open())
        return {false, QStringLiteral("Could not write the task definition file: %1").arg(arquivo.errorString())};
    const QByteArray bytes = codificar_xml_tarefa(xml_conteudo);
    // A short write or a failed flush is caught here, before the command could read an incomplete
    // definition.
    if (arquivo.write(bytes) != bytes.size() || !arquivo.flush()) {
        const QString e = arquivo.errorString();
        return {false, QStringLiteral("Could not write the task definition file: %1").arg(e)};
    }
    const QString caminho = QDir::toNativeSeparators(arquivo.fileName());
    // Closed so that the command can open it; the file itself stays until `arquivo` is destroyed,
    // which is after the command has returned.
    arquivo.close();

    // /F replaces a task of the same name without asking, so activating again overwrites the
    // earlier schedule.
    const platform::ResultadoSchtasks r = platform::executar_schtasks(
        {QStringLiteral("/Create"), QStringLiteral("/TN"), QString::fromLatin1(NOME_TAREFA_AGENDADA),
         QStringLiteral("/XML"), caminho, QStringLiteral("/F")});
    if (!r.executou)
        return {false, r.falha};
    if (r.codigo_saida == 0)
        return {true, QString()};
    return {false, resumo_falha_schtasks(r)};
}

ResultadoTarefa ativar_agendamento_windows(const QString &dia_semana_pt, int hora, int minuto) {
    return _criar_tarefa_a_partir_do_xml(_montar_xml_tarefa_agendada(dia_semana_pt, hora, minuto));
}

ResultadoTarefa ativar_agendamento_windows_a_cada_n_dias(int dias, int hora, int minuto) {
    QString xml;
    // Only the building step is inside the try. ErroPastaDados is also a runtime_error, so moving
    // the creation call in here would turn a data folder failure into an ordinary result instead
    // of letting it reach the caller.
    try {
        xml = _montar_xml_tarefa_a_cada_n_dias(dias, hora, minuto);
    } catch (const std::runtime_error &e) {
        return {false, QString::fromUtf8(e.what())};
    }
    return _criar_tarefa_a_partir_do_xml(xml);
}

ResultadoTarefa ativar_agendamento_windows_data_especifica(const QDateTime &momento) {
    return _criar_tarefa_a_partir_do_xml(_montar_xml_tarefa_data_especifica(momento));
}

ResultadoTarefa desativar_agendamento_windows() {
    // Without a task scheduler no task can exist: there is nothing to delete.
    if (platform::programa_schtasks().isEmpty())
        return {true, QString()};
    const QString nome = QString::fromLatin1(NOME_TAREFA_AGENDADA);
    const platform::ResultadoSchtasks r =
        platform::executar_schtasks({QStringLiteral("/Delete"), QStringLiteral("/TN"), nome, QStringLiteral("/F")});
    if (!r.executou)
        return {false, r.falha};
    if (r.codigo_saida == 0)
        return {true, QString()};
    // The refusal may only mean that there was no such task; ask, in a way
    // that does not depend on the language of the command's messages.
    const platform::ResultadoSchtasks consulta =
        platform::executar_schtasks({QStringLiteral("/Query"), QStringLiteral("/TN"), nome});
    // Without an answer from the query the task may still exist, so this is a failure that reports
    // both reasons.
    if (!consulta.executou)
        return {false, resumo_falha_schtasks(r) + QStringLiteral("\n") + consulta.falha};
    // The query found no such task, so the wanted state is already reached.
    if (consulta.codigo_saida != 0)
        return {true, QString()};
    // The task is still there, so the message of the refused deletion is the one to show.
    return {false, resumo_falha_schtasks(r)};
}

QDateTime proxima_execucao_a_cada_n_dias(int dias, int hora, int minuto, const QDateTime &agora) {
    const QDateTime candidato = hoje_as(agora, hora, minuto);
    // A time equal to `agora` counts as past. At 10:00 with `dias` 3, 10:30 gives today and 09:30
    // gives three days from today; `dias` has to be at least 1 for the result to lie ahead.
    if (candidato > agora)
        return candidato;
    return candidato.addDays(dias);
}
