#pragma once
// Proof that the backup holds a message before it leaves the active profile: the
// backup's file at the same relative path is indexed by message length and
// SHA-256 (each hit confirmed by comparing every byte; the message expected next
// in a copy, or one of few of its length, is compared at once). One backup message
// vouches for one removed message. Reads only.
#include "base/resultado.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/mbox_tipos.h"
#include "platform/file_ops.h"

#include <QString>

#include <functional>
#include <vector>

namespace slimming {

struct VerificacaoBackup {
    std::vector<bool> verificada; // one per candidate, in the order given
    qint64 verificadas = 0;
    qint64 bytes_lidos = 0; // of the active file's candidates
};

// Which `candidatas` (ranges of `caminho`) the file `caminho_backup` holds byte
// for byte. An error (naming the file and the reason) when either file cannot be
// read or the backup file does not exist; `bomba` runs after each message (it may
// throw LimpezaCancelada); `progresso` gets (candidates done, candidates).
Resultado<VerificacaoBackup> verificar_no_backup(const QString &caminho,
                                                 const std::vector<mailstore::FaixaMensagem> &candidatas,
                                                 const QString &caminho_backup,
                                                 const mailstore::BombaEventos &bomba = {},
                                                 const std::function<void(qint64, qint64)> &progresso = {});

} // namespace slimming
