// The character code's vector helpers: equality and inequality over each
// component alone, a NaN and the two zeros; the squared plane distance that
// ignores z and w; the sweep record copy's span; and their trapped entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "guest/characters/sweep_record.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls the guest's small vector routines directly, with operands that vec() lays out as four
// floats in guest memory, and checks what they leave in registers or on the x87 stack. Nothing is
// faked, so the results come from the guest code alone. The record copy is checked with marked
// memory past its end, and a death test covers entry addresses inside the routines that must not
// be reached.
class CharacterVectors : public GuestCodeTest {
protected:
    uint32_t vec(float x, float y, float z, float w) {
        const uint32_t v = heap(16);
        wrf(v, x);
        wrf(v + 4, y);
        wrf(v + 8, z);
        wrf(v + 12, w);
        return v;
    }
};

TEST_F(CharacterVectors, EqualityAndInequality) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each unequal row differs from the base vector in a single component, so a comparison that
    // skipped x, y, z or w would fail on its own row.
    const struct {
        float b[4];
        uint32_t equal;
    } cases[] = {{{1.5f, -2.0f, 3.25f, 1.0f}, 1}, {{9.0f, -2.0f, 3.25f, 1.0f}, 0}, {{1.5f, 9.0f, 3.25f, 1.0f}, 0},
                 {{1.5f, -2.0f, 9.0f, 1.0f}, 0},  {{1.5f, -2.0f, 3.25f, 9.0f}, 0}, {{1.5f, -2.0f, 3.25f, nan}, 0},
                 {{nan, -2.0f, 3.25f, 1.0f}, 0}};
    const uint32_t a = vec(1.5f, -2.0f, 3.25f, 1.0f);
    for (const auto& c : cases) {
        const uint32_t b = vec(c.b[0], c.b[1], c.b[2], c.b[3]);
        EXPECT_EQ(GuestCall(0x0007F930).ecx(a).args({b}).pops(4).result(Result::Eax).run().eax, c.equal);
        const GuestCallResult r = GuestCall(0x0007F980).ecx(a).args({b}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 1 - c.equal);
        // The inequality routine leaves its answer in ecx as well as in eax, and both are held to
        // it.
        EXPECT_EQ(r.ecx, 1 - c.equal);
    }
}

TEST_F(CharacterVectors, SignedZerosCompareEqualAndANaNNeverEqualsItself) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The two vectors differ in the sign bit of each component, so a comparison of raw bits would
    // call them unequal.
    const uint32_t a = vec(0.0f, -0.0f, 0.0f, -0.0f), b = vec(-0.0f, 0.0f, -0.0f, 0.0f);
    EXPECT_EQ(GuestCall(0x0007F930).ecx(a).args({b}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(GuestCall(0x0007F980).ecx(a).args({b}).pops(4).result(Result::Eax).run().eax, 0u);
    // Both operands are the same address. A shortcut that took equal pointers for equal vectors
    // would fail here.
    const uint32_t n = vec(nan, nan, nan, nan);
    EXPECT_EQ(GuestCall(0x0007F930).ecx(n).args({n}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x0007F980).ecx(n).args({n}).pops(4).result(Result::Eax).run().eax, 1u);
}

TEST_F(CharacterVectors, SquaredPlaneDistanceIgnoresHeightAndW) {
    const struct {
        float a[4], b[4];
        // In the first row 3*3 + 4*4 = 25, although z differs by 10 and w by 6. The last row
        // expects the square of 0.1f in double precision, so rounding the result to float would
        // show.
        double want;
    } cases[] = {{{0, 0, 5, 1}, {3, 4, -5, 7}, 25.0},
                 {{1.5f, -2, 100, 0}, {1.5f, -2, -100, 3}, 0.0},
                 {{-1, -1, 0, 0}, {0.5f, 1, 0, 0}, 2.25 + 4.0},
                 {{0.1f, 0, 0, 0}, {0, 0, 0, 0}, static_cast<double>(0.1f) * static_cast<double>(0.1f)}};
    for (const auto& c : cases) {
        const uint32_t a = vec(c.a[0], c.a[1], c.a[2], c.a[3]), b = vec(c.b[0], c.b[1], c.b[2], c.b[3]);
        EXPECT_EQ(GuestCall(0x0007F9E0).args({a, b}).pops(0).result(Result::X87).run().st0, c.want);
    }
}

TEST_F(CharacterVectors, SweepRecordCopyIsTheWholeRecordAndNoMore) {
    // Eight bytes past the record on both sides show an overrun: the source holds its pattern
    // there too, and it would replace the 0xEEEEEEEE marks.
    const uint32_t src = heap(sweep_record::kBytes + 8), dst = heap(sweep_record::kBytes + 8);
    for (uint32_t i = 0; i < sweep_record::kBytes + 8; i += 4) {
        // The value carries its own offset, so a word copied to the wrong place is noticed.
        wr32(src + i, 0x10000 + i);
        wr32(dst + i, 0xEEEEEEEE);
    }
    const GuestCallResult r = GuestCall(0x0007FEC0).ecx(dst).args({src}).pops(4).result(Result::Eax).run();
    // The copy hands back the destination's address.
    EXPECT_EQ(r.eax, dst);
    for (uint32_t i = 0; i < sweep_record::kBytes; i += 4) EXPECT_EQ(rd32(dst + i), 0x10000 + i) << i;
    EXPECT_EQ(rd32(dst + sweep_record::kBytes), 0xEEEEEEEEu);
    EXPECT_EQ(rd32(dst + sweep_record::kBytes + 4), 0xEEEEEEEEu);
}

class CharacterVectorsDeathTest : public CharacterVectors {};

TEST_F(CharacterVectorsDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x0007F997, 0x00080062, 0x00080068, 0x0008006E, 0x00080074, 0x0008007A, 0x000800E0,
                      0x000800E6, 0x000800EC, 0x000800F2, 0x000800F8, 0x000800FE, 0x000819B2});
}

}  // namespace
