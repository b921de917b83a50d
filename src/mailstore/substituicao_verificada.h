#pragma once
// The new version of a mail file, written to a temporary file beside it and
// proven before it takes the file's place.
//
// The temporary file gets a name no other run uses and Thunderbird does not list
// (".<file>.<random>.tivore_tmp"),
// created exclusively (an existing entry, a link included, is never opened or
// truncated). The digest of what is meant to be written is taken while writing;
// before the replace the file is forced to disk and read back, and right before
// the replace it must still be the file written (same device and inode, same
// size). Any difference: nothing is replaced and the temporary file goes.
#include "base/resultado.h"
#include "mailstore/hash.h"
#include "platform/file_identity.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace mailstore {

inline const QString SUFIXO_TEMPORARIO = QStringLiteral(".tivore_tmp");

// Whether `entrada` is a temporary file a killed run made for the file named
// `nome` in the same folder: ".<nome>.<hex>.tivore_tmp", or the forms earlier
// versions used ("<nome>.tivore_tmp", "<nome>.organizador_tmp",
// "<nome>.<hex>.tivore_tmp").
bool eh_temporario_abandonado_de(const QString &entrada, const QString &nome);

// Removes what killed runs left beside `arquivo` (eh_temporario_abandonado_de),
// regular files only (a link or folder of that name is left alone), except those
// whose run is still alive (temporarios_perfil.h). Called by a rewrite of
// `arquivo`, whose caller holds the profile's lock.
void remover_temporarios_abandonados(const QString &arquivo);

class SubstitutoVerificado {
public:
    SubstitutoVerificado();
    // Not put in place: the temporary file goes.
    ~SubstitutoVerificado();
    SubstitutoVerificado(const SubstitutoVerificado &) = delete;
    SubstitutoVerificado &operator=(const SubstitutoVerificado &) = delete;

    // Creates the temporary file beside `arquivo` (the real file, links resolved),
    // with `direitos` when given (the new file takes the old one's rights).
    platform::ResultadoArquivo criar(const QString &arquivo, QFile::Permissions direitos = {});
    const QString &caminho() const { return _caminho; }
    // The temporary file's device and inode: the file's own once it has replaced it.
    const platform::IdentidadeArquivo &identidade() const { return _id; }
    qint64 escritos() const { return _escritos; }

    // Appends bytes; the digest is taken on the way.
    platform::ResultadoArquivo escrever(QByteArrayView dados);
    platform::ResultadoArquivo forcar();
    // Forces to disk, closes, and reads the file back: its size and digest must be
    // what was written. Empty text on success.
    QString verificar();
    // Right before the replace: the temporary file must still be the one written and
    // verified. Then it replaces `arquivo` atomically. On a failure the caller
    // decides (retry, or let the temporary file go with the object).
    platform::ResultadoArquivo substituir(const QString &arquivo);
    // The temporary file goes now.
    void descartar();

private:
    QString _caminho;
    platform::ArquivoNativo _arquivo;
    // Held open from the read-back to the replace: while it is, no other file can
    // take its device and inode numbers, so the identity test means what it says.
    platform::ArquivoNativo _leitura;
    platform::IdentidadeArquivo _id;
    platform::EstadoArquivo _estado_verificado;
    qint64 _escritos = 0;
    HashEvp _hash{AlgoritmoHash::Sha256};
    QByteArray _resumo;
    bool _verificado = false;
    bool _substituido = false;
};

// Reads an open file from where it stands to its end, in pieces of at most 8 MiB
// (`tamanho_esperado` sizes the buffer), adding every byte to `resumo`. The bytes
// read, or -1 with `erro` set to the device's error.
qint64 resumir_ate_o_fim(QFile &f, qint64 tamanho_esperado, HashEvp &resumo, QString *erro);

} // namespace mailstore
