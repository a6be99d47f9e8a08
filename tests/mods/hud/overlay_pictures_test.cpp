// The HUD's own pictures: icon files, the tube, the orb, hero 4's portrait
// and the tip picture's text lines.
#include "mods/hud/overlay_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mods/hud/block_canvas.h"
#include "mods/hud/prompt_files.h"
#include "mods/hud/prompts.h"
#include "mods/hud/reviewed_pictures.h"
#include "mods/hud/upgrade_file.h"
#include "mods/menus/lang_pack_test.h"
#include "runtime/env.h"
#include "support/log_lines.h"
#include "support/test_files.h"
#include "window/overlay_canvas.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Fixture that points the global exe and game directories at fresh temp folders and installs a
// BlockCanvas as the overlay canvas. Both are process-wide state, so every test in the file relies
// on SetUp and TearDown running as a pair.
class OverlayPictures : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied before the overwrite below, because TearDown needs the old text to put the
        // globals back for later tests.
        saved_exe_ = g_exe_dir;
        saved_game_ = g_game_dir;
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", exe_.path().string().c_str());
        std::snprintf(g_game_dir, sizeof g_game_dir, "%s", game_.path().string().c_str());
        // The write helpers put their files straight into these two folders, so the folders have
        // to exist before a test body runs.
        std::filesystem::create_directories(exe_.path() / "e3hud");
        std::filesystem::create_directories(game_.path() / "UI");
        overlay_canvas_set(&canvas_);
    }
    void TearDown() override {
        // The canvas is a member of the fixture and is destroyed after this call, so the global
        // pointer has to be cleared first.
        overlay_canvas_set(nullptr);
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved_exe_.c_str());
        std::snprintf(g_game_dir, sizeof g_game_dir, "%s", saved_game_.c_str());
    }
    void write_icon(const std::string& name, const std::string& bytes) {
        write_all(exe_.path() / "e3hud" / (name + ".bmp"), bytes);
    }
    void write_upgrade(const std::string& bytes) { write_all(game_.path() / "UI" / "upgbigi.BFF", bytes); }

    struct Icon {
        // The loader hands over a buffer that the caller releases with free, hence the deleter in
        // place of the default delete.
        std::unique_ptr<uint32_t, decltype(&std::free)> px{nullptr, &std::free};
        // No picture has a size of -1, so a value still at -1 after a load shows that the loader
        // did not write it.
        int32_t w = -1, h = -1;
    };
    static Icon load(const char* name) {
        Icon icon;
        icon.px.reset(icon_load_named(name, &icon.w, &icon.h));
        return icon;
    }

    BlockCanvas canvas_;
    TempDir exe_{"overlay_pictures_exe"}, game_{"overlay_pictures_game"};
    std::string saved_exe_, saved_game_;
};

// --- icons -------------------------------------------------------------------

TEST_F(OverlayPictures, IconRowsComeOutFromTheTopEitherWayStored) {
    // Each of the 15 pixels is compared in order, so a flipped or shifted row shows up. A BMP with
    // a positive height stores its bottom row first, one with a negative height its top row first,
    // and both files must load as the same ramp.
    const std::vector<uint32_t> ramp = prompt_ramp(5, 3);
    write_icon("down", prompt_bmp(5, 3, ramp, true));
    write_icon("up", prompt_bmp(5, 3, ramp, false));
    LogLines log;
    const Icon down = load("down"), up = load("up");
    ASSERT_TRUE(down.px && up.px);
    EXPECT_EQ(down.w, 5);
    EXPECT_EQ(down.h, 3);
    EXPECT_EQ(up.w, 5);
    EXPECT_EQ(up.h, 3);
    EXPECT_EQ(std::vector<uint32_t>(down.px.get(), down.px.get() + 15), ramp);
    EXPECT_EQ(std::vector<uint32_t>(up.px.get(), up.px.get() + 15), ramp);
    EXPECT_TRUE(log.has("[E3HUD] icon e3hud/down.bmp (5x3)\n"));
    EXPECT_TRUE(log.has("[E3HUD] icon e3hud/up.bmp (5x3)\n"));
}

