// SHA-1 (FIPS 180 vectors), HMAC-SHA-1 (RFC 2202 vectors), RC4 and the
// crypto services that do no work, called as bridges on guest memory.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "kernel/bridge.h"
#include "kernel/crypto.h"
#include "support/guest_fixture.h"
#include "support/guest_suite.h"
#include "bridge_fixture.h"

namespace VAVODO_TEST_FILE {

// Tests share these fixed guest addresses, so the ranges must not overlap. The RC4 tests read the
// state up to offset 257, which fits in the 0x200 bytes between kCtx and kDigest.
const uint32_t kArgs = 0x00180000;
const uint32_t kCtx = 0x00200000;   // SHA-1 context or RC4 state
const uint32_t kDigest = 0x00200200;
const uint32_t kKey = 0x00200400;
const uint32_t kData1 = 0x00210000, kData2 = 0x00300000;
const uint32_t kBig = 0x00400000;   // 1,000,000 bytes

// Reads the bytes straight from guest memory and writes the high nibble first in lower case, so
// the byte 0xA9 becomes "a9" and compares directly with the digest literals.
std::string hex(uint32_t at, uint32_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (uint32_t i = 0; i < n; i++) {
        s += kHex[rd8(at + i) >> 4];
        s += kHex[rd8(at + i) & 15];
    }
    return s;
}

// Takes two digits at a time, so "0102030405" gives five bytes. An odd last digit is dropped, and
// std::stoi throws on a pair that does not start with a hex digit.
std::vector<uint8_t> unhex(const std::string& h) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < h.size(); i += 2) v.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return v;
}

class Crypto : public vavodo_test::GuestMemorySuite {
protected:
    // Fills in kArgs for the tests, which then list only the bridge's own arguments, in guest
    // order.
    uint32_t call(void (*bridge)(), std::initializer_list<uint32_t> args) {
        return vavodo_test::call_at(kArgs, bridge, args);
    }
    // Copies exactly size() bytes, without a terminator, so the guest sees only what the length
    // argument covers.
    static void put(uint32_t at, const std::string& s) { vavodo_copy_in(at, s.data(), uint32_t(s.size())); }
    static void put(uint32_t at, const std::vector<uint8_t>& v) { vavodo_copy_in(at, v.data(), uint32_t(v.size())); }

    // SHA-1 of the bytes at `data`, fed in pieces of the given sizes (cycled).
    std::string sha1(uint32_t data, uint32_t length, std::initializer_list<uint32_t> pieces) {
        // Init comes first on every call, which lets one context at kCtx serve many messages in a
        // row.
        EXPECT_EQ(call(bridge_XcSHAInit, {kCtx}), 0u);
        uint32_t done = 0;
        for (size_t i = 0; done < length; i++) {
            // The size list repeats until the data runs out and the last piece is cut to fit. A
            // 43-byte message with {3, 7, 64, 5} is fed as 3, 7 and 33 bytes. At least one size
            // must be nonzero, or the loop never ends. A length of zero makes no update call at
            // all, so Final follows Init directly.
            uint32_t n = *(pieces.begin() + i % pieces.size());
            if (n > length - done) n = length - done;
            call(bridge_XcSHAUpdate, {kCtx, data + done, n});
            done += n;
        }
        call(bridge_XcSHAFinal, {kCtx, kDigest});
        return hex(kDigest, 20);
    }

    // Runs one HMAC over d1 followed by d2 and returns the digest as hex. An empty part is passed
    // as a zero pointer with zero length, so the one-part vectors also exercise that form.
    std::string hmac(const std::vector<uint8_t>& key, const std::string& d1, const std::string& d2) {
        put(kKey, key);
        put(kData1, d1);
        put(kData2, d2);
        // Cleared so that a call that writes nothing cannot pass on the digest left by the call
        // before.
        vavodo_fill(kDigest, 0, 20);
        call(bridge_XcHMAC, {kKey, uint32_t(key.size()), d1.empty() ? 0 : kData1, uint32_t(d1.size()),
                             d2.empty() ? 0 : kData2, uint32_t(d2.size()), kDigest});
        return hex(kDigest, 20);
    }

