#pragma once
// The one rule that tells from a message's From, To and Cc which of the
// profile's own accounts sent or received it, and the read-only detection pass
// over a loose folder built on it.
#include "mailstore/mbox_tipos.h"
#include "organiser/diagnostico_deteccao.h"
#include "organiser/passada_transferencia.h"
#include "profiles/accounts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

inline constexpr int LIMITE_AMOSTRAS_DIAGNOSTICO = 15;

// Lower-case address -> nome_conta; an address listed by two accounts belongs to the later one.
using MapaEmailConta = QHash<QString, QString>;
MapaEmailConta montar_mapa_email_para_conta(const QList<ContaReal> &contas_reais);

// Every address of the To and Cc headers, lower case, in text order. Only the
// address part of each mailbox counts (see mailstore::extrair_email), never a
// display name or comment.
QStringList enderecos_destinatarios(const QByteArray &cabecalho);
// The first address of the From header, lower case; none when it holds none
// (also when it holds only address-like text outside any address).
std::optional<QString> endereco_remetente(const QByteArray &cabecalho);

// The (category, account) destinations of one message by its header bytes:
// ("Sent messages", A) when its first From address is A's; otherwise
// ("Received messages", X) for each distinct account X among its To and Cc
// addresses, by name in code-point order; empty when none matched (or the map is empty).
QList<ChaveCategoriaConta> classificar_mensagem(const QByteArray &cabecalho, const MapaEmailConta &mapa);

struct LeituraDeteccao {
    ResultadoDeteccao resultado;
    DiagnosticoDeteccao diagnostico;
    std::optional<QString> erro_leitura; // why the file could not be read (then total is 0)
};

// Reads every message's header once, changing nothing. `bomba` runs while the
// file is indexed and after every message (callers rate-limit it). A file that
// cannot be read, also one that fails half-way, gives total 0 and its reason.
LeituraDeteccao detectar_categoria_e_conta(const QString &caminho_origem, const QList<ContaReal> &contas_reais,
                                           const mailstore::BombaEventos &bomba = {});
