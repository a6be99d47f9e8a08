// The stroke font and the picture rules every drawn prompt shares: the
// coverage blend, the text layout (centring, shrinking, the pad symbols, the
// box of codes without a glyph, the 512-segment bound), the "R2" strokes and
// the rounded key with a word, by hand-computed pixels and reviewed pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/hud/stroke_font.h"
#include "reviewed_pictures.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr float kNear = 1e-4f;

stroke_list& fresh(float min_reach = 0.0f) {
    static stroke_list list;  // large: kept off the stack
    stroke_reset(list, min_reach);
    return list;
}

TEST(PromptBlend, LaysAColourOverThePixelByItsCoverage) {
    struct Case {
        const char* what;
        uint32_t under, colour;
        float coverage;
        uint32_t want;
    } cases[] = {
        {"full over transparent", 0x00000000, 0x8090A0, 1.0f, 0xFF8090A0},
        {"full over opaque", 0xFF102030, 0x8090A0, 1.0f, 0xFF8090A0},
        {"half over transparent: the colour at half alpha", 0x00000000, 0x8090A0, 0.5f, 0x808090A0},
        {"half over opaque: the mean, truncated", 0xFF102030, 0x8090A0, 0.5f, 0xFF485868},
        {"a quarter over half alpha", 0x80102030, 0x8090A0, 0.25f, 0xA03C4C5C},
        {"none over opaque", 0xFF102030, 0x8090A0, 0.0f, 0xFF102030},
        {"none over transparent", 0x00123456, 0x8090A0, 0.0f, 0x00123456},
        {"below none", 0xFF102030, 0x8090A0, -0.5f, 0xFF102030},
        {"a top byte never reaches the alpha", 0x00000000, 0x01000000, 1.0f, 0xFFFF0000},
    };
    for (const Case& c : cases) {
        uint32_t px = c.under;
        pr_blend(px, c.colour, c.coverage);
        EXPECT_EQ(px, c.want) << c.what;
    }
}

TEST(PromptBlend, CoverageCountsTheFourByFourGrid) {
    // A half plane x < 0 over a 2 x 1 picture: the left pixel whole, the right none;
    // x < -0.5 covers the left pixel's left half (its sub-samples at -0.875, -0.625).
    const auto left = [](float x, float) { return x < 0.0f; };
    const auto quarter = [](float x, float) { return x < -0.5f; };
    EXPECT_FLOAT_EQ(pr_coverage(0, 0, 2, 1, left), 1.0f);
    EXPECT_FLOAT_EQ(pr_coverage(1, 0, 2, 1, left), 0.0f);
    EXPECT_FLOAT_EQ(pr_coverage(0, 0, 2, 1, quarter), 0.5f);
    EXPECT_FLOAT_EQ(pr_norm(0, 0.125f, 2), -0.875f);
    EXPECT_FLOAT_EQ(pr_norm(3, 0.875f, 4), 0.9375f);
}

TEST(StrokeFont, FitsATwoLetterTextCentredAtItsHeight) {
    stroke_list& t = fresh();
    pr_text_fit(t, "AB", 1.25f, 0.8f);
    const float s = 0.8f / 6.0f;
    // A is 5 segments, B 10; A's first runs up its left side from the bottom.
    ASSERT_EQ(t.count, 15);
    EXPECT_NEAR(t.seg[0].x0, -0.6133f, kNear);
    EXPECT_NEAR(t.seg[0].y0, 0.4f, kNear);
    EXPECT_NEAR(t.seg[0].x1, -0.6133f, kNear);
    EXPECT_NEAR(t.seg[0].y1, -0.1333f, kNear);
    EXPECT_NEAR(t.seg[0].reach, 0.82f * s, kNear);
    // B starts one advance (5.2 units) to the right.
    EXPECT_NEAR(t.seg[5].x0, -0.6133f + 5.2f * s, kNear);
}

// The horizontal extent of the segments' end points.
void extent(const stroke_list& t, float& lo, float& hi) {
    lo = 1e9f;
    hi = -1e9f;
    for (int i = 0; i < t.count; i++)
        for (float x : {t.seg[i].x0, t.seg[i].x1}) {
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
        }
}

