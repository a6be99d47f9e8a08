// The graphics menu applied to the back end: post-processing constants and
// what each kind of change frees, remakes or only uploads.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d_test_util.h"
#include "gpu/gpu_textures.h"
#include "gpu/hwvp.h"
#include "input/gfx_internal.h"
#include "input/gfx_settings.h"
#include "kernel/handles.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;

// Row numbers of the graphics menu, as xbox_GfxIndex() and xbox_GfxSetIndex() take them; they also
// index s_items, so they must match the order of that table.
enum {
    ITEM_ASPECT = 2, ITEM_SCALE = 3, ITEM_ANISO = 4, ITEM_MIPMAPS = 5, ITEM_AA = 6, ITEM_VSYNC = 7,
    ITEM_STRETCH = 8, ITEM_VP = 9, ITEM_BRIGHTNESS = 10, ITEM_SHARPENING = 11, ITEM_COLOUR = 12, ITEM_LOOK = 30,
    ITEM_LOOK_STRENGTH = 31, ITEM_HDR = 32, ITEM_HDR_PAPER = 33, ITEM_LOD_BIAS = 34, ITEM_MOVIE_SHARPENING = 35,
};

bool has(const std::string& log, const std::string& text) {
    return log.find(text) != std::string::npos;
}

// Brings the back end up on a known menu and puts the previous choices back afterwards. The tests
// change rows with set(), run apply() or post_fill(), and then look at the globals and the fake
// device.
class Settings : public d3d_test::BackEnd {
public:
    // Pairs of row and chosen index, read before the first set(). The menu outlives a test, so a
    // row that a test changes must be in the list in SetUp().
    std::vector<std::pair<int, int>> saved_;
    void SetUp() override {
        BackEnd::SetUp();
        for (int row : {ITEM_ASPECT, ITEM_SCALE, ITEM_ANISO, ITEM_MIPMAPS, ITEM_AA, ITEM_VSYNC, ITEM_STRETCH, ITEM_VP,
                        ITEM_BRIGHTNESS, ITEM_SHARPENING, ITEM_COLOUR, ITEM_LOOK, ITEM_LOOK_STRENGTH, ITEM_HDR,
                        ITEM_HDR_PAPER, ITEM_LOD_BIAS, ITEM_MOVIE_SHARPENING})
            saved_.push_back({row, xbox_GfxIndex(row)});
        // A known menu: 1x, 4:3, no AA, anisotropy 1, mipmaps on (as the switches left them).
        set(ITEM_SCALE, 0);
        set(ITEM_ASPECT, 0);
        set(ITEM_AA, 0);
        set(ITEM_ANISO, 0);
        set(ITEM_MIPMAPS, 1);
        set(ITEM_LOD_BIAS, 0);
        // Starts at -1, so that a mode up() did not fill in cannot pass for the expected 1.
        int mode = -1;
        up(&mode);
        ASSERT_EQ(mode, 1);
    }
    void TearDown() override {
        for (auto [row, index] : saved_) xbox_GfxSetIndex(row, index);
        // PostRowAndHdrRow ends with a movie handle set; left in place, it would switch later
        // tests to the movie sharpening.
        g_movie_handle = 0;
        BackEnd::TearDown();
    }
    static void set(int row, int index) { xbox_GfxSetIndex(row, index); }
    // Applies the menu and hands back what was logged meanwhile; TheSettingsLine reads the text,
    // the other callers just keep it out of the test output.
    std::string apply() {
        testing::internal::CaptureStderr();
        gpu_apply_settings();
        return testing::internal::GetCapturedStderr();
    }
    // Counts the occupied entries of the sampler cache. The present sampler is one of them, so a
    // freshly settled back end counts 1.
    int samplers_cached() const {
        int n = 0;
        for (const gstate_entry& e : g_smp_c.e) n += e.obj != nullptr;
        return n;
    }
    // A colour surface in place and bound, and one card texture.
    void some_surface_and_texture() {
        colour_surface(0x00200000u, 640, 480);
        ASSERT_EQ(gpu_bind_targets(0), 1);
        // The texture goes straight into slot 5 of g_tex without any decoding; the tests then see
        // from that pointer whether a settings change freed the card textures.
        plat_d3d_texture_desc d{16, 16, 1, 1, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, 1, 0, PLAT_D3D_USAGE_DEFAULT,
                                PLAT_D3D_BIND_SHADER_RESOURCE, 0, 0};
        ASSERT_EQ(dev().create_texture(d, nullptr, &g_tex[5].tex), 0u);
    }
    // Counts the surfaces that hold a texture. Colour and depth count separately:
    // gpu_bind_targets(0) gives 1 here and gpu_bind_targets(1) gives 2.
    static int surfaces() {
        int n = 0;
        for (const gsurf& s : g_surf) n += s.tex != nullptr;
        return n;
    }
};

