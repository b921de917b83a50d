#include "app/ui/tarvelin_app.h"

void TarvelinApp::setup_export_tab(QWidget*) {}
void TarvelinApp::extract_attachments_from_results(bool) {}
void TarvelinApp::_abrir_aba_exportar_resultados() {}
