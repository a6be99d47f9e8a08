// The placement target on player 1's pathmap: which pathmap counts, the
// class of a cell from its two layers, the 3 x 3 clearance, and the walk
// that finds the cell beside him with its scores, reach, log and the tower
// level's clamp.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "coop_test.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop_combat/pathmaps.h"
#include "pathmap_planter.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kLevelNumber = 0x001BB2A4;

class CoopPathmap : public CoopTest {
protected:
    uint32_t hero() { return plant_character(0, 0, 1); }
};

// --- which pathmap counts ---------------------------------------------------------

TEST_F(CoopPathmap, ThePlantedRecordOfTheCharactersIndex) {
    PathmapPlanter pm;
    const uint32_t c = hero();
    pm.put_on(c);
    EXPECT_EQ(coop_pathmap(c), pm.record());
    wr32(c + 0x2EC, pm.index() + 1);
    EXPECT_EQ(coop_pathmap(c), 0u) << "another index, an empty entry";
    EXPECT_EQ(coop_pathmap(0), 0u);
    EXPECT_EQ(coop_pathmap(0xFFFF), 0u);
}

TEST_F(CoopPathmap, TheIndexBound) {
    for (const uint32_t index : {255u, 256u}) {
        SCOPED_TRACE(index);
        PathmapPlan plan;
        plan.index = 255;
        PathmapPlanter pm(plan);
        wr32(PathmapPlanter::kTable + 4 * 256, pm.record());  // a word past the table
        const uint32_t c = hero();
        wr32(c + 0x2EC, index);
        EXPECT_EQ(coop_pathmap(c), index == 255 ? pm.record() : 0u);
        wr32(PathmapPlanter::kTable + 4 * 256, 0);
    }
}

