// The co-op combat's wrappers of the damage path: each runs its body in the
// context of the player who owns `this`, with the method hooks around it;
// the damage method's fire hurt filter, impossible rule, percentages and
// reward mark; the message handler's logs and versus push undo; and no read
// through a pointer that points outside guest memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "guest/actors/actor_layout.h"
#include "input/gfx_settings.h"
#include "mods/coop/blow.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "mods/coop/hook_recorder.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/context_wrappers.h"
#include "mods/coop_combat/coop_combat_test.h"
#include "mods/fixes/coop_probe.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_state.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/log_lines.h"
#include "support/page_zero.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

// Hands out the recorder's own list by reference, so a clear() in a test empties what the hooks
// append to. A test clears it just before the call it examines and then expects two entries if the
// body ran, or none if the blow was dropped.
std::vector<HookSeen>& seen() { return hooks_recorded(); }

// Guest addresses of the three wrapped methods. They serve both as the targets of the guest calls
// and as the function ids that the hooks must report.
constexpr uint32_t kLookup = 0x0006CAB0, kDamage = 0x00084220, kMessage = 0x00085340;
// The fire filter looks for this exact return address on the guest stack. One byte further,
// 0x000B8A79, already counts as another caller in the table below.
constexpr uint32_t kFireReturn = 0x000B8A78;
// The gate log reports blows on the character whose address is in this guest word, so a test
// chooses the logged character by planting it here.
constexpr uint32_t kGateWord = 0x004ACBAC;
constexpr uint32_t kStateLock = 0x465;  // the handler takes no message while set

// The cast and the call helpers for the tests below. Both the wrappers' own state and the push
// records are globals that outlive a test, so they are cleared on the way in and again on the way
// out.
class ContextWrappers : public CoopCombatTestOn<HookRecordingTest> {
protected:
    using Base = CoopCombatTestOn<HookRecordingTest>;
    static constexpr uint32_t kClassTable = 0x00174400;  // a class table of the hero's kind

    void SetUp() override {
        Base::SetUp();
        reset();
        blow_.emplace();  // after the set-up, which clears every fake
    }
    // Runs in the reverse order of SetUp: the blow helper has to go while the base fixture's guest
    // memory and fakes still stand.
    void TearDown() override {
        blow_.reset();
        reset();
        Base::TearDown();
    }
    static void reset() {
        context_wrappers_reset_for_tests();
        std::memset(vs_pl, 0, sizeof vs_pl);
    }
    // Plants a character and prepares it for the damage method's body, so it can be called only
    // once SetUp has created blow_. A character planted without the prepare step would not be
    // ready to take a blow.
    uint32_t character(float x, float y, uint32_t role, int32_t health = 100, int32_t maximum = 100) {
        character_plan plan;
        plan.x = x;
        plan.y = y;
        plan.role = role;
        plan.health = health;
        plan.maximum = maximum;
        const uint32_t c = plant_character(plan);
        blow_->prepare(c, kClassTable);
        return c;
    }
    // Clone mode with `n` players, slot 0 live, player 1's words in the guest.
    void players(int n) {
        // `n` counts player 1 as well: with 2 only p2 is taken, into slot 0, and with 3 p3 follows
        // into slot 1. All four characters are planted whatever `n` is, ten units apart in x, and
        // that spacing is where the "other 10.0 away" of a later log line comes from.
        set_coop_mode(3);
        set_players(n);
        p1 = character(1.5f, 2.5f, 1);
        p2 = character(11.5f, 2.5f, 1);
        p3 = character(21.5f, 2.5f, 1);
        enemy = character(31.5f, 2.5f, 3);
        coop_first_char = p1;
        wr32(kPlayer, p1);
        // The guest keeps the player and his component in two separate words, and they must belong
        // to the same character. This value is also the brain pointer that the push undo tests
        // replace.
        wr32(kComponent, rd32(p1 + 0x494));
        take_by_hand(0, p2);
        if (n >= 3) take_by_hand(1, p3);
    }
    // One call of wrapper `fn` on `self` that changes nothing of the
    // character: an id that names no record, a blow of 0, a message the
    // locked handler refuses.
    static uint32_t call(uint32_t fn, uint32_t self, uint32_t argument = 0) {
        // The stack clean-up differs between the methods: the lookup leaves its one argument for
        // the caller to remove, while the other two take their two words, 8 bytes, off the stack
        // themselves.
        if (fn == kLookup)
            return GuestCall(fn).ecx(self).args({argument ? argument : 0xFFFFFFFFu}).pops(0).result(Result::Eax).run().eax;
        if (fn == kDamage) return GuestCall(fn).ecx(self).args({argument, 0}).pops(8).result(Result::Eax).run().eax;
        // Sets the lock byte only for addresses from 0x10000 up, so a null or very low `self` is
        // not written through here.
        if (self >= 0x10000u) wr8(self + kStateLock, 1);
        GuestCall(fn).ecx(self).args({5, argument}).pops(8).run();
        return 0;
    }
    // A blow of `amount` of `kind` with `ra` as the caller: eax.
    static uint32_t hurt(uint32_t self, int32_t amount, uint32_t kind, uint32_t ra = 0x0009A001) {
        // The default return address is not that of the damage-over-time handler, so a blow passes
        // the fire filter unless a test hands over kFireReturn. It is also the "ra 0009A001" that
        // the gate log prints.
        return GuestCall(kDamage)
            .ecx(self)
            .ra(ra)
            .args({static_cast<uint32_t>(amount), kind})
            .pops(8)
            .result(Result::Eax)
            .run()
            .eax;
    }
    // Health is read as signed because a deadly blow may leave it below 0, and the tests compare
    // with "0 or below".
    static int32_t health(uint32_t c) { return static_cast<int32_t>(rd32(c + 0x2FC)); }
    static void set_health(uint32_t c, int32_t h, int32_t maximum = 100) {
        wr32(c + 0x2FC, static_cast<uint32_t>(h));
        wr32(c + 0x300, static_cast<uint32_t>(maximum));
    }
    // Optional, so that its lifetime can start after the base set-up and end before the base
    // tear-down, and not with the fixture object itself.
    std::optional<Blow> blow_;
    uint32_t p1 = 0, p2 = 0, p3 = 0, enemy = 0;
};

// --- the pattern ------------------------------------------------------------------

