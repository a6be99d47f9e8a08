// Level enemies' blows on versus players: the table of enemies' attack boxes
// (refreshed, the stalest replaced), and whether a hit on player 1 or 2 was
// an enemy's (the box's age, the enemy's distance, the other player near and
// swinging, the fixed damage, the knock-back question, the levels and the
// logs).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "mods/coop/blow.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "mods/versus/vs_foes.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kLevelWord = 0x001BB2A4;

class VsFoes : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        vs_reset_for_tests();
        now() = 50001;  // odd: a time kept OR 1 is the time itself
        set_coop_mode(3);
        set_switch("MK_VERSUS", "1");
        set_players(2);
        wr32(kLevelWord, 5);  // a level whose enemies take part
        p1_ = plant_character(0, 0, 1);
        p2_ = plant_character(30, 0, 1);
        coop_first_char = p1_;
        take_by_hand(0, p2_);
        coop_slot_set(0);
    }
    void TearDown() override {
        wr32(kLevelWord, 0);
        vs_reset_for_tests();
        CoopTest::TearDown();
    }
    static void put(uint32_t c, float x, float y) {
        wrf(c + 0xF0, x);
        wrf(c + 0xF4, y);
    }
    // An enemy at (x, y) that makes an attack box now.
    uint32_t boxing_enemy(float x, float y) {
        const uint32_t e = plant_character(x, y, 3);
        mk_vs_foe_box(e);
        return e;
    }
    // The answer for a hit on player v of `damage`, and the damage it leaves.
    static std::pair<int, int32_t> hit(int v, int32_t damage) {
        const int answer = mk_vs_hit_by_foe(v, &damage);
        return {answer, damage};
    }

    uint32_t p1_ = 0, p2_ = 0;
};

// --- the table of enemies' boxes ---------------------------------------------------

TEST_F(VsFoes, AnEnemysBoxIsRefreshedAndANewOneTakesTheStalestEntry) {
    uint32_t e[17];
    for (int i = 0; i < 16; i++) {
        e[i] = boxing_enemy(5.0f + i, 0);
        EXPECT_EQ(vs_foe_be[i], e[i]) << "empty entries first, the lowest index";
        EXPECT_EQ(vs_foe_bt[i], coop_now() | 1);
        now() += 10;
    }
    // Entry 0 boxes again: refreshed in place; entry 1 is now the stalest.
    mk_vs_foe_box(e[0]);
    EXPECT_EQ(vs_foe_be[0], e[0]);
    EXPECT_EQ(vs_foe_bt[0], coop_now() | 1);
    now() += 10;
    e[16] = boxing_enemy(40, 0);
    EXPECT_EQ(vs_foe_be[1], e[16]);
    EXPECT_EQ(vs_foe_bt[1], coop_now() | 1);
    for (int i = 2; i < 16; i++) EXPECT_EQ(vs_foe_be[i], e[i]);
    // Equal ages: the lowest index goes.
    for (int i = 0; i < 16; i++) vs_foe_bt[i] = 40001;
    const uint32_t late = boxing_enemy(41, 0);
    EXPECT_EQ(vs_foe_be[0], late);
}

TEST_F(VsFoes, ABoxOfThisMillisecondIsTheNewestNotTheStalest) {
    // The clock even: the stamp (now OR 1) lies one past it.
    now() = 60000;
    for (int i = 0; i < 16; i++) boxing_enemy(5.0f + i, 0);
    for (int i = 1; i < 16; i++) vs_foe_bt[i] = 59001;
    const uint32_t next = boxing_enemy(30, 0);
    EXPECT_NE(vs_foe_be[0], next) << "the box just made stays";
    EXPECT_EQ(vs_foe_be[1], next);
}

TEST_F(VsFoes, NoneIsNoEnemy) {
    mk_vs_foe_box(0);
    mk_vs_foe_box(0xFFFF);
    for (int i = 0; i < 16; i++) EXPECT_EQ(vs_foe_bt[i], 0u);
}

