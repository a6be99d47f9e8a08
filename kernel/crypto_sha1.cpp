// SHA-1 (FIPS 180-1) on the 92-byte context.
#include <cstring>

#include "kernel/crypto.h"

namespace {

// The five state words take bytes 0 to 19, the 64-bit count of message bits 20 to 27 and the block
// buffer 28 to 91.
const uint32_t kOffBits = 20;
const uint32_t kOffBuffer = 28;

uint32_t load_le(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void store_le(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// SHA-1 reads message words and writes its digest high byte first, while the context keeps its
// words low byte first, so the two loaders must not be swapped.
uint32_t load_be(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

void store_be(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// n must be 1 to 31, because a shift by 32 is undefined; the callers use 1, 5 and 30.
uint32_t rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

uint64_t bit_count(const uint8_t* context) {
    return uint64_t{load_le(context + kOffBits)} | uint64_t{load_le(context + kOffBits + 4)} << 32;
}

void set_bit_count(uint8_t* context, uint64_t bits) {
    store_le(context + kOffBits, static_cast<uint32_t>(bits));
    store_le(context + kOffBits + 4, static_cast<uint32_t>(bits >> 32));
}

}  // namespace

// Mixes one 64-byte block into the state. The whole block is read into w before the context is
// written, so block may point into the context's own buffer, as it does in Update and Final.
void sha1_transform(uint8_t* context, const uint8_t* block) {
    uint32_t w[80];
    for (int t = 0; t < 16; t++) w[t] = load_be(block + 4 * t);
    for (int t = 16; t < 80; t++) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t h[5];
    for (int i = 0; i < 5; i++) h[i] = load_le(context + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; t++) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        uint32_t temp = rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    }
    store_le(context + 0, h[0] + a);
    store_le(context + 4, h[1] + b);
    store_le(context + 8, h[2] + c);
    store_le(context + 12, h[3] + d);
    store_le(context + 16, h[4] + e);
}

void xbox_XcSHAInit(uint8_t* context) {
    if (!context) return;
    static const uint32_t kInitial[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    for (int i = 0; i < 5; i++) store_le(context + 4 * i, kInitial[i]);
    std::memset(context + kOffBits, 0, XC_SHA_CONTEXT_BYTES - kOffBits);
}

void xbox_XcSHAUpdate(uint8_t* context, const uint8_t* data, uint32_t length) {
    if (!context || !data || !length) return;
    uint64_t bits = bit_count(context);
    // Bytes waiting in the buffer: after 100 bytes the count is 800 bits, 800 >> 3 is 100, and 100
    // & 63 leaves 36.
    uint32_t fill = static_cast<uint32_t>(bits >> 3) & 63u;
    // length is widened first, as a 32-bit shift would lose the top bits from 512 MB up.
    set_bit_count(context, bits + (uint64_t{length} << 3));
    uint8_t* buffer = context + kOffBuffer;
    if (fill) {
        uint32_t take = XC_SHA_BLOCK_BYTES - fill;
        if (take > length) take = length;
        std::memcpy(buffer + fill, data, take);
        data += take;
        length -= take;
        // With 36 bytes waiting and 50 new ones, take is 28, the block is complete and the other
        // 22 go on below; with 10 new ones the block stays open until a later call.
        if (fill + take < XC_SHA_BLOCK_BYTES) return;
        sha1_transform(context, buffer);
    }
    while (length >= XC_SHA_BLOCK_BYTES) {
        // Through the buffer, so data that overlaps the context stays sound.
        std::memmove(buffer, data, XC_SHA_BLOCK_BYTES);
        sha1_transform(context, buffer);
        data += XC_SHA_BLOCK_BYTES;
        length -= XC_SHA_BLOCK_BYTES;
    }
    if (length) std::memmove(buffer, data, length);
}

void xbox_XcSHAFinal(uint8_t* context, uint8_t* digest) {
    if (!context || !digest) return;
    uint64_t bits = bit_count(context);
    uint32_t fill = static_cast<uint32_t>(bits >> 3) & 63u;
    uint8_t* buffer = context + kOffBuffer;
    buffer[fill++] = 0x80;
    // The length needs the last 8 bytes of a block. A 55-byte tail gives fill 56 and fits in one
    // block; a 56-byte tail gives 57, so this block is closed with zeros and the length goes into
    // another.
    if (fill > 56) {
        std::memset(buffer + fill, 0, XC_SHA_BLOCK_BYTES - fill);
        sha1_transform(context, buffer);
        fill = 0;
    }
    std::memset(buffer + fill, 0, 56 - fill);
    store_be(buffer + 56, static_cast<uint32_t>(bits >> 32));
    store_be(buffer + 60, static_cast<uint32_t>(bits));
    sha1_transform(context, buffer);
    // The state is not reset, so Init must run before the context takes a new message.
    for (int i = 0; i < 5; i++) store_be(digest + 4 * i, load_le(context + 4 * i));
}
