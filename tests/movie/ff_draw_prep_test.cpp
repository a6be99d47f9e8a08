// Draw preparation of the fixed-function path: input layouts from vertex
// format codes and their cache of 32, the three constant buffers read back
// at their byte offsets, normals that stay perpendicular under a
// non-uniform world, and the pixel shader of the bound texture kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "movie/d3d8_results.h"
#include "movie/d3d8_draws.h"
#include "movie/d3d8_state.h"
#include "movie/d3d8_textures.h"
#include "movie/ff_draw_prep.h"
#include "movie/ff_shaders.h"
#include "platform/d3d11_movie.h"

#include "movie_fixture.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;

// 6 is DXGI's value for three 32-bit floats, which makes kFloat3 the partner of the two named
// formats.
constexpr uint32_t kFloat3 = 6, kFloat2 = PLAT_DXGI_FORMAT_R32G32_FLOAT, kFloat1 = PLAT_DXGI_FORMAT_R32_FLOAT;

// Copying through memcpy reads the value without assuming that the byte pointer is aligned for a
// float or breaking the aliasing rules.
float f_at(const uint8_t* b, uint32_t at) {
    float v;
    std::memcpy(&v, b + at, 4);
    return v;
}
uint32_t u_at(const uint8_t* b, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, b + at, 4);
    return v;
}
// Element [r][c] of a matrix field as the shader reads it (column packing).
float m_at(const uint8_t* b, uint32_t field, int r, int c) { return f_at(b, field + 4 * (4 * c + r)); }
// Render states carry 32-bit integers, so float settings such as the fog distances are handed over
// as their raw bit pattern.
uint32_t bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// Each code must yield the same eight semantics in the same order, since one vertex shader with
// one input signature serves them. Elements the vertex lacks keep a format and point at offset 0.
TEST(MovieInputLayouts, ElementsOfVertexFormats) {
    struct Element {
        const char* semantic;
        uint32_t index, format, offset;
    };
    struct Case {
        uint32_t fvf;
        Element e[8];
    };
    // Offsets add up over what the vertex holds. For 0x152 the position takes bytes 0 to 11, the
    // normal 12 to 23 and the diffuse colour 24 to 27, so the coordinates start at 28. The absent
    // specular colour stays at 0.
    const Case cases[] = {
        {0x104,
         {{"POSITION", 0, PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, 0}, {"NORMAL", 0, kFloat3, 0},
          {"COLOR", 0, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 0}, {"COLOR", 1, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 0},
          {"TEXCOORD", 0, kFloat2, 16}, {"TEXCOORD", 1, kFloat2, 0}, {"TEXCOORD", 2, kFloat2, 0},
          {"TEXCOORD", 3, kFloat2, 0}}},
        {0x152,
         {{"POSITION", 0, kFloat3, 0}, {"NORMAL", 0, kFloat3, 12}, {"COLOR", 0, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 24},
          {"COLOR", 1, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 0}, {"TEXCOORD", 0, kFloat2, 28},
          {"TEXCOORD", 1, kFloat2, 0}, {"TEXCOORD", 2, kFloat2, 0}, {"TEXCOORD", 3, kFloat2, 0}}},
        // Size fields 1 and 3, both colours, a blend-weight position of 20 bytes.
        {0x2C8 | (1u << 16) | (3u << 18),
         {{"POSITION", 0, kFloat3, 0}, {"NORMAL", 0, kFloat3, 0}, {"COLOR", 0, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 20},
          {"COLOR", 1, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 24}, {"TEXCOORD", 0, kFloat1, 28},
          {"TEXCOORD", 1, kFloat3, 32}, {"TEXCOORD", 2, kFloat2, 0}, {"TEXCOORD", 3, kFloat2, 0}}},
        // Specular without diffuse; no coordinate sets.
        {0x092,
         {{"POSITION", 0, kFloat3, 0}, {"NORMAL", 0, kFloat3, 12}, {"COLOR", 0, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 0},
          {"COLOR", 1, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 24}, {"TEXCOORD", 0, kFloat2, 0},
          {"TEXCOORD", 1, kFloat2, 0}, {"TEXCOORD", 2, kFloat2, 0}, {"TEXCOORD", 3, kFloat2, 0}}},
    };
    for (const Case& c : cases) {
        plat_d3d_input_element got[8];
        ff_input_elements(c.fvf, got);
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(testing::Message() << std::hex << c.fvf << " element " << i);
            EXPECT_STREQ(got[i].semantic, c.e[i].semantic);
            EXPECT_EQ(got[i].semantic_index, c.e[i].index);
            EXPECT_EQ(got[i].format, c.e[i].format);
            EXPECT_EQ(got[i].offset, c.e[i].offset);
            EXPECT_EQ(got[i].slot, 0u);
            EXPECT_EQ(got[i].input_class, static_cast<uint32_t>(PLAT_D3D_INPUT_PER_VERTEX));
        }
    }
}

