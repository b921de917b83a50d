#pragma once
// The main window's tests, in two programs (its build, log, tabs and banner; the stop button, the
// update check, the support page and closing) so each stays short: their stand-ins and resources.
#include "app/ui/tarvelin_app.h"
#include "backup/ui/copia_na_janela.h"

#include "analysis/ui/pagina_dashboard.h"
#include "analysis/ui/pagina_duplicatas.h"

#include "app/atualizacao.h"
#include "app/ui/inicio.h"
#include "base/ui/dialogos.h"
#include "base/ui/geometria_janela.h"
#include "base/ui/transferindo_dialog.h"
#include "base/worker_thread.h"
#include "export/ui/pagina_exportar.h"
#include "organiser/ui/aba_organizacao.h"
#if __has_include("backup/ui/cleaning_dialog.h")
#include "backup/ui/cleaning_dialog.h"
#endif
#include "platform/desktop.h"
#include "search/ui/pagina_busca.h"
#include "support/janela_teste.h"
#include "support/local_http_server.h"
#include "vanished/ui/pagina_sumiu.h"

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
        return &w.pagina_sumiu()->sumiu_worker();
    if (nome == "sumiu_export")
        return &w.pagina_sumiu()->sumiu_export_worker();
    if (nome == "email")
        return &w.pagina_busca()->email_worker();
    if (nome == "attachment")
        return &w.pagina_exportar()->attachment_worker();
    if (nome == "duplicate")
        return &w.pagina_duplicatas()->duplicate_worker();
    if (nome == "dashboard")
        return &w.pagina_dashboard()->dashboard_worker();
    return nullptr;
}

// Puts `t` in the slot named `nome`; the copy's slot is its owner's.
inline void por_no_slot(TarvelinApp &w, const QString &nome, WorkerThread *t) {
    if (nome == "copy")
        w.copia_na_janela()->set_worker(t);
    else
        *slot_por_nome(w, nome) = t;
}

template <typename App> QDialog *dialogo_de_limpeza(App &a) {
    if constexpr (requires { a.copia_na_janela()->cleaning_dialog(); })
        return a.copia_na_janela()->cleaning_dialog();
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
