// Facing tests (the limit itself faced, the short difference across the
// wrap, NaN) and the plain blast reaction (ignoring blasts, the unit push
// at and below the bound, the clamp, the player's pending inputs, the turn
// input, the hit record); and a blast reaching a character and a prop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../weapons/counted_list_fakes.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks how a character answers a blast: whether it faces the direction, which inputs it is sent,
// what hit data is stored and whether it is launched. The angle routine is faked, either with a
// fixed answer that a test sets beforehand or, with fixed_ off, with a real arc tangent of its
// arguments. The inputs sent are read back from the recorded calls, which pile up until cleared.
// Constants are planted with round values, so expected numbers follow from those and not from the
// usual ones; one test feeds the output of the real blast probe into the reaction.
class BlastReactions : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(0x0017412C, 3.0f)   // P
            .f32(0x0018AC58, 0.0625f)
            .f64(0x001705F0, 0.5)
            .f32(0x0018AC54, 4.0f)
            .f32(0x0018AC38, 1.25f)
            .f32(0x0018AC34, 0.25f);
        angle_.emplace(0x000189F0, 0);
        angle_->args(2).body([this](const FakeCall& c) {
            // The arguments are read from the stack as floats, above the return address. The first
            // is negated, so a push along +x gives minus a quarter turn.
            const float a = rdf(c.esp + 4), b = rdf(c.esp + 8);
            vavodo_fpush(fixed_ ? answer_ : std::atan2(static_cast<double>(-a), static_cast<double>(b)));
        });
        input_.emplace(0x00053090, 4);
        c_ = heap(character::kBytes);
        wrf(c_ + game_object::kPosition + 12, 1.0f);
    }
    std::vector<uint32_t> inputs() const {
        std::vector<uint32_t> out;
        for (const FakeCall& call : input_->calls) out.push_back(call.arg(0));
        return out;
    }
    std::optional<FakeFn> angle_, input_;
    bool fixed_ = true;
    double answer_ = 0.0;
    uint32_t c_ = 0;
};

TEST_F(BlastReactions, TheFacingTests) {
    const uint32_t a = heap(16), b = heap(16);
    wrf(a, 5.0f);
    wrf(a + 4, 7.0f);
    wrf(b, 2.0f);
    wrf(b + 4, 3.0f);
    answer_ = 0.75;
    EXPECT_EQ(GuestCall(0x000826D0).eax(a).ecx(b).pops(0).result(Result::X87).run().st0, 0.75);
    // The two differences run opposite ways: x is 2 - 5 = -3, second point minus first, and y is 7
    // - 3 = 4, first minus second.
    EXPECT_EQ(angle_->calls[0].arg(0), vavodo_bits(-3.0f));
    EXPECT_EQ(angle_->calls[0].arg(1), vavodo_bits(4.0f));
    auto facing = [&](double direction, float heading, float limit) {
        answer_ = direction;
        return GuestCall(0x00082700).eax(b).ecx(a).args({vavodo_bits(heading), vavodo_bits(limit)}).pops(0)
            .result(Result::Eax).run().eax;
    };
    EXPECT_EQ(facing(1.0, 0.5f, 0.5f), 1u) << "at the limit: faced";
    EXPECT_EQ(facing(1.0, 0.5f, 0.4999f), 0u);
    // With P = 3 a full turn is 6. The plain difference is 5.8, so the short way round is 0.2 and
    // lies within 0.25; the next line crosses the wrap from the other side.
    EXPECT_EQ(facing(2.9, -2.9f, 0.25f), 1u) << "2P - 0.2 is a difference of 0.2";
    EXPECT_EQ(facing(-2.9, 2.9f, 0.25f), 1u);
    // A NaN direction is not faced, however wide the limit.
    EXPECT_EQ(facing(std::nan(""), 0.0f, 10.0f), 0u);
}

