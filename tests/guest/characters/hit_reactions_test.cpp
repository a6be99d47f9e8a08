// Hit reactions: the impact point clamped to R (beyond, at and inside),
// the player's second source, the motion record (the model refusing, a
// source ahead and to the side), the rumble, the pushes (the source or the
// brain's move point, the radii by type, the strict radius test) and the
// launch velocity (the epsilon's bound, the formula).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls the reaction helpers directly at their own addresses, without going through the hit
// handler. Only the combat tracker is faked for all tests; the impact, distance, model and rumble
// fakes belong to the tests that need them.
class HitReactions : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The three push radii, 8, 12 and 16, are all different, so the size of a push shows which
        // one was chosen.
        ImagePlanter()
            .f32(0x00170448, 5.0f)     // R
            .f32(0x00170994, 8.0f)     // default push radius
            .f32(0x00171080, 12.0f)    // type 4
            .f32(0x001712F8, 16.0f)    // types 5, 29, 43
            .f32(0x00170584, 0.5f)     // gain
            .f64(0x00170788, 0.001)    // epsilon
            .f32(0x0018AC34, 0.25f)    // K34
            .f32(0x0018AC38, 2.0f);    // C38
        c_ = character();
        tracker_.emplace(0x000C2A40, 8);
        // The push vector is passed by address and copied during the call, before its memory can
        // be reused.
        tracker_->body([this](const FakeCall& call) {
            for (uint32_t i = 0; i < 4; i++) pushed_[i] = rdf(call.arg(0) + 4 * i);
        });
    }
    uint32_t character() {
        const uint32_t c = heap(character::kBytes);
        for (uint32_t i = 0; i < 4; i++) wrf(c + game_object::kPosition + 4 * i, i == 3 ? 1.0f : 0.0f);
        return c;
    }
    // Sets x, y and the fourth component; z keeps its value, 0 for a new character.
    void at(uint32_t o, float x, float y) {
        wrf(o + game_object::kPosition, x);
        wrf(o + game_object::kPosition + 4, y);
        wrf(o + game_object::kPosition + 12, 1.0f);
    }
    std::optional<FakeFn> tracker_;
    float pushed_[4] = {};
    uint32_t c_ = 0;
};

TEST_F(HitReactions, TheImpactMessage) {
    FakeFn start(0x000C67E0, 40), distance(0x0001BC50, 0);
    distance.args(2);
    const uint32_t a1 = character(), a6 = character();
    struct Case {
        float ox, oy, x, y;
    };
    // From (1, 2): the origin 12 away along (3, 4)/5 lands 5 away; 5 away
    // exactly, and closer, stay.
    for (const Case& k : {Case{8.2f, 11.6f, 4.0f, 6.0f}, Case{4.0f, 6.0f, 4.0f, 6.0f}, Case{2.5f, 2.0f, 2.5f, 2.0f}}) {
        start.calls.clear();
        at(c_, 1.0f, 2.0f);
        wrf(c_ + character::kHitOrigin, k.ox);
        wrf(c_ + character::kHitOrigin + 4, k.oy);
        wrf(c_ + 0x488, 7.5f);
        GuestCall(0x00080690).ecx(c_).args({a1, 2, 3, 4, 5, a6}).pops(24).run();
        ASSERT_EQ(start.count(), 1u);
        const FakeCall& s = start.calls[0];
        EXPECT_EQ(s.arg(0), c_);
        EXPECT_EQ(s.arg(1), a1) << "not the player: a1";
        // Read as floats straight from the stack, because the clamped point needs a tolerance.
        // With the return address at esp, esp + 12 is the third argument and esp + 16 the fourth.
        EXPECT_NEAR(rdf(s.esp + 12), k.x, 1e-5f);
        EXPECT_NEAR(rdf(s.esp + 16), k.y, 1e-5f);
        EXPECT_EQ(s.arg(4), vavodo_bits(7.5f));
        EXPECT_EQ(s.arg(5), vavodo_bits(1.0f));
        EXPECT_EQ(s.arg(6), 2u);
        EXPECT_EQ(s.arg(9), 5u);
    }
    EXPECT_EQ(distance.count(), 0u);
    // The player: a6 when it lies farther from the origin than a1.
    wr32(0x0043B15C, c_);
    struct Source {
        double d6, d1;
        uint32_t chosen;
    };
    // The a6 distance is asked first, so the counter gives d6 and then d1. The test is strict: at
    // 4.0 against 4.0 the choice stays with a1.
    for (const Source& k : {Source{9.0, 4.0, a6}, Source{4.0, 9.0, a1}, Source{4.0, 4.0, a1}}) {
        uint32_t n = 0;
        distance.body([&](const FakeCall&) { vavodo_fpush(n++ == 0 ? k.d6 : k.d1); });
        start.calls.clear();
        GuestCall(0x00080690).ecx(c_).args({a1, 2, 3, 4, 5, a6}).pops(24).run();
        EXPECT_EQ(start.calls[0].arg(1), k.chosen) << k.d6 << " " << k.d1;
    }
    start.calls.clear();
    GuestCall(0x00080690).ecx(c_).args({a1, 2, 3, 4, 5, 0}).pops(24).run();
    EXPECT_EQ(start.calls[0].arg(1), a1);
}

