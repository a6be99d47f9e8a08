// The timed shots of types 17 to 21 and the hand-held sway.
#include <gtest/gtest.h>

#include <deque>

#include "handler_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

// Drives the timed camera shots and the hand-held sway through single updates with planted
// constants and faked engine calls. A test sets the phase time and length with shot, runs a
// handler with a time step, and compares eye, target, field of view and the fakes' arguments with
// values worked out from t, the phase time divided by the length. The fakes and the shot-over byte
// keep their state between updates, so a new shot has to be set up before a handler that has ended
// will run again.
constexpr Vec4 kEye{10, 20, 7, 1}, kTarget{3, 4, 5, 1};
constexpr uint32_t kOrbit = 0x00064C10, kDeath = 0x00064D40, kPair = 0x00065270, kDamage = 0x000654A0, kAttached = 0x000655F0;

class TimedShots : public HandlerBench {
protected:
    TimedShots() : HandlerBench({kOrbit, kDeath, kPair, kDamage, kAttached, 0x000670E0}) {}
    void SetUp() override {
        HandlerBench::SetUp();
        // These values are all exact in binary, which keeps many expectations free of rounding.
        // Changing one changes the worked numbers in several tests, since the handlers share
        // constants.
        ImagePlanter()
            .f32(0x00172464, 0.5f)
            .f32(0x0018AC34, 0.375f)
            .f32(0x0018AC50, 0.25f)
            .f32(0x0018AC54, 5.0f)
            .f32(0x0018AC58, 0.0625f)
            .f32(0x0018AC68, 1.5f)
            .f32(0x001705A4, 2.0f)
            .f32(0x001706A4, 0.125f)
            .f32(0x001706A8, 0.875f)
            .f32(0x001707A4, 1.25f)
            .f32(0x001702F0, 0.75f)
            .f32(0x00170994, 3.0f)
            .f32(0x00171080, 0.5f)
            .f32(0x001712F8, 0.25f)
            .f32(0x001712FC, 0.625f)
            .f32(0x00420704, 1.0f)
            .u32(kSceneWord, 0x5C5C0);
        // The pair shot's expected eye contains this vector doubled: +1, -0.5 and +3 on x, y and
        // z.
        put_vec(0x0019D1F4, {0.5f, -0.25f, 1.5f, 0.125f});
        place_player({1, 2, 3, 1}, 0.5f);
        // The second number of each entry is the stack bytes the callee pops. step and sound pop
        // none, so their single argument is declared with args(1) further down.
        const std::pair<std::unique_ptr<FakeFn>*, std::pair<uint32_t, uint32_t>> list[] = {
            {&end, {0x00060710, 0}}, {&step, {0x000E3510, 0}},  {&colour, {0x0003EBE0, 12}}, {&state, {0x000E94D0, 0}},
            {&sound, {0x000E94E0, 0}}, {&music, {0x000C38A0, 0}}, {&idle, {0x000E9200, 0}}, {&level, {0x000F1230, 4}},
            {&turn, {0x00098780, 0}}, {&lift, {0x000987C0, 0}}, {&node, {0x00026650, 4}}};
        for (const auto& [fake, at] : list) *fake = std::make_unique<FakeFn>(at.first, at.second);
        // Stands in for the one effect the handlers depend on: with this byte set, the next update
        // answers 0.
        end->body([](const FakeCall& c) { wr8(c.ecx + Camera::kShotOver, 1); });
        step->args(1);
        sound->args(1);
        // Only the low byte carries the answer. The upper bytes are all ones, so a caller that
        // tested the whole of eax would take state 0 for busy.
        state->body([this](const FakeCall&) { g_eax = 0xFFFFFF00u | sound_state; });
        turn->body([](const FakeCall&) { vavodo_fpush(0.25); });
        lift->body([](const FakeCall&) { vavodo_fpush(0.75); });
        node->body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 1u);
            EXPECT_EQ(c.ecx, body);
            g_eax = node_record;
        });
        body = heap(0x40, 16);
        node_record = heap(0x80, 16);
        // The w of 5 is there to be noticed: the attached shot has to replace it by 1.
        put_vec(node_record + 0x30, {7, 8, 9, 5});
    }
    void TearDown() override {
        for (auto* f : {&end, &step, &colour, &state, &sound, &music, &idle, &level, &turn, &lift, &node}) f->reset();
        HandlerBench::TearDown();
    }
    // Clears the shot-over byte as well as setting the clock, because a shot that ended earlier
    // leaves it set and the handler would then answer 0.
    void shot(float time, float length) {
        wr8(camera + Camera::kShotOver, 0);
        wrf(camera + Camera::kPhaseTime, time);
        wrf(camera + Camera::kPhaseLength, length);
    }
    // Builds an object with just a position at 0xF0, a heading at 0xE8 and the body pointer at
    // 0x3D0. All characters share the one body that the node fake expects in ecx.
    uint32_t character(Vec4 at, float heading) {
        const uint32_t c = heap(0x600, 16);
        put_vec(c + 0xF0, at);
        wrf(c + 0xE8, heading);
        wr32(c + 0x3D0, body);
        return c;
    }
    // Read by the state fake at the time of each call, so a test can change it between updates.
    uint8_t sound_state = 0;
    uint32_t body = 0, node_record = 0;
    std::unique_ptr<FakeFn> end, step, colour, state, sound, music, idle, level, turn, lift, node;
};