TEST_F(OverlayPictures, IconHeaderBounds) {
    struct Case {
        const char* what;
        std::string file;
        bool loads;
    };
    // The defaults describe a file that loads: 32 bits a pixel and pixel data at byte 54, right
    // after the 14-byte file header and the 40-byte info header. Each case then changes one thing.
    const auto bmp = [](int32_t w, int32_t h, bool top_down = true, uint16_t bits = 32, uint32_t offset = 54) {
        return prompt_bmp(w, h, std::vector<uint32_t>(size_t(w) * size_t(h), 0x80112233u), top_down, bits, offset);
    };
    std::string wrong_signature = bmp(2, 2);
    wrong_signature[1] = 'N';
    // Bytes 10 to 13 hold the data offset, low byte first, so this becomes 0x7FFFFFFF: the largest
    // positive int32, where adding the pixel size in 32 bits would overflow.
    std::string far_data = bmp(2, 2);
    far_data[10] = char(0xFF);
    far_data[11] = char(0xFF);
    far_data[12] = char(0xFF);
    far_data[13] = char(0x7F);
    std::string huge_offset = far_data;
    // The offset is now 0xFFFFFFFF, which turns into -1 if it is read as a signed number and could
    // then pass a plain upper bound check.
    huge_offset[13] = char(0xFF);
    std::string zero_height = bmp(2, 2);
    // Bytes 22 to 25 hold the height.
    for (int i = 22; i < 26; i++) zero_height[size_t(i)] = 0;
    std::string most_negative = bmp(2, 2);
    // The height becomes 0x80000000, or -2147483648. It has no positive counterpart in int32, so
    // negating it to get a row count would overflow.
    most_negative[22] = most_negative[23] = most_negative[24] = 0;
    most_negative[25] = char(0x80);
    // Width and height may each reach 1024, in either row order. The bit count 0x0120 loads
    // because its low byte is 0x20, or 32. A 2x2 picture needs 16 bytes of pixels, so 54 + 15
    // bytes is one too few, while offset 70 merely leaves 16 unused bytes before the pixels.
    const Case cases[] = {
        {"width 1024", bmp(1024, 1), true},
        {"width 1025", bmp(1025, 1), false},
        {"height 1024 top-down", bmp(1, 1024, true), true},
        {"height 1025 top-down", bmp(1, 1025, true), false},
        {"height 1024 bottom-up", bmp(1, 1024, false), true},
        {"height 1025 bottom-up", bmp(1, 1025, false), false},
        {"height 0", zero_height, false},
        {"height of the lowest int", most_negative, false},
        {"24 bits", bmp(2, 2, true, 24), false},
        {"32 in the low byte", bmp(2, 2, true, 0x0120), true},
        {"wrong signature", wrong_signature, false},
        {"a header of 53 bytes", bmp(2, 2).substr(0, 53), false},
        {"one byte short", bmp(2, 2).substr(0, 54 + 15), false},
        {"data after a gap", bmp(2, 2, true, 32, 70), true},
        {"data beyond the file", far_data, false},
        {"data offset above 2 GiB", huge_offset, false},
    };
    for (const Case& c : cases) {
        // The same name is written again for each case, so the loader has to read the file anew on
        // every call.
        write_icon("case", c.file);
        const Icon icon = load("case");
        EXPECT_EQ(icon.px != nullptr, c.loads) << c.what;
        if (!c.loads) {
            // A refused file must leave the caller's size alone.
            EXPECT_EQ(icon.w, -1) << c.what;
        }
    }
}

