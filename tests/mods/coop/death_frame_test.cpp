// The downs phase of the extra player's step over the test clock: a downed
// player held at 1 health and back after the respawn wait, player 1's down
// and his own death, the game over's death pushes and level end, the
// weapons shown again after a get-up, enemies turned from a downed player,
// and the preamble's test kill and weapon re-show window. The guest calls
// (input events, the die body, the set-position method, the brain's
// set-target body, the end-state setter) are recording fakes.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "pathmap_planter.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Byte offsets from three different bases. The health and state words lie in a character, the
// target word lies in the brain block that the character points to at +0x494, and the flags and
// owner words lie in a weapon object.
constexpr uint32_t kHealth = 0x2FC, kState = 0x408, kBrainTarget = 0x98, kFlags = 0x110, kOwner = 0x11C;
// Guest address of a word that holds the mission manager's pointer. The tests plant either a block
// from guest_ram or a bare boundary value in it.
constexpr uint32_t kManagerWord = 0x008D2484;
// The last constant is entry 10 of a table of 4-byte pointers, since 0x28 / 4 = 10. The table's
// address is also the first word of a planted character, as the dump test reads back.
constexpr uint32_t kInputStep = 0x00053090, kSetPosition = 0x000865D0, kClassSlot10 = 0x001741C0 + 0x28;

// Fixture for one step of the downs phases on a clock the test moves by hand. Tests plant
// characters, write health or state words straight into guest memory, call frame(), then read back
// both memory and what the fakes recorded.
class CoopDeathFrame : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        // An odd clock: a timer started with the clock OR 1 starts at the clock.
        now() = 50001;
        input_ = std::make_unique<FakeFn>(kInputStep, 4);
        set_position_ = std::make_unique<FakeFn>(kSetPosition, 12);
        // Points the class table's entry at the faked address, so a set-position call made through
        // a character's table lands in the recorder too.
        wr32(kClassSlot10, kSetPosition);
        die_ = std::make_unique<FakeFn>(0x000838E0, 0);
        set_target_ = std::make_unique<FakeFn>(0x00053AE0, 4);
        end_state_ = std::make_unique<FakeFn>(0x000F1230, 4);
        pm_ = std::make_unique<PathmapPlanter>();
    }
    void TearDown() override {
        // Released in the reverse of the order SetUp made them, and before the base fixture takes
        // down its own part.
        pm_.reset();
        end_state_.reset();
        set_target_.reset();
        die_.reset();
        set_position_.reset();
        input_.reset();
        CoopTest::TearDown();
    }
    // Clone co-op of `players` with a respawn wait of `wait` ms: player 1
    // stood on the pathmap and an extra player on a character of his own in
    // each slot; slot 0 live.
    void clone(int players, const char* wait = "9000") {
        // Mode 3 is clone mode, the mode in which these tests expect the downs phase to act. The
        // other modes have their own cases near the end.
        set_coop_mode(3);
        set_players(players);
        set_switch("MK_COOP_RESPAWN", wait);
        character_plan plan;
        plan.role = 1;
        // Health and maximum differ on purpose: after a respawn 300 can only come from a refill,
        // while 80 means the health was never touched.
        plan.health = 80;
        plan.maximum = 300;
        p1_ = plant_character(plan);
        pm_->stand(p1_, 10, 10);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        // Slot s belongs to player s + 2, so px_[0] is player 2. The coop_down, coop_down_t and
        // coop_upwatch arrays are indexed by player instead, with player 1 at 0 and player 2 at 1.
        // The extras stand at x = 3, 6 and 9.
        for (int s = 0; s < players - 1; s++) {
            plan.x = 3.0f * static_cast<float>(s + 1);
            px_[s] = plant_character(plan);
            take_by_hand(s, px_[s]);
        }
        // Slot 0 live means that the frames which follow are player 2's step, the one that also
        // serves player 1.
        coop_slot_set(0);
    }
    // An enemy whose brain (its +0x494 block) targets `target`, listed.
    uint32_t enemy(uint32_t target, uint32_t role = 3) {
        // The default role 3 is one whose target gets turned away from a downed player. Role 2 is
        // used for a character whose target must be left alone.
        const uint32_t e = plant_character(0, 0, role);
        wr32(rd32(e + 0x494) + kBrainTarget, target);
        coop_chars[coop_nchars++] = e;
        return e;
    }
    static uint32_t target_of(uint32_t e) { return rd32(rd32(e + 0x494) + kBrainTarget); }
    // A weapon object of `owner` with the shown bit `shown` among other flags.
    uint32_t weapon(uint32_t owner, bool shown) {
        const uint32_t w = guest_ram(0x200);
        // The two words differ in bit 0x1000 alone. The other bits are there so a test can see
        // that showing a weapon again leaves them as they were.
        wr32(w + kFlags, shown ? 0xA0021001u : 0xA0020001u);
        wr32(w + kOwner, owner);
        coop_wobjs[coop_nwobjs++] = w;
        return w;
    }
    // One step's downs phases, `ms` after the last.
    void frame(uint32_t ms = 0) {
        // The clock moves before either phase runs, so frame() with no argument is a step at the
        // same millisecond as the last, and frame(1) tests the exact edge of a timer.
        now() += ms;
        coop_death_preamble();
        coop_death_frame();
    }
    // Frames every `every` ms until `total` ms have passed.
    void frames(uint32_t total, uint32_t every) {
        // The last frame is a whole one, so a total that is not a multiple of the interval is
        // overshot. The callers here pass exact multiples.
        for (uint32_t t = 0; t < total; t += every) frame(every);
    }
    // Health is read as signed, because a hit can take it below zero: 0xFFFFFFF0 is -16.
    static int32_t hp(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }
    // The event number is the only argument of an input call, so this list is the order in which
    // events were raised since the current fake was made.
    std::vector<uint32_t> events() const {
        std::vector<uint32_t> e;
        for (const FakeCall& c : input_->recorded()) e.push_back(c.arg(0));
        return e;
    }
    uint32_t clock() const { return static_cast<uint32_t>(now()); }

    std::unique_ptr<FakeFn> input_, set_position_, die_, set_target_, end_state_;
    std::unique_ptr<PathmapPlanter> pm_;
    // Up to four players: p1_ and three extras, with unused entries left at 0.
    uint32_t p1_ = 0, px_[3] = {};
};

