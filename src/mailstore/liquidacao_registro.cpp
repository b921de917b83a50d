/*
 * Settles journal lines written as pending before a step, when the run ended without saying
 * whether the step happened. A pending line is parsed into a LinhaPendente, the disk is examined
 * to reach a verdict (confirmed, withdrawn or uncertain), and the verdict is appended as a
 * settlement entry joined to its line by run key and part number. Readers of the journal then
 * combine both through that key to tell which lines count. The settlement has to be on disk before
 * a redundant safety copy is deleted. At start-up, pending lines are grouped by profile: a profile
 * still on disk is settled by taking its lock, one that is gone is settled as uncertain.
 */
#include "mailstore/liquidacao_registro.h"

#include "mailstore/conteudo_removido.h"
#include "mailstore/hash.h"
#include "mailstore/transfer_journal.h"
#include "mailstore/trava_perfil.h"
#include "mailstore/vault.h"
#include "platform/abertura_sem_link.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

// A value of another type reads as empty text, so callers handle a malformed member exactly like a
// missing one.
QString texto(const JsonOrdenado &v) {
    return v.is_string() ? texto_json(v) : QString();
}

// Unsigned is tested first because the integer test also accepts unsigned values. A fractional
// number, a string or a missing member gives nullopt, which lets callers tell "no number" from 0.
std::optional<qint64> inteiro(const JsonOrdenado &v) {
    if (v.is_number_unsigned())
        return qint64(v.get<std::uint64_t>());
    if (v.is_number_integer())
        return v.get<qint64>();
    return std::nullopt;
}

// Only a real boolean true marks a line as pending; 1 or the text "true" does not.
bool pendente(const JsonOrdenado &det) {
    const JsonOrdenado p = membro_json(det, "pendente");
    return p.is_boolean() && p.get<bool>();
}

// What a pending line is about: the file its step makes, and for a removal the file it replaces, what leaves
// it by content and its copy.
struct LinhaPendente {
    // Together with parte this forms the key a settlement refers to; a line without it cannot be
    // settled and is not parsed into this struct.
    QString execucao;
    qint64 parte = 0;
    bool remocao = false;
    bool movimento = false; // a transfer's source rewrite: transfer_journal.h settles it
    QString alvo;
    // Marks (device, inode, size) of the file the step produces and of the one it replaces. Either
    // may be missing, and a restore carries no antigo.
    std::optional<MarcaArquivo> novo, antigo;
    QString copia;
    bool tem_conteudo = false; // written with "conteudo" (older lines decide by identity alone)
    mailstore::ConteudoRemovido conteudo;
    std::optional<MarcaArquivo> marca_copia;
    // Raw digest decoded from hex: 32 bytes when usable, empty when the line has none.
    QByteArray sha256_copia;
};

// Turns a journal entry into the facts the verdict needs. Returns nullopt when the entry is not
// pending, has no run key, is of a type not settled here or names no target, so each caller can
// skip it with one test.
std::optional<LinhaPendente> linha_pendente(const EntradaRegistroAcoes &e) {
    const JsonOrdenado det = e.detalhes();
    if (!pendente(det))
        return std::nullopt;
    LinhaPendente l;
    l.execucao = texto(membro_json(det, "execucao"));
    // A missing part counts as 0, the same default entrada_pendente and entrada_vale use, so that
    // the settlement written for this line is found again under its key.
    l.parte = inteiro(membro_json(det, "parte")).value_or(0);
    if (l.execucao.isEmpty())
        return std::nullopt;
    if (e.tipo() == QLatin1StringView(TIPO_REMOCAO_DUPLICATAS)) {
        const JsonOrdenado arquivos = membro_json(det, "arquivos");
        if (!arquivos.is_array() || arquivos.empty())
            return std::nullopt;
        // Only the first item of the array takes part in the verdict; the emptiness test above is
        // what makes at(0) valid.
        const JsonOrdenado item = arquivos.at(0);
        l.remocao = true;
        l.alvo = texto(membro_json(item, "file"));
        l.novo = ler_marca(membro_json(item, "novo"));
        l.antigo = ler_marca(membro_json(item, "antigo"));
        l.copia = texto(membro_json(item, "copia"));
        const JsonOrdenado conteudo = membro_json(item, "conteudo");
        // Set by the presence of the array, not by its length: an empty array still selects the
        // decision by content.
        l.tem_conteudo = conteudo.is_array();
        l.conteudo = mailstore::ler_conteudo_removido(conteudo);
        const JsonOrdenado marca_copia = membro_json(item, "copia_marca");
        l.marca_copia = ler_marca(marca_copia);
        l.sha256_copia = QByteArray::fromHex(texto(membro_json(marca_copia, "sha256")).toLatin1());
    } else if (e.tipo() == QLatin1StringView(TIPO_RESTAURACAO)) {
        l.alvo = texto(membro_json(det, "destino"));
        l.novo = ler_marca(membro_json(det, "novo"));
    } else if (e.tipo() == QLatin1StringView(TIPO_TRANSFERENCIA_MOVER)) {
        // Only the source path is needed, to find which profile the line belongs to.
        l.movimento = true;
        l.alvo = origem_de_movimento_pendente(e);
    } else {
        return std::nullopt;
    }
    if (l.alvo.isEmpty())
        return std::nullopt;
    return l;
}

