#include "slimming/verificacao_backup.h"

#include "mailstore/hash.h"
#include "mailstore/mbox_index.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <cstring>

namespace slimming {

namespace {

constexpr qint64 BLOCO = 1 << 20;

QString nativo(const QString &c) {
    return QDir::toNativeSeparators(c);
}

// Reads [inicio, fim) of `f` in blocks into `fazer`; false on a read error or a short file.
bool ler_faixa(QFile &f, qint64 inicio, qint64 fim, QByteArray &buf,
               const std::function<void(const char *, qint64)> &fazer) {
    if (!f.seek(inicio))
        return false;
    qint64 pos = inicio;
    while (pos < fim) {
        const qint64 n = std::min(BLOCO, fim - pos);
        const qint64 lidos = platform::ler(f, buf.data(), n);
        if (lidos <= 0)
            return false;
        fazer(buf.constData(), lidos);
        pos += lidos;
    }
    return true;
}

QByteArray chave(qint64 tamanho, const QByteArray &hash) {
    QByteArray k(reinterpret_cast<const char *>(&tamanho), sizeof tamanho);
    return k + hash;
}

} // namespace

Resultado<VerificacaoBackup> verificar_no_backup(const QString &caminho,
                                                 const std::vector<mailstore::FaixaMensagem> &candidatas,
                                                 const QString &caminho_backup, const mailstore::BombaEventos &bomba,
                                                 const std::function<void(qint64, qint64)> &progresso) {
    using R = Resultado<VerificacaoBackup>;
    VerificacaoBackup v;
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

    QFile fa(caminho), fb(caminho_backup);
    if (!fa.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return R::falha(QStringLiteral("couldn't be read -- ") + fa.errorString());
    if (!fb.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return R::falha(QStringLiteral("its copy in the Backup couldn't be read -- ") + fb.errorString());
    QByteArray buf(BLOCO, Qt::Uninitialized), buf2(BLOCO, Qt::Uninitialized);
    mailstore::HashEvp hash;

    // Only backup messages of a length some candidate has can vouch for one.
    QSet<qint64> tamanhos;
    for (const mailstore::FaixaMensagem &c : candidatas)
        tamanhos.insert(c.fim - c.inicio);
    QHash<QByteArray, std::vector<qint64>> por_chave; // (length, SHA-256) -> unused backup starts
    for (const mailstore::FaixaMensagem &f : idx.faixas) {
        const qint64 tam = f.fim - f.inicio;
        if (!tamanhos.contains(tam))
            continue;
        hash.reiniciar();
        if (!ler_faixa(fb, f.inicio, f.fim, buf, [&](const char *d, qint64 n) { hash.adicionar(d, n); }))
            return R::falha(QStringLiteral("its copy in the Backup couldn't be read -- ") + fb.errorString());
        por_chave[chave(tam, hash.resultado())].push_back(f.inicio);
        if (bomba)
            bomba();
    }

    const qint64 total = qint64(candidatas.size());
    for (qint64 i = 0; i < total; ++i) {
        const mailstore::FaixaMensagem &c = candidatas[size_t(i)];
        const qint64 tam = c.fim - c.inicio;
        hash.reiniciar();
        if (!ler_faixa(fa, c.inicio, c.fim, buf, [&](const char *d, qint64 n) { hash.adicionar(d, n); }))
            return R::falha(QStringLiteral("couldn't be read -- ") +
                            (fa.errorString().isEmpty() ? QStringLiteral("short read") : fa.errorString()));
        v.bytes_lidos += tam;
        auto it = por_chave.find(chave(tam, hash.resultado()));
        if (it != por_chave.end()) {
            std::vector<qint64> &inicios = it.value();
            for (size_t k = 0; k < inicios.size(); ++k) {
                // Confirm byte for byte: the active range against the backup range.
                bool iguais = true;
                qint64 pa = c.inicio;
                const bool lido = ler_faixa(fb, inicios[k], inicios[k] + tam, buf2, [&](const char *d, qint64 n) {
                    if (!iguais)
                        return;
                    fa.seek(pa);
                    if (platform::ler(fa, buf.data(), n) != n || std::memcmp(buf.constData(), d, size_t(n)) != 0)
                        iguais = false;
                    pa += n;
                });
                if (!lido)
                    return R::falha(QStringLiteral("its copy in the Backup couldn't be read -- ") + fb.errorString());
                if (iguais) {
                    v.verificada[size_t(i)] = true;
                    ++v.verificadas;
                    inicios.erase(inicios.begin() + qsizetype(k));
                    break;
                }
            }
        }
        if (progresso)
            progresso(i + 1, total);
        if (bomba)
            bomba();
    }
    return R::sucesso(v);
}

} // namespace slimming
