// The value ramp, geometry, render-entry and hit-effect updates over the
// pool's real frame step and message test: the ramp's bounds and its end,
// the words handed on, and the hit effect's delay, modes, blade placement,
// effect and sound choices.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "combat_bench.h"
#include "runtime/log_once.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

// Address of the pool's time step in guest memory. The updates run against the pool's real frame
// step, so the value stored here is the time that each update() call takes off a lifetime and
// multiplies a rate by.
constexpr uint32_t kStep = combat_test::CombatBench::kPool + actors::pool::kTimeStep;
constexpr float kOneC = combat_test::CombatBench::kOne, kZeroC = combat_test::CombatBench::kZero;

// The tests build a message record in guest memory, run its kind's update routine on it, then read
// the outcome from the record's own fields and from the fakes standing where the routine calls
// out.
class EffectKinds : public combat_test::CombatBench {
protected:
    void SetUp() override {
        CombatBench::SetUp();
        ImagePlanter().f32(0x0018AC68, 2.0f).f32(0x0017429C, 0.125f);
        wrf(kStep, 0.05f);
    }
    // A record of `kind`, live, of sub-kind `sub_kind`, sent by `from`.
    uint32_t message_of(uint32_t kind, uint32_t sub_kind, uint32_t from) {
        const uint32_t m = heap(0xA0);
        // The kind sits in the low bits and the sub-kind starts at bit 9: kind 31 with sub-kind 2
        // gives 0x400 | 0x1F = 0x41F beside the live bit. The sub-kind bears on when the message
        // ends, so a wrong shift would test another ending.
        wr32(m + message::kFlags, message::kLive | sub_kind << 9 | kind);
        wr32(m + message::kSender, from);
        return m;
    }
    void update(uint32_t routine, uint32_t kind, uint32_t m) {
        // The handler goes in ecx and the message is the one stack word, which the routine removes
        // itself, hence pops(4).
        GuestCall(routine).ecx(handler(kind)).args({m}).pops(4).run();
    }
};