TEST_F(HitReactions, TheMotionRecord) {
    FakeFn allowed(0x00029BE0, 0);
    const uint32_t body = heap(0x180), model = heap(0x600), point = heap(16);
    wr32(c_ + character::kBody, body);
    wr32(body + 4, model);
    wrf(c_ + game_object::kHeading, 0.0f);  // ahead is +y, the side +x
    at(c_, 1.0f, 1.0f);
    for (uint32_t i = 0; i < 12; i += 4) wrf(c_ + 0x504 + i, 9.0f);
    // Only the low byte of the answer counts. eax is non-zero here, but its low byte is 0, so the
    // model refuses and the 9.0 markers stay.
    allowed.returns_eax(0xFFFFFF00);
    wrf(point, 1.0f);
    wrf(point + 4, 6.0f);
    GuestCall(0x000809F0).ecx(c_).args({point, vavodo_bits(2.0f), vavodo_bits(3.0f)}).pops(12).run();
    EXPECT_EQ(rdf(c_ + 0x508), 9.0f) << "the model refused";
    EXPECT_EQ(allowed.calls[0].ecx, model);
    allowed.returns_eax(1);
    // The source is at (1, 6) and the character at (1, 1), so the direction is (0, 1): the side
    // part is 0 and the forward part 1 x 3.0.
    GuestCall(0x000809F0).ecx(c_).args({point, vavodo_bits(2.0f), vavodo_bits(3.0f)}).pops(12).run();
    EXPECT_EQ(rdf(c_ + 0x504), 0.0f);
    EXPECT_EQ(rdf(c_ + 0x508), 0.0f);
    EXPECT_EQ(rdf(c_ + 0x50C), 3.0f) << "straight ahead: the forward scale";
    EXPECT_EQ(rdf(0x00438318), 1.0f) << "the up vector made";
    // Bit 0 marks the shared up vector as built; it is made when first needed.
    EXPECT_EQ(rd8(0x0043831C) & 1, 1);
    wrf(point, 5.0f);
    wrf(point + 4, 1.0f);
    // Now the direction is (1, 0), so the side scale 2.0 appears at 0x508 and the forward part
    // vanishes, up to rounding.
    GuestCall(0x000809F0).ecx(c_).args({point, vavodo_bits(2.0f), vavodo_bits(3.0f)}).pops(12).run();
    EXPECT_EQ(rdf(c_ + 0x508), 2.0f) << "to the side";
    EXPECT_NEAR(rdf(c_ + 0x50C), 0.0f, 1e-6f);
}

TEST_F(HitReactions, TheRumble) {
    FakeFn rumble(0x0001F6C0, 0);
    rumble.args(4);
    GuestCall(0x00080BE0).pops(0).run();
    ASSERT_EQ(rumble.count(), 1u);
    // The first argument is left unchecked. 0.075 is the strength the handler's guard test on the
    // player expects.
    EXPECT_EQ(rumble.calls[0].arg(1), 0u);
    EXPECT_EQ(rumble.calls[0].arg(2), vavodo_bits(1.0f));
    EXPECT_EQ(rumble.calls[0].arg(3), vavodo_bits(0.075f));
}

TEST_F(HitReactions, ThePushAway) {
    const uint32_t source = character();
    // From the source at the origin the character is 5 away, so the unit direction is (0.8, 0.6),
    // and the strength of 10 makes it (8, 6).
    at(c_, 4.0f, 3.0f);
    wrf(c_ + character::kPushStrength, 10.0f);
    GuestCall(0x00080C00).ecx(c_).args({source}).pops(4).run();
    ASSERT_EQ(tracker_->count(), 1u);
    EXPECT_EQ(tracker_->calls[0].ecx, c_ + actors::actor::kCombatTracker);
    EXPECT_EQ(tracker_->calls[0].arg(1), vavodo_bits(1.0f));
    EXPECT_NEAR(pushed_[0], 8.0f, 1e-5f);
    EXPECT_NEAR(pushed_[1], 6.0f, 1e-5f);
    EXPECT_EQ(pushed_[2], 0.0f);
    EXPECT_EQ(pushed_[3], 0.0f) << "w: 1 - 1, times the strength";
    // Without a source, the brain's move point.
    const uint32_t brain = heap(0x40);
    wr32(c_ + character::kBrain, brain);
    wrf(brain + 0x10, 4.0f);
    wrf(brain + 0x14, 8.0f);
    // The move point is (4, 8), so the difference is (0, -5) and the push is -10 along y.
    GuestCall(0x00080C00).ecx(c_).args({0}).pops(4).run();
    EXPECT_NEAR(pushed_[1], -10.0f, 1e-5f);
}

