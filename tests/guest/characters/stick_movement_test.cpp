// The player's sticks: the released stick, the speed rules in the front and
// back sectors, the side sectors and the rail camera's turn, the stand-still
// byte and the held view; the heading against the camera yaw, the move
// target, the momentum; the right stick's override pair and orbit; and the
// movement step's choice of the free look.
#include <gtest/gtest.h>

#include <vector>

#include "player_bench.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the left-stick step at 0x00099140 against the bench's fakes. Messages posted, view modes
// set and the heading sent ahead are what the tests observe, together with the globals the step
// updates.
class LeftStick : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        // View mode 3 is neither the held view (5) nor the rail camera's turn (0), so nothing
        // blocks the stick.
        wr32(view_ + 0x24, 3);
        wrf(view_ + 0x60, 0.5f);
        // Nonzero, so that a cleared clock can be told from one left alone.
        wrf(view_ + 0x2C, 9.0f);
        // The last position equals the present one: unless a test changes it, the hero counts as
        // not having moved and the momentum decays.
        for (uint32_t k = 0; k < 16; k += 4) wr32(kLastPosition + k, rd32(c_ + game_object::kPosition + k));
        wrf(kStickAngle, 0.25f);  // a front sector
        wrf(kLeftX, -0.5f);
        wrf(kLeftY, 0.125f);
    }
    // The step of 1/16 is exact in binary, so timers and momentum can be compared for equality.
    void step(float dt = 0.0625f) {
        GuestCall(0x00099140).args({vavodo_bits(dt)}).pops(0).result(Result::None).run();
    }
    float heading_sent() const { return as_f32(ahead_->calls.at(0).arg(1)); }
};

TEST_F(LeftStick, AReleasedStickStopsTheHero) {
    // No flag, only 0x400, and everything except 0x400: together they show that this single bit
    // decides whether he walks on.
    for (const uint32_t flags : {0u, 0x400u, ~0x400u}) {
        SCOPED_TRACE(flags);
        post_->calls.clear();
        mode_->calls.clear();
        ahead_->calls.clear();
        // Half of the 0.125 dead zone, so the stick counts as released.
        wrf(kDeflection, 0.0625f);
        wrf(kMomentum, 1.5f);
        wrf(kWalkTimer, 0.25f);
        wrf(kLastHeading, 4.0f);
        wr8(kSteered, 0);
        wr32(c_ + character::kCharFlags, flags);
        step();
        EXPECT_EQ(posted(), (std::vector<uint32_t>{9}));
        EXPECT_EQ(modes(), (std::vector<uint32_t>{1}));
        EXPECT_EQ(post_->calls.at(0).ecx, c_ + character::kInput);
        EXPECT_EQ(mode_->calls.at(0).ecx, view_);
        // At rest 1.5 falls to 0.75, a factor of 0.5; a steered step without movement uses 0.375
        // instead.
        EXPECT_EQ(rdf(kMomentum), 0.75f) << "the decay at rest";
        EXPECT_EQ(rdf(kWalkTimer), 0.0f);
        EXPECT_EQ(rdf(kLastHeading), 4.0f) << "no steering";
        EXPECT_EQ(rd8(kSteered), 0);
        EXPECT_EQ(heading_->calls.size(), 0u);
        if (flags & 0x400) {
            ASSERT_EQ(ahead_->calls.size(), 1u) << "walking on along his own heading";
            const FakeCall& a = ahead_->calls[0];
            EXPECT_EQ(a.ra, 0x00099143u);
            EXPECT_EQ(a.esi, brain_ + 0x10);
            EXPECT_EQ(a.edi, c_ + game_object::kPosition);
            EXPECT_EQ(as_f32(a.arg(0)), 5.5f);
            EXPECT_EQ(as_f32(a.arg(1)), 0.5f);
        } else {
            EXPECT_EQ(ahead_->calls.size(), 0u);
        }
    }
}

// The two vectors hold the expected message ids and view modes in call order; an empty one means
// that no such call may happen. The last field tells whether the view's value at 0x2C goes from 9
// to 0.
struct SpeedCase {
    const char* name;
    float deflection, timer;
    uint8_t stand_still;
    uint32_t view_mode;
    std::vector<uint32_t> posts, modes;
    float timer_after;
    bool clock_cleared;
};

