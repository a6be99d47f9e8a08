// The keyboard-and-mouse controls picture: the keyboard layout and its label
// scales, the shapes (rounded rectangles, glow, arrow, large mouse, paste)
// by hand-computed pixels, the legend of each loading picture over chosen
// bindings, and reviewed pictures of the three variants.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "input/bindings.h"
#include "mods/hud/controls_picture.h"
#include "mods/hud/key_caps.h"
#include "reviewed_pictures.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kGoldArrow = 0xFFF0D23Au;
constexpr int kLayoutWasd = 0, kLayoutClassic = 1;

// The bindings start from the W/A/S/D defaults and are put back afterwards.
class ControlsPictureTest : public ::testing::Test {
protected:
    void SetUp() override { xbox_BindDefaults(kLayoutWasd); }
    void TearDown() override { xbox_BindDefaults(kLayoutWasd); }
    // The codes in slot order (a key assigned goes to slot 0).
    static void bind_only(int action, std::vector<uint32_t> codes) {
        xbox_BindClearKeys(action);
        for (size_t i = codes.size(); i-- > 0;) xbox_BindAssignKey(action, codes[i]);
        for (size_t slot = 0; slot < codes.size(); slot++) ASSERT_EQ(xbox_BindKey(action, int(slot)), codes[slot]);
    }
};

struct Variant {
    int width, height;
    float x0, y0, unit;
};
constexpr Variant kVariants[3] = {{512, 256, 36, 118, 15}, {512, 512, 24, 112, 14}, {512, 256, 36, 118, 15}};

HudPicture controls(int variant) {
    const Variant& v = kVariants[variant];
    HudPicture p(v.width, v.height, 0x12345678);
    kb_picture(p.data(), uint32_t(v.width), uint32_t(v.height), variant);
    return p;
}

// The n x n picture laid over a cleared one at (x, y), pixel by pixel.
::testing::AssertionResult holds_pasted(const HudPicture& p, const HudPicture& source, int x, int y) {
    HudPicture want(p.width, p.height);
    kb_paste(want.data(), uint32_t(want.width), uint32_t(want.height), source.px.data(), source.width, x, y);
    for (int j = -1; j <= source.height; j++)
        for (int i = -1; i <= source.width; i++) {
            const int col = x + i, row = y + j;
            if (col < 0 || row < 0 || col >= p.width || row >= p.height) continue;
            if (p.at(col, row) != want.at(col, row))
                return ::testing::AssertionFailure() << "pixel (" << col << ", " << row << ") is " << std::hex
                                                     << p.at(col, row) << ", not " << want.at(col, row);
        }
    return ::testing::AssertionSuccess();
}

HudPicture keycap(int size, uint32_t code) {
    HudPicture c(size, size);
    pr_keycap(c.data(), size, size, code);
    return c;
}
HudPicture mouse(int size, int button) {
    HudPicture c(size, size);
    pr_mouse(c.data(), size, size, button);
    return c;
}

bool blank(const HudPicture& p, int x0, int y0, int x1, int y1) {
    for (int row = y0; row < y1; row++)
        for (int col = x0; col < x1; col++)
            if (p.at(col, row) != 0) return false;
    return true;
}

// The keyboard part of a variant's picture (left of the mouse, above and
// below no legend) equals the keyboard alone with exactly `lit` lit.
::testing::AssertionResult keyboard_lights(const HudPicture& p, int variant, std::vector<uint32_t> lit) {
    const Variant& v = kVariants[variant];
    HudPicture want(p.width, p.height);
    kb_draw_keyboard(want.data(), uint32_t(want.width), uint32_t(want.height), v.x0, v.y0, v.unit, lit.data(),
                     int(lit.size()));
    const int right = variant == 1 ? 210 : 240, top = variant == 1 ? 90 : 95, bottom = variant == 1 ? 216 : 230;
    for (int row = top; row < bottom; row++)
        for (int col = 0; col < right; col++)
            if (p.at(col, row) != want.at(col, row))
                return ::testing::AssertionFailure() << "the keyboard differs at (" << col << ", " << row << ")";
    return ::testing::AssertionSuccess();
}