TEST_F(OverlayPictures, IconNamesThatLoadNothing) {
    write_icon("villager", prompt_bmp(1, 1, {0xFF000000u}));
    EXPECT_TRUE(load("villager").px);
    EXPECT_FALSE(load(nullptr).px);
    EXPECT_FALSE(load("").px);
    EXPECT_FALSE(load("villager_dead").px);  // missing
    // "e3hud/" + name + ".bmp" in 259 characters is the longest path.
    const std::string longest(259 - 10, 'v'), too_long(260 - 10, 'v');
    EXPECT_FALSE(load(too_long.c_str()).px);
    // Capture starts only here, so the empty text speaks for the longest name alone: a missing
    // icon is not logged. The prefix and extension take 10 characters, which leaves 249 for this
    // name.
    LogLines log;
    EXPECT_FALSE(load(longest.c_str()).px);  // formed and looked for, not there
    EXPECT_EQ(log.text(), "");
}

// --- tube and orb ------------------------------------------------------------

TEST_F(OverlayPictures, TubeIsOpenAtTheBottom) {
    HudPicture p(48, 64, 0x00000000);
    HudPicture below(48, 64, 0x00000000);
    // The sides are at x 12.25 and 36, the top at y 8 and the open end at y 40, with a band
    // reaching 4.4 outwards. Pixels are judged at their centres, so row 39 (39.5) still gets the
    // band and row 40 (40.5) gets nothing.
    draw_tube(p.data(), 48, 64, 12.25f, 8.0f, 36.0f, 40.0f, 4.4f);
    for (int row = 40; row < 64; row++)
        for (int col = 0; col < 48; col++) ASSERT_EQ(p.at(col, row), 0u) << col << ", " << row;
    // The band at full coverage, the inner edge half covered, the inside untouched.
    uint32_t full = 0, half = 0;
    pr_blend(full, 0xC8CCC0, 0.95f);
    // Column 12 has its centre at 12.5, which is 0.25 inside the edge at 12.25. That leaves a
    // coverage of 0.5 - 0.25 = 0.25, times the strength 0.95.
    pr_blend(half, 0xC8CCC0, (12.25f - 12.5f + 0.5f) * 0.95f);
    EXPECT_EQ(p.at(9, 20), full);   // left band: d = 2.5
    EXPECT_EQ(p.at(38, 20), full);  // right band
    EXPECT_EQ(p.at(20, 5), full);   // top band
    EXPECT_EQ(p.at(12, 20), half);  // the inner edge: d = -0.25
    EXPECT_EQ(p.at(20, 20), 0u);
    EXPECT_EQ(p.at(5, 20), 0u);  // beyond the band
    EXPECT_EQ(p.at(12, 39), half);  // the last row whose centre is above y1
    EXPECT_TRUE(is_reviewed_hud_picture("tube_48x64", p));
}

TEST_F(OverlayPictures, TubeAndOrbStayInsideThePicture) {
    // Shapes over every edge: the sanitizer sees any write outside.
    std::vector<uint32_t> px(16 * 8, 0);
    const int32_t runes[4] = {1, 2, 3, 4};
    // The rectangle reaches past all four edges of the 16x8 picture, so the loops have to be
    // clipped to it.
    draw_tube(px.data(), 16, 8, -5.0f, -5.0f, 30.0f, 20.0f, 8.8f);
    draw_orb_ex(px.data(), 16, 8, 2.0f, 3.0f, 40.0f, runes, 4, 0);
    // Centred near the last column and row, so it spills over the right and bottom edges.
    draw_orb_ex(px.data(), 16, 8, 15.0f, 7.0f, 6.0f, runes, 4, 1);
    // A null picture must simply return, for the tube and the orb alike.
    draw_tube(nullptr, 16, 8, 0, 0, 4, 4, 1);
    draw_orb_ex(nullptr, 16, 8, 4, 4, 4, runes, 4, 0);
    draw_orb_ex(px.data(), 16, 8, 4, 4, 0.0f, runes, 4, 0);  // no radius: nothing
    SUCCEED();
}

// Pixels are 0xAARRGGBB, and these helpers pick out one channel each.
uint32_t red(uint32_t v) { return v >> 16 & 0xFF; }
uint32_t green(uint32_t v) { return v >> 8 & 0xFF; }
uint32_t blue(uint32_t v) { return v & 0xFF; }
uint32_t alpha(uint32_t v) { return v >> 24; }

