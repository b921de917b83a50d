#include "viewer/ui/abrir_email_encontrado.h"

#include "base/ui/dialogos.h"
#include "mailstore/mboxrd.h"
#include "viewer/ui/email_viewer_dialog.h"
#include "viewer/ui/loading_email_dialog.h"

#include <QApplication>
#include <QCoreApplication>

#include <memory>

void abrir_email_encontrado(QWidget *pai, const FoundEmail &encontrado) {
    // Copied: the list the row came from may change while events are pumped.
    const FoundEmail item = encontrado;
    Resultado<RawMessage> msg = Resultado<RawMessage>::falha(QString());
    std::unique_ptr<EmailViewerDialog> visor;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Desfazer {
            std::unique_ptr<LoadingEmailDialog> aviso;
            ~Desfazer() {
                if (aviso)
                    aviso->close();
                QApplication::restoreOverrideCursor();
            }
        } desfazer;
        desfazer.aviso = std::make_unique<LoadingEmailDialog>(pai);
        desfazer.aviso->show();
        QCoreApplication::processEvents();
        msg = item.raw_msg();
        if (msg) {
            // Shown and saved as Thunderbird reads it, not in its stored form.
            msg.valor = mailstore::mensagem_sem_citacao_mboxrd(msg.valor);
            visor = std::make_unique<EmailViewerDialog>(item.email_data, msg.valor, pai);
        }
    }
    if (!visor) {
        dialogos::critico(pai, QStringLiteral("Error"), QStringLiteral("Failed to open the email: ") + msg.erro);
        return;
    }
    dialogos::executar(*visor);
    // Closing stopped and waited for its thread, so it can go now.
}
