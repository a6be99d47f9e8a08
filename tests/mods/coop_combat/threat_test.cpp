// The threat pass: the hysteresis of ordinary enemies and bosses, equal
// threats, a boss's moments on another player over a scripted clock, the
// downed player, the four players' spreading, enemies after no player, the
// captain's switches, the list's last handled entry, and the brain target
// set through the real set-target body.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "coop_combat_test.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/threat.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Byte offsets. kName and kBrain count from a character, but kTarget counts from the brain that
// kBrain points to, so reading a target takes two reads.
constexpr uint32_t kName = 0x18, kBrain = 0x494, kTarget = 0x98, kHealth = 0x2FC;

// Each test lists enemies in coop_chars, plants the coop_thr record of the same index, runs
// coop_threat_apply and reads back the brain's target and the record's player. The two can differ:
// the record holds what the threat rule chose, the brain holds whom the enemy fights.
class ThreatPass : public CoopCombatTest {
protected:
    // The pair is planted before coop_first_char is read, since p1_ is a copy of it. The list is
    // emptied last, so a test's first enemy gets index 0, the index of the record it checks.
    void SetUp() override {
        CoopCombatTest::SetUp();
        coop_rand = {};
        p2_ = plant_clone_pair();
        p1_ = coop_first_char;
        coop_nchars = 0;
    }
    void TearDown() override {
        coop_rand = {};
        CoopCombatTest::TearDown();
    }
    // Copies through the terminating zero, hence the <= in the loop. The guest buffer is 32 bytes,
    // so a name may have at most 31 characters.
    uint32_t named(uint32_t c, const char* name) {
        const uint32_t text = guest_ram(32);
        for (size_t i = 0; i <= std::strlen(name); i++) wr8(text + static_cast<uint32_t>(i), name[i]);
        wr32(c + kName, text);
        return c;
    }
    // An enemy at (x, y) fighting `target`, listed next.
    uint32_t enemy(float x, float y, uint32_t target, const char* name = "Orc") {
        const uint32_t e = named(plant_character(x, y, 3), name);
        wr32(brain(e), 0);
        set_target_word(e, target);
        // The index taken here must match the one given to record(), or the planted threat belongs
        // to another entry. Loops over cases set coop_nchars back to 0 first.
        coop_chars[coop_nchars++] = e;
        return e;
    }
    static uint32_t brain(uint32_t e) { return rd32(e + kBrain); }
    static uint32_t target_of(uint32_t e) { return rd32(brain(e) + kTarget); }
    static void set_target_word(uint32_t e, uint32_t t) { wr32(brain(e) + kTarget, t); }
    // The record of list index i as the hit hook leaves it.
    static coop_threat& record(int i, uint32_t e, int target, float t1, float t2, float t3 = 0, float t4 = 0) {
        coop_threat& r = coop_thr[i];
        // Clears the fields not set below, among them the boss timers own8 and own12, so nothing
        // from an earlier case stays.
        r = {};
        r.character = e;
        r.health_prev = 100;
        r.target = target;
        r.threat[0] = t1, r.threat[1] = t2, r.threat[2] = t3, r.threat[3] = t4;
        return r;
    }
    uint32_t p1_ = 0, p2_ = 0;
};

// --- two players: the hysteresis and equal threats --------------------------------