QString nome_curto(const QString &caminho) {
    return platform::nome_para_exibir(QDir::toNativeSeparators(caminho));
}

// These words are stored in the journal and compared literally by liquidacoes_em,
// liquidacoes_incertas and IndiceLiquidacoes, so a changed spelling would make earlier settlements
// unreadable.
const char *texto_estado(EstadoLiquidacao e) {
    switch (e) {
    case EstadoLiquidacao::Confirmada:
        return "confirmada";
    case EstadoLiquidacao::Incerta:
        return "incerta";
    case EstadoLiquidacao::Retirada:
        break;
    }
    return "retirada";
}

// Looks at the entry's own type, unlike the removal's check, which goes through a link to the file
// behind it.
bool eh_arquivo_regular(const QString &caminho) {
    return platform::tipo_entrada(caminho) == platform::TipoEntrada::Arquivo;
}

// A file of `pasta` that is one of the marked files (renamed by the user: the same inode).
QString arquivo_marcado_na_pasta(const QString &pasta, const std::optional<MarcaArquivo> &a,
                                 const std::optional<MarcaArquivo> &b) {
    // Either mark may match: the file found under another name can be the rewritten one or the
    // original. Missing marks add no identity to search for.
    QList<platform::IdentidadeArquivo> ids;
    for (const std::optional<MarcaArquivo> &m : {a, b})
        if (m)
            ids << m->identidade;
    return mailstore::arquivo_da_pasta_com_identidade(pasta, ids);
}

