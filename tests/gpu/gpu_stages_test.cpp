// Texture stage binding on the fake device: render surfaces and decoded
// textures as stage views, samplers, the combiner constants, binding only
// what changed, and the frame texture lists.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d_test_util.h"
#include "gpu/frame_textures.h"
#include "gpu/gpu_stages.h"
#include "gpu/gpu_textures.h"
#include "gpu/hwps.h"
#include "gpu/pb_front.h"
#include "gpu/pixel_pipeline.h"
#include "gpu/texture_cache.h"
#include "gpu/ultra_link.h"
#include "gpu/written_ranges.h"
#include "runtime/clock.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {

using d3d_test::kColour;
using vavodo_test::FakeD3dDevice;

// Guest address of the sampled textures, clear of the 640 x 480 surfaces below it: the one at
// 0x00400000 takes 0x12C000 bytes and ends at 0x0052C000.
constexpr uint32_t kTexture = 0x00600000u;

// Turns a diagnostic switch on or off for what follows.
void set_switch(const char* name, bool on) {
    // A null value removes the variable. The reset has to come after the change, so that the next
    // lookup reads the new setting and not a remembered one.
    mk_setenv(name, on ? "1" : nullptr);
    mk_env_reset_for_tests();
}

// Everything written to the log while `what` runs.
template <class F>
std::string logged(F what) {
    // Captures of stderr cannot be nested, so `what` must not call logged() or start a capture
    // itself.
    testing::internal::CaptureStderr();
    what();
    return testing::internal::GetCapturedStderr();
}

// The time test_clock() reports, in milliseconds; it stands still until a test moves it, which
// makes the two-second limit exact.
uint64_t s_now_ms;
uint64_t test_clock() {
    return s_now_ms;
}

// Fills in the guest's stage state by hand, lets gpu_bind_stages() turn it into views, samplers
// and constants, and reads back what the fake device has bound. Tests that need a render surface
// make it themselves.
class Stages : public d3d_test::PipelineBackEnd {
public:
    void ready() override { s_gpu.color_offset = 0; }
    // Stage k samples a swizzled A8R8G8B8 texture (w × h) at `addr`, filled with `value`.
    static void texture_stage(int k, uint32_t addr, uint32_t w, uint32_t h, uint32_t value, uint32_t format = 0x06) {
        // All texels are alike, so the same bytes serve a swizzled and a linear layout.
        for (uint32_t i = 0; i < w * h; i++) memcpy(vavodo_host(addr + 4 * i), &value, 4);
        sw_stage& s = s_stage[k];
        // A linear texture gives its row length of w * 4 bytes; a swizzled one has 0 there.
        s.tex = {addr, w, h, format == 0x06 ? 0 : w * 4, format, 1, 1, 1};
        s.enabled = 1;
        // Swizzled textures are sampled with coordinates from 0 to 1, linear ones with coordinates
        // in texels, which the shader has to scale.
        s.normalised = format == 0x06;
        s.bilinear = 1;
        s.mipmapped = 0;
        s.mode = 1;
        s_tex_used[k] = 1;
    }
    plat_d3d_srv* bound_view(int k) { return dev().bound().views[k]; }
    const plat_d3d_sampler_desc& sampler(int k) { return FakeD3dDevice::desc_of(dev().bound().samplers[k]); }
};

TEST_F(Stages, ARenderTargetIsSampledThroughItsView) {
    colour_surface(kColour, 640, 480);
    ASSERT_EQ(gpu_bind_targets(0), 1);
    gsurf* rt = g_cur_rt;
    texture_stage(0, kColour, 640, 480, 0, 0x12);  // linear, unnormalised coordinates
    gpu_bind_stages();
    // The stage gets the surface's own view, not a copy decoded from guest memory, so it sees what
    // the card has drawn.
    EXPECT_EQ(bound_view(0), rt->srv);
    EXPECT_EQ(g_stg_dyn, 1);
    EXPECT_EQ(g_psc.sflags[0], PSF_BOUND | PSF_USED);
    // Multiplying by 1/640 and 1/480 turns texel coordinates into the 0 to 1 range the device
    // samples with.
    EXPECT_EQ(g_psc.sscale[0][0], 1.0f / 640);
    EXPECT_EQ(g_psc.sscale[0][1], 1.0f / 480);
    // A depth surface as a texture.
    gsurf* z = gsurf_get(0x00400000u, 640, 480, 1);
    ASSERT_NE(z, nullptr);
    texture_stage(1, 0x00400000u, 640, 480, 0, 0x12);
    gpu_bind_stages();
    EXPECT_EQ(bound_view(1), z->srv);
    EXPECT_EQ(g_psc.sflags[1] & PSF_DEPTH, PSF_DEPTH);
    // The depth flag has to be in the shader key as well as in the constants, so that a stage
    // reading depth gets a pixel shader of its own.
    EXPECT_EQ(g_pskey.sflags[1] & PSF_DEPTH, PSF_DEPTH);
}

