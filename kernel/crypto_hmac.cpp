// HMAC (RFC 2104) over SHA-1.
#include <cstring>

#include "kernel/crypto.h"

namespace {

// Clears key material on the stack in a way the compiler cannot drop.
void wipe(void* p, size_t n) {
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (n--) *v++ = 0;
}

}  // namespace

// Hashes the key block xored with 0x5C followed by an inner hash; the inner hash covers the key
// block xored with 0x36, then data1, then data2. digest is written only by the last step, after
// the inputs were read, so it may overlap them.
void xbox_XcHMAC(const uint8_t* key, uint32_t key_length, const uint8_t* data1, uint32_t length1,
                 const uint8_t* data2, uint32_t length2, uint8_t* digest) {
    if (!key || !digest) return;
    uint8_t block_key[XC_SHA_BLOCK_BYTES] = {};
    uint8_t context[XC_SHA_CONTEXT_BYTES];
    uint8_t pad[XC_SHA_BLOCK_BYTES];
    uint8_t inner[XC_SHA_DIGEST_BYTES];

    // A key over one block is replaced by its 20-byte digest and the rest of block_key stays zero:
    // 65 key bytes become 20 plus 44 zeros, while 64 are used as they are.
    if (key_length > XC_SHA_BLOCK_BYTES) {
        xbox_XcSHAInit(context);
        xbox_XcSHAUpdate(context, key, key_length);
        xbox_XcSHAFinal(context, block_key);
    } else if (key_length) {
        std::memcpy(block_key, key, key_length);
    }

    for (uint32_t i = 0; i < XC_SHA_BLOCK_BYTES; i++) pad[i] = block_key[i] ^ 0x36;
    xbox_XcSHAInit(context);
    xbox_XcSHAUpdate(context, pad, XC_SHA_BLOCK_BYTES);
    xbox_XcSHAUpdate(context, data1, length1);  // a zero pointer or length adds nothing
    xbox_XcSHAUpdate(context, data2, length2);
    xbox_XcSHAFinal(context, inner);

    for (uint32_t i = 0; i < XC_SHA_BLOCK_BYTES; i++) pad[i] = block_key[i] ^ 0x5C;
    xbox_XcSHAInit(context);
    xbox_XcSHAUpdate(context, pad, XC_SHA_BLOCK_BYTES);
    xbox_XcSHAUpdate(context, inner, XC_SHA_DIGEST_BYTES);
    xbox_XcSHAFinal(context, digest);

    // These four arrays hold the key or values derived from it.
    wipe(block_key, sizeof block_key);
    wipe(context, sizeof context);
    wipe(pad, sizeof pad);
    wipe(inner, sizeof inner);
}