// The copy at `copia` is the one the line's own run wrote: same file, size and content.
bool copia_eh_da_linha(const QString &copia, const LinhaPendente &l) {
    // Without a mark and a full SHA-256 there is no proof that this run wrote the copy, and false
    // makes the caller keep it.
    if (!l.marca_copia || l.sha256_copia.size() != 32)
        return false;
    QFile f(copia);
    platform::EntradaVista vista;
    if (!platform::abrir_arquivo_regular_sem_link(f, QIODevice::Unbuffered, &vista, nullptr))
        return false;
    // The size must be equal here, not merely at least as large as for mailbox files, because a
    // finished copy has no reason to grow. A file with a second hard link is refused as well.
    if (vista.identidade != l.marca_copia->identidade || vista.tamanho != l.marca_copia->tamanho || vista.ligacoes > 1)
        return false;
    mailstore::HashEvp h(mailstore::AlgoritmoHash::Sha256);
    QByteArray bloco(1 << 20, Qt::Uninitialized);
    qint64 lidos = 0;
    // Hashes in blocks of 1 MiB. Zero ends the file; a negative count is a read error and counts
    // as no match, which keeps the copy.
    for (;;) {
        const qint64 n = platform::ler(f, bloco.data(), bloco.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        h.adicionar(bloco.constData(), qsizetype(n));
        lidos += n;
    }
    // Comparing the byte count with the size seen at opening rejects a file that got shorter or
    // longer while it was being read.
    return lidos == vista.tamanho && h.resultado() == l.sha256_copia;
}

// A restore only creates a file, so the verdict rests on that file existing, under its own name or
// renamed within the same folder. This path never gives an uncertain verdict and never asks for a
// copy to be removed.
DecisaoLiquidacao decidir_restauracao(const LinhaPendente &l) {
    DecisaoLiquidacao d{l.execucao, l.parte, EstadoLiquidacao::Retirada, {}, {}};
    // Its name is unique: a file there is the restored folder, also once Thunderbird compacted it.
    const bool feito = eh_arquivo_regular(l.alvo) ||
                       !arquivo_marcado_na_pasta(QFileInfo(l.alvo).absolutePath(), l.novo, std::nullopt).isEmpty();
    d.estado = feito ? EstadoLiquidacao::Confirmada : EstadoLiquidacao::Retirada;
    d.linha =
        (feito ? QStringLiteral("🧾 An interrupted restore had already created %1: its journal line is confirmed.")
               : QStringLiteral("🧾 An interrupted restore did not create %1: its journal line was withdrawn."))
            .arg(nome_curto(l.alvo));
    return d;
}

// Decides in a fixed order: find the file, then judge whether the messages left it, then judge
// whether the copy may go. The verdict starts as withdrawn, so branches that only set the text
// keep that state. In doubt the copy is kept, since a copy too many costs space while a missing
// one may cost mail.
DecisaoLiquidacao decidir_remocao(const LinhaPendente &l) {
    DecisaoLiquidacao d{l.execucao, l.parte, EstadoLiquidacao::Retirada, {}, {}};
    // Both helpers fill the captured d and return it, so each exit below is a single return with
    // its state and text set together.
    const auto incerta = [&](const QString &porque) {
        d.estado = EstadoLiquidacao::Incerta;
        d.linha = QStringLiteral("⚠️ An interrupted duplicate removal may have rewritten %1 (%2): its journal line "
                                 "says it may have happened, and its safety copy stays offered by the restore: %3")
                      .arg(nome_curto(l.alvo), porque, nome_curto(l.copia));
        return d;
    };
    const auto retirada_com_copia = [&](const QString &arquivo) {
        d.estado = EstadoLiquidacao::Retirada;
        d.linha = QStringLiteral("🧾 An interrupted duplicate removal did not rewrite %1 (its messages are still in "
                                 "the file): its journal line was withdrawn, and the safety copy it names stays in "
                                 "the vault: %2")
                      .arg(nome_curto(arquivo), nome_curto(l.copia));
        return d;
    };
    QString arquivo = l.alvo;
    // Through a link (mail kept on another disk) the file behind it is the one that was replaced.
    if (!platform::estado_arquivo(arquivo).eh_arquivo) {
        // Renamed (same inode, another name in the same folder), or gone with its folder or profile.
        arquivo = arquivo_marcado_na_pasta(QFileInfo(l.alvo).absolutePath(), l.novo, l.antigo);
        // Uncertain rather than withdrawn: a withdrawn line no longer counts, and the restore
        // would stop offering what may be the last copy of the messages.
        if (arquivo.isEmpty())
            return incerta(QStringLiteral("the file is no longer there"));
    }
    // Mail appended since the line was written still counts as intact, because the mark accepts
    // growth. This is needed below even when the content has already answered, as the copy may go
    // only beside the original file.
    const bool intacto = l.antigo && eh_o_arquivo_marcado(arquivo, *l.antigo);
    if (l.tem_conteudo) {
        // The messages the removal took out are counted in what the file holds: an inode alone may be
        // one the system gave again to another file.
        const Resultado<mailstore::SaidaNoArquivo> r = mailstore::conferir_saida_no_arquivo(arquivo, l.conteudo);
        // A read failure proves nothing about the step, so it must not become a withdrawal.
        if (!r)
            return incerta(QStringLiteral("the file could not be read: ") + r.erro);
        if (r.valor == mailstore::SaidaNoArquivo::Incerta)
            return incerta(QStringLiteral("the file was changed since, and what it holds tells neither way"));
        // The messages are gone from the file, so the step happened and its copy stays. The
        // remaining result, messages still present, leaves this chain and goes on to the check of
        // the copy.
        if (r.valor == mailstore::SaidaNoArquivo::Saiu) {
            d.estado = EstadoLiquidacao::Confirmada;
            d.linha = QStringLiteral("🧾 An interrupted duplicate removal had already rewritten %1: its journal line "
                                     "is confirmed.")
                          .arg(nome_curto(arquivo));
            return d;
        }
    } else if (l.novo && eh_o_arquivo_marcado(arquivo, *l.novo)) {
        // Lines without recorded content are decided by identity: the file standing there is the
        // one the step produced, so the replacement took place.
        d.estado = EstadoLiquidacao::Confirmada;
        d.linha = QStringLiteral("🧾 An interrupted duplicate removal had already rewritten %1: its journal line is "
                                 "confirmed.")
                      .arg(nome_curto(arquivo));
        return d;
    } else if (!intacto) {
        // Neither the new file nor the original: something else rewrote it. The state stays
        // withdrawn as initialised, and no copy is named for removal.
        d.linha = QStringLiteral("🧾 An interrupted duplicate removal left %1 changed by something else: its journal "
                                 "line was withdrawn, and its safety copy stays in the vault: %2")
                      .arg(nome_curto(arquivo), nome_curto(l.copia));
        return d;
    }
    // Not removed: the copy holds mail that is still in the file, and a restore would double it. It goes only
    // when it is the very copy this line's run wrote, beside the very file it was taken from.
    const Resultado<QString> copia =
        l.copia.isEmpty() ? Resultado<QString>::falha(QString()) : copia_do_cofre_utilizavel(l.copia);
    // One failed condition is enough to keep the copy. With recorded content this can be reached
    // with intacto false, for example when the messages are still there but the file was compacted
    // into a new inode.
    if (!intacto || !copia || !copia_eh_da_linha(copia.valor, l))
        return retirada_com_copia(arquivo);
    // Only names the copy. Deleting it here would come before the withdrawal is written, and a
    // crash in between would leave a pending line pointing at a copy that no longer exists.
    d.copia_a_remover = copia.valor;
    d.linha = QStringLiteral("🧾 An interrupted duplicate removal did not rewrite %1: its journal line was withdrawn "
                             "and its safety copy removed (the messages are still in the file).")
                  .arg(nome_curto(arquivo));
    return d;
}

} // namespace

