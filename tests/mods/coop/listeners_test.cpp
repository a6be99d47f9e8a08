// The listener watch and copy between player 1's body member and the extra
// player's, and the auto-target of the extra player's brain.
#include <cstdint>
#include <string>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_listeners.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/versus/vs_state.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// A character points to its body member at 0x3D0. In the body the pairs take 8 bytes each from
// 0x74 up to the count at 0x174, which leaves room for 32.
constexpr uint32_t kBody = 0x3D0, kPairs = 0x74, kCount = 0x174;
// The target offset counts from the brain that kBrain points to; the health and role offsets count
// from the character.
constexpr uint32_t kBrain = 0x494, kTarget = 0x98, kHealth = 0x2FC, kRole = 0x114;
// The aim words of the slots lie 332 bytes apart, slot 0's first, and bit 0x4000 in one means its
// player is aiming.
constexpr uint32_t kAimWord = 0x006B28D8, kPortBytes = 332, kAiming = 0x4000;

// --- the listener watch and copy ---

class CoopListeners : public CoopTest {
protected:
    // Gives each character a body of its own. The copy refuses a shared one, so the fixture must
    // not plant one for both.
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        p1_ = plant_character(0, 0, 1);
        p2_ = plant_character(5, 0, 1);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        take_by_hand(0, p2_);
        p1_body_ = plant_body(p1_);
        p2_body_ = plant_body(p2_);
    }
    // 0x200 bytes cover the pairs and the count behind them.
    uint32_t plant_body(uint32_t c) {
        const uint32_t m = guest_ram(0x200);
        wr32(c + kBody, m);
        return m;
    }
    // A listener object whose vtable word is `vtable`.
    uint32_t plant_listener(uint32_t vtable) {
        const uint32_t l = guest_ram(0x10);
        wr32(l, vtable);
        return l;
    }
    // The first word of a pair is the listener, which the watch compares and prints. The second
    // goes along in the copy.
    static void set_pair(uint32_t m, uint32_t i, uint32_t listener, uint32_t second) {
        wr32(m + kPairs + 8 * i, listener);
        wr32(m + kPairs + 8 * i + 4, second);
    }
    // n pairs {0xA000 + i, 0x500 + i} (listeners below 0x10000: no vtable
    // read) and the count n.
    static void fill(uint32_t m, uint32_t n) {
        // Pairs from n on keep what they held.
        for (uint32_t i = 0; i < n; i++) set_pair(m, i, 0xA000u + i, 0x500u + i);
        // Must come after the pairs: with n = 33 the last pair starts at 0x74 + 8 * 32 = 0x174, on
        // the count itself, and would overwrite it.
        wr32(m + kCount, n);
    }
    // All 64 words, both halves of the 32 pairs, whatever the count says.
    static std::vector<uint32_t> pairs(uint32_t m) {
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < 64; i++) words.push_back(rd32(m + kPairs + 4 * i));
        return words;
    }
    // The list of player 1's line of one watch.
    std::string watched_list() {
        // Works for a full list of 32 that has changed since the last watch; otherwise no line is
        // written and the test fails here.
        LogLines log;
        coop_listener_watch();
        const std::string& text = log.text();
        const size_t colon = text.find("P1's listeners (32):");
        if (colon == std::string::npos) {
            ADD_FAILURE() << text;
            return "";
        }
        // 20 is the length of the label searched for, so the result starts at the blank before the
        // first entry and ends before the line break.
        const size_t from = colon + 20;
        return text.substr(from, text.find('\n', from) - from);
    }
    uint32_t p1_ = 0, p2_ = 0, p1_body_ = 0, p2_body_ = 0;
};

