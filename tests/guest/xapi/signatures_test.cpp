// Save-data signatures over the kernel's SHA-1 routines: the HMAC against
// RFC 2202 and fixed vectors (computed with another HMAC-SHA1
// implementation), and on Linux against OpenSSL's; the key choice, the
// console binding, and the context's life on the process heap.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <openssl/evp.h>
#include <openssl/hmac.h>
#endif

#include "heap_validator.h"
#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using Bytes = std::vector<uint8_t>;

// Drives the guest's signing routines through begin, update and end, and compares the 20-byte
// digests as lower-case hex. The fixture's set-up creates the guest heap and stores its handle
// where begin looks for it, then prepares the certificate's identifiers and the key buffers. Guest
// memory is the shared state: a test changes a key or an identifier there, and the next signature
// picks it up. Later tests replace the allocator or the kernel's hash slots with fakes to see the
// arguments, the failure paths and the exact bytes being hashed.
std::string hex(const Bytes& b) {
    std::string s;
    char two[3];
    for (uint8_t c : b) std::snprintf(two, sizeof two, "%02x", c), s += two;
    return s;
}

// The bytes wrap at 256 (index 36 gives 255, index 37 gives 262 and so 6). The factor 7 is odd, so
// no value repeats within 256 bytes and a misplaced block changes the digest.
Bytes pattern_data(size_t n) {
    Bytes d(n);
    for (size_t i = 0; i < n; i++) d[i] = static_cast<uint8_t>(i * 7 + 3);
    return d;
}

class Signatures : public XapiTest {
protected:
    static constexpr uint32_t kTitleId = 0x4D530001;
    void SetUp() override {
        XapiTest::SetUp();
        ImagePlanter()
            .u32(0x001D80D8, 0x00110000)
            .u32(0x001D80DC, 0x00002000)
            .u32(0x001D80E0, 0x00010010)
            .u32(0x001D80E4, 0x00001010)
            .u32(0x008D91D4, 0);
        heap_handle = GuestCall(0x000FC8AE).args({2, 0, 0, 0, 0, 0}).pops(24).result(Result::Eax).run().eax;
        ASSERT_NE(heap_handle, 0u);
        // Begin allocates its context from the heap whose handle is stored here, so this must be
        // written before the first begin.
        wr32(0x008D91D0, heap_handle);
        certificate = rd32(0x00010118);
        ASSERT_NE(certificate, 0u);
        wr32(certificate + 8, kTitleId);
        // A zero ends the list of alternate identifiers, so by default the title has none; tests
        // that need some write them over these 16 words.
        for (uint32_t i = 0; i < 16; i++) wr32(certificate + 0x5C + 4 * i, 0);
        set_key(0x001700B0, Bytes(16, 0));
        set_key(0x001700AC, Bytes(16, 0));
    }

    // The slot holds a pointer to the key, not the key itself, hence the read before the copy. The
    // offset selects one 16-byte key within a block of several.
    static void set_key(uint32_t slot, const Bytes& key, uint32_t offset = 0) {
        vavodo_copy_in(rd32(slot) + offset, key.data(), static_cast<uint32_t>(key.size()));
    }
    uint32_t begin(uint32_t flags) {
        return GuestCall(0x000FABA7).args({flags}).pops(4).result(Result::Eax).run().eax;
    }
    uint32_t begin_for(uint32_t flags, uint32_t id) {
        return GuestCall(0x000FAAB3).args({flags, id}).pops(8).result(Result::Eax).run().eax;
    }
    void update(uint32_t handle, const Bytes& data) {
        // The extra byte keeps the request above zero for empty data, so the routine still gets a
        // real address with a length of 0.
        const uint32_t at = heap(static_cast<uint32_t>(data.size()) + 1);
        if (!data.empty()) vavodo_copy_in(at, data.data(), static_cast<uint32_t>(data.size()));
        EXPECT_EQ(GuestCall(0x000FAB30).args({handle, at, static_cast<uint32_t>(data.size())}).pops(12)
                      .result(Result::Eax).run().eax, 0u);
    }
    Bytes end(uint32_t handle) {
        const uint32_t out = heap(20);
        EXPECT_EQ(GuestCall(0x000FAB4A).args({handle, out}).pops(8).result(Result::Eax).run().eax, 0u);
        Bytes b(20);
        vavodo_copy_out(b.data(), out, 20);
        return b;
    }
    // begin, one update, end; an identifier of 0 takes the plain begin.
    Bytes sign(const Bytes& data, uint32_t flags = 0, uint32_t id = 0) {
        const uint32_t h = id ? begin_for(flags, id) : begin(flags);
        EXPECT_NE(h, 0xFFFFFFFFu);
        update(h, data);
        return end(h);
    }
    // Looks at the heap's own byte in front of the block, not at the contents, so it also works
    // after the block is freed. The bit is set while a context is live and clear once it has
    // ended.
    static bool busy(uint32_t block) { return (rd8(block - 11) & 1) != 0; }

