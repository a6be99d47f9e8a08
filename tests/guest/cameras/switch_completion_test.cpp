// Completion of a camera switch on a view: the entered camera, its field of
// view, the publish and the frame-clock restart, and after a cut the reset
// points and the seated area.
#include <gtest/gtest.h>

#include "camera_bench.h"
#include "support/expected_report.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

using V = CameraView;
using T = CameraTransition;

class SwitchCompletion : public CameraBench {
protected:
    void SetUp() override {
        CameraBench::SetUp();
        view = heap(0x320, 16);
        scene = heap(64, 16);
        ImagePlanter().u32(kSceneWord, scene);
        make_camera(kDeathCamera, 0);
        wrf(kDeathCamera + Camera::kFieldOfView, 1.25f);
        wr32(kDeathCamera + Camera::kEyeArea, 5);
        wr32(view + V::kTransition + T::kToCamera, kDeathCamera);
        wr32(view + V::kTransition + T::kArea, 0xFFFFFFFFu);
        put_vec(view + V::kEye, {1, 2, 3, 1});
        put_vec(view + V::kTarget, {4, 5, 6, 1});
        wrf(view + V::kHeading, 0.75f);
        publish = std::make_unique<FakeFn>(0x000F24F0, 0);
        restart = std::make_unique<FakeFn>(0x000E3600, 0);
    }
    void TearDown() override {
        publish.reset();
        restart.reset();
        CameraBench::TearDown();
    }
    void complete() { GuestCall(0x00067E50).ecx(view).pops(0).result(Result::None).run(); }
    uint32_t view = 0, scene = 0;
    std::unique_ptr<FakeFn> publish, restart;
};

TEST_F(SwitchCompletion, TimedTransitionOnlyHandsOver) {
    wr32(view + V::kTransition + T::kKind, 1);
    wr32(view + V::kArea, 9);
    complete();
    EXPECT_EQ(rd32(view + V::kCurrent), kDeathCamera);
    EXPECT_EQ(rdf(view + V::kWantedFov), 1.25f);
    ASSERT_EQ(publish->count(), 1u);
    EXPECT_EQ(publish->calls[0].ecx, scene);
    EXPECT_EQ(restart->count(), 0u);
    EXPECT_EQ(rd32(view + V::kArea), 9u);
    EXPECT_TRUE(get_vec(view + V::kPrevEye) == (Vec4{0, 0, 0, 0}));
}

// The fixed-step flag restarts the frame clock for timed and cut switches.
TEST_F(SwitchCompletion, FixedStepFlagRestartsTheClock) {
    for (uint32_t kind : {1u, 0u}) {
        ImagePlanter().u32(kFixedStepFlag, 1);
        wr32(view + V::kTransition + T::kKind, kind);
        complete();
    }
    EXPECT_EQ(restart->count(), 2u);
}

// After a cut: the previous points are the current ones, and the area is
// the transition's when given (0 the last valid), else the camera's.
TEST_F(SwitchCompletion, CutSeatsTheArea) {
    struct Case {
        uint32_t given, want;
    };
    for (Case c : {Case{0xFFFFFFFFu, 5}, Case{0, 0}, Case{7, 7}, Case{0x80000000u, 5}}) {
        wr32(view + V::kTransition + T::kArea, c.given);
        complete();
        EXPECT_EQ(rd32(view + V::kArea), c.want) << c.given;
    }
    EXPECT_TRUE(get_vec(view + V::kPrevEye) == (Vec4{1, 2, 3, 1}));
    EXPECT_TRUE(get_vec(view + V::kPrevTarget) == (Vec4{4, 5, 6, 1}));
    EXPECT_EQ(rdf(view + V::kPrevHeading), 0.75f);
}

// Types 2..13 continue through the game's table (index byte per type);
// types 1 and 14 stop at the seated area.
TEST_F(SwitchCompletion, PathTypesContinueThroughTheTable) {
    for (uint32_t type : {1u, 14u}) {
        wr32(kDeathCamera + Camera::kType, type);
        complete();
    }
    FakeFn walk(0x0006820F, 0);
    ImagePlanter().u32(0x00068380 + 4, 0x0006820F);  // the second word: the first two lie before the index bytes
    for (uint32_t type : {13u, 2u}) {
        wr32(kDeathCamera + Camera::kType, type);
        ImagePlanter().u8(0x0006838A + (type - 2), 1);
        complete();
    }
    ASSERT_EQ(walk.count(), 2u);
    EXPECT_EQ(walk.calls[0].ecx, view);
}

}  // namespace