// Writes the three members ler_marca reads back; a key renamed on one side only would make the
// marks read as missing.
JsonOrdenado marca_json(const MarcaArquivo &m) {
    JsonOrdenado j = JsonOrdenado::object();
    j["dispositivo"] = m.identidade.dispositivo;
    j["inode"] = m.identidade.numero;
    j["tamanho"] = m.tamanho;
    return j;
}

// All three members must be whole numbers, otherwise there is no mark at all: a partial one could
// match the wrong file. Device and inode are read as unsigned 64-bit because they are identifiers,
// while the size is a signed length.
std::optional<MarcaArquivo> ler_marca(const JsonOrdenado &j) {
    const JsonOrdenado d = membro_json(j, "dispositivo"), n = membro_json(j, "inode"), t = membro_json(j, "tamanho");
    if (!d.is_number_unsigned() && !d.is_number_integer())
        return std::nullopt;
    if (!n.is_number_unsigned() && !n.is_number_integer())
        return std::nullopt;
    const std::optional<qint64> tamanho = inteiro(t);
    if (!tamanho)
        return std::nullopt;
    MarcaArquivo m;
    m.identidade.dispositivo = d.get<std::uint64_t>();
    m.identidade.numero = n.get<std::uint64_t>();
    m.tamanho = *tamanho;
    return m;
}

// Gives nullopt when the identity cannot be read or the path is not a file, so a folder never gets
// a mark.
std::optional<MarcaArquivo> marca_de(const QString &caminho) {
    const std::optional<platform::IdentidadeArquivo> id = platform::identidade_arquivo(caminho);
    const platform::EstadoArquivo e = platform::estado_arquivo(caminho);
    if (!id || !e.eh_arquivo)
        return std::nullopt;
    return MarcaArquivo{*id, e.tamanho};
}

// Same device and inode, and no smaller than when marked. Marked at 1000 bytes, a mailbox that
// received mail and now has 1200 still matches; one cut to 900 does not, even with the same inode.
bool eh_o_arquivo_marcado(const QString &caminho, const MarcaArquivo &m) {
    const std::optional<MarcaArquivo> agora = marca_de(caminho);
    return agora && agora->identidade == m.identidade && agora->tamanho >= m.tamanho;
}

// Run "abc" with part 2 gives "abc#2". chave_liquidacao_de builds the same key as bytes, and
// IndiceLiquidacoes::entradas splits it again at the last '#', so the three must change together.
QString chave_liquidacao(const QString &execucao, qint64 parte) {
    return execucao + u'#' + QString::number(parte);
}

// Appends a new entry and leaves the pending line as it is; the two are joined by key when the
// journal is read. Returns the error text, empty on success.
QString registrar_liquidacao(const QString &execucao, qint64 parte, EstadoLiquidacao estado) {
    JsonOrdenado det = JsonOrdenado::object();
    det["execucao"] = json_texto(execucao);
    det["parte"] = parte;
    det["estado"] = texto_estado(estado);
    return registrar_acao_recuperacao_confirmada(
        QDateTime::currentDateTime(), QString::fromLatin1(TIPO_LIQUIDACAO),
        estado == EstadoLiquidacao::Confirmada ? QStringLiteral("Step confirmed")
        : estado == EstadoLiquidacao::Incerta  ? QStringLiteral("Step may have happened")
                                               : QStringLiteral("Step withdrawn"),
        det);
}

