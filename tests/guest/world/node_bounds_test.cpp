// The node bounds test: the grown box handed on by value, and the
// segment-versus-box separating tests in their order, strict and NaN-blind.
#include <gtest/gtest.h>

#include <limits>

#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks a node's bounds test in two halves. One test fakes the inner box test to capture the
// sixteen floats the outer routine passes; the others call the inner test directly through box()
// and look at its yes or no answer. SetUp plants the image constants and replaces the magnitude
// routine with a recording fake, so tests can change either and watch the answer flip.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class NodeBounds : public WorldBench {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        ImagePlanter::natural().roles();
        // 0.375 is exact in binary, so the grown bounds can be compared with == instead of a
        // tolerance.
        ImagePlanter().f32(0x0018AC68, 0.375f);  // the margin
        magnitude_ = std::make_unique<FakeFn>(0x0003C3E0, 0);
        magnitude_->args(1).body([this](const FakeCall& c) {
            const float v = rdf(c.esp + 4);
            seen_uz.push_back(v);
            // The result goes back on the x87 stack, not in eax. The sign test reads the reference
            // from the image, so the fake follows a test that plants another value.
            vavodo_fpush(broken_magnitude ? 0.0f : (v < rdf(0x0018AC58) ? -v : v));
        });
    }
    // Box [-1, 1]³ as the box test takes it.
    uint32_t box(const Vec4& start, const Vec4& dir, const Vec4& lo = {-1, -1, -1, 0}, const Vec4& hi = {1, 1, 1, 0}) {
        // All sixteen floats go by value and the caller cleans up, hence pops(0). Only al is
        // defined as the result, so the upper bytes are masked off.
        return GuestCall(0x00045C10)
                   .args({vavodo_bits(start.x), vavodo_bits(start.y), vavodo_bits(start.z), vavodo_bits(start.w),
                          vavodo_bits(dir.x), vavodo_bits(dir.y), vavodo_bits(dir.z), vavodo_bits(dir.w),
                          vavodo_bits(lo.x), vavodo_bits(lo.y), vavodo_bits(lo.z), vavodo_bits(lo.w),
                          vavodo_bits(hi.x), vavodo_bits(hi.y), vavodo_bits(hi.z), vavodo_bits(hi.w)})
                   .pops(0).result(Result::Al).run().eax & 0xFF;
    }
    std::vector<float> seen_uz;
    bool broken_magnitude = false;
    // Declared last, so it is destroyed before the vector and flag its body uses.
    std::unique_ptr<FakeFn> magnitude_;
};

TEST_F(NodeBounds, GrownBoxAndDirectionArePassedByValue) {
    FakeFn test(0x00045C10, 0);
    std::vector<float> got;
    test.args(16).body([&](const FakeCall& c) {
        for (uint32_t k = 0; k < 16; k++) got.push_back(rdf(c.esp + 4 + 4 * k));
        // Dirty upper bytes with al = 1: the outer routine's answer must be judged by al alone.
        g_eax = 0xFFFFFF01;
    });
    const uint32_t node = heap(CollisionNode::kBytes);
    for (uint32_t k = 0; k < 4; k++) wrf(node + 4 * k, -2.0f - k), wrf(node + 16 + 4 * k, 3.0f + k);
    for (float radius : {0.0f, 0.5f}) {
        got.clear();
        const uint32_t al = GuestCall(0x00045EC0).ecx(node)
                                .args({vec({1, 2, 3, 1}), vec({5, 0, 3, 1.5f}), vavodo_bits(radius)})
                                .pops(12).result(Result::Al).run().eax & 0xFF;
        EXPECT_EQ(al, 1u);
        const float r = radius + 0.375f;
        // The second point becomes a direction, end minus start in all four lanes. x, y and z grow
        // by radius plus margin, so radius 0.5 turns -2 into -2.875, while w grows by 1 whatever
        // the radius.
        const std::vector<float> want = {1, 2, 3, 1, 4, -2, 0, 0.5f, -2 - r, -3 - r, -4 - r, -5 - 1.0f,
                                         3 + r, 4 + r, 5 + r, 6 + 1.0f};
        EXPECT_EQ(got, want) << radius;
    }
}

