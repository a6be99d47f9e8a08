// The segment (or swept sphere) against a six-plane box: entry fraction and
// normal, every way to miss, the parallel threshold, the exception record
// and the profiling markers.
#include <gtest/gtest.h>

#include <vector>

#include "collision_fixture.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/page_zero.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace collision_test;

constexpr uint32_t kBoxTest = 0x000DE380;
constexpr uint32_t kMarkerEnter = 0x000E6080, kMarker = 0x000E60B0, kMarkerLeave = 0x000E6AC0;

class SegmentBox : public CollisionTest {
protected:
    // The cube [-1, 1]^3 in the plane order -x, +x, -y, +y, -z, +z; normal i
    // carries w = 10 + i, so a copy of all four components shows.
    uint32_t cube() {
        return box({{-1, 0, 0, 10}, {1, 0, 0, 11}, {0, -1, 0, 12}, {0, 1, 0, 13}, {0, 0, -1, 14}, {0, 0, 1, 15}},
                   {-1, -1, -1, -1, -1, -1});
    }
    uint8_t run(uint32_t origin, uint32_t motion, float radius, uint32_t b, uint32_t normal, uint32_t fraction) {
        return GuestCall(kBoxTest).args({origin, motion, vavodo_bits(radius), b, normal, fraction})
                   .pops(0).result(Result::Al).run().eax & 0xFF;
    }
};