class MovieDrawPrep : public MovieDevice {
protected:
    void SetUp() override {
        MovieDevice::SetUp();
        ASSERT_EQ(create(), D3D8_OK);
    }
    // The stages are unbound and the test's own texture references dropped while the device still
    // exists; the base class takes the device down last.
    void TearDown() override {
        for (uint32_t s = 0; s < 4; ++s) dev_SetTexture(&g_device, s, nullptr);
        for (d3d8_texture* t : textures) t->vtbl->Release(t);
        MovieDevice::TearDown();
    }
    // Preparation runs inside the draw call, so a test sets its state first, calls this and then
    // reads the buffers. The assertion leaves only this helper when it fails, and the test body
    // carries on.
    void draw(uint32_t fvf) {
        dev_SetVertexShader(&g_device, fvf);
        ASSERT_EQ(dev_DrawPrimitive(&g_device, 4, 0, 1), D3D8_OK);
    }
    // This points into the fake buffer's own storage and is no copy, so tests fetch it again after
    // a later draw.
    static const uint8_t* bytes_of(plat_d3d_buffer* b) { return FakeD3dDevice::buffer_of(b).bytes.data(); }
    const uint8_t* transform() { return bytes_of(d3d8_ff::g_vs_cb); }
    const uint8_t* lighting() { return bytes_of(d3d8_ff::g_vs_light_cb); }
    const uint8_t* pixel() { return bytes_of(d3d8_ff::g_ps_cb); }
    void set(uint32_t index, const float* m) { dev_SetTransform(&g_device, index, m); }
    // The fixture takes over the caller's reference and releases it in TearDown.
    d3d8_texture* add_texture(d3d8_texture* t) {
        textures.push_back(t);
        return t;
    }

    std::vector<d3d8_texture*> textures;
};

TEST_F(MovieDrawPrep, TransformedVerticesGetIdentitiesAndTheScreen) {
    // If the world leaked into the transformed path, the diagonals checked below would read 3
    // instead of 1.
    const float scale[16] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 1, 2, 3, 1};
    set(256, scale);  // not used for transformed vertices
    draw(0x104);
    const uint8_t* cb = transform();
    for (uint32_t field : {0u, 64u, 128u, 240u, 304u})
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(m_at(cb, field, r, c), r == c ? 1.0f : 0.0f) << field;
    EXPECT_EQ(f_at(cb, 192), 640.0f);
    EXPECT_EQ(f_at(cb, 196), 480.0f);
    EXPECT_EQ(u_at(cb, 200), 0x01u);
    // Bytes 208 to 223 hold the camera position and 224 to 239 the fog parameters; neither applies
    // to vertices already in screen space.
    for (uint32_t at = 208; at < 240; at += 4) EXPECT_EQ(f_at(cb, at), 0.0f) << at;
    // The four coordinate indices start at 624, four bytes per stage, and default to the stage's
    // own number.
    EXPECT_EQ(u_at(cb, 624), 0u);
    EXPECT_EQ(u_at(cb, 628), 1u) << "stage 1's coordinate index";
    EXPECT_EQ(u_at(cb, 636), 3u);
    const FakeD3dDevice::Bound b = fake.bound();
    EXPECT_EQ(b.vs, d3d8_ff::g_vs);
    EXPECT_EQ(b.vs_constants[0], d3d8_ff::g_vs_cb);
    EXPECT_EQ(b.vs_constants[1], d3d8_ff::g_vs_light_cb);
    EXPECT_EQ(b.ps_constants[0], d3d8_ff::g_ps_cb);
    ASSERT_NE(b.layout, nullptr);
    const FakeD3dDevice::Layout& layout = FakeD3dDevice::layout_of(b.layout);
    // Direct3D 11 checks a layout against the input signature in shader bytecode, so it has to be
    // made from the blob of the shader it is used with.
    EXPECT_EQ(layout.code, d3d8_ff::g_vs_blob) << "made against the vertex shader's bytecode";
    ASSERT_EQ(layout.elements.size(), 8u);
    // Element 4 is the first coordinate set; it follows the 16 bytes of x, y, z and w.
    EXPECT_EQ(layout.elements[4].offset, 16u);
}