// An entry is the listener's address and the low 24 bits of its vtable word, so 0xAB123456 prints
// as 123456. An address below 0x10000 is not read and prints 000000.
TEST_F(CoopListeners, TheWatchLogsEachListWithVtablesAndWeaponMarks) {
    const uint32_t own = plant_listener(0xAB123456), bare = 0x00001234;
    const uint32_t p1_weapon = plant_listener(0x00174980), p2_copy = plant_listener(0x00174981);
    // One weapon pair: the original is marked P1w and the copy P2w, whichever player's list they
    // stand in.
    coop_nwpn = 1;
    coop_wpn_orig[0] = p1_weapon;
    coop_wpn_copy[0] = p2_copy;
    set_pair(p1_body_, 0, own, 7);
    set_pair(p1_body_, 1, bare, 7);
    set_pair(p1_body_, 2, p1_weapon, 7);
    set_pair(p1_body_, 3, p2_copy, 7);
    wr32(p1_body_ + kCount, 4);
    set_pair(p2_body_, 0, own, 0);
    wr32(p2_body_ + kCount, 1);
    LogLines log;
    coop_listener_watch();
    const std::string want_p1 = "[COOPLL] t 50000 P1's listeners (4): " + hex_word(own) + "/123456 00001234/000000 " +
                                hex_word(p1_weapon) + "/174980=P1w " + hex_word(p2_copy) + "/174981=P2w\n";
    const std::string want_twin = "[COOPLL] t 50000 twin's listeners (1): " + hex_word(own) + "/123456\n";
    // Searched as one string, so the twin's line must follow player 1's directly.
    EXPECT_TRUE(log.has(want_p1 + want_twin)) << log.text();
}

// The signature is built from the listeners of the list, and a line is written when it differs
// from the last one seen.
TEST_F(CoopListeners, TheWatchLogsOnlyChangedSignatures) {
    fill(p1_body_, 3);
    {
        LogLines log;
        coop_listener_watch();
        coop_listener_watch();
        EXPECT_EQ(count_of(log.text(), "P1's listeners (3)"), 1u) << log.text();
        // The twin's empty list hashes to the starting signature.
        EXPECT_EQ(count_of(log.text(), "twin's"), 0u) << log.text();
    }
    // Only the second word of a pair changed: the same signature.
    wr32(p1_body_ + kPairs + 4, 0xDEAD);
    {
        LogLines log;
        coop_listener_watch();
        EXPECT_EQ(count_of(log.text(), "[COOPLL]"), 0u) << log.text();
    }
    // A first word changed with the count still 3, which is enough for a new signature.
    wr32(p1_body_ + kPairs, 0xB000);
    LogLines log;
    coop_listener_watch();
    EXPECT_EQ(count_of(log.text(), "P1's listeners (3)"), 1u) << log.text();
}

TEST_F(CoopListeners, TheWatchWritesSixtyOneLinesAtMostPerPlayer) {
    LogLines log;
    for (uint32_t k = 1; k <= 70; k++) {
        // The count switches between 1 and 2 and the first listener is new in each round, so all
        // 70 lists differ from the one before and the limit alone stops the lines.
        fill(p1_body_, 1 + k % 2);
        wr32(p1_body_ + kPairs, 0x3000u + k);
        coop_listener_watch();
    }
    EXPECT_EQ(count_of(log.text(), "[COOPLL]"), 61u);
    // Another extra player has lines of his own.
    const uint32_t p3 = plant_character(9, 0, 1);
    plant_body(p3);
    take_by_hand(1, p3);
    fill(rd32(p3 + kBody), 2);
    // The limit is kept per slot, so the 61 lines used up in slot 0 do not silence this one.
    coop_slot_set(1);
    LogLines his;
    coop_listener_watch();
    EXPECT_EQ(count_of(his.text(), "twin's listeners (2)"), 1u) << his.text();
    coop_slot_set(0);
}

TEST_F(CoopListeners, TheWatchListStopsGrowingAtThreeHundredSixtyCharacters) {
    // Each entry " 0000A000/000000" is 16 characters: the 23rd starts at 352,
    // the 24th would start at 368.
    fill(p1_body_, 32);
    // The length is checked before an entry is added, not after. At 352 the 23rd still goes in and
    // takes the list to 368, past the 360.
    EXPECT_EQ(watched_list().size(), 23u * 16u);
    // Entries of 20 characters: the 18th ends at exactly 360, the last one.
    const uint32_t weapon = plant_listener(0x00174980);
    coop_nwpn = 1;
    coop_wpn_orig[0] = weapon;
    // All listeners are replaced, which also changes the signature; without that the second watch
    // would write no line.
    for (uint32_t i = 0; i < 32; i++) set_pair(p1_body_, i, weapon, 0);
    // At exactly 360 the check fails, so the 19th entry is not begun.
    EXPECT_EQ(watched_list().size(), 18u * 20u);
}

