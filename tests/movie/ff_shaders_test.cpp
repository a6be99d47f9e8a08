// The fixed-function programs with the recording compiler: the pixel-shader
// texts per texture-kind key, the compile arguments of every program, the
// first-in-first-out cache of sixteen, failures that are not cached, and the
// substitute texts tests may put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "movie/d3d8_results.h"
#include "movie/ff_shaders.h"

#include "movie_fixture.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;
using vavodo_test::FakeHlslCompiler;

// Searches the generated shader texts for expected pieces, then drives the program cache through a
// fake device and a compiler that records its calls. The plain tests need no device, while the
// fixture tests begin after create() has compiled two programs and cached key 0, so their expected
// counts include that work. Cache order is read through ff_ps_cache_keys, and compile work through
// the recorded calls. Substitute texts are set through a free function rather than a fixture
// member, so teardown clears them before the next test.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The 81 keys that draw preparation can produce (kinds 0 to 2 per stage).
std::vector<uint32_t> all_keys() {
    std::vector<uint32_t> keys;
    // Keys come out in ascending order (0, 1, 2, 4, 5, 6 and so on), and the eviction test relies
    // on this when it picks keys by index.
    for (uint32_t k = 0; k < 256; ++k) {
        bool ok = true;
        // Stage s occupies bits 2s and 2s + 1. Key 3 is dropped because of stage 0 and key 12
        // because of stage 1; three kinds over four stages leave 3 * 3 * 3 * 3 = 81 keys.
        for (int s = 0; s < 4; ++s) ok = ok && ((k >> (2 * s)) & 3) != 3;
        if (ok) keys.push_back(k);
    }
    return keys;
}

TEST(MovieFixedFunctionTexts, KeysDeclareAndSampleTheirTextureKinds) {
    // 0x24 is binary 00 10 01 00, so stages 0 to 3 have kinds 0, 1, 2 and 0: 2D, cube, volume and
    // 2D again. One key thus covers all three kinds.
    const std::string t = ff_pixel_shader_text(0x24);
    EXPECT_TRUE(contains(t, "Texture2D tex0 : register(t0);\nSamplerState samp0 : register(s0);\n"
                            "TextureCube tex1 : register(t1);\nSamplerState samp1 : register(s1);\n"
                            "Texture3D tex2 : register(t2);\nSamplerState samp2 : register(s2);\n"
                            "Texture2D tex3 : register(t3);\nSamplerState samp3 : register(s3);\n"));
    EXPECT_TRUE(contains(t, "texels[0] = tex0.Sample(samp0, input.tex0.xy);"));
    EXPECT_TRUE(contains(t, "texels[1] = tex1.Sample(samp1, input.tex1.xyz);"));
    EXPECT_TRUE(contains(t, "texels[2] = tex2.Sample(samp2, input.tex2.xyz);"));
    EXPECT_TRUE(contains(t, "texels[3] = tex3.Sample(samp3, input.tex3.xy);"));
    EXPECT_TRUE(contains(t, "if (AlphaOnly[2]) texels[2].rgb = 1.0;"));
    EXPECT_EQ(all_keys().size(), 81u);
}

// The constant buffers are filled by byte offset: the texts declare them
// with these names, in this order.
TEST(MovieFixedFunctionTexts, ConstantBuffersAndFlagsAreDeclared) {
    const std::string vs = ff_vertex_shader_text();
    for (const char* part :
         {"cbuffer TransformCB : register(b0)", "cbuffer LightingCB : register(b1)", "#define FLAG_PRETRANSFORMED 0x01",
          "#define FLAG_LIGHTING 0x10", "float4x4 TexMat[4];", "uint4 TexCoordIndex;", "LightRecord Lights[8];"})
        EXPECT_TRUE(contains(vs, part)) << part;
    const char* order[] = {"WorldViewProj;", "World;", "WorldInvTranspose;", "ScreenSize;", "Flags;", "_pad0;",
                           "EyePos;", "FogParams;", "WorldView;", "WorldViewInvTranspose;", "TexMat[4];",
                           "TexCoordIndex;", "GlobalAmbient;", "MatDiffuse;", "MatAmbient;", "MatSpecular;",
                           "MatEmissive;", "MatPower;", "NumLights;", "_lpad0;", "Lights[8];"};
    // Each search starts at the previous hit, so a field declared too early is not found. The
    // leading space and the semicolon keep a name from matching part of a longer one: "World"
    // alone would also match WorldViewProj.
    size_t at = 0;
    for (const char* field : order) {
        const size_t next = vs.find(std::string(" ") + field, at);
        // The fatal check is needed because a failed search would become the next start position
        // and make the later fields fail as well.
        ASSERT_NE(next, std::string::npos) << field;
        at = next;
    }
    const std::string ps = ff_pixel_shader_text(0);
    for (const char* part : {"cbuffer PixelCB : register(b0)", "uint4 StageColor[4];", "uint4 StageAlpha[4];",
                             "uint4 AlphaOnly;", "discard;"})
        EXPECT_TRUE(contains(ps, part)) << part;
}

