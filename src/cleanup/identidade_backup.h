#pragma once
// The two read-only checks made before a mail file of the active profile is
// emptied or rewritten: whether the backup holds an identical copy of it, and
// whether its disk has room for the rewrite. Nothing here writes; refusing while
// Thunderbird runs belongs to whoever acts on the answer.
#include "mailstore/mbox_tipos.h"
#include "platform/file_ops.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace cleanup {

// Bytes read from each file per step of the identity test.
inline constexpr qint64 TAMANHO_BLOCO_IDENTIDADE = 8388608;

// Answer of the identity test.
struct CopiaIdentica {
    bool identica = false;
    // When identical: the size and modification time of the active file that every
    // byte was compared under. Whoever empties the file afterwards must refuse when
    // the file no longer has them (platform::estado_arquivo), since the backup then
    // no longer holds what the file holds.
    platform::EstadoArquivo estado;
    // Why the copy is not taken as identical (for the log); empty when identical.
    QString motivo;
};

// Whether `caminho_backup` is an identical copy of `caminho_ativo`, decided on every
// byte. True only when both are existing regular files, are not one file under two
// paths (same device and inode, or file ID), have the same size, every byte of both
// was read and found equal (in blocks of `tamanho_bloco`), and neither file's size
// or modification time changed while they were read. Two empty files are identical
// (both are opened and found empty). A size difference answers at once, nothing read.
// Any file-system or read error answers false, never identical.
// `progresso` gets "Comparing with the Backup: "NAME"... N%" after each block; `bomba`
// (the window's event pump) runs after each block and may throw
// mailstore::LimpezaCancelada, which passes through with both files closed.
CopiaIdentica copia_identica_no_backup(const QString &caminho_ativo, const QString &caminho_backup,
                                       const mailstore::callback_progresso &progresso = {},
                                       const mailstore::BombaEventos &bomba = {},
                                       qint64 tamanho_bloco = TAMANHO_BLOCO_IDENTIDADE);

// "Comparing with the Backup: "NAME"... N%"
QString texto_progresso_identidade(const QString &caminho, qint64 lidos, qint64 total);

// Spare free space required on top of the bytes a rewrite keeps (256 MiB).
inline constexpr qint64 MARGEM_ESPACO_LIVRE = 268435456;

struct EspacoRegravacao {
    bool tem_espaco = true;
    std::optional<qint64> livre; // free bytes of the disk; none when they cannot be read
    qint64 necessario = 0;       // bytes_que_ficam + MARGEM_ESPACO_LIVRE
};

// Whether the disk a rewrite of `caminho` writes on has room for `bytes_que_ficam`
// plus the margin. That disk is the one of the file's folder, and for a mail file
// that is a symbolic link, the one of the folder of the file it points to (the
// rewrite's temporary file goes there). Free space that cannot be read (folder
// missing, probe failing) never blocks: (true, none, necessario); the rewrite itself
// detects a full disk and keeps its source.
EspacoRegravacao verificar_espaco_para_regravar(const QString &caminho, qint64 bytes_que_ficam);

} // namespace cleanup
