// The stand-in of the co-op HUD's block font: which characters have a
// glyph, the cell block each one fills, the pen's advance, the column
// clipping and the record of each call.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "mods/coop_hud/fonts.h"
#include "runtime/placeholders.h"

namespace VAVODO_TEST_FILE {

// Each test draws into a zeroed picture in memory and then reads back which pixels took the ink
// colour, row by row or as a total. The total also covers the spare rows, so ink above row 0 or
// below row 67 spoils the count. Tests that draw more than once blank the picture between draws.
// The record of calls is one global, so the fixture resets it on both sides of a test.
constexpr int kWidth = 280, kRows = 68;
constexpr uint32_t kInk = 0xFF12AB34u;

class CoopPxText : public testing::Test {
protected:
    void SetUp() override { g_coop_px_text = {}; }
    void TearDown() override { g_coop_px_text = {}; }
    // A picture with two spare rows above and below, so a row drawn outside
    // its 68 rows is seen.
    std::vector<uint32_t> picture = std::vector<uint32_t>(kWidth * (kRows + 4), 0);
    uint32_t* rows() { return picture.data() + 2 * kWidth; }
    uint32_t at(int x, int y) { return rows()[y * kWidth + x]; }
    // The inked columns of row y.
    std::vector<int> inked(int y) {
        std::vector<int> xs;
        for (int x = 0; x < kWidth; x++)
            if (at(x, y) == kInk) xs.push_back(x);
        return xs;
    }
    // Counts over the whole allocation, spare rows included, while inked() looks at one row; a
    // test needs both to pin a shape and rule out stray pixels.
    int ink_count() {
        int n = 0;
        for (uint32_t p : picture) n += p == kInk;
        return n;
    }
};

std::vector<int> span(int from, int to) {
    std::vector<int> xs;
    for (int x = from; x <= to; x++) xs.push_back(x);
    return xs;
}

TEST_F(CoopPxText, AGlyphIsFiveCellsWideAndSevenHighAtItsCorner) {
    coop_px_text(rows(), 10, 4, "A", 2, kInk);
    EXPECT_EQ(inked(4), span(10, 19));
    EXPECT_EQ(inked(17), span(10, 19)) << "7 cells of 2 rows";
    EXPECT_TRUE(inked(18).empty());
    EXPECT_TRUE(inked(3).empty());
    EXPECT_EQ(ink_count(), 10 * 14);
}

TEST_F(CoopPxText, TheCellHeightStopsAtSixRows) {
    // Width keeps growing with the scale but cell height does not: scale 7 is 5 * 7 = 35 columns
    // wide, yet 7 cells of 6 rows = 42 high, the same as scale 6.
    struct Case {
        int scale, rows;
    } cases[] = {{6, 42}, {7, 42}, {1, 7}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.scale);
        std::fill(picture.begin(), picture.end(), 0u);
        coop_px_text(rows(), 0, 0, "1", k.scale, kInk);
        EXPECT_EQ(ink_count(), 5 * k.scale * k.rows);
        EXPECT_EQ(inked(k.rows - 1).size(), static_cast<size_t>(5 * k.scale));
        EXPECT_TRUE(inked(k.rows).empty());
    }
}

TEST_F(CoopPxText, WhichCharactersHaveGlyphs) {
    struct Case {
        char c;
        // The cases sit on both sides of each range's ends. '/' comes directly before '0', so '/'
        // to '9' is one run and its lower neighbour is '/' - 1.
        bool glyph;
    } cases[] = {{'0', true},  {'9', true},  {'A', true},  {'Z', true},  {'a', true},  {'z', true},
                 {'/', true},  {'/' - 1, false}, {'9' + 1, false}, {'A' - 1, false},
                 {'Z' + 1, false}, {'a' - 1, false}, {'z' + 1, false}, {' ', false}, {'!', false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.c);
        std::fill(picture.begin(), picture.end(), 0u);
        const char text[] = {k.c, 0};
        coop_px_text(rows(), 0, 0, text, 1, kInk);
        EXPECT_EQ(ink_count(), k.glyph ? 35 : 0);
    }
}

TEST_F(CoopPxText, ThePenAdvancesSixCellsOverEveryCharacter) {
    // At scale 2 the pen moves 12 columns a character, so the four start at 3, 15, 27 and 39. The
    // space and '!' leave no ink but still move the pen.
    coop_px_text(rows(), 3, 0, "P !2", 2, kInk);
    std::vector<int> want = span(3, 12);
    for (int x : span(3 + 36, 12 + 36)) want.push_back(x);  // the fourth character
    EXPECT_EQ(inked(0), want);
}

TEST_F(CoopPxText, ColumnsOutsideThePictureAreNotDrawn) {
    // The glyph covers columns -3 to 1, of which 0 and 1 are visible. At 276 it covers 276 to 280,
    // and an unclipped 280 would land in column 0 of the row below.
    coop_px_text(rows(), -3, 0, "W", 1, kInk);
    EXPECT_EQ(inked(0), span(0, 1));
    std::fill(picture.begin(), picture.end(), 0u);
    coop_px_text(rows(), 276, 0, "W", 1, kInk);
    EXPECT_EQ(inked(0), span(276, 279)) << "column 279 the last";
    EXPECT_EQ(ink_count(), 4 * 7) << "nothing wraps into the next row";
}

TEST_F(CoopPxText, EachCallIsRecorded) {
    coop_px_text(rows(), 24, 20, "p3 respawn 15", 3, kInk);
    // Null picture and null text together: the call must touch neither pointer, yet still count
    // and leave its numbers in the record.
    coop_px_text(nullptr, 1, 2, nullptr, 4, 5);
    ASSERT_EQ(g_coop_px_text.calls, 2);
    const coop_px_text_call& first = g_coop_px_text.last[0];
    EXPECT_EQ(first.x, 24);
    EXPECT_EQ(first.y, 20);
    EXPECT_EQ(first.scale, 3);
    EXPECT_EQ(first.colour, kInk);
    EXPECT_STREQ(first.text, "p3 respawn 15");
    EXPECT_STREQ(g_coop_px_text.last[1].text, "") << "a null text draws nothing";
    EXPECT_EQ(g_coop_px_text.last[1].scale, 4);
}

}  // namespace VAVODO_TEST_FILE
