// The fixed-function programs run on the processor-only Vulkan driver (the
// HLSL through glslang): the pixel shader's stages, arguments, specular,
// fog and alpha test, and the vertex shader's lighting with normals under a
// non-uniform world, a spot light of equal cones, vertex fog and generated
// coordinates. The constant buffers come from the device state through the
// packers; expected values are worked out here.
#include <gtest/gtest.h>

#ifdef _WIN32
// The driver and glslang are the Linux tier's; the Windows tier reports the skip.
TEST(MovieFixedFunctionPrograms, RunOnTheLinuxTier) {
    GTEST_SKIP() << "the programs run on the Linux tier's Vulkan driver";
}
#else

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "movie/d3d8_results.h"
#include "movie/d3d8_state.h"
#include "movie/d3d8_textures.h"
#include "movie/ff_draw_prep.h"
#include "movie/ff_shaders.h"
#include "support/shader_diff.h"

#include "movie_fixture.h"
#include "point_draw.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::SpirvJob;

// Stand-in stages around the program under test, with the same interface:
// a vertex shader passing its inputs through, and pixel shaders returning
// one of the vertex shader's outputs.
const char kInterface[] = R"(struct VSOutput
{
    float4 pos : SV_POSITION;
    float4 diffuse : COLOR0;
    float4 specular : COLOR1;
    float3 tex0 : TEXCOORD0;
    float3 tex1 : TEXCOORD1;
    float3 tex2 : TEXCOORD2;
    float3 tex3 : TEXCOORD3;
    float fog : TEXCOORD4;
    float4 campos : TEXCOORD5;
};
)";
const char kPassVertex[] = R"(struct VSInput
{
    float4 diffuse : COLOR0;
    float4 specular : COLOR1;
    float4 tex : TEXCOORD0;
    float4 misc : TEXCOORD1;
};
VSOutput main(VSInput i)
{
    VSOutput o;
    o.pos = float4(0.0, 0.0, 0.5, 1.0);
    o.diffuse = i.diffuse;
    o.specular = i.specular;
    o.tex0 = i.tex.xyz;
    o.tex1 = i.tex.xyz;
    o.tex2 = i.tex.xyz;
    o.tex3 = i.tex.xyz;
    o.fog = i.misc.x;
    o.campos = float4(i.misc.yzw, 1.0);
    return o;
}
)";
const char kShowDiffuse[] = "float4 main(VSOutput i) : SV_Target { return i.diffuse; }\n";
const char kShowTex0Fog[] = "float4 main(VSOutput i) : SV_Target { return float4(i.tex0, i.fog); }\n";
const char kShowSpecular[] = "float4 main(VSOutput i) : SV_Target { return i.specular; }\n";

struct Programs {
    std::vector<uint32_t> pass_vertex, ff_pixel, ff_vertex, show_diffuse, show_tex0_fog, show_specular;
    std::string error;
};
const Programs& programs() {
    static const Programs p = [] {
        std::vector<SpirvJob> jobs = {
            {"pass", "vert", "main", std::string(kInterface) + kPassVertex},
            {"ps", "frag", "main", ff_pixel_shader_text(0)},
            {"vs", "vert", "main", ff_vertex_shader_text()},
            {"diffuse", "frag", "main", std::string(kInterface) + kShowDiffuse},
            {"tex0", "frag", "main", std::string(kInterface) + kShowTex0Fog},
            {"specular", "frag", "main", std::string(kInterface) + kShowSpecular},
        };
        vavodo_test::compile_spirv(&jobs);
        Programs out;
        for (const SpirvJob& j : jobs)
            if (j.code.empty()) out.error += j.name + ": " + j.log + "\n";
        out.pass_vertex = jobs[0].code;
        out.ff_pixel = jobs[1].code;
        out.ff_vertex = jobs[2].code;
        out.show_diffuse = jobs[3].code;
        out.show_tex0_fog = jobs[4].code;
        out.show_specular = jobs[5].code;
        return out;
    }();
    return p;
}

uint32_t float_bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

class MovieFixedFunctionPrograms : public MovieDevice {
protected:
    void SetUp() override {
        MovieDevice::SetUp();
        ASSERT_EQ(create(), D3D8_OK);
        ASSERT_TRUE(programs().error.empty()) << programs().error;
        std::string error;
        device_ = vavodo_test::shader_device(&error);
        ASSERT_NE(device_, nullptr) << error;
    }
    void TearDown() override {
        for (uint32_t s = 0; s < 4; ++s) dev_SetTexture(&g_device, s, nullptr);
        for (d3d8_texture* t : textures) t->vtbl->Release(t);
        MovieDevice::TearDown();
    }

