// Start spots: the level-point filter, the fair-place rules, open ground,
// the fall-out height, the free spot in a direction, the random picks, the
// free-for-all score and a full candidate buffer, over a planted pathmap
// and planted level records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "mods/coop/coop_state.h"
#include "mods/coop/coop_slots.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"
#include "arena_bench.h"
#include "mods/coop/pathmap_planter.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kRecordBytes = 0x40;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The arena: one pathmap from (-200, -350) to (200, 250), cells of 2, its
// bottom at 1; everything walkable unless a test blocks it. Level 1, player
// 1 alone at the origin.
PathmapPlan arena_plan() {
    PathmapPlan plan;
    plan.minx = -200.0f, plan.miny = -350.0f, plan.minz = 1.0f;
    plan.cell = 2, plan.width = 200, plan.height = 300;
    return plan;
}

class Spots : public ArenaBench {
protected:
    void SetUp() override {
        ArenaBench::SetUp();
        pm_ = &pathmap(arena_plan());
        wr32(kLevelWord, 1);
        coop_p2 = 0;
    }
    uint32_t point(const char* name, float x, float y, float z) { return level_record(name, x, y, z); }
    // The cell of the arena holding (x, y) made class `cls`.
    void block(float x, float y, int cls = 1) {
        pm_->cell(int(std::floor((x + 200.0f) / 2.0f)), int(std::floor((y + 350.0f) / 2.0f)), cls);
    }
    uint32_t character(float x, float y, float z) {
        const uint32_t c = fighter(x, y, z);
        wr32(c + 0x2EC, 0xFFFFFFFFu);
        return c;
    }
    static std::vector<float> v(const float* p) { return {p[0], p[1], p[2]}; }

    PathmapPlanter* pm_ = nullptr;
};

TEST_F(Spots, LevelPoints) {
    struct Case {
        const char* name;
        float x, y, z;
        int expect;
    } cases[] = {
        {"WaypointObj7", 1.0f, 2.0f, 3.0f, 1},
        {"WaypointObj", 1.0f, 2.0f, 3.0f, 1},
        {"Waypoint", 1.0f, 2.0f, 3.0f, 0},
        {"WaypointOb", 1.0f, 2.0f, 3.0f, 0},
        {"spawnerObj12", 1.0f, 2.0f, 3.0f, 1},
        {"SpawnerObj12", 1.0f, 2.0f, 3.0f, 0},
        {"BattlePoint", 1.0f, 2.0f, 3.0f, 1},
        {"Enemy_Waypoint3", 1.0f, 2.0f, 3.0f, 1},
        {"Way\x01pointObj", 1.0f, 2.0f, 3.0f, 0},
        {"xWaypointObj", 1.0f, 2.0f, 3.0f, 0},
        {"WaypointObj", 0.0f, 0.0f, 3.0f, 0},
        {"WaypointObj", 0.0f, 5.0f, 3.0f, 1},
        {"WaypointObj", 5.0f, 0.0f, 0.0f, 1},
        {"WaypointObj", kNaN, 5.0f, 3.0f, 0},
        {"WaypointObj", 1.0f, 2.0f, kNaN, 0},
        {"WaypointObj", 5000.0f, -5000.0f, 5000.0f, 1},
        {"WaypointObj", 5001.0f, 2.0f, 3.0f, 0},
        {"WaypointObj", 1.0f, -5001.0f, 3.0f, 0},
        {"WaypointObj", 1.0f, 2.0f, 5001.0f, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.x) + " " + std::to_string(k.y));
        const uint32_t r = point(k.name, k.x, k.y, k.z);
        float p[3] = {-7.0f, -7.0f, -7.0f};
        EXPECT_EQ(vs_level_point(r, p), k.expect);
        EXPECT_EQ(v(p), k.expect ? (std::vector<float>{k.x, k.y, k.z}) : (std::vector<float>{-7.0f, -7.0f, -7.0f}));
    }
}

