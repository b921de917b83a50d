/*
 * Makes file operations fail on demand, either through hooks handed to the platform layer or in an
 * in-memory device. FalhasInjetadas keeps lists of path suffixes, some with a position or size,
 * and its hooks look them up at each call, so a fault added later works without a new
 * installation; free space is the exception. A mutex guards the lists and the counters are atomic,
 * so hooks may run on another thread while a test adds faults. FailingDevice applies similar
 * limits to the position in a QBuffer.
 */
#include "support/failing_device.h"

#include "platform/file_ops.h"

#include <QFile>
#include <QList>
#include <QMutex>

namespace testsupport {

// Shared between the object and its hooks: each lambda holds its own shared_ptr, so a hook copy
// still in use after the object is gone has valid state.
struct FalhasInjetadas::Estado {
    QMutex mutex;
    QList<QPair<QString, qint64>> disco_cheio;
    QStringList sync;
    QStringList sync_pasta;
    QList<QPair<QString, qint64>> leitura_curta;
    QStringList leitura_falha;
    QStringList substituicao;
    QStringList em_uso;
    QStringList truncagem;
    QList<QPair<QString, qint64>> espaco;
    QStringList espacos_perguntados;
    QList<QPair<QString, qint64>> byte_trocado; // taken out once done
    std::atomic_int substituicoes{0};
    std::atomic_int leituras{0};
};

FalhasInjetadas::FalhasInjetadas() : _estado(std::make_shared<Estado>()) {
    instalar();
}
// Clears the installed hooks instead of restoring earlier ones, so the lifetimes of two instances
// must not overlap.
FalhasInjetadas::~FalhasInjetadas() {
    platform::set_injecao_falhas_para_testes(std::nullopt);
}
// Counts only replacements refused by a scripted suffix; those let through do not change it.
int FalhasInjetadas::substituicoes_tentadas() const {
    return _estado->substituicoes.load();
}
int FalhasInjetadas::leituras() const {
    return _estado->leituras.load();
}
QStringList FalhasInjetadas::espacos_perguntados() const {
    QMutexLocker l(&_estado->mutex);
    return _estado->espacos_perguntados;
}

void FalhasInjetadas::instalar() {
    std::shared_ptr<Estado> e = _estado;
    platform::InjecaoFalhas inj;
    // Refuses the whole write if its end would pass the limit. With a limit of 100, 10 bytes at
    // position 90 pass, while 11 bytes there fail.
    inj.falhar_escrita = [e](const QString &caminho, qint64 posicao, qint64 n) {
        QMutexLocker l(&e->mutex);
        for (const auto &[sufixo, limite] : e->disco_cheio)
            if (caminho.endsWith(sufixo) && posicao + n > limite)
                return true;
        return false;
    };
    // Also the place where a scripted byte is altered, since the data written so far can be
    // reached through the file by then. The alteration alone still reports a successful sync; only
    // a suffix in the sync list makes it fail.
    inj.falhar_sync = [e](const QString &caminho) {
        QMutexLocker l(&e->mutex);
        for (qsizetype i = 0; i < e->byte_trocado.size(); ++i) {
            // Taken by value, because removeAt below would leave a reference into the list
            // dangling.
            const auto [sufixo, posicao] = e->byte_trocado.at(i);
            QFile f(caminho);
            // The suffix is tested before open, so unrelated files are never opened for writing. A
            // file still too short keeps its entry for a later sync.
            if (!caminho.endsWith(sufixo) || !f.open(QIODevice::ReadWrite) || f.size() <= posicao)
                continue;
            // The size stays: only the byte's value is wrong, as a bad sector or cable would leave it.
            char c = 0;
            // The second seek is needed because getChar moves the position on. XOR with 0x20 turns
            // 0x61 into 0x41, and a second pass would turn it back, hence the removal; i-- keeps
            // the next entry from being skipped.
            if (f.seek(posicao) && f.getChar(&c) && f.seek(posicao) && f.putChar(char(c ^ 0x20)) && f.flush())
                e->byte_trocado.removeAt(i--);
        }
        for (const QString &s : e->sync)
            if (caminho.endsWith(s))
                return true;
        return false;
    };
    inj.falhar_sync_pasta = [e](const QString &pasta) {
        QMutexLocker l(&e->mutex);
        for (const QString &s : e->sync_pasta)
            if (pasta.endsWith(s))
                return true;
        return false;
    };
    // A scripted failure takes precedence over a short read, and the first matching suffix sets
    // the limit. With a limit of 100, asking for 50 bytes at 90 allows 10, and at 120 the negative
    // remainder is raised to 0.
    inj.limitar_leitura = [e](const QString &caminho, qint64 posicao, qint64 n) -> qint64 {
        ++e->leituras;
        QMutexLocker l(&e->mutex);
        for (const QString &s : e->leitura_falha)
            if (caminho.endsWith(s))
                return -1;
        for (const auto &[sufixo, limite] : e->leitura_curta)
            if (caminho.endsWith(sufixo))
                return std::max<qint64>(0, std::min(n, limite - posicao));
        return n;
    };
    // Only the destination path is matched; the source is ignored.
    inj.falhar_substituicao = [e](const QString &, const QString &destino) {
        QMutexLocker l(&e->mutex);
        for (const QString &s : e->substituicao)
            if (destino.endsWith(s)) {
                ++e->substituicoes;
                return true;
            }
        return false;
    };
    inj.falhar_truncagem = [e](const QString &caminho) {
        QMutexLocker l(&e->mutex);
        for (const QString &s : e->truncagem)
            if (caminho.endsWith(s))
                return true;
        return false;
    };
    inj.em_uso = [e](const QString &caminho) {
        QMutexLocker l(&e->mutex);
        for (const QString &s : e->em_uso)
            if (caminho.endsWith(s))
                return true;
        return false;
    };
    // Only once a free space is scripted: until then the real probe answers.
    if (!e->espaco.isEmpty())
        inj.espaco_livre = [e](const QString &caminho) -> qint64 {
            QMutexLocker l(&e->mutex);
            // Recorded before the lookup, so paths that match no suffix and get -1 are listed too.
            e->espacos_perguntados.append(caminho);
            for (const auto &[sufixo, bytes] : e->espaco)
                if (caminho.endsWith(sufixo))
                    return bytes;
            return -1;
        };
    platform::set_injecao_falhas_para_testes(std::move(inj));
}

// Installs the hooks again, because the free-space hook is included only when its list has an
// entry; the other setters just append to lists that installed hooks already read. The inner block
// releases the mutex before that.
FalhasInjetadas &FalhasInjetadas::espaco_livre(const QString &sufixo, qint64 bytes) {
    {
        QMutexLocker l(&_estado->mutex);
        _estado->espaco.append({sufixo, bytes});
    }
    instalar();
    return *this;
}
FalhasInjetadas &FalhasInjetadas::disco_cheio(const QString &sufixo, qint64 limite) {
    QMutexLocker l(&_estado->mutex);
    _estado->disco_cheio.append({sufixo, limite});
    return *this;
}
// The change waits for the next sync of a matching file longer than posicao, and happens once per
// call of this method.
FalhasInjetadas &FalhasInjetadas::byte_trocado_no_disco(const QString &sufixo, qint64 posicao) {
    QMutexLocker l(&_estado->mutex);
    _estado->byte_trocado.append({sufixo, posicao});
    return *this;
}
FalhasInjetadas &FalhasInjetadas::sync_falha(const QString &sufixo) {
    QMutexLocker l(&_estado->mutex);
    _estado->sync.append(sufixo);
    return *this;
}
FalhasInjetadas &FalhasInjetadas::sync_pasta_falha(const QString &sufixo) {
    QMutexLocker l(&_estado->mutex);
    _estado->sync_pasta.append(sufixo);
    return *this;
}
FalhasInjetadas &FalhasInjetadas::leitura_curta(const QString &sufixo, qint64 posicao) {
    QMutexLocker l(&_estado->mutex);
    _estado->leitura_curta.append({sufixo, posicao});
    return *this;
}
FalhasInjetadas &FalhasInjetadas::leitura_falha(const QString &sufixo) {
    QMutexLocker l(&_estado->mutex);
    _estado->leitura_falha.append(sufixo);
    return *this;
}
FalhasInjetadas &FalhasInjetadas::substituicao_recusada(const QString &sufixo) {
    QMutexLocker l(&_estado->mutex);
    _estado->substituicao.append(sufixo);
    return *this;
}
FalhasInjetadas &FalhasInjetadas::truncagem_falha(const QString &sufixo) {
    QMutexLocker l(&_estado->mutex);
    _estado->truncagem.append(sufixo);
    return *this;
}
FalhasInjetadas &FalhasInjetadas::em_uso(const QString &sufixo) {
    QMutexLocker l(&_estado->mutex);
    _estado->em_uso.append(sufixo);
    return *this;
}

// A negative _falhar_apos turns the limit off. A write that would cross it stores nothing, not
// even the part that fits.
qint64 FailingDevice::writeData(const char *data, qint64 len) {
    if (_falhar_apos >= 0 && pos() + len > _falhar_apos) {
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }
    return QBuffer::writeData(data, len);
}

// Reads stop at _leitura_ate as if the data ended there: with a limit of 10 and position 6, a
// request for 8 bytes is cut to 4. A negative limit leaves reads alone.
qint64 FailingDevice::readData(char *data, qint64 maxlen) {
    if (_leitura_ate >= 0)
        maxlen = std::max<qint64>(0, std::min(maxlen, _leitura_ate - pos()));
    return QBuffer::readData(data, maxlen);
}

} // namespace testsupport