TEST(StrokeFont, AWideTextIsShrunkToTheWidthAndCentred) {
    // H reaches both edges of its cell, so the extent is the text's width.
    struct Case {
        const char* text;
        float max_width, height, want_width;
    } cases[] = {
        {"HHHHHHHH", 1.25f, 0.8f, 1.25f},                        // 40.4 units at 0.1333: shrunk
        {"HH", 1.25f, 0.8f, 9.2f * 0.8f / 6.0f},                 // fits: scale height / 6
        {"HHH", 0.5f, 0.6f, 0.5f},
    };
    for (const Case& c : cases) {
        stroke_list& t = fresh();
        pr_text_fit(t, c.text, c.max_width, c.height);
        float lo = 0, hi = 0;
        extent(t, lo, hi);
        EXPECT_NEAR(hi - lo, c.want_width, kNear) << c.text;
        EXPECT_NEAR(lo, -c.want_width / 2, kNear) << c.text;
    }
}

TEST(StrokeFont, CodesWithoutAGlyphDrawTheBox) {
    // The box "1,1 3,1 3,5 1,5 1,1": four segments, from (1, 1) at scale 1.
    for (const char* text : {"a", "?", ":", "z", "\x7F", "\xC0", "\x05", "\x06"}) {
        stroke_list& t = fresh();
        pr_text_add(t, text, 10.0f, 20.0f, 1.0f);
        ASSERT_EQ(t.count, 4) << int(uint8_t(text[0]));
        EXPECT_FLOAT_EQ(t.seg[0].x0, 11.0f);
        EXPECT_FLOAT_EQ(t.seg[0].y0, 21.0f);
        EXPECT_FLOAT_EQ(t.seg[1].x1, 13.0f);
        EXPECT_FLOAT_EQ(t.seg[1].y1, 25.0f);
        EXPECT_FLOAT_EQ(t.seg[3].x1, 11.0f);
        EXPECT_FLOAT_EQ(t.seg[3].y1, 21.0f);
    }
}

TEST(StrokeFont, GlyphsParseIntoTheirSegments) {
    struct Case {
        const char* text;
        int segments;
    } cases[] = {
        {"A", 5}, {"B", 10}, {"0", 9}, {"1", 3}, {"8", 15}, {"I", 3}, {"K", 3}, {"\x01", 3},
        {"*", 3}, {".", 1}, {"'", 1}, {"`", 1}, {";", 2}, {"=", 2}, {"[", 3}, {"\\", 1},
    };
    for (const Case& c : cases) {
        stroke_list& t = fresh();
        pr_text_add(t, c.text, 0, 0, 1.0f);
        EXPECT_EQ(t.count, c.segments) << c.text;
    }
    // Fractions: the full stop "1.8,5.7 2.2,5.7".
    stroke_list& t = fresh();
    pr_text_add(t, ".", 0, 0, 1.0f);
    EXPECT_FLOAT_EQ(t.seg[0].x0, 1.8f);
    EXPECT_FLOAT_EQ(t.seg[0].y0, 5.7f);
    EXPECT_FLOAT_EQ(t.seg[0].x1, 2.2f);
}

TEST(StrokeFont, BlanksAdvanceAndCountInTheWidth) {
    stroke_list& t = fresh();
    pr_text_add(t, " A", 0, 0, 1.0f);
    ASSERT_EQ(t.count, 5);
    EXPECT_FLOAT_EQ(t.seg[0].x0, 5.2f);  // the blank drew nothing and moved the pen
    // A trailing blank widens the text that is centred: "A " starts further left than "A".
    stroke_list& a = fresh();
    pr_text_fit(a, "A", 1.25f, 0.6f);
    const float alone = a.seg[0].x0;
    stroke_list& b = fresh();
    pr_text_fit(b, "A ", 1.25f, 0.6f);
    ASSERT_EQ(b.count, 5);
    EXPECT_NEAR(alone, -0.5f * 4.0f * 0.1f, kNear);
    EXPECT_NEAR(b.seg[0].x0, -0.5f * 9.2f * 0.1f, kNear);
}

TEST(StrokeFont, PadSymbolsAreCentredThinAndAlone) {
    struct Case {
        const char* text;
        int segments;
    } cases[] = {{"\x05", 3}, {"\x05XYZ", 3}, {"\x06", 8}, {"\x06" "AB", 8}};
    for (const Case& c : cases) {
        stroke_list& t = fresh(0.01f);
        pr_text_fit(t, c.text, 1.25f, 0.8f);
        // The scale of the whole text: shrunk when the ignored rest makes it too wide.
        const float s = 0.8f / 6.0f, w = (float(std::string(c.text).size()) * 5.2f - 1.2f) * s;
        const float e = w > 1.25f ? s * 1.25f / w : s;
        ASSERT_EQ(t.count, c.segments) << int(c.text[0]) << " " << std::string(c.text).size();
        EXPECT_NEAR(t.seg[0].reach, 0.36f * e, kNear);
        const float gx = c.text[0] == 5 ? 0.4f : 0.2f, gy = c.text[0] == 5 ? 1.6f : 2.0f;
        EXPECT_NEAR(t.seg[0].x0, gx * e - 2 * e, kNear);
        EXPECT_NEAR(t.seg[0].y0, gy * e - 3 * e, kNear);
    }
    // The minimum reach wins over a thin stroke.
    stroke_list& t = fresh(0.2f);
    pr_text_fit(t, "\x05", 1.25f, 0.8f);
    EXPECT_FLOAT_EQ(t.seg[0].reach, 0.2f);
}

