// sha256Hex through the system's hashing, against the FIPS 180-4 examples and
// an independent implementation.
#include <random>

#include "launcher_fixture.h"
#include "platform/sha256_hash.h"


namespace VAVODO_TEST_FILE {
using namespace launcher_test;

// A plain SHA-256 written from the standard, for comparison only.
std::string reference_sha256(const std::vector<uint8_t>& msg) {
    // The table and the starting state below are the standard's own constants. One wrong digit
    // would show in Fips180Examples, which checks this function as well as sha256Hex.
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::vector<uint8_t> m = msg;
    // Counted from msg, since m grows with the padding. The cast comes before the multiplication,
    // so the bit count is worked out in 64 bits whatever the width of size_t.
    const uint64_t bits = uint64_t(msg.size()) * 8;
    // The padding is one 0x80 byte, zeros up to 8 bytes short of a full block, then the length. A
    // 55-byte message still fits one block (55 + 1 + 8 = 64); one of 56 bytes needs a second.
    m.push_back(0x80);
    while (m.size() % 64 != 56) m.push_back(0);
    // The length goes in with its highest byte first, as the message words are read below.
    for (int i = 7; i >= 0; i--) m.push_back(uint8_t(bits >> (8 * i)));
    // Holds for n from 1 to 31 only, as a shift by 32 is undefined; the calls here use 2 to 25.
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (size_t blk = 0; blk < m.size(); blk += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; i++)
            w[i] = uint32_t(m[blk + 4 * i]) << 24 | uint32_t(m[blk + 4 * i + 1]) << 16 |
                   uint32_t(m[blk + 4 * i + 2]) << 8 | m[blk + 4 * i + 3];
        for (int i = 16; i < 64; i++) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; i++) {
            uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The order matters: each variable takes its neighbour's old value before that one is
            // overwritten, and a, which b still needs, comes last.
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    char out[65];
    // Each call writes 8 digits and a terminator, which the next call overwrites; the last
    // terminator lands in out[64], hence 65 bytes.
    for (int i = 0; i < 8; i++) snprintf(out + 8 * i, 9, "%08x", h[i]);
    return out;
}

std::vector<uint8_t> bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The reference has to pass here too, or the comparison with random buffers would prove little.
// The 56-byte text pushes its length into a second block, and a million bytes fill exactly 15625
// blocks, so the padding gets one of its own.
TEST(Sha256, Fips180Examples) {
    struct Case {
        std::vector<uint8_t> in;
        std::string digest;
    } cases[] = {
        {bytes(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::vector<uint8_t>(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sha256Hex(c.in), c.digest);
        EXPECT_EQ(reference_sha256(c.in), c.digest);
    }
}

TEST(Sha256, RandomBuffersMatchIndependentImplementation) {
    std::mt19937 rng(1234);
    // The sizes sit on both sides of the padding's limits: 55 is the longest message of one block,
    // 119 the longest of two (119 + 9 = 128).
    std::vector<size_t> sizes = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 4095, 4096, 4097};
    for (int i = 0; i < 60; i++) sizes.push_back(rng() % 4098);
    for (size_t n : sizes) {
        std::vector<uint8_t> buf(n);
        for (uint8_t& b : buf) b = uint8_t(rng());
        const std::string got = sha256Hex(buf);
        EXPECT_EQ(got, reference_sha256(buf)) << n;
        ASSERT_EQ(got.size(), 64u);
        EXPECT_EQ(got.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

TEST(Sha256, StreamedEqualsWhole) {
    std::vector<uint8_t> buf(10000);
    for (size_t i = 0; i < buf.size(); i++) buf[i] = uint8_t(i * 7);
    plat_sha256* h = plat_sha256_begin();
    ASSERT_NE(h, nullptr);
    // 333 is no multiple of 64, so updates end inside a block and the hasher must carry the rest
    // over. The 31st and last piece has 10 bytes.
    for (size_t at = 0; at < buf.size(); at += 333)
        ASSERT_TRUE(plat_sha256_update(h, buf.data() + at, std::min<size_t>(333, buf.size() - at)));
    uint8_t d[32];
    ASSERT_TRUE(plat_sha256_end(h, d));
    char hex[65];
    for (int i = 0; i < 32; i++) snprintf(hex + 2 * i, 3, "%02x", d[i]);
    EXPECT_EQ(std::string(hex), sha256Hex(buf));
}

TEST(Sha256, HasherFailureIsEmptyNotADigest) {
    plat_sha256_set_hook([] { return false; });
    EXPECT_EQ(sha256Hex(bytes("abc")), "");
    // The hook has to come off again, or later hashes would fail too; the same input then gives a
    // full digest.
    plat_sha256_set_hook(nullptr);
    EXPECT_EQ(sha256Hex(bytes("abc")).size(), 64u);
}

}  // namespace
