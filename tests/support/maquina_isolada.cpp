// Linked into every test program: the processes of the machine stay out of the
// tests. Whatever runs here (a Thunderbird, another test's stand-in script) is
// never seen unless a test scripts its own process table. Nor is the
// machine's scheduler (systemctl, crontab): a test puts its own on the way.
// Nor are its disks: a program started without CTest's environment still
// walks only an empty drive of its own, never the machine's. Nor is the
// user's runtime folder, where an open window of the program listens for
// scheduled runs: each program gets an empty one.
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
        if (!qEnvironmentVariableIsSet("TIVORE_DRIVE_ROOTS")) {
            const QString unidade = pasta.filePath(QStringLiteral("drives"));
            QDir().mkpath(unidade);
            qputenv("TIVORE_DRIVE_ROOTS", unidade.toUtf8());
        }
    }
} tabela_vazia_no_inicio;
} // namespace