    vavodo_test::GuestThread thread_;
};

TEST_F(Crypto, Sha1Vectors) {
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
    };
    // Each message is hashed whole, byte by byte, in mixed sizes, and as 55 + 1 + 8, which adds up
    // to one 64-byte block. The padding needs nine bytes, so a tail of 55 is the longest that
    // still fits in one block; the 56-byte message needs a second one.
    for (const Case& c : cases) {
        put(kData1, c.message);
        for (auto pieces : {std::initializer_list<uint32_t>{1000}, {1}, {3, 7, 64, 5}, {55, 1, 8}})
            EXPECT_EQ(sha1(kData1, uint32_t(c.message.size()), pieces), c.digest) << c.message;
    }
}

TEST_F(Crypto, Sha1OfAMillionAsInUnevenChunks) {
    vavodo_fill(kBig, 'a', 1000000);
    const char* want = "34aa973cd4c4daa4f61eeb2bdbad27316534016f";
    EXPECT_EQ(sha1(kBig, 1000000, {1000000}), want);
    // The first pieces meet block edges exactly: 1 + 63 fills a block, 64 is a whole one, and 65
    // leaves a byte over. One round is 4423 bytes, which is 69 blocks and 7 bytes, so each round
    // starts at a different place in the block.
    EXPECT_EQ(sha1(kBig, 1000000, {1, 63, 64, 65, 127, 4096, 7}), want);
    EXPECT_EQ(sha1(kBig, 1000000, {13, 999}), want);
}

TEST_F(Crypto, Sha1ContextLayout) {
    call(bridge_XcSHAInit, {kCtx});
    // Offsets 0 and 16 hold the first and last of the five chaining words. After them come the bit
    // count, low word at 20 and high word at 24, and the pending block bytes from 28.
    EXPECT_EQ(rd32(kCtx), 0x67452301u);
    EXPECT_EQ(rd32(kCtx + 16), 0xC3D2E1F0u);
    put(kData1, std::string("abc"));
    call(bridge_XcSHAUpdate, {kCtx, kData1, 3});
    // The count is in bits: 3 bytes are 24.
    EXPECT_EQ(rd32(kCtx + 20), 24u);
    EXPECT_EQ(rd32(kCtx + 24), 0u);
    EXPECT_EQ(rd8(kCtx + 28), 'a');
    // The bit count carries into the high word.
    wr32(kCtx + 20, 0xFFFFFFF8u);
    // Two more bytes add 16 bits: 0xFFFFFFF8 + 16 is 0x100000008, hence 8 in the low word and 1 in
    // the high word.
    call(bridge_XcSHAUpdate, {kCtx, kData1, 2});
    EXPECT_EQ(rd32(kCtx + 20), 8u);
    EXPECT_EQ(rd32(kCtx + 24), 1u);
}

TEST_F(Crypto, Sha1ZeroArgumentsDoNothing) {
    call(bridge_XcSHAInit, {kCtx});
    // A marker pattern: a Final that wrote a digest despite its zero context would overwrite it.
    vavodo_fill(kDigest, 0x77, 20);
    call(bridge_XcSHAInit, {0});
    call(bridge_XcSHAUpdate, {kCtx, 0, 5});
    call(bridge_XcSHAUpdate, {kCtx, kData1, 0});
    call(bridge_XcSHAUpdate, {0, kData1, 5});
    call(bridge_XcSHAUpdate, {kCtx, 0xFFFFFFF0u, 0x100});  // past the window
    call(bridge_XcSHAFinal, {kCtx, 0});
    call(bridge_XcSHAFinal, {0, kDigest});
    // A count still at zero shows that none of the updates on kCtx was taken in, including the one
    // whose range wraps past the top of the address space.
    EXPECT_EQ(rd32(kCtx + 20), 0u);
    EXPECT_EQ(rd8(kDigest), 0x77);
}

