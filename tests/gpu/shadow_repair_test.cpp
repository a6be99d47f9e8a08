// Shadow-volume repair on the fake device: which draws arm and trigger it,
// its sizes and fill reference, the passes it makes, what it leaves bound
// for the game's own draw, and its failures (the game's draw still happens).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "d3d_test_util.h"
#include "gpu/draw_roads.h"
#include "gpu/present.h"
#include "gpu/raw_batch_buffers.h"
#include "gpu/shadow_repair.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {

using d3d_test::kColour;
using vavodo_test::FakeD3dDevice;

// The kinds of game draw that set_pass can set up. They differ only in the stencil test, the
// stencil operation and the colour mask, which is enough for the tests to tell which draws arm the
// repair, which trigger it and which do neither.
enum Pass { VOLUME, VOLUME_ZFAIL, VOLUME_COLOUR, SHADE, SHADE_EQUAL, NO_STENCIL };

class Shadows : public d3d_test::RunningBackEnd {
protected:
    // Prepares one small indexed draw that stays the same for the whole test. Its being indexed
    // matters: names() recognises the game's draws by that alone, as the repair's own draws are
    // not indexed.
    void ready() override {
        colour_surface(kColour, 64, 64);
        s_gpu.prim = 5;
        s_gpu.index_count = 3;
        for (uint32_t i = 0; i < 3; i++) s_gpu.index[i] = i;
        s_gpu.attr[0] = {0x00100000u, 2, 4, 16};
        s_3d.exec_mode = 0;
        s_vpd_len = 0;
        s_last_chg = 0;
    }
    // Undoes what the tests change outside the fixture, namely two switches and the global sample
    // count, so that a later test does not start with a forced radius or a multisampled target.
    void TearDown() override {
        mk_setenv("VAVODO_SHADOW_R", nullptr);
        mk_setenv("MK_SHLOG", nullptr);
        gpu_mb_reset_for_tests();
        g_msaa = 1;
        BackEnd::TearDown();
    }
    // Starts from a stencil that keeps its value and always passes, with one of the four colour
    // mask bytes set, and then changes just what makes the pass. Nothing leaks from the pass
    // before, but a field a test sets by hand is lost on the next call.
    static void set_pass(Pass p) {
        s_3d.stencil_test = p != NO_STENCIL;
        s_3d.stencil_zpass = s_3d.stencil_zfail = 0x1E00;  // keep
        s_3d.stencil_func = 0x0207;                        // always
        s_3d.stencil_func_mask = 0xFF;
        s_3d.stencil_ref = 0;
        s_3d.color_mask = 0x01000000u;
        switch (p) {
        case VOLUME: s_3d.stencil_zpass = 0x8507; break;
        case VOLUME_ZFAIL: s_3d.stencil_zfail = 0x1E03; break;
        case VOLUME_COLOUR:
            s_3d.stencil_zpass = 0x1E02;
            s_3d.color_mask = 0x01010101u;
            break;
        case SHADE:
            s_3d.stencil_func = 0x0205;
            s_3d.color_mask = 0x01010101u;
            break;
        case SHADE_EQUAL:
            s_3d.stencil_func = 0x0202;
            s_3d.color_mask = 0x01010101u;
            break;
        case NO_STENCIL: break;
        }
    }
    // Resets the stencil state before drawing. A test that needs a different stencil mask has to
    // call set_pass, change the field and then call gpu_draw_on_card itself, since going through
    // here would put 0xFF back.
    void draw(Pass p) {
        set_pass(p);
        gpu_draw_on_card();
    }
    // The draws since `from`: "game" for the game's own, else the repair
    // shader's name.
    std::vector<std::string> names(size_t from) {
        std::vector<std::string> out;
        const auto all = dev().draws();
        for (size_t i = from; i < all.size(); i++) {
            const auto* ps = all[i].bound.ps;
            out.push_back(all[i].indexed ? "game"
                          : ps == g_ps_sh_one  ? "one"
                          : ps == g_ps_sh_down ? "down"
                          : ps == g_ps_sh_dil  ? "dil"
                          : ps == g_ps_sh_ero  ? "ero"
                          : ps == g_ps_sh_fill ? "fill"
                                               : "other");
        }
        return out;
    }
    // The full sequence of a repaired shading pass, eight draws. Other tests index into it from
    // the start of the pass: 0 is the mask, 1 the reduction, 2 to 5 the closing passes, 6 the fill
    // and 7 the game's draw.
    static std::vector<std::string> repaired_then_game() {
        return {"one", "down", "dil", "dil", "ero", "ero", "fill", "game"};
    }
};