// --- a downed extra player ------------------------------------------------------------

TEST_F(CoopDeathFrame, ExtraPlayerHeldAtOneAndBackBesidePlayerOneAfterTheWait) {
    clone(2);
    const uint32_t p2 = px_[0];
    const uint32_t after_p2 = enemy(p2), after_p1 = enemy(p1_), friendly = enemy(p2, 2);
    // The expected spot comes from the placement function itself, started at player 1's position.
    // The test therefore pins that the respawn goes through it, not which coordinates it picks.
    // Player 1 does not move in between, so the answer still holds 9000 ms later.
    float x = rdf(p1_ + 0xF0), y = rdf(p1_ + 0xF4);
    coop_place_target(p1_, &x, &y);
    // A health of -16: below zero counts as down just as zero does.
    wr32(p2 + kHealth, 0xFFFFFFF0u);
    LogLines log;
    frame();
    const uint32_t down_at = clock();
    EXPECT_EQ(coop_down[1], 1);
    EXPECT_EQ(hp(p2), 1);
    // Enemies after him turn to player 1; the others keep theirs.
    ASSERT_EQ(set_target_->count(), 1u);
    const FakeCall turned = set_target_->recorded()[0];
    EXPECT_EQ(turned.ecx, rd32(after_p2 + 0x494));
    EXPECT_EQ(turned.arg(0), p1_);
    EXPECT_EQ(turned.ra, 0x00053AE0u);
    EXPECT_EQ(target_of(after_p1), p1_);
    EXPECT_EQ(target_of(friendly), p2);
    // Whatever the game does to his health meanwhile, he stays at 1.
    for (int i = 0; i < 89; i++) {
        wr32(p2 + kHealth, i % 2 ? 0u : 55u);
        frame(100);
        ASSERT_EQ(hp(p2), 1) << i;
    }
    frame(99);
    EXPECT_EQ(clock() - down_at, 8999u);
    EXPECT_EQ(coop_down[1], 1);
    EXPECT_EQ(hp(p2), 1);
    frame(1);
    EXPECT_EQ(coop_down[1], 0);
    EXPECT_EQ(hp(p2), 300) << "full health";
    EXPECT_EQ(rdf(p2 + 0xF0), x);
    EXPECT_EQ(rdf(p2 + 0xF4), y);
    const std::string& text = log.text();
    // "respawn in" at the down and every 5001 ms of the clock after it.
    EXPECT_EQ(count_of(text, "[COOPDEATH] P2 down, respawn in "), 2u) << text;
    EXPECT_TRUE(log.has("[COOPDEATH] P2 down, respawn in 9000 ms\n"));
    // The frames fall on multiples of 100 ms, so the 5001 ms interval is first seen to have passed
    // at 5100, and 9000 - 5100 = 3900.
    EXPECT_TRUE(log.has("[COOPDEATH] P2 down, respawn in 3900 ms\n")) << text;
    EXPECT_TRUE(log.has("[COOPDEATH] P2 respawned beside P1")) << text;
}

// Steps chosen to land exactly on the repeat interval. Nothing is logged at 5000 ms; at 5001 the
// line gives 30000 - 5001 = 24999, and 5001 ms later, at 10002, it gives 19998.
TEST_F(CoopDeathFrame, RespawnLinesEveryFiveSecondsOfTheClock) {
    clone(2, "30000");
    wr32(px_[0] + kHealth, 0);
    LogLines log;
    frame();
    frames(5000, 1000);
    frame(1);
    frames(5000, 1000);
    frame(1);
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "down, respawn in "), 3u) << text;
    EXPECT_TRUE(log.has("[COOPDEATH] P2 down, respawn in 30000 ms\n"));
    EXPECT_TRUE(log.has("[COOPDEATH] P2 down, respawn in 24999 ms\n")) << text;
    EXPECT_TRUE(log.has("[COOPDEATH] P2 down, respawn in 19998 ms\n")) << text;
}

// With the guard on, whatever was written to a downed player's health becomes 1 on the next frame.
// With it switched off a positive value such as 40 stays, but a negative one is still raised to 0.
TEST_F(CoopDeathFrame, HealthGuardAndItsSwitch) {
    const struct {
        bool guard;
        int32_t written, want;
    } cases[] = {
        {true, 0, 1}, {true, -7, 1}, {true, 40, 1}, {true, 1, 1},
        {false, 0, 0}, {false, -1, 0}, {false, -7, 0}, {false, 40, 40},
    };
    for (const auto& k : cases) {
        coop_reset_for_tests();
        clone(2);
        // A null value clears the switch, which leaves the guard in its default state, on.
        set_switch("MK_COOP_NOHPGUARD", k.guard ? nullptr : "1");
        wr32(px_[0] + kHealth, 0);
        frame();
        // The first frame only puts him down. The value under test is written after it, so it
        // meets the guard of a player already down rather than the check that starts a down.
        ASSERT_EQ(coop_down[1], 1);
        wr32(px_[0] + kHealth, static_cast<uint32_t>(k.written));
        frame(16);
        EXPECT_EQ(hp(px_[0]), k.want) << k.guard << " " << k.written;
    }
}

// --- player 1 -----------------------------------------------------------------------