// A deflection of exactly 0.125 still stops the hero, and exactly 0.625 already runs. The walk
// delay must be passed, not just reached, and is tested before the step is added: 0.375 gives
// 0.4375 and no message, while 0.4375 posts 31 and stays. The stand-still byte turns walking and
// running into a stop, and view mode 5 suppresses both messages and modes, even with that byte
// set.
TEST_F(LeftStick, SpeedRulesInTheFrontAndBackSectors) {
    const SpeedCase cases[] = {
        {"at the dead zone", 0.125f, 0.25f, 0, 3, {9}, {1}, 0.0f, false},
        {"walk zone, timer below the delay", 0.25f, 0.25f, 0, 3, {}, {2}, 0.3125f, false},
        {"walk zone, timer at the delay", 0.5f, 0.375f, 0, 3, {}, {2}, 0.4375f, false},
        {"walk zone, timer past the delay", 0.5f, 0.4375f, 0, 3, {31}, {2}, 0.4375f, true},
        {"at the run threshold", 0.625f, 0.25f, 0, 3, {25}, {2}, 0.0f, true},
        {"straight into the run zone", 1.0f, 0.0f, 0, 3, {25}, {2}, 0.0f, true},
        {"stand-still, running", 1.0f, 0.25f, 1, 3, {9}, {1}, 0.0f, false},
        {"stand-still, walking past the delay", 0.5f, 0.4375f, 1, 3, {9}, {1}, 0.0f, false},
        {"held view", 1.0f, 0.25f, 0, 5, {}, {}, 0.25f, false},
        {"held view, stand-still", 1.0f, 0.25f, 1, 5, {}, {}, 0.25f, false},
    };
    // The whole table is repeated at angles from the front and back sectors, since the rules there
    // are the same.
    for (const float s : {0.25f, 0.75f, 2.25f, 3.0f, 3.75f, 5.25f}) {
        for (const SpeedCase& k : cases) {
            SCOPED_TRACE(testing::Message() << k.name << " at " << s);
            post_->calls.clear();
            mode_->calls.clear();
            wrf(kStickAngle, s);
            wrf(kDeflection, k.deflection);
            wrf(kWalkTimer, k.timer);
            wr8(kStandStill, k.stand_still);
            wr32(view_ + 0x24, k.view_mode);
            // Restored for each case, because some cases clear it and the others must find 9
            // again.
            wrf(view_ + 0x2C, 9.0f);
            wrf(kMomentum, 1.0f);
            step();
            EXPECT_EQ(posted(), k.posts);
            EXPECT_EQ(modes(), k.modes);
            EXPECT_EQ(rdf(kWalkTimer), k.timer_after);
            EXPECT_EQ(rdf(view_ + 0x2C), k.clock_cleared ? 0.0f : 9.0f);
            // The factor is 0.375 even for the case at the dead zone, which posts a stop: for the
            // momentum, a stick at exactly 0.125 is not released.
            EXPECT_EQ(rdf(kMomentum), 0.375f) << "not moved: the momentum decays, never at the rest rate";
        }
    }
}

// The angle is what the faked heading function returns. Two expected posts mark the cases in which
// the camera turn is chosen.
struct SideCase {
    const char* name;
    float stick_y;
    uint32_t camera_type, view_mode;
    double angle;
    std::vector<uint32_t> posts, modes;
};

// Nothing happens in the side sectors until y is below 0.4375. On the rail camera, type 4, an
// angle above 2.625 or below 0.375 posts 31 and 23 and sets mode 0; the bounds themselves still
// run. Once the mode is 0, the turn goes on even at an angle of 1.5, which would not start it.
// Camera type 0 sets mode 1 before the usual pair of 2s.
TEST_F(LeftStick, SideSectorsTurnOnTheRailCamera) {
    const SideCase cases[] = {
        {"y at the limit", 0.4375f, 2, 3, 1.5, {}, {}},
        {"y at the limit, rail camera", 0.4375f, 4, 0, 2.75, {}, {}},
        {"other camera", 0.4f, 2, 3, 1.5, {25}, {2, 2}},
        {"rail camera, angle above", 0.4f, 4, 3, 2.75, {31, 23}, {0}},
        {"rail camera, angle at the upper bound", 0.4f, 4, 3, 2.625, {25}, {2, 2}},
        {"rail camera, angle below", 0.4f, 4, 3, 0.25, {31, 23}, {0}},
        {"rail camera, angle at the lower bound", 0.4f, 4, 3, 0.375, {25}, {2, 2}},
        {"rail camera, between", 0.4f, 4, 3, 1.5, {25}, {2, 2}},
        {"rail camera, already turning", 0.4f, 4, 0, 1.5, {31, 23}, {0}},
        {"camera type 0", 0.4f, 0, 3, 1.5, {25}, {1, 2, 2}},
    };
    // One angle from each of the four side sectors.
    for (const float s : {0.875f, 2.125f, 3.875f, 5.125f}) {
        for (const SideCase& k : cases) {
            SCOPED_TRACE(testing::Message() << k.name << " at " << s);
            post_->calls.clear();
            mode_->calls.clear();
            abs_->calls.clear();
            wrf(kStickAngle, s);
            wrf(kDeflection, 1.0f);
            wrf(kLeftY, k.stick_y);
            wrf(kWalkTimer, 0.25f);
            wr32(view_ + 0x24, k.view_mode);
            type_->returns_eax(k.camera_type);
            heading_answer_ = k.angle;
            step();
            EXPECT_EQ(posted(), k.posts);
            EXPECT_EQ(modes(), k.modes);
            if (k.posts.size() == 2) {
                EXPECT_EQ(rdf(kWalkTimer), 0.0f);
            }
            // The angle is needed only on the rail camera with y under the limit, so the
            // absolute-value call must be absent everywhere else.
            if (k.camera_type == 4 && !(k.stick_y >= 0.4375f)) {
                ASSERT_EQ(abs_->calls.size(), 1u);
                EXPECT_EQ(as_f32(abs_->calls[0].arg(0)), static_cast<float>(k.angle));
                EXPECT_EQ(abs_->calls[0].ra, 0x00099150u);
            } else {
                EXPECT_EQ(abs_->calls.size(), 0u);
            }
        }
    }
}

