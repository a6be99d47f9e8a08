// Threat decay, damage notes and kill credit: the decay over the test clock,
// the threat and credit windows after a player's hit, whose damage a note
// names, the entries of non-enemies, the table and list bounds, and the
// phase's place in player 2's step alone. The kill credit, the threat
// arbitration and the spawn-pool step are recording stand-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_threat.h"
#include "mods/coop_combat/threat.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kHealth = 0x2FC, kRole = 0x114, kAttacker = 0x3F4, kAttackerElse = 0x4BC;

// One call of the phase's callees, in the order they came.
struct callee_call {
    std::string kind;  // "kill", "apply", "pool"
    int player = 0;
    uint32_t enemy = 0;
    bool operator==(const callee_call&) const = default;
};

class CoopThreatTrack : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_players(4);
        calls().clear();
        coop_threat_callees = {record_kill, record_apply, record_pool};
        p1_ = plant_character(0, 0, 1);
        coop_first_char = p1_;
        for (int s = 0; s < 3; s++) {
            px_[s] = plant_character(0, 0, 1);
            take_by_hand(s, px_[s]);
        }
        enemy_ = plant_character(0, 0, 3);
        list({enemy_});
    }

    static std::vector<callee_call>& calls() {
        static std::vector<callee_call> v;
        return v;
    }
    static void record_kill(int player, uint32_t enemy) { calls().push_back({"kill", player, enemy}); }
    static void record_apply() { calls().push_back({"apply"}); }
    static void record_pool() { calls().push_back({"pool"}); }
    static std::vector<callee_call> kills() {
        std::vector<callee_call> v;
        for (const callee_call& c : calls())
            if (c.kind == "kill") v.push_back(c);
        return v;
    }

    static void list(std::initializer_list<uint32_t> characters) {
        coop_nchars = 0;
        for (const uint32_t c : characters) coop_chars[coop_nchars++] = c;
    }
    // The clock moves on by `ms`, then the phase runs.
    static void frame(uint64_t ms = 0) {
        now() += ms;
        coop_threat_track();
    }
    static uint32_t clock() { return static_cast<uint32_t>(now()); }
    // The entry of `c` as the hit routing leaves it: its health seen last,
    // player `hitter`'s hit `age` ms ago, player 2's threat.
    static coop_threat& plant_entry(int j, uint32_t c, int32_t health_prev, int hitter, uint32_t age,
                                    float threat2 = 0.0f) {
        coop_threat& e = coop_thr[j];
        e = {};
        e.character = c;
        e.health_prev = health_prev;
        e.last_hitter = hitter;
        e.hit_t = clock() - age;
        e.threat[1] = threat2;
        e.target = -1;
        return e;
    }
    static void set_health(uint32_t c, int32_t hp) { wr32(c + kHealth, static_cast<uint32_t>(hp)); }
    static int notes_of(uint32_t c) {
        int n = 0;
        for (const coop_damage_note& d : coop_lastdmg) n += d.character == c;
        return n;
    }
    static const coop_damage_note* note_of(uint32_t c) {
        for (const coop_damage_note& d : coop_lastdmg)
            if (d.character == c) return &d;
        return nullptr;
    }

    uint32_t p1_ = 0, px_[3] = {}, enemy_ = 0;
};

// --- decay ---------------------------------------------------------------------

struct decay_case {
    const char* name;
    const char* half;  // MK_COOP_THREATHALF, null unset
    int fps;           // 0: one step of `ms`
    uint32_t ms;       // the clock's run after the first frame
    float expected;    // player 2's threat of 100 afterwards
    uint64_t start = 50000;
};

