/*
 * Matches each candidate message of an active mbox file with an identical message in the backup's
 * copy of that file. The backup is indexed first and its messages are grouped by length;
 * candidates are then taken in order, trying the cheapest comparison first. A shared set of used
 * marks stops one backup message from answering for two candidates. Two error flags keep a failed
 * read apart from a mere difference, and a failed read in either file ends the run without a
 * result.
 */
#include "slimming/verificacao_backup.h"

#include "mailstore/hash.h"
#include "mailstore/mbox_index.h"
#include "platform/nomes_nativos.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <optional>

#include <cstring>

namespace slimming {

namespace {

// One mebibyte. Both read buffers are allocated at this size and no read asks for more, so raising
// the size of a read alone would overrun them.
constexpr qint64 BLOCO = 1 << 20;

QString nativo(const QString &c) {
    return platform::nome_para_exibir(QDir::toNativeSeparators(c));
}

// Reads [inicio, fim) of `f` in blocks into `fazer`; false on a read error or a short file.
bool ler_faixa(QFile &f, qint64 inicio, qint64 fim, QByteArray &buf,
               const std::function<void(const char *, qint64)> &fazer) {
    if (!f.seek(inicio))
        return false;
    qint64 pos = inicio;
    while (pos < fim) {
        // The last block shrinks to what is left: a range of 2.5 MiB is read as 1 MiB, 1 MiB and
        // 0.5 MiB.
        const qint64 n = std::min(BLOCO, fim - pos);
        const qint64 lidos = platform::ler(f, buf.data(), n);
        if (lidos <= 0)
            return false;
        // Passes on the count really read, not the count asked for, so a short read is completed
        // by the next turn of the loop.
        fazer(buf.constData(), lidos);
        pos += lidos;
    }
    return true;
}

} // namespace

Resultado<VerificacaoBackup> verificar_no_backup(const QString &caminho,
                                                 const std::vector<mailstore::FaixaMensagem> &candidatas,
                                                 const QString &caminho_backup, const mailstore::BombaEventos &bomba,
                                                 const std::function<void(qint64, qint64)> &progresso) {
    using R = Resultado<VerificacaoBackup>;
    VerificacaoBackup v;
    // Sized before the early return, so the result has one entry per candidate even when there are
    // none.
    v.verificada.assign(candidatas.size(), false);
    if (candidatas.empty())
        return R::sucesso(v);

    const platform::EstadoArquivo eb = platform::estado_arquivo(caminho_backup);
    if (!eb.existe || !eb.eh_arquivo)
        return R::falha(QStringLiteral("the Backup has no copy of this folder (") + nativo(caminho_backup) +
                        QStringLiteral(" is missing)"));
    const mailstore::IndiceJanela idx =
        mailstore::indexar_mensagens_mbox(caminho_backup, mailstore::TAMANHO_BLOCO_PADRAO, {}, bomba);
    if (idx.erro)
        return R::falha(QStringLiteral("its copy in the Backup couldn't be read -- ") + *idx.erro);

    platform::ArquivoNativo fa(caminho), fb(caminho_backup);
    if (!fa.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return R::falha(QStringLiteral("couldn't be read -- ") + fa.errorString());
    if (!fb.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return R::falha(QStringLiteral("its copy in the Backup couldn't be read -- ") + fb.errorString());
    QByteArray buf(BLOCO, Qt::Uninitialized), buf2(BLOCO, Qt::Uninitialized);
    mailstore::HashEvp hash;
    // The helpers below give the same answer for "different" and "could not read"; these flags
    // tell the two apart and are tested before a match is recorded.
    bool erro_a = false, erro_b = false;

    // Backup messages by length; a length's digests are taken only when the cheap
    // tries fail, so a backup that is a copy is compared without any digest.
    const std::vector<mailstore::FaixaMensagem> &fb_faixas = idx.faixas;
    struct Balde {
        std::vector<size_t> indices;
        bool com_hash = false;
        QHash<QByteArray, std::vector<size_t>> por_hash;
    };
    // Keyed by length: a message at [100, 350) goes under 250. Indices are added in ascending
    // order, so searches of a group meet the earliest message first.
    QHash<qint64, Balde> baldes;
    for (size_t k = 0; k < fb_faixas.size(); ++k)
        baldes[fb_faixas[k].fim - fb_faixas[k].inicio].indices.push_back(k);
    // Two identical candidates need two copies in the backup; with only one there, the second
    // stays unverified.
    std::vector<bool> usado(fb_faixas.size(), false);

    // Every byte of the candidate against backup message k (same length).
    const auto iguais = [&](const mailstore::FaixaMensagem &c, size_t k) {
        // Only the candidate's end bounds the loop, so the caller must have checked that the
        // lengths agree.
        qint64 pa = c.inicio, pb = fb_faixas[k].inicio;
        while (pa < c.fim) {
            const qint64 n = std::min(BLOCO, c.fim - pa);
            if (!fa.seek(pa) || platform::ler(fa, buf.data(), n) != n) {
                erro_a = true;
                return false;
            }
            if (!fb.seek(pb) || platform::ler(fb, buf2.data(), n) != n) {
                erro_b = true;
                return false;
            }
            if (std::memcmp(buf.constData(), buf2.constData(), size_t(n)) != 0)
                return false;
            pa += n;
            pb += n;
        }
        return true;
    };
    // Shares `buf` with the byte comparison, so the two must not run interleaved. After a failed
    // read the digest covers only part of the range, and `erro` is what marks it unusable.
    const auto digest = [&](QFile &f, qint64 inicio, qint64 fim, bool &erro) {
        hash.reiniciar();
        if (!ler_faixa(f, inicio, fim, buf, [&](const char *d, qint64 n) { hash.adicionar(d, n); }))
            erro = true;
        return hash.resultado();
    };
    // With 8 backup messages of one length each is compared directly; with 9 the group is hashed
    // instead.
    constexpr size_t TENTATIVAS_DIRETAS = 8;

    size_t proxima = 0; // the backup message expected next (copies keep the order)
    const qint64 total = qint64(candidatas.size());
    for (qint64 i = 0; i < total; ++i) {
        const mailstore::FaixaMensagem &c = candidatas[size_t(i)];
        const qint64 tam = c.fim - c.inicio;
        std::optional<size_t> achada;
        // In a plain copy this guess hits each time. If candidate matches were 2 and then 5, the
        // guess 3 fails, the group search finds 5, and the next guess is 6.
        if (proxima < fb_faixas.size() && !usado[proxima] &&
            fb_faixas[proxima].fim - fb_faixas[proxima].inicio == tam && iguais(c, proxima))
            achada = proxima;
        if (!achada && !erro_a && !erro_b) {
            // Looked up with find, since indexing with an unknown length would insert an empty
            // group.
            auto it = baldes.find(tam);
            if (it != baldes.end()) {
                Balde &balde = it.value();
                if (!balde.com_hash && balde.indices.size() <= TENTATIVAS_DIRETAS) {
                    for (size_t k : balde.indices)
                        if (!usado[k] && iguais(c, k)) {
                            achada = k;
                            break;
                        }
                } else {
                    // The group is hashed once, at the first candidate that needs it; later
                    // candidates of that length cost only their own digest.
                    if (!balde.com_hash) {
                        for (size_t k : balde.indices)
                            balde.por_hash[digest(fb, fb_faixas[k].inicio, fb_faixas[k].fim, erro_b)].push_back(k);
                        balde.com_hash = true;
                    }
                    // Identical backup messages share a digest, so the entry is a list from which
                    // an unused one is taken. The byte comparison still decides.
                    auto h = balde.por_hash.find(digest(fa, c.inicio, c.fim, erro_a));
                    if (h != balde.por_hash.end())
                        for (size_t k : h.value())
                            if (!usado[k] && iguais(c, k)) {
                                achada = k;
                                break;
                            }
                }
            }
        }
        // Any read error discards the whole result, including candidates already verified and a
        // match found after the error.
        if (erro_a)
            return R::falha(QStringLiteral("couldn't be read -- ") +
                            (fa.errorString().isEmpty() ? QStringLiteral("read error") : fa.errorString()));
        if (erro_b)
            return R::falha(QStringLiteral("its copy in the Backup couldn't be read -- ") +
                            (fb.errorString().isEmpty() ? QStringLiteral("read error") : fb.errorString()));
        // Counts each candidate's length once, matched or not, rather than the bytes actually read
        // while comparing and hashing.
        v.bytes_lidos += tam;
        if (achada) {
            usado[*achada] = true;
            v.verificada[size_t(i)] = true;
            ++v.verificadas;
            proxima = *achada + 1;
        }
        if (progresso)
            progresso(i + 1, total);
        // Runs after the candidate is recorded and reported; an exception from here leaves the
        // function with no result returned.
        if (bomba)
            bomba();
    }
    return R::sucesso(v);
}

} // namespace slimming