class MovieFixedFunction : public MovieDevice {
protected:
    void SetUp() override {
        MovieDevice::SetUp();
        // A fatal failure here keeps gtest from running the test body, though TearDown still runs.
        ASSERT_EQ(create(), D3D8_OK);
    }
    void TearDown() override {
        ff_shader_texts_override_for_tests(nullptr, nullptr);
        MovieDevice::TearDown();
    }
};

TEST_F(MovieFixedFunction, ProgramsCompileWithTheirNamesEntryTargetsAndFlags) {
    const std::vector<FakeHlslCompiler::Call> calls = compiler.calls();
    // Fatal because the lines below index both calls.
    ASSERT_EQ(calls.size(), 2u) << "the vertex shader and the key-0 pixel shader";
    EXPECT_EQ(calls[0].source, ff_vertex_shader_text());
    EXPECT_EQ(calls[0].source_name, "vs_ffp");
    EXPECT_EQ(calls[0].entry, "main");
    EXPECT_EQ(calls[0].target, "vs_5_0");
    EXPECT_EQ(calls[0].flags, 0u);
    EXPECT_EQ(calls[1].source, ff_pixel_shader_text(0));
    EXPECT_EQ(calls[1].source_name, "ps_ffp");
    EXPECT_EQ(calls[1].entry, "main");
    EXPECT_EQ(calls[1].target, "ps_5_0");
    EXPECT_EQ(calls[1].flags, 0u);
    EXPECT_EQ(ff_ps_cache_keys(), std::vector<uint32_t>{0});
    EXPECT_EQ(FakeD3dDevice::code_of(d3d8_ff::g_vs), d3d8_ff::g_vs_blob) << "made from the compiled bytes";
    // Direct3D 11 wants constant buffer sizes in multiples of 16 bytes: these are 40, 62 and 13
    // registers. In the pixel buffer, StageColor and StageAlpha take 64 bytes each and AlphaOnly
    // 16, which leaves 64 of the 208 for other fields. A changed declaration can change the size
    // expected here.
    EXPECT_EQ(FakeD3dDevice::buffer_of(d3d8_ff::g_vs_cb).desc.size, 640u);
    EXPECT_EQ(FakeD3dDevice::buffer_of(d3d8_ff::g_vs_light_cb).desc.size, 992u);
    EXPECT_EQ(FakeD3dDevice::buffer_of(d3d8_ff::g_ps_cb).desc.size, 208u);
    EXPECT_EQ(FakeD3dDevice::buffer_of(d3d8_ff::g_ps_cb).desc.usage, static_cast<uint32_t>(PLAT_D3D_USAGE_DYNAMIC));
    EXPECT_EQ(FakeD3dDevice::buffer_of(d3d8_ff::g_ps_cb).desc.bind, PLAT_D3D_BIND_CONSTANT_BUFFER);
}

