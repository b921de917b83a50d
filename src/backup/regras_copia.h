#pragma once
// Rules that keep a copy inside its destination: the name of the new folder
// and the removal of an interrupted copy.
#include "base/resultado.h"
#include "mailstore/naming.h"

#include <QString>

// validar_nome_nova_pasta, the rule for a typed folder name, is in mailstore/naming.h.

// True when `alvo` is `origem` itself or lies inside it (after resolving links of what exists), so
// that copying `origem` into `alvo` would copy the copy into itself.
bool alvo_dentro_da_origem(const QString &origem, const QString &alvo);

enum class DesfechoLimpeza {
    Removida,     // the folder and everything in it are gone
    NadaARemover, // no folder there (the copy stopped before creating it)
    Mantida,      // refused: the folder existed before this copy, or is not a plain new folder
    Erro,         // the removal stopped at an entry it couldn't delete
};

struct ResultadoLimpeza {
    DesfechoLimpeza desfecho = DesfechoLimpeza::NadaARemover;
    QString erro; // the platform's text (Erro) or why it was kept (Mantida)
};

// Removes the folder an interrupted copy left behind, but only when this copy created it
// (`criada_pela_copia`) and it is a real folder (not a link) directly inside its parent, the
// destination the user chose.
ResultadoLimpeza remover_copia_incompleta(const QString &alvo, bool criada_pela_copia);
