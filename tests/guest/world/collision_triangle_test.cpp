// The triangle set-up: reciprocal edge lengths, the normal scale, the
// bytes it leaves, degenerate input; the raw normal faked by its formula.
#include <gtest/gtest.h>

#include <cmath>

#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using Tri = CollisionTriangle;

class TriangleSetUp : public WorldBench {
protected:
    // A record with every byte 0xC3, set up from the three vertices.
    uint32_t set_up(const Vec4& a, const Vec4& b, const Vec4& c) {
        const uint32_t r = heap(Tri::kBytes + 16);
        vavodo_fill(r, 0xC3, Tri::kBytes + 16);
        const uint32_t eax =
            GuestCall(0x000410D0).ecx(r).args({vec(a), vec(b), vec(c)}).pops(12).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, r);
        return r;
    }
};

// A at the right angle, B 3 away, C 4 away: |AB| 3, |BC| 5, |CA| 4, area 6.
TEST_F(TriangleSetUp, RightTriangleWithLegsThreeAndFour) {
    const float k = WorldPlanted::kUnit;
    const uint32_t r = set_up({1, 2, 5, 91}, {4, 2, 5, 92}, {1, 6, 5, 93});
    EXPECT_FLOAT_EQ(rdf(r + Tri::kInvAB), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(rdf(r + Tri::kInvBC), 1.0f / 5.0f);
    EXPECT_FLOAT_EQ(rdf(r + Tri::kInvCA), 1.0f / 4.0f);
    EXPECT_EQ(rdf(r + Tri::kNormalScale), k / 12.0f);
    // Vertices copied, their w lanes replaced.
    EXPECT_EQ(rdf(r + 0x00), 1.0f);
    EXPECT_EQ(rdf(r + 0x14), 2.0f);
    EXPECT_EQ(rdf(r + 0x24), 6.0f);
    EXPECT_EQ(rdf(r + 0x28), 5.0f);
    for (uint32_t o : {0x0Cu, 0x1Cu, 0x2Cu}) EXPECT_LT(rdf(r + o), 1.0f) << o;
    // Bytes +0x30 … +0x3B, +0x40 … +0x4F and beyond the record untouched.
    for (uint32_t o = 0x30; o < 0x3C; o++) EXPECT_EQ(rd8(r + o), 0xC3) << o;
    for (uint32_t o = 0x40; o < Tri::kBytes + 16; o++) EXPECT_EQ(rd8(r + o), 0xC3) << o;
    // The raw normal from the input vertices into a guest local.
    ASSERT_EQ(fake(0x0003FCA0).calls.size(), 1u);
    const FakeCall& n = fake(0x0003FCA0).calls[0];
    EXPECT_NE(n.ecx, r);
    EXPECT_LT(n.ecx, 0x011A0000u);  // on the guest stack
    EXPECT_EQ(n.args.size(), 3u);
}

TEST_F(TriangleSetUp, ReversedOrderKeepsTheNormalScale) {
    const uint32_t r1 = set_up({1, 2, 5, 1}, {4, 2, 5, 1}, {1, 6, 5, 1});
    const uint32_t r2 = set_up({1, 6, 5, 1}, {4, 2, 5, 1}, {1, 2, 5, 1});
    EXPECT_EQ(rdf(r2 + Tri::kNormalScale), rdf(r1 + Tri::kNormalScale));
    EXPECT_FLOAT_EQ(rdf(r2 + Tri::kInvAB), 1.0f / 5.0f);
}

TEST_F(TriangleSetUp, DegenerateTriangleGivesInfiniteScaleAndNaNReciprocals) {
    const uint32_t r = set_up({0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 0});
    EXPECT_TRUE(std::isinf(rdf(r + Tri::kNormalScale)));
    for (uint32_t o : {0x0Cu, 0x1Cu, 0x2Cu}) EXPECT_TRUE(std::isnan(rdf(r + o))) << o;
}

}  // namespace
