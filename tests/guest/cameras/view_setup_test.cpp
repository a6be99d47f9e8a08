// The view's reset, player and level set-ups on the play camera, and the
// accessors.
#include <gtest/gtest.h>

#include "camera_bench.h"
#include "guest/cameras/camera_view.h"
#include "support/unreached_entries.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

using V = CameraView;
using T = CameraTransition;

// Runs the guest's camera view routines by address and checks the memory they leave behind. The
// fixture fills the view with a junk pattern and the shared camera stack with stale entries, so a
// test can tell a field that was written from one left alone. The player and level set-ups both
// finish through the same check that the stack and the switch queue were emptied, while the plain
// reset is expected to leave the queue as it was. The accessors are then tried on cameras whose
// fields the test writes itself.
class ViewSetup : public CameraBench {
protected:
    void SetUp() override {
        CameraBench::SetUp();
        view = heap(0x320, 16);
        // 0xCDCDCDCD is none of the values a reset writes (0, 2 or 0xFFFFFFFF), so a word that
        // still holds it was not touched.
        for (uint32_t o = 0; o < 0x320; o += 4) wr32(view + o, 0xCDCDCDCD);
        // Eight stale entries and a count of 8 make the emptiness check meaningful, since a stack
        // that started at zero would pass without any clearing.
        for (uint32_t i = 0; i < 8; i++) wr32(CameraStack::kEntries + 4 * i, 0x99);
        wr32(CameraStack::kCount, 8);
    }
    // A queue entry is 12 bytes and counts as free when its second word is 0xFFFFFFFF. The 32
    // entries take 32 * 12 = 0x180 bytes, so the four words at 0x180 to 0x18C lie directly behind
    // them and must be zero.
    void expect_empty_stack_and_queue() {
        for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rd32(CameraStack::kEntries + 4 * i), 0u);
        EXPECT_EQ(rd32(CameraStack::kCount), 0u);
        const uint32_t q = view + V::kSwitchQueue;
        for (uint32_t i = 0; i < 32; i++) EXPECT_EQ(rd32(q + 12 * i + 4), 0xFFFFFFFFu);
        for (uint32_t o : {0x180u, 0x184u, 0x188u, 0x18Cu}) EXPECT_EQ(rd32(q + o), 0u);
    }
    uint32_t view = 0;
};

TEST_F(ViewSetup, ResetClearsItsFieldsOnly) {
    GuestCallResult r = GuestCall(0x00068700).ecx(view).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, view);
    EXPECT_EQ(rd32(view + V::kArea), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(view + V::kCutsceneArea), 0xFFFFFFFFu);
    for (uint32_t b : {0x8Du, 0x8Eu, 0x14u, 0x189u, 0x188u}) EXPECT_EQ(rd8(view + b), 0u) << b;
    EXPECT_EQ(rd32(view + V::kFade), 2u);
    EXPECT_EQ(rd32(view + V::kTransition + T::kArea), 0xFFFFFFFFu);
    // The current camera, the eye and the queue must keep the junk pattern, because filling them
    // is left to the set-ups.
    EXPECT_EQ(rd32(view + V::kCurrent), 0xCDCDCDCDu);
    EXPECT_EQ(rd32(view + V::kEye), 0xCDCDCDCDu);
    EXPECT_EQ(rd32(view + V::kSwitchQueue), 0xCDCDCDCDu);
}

// The eye stands at the type-0 block's distance from the target along the
// hero's heading plus the offset.
TEST_F(ViewSetup, PlayerSetUpOnTheHero) {
    // These constants shape the expected numbers: the target's z is 3 + 1.5 = 4.5, the heading
    // passed on is 1.0 + 0.25 = 1.25, and the distance is 6.0 from the table, not the 99.0 left in
    // the camera.
    ImagePlanter().f32(kTypeParamTable + 0x20, 6.0f).f32(0x00170448, 1.5f).f32(0x0018AC38, 0.5f).f32(0x00172548, 0.25f);
    ImagePlanter().f32(kDefaultFov, 0.875f);
    put_vec(player + 0xF0, {1, 2, 3, 1});
    wrf(player + 0xE8, 1.0f);
    wrf(kPlayCamera + Camera::kOrbitDistance, 99.0f);  // the old camera's distance, replaced by the set-up
    FakeFn ahead(0x000B6090, 0), area(0x00068410, 0);
    // The fake takes its input point in edi and its output in esi and ignores the heading. It just
    // adds the distance to y, so the eye lands at y = 2 + 6 = 8.
    ahead.args(2).body([](const FakeCall& c) {
        const Vec4 in = get_vec(c.edi);
        put_vec(c.esi, {in.x, in.y + std::bit_cast<float>(c.arg(0)), in.z, 1});
        g_eax = c.esi;
    });
    area.returns_eax(0);
    GuestCall(0x00068750).ecx(view).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(view + V::kCurrent), kPlayCamera);
    EXPECT_EQ(rd32(kPlayCamera + Camera::kType), 0u);
    EXPECT_EQ(rd32(kPlayCamera + Camera::kEyeArea), 0u);
    EXPECT_TRUE(get_vec(view + V::kTarget) == (Vec4{1, 2, 4.5f, 1.5f}));
    ASSERT_EQ(ahead.count(), 1u);
    EXPECT_EQ(ahead.calls[0].edi, view + V::kTarget);
    EXPECT_EQ(std::bit_cast<float>(ahead.calls[0].arg(0)), 6.0f);
    EXPECT_EQ(std::bit_cast<float>(ahead.calls[0].arg(1)), 1.25f);
    EXPECT_TRUE(get_vec(view + V::kEye) == (Vec4{1, 8, 4.5f, 1}));
    EXPECT_TRUE(get_vec(kPlayCamera + Camera::kEye) == (Vec4{1, 8, 4.5f, 1}));
    EXPECT_TRUE(get_vec(kPlayCamera + Camera::kTarget) == (Vec4{1, 2, 4.5f, 1.5f}));
    // The previous eye must start equal to the new one, not keep the junk of the fixture.
    EXPECT_TRUE(get_vec(view + V::kPrevEye) == get_vec(view + V::kEye));
    EXPECT_EQ(rdf(view + V::kWantedFov), 0.875f);
    EXPECT_EQ(area.count(), 1u);
    EXPECT_EQ(rd8(view + V::kCutsceneMode), 0u);
    EXPECT_EQ(rd8(view + 0x18A), 1u);
    EXPECT_EQ(rd8(view + 0x18B), 1u);
    EXPECT_EQ(rd8(view + 0x18C), 0u);
    EXPECT_EQ(rd8(view + 0x188), 0u);
    expect_empty_stack_and_queue();
}