TEST_F(MovieDrawPrep, MatricesGoColumnByColumnWithTheCamera) {
    // The camera at (3, 4, 5) turned by 90 degrees about y: V = T(-eye) x R.
    const float eye[3] = {3.0f, 4.0f, 5.0f};
    const float rot[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    // Row 3 of T(-eye) x R is (-eye, 1) x R; the others are R's.
    float view[16];
    std::memcpy(view, rot, sizeof view);
    // With this eye and turn the translation row comes out as (-5, -4, 3), so a packer that merely
    // negated that row would not arrive at the camera position (3, 4, 5).
    for (int c = 0; c < 3; ++c) {
        float s = 0.0f;
        for (int k = 0; k < 3; ++k) s += -eye[k] * rot[4 * k + c];
        view[12 + c] = s;
    }
    const float world[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    const float proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -0.5f, 0};
    set(256, world);
    set(2, view);
    set(3, proj);
    // Transform 17 belongs to stage 1. The offsets 0.25 and 0.5 sit in row 3, where a swap of rows
    // and columns would show.
    const float tex1[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0.5f, 0, 1};
    set(17, tex1);
    // State 11 holds the coordinate index in its low half and the generation mode in its high
    // half; the whole value must arrive unsplit at 624 + 2 * 4 = 632.
    dev_SetTextureStageState(&g_device, 2, 11, 0x10001);
    draw(0x152);
    const uint8_t* cb = transform();
    EXPECT_NEAR(f_at(cb, 208), 3.0f, 1e-5);
    EXPECT_NEAR(f_at(cb, 212), 4.0f, 1e-5);
    EXPECT_NEAR(f_at(cb, 216), 5.0f, 1e-5);
    EXPECT_EQ(f_at(cb, 220), 1.0f);
    // World x view x projection, independently multiplied.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Vectors are rows here, so the product runs world, view, projection from left to
            // right. Doubles keep the reference's own rounding well below the tolerance.
            double wv[4] = {};
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k) wv[j] += static_cast<double>(world[4 * r + k]) * view[4 * k + j];
            double wvp = 0.0;
            for (int k = 0; k < 4; ++k) wvp += wv[k] * proj[4 * k + c];
            EXPECT_NEAR(m_at(cb, 0, r, c), wvp, 1e-4) << r << "," << c;
            EXPECT_NEAR(m_at(cb, 240, r, c), wv[c], 1e-4) << r << "," << c;
            EXPECT_EQ(m_at(cb, 64, r, c), world[4 * r + c]);
            // Texture matrices start at 368 with 64 bytes each, which puts stage 1 at 432 and ends
            // the four at 624, where the coordinate indices begin.
            EXPECT_EQ(m_at(cb, 368 + 64, r, c), tex1[4 * r + c]);
        }
    EXPECT_EQ(u_at(cb, 200), 0x02u | 0x08u);
    EXPECT_EQ(u_at(cb, 632), 0x10001u);
    dev_SetRenderState(&g_device, 137, 1);
    // 0x1D2 is 0x152 plus the specular colour, 0x80. Together with state 137 it must add the bits
    // 0x04 and 0x10 and keep the earlier two.
    draw(0x1D2);
    EXPECT_EQ(u_at(transform(), 200), 0x02u | 0x04u | 0x08u | 0x10u);
}

