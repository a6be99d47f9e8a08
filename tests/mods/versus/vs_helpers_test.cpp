// The small versus services: knock-back start and ring-out, the pathmap a
// moved character gets, the ground probe, the points mode and player 1's
// record put back.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_progress.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_state.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "arena_bench.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Adds two builders to the arena bench. One plants a character with a facing, the other a square
// pathmap with uniform cells. The tests set the shared versus globals and switches, call one
// service, and read the result from those globals or from the planted records, so a state left by
// an earlier case has to be cleared by hand.
class VsHelpers : public ArenaBench {
protected:
    // A fighter standing at (x, y, z) facing (fx, fy).
    uint32_t character(float x, float y, float z, float fx = 0.0f, float fy = 0.0f) {
        // The facing is stored as two floats at +0x70 and +0x74. Left at the default zeros, the
        // character has no usable direction, which matters when kicker and victim share a spot.
        const uint32_t c = fighter(x, y, z);
        wrf(c + 0x70, fx);
        wrf(c + 0x74, fy);
        return c;
    }
    // Pathmap `index`: 4 x 4 cells of 10 units from (x0, 0), heights lo..hi,
    // every cell of class `cls`.
    PathmapPlanter& grid(uint32_t index, float x0, float lo, float hi, int cls = 0) {
        // The box runs from x0 to x0 + 40 and from y 0 to 40, so column 3 covers the last ten
        // units: 39.9 falls in it, while 40 is already past the last cell. The returned planter
        // lets a test spoil the record afterwards.
        PathmapPlan plan;
        plan.index = index;
        plan.minx = x0;
        plan.miny = 0.0f;
        plan.minz = lo;
        plan.maxz = hi;
        plan.cell = 10;
        plan.width = plan.height = 4;
        return pathmap(plan).all(cls);
    }
};

// --- vs_push_start ---

