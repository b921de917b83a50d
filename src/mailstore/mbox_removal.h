#pragma once
// Removal of chosen messages (by number) from one mbox file, behind a safety copy
// in the deleted-items vault. The file is only read until one atomic replace at
// the very end; the copy is forced to disk before that replace.
#include "mailstore/conteudo_removido.h"
#include "mailstore/mbox_scanner.h"
#include "platform/file_identity.h"
#include "platform/file_ops.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace mailstore {

inline constexpr int LIMITE_MENSAGENS_NO_REGISTRO = 500;
inline const QString SUFIXO_TEMP_REMOCAO = QStringLiteral(".tivore_tmp");

// The four texts that describe one removed message in the journal.
struct ResumoMensagemRemovida {
    QString assunto;
    QString de;
    QString para;
    QString data;
};

struct ResultadoRemocaoMbox {
    qsizetype removidas = 0;
    std::optional<QString> copia;            // the safety copy in the vault
    QList<ResumoMensagemRemovida> mensagens; // the first LIMITE_MENSAGENS_NO_REGISTRO removed, in file order
    // Set for `antes_da_troca`: the new file that is about to take the file's place, and the file it replaces.
    std::optional<platform::IdentidadeArquivo> identidade_nova, identidade_antiga;
    qint64 tamanho_novo = 0, tamanho_antigo = 0;
    // Set for `antes_da_troca` too: what leaves the file by content, and the safety copy as written
    // (its identity, size and SHA-256), so that a settlement can tell this copy from any other.
    ConteudoRemovido conteudo;
    std::optional<platform::IdentidadeArquivo> identidade_copia;
    qint64 tamanho_copia = 0;
    QByteArray sha256_copia;
};

// The safety copy could not be kept, so nothing was removed. Not a file-system
// error (ErroArquivoMbox): a handler of those does not catch it.
class FalhaCopiaExcluidos : public std::runtime_error {
public:
    explicit FalhaCopiaExcluidos(const QString &texto) : std::runtime_error(texto.toStdString()), _texto(texto) {}
    QString texto() const { return _texto; }

private:
    QString _texto;
};

// The file is not what was indexed (size or modification time differ), so the
// numbers may name other messages; nothing was removed.
class ArquivoAlteradoDesdeIndice : public std::runtime_error {
public:
    explicit ArquivoAlteradoDesdeIndice(const QString &caminho);
    QString texto() const { return _texto; }

private:
    QString _texto;
};

// Rewrites the file without the messages numbered in `indices_para_remover`
// (numbers that match nothing are ignored), storing each removed message byte for
// byte in the vault first when `guardar_copia`. `estado_indexado` is the size and
// modification time the numbers were taken from (SequenciaCabecalhosMbox::estado_indexado);
// it is checked before the copy and again before the replace.
// Throws FalhaCopiaExcluidos, ArquivoAlteradoDesdeIndice, and ErroArquivoMbox for
// reading the file, writing the temporary file and replacing the file (permissao()
// true when another program holds it); the file then keeps every message.
//
// `antes_da_troca`, when given, runs once the safety copy is complete under its
// final ".mbox" name and forced to disk, right before the file is replaced: the
// caller journals the copy there, so that no message leaves the file without an
// entry naming where it went. It gets the would-be result (copia set, the file
// not yet replaced) and returns an empty text to go on, or why not: then nothing
// is replaced, the copy is removed again and FalhaCopiaExcluidos is thrown.
using AntesDaTrocaRemocao = std::function<QString(const ResultadoRemocaoMbox &previsto)>;
ResultadoRemocaoMbox remover_mensagens_de_mbox(const QString &caminho_arquivo,
                                               const QSet<qsizetype> &indices_para_remover,
                                               const platform::EstadoArquivo &estado_indexado,
                                               bool guardar_copia = true,
                                               const AntesDaTrocaRemocao &antes_da_troca = {});

// Subject, From, To and Date of one raw message; "(could not read the header)" on failure.
ResumoMensagemRemovida resumir_mensagem_bruta(const QByteArray &msg_bytes);

} // namespace mailstore