TEST_F(OverlayPictures, OrbWithTwoRunes) {
    HudPicture p(96, 96);
    const int32_t runes[2] = {1, 3};
    // Runes fill the quarters clockwise from the top right: kind 1 (blue) lands there and kind 3
    // (red) at the bottom right. With a count of 2, the two left quarters stay dark.
    draw_orb_ex(p.data(), 96, 96, 48.0f, 48.0f, 40.0f, runes, 2, 0);
    const uint32_t top_right = p.at(68, 28), bottom_right = p.at(68, 68);
    const uint32_t bottom_left = p.at(28, 68), top_left = p.at(16, 40);  // outside the highlight
    EXPECT_GT(blue(top_right), 2 * red(top_right));
    EXPECT_EQ(alpha(top_right), 247u);  // 0.97
    EXPECT_GT(red(bottom_right), 2 * blue(bottom_right));
    EXPECT_EQ(alpha(bottom_right), 247u);
    for (uint32_t dark : {bottom_left, top_left}) {
        EXPECT_EQ(alpha(dark), 140u);  // 0.55
        EXPECT_LT(red(dark), 0x30u);
    }
    // The cross: both axes in the separator colour at 0.9.
    for (const auto& [col, row] : {std::pair{48, 20}, {48, 76}, {20, 48}, {76, 48}}) {
        const uint32_t v = p.at(col, row);
        // 0.9 x 255 is 229.5, expected as 230. This is the separator's own alpha, not the 247 or
        // 140 of the quarters beside it.
        EXPECT_EQ(alpha(v), 230u) << col << ", " << row;
        EXPECT_LT(red(v), 0x10u) << col << ", " << row;
    }
    // The rim: gold above, darker gold below, both opaque at the radius.
    EXPECT_EQ(p.at(48, 8) >> 24, 255u);
    EXPECT_EQ(p.at(48, 8) & 0xFFFFFF, 0xF0CC68u);
    // Rows 8 and 87 mirror each other: their centres, 8.5 and 87.5, are both 39.5 from the middle
    // at 48, just within the radius of 40.
    EXPECT_EQ(p.at(48, 87) & 0xFFFFFF, 0xB08A38u);
    EXPECT_EQ(p.at(0, 0), 0u);
    EXPECT_TRUE(is_reviewed_hud_picture("orb_runes_1_3", p));
}

TEST_F(OverlayPictures, OrbRuneKinds) {
    // One rune in the top right quarter: each kind its colour; kinds outside
    // 0..4 draw as kind 0 (black at full strength).
    struct Case {
        int32_t kind;
        uint32_t colour;
    };
    const Case cases[] = {{0, 0x000000}, {1, 0x2E5BFF}, {2, 0x22C83A}, {3, 0xE8361C},
                          {4, 0xD83CD8}, {5, 0x000000}, {-1, 0x000000}};
    for (const Case& c : cases) {
        HudPicture p(96, 96);
        draw_orb_ex(p.data(), 96, 96, 48.0f, 48.0f, 40.0f, &c.kind, 1, 0);
        // The fill darkens towards the rim, losing 35% at the full radius. Pixel (70, 40) has its
        // centre 22.5 right of and 7.5 above the middle, a distance of 23.72, so the shade is 1 -
        // 0.35 x 23.72 / 40 = 0.792.
        const float shade = 1.0f - 0.35f * std::sqrt(22.5f * 22.5f + 7.5f * 7.5f) / 40.0f;
        // Each channel is scaled alone and its fraction dropped: the blue 255 of kind 1 becomes
        // 202. Scaling the packed colour as one number would let channels run into each other.
        const auto shaded = [&](int shift) { return uint32_t(float(c.colour >> shift & 0xFF) * shade) << shift; };
        uint32_t want = 0;
        pr_blend(want, shaded(16) | shaded(8) | shaded(0), 0.97f);
        EXPECT_EQ(p.at(70, 40), want) << c.kind;  // outside the highlight
        EXPECT_EQ(alpha(p.at(28, 28)), 140u) << c.kind;  // the other quarters empty
    }
}

