// The library's state words through the real graphics front end: a
// representative fixed-function state set (cull, depth and stencil, points,
// fog, a lit and textured stage, the matrices, a vertex program and
// constants) made through the library's setters and flush, then walked and
// executed as the NV2A would see it, in synchronous and in ring mode. The
// state the front end is left with is compared with what the library
// means, computed here from the settings: a method or count mistake that a
// word list written from the same reading would repeat shows up here.
#include <cstring>
#include <memory>

#include "d3d_fixture.h"
#include "fixed_function_setup.h"
#include "frontend_walk.h"
#include "gpu/pixel_pipeline.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;
using namespace fixed_function;

uint32_t bits(float f) { return vavodo_bits(f); }
uint32_t last(uint32_t method) { return s_mlast[(method / 4) & 2047]; }

class FrontEndCrossCheck : public FrontEndWalk<D3DTest, 0x5EA10000u> {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        plant_library_tables();
        ImagePlanter()
            .f32(0x00170A60, 1.0f / 255.0f)
            .f32(0x00124094, 64.0f)   // largest point size
            .f32(0x001711FC, 8.0f)    // NV2A units per point
            .f32(0x001850E8, 256.0f)  // level-of-detail scale
            .f32(0x0012409C, 0.125f)  // the eye vector
            .f32(0x001240A0, 0.25f)
            .f32(0x001240A4, 1.5f);
        executor_on();
        // Each walk starts again where the previous one ended.
        rewind_get_ = true;
        start_walk();
    }
    void TearDown() override {
        executor_off();
        D3DTest::TearDown();
    }

    // The flush with the given dirty word, as a draw reaches it.
    static void flush(uint32_t dirty) {
        wr32(kDirtyWord, dirty);
        GuestCall(0x001202F0).run();
    }
};

// Row-major 4x4 product, each entry rounded to float as stored (the
// factors below make every product exact).
void product(const float a[16], const float b[16], float out[16]) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            double s = 0;
            for (int k = 0; k < 4; k++) s += static_cast<double>(a[4 * r + k]) * b[4 * k + c];
            out[4 * r + c] = static_cast<float>(s);
        }
}

