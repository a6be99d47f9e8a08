// Control locks: player 1's control bit put back, the control logs and the
// hold test, and the lock mirror from player 1 to the extra player.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "kernel/handles.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_test.h"
#include "support/guest_snapshot.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

// Checks three per-frame steps on player 1's control state: coop_p1_ctl_back() sets his control
// bit again, coop_lock_mirror() carries his locks over to an extra player, and coop_ctl_logs()
// writes the control lines and runs the hold test. The state lives in two places, lock bytes and
// flags in the character itself and a word in the component that +0x494 points to, and the tests
// write both and read them back. In the component word 0x8000 is the control bit and 0x10000 the
// second lock. Results also depend on the selected slot, its take-over time and the test clock,
// which the tests move by hand.
constexpr uint32_t kScreen = 0x004AD050;
constexpr uint32_t kState = 0x408, kLockA = 0x464, kLockB = 0x465, kFlags2 = 0x49C;

class CoopControlLocks : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        p1 = plant_character(10.0f, 20.0f, 1);
        p2 = plant_character(12.0f, 20.0f, 1);
        // The component addresses are kept here because some tests overwrite the pointer at +0x494
        // and still need the real component to check or restore.
        c1 = rd32(p1 + 0x494);
        c2 = rd32(p2 + 0x494);
        wr32(kPlayer, p1);
        wr32(p1 + kState, 7);
        coop_first_char = p1;
        take_by_hand(0, p2);
        // Exactly 5000 ms before the clock, a distance the hold test below relies on for its
        // delay.
        coop_p2_t0 = static_cast<uint32_t>(now()) - 5000;
        wr32(kScreen, 6);
        mk_hud_drawn_ms = now();
    }
    void TearDown() override {
        // A film row leaves a handle behind, which would count as a film in play for the next row
        // or test.
        g_movie_handle = 0;
        CoopTest::TearDown();
    }
    void fresh() {
        TearDown();
        SetUp();
    }
    uint32_t p1 = 0, p2 = 0, c1 = 0, c2 = 0;
};

// --- player 1's control put back -------------------------------------------------

