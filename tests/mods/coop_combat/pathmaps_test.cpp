// The walk grids: the test a grid passes, the grid of a character's area,
// the class and walkability of a cell from its two layers, the straight
// walk between cells, and the listing of the objects near a point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "coop_combat_test.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pathmap_planter.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/pathmaps.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

using cell = std::pair<int, int>;

class Pathmaps : public CoopCombatTest {};

TEST_F(Pathmaps, EachRuleOfTheGridTestAtItsBound) {
    // A record copied where the case puts it; cells of 24 x 20 where the
    // case puts them.
    constexpr uint32_t kCells = 24 * 20;
    // Each row gives the address the record is copied to and the address its cells pointer gets.
    // Since field 0 means no change, this table cannot alter the record's word at offset 0.
    struct Case {
        const char* what;
        uint32_t header, cells;
        uint32_t field = 0, value = 0;  // one record word changed (field 0: none)
        bool valid;
    } cases[] = {
        {"header at 0x10000", 0x00010000, 0x02000000, 0, 0, true},
        {"header at 0xFFFF", 0x0000FFFF, 0x02000000, 0, 0, false},
        {"header at 0x3FFFF80", 0x03FFFF80, 0x02000000, 0, 0, true},
        {"header at 0x3FFFF81", 0x03FFFF81, 0x02000000, 0, 0, false},
        {"header at 0x87FFFF81", 0x87FFFF81, 0x02000000, 0, 0, false},
        {"width 4096", 0x02100000, 0x02200000, PathMap::kWidth, 4096, true},
        {"width 4097", 0x02100000, 0x02200000, PathMap::kWidth, 4097, false},
        {"height 4096", 0x02100000, 0x02200000, PathMap::kHeight, 4096, true},
        {"height 4097", 0x02100000, 0x02200000, PathMap::kHeight, 4097, false},
        {"width 0", 0x02100000, 0x02200000, PathMap::kWidth, 0, false},
        {"height 0", 0x02100000, 0x02200000, PathMap::kHeight, 0, false},
        {"cell size 0", 0x02100000, 0x02200000, PathMap::kCellSize, 0, false},
        {"cell size -1", 0x02100000, 0x02200000, PathMap::kCellSize, 0xFFFFFFFFu, false},
        {"cells at 0x10000", 0x02100000, 0x00010000, 0, 0, true},
        {"cells at 0xFFFF", 0x02100000, 0x0000FFFF, 0, 0, false},
        {"cells ending at 0x4000000", 0x02100000, 0x04000000 - kCells, 0, 0, true},
        {"cells ending past 0x4000000", 0x02100000, 0x04000000 - kCells + 1, 0, 0, false},
        {"cells ending past 0x88000000", 0x02100000, 0x88000000 - kCells + 1, 0, 0, false},
    };
    PathmapPlanter pm;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The record is copied only where all of it can be written. The other headers go to
        // coop_pm_valid as bare addresses, so their refusal has to come from the address alone.
        const bool mapped = k.header >= 0x10000 && k.header + PathMap::kHeaderBytes <= 0x04000000;
        if (mapped)
            for (uint32_t i = 0; i < PathMap::kHeaderBytes; i += 4) wr32(k.header + i, rd32(pm.record() + i));
        // The copy brings the planter's own cells pointer along, so the case's pointer must be
        // written after it.
        if (mapped) wr32(k.header + PathMap::kCells, k.cells);
        if (mapped && k.field) wr32(k.header + k.field, k.value);
        // A record that passes comes back as its own address, and a refused one as 0. The cells
        // take one byte each: 24 x 20 is 0x1E0 bytes, so cells at 0x03FFFE20 end exactly at
        // 0x04000000 and pass, while one byte higher they fail.
        EXPECT_EQ(coop_pm_valid(k.header), k.valid ? k.header : 0u);
        // Several cases share one header address, so the copy is wiped before the next case writes
        // there.
        if (mapped) vavodo_fill(k.header, 0, PathMap::kHeaderBytes);
    }
    // The source of all the copies is itself valid, so a refused case failed on what its row
    // changed and not on the record it started from.
    EXPECT_EQ(coop_pm_valid(pm.record()), pm.record()) << "the planter's own";
}