TEST_F(OverlayPictures, MixedOrbIsMagentaWithoutSeparators) {
    HudPicture p(96, 96);
    const int32_t runes[4] = {1, 2, 3, 1};
    // The last argument, 1, selects the mixed look: the rune kinds no longer colour their own
    // quarters. The four points on the axes must have the fill's alpha of 247, where separators
    // would give 230.
    draw_orb_ex(p.data(), 96, 96, 48.0f, 48.0f, 40.0f, runes, 4, 1);
    for (const auto& [col, row] : {std::pair{68, 28}, {68, 68}, {28, 68}, {48, 20}, {20, 48}, {48, 76}, {76, 48}}) {
        const uint32_t v = p.at(col, row);
        EXPECT_EQ(alpha(v), 247u) << col << ", " << row;
        EXPECT_GT(red(v), 2 * green(v)) << col << ", " << row;
        EXPECT_GT(blue(v), 2 * green(v)) << col << ", " << row;
    }
    EXPECT_TRUE(is_reviewed_hud_picture("orb_mixed", p));
}

// --- portrait ----------------------------------------------------------------

TEST_F(OverlayPictures, Bc1BothModes) {
    std::string file = upgrade_file();
    const uint8_t rows[4] = {0xE4, 0xE4, 0xE4, 0xE4};  // indices 0, 1, 2, 3 across
    // The order of the two end colours picks the mode: a first value above the second gives four
    // colours, otherwise three and black. 0xF800 is above 0x001F here, and the next block swaps
    // them.
    put_bc1_block(file, 0, 0, 0xF800, 0x001F, rows);   // red over blue: four colours
    put_bc1_block(file, 1, 0, 0x001F, 0xF800, rows);   // blue under red: three and black
    std::vector<uint32_t> out(512 * 256);
    // The decoder takes the block data alone, so the file header is skipped. The output is 512
    // pixels wide, which puts block 1 at out[4] to out[7].
    face_decode_bc1(reinterpret_cast<const uint8_t*>(file.data()) + kUpgradeHeaderBytes, out.data());
    EXPECT_EQ(out[0], 0xFFFF0000u);
    EXPECT_EQ(out[1], 0xFF0000FFu);
    EXPECT_EQ(out[2], 0xFFAA0055u);  // (2 * 255 + 0) / 3, (0 + 255) / 3 ... per channel
    EXPECT_EQ(out[3], 0xFF5500AAu);
    EXPECT_EQ(out[4], 0xFF0000FFu);
    EXPECT_EQ(out[5], 0xFFFF0000u);
    // 255 / 2 is 127.5, and the fraction is dropped to give 0x7F.
    EXPECT_EQ(out[6], 0xFF7F007Fu);  // halfway
    EXPECT_EQ(out[7], 0xFF000000u);  // opaque black
    EXPECT_EQ(out[512 * 3 + 7], 0xFF000000u);  // every row of the block
    // Widening of the top values and of single steps.
    put_bc1_block(file, 2, 0, 0xFFFF, 0x0821, rows);
    face_decode_bc1(reinterpret_cast<const uint8_t*>(file.data()) + kUpgradeHeaderBytes, out.data());
    EXPECT_EQ(out[8], 0xFFFFFFFFu);
    EXPECT_EQ(out[9], 0xFF080408u);  // 1 << 5 bits: 8, 1 << 6 bits: 4
}

