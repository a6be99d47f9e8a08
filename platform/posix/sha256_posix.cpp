// SHA-256 through OpenSSL's libcrypto (the EVP digest interface).
#include "platform/sha256_hash.h"

#include <openssl/evp.h>

#include <cstring>
#include <new>

#include "../common/sha256_hook.h"

struct plat_sha256 {
    EVP_MD_CTX* ctx = nullptr;
    bool ok = true;
};

plat_sha256* plat_sha256_begin() {
    if (!sha256_hook_allows()) return nullptr;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return nullptr;
    // Until the handle exists nothing else owns the context, so each failing path from here must
    // free it.
    if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx);
        return nullptr;
    }
    plat_sha256* h = new (std::nothrow) plat_sha256;
    if (!h) {
        EVP_MD_CTX_free(ctx);
        return nullptr;
    }
    h->ctx = ctx;
    return h;
}

// A failure is remembered in the handle: later updates and the final call fail too. With size 0
// the data pointer is not used and the state stays as it is.
bool plat_sha256_update(plat_sha256* h, const void* data, size_t size) {
    if (!h || !h->ok) return false;
    if (size && EVP_DigestUpdate(h->ctx, data, size) != 1) h->ok = false;
    return h->ok;
}

// Frees the handle whether or not the digest succeeds, so it must not be used or freed afterwards.
// On failure the digest is all zeros.
bool plat_sha256_end(plat_sha256* h, uint8_t digest[32]) {
    memset(digest, 0, 32);
    if (!h) return false;
    bool ok = h->ok;
    unsigned int n = 0;
    if (ok && (EVP_DigestFinal_ex(h->ctx, digest, &n) != 1 || n != 32)) {
        memset(digest, 0, 32);
        ok = false;
    }
    plat_sha256_free(h);
    return ok;
}

void plat_sha256_free(plat_sha256* h) {
    if (!h) return;
    EVP_MD_CTX_free(h->ctx);
    delete h;
}
