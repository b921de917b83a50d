#pragma once
// SHA-256 and SHA-1 through libcrypto's EVP interface, which uses the CPU's SHA
// instructions where they exist (several times faster than QCryptographicHash).
#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_md_ctx_st;

namespace mailstore {

enum class AlgoritmoHash { Sha1, Sha256 };

// One running digest. `resultado()` ends it; the object may then be reset and reused.
class HashEvp {
public:
    explicit HashEvp(AlgoritmoHash algoritmo = AlgoritmoHash::Sha256);
    ~HashEvp();
    HashEvp(const HashEvp &) = delete;
    HashEvp &operator=(const HashEvp &) = delete;
    HashEvp(HashEvp &&) noexcept;
    HashEvp &operator=(HashEvp &&) noexcept;

    void adicionar(QByteArrayView dados);
    void adicionar(const char *dados, qsizetype tamanho) { adicionar(QByteArrayView(dados, tamanho)); }
    // The raw digest (32 bytes for SHA-256, 20 for SHA-1).
    QByteArray resultado();
    void reiniciar();
    // An independent digest in the same state (what was added so far).
    HashEvp copia() const;

    static QByteArray calcular(AlgoritmoHash algoritmo, QByteArrayView dados);

private:
    struct Liberar {
        void operator()(evp_md_ctx_st *c) const;
    };
    std::unique_ptr<evp_md_ctx_st, Liberar> _ctx;
    AlgoritmoHash _algoritmo;
};

inline QByteArray sha256(QByteArrayView dados) {
    return HashEvp::calcular(AlgoritmoHash::Sha256, dados);
}
inline QByteArray sha1(QByteArrayView dados) {
    return HashEvp::calcular(AlgoritmoHash::Sha1, dados);
}

} // namespace mailstore