TEST_F(CoopThreatTrack, ThreatFadesWithTheHalfLifeWhateverTheFrameRate) {
    const decay_case cases[] = {
        {"the first frame's factor is 1", nullptr, 0, 0, 100.0f},
        {"six seconds at the default", nullptr, 0, 6000, 50.0f},
        {"six seconds at 30 frames a second", nullptr, 30, 6000, 50.0f},
        {"six seconds at 60 frames a second", nullptr, 60, 6000, 50.0f},
        {"twelve seconds", nullptr, 0, 12000, 25.0f},
        {"a half-life of 12 over six seconds", "12", 0, 6000, 70.710678f},
        {"0.5 is the least half-life", "0.5", 0, 500, 50.0f},
        {"0.6 stays 0.6", "0.6", 0, 600, 50.0f},
        {"0.49 is taken as 0.5", "0.49", 0, 500, 50.0f},
        {"0.2 is taken as 0.5", "0.2", 0, 500, 50.0f},
        {"no number is taken as 0.5", "nan", 0, 500, 50.0f},
        {"the clock's wrap is an unsigned step", nullptr, 0, 6000, 50.0f, (1ull << 32) - 2500},
    };
    for (const decay_case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_reset_for_tests();
        coop_threat_callees = {record_kill, record_apply, record_pool};
        set_coop_mode(3);
        set_players(4);
        set_switch("MK_COOP_THREATHALF", c.half);
        list({enemy_});
        now() = c.start;
        plant_entry(0, enemy_, 100, 0, 0, 100.0f);
        frame();
        if (c.fps == 0) {
            if (c.ms) frame(c.ms);
        } else {
            // Whole milliseconds that add up to the run exactly.
            const uint64_t from = now();
            const int frames = static_cast<int>(c.ms) * c.fps / 1000;
            for (int f = 1; f <= frames; f++) {
                now() = from + (static_cast<uint64_t>(f) * c.ms) / frames;
                coop_threat_track();
            }
        }
        EXPECT_NEAR(coop_thr[0].threat[1], c.expected, c.fps ? 0.01f : 1e-4f);
    }
}

TEST_F(CoopThreatTrack, EveryPlayersThreatFadesAndTheHalfLifeIsReadOnce) {
    set_switch("MK_COOP_THREATHALF", "12");
    coop_threat& e = plant_entry(0, enemy_, 100, 0, 0);
    for (int p = 0; p < 4; p++) e.threat[p] = 10.0f * static_cast<float>(p + 1);
    frame();
    set_switch("MK_COOP_THREATHALF", "3");
    frame(12000);
    for (int p = 0; p < 4; p++) EXPECT_FLOAT_EQ(e.threat[p], 5.0f * static_cast<float>(p + 1)) << p;
}

// --- threat and kill credit after a player's hit -------------------------------------

struct hit_case {
    const char* name;
    int hitter;         // the entry's last hitter
    uint32_t age;       // ms since his hit
    int32_t before, hp; // health seen last frame, health now
    float threat;       // his threat afterwards
    bool credit;
};

TEST_F(CoopThreatTrack, AFallBecomesThreatAndAKillCreditsWithinTheirWindows) {
    const hit_case cases[] = {
        {"a fall 1499 ms after the hit", 2, 1499, 100, 90, 10.0f, false},
        {"a fall 1500 ms after the hit", 2, 1500, 100, 90, 0.0f, false},
        {"player 1's hit", 1, 0, 100, 97, 3.0f, false},
        {"player 3's hit", 3, 0, 100, 97, 3.0f, false},
        {"player 4's hit", 4, 0, 100, 97, 3.0f, false},
        {"no hitter", 0, 0, 100, 97, 0.0f, false},
        {"a hitter number no player has", 5, 0, 100, 97, 0.0f, false},
        {"health that rose", 2, 0, 90, 100, 0.0f, false},
        {"a kill 2999 ms after the hit", 2, 2999, 10, 0, 0.0f, true},
        {"a kill 3000 ms after the hit", 2, 3000, 10, 0, 0.0f, false},
        {"a kill below 0", 3, 100, 10, -3, 10.0f + 3.0f, true},
        {"health 1 is no kill", 2, 100, 10, 1, 9.0f, false},
        {"from 1 to 0 is a kill", 4, 100, 1, 0, 1.0f, true},
        {"from 0 down is no kill", 2, 100, 0, -5, 5.0f, false},
        {"a kill without a hitter", 0, 100, 10, 0, 0.0f, false},
        {"a fall from a wild health word", 2, 0, INT32_MAX, -100, 2147483747.0f, true},
    };
    for (const hit_case& c : cases) {
        SCOPED_TRACE(c.name);
        calls().clear();
        coop_threat& e = plant_entry(0, enemy_, c.before, c.hitter, c.age);
        set_health(enemy_, c.hp);
        frame();
        for (int p = 1; p <= 4; p++) EXPECT_FLOAT_EQ(e.threat[p - 1], p == c.hitter ? c.threat : 0.0f) << p;
        EXPECT_EQ(e.health_prev, c.hp);
        const std::vector<callee_call> expected =
            c.credit ? std::vector<callee_call>{{"kill", c.hitter, enemy_}, {"apply"}, {"pool"}}
                     : std::vector<callee_call>{{"apply"}, {"pool"}};
        EXPECT_EQ(calls(), expected);
    }
}

