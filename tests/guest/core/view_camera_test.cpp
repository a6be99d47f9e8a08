// The game view's camera update: the normal mode's look-at and field of
// view, and the free camera's step, with the view routines faked.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Builds an owner block with the view inside it and a camera record reached through a global
// pointer, then runs the update and checks what reached the faked view routines. In the normal
// mode two camera points go to the look-at routine, and a changed field of view also sets the
// perspective and applies the view. Setting the byte at 0x4B8B50 sends the update down the free
// camera's path, which places the camera target at a character, steps it and then sets the view.
// The fakes copy points and globals while they are being called, so the checks see the values of
// that moment.
class ViewCamera : public GuestCodeTest {
protected:
    uint32_t owner_ = 0, view_ = 0, camera_ = 0;
    std::unique_ptr<FakeFn> look_at_, perspective_, apply_, place_, step_, free_view_;

    void SetUp() override {
        GuestCodeTest::SetUp();
        owner_ = heap(0x2100);
        view_ = owner_ + 0x2090;
        camera_ = heap(0xB0);
        wr32(0x43B164, camera_);
        // Indexes 0 to 3 fill the first point and 4 to 7 the second. The alternatives end at 0x90
        // + 32 = 0xB0, exactly the size of the record.
        for (uint32_t i = 0; i < 8; i++) {
            wrf(camera_ + 0x40 + 4 * i, 100.0f + i);  // Q at +0x40, P at +0x50
            wrf(camera_ + 0x90 + 4 * i, 200.0f + i);  // the alternatives
        }
        // Two recognisable words that must reach the perspective call as its third and fourth
        // arguments.
        wr32(view_, 0x11111111);
        wr32(view_ + 4, 0x22222222);
        // The first two scale the field of view, the third is passed on as the second perspective
        // argument, and the last scales the free camera's value written at camera + 0x60.
        ImagePlanter().f32(0x17C0B4, 1.375f).f32(0x17056C, 0.8125f).f32(0x17C0B8, 1.3f).f32(0x4B8B7C, 2.5f);
        look_at_ = std::make_unique<FakeFn>(0x0004EA80, 8);
        perspective_ = std::make_unique<FakeFn>(0x0004E890, 16);
        apply_ = std::make_unique<FakeFn>(0x000E19E0, 0);
        place_ = std::make_unique<FakeFn>(0x0004F830, 4);
        step_ = std::make_unique<FakeFn>(0x0004FBD0, 4);
        free_view_ = std::make_unique<FakeFn>(0x000E2F30, 4);
        // The arguments point at copies on the guest stack, which are only sure to hold the points
        // during the call.
        look_at_->body([this](const FakeCall& c) {
            for (uint32_t i = 0; i < 4; i++) {
                seen_p_[i] = rdf(c.arg(0) + 4 * i);
                seen_q_[i] = rdf(c.arg(1) + 4 * i);
            }
        });
        // Saves the view globals at the moment of the call, which proves they were set before the
        // view is applied and not after.
        apply_->args(1).body([this](const FakeCall&) {
            state_at_apply_[0] = rd32(0x4B8174);
            state_at_apply_[1] = rd32(0x4B8198);
            state_at_apply_[2] = rd32(0x4B819C);
        });
        place_->body([this](const FakeCall& c) {
            for (uint32_t i = 0; i < 4; i++) seen_p_[i] = rdf(c.arg(0) + 4 * i);
        });
    }
    void run() { GuestCall(0x000E3060).args({owner_}).pops(4).run(); }

    float seen_p_[4] = {}, seen_q_[4] = {};
    uint32_t state_at_apply_[3] = {};
};

TEST_F(ViewCamera, LooksAtTheCameraPointsOrTheirAlternatives) {
    for (uint8_t alternative : {0, 1}) {
        SCOPED_TRACE(int(alternative));
        wr8(camera_ + 0x8D, alternative);
        // +0 is the field of view in use and +4 the one wanted. When they are equal, the
        // perspective and apply calls are both skipped.
        wrf(camera_, 0.75f);
        wrf(camera_ + 4, 0.75f);  // unchanged field of view
        // A marker that must survive, showing that the current-view global is left alone on this
        // path.
        wr32(0x4B8174, 0xABCD);
        look_at_->calls.clear();
        run();
        ASSERT_EQ(look_at_->calls.size(), 1u);
        EXPECT_EQ(look_at_->calls[0].ecx, view_);
        const float base = alternative ? 200.0f : 100.0f;
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(seen_p_[i], base + 4 + i);  // +0x50 or +0xA0
            EXPECT_EQ(seen_q_[i], base + i);       // +0x40 or +0x90
        }
        // Copies on the stack, not the record's own points.
        EXPECT_NE(look_at_->calls[0].arg(0), camera_ + 0x50);
        EXPECT_TRUE(perspective_->calls.empty());
        EXPECT_TRUE(apply_->calls.empty());
        EXPECT_EQ(rd32(0x4B8174), 0xABCDu);
    }
}

