// The movie device's state methods on a device over the recording fakes:
// textures and the stage they enable, render states and the combiners' dirty
// mark, bindings and their getters, the translation into Direct3D 11 state
// objects and when those are made again, palettes, the matrix inverse and the
// accessors' bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "movie/d3d8_buffers.h"
#include "movie/d3d8_palettes.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_state.h"
#include "movie/d3d8_textures.h"
#include "movie/nv2a_combiners.h"
#include "movie/vsh_translator.h"

#include "movie_fixture.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;

// The fixture puts a device on recording fakes, and the tests follow a value from its setter to
// the getters, to the stored arrays in g_device_state and to what the fake has bound. Textures,
// streams, indices and the viewport reach the fake as soon as they are set. Blend, depth,
// rasterizer and sampler states are only stored, and d3d8_states_apply later turns them into
// Direct3D 11 objects. Textures and buffers from the helpers are listed and released at teardown,
// after being unbound. The matrix test needs no device.
class MovieState : public MovieDevice {
protected:
    void SetUp() override {
        MovieDevice::SetUp();
        ASSERT_EQ(create(), D3D8_OK);
    }
    void TearDown() override {
        // Binding a texture adds no reference, so the stages are cleared before the releases below
        // can destroy what they point to.
        for (uint32_t s = 0; s < 4; ++s) dev_SetTexture(&g_device, s, nullptr);
        dev_SetStreamSource(&g_device, 0, nullptr, 0);
        dev_SetIndices(&g_device, nullptr, 0);
        for (d3d8_texture* t : textures) t->vtbl->Release(t);
        for (d3d8_buffer* b : buffers) b->vtbl->Release(b);
        // One test turns palette 2 blue; null gives it back its starting colours, so the next test
        // does not inherit them.
        d3d8_SetPalette(2, nullptr);
        MovieDevice::TearDown();
    }
    d3d8_texture* texture(uint32_t format = 6) {
        d3d8_texture* t = nullptr;
        EXPECT_EQ(dev_CreateTexture_(4, 4, format, &t), D3D8_OK);
        textures.push_back(t);
        return t;
    }
    static uint32_t dev_CreateTexture_(uint32_t w, uint32_t h, uint32_t format, d3d8_texture** out) {
        return d3d8_CreateTextureImpl(w, h, 1, 0, format, out);
    }
    d3d8_buffer* vertex_buffer(uint32_t length, uint32_t fvf) {
        d3d8_buffer* b = nullptr;
        EXPECT_EQ(d3d8_CreateVertexBufferImpl(length, 0, fvf, &b), D3D8_OK);
        buffers.push_back(b);
        return b;
    }
    d3d8_buffer* index_buffer(uint32_t length, uint32_t format) {
        d3d8_buffer* b = nullptr;
        EXPECT_EQ(d3d8_CreateIndexBufferImpl(length, 0, format, &b), D3D8_OK);
        buffers.push_back(b);
        return b;
    }
    // Reads the stored stage state directly, so a check does not depend on the getter.
    uint32_t tss(uint32_t stage, uint32_t type) { return g_device_state.stage_states[stage][type]; }

    std::vector<d3d8_texture*> textures;
    std::vector<d3d8_buffer*> buffers;
};

