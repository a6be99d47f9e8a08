// The placement target on player 1's pathmap: which pathmap counts, the
// class of a cell from its two layers, the 3 x 3 clearance, and the walk
// that finds the cell beside him with its scores, reach, log and the tower
// level's clamp.
#include <cmath>
#include <cstdint>
#include <string>

#include "coop_test.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_slots.h"
#include "pathmap_planter.h"
#include "runtime/placeholders.h"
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

}  // namespace VAVODO_TEST_FILE