struct switch_case {
    const char* name;
    const char* label;  // "TrollGuard" and "Tentacle" are bosses
    int from;           // the record's player, -1 none
    float t1, t2;
    int to;
};
// For an ordinary enemy at 40, a rival threat of 100 is not enough and 100.5 is. Bosses let go
// sooner: 100 against 125 moves a boss but not an ordinary enemy. With no player in the record
// there is no hysteresis, and 1 against 2 decides at once.
const switch_case kSwitches[] = {
    {"ordinary 40/90 stays", "Orc", 0, 40, 90, 0},
    {"ordinary 40/110 switches", "Orc", 0, 40, 110, 1},
    {"ordinary 40/100 short of the difference", "Orc", 0, 40, 100, 0},
    {"ordinary 40/100.5 past it", "Orc", 0, 40, 100.5f, 1},
    {"ordinary 60/75 short of the factor", "Orc", 0, 60, 75, 0},
    {"boss 100/115 stays", "TrollGuard", 0, 100, 115, 0},
    {"boss 100/125 switches", "trollguard", 0, 100, 125, 1},
    {"boss of kind 1 100/125 switches", "Tentacle", 0, 100, 125, 1},
    {"a chain is ordinary: 100/125 stays", "TrollChain", 0, 100, 125, 0},
    {"boss 300/321 short of the factor", "TrollGuard", 0, 300, 321, 0},
    {"equal threats: player 1", "Orc", -1, 50, 50, 0},
    {"new enemy goes to the higher threat at once", "Orc", -1, 1, 2, 1},
    {"threat below 1 counts as none", "Orc", -1, 0.5f, 0.99f, -1},
};

TEST_F(ThreatPass, TwoPlayersSwitchOnlyPastTheHysteresis) {
    for (const switch_case& c : kSwitches) {
        SCOPED_TRACE(c.name);
        coop_nchars = 0;
        coop_thr_set = 0;
        const uint32_t e = enemy(0, 0, c.from == 1 ? p2_ : p1_, c.label);
        record(0, e, c.from, c.t1, c.t2);
        LogLines log;
        coop_threat_apply();
        EXPECT_EQ(coop_thr[0].target, c.to);
        const uint32_t wanted = c.to == 1 ? p2_ : p1_;
        EXPECT_EQ(target_of(e), wanted);
        // The count follows the brain, not the record. With equal threats the record goes from -1
        // to 0 and the line is logged, yet the enemy already fights player 1, so no set is
        // counted.
        EXPECT_EQ(coop_thr_set, c.to == 1 && c.from != 1 ? 1u : 0u);
        if (c.to >= 0 && c.to != c.from) {
            EXPECT_TRUE(log.has("[COOPTHREAT] enemy " + hex_word(e) + " now on P" + std::to_string(c.to + 1)));
        }
    }
}

TEST_F(ThreatPass, ASwitchIsCountedForTheNewPlayer) {
    const uint32_t e = enemy(0, 0, p1_);
    record(0, e, 0, 40, 110);
    // Marks the guest registers before the pass. It runs the guest's set-target body, which may
    // use them, so the checks below show that they and the stack pointer come back unchanged.
    g_eax = 0x1111, g_ecx = 0x2222, g_edx = 0x3333;
    const uint32_t esp = g_esp;
    LogLines log;
    coop_threat_apply();
    EXPECT_TRUE(log.has("[COOPTHREAT] enemy " + hex_word(e) + " now on P2 (threat P1 40, P2 110)\n"));
    // A bare write to the target word would leave this second word as it was, so it tells the
    // body's work from a plain store.
    EXPECT_EQ(rd32(brain(e) + 0x9C), p2_) << "the set-target body ran";
    EXPECT_EQ(coop_thr_set, 1u);
    EXPECT_EQ(g_eax, 0x1111u);
    EXPECT_EQ(g_ecx, 0x2222u);
    EXPECT_EQ(g_edx, 0x3333u);
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(coop_thr_switch[1], 1u);
    EXPECT_EQ(coop_thr_switch[0], 0u);
}

// --- a boss's moments ---------------------------------------------------------------

// A state whose second draw starts a moment and whose fourth does not.
uint32_t seed_with_a_moment() {
    for (uint32_t s = 1;; s += 2) {
        uint32_t x = s, r[4];
        for (uint32_t& v : r) v = (x = x * 1664525u + 1013904223u) >> 8;
        // A roll uses two draws, the first for the time of the next roll and the second for the
        // chance, so r[1] and r[3] are the chances of the first two rolls. A remainder of 0 to 32
        // starts a moment, 33 values of 100.
        if (r[1] % 100 <= 32 && r[3] % 100 > 32) return s;
    }
}