TEST_F(EffectKinds, Kind28RampBoundsAndEnd) {
    // Current moves by rate x 0.05: 0.5 at rate 2.0 becomes 0.6. Past the planted one the result
    // is exactly 1.0, and at the planted zero it is 0.0, while 0.07 just above that zero stays.
    // The value is handed on when the sender's class flags hold 0x20 or 0x100. On the ending frame
    // it is start + rate x duration instead, 0.5 + 2.0 x 3.0 = 6.5, with no bound applied.
    const struct {
        const char* name;
        float current, rate, lifetime;
        uint32_t kinds;
        float want;
        bool handed, ended;
    } cases[] = {
        {"rate 0 inside the bounds, no hand-over", 0.5f, 0.0f, 10.0f, 0, 0.5f, false, false},
        {"rate x step inside the bounds", 0.5f, 2.0f, 10.0f, 0x100, static_cast<float>(0.5 + 2.0 * 0.05f), true, false},
        {"falling inside the bounds", 0.5f, -2.0f, 10.0f, 0x20, static_cast<float>(0.5 - 2.0 * 0.05f), true, false},
        {"just above the planted one: 1.0", kOneC, 0.001f, 10.0f, 0x100, 1.0f, true, false},
        {"equal to the planted zero: 0.0", kZeroC, 0.0f, 10.0f, 0x20, 0.0f, true, false},
        {"just above the planted zero", 0.07f, 0.0f, 10.0f, 0x20, 0.07f, true, false},
        {"bit 0x10 alone hands nothing", 0.5f, 0.0f, 10.0f, 0x10, 0.5f, false, false},
        {"end: start + rate x duration, unclamped", 0.5f, 2.0f, 0.01f, 0x100, 6.5f, true, true},
        {"end without a hand-over", 0.5f, 2.0f, 0.01f, 0, 0.5f, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sender, vtable and pair of fakes for each case keep the class flags and call
        // counts of one row out of the next.
        const uint32_t s = sender(), vtable = heap(0x40);
        wr32(s + game_object::kVtable, vtable);
        wr32(s + game_object::kClassFlags, c.kinds);
        // The slot fake has no fixed game address and is reached through entry 0x14 of the
        // sender's vtable; the notice fake replaces the routine at its own address.
        FakeFn slot(0, 4), notice(0x000C7100, 8);
        FakeVtable(vtable).slot(0x14, slot);
        const uint32_t m = message_of(28, 1, s);
        // A lifetime of 0.01 is shorter than one 0.05 step, so the message ends in this very
        // update; 10.0 keeps it running.
        wrf(m + message::kLifetime, c.lifetime);
        wrf(m + kind28::kCurrent, c.current);
        wrf(m + kind28::kRate, c.rate);
        wrf(m + kind28::kStart, 0.5f);
        wrf(m + kind28::kDuration, 3.0f);
        wr32(m + message::kNotify, 0);
        update(0x000BF090, 28, m);
        // In a row that ends, want describes the word handed on, not the field, so the field is
        // compared only while the ramp runs.
        if (!c.ended) { EXPECT_EQ(rdf(m + kind28::kCurrent), c.want); }
        ASSERT_EQ(slot.count(), c.handed ? 1u : 0u);
        if (c.handed) {
            EXPECT_EQ(slot.calls[0].arg(0), vavodo_bits(c.want));
            EXPECT_EQ(slot.calls[0].ecx, s);
        }
        ASSERT_EQ(notice.count(), c.ended ? 1u : 0u);
        if (c.ended) {
            EXPECT_EQ(notice.calls[0].ecx, kMessageQueue);
            // The notice carries the sender first, then the message's notify word, written as 0
            // above.
            EXPECT_EQ(notice.calls[0].args, (std::vector<uint32_t>{s, 0}));
        }
    }
}

TEST_F(EffectKinds, Kinds31And33HandTheirWordsOn) {
    FakeFn geometry(0x000200B0, 0), entry(0x00023820, 0);
    // The caller cleans the stack for these two routines (pops 0), so the pop size cannot tell how
    // many words to record and the count is given here.
    geometry.args(9);
    entry.args(7);
    // The last geometry word is worked out from this one: 0x00500000 + 0x2090 = 0x00502090.
    wr32(0x008D2484, 0x00500000);
    const uint32_t s = sender();
    // Sub-kind 3 ends in its first update and must call nothing; sub-kind 2 stays live and makes
    // one call for each update.
    for (const bool end : {false, true}) {
        SCOPED_TRACE(end);
        geometry.calls.clear();
        entry.calls.clear();
        const uint32_t a = message_of(31, end ? 3 : 2, s), b = message_of(33, end ? 3 : 2, s);
        // Six numbered words from 0x14 up, with a different base for each message, so a swapped,
        // skipped or crossed word shows in the argument lists.
        for (uint32_t k = 0; k < 6; k++) wr32(a + 0x14 + 4 * k, 0x310 + k), wr32(b + 0x14 + 4 * k, 0x330 + k);
        // Only the low byte is handed on, without its sign: 0xFFFFFF9C arrives as 0x9C.
        wr32(b + 0x2C, 0xFFFFFF9C);
        update(0x000BF160, 31, a);
        update(0x000BF6A0, 33, b);
        ASSERT_EQ(geometry.count(), end ? 0u : 1u);
        ASSERT_EQ(entry.count(), end ? 0u : 1u);
        if (end) continue;
        // Three words of the sender come first, then the message's first five; the sixth, 0x315,
        // does not reach the call.
        EXPECT_EQ(geometry.calls[0].args,
                  (std::vector<uint32_t>{rd32(s + 0xF0), rd32(s + 0xF4), rd32(s + 0xF8), 0x310, 0x311, 0x312, 0x313,
                                         0x314, 0x00502090}));
        EXPECT_EQ(entry.calls[0].args, (std::vector<uint32_t>{0x330, 0x331, 0x332, 0x333, 0x334, 0x335, 0x9C}));
    }
    // Eleven live messages: eleven calls (the list's own bound is the render code's).
    entry.calls.clear();
    for (int k = 0; k < 11; k++) update(0x000BF6A0, 33, message_of(33, 2, s));
    EXPECT_EQ(entry.count(), 11u);
}

class HitEffect : public EffectKinds {
protected:
    // Kept behind a pointer so that the fakes are made after the base set-up has run, not when the
    // fixture is constructed.
    struct Fakes {
        FakeFn lookup{0x0006DD70, 0}, progress{0x00098EE0, 0}, effect{0x0008E470, 0}, rand{0x0010011D, 0},
            random{0x000F8980, 0}, sound{0x000C3B90, 0};
    };
    void SetUp() override {
        EffectKinds::SetUp();
        fk = std::make_unique<Fakes>();
        // The bodies read the fixture's members at call time, so a test can change record_found,
        // rand_value or progress between updates without making the fakes again.
        fk->lookup.args(1).body([this](const FakeCall&) { g_eax = record_found ? record : 0; });
        fk->effect.args(4);
        fk->sound.args(10);
        fk->rand.body([this](const FakeCall&) { g_eax = rand_value; });
        // A float result comes back on the x87 stack, and a constant one keeps chance out of the
        // sound words compared below.
        fk->random.body([](const FakeCall&) { vavodo_fpush(0.25); });
        fk->progress.body([this](const FakeCall&) { g_eax = progress; });
        attacker = sender();
        weapon = heap(0x400);
        // Bit 0x10 lets the object count as a weapon; without it the update falls back to plain
        // mode.
        wr32(weapon + game_object::kClassFlags, 0x10);
        wr32(weapon + 0x2F4, 5);
        // The pose is a 4 x 4 matrix of floats, so a stride of 20 bytes walks its diagonal and
        // leaves it an identity.
        for (uint32_t r = 0; r < 4; r++) wrf(weapon + 0x60 + 20 * r, 1.0f);
        wrf(weapon + 0x60 + 48, 10.0f);  // the pose's translation
        record = heap(0xB0);
        // The blade's two extents along the pose's y axis. With the translation above, the blade
        // runs from (10, 1) to (10, 3).
        wrf(record + 0x44, 1.0f);
        wrf(record + 0x48, 3.0f);
        wr32(record + 0x9C, 900);
        wrf(record + 0xA0, 0.5f);
        // 41 is the weapon's ordinary effect; 42 and 43 replace it at upgrade levels 1 and 2.
        wr32(record + 0xA4, 41);
        wr32(record + 0xA8, 42);
        wr32(record + 0xAC, 43);
    }
    // A kind-32 record at P with the effect and sounds given; its delay spent.
    uint32_t hit(uint32_t weapon_object, float px, float py, int32_t effect, int32_t a, int32_t b, int32_t c) {
        const uint32_t m = message_of(32, 0, attacker);
        wr32(m + kind32::kWeapon, weapon_object);
        wrf(m + kind32::kPoint, px);
        wrf(m + kind32::kPoint + 4, py);
        wrf(m + kind32::kPoint + 12, 1.0f);
        wr32(m + kind32::kEffect, static_cast<uint32_t>(effect));
        wr32(m + kind32::kSounds, static_cast<uint32_t>(a));
        wr32(m + kind32::kSounds + 4, static_cast<uint32_t>(b));
        wr32(m + kind32::kSounds + 8, static_cast<uint32_t>(c));
        return m;
    }
    std::unique_ptr<Fakes> fk;
    uint32_t attacker = 0, weapon = 0, record = 0, progress = 0, rand_value = 0;
    bool record_found = true;
};

TEST_F(HitEffect, DelayThenOnce) {
    const uint32_t m = hit(0, 1, 2, 7, 8, -1, -1);
    wrf(m + message::kLifetime, 0.1f);
    // One step takes 0.1 down to about 0.05, so the message waits; the second update spends the
    // rest, spawns and cancels the message.
    update(0x000BF260, 32, m);
    EXPECT_EQ(rdf(m + message::kLifetime), static_cast<float>(0.1f - 0.05));
    EXPECT_EQ(fk->effect.count(), 0u);
    EXPECT_EQ(rd32(m + message::kFlags) & message::kCancelled, 0u);
    update(0x000BF260, 32, m);
    EXPECT_NE(rd32(m + message::kFlags) & message::kCancelled, 0u);
    ASSERT_EQ(fk->effect.count(), 1u);
    EXPECT_EQ(fk->effect.calls[0].arg(0), 7u);
    // The effect gets the address of the point, so x is read through it; the sound gets the four
    // floats of the point by value, as its words 3 to 6.
    EXPECT_EQ(rdf(fk->effect.calls[0].arg(1)), 1.0f);
    EXPECT_EQ(fk->effect.calls[0].arg(3), vavodo_bits(-1.0f));
    ASSERT_EQ(fk->sound.count(), 1u);
    EXPECT_EQ(fk->sound.calls[0].args, (std::vector<uint32_t>{8, vavodo_bits(0.75f), vavodo_bits(0.375f),
                                                              vavodo_bits(1.0f), vavodo_bits(2.0f), 0,
                                                              vavodo_bits(1.0f), vavodo_bits(-1.0f), 0, 0}));
    // No sender: cancelled, nothing spawned.
    const uint32_t lone = hit(0, 1, 2, 7, 8, -1, -1);
    wr32(lone + message::kSender, 0);
    update(0x000BF260, 32, lone);
    EXPECT_NE(rd32(lone + message::kFlags) & message::kCancelled, 0u);
    // Still the single call from the first message.
    EXPECT_EQ(fk->effect.count(), 1u);
}

TEST_F(HitEffect, PlainModeNeedsAnEffectAndASound) {
    // Exactly -1 in either the effect or the first sound stops both. Another negative id does not:
    // -5 is handed on as 0, and the other id goes through unchanged. The message is cancelled in
    // every row.
    const struct {
        int32_t effect, sound;
        bool spawned;
        uint32_t effect_id, sound_id;
    } cases[] = {{-1, 8, false, 0, 0}, {7, -1, false, 0, 0}, {7, -5, true, 7, 0}, {-5, 8, true, 0, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.effect << " " << c.sound);
        fk->effect.calls.clear();
        fk->sound.calls.clear();
        const uint32_t m = hit(0, 1, 2, c.effect, c.sound, -1, -1);
        update(0x000BF260, 32, m);
        EXPECT_NE(rd32(m + message::kFlags) & message::kCancelled, 0u);
        ASSERT_EQ(fk->effect.count(), c.spawned ? 1u : 0u);
        ASSERT_EQ(fk->sound.count(), c.spawned ? 1u : 0u);
        if (!c.spawned) continue;
        EXPECT_EQ(fk->effect.calls[0].arg(0), c.effect_id);
        EXPECT_EQ(fk->sound.calls[0].arg(0), c.sound_id);
    }
}

TEST_F(HitEffect, WeaponModePlacesOnTheBlade) {
    // The hit point is projected on the blade and held between its ends: (12, 2) lands on (10, 2),
    // y -5 is raised to 1 and y 9 lowered to 3. A blade of zero length gives no direction to
    // project on, and its start is used.
    const struct {
        const char* name;
        float blade_end, px, py;
        float x, y;
    } cases[] = {
        {"nearest point", 3.0f, 12.0f, 2.0f, 10.0f, 2.0f},
        {"beyond the start", 3.0f, 10.0f, -5.0f, 10.0f, 1.0f},
        {"beyond the end", 3.0f, 10.0f, 9.0f, 10.0f, 3.0f},
        {"blade of zero length", 1.0f, 12.0f, 2.0f, 10.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fk->effect.calls.clear();
        fk->sound.calls.clear();
        wrf(record + 0x48, c.blade_end);
        // With all ids at -1 plain mode would spawn nothing; here the weapon's record supplies
        // both the effect and the sound.
        update(0x000BF260, 32, hit(weapon, c.px, c.py, -1, -1, -1, -1));
        ASSERT_EQ(fk->effect.count(), 1u);
        EXPECT_EQ(fk->effect.calls[0].arg(0), 41u) << "the weapon's effect";
        const uint32_t x = fk->sound.calls[0].arg(3), y = fk->sound.calls[0].arg(4);
        EXPECT_EQ(x, vavodo_bits(c.x));
        EXPECT_EQ(y, vavodo_bits(c.y));
        EXPECT_EQ(fk->sound.calls[0].arg(6), vavodo_bits(1.0f));
        EXPECT_EQ(fk->sound.calls[0].arg(0), 900u) << "the weapon's sound";
        EXPECT_EQ(fk->sound.calls[0].arg(7), vavodo_bits(0.5f)) << "the weapon's extra";
    }
    // A set effect overrides the weapon's; an id of -1 spawns nothing; an id without a record neither.
    fk->effect.calls.clear();
    update(0x000BF260, 32, hit(weapon, 12, 2, 33, -1, -1, -1));
    EXPECT_EQ(fk->effect.calls[0].arg(0), 33u);
    wr32(weapon + 0x2F4, 0xFFFFFFFF);
    update(0x000BF260, 32, hit(weapon, 12, 2, 33, 8, -1, -1));
    // The count stays at the one call made for effect 33, although this message carried its own
    // effect and sound.
    EXPECT_EQ(fk->effect.count(), 1u);
    wr32(weapon + 0x2F4, 5);
    record_found = false;
    // The line is logged once only, so an earlier report must be forgotten before this one can be
    // captured.
    vavodo_log_once_reset_for_tests();
    testing::internal::CaptureStderr();
    update(0x000BF260, 32, hit(weapon, 12, 2, 33, 8, -1, -1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[COMBAT] hit effect: weapon id 5 has no record\n");
    EXPECT_EQ(fk->effect.count(), 1u);
    // Without its bit 0x10 the weapon is not used: plain mode.
    record_found = true;
    wr32(weapon + game_object::kClassFlags, 0);
    update(0x000BF260, 32, hit(weapon, 12, 2, 33, 8, -1, -1));
    EXPECT_EQ(fk->effect.count(), 2u);
    // The hit point's own x; placement on the blade would have given 10.
    EXPECT_EQ(fk->sound.calls.back().arg(3), vavodo_bits(12.0f));
}

TEST_F(HitEffect, SoundChoiceAndUpgradeEffects) {
    // The random number is taken modulo the number of sounds set. With 8 and 9, r = 3 gives 3 % 2
    // = 1, so 9; with 8, 9 and 10 it gives 3 % 3 = 0, so 8. When the second sound is missing the
    // first is played, even if a third is set.
    const struct {
        int32_t b, c;
        uint32_t r, want;
    } sounds[] = {{9, -1, 0, 8}, {9, -1, 1, 9}, {9, -1, 3, 9}, {9, 10, 1, 9}, {9, 10, 2, 10}, {9, 10, 3, 8}, {-1, 10, 1, 8}};
    for (const auto& c : sounds) {
        SCOPED_TRACE(testing::Message() << c.b << " " << c.c << " r " << c.r);
        rand_value = c.r;
        fk->rand.calls.clear();
        update(0x000BF260, 32, hit(0, 1, 2, 7, 8, c.b, c.c));
        EXPECT_EQ(fk->sound.calls.back().arg(0), c.want);
        // No random number is drawn when there is no choice to make.
        EXPECT_EQ(fk->rand.count(), c.b >= 0 ? 1u : 0u);
    }
    const uint32_t player_character = sender();
    wr32(kPlayerObject, player_character);
    // The attacker must point at the same object as the player's global for its progress to be
    // looked up.
    wr32(attacker + 0x4BC, player_character);
    wr32(attacker + game_object::kClassFlags, 0x200);
    const uint32_t record_p = heap(0x100);
    // Level 1 picks 42 and level 2 picks 43; level 7, or no progress record at all, keeps the
    // weapon's own 41.
    const struct {
        uint32_t level;
        bool has_record;
        uint32_t effect;
    } upgrades[] = {{1, true, 42}, {2, true, 43}, {7, true, 41}, {1, false, 41}};
    for (const auto& u : upgrades) {
        SCOPED_TRACE(u.level);
        wr32(record_p + 0x80, u.level);
        progress = u.has_record ? record_p : 0;
        update(0x000BF260, 32, hit(weapon, 12, 2, -1, -1, -1, -1));
        EXPECT_EQ(fk->effect.calls.back().arg(0), u.effect);
    }
    wr32(attacker + 0x4BC, 0);  // another character: no progress asked
    fk->progress.calls.clear();
    update(0x000BF260, 32, hit(weapon, 12, 2, -1, -1, -1, -1));
    // This count is the real check: progress was left at 0 by the last row, so effect 41 would
    // come out even if the lookup were still made.
    EXPECT_EQ(fk->progress.count(), 0u);
    EXPECT_EQ(fk->effect.calls.back().arg(0), 41u);
}

}  // namespace