TEST_F(MovieState, TexturesEnableAndDisableTheirStage) {
    d3d8_texture* t = texture();
    EXPECT_EQ(dev_SetTexture(&g_device, 5, t), D3D8_E_INVALIDARG);
    EXPECT_EQ(g_d3d8_stats.textures, 1u) << "a refused call is still counted";

    // A null texture writes operation 1 (disabled) into stage state 1. Setting a texture on such a
    // stage changes it to 4 (modulate), so the stage takes part in the draw again.
    EXPECT_EQ(dev_SetTexture(&g_device, 0, nullptr), D3D8_OK);
    EXPECT_EQ(tss(0, 1), 1u);
    EXPECT_EQ(fake.bound().views[0], nullptr);
    EXPECT_EQ(dev_SetTexture(&g_device, 0, t), D3D8_OK);
    EXPECT_EQ(tss(0, 1), 4u);
    EXPECT_EQ(fake.bound().views[0], t->srv);

    // Operation 2 is set before the texture to show that only a disabled stage gets the default
    // operation; a caller's own choice survives.
    dev_SetTextureStageState(&g_device, 1, 1, 2);
    EXPECT_EQ(dev_SetTexture(&g_device, 1, t), D3D8_OK);
    EXPECT_EQ(tss(1, 1), 2u) << "an enabled stage keeps its operation";
    EXPECT_EQ(fake.bound().views[1], t->srv);
    EXPECT_EQ(d3d8_GetStageTexture(1), t);

    d3d8_texture* got = nullptr;
    EXPECT_EQ(dev_GetTexture(&g_device, 1, &got), D3D8_OK);
    EXPECT_EQ(got, t);
    // The texture is bound to stages 0 and 1 here, yet the count is 2: one reference from its
    // creation and one from the getter. The getter's must be released by the caller.
    EXPECT_EQ(t->ref, 2) << "the getter adds a reference";
    got->vtbl->Release(got);
    EXPECT_EQ(dev_GetTexture(&g_device, 4, &got), D3D8_E_INVALIDARG);
    EXPECT_EQ(dev_GetTexture(&g_device, 0, nullptr), D3D8_E_INVALIDARG);
    // Four calls of dev_SetTexture, the refused one included; the getters are not counted.
    EXPECT_EQ(g_d3d8_stats.textures, 4u);
}

TEST_F(MovieState, PalettizedTexturesTakeTheirStagePalette) {
    d3d8_texture* t = texture(11);
    EXPECT_EQ(dev_SetTexture(&g_device, 2, t), D3D8_OK);
    // Format 11 stores palette indices, and the texture takes the number of the stage it is set on
    // as its palette number.
    EXPECT_EQ(t->palette, 2u);
}

TEST_F(MovieState, RenderStatesAndTheCombinersDirtyMark) {
    uint32_t before[256];
    std::memcpy(before, g_device_state.render_states, sizeof before);
    // Index 300 lies past the 256 stored states. The call still reports success, and the
    // comparison with the copy shows that nothing was written.
    EXPECT_EQ(dev_SetRenderState(&g_device, 300, 1), D3D8_OK);
    EXPECT_EQ(std::memcmp(before, g_device_state.render_states, sizeof before), 0);
    // The mark is cleared by hand before each probe, since the setter only raises it. States 210
    // and 253 must raise it, 253 being the last of the range, while 199 and 254 lie just outside.
    d3d8_combiners::g_dirty = false;
    EXPECT_EQ(dev_SetRenderState(&g_device, 210, 5), D3D8_OK);
    uint32_t v = 0;
    EXPECT_EQ(dev_GetRenderState(&g_device, 210, &v), D3D8_OK);
    EXPECT_EQ(v, 5u);
    EXPECT_TRUE(d3d8_combiners::g_dirty);
    d3d8_combiners::g_dirty = false;
    EXPECT_EQ(dev_SetRenderState(&g_device, 253, 5), D3D8_OK);
    EXPECT_TRUE(d3d8_combiners::g_dirty);
    d3d8_combiners::g_dirty = false;
    EXPECT_EQ(dev_SetRenderState(&g_device, 199, 5), D3D8_OK);
    EXPECT_EQ(dev_SetRenderState(&g_device, 254, 5), D3D8_OK);
    EXPECT_FALSE(d3d8_combiners::g_dirty) << "only 200 to 253 belong to the combiners";
    // Five calls of the setter, counting the out-of-range index 300; reading a state back does not
    // count.
    EXPECT_EQ(g_d3d8_stats.render_states, 5u);
}

