#pragma once
// Intent records of appends to mail files. Before an append, the destination's
// path, identity and size are written to a record in the data folder and forced
// to disk; the record goes once the append is proven. A record whose writer died
// (the process was killed or the machine stopped) names a file that may end in
// bytes nobody proved: the next start, and the next append to that file, cut it
// back to the recorded size.
//
// A live record is held by a file lock, so a second process never mistakes the
// append of a live run for an interrupted one.
#include "base/resultado.h"
#include "platform/file_identity.h"
#include "platform/file_lock.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace mailstore {

// The folder of the records (platform::pasta_intencoes), created owner-only.
QString pasta_intencoes_anexo();

// Why a record naming `caminho` must not be acted on, or none: the path must be
// a full path to a mail file (not an index, a settings file or the program's
// own temporary file) below the "Mail" or "ImapMail" folder of a Thunderbird
// profile (the nearest folder holding prefs.js), as written or links resolved.
std::optional<QString> motivo_para_nao_agir(const QString &caminho);

class IntencaoAnexo {
public:
    IntencaoAnexo() = default;
    ~IntencaoAnexo(); // a record not yet removed stays (the next run acts on it)
    IntencaoAnexo(const IntencaoAnexo &) = delete;
    IntencaoAnexo &operator=(const IntencaoAnexo &) = delete;

    // Records, forced to disk, that `caminho` (identity `id`) is about to grow from `tamanho`,
    // by at most `crescimento_maximo` bytes when that is known (-1: unknown).
    ResultadoSimples registrar(const QString &caminho, const platform::IdentidadeArquivo &id, qint64 tamanho,
                               qint64 crescimento_maximo = -1);
    // The append is proven, or cut back: the record goes, and its removal is forced to disk.
    ResultadoSimples remover();
    bool ativa() const { return !_arquivo.isEmpty(); }

private:
    platform::TravaArquivo _trava;
    QString _arquivo;
};

// Acts on the records whose writer is gone: a file that still is the one recorded
// and grew is cut back to its recorded size (one line each in the result, saying
// so); the record is then removed. With `so_de`, only the records of that file.
// A cut that fails keeps its record and says why. A file that grew by more than
// its writer meant to write was also written by someone else since (Thunderbird
// filing a message): it is not cut, and the line says so. A record that is not
// the program's own (its folder or file writable by others, or naming anything
// but a mail file of a profile, motivo_para_nao_agir) is left alone, one line
// each.
QStringList reparar_anexos_interrompidos(const std::optional<platform::IdentidadeArquivo> &so_de = std::nullopt);

// Tests: called by the repair between its first read of a record and its try for
// the record's lock (its writer may end right then). An empty function removes it.
void set_antes_de_travar_registro_para_testes(std::function<void(const QString &registro)> f);

} // namespace mailstore
