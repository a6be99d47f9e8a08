// Translated vertex programs run on the processor-only Vulkan driver (the
// HLSL through glslang): the text the device compiled and the constants it
// uploaded for a draw on the recording fakes, then one vertex drawn with
// them and an output shown. Expected values are worked out here.
#include <gtest/gtest.h>

#ifdef _WIN32
// The driver and glslang are the Linux tier's; the Windows tier reports the skip.
TEST(MovieVertexPrograms, RunOnTheLinuxTier) {
    GTEST_SKIP() << "the programs run on the Linux tier's Vulkan driver";
}
#else

#include <algorithm>
#include <string>
#include <vector>

#include "movie/d3d8_buffers.h"
#include "movie/d3d8_draws.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_state.h"
#include "movie/vsh_translator.h"
#include "support/shader_diff.h"

#include "movie_fixture.h"
#include "point_draw.h"
#include "vsh_encoder.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::SpirvJob;
using vsh_test::Insn;

// Pixel shaders showing one output of the translated program (the point
// size is no varying, so it is left out).
std::string show(const char* output) {
    return std::string(R"(struct VS_OUT {
    float4 oPos : SV_POSITION;
    float4 oD0  : COLOR0;
    float4 oD1  : COLOR1;
    float4 oT0  : TEXCOORD0;
    float4 oT1  : TEXCOORD1;
    float4 oT2  : TEXCOORD2;
    float4 oT3  : TEXCOORD3;
    float  oFog : FOG;
    float4 oB0  : TEXCOORD4;
    float4 oB1  : TEXCOORD5;
};
float4 main(VS_OUT i) : SV_Target { return i.)") +
           output + "; }\n";
}

class MovieVertexPrograms : public MovieDevice {
protected:
    void SetUp() override {
        MovieDevice::SetUp();
        ASSERT_EQ(create(), D3D8_OK);
        std::string error;
        device_ = vavodo_test::shader_device(&error);
        ASSERT_NE(device_, nullptr) << error;
    }
    void TearDown() override {
        dev_SetStreamSource(&g_device, 0, nullptr, 0);
        if (vb_) vb_->vtbl->Release(vb_);
        MovieDevice::TearDown();
    }
    void constant(int32_t r, float x, float y, float z, float w) {
        const float c[4] = {x, y, z, w};
        dev_SetVertexShaderConstant(&g_device, r, c, 1);
    }

    // Draws `program` on the fakes, then runs the shader the device compiled
    // with the constants it uploaded on one vertex whose input 0 is `v0`,
    // showing `output`.
    std::vector<float> run(const std::vector<Insn>& program, const float v0[4], const char* output) {
        const std::vector<uint32_t> words = vsh_test::flat(program);
        uint32_t handle = 0;
        EXPECT_EQ(d3d8_vsh_create_shader(words.data(), static_cast<int32_t>(program.size()), &handle), D3D8_OK);
        if (!vb_) {
            EXPECT_EQ(d3d8_CreateVertexBufferImpl(64, 0, 0x142, &vb_), D3D8_OK);
        }
        dev_SetStreamSource(&g_device, 0, vb_, 16);
        dev_SetVertexShader(&g_device, handle);
        EXPECT_EQ(dev_DrawPrimitive(&g_device, 1, 0, 1), D3D8_OK);
        std::string text;
        for (const auto& c : compiler.calls())
            if (c.source_name == "nv2a_vsh") text = c.source;
        std::vector<SpirvJob> jobs = {{"program", "vert", "main", text}, {"show", "frag", "main", show(output)}};
        if (!vavodo_test::compile_all(&jobs)) return std::vector<float>(4, -1.0f);
        plat_vk_points d = vavodo_test::one_point(jobs[0].code, jobs[1].code, 4);
        d.vertices.assign(v0, v0 + 4);
        d.attributes.push_back({0, 0});
        d.uniforms.push_back({1, vavodo_test::FakeD3dDevice::buffer_of(d3d8_vsh::g_vsh_cb).bytes});
        for (float& c : d.clear) c = 0.125f;
        return vavodo_test::drawn_pixel(device_, d);
    }

    plat_vk_offscreen* device_ = nullptr;
    d3d8_buffer* vb_ = nullptr;
};

void expect_rgba(const std::vector<float>& got, float r, float g, float b, float a, const char* what) {
    const float want[4] = {r, g, b, a};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1e-5) << what << " channel " << k;
}

// mov R12 (the position), c[0]; mad oD0.xy, v0, c[3], c[3]; a0 =
// floor(c[10].x) with rcp oT1, c[10].y beside it; mov oD1.xyw, c[a0 + 5];
// mov oPts.xw, c[1]. The MAC's output address shares its bits 2 and 3 with
// the mask's w and z bits, so each mask is one its address allows.
std::vector<Insn> sample_program() {
    Insn position;
    position.mac = 1;
    position.kind[0] = 2;
    position.constant = 0;
    position.mac_mask = 0xF;
    position.mac_temp = 12;
    Insn mad;
    mad.mac = 4;
    mad.kind[0] = 1;
    mad.input = 0;
    mad.kind[1] = 2, mad.kind[2] = 2;
    mad.constant = 3;  // one constant number for both constant operands
    mad.mac_mask = 0xC;
    mad.mac_temp = 1;
    mad.mac_out = 3;
    Insn address;
    address.mac = 13;
    address.kind[0] = 2;
    address.kind[2] = 2;
    address.constant = 10;
    address.swz[2][0] = 1;
    address.ilu = 2;
    address.ilu_mask = 0xF;
    address.ilu_temp = 4;
    address.ilu_out = 10;
    Insn relative;
    relative.mac = 1;
    relative.kind[0] = 2;
    relative.constant = 5;
    relative.relative = true;  // also the ILU temporary's bit 1: no ILU operation
    relative.mac_mask = 0xD;
    relative.mac_temp = 5;
    relative.mac_out = 4;
    Insn size;
    size.mac = 1;
    size.kind[0] = 2;
    size.constant = 1;
    size.mac_mask = 0x9;
    size.mac_temp = 6;
    size.mac_out = 6;
    size.ilu_out = 0;
    size.last = true;
    return {position, mad, address, relative, size};
}

TEST_F(MovieVertexPrograms, MultiplyAddRelativeAddressingAndReciprocal) {
    constant(0, 0.0f, 0.0f, 0.5f, 1.0f);
    constant(1, 1.0f, 1.0f, 1.0f, 1.0f);
    constant(3, 0.5f, 0.25f, 2.0f, 0.125f);
    constant(7, 0.25f, 0.5f, 0.75f, 1.0f);
    constant(10, 2.7f, 4.0f, 0.0f, 0.0f);
    const float v0[4] = {0.5f, 1.0f, 0.25f, 2.0f};
    const float c3[4] = {0.5f, 0.25f, 2.0f, 0.125f};
    const float x = std::min(v0[0] * c3[0] + c3[0], 1.0f), y = std::min(v0[1] * c3[1] + c3[1], 1.0f);
    expect_rgba(run(sample_program(), v0, "oD0"), x, y, 0.0f, 1.0f, "mad into x and y, saturated");
    expect_rgba(run(sample_program(), v0, "oD1"), 0.25f, 0.5f, 0.0f, 1.0f, "c[a0 + 5] with a0 = 2");
    expect_rgba(run(sample_program(), v0, "oT1"), 0.25f, 0.25f, 0.25f, 0.25f, "1 / c[10].y");
}

}  // namespace

#endif
