#pragma once
// The one verified append every writer of mail files uses. The bytes go to the
// end of the file unbuffered, their digest taken on the way; they are forced to
// disk and read back from it, and only a read-back equal to what was meant to
// be written counts. Any failure cuts the file back to exactly its size before
// the append, through the handle that wrote it, so no byte of the failed write
// (nothing buffered, nothing pending) can reach the file after the cut.
//
// An intent record (intencao_anexo.h) is kept while the append is unproven, so
// that a kill at any moment leaves nothing torn for the next run.
#include "base/resultado.h"
#include "mailstore/intencao_anexo.h"
#include "mailstore/mbox_tipos.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace mailstore {

inline constexpr qint64 TAMANHO_RELEITURA = 8388608; // largest piece of the read-back

// The user's text for a failed write of `caminho`, from its cause: a full disk
// ("The disk is full: N needed, M free"), a read-only file or folder ("No
// permission to write ... (it is read-only)"), missing rights, a folder in the
// file's place ("... is a folder, not a mail file"), another program holding the
// file (only then "... is in use by another program (Thunderbird is probably
// still open and locking the file)"), else the system's own text.
QString texto_falha_escrita(const platform::ResultadoArquivo &r, const QString &caminho);

// Two read-back pieces a run of appends may lend, so that each append does not
// ask for fresh memory.
struct BuffersReleitura {
    QByteArray atual;
    QByteArray proximo;
};

class AnexacaoVerificadaMbox {
public:
    // `registrar_intencao` false: a temporary file of this run, which a killed run's
    // successor removes whole, needs no intent record.
    explicit AnexacaoVerificadaMbox(bool registrar_intencao = true);
    // Neither concluded nor undone: undone.
    ~AnexacaoVerificadaMbox();
    AnexacaoVerificadaMbox(const AnexacaoVerificadaMbox &) = delete;
    AnexacaoVerificadaMbox &operator=(const AnexacaoVerificadaMbox &) = delete;

    // Opens `caminho` for appending (created when missing). A dead run's unproven
    // append to this file is cut back first; then the intent is recorded.
    ResultadoSimples abrir(const QString &caminho);
    // How many bytes the whole append means to write, when known: a full disk then
    // says how much is missing.
    void previstos(qint64 n) { _previstos = n; }
    // Before abrir: the most this append can add, when known. The intent record keeps
    // it, so that bytes someone else adds after a kill are never cut with ours.
    void crescimento_maximo(qint64 n) { _crescimento_maximo = n; }

    const QString &caminho() const { return _caminho; }
    qint64 tamanho_antes() const { return _antes; }
    // What this append wrote, page by page: once proven, it can still be taken back
    // exactly (desfazer_anexo_provado) when what it served cannot finish.
    const DescricaoAnexo &descricao() const { return _descricao; }
    // Before concluir: the append is a move's copy out of `origem`, whose source is rewritten
    // only later. Once proven, its record stays on disk as the copy's provisional record,
    // held, until the caller takes it (levar_registro) and lets it go once the move is settled.
    void manter_provisoria(const OrigemCopiaProvisoria &origem) { _provisoria = origem; }
    IntencaoAnexo levar_registro() { return std::move(_intencao); }
    qint64 escritos() const { return _escritos; }
    bool aberto() const { return _arquivo.isOpen(); }
    // Lines about earlier interrupted appends cut back on opening.
    const QStringList &avisos() const { return _avisos; }

    // Appends `dados`: the intent record first says what they are (their pages'
    // digests), then they are written in pieces that end on page boundaries. On
    // failure the file is already cut back and the text says why.
    ResultadoSimples escrever(QByteArrayView dados);
    // Forces what was written so far to disk (between batches). Cut back on failure.
    ResultadoSimples forcar();
    // Forces to disk, checks the file is still the one opened and has the size
    // expected, reads the appended bytes back and compares their digest; then the
    // intent record goes. On any failure the file is cut back. `bomba` runs after
    // each read-back piece; what it throws passes on, the bytes forced to disk kept.
    ResultadoSimples concluir(const BombaEventos &bomba = {}, BuffersReleitura *buffers = nullptr);
    // Cuts the file back to its size before the append and closes it. Returns what
    // the caller must add to its error: empty when the cut worked, else a sentence
    // saying the file still ends in unproven bytes.
    QString desfazer();
    // Keeps what was written and forced to disk without proving it (a cancel that
    // leaves whole messages behind by design): the file is closed, the record goes.
    void manter_sem_prova();

private:
    ResultadoSimples falhar(const QString &texto);
    ResultadoSimples escrever_trecho(QByteArrayView dados);
    ResultadoSimples selar_trecho_aberto();

    bool _registrar_intencao;
    QString _caminho;
    platform::ArquivoNativo _arquivo;
    platform::IdentidadeArquivo _id;
    qint64 _antes = 0;
    qint64 _escritos = 0;
    qint64 _gravacao_pedida = 0; // of _escritos, bytes the device was asked to start on
    qint64 _previstos = -1;
    qint64 _crescimento_maximo = -1;
    DescricaoAnexo _descricao;
    qint64 _aberto = 0;           // bytes written since the last force
    bool _aberto_forcado = false; // those bytes were forced (a part can be summed up without forcing again)
    IntencaoAnexo _intencao;
    std::optional<OrigemCopiaProvisoria> _provisoria;
    QStringList _avisos;
};

} // namespace mailstore
