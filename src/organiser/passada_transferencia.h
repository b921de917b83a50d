#pragma once
// What the source pick hands to the manual transfer: one pass over a file,
// either of a known account and category ("simples") or classified message by
// message against the profile's accounts ("auto"); and the header detection
// result the "auto" pass carries.
#include "profiles/accounts.h"
#include "profiles/mapa_ordenado.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

// (category, account name): "Received messages" or "Sent messages", and the
// account's folder name.
using ChaveCategoriaConta = std::pair<QString, QString>;

// Messages per (category, account), in the order each pair was first met.
using ContagensDeteccao = MapaOrdenado<ChaveCategoriaConta, qint64>;

// The header classification of a loose folder.
struct ResultadoDeteccao {
    ContagensDeteccao contagens;
    qint64 total = 0;             // messages read (blank ranges not counted)
    qint64 nao_identificadas = 0; // messages that matched no account
};

// The folder's account and category are known: every message goes to that
// account's month files of that category.
struct PassadaSimples {
    QString nome_conta;
    QString categoria;
    // Only messages whose `campo_filtro` header holds one of these addresses
    // (compared without letter case) belong to the pass; none: every message.
    std::optional<QStringList> filtro_emails;
    std::optional<QString> campo_filtro; // none reads as "from"
    std::optional<qint64> quantidade;    // shown in the confirmation only; none shows "?"
};

// A loose folder: each message is classified by its From, To and Cc.
struct PassadaAuto {
    QList<ContaReal> contas_reais;
    ContagensDeteccao contagens;             // from the detection; only its keys are read by the transfer
    std::optional<qint64> nao_identificadas; // none counts as 0
};

using PassadaTransferencia = std::variant<PassadaSimples, PassadaAuto>;

inline const QString TIPO_PASSADA_SIMPLES = QStringLiteral("simples");
inline const QString TIPO_PASSADA_AUTO = QStringLiteral("auto");
inline const QString CAMPO_FILTRO_PADRAO = QStringLiteral("from");

// "simples" or "auto".
inline QString tipo_passada(const PassadaTransferencia &p) {
    return std::holds_alternative<PassadaSimples>(p) ? TIPO_PASSADA_SIMPLES : TIPO_PASSADA_AUTO;
}
