// Key caps and mouse buttons: the key-name table and its fallbacks, the
// cap's label layout (one line, two lines, shrunk lines), the face lift and
// minimum stroke by size, the lit mouse button by region, by hand-computed
// pixels and reviewed pictures.
#include <gtest/gtest.h>

#include <string>

#include "mods/hud/key_caps.h"
#include "reviewed_pictures.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr float kNear = 1e-4f;
constexpr float kMain = 0.10333333f;

TEST(KeyLabels, TableRowsAndFallbacks) {
    struct Case {
        uint32_t code;
        const char* top;
        const char* main;
    } cases[] = {
        {65, "", "A"},
        {90, "", "Z"},
        {48, "", "0"},
        {57, "", "9"},
        {8, "BACK", "SPACE"},
        {0x20, "", "SPACE"},
        {0x14, "CAPS", "LOCK"},
        {0x22, "PAGE", "DOWN"},
        {0x26, "", "\x01"},
        {0x27, "", "\x04"},
        {0x6A, "NUM", "*"},
        {0x6F, "NUM", "/"},
        {0xDC, "", "\\"},
        {0xDE, "", "'"},
        {161, "", "SHIFT"},
        {0xA5, "", "ALT"},
        {0x60, "NUM", "0"},
        {0x61, "NUM", "1"},
        {0x69, "NUM", "9"},
        {0x70, "", "F1"},
        {0x7B, "", "F12"},
        {0x87, "", "F24"},
        {0x88, "", "88"},
        {0x5B, "", "5B"},
        {0x90, "", "90"},
        {0x3A, "", "3A"},
        {0x40, "", "40"},
        {0x139, "", "39"},  // the low byte only
        {0xFFFFFFFF, "", "FF"},
        {0, "", "00"},
    };
    for (const Case& c : cases) {
        const pr_label l = pr_key_label(c.code);
        EXPECT_STREQ(l.top, c.top) << c.code;
        EXPECT_STREQ(l.main, c.main) << c.code;
    }
}

stroke_list drawn_cap(int w, int h, uint32_t code) {
    HudPicture p(w, h);
    pr_keycap(p.data(), w, h, code);
    return pr_keycap_strokes();
}

TEST(KeyCapLayout, OneLineCentredAboveTheMiddle) {
    // "A" at 0.10333333: x -(4 s) / 2, y -3 s - 0.08; A's first stroke runs up from (0, 6).
    const stroke_list t = drawn_cap(40, 40, 65);
    ASSERT_EQ(t.count, 5);
    EXPECT_NEAR(t.seg[0].x0, -2.0f * kMain, kNear);
    EXPECT_NEAR(t.seg[0].y0, 3.0f * kMain - 0.08f, kNear);
    EXPECT_NEAR(t.seg[0].y1, -kMain - 0.08f, kNear);
    EXPECT_NEAR(t.seg[0].reach, 0.82f * kMain, kNear);
    // A long line is shrunk to 1.3 wide: "F24" is 14.4 units.
    const stroke_list f = drawn_cap(40, 40, 0x87);
    const float s = 1.3f / 14.4f;
    EXPECT_NEAR(f.seg[0].x0, -0.65f + 4.0f * s, kNear);  // F's first point (4, 0)
    EXPECT_NEAR(f.seg[0].y0, -3.0f * s - 0.08f, kNear);
}

TEST(KeyCapLayout, TwoLinesTheTopOneSmall) {
    // Back space: "BACK" at 0.05 from (-0.49, -0.54); "SPACE" shrunk to 1.3 wide
    // (scale 1.3 / 24.8) from (-0.65, -0.12).
    const stroke_list t = drawn_cap(40, 40, 8);
    ASSERT_EQ(t.count, 10 + 5 + 7 + 3 + 11 + 6 + 5 + 7 + 4);
    EXPECT_NEAR(t.seg[0].x0, -0.49f, kNear);  // B's "0,3"
    EXPECT_NEAR(t.seg[0].y0, -0.54f + 0.15f, kNear);
    EXPECT_NEAR(t.seg[0].reach, 0.041f, kNear);
    const int space = 10 + 5 + 7 + 3;  // B, A, C, K
    const float s = 1.3f / 24.8f;
    EXPECT_NEAR(t.seg[space].x0, -0.65f + 4.0f * s, kNear);  // S's "4,1"
    EXPECT_NEAR(t.seg[space].y0, -0.12f + s, kNear);
    EXPECT_NEAR(t.seg[space].reach, 0.82f * s, kNear);
    // "NUM" over "1": the digit at 0.07, centred by its width at that scale.
    const stroke_list n = drawn_cap(40, 40, 0x61);
    const int one = 3 + 5 + 4;  // N, U, M
    EXPECT_NEAR(n.seg[0].x0, -0.36f, kNear);  // N's "0,6"
    EXPECT_NEAR(n.seg[0].y0, -0.54f + 0.3f, kNear);
    EXPECT_NEAR(n.seg[one].x0, -0.14f + 0.8f * 0.07f, kNear);  // 1's "0.8,1.2"
    EXPECT_NEAR(n.seg[one].y0, -0.12f + 1.2f * 0.07f, kNear);
}

TEST(KeyCapLayout, MinimumReachBySize) {
    // BACK's strokes (0.82 x 0.05 = 0.041) are thickened to the minimum on small caps.
    struct Case {
        int size;
        float reach;
    } cases[] = {{15, 0.045f}, {32, 0.045f}, {33, 0.041f}, {64, 0.041f}};
    for (const Case& c : cases) {
        const stroke_list t = drawn_cap(c.size, c.size, 8);
        EXPECT_FLOAT_EQ(t.min_reach, c.size < 33 ? 0.045f : 0.03f) << c.size;
        EXPECT_NEAR(t.seg[0].reach, c.reach, kNear) << c.size;
    }
}