TEST_F(Settings, PostConstantsFollowTheLooks) {
    struct Look {
        int index;
        float contrast, saturation, vibrance, exponent, shade[3], light[3];
    };
    // The floats are compared exactly, so these must be the same literals the looks use. The
    // strength of 0.5 goes into g_post[2][1] by itself; the other constants carry the look at full
    // strength.
    const Look looks[] = {
        {0, 1.0f, 1.0f, 0, 1.0f, {0, 0, 0}, {0, 0, 0}},
        {1, 1.12f, 1.06f, 0.15f, 0.97f, {-0.012f, 0.006f, 0.028f}, {0.045f, 0.018f, -0.03f}},
        {2, 1.08f, 1.3f, 0.35f, 0.93f, {0, 0, 0}, {0.01f, 0.005f, 0}},
        {3, 1.15f, 0.72f, 0, 1.05f, {-0.02f, 0, 0.025f}, {0.012f, 0.006f, -0.006f}},
    };
    set(ITEM_LOOK_STRENGTH, 1);  // 0.5
    for (const Look& l : looks) {
        set(ITEM_LOOK, l.index);
        post_fill();
        EXPECT_EQ(g_post[1][0], l.contrast) << l.index;
        EXPECT_EQ(g_post[1][1], 0.3f);
        EXPECT_EQ(g_post[1][2], l.saturation) << l.index;
        EXPECT_EQ(g_post[1][3], l.vibrance) << l.index;
        EXPECT_EQ(g_post[2][0], l.exponent) << l.index;
        // Look 0 gets the amount 0 although the strength row still says 0.5, so the picture stays
        // ungraded.
        EXPECT_EQ(g_post[2][1], l.index ? 0.5f : 0.0f) << "grading amount only with a look";
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(g_post[3][c], l.shade[c]) << l.index;
            EXPECT_EQ(g_post[4][c], l.light[c]) << l.index;
        }
    }
}

TEST_F(Settings, PostRowAndHdrRow) {
    set(ITEM_BRIGHTNESS, 4);  // 1.45
    set(ITEM_SHARPENING, 2);  // 0.7
    set(ITEM_COLOUR, 2);      // 0.8
    set(ITEM_HDR_PAPER, 0);   // 160
    set(ITEM_MOVIE_SHARPENING, 3);
    g_hdr_on = 1;
    struct Case {
        float peak;
        bool movie;
        float sharpening, hdr_z;
    };
    // With paper white at 160, a peak of 600 gives 600 / 160 = 3.75, while a peak of 100 would
    // give 0.625 and is held at 1. The second case also has a movie playing, which swaps the
    // sharpening 0.7 for 1.0.
    for (const Case& c : {Case{600, false, 0.7f, 3.75f}, Case{100, true, 1.0f, 1.0f}}) {
        g_hdr_peak = c.peak;
        g_movie_handle = c.movie ? 0x48000010u : 0;
        post_fill();
        EXPECT_EQ(g_post[0][0], 1.45f);
        EXPECT_EQ(g_post[0][1], c.sharpening) << "movie sharpening while a movie plays";
        EXPECT_EQ(g_post[0][2], 0.8f);
        EXPECT_EQ(g_post[5][0], 1.0f);
        // Paper white is passed on in units of 80, so 160 becomes 2.
        EXPECT_EQ(g_post[5][1], 2.0f);
        EXPECT_EQ(g_post[5][2], c.hdr_z) << "peak / paper, or 1 when the peak is not above it";
    }
}