TEST_F(Pathmaps, TheGridOfTheCharactersArea) {
    PathmapPlan plan;
    plan.index = 255;
    PathmapPlanter pm(plan);
    // The table has 256 entries. The word after them holds a good grid, so a lookup that let index
    // 256 through would return that grid instead of 0.
    wr32(PathMap::kTable + 4 * 256, pm.record());  // a word past the table
    const uint32_t c = plant_character(0, 0, 2);
    // 255 is the last entry and 256 the first index past it. 0x80000000 is negative as a signed
    // number and would slip under an upper bound compared that way. 7 is in range but has no grid
    // planted.
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {{255, pm.record()}, {256, 0}, {0x80000000u, 0}, {7, 0}};
    for (const auto& [area, grid] : cases) {
        SCOPED_TRACE(area);
        wr32(c + PathMap::kAreaWord, area);
        EXPECT_EQ(coop_pathmap(c), grid);
    }
    wr32(PathMap::kTable + 4 * 256, 0);
    // An address below 0x10000 is no character, and the answer is 0 rather than a read of its area
    // word.
    EXPECT_EQ(coop_pathmap(0xFFFF), 0u);
}

TEST_F(Pathmaps, OverrideClassesOverGridClasses) {
    struct Case {
        int over, own;  // -1: no override byte
        int cls;
        bool walkable;
    } cases[] = {
        {-1, 0, 0, true}, {-1, 1, 1, false}, {-1, 2, 2, true}, {-1, 3, 3, false},
        {2, 1, 2, true},  {1, 0, 1, false},  {3, 2, 3, false}, {0, 3, 3, false},
    };
    PathmapPlanter pm;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "override " << k.over << " over " << k.own);
        pm.cell(5, 6, k.own);
        // An override of class 0 leaves the grid's class standing, so 0 over 3 stays 3. Any other
        // class replaces it both ways: 2 opens a blocked cell and 1 blocks an open one.
        if (k.over >= 0) pm.override_cell(5, 6, k.over);
        EXPECT_EQ(coop_pm_cell(pm.record(), 5, 6), k.cls);
        EXPECT_EQ(coop_pm_walkable(pm.record(), 5, 6), k.walkable);
        // With equal ends there is no step to take, yet the one cell must still be tested.
        EXPECT_EQ(coop_pm_line(pm.record(), 5, 6, 5, 6), k.walkable ? 1 : 0) << "a line of one cell";
        // The override layer is indexed like the grid, row times width plus column: 6 x 24 + 5 =
        // 149. Clearing the byte keeps one case's override out of the next.
        wr8(PathMap::kOverride + 6 * 24 + 5, 0);
    }
}

TEST_F(Pathmaps, EachClassBitAloneInEitherLayer) {
    // Bit 2 alone is class 1 (blocked), bit 3 alone class 2 (walkable); the
    // other six bits never count.
    PathmapPlanter pm;
    const uint32_t own = pm.layer() + 3 * 24 + 4, over = PathMap::kOverride + 3 * 24 + 4;
    // 0xF3 sets the six bits that don't count and leaves the class at 0. With 0x4 it becomes 0xF7,
    // class 1, and with 0x8 it becomes 0xFB, class 2.
    const std::vector<std::pair<uint32_t, bool>> cases = {{0xF3, true}, {0xF3 | 0x4, false}, {0xF3 | 0x8, true}};
    for (const auto& [bits, walkable] : cases) {
        SCOPED_TRACE(bits);
        wr8(own, static_cast<uint8_t>(bits));
        // The override must be 0 here, or it would hide the grid byte under test.
        wr8(over, 0);
        EXPECT_EQ(coop_pm_walkable(pm.record(), 4, 3), walkable) << "grid byte";
        wr8(own, 0x04);  // blocked underneath
        wr8(over, static_cast<uint8_t>(bits));
        // 0xF3 in the override is class 0 and so no override: the blocked grid byte below decides.
        // The other two values decide by themselves.
        EXPECT_EQ(coop_pm_walkable(pm.record(), 4, 3), bits == 0xF3u ? false : walkable) << "override byte";
    }
    wr8(over, 0);
}

