#pragma once
// The one place that decides where a message of an mbox file begins.
//
// A line that begins with "From " starts a new message only at the start of the
// file or right after a line feed, and only when the line after it is a header
// field (a printable name without blanks, then a colon) and the line after that
// is another header field, a folded continuation (begins with a blank or tab) or
// the blank line that ends the header; the end of the file counts as yes for
// that third line. A body line "From Russia with love" followed by ordinary
// text therefore never cuts a message in two.
//
// Every reader of the system (message streams, range index, header iteration,
// counts, the search's splitter) cuts files through this scanner, so that all
// of them number a file's messages alike.
#include "platform/file_ops.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace mailstore {

// Byte range [inicio, fim) of one message in an mbox file. A file's ranges are
// contiguous and in file order: the first starts at 0 (it may hold blank or other
// leading bytes), every other at the "F" of its "From " line, each ends with the
// line feed before the next one, the last at the file's size.
struct FaixaMensagem {
    qint64 inicio = 0;
    qint64 fim = 0;
    qint64 tamanho() const { return fim - inicio; }
    friend bool operator==(const FaixaMensagem &, const FaixaMensagem &) = default;
};

// Default block size of every reader of mbox files.
inline constexpr qint64 TAMANHO_BLOCO_PADRAO = 4194304;

