/*
 * Builds a copy of a mail file from the byte ranges to keep, then swaps it in for the source.
 * Control runs one way: the ranges are sorted and tested, the source is opened and compared with
 * its indexed state, the bytes are copied into a temporary file, that file is verified, the
 * caller's hook runs, and the replace is tried. The indexed size and time tie the steps together,
 * because the ranges mean nothing once the source has changed. Failures come back as a result with
 * a text, while a cancel leaves as an exception after the temporary file is discarded.
 */
#include "mailstore/mbox_rewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "mailstore/escrita_verificada.h"
#include "mailstore/substituicao_verificada.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <algorithm>

namespace mailstore {

namespace {
const QString TEXTO_ORIGEM_MUDOU = QStringLiteral("The source file changed while it was being read.");
const QString TEXTO_TAMANHO_TEMP = QStringLiteral("Temporary file size differs from what was expected.");
const QString TEXTO_FAIXAS_SOBREPOSTAS =
    QStringLiteral("The messages to keep overlap or lie outside the file. Nothing was changed.");

} // namespace

QString texto_temporario_impedido(const QString &caminho_temp) {
    return QStringLiteral("\"%1\" is in the way of the temporary file (it is a link or a folder, not a file of "
                          "this program). Nothing was changed; remove it and retry.")
        .arg(QDir::toNativeSeparators(caminho_temp));
}

// Sorting by start lets each range be compared with just the last merged one. For example {10,20},
// {0,10}, {30,40} becomes {0,20}, {30,40}, while {0,10}, {5,8} gives no result.
std::optional<std::vector<FaixaMensagem>> unir_faixas(std::vector<FaixaMensagem> faixas) {
    std::sort(faixas.begin(), faixas.end(), [](const FaixaMensagem &a, const FaixaMensagem &b) {
        return a.inicio != b.inicio ? a.inicio < b.inicio : a.fim < b.fim;
    });
    std::vector<FaixaMensagem> unidas;
    for (const FaixaMensagem &f : faixas) {
        if (f.inicio < 0 || f.fim < f.inicio)
            return std::nullopt;
        // An empty range adds no bytes, so it is dropped before the overlap test and cannot fail
        // it, even at a position inside another range.
        if (f.fim == f.inicio)
            continue;
        if (!unidas.empty() && f.inicio < unidas.back().fim)
            return std::nullopt; // the shared bytes would be written twice
        if (!unidas.empty() && unidas.back().fim == f.inicio)
            unidas.back().fim = f.fim;
        else
            unidas.push_back(f);
    }
    return unidas;
}

QString arquivo_por_tras_do_link(const QString &caminho) {
    if (platform::tipo_entrada(caminho) != platform::TipoEntrada::Link)
        return caminho;
    // When the link cannot be resolved, the given path is kept and the later steps work on that
    // path.
    const QString real = platform::caminho_canonico(caminho);
    return real.isEmpty() ? caminho : real;
}

// Equality is required on both values, so a file whose modification time moved backwards counts as
// changed too, and so does one that no longer exists.
bool arquivo_inalterado(const QString &caminho, const platform::EstadoArquivo &estado_indexado) {
    const platform::EstadoArquivo agora = platform::estado_arquivo(caminho);
    return agora.existe && agora.tamanho == estado_indexado.tamanho && agora.mtime_ns == estado_indexado.mtime_ns;
}

ResultadoSimples regravar_origem_sem_faixas(const QString &caminho_origem,
                                            const std::vector<FaixaMensagem> &faixas_mantidas,
                                            const platform::EstadoArquivo &estado_indexado,
                                            const OpcoesRegravacao &opcoes) {
    // Through a link, the temporary file sits beside the real file and replaces it.
    const QString caminho_real = arquivo_por_tras_do_link(caminho_origem);
    const auto unidas = unir_faixas(faixas_mantidas);
    // The merged ranges are in order and none starts below zero, so testing the last end covers
    // them all. An empty list passes and produces an empty file.
    if (!unidas || (!unidas->empty() && unidas->back().fim > estado_indexado.tamanho))
        return ResultadoSimples::falha(TEXTO_FAIXAS_SOBREPOSTAS);
    qint64 tamanho_esperado = 0;
    for (const auto &f : *unidas)
        tamanho_esperado += f.tamanho();

    // Declared outside the try block so that the handlers at the end can still discard it.
    SubstitutoVerificado temp;
    try {
        {
            platform::ArquivoNativo origem(caminho_origem);
            if (QString e; !platform::abrir_arquivo_regular(origem, QIODevice::Unbuffered, &e))
                return ResultadoSimples::falha(e);
            // Compared before the temporary file is created, so a stale index costs no copying and
            // this exit has nothing to discard.
            if (!arquivo_inalterado(caminho_origem, estado_indexado))
                return ResultadoSimples::falha(TEXTO_ARQUIVO_MUDOU_DESDE_INDICE);
            // What a killed run left beside this file is never mail, and no live run owns it.
            remover_temporarios_abandonados(caminho_real);
            // The new file takes the source's place: it keeps its access rights
            // (a private mail file must not become readable by others).
            if (const platform::ResultadoArquivo r =
                    temp.criar(caminho_real, platform::permissoes_arquivo(caminho_real));
                !r)
                return ResultadoSimples::falha(texto_falha_escrita(r, caminho_real));
            // From here on the temporary file exists, so a failure inside the copy has to go
            // through this helper, which discards it before reporting.
            auto falhar = [&](const QString &e) {
                temp.descartar();
                return ResultadoSimples::falha(e);
            };
            // The buffer is no larger than the data needs: 3000 bytes to keep give a 3000-byte
            // buffer, and nothing to keep gives one byte that the loop never uses.
            QByteArray pedaco(
                qsizetype(std::min<qint64>(TAMANHO_BLOCO_REGRAVACAO, std::max<qint64>(tamanho_esperado, 1))),
                Qt::Uninitialized);
            qint64 escritos = 0, desde_fsync = 0;
            for (const FaixaMensagem &f : *unidas) {
                // Ranges are written one after another without gaps. With {0,100} and {250,300}
                // the byte at 250 lands at position 100 and the new file has 150 bytes.
                if (!origem.seek(f.inicio))
                    return falhar(TEXTO_ORIGEM_MUDOU);
                qint64 restante = f.tamanho();
                while (restante > 0) {
                    const qint64 n = platform::ler(origem, pedaco.data(), std::min<qint64>(pedaco.size(), restante));
                    if (n < 0)
                        return falhar(origem.errorString());
                    // The range was inside the indexed size, so an end of file here means the
                    // source became shorter.
                    if (n == 0)
                        return falhar(TEXTO_ORIGEM_MUDOU);
                    if (auto r = temp.escrever(QByteArrayView(pedaco.constData(), qsizetype(n))); !r) {
                        // Raises the space figure to at least what is still to be written: with
                        // 1000 bytes expected and 400 written, it becomes 600 or more.
                        r.necessario = std::max(r.necessario, tamanho_esperado - escritos);
                        return falhar(texto_falha_escrita(r, caminho_real));
                    }
                    restante -= n;
                    escritos += n;
                    desde_fsync += n;
                    // The count runs on across ranges. Forcing in portions leaves less for the
                    // final call to do at once.
                    if (desde_fsync >= FSYNC_A_CADA) {
                        if (auto r = temp.forcar(); !r)
                            return falhar(texto_falha_escrita(r, caminho_real));
                        desde_fsync = 0;
                    }
                    if (opcoes.progresso && tamanho_esperado > 0)
                        opcoes.progresso(QStringLiteral("Cleaning up the source folder... %1%")
                                             .arg(std::min<qint64>(100, escritos * 100 / tamanho_esperado)));
                    // A cancel thrown here passes through the handler below, which discards the
                    // temporary file.
                    if (opcoes.bomba)
                        opcoes.bomba();
                }
            }
            if (auto r = temp.forcar(); !r)
                return falhar(texto_falha_escrita(r, caminho_real));
        }
        // `origem` went out of scope with the block above, so this function no longer holds the
        // source open, which on Windows could block the replace.
        if (temp.escritos() != tamanho_esperado) {
            temp.descartar();
            return ResultadoSimples::falha(TEXTO_TAMANHO_TEMP);
        }
        // Forced to disk and read back whole before it may take the source's place.
        if (const QString e = temp.verificar(); !e.isEmpty()) {
            temp.descartar();
            return ResultadoSimples::falha(e);
        }
        // Placed outside the retry loop, so the hook runs once however many replace attempts
        // follow.
        if (opcoes.antes_da_troca)
            if (const QString e = opcoes.antes_da_troca(temp.caminho(), temp.identidade(), temp.escritos());
                !e.isEmpty()) {
                temp.descartar();
                return ResultadoSimples::falha(e);
            }
        for (int tentativa = 0;; ++tentativa) {
            // Repeated on every attempt, because another program may add mail during the pause and
            // replacing the file then would lose it.
            if (!arquivo_inalterado(caminho_origem, estado_indexado)) {
                temp.descartar();
                return ResultadoSimples::falha(TEXTO_ARQUIVO_MUDOU_DESDE_INDICE);
            }
            platform::ResultadoArquivo r = platform::impedimento_de_escrita(caminho_origem);
            // The link's own place tells which profile holds the folder; the real file may lie elsewhere.
            if (r && caminho_real != caminho_origem)
                r = platform::impedimento_de_escrita(caminho_real);
            // `r` is true while nothing stands in the way, so the replace is tried only when the
            // checks above passed.
            if (r)
                r = temp.substituir(caminho_real);
            if (r)
                break;
            // Only a refusal may pass (another program's hold); a read-only file or a changed temporary file stays so.
            const bool passageira =
                r.causa == platform::CausaFalha::em_uso || r.causa == platform::CausaFalha::sem_permissao;
            // `tentativa` counts from 0, so the fifth refusal ends the loop without a further
            // wait: at most four pauses of 500 ms, two seconds in all.
            if (!passageira || tentativa + 1 >= TENTATIVAS_SUBSTITUICAO) {
                temp.descartar();
                return ResultadoSimples::falha(texto_falha_escrita(r, caminho_real));
            }
            QThread::msleep(PAUSA_SUBSTITUICAO_MS);
            if (opcoes.processar_eventos)
                opcoes.processar_eventos();
        }
        return ResultadoSimples::sucesso({});
    } catch (const LimpezaCancelada &) {
        // A cancel is passed on so that the caller can tell it from a failure; the next handler
        // turns standard exceptions into a result.
        temp.descartar();
        throw;
    } catch (const std::exception &e) {
        temp.descartar();
        return ResultadoSimples::falha(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace mailstore
