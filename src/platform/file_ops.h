#pragma once
// File operations that mail rewrites rely on: what a file looked like (size and
// modification time), writing and forcing data to disk, atomic replace,
// truncation, free space and the test whether another program holds a mail file.
//
// Engines that write mail do every write, forced write, read and replace through
// these functions, so that tests can inject failures (disk full, failing sync,
// short read, refused replace) with `set_injecao_falhas_para_testes`.
#include "platform/file_identity.h"

#include <QFileDevice>
#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class QFile;

namespace platform {

// Size and modification time of a file, read together.
struct EstadoArquivo {
    bool existe = false;
    bool eh_arquivo = false;
    qint64 tamanho = 0;
    qint64 mtime_ns = 0; // modification time, nanoseconds since the epoch
    friend bool operator==(const EstadoArquivo &, const EstadoArquivo &) = default;
};
EstadoArquivo estado_arquivo(const QString &caminho);
// When the file or folder was created, milliseconds since the epoch; none where the
// file system does not keep it.
std::optional<qint64> criacao_arquivo_ms(const QString &caminho);

// Why a file operation failed, from the failing call's own error code: the
// texts the user sees are chosen from this, never guessed from the operation.
enum class CausaFalha {
    nenhuma,
    sem_espaco,      // the volume (or the user's quota) is full
    sem_permissao,   // the rights to the file or its folder are missing
    somente_leitura, // the file, its folder or its volume is read-only
    em_uso,          // another process holds the file (Windows sharing or lock violation)
    nao_e_arquivo,   // a folder (or a pipe, a device) stands where the file should be
    outro,
};
// The cause of an errno value (Linux) or of a Windows error code.
CausaFalha causa_de_errno(int e);
CausaFalha causa_de_erro_windows(unsigned long e);

// Outcome of a file operation: empty `erro` on success. `permissao` marks a
// refusal because another program holds the file or rights are missing.
// `necessario` is, for a full disk, how many bytes the failed step needed.
struct ResultadoArquivo {
    bool ok = true;
    bool permissao = false;
    QString erro;
    CausaFalha causa = CausaFalha::nenhuma;
    qint64 necessario = -1;
    static ResultadoArquivo sucesso() { return {}; }
    static ResultadoArquivo falha(QString e, bool permissao = false) {
        return {false, permissao, std::move(e), permissao ? CausaFalha::sem_permissao : CausaFalha::outro};
    }
    static ResultadoArquivo falha_por(CausaFalha causa, QString e, qint64 necessario = -1) {
        const bool p =
            causa == CausaFalha::sem_permissao || causa == CausaFalha::somente_leitura || causa == CausaFalha::em_uso;
        return {false, p, std::move(e), causa, necessario};
    }
    explicit operator bool() const { return ok; }
};

// What stands in the way of changing `caminho` now (a rewrite replacing it, an
// append to it): a folder or other non-file in its place (nao_e_arquivo), a
// read-only file or folder (somente_leitura), missing rights (sem_permissao),
// another process holding it (em_uso, the test of
// arquivo_em_uso_por_outro_processo). Success when nothing does.
ResultadoArquivo impedimento_de_escrita(const QString &caminho);
// The same without the tests of other processes (one pass over the process table
// each): the file's own state, its rights and its profile's lock. For many files
// in a row, with arquivos_usados_por_outros_processos asked once for all of them.
ResultadoArquivo impedimento_local_de_escrita(const QString &caminho);

// Writes all of `dados` (a short write is an error, "disk full" included).
ResultadoArquivo escrever_tudo(QFileDevice &f, const char *dados, qint64 n);
// Reads up to `n` bytes at the current position; -1 on error (errorString of `f`).
qint64 ler(QFileDevice &f, char *dados, qint64 n);
// Flushes Qt's buffer and forces the file's data to the device (fsync).
ResultadoArquivo forcar_para_disco(QFileDevice &f);
// Asks the system to start writing these bytes of an open file (`handle` as
// QFileDevice::handle() gives it) to the device now, without waiting for it, so
// that a later forcar_para_disco has less left to do. Only a hint: it proves
// nothing and reports nothing. Any thread may ask while another writes the file.
// No-op where the system has no such request.
void comecar_gravacao_em_disco(int handle, qint64 de, qint64 n);
// Forces a folder's entries to disk (after a create or rename). No-op on Windows.
ResultadoArquivo forcar_pasta_para_disco(const QString &pasta);
// Replaces `destino` by `origem` in one atomic rename (same folder), then forces
// the folder to disk. An existing `destino` is replaced. Once the rename is done
// the result is a success (a failed folder sync only leaves its text in `erro`).
ResultadoArquivo substituir_atomicamente(const QString &origem, const QString &destino);
// Renames `origem` to `destino` (same folder) only when no entry of that name
// exists (a dangling link counts as one), then forces the folder to disk. An
// existing `destino` is never replaced: `ja_existe` is set and nothing moves.
ResultadoArquivo renomear_sem_substituir(const QString &origem, const QString &destino, bool *ja_existe = nullptr);
// Opens `f` (its file name set) for reading, but only when it names a regular
// file: a pipe, socket or device is refused without blocking (opening a pipe for
// reading waits for a writer), with `erro` saying what it is. `modo` adds to
// ReadOnly (Unbuffered, say). On failure `erro` holds the reason.
bool abrir_arquivo_regular(QFile &f, QIODevice::OpenMode modo, QString *erro, bool *permissao = nullptr);
// The text given for a path that is no regular file.
extern const QString TEXTO_NAO_REGULAR;

// Removes the file (or link) named by the name's own bytes; a missing one is a failure
// too (check first where absence is fine). Announces nothing: callers announce the step.
ResultadoArquivo remover_arquivo(const QString &caminho);
// A file's rights, read by its own bytes (none when it cannot be read), and the same
// rights given to an open file through its handle.
QFileDevice::Permissions permissoes_arquivo(const QString &caminho);
bool definir_permissoes_aberto(QFileDevice &f, QFileDevice::Permissions direitos);

// Cuts a file to `tamanho` bytes.
ResultadoArquivo truncar_arquivo(const QString &caminho, qint64 tamanho);
// Cuts an open file to `tamanho` bytes through its own handle (the file written,
// whatever its name now names) and forces the cut to disk. `f` must be open
// unbuffered for writing: nothing of it may reach the file after the cut.
ResultadoArquivo truncar_aberto(QFileDevice &f, qint64 tamanho);
// The identity of an open file.
std::optional<IdentidadeArquivo> identidade_aberto(QFileDevice &f);
// Bytes free for the user on the volume that holds `caminho` (-1 when unknown).
qint64 espaco_livre(const QString &caminho);

// True when another program holds the file: it cannot be opened for reading and
// writing (Windows sharing violation, read-only file), or, on Linux, the
// Thunderbird profile that holds it is locked or a Thunderbird of this user runs
// on it, or another process of this user has the file open. Only this user's
// processes count; a process list that cannot be read counts as "held".
// Missing or empty path: false.
bool arquivo_em_uso_por_outro_processo(const QString &caminho);
// For many files at once, the same probe in two halves: the tests of the file
// itself (the open, its profile's lock), cheap enough to run right before each
// write, and the tests of other processes (a Thunderbird that may use it,
// another process holding it open), one pass over the process table for the
// whole list. Together they answer as arquivo_em_uso_por_outro_processo.
bool arquivo_em_uso_teste_local(const QString &caminho);
QStringList arquivos_usados_por_outros_processos(const QStringList &caminhos);

// mesmo_arquivo, whether two paths name one file on disk, is in platform/file_identity.h.

// The steps that change files, as a test seam sees them (see InjecaoFalhas::antes_do_passo).
enum class PassoEscrita { Escrita, Sync, Renomeacao, Truncagem, Remocao, Diario };
// Announces a step to the test seam. The functions of this file announce their
// own steps; other writers (the journal, say) announce theirs before taking them.
void anunciar_passo_escrita(PassoEscrita passo, const QString &caminho);

// Test seam: failures to inject. Each hook gets the file's path; absent hooks never fail.
struct InjecaoFalhas {
    // Called before every step that changes a file (a write, a forced write, a
    // rename or replace, a truncation, a removal, a journal line). A kill test
    // ends the process here (_exit) at the Nth step to play a kill at that moment.
    std::function<void(PassoEscrita passo, const QString &caminho)> antes_do_passo;
    // Return true to make this write of `n` bytes at file position `posicao` fail as a full disk would.
    std::function<bool(const QString &caminho, qint64 posicao, qint64 n)> falhar_escrita;
    // Return true to make forcing this file to disk fail.
    std::function<bool(const QString &caminho)> falhar_sync;
    // Return true to make forcing this folder's entries to disk fail.
    std::function<bool(const QString &pasta)> falhar_sync_pasta;
    // Return a smaller count to make this read short (0: the file seems to end), or -1 for a read error.
    std::function<qint64(const QString &caminho, qint64 posicao, qint64 n)> limitar_leitura;
    // Return true to refuse this replace as if another program held the target.
    std::function<bool(const QString &origem, const QString &destino)> falhar_substituicao;
    // Return true to make cutting this file to a size fail.
    std::function<bool(const QString &caminho)> falhar_truncagem;
    // Replaces the in-use probe.
    std::function<bool(const QString &caminho)> em_uso;
    // Replaces the free-space probe: the free bytes to report for this path (-1: unknown).
    std::function<qint64(const QString &caminho)> espaco_livre;
};
// std::nullopt removes every injected failure.
void set_injecao_falhas_para_testes(std::optional<InjecaoFalhas> injecao);

} // namespace platform
