#pragma once
// One pass over a mail file in large blocks that hands out every message's range
// and its header bytes without reading the file twice, and the raw header values
// read as views of those bytes. The duplicate finder and the size analysis take
// their few header values per message from here.
#include "mailstore/mbox_headers.h"
#include "mailstore/mbox_scanner.h"
#include "platform/file_ops.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace analysis {

// One message met by the pass.
struct CabecalhoNaPassada {
    qsizetype numero = 0;           // its number (a blank first range has none and is not handed out)
    mailstore::FaixaMensagem faixa; // its range
    // The same bytes as mailstore::ler_cabecalho_faixa_mbox gives for the range,
    // valid during the call only. (A message whose "From " line alone is longer than
    // mailstore::LIMITE_CABECALHO_MAXIMO gets just "From ": no field either way.)
    QByteArrayView cabeca;
};

// Hands out every message of the file in file order, numbered as the range index
// numbers them. Memory stays one block plus the header bytes of one message
// (at most mailstore::LIMITE_CABECALHO_MAXIMO), whatever a message's size. The
// state is the file's size and modification time asked before it was opened; no
// state when `parar` ended the pass. Throws mailstore::ErroArquivoMbox, also when
// the file's size changed while it was read.
std::optional<platform::EstadoArquivo>
percorrer_cabecalhos_mbox(const QString &caminho, const std::function<void(const CabecalhoNaPassada &)> &fn,
                          const mailstore::DeveParar &parar = {}, const mailstore::AoProgredir &progresso = {},
                          qint64 tamanho_bloco = mailstore::TAMANHO_BLOCO_PADRAO);

// The leading bytes of a range of `tamanho` bytes that mailstore::ler_cabecalho_faixa_mbox
// reads, taken from `guardado`, which holds at least those bytes (the whole range will do).
QByteArrayView leitura_de_cabecalho(QByteArrayView guardado, qint64 tamanho);

// The raw header values of one message (mailstore's reader, the one every header
// field lookup of the finder and the size analysis goes through).
using mailstore::primeiros_campos_brutos;

} // namespace analysis