// With a non-uniform scale the normal matrix must be the inverse transpose:
// a normal read through the buffer as the shader reads it stays
// perpendicular to the transformed surface.
TEST_F(MovieDrawPrep, NormalsStayPerpendicularUnderANonUniformWorld) {
    const double a = 0.5235987755982988;  // 30 degrees about z, after a scale of (2, 1, 1)
    const float ca = static_cast<float>(std::cos(a)), sa = static_cast<float>(std::sin(a));
    const float world[16] = {2 * ca, 2 * sa, 0, 0, -sa, ca, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    set(256, world);
    draw(0x112);
    const uint8_t* cb = transform();
    // The normal n and the surface direction t start perpendicular. The scale takes t to (2, -1,
    // 0). Scaling n the same way gives a multiple of (2, 1, 0), whose dot product with it is 3,
    // while the inverse transpose gives a multiple of (0.5, 1, 0) and a dot product of 0. The turn
    // that follows changes neither result.
    const float n[3] = {0.70710678f, 0.70710678f, 0.0f};
    const float t[3] = {1.0f, -1.0f, 0.0f};
    // Field 128 goes with the world and 304 with world times view. This test sets no view, so both
    // are compared with the direction moved by the world alone.
    for (uint32_t field : {128u, 304u}) {
        double n2[3] = {}, t2[3] = {};
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) {
                n2[c] += n[r] * m_at(cb, field, r, c);
                t2[c] += t[r] * static_cast<double>(world[4 * r + c]);
            }
        const double dot = n2[0] * t2[0] + n2[1] * t2[1] + n2[2] * t2[2];
        // Dividing by both lengths turns the dot product into a cosine, so the tolerance does not
        // depend on the scale. A zero normal would give a NaN, which also fails the check.
        const double len = std::sqrt(n2[0] * n2[0] + n2[1] * n2[1] + n2[2] * n2[2]) *
                           std::sqrt(t2[0] * t2[0] + t2[1] * t2[1] + t2[2] * t2[2]);
        EXPECT_NEAR(dot / len, 0.0, 1e-5) << field;
    }
}