TEST(ControlsLayout, SeventyOneKeysInSixRows) {
    const key_record* k = kb_keys();
    struct Case {
        int index;
        const char* label;
        float x, y, width, height;
        uint32_t c0, c1;
    } cases[] = {
        {0, "ESC", 0, 0, 1, 0.75f, 27, 0},     {1, "F1", 2, 0, 1, 0.75f, 112, 0},
        {5, "F5", 6.5f, 0, 1, 0.75f, 116, 0},  {12, "F12", 14, 0, 1, 0.75f, 123, 0},
        {13, "`", 0, 1, 1, 1, 192, 0},         {23, "0", 10, 1, 1, 1, 48, 0},
        {26, "BACK", 13, 1, 2, 1, 8, 0},       {27, "TAB", 0, 2, 1.5f, 1, 9, 0},
        {28, "Q", 1.5f, 2, 1, 1, 'Q', 0},      {40, "\\", 13.5f, 2, 1.5f, 1, 220, 0},
        {41, "CAPS", 0, 3, 1.75f, 1, 20, 0},   {48, "J", 7.75f, 3, 1, 1, 'J', 0},
        {53, "ENTER", 12.75f, 3, 2.25f, 1, 13, 0}, {54, "SHIFT", 0, 4, 2.25f, 1, 16, 160},
        {62, ",", 9.25f, 4, 1, 1, 188, 0},     {65, "SHIFT", 12.25f, 4, 2.75f, 1, 16, 161},
        {66, "CTRL", 0, 5, 1.5f, 1, 17, 162},  {68, "", 3, 5, 9, 1, 32, 0},
        {69, "ALT", 12, 5, 1.5f, 1, 18, 165},  {70, "CTRL", 13.5f, 5, 1.5f, 1, 17, 163},
    };
    for (const Case& c : cases) {
        const key_record& r = k[c.index];
        EXPECT_STREQ(r.label, c.label) << c.index;
        EXPECT_FLOAT_EQ(r.x, c.x) << c.index;
        EXPECT_FLOAT_EQ(r.y, c.y) << c.index;
        EXPECT_FLOAT_EQ(r.width, c.width) << c.index;
        EXPECT_FLOAT_EQ(r.height, c.height) << c.index;
        EXPECT_EQ(r.codes[0], c.c0) << c.index;
        EXPECT_EQ(r.codes[1], c.c1) << c.index;
        EXPECT_EQ(r.codes[2], 0u) << c.index;
    }
    // Every row but the function row fills the 15 units.
    for (int row = 1; row <= 5; row++) {
        float width = 0;
        for (int i = 0; i < kKbKeyCount; i++)
            if (k[i].y == float(row)) width += k[i].width;
        EXPECT_FLOAT_EQ(width, 15.0f) << "row " << row;
    }
}

TEST(ControlsLayout, LabelScales) {
    // Nominal 0.095u (0.075u on the 0.75-unit function row); shrunk to (width - 0.36)u.
    const key_record* k = kb_keys();
    constexpr float u = 15.0f;
    const key_record short_a{0, 0, 1, 0.75f, "A", {65, 0, 0}}, tall_a{0, 0, 1, 0.99f, "A", {65, 0, 0}};
    struct Case {
        const key_record& key;
        float scale, width;
    } cases[] = {
        {short_a, 0.075f * u, 0.3f * u},         // below 1 unit tall: the smaller scale
        {tall_a, 0.075f * u, 0.3f * u},          // (0.99 is still below)
        {k[42], 0.095f * u, 0.38f * u},          // A: 0.38u of 0.64u
        {k[1], 0.64f * u / 9.2f, 0.64f * u},     // F1: 0.69u, shrunk to 0.64u
        {k[53], 1.89f * u / 24.8f, 1.89f * u},   // ENTER exactly 1.89u
        {k[26], 1.64f * u / 19.6f, 1.64f * u},   // BACK exactly 1.64u
    };
    for (const Case& c : cases) {
        const kb_label_place place = kb_label_layout(c.key, 36, 118, u);
        EXPECT_NEAR(place.scale, c.scale, 1e-4f) << c.key.label;
        EXPECT_NEAR(place.width, c.width, 1e-4f) << c.key.label;
    }
    // Centred on the key; the cell's middle 0.05u above the key's middle.
    const kb_label_place a = kb_label_layout(k[42], 36, 118, u);  // A: key 1.75..2.75, 3..4
    EXPECT_NEAR(a.x, 36 + 2.25f * u - 0.19f * u, 1e-4f);
    EXPECT_NEAR(a.y + 3.0f * a.scale, 118 + 3.5f * u - 0.05f * u, 1e-4f);
}