TEST_F(VsHelpers, PushRunsFromTheKickerOrAlongHisFacingWhenOnTheVictim) {
    struct Case {
        const char* name;
        float kx, ky, fx, fy;  // the kicker's position and facing
        bool starts;
        float dir_x, dir_y;
    };
    // The direction is victim minus kicker, made unit length: (10 - 7, 10 - 6) = (3, 4) has length
    // 5 and gives (0.6, 0.8). Closer than about 0.01 the difference is too short to use and the
    // facing is taken instead, so (0, -2) becomes (0, -1). A facing of length 0.005 is too short
    // as well, and no push starts.
    const Case cases[] = {
        {"apart", 7.0f, 6.0f, 1.0f, 0.0f, true, 0.6f, 0.8f},        // victim at (10, 10)
        {"on the victim", 10.0f, 10.0f, 0.0f, -2.0f, true, 0.0f, -1.0f},
        {"0.01 apart", 10.01f, 10.0f, 0.0f, 1.0f, true, -1.0f, 0.0f},
        {"0.009 apart", 10.009f, 10.0f, 0.0f, 1.0f, true, 0.0f, 1.0f},
        {"on him, no facing", 10.0f, 10.0f, 0.005f, 0.0f, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, since a start time left from the case before would hide a push
        // that did not start.
        vs_push[1] = {};
        coop_p2 = character(10.0f, 10.0f, 0.0f);
        const uint32_t kicker = character(c.kx, c.ky, 0.0f, c.fx, c.fy);
        now() = 70000;
        vs_push_start(1, kicker);
        if (!c.starts) {
            EXPECT_EQ(vs_push[1].t0, 0u);
            continue;
        }
        // A start time of 0 stands for no push, so bit 0 is set to keep a running one distinct
        // from it: the even clock 70000 is noted as 70001.
        EXPECT_EQ(vs_push[1].t0, 70001u) << "the clock OR 1";
        EXPECT_NEAR(vs_push[1].dir_x, c.dir_x, 1e-3f);
        EXPECT_NEAR(vs_push[1].dir_y, c.dir_y, 1e-3f);
        EXPECT_EQ(vs_push[1].done, 0.0f);
        EXPECT_EQ(vs_push[1].total, 0.0f);
    }
}

TEST_F(VsHelpers, PushNeedsBothCharactersAndNoSwitch) {
    coop_first_char = character(5.0f, 0.0f, 0.0f);
    const uint32_t kicker = character(0.0f, 0.0f, 0.0f);
    // 0xFFFF is the handle for no character. It is tried here as the kicker and further down as
    // the victim.
    vs_push_start(0, 0xFFFF);
    EXPECT_EQ(vs_push[0].t0, 0u) << "no kicker";
    // Player indexes on both sides of the valid range. They have no expectation of their own, but
    // must return without disturbing player 1's push, which is still expected to be unset below.
    vs_push_start(4, kicker);
    vs_push_start(-1, kicker);
    coop_first_char = 0xFFFF;
    vs_push_start(0, kicker);
    EXPECT_EQ(vs_push[0].t0, 0u) << "no victim";
    coop_first_char = character(5.0f, 0.0f, 0.0f);
    set_switch("MK_VS_NOKNOCKPUSH", "1");
    vs_push_start(0, kicker);
    EXPECT_EQ(vs_push[0].t0, 0u);
    // The same call with the same characters now starts a push, which shows that the switch alone
    // had held it back.
    set_switch("MK_VS_NOKNOCKPUSH", nullptr);
    vs_push_start(0, kicker);
    EXPECT_NE(vs_push[0].t0, 0u);
}

TEST_F(VsHelpers, AKickNearTheTowersEdgePushesOverIt) {
    struct Case {
        const char* name;
        int32_t level;
        float distance;
        const char* radius;  // MK_VS_RINGR
        const char* length;  // MK_VS_RINGOUT
        bool off;            // MK_VS_NORINGOUT
        float total;
    };
    // Without a switch the ring lies between 23 and 25 units from the centre and the push over it
    // is 12 long. The ring counts on level 12, not on 11. MK_VS_RINGR moves the ring and
    // MK_VS_RINGOUT sets the length; a total of 0 means an ordinary knock-back.
    const Case cases[] = {
        {"25 out", 12, 25.0f, nullptr, nullptr, false, 12.0f},
        {"23 out", 12, 23.0f, nullptr, nullptr, false, 0.0f},
        {"another level", 11, 25.0f, nullptr, nullptr, false, 0.0f},
        {"the ring at 30", 12, 25.0f, "30", nullptr, false, 0.0f},
        {"31 with the ring at 30", 12, 31.0f, "30", nullptr, false, 12.0f},
        {"a longer push", 12, 25.0f, nullptr, "7.5", false, 7.5f},
        {"ring-outs off", 12, 25.0f, nullptr, nullptr, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null value takes the switch away again, so the settings of one case do not reach the
        // next.
        set_switch("MK_VS_RINGR", c.radius);
        set_switch("MK_VS_RINGOUT", c.length);
        set_switch("MK_VS_NORINGOUT", c.off ? "1" : nullptr);
        wr32(fixes::kLevelNumber, static_cast<uint32_t>(c.level));
        // 3-4-5 triangles: the distance from the centre, not x alone.
        coop_first_char = character(c.distance * 0.6f, -c.distance * 0.8f, 3.0f);
        // The kicker stands at the centre in all cases, so the result depends on the victim's
        // place. At 25 out he is at (15, -20): neither coordinate reaches 23 by itself, and a test
        // on one axis would miss the edge.
        const uint32_t kicker = character(0.0f, 0.0f, 3.0f);
        vs_push[0] = {};
        LogLines log;
        vs_push_start(0, kicker);
        EXPECT_EQ(vs_push[0].total, c.total);
        EXPECT_EQ(log.has("[VS] P1 kicked at the edge: over it\n"), c.total > 0.0f) << log.text();
        // The ordinary line is expected with or without a ring-out. Seven cases stay below the
        // limit of twenty such lines.
        EXPECT_TRUE(log.has("[VS] P1 knocked back\n"));
    }
}

TEST_F(VsHelpers, TheKnockBackLineIsLoggedTwentyTimesInEachSlot) {
    coop_first_char = character(5.0f, 0.0f, 0.0f);
    const uint32_t kicker = character(0.0f, 0.0f, 0.0f);
    {
        LogLines log;
        // The 21st push is one past the limit and must add no line.
        for (int n = 0; n < 21; n++) vs_push_start(0, kicker);
        EXPECT_EQ(count_of(log.text(), "[VS] P1 knocked back\n"), 20u);
    }
    coop_slot_set(1);
    {
        LogLines log;
        vs_push_start(0, kicker);
        EXPECT_EQ(count_of(log.text(), "[VS] P1 knocked back\n"), 1u) << "slot 1 counts its own";
    }
    // Going back to slot 0 must not start its count afresh: its twenty lines are used up, so the
    // log stays empty.
    coop_slot_set(0);
    {
        LogLines log;
        vs_push_start(0, kicker);
        EXPECT_EQ(log.text(), "") << "slot 0's count kept";
    }
}

// --- mk_vs_set_pm ---

TEST_F(VsHelpers, APathmapIsKeptWhileHisHeightIsLessThanFourOutsideIt) {
    // The height comes from the character's record, while x and y are passed in. The old index is
    // kept if he is inside that pathmap's box and less than 4 outside its heights. At 13 he is 3
    // above pathmap 3 and stays, although pathmap 5 fits him exactly; at 14 the gap is 4 and the
    // search finds 5.
    struct Case {
        const char* name;
        float z, x;
        uint32_t before, after;
    };
    // Pathmap 3 spans heights 0..10, pathmap 5 heights 12..20 (both over
    // x 0..40), pathmap 7 heights 0..10 over x 40..80; all walkable.
    const Case cases[] = {
        {"3 above the top", 13.0f, 10.0f, 3, 3},
        {"5 above the top", 15.0f, 10.0f, 3, 5},
        {"4 above the top", 14.0f, 10.0f, 3, 5},
        {"3 below the bottom", -3.0f, 10.0f, 3, 3},
        {"on the box's far edge", 5.0f, 40.0f, 3, 3},
        {"past the box", 5.0f, 40.5f, 3, 7},
        {"an index past the table", 5.0f, 10.0f, 256, 3},
        {"an empty entry", 5.0f, 10.0f, 9, 3},
    };
    grid(3, 0.0f, 0.0f, 10.0f, 2);  // class 2: bit 3 alone, walkable
    grid(5, 0.0f, 12.0f, 20.0f);
    grid(7, 40.0f, 0.0f, 10.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t ch = character(0.0f, 0.0f, c.z);
        // The character's pathmap index is at +0x2EC. Index 256 is past the table and entry 9 has
        // nothing planted, so neither can be kept and both lead to the search.
        wr32(ch + 0x2EC, c.before);
        mk_vs_set_pm(ch, c.x, 10.0f);
        EXPECT_EQ(rd32(ch + 0x2EC), c.after);
    }
}

TEST_F(VsHelpers, TheSmallestGapAmongWalkableCellsWinsTheFirstOfEquals) {
    grid(1, 0.0f, 0.0f, 10.0f, 1);   // blocked under him (gap 0)
    grid(2, 0.0f, 30.0f, 40.0f, 3);  // class 3 carries the blocked bit too
    grid(4, 0.0f, -20.0f, 11.0f);    // gap 9
    grid(6, 0.0f, 29.0f, 30.0f);     // gap 9, later in the table
    grid(8, 100.0f, 20.0f, 20.0f);   // no cell under him
    const uint32_t ch = character(0.0f, 0.0f, 20.0f);
    wr32(ch + 0x2EC, 1);
    // From height 20, pathmap 4 is 20 - 11 = 9 away and pathmap 6 is 29 - 20 = 9 away. Pathmap 8
    // would have gap 0, but starts at x 100. The tie goes to the lower index, so a later entry
    // must be strictly nearer to win.
    mk_vs_set_pm(ch, 39.9f, 0.0f);
    EXPECT_EQ(rd32(ch + 0x2EC), 4u);
}

TEST_F(VsHelpers, WithoutAWalkableCellUnderHimTheIndexStays) {
    grid(1, 0.0f, 0.0f, 10.0f, 1);
    // Pathmap 2 is walkable and has the same heights as pathmap 3, so it would win by its lower
    // index if its missing columns were overlooked. The result 3 at the end shows it was skipped.
    PathmapPlanter& bad = grid(2, 0.0f, 0.0f, 10.0f);
    wr32(bad.record() + 0x70, 0);  // no columns: not a usable pathmap
    grid(3, 0.0f, 0.0f, 10.0f);
    const uint32_t ch = character(0.0f, 0.0f, 5.0f);
    // -0.5 / 10 truncates to column 0, so a negative offset has to be refused before it becomes a
    // cell number. NaN has no cell either.
    for (float x : {40.0f, -0.5f, std::nanf("")}) {
        SCOPED_TRACE(x);
        wr32(ch + 0x2EC, 200);
        mk_vs_set_pm(ch, x, 10.0f);
        EXPECT_EQ(rd32(ch + 0x2EC), 200u) << "the far edge lies in no cell";
    }
    wr32(ch + 0x2EC, 200);
    mk_vs_set_pm(ch, 39.5f, 10.0f);
    EXPECT_EQ(rd32(ch + 0x2EC), 3u);
}

TEST_F(VsHelpers, ThePathmapIndexStaysWithTheSwitchOrNoCharacter) {
    grid(0, 0.0f, 0.0f, 10.0f);
    const uint32_t ch = character(0.0f, 0.0f, 5.0f);
    // Entry 9 is not planted, so without the switch it would be replaced at once. The final 0 is a
    // real index, not a sign of failure.
    wr32(ch + 0x2EC, 9);
    set_switch("MK_VS_KEEPPM", "1");
    mk_vs_set_pm(ch, 10.0f, 10.0f);
    EXPECT_EQ(rd32(ch + 0x2EC), 9u);
    set_switch("MK_VS_KEEPPM", nullptr);
    mk_vs_set_pm(0xFFFF, 10.0f, 10.0f);  // would trap if read
    mk_vs_set_pm(ch, 10.0f, 10.0f);
    EXPECT_EQ(rd32(ch + 0x2EC), 0u);
}

// --- mk_vs_ground_below ---

// The probes' far ends, in the order they came.
std::vector<float> probe_ends(const FakeFn& los) {
    std::vector<float> ends;
    for (const FakeCall& call : los.recorded()) ends.push_back(rdf(call.arg(1) + 8));
    return ends;
}

TEST_F(VsHelpers, AHoleDeeperThanTheProbeGivesNaN) {
    // From 10 a probe of 20 ends at -10, one unit short of the floor at -11. A first probe that
    // meets nothing settles the answer, so no halving follows.
    floor_at(-100.0f, -100.0f, 100.0f, 100.0f, -11.0f);
    EXPECT_TRUE(std::isnan(mk_vs_ground_below(3.0f, 4.0f, 10.0f, 20.0f)));
    const std::vector<float> ends = probe_ends(*los_);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], -10.0f);
    const FakeCall first = los_->recorded()[0];
    EXPECT_EQ(rdf(first.arg(0)), 3.0f);
    EXPECT_EQ(rdf(first.arg(0) + 4), 4.0f);
    EXPECT_EQ(rdf(first.arg(0) + 8), 10.0f) << "from the point down";
}