TEST_F(ThreatPass, ABossNobodyHurtTakesPlayer1AndTurnsOnPlayer2ForMoments) {
    const uint32_t e = enemy(0, 0, p2_, "TrollGuard");
    const uint32_t seed = seed_with_a_moment();
    // The 1 marks the state as seeded. Otherwise the first draw would replace it and the sequence
    // could not be foreseen.
    coop_rand = {seed, 1};
    const uint32_t start = coop_now();
    coop_threat_apply();
    EXPECT_EQ(target_of(e), p1_) << "put on player 1 at once";
    EXPECT_EQ(coop_thr[0].target, 0);
    EXPECT_EQ(coop_thr[0].own8, start + 8000) << "the first roll in 8 seconds";
    EXPECT_EQ(coop_rand.state, seed) << "no draw yet";
    advance_ms(7999);
    coop_threat_apply();
    EXPECT_EQ(target_of(e), p1_);
    advance_ms(1);
    uint32_t x = seed;
    const uint32_t r1 = (x = x * 1664525u + 1013904223u) >> 8;
    {
        LogLines log;
        coop_threat_apply();
        EXPECT_TRUE(log.has("[COOPTHREAT] TrollGuard turns on P2 for a moment\n"));
    }
    EXPECT_EQ(target_of(e), p2_);
    // The next roll comes 8000 to 15999 ms after this one, as the first draw decides, so after the
    // moment has ended at 5000.
    EXPECT_EQ(coop_thr[0].own8, start + 8000 + 8000 + r1 % 8000);
    EXPECT_EQ(coop_thr[0].own12, start + 8000 + 5000);
    advance_ms(4999);
    coop_threat_apply();
    EXPECT_EQ(target_of(e), p2_) << "the moment lasts 5 seconds";
    advance_ms(1);
    coop_threat_apply();
    EXPECT_EQ(coop_thr[0].own12, 0u) << "over";
    EXPECT_EQ(coop_thr[0].target, 1) << "a boss nobody hurt keeps the player he is on";
    EXPECT_EQ(target_of(e), p2_);
    // The next roll, at its time, starts none; a hurt from player 1 then
    // brings him back.
    now() = start + 8000 + 8000 + r1 % 8000;
    coop_thr[0].threat[0] = 30;
    coop_threat_apply();
    EXPECT_EQ(target_of(e), p1_);
    EXPECT_EQ(coop_thr[0].own12, 0u);
    // One step was already made for r1; three more make four, two rolls of two draws. The match
    // also proves that the second roll was made, although it started nothing.
    for (int i = 0; i < 3; i++) x = x * 1664525u + 1013904223u;
    EXPECT_EQ(coop_rand.state, x) << "two draws a roll";
}

TEST_F(ThreatPass, TheFirstDrawSeedsFromTheRandomTimeOnce) {
    const uint32_t a = coop_rand_draw();
    EXPECT_EQ(coop_rand.seeded, 1);
    // Holds exactly when the draw is the state shifted right by 8. Otherwise the expected value is
    // 0x100, which no masked byte can be.
    EXPECT_EQ(coop_rand.state & 0xFFu, a == (coop_rand.state >> 8) ? coop_rand.state & 0xFFu : 0x100u);
    const uint32_t before = coop_rand.state;
    const uint32_t b = coop_rand_draw();
    EXPECT_EQ(coop_rand.state, before * 1664525u + 1013904223u);
    EXPECT_EQ(b, coop_rand.state >> 8);
    coop_rand = {0x12345678u, 1};
    EXPECT_EQ(coop_rand_draw(), (0x12345678u * 1664525u + 1013904223u) >> 8) << "a seeded state is kept";
}

// --- the downed player ----------------------------------------------------------------