TEST_F(MovieState, PlainStateIsStoredAndReadBack) {
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i) * 0.5f;
    EXPECT_EQ(dev_SetTransform(&g_device, 256, m), D3D8_OK);
    // Index 512 is one past the last transform. It reports success and still counts in the
    // statistics.
    EXPECT_EQ(dev_SetTransform(&g_device, 512, m), D3D8_OK);  // ignored
    float out[16] = {};
    EXPECT_EQ(dev_GetTransform(&g_device, 256, out), D3D8_OK);
    EXPECT_EQ(std::memcmp(out, m, sizeof m), 0);
    EXPECT_EQ(g_d3d8_stats.transforms, 2u);

    // Stage 3 with type 31 is the last valid pair. The two calls after it go one past the end,
    // first in the stage and then in the type, and also report success.
    EXPECT_EQ(dev_SetTextureStageState(&g_device, 3, 31, 9), D3D8_OK);
    EXPECT_EQ(dev_SetTextureStageState(&g_device, 4, 1, 9), D3D8_OK);
    EXPECT_EQ(dev_SetTextureStageState(&g_device, 0, 32, 9), D3D8_OK);
    uint32_t v = 0;
    EXPECT_EQ(dev_GetTextureStageState(&g_device, 3, 31, &v), D3D8_OK);
    EXPECT_EQ(v, 9u);

    const d3d8_viewport vp{8, 16, 320, 200, 0.25f, 0.75f};
    EXPECT_EQ(dev_SetViewport(&g_device, &vp), D3D8_OK);
    // The viewport is already bound here without a draw or a call of d3d8_states_apply, with its
    // integer position and size converted to floats.
    const auto b = fake.bound();
    EXPECT_EQ(b.viewport[0], 8.0f);
    EXPECT_EQ(b.viewport[1], 16.0f);
    EXPECT_EQ(b.viewport[2], 320.0f);
    EXPECT_EQ(b.viewport[3], 200.0f);
    d3d8_viewport got{};
    EXPECT_EQ(dev_GetViewport(&g_device, &got), D3D8_OK);
    EXPECT_EQ(got.Height, 200u);
    EXPECT_EQ(got.MaxZ, 0.75f);

    d3d8_light light{};
    light.Type = 3;
    light.Range = 7.0f;
    // Light 7 is the last of the eight.
    EXPECT_EQ(dev_SetLight(&g_device, 7, &light), D3D8_OK);
    EXPECT_EQ(dev_LightEnable(&g_device, 7, 1), D3D8_OK);
    EXPECT_EQ(d3d8_GetLight(7)->Range, 7.0f);
    EXPECT_EQ(d3d8_GetLightEnable(7), 1u);

    EXPECT_EQ(dev_SetVertexShader(&g_device, 0x152), D3D8_OK);
    EXPECT_EQ(dev_SetPixelShader(&g_device, 0x99), D3D8_OK);
    uint32_t h = 0;
    EXPECT_EQ(dev_GetVertexShader(&g_device, &h), D3D8_OK);
    EXPECT_EQ(h, 0x152u);
    EXPECT_EQ(dev_GetPixelShader(&g_device, &h), D3D8_OK);
    EXPECT_EQ(h, 0x99u);
    // The setter also hands the token to the combiners, which keep their own copy, so both places
    // have to agree.
    EXPECT_EQ(d3d8_combiners::g_ps_token, 0x99u);
    const float c[4] = {1, 2, 3, 4};
    // The last argument counts vectors of four floats, not floats: one vector goes into register
    // 4.
    EXPECT_EQ(dev_SetVertexShaderConstant(&g_device, 4, c, 1), D3D8_OK);
    EXPECT_EQ(std::memcmp(d3d8_vsh::g_vsh_constants[4], c, sizeof c), 0);
}

TEST_F(MovieState, StreamsAndIndicesAreBoundAtOnce) {
    d3d8_buffer* vb = vertex_buffer(96, 0x142);
    d3d8_buffer* ib16 = index_buffer(32, 101);
    d3d8_buffer* ib32 = index_buffer(32, 102);
    EXPECT_EQ(dev_SetStreamSource(&g_device, 1, vb, 24), D3D8_OK);
    // The call for stream 1 returned success but left the vertex format at 0. For stream 0 the
    // format comes from the bound buffer, here the 0x142 given when it was created.
    EXPECT_EQ(d3d8_GetCurrentFVF(), 0u) << "streams other than 0 are ignored";
    EXPECT_EQ(dev_SetStreamSource(&g_device, 0, vb, 24), D3D8_OK);
    EXPECT_EQ(fake.bound().vertex_buffers[0], vb->buffer);
    EXPECT_EQ(fake.bound().strides[0], 24u);
    EXPECT_EQ(d3d8_GetCurrentFVF(), 0x142u);
    d3d8_buffer* got = nullptr;
    uint32_t stride = 0;
    EXPECT_EQ(dev_GetStreamSource(&g_device, 0, &got, &stride), D3D8_OK);
    EXPECT_EQ(got, vb);
    EXPECT_EQ(stride, 24u);
    // The getter added a reference; giving it back leaves the one that teardown releases.
    got->vtbl->Release(got);
    // Unlike the setter, which ignores streams other than 0, the getter refuses them, having
    // nothing to hand out.
    EXPECT_EQ(dev_GetStreamSource(&g_device, 1, &got, &stride), D3D8_E_INVALIDARG);

    // Index format 101 stands for 16-bit and 102 for 32-bit indices; the buffer's own format
    // decides the one bound.
    EXPECT_EQ(dev_SetIndices(&g_device, ib16, 3), D3D8_OK);
    EXPECT_EQ(fake.bound().index_format, static_cast<uint32_t>(PLAT_DXGI_FORMAT_R16_UINT));
    EXPECT_EQ(dev_SetIndices(&g_device, ib32, 5), D3D8_OK);
    EXPECT_EQ(fake.bound().index_buffer, ib32->buffer);
    EXPECT_EQ(fake.bound().index_format, static_cast<uint32_t>(PLAT_DXGI_FORMAT_R32_UINT));
    uint32_t base = 0;
    EXPECT_EQ(dev_GetIndices(&g_device, &got, &base), D3D8_OK);
    EXPECT_EQ(got, ib32);
    EXPECT_EQ(base, 5u);
    got->vtbl->Release(got);
    EXPECT_EQ(dev_GetIndices(&g_device, nullptr, &base), D3D8_E_INVALIDARG);
}