TEST_F(CoopThreatTrack, AFallIsAddedBeforeTheFramesDecay) {
    coop_threat& e = plant_entry(0, enemy_, 100, 2, 0, 100.0f);
    frame();
    set_health(enemy_, 90);
    e.hit_t = clock() + 6000;  // his hit when the clock reaches it
    frame(6000);
    EXPECT_FLOAT_EQ(e.threat[1], (100.0f + 10.0f) * 0.5f);
}

TEST_F(CoopThreatTrack, TheWeakEnemiesTestTakesEnemiesFromSixDownToFive) {
    struct weak_case {
        int32_t before, hp;
        int32_t health;  // his health afterwards
        float threat;
        bool credit;
    };
    const weak_case cases[] = {
        {100, 6, 5, 0.0f, false},  // set to 5: no threat
        {100, 40, 5, 0.0f, false},
        {9, 5, 5, 4.0f, false},    // 5 already: the fall counts
        {3, 0, 0, 3.0f, true},     // a kill below 6 still credits
    };
    set_switch("MK_COOP_TESTWEAK", "1");
    for (const weak_case& c : cases) {
        SCOPED_TRACE(c.hp);
        calls().clear();
        coop_threat& e = plant_entry(0, enemy_, c.before, 2, 0);
        set_health(enemy_, c.hp);
        frame();
        EXPECT_EQ(static_cast<int32_t>(rd32(enemy_ + kHealth)), c.health);
        EXPECT_EQ(e.health_prev, c.health);
        EXPECT_FLOAT_EQ(e.threat[1], c.threat);
        EXPECT_EQ(kills().size(), c.credit ? 1u : 0u);
    }
}

// --- damage notes -----------------------------------------------------------------

enum who { kNobody, kP1, kP2, kP3, kP4, kP3Twin, kForeign };

struct note_case {
    const char* name;
    who first, second;  // the attacker words +0x3F4 and +0x4BC
    int expected;       // the note's player, 0 none
    int players = 4;
};

TEST_F(CoopThreatTrack, ADamageNoteNamesThePlayerWhoseCharacterDidIt) {
    const note_case cases[] = {
        {"player 1", kP1, kNobody, 1},
        {"player 1 in the second word", kNobody, kP1, 1},
        {"player 1 before player 3", kP1, kP3, 1},
        {"the live extra player", kP2, kNobody, 2},
        {"the live extra player before player 1", kP2, kP1, 2},
        {"player 3 in the second word", kForeign, kP3, 3},
        {"player 4 in the second word", kForeign, kP4, 4},
        {"player 3 in the first word is not read", kP3, kNobody, 0},
        {"player 3's twin", kForeign, kP3Twin, 0},
        {"player 4 with three players", kForeign, kP4, 0, 3},
        {"player 3 with three players", kForeign, kP3, 3, 3},
        {"a foreign attacker", kForeign, kForeign, 0},
        {"nobody", kNobody, kNobody, 0},
    };
    const uint32_t foreign = plant_character(0, 0, 3);
    const uint32_t twin3 = plant_character(0, 0, 1);
    coop_slot_set(1);
    coop_twin = twin3;
    coop_slot_set(0);
    const uint32_t who_is[] = {0, p1_, px_[0], px_[1], px_[2], twin3, foreign};
    for (const note_case& c : cases) {
        SCOPED_TRACE(c.name);
        set_players(c.players);
        coop_zero(coop_lastdmg);
        coop_lastdmg_i = 5;
        coop_threat& e = plant_entry(0, enemy_, 100, 2, 0);
        wr32(enemy_ + kAttacker, who_is[c.first]);
        wr32(enemy_ + kAttackerElse, who_is[c.second]);
        set_health(enemy_, 80);
        frame();
        // The threat follows the entry's own hitter whoever the note names.
        EXPECT_FLOAT_EQ(e.threat[1], 20.0f);
        if (c.expected == 0) {
            EXPECT_EQ(notes_of(enemy_), 0);
            EXPECT_EQ(coop_lastdmg_i, 5);
            continue;
        }
        EXPECT_EQ(coop_lastdmg[5].character, enemy_);
        EXPECT_EQ(coop_lastdmg[5].t, clock());
        EXPECT_EQ(coop_lastdmg[5].player, c.expected);
        EXPECT_EQ(notes_of(enemy_), 1);
        EXPECT_EQ(coop_lastdmg_i, 6);
    }
}

