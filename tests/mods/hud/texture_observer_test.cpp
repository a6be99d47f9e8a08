// The HUD's texture observer: the pickup list, the pickups' colour, the
// model-face portraits, the loading tips, the level-10 icon, the boss
// pictures, the clears and the sword's guard, each on a planted game picture;
// and a green pickup texture decoded by the texture cache.
#include "mods/hud/texture_observer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gpu/sw3d.h"
#include "gpu/texture_cache.h"
#include "gpu/ultra_link.h"
#include "gpu/written_ranges.h"
#include "hint_texts_fixture.h"
#include "input/gfx_settings.h"
#include "mods/hud/key_caps.h"
#include "mods/hud/overlay_frame.h"
#include "mods/hud/overlay_pictures.h"
#include "mods/hud/prompt_family.h"
#include "mods/hud/prompt_files.h"
#include "reviewed_pictures.h"
#include "runtime/env.h"
#include "support/log_lines.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// A signature that the tests expect to match no row of the observer. Some tests use it to show
// that an unlisted picture stays as it is, others as any first texture that makes the observer
// read its pickup list.
constexpr uint32_t kOtherSig = 0x12345678;

// The observer's state and the HUD state's words it shares, a program
// folder for the icons, the overlay items off, the prompts of the Xbox family
// with the default buttons (they leave every picture here as it is), the
// texture cache empty and no observer installed in it.
class TextureObserver : public HintTextsTest {
protected:
    // The order matters. The program folder is saved before it is overwritten, because TearDown
    // puts it back, and the e3hud folder has to exist before write_icon puts a bitmap there.
    // prompts_tick follows set_prompts_item so that the chosen family is in force before the first
    // picture is observed.
    void SetUp() override {
        HintTextsTest::SetUp();
        set_switch("MK_KB_NOTEXT", "1");
        saved_exe_ = g_exe_dir;
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", exe_.path().string().c_str());
        std::filesystem::create_directories(exe_.path() / "e3hud");
        reset_words();
        set_item("e3_hud", 0);
        set_item("e3_pickups", 0);
        set_prompts_item(1);
        prompts_tick();
        texc_reset_for_tests();
        gpu_written_reset_for_tests();
        ultra_link_reset_for_tests();
    }
    // The observer is taken out of the texture cache first, so no decode after this point can call
    // into state that is being reset. The rest undoes SetUp, with the base fixture last.
    void TearDown() override {
        xbox_tex_observer = nullptr;
        texc_reset_for_tests();
        texc_key_reset_for_tests();
        ultra_link_reset_for_tests();
        set_item("e3_hud", 0);
        set_item("e3_pickups", 0);
        reset_words();
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved_exe_.c_str());
        HintTextsTest::TearDown();
    }
    // Also called between the cases of one test. The portraits are heap blocks owned by s_face:
    // the exchange takes the pointer out before it is freed, and an empty slot gives
    // free(nullptr), which does nothing. A test that plants its own portrait must therefore
    // allocate it with malloc or calloc.
    static void reset_words() {
        tex_observer_reset_for_tests();
        overlay_frame_reset_for_tests();
        for (int h = 0; h < kHudHeroes; h++) {
            std::free(const_cast<uint32_t*>(s_face[h].exchange(nullptr)));
            s_face_w[h] = 0;
            s_face_h[h] = 0;
            s_face_ver[h] = 0;
            s_face_tried[h] = 0;
        }
        s_l10_icon_on = 0;
    }
    static void set_item(const char* key, int on) { xbox_GfxSetIndex(xbox_GfxFind(key), on); }

    // Takes the icon's name without folder or extension and its pixels row by row. Write the icon
    // before the first picture that needs it is observed: the level-10 icon, for one, is not
    // looked for again after a failed try.
    void write_icon(const std::string& name, int32_t w, int32_t h, const std::vector<uint32_t>& px) {
        write_all(exe_.path() / "e3hud" / (name + ".bmp"), prompt_bmp(w, h, px));
    }
    // Calls the observer directly, without the texture cache. It edits the pixels in place, so a
    // test reads the result from the same HudPicture and has to copy it beforehand if it wants to
    // compare.
    static void observe(uint32_t signature, HudPicture& p) {
        e3_tex(signature, p.data(), uint32_t(p.width), uint32_t(p.height));
    }

    TempDir exe_{"texture_observer_exe"};
    // The program folder as it was before SetUp, copied because g_exe_dir itself is overwritten.
    std::string saved_exe_;
};

// --- the pickup list -----------------------------------------------------------------

