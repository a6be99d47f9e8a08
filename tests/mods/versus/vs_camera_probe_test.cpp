// The versus camera's probes and wall rules over the planted arena: the eye
// tests of the pathmaps (the tower-yard ground walk and the union walk), the
// shrink and free switches, and the line test without its buffer or routine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "arena_bench.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_state.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"
#include "support/guest_fixture.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

class VsCameraProbe : public ArenaBench {
protected:
    // A 40 x 40 grid of unit cells over -20..20, heights -6..24.
    PathmapPlanter& yard() {
        PathmapPlan plan;
        plan.index = 3;
        plan.minx = plan.miny = -20.0f;
        plan.cell = 1;
        plan.width = plan.height = 40;
        return pathmap(plan);
    }
    // Both fighters at the origin at height z; one camera step on `lvl`
    // leaves the fighters' height with the eye tests.
    void fighters_at(float z, int lvl) {
        wr32(kLevelWord, uint32_t(lvl));
        coop_level_n++;
        place(p1_, 0, 0, z);
        place(p2_, 0, 0, z);
        own_the_view(0, 1);
    }
    float back() const { return std::hypot(cam(kCamEye) - cam(kCamLook), cam(kCamEye + 4) - cam(kCamLook + 4)); }
    float up() const { return cam(kCamEye + 8) - cam(kCamLook + 8); }
};

TEST_F(VsCameraProbe, TheYardsGroundWalkTestsTheEyeItselfAndTheUnionWalkStopsShort) {
    // The eye 17 behind the fighters stands on a blocked cell: the tower
    // yard's ground walk samples up to the eye and refuses it; the union walk
    // stops a sample short of it and takes it.
    yard().cell(20, 3, 1);
    struct Case {
        const char* what;
        int level;
        const char* camlos;
        const char* flat;
        int sees;
    } cases[] = {
        {"the yard's ground walk", 11, nullptr, nullptr, 0},
        {"the yard with the walk off", 11, "0", nullptr, 1},
        {"the yard with the union walk", 11, nullptr, "", 1},
        {"another level: no walk", 5, nullptr, nullptr, 1},
        {"another level with the walk on: the union walk", 5, "1", nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vs_camera_reset_for_tests();
        set_switch("MK_VS_CAMLOS", c.camlos);
        set_switch("MK_VS_CAMLOSFLAT", c.flat);
        fighters_at(2, c.level);
        EXPECT_EQ(vs_eye_sees(0, 0, 0, -17), c.sees);
        EXPECT_EQ(vs_eye_sees(0, 0, 0, -16), 1) << "the blocked cell beyond the eye";
    }
}

TEST_F(VsCameraProbe, TheUnionWalkRefusesOnlyASampleOverBlockedCellsAlone) {
    yard().cell(20, 10, 1);  // x 0..1, y -10..-9
    PathmapPlan other;
    other.index = 4;
    other.minx = -2.0f;
    other.miny = -12.0f;
    other.cell = 1;
    other.width = other.height = 4;
    PathmapPlanter& b = pathmap(other);
    set_switch("MK_VS_CAMLOS", "1");
    fighters_at(2, 5);
    EXPECT_EQ(vs_eye_sees(0.5f, 0, 0.5f, -17), 1) << "the second pathmap walks the blocked cell";
    b.all(1);
    EXPECT_EQ(vs_eye_sees(0.5f, 0, 0.5f, -17), 0) << "blocked in both";
    // A stretch outside every pathmap does not refuse: only the eye itself
    // must lie over one.
    PathmapPlan far;
    far.index = 5;
    far.minx = 40.0f;
    far.miny = -2.0f;
    far.cell = 1;
    far.width = far.height = 4;
    pathmap(far);
    vs_camera_reset_for_tests();
    EXPECT_EQ(vs_eye_sees(0, 0, 41.5f, 0), 1);
    EXPECT_EQ(vs_eye_sees(0, 0, 30.5f, 0), 0) << "the eye over no pathmap";
}

TEST_F(VsCameraProbe, TheYardsGroundWalkTakesPathmapsWithinThreeOfTheFightersHeight) {
    yard();  // heights -6..24
    struct Case {
        float z;
        int sees;
    } cases[] = {{27.0f, 1}, {27.5f, 0}, {-9.0f, 1}, {-9.5f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        fighters_at(c.z, 11);
        EXPECT_EQ(vs_eye_sees(0, 0, 0, -17), c.sees);
    }
}

TEST_F(VsCameraProbe, AnEyeOutsideEveryPathmapShrinksAtMostTwiceWhenAsked) {
    struct Case {
        const char* what;
        float half;  // the pathmap spans -half..half
        const char* shrink;
        float back, up;
    } cases[] = {
        {"an eye over the ground is never shrunk", 20, "", 17.0f, 9.5f},
        {"outside, no switch", 10, nullptr, 17.0f, 9.5f},
        {"outside, once shrunk is inside", 15, "", 17.0f * 0.84f, 9.5f * 0.93f},
        {"outside, twice at the most", 10, "", 17.0f * 0.84f * 0.84f, 9.5f * 0.93f * 0.93f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PathmapPlan plan;
        plan.index = 6;
        plan.minx = plan.miny = -c.half;
        plan.cell = 1;
        plan.width = plan.height = int32_t(2 * c.half);
        auto map = std::make_unique<PathmapPlanter>(plan);
        vs_camera_reset_for_tests();
        set_switch("MK_VS_CAMSHRINK", c.shrink);
        fighters_at(0, 5);
        vs_cam_dx = 0;
        vs_cam_dy = 1;
        vs_camera();
        EXPECT_NEAR(back(), c.back, 1e-3);
        EXPECT_NEAR(up(), c.up, 1e-3);
    }
}

TEST_F(VsCameraProbe, WithTheFreeSwitchAWalledEyeKeepsItsHeading) {
    yard().cells(0, 0, 39, 3, 1);  // the ground behind the fighters blocked
    for (const char* free : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(free ? "free" : "tested");
        set_switch("MK_VS_CAMFREE", free);
        fighters_at(2, 11);
        vs_cam_dx = 0;
        vs_cam_dy = 1;
        vs_camera();
        const float turned = std::atan2(vs_cam_dy, vs_cam_dx) - 1.5707963f;
        EXPECT_NEAR(std::fabs(turned), free ? 0.0f : 0.035f, 1e-5);
    }
}

TEST_F(VsCameraProbe, TheLineTestWithoutItsBufferIsClearAndWithoutTheRoutineBlocked) {
    const uint32_t used = xbox_ContiguousAllocatedBytes();
    xbox_ContiguousSetAllocatedBytes(XBOX_CONTIG_BUMP_TOP - 0x80000000u);
    {
        LogLines quiet;  // the window's "exhausted" line
        EXPECT_EQ(vs_los(0, 0, 0, 1, 1, 1), 1);
    }
    xbox_ContiguousSetAllocatedBytes(used);
    EXPECT_TRUE(los_->calls.empty());
    los_.reset();
    DispatchTable none({});
    EXPECT_EQ(vs_los(0, 0, 0, 1, 1, 1), 0);
}

}  // namespace VAVODO_TEST_FILE