TEST_F(Spots, ARecordWhosePositionRunsPastGuestMemoryIsNoLevelPoint) {
    // The test's window ends at 0x84000000: a record whose name fits below
    // it and whose position (+0x28) lies past it; and one at 0x87FFFFF0,
    // nothing of it there (never read: reading it would fault).
    const uint32_t r = 0x83FFFFE0u;
    const char name[] = "WaypointObj1";
    for (uint32_t i = 0; i < sizeof name; i++) wr8(r + 8 + i, uint8_t(name[i]));
    coop_reckey[coop_nreckey++].record = r;
    coop_reckey[coop_nreckey++].record = 0x87FFFFF0u;
    float p[3];
    EXPECT_EQ(vs_level_point(r, p), 0);
    EXPECT_EQ(vs_level_point(0x87FFFFF0u, p), 0);
    std::vector<float> items(3 * 4);
    EXPECT_EQ(mk_vs_spot_cands(items.data(), 4, 0), 0);
    EXPECT_EQ(vs_level_point(0x0000FFF0u, p), 0);
    vavodo_fill(r, 0, 0x20);
}

TEST_F(Spots, FairPlaces) {
    struct Case {
        const char* what;
        int level;
        float x, y, z;
        const char* switch_name;
        const char* value;
        bool ring6_blocked;  // a blocked cell 6 beyond the point in x
        int expect;
    } cases[] = {
        {"open ground", 1, 10.0f, 10.0f, 2.0f, nullptr, nullptr, false, 1},
        {"6 below the pathmap's bottom", 1, 10.0f, 10.0f, -5.0f, nullptr, nullptr, false, 1},
        {"further below", 1, 10.0f, 10.0f, -5.25f, nullptr, nullptr, false, 0},
        {"16 above it", 1, 10.0f, 10.0f, 17.0f, nullptr, nullptr, false, 1},
        {"further above", 1, 10.0f, 10.0f, 17.25f, nullptr, nullptr, false, 0},
        {"higher with MK_VS_SPOTUP", 1, 10.0f, 10.0f, 20.0f, "MK_VS_SPOTUP", "19.5", false, 1},
        {"outside the grid", 1, 250.0f, 10.0f, 2.0f, nullptr, nullptr, false, 0},
        {"level 6 in the rectangle, open 8", 6, -100.0f, -250.0f, 2.0f, nullptr, nullptr, false, 1},
        {"level 6 outside it", 6, -100.0f, -200.0f, 2.0f, nullptr, nullptr, false, 0},
        {"its corner", 6, -156.0f, -317.0f, 2.0f, nullptr, nullptr, false, 1},
        {"beyond its corner", 6, -156.25f, -212.0f, 2.0f, nullptr, nullptr, false, 0},
        {"level 6 outside, any", 6, -100.0f, -200.0f, 2.0f, "MK_VS_HARROWMARKANY", "1", false, 1},
        {"level 6, open 4 only", 6, -100.0f, -250.0f, 2.0f, nullptr, nullptr, true, 0},
        {"level 6, open 4, no clearance", 6, -100.0f, -250.0f, 2.0f, "MK_VS_CLEAR", "0", true, 1},
        {"level 1, open 4, clearance 5 wanted", 1, -100.0f, -250.0f, 2.0f, "MK_VS_CLEAR", "5", true, 0},
        {"level 1, open 4, clearance 4 wanted", 1, -100.0f, -250.0f, 2.0f, "MK_VS_CLEAR", "4", true, 1},
        {"level 3 at 4.5", 3, 10.0f, 10.0f, 4.5f, nullptr, nullptr, false, 0},
        {"level 3 at 4.0", 3, 10.0f, 10.0f, 4.0f, nullptr, nullptr, false, 1},
        {"level 3 south of -30", 3, 10.0f, -30.5f, 2.0f, nullptr, nullptr, false, 0},
        {"level 3 at -30", 3, 10.0f, -30.0f, 2.0f, nullptr, nullptr, false, 1},
        {"level 3, any", 3, 10.0f, -40.0f, 4.5f, "MK_VS_HOLLIKANY", "1", false, 1},
        {"level 0 in the band", 0, 10.0f, -185.0f, 2.0f, nullptr, nullptr, false, 0},
        {"level 0 at its edge", 0, 10.0f, -193.0f, 2.0f, nullptr, nullptr, false, 1},
        {"level 0 at its other edge", 0, 10.0f, -180.0f, 2.0f, nullptr, nullptr, false, 1},
        {"level 0, any", 0, 10.0f, -185.0f, 2.0f, "MK_VS_CINDERANY", "1", false, 1},
        {"the band on level 1", 1, 10.0f, -185.0f, 2.0f, nullptr, nullptr, false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        wr32(kLevelWord, uint32_t(k.level));
        if (k.switch_name) set_switch(k.switch_name, k.value);
        if (k.ring6_blocked) block(k.x + 6.0f, k.y);
        EXPECT_EQ(vs_spot_ok(k.x, k.y, k.z), k.expect);
        if (k.ring6_blocked) block(k.x + 6.0f, k.y, 0);
        if (k.switch_name) set_switch(k.switch_name, nullptr);
    }
}

TEST_F(Spots, ABlockedCellIsNoGround) {
    block(10.0f, 10.0f);
    EXPECT_EQ(vs_union_walk(10.0f, 10.0f), 0);
    EXPECT_EQ(vs_spot_ok(10.0f, 10.0f, 2.0f), 0);
    // Class 2 has bit 2 clear: walkable by the full rule.
    block(10.0f, 10.0f, 2);
    EXPECT_EQ(vs_union_walk(10.0f, 10.0f), 1);
    EXPECT_EQ(vs_union_walk(250.0f, 10.0f), -1);
}

TEST_F(Spots, TheWorldsAreasHoldTheFairPlaces) {
    // A box with max x below min x is no valid area; the other's box 0..20 x 0..20 x 0..10.
    area(50.0f, 0.0f, 0.0f, 49.0f, 20.0f, 10.0f);
    EXPECT_EQ(vs_spot_ok(40.0f, 10.0f, 2.0f), 1);  // no valid area: every place fair
    area(0.0f, 0.0f, 0.0f, 20.0f, 20.0f, 10.0f);
    EXPECT_EQ(vs_spot_ok(21.75f, 10.0f, 2.0f), 1);  // within 2 in x
    EXPECT_EQ(vs_spot_ok(22.25f, 10.0f, 2.0f), 0);
    EXPECT_EQ(vs_spot_ok(10.0f, -2.0f, 2.0f), 1);
    EXPECT_EQ(vs_spot_ok(10.0f, 10.0f, 14.0f), 1);  // within 4 in z
    EXPECT_EQ(vs_spot_ok(10.0f, 10.0f, 14.25f), 0);
    // 64 areas are believed, 65 not.
    wr32(world_ + 0x10, 64);
    EXPECT_EQ(vs_spot_ok(40.0f, 10.0f, 2.0f), 0);
    wr32(world_ + 0x10, 65);
    EXPECT_EQ(vs_spot_ok(40.0f, 10.0f, 2.0f), 1);
    // An area pointer below 0x10020 is no area.
    wr32(world_ + 0x10, 2);
    wr32(world_ + 0x104, 0x0001001Fu);
    EXPECT_EQ(vs_spot_ok(40.0f, 10.0f, 2.0f), 1);
    wr32(kWorldWord, 0);
    EXPECT_EQ(vs_spot_ok(40.0f, 10.0f, 2.0f), 1);
}

TEST_F(Spots, OpenGround) {
    EXPECT_EQ(vs_clearance(-100.0f, -250.0f), 12.0f);
    block(-94.0f, -250.0f);  // the ring of 6 touches it
    EXPECT_EQ(vs_clearance(-100.0f, -250.0f), 4.0f);
    block(-98.0f, -250.0f);
    EXPECT_EQ(vs_clearance(-100.0f, -250.0f), 0.0f);
}

TEST_F(Spots, TheFallOutHeight) {
    PathmapPlan low;
    low.index = 20, low.minx = 300.0f, low.miny = 0.0f, low.minz = -40.0f, low.cell = 2, low.width = 10,
    low.height = 10;
    pathmap(low);
    // The arena ends at x = 200; 3 beyond it is still the arena's, 5 beyond the lowest of all.
    EXPECT_EQ(vs_floor(203.0f, 10.0f), 1.0f - 12.0f);
    EXPECT_EQ(vs_floor(205.0f, 10.0f), -40.0f - 12.0f);
    EXPECT_EQ(vs_floor(305.0f, 10.0f), -40.0f - 12.0f);
    wr32(0x004204B0 + 4 * pm_->index(), 0);
    wr32(0x004204B0 + 4 * 20, 0);
    EXPECT_EQ(vs_floor(0.0f, 0.0f), -1012.0f);
}

TEST_F(Spots, TheFreeSpot) {
    const uint32_t c = character(0.0f, 0.0f, 2.0f);
    float x = 0.0f, y = 0.0f;
    // Without a pathmap: at most 18 away; no direction is +x.
    vs_free_spot(c, 1.0f, 2.0f, 0.0f, 0.0f, 42.0f, &x, &y);
    EXPECT_EQ(x, 19.0f);
    EXPECT_EQ(y, 2.0f);
    vs_free_spot(c, 1.0f, 2.0f, 0.0f, -3.0f, 10.0f, &x, &y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, -8.0f);
    // On the arena: the straight point when its line is open.
    pm_->put_on(c);
    vs_free_spot(c, 0.0f, 0.0f, 0.0f, 0.0f, 20.0f, &x, &y);
    EXPECT_EQ(x, 20.0f);
    EXPECT_EQ(y, 0.0f);
    // The straight line blocked at x 12..14: the line turned by +15 degrees, full distance.
    block(13.0f, 0.0f);
    vs_free_spot(c, 0.0f, 0.0f, 5.0f, 0.0f, 20.0f, &x, &y);
    EXPECT_NEAR(x, 20.0f * std::cos(0.2617993877991494), 1e-4);
    EXPECT_NEAR(y, 20.0f * std::sin(0.2617993877991494), 1e-4);
    // Standing on a blocked cell: nothing passes, 16 along the direction.
    block(0.0f, 0.0f);
    vs_free_spot(c, 0.0f, 0.0f, 5.0f, 0.0f, 20.0f, &x, &y);
    EXPECT_EQ(x, 16.0f);
    EXPECT_EQ(y, 0.0f);
    // A pathmap index above 255 is none.
    wr32(c + 0x2EC, 256 + pm_->index());
    vs_free_spot(c, 0.0f, 0.0f, 5.0f, 0.0f, 20.0f, &x, &y);
    EXPECT_EQ(x, 18.0f);
}

TEST_F(Spots, TheRandomPicks) {
    point("WaypointObj1", 20.0f, 20.0f, 2.0f);
    point("WaypointObj2", 6.0f, 4.0f, 2.0f);
    point("WaypointObj3", 4.0f, 6.0f, 2.0f);
    point("Waypoint", 5.0f, 5.0f, 2.0f);  // no level point
    struct Case {
        const char* pick;
        const char* index;
        int force;
        std::vector<float> expect;
    } cases[] = {
        {"5,5", nullptr, -1, {6.0f, 4.0f, 2.0f}},  // the first of the two nearest
        {"19", nullptr, -1, {6.0f, 4.0f, 2.0f}},   // (19, 0)
        {"21,19", nullptr, -1, {20.0f, 20.0f, 2.0f}},
        {nullptr, "-3", -1, {20.0f, 20.0f, 2.0f}},
        {nullptr, "5", -1, {4.0f, 6.0f, 2.0f}},
        {"21,19", "1", -1, {6.0f, 4.0f, 2.0f}},  // the index wins
        {nullptr, "1", 3, {20.0f, 20.0f, 2.0f}},  // the forced pick wins
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.pick ? k.pick : "-") + " " + (k.index ? k.index : "-"));
        set_switch("MK_VS_SPOTPICK", k.pick);
        set_switch("MK_VS_SPOTIDX", k.index);
        mk_vs_spot_force = k.force;
        float out[3] = {};
        LogLines log;
        EXPECT_EQ(mk_vs_random_good(out, 7), 1);
        EXPECT_EQ(v(out), k.expect);
        EXPECT_TRUE(log.has("[VS] a random start: 3 of the level's points, this match's at")) << log.text();
    }
}