TEST_F(CoopDeathFrame, PlayerOneAtZeroWithAPartnerUpIsHeldAndCounted) {
    clone(2);
    // This enemy is after player 1, so with two players it must be turned the other way, to player
    // 2.
    enemy(p1_);
    wr32(p1_ + kHealth, 0xFFFFFFFBu);
    LogLines log;
    frame();
    const uint32_t down_at = clock();
    EXPECT_EQ(coop_down[0], 1);
    EXPECT_EQ(static_cast<uint32_t>(coop_down_t[0]), down_at);
    EXPECT_EQ(hp(p1_), 1);
    EXPECT_EQ(coop_gameover, 0);
    EXPECT_EQ(die_->count(), 0u);
    ASSERT_EQ(set_target_->count(), 1u);
    EXPECT_EQ(set_target_->recorded()[0].arg(0), px_[0]) << "to the partner";
    // Health is knocked to 0 again during the wait to show that the hold is renewed and is not a
    // single write at the down.
    wr32(p1_ + kHealth, 0);
    frame(8999);
    EXPECT_EQ(hp(p1_), 1);
    EXPECT_EQ(coop_down[0], 1);
    frame(1);
    EXPECT_EQ(coop_down[0], 0);
    EXPECT_EQ(hp(p1_), 300);
    EXPECT_TRUE(log.has("[COOPDEATH] P1 down (P2 alive): held at 1 health, respawn in 9000 ms\n")) << log.text();
    EXPECT_TRUE(log.has("[COOPDEATH] P1 down, respawn in 9000 ms\n")) << log.text();
}

// With several extra players the step runs once per slot, yet player 1's down must be handled
// once. The test gives player 3's step a wait that has fully run out and expects no change, then
// shows that player 2's step respawns him with no more time passed.
TEST_F(CoopDeathFrame, PlayerOneIsServedInPlayerTwosStepOnly) {
    clone(3);
    coop_down[0] = 1;
    coop_down_t[0] = static_cast<int>(clock());
    wr32(p1_ + kHealth, 0);
    coop_slot_set(1);
    frame(9000);
    EXPECT_EQ(hp(p1_), 0) << "player 3's step leaves player 1 alone";
    EXPECT_EQ(coop_down[0], 1);
    coop_slot_set(0);
    frame();
    EXPECT_EQ(coop_down[0], 0) << "player 2's step respawns him";
    EXPECT_EQ(hp(p1_), 300);
}

// With player 2 already down there is nobody to wait for, so player 1 is not held at 1. The same
// frame sets the game over, starts its timer at the current clock and runs the die body on him.
TEST_F(CoopDeathFrame, PlayerOneAtZeroWithNobodyUpDiesAtOnce) {
    clone(2);
    coop_down[1] = 1;
    coop_down_t[1] = static_cast<int>(clock());
    wr32(p1_ + kHealth, 0);
    LogLines log;
    frame(5);
    EXPECT_TRUE(log.has("[COOPDEATH] P1 at 0 while P2 is down: game over (player 1's own death)\n")) << log.text();
    EXPECT_EQ(coop_gameover, 1);
    EXPECT_EQ(coop_gameover_t, clock());
    ASSERT_EQ(die_->count(), 1u);
    EXPECT_EQ(die_->recorded()[0].ecx, p1_);
    EXPECT_EQ(coop_down[0], 0) << "not held";
}

// --- game over ----------------------------------------------------------------------

class CoopDeathFrameOver : public CoopDeathFrame {
protected:
    // Game over reached with player 2 down in state `state`, the end of the
    // mission already requested (so only the pushes run) unless `end`.
    void over(uint32_t state, bool end = false) {
        // The down is set by hand and the state word chosen by the caller, because the pushes
        // depend on that state. The game over timer starts at the current clock, so the waits
        // below are counted from this call.
        clone(2);
        coop_down[1] = 1;
        wr32(px_[0] + kState, state);
        coop_gameover = 1;
        coop_gameover_t = clock();
        coop_end_seen = end ? 0 : 1;
    }
    // Event 1 is the death push; other event numbers are left out of this count.
    size_t pushes() const {
        size_t n = 0;
        for (uint32_t e : events()) n += e == 1;
        return n;
    }
};

// Pins both limits on the push: more than 700 ms since the last one, and eight tries. The first
// comes at once, the second at 701 ms and not at 700.
TEST_F(CoopDeathFrameOver, LastDeathPushEightTimesALevelSevenHundredApart) {
    over(30);
    LogLines log;
    frame();
    EXPECT_EQ(pushes(), 1u);
    frame(700);
    EXPECT_EQ(pushes(), 1u) << "700 ms is not more than 700";
    frame(1);
    EXPECT_EQ(pushes(), 2u);
    // At 50 ms a frame the gap is first exceeded after 15 frames, 750 ms, so the six pushes left
    // are done within 4500 ms. The rest of the 20 seconds shows that the count stops at eight.
    frames(20000, 50);
    EXPECT_EQ(pushes(), 8u);
    EXPECT_EQ(events().size(), 8u) << "nothing else raised";
    EXPECT_TRUE(log.has("[COOPDEATH] game over: player 2's death (try 1, state 30)\n")) << log.text();
    EXPECT_TRUE(log.has("[COOPDEATH] game over: player 2's death (try 8, state 30)\n"));
    EXPECT_FALSE(log.has("(try 9,"));
    // A new level counts again.
    coop_level_n++;
    frame(701);
    EXPECT_EQ(pushes(), 9u);
}

