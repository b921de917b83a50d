#pragma once
// The journal entry of one run of the organiser's transfers.
#include "mailstore/journal.h"
#include "mailstore/liquidacao_registro.h"

#include <QByteArray>
#include <QByteArrayView>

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

// SHA-256 of a message as filing leaves it comparable: without its envelope
// ("From ") line, without X-Mozilla-Status, -Status2 and -Keys header lines and
// without trailing line breaks. A filed copy and its source give the same value,
// and so does a message whose flags Thunderbird changed since.
QByteArray impressao_mensagem_arquivada(QByteArrayView mensagem);

// Most fingerprints a move's pending line keeps of the messages leaving its source:
// the replace is all or nothing, so a few of them tell whether it happened.
inline constexpr int MAXIMO_IMPRESSOES_MOVIMENTO = 32;

// The journal line of one move's source rewrite ("transferencia_mover", pending),
// written right before the new source replaces the old one: where this part of
// the run's messages went, and what the source is before and after.
struct MovimentoPendente {
    QString execucao;
    qint64 parte = 0;
    QString origem;
    MarcaArquivo antigo;    // the source as it was read
    MarcaArquivo novo;      // the rewritten source, not yet in place
    QList<QByteArray> saem; // fingerprints of messages leaving the source
    DetalhesTransferencia detalhes;
    QString resumo;
};
// Forced to disk before it returns; empty on success, else why not.
QString registrar_movimento_pendente(const MovimentoPendente &m);

// The source a pending move line is about; empty for any other line.
QString origem_de_movimento_pendente(const EntradaRegistroAcoes &e);

// Settles a move line a killed run left pending, from the disk: confirmed when the
// file under the source's name is the rewritten one, or (Thunderbird compacted it,
// the profile was copied) holds none of the messages that were leaving it; withdrawn
// when it is still the old one or holds them. One line for the log.
QString liquidar_movimento_pendente(const EntradaRegistroAcoes &e);