// Shorthand for callers that know the outcome: false means withdrawn, and uncertain cannot be
// expressed this way.
QString registrar_liquidacao(const QString &execucao, qint64 parte, bool confirmada) {
    return registrar_liquidacao(execucao, parte,
                                confirmada ? EstadoLiquidacao::Confirmada : EstadoLiquidacao::Retirada);
}

// Maps each settled key to whether its line counts. A missing key means unsettled, which is
// different from false, so readers must choose between contains and value. Settlements without a
// run or a part are skipped, since they could not be joined to a line.
Liquidacoes liquidacoes_em(const QList<EntradaRegistroAcoes> &entradas) {
    Liquidacoes r;
    for (const EntradaRegistroAcoes &e : entradas) {
        if (e.tipo() != QLatin1StringView(TIPO_LIQUIDACAO))
            continue;
        const JsonOrdenado det = e.detalhes();
        const QString execucao = texto(membro_json(det, "execucao"));
        const std::optional<qint64> parte = inteiro(membro_json(det, "parte"));
        const QString estado = texto(membro_json(det, "estado"));
        if (execucao.isEmpty() || !parte)
            continue;
        const QString chave = chave_liquidacao(execucao, *parte);
        // Withdrawn wins: a line is counted only when nothing ever said it did not happen.
        const bool conta = estado == QLatin1StringView("confirmada") || estado == QLatin1StringView("incerta");
        // A first settlement starts from true. "confirmada" followed by "retirada" gives true,
        // then false; in the opposite order false stays false, so the order of the entries does
        // not matter.
        r.insert(chave, r.value(chave, true) && conta);
    }
    return r;
}

// Needs a second pass because the map from liquidacoes_em merges confirmed and uncertain into
// true. A key that also has a withdrawal is left out.
QSet<QString> liquidacoes_incertas(const QList<EntradaRegistroAcoes> &entradas) {
    QSet<QString> incertas;
    const Liquidacoes liq = liquidacoes_em(entradas);
    for (const EntradaRegistroAcoes &e : entradas) {
        if (e.tipo() != QLatin1StringView(TIPO_LIQUIDACAO))
            continue;
        const JsonOrdenado det = e.detalhes();
        const std::optional<qint64> parte = inteiro(membro_json(det, "parte"));
        if (!parte || texto(membro_json(det, "estado")) != QLatin1StringView("incerta"))
            continue;
        const QString chave = chave_liquidacao(texto(membro_json(det, "execucao")), *parte);
        // False here means another settlement of the same key withdrew the line.
        if (liq.value(chave, false))
            incertas.insert(chave);
    }
    return incertas;
}

// Only examines the disk and returns the verdict; the journal and the copy are left untouched
// until liquidar_linha_pendente acts on it.
std::optional<DecisaoLiquidacao> decidir_linha_pendente(const EntradaRegistroAcoes &entrada) {
    const std::optional<LinhaPendente> l = linha_pendente(entrada);
    // A transfer's source rewrite is settled by its own rule (liquidar_movimento_pendente).
    if (!l || l->movimento)
        return std::nullopt;
    return l->remocao ? decidir_remocao(*l) : decidir_restauracao(*l);
}

// Empty when the entry is not a pending line that can be parsed.
QString perfil_da_linha_pendente(const EntradaRegistroAcoes &entrada) {
    const std::optional<LinhaPendente> l = linha_pendente(entrada);
    return l ? mailstore::raiz_perfil_de(l->alvo) : QString();
}

// Decides, records, then cleans up, and returns the text for the user. An empty text means there
// was nothing to settle here; `estado` is filled only once the settlement is recorded, which is
// how the caller tells success from a failed write.
QString liquidar_linha_pendente(const EntradaRegistroAcoes &entrada, std::optional<EstadoLiquidacao> *estado) {
    const std::optional<DecisaoLiquidacao> d = decidir_linha_pendente(entrada);
    if (!d)
        return {};
    // On a failed write the function leaves before the copy is touched: the line is still pending
    // and a later attempt needs the same evidence.
    if (const QString erro = registrar_liquidacao(d->execucao, d->parte, d->estado); !erro.isEmpty()) {
        const std::optional<LinhaPendente> l = linha_pendente(entrada);
        return QStringLiteral("⚠️ The journal line of an interrupted step on %1 could not be settled: %2")
            .arg(nome_curto(l ? l->alvo : QString()), erro);
    }
    if (estado)
        *estado = d->estado;
    // Once its line is withdrawn on disk, the copy holds nothing the journal offers.
    if (!d->copia_a_remover.isEmpty()) {
        // Announced before the removal, so whoever follows the write steps sees it while the copy
        // still exists.
        platform::anunciar_passo_escrita(platform::PassoEscrita::Remocao, d->copia_a_remover);
        QFile::remove(d->copia_a_remover);
    }
    return d->linha;
}