    // One pixel through the pass-through vertex shader and the fixed-function
    // pixel shader; stage 0's texture holds `texel` (the others white).
    std::vector<float> pixel(const float diffuse[4], const float specular[4], uint32_t texel, float fog = 1.0f,
                             const float campos[3] = nullptr) {
        plat_vk_points d = vavodo_test::one_point(programs().pass_vertex, programs().ff_pixel, 16);
        for (int k = 0; k < 4; ++k) {
            d.vertices[k] = diffuse[k];
            d.vertices[4 + k] = specular[k];
        }
        d.vertices[8] = d.vertices[9] = 0.5f;
        d.vertices[12] = fog;
        if (campos)
            for (int k = 0; k < 3; ++k) d.vertices[13 + k] = campos[k];
        for (uint32_t l = 0; l < 4; ++l) d.attributes.push_back({l, 4 * l});
        std::vector<uint8_t> cb(FF_PIXEL_CB_SIZE);
        ff_pack_pixel(cb.data());
        d.uniforms.push_back({0, cb});
        for (uint32_t t = 0; t < 4; ++t)
            d.textures.push_back({10 + t, 20 + t, 1, 1, {t == 0 ? texel : 0xFFFFFFFFu}, false, PLAT_VK_CLAMP,
                                  PLAT_VK_CLAMP});
        for (float& v : d.clear) v = 0.125f;
        return vavodo_test::drawn_pixel(device_, d);
    }

    // One vertex through the fixed-function vertex shader (its position
    // forced onto the one pixel), shown by `show`.
    std::vector<float> vertex(uint32_t fvf, const float position[3], const float normal[3],
                              const std::vector<uint32_t>& show) {
        plat_vk_points d = vavodo_test::one_point(programs().ff_vertex, show, 32);
        for (int k = 0; k < 3; ++k) {
            d.vertices[k] = position[k];
            d.vertices[4 + k] = normal[k];
        }
        d.vertices[3] = 1.0f;
        for (uint32_t l = 0; l < 8; ++l) d.attributes.push_back({l, 4 * l});
        std::vector<uint8_t> transform(FF_TRANSFORM_CB_SIZE), lighting(FF_LIGHTING_CB_SIZE);
        ff_pack_transform(transform.data(), fvf);
        ff_pack_lighting(lighting.data());
        // Every vertex onto the middle of the target: (0, 0, 0.5, 1).
        float onto_pixel[16] = {};
        onto_pixel[4 * 2 + 3] = 0.5f;  // [row 3][column 2], stored column by column
        onto_pixel[4 * 3 + 3] = 1.0f;
        std::memcpy(transform.data(), onto_pixel, sizeof onto_pixel);
        d.uniforms.push_back({0, transform});
        d.uniforms.push_back({1, lighting});
        return vavodo_test::drawn_pixel(device_, d);
    }

    d3d8_texture* texture(uint32_t format) {
        d3d8_texture* t = nullptr;
        EXPECT_EQ(d3d8_CreateTextureImpl(1, 1, 1, 0, format, &t), D3D8_OK);
        textures.push_back(t);
        return t;
    }
    void stage(uint32_t s, uint32_t type, uint32_t value) { dev_SetTextureStageState(&g_device, s, type, value); }
    void rs(uint32_t index, uint32_t value) { dev_SetRenderState(&g_device, index, value); }

    plat_vk_offscreen* device_ = nullptr;
    std::vector<d3d8_texture*> textures;
};

void expect_rgba(const std::vector<float>& got, float r, float g, float b, float a, const char* what) {
    const float want[4] = {r, g, b, a};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 2e-3) << what << " channel " << k;
}

float channel(uint32_t argb, int shift) { return static_cast<float>((argb >> shift) & 255) / 255.0f; }

