// The walk-to test walker over the arena bench: one open pathmap whose cells
// are the walk grid's (2 units, origin -20, -20), the camera looking along
// +y, player 1 standing on cell centres. Read from the log: the waypoints,
// the grid's origin, the routes and their lengths; from the automatic stick:
// the steering and the side steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "arena_bench.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_walkto.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Drives the walker tick by tick and checks what it logs and where it points the automatic stick.
// grid_plan() describes the open map the fixture puts under the hero; a test then sets the
// waypoint switch and calls tick() or walk(). The switch must be set before the first tick,
// because the walker reads its list once and keeps it until vs_walkto_reset_for_tests(). The hero
// moves only when walk() or place() writes a new position, so a test that just ticks has a hero
// who stands still.
PathmapPlan grid_plan() {
    PathmapPlan plan;
    plan.index = 3;
    plan.minx = -20.0f, plan.miny = -20.0f, plan.minz = -10.0f;
    plan.cell = 2, plan.width = 40, plan.height = 40;
    return plan;
}

class VsWalkTo : public ArenaBench {
protected:
    void SetUp() override {
        ArenaBench::SetUp();
        map_ = &pathmap(grid_plan());
        // Look direction (0, 1) with the eye at the origin makes stick up mean +y and stick right
        // mean +x, so the expected stick values can be read straight off the map.
        wrf(camera_ + kCamLook, 0.0f);
        wrf(camera_ + kCamLook + 4, 1.0f);
        wrf(camera_ + kCamEye, 0.0f);
        wrf(camera_ + kCamEye + 4, 0.0f);
        place(p1_, 1.0f, 1.0f, 0.0f);
        map_->put_on(p1_);
    }
    // The walker gets the time before the 16 ms step, so the first tick runs at the starting time
    // and now() is afterwards one step ahead of the last tick.
    void tick() {
        mk_walkto_tick(p1_, static_cast<uint32_t>(now()));
        now() += 16;
    }
    void ticks(uint32_t ms) {
        for (uint32_t gone = 0; gone < ms; gone += 16) tick();
    }
    // Ticks for `ms` with the hero walking 0.1 a tick where the stick
    // points (the camera looks along +y); false once he entered the box
    // x0..x1, y0..y1.
    bool walk(uint32_t ms, float x0, float y0, float x1, float y1) {
        bool clear = true;
        for (uint32_t gone = 0; gone < ms; gone += 16) {
            tick();
            // With the stick off he stays where he is, but the ticks go on, so the walker can
            // still route or finish.
            if (!mk_p1_autostick_on.load()) continue;
            // Full deflection, 30000, gives 0.1 units a tick. 20000 ms are 1250 ticks, or up to
            // 125 units along an axis, ample for a 20 unit route with a detour.
            const float x = rdf(p1_ + 0xF0) + 0.1f * float(stick().first) / 30000.0f;
            const float y = rdf(p1_ + 0xF4) + 0.1f * float(stick().second) / 30000.0f;
            place(p1_, x, y, 0.0f);
            // The walk goes on after he enters the box, so the log still shows whether he arrived.
            if (x >= x0 && x < x1 && y >= y0 && y < y1) clear = false;
        }
        return clear;
    }
    static std::pair<int, int> stick() {
        // One load for both axes, so the pair comes from a single stick word.
        const uint32_t w = mk_p1_autostick.load();
        return {vs_autostick_x(w), vs_autostick_y(w)};
    }

    PathmapPlanter* map_ = nullptr;
};

