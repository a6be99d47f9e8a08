// Level enemies in versus: the spread once per level instance over areas away
// from the players, the credit of an enemy slain next to a player, and the
// hit sound on a health drop without an impact noted on him.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arena_bench.h"
#include "duel_bench.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pathmap_planter.h"
#include "mods/versus/vs_enemies.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kSetPosition = 0x000865D0, kPositionalSound = 0x000C3B90;

class Enemies : public ArenaBench {
protected:
    void SetUp() override {
        ArenaBench::SetUp();
        PathmapPlan plan;
        plan.minx = -200.0f, plan.miny = -200.0f, plan.minz = -10.0f;
        plan.cell = 2, plan.width = 200, plan.height = 200;
        pathmap(plan);
        set_versus();
        set_switch("MK_VS_ANYSPOT", "1");  // every level point counts as a spot
        wr32(kLevelWord, 4);
        place(p1_, 0.0f, 0.0f, 0.0f);
        place(p2_, 4.0f, 0.0f, 0.0f);
        set_position_ = std::make_unique<FakeFn>(kSetPosition, 12);
        set_position_->args(3);
        sound_ = std::make_unique<FakeFn>(kPositionalSound, 0);
        coop_nchars = 0;
        // The match set up, a round fought since "FIGHT!" 1000 ms ago.
        vs_have = 1;
        vs_state = 0;
        vs_round = 1;
        vs_round_t0 = static_cast<uint32_t>(now()) - 1000;
    }
    void TearDown() override {
        for (int i = 0; i < coop_nchars; i++) coop_chars[i] = 0;
        coop_nchars = 0;
        sound_.reset();
        set_position_.reset();
        ArenaBench::TearDown();
    }
    uint32_t enemy(float x, float y, float z, int32_t health = 50) {
        const uint32_t e = fighter(x, y, z);
        wr32(e + 0x114, 3);
        wr32(e + 0x2FC, static_cast<uint32_t>(health));
        coop_chars[coop_nchars++] = e;
        return e;
    }
    static float x(uint32_t c) { return rdf(c + 0xF0); }
    static float y(uint32_t c) { return rdf(c + 0xF4); }
    static float z(uint32_t c) { return rdf(c + 0xF8); }
    static float apart(float ax, float ay, float bx, float by) { return std::hypot(ax - bx, ay - by); }
    static std::vector<std::string> ach() {
        return ach_journal::calls();
    }
    std::unique_ptr<FakeFn> set_position_, sound_;
};

TEST_F(Enemies, NoSpotFarFromThePlayersNoAreas) {
    // The only level point lies 10 from player 1: no area.
    level_record("WaypointObj", 10.0f, 0.0f, 0.0f);
    const uint32_t e = enemy(50.0f, 50.0f, 0.0f);
    LogLines log;
    vs_foes_frame();
    EXPECT_TRUE(log.has("[VSFOE] 0 enemies spread over 0 areas\n")) << log.text();
    EXPECT_EQ(x(e), 50.0f);
    EXPECT_EQ(set_position_->count(), 0u);
}

TEST_F(Enemies, FiveEnemiesOverThreeAreasStandInPairs) {
    // Three spots far from the players and 30 or more apart.
    const float spots[3][3] = {{60.0f, 0.0f, 1.0f}, {0.0f, 60.0f, 2.0f}, {-60.0f, -60.0f, 3.0f}};
    for (const auto& s : spots) level_record("WaypointObj", s[0], s[1], s[2]);
    std::vector<uint32_t> foes;
    for (int k = 0; k < 5; k++) {
        foes.push_back(enemy(100.0f + float(k), 100.0f, 0.0f));
        if (k == 1) enemy(120.0f, 120.0f, 0.0f, 0);  // dead: skipped, not counted
    }
    LogLines log;
    vs_foes_frame();
    ASSERT_TRUE(log.has("[VSFOE] 5 enemies spread over 3 areas\n")) << log.text();
    // Each enemy 1.8 from one of the spots, at its height + 0.5.
    auto area_of = [&](uint32_t e) {
        for (int a = 0; a < 3; a++)
            if (std::fabs(apart(x(e), y(e), spots[a][0], spots[a][1]) - 1.8f) < 1e-3f) {
                EXPECT_FLOAT_EQ(z(e), spots[a][2] + 0.5f);
                return a;
            }
        ADD_FAILURE() << "enemy not beside an area";
        return -1;
    };
    const int a0 = area_of(foes[0]), a1 = area_of(foes[1]), a2 = area_of(foes[2]), a3 = area_of(foes[3]),
              a4 = area_of(foes[4]);
    EXPECT_EQ(a0, a1);
    EXPECT_EQ(a2, a3);
    EXPECT_NE(a0, a2);
    EXPECT_NE(a4, a0);
    EXPECT_NE(a4, a2);
    // A pair stands on opposite sides of its area's centre.
    EXPECT_NEAR(apart(x(foes[0]), y(foes[0]), x(foes[1]), y(foes[1])), 3.6f, 1e-3f);
    // The angle of the second pair starts at 1 radian.
    const float dx = x(foes[2]) - spots[a2][0], dy = y(foes[2]) - spots[a2][1];
    EXPECT_NEAR(std::atan2(dy, dx), 1.0f, 1e-3f);
    EXPECT_EQ(set_position_->count(), 5u);
    EXPECT_TRUE(log.has("(area 2 of 3)\n")) << log.text();

    // Once per level instance: a new round does not spread again.
    for (uint32_t e : foes) place(e, 100.0f, 100.0f, 0.0f);
    vs_round = 2;
    vs_round_t0 = static_cast<uint32_t>(now()) - 1000;
    vs_foes_frame();
    EXPECT_EQ(x(foes[0]), 100.0f);
    // A new level instance spreads them again.
    coop_level_n++;
    vs_foes_frame();
    EXPECT_NE(x(foes[0]), 100.0f);
}