// The watch needs player 1, the twin and the taken-over character together; with one of them gone
// not even player 1's list is logged.
TEST_F(CoopListeners, WhatTheWatchNeeds) {
    struct Case {
        const char* what;
        bool p1, twin, p2;
    } cases[] = {
        {"all there", true, true, true},
        {"no player 1", false, true, true},
        {"no twin", true, false, true},
        {"before the take-over", true, true, false},
    };
    fill(p1_body_, 2);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Also forgets the signatures, so the unchanged list of two is new in each round.
        coop_reset_for_tests();
        coop_first_char = k.p1 ? p1_ : 0;
        take_by_hand(0, p2_);
        // Just below the lowest guest pointer, so it counts as no twin although it is not zero.
        if (!k.twin) coop_twin = 0x0000FFFF;
        if (!k.p2) coop_p2 = 0;
        LogLines log;
        coop_listener_watch();
        EXPECT_EQ(count_of(log.text(), "P1's listeners"), k.p1 && k.twin && k.p2 ? 1u : 0u) << log.text();
    }
}

// 32 is the last count that fits between the pairs and the count word. With 33 both functions stop
// before touching anything; nothing is cut down to 32.
TEST_F(CoopListeners, ThirtyThreeListenersStopTheWatchAndTheCopy) {
    set_switch("MK_COOP_HITLISTENERS", "1");
    fill(p1_body_, 33);
    {
        LogLines log;
        coop_listener_watch();
        coop_sync_listeners();
        EXPECT_EQ(count_of(log.text(), "P1's listeners"), 0u) << log.text();
        EXPECT_EQ(count_of(log.text(), "[COOPLISTEN]"), 0u) << log.text();
        // His list must stay empty, in the count and in the first pair alike.
        EXPECT_EQ(rd32(p2_body_ + kCount), 0u);
        EXPECT_EQ(rd32(p2_body_ + kPairs), 0u);
    }
    fill(p1_body_, 32);
    LogLines log;
    coop_listener_watch();
    coop_sync_listeners();
    EXPECT_EQ(count_of(log.text(), "P1's listeners (32)"), 1u) << log.text();
    EXPECT_EQ(rd32(p2_body_ + kCount), 32u);
    EXPECT_EQ(pairs(p2_body_), pairs(p1_body_));
}

// The copy compares both words of the pairs and the count, and writes when something differs. It
// logs when the count is a new one, so a changed second word is copied without a line.
TEST_F(CoopListeners, TheCopyGivesHimPlayerOnesListenersAndLogsEachNewCount) {
    set_switch("MK_COOP_HITLISTENERS", "1");
    fill(p1_body_, 3);
    // Leftover in the sixth pair. It lies beyond the three that are copied, and the copy is
    // expected to lower the count without clearing it.
    set_pair(p2_body_, 5, 0x80999999, 1);
    wr32(p2_body_ + kCount, 6);
    {
        LogLines log;
        coop_sync_listeners();
        EXPECT_TRUE(log.has("[COOPLISTEN] player 2's event source " + hex_word(p2_body_) +
                            ": 3 listeners from player 1's " + hex_word(p1_body_) + " (had 6)\n"))
            << log.text();
    }
    EXPECT_EQ(rd32(p2_body_ + kCount), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rd32(p2_body_ + kPairs + 8 * i), 0xA000u + i);
        EXPECT_EQ(rd32(p2_body_ + kPairs + 8 * i + 4), 0x500u + i);
    }
    // Pairs beyond the count are left alone.
    EXPECT_EQ(rd32(p2_body_ + kPairs + 40), 0x80999999u);
    // A second word that differs alone is copied again, without a new line.
    wr32(p1_body_ + kPairs + 12, 0x777);
    LogLines log;
    coop_sync_listeners();
    // Offset 12 is the second word of pair 1. The watch ignores that word; the copy must not.
    EXPECT_EQ(rd32(p2_body_ + kPairs + 12), 0x777u);
    // Equal lists: nothing.
    coop_sync_listeners();
    EXPECT_EQ(count_of(log.text(), "[COOPLISTEN]"), 0u) << log.text();
    // Also puts 0x501 back over the 0x777, but the line comes from the count going from 3 to 4.
    fill(p1_body_, 4);
    LogLines grown;
    coop_sync_listeners();
    EXPECT_EQ(count_of(grown.text(), "[COOPLISTEN]"), 1u) << grown.text();
    EXPECT_TRUE(grown.has("4 listeners from player 1's " + hex_word(p1_body_) + " (had 3)\n")) << grown.text();
}

