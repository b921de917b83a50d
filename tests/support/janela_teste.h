#pragma once
// The main window as the window tests build it: nothing modal, no network, no disk scan.
#include "app/ui/tarvelin_app.h"

#include <QByteArray>
#include <QDir>
#include <QString>

namespace testsupport {

// No welcome dialog, update check, profile search or IPC server: the test drives the window itself.
inline OpcoesTarvelinApp opcoes_janela_teste() {
    OpcoesTarvelinApp o;
    o.mostrar_boas_vindas = false;
    o.verificar_atualizacao = false;
    o.buscar_perfis = false;
    o.iniciar_servidor_ipc = false;
    return o;
}

// The vault and APPDATA below `raiz` ("vault", "appdata"), so the window reads and writes neither of the real ones.
inline void isolar_cofre_e_appdata(const QString &raiz) {
    qputenv("TIVORE_VAULT_DIR", QDir(raiz).filePath(QStringLiteral("vault")).toUtf8());
    qputenv("APPDATA", QDir(raiz).filePath(QStringLiteral("appdata")).toUtf8());
}

} // namespace testsupport
