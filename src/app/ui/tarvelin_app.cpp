#include "app/ui/tarvelin_app.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

TarvelinApp::TarvelinApp(const OpcoesTarvelinApp& opcoes, QWidget* parent) : QMainWindow(parent), _opcoes(opcoes) {
    setWindowTitle(QStringLiteral("Tivoré Tool"));
    resize(1320, 950);
    move(500, 0);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    tabs = new QTabWidget(central);
    layout->addWidget(tabs);

    auto* backup_page = new QWidget;
    setup_backup_tab(backup_page);
    tabs->addTab(backup_page, QStringLiteral("📁 Make Backup"));
    auto* import_page = new QWidget;
    setup_import_tab(import_page);
    tabs->addTab(import_page, QStringLiteral("📥 Import Backup"));
    auto* search_page = new QWidget;
    setup_search_tab(search_page);
    tabs->addTab(search_page, QStringLiteral("🔍 Find Emails"));

    subtabs_extras = new QTabWidget;
    tabs->addTab(subtabs_extras, QStringLiteral("🧩 Extra Features"));
    auto* sched_page = new QWidget;
    setup_scheduled_backup_tab(sched_page);
    subtabs_extras->addTab(sched_page, QStringLiteral("📅 Automatic Backup"));
    auto* export_page = new QWidget;
    setup_export_tab(export_page);
    subtabs_extras->addTab(export_page, QStringLiteral("📄 Export Results"));

    auto* open_page = new QWidget;
    setup_abrir_backup_tab(open_page);
    tabs->addTab(open_page, QStringLiteral("📂 Open Backup"));

    btn_stop = new QPushButton(QStringLiteral("STOP OPERATION"), central);
    btn_stop->setEnabled(false);
    layout->addWidget(btn_stop);
    progress_bar = new QProgressBar(central);
    progress_bar->setRange(0, 0);
    progress_bar->hide();
    layout->addWidget(progress_bar);
    log_area = new QTextEdit(central);
    log_area->setReadOnly(true);
    layout->addWidget(log_area);
    setCentralWidget(central);
}

TarvelinApp::~TarvelinApp() = default;
