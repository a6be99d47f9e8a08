// The segment against triangle test: facing, the fraction's bounds and
// clamp, the three edges in order, NaN inputs, the normal always written.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "triangle_case.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The tests call the guest routine at 0x0003FD30 with a triangle record in ecx and pointers to a
// start point, a vector and two outputs. Each table case builds its triangle through the real
// set-up, then plants its constants and edits, so these reach only the routine under test. The
// flag, the fraction and the normal are then checked separately, because a miss leaves the
// fraction alone but still writes the normal.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// A right triangle in the plane z = 0, facing +z: A→B along x, C→A along y.
const std::array<Vec4, 3> kFloor = {{{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}}};

class SegmentTriangle : public TriangleBench {
protected:
    // The routine pops its four arguments itself, and only AL carries its flag, so the upper bytes
    // of eax are masked off.
    uint32_t run(const TriangleCase& c, uint32_t tri) {
        return GuestCall(0x0003FD30).ecx(tri).args({vec(c.from), vec(c.by), fraction_, normal_}).pops(16)
                   .result(Result::Al).run().eax & 0xFF;
    }
};

TEST_F(SegmentTriangle, Cases) {
    // A's w lane, at +0x0C, holds the reciprocal for A→B, which scales that edge's test: 0 turns a
    // failing value into 0, which passes, and a negative one swaps inside and outside.
    auto inv_ab = [](float v) { return [v](uint32_t tri) { wrf(tri + 0x0C, v); }; };
    // Height 2 over a fall of 1.96 gives about 1.0204: under the 1.0625 bound but over 1, so it is
    // normally clamped to 1. A NaN threshold makes that comparison false and this value survives.
    const float beyond = static_cast<float>(-1.0 / static_cast<double>(-1.96f) * 2.0);
    // With the planted factor -1.5 this is -1.5 / 0.05 * -0.01, about 0.3, rounded to float only
    // at the end.
    const float odd = static_cast<float>(-1.5 / static_cast<double>(0.05f) * static_cast<double>(-0.01f));
    const TriangleCase cases[] = {
        {"along the normal", kFloor, {1, 1, 2, 1}, {0, 0, 4, 0}, 0, {}, false, kUntouched},
        {"down through the inside", kFloor, {1, 1, 2, 1}, {0, 0, -4, 0}, 0, {}, true, 0.5f},
        {"starting on the plane", kFloor, {1, 1, 0, 1}, {0, 0, -4, 0}, 0, {}, true, 0.0f},
        {"starting on the plane, lower bound above 0", kFloor, {1, 1, 0, 1}, {0, 0, -4, 0}, 0,
         {{0x00170B48, 1.0f / 1024}}, false, kUntouched},
        {"crossing just beyond the end", kFloor, {1, 1, 2, 1}, {0, 0, -1.96f, 0}, 0, {}, true, 1.0f},
        {"beyond the end, the end point outside C→A", kFloor, {-1, 1, 2, 1}, {0.98f, 0, -1.96f, 0}, 0, {},
         false, kUntouched},
        {"beyond the upper bound", kFloor, {1, 1, 2, 1}, {0, 0, -1.8f, 0}, 0, {}, false, kUntouched},
        {"on the line of A→B", kFloor, {1, 0, 2, 1}, {0, 0, -4, 0}, 0, {}, true, 0.5f},
        {"on the line of A→B, edge threshold above 0", kFloor, {1, 0, 2, 1}, {0, 0, -4, 0}, 0,
         {{0x00170B40, 1.0f / 1024}}, false, kUntouched},
        {"outside A→B", kFloor, {1, -1, 2, 1}, {0, 0, -4, 0}, 0, {}, false, kUntouched},
        {"outside A→B, its reciprocal 0", kFloor, {1, -1, 2, 1}, {0, 0, -4, 0}, 0, {}, true, 0.5f, inv_ab(0.0f)},
        {"inside, A→B's reciprocal negative", kFloor, {1, 1, 2, 1}, {0, 0, -4, 0}, 0, {}, false, kUntouched,
         inv_ab(-0.25f)},
        {"outside A→B, its reciprocal negative", kFloor, {1, -1, 2, 1}, {0, 0, -4, 0}, 0, {}, true, 0.5f,
         inv_ab(-0.25f)},
        {"outside B→C", kFloor, {3, 3, 2, 1}, {0, 0, -4, 0}, 0, {}, false, kUntouched},
        {"NaN direction", kFloor, {1, 1, 2, 1}, {kNaN, 0, -4, 0}, 0, {}, false, kUntouched},
        {"NaN clamp threshold", kFloor, {1, 1, 2, 1}, {0, 0, -1.96f, 0}, 0, {{0x0018AC38, kNaN}}, true, beyond},
        {"odd constants: facing 0.125 lets a rising segment in", kFloor, {1, 1, -0.01f, 1}, {0, 0, 0.05f, 0}, 0,
         {{0x0018AC58, 0.125f}, {0x00170334, -1.5f}, {0x00170B48, -0.25f}, {0x00170B44, 2.0f},
          {0x0018AC38, 1.25f}, {0x00170B40, -0.0625f}},
         true, odd},
    };
    // prepare() restores the plain constants first, so nothing planted for one case leaks into the
    // next.
    for (const TriangleCase& c : cases) {
        const uint32_t tri = prepare(c);
        EXPECT_EQ(run(c, tri), c.hit ? 1u : 0u) << c.name;
        expect_fraction(c);
        expect_normal(tri, c.name);
    }
}

// The normal's length is the set-up's K and its w lane the scaled B.w − C.w.
TEST_F(SegmentTriangle, NormalIsTheScaledFaceNormal) {
    ImagePlanter().roles();
    const uint32_t tri = triangle({0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0});
    normal_ = heap(16), fraction_ = heap(4);
    GuestCall(0x0003FD30).ecx(tri).args({vec({1, 1, 2, 1}), vec({0, 0, 4, 0}), fraction_, normal_}).pops(16)
        .result(Result::Al).run();
    EXPECT_EQ(rdf(normal_), 0.0f);
    EXPECT_EQ(rdf(normal_ + 4), 0.0f);
    EXPECT_FLOAT_EQ(rdf(normal_ + 8), WorldPlanted::kUnit);
    // The vertices went in with w 0; these lanes hold the edge reciprocals the set-up stored for
    // B→C and C→A.
    EXPECT_EQ(rdf(normal_ + 12), (rdf(tri + 0x1C) - rdf(tri + 0x2C)) * rdf(tri + 0x3C));
}

}  // namespace