TEST_F(CoopControlLocks, PlayerOnesControlComesBackUnlessTheHudIsAwayInPlay) {
    const struct {
        const char* what;
        uint32_t screen;
        bool film;
        int64_t hud_age;
        bool set;
    } cases[] = {
        {"the HUD stamped later than the clock (a clock change)", 6, false, -1, true},
        {"the HUD drawn this frame", 6, false, 0, true},
        {"the HUD drawn 300 ms ago", 6, false, 300, true},
        {"no HUD for 301 ms", 6, false, 301, false},
        {"another screen", 8, false, 5000, true},
        {"a film in play", 6, true, 5000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        wr32(kScreen, c.screen);
        g_movie_handle = c.film ? 0x1234 : 0;
        mk_hud_drawn_ms = now() - static_cast<uint64_t>(c.hud_age);
        wr32(c1, 0xFFFF7FFF);  // every bit but control
        LogLines log;
        coop_p1_ctl_back();
        EXPECT_EQ(rd32(c1), c.set ? 0xFFFFFFFFu : 0xFFFF7FFFu);
        EXPECT_EQ(log.text(), c.set ? "[COOPCTL] player 1's control put back (c+0 FFFFFFFF, state 7)\n" : "");
    }
}

TEST_F(CoopControlLocks, ThePutBackNeedsPlayerTwosStepAndHisTakeOver) {
    const uint32_t p3 = plant_character(14.0f, 20.0f, 1);
    take_by_hand(1, p3);
    // A 1 in first_char or component stands for the real address, which isn't known until the
    // fixture has run. Other values are used as they are.
    const struct {
        const char* what;
        int slot;
        uint32_t first_char;  // 1: player 1's character
        bool taken;
        const char* keep;
        uint32_t component;  // 1: his own
        bool set;
    } cases[] = {
        {"player 2's step", 0, 1, true, nullptr, 1, true},
        {"player 3's step", 1, 1, true, nullptr, 1, false},
        {"no character of player 1", 0, 0, true, nullptr, 1, false},
        {"before the take-over", 0, 1, false, nullptr, 1, false},
        {"MK_COOP_P1CTLKEEP", 0, 1, true, "1", 1, false},
        {"a component at the lowest object address", 0, 1, true, nullptr, 0x00010000, true},
        {"a component below the objects", 0, 1, true, nullptr, 0x0000FFFF, false},
        {"a component past the objects", 0, 1, true, nullptr, 0x88000000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_switch("MK_COOP_P1CTLKEEP", c.keep);
        coop_slot_set(c.slot);
        coop_first_char = c.first_char == 1 ? p1 : c.first_char;
        const uint32_t t0 = coop_p2_t0;
        coop_p2_t0 = c.taken ? static_cast<uint32_t>(now()) - 5000 : 0;
        const uint32_t component = c.component == 1 ? c1 : c.component;
        wr32(p1 + 0x494, component);
        wr32(c1, 0x00010000);
        // Written just for rows that expect a change, since the out-of-range addresses must not be
        // touched by the test either. The word starts with the second lock on and control off, so
        // success reads 0x00018000 and shows the lock was kept.
        if (c.set) wr32(component, 0x00010000);
        // Taken after all of the row's own writes, so any difference it reports comes from the
        // call.
        GuestSnapshot before;
        coop_p1_ctl_back();
        if (c.set)
            EXPECT_EQ(rd32(component), 0x00018000u);
        else
            EXPECT_EQ(before.changes(), "");
        // The time goes back before slot 0 is selected again, because coop_p2_t0 belongs to the
        // slot selected at that moment.
        coop_p2_t0 = t0;
        coop_slot_set(0);
        wr32(p1 + 0x494, c1);
    }
}

TEST_F(CoopControlLocks, TenPutBacksAreLoggedInTheRun) {
    LogLines log;
    // Eleven put-backs against a limit of ten lines: the last one still sets the bit, but
    // silently. The limit is on the log, not on the repair.
    for (int i = 0; i < 11; i++) {
        wr32(c1, 0);
        coop_p1_ctl_back();
        EXPECT_EQ(rd32(c1), 0x8000u);
    }
    coop_p1_ctl_back();  // already on: nothing to put back
    EXPECT_EQ(count_of(log.text(), "[COOPCTL] "), 10u);
}

// --- the lock mirror -------------------------------------------------------------

TEST_F(CoopControlLocks, HisLockBytesFollowPlayerOnesWithOneLinePerNewPair) {
    // With the control bit already on and no second lock to copy, the mirror leaves this word
    // alone. A change would add a component line and break the exact log text below.
    wr32(c2, 0x00008000);  // his component word as the mirror keeps it
    LogLines log;
    wr8(p1 + kLockA, 1);
    wr8(p1 + kLockB, 0);
    coop_lock_mirror();
    EXPECT_EQ(rd8(p2 + kLockA), 1u);
    EXPECT_EQ(rd8(p2 + kLockB), 0u);
    coop_lock_mirror();
    // The game clears his bytes: copied again, the same pair unlogged.
    wr8(p2 + kLockA, 0);
    // Whether a line is due depends on the pair last logged, not on his bytes, so a game that
    // clears them every frame doesn't flood the log.
    coop_lock_mirror();
    EXPECT_EQ(rd8(p2 + kLockA), 1u);
    // A new pair of player 1's.
    wr8(p1 + kLockA, 0);
    wr8(p1 + kLockB, 1);
    coop_lock_mirror();
    EXPECT_EQ(rd8(p2 + kLockA), 0u);
    EXPECT_EQ(rd8(p2 + kLockB), 1u);
    EXPECT_EQ(rd8(p1 + kLockA), 0u) << "player 1's are never written";
    EXPECT_EQ(log.text(),
              "[COOP2] lock flags +464/+465 for player 2: 0 0 -> 1 0 (player 1's)\n"
              "[COOP2] lock flags +464/+465 for player 2: 1 0 -> 0 1 (player 1's)\n");
}

TEST_F(CoopControlLocks, EachSlotRemembersItsOwnLoggedPair) {
    const uint32_t p3 = plant_character(14.0f, 20.0f, 1);
    take_by_hand(1, p3);
    wr8(p1 + kLockA, 1);
    LogLines log;
    coop_lock_mirror();
    // Player 3 gets the same 1 0 pair that was just logged for player 2. A memory shared by the
    // slots would drop his line and leave a count of 1.
    coop_slot_set(1);
    coop_lock_mirror();
    coop_slot_set(0);
    EXPECT_EQ(rd8(p3 + kLockA), 1u);
    EXPECT_EQ(count_of(log.text(), "[COOP2] lock flags "), 2u);
}

TEST_F(CoopControlLocks, HisSecondLockFollowsPlayerOnesAndHisControlStaysOn) {
    // By default the second lock comes from player 1, control is forced on and his other bits
    // stay: 0x00000005 with player 1's 0x00010000 gives 0x00018005. With MK_COOP_CTLMIRROR control
    // is copied too, and player 1 has it off in that row, so the result is 0x00010005.
    const struct {
        uint32_t p1_word, p2_word, after, mirrored;
    } cases[] = {
        {0x00010000, 0x00000005, 0x00018005, 0x00010005},
        {0xFFFE7FFF, 0x00018000, 0x00008000, 0x00000000},  // neither lock bit of player 1's
        {0xFFFEFFFF, 0x00000000, 0x00008000, 0x00008000},  // his control bit alone
        {0xFFFF7FFF, 0xFFFE7FFF, 0xFFFFFFFF, 0xFFFF7FFF},  // his second lock alone
    };
    for (const bool mirror : {false, true}) {
        set_switch("MK_COOP_CTLMIRROR", mirror ? "1" : nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.p1_word << " " << c.p2_word << (mirror ? " mirrored" : ""));
            wr32(c1, c.p1_word);
            wr32(c2, c.p2_word);
            coop_lock_mirror();
            EXPECT_EQ(rd32(c2), mirror ? c.mirrored : c.after);
            EXPECT_EQ(rd32(c1), c.p1_word);
        }
    }
}

TEST_F(CoopControlLocks, TheComponentWordIsWrittenOnlyWhenItChangesWithTenLinesPerSlot) {
    wr32(c2 + 0x30, 0x00400000);
    LogLines log;
    for (int i = 0; i < 12; i++) {
        wr32(c1, 0x00010000);
        // A new low part each round, 5 to 16, without control or the second lock, so the first
        // call of every round has something to write. That makes twelve changes for ten lines.
        wr32(c2, 0x00000005 + static_cast<uint32_t>(i));
        coop_lock_mirror();
        coop_lock_mirror();  // no change: no line
    }
    EXPECT_EQ(count_of(log.text(), "[COOP2] component lock bits "), 10u);
    EXPECT_TRUE(log.has("[COOP2] component lock bits for player 2: c+0 00000005 -> 00018005, c+30 00400000 -> 00400000\n"));
    // The word at +0x30 appears in the line but is not mirrored, so it must keep its value.
    EXPECT_EQ(rd32(c2 + 0x30), 0x00400000u);
}

TEST_F(CoopControlLocks, TheMirrorNeedsBothCharactersAndItsSwitchAndComponentsForTheWord) {
    const struct {
        const char* what;
        bool has_p2;
        uint32_t player;  // 1: player 1's character
        const char* off;
        // The two results are separate: a component out of range stops the component word, but the
        // lock bytes, which lie in the character, are still copied. A missing character or the
        // switch stops both.
        uint32_t p1_component, p2_component;  // 1: their own
        bool bytes, word;
    } cases[] = {
        {"both", true, 1, nullptr, 1, 1, true, true},
        {"no character of his", false, 1, nullptr, 1, 1, false, false},
        {"no guest player", true, 0, nullptr, 1, 1, false, false},
        {"the player pointer below the objects", true, 0x0000FFFF, nullptr, 1, 1, false, false},
        {"MK_COOP_NOLOCKMIRROR", true, 1, "1", 1, 1, false, false},
        {"his component at the lowest object address", true, 1, nullptr, 1, 0x00010000, true, true},
        {"player 1's component below the objects", true, 1, nullptr, 0x0000FFFF, 1, true, false},
        {"his component below the objects", true, 1, nullptr, 1, 0x0000FFFF, true, false},
        {"player 1's component past the objects", true, 1, nullptr, 0x88000000, 1, true, false},
        {"his component past the objects", true, 1, nullptr, 1, 0x88000000, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        set_switch("MK_COOP_NOLOCKMIRROR", c.off);
        if (!c.has_p2) coop_p2 = 0;
        wr32(kPlayer, c.player == 1 ? p1 : c.player);
        wr32(p1 + 0x494, c.p1_component == 1 ? c1 : c.p1_component);
        wr32(p2 + 0x494, c.p2_component == 1 ? c2 : c.p2_component);
        // The component that should receive the word. It differs from c2 in the row with the
        // lowest object address, which is why the start value is written there as well.
        const uint32_t his = c.p2_component == 1 ? c2 : c.p2_component;
        wr8(p1 + kLockA, 1);
        wr32(c1, 0x00010000);
        wr32(c2, 0x00000005);
        if (c.word) wr32(his, 0x00000005);
        coop_lock_mirror();
        EXPECT_EQ(rd8(p2 + kLockA), c.bytes ? 1u : 0u);
        // Where no word is due, c2 is read instead of the bad address and must still hold
        // 0x00000005.
        EXPECT_EQ(rd32(c.word ? his : c2), c.word ? 0x00018005u : 0x00000005u);
    }
}

// --- the control logs and the hold test ------------------------------------------

TEST_F(CoopControlLocks, PlayerOnesControlLineOnAChangeAtMostEvery250Ms) {
    set_switch("MK_COOP_P1CTL", "1");
    // The line shows this word masked with 0x18000, so the 5 is missing from the expected text.
    // The comparison uses more than that: the loop below flips 0x100 in it and still expects a
    // line.
    wr32(c1, 0x00018005);
    wr32(c1 + 0x30, 0x00000003);
    wr32(p1 + 0x42C, 0x11);
    wr32(p1 + 0x428, 0x22);
    wr32(p1 + 0x3E4, 0x33);
    wr32(p1 + 0x3E0, 0x44);
    wr32(p1 + kFlags2, 0x55);
    wr32(p1 + 0x110, 0x1000);
    // One 32-bit write covers both lock bytes, +0x464 and +0x465, as the line prints them in a
    // single word.
    wr32(p1 + kLockA, 0x0101);
    {
        LogLines log;
        coop_ctl_logs();
        EXPECT_EQ(log.text(),
                  "[P1CTL] t 50000 st 7 mask 00000011 00000022 in 00000033 00000044 49C 00000055 110 00001000 464 "
                  "00000101 c0 00018000 c30 00000003 at 10.0 20.0\n");
    }
    // Each watched word alone makes a line once 250 ms have gone by.
    const struct {
        const char* what;
        uint32_t address;
    } watched[] = {{"state", p1 + kState}, {"+42C", p1 + 0x42C}, {"+428", p1 + 0x428}, {"+49C", p1 + kFlags2},
                   {"+110", p1 + 0x110},   {"+464", p1 + kLockA},  {"c+0", c1},         {"c+30", c1 + 0x30}};
    for (const auto& w : watched) {
        SCOPED_TRACE(w.what);
        LogLines log;
        wr32(w.address, rd32(w.address) ^ 0x00000100);
        // The change is already there at 249 ms and must be held back, not lost: 1 ms later the
        // same change makes its line. Each round therefore starts exactly at the time of the last
        // line.
        now() += 249;
        coop_ctl_logs();
        EXPECT_EQ(log.text(), "") << "249 ms after the last line";
        now() += 1;
        LogLines later;
        coop_ctl_logs();
        EXPECT_EQ(count_of(later.text(), "[P1CTL] "), 1u);
    }
    // Unchanged, or only the words the line shows besides: no line.
    LogLines log;
    now() += 1000;
    coop_ctl_logs();
    // +0x3E4 and the x position at +0xF0 are printed but not watched. Position changes all the
    // time while walking, so watching it would mean a line every 250 ms.
    wr32(p1 + 0x3E4, 0x99);
    wr32(p1 + 0xF0, 0x99);
    now() += 1000;
    coop_ctl_logs();
    EXPECT_EQ(log.text(), "");
}

TEST_F(CoopControlLocks, PlayerOnesControlLineNeedsPlayerTwosStepAndHisTakeOver) {
    set_switch("MK_COOP_P1CTL", "1");
    const uint32_t p3 = plant_character(14.0f, 20.0f, 1);
    take_by_hand(1, p3);
    LogLines log;
    coop_slot_set(1);
    // Slot 1 gets a valid take-over time, so its slot number alone must keep the line away. After
    // that slot 0 is right but its time of 0 means no take-over.
    coop_p2_t0 = static_cast<uint32_t>(now()) - 5000;
    coop_ctl_logs();
    coop_slot_set(0);
    coop_p2_t0 = 0;
    coop_ctl_logs();
    EXPECT_EQ(log.text(), "");
}

TEST_F(CoopControlLocks, TheControlLineOfAllPlayersComesWhenAKeyChanges) {
    set_coop_mode(3);
    set_players(3);
    set_switch("MK_COOP_CTLLOG", "1");
    // Shown as 18000, since the line keeps just the control and second lock bits of the word.
    wr32(c1, 0xFFFF8005);
    wr32(p2 + kState, 12);
    wr8(p2 + kLockA, 1);
    LogLines log;
    coop_ctl_logs();
    coop_ctl_logs();  // unchanged
    // The clock hasn't moved, and the second line carries the same t 50000. Unlike the [P1CTL]
    // line, this one has no minimum gap between lines.
    wr8(p1 + kLockB, 1);
    coop_ctl_logs();
    char line[400];
    // Built at run time because the planted addresses are not fixed. The two lk digits are the
    // bytes at +0x464 and +0x465, so player 1 goes from 00 to 01. Player 3 reads as zeros, as no
    // character was taken for him here.
    std::snprintf(line, sizeof line,
                  "[CTL] t 50000 cur %08X: P1 %08X c0 18000 st 7 lk 00 P2 %08X c0 00000 st 12 lk 10 P3 00000000 c0 00000 "
                  "st 0 lk 00 P4 00000000 c0 00000 st 0 lk 00\n",
                  p1, p1, p2);
    std::string expected = line;
    std::snprintf(line, sizeof line,
                  "[CTL] t 50000 cur %08X: P1 %08X c0 18000 st 7 lk 01 P2 %08X c0 00000 st 12 lk 10 P3 00000000 c0 00000 "
                  "st 0 lk 00 P4 00000000 c0 00000 st 0 lk 00\n",
                  p1, p1, p2);
    expected += line;
    EXPECT_EQ(log.text(), expected);
}

TEST_F(CoopControlLocks, TheHoldTestSetsPlayerOnesBitAfterItsDelayWithALineASecond) {
    set_switch("MK_TEST49C80", "5000");
    wr32(p1 + kFlags2, 0x00000101);
    LogLines log;
    // The delay must be exceeded, not just reached: nothing happens at 5000 ms, and the bit is set
    // at 5001.
    coop_ctl_logs();  // exactly 5000 ms after the take-over
    EXPECT_EQ(rd32(p1 + kFlags2), 0x00000101u);
    now() += 1;
    coop_ctl_logs();
    EXPECT_EQ(rd32(p1 + kFlags2), 0x00000181u);
    // Clears bit 0x80 as the game might. The test bit has to be set again on the next call, 0x101
    // to 0x181, even when no line is due.
    wr32(p1 + kFlags2, 0x00000101);
    now() += 999;
    coop_ctl_logs();  // set again, unlogged
    EXPECT_EQ(rd32(p1 + kFlags2), 0x00000181u);
    // Now 1000 ms since the first line, so the second one is due. Its t counts from the take-over,
    // 6001, and not from the clock as in the other control lines.
    now() += 1;
    coop_ctl_logs();
    EXPECT_EQ(log.text(),
              "[T80] t 5001 +49C 00000181 at 10.0 20.0 st 7\n"
              "[T80] t 6001 +49C 00000181 at 10.0 20.0 st 7\n");
}

}  // namespace
