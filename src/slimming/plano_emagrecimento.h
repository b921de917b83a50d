#pragma once
// The slimming plan: which ticked mail files are emptied whole, which organised
// month files lie wholly before the cut-off's month, and which are read message
// by message; and the dry run of one such boundary file. Reads only.
#include "base/resultado.h"
#include "mailstore/mbox_tipos.h"
#include "platform/file_ops.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace slimming {

// A folder to empty entirely: its backup copy passed the whole-file identity test.
struct ItemEsvaziar {
    QString caminho; // mail file of the active profile
    QString backup;  // the same relative path in the backup
    qint64 tamanho = 0;
    friend bool operator==(const ItemEsvaziar &, const ItemEsvaziar &) = default;
};
// An organised month file wholly before the cut-off's month.
struct ItemApagarInteiro {
    QString caminho;
    qint64 qtd = 0;     // messages at planning time
    qint64 tamanho = 0; // bytes at planning time (0 when gone)
    friend bool operator==(const ItemApagarInteiro &, const ItemApagarInteiro &) = default;
};
struct ItemFronteira {
    QString caminho;
    friend bool operator==(const ItemFronteira &, const ItemFronteira &) = default;
};

struct PlanoEmagrecimento {
    QList<ItemEsvaziar> esvaziar_inteiro;
    QList<ItemApagarInteiro> apagar_inteiro;
    QList<ItemFronteira> processar_fronteira;
};

// (year, month) of an organised month file: ".../Received messages.sbd/ACCOUNT.sbd/
// YEAR.sbd/MM - Name" (or "Sent messages.sbd", exact case), split at the host's
// separators; none for any other file.
std::optional<std::pair<int, int>> ano_mes_organizado(const QString &caminho);

struct AcompanhamentoPlano {
    // Step call (may throw LimpezaCancelada).
    std::function<void(const QString &etapa, const QString &detalhe, std::optional<double> pct,
                       std::optional<QString> aviso)>
        etapa;
    // The label of a file for the detail line.
    std::function<QString(const QString &)> nome_arquivo;
    // The readers' pump (may throw LimpezaCancelada).
    mailstore::BombaEventos bomba;
};

// Sorts the ticked files (non-mbox files skipped; the numbering counts them) into
// whole month files before the cut-off's month and boundary files; months after it
// are left out. An error names a month file that cannot be read.
Resultado<PlanoEmagrecimento> montar_plano_emagrecimento(const QStringList &arquivos_selecionados,
                                                         const QDateTime &data_corte,
                                                         const AcompanhamentoPlano &acomp = {});

struct PreviaFronteira {
    qint64 apagar = 0;
    qint64 manter = 0;
    qint64 tamanho_apagar = 0;
    friend bool operator==(const PreviaFronteira &, const PreviaFronteira &) = default;
};

// Dry run of one boundary file: messages dated strictly before `data_corte` would
// go; undated ones and the rest stay. An unreadable file is an error naming it,
// never "nothing to delete". `detalhe` receives (messages read, bytes read, size)
// after each message; `bomba` runs after each message.
Resultado<PreviaFronteira>
calcular_seria_apagado_fronteira(const QString &caminho_arquivo, const QDateTime &data_corte,
                                 const mailstore::BombaEventos &bomba = {},
                                 const std::function<void(qint64 lidas, qint64 posicao, qint64 tamanho)> &detalhe = {});

} // namespace slimming
