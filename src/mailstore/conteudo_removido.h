#pragma once
// What a step takes out of a mail file, told by content: for each message that
// leaves, the SHA-256 of its bytes, how many copies of it the file held before
// and how many leave. A pending journal line carries it beside the file's
// identity, so that a file made anew under the same name (Thunderbird compacting
// it after a delete: a new inode; a profile copied back from elsewhere) still
// shows whether the step happened: its copies are counted in what the file holds.
#include "base/resultado.h"
#include "mailstore/journal.h"
#include "mailstore/mbox_scanner.h"
#include "platform/file_identity.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QHash>
#include <QList>

#include <optional>

namespace mailstore {

// Digests kept in one line at most; a longer list is cut (a replace is all or nothing, so
// the copies listed tell for the others).
inline constexpr qsizetype LIMITE_CONTEUDO_NO_REGISTRO = 10000;

// A message's content as counted: SHA-256 of its bytes without the line breaks at its
// end (the last message of a file has no blank line after it, the others do).
QByteArray resumo_conteudo_mensagem(QByteArrayView bytes);
// The same for the range [inicio, fim) of an open file, read in blocks; none (and `erro`)
// when it cannot be read whole.
std::optional<QByteArray> resumo_conteudo_faixa(QFile &arquivo, const FaixaMensagem &faixa, QString *erro);

struct SaidaDeConteudo {
    QByteArray sha256; // raw, 32 bytes
    qint64 antes = 0;  // copies the file held before the step
    qint64 saem = 0;   // copies the step takes out
};
using ConteudoRemovido = QList<SaidaDeConteudo>;

// Gathers the messages of one file as a step meets them, each once.
class ContagemConteudo {
public:
    void adicionar(const QByteArray &sha256, bool sai);
    // The messages that leave, in the order first met, at most `limite` of them.
    ConteudoRemovido removido(qsizetype limite = LIMITE_CONTEUDO_NO_REGISTRO) const;

private:
    struct Contagem {
        qint64 antes = 0;
        qint64 saem = 0;
    };
    QHash<QByteArray, Contagem> _contagem;
    QList<QByteArray> _ordem; // digests of messages that leave, first met first
};

// As a journal line holds it: [{"sha256": hex, "antes": n, "saem": n}, ...].
JsonOrdenado conteudo_removido_json(const ConteudoRemovido &c);
// Empty for a line written before lines had it; items not as written are left out.
ConteudoRemovido ler_conteudo_removido(const JsonOrdenado &j);

// The mail file of `pasta` (never a hidden one, an index or a half-made file of the program's)
// that is one of `identidades`: a folder the user renamed in Thunderbird keeps its inode.
// Empty when none is.
QString arquivo_da_pasta_com_identidade(const QString &pasta, const QList<platform::IdentidadeArquivo> &identidades);

enum class SaidaNoArquivo {
    Saiu,   // each listed message stands fewer times than before: the step happened
    Ficou,  // each stands at least as many times as before: it did not
    Incerta // some one way, some the other, or nothing listed to tell by
};
// Counts the listed messages in the file at `caminho` as it is now. Fails with the
// reason when the file cannot be read to its end: what could not be read tells nothing.
Resultado<SaidaNoArquivo> conferir_saida_no_arquivo(const QString &caminho, const ConteudoRemovido &c);

} // namespace mailstore
