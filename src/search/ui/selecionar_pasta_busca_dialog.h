#pragma once
// The modal picker in which the user narrows a search down to one place of one
// profile: a folder with everything below it, only its loose messages, or one
// mbox file. It shows the profile's tree as the organisation tab builds it and
// hands the last clicked item back through its members.
#include "profiles/ui/selecionar_pasta_dialog.h"

class QCheckBox;

class SelecionarPastaBuscaEmailsDialog : public SelecionarPastaDialog {
    Q_OBJECT
public:
    // Builds and fills the whole dialog for `caminho_perfil`. The organisation
    // widget's active profile (and account map) are the same afterwards,
    // whichever way the filling ends.
    SelecionarPastaBuscaEmailsDialog(QWidget *parent, PerfilEmUso *perfil_em_uso, const QString &caminho_perfil);

    QCheckBox *chk_somente_esta_pasta = nullptr;
};
