/*
 * Supplies the fixed look of the busy notice, its title, size, text and style, and passes it to
 * the shared busy dialog, which does the rest.
 */
#include "viewer/ui/loading_email_dialog.h"

namespace {

AparenciaOcupado aparencia_carregando() {
    AparenciaOcupado a;
    a.titulo = QStringLiteral("Loading Email");
    a.tamanho = QSize(450, 140);
    a.modal = true;
    a.margem = 20;
    a.espacamento = 5;
    a.centralizar = false;
    a.mensagem = QStringLiteral("Please wait while the file is generated. It may take a while to show up, "
                                "even after this window closes. Emails with embedded images take much "
                                "longer to open.");
    a.estilo_mensagem = QStringLiteral("font-size: 13px; font-weight: bold; color: #2c3e50;");
    a.quebrar_linhas = true;
    return a;
}

} // namespace

// The base is constructed first, so its label and bar pointers can be copied here under the second
// names.
LoadingEmailDialog::LoadingEmailDialog(QWidget *parent)
    : DialogoOcupado(aparencia_carregando(), parent), lbl_msg(lbl_message), progress(progress_bar) {}