TEST_F(Spots, TheSeedPicksAmongTheGoodStarts) {
    for (int i = 0; i < 5; i++) point("WaypointObj", 10.0f + 20.0f * float(i), 30.0f, 2.0f);
    point("WaypointObj", 10.0f, 100.0f, 2.0f);  // on the open ground but not blocked below
    floor_at(-1000.0f, -1000.0f, 1000.0f, 1000.0f, 1.5f);  // ground under every point
    const uint32_t v = 7u * 1103515245u + 12345u, h = v ^ (v >> 13);
    float out[3] = {};
    LogLines log;
    EXPECT_EQ(mk_vs_random_good(out, 7), 1);
    const int pick = int(h % 6u);
    EXPECT_EQ(out[0], pick < 5 ? 10.0f + 20.0f * float(pick) : 10.0f);
    EXPECT_TRUE(log.has("[VS] a random start: 6 good starts of the level's points")) << log.text();
}

TEST_F(Spots, NoCandidateNoStart) {
    float out[3] = {-1.0f, -1.0f, -1.0f};
    EXPECT_EQ(mk_vs_random_spot(out, 1), 0);
    EXPECT_EQ(mk_vs_random_good(out, 1), 0);
    EXPECT_EQ(mk_vs_spot_from(0.0f, 0.0f, 0.0f, 10.0f, 100.0f, out), 0);
    EXPECT_EQ(mk_vs_spot_from_good(0.0f, 0.0f, 0.0f, 10.0f, 100.0f, out), 0);
    EXPECT_EQ(vs_ffa_spot_all(0, out, 0), 0);
    EXPECT_EQ(v(out), (std::vector<float>{-1.0f, -1.0f, -1.0f}));
}

