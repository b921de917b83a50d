#pragma once
// The module-level readers of mbox files: they run on any thread, never write,
// and let every error reach their caller (ErroArquivoMbox). All of them cut a
// file with the one boundary rule of mbox_scanner.h and number its messages
// alike: a blank first range gets no number, the other ranges are 0, 1, 2, ...
#include "mailstore/mbox_scanner.h"
#include "platform/file_ops.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace mailstore {

// First size of every header-only read of a range; it grows four-fold.
inline constexpr qint64 LIMITE_CABECALHO_BYTES = 262144;
// A header read that finds no blank line stops growing here.
inline constexpr qint64 LIMITE_CABECALHO_MAXIMO = 16777216;

// True when the bytes hold a blank line: a line feed, any run of ASCII
// whitespace, a line feed ("\n\s*\n").
bool contem_linha_em_branco(QByteArrayView bytes);

// Lazy stream of raw messages: item k is message number k, exactly its bytes.
// Opens the file at the first request; closes it at the end, on a stop, on an
// error and when dropped.
class SequenciaMensagensBrutas {
public:
    SequenciaMensagensBrutas(const QString &caminho, qint64 tamanho_bloco, DeveParar deve_parar)
        : _leitor(std::make_unique<LeitorMensagensMbox>(caminho, tamanho_bloco, std::move(deve_parar))) {}
    // Next message; false at the end or after a stop. Throws ErroArquivoMbox.
    bool proxima(QByteArray &mensagem);
    // Same, with the message's range and number (bytes valid until the next call).
    bool proxima(MensagemMbox &mensagem) { return _leitor->proxima(mensagem); }

private:
    std::unique_ptr<LeitorMensagensMbox> _leitor;
};

SequenciaMensagensBrutas iterar_mensagens_mbox_bruto(const QString &caminho_arquivo,
                                                     qint64 tamanho_bloco = TAMANHO_BLOCO_PADRAO,
                                                     const DeveParar &deve_parar = {});

// Ranges of the whole file, a blank first range included; no list when the stop
// query ended it. Throws ErroArquivoMbox (a missing file already when its size is asked).
std::optional<std::vector<FaixaMensagem>> indexar_faixas_mbox(const QString &caminho_arquivo,
                                                              qint64 tamanho_bloco = TAMANHO_BLOCO_PADRAO,
                                                              const DeveParar &deve_parar = {},
                                                              const AoProgredir &ao_progredir = {});

// The leading bytes of [inicio, fim) up to at least its first blank line, at most
// the whole range: reads `minimo` bytes, four times as many while no blank line is
// found, up to LIMITE_CABECALHO_MAXIMO (past that the header is what those bytes
// hold). Moves the file's position. Throws ErroArquivoMbox on a read error.
QByteArray ler_cabecalho_faixa_mbox(QFile &f, qint64 inicio, qint64 fim, qint64 minimo = LIMITE_CABECALHO_BYTES);

// One item of the header stream.
struct ItemCabecalhoMbox {
    qsizetype indice = 0; // the message's number
    QByteArray cabeca;    // header read of its range (from its "From " line)
    qsizetype total = 0;  // number of ranges of the file (a blank first range counted)
    FaixaMensagem faixa;  // its range
};

// Header reads of ranges taken in file order, the bytes ler_cabecalho_faixa_mbox
// gives: consecutive small ranges come from one large read instead of one each.
class JanelaCabecalhosMbox {
public:
    // The header read of `faixas[k]` in `arquivo`. `sem_copia`: the bytes may be a
    // view of the window, valid until the next call.
    QByteArray ler(QFile &arquivo, const std::vector<FaixaMensagem> &faixas, size_t k, bool sem_copia = false);

private:
    QByteArray _janela; // the bytes of [_inicio_janela, + size)
    qint64 _inicio_janela = 0;
};

// Lazy stream of numbered headers: at the first request it indexes the file, then
// opens it a second time for the header reads.
class SequenciaCabecalhosMbox {
public:
    SequenciaCabecalhosMbox(QString caminho, DeveParar deve_parar, AoProgredir ao_indexar);
    // Next item; false at the end, after a stop, for an empty file. Throws ErroArquivoMbox.
    bool proxima(ItemCabecalhoMbox &item);
    // Size and modification time taken when the file was indexed (after the first
    // request): hand them to the removal so that it refuses a file that changed since.
    platform::EstadoArquivo estado_indexado() const { return _estado; }

private:
    QString _caminho;
    DeveParar _deve_parar;
    AoProgredir _ao_indexar;
    bool _iniciado = false;
    bool _terminado = false;
    std::optional<IndiceMbox> _indice;
    std::unique_ptr<QFile> _arquivo;
    size_t _proxima_faixa = 0;
    qsizetype _proximo_numero = 0;
    platform::EstadoArquivo _estado;
    JanelaCabecalhosMbox _janela;
};

SequenciaCabecalhosMbox iterar_cabecalhos_mbox(const QString &caminho_arquivo, const DeveParar &deve_parar = {},
                                               const AoProgredir &ao_indexar = {});

// True when the file is not empty and begins with "From ". False on any error.
bool parece_mbox(const QString &caminho);

} // namespace mailstore
