#pragma once
// The slimming's journal lines, one per file it changes. A line is written and
// forced to disk before the change, naming what the change will leave (the new
// file's identity, an empty file, no file), and settled after it by a second
// line that confirms or withdraws it, decided from the disk. A line a kill left
// unsettled is settled from the disk at the next lock of its profile. So no line
// ever says a file was slimmed when it was not, and a rerun against the same
// backup knows how many messages already left each file.
#include "mailstore/conteudo_removido.h"
#include "mailstore/journal.h"
#include "platform/file_identity.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace mailstore {

inline constexpr const char *TIPO_EMAGRECIMENTO_ARQUIVO = "emagrecimento_arquivo";

struct LinhaEmagrecimento {
    enum class Acao { Reescrever, Apagar, Esvaziar };
    QString id; // set by registrar_linha_emagrecimento
    Acao acao = Acao::Reescrever;
    QString arquivo;  // the profile's file, as the run named it
    QString perfil;   // the active profile folder
    QString backup;   // the backup profile folder its messages were proven against
    QString relativo; // the file's path relative to the profile (as the count comparison writes it)
    qint64 apagadas = 0;
    platform::IdentidadeArquivo antes;
    qint64 tamanho_antes = 0;
    qint64 mtime_antes = 0;             // ns
    platform::IdentidadeArquivo depois; // Reescrever: the new file; Esvaziar: the same file
    qint64 tamanho_depois = 0;
    qint64 mtime_depois = 0;
    // What leaves the file by content. A line written without it (an older journal) is
    // decided by the file's identity alone.
    std::optional<ConteudoRemovido> conteudo;
};

// Writes `linha` as an unsettled line (a fresh id is set in it) and forces it to
// disk. Empty text on success, else why it may not be on disk (the change must
// then not happen).
QString registrar_linha_emagrecimento(LinhaEmagrecimento &linha);

// Whether the disk shows the change `linha` describes as made. The file untouched since
// (identity, size and modification time) says it; a file changed since (Thunderbird filed
// into it, compacted it, or a copied profile stands there) is judged by its messages: made
// when each message the change took out stands fewer times than before. A file that is gone
// is a whole-file delete done and any other change not done; so is a file that cannot be read.
bool emagrecimento_feito_em_disco(const LinhaEmagrecimento &linha);

// Settles `linha` from the disk: confirmed when the change is there, withdrawn
// otherwise. True when it was confirmed.
bool assentar_linha_emagrecimento(const LinhaEmagrecimento &linha);

// The slimming's lines of a journal walked line by line (one walk serves every kind of
// line): a pending line is kept as its bytes while no settlement names it, and parsed only
// if none ever does.
class EmagrecimentosPendentes {
public:
    // Takes one line of the walk, whose fields are `campos`; a line of any other kind is passed over.
    void acrescentar(const LinhaRegistro &linha, const CamposLinhaRegistro &campos);

private:
    friend QStringList assentar_emagrecimentos_pendentes(const QString &perfil, const EmagrecimentosPendentes &lidas);
    void acrescentar(const QString &id, const QString &estado, const LinhaRegistro &linha);
    std::map<QString, std::vector<std::pair<qint64, QByteArray>>> _pendentes; // id -> place in the walk, bytes
    std::set<QString> _assentadas;                                            // ids settled
};

// Settles from the disk every unsettled line whose file lies in the profile at
// `perfil` (raiz_perfil_de). The caller holds that profile's lock. One log line
// per line settled.
QStringList assentar_emagrecimentos_pendentes(const QString &perfil);
// The same over lines gathered already.
QStringList assentar_emagrecimentos_pendentes(const QString &perfil, const EmagrecimentosPendentes &lidas);

// Per relative path, the messages confirmed lines say left that file of the
// profile at `perfil` against the backup at `backup`: the rewrites that made the
// file standing there now, followed back from its identity (a file deleted or
// emptied whole is not counted against its backup any more; a file made anew
// since, by Thunderbird compacting it, has no such history).
std::map<QString, qint64> apagadas_confirmadas(const QString &perfil, const QString &backup);

} // namespace mailstore