TEST_F(VsFoes, TheFirstThirtyBoxesAreLoggedWithTheSwitch) {
    {
        LogLines quiet;
        boxing_enemy(5, 0);
        EXPECT_EQ(count_of(quiet.text(), "[VSFOE]"), 0u);
    }
    set_switch("MK_VS_FOELOG", "1");
    const uint32_t e = plant_character(5, 0, 3);
    LogLines log;
    for (int i = 0; i < 31; i++) mk_vs_foe_box(e);
    EXPECT_EQ(count_of(log.text(), "[VSFOE] box of enemy " + hex_word(e) + "\n"), 30u) << log.text();
}

// --- was it an enemy? -------------------------------------------------------------

TEST_F(VsFoes, AnEnemyNearWithAFreshBoxStrikes) {
    const struct {
        const char* name;
        uint32_t age;  // of the enemy's box
        float at;      // the enemy's distance from player 1
        int answer;
    } cases[] = {
        {"3000 ms old", 3000, 5, 1},  {"3001 ms old", 3001, 5, 0}, {"12 away", 0, 12, 0},
        {"11.9 away", 0, 11.9f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vs_reset_for_tests();
        const uint32_t e = boxing_enemy(0, c.at);
        now() += c.age;
        const auto [answer, damage] = hit(0, 150);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(damage, c.answer ? 60 : 150) << "an enemy's blow deals the fixed damage";
        put(e, 0, 100);
        now() -= c.age;
    }
}

TEST_F(VsFoes, TheOtherPlayerSwingingNearIsTheAuthor) {
    const struct {
        const char* name;
        float other_at;      // player 2's distance from player 1
        uint32_t swung_ago;  // his last swing, 0 never
        int answer;
    } cases[] = {
        {"7 away, swung 1499 ms ago", 7, 1499, 0},
        {"7 away, swung 1500 ms ago", 7, 1500, 1},
        {"8 away, swung just now", 8, 1, 1},
        {"7 away, never swung", 7, 0, 1},
    };
    boxing_enemy(1, 1);  // beside player 1
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(p2_, c.other_at, 0);
        vs_sw[1].last = c.swung_ago ? coop_now() - c.swung_ago : 0;
        EXPECT_EQ(hit(0, 100).first, c.answer);
    }
}

TEST_F(VsFoes, PlayerTwosHitLooksAtPlayerOnesSwing) {
    put(p2_, 40, 0);
    put(p1_, 45, 0);
    boxing_enemy(42, 3);
    vs_sw[0].last = coop_now();
    EXPECT_EQ(hit(1, 80).first, 0) << "player 1 swung beside him";
    vs_sw[0].last = 0;
    vs_sw[1].last = coop_now();
    EXPECT_EQ(hit(1, 80), std::make_pair(1, 60)) << "his own swing does not count";
}

TEST_F(VsFoes, TheNearestEnemyIsNamedTheEarlierOnATie) {
    set_switch("MK_VS_FOELOG", "1");
    boxing_enemy(0, 9);
    const uint32_t a = boxing_enemy(3, 4), b = boxing_enemy(4, 3);
    LogLines log;
    EXPECT_EQ(hit(0, 10).first, 1);
    EXPECT_TRUE(log.has("[VSFOE] P1 hit: enemy " + hex_word(a) + " at 5.0, the other 30.0 away\n")) << log.text();
    EXPECT_TRUE(log.has("[VSFOE] P1 hit by enemy " + hex_word(a) + ": 60\n"));
    EXPECT_NE(a, b);
}

TEST_F(VsFoes, AKnockBackQuestionIsAnsweredAndItsDamageStaysZero) {
    boxing_enemy(2, 0);
    EXPECT_EQ(hit(0, 0), std::make_pair(1, 0));
    EXPECT_EQ(hit(0, -5), std::make_pair(1, -5));
    EXPECT_EQ(mk_vs_hit_by_foe(0, nullptr), 1);
}

TEST_F(VsFoes, TheFixedDamageComesFromItsSwitch) {
    set_switch("MK_VS_FOEDMG", "25");
    boxing_enemy(2, 0);
    EXPECT_EQ(hit(0, 300), std::make_pair(1, 25));
}

