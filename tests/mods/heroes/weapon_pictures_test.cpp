// The upgrade screens' item pictures: a skin's weapon drawn from its mesh in
// the planted pack (laid out, drawn at twice the size and reduced), and the
// glow that makes its variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "figure_fixture.h"
#include "hero_anim_test.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/skin_weapons.h"
#include "mods/heroes/weapon_pictures.h"
#include "mods/hud/reviewed_pictures.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Checks the item pictures in two steps that share global arrays: weapon_picture draws one hand's
// weapon into upg_items_pic, and item_glow reads that array and writes the glowing variant to
// upg_items_o2. The fixture plants the item files and gives kRow its weapons, so its tests run
// from mesh to picture, while the plain tests at the end fill the arrays by hand to check the
// reduction and the glow arithmetic alone. A drawing replaces the one before it, so a test that
// compares two must copy the first with pic().
constexpr int kRow = 2;

class WeaponPictureTest : public HeroAnimTest {
protected:
    // The base fixture has to run first, as the item files are written under game. The tint is
    // switched off so that the tests start from the untinted texture.
    void SetUp() override {
        HeroAnimTest::SetUp();
        write_items(game);
        item_hands(kRow, 3);
        s_skins[kRow].tint_w2 = 0;
    }
    static std::vector<uint32_t> pic() { return std::vector<uint32_t>(upg_items_pic, upg_items_pic + kItemPixels); }
    static HudPicture picture(const uint32_t* px) {
        HudPicture p(kItemWidth, kItemHeight);
        p.px.assign(px, px + kItemPixels);
        return p;
    }
};

TEST_F(WeaponPictureTest, NoWeaponInTheHandLeavesThePictureUnchanged) {
    // Every pixel gets a different value, so even a clear or a fill with one colour would show in
    // the final comparison.
    for (uint32_t i = 0; i < kItemPixels; i++) upg_items_pic[i] = 0x12345678u + i;
    const std::vector<uint32_t> before = pic();
    item_hands(kRow, 0);
    EXPECT_EQ(weapon_picture(kRow, 0), 0);
    EXPECT_EQ(weapon_picture(kRow, 1), 0);
    s_skins[kRow].weapon2_key = kPlainWeapon;
    EXPECT_EQ(weapon_picture(kRow, 1), 0) << "the plain weapon has no mesh";
    // The rows just outside the table, -1 and kSkinRows, must be refused before they are used as
    // an index.
    EXPECT_EQ(weapon_picture(-1, 1), 0);
    EXPECT_EQ(weapon_picture(kSkinRows, 1), 0);
    EXPECT_EQ(pic(), before);
}

TEST_F(WeaponPictureTest, TheBladeLiesWithinItsBoundsAndMatchesItsReviewedPicturesWithEachGlow) {
    ASSERT_EQ(weapon_picture(kRow, 1), 1);
    int drawn = 0;
    for (uint32_t y = 0; y < kItemHeight; y++)
        for (uint32_t x = 0; x < kItemWidth; x++) {
            if (!upg_items_pic[y * kItemWidth + x]) continue;
            drawn++;
            // The columns allowed are 10 to 117 and the rows 10 to 246.
            EXPECT_TRUE(x >= 64 - 54 && x < 64 + 54) << "column " << x;
            EXPECT_TRUE(y >= 10 && y <= 246) << "row " << y;
        }
    // Without this an empty picture would pass, since the bounds are checked on drawn pixels only.
    EXPECT_GT(drawn, 200);
    // The blade is drawn once and each glow is made from that drawing; glow 0 is the plain copy,
    // compared with weapon_melee_0.
    const uint32_t glows[4] = {0, 0x8BF0FF, 0xB2FFBC, 0xFF2B1E};
    for (int i = 0; i < 4; i++) {
        item_glow(glows[i]);
        EXPECT_TRUE(is_reviewed_picture_in("heroes", "weapon_melee_" + std::to_string(i), picture(upg_items_o2)))
            << i;
    }
}

