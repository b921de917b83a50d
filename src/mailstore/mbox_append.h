#pragma once
// Verified appends to an mbox file: every byte written is read back from disk
// and compared before the caller may rely on it; on an ordinary failure the
// destination is cut back to its size before the call.
#include "base/resultado.h"
#include "mailstore/escrita_verificada.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/mbox_tipos.h"
#include "platform/file_ops.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace mailstore {

inline constexpr qint64 LIMITE_LOTE = 16777216; // a batch is written once it holds this much

// A copy of one raw message whose Thunderbird status header marks it unread: the
// first "X-Mozilla-Status: XXXX" line of the header block loses its read bit and
// is rewritten as "X-Mozilla-Status: %04x\n"; without one, "X-Mozilla-Status: 0000\n"
// goes after the first line. The body is never touched.
QByteArray marcar_bloco_como_nao_lido(const QByteArray &bloco_mensagem);

// True when the block, placed after a line break at the end of an mbox file,
// starts a message under the boundary rule. (Appended blocks are also given a
// blank line where their start would rest on the end of the file only.)
bool inicia_mensagem_mbox(QByteArrayView bloco);

// The junction rule of everything that writes after the end of an mbox file.
// True when `cauda` (the file's last bytes, at most CAUDA_JUNCAO of them, or the
// whole file) ends in a "From " line and one field line only: that last message
// stands only because the file ends there, and bytes written after it would make
// it part of the message before it, unless one more line feed closes its header.
// False when the tail cannot tell (a last line longer than the tail).
inline constexpr qint64 CAUDA_JUNCAO = 262144;
bool ultima_mensagem_depende_do_fim(QByteArrayView cauda);

// The envelope line given to an appended block that lacks one ("From - date\n").
QByteArray linha_envelope_padrao();

// Copies the ranges `itens` of `caminho_origem`, each marked unread, each starting
// a message of its own and ending in a line feed, to the end of `caminho_destino`
// (created when missing), in batches of LIMITE_LOTE forced to disk; then reads the
// appended region back and compares its SHA-256. On an ordinary failure the
// destination is cut back and the reason is in `erro`. `bomba` runs after each
// batch and read-back piece; LimpezaCancelada from it passes through unchanged.
// With `estado_origem` (the source's size and modification time when its ranges
// were indexed) a source that changed since is refused before anything is
// written and again after the last range was read: the ranges would name other bytes.
// `marca` Manter copies the status headers as they stand (a copy of a whole file).
// `area`, when given, lends its buffers: a run of appends (one per destination)
// reuses them instead of having the system hand out and clear fresh memory each time.
// `feito`, when given, receives once proven what the append wrote (desfazer_anexo_provado
// takes it back exactly).
enum class MarcaAnexada { NaoLida, Manter };
struct AreaAnexo {
    QByteArray lote;            // the batch being built
    QByteArray janela;          // the source bytes read together
    BuffersReleitura releitura; // two read-back pieces
};
ResultadoSimples anexar_faixas_mbox(const QString &caminho_origem, const std::vector<FaixaMensagem> &itens,
                                    const QString &caminho_destino, const callback_progresso &progresso = {},
                                    const QString &rotulo = QString(), const BombaEventos &bomba = {},
                                    const platform::EstadoArquivo *estado_origem = nullptr,
                                    MarcaAnexada marca = MarcaAnexada::NaoLida, AreaAnexo *area = nullptr,
                                    DescricaoAnexo *feito = nullptr);

// Appends messages held in memory in one write, forced to disk and read back.
// An empty list touches nothing. On a failure after writing the destination is
// cut back to its old size.
ResultadoSimples anexar_mensagens_lote_mbox(const QString &caminho_destino, const QList<QByteArray> &blocos);
ResultadoSimples anexar_mensagem_mbox(const QString &caminho_destino, const QByteArray &bloco_mensagem);

} // namespace mailstore
