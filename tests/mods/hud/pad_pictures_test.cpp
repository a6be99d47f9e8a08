// Pad button pictures: the dispatch of the 16 buttons over the three
// families, the disc button, the PlayStation face symbols and right trigger,
// the buttons that draw nothing, and the sheet of all of them, by
// hand-computed pixels and a reviewed picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/hud/pad_pictures.h"
#include "mods/hud/prompt_family.h"
#include "mods/hud/stroke_font.h"
#include "prompts_fixture.h"
#include "reviewed_pictures.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Draws pad buttons through the dispatch pr_pad_src and compares the pictures with ones made by
// calling the expected primitive directly. The two tables therefore fix which shape, colours and
// label a button gets, while later tests fix what the primitives paint, by single pixels worked
// out by hand. A disc leaves its label's strokes in shared state, and pr_round_strokes shows those
// of the last disc drawn, so the draw must come right before such a check. PlayStation labels also
// depend on the MK_PS_PAD switch, which is read while drawing.
constexpr float kNear = 1e-4f;

class PadPictures : public PromptsTest {
protected:
    // The fill 0x12345678 marks pixels that were not written: a button out of range must keep it
    // everywhere, and a drawn disc or key must have replaced it even in the corners, which become
    // 0.
    static HudPicture pad(int w, int h, int button, int kind, uint32_t fill = 0x12345678) {
        HudPicture p(w, h, fill);
        pr_pad_src(p.data(), uint32_t(w), uint32_t(h), button, kind);
        return p;
    }
    static HudPicture keytxt(int size, uint32_t outer, uint32_t inner, const char* text, uint32_t ink) {
        HudPicture p(size, size);
        pr_keytxt(p.data(), uint32_t(size), uint32_t(size), outer, inner, text, ink);
        return p;
    }
    // The label's height is in the disc's own coordinates, where the picture spans -1 to 1 on both
    // axes. The tables use 0.95 for one letter, 0.78 for a symbol and 0.62 for two characters.
    static HudPicture round(int size, uint32_t fill, uint32_t rim, const char* label, uint32_t ink, float height) {
        HudPicture p(size, size);
        pr_round(p.data(), uint32_t(size), uint32_t(size), fill, rim, label, ink, height);
        return p;
    }
};

TEST_F(PadPictures, ButtonsOutsideOneToSixteenLeaveThePicture) {
    for (int kind : {kPromptXbox, kPromptPlayStation, kPromptXboxOne, kPromptKeyboard})
        for (int button : {-1, 0, 17, 100}) {
            const HudPicture p = pad(32, 32, button, kind);
            EXPECT_EQ(p.px, HudPicture(32, 32, 0x12345678).px) << kind << " " << button;
        }
}

TEST_F(PadPictures, EmptyPicturesAreNotTouched) {
    // With no columns or no rows there is nothing to write, so the first word must keep its 7 for
    // each kind of drawing the 16 buttons reach: discs, keys, face symbols and R2.
    uint32_t px[2] = {7, 7};
    for (int kind : {kPromptXbox, kPromptPlayStation, kPromptXboxOne})
        for (int button = 1; button <= 16; button++) {
            pr_pad_src(px, 0, 2, button, kind);
            pr_pad_src(px, 2, 0, button, kind);
            EXPECT_EQ(px[0], 7u);
        }
}

