#include "app/ui/tarvelin_app.h"

void TarvelinApp::setup_scheduled_backup_tab(QWidget*) {}
void TarvelinApp::_iniciar_servidor_ipc_agendamento() {}