TEST_F(Shadows, AShadingPassAfterAVolumePassIsRepairedOnce) {
    using V = std::vector<std::string>;
    struct Row {
        const char* what;
        std::vector<Pass> passes;
        V last;  // the draws of the last pass
        // Total since the reset, not for the last pass alone: with two shading passes the last one
        // draws just the game's draw, yet the total stays 1.
        uint32_t repairs;
    };
    const Row rows[] = {
        {"volume then shading", {VOLUME, SHADE}, repaired_then_game(), 1},
        {"a second shading pass", {VOLUME, SHADE, SHADE}, {"game"}, 1},
        {"a volume by its depth-fail operation", {VOLUME_ZFAIL, SHADE}, repaired_then_game(), 1},
        {"shading with no volume pass", {SHADE}, {"game"}, 0},
        {"a volume pass that also writes colour", {VOLUME_COLOUR, SHADE}, {"game"}, 0},
        {"a pass that is no shading pass keeps it armed", {VOLUME, SHADE_EQUAL, SHADE}, repaired_then_game(), 1},
        {"stencil off is neither", {VOLUME, NO_STENCIL, SHADE}, repaired_then_game(), 1},
    };
    for (const Row& r : rows) {
        shadow_repair_reset_for_tests();
        size_t from = 0;
        for (Pass p : r.passes) {
            // Overwritten before each pass, so after the loop it marks where the last pass began.
            from = dev().draws().size();
            draw(p);
        }
        EXPECT_EQ(names(from), r.last) << r.what;
        EXPECT_EQ(g_slow_shadow_n, r.repairs) << r.what;
        // Holds for each row because they all end in a shading pass, which either uses up the
        // armed state or finds none.
        EXPECT_EQ(g_sh_pending, 0) << r.what;
    }
}

// The rows fit a divisor of half the factor, rounded down but at least 1, and a radius of base
// times factor over divisor, held to 0 to 24. For base 1 at factor 5 the divisor is 2 and 5 / 2 =
// 2.5 is expected as 3. The bases of two billion check that the product, too large for a 32-bit
// int, is still held to the range.
TEST_F(Shadows, SizesFollowTheResolutionFactor) {
    struct Row {
        int base;
        float factor;
        uint32_t d;
        int r;
    };
    const Row rows[] = {{2, 1, 1, 2},  {2, 2, 1, 4},          {2, 4, 2, 4},        {2, 8, 4, 4},
                        {2, 12, 6, 4}, {30, 1, 1, 24},        {3, 3, 1, 9},        {1, 5, 2, 3},
                        {24, 1, 1, 24}, {2000000000, 8, 4, 24}, {-2000000000, 8, 4, 0}, {0, 2, 1, 0}};
    for (const Row& r : rows) {
        const shadow_sizes s = shadow_repair_sizes(r.base, r.factor, r.factor / 2);
        EXPECT_EQ(s.d, r.d) << r.base << " at " << r.factor;
        EXPECT_EQ(s.r, r.r) << r.base << " at " << r.factor;
    }
    // The larger factor of the two decides.
    EXPECT_EQ(shadow_repair_sizes(2, 1, 8).d, 4u);
}