TEST_F(Stages, TheSurfaceOfTheStagesSizeWins) {
    gsurf* colour = gsurf_get(kColour, 256, 256, 0);
    gsurf* depth = gsurf_get(kColour, 512, 512, 1);
    ASSERT_TRUE(colour && depth);
    colour->drawn = 5;
    depth->drawn = 9;  // drawn later
    // With equal content on both, the drawing order alone decides when neither surface has the
    // stage's size.
    colour->content = depth->content = 0;
    // Starts at a value that is neither answer, so an output left unwritten would show.
    int is_depth = -1;
    EXPECT_EQ(gpu_surface_for_texture(kColour, 256, 256, &is_depth), colour);
    EXPECT_EQ(is_depth, 0);
    EXPECT_EQ(gpu_surface_for_texture(kColour, 512, 512, &is_depth), depth);
    EXPECT_EQ(is_depth, 1);
    // Neither of the stage's size: the later content, then the later drawing.
    EXPECT_EQ(gpu_surface_for_texture(kColour, 64, 64, &is_depth), depth);
    colour->content = 3;
    // The colour surface was drawn earlier (5 against 9), but its content is now newer (3 against
    // 0), and content is compared first.
    EXPECT_EQ(gpu_surface_for_texture(kColour, 64, 64, &is_depth), colour);
    mk_setenv("VAVODO_SURF_OLDWR", "1");
    mk_env_reset_for_tests();
    // With the switch on, not even the matching size counts: a 256 x 256 request gets the 512 x
    // 512 depth surface because it was drawn last.
    EXPECT_EQ(gpu_surface_for_texture(kColour, 256, 256, &is_depth), depth) << "by drawing alone";
    mk_setenv("VAVODO_SURF_OLDWR", nullptr);
    mk_env_reset_for_tests();
}

// VAVODO_SURF_LOG2: a surface chosen against the latest binding is logged on
// its 1st, 501st, ... occurrence, for at most 16 addresses.
TEST_F(Stages, TheSecondSurfaceLog) {
    for (bool on : {true, false}) {
        set_switch("VAVODO_SURF_LOG2", on);
        // Surfaces and log counters start afresh in both passes; otherwise the pass with the
        // switch off could stay silent just because its addresses had been noted already.
        gsurf_free_all();
        gpu_stages_reset_for_tests();
        gsurf* colour = gsurf_get(kColour, 256, 256, 0);
        gsurf* depth = gsurf_get(kColour, 512, 512, 1);
        ASSERT_TRUE(colour && depth);
        colour->drawn = 5;
        depth->drawn = 9;
        colour->content = 3;
        depth->content = 7;
        // Here size and latest binding agree on the depth surface. Such a choice is not counted
        // either, since the first line still comes at n = 1 below.
        EXPECT_EQ(logged([] { gpu_surface_for_texture(kColour, 512, 512, nullptr); }), "")
            << "the latest binding chosen";
        const std::string line = "  [SURF2] 00200000: sampled colour 256x256 (written 3), by binding it was zeta "
                                 "512x512 (written 7)\n";
        std::vector<int> lines_at;
        // The colour surface wins by size although the depth surface was bound later, so every
        // call in this loop counts: lines come at 1, 501 and 1001.
        for (int n = 1; n <= 1001; n++) {
            const std::string log = logged([] { gpu_surface_for_texture(kColour, 256, 256, nullptr); });
            if (log.empty()) continue;
            lines_at.push_back(n);
            EXPECT_EQ(log, line) << n;
        }
        const std::vector<int> expected = on ? std::vector<int>{1, 501, 1001} : std::vector<int>{};
        EXPECT_EQ(lines_at, expected) << on;
        // Fifteen more addresses are noted; the seventeenth is not.
        for (uint32_t k = 1; k <= 16; k++) {
            const uint32_t addr = 0x01000000u + 0x10000u * k;
            gsurf* c = gsurf_get(addr, 16, 16, 0);
            gsurf* z = gsurf_get(addr, 32, 32, 1);
            ASSERT_TRUE(c && z) << k;
            // Makes the depth surface the later binding, so that choosing the colour surface by
            // size goes against it. kColour took the first of the 16 places, so k = 15 takes the
            // last and k = 16 finds none.
            z->drawn = c->drawn + 1;
            const std::string log = logged([addr] { gpu_surface_for_texture(addr, 16, 16, nullptr); });
            EXPECT_EQ(!log.empty(), on && k < 16) << k;
        }
    }
    set_switch("VAVODO_SURF_LOG2", false);
}