TEST_F(ContextWrappers, EachWrapperRunsItsBodyInTheContextOfItsObjectAndUndoesIt) {
    // Three players are planted once, and each row then sets the count it needs. Slot 0 holds
    // player 2 and slot 1 player 3, so "slot 1 during the body" means that the wrapper switched
    // slots for player 3.
    players(3);
    const uint32_t message = guest_ram(0x40);
    struct Case {
        const char* name;
        int players;
        uint32_t* self;
        bool context_live;  // player 2's context entered before the call
        int slot;           // live during the body
        int context;        // an extra player's context during the body
        uint32_t* player;   // the guest player word during the body
    } cases[] = {
        {"two players: player 2 from player 1's context", 2, &p2, false, 0, 1, &p2},
        {"three players: player 3 with slot 0 live", 3, &p3, false, 1, 1, &p3},
        {"a context live: the body runs in it", 3, &p3, true, 0, 1, &p2},
        {"player 1's character: hooks only", 3, &p1, false, 0, 0, &p1},
        {"an enemy: hooks only", 3, &enemy, false, 0, 0, &p1},
    };
    for (const uint32_t fn : {kLookup, kDamage, kMessage}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on " + hex_word(fn));
            set_players(c.players);
            ASSERT_EQ(coop_slot_cur, 0);
            // With player 2's context already live, a call on player 3's character must not switch
            // again. The row therefore expects slot 0 and p2 in the player word although `this` is
            // p3.
            if (c.context_live) {
                ASSERT_EQ(mk_coop_enter_ctx(), 1);
            }
            // Only the lowest bit of coop_depth is compared, here and below. It is 1 while an
            // extra player's context is live and 0 in player 1's.
            const int sp = coop_slot_sp, depth = coop_depth & 1;
            const uint32_t word = rd32(kPlayer);
            seen().clear();
            call(fn, *c.self, fn == kMessage ? message : 0);
            // One entry comes from the hook before the body and one from the hook after it. Since
            // both are checked for the same context, the wrapper has to enter it before the first
            // hook and may leave it only after the second.
            ASSERT_EQ(seen().size(), 2u);
            for (const HookSeen& h : seen()) {
                EXPECT_EQ(h.self, *c.self);
                EXPECT_EQ(h.fn, fn);
                EXPECT_EQ(h.slot, c.slot);
                EXPECT_EQ(h.depth & 1, c.context);
                EXPECT_EQ(h.player, *c.player);
            }
            EXPECT_EQ(coop_slot_cur, 0);
            EXPECT_EQ(coop_slot_sp, sp) << "the slot stack as before";
            EXPECT_EQ(coop_depth & 1, depth);
            EXPECT_EQ(rd32(kPlayer), word) << "the bytes live before are back";
            if (c.context_live) mk_coop_leave();
            // Checked once more after the context entered by the test itself is left: a wrapper
            // that saved or restored the wrong bytes could pass the check above and still leave
            // player 1's word damaged.
            EXPECT_EQ(rd32(kPlayer), p1);
        }
    }
}

