// The extra hero's figure drawn from a planted humanoid: the default pose
// with the arms lowered and the blade turned for display, the stance mode,
// the weapon switches, the damaged skeletons and models the renderer must
// refuse or survive, the texture loader and the strip rasteriser's rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "figure_fixture.h"
#include "hero_anim_test.h"
#include "mods/heroes/figure_render.h"
#include "mods/heroes/skin_weapons.h"
#include "mods/hud/reviewed_pictures.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr int kRow = 2;

class FigureRenderTest : public HeroAnimTest {
protected:
    // The figure of the planted humanoid `h` as skin row kRow (null kept).
    std::vector<uint32_t> render(const Humanoid& h, bool* drawn = nullptr) {
        write_humanoid(game, h);
        humanoid_row(kRow, h);
        uint32_t* px = figure_render(kRow);
        if (drawn) *drawn = px != nullptr;
        std::vector<uint32_t> out;
        if (px) out.assign(px, px + kFigureWidth * kFigureHeight);
        std::free(px);
        return out;
    }
    static HudPicture picture(const std::vector<uint32_t>& px) {
        HudPicture p(kFigureWidth, kFigureHeight);
        p.px = px;
        return p;
    }
};

// Every drawn pixel opaque and every other 0; drawn pixels inside rows 4 to
// 252 and 118 columns about column 64.
void expect_figure_shape(const std::vector<uint32_t>& px) {
    ASSERT_EQ(px.size(), size_t{kFigureWidth} * kFigureHeight);
    int drawn = 0;
    for (int y = 0; y < kFigureHeight; y++)
        for (int x = 0; x < kFigureWidth; x++) {
            const uint32_t v = px[size_t(y) * kFigureWidth + x];
            if (v == 0) continue;
            drawn++;
            EXPECT_EQ(v >> 24, 0xFFu) << x << "," << y;
            EXPECT_TRUE(y >= 4 && y <= 252) << "row " << y;
            EXPECT_TRUE(x >= 64 - 60 && x <= 64 + 60) << "column " << x;
        }
    EXPECT_GT(drawn, 500);
}

TEST_F(FigureRenderTest, PlantedHumanoidInTheDefaultPoseMatchesItsReviewedPicture) {
    LogLines log;
    const std::vector<uint32_t> px = render(humanoid());
    EXPECT_TRUE(log.has("[HEROES] " + std::string(s_skins[kRow].key) +
                        ": his figure for the upgrades, 9 vertices of weapon on bone 8\n"));
    expect_figure_shape(px);
    EXPECT_TRUE(is_reviewed_picture_in("heroes", "figure_default", picture(px)));
}

TEST_F(FigureRenderTest, StanceFromSlot34MatchesItsReviewedPicture) {
    Humanoid h = humanoid();
    h.anims.resize(35);
    AnimRow clip;
    clip.tracks.resize(11);
    TrackRow shoulder;
    shoulder.rot = {rot_key(0, axis_angle(0, 1, 0, -1.2f)), rot_key(100, axis_angle(0, 1, 0, -1.2f))};
    clip.tracks[6] = shoulder;
    TrackRow elbow;
    elbow.rot = {rot_key(0, axis_angle(0, 1, 0, 0.6f)), rot_key(100, axis_angle(0, 1, 0, 0.6f))};
    clip.tracks[3] = elbow;
    h.anims[34] = anim_bytes(clip);
    set_switch("MK_FIGSTANCE", "1");
    LogLines log;
    const std::vector<uint32_t> px = render(h);
    EXPECT_TRUE(log.has(std::string(s_skins[kRow].key) + ": his figure in his stance (slot 34)\n"));
    expect_figure_shape(px);
    EXPECT_TRUE(is_reviewed_picture_in("heroes", "figure_stance", picture(px)));
}

TEST_F(FigureRenderTest, SlotSwitchOnAnEmptyEntryDrawsTheDefaultPoseWithoutTheStanceLine) {
    const std::vector<uint32_t> plain = render(humanoid());
    Humanoid h = humanoid();
    h.anims.resize(35);
    set_switch("MK_FIGSLOT", "20");
    LogLines log;
    EXPECT_EQ(render(h), plain);
    EXPECT_FALSE(log.has("his stance"));
}

