// Switches of a view to a camera object's camera: timed and cut starts, the
// switches that change nothing, the freeze of a running transition in the
// play camera, and the immediate switch.
#include <gtest/gtest.h>

#include <memory>

#include "camera_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

using V = CameraView;
using T = CameraTransition;

constexpr uint32_t kConeWord = 0x0042499C;

class CameraSwitch : public CameraBench {
protected:
    void SetUp() override {
        CameraBench::SetUp();
        arrange();
    }
    // A fresh view, object and fakes; also run per case.
    void arrange() {
        f.reset();
        view = heap(0x320, 16);
        obj = heap(0x1000, 16);
        scene = heap(64, 16);
        ImagePlanter().u32(kSceneWord, scene).u32(kConeWord, 0x4711);
        make_camera(obj + 0x3E0, 0);
        make_camera(kDeathCamera, 0);
        wr32(view + V::kCurrent, kDeathCamera);
        wr32(view + V::kArea, 3);
        put_vec(view + V::kEye, {1, 1, 1, 1});
        put_vec(obj + 0xF0, {5, 6, 7, 1});
        put_vec(obj + 0xEE8, {8, 9, 10, 1});
        wrf(obj + 0xEF8, 1.5f);
        f = std::make_unique<Fakes>();
        // The transition: the set-up records the kind, the start blends to a
        // planted view and finishes a cut at once.
        f->setup.body([this](const FakeCall& c) { wr32(tr() + T::kKind, c.arg(0)); });
        f->start.body([this](const FakeCall&) {
            const bool cut = rd32(tr() + T::kKind) == 0;
            wr8(tr() + T::kFinished, cut ? 1 : 0);
            wr8(tr() + T::kActive, cut ? 0 : 1);
            put_vec(tr() + T::kEye, {2, 3, 4, 1});
            put_vec(tr() + T::kTarget, {5, 5, 5, 1});
            wrf(tr() + T::kFieldOfView, 0.75f);
            wr32(tr() + T::kArea, entered_area);
        });
    }
    void TearDown() override {
        f.reset();
        CameraBench::TearDown();
    }
    uint32_t tr() const { return view + V::kTransition; }
    void run_switch(uint32_t o, uint32_t area) {
        GuestCall(0x00068A60).ecx(view).args({o, area}).pops(8).result(Result::None).run();
    }
    struct Fakes {
        FakeFn reset{0x00061A40, 0}, setup{0x00061AB0, 20}, start{0x00061F90, 0}, complete{0x00067E50, 0},
            area{0x000684C0, 0}, latch{0x00097E10, 0}, publish{0x000F24F0, 0};
    };
    std::unique_ptr<Fakes> f;
    uint32_t view = 0, obj = 0, scene = 0, entered_area = 6;
};

// A timed switch runs the area tracking once and keeps the previous eye; a
// cut latches the heading, takes the entered area (unless -1) and completes.
TEST_F(CameraSwitch, TimedAndCut) {
    struct Case { uint32_t kind, entered_area, want_area; bool cut; };
    for (const Case c : {Case{1, 6, 3, false}, Case{0, 6, 6, true}, Case{0, 0xFFFFFFFFu, 3, true}}) {
        SCOPED_TRACE(c.kind);
        arrange();
        entered_area = c.entered_area;
        wr32(obj + 0x3D4, c.kind);
        run_switch(obj, 9);
        EXPECT_TRUE(get_vec(obj + 0x3E0 + Camera::kEye) == (Vec4{5, 6, 7, 1}));
        EXPECT_TRUE(get_vec(obj + 0x3E0 + Camera::kTarget) == (Vec4{8, 9, 10, 1}));
        ASSERT_EQ(f->setup.count(), 1u);
        EXPECT_EQ(f->setup.calls[0].ecx, tr());
        EXPECT_EQ(f->setup.calls[0].arg(1), std::bit_cast<uint32_t>(1.5f));
        EXPECT_EQ(f->setup.calls[0].arg(2), kDeathCamera);
        EXPECT_EQ(f->setup.calls[0].arg(3), obj + 0x3E0);
        EXPECT_EQ(f->setup.calls[0].arg(4), 9u);
        EXPECT_EQ(f->reset.count(), 1u);
        EXPECT_TRUE(get_vec(view + V::kEye) == (Vec4{2, 3, 4, 1}));
        EXPECT_TRUE(get_vec(view + V::kTarget) == (Vec4{5, 5, 5, 1}));
        EXPECT_EQ(rdf(view + V::kWantedFov), 0.75f);
        EXPECT_EQ(rd32(view + V::kArea), c.want_area);
        EXPECT_EQ(f->latch.count(), c.cut ? 1u : 0u);
        EXPECT_EQ(f->area.count(), c.cut ? 0u : 1u);
        EXPECT_EQ(f->complete.count(), c.cut ? 1u : 0u);
        EXPECT_TRUE(get_vec(view + V::kPrevEye) == (c.cut ? Vec4{0, 0, 0, 0} : Vec4{1, 1, 1, 1}));
    }
}

