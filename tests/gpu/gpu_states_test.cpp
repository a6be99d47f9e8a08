// NV2A state into Direct3D 11 state objects and render targets: the mapping
// tables, the keys, the cache search, the binding economy and the targets.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d_test_util.h"
#include "gpu/nv2a_diag.h"

namespace VAVODO_TEST_FILE {

using d3d_test::kColour;
using vavodo_test::FakeD3dDevice;

// Each test writes NV2A register values into s_gpu and s_3d, calls a gpu_set_* or gpu_bind_targets
// function, and reads back what the fake device has bound. Expected numbers on the D3D side are
// the values of the Direct3D 11 enumerations, so a row such as {0x0302, 5, 5} reads "source alpha
// becomes D3D11_BLEND_SRC_ALPHA".
class States : public d3d_test::RunningBackEnd {
public:
    // Starting point for the tests: all four colour channels written and the add equation, so a
    // test only sets the registers it is about.
    void ready() override {
        s_3d.color_mask = 0x01010101u;
        s_3d.blend_eq = 0x8006;
    }
    // These three look up the object bound at the moment of the call, so call them after the
    // matching gpu_set_* and again after each change.
    const plat_d3d_blend_desc& blend() { return FakeD3dDevice::desc_of(dev().bound().blend); }
    const plat_d3d_depth_desc& depth() { return FakeD3dDevice::desc_of(dev().bound().depth); }
    const plat_d3d_raster_desc& raster() { return FakeD3dDevice::desc_of(dev().bound().raster); }
    // The order matters: the variable changes first, then the remembered environment is dropped,
    // then the states, so that the next gpu_set_* call works under the new switch. Tests pass a
    // null value to put a switch back.
    void switches(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
        gpu_states_reset_for_tests();
    }
};

TEST_F(States, BlendFactorsForColourAndAlpha) {
    struct Row {
        uint32_t nv2a, colour, alpha;
    };
    // Direct3D 11 refuses colour factors in the alpha slots, so the four colour factors turn into
    // their alpha twins there: 0x0300 gives 3 for colour but 5 for alpha, 0x0307 gives 10 and 8.
    // The constant factors 0x8001 and 0x8003 share 14, and their inverses share 15. The unknown
    // 0x1234 falls back to one (2).
    const Row rows[] = {
        {0, 1, 1},           {1, 2, 2},           {0x0300, 3, 5},  {0x0301, 4, 6},  {0x0302, 5, 5},
        {0x0303, 6, 6},      {0x0304, 7, 7},      {0x0305, 8, 8},  {0x0306, 9, 7},  {0x0307, 10, 8},
        {0x0308, 11, 11},    {0x8001, 14, 14},    {0x8003, 14, 14}, {0x8002, 15, 15}, {0x8004, 15, 15},
        {0x1234, 2, 2},
    };
    s_gpu.blend_enable = 1;
    for (const Row& r : rows) {
        s_gpu.blend_src = r.nv2a;
        s_gpu.blend_dst = r.nv2a;
        gpu_set_blend(0);
        EXPECT_EQ(blend().src, r.colour) << std::hex << r.nv2a;
        EXPECT_EQ(blend().dst, r.colour) << std::hex << r.nv2a;
        EXPECT_EQ(blend().src_alpha, r.alpha) << std::hex << r.nv2a;
        EXPECT_EQ(blend().dst_alpha, r.alpha) << std::hex << r.nv2a;
        EXPECT_EQ(blend().enable, 1u);
    }
    // blend_enable is still 1 here, so only the argument can have turned blending off.
    gpu_set_blend(1);
    EXPECT_EQ(blend().enable, 0u) << "clears force blending off";
}

TEST_F(States, BlendOperationsWriteMaskAndKey) {
    struct Op {
        uint32_t eq, op;
    };
    // 0x8009 has no equation of its own in the table and gives add, as does the unknown 0x9999.
    for (const Op& o : {Op{0x8006, 1}, Op{0x8007, 4}, Op{0x8008, 5}, Op{0x8009, 1}, Op{0x800A, 2}, Op{0x800B, 3},
                        Op{0x9999, 1}}) {
        s_3d.blend_eq = o.eq;
        gpu_set_blend(0);
        EXPECT_EQ(blend().op, o.op) << std::hex << o.eq;
        EXPECT_EQ(blend().op_alpha, o.op) << std::hex << o.eq;
    }
    struct Mask {
        uint32_t nv2a, d3d;
    };
    // The NV2A mask has one byte per channel with blue lowest, while Direct3D has one bit per
    // channel with red lowest. Red and blue therefore change ends: 0x00010000 is 1 and 0x00000001
    // is 4.
    for (const Mask& m : {Mask{0x00010000, 1}, Mask{0x00000100, 2}, Mask{0x00000001, 4}, Mask{0x01000000, 8},
                          Mask{0x01010101, 15}, Mask{0, 0}}) {
        s_3d.color_mask = m.nv2a;
        gpu_set_blend(0);
        EXPECT_EQ(blend().write_mask, m.d3d) << std::hex << m.nv2a;
    }
    s_gpu.blend_enable = 1;
    // The bit above the low sixteen must be cut off in the key; otherwise it would run into the
    // field for the blend equation.
    s_gpu.blend_src = 0x10302;
    s_gpu.blend_dst = 0x0303;
    s_3d.blend_eq = 0x8006;
    s_3d.color_mask = 0x01000000;
    uint64_t key[3];
    gpu_blend_key(0, key);
    // From the top: enable in bit 63, the Direct3D write mask (8, alpha only) from bit 48, the raw
    // equation from 32, the source factor from 16 and the destination factor from 0. The blend
    // colour is absent, since it is given at bind time and is not part of the state object.
    EXPECT_EQ(key[0], 1ull << 63 | 8ull << 48 | 0x8006ull << 32 | 0x0302ull << 16 | 0x0303);
    EXPECT_EQ(key[1] | key[2], 0u);
    gpu_blend_key(1, key);
    EXPECT_EQ(key[0] >> 63, 0u);
}

TEST_F(States, ConstantAlphaFactorUsesAlphaEverywhere) {
    s_gpu.blend_enable = 1;
    s_3d.blend_color = 0x80FF0000u;  // alpha 128, red 255
    // Direct3D 11 has a single blend factor for both constant colour and constant alpha. For the
    // alpha variants the alpha value is spread over all four channels: 128 / 255 = 0.502, and the
    // red of 255 must not show.
    for (uint32_t f : {0x8003u, 0x8004u}) {
        s_gpu.blend_src = f;
        s_gpu.blend_dst = 0;
        gpu_set_blend(0);
        for (int i = 0; i < 4; i++) EXPECT_NEAR(dev().bound().blend_factor[i], 0.502f, 1e-3) << i;
    }
    // With the constant colour factor each channel keeps its own value, so red is 1 and green 0
    // again.
    s_gpu.blend_src = 0x8001;
    gpu_set_blend(0);
    // Kept in a local so that the pointer taken next stays valid to the end of the test.
    const FakeD3dDevice::Bound bound = dev().bound();
    const float* f = bound.blend_factor;
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_NEAR(f[3], 0.502f, 1e-3);
}

TEST_F(States, DepthAndStencil) {
    s_3d.depth_test = 1;
    s_3d.depth_write = 1;
    // The eight functions run in the same order on both sides but Direct3D counts from 1, so 0x203
    // becomes 4.
    for (uint32_t func = 0x200; func <= 0x207; func++) {
        s_3d.depth_func = func;
        gpu_set_depth(1);
        EXPECT_EQ(depth().depth_func, (func & 15) + 1);
        EXPECT_EQ(depth().depth_enable, 1u);
        EXPECT_EQ(depth().depth_write, 1u);
    }
    s_3d.depth_test = 0;
    gpu_set_depth(1);
    EXPECT_EQ(depth().depth_write, 0u) << "no writes without the test";
    s_3d.depth_test = 1;
    // The test and write registers are still on; the argument alone switches depth off.
    gpu_set_depth(0);
    EXPECT_EQ(depth().depth_enable, 0u) << "no depth surface, no depth";
    struct Op {
        uint32_t nv2a, d3d;
    };
    s_3d.stencil_test = 1;
    // The unknown 0x4444 falls back to keep (1), the same value as 0x1E00.
    for (const Op& o : {Op{0, 2}, Op{0x150A, 6}, Op{0x1E00, 1}, Op{0x1E01, 3}, Op{0x1E02, 4}, Op{0x1E03, 5},
                        Op{0x8507, 7}, Op{0x8508, 8}, Op{0x4444, 1}}) {
        s_3d.stencil_fail = s_3d.stencil_zfail = s_3d.stencil_zpass = o.nv2a;
        gpu_set_depth(1);
        // One set of stencil registers feeds both faces, so front and back must agree.
        for (const plat_d3d_stencil_face* f : {&depth().front, &depth().back}) {
            EXPECT_EQ(f->fail, o.d3d) << std::hex << o.nv2a;
            EXPECT_EQ(f->depth_fail, o.d3d) << std::hex << o.nv2a;
            EXPECT_EQ(f->pass, o.d3d) << std::hex << o.nv2a;
        }
    }
    s_3d.depth_func = 0x203;
    s_3d.stencil_func = 0x206;
    // The masks and the reference are given more than eight bits on purpose. Only the low byte may
    // survive: 0x1F0 becomes 0xF0, 0x10F becomes 0x0F and 0x345 becomes 0x45.
    s_3d.stencil_func_mask = 0x1F0;
    s_3d.stencil_write_mask = 0x10F;
    s_3d.stencil_fail = 0x1E01;
    s_3d.stencil_zfail = 0x150A;
    s_3d.stencil_zpass = 0x8507;
    s_3d.stencil_ref = 0x345;
    gpu_set_depth(1);
    EXPECT_EQ(depth().front.func, 7u);
    EXPECT_EQ(depth().stencil_read_mask, 0xF0);
    EXPECT_EQ(depth().stencil_write_mask, 0x0F);
    EXPECT_EQ(dev().bound().stencil_ref, 0x45u);
    uint64_t key[3];
    gpu_depth_key(1, key);
    // The top three bits are the three enables, all set here. Below them come the low digits of
    // the depth function (3) and the stencil function (6), then the trimmed read and write masks.
    // The reference 0x45 is in none of the words: it is bound beside the state, so changing it
    // needs no new object.
    EXPECT_EQ(key[0], 1ull << 63 | 1ull << 62 | 1ull << 61 | 3ull << 48 | 6ull << 40 | 0xF0ull << 32 | 0x0Full << 24);
    // The stencil operations are stored as raw NV2A values: fail and depth fail share the second
    // word, and pass has the third.
    EXPECT_EQ(key[1], 0x1E01ull << 32 | 0x150A);
    EXPECT_EQ(key[2], 0x8507u);
}

TEST_F(States, CullingAndSwitches) {
    struct Row {
        uint32_t enable, face, front;
        int bound;
        uint32_t cull, ccw;
    };
    // Direct3D 11 can cull no face (1), front (2) or back (3), but not both. For 0x0408
    // gpu_set_raster therefore returns 0 and leaves the binding alone. The unknown face 0x0999
    // culls the back.
    const Row rows[] = {
        {0, 0x0405, 0x0901, 1, 1, 1}, {1, 0x0404, 0x0901, 1, 2, 1}, {1, 0x0405, 0x0900, 1, 3, 0},
        {1, 0x0999, 0x0901, 1, 3, 1}, {1, 0x0408, 0x0901, 0, 0, 0},
    };
    for (const Row& r : rows) {
        s_3d.cull_enable = r.enable;
        s_3d.cull_face = r.face;
        s_3d.front_face = r.front;
        const int before = dev().count(FakeD3dDevice::SET_RASTER);
        EXPECT_EQ(gpu_set_raster(), r.bound) << std::hex << r.face;
        if (!r.bound) {
            EXPECT_EQ(dev().count(FakeD3dDevice::SET_RASTER), before) << "nothing bound";
            continue;
        }
        EXPECT_EQ(raster().cull, r.cull) << std::hex << r.face;
        EXPECT_EQ(raster().front_ccw, r.ccw);
        EXPECT_EQ(raster().depth_clip, 1u);
        EXPECT_EQ(raster().scissor, 1u);
        uint64_t key[3];
        gpu_raster_key(key);
        // The cull mode sits above the winding bit: back culled with counter-clockwise fronts
        // gives 0x301, with clockwise fronts 0x300.
        EXPECT_EQ(key[0], uint64_t{r.cull} << 8 | (r.front != 0x0900));
    }
    s_3d.cull_enable = 1;
    s_3d.cull_face = 0x0408;
    s_3d.front_face = 0x0901;
    // The registers still ask for both faces to be culled, the case that returned 0 in the table;
    // the switch must win over it.
    switches("VAVODO_GPU_NOCULL", "1");
    EXPECT_EQ(gpu_set_raster(), 1) << "both faces drawn";
    EXPECT_EQ(raster().cull, 1u);
    switches("VAVODO_GPU_NOCULL", nullptr);
    s_3d.cull_face = 0x0405;
    switches("VAVODO_GPU_CULLFLIP", "1");
    ASSERT_EQ(gpu_set_raster(), 1);
    EXPECT_EQ(raster().front_ccw, 0u);
    switches("VAVODO_GPU_CULLFLIP", nullptr);
    switches("VAVODO_GPU_NOZCLIP", "1");
    ASSERT_EQ(gpu_set_raster(), 1);
    EXPECT_EQ(raster().depth_clip, 0u);
    // The environment belongs to the process and outlives this test, so each switch is put back.
    switches("VAVODO_GPU_NOZCLIP", nullptr);
}

TEST_F(States, TheCacheHoldsAHundredAndTwentyEightStates) {
    s_gpu.blend_enable = 1;
    const int made = dev().count(FakeD3dDevice::BLEND);
    // None of these factors is in the mapping table, so the descriptions all come out alike. The
    // keys still differ because they hold the raw NV2A values, and each one takes its own place in
    // the cache.
    for (uint32_t k = 0; k < 128; k++) {
        s_gpu.blend_src = 0x1000 + k;
        gpu_set_blend(0);
    }
    EXPECT_EQ(dev().count(FakeD3dDevice::BLEND), made + 128);
    s_gpu.blend_src = 0x1000;  // seen again after 127 others
    gpu_set_blend(0);
    EXPECT_EQ(dev().count(FakeD3dDevice::BLEND), made + 128) << "found in the cache";
    s_gpu.blend_src = 0x1000 + 128;  // the 129th
    gpu_set_blend(0);
    EXPECT_EQ(dev().count(FakeD3dDevice::BLEND), made + 129);
    EXPECT_NE(dev().bound().blend, nullptr) << "made and bound though not cached";
    EXPECT_EQ(FakeD3dDevice::desc_of(dev().bound().blend).enable, 1u);
    // Nothing has changed since the last call, yet another object is made: a state that found no
    // room is not remembered.
    gpu_set_blend(0);
    EXPECT_EQ(dev().count(FakeD3dDevice::BLEND), made + 130) << "made again on every miss";
    // An entry from the middle is still found, so the overflow has pushed nothing out.
    s_gpu.blend_src = 0x1000 + 64;
    gpu_set_blend(0);
    EXPECT_EQ(dev().count(FakeD3dDevice::BLEND), made + 130);
}

TEST_F(States, SearchThroughTheMemoAndTheScan) {
    gstate_cache cache{};
    std::vector<plat_d3d_blend_state*> made;
    for (uint64_t k = 0; k < 100; k++) {
        plat_d3d_blend_state* s = nullptr;
        ASSERT_EQ(dev().create_blend_state({}, &s), 0u);
        // All three words vary with k, so every stored key is distinct.
        const uint64_t key[3] = {k, k * 3, ~k};
        ASSERT_TRUE(gstate_store(&cache, key, s));
        made.push_back(s);
    }
    for (int round = 0; round < 2; round++)  // the scan, then the memo and the last hit
        for (uint64_t k = 0; k < 100; k++) {
            const uint64_t key[3] = {k, k * 3, ~k};
            // Asking twice in a row makes the second search start from an entry that has just been
            // hit.
            EXPECT_EQ(gstate_find(&cache, key), made[k]) << k;
            EXPECT_EQ(gstate_find(&cache, key), made[k]) << k;
        }
    // The first two words equal those of the entry for k = 7 and only the third differs, so a
    // search that stopped comparing early would return the wrong state.
    const uint64_t absent[3] = {7, 21, 0};
    EXPECT_EQ(gstate_find(&cache, absent), nullptr);
    gstate_clear(&cache);
    // This is the key of the very first entry, found twice before the clear.
    const uint64_t key0[3] = {0, 0, ~0ull};
    EXPECT_EQ(gstate_find(&cache, key0), nullptr) << "an emptied cache finds nothing through its memo";
}

TEST_F(States, BindingEconomy) {
    colour_surface(kColour, 640, 480);
    s_gpu.blend_enable = 1;
    s_gpu.blend_src = 0x0302;
    s_gpu.blend_dst = 0x0303;
    s_3d.depth_test = 1;
    s_3d.cull_enable = 1;
    s_3d.cull_face = 0x0405;
    // A failed ASSERT in here leaves only the lambda, not the test; the counts checked afterwards
    // would then show it.
    const auto sequence = [] {
        ASSERT_EQ(gpu_bind_targets(1), 1);
        gpu_set_blend(0);
        gpu_set_depth(1);
        ASSERT_EQ(gpu_set_raster(), 1);
    };
    const FakeD3dDevice::Kind kinds[] = {FakeD3dDevice::SET_TARGETS,  FakeD3dDevice::SET_VIEWPORT,
                                         FakeD3dDevice::SET_SCISSOR,  FakeD3dDevice::SET_BLEND,
                                         FakeD3dDevice::SET_DEPTH,    FakeD3dDevice::SET_RASTER};
    const auto counts = [&] {
        std::vector<int> n;
        for (auto k : kinds) n.push_back(dev().count(k));
        return n;
    };
    // The blend and depth-stencil bindings are what the frame report counts
    // as blend-depth changes.
    const auto om = [] { return g_nv2a_d3d.blend_depth_changes.load(); };
    const std::vector<int> start = counts();
    const uint32_t om_start = om();
    sequence();
    const std::vector<int> once = counts();
    for (size_t i = 0; i < once.size(); i++) EXPECT_EQ(once[i], start[i] + 1) << i;
    // One for the blend binding and one for depth-stencil; targets, viewport, scissor and raster
    // do not count.
    EXPECT_EQ(om(), om_start + 2);
    sequence();
    EXPECT_EQ(counts(), once) << "the same state binds once";
    EXPECT_EQ(om(), om_start + 2);
    // The registers stay the same, so the second round of bindings comes only from forgetting what
    // was bound.
    gpu_forget_bound();  // what clears and scaled copies do
    sequence();
    const std::vector<int> again = counts();
    for (size_t i = 0; i < again.size(); i++) EXPECT_EQ(again[i], once[i] + 1) << i;
    EXPECT_EQ(om(), om_start + 4);
    // The factors in use do not read the constant, but a changed blend colour still binds blending
    // again, and nothing else.
    s_3d.blend_color = 0x11223344u;
    sequence();
    const std::vector<int> colour = counts();
    for (size_t i = 0; i < colour.size(); i++)
        EXPECT_EQ(colour[i], again[i] + (kinds[i] == FakeD3dDevice::SET_BLEND)) << i;
    EXPECT_EQ(om(), om_start + 5) << "a new blend factor alone";
    s_3d.stencil_ref = 0x105;
    sequence();
    const std::vector<int> stencil = counts();
    for (size_t i = 0; i < stencil.size(); i++)
        EXPECT_EQ(stencil[i], colour[i] + (kinds[i] == FakeD3dDevice::SET_DEPTH)) << i;
    EXPECT_EQ(om(), om_start + 6) << "a new stencil reference alone";
}

TEST_F(States, TargetsTable) {
    struct Row {
        const char* what;
        uint32_t pitch, clip_x, clip_w, clip_h, format;
        uint32_t width;
    };
    // The first row divides the pitch by four bytes a pixel: 2560 / 4 = 640. The swizzled row has
    // no pitch to use and takes clip_x + clip_w = 16 + 624. In the last row the width is 682,
    // above the clip's 640 but below the 1024 that the pitch alone would give.
    const Row rows[] = {
        {"pitch surface", 2560, 16, 624, 480, 0x121, 640},
        {"swizzled", 0, 16, 624, 480, 0x221, 640},
        {"pitch wider than the clip", 4096, 0, 640, 480, 0x121, 682},
    };
    for (const Row& r : rows) {
        // All rows use the same address, so the surfaces of the row before must go, or they could
        // be found again.
        gpu_states_reset_for_tests();
        gsurf_reset_for_tests();
        // The helper fills the registers first and the row then overrides them; the other way
        // round the row's values could be lost.
        colour_surface(kColour, r.clip_x + r.clip_w, r.clip_h, r.pitch);
        s_gpu.color_pitch = r.pitch;
        s_gpu.clip_x = r.clip_x;
        s_gpu.clip_w = r.clip_w;
        s_gpu.surface_format = r.format;
        ASSERT_EQ(gpu_bind_targets(1), 1) << r.what;
        EXPECT_EQ(g_cur_rt->gw, r.width) << r.what;
        EXPECT_EQ(g_cur_rt->gh, r.clip_h) << r.what;
        ASSERT_NE(g_cur_ds, nullptr);
        // The low bit keeps the depth key apart from the colour surface at the same address.
        EXPECT_EQ(g_cur_ds->addr, kColour | 1) << "no zeta offset: keyed beside the colour surface";
        EXPECT_EQ(g_cur_ds->gw, g_cur_rt->gw);
    }
}

TEST_F(States, APitchBelowTheClipWidthBindsNothing) {
    for (uint32_t pitch : {0u, 100u, 639u}) {
        colour_surface(kColour, 640, 480, 1);
        s_gpu.color_pitch = pitch;
        const int before = dev().count(FakeD3dDevice::SET_TARGETS);
        EXPECT_EQ(gpu_bind_targets(1), 0) << pitch;
        EXPECT_EQ(dev().count(FakeD3dDevice::SET_TARGETS), before) << pitch;
        // The refusal has to come before anything is allocated.
        EXPECT_EQ(dev().count(FakeD3dDevice::TEXTURE), 0) << "no surface made";
    }
    colour_surface(kColour, 640, 480);
    // The pitch is good again, so it is the zero colour offset that is refused.
    s_gpu.color_offset = 0;
    EXPECT_EQ(gpu_bind_targets(1), 0);
}

TEST_F(States, ViewportConstantAndScissor) {
    struct Row {
        const char* what;
        uint32_t format;
        float clip_max;
        const char* zformat;
        float zmax;
    };
    // A clip maximum of zero leaves the depth range to the format: 2^24 - 1 or 2^16 - 1. A nonzero
    // one replaces it, unless the switch is "1", when the format decides again.
    const Row rows[] = {
        {"24-bit depth", 0x121, 0, nullptr, 16777215.0f},
        {"16-bit depth", 0x111, 0, nullptr, 65535.0f},
        {"clip maximum", 0x121, 1000.0f, nullptr, 1000.0f},
        {"clip maximum ignored", 0x111, 1000.0f, "1", 65535.0f},
    };
    for (const Row& r : rows) {
        mk_setenv("VAVODO_GPU_ZFORMAT", r.zformat);
        mk_env_reset_for_tests();
        colour_surface(kColour, 640, 480);
        s_gpu.surface_format = r.format;
        // s_clip_max holds the bits of a float, so they are copied, not converted.
        memcpy(&s_clip_max, &r.clip_max, 4);
        ASSERT_EQ(gpu_bind_targets(0), 1);
        // The vertex constants begin with 2 / width, 2 / height, 1 / depth maximum and 0.
        float vp[4];
        memcpy(vp, FakeD3dDevice::buffer_of(g_cb_vs).bytes.data(), sizeof vp);
        EXPECT_EQ(vp[0], 2.0f / 640) << r.what;
        EXPECT_EQ(vp[1], 2.0f / 480) << r.what;
        EXPECT_EQ(vp[2], 1.0f / r.zmax) << r.what;
        EXPECT_EQ(vp[3], 0.0f);
    }
    mk_setenv("VAVODO_GPU_ZFORMAT", nullptr);
    mk_env_reset_for_tests();
    s_clip_max = 0;

    // Scaled: the clip rectangle scaled by texture / guest size, + 0.5 truncated.
    gsurf_reset_for_tests();
    // With the surfaces reset, the remembered bindings must go too, so that the scaled targets are
    // really bound.
    gpu_forget_bound();
    g_rsx = 2.6666667f;
    g_rsy = 2.0f;
    colour_surface(kColour, 640, 480);
    s_gpu.clip_x = 16;
    s_gpu.clip_w = 600;
    s_gpu.clip_y = 8;
    s_gpu.clip_h = 472;
    ASSERT_EQ(gpu_bind_targets(0), 1);
    // 640 * 2.6666667 = 1706.67, which rounds to 1707.
    EXPECT_EQ(g_cur_rt->tw, 1707u);
    EXPECT_EQ(g_cur_rt->th, 960u);
    const plat_d3d_rect sc = dev().bound().scissor;
    // Left is 16 * 1707 / 640 + 0.5 = 43.2, cut to 43. Right scales the edge, not the width: (16 +
    // 600) * 1707 / 640 + 0.5 = 1643.5, cut to 1643. The bottom is (8 + 472) * 2 = 960.
    EXPECT_EQ(sc.left, 43u);
    EXPECT_EQ(sc.top, 16u);
    EXPECT_EQ(sc.right, 1643u);
    EXPECT_EQ(sc.bottom, 960u);
    EXPECT_EQ(dev().bound().viewport[2], 1707.0f);
    EXPECT_EQ(dev().bound().viewport[3], 960.0f);
}

TEST_F(States, OneMultisampledTargetIsResolvedAndMadeSingle) {
    g_msaa = 4;
    colour_surface(kColour, 640, 480);
    ASSERT_EQ(gpu_bind_targets(0), 1);
    // Held across the second bind to check that the same surface is converted in place.
    gsurf* rt = g_cur_rt;
    ASSERT_NE(rt->ms_tex, nullptr);
    EXPECT_EQ(FakeD3dDevice::texture_of(rt->ms_tex).desc.samples, 4u);
    EXPECT_EQ(rt->resolve_needed, 1);
    g_msaa = 1;  // the depth surface comes single-sampled
    const int resolves = dev().count(FakeD3dDevice::RESOLVE);
    // Direct3D 11 needs the same sample count in all targets bound together, so the four-sample
    // colour surface has to give way to the single-sampled depth surface.
    ASSERT_EQ(gpu_bind_targets(1), 1);
    EXPECT_EQ(dev().count(FakeD3dDevice::RESOLVE), resolves + 1);
    // The one resolve counted above carries the drawn samples over before the multisampled texture
    // goes; from then on rendering goes through the single-sampled view.
    EXPECT_EQ(rt->ms_tex, nullptr);
    EXPECT_EQ(rt->rtv, rt->ss_rtv);
    EXPECT_EQ(dev().bound().rtv, rt->rtv);
    EXPECT_EQ(rt->resolve_needed, 0);
}

}  // namespace
