#pragma once
// What the last header detection of a folder saw, for its "details" text.
#include "profiles/mapa_ordenado.h"

#include <QList>
#include <QString>
#include <QStringList>

struct AmostraNaoIdentificada {
    QString from; // raw header text, or "(no From)"
    QString to;   // or "(no To)"
    QString cc;   // or "(no Cc)"
};

struct DiagnosticoDeteccao {
    // nome_conta -> its e-mail addresses, in the order of the accounts.
    MapaOrdenado<QString, QStringList> emails_cadastrados;
    // At most 15 messages that matched no account, in file order.
    QList<AmostraNaoIdentificada> amostras_nao_identificadas;
};
