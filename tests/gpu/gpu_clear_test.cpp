// Clears on the fake device: which parts are cleared, with what values,
// inside which rectangle, and what state is left behind.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d_test_util.h"
#include "gpu/gpu_clear.h"

namespace VAVODO_TEST_FILE {

using d3d_test::kColour;
using vavodo_test::FakeD3dDevice;

// Starts its tests with a 640 x 480 colour surface and a depth surface bound and keeps pointers to
// both. The colour is filled with 0x55000000, so a channel or texel that a clear leaves alone
// still shows its old bytes.
class Clears : public d3d_test::RunningBackEnd {
public:
    void ready() override {
        colour_surface(kColour, 640, 480);
        s_3d.color_mask = 0x01010101u;
        // The argument 1 binds a depth surface as well; texel() and paint() dereference ds, so
        // ready() stops here if the binding fails.
        ASSERT_EQ(gpu_bind_targets(1), 1);
        rt = g_cur_rt;
        ds = g_cur_ds;
        paint(rt, 0x55000000u);
    }
    gsurf* rt = nullptr;
    gsurf* ds = nullptr;
    // Writes the fake texture's texels directly, over the texture's own width and height, so no
    // draw takes part in the preparation.
    static void paint(gsurf* s, uint32_t v) {
        auto& t = FakeD3dDevice::texture_of(s->tex);
        for (uint32_t y = 0; y < t.desc.height; y++)
            for (uint32_t x = 0; x < t.desc.width; x++) t.set_texel(x, y, v);
    }
    static uint32_t texel(gsurf* s, uint32_t x, uint32_t y) { return FakeD3dDevice::texture_of(s->tex).texel(x, y); }
};

TEST_F(Clears, ChannelsAndParts) {
    struct Row {
        uint32_t parameter;
        bool depth_cleared;
        uint32_t colour;  // the surface after clearing 0x55000000 with 0x80112233
    };
    // Bits 0x10 to 0x80 pick the colour channels and 0x03 picks depth and stencil. With 0x70 the
    // top byte keeps its 0x55 and the rest become 0x112233; with 0x10 just the byte 0x11 arrives.
    const Row rows[] = {
        {0xF3, true, 0x80112233u},
        {0x03, true, 0x55000000u},
        {0x70, false, 0x55112233u},
        {0x10, false, 0x55110000u},
        {0x80, false, 0x80000000u},
    };
    s_gpu.clear_color = 0x80112233u;
    // The upper 24 bits are the depth and the low byte is the stencil; the surface holds them the
    // other way round, as 0x07123456.
    s_cb_scratch[0] = 0x12345607u;
    for (const Row& r : rows) {
        // Both surfaces are repainted for each row, or the result of the row before would pass for
        // this one's.
        paint(rt, 0x55000000u);
        paint(ds, 0);
        const int draws = dev().count(FakeD3dDevice::DRAW);
        gpu_clear(r.parameter);
        EXPECT_EQ(texel(rt, 5, 5), r.colour) << std::hex << r.parameter;
        EXPECT_EQ(texel(ds, 5, 5), r.depth_cleared ? 0x07123456u : 0u) << std::hex << r.parameter;
        // A colour clear is one draw whatever channels it names; a depth clear adds none.
        EXPECT_EQ(dev().count(FakeD3dDevice::DRAW) - draws, (r.parameter & 0xF0) ? 1 : 0) << std::hex << r.parameter;
    }
}

TEST_F(Clears, DepthValues) {
    struct Row {
        uint32_t format, value;
        uint32_t texel;  // stencil << 24 | 24-bit depth
    };
    // The format decides how the value splits: 0x80000001 in the 24-bit format gives depth
    // 0x800000 and stencil 1, so the texel reads 0x01800000.
    const Row rows[] = {
        {0x111, 0x0000FFFFu, 0xFF000000u | 0xFFFFFF},  // 16-bit: depth 1.0 (stencil is the low byte)
        {0x121, 0xFFFFFF00u, 0x00FFFFFFu},              // 24-bit: depth 1.0, stencil 0
        {0x121, 0x80000001u, 0x01800000u},
    };
    for (const Row& r : rows) {
        s_gpu.surface_format = r.format;
        s_cb_scratch[0] = r.value;
        gpu_clear(0x03);
        EXPECT_EQ(texel(ds, 0, 0), r.texel) << std::hex << r.value;
        EXPECT_EQ(texel(ds, 639, 479), r.texel) << std::hex << r.value;
    }
    // From zeroed texels, a clear that also wrote the depth would leave 0xFFFFFF in the low 24
    // bits.
    paint(ds, 0);
    s_cb_scratch[0] = 0xFFFFFF09u;
    gpu_clear(0x02);
    EXPECT_EQ(texel(ds, 0, 0), 0x09000000u) << "stencil only";
}

// The clip covers x 100 to 299 and y 50 to 149, so the texels checked lie on its first and last
// columns and rows and one step outside them.
TEST_F(Clears, ColourStaysInsideTheClipAndDepthIsClearedWhole) {
    s_gpu.clip_x = 100;
    s_gpu.clip_y = 50;
    s_gpu.clip_w = 200;
    s_gpu.clip_h = 100;
    s_gpu.clear_color = 0xFF0000FFu;
    s_cb_scratch[0] = 0xFFFFFF00u;
    gpu_clear(0xF3);
    EXPECT_EQ(g_cur_rt, rt) << "the larger surface at the address serves the smaller clip";
    EXPECT_EQ(texel(rt, 100, 50), 0xFF0000FFu);
    EXPECT_EQ(texel(rt, 299, 149), 0xFF0000FFu);
    EXPECT_EQ(texel(rt, 99, 50), 0x55000000u);
    EXPECT_EQ(texel(rt, 300, 149), 0x55000000u);
    EXPECT_EQ(texel(rt, 100, 150), 0x55000000u);
    EXPECT_EQ(texel(ds, 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(texel(ds, 639, 479), 0x00FFFFFFu);
}

// The parameter asks for depth too, yet without a colour surface the device receives no call; the
// log is emptied first so that the set-up's calls don't count.
TEST_F(Clears, NoColourSurfaceNothingAtAll) {
    s_gpu.color_offset = 0;
    dev().clear_log();
    gpu_clear(0xF3);
    EXPECT_TRUE(dev().log().empty());
}

TEST_F(Clears, StateAfterwards) {
    // A mask with some channels off: the clear's own blend state must still write all four (15),
    // and the guest's mask must come through unchanged.
    s_3d.color_mask = 0x00010001u;
    gpu_clear(0xF0);
    EXPECT_EQ(s_3d.color_mask, 0x00010001u);
    // The clear binds its own targets and states, so the shadows are marked invalid; otherwise the
    // next binder could take its state for bound and skip it.
    EXPECT_EQ(g_sh.targets_valid, 0);
    EXPECT_EQ(g_sh.blend_valid, 0);
    const auto draws = dev().draws();
    ASSERT_FALSE(draws.empty());
    const auto& d = draws.back();
    EXPECT_EQ(d.bound.dsv, nullptr) << "colour alone";
    EXPECT_EQ(FakeD3dDevice::desc_of(d.bound.blend).enable, 0u);
    EXPECT_EQ(FakeD3dDevice::desc_of(d.bound.blend).write_mask, 15u);
    EXPECT_EQ(FakeD3dDevice::desc_of(d.bound.depth).depth_enable, 0u);
    EXPECT_EQ(FakeD3dDevice::desc_of(d.bound.raster).cull, 1u);
    EXPECT_EQ(FakeD3dDevice::desc_of(d.bound.raster).depth_clip, 0u);
    EXPECT_EQ(d.bound.vs, g_vs_quad);
    EXPECT_EQ(d.bound.ps, g_ps_clear);
    // The next binders set everything again.
    const int targets = dev().count(FakeD3dDevice::SET_TARGETS), blends = dev().count(FakeD3dDevice::SET_BLEND);
    ASSERT_EQ(gpu_bind_targets(1), 1);
    gpu_set_blend(0);
    EXPECT_EQ(dev().count(FakeD3dDevice::SET_TARGETS), targets + 1);
    EXPECT_EQ(dev().count(FakeD3dDevice::SET_BLEND), blends + 1);
    // The fixed states are made once.
    const int made = dev().count(FakeD3dDevice::DEPTH) + dev().count(FakeD3dDevice::RASTER);
    gpu_clear(0xF0);
    EXPECT_EQ(dev().count(FakeD3dDevice::DEPTH) + dev().count(FakeD3dDevice::RASTER), made);
}

}  // namespace
