/*
 * Hashes a buffer in one go and writes digests as 64 lowercase hex digits; an empty string means
 * that hashing failed.
 */
#include "platform/sha256_text.h"

#include "platform/sha256_hash.h"

std::string plat_sha256_text(const uint8_t digest[32]) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < 32; i++) {
        // High four bits first: 0xA5 gives a, then 5.
        s += digits[digest[i] >> 4];
        s += digits[digest[i] & 15];
    }
    return s;
}

std::string plat_sha256_of(const void* data, size_t size) {
    plat_sha256* h = plat_sha256_begin();
    if (!h) return {};
    if (!plat_sha256_update(h, data, size)) {
        plat_sha256_free(h);
        return {};
    }
    uint8_t digest[32];
    if (!plat_sha256_end(h, digest)) return {};
    return plat_sha256_text(digest);
}