// The table of the three families: every button against the primitive it stands for.
TEST_F(PadPictures, EveryButtonOfEveryFamily) {
    // Pins the model to 4, since PlayStation buttons 9 and 10 take their words from it: the table
    // expects OPTIONS and SHARE, and model 3 would give START and SELECT.
    set_switch("MK_PS_PAD", "4");
    // Labels are strings for the stroke font, in which the low control characters draw pad symbols
    // instead of letters: buttons 11 to 14 use 1 to 4. PlayStation button 8 is not in this table
    // because its R2 is drawn by a point test and has its own test below.
    struct Keytxt {
        int kind, button;
        uint32_t outer, inner;
        const char* text;
        uint32_t ink;
    } keys[] = {
        {kPromptXbox, 7, 0x9A9AA2, 0x3A3B42, "L", 0xF2F2F2},
        {kPromptXbox, 8, 0x9A9AA2, 0x3A3B42, "R", 0xF2F2F2},
        {kPromptXbox, 9, 0x9A9AA2, 0x3A3B42, "START", 0xF2F2F2},
        {kPromptXbox, 10, 0x9A9AA2, 0x3A3B42, "BACK", 0xF2F2F2},
        {kPromptXbox, 11, 0x9A9AA2, 0x3A3B42, "\x01", 0xF2F2F2},
        {kPromptXbox, 14, 0x9A9AA2, 0x3A3B42, "\x04", 0xF2F2F2},
        {kPromptXboxOne, 5, 0x4A4B52, 0x1C1D21, "LB", 0xEDEDED},
        {kPromptXboxOne, 6, 0x4A4B52, 0x1C1D21, "RB", 0xEDEDED},
        {kPromptXboxOne, 7, 0x4A4B52, 0x1C1D21, "LT", 0xEDEDED},
        {kPromptXboxOne, 8, 0x4A4B52, 0x1C1D21, "RT", 0xEDEDED},
        {kPromptXboxOne, 12, 0x4A4B52, 0x1C1D21, "\x02", 0xEDEDED},
        {kPromptXboxOne, 13, 0x4A4B52, 0x1C1D21, "\x03", 0xEDEDED},
        {kPromptPlayStation, 5, 0x9A9AA2, 0x2C2C32, "L1", 0xF2F2F2},
        {kPromptPlayStation, 6, 0x9A9AA2, 0x2C2C32, "R1", 0xF2F2F2},
        {kPromptPlayStation, 7, 0x9A9AA2, 0x2C2C32, "L2", 0xF2F2F2},
        {kPromptPlayStation, 9, 0x9A9AA2, 0x2C2C32, "OPTIONS", 0xF2F2F2},
        {kPromptPlayStation, 10, 0x9A9AA2, 0x2C2C32, "SHARE", 0xF2F2F2},
        {kPromptPlayStation, 11, 0x9A9AA2, 0x2C2C32, "\x01", 0xF2F2F2},
        {kPromptPlayStation, 14, 0x9A9AA2, 0x2C2C32, "\x04", 0xF2F2F2},
    };
    // Whole pictures are compared, so a wrong colour, label or shape in the dispatch shows even
    // where it changes only a few pixels.
    for (const Keytxt& k : keys)
        EXPECT_EQ(pad(32, 32, k.button, k.kind).px, keytxt(32, k.outer, k.inner, k.text, k.ink).px)
            << k.kind << " " << k.button;
    // The Xbox family puts a dark letter on a coloured disc, the Xbox One family a coloured letter
    // on a dark one, so the two differ in which argument carries the button's colour. An empty
    // label goes with ink 0 and height 0.
    struct Round {
        int kind, button;
        uint32_t fill, rim;
        const char* label;
        uint32_t ink;
        float size;
    } discs[] = {
        {kPromptXbox, 1, 0x3FAE3A, 0xD8D8D8, "A", 0x202020, 0.95f},
        {kPromptXbox, 2, 0xD2312C, 0xD8D8D8, "B", 0x202020, 0.95f},
        {kPromptXbox, 3, 0x2C62C8, 0xD8D8D8, "X", 0x202020, 0.95f},
        {kPromptXbox, 4, 0xE6C21E, 0xD8D8D8, "Y", 0x202020, 0.95f},
        {kPromptXbox, 5, 0x18181A, 0xA0A0A8, "", 0, 0.0f},
        {kPromptXbox, 6, 0xE8E8EC, 0x808088, "", 0, 0.0f},
        {kPromptXbox, 15, 0x3A3B42, 0x9A9AA2, "LS", 0xF2F2F2, 0.62f},
        {kPromptXbox, 16, 0x3A3B42, 0x9A9AA2, "RS", 0xF2F2F2, 0.62f},
        {kPromptXboxOne, 1, 0x1C1D21, 0x4A4B52, "A", 0x5DC21E, 0.95f},
        {kPromptXboxOne, 2, 0x1C1D21, 0x4A4B52, "B", 0xE8413B, 0.95f},
        {kPromptXboxOne, 3, 0x1C1D21, 0x4A4B52, "X", 0x2F8BEA, 0.95f},
        {kPromptXboxOne, 4, 0x1C1D21, 0x4A4B52, "Y", 0xF2C21B, 0.95f},
        {kPromptXboxOne, 9, 0x1C1D21, 0x4A4B52, "\x05", 0xEDEDED, 0.78f},
        {kPromptXboxOne, 10, 0x1C1D21, 0x4A4B52, "\x06", 0xEDEDED, 0.78f},
        {kPromptXboxOne, 15, 0x1C1D21, 0x4A4B52, "LS", 0xEDEDED, 0.62f},
        {kPromptXboxOne, 16, 0x1C1D21, 0x4A4B52, "RS", 0xEDEDED, 0.62f},
        {kPromptPlayStation, 15, 0x2C2C32, 0x9A9AA2, "L3", 0xF2F2F2, 0.62f},
        {kPromptPlayStation, 16, 0x2C2C32, 0x9A9AA2, "R3", 0xF2F2F2, 0.62f},
        {7, 1, 0x3FAE3A, 0xD8D8D8, "A", 0x202020, 0.95f},  // any other kind: Xbox
    };
    for (const Round& r : discs)
        EXPECT_EQ(pad(32, 32, r.button, r.kind).px, round(32, r.fill, r.rim, r.label, r.ink, r.size).px)
            << r.kind << " " << r.button;
}

