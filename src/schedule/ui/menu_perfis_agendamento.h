#pragma once
// Runs the schedule's profile menu; tests replace the pop-up with a choice of their own.
#include <QPoint>
#include <functional>

class QAction;
class QMenu;

namespace agendamento_ui {

using ExecutorMenu = std::function<QAction *(QMenu &menu, const QPoint &posicao_global)>;

// Runs `menu` modally at the point; the action chosen, or nullptr.
QAction *executar_menu(QMenu &menu, const QPoint &posicao_global);
// Installs a stand-in for tests; an empty function restores the real pop-up.
void set_executor_menu_para_testes(ExecutorMenu executor);

} // namespace agendamento_ui