// Three draws share one device, and states carry over from each to the next, so their order
// matters.
TEST_F(MovieDrawPrep, FogParametersFollowTheModes) {
    dev_SetRenderState(&g_device, 28, 1);
    dev_SetRenderState(&g_device, 36, bits(10.0f));
    dev_SetRenderState(&g_device, 37, bits(90.0f));
    dev_SetRenderState(&g_device, 38, bits(0.25f));
    dev_SetRenderState(&g_device, 140, 3);
    dev_SetRenderState(&g_device, 34, 0x80102030u);
    draw(0x112);
    EXPECT_EQ(f_at(transform(), 224), 10.0f);
    EXPECT_EQ(f_at(transform(), 228), 90.0f);
    EXPECT_EQ(f_at(transform(), 232), 0.25f);
    EXPECT_EQ(f_at(transform(), 236), 3.0f);
    EXPECT_EQ(u_at(pixel(), 56), 2u) << "vertex fog";
    EXPECT_FLOAT_EQ(f_at(pixel(), 16), 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(f_at(pixel(), 24), 0x30 / 255.0f);
    // The fog colour's alpha is fixed at 1; the 0x80 in the state's top byte is not passed on.
    EXPECT_EQ(f_at(pixel(), 28), 1.0f);

    // Vertex mode 3 is still set from the first part, so the zero expected at 236 shows that the
    // table mode takes precedence.
    dev_SetRenderState(&g_device, 35, 2);
    dev_SetRenderState(&g_device, 48, 1);
    draw(0x112);
    EXPECT_EQ(f_at(transform(), 236), 0.0f) << "table fog turns vertex fog off";
    EXPECT_EQ(u_at(pixel(), 56), 8u | 16u);
    EXPECT_EQ(f_at(pixel(), 32), 10.0f);
    EXPECT_EQ(f_at(pixel(), 44), 2.0f);

    dev_SetRenderState(&g_device, 28, 0);
    draw(0x112);
    // Start, end, density and modes are still stored in the device; switching fog off must clear
    // their copies in the buffer.
    for (uint32_t at = 224; at < 240; at += 4) EXPECT_EQ(f_at(transform(), at), 0.0f);
    EXPECT_EQ(u_at(pixel(), 56), 0u);
}

TEST_F(MovieDrawPrep, EnabledLightsArePackedWithoutGaps) {
    d3d8_material m{};
    for (int i = 0; i < 4; ++i) {
        m.Diffuse[i] = 0.1f * (i + 1);
        m.Emissive[i] = 0.05f;
    }
    m.Power = 12.0f;
    dev_SetMaterial(&g_device, &m);
    dev_SetRenderState(&g_device, 139, 0xFF404040u);
    // Three lights of different types are stored but light 1 is never enabled, so light 2 has to
    // move up into the second slot. Values that depend on i tell which light was packed.
    for (uint32_t i = 0; i < 3; ++i) {
        d3d8_light l{};
        l.Type = i + 1;
        l.Position[0] = static_cast<float>(i);
        l.Range = 100.0f + i;
        l.Diffuse[0] = 0.5f;
        l.Attenuation1 = 0.25f * i;
        l.Falloff = 2.0f;
        l.Theta = 1.0f;
        l.Phi = 2.0f;
        dev_SetLight(&g_device, i, &l);
    }
    dev_LightEnable(&g_device, 0, 1);
    dev_LightEnable(&g_device, 2, 1);
    draw(0x112);
    const uint8_t* cb = lighting();
    EXPECT_FLOAT_EQ(f_at(cb, 0), 0x40 / 255.0f);
    EXPECT_EQ(f_at(cb, 12), 1.0f);
    EXPECT_EQ(f_at(cb, 16), 0.1f);
    EXPECT_EQ(f_at(cb, 28), 0.4f);
    EXPECT_EQ(f_at(cb, 64), 0.05f);
    EXPECT_EQ(f_at(cb, 80), 12.0f);
    EXPECT_EQ(u_at(cb, 84), 2u);
    // Light slots are 112 bytes each from offset 96, so the second begins at 208.
    const uint32_t first = 96, second = 96 + 112;
    EXPECT_EQ(f_at(cb, first + 12), 1.0f) << "light 0's type";
    EXPECT_EQ(f_at(cb, second + 0), 2.0f) << "light 2's position";
    EXPECT_EQ(f_at(cb, second + 12), 3.0f) << "light 2's type";
    EXPECT_EQ(f_at(cb, second + 28), 102.0f) << "light 2's range";
    EXPECT_EQ(f_at(cb, second + 32), 0.5f);
    EXPECT_EQ(f_at(cb, second + 84), 0.5f) << "linear attenuation";
    EXPECT_EQ(f_at(cb, second + 92), 2.0f) << "falloff";
    // The cones are stored as cosines of half the angle: Theta 1 becomes cos(0.5) and Phi 2
    // becomes cos(1).
    EXPECT_FLOAT_EQ(f_at(cb, second + 96), std::cos(0.5f));
    EXPECT_FLOAT_EQ(f_at(cb, second + 100), std::cos(1.0f));
    // Eight slots of 112 bytes end at 96 + 896 = 992. The six unused ones must be zero, and the
    // loop stops at the first word that is not.
    for (uint32_t at = 96 + 2 * 112; at < 992; at += 4) ASSERT_EQ(u_at(cb, at), 0u) << at;
}

TEST_F(MovieDrawPrep, StageStatesReachThePixelConstants) {
    dev_SetRenderState(&g_device, 60, 0x80FF0000u);
    dev_SetRenderState(&g_device, 15, 1);
    dev_SetRenderState(&g_device, 24, 51);
    dev_SetRenderState(&g_device, 25, 5);
    dev_SetRenderState(&g_device, 29, 1);
    dev_SetTextureStageState(&g_device, 1, 1, 7);   // stage 1: add
    // A stored 0 reads back as the default argument 2, which is why stage1[1] below is 2.
    dev_SetTextureStageState(&g_device, 1, 2, 0);   // argument 1 stored as 0
    dev_SetTextureStageState(&g_device, 1, 3, 3);
    dev_SetTextureStageState(&g_device, 2, 2, 0);
    d3d8_texture* alpha = nullptr;
    ASSERT_EQ(d3d8_CreateTextureImpl(4, 4, 1, 0, 0x19, &alpha), D3D8_OK);
    add_texture(alpha);
    dev_SetTexture(&g_device, 3, nullptr);
    dev_SetTexture(&g_device, 3, alpha);
    draw(0x104);
    const uint8_t* cb = pixel();
    EXPECT_EQ(f_at(cb, 0), 1.0f);
    EXPECT_FLOAT_EQ(f_at(cb, 12), 128 / 255.0f);
    EXPECT_FLOAT_EQ(f_at(cb, 48), 51 / 255.0f);
    EXPECT_EQ(u_at(cb, 52), 5u);
    EXPECT_EQ(u_at(cb, 56), 1u | 4u);
    // Each row lists colour operation, first argument, second argument and alpha operation, in 16
    // bytes per stage from offset 64.
    const uint32_t stage0[4] = {4, 2, 1, 2}, stage1[4] = {7, 2, 3, 1}, stage2[4] = {1, 2, 1, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(u_at(cb, 64 + 4 * k), stage0[k]) << k;
        EXPECT_EQ(u_at(cb, 80 + 4 * k), stage1[k]) << k;
        EXPECT_EQ(u_at(cb, 96 + 4 * k), stage2[k]) << k;
    }
    EXPECT_EQ(u_at(cb, 112), 4u) << "stage 3: its texture enabled it with modulate";
    // The alpha arguments follow in another 16 bytes per stage from 128, here still at their
    // defaults of 2 and 1. The words from 192 mark stages with an alpha-only texture, which is
    // stage 3 here.
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(u_at(cb, 128 + 16 * s), 2u);
        EXPECT_EQ(u_at(cb, 132 + 16 * s), 1u);
        EXPECT_EQ(u_at(cb, 136 + 16 * s), 0u);
        EXPECT_EQ(u_at(cb, 192 + 4 * s), s == 3 ? 1u : 0u) << s;
    }
}

