// The attack box's step over a scripted object query: the roll of an
// attacker no player controls, and for the player's boxes the query record,
// the candidates (one contact per victim, a full list contacting the ninth
// every step, the blade sweep test freeing a word), the test objects of the
// script, the kind-38 effect, the hit reactions and guards, the water
// crossing, and the three boxes that sweep nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "attack_box_bench.h"
#include "runtime/log_once.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

// Drives single steps of the attack box and checks the calls that reach the bench's fakes, their
// order and their words. An attacker without the 0x100 bit in its word at 0x49C takes a random
// roll against one target, and the box is cancelled. With the bit set, the box builds a query from
// the weapon's two poses, and its candidates go through contact, hit and then reactions, with the
// victims kept in the box. A test sets attacker, results and the fakes' answers first, then makes
// a box and steps it, since box() copies the attacker and weapon at that moment.
class AttackBoxStep : public combat_test::AttackBoxBench {};

TEST_F(AttackBoxStep, RollOfAnAttackerNoPlayerControls) {
    // Clears the 0x100 that the bench sets, which sends the step down the rolling path.
    wr32(attacker + 0x49C, 0);
    const uint32_t brain = heap(0x100);
    wr32(attacker + 0x494, brain);
    const struct {
        const char* name;
        uint32_t target_bits, control, flags110;
        double draw;
        // Whether a random number is drawn and whether the blow lands are separate: a target can
        // pass the first test and still fail on its flags or on the draw.
        bool rolls, lands;
    } cases[] = {
        {"no target", 0, 0, 0, 0.25, false, false},
        {"player-controlled character", 0x200, 0x100, 0x5040, 0.25, false, false},
        {"character, below the bound", 0x200, 0, 0x5040, 0.25, true, true},
        {"character, at the bound", 0x200, 0, 0x5040, 0.5, true, false},
        {"0x5040 incomplete", 0x200, 0, 0x5000, 0.25, true, false},
        {"no character, bit 0x20", 0x20, 0, 0x5040, 0.25, true, true},
        {"no character, bit 0x20000", 0x20000, 0, 0x5040, 0.25, true, true},
        {"no character, neither", 0x40, 0, 0x5040, 0.25, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fk->random.calls.clear();
        fk->hit.calls.clear();
        fk->contact.calls.clear();
        // The row with neither bits nor control gets no object, so the brain's target is null. The
        // other rows get a fresh victim.
        const uint32_t t = c.target_bits || c.control ? victim(c.target_bits) : 0;
        if (t) {
            wr32(t + 0x49C, c.control);
            wr32(t + game_object::kFlags, c.flags110);
        }
        wr32(brain + 0x98, t);
        draw = c.draw;
        const uint32_t b = box(2);
        step(b);
        // The box is spent after one step, even when nothing was rolled or the roll missed.
        EXPECT_NE(rd32(b + message::kFlags) & message::kCancelled, 0u);
        EXPECT_EQ(fk->random.count(), c.rolls ? 1u : 0u);
        ASSERT_EQ(fk->hit.count(), c.lands ? 1u : 0u);
        ASSERT_EQ(fk->contact.count(), c.lands ? 1u : 0u);
        if (!c.lands) continue;
        // Here the hit comes before the contact. On the query path the order is the reverse, as
        // the next test shows.
        EXPECT_EQ(call_order({&fk->hit, &fk->contact}), (std::vector<uint32_t>{0x000C7610, 0x000C7130}));
        // The contact point is the target's own position, followed by the fixed direction 0, 0, 0,
        // 1. The two hit values come from the box, and the last two words stay 0 because no sweep
        // test ran.
        const std::vector<uint32_t> want = {t, weapon, attacker, rd32(t + 0xF0), rd32(t + 0xF4), rd32(t + 0xF8),
                                            rd32(t + 0xFC), 0, 0, 0, 0x3F800000, 0xA1, 0xB2, 0, 0};
        EXPECT_EQ(fk->hit.calls[0].args, want);
        EXPECT_EQ(fk->contact.calls[0].args, (std::vector<uint32_t>{attacker, t}));
        EXPECT_EQ(fk->query.count(), 0u);
    }
}

TEST_F(AttackBoxStep, SphereBoxContactsEachVictimOnce) {
    const uint32_t v = victim(), b = box(3);
    results = {v};
    step(b);
    // 19 words are the 0x4C bytes the query fake copies. The start is in words 0 to 3, the end in
    // 4 to 7 and the delta in 8 to 11, so x runs from 9 to 10 with a delta of 1.
    ASSERT_EQ(queried.size(), 19u);
    EXPECT_EQ(queried[0], vavodo_bits(9.0f)) << "from the earlier pose";
    EXPECT_EQ(queried[4], vavodo_bits(10.0f));
    EXPECT_EQ(queried[8], vavodo_bits(1.0f));
    EXPECT_EQ(queried[0x30 / 4], vavodo_bits(0.5f));
    // The radius squared: 0.5 * 0.5.
    EXPECT_EQ(queried[0x34 / 4], vavodo_bits(0.25f));
    EXPECT_EQ(queried[0x38 / 4], 0u);
    EXPECT_EQ(queried[0x40 / 4], 0x1000088u);
    EXPECT_EQ(queried[0x48 / 4], 1u);
    ASSERT_EQ(fk->hit.count(), 1u);
    EXPECT_EQ(call_order({&fk->contact, &fk->hit}), (std::vector<uint32_t>{0x000C7130, 0x000C7610}));
    EXPECT_EQ(fk->contact.calls[0].args, (std::vector<uint32_t>{attacker, v}));
    // The return address tells which call inside the step reached the fake.
    EXPECT_EQ(fk->hit.calls[0].ra, 0x000BECFFu);
    EXPECT_EQ(fk->hit.calls[0].arg(3), vavodo_bits(9.0f)) << "the query's start";
    EXPECT_EQ(fk->hit.calls[0].arg(7), vavodo_bits(1.0f)) << "its delta";
    // -1 and 0 are the words for a contact without a blade sweep test. With one they are the
    // test's answer as an integer and 1.
    EXPECT_EQ(fk->hit.calls[0].arg(13), 0xFFFFFFFFu);
    EXPECT_EQ(fk->hit.calls[0].arg(14), 0u);
    EXPECT_EQ(rd32(b + attack_box::kVictimCount), 1u);
    EXPECT_EQ(rd32(b + attack_box::kVictims), v);
    EXPECT_EQ(fk->first.count(), 0u) << "no character";
    // The victim is still in the query's answer, but it already stands in the box's list, so
    // nothing more is sent.
    step(b);
    EXPECT_EQ(fk->hit.count(), 1u) << "one contact per box and victim";
    EXPECT_EQ(rd32(b + message::kFlags) & message::kCancelled, 0u);
}

TEST_F(AttackBoxStep, FullListContactsTheNinthEveryStep) {
    const uint32_t b = box(3);
    for (int k = 0; k < 9; k++) results.push_back(victim());
    step(b);
    EXPECT_EQ(fk->hit.count(), 9u);
    // The list has room for eight. The ninth is hit but not remembered, so the second step takes
    // it for new: 9 hits become 10, while the first eight stay quiet.
    EXPECT_EQ(rd32(b + attack_box::kVictimCount), 8u);
    step(b);
    EXPECT_EQ(fk->hit.count(), 10u);
    EXPECT_EQ(fk->hit.calls.back().arg(0), results[8]);
}

TEST_F(AttackBoxStep, BladeSweepTestAndTheScriptsTestObjects) {
    wr32(kPlayerObject, attacker);
    const uint32_t v = victim(0x100), obb = victim(), b = box(2);
    // The address of one of the script's test objects. The step adds it to the candidates itself,
    // since the query's answer does not include it.
    wr32(0x0043B0F0, obb);
    results = {v};
    // A negative answer from the sweep test means the blade misses. Zero is not tried here.
    touched = 2.0;
    step(b);
    ASSERT_EQ(fk->sweep.count(), 1u);
    EXPECT_EQ(fk->sweep.calls[0].ra, 0x000BEAB0u);
    EXPECT_EQ(fk->sweep.calls[0].arg(0), b);
    EXPECT_EQ(fk->sweep.calls[0].arg(1), v);
    ASSERT_EQ(fk->hit.count(), 2u) << "the victim and the test object";
    EXPECT_EQ(fk->hit.calls[0].arg(3), vavodo_bits(55.0f)) << "the test's point";
    // The test's answer of 2.0 arrives as the integer 2.
    EXPECT_EQ(fk->hit.calls[0].arg(13), 2u);
    EXPECT_EQ(fk->hit.calls[0].arg(14), 1u);
    EXPECT_EQ(fk->hit.calls[1].arg(0), obb);
    EXPECT_EQ(queried[0x38 / 4], weapon) << "type 2 excludes the weapon";
    // The blade leaves the victim: its word freed; re-entering takes the next word.
    touched = -1.0;
    step(b);
    EXPECT_EQ(rd32(b + attack_box::kVictims), 0u);
    touched = 1.0;
    step(b);
    EXPECT_EQ(fk->hit.count(), 3u);
    // The first step filled word 0 with the victim and word 1 with the test object. Leaving
    // cleared word 0 without lowering the count, so the victim comes back in word 2, at byte 8,
    // and the count becomes 3. The test object was still listed and got no second hit.
    EXPECT_EQ(rd32(b + attack_box::kVictims + 8), v);
    EXPECT_EQ(rd32(b + attack_box::kVictimCount), 3u);
    // Type 4: no test objects, no sweep test.
    fk->sweep.calls.clear();
    const uint32_t b4 = box(4);
    results = {victim(0x100)};
    step(b4);
    EXPECT_EQ(fk->sweep.count(), 0u);
    EXPECT_EQ(fk->hit.calls.back().arg(0), results[0]);
    // A count of 1 shows that the test object was not added for this type.
    EXPECT_EQ(rd32(b4 + attack_box::kVictimCount), 1u);
    EXPECT_EQ(queried[0x38 / 4], 0u);
    // A type-2 box with an empty query still finds the test object.
    results.clear();
    // A new box has an empty list, so the test object can be hit again.
    step(box(2));
    EXPECT_EQ(fk->hit.calls.back().arg(0), obb);
}

TEST_F(AttackBoxStep, Kind38VictimGetsTheHitEffect) {
    wr32(kPlayerObject, attacker);
    const uint32_t v = victim(0x200);
    // This word holds the victim's kind. Kind 38 gets the effect in place of the two reactions,
    // even though its 0x200 bit marks it as a character.
    wr32(v + 0x2F0, 38);
    results = {v};
    step(box(3));
    ASSERT_EQ(fk->effect32.count(), 1u);
    EXPECT_EQ(fk->effect32.calls[0].arg(0), attacker);
    EXPECT_EQ(fk->effect32.calls[0].arg(1), weapon);
    EXPECT_EQ(fk->effect32.calls[0].arg(2), vavodo_bits(9.0f));
    EXPECT_EQ(fk->effect32.calls[0].arg(6), 90u);
    EXPECT_EQ(fk->effect32.calls[0].arg(9), 173u);
    ASSERT_EQ(fk->input.count(), 1u);
    EXPECT_EQ(fk->input.calls[0].ecx, attacker + 0x3D8);
    EXPECT_EQ(fk->input.calls[0].arg(0), 10u);
    EXPECT_EQ(fk->first.count() + fk->second.count(), 0u);
    EXPECT_EQ(fk->contact.count(), 1u);
    EXPECT_EQ(call_order({&fk->contact, &fk->hit, &fk->effect32, &fk->input}),
              (std::vector<uint32_t>{0x000C7130, 0x000C7610, 0x000C67E0, 0x00053090}));
    std::vector<uint32_t> words = {attacker, weapon};
    for (uint32_t k = 0; k < 4; k++) words.push_back(queried[k]);
    words.insert(words.end(), {90, 171, 172, 173});
    EXPECT_EQ(fk->effect32.calls[0].args, words) << "at the contact point";
    // Another attacker's blow: the effect without the player's input.
    wr32(kPlayerObject, 0);
    const uint32_t w = victim(0x200);
    wr32(w + 0x2F0, 38);
    results = {w};
    step(box(3));
    EXPECT_EQ(fk->effect32.count(), 2u);
    EXPECT_EQ(fk->input.count(), 1u);
    EXPECT_EQ(fk->first.count() + fk->second.count(), 0u);
}

// An attacker of kind 97 (with its bit 0x10) places the contact at the
// victim's position lifted by the planted 0.75 and 1.25; any other not.
TEST_F(AttackBoxStep, ContactPointLiftOfKind97) {
    const struct {
        const char* name;
        uint32_t bits, kind;
        bool lifted;
    } cases[] = {{"kind 97", 0x10, 97, true}, {"kind 97 without bit 0x10", 0, 97, false}, {"kind 96", 0x10, 96, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(attacker + game_object::kClassFlags, c.bits);
        wr32(attacker + 0x2F0, c.kind);
        const uint32_t v = victim();
        // The position 20, 21, 22, 23 makes the lift readable: z goes from 22 to 22.75 and w from
        // 23 to 24.25, while x and y stay.
        for (uint32_t k = 0; k < 4; k++) wrf(v + game_object::kPosition + 4 * k, 20.0f + static_cast<float>(k));
        results = {v};
        step(box(3));
        // The hit fake is not cleared between rows, so the last recorded call is the one that
        // belongs to this step. Words 3 to 6 are the point and 7 onwards the direction.
        const std::vector<uint32_t> a = fk->hit.calls.back().args;
        const std::vector<uint32_t> point(a.begin() + 3, a.begin() + 7);
        const std::vector<uint32_t> want =
            c.lifted ? std::vector<uint32_t>{vavodo_bits(20.0f), vavodo_bits(21.0f), vavodo_bits(22.75f),
                                             vavodo_bits(24.25f)}
                     : std::vector<uint32_t>(queried.begin(), queried.begin() + 4);
        EXPECT_EQ(point, want);
        EXPECT_EQ(a[7], queried[8]) << "the direction stays the query's";
    }
}

TEST_F(AttackBoxStep, HitReactionsAndGuards) {
    const struct {
        const char* name;
        bool player;
        uint32_t guards, kind, brain58, cone, hit_b, hold;
        size_t first, second;
    } cases[] = {
        {"enemy's hit", false, 0, 0, 0, 0, 0xB2, 0, 1, 1},
        {"player's hit, hold 0", true, 0, 0, 0, 0, 0xB2, 0, 1, 1},
        {"player's hit, hold 1", true, 0, 0, 0, 0, 0xB2, 1, 1, 0},
        {"player's hit of value 1", true, 0, 0, 0, 0, 1, 1, 1, 1},
        {"guard kind 94 with brain 10", false, 0x20, 94, 10, 1, 0xB2, 0, 1, 1},
        {"guard kind 94, brain 9", false, 0x20, 94, 9, 0, 0xB2, 0, 0, 0},
        {"guard kind 11", false, 0x20, 11, 10, 0, 0xB2, 0, 0, 0},
        {"cone blocks", false, 0x20, 5, 0, 1, 0xB2, 0, 0, 0},
        {"cone lets it through", false, 0x20, 5, 0, 0, 0xB2, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fk->first.calls.clear();
        fk->second.calls.clear();
        fk->cone->calls.clear();
        wr32(kPlayerObject, c.player ? attacker : 0);
        // Set anew for each row, as the answer would otherwise carry over from the row before.
        fk->hold.returns_eax(c.hold);
        blocks = c.cone;
        const uint32_t v = victim(0x200), brain = heap(0x100);
        wr32(v + 0x49C, c.guards);
        wr32(v + 0x2F0, c.kind);
        wr32(v + 0x494, brain);
        wr32(brain + 0x58, c.brain58);
        results = {v};
        const uint32_t b = box(3);
        // Overwrites the 0xB2 that box() stored. It has to happen before the step reads it.
        wr32(b + attack_box::kHitB, c.hit_b);
        step(b);
        ASSERT_EQ(fk->first.count(), c.first);
        ASSERT_EQ(fk->second.count(), c.second);
        if (c.guards && c.kind != 94 && c.kind != 11) {
            ASSERT_EQ(fk->cone->count(), 1u);
            // The cone takes its two positions in registers, the attacker's in ecx and the
            // victim's in eax. Its second stack argument is the half-width, 0.4375 * 2.0 = 0.875.
            EXPECT_EQ(fk->cone->calls[0].ecx, attacker + 0xF0);
            EXPECT_EQ(fk->cone->calls[0].eax, v + 0xF0);
            EXPECT_EQ(fk->cone->calls[0].arg(1), vavodo_bits(0.4375f * 2.0f));
        }
        if (!c.first) continue;
        EXPECT_EQ(fk->first.calls[0].ecx, v);
        const std::vector<uint32_t>& a = fk->first.calls[0].args;
        EXPECT_EQ(a[2], attacker);
        EXPECT_EQ(a[3], weapon) << "its bit 0x10";
        EXPECT_EQ(a[4], c.hit_b);
        EXPECT_EQ(a[5], 0xA1u);
        if (c.second) { EXPECT_EQ(fk->second.calls[0].arg(6), 0u); }
    }
}

// The reactions' direction: from the victim towards the attacker, level
// (z cleared), normalised in x, y and z; w the positions' difference.
TEST_F(AttackBoxStep, ReactionDirectionIsLevelAndNormalised) {
    std::vector<float> direction;
    // The argument is the address of the vector, so the four floats are read while the call is
    // running.
    fk->first.body([&](const FakeCall& c) {
        for (uint32_t k = 0; k < 4; k++) direction.push_back(rdf(c.arg(0) + 4 * k));
    });
    const uint32_t v = victim(0x200);
    // The attacker stands at 100, 101, 102, 103, so the victim is offset by 3, 4, 9 and -0.5. With
    // z cleared the length is 5, which gives -3/5 and -4/5. Counting the 9 would have changed
    // both. The w difference, 103 - 102.5 = 0.5, is passed on undivided.
    wrf(v + game_object::kPosition, 100.0f + 3.0f);
    wrf(v + game_object::kPosition + 4, 101.0f + 4.0f);
    wrf(v + game_object::kPosition + 8, 102.0f + 9.0f);
    wrf(v + game_object::kPosition + 12, 103.0f - 0.5f);
    results = {v};
    step(box(3));
    ASSERT_EQ(direction.size(), 4u);
    EXPECT_FLOAT_EQ(direction[0], -0.6f);
    EXPECT_FLOAT_EQ(direction[1], -0.8f);
    EXPECT_EQ(direction[2], 0.0f);
    EXPECT_EQ(direction[3], 0.5f);
}

// The guard's cone itself, not faked: the victim's heading against the
// angle from the attacker (one unit along x, two back along y: the angle
// function's first octant, K times one half), with the planted half turn
// 3.0, zero 0.0625 and half-width 0.4375 x 2.0.
TEST_F(AttackBoxStep, GuardsFacingConeDecides) {
    // Dropping the fake lets the guest's own cone routine run for the rest of this test.
    fk->cone.reset();
    ImagePlanter().f32(0x00170450, 0.625f).f32(0x001D9968, 1.75f);
    // 0.546875. This and the offsets in the rows are exact in binary, so the cast to float does
    // not move a heading off the edge it is meant to test.
    const double angle = 0.625 * 1.75 * 0.5;
    const struct {
        const char* name;
        double heading;
        bool blocked;
    } cases[] = {
        {"facing the attacker", angle, true},
        {"turned just inside, one way", angle - 0.8125, true},
        {"turned just inside, the other way", angle + 0.8125, true},
        {"turned by exactly the half-width", angle - 0.875, false},
        {"turned by exactly the half-width, the other way", angle + 0.875, false},
        {"a turn less, inside after the wrap up", angle + 5.5, true},
        {"a turn more, inside after the wrap down", angle - 5.5, true},
        {"a turn more, outside after the wrap", angle - 5.0, false},
        {"NaN heading", std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fk->first.calls.clear();
        fk->second.calls.clear();
        const uint32_t v = victim(0x200);
        wr32(v + 0x49C, 0x20);
        wr32(v + 0x2F0, 5);
        wrf(v + game_object::kPosition, 101.0f);
        wrf(v + game_object::kPosition + 4, 99.0f);
        wrf(v + game_object::kHeading, static_cast<float>(c.heading));
        results = {v};
        step(box(3));
        EXPECT_EQ(fk->hit.calls.back().arg(0), v) << "contacted whatever the guard";
        EXPECT_EQ(fk->first.count(), c.blocked ? 0u : 1u);
        EXPECT_EQ(fk->second.count(), c.blocked ? 0u : 1u);
    }
}

TEST_F(AttackBoxStep, BoxesThatSweepNothing) {
    const struct {
        const char* name;
        int32_t type;
        uint32_t with_weapon, pose;
        bool with_record;
        std::string log;
    } cases[] = {
        {"blade without a weapon", 2, 0, 1, true, "attack box %08X: no weapon\n"},
        {"no pose", 3, 1, 0, true, "attack box %08X: no pose\n"},
        {"type 5", 5, 1, 1, true, "attack box %08X: type 5 has no query\n"},
        {"weapon id without a record", 4, 1, 1, false, "attack box %08X: weapon id 0 has no record\n"},
    };
    wr32(kPlayerObject, attacker);
    // A test object is in place, so the zero hits below also show that these boxes give up before
    // reaching it.
    wr32(0x0043B0E8, victim());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages are held back once logged, so the record of them is cleared to let each row log
        // afresh.
        vavodo_log_once_reset_for_tests();
        fk->query.calls.clear();
        fk->hit.calls.clear();
        wr8(attacker + 0x466, static_cast<uint8_t>(c.pose));
        const uint32_t saved = record;
        // The bench's lookup fake answers with this member at the time of the call, so 0 makes the
        // lookup fail. It is put back at the end of the row for the rows that follow.
        if (!c.with_record) record = 0;
        results = {victim()};
        const uint32_t b = box(c.type, c.with_weapon);
        testing::internal::CaptureStderr();
        step(b);
        char line[96];
        // The message contains the box's guest address, known only after box() has run, so the
        // expected line is formatted here.
        snprintf(line, sizeof line, c.log.c_str(), b);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[COMBAT] " + std::string(line));
        testing::internal::CaptureStderr();
        // The same box is stepped a second time without clearing the record of messages.
        step(b);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "logged once";
        EXPECT_EQ(fk->query.count(), 0u);
        EXPECT_EQ(fk->hit.count(), 0u) << "no list, not even the test objects";
        record = saved;
    }
}

TEST_F(AttackBoxStep, WaterCrossingOfAWeaponObject) {
    wr32(weapon + game_object::kKindCode, 22);
    // The blade's middle point: y = 1 + c (3 - 1); the poses differ in z by case.
    const struct {
        float z_now, z_before, height;
        bool crossed;
    } cases[] = {{-1, 1, 0, true}, {1, -1, 0, true}, {1, -1, 1, true}, {-1, 1, 1, false}, {1, 1, 0, false},
                 {-1, 1, std::numeric_limits<float>::quiet_NaN(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.z_now << " " << c.z_before << " " << c.height);
        fk->water.calls.clear();
        fk->splash.calls.clear();
        wrf(weapon + 0x60 + 56, c.z_now);
        wrf(weapon + 0xA0 + 56, c.z_before);
        wrf(attacker + 0x530, c.height);
        // Type 5 has no query, so the crossing is checked even for a box that sweeps nothing.
        step(box(5));
        ASSERT_EQ(fk->water.count(), c.crossed ? 1u : 0u);
        ASSERT_EQ(fk->splash.count(), c.crossed ? 1u : 0u);
        if (!c.crossed) continue;
        EXPECT_EQ(fk->water.calls[0].args,
                  (std::vector<uint32_t>{vavodo_bits(10.0f), vavodo_bits(1.0f + 0.4375f * 2.0f), 0x3F19999Au}));
        EXPECT_EQ(fk->splash.calls[0].arg(0), 200u);
        EXPECT_EQ(fk->splash.calls[0].arg(3), vavodo_bits(-1.0f));
    }
}

TEST_F(AttackBoxStep, DebugRegistrationOnceAndTheRollsProxy) {
    FakeFn publish(0x000E4E00, 0);
    publish.args(2);
    // The request flag. The first step makes both registrations and clears it, so the second step
    // adds none.
    wr8(0x001B12D4, 1);
    step(box(5));
    step(box(5));
    ASSERT_EQ(publish.count(), 2u) << "once per request";
    EXPECT_EQ(publish.calls[0].args, (std::vector<uint32_t>{0x0017B014, 0x0043BABC}));
    EXPECT_EQ(publish.calls[1].args, (std::vector<uint32_t>{0x0017AFF8, 0x0043BABD}));
    EXPECT_EQ(rd8(0x001B12D4), 0u);
    // A target with a proxy is rolled against through it.
    wr32(attacker + 0x49C, 0);
    // The target has neither the character bit 0x200 nor the bits 0x20 and 0x20000 that would
    // allow a roll, so the hit below can only come from the proxy's bits and flags.
    const uint32_t brain = heap(0x100), target = victim(0x10), proxy = victim(0x200);
    wr32(attacker + 0x494, brain);
    wr32(brain + 0x98, target);
    wr32(target + 0x3BC, proxy);
    wr32(proxy + game_object::kFlags, 0x5040);
    step(box(2));
    ASSERT_EQ(fk->hit.count(), 1u);
    EXPECT_EQ(fk->hit.calls[0].arg(0), proxy);
}


// One step of each kind of box for the player, another controlled attacker
// and one that rolls: every outside call in order with its return address,
// the query record and the contact and hit words of a character victim.
TEST_F(AttackBoxStep, CallsByAttackerAndBoxType) {
    enum Who { kPlayer, kControlled, kRoller };
    constexpr uint32_t kBegin = 0x000E60B0, kEnd = 0x000E6AC0;
    // Boxes of types 2 and 4 look up the weapon's record before the query. Type 3 does not, and
    // that is the one difference from the sphere's list.
    const std::vector<uint32_t> blade = {0x000E6080, kBegin, 0x00024500, 0x0006DD70, 0x0006A160};
    const std::vector<uint32_t> sphere = {0x000E6080, kBegin, 0x00024500, 0x0006A160};
    // These steps stop after the transform call but still close the profiling scope they opened.
    const std::vector<uint32_t> nothing = {0x000E6080, kBegin, 0x00024500, kEnd};
    const std::vector<uint32_t> struck = {0x000C7130, 0x000C7610, 0x00082EB0};
    const auto join = [](std::vector<std::vector<uint32_t>> parts) {
        std::vector<uint32_t> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // The hold question is put for the player's blows alone. It comes between the first and the
    // second reaction.
    const std::vector<uint32_t> by_player = {0x00098970, 0x00083000}, by_other = {0x00083000};
    const std::vector<uint32_t> obb_hit = {0x000C7130, 0x000C7610}, end = {kEnd};
    // A rolling attacker skips the transform and the query entirely, so these rows share one list
    // whatever the type, weapon or pose.
    const std::vector<uint32_t> rolled = {0x000E6080, kBegin, 0x000F8980, 0x000C7610, 0x000C7130, kEnd};
    const struct {
        const char* name;
        Who who;
        int32_t type;
        uint32_t with_weapon, pose;
        std::vector<uint32_t> calls;
        float radius, square;       // of the query, when one runs
        // Used as a flag: 1 expects the weapon's address in the query's exclusion word, 0 expects
        // null.
        uint32_t excluded;
        bool swept;                 // the blade sweep test of the victim
    } cases[] = {
        {"player, blade 2", kPlayer, 2, 1, 1,
         join({blade, {0x000BA110}, struck, by_player, obb_hit, end}), 0.875f, 0.765625f, 1, true},
        {"player, sphere 3", kPlayer, 3, 1, 1, join({sphere, struck, by_player, end}), 0.5f, 0.25f, 0, false},
        {"player, blade 4", kPlayer, 4, 1, 1, join({blade, struck, by_player, end}), 0.875f, 0.765625f, 0, false},
        {"player, type 7", kPlayer, 7, 1, 1, nothing, 0, 0, 0, false},
        {"controlled, blade 2", kControlled, 2, 1, 1, join({blade, {0x000BA110}, struck, by_other, end}),
         0.875f, 0.765625f, 1, true},
        {"controlled, sphere 3", kControlled, 3, 1, 1, join({sphere, struck, by_other, end}), 0.5f, 0.25f, 0,
         false},
        {"controlled, blade 4", kControlled, 4, 1, 1, join({blade, struck, by_other, end}), 0.875f,
         0.765625f, 0, false},
        {"controlled, type 7", kControlled, 7, 1, 1, nothing, 0, 0, 0, false},
        {"roller, blade 2", kRoller, 2, 1, 1, rolled, 0, 0, 0, false},
        {"roller, sphere 3", kRoller, 3, 1, 1, rolled, 0, 0, 0, false},
        {"roller, blade 4", kRoller, 4, 1, 1, rolled, 0, 0, 0, false},
        {"roller, type 7", kRoller, 7, 1, 1, rolled, 0, 0, 0, false},
        {"roller, no weapon, no pose", kRoller, 2, 0, 0, rolled, 0, 0, 0, false},
        {"player, blade 2 without a weapon", kPlayer, 2, 0, 1, nothing, 0, 0, 0, false},
        {"player, blade 4 without a weapon", kPlayer, 4, 0, 1, nothing, 0, 0, 0, false},
        {"player, sphere 3 without a pose", kPlayer, 3, 1, 0, nothing, 0, 0, 0, false},
        {"player, blade 2 without a pose", kPlayer, 2, 1, 0, nothing, 0, 0, 0, false},
    };
    FakeFn begin(kBegin, 0), finish(kEnd, 0);
    begin.args(1);
    fk->hold.returns_eax(0);  // the player's second reaction not held
    // Replaces the bench's body, which writes one float to each output. Four distinct values
    // apiece let the whole point and direction be followed into the hit's words.
    fk->sweep.body([](const FakeCall& c) {
        for (uint32_t k = 0; k < 4; k++) {
            wrf(c.arg(2) + 4 * k, 55.0f + static_cast<float>(k));
            wrf(c.arg(3) + 4 * k, 65.0f + static_cast<float>(k));
        }
        vavodo_fpush(3.0);
    });
    const uint32_t obb = victim();
    wr32(0x0043B0E8, obb);
    // Serves as the player object in the rows where the attacker is not the player.
    const uint32_t other = sender(), brain = heap(0x100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (FakeFn* f : {&fk->profile, &fk->transform, &fk->lookup, &fk->query, &fk->sweep, &fk->contact, &fk->hit,
                          &fk->first, &fk->hold, &fk->second, &fk->random, fk->cone.get(), &begin, &finish})
            f->calls.clear();
        vavodo_log_once_reset_for_tests();
        queried.clear();
        // Must precede box(), which stores the attacker's address in the new box.
        attacker = sender();
        wr32(kPlayerObject, c.who == kPlayer ? attacker : other);
        wr32(attacker + 0x49C, c.who == kRoller ? 0 : 0x100);
        wr32(attacker + 0x494, brain);
        wr8(attacker + 0x466, static_cast<uint8_t>(c.pose));
        const uint32_t v = victim(0x300);
        // Needed by the rolling rows, where the blow lands only on a target with these flags. The
        // brain's target is set to the same victim.
        wr32(v + game_object::kFlags, 0x5040);
        wr32(brain + 0x98, v);
        results = {v};
        const uint32_t b = box(c.type, c.with_weapon);
        // Some rows log why they sweep nothing. The text is captured to keep it out of the test's
        // output and is not compared.
        testing::internal::CaptureStderr();
        step(b);
        testing::internal::GetCapturedStderr();
        // The cone is in the list although no row expects it, so a guard check on this victim
        // would show up as an extra call.
        EXPECT_EQ(call_order({&fk->profile, &begin, &fk->transform, &fk->lookup, &fk->query, &fk->sweep,
                              &fk->contact, &fk->hit, &fk->first, &fk->hold, &fk->second, &fk->random, fk->cone.get(),
                              &finish}),
                  c.calls);
        ASSERT_EQ(begin.count(), 1u);
        EXPECT_EQ(begin.calls[0].arg(0), 9u) << "profiling scope 9";
        EXPECT_EQ(rd32(b + message::kFlags) & message::kCancelled, c.who == kRoller ? message::kCancelled : 0u);
        if (c.who == kRoller) {
            ASSERT_EQ(fk->hit.count(), 1u);
            EXPECT_EQ(fk->hit.calls[0].arg(0), v);
            EXPECT_EQ(fk->hit.calls[0].arg(3), rd32(v + game_object::kPosition));
            EXPECT_EQ(fk->contact.calls[0].args, (std::vector<uint32_t>{attacker, v}));
            continue;
        }
        ASSERT_EQ(fk->transform.count(), 1u);
        EXPECT_EQ(fk->transform.calls[0].arg(0), c.with_weapon ? weapon : 0u);
        // -1.0f as a bit pattern.
        EXPECT_EQ(fk->transform.calls[0].arg(3), 0xBF800000u);
        if (c.calls == nothing) {
            EXPECT_EQ(fk->hit.count(), 0u);
            EXPECT_EQ(rd32(b + attack_box::kVictimCount), 0u);
            continue;
        }
        ASSERT_EQ(queried.size(), 19u);
        // For the sphere this is the box's own radius of 0.5. The blades get 0.875, whose square
        // is 0.765625.
        EXPECT_EQ(queried[0x30 / 4], vavodo_bits(c.radius));
        EXPECT_EQ(queried[0x34 / 4], vavodo_bits(c.square));
        EXPECT_EQ(queried[0x38 / 4], c.excluded ? weapon : 0u);
        EXPECT_EQ(queried[0x3C / 4], 0u);
        EXPECT_EQ(queried[0x40 / 4], 0x1000088u);
        EXPECT_EQ(queried[0x44 / 4], 0u);
        EXPECT_EQ(queried[0x48 / 4], 1u);
        ASSERT_GE(fk->hit.count(), 1u);
        EXPECT_EQ(fk->contact.calls[0].args, (std::vector<uint32_t>{attacker, v}));
        // The 15 words of the hit: victim, weapon, attacker, point, direction, the two hit values
        // and the sweep's two results. After a sweep test the point and direction are the ones it
        // wrote. Otherwise they are the query's start and its delta.
        std::vector<uint32_t> words = {v, weapon, attacker};
        for (uint32_t k = 0; k < 4; k++)
            words.push_back(c.swept ? vavodo_bits(55.0f + static_cast<float>(k)) : queried[k]);
        for (uint32_t k = 0; k < 4; k++)
            words.push_back(c.swept ? vavodo_bits(65.0f + static_cast<float>(k)) : queried[8 + k]);
        words.insert(words.end(), {0xA1, 0xB2, c.swept ? 3u : 0xFFFFFFFFu, c.swept ? 1u : 0u});
        EXPECT_EQ(fk->hit.calls[0].args, words);
        EXPECT_EQ(fk->hit.calls[0].ra, 0x000BECFFu);
        if (c.swept) {
            ASSERT_EQ(fk->sweep.count(), 1u);
            EXPECT_EQ(fk->sweep.calls[0].ra, 0x000BEAB0u);
            EXPECT_EQ(fk->sweep.calls[0].arg(0), b);
            EXPECT_EQ(fk->sweep.calls[0].arg(1), v);
        }
        // A second hit occurs in the player's type 2 row alone, where the script's test object
        // joins the victim. It gets contact and hit but no reactions.
        if (fk->hit.count() == 2) {
            EXPECT_EQ(fk->hit.calls[1].arg(0), obb);
            EXPECT_EQ(fk->contact.calls[1].args, (std::vector<uint32_t>{attacker, obb}));
        }
        EXPECT_EQ(fk->first.calls[0].ecx, v);
        EXPECT_EQ(rd32(b + attack_box::kVictims), v);
    }
}

}  // namespace
