// Pathmap wall opening over planted pathmaps: seams where two maps overlap,
// thin walls by thickness (marks taken before any opening), a blocked
// neighbour, level 11, the cell-count bound, the volcano rule opening as it
// scans, the "left alone" line, once per level instance, and the dumps.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "arena_bench.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_seams.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Plants pathmaps with chosen cell classes in guest memory, runs vs_open_seams() and reads the
// classes back from the same bytes. Three rules can open a walled cell: overlap with another map's
// open ground, a thin wall, and the volcano rule of level 0; tests of the other rules set
// MK_VS_KEEPTHIN to keep thin walls out of the result. The pass runs once per level instance and
// only after the match began, so SetUp sets vs_have, and a test that needs another run calls
// vs_seams_reset_for_tests() or raises coop_level_n.
class VsSeams : public ArenaBench {
protected:
    static constexpr int W = 3;  // walled

    void SetUp() override {
        ArenaBench::SetUp();
        set_versus();
        vs_have = 1;
    }
    static PathmapPlan plan(uint32_t index, float minx, float miny, int w, int h) {
        PathmapPlan p;
        p.index = index;
        p.minx = minx;
        p.miny = miny;
        p.cell = 2;
        p.width = w;
        p.height = h;
        return p;
    }
    static int cls(const PathmapPlanter& m, int c, int r) {
        // Cells lie row by row, one byte each, and the class sits in bits 2 and 3: with a width of
        // 5, column 4 of row 1 is byte 9.
        return (rd8(m.layer() + uint32_t(r) * uint32_t(m.plan().width) + uint32_t(c)) >> 2) & 3;
    }
    static uint8_t byte(const PathmapPlanter& m, int c, int r) {
        return rd8(m.layer() + uint32_t(r) * uint32_t(m.plan().width) + uint32_t(c));
    }
    // The classes of row r as digits.
    static std::string row(const PathmapPlanter& m, int r) {
        std::string s;
        for (int c = 0; c < m.plan().width; c++) s.push_back(char('0' + cls(m, c, r)));
        return s;
    }
    // A one-row map from digits, away from the other indexes' maps.
    PathmapPlanter& row_map(const std::string& classes, uint32_t index = 9) {
        // Index 9 starts at x 900 and index 10 at x 1000, while a row of 8 cells is only 16 wide,
        // so these maps do not overlap and the overlap rule has nothing to open.
        PathmapPlanter& m = pathmap(plan(index, 100.0f * float(index), 0.0f, int(classes.size()), 1));
        for (size_t c = 0; c < classes.size(); c++) m.cell(int(c), 0, classes[c] - '0');
        return m;
    }
};

TEST_F(VsSeams, WalledCellsOverAnotherMapsOpenCellsOpen) {
    set_switch("MK_VS_KEEPTHIN", "1");
    // A's last column (x 8..10) lies over B's first column.
    PathmapPlanter& a = pathmap(plan(3, 0.0f, 0.0f, 5, 4));
    // Both maps have cells of 2 and start at y 0, so B's cell (0, r) covers the same ground as A's
    // cell (4, r) and the rows compare one to one.
    PathmapPlanter& b = pathmap(plan(7, 8.0f, 0.0f, 5, 4));
    a.cells(4, 0, 4, 2, W);
    b.cell(0, 1, 1).cell(0, 2, W).cell(0, 3, W);
    const uint8_t walled = PathmapPlanter::byte_of(W, 4, 0);
    LogLines log;
    vs_open_seams();
    EXPECT_EQ(cls(a, 4, 0), 0) << "over B's open cell";
    EXPECT_EQ(byte(a, 4, 0), walled & 0xF3) << "only the class bits cleared";
    EXPECT_EQ(cls(a, 4, 1), W) << "over B's blocked cell";
    EXPECT_EQ(cls(a, 4, 2), W) << "over B's walled cell";
    EXPECT_EQ(cls(b, 0, 2), W) << "over A's walled cell";
    EXPECT_EQ(cls(b, 0, 3), 0) << "over A's open cell";
    EXPECT_TRUE(log.has("[VS] pathmap walls: 2 walled cells opened where another pathmap goes on, 0 in thin walls (2 pathmaps)\n"))
        << log.text();
}