TEST_F(OverlayPictures, PortraitFromThePlantedUpgradePicture) {
    std::string file = upgrade_file();
    // Around the face's centre: white at column 93, black at 94 (rows 94, 95).
    const uint8_t centre[4] = {0x00, 0x00, 0x50, 0x50};
    // Block (23, 23) starts at column 92, row 92. In its last two rows 0x50 gives index 0 (white)
    // to columns 92 and 93 and index 1 (black) to 94 and 95. The portrait's centre is sampled
    // between 93 and 94, so the expected grey proves that neighbouring source pixels are mixed.
    put_bc1_block(file, 23, 23, 0xFFFF, 0x0000, centre);
    write_upgrade(file);
    LogLines log;
    std::unique_ptr<uint32_t, decltype(&std::free)> face(face_build(), &std::free);
    ASSERT_TRUE(face);
    EXPECT_TRUE(log.has("[E3HUD] portrait for hero 4 from UI/upgbigi.BFF\n"));
    HudPicture p(256, 256);
    std::copy(face.get(), face.get() + 256 * 256, p.px.begin());
    // The face at the centre: 255 x (1 - 0.5 / 116.36364 x 42) = 208.98.
    EXPECT_EQ(p.at(128, 128), 0xFFD0D0D0u);
    // The ring at the top: grey (0.25 x 126.5 / 128 + 0.65) x 255 = 228.75,
    // blue 8 more; the edge row half transparent.
    EXPECT_EQ(p.at(128, 1), 0xFFE4E4ECu);
    // The centre of row 0 is 127.5 from the middle, so the grey is (0.25 x 127.5 / 128 + 0.65) x
    // 255 = 229.25, or 0xE5, and blue is 0xED. Half a pixel of the 128 radius remains, giving an
    // alpha of 127.
    EXPECT_EQ(p.at(128, 0), 0x7FE5E5EDu);
    EXPECT_EQ(p.at(0, 0), 0u);  // outside the circle
    EXPECT_EQ(p.at(255, 255), 0u);
    EXPECT_TRUE(is_reviewed_hud_picture("portrait_hero4", p));
}

TEST_F(OverlayPictures, PortraitFileMissingOrShort) {
    {
        LogLines log;
        EXPECT_EQ(face_build(), nullptr);
        EXPECT_TRUE(log.has("[E3HUD] no portrait file UI/upgbigi.BFF\n"));
    }
    // The sizes end inside the header, right after it, and one byte before the end of the block
    // data. A short file gives null without a log line, unlike a missing one.
    for (size_t size : {size_t(100), kUpgradeHeaderBytes, kUpgradeHeaderBytes + kUpgradeBlockBytes - 1}) {
        write_upgrade(upgrade_file().substr(0, size));
        LogLines log;
        EXPECT_EQ(face_build(), nullptr) << size;
        EXPECT_EQ(log.text(), "") << size;
    }
    write_upgrade(upgrade_file() + "more");  // longer is fine
    std::unique_ptr<uint32_t, decltype(&std::free)> face(face_build(), &std::free);
    EXPECT_TRUE(face);
}

// --- tip text ----------------------------------------------------------------

class TipText : public OverlayPictures {
protected:
    // The tip picture and a guard row after it.
    std::vector<uint32_t> picture = std::vector<uint32_t>(880 * 281, 0);
    // Not zero and not a colour used by these tests, so any write past row 279 changes it.
    static constexpr uint32_t kGuard = 0x5A5A5A5A;
    void SetUp() override {
        // The base must run first, since it installs the canvas and the folders that these tests
        // use too.
        OverlayPictures::SetUp();
        for (size_t i = 880 * 280; i < picture.size(); i++) picture[i] = kGuard;
    }
    uint32_t at(int col, int row) const { return picture[size_t(row) * 880 + size_t(col)]; }
    // The expected pixel for a character: BlockCanvas fills each one with its own grey, and that
    // grey over 255 is the coverage at which the colour is blended onto an empty pixel.
    static uint32_t blended(uint32_t colour, char16_t c) {
        uint32_t v = 0;
        pr_blend(v, colour, float(BlockCanvas::grey(c)) / 255.0f);
        return v;
    }
    const overlay_font font{10, 600, "Candara"};
};

TEST_F(TipText, GreenOfTheDrawnTextIsTheCoverage) {
    // Each character is a block 4 columns wide with a gap of 1, and 10 rows high as the font asks,
    // so 'A' covers rows 52 to 61.
    tip_text(picture.data(), 100, 50, "AB", 0xF0C838, font);
    ASSERT_EQ(canvas_.texts.size(), 1u);
    EXPECT_EQ(canvas_.texts[0], u"AB");
    // The text drawn at (2, 2) of the scratch: 'A' fills columns 102..105, 'B' 107..110.
    EXPECT_EQ(at(101, 52), 0u);
    EXPECT_EQ(at(102, 52), blended(0xF0C838, u'A'));
    EXPECT_EQ(at(105, 61), blended(0xF0C838, u'A'));
    EXPECT_EQ(at(106, 52), 0u);
    EXPECT_EQ(at(107, 52), blended(0xF0C838, u'B'));
    EXPECT_EQ(at(102, 62), 0u);
    EXPECT_EQ(at(102, 51), 0u);
}