// The copy starts from the guest player pointer, so that must be set and must not be his own
// character. Two characters with one body would have the list copied onto itself.
TEST_F(CoopListeners, TheCopyNeedsItsSwitchAndTwoBodies) {
    struct Case {
        const char* what;
        bool on, p2;
        uint32_t player;  // 1 player 1's character, 2 his own, 0 none
        bool own_body;    // 0 the two share one body member
    } cases[] = {
        {"copied", true, true, 1, true},
        {"switch unset", false, true, 1, true},
        {"before the take-over", true, false, 1, true},
        {"no guest player", true, true, 0, true},
        {"the guest player is he", true, true, 2, true},
        {"one body member for both", true, true, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_switch("MK_COOP_HITLISTENERS", k.on ? "1" : nullptr);
        fill(p1_body_, 2);
        // Emptied in each round, or the pairs copied in the first case would look like a copy in
        // the later ones.
        wr32(p2_body_ + kCount, 0);
        wr32(p2_body_ + kPairs, 0);
        coop_p2 = k.p2 ? p2_ : 0;
        wr32(kPlayer, k.player == 1 ? p1_ : k.player == 2 ? p2_ : 0);
        // With the shared body his pointer leads to player 1's list. His former body is still read
        // below and must stay empty.
        wr32(p2_ + kBody, k.own_body ? p2_body_ : p1_body_);
        coop_sync_listeners();
        const bool copied = k.on && k.p2 && k.player == 1 && k.own_body;
        EXPECT_EQ(rd32(p2_body_ + kCount), copied ? 2u : 0u);
        EXPECT_EQ(rd32(p2_body_ + kPairs), copied ? 0xA000u : 0u);
        EXPECT_EQ(rd32(p1_body_ + kCount), 2u);
    }
}

// --- the auto-target ---

class CoopAutoTarget : public CoopTest {
protected:
    // Player 1 stands far off at (-50, -50) and the extra player at (100, 200), so distances
    // measured from the wrong one would put every planted enemy out of reach.
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        p1_ = plant_character(-50, -50, 1);
        p2_ = plant_character(100, 200, 1);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        take_by_hand(0, p2_);
        brain_ = rd32(p2_ + kBrain);
    }
    // The versus state is reset too, since one of the tests here turns versus on.
    void TearDown() override {
        vs_reset_for_tests();
        CoopTest::TearDown();
    }
    // An enemy (dx, dy) from him, listed among the characters.
    uint32_t enemy(float dx, float dy, uint32_t role = 3, int32_t health = 100) {
        const uint32_t c = plant_character(100 + dx, 200 + dy, role);
        wr32(c + kHealth, static_cast<uint32_t>(health));
        wrf(c + 0xF8, 500.0f);  // heights count for nothing
        // Appended, so the order of the calls is the order of the search, which decides between
        // enemies equally near.
        coop_chars[coop_nchars++] = c;
        return c;
    }
    uint32_t target() const { return rd32(brain_ + kTarget); }
    void set_target(uint32_t t) const { wr32(brain_ + kTarget, t); }
    // The other bits are set in both states, so the aiming bit alone makes the difference.
    static void aim(int slot, bool on) {
        const uint32_t word = kAimWord + kPortBytes * static_cast<uint32_t>(slot);
        wr32(word, on ? 0x8001 | kAiming : 0x8001);
    }
    uint32_t p1_ = 0, p2_ = 0, brain_ = 0;
};

// Role 3 with health above 0 makes a target. The distance must be below 10, and of two equally
// near the first in the list wins: (-6, -5) and (5, -6) are both the root of 61 away.
TEST_F(CoopAutoTarget, TheNearestLivingEnemyWithinTenUnits) {
    enemy(0, 1, 2);                       // a friend, nearest
    enemy(0, 1, 1);                       // a player
    enemy(0.5f, 0, 3, 0);                 // dead
    enemy(-1, 0, 3, -5);                  // dead
    enemy(0, 10);                         // exactly 10: too far
    enemy(6, 6);                          // 8.49
    const uint32_t near = enemy(-6, -5);  // 7.81
    enemy(5, -6);                         // as near, later
    enemy(-300, 0);
    coop_p2_target();
    EXPECT_EQ(target(), near);
    // Counts changes of the target word and not calls.
    EXPECT_EQ(coop_p2tgt_set, 1u);
    // The same choice again changes nothing and counts nothing.
    coop_p2_target();
    EXPECT_EQ(target(), near);
    EXPECT_EQ(coop_p2tgt_set, 1u);
}

