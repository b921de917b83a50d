#include "app/ui/tarvelin_app.h"

void TarvelinApp::setup_search_tab(QWidget*) {}
void TarvelinApp::start_global_profile_search() {}
void TarvelinApp::exibir_caminho_email_selecionado() {}
void TarvelinApp::limpar_busca_emails() {}
