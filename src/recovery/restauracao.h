#pragma once
// Restore of a duplicate removal: the vault copies one journalled removal kept
// are joined, unchanged, into one new mbox file of a Local Folders folder.
//
// The new file is written as a hidden temporary file in that folder, forced to
// disk, checked (size, SHA-256 of what was written read back) and only then
// renamed to the first free "Recovered_..." name, which nothing ever replaces.
// On any failure of the target nothing new is left in the folder. Copies are
// read only after the vault test (copia_do_cofre_utilizavel) let them through,
// and only when the file opened (a link never followed) is the very file the
// plan looked at: same device, inode and size.
#include "base/resultado.h"
#include "mailstore/journal.h"
#include "mailstore/liquidacao_registro.h"
#include "platform/abertura_sem_link.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

inline constexpr qint64 BLOCO_RESTAURACAO = 8388608; // bytes per read of a copy
inline const QString PREFIXO_RECUPERADO = QStringLiteral("Recovered_");
inline const QString SUFIXO_TEMPORARIO_RESTAURACAO = QStringLiteral(".tivore_tmp");

// One copy listed by the entry ("detalhes.arquivos[]").
struct CopiaListada {
    QString copia;                // as the journal line names it
    qint64 qtd = 0;               // messages removed from that file
    QString caminho;              // the checked canonical path (usable copies only)
    QString motivo;               // why it is left out (refused or failed copies only)
    platform::EntradaVista vista; // the file as planned (usable copies only)
};

// What a restore of one entry would use.
struct PlanoRestauracao {
    QList<CopiaListada> copias;    // usable copies, in the order of "arquivos"
    QList<CopiaListada> recusadas; // listed copies that are missing or refused by the vault test
    qint64 total = 0;              // sum of "qtd" over `copias`
    QString ref_acao;              // the entry's "quando" ("" when missing)
};

// Reads the copies of a "remocao_duplicatas" entry (EntradaRemocaoDuplicatas).
// Never fails: what is not as the removal writes it counts as no copy. Elements
// without a copy are not listed. A copy that is a link, or a file with more than
// one name (a hard link may make a file from elsewhere look like a stored copy),
// is refused. Counts add up without overflowing.
PlanoRestauracao planejar_restauracao(const EntradaRegistroAcoes &entrada);

struct ResultadoRestauracao {
    QString arquivo;             // the new mbox file
    QString nome;                // its name in the folder
    qint64 total = 0;            // sum of "qtd" over the copies written
    QList<CopiaListada> puladas; // usable copies that failed while read, with `motivo`
};

// The journal of a restore's one irreversible step, the rename into place:
// `antes` writes the pending line naming the folder it creates (`destino`) and
// the file that will bear that name, on disk before the rename (an error text
// stops the restore); `depois` settles it (true: renamed).
struct DiarioRestauracao {
    std::function<QString(const QString &destino, const QString &nome, qint64 total, const MarcaArquivo &novo)> antes;
    std::function<void(bool feito)> depois;
};

// Writes the plan's copies into a new file "Recovered_" + `agora` as
// "%d-%m-%Y_%H%M%S" (then "_1", "_2", ... while that name, or its ".msf", is
// taken) in `pasta_local_folders` (created when missing). A copy that is no
// longer the file planned is skipped and named. After a copy that does
// not end in "\n" one "\n" follows; a copy whose last message stands only
// because its file ends there gets one more (the mbox junction rule). A copy that
// fails while read is cut back out and skipped. Fails, leaving neither the new
// file nor its temporary file, when the target cannot be written, forced to
// disk, read back or renamed, or when no copy at all could be written.
// The file is built as ".<final name>.<random hex>.tivore_tmp" (a name Thunderbird does
// not list) and renamed once proven; with `diario`, its line is written right before.
Resultado<ResultadoRestauracao> restaurar_copias(const PlanoRestauracao &plano, const QString &pasta_local_folders,
                                                 const QDateTime &agora = QDateTime::currentDateTime(),
                                                 const DiarioRestauracao *diario = nullptr);

// The journal details of a restore that wrote `r` into `perfil`.
DetalhesRestauracao detalhes_da_restauracao(const ResultadoRestauracao &r, const QString &perfil,
                                            const QString &ref_acao);

// The name the profile lock gives a restore.
inline const QString OPERACAO_RESTAURACAO = QStringLiteral("restore of removed duplicates");

// Hidden temporary files a killed restore left in `pasta_local_folders`
// (".Recovered_*.tivore_tmp" no other process has open), removed. Returns their paths.
QStringList limpar_restos_de_restauracao(const QString &pasta_local_folders);

// A whole restore of one journal entry into `pasta_local_folders` of `perfil`
// (the profile named in the new entry), as the Recovery sub-tab runs it: the plan, the question (`confirmar`, given the
// plan, answers whether to go on), the profile lock, what a killed earlier restore left, the write, and the
// "restauracao" journal entry.
struct ExecucaoRestauracao {
    enum class Estado { Feita, SemCopias, Recusada, PerfilOcupado, ThunderbirdAberto, JaRestaurada, Falhou };
    Estado estado = Estado::SemCopias;
    QString erro; // PerfilOcupado and Falhou: why (nothing new in Local Folders)
    PlanoRestauracao plano;
    ResultadoRestauracao feito;   // Feita only
    QList<CopiaListada> deixadas; // copies refused by the plan or skipped while read, with `motivo`
    QStringList restos_removidos; // temporary files of an earlier killed restore
    JsonOrdenado restauracoes = JsonOrdenado::array(); // earlier restores of the entry, each {"quando", "pasta"}
    QStringList reparos;                               // what the profile lock settled or cut back
};
using ConfirmarRestauracao = std::function<bool(const PlanoRestauracao &plano)>;
// Asked, under the lock, when the entry was already restored (`restauracoes` as in
// ExecucaoRestauracao): true to add its copies a second time.
using ConfirmarRepeticao = std::function<bool(const JsonOrdenado &restauracoes)>;
struct OpcoesRestauracao {
    ConfirmarRepeticao confirmar_repeticao;   // without it an entry already restored is not restored again
    std::function<bool()> thunderbird_aberto; // asked under the lock; without it the process table is
};
ExecucaoRestauracao executar_restauracao(const EntradaRegistroAcoes &entrada, const QString &perfil,
                                         const QString &pasta_local_folders, const ConfirmarRestauracao &confirmar,
                                         const QDateTime &agora = QDateTime::currentDateTime(),
                                         const OpcoesRestauracao &opcoes = {});

// The question asked before restoring again an entry restored before (`restauracoes` as in ExecucaoRestauracao).
QString texto_restaurar_de_novo(const JsonOrdenado &restauracoes, qint64 total);

// The newest duplicate removal of the journal (the lines of one run joined); none without one.
std::optional<EntradaRegistroAcoes> ultima_remocao_duplicatas();