TEST(KeyCapDrawing, TheFaceSitsFivePercentOfTheHeightHigher) {
    // Column 20 of a 40 x 40 "A", row 2: the body whole; the face, drawn from
    // row 2 + 2, covers the lowest sub-sample row (y -0.75625 within 0.76):
    // grey 234 (blue 238) at 0.25 over the body (85, 86, 94).
    HudPicture big(40, 40, 0x12345678);
    pr_keycap(big.data(), 40, 40, 65);
    EXPECT_EQ(big.at(20, 2), 0xFF7A7B82u);
    EXPECT_EQ(big.at(20, 1), 0u) << "above the body (y -0.9 is row 2)";
    EXPECT_EQ(big.at(37, 20), 0xFF55565Eu) << "the body alone, right of the face";
    EXPECT_EQ(big.at(0, 0), 0u) << "cleared";
    // 15 x 15: no lift; row 1's lowest sub-sample row lies in the face (grey 233, blue 237).
    HudPicture small(15, 15);
    pr_keycap(small.data(), 15, 15, 65);
    EXPECT_EQ(small.at(7, 1), 0xFF7A7A81u);
}

TEST(KeyCapDrawing, TheLabelIsDrawnInItsInk) {
    // The middle of A's left stroke, at the unshifted rows: (-0.2067, 0.02) on 64 x 64
    // lies at column 25.4, row 32.6; the ink covers the whole pixel.
    HudPicture p(64, 64);
    pr_keycap(p.data(), 64, 64, 65);
    EXPECT_EQ(p.at(25, 32), 0xFF1E1F24u);
}

TEST(KeyCapDrawing, NothingBelowOnePixel) {
    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-1, -1}, std::pair{-2, 3}}) {
        uint32_t px[4] = {1, 2, 3, 4};
        pr_keycap(px, w, h, 65);
        pr_mouse(px, w, h, 0);
        EXPECT_EQ(px[0], 1u);
        EXPECT_EQ(px[3], 4u);
    }
}

TEST(MouseButtons, TheLitButtonByRegion) {
    // On 64 x 64: (33, 18) lies in the wheel, (22, 18) in the left button,
    // (18, 43) in the second side button, (18, 35) in the first; all inside the face.
    constexpr uint32_t kGold = 0xFFF2B233, kGrey = 0xFF6A6B72;
    struct Case {
        int button;
        uint32_t wheel, left, x2, x1;
    } cases[] = {
        {0, kGrey, kGold, 0xFFD0D0D4, 0xFFD4D4D8},
        {1, kGrey, 0xFFDBDBDF, 0xFFD0D0D4, 0xFFD4D4D8},
        {2, kGold, 0xFFDBDBDF, 0xFFD0D0D4, 0xFFD4D4D8},
        {3, kGrey, 0xFFDBDBDF, 0xFFD0D0D4, kGold},
        {4, kGrey, 0xFFDBDBDF, kGold, 0xFFD4D4D8},
        {7, kGrey, 0xFFDBDBDF, kGold, 0xFFD4D4D8},
        {-1, kGrey, 0xFFDBDBDF, 0xFFD0D0D4, 0xFFD4D4D8},  // no button: nothing lit
    };
    for (const Case& c : cases) {
        HudPicture p(64, 64, 0x12345678);
        pr_mouse(p.data(), 64, 64, c.button);
        EXPECT_EQ(p.at(33, 18), c.wheel) << c.button;
        EXPECT_EQ(p.at(22, 18), c.left) << c.button;
        EXPECT_EQ(p.at(18, 43), c.x2) << c.button;
        EXPECT_EQ(p.at(18, 35), c.x1) << c.button;
        EXPECT_EQ(p.at(0, 0), 0u) << "cleared";
    }
}

TEST(MouseButtons, SeamsBetweenAndBelowTheButtons) {
    // (20, 27): every sub-sample lies in the seam across below the buttons
    // (y -0.14 +- 0.03), at 0.9 over the face's grey 215 (blue 219):
    // 215 x 0.1 + 58 x 0.9 = 73.7, 74.6 and 81.3.
    HudPicture p(64, 64);
    pr_mouse(p.data(), 64, 64, 1);
    EXPECT_EQ(p.at(20, 27), 0xFF494A51u);
    // (32, 18): the seam between the buttons crosses the wheel, drawn after it.
    EXPECT_NE(p.at(32, 18), 0xFF6A6B72u);
    EXPECT_EQ(p.at(33, 18), 0xFF6A6B72u);
}

TEST(ReviewedKeyPictures, CapsAndMice) {
    struct Cap {
        const char* name;
        uint32_t code;
    } caps[] = {{"keycap_a_64", 65}, {"keycap_backspace_64", 8}, {"keycap_num1_64", 0x61}, {"keycap_j_64", 'J'}};
    for (const Cap& c : caps) {
        HudPicture p(64, 64);
        pr_keycap(p.data(), 64, 64, c.code);
        EXPECT_TRUE(is_reviewed_hud_picture(c.name, p));
    }
    for (int button = 0; button <= 4; button++) {
        HudPicture p(64, 64);
        pr_mouse(p.data(), 64, 64, button);
        EXPECT_TRUE(is_reviewed_hud_picture("mouse_" + std::to_string(button) + "_64", p));
    }
}

}  // namespace VAVODO_TEST_FILE
