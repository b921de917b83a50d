#include "organiser/ui/atualizar_pastas.h"

#include "organiser/ui/aba_organizacao.h"

#include <QTreeWidget>

void atualizar_telas_de_pastas(AbaOrganizacao *aba) {
    if (!aba)
        return;
    // An empty picker has never been opened: it is filled when it is.
    if (aba->tree_pastas_origem() && aba->tree_pastas_origem()->topLevelItemCount() > 0)
        aba->carregar_pastas_locais(aba->tree_pastas_origem(), aba->lbl_status_origem());
    aba->carregar_pastas_locais();
}

void AbaOrganizacao::atualizar_telas_de_pastas() {
    ::atualizar_telas_de_pastas(this);
}