TEST_F(WeaponPictureTest, AWeaponOnOneLineIsStillDrawn) {
    PrxbRow line;
    for (int k = 0; k < 4; k++) {
        PrxbVertex v;
        v.pos[0] = 0.3f * static_cast<float>(k + 1);
        v.normal[0] = 0;
        v.normal[1] = -1;
        v.normal[2] = 0;
        line.vertices.push_back(v);
    }
    line.strip = {0, 1, 2, 3};
    PackBuilder p;
    // The line takes the blade's key, so the weapon in hand 1 now finds this mesh.
    p.add(200, kBladeKey, prxb_mesh(line));
    p.write(game / "worlds" / "ITEMS1.bfa");
    // The 7s make the zeros expected below prove that the picture was cleared, not merely left
    // alone.
    for (uint32_t& v : upg_items_pic) v = 7;
    // Collinear triangles have no area: drawn as nothing, but the weapon
    // counts as drawn (the fallback broad side found).
    EXPECT_EQ(weapon_picture(kRow, 1), 1);
    EXPECT_EQ(std::count(upg_items_pic, upg_items_pic + kItemPixels, 0u), long(kItemPixels));
}

TEST_F(WeaponPictureTest, VaxarathsWeaponIsHalfATurnAround) {
    ASSERT_EQ(weapon_picture(kRow, 1), 1);
    const std::vector<uint32_t> plain = pic();
    const int vaxarath = skin_by_name("vaxarath");
    ASSERT_GE(vaxarath, 0);
    item_hands(vaxarath, 3);
    s_skins[vaxarath].tint_w2 = 0;
    ASSERT_EQ(weapon_picture(vaxarath, 1), 1);
    // Both pictures' drawn boxes; the turned one read from its far corner.
    struct Box {
        // The ends are inclusive. The start values lie beyond any pixel on the wrong side, so the
        // first drawn pixel sets all four.
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    };
    auto box_of = [](const uint32_t* px) {
        Box b;
        for (int y = 0; y < int(kItemHeight); y++)
            for (int x = 0; x < int(kItemWidth); x++)
                if (px[y * kItemWidth + x] >> 24) {
                    b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
                    b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
                }
        return b;
    };
    const Box p = box_of(plain.data()), v = box_of(upg_items_pic);
    // The boxes may differ by one pixel, as edges can round differently after the turn.
    EXPECT_NEAR(p.x1 - p.x0, v.x1 - v.x0, 1);
    EXPECT_NEAR(p.y1 - p.y0, v.y1 - v.y0, 1);
    int same = 0, drawn = 0;
    for (int y = p.y0; y <= p.y1; y++)
        for (int x = p.x0; x <= p.x1; x++) {
            const bool a = plain[y * kItemWidth + x] >> 24 != 0;
            // Half a turn maps the right edge to the left and the bottom to the top. With boxes
            // 10..50 and 70..110, column 10 is compared with 70 + 40 = 110 and column 50 with 70.
            const int tx = v.x0 + (p.x1 - x), ty = v.y0 + (p.y1 - y);
            // As the boxes may differ in size, a turned position can fall outside the picture and
            // must not be read.
            const bool b = tx >= 0 && tx < int(kItemWidth) && ty >= 0 && ty < int(kItemHeight) &&
                           upg_items_pic[ty * kItemWidth + tx] >> 24 != 0;
            drawn += a;
            same += a && b;
        }
    EXPECT_GT(drawn, 200);
    // A tenth of the pixels may differ, which leaves room for the edges: of 201 drawn, more than
    // 180 must match.
    EXPECT_GT(same, drawn * 9 / 10) << "the drawn area turned by half a turn";
}

TEST_F(WeaponPictureTest, OnlyTheSwordHandsTextureIsTinted) {
    s_skins[kRow].weapon_key = kBladeKey;  // the blade in both hands
    s_skins[kRow].weapon_extra = kBladeTex;
    ASSERT_EQ(weapon_picture(kRow, 0), 1);
    const std::vector<uint32_t> hand0 = pic();
    ASSERT_EQ(weapon_picture(kRow, 1), 1);
    // Both hands give the same picture while untinted, so a later difference can come only from
    // the tint.
    EXPECT_EQ(pic(), hand0);
    s_skins[kRow].tint_w2 = 1;
    // The switch must not stop the tint here: hand 1 still has to change below.
    set_switch("MK_NOTINT", "1");  // the figure's switch only
    ASSERT_EQ(weapon_picture(kRow, 0), 1);
    EXPECT_EQ(pic(), hand0);
    ASSERT_EQ(weapon_picture(kRow, 1), 1);
    EXPECT_NE(pic(), hand0);
}

