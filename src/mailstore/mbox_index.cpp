/*
 * Turns an mbox file into message ranges, counts, headers or whole messages for callers that want
 * a reason to show rather than an exception. Most paths start from one index pass, which yields
 * byte ranges plus a flag saying that the first range is blank and must not be numbered. The lazy
 * sequence keeps that index and an open file between calls, and reads one header per request.
 * Counting needs only the index, and the folder count adds up the per-file counts. Splitting
 * bypasses the index and streams the messages from a reader of its own.
 */
#include "mailstore/mbox_index.h"

#include "mailstore/naming.h"
#include "mailstore/nomes_ignorados.h"
#include "mailstore/percurso_pastas.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"

#include <QDirIterator>
#include <QFileInfo>

#include <new>

namespace mailstore {

QString texto_progresso_indice(const QString &caminho, qint64 lidos, qint64 total) {
    // The percentage is capped and an empty file counts as done: 250 of 1000 gives 25, 1200 of
    // 1000 gives 100, and a total of 0 gives 100 without dividing.
    const qint64 pct = std::min<qint64>(100, total > 0 ? lidos * 100 / total : 100);
    return QStringLiteral("Reading the structure of \"") + traduzir_nome_padrao(QFileInfo(caminho).fileName()) +
           QStringLiteral("\"... ") + QString::number(pct) + u'%';
}

IndiceJanela indexar_mensagens_mbox(const QString &caminho_arquivo, qint64 tamanho_bloco,
                                    const callback_progresso &progresso, const BombaEventos &bomba) {
    IndiceJanela r;
    try {
        const auto idx = indexar_arquivo_mbox(caminho_arquivo, tamanho_bloco, {}, [&](qint64 lidos, qint64 total) {
            if (progresso)
                progresso(texto_progresso_indice(caminho_arquivo, lidos, total));
            if (bomba)
                bomba();
        });
        // This copies the ranges, so memory can still run out here after the indexing itself
        // succeeded.
        r.faixas = idx->faixas;
        r.primeira_em_branco = idx->primeira_em_branco;
        // Size and time come from the index, not from a new look at the disk, so a later
        // comparison is against the content that was indexed.
        r.estado = platform::EstadoArquivo{true, true, idx->tamanho_arquivo, idx->mtime_ns};
    } catch (const std::bad_alloc &) {
        r.erro = TEXTO_SEM_MEMORIA_INDICE;
    } catch (const ErroArquivoMbox &) {
        r.erro = TEXTO_ARQUIVO_EM_USO_INDICE;
    } catch (const std::exception &e) {
        r.erro = TEXTO_ERRO_INESPERADO + QString::fromLocal8Bit(e.what());
    }
    // Keeps the rule that a result with an error carries no ranges.
    if (r.erro)
        r.faixas.clear();
    return r;
}

bool SequenciaPorFaixa::proxima(MensagemPorFaixa &item) {
    if (!_iniciado) {
        // Set before indexing, so if the pump throws, a later call finds no open file and ends the
        // sequence instead of indexing again.
        _iniciado = true;
        _indice = indexar_mensagens_mbox(_caminho, TAMANHO_BLOCO_PADRAO, {}, _bomba);
        if (_ao_indexar)
            _ao_indexar(_indice.erro);
        if (_indice.faixas.empty())
            return false;
        _proxima = _indice.primeira_em_branco ? 1 : 0;
        _arquivo = std::make_unique<QFile>(_caminho);
        QString motivo;
        bool permissao = false;
        if (!platform::abrir_arquivo_regular(*_arquivo, QIODevice::Unbuffered, &motivo, &permissao)) {
            _arquivo.reset();
            // Moves past the last range before throwing, so a further call returns false.
            _proxima = _indice.faixas.size();
            throw ErroArquivoMbox(_caminho, motivo, permissao);
        }
    }
    if (!_arquivo || _proxima >= _indice.faixas.size()) {
        _arquivo.reset();
        return false;
    }
    // The position advances before the header is read: if that read throws, the next call goes on
    // with the following message.
    const FaixaMensagem f = _indice.faixas[_proxima++];
    item.inicio = f.inicio;
    item.fim = f.fim;
    item.cabecalho = ler_cabecalho_faixa_mbox(*_arquivo, f.inicio, f.fim);
    return true;
}

qsizetype contar_mensagens_mbox(const QString &caminho_arquivo, const callback_progresso &progresso,
                                const BombaEventos &bomba, std::optional<QString> *erro) {
    if (caminho_arquivo.isEmpty() || !platform::estado_arquivo(caminho_arquivo).existe)
        return 0;
    const IndiceJanela idx = indexar_mensagens_mbox(caminho_arquivo, TAMANHO_BLOCO_PADRAO, progresso, bomba);
    if (erro)
        *erro = idx.erro;
    if (idx.faixas.empty())
        return 0;
    // Three ranges with a blank first one count as 2, matching what the sequence delivers.
    return qsizetype(idx.faixas.size()) - (idx.primeira_em_branco ? 1 : 0);
}

qsizetype contar_mensagens_arvore(const QString &diretorio, std::optional<QString> *erro,
                                  QList<FalhaLeituraArquivo> *falhas) {
    if (diretorio.isEmpty() || !platform::eh_pasta(diretorio))
        return 0;
    qsizetype total = 0;
    // Links followed, each real file once, the program's temporary files left out.
    VisitaPastas visita;
    visita.arquivo = [&](const QString &caminho) {
        const QString nome = QFileInfo(caminho).fileName();
        for (const QString &sufixo : SUFIXOS_IGNORADOS_ARVORE)
            if (nome.endsWith(sufixo, Qt::CaseSensitive))
                return;
        std::optional<QString> erro_arquivo;
        total += contar_mensagens_mbox(caminho, {}, {}, &erro_arquivo);
        // Overwritten after each counted file, success included, so a failure followed by a
        // readable file leaves no reason here. With no file counted, the caller's value stays
        // untouched.
        if (erro)
            *erro = erro_arquivo;
        if (falhas && erro_arquivo)
            falhas->append({caminho, *erro_arquivo});
    };
    percorrer_pastas(diretorio, visita);
    return total;
}

ListaMensagens dividir_mensagens_mbox(const QString &caminho_arquivo, qint64 tamanho_bloco) {
    ListaMensagens r;
    try {
        LeitorMensagensMbox leitor(caminho_arquivo, tamanho_bloco);
        MensagemMbox m;
        // Each entry gets its own copy of the bytes, so the whole file's messages are held in
        // memory at once.
        while (leitor.proxima(m))
            r.mensagens.append(m.bytes.toByteArray());
    } catch (const std::bad_alloc &) {
        // Drops the messages already gathered, so a partial list can't pass for the full file.
        r.mensagens.clear();
        r.erro = QStringLiteral(
            "There wasn't enough memory (RAM) on this machine to read that file -- it is too large. Close other "
            "programs to free up memory and try again, or use a machine with more RAM available for that specific "
            "account.");
    } catch (const ErroArquivoMbox &) {
        r.mensagens.clear();
        r.erro = QStringLiteral(
            "It wasn't possible to open that file right now -- it is probably in use/locked by Thunderbird (syncing "
            "that account, for example). Close Thunderbird completely (also check its icon in the system tray, near "
            "the clock) and try again.");
    } catch (const std::exception &e) {
        r.mensagens.clear();
        r.erro = TEXTO_ERRO_INESPERADO + QString::fromLocal8Bit(e.what());
    }
    return r;
}

} // namespace mailstore