// Keeping a target reaches further than choosing one: below 35 units it stays even with a nearer
// enemy about. From 35 on it is given up, and the search within 10 units decides anew or leaves 0.
TEST_F(CoopAutoTarget, TheCurrentTargetStaysWithinThirtyFiveUnits) {
    struct Case {
        const char* what;
        float cur_dx;
        bool another_near;
        int want;  // 0 cleared, 1 the current one, 2 the near one
    } cases[] = {
        {"34.9 away, a nearer one", 34.9f, true, 1},
        {"exactly 35 away, a nearer one", 35.0f, true, 2},
        {"36 away, nobody near", 36.0f, false, 0},
        {"3 away, a nearer one", 3.0f, true, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Empties the list, so the enemies of the round before cannot be chosen.
        coop_nchars = 0;
        coop_p2tgt_set = 0;
        // The nearer one comes first in the list.
        const uint32_t near = k.another_near ? enemy(0, 1) : 0;
        const uint32_t cur = enemy(k.cur_dx, 0);
        set_target(cur);
        coop_p2_target();
        const uint32_t want = k.want == 0 ? 0 : k.want == 1 ? cur : near;
        EXPECT_EQ(target(), want);
        // Clearing the target counts as a change just as a new choice does.
        EXPECT_EQ(coop_p2tgt_set, want == cur ? 0u : 1u);
    }
}

TEST_F(CoopAutoTarget, ATargetThatIsNoLongerALivingEnemyIsDropped) {
    const uint32_t cur = enemy(1, 0);
    set_target(cur);
    wr32(cur + kHealth, 0);
    coop_p2_target();
    EXPECT_EQ(target(), 0u);
    // Health 1 is enough to be living, and the enemy one unit away is chosen again.
    wr32(cur + kHealth, 1);
    coop_p2_target();
    EXPECT_EQ(target(), cur);
    set_target(cur);
    wr32(cur + kRole, 2);
    coop_p2_target();
    EXPECT_EQ(target(), 0u);
    // The drop at health 0, the new choice and the drop by role make three; setting the same
    // target by hand adds none.
    EXPECT_EQ(coop_p2tgt_set, 3u);
}

TEST_F(CoopAutoTarget, HisOwnAimingHoldsItOffForOneAndAHalfSeconds) {
    // With an odd clock the noted time is the clock itself. From an even one it would be one
    // later, and the limits below would shift by one.
    now() = 50001;  // the aiming time is the clock OR 1
    const uint32_t e = enemy(1, 0);
    aim(1, true);  // player 3's port: not his
    aim(0, true);
    coop_p2_target();
    EXPECT_EQ(target(), 0u);
    aim(0, false);
    // 1499 after the aiming still holds it off; the one added further down makes 1500 and sets it
    // free.
    now() += 1499;
    coop_p2_target();
    EXPECT_EQ(target(), 0u);
    now() += 1;
    coop_p2_target();
    EXPECT_EQ(target(), e);
}

// The setup that held the target at 0 in the test above, here with the switch set: the choice is
// made in the same call.
TEST_F(CoopAutoTarget, WithAimFillHisAimingIsIgnored) {
    set_switch("MK_COOP_P2AIMFILL", "1");
    const uint32_t e = enemy(1, 0);
    aim(0, true);
    coop_p2_target();
    EXPECT_EQ(target(), e);
}

TEST_F(CoopAutoTarget, AnotherSlotsAimingIsNotHis) {
    const uint32_t e = enemy(1, 0);
    aim(0, true);
    aim(1, false);
    // Stands where the second player stands, so both have the same enemy in reach and just their
    // ports differ.
    const uint32_t p3 = plant_character(100, 200, 1);
    take_by_hand(1, p3);
    coop_slot_set(1);
    const uint32_t brain3 = rd32(p3 + kBrain);
    coop_p2_target();
    EXPECT_EQ(rd32(brain3 + kTarget), e);
    coop_slot_set(0);
    coop_p2_target();
    EXPECT_EQ(target(), 0u);
}

// Two timed holds, each in force while the clock is below its end time and over when the two are
// equal. The first stops the choice; the second writes the held target instead.
TEST_F(CoopAutoTarget, TheBotsAimAndHeldTarget) {
    const uint32_t e = enemy(1, 0);
    // No character in the list, so the value can come from the hold alone. Writing it does not
    // raise the counter.
    const uint32_t held = 0x80ABC000;
    coop_bot_aim_until = static_cast<uint32_t>(now()) + 1;
    coop_p2_target();
    EXPECT_EQ(target(), 0u);
    now() += 1;
    coop_bot_tgt_hold = held;
    coop_bot_tgt_until = static_cast<uint32_t>(now()) + 1;
    coop_p2_target();
    EXPECT_EQ(target(), held);
    EXPECT_EQ(coop_p2tgt_set, 0u);
    now() += 1;
    coop_p2_target();
    EXPECT_EQ(target(), e);
    // A hold of 0 holds nothing.
    coop_bot_tgt_hold = 0;
    // The time is still running, but without a held target the normal search goes on.
    coop_bot_tgt_until = static_cast<uint32_t>(now()) + 1000;
    set_target(0);
    coop_p2_target();
    EXPECT_EQ(target(), e);
}

// In versus the choice gives way to the versus aim targets, seen by player 1's lock being dropped.
// A player who is down gets neither, so there the lock stays.
TEST_F(CoopAutoTarget, WhatStopsTheAutoTarget) {
    struct Case {
        const char* what;
        int mode;
        int versus;
        bool down, brain, p2;
        const char* off;
        bool chooses;
        int versus_targets;
    } cases[] = {
        {"clone", 3, 0, false, true, true, nullptr, true, 0},
        {"mode 1", 1, 0, false, true, true, nullptr, false, 0},
        {"ally", 2, 0, false, true, true, nullptr, false, 0},
        {"down", 3, 0, true, true, true, nullptr, false, 0},
        {"no brain", 3, 0, false, false, true, nullptr, false, 0},
        {"before the take-over", 3, 0, false, true, false, nullptr, false, 0},
        {"MK_COOP_NOP2TARGET", 3, 0, false, true, true, "MK_COOP_NOP2TARGET", false, 0},
        {"versus", 3, 1, false, true, true, nullptr, false, 1},
        {"versus while down", 3, 1, true, true, true, nullptr, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_reset_for_tests();
        vs_reset_for_tests();
        coop_first_char = p1_;
        // Player 1 locked on him from far away with no attack pressed: the
        // versus aim targets drop that lock.
        const uint32_t p1_lock = rd32(p1_ + kBrain) + kTarget;
        // Locked again in each round, because a versus round clears it.
        wr32(p1_lock, p2_);
        set_coop_mode(k.mode);
        set_switch("MK_COOP_NOP2TARGET", k.off);
        set_versus_on(k.versus);
        take_by_hand(0, p2_);
        if (!k.p2) coop_p2 = 0;
        // Index 1 is slot 0's player; player 1 has index 0.
        coop_down[1] = k.down;
        // Below the guest pointers, so it counts as no brain. brain_ still holds the real address,
        // and the checks read the target there.
        wr32(p2_ + kBrain, k.brain ? brain_ : 0x0000FFFF);
        set_target(0);
        const uint32_t e = enemy(1, 0);
        coop_p2_target();
        EXPECT_EQ(target(), k.chooses ? e : 0u);
        EXPECT_EQ(rd32(p1_lock), k.versus_targets ? 0u : p2_) << "the versus aim targets ran";
    }
    // Gives him his brain back, which the loop replaced in one case.
    wr32(p2_ + kBrain, brain_);
    set_versus_on(0);
}

// The first call in a slot reads the switch and keeps the answer, so setting it later has no
// effect there. A test must set it before that call or reset the state, as the cases above do.
TEST_F(CoopAutoTarget, TheOffSwitchIsReadOncePerPlayer) {
    const uint32_t e = enemy(1, 0);
    coop_p2_target();
    EXPECT_EQ(target(), e);
    set_target(0);
    set_switch("MK_COOP_NOP2TARGET", "1");
    coop_p2_target();
    EXPECT_EQ(target(), e);
    // Another player reads it for himself.
    const uint32_t p3 = plant_character(100, 200, 1);
    take_by_hand(1, p3);
    // Slot 1 makes its first call with the switch already set and so chooses nobody, though the
    // enemy is one unit away.
    coop_slot_set(1);
    coop_p2_target();
    EXPECT_EQ(rd32(rd32(p3 + kBrain) + kTarget), 0u);
    coop_slot_set(0);
}

}  // namespace VAVODO_TEST_FILE