TEST(ControlsShapes, RoundedRectangleGradientAndGlow) {
    // A 20 x 10 box at (5, 5): row 5's centre lies at t = 0.05, row 14's at 0.95.
    HudPicture p(40, 30);
    kb_rrect(p.data(), 40, 30, 5, 5, 25, 15, 2, 0x000000, 0x6400C8, 1.0f, 0.0f);
    EXPECT_EQ(p.at(15, 5), 0xFF05000Au) << "0.05 of (100, 0, 200): 5, 0, 10 rounded";
    EXPECT_EQ(p.at(15, 14), 0xFF5F00BEu) << "0.95: 95, 0, 190";
    EXPECT_EQ(p.at(15, 4), 0u) << "above the box";
    EXPECT_EQ(p.at(4, 10), 0u) << "left of the box";
    EXPECT_EQ(p.at(5, 5) >> 24, 97u) << "the corner circle 0.12 inside the pixel centre: coverage 0.38";
    // Half opacity: alpha 128.
    HudPicture half(40, 30);
    kb_rrect(half.data(), 40, 30, 5, 5, 25, 15, 2, 0xFFFFFF, 0xFFFFFF, 0.5f, 0.0f);
    EXPECT_EQ(half.at(15, 10) >> 24, 128u);
    // Glow: nothing inside, opacity x (1 - d / glow)^1.66 outside, nothing beyond.
    HudPicture glow(40, 30);
    kb_rrect(glow.data(), 40, 30, 5, 5, 25, 15, 2, 0xFF0000, 0, 0.8f, 4.0f);
    EXPECT_EQ(glow.at(15, 10), 0u) << "inside the box";
    const float c = 0.8f * std::pow(1.0f - 1.5f / 4.0f, 1.66f);  // row 16's centre is 1.5 below
    uint32_t want = 0;
    pr_blend(want, 0xFF0000, c);
    EXPECT_EQ(glow.at(15, 16), want);
    EXPECT_EQ(glow.at(15, 19), 0u) << "row 19 lies 4.5 below";
    // Clipped at every side.
    HudPicture clipped(8, 8);
    kb_rrect(clipped.data(), 8, 8, -20, -20, 30, 30, 3, 0x102030, 0x102030, 1.0f, 2.0f);
    kb_rrect(clipped.data(), 8, 8, -20, -20, 30, 30, 3, 0x102030, 0x102030, 1.0f, 0.0f);
    EXPECT_EQ(clipped.at(0, 0), 0xFF102030u);
    EXPECT_EQ(clipped.at(7, 7), 0xFF102030u);
}

TEST(ControlsShapes, ArrowShaftAndHead) {
    HudPicture p(64, 16);
    kb_arrow(p.data(), 64, 16, 10, 50, 8.5f);
    EXPECT_EQ(p.at(10, 8), kGoldArrow) << "the shaft from its start";
    EXPECT_EQ(p.at(9, 8), kGoldArrow) << "0.5 before its start: still whole";
    EXPECT_EQ(p.at(8, 8) >> 24, 26u) << "1.5 before: coverage 0.1";
    EXPECT_EQ(p.at(7, 8), 0u);
    EXPECT_EQ(p.at(20, 9) >> 24, 153u) << "1 beside: coverage 0.6";
    EXPECT_EQ(p.at(20, 11), 0u);
    // The head: base 8.6 tall at 33, point at 50; the last pixel before the tip holds 4 sub-samples.
    EXPECT_EQ(p.at(34, 8), kGoldArrow);
    EXPECT_EQ(p.at(49, 8) >> 24, 64u);
    EXPECT_EQ(p.at(50, 8), 0u);
    EXPECT_EQ(p.at(34, 13), 0u) << "below the base";
    // Too short for a shaft: the head alone.
    HudPicture s(64, 16);
    kb_arrow(s.data(), 64, 16, 33, 50, 8.5f);
    EXPECT_EQ(s.at(31, 8), 0u);
    EXPECT_EQ(s.at(40, 8), kGoldArrow);
    // Clipped: an arrow off the picture draws nothing and stays inside.
    HudPicture off(8, 8);
    kb_arrow(off.data(), 8, 8, -100, -40, -20);
    kb_arrow(off.data(), 8, 8, 100, 200, 300);
    EXPECT_TRUE(blank(off, 0, 0, 8, 8));
}

