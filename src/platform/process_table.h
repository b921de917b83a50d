#pragma once
// The table of running processes: Toolhelp on Windows, /proc on Linux. A test
// can replace it with a scripted table (set_process_table_para_testes).
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

namespace platform {

struct ProcessoListado {
    // No value: the process ended while listed, refused access or is a zombie.
    std::optional<QString> nome;
    // The command line as arguments (argv[0] first); only read when asked for,
    // no value when it could not be read.
    std::optional<QStringList> argumentos;
    // Run by another user (Linux: the owner of /proc/<pid> is not getuid()). Such a
    // process cannot hold this user's profile; Windows lists every process as ours.
    bool de_outro_usuario = false;
};

// The table as a whole could not be read.
class ErroTabelaProcessos : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class CamposProcesso { SoNome, NomeEArgumentos };

// Calls `visitar` for each running process in table order until it returns
// false. Throws ErroTabelaProcessos when the table cannot be enumerated.
void percorrer_processos(CamposProcesso campos, const std::function<bool(const ProcessoListado &)> &visitar);

// The whole table (same rules as percorrer_processos).
QList<ProcessoListado> listar_processos(CamposProcesso campos);

// Test seam: a scripted table. `falhar` makes the enumeration throw.
struct TabelaProcessosFalsa {
    QList<ProcessoListado> processos;
    bool falhar = false;
};
// std::nullopt restores the default table (the real one unless
// set_tabela_padrao_para_testes named another). Safe to call while other threads read it.
void set_process_table_para_testes(std::optional<TabelaProcessosFalsa> tabela);
// Test seam: the table in force from now on and whenever a test restores the
// default. The test programs start with an empty one, so that no test sees the
// machine's own processes (a Thunderbird the user runs, another test's stand-in).
// std::nullopt makes the real table the default again.
void set_tabela_padrao_para_testes(std::optional<TabelaProcessosFalsa> tabela);

} // namespace platform