TEST_F(BlastReactions, ThePlainReaction) {
    const uint32_t push = heap(16);
    wrf(push, 3.0f);
    wrf(push + 4, 4.0f);
    wrf(push + 8, 9.0f);
    wrf(push + 12, 0.0f);
    answer_ = 0.0;  // straight ahead of heading 0
    struct Case {
        float magnitude, length;
    };
    // The push (3, 4) has length 5, so its unit y is 0.8; the z of 9 must not count towards the
    // length. The magnitude sets the new length: 0.5 and below give 1, 2 stays 2, and 9 is capped
    // at 4.
    for (const Case& k : {Case{0.5f, 1.0f}, Case{0.25f, 1.0f}, Case{2.0f, 2.0f}, Case{9.0f, 4.0f}}) {
        input_->calls.clear();
        GuestCall(0x000832F0).ecx(c_).args({7, vavodo_bits(k.magnitude), push, 0}).pops(16).run();
        EXPECT_EQ(inputs(), std::vector<uint32_t>{5}) << k.magnitude;
        EXPECT_EQ(rdf(c_ + character::kHitDamage), 7.0f);
        const FakeCall& toward = angle_->calls.back();
        EXPECT_NEAR(rdf(toward.esp + 8), 0.8f * k.length, 1e-5f) << "the push direction's y, scaled";
    }
    // The old hit record is filled in first, to show that the reaction clears all three fields.
    wr32(c_ + character::kHitAttacker, 5);
    wr32(c_ + character::kLinkedCharacter, 5);
    wr32(c_ + character::kHitSource, 5);
    answer_ = 1.0;  // out of view: 1.0 > 3 x 0.25
    input_->calls.clear();
    GuestCall(0x000832F0).ecx(c_).args({3, 0, push, 0}).pops(16).run();
    EXPECT_EQ(inputs(), (std::vector<uint32_t>{5, 19}));
    EXPECT_EQ(rd32(c_ + character::kHitAttacker) | rd32(c_ + character::kLinkedCharacter) |
                  rd32(c_ + character::kHitSource),
              0u);
    // The player: inputs 4 and 5 only while a blast is pending.
    wr32(0x0043B15C, c_);
    answer_ = 0.0;
    input_->calls.clear();
    // 1.25 is also the planted bound, and the pending value has to exceed it. At 1.5 the player
    // gets 4 before 5, and the value is used up, so the same blast is not answered twice.
    wrf(0x001B0C40, 1.25f);
    GuestCall(0x000832F0).ecx(c_).args({3, 0, push, 0}).pops(16).run();
    EXPECT_TRUE(inputs().empty()) << "at the limit: nothing";
    wrf(0x001B0C40, 1.5f);
    GuestCall(0x000832F0).ecx(c_).args({3, 0, push, 0}).pops(16).run();
    EXPECT_EQ(inputs(), (std::vector<uint32_t>{4, 5}));
    EXPECT_EQ(rdf(0x001B0C40), 0.0f);
    // Flag 0x1 makes the character ignore blasts before anything is written, so the marker value
    // 99 has to survive.
    wr32(c_ + game_object::kFlags, 0x1);
    input_->calls.clear();
    wrf(c_ + character::kHitDamage, 99.0f);
    GuestCall(0x000832F0).ecx(c_).args({3, 0, push, 0}).pops(16).run();
    EXPECT_TRUE(inputs().empty());
    EXPECT_EQ(rdf(c_ + character::kHitDamage), 99.0f);
}