// Render and stage states as the Direct3D 11 state objects of a draw.
TEST_F(MovieState, TranslationTable) {
    // A row lists pairs of state index and value to write over the defaults, then checks the bound
    // objects. The check is a plain function pointer, so its lambdas can't capture anything and
    // receive the bindings as an argument.
    struct Case {
        const char* what;
        std::vector<std::pair<int, uint32_t>> render, stage0;
        void (*check)(const FakeD3dDevice::Bound& b);
    };
    const Case cases[] = {
        {"defaults", {}, {},
         [](const FakeD3dDevice::Bound& b) {
             // In Direct3D 11 numbers, source factor 2 is one, destination factor 1 is zero and
             // operation 1 is add, which together copy the source.
             const auto& bd = FakeD3dDevice::desc_of(b.blend);
             EXPECT_EQ(bd.enable, 0u);
             EXPECT_EQ(bd.src, 2u);
             EXPECT_EQ(bd.dst, 1u);
             EXPECT_EQ(bd.op, 1u);
             EXPECT_EQ(bd.write_mask, 15u);
             const auto& sd = FakeD3dDevice::desc_of(b.samplers[0]);
             EXPECT_EQ(sd.filter, 0x00u);
             EXPECT_EQ(sd.address_u, 1u);
             EXPECT_EQ(sd.address_v, 1u);
             EXPECT_EQ(sd.address_w, 1u);
             EXPECT_EQ(sd.max_anisotropy, 1u);
             EXPECT_EQ(sd.comparison, 1u);
             const auto& rd = FakeD3dDevice::desc_of(b.raster);
             EXPECT_EQ(rd.fill, 3u);
             EXPECT_EQ(rd.cull, 3u);
             EXPECT_EQ(rd.depth_clip, 1u);
         }},
        {"source colour and operation 0", {{19, 3}, {20, 4}, {171, 0}, {27, 1}}, {},
         [](const FakeD3dDevice::Bound& b) {
             // Direct3D 11 does not accept colour factors for the alpha channel, so they are
             // replaced by their alpha counterparts: 3 becomes 5 and 4 becomes 6. Operation 0 is
             // no valid value and becomes 1, add.
             const auto& bd = FakeD3dDevice::desc_of(b.blend);
             EXPECT_EQ(bd.enable, 1u);
             EXPECT_EQ(bd.src, 3u);
             EXPECT_EQ(bd.src_alpha, 5u);
             EXPECT_EQ(bd.dst_alpha, 6u);
             EXPECT_EQ(bd.op, 1u);
             EXPECT_EQ(bd.op_alpha, 1u);
         }},
        {"destination colours and subtract", {{19, 9}, {20, 10}, {171, 2}, {168, 0x1F}}, {},
         [](const FakeD3dDevice::Bound& b) {
             // The same replacement for the destination: colour factors 9 and 10 become the alpha
             // factors 7 and 8. Of the write mask 0x1F only the low four bits, one for each
             // channel, are kept.
             const auto& bd = FakeD3dDevice::desc_of(b.blend);
             EXPECT_EQ(bd.src_alpha, 7u);
             EXPECT_EQ(bd.dst_alpha, 8u);
             EXPECT_EQ(bd.op, 2u);
             EXPECT_EQ(bd.write_mask, 15u);
         }},
        {"out-of-range factors", {{19, 12}, {20, 0}}, {},
         [](const FakeD3dDevice::Bound& b) {
             // Both values outside the table become 2 (one), for the destination as well, although
             // its default is 1 (zero).
             EXPECT_EQ(FakeD3dDevice::desc_of(b.blend).src, 2u);
             EXPECT_EQ(FakeD3dDevice::desc_of(b.blend).dst, 2u);
         }},
        {"depth compare and stencil function 0", {{23, 0}, {52, 1}, {56, 0}, {53, 3}, {54, 9}, {58, 0x1F0}, {57, 7}},
         {},
         [](const FakeD3dDevice::Bound& b) {
             // Comparison 0 becomes 4 (less or equal) for depth and stencil alike, and the unknown
             // stencil operation 9 becomes 1 (keep). The read mask is cut to a byte, 0x1F0 to
             // 0xF0. Front and back faces get the same fail operation.
             const auto& dd = FakeD3dDevice::desc_of(b.depth);
             EXPECT_EQ(dd.depth_func, 4u);
             EXPECT_EQ(dd.stencil_enable, 1u);
             EXPECT_EQ(dd.front.func, 4u);
             EXPECT_EQ(dd.front.fail, 3u);
             EXPECT_EQ(dd.front.depth_fail, 1u);
             EXPECT_EQ(dd.back.fail, 3u);
             EXPECT_EQ(dd.stencil_read_mask, 0xF0);
             EXPECT_EQ(b.stencil_ref, 7u);
         }},
        {"cull 2 and fill 1", {{22, 2}, {8, 1}}, {},
         [](const FakeD3dDevice::Bound& b) {
             // Direct3D 11 has no point fill mode, so fill 1 is drawn as 2, wireframe.
             EXPECT_EQ(FakeD3dDevice::desc_of(b.raster).cull, 2u);
             EXPECT_EQ(FakeD3dDevice::desc_of(b.raster).fill, 2u);
         }},
        {"cull 1 and depth write off", {{22, 1}, {14, 0}}, {},
         [](const FakeD3dDevice::Bound& b) {
             EXPECT_EQ(FakeD3dDevice::desc_of(b.raster).cull, 1u);
             EXPECT_EQ(FakeD3dDevice::desc_of(b.depth).depth_write, 0u);
         }},
        {"linear filters, point mip", {}, {{16, 2}, {17, 2}, {18, 0}, {13, 3}, {14, 6}},
         [](const FakeD3dDevice::Bound& b) {
             // A Direct3D 11 filter is built from bits: 0x10 for linear minification, 0x04 for
             // linear magnification and 0x01 for linear mip. Both linear with a point mip give
             // 0x14. Address mode 3 is passed through, while 6 falls back to 1, wrap.
             const auto& sd = FakeD3dDevice::desc_of(b.samplers[0]);
             EXPECT_EQ(sd.filter, 0x14u);
             EXPECT_EQ(sd.address_u, 3u);
             EXPECT_EQ(sd.address_v, 1u);
         }},
        {"linear filters, linear mip", {}, {{16, 2}, {17, 2}, {18, 2}},
         [](const FakeD3dDevice::Bound& b) { EXPECT_EQ(FakeD3dDevice::desc_of(b.samplers[0]).filter, 0x15u); }},
        {"linear minification only", {}, {{17, 2}},
         [](const FakeD3dDevice::Bound& b) { EXPECT_EQ(FakeD3dDevice::desc_of(b.samplers[0]).filter, 0x10u); }},
        {"linear magnification only", {}, {{16, 2}},
         [](const FakeD3dDevice::Bound& b) { EXPECT_EQ(FakeD3dDevice::desc_of(b.samplers[0]).filter, 0x04u); }},
        {"anisotropic magnification", {}, {{16, 3}, {21, 0}},
         [](const FakeD3dDevice::Bound& b) {
             // Anisotropic magnification alone selects the anisotropic filter 0x55 for the whole
             // sampler, and a maximum anisotropy of 0 is raised to 1.
             EXPECT_EQ(FakeD3dDevice::desc_of(b.samplers[0]).filter, 0x55u);
             EXPECT_EQ(FakeD3dDevice::desc_of(b.samplers[0]).max_anisotropy, 1u);
         }},
    };
    uint32_t defaults[256];
    std::memcpy(defaults, g_device_state.render_states, sizeof defaults);
    for (const Case& c : cases) {
        // Each row starts again from the device's defaults so that it can't inherit from the row
        // before. Stage 0 is zeroed instead, which means unset filters and address modes have to
        // translate from 0.
        std::memcpy(g_device_state.render_states, defaults, sizeof defaults);
        std::memset(g_device_state.stage_states[0], 0, sizeof g_device_state.stage_states[0]);
        // Values go straight into the stored arrays, bypassing the setters with their counters and
        // dirty mark; the translation reads nothing but these arrays for the states under test.
        for (const auto& r : c.render) g_device_state.render_states[r.first] = r.second;
        for (const auto& t : c.stage0) g_device_state.stage_states[0][t.first] = t.second;
        d3d8_states_apply();
        SCOPED_TRACE(c.what);
        const FakeD3dDevice::Bound b = fake.bound();
        ASSERT_NE(b.blend, nullptr);
        ASSERT_NE(b.depth, nullptr);
        ASSERT_NE(b.raster, nullptr);
        ASSERT_NE(b.samplers[0], nullptr);
        EXPECT_EQ(b.blend_factor[0], 1.0f);
        c.check(b);
    }
}

