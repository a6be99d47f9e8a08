// The camera stack: pushes of the current or entered camera, pops back to
// object cameras, the bound of eight, and leaving cutscene mode.
#include <gtest/gtest.h>

#include <memory>

#include "camera_bench.h"
#include "guest/cameras/camera_view.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

using V = CameraView;
using T = CameraTransition;

class CameraStackTest : public CameraBench {
protected:
    void SetUp() override {
        CameraBench::SetUp();
        view = heap(0x320, 16);
        object = heap(0xF00, 16);
        object_camera = heap(0x20, 16);
        global_camera = heap(0x20, 16);
        wr32(object_camera + Camera::kOwner, object);
        wr32(global_camera + Camera::kOwner, 0);
        for (uint32_t i = 0; i < 8; i++) wr32(CameraStack::kEntries + 4 * i, 0);
        wr32(CameraStack::kCount, 0);
        fakes = std::make_unique<Fakes>();
    }
    void TearDown() override {
        fakes.reset();
        CameraBench::TearDown();
    }
    void push() { GuestCall(0x000683A0).ecx(view).pops(0).result(Result::None).run(); }
    uint32_t pop(uint32_t kind, float time, uint32_t area) {
        return GuestCall(0x00068D30).ecx(view).args({kind, std::bit_cast<uint32_t>(time), area}).pops(12)
            .result(Result::Eax).run().eax;
    }
    uint32_t view = 0, object = 0, object_camera = 0, global_camera = 0;
    struct Fakes {
        FakeFn shot_over{0x00060710, 0}, complete{0x00067E50, 0}, set_kind{0x00060F50, 4}, sw{0x00068A60, 8};
    };
    std::unique_ptr<Fakes> fakes;
    FakeFn& shot_over() { return fakes->shot_over; }
    FakeFn& complete() { return fakes->complete; }
    FakeFn& set_kind() { return fakes->set_kind; }
    FakeFn& sw() { return fakes->sw; }
};

// Push, push, pop, pop: the global camera leaves without a switch, the
// object camera switches back to its owner with the pop's kind and time.
TEST_F(CameraStackTest, PushPushPopPop) {
    wr32(view + V::kCurrent, object_camera);
    push();
    wr32(view + V::kCurrent, global_camera);
    push();
    EXPECT_EQ(rd32(CameraStack::kCount), 2u);
    EXPECT_EQ(rd32(CameraStack::kEntries), object_camera);
    EXPECT_EQ(rd32(CameraStack::kEntries + 4), global_camera);
    ASSERT_EQ(shot_over().count(), 2u);
    EXPECT_EQ(shot_over().calls[1].ecx, global_camera);
    EXPECT_EQ(complete().count(), 0u);

    EXPECT_EQ(pop(1, 1.5f, 7), 1u);
    EXPECT_EQ(rd32(CameraStack::kEntries + 4), 0u);
    EXPECT_EQ(sw().count(), 0u);
    EXPECT_EQ(set_kind().count(), 0u);

    EXPECT_EQ(pop(2, 0.25f, 7), 0u);
    EXPECT_EQ(rd32(CameraStack::kCount), 0u);
    EXPECT_EQ(rd32(CameraStack::kEntries), 0u);
    ASSERT_EQ(set_kind().count(), 1u);
    EXPECT_EQ(set_kind().calls[0].ecx, object);
    EXPECT_EQ(set_kind().calls[0].arg(0), 2u);
    EXPECT_EQ(rdf(object + 0xEF8), 0.25f);
    ASSERT_EQ(sw().count(), 1u);
    EXPECT_EQ(sw().calls[0].ecx, view);
    EXPECT_EQ(sw().calls[0].arg(0), object);
    EXPECT_EQ(sw().calls[0].arg(1), 7u);
    EXPECT_EQ(pop(2, 0.25f, 7), 0u);  // empty: nothing more
    EXPECT_EQ(sw().count(), 1u);
}

// A push while a transition runs retires and records the entered camera.
TEST_F(CameraStackTest, PushDuringTransitionRecordsTheEnteredCamera) {
    wr32(view + V::kCurrent, global_camera);
    wr8(view + V::kTransition + T::kActive, 1);
    wr32(view + V::kTransition + T::kToCamera, object_camera);
    push();
    ASSERT_EQ(shot_over().count(), 2u);
    EXPECT_EQ(shot_over().calls[0].ecx, object_camera);
    EXPECT_EQ(shot_over().calls[1].ecx, global_camera);
    ASSERT_EQ(complete().count(), 1u);
    EXPECT_EQ(complete().calls[0].ecx, view);
    EXPECT_EQ(rd32(CameraStack::kEntries), object_camera);
    EXPECT_EQ(rd32(CameraStack::kCount), 1u);
}

// Counts 7 and 8 are the last push and the dropped one; a planted count
// above 8 is refused by both push and pop without touching memory past
// the eight entries.
TEST_F(CameraStackTest, BoundOfEight) {
    wr32(view + V::kCurrent, object_camera);
    const uint32_t after = CameraStack::kEntries + 32;  // the count word itself
    wr32(CameraStack::kCount, 7);
    push();
    EXPECT_EQ(rd32(CameraStack::kEntries + 28), object_camera);
    EXPECT_EQ(rd32(CameraStack::kCount), 8u);
    push();
    EXPECT_EQ(rd32(CameraStack::kCount), 8u);
    EXPECT_EQ(rd32(after), 8u);
    wr32(CameraStack::kCount, 9);
    push();
    EXPECT_EQ(rd32(CameraStack::kCount), 9u);
    EXPECT_EQ(pop(1, 1.0f, 0), 0u);
    EXPECT_EQ(rd32(CameraStack::kCount), 9u);
    EXPECT_EQ(sw().count(), 0u);
    wr32(CameraStack::kCount, 8);
    EXPECT_EQ(pop(1, 1.0f, 0), 7u);
    EXPECT_EQ(rd32(CameraStack::kEntries + 28), 0u);
    EXPECT_EQ(sw().count(), 1u);
}

// Leaving cutscene mode needs a player character; with one it pops with
// area -1 and releases the heading latch.
TEST_F(CameraStackTest, LeaveCutscene) {
    FakeFn release(0x00098470, 0);
    wr32(CameraStack::kEntries, object_camera);
    wr32(CameraStack::kCount, 1);
    for (bool with_player : {false, true}) {
        ImagePlanter().u32(kPlayerWord, with_player ? player : 0);
        wr8(view + V::kCutsceneMode, 1);
        wr32(view + V::kCutsceneArea, 4);
        GuestCall(0x00068D90).ecx(view).args({1, std::bit_cast<uint32_t>(2.0f)}).pops(8).result(Result::None).run();
        EXPECT_EQ(rd8(view + V::kCutsceneMode), with_player ? 0u : 1u);
        EXPECT_EQ(rd32(view + V::kCutsceneArea), with_player ? 0xFFFFFFFFu : 4u);
        EXPECT_EQ(release.count(), with_player ? 1u : 0u);
        EXPECT_EQ(sw().count(), with_player ? 1u : 0u);
        EXPECT_EQ(rd32(CameraStack::kCount), with_player ? 0u : 1u);
    }
    EXPECT_EQ(sw().calls[0].arg(1), 0xFFFFFFFFu);
    EXPECT_EQ(rdf(object + 0xEF8), 2.0f);
}

}  // namespace
