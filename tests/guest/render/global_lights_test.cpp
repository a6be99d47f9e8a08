// The global lights (accessors, the directional setter through the real
// normaliser, the plain setter), the near list's constructor, the
// mark-point appends up to a full table and their reset, and the matrix
// element address.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "guest/render/render_records.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using render::LightDesc;
using render::LightInfo;
using render::MarkPoint;
using render::MarkPointTable;
using render::NearList;

namespace VAVODO_TEST_FILE {

// Calls guest routines by address and compares the registers and guest memory they leave with
// exact expected values. The fixture plants the constants the normaliser reads, builds a light
// descriptor on the guest heap and compares a global light's record with it. The setter tests
// plant the light's index, run the setter on a fresh descriptor and then check the record. The
// mark-point tests share one table at a fixed address, so they set its count or fill its bytes
// before the call under test.
class GlobalLights : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The normaliser's tolerances and threshold.
        ImagePlanter().roles().f32(0x0017AFE4, 1.0f / 1024).f32(0x001850F4, -1.0f / 1024).f32(0x001850F8, 1.0f / 64);
    }
    // Puts a known value in the x87 slot the next push would take; the mask wraps the index, so a
    // top of 0 selects slot 7. Callers do it before taking their snapshot, so this write belongs
    // to the state before the call.
    static void poison_x87() { g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87; }
    // kind 9, position (1, 2, 3, 4), direction as given, colour and range.
    uint32_t desc(float dx, float dy, float dz, float dw) {
        const uint32_t d = heap(LightDesc::kBytes);
        wr32(d + LightDesc::kKind, 9);
        const float words[13] = {1, 2, 3, 4, dx, dy, dz, dw, 0.25f, 0.5f, 0.75f, 6.5f, 2.0f};
        // Thirteen floats follow from +4: the position at +4 to +16, the direction at +20 to +32,
        // then the colour words and the range up to +52. For k = 4 the address is d + 20, which
        // receives dx.
        for (uint32_t k = 0; k < 13; k++) wrf(d + 4 + 4 * k, words[k]);
        return d;
    }
    void expect_light(uint32_t light, const float (&vector)[4]) {
        // Callers plant 0xFFFFFFFF in the index before the setter runs, so a setter that wrote the
        // index would fail here.
        EXPECT_EQ(rd32(light + LightInfo::kIndex), 0xFFFFFFFFu) << "the index is the constructor's";
        EXPECT_EQ(rd32(light + LightInfo::kKind), 9u);
        const float colour[4] = {0.25f, 0.5f, 0.75f, 6.5f};
        for (uint32_t k = 0; k < 4; k++) {
            EXPECT_EQ(rdf(light + LightInfo::kRed + 4 * k), colour[k]) << k;
            EXPECT_EQ(rdf(light + LightInfo::kX + 4 * k), vector[k]) << k;
        }
    }
};