TEST_F(PadPictures, PlayStationStartAndSelectByModel) {
    struct Case {
        const char* model;
        const char* start;
        const char* select;
    } cases[] = {{"3", "START", "SELECT"}, {"4", "OPTIONS", "SHARE"}, {"5", "OPTIONS", "CREATE"}};
    for (const Case& c : cases) {
        // The model changes between draws within one test, so the words must follow the switch at
        // each draw and may not be kept from the first.
        set_switch("MK_PS_PAD", c.model);
        EXPECT_EQ(pad(64, 64, kPadStart, kPromptPlayStation).px, keytxt(64, 0x9A9AA2, 0x2C2C32, c.start, 0xF2F2F2).px)
            << c.model;
        EXPECT_EQ(pad(64, 64, kPadBack, kPromptPlayStation).px, keytxt(64, 0x9A9AA2, 0x2C2C32, c.select, 0xF2F2F2).px)
            << c.model;
    }
}

TEST_F(PadPictures, BlackAndWhiteHaveNoLabel) {
    // A plain disc must also empty the shared stroke list. If it kept the strokes of an earlier
    // label, the count here would not be 0.
    for (int button : {kPadBlack, kPadWhite}) {
        pad(32, 32, button, kPromptXbox);
        EXPECT_EQ(pr_round_strokes().count, 0) << button;
    }
    // A lettered disc drawn afterwards shows that the list is filled again and that the zeros
    // above are not just a list nobody writes.
    pad(32, 32, kPadA, kPromptXbox);
    EXPECT_EQ(pr_round_strokes().count, 5);  // the strokes of "A"
}

TEST_F(PadPictures, DiscLabelLayout) {
    // "LS" 0.62 tall: s = 0.62 / 6, 9.2 s wide (below 1.05), L's first point (0, 0).
    const float s = 0.62f / 6.0f;
    // min_reach is the least reach a stroke may have. It is 0.05 up to 32 pixels and 0.035 from 33
    // on, so the cases stand on both sides of that step.
    struct Case {
        int size;
        float min_reach;
    } cases[] = {{32, 0.05f}, {33, 0.035f}, {64, 0.035f}};
    for (const Case& c : cases) {
        pad(c.size, c.size, kPadLs, kPromptXbox);
        const stroke_list& t = pr_round_strokes();
        EXPECT_FLOAT_EQ(t.min_reach, c.min_reach) << c.size;
        // L has 2 strokes and S has 11. The pair is centred on the disc, so L's first point (0, 0)
        // moves by half of the 9.2 wide and 6 high label, to (-4.6, -3) in units of s.
        ASSERT_EQ(t.count, 2 + 11);
        EXPECT_NEAR(t.seg[0].x0, -4.6f * s, kNear);
        EXPECT_NEAR(t.seg[0].y0, -3.0f * s, kNear);
        EXPECT_NEAR(t.seg[0].reach, 0.82f * s, kNear);
    }
    // The Xbox One menu symbol: the thin pad-symbol strokes, thickened on small pictures.
    const float e = 0.78f / 6.0f;
    // Here e is 0.13 and the thin strokes have a reach of 0.36 x 0.13 = 0.0468. That is above the
    // limit of 0.035 at 64 pixels and stays, but below the 0.05 at 32 pixels, which takes its
    // place in the second draw.
    pad(64, 64, kPadStart, kPromptXboxOne);
    EXPECT_EQ(pr_round_strokes().count, 3);
    EXPECT_NEAR(pr_round_strokes().seg[0].x0, 0.4f * e - 2.0f * e, kNear);
    EXPECT_NEAR(pr_round_strokes().seg[0].y0, 1.6f * e - 3.0f * e, kNear);
    EXPECT_NEAR(pr_round_strokes().seg[0].reach, 0.36f * e, kNear);
    pad(32, 32, kPadStart, kPromptXboxOne);
    EXPECT_NEAR(pr_round_strokes().seg[0].reach, 0.05f, kNear);
}

