#pragma once
// The main window. One class, as the program's design wants, but its members are
// declared and defined by the subsystem they serve: each subsystem has a
// `ui/tarvelin_app_<name>.inc` that is read twice here, once for forward
// declarations (TIVORE_APP_DECLARATIONS) and once inside the class
// (TIVORE_APP_MEMBERS). The .inc files hold no Q_SIGNALS/Q_SLOTS sections:
// connect with pointers to members or lambdas.
#include <QMainWindow>
#include <QPointer>
#include <QString>

class QTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;
class AbaOrganizacao;

#define TIVORE_APP_DECLARATIONS
#include "app/ui/tarvelin_app_app.inc"
#include "backup/ui/tarvelin_app_backup.inc"
#include "export/ui/tarvelin_app_export.inc"
#include "profiles/ui/tarvelin_app_profiles.inc"
#include "schedule/ui/tarvelin_app_schedule.inc"
#include "search/ui/tarvelin_app_search.inc"
#include "viewer/ui/tarvelin_app_viewer.inc"
#include "recovery/ui/tarvelin_app_recovery.inc"
#include "analysis/ui/tarvelin_app_analysis.inc"
#include "vanished/ui/tarvelin_app_vanished.inc"
#include "cleanup/ui/tarvelin_app_cleanup.inc"
#include "slimming/ui/tarvelin_app_slimming.inc"
#undef TIVORE_APP_DECLARATIONS

class TarvelinApp : public QMainWindow {
    Q_OBJECT
public:
#define TIVORE_APP_MEMBERS
#include "app/ui/tarvelin_app_app.inc"
#include "backup/ui/tarvelin_app_backup.inc"
#include "export/ui/tarvelin_app_export.inc"
#include "profiles/ui/tarvelin_app_profiles.inc"
#include "schedule/ui/tarvelin_app_schedule.inc"
#include "search/ui/tarvelin_app_search.inc"
#include "viewer/ui/tarvelin_app_viewer.inc"
#include "recovery/ui/tarvelin_app_recovery.inc"
#include "analysis/ui/tarvelin_app_analysis.inc"
#include "vanished/ui/tarvelin_app_vanished.inc"
#include "cleanup/ui/tarvelin_app_cleanup.inc"
#include "slimming/ui/tarvelin_app_slimming.inc"
#undef TIVORE_APP_MEMBERS
};