TEST_F(MovieFixedFunctionPrograms, StagesArgumentsAndOperations) {
    const float diffuse[4] = {0.5f, 0.5f, 1.0f, 0.25f};
    const float specular[4] = {0.25f, 0.125f, 0.0f, 0.0f};
    const uint32_t texel = 0xFF336699u;
    const float tr = channel(texel, 16), tg = channel(texel, 8), tb = channel(texel, 0);

    // The defaults: stage 0 modulates the texture with the diffuse colour
    // and takes the texture's alpha.
    expect_rgba(pixel(diffuse, specular, texel), tr * 0.5f, tg * 0.5f, tb, 1.0f, "modulate");

    // Stage 0 disabled: later stages are ignored, the diffuse colour stays.
    stage(0, 1, 1);
    stage(1, 1, 2);
    stage(1, 2, 2);
    expect_rgba(pixel(diffuse, specular, texel), 0.5f, 0.5f, 1.0f, 0.25f, "disabled");

    // Dot product of the texture and the texture factor; complemented and
    // alpha-replicated arguments.
    stage(0, 1, 24);
    stage(0, 2, 2);
    stage(0, 3, 3);
    stage(1, 1, 0);
    rs(60, 0x80C04020u);
    const float fr = channel(0x80C04020u, 16), fg = channel(0x80C04020u, 8), fb = channel(0x80C04020u, 0);
    float dot = 4.0f * ((tr - 0.5f) * (fr - 0.5f) + (tg - 0.5f) * (fg - 0.5f) + (tb - 0.5f) * (fb - 0.5f));
    dot = std::fmin(std::fmax(dot, 0.0f), 1.0f);
    expect_rgba(pixel(diffuse, specular, texel), dot, dot, dot, 1.0f, "dot product");
    stage(0, 1, 3);     // select argument 2 ...
    stage(0, 3, 0x30);  // ... the diffuse colour complemented, alpha replicated: 1 - 0.25
    stage(0, 4, 3);
    stage(0, 6, 0x11);  // alpha: the complement of current (the diffuse alpha)
    expect_rgba(pixel(diffuse, specular, texel), 0.75f, 0.75f, 0.75f, 0.75f, "argument modifiers");

    // Blend by the current alpha, then add the specular colour.
    stage(0, 1, 15);
    stage(0, 2, 2);
    stage(0, 3, 0);
    stage(0, 4, 2);
    stage(0, 5, 0);
    stage(0, 6, 0);
    rs(29, 1);
    expect_rgba(pixel(diffuse, specular, texel), 0.5f + 0.25f * (tr - 0.5f) + 0.25f,
                0.5f + 0.25f * (tg - 0.5f) + 0.125f, 1.0f + 0.25f * (tb - 1.0f), 1.0f, "blend and specular");
}

