#include "platform/task_scheduler.h"

#include <QProcess>
#include <QStringDecoder>
#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

namespace {
constexpr int TEMPO_LIMITE_PADRAO_MS = 30000;
std::atomic_int g_tempo_limite_teste{0};
} // namespace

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
    return t > 0 ? t : TEMPO_LIMITE_PADRAO_MS;
}

void set_tempo_limite_schtasks_para_testes(int ms) {
    g_tempo_limite_teste.store(ms);
}

QString decodificar_saida_comando(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return texto;
}

ResultadoSchtasks executar_schtasks(const QStringList &argumentos) {
    ResultadoSchtasks r;
    const QString programa = programa_schtasks();
    if (programa.isEmpty()) {
        r.falha = QStringLiteral("This system has no Task Scheduler: automatic backups can only be scheduled on "
                                 "Windows (set TIVORE_SCHTASKS to a schtasks-compatible program to use one here).");
        return r;
    }
    QProcess p;
    p.setProgram(programa);
    p.setArguments(argumentos);
    p.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    p.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *a) { a->flags |= CREATE_NO_WINDOW; });
#endif
    p.start();
    if (!p.waitForStarted(tempo_limite_schtasks_ms())) {
        r.falha = QStringLiteral("Could not start the Task Scheduler command (%1): %2").arg(programa, p.errorString());
        return r;
    }
    const int limite = tempo_limite_schtasks_ms();
    if (!p.waitForFinished(limite)) {
        p.kill();
        p.waitForFinished(5000);
        r.tempo_esgotado = true;
        r.falha =
            QStringLiteral("The Task Scheduler command did not answer within %1 seconds and was stopped.")
                .arg(limite % 1000 == 0 ? QString::number(limite / 1000) : QString::number(limite / 1000.0, 'f', 1));
        return r;
    }
    r.saida = decodificar_saida_comando(p.readAllStandardOutput());
    r.erro_saida = decodificar_saida_comando(p.readAllStandardError());
    if (p.exitStatus() != QProcess::NormalExit) {
        r.falha = QStringLiteral("The Task Scheduler command ended abnormally: %1").arg(p.errorString());
        return r;
    }
    r.executou = true;
    r.codigo_saida = p.exitCode();
    return r;
}

} // namespace platform