TEST_F(CoopThreatTrack, NotesOfOneEnemyComeAtLeast20MsApartInItsOwnEntry) {
    wr32(enemy_ + kAttacker, p1_);
    set_health(enemy_, 100);
    frame();  // the entry starts with his health
    coop_lastdmg_i = 63;
    set_health(enemy_, 90);
    frame(1);
    const uint32_t first = clock();
    ASSERT_NE(note_of(enemy_), nullptr);
    EXPECT_EQ(coop_lastdmg[63].character, enemy_);  // the ring's last entry
    EXPECT_EQ(coop_lastdmg_i, 0);
    wr32(enemy_ + kAttacker, px_[0]);
    set_health(enemy_, 80);
    frame(19);  // a second fall 19 ms later: no note
    EXPECT_EQ(coop_lastdmg[63].t, first);
    EXPECT_EQ(coop_lastdmg[63].player, 1);
    set_health(enemy_, 70);
    frame(1);  // 20 ms after the note: it is written again where it is
    EXPECT_EQ(coop_lastdmg[63].t, clock());
    EXPECT_EQ(coop_lastdmg[63].player, 2);
    EXPECT_EQ(notes_of(enemy_), 1);
    EXPECT_EQ(coop_lastdmg_i, 0);
    frame(100);  // no fall: no note
    EXPECT_EQ(coop_lastdmg[63].t, clock() - 100);
}

TEST_F(CoopThreatTrack, AForeignAttackerGivesNoNoteButThreatAndCreditStill) {
    const uint32_t foreign = plant_character(0, 0, 3);
    wr32(enemy_ + kAttacker, foreign);
    coop_threat& e = plant_entry(0, enemy_, 30, 3, 1000);
    set_health(enemy_, 10);
    frame(1);
    EXPECT_FLOAT_EQ(e.threat[2], 20.0f);
    set_health(enemy_, 0);
    frame(1000);
    EXPECT_EQ(kills(), (std::vector<callee_call>{{"kill", 3, enemy_}}));
    EXPECT_EQ(notes_of(enemy_), 0);
}

// --- entries --------------------------------------------------------------------------

TEST_F(CoopThreatTrack, AnEntryOfAnotherCharacterStartsOverAsTheListsOne) {
    coop_threat& e = coop_thr[0];
    std::memset(&e, 0x5A, sizeof e);
    e.character = plant_character(0, 0, 3);
    set_health(enemy_, 77);
    frame();
    EXPECT_EQ(e.character, enemy_);
    EXPECT_EQ(e.health_prev, 77);
    EXPECT_EQ(e.target, -1);
    EXPECT_EQ(e.hit_t | e.own8 | e.own12 | e.own44 | static_cast<uint32_t>(e.last_hitter), 0u);
    for (const float t : e.threat) EXPECT_EQ(t, 0.0f);
    // Started with his health: no fall, no note, no credit.
    EXPECT_EQ(notes_of(enemy_), 0);
    EXPECT_TRUE(kills().empty());
}

TEST_F(CoopThreatTrack, NonEnemiesKeepAnEntryOnly) {
    for (const uint32_t role : {1u, 2u, 4u, 0u}) {
        SCOPED_TRACE(role);
        calls().clear();
        coop_zero(coop_lastdmg);
        const uint32_t other = plant_character(0, 0, role);
        wr32(other + kAttacker, p1_);
        list({other});
        set_health(other, 50);
        frame();
        coop_threat& e = coop_thr[0];
        EXPECT_EQ(e.character, other);
        EXPECT_EQ(e.health_prev, 50);
        EXPECT_EQ(e.target, -1);
        e.last_hitter = 2, e.hit_t = clock(), e.threat[1] = 100.0f;
        set_health(other, 0);
        frame(6000);
        EXPECT_EQ(e.health_prev, 50);
        EXPECT_FLOAT_EQ(e.threat[1], 100.0f);
        EXPECT_TRUE(kills().empty());
        EXPECT_EQ(notes_of(other), 0);
    }
}