TEST(StrokeFont, KeepsAtMost512Segments) {
    // 171 H of 3 segments each: the 513th is dropped, the rest are kept in order.
    const std::string text(171, 'H');
    stroke_list& t = fresh();
    pr_text_add(t, text.c_str(), 0, 0, 1.0f);
    EXPECT_EQ(t.count, 512);
    // The last one kept is the 171st H's second stroke ("4,0 4,6").
    EXPECT_NEAR(t.seg[511].x0, 170 * 5.2f + 4.0f, 0.01f);  // the pen adds up in floats
    EXPECT_FLOAT_EQ(t.seg[511].y1, 6.0f);
    // A full list takes nothing more.
    pr_text_add(t, "A", 0, 0, 1.0f);
    EXPECT_EQ(t.count, 512);
    EXPECT_NEAR(t.seg[511].x0, 170 * 5.2f + 4.0f, 0.01f);  // the pen adds up in floats
}

TEST(StrokeFont, ReachIsTheLargerOfTheScaleAndTheMinimum) {
    stroke_list& t = fresh(0.05f);
    pr_text_add(t, "I", 0, 0, 0.1f);
    EXPECT_NEAR(t.seg[0].reach, 0.082f, kNear);
    stroke_list& u = fresh(0.05f);
    pr_text_add(u, "I", 0, 0, 0.05f);
    EXPECT_FLOAT_EQ(u.seg[0].reach, 0.05f);
    // A point hits a segment within its reach, measured to the closest point.
    u.seg[0] = {0, 0, 1, 0, 0.1f};
    u.count = 1;
    EXPECT_TRUE(stroke_hit(u, 0.5f, 0.1f));
    EXPECT_FALSE(stroke_hit(u, 0.5f, 0.11f));
    EXPECT_TRUE(stroke_hit(u, 1.06f, 0.08f));   // past the end, within 0.1 of it
    EXPECT_FALSE(stroke_hit(u, 1.08f, 0.08f));  // past the end, 0.113 away
}

TEST(StrokeFont, TheR2Strokes) {
    struct Case {
        float x, y;
        int want;
        const char* what;
    } cases[] = {
        {0.62f, 0.42f, 1, "the end of the 2's base"},
        {0.0f, 0.0f, 0, "between the letters"},
        {-0.62f, 0.0f, 1, "the R's stem"},
        {-0.70f, 0.0f, 1, "the stem's edge (0.08 off)"},
        {-0.71f, 0.30f, 0, "beside the stem (0.09 off)"},
        {-0.11f, -0.21f, 1, "the bowl's right side"},
        {-0.53f, -0.21f, 0, "the bowl's left half is not drawn"},
        {-0.30f, 0.21f, 1, "the leg"},
        {0.36f, -0.40f, 1, "the top of the 2's arc"},
        {0.1974f, -0.3326f, 1, "the arc's upper left"},
        {0.1974f, -0.0074f, 0, "the arc's lower left is left open"},
        {0.59f, -0.17f, 1, "the arc's right"},
        {0.33f, 0.18f, 1, "the diagonal"},
    };
    for (const Case& c : cases) EXPECT_EQ(pr_glyphs(c.x, c.y), c.want) << c.what;
}

TEST(KeyWithAWord, MinimumReachAndHeightFollowTheSizeAndTheText) {
    struct Case {
        uint32_t size;
        const char* text;
        float min_reach, height;
    } cases[] = {
        {32, "L1", 0.05f, 0.8f},
        {33, "L1", 0.035f, 0.8f},
        {64, "L", 0.035f, 0.8f},
        // Three bytes and more are 0.56 tall, which is always shrunk to 1.25 wide.
        {32, "LEG", 0.05f, 6.0f * 1.25f / 14.4f},
    };
    for (const Case& c : cases) {
        HudPicture p(int(c.size), int(c.size));
        pr_keytxt(p.data(), c.size, c.size, 0x9A9AA2, 0x2C2C32, c.text, 0xF2F2F2);
        const stroke_list& t = pr_keytxt_strokes();
        EXPECT_FLOAT_EQ(t.min_reach, c.min_reach) << c.size << " " << c.text;
        // Each text here starts with a stroke down its cell's left side, 6 units tall.
        EXPECT_NEAR(t.seg[0].y1 - t.seg[0].y0, c.height, kNear) << c.text;
    }
    // "START" (24.8 units at 0.56 / 6) is shrunk to 1.25 wide.
    HudPicture p(64, 64);
    pr_keytxt(p.data(), 64, 64, 0x9A9AA2, 0x3A3B42, "START", 0xF2F2F2);
    float lo = 0, hi = 0;
    extent(pr_keytxt_strokes(), lo, hi);
    EXPECT_NEAR(lo, -0.625f, kNear);
    EXPECT_NEAR(hi, 0.625f, kNear);
}