TEST_F(VsFoes, NoEnemyWhereEnemiesTakeNoPart) {
    const struct {
        const char* name;
        uint32_t level;
        const char* any;  // MK_VS_ENEMYANY
        const char* off;  // MK_VS_NOENEMIES
        const char* troll;  // MK_VS_TROLL
        int answer;
    } cases[] = {
        {"level 4", 4, nullptr, nullptr, nullptr, 1},   {"level 7", 7, nullptr, nullptr, nullptr, 1},
        {"level 10", 10, nullptr, nullptr, nullptr, 1}, {"level 11", 11, nullptr, nullptr, nullptr, 1},
        {"level 3", 3, nullptr, nullptr, nullptr, 0},   {"level 8", 8, nullptr, nullptr, nullptr, 0},
        {"level 12", 12, nullptr, nullptr, nullptr, 0}, {"any level", 2, "1", nullptr, nullptr, 1},
        {"switched off", 5, nullptr, "1", nullptr, 0},  {"the troll battle", 5, nullptr, nullptr, "1", 0},
    };
    boxing_enemy(2, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(kLevelWord, c.level);
        set_switch("MK_VS_ENEMYANY", c.any);
        set_switch("MK_VS_NOENEMIES", c.off);
        set_switch("MK_VS_TROLL", c.troll);
        EXPECT_EQ(hit(0, 100).first, c.answer);
    }
}

TEST_F(VsFoes, NoAnswerForOthersOrWithAPlayerMissing) {
    boxing_enemy(2, 0);
    EXPECT_EQ(hit(2, 100), std::make_pair(0, 100));
    EXPECT_EQ(hit(-1, 100), std::make_pair(0, 100));
    coop_p2 = 0;
    EXPECT_EQ(hit(0, 100), std::make_pair(0, 100));
    coop_p2 = p2_;
    set_switch("MK_VERSUS", nullptr);
    EXPECT_EQ(hit(0, 100), std::make_pair(0, 100));
}

TEST_F(VsFoes, AnEntryWithNoEnemyOrOneOutsideMemoryIsPassedOver) {
    vs_foe_be[0] = 0x8000;  // below any object
    vs_foe_bt[0] = coop_now();
    vs_foe_be[1] = 0x87FFFFF8u;  // its position would lie past guest RAM
    vs_foe_bt[1] = coop_now();
    EXPECT_EQ(hit(0, 100).first, 0);
}

TEST_F(VsFoes, TheFirstTwentyAnswersAreTheLogsCandidates) {
    boxing_enemy(2, 0);
    LogLines log;
    for (int i = 0; i < 5; i++) hit(0, 0);  // knock-back questions: candidates, not written
    for (int i = 0; i < 20; i++) hit(0, 100);
    EXPECT_EQ(count_of(log.text(), "[VSFOE] P1 hit by enemy"), 15u) << log.text();
    EXPECT_EQ(count_of(log.text(), "[VSFOE] P1 hit:"), 0u) << "the distances only with the switch";
}

// --- through the co-op damage post-hook ------------------------------------------------

// The game's own blow on player 2 through his damage method in a round
// fought: an enemy's deals the fixed damage, the other player's its own.
TEST_F(VsFoes, AnEnemysBlowThroughTheDamageMethodDealsTheFixedDamage) {
    std::optional<Blow> blow;
    blow.emplace();  // after the set-up, which clears every fake
    for (uint32_t c : {p1_, p2_}) blow->prepare(c, 0x00174400);
    wr32(0x0043B15C, p1_);
    wr32(0x0043B160, rd32(p1_ + 0x494));
    wr32(p2_ + 0x2FC, 300);
    wr32(p2_ + 0x300, 300);
    vs_have = 1;
    vs_state = 0;
    blow->land(p2_, 150);
    EXPECT_EQ(static_cast<int32_t>(rd32(p2_ + 0x2FC)), 150) << "no enemy near: the game's damage";
    boxing_enemy(32, 0);
    blow->land(p2_, 150);
    EXPECT_EQ(static_cast<int32_t>(rd32(p2_ + 0x2FC)), 90);
    blow.reset();
}

}  // namespace VAVODO_TEST_FILE
