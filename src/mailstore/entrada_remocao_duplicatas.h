#pragma once
// The journal entry of a duplicate removal, written and read through this one
// type. A run journals each rewritten file on its own line, forced to disk before
// that file is replaced, so a run killed halfway leaves every safety copy it made
// named in the journal. The lines of one run share its key ("execucao"); readers
// join them back into the one entry the Recovery report shows and restores.
#include "base/resultado.h"
#include "mailstore/journal.h"
#include "mailstore/mbox_removal.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct EntradaRemocaoDuplicatas {
    QString quando;   // as stored ("" when missing)
    QString execucao; // the run's key; empty in entries written before runs had one
    qint64 parte = 0; // the line's place in its run (0, 1, ...), for the order of its files
    qint64 total = 0; // messages asked for, over the files below
    QList<ArquivoRemocaoDuplicatas> arquivos;
    // Written before its file is replaced: counts only once settled as confirmed (liquidacao_registro.h).
    bool pendente = false;
    // Restores of this removal that happened, each {"quando", "pasta"}; filled by juntar_remocoes_por_execucao.
    JsonOrdenado restaurada = JsonOrdenado::array();

    // "Deleted N duplicate email(s)".
    QString resumo() const;
    // The "detalhes" object: total, arquivos (as DetalhesRemocaoDuplicatas writes them),
    // then execucao and parte when the entry belongs to a run.
    JsonOrdenado detalhes_json() const;
    // The whole entry as the journal holds it.
    EntradaRegistroAcoes como_entrada() const;

    // Reads a "remocao_duplicatas" entry; none for any other kind. Members of a
    // wrong type count as absent; counts are never negative and sums saturate.
    static std::optional<EntradaRemocaoDuplicatas> ler(const EntradaRegistroAcoes &entrada);
};

// A new run's key: unique across processes and restarts.
QString nova_chave_execucao_remocao();

// Journals one rewritten file of run `execucao`, its `parte`-th (`pedidas`
// messages asked for), forced to disk, as a pending line (settled by
// registrar_liquidacao once the file is replaced, or at the next lock). Empty on
// success, else why the entry may not be on disk.
QString registrar_arquivo_remocao(const QDateTime &agora, const QString &execucao, qint64 parte, qint64 pedidas,
                                  const ArquivoRemocaoDuplicatas &arquivo);

// The journal's item for one file that remover_mensagens_de_mbox is about to replace
// (`previsto`, as its antes_da_troca gets it): the copy, the removed messages' summaries,
// the new and the old file's marks, what leaves by content and the copy as written.
// Why not when the files' identities could not be read.
Resultado<ArquivoRemocaoDuplicatas> arquivo_remocao_previsto(const QString &arquivo, const QString &pasta,
                                                             const mailstore::ResultadoRemocaoMbox &previsto);

// `entradas` (newest first, as carregar_registro_acoes gives them) with the lines
// of each duplicate-removal run joined into one entry, at the place of the run's
// newest line, dated by its first line, its files in the order they were
// rewritten. Only what happened is kept: settlement lines and pending lines not
// confirmed are left out (a run left with no file, too). A removal that was
// restored carries its restores in "restaurada". Settlements and restores are
// looked up in `todo_o_diario` when given (the whole journal, or of it the restore
// lines and the settlements of the keys looked up: they may lie on other days than
// `entradas`), else in `entradas`. Every other entry stays as it
// is, in its place.
QList<EntradaRegistroAcoes> juntar_remocoes_por_execucao(const QList<EntradaRegistroAcoes> &entradas,
                                                         const QList<EntradaRegistroAcoes> *todo_o_diario = nullptr);

// The entries of the days from `data_ini` to `data_fim` joined as juntar_remocoes_por_execucao joins them
// over the whole journal (juntar_remocoes_por_execucao(carregar_registro_acoes(data_ini, data_fim), &whole
// journal)), from one walk (percorrer_periodo_e_diario) that keeps of the other days only what the join asks
// of them: the settlements, as an index, and the restore lines. An entry of those days that `manter` refuses
// is left out before the join (for kinds the join never reads). Warnings as carregar_registro_acoes gives
// them. The Recovery report's reading.
QList<EntradaRegistroAcoes>
juntar_remocoes_do_periodo(const QDate &data_ini, const QDate &data_fim,
                           const std::function<bool(const EntradaRegistroAcoes &)> &manter = {},
                           const AvisoRegistro &aviso = {});

// The restores of `remocao` (a joined duplicate-removal entry) that happened, as
// found in the whole journal: each {"quando", "pasta"}, oldest first. One walk of the
// journal that parses only restore lines.
JsonOrdenado restauracoes_da_remocao(const EntradaRegistroAcoes &remocao);

// The run `execucao` as juntar_remocoes_por_execucao joins it over the whole journal;
// none when nothing of it counts. One walk that parses only the lines naming the run and
// the restore lines.
std::optional<EntradaRegistroAcoes> remocao_da_execucao(const QString &execucao);

// remocao_da_execucao of the run of `remocao` (a joined duplicate-removal entry; none when it has no run key)
// and restauracoes_da_remocao(remocao), from one walk: what a restore reads of the journal under its lock.
struct RemocaoComRestauracoes {
    std::optional<EntradaRegistroAcoes> remocao;
    JsonOrdenado restauracoes = JsonOrdenado::array();
};
RemocaoComRestauracoes remocao_com_restauracoes(const EntradaRegistroAcoes &remocao);

// The newest duplicate removal the journal counts, joined as juntar_remocoes_por_execucao
// joins it over the whole journal (its first entry of that kind). Three walks: the
// settlements, then the removal lines' fields read from their bytes, then the chosen run.
std::optional<EntradaRegistroAcoes> remocao_mais_recente();

// Saturating sum of two non-negative counts.
qint64 somar_contagens(qint64 a, qint64 b);
