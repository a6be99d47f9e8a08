// The extra hero's figure drawn from a planted humanoid: the default pose
// with the arms lowered and the blade turned for display, the stance mode,
// the weapon switches, the damaged skeletons and models the renderer must
// refuse or survive, the texture loader and the strip rasteriser's rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The blade's light texel (blue above red, red above 0x90) wherever the
// body's colours are not: its pixels' mean column and row and their count.
struct BladePixels {
    double column = 0, row = 0;
    int count = 0;
    int top = kFigureHeight, bottom = -1;
};
BladePixels blade_pixels(const std::vector<uint32_t>& px) {
    BladePixels b;
    for (size_t i = 0; i < px.size(); i++) {
        const uint32_t r = px[i] >> 16 & 0xFF, bl = px[i] & 0xFF;
        if (!px[i] || r <= 0x90 || bl <= r) continue;
        const int row = static_cast<int>(i / kFigureWidth);
        b.column += double(i % kFigureWidth);
        b.row += row;
        b.count++;
        b.top = std::min(b.top, row);
        b.bottom = std::max(b.bottom, row);
    }
    if (b.count) {
        b.column /= b.count;
        b.row /= b.count;
    }
    return b;
}

TEST_F(FigureRenderTest, AnUprightWeaponStandsUpFromItsHandAndMatchesItsReviewedPicture) {
    // The lowered right hand holds the blade: turned for display it points
    // down and out; upright it stands up beside the body, its broad side
    // left as the upright turn leaves it.
    const BladePixels down = blade_pixels(render(humanoid()));
    Humanoid h = humanoid();
    h.upright = true;
    LogLines log;
    const std::vector<uint32_t> px = render(h);
    EXPECT_TRUE(log.has(": his figure for the upgrades, 9 vertices of weapon on bone 8\n"));
    expect_figure_shape(px);
    const BladePixels up = blade_pixels(px);
    ASSERT_GT(down.count, 20);
    ASSERT_GT(up.count, 20);
    EXPECT_LT(up.row + 30, down.row) << "the upright blade stands higher";
    EXPECT_GT(up.bottom - up.top, 40) << "the blade seen along its length";
    EXPECT_GT(up.column, 64.0) << "beside the right side of the body";
    EXPECT_TRUE(is_reviewed_picture_in("heroes", "figure_upright", picture(px)));
    // Without the display turn the flag changes nothing.
    set_switch("MK_FIGWRAW", "1");
    const std::vector<uint32_t> raw = render(humanoid());
    EXPECT_EQ(render(h), raw);
}

TEST_F(FigureRenderTest, TheWeaponTintFlagTintsOnlyTheWeaponUnlessTheSwitchSaysNot) {
    const std::vector<uint32_t> plain = render(humanoid());
    Humanoid h = humanoid();
    h.tint = true;
    const std::vector<uint32_t> tinted = render(h);
    ASSERT_EQ(tinted.size(), plain.size());
    // The light blade texel 0xD0D8E0 becomes 0x90D1EE: only the weapon's
    // pixels change, each bluer than it was.
    int changed = 0;
    set_switch("MK_NOFIGW", "1");
    const std::vector<uint32_t> body = render(humanoid());
    set_switch("MK_NOFIGW", nullptr);
    for (size_t i = 0; i < plain.size(); i++) {
        if (plain[i] == tinted[i]) continue;
        changed++;
        EXPECT_NE(plain[i], body[i]) << "a body pixel changed at " << i;
        const int r0 = plain[i] >> 16 & 0xFF, b0 = plain[i] & 0xFF, r1 = tinted[i] >> 16 & 0xFF,
                  b1 = tinted[i] & 0xFF;
        EXPECT_GT(b1 - r1, b0 - r0) << i;
        EXPECT_EQ(tinted[i] >> 24, 0xFFu);
    }
    EXPECT_GT(changed, 20);
    set_switch("MK_NOTINT", "1");
    EXPECT_EQ(render(h), plain) << "MK_NOTINT";
}

TEST_F(FigureRenderTest, OverrideFilesReplaceTheModelAndTheTexture) {
    // The pack's own model and texture, and the figure drawn from another
    // model and texture put into the pack: override files of the skin
    // folders holding the others draw the same figure.
    Humanoid other = humanoid();
    for (SkinnedVertex& v : other.model.parts[0].vertices)
        if (v.index1 == 3.0f * (1 + 2)) v.pos[0] *= 1.6f;  // a broader torso
    const Bytes other_model = skinned_model(other.model);
    const Bytes other_tex = band_texture(16, 16, {0x20A040, 0x4040C0, 0xC0C020, 0x808080});
    auto with = [&](const Bytes* model, const Bytes* tex) {
        const Humanoid h = humanoid();
        PackBuilder q;
        q.add(100, h.model_key, model ? *model : skinned_model(h.model));
        q.add(150, h.skel_key, humanoid_skeleton(h));
        q.add(300, h.tex_key, tex ? *tex : band_texture(16, 16, {0xC04030, 0xE0C090, 0x3050B0, 0x505050}));
        q.add(200, h.blade_key, prxb_mesh(h.blade)).add(300, h.blade_tex_key, band_texture(8, 8, {0xD0D8E0, 0x806040}));
        q.write(game / "worlds" / "FIGURE1.bfa");
        humanoid_row(kRow, h);
        uint32_t* px = figure_render(kRow);
        std::vector<uint32_t> out;
        if (px) out.assign(px, px + kFigureWidth * kFigureHeight);
        std::free(px);
        return out;
    };
    const std::vector<uint32_t> own = with(nullptr, nullptr);
    const std::vector<uint32_t> broad = with(&other_model, nullptr), green = with(nullptr, &other_tex);
    ASSERT_FALSE(own.empty());
    ASSERT_NE(broad, own);
    ASSERT_NE(green, own);
    const auto override_file = [&](uint32_t key, const Bytes& bytes) {
        char name[32];
        std::snprintf(name, sizeof name, "res_%08X.bin", key);
        std::filesystem::create_directories(program / "heroes" / "sylvar");
        write_bytes(program / "heroes" / "sylvar" / name, bytes);
    };
    const Humanoid h = humanoid();
    override_file(h.model_key, other_model);
    EXPECT_EQ(with(nullptr, nullptr), broad) << "the model";
    std::filesystem::remove(program / "heroes" / "sylvar" / "res_00005100.bin");
    override_file(h.tex_key, other_tex);
    EXPECT_EQ(with(nullptr, nullptr), green) << "the texture";
    // A broken override texture fails the figure as the pack's would.
    override_file(h.tex_key, Bytes(100, 0));
    EXPECT_TRUE(with(nullptr, nullptr).empty());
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