TEST_F(VsSeams, InsideAnotherBoxButOffItsGridCountsAsBlocked) {
    set_switch("MK_VS_KEEPTHIN", "1");
    set_switch("MK_SEAMLOG", "1");
    PathmapPlanter& a = pathmap(plan(3, 0.0f, 0.0f, 2, 1));
    // C's box reaches over A's first cell (centre 1, 1); its grid ends at -2.
    PathmapPlan pc = plan(8, -6.0f, 0.0f, 2, 1);
    pc.maxx = 2.0f;
    pathmap(pc);
    a.cell(0, 0, W);
    LogLines log;
    vs_open_seams();
    EXPECT_EQ(cls(a, 0, 0), W);
    EXPECT_TRUE(log.has("[SEAM] out: pm ")) << log.text();
    // A's cell centre (1, 1) lies (1 + 6) / 2 = 3.5 cells into C, which is column 3 of a grid with
    // only columns 0 and 1. The box takes the point in, but no cell is there to count as open
    // ground.
    EXPECT_TRUE(log.has(" cell 3 0 of 2x1 at 1.00 1.00 (box -6.0..2.0 0.0..2.0) addr ")) << log.text();
}

TEST_F(VsSeams, AMapWithCornersNoGridHoldsOpensNothingThere) {
    set_switch("MK_VS_KEEPTHIN", "1");
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    for (float corner : {kNaN, -1e30f, 1e30f}) {
        SCOPED_TRACE(corner);
        vs_seams_reset_for_tests();
        PathmapPlanter& a = pathmap(plan(3, 0.0f, 0.0f, 2, 1));
        PathmapPlan pb = plan(7, corner, corner, 2, 1);
        // With the corner at -1e30 this box holds A's cell, yet the column would be about 5e29,
        // far beyond any int. With a NaN corner, less-than and greater-than tests are false
        // whichever way they are written.
        pb.maxx = pb.maxy = 1e30f;
        pathmap(pb);
        a.cell(0, 0, W);
        vs_open_seams();
        EXPECT_EQ(cls(a, 0, 0), W);
    }
}

TEST_F(VsSeams, ThinWallsOpenByThickness) {
    struct Case {
        const char* cells;
        const char* after;
    };
    // The expected rows fit one rule: a walled cell opens when an open cell, class 0 or 2, comes
    // within three steps both ways along the line, with nothing but walled cells between. In the 5
    // thick wall, column 4 has open cells at columns 1 and 7, three steps each; column 3 is four
    // steps from column 7. Had column 4 opened during the scan, column 5 would have found it one
    // step away and opened too.
    const Case cases[] = {
        {"0033000", "0000000"},          // 2 thick: whole
        {"20333002", "20000002"},        // 3 thick: whole
        {"0033330", "0030030"},          // 4 thick: the middle two
        {"00333330", "00330330"},        // 5 thick: the middle one (marks taken before opening)
        {"03333330", "03333330"},        // 6 thick: stays
        {"01300", "01300"},              // beside a blocked cell
        {"300", "300"},                  // column 0: the column test alone
        {"0033", "0033"},                // no open cell after the wall
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        vs_seams_reset_for_tests();
        PathmapPlanter& m = row_map(c.cells);
        vs_open_seams();
        EXPECT_EQ(row(m, 0), c.after);
    }
}

TEST_F(VsSeams, ThinWallsInAColumn) {
    PathmapPlanter& m = pathmap(plan(9, 0.0f, 0.0f, 1, 6));
    const int classes[] = {0, W, W, W, 2, W};
    for (int r = 0; r < 6; r++) m.cell(0, r, classes[r]);
    vs_open_seams();
    std::string col;
    for (int r = 0; r < 6; r++) col.push_back(char('0' + cls(m, 0, r)));
    EXPECT_EQ(col, "000023");
}