// The shared frame, one row per type: phase time equal to the length is
// not yet over, the next update ends the shot, then it answers 0.
TEST_F(TimedShots, EachShotEndsOnceItsTimeHasPassedItsLength) {
    for (uint32_t handler : {kOrbit, kDeath, kPair, kDamage, kAttached}) {
        SCOPED_TRACE(handler);
        // The pair and damage handlers answer 0 without a phase object, so every row is given one.
        wr32(camera + Camera::kPhaseObject, character({4, 5, 6, 1}, 0.5f));
        end->calls.clear();
        shot(1.5f, 2.0f);
        EXPECT_EQ(run(handler, kEye, kTarget, 0.5f).al, 1);
        EXPECT_EQ(rdf(camera + Camera::kPhaseTime), 2.0f);
        EXPECT_EQ(end->count(), 0u) << "equal to the length: not yet over";
        EXPECT_EQ(run(handler, kEye, kTarget, 0.25f).al, 1);
        ASSERT_EQ(end->count(), 1u);
        EXPECT_EQ(end->calls[0].ecx, camera);
        EXPECT_EQ(rdf(camera + Camera::kPhaseTime), 2.25f);
        const Out over = run(handler, kEye, kTarget, 0.25f);
        EXPECT_EQ(over.al, 0);
        EXPECT_TRUE(over.eye == kUntouched);
        EXPECT_EQ(rdf(camera + Camera::kPhaseTime), 2.25f);
    }
}

TEST_F(TimedShots, PairAndDamageShotsWaitForTheirPhaseObject) {
    for (uint32_t handler : {kPair, kDamage}) {
        wr32(camera + Camera::kPhaseObject, 0);
        shot(0.5f, 1.0f);
        EXPECT_EQ(run(handler, kEye, kTarget, 0.75f).al, 0);
        // The clock stands still while the object is missing. Had it advanced, 0.5 + 0.75 would
        // have passed the length of 1.0 and ended the shot.
        EXPECT_EQ(rdf(camera + Camera::kPhaseTime), 0.5f);
    }
    EXPECT_EQ(end->count(), 0u);
}