// Blend and rasterizer states follow their hash, the depth-stencil state its
// description; samplers are made at every application.
TEST_F(MovieState, StateObjectsAreMadeAgainOnlyWhenTheirStatesChange) {
    // The counts are running totals of creation calls in the order blend, depth, rasterizer,
    // sampler, so a step shows as the difference from the line before. Samplers grow by 4 at each
    // application, one for each stage.
    auto counts = [this] {
        return std::vector<int>{fake.count(FakeD3dDevice::BLEND), fake.count(FakeD3dDevice::DEPTH),
                                fake.count(FakeD3dDevice::RASTER), fake.count(FakeD3dDevice::SAMPLER)};
    };
    d3d8_states_apply();
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1, 4}));
    d3d8_states_apply();
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1, 8}));
    dev_SetRenderState(&g_device, 19, 5);  // blend
    // The reference is handed over when the depth state is bound, so changing it must leave the
    // depth count at 1, while the blend factor changed just above raises its count to 2.
    dev_SetRenderState(&g_device, 57, 3);  // stencil reference: not part of any description
    d3d8_states_apply();
    EXPECT_EQ(counts(), (std::vector<int>{2, 1, 1, 12}));
    // The write mask is part of the depth-stencil description, unlike the reference, so this makes
    // a new object.
    dev_SetRenderState(&g_device, 59, 0x0F);  // stencil write mask
    d3d8_states_apply();
    EXPECT_EQ(counts(), (std::vector<int>{2, 2, 1, 16}));
    dev_SetRenderState(&g_device, 22, 1);  // cull
    d3d8_states_apply();
    EXPECT_EQ(counts(), (std::vector<int>{2, 2, 2, 20}));

    // A failed creation is logged and tried again at the next application.
    fake.fail[FakeD3dDevice::BLEND] = PLAT_D3D_E_FAIL;
    dev_SetRenderState(&g_device, 20, 6);
    d3d8_states_apply();
    EXPECT_NE(log().find("D3D8: CreateBlendState failed: 0x80004005\n"), std::string::npos);
    fake.fail[FakeD3dDevice::BLEND] = 0;
    // No state has changed since the failure. If the failed attempt had stored its hash, this
    // application would take the blend state as current and create nothing.
    d3d8_states_apply();
    // Two creations from before, the failed attempt and the retry: the fake counts failed calls
    // too.
    EXPECT_EQ(fake.count(FakeD3dDevice::BLEND), 4);
    EXPECT_NE(fake.bound().blend, nullptr);
}