// States 44 to 46 and 50 hold the push back. 43, 47, 49 and 51 are their neighbours and must let
// it through, which pins both ends of each range.
TEST_F(CoopDeathFrameOver, NoPushWhileFallingOrLying) {
    for (uint32_t state : {43u, 44u, 45u, 46u, 47u, 49u, 50u, 51u}) {
        coop_reset_for_tests();
        // A new fake starts with an empty record, so the pushes counted belong to this state
        // alone.
        input_ = std::make_unique<FakeFn>(kInputStep, 4);
        over(state);
        frame();
        const bool falling = (state >= 44 && state <= 46) || state == 50;
        EXPECT_EQ(pushes(), falling ? 0u : 1u) << state;
    }
}

// Each case differs from a setup that would push in one respect: the down flag cleared, the death
// already marked as under way, or the switch set.
TEST_F(CoopDeathFrameOver, NoPushWithoutADownedPlayerTwoOrBySwitch) {
    const struct {
        const char* what;
        int down, last;
        const char* off;
    } cases[] = {
        {"he is up", 0, 0, nullptr},
        {"his death is under way", 1, 1, nullptr},
        {"switch", 1, 0, "1"},
    };
    for (const auto& k : cases) {
        coop_reset_for_tests();
        input_ = std::make_unique<FakeFn>(kInputStep, 4);
        over(30);
        coop_down[1] = k.down;
        coop_last_p2 = k.last;
        set_switch("MK_COOP_NOP2LASTDEATH", k.off);
        frame();
        EXPECT_EQ(pushes(), 0u) << k.what;
    }
}

// State 50 keeps the death pushes out of the way. The level end needs more than 20000 ms since the
// game over, so nothing happens at 20000 and the request goes out at 20001.
TEST_F(CoopDeathFrameOver, LevelEndTwentySecondsAfterGameOverOnce) {
    over(50, true);
    const uint32_t manager = guest_ram(0x5000);
    wr32(kManagerWord, manager);
    LogLines log;
    frame(20000);
    EXPECT_EQ(end_state_->count(), 0u) << "20000 ms is not more than the wait";
    // Marker values in the guest registers. The step runs in the middle of guest code, so its own
    // call into the guest must hand them back unchanged, the stack pointer included.
    g_eax = 0x1111, g_ecx = 0x2222, g_edx = 0x3333, g_ebx = 0x4444;
    const uint32_t esp = g_esp;
    frame(1);
    EXPECT_EQ(g_eax, 0x1111u);
    EXPECT_EQ(g_ecx, 0x2222u);
    EXPECT_EQ(g_edx, 0x3333u);
    EXPECT_EQ(g_ebx, 0x4444u);
    EXPECT_EQ(g_esp, esp);
    ASSERT_EQ(end_state_->count(), 1u);
    const FakeCall call = end_state_->recorded()[0];
    EXPECT_EQ(call.ecx, manager);
    EXPECT_EQ(call.arg(0), 5u);
    EXPECT_EQ(call.ra, 0x000F1230u);
    // At entry the stack is 8 bytes lower: 4 for the argument and 4 for the return address.
    EXPECT_EQ(call.esp, esp - 8);
    EXPECT_EQ(coop_gameover_t, 0u);
    // Three more full waits, to show that the request is not repeated once the timer is cleared.
    frames(60000, 1000);
    EXPECT_EQ(end_state_->count(), 1u) << "once";
    EXPECT_EQ(count_of(log.text(), "[COOPDEATH] game over: EndMission(5)\n"), 1u) << log.text();
}

// The wait can be set by switch and the comparison stays strict: 1500 fires at 1501 and 0 fires at
// 1, not in the same millisecond. When the game's own level end has been seen, no call comes at
// all.
TEST_F(CoopDeathFrameOver, LevelEndWaitBySwitchAndNotAfterTheGamesOwn) {
    const struct {
        const char* wait;
        bool seen;
        uint32_t at;  // first ms with a call, 0 none within 3 s
    } cases[] = {{"1500", false, 1501}, {"0", false, 1}, {"1500", true, 0}};
    for (const auto& k : cases) {
        coop_reset_for_tests();
        end_state_ = std::make_unique<FakeFn>(0x000F1230, 4);
        over(50, true);
        wr32(kManagerWord, guest_ram(0x5000));
        set_switch("MK_COOP_GAMEOVERWAIT", k.wait);
        coop_end_seen = k.seen;
        const uint32_t t0 = clock();
        // 0 can stand for no call because the earliest possible hit is 1 ms after t0.
        uint32_t first = 0;
        for (int i = 0; i < 3000 && !first; i++) {
            frame(1);
            if (end_state_->count()) first = clock() - t0;
        }
        EXPECT_EQ(first, k.at) << k.wait << " " << k.seen;
    }
}

// The setter writes its word through the manager: without one the request
// waits, and the game's own setter then runs for the manager planted.
TEST_F(CoopDeathFrameOver, LevelEndWaitsForAMissionManager) {
    end_state_.reset();  // the override and the game's setter
    over(50, true);
    wr32(kManagerWord, 0);
    // With a manager of 0, the setter's write at manager + 0x4808 would land on this address. The
    // marker must survive the frames without a manager.
    wr32(0x00004808, 0x5A5A5A5A);
    LogLines log;
    frame(20001);
    // A second frame past the wait: the request is still pending, but the waiting line is logged
    // just once.
    frame(16);
    EXPECT_EQ(coop_end_seen, 0);
    EXPECT_NE(coop_gameover_t, 0u);
    const uint32_t manager = guest_ram(0x5000);
    // Starts at a value other than 5, so the check below sees the setter's own write.
    wr32(manager + 0x4808, 3);
    wr32(kManagerWord, manager);
    frame(16);
    EXPECT_EQ(coop_end_seen, 1);
    EXPECT_EQ(rd32(manager + 0x4808), 5u);
    EXPECT_EQ(rd32(0x00004808), 0x5A5A5A5Au);
    EXPECT_EQ(coop_gameover_t, 0u);
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[COOPDEATH] game over: no mission manager yet, the level end waits\n"), 1u) << text;
    EXPECT_EQ(count_of(text, "[COOPDEATH] game over: EndMission(5)\n"), 1u) << text;
}