TEST_F(Stages, SamplersByKey) {
    struct Row {
        uint32_t mode, d3d;
    };
    // Modes 1 to 4 pass through as D3D11 address modes; 0 and 5 are outside that range and become
    // 3, clamp.
    for (const Row& r : {Row{0, 3}, Row{1, 1}, Row{2, 2}, Row{3, 3}, Row{4, 4}, Row{5, 3}}) {
        texture_stage(0, kTexture, 8, 8, 0xFF102030u);
        s_stage[0].tex.wrap_u = r.mode;
        s_stage[0].tex.wrap_v = 1;
        gpu_bind_stages();
        ASSERT_NE(dev().bound().samplers[0], nullptr);
        EXPECT_EQ(sampler(0).address_u, r.d3d) << r.mode;
        EXPECT_EQ(sampler(0).address_v, 1u);
        EXPECT_EQ(sampler(0).address_w, 3u);
        // The guest's mode goes into the key from bit 16 before it is mapped, so 0, 3 and 5 are
        // three keys although all of them clamp.
        const uint64_t key[3] = {1ull | 1ull << 8 | uint64_t{r.mode} << 16, 0, 0};
        EXPECT_NE(gstate_find(&g_smp_c, key), nullptr) << r.mode;
    }
    const int made = dev().count(FakeD3dDevice::SAMPLER);
    gpu_bind_stages();
    // Goes back to mode 1, whose sampler the loop already made; the cache must find it again
    // instead of creating another.
    s_stage[0].tex.wrap_u = 1;
    gpu_bind_stages();
    EXPECT_EQ(dev().count(FakeD3dDevice::SAMPLER), made) << "one creation per key";
    // Point sampling, and mipmapping on a mip-mapped stage with a cache texture.
    s_stage[0].bilinear = 0;
    gpu_bind_stages();
    EXPECT_EQ(sampler(0).filter, PLAT_D3D_FILTER_POINT);
    // Without mipmapping the sampler is held to the top level.
    EXPECT_EQ(sampler(0).max_lod, 0.0f);
    s_stage[0].bilinear = 1;
    s_stage[0].mipmapped = 1;
    // The value 8 is not part of the key checked below. A sampler made with another setting would
    // still be found under it, which is why a change of anisotropy in the menu has to empty the
    // cache; here no mipmapped sampler exists yet.
    g_aniso = 8;
    gpu_bind_stages();
    EXPECT_EQ(sampler(0).filter, PLAT_D3D_FILTER_ANISOTROPIC);
    EXPECT_EQ(sampler(0).max_anisotropy, 8u);
    // In effect no limit, so all levels of the texture can be used.
    EXPECT_GT(sampler(0).max_lod, 1e30f);
    // Mipmapping sets the upper 32 bits of the first key word, which keeps this sampler apart from
    // the unmipmapped one with the same address modes.
    const uint64_t mip_key[3] = {1ull | 1ull << 8 | 1ull << 16 | 0xFFFFFFFFull << 32, 0, 0};
    EXPECT_NE(gstate_find(&g_smp_c, mip_key), nullptr);
}

TEST_F(Stages, ConstantsAreUploadedOnlyWhenTheyChange) {
    texture_stage(0, kTexture, 8, 8, 0xFF102030u);
    s_3d.alpha_test = 1;
    s_3d.alpha_func = 4;
    s_3d.alpha_ref = 0x40;
    // One hex digit for each stage from stage 1 up: 0x321 gives 1, 2 and 3 to stages 1 to 3, and
    // stage 0 gets 0.
    s_dot_map = 0x321;
    // Stage 2 has its input in bit 20 and stage 3 in the two bits from 21, so this sets 1 for
    // stage 2 and 2 for stage 3.
    s_other_in = 1u << 20 | 2u << 21;
    gpu_bind_stages();
    const auto& psc = FakeD3dDevice::buffer_of(g_cb_ps);
    ASSERT_EQ(memcmp(psc.bytes.data(), &g_psc, sizeof g_psc), 0);
    EXPECT_EQ(g_psc.atest[0], 1);
    EXPECT_EQ(g_psc.atest[2], 0x40);
    EXPECT_EQ(g_psc.atest[3], 1);
    EXPECT_EQ(g_psc.sdot[0], 0);
    EXPECT_EQ(g_psc.sdot[1], 1);
    EXPECT_EQ(g_psc.sdot[2], 2);
    EXPECT_EQ(g_psc.sdot[3], 3);
    EXPECT_EQ(g_psc.sinp[2], 1);
    EXPECT_EQ(g_psc.sinp[3], 2);
    // The comparison also goes into the shader key, while the reference value 0x40 travels in the
    // constants, where it can change without another shader.
    EXPECT_EQ(g_pskey.atest_func, 4);
    const int updates = dev().count(FakeD3dDevice::UPDATE);
    gpu_bind_stages();
    EXPECT_EQ(dev().count(FakeD3dDevice::UPDATE), updates) << "unchanged bytes";
    s_3d.alpha_ref = 0x41;
    gpu_bind_stages();
    EXPECT_EQ(dev().count(FakeD3dDevice::UPDATE), updates + 1);
    // After this the back end no longer knows what the device holds, so even identical bytes have
    // to be sent again.
    gpu_forget_bound();
    gpu_bind_stages();
    EXPECT_EQ(dev().count(FakeD3dDevice::UPDATE), updates + 2) << "a forgotten shadow uploads again";
}

