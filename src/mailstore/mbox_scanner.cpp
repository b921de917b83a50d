/*
 * Finds where messages begin in an mbox file and hands them out as byte ranges or as text. A state
 * machine takes the file in blocks of any size and keeps its state between them, so a separator
 * may be cut anywhere. A "From " line is first a candidate and becomes a start once the next two
 * lines look like a mail header, which keeps ordinary text beginning with "From " inside its
 * message. The indexer and the message reader both feed this machine block by block and must call
 * `finalizar` after the last one, since a candidate near the end is decided there. Starts are
 * absolute file offsets in rising order.
 */
#include "mailstore/mbox_scanner.h"

#include "platform/file_ops.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace mailstore {

namespace {

// A byte of a header field name: printable ASCII without blank and colon.
inline bool eh_byte_nome(unsigned char c) {
    return c > 32 && c < 127 && c != ':';
}

constexpr char SEPARADOR[] = "From ";

} // namespace

// An empty view counts as blank, since no byte contradicts it.
bool eh_em_branco(QByteArrayView bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (!eh_espaco_ascii(p[i]))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// ScannerFronteirasMbox

void ScannerFronteirasMbox::confirmar(std::vector<qint64> &inicios) {
    // Offset 0 is not reported because the first range begins there anyway; reporting it would
    // create an empty range in front.
    if (_candidato > 0)
        inicios.push_back(_candidato);
    _candidato = -1;
}

// Returns true when the refused line is itself a separator, and the caller then sets the new
// candidate. Otherwise the old candidate is dropped and the byte is left for the caller to look at
// again.
bool ScannerFronteirasMbox::recusar_na_linha(unsigned char c) {
    // The refused line may itself begin with "From ": then it is the next candidate.
    if (c == ' ' && _pos_linha == 4 && std::memcmp(_primeiros, "From", 4) == 0)
        return true;
    _candidato = -1;
    return false;
}

// Gives the offset of a "From " line, possibly matched just in part, whose fate is still open, or
// -1. The reader uses it to avoid throwing away bytes that may turn out to begin a message.
qint64 ScannerFronteirasMbox::candidato_pendente() const {
    switch (_estado) {
    case Estado::Livre:
        return -1;
    case Estado::Prefixo:
        return _inicio_prefixo;
    default:
        return _candidato;
    }
}

// The offsets pushed to `inicios` are `_offset` plus the position in the block, and a candidate
// may be confirmed several blocks after it was seen. Blocks must therefore arrive in file order
// without gaps.
void ScannerFronteirasMbox::alimentar(const char *dados, qsizetype n, std::vector<qint64> &inicios) {
    const auto *p = reinterpret_cast<const unsigned char *>(dados);
    // Choose the faster search for this block from a sample of its start: the
    // letter "F" where it is rarer than line breaks (ordinary mail), else line breaks.
    bool por_linha = false;
    {
        // Both searches find the same separators, so the sample affects speed alone. With 90 "F"
        // and 60 line breaks in the first 4096 bytes, the search goes by line breaks.
        const qsizetype amostra = std::min<qsizetype>(n, 4096);
        qsizetype efes = 0, quebras = 0;
        for (qsizetype k = 0; k < amostra; ++k) {
            efes += p[k] == 'F';
            quebras += p[k] == '\n';
        }
        por_linha = efes > quebras;
    }
    qsizetype i = 0;
    while (i < n) {
        switch (_estado) {
        case Estado::Livre: {
            // The flag carries a line start over from earlier input, where the line break may lie
            // in the previous block and cannot be seen from here.
            if (_inicio_de_linha) {
                _inicio_de_linha = false;
                if (n - i >= 5) {
                    if (std::memcmp(p + i, SEPARADOR, 5) == 0) {
                        _candidato = _offset + i;
                        _estado = Estado::LinhaFrom;
                        i += 5;
                        continue;
                    }
                } else {
                    // Too few bytes left to tell: match byte by byte across the seam.
                    _estado = Estado::Prefixo;
                    _prefixo = 0;
                    _inicio_prefixo = _offset + i;
                    continue;
                }
            }
            if (por_linha) {
                // Text where "F" is common: go from line break to line break.
                _inicio_de_linha = false;
                while (i < n) {
                    const void *q = std::memchr(p + i, '\n', size_t(n - i));
                    if (!q) {
                        i = n;
                        break;
                    }
                    const qsizetype j = static_cast<const unsigned char *>(q) - p + 1;
                    i = j;
                    if (j >= n) {
                        _inicio_de_linha = true;
                        break;
                    }
                    // Near the end of the block fewer than 5 bytes may be left. With "Fro" as the
                    // last bytes, three are compared and `_prefixo` becomes 3, so the next block
                    // must go on with "m".
                    const qsizetype resta = std::min<qsizetype>(n - j, 5);
                    if (std::memcmp(p + j, SEPARADOR, size_t(resta)) != 0)
                        continue;
                    if (resta == 5) {
                        _candidato = _offset + j;
                        _estado = Estado::LinhaFrom;
                        i = j + 5;
                    } else {
                        _estado = Estado::Prefixo;
                        _prefixo = int(resta);
                        _inicio_prefixo = _offset + j;
                        i = n;
                    }
                    break;
                }
                break;
            }
            // "F" is far rarer than a line break in mail: look for it, then check
            // that a line break precedes it and "rom " follows.
            bool achou = false;
            while (i < n) {
                const void *q = std::memchr(p + i, 'F', size_t(n - i));
                if (!q) {
                    i = n;
                    break;
                }
                const qsizetype j = static_cast<const unsigned char *>(q) - p;
                i = j + 1;
                // Position 0 can be passed over because the flag test above has already handled a
                // line start at the beginning of the block.
                if (j == 0 || p[j - 1] != '\n')
                    continue;
                if (n - j >= 5) {
                    if (std::memcmp(p + j, SEPARADOR, 5) == 0) {
                        _candidato = _offset + j;
                        _estado = Estado::LinhaFrom;
                        i = j + 5;
                        achou = true;
                        break;
                    }
                } else if (std::memcmp(p + j, SEPARADOR, size_t(n - j)) == 0) {
                    // A separator cut by the end of the block: finish it with the next one.
                    _estado = Estado::Prefixo;
                    _prefixo = int(n - j);
                    _inicio_prefixo = _offset + j;
                    i = n;
                    achou = true;
                    break;
                }
            }
            // The search used up the block without a candidate, so its last byte decides whether
            // the next block begins a line.
            if (!achou)
                _inicio_de_linha = p[n - 1] == '\n';
            break;
        }
        case Estado::Prefixo:
            if (p[i] == static_cast<unsigned char>(SEPARADOR[_prefixo])) {
                ++i;
                if (++_prefixo == 5) {
                    // The offset saved when the match began is used, as those first bytes may
                    // belong to an earlier block.
                    _candidato = _inicio_prefixo;
                    _estado = Estado::LinhaFrom;
                }
            } else {
                // The bytes matched so far contain no line break, so no line start is missed by
                // going on from this byte.
                _estado = Estado::Livre; // look at this byte again as an ordinary one
                _inicio_de_linha = false;
            }
            break;
        // The rest of the "From " line is skipped without a look at its sender or date; the two
        // lines after it decide.
        case Estado::LinhaFrom: {
            const void *q = std::memchr(p + i, '\n', size_t(n - i));
            if (!q) {
                i = n;
                break;
            }
            i = static_cast<const unsigned char *>(q) - p + 1;
            _estado = Estado::Linha2Nome;
            _pos_linha = 0;
            break;
        }
        case Estado::Linha2Nome:
        case Estado::Linha3Nome: {
            const unsigned char c = p[i];
            // At least one name byte must come before the colon. "Subject:" passes, while ":x" and
            // "Hello world" are refused, the latter at the blank.
            if (c == ':' && _pos_linha > 0) {
                ++i;
                if (_estado == Estado::Linha2Nome) {
                    _estado = Estado::Linha2Resto;
                } else {
                    // A name and colon on the third line as well settles it: in "From a",
                    // "Subject: x", "To: y" the start is confirmed at the colon after "To".
                    confirmar(inicios);
                    _estado = Estado::Livre;
                    _inicio_de_linha = false;
                }
            } else if (eh_byte_nome(c)) {
                // Four bytes are stored for the "From" test, but the count goes on, so the blank
                // after "FromX" comes at position 5 and does not match.
                if (_pos_linha < 4)
                    _primeiros[_pos_linha] = char(c);
                ++_pos_linha;
                ++i;
            } else if (recusar_na_linha(c)) {
                // The blank is the fifth byte of the line, so the line began four bytes earlier: a
                // blank at offset 124 gives a candidate at 120. The arithmetic holds even when the
                // line began in the previous block.
                _candidato = _offset + i - 4;
                _estado = Estado::LinhaFrom;
                ++i;
            } else {
                _estado = Estado::Livre;
                _inicio_de_linha = false; // the byte is looked at again (it may be the line feed)
            }
            break;
        }
        case Estado::Linha2Resto: {
            const void *q = std::memchr(p + i, '\n', size_t(n - i));
            if (!q) {
                i = n;
                break;
            }
            i = static_cast<const unsigned char *>(q) - p + 1;
            _estado = Estado::Linha3Inicio;
            break;
        }
        case Estado::Linha3Inicio: {
            const unsigned char c = p[i];
            // A third line that begins with a blank or tab continues the header field of the
            // second line, which is enough to confirm.
            if (c == ' ' || c == '\t') {
                confirmar(inicios);
                _estado = Estado::Livre;
                _inicio_de_linha = false;
                ++i;
            } else if (c == '\n') {
                // An empty third line ends the header, so this is a message with a single header
                // field. The next byte begins a line and may start another separator.
                confirmar(inicios);
                _estado = Estado::Livre;
                _inicio_de_linha = true;
                ++i;
            } else if (eh_espaco_ascii(c)) {
                // Other whitespace may belong to a blank line, which is known only once its line
                // feed is reached.
                _estado = Estado::Linha3Branca;
                ++i;
            } else if (eh_byte_nome(c)) {
                _estado = Estado::Linha3Nome;
                // This byte is already the first of the name, so the count starts at 1 and a "From
                // " on this line can still be recognised.
                _primeiros[0] = char(c);
                _pos_linha = 1;
                ++i;
            } else {
                _candidato = -1;
                _estado = Estado::Livre;
                _inicio_de_linha = false;
            }
            break;
        }
        case Estado::Linha3Branca: {
            const unsigned char c = p[i];
            if (c == '\n') {
                confirmar(inicios);
                _estado = Estado::Livre;
                _inicio_de_linha = true;
                ++i;
            } else if (eh_espaco_ascii(c)) {
                ++i;
            } else {
                // Text after the whitespace makes this neither a blank line nor a header field, so
                // the candidate is dropped. The byte is not consumed.
                _candidato = -1;
                _estado = Estado::Livre;
                _inicio_de_linha = false;
            }
            break;
        }
        }
    }
    // Moved on only after the whole block, because the offsets computed above rely on it standing
    // for the block's first byte.
    _offset += n;
}

// Decides the candidate left open at the end of the file. A second line with its colon is enough
// here, but a third line that stopped before a colon is not, and the "From " line then stays part
// of the message before it.
void ScannerFronteirasMbox::finalizar(std::vector<qint64> &inicios) {
    switch (_estado) {
    case Estado::Linha2Resto:  // the second line ends the file
    case Estado::Linha3Inicio: // the file ends after the second line
    case Estado::Linha3Branca: // a whitespace-only last line
        confirmar(inicios);
        break;
    default:
        _candidato = -1;
        break;
    }
    _estado = Estado::Livre;
}

// ---------------------------------------------------------------------------
// Errors

ErroArquivoMbox::ErroArquivoMbox(const QString &caminho, const QString &motivo, bool permissao)
    : std::runtime_error(motivo.toStdString()), _caminho(caminho), _motivo(motivo), _permissao(permissao),
      _causa(permissao ? platform::CausaFalha::em_uso : platform::CausaFalha::outro) {}

// Keeps the exact cause and derives the yes/no flag from it: in use, no permission and read-only
// count as permission trouble. The other constructor goes the opposite way and can give just "in
// use" or "other".
ErroArquivoMbox::ErroArquivoMbox(const QString &caminho, const QString &motivo, platform::CausaFalha causa)
    : std::runtime_error(motivo.toStdString()), _caminho(caminho), _motivo(motivo),
      _permissao(causa == platform::CausaFalha::em_uso || causa == platform::CausaFalha::sem_permissao ||
                 causa == platform::CausaFalha::somente_leitura),
      _causa(causa) {}

namespace {

void abrir_para_leitura(QFile &f, const QString &caminho) {
    QString erro;
    bool permissao = false;
    if (!platform::abrir_arquivo_regular(f, QIODevice::Unbuffered, &erro, &permissao))
        throw ErroArquivoMbox(caminho, erro, permissao);
}

} // namespace

// ---------------------------------------------------------------------------
// Index

qsizetype IndiceMbox::faixa_da_mensagem(qsizetype n) const {
    if (n < 0)
        return -1;
    // A blank first range has no message number, so numbers are shifted by one. With three ranges
    // and a blank first one, message 0 is range 1, message 1 is range 2, and message 2 gives -1.
    const qsizetype k = n + (primeira_em_branco ? 1 : 0);
    return k < qsizetype(faixas.size()) ? k : -1;
}

// An empty optional means the caller asked to stop; problems with the file are thrown. The size
// and time are taken before reading, so that they describe the state that a later rewrite compares
// with.
std::optional<IndiceMbox> indexar_arquivo_mbox(const QString &caminho, qint64 tamanho_bloco,
                                               const DeveParar &deve_parar, const AoProgredir &ao_progredir) {
    if (tamanho_bloco < 1)
        tamanho_bloco = TAMANHO_BLOCO_PADRAO;
    IndiceMbox indice;
    const platform::EstadoArquivo estado = platform::estado_arquivo(caminho);
    if (!estado.existe)
        throw ErroArquivoMbox(caminho, QStringLiteral("No such file or directory"));
    indice.tamanho_arquivo = estado.tamanho;
    indice.mtime_ns = estado.mtime_ns;
    // At least 1, so that a progress callback can divide by it for an empty file.
    const qint64 total_esperado = std::max<qint64>(estado.tamanho, 1);

    QFile f(caminho);
    abrir_para_leitura(f, caminho);
    QByteArray bloco(qsizetype(tamanho_bloco), Qt::Uninitialized);
    ScannerFronteirasMbox scanner;
    // The first range begins at 0 whatever stands there, so text before the first separator is
    // covered too.
    std::vector<qint64> inicios{0};
    qint64 lidos = 0;
    qint64 primeiro_nao_branco = -1;
    for (;;) {
        if (deve_parar && deve_parar())
            return std::nullopt;
        const qint64 n = platform::ler(f, bloco.data(), tamanho_bloco);
        if (n < 0)
            throw ErroArquivoMbox(caminho, f.errorString());
        if (n == 0)
            break;
        // Just the offset of the first non-blank byte is kept, so the first range can be judged
        // later without holding its text.
        if (primeiro_nao_branco < 0) {
            const auto *p = reinterpret_cast<const unsigned char *>(bloco.constData());
            for (qint64 k = 0; k < n; ++k)
                if (!eh_espaco_ascii(p[k])) {
                    primeiro_nao_branco = lidos + k;
                    break;
                }
        }
        scanner.alimentar(bloco.constData(), qsizetype(n), inicios);
        lidos += n;
        if (ao_progredir)
            ao_progredir(lidos, total_esperado);
    }
    scanner.finalizar(inicios);
    // Ranges that do not cover the file as it was measured would make a rewrite
    // drop or misplace messages: a file that grew, shrank or read short is refused.
    if (lidos != estado.tamanho)
        throw ErroArquivoMbox(caminho, QStringLiteral("The file changed while it was being read."));
    indice.tamanho = lidos;
    // An empty file has no ranges at all, although `inicios` still holds its 0.
    if (lidos == 0)
        return indice;
    indice.faixas.reserve(inicios.size());
    // Each range ends where the next begins, and the last ends at the file's end: starts 0, 120
    // and 300 in 450 bytes give {0,120}, {120,300}, {300,450}.
    for (size_t k = 0; k < inicios.size(); ++k)
        indice.faixas.push_back(FaixaMensagem{inicios[k], k + 1 < inicios.size() ? inicios[k + 1] : lidos});
    // The first range is blank when the first non-blank byte lies at or after its end, or when the
    // whole file has none.
    indice.primeira_em_branco = primeiro_nao_branco < 0 || primeiro_nao_branco >= indice.faixas.front().fim;
    return indice;
}

// ---------------------------------------------------------------------------
// Message reader

struct LeitorMensagensMbox::Arquivo {
    QFile f;
};

LeitorMensagensMbox::LeitorMensagensMbox(QString caminho, qint64 tamanho_bloco, DeveParar deve_parar)
    : _caminho(std::move(caminho)), _tamanho_bloco(tamanho_bloco < 1 ? TAMANHO_BLOCO_PADRAO : tamanho_bloco),
      _deve_parar(std::move(deve_parar)) {}

LeitorMensagensMbox::~LeitorMensagensMbox() {
    fechar();
}

// A failed open also marks the reader as finished, so later calls to `proxima` return false and do
// not try again.
void LeitorMensagensMbox::abrir() {
    _aberto = true;
    _arquivo = new Arquivo;
    _arquivo->f.setFileName(_caminho);
    QString motivo;
    bool permissao = false;
    if (!platform::abrir_arquivo_regular(_arquivo->f, QIODevice::Unbuffered, &motivo, &permissao)) {
        fechar();
        _terminado = true;
        throw ErroArquivoMbox(_caminho, motivo, permissao);
    }
}

void LeitorMensagensMbox::fechar() {
    delete _arquivo;
    _arquivo = nullptr;
}

// Adds one block to the buffer, lets the scanner look at it and returns false at the end of the
// file. `_base_buffer` is the file offset of the buffer's first byte and must move whenever bytes
// are dropped from the front.
bool LeitorMensagensMbox::ler_bloco() {
    // Drop what was handed out already; keep the message being assembled.
    const qsizetype descartar = qsizetype(_inicio_atual - _base_buffer);
    if (descartar > 0) {
        _buffer.remove(0, descartar);
        _base_buffer = _inicio_atual;
    }
    const qsizetype antes = _buffer.size();
    _buffer.resize(antes + qsizetype(_tamanho_bloco));
    const qint64 n = platform::ler(_arquivo->f, _buffer.data() + antes, _tamanho_bloco);
    if (n < 0) {
        const QString motivo = _arquivo->f.errorString();
        _buffer.resize(antes);
        fechar();
        _terminado = true;
        throw ErroArquivoMbox(_caminho, motivo);
    }
    _buffer.resize(antes + qsizetype(n));
    if (n == 0) {
        _scanner.finalizar(_inicios);
        // The end of the file may have confirmed a start that was still open; the buffer is then
        // cut up to it so that this last message follows the kept bytes.
        if (_cortando && _proximo_inicio < _inicios.size())
            descartar_ate(_inicios[_proximo_inicio]);
        return false;
    }
    _scanner.alimentar(_buffer.constData() + antes, qsizetype(n), _inicios);
    if (_limite_mensagem > 0) {
        // This function is called when no start is waiting, so a start in the list now came from
        // this block.
        const bool fim_conhecido = _proximo_inicio < _inicios.size();
        const qint64 pendente_antes = _scanner.candidato_pendente();
        // A "From " line inside the first bytes could still end the message below the limit. With
        // a limit of 1000 and a candidate at byte 990 of the message, cutting waits for the
        // decision.
        if (!_cortando && !fim_conhecido && qint64(_buffer.size()) > _limite_mensagem &&
            (pendente_antes < 0 || pendente_antes >= _base_buffer + _limite_mensagem)) {
            // The message being assembled (the whole buffer, from _inicio_atual) is past the
            // limit, and no "From " line inside the part kept is still waiting for its decision.
            _cortando = true;
            // While cutting, `_retomada` is the file offset of the byte that sits at position
            // `_limite_mensagem` in the buffer.
            _retomada = _base_buffer + _limite_mensagem;
        }
        if (_cortando) {
            // Keep what may still begin the next message: a start found, or a "From " line
            // not yet decided.
            const qint64 pendente = _scanner.candidato_pendente();
            descartar_ate(fim_conhecido   ? _inicios[_proximo_inicio]
                          : pendente >= 0 ? pendente
                                          : _scanner.bytes_lidos());
        }
    }
    return true;
}

// Removes bytes behind the kept part, up to file offset `ate`. With a limit of 1000 and
// `_retomada` at 1000, an `ate` of 5000 removes 4000 bytes, and offset 5000 then sits at position
// 1000.
void LeitorMensagensMbox::descartar_ate(qint64 ate) {
    if (ate <= _retomada)
        return;
    _buffer.remove(qsizetype(_limite_mensagem), qsizetype(ate - _retomada));
    _retomada = ate;
}

// Each round uses a start already found, else the end of the file, else reads another block.
// Opening waits for the first call, so errors in opening the file are thrown from here.
bool LeitorMensagensMbox::proxima(MensagemMbox &saida, bool incluir_branca) {
    if (_terminado)
        return false;
    if (!_aberto)
        abrir();
    for (;;) {
        qint64 fim = -1;
        if (_proximo_inicio < _inicios.size()) {
            fim = _inicios[_proximo_inicio++];
            // Emptied once used up, so the list does not grow with the number of messages in the
            // file.
            if (_proximo_inicio == _inicios.size()) {
                _inicios.clear();
                _proximo_inicio = 0;
            }
        } else if (_fim_arquivo) {
            fim = _scanner.bytes_lidos();
            // Nothing is left after the last message handed out, which is also how an empty file
            // ends.
            if (fim <= _inicio_atual) {
                _terminado = true;
                fechar();
                return false;
            }
        }
        if (fim >= 0) {
            if (_deve_parar && _deve_parar()) {
                // `_parado` lets a stop on request be told from a normal end, as both return
                // false.
                _parado = _terminado = true;
                fechar();
                return false;
            }
            const FaixaMensagem faixa{_inicio_atual, fim};
            const bool cortada = _cortando;
            // The view points into `_buffer`, so it must be used or copied before the next call,
            // which may move or drop those bytes.
            const QByteArrayView bytes =
                cortada ? QByteArrayView(_buffer.constData(), qsizetype(_limite_mensagem))
                        : QByteArrayView(_buffer.constData() + (_inicio_atual - _base_buffer), faixa.tamanho());
            if (cortada) {
                // The next message starts right after the kept first bytes.
                _cortando = false;
                // Restores the link between offsets and positions after a cut: with a limit of
                // 1000 and the next start at 5000, the base becomes 4000 and that start is found
                // at position 1000.
                _base_buffer = fim - _limite_mensagem;
            }
            _inicio_atual = fim;
            qsizetype numero = -1;
            // A blank first piece takes no number and is skipped unless asked for, so the message
            // after it is number 0, as in `faixa_da_mensagem`.
            if (_primeira && eh_em_branco(bytes)) {
                _primeira = false;
                if (!incluir_branca)
                    continue;
            } else {
                _primeira = false;
                numero = _proximo_numero++;
            }
            saida.faixa = faixa;
            saida.numero = numero;
            saida.bytes = bytes;
            saida.cortada = cortada;
            return true;
        }
        if (_deve_parar && _deve_parar()) {
            _parado = _terminado = true;
            fechar();
            return false;
        }
        if (!ler_bloco())
            _fim_arquivo = true;
    }
}

void percorrer_mensagens_mbox(const QString &caminho, const std::function<bool(const MensagemMbox &)> &fn,
                              qint64 tamanho_bloco, const DeveParar &deve_parar) {
    // The reader is local, so the file is closed on every way out, including when `fn` returns
    // false or throws.
    LeitorMensagensMbox leitor(caminho, tamanho_bloco, deve_parar);
    MensagemMbox m;
    while (leitor.proxima(m))
        if (!fn(m))
            break;
}

} // namespace mailstore
