#pragma once
// Intent records of appends to mail files. Before an append, the destination's
// path, identity and size are written to a record in the data folder and forced
// to disk; before each write the record also says what the write will put there
// (its length and the SHA-256 digests of its pages); the record goes once the
// append is proven. A record whose writer died (the process was killed or the
// machine stopped) names a file that may end in bytes nobody proved: the next
// start, the next lock of that profile and the next append to that file remove
// exactly those bytes of the tool's that stand there, and nothing else.
//
// A live record is held by a file lock, so a second process never mistakes the
// append of a live run for an interrupted one.
#include "base/resultado.h"
#include "platform/file_identity.h"
#include "platform/file_lock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace mailstore {

// The folder of the records (platform::pasta_intencoes), created owner-only.
QString pasta_intencoes_anexo();

// Why a record naming `caminho` must not be acted on, or none: the path must be
// a full path to a mail file (not an index, a settings file or the program's
// own temporary file, not itself a link) below the "Mail" or "ImapMail" folder
// of a Thunderbird profile (the nearest folder holding prefs.js above the path
// as written), and the file it reaches, links resolved, must be that profile's
// own: not in another profile, not behind a folder link to the file system's
// root, the home folder or a folder that holds the profile.
std::optional<QString> motivo_para_nao_agir(const QString &caminho);

// The pages an append's record digests one by one: cut at the file's offsets
// that are multiples of TAMANHO_PAGINA_REGISTRO (where a write cut short by a kill
// or a power loss ends), never shorter than MENOR_PAGINA_REGISTRO unless the whole
// write is (a page that short could match someone else's bytes by chance).
inline constexpr qint64 TAMANHO_PAGINA_REGISTRO = 4096;
inline constexpr qint64 MENOR_PAGINA_REGISTRO = 512;
// Most bytes written since the file was last forced to disk that one record
// lists page by page; past it the file is forced and those pages are summed up.
inline constexpr qint64 LIMITE_TRECHO_ABERTO = 16777216;

// The lengths of the pages of `n` bytes written at file offset `inicio`, in order.
std::vector<qint64> paginas_do_trecho(qint64 inicio, qint64 n);

// Bytes of an append already forced to disk: the lengths of the writes that made
// them (their pages follow from them) and one SHA-256 over their pages' digests.
struct ParteForcadaAnexo {
    std::vector<qint64> trechos;
    QByteArray resumo;
};

// The source of a move as it was read (its path, identity and size). A move's proven
// copies keep their records on disk, provisional and bound to it, until the source's
// rewrite is done: a copy whose move did not happen is then taken back out.
struct OrigemCopiaProvisoria {
    QString caminho;
    platform::IdentidadeArquivo id;
    qint64 tamanho = 0;
};

// What an append wrote, or is about to write, after the file's recorded size:
// its forced parts, then the writes since the last force, page by page.
struct DescricaoAnexo {
    QString caminho;
    platform::IdentidadeArquivo id;
    qint64 tamanho = 0;             // the file's size before the append
    qint64 crescimento_maximo = -1; // the most the append meant to add (-1: not said)
    std::vector<ParteForcadaAnexo> forcadas;
    std::vector<qint64> trechos_abertos;
    std::vector<QByteArray> paginas_abertas; // one digest per page of trechos_abertos
    // The first page of the whole append, to find the append's bytes again in a
    // file rewritten since (Thunderbird compacting it, a copy of the profile).
    qint64 tamanho_primeira = 0;
    QByteArray resumo_primeira;
    // A record of an earlier version says nothing of what was written: nothing after
    // its size can be proven the tool's own.
    bool descreve_escritas = true;
    // A move's proven copy, kept until its source is rewritten.
    std::optional<OrigemCopiaProvisoria> provisoria;

    qint64 total() const;
    // The writes since the last force become one forced part (their bytes are on disk).
    void selar_trechos_abertos();
};

class IntencaoAnexo {
public:
    IntencaoAnexo() = default;
    ~IntencaoAnexo(); // a record not yet removed stays (the next run acts on it)
    IntencaoAnexo(const IntencaoAnexo &) = delete;
    IntencaoAnexo &operator=(const IntencaoAnexo &) = delete;
    // The record and its lock go with the object (a move keeps its copies' records).
    IntencaoAnexo(IntencaoAnexo &&o) noexcept;
    IntencaoAnexo &operator=(IntencaoAnexo &&o) noexcept;