TEST_F(ThreatPass, Player2DownSendsHisEnemiesToPlayer1AndRunsNoThreatRule) {
    const uint32_t other = plant_character(5, 5, 2);
    const uint32_t on_p2 = enemy(0, 0, p2_);
    const uint32_t on_other = enemy(0, 0, other);
    // 500 against 0 would give each enemy a player at once if the threat rule ran. Both records
    // staying at -1 show that it did not.
    record(0, on_p2, -1, 0, 500);
    record(1, on_other, -1, 500, 0);
    coop_down[1] = 1;
    coop_threat_apply();
    EXPECT_EQ(target_of(on_p2), p1_);
    EXPECT_EQ(target_of(on_other), other);
    EXPECT_EQ(coop_thr[0].target, -1);
    EXPECT_EQ(coop_thr[1].target, -1);
    set_switch("MK_COOP_DOWNAGGRO", "1");
    coop_threat_apply();
    EXPECT_EQ(coop_thr[0].target, 1) << "the threat rules as usual";
    EXPECT_EQ(target_of(on_p2), p1_) << "but no one is sent to the downed player";
}

// --- the nearer player and enemies after no player -------------------------------------

TEST_F(ThreatPass, AnUnhurtEnemyTurnsToTheNearerPlayerBeyondTwoUnits) {
    // No threat is planted, so distance decides. Player 2 is first 10 - 8.1 = 1.9 nearer, which is
    // not enough, then 10 - 7.5 = 2.5, which is.
    wrf(p1_ + 0xF0, 10.0f);
    wrf(p2_ + 0xF0, -8.1f);
    const uint32_t e = enemy(0, 0, p1_);
    {
        LogLines log;
        coop_threat_apply();
        EXPECT_EQ(target_of(e), p1_) << "10 against 8.1 is not 2 nearer";
    }
    wrf(p2_ + 0xF0, -7.5f);
    LogLines log;
    coop_threat_apply();
    EXPECT_EQ(target_of(e), p2_);
    EXPECT_EQ(coop_thr[0].target, -1);
    EXPECT_TRUE(log.has("[COOPTHREAT] nearer hero: enemy " + hex_word(e) + " on P2 (10.0 from P1, 7.5 from P2), 1 so far\n"));
}

TEST_F(ThreatPass, AnEnemyAfterNoPlayerIsNeverMoved) {
    wrf(p2_ + 0xF0, 1.0f);
    const uint32_t someone = plant_character(50, 0, 2);
    const uint32_t e = enemy(50, 0, someone);
    // A target of 0 counts as no player too. Neither enemy has any threat planted; one with threat
    // is moved even from an unreadable target, as the test of words outside guest memory shows.
    const uint32_t f = enemy(50, 0, 0);
    coop_threat_apply();
    EXPECT_EQ(target_of(e), someone);
    EXPECT_EQ(target_of(f), 0u);
    EXPECT_EQ(coop_thr_set, 0u);
}

// --- the captain ----------------------------------------------------------------------

struct captain_case {
    const char* name;
    bool no_boss, own;
    uint32_t target;  // 1 player 1, 2 player 2
    int record;
};
const captain_case kCaptain[] = {
    {"a boss: put on player 1", false, false, 1, 0},
    {"left to the game", true, false, 2, -1},
    {"ordinary with both set: the threat rule", true, true, 2, 1},
    {"ordinary with his own switch", false, true, 2, 1},
};

TEST_F(ThreatPass, TheCaptainsSwitchesAreReadForEveryEnemy) {
    for (const captain_case& c : kCaptain) {
        SCOPED_TRACE(c.name);
        coop_nchars = 0;
        // A null value clears the switch, so no case inherits one from the case before.
        set_switch("MK_COOP_NOBOSSAGGRO", c.no_boss ? "1" : nullptr);
        set_switch("MK_COOP_GROSKOWN", c.own ? "1" : nullptr);
        const uint32_t e = enemy(0, 0, p2_, "Grosk");
        record(0, e, -1, 0, c.own ? 5 : 0);
        coop_threat_apply();
        EXPECT_EQ(target_of(e), c.target == 1 ? p1_ : p2_);
        EXPECT_EQ(coop_thr[0].target, c.record);
    }
}

