// Timings of the mbox engine: the range index of one file and the iteration of
// every message's header with its decoded Subject.
#include "bench.h"

#include "mailstore/intencao_anexo.h"
#include "mailstore/mbox_append.h"
#include "mailstore/mbox_headers.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/mbox_stream.h"
#include "mailstore/palavras_codificadas.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace {

void linha_final(qint64 mensagens, qint64 bytes, double segundos) {
    std::printf("peak_rss_bytes=%lld\n", bench_peak_rss_bytes());
    std::printf("messages=%lld bytes=%lld seconds=%.3f\n", mensagens, bytes, segundos);
}

int bench_index(const QStringList &args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tivore-bench index FILE\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    try {
        const auto idx = mailstore::indexar_arquivo_mbox(args.first());
        const double s = t.nsecsElapsed() / 1e9;
        linha_final(idx->quantidade_mensagens(), idx->tamanho, s);
    } catch (const mailstore::ErroArquivoMbox &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

int bench_headers(const QStringList &args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tivore-bench headers FILE\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    qint64 mensagens = 0, bytes_assuntos = 0;
    try {
        auto seq = mailstore::iterar_cabecalhos_mbox(args.first());
        mailstore::ItemCabecalhoMbox item;
        while (seq.proxima(item)) {
            ++mensagens;
            const auto assunto = mailstore::extrair_cabecalho_mensagem(item.cabeca, QStringLiteral("Subject"));
            if (assunto)
                bytes_assuntos += decode_mime_words(*assunto).size();
        }
    } catch (const mailstore::ErroArquivoMbox &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("subject_chars=%lld\n", bytes_assuntos);
    linha_final(mensagens, QFileInfo(args.first()).size(), s);
    return 0;
}

// Every message range of SRC appended to DST by the verified append (written in
// batches, forced to disk, read back and compared), marks kept: an empty DST ends
// byte-identical to SRC. The time covers the index of SRC too.
int bench_append(const QStringList &args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tivore-bench append SRC_MBOX DST_MBOX\n");
        return 2;
    }
    // As at the program's start: a killed earlier run's unproven tail goes first.
    for (const QString &linha : mailstore::reparar_anexos_interrompidos())
        std::fprintf(stderr, "%s\n", qPrintable(linha));
    QElapsedTimer t;
    t.start();
    qint64 mensagens = 0, bytes = 0;
    try {
        const auto idx = mailstore::indexar_arquivo_mbox(args.at(0));
        std::vector<mailstore::FaixaMensagem> faixas = idx->faixas;
        if (idx->primeira_em_branco && !faixas.empty())
            faixas.erase(faixas.begin());
        const platform::EstadoArquivo estado{true, true, idx->tamanho_arquivo, idx->mtime_ns};
        const ResultadoSimples r = mailstore::anexar_faixas_mbox(args.at(0), faixas, args.at(1), {}, {}, {}, &estado,
                                                                 mailstore::MarcaAnexada::Manter);
        if (!r.ok) {
            std::fprintf(stderr, "append failed: %s\n", qPrintable(r.erro));
            return 1;
        }
        mensagens = idx->quantidade_mensagens();
        for (const auto &f : faixas)
            bytes += f.tamanho();
    } catch (const mailstore::ErroArquivoMbox &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    linha_final(mensagens, bytes, t.nsecsElapsed() / 1e9);
    return 0;
}

} // namespace

TIVORE_BENCH("index", "FILE", bench_index);
TIVORE_BENCH("append", "SRC_MBOX DST_MBOX", bench_append);
TIVORE_BENCH("headers", "FILE", bench_headers);