// A manager word is accepted from 0x10000 up to 0x87FFFFFF. Just outside, at 0xFFFF and
// 0x88000000, the setter is not called. It is a fake here, so no real manager has to stand at
// these addresses.
TEST_F(CoopDeathFrameOver, ManagerBounds) {
    const struct {
        uint32_t word;
        bool called;
    } cases[] = {{0xFFFF, false}, {0x10000, true}, {0x87FFFFFF, true}, {0x88000000, false}};
    for (const auto& k : cases) {
        coop_reset_for_tests();
        end_state_ = std::make_unique<FakeFn>(0x000F1230, 4);
        over(50, true);
        wr32(kManagerWord, k.word);
        frame(20001);
        EXPECT_EQ(end_state_->count(), k.called ? 1u : 0u) << hex_word(k.word);
        if (k.called) {
            EXPECT_EQ(end_state_->recorded()[0].ecx, k.word);
        }
    }
}

// The queued death needs two things at once: the current player word must be player 1's character,
// and no context may be live (coop_depth 0). Each is broken in turn. The pending flag is cleared
// with the call, so a further frame does not kill him again.
TEST_F(CoopDeathFrameOver, QueuedRealDeathOnceHisViewIsLive) {
    over(50);
    coop_real_death_pending = 1;
    wr32(kPlayer, px_[0]);
    frame();
    EXPECT_EQ(die_->count(), 0u) << "another player's view";
    wr32(kPlayer, p1_);
    coop_depth = 1;
    frame();
    EXPECT_EQ(die_->count(), 0u) << "a context live";
    coop_depth = 0;
    frame();
    ASSERT_EQ(die_->count(), 1u);
    EXPECT_EQ(coop_real_death_pending, 0);
    frame();
    EXPECT_EQ(die_->count(), 1u);
}

// --- weapons after a get-up -------------------------------------------------------------

TEST_F(CoopDeathFrame, AWeaponHiddenDuringTheDownIsShownTwoAndAHalfSecondsAfterTheGetUp) {
    clone(2);
    const uint32_t p2 = px_[0];
    const uint32_t shown = weapon(p2, true), hidden = weapon(p2, false), other = weapon(p1_, true);
    // A frame with everybody up comes first, so that the step notes which weapons are shown.
    // Without that record it could not tell a weapon hidden by the down from one that was hidden
    // before it.
    frame();
    // Down, lying; the game hides his weapons.
    wr32(p2 + kHealth, 0);
    frame(16);
    wr32(p2 + kState, 50);
    for (uint32_t w : {shown, hidden, other}) wr32(w + kFlags, rd32(w + kFlags) & ~0x1000u);
    LogLines log;
    // 18 frames of 500 ms end exactly 9000 ms after the down, which is the respawn frame.
    frames(9000, 500);
    ASSERT_EQ(coop_down[1], 0) << "respawned";
    ASSERT_NE(coop_upwatch[1], 0) << "getting up";
    const uint32_t up_at = static_cast<uint32_t>(coop_upwatch[1]);
    // Moves the clock to exactly 2499 ms after the get-up began, however long ago that was. The
    // weapon is still hidden there and comes back at 2500.
    frame(2499 - (clock() - up_at));
    EXPECT_EQ(rd32(shown + kFlags) & 0x1000u, 0u);
    frame(1);
    // The whole word is compared: bit 0x1000 is back and the other flags are unchanged.
    EXPECT_EQ(rd32(shown + kFlags), 0xA0021001u);
    EXPECT_EQ(rd32(hidden + kFlags), 0xA0020001u) << "hidden before his down";
    EXPECT_EQ(rd32(other + kFlags), 0xA0020001u) << "player 1's, who never went down";
    frame(100);
    EXPECT_EQ(count_of(log.text(), "[COOPDEATH] P2's weapon " + hex_word(shown) + " '?' shown again after his get-up "
                                   "(+110 bit 0x1000)\n"),
              1u)
        << log.text();
}

// The list keeps eight different objects. The first is listed twice but takes one place, the next
// seven fill the list, and the ninth, w[7], is not remembered and so stays hidden.
TEST_F(CoopDeathFrame, WeaponListHoldsEightAndEachOnce) {
    clone(2);
    const uint32_t p2 = px_[0];
    std::vector<uint32_t> w;
    const uint32_t twice = weapon(p2, true);
    coop_wobjs[coop_nwobjs++] = twice;
    for (int i = 0; i < 8; i++) w.push_back(weapon(p2, true));
    frame();
    // Starts the get-up by hand, which skips the down and its wait. The record was made by the
    // frame just before.
    coop_upwatch[1] = static_cast<int>(clock());
    for (uint32_t o : w) wr32(o + kFlags, 0);
    wr32(twice + kFlags, 0);
    frame(2500);
    EXPECT_EQ(rd32(twice + kFlags), 0x1000u);
    for (int i = 0; i < 7; i++) EXPECT_EQ(rd32(w[i] + kFlags), 0x1000u) << i;
    EXPECT_EQ(rd32(w[7] + kFlags), 0u) << "the ninth object";
}

TEST_F(CoopDeathFrame, NoWeaponsShownBySwitch) {
    clone(2);
    set_switch("MK_COOP_NOWPNSHOW", "1");
    const uint32_t w = weapon(px_[0], true);
    frame();
    coop_upwatch[1] = static_cast<int>(clock());
    wr32(w + kFlags, 0);
    frame(2600);
    EXPECT_EQ(rd32(w + kFlags), 0u);
}