    // Records, forced to disk, that `caminho` (identity `id`) is about to grow from `tamanho`,
    // by at most `crescimento_maximo` bytes when that is known (-1: unknown). With
    // `ate_a_primeira_escrita` the record reaches the disk only with the first write's
    // description (atualizar), before that write: an append that writes nothing leaves none.
    ResultadoSimples registrar(const QString &caminho, const platform::IdentidadeArquivo &id, qint64 tamanho,
                               qint64 crescimento_maximo = -1, bool ate_a_primeira_escrita = false);
    // Before each write: the record says, forced to disk, what `d` says (the same file
    // as registered). Forced parts that are new make the record written again whole;
    // otherwise only the new writes are added to it.
    ResultadoSimples atualizar(const DescricaoAnexo &d);
    // The append `d` is proven but serves a move out of `origem` whose source is not rewritten
    // yet: the record becomes, in one rename, the provisional record of that copy (its
    // writes summed up per forced part), still held; forcar_registros_provisorios() puts it
    // on disk before the source is replaced. soltar_provisoria() lets it go once the move is settled.
    ResultadoSimples tornar_provisoria(const DescricaoAnexo &d, const OrigemCopiaProvisoria &origem);
    ResultadoSimples soltar_provisoria();
    // The append is proven, or cut back: the record goes, and its removal is forced to disk.
    ResultadoSimples remover();
    bool ativa() const { return !_arquivo.isEmpty(); }

private:
    // Lets the record go (its lock, its name) and returns the name it had.
    QString largar();
    ResultadoSimples gravar_inteiro(const DescricaoAnexo &d, bool forcar = true);

    platform::TravaArquivo _trava;
    QString _arquivo;
    bool _em_disco = false;
    size_t _forcadas_gravadas = 0;
    size_t _trechos_gravados = 0;
};

// Forces the records' folder to disk: the provisional records made since stand there before
// the move they serve replaces its source (a power loss then finds them, not the records they replaced).
ResultadoSimples forcar_registros_provisorios();

// Acts on the records whose writer is gone, each under the lock of its file's
// profile (taken here when this thread holds no profile's lock; at another
// profile's lock the record waits for its own). The file is read: the record's
// bytes are found by their digests, at the recorded size or, in a file
// rewritten since, where its first page stands. Only whole pages of the tool's
// own are ever removed: a tail of them is cut off; when someone else wrote a
// message after them (Thunderbird filing mail after a kill), exactly the tool's
// range is taken out by a verified rewrite and everything else stays. When the
// bytes cannot be told apart, the file is left and one line says so. One line
// for every file changed or left; the record then goes. A record that is not
// the program's own (the records' folder or the record itself owned by another
// user or writable by others, or naming anything motivo_para_nao_agir refuses)
// is left alone, one line each. With `so_de`, only the records of that file.
//
// A provisional record (a move's proven copy whose writer died before the move was
// settled) is decided from its source, under the locks of both profiles: when every
// message of the copy still stands in the source (found by path, or by identity when it
// was renamed; a message Thunderbird marked deleted does not count), the move did not
// happen and the copy is taken out exactly as above; otherwise (the source was rewritten,
// or no longer holds one of them, or is gone) the copy stays. Either way the record goes,
// but not while the source cannot be read.
QStringList reparar_anexos_interrompidos(const std::optional<platform::IdentidadeArquivo> &so_de = std::nullopt);

// Takes back an append that was proven but must not stay (the move it served
// could not finish): the same exact removal of its own bytes, under the caller's
// lock of the file's profile. Empty text when they are gone, else why not (the
// file then still holds them).
QString desfazer_anexo_provado(const DescricaoAnexo &d);

// Tests: called by the repair between its first read of a record and its try for
// the record's lock (its writer may end right then). An empty function removes it.
void set_antes_de_travar_registro_para_testes(std::function<void(const QString &registro)> f);

} // namespace mailstore
