#pragma once
// The window test programs refuse every dialog no script answers: the test fails at
// once, naming the dialog, instead of waiting for a click until CTest gives up.
// A test that drives a real dialog itself (a timer that finds and closes it) holds a
// DialogosReais for that while.
#include "base/ui/dialogos.h"

#include <utility>

namespace testsupport {

// The answer of the window test programs to a request no script is alive for.
bool recusar_dialogo_sem_roteiro(const dialogos::Pedido &p);

class DialogosReais {
public:
    DialogosReais() : _antes(dialogos::set_gancho_sem_roteiro_para_testes({})) {}
    ~DialogosReais() { dialogos::set_gancho_sem_roteiro_para_testes(std::move(_antes)); }
    DialogosReais(const DialogosReais &) = delete;
    DialogosReais &operator=(const DialogosReais &) = delete;

private:
    dialogos::GanchoSemRoteiro _antes;
};

} // namespace testsupport
