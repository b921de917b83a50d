#pragma once
// Safe rewrite of an mbox file that keeps only some of its byte ranges: the kept
// ranges go to a temporary file beside the source, which is forced to disk,
// checked and then atomically replaces the source. On any failure the source is
// untouched and the temporary file is gone.
#include "base/resultado.h"
#include "mailstore/escrita_verificada.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/mbox_tipos.h"
#include "platform/file_ops.h"

#include <QString>

#include <functional>
#include <vector>

namespace mailstore {

inline constexpr qint64 TAMANHO_BLOCO_REGRAVACAO = 8388608; // most bytes read and written in one step
inline constexpr qint64 FSYNC_A_CADA = 67108864;            // forced to disk after this many bytes
inline constexpr int TENTATIVAS_SUBSTITUICAO = 5;
inline constexpr int PAUSA_SUBSTITUICAO_MS = 500;
inline const QString SUFIXO_TEMP_REGRAVACAO = QStringLiteral(".organizador_tmp");

inline const QString TEXTO_ARQUIVO_MUDOU_DESDE_INDICE =
    QStringLiteral("The file changed after it was read (its size or modification time is different). "
                   "Nothing was changed; read the folder again and retry.");

// The error given when a link or folder stands where the temporary file goes.
QString texto_temporario_impedido(const QString &caminho_temp);

struct OpcoesRegravacao {
    callback_progresso progresso;            // "Cleaning up the source folder... N%"
    BombaEventos bomba;                      // after every step; may throw LimpezaCancelada
    std::function<void()> processar_eventos; // between replace attempts (no cancel test)
    // Once the new file is proven, before the first replace attempt: gets its path, identity
    // and size (what the file will be once replaced) and returns an empty text to go on, or why
    // not (then nothing is replaced and that text is the error). A journal line goes here.
    std::function<QString(const QString &temporario, const platform::IdentidadeArquivo &novo, qint64 tamanho)>
        antes_da_troca;
};

// Rewrites `caminho_origem` with only `faixas_mantidas` (any order; ranges that
// touch are merged). Refuses, touching nothing, when the file's size or
// modification time differ from `estado_indexado` (checked before the copy and
// again before the replace), when ranges overlap or fall outside the file, and
// when another program holds the file at the replace (retried 5 times, 0.5 s apart).
// Throws only LimpezaCancelada (after deleting the temporary file).
ResultadoSimples regravar_origem_sem_faixas(const QString &caminho_origem,
                                            const std::vector<FaixaMensagem> &faixas_mantidas,
                                            const platform::EstadoArquivo &estado_indexado,
                                            const OpcoesRegravacao &opcoes = {});

// Sorted, merged copy of the ranges; empty optional when two overlap or one is inverted.
std::optional<std::vector<FaixaMensagem>> unir_faixas(std::vector<FaixaMensagem> faixas);

// The file a mail path names: for a symbolic link, the file it points to, so that
// a rewrite replaces that file and the link stays (mail kept on another disk).
QString arquivo_por_tras_do_link(const QString &caminho);

// True when the file still has the size and modification time it had when indexed.
bool arquivo_inalterado(const QString &caminho, const platform::EstadoArquivo &estado_indexado);

} // namespace mailstore