// The heading is the stick's angle plus a base yaw. The base is 0.5 from the view, 1.25 when
// latched, or the angle of the override pair, which wins over the latch but is ignored in the free
// look. With the stick at 2.0 that gives 2.5, 3.25 and 3.75.
TEST_F(LeftStick, TheStickIsReadAgainstTheCameraYaw) {
    wrf(kDeflection, 0.5f);
    wrf(kLeftX, 0.75f);
    wrf(kLeftY, -0.25f);
    const uint32_t t = view_ + 0x90, e = view_ + 0xA0;
    // From eye to target is (-3.5, 3). The call negates x just as it does for the stick, so it
    // receives (3.5, 3).
    put(t, 1.0f, 2.0f, 0.0f, 1.0f);
    put(e, 4.5f, -1.0f, 0.0f, 1.0f);
    wrf(kLatchedYaw, 1.25f);
    struct Case {
        const char* name;
        uint8_t use_override, free_look, latched;
        // Replies of the heading function in call order. Their number is also the expected number
        // of calls, two only when the override pair is used.
        std::vector<double> answers;
        float heading;
    } cases[] = {
        {"the view's heading", 0, 0, 0, {2.0}, 2.5f},
        {"the latched yaw", 0, 0, 1, {2.0}, 3.25f},
        {"the override pair", 1, 0, 1, {2.0, 1.75}, 3.75f},
        {"the override pair in the free look", 1, 1, 0, {2.0}, 2.5f},
        {"a negative stick angle wraps up", 0, 0, 0, {-1.0}, 5.5f},
        {"a sum past one turn wraps down", 0, 0, 0, {5.75}, 0.25f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        heading_->calls.clear();
        ahead_->calls.clear();
        wr8(view_ + 0x8D, k.use_override);
        wr8(view_ + 0x8E, k.free_look);
        wr8(kYawLatched, k.latched);
        headings_ = k.answers;
        step();
        ASSERT_EQ(heading_->calls.size(), k.answers.size());
        EXPECT_EQ(as_f32(heading_->calls[0].arg(0)), -0.75f) << "the angle of (-x, y)";
        EXPECT_EQ(as_f32(heading_->calls[0].arg(1)), -0.25f);
        EXPECT_EQ(heading_->calls[0].ra, 0x00099144u);
        if (k.answers.size() == 2) {
            EXPECT_EQ(as_f32(heading_->calls[1].arg(0)), 3.5f) << "eye x - target x";
            EXPECT_EQ(as_f32(heading_->calls[1].arg(1)), 3.0f) << "target y - eye y";
        }
        ASSERT_EQ(ahead_->calls.size(), 1u);
        const FakeCall& a = ahead_->calls[0];
        EXPECT_EQ(a.ra, 0x00099153u);
        EXPECT_EQ(a.esi, brain_ + 0x10);
        EXPECT_EQ(a.edi, c_ + game_object::kPosition);
        EXPECT_EQ(as_f32(a.arg(0)), 5.5f) << "the current camera's distance";
        EXPECT_EQ(heading_sent(), k.heading);
        EXPECT_EQ(rdf(kLastHeading), k.heading);
        EXPECT_EQ(rd8(kSteered), 1);
    }
}

TEST_F(LeftStick, MomentumGrowsWhileTheHeadingHoldsAndTheHeroMoves) {
    struct Case {
        const char* name;
        float momentum, last_heading, moved_by;
        float after;
        // Last and defaulted, so that only the dead-zone case has to give a deflection; that case
        // adds 0.0625 x 0.125 = 0.0078125.
        float deflection = 1.0f;
    } cases[] = {
        // heading 0.25 + 0.5 = 0.75; dt 0.0625 x deflection 1.0 added
        {"steady and moving", 0.5f, 0.75f, 1.0f, 0.5625f},
        {"a stick at the dead zone is not released", 0.5f, 0.75f, 1.0f, 0.5078125f, 0.125f},
        {"just inside the steady limit", 0.5f, 0.625f + 0.0078125f, 1.0f, 0.5625f},
        {"at the steady limit", 0.5f, 0.625f, 1.0f, 0.1875f},
        {"moved by the dead zone only", 0.5f, 0.75f, 0.125f, 0.1875f},
        {"just past the dead zone", 0.5f, 0.75f, 0.1328125f, 0.5625f},
        {"at the cap", 1.6875f, 0.75f, 1.0f, 1.75f},
        {"past the cap", 1.6875f + 0.0078125f, 0.75f, 1.0f, 2.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        wrf(kDeflection, k.deflection);
        wrf(kMomentum, k.momentum);
        wrf(kLastHeading, k.last_heading);
        // The previous position lies behind the present one, (10, 20, 3), by moved_by along y
        // alone, so that number is the distance covered.
        put(kLastPosition, 10.0f, 20.0f - k.moved_by, 3.0f, 1.0f);
        step();
        EXPECT_EQ(rdf(kMomentum), k.after);
        EXPECT_EQ(rdf(kLastPosition + 4), 20.0f) << "the position kept for the next step";
    }
}

// These fakes do the real arithmetic instead of returning fixed answers, because the right-stick
// step goes on to use the vectors they write.
class RightStick : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        normalise_.emplace(0x000FF0C2, 8);
        // Reads three components from the second argument, writes the unit vector through the
        // first and returns that pointer in eax. The fourth component is left alone.
        normalise_->body([](const FakeCall& k) {
            const uint32_t out = k.arg(0), in = k.arg(1);
            double len = 0.0;
            for (uint32_t i = 0; i < 12; i += 4) len += static_cast<double>(rdf(in + i)) * rdf(in + i);
            len = std::sqrt(len);
            for (uint32_t i = 0; i < 12; i += 4) wrf(out + i, static_cast<float>(rdf(in + i) / len));
            g_eax = out;
        });
        scale_.emplace(0x0001D770, 8);
        // The source vector comes in ecx, with the destination and the factor on the stack. All
        // four components are scaled.
        scale_->body([](const FakeCall& k) {
            const float s = as_f32(k.arg(1));
            for (uint32_t i = 0; i < 16; i += 4) wrf(k.arg(0) + i, rdf(k.ecx + i) * s);
            g_eax = k.arg(0);
        });
    }
    double step() {
        return GuestCall(0x000997E0).args({vavodo_bits(0.0625f)}).pops(0).result(Result::X87).run().st0;
    }
    std::optional<FakeFn> normalise_, scale_;
};

