// The conversion tables: the fixed luma, chroma and clamp tables with their
// edges, the per-format grey and packing tables of each 16-bit layout read
// from a permuted layout table, and what a repeated or -1 format rebuilds.
#include <gtest/gtest.h>

#include "film_fixture.h"
#include "support/unreached_entries.h"
#include "runtime/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kTscState = 0x008F0240, kTablesBuilt = 0x008F0258, kTablesFormat = 0x008F0248;
constexpr uint32_t kLayoutTable = 0x001430F0;
constexpr uint32_t kLabels[5] = {0x00142C96, 0x00142CDB, 0x00142D1D, 0x00142D5F, 0x00142DA1};

class ConversionTables : public FilmTest {
protected:
    void SetUp() override {
        FilmTest::SetUp();
        // Formats 7..12 to the layouts in a permuted order: 7 -> 5-5-5, 8 -> 5-6-5, 9 -> 6-6-4,
        // 10 -> 4-4-4, 11 -> 6-5-5, 12 -> 5-6-5.
        ImagePlanter().words(kLayoutTable, {kLabels[1], kLabels[0], kLabels[3], kLabels[2], kLabels[4], kLabels[0]});
        ImagePlanter().u32(kTablesFormat, 0x55);
    }
    static void build(uint32_t format) { GuestCall(0x001427B0).args({format}).pops(4).result(Result::None).run(); }
    static int32_t s32(uint32_t a) { return static_cast<int32_t>(rd32(a)); }
};

TEST_F(ConversionTables, FixedTables) {
    build(0xFFFFFFFFu);
    EXPECT_EQ(rd32(kTscState), 1u);
    EXPECT_EQ(rd32(kTablesBuilt), 1u);
    EXPECT_EQ(rd32(kTablesFormat), 0x55u);  // -1 builds nothing per format
    const uint32_t luma = 0x008E4CE0;
    EXPECT_EQ(rd32(luma + 4 * 16), 0u);
    EXPECT_EQ(rd32(luma + 4 * 17), 1u);
    EXPECT_EQ(rd32(luma + 4 * 234), 253u);
    EXPECT_EQ(rd32(luma + 4 * 235), 254u);
    EXPECT_EQ(rd32(luma + 4 * 255), 254u);
    EXPECT_EQ(rd32(0x008E50F0 + 4 * 234), 4u * 253);
    EXPECT_EQ(s32(0x008EE210), -258);
    EXPECT_EQ(s32(0x008EE210 + 4 * 255), 256);
    EXPECT_EQ(s32(0x008EEE10), -204);
    EXPECT_EQ(s32(0x008EEE10 + 4 * 255), 202);
    EXPECT_EQ(s32(0x008EE610), 104);
    for (const uint32_t table : {0x008EE210u, 0x008EE610u, 0x008EEA10u, 0x008EEE10u})
        EXPECT_EQ(rd32(table + 4 * 128), 0u) << table;
    EXPECT_EQ(rd32(0x008EF210), 0xFEFEFEFEu);
    EXPECT_EQ(rd32(0x008E5910 + 4 * 255), 0u);
    EXPECT_EQ(rd32(0x008E5D10), 0u);
    EXPECT_EQ(rd32(0x008E5D10 + 4 * 255), 255u);
    EXPECT_EQ(rd32(0x008E6110), 255u);
    EXPECT_EQ(rd32(0x008E5500 + 4 * 235), 0x008E5D10u + 4 * 254);
    for (uint32_t k = 0; k < 8192; k += 4) ASSERT_EQ(rd32(0x008D6F48 + k), rd32(0x008EE210 + k)) << k;
}