TEST_F(Shadows, TheRadiusSwitchReachesThePassesOrTurnsTheRepairOff) {
    struct Row {
        const char* value;
        float radius;  // 0: no repair
    };
    // Read as the settings file reads numbers, and held to the radii the
    // passes can use.
    const Row rows[] = {{"30", 24},         {"5", 5},     {"0", 0},    {"-3", 0}, {"2000000000", 24},
                        {"2e9", 2},         {"-1", 0},    {"text", 0}, {"", 2},   {" +7", 7}};
    // The switch is set first, then the settings and the repair are reset, and only then does the
    // volume pass arm it, so a value from the row before cannot survive. In "2e9" reading stops at
    // the letter, which gives 2 and not the upper limit.
    for (const Row& r : rows) {
        mk_setenv("VAVODO_SHADOW_R", r.value);
        mk_env_reset_for_tests();
        shadow_repair_reset_for_tests();
        draw(VOLUME);
        const size_t from = dev().draws().size();
        draw(SHADE);
        const auto drawn = dev().draws();
        EXPECT_EQ(names(from).size(), r.radius > 0 ? 8u : 1u) << r.value;
        for (size_t i = from; i < drawn.size(); i++) {
            // Only the closing passes are checked for the radius. With a radius of 0 there are
            // none, and the draw count above is the whole check.
            if (drawn[i].bound.ps != g_ps_sh_dil && drawn[i].bound.ps != g_ps_sh_ero) continue;
            float c[4];
            // Guards the copy below, which reads four floats and would run past a shorter constant
            // buffer.
            ASSERT_EQ(drawn[i].ps_constants[2].size(), 16u);
            memcpy(c, drawn[i].ps_constants[2].data(), 16);
            EXPECT_EQ(c[0], r.radius) << r.value;
            EXPECT_EQ(c[2], 1.0f) << r.value << ": factor";
        }
    }
}

// The shading pass draws where the masked stencil differs from the masked reference, so the fill
// value must differ from it in a masked bit. The rows flip the lowest one: mask 0x180 with
// reference 0x01 gives 0x01 ^ 0x80 = 0x81. With mask 0 no value can differ, and 0 is expected.
TEST_F(Shadows, TheFillWritesAStencilValueTheShadingPassAccepts) {
    struct Row {
        uint32_t mask, ref;
        uint8_t fill;
    };
    for (const Row& r : {Row{0x0C, 0, 4}, Row{0, 1, 0}, Row{0xFF, 0, 1}, Row{0x180, 0x01, 0x81}, Row{0x80, 0x80, 0}}) {
        EXPECT_EQ(shadow_fill_ref(r.mask, r.ref), r.fill) << std::hex << r.mask << " " << r.ref;
    }
    // On the device: the fill pass's reference and states.
    draw(VOLUME);
    set_pass(SHADE);
    // Set after set_pass, which would overwrite it. The lowest bit of 0x0C is 4, hence the fill
    // reference of 4 expected below.
    s_3d.stencil_func_mask = 0x0C;
    const size_t from = dev().draws().size();
    gpu_draw_on_card();
    const auto drawn = dev().draws();
    // Must stop the test on a mismatch, because the fixed offsets used below would then point at
    // the wrong draws or past the end.
    ASSERT_EQ(names(from), repaired_then_game());
    const auto& fill = drawn[from + 6].bound;
    EXPECT_EQ(fill.stencil_ref, 4u);
    const plat_d3d_depth_desc& fd = FakeD3dDevice::desc_of(fill.depth);
    // In Direct3D's numbering 8 is always and 3 is replace. With depth off, the fill puts its
    // reference into the stencil wherever its shader keeps the pixel, whatever was there before.
    EXPECT_EQ(fd.depth_enable, 0u);
    EXPECT_EQ(fd.front.func, 8u);
    EXPECT_EQ(fd.front.pass, 3u);
    EXPECT_EQ(fd.stencil_write_mask, 0xFF);
    const plat_d3d_blend_desc& bd = FakeD3dDevice::desc_of(fill.blend);
    // Operation 5 is maximum and write mask 8 is alpha alone, so the fill can raise the target's
    // alpha but not lower it, and leaves the colours as they were.
    EXPECT_EQ(bd.op_alpha, 5u);
    EXPECT_EQ(bd.write_mask, 8u);
    EXPECT_EQ(fill.rtv, g_cur_rt->rtv);
    EXPECT_EQ(fill.dsv, g_cur_ds->dsv);
    EXPECT_EQ(fill.views[0], g_shm_srv[0]);
    EXPECT_EQ(fill.views[1], g_shm_srv[1]);
    // The mask pass tests as the game's shading pass does, and writes nothing.
    const auto& one = drawn[from].bound;
    const plat_d3d_depth_desc& md = FakeD3dDevice::desc_of(one.depth);
    EXPECT_EQ(md.stencil_read_mask, 0x0C);
    EXPECT_EQ(md.stencil_write_mask, 0);
    EXPECT_EQ(md.front.func, 6u) << "not equal";
    EXPECT_EQ(one.rtv, g_shm_rtv[0]);
    EXPECT_EQ(one.views[2], g_cur_rt->srv);
    // The closing passes work on the reduced masks, B and C in turn.
    EXPECT_EQ(drawn[from + 1].bound.rtv, g_shm_rtv[1]);
    EXPECT_EQ(drawn[from + 2].bound.views[0], g_shm_srv[1]);
    EXPECT_EQ(drawn[from + 2].bound.rtv, g_shm_rtv[2]);
    // The four closing passes alternate between the two masks, so the last one ends in mask 1, the
    // same one the fill reads as its second view.
    EXPECT_EQ(drawn[from + 5].bound.rtv, g_shm_rtv[1]);
}