// No object, the camera already current, or already being entered: nothing.
TEST_F(CameraSwitch, SwitchesThatChangeNothing) {
    run_switch(0, 1);
    wr32(view + V::kCurrent, obj + 0x3E0);
    run_switch(obj, 1);
    wr32(view + V::kCurrent, kDeathCamera);
    wr8(tr() + T::kActive, 1);
    wr32(tr() + T::kToCamera, obj + 0x3E0);
    run_switch(obj, 1);
    EXPECT_EQ(f->reset.count() + f->setup.count() + f->complete.count(), 0u);
    EXPECT_TRUE(get_vec(obj + 0x3E0 + Camera::kEye) == (Vec4{0, 0, 0, 0}));
}

// A switch during a transition to another camera freezes the blended view
// in the play camera, which becomes the camera left.
TEST_F(CameraSwitch, DuringATransitionFreezesThePlayCamera) {
    make_camera(kPlayCamera, 0);
    wr8(tr() + T::kActive, 1);
    wr32(tr() + T::kToCamera, kPairCamera);
    put_vec(tr() + T::kEye, {11, 12, 13, 1});
    put_vec(tr() + T::kTarget, {14, 15, 16, 1});
    wr32(obj + 0x3D4, 1);
    run_switch(obj, 2);
    ASSERT_EQ(f->complete.count(), 1u);
    ASSERT_EQ(f->publish.count(), 1u);
    EXPECT_EQ(f->publish.calls[0].ecx, scene);
    EXPECT_EQ(rd32(kPlayCamera + Camera::kType), 1u);
    EXPECT_TRUE(get_vec(kPlayCamera + Camera::kEye) == (Vec4{11, 12, 13, 1}));
    EXPECT_TRUE(get_vec(kPlayCamera + Camera::kTarget) == (Vec4{14, 15, 16, 1}));
    EXPECT_EQ(rd32(kPlayCamera + Camera::kConeAngle), 0x4711u);
    EXPECT_EQ(rd32(kPlayCamera + Camera::kEyeArea), 0xFFFFFFFFu);
    ASSERT_EQ(f->setup.count(), 1u);
    EXPECT_EQ(f->setup.calls[0].arg(2), kPlayCamera);
    EXPECT_TRUE(get_vec(view + V::kPrevEye) == (Vec4{11, 12, 13, 1}));
}

