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
// ("incerta": the disk could not tell; a removal then stays offered by the restore, and
// the Recovery report says it may have happened).
enum class EstadoLiquidacao { Confirmada, Retirada, Incerta };

// Writes the settlement of line `parte` of run `execucao`, forced to disk. Empty on success.
QString registrar_liquidacao(const QString &execucao, qint64 parte, EstadoLiquidacao estado);
QString registrar_liquidacao(const QString &execucao, qint64 parte, bool confirmada);

// Settlements found in `entradas`: "execucao#parte" -> counted (confirmed, or settled as
// "incerta"); a line ever withdrawn is not counted.
using Liquidacoes = QHash<QString, bool>;
Liquidacoes liquidacoes_em(const QList<EntradaRegistroAcoes> &entradas);
// The keys among them settled as "incerta" (and never withdrawn).
QSet<QString> liquidacoes_incertas(const QList<EntradaRegistroAcoes> &entradas);
QString chave_liquidacao(const QString &execucao, qint64 parte);

// Whether an entry counts: not a settlement line, and not a pending line left
// unconfirmed (withdrawn, or not settled yet).
bool entrada_vale(const EntradaRegistroAcoes &entrada, const Liquidacoes &liquidacoes);
// The line is pending and has no settlement yet.
bool entrada_pendente(const EntradaRegistroAcoes &entrada, const Liquidacoes &liquidacoes);

// The decision for one pending line from what the disk holds now.
//
// A duplicate removal's line that lists what left its file by content ("conteudo") is
// decided by counting those messages in the file under its name (or, when that name is
// gone, in the file of the same folder that is the marked new or old one): fewer than
// before, confirmed; all still there, withdrawn; else, and when the file is gone or cannot
// be read, "incerta" (a removal that may have happened is never withdrawn while its
// copies stand only in the vault). Its safety copy is removed only when withdrawn from the
// very old file, and only when the copy is the one its own run wrote ("copia_marca":
// identity, size and SHA-256). An older line (no "conteudo") is confirmed when the file
// is the new one, else withdrawn with its copy kept; "incerta" when the file is gone.
//
// A restore's line is confirmed when a file stands under its folder's unique name,
// whatever its inode, or the marked file stands in that folder under another name
// (the user renamed it); else withdrawn.
struct DecisaoLiquidacao {
    QString execucao;
    qint64 parte = 0;
    EstadoLiquidacao estado = EstadoLiquidacao::Retirada;
    QString copia_a_remover; // the line's own safety copy, to go once the settlement is on disk
    QString linha;           // the log line
};
std::optional<DecisaoLiquidacao> decidir_linha_pendente(const EntradaRegistroAcoes &entrada);

// The profile whose lock settles `entrada` (raiz_perfil_de of its file); empty when it is
// not a pending line of a kind settled here.
QString perfil_da_linha_pendente(const EntradaRegistroAcoes &entrada);

// Decides `entrada` (decidir_linha_pendente), writes its settlement and then removes the
// copy the decision names. Returns the log line (a warning when the settlement could not
// be written: the line then stays pending); empty when `entrada` is no pending line of a
// kind settled here. `estado`, when given, receives the settlement written. The caller holds
// the lock of the line's profile, or that profile is no longer on disk.
QString liquidar_linha_pendente(const EntradaRegistroAcoes &entrada, std::optional<EstadoLiquidacao> *estado = nullptr);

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
// (raiz_perfil_de), from what is on disk (liquidar_linha_pendente). The caller holds
// that profile's lock. Returns one log line per line settled.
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
