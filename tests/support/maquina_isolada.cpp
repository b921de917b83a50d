// Linked into every test program: the processes of the machine stay out of the
// tests. Whatever runs here (a Thunderbird, another test's stand-in script) is
// never seen unless a test scripts its own process table. Nor is the
// machine's scheduler (systemctl, crontab): a test puts its own on the way.
// Nor are its disks: a program started without CTest's environment still
// walks only an empty drive of its own, never the machine's. Nor is the
// user's runtime folder, where an open window of the program listens for
// scheduled runs: each program gets an empty one. Nor is the user's home: a
// program started by hand, without CTest's home, gets an empty home of its own
// (its vault, journal, locks and settings go there, never into the real ones).
#include "platform/process_table.h"
#include "platform/task_scheduler.h"

#include <QDir>
#include <QTemporaryDir>

namespace {
struct TabelaVaziaNoInicio {
    QTemporaryDir pasta{QDir(QDir::tempPath()).filePath(QStringLiteral("tivore-maquina-XXXXXX"))};

    TabelaVaziaNoInicio() {
        platform::set_tabela_padrao_para_testes(platform::TabelaProcessosFalsa{});
        platform::set_pastas_programas_para_testes(QStringList{});
        if (!pasta.isValid())
            qFatal("no temporary folder for the isolated machine: %s", qPrintable(pasta.errorString()));
        qputenv("XDG_RUNTIME_DIR", pasta.path().toUtf8());
        if (!qEnvironmentVariable("HOME").contains(QStringLiteral("/test-home/"))) {
            const QString casa = pasta.filePath(QStringLiteral("home"));
            const auto pasta_em = [&](const char *variavel, const QString &caminho) {
                QDir().mkpath(caminho);
                qputenv(variavel, caminho.toUtf8());
            };
            pasta_em("HOME", casa);
            pasta_em("USERPROFILE", casa);
            pasta_em("APPDATA", casa + QStringLiteral("/AppData/Roaming"));
            pasta_em("ProgramData", casa + QStringLiteral("/ProgramData"));
            pasta_em("XDG_CONFIG_HOME", casa + QStringLiteral("/.config"));
            pasta_em("XDG_DATA_HOME", casa + QStringLiteral("/.local/share"));
        }
        if (!qEnvironmentVariableIsSet("TIVORE_DRIVE_ROOTS")) {
            const QString unidade = pasta.filePath(QStringLiteral("drives"));
            QDir().mkpath(unidade);
            qputenv("TIVORE_DRIVE_ROOTS", unidade.toUtf8());
        }
    }
} tabela_vazia_no_inicio;
} // namespace