// The immediate switch completes, updates once with dt 0, takes the current
// camera's view and empties the latch and the queue.
TEST_F(CameraSwitch, Immediate) {
    FakeFn sw(0x00068A60, 8), update(0x00068DC0, 4);
    put_vec(kDeathCamera + Camera::kEye, {1, 2, 3, 1});
    put_vec(kDeathCamera + Camera::kTarget, {4, 5, 6, 1});
    wr8(view + V::kFirstResult, 1);
    wr8(view + V::kSettled, 1);
    wr32(view + V::kSwitchQueue + 0x180, 5);
    GuestCall(0x00069070).ecx(view).args({obj, 4}).pops(8).result(Result::None).run();
    ASSERT_EQ(sw.count(), 1u);
    EXPECT_EQ(sw.calls[0].ecx, view);
    EXPECT_EQ(sw.calls[0].arg(0), obj);
    EXPECT_EQ(sw.calls[0].arg(1), 4u);
    ASSERT_EQ(f->complete.count(), 1u);
    ASSERT_EQ(update.count(), 1u);
    EXPECT_EQ(update.calls[0].arg(0), 0u);
    EXPECT_LT(sw.calls[0].seq, f->complete.calls[0].seq);
    EXPECT_LT(f->complete.calls[0].seq, update.calls[0].seq);
    EXPECT_TRUE(get_vec(view + V::kEye) == (Vec4{1, 2, 3, 1}));
    EXPECT_TRUE(get_vec(view + V::kTarget) == (Vec4{4, 5, 6, 1}));
    EXPECT_EQ(rd8(view + V::kFirstResult), 0u);
    EXPECT_EQ(rd8(view + V::kSettled), 0u);
    EXPECT_EQ(rd32(view + V::kSwitchQueue + 0x180), 0u);
    EXPECT_EQ(rd32(view + V::kSwitchQueue + 4), 0xFFFFFFFFu);
}

// The cutscene start: the play camera of type 16 at the view's eye, the
// push unless keep's low byte is set, completion at once, the area from the
// cutscene players and one update.
TEST_F(CameraSwitch, CutsceneStart) {
    struct Case { uint32_t keep; bool active; bool push; };
    for (const Case c : {Case{0, false, true}, Case{0x100, true, true}, Case{1, false, false}}) {
        SCOPED_TRACE(c.keep);
        arrange();
        make_camera(kPlayCamera, 0);
        FakeFn push(0x000683A0, 0), players(0x00017630, 0), update(0x00068DC0, 4);
        players.returns_eax(12);
        put_vec(view + V::kEye, {1, 2, 3, 1});
        put_vec(view + V::kTarget, {4, 5, 6, 1});
        put_vec(kDeathCamera + Camera::kEye, {7, 8, 9, 1});
        put_vec(kDeathCamera + Camera::kTarget, {3, 3, 3, 1});
        wr8(tr() + T::kActive, c.active ? 1 : 0);
        wr8(view + V::kSettled, 1);
        GuestCall(0x00069760).ecx(view).args({2, std::bit_cast<uint32_t>(0.5f), c.keep}).pops(12)
            .result(Result::None).run();
        EXPECT_EQ(push.count(), c.push ? 1u : 0u);
        EXPECT_EQ(f->complete.count(), c.active ? 2u : 1u);
        EXPECT_EQ(rd32(kPlayCamera + Camera::kType), 16u);
        EXPECT_TRUE(get_vec(kPlayCamera + Camera::kEye) == (Vec4{1, 2, 3, 1}));
        EXPECT_TRUE(get_vec(kPlayCamera + Camera::kTarget) == (Vec4{4, 5, 6, 1}));
        EXPECT_EQ(rd32(kPlayCamera + Camera::kEyeArea), 0xFFFFFFFFu);
        ASSERT_EQ(f->setup.count(), 1u);
        const FakeCall& s = f->setup.calls[0];
        EXPECT_EQ(s.arg(0), 2u);
        EXPECT_EQ(s.arg(1), std::bit_cast<uint32_t>(0.5f));
        EXPECT_EQ(s.arg(2), kDeathCamera);
        EXPECT_EQ(s.arg(3), kPlayCamera);
        EXPECT_EQ(s.arg(4), 0xFFFFFFFFu);
        EXPECT_TRUE(get_vec(view + V::kEye) == (Vec4{7, 8, 9, 1}));
        EXPECT_TRUE(get_vec(0x004249A0) == (Vec4{7, 8, 9, 1}));
        EXPECT_TRUE(get_vec(0x0042125C) == (Vec4{3, 3, 3, 1}));
        EXPECT_EQ(rd8(view + V::kSettled), 0u);
        EXPECT_EQ(rd8(view + V::kCutsceneMode), 1u);
        EXPECT_EQ(rd32(view + V::kArea), 12u);
        EXPECT_EQ(rd32(view + V::kCutsceneArea), 12u);
        ASSERT_EQ(update.count(), 1u);
        EXPECT_EQ(update.calls[0].arg(0), 0u);
    }
}

}  // namespace