TEST_F(CoopPathmap, TheRecordsFields) {
    struct Case {
        const char* what;
        uint32_t field;
        uint32_t value;
        bool valid;
    } cases[] = {
        {"cell size 1", PathmapPlanter::kCellSize, 1, true},
        {"cell size 0", PathmapPlanter::kCellSize, 0, false},
        {"cell size negative", PathmapPlanter::kCellSize, 0xFFFFFFFE, false},
        {"width 1", PathmapPlanter::kWidth, 1, true},
        {"width 0", PathmapPlanter::kWidth, 0, false},
        {"width negative", PathmapPlanter::kWidth, 0x80000000, false},
        {"height 1", PathmapPlanter::kHeight, 1, true},
        {"height 0", PathmapPlanter::kHeight, 0, false},
        {"width 4096", PathmapPlanter::kWidth, 4096, true},
        {"width 4097", PathmapPlanter::kWidth, 4097, false},
        {"height 4096", PathmapPlanter::kHeight, 4096, true},
        {"height 4097", PathmapPlanter::kHeight, 4097, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Room for a 4096-cell side times the other side.
        PathmapPlan plan;
        plan.width = 16;
        plan.height = 16;
        plan.layer = 0x02000000;
        PathmapPlanter pm(plan);
        const uint32_t c = hero();
        pm.put_on(c);
        wr32(pm.record() + k.field, k.value);
        EXPECT_EQ(coop_pathmap(c), k.valid ? pm.record() : 0u);
    }
}

TEST_F(CoopPathmap, WhereTheRecordMayLie) {
    struct Case {
        uint32_t record;
        bool valid;
    } cases[] = {
        {0x00010000, true},  {0x0000FFFF, false}, {0x03FFFF80, true},
        {0x03FFFF81, false}, {0x7FFFFF80, false}, {0x87FFFF81, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        PathmapPlan plan;
        plan.layer = 0x02000000;
        PathmapPlanter pm(plan);
        if (k.valid)
            for (uint32_t i = 0; i < PathmapPlanter::kRecordBytes; i += 4) wr32(k.record + i, rd32(pm.record() + i));
        wr32(PathmapPlanter::kTable + 4 * pm.index(), k.record);
        const uint32_t c = hero();
        pm.put_on(c);
        EXPECT_EQ(coop_pathmap(c), k.valid ? k.record : 0u);
        if (k.valid) vavodo_fill(k.record, 0, PathmapPlanter::kRecordBytes);
    }
}

TEST_F(CoopPathmap, TheCellLayerInsideGuestRam) {
    // 24 x 20 cells: the layer's last byte at the window's end is the last
    // one allowed.
    constexpr uint32_t kCells = 24 * 20;
    struct Case {
        const char* what;
        uint32_t layer;
        bool valid;
    } cases[] = {
        {"ends at 0x04000000", 0x04000000 - kCells, true},
        {"runs one byte past 0x04000000", 0x04000000 - kCells + 1, false},
        {"from 0x00010000", 0x00010000, true},
        {"from 0x0000FFFF", 0x0000FFFF, false},
        {"from 0x80000000", 0x80000000, true},
        {"from 0x7FFFFFFF", 0x7FFFFFFF, false},
        {"ends at 0x88000000, memory the run does not have", 0x88000000 - kCells, false},
        {"runs past 0x88000000", 0x88000000 - kCells + 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PathmapPlanter pm;
        wr32(pm.record() + PathmapPlanter::kLayer, k.layer);
        const uint32_t c = hero();
        pm.put_on(c);
        EXPECT_EQ(coop_pathmap(c), k.valid ? pm.record() : 0u);
    }
}

TEST_F(CoopPathmap, ARecordInMemoryTheRunDoesNotHave) {
    // The contiguous window's upper half is there only with the larger memory.
    PathmapPlanter pm;
    wr32(PathmapPlanter::kTable + 4 * pm.index(), 0x86000000);
    const uint32_t c = hero();
    pm.put_on(c);
    EXPECT_EQ(coop_pathmap(c), 0u);
}

// --- the class of a cell ------------------------------------------------------------

TEST_F(CoopPathmap, TheClassFromTheOverrideLayerFirst) {
    PathmapPlanter pm;
    const uint32_t p = pm.record();
    for (int cls = 0; cls < 4; cls++) {
        pm.cell(3, 4, cls);
        EXPECT_EQ(coop_pm_cell(p, 3, 4), cls) << "main layer";
        for (int over = 1; over < 4; over++) {
            pm.override_cell(3, 4, over);
            EXPECT_EQ(coop_pm_cell(p, 3, 4), over) << "override " << over << " over main " << cls;
        }
        pm.override_cell(3, 4, 0);
        EXPECT_EQ(coop_pm_cell(p, 3, 4), cls) << "an override byte of class 0";
    }
}

TEST_F(CoopPathmap, TheClassBitsAlone) {
    // Each class bit alone in a byte with every other bit set.
    PathmapPlanter pm;
    const uint32_t row = pm.layer() + 5 * 24;
    wr8(row + 0, 0xF3 | 0x04);
    wr8(row + 1, 0xF3 | 0x08);
    wr8(row + 2, 0xF3);
    EXPECT_EQ(coop_pm_cell(pm.record(), 0, 5), 1);
    EXPECT_EQ(coop_pm_cell(pm.record(), 1, 5), 2);
    EXPECT_EQ(coop_pm_cell(pm.record(), 2, 5), 0);
}

TEST_F(CoopPathmap, OutsideTheGrid) {
    PathmapPlanter pm;
    pm.all(1);
    const uint32_t p = pm.record();
    EXPECT_EQ(coop_pm_cell(p, 0, 0), 1);
    EXPECT_EQ(coop_pm_cell(p, 23, 19), 1);
    EXPECT_EQ(coop_pm_cell(p, -1, 0), -1);
    EXPECT_EQ(coop_pm_cell(p, 0, -1), -1);
    EXPECT_EQ(coop_pm_cell(p, 24, 0), -1);
    EXPECT_EQ(coop_pm_cell(p, 0, 20), -1);
    EXPECT_EQ(coop_pm_cell(0, 0, 0), -1);
}

TEST_F(CoopPathmap, TheSixteenBitIndexOfALargeGrid) {
    // 300 x 300: cell (136, 218) is number 65536, which the index truncates
    // to number 0 in both layers.
    PathmapPlan plan;
    plan.width = 300;
    plan.height = 300;
    PathmapPlanter pm(plan);
    const uint32_t p = pm.record();
    pm.cell(0, 0, 3);
    pm.cell(136, 218, 1);  // its own byte, which the game never reads
    EXPECT_EQ(coop_pm_cell(p, 136, 218), 3);
    EXPECT_EQ(coop_pm_cell(p, 135, 218), 0) << "number 65535 is its own";
    pm.override_cell(0, 0, 2);
    EXPECT_EQ(coop_pm_cell(p, 136, 218), 2) << "the override byte of number 0";
}


// --- the 3 x 3 clearance ---------------------------------------------------------

TEST_F(CoopPathmap, TheCellClearOnlyWithItsWholeBlockAccepted) {
    PathmapPlanter pm;
    const uint32_t p = pm.record();
    const float x = pm.x_of(6), y = pm.y_of(7);
    EXPECT_EQ(coop_cell_clear(p, x, y), 1) << "an open field";
    for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++)
            for (int cls : {1, 2, 3}) {
                SCOPED_TRACE(testing::Message() << dx << "," << dy << " class " << cls);
                pm.cell(6 + dx, 7 + dy, cls);
                EXPECT_EQ(coop_cell_clear(p, x, y), cls == 2 ? 1 : 0);
                pm.override_cell(6 + dx, 7 + dy, cls == 2 ? 1 : 2);
                EXPECT_EQ(coop_cell_clear(p, x, y), cls == 2 ? 0 : 1) << "the override layer first";
                pm.override_cell(6 + dx, 7 + dy, 0);
                pm.cell(6 + dx, 7 + dy, 0);
            }
    pm.cell(8, 7, 1).cell(6, 9, 3);
    EXPECT_EQ(coop_cell_clear(p, x, y), 1) << "cells beyond the block";
}

TEST_F(CoopPathmap, TheCellClearAtTheGridsEdges) {
    PathmapPlanter pm;
    const uint32_t p = pm.record();
    const PathmapPlan& g = pm.plan();
    EXPECT_EQ(coop_cell_clear(p, pm.x_of(1), pm.y_of(1)), 1);
    EXPECT_EQ(coop_cell_clear(p, pm.x_of(0), pm.y_of(1)), 0) << "a neighbour left of the grid";
    EXPECT_EQ(coop_cell_clear(p, pm.x_of(1), pm.y_of(0)), 0) << "below";
    EXPECT_EQ(coop_cell_clear(p, pm.x_of(g.width - 2), pm.y_of(g.height - 2)), 1);
    EXPECT_EQ(coop_cell_clear(p, pm.x_of(g.width - 1), pm.y_of(1)), 0) << "right";
    EXPECT_EQ(coop_cell_clear(p, pm.x_of(1), pm.y_of(g.height - 1)), 0) << "above";
    // A point on a cell's lower border belongs to that cell, one just
    // below it to the cell before.
    const float border = g.minx + 2.0f * float(g.cell);
    pm.cell(0, 5, 1);
    EXPECT_EQ(coop_cell_clear(p, border, pm.y_of(5)), 1);
    EXPECT_EQ(coop_cell_clear(p, std::nextafter(border, -100.0f), pm.y_of(5)), 0);
    EXPECT_EQ(coop_cell_clear(p, 1e30f, pm.y_of(5)), 0) << "far off";
    EXPECT_EQ(coop_cell_clear(p, -1e30f, pm.y_of(5)), 0);
    EXPECT_EQ(coop_cell_clear(p, std::nanf(""), pm.y_of(5)), 0);
}

TEST_F(CoopPathmap, TheCellOfAPoint) {
    // Cells of 2 from (-21.5, -13.25): x -18.5 is in column 1, -17.5 on the
    // border of column 2; y -13.25 on row 0's border, one step below it row -1.
    PathmapPlanter pm;
    const uint32_t p = pm.record();
    struct Case {
        float x, y;
        int cx, cy;
    } cases[] = {
        {-18.5f, -13.25f, 1, 0},
        {-17.5f, -11.25f, 2, 1},
        {std::nextafter(-17.5f, -20.0f), std::nextafter(-13.25f, -20.0f), 1, -1},
        {-21.5f + 48.0f, -13.25f + 40.0f, 24, 20},
        // Just below 0.5 and 0.75: the offsets round up to 22 and 14 in
        // single precision (column 11, row 7), in double they stay below.
        {std::nextafter(0.5f, 0.0f), std::nextafter(0.75f, 0.0f), 11, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
        int cx = 99, cy = 99;
        coop_pm_cell_of(p, k.x, k.y, &cx, &cy);
        EXPECT_EQ(cx, k.cx);
        EXPECT_EQ(cy, k.cy);
    }
    int cx = 0, cy = 0;
    coop_pm_cell_of(0, 0.0f, 0.0f, &cx, &cy);
    EXPECT_EQ(coop_pm_cell(p, cx, cy), -1) << "no pathmap: a cell outside every grid";
    EXPECT_EQ(coop_pm_cell(p, cx + 1, cy + 1), -1);
    EXPECT_EQ(coop_cell_clear(0, 0.0f, 0.0f), 0);
}

// --- the target -------------------------------------------------------------------

class CoopPlaceTarget : public CoopPathmap {
protected:
    // Player 1 on the planted pathmap in cell (kCx, kCy), 0.4 right of its
    // centre.
    static constexpr int kCx = 10, kCy = 9;
    uint32_t player1(const PathmapPlanter& pm, float right = 0.4f) {
        const uint32_t c = hero();
        pm.stand(c, kCx, kCy);
        wrf(c + 0xF0, pm.x_of(kCx) + right);
        return c;
    }
    // A game of the mode and player count, seen from the slot's player.
    void as_player(int mode, int players, int slot) {
        coop_reset_for_tests();
        set_coop_mode(mode);
        set_players(players);
        coop_slot_set(slot);
    }
    struct Target {
        float x, y;
        std::string log;
    };
    Target target(uint32_t c) {
        Target t{-777.0f, -888.0f, {}};
        LogLines log;
        coop_place_target(c, &t.x, &t.y);
        t.log = log.text();
        return t;
    }
    // Every cell blocked but those at offsets from player 1's cell.
    static void open_only(PathmapPlanter& pm, std::initializer_list<std::pair<int, int>> offsets) {
        pm.all(1);
        for (const auto& [dx, dy] : offsets) pm.cell(kCx + dx, kCy + dy, 0);
    }
    // Offsets of a 3 x 3 block around (dx, dy).
    static void open_block(PathmapPlanter& pm, int dx, int dy, int centre_class = 0) {
        pm.cells(kCx + dx - 1, kCy + dy - 1, kCx + dx + 1, kCy + dy + 1, 0);
        pm.cell(kCx + dx, kCy + dy, centre_class);
    }
};

TEST_F(CoopPlaceTarget, AllAroundBlockedGivesHisOwnSpot) {
    PathmapPlanter pm;
    const uint32_t c = player1(pm, 0.0f);
    open_only(pm, {{0, 0}});
    const Target t = target(c);
    EXPECT_EQ(t.x, pm.x_of(kCx));
    EXPECT_EQ(t.y, pm.y_of(kCy));
    EXPECT_EQ(t.log,
              "[COOP2] place: pathmap 9, player 1's cell 10,9 = 0, 1 cells walked: no clear cell, on his own spot "
              "at -0.50 5.75\n");
}

TEST_F(CoopPlaceTarget, AnOpenFieldGivesTheCellNearestThreeUnits) {
    struct Case {
        const char* what;
        int32_t cell;
        float right, up;  // player 1 from his cell's centre
        int dx, dy;       // the cell chosen
        int walked;
    } cases[] = {
        // Cells of 1: the four at 3 on the axes tie; +x is reached first.
        {"cells of 1", 1, 0.0f, 0.0f, 3, 0, 121},
        // Cells of 2: the diagonals at 2.83 tie; (+1, +1) is reached first.
        {"cells of 2", 2, 0.0f, 0.0f, 1, 1, 121},
        // Cells of 5, player 1 near his cell's corner: his own centre lies
        // 2.97 from him and is never taken; the -x and -y neighbours at
        // 3.58 tie and -x is reached first.
        {"cells of 5, his own centre nearest", 5, -2.1f, -2.1f, -1, 0, 121},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PathmapPlan plan;
        plan.cell = k.cell;
        plan.minx = -20.0f;
        plan.miny = -20.0f;
        PathmapPlanter pm(plan);
        const uint32_t c = player1(pm, k.right);
        wrf(c + 0xF4, pm.y_of(kCy) + k.up);
        const Target t = target(c);
        EXPECT_EQ(t.x, pm.x_of(kCx + k.dx));
        EXPECT_EQ(t.y, pm.y_of(kCy + k.dy));
        EXPECT_NE(t.log.find(", " + std::to_string(k.walked) + " cells walked: on the path at "), std::string::npos)
            << t.log;
    }
}

TEST_F(CoopPlaceTarget, EachExtraPlayersDirectionWithThreePlayersInCloneMode) {
    // Player 1 0.4 right of his cell's centre, cells of 2. Without the
    // direction term the cell up-left (3.12 away) is the best; player 2
    // leans to +x (the cell two to the right, 3.6 away), player 3 to 120
    // degrees (up-left), player 4 to 240 degrees (down-left).
    struct Case {
        int mode, players, slot;
        int dx, dy;
    } cases[] = {
        {3, 3, 0, 2, 0},  {3, 3, 1, -1, 1}, {3, 3, 2, -1, -1}, {3, 4, 0, 2, 0},   {3, 4, 2, -1, -1},
        {3, 2, 0, -1, 1}, {3, 2, 2, -1, 1}, {2, 3, 0, -1, 1},  {2, 3, 2, -1, 1},  {1, 4, 0, -1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << ", " << k.players << " players, slot " << k.slot);
        as_player(k.mode, k.players, k.slot);
        PathmapPlanter pm;
        const uint32_t c = player1(pm);
        const Target t = target(c);
        EXPECT_EQ(t.x, pm.x_of(kCx + k.dx));
        EXPECT_EQ(t.y, pm.y_of(kCy + k.dy));
        coop_slot_set(0);
    }
}

TEST_F(CoopPlaceTarget, TheClassTwoPenalty) {
    // One walkable 3 x 3 block three cells to the right whose centre is of
    // class 2 (3 units: score 1), and another block reached later whose
    // centre is of class 0; cells of 1, player 1 on his cell's centre.
    struct Case {
        const char* what;
        int dx, dy;
        bool other_wins;
    } cases[] = {
        {"class 0 at 3 (0)", -3, 0, true},
        {"class 0 at 3.61 (0.61)", -3, 2, true},
        {"class 0 at 4.12 (1.12)", -4, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PathmapPlan plan;
        plan.cell = 1;
        PathmapPlanter pm(plan);
        const uint32_t c = player1(pm, 0.0f);
        // Corridors one cell wide, whose own cells have blocked neighbours.
        open_only(pm, {{0, 0}, {1, 0}, {-1, 0}, {-2, 0}, {-3, 0}, {-1, 1}});
        open_block(pm, 3, 0, 2);
        open_block(pm, k.dx, k.dy);
        const Target t = target(c);
        EXPECT_EQ(t.x, pm.x_of(kCx + (k.other_wins ? k.dx : 3)));
        EXPECT_EQ(t.y, pm.y_of(kCy + (k.other_wins ? k.dy : 0)));
    }
}

TEST_F(CoopPlaceTarget, TheWalkReachesFiveCellsFromHisOwn) {
    // A corridor to the right ends in a walkable block; its centre five
    // cells away is found, six cells away never, along either axis.
    struct Case {
        int dx, dy;
        bool found;
    } cases[] = {{5, 0, true}, {6, 0, false}, {0, -5, true}, {0, -6, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.dx << "," << k.dy);
        PathmapPlan plan;
        plan.cell = 1;
        PathmapPlanter pm(plan);
        const uint32_t c = player1(pm, 0.0f);
        pm.all(3);
        const int sx = k.dx > 0 ? 1 : 0, sy = k.dy < 0 ? -1 : 0;
        for (int i = 0; i <= 6; i++) pm.cell(kCx + sx * i, kCy + sy * i, 0);
        open_block(pm, k.dx, k.dy);
        const Target t = target(c);
        EXPECT_EQ(t.x, pm.x_of(kCx + (k.found ? k.dx : 0)));
        EXPECT_EQ(t.y, pm.y_of(kCy + (k.found ? k.dy : 0)));
        EXPECT_NE(t.log.find(k.found ? ": on the path at" : ": no clear cell"), std::string::npos) << t.log;
    }
}

TEST_F(CoopPlaceTarget, HeStandsOffTheGrid) {
    // Player 1 one cell left of the grid: his cell's class is -1 in the log
    // and the walk goes on into the grid.
    PathmapPlanter pm;
    const uint32_t c = hero();
    pm.put_on(c);
    wrf(c + 0xF0, pm.plan().minx - 1.0f);
    wrf(c + 0xF4, pm.y_of(6));
    const Target t = target(c);
    EXPECT_NE(t.log.find("player 1's cell -1,6 = -1, "), std::string::npos) << t.log;
    EXPECT_NE(t.log.find("on the path at"), std::string::npos);
    EXPECT_EQ(t.x, pm.x_of(1));
}

TEST_F(CoopPlaceTarget, NoPathmapOrTheSwitchGiveThreeUnitsOffHim) {
    struct Case {
        const char* what;
        bool valid;
        bool beside;
    } cases[] = {
        {"no valid pathmap", false, false},
        {"MK_COOP_NOPATHPLACE on open ground", true, true},
        {"MK_COOP_NOPATHPLACE without a pathmap", false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PathmapPlanter pm;
        const uint32_t c = player1(pm);
        if (!k.valid) wr32(pm.record() + PathmapPlanter::kCellSize, 0);
        set_switch("MK_COOP_NOPATHPLACE", k.beside ? "1" : nullptr);
        const Target t = target(c);
        EXPECT_EQ(t.x, rdf(c + 0xF0) + 3.0f);
        EXPECT_EQ(t.y, rdf(c + 0xF4));
        char want[128];
        snprintf(want, sizeof want, "[COOP2] place: no pathmap for player 1 (+2EC 9): beside him at %.2f %.2f\n",
                 static_cast<double>(t.x), static_cast<double>(t.y));
        EXPECT_EQ(t.log, want);
    }
}

// Without a pathmap the extra players of a game of three or four go to
// their own directions, 3 units off player 1 and never onto one spot (all
// on his own spot, they stood inside him and each other).
TEST_F(CoopPlaceTarget, NoPathmapPutsEachExtraPlayerInHisOwnDirection) {
    struct Case {
        int mode, players, slot;
        float angle;
    } cases[] = {
        {3, 4, 0, 0.0f},        {3, 4, 1, 2.0943952f}, {3, 4, 2, 4.1887904f}, {3, 3, 1, 2.0943952f},
        {3, 2, 0, 0.0f},        {2, 4, 2, 0.0f},       {1, 3, 1, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << ", " << k.players << " players, slot " << k.slot);
        as_player(k.mode, k.players, k.slot);
        PathmapPlanter pm;
        const uint32_t c = player1(pm);
        wr32(pm.record() + PathmapPlanter::kCellSize, 0);
        const Target t = target(c);
        const float px = rdf(c + 0xF0), py = rdf(c + 0xF4);
        EXPECT_NEAR(t.x, px + 3.0f * std::cos(k.angle), 1e-5f);
        EXPECT_NEAR(t.y, py + 3.0f * std::sin(k.angle), 1e-5f);
        EXPECT_NEAR(std::hypot(t.x - px, t.y - py), 3.0f, 1e-5f);
        coop_slot_set(0);
    }
}

TEST_F(CoopPlaceTarget, NoCharacterLeavesThePoint) {
    const Target t = target(0);
    EXPECT_EQ(t.x, -777.0f);
    EXPECT_EQ(t.y, -888.0f);
    EXPECT_EQ(t.log, "[COOP2] place: no pathmap for player 1 (+2EC 0): on his own spot\n");
}

TEST_F(CoopPlaceTarget, TheTowerLevelKeepsTargetsWithinThirtyThree) {
    struct Case {
        const char* what;
        uint32_t level;
        float x, y;
        bool clamp_off;
        float ex, ey;
        const char* line;
    } cases[] = {
        {"40 out on the tower", 12, 21.0f, -32.0f, false, 19.8f, -26.4f, "[COOP2] place: Obsidan, 40.0 out -- 33 out\n"},
        {"33 out", 12, -3.0f, 33.0f, false, 0.0f, 33.0f, nullptr},
        {"just past 33", 12, -3.0f, std::nextafter(33.0f, 40.0f), false, 0.0f, 33.0f,
         "[COOP2] place: Obsidan, 33.0 out -- 33 out\n"},
        {"MK_COOP_OBSINOCLAMP", 12, 21.0f, -32.0f, true, 24.0f, -32.0f, nullptr},
        {"level 11", 11, 21.0f, -32.0f, false, 24.0f, -32.0f, nullptr},
        {"level 13", 13, 21.0f, -32.0f, false, 24.0f, -32.0f, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        wr32(kLevelNumber, k.level);
        set_switch("MK_COOP_OBSINOCLAMP", k.clamp_off ? "1" : nullptr);
        // No pathmap: the target is 3 units off him along +x.
        const uint32_t c = plant_character(k.x, k.y, 1);
        const Target t = target(c);
        EXPECT_FLOAT_EQ(t.x, k.ex);
        EXPECT_FLOAT_EQ(t.y, k.ey);
        EXPECT_EQ(t.log.find("Obsidan") != std::string::npos, k.line != nullptr) << t.log;
        if (k.line) {
            EXPECT_NE(t.log.find(k.line), std::string::npos) << t.log;
        }
    }
}

TEST_F(CoopPlaceTarget, TheTowerClampAfterTheWalk) {
    // The walk's cell (+3 along x on cells of 1) lies 40 units out.
    wr32(kLevelNumber, 12);
    PathmapPlan plan;
    plan.cell = 1;
    plan.minx = 26.5f;  // cell 10's centre at 37, so the target's at 40
    plan.miny = -9.5f;  // cell 9's centre at 0
    PathmapPlanter pm(plan);
    const uint32_t c = player1(pm, 0.0f);
    const Target t = target(c);
    EXPECT_FLOAT_EQ(t.x, 33.0f);
    EXPECT_FLOAT_EQ(t.y, 0.0f);
    EXPECT_NE(t.log.find("on the path at 40.00 0.00\n[COOP2] place: Obsidan, 40.0 out -- 33 out\n"),
              std::string::npos)
        << t.log;
}

}  // namespace VAVODO_TEST_FILE
