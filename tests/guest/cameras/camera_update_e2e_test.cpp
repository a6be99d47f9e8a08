// A play camera and a second camera through the real record, walk,
// transition, shake, view update and switch completion: ten frames of the
// view update from the world's entry, an eased transition to the second
// camera under a shake, with the behaviour handlers scripted to hold each
// camera's own view.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "camera_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

using V = CameraView;
using T = CameraTransition;
using S = Shake;

class CameraUpdateEndToEnd : public CameraBench {};

TEST_F(CameraUpdateEndToEnd, EasedTransitionUnderAShake) {
    // Image constants: the ease (scale, angle, one), the shake centre (the
    // same word as the ease scale) and the no-shake byte's constant.
    const double c1 = 0.4375, c2 = 3.0, one = 1.25, floor_byte = 81.0;
    ImagePlanter().f32(0x0018AC34, float(c1)).f32(0x0017245C, float(c2)).f32(0x0018AC38, float(one));
    ImagePlanter().f32(0x0018AC58, float(floor_byte));  // byte +0x63 of both cameras' blocks is 0x51
    ImagePlanter().u32(kListCaseTable + 4 * 0, type_lists()[0].case_address);
    ImagePlanter().u32(kListCaseTable + 4 * 4, type_lists()[4].case_address);
    const uint32_t a = kPlayCamera, b = kPairCamera, view = heap(0x320, 16);
    make_camera(a, 0);
    make_camera(b, 4);
    ASSERT_EQ(rd8(a + 0x63), 0x51u);
    const Vec4 ea{0, 0, 10, 1}, ta{0, 20, 10, 1}, eb{40, 0, 30, 1}, tb{40, 20, 0, 1};
    script(0x00063230, [&](const HandlerCall&) { return Script{1, true, true, ea, ta}; });
    script(0x00063C30, [&](const HandlerCall&) { return Script{1, true, true, eb, tb}; });
    put_vec(a + Camera::kEye, ea);
    put_vec(a + Camera::kTarget, ta);
    wrf(a + Camera::kFieldOfView, 1.0f);
    wrf(b + Camera::kFieldOfView, 2.0f);

    FakeFn heading(0x000189F0, 0), debug(0x00060960, 0), visit(0x00043B00, 0), publish(0x000F24F0, 0), random(0x000F8980, 0);
    heading.args(2).body([](const FakeCall&) { vavodo_fpush(0.0); });
    visit.args(2);
    std::deque<double> randoms;
    for (int i = 0; i < 30; i++) randoms.push_back(0.25 + 0.0625 * (i % 7));
    const std::deque<double> planned = randoms;
    random.body([&](const FakeCall&) {
        vavodo_fpush(randoms.front());
        randoms.pop_front();
    });

    wr32(view + V::kCurrent, a);
    wr32(view + V::kArea, 3);
    GuestCall(0x00067D20).ecx(view + V::kSwitchQueue).pops(0).result(Result::None).run();
    const uint32_t transition = view + V::kTransition;
    GuestCall(0x00061A40).ecx(transition).pops(0).result(Result::None).run();
    GuestCall(0x00061AB0).ecx(transition).args({1, std::bit_cast<uint32_t>(2.0f), a, b, 3}).pops(20).result(Result::None).run();
    GuestCall(0x00061F90).ecx(transition).pops(0).result(Result::None).run();
    // The shake: strength 100 over 10 frames, every frame.
    wrf(S::kRequestStrength, 100.0f);
    wr32(S::kRequestFrames, 10);
    wr32(S::kRequestCap, 10);
    wrf(S::kRequestAmplitude, 0.5f);
    wrf(S::kRequestAmplitude + 4, 0.25f);
    wrf(S::kRequestAmplitude + 8, 1.0f);
    GuestCall(0x00061980).pops(0).result(Result::Eax).run();

    const double amp[3] = {0.5, 0.25, 1.0};
    size_t r = 0;
    for (int frame = 1; frame <= 10; frame++) {
        GuestCall(0x00068DC0).ecx(view).args({std::bit_cast<uint32_t>(0.25f)}).pops(4).result(Result::None).run();
        // The factor is the elapsed time before the step over the duration;
        // frame 9 starts at 2.0, finishes and hands over to the second camera.
        double e = 1.0;
        bool blended = frame <= 8;
        if (blended) {
            const double s = float((frame - 1) * 0.25 / 2.0);
            e = c1 * (one - std::cos(s * c2));
        }
        auto mix = [&](float x0, float x1) { return blended ? x0 * (one - e) + x1 * e : x1; };
        const Vec4 eye = get_vec(view + V::kEye), target = get_vec(view + V::kTarget);
        EXPECT_NEAR(eye.x, mix(ea.x, eb.x), 1e-4) << frame;
        EXPECT_NEAR(eye.z, mix(ea.z, eb.z), 1e-4) << frame;
        const double fade = std::min(double(10 - (frame - 1)) / 10.0, one);
        const float base[3] = {float(mix(ta.x, tb.x)), float(mix(ta.y, tb.y)), float(mix(ta.z, tb.z))};
        const float got[3] = {target.x, target.y, target.z};
        for (int k = 0; k < 3; k++) {
            const double offset = 100.0 * fade * amp[k] * (planned[r + k] - c1);
            EXPECT_NEAR(got[k], base[k] + offset, 1e-3) << frame << " " << k;
        }
        r += 3;
    }
    EXPECT_EQ(rd32(view + V::kCurrent), b);
    EXPECT_EQ(rd8(transition + T::kFinished), 1u);
    EXPECT_EQ(rd8(transition + T::kActive), 0u);
    EXPECT_EQ(rdf(view + V::kWantedFov), 2.0f);
    EXPECT_EQ(publish.count(), 1u);
    EXPECT_EQ(rd32(S::kRemaining), 0u);
}

}  // namespace