TEST_F(Spots, ASpotAtAWantedDistance) {
    point("WaypointObj", 30.0f, 0.0f, 2.0f);
    point("WaypointObj", 0.0f, 50.0f, 3.0f);
    point("WaypointObj", 0.0f, -50.0f, 4.0f);  // as near the wanted distance: the first wins
    point("WaypointObj", 90.0f, 0.0f, 5.0f);
    float out[3] = {};
    EXPECT_EQ(mk_vs_spot_from(0.0f, 0.0f, 12.0f, 45.0f, 90.0f, out), 1);
    EXPECT_EQ(v(out), (std::vector<float>{0.0f, 50.0f, 3.0f}));
    EXPECT_EQ(mk_vs_spot_from(0.0f, 0.0f, 12.0f, 200.0f, 90.0f, out), 1);  // the last in range
    EXPECT_EQ(v(out), (std::vector<float>{90.0f, 0.0f, 5.0f}));
    EXPECT_EQ(mk_vs_spot_from(0.0f, 0.0f, 91.0f, 200.0f, 300.0f, out), 0);
    // None is a good start (no ground below them): the good search falls back.
    EXPECT_EQ(mk_vs_spot_from_good(0.0f, 0.0f, 12.0f, 31.0f, 90.0f, out), 1);
    EXPECT_EQ(v(out), (std::vector<float>{30.0f, 0.0f, 2.0f}));
}

