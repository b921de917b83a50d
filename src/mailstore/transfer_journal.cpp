/*
 * Turns the counts of a transfer run into journal entries and settles the entries of moves that
 * were cut short. A completed count is built into a details record, serialised and written in one
 * go. A source rewrite instead gets a pending entry carrying marks of the source before and after
 * plus fingerprints of the leaving messages, and settling later compares these with the disk. The
 * two halves share no memory, only the JSON member names and the fingerprint rule, so both sides
 * must change together.
 */
#include "mailstore/transfer_journal.h"

#include "mailstore/hash.h"
#include "mailstore/mbox_scanner.h"
#include "platform/file_ops.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>

// Decides which keys share an entry in ContagemDestino. It compares exactly the fields the
// defaulted == compares, case-sensitively in both, so "Work" and "work" stay two destinations.
bool operator<(const ChaveDestino &a, const ChaveDestino &b) {
    if (int c = QString::compare(a.categoria, b.categoria, Qt::CaseSensitive))
        return c < 0;
    if (int c = QString::compare(a.conta, b.conta, Qt::CaseSensitive))
        return c < 0;
    if (a.ano != b.ano)
        return a.ano < b.ano; // no year before any year
    return QString::compare(a.mes, b.mes, Qt::CaseSensitive) < 0;
}

// registrar_movimento_pendente adds its own members to this object, so a new name here must not
// clash with those.
JsonOrdenado DetalhesTransferencia::para_json() const {
    JsonOrdenado j = JsonOrdenado::object();
    j["modo"] = json_texto(modo);
    j["total"] = total;
    JsonOrdenado lista_origens = JsonOrdenado::array();
    for (const QString &o : origens)
        lista_origens.push_back(json_texto(o));
    j["origens"] = std::move(lista_origens);
    JsonOrdenado lista_destinos = JsonOrdenado::array();
    for (const DestinoTransferencia &d : destinos) {
        JsonOrdenado item = JsonOrdenado::object();
        item["destino"] = json_texto(d.destino);
        item["qtd"] = d.qtd;
        lista_destinos.push_back(std::move(item));
    }
    j["destinos"] = std::move(lista_destinos);
    return j;
}

// Comparing each key with the one before is enough: the map keeps an account's keys together with
// those lacking a year first, so a mix always shows at one neighbouring pair. An empty count gives
// a record with total 0 and no destinations.
std::optional<DetalhesTransferencia> montar_detalhes_transferencia(const QString &modo,
                                                                   const ContagemDestino &contagem_destino,
                                                                   const QStringList &origens) {
    DetalhesTransferencia d;
    d.modo = modo;
    d.origens = origens;
    const ChaveDestino *anterior = nullptr;
    for (const auto &[chave, qtd] : contagem_destino) {
        // A year on one key and none on another of the same account cannot be ordered.
        if (anterior && anterior->categoria == chave.categoria && anterior->conta == chave.conta &&
            anterior->ano.has_value() != chave.ano.has_value())
            return std::nullopt;
        anterior = &chave;
        // Empty parts are dropped before joining, so no doubled separator appears: a key with 2024
        // and "03 - March" ends in "2024 / 03 - March", while one without year and month gives
        // just "Local Folders / Unidentified".
        QStringList partes;
        for (const QString &p :
             {chave.categoria, chave.conta, chave.ano ? QString::number(*chave.ano) : QString(), chave.mes})
            if (!p.isEmpty())
                partes << p;
        d.destinos.append({partes.join(QStringLiteral(" / ")), qtd});
        d.total += qtd;
    }
    return d;
}

void registrar_transferencia_recuperacao(const QString &modo, const ContagemDestino &contagem_destino,
                                         const QStringList &origens) {
    if (contagem_destino.empty())
        return;
    const std::optional<DetalhesTransferencia> d = montar_detalhes_transferencia(modo, contagem_destino, origens);
    if (!d)
        return;
    const bool mover = modo == QLatin1StringView("mover");
    const QString resumo = (mover ? QStringLiteral("Moved") : QStringLiteral("Copied")) + u' ' +
                           QString::number(d->total) + QStringLiteral(" email(s) to the Year/Month folders");
    registrar_acao_recuperacao(QLatin1StringView(mover ? TIPO_TRANSFERENCIA_MOVER : TIPO_TRANSFERENCIA_COPIAR), resumo,
                               d->para_json());
}