TEST_F(MovieDrawPrep, TextureKindsPickThePixelShader) {
    d3d8_texture* cube = nullptr;
    d3d8_texture* volume = nullptr;
    ASSERT_EQ(d3d8_CreateCubeTextureImpl(4, 1, 0, 6, &cube), D3D8_OK);
    ASSERT_EQ(d3d8_CreateVolumeTextureImpl(4, 4, 4, 1, 0, 6, &volume), D3D8_OK);
    add_texture(cube);
    add_texture(volume);
    dev_SetTexture(&g_device, 1, cube);
    dev_SetTexture(&g_device, 2, volume);
    draw(0x104);
    // The key has two bits per stage, 1 for a cube and 2 for a volume: 1 << 2 for stage 1 plus 2
    // << 4 for stage 2 gives 0x24. Key 0 is cached although this test never draws with it.
    EXPECT_EQ(ff_ps_cache_keys(), (std::vector<uint32_t>{0, 0x24}));
    plat_d3d_pixel_shader* bound = fake.bound().ps;
    EXPECT_EQ(bound, ff_ps_get_shader(0x24));

    // A key that cannot be compiled leaves the previous pixel shader bound.
    compiler.fail_when = [](const vavodo_test::FakeHlslCompiler::Call& c) {
        // Only the shader for a cube in stage 3 declares this name, so the failure hits key 0x24 +
        // (1 << 6) = 0x64 and leaves the cached shaders alone.
        return c.source.find("TextureCube tex3") != std::string::npos;
    };
    d3d8_texture* cube3 = nullptr;
    ASSERT_EQ(d3d8_CreateCubeTextureImpl(4, 1, 0, 6, &cube3), D3D8_OK);
    add_texture(cube3);
    dev_SetTexture(&g_device, 3, cube3);
    draw(0x104);
    // draw() has already asserted that the call succeeded, so a failed compile costs neither the
    // draw nor the binding.
    EXPECT_EQ(fake.bound().ps, bound);
    EXPECT_NE(log().find("D3D8: PS compile failed (sig 0x64)"), std::string::npos);
}

// Layouts made while the cache is full live only until the next one is bound.
TEST_F(MovieDrawPrep, FullLayoutCacheKeepsAtMostOneExtraLayout) {
    draw(0x002);
    const int live_after_first = live();
    std::vector<uint32_t> codes;
    // The 40 codes differ from one another and from 0x002, which already holds one cache entry.
    for (uint32_t i = 0; i < 40; ++i) codes.push_back(0x002 | (i << 16) | (i < 16 ? 0x100 : 0x200));
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t code : codes) draw(code);
    EXPECT_EQ(ff_layout_cache_count(), 32u);
    EXPECT_EQ(live() - live_after_first, 31 + 1) << "32 cached (one made before) and one extra";
    // The first pass fills the 31 free entries and makes 9 layouts beyond them. The second finds
    // those 31 again but must make the 9 anew, for 50 in total.
    EXPECT_EQ(fake.count(FakeD3dDevice::LAYOUT), 1 + 31 + 9 + 9);
    // Releasing the device has to free the uncached layout that is still bound as well as the 32
    // in the cache.
    EXPECT_EQ(dev_Release(&g_device), 0u);
    EXPECT_EQ(live(), 0);
}

TEST_F(MovieDrawPrep, AFailedLayoutIsLoggedOnceAndRemembered) {
    fake.fail[FakeD3dDevice::LAYOUT] = PLAT_D3D_E_INVALIDARG;
    draw(0x142);
    draw(0x142);
    // The failed attempt counts as one call. A count of 1 after two draws shows that the failure
    // is kept under its format code and creation is not tried again.
    EXPECT_EQ(fake.count(FakeD3dDevice::LAYOUT), 1);
    const std::string text = log();
    const std::string line = "D3D8: CreateInputLayout failed for FVF 0x142: 0x80070057\n";
    ASSERT_NE(text.find(line), std::string::npos);
    // The search resumes one character past the first match, so a second copy of the line would be
    // found.
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
    EXPECT_EQ(fake.draws().size(), 2u) << "the draws go on";
}

}  // namespace
