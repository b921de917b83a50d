#pragma once
// The main window's tests, in two programs (its build, log, tabs and banner; the stop button, the
// update check, the support page and closing) so each stays short: their stand-ins and resources.
#include "app/ui/tarvelin_app.h"

#include "app/atualizacao.h"
#include "app/ui/inicio.h"
#include "base/ui/dialogos.h"
#include "base/ui/geometria_janela.h"
#include "base/ui/transferindo_dialog.h"
#include "base/worker_thread.h"
#include "organiser/ui/aba_organizacao.h"
#if __has_include("backup/ui/cleaning_dialog.h")
#include "backup/ui/cleaning_dialog.h"
#endif
#include "platform/desktop.h"
#include "support/janela_teste.h"
#include "support/local_http_server.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <memory>

// A worker that runs until its cancel flag is raised.
class TrabalhoFalso : public WorkerThread {
public:
    void run() override {
        while (!is_cancelled())
            msleep(2);
    }
};

// Slots of the shared stop, named as the test table names them.
inline WorkerThread **slot_por_nome(TarvelinApp &w, const QString &nome) {
    if (nome == "sumiu")
        return &w.sumiu_worker;
    if (nome == "sumiu_export")
        return &w.sumiu_export_worker;
    if (nome == "email")
        return &w.pagina_busca()->email_worker;
    if (nome == "attachment")
        return &w.attachment_worker;
    if (nome == "duplicate")
        return &w.duplicate_worker;
    if (nome == "dashboard")
        return &w.dashboard_worker;
    if (nome == "copy")
        return &w.worker;
    return nullptr;
}

template <typename App> QDialog *dialogo_de_limpeza(App &a) {
    if constexpr (requires { a.cleaning_dialog; })
        return a.cleaning_dialog;
    else
        return nullptr;
}

class FixtureJanelaPrincipal : public QObject {
protected:
    QTemporaryDir _recursos; // empty unless a test puts pictures in it

    void preparar_recursos() {
        QVERIFY(_recursos.isValid());
        qputenv("TIVORE_RESOURCE_DIR", _recursos.path().toUtf8());
    }
};