TEST_F(PadPictures, DiscPixels) {
    // Black at 64 x 64, pixel (32, 6): every sub-sample inside the body
    // (r2 <= 0.8464), none in the rim (r2 < 0.6724 needs y > -0.82): the
    // centre (0.015625, -0.796875) shades by 1 + 0.11 x 0.78125 = 1.0859:
    // 24 -> 26, 26 -> 28.
    HudPicture black = pad(64, 64, kPadBlack, kPromptXbox);
    EXPECT_EQ(black.at(32, 6), 0xFF1A1A1Cu);
    EXPECT_EQ(black.at(0, 0), 0u) << "cleared outside the disc";
    // White at the top left is lighter: channels limited to 255.
    HudPicture white = pad(64, 64, kPadWhite, kPromptXbox);
    // Shaded channels are cut, not rounded: 251.9 becomes 251 (0xFB). Blue would be 256 and is
    // held at 255, as without the limit it would spill into the next channel.
    EXPECT_EQ(white.at(32, 6), 0xFFFBFBFFu);  // 232 x 1.0859 = 251.9, 236 x 1.0859 = 256.3
}

TEST_F(PadPictures, PlayStationFaceButtons) {
    // Body only at (32, 12) of 64 x 64: g = 40 + 50 (0.55 - 0.125 (0.015625 - 0.609375)) = 71.2.
    HudPicture cross = pad(64, 64, kPadA, kPromptPlayStation);
    // The body is a grey whose blue lies 6 above red and green: 71.2 is cut to 71 (0x47) and blue
    // is 77 (0x4D).
    EXPECT_EQ(cross.at(32, 12), 0xFF47474Du);
    EXPECT_EQ(cross.at(32, 32), 0xFF7FA7E8u) << "the cross's middle";
    EXPECT_EQ(cross.at(0, 0), 0u) << "cleared";
    HudPicture circle = pad(64, 64, kPadB, kPromptPlayStation);
    EXPECT_EQ(circle.at(32, 32), 0xFF434349u) << "inside the ring: the body, g 67.3";
    // Row 20 has its centre at y = 20.5 / 32 - 1 = -0.359, between the ring's radii 0.32 and 0.42.
    // The same row also falls on the square's top side below.
    EXPECT_EQ(circle.at(32, 20), 0xFFFF5F6Bu) << "on the ring";
    HudPicture square = pad(64, 64, kPadX, kPromptPlayStation);
    EXPECT_EQ(square.at(32, 20), 0xFFE88ACFu) << "on the top side (y -0.36)";
    HudPicture triangle = pad(64, 64, kPadY, kPromptPlayStation);
    EXPECT_EQ(triangle.at(32, 32), 0xFF434349u) << "inside the outline";
    // The triangle's top corner (0, -1.02 s) lies 0.06 s higher: y -0.4752, row 16.8.
    EXPECT_EQ(triangle.at(32, 16) >> 24, 0xFFu);
    EXPECT_NE(triangle.at(32, 16), 0xFF47474Du);
}