// ASCII whitespace: space, tab, LF, VT, FF, CR.
inline bool eh_espaco_ascii(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
// True when the bytes are empty or hold ASCII whitespace only.
bool eh_em_branco(QByteArrayView bytes);

// Streaming boundary scanner. Feed it the consecutive bytes of one file in blocks
// of any size (1 byte included); it reports each message start it confirms,
// always in file order, each exactly once, whatever the seams. It keeps a few
// integers of state and never looks back at bytes already fed. A start is
// confirmed only once the two lines after its "From " line were seen, so a
// consumer that keeps message bytes must hold them until the next start is
// reported (or `finalizar` was called).
class ScannerFronteirasMbox {
public:
    // Feeds the next bytes; appends every newly confirmed start (a file offset
    // greater than 0: offset 0 always starts the first range) to `inicios`.
    void alimentar(const char *dados, qsizetype n, std::vector<qint64> &inicios);
    void alimentar(QByteArrayView dados, std::vector<qint64> &inicios) {
        alimentar(dados.data(), dados.size(), inicios);
    }
    // End of the file: settles a start still waiting for its lines.
    void finalizar(std::vector<qint64> &inicios);
    // Bytes fed so far (the file offset of the next byte).
    qint64 bytes_lidos() const { return _offset; }
    // Offset of a "From " line still waiting for its decision, or -1. Bytes from
    // here on may yet belong to a new message.
    qint64 candidato_pendente() const;
    void reiniciar() { *this = ScannerFronteirasMbox(); }

private:
    enum class Estado : std::uint8_t {
        Livre,        // no candidate; looking for a line that begins with "From "
        Prefixo,      // at a line start, part of "From " matched (across a seam)
        LinhaFrom,    // inside the candidate's "From " line
        Linha2Nome,   // reading the field name of the second line
        Linha2Resto,  // rest of the second line after its colon
        Linha3Inicio, // first byte of the third line
        Linha3Branca, // the third line so far holds whitespace only
        Linha3Nome,   // reading the field name of the third line
    };
    void confirmar(std::vector<qint64> &inicios);
    // A candidate was refused at a byte of line 2 or 3; true when that line itself
    // began with "From " and became the new candidate.
    bool recusar_na_linha(unsigned char c);

    Estado _estado = Estado::Livre;
    bool _inicio_de_linha = true; // the next byte begins a line (file start included)
    int _prefixo = 0;             // bytes of "From " matched in Prefixo
    qint64 _offset = 0;
    qint64 _inicio_prefixo = 0;
    qint64 _candidato = -1;
    int _pos_linha = 0; // bytes of the name read on line 2 or 3
    char _primeiros[4] = {0, 0, 0, 0};
};

// Error of the file system met while reading an mbox file (missing, locked,
// refused, failed read). `permissao` tells a permission refusal from the rest.
class ErroArquivoMbox : public std::runtime_error {
public:
    ErroArquivoMbox(const QString &caminho, const QString &motivo, bool permissao = false);
    // With the failing call's cause: `motivo` then is the text for the user.
    ErroArquivoMbox(const QString &caminho, const QString &motivo, platform::CausaFalha causa);
    QString caminho() const { return _caminho; }
    QString motivo() const { return _motivo; }
    bool permissao() const { return _permissao; }
    // em_uso only when another program holds the file.
    platform::CausaFalha causa() const { return _causa; }

private:
    QString _caminho;
    QString _motivo;
    bool _permissao;
    platform::CausaFalha _causa;
};

// A stop query: true ends the work at the next check, without an error.
using DeveParar = std::function<bool()>;
// Progress of a read: (bytes read so far, expected total).
using AoProgredir = std::function<void(qint64, qint64)>;

// The range index of a whole file, with what the file looked like when it was
// indexed (rewrites refuse to run when size or modification time changed since).
struct IndiceMbox {
    std::vector<FaixaMensagem> faixas; // blank first range included
    bool primeira_em_branco = false;   // the first range is whitespace only (it gets no number)
    qint64 tamanho = 0;                // bytes read (equals the file's size)
    qint64 tamanho_arquivo = 0;        // size asked before the file was opened
    qint64 mtime_ns = 0;               // modification time asked before the file was opened

    // Number of messages under the numbering rule (blank first range has no number).
    qsizetype quantidade_mensagens() const { return qsizetype(faixas.size()) - (primeira_em_branco ? 1 : 0); }
    // Index in `faixas` of message number n, or -1.
    qsizetype faixa_da_mensagem(qsizetype n) const;
};

// Builds the range index of a file in blocks of `tamanho_bloco`. Absent result
// when `deve_parar` ended it. Throws ErroArquivoMbox on any file error.
std::optional<IndiceMbox> indexar_arquivo_mbox(const QString &caminho, qint64 tamanho_bloco = TAMANHO_BLOCO_PADRAO,
                                               const DeveParar &deve_parar = {}, const AoProgredir &ao_progredir = {});

// One message handed out by the reader.
struct MensagemMbox {
    FaixaMensagem faixa;
    qsizetype numero = -1; // its number (NumeracaoMensagensMbox); -1 for a blank first range
    QByteArrayView bytes;  // the range's bytes, valid until the next call to the reader
    // The message was longer than the reader's limit: `bytes` holds only its first bytes
    // (the limit), the range is still the whole message.
    bool cortada = false;
};

// Reads a file in large blocks and hands out its messages in file order, each
// with its range and its exact bytes. Holds one block plus one message. Opens the
// file at the first call of `proxima`, closes it at the end, on an error, on a
// stop and in its destructor. Throws ErroArquivoMbox on a file error.
class LeitorMensagensMbox {
public:
    explicit LeitorMensagensMbox(QString caminho, qint64 tamanho_bloco = TAMANHO_BLOCO_PADRAO,
                                 DeveParar deve_parar = {});
    ~LeitorMensagensMbox();
    LeitorMensagensMbox(const LeitorMensagensMbox &) = delete;
    LeitorMensagensMbox &operator=(const LeitorMensagensMbox &) = delete;

    // Next message, blank first range included when `incluir_branca` (its numero
    // is -1). False at the end of the file or after a stop.
    bool proxima(MensagemMbox &saida, bool incluir_branca = false);
    bool parado() const { return _parado; }
    // Holds at most this many bytes of one message (0: no limit); a longer one is handed
    // out cut (MensagemMbox::cortada), the rest of it read past and dropped, so memory
    // stays one block plus the limit whatever a message's size.
    void limitar_mensagem(qint64 bytes) { _limite_mensagem = bytes; }
    qint64 bytes_lidos() const { return _scanner.bytes_lidos(); }

private:
    void abrir();
    void fechar();
    bool ler_bloco(); // false at the end of the file

    QString _caminho;
    qint64 _tamanho_bloco;
    DeveParar _deve_parar;
    struct Arquivo;
    Arquivo *_arquivo = nullptr;
    bool _aberto = false;
    bool _fim_arquivo = false;
    bool _terminado = false;
    bool _parado = false;
    ScannerFronteirasMbox _scanner;
    QByteArray _buffer;           // bytes from _base_buffer on
    qint64 _base_buffer = 0;      // file offset of _buffer[0]
    qsizetype _consumido = 0;     // bytes of _buffer already handed out
    std::vector<qint64> _inicios; // confirmed starts not yet used, in order
    size_t _proximo_inicio = 0;
    qint64 _inicio_atual = 0; // start of the message being assembled
    qsizetype _proximo_numero = 0;
    bool _primeira = true;
    // While the message being assembled is past the limit, the buffer holds its first
    // _limite_mensagem bytes, then the file's bytes from _retomada on.
    qint64 _limite_mensagem = 0;
    bool _cortando = false;
    qint64 _retomada = 0;
    void descartar_ate(qint64 ate);
};

// Calls `fn` for every message in file order (blank first range skipped). `fn`
// returns false to stop. Throws ErroArquivoMbox on a file error.
void percorrer_mensagens_mbox(const QString &caminho, const std::function<bool(const MensagemMbox &)> &fn,
                              qint64 tamanho_bloco = TAMANHO_BLOCO_PADRAO, const DeveParar &deve_parar = {});

} // namespace mailstore
