/*
 * Reads an mbox file in three forms: whole raw messages, byte ranges, and just the leading header
 * bytes of each message. Raw messages come from one sequential pass of the block reader. Headers
 * take two passes: the file is indexed in full first, then each range is read at its indexed
 * offset, through a window that serves neighbouring small ranges from one read. The blank line
 * test decides when enough of a message has been read to hold its header.
 */
#include "mailstore/mbox_stream.h"

#include "platform/file_ops.h"
#include <cstring>

namespace mailstore {

bool contem_linha_em_branco(QByteArrayView bytes) {
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const void *q = std::memchr(p + i, '\n', size_t(n - i));
        if (!q)
            return false;
        // A blank line needs a line feed before it, so the run is tested from the byte after one.
        // In "a\r\n\r\nb" the first line feed is at 2, the run covers the "\r" at 3 and meets the
        // second line feed at 4.
        qsizetype j = static_cast<const char *>(q) - p + 1;
        while (j < n && eh_espaco_ascii(static_cast<unsigned char>(p[j]))) {
            if (p[j] == '\n')
                return true;
            ++j;
        }
        // The run held no line feed, so the search can resume after it without missing one; no
        // byte is tested for whitespace twice.
        i = j;
    }
    return false;
}

bool SequenciaMensagensBrutas::proxima(QByteArray &mensagem) {
    MensagemMbox m;
    if (!_leitor->proxima(m))
        return false;
    // The view dies at the reader's next call, so the caller gets a copy of its own.
    mensagem = m.bytes.toByteArray();
    return true;
}

SequenciaMensagensBrutas iterar_mensagens_mbox_bruto(const QString &caminho_arquivo, qint64 tamanho_bloco,
                                                     const DeveParar &deve_parar) {
    return SequenciaMensagensBrutas(caminho_arquivo, tamanho_bloco, deve_parar);
}

std::optional<std::vector<FaixaMensagem>> indexar_faixas_mbox(const QString &caminho_arquivo, qint64 tamanho_bloco,
                                                              const DeveParar &deve_parar,
                                                              const AoProgredir &ao_progredir) {
    auto idx = indexar_arquivo_mbox(caminho_arquivo, tamanho_bloco, deve_parar, ao_progredir);
    if (!idx)
        return std::nullopt;
    return std::move(idx->faixas);
}

QByteArray ler_cabecalho_faixa_mbox(QFile &f, qint64 inicio, qint64 fim, qint64 minimo) {
    const qint64 tamanho = std::max<qint64>(0, fim - inicio);
    // At least 1, because growth multiplies this number and 0 would stay 0. An empty range still
    // gives 0 and returns empty bytes.
    qint64 quantidade = std::min(tamanho, std::max<qint64>(1, minimo));
    for (;;) {
        if (!f.seek(inicio))
            throw ErroArquivoMbox(f.fileName(), f.errorString());
        QByteArray lido(qsizetype(quantidade), Qt::Uninitialized);
        qint64 total = 0;
        // One read may give fewer bytes than asked, so it repeats until the amount is complete or
        // the file ends.
        while (total < quantidade) {
            const qint64 n = platform::ler(f, lido.data() + total, quantidade - total);
            if (n < 0)
                throw ErroArquivoMbox(f.fileName(), f.errorString());
            if (n == 0)
                break;
            total += n;
        }
        // Drops the uninitialized tail before the bytes are searched or returned.
        lido.truncate(qsizetype(total));
        if (quantidade >= tamanho || total < quantidade || contem_linha_em_branco(lido) ||
            quantidade >= LIMITE_CABECALHO_MAXIMO)
            return lido;
        // Each round reads again from the start of the range, so a blank line across the old end
        // is found. With the default the sizes are 262144, 1048576, 4194304, 16777216, cut to the
        // range's size.
        quantidade = std::min({tamanho, quantidade * 4, LIMITE_CABECALHO_MAXIMO});
    }
}

namespace {
// Most bytes of consecutive ranges read in one step for their header reads.
constexpr qint64 JANELA_CABECALHOS = 4194304;
} // namespace