TEST_F(NodeBounds, SeparatingTests) {
    struct Case {
        const char* name;
        Vec4 start, dir;
        bool overlap;
    };
    // With c the segment's centre and h half its direction, an axis separates when |c| > 1 + |h|.
    // Touching gives 2 > 1 + 1, which is false, so it overlaps. Test 4 has c = (0, 1.25, 1.25) and
    // h = (0, -1.25, 1.25): the cross product's 3.125 exceeds 1.25 + 1.25. NaN makes the
    // comparisons false, so nothing separates, even from a start outside the box.
    const Case cases[] = {
        {"touching the face x = 1", {1, 0, 0, 0}, {2, 0, 0, 0}, true},
        {"just beyond the face x = 1", {1.0001f, 0, 0, 0}, {2, 0, 0, 0}, false},
        {"zero length inside", {0.5f, 0.5f, 0.5f, 0}, {0, 0, 0, 0}, true},
        {"zero length outside in y", {0.5f, 3, 0.5f, 0}, {0, 0, 0, 0}, false},
        {"test 1: x", {2, 0, 0, 0}, {1, 0, 0, 0}, false},
        {"test 2: y", {0, -3, 0, 0}, {0, 1, 0, 0}, false},
        {"test 3: z", {0, 0, 2.5f, 0}, {0, 0, 0.25f, 0}, false},
        {"axis-parallel, outside in y and z", {-3, 2, 2, 0}, {6, 0, 0, 0}, false},
        {"test 4: past the edge y = z = 1", {0, 2.5f, 0, 0}, {0, -2.5f, 2.5f, 0}, false},
        {"test 5: past the edge x = z = 1", {2.5f, 0, 0, 0}, {-2.5f, 0, 2.5f, 0}, false},
        {"test 6: past the edge x = y = 1", {2.5f, 0, 0, 0}, {-2.5f, 2.5f, 0, 0}, false},
        {"through the corner region inside", {1.5f, 0, 0, 0}, {-1.5f, 1.5f, 0, 0}, true},
        {"NaN start", {kNaN, kNaN, kNaN, 0}, {0, 0, 0, 0}, true},
        {"NaN direction", {0, 5, 5, 0}, {kNaN, kNaN, kNaN, 0}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(box(c.start, c.dir), c.overlap ? 1u : 0u) << c.name;
}

// |u.z| comes from the effect system's magnitude: with a broken one the
// sixth test lets the segment through.
TEST_F(NodeBounds, SixthTestUsesTheMagnitudeRoutine) {
    EXPECT_EQ(box({2.5f, 0, 0, 0}, {-2.5f, 2.5f, 0, 0}), 0u);
    ASSERT_EQ(seen_uz.size(), 1u);
    // h.x * c.y - h.y * c.x = -1.5625 - 1.5625. The negative sign shows that the routine gets the
    // raw value.
    EXPECT_EQ(seen_uz[0], -3.125f);
    broken_magnitude = true;
    // The fake now answers 0, and 0 > 2.5 fails, so the last separating axis is lost.
    EXPECT_EQ(box({2.5f, 0, 0, 0}, {-2.5f, 2.5f, 0, 0}), 1u);
}

// The sign reference and the halving factor are the image's.
TEST_F(NodeBounds, SignReferenceAndHalvingFactorAreRead) {
    EXPECT_EQ(box({0.85f, 0, 0, 0}, {0.2f, 0, 0, 0}), 1u);
    EXPECT_EQ(box({1.4f, 0, 0, 0}, {0, 0, 0, 0}), 0u);
    ImagePlanter().f32(0x0018AC58, 0.125f);
    // The centre is 0.95 and the half length 0.1. Normally 0.95 > 1.1 is false, but with the half
    // length taken as -0.1 the limit falls to 0.9 and the box is missed.
    EXPECT_EQ(box({0.85f, 0, 0, 0}, {0.2f, 0, 0, 0}), 0u);  // |0.1| below the reference: -0.1
    // Puts the reference back to 0 first, so that only the halving factor differs in the last
    // check.
    ImagePlanter::natural().f32(0x0018AC58, 0.0f);
    ImagePlanter().f32(0x0018AC34, 0.625f);
    // The distance is 1.4 - 0.25 = 1.15, within 1.25.
    EXPECT_EQ(box({1.4f, 0, 0, 0}, {0, 0, 0, 0}), 1u);  // centre 0.25, half extent 1.25
}

}  // namespace
