#include "app/ui/tarvelin_app.h"

#include <QTabWidget>
#include <QtTest>

class TstMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void title_and_tabs() {
        OpcoesTarvelinApp o;
        o.mostrar_boas_vindas = false;
        o.verificar_atualizacao = false;
        o.buscar_perfis = false;
        o.iniciar_servidor_ipc = false;
        TarvelinApp w(o);
        QCOMPARE(w.windowTitle(), QStringLiteral("Tivoré Tool"));
        QVERIFY(w.tabs != nullptr);
        QVERIFY(w.tabs->count() > 0);
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