// Any settlement of the key ends the pending state, a withdrawal included, hence contains and not
// the stored value.
bool entrada_pendente(const EntradaRegistroAcoes &entrada, const Liquidacoes &liquidacoes) {
    const JsonOrdenado det = entrada.detalhes();
    if (!pendente(det))
        return false;
    return !liquidacoes.contains(
        chave_liquidacao(texto(membro_json(det, "execucao")), inteiro(membro_json(det, "parte")).value_or(0)));
}

// Tells whether an entry counts as something that happened. An ordinary entry does, a settlement
// itself does not, and a pending one does only when settled as confirmed or uncertain: key "abc#2"
// missing from the map or stored as false gives false.
bool entrada_vale(const EntradaRegistroAcoes &entrada, const Liquidacoes &liquidacoes) {
    if (entrada.tipo() == QLatin1StringView(TIPO_LIQUIDACAO))
        return false;
    const JsonOrdenado det = entrada.detalhes();
    if (!pendente(det))
        return true;
    return liquidacoes.value(
        chave_liquidacao(texto(membro_json(det, "execucao")), inteiro(membro_json(det, "parte")).value_or(0)), false);
}

// Byte form of chave_liquidacao, with the same default of 0 for a missing part. It avoids building
// a QString for each line while the journal is scanned.
QByteArray chave_liquidacao_de(const CamposLinhaRegistro &c) {
    return c.execucao.value_or(QByteArray()) + '#' + QByteArray::number(c.parte.value_or(0));
}

namespace {

// One bit per state, so that several settlements of one key fit in a single value: confirmed and
// withdrawn together are 1 | 2 = 3.
enum BitEstado : quint8 { BitConfirmada = 1, BitRetirada = 2, BitIncerta = 4, BitOutro = 8 };

} // namespace

// Returns true only when the line was a usable settlement and is now indexed;
// ler_pendentes_do_diario relies on that to drop the lines it settles. The byte search comes first
// so that other lines cost no parsing.
bool IndiceLiquidacoes::acrescentar(const LinhaRegistro &linha, const std::optional<CamposLinhaRegistro> &campos) {
    if (!contem_bytes(linha.bytes(), "\"liquidacao\""))
        return false;
    // Takes the caller's fields when given, then the quick field reader, and parses the whole
    // entry only when that reader gives up.
    std::optional<CamposLinhaRegistro> c = campos ? campos : ler_campos_linha_registro(linha.bytes());
    if (!c) {
        const std::optional<EntradaRegistroAcoes> e = linha.entrada();
        if (!e)
            return false;
        c = campos_da_entrada(*e);
    }
    // As liquidacoes_em reads a settlement: its run's key and its part's number.
    if (c->tipo != QByteArrayView(TIPO_LIQUIDACAO) || !c->execucao || c->execucao->isEmpty() || !c->parte)
        return false;
    // A missing state becomes BitOutro: it does not make the line count, but the key is still
    // settled, as in liquidacoes_em.
    const QByteArray estado = c->estado.value_or(QByteArray());
    _estados[chave_liquidacao_de(*c)] |= estado == "confirmada" ? BitConfirmada
                                         : estado == "retirada" ? BitRetirada
                                         : estado == "incerta"  ? BitIncerta
                                                                : BitOutro;
    return true;
}

// Rebuilds minimal settlement entries for the asked keys, one per distinct state, so that
// liquidacoes_em and liquidacoes_incertas reach the same result as from the journal's own lines.
// Stored bits 3 give a "confirmada" and a "retirada" entry, which fold to "does not count".
// Unknown keys give nothing.
QList<EntradaRegistroAcoes> IndiceLiquidacoes::entradas(const QSet<QString> &chaves) const {
    QList<EntradaRegistroAcoes> r;
    for (const QString &chave : chaves) {
        const auto it = _estados.constFind(chave.toUtf8());
        if (it == _estados.cend())
            continue;
        // The last '#' is the separator, because the part is only a number while the run key could
        // itself contain that character.
        const qsizetype cerquilha = chave.lastIndexOf(u'#');
        static const std::pair<quint8, const char *> estados[] = {
            {BitConfirmada, "confirmada"}, {BitRetirada, "retirada"}, {BitIncerta, "incerta"}, {BitOutro, nullptr}};
        for (const auto &[bit, estado] : estados) {
            if (!(*it & bit))
                continue;
            EntradaRegistroAcoes e;
            e.dados["tipo"] = TIPO_LIQUIDACAO;
            JsonOrdenado det = JsonOrdenado::object();
            det["execucao"] = json_texto(chave.left(cerquilha));
            det["parte"] = chave.mid(cerquilha + 1).toLongLong();
            // Any state but these three counts as none of them.
            if (estado)
                det["estado"] = estado;
            e.dados["detalhes"] = std::move(det);
            r.append(std::move(e));
        }
    }
    return r;
}