TEST_F(CoopThreatTrack, AnEntryIsFoundAmongTheListsPositionsOnly) {
    // The enemy is first in the list; his entry sits at the list's last
    // position (found) or just past it (not found: his own starts over).
    for (const int n : {3, 2}) {
        SCOPED_TRACE(n);
        calls().clear();
        coop_zero(coop_thr);
        const uint32_t a = plant_character(0, 0, 2), b = plant_character(0, 0, 2);
        coop_chars[0] = enemy_, coop_chars[1] = a, coop_chars[2] = b;
        coop_nchars = n;
        plant_entry(2, enemy_, 10, 4, 0);
        set_health(enemy_, 0);
        frame(1);
        EXPECT_EQ(kills().size(), n == 3 ? 1u : 0u);
    }
}

TEST_F(CoopThreatTrack, TheListIsReadToItsSize) {
    // 256 characters listed with a count beyond: the last is tracked and
    // nothing past the list is read.
    const uint32_t block = guest_ram(256 * 0x400);
    for (int i = 0; i < kCoopChars; i++) {
        const uint32_t c = block + 0x400 * static_cast<uint32_t>(i);
        wr32(c + kRole, 2);
        coop_chars[i] = c;
    }
    const uint32_t last = coop_chars[kCoopChars - 1];
    wr32(last + kRole, 3);
    for (const int n : {kCoopChars + 1, kCoopChars, kCoopChars - 1}) {
        SCOPED_TRACE(n);
        calls().clear();
        coop_zero(coop_thr);
        coop_nchars = n;
        plant_entry(kCoopChars - 1, last, 10, 1, 0);
        set_health(last, 0);
        frame(1);
        EXPECT_EQ(kills().size(), n >= kCoopChars ? 1u : 0u);
    }
    calls().clear();
    coop_nchars = -1;
    frame(1);
    EXPECT_EQ(calls(), (std::vector<callee_call>{{"apply"}, {"pool"}}));
}

// --- the step -------------------------------------------------------------------------

TEST_F(CoopThreatTrack, OnlyPlayer2sStepTracksAndTheArbitrationAndPoolFollow) {
    for (const int slot : {1, 2}) {
        SCOPED_TRACE(slot);
        coop_slot_set(slot);
        plant_entry(0, enemy_, 10, 2, 0, 100.0f);
        set_health(enemy_, 0);
        frame(6000);
        EXPECT_TRUE(calls().empty());
        EXPECT_EQ(coop_thr[0].health_prev, 10);
        EXPECT_FLOAT_EQ(coop_thr[0].threat[1], 100.0f);
        EXPECT_EQ(notes_of(enemy_), 0);
        coop_slot_set(0);
    }
    // Player 2's first frame after them: the factor is still 1.
    plant_entry(0, enemy_, 10, 2, 0, 100.0f);
    frame();
    EXPECT_FLOAT_EQ(coop_thr[0].threat[1], 100.0f + 10.0f);
    EXPECT_EQ(calls(), (std::vector<callee_call>{{"kill", 2, enemy_}, {"apply"}, {"pool"}}));
}

TEST_F(CoopThreatTrack, TheStepRunsThePhaseWithTheRealArbitration) {
    coop_threat_reset_for_tests();
    EXPECT_EQ(coop_threat_callees.threat_apply, &coop_threat_apply);
    EXPECT_EQ(coop_step_phases.threat_track, &coop_threat_track);
    const uint32_t brain = rd32(enemy_ + 0x494);
    // Player 3's step runs no phase: the enemy stays on no one.
    coop_slot_set(1);
    plant_entry(0, enemy_, 100, 2, 0, 100.0f);
    frame(1);
    EXPECT_EQ(rd32(brain + 0x98), 0u);
    coop_slot_set(0);
    // Player 2's threat turns the enemy onto him.
    frame(1);
    EXPECT_EQ(rd32(brain + 0x98), px_[0]);
    EXPECT_EQ(coop_thr[0].target, 1);
}

}  // namespace VAVODO_TEST_FILE