// A line is logged only when the state differs from the last one seen, so the second frame in 47
// adds none. The frames sum to 10 + 10 + 2980 = 3000 ms, where the watch still runs; at 3001 it
// ends and its timer goes back to 0.
TEST_F(CoopDeathFrame, GetUpWatchLogsStatesForThreeSeconds) {
    clone(2);
    coop_upwatch[1] = static_cast<int>(clock());
    wr32(px_[0] + kState, 47);
    LogLines log;
    frame(10);
    frame(10);
    wr32(px_[0] + kState, 2);
    frame(2980);
    EXPECT_NE(coop_upwatch[1], 0) << "3000 ms is not more than 3000";
    frame(1);
    EXPECT_EQ(coop_upwatch[1], 0);
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "getting up"), 2u) << text;
    EXPECT_TRUE(log.has("[COOPDEATH] P2 getting up, 10 ms: state 0 -> 47\n")) << text;
    EXPECT_TRUE(log.has("[COOPDEATH] P2 getting up, 3000 ms: state 47 -> 2\n")) << text;
}

// --- enemies ---------------------------------------------------------------------------

TEST_F(CoopDeathFrame, NoRetargetingWithThreeOrFourPlayers) {
    // Enemies are turned only in a two-player game. With three or four the down itself still
    // happens, but no set-target call is made.
    for (int players : {3, 4}) {
        coop_reset_for_tests();
        set_target_ = std::make_unique<FakeFn>(0x00053AE0, 4);
        clone(players);
        const uint32_t e = enemy(px_[0]);
        wr32(px_[0] + kHealth, 0);
        frame();
        EXPECT_EQ(coop_down[1], 1);
        EXPECT_EQ(set_target_->count(), 0u) << players;
        EXPECT_EQ(target_of(e), px_[0]);
    }
}

// Runs the game's own set-target body instead of the recorder, so the target word really changes,
// and checks that the registers and the stack come back as they were.
TEST_F(CoopDeathFrame, SetTargetKeepsTheRegistersAndRunsTheBrainsBody) {
    set_target_.reset();  // the game's body
    clone(2);
    const uint32_t e = enemy(px_[0]);
    coop_chars[coop_nchars++] = 0x0F00;  // no character: never read
    wr32(px_[0] + kHealth, 0);
    g_eax = 0x1111, g_ecx = 0x2222, g_edx = 0x3333;
    const uint32_t esp = g_esp;
    frame();
    EXPECT_EQ(target_of(e), p1_);
    EXPECT_EQ(g_eax, 0x1111u);
    EXPECT_EQ(g_ecx, 0x2222u);
    EXPECT_EQ(g_edx, 0x3333u);
    EXPECT_EQ(g_esp, esp);
}

// --- when the phase does nothing --------------------------------------------------------

TEST_F(CoopDeathFrame, NothingOutsideCloneModeOrWithTheSwitch) {
    const struct {
        const char* what;
        int mode;
        const char* no_death;
        uint32_t character;
        bool versus;
    } cases[] = {
        {"mode 1", 1, nullptr, 0, false},      {"ally mode", 2, nullptr, 0, false},
        {"MK_COOP_NODEATH", 3, "1", 0, false}, {"no character", 3, nullptr, 0xFFFF, false},
        {"versus", 3, nullptr, 0, true},
    };
    for (const auto& k : cases) {
        coop_reset_for_tests();
        clone(2);
        enemy(p1_);
        set_coop_mode(k.mode);
        coop_caches_reset_for_tests();
        set_switch("MK_COOP_NODEATH", k.no_death);
        // A nonzero entry replaces player 2's character with 0xFFFF, an address just below the
        // first guest page, which must be treated as no character.
        if (k.character) coop_p2 = k.character;
        set_versus_on(k.versus);
        coop_down[0] = 1;
        // The down began 100 seconds ago, far past the respawn wait. If the phase ran at all it
        // would respawn player 1, so a flag still at 1 shows that it did not.
        coop_down_t[0] = static_cast<int>(clock()) - 100000;
        wr32(p1_ + kHealth, 0);
        wr32(px_[0] + kHealth, 0);
        frame();
        EXPECT_EQ(coop_down[1], 0) << k.what;
        EXPECT_EQ(coop_down[0], 1) << k.what;
        EXPECT_EQ(hp(p1_), 0) << k.what;
        EXPECT_EQ(set_target_->count(), 0u) << k.what;
    }
}

// --- the preamble ----------------------------------------------------------------------

TEST_F(CoopDeathFrame, TestKillAfterItsDelayOnce) {
    clone(2);
    set_switch("MK_COOP_NODEATH", "1");  // the preamble alone
    set_switch("MK_COOP_P2KILLMS", "400");
    frame();
    // The delay counts from the first frame, not from when the switch was set, and must be
    // exceeded: 400 ms does nothing, 401 kills.
    frame(400);
    EXPECT_EQ(hp(px_[0]), 80) << "400 ms is not more than 400";
    LogLines log;
    frame(1);
    EXPECT_EQ(hp(px_[0]), 0);
    // Health is put back by hand to show that the kill does not fire again a second later.
    wr32(px_[0] + kHealth, 50);
    frame(1000);
    EXPECT_EQ(hp(px_[0]), 50) << "once";
    EXPECT_EQ(count_of(log.text(), "[COOPDEATH] (test) player 2's health to 0\n"), 1u) << log.text();
}

// While the window is open and he is up, the saved visibility bits go back into his weapon's
// flags. The window ends 2 ms ahead: nothing at 0 because he is down, restored at 1, and at 2 it
// is already closed and its end time cleared.
TEST_F(CoopDeathFrame, ReshowWindowWhileItLastsAndHeIsUp) {
    clone(2);
    set_switch("MK_COOP_NODEATH", "1");
    const uint32_t w = guest_ram(0x200);
    coop_np2w = 1;
    coop_p2w[0] = w;
    coop_p2w_vis_n = 1;
    coop_p2w_vis[0] = 0x1000;
    coop_p2_reshow_until = clock() + 2;
    coop_down[1] = 1;
    frame();
    EXPECT_EQ(rd32(w + kFlags), 0u) << "down";
    coop_down[1] = 0;
    frame(1);
    EXPECT_EQ(rd32(w + kFlags), 0x1000u);
    wr32(w + kFlags, 0);
    frame(1);
    EXPECT_EQ(rd32(w + kFlags), 0u) << "the window's end";
    EXPECT_EQ(coop_p2_reshow_until, 0u);
}

