#include "app/ui/tarvelin_app.h"

// Pages not built yet: empty until the backup pages land.
void TarvelinApp::setup_backup_tab(QWidget*) {}
void TarvelinApp::setup_import_tab(QWidget*) {}
void TarvelinApp::setup_abrir_backup_tab(QWidget*) {}
