// Register-combiner programs run on the processor-only Vulkan driver (the
// HLSL through glslang): the text the device compiled and the constant
// buffer it filled for a draw on the recording fakes, then one pixel drawn
// with them. Expected colours are worked out here from the combiner's
// formulas.
#include <gtest/gtest.h>

#ifdef _WIN32
// The driver and glslang are the Linux tier's; the Windows tier reports the skip.
TEST(MovieCombinerPrograms, RunOnTheLinuxTier) {
    GTEST_SKIP() << "the programs run on the Linux tier's Vulkan driver";
}
#else

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "movie/d3d8_draws.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_state.h"
#include "support/shader_diff.h"

#include "movie_fixture.h"
#include "point_draw.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::SpirvJob;

// A vertex shader handing its inputs to the combiner's input structure.
const char kPassVertex[] = R"(struct VSInput
{
    float4 color0 : COLOR0;
    float4 color1 : COLOR1;
    float4 tc : TEXCOORD0;
};
struct PS_IN {
    float4 pos     : SV_POSITION;
    float4 color0  : COLOR0;
    float4 color1  : COLOR1;
    float3 tc0     : TEXCOORD0;
    float3 tc1     : TEXCOORD1;
    float3 tc2     : TEXCOORD2;
    float3 tc3     : TEXCOORD3;
};
PS_IN main(VSInput i)
{
    PS_IN o;
    o.pos = float4(0.0, 0.0, 0.5, 1.0);
    o.color0 = i.color0;
    o.color1 = i.color1;
    o.tc0 = i.tc.xyz;
    o.tc1 = i.tc.xyz;
    o.tc2 = i.tc.xyz;
    o.tc3 = i.tc.xyz;
    return o;
}
)";

constexpr uint32_t in(uint32_t reg, uint32_t alpha, uint32_t mapping) { return reg | alpha << 4 | mapping << 5; }
constexpr uint32_t word(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a | b << 8 | c << 16 | d << 24; }
float channel(uint32_t argb, int shift) { return static_cast<float>((argb >> shift) & 255) / 255.0f; }

class MovieCombinerPrograms : public MovieDevice {
protected:
    void SetUp() override {
        MovieDevice::SetUp();
        ASSERT_EQ(create(), D3D8_OK);
        dev_SetVertexShader(&g_device, 0x142);
        std::string error;
        device_ = vavodo_test::shader_device(&error);
        ASSERT_NE(device_, nullptr) << error;
    }
    void rs(uint32_t index, uint32_t value) { dev_SetRenderState(&g_device, index, value); }

    // Draws on the fakes with `token`, then runs the shader the device
    // compiled, with the constants it filled, on one pixel (cleared to
    // 0.125 first).
    std::vector<float> pixel(uint32_t token, const float colour0[4], const float colour1[4], uint32_t texel) {
        dev_SetPixelShader(&g_device, token);
        const float v[3][4] = {};
        EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 4, 1, v, 16), D3D8_OK);
        const auto calls = compiler.calls();
        std::string text;
        for (const auto& c : calls)
            if (c.source_name == "ps_combiner") text = c.source;
        EXPECT_FALSE(text.empty());
        std::vector<SpirvJob> jobs = {{"pass", "vert", "main", kPassVertex}, {"combiner", "frag", "main", text}};
        if (!vavodo_test::compile_all(&jobs)) return std::vector<float>(4, -1.0f);
        plat_vk_points d = vavodo_test::one_point(jobs[0].code, jobs[1].code, 12);
        for (int k = 0; k < 4; ++k) {
            d.vertices[k] = colour0[k];
            d.vertices[4 + k] = colour1[k];
        }
        d.vertices[8] = d.vertices[9] = 0.5f;
        for (uint32_t l = 0; l < 3; ++l) d.attributes.push_back({l, 4 * l});
        d.uniforms.push_back({0, fake.draws().back().ps_constants[0]});
        for (uint32_t t = 0; t < 4; ++t)
            d.textures.push_back({10 + t, 20 + t, 1, 1, {texel}, false, PLAT_VK_CLAMP, PLAT_VK_CLAMP});
        for (float& c : d.clear) c = 0.125f;
        return vavodo_test::drawn_pixel(device_, d);
    }

    plat_vk_offscreen* device_ = nullptr;
};