TEST_F(Stages, OnlyTheChangedRangeIsSet) {
    for (int k = 0; k < 4; k++) texture_stage(k, kTexture + 0x1000 * k, 8, 8, 0xFF000000u + k);
    gpu_bind_stages();
    dev().clear_log();
    gpu_bind_stages();
    // A second binding of the same stages sends neither views nor samplers.
    for (const std::string& l : dev().log()) EXPECT_EQ(l.rfind("set_ps_", 0), std::string::npos) << l;
    texture_stage(2, kTexture + 0x8000, 8, 8, 0xFF0000FFu);
    dev().clear_log();
    gpu_bind_stages();
    std::vector<std::string> sets;
    for (const std::string& l : dev().log())
        if (l.rfind("set_ps_", 0) == 0) sets.push_back(l);
    // The numbers are the first slot and the count: stage 2 alone got another texture, so one view
    // is set and its neighbours stay untouched.
    EXPECT_EQ(sets, (std::vector<std::string>{"set_ps_views 2 1"})) << "same sampler key: views only";
    // New targets: every stage again.
    g_sh.stages_valid = 0;
    dev().clear_log();
    gpu_bind_stages();
    sets.clear();
    for (const std::string& l : dev().log())
        if (l.rfind("set_ps_", 0) == 0) sets.push_back(l);
    EXPECT_EQ(sets, (std::vector<std::string>{"set_ps_views 0 4", "set_ps_samplers 0 4"}));
}

TEST_F(Stages, AStageWithoutATextureLosesItsBoundFlag) {
    texture_stage(0, kTexture, 8, 8, 0);
    // Changed after the texels were written, so guest memory still holds 8 x 8 of them. The stage
    // remains enabled; it just ends up with a null view, and the cleared flag tells the shader so.
    s_stage[0].tex.width = 4096;  // not decoded
    gpu_bind_stages();
    EXPECT_EQ(g_psc.sflags[0] & PSF_BOUND, 0);
    EXPECT_EQ(bound_view(0), nullptr);
}

TEST_F(Stages, FrameTextureLists) {
    // More keys than one frame's list holds, to reach its limit of 512.
    for (uint32_t k = 1; k <= 600; k++) fhash_note(k);
    fhash_note(5);
    uint32_t got[1024] = {};
    // Queries answer from the last finished frame. Keys noted now become visible when
    // fhash_switch() ends the frame.
    EXPECT_EQ(xbox_FrameTextureList(got, 1024), 0u) << "no complete frame yet";
    fhash_switch();
    EXPECT_EQ(xbox_FrameTextureList(got, 1024), 512u) << "the 513th is not listed";
    EXPECT_EQ(got[511], 512u);
    EXPECT_EQ(xbox_FrameUsedTexture(512), 1);
    EXPECT_EQ(xbox_FrameUsedTexture(513), 0);
    // The count returned is what was copied, so it is cut to the caller's capacity and not to the
    // length of the list.
    EXPECT_EQ(xbox_FrameTextureList(got, 10), 10u) << "a smaller capacity";
    fhash_note(9999);  // the frame being drawn
    EXPECT_EQ(xbox_FrameUsedTexture(9999), 0);
    // The switch also drops the older list: 9999 comes in, and the 512 keys from before are gone.
    fhash_switch();
    EXPECT_EQ(xbox_FrameUsedTexture(9999), 1);
    EXPECT_EQ(xbox_FrameUsedTexture(512), 0);
    EXPECT_EQ(xbox_FrameTextureList(got, 1024), 1u);
    // A decoded texture bound is listed by its key.
    texture_stage(0, kTexture, 8, 8, 0xFF102030u);
    gpu_bind_stages();
    fhash_switch();
    EXPECT_EQ(xbox_FrameUsedTexture(s_texc_last_hash), 1);
}

// --- the card level -------------------------------------------------------------