TEST_F(RightStick, ACentredStickDoesNothing) {
    // Each pass pairs a zero with one of the opposite sign, so negative zero on either axis must
    // count as centred too.
    for (const float x : {0.0f, -0.0f}) {
        wrf(kRightX, x);
        wrf(kRightY, -x);
        step();  // the first call poisons the x87 slot below the top
        GuestSnapshot before;
        EXPECT_EQ(step(), 0.0);
        EXPECT_EQ(before.changes({{0x0119F000, 0x011A0000}}, false), "");
    }
}

// Only an x below zero gives 1.125. A push along y alone still orbits and ends at 2.25, like a
// positive x, and the case with x at -0.0 shows that the comparison is by value and not by sign
// bit.
TEST_F(RightStick, OutsideTheFreeLookTheViewOrbits) {
    struct Case {
        float x, y, angle;
    } cases[] = {{-0.5f, 0.0f, 1.125f}, {0.5f, 0.0f, 2.25f}, {0.0f, 0.5f, 2.25f}, {-0.0f, -0.5f, 2.25f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.x);
        mode_->calls.clear();
        wrf(kRightX, k.x);
        wrf(kRightY, k.y);
        // The timer and the steered byte start at values that the orbit must change, to 0 and 1.
        wrf(kWalkTimer, 0.25f);
        wr8(kSteered, 0);
        EXPECT_EQ(step(), 0.0);
        EXPECT_EQ(rdf(view_ + 0x88), k.angle);
        EXPECT_EQ(modes(), (std::vector<uint32_t>{7}));
        EXPECT_EQ(mode_->calls.at(0).ra, 0x000997E4u);
        EXPECT_EQ(rdf(kWalkTimer), 0.0f);
        EXPECT_EQ(rd8(kSteered), 1);
    }
}