TEST_F(Pathmaps, TheIndexWrapsAtSixteenBits) {
    PathmapPlan plan;
    // 300 x 300 is 90000 cells, more than a 16-bit index can tell apart, so cells from index 65536
    // on read the bytes at the start of the grid.
    plan.width = 300;
    plan.height = 300;
    PathmapPlanter pm(plan);
    pm.cell(164, 0, 3);
    pm.cell(0, 219, 0);  // its own byte, never read
    EXPECT_EQ(coop_pm_cell(pm.record(), 0, 219), 3) << "300 x 219 + 0 = 65700, which wraps to 164";
    EXPECT_FALSE(coop_pm_walkable(pm.record(), 0, 219));
    // The cell beside the planted one is still open, so the 3 read above came from index 164 and
    // nowhere near it.
    EXPECT_EQ(coop_pm_cell(pm.record(), 163, 0), 0);
}

TEST_F(Pathmaps, CellsOutsideTheGrid) {
    PathmapPlanter pm;  // 24 x 20, all open
    // The bounds have to be tested before the index is made: (24, 0) would give index 24, which is
    // the open cell (0, 1).
    for (const cell& c : std::vector<cell>{{-1, 0}, {0, -1}, {24, 0}, {0, 20}}) {
        EXPECT_EQ(coop_pm_cell(pm.record(), c.first, c.second), -1);
        EXPECT_FALSE(coop_pm_walkable(pm.record(), c.first, c.second));
    }
    EXPECT_EQ(coop_pm_cell(pm.record(), 23, 19), 0);
    EXPECT_TRUE(coop_pm_walkable(pm.record(), 23, 19));
}

