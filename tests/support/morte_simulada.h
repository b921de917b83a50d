#pragma once
// Kill tests: runs a piece of work in a forked child that dies (_exit, as
// SIGKILL would leave things: no destructors, no buffers flushed) right before
// its Nth file-changing step, as announced through the file-operations seam.
// The parent then looks at what was left and runs the operation again.
#include "platform/file_ops.h"

#include <functional>
#include <optional>

namespace testsupport {

struct ResultadoMorte {
    bool morreu = false;   // the child died at the chosen step
    bool terminou = false; // the work ran to its end before that step came
    int passos_vistos = 0; // steps announced before the child ended
    int codigo_saida = -1; // the child's own exit code when it ended by itself (the work's return)
};

// Runs `trabalho` in a child process; the child dies right before step `n`
// (1-based) when `n` > 0 and a filter, when given, counts only the steps it
// accepts. `trabalho` returns the child's exit code when it ends by itself.
ResultadoMorte
executar_e_morrer_no_passo(const std::function<int()> &trabalho, int n,
                           const std::function<bool(platform::PassoEscrita, const QString &)> &filtro = {});

// How many steps `trabalho` announces when it runs to its end (in a child, so
// the parent's files are changed exactly as a real run would change them).
int contar_passos(const std::function<int()> &trabalho,
                  const std::function<bool(platform::PassoEscrita, const QString &)> &filtro = {});

} // namespace testsupport
