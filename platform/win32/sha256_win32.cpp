// SHA-256 through CNG: the "SHA256" algorithm provider and a plain hash object.
#include "platform/sha256_hash.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <new>

#include "../common/sha256_hook.h"

struct plat_sha256 {
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = true;
};

plat_sha256* plat_sha256_begin() {
    if (!sha256_hook_allows()) return nullptr;
    plat_sha256* h = new (std::nothrow) plat_sha256;
    if (!h) return nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h->alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        h->alg = nullptr;
        plat_sha256_free(h);
        return nullptr;
    }
    if (!BCRYPT_SUCCESS(BCryptCreateHash(h->alg, &h->hash, nullptr, 0, nullptr, 0, 0))) {
        h->hash = nullptr;
        plat_sha256_free(h);
        return nullptr;
    }
    return h;
}

bool plat_sha256_update(plat_sha256* h, const void* data, size_t size) {
    if (!h || !h->ok) return false;
    // The provider takes 32-bit lengths: feed large inputs in pieces.
    const UCHAR* p = static_cast<const UCHAR*>(data);
    while (size > 0) {
        ULONG n = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        if (!BCRYPT_SUCCESS(BCryptHashData(h->hash, const_cast<UCHAR*>(p), n, 0))) {
            h->ok = false;
            break;
        }
        p += n;
        size -= n;
    }
    return h->ok;
}

bool plat_sha256_end(plat_sha256* h, uint8_t digest[32]) {
    memset(digest, 0, 32);
    if (!h) return false;
    bool ok = h->ok && BCRYPT_SUCCESS(BCryptFinishHash(h->hash, digest, 32, 0));
    if (!ok) memset(digest, 0, 32);
    plat_sha256_free(h);
    return ok;
}

void plat_sha256_free(plat_sha256* h) {
    if (!h) return;
    if (h->hash) BCryptDestroyHash(h->hash);
    if (h->alg) BCryptCloseAlgorithmProvider(h->alg, 0);
    delete h;
}