// The same bytes as ler_cabecalho_faixa_mbox on this range, taken from one read
// that covers it and the ranges after it (the file is read once in large steps
// instead of once per message). A range the window does not hold whole, or whose
// first read would hold no blank line, is read on its own as before.
QByteArray JanelaCabecalhosMbox::ler(QFile &arquivo, const std::vector<FaixaMensagem> &faixas, size_t k,
                                     bool sem_copia) {
    const FaixaMensagem &faixa = faixas[k];
    const qint64 tamanho = std::max<qint64>(0, faixa.fim - faixa.inicio);
    auto na_janela = [&] { return faixa.inicio >= _inicio_janela && faixa.fim <= _inicio_janela + _janela.size(); };
    if (!na_janela() && tamanho <= JANELA_CABECALHOS) {
        qint64 fim = faixa.fim;
        // Extends the window over adjoining ranges while it stays within the limit. With ranges of
        // 1, 1 and 3 MiB it stops at 2 MiB, since the third would make 5, and that one opens the
        // next window.
        for (size_t j = k + 1;
             j < faixas.size() && faixas[j].inicio == fim && faixas[j].fim - faixa.inicio <= JANELA_CABECALHOS; ++j)
            fim = faixas[j].fim;
        if (!arquivo.seek(faixa.inicio))
            throw ErroArquivoMbox(arquivo.fileName(), arquivo.errorString());
        _janela.resize(qsizetype(fim - faixa.inicio));
        qint64 total = 0;
        while (total < fim - faixa.inicio) {
            const qint64 n = platform::ler(arquivo, _janela.data() + total, fim - faixa.inicio - total);
            if (n < 0)
                throw ErroArquivoMbox(arquivo.fileName(), arquivo.errorString());
            if (n == 0)
                break;
            total += n;
        }
        // After a short read the size must match the bytes really read, since it decides which
        // ranges count as held. A range cut off here falls through to its own read below.
        _janela.truncate(qsizetype(total));
        _inicio_janela = faixa.inicio;
    }
    if (na_janela()) {
        const QByteArrayView primeira_leitura(_janela.constData() + (faixa.inicio - _inicio_janela),
                                              qsizetype(std::min(tamanho, LIMITE_CABECALHO_BYTES)));
        if (primeira_leitura.size() >= tamanho || contem_linha_em_branco(primeira_leitura))
            return sem_copia ? QByteArray::fromRawData(primeira_leitura.data(), primeira_leitura.size())
                             : primeira_leitura.toByteArray();
    }
    return ler_cabecalho_faixa_mbox(arquivo, faixa.inicio, faixa.fim);
}

SequenciaCabecalhosMbox::SequenciaCabecalhosMbox(QString caminho, DeveParar deve_parar, AoProgredir ao_indexar)
    : _caminho(std::move(caminho)), _deve_parar(std::move(deve_parar)), _ao_indexar(std::move(ao_indexar)) {}

bool SequenciaCabecalhosMbox::proxima(ItemCabecalhoMbox &item) {
    if (_terminado)
        return false;
    if (!_iniciado) {
        _iniciado = true;
        try {
            _indice = indexar_arquivo_mbox(_caminho, TAMANHO_BLOCO_PADRAO, _deve_parar, _ao_indexar);
        } catch (...) {
            _terminado = true;
            throw;
        }
        if (!_indice || _indice->faixas.empty()) {
            _terminado = true;
            return false;
        }
        _estado = platform::EstadoArquivo{true, true, _indice->tamanho_arquivo, _indice->mtime_ns};
        // Numbering still starts at 0, so range 1 becomes message 0. A file of three ranges with a
        // blank first one yields indices 0 and 1, each with a total of 3.
        if (_indice->primeira_em_branco)
            _proxima_faixa = 1;
        _arquivo = std::make_unique<QFile>(_caminho);
        QString motivo;
        bool permissao = false;
        if (!platform::abrir_arquivo_regular(*_arquivo, QIODevice::Unbuffered, &motivo, &permissao)) {
            _arquivo.reset();
            _terminado = true;
            throw ErroArquivoMbox(_caminho, motivo, permissao);
        }
    }
    if (_proxima_faixa >= _indice->faixas.size() || (_deve_parar && _deve_parar())) {
        _arquivo.reset();
        _terminado = true;
        return false;
    }
    const FaixaMensagem faixa = _indice->faixas[_proxima_faixa++];
    try {
        item.cabeca = _janela.ler(*_arquivo, _indice->faixas, _proxima_faixa - 1);
    } catch (...) {
        // Ending the stream here makes later calls return false instead of retrying or skipping to
        // the next range.
        _arquivo.reset();
        _terminado = true;
        throw;
    }
    item.indice = _proximo_numero++;
    item.total = qsizetype(_indice->faixas.size());
    item.faixa = faixa;
    return true;
}

SequenciaCabecalhosMbox iterar_cabecalhos_mbox(const QString &caminho_arquivo, const DeveParar &deve_parar,
                                               const AoProgredir &ao_indexar) {
    return SequenciaCabecalhosMbox(caminho_arquivo, deve_parar, ao_indexar);
}

bool parece_mbox(const QString &caminho) {
    QFile f(caminho);
    if (platform::estado_arquivo(caminho).tamanho == 0 || !platform::abrir_arquivo_regular(f, {}, nullptr))
        return false;
    // Tests these five bytes only, not the header lines the scanner demands after them. A shorter
    // file gives fewer bytes and compares unequal.
    return f.read(5) == "From ";
}

} // namespace mailstore
