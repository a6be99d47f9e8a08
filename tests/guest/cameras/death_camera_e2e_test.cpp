// The level's view through the real set-ups, the death camera's start and
// the view update: the play camera's real follow handlers walk while the
// eased transition runs to the death camera (its shot handler faked), and
// the shot's end pops the play camera off the stack again.
#include <gtest/gtest.h>

#include "guest/cameras/camera_view.h"
#include "handler_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

using V = CameraView;
using T = CameraTransition;

const std::vector<uint32_t>& follow_list() { return type_lists()[0].handlers; }

class DeathCameraEndToEnd : public HandlerBench {
protected:
    DeathCameraEndToEnd() : HandlerBench(follow_list()) {}
};

TEST_F(DeathCameraEndToEnd, LevelSetUpDeathCameraFramesAndPop) {
    // Both list cases as the game's, the type-0 block with follow values.
    ImagePlanter().u32(kListCaseTable, type_lists()[0].case_address).u32(kListCaseTable + 4 * 18, type_lists()[18].case_address);
    const std::pair<uint32_t, float> block[] = {{0x0C, 2.0f}, {0x10, 1.0f}, {0x14, 1.0f}, {0x18, 0.5f}, {0x1C, 1.0f},
                                                {0x20, 2.0f}, {0x24, 3.0f}, {0x28, 1.0f}, {0x2C, 4.0f}, {0x30, 10.0f},
                                                {0x34, 1.0f}, {0x38, 1.0f}, {0x3C, 1.0f}};
    for (uint32_t w = 0; w < kTypeParamBytes; w += 4) ImagePlanter().u32(kTypeParamTable + w, 0);
    for (const auto& [offset, value] : block) ImagePlanter().f32(kTypeParamTable + offset - Camera::kTypeParams, value);
    ImagePlanter().f32(0x00172550, 0.75f).f32(0x0017044C, 1.5f).f32(0x0017245C, 3.14159265f);
    ImagePlanter::natural().f32(0x0018AC34, 0.5f);  // the ease's half
    put_vec(0x0019D1F4, {0, 0, 1.5f, 0});
    place_player({0, 0, 0, 1}, 0);

    FakeFn area(0x00068410, 0), debug(0x00060960, 0), visit(0x00043B00, 0), down(0x00044760, 0), publish(0x000F24F0, 0),
        restart(0x000E3600, 0);
    visit.args(2);
    down.args(1);
    const Vec4 death_eye{30, -30, 20, 1}, death_target{0, 0, 1, 1};
    script(0x00064D40, [&](const HandlerCall&) { return Script{1, true, true, death_eye, death_target}; });

    GuestCall(0x00068920).ecx(view).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(kPlayCamera + Camera::kType), 16u);
    GuestCall(0x00068750).ecx(view).pops(0).result(Result::None).run();
    ASSERT_EQ(rd32(view + V::kCurrent), kPlayCamera);
    ASSERT_EQ(rd32(kPlayCamera + Camera::kType), 0u);
    EXPECT_EQ(rd32(cameras::CameraStack::kCount), 0u);

    const uint32_t where = heap(16, 16);
    put_vec(where, {0, 0, 0, 1});
    GuestCall(0x00069130).ecx(view).args({1, std::bit_cast<uint32_t>(1.0f), where}).pops(12).result(Result::None).run();
    EXPECT_EQ(rd32(cameras::CameraStack::kCount), 1u);
    EXPECT_EQ(rd32(cameras::CameraStack::kEntries), kPlayCamera);
    EXPECT_EQ(rd32(kDeathCamera + Camera::kType), 18u);
    EXPECT_EQ(rd8(view + V::kTransition + T::kActive), 1u);

    size_t sweeps_before = sweeps.size();
    Vec4 last_play_eye = get_vec(kPlayCamera + Camera::kEye);
    bool play_eye_moved = false;
    for (int frame = 1; frame <= 6; frame++) {
        SCOPED_TRACE(frame);
        handler_calls.clear();
        GuestCall(0x00068DC0).ecx(view).args({std::bit_cast<uint32_t>(0.25f)}).pops(4).result(Result::None).run();
        const bool running = rd8(view + V::kTransition + T::kActive) != 0;
        if (frame <= 3) {
            EXPECT_TRUE(running);
            // Both cameras walk: the follow handlers sweep the play camera's eye.
            EXPECT_GT(sweeps.size(), sweeps_before);
            ASSERT_EQ(handler_calls.size(), 1u);
            EXPECT_EQ(handler_calls[0].camera, kDeathCamera);
            const Vec4 eye = get_vec(view + V::kEye);
            EXPECT_FALSE(eye == death_eye) << "still between the two shots";
            const Vec4 play_eye = get_vec(kPlayCamera + Camera::kEye);
            if (!(play_eye == last_play_eye)) play_eye_moved = true;
            last_play_eye = play_eye;
        }
        sweeps_before = sweeps.size();
    }
    EXPECT_TRUE(play_eye_moved);
    EXPECT_EQ(rd32(view + V::kCurrent), kDeathCamera);
    EXPECT_EQ(rd8(view + V::kTransition + T::kActive), 0u);
    EXPECT_TRUE(get_vec(view + V::kEye) == death_eye);
    EXPECT_EQ(rdf(view + V::kWantedFov), 0.75f);

    // The shot ends through the camera's end routine: the stack pops with
    // kind 1 and 1.5; the play camera below is a global one, so it leaves
    // the stack and the view stays on the finished shot.
    GuestCall(0x00060710).ecx(kDeathCamera).pops(0).result(Result::Al).run();
    EXPECT_EQ(rd8(kDeathCamera + Camera::kShotOver), 1u);
    EXPECT_EQ(rd32(cameras::CameraStack::kCount), 0u);
    EXPECT_EQ(rd32(cameras::CameraStack::kEntries), 0u);
    EXPECT_EQ(restart.count(), 1u);
}

}  // namespace
