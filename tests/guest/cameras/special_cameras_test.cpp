// The special cameras and the shake start.
#include <gtest/gtest.h>

#include <cmath>

#include "camera_bench.h"

using namespace cameras_test;

namespace {

using V = CameraView;
using S = Shake;

// Calls the routine at 0x000685E0 on a view and checks how the current camera's shake values reach
// the global request block, and whether the start routine is called. Each case first fills the
// block with 0x77, so a word that still holds it was not written.
class SpecialCameras : public CameraBench {
protected:
    void SetUp() override {
        CameraBench::SetUp();
        view = heap(0x320, 16);
        camera = heap(0x100, 16);
        wr32(view + V::kCurrent, camera);
        ImagePlanter().f32(0x0018AC58, 0.25f);
    }
    uint32_t view = 0, camera = 0;
};

// Strength above the planted floor starts; the floor itself, NaN or no
// camera do nothing. The counts are truncated toward zero.
TEST_F(SpecialCameras, ShakeStart) {
    struct Case { float strength; bool with_camera; bool starts; };
    // 0.25 equals the planted floor and must not start. The last case has a sufficient strength
    // but a null current camera.
    for (const Case c : {Case{0.3f, true, true}, Case{0.25f, true, false}, Case{0.0f, true, false},
                         Case{std::nanf(""), true, false}, Case{0.3f, false, false}}) {
        SCOPED_TRACE(c.strength);
        FakeFn start(0x00061A30, 0);
        for (uint32_t a = S::kFirst; a < S::kEnd; a += 4) wr32(a, 0x77);
        wr32(view + V::kCurrent, c.with_camera ? camera : 0);
        wrf(camera + 0x40, c.strength);
        put_vec(camera + 0x44, {1.5f, 2.5f, 3.5f, 9});
        // Has to follow the put_vec above, whose fourth component also lands at camera + 0x50 and
        // would overwrite this count.
        wrf(camera + 0x50, 3.9f);
        wrf(camera + 0x54, 1.0f);
        wrf(camera + 0x58, -2.5f);
        GuestCall(0x000685E0).ecx(view).pops(0).result(Result::None).run();
        EXPECT_EQ(start.count(), c.starts ? 1u : 0u);
        if (!c.starts) {
            EXPECT_EQ(rd32(S::kRequestStrength), 0x77u);
            continue;
        }
        EXPECT_EQ(rdf(S::kRequestStrength), 0.3f);
        EXPECT_EQ(rd32(S::kRequestFrames), 3u);
        EXPECT_EQ(rd32(S::kRequestPeriod), 1u);
        // Read back as signed: -2.5 must become -2, where rounding down would give -3.
        EXPECT_EQ(int32_t(rd32(S::kRequestCap)), -2);
        EXPECT_EQ(rdf(S::kRequestAmplitude), 1.5f);
        EXPECT_EQ(rdf(S::kRequestAmplitude + 8), 3.5f);
        // Three amplitude components are copied; the fourth word keeps its fill.
        EXPECT_EQ(rd32(S::kRequestAmplitude + 12), 0x77u);
    }
}

}  // namespace
