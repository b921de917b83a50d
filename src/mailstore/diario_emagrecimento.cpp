/*
 * Keeps the slimming's journal lines honest against the disk. A pending line is written before a
 * file changes; settling compares the file with the before and after states in that line and
 * appends a second line under the same id that confirms or withdraws it. Pending lines left
 * without a settlement are gathered by walking the journal, narrowed to one profile and settled
 * the same way. Confirmed rewrites are later chained back from the file that stands now to total
 * the messages taken out of it. The functions share no memory: the journal and the disk carry the
 * state between calls.
 */
#include "mailstore/diario_emagrecimento.h"

#include "mailstore/journal.h"
#include "mailstore/trava_perfil.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <algorithm>

#include <vector>

namespace mailstore {

namespace {

// These words are stored in the journal and ler_linha compares against them, so a change here must
// be matched there and still leave lines already on disk readable.
const char *texto_acao(LinhaEmagrecimento::Acao a) {
    switch (a) {
    case LinhaEmagrecimento::Acao::Apagar:
        return "apagar";
    case LinhaEmagrecimento::Acao::Esvaziar:
        return "esvaziar";
    case LinhaEmagrecimento::Acao::Reescrever:
        break;
    }
    return "reescrever";
}

// Device, inode and mtime go out as decimal text and the size as a JSON number, the forms
// ler_identidade asks for. Text keeps a nanosecond time such as 1700000000000000001 exact even in
// a reader that holds numbers as doubles.
JsonOrdenado json_identidade(const platform::IdentidadeArquivo &id, qint64 tamanho, qint64 mtime) {
    JsonOrdenado j = JsonOrdenado::object();
    j["dispositivo"] = json_texto(QString::number(id.dispositivo));
    j["inode"] = json_texto(QString::number(id.numero));
    j["tamanho"] = tamanho;
    j["mtime"] = json_texto(QString::number(mtime));
    return j;
}

// False when the size is no integer or when the device or inode does not parse. An unreadable
// mtime does not fail the read, it becomes 0. The outputs may be partly filled on false, so a
// caller must drop them.
bool ler_identidade(const JsonOrdenado &j, platform::IdentidadeArquivo &id, qint64 &tamanho, qint64 &mtime) {
    if (!j.is_object() || !j.contains("tamanho") || !j["tamanho"].is_number_integer())
        return false;
    bool ok1 = false, ok2 = false;
    id.dispositivo = texto_json(j.value("dispositivo", JsonOrdenado())).toULongLong(&ok1);
    id.numero = texto_json(j.value("inode", JsonOrdenado())).toULongLong(&ok2);
    tamanho = j["tamanho"].get<qint64>();
    mtime = texto_json(j.value("mtime", JsonOrdenado())).toLongLong();
    return ok1 && ok2;
}

// Gives none when the line lacks what a decision from the disk needs: an id, a file, the state
// before and, unless the file was to be deleted, the state after.
std::optional<LinhaEmagrecimento> ler_linha(const JsonOrdenado &d) {
    LinhaEmagrecimento l;
    l.id = texto_json(d.value("id", JsonOrdenado()));
    const QString acao = texto_json(d.value("acao", JsonOrdenado()));
    // A word other than the first two reads as a rewrite, which then also has to carry a readable
    // "depois" to be accepted below.
    l.acao = acao == u"apagar"     ? LinhaEmagrecimento::Acao::Apagar
             : acao == u"esvaziar" ? LinhaEmagrecimento::Acao::Esvaziar
                                   : LinhaEmagrecimento::Acao::Reescrever;
    l.arquivo = texto_json(d.value("arquivo", JsonOrdenado()));
    l.perfil = texto_json(d.value("perfil", JsonOrdenado()));
    l.backup = texto_json(d.value("backup", JsonOrdenado()));
    l.relativo = texto_json(d.value("relativo", JsonOrdenado()));
    const JsonOrdenado n = d.value("apagadas", JsonOrdenado());
    l.apagadas = n.is_number_integer() ? n.get<qint64>() : 0;
    if (l.id.isEmpty() || l.arquivo.isEmpty() ||
        !ler_identidade(d.value("antes", JsonOrdenado()), l.antes, l.tamanho_antes, l.mtime_antes))
        return std::nullopt;
    if (l.acao != LinhaEmagrecimento::Acao::Apagar &&
        !ler_identidade(d.value("depois", JsonOrdenado()), l.depois, l.tamanho_depois, l.mtime_depois))
        return std::nullopt;
    // Without an array here `conteudo` stays unset, and that is what sends
    // emagrecimento_feito_em_disco down its identity-only route.
    if (const JsonOrdenado c = d.value("conteudo", JsonOrdenado()); c.is_array())
        l.conteudo = ler_conteudo_removido(c);
    return l;
}

// An id can stand in both maps: a settled line is not taken out of `pendentes`, so a reader has to
// look in `assentadas` as well before treating a line as open.
struct Diario {
    std::map<QString, LinhaEmagrecimento> pendentes; // by id, in no order
    std::map<QString, bool> assentadas;              // id -> confirmed
    QStringList ordem;                               // the ids of `pendentes`, newest first
};

// Adds one entry of the journal to what is read of the slimming's lines; answers its id.
QString acrescentar_entrada(std::map<QString, LinhaEmagrecimento> &pendentes, std::map<QString, bool> &assentadas,
                            QStringList *ordem, const EntradaRegistroAcoes &e) {
    if (e.tipo() != QLatin1StringView(TIPO_EMAGRECIMENTO_ARQUIVO))
        return {};
    const JsonOrdenado det = e.detalhes();
    const QString estado = texto_json(det.value("estado", JsonOrdenado()));
    const QString id = texto_json(det.value("id", JsonOrdenado()));
    if (id.isEmpty())
        return {};
    // Entries come newest first, so a settlement is usually met before its pending line. The two
    // branches therefore fill their maps independently and leave the matching by id to the caller.
    if (estado == u"pendente") {
        if (const std::optional<LinhaEmagrecimento> l = ler_linha(det)) {
            pendentes[id] = *l;
            if (ordem)
                *ordem << id;
        }
    } else if (estado == u"confirmada" || estado == u"retirada") {
        assentadas[id] = estado == u"confirmada";
    }
    return id;
}

// Strictly greater, as a sort order requires. Equal times compare false both ways, so the stable
// sorts leave such lines in the order the walk gave them.
bool mais_nova(const EntradaRegistroAcoes &a, const EntradaRegistroAcoes &b) {
    return a.quando() > b.quando();
}

// The slimming's lines of the journal, newest first, from one walk that parses no other line.
QList<EntradaRegistroAcoes> linhas_de_emagrecimento() {
    QList<EntradaRegistroAcoes> linhas;
    percorrer_registro_acoes(
        QDate(1, 1, 1), QDate(9999, 12, 31),
        [&](const LinhaRegistro &l) {
            // A cheap byte search spares the parse of unrelated lines. The same quoted text could
            // also stand in another field, so the type is checked again once the line is parsed.
            if (!contem_bytes(l.bytes(), "\"emagrecimento_arquivo\""))
                return;
            if (std::optional<EntradaRegistroAcoes> e = l.entrada();
                e && e->tipo() == QLatin1StringView(TIPO_EMAGRECIMENTO_ARQUIVO))
                linhas.append(std::move(*e));
        },
        [](const QString &) {});
    std::stable_sort(linhas.begin(), linhas.end(), mais_nova);
    return linhas;
}

Diario ler_diario() {
    Diario d;
    for (const EntradaRegistroAcoes &e : linhas_de_emagrecimento())
        acrescentar_entrada(d.pendentes, d.assentadas, &d.ordem, e);
    return d;
}

// Compares the cleaned text first, so "/p/x/../a" equals "/p/a" without touching the disk, and
// asks for canonical paths only when that fails.
bool mesma_pasta(const QString &a, const QString &b) {
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    const QString ca = platform::caminho_canonico(a), cb = platform::caminho_canonico(b);
    // Two folders that both have no canonical path would otherwise compare equal as empty texts.
    return !ca.isEmpty() && ca == cb;
}

} // namespace

QString registrar_linha_emagrecimento(LinhaEmagrecimento &l) {
    // Replaces whatever id `l` held. The caller must keep this same object, or its id, because the
    // settlement is tied to the pending line by nothing else.
    l.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    JsonOrdenado d = JsonOrdenado::object();
    d["id"] = json_texto(l.id);
    d["estado"] = "pendente";
    d["acao"] = texto_acao(l.acao);
    d["arquivo"] = json_texto(l.arquivo);
    d["perfil"] = json_texto(l.perfil);
    d["backup"] = json_texto(l.backup);
    d["relativo"] = json_texto(l.relativo);
    d["apagadas"] = l.apagadas;
    d["antes"] = json_identidade(l.antes, l.tamanho_antes, l.mtime_antes);
    if (l.acao != LinhaEmagrecimento::Acao::Apagar)
        d["depois"] = json_identidade(l.depois, l.tamanho_depois, l.mtime_depois);
    if (l.conteudo)
        d["conteudo"] = conteudo_removido_json(*l.conteudo);
    return registrar_acao_recuperacao_confirmada(
        QDateTime::currentDateTime(), QString::fromLatin1(TIPO_EMAGRECIMENTO_ARQUIVO),
        QStringLiteral("Slimming: %1 old email(s) leave %2")
            .arg(l.apagadas)
            .arg(platform::nome_para_exibir(QDir::toNativeSeparators(l.relativo))),
        d);
}

// With `conteudo` the file is located, compared with its recorded states and, if it matches
// neither, judged by its messages. Without it the decision rests on the identity at the recorded
// path, plus the size for an emptied file.
bool emagrecimento_feito_em_disco(const LinhaEmagrecimento &l) {
    if (l.conteudo) {
        QString arquivo = l.arquivo;
        if (!platform::estado_arquivo(arquivo).eh_arquivo) {
            // Renamed by the user since (the same inode under another name of the folder), or gone.
            QList<platform::IdentidadeArquivo> ids{l.antes};
            // A delete leaves no new file, so only the old identity is worth looking for. The
            // other actions may be found under either one.
            if (l.acao != LinhaEmagrecimento::Acao::Apagar)
                ids << l.depois;
            arquivo = arquivo_da_pasta_com_identidade(QFileInfo(l.arquivo).absolutePath(), ids);
            if (arquivo.isEmpty())
                return l.acao == LinhaEmagrecimento::Acao::Apagar;
        }
        const platform::EstadoArquivo e = platform::estado_arquivo(arquivo);
        const std::optional<platform::IdentidadeArquivo> agora = platform::identidade_arquivo(arquivo);
        // The file can vanish or become unreadable after the lookup above. It then gets the same
        // answer as a file that was not found.
        if (!agora || !e.existe || !e.eh_arquivo)
            return l.acao == LinhaEmagrecimento::Acao::Apagar;
        // Identity, size and time must all agree: messages appended to a file keep its inode, and
        // an inode number can be given to another file.
        const auto eh = [&](const platform::IdentidadeArquivo &i, qint64 tamanho, qint64 mtime) {
            return *agora == i && e.tamanho == tamanho && e.mtime_ns == mtime;
        };
        // Untouched since: its identity tells.
        if (eh(l.antes, l.tamanho_antes, l.mtime_antes))
            return false;
        if (l.acao == LinhaEmagrecimento::Acao::Reescrever && eh(l.depois, l.tamanho_depois, l.mtime_depois))
            return true;
        // Emptying keeps the inode, so size 0 is the proof and the time is not compared. Inode 42
        // with 900 bytes before and inode 42 with 0 bytes now reads as done.
        if (l.acao == LinhaEmagrecimento::Acao::Esvaziar && *agora == l.antes && e.tamanho == 0)
            return true;
        // Changed since: the messages it holds tell (an inode alone may be one the system gave again).
        const Resultado<SaidaNoArquivo> r = conferir_saida_no_arquivo(arquivo, *l.conteudo);
        // A check that fails counts as not done, so the line is withdrawn rather than confirmed
        // without proof.
        return r && r.valor == SaidaNoArquivo::Saiu;
    }
    const std::optional<platform::IdentidadeArquivo> id = platform::identidade_arquivo(l.arquivo);
    switch (l.acao) {
    case LinhaEmagrecimento::Acao::Apagar:
        // Either nothing stands at the path or another file has taken the name; in both cases the
        // recorded file is no longer there.
        return !id || *id != l.antes;
    case LinhaEmagrecimento::Acao::Esvaziar:
        return id && *id == l.antes && platform::estado_arquivo(l.arquivo).tamanho == 0;
    case LinhaEmagrecimento::Acao::Reescrever:
        break;
    }
    // The new file took the name: its own inode stands there now.
    return id && *id == l.depois;
}

// Decides first and writes afterwards. The second line repeats only the id, state and path,
// because readers take the identities from the pending line.
bool assentar_linha_emagrecimento(const LinhaEmagrecimento &l) {
    const bool feita = emagrecimento_feito_em_disco(l);
    JsonOrdenado d = JsonOrdenado::object();
    d["id"] = json_texto(l.id);
    d["estado"] = feita ? "confirmada" : "retirada";
    d["arquivo"] = json_texto(l.arquivo);
    // An unwritten settlement is made again, from the disk, at the next lock.
    registrar_acao_recuperacao_confirmada(
        QDateTime::currentDateTime(), QString::fromLatin1(TIPO_EMAGRECIMENTO_ARQUIVO),
        (feita ? QStringLiteral("Slimming done: %1") : QStringLiteral("Slimming not done: %1"))
            .arg(platform::nome_para_exibir(QDir::toNativeSeparators(l.relativo))),
        d);
    return feita;
}

void EmagrecimentosPendentes::acrescentar(const LinhaRegistro &linha, const CamposLinhaRegistro &campos) {
    if (campos.tipo != QByteArrayView(TIPO_EMAGRECIMENTO_ARQUIVO))
        return;
    // Both fields are at hand, so the line need not be parsed in full.
    if (campos.id && campos.estado) {
        acrescentar(QString::fromUtf8(*campos.id), QString::fromUtf8(*campos.estado), linha);
        return;
    }
    // An id or a state that is no plain text reads as the entry's readers read it.
    if (const std::optional<EntradaRegistroAcoes> e = linha.entrada()) {
        const JsonOrdenado det = e->detalhes();
        acrescentar(texto_json(det.value("id", JsonOrdenado())), texto_json(det.value("estado", JsonOrdenado())),
                    linha);
    }
}

// Works whichever line the walk meets first: a settlement erases pending bytes already kept, and a
// pending line whose id is already settled is not stored.
void EmagrecimentosPendentes::acrescentar(const QString &id, const QString &estado, const LinhaRegistro &linha) {
    if (id.isEmpty())
        return;
    if (estado == u"pendente") {
        // The bytes are copied because they are parsed only after the walk has ended; the place in
        // the walk is kept to restore the order later.
        if (!_assentadas.count(id))
            _pendentes[id].push_back({linha.ordem(), linha.bytes().toByteArray()});
    } else if (estado == u"confirmada" || estado == u"retirada") {
        // A settled line is never needed again: only its id is kept.
        _assentadas.insert(id);
        _pendentes.erase(id);
    }
}

QStringList assentar_emagrecimentos_pendentes(const QString &perfil) {
    EmagrecimentosPendentes lidas;
    percorrer_registro_acoes(
        QDate(1, 1, 1), QDate(9999, 12, 31),
        [&](const LinhaRegistro &l) {
            if (!contem_bytes(l.bytes(), "\"emagrecimento_arquivo\""))
                return;
            // Tries the light field reader first and falls back to a full parse, so a line it
            // cannot handle is still counted.
            if (const std::optional<CamposLinhaRegistro> c = ler_campos_linha_registro(l.bytes()))
                lidas.acrescentar(l, *c);
            else if (const std::optional<EntradaRegistroAcoes> e = l.entrada())
                lidas.acrescentar(l, campos_da_entrada(*e));
        },
        [](const QString &) {});
    return assentar_emagrecimentos_pendentes(perfil, lidas);
}

// Appends settlements to the journal but leaves `lidas` as it was, so a second call with the same
// object would settle the same lines again. Gather afresh instead.
QStringList assentar_emagrecimentos_pendentes(const QString &perfil, const EmagrecimentosPendentes &lidas) {
    QStringList linhas;
    // The lines still unsettled, read as ler_diario reads the whole journal: newest first, each id once.
    std::vector<std::pair<qint64, QByteArray>> brutas;
    for (const auto &par : lidas._pendentes)
        brutas.insert(brutas.end(), par.second.begin(), par.second.end());
    // The map yields lines by id, not by age. Sorting by place first, so that 7 and 3 become 3 and
    // 7, gives the stable sort by time below the walk's order for equal times.
    std::sort(brutas.begin(), brutas.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<EntradaRegistroAcoes> entradas;
    for (const std::pair<qint64, QByteArray> &b : brutas)
        if (std::optional<JsonOrdenado> v = ler_linha_registro(b.second))
            entradas.append(EntradaRegistroAcoes{std::move(*v)});
    std::stable_sort(entradas.begin(), entradas.end(), mais_nova);
    Diario d;
    for (const EntradaRegistroAcoes &e : std::as_const(entradas))
        acrescentar_entrada(d.pendentes, d.assentadas, nullptr, e);
    for (const auto &[id, l] : d.pendentes) {
        // A line without a profile folder is placed by its file's path. The comparison is exact
        // text, so `perfil` must have the form raiz_perfil_de returns.
        if (d.assentadas.count(id) || raiz_perfil_de(l.perfil.isEmpty() ? l.arquivo : l.perfil) != perfil)
            continue;
        const bool feita = assentar_linha_emagrecimento(l);
        linhas << (feita ? QStringLiteral("📝 An interrupted slimming had already cleaned \"%1\" (%2 old email(s) "
                                          "left it): the journal now says so.")
                         : QStringLiteral("📝 An interrupted slimming had not yet changed \"%1\" (%2 old email(s) "
                                          "stay in it): its journal line was withdrawn."))
                      .arg(platform::nome_para_exibir(QDir::toNativeSeparators(l.arquivo)))
                      .arg(l.apagadas);
    }
    return linhas;
}

// Relative paths whose total is zero are left out, so a missing key means that no confirmed
// removal could be traced to the present file.
std::map<QString, qint64> apagadas_confirmadas(const QString &perfil, const QString &backup) {
    std::map<QString, qint64> r;
    const Diario d = ler_diario();
    std::vector<const LinhaEmagrecimento *> feitas; // newest first
    for (const QString &id : d.ordem) {
        const LinhaEmagrecimento &l = d.pendentes.at(id);
        const auto a = d.assentadas.find(id);
        // The pointers lead into `d.pendentes`, so `d` must outlive `feitas` and its lines must
        // not be erased meanwhile.
        if (a != d.assentadas.end() && a->second && l.acao == LinhaEmagrecimento::Acao::Reescrever &&
            mesma_pasta(l.perfil, perfil) && mesma_pasta(l.backup, backup))
            feitas.push_back(&l);
    }
    // From the file that stands now back through the rewrites that made it, each link the very
    // file (identity, size and modification time: a number the system gave again to another
    // file breaks it): each line counts once, and only while the chain holds (a file changed
    // since, by Thunderbird filing or compacting, has no such history).
    QSet<QString> relativos;
    for (const LinhaEmagrecimento *l : feitas)
        relativos.insert(l->relativo);
    for (const QString &rel : std::as_const(relativos)) {
        const QString arquivo = QDir(perfil).filePath(QDir::fromNativeSeparators(rel));
        std::optional<platform::IdentidadeArquivo> atual = platform::identidade_arquivo(arquivo);
        const platform::EstadoArquivo e = platform::estado_arquivo(arquivo);
        qint64 tamanho = e.tamanho, mtime = e.mtime_ns;
        // Marks lines already counted, which also ends the loop when a line's before and after
        // states are the same.
        std::vector<bool> usada(feitas.size(), false);
        qint64 soma = 0;
        // Say the file is now inode 30 with 500 bytes. A line from inode 20, 700 bytes, to that
        // state took out 40 messages, and one from inode 10, 900 bytes, to inode 20, 700 bytes,
        // took out 25. With matching times the sum goes 40, then 65, and stops because no line
        // leads to inode 10.
        for (bool achou = true; atual && achou;) {
            achou = false;
            for (size_t i = 0; i < feitas.size(); ++i) {
                const LinhaEmagrecimento &l = *feitas[i];
                if (usada[i] || l.relativo != rel || l.depois != *atual || l.tamanho_depois != tamanho ||
                    l.mtime_depois != mtime)
                    continue;
                usada[i] = true;
                soma += l.apagadas;
                // Steps back: the state before this rewrite becomes the one an earlier rewrite
                // must have left.
                atual = l.antes;
                tamanho = l.tamanho_antes;
                mtime = l.mtime_antes;
                achou = true;
                break;
            }
        }
        if (soma > 0)
            r[rel] = soma;
    }
    return r;
}

} // namespace mailstore