    uint32_t heap_handle = 0, certificate = 0;
};

// HMAC pads a key shorter than the 64-byte block with zeros, so the four-byte key extended to 16
// bytes must give the RFC's digest unchanged.
TEST_F(Signatures, Rfc2202CaseTwoWithTheKeyZeroPadded) {
    Bytes key = {'J', 'e', 'f', 'e'};
    key.resize(16, 0);
    set_key(0x001700B0, key);
    const std::string text = "what do ya want for nothing?";
    EXPECT_EQ(hex(sign(Bytes(text.begin(), text.end()))), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

// SHA-1 adds one marker byte and an eight-byte length: 55 bytes of data fill a block exactly (55 +
// 1 + 8 = 64), while 56 spill into another. The 64-byte key pad hashed first does not shift these
// edges.
TEST_F(Signatures, FixedVectorsAcrossThePaddingEdges) {
    Bytes key(16);
    for (int i = 0; i < 16; i++) key[i] = static_cast<uint8_t>(i + 1);
    set_key(0x001700B0, key);
    const std::pair<size_t, const char*> cases[] = {
        {0, "40cbe88f25ac6ccf5dcf76a0a23bd098c84c116e"},    {1, "538c9f3657f300193c3bce98df2a93fac3d5258a"},
        {55, "6fa5048a78e1b394eaa161d95c436f5ee4587dd6"},   {56, "50625ad668c484837b934065380f01ad7277d832"},
        {63, "7c40ae1f5fc72bfac7871ca261753be792067254"},   {64, "db8f7d345c4fb306def372e12f56db9191a61d54"},
        {65, "5fa22fbf25cf64284625d977d3c761d05411773d"},   {127, "88b498749a3571b2584b477fbd38e239f67986f4"},
        {128, "d187001891ba89573909780f8f4f084df0e575b0"},  {4097, "e5a42a205b2c7642ea917006bfbf991ab99e4dca"},
    };
    for (const auto& [n, digest] : cases) EXPECT_EQ(hex(sign(pattern_data(n))), digest) << n;
}

#if !defined(_WIN32)
TEST_F(Signatures, EqualsOpenSslsHmacForRandomData) {
    // The fixed seed makes a failing length reproducible from run to run.
    std::mt19937 random(2202);
    std::vector<size_t> lengths = {0, 55, 56, 63, 64, 65, 4097};
    for (int i = 0; i < 24; i++) lengths.push_back(random() % 4098);
    for (size_t n : lengths) {
        Bytes key(16), data(n);
        for (uint8_t& b : key) b = static_cast<uint8_t>(random());
        for (uint8_t& b : data) b = static_cast<uint8_t>(random());
        set_key(0x001700B0, key);
        unsigned char expected[20];
        unsigned int length = 0;
        HMAC(EVP_sha1(), key.data(), 16, data.data(), data.size(), expected, &length);
        ASSERT_EQ(length, 20u);
        EXPECT_EQ(hex(sign(data)), hex(Bytes(expected, expected + 20))) << n;
    }
}
#endif

TEST_F(Signatures, KeyChoice) {
    Bytes title(16, 0x11), seventh(16, 0x77);
    set_key(0x001700B0, title);
    // Fills the 16 alternate keys with different bytes, so a key taken from the wrong offset gives
    // a different digest.
    for (uint32_t i = 0; i < 16; i++) set_key(0x001700B4, Bytes(16, static_cast<uint8_t>(0xA0 + i)), 16 * i);
    set_key(0x001700B4, seventh, 96);
    for (uint32_t i = 0; i < 8; i++) wr32(certificate + 0x5C + 4 * i, 0x50000000 + i);
    const Bytes data = pattern_data(100);
    EXPECT_EQ(sign(data, 0, kTitleId), sign(data)) << "the title's own identifier";
    // Identifier 0x50000006 is entry 6 of the list, so its key starts at 6 * 16 = 96. Putting the
    // same key in the title's place must then give the same signature without an identifier.
    const Bytes with_seventh = sign(data, 0, 0x50000006);
    set_key(0x001700B0, seventh);
    EXPECT_EQ(with_seventh, sign(data)) << "alternate 7 uses the key at offset 96";
    EXPECT_TRUE(called(0x000FABA8, 0x000FAAB3));
    EXPECT_TRUE(called(0x000FAAB8, 0x000FA96A));
    EXPECT_TRUE(called(0x000FAB4B, 0x000FA9CC));
}

TEST_F(Signatures, AnUnknownIdentifierLeavesNoContext) {
    // Begins and ends one context only to learn its address. A failing begin should get the same
    // block, so its header tells whether the failure path gave the memory back.
    const uint32_t probe = begin(0);
    ASSERT_NE(probe, 0xFFFFFFFFu);
    end(probe);
    ASSERT_FALSE(busy(probe));
    struct Case {
        // With 0 the list is empty, with 3 the search stops at the zero in fourth place, and with
        // 16 there is no zero, so only the entry count can end it.
        uint32_t listed;  // alternate identifiers before the first zero
    } cases[] = {{0}, {3}, {16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        for (uint32_t i = 0; i < 16; i++) wr32(certificate + 0x5C + 4 * i, i < c.listed ? 0x60000000 + i : 0);
        // Cleared for each row, so that the code left by the previous row cannot satisfy the
        // check.
        set_last_error(0);
        EXPECT_EQ(begin_for(0, 0x7FFFFFFF), 0xFFFFFFFFu);
        EXPECT_EQ(last_error(), 5u);
        EXPECT_FALSE(busy(probe)) << "the context (first fit, the same block) was freed";
        EXPECT_EQ(validate_heap(heap_handle), "");
    }
    EXPECT_TRUE(called(0x000FAAB6, 0x000FD489));
    EXPECT_TRUE(called(0x000FAAB7, 0x000F9FF9));
}

TEST_F(Signatures, NoMemoryForTheContext) {
    FakeFn allocate(0x000FCCD2, 12);
    allocate.returns_eax(0);
    set_last_error(0);
    EXPECT_EQ(begin(0), 0xFFFFFFFFu);
    EXPECT_EQ(last_error(), 8u);
    // Using at() here makes a missing call fail with an exception, which the plain indexing below
    // relies on.
    EXPECT_EQ(allocate.calls.at(0).arg(0), heap_handle);
    EXPECT_EQ(allocate.calls[0].arg(2), 124u);
    EXPECT_EQ(allocate.calls[0].ra, 0x000FAAB4u);
}

TEST_F(Signatures, EndWithoutOutputFreesTheContext) {
    const uint32_t h = begin(1);
    ASSERT_NE(h, 0xFFFFFFFFu);
    EXPECT_TRUE(busy(h));
    EXPECT_EQ(rd32(h), 1u) << "flags";
    // The context keeps the key's address, not a copy of its bytes.
    EXPECT_EQ(rd32(h + 4), rd32(0x001700B0)) << "the title's key";
    SlotFake final_hash(0x001700A8, 8);
    EXPECT_EQ(GuestCall(0x000FAB4A).args({h, 0}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_FALSE(busy(h));
    EXPECT_TRUE(final_hash.calls.empty()) << "nothing finished";
    EXPECT_TRUE(called(0x000FAB4E, 0x000FD489));
}

TEST_F(Signatures, ConsoleBindingIsASecondHmacUnderTheConsoleKey) {
    const Bytes title(16, 0x3C), console = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    set_key(0x001700B0, title);
    set_key(0x001700AC, console);
    const Bytes data = pattern_data(300);
    const Bytes inner = sign(data);
    const Bytes bound = sign(data, 1);
    // With the console key in the title's place, a plain signature of the 20-byte inner digest
    // reproduces the second HMAC.
    set_key(0x001700B0, console);
    EXPECT_EQ(bound, sign(inner)) << "HMAC(console key, HMAC(title key, data))";
    EXPECT_TRUE(called(0x000FAB4C, 0x000FA9CC));
    EXPECT_TRUE(called(0x000FAB4D, 0x000FAA3E));
}

TEST_F(Signatures, AnAbsentConsoleKeyTakesTheSettingsBlock) {
    const Bytes title(16, 0x3C);
    Bytes settings_key(16);
    for (int i = 0; i < 16; i++) settings_key[i] = static_cast<uint8_t>(0xC0 + i);
    set_key(0x001700B0, title);
    // The fixture left the console key all zero, which is what sends the routine to this query.
    // The 0xEE filling surrounds the 16 key bytes at 0x36, so reading from another offset would
    // change the digest.
    SlotFake query(0x00170098, 20);
    query.returns_eax(0).body([&](const FakeCall& c) {
        EXPECT_EQ(c.arg(0), 0xFFFFu);
        EXPECT_EQ(c.arg(3), 256u);
        vavodo_fill(c.arg(2), 0xEE, 256);
        vavodo_copy_in(c.arg(2) + 0x36, settings_key.data(), 16);
    });
    const Bytes data = pattern_data(40);
    const Bytes inner = sign(data);
    const Bytes bound = sign(data, 1);
    ASSERT_EQ(query.calls.size(), 1u);
    set_key(0x001700B0, settings_key);
    EXPECT_EQ(bound, sign(inner));
    EXPECT_TRUE(called(0x000FAA3F, 0x000FA65E));

    // The single non-zero byte goes in the last position, so a test for an absent key that looked
    // at fewer than 16 bytes would still make the query.
    set_key(0x001700AC, Bytes(15, 0));
    wr8(rd32(0x001700AC) + 15, 1);  // one non-zero byte: the console key counts
    set_key(0x001700B0, title);
    sign(data, 1);
    EXPECT_EQ(query.calls.size(), 1u) << "no settings query";
}

TEST_F(Signatures, HmacRoutinesCapTheKeyLengthAndUseTheKernelsSha) {
    SlotFake init(0x001700A4, 4), update_slot(0x001700A0, 12), final_slot(0x001700A8, 8);
    const uint32_t key = heap(100), state = heap(128), out = heap(20);
    for (uint32_t i = 0; i < 100; i++) wr8(key + i, static_cast<uint8_t>(i));
    Bytes pad;
    // Every update replaces the captured bytes, so pad holds what the latest call hashed.
    update_slot.body([&](const FakeCall& c) {
        pad.resize(c.arg(2));
        vavodo_copy_out(pad.data(), c.arg(1), c.arg(2));
    });
    GuestCall(0x000FA96A).args({key, 90, state}).pops(12).run();
    // The length is the second of three arguments, and the routine writes the cap over the 90
    // passed in. Only the first 64 key bytes count, each combined with 0x36: byte 5 becomes 0x33.
    EXPECT_EQ(rd32(0x0119FFF0 - 8), 64u) << "the capped length in its slot";
    ASSERT_EQ(pad.size(), 64u);
    for (uint32_t i = 0; i < 64; i++) EXPECT_EQ(pad[i], i ^ 0x36) << i;
    EXPECT_EQ(init.calls.at(0).ra, 0x000FA96Bu);
    EXPECT_EQ(update_slot.calls.at(0).ra, 0x000FA96Cu);
    EXPECT_EQ(init.calls[0].arg(0), state);

    // Finishing hashes the outer pad and the inner digest in one update, 64 + 20 = 84 bytes. Past
    // the five key bytes the pad is plain 0x5C; byte 3 is 0x5F.
    GuestCall(0x000FA9CC).args({state, key, 5, out}).pops(16).run();
    ASSERT_EQ(pad.size(), 84u);
    for (uint32_t i = 0; i < 64; i++) EXPECT_EQ(pad[i], (i < 5 ? i : 0) ^ 0x5C) << i;
    // The first final closes the inner hash and writes its digest straight behind the pad, so it
    // has to come before the outer update; the second writes the result to the caller's buffer.
    ASSERT_EQ(final_slot.calls.size(), 2u);
    EXPECT_EQ(final_slot.calls[0].ra, 0x000FA9CDu);
    EXPECT_EQ(final_slot.calls[1].ra, 0x000FA9D0u);
    EXPECT_EQ(final_slot.calls[1].arg(1), out);
    EXPECT_EQ(final_slot.calls[0].arg(1), update_slot.calls.back().arg(1) + 64) << "the inner digest after the pad";
}

}  // namespace