TEST(KeyWithAWord, PixelsOfTheTwoRoundedSquares) {
    // 32 x 32 without a label. The outer square ends at x 0.86 (column 29.76),
    // the inner one at 0.74 (column 27.84).
    HudPicture p(32, 32, 0x12345678);
    pr_keytxt(p.data(), 32, 32, 0x9A9AA2, 0x3A3B42, "", 0xF2F2F2);
    EXPECT_EQ(pr_keytxt_strokes().count, 0);
    EXPECT_EQ(p.at(0, 0), 0u) << "cleared";
    EXPECT_EQ(p.at(16, 16), 0xFF3A3B42u) << "the inner square";
    EXPECT_EQ(p.at(29, 16), 0xBF9A9AA2u) << "three quarters of the outer square over nothing";
    EXPECT_EQ(p.at(27, 16), 0xFF52525Au) << "three quarters of the inner square over the outer";
    EXPECT_EQ(p.at(28, 16), 0xFF9A9AA2u) << "the outer square alone";
    EXPECT_EQ(p.at(30, 16), 0u);
    // The corners are rounded: (0.86, 0.86) lies outside the corner circle.
    EXPECT_EQ(p.at(29, 29), 0u);
}

TEST(KeyWithAWord, ANonSquarePictureIsStretched) {
    // 64 x 32: each axis normalised by its own size, so the outer square's
    // band is 3 columns wide at the right and 1.5 rows tall at the bottom.
    HudPicture p(64, 32);
    pr_keytxt(p.data(), 64, 32, 0x9A9AA2, 0x3A3B42, "", 0xF2F2F2);
    EXPECT_EQ(p.at(58, 16), 0xFF9A9AA2u);  // x 0.816 .. 0.840
    EXPECT_EQ(p.at(56, 16), 0xFF9A9AA2u);  // x 0.754 .. 0.777: past the inner square's 0.74
    EXPECT_EQ(p.at(55, 16), 0xFF52525Au);  // x 0.723 .. 0.746: three quarters inner over the outer
    EXPECT_EQ(p.at(54, 16), 0xFF3A3B42u);
    EXPECT_EQ(p.at(32, 29), 0xBF9A9AA2u);  // y 0.820 .. 0.867: three quarters outer
    EXPECT_EQ(p.at(32, 28), 0xFF9A9AA2u);
    EXPECT_EQ(p.at(32, 30), 0u);
}

TEST(KeyWithAWord, AnEmptyPictureIsLeftAlone) {
    uint32_t px = 0x12345678;
    pr_keytxt(&px, 0, 1, 0x9A9AA2, 0x3A3B42, "A", 0xF2F2F2);
    pr_keytxt(&px, 1, 0, 0x9A9AA2, 0x3A3B42, "A", 0xF2F2F2);
    EXPECT_EQ(px, 0x12345678u);
}

TEST(KeyWithAWord, ReviewedPictures) {
    HudPicture start(64, 64);
    pr_keytxt(start.data(), 64, 64, 0x9A9AA2, 0x3A3B42, "START", 0xF2F2F2);
    EXPECT_TRUE(is_reviewed_hud_picture("keytxt_start_64", start));
    HudPicture l1(64, 64);
    pr_keytxt(l1.data(), 64, 64, 0x9A9AA2, 0x2C2C32, "L1", 0xF2F2F2);
    EXPECT_TRUE(is_reviewed_hud_picture("keytxt_l1_64", l1));
    // The right trigger's "R2": the key without a word, the strokes on every sub-sample.
    HudPicture r2(64, 64);
    pr_keytxt(r2.data(), 64, 64, 0x9A9AA2, 0x2C2C32, "", 0xF2F2F2);
    pr_layer(pr_picture{r2.data(), 64, 64}, 0xF2F2F2, [](float x, float y) { return pr_glyphs(x, y) != 0; });
    EXPECT_TRUE(is_reviewed_hud_picture("glyphs_r2_64", r2));
}

}  // namespace VAVODO_TEST_FILE