TEST_F(FigureRenderTest, WithoutItsWeaponOnlyTheBodyIsDrawn) {
    const std::vector<uint32_t> with = render(humanoid());
    {
        set_switch("MK_NOFIGW", "1");
        LogLines log;
        const std::vector<uint32_t> body = render(humanoid());
        EXPECT_TRUE(log.has(": his figure for the upgrades, 0 vertices of weapon on bone -1\n"));
        EXPECT_NE(body, with);
        set_switch("MK_NOFIGW", nullptr);
    }
    Humanoid h = humanoid();
    h.blade_key = kPlainWeapon;
    LogLines log;
    const std::vector<uint32_t> plain = render(h);
    EXPECT_TRUE(log.has(": his figure for the upgrades, 0 vertices of weapon on bone 8\n"));
    expect_figure_shape(plain);
}

TEST_F(FigureRenderTest, AMissingWeaponTextureDrawsItGreyAndABodyTextureNotDxt1FailsTheFigure) {
    auto grey_pixels = [](const std::vector<uint32_t>& px) {
        int n = 0;
        for (uint32_t v : px) {
            const uint32_t r = v >> 16 & 0xFF, g = v >> 8 & 0xFF, b = v & 0xFF;
            if (v && r == g && g == b && r >= 0x70) n++;
        }
        return n;
    };
    Humanoid h = humanoid();
    EXPECT_EQ(grey_pixels(render(h)), 0);
    h.blade_texture = false;
    EXPECT_GT(grey_pixels(render(h)), 20);
    h.tex_format = 19;
    bool drawn = true;
    render(h, &drawn);
    EXPECT_FALSE(drawn);
}

TEST_F(FigureRenderTest, DamagedSkeletonsAndModelsFailOrDrawAtOnce) {
    bool drawn = false;
    {  // bones 5 and 6 each other's parent
        Humanoid h = humanoid();
        h.bones[5].parent = 6;
        h.bones[6].parent = 5;
        render(h, &drawn);
        EXPECT_TRUE(drawn);
    }
    {  // the skeleton cut after its third bone record with 40 bones
        Humanoid h = humanoid();
        Bytes skel = humanoid_skeleton(h);
        skel.resize(128 + 3 * 128);
        put32(skel, 72, 40);
        PackBuilder p;
        p.add(100, h.model_key, skinned_model(h.model)).add(150, h.skel_key, skel);
        p.add(300, h.tex_key, band_texture(16, 16, {0xC04030}));
        p.write(game / "worlds" / "FIGURE1.bfa");
        humanoid_row(kRow, h);
        uint32_t* px = figure_render(kRow);
        EXPECT_EQ(px, nullptr);
        std::free(px);
    }
    {  // a vertex count whose 48 V wraps in 32 bits, and a slot count past the model
        Humanoid h = humanoid();
        Bytes model = skinned_model(h.model);
        const Bytes good = model;
        put32(model, 48, 0x05555556);
        PackBuilder p;
        p.add(100, h.model_key, model).add(150, h.skel_key, humanoid_skeleton(h));
        p.add(300, h.tex_key, band_texture(16, 16, {0xC04030}));
        p.write(game / "worlds" / "FIGURE1.bfa");
        humanoid_row(kRow, h);
        uint32_t* px = figure_render(kRow);
        EXPECT_EQ(px, nullptr);
        std::free(px);
        model = good;
        put32(model, 80, 0x7FFFFFF0);
        PackBuilder q;
        q.add(100, h.model_key, model).add(150, h.skel_key, humanoid_skeleton(h));
        q.add(300, h.tex_key, band_texture(16, 16, {0xC04030}));
        q.write(game / "worlds" / "FIGURE1.bfa");
        px = figure_render(kRow);
        EXPECT_NE(px, nullptr) << "only the pairs inside the model are read";
        std::free(px);
    }
}