TEST_F(GlobalLights, AccessorsAnswerTheTwoLights) {
    struct Case {
        // 0x00022BBF is the byte before the second accessor; entering there must run into it and
        // give the second light.
        uint32_t entry, light;
    } cases[] = {{0x00022BB0, render::GlobalLight1}, {0x00022BC0, render::GlobalLight2}, {0x00022BBF, render::GlobalLight2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(GuestCall(c.entry).pops(0).result(Result::Eax).run().eax, c.light);
    }
}

// The direction replaces the descriptor's position, made unit length in
// place with its fourth word unscaled, then goes into GlobalLight1.
TEST_F(GlobalLights, DirectionalSetterNormalisesInTheDescriptor) {
    struct Case {
        const char* name;
        // (0, 3, 4) has length 5, giving 0.6 and 0.8, and the fourth word 7 passes through. In the
        // last case the length is about 0.088, above the planted 1/64, but its square is about
        // 0.0078, below it. The expected zeros therefore depend on the threshold being compared
        // with the squared length.
        float in[4], out[4];
    } cases[] = {
        {"(0, 3, 4, 7)", {0, 3, 4, 7}, {0, 0.6f, 0.8f, 7}},
        {"a zero vector", {0, 0, 0, 5}, {0, 0, 0, 5}},
        {"below the threshold", {0.0625f, 0.0625f, 0, -2}, {0, 0, 0, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(render::GlobalLight1 + LightInfo::kIndex, 0xFFFFFFFF);
        const uint32_t d = desc(c.in[0], c.in[1], c.in[2], c.in[3]);
        const GuestCallResult r = GuestCall(0x00023220).args({d}).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, vavodo_bits(c.out[3]));
        EXPECT_EQ(r.ecx, render::GlobalLight1);
        for (uint32_t k = 0; k < 4; k++) {
            // The result lands in the position words while the direction words keep the input, so
            // normalising the direction where it stands would fail the second check.
            EXPECT_EQ(rdf(d + LightDesc::kPosition + 4 * k), c.out[k]) << k;
            EXPECT_EQ(rdf(d + LightDesc::kDirection + 4 * k), c.in[k]) << k;
        }
        expect_light(render::GlobalLight1, c.out);
    }
}

TEST_F(GlobalLights, SecondSetterCopiesThePositionAsItIs) {
    wr32(render::GlobalLight2 + LightInfo::kIndex, 0xFFFFFFFF);
    const uint32_t d = desc(0, 3, 4, 7);
    const GuestCallResult r = GuestCall(0x00022B90).args({d}).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, vavodo_bits(4.0f));
    EXPECT_EQ(r.ecx, render::GlobalLight2);
    EXPECT_EQ(r.edx, vavodo_bits(3.0f));
    expect_light(render::GlobalLight2, {1, 2, 3, 4});
}

TEST_F(GlobalLights, FreshNearListOverADirtyRecord) {
    // The record starts one word into the allocation, leaving a dirty guard word on both sides;
    // the last two checks show that the constructor stays between them.
    const uint32_t list = heap(NearList::kBytes + 8) + 4;
    for (uint32_t o = 0; o < NearList::kBytes + 8; o += 4) wr32(list - 4 + o, 0xCCCCCCCC);
    const GuestCallResult r = GuestCall(0x00022C80).ecx(list).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, list + NearList::kBytes);
    EXPECT_EQ(r.ecx, 0u);
    EXPECT_EQ(r.edx, 0u);
    // Words 1 and 2 are the addresses of the two global lights; the other seven must be cleared
    // over the 0xCC fill.
    const uint32_t want[9] = {0, render::GlobalLight1, render::GlobalLight2, 0, 0, 0, 0, 0, 0};
    for (uint32_t k = 0; k < 9; k++) EXPECT_EQ(rd32(list + 4 * k), want[k]) << k;
    EXPECT_EQ(rd32(list - 4), 0xCCCCCCCCu);
    EXPECT_EQ(rd32(list + NearList::kBytes), 0xCCCCCCCCu);
}

// Ten appends fill the table in order; the eleventh changes nothing. The
// object form takes the texture record from the object's word +0x10.
TEST_F(GlobalLights, TenMarkPointsThenTheTableIsFull) {
    const uint32_t object = heap(32);
    wr32(object + 0x10, 0x00ABC000);
    struct Form {
        uint32_t entry, first, texture;
    } forms[] = {{0x000237C0, 0x00ABC000, 0x00ABC000}, {0x00023820, object, 0x00ABC000}};
    for (const Form& f : forms) {
        SCOPED_TRACE(f.entry);
        wr32(MarkPointTable::kCount, 0);
        // The bound is inclusive: n from 0 to 9 fills the table, and n = 10 is the append that
        // finds it full.
        for (uint32_t n = 0; n <= MarkPointTable::kCapacity; n++) {
            SCOPED_TRACE(n);
            // The upper 24 bits are junk and the low byte alternates between 0x80 and 0x01. The
            // entry must take the low byte alone: n = 0 passes 0xABCDEF80 and stores 0x80.
            const uint32_t flag = 0xABCDEF00u | (n & 1 ? 0x01u : 0x80u);
            const std::initializer_list<uint32_t> args = {f.first, vavodo_bits(1.0f + n), vavodo_bits(-2.0f),
                                                          vavodo_bits(3.5f), vavodo_bits(1.0f), vavodo_bits(0.25f * n),
                                                          flag};
            poison_x87();
            GuestSnapshot before;
            const GuestCallResult r = GuestCall(f.entry).args(args).pops(0).result(Result::Regs).run();
            if (n == MarkPointTable::kCapacity) {
                // A refused append may change nothing but the 32 bytes below the stack pointer, so
                // the count must stay at ten too.
                EXPECT_EQ(before.changes({{g_esp - 32, g_esp}}, false), "");
                break;
            }
            // eax is the entry's byte offset, so n = 3 gives 84, and ecx is the count after the
            // append.
            EXPECT_EQ(r.eax, 28 * n);
            EXPECT_EQ(r.ecx, n + 1);
            EXPECT_EQ(r.edx & 0xFF, flag & 0xFF);
            EXPECT_EQ(rd32(MarkPointTable::kCount), n + 1);
            const uint32_t e = MarkPointTable::entry(n);
            EXPECT_EQ(rd32(e + MarkPoint::kTexture), f.texture);
            const float point[5] = {1.0f + n, -2.0f, 3.5f, 1.0f, 0.25f * n};
            for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(rdf(e + MarkPoint::kPoint + 4 * k), point[k]) << k;
            EXPECT_EQ(rd8(e + MarkPoint::kFlag), flag & 0xFF);
            EXPECT_EQ(rd8(e + MarkPoint::kFlag + 1), 0u) << "the padding is not written";
        }
        EXPECT_EQ(rd32(MarkPointTable::kCount), 10u);
    }
}