TEST_F(MovieFixedFunction, SeventeenthKeyEvictsTheFirst) {
    const std::vector<uint32_t> keys = all_keys();  // keys[0] is 0, already cached
    std::vector<plat_d3d_pixel_shader*> shaders;
    // With key 0 already held, sixteen new keys make seventeen, one more than fits, so the last
    // insertion causes the eviction. Starting at 1 also means that shaders[i - 1] belongs to
    // keys[i].
    for (int i = 1; i <= 16; ++i) shaders.push_back(ff_ps_get_shader(keys[i]));
    for (plat_d3d_pixel_shader* s : shaders) EXPECT_NE(s, nullptr);
    // The list runs from oldest to newest, so its front is the next key to go.
    const std::vector<uint32_t> cached = ff_ps_cache_keys();
    ASSERT_EQ(cached.size(), 16u);
    EXPECT_EQ(cached.front(), keys[1]) << "key 0 went first";
    EXPECT_EQ(std::count(cached.begin(), cached.end(), 0u), 0);
    EXPECT_EQ(ff_ps_get_shader(keys[5]), shaders[4]) << "a hit compiles nothing";
    EXPECT_EQ(compiler.compiles_of(ff_pixel_shader_text(keys[5])), 1);
    // This miss puts key 0 at the back and pushes out keys[1], which leaves keys[2] in front. The
    // compile count of 2 is one from create() and one from here.
    EXPECT_NE(ff_ps_get_shader(0), nullptr);
    EXPECT_EQ(compiler.compiles_of(ff_pixel_shader_text(0)), 2) << "the evicted key compiles again";
    EXPECT_EQ(ff_ps_cache_keys().front(), keys[2]);
}

TEST_F(MovieFixedFunction, AFailingKeyIsNotCached) {
    // Key 0x01 has kind 1 at stage 0, so its text declares a cube texture there and matches this
    // condition.
    compiler.fail_when = [](const FakeHlslCompiler::Call& c) { return contains(c.source, "TextureCube tex0"); };
    EXPECT_EQ(ff_ps_get_shader(0x01), nullptr);
    EXPECT_NE(log().find("D3D8: PS compile failed (sig 0x01): fake compile error\n"), std::string::npos);
    EXPECT_EQ(ff_ps_cache_keys(), std::vector<uint32_t>{0});
    EXPECT_EQ(ff_ps_get_shader(0x01), nullptr);
    EXPECT_EQ(compiler.compiles_of(ff_pixel_shader_text(0x01)), 2) << "tried again on its next use";
    // Compiling must work again before the second half, which fails one step later: the text
    // compiles, but the device refuses to create the shader. That result must stay out of the
    // cache too.
    compiler.fail_when = nullptr;
    fake.fail[FakeD3dDevice::PS] = PLAT_D3D_E_FAIL;
    EXPECT_EQ(ff_ps_get_shader(0x02), nullptr);
    EXPECT_EQ(ff_ps_cache_keys(), std::vector<uint32_t>{0});
}

TEST_F(MovieFixedFunction, SubstituteTextsAreCompiledInstead) {
    // create() compiles programs, and the fixture has already called it with the built-in texts.
    // The device therefore has to go before the substitutes are set and create() runs again.
    EXPECT_EQ(dev_Release(&g_device), 0u);
    ff_shader_texts_override_for_tests("substitute vertex", "substitute pixel");
    compiler.fail_when = nullptr;
    ASSERT_EQ(create(), D3D8_OK);
    EXPECT_EQ(compiler.compiles_of("substitute vertex"), 1);
    EXPECT_EQ(compiler.compiles_of("substitute pixel"), 1);
    // 0x24 is not cached yet, so it compiles, and it gets the same substitute text as key 0. That
    // raises the count from 1 to 2.
    EXPECT_NE(ff_ps_get_shader(0x24), nullptr);
    EXPECT_EQ(compiler.compiles_of("substitute pixel"), 2);
    EXPECT_EQ(std::string(ff_vertex_shader_text()).find("substitute"), std::string::npos)
        << "the product's own texts stay as they are";
}

TEST_F(MovieFixedFunction, ShutdownReleasesEveryObject) {
    // Together with key 0 from create(), four pixel shaders are cached when the device is
    // released.
    for (uint32_t key : {1u, 2u, 4u}) EXPECT_NE(ff_ps_get_shader(key), nullptr);
    EXPECT_EQ(dev_Release(&g_device), 0u);
    EXPECT_EQ(live(), 0);
    EXPECT_TRUE(ff_ps_cache_keys().empty());
    // These variables outlive the device, so a pointer left set would refer to a released object
    // when the next device is created.
    EXPECT_EQ(d3d8_ff::g_vs, nullptr);
    EXPECT_EQ(d3d8_ff::g_ps_cb, nullptr);
    EXPECT_TRUE(d3d8_ff::g_vs_blob.empty());
}

}  // namespace
