// Memory compare, fill and move.
#include <gtest/gtest.h>

#include <initializer_list>

#include "kernel/bridge.h"
#include "kernel/rtl_memory.h"
#include "support/guest_fixture.h"
#include "support/guest_suite.h"
#include "bridge_fixture.h"

namespace VAVODO_TEST_FILE {

// Runs the compare, fill and move bridges on real guest memory. A test writes bytes at kA or kB,
// passes guest addresses as words through call, then checks the returned word or reads memory
// back. SetUp clears both areas first, so a byte that still reads zero was left alone.
const uint32_t kArgs = 0x00180000;
const uint32_t kA = 0x00200000, kB = 0x00210000;

class RtlMemory : public vavodo_test::GuestMemorySuite {
protected:
    void SetUp() override { vavodo_fill(kA, 0, 0x20000); }
    uint32_t call(void (*bridge)(), std::initializer_list<uint32_t> args) {
        return vavodo_test::call_at(kArgs, bridge, args);
    }

    vavodo_test::GuestThread thread_;
};

TEST_F(RtlMemory, CompareMemory) {
    vavodo_copy_in(kA, "abcdefgh", 8);
    vavodo_copy_in(kB, "abcdXfgh", 8);
    // The result counts leading equal bytes: the texts differ at index 4, so length 8 gives 4 and
    // length 3 gives 3.
    struct Case {
        uint32_t a, b, length, want;
    } cases[] = {{kA, kB, 8, 4}, {kA, kB, 3, 3}, {kA, kA, 8, 8}, {kA, kB, 0, 0}, {0, kB, 8, 0}, {kA, 0, 8, 0}};
    for (const Case& c : cases) EXPECT_EQ(call(bridge_RtlCompareMemory, {c.a, c.b, c.length}), c.want);
}

TEST_F(RtlMemory, CompareMemoryUlong) {
    for (uint32_t i = 0; i < 4; i++) wr32(kA + 4 * i, 0x11223344);
    wr32(kA + 16, 0);
    struct Case {
        // Length rounds down to whole words: 19 compares 16 bytes, 3 compares none, and 20 reaches
        // the zero word at kA + 16 and stops there.
        uint32_t source, length, pattern, want;
    } cases[] = {
        {kA, 16, 0x11223344, 16}, {kA, 19, 0x11223344, 16}, {kA, 20, 0x11223344, 16},
        {kA, 3, 0, 0},            {kA, 8, 0x11223345, 0},   {0, 8, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(call(bridge_RtlCompareMemoryUlong, {c.source, c.length, c.pattern}), c.want);
    wr32(kA + 8, 7);
    EXPECT_EQ(call(bridge_RtlCompareMemoryUlong, {kA, 16, 0x11223344}), 8u);
    EXPECT_EQ(xbox_RtlCompareMemoryUlong(nullptr, 8, 0), 0u);
}

TEST_F(RtlMemory, FillZeroMove) {
    // Just the low byte of 0x1AB is used.
    call(bridge_RtlFillMemory, {kA, 5, 0x1AB});
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(rd8(kA + i), 0xAB);
    EXPECT_EQ(rd8(kA + 5), 0);
    call(bridge_RtlZeroMemory, {kA + 1, 3});
    EXPECT_EQ(rd32(kA), 0x000000ABu);
    EXPECT_EQ(rd8(kA + 4), 0xAB);

    vavodo_copy_in(kA, "0123456789", 10);
    call(bridge_RtlMoveMemory, {kA + 2, kA, 6});  // overlapping, forwards
    char out[11] = {};
    vavodo_copy_out(out, kA, 10);
    // A plain ascending byte copy would reread its own output and give "0101010189".
    EXPECT_STREQ(out, "0101234589");
    call(bridge_RtlMoveMemory, {kA, kA + 2, 6});  // overlapping, backwards
    vavodo_copy_out(out, kA, 10);
    EXPECT_STREQ(out, "0123454589");

    // 11 bytes hold two whole words, so bytes 8 to 10 stay zero.
    call(bridge_RtlFillMemoryUlong, {kB, 11, 0xCAFEF00D});
    EXPECT_EQ(rd32(kB), 0xCAFEF00Du);
    EXPECT_EQ(rd32(kB + 4), 0xCAFEF00Du);
    EXPECT_EQ(rd32(kB + 8), 0u);
}

TEST_F(RtlMemory, ZeroPointersLengthsAndWildRangesDoNothing) {
    // None of these may touch memory (the targets past the window are unmapped).
    call(bridge_RtlFillMemory, {0, 16, 1});
    call(bridge_RtlFillMemory, {kA, 0, 1});
    // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits.
    call(bridge_RtlFillMemory, {0xFFFFFFF0u, 0x20, 1});
    call(bridge_RtlZeroMemory, {0xFFFFFFF0u, 0x20});
    call(bridge_RtlMoveMemory, {kA, 0xFFFFFFF0u, 0x20});
    call(bridge_RtlMoveMemory, {0, kA, 4});
    call(bridge_RtlFillMemoryUlong, {0xFFFFFFF0u, 0x20, 1});
    call(bridge_RtlFillMemoryUlong, {kA, 3, 1});
    EXPECT_EQ(rd32(kA), 0u);
    EXPECT_EQ(call(bridge_RtlZeroMemory, {kA, 4}), 0u);
}

}  // namespace