TEST_F(Pathmaps, TheLineVisitsTheCellsOfTheTruncatedSteps) {
    struct Case {
        const char* what;
        // The longer axis sets the number of steps, and each cell is the start plus the truncated
        // share of the way. From (3, 1) back to (0, 0), y is 1 - 1/3 and 1 - 2/3, both truncated
        // to a change of 0, so the line stays on row 1 until its last cell. The way back thus
        // crosses other cells than the way there.
        cell from, to;
        std::vector<cell> visited;
    } cases[] = {
        {"one cell", {4, 4}, {4, 4}, {{4, 4}}},
        {"(0, 0) to (3, 1)", {0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
        {"back: the steps truncate toward zero", {3, 1}, {0, 0}, {{3, 1}, {2, 1}, {1, 1}, {0, 0}}},
        {"steep", {2, 5}, {3, 1}, {{2, 5}, {2, 4}, {2, 3}, {2, 2}, {3, 1}}},
        {"straight", {7, 2}, {7, 5}, {{7, 2}, {7, 3}, {7, 4}, {7, 5}}},
    };
    PathmapPlanter pm;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Everything blocked but the line's cells: clear.
        pm.all(1);
        // The line's cells alternate between classes 0 and 2, so both walkable classes are
        // crossed. A result of 1 also shows that no cell outside the list was tested, since those
        // are all blocked.
        for (const cell& c : k.visited) pm.cell(c.first, c.second, (c.first + c.second) % 2 ? 2 : 0);
        EXPECT_EQ(coop_pm_line(pm.record(), k.from.first, k.from.second, k.to.first, k.to.second), 1);
        // Any one of them blocked (class 1 or 3): not.
        for (size_t i = 0; i < k.visited.size(); i++) {
            const cell& c = k.visited[i];
            // Blocking one listed cell at a time proves that each is visited, both ends included.
            pm.cell(c.first, c.second, i % 2 ? 3 : 1);
            EXPECT_EQ(coop_pm_line(pm.record(), k.from.first, k.from.second, k.to.first, k.to.second), 0)
                << c.first << "," << c.second;
            // The cell is opened again so that the next turn has a single blocked cell.
            pm.cell(c.first, c.second, 0);
        }
    }
    // With every cell open, a 0 below can only come from the grid's edges.
    pm.all(0);
    EXPECT_EQ(coop_pm_line(pm.record(), 20, 3, 27, 3), 0) << "leaves the grid";
    EXPECT_EQ(coop_pm_line(pm.record(), -1, 3, 5, 3), 0) << "starts outside";
    EXPECT_EQ(coop_pm_line(pm.record(), 0, 0, 23, 19), 1) << "corner to corner";
    // Cell (24, 0) is already outside, so the answer is known long before the far end.
    EXPECT_EQ(coop_pm_line(pm.record(), 0, 0, std::numeric_limits<int>::max(), 0), 0) << "a far end";
}

// --- the listing of objects near a point ---------------------------------------

class ObjectsNear : public CoopCombatTest {
protected:
    // Plants an object and links it with type 7. Its first word depends on its place in the list,
    // and each dumped word holds its own offset, so a log line shows which word was read where.
    uint32_t object(float x, float y, float z, const char* name) {
        const uint32_t o = guest_ram(0x300);
        wr32(o, 0x00170000u + static_cast<uint32_t>(mk_nallobj));
        wrf(o + 0xF0, x), wrf(o + 0xF4, y), wrf(o + 0xF8, z);
        for (uint32_t w : {0x10u, 0x14u, 0x1Cu, 0x20u, 0x24u, 0x110u, 0x114u, 0x2F0u}) wr32(o + w, 0xA0000000u | w);
        if (name) {
            const uint32_t text = guest_ram(16);
            // No terminator is copied: the name ends at the zero bytes left in the block, so it
            // must be shorter than 16 characters.
            for (uint32_t i = 0; name[i]; i++) wr8(text + i, static_cast<uint8_t>(name[i]));
            wr32(o + 0x18, text);
        }
        add(o, 7);
        return o;
    }
    // The type stands in a list beside the addresses, not in the object, so an address that is no
    // object can be linked too.
    static void add(uint32_t o, uint32_t type) {
        mk_allobj[mk_nallobj] = o;
        mk_allobj_t[mk_nallobj] = type;
        mk_nallobj++;
    }
};

TEST_F(ObjectsNear, TheHeaderAndOneLinePerObjectInReach) {
    // Only x and y count for the reach: with the height of 1 the distance would be about 5.1 and
    // the object would be left out.
    const uint32_t near = object(3, 4, 1, "Barrel");  // 5 from the origin
    object(3, 4.5f, 1, nullptr);                        // just beyond 5
    add(0xFFFF, 1);                                      // no object
    add(0x88000000, 1);
    // A distance that is not a number is never within a reach, so this object is missing from the
    // first listing.
    const uint32_t nan = object(std::numeric_limits<float>::quiet_NaN(), 0, 0, "Ghost");
    {
        LogLines log;
        mk_objs_near(0, 0, 5);
        const std::string& text = log.text();
        EXPECT_EQ(count_of(text, "[OBJNEAR]"), 2u) << text;
        EXPECT_TRUE(log.has("[OBJNEAR] objects within 5 of 0.0 0.0 (of 5 linked):\n"));
        char line[256];
        std::snprintf(line, sizeof line,
                      "[OBJNEAR] %08X type 7 vt %08X 'Barrel' at 3.0 4.0 1.0 | +10 A0000010 +14 A0000014 +1C A000001C "
                      "+20 A0000020 +24 A0000024 +110 A0000110 +114 A0000114 +2F0 A00002F0\n",
                      near, rd32(near));
        EXPECT_TRUE(log.has(line)) << text;
    }
    {
        LogLines log;
        // A reach of 0 means no limit. The header, the two placed objects and the one without a
        // valid position make the four lines.
        mk_objs_near(1.5f, -2.25f, 0);
        const std::string& text = log.text();
        // -2.25 lies exactly between two one-decimal values and prints as -2.2, rounded to the
        // even digit.
        EXPECT_TRUE(log.has("[OBJNEAR] objects within 0 of 1.5 -2.2 (of 5 linked):\n")) << text;
        EXPECT_EQ(count_of(text, "\n"), 4u) << "every object but the two invalid ones: " << text;
        EXPECT_EQ(count_of(text, "'?' at 3.0 4.5 1.0"), 1u) << "no name: ?";
        char nan_line[32];
        // Only the start of the line is compared, because the text printed for a NaN differs
        // between C libraries.
        std::snprintf(nan_line, sizeof nan_line, "[OBJNEAR] %08X", nan);
        EXPECT_EQ(count_of(text, nan_line), 1u) << "listed without a reach";
    }
}

}  // namespace VAVODO_TEST_FILE
