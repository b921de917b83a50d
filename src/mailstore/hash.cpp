/*
 * Feeds bytes in pieces to a libcrypto digest context and returns the raw digest. The constructor
 * starts the context, adicionar extends it, and resultado finishes it and starts it again, so one
 * object can hash several messages in turn. Failed libcrypto calls become exceptions.
 */
#include "mailstore/hash.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace mailstore {

namespace {
const EVP_MD *md_de(AlgoritmoHash a) {
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    // Fetched once: a digest named by EVP_sha256() is looked up again, under a lock, at every
    // start, which costs more than hashing a page of mail.
    static const EVP_MD *const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    static const EVP_MD *const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // A failed fetch leaves null here, and the built-in getter below serves instead.
    if (const EVP_MD *md = a == AlgoritmoHash::Sha1 ? sha1 : sha256)
        return md;
#endif
    return a == AlgoritmoHash::Sha1 ? EVP_sha1() : EVP_sha256();
}
} // namespace

void HashEvp::Liberar::operator()(evp_md_ctx_st *c) const {
    EVP_MD_CTX_free(c);
}

HashEvp::HashEvp(AlgoritmoHash algoritmo) : _ctx(EVP_MD_CTX_new()), _algoritmo(algoritmo) {
    if (!_ctx)
        throw std::bad_alloc();
    reiniciar();
}

HashEvp::~HashEvp() = default;
// The source is left with a null context: it may only be destroyed or assigned to.
HashEvp::HashEvp(HashEvp &&) noexcept = default;
HashEvp &HashEvp::operator=(HashEvp &&) noexcept = default;

void HashEvp::reiniciar() {
    if (EVP_DigestInit_ex(_ctx.get(), md_de(_algoritmo), nullptr) != 1)
        throw std::runtime_error("EVP_DigestInit_ex failed");
}

void HashEvp::adicionar(QByteArrayView dados) {
    if (dados.isEmpty())
        return;
    if (EVP_DigestUpdate(_ctx.get(), dados.data(), size_t(dados.size())) != 1)
        throw std::runtime_error("EVP_DigestUpdate failed");
}

QByteArray HashEvp::resultado() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(_ctx.get(), md, &n) != 1)
        throw std::runtime_error("EVP_DigestFinal_ex failed");
    // A finalised context takes no more data until it is initialised again.
    reiniciar();
    return QByteArray(reinterpret_cast<const char *>(md), qsizetype(n));
}

HashEvp HashEvp::copia() const {
    HashEvp c(_algoritmo);
    // Overwrites the fresh state c was built with; a later reiniciar on c uses the algorithm given
    // above.
    if (EVP_MD_CTX_copy_ex(c._ctx.get(), _ctx.get()) != 1)
        throw std::runtime_error("EVP_MD_CTX_copy_ex failed");
    return c;
}

QByteArray HashEvp::calcular(AlgoritmoHash algoritmo, QByteArrayView dados) {
    HashEvp h(algoritmo);
    h.adicionar(dados);
    return h.resultado();
}

} // namespace mailstore