// The reset clears the pass's visibility and pending bytes and the count,
// nothing else: the entries and the read slot stay, and the next append
// writes entry 0.
TEST_F(GlobalLights, MarkPointResetKeepsTheEntries) {
    // The fill runs up to four bytes past entry 9 and covers the read slot on the way, so bytes
    // the reset leaves alone can be told from cleared ones.
    for (uint32_t a = MarkPointTable::kVisible; a < MarkPointTable::entry(10) + 4; a++) wr8(a, 0xA5);
    poison_x87();
    GuestSnapshot before;
    const GuestCallResult r = GuestCall(0x00023770).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.ecx, 0u);
    EXPECT_EQ(before.changes({{g_esp - 4, g_esp}, {MarkPointTable::kVisible, MarkPointTable::kVisible + 10},
                              {MarkPointTable::kPending, MarkPointTable::kPending + 50},
                              {MarkPointTable::kCount, MarkPointTable::kCount + 4}},
                             false),
              "");
    for (uint32_t k = 0; k < 10; k++) EXPECT_EQ(rd8(MarkPointTable::kVisible + k), 0u) << k;
    for (uint32_t k = 0; k < 50; k++) EXPECT_EQ(rd8(MarkPointTable::kPending + k), 0u) << k;
    EXPECT_EQ(rd32(MarkPointTable::kCount), 0u);
    EXPECT_EQ(rd32(MarkPointTable::kReadSlot), 0xA5A5A5A5u);
    // With the count cleared the append must land in entry 0, while entry 1 still holds the fill.
    GuestCall(0x000237C0).args({0x77, 0, 0, 0, 0, 0, 1}).pops(0).result(Result::Regs).run();
    EXPECT_EQ(rd32(MarkPointTable::entry(0)), 0x77u);
    EXPECT_EQ(rd32(MarkPointTable::entry(1)), 0xA5A5A5A5u);
}

// A count the table cannot hold is refused, not written through.
TEST_F(GlobalLights, MarkPointCountOutsideTheTableIsRefused) {
    // 0xFFFFFFFF reads as -1 and would pass a signed less-than-ten test; 11 would pass a check
    // made only for equality with ten. An unsigned comparison with ten rejects both.
    for (uint32_t count : {0xFFFFFFFFu, 11u}) {
        SCOPED_TRACE(count);
        wr32(MarkPointTable::kCount, count);
        poison_x87();
        GuestSnapshot before;
        GuestCall(0x000237C0).args({0x77, 0, 0, 0, 0, 0, 1}).pops(0).result(Result::Regs).run();
        EXPECT_EQ(before.changes({{g_esp - 32, g_esp}}, false), "");
    }
}

TEST_F(GlobalLights, MatrixElementAddress) {
    struct Case {
        // The address is matrix + 16 * row + 4 * column: for row 3, column 2 that is 0x1000 + 48 +
        // 8 = 0x1038.
        uint32_t matrix, row, column, address;
    } cases[] = {{0x1000, 3, 2, 0x1038}, {0x1000, 0, 0, 0x1000}, {0x2040, 1, 3, 0x205C}};
    for (const Case& c : cases) {
        const GuestCallResult r =
            GuestCall(0x000237A0).ecx(c.matrix).args({c.row, c.column}).pops(8).result(Result::Regs).run();
        EXPECT_EQ(r.eax, c.address);
        EXPECT_EQ(r.edx, c.row);
    }
}

}  // namespace