TEST_P(FrontEndCrossCheck, FixedFunctionStateReachesTheNv2a) {
    const uint32_t texture = heap(64), light = heap(0x90), program = heap(32), constants = heap(80);
    const uint32_t material = heap(68), view = heap(64), world = heap(64);
    set_field(kDepthSurface, heap(64));
    set_field(kSizeScale, bits(1.0f));

    // Immediate states: front face, cull, depth, stencil.
    set_render_state(146, 0x900);
    set_render_state(147, 0x901);
    set_render_state(143, 1);
    set_render_state(144, 1);
    // Deferred: points, fog, no specular.
    set_render_state(116, bits(4.0f));
    set_render_state(117, bits(1.0f));
    set_render_state(123, bits(64.0f));
    set_render_state(119, 0);
    set_render_state(118, 0);
    set_render_state(92, 1);
    set_render_state(93, 3);
    set_render_state(94, bits(10.0f));
    set_render_state(95, bits(110.0f));
    set_render_state(97, 0);
    set_render_state(103, 0);

    // The lit, textured stage with its material, transforms and one light.
    for (uint32_t k = 0; k < 17; k++) wrf(material + 4 * k, 0.25f + 0.125f * static_cast<float>(k));
    set_material(material);
    const float kView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const float kWorld[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const float kViewProjection[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1};
    for (uint32_t k = 0; k < 16; k++) {
        wrf(view + 4 * k, kView[k]);
        wrf(world + 4 * k, kWorld[k]);
        wrf(kDevice + 0x530 + 4 * k, kViewProjection[k]);
    }
    set_transform(0, view);
    set_transform(6, world);
    wr32(light, 3);  // directional
    wrf(light + 0x74, 1.0f);
    set_field(0x398, light);
    set_lit_textured_stages(texture);

    // A vertex program of two instructions, and the constants: the
    // reserved registers of constant mode 0, then five registers from 10.
    for (uint32_t k = 0; k < 8; k++) wr32(program + 4 * k, 0x00100000u + k);
    GuestCall(0x00116EE0).args({program, 8}).pops(8).run();
    GuestCall(0x00116DE0).args({0}).pops(4).run();
    for (uint32_t k = 0; k < 20; k++) wrf(constants + 4 * k, 0.5f * static_cast<float>(k) - 3.0f);
    GuestCall(0x00116C30).ecx(10).edx(constants).args({20}).pops(4).run();

    flush(0x7F0F);
    ASSERT_EQ(rd32(kDirtyWord) & ~0xC0000070u, 0u);
    ASSERT_NO_FATAL_FAILURE(execute());

    // Cull against the front face; depth and stencil with a depth surface.
    EXPECT_EQ(s_3d.front_face, 0x900u);
    EXPECT_EQ(s_3d.cull_enable, 1u);
    EXPECT_EQ(s_3d.cull_face, 0x405u);
    EXPECT_EQ(s_3d.depth_test, 1u);
    EXPECT_EQ(s_3d.stencil_test, 1u);

    // Point size: the image's bias (odd here) + 8 x clamp(1 x 4, 1, 64), truncated.
    EXPECT_EQ(last(0x43C), static_cast<uint32_t>(static_cast<float>(rdf(0x0018AC34) + 8.0 * 4.0)));
    EXPECT_EQ(last(0x318), 0u) << "no scaled points";

    // Linear fog from 10 to 110: bias u + end u / (end - start), scale -u / (end - start),
    // with the image's unit u (odd here).
    const double u = rdf(0x0018AC38);
    const float j = static_cast<float>(u / (110.0 - 10.0));
    const float bias = static_cast<float>(u + 110.0 * static_cast<double>(j));
    EXPECT_EQ(s_3d.fog_enable, 1u);
    EXPECT_EQ(s_3d.fog_mode, 0x2601u);
    EXPECT_EQ(last(0x2A0), 2u);
    EXPECT_EQ(bits(s_3d.fog_params[0]), bits(bias));
    EXPECT_EQ(bits(s_3d.fog_params[1]), bits(-j));
    EXPECT_EQ(bits(s_3d.fog_params[2]), 0u);

    // Stage 0: wrapped U and V; enabled with a texture, no colour key, all
    // mip levels; linear filters, point mips, the level-of-detail bias 0.
    EXPECT_EQ(s_tex_reg[(0x1B08 - 0x1B00) / 4], 0x00000101u);
    EXPECT_EQ(s_gpu.tex0_wrap_u, 1u);
    EXPECT_EQ(s_gpu.tex0_wrap_v, 1u);
    EXPECT_EQ(s_tex_reg[(0x1B0C - 0x1B00) / 4], 0x4003FFC0u);
    EXPECT_EQ(s_tex_reg[(0x1B14 - 0x1B00) / 4], 0x02000000u | 0x00040000u | 0x2000u);
    // Stage 1 has no texture: disabled on the NV2A, enabled in the copy.
    EXPECT_EQ(s_tex_reg[(0x1B4C - 0x1B00) / 4] & 0x40000000u, 0u);
    EXPECT_NE(field(0x360 + 4) & 0x40000000u, 0u);
    EXPECT_EQ(s_3d.stage_program, 1u) << "a 2D texture on stage 0 only";

    // One combiner: spare 0 = texture 0 x diffuse, colour and alpha.
    EXPECT_EQ(s_3d.combiner_control, 1u);
    EXPECT_EQ(s_3d.color_icw[0], 0x08040000u);
    EXPECT_EQ(s_3d.color_ocw[0], 0x00000C00u);
    EXPECT_EQ(s_3d.alpha_icw[0], 0x18140000u);
    EXPECT_EQ(s_3d.alpha_ocw[0], 0x00000C00u);
    EXPECT_EQ(s_3d.color_icw[1], 0u);
    // Fogged: spare 0 blended with the fog colour by the fog factor.
    EXPECT_EQ(s_3d.final_cw0, 0x130C0300u);
    EXPECT_EQ(s_3d.final_cw1, 0x1C80u);
    // The software pipeline's decoding: texture 0 times diffuse, C and D
    // zero, the sum into spare 0 (colour and alpha). The library's form
    // (the sum destination, as the combiner set-up writes every operation)
    // is the fast product blended with fog.
    sw_cprog decoded{};
    combiner_decode(&decoded);
    ASSERT_EQ(decoded.stages, 1u);
    const sw_cstage& stage = decoded.st[0];
    EXPECT_EQ(stage.in[0].reg, 8u);
    EXPECT_EQ(stage.in[1].reg, 4u);
    EXPECT_EQ(stage.in[4].reg, 8u);
    EXPECT_EQ(stage.in[4].alpha, 1u);
    EXPECT_EQ(stage.in[5].reg, 4u);
    for (int k : {2, 3, 6, 7}) EXPECT_EQ(stage.in[k].reg, 0u) << k;
    EXPECT_EQ(stage.c_sum_dst, 12u);
    EXPECT_EQ(stage.a_sum_dst, 12u);
    EXPECT_EQ(stage.c_ab_dst, 0u);
    EXPECT_EQ(decoded.fast, 2u) << "the product blended with fog";

    // Model-view = world x view and the composite = model-view x the
    // viewport projection, both sent transposed.
    float mv[16], composite[16];
    product(kWorld, kView, mv);
    product(mv, kViewProjection, composite);
    for (uint32_t k = 0; k < 16; k++) {
        const uint32_t r = k % 4, c = k / 4;
        EXPECT_EQ(last(0x480 + 4 * k), bits(mv[4 * r + c])) << "model-view " << k;
        EXPECT_EQ(bits(s_3d.composite[k]), bits(composite[4 * r + c])) << "composite " << k;
    }

    // Lighting on with one directional light: enable, no range, mask.
    EXPECT_EQ(last(0x314), 1u);
    EXPECT_EQ(last(0x1024), bits(1e30f));
    EXPECT_EQ(last(0x3BC), 1u);
    // Its half vector: the direction plus the image's eye vector (odd here,
    // (0.125, 0.25, 1.5)), brought to about unit length.
    auto word = [](uint32_t method) {
        float f;
        const uint32_t w = last(method);
        memcpy(&f, &w, 4);
        return f;
    };
    const float hx = word(0x1028), hy = word(0x102C), hz = word(0x1030), dz = word(0x103C);
    EXPECT_GT(hx, 0.0f);
    EXPECT_EQ(hy, 2 * hx);
    EXPECT_NEAR(hz / hx, (1.5 + dz) / 0.125, 1e-4);

    // The program at slot 0, the reserved constants at 60 to 62, the five
    // registers from 10.
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(s_3d.program[k / 4][k % 4], 0x00100000u + k) << k;
    for (uint32_t k = 0; k < 12; k++) EXPECT_EQ(s_3d.constants[60 + k / 4][k % 4], rd32(0x00122EB0 + 4 * k)) << k;
    for (uint32_t k = 0; k < 20; k++) EXPECT_EQ(s_3d.constants[10 + k / 4][k % 4], rd32(constants + 4 * k)) << k;

    // Fog off: the final combiner passes spare 0 on, a plain product.
    set_render_state(92, 0);
    flush(0x2000);
    ASSERT_NO_FATAL_FAILURE(execute());
    EXPECT_EQ(s_3d.fog_enable, 0u);
    EXPECT_EQ(s_3d.final_cw0, 0x0000000Cu);
    combiner_decode(&decoded);
    EXPECT_TRUE(decoded.final_on);
    EXPECT_EQ(decoded.fin[3].reg, 12u) << "D = spare 0";
    EXPECT_EQ(decoded.fast, 1u) << "the plain product";
}

INSTANTIATE_TEST_SUITE_P(WalkModes, FrontEndCrossCheck, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