TEST_F(VsHelpers, AFloorFiveBelowIsFoundWithinATenth) {
    floor_at(-100.0f, -100.0f, 100.0f, 100.0f, 5.0f);
    // Halving a bracket of 20 eight times leaves 20 / 256 = 0.078, less than a tenth. The answer
    // may lie just under the floor, but not above it.
    const float h = mk_vs_ground_below(3.0f, 4.0f, 10.0f, 20.0f);
    EXPECT_LE(h, 5.0f);
    EXPECT_GE(h, 4.9f);
    EXPECT_LE(los_->count(), 17u) << "the first probe and at most 16 halvings";
}

TEST_F(VsHelpers, TheHalvingsStopAtSixteen) {
    floor_at(-100.0f, -100.0f, 100.0f, 100.0f, 5.0f);
    // Sixteen halvings of 1000000 leave 1000000 / 65536, about 15.3, so the limit on probes ends
    // the search before the precision is reached.
    const float h = mk_vs_ground_below(0.0f, 0.0f, 10.0f, 1e6f);
    EXPECT_EQ(los_->count(), 17u);
    EXPECT_LT(h, 5.0f);
    EXPECT_GT(5.0f - h, 0.1f) << "the bracket is still wider than a tenth";
}

// --- vs_shield_mode ---