TEST_F(BlastReactions, ABlastReachesACharacterAndAProp) {
    // A blast at the origin; the character 5 away, a prop 10 away; V 5, L 2.
    ImagePlanter().f32(0x00170334, -0.5f).f32(0x0018AC38, 1.25f).f32(0x0018AC58, 0.0625f);
    CountedListFakes lists;
    FakeFn pool(0x000E6B50, 0), table(0x0006C180, 0), sound(0x000C3B90, 0);
    // The pool hands out real guest memory, because the blast code keeps its entries in it.
    pool.args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0)); });
    const uint32_t kind = heap(0x4C);
    wr32(kind + 0x20, 3);
    const float v[9] = {8.0f, 2.0f, 4.0f, 1.0f, 5.0f, 3.0f, 0.5f, 2.0f, 10.0f};
    for (uint32_t i = 0; i < 9; i++) wrf(kind + 0x24 + 4 * i, v[i]);
    table.args(1).returns_eax(kind);
    sound.args(10);
    GuestCall(0x00087E70).pops(0).run();
    const uint32_t origin = heap(16);
    wrf(origin + 12, 1.0f);
    GuestCall(0x00087CA0).args({3, origin, 0}).pops(0).run();
    const uint32_t prop = heap(0x400);
    wrf(c_ + game_object::kPosition, 5.0f);
    wrf(prop + game_object::kPosition, 10.0f);
    wrf(prop + game_object::kPosition + 12, 1.0f);
    // The outputs share one block: magnitude at 0, the push of four floats at 4, damage at 20 and
    // the blast's origin at 24. The last argument is the kind list, here none.
    auto probe = [&](uint32_t target, uint32_t out) {
        GuestCall(0x00087B80)
            .args({target, target + game_object::kPosition, out, out + 4, out + 20, out + 24, 0})
            .pops(0)
            .result(Result::Al)
            .run();
    };
    const uint32_t out_c = heap(64), out_p = heap(64);
    // The front moves at 5 per second, so after 1 s it is at distance 5, where the character
    // stands, and the prop at 10 still reads zero.
    GuestCall(0x00087E00).args({vavodo_bits(1.0f)}).pops(0).run();  // age 1: the front at the character
    probe(c_, out_c);
    probe(prop, out_p);
    EXPECT_FLOAT_EQ(rdf(out_c), 7.0f) << "B + A C1";
    // Distance 5 is half of Rd = 10, so the damage is 8 x 1.75 x 0.75 = 10.5.
    EXPECT_FLOAT_EQ(rdf(out_c + 20), 8.0f * (7.0f / 4.0f) * (1.25f - 0.5f));
    EXPECT_GT(rdf(out_c + 4), 0.0f) << "pushed away from the blast";
    EXPECT_EQ(rdf(out_p), 0.0f) << "the front has not reached the prop";
    EXPECT_EQ(rdf(out_p + 20), 0.0f);
    // The age is now 2, equal to the lifetime; the blast still counts during this step, so the
    // prop can be reached at all.
    GuestCall(0x00087E00).args({vavodo_bits(1.0f)}).pops(0).run();  // age 2: the front at the prop
    probe(prop, out_p);
    EXPECT_FLOAT_EQ(rdf(out_p), 7.0f);
    EXPECT_FLOAT_EQ(rdf(out_p + 20), 8.0f * (7.0f / 4.0f) * 0.25f) << "at Rd the factor is C1 - 1";
    // The character's reaction turns the probe's push into its inputs.
    fixed_ = false;
    wrf(c_ + game_object::kHeading, 0.0f);
    GuestCall(0x000832F0)
        .ecx(c_)
        .args({static_cast<uint32_t>(rdf(out_c + 20)), rd32(out_c), out_c + 4, 0})
        .pops(16)
        .run();
    EXPECT_EQ(inputs(), (std::vector<uint32_t>{5, 19})) << "pushed along +x, out of view of heading 0";
}

