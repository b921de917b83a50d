// Linked into every test program: the processes of the machine stay out of the
// tests. Whatever runs here (a Thunderbird, another test's stand-in script) is
// never seen unless a test scripts its own process table. Nor is the
// machine's scheduler (systemctl, crontab): a test puts its own on the way.
#include "platform/process_table.h"
#include "platform/task_scheduler.h"

namespace {
struct TabelaVaziaNoInicio {
    TabelaVaziaNoInicio() {
        platform::set_tabela_padrao_para_testes(platform::TabelaProcessosFalsa{});
        platform::set_pastas_programas_para_testes(QStringList{});
    }
} tabela_vazia_no_inicio;
} // namespace
