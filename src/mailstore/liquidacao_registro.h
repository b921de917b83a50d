#pragma once
// Journal lines written before a step that cannot be undone (a file replaced, a
// new folder renamed into place) carry "pendente": true and what the step will
// make ("novo": the new file's device, inode and size). Once the step is done a
// settlement line ("liquidacao") confirms them; when it did not happen, one
// withdraws them; when the disk cannot tell, one says it may have happened
// ("incerta"). A line a killed run left unsettled is settled from the disk at
// the next lock of its profile. Readers count a pending line only once confirmed
// or "incerta"; lines without "pendente" (older journals) count as confirmed.
#include "mailstore/diario_emagrecimento.h"
#include "mailstore/journal.h"
#include "platform/file_identity.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

inline constexpr const char *TIPO_LIQUIDACAO = "liquidacao";

// A file as a pending line records it.
struct MarcaArquivo {
    platform::IdentidadeArquivo identidade;
    qint64 tamanho = 0;
};
JsonOrdenado marca_json(const MarcaArquivo &m);
std::optional<MarcaArquivo> ler_marca(const JsonOrdenado &j);
// The file at `caminho` now (links followed); none when it cannot be read.
std::optional<MarcaArquivo> marca_de(const QString &caminho);
// The file at `caminho` is the one marked: same device and inode, and not shorter
// (Thunderbird may have added mail to it since).
bool eh_o_arquivo_marcado(const QString &caminho, const MarcaArquivo &m);

// How a pending line is settled: its step happened, did not, or may have happened
// ("incerta": the disk could not tell; a removal then stays offered by the restore).
enum class EstadoLiquidacao { Confirmada, Retirada, Incerta };

// Writes the settlement of line `parte` of run `execucao`, forced to disk. Empty on success.
QString registrar_liquidacao(const QString &execucao, qint64 parte, EstadoLiquidacao estado);
QString registrar_liquidacao(const QString &execucao, qint64 parte, bool confirmada);

// Settlements found in `entradas`: "execucao#parte" -> counted (confirmed, or settled as
// "incerta"); a line ever withdrawn is not counted.
using Liquidacoes = QHash<QString, bool>;
Liquidacoes liquidacoes_em(const QList<EntradaRegistroAcoes> &entradas);
QString chave_liquidacao(const QString &execucao, qint64 parte);

// Whether an entry counts: not a settlement line, and not a pending line left
// unconfirmed (withdrawn, or not settled yet).
bool entrada_vale(const EntradaRegistroAcoes &entrada, const Liquidacoes &liquidacoes);
// The line is pending and has no settlement yet.
bool entrada_pendente(const EntradaRegistroAcoes &entrada, const Liquidacoes &liquidacoes);

// The settlement lines of a journal as a walk meets them, read from their bytes (a settlement line
// as written costs no parse): per line key, the states it was given. Small beside the journal.
class IndiceLiquidacoes {
public:
    // Takes `linha` when it is a settlement line (that `campos` describes, when already read); true then.
    bool acrescentar(const LinhaRegistro &linha, const std::optional<CamposLinhaRegistro> &campos = std::nullopt);
    bool contem(const QByteArray &chave) const { return _estados.contains(chave); }
    // Settlement entries standing for those of `chaves`, one per state each was given, as
    // liquidacoes_em and the readers built on it read them.
    QList<EntradaRegistroAcoes> entradas(const QSet<QString> &chaves) const;

private:
    QHash<QByteArray, quint8> _estados; // UTF-8 "execucao#parte" -> bits of the states given
};
// The key of a line as its fields give it ("execucao#parte", UTF-8).
QByteArray chave_liquidacao_de(const CamposLinhaRegistro &campos);

// What settlement needs of the journal, gathered in one streaming pass: the pending lines no
// settlement names (removals, restores; newest first, as carregar_registro_acoes orders them) and
// the slimming's lines not settled yet. A line that is neither pending, nor a settlement, nor the
// slimming's is told apart by its bytes and never parsed; the memory holds the unsettled lines and
// one key per settlement, never the journal.
struct PendentesDoDiario {
    QList<EntradaRegistroAcoes> linhas;
    mailstore::EmagrecimentosPendentes emagrecimento;
};
PendentesDoDiario ler_pendentes_do_diario();

// Settles every unsettled pending line whose file lies in the profile `perfil`
// (raiz_perfil_de), from what is on disk: a duplicate removal's line is confirmed
// when the mail file is the new one, withdrawn (its safety copy removed) when it
// is still the old one, and withdrawn with its copy kept when it is neither; a
// restore's line is confirmed when its folder stands under its name, else
// withdrawn. The caller holds that profile's lock. Returns one log line per line settled.
QStringList liquidar_registros_pendentes(const QString &perfil);
// The same over `pendentes` (ler_pendentes_do_diario), read already.
QStringList liquidar_registros_pendentes(const QString &perfil, const QList<EntradaRegistroAcoes> &pendentes);

// What taking a profile's lock settles, from one reading of the journal: the pending lines of
// liquidar_registros_pendentes and the slimming's (assentar_emagrecimentos_pendentes).
QStringList liquidar_diario_do_perfil(const QString &perfil);

// The profiles that hold files of unsettled pending lines.
QStringList perfis_com_registros_pendentes();

// At the program's start, from one reading of the journal: each profile with unsettled
// lines is locked in turn (which settles them) and let go; a profile another run holds
// waits for its next lock. The lines of a profile no longer on disk are settled once as
// "incerta", without a lock (nothing of it can be read or written), with one log line for
// the profile. Returns the lines of what was settled.
QStringList liquidar_registros_no_inicio();
