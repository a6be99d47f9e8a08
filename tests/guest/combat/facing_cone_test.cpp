// The facing cone: the angle function asked with (B.x - A.x, A.y - B.y),
// one wrap each way with the planted half turn, the fold at the planted
// zero, the strict half-width test, NaN answering 0; then with the real
// angle function for two points at one place.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class FacingCone : public combat_test::CombatBench {
protected:
    uint32_t point(float x, float y) {
        const uint32_t p = heap(16);
        wrf(p, x);
        wrf(p + 4, y);
        wrf(p + 8, 99.0f);
        return p;
    }
    uint32_t cone(uint32_t a, uint32_t b, float heading, float half_width) {
        return GuestCall(0x000BE040)
            .ecx(a)
            .eax(b)
            .args({vavodo_bits(heading), vavodo_bits(half_width)})
            .pops(0)
            .result(Result::Eax)
            .run()
            .eax;
    }
};

TEST_F(FacingCone, WrapsFoldAndStrictHalfWidth) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Half turn 3.0, zero 0.0625 (planted).
    const struct {
        const char* name;
        double angle;
        float heading, half_width;
        uint32_t inside;
    } cases[] = {
        {"on the heading", 1.0, 1.0f, 0.5f, 1},
        {"difference equal to the half-width", 1.5, 1.0f, 0.5f, 0},
        {"just inside", 1.5, 1.0f, 0.5000001f, 1},
        {"half-width 0", 1.0, 1.0f, 0.0f, 0},
        {"half-width -1", 1.0, 1.0f, -1.0f, 0},
        {"just under a turn above", 5.875, 0.0f, 0.25f, 1},
        {"just under a turn below", 0.0, 5.875f, 0.25f, 1},
        {"a turn and a half: one wrap only", 9.5, 0.0f, 3.0f, 0},
        {"a turn and a half, wider", 9.5, 0.0f, 3.5000002f, 1},
        {"below the planted zero: folded", 1.05, 1.0f, 0.01f, 1},
        {"above the planted zero", 1.125, 1.0f, 0.0625f, 0},
        {"NaN angle", std::numeric_limits<double>::quiet_NaN(), 0.0f, 10.0f, 0},
        {"NaN heading", 1.0, nan, 10.0f, 0},
    };
    const uint32_t a = point(1.5f, 2.25f), b = point(4.0f, 1.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFn angle(0x000189F0, 0);
        angle.args(2).body([&](const FakeCall&) { vavodo_fpush(c.angle); });
        EXPECT_EQ(cone(a, b, c.heading, c.half_width), c.inside);
        ASSERT_EQ(angle.count(), 1u);
        EXPECT_EQ(angle.calls[0].arg(0), vavodo_bits(2.5f));
        EXPECT_EQ(angle.calls[0].arg(1), vavodo_bits(1.25f));
        EXPECT_EQ(angle.calls[0].ra, 0x000BE041u);
    }
}

// A and B at one place: the angle function's answer for (0, 0) is its zero.
TEST_F(FacingCone, SamePlaceWithTheRealAngleFunction) {
    ImagePlanter::natural().f32(0x0018AC58, 0.0f);  // the angle function's (0, 0) test compares with it
    const uint32_t a = point(7.0f, -3.0f), b = point(7.0f, -3.0f);
    EXPECT_EQ(cone(a, b, 0.25f, 0.375f), 1u);
    EXPECT_EQ(cone(a, b, 0.25f, 0.25f), 0u);
    EXPECT_EQ(cone(a, b, -0.25f, 0.375f), 1u);
}

}  // namespace