TEST_F(Crypto, HmacRfc2202Vectors) {
    struct Case {
        std::vector<uint8_t> key;
        std::string data;
        const char* digest;
    } cases[] = {
        {std::vector<uint8_t>(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {{'J', 'e', 'f', 'e'}, "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::vector<uint8_t>(20, 0xaa), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
         "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::vector<uint8_t>(20, 0x0c), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::vector<uint8_t>(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::vector<uint8_t>(80, 0xaa), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    // The 80-byte keys are longer than the 64-byte block and so take the path that hashes the key
    // first. "Test With Truncation" is compared over the full 20 bytes.
    for (const Case& c : cases) {
        EXPECT_EQ(hmac(c.key, c.data, ""), c.digest) << c.data;
        // Split over the two data parts at every third position.
        for (size_t cut = 1; cut < c.data.size(); cut += 3)
            EXPECT_EQ(hmac(c.key, c.data.substr(0, cut), c.data.substr(cut)), c.digest) << c.data << " @" << cut;
    }
}

TEST_F(Crypto, HmacKeyRules) {
    EXPECT_EQ(hmac({'k'}, "ab", "c"), hmac({'k'}, "abc", ""));
    // At 100 bytes the key exceeds the block size, so HMAC must replace it by its SHA-1. The test
    // computes that hash itself and expects the same result from the 20-byte key.
    std::vector<uint8_t> long_key(100);
    for (size_t i = 0; i < long_key.size(); i++) long_key[i] = uint8_t(i * 7);
    put(kData1, long_key);
    sha1(kData1, 100, {100});
    std::vector<uint8_t> hashed(20);
    // Must happen before the next hmac call, which clears kDigest and writes its own result there.
    vavodo_copy_out(hashed.data(), kDigest, 20);
    EXPECT_EQ(hmac(long_key, "message", ""), hmac(hashed, "message", ""));
    // Zero key or digest pointers do nothing.
    vavodo_fill(kDigest, 0x33, 20);
    call(bridge_XcHMAC, {0, 4, kData1, 3, 0, 0, kDigest});
    EXPECT_EQ(rd8(kDigest), 0x33);
    // Nothing can be compared without a digest pointer; the call only has to return.
    call(bridge_XcHMAC, {kKey, 4, kData1, 3, 0, 0, 0});
}

TEST_F(Crypto, Rc4Vectors) {
    struct Case {
        std::string key, plain;
        const char* cipher;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const Case& c : cases) {
        put(kKey, c.key);
        put(kData1, c.plain);
        call(bridge_XcRC4Key, {kCtx, uint32_t(c.key.size()), kKey});
        // The two stream indices sit behind the 256-byte permutation, and a new key schedule sets
        // both to zero.
        EXPECT_EQ(rd8(kCtx + 256), 0);
        EXPECT_EQ(rd8(kCtx + 257), 0);
        // Works in place: kData1 holds the cipher text afterwards and is the input of the second
        // pass.
        call(bridge_XcRC4Crypt, {kCtx, uint32_t(c.plain.size()), kData1});
        EXPECT_EQ(hex(kData1, uint32_t(c.plain.size())), c.cipher) << c.key;
        // Decrypting with a fresh schedule gives the text back.
        call(bridge_XcRC4Key, {kCtx, uint32_t(c.key.size()), kKey});
        // RC4 is the same XOR both ways, but only from the same starting state. The first pass
        // moved the indices and the permutation on, which is why the key is scheduled again before
        // this.
        call(bridge_XcRC4Crypt, {kCtx, uint32_t(c.plain.size()), kData1});
        std::string back(c.plain.size(), '\0');
        vavodo_copy_out(back.data(), kData1, uint32_t(back.size()));
        EXPECT_EQ(back, c.plain);
    }
}

TEST_F(Crypto, Rc4KeyStreamContinuesAcrossCalls) {
    // RFC 6229: 40-bit key 0102030405, key stream bytes 0..15 and 240..255.
    std::vector<uint8_t> key = unhex("0102030405");
    put(kKey, key);
    call(bridge_XcRC4Key, {kCtx, 5, kKey});
    // XOR with zeros leaves the key stream itself in the buffer.
    vavodo_fill(kData1, 0, 256);
    call(bridge_XcRC4Crypt, {kCtx, 5, kData1});
    call(bridge_XcRC4Crypt, {kCtx, 11, kData1 + 5});
    // 5 + 11 + 240 makes 256 bytes. The pieces match the published stream only if the state
    // carries over from one call to the next.
    call(bridge_XcRC4Crypt, {kCtx, 240, kData1 + 16});
    EXPECT_EQ(hex(kData1, 16), "b2396305f03dc027ccc3524a0a1118a8");
    EXPECT_EQ(hex(kData1 + 240, 16), "28cb1132c96ce286421dcaadb8b69eae");
    // Zero arguments do nothing.
    uint8_t i = rd8(kCtx + 256), j = rd8(kCtx + 257);
    call(bridge_XcRC4Crypt, {kCtx, 0, kData1});
    call(bridge_XcRC4Crypt, {kCtx, 4, 0});
    call(bridge_XcRC4Crypt, {0, 4, kData1});
    call(bridge_XcRC4Key, {kCtx, 0, kKey});
    call(bridge_XcRC4Key, {kCtx, 5, 0});
    EXPECT_EQ(rd8(kCtx + 256), i);
    EXPECT_EQ(rd8(kCtx + 257), j);
}

TEST_F(Crypto, ServicesWithoutWork) {
    // The pattern covers an area that most of the calls below receive as an argument; the loop at
    // the end shows that none of them wrote there.
    vavodo_fill(kData1, 0x5A, 64);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(bridge_XcPKEncPublic, {kKey, kData2, kData1}), 0u);
    EXPECT_EQ(call(bridge_XcPKDecPrivate, {kKey, kData2, kData1}), 0u);
    EXPECT_EQ(call(bridge_XcModExp, {kData1, kData2, kData2, kData2, 4}), 0u);
    // Ends the capture, so only the three calls above are checked for their log lines.
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("WARN  [CRYPTO] XcPKEncPublic: stubbed (no Xbox Live)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("XcPKDecPrivate: stubbed (no Xbox Live)\n"), std::string::npos);
    EXPECT_NE(log.find("XcModExp: stubbed\n"), std::string::npos);
    EXPECT_EQ(call(bridge_XcPKGetKeyLen, {kKey}), 0u);
    // The one service here that answers 1; the others answer 0.
    EXPECT_EQ(call(bridge_XcVerifyPKCS1Signature, {kData1, kKey, kData2}), 1u);
    EXPECT_EQ(call(bridge_XcDESKeyParity, {kData1, 8}), 0u);
    EXPECT_EQ(call(bridge_XcKeyTable, {1, kData1, kKey}), 0u);
    EXPECT_EQ(call(bridge_XcBlockCrypt, {1, kData1, kData2, kKey, 1}), 0u);
    EXPECT_EQ(call(bridge_XcBlockCryptCBC, {1, 16, kData1, kData2, kKey, 1, kData2}), 0u);
    EXPECT_EQ(call(bridge_XcCryptService, {1, kData1}), 0u);
    EXPECT_EQ(call(bridge_XcUpdateCrypto, {kData1, kData2}), 0u);
    for (uint32_t i = 0; i < 64; i++) ASSERT_EQ(rd8(kData1 + i), 0x5A) << i;
}

}  // namespace