TEST_F(TimedShots, OrbitWrapsItsAngleOncePerUpdate) {
    put_vec(camera + Camera::kOrbitCentre, {1, 1, 1, 1});
    wrf(camera + 0x2C, 4.0f);
    // 0.25 + 0.25 = 0.5 stays as it is, while 0.9 + 0.25 = 1.15 has 1.0 taken off and becomes
    // 0.15.
    for (const auto& [start, wrapped] : {std::pair<float, bool>{0.25f, false}, {0.9f, true}}) {
        wrf(camera + Camera::kPhaseAngle, start);
        shot(1.0f, 2.0f);  // t = 0.5: the angle grows by 0.25
        const Out out = run(kOrbit, kEye, kTarget, 0.0f);
        const double a = start + 0.25 - (wrapped ? 1.0 : 0.0);
        EXPECT_TRUE(out.target == (Vec4{1, 1, 1, 1}));
        // The 4 is the radius written at camera + 0x2C; the eye circles the centre at that
        // distance in x and y.
        EXPECT_TRUE(close_to(out.eye, {float(1 - 4 * std::sin(a)), float(1 + 4 * std::cos(a)), float(1 + 0.25 + std::sin(0.25)), 1}));
        EXPECT_EQ(as_float(step->calls.back().arg(0)), float(1.5 + 0.375 * 0.5));
    }
}

TEST_F(TimedShots, DeathShotKeepsThePairFadesAndEndsTheLevel) {
    for (uint8_t busy : {0, 1}) {
        SCOPED_TRACE(int(busy));
        sound_state = busy;
        // Cleared for each state so that the music count belongs to this case alone.
        music->calls.clear();
        shot(0.0625f, 1.0f);  // the first update: phase time at the zero constant
        const Out out = run(kDeath, kEye, kTarget, 0.5f);
        EXPECT_TRUE(out.eye == kEye);
        EXPECT_TRUE(out.target == kTarget);
        const uint32_t fade = view + CameraView::kFade;
        // The first update fills three fade words in the view and passes the address of the same
        // block to the colour call.
        EXPECT_EQ(rd32(fade), 3u);
        EXPECT_EQ(rdf(fade + 4), 1.0f);
        EXPECT_EQ(rd32(fade + 8), 0x3DCCCCCDu);
        EXPECT_EQ(colour->calls.back().ecx, fade);
        EXPECT_EQ(colour->calls.back().args, (std::vector<uint32_t>{0, 0, 0}));
        // Music is started only when the state call reports 0 in its low byte.
        EXPECT_EQ(music->count(), busy ? 0u : 1u);
        EXPECT_EQ(as_float(sound->calls.back().arg(0)), 0.0625f);
        // The step shrinks with t: 0.375 - 0.375 * 0.0625 = 0.3515625.
        EXPECT_EQ(as_float(step->calls.back().arg(0)), float(0.375 - 0.375 * 0.0625));
    }
    const size_t colours = colour->count();
    shot(0.75f, 1.0f);
    run(kDeath, kEye, kTarget, 0.5f);
    EXPECT_EQ(colour->count(), colours) << "the fade starts on the first update only";
    // This record was never cleared, so a count of 1 also shows that the two early updates at t =
    // 0.0625 did not end the level. The call comes at t = 0.75.
    ASSERT_EQ(level->count(), 1u);
    EXPECT_EQ(level->calls[0].ecx, 0x5C5C0u);
    EXPECT_EQ(level->calls[0].args, (std::vector<uint32_t>{5}));
    EXPECT_EQ(rd32(view + CameraView::kFade), 2u);
}