TEST(ControlsShapes, PasteBlendsInsideThePictureOnly) {
    HudPicture src(3, 3, 0xFF102030);
    src.px[4] = 0x00FFFFFF;  // no alpha: left out
    src.px[0] = 0x80FF0000;
    HudPicture p(4, 4, 0xFF000000);
    kb_paste(p.data(), 4, 4, src.px.data(), 3, 2, -1);  // one row above, one column right of the picture
    EXPECT_EQ(p.at(2, 0), 0xFF102030u);
    EXPECT_EQ(p.at(3, 1), 0xFF102030u);
    EXPECT_EQ(p.at(1, 0), 0xFF000000u);
    HudPicture q(4, 4, 0xFF000000);
    kb_paste(q.data(), 4, 4, src.px.data(), 3, 0, 0);
    EXPECT_EQ(q.at(1, 1), 0xFF000000u) << "alpha 0";
    uint32_t half = 0xFF000000;
    pr_blend(half, 0xFF0000, 128.0f / 255.0f);
    EXPECT_EQ(q.at(0, 0), half);
    HudPicture r(4, 4, 0xFF000000);
    kb_paste(r.data(), 4, 4, src.px.data(), 0, 0, 0);
    kb_paste(r.data(), 4, 4, src.px.data(), 3, -3, 0);
    kb_paste(r.data(), 4, 4, src.px.data(), 3, 4, 4);
    for (uint32_t v : r.px) EXPECT_EQ(v, 0xFF000000u);
}

TEST(ControlsShapes, MouseButtonsByFlag) {
    // Pixel (313, 145) of the mouse at (302, 163), size 88, lies on the right button:
    // bound (248, 201, 85), unbound (89, 91, 97) at W = 0.6023.
    struct Case {
        uint32_t flags;
        uint32_t right;
    } cases[] = {{0, 0xFF595B61u}, {2, 0xFFF8C955u}, {1, 0xFF595B61u}, {29, 0xFF595B61u}, {31, 0xFFF8C955u}};
    for (const Case& c : cases) {
        HudPicture p(512, 256);
        kb_draw_mouse(p.data(), 512, 256, 302, 163, 88, c.flags);
        EXPECT_EQ(p.at(313, 145), c.right) << c.flags;
        EXPECT_EQ(p.at(290, 145), c.flags & 1 ? 0xFFF8C955u : 0xFF595B61u) << c.flags << ": the left mirrored";
    }
    // The side buttons only when bound; the wheel grey unless bound.
    HudPicture none(512, 256), both(512, 256);
    kb_draw_mouse(none.data(), 512, 256, 302, 163, 88, 0);
    kb_draw_mouse(both.data(), 512, 256, 302, 163, 88, 8 | 16 | 4);
    const int x1_row = 163 + 5, x2_row = 163 + 16, side_col = 302 - 18, wheel_row = 163 - 20;
    EXPECT_NE(none.at(side_col, x1_row), both.at(side_col, x1_row));
    EXPECT_NE(none.at(side_col, x2_row), both.at(side_col, x2_row));
    EXPECT_LT(none.at(300, wheel_row) >> 16 & 0xFF, 60u) << "grey wheel";
    EXPECT_GT(both.at(300, wheel_row) >> 16 & 0xFF, 150u) << "gold wheel";
    // The glow ring around the face; nothing far outside.
    EXPECT_EQ(none.at(302, 163 - 44 - 14 - 2), 0u);
    EXPECT_EQ(none.at(0, 0), 0u);
}

