// The camera view's per-frame update on a bench camera, with the heading,
// the world queries, the cutscene area, the switch completion and the
// switch start faked; the shake target, the area routines and the queue.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "camera_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

using V = CameraView;
using Q = SwitchQueue;
using T = CameraTransition;

class CameraViewUpdate : public CameraBench {
protected:
    void SetUp() override {
        CameraBench::SetUp();
        view = heap(0x320, 16);
        make_camera(kPlayCamera, type_with_list(4));
        make_camera(kDeathCamera, type_with_list(4));
        wr32(view + V::kCurrent, kPlayCamera);
        wr32(view + V::kArea, 3);
        GuestCall(0x00067D20).ecx(view + V::kSwitchQueue).pops(0).result(Result::None).run();
        GuestCall(0x00061A40).ecx(view + V::kTransition).pops(0).result(Result::None).run();
        heading = std::make_unique<FakeFn>(0x000189F0, 0);
        heading->args(2).body([](const FakeCall&) { vavodo_fpush(0.5); });
        debug = std::make_unique<FakeFn>(0x00060960, 0);
        complete = std::make_unique<FakeFn>(0x00067E50, 0);
        start_switch = std::make_unique<FakeFn>(0x00068A60, 8);
        visit = std::make_unique<FakeFn>(0x00043B00, 0);
        visit->args(2);
        down = std::make_unique<FakeFn>(0x00044760, 0);
        down->args(1);
    }
    void TearDown() override {
        heading.reset();
        debug.reset();
        complete.reset();
        start_switch.reset();
        visit.reset();
        down.reset();
        CameraBench::TearDown();
    }
    void update(float dt) {
        GuestCall(0x00068DC0).ecx(view).args({std::bit_cast<uint32_t>(dt)}).pops(4).result(Result::None).run();
    }
    void queue(uint32_t slot, uint32_t object, uint32_t area) {
        wr32(view + V::kSwitchQueue + 12 * slot, object);
        wr32(view + V::kSwitchQueue + 12 * slot + 4, area);
    }
    uint32_t view = 0;
    std::unique_ptr<FakeFn> heading, debug, complete, start_switch, visit, down;
};

TEST_F(CameraViewUpdate, FixedStepReplacesTheTimeStep) {
    ImagePlanter().f32(kFixedStep, 0.03125f);
    update(0.5f);
    ASSERT_FALSE(handler_calls.empty());
    EXPECT_EQ(handler_calls.back().dt, 0.5f);
    for (uint32_t flag : {1u, 0x80000000u}) {
        ImagePlanter().u32(kFixedStepFlag, flag);
        update(0.5f);
        EXPECT_EQ(handler_calls.back().dt, 0.03125f);
    }
    // The transition steps with it as well.
    GuestCall(0x00061AB0).ecx(view + V::kTransition).args({5, std::bit_cast<uint32_t>(2.0f), kPlayCamera, kDeathCamera, 1}).pops(20).result(Result::None).run();
    wr8(view + V::kTransition + T::kActive, 1);
    update(0.5f);
    EXPECT_EQ(rdf(view + V::kTransition + T::kElapsed), 0.03125f);
}

// The view a level start leaves when its camera record could not be
// allocated: page zero traps, so any read through it would stop the test.
TEST_F(CameraViewUpdate, WithoutAViewTheUpdateDoesNothing) {
    for (int n = 0; n < 2; n++) {
        testing::internal::CaptureStderr();
        GuestCall(0x00068DC0).ecx(0).args({std::bit_cast<uint32_t>(0.5f)}).pops(4).result(Result::None).run();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("[CAMERA] no camera record") != std::string::npos, n == 0) << n;
    }
    EXPECT_TRUE(handler_calls.empty());
    EXPECT_EQ(heading->calls.size() + debug->calls.size() + complete->calls.size(), 0u);
}

// The list's result becomes the eye and target; the previous ones are kept;
// the heading comes from (eye.x - target.x, target.y - eye.y).
TEST_F(CameraViewUpdate, ListResultHeadingAndLatch) {
    put_vec(view + V::kEye, {1, 2, 3, 1});
    put_vec(view + V::kTarget, {4, 6, 3, 1});
    wrf(view + V::kHeading, 0.25f);
    script(0x00063C30, [](const HandlerCall&) { return Script{1, true, true, {10, 20, 30, 1}, {13, 26, 30, 1}}; });
    update(0.5f);
    EXPECT_TRUE(get_vec(view + V::kPrevEye) == (Vec4{1, 2, 3, 1}));
    EXPECT_TRUE(get_vec(view + V::kPrevTarget) == (Vec4{4, 6, 3, 1}));
    EXPECT_EQ(rdf(view + V::kPrevHeading), 0.25f);
    EXPECT_TRUE(get_vec(view + V::kEye) == (Vec4{10, 20, 30, 1}));
    EXPECT_TRUE(get_vec(view + V::kTarget) == (Vec4{13, 26, 30, 1}));
    ASSERT_EQ(heading->count(), 1u);
    EXPECT_EQ(std::bit_cast<float>(heading->calls[0].arg(0)), -3.0f);
    EXPECT_EQ(std::bit_cast<float>(heading->calls[0].arg(1)), 6.0f);
    EXPECT_EQ(rdf(view + V::kHeading), 0.5f);
    EXPECT_EQ(debug->count(), 1u);
    EXPECT_EQ(debug->calls[0].ecx, kPlayCamera);
    EXPECT_EQ(rd8(view + V::kFirstResult), 1u);
    EXPECT_EQ(rd8(view + V::kSettled), 0u);
    update(0.5f);
    EXPECT_EQ(rd8(view + V::kFirstResult), 0u);
    EXPECT_EQ(rd8(view + V::kSettled), 1u);
    update(0.5f);
    EXPECT_EQ(rd8(view + V::kFirstResult), 0u);
    EXPECT_EQ(rd8(view + V::kSettled), 1u);
}

