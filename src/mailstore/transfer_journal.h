#pragma once
// The journal entry of one run of the organiser's transfers.
#include "mailstore/journal.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// One destination of the organiser: category, account, year and month folder
// ("Received messages", "Work", 2024, "03 - March"); the key of unrecognised
// mail has no year and an empty month ("Local Folders", "Unidentified").
struct ChaveDestino {
    QString categoria;
    QString conta;
    std::optional<int> ano;
    QString mes;

    // Category, then account, then year, then month; texts by character codes.
    friend bool operator<(const ChaveDestino &a, const ChaveDestino &b);
    friend bool operator==(const ChaveDestino &a, const ChaveDestino &b) = default;
};

// Messages written per destination during one run (verified appends only).
using ContagemDestino = std::map<ChaveDestino, qint64>;

// The details record of a transfer entry.
struct DestinoTransferencia {
    QString destino; // the non-empty parts of the key joined by " / "
    qint64 qtd = 0;
};
struct DetalhesTransferencia {
    QString modo;
    qint64 total = 0;
    QStringList origens;
    QList<DestinoTransferencia> destinos;

    JsonOrdenado para_json() const;
};

// The details a run gives (destinations in key order); none when it cannot be
// built (a year on one key and none on another of the same account).
std::optional<DetalhesTransferencia>
montar_detalhes_transferencia(const QString &modo, const ContagemDestino &contagem_destino, const QStringList &origens);

// Writes one "transferencia_mover" entry (`modo` "mover") or
// "transferencia_copiar" entry (any other `modo`); nothing for an empty count.
// Never fails.
void registrar_transferencia_recuperacao(const QString &modo, const ContagemDestino &contagem_destino,
                                         const QStringList &origens);