TEST_F(TipText, CutAtTheLastColumnAndRow) {
    // The text starts at row 277 and would run to 286, past the last row, 279. Column 880 would
    // land in column 0 of the next row, as the pixels are one flat array.
    tip_text(picture.data(), 870, 275, "ABCD", 0xE8E8E8, font);
    // 'B' spans scratch columns 7..10 (picture 877..880): cut after 879.
    EXPECT_EQ(at(879, 277), blended(0xE8E8E8, u'B'));
    EXPECT_EQ(at(879, 279), blended(0xE8E8E8, u'B'));
    for (size_t i = 880 * 280; i < picture.size(); i++) ASSERT_EQ(picture[i], kGuard) << i;
    // Left of and above the picture: cut too.
    tip_text(picture.data(), -3, -4, "AB", 0x4878FF, font);
    EXPECT_EQ(at(0, 0), blended(0x4878FF, u'A'));
    EXPECT_EQ(at(2, 0), blended(0x4878FF, u'A'));
    EXPECT_EQ(at(3, 0), 0u);  // the gap after 'A'
}

TEST_F(TipText, TextsThatDrawNothing) {
    tip_text(picture.data(), 10, 10, "", 0xFFFFFF, font);
    tip_text(picture.data(), 10, 10, nullptr, 0xFFFFFF, font);
    tip_text(nullptr, 10, 10, "A", 0xFFFFFF, font);
    // The canvas saw no text at all, so all three calls return before drawing.
    EXPECT_TRUE(canvas_.texts.empty());
    for (size_t i = 0; i < 880 * 280; i++) ASSERT_EQ(picture[i], 0u);
}

TEST_F(TipText, TheTextIsTranslatedFirst) {
    PlantedPack pack("xx", exe_.path());
    // The line holds the English text after "L:", a tab, then the translation. The lookup goes by
    // the text passed to tip_text.
    pack.text({"L:Combo Runes\tRunes de combo"});
    tip_text(picture.data(), 0, 0, "Combo Runes", 0xF0C838, font);
    tip_text(picture.data(), 0, 0, "Speed", 0x4878FF, font);  // no translation: as written
    ASSERT_EQ(canvas_.texts.size(), 2u);
    EXPECT_EQ(canvas_.texts[0], u"Runes de combo");
    EXPECT_EQ(canvas_.texts[1], u"Speed");
}

TEST_F(TipText, AtMost256Units) {
    const std::string text(300, 'x');
    tip_text(picture.data(), 0, 0, text.c_str(), 0xFFFFFF, font);
    ASSERT_EQ(canvas_.texts.size(), 1u);
    // The limit counts UTF-16 units, and longer text is cut, not refused.
    EXPECT_EQ(canvas_.texts[0], std::u16string(256, u'x'));
    // UTF-8: 255 units and a pair that would be cut in half keep 255.
    const std::string pair = std::string(255, 'y') + "\xF0\x9F\x98\x80";
    tip_text(picture.data(), 0, 0, pair.c_str(), 0xFFFFFF, font);
    ASSERT_EQ(canvas_.texts.size(), 2u);
    EXPECT_EQ(canvas_.texts[1], std::u16string(255, u'y'));
    // Five bytes that become three units, which shows that the text is decoded as UTF-8 and not
    // widened byte by byte.
    const std::string accents = "\xC3\xA9t\xC3\xA9";
    tip_text(picture.data(), 0, 0, accents.c_str(), 0xFFFFFF, font);
    EXPECT_EQ(canvas_.texts[2], u"\u00E9t\u00E9");
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