// The calls go to p1, p1, the enemy and p2, which makes n=4. The player word names `this` on three
// of them, so pl=3. `this` changes on the first call of the window, on the enemy and on p2, but
// not on the second p1, so this-changes=3.
TEST_F(ContextWrappers, ProbeCountersCountCallsPlayerCallsAndChangesOfThis) {
    players(2);
    set_switch("MK_COOPPROBE", "1");
    const uint32_t message = guest_ram(0x40);
    struct Case {
        uint32_t fn;
        const char* name;
    } cases[] = {{kLookup, "0006CAB0 6CAB0 (called by slot 42)"}, {kDamage, "00084220 slot42"},
                 {kMessage, "00085340 slot21"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mk_coopprobe_count_dump(1);  // a fresh window
        // Player 1 twice, an enemy, player 2 in his own context: the player
        // word names this on all but the enemy's call.
        for (const uint32_t self : {p1, p1, enemy, p2}) call(c.fn, self, c.fn == kMessage ? message : 0);
        // The capture starts after the calls, so the text holds what the second dump prints and
        // not what the first dump or the calls wrote.
        LogLines log;
        mk_coopprobe_count_dump(1);
        EXPECT_TRUE(log.has(std::string("[COOPCNT]   ") + c.name + " n=4 pl=3 this-changes=3\n")) << log.text();
    }
}

// --- the fire hurt filter ---------------------------------------------------------

class FireHurts : public ContextWrappers {
protected:
    // The planes count only for the level they were recorded in, so both level numbers start
    // equal. The row about the previous level sets the planes' number to 6 and leaves the current
    // one at 7.
    void SetUp() override {
        ContextWrappers::SetUp();
        players(2);
        coop_level_n = 7;
        coop_dmgbox_lv = 7;
        plane = guest_ram(0x200);
    }
    // One recorded plane of player 2 with distance (radius) 2, `away` units
    // from his character in x, y and z together.
    void plane_at(float away) {
        // Moving by d on each of three axes gives a distance of d times the square root of 3,
        // hence the division. For 9 units d is about 5.196, and the root of 3 * 27 is 9 again.
        const float d = away / 1.7320508f;
        for (uint32_t i = 0; i < 3; i++) wrf(plane + 0xF0 + 4 * i, rdf(p2 + 0xF0 + 4 * i) + d);
        // The table is indexed by player number, so player 2's planes are at [2]. The count beside
        // it has to be set too, as it tells how many entries are valid.
        coop_dmgbox[2][0] = {plane, 2.0f};
        coop_ndmgbox[2] = 1;
    }
    uint32_t plane = 0;
};

// The limit is the plane's radius plus 4, here 2 + 4 = 6 units, so 5.99 and 6.01 stand on either
// side of it. Each later row breaks a single condition of the filter at 9 units, where a hurt
// would otherwise be dropped, and so shows that this condition is needed.
TEST_F(FireHurts, AFireHurtOfAnExtraPlayerIsTakenOnlyNearAPlaneHeEntered) {
    struct Case {
        const char* name;
        uint32_t* self;
        float away;
        uint32_t kind;
        uint32_t ra;
        uint32_t level;  // of the planes
        const char* switch_name;
        bool versus;
        bool dropped;
        size_t lines;
    } cases[] = {
        {"5 units from a plane of radius 2: taken", &p2, 5.0f, 7, kFireReturn, 7, nullptr, false, false, 0},
        {"just inside radius + 4: taken", &p2, 5.99f, 7, kFireReturn, 7, nullptr, false, false, 0},
        {"just outside radius + 4: dropped", &p2, 6.01f, 7, kFireReturn, 7, nullptr, false, true, 1},
        {"9 units: dropped", &p2, 9.0f, 7, kFireReturn, 7, nullptr, false, true, 1},
        {"planes of the previous level: dropped silently", &p2, 5.0f, 7, kFireReturn, 6, nullptr, false, true, 0},
        {"MK_COOP_FIREKEEP: taken", &p2, 9.0f, 7, kFireReturn, 7, "MK_COOP_FIREKEEP", false, false, 0},
        {"player 1: never filtered", &p1, 9.0f, 7, kFireReturn, 7, nullptr, false, false, 0},
        {"another kind: taken", &p2, 9.0f, 6, kFireReturn, 7, nullptr, false, false, 0},
        {"not from the damage-over-time handler: taken", &p2, 9.0f, 7, 0x000B8A79, 7, nullptr, false, false, 0},
        {"versus: taken", &p2, 9.0f, 7, kFireReturn, 7, nullptr, true, false, 0},
        {"co-op outside clone mode: taken", &p2, 9.0f, 7, kFireReturn, 7, nullptr, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the drop counter and the log budget between rows. The rows that take the hurt
        // expect a count of 0, which would fail after an earlier row that dropped one.
        context_wrappers_reset_for_tests();
        if (c.switch_name) set_switch(c.switch_name, "1");
        set_versus_on(c.versus ? 1 : 0);
        // This row is recognised by the words in its name, so renaming it would leave the mode at
        // 3 and test something else.
        const bool ally = std::string(c.name).find("outside clone") != std::string::npos;
        if (ally) set_coop_mode(2);
        plane_at(c.away);
        coop_dmgbox_lv = c.level;
        set_health(*c.self, 100);
        seen().clear();
        LogLines log;
        const uint32_t eax = hurt(*c.self, 30, c.kind, c.ra);
        // text() ends the capture, so it may be called only after the blow. For the dropped rows
        // the count also tells the two kinds of drop apart: one line for a hurt too far away, none
        // for planes of another level.
        EXPECT_EQ(count_of(log.text(), "[COOPFIRE] player 2 out of the fire: its hurt (30) not taken\n"), c.lines);
        if (c.dropped) {
            EXPECT_EQ(eax, 0u);
            EXPECT_EQ(health(*c.self), 100) << "the body did not run";
            EXPECT_TRUE(seen().empty()) << "no hooks";
        } else {
            // The versus rules settle a blow their own way.
            if (!c.versus) {
                EXPECT_LT(health(*c.self), 100);
            }
            EXPECT_EQ(seen().size(), 2u) << "the hooks and the body ran";
            EXPECT_EQ(coop_fire_skip.n, 0u);
        }
        // A dropped hurt returns early, so this also proves that the early way out leaves no slot
        // or context behind.
        EXPECT_EQ(coop_slot_cur, 0);
        EXPECT_EQ(coop_slot_sp, 0);
        EXPECT_EQ(coop_depth & 1, 0);
        if (c.switch_name) set_switch(c.switch_name, nullptr);
        if (ally) set_coop_mode(3);
    }
}

TEST_F(FireHurts, TheFilterRecognisesTheHandlerInTheTopThirtyTwoStackWords) {
    plane_at(9.0f);
    // Arguments 2 onwards are the caller's stack above the two the method takes.
    for (const int word : {31, 32}) {
        // args[0] lies at [esp+4], so args[word - 1] lies at [esp + 4 * word]: 124 for word 31 and
        // 128 for word 32. Counting the return address at [esp] as the first, +124 is the
        // thirty-second word.
        SCOPED_TRACE(word);
        set_health(p2, 100);
        // The filler is not the handler's address, so the single word planted below is what
        // decides, and the extra entry keeps the list longer than the place tested.
        std::vector<uint32_t> args(word + 1, 0x00012345u);
        args[0] = 30;
        args[1] = 7;
        args[word - 1] = kFireReturn;  // [esp + 4 * word]
        const uint32_t eax = GuestCall(kDamage).ecx(p2).args(args).pops(8).result(Result::Eax).run().eax;
        if (word == 31) {
            EXPECT_EQ(eax, 0u) << "[esp+124] is the last word looked at";
            EXPECT_EQ(health(p2), 100);
        } else {
            EXPECT_LT(health(p2), 100) << "[esp+128] is not looked at";
        }
    }
}

TEST_F(FireHurts, TheDroppedHurtsAreCountedAndLoggedTenTimesThenEvery1024th) {
    plane_at(9.0f);
    LogLines log;
    // Eleven drops give ten lines, because after the tenth a line is written only when the count
    // is a multiple of 1024.
    for (int i = 0; i < 11; i++) hurt(p2, 30, 7, kFireReturn);
    EXPECT_EQ(coop_fire_skip.n, 11u);
    EXPECT_EQ(count_of(log.text(), "[COOPFIRE]"), 10u);  // ends the capture
    // Setting the counter saves a thousand calls. The next drop makes it 1023, which is silent,
    // and the one after makes it 1024, which is logged.
    coop_fire_skip.n = 1022;
    {
        LogLines later;
        hurt(p2, 30, 7, kFireReturn);  // the 1023rd
        EXPECT_EQ(count_of(later.text(), "[COOPFIRE]"), 0u);
    }
    LogLines last;
    hurt(p2, 30, 7, kFireReturn);  // the 1024th
    EXPECT_EQ(count_of(last.text(), "[COOPFIRE]"), 1u);
    EXPECT_EQ(coop_fire_skip.n, 1024u);
}

// A kind-29 record on player 2's character, run by the game's
// damage-over-time update, hands its hurt to the damage method with the
// handler's return address on the stack.
TEST_F(FireHurts, TheDamageOverTimeUpdateReachesTheFilterWithItsReturnAddress) {
    constexpr float kThreshold = 0.75f;  // the whole-unit threshold (1.0 in the image)
    ImagePlanter().f32(actors::kOneConstant, kThreshold);
    FakeFn step(0x000C7AD0, 0);
    // The update takes its time step from the x87 stack, so the fake pushes 1.0 there. A fixed
    // step makes the hurt the same on both passes.
    step.body([](const FakeCall&) { vavodo_fpush(1.0); });
    FakeFn ended(0x000C78B0, 4);
    ended.returns_eax(0);
    const uint32_t handler = guest_ram(0x40), record = guest_ram(0x40), source = guest_ram(0x200);
    wr32(source + 0x110, 0x1000 | 0x4000);  // active and triggerable
    for (const float away : {5.0f, 9.0f}) {
        SCOPED_TRACE(away);
        plane_at(away);
        set_health(p2, 100);
        // The record is written anew on each pass, so the distance from the plane is the one
        // difference between the two runs of the update.
        wr32(record + 0x08, p2);    // the subject
        wr32(record + 0x14, source);
        wr32(record + 0x18, 3);     // the rate: 3 a second
        wr32(record + 0x1C, 7);     // damage over time
        wr32(record + 0x20, 0);     // no decay
        wrf(record + 0x24, 0.0f);
        seen().clear();
        GuestCall(0x000B8A10).ecx(handler).args({record}).pops(4).result(Result::None).run();
        if (away == 5.0f) {
            EXPECT_LT(health(p2), 100) << "taken 5 units from the plane";
            ASSERT_EQ(seen().size(), 2u);
            // The update is started with player 1's context live, so finding p2 in the player word
            // shows that the damage wrapper made the switch itself.
            EXPECT_EQ(seen()[0].player, p2) << "in player 2's context";
        } else {
            EXPECT_EQ(health(p2), 100) << "dropped 9 units from it";
            EXPECT_TRUE(seen().empty());
            EXPECT_EQ(coop_fire_skip.n, 1u);
        }
    }
}

// --- settling the blow ------------------------------------------------------------

TEST_F(ContextWrappers, TheImpossibleRuleOutsideCloneModeHalvesThenTakesAll) {
    players(2);
    set_coop_mode(1);
    set_switch("MK_COOP_DIFFICULTY", "1");
    set_switch("MK_IMPOSSIBLE_FORCE", "1");
    struct Case {
        const char* name;
        uint32_t* self;
        int32_t health, maximum, amount;
        int32_t want;  // INT32_MIN: the blow dealt against 1 (0 or below)
        const char* line;
    } cases[] = {
        {"100 of 100: a blow of 10 leaves 50", &p1, 100, 100, 10, 50,
         "[IMPOSSIBLE] a blow of 10: health 100 -> 50 of 100\n"},
        {"a first blow that leaves less than half stays", &p1, 52, 100, 10, 42,
         "[IMPOSSIBLE] a blow of 10: health 52 -> 42 of 100\n"},
        {"a first blow leaves at least 1", &p1, 100, 100, 150, 1,
         "[IMPOSSIBLE] a blow of 150: health 100 -> 1 of 100\n"},
        {"a first blow that deals nothing restores", &p1, 100, 100, 0, 100, nullptr},
        {"the live extra player's character too", &p2, 100, 100, 10, 50,
         "[IMPOSSIBLE] a blow of 10: health 100 -> 50 of 100\n"},
        {"at half + 1 any blow is dealt to 1", &p1, 51, 100, 1, INT32_MIN, "[IMPOSSIBLE] the second blow: health 51 -> "},
        {"at 50 any blow is dealt to 1", &p1, 50, 100, 3, INT32_MIN, "[IMPOSSIBLE] the second blow: health 50 -> "},
        {"a second blow that deals nothing restores", &p1, 50, 100, 0, 50,
         "[IMPOSSIBLE] the second blow: health 50 -> 1\n"},
        {"an enemy: the game's blow", &enemy, 100, 100, 10, 90, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting slot 0 afresh renews the number of log lines allowed. p2 is then taken into it
        // again, so that he is the live extra player in each row.
        coop_slot_fresh(0);  // the line budgets
        take_by_hand(0, p2);
        set_health(*c.self, c.health, c.maximum);
        LogLines log;
        hurt(*c.self, c.amount, 0);
        // The exact value below 0 is left open; what matters is that the character does not
        // survive the blow.
        if (c.want == INT32_MIN) {
            EXPECT_LE(health(*c.self), 0);
        } else {
            EXPECT_EQ(health(*c.self), c.want);
        }
        if (c.line) {
            EXPECT_TRUE(log.has(c.line)) << log.text();
        } else {
            EXPECT_EQ(count_of(log.text(), "[IMPOSSIBLE]"), 0u) << log.text();
        }
    }
}

// While both players stand, the rule leaves player 1's blow alone in clone mode. Once the extra
// player is down, player 1 fights alone and 100 is cut to 50 as in the other modes.
TEST_F(ContextWrappers, InCloneModeTheImpossibleRuleActsOnPlayerOneOnlyWhileTheExtraPlayerIsDown) {
    players(2);
    set_switch("MK_COOP_DIFFICULTY", "1");
    set_switch("MK_IMPOSSIBLE_FORCE", "1");
    for (const int down : {0, 1}) {
        SCOPED_TRACE(down);
        // Player 2 is index 1 in this array, whereas the plane table above holds him at index 2.
        coop_down[1] = down;
        set_health(p1, 100);
        LogLines log;
        hurt(p1, 10, 0);
        EXPECT_EQ(count_of(log.text(), "[IMPOSSIBLE] a blow of 10: health 100 -> 50 of 100\n"), down ? 1u : 0u)
            << log.text();
    }
    coop_down[1] = 0;
    set_health(p2, 100);
    LogLines log;
    hurt(p2, 10, 0);
    EXPECT_EQ(count_of(log.text(), "[IMPOSSIBLE] a blow"), 0u) << "the hit guard settles the extra player's blow";
}

// The percentage applies to the health the body took, not to the amount passed in. At 200 % a fall
// from 30 to 20 loses 20 in place of 10 and ends at 10. A fall to 5 would lose 50, so it stops at
// 1: scaling alone never kills. A blow that already reached 0 is left as it is.
TEST_F(ContextWrappers, DamagePercentagesScaleBlowsThatLeaveHealth) {
    players(2);
    set_coop_mode(1);
    set_switch("MK_COOP_DIFFICULTY", "1");
    const int row = xbox_GfxFind("enemy_damage");
    ASSERT_GE(row, 0);
    const int choice = xbox_GfxIndex(row);
    struct Case {
        const char* name;
        uint32_t* self;
        const char* taken;   // MK_NET_DMGT
        const char* enemy;   // MK_NET_DMGE
        int setting;         // the overlay's foe choice, -1 as it was
        int32_t health, amount, want;
    } cases[] = {
        {"foe 200 %: 30 -> 20 gives 10", &enemy, nullptr, "200", -1, 30, 10, 10},
        {"foe 200 %: 30 -> 5 gives 1", &enemy, nullptr, "200", -1, 30, 25, 1},
        {"foe 200 %: 30 -> 0 stays 0", &enemy, nullptr, "200", -1, 30, 30, 0},
        {"hero 50 %: 30 -> 20 gives 25", &p1, "50", nullptr, -1, 30, 10, 25},
        {"the extra player is a hero", &p2, "50", "200", -1, 30, 10, 25},
        {"the foe percentage leaves heroes", &p1, nullptr, "200", -1, 30, 10, 20},
        {"100 %: unchanged", &enemy, nullptr, "100", -1, 1000, 100, 900},
        {"99 %", &enemy, nullptr, "99", -1, 1000, 100, 901},
        {"101 %", &enemy, nullptr, "101", -1, 1000, 100, 899},
        {"1 %", &enemy, nullptr, "1", -1, 1000, 100, 999},
        {"0 %: unchanged", &enemy, nullptr, "0", -1, 1000, 100, 900},
        {"the overlay's foe setting, 300 %", &enemy, nullptr, nullptr, 7, 30, 5, 15},
        {"MK_NET_DMGE over the overlay's setting", &enemy, nullptr, "200", 7, 30, 5, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_slot_fresh(0);
        take_by_hand(0, p2);
        // A null value removes the switch, so a row without a percentage does not inherit that of
        // the row before.
        set_switch("MK_NET_DMGT", c.taken);
        set_switch("MK_NET_DMGE", c.enemy);
        xbox_GfxSetIndex(row, c.setting >= 0 ? c.setting : choice);
        // The maximum of 2000 leaves room for the rows that start at 1000 health.
        set_health(*c.self, c.health, 2000);
        hurt(*c.self, c.amount, 0);
        EXPECT_EQ(health(*c.self), c.want);
    }
    // Puts the overlay's own choice back, so the 300 % of the last rows does not outlast the test.
    xbox_GfxSetIndex(row, choice);
    set_switch("MK_NET_DMGE", "200");
    set_health(enemy, 30, 2000);
    LogLines log;
    hurt(enemy, 10, 0);
    EXPECT_TRUE(log.has("[DAMAGE] an enemy: a blow of 10 at 200%: health 30 -> 10\n")) << log.text();
}

// The attacker comes from the word at +0x4BC of the character hit, not from the arguments of the
// damage method, which carry only an amount and a kind. The mark is the byte at +0x526, and a
// value already there is kept.
TEST_F(ContextWrappers, AnEnemyTheExtraPlayerHitGetsTheRewardMark) {
    players(2);
    struct Case {
        const char* name;
        uint32_t* attacker;
        uint32_t role;
        uint8_t award;
        int mode;
        bool versus;
        const char* switch_name;
        uint8_t want;
    } cases[] = {
        {"hit by the extra player", &p2, 3, 0, 3, false, nullptr, 1},
        {"hit by player 1", &p1, 3, 0, 3, false, nullptr, 0},
        {"a mark already there stays", &p2, 3, 2, 3, false, nullptr, 2},
        {"not an enemy", &p2, 2, 0, 3, false, nullptr, 0},
        {"outside clone mode", &p2, 3, 0, 2, false, nullptr, 0},
        {"versus", &p2, 3, 0, 3, true, nullptr, 0},
        {"MK_COOP_NOP2REWARD", &p2, 3, 0, 3, false, "MK_COOP_NOP2REWARD", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_coop_mode(c.mode);
        set_versus_on(c.versus ? 1 : 0);
        if (c.switch_name) set_switch(c.switch_name, "1");
        // A new character for each row, because a mark once given would stay and hide the result
        // of the next row. With 50 health he survives the blow of 10, so the mark does not depend
        // on a kill.
        const uint32_t foe = character(41.5f, 2.5f, c.role, 50);
        wr32(foe + 0x4BC, *c.attacker);
        wr8(foe + 0x526, c.award);
        hurt(foe, 10, 0);
        EXPECT_EQ(rd8(foe + 0x526), c.want);
        if (c.switch_name) set_switch(c.switch_name, nullptr);
    }
}

TEST_F(ContextWrappers, TheDamageLogsNameTheBlow) {
    players(2);
    set_coop_mode(2);
    mk_game_ms = 4321;
    set_switch("MK_GATELOG", "1");
    set_switch("MK_COOP4LOG", "1");
    // With the enemy in the gate word his blow is logged as a gate hit, and the later blows on p2
    // must give no such line.
    ImagePlanter().u32(kGateWord, enemy);
    {
        LogLines log;
        hurt(enemy, 10, 0);
        EXPECT_TRUE(log.has("[GATEHIT] t 4321 ra 0009A001 args 0000000A 00000000 ")) << log.text();
        EXPECT_TRUE(log.has(": 100 -> 90\n")) << log.text();
        EXPECT_EQ(count_of(log.text(), "[COOP4DMG]"), 0u) << "not an extra player's character";
    }
    LogLines log;
    for (int i = 0; i < 41; i++) {
        // Health goes back to 100 before each blow, so each line carries the same "hp 100" and can
        // be counted as one text. The 41st blow shows that the log stops after 40 lines.
        set_health(p2, 100);
        hurt(p2, 10, 6);
    }
    EXPECT_EQ(count_of(log.text(), "[COOP4DMG] 84220 on P2 (slot 0, coop_p2 " + hex_word(p2) +
                                       ", sw 1, depth 1) hp 100 args 0000000A 00000006\n"),
              40u);
    EXPECT_EQ(count_of(log.text(), "[GATEHIT]"), 0u);
}

// --- the message handler ------------------------------------------------------------

TEST_F(ContextWrappers, PlayerOnesMessagesAreLoggedWithTheirSenders) {
    players(2);
    set_switch("MK_P1MSGLOG", "1");
    set_switch("MK_SETPOSLOG", "1");
    const uint32_t message = guest_ram(0x40);
    wrf(message + 0x18, 1.5f);
    wrf(message + 0x1C, 2.5f);
    wrf(message + 0x20, 3.5f);
    wr8(p1 + kStateLock, 1);
    wr8(p2 + kStateLock, 1);
    const auto send = [&](uint32_t to, uint32_t ra) {
        GuestCall(kMessage).ecx(to).ra(ra).args({0xFFFF0005u, message}).pops(8).run();
    };
    {
        LogLines log;
        send(p1, 0x00012345);
        EXPECT_TRUE(log.has("[P1MSG] t 50000 msg 5 from 012345\n")) << log.text();
        EXPECT_TRUE(log.has("[POSMSG] msg 5 data " + hex_word(message) +
                            " pos 1.5 2.5 3.5; senders: 5012345 x1 | stack "))
            << log.text();
    }
    {
        LogLines log;
        // The list has eight places and is not cleared when it is printed. 012345 holds the first,
        // so seven of these eight callers fit and the one at 01234D is left out.
        for (uint32_t i = 1; i <= 8; i++) send(p1, 0x00012345 + i);  // the last finds no place
        advance_ms(3000);
        send(p1, 0x00012345);
        // Player 2's message from the same caller must not be counted. The final "x3" for 012345
        // is made up of the three messages to player 1: one before this block, one in it and one
        // after it.
        send(p2, 0x00012345);
        EXPECT_EQ(count_of(log.text(), "[POSMSG]"), 0u) << "one line per 3001 ms";
        EXPECT_EQ(count_of(log.text(), "[P1MSG]"), 9u) << "player 1's messages only";
    }
    // The first line was written at 50000 ms, so 3000 ms later it is still too early, and this one
    // millisecond makes the 3001 that allow the next.
    advance_ms(1);
    LogLines log;
    send(p1, 0x00012345);
    EXPECT_TRUE(log.has("senders: 5012345 x3 5012346 x1 5012347 x1 5012348 x1 5012349 x1 501234A x1 501234B x1 "
                        "501234C x1 | stack "))
        << log.text();
}

TEST_F(ContextWrappers, PlayerOnesMessageLogStopsAfter400Lines) {
    players(2);
    set_switch("MK_P1MSGLOG", "1");
    const uint32_t message = guest_ram(0x40);
    wr8(p1 + kStateLock, 1);
    LogLines log;
    for (int i = 0; i < 401; i++) GuestCall(kMessage).ecx(p1).args({5, message}).pops(8).run();
    EXPECT_EQ(count_of(log.text(), "[P1MSG]"), 400u);
}

// Versus with the push undo on: a message that moves its player a little,
// as a push of the other player does, made by the hooks' probe while the
// locked handler itself does nothing.
class PushUndo : public ContextWrappers {
protected:
    struct push_plan {
        uint32_t who;
        float dy;
        int32_t health_change;
        uint32_t state_after;  // 0xFFFFFFFF: unchanged
        bool moves_words;      // the other kept words and the brain's too
    };
    // The plan lives in a static because the hook probe is a plain function pointer, which cannot
    // carry any state of the fixture.
    static push_plan& plan() {
        static push_plan p;
        return p;
    }
    static void push(int post, uint32_t self, uint32_t) {
        const push_plan& p = plan();
        // Moves the character in the hook before the body. The wrapper must therefore have noted
        // the old position before it calls that hook, or there would be nothing to go back to.
        if (post || coop_p1d != 1 || self != p.who) return;
        wrf(self + 0xF4, rdf(self + 0xF4) + p.dy);
        // The addition wraps on purpose: a change of -1 is 0xFFFFFFFF as unsigned, and adding it
        // lowers the health by 1.
        wr32(self + 0x2FC, rd32(self + 0x2FC) + static_cast<uint32_t>(p.health_change));
        if (p.state_after != 0xFFFFFFFFu) wr32(self + 0x408, p.state_after);
        if (!p.moves_words) return;
        // One is added to each word as an integer, enough to show whether it was written back. The
        // last word belongs to the brain and is reached through the pointer at +0x494, so a plan
        // with moves_words needs a brain that can be read.
        for (const uint32_t at : {0x90u, 0x138u, 0x140u, 0x630u}) wr32(self + at, rd32(self + at) + 1);
        wr32(rd32(self + 0x494) + 0xE8, rd32(rd32(self + 0x494) + 0xE8) + 1);
    }
    void SetUp() override {
        ContextWrappers::SetUp();
        players(2);
        coop_hook_probe = push;
        set_versus_on(1);
        // State 0 is the one in which a round is fought; with 1 the wrapper undoes nothing, as a
        // table below shows.
        vs_state = 0;
        set_switch("MK_VS_STUCKFIX", "1");
        message = guest_ram(0x40);
        // The lock makes the game's handler refuse the message, so any movement seen comes from
        // the probe alone.
        for (const uint32_t c : {p1, p2, enemy}) wr8(c + kStateLock, 1);
        plan() = {p1, 0.05f, 0, 0xFFFFFFFFu, false};
    }
    void TearDown() override {
        // The probe is a global pointer. Left in place, it would go on pushing characters in the
        // tests of other fixtures.
        coop_hook_probe = nullptr;
        ContextWrappers::TearDown();
    }
    void send(uint32_t to, uint32_t ra = 0x0009A001) {
        GuestCall(kMessage).ecx(to).ra(ra).args({5, message}).pops(8).run();
    }
    // Record i as a pinned player's: pushed on 8 of the last window's 10
    // frames, `moved` units over it, the stuck mark `mark`.
    static void pinned(int i, uint32_t who, float moved, uint32_t mark) {
        std::memset(&vs_pl[i], 0, sizeof vs_pl[i]);
        vs_pl[i].character = who;
        // The current window starts now, so the next message does not close it and the wrapper
        // judges by the figures of the previous window filled in here.
        vs_pl[i].window_t = static_cast<uint32_t>(now());
        vs_pl[i].pushes_prev = 8;
        vs_pl[i].frames_prev = 10;
        vs_pl[i].moved = moved;
        vs_pl[i].stuck_t = mark;
    }
    // Whether the last push of `who` was undone: he is back at `y`.
    static void expect_undone(uint32_t who, float y, bool undone) {
        if (undone) {
            EXPECT_EQ(rdf(who + 0xF4), y) << "undone";
        } else {
            EXPECT_NE(rdf(who + 0xF4), y) << "not undone";
        }
    }
    uint32_t message = 0;
};

TEST_F(PushUndo, APlayerPinnedBySmallPushesHasTheNextPushUndone) {
    // The first window: eight pushes over ten frames, 0.4 units in all.
    const float y0 = rdf(p1 + 0xF4);
    // Eight pushes of 0.05 add up to 0.4 units. They stand, because a player counts as pinned only
    // by the figures of a window that has ended.
    for (int i = 0; i < 8; i++) send(p1);
    vs_pl[0].frames += 10;  // the versus frame counts them
    EXPECT_EQ(vs_pl[0].character, p1);
    EXPECT_EQ(vs_pl[0].pushes, 8u);
    EXPECT_FLOAT_EQ(rdf(p1 + 0xF4), y0 + 0.4f) << "none undone: nothing known of an earlier window";
    // After 500 ms the next message closes the window, and its 8 pushes over 10 frames become the
    // previous window's figures.
    advance_ms(500);
    const float y1 = rdf(p1 + 0xF4);
    LogLines log;
    send(p1);
    EXPECT_EQ(rdf(p1 + 0xF4), y1) << "pinned: undone";
    // The lowest bit is forced on, so a mark can never be 0, the value that stands for no mark.
    EXPECT_EQ(vs_pl[0].stuck_t, static_cast<uint32_t>(now()) | 1u);
    EXPECT_TRUE(log.has("[VSPUSH] P1 moved 0.05 by message 5 from 09A001 in state 0: undone\n")) << log.text();
}

// The rows pin the limits from both sides: a push counts between 0.001 and 0.3 units, with the
// health unchanged. States 32, 44, 49 and 52 rule the undo out whether the character is in them
// before the message or enters them during it.
TEST_F(PushUndo, OnlySmallPushesWithoutAHealthChangeOutsideThrownStatesAreUndone) {
    struct Case {
        const char* name;
        float dy;
        int32_t health_change;
        uint32_t state_before, state_after;
        bool undone;
    } cases[] = {
        {"a small push", 0.05f, 0, 0, 0xFFFFFFFFu, true},
        {"the least push", 0.0011f, 0, 0, 0xFFFFFFFFu, true},
        {"too small to count", 0.0009f, 0, 0, 0xFFFFFFFFu, false},
        {"just below 0.3", 0.299f, 0, 0, 0xFFFFFFFFu, true},
        {"0.301: too far", 0.301f, 0, 0, 0xFFFFFFFFu, false},
        {"with a health change", 0.05f, -1, 0, 0xFFFFFFFFu, false},
        {"state 31", 0.05f, 0, 31, 0xFFFFFFFFu, true},
        {"state 32", 0.05f, 0, 32, 0xFFFFFFFFu, false},
        {"state 33", 0.05f, 0, 33, 0xFFFFFFFFu, true},
        {"state 43", 0.05f, 0, 43, 0xFFFFFFFFu, true},
        {"state 44", 0.05f, 0, 44, 0xFFFFFFFFu, false},
        {"state 49", 0.05f, 0, 49, 0xFFFFFFFFu, false},
        {"state 50", 0.05f, 0, 50, 0xFFFFFFFFu, true},
        {"state 51", 0.05f, 0, 51, 0xFFFFFFFFu, true},
        {"state 52", 0.05f, 0, 52, 0xFFFFFFFFu, false},
        {"state 53", 0.05f, 0, 53, 0xFFFFFFFFu, true},
        {"into state 32", 0.05f, 0, 0, 32, false},
        {"into state 44", 0.05f, 0, 0, 44, false},
        {"into state 49", 0.05f, 0, 0, 49, false},
        {"into state 52", 0.05f, 0, 0, 52, false},
        {"into state 50", 0.05f, 0, 0, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pinned afresh for each row, since the push before has changed the record and may have
        // set a mark that would decide this row as well.
        pinned(0, p1, 0.4f, 0);
        wr32(p1 + 0x408, c.state_before);
        plan() = {p1, c.dy, c.health_change, c.state_after, false};
        const float y = rdf(p1 + 0xF4);
        send(p1);
        expect_undone(p1, y, c.undone);
    }
}

TEST_F(PushUndo, TheUndoNeedsVersusARoundTheSwitchAndAPlayer) {
    struct Case {
        const char* name;
        uint32_t* who;
        int versus;
        uint32_t state;
        const char* switch_off;
        bool undone;
    } cases[] = {
        {"player 1", &p1, 1, 0, nullptr, true},
        {"the extra player", &p2, 1, 0, nullptr, true},
        {"an enemy", &enemy, 1, 0, nullptr, false},
        {"not versus", &p1, 0, 0, nullptr, false},
        {"no round fought", &p1, 1, 1, nullptr, false},
        {"without MK_VS_STUCKFIX", &p1, 1, 0, "MK_VS_STUCKFIX", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The enemy gets a pinned record like the players, so the one thing left to stop the undo
        // is that he is no player's character.
        pinned(0, *c.who, 0.4f, 0);
        set_versus_on(c.versus);
        vs_state = c.state;
        if (c.switch_off) set_switch(c.switch_off, nullptr);
        plan() = {*c.who, 0.05f, 0, 0xFFFFFFFFu, false};
        const float y = rdf(*c.who + 0xF4);
        send(*c.who);
        expect_undone(*c.who, y, c.undone);
        if (c.switch_off) set_switch(c.switch_off, "1");
    }
}

// A push is undone while the mark is less than 3000 ms old, even if the last window alone would
// not count as pinned. The 2.0 units moved see to that, so no new mark can take the old one's
// place.
TEST_F(PushUndo, AStuckMarkHoldsFor2999Ms) {
    // Far moves over the last window: no new mark, the old one decides.
    for (const uint32_t age : {2999u, 3000u, 3001u}) {
        SCOPED_TRACE(age);
        now() = 60000 + (age & 1);  // a mark is odd
        pinned(0, p1, 2.0f, static_cast<uint32_t>(now()) - age);
        const float y = rdf(p1 + 0xF4);
        send(p1);
        expect_undone(p1, y, age <= 2999);
    }
}

TEST_F(PushUndo, TheUndoWritesBackEveryKeptWordAndTheBrainsInContiguousMemory) {
    const uint32_t ram_brain = heap(0x100, 16);
    // The contiguous pass has to come first: it takes its brain from p1's own pointer, which the
    // second pass overwrites with the heap address.
    for (const bool contiguous : {true, false}) {
        SCOPED_TRACE(contiguous);
        const uint32_t brain = contiguous ? rd32(p1 + 0x494) : ram_brain;
        ASSERT_EQ(brain >= 0x80000000u, contiguous);
        wr32(p1 + 0x494, brain);
        pinned(0, p1, 0.4f, 0);
        plan() = {p1, 0.05f, 0, 0xFFFFFFFFu, true};
        const uint32_t words[] = {rd32(p1 + 0x90), rd32(p1 + 0x138), rd32(p1 + 0x140), rd32(p1 + 0x630)};
        const uint32_t brain_word = rd32(brain + 0xE8);
        send(p1);
        EXPECT_EQ(rd32(p1 + 0x90), words[0]);
        EXPECT_EQ(rd32(p1 + 0x138), words[1]);
        EXPECT_EQ(rd32(p1 + 0x140), words[2]);
        EXPECT_EQ(rd32(p1 + 0x630), words[3]);
        // For a brain below 0x80000000 the wrapper leaves the word alone, so the 1 added by the
        // push remains although the character's own words were put back.
        EXPECT_EQ(rd32(brain + 0xE8), contiguous ? brain_word : brain_word + 1);
    }
}

// Record 0 belongs to someone else and record 1 is free but holds old figures. One push counted
// there, not 78, and a mark of 0 show that the record is cleared before use.
TEST_F(PushUndo, ACharacterTakesTheFirstFreeRecordClearedAndNoneWhenAllSixAreTaken) {
    vs_pl[0].character = enemy;
    vs_pl[1].pushes = 77;
    vs_pl[1].stuck_t = 12345;
    send(p1);
    EXPECT_EQ(vs_pl[1].character, p1);
    EXPECT_EQ(vs_pl[1].pushes, 1u);
    EXPECT_EQ(vs_pl[1].stuck_t, 0u) << "the rest of the record cleared";
    for (int i = 0; i < kVsPushRecords; i++) vs_pl[i] = {};
    // Fills the records with six different non-zero addresses, none of them p1's, so the search
    // finds neither his own record nor a free one. His message is still handled, just without a
    // count or an undo.
    for (int i = 0; i < kVsPushRecords; i++) vs_pl[i].character = enemy + 4 * static_cast<uint32_t>(i);
    const float y = rdf(p1 + 0xF4);
    send(p1);
    EXPECT_NE(rdf(p1 + 0xF4), y) << "not undone";
    for (int i = 0; i < kVsPushRecords; i++) EXPECT_EQ(vs_pl[i].pushes, 0u) << "nor counted";
}

TEST_F(PushUndo, EachSenderIsReportedOnceAndSixteenInAll) {
    set_switch("MK_VS_PLTEST", "1");
    LogLines log;
    for (uint32_t i = 0; i < 18; i++) {
        pinned(0, p1, 0.4f, 0);
        // Eighteen messages from seventeen callers: the last repeats the first. Sixteen callers
        // fill the list, the seventeenth finds no place, and the repeat is already known, so
        // sixteen lines result.
        send(p1, 0x00012300 + (i < 17 ? i : 0));
    }
    EXPECT_EQ(count_of(log.text(), "[VSPUSH]"), 16u);
    EXPECT_EQ(count_of(log.text(), "[VSPUSH] P1 moved 0.05 by message 5 from 012300 in state 0: undone\n"), 1u);
    // The test log has no such limit per caller: 012300 sent the first and the last message and
    // appears twice.
    EXPECT_EQ(count_of(log.text(), "[VSPLMSG] P1 msg 5 from 012300 moved 0.050 state 0->0 other 10.0 away\n"), 2u)
        << log.text();
}

// --- pointers that point at nothing ----------------------------------------------

// Each wrapper given words that are no object (null, the last word below
// guest RAM's objects, the first above the contiguous window, one that wraps)
// as this, message and argument, under every log switch, in clone mode and
// in versus: the body (or the drop) runs, and nothing is read outside guest
// memory (a read there faults). The game's bodies read through their own
// this: it points at page 0, with the bodies' early exits planted there.
class PointersToNothing : public PushUndo {
protected:
    void SetUp() override {
        PushUndo::SetUp();
        for (const char* name : {"MK_COOPPROBE", "MK_COOP4LOG", "MK_GATELOG", "MK_P1MSGLOG", "MK_SETPOSLOG",
                                 "MK_VS_STUCKFIX", "MK_VS_PLTEST"})
            set_switch(name, "1");
        // Equal level numbers make the planes count as current, so the filter goes on to read them
        // and does not stop at the level check.
        coop_level_n = coop_dmgbox_lv = 3;
    }
    static constexpr uint32_t kWords[] = {0, 0xFFFF, 0x88000000u, 0xFFFFFFF0u};
};

TEST_F(PointersToNothing, AsThisTheBodyRunsAlone) {
    PageZeroMapped page_zero;
    for (const int versus : {0, 1}) {
        for (const uint32_t w : kWords) {
            SCOPED_TRACE(hex_word(w) + (versus ? " in versus" : " in clone mode"));
            set_versus_on(versus);
            // Makes the gate word equal to the odd `this`, so the gate log takes it for its
            // character and has to cope with the bad address too.
            ImagePlanter().u32(kGateWord, w);
            EXPECT_EQ(call(kLookup, w), 0u);
            if (w == 0x88000000u) continue;  // the game's bodies read through it
            // The address wraps at 32 bits: 0xFFFFFFF0 + 0x110 is 0x100, which lies in the mapped
            // page 0.
            wr32(w + 0x110, 1);              // the damage method refuses the blow
            wr8(w + kStateLock, 1);          // the handler takes no message
            // The body answers 1000 where a dropped hurt answers 0, so this also shows that the
            // fire filter let the call through for a `this` that is no player.
            EXPECT_EQ(hurt(w, 30, 7, kFireReturn), 1000u) << "the body's refusal";
            GuestCall(kMessage).ecx(w).args({5, message}).pops(8).run();
            EXPECT_EQ(coop_slot_sp, 0);
            EXPECT_EQ(coop_depth & 1, 0);
        }
    }
}

TEST_F(PointersToNothing, AsMessageOrArgumentTheBodyRuns) {
    // The message's floats start at +0x18, and 0x87FFFFF0 + 0x18 is 0x88000008, above the end of
    // the window. Checking the message's first byte alone would not catch this.
    const uint32_t last_span = 0x87FFFFF0u;  // valid, but its floats run past the top
    for (const int versus : {0, 1}) {
        for (const uint32_t w : {kWords[0], kWords[1], kWords[2], kWords[3], last_span}) {
            SCOPED_TRACE(hex_word(w) + (versus ? " in versus" : " in clone mode"));
            set_versus_on(versus);
            for (const uint32_t to : {p1, p2, enemy}) {
                pinned(0, to, 0.4f, 0);
                // The word serves as both id and pointer. Nothing is asserted about the result,
                // since a read outside guest memory faults and fails the test by itself.
                GuestCall(kMessage).ecx(to).args({w, w}).pops(8).run();
            }
            EXPECT_EQ(call(kLookup, p2, w), 0u);
            for (const uint32_t to : {p2, enemy}) {
                set_health(to, 100);
                GuestCall(kDamage).ecx(to).args({w, w}).pops(8).result(Result::Eax).run();
            }
            EXPECT_EQ(coop_slot_sp, 0);
            EXPECT_EQ(coop_depth & 1, 0);
        }
    }
}

TEST_F(PointersToNothing, PlanesAndBrainsThatPointAtNothingAreNotFollowed) {
    set_versus_on(0);
    for (const uint32_t w : {kWords[0], kWords[1], kWords[2], kWords[3], 0x87FFFFF0u}) {
        SCOPED_TRACE(hex_word(w));
        // A radius of 1000 would let nearly any position pass as near, so a hurt that is still
        // dropped shows that the plane was skipped and not merely found too far away.
        coop_dmgbox[2][0] = {w, 1000.0f};
        coop_ndmgbox[2] = 1;
        set_health(p2, 100);
        EXPECT_EQ(hurt(p2, 30, 7, kFireReturn), 0u) << "no plane: dropped";
        EXPECT_EQ(health(p2), 100);
    }
    // The fire filter does not act in versus and the push undo acts only there, so the mode
    // changes between the two halves.
    set_versus_on(1);
    // For the first brain the word at +0xE8 lies at 0x87FFFFF8, still below the top at 0x88000000,
    // and only the words after it run over. The whole span must be checked, not just its start.
    // The second is already past the top at +0xE8.
    for (const uint32_t brain : {0x87FFFF10u, 0x87FFFFF0u}) {
        SCOPED_TRACE(hex_word(brain));
        wr32(p1 + 0x494, brain);  // in the contiguous range, but its words run past the top
        pinned(0, p1, 0.4f, 0);
        const float y = rdf(p1 + 0xF4);
        // The plan from SetUp does not move the brain's words, so the probe itself never follows
        // the bad pointer and any read through it would be the wrapper's.
        send(p1);
        EXPECT_EQ(rdf(p1 + 0xF4), y) << "undone without the brain's words";
    }
}

}  // namespace VAVODO_TEST_FILE