// Lines are hashed with their raw endings, so LF and CRLF copies of a message differ. Changing
// what is hashed would make fingerprints in pending entries already on disk match nothing, which
// settling takes for a completed move.
QByteArray impressao_mensagem_arquivada(QByteArrayView m) {
    // The byte order mark goes first, otherwise it would hide the "From " line tested below.
    if (m.startsWith("\xEF\xBB\xBF"))
        m = m.sliced(3);
    qsizetype pos = 0;
    const qsizetype n = m.size();
    // Gives the position just past the line feed, or the end when the last line has none, so the
    // header loop always advances.
    const auto fim_da_linha = [&](qsizetype i) {
        const qsizetype lf = m.indexOf('\n', i);
        return lf < 0 ? n : lf + 1;
    };
    if (m.startsWith("From "))
        pos = fim_da_linha(0);
    mailstore::HashEvp h(mailstore::AlgoritmoHash::Sha256);
    // Header lines, up to the blank line; the status lines filing rewrites are left out.
    bool pulando = false;
    while (pos < n) {
        const qsizetype fim = fim_da_linha(pos);
        const QByteArrayView linha = m.sliced(pos, fim - pos);
        // Stops with `pos` still on the blank line, so the separator is hashed as the start of the
        // body.
        if (linha == "\n" || linha == "\r\n")
            break;
        // A folded line keeps the decision made for the header it continues, so a skipped header
        // is skipped whole.
        const bool continuacao = linha.startsWith(' ') || linha.startsWith('\t');
        if (!continuacao) {
            // Twenty bytes cover the longest name tested, "x-mozilla-status2:" with 18; the
            // minimum keeps first() within shorter lines.
            const QByteArray inicio = linha.first(std::min<qsizetype>(linha.size(), 20)).toByteArray().toLower();
            pulando = inicio.startsWith("x-mozilla-status:") || inicio.startsWith("x-mozilla-status2:") ||
                      inicio.startsWith("x-mozilla-keys:");
        }
        if (!pulando)
            h.adicionar(linha);
        pos = fim;
    }
    qsizetype fim_corpo = n;
    // A body of "\nHi\r\n\n" is hashed as "\nHi"; one made only of line breaks adds nothing.
    while (fim_corpo > pos && (m[fim_corpo - 1] == '\n' || m[fim_corpo - 1] == '\r'))
        --fim_corpo;
    if (fim_corpo > pos)
        h.adicionar(m.sliced(pos, fim_corpo - pos));
    return h.resultado();
}

QString registrar_movimento_pendente(const MovimentoPendente &m) {
    JsonOrdenado det = m.detalhes.para_json();
    det["execucao"] = json_texto(m.execucao);
    det["parte"] = m.parte;
    det["pendente"] = true;
    det["origem"] = json_texto(m.origem);
    det["antigo"] = marca_json(m.antigo);
    det["novo"] = marca_json(m.novo);
    JsonOrdenado saem = JsonOrdenado::array();
    // Stored as hex, 64 digits per fingerprint, which liquidar_movimento_pendente turns back into
    // bytes.
    for (const QByteArray &i : m.saem)
        saem.push_back(json_texto(QString::fromLatin1(i.toHex())));
    det["saem"] = std::move(saem);
    const QString resumo = !m.resumo.isEmpty() ? m.resumo
                                               : QStringLiteral("Moved ") + QString::number(m.detalhes.total) +
                                                     QStringLiteral(" email(s) to the Year/Month folders");
    return registrar_acao_recuperacao_confirmada(QDateTime::currentDateTime(),
                                                 QString::fromLatin1(TIPO_TRANSFERENCIA_MOVER), resumo, det);
}