TEST_F(Stages, CardTexturesUploadOnANewDecodeVersion) {
    texture_stage(0, kTexture, 8, 8, 0xFF102030u);
    gpu_bind_stages();
    EXPECT_EQ(dev().count(FakeD3dDevice::UPDATE_TEXTURE), 1);
    plat_d3d_srv* v = bound_view(0);
    ASSERT_NE(v, nullptr);
    // The reference is kept for the rest of the test; reading the changed texel through it later
    // shows that this texture was updated and not replaced.
    auto& tex = FakeD3dDevice::texture_of(FakeD3dDevice::view_of(v).texture);
    EXPECT_EQ(tex.texel(3, 3), 0xFF102030u);
    // The memo: no texc_get, no index.
    s_texc_last_hash = 0xDEADBEEFu;
    gpu_bind_stages();
    EXPECT_EQ(s_texc_last_hash, 0xDEADBEEFu) << "answered by the memo";
    // A new check epoch, same bytes: decoded nothing, uploaded nothing.
    g_pb_runs.fetch_add(1);
    gpu_bind_stages();
    EXPECT_EQ(dev().count(FakeD3dDevice::UPDATE_TEXTURE), 1);
    // Changed bytes in a new epoch: a new decode, one upload.
    texture_stage(0, kTexture, 8, 8, 0xFF405060u);
    // Rewriting the guest bytes is not enough by itself; the new epoch is what makes the binding
    // look at them again.
    g_pb_runs.fetch_add(1);
    gpu_bind_stages();
    EXPECT_EQ(dev().count(FakeD3dDevice::UPDATE_TEXTURE), 2);
    EXPECT_EQ(tex.texel(0, 0), 0xFF405060u);
    EXPECT_EQ(bound_view(0), v) << "the same card texture";
    mk_setenv("VAVODO_TEX_NO_MEMO", "1");
    mk_env_reset_for_tests();
    s_texc_last_hash = 0xDEADBEEFu;
    gpu_bind_stages();
    EXPECT_NE(s_texc_last_hash, 0xDEADBEEFu) << "without the memo the cache is asked";
    mk_setenv("VAVODO_TEX_NO_MEMO", nullptr);
    mk_env_reset_for_tests();
}

TEST_F(Stages, MipmapsOnlyForSwizzledOrCompressedTextures) {
    struct Row {
        uint32_t format;
        int mips;
        // 0 stands for the full chain, which for 16 x 16 is 5 levels: 16, 8, 4, 2 and 1.
        uint32_t levels;
    };
    const Row rows[] = {{0x06, 1, 0}, {0x12, 1, 1}, {0x06, 0, 1}};
    uint32_t addr = kTexture;
    for (const Row& r : rows) {
        g_mips = r.mips;
        // A new address for each row, so that no row finds the card texture of the one before with
        // its level count.
        addr += 0x10000;
        texture_stage(0, addr, 16, 16, 0xFF00FF00u, r.format);
        const int mips_made = dev().count(FakeD3dDevice::GENERATE_MIPS);
        gpu_bind_stages();
        const auto& t = FakeD3dDevice::texture_of(FakeD3dDevice::view_of(bound_view(0)).texture);
        EXPECT_EQ(t.desc.levels, r.levels ? r.levels : 5u) << std::hex << r.format << " " << r.mips;
        // A full chain is filled from the top level once, right after the upload; a texture with
        // one level needs no such call.
        EXPECT_EQ(dev().count(FakeD3dDevice::GENERATE_MIPS) - mips_made, r.levels ? 0 : 1);
    }
}

// VAVODO_TEX_STATS sorts every lookup of the card level and logs the sorts
// every two seconds, then starts again.
TEST_F(Stages, TextureLookupStatistics) {
    mk_clock_override_for_tests(test_clock);
    for (bool on : {true, false}) {
        set_switch("VAVODO_TEX_STATS", on);
        // Both levels are emptied, so that the first binding of either pass is a miss and the
        // counts below hold for both.
        gtex_reset_for_tests();
        texc_reset_for_tests();
        s_now_ms = 10000;
        // Six bindings fall inside the first two seconds; the seventh, at 12000, brings the line
        // and is counted in it. The five sorts add up to the total, 1 + 3 + 1 + 1 + 1 = 7, while
        // "linear" is an extra count on top of them.
        const std::string first = logged([] {
            texture_stage(0, kTexture, 8, 8, 0xFF102030u);
            gpu_bind_stages();  // another texture: the memo is empty
            gpu_bind_stages();  // a hit
            g_pb_runs.fetch_add(1);
            gpu_bind_stages();  // a new check epoch
            // Moves the write generation on, as a write by the GPU does; the memo's answer is then
            // no longer good even within the same epoch.
            s_wgen++;
            gpu_bind_stages();  // the GPU wrote
            set_switch("VAVODO_TEX_NO_MEMO", true);
            gpu_bind_stages();  // other: the memo is not asked
            set_switch("VAVODO_TEX_NO_MEMO", false);
            // One millisecond short of two seconds after the first lookup at 10000.
            s_now_ms = 11999;
            texture_stage(0, kTexture + 0x10000, 8, 8, 0xFF000000u, 0x12);
            gpu_bind_stages();  // another texture, linear
        });
        EXPECT_EQ(first.find("[TEXSTAT]"), std::string::npos) << "not two seconds yet: " << first;
        s_now_ms = 12000;
        const std::string second = logged([] {
            texture_stage(0, kTexture + 0x20000, 8, 8, 0xFF0000FFu);
            gpu_bind_stages();  // another texture
        });
        const std::string runs = std::to_string(g_pb_runs.load());
        EXPECT_EQ(second, on ? "  [TEXSTAT] binds 7: hit 1, other texture 3, new check epoch 1, GPU wrote 1, "
                               "other 1; linear 1; runs " + runs + "\n"
                             : "");
        s_now_ms = 14000;
        // The texture is the one bound last, so the new epoch is the sole reason for this miss.
        g_pb_runs.fetch_add(1);
        const std::string third = logged([] { gpu_bind_stages(); });
        EXPECT_EQ(third, on ? "  [TEXSTAT] binds 1: hit 0, other texture 0, new check epoch 1, GPU wrote 0, "
                              "other 0; linear 0; runs " + std::to_string(g_pb_runs.load()) + "\n"
                            : "")
            << "counted afresh from the last line";
        s_now_ms = 16000;
        const std::string fourth = logged([] { gpu_bind_stages(); });
        EXPECT_EQ(fourth, on ? "  [TEXSTAT] binds 1: hit 1, other texture 0, new check epoch 0, GPU wrote 0, "
                               "other 0; linear 0; runs " + std::to_string(g_pb_runs.load()) + "\n"
                             : "")
            << "a hit that brings the line is counted in it";
    }
    set_switch("VAVODO_TEX_STATS", false);
    mk_clock_override_for_tests(nullptr);
}