TEST_F(MovieState, PalettesStartGreyAndComeBack) {
    const uint32_t* p = d3d8_GetPalette(1);
    // The starting palette is an opaque grey ramp: entry i has i in red, green and blue, so entry
    // 1 is 0xFF010101 and entry 255 is white.
    EXPECT_EQ(p[255], 0xFFFFFFFFu);
    EXPECT_EQ(p[1], 0xFF010101u);
    uint32_t red[256];
    for (uint32_t& e : red) e = 0xFFFF0000u;
    // There are four palettes, 0 to 3, one for each stage, so 4 is refused.
    EXPECT_EQ(dev_SetPalette(&g_device, 4, red), D3D8_E_INVALIDARG);
    EXPECT_EQ(dev_SetPalette(&g_device, 1, red), D3D8_OK);
    EXPECT_EQ(d3d8_GetPalette(1)[7], 0xFFFF0000u);
    EXPECT_EQ(dev_SetPalette(&g_device, 1, nullptr), D3D8_OK);
    EXPECT_EQ(d3d8_GetPalette(1)[1], 0xFF010101u);
    EXPECT_EQ(d3d8_GetPalette(1)[255], 0xFFFFFFFFu);
}

TEST_F(MovieState, ANewPaletteReachesTheCodeElevenTextureOfItsStage) {
    d3d8_texture* t = texture(11);
    EXPECT_EQ(dev_SetTexture(&g_device, 2, t), D3D8_OK);
    uint32_t blue[256];
    for (uint32_t& e : blue) e = 0xFF0000FFu;
    // The sum of the texture updates and the length of the movie's log stands for upload activity;
    // the check only asks that it grows, not by how much or through which of the two.
    const int uploads = fake.count(FakeD3dDevice::UPDATE_TEXTURE) + static_cast<int>(movie.log().size());
    // The texture was set before the palette, so it was filled with the old colours. Changing the
    // palette of its stage has to reach it without another dev_SetTexture.
    EXPECT_EQ(dev_SetPalette(&g_device, 2, blue), D3D8_OK);
    EXPECT_GT(fake.count(FakeD3dDevice::UPDATE_TEXTURE) + static_cast<int>(movie.log().size()), uploads);
}

