// The guest-memory accessors: every width little-endian at every alignment,
// across a line's edge, touching only its own bytes; each store seen by the
// next read of another width and of a host view (under the address
// sanitizer each access is a plain move it does not see, and the compiler
// must still keep their order).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "runtime/guest_memory.h"
#include "support/guest_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kLine = 0x00200040;  // a 64-byte line's first byte

struct Width {
    const char* name;
    unsigned size;
    void (*store)(uint32_t, uint64_t);
    uint64_t (*load)(uint32_t);
};

template <class F, class W>
F as(W w) {
    F f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

const Width kWidths[] = {
    {"8", 1, [](uint32_t a, uint64_t v) { wr8(a, static_cast<uint8_t>(v)); },
     [](uint32_t a) -> uint64_t { return rd8(a); }},
    {"16", 2, [](uint32_t a, uint64_t v) { wr16(a, static_cast<uint16_t>(v)); },
     [](uint32_t a) -> uint64_t { return rd16(a); }},
    {"32", 4, [](uint32_t a, uint64_t v) { wr32(a, static_cast<uint32_t>(v)); },
     [](uint32_t a) -> uint64_t { return rd32(a); }},
    {"64", 8, [](uint32_t a, uint64_t v) { wr64(a, v); }, [](uint32_t a) -> uint64_t { return rd64(a); }},
    {"float", 4, [](uint32_t a, uint64_t v) { wrf(a, as<float>(static_cast<uint32_t>(v))); },
     [](uint32_t a) -> uint64_t { return as<uint32_t>(rdf(a)); }},
    {"double", 8, [](uint32_t a, uint64_t v) { wrd(a, as<double>(v)); },
     [](uint32_t a) -> uint64_t { return as<uint64_t>(rdd(a)); }},
};

TEST(GuestAccess, EachWidthIsLittleEndianAtEveryAlignmentAndTouchesOnlyItsBytes) {
    GuestMemory memory;
    const uint64_t value = 0x8877665544332211ull;  // a normal float and double
    for (const Width& w : kWidths)
        for (uint32_t back = 0; back <= 8; back++) {  // from the line's edge to wholly before it
            const uint32_t a = kLine - back;
            SCOPED_TRACE(std::string(w.name) + " bits, " + std::to_string(back) + " bytes before the line");
            for (uint32_t i = 0; i < 24; i++) wr8(a - 8 + i, 0xEE);
            const uint64_t mask = w.size == 8 ? ~0ull : (1ull << (8 * w.size)) - 1;
            w.store(a, value);
            EXPECT_EQ(w.load(a), value & mask);
            for (unsigned i = 0; i < w.size; i++) EXPECT_EQ(rd8(a + i), static_cast<uint8_t>(value >> (8 * i)));
            EXPECT_EQ(std::memcmp(vavodo_host(a), &value, w.size), 0) << "the host view holds the same bytes";
            EXPECT_EQ(rd8(a - 1), 0xEE) << "the byte before";
            EXPECT_EQ(rd8(a + w.size), 0xEE) << "the byte after";
        }
}

// Each read is made once before a store to its bytes and once after: the
// second may not be the first's value kept.
TEST(GuestAccess, AStoreIsSeenByTheNextReadOfAnyWidthAndOfAHostView) {
    GuestMemory memory;
    const uint32_t a = kLine - 2;
    wr32(a, 0x11223344);
    const uint32_t word_before = rd32(a);
    wr8(a + 1, 0xAA);
    const uint32_t word_after = rd32(a);
    EXPECT_EQ(word_before, 0x11223344u);
    EXPECT_EQ(word_after, 0x1122AA44u);
    const uint64_t long_before = rd64(a);
    wr16(a + 2, 0xBBCC);
    const uint64_t long_after = rd64(a);
    EXPECT_EQ(static_cast<uint32_t>(long_before), 0x1122AA44u);
    EXPECT_EQ(static_cast<uint32_t>(long_after), 0xBBCCAA44u);
    const uint16_t half_before = rd16(a + 2);
    *gptr<uint8_t>(a + 3) = 0x5A;
    const uint16_t half_after = rd16(a + 2);
    EXPECT_EQ(half_before, 0xBBCCu);
    EXPECT_EQ(half_after, 0x5ACCu) << "a host view's store, then a guest read";
    const uint8_t byte_before = *gptr<uint8_t>(a + 3);
    wrf(a, 1.0f);
    const uint8_t byte_after = *gptr<uint8_t>(a + 3);
    EXPECT_EQ(byte_before, 0x5Au);
    EXPECT_EQ(byte_after, 0x3Fu) << "a guest store, then a host view's read";
    wrd(a, -2.25);
    EXPECT_EQ(rd32(a + 4), 0xC0020000u);
    const uint32_t words[3] = {0xA0A0A0A0u, 0xB1B1B1B1u, 0xC2C2C2C2u};
    guest_store_words_down(a + 1, words, 3);
    EXPECT_EQ(rd8(a), 0u) << "the low byte of -2.25's low word, before the three";
    EXPECT_EQ(rd32(a + 1), 0xA0A0A0A0u);
    EXPECT_EQ(rd32(a + 5), 0xB1B1B1B1u);
    EXPECT_EQ(rd32(a + 9), 0xC2C2C2C2u);
}

}  // namespace VAVODO_TEST_FILE