// One pass over the whole journal that keeps only the pending lines without a settlement, and
// gathers the emagrecimento data on the way. Settlements are matched whether they come before or
// after their line, and the result is ordered newest first.
PendentesDoDiario ler_pendentes_do_diario() {
    PendentesDoDiario r;
    IndiceLiquidacoes liquidadas;
    // Pending lines no settlement named yet, by key, as their bytes: a line and its settlement are
    // written moments apart, so few wait here unless they are really unsettled.
    QHash<QByteArray, QList<std::pair<qint64, QByteArray>>> abertas;
    percorrer_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31), [&](const LinhaRegistro &linha) {
        const QByteArrayView b = linha.bytes();
        // Nothing else bears on settlement: such a line is never parsed.
        if (!contem_bytes(b, "\"pendente\"") && !contem_bytes(b, "\"liquidacao\"") &&
            !contem_bytes(b, "\"emagrecimento_arquivo\""))
            return;
        std::optional<CamposLinhaRegistro> c = ler_campos_linha_registro(b);
        if (!c) {
            const std::optional<EntradaRegistroAcoes> entrada = linha.entrada();
            if (!entrada)
                return;
            c = campos_da_entrada(*entrada);
        }
        // Offered each line that passed the byte search, before the settlement logic looks at it.
        r.emagrecimento.acrescentar(linha, *c);
        // A settlement met after its line removes every line waiting under that key.
        if (liquidadas.acrescentar(linha, c))
            abertas.remove(chave_liquidacao_de(*c));
        // As entrada_pendente reads a line: "pendente" true, and no settlement of its key anywhere.
        if (c->pendente.value_or(false)) {
            // A settlement met before its line is caught here, through the index, so the line
            // never starts waiting.
            const QByteArray chave = chave_liquidacao_de(*c);
            if (!liquidadas.contem(chave))
                abertas[chave].append({linha.ordem(), b.toByteArray()});
        }
    });
    std::vector<std::pair<qint64, QByteArray>> restantes;
    for (auto it = abertas.begin(); it != abertas.end(); ++it)
        for (std::pair<qint64, QByteArray> &l : *it)
            restantes.push_back(std::move(l));
    // The hash gives its keys in no fixed order; sorting by position in the journal restores the
    // written order.
    std::sort(restantes.begin(), restantes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Only the survivors are parsed in full; one that cannot be parsed is left out.
    for (const std::pair<qint64, QByteArray> &l : restantes)
        if (std::optional<JsonOrdenado> v = ler_linha_registro(l.second))
            r.linhas.append(EntradaRegistroAcoes{std::move(*v)});
    // Stable, so entries with the same time keep the journal order established above.
    std::stable_sort(
        r.linhas.begin(), r.linhas.end(),
        [](const EntradaRegistroAcoes &a, const EntradaRegistroAcoes &b) { return a.quando() > b.quando(); });
    return r;
}

// Each profile appears once, in the order of its newest pending line.
QStringList perfis_com_registros_pendentes() {
    QStringList perfis;
    for (const EntradaRegistroAcoes &e : ler_pendentes_do_diario().linhas) {
        if (const std::optional<LinhaPendente> l = linha_pendente(e)) {
            const QString p = mailstore::raiz_perfil_de(l->alvo);
            if (!perfis.contains(p))
                perfis << p;
        }
    }
    return perfis;
}

QStringList liquidar_registros_pendentes(const QString &perfil) {
    return liquidar_registros_pendentes(perfil, ler_pendentes_do_diario().linhas);
}

// A single journal read serves both settlements, with the pending steps settled before the
// emagrecimentos.
QStringList liquidar_diario_do_perfil(const QString &perfil) {
    const PendentesDoDiario pendentes = ler_pendentes_do_diario();
    QStringList linhas = liquidar_registros_pendentes(perfil, pendentes.linhas);
    linhas += mailstore::assentar_emagrecimentos_pendentes(perfil, pendentes.emagrecimento);
    return linhas;
}

