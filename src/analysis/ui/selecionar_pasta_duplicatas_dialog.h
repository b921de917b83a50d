#pragma once
// The modal picker that narrows the next duplicate search to one folder of the
// active profile (with everything inside it) or to one mail file.
#include "profiles/ui/selecionar_pasta_dialog.h"

class SelecionarPastaDuplicatasDialog : public SelecionarPastaDialog {
    Q_OBJECT
public:
    SelecionarPastaDuplicatasDialog(QWidget *parent, PerfilEmUso *perfil_em_uso);
};
