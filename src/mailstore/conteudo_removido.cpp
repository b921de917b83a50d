/*
 * Records which message contents a step takes out of a mail file and later tells, from the file
 * alone, whether that step happened. While a step runs, its digests go through ContagemConteudo,
 * and the resulting list travels as JSON in a journal line. Afterwards the list is read back and
 * conferir_saida_no_arquivo counts the same digests in the file as it now stands. This works only
 * while both digest functions give equal results for equal messages, so both drop the line breaks
 * at the end.
 */
#include "mailstore/conteudo_removido.h"

#include "mailstore/hash.h"
#include "mailstore/naming.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace mailstore {

namespace {

// Counts CR and LF in any mix, so "a\r\n\n" gives 3, and a view made only of breaks gives its
// whole size.
qsizetype quebras_no_fim(QByteArrayView b) {
    qsizetype n = 0;
    while (n < b.size() && (b[b.size() - 1 - n] == '\n' || b[b.size() - 1 - n] == '\r'))
        ++n;
    return n;
}

// Unsigned values are capped at 2^62 so that the cast cannot turn negative; negative, fractional
// and non-numeric values give none.
std::optional<qint64> contagem(const JsonOrdenado &v) {
    if (v.is_number_unsigned())
        return qint64(std::min<std::uint64_t>(v.get<std::uint64_t>(), std::uint64_t(1) << 62));
    if (v.is_number_integer() && v.get<qint64>() >= 0)
        return v.get<qint64>();
    return std::nullopt;
}

} // namespace

QByteArray resumo_conteudo_mensagem(QByteArrayView bytes) {
    return sha256(bytes.first(bytes.size() - quebras_no_fim(bytes)));
}

std::optional<QByteArray> resumo_conteudo_faixa(QFile &arquivo, const FaixaMensagem &faixa, QString *erro) {
    const auto falha = [&](const QString &e) -> std::optional<QByteArray> {
        if (erro)
            *erro = e.isEmpty() ? QStringLiteral("read error") : e;
        return std::nullopt;
    };
    // The line breaks at its end are found first, so that the rest is hashed as it streams by.
    qint64 fim = faixa.fim;
    // Walks backwards in windows of up to 64 bytes and goes on only while a whole window was
    // breaks. With 100 bytes ending in 70 breaks, the first window cuts 64, the second cuts 6 of
    // the remaining 36, and 30 bytes are left to hash.
    while (fim > faixa.inicio) {
        const qint64 n = std::min<qint64>(64, fim - faixa.inicio);
        QByteArray cauda(qsizetype(n), Qt::Uninitialized);
        if (!arquivo.seek(fim - n) || platform::ler(arquivo, cauda.data(), n) != n)
            return falha(arquivo.errorString());
        const qsizetype q = quebras_no_fim(cauda);
        fim -= q;
        if (q < n)
            break;
    }
    HashEvp h(AlgoritmoHash::Sha256);
    if (!arquivo.seek(faixa.inicio))
        return falha(arquivo.errorString());
    // At least one byte, so an empty range still has a valid buffer, and at most 1 MiB however
    // large the message is.
    QByteArray bloco(qsizetype(std::min<qint64>(std::max<qint64>(fim - faixa.inicio, 1), 1 << 20)), Qt::Uninitialized);
    for (qint64 resta = fim - faixa.inicio; resta > 0;) {
        const qint64 n = platform::ler(arquivo, bloco.data(), std::min<qint64>(resta, bloco.size()));
        // A read of 0 must end the loop too, since `resta` would otherwise never shrink.
        if (n <= 0)
            return falha(n < 0 ? arquivo.errorString() : QStringLiteral("the file ended early"));
        h.adicionar(bloco.constData(), qsizetype(n));
        resta -= n;
    }
    return h.resultado();
}

void ContagemConteudo::adicionar(const QByteArray &sha256, bool sai) {
    Contagem &c = _contagem[sha256];
    ++c.antes;
    // A digest enters the order list only with its first leaving copy. The same digest added as
    // staying, leaving, leaving ends as antes 3, saem 2, listed once; one that only stays is
    // counted but never listed.
    if (sai && c.saem++ == 0)
        _ordem << sha256;
}