// Two enemies after the downed player, with brain pointers on either side of the first guest page:
// 0xFFFF is skipped and 0x10000 is used.
TEST_F(CoopDeathFrame, BrainsFromTheFirstGuestPage) {
    clone(2);
    const uint32_t low = enemy(px_[0]), first = enemy(px_[0]);
    wr32(low + 0x494, 0xFFFF);
    wr32(first + 0x494, 0x10000);
    wr32(0x10000 + kBrainTarget, px_[0]);
    wr32(px_[0] + kHealth, 0);
    frame();
    ASSERT_EQ(set_target_->count(), 1u);
    EXPECT_EQ(set_target_->recorded()[0].ecx, 0x10000u);
    // This brain lies at a fixed address and not in a block from guest_ram, so its target word is
    // put back to 0 by hand.
    wr32(0x10000 + kBrainTarget, 0);
}

// The end time minus the clock is judged as a signed 32-bit number, which keeps working when the
// clock wraps. 0x7FFFFFFF ahead is the largest positive difference and still open; 0x80000000 and
// 0xFFFFFFFF are negative, so they count as past.
TEST_F(CoopDeathFrame, ReshowWindowEndsByTheSignedDifference) {
    clone(2);
    set_switch("MK_COOP_NODEATH", "1");
    const uint32_t w = guest_ram(0x200);
    coop_np2w = 1;
    coop_p2w[0] = w;
    coop_p2w_vis_n = 1;
    coop_p2w_vis[0] = 0x1000;
    for (uint32_t ahead : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        wr32(w + kFlags, 0);
        coop_p2_reshow_until = clock() + ahead;
        frame();
        const bool open = ahead == 0x7FFFFFFFu;
        EXPECT_EQ(rd32(w + kFlags), open ? 0x1000u : 0u) << hex_word(ahead);
        EXPECT_EQ(coop_p2_reshow_until, open ? clock() + ahead : 0u) << hex_word(ahead);
    }
}

// --- diagnostics and test switches ---------------------------------------------------------

TEST_F(CoopDeathFrame, CharacterDumpEveryThreeSeconds) {
    clone(2);
    set_switch("MK_COOP_NODEATH", "1");
    set_switch("MK_P2DUMP", "1");
    // 0x5FC is the last word the dump prints, so changing it between dumps tells the two lines
    // apart.
    wr32(px_[0] + 0x5FC, 0xCAFEF00Du);
    LogLines log;
    frame();
    // Exactly 3000 ms gives no second dump; the next millisecond does.
    frame(3000);
    wr32(px_[0] + 0x5FC, 0x12345678u);
    frame(1);
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[P2DUMP]"), 2u) << text;
    EXPECT_TRUE(log.has("[P2DUMP] 0:001741C0 4:00000000 ")) << text;
    // 0x50 is the planted health of 80 and 0x12C the maximum of 300, each printed after its offset
    // in hex.
    EXPECT_TRUE(log.has(" 2FC:00000050 300:0000012C ")) << text;
    EXPECT_TRUE(log.has(" 5F8:00000000 5FC:CAFEF00D\n")) << text;
    EXPECT_TRUE(log.has(" 5FC:12345678\n")) << text;
    EXPECT_FALSE(log.has(" 600:"));
}

// Runs both ways round: entry 0 has player 1 lying and player 2 moved to him, entry 1 the reverse.
// The 60-second respawn wait keeps the downed player down well past the 5-second mark.
TEST_F(CoopDeathFrame, TestNearPutsThePartnerBesideTheDownedOnceAfterFiveSeconds) {
    for (int downed : {0, 1}) {
        coop_reset_for_tests();
        clone(2, "60000");
        set_switch("MK_COOP_TESTNEAR", "1");
        const uint32_t lying = downed ? px_[0] : p1_, mover = downed ? p1_ : px_[0];
        // These values and the sum 4.5 + 2 = 6.5 are exact in a float, so the positions can be
        // compared for equality.
        const float at[3] = {4.5f, -7.25f, 1.5f};
        for (uint32_t a = 0; a < 3; a++) wrf(lying + 0xF0 + 4 * a, at[a]);
        wr32(lying + kHealth, 0);
        LogLines log;
        frame();
        ASSERT_EQ(coop_down[downed], 1);
        const float x0 = rdf(mover + 0xF0);
        frame(4999);
        EXPECT_EQ(rdf(mover + 0xF0), x0) << downed;
        frame(1);
        for (uint32_t a = 0; a < 3; a++) {
            // The mover lands 2 units along x from the one lying, with the other two coordinates
            // equal. Both position copies, at +0xF0 and +0x90, must agree.
            const float want = at[a] + (a == 0 ? 2.0f : 0.0f);
            EXPECT_EQ(rdf(mover + 0xF0 + 4 * a), want) << downed << " " << a;
            EXPECT_EQ(rdf(mover + 0x90 + 4 * a), want) << downed << " " << a;
        }
        // Takes him away again, to show that he is not pulled back during the same down.
        wrf(mover + 0xF0, 100.0f);
        frame(1000);
        EXPECT_EQ(rdf(mover + 0xF0), 100.0f) << "once per down";
        EXPECT_EQ(count_of(log.text(), downed ? "[COOPDEATH] test: P1 put beside the downed P2\n"
                                              : "[COOPDEATH] test: P2 put beside the downed P1\n"),
                  1u)
            << log.text();
        set_switch("MK_COOP_TESTNEAR", nullptr);
    }
}

