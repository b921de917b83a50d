#pragma once
// The one way to the system's Task Scheduler command ("schtasks").
//
// On Windows the program is "schtasks". Elsewhere there is no Task Scheduler:
// the environment variable TIVORE_SCHTASKS may name a schtasks-compatible
// program (tests use a fake script); without it every call fails with a clear
// message. The command is started with an argument list (never through a
// shell), without a console window, and is killed after its time-out.
#include <QString>
#include <QStringList>

namespace platform {

struct ResultadoSchtasks {
    // The command started and ended by itself within the time-out.
    bool executou = false;
    bool tempo_esgotado = false;
    int codigo_saida = -1;
    // Captured output, decoded, line ends turned into "\n".
    QString saida;
    QString erro_saida;
    // Why it did not run to its end (when !executou).
    QString falha;
};

// The program to start, or an empty text when this system has none.
QString programa_schtasks();

// Runs the command with `argumentos`, waiting at most the time-out.
ResultadoSchtasks executar_schtasks(const QStringList &argumentos);

// 30 seconds unless a test shortened it; 0 or less restores the default.
int tempo_limite_schtasks_ms();
void set_tempo_limite_schtasks_para_testes(int ms);

// Decodes the command's output: UTF-8 when valid, else the system's code page.
QString decodificar_saida_comando(const QByteArray &bytes);

} // namespace platform