TEST_F(TimedShots, PairShotFramesThePlayerAndThePartner) {
    const uint32_t partner = character({5, 6, 7, 1}, 0.5f);
    wr32(camera + Camera::kPhaseObject, partner);
    shot(0.5f, 2.0f);  // t = 0.25
    const Out out = run(kPair, kEye, kTarget, 0.1f);
    // The two positions are added and scaled by the planted 0.375, giving {2.25, 3, 3.75, 0.75}. A
    // handler with a built-in half would give {3, 4, 5, 1} and fail.
    const Vec4 m{0.375f * 6, 0.375f * 8, 0.375f * 10, 0.375f * 2};
    // The eye stands at angle 1.25 and distance 5.5 from m before the fixed offsets are added.
    const double a = 0.5 + 0.5 + 0.25, d = 5.0 + 2.0 * 0.25;
    EXPECT_TRUE(close_to(out.eye, {float(m.x - d * std::sin(a) + 1), float(m.y + d * std::cos(a) - 0.5f), m.z + 3 + 0.75f, 1 + 0.25f + 1}));
    EXPECT_TRUE(close_to(out.target, {m.x, m.y, m.z + 0.25f, m.w + 1}));
    EXPECT_EQ(rdf(camera + Camera::kFieldOfView), float(1.25 - 0.5 * 0.25));
}

TEST_F(TimedShots, DamageShotCirclesTheObject) {
    const uint32_t object = character({5, 6, 7, 1}, 0);
    wr32(camera + Camera::kPhaseObject, object);
    shot(0.0625f, 1.0f);
    sound_state = 0;
    Out out = run(kDamage, kEye, kTarget, 0.5f);
    // The third fade word differs from the one the death shot writes, so the two shots cannot
    // share a single constant.
    EXPECT_EQ(rd32(view + CameraView::kFade + 8), 0x3E4CCCCDu);
    // Here the idle call is made and music is left alone even with state 0, unlike in the death
    // shot.
    EXPECT_EQ(idle->count(), 1u);
    EXPECT_EQ(music->count(), 0u);
    EXPECT_TRUE(out.target == (Vec4{5, 6, 7, 1}));
    // The angle is 0.125, and the eye keeps a horizontal distance of 1 from the object and stands
    // 3 above it.
    const double a = 2 * 0.0625;
    EXPECT_TRUE(close_to(out.eye, {float(5 - std::sin(a)), float(6 + std::cos(a)), 10, 2}));
    shot(0.75f, 1.0f);
    run(kDamage, kEye, kTarget, 0.5f);
    ASSERT_EQ(level->count(), 1u);
    EXPECT_EQ(rd32(view + CameraView::kFade), 2u);
}

TEST_F(TimedShots, AttachedShotFollowsItsAnchorAndObject) {
    shot(0.5f, 1.0f);
    wr32(camera + Camera::kAnchorObject, 0);
    wr32(camera + Camera::kPhaseObject, 0);
    Out out = run(kAttached, kEye, kTarget, 0.1f);
    // With neither an anchor nor a phase object the incoming pair is passed on, yet field of view
    // and step still follow t: 0.75 + 0.25 * 0.5 = 0.875 and 0.625 + 0.125 * 0.5 = 0.6875.
    EXPECT_TRUE(out.eye == kEye);
    EXPECT_TRUE(out.target == kTarget);
    EXPECT_EQ(node->count(), 0u);
    EXPECT_EQ(rdf(camera + Camera::kFieldOfView), float(0.75 + 0.25 * 0.5));
    EXPECT_EQ(as_float(step->calls.back().arg(0)), float(0.625 + 0.125 * 0.5));
    const uint32_t anchor = heap(0x440, 16);
    put_vec(anchor + 0x408, {1, 1, 1, 1});
    put_vec(anchor + 0x428, {3, 2, 1, 1});
    wr32(camera + Camera::kAnchorObject, anchor);
    wr32(camera + Camera::kPhaseObject, character({0, 0, 0, 1}, 0));
    out = run(kAttached, kEye, kTarget, 0.1f);
    // The eye lies beyond the anchor's second point by the span between the two: 3 + (3 - 1) = 5,
    // 2 + (2 - 1) = 3 and 1 + 0 = 1, with 1 more added to z.
    EXPECT_TRUE(out.eye == (Vec4{5, 3, 1 + 1, 1}));
    EXPECT_TRUE(out.target == (Vec4{7, 8, 9, 1}));
}

