// Guest text equality: byte for byte up to the terminator, case counted, and
// a text that runs on into memory the address space does not map compares
// unequal instead of faulting.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "runtime/vavodo.h"
#include "support/guest_code_test.h"
#include "support/mapped_ram.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class GuestTextEquality : public GuestCodeTest {};

void put(uint32_t at, const char* text) { vavodo_copy_in(at, text, static_cast<uint32_t>(std::strlen(text)) + 1); }

const uint32_t kA = 0x00100100, kB = 0x00100200;

TEST_F(GuestTextEquality, EqualOnlyWhenEveryByteAndTheEndAgree) {
    struct Case {
        const char *a, *b;
        bool equal;
    } cases[] = {
        {"", "", true},           {"mask", "mask", true}, {"mask", "Mask", false}, {"mask", "masK", false},
        {"mask", "mas", false},   {"mas", "mask", false}, {"", "a", false},        {"a", "", false},
        {"\xE9t\xE9", "\xE9t\xE9", true}, {"\xE9", "\x69", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" / \"" << c.b << '"');
        put(kA, c.a);
        put(kB, c.b);
        EXPECT_EQ(vavodo_guest_streq(kA, kB), c.equal);
        EXPECT_EQ(vavodo_guest_streq(kB, kA), c.equal);
    }
}

TEST_F(GuestTextEquality, BytesAfterTheTerminatorAreNotRead) {
    put(kA, "ab");
    put(kB, "ab");
    wr8(kA + 3, 'x');
    wr8(kB + 3, 'y');
    EXPECT_TRUE(vavodo_guest_streq(kA, kB));
    EXPECT_TRUE(vavodo_guest_streq(kA, kA));
}

TEST_F(GuestTextEquality, TextsGoOnAcrossMappedPages) {
    MappedRam ram;
    const uint32_t a = 0x00101FFE, b = 0x00302FFD;  // both cross into the next page
    put(a, "crossing");
    put(b, "crossing");
    EXPECT_TRUE(vavodo_guest_streq(a, b));
    wr8(b + 5, 'S');
    EXPECT_FALSE(vavodo_guest_streq(a, b));
}

// The window's own memory goes on past 0x00200000 here, but the address
// space says it ends there: the terminator on the last mapped byte is read,
// one byte further the text runs off.
TEST_F(GuestTextEquality, ATextRunningOffMappedMemoryIsUnequal) {
    const uint32_t end = 0x00200000;
    MappedRam ram(end);
    put(kA, "tail");
    struct Case {
        uint32_t at;
        bool equal;
    } cases[] = {{end - 5, true}, {end - 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        put(c.at, "tail");
        EXPECT_EQ(vavodo_guest_streq(c.at, kA), c.equal);
        EXPECT_EQ(vavodo_guest_streq(kA, c.at), c.equal);
    }
    // Both texts the same bytes running off: still unequal.
    EXPECT_FALSE(vavodo_guest_streq(end - 4, end - 4));
}

// The top of RAM, past which nothing is mapped: a text whose terminator is
// the last byte compares, one without a terminator stops there.
TEST_F(GuestTextEquality, TheLastByteOfGuestRamEndsATextWithoutAFault) {
    MappedRam ram;
    const uint32_t top = MappedRam::kRamBytes;
    put(kA, "end");
    put(top - 4, "end");
    EXPECT_TRUE(vavodo_guest_streq(top - 4, kA));
    put(kA, "ends");
    vavodo_copy_in(top - 4, "ends", 4);
    EXPECT_FALSE(vavodo_guest_streq(top - 4, kA));
    EXPECT_FALSE(vavodo_guest_streq(kA, top - 4));
}

TEST_F(GuestTextEquality, ANullTextFaultsAsTheGuestsRead) {
    put(kA, "");
    EXPECT_DEATH(g_eax = vavodo_guest_streq(0, kA), "");
    EXPECT_DEATH(g_eax = vavodo_guest_streq(kA, 0), "");
}

}  // namespace