// A transition that finishes in this update hands over: the completion
// installs the entered camera and its list runs in the same update.
TEST_F(CameraViewUpdate, FinishingTransitionHandsOverAtOnce) {
    GuestCall(0x00061AB0).ecx(view + V::kTransition).args({5, std::bit_cast<uint32_t>(0.5f), kPlayCamera, kDeathCamera, 1}).pops(20).result(Result::None).run();
    wr8(view + V::kTransition + T::kActive, 1);
    wrf(view + V::kTransition + T::kElapsed, 0.5f);
    wrf(view + V::kTransition + T::kFieldOfView, 1.75f);
    complete->body([this](const FakeCall& c) {
        EXPECT_EQ(c.ecx, view);
        wr32(view + V::kCurrent, kDeathCamera);
    });
    wrf(kDeathCamera + Camera::kFieldOfView, 0.0f);  // equal to the applied one
    update(0.5f);
    EXPECT_EQ(complete->count(), 1u);
    ASSERT_EQ(handler_calls.size(), 6u);  // both cameras in the step, then the entered one's list
    EXPECT_EQ(handler_calls[4].camera, kDeathCamera);
    EXPECT_EQ(rdf(view + V::kWantedFov), 1.75f);  // left as the transition set it
}

TEST_F(CameraViewUpdate, FieldOfViewFollowsTheCameraWhenItDiffers) {
    wrf(view + V::kAppliedFov, 1.0f);
    wrf(view + V::kWantedFov, 9.0f);
    wrf(kPlayCamera + Camera::kFieldOfView, 1.0f);
    update(0.5f);
    EXPECT_EQ(rdf(view + V::kWantedFov), 9.0f);
    for (float fov : {1.5f, std::nanf("")}) {
        wrf(kPlayCamera + Camera::kFieldOfView, fov);
        update(0.5f);
        EXPECT_EQ(rd32(view + V::kWantedFov), std::bit_cast<uint32_t>(fov));
    }
}

TEST_F(CameraViewUpdate, CutsceneAreaAndTheSegmentWalk) {
    FakeFn cutscene(0x00017630, 0);
    wr8(view + V::kCutsceneMode, 1);
    wr32(view + V::kCutsceneArea, 0xFFFFFFFFu);
    cutscene.returns_eax(6);
    update(0.5f);
    EXPECT_EQ(rd32(view + V::kArea), 6u);
    EXPECT_EQ(rd32(view + V::kCutsceneArea), 6u);
    EXPECT_EQ(visit->count(), 0u);
    // The same answer falls through to the walk from the previous eye.
    visit->body([](const FakeCall& c) {
        EXPECT_EQ(rd32(c.arg(1) + 0x48), 0xFFFFFFFFu);
        wr32(c.arg(1) + 0x6C, 1);
        wr32(c.arg(1) + 0x60, 8);
    });
    update(0.5f);
    ASSERT_EQ(visit->count(), 1u);
    EXPECT_EQ(visit->calls[0].arg(0), 6u);
    EXPECT_EQ(rd32(view + V::kArea), 8u);
    // A -1 answer is kept but sets no area.
    cutscene.returns_eax(0xFFFFFFFFu);
    update(0.5f);
    EXPECT_EQ(rd32(view + V::kCutsceneArea), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(view + V::kArea), 8u);
}