TEST_F(BlastReactions, TheTargetedReaction) {
    ImagePlanter()
        .f32(0x00438398, -1.0f)   // T below 0: no camera launch
        .f32(0x00438394, 2.0f)
        .f32(0x001742A8, 50.0f)
        .f32(0x001742A4, 20.0f)
        .f32(0x00170580, 0.5f)
        .f32(0x00174128, 1.5f)
        .f32(0x001712FC, 0.5f)
        .f32(0x001742A0, 0.75f)
        .f32(0x001711FC, 4.0f)
        .f32(0x00170444, 0.5f)
        .f32(0x0018AC68, 0.125f)
        .words(0x0043839C, {vavodo_bits(1.0f), vavodo_bits(2.0f), vavodo_bits(3.0f), vavodo_bits(4.0f)});
    FakeFn links(0x000C2700, 0), launch(0x000C29E0, 20), post(0x000C7030, 16), random(0x000F8980, 0);
    random.body([](const FakeCall&) {
        g_eax = 1;
        vavodo_fpush(0.25);
    });
    float g_z = 0.0f, h_x = 0.0f, l_x = 0.0f;
    // The launch gets pointers, so the values are copied while the call is running rather than
    // read later from the caller's memory.
    launch.body([&](const FakeCall& call) {
        l_x = rdf(call.arg(0));
        g_z = rdf(call.arg(1) + 8);
        h_x = rdf(call.arg(2));
    });
    const uint32_t view = heap(0x80), push = heap(16), origin = heap(16);
    wr32(0x0043B164, view);
    wrf(view + 0x50, 10.0f);
    wrf(view + 0x54, 0.5f);
    wrf(view + 0x5C, 1.0f);
    wrf(origin + 12, 1.0f);
    wrf(c_ + game_object::kPosition, 1.0f);
    wrf(push, 2.0f);
    wrf(push + 12, 1.0f);
    // All the launches below go through this one call; what differs is the flags, the camera and
    // the planted constants.
    auto react = [&] { GuestCall(0x000834B0).ecx(c_).args({5, vavodo_bits(1.0f), push, origin, 0}).pops(20).run(); };
    for (uint32_t flags : {0x1u}) {
        wr32(c_ + game_object::kFlags, flags);
        react();
        EXPECT_EQ(launch.count(), 0u);
        wr32(c_ + game_object::kFlags, 0);
    }
    wr32(c_ + character::kCharFlags, 0x40);
    react();
    EXPECT_EQ(launch.count(), 0u) << "charFlags 0x40";
    wr32(c_ + character::kCharFlags, 0);
    answer_ = 0.0;
    react();
    ASSERT_EQ(launch.count(), 1u);
    EXPECT_EQ(l_x, 3.0f) << "thrown along the push by 1.5";
    EXPECT_EQ(g_z, -2.0f);
    EXPECT_EQ(h_x, 0.0f);
    // The list was never cleared, so this also shows that the two ignored reactions sent no input.
    EXPECT_EQ(inputs(), std::vector<uint32_t>{47});
    EXPECT_EQ(post.calls.at(0).arg(0), 22u);
    EXPECT_EQ(post.calls[0].arg(1), c_);
    // The stored damage is 2000, not the 5 passed in.
    EXPECT_EQ(rdf(c_ + character::kHitDamage), 2000.0f);
    // This byte marks the blast as handled. Later reactions return early while it is set, which is
    // why the test clears it before each new launch.
    EXPECT_EQ(rd8(c_ + 0x4EE), 1u);
    wrf(c_ + character::kHitDamage, 2000.0f);
    react();
    EXPECT_EQ(launch.count(), 1u) << "handled: ignored";
    // Close to a blast the camera sees: launched towards the camera.
    wr8(c_ + 0x4EE, 0);
    ImagePlanter().f32(0x00438398, 0.5f);
    input_->calls.clear();
    // From here the angles are worked out from their arguments instead of the fixed answer.
    fixed_ = false;
    react();
    ASSERT_EQ(launch.count(), 2u);
    EXPECT_EQ(g_z, 0.5f) << "2 x r2";
    // The character's x of 1, plus the random 0.25 times 4, less 0.5, gives 1.5.
    EXPECT_EQ(h_x, 1.0f + 0.25f * 4.0f - 0.5f);
    EXPECT_EQ(inputs().back(), 43u);
    EXPECT_EQ(random.count(), 4u);
    // The character is at x = 1 and the eye at x = 10, so the launch must have a positive x.
    EXPECT_GT(l_x, 0.0f) << "towards the eye along +x";
    // The same blast in a level whose camera record could not be allocated
    // (page zero traps): thrown along the push, reported once.
    wr32(0x0043B164, 0);
    // The second pass repeats the whole reaction to show that only the message is held back: the
    // throw, input 47 and the handled mark come again. The random count stays at its earlier total
    // of 4.
    for (int n = 0; n < 2; n++) {
        wr8(c_ + 0x4EE, 0);
        input_->calls.clear();
        testing::internal::CaptureStderr();
        react();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("[CHARACTER] no camera record") != std::string::npos, n == 0) << n;
        ASSERT_EQ(launch.count(), 3u + n);
        EXPECT_EQ(l_x, 3.0f);
        EXPECT_EQ(g_z, -2.0f);
        EXPECT_EQ(inputs().back(), 47u);
        EXPECT_EQ(random.count(), 4u) << "no launch drawn";
        EXPECT_EQ(rd8(c_ + 0x4EE), 1u);
    }
}

}  // namespace