TEST_F(MovieFixedFunctionPrograms, AlphaOnlyTexturesFogAndAlphaTest) {
    const float diffuse[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    const float none[4] = {0, 0, 0, 0};
    // An 8-bit alpha texture: its colour reads as white.
    dev_SetTexture(&g_device, 0, texture(0x19));
    expect_rgba(pixel(diffuse, none, 0x40336699u), 0.5f, 0.25f, 1.0f, channel(0x40336699u, 24), "alpha only");
    dev_SetTexture(&g_device, 0, nullptr);
    // Stage 0 selects current (the diffuse colour): a stored 0 would mean
    // the stage's default, the texture.
    stage(0, 1, 2);
    stage(0, 2, 1);
    stage(0, 4, 2);
    stage(0, 5, 1);

    // Linear pixel fog over the camera depth: factor (10 - 2.5) / (10 - 0).
    rs(28, 1);
    rs(35, 3);
    rs(34, 0x00FF0000u);
    rs(36, float_bits(0.0f));
    rs(37, float_bits(10.0f));
    const float campos[3] = {0.0f, 0.0f, -2.5f};
    expect_rgba(pixel(diffuse, none, 0, 1.0f, campos), 0.25f + 0.75f * 0.5f, 0.75f * 0.25f, 0.75f, 1.0f,
                "pixel fog");
    // Vertex fog: the factor the vertex shader passed.
    rs(35, 0);
    expect_rgba(pixel(diffuse, none, 0, 0.5f), 0.75f, 0.125f, 0.5f, 1.0f, "vertex fog");
    rs(28, 0);

    // Alpha test: greater than 0.8 fails for alpha 0.75 and the pixel keeps
    // the clear colour; less passes.
    const float translucent[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    rs(15, 1);
    rs(24, 204);
    rs(25, 5);
    expect_rgba(pixel(translucent, none, 0), 0.125f, 0.125f, 0.125f, 0.125f, "alpha test fails");
    rs(25, 2);
    expect_rgba(pixel(translucent, none, 0), 0.5f, 0.25f, 1.0f, 0.75f, "alpha test passes");
}

// A surface normal under a world of scale (2, 1, 1) and a turn about z lit
// by a directional light: the light follows the true normal.
TEST_F(MovieFixedFunctionPrograms, LightingFollowsTheTransformedNormal) {
    const double a = 0.5235987755982988;
    const float ca = static_cast<float>(std::cos(a)), sa = static_cast<float>(std::sin(a));
    const float world[16] = {2 * ca, 2 * sa, 0, 0, -sa, ca, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    dev_SetTransform(&g_device, 256, world);
    d3d8_material m{};
    for (int k = 0; k < 4; ++k) m.Diffuse[k] = 1.0f;
    dev_SetMaterial(&g_device, &m);
    d3d8_light l{};
    l.Type = 3;
    const double dir[3] = {0.3, -1.0, -0.8};  // about 0.77; the plain inverse would give 0.16
    for (int k = 0; k < 3; ++k) l.Direction[k] = static_cast<float>(dir[k]);
    for (int k = 0; k < 4; ++k) l.Diffuse[k] = 1.0f;
    dev_SetLight(&g_device, 0, &l);
    dev_LightEnable(&g_device, 0, 1);
    rs(137, 1);
    const float n[3] = {0.70710678f, 0.70710678f, 0.0f}, p[3] = {0, 0, 0};

    // The normal matrix of the world's upper 3 x 3, worked out directly:
    // rows of the inverse transpose are the cross products of the columns.
    double w[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) w[r][c] = world[4 * r + c];
    const double det = w[0][0] * (w[1][1] * w[2][2] - w[1][2] * w[2][1]) -
                       w[0][1] * (w[1][0] * w[2][2] - w[1][2] * w[2][0]) +
                       w[0][2] * (w[1][0] * w[2][1] - w[1][1] * w[2][0]);
    double cof[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = (w[r1][c1] * w[r2][c2] - w[r1][c2] * w[r2][c1]) / det;
        }
    // Normals as row vectors times the inverse transpose = times the cofactors / det.
    double nw[3] = {};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) nw[c] += n[r] * cof[r][c];
    const double nl = std::sqrt(nw[0] * nw[0] + nw[1] * nw[1] + nw[2] * nw[2]);
    const double dl = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    double ndotl = 0.0;
    for (int k = 0; k < 3; ++k) ndotl += nw[k] / nl * -dir[k] / dl;
    ndotl = std::fmax(ndotl, 0.0);
    ASSERT_GT(ndotl, 0.2);
    ASSERT_LT(ndotl, 0.9);
    const std::vector<float> got = vertex(0x112, p, n, programs().show_diffuse);
    expect_rgba(got, static_cast<float>(ndotl), static_cast<float>(ndotl), static_cast<float>(ndotl), 1.0f,
                "lit diffuse");
}

// A spot light whose inner and outer cones are equal lights what lies
// inside fully and nothing outside (no division by zero).
TEST_F(MovieFixedFunctionPrograms, SpotWithEqualConesUsesTheSmallDivisor) {
    d3d8_material m{};
    for (int k = 0; k < 4; ++k) m.Diffuse[k] = 1.0f;
    dev_SetMaterial(&g_device, &m);
    rs(137, 1);
    const float n[3] = {0, 0, -1}, p[3] = {0, 0, 0};
    struct Case {
        float direction[3];
        float want;
    };
    const Case cases[] = {{{0, 0, 1}, 1.0f}, {{1, 0, 1}, 0.0f}};
    for (const Case& c : cases) {
        d3d8_light l{};
        l.Type = 2;
        l.Position[2] = -5.0f;
        for (int k = 0; k < 3; ++k) l.Direction[k] = c.direction[k];
        for (int k = 0; k < 4; ++k) l.Diffuse[k] = 1.0f;
        l.Attenuation0 = 1.0f;
        l.Falloff = 1.0f;
        l.Theta = l.Phi = 0.6f;
        dev_SetLight(&g_device, 0, &l);
        dev_LightEnable(&g_device, 0, 1);
        const std::vector<float> got = vertex(0x112, p, n, programs().show_diffuse);
        expect_rgba(got, c.want, c.want, c.want, 1.0f, c.want > 0 ? "inside" : "outside");
    }
}

// A point light with attenuation seen head-on from a camera behind it:
// diffuse and specular both scaled by the attenuation, the ambient terms
// added, the range cutting the light off.
TEST_F(MovieFixedFunctionPrograms, PointLightAttenuationSpecularAndRange) {
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};  // eye at (0, 0, -10)
    dev_SetTransform(&g_device, 2, view);
    d3d8_material m{};
    for (int k = 0; k < 4; ++k) {
        m.Diffuse[k] = 0.5f;
        m.Specular[k] = 1.0f;
        m.Ambient[k] = 0.5f;
    }
    m.Power = 8.0f;
    dev_SetMaterial(&g_device, &m);
    rs(137, 1);
    rs(139, 0xFF333333u);  // global ambient 0.2
    d3d8_light l{};
    l.Type = 1;
    l.Position[2] = -5.0f;
    for (int k = 0; k < 4; ++k) {
        l.Diffuse[k] = 1.0f;
        l.Specular[k] = 0.5f;
        l.Ambient[k] = 0.1f;
    }
    l.Attenuation0 = 1.0f;
    l.Attenuation1 = 0.1f;
    l.Range = 100.0f;
    dev_SetLight(&g_device, 0, &l);
    dev_LightEnable(&g_device, 0, 1);
    const float n[3] = {0, 0, -1}, p[3] = {0, 0, 0};
    const float atten = 1.0f / (1.0f + 0.1f * 5.0f);
    const float ambient = 0.5f * 0.2f;
    const float diffuse = ambient + atten * (0.1f * 0.5f + 1.0f * 0.5f);
    expect_rgba(vertex(0x112, p, n, programs().show_diffuse), diffuse, diffuse, diffuse, 0.5f, "diffuse");
    const float specular = atten * 0.5f;
    expect_rgba(vertex(0x112, p, n, programs().show_specular), specular, specular, specular, specular, "specular");
    l.Range = 4.0f;
    dev_SetLight(&g_device, 0, &l);
    expect_rgba(vertex(0x112, p, n, programs().show_diffuse), ambient, ambient, ambient, 0.5f, "out of range");
}

TEST_F(MovieFixedFunctionPrograms, VertexFogAndCameraSpaceCoordinates) {
    // Linear vertex fog over the distance to the eye at the origin.
    rs(28, 1);
    rs(140, 3);
    rs(36, float_bits(2.0f));
    rs(37, float_bits(12.0f));
    // Stage 0's coordinates: the camera-space position, halved.
    stage(0, 11, 0x20000);
    const float half[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    dev_SetTransform(&g_device, 16, half);
    const float p[3] = {0.0f, 0.0f, 7.0f}, n[3] = {0, 0, 1};
    const std::vector<float> got = vertex(0x102, p, n, programs().show_tex0_fog);
    EXPECT_NEAR(got[0], 0.0f, 1e-4);
    EXPECT_NEAR(got[2], 3.5f, 1e-4);
    EXPECT_NEAR(got[3], (12.0f - 7.0f) / (12.0f - 2.0f), 1e-4);
}

// Generated coordinates of stage 0 from the camera-space normal and
// position (world and view are identities here).
TEST_F(MovieFixedFunctionPrograms, GeneratedCoordinates) {
    const float p[3] = {1.0f, 2.0f, -4.0f};
    const double nl = std::sqrt(0.3 * 0.3 + 0.4 * 0.4 + 1.0);
    const double n[3] = {0.3 / nl, 0.4 / nl, -1.0 / nl};
    const float nf[3] = {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])};
    const double pl = std::sqrt(1.0 + 4.0 + 16.0);
    const double i[3] = {-p[0] / pl, -p[1] / pl, -p[2] / pl};
    const double ni = n[0] * i[0] + n[1] * i[1] + n[2] * i[2];
    const double m = 2.0 * std::sqrt(n[0] * n[0] + n[1] * n[1] + (n[2] + 1.0) * (n[2] + 1.0));
    struct Case {
        const char* what;
        uint32_t mode;
        double want[3];
    };
    const Case cases[] = {
        {"camera normal", 0x10000, {n[0], n[1], n[2]}},
        {"camera position", 0x20000, {p[0], p[1], p[2]}},
        {"reflection", 0x30000, {i[0] - 2 * ni * n[0], i[1] - 2 * ni * n[1], i[2] - 2 * ni * n[2]}},
        {"sphere map", 0x40000, {n[0] / m + 0.5, n[1] / m + 0.5, 0.0}},
    };
    for (const Case& c : cases) {
        stage(0, 11, c.mode);
        const std::vector<float> got = vertex(0x112, p, nf, programs().show_tex0_fog);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.want[k], 1e-4) << c.what << " " << k;
    }
}

}  // namespace
#endif