ConteudoRemovido ContagemConteudo::removido(qsizetype limite) const {
    ConteudoRemovido r;
    for (const QByteArray &d : _ordem) {
        if (r.size() >= limite)
            break;
        const Contagem c = _contagem.value(d);
        r.append({d, c.antes, c.saem});
    }
    return r;
}

JsonOrdenado conteudo_removido_json(const ConteudoRemovido &c) {
    JsonOrdenado lista = JsonOrdenado::array();
    for (const SaidaDeConteudo &s : c) {
        JsonOrdenado item = JsonOrdenado::object();
        item["sha256"] = s.sha256.toHex().toStdString();
        item["antes"] = s.antes;
        item["saem"] = s.saem;
        lista.push_back(std::move(item));
    }
    return lista;
}

ConteudoRemovido ler_conteudo_removido(const JsonOrdenado &j) {
    ConteudoRemovido r;
    if (!j.is_array())
        return r;
    for (const JsonOrdenado &item : j) {
        const JsonOrdenado h = membro_json(item, "sha256");
        const std::optional<qint64> antes = contagem(membro_json(item, "antes"));
        const std::optional<qint64> saem = contagem(membro_json(item, "saem"));
        // Keeps antes - saem from going negative in the later comparison.
        if (!h.is_string() || !antes || !saem || *saem < 1 || *saem > *antes)
            continue;
        const QByteArray d = QByteArray::fromHex(QByteArray::fromStdString(h.get<std::string>()));
        // fromHex skips characters that are not hex, so only the length shows a damaged digest.
        if (d.size() != 32)
            continue;
        r.append({d, *antes, *saem});
    }
    return r;
}

QString arquivo_da_pasta_com_identidade(const QString &pasta, const QList<platform::IdentidadeArquivo> &identidades) {
    if (identidades.isEmpty())
        return {};
    const QDir d(pasta);
    // Regular files only (a link is not the file renamed), each by its own bytes.
    for (const QString &nome : platform::listar_pasta(pasta).arquivos) {
        if (nome.startsWith(u'.') || eh_nome_temporario_da_ferramenta(nome) || nome.endsWith(QStringLiteral(".msf")))
            continue;
        const QString c = d.filePath(nome);
        if (const std::optional<platform::IdentidadeArquivo> id = platform::identidade_arquivo(c);
            id && identidades.contains(*id))
            return c;
    }
    return {};
}

Resultado<SaidaNoArquivo> conferir_saida_no_arquivo(const QString &caminho, const ConteudoRemovido &c) {
    using R = Resultado<SaidaNoArquivo>;
    // With nothing listed, both flags below would stay true and the answer would wrongly be Saiu.
    if (c.isEmpty())
        return R::sucesso(SaidaNoArquivo::Incerta);
    QHash<QByteArray, qint64> achadas;
    for (const SaidaDeConteudo &s : c)
        achadas.insert(s.sha256, 0);
    try {
        LeitorMensagensMbox leitor(caminho);
        MensagemMbox m;
        while (leitor.proxima(m, false)) {
            const auto it = achadas.find(resumo_conteudo_mensagem(m.bytes));
            if (it != achadas.end())
                ++*it;
        }
        if (leitor.bytes_lidos() != platform::estado_arquivo(caminho).tamanho)
            return R::falha(QStringLiteral("the file changed while it was being read"));
    } catch (const ErroArquivoMbox &e) {
        return R::falha(e.motivo());
    } catch (const std::exception &e) {
        return R::falha(QString::fromUtf8(e.what()));
    }
    // For antes 3 and saem 1, finding 2 copies or fewer speaks for Saiu and 3 or more for Ficou.
    // One entry of each kind clears both flags and gives Incerta.
    bool saiu = true, ficou = true;
    for (const SaidaDeConteudo &s : c) {
        const qint64 k = achadas.value(s.sha256);
        saiu = saiu && k <= s.antes - s.saem;
        ficou = ficou && k >= s.antes;
    }
    return R::sucesso(saiu ? SaidaNoArquivo::Saiu : ficou ? SaidaNoArquivo::Ficou : SaidaNoArquivo::Incerta);
}

} // namespace mailstore