TEST_F(FigureRenderTest, ArmsAlreadyDownAreDrawnUnchanged) {
    // Hands near the body (|x| below 0.2): nothing turns, so the raw bind
    // pose and the default pose draw alike.
    Humanoid h = humanoid();
    for (BoneRow& b : h.bones) b.t[0] *= 0.15f;
    set_switch("MK_NOFIGW", "1");
    const std::vector<uint32_t> down = render(h);
    h.bones[5].t[0] = -0.9f;  // the left hand out again
    EXPECT_NE(render(h), down);
}

TEST_F(FigureRenderTest, TheWeaponFollowsItsHandDownOnlyInsideALoweredArm) {
    // The blade's own colours (light, blue above red) found by their mean
    // column, the display turn off: in the right hand it hangs right of the
    // middle, in the left hand left of it, and on the head (no arm) it
    // keeps its bind place above the middle.
    set_switch("MK_FIGWRAW", "1");
    auto blade_column = [&](uint32_t bone) {
        Humanoid h = humanoid();
        h.hand_point = bone;
        const std::vector<uint32_t> px = render(h);
        double sum = 0;
        int n = 0;
        for (size_t i = 0; i < px.size(); i++) {
            const uint32_t r = px[i] >> 16 & 0xFF, b = px[i] & 0xFF;
            if (px[i] && r > 0x90 && b > r) {
                sum += double(i % kFigureWidth);
                n++;
            }
        }
        EXPECT_GT(n, 20) << "bone " << bone;
        return n ? sum / n : 0.0;
    };
    EXPECT_GT(blade_column(8), 70.0);
    EXPECT_LT(blade_column(5), 58.0);
    EXPECT_NEAR(blade_column(2), 64.0, 6.0);
}

TEST(FigTexTest, SizesFormatsAndTheSixBySixTexture) {
    uint32_t w = 77, h = 77;
    Bytes t = band_texture(8, 8, {0x102030, 0xF0E0D0});
    EXPECT_EQ(fig_tex(t.data(), 135, &w, &h), nullptr);
    EXPECT_EQ(w, 77u) << "nothing written under 136 bytes";
    uint32_t* px = fig_tex(t.data(), t.size(), &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 8u);
    const std::vector<uint32_t> eight(px, px + 64);
    std::free(px);
    EXPECT_EQ(fig_tex(t.data(), t.size() - 1, &w, &h), nullptr) << "one byte of blocks short";
    for (uint32_t e : eight) EXPECT_EQ(e >> 24, 0u);
    Bytes bad = t;
    bad[12] = 18;
    w = h = 0;
    EXPECT_EQ(fig_tex(bad.data(), bad.size(), &w, &h), nullptr);
    EXPECT_EQ(w, 8u) << "the size is written before the format is refused";
    for (uint32_t side : {3u, 1025u}) {
        Bytes s = t;
        put32(s, 4, side);
        EXPECT_EQ(fig_tex(s.data(), s.size(), &w, &h), nullptr) << side;
    }
    // 6 x 6: the four blocks of the 8 x 8 texture, 36 pixels written.
    Bytes six = t;
    put32(six, 4, 6);
    put32(six, 8, 6);
    px = fig_tex(six.data(), six.size(), &w, &h);
    ASSERT_NE(px, nullptr);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++) EXPECT_EQ(px[y * 6 + x], eight[y * 8 + x]) << x << "," << y;
    std::free(px);
}

TEST(FigTurnTest, QuarterTurnAboutZThroughAPivot) {
    float pos[2][3] = {{2, 1, 5}, {9, 9, 9}}, nrm[2][3] = {{1, 0, 0}, {0, 0, 1}};
    const float pivot[3] = {1, 1, 0}, axis[3] = {0, 0, 1};
    fig_turn(pos, nrm, 0, 1, pivot, axis, 1.5707964f);
    EXPECT_NEAR(pos[0][0], 1, 1e-6);
    EXPECT_NEAR(pos[0][1], 2, 1e-6);
    EXPECT_FLOAT_EQ(pos[0][2], 5);
    EXPECT_NEAR(nrm[0][0], 0, 1e-6);
    EXPECT_NEAR(nrm[0][1], 1, 1e-6);
    EXPECT_FLOAT_EQ(pos[1][0], 9) << "only first .. end - 1";
    fig_turn(pos, nrm, 1, 1, pivot, axis, 1.0f);
    EXPECT_FLOAT_EQ(pos[1][0], 9);
}