TEST_F(Shadows, TheGameDrawsWithItsOwnStateAfterTheRepair) {
    s_3d.cull_enable = 1;
    s_3d.cull_face = 0x0405;
    draw(VOLUME);
    // Taken after a volume draw with the same culling, before the repair has run, as the reference
    // for what the game's next draw must get back.
    const auto game_raster = dev().bound().raster;
    const size_t from = dev().draws().size();
    draw(SHADE);
    const auto drawn = dev().draws();
    ASSERT_EQ(names(from), repaired_then_game());
    const auto& game = drawn.back().bound;
    EXPECT_EQ(game.raster, game_raster) << "culling and scissor as the game set them";
    EXPECT_EQ(game.rtv, g_cur_rt->rtv);
    EXPECT_EQ(game.dsv, g_cur_ds->dsv);
    EXPECT_EQ(game.viewport[2], static_cast<float>(g_cur_rt->tw));
    EXPECT_EQ(game.views[0], nullptr) << "no mask left in a stage";
    EXPECT_EQ(game.vs, g_vs);
    const plat_d3d_blend_desc& bd = FakeD3dDevice::desc_of(game.blend);
    EXPECT_EQ(bd.write_mask, 15u) << "the game's blend state, not the fill's";
    // Between the fill and the game's draw: the targets bound once (the
    // restore), blend and depth set again by the binders.
    std::vector<std::string> between;
    bool after_fill = false;
    // Walks the whole device log and keeps the state calls made after the latest non-indexed draw.
    // Each repair draw clears the list, so what remains at the end is the stretch from the fill to
    // the game's draw. The indexed draw stops the collecting.
    for (const std::string& line : dev().log()) {
        const std::string head = line.substr(0, line.find(' '));
        if (head == "draw") {
            after_fill = true;
            between.clear();
        } else if (after_fill && head != "draw_indexed") {
            if (head == "set_targets" || head == "set_blend_state" || head == "set_depth_state") between.push_back(head);
        } else if (head == "draw_indexed") {
            after_fill = false;
        }
    }
    EXPECT_EQ(std::count(between.begin(), between.end(), "set_targets"), 1);
    EXPECT_GE(std::count(between.begin(), between.end(), "set_blend_state"), 2) << "unbound, then the game's";
    EXPECT_GE(std::count(between.begin(), between.end(), "set_depth_state"), 1);
}