TEST(WeaponReduceTest, SamplesAreAveragedOverTheDrawnOnes) {
    std::vector<uint32_t> drawn(256 * 512, 0);
    drawn[0] = 0xFF102030u;
    drawn[1] = 0xFF405060u;
    drawn[256] = 0xFF708091u;  // three of the four samples of pixel (0, 0)
    drawn[2] = 0x40FFFFFFu;    // pixel (1, 0): one sample of alpha 0x40
    weapon_reduce(drawn.data());
    // Alpha is averaged over all four samples, 3 * 255 / 4 = 191, but colour over the three drawn
    // ones: red (0x10 + 0x40 + 0x70) / 3 = 0x40. Blue is 289 / 3, cut to 0x60. Dividing colour by
    // four would darken the weapon's edges.
    EXPECT_EQ(upg_items_pic[0], 191u << 24 | 0x40u << 16 | 0x50u << 8 | 0x60u);
    // One sample of four gives alpha 0x40 / 4 = 0x10, while the colour stays full white.
    EXPECT_EQ(upg_items_pic[1], 0x10FFFFFFu);
    EXPECT_EQ(upg_items_pic[2], 0u);
}

TEST(ItemGlowTest, NoColourCopiesAndAnEmptyPictureGetsNoGlow) {
    for (uint32_t i = 0; i < kItemPixels; i++) upg_items_pic[i] = i * 0x9E3779B9u;
    item_glow(0);
    EXPECT_TRUE(std::equal(upg_items_pic, upg_items_pic + kItemPixels, upg_items_o2));
    std::fill(upg_items_pic, upg_items_pic + kItemPixels, 0x00FFFFFFu);  // colour without alpha
    item_glow(0xFF2B1E);
    EXPECT_EQ(std::count(upg_items_o2, upg_items_o2 + kItemPixels, 0u), long(kItemPixels));
}

TEST(ItemGlowTest, AnOpaquePixelKeepsItsAlphaAndMovesATenthOfTheGlowTowardsItsColour) {
    std::fill(upg_items_pic, upg_items_pic + kItemPixels, 0xFF404040u);
    item_glow(0xFF2B1E);
    // Inside, every tap is opaque: g = min(0.6, 1.6) = 0.6, so 6 % of the way.
    const uint32_t mid = upg_items_o2[128 * kItemWidth + 64];
    EXPECT_EQ(mid >> 24, 255u);
    // Red goes from 64 to about 75.5, that is 60.16 + 15.3; the tolerance of 1 covers the
    // rounding.
    EXPECT_NEAR(double(mid >> 16 & 0xFF), 0x40 * 0.94 + 0xFF * 0.06, 1.0);
    EXPECT_NEAR(double(mid >> 8 & 0xFF), 0x40 * 0.94 + 0x2B * 0.06, 1.0);
    EXPECT_NEAR(double(mid & 0xFF), 0x40 * 0.94 + 0x1E * 0.06, 1.0);
    // In the corner only 8 x 8 of the 15 x 15 taps lie inside: g = 1.6 * 64 / 225.
    const uint32_t corner = upg_items_o2[0];
    // The taps reach seven pixels each way, so from the corner only columns and rows 0 to 7 exist.
    // The sum is still divided by 225, giving g of about 0.455 and a move of 4.55 %.
    const double g = 1.6 * 64.0 / 225.0;
    EXPECT_EQ(corner >> 24, 255u);
    EXPECT_NEAR(double(corner >> 16 & 0xFF), 0x40 * (1 - 0.1 * g) + 0xFF * 0.1 * g, 1.0);
    // A clear pixel beside an opaque one takes the glow's colour and alpha.
    std::fill(upg_items_pic, upg_items_pic + kItemPixels, 0u);
    upg_items_pic[128 * kItemWidth + 64] = 0xFF404040u;
    item_glow(0xFF2B1E);
    const uint32_t beside = upg_items_o2[128 * kItemWidth + 66];
    // One opaque tap of 225 gives 1.6 / 225, about 0.0071; times 255 that is 1.8, cut to an alpha
    // of 1. The colour is not scaled down with it.
    const double g1 = 1.6 * (255.0 / 225.0) / 255.0;
    EXPECT_EQ(beside >> 24, uint32_t(g1 * 255));
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(double(beside >> shift & 0xFF), double(0xFF2B1Eu >> shift & 0xFF), 1.0) << shift;
    EXPECT_EQ(upg_items_o2[128 * kItemWidth + 72], 0u) << "eight columns away no tap reaches";
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