struct StripCanvas {
    std::vector<uint32_t> colour = std::vector<uint32_t>(16 * 16, 0);
    std::vector<float> depth = std::vector<float>(16 * 16, -1e9f);
    strip_target target() {
        return {0, 16, 0, 1, {0, -1, 0}, 16, 16, colour.data(), depth.data()};
    }
    int drawn() const {
        int n = 0;
        for (uint32_t c : colour) n += c != 0;
        return n;
    }
};

TEST(FigStripTest, RepeatedOrFewIndicesDrawNothingAndEqualDepthKeepsTheFirst) {
    // Two triangles over the same square at the same depth, different normals.
    const float pos[6][3] = {{2, 0, 2}, {14, 0, 2}, {2, 0, 14}, {2, 0, 2}, {14, 0, 2}, {2, 0, 14}};
    const float nrm[6][3] = {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    const float uv[6][2] = {};
    struct Case {
        std::vector<uint16_t> strip;
        uint32_t limit;
        bool draws;
    };
    const Case cases[] = {
        {{0, 1}, 6, false}, {{1, 1, 1}, 6, false}, {{0, 1, 1}, 6, false}, {{0, 1, 2}, 2, false},
        {{0, 1, 2}, 3, true},
    };
    for (const Case& c : cases) {
        StripCanvas k;
        fig_strip(k.target(), c.strip.data(), static_cast<uint32_t>(c.strip.size()), 0, c.limit, pos, nrm, uv,
                  nullptr, 0, 0);
        EXPECT_EQ(k.drawn() > 0, c.draws) << c.strip.size() << " limit " << c.limit;
    }
    StripCanvas k;
    const uint16_t first[3] = {0, 1, 2}, second[3] = {0, 1, 2};
    fig_strip(k.target(), first, 3, 0, 3, pos, nrm, uv, nullptr, 0, 0);
    const std::vector<uint32_t> once = k.colour;
    fig_strip(k.target(), second, 3, 3, 3, pos, nrm, uv, nullptr, 0, 0);
    EXPECT_EQ(k.colour, once) << "the unlit copy at equal depth does not replace it";
    // Grey lit fully: 0x90 * 1.15 = 165.
    EXPECT_EQ(once[5 * 16 + 4], 0xFFA5A5A5u);
}

TEST(FigStripTest, TextureCoordinatesRepeatAndNegativeOnesWrap) {
    const uint32_t tex[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};  // 2 x 2
    const float pos[3][3] = {{0, 0, 0}, {32, 0, 0}, {0, 0, 32}};
    const float nrm[3][3] = {};
    struct Case {
        float u, v;
        uint32_t texel;
    };
    const Case cases[] = {{0.25f, 0.25f, 0x0000FF}, {1.75f, 0.25f, 0x00FF00}, {-0.25f, 0.25f, 0x00FF00},
                          {0.25f, -0.25f, 0xFF0000}, {-3.75f, 5.75f, 0xFF0000}};
    for (const Case& c : cases) {
        const float uv[3][2] = {{c.u, c.v}, {c.u, c.v}, {c.u, c.v}};
        StripCanvas k;
        const uint16_t strip[3] = {0, 1, 2};
        fig_strip(k.target(), strip, 3, 0, 3, pos, nrm, uv, tex, 2, 2);
        // Unlit: L = 0.4.
        const uint32_t got = k.colour[5 * 16 + 2];
        EXPECT_EQ(got >> 24, 0xFFu);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(double(got >> shift & 0xFF), double((c.texel >> shift & 0xFF) * 2 / 5), 1.0)
                << c.u << "," << c.v << " shift " << shift;
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