// --- the list's bound -------------------------------------------------------------------

TEST_F(ThreatPass, The256thEntryIsTheLastHandled) {
    const uint32_t e = enemy(0, 0, p1_);
    for (int i = 1; i < kCoopChars; i++) coop_chars[i] = e;
    const uint32_t last = plant_character(0, 0, 3);
    coop_chars[kCoopChars - 1] = last;
    coop_nchars = kCoopChars + 1;  // a count past the list
    record(0, e, 0, 0, 0);
    // 50 against 0 on a record without a player moves him in one pass, so skipping the last index
    // would show.
    record(kCoopChars - 1, last, -1, 0, 50);
    coop_threat_apply();
    EXPECT_EQ(target_of(last), p2_) << "index 255 is handled";
    EXPECT_EQ(coop_thr[kCoopChars - 1].target, 1);
}

// --- pointers that point at nothing ------------------------------------------------

constexpr uint32_t kBad[] = {0u, 0xFFFFu, 0x88000000u, 0xFFFFFFF0u};

TEST_F(ThreatPass, WordsOutsideGuestMemoryAreNeverReadThrough) {
    wrf(p2_ + 0xF0, 1.0f);
    const uint32_t e = enemy(0, 0, p1_);
    for (const uint32_t bad : kBad) {
        SCOPED_TRACE(hex_word(bad));
        // As a list entry, a brain, a brain's target and a name.
        coop_chars[1] = bad;
        coop_nchars = 2;
        const uint32_t f = named(plant_character(0, 0, 3), "Orc");
        wr32(f + kBrain, bad);
        coop_chars[2] = f;
        const uint32_t g = named(plant_character(0, 0, 3), "Orc");
        wr32(g + kName, bad);
        set_target_word(g, bad);
        coop_chars[3] = g;
        coop_nchars = 4;
        // Threat is planted for the entries at 0 and 3. The one at 3 comes after both unusable
        // entries, so its move to player 2 shows that the pass goes on past them.
        record(0, e, -1, 0, 50);
        record(3, g, -1, 0, 50);
        coop_threat_apply();
        EXPECT_EQ(target_of(e), p2_);
        EXPECT_EQ(target_of(g), p2_);
        // As either player's character the pass does not start.
        set_target_word(e, p1_);
        record(0, e, -1, 0, 50);
        // Each player's word is spoiled alone and put back before the other's. One check after
        // both passes is enough, since either pass, had it run, could have taken the enemy off
        // player 1.
        coop_p2 = bad;
        coop_threat_apply();
        coop_p2 = p2_;
        coop_first_char = bad;
        coop_threat_apply();
        coop_first_char = p1_;
        EXPECT_EQ(target_of(e), p1_);
        coop_nchars = 1;
    }
}

// --- four players: the spreading rule ----------------------------------------------------

class ThreatPassFour : public ThreatPass {
protected:
    // Players 1 to 4 end up 30, 20, 24 and 100 from the origin. px_[n] is player n + 2, and slots
    // 1 and 2 carry players 3 and 4.
    void SetUp() override {
        ThreatPass::SetUp();
        set_players(4);
        wrf(p1_ + 0xF0, -30.0f);
        px_[0] = p2_;
        wrf(p2_ + 0xF0, 20.0f);
        px_[1] = plant_character(0, 24, 1);
        px_[2] = plant_character(0, -100, 1);
        take_by_hand(1, px_[1]);
        take_by_hand(2, px_[2]);
    }
    uint32_t px_[3] = {};
};