// Stored values outside what the menu offers fall back to the neutral ones
// instead of a black, grey or glaring picture.
TEST_F(Settings, OutOfRangeValuesFallBack) {
    struct Case {
        int row;
        const char* stored;
        float brightness, colour, paper;
    };
    // The pairs sit on either side of the limits: brightness 0.49 and 0.5, colour 0 and 0.01,
    // paper 79 and 80. Text that is no number falls back as well, to 1 for brightness and to 200
    // for paper.
    const Case cases[] = {
        {ITEM_BRIGHTNESS, "0.49", 1.0f, 1.0f, 160.0f},
        {ITEM_BRIGHTNESS, "0.5", 0.5f, 1.0f, 160.0f},
        {ITEM_BRIGHTNESS, "bright", 1.0f, 1.0f, 160.0f},
        {ITEM_COLOUR, "0", 1.0f, 1.0f, 160.0f},
        {ITEM_COLOUR, "-0.5", 1.0f, 1.0f, 160.0f},
        {ITEM_COLOUR, "0.01", 1.0f, 0.01f, 160.0f},
        {ITEM_HDR_PAPER, "79", 1.0f, 1.0f, 200.0f},
        {ITEM_HDR_PAPER, "80", 1.0f, 1.0f, 80.0f},
        {ITEM_HDR_PAPER, "", 1.0f, 1.0f, 200.0f},
    };
    set(ITEM_BRIGHTNESS, 1);  // 1
    set(ITEM_COLOUR, 0);      // 1
    set(ITEM_HDR_PAPER, 0);   // 160
    g_hdr_on = 1;
    g_hdr_peak = 600.0f;
    for (const Case& c : cases) {
        // The row's current choice stores the odd value for this case only.
        const char*& value = s_items[c.row].values[xbox_GfxIndex(c.row)];
        // The reference points into the menu's own table, so the old pointer is kept and put back
        // straight after post_fill(), before anything is checked; otherwise the odd value would
        // stay in the menu for the following cases and tests.
        const char* kept = value;
        value = c.stored;
        post_fill();
        value = kept;
        EXPECT_EQ(g_post[0][0], c.brightness) << c.row << " \"" << c.stored << '"';
        EXPECT_EQ(g_post[0][2], c.colour) << c.row << " \"" << c.stored << '"';
        EXPECT_EQ(g_post[5][1], c.paper / 80.0f) << c.row << " \"" << c.stored << '"';
        // A refused paper value shows in both constants: 200 / 80 = 2.5 and 600 / 200 = 3.
        EXPECT_EQ(g_post[5][2], 600.0f / c.paper) << c.row << " \"" << c.stored << '"';
    }
}

TEST_F(Settings, OnlySharpeningUploadsThePostConstantsAndFreesNothing) {
    some_surface_and_texture();
    gpu_apply_settings();  // settle on the menu as it is
    // Made again in case the settling apply freed them, so that whatever is missing at the end was
    // freed by the sharpening change.
    some_surface_and_texture();
    const int samplers = dev().count(FakeD3dDevice::SAMPLER);
    set(ITEM_SHARPENING, 3);
    apply();
    EXPECT_EQ(g_post[0][1], 1.0f);
    // g_post is the copy in memory; the bytes in the buffer show that the change also reached the
    // device.
    const auto& post = FakeD3dDevice::buffer_of(g_cb_post);
    float uploaded[6][4];
    memcpy(uploaded, post.bytes.data(), sizeof uploaded);
    EXPECT_EQ(uploaded[0][1], 1.0f);
    EXPECT_EQ(surfaces(), 1);
    EXPECT_NE(g_tex[5].tex, nullptr);
    EXPECT_EQ(dev().count(FakeD3dDevice::SAMPLER), samplers);
    // The revision is recorded as seen, so the same menu isn't taken for a new change the next
    // time.
    EXPECT_EQ(g_gfx_seen, xbox_gfx_rev);
}

TEST_F(Settings, FilteringChangesEmptyTheSamplersAndForMipmapsTheTextures) {
    struct Case {
        const char* what;
        int row, index;
        bool textures_freed;
    };
    // The menu is not put back between the cases, so the changes add up and the values after the
    // loop are those of all three.
    const Case cases[] = {
        {"anisotropy", ITEM_ANISO, 3, false},
        {"mipmaps", ITEM_MIPMAPS, 0, true},
        {"level-of-detail bias", ITEM_LOD_BIAS, 1, false},
    };
    gpu_apply_settings();
    for (const Case& c : cases) {
        some_surface_and_texture();
        // A stage sampler besides the present one.
        const uint64_t key[3] = {0x101, 0, 0};
        plat_d3d_sampler* extra = nullptr;
        ASSERT_EQ(dev().create_sampler({}, &extra), 0u);
        gstate_store(&g_smp_c, key, extra);
        ASSERT_EQ(samplers_cached(), 2);
        plat_d3d_sampler* before = g_present_smp;
        set(c.row, c.index);
        apply();
        // The cache held the present sampler and the extra one. Emptying it removes both, and the
        // present sampler alone is made again at once.
        EXPECT_EQ(samplers_cached(), 1) << c.what << ": only the remade present sampler";
        EXPECT_EQ(gstate_find(&g_smp_c, key), nullptr) << c.what;
        EXPECT_NE(g_present_smp, nullptr);
        // Both names refer to one sampler, so they must be renewed together; an old pointer in
        // g_copy_smp would outlive its object.
        EXPECT_EQ(g_copy_smp, g_present_smp);
        (void)before;
        // Whether mipmaps are on decides how many levels a card texture is made with, so that
        // change remakes the textures; anisotropy and bias live in the samplers.
        EXPECT_EQ(g_tex[5].tex == nullptr, c.textures_freed) << c.what;
        EXPECT_EQ(surfaces(), 1) << c.what;
    }
    EXPECT_EQ(g_aniso, 8);
    EXPECT_EQ(g_mips, 0);
    EXPECT_EQ(g_lod_bias, -0.5f);
    // The last case leaves its texture in slot 5, which is freed here before the back end goes
    // down.
    gtex_free_all();
}