void expect_rgba(const std::vector<float>& got, float r, float g, float b, float a, const char* what) {
    const float want[4] = {r, g, b, a};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 2e-3) << what << " channel " << k;
}
float sat(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

const float kColour0[4] = {0.5f, 0.25f, 1.0f, 0.75f};
const float kColour1[4] = {0.125f, 0.5f, 0.25f, 0.5f};

TEST_F(MovieCombinerPrograms, NothingSetGivesBlackWithAlphaZero) {
    expect_rgba(pixel(1, kColour0, kColour1, 0xFF808080u), 0.0f, 0.0f, 0.0f, 0.0f, "token 1");
}

TEST_F(MovieCombinerPrograms, AProductOfTheDiffuseColourAndAStageConstant) {
    const uint32_t c0 = 0x40C08020u;
    rs(235, c0);
    // Stage 0: r0 = v0 * c0 (colour and alpha); final: D = r0, G = r0.a.
    rs(210, word(in(4, 0, 6), in(1, 0, 6), 0, 0));
    rs(200, word(in(4, 0, 6), in(1, 0, 6), 0, 0));
    rs(218, 12);
    rs(226, 12);
    rs(208, word(0, 0, 0, in(12, 0, 6)));
    rs(209, word(0, 0, in(12, 0, 6), 0));
    expect_rgba(pixel(1, kColour0, kColour1, 0xFF000000u), 0.5f * channel(c0, 16), 0.25f * channel(c0, 8),
                1.0f * channel(c0, 0), 0.75f * channel(c0, 24), "v0 * c0");
}

TEST_F(MovieCombinerPrograms, ExpandedDotProductWithOutputScaleAndTheFinalLerp) {
    // Stage 0 colour: the dot product of expanded v0 and v1 to r1, v1 times
    // its alpha to r0, both doubled by output mapping 2. Final: A = r1 (the
    // lerp factor), B = v0, C = v1, D = zero; alpha v0.a * v1.a.
    rs(210, word(in(4, 0, 2), in(5, 0, 2), in(5, 0, 6), in(5, 1, 6)));
    rs(218, 13 | 12 << 4 | 1 << 13 | 2 << 15);
    rs(200, word(in(4, 0, 6), in(5, 0, 6), 0, 0));
    rs(226, 12);
    rs(208, word(in(13, 0, 6), in(4, 0, 6), in(5, 0, 6), 0));
    rs(209, word(0, 0, in(12, 0, 6), 0));
    float dot = 0.0f;
    for (int k = 0; k < 3; ++k) dot += (2.0f * kColour0[k] - 1.0f) * (2.0f * kColour1[k] - 1.0f);
    const float a = 2.0f * dot;  // r1.rgb, read back unclamped through mapping 6
    float want[3];
    for (int k = 0; k < 3; ++k) want[k] = sat(a * kColour0[k] + (1.0f - a) * kColour1[k]);
    expect_rgba(pixel(1, kColour0, kColour1, 0xFF000000u), want[0], want[1], want[2], kColour0[3] * kColour1[3],
                "dot, scale, lerp");
}

TEST_F(MovieCombinerPrograms, MultiplexFollowsTheAlphaOfR0) {
    // r0 starts as texture 0: its alpha picks A·B (v0) or C·D (v1) into r1.
    rs(210, word(in(4, 0, 6), in(0, 0, 1), in(5, 0, 6), in(0, 0, 1)));
    rs(218, 13 << 8 | 1 << 14);
    rs(208, word(0, 0, 0, in(13, 0, 6)));
    rs(209, word(0, 0, in(0, 0, 1), 0));
    expect_rgba(pixel(1, kColour0, kColour1, 0x80000000u), kColour0[0], kColour0[1], kColour0[2], 1.0f, "alpha 0.5");
    expect_rgba(pixel(1, kColour0, kColour1, 0x7F000000u), kColour1[0], kColour1[1], kColour1[2], 1.0f,
                "alpha below 0.5");
}

TEST_F(MovieCombinerPrograms, FogAndAlphaTest) {
    // The result is v0 with its alpha.
    rs(208, word(0, 0, 0, in(4, 0, 6)));
    rs(209, word(0, 0, in(4, 0, 6), 0));
    rs(28, 1);
    const uint32_t fog = 0x40FF0000u;  // red, its alpha the fog factor
    rs(34, fog);
    const float f = channel(fog, 24);
    expect_rgba(pixel(1, kColour0, kColour1, 0xFF000000u), 1.0f + f * (kColour0[0] - 1.0f), f * kColour0[1],
                f * kColour0[2], kColour0[3], "fog");
    rs(28, 0);
    rs(15, 1);
    // An alpha equal to the reference passes "greater or equal" and fails
    // "greater".
    rs(24, 0xC0);
    const float at_reference[4] = {0.5f, 0.25f, 1.0f, 192.0f / 255.0f};
    rs(25, 7);
    expect_rgba(pixel(1, at_reference, kColour1, 0xFF000000u), 0.5f, 0.25f, 1.0f, 192.0f / 255.0f, "passes");
    rs(25, 5);
    expect_rgba(pixel(1, at_reference, kColour1, 0xFF000000u), 0.125f, 0.125f, 0.125f, 0.125f, "discarded");
    rs(25, 1);
    expect_rgba(pixel(1, kColour0, kColour1, 0xFF000000u), 0.125f, 0.125f, 0.125f, 0.125f, "never");
}

}  // namespace

#endif