TEST_F(ThreatPassFour, AnUnhurtEnemyGoesToALessBusyPlayerNearby) {
    // At 27 the gain is 29 - 27 = 2, just on the margin, so he stays. Player 1, free of enemies
    // but 30 away, is no better than 29 in either round.
    for (const float away : {24.0f, 27.0f}) {
        SCOPED_TRACE(away);
        coop_nchars = 0;
        wrf(px_[1] + 0xF4, away);
        const uint32_t e = enemy(0, 0, p2_);
        for (int i = 0; i < 3; i++) enemy(20, 0, p2_);
        coop_threat_apply();
        // (4 - 1) x 3 + 20 = 29 against 24: beyond the margin of 2.
        EXPECT_EQ(target_of(e), away == 24.0f ? px_[1] : p2_);
        EXPECT_EQ(coop_thr[0].target, -1);
        for (int i = 1; i < 4; i++) EXPECT_EQ(target_of(coop_chars[i]), p2_) << "the others stay";
    }
}

TEST_F(ThreatPassFour, PlayersOutsideGuestMemoryAreNoCandidates) {
    for (const uint32_t bad : kBad) {
        SCOPED_TRACE(hex_word(bad));
        coop_nchars = 0;
        // coop_p2 and coop_twin belong to the live slot, so slot 1 must be live to spoil player
        // 3's, and slot 0 live again before the pass.
        coop_slot_set(1);
        coop_p2 = coop_twin = bad;
        coop_slot_set(0);
        const uint32_t e = enemy(0, 0, p2_);
        // The 90 belongs to player 3, whose character cannot be read. He is passed over, and
        // player 2 at 0 x 3 + 20 beats player 1 at 30.
        record(0, e, -1, 0, 0, 90, 0);
        coop_threat_apply();
        EXPECT_EQ(target_of(e), p2_) << "no threat of a real player: the spreading rule, no one near";
        take_by_hand(1, px_[1]);
    }
}

TEST_F(ThreatPassFour, TheTopThreatOfAStandingPlayerWins) {
    const uint32_t e = enemy(0, 0, p1_);
    record(0, e, -1, 10, 20, 90, 90);
    LogLines log;
    coop_threat_apply();
    EXPECT_EQ(target_of(e), px_[1]) << "ties keep the lower index";
    EXPECT_TRUE(log.has("[COOPTHREAT] enemy " + hex_word(e) + " now on P3 (threat 10 20 90 90)\n"));
    // coop_down[1] is the live slot's own extra player; with slot 1 live that is player 3 rather
    // than player 2.
    coop_slot_set(1);
    coop_down[1] = 1;  // player 3 down
    coop_slot_set(0);
    coop_threat_apply();
    EXPECT_EQ(target_of(e), px_[2]) << "player 4 when player 3 is down";
}

TEST_F(ThreatPass, ThePassWaitsForCloneModeAndBothPlayers) {
    const uint32_t e = enemy(0, 0, p1_);
    for (const int mode : {1, 2}) {
        set_coop_mode(mode);
        record(0, e, -1, 0, 500);
        coop_threat_apply();
        EXPECT_EQ(target_of(e), p1_) << mode;
    }
    set_coop_mode(3);
    coop_p2 = 0xFFFF;
    coop_threat_apply();
    EXPECT_EQ(target_of(e), p1_);
    coop_p2 = p2_;
    coop_first_char = 0xFFFF;
    coop_threat_apply();
    EXPECT_EQ(target_of(e), p1_);
    coop_first_char = p1_;
    coop_threat_apply();
    EXPECT_EQ(target_of(e), p2_);
}

TEST_F(ThreatPass, ItsSwitchTurnsThePassOffAndIsReadOncePerSlot) {
    const uint32_t e = enemy(0, 0, p1_);
    record(0, e, -1, 0, 500);
    set_switch("MK_COOP_NOTHREAT", "1");
    coop_threat_apply();
    EXPECT_EQ(target_of(e), p1_);
    // Clearing the switch changes nothing, since the first pass kept its answer. The captain's
    // switches, by contrast, take effect when they change between passes.
    set_switch("MK_COOP_NOTHREAT", nullptr);
    coop_threat_apply();
    EXPECT_EQ(target_of(e), p1_) << "read once";
}

}  // namespace VAVODO_TEST_FILE
