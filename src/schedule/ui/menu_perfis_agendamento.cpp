/*
 * Sends each menu request through one replaceable function held in a function-local static,
 * falling back to QMenu::exec, which blocks until the menu closes.
 */
#include "schedule/ui/menu_perfis_agendamento.h"

#include <QMenu>

namespace agendamento_ui {

namespace {
ExecutorMenu &executor_teste() {
    static ExecutorMenu e;
    return e;
}
} // namespace

QAction *executar_menu(QMenu &menu, const QPoint &posicao_global) {
    if (executor_teste())
        return executor_teste()(menu, posicao_global);
    return menu.exec(posicao_global);
}

void set_executor_menu_para_testes(ExecutorMenu executor) {
    executor_teste() = std::move(executor);
}

} // namespace agendamento_ui