TEST_F(Enemies, TheSpreadWaitsForItsConditions) {
    level_record("WaypointObj", 60.0f, 0.0f, 0.0f);
    const uint32_t e = enemy(100.0f, 100.0f, 0.0f);
    struct Case {
        const char* name;
        int level, state;
        uint32_t since_fight;
        const char* sw;
        bool spread;
    };
    const Case cases[] = {
        {"300 ms after FIGHT!", 4, 0, 300, nullptr, false},
        {"301 ms after FIGHT!", 4, 0, 301, nullptr, true},
        {"between rounds", 4, 1, 1000, nullptr, false},
        {"level 3", 3, 0, 1000, nullptr, false},
        {"level 3 with MK_VS_ENEMYANY", 3, 0, 1000, "MK_VS_ENEMYANY", true},
        {"MK_VS_NOENEMIES", 11, 0, 1000, "MK_VS_NOENEMIES", false},
        {"the troll battle", 10, 0, 1000, "MK_VS_TROLL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_level_n++;
        place(e, 100.0f, 100.0f, 0.0f);
        wr32(kLevelWord, uint32_t(c.level));
        vs_state = c.state;
        vs_round_t0 = static_cast<uint32_t>(now()) - c.since_fight;
        if (c.sw) set_switch(c.sw, "1");
        vs_foes_frame();
        EXPECT_EQ(x(e) != 100.0f, c.spread);
        if (c.sw) set_switch(c.sw, nullptr);
    }
}

TEST_F(Enemies, FoeNearPutsTheFirstTwoBesideAPlayer) {
    level_record("WaypointObj", 60.0f, 0.0f, 0.0f);
    const uint32_t a = enemy(100.0f, 100.0f, 0.0f), b = enemy(101.0f, 100.0f, 0.0f), c = enemy(102.0f, 100.0f, 0.0f);
    set_switch("MK_VS_FOENEAR", "2");
    vs_foes_frame();
    EXPECT_FLOAT_EQ(x(a), 7.0f);
    EXPECT_FLOAT_EQ(x(b), 9.0f);
    EXPECT_FLOAT_EQ(z(b), 0.5f);
    EXPECT_NEAR(apart(x(c), y(c), 60.0f, 0.0f), 1.8f, 1e-3f);
}

TEST_F(Enemies, ASlainEnemyIsCreditedToTheNearerPlayerWithinTen) {
    // No level point: the spread finds no area and the enemies stay.
    struct Case {
        const char* name;
        float ex, ey;
        std::vector<std::string> credit;
    };
    const Case cases[] = {
        {"beside player 1", -3.0f, 0.0f, {"mk_ach_vs_foe_kill(0)"}},
        {"beside player 2", 7.0f, 0.0f, {"mk_ach_vs_foe_kill(1)"}},
        {"equally near: player 1", 2.0f, 5.0f, {"mk_ach_vs_foe_kill(0)"}},
        {"player 1 at exactly 10", -10.0f, 0.0f, {"mk_ach_vs_foe_kill(0)"}},
        {"nobody within 10 (a bomb)", 30.0f, 30.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_level_n++;
        ach_journal::start();
        const uint32_t e = enemy(c.ex, c.ey, 0.0f);
        vs_foes_frame();  // spread (no area), seen alive
        wr32(e + 0x2FC, 0);
        LogLines log;
        vs_foes_frame();
        EXPECT_EQ(ach(), c.credit);
        EXPECT_EQ(log.has("slain by P"), !c.credit.empty()) << log.text();
        vs_foes_frame();  // credited once
        EXPECT_EQ(ach(), c.credit);
        coop_chars[--coop_nchars] = 0;
    }
}

TEST_F(Enemies, AnEnemyAlreadyDeadOrBeforeTheSpreadIsNotCredited) {
    const uint32_t e = enemy(-3.0f, 0.0f, 0.0f);
    vs_state = 3;  // the countdown: no spread yet, no watch
    vs_foes_frame();
    wr32(e + 0x2FC, 0);
    vs_state = 0;
    vs_foes_frame();
    EXPECT_TRUE(ach().empty());
}

TEST_F(Enemies, AHealthDropWithoutAnImpactPlaysTheHitSound) {
    const uint32_t e = enemy(20.0f, 0.0f, 0.0f, 100);
    coop_chars[coop_nchars++] = p1_;  // players are never counted
    wr32(p1_ + 0x114, 3);
    vs_foes_hit_frame();
    EXPECT_EQ(vs_imp_i, 0);
    wr32(e + 0x2FC, 90);
    wr32(p1_ + 0x2FC, 50);
    vs_foes_hit_frame();
    EXPECT_EQ(vs_imp_i, 1);
    EXPECT_EQ(vs_imp_v[0], e);
    // The impact's time is noted with bit 0 set (50001): 299 ms later (50300)
    // it still covers a drop, 300 ms later (50301) it does not.
    ASSERT_EQ(vs_imp_t[0], 50001u);
    now() += 300;
    wr32(e + 0x2FC, 80);
    vs_foes_hit_frame();
    EXPECT_EQ(vs_imp_i, 1);
    now() += 1;
    wr32(e + 0x2FC, 70);
    vs_foes_hit_frame();
    EXPECT_EQ(vs_imp_i, 2);
    // Between rounds a drop plays nothing; a rise plays nothing.
    vs_state = 1;
    now() += 1000;
    wr32(e + 0x2FC, 60);
    vs_foes_hit_frame();
    vs_state = 0;
    wr32(e + 0x2FC, 65);
    vs_foes_hit_frame();
    EXPECT_EQ(vs_imp_i, 2);
    // Switched off.
    set_switch("MK_VS_NOFOEHITSND", "1");
    wr32(e + 0x2FC, 10);
    vs_foes_hit_frame();
    EXPECT_EQ(vs_imp_i, 2);
}

TEST_F(Enemies, TheHitTableHoldsThirtyTwoEnemies) {
    std::vector<uint32_t> foes;
    for (int i = 0; i < 33; i++) foes.push_back(enemy(20.0f + float(i), 0.0f, 0.0f, 100));
    vs_foes_hit_frame();
    for (uint32_t e : foes) wr32(e + 0x2FC, 90);
    vs_foes_hit_frame();
    EXPECT_EQ(vs_imp_i, 32);  // the 33rd has no pair
    // A new level instance clears the table: the first sight of each is no drop.
    coop_level_n++;
    now() += 1000;
    for (uint32_t e : foes) wr32(e + 0x2FC, 80);
    vs_foes_hit_frame();
    EXPECT_EQ(vs_imp_i, 32);
}

// Through the versus frame: the spread a little after "FIGHT!", and a test
// switch ending the match.
class EnemiesInAMatch : public DuelBench {
protected:
    void SetUp() override {
        DuelBench::SetUp();
        PathmapPlan plan;
        plan.minx = -200.0f, plan.miny = -200.0f, plan.minz = -10.0f;
        plan.cell = 2, plan.width = 200, plan.height = 200;
        pathmap(plan);
        set_switch("MK_VS_ANYSPOT", "1");
        set_switch("MK_VS_FIXEDSTART", "1");
        set_switch("MK_VS_NOSPREAD", "1");
        wr32(kLevelWord, 4);
        coop_nchars = 0;
    }
    void TearDown() override {
        for (int i = 0; i < coop_nchars; i++) coop_chars[i] = 0;
        coop_nchars = 0;
        DuelBench::TearDown();
    }
    // Frames with the HUD drawn until the round is fought.
    void to_fight() {
        for (int i = 0; i < 400 && !((vs_have & 1) && vs_state == 0); i++) {
            hud_drawn();
            frame();
        }
        ASSERT_EQ(vs_state, 0);
        ASSERT_EQ(vs_have & 1, 1);
    }
};

TEST_F(EnemiesInAMatch, TheEnemiesAreSpreadJustAfterFight) {
    level_record("WaypointObj", 60.0f, 60.0f, 0.0f);
    const uint32_t e = fighter(-3.0f, 0.0f, 0.0f);
    wr32(e + 0x114, 3);
    coop_chars[coop_nchars++] = e;
    LogLines log;
    to_fight();
    EXPECT_EQ(rdf(e + 0xF0), -3.0f) << "not before 300 ms after FIGHT!";
    frames_for(320);
    EXPECT_NEAR(std::hypot(rdf(e + 0xF0) - 60.0f, rdf(e + 0xF4) - 60.0f), 1.8f, 1e-3f);
    EXPECT_TRUE(log.has("[VSFOE] 1 enemies spread over 1 areas\n")) << log.text();
}

TEST_F(EnemiesInAMatch, TestEndFinishesTheMatchTwoToNothing) {
    set_switch("MK_VS_TESTEND", "500");
    to_fight();
    frames_for(480);
    EXPECT_EQ(vs_state, 0);
    frames_for(48);
    EXPECT_EQ(vs_state, 2);
    EXPECT_EQ(vs_score[0], 2);
    EXPECT_EQ(vs_score[1], 0);
    EXPECT_STREQ(vs_text, "PLAYER 1 WINS THE MATCH  2 - 0");
    EXPECT_EQ(mk_vs_res_win, 0);
}

}  // namespace VAVODO_TEST_FILE
