// The entity's bounds with the cast shadow: a flat box, a light level with
// the box top (infinite or NaN corners), the w words, a position outside
// the box, and a worked shadow.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "guest/weapons/entity.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace entity;

class EntityBounds : public GuestCodeTest {
protected:
    void set(uint32_t at, float x, float y, float z, float w) {
        wrf(at, x);
        wrf(at + 4, y);
        wrf(at + 8, z);
        wrf(at + 12, w);
    }
    // Light vector L, position P, box B0..B1; returns the entity.
    uint32_t run(const float (&l)[4], const float (&p)[4], const float (&b0)[4], const float (&b1)[4]) {
        const uint32_t e = heap(0x400);
        set(e + 0xF0, p[0], p[1], p[2], p[3]);
        set(e + 0x260, b0[0], b0[1], b0[2], b0[3]);
        set(e + 0x270, b1[0], b1[1], b1[2], b1[3]);
        FakeFn light(0x00043330, 0);
        light.args(1).body([&](const FakeCall& c) { set(c.arg(0), l[0], l[1], l[2], l[3]); });
        GuestCall(0x0008D070).ecx(e).pops(0).result(Result::None).run();
        EXPECT_EQ(light.calls.size(), 1u);
        return e;
    }
    static void expect(uint32_t at, float x, float y, float z, float w) {
        EXPECT_EQ(rdf(at), x);
        EXPECT_EQ(rdf(at + 4), y);
        EXPECT_EQ(rdf(at + 8), z);
        EXPECT_EQ(rdf(at + 12), w);
    }
};

TEST_F(EntityBounds, FlatBoxGivesTheExtremesOfPositionAndBox) {
    const uint32_t e = run({3, 4, 10, 0}, {0, 0, 1, 0.5f}, {-1, -2, 1, 1}, {2, 3, 1, 1});
    expect(e + kBoundsMin, -1, -2, 1, 0.5f);
    expect(e + kBoundsMax, 2, 3, 1, 0.5f);
}

// Light 10 above and 5 to +x of the position (0, 0, 0); box (-1..1)^2 x 0..2.
// V = (5, 0, 10); t = (10 - 0) / (10 - 2) = 1.25; the top corner x = 1
// projects to 5 + 1.25 (1 - 5) = 0, x = -1 to 5 + 1.25 (-6) = -2.5; y = +-1
// to +-1.25.
TEST_F(EntityBounds, WorkedShadow) {
    const uint32_t e = run({5, 0, 10, 0}, {0, 0, 0, 1}, {-1, -1, 0, 1}, {1, 1, 2, 1});
    expect(e + kBoundsMin, -2.5f, -1.25f, 0, 1);
    expect(e + kBoundsMax, 1, 1.25f, 2, 1);
}

TEST_F(EntityBounds, LightLevelWithTheTop) {
    // V.z = B1.z = 2: t = 2 / 0 = +inf; corners with a difference widen
    // the bounds to infinity, the zero differences give NaN and change nothing.
    const uint32_t e = run({0.5f, 0, 2, 0}, {0, 0, 0, 1}, {-1, -1, 0, 1}, {1, 1, 2, 1});
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(rdf(e + kBoundsMin), -inf);
    EXPECT_EQ(rdf(e + kBoundsMax), inf);
    EXPECT_EQ(rdf(e + kBoundsMin + 4), -inf);
    EXPECT_EQ(rdf(e + kBoundsMax + 4), inf);
    EXPECT_EQ(rdf(e + kBoundsMin + 8), 0.0f) << "z: 0 x inf is NaN, no change";
    EXPECT_EQ(rdf(e + kBoundsMax + 8), 2.0f);
    EXPECT_EQ(rdf(e + kBoundsMin + 12), 1.0f);
}

TEST_F(EntityBounds, PositionOutsideTheBoxAndItsW) {
    const uint32_t e = run({0, 0, 100, 0}, {50, -60, 70, 0.25f}, {-1, -1, 0, 1}, {1, 1, 2, 1});
    EXPECT_EQ(rdf(e + kBoundsMax), 50.0f);
    EXPECT_EQ(rdf(e + kBoundsMin + 4), -60.0f);
    EXPECT_EQ(rdf(e + kBoundsMax + 8), 70.0f);
    EXPECT_EQ(rdf(e + kBoundsMin + 12), 0.25f);
    EXPECT_EQ(rdf(e + kBoundsMax + 12), 0.25f);
    EXPECT_LE(rdf(e + kBoundsMin), -1.0f);
    EXPECT_GE(rdf(e + kBoundsMax + 4), 1.0f);
}

}  // namespace
