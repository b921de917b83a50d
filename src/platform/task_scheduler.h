#pragma once
// The one way to the system's scheduler commands.
//
// On Windows the program is "schtasks" (the Task Scheduler). The environment
// variable TIVORE_SCHTASKS may name a schtasks-compatible program on any system
// (tests use a fake script); it then wins over everything else. On Linux the
// scheduler is the user's systemd instance ("systemctl --user") and, where
// there is none, the user's crontab. Every command is started with an argument
// list (never through a shell), without a console window, and is killed after
// its time-out.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

enum class AgendadorSistema {
    Schtasks,       // the Task Scheduler, or the program named by TIVORE_SCHTASKS
    SystemdUsuario, // a systemd user instance answers "systemctl --user"
    Cron,           // a "crontab" program, without systemd
    Nenhum,         // none of them: nothing can be scheduled
};

// Which scheduler this system offers now. For Nenhum, `motivo` gets the
// sentence that says why (for the Automatic Backup sub-tab).
AgendadorSistema agendador_do_sistema(QString *motivo = nullptr);

// The full path of a program on the PATH, or an empty text.
QString localizar_programa(const QString &nome);
// Tests: the folders searched instead of the PATH (nothing: the PATH again).
void set_pastas_programas_para_testes(const std::optional<QStringList> &pastas);

// The folder of the user's own systemd units: $XDG_CONFIG_HOME/systemd/user,
// else ~/.config/systemd/user.
QString pasta_unidades_systemd_usuario();

struct ResultadoSchtasks {
    // The command started and ended by itself within the time-out.
    bool executou = false;
    bool tempo_esgotado = false;
    int codigo_saida = -1;
    // Captured output, decoded, line ends turned into "\n".
    QString saida;
    QString erro_saida;
    // The standard output as it came (for texts that are written back, like a crontab).
    QByteArray saida_bruta;
    // Why it did not run to its end (when !executou).
    QString falha;
};

// The program to start, or an empty text when this system has none.
QString programa_schtasks();

// Runs the command with `argumentos`, waiting at most the time-out.
ResultadoSchtasks executar_schtasks(const QStringList &argumentos);

// Runs `programa` (a full path) the same way, with `entrada` on its standard
// input; `nome` names it in the failure texts.
ResultadoSchtasks executar_comando(const QString &programa, const QStringList &argumentos, const QString &nome,
                                   const std::optional<QByteArray> &entrada = std::nullopt);

// 30 seconds unless a test shortened it; 0 or less restores the default.
int tempo_limite_schtasks_ms();
void set_tempo_limite_schtasks_para_testes(int ms);

// Decodes the command's output: UTF-8 when valid, else the system's code page.
QString decodificar_saida_comando(const QByteArray &bytes);

} // namespace platform