TEST_F(ViewCamera, ANewFieldOfViewSetsThePerspectiveAndTheViewState) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN compares unequal to everything, so a field of view in use that is NaN still counts as
    // changed and gets replaced.
    for (float in_use : {0.75f, nan}) {
        SCOPED_TRACE(in_use);
        wrf(camera_, in_use);
        wrf(camera_ + 4, 0.9f);
        // Leftovers that are not zero, so that the zeros checked later must have been written by
        // the update.
        wr32(0x4B8198, 7);
        wr32(0x4B819C, 8);
        wr8(0x4B81A0, 9);
        perspective_->calls.clear();
        apply_->calls.clear();
        run();
        EXPECT_EQ(rdf(camera_), 0.9f);
        ASSERT_EQ(perspective_->calls.size(), 1u);
        const FakeCall& p = perspective_->calls[0];
        EXPECT_EQ(p.ecx, view_);
        // The product is formed in double and rounded to float once, about 1.0055 here. Comparing
        // bits would expose an extra rounding step.
        EXPECT_EQ(p.arg(0), vavodo_bits(static_cast<float>(double(0.9f) * double(1.375f) * double(0.8125f))));
        EXPECT_EQ(p.arg(1), vavodo_bits(1.3f));
        EXPECT_EQ(p.arg(2), 0x11111111u);
        EXPECT_EQ(p.arg(3), 0x22222222u);
        ASSERT_EQ(apply_->calls.size(), 1u);
        EXPECT_EQ(apply_->calls[0].arg(0), view_);
        EXPECT_EQ(state_at_apply_[0], view_);
        EXPECT_EQ(state_at_apply_[1], 0u);
        EXPECT_EQ(state_at_apply_[2], 0u);
        EXPECT_EQ(rd8(0x4B81A0), 0);
    }
}

TEST_F(ViewCamera, TheFreeCameraFollowsTheChosenCharacter) {
    const uint32_t player = heap(0x100), preferred = heap(0x100), holder = heap(0x100);
    for (uint32_t i = 0; i < 4; i++) {
        wrf(player + 0xF0 + 4 * i, 1.0f + i);
        wrf(preferred + 0xF0 + 4 * i, 50.0f + i);
    }
    wr32(0x43B15C, player);
    wr32(0x43B160, holder);
    wr8(0x4B8B50, 1);
    wrf(0x4B8BC0, 0.0166f);
    // With the planted 2.5 this gives 3.25 * 2.5 = 8.125 at camera + 0x60.
    wrf(0x4B8330 + 0x1C, 3.25f);
    // The preferred character is followed only when the follow-player byte is 0 and the holder's
    // pointer at +0x98 is not null; otherwise the player is. want_x is the first of four
    // consecutive values, 1 to 4 or 50 to 53.
    struct Case {
        uint8_t player_only;
        uint32_t preferred;
        uint32_t moving;
        float want_x;
    } cases[] = {
        {1, preferred, 0, 1.0f},   // the follow-player byte
        {0, 0, 1, 1.0f},           // no preferred character
        {0, preferred, 0, 50.0f},  // the preferred character
    };
    for (const Case& c : cases) {
        wr8(0x4B8B46, c.player_only);
        wr32(holder + 0x98, c.preferred);
        wr32(0x4B8330 + 4, c.moving);
        place_->calls.clear();
        step_->calls.clear();
        free_view_->calls.clear();
        run();
        EXPECT_TRUE(look_at_->calls.empty());
        ASSERT_EQ(place_->calls.size(), 1u);
        EXPECT_EQ(place_->calls[0].ecx, 0x4B8330u);
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(seen_p_[i], c.want_x + i);
        ASSERT_EQ(step_->calls.size(), 1u);
        EXPECT_EQ(step_->calls[0].ecx, 0x4B8330u);
        EXPECT_EQ(step_->calls[0].arg(0), vavodo_bits(0.0166f));
        // The camera's byte is the inverse of the moving word: 1 while that word is 0, and 0
        // otherwise.
        EXPECT_EQ(rd8(camera_ + 0x8E), c.moving == 0 ? 1 : 0);
        EXPECT_EQ(rdf(camera_ + 0x60), static_cast<float>(double(3.25f) * 2.5));
        ASSERT_EQ(free_view_->calls.size(), 1u);
        EXPECT_EQ(free_view_->calls[0].ecx, view_);
        // 0x4B8450 lies 0x120 into the block at 0x4B8330 that the place and step calls receive in
        // ecx.
        EXPECT_EQ(free_view_->calls[0].arg(0), 0x4B8450u);
    }
}

}  // namespace