TEST_F(Spots, TheFreeForAllScore) {
    // Player 1 at (9, 0), player 2 absent: the centre is the origin. (20, 0)
    // is 11 from him, (-3, 0) 12: the 500 penalty and the 1 of distance
    // outweigh the 17 nearer the centre.
    place(p1_, 9.0f, 0.0f, 2.0f);
    point("WaypointObj", 20.0f, 0.0f, 2.0f);
    point("WaypointObj", -3.0f, 0.0f, 2.0f);
    float out[3] = {};
    LogLines log;
    EXPECT_EQ(vs_ffa_spot_all(0, out, 1), 1);
    EXPECT_EQ(v(out), (std::vector<float>{-3.0f, 0.0f, 10.0f}));
    // -0.2 * 3 + 12 = 11.4.
    EXPECT_TRUE(log.has("[VS] free-for-all: player 2's start -3.0 0.0 (any start, score 11.4)\n")) << log.text();
}

TEST_F(Spots, TheFreeForAllPenalties) {
    struct Case {
        float x, y;
        const char* score;
    } cases[] = {
        {20.0f, 0.0f, "score -493.0)"},  // -0.2 * 20 + min(11, 35) - 500
        {21.0f, 0.0f, "score 7.8)"},     // 12 from player 1
        {50.0f, 0.0f, "score -975.0)"},  // beyond R 40: -10 + 35 - 1000
        {40.0f, 0.0f, "score 23.0)"},    // at R: -8 + 31
    };
    place(p1_, 9.0f, 0.0f, 2.0f);
    set_switch("MK_VS_LIFT", "2.5");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.score);
        coop_nreckey = 0;
        point("WaypointObj", k.x, k.y, 2.0f);
        float out[3] = {};
        LogLines log;
        EXPECT_EQ(vs_ffa_spot_all(1, out, 0), 1);
        EXPECT_EQ(v(out), (std::vector<float>{k.x, k.y, 4.5f}));
        EXPECT_TRUE(log.has(k.score)) << log.text();
        EXPECT_TRUE(log.has("player 3's start")) << log.text();
    }
}