// Replacement pictures for the card level.
struct Pictures {
    // The size is fixed from the start, because the back end is handed pointers to these entries
    // and growing the vector would move them.
    std::vector<ultra_entry> entries = std::vector<ultra_entry>(8);
    std::vector<int32_t> requested, released;
    // The fakes capture nothing, so they reach the running test's pictures through this pointer;
    // SetUp() has to set it before anything is bound.
    static Pictures*& current() {
        static Pictures* p;
        return p;
    }
};

// Replaces the picture loader with fakes: the texel value names the picture, and requests and
// releases are recorded. An entry's state moves from 0, not loaded, to 2, loaded, then to 3 once
// it is a card texture, or to -1 when it was refused.
class Replacements : public Stages {
public:
    Pictures pictures;
    // Shared by all pictures of a test, which hold plain pointers into it; picture() must
    // therefore be called after any assign() that changes its size.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 20, 0x5A);
    int32_t next_index = 0;
    void SetUp() override {
        Stages::SetUp();
        Pictures::current() = &pictures;
        ultra_link_fakes f{};
        f.on = [] { return g_ultra_on = 1; };
        f.lookup = [](uint32_t, const uint32_t* texels, uint32_t, uint32_t) -> int32_t {
            return static_cast<int32_t>(texels[0] & 0xFF);  // the test picks the index by the texel
        };
        f.request = [](int32_t i) { Pictures::current()->requested.push_back(i); };
        f.gpu_on = [] { return 1; };
        f.entry = [](int32_t i) -> ultra_entry* {
            auto& e = Pictures::current()->entries;
            // An index outside the table gives null instead of a pointer past the entries.
            return i >= 0 && static_cast<size_t>(i) < e.size() ? &e[static_cast<size_t>(i)] : nullptr;
        };
        f.release_data = [](ultra_entry* e) {
            // The position in the vector gives the index back, so the tests can tell which picture
            // was released.
            Pictures::current()->released.push_back(static_cast<int32_t>(e - Pictures::current()->entries.data()));
            e->data = nullptr;
            e->size = 0;
        };
        ultra_link_set_fakes_for_tests(f);
        // Depth test and write are on by default, because a clamped texture drawn without depth
        // writes can be kept out as sky.
        s_3d.depth_test = 1;
        s_3d.depth_write = 1;
    }
    // Marks entry `i` as loaded. The size is passed separately from the dimensions and not checked
    // here, so a test can claim more levels than its bytes hold.
    void picture(int32_t i, uint32_t w, uint32_t h, uint32_t levels, size_t size, const char* name = "pics/a.dds") {
        ultra_entry& e = pictures.entries[static_cast<size_t>(i)];
        e.state.store(2);
        e.data = bytes.data();
        e.size = size;
        e.width = w;
        e.height = h;
        e.levels = levels;
        e.name = name;
    }
    // Stage 0 samples a texture that pairs with replacement `i`.
    void bind(int32_t i, uint32_t width = 8) {
        // Each picture has its own guest address and carries its index in the low byte of every
        // texel, where the fake lookup finds it.
        texture_stage(0, kTexture + 0x10000 * static_cast<uint32_t>(i), width, 8, 0xFF000000u | static_cast<uint32_t>(i));
        gpu_bind_stages();
    }
};