TEST_F(VsSeams, Level11OpensThinWallsOnlyWithItsSwitch) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        vs_seams_reset_for_tests();
        wr32(kLevelWord, 11);
        set_switch("MK_VS_THIN11", allowed ? "1" : nullptr);
        PathmapPlanter& m = row_map("0330");
        LogLines log;
        vs_open_seams();
        EXPECT_EQ(row(m, 0), allowed ? "0000" : "0330");
        EXPECT_TRUE(log.has(allowed ? ", 2 in thin walls (1 pathmaps)\n" : ", 0 in thin walls (1 pathmaps)\n")) << log.text();
    }
    vs_seams_reset_for_tests();
    wr32(kLevelWord, 7);
    set_switch("MK_VS_KEEPTHIN", "1");
    PathmapPlanter& m = row_map("0330", 10);
    vs_open_seams();
    EXPECT_EQ(row(m, 0), "0330") << "MK_VS_KEEPTHIN";
}

TEST_F(VsSeams, ThinWallsOnlyOnMapsOfAtMost0x40000Cells) {
    struct Case {
        int w, h;
        int expect;
    };
    // 512 x 512 is 262144, exactly 0x40000, and still within the bound; 600 x 500 is 300000 and
    // past it. The planted cell has open ground on every side, so only the bound can keep it
    // walled.
    const Case cases[] = {{512, 512, 0}, {600, 500, W}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        vs_seams_reset_for_tests();
        PathmapPlanter& m = pathmap(plan(9, 0.0f, 0.0f, c.w, c.h));
        m.cell(5, 5, W);
        vs_open_seams();
        EXPECT_EQ(cls(m, 5, 5), c.expect);
    }
}

TEST_F(VsSeams, TheVolcanoOpensEveryWallWithGroundOnBothSides) {
    set_switch("MK_VS_KEEPTHIN", "1");
    wr32(kLevelWord, 0);
    // 3 x 3: the inner cell between open border cells.
    PathmapPlanter& small = pathmap(plan(2, 100.0f, 0.0f, 3, 3));
    small.all(W).cell(0, 1, 0).cell(2, 1, 2);
    // 5 x 5: row 1 opens by its row; (2,2) only because (2,1) opened before
    // it; (2,3) between the opened (2,2) and the open border (2,4).
    PathmapPlanter& m = pathmap(plan(4, 0.0f, 0.0f, 5, 5));
    m.all(W).cell(0, 1, 0).cell(4, 1, 0).cell(2, 4, 0);
    LogLines log;
    vs_open_seams();
    EXPECT_EQ(row(small, 1), "002");
    EXPECT_EQ(row(m, 0), "33333");
    EXPECT_EQ(row(m, 1), "00000");
    EXPECT_EQ(row(m, 2), "33033");
    EXPECT_EQ(row(m, 3), "33033");
    EXPECT_EQ(row(m, 4), "33033");
    // One cell in the small map, three in row 1 of the large one, then (2, 2) and (2, 3) make the
    // 6.
    EXPECT_TRUE(log.has("[VS] Mount Cinder: 6 walled cells opened, the lava's far side in reach\n")) << log.text();
}