TEST_F(VsHelpers, ThePointsModeIsModeOneInAMatch) {
    struct Case {
        bool versus;
        const char* mode;
        int answer;
    };
    // Mode 1 counts in a versus match alone: the last case has the mode set but versus off, and
    // answers 0.
    const Case cases[] = {{true, "1", 1}, {true, "2", 0}, {true, nullptr, 0}, {false, "1", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.versus ? "versus " : "co-op ") + (c.mode ? c.mode : "-"));
        if (c.versus) set_versus();
        else set_switch("MK_VERSUS", nullptr);
        set_switch("MK_VS_MODE", c.mode);
        EXPECT_EQ(vs_shield_mode(), c.answer);
    }
}

// --- mk_vs_exp_restore ---

TEST_F(VsHelpers, PlayerOnesRecordGoesBackOnceOutsidePlay) {
    const uint32_t record = fixes::hero_record(1);
    wr32(record + fixes::kRecExperience, 5);
    // vs_xrec holds the address of the record to restore, and 0 means there is none. The three
    // values beside it are the saved experience, level and level value.
    vs_xrec = record;
    vs_x6c = 4321;
    vs_x78 = 9;
    vs_x90 = 0.625f;
    // 6 is the play state, in which the record must be left as it is. The 8 here and the 9 in the
    // next test are both outside play.
    wr32(fixes::kGameApp, 6);
    mk_vs_exp_restore();
    EXPECT_EQ(vs_xrec, record) << "kept in play";
    EXPECT_EQ(rd32(record + fixes::kRecExperience), 5u);
    wr32(fixes::kGameApp, 8);
    {
        LogLines log;
        mk_vs_exp_restore();
        char line[96];
        std::snprintf(line, sizeof line, "[VS] player 1's record %08X put back (experience 4321, level 9)\n", record);
        EXPECT_EQ(log.text(), line);
    }
    EXPECT_EQ(vs_xrec, 0u);
    EXPECT_EQ(rd32(record + fixes::kRecExperience), 4321u);
    EXPECT_EQ(rd32(record + fixes::kRecLevel), 9u);
    EXPECT_EQ(rdf(record + fixes::kRecLevelValue), 0.625f);
    // The second call has nothing left to put back.
    wr32(record + fixes::kRecExperience, 6);
    LogLines log;
    mk_vs_exp_restore();
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(rd32(record + fixes::kRecExperience), 6u);
}

TEST_F(VsHelpers, TheScreenTickPutsTheRecordBack) {
    const uint32_t record = fixes::hero_record(2);
    vs_xrec = record;
    vs_x6c = 77;
    vs_x78 = 3;
    wr32(fixes::kGameApp, 9);
    // The restore is reached through the main tick here, with another hero's record, so the saved
    // address decides where the values go.
    mk_main_tick();
    EXPECT_EQ(vs_xrec, 0u);
    EXPECT_EQ(rd32(record + fixes::kRecExperience), 77u);
    EXPECT_EQ(rd32(record + fixes::kRecLevel), 3u);
}

}  // namespace VAVODO_TEST_FILE
