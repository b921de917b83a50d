/*
 * Decides which scheduler this computer offers and runs command-line programs to completion,
 * capturing their output. agendador_do_sistema and executar_schtasks both go through
 * executar_comando, which blocks the calling thread within time limits. Its result carries either
 * a message in `falha` or `executou` with an exit code. The test overrides for program folders and
 * time limit are shared between threads, one under a mutex and the other atomic.
 */
#include "platform/task_scheduler.h"

#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

namespace {
constexpr int TEMPO_LIMITE_PADRAO_MS = 30000;
std::atomic_int g_tempo_limite_teste{0};

QMutex g_mutex_pastas;
std::optional<QStringList> g_pastas_teste;
} // namespace

QString localizar_programa(const QString &nome) {
    std::optional<QStringList> pastas;
    {
        QMutexLocker lock(&g_mutex_pastas);
        // Copied under the lock so that the disk search below runs without holding it.
        pastas = g_pastas_teste;
    }
    // An empty list has to be answered here: findExecutable given no folders would search PATH and
    // find the machine's real programs.
    if (pastas)
        return pastas->isEmpty() ? QString() : QStandardPaths::findExecutable(nome, *pastas);
    return QStandardPaths::findExecutable(nome);
}

void set_pastas_programas_para_testes(const std::optional<QStringList> &pastas) {
    QMutexLocker lock(&g_mutex_pastas);
    g_pastas_teste = pastas;
}

QString pasta_unidades_systemd_usuario() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is ignored, as the XDG rules require.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(base).filePath(QStringLiteral("systemd/user"));
}

AgendadorSistema agendador_do_sistema(QString *motivo) {
    // Tested first, so setting TIVORE_SCHTASKS selects this scheduler on any system. On Windows
    // the program name is never empty and the search ends here.
    if (!programa_schtasks().isEmpty())
        return AgendadorSistema::Schtasks;
#ifndef Q_OS_WIN
    const QString systemctl = localizar_programa(QStringLiteral("systemctl"));
    if (!systemctl.isEmpty()) {
        // Answers only when this user's own systemd instance runs.
        const ResultadoSchtasks r = executar_comando(
            systemctl, {QStringLiteral("--user"), QStringLiteral("show-environment")}, QStringLiteral("systemctl"));
        // Having systemctl installed is not enough: a failed start, a timeout or a non-zero code
        // moves on to the crontab test.
        if (r.executou && r.codigo_saida == 0)
            return AgendadorSistema::SystemdUsuario;
    }
    if (!localizar_programa(QStringLiteral("crontab")).isEmpty())
        return AgendadorSistema::Cron;
#endif
    if (motivo)
        *motivo = QStringLiteral("Automatic backups can't be scheduled on this computer: it has neither a systemd "
                                 "user instance (\"systemctl --user\") nor cron (\"crontab\").");
    return AgendadorSistema::Nenhum;
}

QString programa_schtasks() {
    const QString definido = qEnvironmentVariable("TIVORE_SCHTASKS").trimmed();
    if (!definido.isEmpty())
        return definido;
#ifdef Q_OS_WIN
    return QStringLiteral("schtasks");
#else
    return QString();
#endif
}

int tempo_limite_schtasks_ms() {
    const int t = g_tempo_limite_teste.load();
    // Zero or a negative value means no test limit, so setting 0 brings the default back.
    return t > 0 ? t : TEMPO_LIMITE_PADRAO_MS;
}

void set_tempo_limite_schtasks_para_testes(int ms) {
    g_tempo_limite_teste.store(ms);
}

QString decodificar_saida_comando(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result is turned into a QString, so this assignment must
    // come before hasError() is asked.
    QString texto = utf8.decode(bytes);
    if (utf8.hasError()) {
#ifdef Q_OS_WIN
        // Console programs write in the OEM code page.
        const int n = MultiByteToWideChar(CP_OEMCP, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
        texto.resize(n);
        MultiByteToWideChar(CP_OEMCP, 0, bytes.constData(), int(bytes.size()),
                            reinterpret_cast<wchar_t *>(texto.data()), n);
#else
        texto = QString::fromLocal8Bit(bytes);
#endif
    }
    // Pairs go first: "a\r\nb\rc" becomes "a\nb\nc", while replacing single '\r' first would turn
    // the pair into two line breaks.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return texto;
}

ResultadoSchtasks executar_schtasks(const QStringList &argumentos) {
    const QString programa = programa_schtasks();
    if (programa.isEmpty()) {
        ResultadoSchtasks r;
        r.falha = QStringLiteral("This system has no Task Scheduler: automatic backups can only be scheduled on "
                                 "Windows (set TIVORE_SCHTASKS to a schtasks-compatible program to use one here).");
        return r;
    }
    return executar_comando(programa, argumentos, QStringLiteral("Task Scheduler"));
}

ResultadoSchtasks executar_comando(const QString &programa, const QStringList &argumentos, const QString &nome,
                                   const std::optional<QByteArray> &entrada) {
    ResultadoSchtasks r;
    QProcess p;
    p.setProgram(programa);
    p.setArguments(argumentos);
    // A command that reads its input gets end of file at once instead of waiting until the time
    // limit.
    if (!entrada)
        p.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    p.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *a) { a->flags |= CREATE_NO_WINDOW; });
#endif
    p.start();
    // The limit applies to starting and to finishing separately, so a call may block for about
    // twice its length.
    if (!p.waitForStarted(tempo_limite_schtasks_ms())) {
        r.falha = QStringLiteral("Could not start the %1 command (%2): %3").arg(nome, programa, p.errorString());
        return r;
    }
    if (entrada) {
        p.write(*entrada);
        // Without this, a program that reads to the end of its input would never see that end.
        p.closeWriteChannel();
    }
    // Read once, so the message names the limit really used: 30000 is shown as "30" and 1500 as
    // "1.5".
    const int limite = tempo_limite_schtasks_ms();
    if (!p.waitForFinished(limite)) {
        p.kill();
        // Gives the killed process up to five seconds to end before `p` is destroyed.
        p.waitForFinished(5000);
        r.tempo_esgotado = true;
        r.falha = QStringLiteral("The %1 command did not answer within %2 seconds and was stopped.")
                      .arg(nome, limite % 1000 == 0 ? QString::number(limite / 1000)
                                                    : QString::number(limite / 1000.0, 'f', 1));
        return r;
    }
    // The raw bytes are kept as well, because decoding changes the line ends.
    r.saida_bruta = p.readAllStandardOutput();
    r.saida = decodificar_saida_comando(r.saida_bruta);
    r.erro_saida = decodificar_saida_comando(p.readAllStandardError());
    if (p.exitStatus() != QProcess::NormalExit) {
        r.falha = QStringLiteral("The %1 command ended abnormally: %2").arg(nome, p.errorString());
        return r;
    }
    // Means only that the command ran to a normal end. A non-zero exit code still arrives here
    // with no `falha`, so callers must check `codigo_saida` too.
    r.executou = true;
    r.codigo_saida = p.exitCode();
    return r;
}

} // namespace platform