// Eye and target both shift by the unit vector from eye to target times a factor, so their
// distance stays the same. The factor is 1.5 for y above 0.125, -3 for y below -0.3125, and 1
// between them and at both limits. At 1.5 the target goes from (4, 6) to (4.9, 7.2) and the eye
// from (1, 2) to (1.9, 3.2).
TEST_F(RightStick, InTheFreeLookTheOverridePairMoves) {
    wr8(view_ + 0x8E, 1);
    struct Case {
        const char* name;
        float y, factor;
    } cases[] = {
        {"above the dead zone", 0.25f, 1.5f},
        {"at the dead zone", 0.125f, 1.0f},
        {"at the pull-back limit", -0.3125f, 1.0f},
        {"below the pull-back limit", -0.5f, -3.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        normalise_->calls.clear();
        scale_->calls.clear();
        // Written again for each case, since the step moves both points in place. The difference
        // is (3, 4, 0) with length 5, which gives the unit vector noted below.
        put(view_ + 0x90, 4.0f, 6.0f, 1.0f, 1.0f);
        put(view_ + 0xA0, 1.0f, 2.0f, 1.0f, 1.0f);  // d = (0.6, 0.8, 0)
        wrf(kRightX, 0.0f);
        wrf(kRightY, k.y);
        EXPECT_EQ(step(), 0.0);
        ASSERT_EQ(normalise_->calls.size(), 1u);
        EXPECT_EQ(normalise_->calls[0].ra, 0x000997E1u);
        // A factor of 1 skips the scale call altogether, and the unit vector is added as it is.
        EXPECT_EQ(scale_->calls.size(), k.factor == 1.0f ? 0u : 1u);
        // 0.6 and 0.8 have no exact binary form, hence the tolerant comparisons; z is compared
        // exactly, as the vector has none.
        const float dx = 0.6f * k.factor, dy = 0.8f * k.factor;
        EXPECT_FLOAT_EQ(rdf(view_ + 0x90), 4.0f + dx);
        EXPECT_FLOAT_EQ(rdf(view_ + 0x94), 6.0f + dy);
        EXPECT_FLOAT_EQ(rdf(view_ + 0xA0), 1.0f + dx);
        EXPECT_FLOAT_EQ(rdf(view_ + 0xA4), 2.0f + dy);
        EXPECT_EQ(rdf(view_ + 0x98), 1.0f);
        EXPECT_EQ(rdf(view_ + 0xA8), 1.0f);
        // Unlike the orbit, moving the pair leaves the view mode alone.
        EXPECT_EQ(mode_->calls.size(), 0u);
    }
}

// The byte at view + 0x8E picks the handler: 0 goes to the left stick, 1 to the free look. One
// call to each after two steps shows that a step never runs both, and the time step must reach
// whichever is chosen.
TEST_F(PlayerBench, TheMovementStepChoosesTheFreeLookOrTheStick) {
    FakeFn free_look(0x00098130, 0), stick(0x00099140, 0);
    free_look.args(1);
    stick.args(1);
    for (const uint8_t on : {0, 1}) {
        wr8(view_ + 0x8E, on);
        const double r = GuestCall(0x0009A850).args({vavodo_bits(0.0625f)}).pops(0).result(Result::X87).run().st0;
        EXPECT_EQ(r, 0.0);
    }
    ASSERT_EQ(stick.calls.size(), 1u);
    ASSERT_EQ(free_look.calls.size(), 1u);
    EXPECT_EQ(stick.calls[0].ra, 0x0009A852u);
    EXPECT_EQ(as_f32(stick.calls[0].arg(0)), 0.0625f);
    EXPECT_EQ(free_look.calls[0].ra, 0x0009A851u);
    EXPECT_EQ(as_f32(free_look.calls[0].arg(0)), 0.0625f);
    // The loop runs with the byte at 0 first, so the stick's call has to come before the free
    // look's.
    EXPECT_LT(stick.calls[0].seq, free_look.calls[0].seq);
}

}  // namespace