QString origem_de_movimento_pendente(const EntradaRegistroAcoes &e) {
    if (e.tipo() != QLatin1StringView(TIPO_TRANSFERENCIA_MOVER))
        return {};
    const JsonOrdenado det = e.detalhes();
    const JsonOrdenado p = membro_json(det, "pendente");
    // The type is tested before the value is read, so a member that is not a boolean counts as not
    // pending.
    if (!p.is_boolean() || !p.get<bool>())
        return {};
    return texto_json(membro_json(det, "origem"));
}

namespace {

// How many of `impressoes` the mail file holds; none when it cannot be read.
std::optional<int> quantas_no_arquivo(const QString &caminho, const QSet<QByteArray> &impressoes) {
    try {
        const std::optional<mailstore::IndiceMbox> idx = mailstore::indexar_arquivo_mbox(caminho);
        if (!idx)
            return std::nullopt;
        QFile f(caminho);
        if (!platform::abrir_arquivo_regular(f, QIODevice::Unbuffered, nullptr))
            return std::nullopt;
        // A set, so a message stored twice in the file counts once.
        QSet<QByteArray> achadas;
        for (const mailstore::FaixaMensagem &faixa : idx->faixas) {
            if (!f.seek(faixa.inicio))
                return std::nullopt;
            const QByteArray bytes = f.read(faixa.tamanho());
            // A short read gives no answer instead of a partial count, since a false 0 would
            // confirm the move.
            if (bytes.size() != faixa.tamanho())
                return std::nullopt;
            const QByteArray i = impressao_mensagem_arquivada(bytes);
            if (impressoes.contains(i))
                achadas.insert(i);
        }
        return int(achadas.size());
    } catch (const mailstore::ErroArquivoMbox &) {
        return std::nullopt;
    }
}

} // namespace

QString liquidar_movimento_pendente(const EntradaRegistroAcoes &e) {
    const JsonOrdenado det = e.detalhes();
    const QString execucao = texto_json(membro_json(det, "execucao"));
    const qint64 parte = membro_json(det, "parte").is_number_integer() ? membro_json(det, "parte").get<qint64>() : 0;
    const QString origem = texto_json(membro_json(det, "origem"));
    const std::optional<MarcaArquivo> novo = ler_marca(membro_json(det, "novo"));
    const std::optional<MarcaArquivo> antigo = ler_marca(membro_json(det, "antigo"));
    QSet<QByteArray> saem;
    if (const JsonOrdenado lista = membro_json(det, "saem"); lista.is_array())
        for (const JsonOrdenado &i : lista)
            saem.insert(QByteArray::fromHex(texto_json(i).toLatin1()));
    const QString nome = QDir::toNativeSeparators(origem);
    // The marks are tried first; fingerprints are counted only when neither fits. With three
    // stored, 0 found means done and 1 found means not done. An empty list is never counted, as
    // its 0 would prove nothing.
    bool feito = false;
    QString como;
    if (novo && eh_o_arquivo_marcado(origem, *novo)) {
        feito = true;
    } else if (antigo && eh_o_arquivo_marcado(origem, *antigo)) {
        feito = false;
    } else if (const std::optional<int> n = saem.isEmpty() ? std::nullopt : quantas_no_arquivo(origem, saem)) {
        // Neither file: the one under the name (compacted since, or a copy) tells by its messages.
        feito = *n == 0;
        como = feito ? QStringLiteral(" (the source no longer holds the messages that were leaving it)")
                     : QStringLiteral(" (the source still holds the messages that were leaving it)");
    } else {
        // `feito` is still false here, so without an answer the entry is withdrawn, not confirmed.
        como = QStringLiteral(" (the source can no longer be read)");
    }
    if (const QString erro = registrar_liquidacao(execucao, parte, feito); !erro.isEmpty())
        return QStringLiteral("⚠️ The journal line of an interrupted move out of %1 could not be settled: %2")
            .arg(nome, erro);
    // Both texts go in through one arg call, so a "%2" inside the path is left as it is.
    return (feito
                ? QStringLiteral("🧾 An interrupted move had already cleaned up %1: its journal line is confirmed%2.")
                : QStringLiteral("🧾 An interrupted move did not clean up %1: its journal line was withdrawn (the "
                                 "messages are still in the source)%2."))
        .arg(nome, como);
}