TEST_F(SegmentBox, EntriesAndMisses) {
    // Planted: Z = 0.125 (sign tests), J = 1.25 (the path runs to fraction
    // J), E = 1/128 (parallel threshold). Expected fractions are where the
    // line meets the entered face, as a share of the motion.
    struct Case {
        const char* name;
        Vec4f origin, motion;
        float radius;
        bool hit;
        float fraction;
        int normal;  // the plane whose normal is in normalOut; -1 untouched
    } cases[] = {
        {"through the -x face", {-3, 0.2f, 0.3f, 1}, {4, 0, 0, 0}, 0, true, 0.5f, 0},
        {"the radius pushes the face out", {-3, 0.2f, 0.3f, 1}, {4, 0, 0, 0}, 0.5f, true, 0.375f, 0},
        {"starting inside: negative fraction", {-0.5f, 0.2f, 0.3f, 1}, {4, 0, 0, 0}, 0, true, -0.125f, 0},
        {"diagonal: the later entry plane wins", {-3, -2, 0.3f, 1}, {4, 4, 0, 0}, 0, true, 0.5f, 0},
        {"through the +z face going down", {0.2f, 0.3f, 5, 1}, {0, 0, -8, 0}, 0, true, 0.5f, 5},
        {"entry at fraction 1.2, within J", {-5.8f, 0.2f, 0.3f, 1}, {4, 0, 0, 0}, 0, true, 1.2f, 0},
        {"entry at fraction 1.3, beyond J: normal still written", {-6.2f, 0.2f, 0.3f, 1}, {4, 0, 0, 0}, 0, false, 0, 0},
        {"moving away behind +x", {3, 0.2f, 0.3f, 1}, {4, 0, 0, 0}, 0, false, 0, 0},
        // Parallel to the y and z planes: only the side of the origin decides,
        // against Z: 0.1 outside still counts, 0.2 outside misses.
        {"parallel, 0.1 outside +y", {-3, 1.1f, 0.3f, 1}, {4, 0, 0, 0}, 0, true, 0.5f, 0},
        {"parallel, 0.2 outside +y", {-3, 1.2f, 0.3f, 1}, {4, 0, 0, 0}, 0, false, 0, 0},
        {"parallel, 0.1 outside -y", {-3, -1.1f, 0.3f, 1}, {4, 0, 0, 0}, 0, true, 0.5f, 0},
        {"parallel, 0.2 outside -y", {-3, -1.2f, 0.3f, 1}, {4, 0, 0, 0}, 0, false, 0, 0},
        // n.dir = 0.024 * 1.25 / 4 = 0.0075 <= E: parallel; 0.026 gives
        // 0.008125 > E, below Z: an entering plane 100 away, a miss.
        {"slope at the threshold is parallel", {-3, 0.2f, 0.3f, 1}, {4, 0.024f, 0, 0}, 0, true, 0.5f, 0},
        {"slope above the threshold enters", {-3, 0.2f, 0.3f, 1}, {4, 0.026f, 0, 0}, 0, false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t b = cube(), normal = slot(4), fraction = slot();
        EXPECT_EQ(run(vec(c.origin), vec(c.motion), c.radius, b, normal, fraction), c.hit ? 1 : 0);
        if (c.hit) EXPECT_NEAR(rdf(fraction), c.fraction, 2e-6f);
        else EXPECT_EQ(rd32(fraction), kUntouched);
        for (uint32_t i = 0; i < 16; i += 4) {
            if (c.normal < 0) EXPECT_EQ(rd32(normal + i), kUntouched);
            else EXPECT_EQ(rd32(normal + i), rd32(b + 0x10 * c.normal + i)) << "word " << i / 4;
        }
    }
}

// Motion as long as Z: the routine gives up before the planes.
TEST_F(SegmentBox, MotionOfLengthZWritesNothing) {
    const uint32_t normal = slot(4), fraction = slot();
    EXPECT_EQ(run(vec({-3, 0.2f, 0.3f, 1}), vec({0, kZValue, 0, 0}), 0, cube(), normal, fraction), 0);
    for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(rd32(normal + i), kUntouched);
    EXPECT_EQ(rd32(fraction), kUntouched);
}

// Six leaving planes: the entry parameter stays at -100000, which misses
// unless the exit lies at least as far away.
TEST_F(SegmentBox, NoEnteringPlane) {
    struct Case {
        const char* name;
        float motion, distance;
        bool hit;
    } cases[] = {
        {"exit nearer than 100000", 4, -1, false},
        // L = 250000, u = 1.25 / L; exit at s = 200000 / 1.25 = 160000.
        {"exit beyond 100000", 250000, -200000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float d = c.distance;
        const uint32_t b = box({{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}},
                               {d, d, d, d, d, d});
        const uint32_t normal = slot(4), fraction = slot();
        EXPECT_EQ(run(vec({0, 0, 0, 1}), vec({c.motion, 0, 0, 0}), 0, b, normal, fraction), c.hit ? 1 : 0);
        for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(rd32(normal + i), kUntouched);
        if (c.hit) EXPECT_FLOAT_EQ(rdf(fraction), -100000.0f * 1.25f / 250000.0f);
        else EXPECT_EQ(rd32(fraction), kUntouched);
    }
}

// The markers come through the indirect path in order, 8 on the stack for
// the second, the end marker before each return, and the exception record
// is the chain's head while they run and gone afterwards.
TEST_F(SegmentBox, MarkersAndExceptionRecord) {
    FakeFn enter(kMarkerEnter, 0), marker(kMarker, 0), leave(kMarkerLeave, 0);
    marker.args(1);
    const uint32_t head = rd32(g_fs_base);
    uint32_t record = 0;
    enter.body([&](const FakeCall& c) { record = rd32(g_fs_base); EXPECT_GT(record, c.esp); });
    for (bool early : {false, true}) {
        SCOPED_TRACE(early ? "motion of length Z" : "a hit");
        enter.calls.clear(), marker.calls.clear(), leave.calls.clear();
        const Vec4f motion = early ? Vec4f{kZValue, 0, 0, 0} : Vec4f{4, 0, 0, 0};
        run(vec({-3, 0.2f, 0.3f, 1}), vec(motion), 0, cube(), slot(4), slot());
        const std::vector<OrderedCall> calls = calls_in_order({&enter, &marker, &leave});
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].address, kMarkerEnter);
        EXPECT_EQ(calls[1].address, kMarker);
        EXPECT_EQ(calls[1].call.arg(0), 8u);
        EXPECT_EQ(calls[2].address, kMarkerLeave);
        EXPECT_NE(record, head);
        EXPECT_EQ(rd32(record), head);
        EXPECT_EQ(rd32(g_fs_base), head);
    }
}

TEST_F(SegmentBox, NullBoxTraps) {
    EXPECT_PAGE_ZERO_TRAP(run(vec({-3, 0, 0, 1}), vec({4, 0, 0, 0}), 0, 0, slot(4), slot()));
}

}  // namespace