TEST_F(VsSeams, TheVolcanoRuleOnlyOnLevel0WithoutCinderKeep) {
    set_switch("MK_VS_KEEPTHIN", "1");
    struct Case {
        int32_t level;
        bool keep;
    };
    const Case cases[] = {{7, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        vs_seams_reset_for_tests();
        wr32(kLevelWord, uint32_t(c.level));
        set_switch("MK_VS_CINDERKEEP", c.keep ? "1" : nullptr);
        PathmapPlanter& m = pathmap(plan(9, 0.0f, 0.0f, 3, 3));
        m.all(W).cell(0, 1, 0).cell(2, 1, 0);
        LogLines log;
        vs_open_seams();
        EXPECT_EQ(row(m, 1), "030");
        EXPECT_FALSE(log.has("Mount Cinder")) << log.text();
    }
}

TEST_F(VsSeams, OncePerLevelInstanceAfterTheMatchBegan) {
    vs_have = 0;
    PathmapPlanter& m = row_map("0330");
    vs_open_seams();
    EXPECT_EQ(row(m, 0), "0330") << "not before the match began";
    vs_have = 1;
    // The call made before the match began must not have used up this level instance, or this one
    // would do nothing.
    vs_open_seams();
    EXPECT_EQ(row(m, 0), "0000");
    // Walling the cells again by hand makes a second run visible: they would open if the pass ran.
    m.cells(1, 0, 2, 0, W);
    vs_open_seams();
    EXPECT_EQ(row(m, 0), "0330") << "once per level instance";
    coop_level_n++;
    vs_open_seams();
    EXPECT_EQ(row(m, 0), "0000") << "a new level instance";
    m.cells(1, 0, 2, 0, W);
    coop_level_n++;
    set_switch("MK_VS_KEEPSEAMS", "1");
    vs_open_seams();
    EXPECT_EQ(row(m, 0), "0330") << "MK_VS_KEEPSEAMS";
}

TEST_F(VsSeams, AMapWithCellsOutsideMemoryIsLeftAlone) {
    PathmapPlanter& m = row_map("0330");
    wr32(m.record() + PathmapPlanter::kLayer, 0x05000000u);
    LogLines log;
    vs_open_seams();
    wr32(m.record() + PathmapPlanter::kLayer, m.layer());
    EXPECT_EQ(row(m, 0), "0330");
    EXPECT_TRUE(log.has("[VS] pathmap 9 left alone: cells at 05000000, 4x1, cell size 2\n")) << log.text();
    EXPECT_TRUE(log.has("(0 pathmaps)\n")) << log.text();
}

TEST_F(VsSeams, TheDumpsShowTheMapsBeforeAndTheVolcanoAfter) {
    TempDir dir;
    set_switch("MK_VS_PMDUMP", dir.path().string().c_str());
    set_switch("MK_VS_KEEPTHIN", "1");
    wr32(kLevelWord, 0);
    PathmapPlanter& m = pathmap(plan(5, -3.5f, 4.0f, 3, 3));
    m.all(W).cell(0, 1, 0).cell(2, 1, 2).cell(0, 0, 1);
    m.override_cell(2, 2, 1);
    vs_open_seams();
    // The name carries the index in three digits, the lower corner cut toward zero (-3.5 gives -3)
    // and the cell size.
    const std::string pgm = read_all(dir.path() / "pm005_-3_4_2.pgm");
    // The length 9 is needed because the bytes include zeros, at which a string built from the
    // literal alone would end.
    EXPECT_EQ(pgm, std::string("P5 3 3 255\n") + std::string("\x5A\x00\x00\xFF\x00\xAA\x00\x00\x00", 9));
    // The middle cell, walled when planted, is 0 here because this dump is written after the
    // opening; the overridden cell (2, 2) shows as B instead of its class.
    EXPECT_EQ(read_all(dir.path() / "cinder_after.txt"), "133\n002\n33B\n");
}

TEST_F(VsSeams, CinderDumpRowsAreCutAt590Characters) {
    TempDir dir;
    set_switch("MK_VS_PMDUMP", dir.path().string().c_str());
    set_switch("MK_VS_KEEPTHIN", "1");
    wr32(kLevelWord, 0);
    pathmap(plan(5, 0.0f, 0.0f, 600, 2));
    vs_open_seams();
    const std::string text = read_all(dir.path() / "cinder_after.txt");
    EXPECT_EQ(text, std::string(590, '0') + "\n" + std::string(590, '0') + "\n");
}

}  // namespace VAVODO_TEST_FILE