TEST_F(VsWalkTo, WaypointsAreReadOnceAndAWaypointInReachIsReachedAtOnce) {
    // The lone 7 takes no number of its own: 21,-3 becomes point 1. From cell (10, 10) to cell
    // (20, 8) are ten columns and two rows; with diagonal steps that makes 11 cells, the start
    // included.
    set_switch("MK_VS_WALKTO", "1,1;7;21,-3");
    LogLines log;
    tick();
    EXPECT_TRUE(log.has("[WALKTO] grid from -20 -20\n")) << log.text();
    EXPECT_TRUE(log.has("[WALKTO] point 0 (1 1) reached at 1.0 1.0 0.0, pathmap 3\n"));
    EXPECT_TRUE(log.has("[WALKTO] point 1: routed, 11 cells (try 0)\n")) << "the item with one number skipped";
    EXPECT_EQ(mk_p1_autostick_on.load(), 1);
    EXPECT_GT(stick().first, 20000) << "the route leads to the right";
    set_switch("MK_VS_WALKTO", "5,5");  // read once: the list stays
    place(p1_, 21.0f, -3.0f, 0.0f);
    LogLines more;
    tick();
    EXPECT_TRUE(more.has("[WALKTO] point 1 (21 -3) reached at 21.0 -3.0 0.0, pathmap 3\n")) << more.text();
    EXPECT_EQ(mk_p1_autostick_on.load(), 0) << "every waypoint done";
    tick();
    EXPECT_EQ(more.text().find("grid from"), std::string::npos) << "the grid is built once";
}