TEST(MovieMatrix, InverseOfIdentityRandomAndSingular) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float out[16];
    mat4_inverse(out, identity);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], identity[i]);

    // The fixed seed gives the same matrices on each run of one build, so a failure can be
    // repeated.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    for (int n = 0; n < 20; ++n) {
        float m[16], inv[16];
        for (float& v : m) v = d(rng);
        for (int i = 0; i < 4; ++i) m[5 * i] += 4.0f;  // well away from singular
        mat4_inverse(inv, m);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double s = 0.0;
                // Multiplies the matrix by its inverse, row by column, and sums in double so that
                // rounding in the test adds little to the error being measured.
                for (int k = 0; k < 4; ++k) s += static_cast<double>(m[4 * i + k]) * inv[4 * k + j];
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-4) << n << ": " << i << "," << j;
            }
    }

    // The values 1 to 16 with the third row set to zero make the determinant 0, so no inverse
    // exists. The function then gives the transpose, checked element by element: out[1] is
    // zero_row[4], which is 5.
    float zero_row[16];
    for (int i = 0; i < 16; ++i) zero_row[i] = static_cast<float>(i + 1);
    for (int j = 0; j < 4; ++j) zero_row[8 + j] = 0.0f;
    mat4_inverse(out, zero_row);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(out[4 * i + j], zero_row[4 * j + i]);
}

TEST_F(MovieState, AccessorsOutOfRange) {
    // Each limit is probed at or just past its end: 4 stages, 512 transforms and 8 lights.
    // Accessors that return pointers give null there, so callers have to check, while the light
    // enable simply reads as 0.
    EXPECT_EQ(d3d8_GetTSS(4), nullptr);
    EXPECT_NE(d3d8_GetTSS(3), nullptr);
    EXPECT_EQ(d3d8_GetTransform(512), nullptr);
    EXPECT_NE(d3d8_GetTransform(511), nullptr);
    EXPECT_EQ(d3d8_GetLight(8), nullptr);
    EXPECT_EQ(d3d8_GetLightEnable(8), 0u);
    EXPECT_EQ(d3d8_GetStageTexture(4), nullptr);
    EXPECT_EQ(d3d8_GetNumLights(), 8u);
    // The accessor returns the live array and not a copy, so later changes show through the
    // pointer.
    EXPECT_EQ(d3d8_GetRenderStates(), g_device_state.render_states);
}

}  // namespace