// Each layout through the permuted table: shifts, packing, grey and the
// image constants; a later format outside the group zeroes the tables and
// keeps the constants.
TEST_F(ConversionTables, LayoutsFollowTheTable) {
    struct Case {
        uint32_t format, w, g, r, c, bits, gain;
    };
    const Case cases[] = {
        {7, 5, 5, 5, 10, 0x04210421, 0x25422542},  {8, 5, 6, 5, 11, 0x08410841, 0x25422542},
        {9, 6, 6, 4, 12, 0x11041104, 0x12A112A1},  {10, 4, 4, 4, 8, 0x01110111, 0x12A112A1},
        {11, 6, 5, 5, 11, 0x08420842, 0x25422542},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        build(c.format);
        EXPECT_EQ(rd32(kTablesFormat), c.format);
        EXPECT_EQ(rd64(0x008F0210 + 8), c.w);
        EXPECT_EQ(rd64(0x008F0210 + 16), c.c);
        EXPECT_EQ(rd64(0x008F0210 + 32), 8u - c.g);
        EXPECT_EQ(rd64(0x001D8660), uint64_t{c.bits} * 0x100000001ull);
        EXPECT_EQ(rd32(0x001D8668), c.gain);
        const uint32_t blue = 0x008E6D30, green = 0x008E7940, red = 0x008E8550;
        EXPECT_EQ(rd32(blue + 4 * 255), (1u << c.w) - 1);
        EXPECT_EQ(rd32(green + 4 * 255), ((1u << c.g) - 1) << c.w);
        EXPECT_EQ(rd32(red + 4 * 255), ((1u << c.r) - 1) << c.c);
        EXPECT_EQ(rd32(blue + 0x400 + 4 * 3), (1u << c.w) - 1);  // saturated
        EXPECT_EQ(rd32(blue - 0x400 + 4 * 200), 0u);
        EXPECT_EQ(rd32(0x008E9160 + 4 * 255), ((1u << c.w) - 1) << 16);
        EXPECT_EQ(rd32(0x008ECDB0 + 4 * 255), (((1u << c.r) - 1) << c.c) * 0x10001u);
        const uint32_t white = (((1u << c.r) - 1) << c.c) | (((1u << c.g) - 1) << c.w) | ((1u << c.w) - 1);
        EXPECT_EQ(rd32(0x008ED5C0 + 4 * 235), white);
        EXPECT_EQ(rd32(0x008ED9C0 + 4 * 235), white * 0x10001u);
        EXPECT_EQ(rd32(0x008ED5C0 + 4 * 16), 0u);
    }
    build(13);
    EXPECT_EQ(rd64(0x008F0210 + 24), 8u);
    EXPECT_EQ(rd64(0x008F0210 + 40), 8u);
    EXPECT_EQ(rd32(0x008E6D30 + 4 * 255), 0u);
    EXPECT_EQ(rd32(0x008E6D30 + 0x400 + 4 * 255), 0u);
    EXPECT_EQ(rd32(0x008ED5C0 + 4 * 235), 0u);
    EXPECT_EQ(rd32(0x001D8660), 0x08420842u);  // kept from format 11
    EXPECT_EQ(rd32(0x008EDDC0 + 4 * 235), 0x00FFFFFFu);
    EXPECT_EQ(rd32(0x008EDDC0 + 4 * 234), 253u * 0x010101u);  // 55590 / 219 = 253.8
    EXPECT_EQ(rd32(0x008EDDC0 + 4 * 16), 0u);
    EXPECT_EQ(rd32(0x008EDDC0 + 4 * 17), 0x010101u);
    EXPECT_EQ(rd32(0x008E6520 + 4 * 0xAB), 0xA000u);
}

// The same format again rebuilds nothing; format 6 and 13, the bounds of
// the 16-bit group, take no layout.
TEST_F(ConversionTables, RepeatsAndBounds) {
    build(8);
    wr32(0x008E6D30 + 4 * 100, 0xBADu);
    build(8);
    EXPECT_EQ(rd32(0x008E6D30 + 4 * 100), 0xBADu);
    ImagePlanter().u32(0x001D8660, 0x1234);
    build(6);
    EXPECT_EQ(rd32(0x001D8660), 0x1234u);
    EXPECT_EQ(rd32(0x008E6D30 + 4 * 100), 0u);
    build(12);  // the last of the group: 5-6-5 again
    EXPECT_EQ(rd32(0x001D8660), 0x08410841u);
}

}  // namespace

namespace VAVODO_TEST_FILE {

// The probe: its record (the C runtime's handler, the scope table, try level
// 0 during the read, -1 after) left below the stack once unlinked, the chain
// head restored, the state 1, the counter in eax:edx; the builder probes
// only while the state is 0.
TEST_F(ConversionTables, ProbeGuardsTheCounterRead) {
    const uint32_t head = rd32(g_fs_base);
    const uint64_t before = vavodo_rdtsc();
    const GuestCallResult r = GuestCall(0x00142730).pops(0).result(Result::EaxEdx).run();
    const uint64_t counter = (uint64_t{r.edx} << 32) | r.eax;
    EXPECT_GE(counter, before);
    EXPECT_LE(counter, vavodo_rdtsc());
    EXPECT_EQ(rd32(kTscState), 1u);
    EXPECT_EQ(rd32(g_fs_base), head);
    const uint32_t record = g_esp - 24;  // below the return address: ebp, try level, scope, handler, head
    EXPECT_EQ(rd32(record), head);
    EXPECT_EQ(rd32(record + 4), 0x00105108u);
    EXPECT_EQ(rd32(record + 8), 0x0018AC80u);
    EXPECT_EQ(rd32(record + 12), 0xFFFFFFFFu);

    for (const uint32_t state : {0u, 1u, 0xFFFFFFFFu}) {
        FakeFn probe(0x00142730, 0);
        ImagePlanter().u32(kTscState, state);
        build(0xFFFFFFFFu);
        EXPECT_EQ(probe.count(), state == 0 ? 1u : 0u) << state;
    }
}

class ConversionTablesDeathTest : public FilmTest {};

// Only the guest exception dispatcher would call the probe's filter, and
// nothing raises guest exceptions.
TEST_F(ConversionTablesDeathTest, TheProbesExceptionFilterIsUnreached) {
    expect_unreached({0x00142786});
}

}  // namespace