TEST(ControlsShapes, KeyboardGlowAndLitKeys) {
    // The case's glow: a pixel centre 0.4u left of the grown box (u 10, box from 16.5).
    HudPicture g(200, 100);
    kb_draw_keyboard(g.data(), 200, 100, 20.7f, 20, 10, nullptr, 0);
    uint32_t want = 0;
    pr_blend(want, 0xBE8E2E, 0.55f * std::pow(1.0f - 0.4f / 0.85f, 1.66f));
    EXPECT_EQ(g.at(12, 50), want);
    EXPECT_EQ(want >> 24, 49u);
    EXPECT_EQ(g.at(4, 50), 0u) << "beyond the glow";
    // J lit at (36, 118) unit 15: its face at (156, 165) (t = 1 / 10.5), gold
    // when lit, grey when not.
    const uint32_t j = 'J';
    HudPicture lit(512, 256), unlit(512, 256);
    kb_draw_keyboard(lit.data(), 512, 256, 36, 118, 15, &j, 1);
    kb_draw_keyboard(unlit.data(), 512, 256, 36, 118, 15, nullptr, 0);
    EXPECT_EQ(lit.at(156, 165), 0xFFFDD361u);
    EXPECT_EQ(unlit.at(156, 165), 0xFF44464Cu);
    // The SHIFT keys' bodies below their faces (row 190, t = 11.75 / 13.5):
    // 161 lights the right one only, 16 both, 160 the left one.
    struct Case {
        uint32_t code;
        bool left, right;
    } cases[] = {{161, false, true}, {16, true, true}, {160, true, false}, {0, false, false}, {'Q', false, false}};
    for (const Case& c : cases) {
        HudPicture p(512, 256);
        kb_draw_keyboard(p.data(), 512, 256, 36, 118, 15, &c.code, 1);
        EXPECT_EQ(p.at(50, 190), c.left ? 0xFF805812u : 0xFF1E1F23u) << c.code;
        EXPECT_EQ(p.at(240, 190), c.right ? 0xFF805812u : 0xFF1E1F23u) << c.code;
    }
}

TEST_F(ControlsPictureTest, LegendEdgeCases) {
    // Variant 0, X bound to J only: the cap at (332, 25), the arrow from 361 to 389 at 38.5.
    {
        bind_only(ACT_X, {'J'});
        const HudPicture p = controls(0);
        EXPECT_TRUE(holds_pasted(p, keycap(26, 'J'), 332, 25));
        EXPECT_EQ(p.at(358, 38), 0u) << "the arrow starts at 361";
        EXPECT_EQ(p.at(359, 38) >> 24, 26u);
        EXPECT_EQ(p.at(361, 38), kGoldArrow);
        EXPECT_EQ(p.at(388, 38) >> 24, 64u) << "the head's point at 389";
        EXPECT_EQ(p.at(389, 38), 0u);
        EXPECT_TRUE(blank(p, 290, 20, 331, 56)) << "one cap only";
        EXPECT_TRUE(keyboard_lights(p, 0, {'J'}));
    }
    // Nothing bound: no cap, the arrow from 358.
    {
        xbox_BindClearKeys(ACT_X);
        const HudPicture p = controls(0);
        EXPECT_TRUE(blank(p, 290, 20, 356, 56));
        EXPECT_EQ(p.at(356, 38) >> 24, 26u);
        EXPECT_EQ(p.at(358, 38), kGoldArrow);
        EXPECT_TRUE(keyboard_lights(p, 0, {}));
        EXPECT_EQ(p.at(313, 145), 0xFF595B61u) << "the large mouse's right button unbound";
    }
    // The right button and K: the mouse icon at 332, the K cap at 302, the large mouse's right button gold.
    {
        bind_only(ACT_X, {2, 'K'});
        const HudPicture p = controls(0);
        EXPECT_TRUE(holds_pasted(p, mouse(26, kMouseRight), 332, 25));
        EXPECT_TRUE(holds_pasted(p, keycap(26, 'K'), 302, 25));
        EXPECT_EQ(p.at(313, 145), 0xFFF8C955u);
        EXPECT_TRUE(keyboard_lights(p, 0, {'K'}));
    }
    // Both side buttons: the X1 icon (the lowest flag), no cap; both lit on the large mouse.
    {
        bind_only(ACT_X, {6, 5});
        const HudPicture p = controls(0);
        EXPECT_TRUE(holds_pasted(p, mouse(26, kMouseX1), 332, 25));
        EXPECT_TRUE(blank(p, 290, 20, 331, 56));
        HudPicture big(512, 256);
        kb_draw_mouse(big.data(), 512, 256, 302, 163, 88, 8 | 16);
        EXPECT_EQ(p.at(284, 168), big.at(284, 168));
        EXPECT_EQ(p.at(284, 179), big.at(284, 179));
    }
    // Two keys: the second at right - s, the first s + 4 further left.
    {
        bind_only(ACT_X, {'J', 'U'});
        const HudPicture p = controls(0);
        EXPECT_TRUE(holds_pasted(p, keycap(26, 'U'), 332, 25));
        EXPECT_TRUE(holds_pasted(p, keycap(26, 'J'), 302, 25));
        EXPECT_TRUE(keyboard_lights(p, 0, {'J', 'U'}));
    }
    // Start on Enter and Escape (variant 1, size 22 at 182, 243.5): one cap, ESC, at (130, 232).
    {
        bind_only(ACT_START, {13, 27});
        const HudPicture p = controls(1);
        EXPECT_TRUE(holds_pasted(p, keycap(22, 27), 130, 232));
        EXPECT_TRUE(blank(p, 116, 228, 129, 256)) << "no second cap";
        bind_only(ACT_START, {13, 'P'});
        EXPECT_TRUE(holds_pasted(controls(1), keycap(22, 13), 130, 232)) << "no Escape: the first";
    }
}

