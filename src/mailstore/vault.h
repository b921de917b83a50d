#pragma once
// The deleted-items vault: one folder that keeps the safety copies of removed
// messages (in one folder per day) and the action journal (folder "_registro":
// the start marker "inicio.txt" and one ".jsonl" file per day).
//
// Where it lies: the first existing folder of two candidates, else the first
// one that can be created (user-only permissions):
//   1. Windows: "C:\Thunderbird_excluidos"; elsewhere a folder of the user's
//      own: TIVORE_VAULT_DIR when set (tests), else ~/Thunderbird_excluidos.
//   2. "Documents/Thunderbird_excluidos" under the user's home folder.
// These functions show and log nothing, and keep no state.
#include "base/resultado.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

inline constexpr const char *SUBPASTA_REGISTRO_EXCLUIDOS = "_registro";
inline constexpr const char *NOME_MARCADOR_INICIO = "inicio.txt";

// The first candidate ("C:\Thunderbird_excluidos" on Windows).
QString pasta_excluidos_padrao();

// The vault folder. With `criar` false nothing is created and the first
// candidate is answered when neither exists. With `criar` true a missing vault
// is created; the error names the failure on the second candidate when
// neither place can be created.
Resultado<QString> obter_pasta_excluidos(bool criar = true);

// The vault and the start date-time read from its marker (written when
// missing, never overwritten). None when the vault, its journal folder or the
// marker cannot be made, or the marker does not hold "%Y-%m-%d %H:%M:%S".
struct CofreExcluidos {
    QString pasta;
    QDateTime inicio; // local wall clock
};
std::optional<CofreExcluidos> garantir_cofre_excluidos();

// A safety copy named by a journal line, checked before anything reads it: a
// regular file (not a link) whose canonical path lies inside one of the two
// vault candidates, outside "_registro", named "*.mbox" or "*.mbox.tmp" (a copy
// whose last rename failed). The canonical path, or why it is refused.
Resultado<QString> copia_do_cofre_utilizavel(const QString &copia);

// The number of ".mbox" files stored in the vault (outside every "_registro"
// folder) and their total size in bytes; (0, 0) without a vault.
std::pair<qint64, qint64> resumo_cofre_excluidos();