// `todas` must hold only unsettled lines, as ler_pendentes_do_diario returns them, because the
// settlements already in the journal are not looked up again.
QStringList liquidar_registros_pendentes(const QString &perfil, const QList<EntradaRegistroAcoes> &todas) {
    QStringList linhas;
    try {
        // Only lines no settlement named when they were read: nothing else of the journal is needed here.
        Liquidacoes liq;
        // liq starts empty and collects what this loop settles, so a second line with the same key
        // is skipped instead of being settled twice.
        for (const EntradaRegistroAcoes &e : todas) {
            if (!entrada_pendente(e, liq))
                continue;
            const std::optional<LinhaPendente> l = linha_pendente(e);
            // Only this profile's lines: another profile's run may be alive between its line and its step.
            if (!l || mailstore::raiz_perfil_de(l->alvo) != perfil)
                continue;
            if (l->movimento) {
                linhas << liquidar_movimento_pendente(e);
                continue;
            }
            std::optional<EstadoLiquidacao> estado;
            if (const QString linha = liquidar_linha_pendente(e, &estado); !linha.isEmpty())
                linhas << linha;
            // estado stays empty when the settlement could not be written, and the key then
            // remains open.
            if (estado)
                liq.insert(chave_liquidacao(l->execucao, l->parte), *estado != EstadoLiquidacao::Retirada);
        }
    } catch (...) {
        // What was settled stays settled; the rest waits for the next lock.
    }
    return linhas;
}

namespace {

// The lines of a profile that is no longer on disk (deleted, moved, or on a drive not attached):
// nothing there can tell whether their steps happened, and nothing will at a later start, so they
// are settled once as having maybe happened. A removal's copies then stay offered by the restore,
// and a restore counts as done (restoring it again asks first).
QStringList liquidar_perfil_ausente(const QString &perfil, const QList<LinhaPendente> &pendentes) {
    // Holds the keys already settled, so lines sharing a key produce one settlement and count once
    // in the message. A key whose write failed is not added, and a further line with it tries
    // again.
    QSet<QString> feitas;
    QStringList erros;
    for (const LinhaPendente &l : pendentes) {
        const QString chave = chave_liquidacao(l.execucao, l.parte);
        if (feitas.contains(chave))
            continue;
        if (const QString erro = registrar_liquidacao(l.execucao, l.parte, EstadoLiquidacao::Incerta); !erro.isEmpty())
            erros << erro;
        else
            feitas.insert(chave);
    }
    QStringList linhas;
    if (!feitas.isEmpty())
        linhas << QStringLiteral(
                      "🧾 The profile %1 is no longer on disk: the journal lines of %2 interrupted step(s) "
                      "on it were settled once as \"may have happened\" (a removal's safety copies stay "
                      "offered by the restore).")
                      .arg(nome_curto(perfil))
                      .arg(feitas.size());
    // The count covers all failures but only the first error is quoted, to keep the message to one
    // line.
    if (!erros.isEmpty())
        linhas << QStringLiteral(
                      "⚠️ %1 journal line(s) of interrupted steps on %2, which is no longer on disk, could "
                      "not be settled: %3")
                      .arg(erros.size())
                      .arg(nome_curto(perfil), erros.first());
    return linhas;
}

} // namespace

// Pending lines are grouped by profile first, so each profile is checked and locked once however
// many lines it has.
QStringList liquidar_registros_no_inicio() {
    QStringList linhas;
    QStringList ordem;
    QHash<QString, QList<LinhaPendente>> por_perfil;
    for (const EntradaRegistroAcoes &e : ler_pendentes_do_diario().linhas) {
        if (std::optional<LinhaPendente> l = linha_pendente(e)) {
            const QString p = mailstore::raiz_perfil_de(l->alvo);
            // ordem remembers the first appearance, since the hash does not keep one. A profile
            // enters it together with its first line, which is why first() below always has an
            // element.
            if (!por_perfil.contains(p))
                ordem << p;
            por_perfil[p].append(std::move(*l));
        }
    }
    for (const QString &perfil : std::as_const(ordem)) {
        const QList<LinhaPendente> &pendentes = por_perfil[perfil];
        // A missing profile folder cannot be locked or examined, so its lines take the path that
        // consults no files.
        if (!platform::eh_pasta(perfil)) {
            linhas += liquidar_perfil_ausente(perfil, pendentes);
            continue;
        }
        // Locked through a file of a line: the lock then settles the profile these lines were found in.
        const mailstore::ResultadoTravaPerfil t =
            mailstore::tomar_trava_perfil(pendentes.first().alvo, QStringLiteral("check of interrupted steps"));
        // The lock returns the lines describing what it settled. When it is not obtained nothing
        // is added here and this function settles nothing for that profile.
        if (t)
            linhas += t.reparos;
    }
    return linhas;
}