TEST_F(PadPictures, SymbolPointTests) {
    // The pairs are a size and a thickness, except for the ring, which takes its outer and inner
    // radius. The cross and the triangle reach 0.085 and 0.075 to each side of their lines.
    const float cross[2] = {0.40f, 0.085f}, ring[2] = {0.42f, 0.32f}, square[2] = {0.36f, 0.075f},
                triangle[2] = {0.44f, 0.075f};
    // The symbols share one signature and answer 1 or 0 for a point. The cross has round ends:
    // (0.45, 0.45) is 0.071 past the arm's end and inside, (0.5, 0.5) is 0.141 past it and
    // outside. The square has sharp corners: (0.43, -0.43) is 0.099 from the outline's corner,
    // more than 0.075, and still inside, because the larger of |x| and |y| is compared with 0.285
    // to 0.435.
    struct Case {
        int (*test)(float, float, const float*);
        const float* params;
        float x, y;
        int inside;
    } cases[] = {
        {pr_cross, cross, 0.0f, 0.0f, 1},        {pr_cross, cross, 0.4f, -0.4f, 1},
        {pr_cross, cross, 0.45f, 0.45f, 1},      {pr_cross, cross, 0.5f, 0.5f, 0},
        {pr_cross, cross, 0.1f, 0.0f, 1},        {pr_cross, cross, 0.2f, 0.0f, 0},
        {pr_ring, ring, 0.42f, 0.0f, 1},         {pr_ring, ring, 0.43f, 0.0f, 0},
        {pr_ring, ring, 0.0f, -0.32f, 1},        {pr_ring, ring, 0.0f, 0.31f, 0},
        {pr_ring, ring, 0.0f, 0.0f, 0},          {pr_square, square, 0.36f, 0.0f, 1},
        {pr_square, square, 0.29f, 0.0f, 1},     {pr_square, square, 0.28f, 0.1f, 0},
        {pr_square, square, 0.43f, -0.43f, 1},   {pr_square, square, 0.1f, 0.44f, 0},
        {pr_square, square, 0.0f, 0.0f, 0},      {pr_triangle, triangle, 0.0f, -0.4752f, 1},
        {pr_triangle, triangle, 0.0f, -0.56f, 0}, {pr_triangle, triangle, 0.0f, 0.0f, 0},
        {pr_triangle, triangle, 0.0f, 0.2464f, 1},  // the base (0.62 s), tested 0.06 s lower
        {pr_triangle, triangle, 0.418f, 0.2464f, 1}, {pr_triangle, triangle, 0.5f, 0.2464f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.test(c.x, c.y, c.params), c.inside) << c.x << ", " << c.y;
}

TEST_F(PadPictures, PlayStationRightTriggerDrawsR2) {
    // The grey key of pr_keytxt with "R2" by the point test: at (0.62, 0.42),
    // the end of the 2's base (column 51.8, row 45.4 of 64), the ink.
    HudPicture r2 = pad(64, 64, kPadRt, kPromptPlayStation);
    // An empty label gives the bare key, so a pixel off the strokes must be the same in both
    // pictures.
    HudPicture key = keytxt(64, 0x9A9AA2, 0x2C2C32, "", 0xF2F2F2);
    EXPECT_EQ(r2.at(51, 45), 0xFFF2F2F2u);
    EXPECT_EQ(r2.at(32, 32), key.at(32, 32)) << "(0, 0) is not on the strokes";
    EXPECT_EQ(r2.at(0, 0), 0u);
    EXPECT_TRUE(is_reviewed_hud_picture("glyphs_r2_64", r2)) << "the same picture as the stroke font's R2";
}

// Each axis is scaled by its own side, so the same disc coordinate falls on different pixels
// across and down.
TEST_F(PadPictures, ANonSquarePictureStretchesTheDisc) {
    // 64 x 32: the disc reaches x -0.8 at column 6 of the middle row and
    // y -0.8 at row 3 of the middle column, both the body's shade 1.0842 alone.
    HudPicture p = pad(64, 32, kPadBlack, kPromptXbox);
    EXPECT_EQ(p.at(6, 16), 0xFF1A1A1Cu);
    EXPECT_EQ(p.at(32, 3), 0xFF1A1A1Cu);
    // The centre is (-0.359, -0.906), so r2 is 0.95, beyond the disc's 0.8464.
    EXPECT_EQ(p.at(20, 1), 0u) << "outside the ellipse";
    HudPicture q = pad(64, 64, kPadBlack, kPromptXbox);
    EXPECT_NE(q.at(32, 3), 0xFF1A1A1Cu) << "the rim at that row of a square picture";
}

TEST_F(PadPictures, TheSheetOfAllPictures) {
    set_switch("MK_PS_PAD", "4");
    // The sheet has a band of 96 rows per family and a column of 64 pixels per button; in a band
    // the 64 x 64 picture stands above the 32 x 32 one. Three bands of 16 columns make 1024 x 288.
    const std::vector<uint32_t> sheet = pr_sheet_make();
    ASSERT_EQ(sheet.size(), size_t(kPrSheetWidth) * kPrSheetHeight);
    HudPicture p(kPrSheetWidth, kPrSheetHeight);
    p.px = sheet;
    EXPECT_TRUE(is_reviewed_hud_picture("prdump_sheet", p));
    EXPECT_EQ(p.at(0, 0), 0xFF404040u) << "a transparent pixel laid over grey 64";
    EXPECT_EQ(p.at(40, 70), 0x40404040u) << "beside a 32 x 32 picture: the sheet's fill";
    // PlayStation X (the square) at 64 x 64 in the second band, laid over grey: opaque already.
    const HudPicture square = pad(64, 64, kPadX, kPromptPlayStation);
    // Button 3 is the third column, from x = 128, and the PlayStation band starts at row 96.
    EXPECT_EQ(p.at(2 * 64 + 32, 96 + 20), square.at(32, 20));
    // Half covered pixels mix with the grey: (c a + 64 (255 - a)) / 255.
    const HudPicture a32 = pad(32, 32, kPadA, kPromptXboxOne);
    const uint32_t v = a32.at(1, 16), a = v >> 24;
    // Column 1 lies on the disc's edge. The mixing formula is tested only if the pixel is partly
    // covered, as alpha 0 or 255 would give the plain grey or the plain colour.
    ASSERT_GT(a, 0u);
    ASSERT_LT(a, 255u);
    const uint32_t red = (((v >> 16) & 0xFF) * a + 64 * (255 - a)) / 255;
    // The low 16 bits are taken from the sheet itself, so this compares the alpha, which must be
    // 255, and the red.
    EXPECT_EQ(p.at(1, 192 + 64 + 16), 0xFF000000u | red << 16 | (p.at(1, 192 + 64 + 16) & 0xFFFF));
}

TEST_F(PadPictures, TheSheetIsWrittenOncePerProcessWithMkPrdump) {
    TempDir dir("prdump");
    const std::filesystem::path was = std::filesystem::current_path();
    // The sheet is written to the working directory, so the test moves into its own folder first.
    std::filesystem::current_path(dir.path());
    const std::filesystem::path file = dir.path() / "prdump.bmp";
    pr_sheet_tick();
    EXPECT_FALSE(std::filesystem::exists(file)) << "not without the switch";
    set_switch("MK_PRDUMP", "1");
    pr_sheet_tick();
    const std::string bmp = read_all(file);
    // Removing the file makes a second write visible: if the next tick wrote again, it would be
    // back.
    std::filesystem::remove(file);
    pr_sheet_tick();
    EXPECT_FALSE(std::filesystem::exists(file)) << "once per process";
    // The working directory is restored before the first ASSERT, which would leave the test early,
    // and before the temporary folder is deleted.
    std::filesystem::current_path(was);

    // 54 header bytes and 1024 x 288 pixels of 4 bytes: 54 + 1179648.
    ASSERT_EQ(bmp.size(), 1179702u);
    // Numbers are stored lowest byte first: the file size 0x00120036, the pixel offset 54, the
    // width 0x0400 and the height 0xFFFFFEE0, which is -288 and means rows from the top. The bytes
    // not listed are 0.
    const unsigned char header[54] = {'B', 'M', 0x36, 0x00, 0x12, 0x00, 0, 0, 0, 0, 54, 0, 0, 0,
                                      40,  0,   0,    0,    0x00, 0x04, 0, 0, 0xE0, 0xFE, 0xFF, 0xFF,
                                      1,   0,   32,   0};
    EXPECT_EQ(bmp.substr(0, 54), std::string(reinterpret_cast<const char*>(header), 54));
    const std::vector<uint32_t> sheet = pr_sheet_make();
    for (size_t i : {size_t(0), size_t(1024 * 70 + 40), sheet.size() - 1}) {
        // The cast to uint8_t comes first because char may be signed: a byte such as 0xFF would
        // otherwise widen to 0xFFFFFFFF and spoil the other channels.
        const auto byte = [&](size_t k) { return uint32_t(uint8_t(bmp[54 + 4 * i + k])); };
        EXPECT_EQ(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24, sheet[i]) << i;
    }
}

}  // namespace VAVODO_TEST_FILE