TEST_F(Replacements, ALoadedPictureBecomesACardTexture) {
    picture(1, 64, 64, 7, 64 * 64 * 2);
    bind(1);
    ultra_entry& e = pictures.entries[1];
    EXPECT_EQ(e.state.load(), 3);
    EXPECT_EQ(pictures.released, (std::vector<int32_t>{1})) << "the loaded data go";
    ASSERT_NE(bound_view(0), nullptr);
    const auto& t = FakeD3dDevice::texture_of(FakeD3dDevice::view_of(bound_view(0)).texture);
    EXPECT_EQ(t.desc.format, PLAT_DXGI_FORMAT_BC7_UNORM);
    EXPECT_EQ(t.desc.levels, 7u);
    EXPECT_EQ(t.levels[0][0], 0x5A);
    EXPECT_EQ(s_ultra_used, 1);
    EXPECT_EQ(sampler(0).filter, PLAT_D3D_FILTER_LINEAR) << "replacements are filtered";
    EXPECT_GT(g_ultra_bytes, 0u);
    // Not loaded yet: requested, and the card copy draws meanwhile.
    pictures.entries[2].state.store(0);
    bind(2);
    EXPECT_EQ(pictures.requested.back(), 2);
    // Asking for the picture must not change its state; that step belongs to the loader, whose
    // fake here does nothing but note the request.
    EXPECT_EQ(pictures.entries[2].state.load(), 0) << "the loader moves it on";
    EXPECT_EQ(s_ultra_pend, 1);
    EXPECT_NE(bound_view(0), nullptr);
}

TEST_F(Replacements, TheBudgetEvictsTheLeastRecentlyUsed) {
    mk_setenv("VAVODO_ULTRA_MB", "65");
    mk_env_reset_for_tests();
    // 4096 x 4096, one level: 16 MB each; the fifth goes over 65 MB.
    bytes.assign(16u << 20, 1);
    for (int32_t i = 1; i <= 5; i++) picture(i, 4096, 4096, 1, bytes.size());
    for (int32_t i = 1; i <= 4; i++) bind(i);
    // Bound a second time, picture 1 becomes more recent than 2; without this it would be the one
    // to go.
    bind(1);  // 2 is now the least recently used
    bind(5);
    EXPECT_EQ(pictures.entries[2].state.load(), 0) << "evicted back to 'not loaded'";
    for (int32_t i : {1, 3, 4, 5}) EXPECT_EQ(pictures.entries[static_cast<size_t>(i)].state.load(), 3) << i;
    // BC7 takes one byte per texel, so 4096 x 4096 is exactly 16 MB. Four pictures remaining means
    // that the evicted one was taken off the sum.
    EXPECT_EQ(g_ultra_bytes, 4ull * (16u << 20));
    mk_setenv("VAVODO_ULTRA_MB", nullptr);
    mk_env_reset_for_tests();
}

TEST_F(Replacements, ARefusedPictureFailsAlone) {
    picture(1, 64, 64, 1, 4096);
    picture(2, 64, 64, 1, 4096);
    dev().fail[FakeD3dDevice::TEXTURE] = PLAT_D3D_E_FAIL;
    // The limit is the number of textures made so far, so creation fails from the next one on.
    dev().fail_after[FakeD3dDevice::TEXTURE] = dev().count(FakeD3dDevice::TEXTURE);
    testing::internal::CaptureStderr();
    bind(1);
    bind(2);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pictures.entries[1].state.load(), -1);
    EXPECT_EQ(pictures.entries[2].state.load(), -1);
    const std::string line = "  [ULTRA] the graphics card took no BC7 texture: Ultra textures off\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // Searches again from just after the first match: both pictures fail, but the message comes
    // once.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "once";
    dev().fail[FakeD3dDevice::TEXTURE] = 0;
}