// The scan raises event 0 at the down, its first candidate 28 at 500 ms, and logs the states seen
// at 2000 ms, 1500 after the candidate. Event 1, the get-up, has been raised by the next frame.
// The 600-second wait keeps a respawn from cutting this short.
TEST_F(CoopDeathFrame, DownScanRaisesEachEventThenTheGetUpAndLogsTheStates) {
    clone(2, "600000");
    set_switch("MK_COOP_DOWNSCAN", "1");
    set_switch("MK_COOP_NODOWNPOSE", "1");
    wr32(p1_ + kState, 50);
    wr32(p1_ + kHealth, 0);
    {
        LogLines early;
        frame();
        ASSERT_EQ(coop_down[0], 1);
        EXPECT_EQ(events(), (std::vector<uint32_t>{0}));
        frame(499);
        frame(1);
        EXPECT_EQ(events(), (std::vector<uint32_t>{0, 28}));
        wr32(p1_ + kState, 47);
        frame(100);
        // A return to 50 adds nothing: the summary lists each state once, so 50, 47, 50 is logged
        // as two seen.
        wr32(p1_ + kState, 50);
        frame(100);
        frame(1299);
        EXPECT_FALSE(early.has("[COOPDOWNSCAN]")) << early.text();
    }
    LogLines log;
    frame(1);
    // The summary prints the clock of the frame that wrote it, so it is taken before the clock
    // moves on.
    const uint32_t logged_at = clock();
    frame(16);
    EXPECT_EQ(events(), (std::vector<uint32_t>{0, 28, 1}));
    EXPECT_TRUE(log.has("[COOPDOWNSCAN] event 0 then 28: states 50 47 0 0 0 0 0 0 (2 seen, now " +
                        std::to_string(logged_at) + ", hp 1)\n"))
        << log.text();
}

// The scan starts when player 2 is first seen in state 50, here 50 ms into the down, and tries the
// next event after 2000 ms there. When one moves him out, event 1 is raised to bring him back, and
// the next candidate waits 7000 ms from that moment.
TEST_F(CoopDeathFrame, DeadScanWhileHeLiesAndTheWaitAfterHeLeavesIt) {
    clone(2, "600000");
    set_switch("MK_COOP_DEADSCAN", "1");
    set_switch("MK_COOP_NODOWNPOSE", "1");
    const uint32_t p2 = px_[0];
    wr32(p2 + kHealth, 0);
    frame();
    LogLines log;
    frame(40);
    wr32(p2 + kState, 50);
    frame(10);
    EXPECT_EQ(events(), (std::vector<uint32_t>{1}));
    frame(1999);
    frame(1);
    EXPECT_EQ(events(), (std::vector<uint32_t>{1, 2}));
    wr32(p2 + kState, 30);
    frame(10);
    EXPECT_EQ(events(), (std::vector<uint32_t>{1, 2, 1})) << "the death event after the one that moved him";
    // The fake input call changes no state, so the test itself plays the game's part and lays him
    // down again.
    wr32(p2 + kState, 50);
    frame(6999);
    EXPECT_EQ(events().size(), 3u) << "waiting";
    frame(1);
    EXPECT_EQ(events(), (std::vector<uint32_t>{1, 2, 1, 3}));
    const std::string& text = log.text();
    EXPECT_TRUE(log.has("[COOPDEADSCAN] P2 in 50 at 50 ms down: scan starts\n")) << text;
    EXPECT_TRUE(log.has("[COOPDEADSCAN] input 2: 50 -> 30 (hp 1)\n")) << text;
    EXPECT_TRUE(log.has("[COOPDEADSCAN] back: state 50\n")) << text;
    EXPECT_EQ(count_of(text, "scan starts"), 1u);
}

// While player 1 is in state 47 the scan raises the next event once more than 300 ms have passed
// since the last. It stays quiet in another state, outside player 2's step and while player 1 is
// down.
TEST_F(CoopDeathFrame, ReviveScanWhilePlayerOneGetsUp) {
    clone(2);
    set_switch("MK_COOP_REVIVESCAN", "1");
    wr32(p1_ + kState, 47);
    LogLines log;
    frame();
    frame(300);
    EXPECT_EQ(events(), (std::vector<uint32_t>{0})) << "300 ms is not more than 300";
    frame(1);
    EXPECT_EQ(events(), (std::vector<uint32_t>{0, 1}));
    wr32(p1_ + kState, 2);
    frame(400);
    EXPECT_EQ(events().size(), 2u);
    wr32(p1_ + kState, 47);
    // State 47 would allow the next event, but slot 1 is not player 2's, so this step must raise
    // none.
    coop_slot_set(1);
    frame(400);
    coop_slot_set(0);
    EXPECT_EQ(events().size(), 2u) << "player 2's step only";
    coop_down[0] = 1;
    coop_down_t[0] = static_cast<int>(clock());
    set_switch("MK_COOP_NODOWNPOSE", "1");
    frame(400);
    EXPECT_EQ(events().size(), 2u) << "down";
    const std::string& text = log.text();
    EXPECT_TRUE(log.has("[COOPREVIVE] P1 state now 47\n[COOPREVIVE] state 47: raising event 0\n")) << text;
    EXPECT_TRUE(log.has("[COOPREVIVE] state 47: raising event 1\n")) << text;
    EXPECT_TRUE(log.has("[COOPREVIVE] P1 state now 2\n")) << text;
    // Three changes are logged: to 47, to 2 and to 47 again.
    EXPECT_EQ(count_of(text, "P1 state now"), 3u) << text;
}

}  // namespace VAVODO_TEST_FILE