TEST_F(Spots, AFullCandidateBufferIgnoresFurtherPoints) {
    for (int i = 0; i < 1030; i++) point("WaypointObj", -190.0f + float(i % 38) * 10.0f, -340.0f + float(i / 38) * 10.0f, 2.0f);
    std::vector<float> items(3 * 1030, -1.0f);
    EXPECT_EQ(mk_vs_spot_cands(items.data(), 1024, 0), 1024);
    EXPECT_EQ(items[3 * 1024], -1.0f);
    float out[3] = {};
    LogLines log;
    EXPECT_EQ(mk_vs_random_spot(out, 3), 1);
    EXPECT_TRUE(log.has("[VS] a random start: 1024 of the level's points")) << log.text();
}

TEST_F(Spots, TheLevel6GridFillsAfterTheLevelPoints) {
    wr32(kLevelWord, 6);
    point("WaypointObj", -100.0f, -250.0f, 2.0f);
    std::vector<float> items(3 * 300, 0.0f);
    // 18 columns by 13 rows, each at 1 above the pathmap's bottom, after the level point.
    EXPECT_EQ(mk_vs_spot_cands(items.data(), 300, 0), 1 + 18 * 13);
    EXPECT_EQ(items[3], -152.0f);
    EXPECT_EQ(items[4], -312.0f);
    EXPECT_EQ(items[5], 2.0f);
    EXPECT_EQ(items[3 * 234], -16.0f);
    EXPECT_EQ(items[3 * 234 + 1], -216.0f);
    EXPECT_EQ(mk_vs_spot_cands(items.data(), 5, 0), 5);
    set_switch("MK_VS_NOGRIDSPOTS", "1");
    EXPECT_EQ(mk_vs_spot_cands(items.data(), 300, 0), 1);
    set_switch("MK_VS_NOGRIDSPOTS", nullptr);
    set_switch("MK_VS_HARROWMARKANY", "1");
    EXPECT_EQ(vs_grid_spots(items.data(), 300), 0);
}