// Reuses the fixture for its bench and fakes, but replants the constant at 0x0018AC58 with 2.0,
// which makes byte 2 at camera + 0x61 the off value and byte 0 an on value.
class HandheldSway : public TimedShots {};

TEST_F(HandheldSway, SwaysAboutTheHomeEyeAndNudgesTheTargetNowAndThen) {
    ImagePlanter().f32(0x00172484, 2.0f).f32(0x0018AC58, 2.0f);  // the switch is off at byte 2
    put_vec(camera + Camera::kHomeEye, {0, -10, 5, 1});
    std::deque<uint32_t> rolls;
    std::deque<double> units;
    FakeFn roll(0x0010011D, 0), unit(0x000F8980, 0);
    // Each call takes the next queued value, so a test must queue as many as the handler draws;
    // front on an empty deque is undefined.
    roll.body([&](const FakeCall&) { g_eax = rolls.front(); rolls.pop_front(); });
    unit.body([&](const FakeCall&) { vavodo_fpush(units.front()); units.pop_front(); });
    // Switched off: 0 with the clock advanced and both statics written.
    wr8(camera + 0x61, 2);
    wrf(camera + Camera::kPhaseTime, 0.25f);
    Out out = run(0x000670E0, kEye, kTarget, 0.5f);
    EXPECT_EQ(out.al, 0);
    EXPECT_EQ(rdf(camera + Camera::kPhaseTime), 0.75f);
    EXPECT_TRUE(get_vec(0x004206F4) == kEye);
    EXPECT_TRUE(get_vec(0x00420708) == kTarget);
    EXPECT_EQ(roll.count(), 0u);
    // On at t = 0: the eye on the centre at the full bob; no nudge (roll 50).
    wr8(camera + 0x61, 0);
    wrf(camera + Camera::kPhaseTime, 0.0f);
    rolls = {50};
    const Vec4 target{0, 0, 5, 1};
    out = run(0x000670E0, kEye, target, 0.0f);
    EXPECT_EQ(out.al, 1);
    // At t = 0 the eye stands at the home eye, raised by the whole 1.5 of the bob.
    EXPECT_TRUE(close_to(out.eye, {0, -10, 5 + 1.5f, 1}));
    EXPECT_TRUE(out.target == target);
    // Rolls 100 and 201 (0 and 1 modulo 100) nudge; 102 does not.
    for (const auto& [n, nudged] : {std::pair<uint32_t, bool>{100, true}, {201, true}, {102, false}}) {
        SCOPED_TRACE(n);
        rolls = {n};
        // A nudge draws all three numbers and an update without one draws none, which is what the
        // check on units.empty() tells apart.
        units = {0.75, 0.1, 0.25};
        wrf(camera + Camera::kPhaseTime, 0.0f);
        out = run(0x000670E0, kEye, target, 0.5f);
        const double h = std::atan2(0.0 - 0.0, 0.0 + 10.0);  // home eye to target
        // The heading is 0 here, so p is one unit from the home eye towards the target: {0, -9,
        // 5}. The nudge then moves x by +0.5 and z by -0.5.
        const Vec4 p{float(-std::sin(h)), float(-10 + std::cos(h)), 5, 1};
        const Vec4 want = nudged ? Vec4{p.x + 0.5f, p.y, p.z - 0.5f, 2} : target;
        // Roll 102 comes after a nudged update, so the static still holds the nudged point and
        // must be set back to the incoming target.
        EXPECT_TRUE(close_to(get_vec(0x00420708), want));
        EXPECT_EQ(units.empty(), nudged);
        // The returned target goes halfway at dt 0.5; after a nudge that is {0.25, -4.5, 4.75}.
        EXPECT_TRUE(close_to(out.target, {target.x + (want.x - target.x) * 0.5f, target.y + (want.y - target.y) * 0.5f,
                                      target.z + (want.z - target.z) * 0.5f, 1}));
    }
}

}  // namespace