TEST_F(TextureObserver, PickupListReadsHexNumbersEachWithOneSeparator) {
    struct Case {
        const char* text;
        // The numbers expected after the built-in health pickup in slot 0. A zero in the text is
        // passed over and takes no slot: "1A2B,0,FF00" gives two numbers.
        std::vector<uint32_t> extra;
    };
    // Sixteen numbers for a list whose slot 0 is already taken. The expected result ends at 0x15,
    // the fifteenth, so the sixteenth finds no room and is dropped without an overflow.
    std::string sixteen;
    for (int i = 1; i <= 16; i++) sixteen += std::to_string(i) + ";";  // decimal digits read as hex
    const Case cases[] = {
        {"1A2B,0,FF00", {0x1A2B, 0xFF00}},
        {"G12", {}},
        {"", {}},
        {"1a2b", {0x1A2B}},
        {"FFFFFFFF 0x9E0A4B1A", {0xFFFFFFFF, 0x9E0A4B1A}},
        {"00000000012345678", {0x12345678}},  // leading zeros are no overflow
        {"100000000,5", {}},                  // above 32 bits: read no further
        {"7,,8", {0x7}},                      // one separator: the second stops the list
        {"7, 8", {0x7, 0x8}},
        {"7/8 9", {0x7, 0x8, 0x9}},
        {"5,-6", {0x5}},
        {sixteen.c_str(), {0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The slots after the first start at zero, so the last loop of the test notices anything
        // written at or beyond the returned count.
        uint32_t out[kPickupTexMax] = {kSigHealthPickup};
        // The third argument is the number of slots already filled, and the result counts them
        // too: with "7,,8" one number is added to the one present and n is 2.
        const int32_t n = pickup_list_parse(c.text, out, 1, kPickupTexMax);
        ASSERT_EQ(n, int32_t(1 + c.extra.size()));
        EXPECT_EQ(out[0], kSigHealthPickup);
        EXPECT_EQ(std::vector<uint32_t>(out + 1, out + n), c.extra);
        for (int i = n; i < kPickupTexMax; i++) EXPECT_EQ(out[i], 0u);
    }
    // Without a text the starting count comes back as it was. The output pointer is null here as
    // well, so this call must not write at all.
    EXPECT_EQ(pickup_list_parse(nullptr, nullptr, 1, kPickupTexMax), 1);
}

TEST_F(TextureObserver, PickupListIsReadOnceAtTheFirstTexture) {
    // The switch has to be set before the first observe, since that call is what reads it. Later
    // changes have no effect until the observer's state is reset, which the fixture does for each
    // test.
    set_switch("MK_E3PICKUP_TEX", "1A2B,0,FF00");
    EXPECT_EQ(s_pickup_tex[0].load(), 0u) << "nothing before the first texture";
    HudPicture p(4, 4);
    observe(kOtherSig, p);
    EXPECT_EQ(s_pickup_tex[0].load(), kSigHealthPickup);
    EXPECT_EQ(s_pickup_tex[1].load(), 0x1A2Bu);
    EXPECT_EQ(s_pickup_tex[2].load(), 0xFF00u);
    EXPECT_EQ(s_pickup_tex[3].load(), 0u);
    set_switch("MK_E3PICKUP_TEX", "77");
    observe(kOtherSig, p);
    EXPECT_EQ(s_pickup_tex[1].load(), 0x1A2Bu) << "read once";
}

TEST_F(TextureObserver, ABadPickupListIsRefusedInTheLog) {
    set_switch("MK_E3PICKUP_TEX", "G12");
    HudPicture p(4, 4);
    LogLines log;
    observe(kOtherSig, p);
    EXPECT_TRUE(log.has("[E3HUD] pickup textures: no signature at \"G12\"\n"));
    // The refused text adds nothing: the slot after the built-in signature stays empty.
    EXPECT_EQ(s_pickup_tex[1].load(), 0u);
}

// --- the pickups' colour ---------------------------------------------------------------

TEST_F(TextureObserver, PickupColourTurnsGreenToCyanOrangeAndLeavesTheRest) {
    set_item("e3_pickups", 1);
    struct Case {
        uint32_t in, out;
    };
    // The expected hues fit 34 + 0.12 * (hue - 120). Hue 60 gives 34 - 7.2 = 26.8, and with red
    // full and blue empty, green is 26.8 / 60 * 255 = 113.9, rounded to 0x72. Hue 180 gives 41.2
    // and green 175, 0xAF. The value, which is the largest channel, and the alpha carry over:
    // 0xFF008000 keeps 0x80, now in red.
    const Case cases[] = {
        {0xFFFFFF00, 0xFFFF7200},  // hue 60, the first changed: 26.8
        {0xFFFEFF00, 0xFFFF7200},  // hue 60.2
        {0xFFFFFE00, 0xFFFFFE00},  // hue 59.8: yellow stays
        {0x8000FFFF, 0x80FFAF00},  // hue 180: 41.2, alpha kept
        {0xFF00DDF0, 0xFFF0A700},  // hue 184.75: 41.77
        {0xFF00DBF0, 0xFF00DBF0},  // hue 185.25: blue enough to stay
        {0xFF80FF80, 0xFFFFC06D},  // hue 120 at saturation 0.5: S 0.57
        {0xFF008000, 0xFF804900},  // value 0.5 kept
        {0xFFFF0000, 0xFFFF0000},  // hue 0 never changes
        {0xFF0000FF, 0xFF0000FF},  // blue
        {0xFF000000, 0xFF000000},  // black
        {0xFF808284, 0xFF808284},  // C below 0.02: grey
        {0x00000000, 0x00000000},
    };
    // All cases share one row, with pure green as an extra last pixel. The picture is 14 wide, so
    // the column limit that the health pickup has at width 64 plays no part.
    HudPicture p(int(std::size(cases)) + 1, 1);
    for (size_t i = 0; i < std::size(cases); i++) p.px[i] = cases[i].in;
    p.px[std::size(cases)] = 0xFF00FF00;
    observe(kSigHealthPickup, p);
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(p.px[i], cases[i].out) << std::hex << cases[i].in;
    // Pure green (hue 120) becomes hue 34: full red, no blue, green 34/60 of it.
    const uint32_t g = p.px[std::size(cases)];
    EXPECT_EQ(g & 0xFFFF00FF, 0xFFFF0000u);
    // Between red and yellow the hue is 60 times green over red. One step of green is 60 / 255 =
    // 0.235 degrees, so the tolerance of 0.2 accepts the two bytes around the exact 144.5, which
    // are 144 and 145, and no others.
    const double hue = double((g >> 8) & 0xFF) / 255.0 * 60.0;
    EXPECT_NEAR(hue, 34.0, 0.2);
}

TEST_F(TextureObserver, PickupColourOnlyForListedSignaturesWhileTheItemIsOn) {
    // Set once for all cases, because the list is read at the first texture and kept. It adds
    // 0xABCD beside the built-in health pickup, which shows that the column limit belongs to the
    // health pickup's signature and not to the width alone.
    set_switch("MK_E3PICKUP_TEX", "ABCD");
    struct Case {
        const char* what;
        int on;
        uint32_t signature;
        int width;
        // Columns below this one must change. 0 means that the whole picture stays green, a value
        // equal to the width that none of it does.
        int first_kept;  // the first column left green
    };
    const Case cases[] = {
        {"health pickup at width 64: columns 0 to 45", 1, kSigHealthPickup, 64, 46},
        {"health pickup at width 65: all", 1, kSigHealthPickup, 65, 65},
        {"health pickup at width 63: all", 1, kSigHealthPickup, 63, 63},
        {"a listed one at width 64: all", 1, 0xABCD, 64, 64},
        {"not listed", 1, kOtherSig, 64, 0},
        {"item off", 0, kSigHealthPickup, 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_item("e3_pickups", c.on);
        HudPicture p(c.width, 2, 0xFF00FF00);
        observe(c.signature, p);
        // Two rows, so the limit is seen to start again in each row: a run of 46 pixels counted
        // from the start of the picture would leave the second row green.
        for (int row = 0; row < 2; row++)
            for (int col = 0; col < c.width; col++) {
                const bool kept = p.at(col, row) == 0xFF00FF00;
                ASSERT_EQ(kept, col >= c.first_kept) << col << ", " << row;
            }
    }
}

// --- model faces ---------------------------------------------------------------------

// A face texture whose texel (x, y) has red x, green y and blue 200.
HudPicture face_texture() {
    // Since red and green hold the texel's own coordinates, a portrait pixel tells which source
    // position it was taken from, once the shading is allowed for. The side of 256 is the largest
    // whose coordinates still fit a byte.
    HudPicture p(256, 256);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) p.px[size_t(y) * 256 + size_t(x)] = 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 200;
    return p;
}

TEST_F(TextureObserver, AModelFaceBecomesTheHerosPortraitOnce) {
    HudPicture tex = face_texture();
    const HudPicture game = tex;
    LogLines log;
    observe(0x7016C467, tex);  // hero 1: centre row 36, radius 38, columns below 46
    EXPECT_TRUE(log.has("[E3HUD] portrait for hero 1 from the model's face texture\n"));
    EXPECT_EQ(tex.px, game.px) << "the texture itself is not changed";
    const uint32_t* face = s_face[1].load();
    ASSERT_NE(face, nullptr);
    // The version marks where a portrait came from. 1000 stands for one built from a model's face;
    // such a portrait replaces versions up to 999 and leaves higher ones, and its own kind, alone.
    // The width and height words stay 0 although the buffer is read below as 256 x 256.
    EXPECT_EQ(s_face_ver[1].load(), 1000);
    EXPECT_EQ(s_face_w[1].load(), 0);
    EXPECT_EQ(s_face_h[1].load(), 0);
    EXPECT_EQ(s_face_tried[1].load(), 1);
    EXPECT_EQ(face[0], 0u) << "the corner lies outside the circle";
    // Pixel (200, 128): dx 72.5, dy 0.5; source (72.5 / 116.36364 * 38,
    // 36 + 38 * 0.5 / 116.36364) = (23.676, 36.163), shade 1 - 0.25 (q / 116.36364)^2.
    {
        // The offsets are taken from pixel centres: 200 + 0.5 - 128 = 72.5. Here q is 0.623 and
        // the shade 0.903, so the channels come to 21.4, 32.7 and 180.6 and are cut to 21, 32 and
        // 180, not rounded.
        const double sx = 72.5 / 116.36364 * 38, sy = 36 + 38 * 0.5 / 116.36364;
        const double q = std::hypot(72.5, 0.5) / 116.36364, shade = 1 - 0.25 * q * q;
        const uint32_t v = face[128 * 256 + 200];
        EXPECT_EQ(v >> 24, 255u);
        EXPECT_EQ((v >> 16) & 0xFF, uint32_t(sx * shade));
        EXPECT_EQ((v >> 8) & 0xFF, uint32_t(sy * shade));
        EXPECT_EQ(v & 0xFF, uint32_t(200 * shade));
    }
    // Pixel (0, 128) on the ring: dx = -127.5, q 127.5, a 0.5; l = (-0.25 * 0.5 / 128 + 0.65) * 255.
    {
        // The row's term is almost nothing this close to the middle: 0.649 * 255 = 165.5, cut to
        // 165. With half coverage the pixel is 0x7FA5A5AD, blue being 8 above the grey.
        const uint32_t l = uint32_t((-0.25 * 0.5 / 128 + 0.65) * 255);
        EXPECT_EQ(face[128 * 256 + 0], uint32_t(0.5 * 255) << 24 | l << 16 | l << 8 | (l + 8));
    }

    // Again: version 1000 is above 999, nothing is built twice.
    LogLines again;
    observe(0x7016C467, tex);
    // The same pointer and the missing log line together show that the portrait was left alone: a
    // new build would log its line again.
    EXPECT_EQ(s_face[1].load(), face);
    EXPECT_FALSE(again.has("portrait for hero"));
}

TEST_F(TextureObserver, ModelFacesByTheirRows) {
    struct Case {
        const char* what;
        uint32_t signature;
        int width;
        int hero;
        // 999 is the highest version that a model's face may replace; 2000 plays the portrait made
        // from an icon, which wins over it. The case with 0 isolates the size check, since nothing
        // but the width of 128 stands in the way there.
        int version_before;
        bool built;
    };
    const Case cases[] = {
        {"hero 3 while its icon portrait exists", 0xC29442F6, 256, 3, 2000, false},
        {"hero 3 over a built portrait", 0xC29442F6, 256, 3, 999, true},
        {"hero 2 at another size", 0x309C0622, 128, 2, 0, false},
        {"hero 8", 0x09D8665A, 256, 8, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Frees the previous case's portrait and clears the tried and version words, so that no
        // case depends on the one before it.
        reset_words();
        // Allocated with calloc because reset_words hands whatever s_face holds to std::free. Four
        // bytes are enough, as the test compares the pointer and does not read the pixels.
        auto* before = static_cast<uint32_t*>(std::calloc(4, 1));
        s_face[c.hero] = before;
        s_face_ver[c.hero] = c.version_before;
        HudPicture tex(c.width, c.width, 0xFF808080);
        observe(c.signature, tex);
        if (c.built) {
            EXPECT_NE(s_face[c.hero].load(), before);
            EXPECT_EQ(s_face_ver[c.hero].load(), 1000);
            // A new portrait replaces the pointer without freeing the old block, so the test,
            // which still holds it, has to. In the other branch s_face still owns the block and
            // reset_words frees it; freeing it here too would be a double free.
            std::free(before);
        } else {
            EXPECT_EQ(s_face[c.hero].load(), before);
            EXPECT_EQ(s_face_ver[c.hero].load(), c.version_before);
        }
    }
}

TEST_F(TextureObserver, TheFacesColumnIsLimited) {
    HudPicture tex = face_texture();
    observe(0xC29442F6, tex);  // hero 3: radius 35, columns below 35
    const uint32_t* face = s_face[3].load();
    ASSERT_NE(face, nullptr);
    // Pixel (14, 128): dx -113.5 reaches 34.14 texels out, limited to 34.
    const double q = std::hypot(113.5, 0.5) / 116.36364;
    EXPECT_EQ((face[128 * 256 + 14] >> 16) & 0xFF, uint32_t(34 * (1 - 0.25 * q * q)));
}

TEST_F(TextureObserver, ATurnedFaceIsTakenFromTheRightEdge) {
    HudPicture tex = face_texture();
    observe(0x1FE8F9FB, tex);  // hero 7: centre row 52, radius 38, turned
    const uint32_t* face = s_face[7].load();
    ASSERT_NE(face, nullptr);
    // Pixel (128 + 40, 128): column 255 - 40.5 / 116.36364 * 38 = 241.77.
    const double sx = 255 - 40.5 / 116.36364 * 38;
    // A turned face counts its columns back from 255 where the others count up from 0. With q
    // 0.348 the shade is 0.970, and 241.77 becomes 234.4, cut to 234.
    const double q = std::hypot(40.5, 0.5) / 116.36364;
    EXPECT_EQ((face[128 * 256 + 168] >> 16) & 0xFF, uint32_t(sx * (1 - 0.25 * q * q)));
}

// --- the loading tips ----------------------------------------------------------------------

// A tip picture: a dark backdrop, yellow letters in rows 32 to 46 and 98 to
// 106 from column 0 to 59, a light blue word in the probe rows, the rest of
// the text further right.
HudPicture tip_picture(bool with_probe_colour) {
    // The backdrop's alpha of 0xB0 is too low for the colour probe, so it is not mistaken for
    // text. The yellow letters stop at column 59, just before the combo tip's first probed column,
    // 60; one column more and their yellow could become the pointer's colour.
    HudPicture p(256, 256, 0xB0201810);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            const bool letters = ((x / 3 + y / 2) % 3) == 0;
            if (letters && ((y >= 32 && y <= 46) || (y >= 98 && y <= 106)) && x < 60) p.px[size_t(y) * 256 + size_t(x)] = 0xFFF0D040;
            if (letters && y > 150 && x > 80) p.px[size_t(y) * 256 + size_t(x)] = 0xFFE0E0E0;
        }
    // Row 39 is the one probed for the combo tip and row 102 the one for the skill tip. The two
    // pixels left of the blue words are decoys that a scan from the left meets first: one is too
    // faint, the other opaque but black. Both must be passed over for the blue to be found.
    if (with_probe_colour) {
        for (int x = 100; x < 120; x++) p.px[39 * 256 + size_t(x)] = 0xFF60A0FF;
        for (int x = 120; x < 140; x++) p.px[102 * 256 + size_t(x)] = 0xFF60A0FF;
        p.px[39 * 256 + 99] = 0xC8FF0000;   // not above 0xC9000000
        p.px[102 * 256 + 119] = 0xFF000000;  // no colour
    }
    return p;
}

TEST_F(TextureObserver, TheComboTipBecomesTheGaugeDiagram) {
    set_item("e3_hud", 1);
    HudPicture tip = tip_picture(true);
    observe(kSigLoadingTip, tip);
    EXPECT_TRUE(is_reviewed_hud_picture("tex_combo_tip", tip));
    EXPECT_EQ(tip.at(60, 111), 0xFF60A0FFu) << "the pointer in the text's colour";
    EXPECT_EQ(tip.at(136, 112), 0xFF60A0FFu);
    EXPECT_EQ(tip.at(0, 0), 0u) << "the left part cleared";
    EXPECT_EQ(tip.at(30, 20), 0xFF101010u) << "the empty tube";
    EXPECT_EQ(tip.at(200, 0), 0xB0201810u) << "the right part kept";

    // Without the blue words the probed columns hold nothing strong enough, and the pointer falls
    // back to 0xF0C838.
    HudPicture plain = tip_picture(false);
    observe(kSigLoadingTip, plain);
    EXPECT_EQ(plain.at(60, 111), 0xFF000000u | 0xF0C838u) << "no probe colour: the default";
}

TEST_F(TextureObserver, TheComboTipKeepsOnlyTheYellowLettersBesideTheGauge) {
    set_item("e3_hud", 1);
    struct Case {
        const char* what;
        int col, row;
        uint32_t pixel;
        bool kept;
    };
    // Left of column 72 and above row 150 the picture is cleared, except for yellow in columns 44
    // to 71 of rows 32 to 46. Yellow means red above 0x96, green above 0x78 and blue below 0x78,
    // so 0x977977 just passes. The alpha has no say: 0x01977977 is kept too.
    const Case cases[] = {
        {"yellow at column 44", 44, 32, 0xFF977977, true},
        {"red 0x96", 44, 32, 0xFF967977, false},
        {"green 0x78", 44, 32, 0xFF977877, false},
        {"blue 0x78", 44, 32, 0xFF977978, false},
        {"yellow at column 71, row 46", 71, 46, 0x01977977, true},
        {"yellow at column 43", 43, 40, 0xFFF0D040, false},
        {"yellow in row 31", 60, 31, 0xFFF0D040, false},
        {"yellow in row 47", 60, 47, 0xFFF0D040, false},
        {"column 72", 72, 20, 0xFF203040, true},
        {"row 150", 10, 150, 0xFF203040, true},
        {"row 149", 10, 149, 0xFF203040, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Just one pixel differs from the backdrop in each case, and it lies where the new diagram
        // paints nothing. The result is therefore either the planted pixel or 0, not a colour of
        // the gauge.
        HudPicture p(256, 256, 0x80102030);
        p.px[size_t(c.row) * 256 + size_t(c.col)] = c.pixel;
        observe(kSigLoadingTip, p);
        EXPECT_EQ(p.at(c.col, c.row), c.kept ? c.pixel : 0u);
    }
}

TEST_F(TextureObserver, TheComboTipsArrowheadNarrowsToTheRight) {
    set_item("e3_hud", 1);
    // The head's centre line runs between rows 111 and 112. Its half height is 4 at column 135 and
    // shrinks by 0.4 a column, reaching 0 at 145. Coverage is 0.5 minus the row's distance from
    // the centre line plus the half height, held between 0 and 1: at column 135 row 108 gives 0.5
    // - (3.5 - 4) = 1, and row 107 gives 0.5 - (4.5 - 4) = 0.
    HudPicture p(256, 256, 0x80102030);
    observe(kSigLoadingTip, p);
    // Column 135 (half height 4): rows 108 to 115 fully covered, 107 and 116 not.
    EXPECT_EQ(p.at(135, 107), 0x80102030u);
    EXPECT_EQ(p.at(135, 108), 0xFFF0C838u);
    EXPECT_EQ(p.at(135, 115), 0xFFF0C838u);
    EXPECT_EQ(p.at(135, 116), 0x80102030u);
    // Column 136 (half height 3.6): row 108's edge e = 3.5 - 3.6 at coverage 0.6.
    uint32_t edge = 0x80102030;
    // Blended over the game's own backdrop, since columns from 72 on are not cleared. The coverage
    // is written as a float difference because a plain 0.6f may differ in its last bit and so
    // round to another byte.
    pr_blend(edge, 0xF0C838, 0.5f - (3.5f - 3.6f));
    EXPECT_EQ(p.at(136, 108), edge);
    // Column 144 (half height 0.4): only the pointer's rows, at coverage 0.4.
    uint32_t tip = 0x80102030;
    pr_blend(tip, 0xF0C838, 0.5f - (0.5f - 0.4f));
    EXPECT_EQ(p.at(144, 111), tip);
    EXPECT_EQ(p.at(144, 110), 0x80102030u);
    EXPECT_EQ(p.at(145, 111), 0x80102030u);
}

TEST_F(TextureObserver, TheTipsProbeTakesTheFirstStrongColouredPixelOfItsColumns) {
    set_item("e3_hud", 1);
    struct Case {
        const char* what;
        uint32_t signature;
        int row, col;
        uint32_t probe, pointer;  // the planted pixel and the pointer's colour
        int pointer_col, pointer_row;
    };
    // The combo tip is probed in columns 60 to 139, the skill tip in columns 90 to 149. A pixel
    // counts if its whole 32-bit value is above 0xC9000000 and its colour bits are not all zero,
    // so 0xC9000001 is enough and turns the pointer almost black.
    const Case cases[] = {
        {"combo: 0xC9000000 is not above", kSigLoadingTip, 39, 60, 0xC9000000, 0xF0C838, 60, 111},
        {"combo: 0xC9000001 is", kSigLoadingTip, 39, 60, 0xC9000001, 0x000001, 60, 111},
        {"combo: opaque black has no colour", kSigLoadingTip, 39, 100, 0xFF000000, 0xF0C838, 60, 111},
        {"combo: column 59 is not probed", kSigLoadingTip, 39, 59, 0xFF123456, 0xF0C838, 60, 111},
        {"combo: column 139 is", kSigLoadingTip, 39, 139, 0xFF123456, 0x123456, 60, 111},
        {"combo: column 140 is not", kSigLoadingTip, 39, 140, 0xFF123456, 0xF0C838, 60, 111},
        {"combo: row 38 is not", kSigLoadingTip, 38, 100, 0xFF123456, 0xF0C838, 60, 111},
        {"skill: column 90 is probed", kSigSkillTip, 102, 90, 0xFF123456, 0x123456, 60, 102},
        {"skill: column 89 is not", kSigSkillTip, 102, 89, 0xFF123456, 0xF0C838, 60, 102},
        {"skill: column 149 is", kSigSkillTip, 102, 149, 0xFF654321, 0x654321, 60, 102},
        {"skill: column 150 is not", kSigSkillTip, 102, 150, 0xFF654321, 0xF0C838, 60, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The backdrop's alpha of 0x80 is below the probe's bound, so the planted pixel is the one
        // candidate. The pointer is then expected opaque, whatever alpha the probed pixel had.
        HudPicture p(256, 256, 0x80102030);
        p.px[size_t(c.row) * 256 + size_t(c.col)] = c.probe;
        observe(c.signature, p);
        EXPECT_EQ(p.at(c.pointer_col, c.pointer_row), 0xFF000000u | c.pointer);
    }
}

TEST_F(TextureObserver, TheSkillTipsPointerLeavesItsOpaqueLetters) {
    set_item("e3_hud", 1);
    // Two passes explain the results. The clear runs first and empties the left 72 columns,
    // sparing yellow letters left of column 64 in the letter rows; the pointer is then painted
    // over what is left, except where an opaque letter remains. That is why the faint letter at
    // column 56 outlives the first pass and not the second.
    HudPicture p(256, 256, 0x80102030);
    p.px[size_t(101) * 256 + 55] = 0xFFF0D040;  // an opaque yellow letter: kept
    p.px[size_t(101) * 256 + 56] = 0xC7F0D040;  // a faint one: kept by the clear, painted over
    p.px[size_t(102) * 256 + 57] = 0xFF40D0F0;  // not yellow: cleared, then painted
    p.px[size_t(100) * 256 + 60] = 0xFFF0D040;  // above the pointer: kept
    p.px[size_t(100) * 256 + 61] = 0xFF203040;  // cleared
    p.px[size_t(100) * 256 + 64] = 0xFFF0D040;  // columns 64 to 71: cleared whatever they hold
    observe(kSigSkillTip, p);
    EXPECT_EQ(p.at(55, 101), 0xFFF0D040u);
    EXPECT_EQ(p.at(56, 101), 0xFFF0C838u);
    EXPECT_EQ(p.at(57, 102), 0xFFF0C838u);
    EXPECT_EQ(p.at(71, 103), 0xFFF0C838u);
    EXPECT_EQ(p.at(72, 101), 0x80102030u) << "right of the pointer";
    EXPECT_EQ(p.at(60, 100), 0xFFF0D040u);
    EXPECT_EQ(p.at(61, 100), 0u);
    EXPECT_EQ(p.at(64, 100), 0u);
    EXPECT_EQ(p.at(10, 97), 0u) << "other rows lose their first 72 pixels";
    EXPECT_EQ(p.at(71, 150), 0x80102030u) << "below row 149 nothing is cleared";
}

TEST_F(TextureObserver, TheSkillTipPointsAtItsText) {
    set_item("e3_hud", 1);
    HudPicture tip = tip_picture(true);
    observe(kSigSkillTip, tip);
    EXPECT_TRUE(is_reviewed_hud_picture("tex_skill_tip", tip));
    EXPECT_EQ(tip.at(64, 102), 0xFF60A0FFu) << "the pointer over the cleared columns";
    HudPicture plain = tip_picture(false);
    observe(kSigSkillTip, plain);
    // Column 71 is the pointer's last one, here in the default colour because this picture has no
    // strong pixel in the probed columns.
    EXPECT_EQ(plain.at(71, 101), 0xFF000000u | 0xF0C838u);
}

TEST_F(TextureObserver, TipsOnlyAtTheirSizeAndWhileTheHudIsOn) {
    struct Case {
        const char* what;
        int on;
        uint32_t signature;
        int side;
    };
    // The side of 255 is one short of the accepted 256, so the size must match exactly; a smaller
    // tip is not scaled or partly drawn.
    const Case cases[] = {
        {"hud off", 0, kSigLoadingTip, 256},
        {"hud off, skill tip", 0, kSigSkillTip, 256},
        {"another size", 1, kSigLoadingTip, 128},
        {"skill tip at another size", 1, kSigSkillTip, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_item("e3_hud", c.on);
        HudPicture p(c.side, c.side, 0xB0201810);
        const HudPicture game = p;
        observe(c.signature, p);
        EXPECT_EQ(p.px, game.px);
    }
}

// --- the level-10 icon, the boss pictures and the clears --------------------------------------

std::vector<uint32_t> icon_ramp(int w, int h) {
    // Red runs from 0 to 255 across and green from 0 to 255 down, so a scaled, shifted or mirrored
    // copy shows in the colours. The divisions by w - 1 and h - 1 require both sides to be at
    // least 2.
    std::vector<uint32_t> p(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            p[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | uint32_t(x * 255 / (w - 1)) << 16 | uint32_t(y * 255 / (h - 1)) << 8 | 0x40;
    return p;
}

TEST_F(TextureObserver, TheLevel10IconIsScaledUniformlyAtTheTopLeft) {
    set_item("e3_hud", 1);
    // Scaling takes the smaller of the two ratios: 16 / 32 = 0.5 by height against 32 / 24 by
    // width. The icon thus becomes 12 x 16 and columns 12 to 31 are left to be cleared.
    write_icon("level10", 24, 32, icon_ramp(24, 32));
    HudPicture p(32, 16, 0xFF112233);
    observe(kSigLevel10, p);
    EXPECT_EQ(s_l10_icon_on.load(), 1);
    EXPECT_TRUE(is_reviewed_hud_picture("tex_level10", p));
    // Half the height: 12 columns of icon, the rest cleared.
    EXPECT_NE(p.at(11, 8), 0u);
    EXPECT_EQ(p.at(12, 8), 0u);
    // Texel (0, 0) samples (0.5, 0.5): the mean of the icon's first 2 x 2.
    const std::vector<uint32_t> ic = icon_ramp(24, 32);
    // The first two reds of the ramp are 0 and 255 / 23 = 11, so the mean is 5 in whole numbers.
    // The icon's second row has the same reds and does not change it.
    const uint32_t red = (((ic[0] >> 16) & 0xFF) + ((ic[1] >> 16) & 0xFF)) / 2;
    EXPECT_EQ((p.at(0, 0) >> 16) & 0xFF, red);
}

TEST_F(TextureObserver, AWideLevel10IconTakesTheTexturesWidth) {
    set_item("e3_hud", 1);
    write_icon("level10", 64, 8, icon_ramp(64, 8));
    HudPicture p(16, 16, 0xFF112233);
    observe(kSigLevel10, p);
    // Step 4 icon pixels a texel: column 15 samples 61.5, row 1 samples 5.5.
    for (int row = 0; row < 16; row++) EXPECT_NE(p.at(15, row), 0xFF112233u);
    EXPECT_EQ(p.at(15, 0) >> 24, 0xFFu);
}

TEST_F(TextureObserver, NoLevel10IconLeavesTheGamesPicture) {
    set_item("e3_hud", 1);
    HudPicture p(32, 16, 0xFF112233);
    const HudPicture game = p;
    LogLines log;
    observe(kSigLevel10, p);
    write_icon("level10", 24, 32, icon_ramp(24, 32));
    observe(kSigLevel10, p);  // tried once: not loaded later
    EXPECT_EQ(p.px, game.px);
    EXPECT_EQ(s_l10_icon_on.load(), 0);
}

TEST_F(TextureObserver, BossPicturesAreCopiedAtTheirSizeAndTheSecondOnesWashedOut) {
    set_item("e3_hud", 1);
    const std::vector<uint32_t> bar = icon_ramp(8, 4), face = icon_ramp(6, 6);
    write_icon("boss_troll_bar", 8, 4, bar);
    write_icon("boss_troll_face", 6, 6, face);
    // Works out the washed colours apart from the observer: each channel becomes 55 percent of
    // itself plus 115, and the alpha stays. The result runs from 115 for 0 to 140 + 115 = 255 for
    // 255, so no channel spills into the next; 64 gives 35 + 115 = 150.
    const auto washed = [](const std::vector<uint32_t>& px) {
        std::vector<uint32_t> out;
        for (uint32_t v : px) {
            uint32_t w = v & 0xFF000000u;
            for (int s = 0; s < 24; s += 8) w |= (55 * ((v >> s) & 0xFF) / 100 + 115) << s;
            out.push_back(w);
        }
        return out;
    };
    struct Case {
        uint32_t signature;
        int w, h;
        std::vector<uint32_t> want;  // empty: the game's picture stays
    };
    // The icons are not scaled: one row too many or one column too few, and the game's picture
    // stays. The plain and the washed signature share one bitmap, which is why the log must name
    // each file once.
    const Case cases[] = {
        {kSigBossBar, 8, 4, bar},       {kSigBossBarWashed, 8, 4, washed(bar)}, {kSigBossBar, 8, 5, {}},
        {kSigBossFace, 6, 6, face},     {kSigBossFaceWashed, 6, 6, washed(face)}, {kSigBossFace, 5, 6, {}},
    };
    LogLines log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        HudPicture p(c.w, c.h, 0xFF010203);
        const HudPicture game = p;
        observe(c.signature, p);
        EXPECT_EQ(p.px, c.want.empty() ? game.px : c.want);
    }
    EXPECT_EQ(count_of(log.text(), "[E3HUD] icon e3hud/boss_troll_bar.bmp"), 1u) << "loaded once";
    EXPECT_EQ(count_of(log.text(), "[E3HUD] icon e3hud/boss_troll_face.bmp"), 1u);
}

TEST_F(TextureObserver, MissingBossIconsLeaveTheGamesPictures) {
    set_item("e3_hud", 1);
    for (uint32_t sig : {kSigBossBar, kSigBossBarWashed, kSigBossFace, kSigBossFaceWashed}) {
        HudPicture p(8, 4, 0xFF010203);
        observe(sig, p);
        EXPECT_EQ(p.px, HudPicture(8, 4, 0xFF010203).px);
    }
    HudPicture p(8, 4, 0xFF010203);
    // Called directly to reach names that the signatures above do not pass: no name at all, and
    // one of 80 characters. Both calls must return with the pixels untouched.
    boss_tex(nullptr, 0, p.data(), 8, 4);
    boss_tex(std::string(80, 'x').c_str(), 0, p.data(), 8, 4);
    EXPECT_EQ(p.px, HudPicture(8, 4, 0xFF010203).px);
}

TEST_F(TextureObserver, ThePicturesTheOverlayDrawsAreCleared) {
    for (int on : {1, 0})
        for (uint32_t sig : {kSigScreen10Gauge, kSigClearedA, kSigClearedB, kOtherSig}) {
            SCOPED_TRACE(sig);
            set_item("e3_hud", on);
            // An odd little size, because these clears apply to the picture whatever its width and
            // height.
            HudPicture p(5, 3, 0xFF405060);
            observe(sig, p);
            EXPECT_EQ(p.px, HudPicture(5, 3, on && sig != kOtherSig ? 0u : 0xFF405060u).px);
        }
}

// --- the sword's guard ---------------------------------------------------------------------------

// The health sword: a blade along the middle rows, the guard's block of
// colour where the sample area lies.
HudPicture sword(uint32_t guard) {
    // The blade in rows 24 to 39 lies between the two guard blocks, in rows 2 to 22 and 42 to 62,
    // so a test can tell an erased guard from a damaged blade. The blocks are wider than the area
    // whose colour is sampled.
    HudPicture p(256, 64);
    for (int y = 24; y < 40; y++)
        for (int x = 0; x < 250; x++) p.px[size_t(y) * 256 + size_t(x)] = 0xFFB0B8C0;
    for (int y = 2; y <= 22; y++)
        for (int x = 54; x <= 68; x++) p.px[size_t(y) * 256 + size_t(x)] = guard;
    for (int y = 42; y <= 62; y++)
        for (int x = 54; x <= 68; x++) p.px[size_t(y) * 256 + size_t(x)] = guard;
    return p;
}

TEST_F(TextureObserver, TheSwordsGuardIsRedrawnInItsLiftedColour) {
    set_item("e3_hud", 1);
    HudPicture p = sword(0xFF604020);  // mean 64: lifted to 175
    observe(kSigSword, p);
    EXPECT_TRUE(is_reviewed_hud_picture("tex_sword_guard", p));
    EXPECT_EQ(p.at(53, 1), 0u) << "the old guard erased";
    EXPECT_EQ(p.at(10, 30), 0xFFB0B8C0u) << "the blade kept";
    // The arm's centre line at the top: row 3 crosses arm one at s ~ 1 (column
    // 68.5, knob radius 2.6): a lit pixel of the guard colour's hue.
    const uint32_t v = p.at(68, 3);
    // An opaque pixel with red above green above blue keeps the order of the planted 0x604020,
    // which holds for any shading that does not change the hue. The exact shade is left open.
    EXPECT_EQ(v >> 24, 255u);
    EXPECT_GT((v >> 16) & 0xFF, (v >> 8) & 0xFF);
    EXPECT_GT((v >> 8) & 0xFF, v & 0xFF);

    HudPicture b = sword(0xFF604020);
    observe(kSigSwordB, b);
    EXPECT_EQ(b.px, p.px) << "the second sword signature";
}

TEST_F(TextureObserver, TheSwordKeepsItsGuardWhenTheSampleIsTransparentOrTheHudOff) {
    struct Case {
        const char* what;
        int on;
        uint32_t guard;
        int width;
    };
    // Each texel weighs its alpha over 255. With alpha 1 the 153 sampled texels add up to 153 /
    // 255 = 0.6, below the 1 needed for a colour to be trusted, so the guard is left as it was.
    const Case cases[] = {
        {"transparent sample area", 1, 0x00604020, 256},
        {"weights below 1 in all: 153 texels of alpha 1", 1, 0x01604020, 256},
        {"hud off", 0, 0xFF604020, 256},
        {"another width", 1, 0xFF604020, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_item("e3_hud", c.on);
        HudPicture p = sword(c.guard);
        if (c.width != 256) {
            // sword() builds pictures of width 256, so this case needs its own. It is filled with
            // the opaque guard colour, leaving the width as the one reason not to redraw.
            HudPicture q(c.width, 64, 0xFF604020);
            const HudPicture game = q;
            observe(kSigSword, q);
            EXPECT_EQ(q.px, game.px);
            continue;
        }
        const HudPicture game = p;
        observe(kSigSword, p);
        EXPECT_EQ(p.px, game.px);
    }
}

TEST_F(TextureObserver, ASampleWeightOfOneRedrawsTheGuard) {
    set_item("e3_hud", 1);
    // The bound lies between these two: 254 / 255 falls short of a total weight of 1, while 255 /
    // 255 reaches it exactly and is enough.
    for (uint32_t alpha : {254u, 255u}) {
        SCOPED_TRACE(alpha);
        HudPicture p = sword(0);
        p.px[size_t(20) * 256 + 65] = alpha << 24 | 0x202020;  // the sample area's last texel alone
        // This opaque texel would lift the weight above 1 even for alpha 254 if it were counted,
        // so that case also checks the edge of the sample area. In the other case it serves to
        // show the erasing.
        p.px[size_t(3) * 256 + 57] = 0xFF010101;                // outside it
        const HudPicture game = p;
        observe(kSigSword, p);
        if (alpha == 254) {
            EXPECT_EQ(p.px, game.px);
            continue;
        }
        EXPECT_EQ(p.at(57, 3), 0u) << "the old guard erased";
        // Grey 32 lifted to 175: the knob's centre shaded from it.
        const uint32_t v = p.at(68, 3);
        EXPECT_EQ(v >> 24, 255u);
        EXPECT_EQ((v >> 16) & 0xFF, (v >> 8) & 0xFF);
        EXPECT_GT((v >> 16) & 0xFF, 32u);
    }
}

// --- the prompt step --------------------------------------------------------------------------

TEST_F(TextureObserver, PromptStepsForPicturesOfAtLeast8By8) {
    constexpr uint32_t kSigA = 0xCF4AB4D7;  // the button picture of action 0
    set_prompts_item(4);                    // keyboard and mouse
    prompts_tick();
    ASSERT_EQ(prompts_kind_now(), kPromptKeyboard);
    HudPicture p(64, 64, 0xC0306090), want(64, 64);
    // The expected cap is drawn for whichever key is bound to action 0, so the test does not
    // depend on a particular default key. The comparison covers the whole picture: nothing of the
    // old button may show through.
    pr_keycap(want.data(), 64, 64, xbox_BindKey(0, 0));
    observe(kSigA, p);
    EXPECT_EQ(p.px, want.px);
    // One row short of the 8 x 8 minimum, with the width just reaching it.
    HudPicture small(8, 7, 0xC0306090);
    observe(kSigA, small);
    EXPECT_EQ(small.px, HudPicture(8, 7, 0xC0306090).px);
}

// --- through the texture cache ---------------------------------------------------------------

constexpr uint32_t kTexture = 0x80100000u;
constexpr uint32_t kArgbSwizzled = 0x06;

// One present's overlay call (its settings tick raises the texture revision).
void present() {
    // The items are empty because only the settings tick is of interest. The tick compares with
    // the settings it saw last, so a test calls this once before changing an item and once after;
    // without the first call the change might not be noticed as one.
    xbox_overlay_item items[8] = {};
    e3_overlay(items, 8);
}

TEST_F(TextureObserver, AListedPickupTextureDecodesOrangeWhileTheItemIsOn) {
    const tex_record rec{kTexture, 16, 16, 0, kArgbSwizzled, 0, 0, 1};
    // Written in plain memory order although the format is swizzled. That does no harm, because
    // the expected pixels come from texc_decode and not from this loop.
    for (uint32_t i = 0; i < 256; i++) wr32(kTexture + 4 * i, 0xFF20C040u + (i & 3));
    std::vector<uint32_t> game(256);
    texc_decode(rec, game.data());
    char list[32];
    // The key is computed from the decoded pixels and listed as hex, so the signature that the
    // cache hands to the observer is on the list. The switch must be set before texc_get, which
    // brings the first texture.
    std::snprintf(list, sizeof list, "%X", texc_key(game.data(), 16, 16));
    set_switch("MK_E3PICKUP_TEX", list);
    set_item("e3_pickups", 1);
    xbox_tex_observer = e3_tex;  // as the HUD's start installs it

    const uint32_t* texels = texc_get(rec);
    ASSERT_NE(texels, nullptr);
    for (int i = 0; i < 256; i++) {
        // Green 0x20C040 has hue 132, which becomes about 35.4. Its value of 0xC0 moves to red,
        // with green near 0x75 and blue near 0x08, well inside the bounds checked here.
        const uint32_t v = texels[i];
        ASSERT_EQ((v >> 16) & 0xFF, 0xC0u) << i;  // the value: green's 0xC0 now red
        ASSERT_LT((v >> 8) & 0xFF, 0x90u);
        ASSERT_LT(v & 0xFF, 0x30u);
    }

    // The item off: the overlay's settings tick raises the revision, and the
    // next decode gives the game's pixels.
    present();  // the settings seen
    set_item("e3_pickups", 0);
    const uint32_t revision = xbox_tex_rev;
    present();
    EXPECT_EQ(xbox_tex_rev, revision + 1);
    texels = texc_get(rec);
    ASSERT_NE(texels, nullptr);
    // Equal pixels also show that the colouring touched the cache's decoded copy alone: had it
    // written to the texture's memory, this second decode would still be orange.
    EXPECT_EQ(std::vector<uint32_t>(texels, texels + 256), game);

}

// The health sword decoded by the cache: its key is the sword's signature
// (the last texel, last in memory too, chosen for it). With the alternative
// HUD on the guard is redrawn; off (the overlay's tick raising the revision)
// the next decode gives the game's pixels again.
TEST_F(TextureObserver, TheSwordThroughTheCacheComesBackUnchangedWhenTheHudGoesOff) {
    // The key folds the texels in row order, h = (h ^ texel) * prime, and at the end mixes in
    // width << 16 | height by exclusive or. Each step can be undone, so a last texel can be worked
    // out that gives any wanted key.
    constexpr uint32_t kFnvPrime = 0x01000193u;
    const tex_record rec{kTexture, 256, 64, 0, kArgbSwizzled, 0, 0, 1};
    const HudPicture planted = sword(0xFF604020);
    for (uint32_t y = 0; y < 64; y++)
        for (uint32_t x = 0; x < 256; x++)
            wr32(kTexture + 4 * swizzle_index(x, y, 256, 64), planted.px[size_t(y) * 256 + x]);
    std::vector<uint32_t> game(256 * 64);
    texc_decode(rec, game.data());
    ASSERT_EQ(game, planted.px);
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i + 1 < game.size(); i++) h = (h ^ game[i]) * kFnvPrime;
    uint32_t inverse = kFnvPrime;  // Newton's steps: odd numbers are invertible modulo 2^32
    // The prime is its own inverse modulo 8, as every odd number is, so the start is right in 3
    // bits. Each step doubles that: 6, 12, 24, 48. Four steps already cover 32 bits.
    for (int i = 0; i < 5; i++) inverse *= 2u - kFnvPrime * inverse;
    // The last step of the key solved backwards: take the size out of the signature, multiply by
    // the inverse, then remove the hash of all the texels before.
    const uint32_t last = ((kSigSword ^ (256u << 16 | 64u)) * inverse) ^ h;
    wr32(kTexture + 4 * swizzle_index(255, 63, 256, 64), last);
    // The expected pixels follow the memory, or the comparisons below would differ in this one
    // texel.
    game.back() = last;
    ASSERT_EQ(texc_key(game.data(), 256, 64), kSigSword);
    set_item("e3_hud", 1);
    xbox_tex_observer = e3_tex;

    HudPicture want(256, 64);
    want.px = game;
    observe(kSigSword, want);
    // Guards the comparison after it: if the observer had changed nothing, the cache would match
    // without having called it.
    ASSERT_NE(want.px, game);
    const uint32_t* texels = texc_get(rec);
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(texels, texels + game.size()), want.px);

    present();  // the settings seen
    set_item("e3_hud", 0);
    const uint32_t revision = xbox_tex_rev;
    present();
    EXPECT_EQ(xbox_tex_rev, revision + 1);
    texels = texc_get(rec);
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(texels, texels + game.size()), game);

}

}  // namespace VAVODO_TEST_FILE