TEST_F(Spots, TheSixteenBitRule) {
    // Cell (100, 175) of the arena is (0, 0); its 16-bit index is 35100.
    int index = -1;
    EXPECT_EQ(vs_pm_walk_at(1.0f, 1.0f, &index), 1);
    EXPECT_EQ(index, int(pm_->index()));
    EXPECT_EQ(vs_pm_walk_at(1.0f, 1.0f, nullptr), 1);
    struct Case {
        int cell_cls, override_cls, expect;
    } cases[] = {
        {1, 0, 0}, {2, 0, 1}, {3, 0, 0},  // class bit 0 blocks
        {1, 2, 1}, {0, 1, 0}, {0, 3, 0},  // a nonzero override class wins
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.cell_cls) + " " + std::to_string(k.override_cls));
        pm_->cell(100, 175, k.cell_cls);
        pm_->override_cell(100, 175, k.override_cls);
        index = -1;
        EXPECT_EQ(vs_pm_walk_at(1.0f, 1.0f, &index), k.expect);
        EXPECT_EQ(index, k.expect ? int(pm_->index()) : -1);
    }
    pm_->cell(100, 175, 0);
    pm_->override_cell(100, 175, 0);
    // Outside every pathmap's bounds: 0; a later pathmap blocking the cell: 0.
    EXPECT_EQ(vs_pm_walk_at(250.0f, 1.0f, &index), 0);
    PathmapPlan over = arena_plan();
    over.index = 30;
    pathmap(over).cell(100, 175, 1);
    EXPECT_EQ(vs_pm_walk_at(1.0f, 1.0f, &index), 0);
    EXPECT_EQ(vs_pm_walk_at(3.0f, 1.0f, &index), 1);
    EXPECT_EQ(index, int(pm_->index()));  // the first of the two
}

TEST_F(Spots, TheSwitchesOfTheCandidates) {
    point("WaypointObj", 10.0f, 10.0f, 2.0f);
    point("WaypointObj", 10.0f, 10.0f, 40.0f);  // too high above the ground: refused
    std::vector<float> items(3 * 8);
    EXPECT_EQ(mk_vs_spot_cands(items.data(), 8, 0), 1);
    // Strict: the line test finds no ground below it.
    EXPECT_EQ(mk_vs_spot_cands(items.data(), 8, 1), 0);
    set_switch("MK_VS_ANYSTART", "1");
    EXPECT_EQ(mk_vs_spot_cands(items.data(), 8, 1), 1);
    set_switch("MK_VS_ANYSTART", nullptr);
    float out[3] = {};
    set_switch("MK_VS_SPOTIDX", "1");
    {
        LogLines log;
        EXPECT_EQ(mk_vs_random_spot(out, 0), 1);
        EXPECT_TRUE(log.has("a random start: 1 of the level's points")) << log.text();
    }
    set_switch("MK_VS_ANYSPOT", "1");
    set_switch("MK_VS_SPOTLOG", "1");
    LogLines log;
    EXPECT_EQ(mk_vs_random_spot(out, 0), 1);
    EXPECT_EQ(v(out), (std::vector<float>{10.0f, 10.0f, 40.0f}));
    EXPECT_TRUE(log.has("[VSSPOT] WaypointObj 10.0 10.0 2.0 ok\n")) << log.text();
    EXPECT_TRUE(log.has("[VSSPOT] WaypointObj 10.0 10.0 40.0 left out\n")) << log.text();
    EXPECT_TRUE(log.has("[VSSPOT]   pathmap 9 cell 105,180 state 0 z 1.0..31.0\n")) << log.text();
}

TEST_F(Spots, TheOpenGroundLog) {
    wr32(kLevelWord, 6);
    block(-94.0f, -250.0f);
    set_switch("MK_VS_SPOTLOG", "1");
    LogLines log;
    EXPECT_EQ(vs_spot_ok(-100.0f, -250.0f, 2.0f), 0);
    EXPECT_TRUE(log.has("[VSSPOT]   -100.0 -250.0: open ground 4, under 8\n")) << log.text();
}

}  // namespace VAVODO_TEST_FILE