TEST_F(HitReactions, ThePushOutOfARadius) {
    struct Case {
        uint32_t class_flags;
        int32_t type;
        float distance;
        bool pushed;
        float amount;  // gain x (r - t)
    };
    // The push is 0.5 x (radius - distance): type 7 at 4.0 gives 0.5 x (8 - 4) = 2, and type 43 at
    // 15.0 gives 0.5 x (16 - 15) = 0.5. At exactly the radius there is none. The type matters only
    // with class flag 0x200; with 0x100, type 43 falls back to 8 and is not pushed at 8.0.
    const Case cases[] = {
        {0x200, 7, 8.0f, false, 0.0f},   {0x200, 7, 4.0f, true, 2.0f},  {0x200, 7, 7.5f, true, 0.25f},
        {0x200, 4, 8.0f, true, 2.0f},    {0x200, 4, 12.0f, false, 0.0f}, {0x200, 5, 8.0f, true, 4.0f},
        {0x200, 29, 8.0f, true, 4.0f},   {0x200, 43, 15.0f, true, 0.5f}, {0x100, 43, 8.0f, false, 0.0f},
    };
    for (const Case& k : cases) {
        tracker_->calls.clear();
        const uint32_t source = character();
        wr32(source + game_object::kClassFlags, k.class_flags);
        wr32(source + character::kTypeId, static_cast<uint32_t>(k.type));
        at(c_, k.distance, 0.0f);
        GuestCall(0x00080CE0).ecx(c_).args({source, 0x77}).pops(8).run();
        ASSERT_EQ(tracker_->count(), k.pushed ? 1u : 0u) << k.type << " " << k.distance;
        if (k.pushed) {
            EXPECT_EQ(tracker_->calls[0].arg(1), 0x77u);
            EXPECT_NEAR(pushed_[0], k.amount, 1e-5f) << k.type << " " << k.distance;
        }
    }
    // No source: the brain's move point and the default radius.
    tracker_->calls.clear();
    const uint32_t brain = heap(0x40);
    wr32(c_ + character::kBrain, brain);
    at(c_, 6.0f, 0.0f);
    // The move point is at the origin, 6 away, so the default radius gives 0.5 x (8 - 6) = 1.
    GuestCall(0x00080CE0).ecx(c_).args({0, 1}).pops(8).run();
    ASSERT_EQ(tracker_->count(), 1u);
    EXPECT_NEAR(pushed_[0], 1.0f, 1e-5f);
}

TEST_F(HitReactions, TheLaunchVelocity) {
    const uint32_t out = heap(16), g = heap(16), a = heap(16), b = heap(16);
    for (uint32_t i = 0; i < 4; i++) {
        wrf(g + 4 * i, 1.0f + static_cast<float>(i));
        wrf(a + 4 * i, 10.0f * static_cast<float>(i + 1));
        wrf(b + 4 * i, 2.0f);
    }
    // The helper takes a in esi and b in edi besides ecx, edx and the stack. Filling the output
    // with 99 each time shows which components are written.
    auto launch = [&](float t) {
        for (uint32_t i = 0; i < 4; i++) wrf(out + 4 * i, 99.0f);
        g_esi = a;
        g_edi = b;
        GuestCall(0x000808D0).ecx(out).edx(g).args({vavodo_bits(t)}).pops(4).run();
    };
    // The epsilon of 0.001 applies to the size of t, whatever its sign. Below it x, y and z become
    // 0 instead of growing without bound through the division by t.
    for (float t : {0.0f, 0.0009f, -0.0009f}) {
        launch(t);
        EXPECT_EQ(rdf(out), 0.0f) << t;
        EXPECT_EQ(rdf(out + 8), 0.0f);
        EXPECT_EQ(rdf(out + 12), 99.0f) << "w is left";
    }
    launch(4.0f);  // k = 0.5: 0.5 (a - b) - 0.25 x 4 g
    // x is 0.5 x (10 - 2) - 0.25 x 4 x 1 = 3. Here the fourth component is computed too: 0.5 x (40
    // - 2) - 4 = 15.
    EXPECT_EQ(rdf(out), 0.5f * 8.0f - 1.0f);
    EXPECT_EQ(rdf(out + 4), 0.5f * 18.0f - 2.0f);
    EXPECT_EQ(rdf(out + 12), 0.5f * 38.0f - 4.0f);
    launch(-0.0011f);
    EXPECT_NE(rdf(out), 0.0f) << "beyond the epsilon";
}

// The address lies between the start of the launch helper at 0x000808D0 and that of the motion
// record helper at 0x000809F0.
TEST_F(HitReactions, TheLaunchTailIsUnreached) { expect_unreached({0x0008094E}); }

}  // namespace