TEST_F(Settings, ResolutionChangesFreeEverySurface) {
    struct Case {
        const char* what;
        int row, index;
        float rsf, rsx, rsy;
        int msaa;
    };
    // These add up too: scale 2 stays in force when the aspect changes, so the horizontal factor
    // becomes 2 x (16/9) / (4/3) = 2.6667 while the vertical one stays 2.
    const Case cases[] = {
        {"scale", ITEM_SCALE, 1, 2, 2, 2, 1},
        {"aspect", ITEM_ASPECT, 1, 2, 2.6666667f, 2, 1},
        {"samples", ITEM_AA, 3, 2, 2.6666667f, 2, 4},
    };
    gpu_apply_settings();
    for (const Case& c : cases) {
        colour_surface(0x00200000u, 640, 480);
        ASSERT_EQ(gpu_bind_targets(1), 1);
        ASSERT_EQ(surfaces(), 2);
        set(c.row, c.index);
        dev().clear_log();
        apply();
        EXPECT_EQ(surfaces(), 0) << c.what;
        EXPECT_EQ(g_cur_rt, nullptr);
        EXPECT_EQ(g_cur_ds, nullptr);
        const auto log = dev().log();
        const auto unbind = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("set_targets", 0) == 0; });
        // The order matters because a bound surface must not be released under the device. Without
        // a set_targets line the first iterator would be the end, and the check would fail.
        EXPECT_LT(unbind, std::find(log.begin(), log.end(), "release")) << c.what << ": the targets are unbound first";
        EXPECT_EQ(dev().bound().rtv, nullptr);
        EXPECT_EQ(g_rsf, c.rsf) << c.what;
        EXPECT_NEAR(g_rsx, c.rsx, 1e-5) << c.what;
        EXPECT_NEAR(g_rsy, c.rsy, 1e-5) << c.what;
        EXPECT_EQ(g_msaa, c.msaa) << c.what;
        EXPECT_EQ(g_sh.targets_valid, 0) << "everything binds again";
    }
    // A failed multisampled surface: one sample from now on.
    g_msaa_bad = 1;
    apply();
    // The menu still asks for the 4 samples of the last case; the failure flag overrides it.
    EXPECT_EQ(g_msaa, 1);
}

TEST_F(Settings, TheHdrChoiceAskedForANewSwapChain) {
    set(ITEM_HDR, 0);
    apply();
    EXPECT_EQ(g_sc_recreate, 0) << "no choice made yet";
    // With 0 recorded as the choice in force, the menu's 1 is a difference, and that asks for the
    // new swap chain.
    g_hdr_want = 0;
    set(ITEM_HDR, 1);
    apply();
    EXPECT_EQ(g_sc_recreate, 1);
}

TEST_F(Settings, TheSettingsLine) {
    set(ITEM_SCALE, 1);
    set(ITEM_ASPECT, 1);
    set(ITEM_AA, 5);
    set(ITEM_ANISO, 4);
    set(ITEM_MIPMAPS, 0);
    set(ITEM_VSYNC, 1);
    set(ITEM_STRETCH, 1);
    set(ITEM_VP, 0);
    // The factors in the line follow from the rows: scale 2 gives 2.00 vertically, and 1.778 /
    // 1.333 times as much, 2.67, horizontally.
    const std::string log = apply();
    EXPECT_TRUE(has(log, "[D3D11] settings: scale 2 (2.67 x 2.00), picture 1.778:1, aniso x16, mipmaps off, "
                         "MSAA + FXAA, vsync on, stretched, vertex programs on the CPU"))
        << log;
    EXPECT_EQ(g_aa_on, 1);
    EXPECT_EQ(g_vsync_on, 1);
    EXPECT_EQ(g_stretch_on, 1);
    EXPECT_FALSE(g_hwvp_user);
}

}  // namespace