TEST_F(ControlsPictureTest, MovementKeysOfTheSecondPicture) {
    // W, S, A, D (the defaults): four 15 x 15 caps in an inverted T, the keys lit.
    const HudPicture p = controls(1);
    EXPECT_TRUE(holds_pasted(p, keycap(15, 'W'), 85, 246));
    EXPECT_TRUE(holds_pasted(p, keycap(15, 'A'), 69, 262));
    EXPECT_TRUE(holds_pasted(p, keycap(15, 'S'), 85, 262));
    EXPECT_TRUE(holds_pasted(p, keycap(15, 'D'), 101, 262));
    EXPECT_TRUE(keyboard_lights(p, 1, {'R', 'J', 'I', 'L', 'C', 'K', ' ', 'F', 13, 27, 'W', 'S', 'A', 'D'}));
    EXPECT_EQ(p.at(130, 265), kGoldArrow) << "the movement arrow";
    // A movement action on the left mouse button: a cap labelled "01", no key lit for it.
    bind_only(ACT_MOVE_UP, {1});
    EXPECT_STREQ(pr_key_label(1).main, "01");
    const HudPicture m = controls(1);
    EXPECT_TRUE(holds_pasted(m, keycap(15, 1), 85, 246));
    EXPECT_TRUE(keyboard_lights(m, 1, {'R', 'J', 'I', 'L', 'C', 'K', ' ', 'F', 13, 27, 'S', 'A', 'D'}));
    // Nothing bound: no caps, the arrow still drawn.
    for (int a = ACT_MOVE_UP; a <= ACT_MOVE_RIGHT; a++) xbox_BindClearKeys(a);
    const HudPicture n = controls(1);
    EXPECT_TRUE(blank(n, 60, 240, 117, 280));
    EXPECT_EQ(n.at(130, 265), kGoldArrow);
}

TEST_F(ControlsPictureTest, OtherVariantsActAsTheThird) {
    const HudPicture third = controls(2);
    for (int v : {3, -1, 1000}) {
        HudPicture p(512, 256, 0x12345678);
        kb_picture(p.data(), 512, 256, v);
        EXPECT_EQ(p.px, third.px) << v;
    }
}

TEST_F(ControlsPictureTest, SmallAndEmptyPicturesStayInside) {
    for (int v = 0; v < 3; v++) {
        HudPicture p(64, 32, 0x12345678);
        kb_picture(p.data(), 64, 32, v);  // everything beyond the picture vanishes
        for (uint32_t px : p.px) ASSERT_NE(px, 0x12345678u) << "cleared";
        kb_picture(nullptr, 0, 0, v);
    }
}

TEST_F(ControlsPictureTest, ReviewedPictures) {
    const char* const names[3] = {"loadl2", "loadl3", "loadl4"};
    for (int layout : {kLayoutWasd, kLayoutClassic}) {
        xbox_BindDefaults(layout);
        for (int v = 0; v < 3; v++) {
            const std::string name =
                std::string("controls_") + names[v] + (layout == kLayoutWasd ? "_wasd" : "_classic");
            EXPECT_TRUE(is_reviewed_hud_picture(name, controls(v))) << name;
        }
    }
}

}  // namespace VAVODO_TEST_FILE
