#include "app/ui/dialogos.h"
#include "app/ui/tarvelin_app.h"
#include "viewer/ui/email_viewer_dialog.h"
#include "viewer/ui/loading_email_dialog.h"

#include <QApplication>
#include <QCoreApplication>

void TarvelinApp::abrir_email_encontrado(int row) {
    if (row < 0 || row >= found_emails_store.size())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* aviso = new LoadingEmailDialog(this);
    aviso->show();
    QCoreApplication::processEvents();

    const FoundEmail& encontrado = found_emails_store.at(row);
    // The message is read again from its file; it may have changed since the search.
    Resultado<RawMessage> msg = encontrado.raw_msg();
    EmailViewerDialog* visor = nullptr;
    if (msg)
        visor = new EmailViewerDialog(encontrado.email_data, msg.valor, this);

    aviso->close();
    delete aviso;
    QApplication::restoreOverrideCursor();

    if (!visor) {
        dialogos::critico(this, QStringLiteral("Error"), QStringLiteral("Failed to open the email: ") + msg.erro);
        return;
    }
    dialogos::executar(*visor);
    // Closing stopped and waited for its thread, so it can go now.
    delete visor;
}