// No player is placed here: the eye goes to the origin and the target one unit along y, on a
// camera of type 16.
TEST_F(ViewSetup, LevelSetUpInCutsceneMode) {
    ImagePlanter().f32(kDefaultFov, 0.875f);
    GuestCall(0x00068920).ecx(view).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(kPlayCamera + Camera::kType), 16u);
    EXPECT_TRUE(get_vec(view + V::kEye) == (Vec4{0, 0, 0, 1}));
    EXPECT_TRUE(get_vec(view + V::kTarget) == (Vec4{0, 1, 0, 1}));
    EXPECT_TRUE(get_vec(kPlayCamera + Camera::kTarget) == (Vec4{0, 1, 0, 1}));
    EXPECT_EQ(rd8(view + V::kCutsceneMode), 1u);
    EXPECT_EQ(rd32(view + V::kCutsceneArea), 0xFFFFFFFFu);
    EXPECT_EQ(rdf(view + V::kWantedFov), 0.875f);
    expect_empty_stack_and_queue();
}

TEST_F(ViewSetup, Accessors) {
    const uint32_t camera = kDeathCamera, other = kPairCamera;
    EXPECT_EQ(GuestCall(0x00068400).ecx(view).args({7}).pops(4).result(Result::Eax).run().eax, 7u);
    EXPECT_EQ(rd32(view + V::kViewMode), 7u);
    // With no current camera the type query answers 0xFFFFFFFF instead of reading through a null
    // pointer.
    wr32(view + V::kCurrent, 0);
    EXPECT_EQ(GuestCall(0x00067CF0).ecx(view).pops(0).result(Result::Eax).run().eax, 0xFFFFFFFFu);
    wr32(view + V::kCurrent, camera);
    wr32(camera + Camera::kType, 21);
    EXPECT_EQ(GuestCall(0x00067CF0).ecx(view).pops(0).result(Result::Eax).run().eax, 21u);
    wr32(camera + Camera::kOwner, 0x111);
    wr32(other + Camera::kOwner, 0x222);
    struct Case {
        uint8_t active;
        uint32_t entered, want;
    };
    // The owner comes from the camera being entered only when a transition is active and that
    // camera is non-zero. Either condition alone falls back to the current camera's owner, 0x111.
    for (Case c : {Case{0, other, 0x111}, Case{1, 0, 0x111}, Case{1, other, 0x222}}) {
        wr8(view + V::kTransition + T::kActive, c.active);
        wr32(view + V::kTransition + T::kToCamera, c.entered);
        EXPECT_EQ(GuestCall(0x00067D00).ecx(view).pops(0).result(Result::Eax).run().eax, c.want);
    }
    GuestCall(0x00067CC0).ecx(camera).args({1, 2, 3, 4}).pops(16).result(Result::None).run();
    // The integers 1 to 4 arrive bit for bit, so the setter copies raw words without converting
    // them.
    for (uint32_t w = 0; w < 4; w++) EXPECT_EQ(rd32(camera + Camera::kTarget + 4 * w), w + 1);
    const uint32_t rec = heap(0xA0, 16), out = heap(16, 16);
    put_vec(rec + 0x80, {1, 2, 3, 4});
    put_vec(rec + 0x90, {5, 6, 7, 8});
    EXPECT_EQ(GuestCall(0x00067C60).ecx(rec).args({out}).pops(4).result(Result::Eax).run().eax, out);
    EXPECT_TRUE(get_vec(out) == (Vec4{1, 2, 3, 4}));
    GuestCall(0x00067C90).ecx(rec).args({out}).pops(4).result(Result::Eax).run();
    EXPECT_TRUE(get_vec(out) == (Vec4{5, 6, 7, 8}));
}

TEST_F(ViewSetup, UnreachedEntries) {
    expect_unreached({0x000689EB, 0x00067CD2, 0x00068C60, 0x00068621, 0x000636A4, 0x0006352E, 0x00063165});
}

}  // namespace