TEST_F(Shadows, AMultisampledTargetGetsAMultisampledMask) {
    g_msaa = 2;
    draw(VOLUME);
    ASSERT_NE(g_cur_rt->ms_tex, nullptr);
    // Cleared by hand so that the 1 checked further down has to come from the shading pass, not
    // from the volume pass before it.
    g_cur_rt->resolve_needed = 0;
    const int resolves = dev().count(FakeD3dDevice::RESOLVE);
    const size_t from = dev().draws().size();
    draw(SHADE);
    ASSERT_EQ(names(from), repaired_then_game());
    EXPECT_EQ(g_shm_n, 2u);
    ASSERT_NE(g_shm_mtex, nullptr);
    EXPECT_EQ(FakeD3dDevice::texture_of(g_shm_mtex).desc.samples, 2u);
    EXPECT_EQ(FakeD3dDevice::texture_of(g_shm_mtex).desc.format, PLAT_DXGI_FORMAT_R8_UNORM);
    EXPECT_EQ(dev().draws()[from].bound.rtv, g_shm_mrtv);
    EXPECT_EQ(dev().count(FakeD3dDevice::RESOLVE), resolves + 2) << "the picture, then the mask";
    EXPECT_EQ(g_cur_rt->resolve_needed, 1);
    // A single-sampled target remakes the set without the multisampled mask.
    g_msaa = 1;
    // Lowering the sample count is not the whole change: both bound surfaces drop their samples
    // and the remembered bindings are forgotten before the next draw.
    gsurf_drop_samples(g_cur_rt);
    gsurf_drop_samples(g_cur_ds);
    gpu_forget_bound();
    draw(VOLUME);
    draw(SHADE);
    EXPECT_EQ(g_shm_n, 1u);
    EXPECT_EQ(g_shm_mtex, nullptr);
}

TEST_F(Shadows, WhatCannotBeMadeSkipsTheRepairButNotTheGamesDraw) {
    struct Row {
        const char* what;
        // KINDS only fills the field in the row that works through the shader pointer. Uses of
        // fail[] are guarded by that pointer being null, so it is not used as an index.
        FakeD3dDevice::Kind kind;
        plat_d3d_pixel_shader** shader;
    };
    const Row rows[] = {
        {"a mask texture", FakeD3dDevice::TEXTURE, nullptr},
        {"a view", FakeD3dDevice::SRV, nullptr},
        {"a state", FakeD3dDevice::BLEND, nullptr},
        {"a repair shader", FakeD3dDevice::KINDS, &g_ps_sh_ero},
    };
    for (const Row& r : rows) {
        shadow_repair_reset_for_tests();
        draw(VOLUME);  // surfaces and game states made before anything fails
        // One complete repair runs first. The reset further down then makes the repair create its
        // objects anew, while those for the game's own draws already exist and do not meet the
        // failure.
        set_pass(SHADE);
        gpu_draw_on_card();
        draw(VOLUME);
        plat_d3d_pixel_shader* kept = r.shader ? *r.shader : nullptr;
        if (r.shader) *r.shader = nullptr;
        shadow_repair_reset_for_tests();
        draw(VOLUME);
        // Armed after the volume pass, so that the shading pass alone runs into it.
        if (!r.shader) dev().fail[r.kind] = PLAT_D3D_E_FAIL;
        const size_t from = dev().draws().size();
        draw(SHADE);
        EXPECT_EQ(names(from), std::vector<std::string>{"game"}) << r.what;
        EXPECT_EQ(g_shm_tex[0], nullptr) << r.what << ": nothing kept";
        // The cause is removed but the repair is not reset, so the retry shows that one failure
        // does not switch the repair off for good.
        if (r.shader) *r.shader = kept;
        if (!r.shader) dev().fail[r.kind] = 0;
        // The next shading pass after a volume pass tries again.
        draw(VOLUME);
        const size_t again = dev().draws().size();
        draw(SHADE);
        EXPECT_EQ(names(again), repaired_then_game()) << r.what;
    }
}

TEST_F(Shadows, TheLogCountsRepairs) {
    mk_setenv("MK_SHLOG", "1");
    mk_env_reset_for_tests();
    draw(VOLUME);
    // Capturing starts after the volume pass, so the line has to be written during the shading
    // pass itself. Radius 2 at 1/1 agrees with the size table's row for base 2 at factor 1.
    testing::internal::CaptureStderr();
    draw(SHADE);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[SHADOW] 1 repairs (radius 2 at 1/1)\n"), std::string::npos) << log;
}

}  // namespace