TEST_F(Replacements, LevelsAreClampedAndNeverOverRead) {
    // 1024 x 512 "with 20 levels": the chain has 11; the bytes hold exactly those.
    size_t chain = 0;
    // Blocks are 4 x 4 texels and 16 bytes, rounded up: width 1024 gives rows of 4096 bytes, and
    // widths 2 and 1 still take 16. Halving 1024 down to 1 makes 11 levels; the height reaches 1
    // earlier and stays there.
    for (uint32_t w = 1024, h = 512, l = 0; l < 11; l++, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
        chain += size_t{(w * 4 + 12) & ~15u} * ((h + 3) / 4);
    bytes.assign(chain, 7);
    picture(1, 1024, 512, 20, chain);
    bind(1);
    EXPECT_EQ(pictures.entries[1].state.load(), 3);
    const auto& t = FakeD3dDevice::texture_of(FakeD3dDevice::view_of(bound_view(0)).texture);
    EXPECT_EQ(t.desc.levels, 11u);
    // Bytes short of the levels claimed: refused, nothing read past them.
    bytes.assign(chain - 16, 7);
    // One block short, which is exactly the last level; the size check has to notice this before
    // that level is read.
    picture(2, 1024, 512, 11, bytes.size());
    bind(2);
    EXPECT_EQ(pictures.entries[2].state.load(), -1);
}

TEST_F(Replacements, TheSkyIsKeptOutForGood) {
    picture(1, 512, 512, 1, 512 * 512);
    // No depth writes, clamped addressing and a 256-wide texture together make this picture count
    // as sky.
    s_3d.depth_write = 0;
    texture_stage(0, kTexture + 0x10000, 256, 8, 0xFF000001u);
    s_stage[0].tex.wrap_u = s_stage[0].tex.wrap_v = 3;
    gpu_bind_stages();
    EXPECT_EQ(pictures.entries[1].state.load(), 2) << "never made";
    EXPECT_EQ(s_ultra_used, 0);
    s_3d.depth_write = 1;  // drawn differently later: still kept out
    // The new epoch makes the binding look the texture up again, so the refusal must come from the
    // remembered decision and not from the memo.
    g_pb_runs.fetch_add(1);
    gpu_bind_stages();
    EXPECT_EQ(pictures.entries[1].state.load(), 2);
    // Pack pictures and VAVODO_ULTRA_SKY are not kept out.
    picture(2, 512, 512, 1, 512 * 512, "textures_ultra/sky.dds");
    s_3d.depth_write = 0;
    texture_stage(0, kTexture + 0x20000, 256, 8, 0xFF000002u);
    s_stage[0].tex.wrap_u = s_stage[0].tex.wrap_v = 3;
    gpu_bind_stages();
    EXPECT_EQ(pictures.entries[2].state.load(), 3);
}

// VAVODO_ULTRA_STATELOG: one line for each new combination of depth test and
// write, address modes and texture key, for at most 2048 of them.
TEST_F(Replacements, TheStateLogNamesEachNewCombinationOnce) {
    struct Row {
        uint32_t key;
        int ztest, zwrite;
        uint32_t wrap_u, wrap_v;
        const char* line;  // null: seen before
    };
    // After the first row, one thing changes at a time: depth write, depth test, either address
    // mode, then the key. The last row repeats the third, so an older combination is remembered
    // and not just the latest.
    const Row rows[] = {
        {0xABCD, 1, 1, 1, 1, "  [USTATE] 0000ABCD 256x8 addr 1 1 ztest 1 zwrite 1 pics/rock.dds\n"},
        {0xABCD, 1, 1, 1, 1, nullptr},
        {0xABCD, 1, 0, 1, 1, "  [USTATE] 0000ABCD 256x8 addr 1 1 ztest 1 zwrite 0 pics/rock.dds\n"},
        {0xABCD, 0, 1, 1, 1, "  [USTATE] 0000ABCD 256x8 addr 1 1 ztest 0 zwrite 1 pics/rock.dds\n"},
        {0xABCD, 1, 1, 1, 2, "  [USTATE] 0000ABCD 256x8 addr 1 2 ztest 1 zwrite 1 pics/rock.dds\n"},
        {0xABCD, 1, 1, 4, 1, "  [USTATE] 0000ABCD 256x8 addr 4 1 ztest 1 zwrite 1 pics/rock.dds\n"},
        {0x1234, 1, 1, 1, 1, "  [USTATE] 00001234 256x8 addr 1 1 ztest 1 zwrite 1 pics/rock.dds\n"},
        {0xABCD, 1, 0, 1, 1, nullptr},
    };
    for (bool on : {true, false}) {
        set_switch("VAVODO_ULTRA_STATELOG", on);
        // Forgets the combinations seen in the first pass; otherwise the silence with the switch
        // off would prove nothing.
        gtex_reset_for_tests();
        picture(1, 64, 64, 1, 4096, "pics/rock.dds");
        sw_stage st{};
        st.tex = {kTexture, 256, 8, 0, 0x06, 1, 1, 1};
        for (const Row& r : rows) {
            // ultra_gpu_get() is called directly, with no decode before it, so the key it reads
            // has to be put in place by hand.
            s_texc_last_hash = r.key;
            s_3d.depth_test = static_cast<uint32_t>(r.ztest);
            s_3d.depth_write = static_cast<uint32_t>(r.zwrite);
            st.tex.wrap_u = r.wrap_u;
            st.tex.wrap_v = r.wrap_v;
            // The texture must come back whether or not a line is written, since the log only
            // watches.
            const std::string log = logged([&] { EXPECT_NE(ultra_gpu_get(1, st), nullptr); });
            EXPECT_EQ(log, on && r.line ? r.line : "") << std::hex << r.key << " " << r.ztest << r.zwrite << " "
                                                       << r.wrap_u << r.wrap_v;
        }
        // New keys up to the bound, and past it.
        const std::string log = logged([&] {
            for (uint32_t k = 0; k < 2100; k++) {
                s_texc_last_hash = 0x10000u + k;
                ultra_gpu_get(1, st);
            }
        });
        size_t lines = 0;
        for (size_t at = log.find("[USTATE]"); at != std::string::npos; at = log.find("[USTATE]", at + 1)) lines++;
        // The six rows above that have a line. That leaves 2048 - 6 = 2042 places, so k = 2041,
        // key 0x107F9, is the last one logged and 0x107FA finds no room.
        const size_t seen_before = 6;
        EXPECT_EQ(lines, on ? 2048 - seen_before : 0);
        EXPECT_EQ(log.find("000107F9") != std::string::npos, on) << "the 2048th combination";
        EXPECT_EQ(log.find("000107FA"), std::string::npos) << "the 2049th combination is not logged";
    }
    set_switch("VAVODO_ULTRA_STATELOG", false);
}

}  // namespace
