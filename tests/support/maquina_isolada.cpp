// Linked into every test program: the processes of the machine stay out of the
// tests. Whatever runs here (a Thunderbird, another test's stand-in script) is
// never seen unless a test scripts its own process table.
#include "platform/process_table.h"

namespace {
struct TabelaVaziaNoInicio {
    TabelaVaziaNoInicio() { platform::set_tabela_padrao_para_testes(platform::TabelaProcessosFalsa{}); }
} tabela_vazia_no_inicio;
} // namespace