TEST_F(VsWalkTo, TheStickFollowsTheRouteThroughTheCamera) {
    struct Case {
        const char* walkto;
        std::pair<int, int> stick;
    };
    const Case cases[] = {{"1,21", {0, 30000}}, {"21,1", {30000, 0}}, {"-19,1", {-30000, 0}}, {"1,-19", {0, -30000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walkto);
        // Without the reset each later case would still follow the first case's waypoint.
        vs_walkto_reset_for_tests();
        set_switch("MK_VS_WALKTO", c.walkto);
        tick();
        tick();
        EXPECT_EQ(stick(), c.stick);
    }
}

TEST_F(VsWalkTo, AHeroStandingOnTheRouteSideStepsLeftThenRight) {
    set_switch("MK_VS_WALKTO", "1,21");
    std::vector<std::pair<uint32_t, std::pair<int, int>>> changes;
    const uint32_t start = static_cast<uint32_t>(now());
    // A value the stick does not take, so the first tick is recorded as a change too.
    std::pair<int, int> last{1, 1};
    for (uint32_t gone = 0; gone < 4000; gone += 16) {
        tick();
        // now() has already moved on, so 16 is taken off to get the time the walker saw. Times
        // fall on multiples of 16: 0.9 s shows as 912 ms, from 1216 to 2128.
        if (stick() != last) changes.push_back({static_cast<uint32_t>(now()) - 16 - start, last = stick()});
    }
    ASSERT_GE(changes.size(), 5u);
    using Change = std::pair<uint32_t, std::pair<int, int>>;
    EXPECT_EQ(changes[0], (Change{0, {0, 30000}}));
    EXPECT_EQ(changes[1], (Change{1216, {-30000, 0}})) << "1.2 s without moving: a side step to the left";
    EXPECT_EQ(changes[2], (Change{2128, {0, 30000}})) << "for 0.9 s";
    EXPECT_EQ(changes[3], (Change{2432, {30000, 0}})) << "then to the right";
    EXPECT_EQ(changes[4], (Change{3344, {0, 30000}}));
}

TEST_F(VsWalkTo, AFallMarksItsCellsAndTheNextRouteGoesAround) {
    set_switch("MK_VS_WALKTO", "1,21");
    LogLines log;
    tick();
    // x and y of the fall, then the flag that reports it. The walker sets the flag back to 0 once
    // it has dealt with the fall.
    mk_walk_fall[0] = 1.0f, mk_walk_fall[1] = 11.0f, mk_walk_fall[2] = 1.0f;
    // The 5 x 5 cells around the fall lie at x -4 to 6, y 6 to 16; aiming
    // two cells ahead he may cut their corners, never their middle.
    EXPECT_TRUE(walk(20000, -2.0f, 8.0f, 4.0f, 14.0f)) << "he went through the marked cells";
    EXPECT_EQ(mk_walk_fall[2], 0.0f);
    const std::string& text = log.text();
    EXPECT_NE(text.find("[WALKTO] point 0: routed, 11 cells (try 0)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[WALKTO] a fall at 1 11: the cells there marked, routed again\n"), std::string::npos);
    // The detour is no longer than the straight route: three diagonal steps take him from column
    // 10 to 13 before the marked rows 13 to 17, and three more bring him back by row 20, so it is
    // still one cell for each of the 11 rows.
    EXPECT_NE(text.find("routed again\n[WALKTO] point 0: routed, 11 cells (try 0)\n"), std::string::npos)
        << "routed again at once, the tries back at 0: " << text;
    EXPECT_NE(text.find("[WALKTO] point 0 (1 21) reached"), std::string::npos) << text;
}

TEST_F(VsWalkTo, AWaypointOutsideTheGridIsGivenUpAfterItsTries) {
    set_switch("MK_VS_WALKTO", "1000,1000;1,1");
    set_switch("MK_WALKGRID", "1");
    {
        LogLines log;
        // The grid ends at 60 (40 cells of 2 from -20), so no route to 1000 exists. Seven ticks
        // must pass without giving up; the next two give up and then reach point 1, where he
        // already stands.
        for (int i = 0; i < 7; i++) tick();
        EXPECT_EQ(log.text().find("given up"), std::string::npos) << "seven routes first: " << log.text();
    }
    LogLines log;
    tick();
    tick();
    const std::string& text = log.text();
    EXPECT_NE(text.find("[WALKTO] point 0 (1000 1000) given up at 1.0 1.0 0.0, pathmap 3\n"), std::string::npos)
        << text;
    // Two pictures of 17 rows each, 17 cells wide with the hero as the @ in the middle.
    EXPECT_EQ(count_of(text, "[WALKGRID] "), 34u) << "the walk grid and the pathmap around him";
    EXPECT_NE(text.find("[WALKGRID] ........@........  y 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[WALKGRID] pm 3 00000000@00000000\n"), std::string::npos);
    EXPECT_NE(text.find("[WALKTO] point 1 (1 1) reached"), std::string::npos);
}

TEST_F(VsWalkTo, NothingWithoutTheSwitchACharacterOrACamera) {
    struct Case {
        const char* name;
        const char* walkto;
        bool character, camera;
        bool stick;
    };
    // The last row shows that the same setup does turn the stick on, so the zeros before it come
    // from what is missing.
    const Case cases[] = {
        {"no switch", nullptr, true, true, false},
        {"no character", "1,21", false, true, false},
        {"no camera", "1,21", true, false, false},
        {"all there", "1,21", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vs_walkto_reset_for_tests();
        set_switch("MK_VS_WALKTO", c.walkto);
        // Written for each case, since the one without a camera leaves a 0 here.
        wr32(kCameraWord, c.camera ? camera_ : 0);
        mk_walkto_tick(c.character ? p1_ : 0xFFFFu, static_cast<uint32_t>(now()));
        mk_walkto_tick(c.character ? p1_ : 0xFFFFu, static_cast<uint32_t>(now()));
        EXPECT_EQ(mk_p1_autostick_on.load(), c.stick ? 1 : 0);
    }
}

TEST_F(VsWalkTo, AnyPathmapThatBlocksACellTakesItOutOfTheGrid) {
    // A second pathmap over the first, walkable (class 2) but for a row of
    // blocked cells (classes 1 and 3) whose centres fall in the grid's row
    // at y 10 to 12, x -6 to 8.
    PathmapPlan wall = grid_plan();
    wall.index = 4;
    wall.minx = -6.0f, wall.miny = 5.0f, wall.width = 7, wall.height = 5;
    // all(2) has to come first, as the later calls overwrite single cells. Row 2 spans y 9 to 11;
    // its centre, 10, belongs to the grid row that starts at 10. The class 3 cell is column 3, x 0
    // to 2, right on his straight way at x 1.
    pathmap(wall).all(2).cells(0, 2, 6, 2, 1).cell(3, 2, 3);
    set_switch("MK_VS_WALKTO", "1,21");
    LogLines log;
    // Only the middle of the wall is watched: it reaches from x -6 to 8, and he may cut its ends
    // while turning.
    EXPECT_TRUE(walk(20000, -2.0f, 10.0f, 4.0f, 12.0f)) << "he went through the wall";
    EXPECT_NE(log.text().find("[WALKTO] point 0 (1 21) reached"), std::string::npos) << log.text();
}

}  // namespace VAVODO_TEST_FILE