TEST_F(CameraViewUpdate, QueuedSwitchStartsOnlyAfterAFinishedTransition) {
    queue(31, 0x00500000, 4);
    queue(0, 0x00500100, 5);
    wr32(view + V::kSwitchQueue + Q::kCount, 2);
    wr32(view + V::kSwitchQueue + Q::kRead, 31);
    update(0.5f);
    EXPECT_EQ(start_switch->count(), 0u);
    wr8(view + V::kTransition + T::kFinished, 1);
    update(0.5f);
    ASSERT_EQ(start_switch->count(), 1u);
    EXPECT_EQ(start_switch->calls[0].ecx, view);
    EXPECT_EQ(start_switch->calls[0].arg(0), 0x00500000u);
    EXPECT_EQ(start_switch->calls[0].arg(1), 4u);
    EXPECT_EQ(rd32(view + V::kSwitchQueue + Q::kRead), 0u);
    EXPECT_EQ(rd32(view + V::kSwitchQueue + Q::kCount), 1u);
    update(0.5f);
    EXPECT_EQ(start_switch->calls.at(1).arg(0), 0x00500100u);
    EXPECT_EQ(rd32(view + V::kSwitchQueue + Q::kRead), 1u);
    // Empty: untouched.
    update(0.5f);
    EXPECT_EQ(start_switch->count(), 2u);
    EXPECT_EQ(rd32(view + V::kSwitchQueue + Q::kRead), 1u);
    EXPECT_EQ(rd32(view + V::kSwitchQueue + Q::kCount), 0u);
}

TEST_F(CameraViewUpdate, QueuePopAndReset) {
    const uint32_t q = view + V::kSwitchQueue, out = heap(8, 4);
    for (uint32_t i = 0; i < 32; i++) {
        EXPECT_EQ(rd32(q + 12 * i), 0u);
        EXPECT_EQ(rd32(q + 12 * i + 4), 0xFFFFFFFFu);
        EXPECT_EQ(rd32(q + 12 * i + 8), 0u);
    }
    GuestCallResult r = GuestCall(0x00068CD0).ecx(q).args({out, out + 4}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    queue(31, 0x00500000, 4);
    wr32(q + Q::kCount, 1);
    wr32(q + Q::kRead, 31);
    r = GuestCall(0x00068CD0).ecx(q).args({out, out + 4}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(rd32(out), 0x00500000u);
    EXPECT_EQ(rd32(out + 4), 4u);
    // A read index past the entries is refused.
    wr32(q + Q::kCount, 1);
    wr32(q + Q::kRead, 32);
    testing::internal::CaptureStderr();
    r = GuestCall(0x00068CD0).ecx(q).args({out, out + 4}).pops(8).result(Result::Eax).run();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[CAMERA] switch queue read index 32 refused"), std::string::npos);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(rd32(q + Q::kCount), 1u);
}

// The shake offset is added to the target unless in cutscene mode or the
// camera's byte +0x63 differs from the constant; without a camera always.
TEST_F(CameraViewUpdate, ShakeTargetRule) {
    ImagePlanter().f32(0x0018AC58, 2.0f);
    put_vec(view + V::kTarget, {1, 1, 1, 1});
    const uint32_t out = heap(16, 16);
    auto run = [&] {
        put_vec(Shake::kOffset, {0.5f, 0.25f, 0.125f, 2.0f});  // the step leaves an idle shake's w
        GuestCall(0x00068660).ecx(view).args({out}).pops(4).result(Result::Eax).run();
        return get_vec(out).x;
    };
    wr8(kPlayCamera + 0x63, 2);
    EXPECT_EQ(run(), 1.0f);  // the idle shake step cleared x, y and z
    EXPECT_EQ(get_vec(out).w, 3.0f);
    wr8(kPlayCamera + 0x63, 3);
    EXPECT_EQ(get_vec(out).w, 3.0f);
    run();
    EXPECT_EQ(get_vec(out).w, 1.0f);
    wr8(kPlayCamera + 0x63, 2);
    wr8(view + V::kCutsceneMode, 1);
    run();
    EXPECT_EQ(get_vec(out).w, 1.0f);
    wr32(view + V::kCurrent, 0);
    run();
    EXPECT_EQ(get_vec(out).w, 3.0f);
}

TEST_F(CameraViewUpdate, AreaUnderTheEye) {
    ImagePlanter().f32(0x00172554, 50.0f);
    put_vec(view + V::kEye, {1, 2, 3, 1});
    for (uint32_t flags : {1u, 2u, 0u}) {
        down->body([flags](const FakeCall& c) {
            const uint32_t q = c.arg(0);
            EXPECT_TRUE(get_vec(q) == (Vec4{1, 2, 3, 1}));
            EXPECT_TRUE(get_vec(q + 0x10) == (Vec4{1, 2, -47, 1}));
            EXPECT_TRUE(get_vec(q + 0x20) == (Vec4{0, 0, -1000, 1}));
            EXPECT_EQ(rd32(q + 0x48), 0xFFFFFFFFu);
            wr32(q + 0x6C, flags);
            wr32(q + 0x60, 12);
        });
        GuestCallResult r = GuestCall(0x00068410).ecx(view).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, flags == 1 ? 12u : 0u);
        EXPECT_EQ(rd32(view + V::kArea), flags == 1 ? 12u : 0u);
    }
    // An area of -1 asks below the eye instead of walking.
    wr32(view + V::kArea, 0xFFFFFFFFu);
    GuestCall(0x000684C0).ecx(view).pops(0).result(Result::None).run();
    EXPECT_EQ(down->count(), 4u);
    EXPECT_EQ(visit->count(), 0u);
}

}  // namespace
