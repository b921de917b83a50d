#pragma once
// Journal lines written before a step that cannot be undone (a file replaced, a
// new folder renamed into place) carry "pendente": true and what the step will
// make ("novo": the new file's device, inode and size). Once the step is done a
// settlement line ("liquidacao") confirms them; when it did not happen, one
// withdraws them. A line a killed run left unsettled is settled from the disk at
// the next lock of its profile. Readers count a pending line only once confirmed;
// lines without "pendente" (older journals) count as confirmed.
#include "mailstore/journal.h"
#include "platform/file_identity.h"

#include <QHash>
#include <QList>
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

// Writes the settlement of line `parte` of run `execucao`, forced to disk. Empty on success.
QString registrar_liquidacao(const QString &execucao, qint64 parte, bool confirmada);

// Settlements found in `entradas`: "execucao#parte" -> confirmed.
using Liquidacoes = QHash<QString, bool>;
Liquidacoes liquidacoes_em(const QList<EntradaRegistroAcoes> &entradas);
QString chave_liquidacao(const QString &execucao, qint64 parte);

// Whether an entry counts: not a settlement line, and not a pending line left
// unconfirmed (withdrawn, or not settled yet).
bool entrada_vale(const EntradaRegistroAcoes &entrada, const Liquidacoes &liquidacoes);
// The line is pending and has no settlement yet.
bool entrada_pendente(const EntradaRegistroAcoes &entrada, const Liquidacoes &liquidacoes);

// Settles every unsettled pending line whose file lies in the profile `perfil`
// (raiz_perfil_de), from what is on disk: a duplicate removal's line is confirmed
// when the mail file is the new one, withdrawn (its safety copy removed) when it
// is still the old one, and withdrawn with its copy kept when it is neither; a
// restore's line is confirmed when its folder stands under its name, else
// withdrawn. The caller holds that profile's lock. Returns one log line per line settled.
QStringList liquidar_registros_pendentes(const QString &perfil);

// The profiles that hold files of unsettled pending lines.
QStringList perfis_com_registros_pendentes();

// At the program's start: each profile with unsettled lines is locked in turn
// (which settles them) and let go; a profile another run holds waits for its
// next lock. Returns the lines of what was settled.
QStringList liquidar_registros_no_inicio();
